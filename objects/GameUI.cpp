/*
 * Forwards requests from game code to the user interface through one table of function pointers,
 * so callers need neither the interface itself nor a test for its presence. The shared state is
 * that table, which GameUISetImports replaces whole. Notifications go through Call and drop out
 * when their entry is empty, while queries go through Ask and fall back to a fixed value or to one
 * worked out from the spell and text tables. A few wrappers do a little more: they clear outputs
 * first, filter null pointers or copy text when nobody parses it. Wrappers may run before a table
 * is installed, but what they send then is lost, not replayed later.
 */
#include "objects/GameUI.h"

#include <type_traits>
#include <utility>

#include "base/String.h"
#include "db/ClientDB.h"

namespace {

// Held by value, so a wrapper has no table pointer to check, only the single entry it uses.
GAMEUIIMPORTS s_imports;

// Every wrapper below goes through these: an entry the interface left empty
// does nothing (Call) or answers the wrapper's default (Ask), and no wrapper
// tests an entry itself.
template <typename T>
struct EntryResult;
// Matches a pointer to a table member that is itself a plain function pointer, and picks out its
// return type. The primary template has no body, so naming a member of another kind as an entry
// fails to compile instead of misbehaving at run time.
template <typename R, typename... A>
struct EntryResult<R (*GAMEUIIMPORTS::*)(A...)> {
    using type = R;
};
// Entry is a template argument, not a run-time one, so each wrapper is bound to its member at
// compile time and a change to an entry's signature shows up as a compile error in the wrapper
// that uses it.
template <auto Entry>
using EntryResultOf = typename EntryResult<decltype(Entry)>::type;

// Calls an entry the interface set; false when it set none.
template <auto Entry, typename... Args>
bool Call(Args&&... args) {
    // The pointer is read once into a local, so the call goes ahead even if the entry installs
    // another table while it runs. Arguments are forwarded, which keeps references as references
    // and lets a literal nullptr still convert to whatever pointer type the entry takes; a literal
    // 0 would arrive as an int and not convert.
    if (auto entry = s_imports.*Entry; entry != nullptr) {
        entry(std::forward<Args>(args)...);
        return true;
    }
    // The result speaks only of the entry being present. Whatever the entry itself returns is
    // discarded, so an answer that matters has to go through Ask.
    return false;
}

// Whether the interface set an entry.
template <auto Entry>
bool Filled() {
    // Looks without calling, for a wrapper that must do other work before the entry runs. Call
    // cannot serve there, because finding out would already run the entry.
    return s_imports.*Entry != nullptr;
}

// The answer of an entry the interface set; otherwise the fallback, a value
// or a function that works the default out from the same arguments (called
// only when the entry is empty).
template <auto Entry, typename Fallback, typename... Args>
EntryResultOf<Entry> Ask(Fallback&& fallback, Args&&... args) {
    // The return type comes from the entry, not from the fallback, so a plain 0 can stand in for a
    // 64-bit id and nullptr for a text pointer without a cast at each wrapper.
    if (auto entry = s_imports.*Entry; entry != nullptr) {
        return entry(args...);
    }
    // Decided at compile time from the fallback's type. GenderTextOfRecord can be called with
    // (key, gender), so it is run with them; false, 0, 31 or nullptr cannot be called and are
    // returned as they are. A fallback function must therefore accept the same arguments as its
    // entry, or it would be taken for a value.
    if constexpr (std::is_invocable_v<Fallback, Args...>) {
        return fallback(args...);
    } else {
        return fallback;
    }
}

// The defaults worked out without the interface: a key's text for gender 0
// only; an opening spell's skill (its base dice plus base points, limited to
// 32 bits) and its reach (the range record's maximum) from the spell tables.
const char* GenderTextOfRecord(const char* key, int gender) { return gender == 0 ? GameUIFindText(key) : nullptr; }

// Unknown spells and effect indexes above 2 give 0. The index test has to come before the two
// array reads below, since the effect arrives unchecked from the caller.
int32_t SpellMinPointsOfRecord(int32_t spell, uint32_t effect) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr || effect >= 3) {
        return 0;
    }
    // The sum is made in 64 bits so that it cannot wrap before the limit is applied. Dice 1 and
    // points 24 give 25; dice 1 and points 2147483647 make 2147483648, which is cut to 2147483647.
    int64_t points = int64_t(rec->m_EffectBaseDice[effect]) + int64_t(rec->m_EffectBasePoints[effect]);
    return int32_t(points < INT32_MIN ? INT32_MIN : points > INT32_MAX ? INT32_MAX : points);
}

