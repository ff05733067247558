#include "objects/GameUI.h"

namespace {

GAMEUIIMPORTS s_imports;

}  // namespace

void GameUISetImports(const GAMEUIIMPORTS* imports) {
    s_imports = imports != nullptr ? *imports : GAMEUIIMPORTS{};
}

const GAMEUIIMPORTS& GameUIImports() {
    return s_imports;
}

void GameUISignalEvent(uint32_t slot) {
    if (s_imports.signalEvent != nullptr) {
        s_imports.signalEvent(slot, nullptr, nullptr);
    }
}

void GameUISignalEvent(uint32_t slot, const char* format, ...) {
    if (s_imports.signalEvent == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    s_imports.signalEvent(slot, format, &args);
    va_end(args);
}

void GameUISendUnitSignal(uint64_t guid, uint32_t unitSlot) {
    if (s_imports.sendUnitSignal != nullptr) {
        s_imports.sendUnitSignal(guid, unitSlot);
    }
}

void GameUIDisplayError(uint32_t error) {
    if (s_imports.displayError != nullptr) {
        s_imports.displayError(error, nullptr, nullptr);
    }
}

void GameUIDisplayError(uint32_t error, const char* format, ...) {
    if (s_imports.displayError == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    s_imports.displayError(error, format, &args);
    va_end(args);
}

void GameUIAddChatMessage(const char* text, uint32_t chatType, uint64_t sender, uint32_t language,
                          const char* channel) {
    if (s_imports.addChatMessage != nullptr) {
        s_imports.addChatMessage(text, chatType, sender, language, channel);
    }
}

const char* GameUIGetText(const char* key) {
    const char* text = s_imports.getText != nullptr ? s_imports.getText(key) : nullptr;
    return text != nullptr ? text : key;
}

uint64_t GameUILockedTarget() {
    return s_imports.lockedTarget != nullptr ? s_imports.lockedTarget() : 0;
}

uint64_t GameUIInteractTarget() {
    return s_imports.interactTarget != nullptr ? s_imports.interactTarget() : 0;
}

void GameUITarget(uint64_t guid, int flag) {
    if (s_imports.target != nullptr) {
        s_imports.target(guid, flag);
    }
}

void GameUIClearInteractTarget(uint64_t guid) {
    if (s_imports.clearInteractTarget != nullptr) {
        s_imports.clearInteractTarget(guid);
    }
}

bool GameUIIsPartyMember(uint64_t guid) {
    return s_imports.isPartyMember != nullptr && s_imports.isPartyMember(guid);
}

void GameUIUpdateActivePlayer() {
    if (s_imports.updateActivePlayer != nullptr) {
        s_imports.updateActivePlayer();
    }
}

void GameUITriggerTutorial(uint32_t tutorial) {
    if (s_imports.triggerTutorial != nullptr) {
        s_imports.triggerTutorial(tutorial);
    }
}

// combat log

const char* GameUIFindText(const char* key) {
    return s_imports.getText != nullptr ? s_imports.getText(key) : nullptr;
}

void GameUIRegisterScriptFunction(const char* name, void (*function)()) {
    if (s_imports.registerScriptFunction != nullptr) {
        s_imports.registerScriptFunction(name, function);
    }
}

void GameUIUnregisterScriptFunction(const char* name) {
    if (s_imports.unregisterScriptFunction != nullptr) {
        s_imports.unregisterScriptFunction(name);
    }
}

void GameUICombatFeedback(uint64_t guid, int32_t damage, int32_t school, uint32_t flags) {
    if (s_imports.combatFeedback != nullptr) {
        s_imports.combatFeedback(guid, damage, school, flags);
    }
}

void GameUIHealingFeedback(uint64_t guid, int32_t amount) {
    if (s_imports.healingFeedback != nullptr) {
        s_imports.healingFeedback(guid, amount);
    }
}

// --- combat feedback (melee combat messages, spell log messages) ---

void GameUIShowSpellMissFeedback(uint64_t guid, uint32_t reason) {
    if (s_imports.showSpellMissFeedback != nullptr) {
        s_imports.showSpellMissFeedback(guid, reason);
    }
}

void GameUIShowCombatFeedbackEnvDmg(uint32_t type, int32_t damage) {
    if (s_imports.showCombatFeedbackEnvDmg != nullptr) {
        s_imports.showCombatFeedbackEnvDmg(type, damage);
    }
}
