#include "objects/GameUI.h"

#include "db/ClientDB.h"

namespace {

GAMEUIIMPORTS s_imports;

}  // namespace

void GameUISetImports(const GAMEUIIMPORTS* imports) { s_imports = imports != nullptr ? *imports : GAMEUIIMPORTS{}; }

const GAMEUIIMPORTS& GameUIImports() { return s_imports; }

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

uint64_t GameUILockedTarget() { return s_imports.lockedTarget != nullptr ? s_imports.lockedTarget() : 0; }

uint64_t GameUIInteractTarget() { return s_imports.interactTarget != nullptr ? s_imports.interactTarget() : 0; }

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

bool GameUIIsPartyMember(uint64_t guid) { return s_imports.isPartyMember != nullptr && s_imports.isPartyMember(guid); }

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

// --- player services ----------------------------------------------------

void GameUIOpenLoot(uint64_t object, uint32_t copper, uint32_t lootType) {
    if (s_imports.openLoot != nullptr) {
        s_imports.openLoot(object, copper, lootType);
    }
}

void GameUICloseLoot(int release, int flag) {
    if (s_imports.closeLoot != nullptr) {
        s_imports.closeLoot(release, flag);
    }
}

void GameUIClearLootSlot(uint32_t slot) {
    if (s_imports.clearLootSlot != nullptr) {
        s_imports.clearLootSlot(slot);
    }
}

void GameUICoinsCleared() {
    if (s_imports.coinsCleared != nullptr) {
        s_imports.coinsCleared();
    }
}

void GameUISetMerchant(uint64_t vendor, const VendorItem* items, uint32_t count) {
    if (s_imports.setMerchant != nullptr) {
        s_imports.setMerchant(vendor, items, count);
    }
}

void GameUIUpdateItemQuantity(uint64_t vendor, uint32_t slot, int32_t available) {
    if (s_imports.updateItemQuantity != nullptr) {
        s_imports.updateItemQuantity(vendor, slot, available);
    }
}

void GameUILockItem(uint64_t item) {
    if (s_imports.lockItem != nullptr) {
        s_imports.lockItem(item);
    }
}

void GameUISetCursorMode(int32_t mode) {
    if (s_imports.setCursorMode != nullptr) {
        s_imports.setCursorMode(mode);
    }
}

void GameUIStartCinematic(int32_t id) {
    if (s_imports.startCinematic != nullptr) {
        s_imports.startCinematic(id);
    }
}

void GameUIOpenContainer(uint64_t container) {
    if (s_imports.openContainer != nullptr) {
        s_imports.openContainer(container);
    }
}

void GameUIUpdateBuffDuration(uint32_t slot, int32_t duration) {
    if (s_imports.updateBuffDuration != nullptr) {
        s_imports.updateBuffDuration(slot, duration);
    }
}

void GameUIShowHealingFeedback(uint64_t guid, int32_t amount) {
    if (s_imports.showHealingFeedback != nullptr) {
        s_imports.showHealingFeedback(guid, amount);
    }
}

void GameUIOnItemPush(uint64_t receiver, uint32_t bagSlot, int32_t itemId, int32_t count, uint32_t randomProperty,
                      int32_t pushed, int32_t announce) {
    if (s_imports.onItemPush != nullptr) {
        s_imports.onItemPush(receiver, bagSlot, itemId, count, randomProperty, pushed, announce);
    }
}

void GameUICloseTaxiMap() {
    if (s_imports.closeTaxiMap != nullptr) {
        s_imports.closeTaxiMap();
    }
}

void GameUISetGossip(uint64_t npc) {
    if (s_imports.setGossip != nullptr) {
        s_imports.setGossip(npc);
    }
}

void GameUISetBanker(uint64_t banker) {
    if (s_imports.setBanker != nullptr) {
        s_imports.setBanker(banker);
    }
}

void GameUISetPingPosition(uint64_t guid, float x, float y) {
    if (s_imports.setPingPosition != nullptr) {
        s_imports.setPingPosition(guid, x, y);
    }
}

void GameUISetRestStartTime(uint32_t seconds) {
    if (s_imports.setRestStartTime != nullptr) {
        s_imports.setRestStartTime(seconds);
    }
}

void GameUIFlagTutorial(uint32_t tutorial) {
    if (s_imports.flagTutorial != nullptr) {
        s_imports.flagTutorial(tutorial);
    }
}

uint64_t GameUIGetPartyMember(uint32_t index) {
    return s_imports.getPartyMember != nullptr ? s_imports.getPartyMember(index) : 0;
}