// Takes two lookups, as the spell record holds only an index into the range table. A spell without
// a record skips the second lookup, and a missing record at either step gives 0.
float SpellMaxRangeOfRecord(int32_t spell) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    const SpellRangeRec* range = rec != nullptr ? g_spellRangeDB.GetRecord(rec->m_RangeIndex) : nullptr;
    return range != nullptr ? range->m_RangeMax : 0.0f;
}

}  // namespace

// Copies the table, so the caller's struct may go away afterwards and later edits to it have no
// effect until it is installed again. Nothing is merged: entries left empty in the new table are
// empty from then on, and null puts back a default table. No lock is taken, so the swap must not
// overlap a wrapper running on another thread.
void GameUISetImports(const GAMEUIIMPORTS* imports) { s_imports = imports != nullptr ? *imports : GAMEUIIMPORTS{}; }

// Refers to the live table, not a snapshot, so a kept reference shows the new entries after the
// next GameUISetImports.
const GAMEUIIMPORTS& GameUIImports() { return s_imports; }

// Chosen when the caller gives only the slot. The entry is the same one the formatted overload
// uses, so it has to accept a null format together with a null argument list.
void GameUISignalEvent(uint32_t slot) { Call<&GAMEUIIMPORTS::signalEvent>(slot, nullptr, nullptr); }

void GameUISignalEvent(uint32_t slot, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is not formatted here: the entry receives the format and a pointer to the argument
    // list. That list ends with va_end right after the call, so the entry must read the arguments
    // before it returns and must not keep the pointer.
    Call<&GAMEUIIMPORTS::signalEvent>(slot, format, &args);
    va_end(args);
}

void GameUISendUnitSignal(uint64_t guid, uint32_t unitSlot) { Call<&GAMEUIIMPORTS::sendUnitSignal>(guid, unitSlot); }

void GameUIDisplayError(uint32_t error) { Call<&GAMEUIIMPORTS::displayError>(error, nullptr, nullptr); }

void GameUIDisplayError(uint32_t error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list is valid only during this call, as in the formatted GameUISignalEvent; an
    // entry that shows the error later has to build its text first.
    Call<&GAMEUIIMPORTS::displayError>(error, format, &args);
    va_end(args);
}

void GameUIAddChatMessage(const char* text, uint32_t chatType, uint64_t sender, uint32_t language,
                          const char* channel) {
    Call<&GAMEUIIMPORTS::addChatMessage>(text, chatType, sender, language, channel);
}

// Falls back to the key itself, so a missing text shows up as its key and the result is null only
// for a null key. In that case the returned pointer is the caller's own string and lives no longer
// than it does. Use GameUIFindText where a missing text must be told apart.
const char* GameUIGetText(const char* key) {
    const char* text = GameUIFindText(key);
    return text != nullptr ? text : key;
}

uint64_t GameUILockedTarget() { return Ask<&GAMEUIIMPORTS::lockedTarget>(0); }

uint64_t GameUIInteractTarget() { return Ask<&GAMEUIIMPORTS::interactTarget>(0); }

void GameUITarget(uint64_t guid, int flag) { Call<&GAMEUIIMPORTS::target>(guid, flag); }
void GameUIClearTarget(uint64_t guid, int notify) { Call<&GAMEUIIMPORTS::clearTarget>(guid, notify); }

void GameUIClearInteractTarget(uint64_t guid) { Call<&GAMEUIIMPORTS::clearInteractTarget>(guid); }

bool GameUIIsPartyMember(uint64_t guid) { return Ask<&GAMEUIIMPORTS::isPartyMember>(false, guid); }

