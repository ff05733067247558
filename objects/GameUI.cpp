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
// ---- the active player's state ----

#define GAMEUI_CALL(entry, ...)                   \
    do {                                          \
        if (s_imports.entry != nullptr) {         \
            s_imports.entry(__VA_ARGS__);         \
        }                                         \
    } while (0)

void GameUISpellBookAddKnownSpell(int32_t spell, int32_t slot, int refresh) {
    GAMEUI_CALL(spellBookAddKnownSpell, spell, slot, refresh);
}

void GameUISpellBookDelKnownSpell(int32_t spell) {
    GAMEUI_CALL(spellBookDelKnownSpell, spell);
}

void GameUISpellBookReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    GAMEUI_CALL(spellBookReplaceSpell, oldSpell, newSpell);
}

void GameUISpellBookClearSpells() {
    GAMEUI_CALL(spellBookClearSpells);
}

void GameUISpellBookClearPetSpells() {
    GAMEUI_CALL(spellBookClearPetSpells);
}

void GameUISpellBookAddPetSpell(int32_t spell) {
    GAMEUI_CALL(spellBookAddPetSpell, spell);
}

void GameUISpellBookSetKnowsPetSpells(int knows) {
    GAMEUI_CALL(spellBookSetKnowsPetSpells, knows);
}

void GameUIActionBarSetAction(uint32_t slot, uint32_t value) {
    GAMEUI_CALL(actionBarSetAction, slot, value);
}

void GameUIActionBarReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    GAMEUI_CALL(actionBarReplaceSpell, oldSpell, newSpell);
}

void GameUIActionBarRemoveSpell(int32_t spell) {
    GAMEUI_CALL(actionBarRemoveSpell, spell);
}

void GameUIPetClearActions() {
    GAMEUI_CALL(petClearActions);
}

void GameUIPetSetModeAndOrders(uint32_t modeAndOrders) {
    GAMEUI_CALL(petSetModeAndOrders, modeAndOrders);
}

void GameUIPetSetAction(uint32_t index, uint32_t action) {
    GAMEUI_CALL(petSetAction, index, action);
}

void GameUIPetSetPet(uint64_t guid, uint32_t value) {
    GAMEUI_CALL(petSetPet, guid, value);
}

void GameUISetCooldownLeft(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                           int flag, int pet) {
    GAMEUI_CALL(setCooldownLeft, spell, item, category, left, categoryLeft, flag, pet);
}

void GameUIRefresh(GAMEUIREFRESH what, int32_t arg) {
    GAMEUI_CALL(refresh, what, arg);
}

void GameUINewZoneFeedback(int32_t zoneId, const char* zoneName, const char* subzoneName, const char* ownZoneName,
                           int inside) {
    GAMEUI_CALL(newZoneFeedback, zoneId, zoneName, subzoneName, ownZoneName, inside);
}

void GameUISetMinimapZoneText(const char* text) {
    GAMEUI_CALL(setMinimapZoneText, text);
}

void GameUIUnlockItem(uint64_t guid) {
    GAMEUI_CALL(unlockItem, guid);
}

void GameUIOnClientControlChanged(int controlled) {
    GAMEUI_CALL(onClientControlChanged, controlled);
}

void GameUIClearQuest(int32_t questId) {
    GAMEUI_CALL(clearQuest, questId);
}

void GameUIUnitScriptReference(uint64_t guid, int reference) {
    GAMEUI_CALL(unitScriptReference, guid, reference);
}

uint32_t GameUITradeOfferedMoney() {
    return s_imports.tradeOfferedMoney != nullptr ? s_imports.tradeOfferedMoney() : 0;
}

void GameUITradeRemoveMoney(uint32_t amount) {
    GAMEUI_CALL(tradeRemoveMoney, amount);
}

#undef GAMEUI_CALL