uint32_t GameUINumPartyMembers() { return s_imports.numPartyMembers != nullptr ? s_imports.numPartyMembers() : 0; }

void GameUIAddPartyMember(uint64_t guid, int online) {
    if (s_imports.addPartyMember != nullptr) {
        s_imports.addPartyMember(guid, online);
    }
}

void GameUIRemoveAllPartyMembers() {
    if (s_imports.removeAllPartyMembers != nullptr) {
        s_imports.removeAllPartyMembers();
    }
}

void GameUISetPartyLeader(uint64_t guid) {
    if (s_imports.setPartyLeader != nullptr) {
        s_imports.setPartyLeader(guid);
    }
}

void GameUISetLootMethod(uint32_t method, uint64_t masterLooter) {
    if (s_imports.setLootMethod != nullptr) {
        s_imports.setLootMethod(method, masterLooter);
    }
}

void GameUIOpenPartyInvite(const char* inviter) {
    if (s_imports.openPartyInvite != nullptr) {
        s_imports.openPartyInvite(inviter);
    }
}

void GameUICancelPartyInvite() {
    if (s_imports.cancelPartyInvite != nullptr) {
        s_imports.cancelPartyInvite();
    }
}

void GameUIOpenGuildInvite(const char* inviter, const char* guild) {
    if (s_imports.openGuildInvite != nullptr) {
        s_imports.openGuildInvite(inviter, guild);
    }
}

void GameUISetRegistrar(uint64_t registrar, const PetitionVendorItem* first) {
    if (s_imports.setRegistrar != nullptr) {
        s_imports.setRegistrar(registrar, first);
    }
}

void GameUISetPetition(uint64_t charter, int32_t petitionId) {
    if (s_imports.setPetition != nullptr) {
        s_imports.setPetition(charter, petitionId);
    }
}

void GameUISetSignatures(uint32_t count, const uint64_t* signers, const int32_t* values) {
    if (s_imports.setSignatures != nullptr) {
        s_imports.setSignatures(count, signers, values);
    }
}

void GameUIAddSignature(uint64_t charter, uint64_t signer) {
    if (s_imports.addSignature != nullptr) {
        s_imports.addSignature(charter, signer);
    }
}

void GameUIOpenTabardFrame(uint64_t vendor) {
    if (s_imports.openTabardFrame != nullptr) {
        s_imports.openTabardFrame(vendor);
    }
}

uint64_t GameUITabardVendor() { return s_imports.tabardVendor != nullptr ? s_imports.tabardVendor() : 0; }

bool GameUIIsIgnored(uint64_t guid) { return s_imports.isIgnored != nullptr ? s_imports.isIgnored(guid) : false; }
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

#define GAMEUI_CALL(entry, ...)           \
    do {                                  \
        if (s_imports.entry != nullptr) { \
            s_imports.entry(__VA_ARGS__); \
        }                                 \
    } while (0)

void GameUISpellBookAddKnownSpell(int32_t spell, int32_t slot, int refresh) {
    GAMEUI_CALL(spellBookAddKnownSpell, spell, slot, refresh);
}

void GameUISpellBookDelKnownSpell(int32_t spell) { GAMEUI_CALL(spellBookDelKnownSpell, spell); }

void GameUISpellBookReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    GAMEUI_CALL(spellBookReplaceSpell, oldSpell, newSpell);
}

void GameUISpellBookClearSpells() { GAMEUI_CALL(spellBookClearSpells); }

void GameUISpellBookClearPetSpells() { GAMEUI_CALL(spellBookClearPetSpells); }

void GameUISpellBookAddPetSpell(int32_t spell) { GAMEUI_CALL(spellBookAddPetSpell, spell); }

void GameUISpellBookSetKnowsPetSpells(int knows) { GAMEUI_CALL(spellBookSetKnowsPetSpells, knows); }

void GameUIActionBarSetAction(uint32_t slot, uint32_t value) { GAMEUI_CALL(actionBarSetAction, slot, value); }

void GameUIActionBarReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    GAMEUI_CALL(actionBarReplaceSpell, oldSpell, newSpell);
}

void GameUIActionBarRemoveSpell(int32_t spell) { GAMEUI_CALL(actionBarRemoveSpell, spell); }

void GameUIPetClearActions() { GAMEUI_CALL(petClearActions); }

void GameUIPetSetModeAndOrders(uint32_t modeAndOrders) { GAMEUI_CALL(petSetModeAndOrders, modeAndOrders); }

void GameUIPetSetAction(uint32_t index, uint32_t action) { GAMEUI_CALL(petSetAction, index, action); }