void GameUIUpdateActivePlayer() { Call<&GAMEUIIMPORTS::updateActivePlayer>(); }

void GameUITriggerTutorial(uint32_t tutorial) { Call<&GAMEUIIMPORTS::triggerTutorial>(tutorial); }

void GameUIUnitModelUpdate(uint64_t guid) { Call<&GAMEUIIMPORTS::unitModelUpdate>(guid); }

// --- player services ----------------------------------------------------

void GameUIOpenLoot(uint64_t object, uint32_t copper, uint32_t lootType) {
    Call<&GAMEUIIMPORTS::openLoot>(object, copper, lootType);
}

void GameUICloseLoot(int release, int flag) { Call<&GAMEUIIMPORTS::closeLoot>(release, flag); }

void GameUIClearLootSlot(uint32_t slot) { Call<&GAMEUIIMPORTS::clearLootSlot>(slot); }

void GameUICoinsCleared() { Call<&GAMEUIIMPORTS::coinsCleared>(); }

// The items pointer and the count pass through unchecked and uncopied, so the array must hold at
// least count items for as long as the entry uses it.
void GameUISetMerchant(uint64_t vendor, const VendorItem* items, uint32_t count) {
    Call<&GAMEUIIMPORTS::setMerchant>(vendor, items, count);
}

void GameUIUpdateItemQuantity(uint64_t vendor, uint32_t slot, int32_t available) {
    Call<&GAMEUIIMPORTS::updateItemQuantity>(vendor, slot, available);
}

void GameUILockItem(uint64_t item) { Call<&GAMEUIIMPORTS::lockItem>(item); }

void GameUISetCursorMode(int32_t mode) { Call<&GAMEUIIMPORTS::setCursorMode>(mode); }
// The default here is 31, not 0, so a zero answer can only have come from the entry.
int32_t GameUICursorFromName(const char* name) { return Ask<&GAMEUIIMPORTS::cursorFromName>(31, name); }

void GameUIStartCinematic(int32_t id) { Call<&GAMEUIIMPORTS::startCinematic>(id); }

void GameUIOpenContainer(uint64_t container) { Call<&GAMEUIIMPORTS::openContainer>(container); }

void GameUIUpdateBuffDuration(uint32_t slot, int32_t duration) {
    Call<&GAMEUIIMPORTS::updateBuffDuration>(slot, duration);
}

void GameUIShowHealingFeedback(uint64_t guid, int32_t amount) {
    Call<&GAMEUIIMPORTS::showHealingFeedback>(guid, amount);
}

void GameUIOnItemPush(uint64_t receiver, uint32_t bagSlot, int32_t itemId, int32_t count, uint32_t randomProperty,
                      int32_t pushed, int32_t announce) {
    Call<&GAMEUIIMPORTS::onItemPush>(receiver, bagSlot, itemId, count, randomProperty, pushed, announce);
}

void GameUICloseTaxiMap() { Call<&GAMEUIIMPORTS::closeTaxiMap>(); }

void GameUISetGossip(uint64_t npc) { Call<&GAMEUIIMPORTS::setGossip>(npc); }

void GameUISetBanker(uint64_t banker) { Call<&GAMEUIIMPORTS::setBanker>(banker); }

void GameUISetPingPosition(uint64_t guid, float x, float y) { Call<&GAMEUIIMPORTS::setPingPosition>(guid, x, y); }

void GameUISetRestStartTime(uint32_t seconds) { Call<&GAMEUIIMPORTS::setRestStartTime>(seconds); }

void GameUIFlagTutorial(uint32_t tutorial) { Call<&GAMEUIIMPORTS::flagTutorial>(tutorial); }

// The index is not checked against GameUINumPartyMembers here; the entry has to deal with one out
// of range. With both entries empty the count is 0 and a loop over the members does nothing.
uint64_t GameUIGetPartyMember(uint32_t index) { return Ask<&GAMEUIIMPORTS::getPartyMember>(0, index); }

uint32_t GameUINumPartyMembers() { return Ask<&GAMEUIIMPORTS::numPartyMembers>(0); }

