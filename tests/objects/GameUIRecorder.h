/*
 * Installs a table of callbacks as the game interface and either writes each call down as text or
 * answers it from public members the test sets. The callbacks capture nothing, so they reach the
 * recorder through the static s_current, which the constructor sets and the destructor clears.
 * Some do both: a party or target call also changes the state that later queries read, so the
 * objects see an interface that remembers. Events and errors are turned into text by Arguments,
 * the other lines mostly by Line or Add, which print GUIDs differently.
 */
#ifndef TESTS_OBJECTS_GAMEUIRECORDER_H
#define TESTS_OBJECTS_GAMEUIRECORDER_H

// A stand-in for the game interface: it records every script event, unit
// event, game error and chat line the objects raise, each as one line of
// text ("event 176 12,0,1", "error 31", "chat 9 You receive loot."), so a
// test compares a list of strings.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "objects/Objects.h"

// Only one recorder may live at a time: a second would take over s_current, and destroying either
// would unhook the interface for both.
class GameUIRecorder {
public:
    GameUIRecorder() {
        // Set before the table is installed, because the callbacks use s_current without checking
        // it.
        s_current = this;
        GAMEUIIMPORTS imports;
        imports.signalEvent = [](uint32_t slot, const char* format, va_list* args) {
            // Arguments supplies its own leading space, so an event without values is just "event
            // 176".
            s_current->lines.push_back("event " + std::to_string(slot) + Arguments(format, args));
        };
        imports.sendUnitSignal = [](uint64_t guid, uint32_t unitSlot) {
            char text[64];
            std::snprintf(text, sizeof text, "unit %llx %u", static_cast<unsigned long long>(guid), unitSlot);
            s_current->lines.push_back(text);
        };
        imports.displayError = [](uint32_t error, const char* format, va_list* args) {
            s_current->lines.push_back("error " + std::to_string(error) + Arguments(format, args));
        };
        imports.addChatMessage = [](const char* text, uint32_t chatType, uint64_t, uint32_t, const char*) {
            // A null text is recorded as empty, which leaves "chat 9 " with its trailing space.
            s_current->lines.push_back("chat " + std::to_string(chatType) + " " + (text != nullptr ? text : ""));
        };
        imports.lockedTarget = [] { return s_current->locked; };
        // Changes the target without recording a line; a test checks `locked` instead.
        imports.target = [](uint64_t guid, int) { s_current->locked = guid; };
        imports.clearTarget = [](uint64_t guid, int notify) {
            Line("clearTarget %llx %d", static_cast<unsigned long long>(guid), notify);
            // A GUID of 0 clears whatever is locked, another GUID only itself: with 0x721 locked,
            // clearing 0x722 is recorded but leaves the lock in place.
            if (guid == 0 || guid == s_current->locked) {
                s_current->locked = 0;
            }
        };
        // the spell system's cancels, and the unit a modal spell targets
        imports.cancelSpell = [](int report, int tell, int32_t reason) {
            Line("cancelSpell %d %d %d", report, tell, reason);
        };
        imports.cancelAutoRepeat = [] { s_current->lines.push_back("cancelAutoRepeat"); };
        imports.cancelCombatSpell = [] { s_current->lines.push_back("cancelCombatSpell"); };
        // Answered from modalTarget and not recorded, so a test's list holds no line for the
        // query.
        imports.modalSpellTarget = [] { return s_current->modalTarget; };
        // player services: loot, merchant, items, party, guild, petitions, panels
        imports.getText = [](const char* key) -> const char* {
            auto it = s_current->texts.find(key);
            // The pointer leads into the map's own string, so it holds only until the test changes
            // or removes that entry. A key the test did not set gives null.
            return it != s_current->texts.end() ? it->second.c_str() : nullptr;
        };
        imports.openLoot = [](uint64_t o, uint32_t c, uint32_t t) { Line("openLoot %llx %u %u", U(o), c, t); };
        imports.closeLoot = [](int r, int f) { Line("closeLoot %d %d", r, f); };
        imports.clearLootSlot = [](uint32_t slot) { Line("clearLootSlot %u", slot); };
        imports.coinsCleared = [] { Line("coinsCleared"); };
        // Records only the vendor and the item count; the items themselves are not looked at.
        imports.setMerchant = [](uint64_t v, const VendorItem*, uint32_t n) { Line("merchant %llx %u", U(v), n); };
        imports.updateItemQuantity = [](uint64_t v, uint32_t slot, int32_t n) {
            Line("quantity %llx %u %d", U(v), slot, n);
        };
        // Prints the GUID in hex through Line, while unlockItem goes through Add and prints
        // decimal: item 0x711 gives "lock 711" but "unlock 1809".
        imports.lockItem = [](uint64_t i) { Line("lock %llx", U(i)); };
        imports.unlockAllItems = [] { s_current->lines.push_back("unlockAllItems"); };
        imports.setCursorMode = [](int32_t m) { Line("cursorMode %d", m); };
        imports.startCinematic = [](int32_t id) { Line("cinematic %d", id); };
        imports.openContainer = [](uint64_t c) { Line("container %llx", U(c)); };
        imports.updateBuffDuration = [](uint32_t slot, int32_t d) { Line("buff %u %d", slot, d); };
        imports.onItemPush = [](uint64_t r, uint32_t bag, int32_t item, int32_t n, uint32_t rnd, int32_t p, int32_t a) {
            Line("itemPush %llx %u %d %d %u %d %d", U(r), bag, item, n, rnd, p, a);
        };
        imports.closeTaxiMap = [] { Line("closeTaxiMap"); };
        imports.setGossip = [](uint64_t g) { Line("gossip %llx", U(g)); };
        imports.setBanker = [](uint64_t g) { Line("banker %llx", U(g)); };
        imports.setPingPosition = [](uint64_t g, float x, float y) { Line("ping %llx %g %g", U(g), x, y); };
        // Kept in restStart and not recorded, so a test reads the member.
        imports.setRestStartTime = [](uint32_t s) { s_current->restStart = s; };
        imports.flagTutorial = [](uint32_t t) { Line("flagTutorial %u", t); };
        imports.getPartyMember = [](uint32_t i) -> uint64_t {
            // An index past the end gives 0, the value used here for no member.
            return i < s_current->party.size() ? s_current->party[i] : 0;
        };
        imports.numPartyMembers = [] { return uint32_t(s_current->party.size()); };
        imports.addPartyMember = [](uint64_t g, int online) {
            // The member joins `party` as well as the record, so getPartyMember and
            // numPartyMembers see it at once. The online flag is only recorded.
            s_current->party.push_back(g);
            Line("addMember %llx %d", U(g), online);
        };
        imports.removeAllPartyMembers = [] {
            // Emptied as the interface would do it, so a following series of adds builds the party
            // from nothing and not on top of the old one.
            s_current->party.clear();
            Line("removeMembers");
        };
        imports.setPartyLeader = [](uint64_t g) { Line("leader %llx", U(g)); };
        imports.setLootMethod = [](uint32_t m, uint64_t g) { Line("lootMethod %u %llx", m, U(g)); };
        imports.openPartyInvite = [](const char* name) { Line("partyInvite %s", name); };
        imports.cancelPartyInvite = [] { Line("cancelInvite"); };
        imports.openGuildInvite = [](const char* a, const char* g) { Line("guildInvite %s %s", a, g); };
        imports.setRegistrar = [](uint64_t g, const PetitionVendorItem* first) {
            // Reads the first item's index and cost, so `first` must point to an item.
            Line("registrar %llx %u %d", U(g), first->index, first->cost);
        };
        imports.setPetition = [](uint64_t c, int32_t id) { Line("petition %llx %d", U(c), id); };
        imports.setSignatures = [](uint32_t n, const uint64_t* signers, const int32_t* values) {
            // The whole list goes on one line, as its length varies: two signers give "signatures
            // 2 711:0 712:1".
            std::string line = "signatures " + std::to_string(n);
            for (uint32_t i = 0; i < n; ++i) {
                // Room for the longest entry: a space, 16 hex digits, a colon, a signed 32-bit
                // number of up to 11 characters and the end, 30 in all.
                char one[48];
                std::snprintf(one, sizeof one, " %llx:%d", U(signers[i]), values[i]);
                line += one;
            }
            s_current->lines.push_back(line);
        };
        imports.addSignature = [](uint64_t c, uint64_t g) { Line("addSignature %llx %llx", U(c), U(g)); };
        imports.openTabardFrame = [](uint64_t v) { Line("tabard %llx", U(v)); };
        imports.tabardVendor = [] { return s_current->tabardVendor; };
        // The check for 0 is needed because `ignored` is 0 by default; without it the empty GUID
        // would count as ignored.
        imports.isIgnored = [](uint64_t g) { return s_current->ignored == g && g != 0; };
        // combat feedback: "feedback <guid> <amount> <school> <flags>", "heal <guid> <amount>",
        // "spellmiss <guid> <reason>", "envdmg <type> <damage>"
        imports.combatFeedback = [](uint64_t guid, int32_t amount, int32_t school, uint32_t flags) {
            char text[96];
            // The flags are in hex with their 0x, the amount and school in signed decimal:
            // "feedback 721 12 0 0x2".
            std::snprintf(text, sizeof text, "feedback %llx %d %d 0x%x", static_cast<unsigned long long>(guid), amount,
                          school, flags);
            s_current->lines.push_back(text);
        };
        imports.healingFeedback = [](uint64_t guid, int32_t amount) {
            char text[64];
            std::snprintf(text, sizeof text, "heal %llx %d", static_cast<unsigned long long>(guid), amount);
            s_current->lines.push_back(text);
        };
        imports.showSpellMissFeedback = [](uint64_t guid, uint32_t reason) {
            char text[64];
            std::snprintf(text, sizeof text, "spellmiss %llx %u", static_cast<unsigned long long>(guid), reason);
            s_current->lines.push_back(text);
        };
        imports.showCombatFeedbackEnvDmg = [](uint32_t type, int32_t damage) {
            s_current->lines.push_back("envdmg " + std::to_string(type) + " " + std::to_string(damage));
        };
        // floating combat text and victim feedback: "round <victim> <state> <damage>", "plateflash <guid>"
        imports.showCombatFeedbackAttackRoundInfo = [](const ATTACKROUNDINFO& r) {
            // Only the victim, its new state and the total damage are kept; a test that needs
            // another part of the round has to extend this line.
            Line("round %llx %u %d", U(r.victim), r.newVictimState, r.totalDamage);
        };
        imports.namePlateDamageFeedback = [](uint64_t guid) { Line("plateflash %llx", U(guid)); };
        imports.triggerTutorial = [](uint32_t tutorial) {
            s_current->lines.push_back("tutorial " + std::to_string(tutorial));
        };
        // the active player's state
        imports.spellBookAddKnownSpell = [](int32_t spell, int32_t slot, int refresh) {
            // Through Add, so spell 133 in slot 2 with refresh 1 becomes "book add 133,2,1".
            s_current->Add("book add", {spell, slot, refresh});
        };
        imports.spellBookDelKnownSpell = [](int32_t spell) { s_current->Add("book del", {spell}); };
        imports.spellBookReplaceSpell = [](int32_t a, int32_t b) { s_current->Add("book replace", {a, b}); };
        imports.spellBookClearSpells = [] { s_current->Add("book clear", {}); };
        imports.spellBookClearPetSpells = [] { s_current->Add("book clear pet", {}); };
        imports.spellBookAddPetSpell = [](int32_t spell) { s_current->Add("book pet", {spell}); };
        imports.spellBookSetKnowsPetSpells = [](int knows) { s_current->Add("book knows pet", {knows}); };
        imports.actionBarSetAction = [](uint32_t slot, uint32_t value) {
            s_current->Add("bar set", {int64_t(slot), int64_t(value)});
        };
        imports.actionBarReplaceSpell = [](int32_t a, int32_t b) { s_current->Add("bar replace", {a, b}); };
        imports.actionBarRemoveSpell = [](int32_t spell) { s_current->Add("bar remove", {spell}); };
        imports.petClearActions = [] { s_current->Add("pet clear", {}); };
        imports.petSetModeAndOrders = [](uint32_t v) { s_current->Add("pet mode", {int64_t(v)}); };
        imports.petSetAction = [](uint32_t i, uint32_t a) { s_current->Add("pet action", {int64_t(i), int64_t(a)}); };
        // Add takes signed 64-bit values, so the GUID appears in decimal: 0x711 as 1809, and one
        // with its top bit set, such as 0xF130000000000724, as a negative number.
        imports.petSetPet = [](uint64_t guid, uint32_t v) { s_current->Add("pet set", {int64_t(guid), int64_t(v)}); };
        imports.setCooldownLeft = [](int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                                     int flag, int pet) {
            // The values keep the order of the parameters, so the spell comes first and the pet
            // flag last.
            s_current->Add("cooldown", {spell, item, category, left, categoryLeft, flag, pet});
        };
        imports.refresh = [](uint32_t what, int32_t arg) { s_current->Add("refresh", {int64_t(what), arg}); };
        imports.newZoneFeedback = [](int32_t zone, const char* name, const char* sub, const char* own, int inside) {
            // Null names become "-" through Text, so a zone with only its name reads "zone 12
            // North|-|-|1".
            s_current->lines.push_back("zone " + std::to_string(zone) + " " + Text(name) + "|" + Text(sub) + "|" +
                                       Text(own) + "|" + std::to_string(inside));
        };
        imports.setMinimapZoneText = [](const char* text) { s_current->lines.push_back("minimap " + Text(text)); };
        imports.unlockItem = [](uint64_t guid) { s_current->Add("unlock", {int64_t(guid)}); };
        imports.onClientControlChanged = [](int c) { s_current->Add("control", {c}); };
        imports.chatZoneUpdate = [] { s_current->lines.push_back("chat zones"); };
        imports.clearQuest = [](int32_t quest) { s_current->Add("quest clear", {quest}); };
        imports.unitScriptReference = [](uint64_t guid, int ref) { s_current->Add("script", {int64_t(guid), ref}); };
        imports.tradeOfferedMoney = [] { return s_current->tradeMoney; };
        // Recorded only: tradeMoney stays as the test set it, and a later tradeOfferedMoney gives
        // the same amount.
        imports.tradeRemoveMoney = [](uint32_t amount) { s_current->Add("trade remove", {int64_t(amount)}); };
        imports.triggerTutorial = [](uint32_t t) { s_current->Add("tutorial", {int64_t(t)}); };
        // combat log: "script NAME", "unscript NAME" (its feedback is recorded above)
        imports.registerScriptFunction = [](const char* name, int (*)(lua_State*)) {
            // Only the name is kept; the function is dropped, so a test cannot call it through the
            // recorder.
            s_current->lines.push_back(std::string("script ") + name);
        };
        imports.unregisterScriptFunction = [](const char* name) {
            s_current->lines.push_back(std::string("unscript ") + name);
        };
        // quest givers, trainers, taxis and other requests: "interact <guid>",
        // "confirmQuest <id> <title> <sharer>", "trainer <guid> <type>",
        // "taxiMap <guid> <node> <mask> <mask>", "resurrect <name>",
        // "itemText <guid> <translated>", "nearestEnemy", "textEmote <guid> <emote>"
        imports.setInteractTarget = [](uint64_t g, float) { Line("interact %llx", U(g)); };
        imports.confirmAcceptQuest = [](int32_t q, const char* t, uint64_t g) {
            Line("confirmQuest %d %s %llx", q, t, U(g));
        };
        // Quest 0 is never expired, even though expiredQuest is 0 by default.
        imports.isQuestExpired = [](int32_t q) { return q != 0 && q == s_current->expiredQuest; };
        // Index 0 is the singular and 1 the plural, so 1 gives 0 while 0, 2 and -1 all give 1.
        imports.pluralIndex = [](int32_t n) { return n == 1 ? 0u : 1u; };
        // A quest text's "$N" is the player's name: here always "Hero".
        imports.parseQuestText = [](const char* text, char* out, uint32_t size, uint64_t) {
            std::string parsed = text != nullptr ? text : "";
            // Searches again from the place just replaced. This ends because "Hero" contains no
            // "$N": "$N and $N" becomes "Hero and Hero" in two rounds.
            for (size_t at = parsed.find("$N"); at != std::string::npos; at = parsed.find("$N", at)) {
                parsed.replace(at, 2, "Hero");
            }
            // Cuts the text to size - 1 characters and ends it with a zero; a null source gives an
            // empty string.
            std::snprintf(out, size, "%s", parsed.c_str());
        };
        imports.setTrainer = [](uint64_t g, int32_t type) { Line("trainer %llx %d", U(g), type); };
        imports.setupTaxiMap = [](uint64_t g, uint32_t node, uint64_t a, uint64_t b) {
            Line("taxiMap %llx %u %llx %llx", U(g), node, U(a), U(b));
        };
        imports.gossipNpc = [] { return s_current->gossip; };
        imports.taxiMapUnit = [] { return s_current->taxiMap; };
        imports.openResurrectRequest = [](const char* name) { Line("resurrect %s", name); };
        imports.displayItemText = [](uint64_t g, int t) { Line("itemText %llx %d", U(g), t); };
        imports.targetNearestEnemy = [](int) {
            Line("nearestEnemy");
            // The lock moves to whatever the test put in nearestEnemy; left at 0, the call drops
            // the current target.
            s_current->locked = s_current->nearestEnemy;
        };
        imports.hasControl = [] { return s_current->hasControl; };
        imports.addTextEmote = [](uint64_t g, int32_t e, const char*) { Line("textEmote %llx %d", U(g), e); };
        imports.itemTextItem = [] { return s_current->itemTextItem; };
        imports.lootObject = [] { return s_current->lootObject; };
        imports.currentCastItem = [] { return s_current->castItem; };
        imports.setItemText = [](uint64_t g, int32_t page) { Line("setItemText %llx %d", U(g), page); };
        imports.getCursorItem = [](uint64_t* item, uint64_t*, int32_t*, int32_t*) -> uint32_t {
            *item = s_current->cursorItem;
            return s_current->cursorItem != 0 ? CURSOR_ITEM : CURSOR_EMPTY;
        };
        imports.clearCursor = [](int unlock) {
            // The item leaves the cursor as well, so getCursorItem answers CURSOR_EMPTY from then
            // on.
            s_current->cursorItem = 0;
            Line("clearCursor %d", unlock);
        };
        imports.isPartyMember = [](uint64_t g) {
            // Looks in partyMembers, a list separate from `party`: a member added through
            // addPartyMember is not found here unless the test lists it too.
            return std::find(s_current->partyMembers.begin(), s_current->partyMembers.end(), g) !=
                   s_current->partyMembers.end();
        };
        imports.getGenderText = [](const char* key, int gender) -> const char* {
            // Key and gender form one map key, so "LOOT" for gender 1 is looked up as "LOOT/1". A
            // text without an entry gives null.
            auto it = s_current->genderTexts.find(std::string(key) + "/" + std::to_string(gender));
            return it != s_current->genderTexts.end() ? it->second.c_str() : nullptr;
        };
        // object manager: "partyRemoveActive <guid>"
        imports.partyRemoveActivePlayer = [](uint64_t g) { Line("partyRemoveActive %llx", U(g)); };
        // a unit out of range and back: "fadeout <guid> <alpha>", "scriptInRange <guid> <0|1>"
        imports.registerFadeoutModel = [](uint64_t g, HMODEL__*, uint8_t alpha) {
            // The model handle is ignored; alpha is widened to unsigned to match %u.
            Line("fadeout %llx %u", U(g), unsigned(alpha));
        };
        imports.unitScriptInRange = [](uint64_t g, int in) { Line("scriptInRange %llx %d", U(g), in); };
        // unit field handlers: "inputUpdate" (the input control looks at the
        // mover again), "tooltip <guid>"
        imports.inputUpdatePlayer = [](uint32_t, int) { Line("inputUpdate"); };
        imports.unitTooltipUpdate = [](uint64_t g) { Line("tooltip %llx", U(g)); };
        // opening spells
        imports.unlockSpells = [](uint32_t* count) -> const int32_t* {
            *count = uint32_t(s_current->unlockSpells.size());
            // Points into the vector's storage, so the test must not change unlockSpells while the
            // list is in use. With an empty vector the count is 0 and the pointer must not be
            // read.
            return s_current->unlockSpells.data();
        };
        imports.castSpell = [](int32_t spell, uint64_t item, uint64_t target) {
            s_current->Add("cast", {spell, int64_t(item), int64_t(target)});
            // The cast is recorded either way; castStarts only decides what the caller is told.
            // Spell 5 on 0x721 without an item reads "cast 5,0,1825".
            return s_current->castStarts;
        };
        imports.spellTargetObject = [](uint64_t object) { Line("spell target %llx", U(object)); };
        // camera yaw on transports: an active camera while `camera` is set;
        // "camera target <guid>", "camera relative <transport>"
        imports.activeCamera = [](uint64_t* target) {
            // Without an active camera the caller's target is left untouched, so only the return
            // value says whether it was filled in.
            if (s_current->camera) {
                *target = s_current->cameraTarget;
            }
            return s_current->camera;
        };
        imports.setCameraTarget = [](uint64_t g) {
            // Stored so that the next activeCamera call reports the new target, as long as
            // `camera` is set.
            s_current->cameraTarget = g;
            Line("camera target %llx", U(g));
        };
        imports.cameraMakeRelativeTo = [](uint64_t t) { Line("camera relative %llx", U(t)); };
        // unit field handlers: "repop <ms>", "plateLevel <guid>"
        imports.setRepopTimeLeft = [](uint32_t ms) { Line("repop %u", ms); };
        imports.namePlateUpdateLevel = [](uint64_t g) { Line("plateLevel %llx", U(g)); };
        imports.updateActivePlayer = [] { Line("updateActivePlayer"); };
        // player queries: the cursor item's container, "deleteCursorItem",
        // the language spells
        imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t*, int32_t*) -> uint32_t {
            *item = s_current->cursorItem;
            *container = s_current->cursorContainer;
            // The kind depends on the item alone; the last two outputs are not written.
            return s_current->cursorItem != 0 ? CURSOR_ITEM : CURSOR_EMPTY;
        };
        imports.deleteCursorItem = [] { Line("deleteCursorItem"); };
        // Same terms as unlockSpells: a count and a pointer into the test's vector, which must
        // stay unchanged while it is read.
        imports.languageSpells = [](uint32_t* count) -> const int32_t* {
            *count = uint32_t(s_current->languageSpells.size());
            return s_current->languageSpells.data();
        };
        GameUISetImports(&imports);
    }
    ~GameUIRecorder() {
        // Before s_current is cleared, because a callback that ran after that would go through a
        // null pointer.
        GameUISetImports(nullptr);
        s_current = nullptr;
    }
    // s_current holds the address of one recorder, and the destruction of a copy would unhook the
    // interface while the first is still in use.
    GameUIRecorder(const GameUIRecorder&) = delete;
    GameUIRecorder& operator=(const GameUIRecorder&) = delete;

    // The lines that start with a prefix ("event 286").
    std::vector<std::string> Matching(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            // A plain text prefix, not a whole number: "event 28" also finds "event 286", while
            // "event 28 " with a space finds only event 28 with values. An empty prefix finds
            // every line. Matches stay in the order they were recorded.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Grows until the test clears it, which is how a fixture drops what its own setup caused.
    std::vector<std::string> lines;
    // opening spells: the player's unlock spells and whether a cast starts
    std::vector<int32_t> unlockSpells;
    // What castSpell returns; 0 makes the objects see a cast that did not start.
    int castStarts = 1;
    // Shared by target, clearTarget and targetNearestEnemy, and read back by lockedTarget; a test
    // may also set it directly.
    uint64_t locked = 0;
    // player services: texts by key, the party, the tabard vendor, one ignored GUID
    std::map<std::string, std::string> texts;
    // Changed by the party callbacks too, so its content after a message is a result a test can
    // check.
    std::vector<uint64_t> party;
    uint64_t tabardVendor = 0;
    uint64_t ignored = 0;
    uint32_t restStart = 0;
    uint32_t tradeMoney = 0;  // what the open trade offers
    // quest givers, trainers, taxis and other requests
    int32_t expiredQuest = 0;
    uint64_t gossip = 0;
    uint64_t taxiMap = 0;  // the flight map's flight master
    uint64_t nearestEnemy = 0;
    // True by default, so only a test about lost control has to touch it.
    bool hasControl = true;
    uint64_t itemTextItem = 0;
    uint64_t lootObject = 0;  // the loot window's object
    uint64_t castItem = 0;    // the item of the spell being cast
    std::map<std::string, std::string> genderTexts;  // "KEY/gender"
    std::vector<uint64_t> partyMembers;              // isPartyMember
    uint64_t cursorItem = 0;                         // an item on the cursor
    // camera yaw on transports: whether there is an active camera, and the
    // object it follows (0: none yet)
    bool camera = false;
    uint64_t cameraTarget = 0;
    // player queries: the container of the cursor's item, the spell book's
    // language spells by language index
    uint64_t cursorContainer = 0;
    // the unit the spell system's modal spell targets (0: none)
    uint64_t modalTarget = 0;
    std::vector<int32_t> languageSpells;

private:
    // uint64_t is unsigned long on some platforms, and %llx needs exactly unsigned long long in a
    // variadic call.
    static unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
    template <class... T>
    static void Line(const char* format, T... values) {
        // A line is cut at 255 characters. The values go to snprintf unchecked, so they must fit
        // the format, with GUIDs passed through U.
        char text[256];
        std::snprintf(text, sizeof text, format, values...);
        s_current->lines.push_back(text);
    }
    // "name a,b,c" for the player-state entries.
    void Add(const char* name, std::initializer_list<int64_t> values) {
        std::string line = name;
        // A space goes before the first value and commas before the rest: {5, 2} after "bar set"
        // gives "bar set 5,2", and an empty list leaves only the name.
        const char* separator = " ";
        for (int64_t v : values) {
            line += separator + std::to_string(v);
            separator = ",";
        }
        lines.push_back(line);
    }
    // Keeps a null apart from an empty string, which is recorded as nothing at all.
    static std::string Text(const char* text) { return text != nullptr ? text : "-"; }

    // " a,b,c" from a format of kinds and its values.
    static std::string Arguments(const char* format, va_list* args) {
        // Either one missing means an event without values, and nothing is read from the list.
        if (format == nullptr || args == nullptr) {
            return "";
        }
        std::string out;
        for (const char* p = format; *p != '\0'; ++p) {
            // Skips whatever is not a kind, including a lone percent sign at the end, which has no
            // letter after it.
            if (*p != '%' || p[1] == '\0') {
                continue;
            }
            // The kind is the single letter after the percent sign; widths and length modifiers
            // are not understood.
            ++p;
            // `out` is empty only before the first value, so "%d%d%d" with 12, 0 and 1 gives "
            // 12,0,1". The separator itself keeps this right when the first value is an empty
            // string.
            out += out.empty() ? " " : ",";
            switch (*p) {
                case 's': {
                    // Reading through the pointer moves the caller's own list forward, so the
                    // values can be taken only once.
                    const char* text = va_arg(*args, const char*);
                    out += text != nullptr ? text : "(null)";
                    break;
                }
                case 'd':
                case 'i': out += std::to_string(va_arg(*args, int)); break;
                case 'u': out += std::to_string(va_arg(*args, unsigned)); break;
                case 'f': {
                    char number[32];
                    // A float passed through variadic arguments arrives as a double. %g drops
                    // trailing zeros, so 0.5 is recorded as "0.5" and 2.0 as "2".
                    std::snprintf(number, sizeof number, "%g", va_arg(*args, double));
                    out += number;
                    break;
                }
                // Marks an unknown kind without taking a value from the list, since its type is
                // not known here.
                default: out += "?"; break;
            }
        }
        return out;
    }

    // The callbacks' only way to the recorder; null whenever none is alive.
    static inline GameUIRecorder* s_current = nullptr;
};

#endif
