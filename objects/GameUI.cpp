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

//                      items, containers, corpses and dynamic objects

void GameUILockItem(uint64_t guid) {
    if (s_imports.lockItem != nullptr) {
        s_imports.lockItem(guid);
    }
}

void GameUIUnlockItem(uint64_t guid) {
    if (s_imports.unlockItem != nullptr) {
        s_imports.unlockItem(guid);
    }
}

/// Empty (0, all outputs 0) without the interface.
uint32_t GameUIGetCursorItem(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) {
    *item = 0;
    *container = 0;
    *slot = 0;
    *itemId = 0;
    return s_imports.getCursorItem != nullptr ? s_imports.getCursorItem(item, container, slot, itemId)
                                              : CURSOR_EMPTY;
}

void GameUISetCursorItem(uint64_t item, uint64_t container, int32_t slot) {
    if (s_imports.setCursorItem != nullptr) {
        s_imports.setCursorItem(item, container, slot);
    }
}

void GameUIClearCursor(int unlock) {
    if (s_imports.clearCursor != nullptr) {
        s_imports.clearCursor(unlock);
    }
}

void GameUIRefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (s_imports.refreshItemPanel != nullptr) {
        s_imports.refreshItemPanel(panel, guid, entry);
    }
}

uint64_t GameUILootObject() {
    return s_imports.lootObject != nullptr ? s_imports.lootObject() : 0;
}

void GameUICloseLoot(int sendRelease, int moving) {
    if (s_imports.closeLoot != nullptr) {
        s_imports.closeLoot(sendRelease, moving);
    }
}

uint64_t GameUIItemTextItem() {
    return s_imports.itemTextItem != nullptr ? s_imports.itemTextItem() : 0;
}

void GameUISetItemText(uint64_t item, int32_t page) {
    if (s_imports.setItemText != nullptr) {
        s_imports.setItemText(item, page);
    }
}

uint64_t GameUIBanker() {
    return s_imports.banker != nullptr ? s_imports.banker() : 0;
}

void GameUISetActiveCorpse(uint64_t corpse) {
    if (s_imports.setActiveCorpse != nullptr) {
        s_imports.setActiveCorpse(corpse);
    }
}

void GameUIRegisterFadeoutModel(uint64_t object, HMODEL__* model, uint8_t alpha) {
    if (s_imports.registerFadeoutModel != nullptr && model != nullptr) {
        s_imports.registerFadeoutModel(object, model, alpha);
    }
}

int GameUICastSpell(int32_t spell, uint64_t item, uint64_t target) {
    return s_imports.castSpell != nullptr ? s_imports.castSpell(spell, item, target) : 0;
}

uint64_t GameUICurrentCastItem() {
    return s_imports.currentCastItem != nullptr ? s_imports.currentCastItem() : 0;
}

void GameUICancelSpell(int a, int b, int32_t reason) {
    if (s_imports.cancelSpell != nullptr) {
        s_imports.cancelSpell(a, b, reason);
    }
}

void GameUICancelAura(int32_t spell) {
    if (s_imports.cancelAura != nullptr) {
        s_imports.cancelAura(spell);
    }
}

void* GameUICreateShardVisual(const float position[3], float radius, int32_t spell, uint8_t kind, float param) {
    return s_imports.createShardVisual != nullptr ? s_imports.createShardVisual(position, radius, spell, kind, param)
                                                  : nullptr;
}

void GameUIDestroyShardVisual(void* visual) {
    if (s_imports.destroyShardVisual != nullptr && visual != nullptr) {
        s_imports.destroyShardVisual(visual);
    }
}

void GameUISpellAnimEvent(uint32_t tag, const char* rest, const float position[3], uint32_t value) {
    if (s_imports.spellAnimEvent != nullptr) {
        s_imports.spellAnimEvent(tag, rest, position, value);
    }
}