void GameUIAddPartyMember(uint64_t guid, int online) { Call<&GAMEUIIMPORTS::addPartyMember>(guid, online); }

void GameUIRemoveAllPartyMembers() { Call<&GAMEUIIMPORTS::removeAllPartyMembers>(); }

void GameUISetPartyLeader(uint64_t guid) { Call<&GAMEUIIMPORTS::setPartyLeader>(guid); }

void GameUISetLootMethod(uint32_t method, uint64_t masterLooter) {
    Call<&GAMEUIIMPORTS::setLootMethod>(method, masterLooter);
}

void GameUIOpenPartyInvite(const char* inviter) { Call<&GAMEUIIMPORTS::openPartyInvite>(inviter); }

void GameUICancelPartyInvite() { Call<&GAMEUIIMPORTS::cancelPartyInvite>(); }

void GameUIOpenGuildInvite(const char* inviter, const char* guild) {
    Call<&GAMEUIIMPORTS::openGuildInvite>(inviter, guild);
}

void GameUISetRegistrar(uint64_t registrar, const PetitionVendorItem* first) {
    Call<&GAMEUIIMPORTS::setRegistrar>(registrar, first);
}

void GameUISetPetition(uint64_t charter, int32_t petitionId) { Call<&GAMEUIIMPORTS::setPetition>(charter, petitionId); }

// One count covers both arrays, so signers and values must each have that many elements, with the
// same index meaning the same signature.
void GameUISetSignatures(uint32_t count, const uint64_t* signers, const int32_t* values) {
    Call<&GAMEUIIMPORTS::setSignatures>(count, signers, values);
}

void GameUIAddSignature(uint64_t charter, uint64_t signer) { Call<&GAMEUIIMPORTS::addSignature>(charter, signer); }

void GameUIOpenTabardFrame(uint64_t vendor) { Call<&GAMEUIIMPORTS::openTabardFrame>(vendor); }

uint64_t GameUITabardVendor() { return Ask<&GAMEUIIMPORTS::tabardVendor>(0); }

bool GameUIIsIgnored(uint64_t guid) { return Ask<&GAMEUIIMPORTS::isIgnored>(false, guid); }

// --- combat feedback (melee combat messages, spell log messages) ---

void GameUIShowSpellMissFeedback(uint64_t guid, uint32_t reason) {
    Call<&GAMEUIIMPORTS::showSpellMissFeedback>(guid, reason);
}

void GameUIShowCombatFeedbackEnvDmg(uint32_t type, int32_t damage) {
    Call<&GAMEUIIMPORTS::showCombatFeedbackEnvDmg>(type, damage);
}

// ---- the active player's state ----

void GameUISpellBookAddKnownSpell(int32_t spell, int32_t slot, int refresh) {
    Call<&GAMEUIIMPORTS::spellBookAddKnownSpell>(spell, slot, refresh);
}

void GameUISpellBookDelKnownSpell(int32_t spell) { Call<&GAMEUIIMPORTS::spellBookDelKnownSpell>(spell); }

// Reaches the spell book only. The action bar has its own entry, so a caller that wants the swap
// in both places also calls GameUIActionBarReplaceSpell.
void GameUISpellBookReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    Call<&GAMEUIIMPORTS::spellBookReplaceSpell>(oldSpell, newSpell);
}

void GameUISpellBookClearSpells() { Call<&GAMEUIIMPORTS::spellBookClearSpells>(); }

void GameUISpellBookClearPetSpells() { Call<&GAMEUIIMPORTS::spellBookClearPetSpells>(); }

void GameUISpellBookAddPetSpell(int32_t spell) { Call<&GAMEUIIMPORTS::spellBookAddPetSpell>(spell); }

void GameUISpellBookSetKnowsPetSpells(int knows) { Call<&GAMEUIIMPORTS::spellBookSetKnowsPetSpells>(knows); }

void GameUIActionBarSetAction(uint32_t slot, uint32_t value) { Call<&GAMEUIIMPORTS::actionBarSetAction>(slot, value); }

void GameUIActionBarReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    Call<&GAMEUIIMPORTS::actionBarReplaceSpell>(oldSpell, newSpell);
}