void GameUIPetSetPet(uint64_t guid, uint32_t value) { GAMEUI_CALL(petSetPet, guid, value); }

void GameUISetCooldownLeft(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft, int flag,
                           int pet) {
    GAMEUI_CALL(setCooldownLeft, spell, item, category, left, categoryLeft, flag, pet);
}

void GameUIRefresh(GAMEUIREFRESH what, int32_t arg) { GAMEUI_CALL(refresh, what, arg); }

void GameUINewZoneFeedback(int32_t zoneId, const char* zoneName, const char* subzoneName, const char* ownZoneName,
                           int inside) {
    GAMEUI_CALL(newZoneFeedback, zoneId, zoneName, subzoneName, ownZoneName, inside);
}

void GameUISetMinimapZoneText(const char* text) { GAMEUI_CALL(setMinimapZoneText, text); }

void GameUIUnlockItem(uint64_t guid) { GAMEUI_CALL(unlockItem, guid); }

void GameUIOnClientControlChanged(int controlled) { GAMEUI_CALL(onClientControlChanged, controlled); }

void GameUIClearQuest(int32_t questId) { GAMEUI_CALL(clearQuest, questId); }

void GameUIUnitScriptReference(uint64_t guid, int reference) { GAMEUI_CALL(unitScriptReference, guid, reference); }

uint32_t GameUITradeOfferedMoney() {
    return s_imports.tradeOfferedMoney != nullptr ? s_imports.tradeOfferedMoney() : 0;
}

void GameUITradeRemoveMoney(uint32_t amount) { GAMEUI_CALL(tradeRemoveMoney, amount); }

#undef GAMEUI_CALL

//                      items, containers, corpses and dynamic objects

/// Empty (0, all outputs 0) without the interface.
uint32_t GameUIGetCursorItem(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) {
    *item = 0;
    *container = 0;
    *slot = 0;
    *itemId = 0;
    return s_imports.getCursorItem != nullptr ? s_imports.getCursorItem(item, container, slot, itemId) : CURSOR_EMPTY;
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

uint64_t GameUILootObject() { return s_imports.lootObject != nullptr ? s_imports.lootObject() : 0; }

uint64_t GameUIItemTextItem() { return s_imports.itemTextItem != nullptr ? s_imports.itemTextItem() : 0; }

void GameUISetItemText(uint64_t item, int32_t page) {
    if (s_imports.setItemText != nullptr) {
        s_imports.setItemText(item, page);
    }
}

uint64_t GameUIBanker() { return s_imports.banker != nullptr ? s_imports.banker() : 0; }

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

uint64_t GameUICurrentCastItem() { return s_imports.currentCastItem != nullptr ? s_imports.currentCastItem() : 0; }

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

// combat log

const char* GameUIFindText(const char* key) { return s_imports.getText != nullptr ? s_imports.getText(key) : nullptr; }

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

// floating combat text and victim feedback

void GameUIShowCombatFeedbackAttackRoundInfo(const ATTACKROUNDINFO& round) {
    if (s_imports.showCombatFeedbackAttackRoundInfo != nullptr) {
        s_imports.showCombatFeedbackAttackRoundInfo(round);
    }
}

void GameUINamePlateDamageFeedback(uint64_t guid) {
    if (s_imports.namePlateDamageFeedback != nullptr) {
        s_imports.namePlateDamageFeedback(guid);
    }
}
// quest givers, trainers, taxis and the other player requests

void GameUISetInteractTarget(uint64_t guid, float rangeSq) {
    if (s_imports.setInteractTarget != nullptr) {
        s_imports.setInteractTarget(guid, rangeSq);
    }
}

void GameUIConfirmAcceptQuest(int32_t questId, const char* title, uint64_t sharer) {
    if (s_imports.confirmAcceptQuest != nullptr) {
        s_imports.confirmAcceptQuest(questId, title, sharer);
    }
}

bool GameUIIsQuestExpired(int32_t questId) {
    return s_imports.isQuestExpired != nullptr && s_imports.isQuestExpired(questId);
}

uint32_t GameUIPluralIndex(int32_t count) {
    return s_imports.pluralIndex != nullptr ? s_imports.pluralIndex(count) : 0;
}

void GameUISetTrainer(uint64_t trainer, int32_t type) {
    if (s_imports.setTrainer != nullptr) {
        s_imports.setTrainer(trainer, type);
    }
}

void GameUISetupTaxiMap(uint64_t flightMaster, uint32_t node, uint64_t knownMask, uint64_t secondMask) {
    if (s_imports.setupTaxiMap != nullptr) {
        s_imports.setupTaxiMap(flightMaster, node, knownMask, secondMask);
    }
}

uint64_t GameUIGossipNpc() { return s_imports.gossipNpc != nullptr ? s_imports.gossipNpc() : 0; }

void GameUIOpenResurrectRequest(const char* name) {
    if (s_imports.openResurrectRequest != nullptr) {
        s_imports.openResurrectRequest(name);
    }
}

void GameUIDisplayItemText(uint64_t item, int translated) {
    if (s_imports.displayItemText != nullptr) {
        s_imports.displayItemText(item, translated);
    }
}

void GameUITargetNearestEnemy(int flag) {
    if (s_imports.targetNearestEnemy != nullptr) {
        s_imports.targetNearestEnemy(flag);
    }
}

bool GameUIHasControl() { return s_imports.hasControl == nullptr || s_imports.hasControl(); }

void GameUIAddTextEmote(uint64_t speaker, int32_t textEmote, const char* target) {
    if (s_imports.addTextEmote != nullptr) {
        s_imports.addTextEmote(speaker, textEmote, target);
    }
}

const char* GameUIFindGenderText(const char* key, int gender) {
    if (s_imports.getGenderText != nullptr) {
        return s_imports.getGenderText(key, gender);
    }
    return gender == 0 ? GameUIFindText(key) : nullptr;
}

// object manager

void GameUIPartyRemoveActivePlayer(uint64_t guid) {
    if (s_imports.partyRemoveActivePlayer != nullptr) {
        s_imports.partyRemoveActivePlayer(guid);
    }
}

// opening spells

const int32_t* GameUIUnlockSpells(uint32_t* count) {
    *count = 0;
    return s_imports.unlockSpells != nullptr ? s_imports.unlockSpells(count) : nullptr;
}

int32_t GameUISpellMinPoints(int32_t spell, uint32_t effect) {
    if (s_imports.spellMinPoints != nullptr) {
        return s_imports.spellMinPoints(spell, effect);
    }
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr || effect >= 3) {
        return 0;
    }
    int64_t points = int64_t(rec->m_EffectBaseDice[effect]) + int64_t(rec->m_EffectBasePoints[effect]);
    return int32_t(points < INT32_MIN ? INT32_MIN : points > INT32_MAX ? INT32_MAX : points);
}