void GameUIActionBarRemoveSpell(int32_t spell) { Call<&GAMEUIIMPORTS::actionBarRemoveSpell>(spell); }

void GameUIPetClearActions() { Call<&GAMEUIIMPORTS::petClearActions>(); }

void GameUIPetSetModeAndOrders(uint32_t modeAndOrders) { Call<&GAMEUIIMPORTS::petSetModeAndOrders>(modeAndOrders); }

void GameUIPetSetAction(uint32_t index, uint32_t action) { Call<&GAMEUIIMPORTS::petSetAction>(index, action); }

void GameUIPetSetPet(uint64_t guid, uint32_t value) { Call<&GAMEUIIMPORTS::petSetPet>(guid, value); }

void GameUISetCooldownLeft(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft, int flag,
                           int pet) {
    Call<&GAMEUIIMPORTS::setCooldownLeft>(spell, item, category, left, categoryLeft, flag, pet);
}

void GameUIRefresh(GAMEUIREFRESH what, int32_t arg) { Call<&GAMEUIIMPORTS::refresh>(what, arg); }

void GameUINewZoneFeedback(int32_t zoneId, const char* zoneName, const char* subzoneName, const char* ownZoneName,
                           int inside) {
    Call<&GAMEUIIMPORTS::newZoneFeedback>(zoneId, zoneName, subzoneName, ownZoneName, inside);
}

void GameUISetMinimapZoneText(const char* text) { Call<&GAMEUIIMPORTS::setMinimapZoneText>(text); }

void GameUIUnlockItem(uint64_t guid) { Call<&GAMEUIIMPORTS::unlockItem>(guid); }
void GameUIUnlockAllItems() { Call<&GAMEUIIMPORTS::unlockAllItems>(); }

void GameUIOnClientControlChanged(int controlled) { Call<&GAMEUIIMPORTS::onClientControlChanged>(controlled); }

void GameUIChatZoneUpdate() { Call<&GAMEUIIMPORTS::chatZoneUpdate>(); }

void GameUIClearQuest(int32_t questId) { Call<&GAMEUIIMPORTS::clearQuest>(questId); }

void GameUIUnitScriptReference(uint64_t guid, int reference) {
    Call<&GAMEUIIMPORTS::unitScriptReference>(guid, reference);
}

uint32_t GameUITradeOfferedMoney() { return Ask<&GAMEUIIMPORTS::tradeOfferedMoney>(0); }

void GameUITradeRemoveMoney(uint32_t amount) { Call<&GAMEUIIMPORTS::tradeRemoveMoney>(amount); }

//                      items, containers, corpses and dynamic objects

/// Empty (0, all outputs 0) without the interface.
uint32_t GameUIGetCursorItem(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) {
    *item = 0;
    *container = 0;
    *slot = 0;
    *itemId = 0;
    // The entry writes straight into the caller's variables, all four of which must be non-null
    // because they are cleared above without a test. Clearing first means that an entry returning
    // early without writing them still leaves zeros, not old values.
    return Ask<&GAMEUIIMPORTS::getCursorItem>(CURSOR_EMPTY, item, container, slot, itemId);
}

void GameUISetCursorItem(uint64_t item, uint64_t container, int32_t slot, int unlock) {
    Call<&GAMEUIIMPORTS::setCursorItem>(item, container, slot, unlock);
}

void GameUIClearCursor(int unlock) { Call<&GAMEUIIMPORTS::clearCursor>(unlock); }

void GameUIRefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    Call<&GAMEUIIMPORTS::refreshItemPanel>(panel, guid, entry);
}

uint64_t GameUILootObject() { return Ask<&GAMEUIIMPORTS::lootObject>(0); }

uint64_t GameUIItemTextItem() { return Ask<&GAMEUIIMPORTS::itemTextItem>(0); }

// True means that an entry took the request, not that a text was shown: the entry's own outcome
// does not come back. The same holds for GameUISetMailObject.
bool GameUISetItemText(uint64_t item, int32_t page) { return Call<&GAMEUIIMPORTS::setItemText>(item, page); }

bool GameUISetMailObject(uint64_t mailbox) { return Call<&GAMEUIIMPORTS::setMailObject>(mailbox); }

uint64_t GameUIBanker() { return Ask<&GAMEUIIMPORTS::banker>(0); }

void GameUISetActiveCorpse(uint64_t corpse) { Call<&GAMEUIIMPORTS::setActiveCorpse>(corpse); }

void GameUIRegisterFadeoutModel(uint64_t object, HMODEL__* model, uint8_t alpha) {
    // A null model is dropped here, so the entry never has to handle one.
    if (model != nullptr) {
        Call<&GAMEUIIMPORTS::registerFadeoutModel>(object, model, alpha);
    }
}

int GameUICastSpell(int32_t spell, uint64_t item, uint64_t target) {
    return Ask<&GAMEUIIMPORTS::castSpell>(0, spell, item, target);
}

uint64_t GameUICurrentCastItem() { return Ask<&GAMEUIIMPORTS::currentCastItem>(0); }

void GameUICancelSpell(int a, int b, int32_t reason) { Call<&GAMEUIIMPORTS::cancelSpell>(a, b, reason); }

void GameUICancelAutoRepeat() { Call<&GAMEUIIMPORTS::cancelAutoRepeat>(); }

void GameUICancelCombatSpell() { Call<&GAMEUIIMPORTS::cancelCombatSpell>(); }

uint64_t GameUIModalSpellTarget() { return Ask<&GAMEUIIMPORTS::modalSpellTarget>(uint64_t(0)); }

void GameUICancelAura(int32_t spell) { Call<&GAMEUIIMPORTS::cancelAura>(spell); }

// Returns null when nobody makes visuals, and GameUIDestroyShardVisual accepts that null, so a
// caller can store the result and later pass it back untested. The position parameter is really a
// plain pointer; the compiler does not enforce that three floats are behind it.
void* GameUICreateShardVisual(const float position[3], float radius, int32_t spell, uint8_t kind, float param) {
    return Ask<&GAMEUIIMPORTS::createShardVisual>(nullptr, position, radius, spell, kind, param);
}

void GameUIDestroyShardVisual(void* visual) {
    if (visual != nullptr) {
        Call<&GAMEUIIMPORTS::destroyShardVisual>(visual);
    }
}

void GameUISpellAnimEvent(uint32_t tag, const char* rest, const float position[3], uint32_t value) {
    Call<&GAMEUIIMPORTS::spellAnimEvent>(tag, rest, position, value);
}

// combat log

const char* GameUIFindText(const char* key) { return Ask<&GAMEUIIMPORTS::getText>(nullptr, key); }

// With no entry the registration is dropped, not queued, so functions registered before the table
// is installed have to be registered again afterwards.
void GameUIRegisterScriptFunction(const char* name, int (*function)(lua_State*)) {
    Call<&GAMEUIIMPORTS::registerScriptFunction>(name, function);
}

void GameUIUnregisterScriptFunction(const char* name) { Call<&GAMEUIIMPORTS::unregisterScriptFunction>(name); }

void GameUICombatFeedback(uint64_t guid, int32_t damage, int32_t school, uint32_t flags) {
    Call<&GAMEUIIMPORTS::combatFeedback>(guid, damage, school, flags);
}

void GameUIHealingFeedback(uint64_t guid, int32_t amount) { Call<&GAMEUIIMPORTS::healingFeedback>(guid, amount); }

// floating combat text and victim feedback

void GameUIShowCombatFeedbackAttackRoundInfo(const ATTACKROUNDINFO& round) {
    Call<&GAMEUIIMPORTS::showCombatFeedbackAttackRoundInfo>(round);
}

void GameUINamePlateDamageFeedback(uint64_t guid) { Call<&GAMEUIIMPORTS::namePlateDamageFeedback>(guid); }

// quest givers, trainers, taxis and the other player requests

void GameUISetInteractTarget(uint64_t guid, float rangeSq) { Call<&GAMEUIIMPORTS::setInteractTarget>(guid, rangeSq); }