float GameUISpellMaxRange(int32_t spell) {
    if (s_imports.spellMaxRange != nullptr) {
        return s_imports.spellMaxRange(spell);
    }
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    const SpellRangeRec* range = rec != nullptr ? g_spellRangeDB.GetRecord(rec->m_RangeIndex) : nullptr;
    return range != nullptr ? range->m_RangeMax : 0.0f;
}

void GameUISpellTargetObject(uint64_t object) {
    if (s_imports.spellTargetObject != nullptr) {
        s_imports.spellTargetObject(object);
    }
}

// camera yaw on transports

bool GameUIActiveCamera(uint64_t* target) {
    uint64_t followed = 0;
    if (s_imports.activeCamera == nullptr || !s_imports.activeCamera(&followed)) {
        return false;
    }
    if (target != nullptr) {
        *target = followed;
    }
    return true;
}

void GameUISetCameraTarget(uint64_t guid) {
    if (s_imports.setCameraTarget != nullptr && GameUIActiveCamera(nullptr)) {
        s_imports.setCameraTarget(guid);
    }
}

void GameUICameraMakeRelativeTo(uint64_t transport) {
    if (s_imports.cameraMakeRelativeTo != nullptr) {
        s_imports.cameraMakeRelativeTo(transport);
    }
}

// unit field handlers

void GameUISetRepopTimeLeft(uint32_t milliseconds) {
    if (s_imports.setRepopTimeLeft != nullptr) {
        s_imports.setRepopTimeLeft(milliseconds);
    }
}

void GameUINamePlateUpdateLevel(uint64_t guid) {
    if (s_imports.namePlateUpdateLevel != nullptr) {
        s_imports.namePlateUpdateLevel(guid);
    }
}

void GameUIDeleteCursorItem() {
    if (s_imports.deleteCursorItem != nullptr) {
        s_imports.deleteCursorItem();
    }
}

const int32_t* GameUILanguageSpells(uint32_t* count) {
    *count = 0;
    const int32_t* spells = s_imports.languageSpells != nullptr ? s_imports.languageSpells(count) : nullptr;
    if (spells == nullptr) {
        *count = 0;
    }
    return spells;
}

void GameUIActivePlayerInWorld(int entered) {
    if (s_imports.activePlayerInWorld != nullptr) {
        s_imports.activePlayerInWorld(entered);
    }
}