void GameUIConfirmAcceptQuest(int32_t questId, const char* title, uint64_t sharer) {
    Call<&GAMEUIIMPORTS::confirmAcceptQuest>(questId, title, sharer);
}

void GameUIParseQuestText(const char* text, char* out, uint32_t size, uint64_t guid) {
    // Tested before the entry is tried, so neither the entry nor the copy below ever gets a buffer
    // without room for a terminator.
    if (out == nullptr || size == 0) {
        return;
    }
    // Here the result of Call decides who fills the buffer. With no parser the raw text is copied,
    // limited to size, and null text becomes an empty string. A parser that is present gets the
    // text unchanged, null included, and is then solely responsible for the buffer.
    if (!Call<&GAMEUIIMPORTS::parseQuestText>(text, out, size, guid)) {
        QStrCopy(out, text != nullptr ? text : "", size);
    }
}

bool GameUIIsQuestExpired(int32_t questId) { return Ask<&GAMEUIIMPORTS::isQuestExpired>(false, questId); }

uint32_t GameUIPluralIndex(int32_t count) { return Ask<&GAMEUIIMPORTS::pluralIndex>(0, count); }

void GameUISetTrainer(uint64_t trainer, int32_t type) { Call<&GAMEUIIMPORTS::setTrainer>(trainer, type); }

void GameUISetupTaxiMap(uint64_t flightMaster, uint32_t node, uint64_t knownMask, uint64_t secondMask) {
    Call<&GAMEUIIMPORTS::setupTaxiMap>(flightMaster, node, knownMask, secondMask);
}

uint64_t GameUIGossipNpc() { return Ask<&GAMEUIIMPORTS::gossipNpc>(0); }

uint64_t GameUITaxiMapUnit() { return Ask<&GAMEUIIMPORTS::taxiMapUnit>(0); }

void GameUIOpenResurrectRequest(const char* name) { Call<&GAMEUIIMPORTS::openResurrectRequest>(name); }

void GameUIDisplayItemText(uint64_t item, int translated) { Call<&GAMEUIIMPORTS::displayItemText>(item, translated); }

void GameUITargetNearestEnemy(int flag) { Call<&GAMEUIIMPORTS::targetNearestEnemy>(flag); }

// Defaults to true, unlike the other yes-or-no queries here, so a missing interface does not make
// the player look as if control had been taken away.
bool GameUIHasControl() { return Ask<&GAMEUIIMPORTS::hasControl>(true); }

void GameUIAddTextEmote(uint64_t speaker, int32_t textEmote, const char* target) {
    Call<&GAMEUIIMPORTS::addTextEmote>(speaker, textEmote, target);
}

const char* GameUIFindGenderText(const char* key, int gender) {
    // Passes the function itself, not its result, so the default is worked out only if needed.
    // Without a gender entry, gender 0 still goes through GameUIFindText and may be answered by
    // the plain text entry, while gender 1 gives null.
    return Ask<&GAMEUIIMPORTS::getGenderText>(GenderTextOfRecord, key, gender);
}

// object manager

void GameUIPartyRemoveActivePlayer(uint64_t guid) { Call<&GAMEUIIMPORTS::partyRemoveActivePlayer>(guid); }

void GameUIPartyMemberStats(uint64_t guid, const PARTYMEMBERSTATS& stats) {
    Call<&GAMEUIIMPORTS::partyMemberStats>(guid, stats);
}

void GameUIEnablePartyMember(uint64_t guid, int enable) { Call<&GAMEUIIMPORTS::enablePartyMember>(guid, enable); }

// opening spells

const int32_t* GameUIUnlockSpells(uint32_t* count) {
    *count = 0;
    // The count was cleared first, so without an entry the caller gets null together with 0 and a
    // loop over the spells ends at once. The count pointer itself must not be null.
    return Ask<&GAMEUIIMPORTS::unlockSpells>(nullptr, count);
}

int32_t GameUISpellMinPoints(int32_t spell, uint32_t effect) {
    // The limits in SpellMinPointsOfRecord apply only to the default. An entry that is set
    // receives the effect index as given, so an index of 3 reaches it unchanged.
    return Ask<&GAMEUIIMPORTS::spellMinPoints>(SpellMinPointsOfRecord, spell, effect);
}

float GameUISpellMaxRange(int32_t spell) { return Ask<&GAMEUIIMPORTS::spellMaxRange>(SpellMaxRangeOfRecord, spell); }

void GameUISpellTargetObject(uint64_t object) { Call<&GAMEUIIMPORTS::spellTargetObject>(object); }

// camera yaw on transports

bool GameUIActiveCamera(uint64_t* target) {
    // The entry fills a local, so the caller's variable changes only on success and keeps its old
    // value when there is no active camera.
    uint64_t followed = 0;
    if (!Ask<&GAMEUIIMPORTS::activeCamera>(false, &followed)) {
        return false;
    }
    // A null target is allowed and asks only whether a camera is active, which is how
    // GameUISetCameraTarget uses it.
    if (target != nullptr) {
        *target = followed;
    }
    return true;
}

// The camera is asked only when the interface can take a new target.
void GameUISetCameraTarget(uint64_t guid) {
    // The order matters: with no entry for the new target, the test stops before the camera query
    // is made. Without an active camera the request is dropped and not remembered for a later one.
    if (Filled<&GAMEUIIMPORTS::setCameraTarget>() && GameUIActiveCamera(nullptr)) {
        Call<&GAMEUIIMPORTS::setCameraTarget>(guid);
    }
}

void GameUICameraMakeRelativeTo(uint64_t transport) { Call<&GAMEUIIMPORTS::cameraMakeRelativeTo>(transport); }

// unit field handlers

void GameUISetRepopTimeLeft(uint32_t milliseconds) { Call<&GAMEUIIMPORTS::setRepopTimeLeft>(milliseconds); }

void GameUINamePlateUpdateLevel(uint64_t guid) { Call<&GAMEUIIMPORTS::namePlateUpdateLevel>(guid); }

void GameUIDeleteCursorItem() { Call<&GAMEUIIMPORTS::deleteCursorItem>(); }

const int32_t* GameUILanguageSpells(uint32_t* count) {
    *count = 0;
    const int32_t* spells = Ask<&GAMEUIIMPORTS::languageSpells>(nullptr, count);
    // Clears the count a second time because the entry may have written one and still returned
    // null. Callers can thus rely on a nonzero count coming only with a usable array.
    if (spells == nullptr) {
        *count = 0;
    }
    return spells;
}

void GameUIActivePlayerInWorld(int entered) { Call<&GAMEUIIMPORTS::activePlayerInWorld>(entered); }

void GameUIUnitScriptInRange(uint64_t guid, int inRange) { Call<&GAMEUIIMPORTS::unitScriptInRange>(guid, inRange); }
void GameUICancelChannelSpell(int32_t spell) { Call<&GAMEUIIMPORTS::cancelChannelSpell>(spell); }
bool GameUICameraCanTurnPlayer() { return Ask<&GAMEUIIMPORTS::cameraCanTurnPlayer>(false); }
bool GameUIMouseDragMoving() { return Ask<&GAMEUIIMPORTS::mouseDragMoving>(false); }
void GameUIInputUpdatePlayer(uint32_t time, int allowed) { Call<&GAMEUIIMPORTS::inputUpdatePlayer>(time, allowed); }
void GameUIUnitTooltipUpdate(uint64_t guid) { Call<&GAMEUIIMPORTS::unitTooltipUpdate>(guid); }
void GameUILoadingScreenSetTransparent(int transparent) {
    Call<&GAMEUIIMPORTS::loadingScreenSetTransparent>(transparent);
}

void GameUILoadingScreenDisable() { Call<&GAMEUIIMPORTS::loadingScreenDisable>(); }

// Without an entry this is false, so code that waits for the loading screen to finish goes
// straight on.
bool GameUILoadingScreenDrawing() { return Ask<&GAMEUIIMPORTS::loadingScreenDrawing>(false); }

void GameUIRefreshPlayerAlpha() { Call<&GAMEUIIMPORTS::refreshPlayerAlpha>(); }
