#ifndef OBJECTS_GAMEUI_H
#define OBJECTS_GAMEUI_H

// What the objects ask of the game interface above them: script events,
// game errors, chat lines, localised texts, the target and the panels. The
// interface layer fills the table when it starts; every entry may be null,
// and a null entry does nothing (a query answers its stated default).
//
// Arguments of events and errors travel as a format of kinds ("%s%d") with
// its values; the format only names the kinds and is always our own text.

#include <cstdarg>
#include <cstdint>

struct VendorItem;
struct PetitionVendorItem;
struct HMODEL__;
struct ATTACKROUNDINFO;
struct PARTYMEMBERSTATS;
struct lua_State;

struct GAMEUIIMPORTS {
    // A script event by its slot in the game interface's event table.
    void (*signalEvent)(uint32_t slot, const char* format, va_list* args) = nullptr;
    // A unit event (slot in the unit event table) for every unit token that
    // names the GUID ("player", "target", "party1"...).
    void (*sendUnitSignal)(uint64_t guid, uint32_t unitSlot) = nullptr;
    // A game error by number (below 372), with the arguments its text takes.
    void (*displayError)(uint32_t error, const char* format, va_list* args) = nullptr;
    // One line of a chat type (below 79) for the chat frames.
    void (*addChatMessage)(const char* text, uint32_t chatType, uint64_t sender, uint32_t language,
                           const char* channel) = nullptr;
    // The localised text of a key; default: the key itself.
    const char* (*getText)(const char* key) = nullptr;
    // The locked target and the interaction target (default: none).
    uint64_t (*lockedTarget)() = nullptr;
    uint64_t (*interactTarget)() = nullptr;
    void (*target)(uint64_t guid, int flag) = nullptr;
    // Clears the target when the GUID is 0 or the target; notify tells the server.
    void (*clearTarget)(uint64_t guid, int notify) = nullptr;
    void (*clearInteractTarget)(uint64_t guid) = nullptr;
    bool (*isPartyMember)(uint64_t guid) = nullptr;
    void (*updateActivePlayer)() = nullptr;
    void (*triggerTutorial)(uint32_t tutorial) = nullptr;
    // player services: loot, merchant, items, party, guild, petitions, panels
    void (*openLoot)(uint64_t object, uint32_t copper, uint32_t lootType) = nullptr;
    void (*closeLoot)(int release, int flag) = nullptr;
    void (*clearLootSlot)(uint32_t slot) = nullptr;
    void (*coinsCleared)() = nullptr;
    void (*setMerchant)(uint64_t vendor, const VendorItem* items, uint32_t count) = nullptr;
    void (*updateItemQuantity)(uint64_t vendor, uint32_t slot, int32_t available) = nullptr;
    void (*lockItem)(uint64_t item) = nullptr;
    void (*setCursorMode)(int32_t mode) = nullptr;
    // The row of a cursor name in the cursor table (31 when it has none).
    int32_t (*cursorFromName)(const char* name) = nullptr;
    void (*startCinematic)(int32_t id) = nullptr;
    void (*openContainer)(uint64_t container) = nullptr;
    void (*updateBuffDuration)(uint32_t slot, int32_t duration) = nullptr;
    void (*showHealingFeedback)(uint64_t guid, int32_t amount) = nullptr;
    void (*onItemPush)(uint64_t receiver, uint32_t bagSlot, int32_t itemId, int32_t count, uint32_t randomProperty,
                       int32_t pushed, int32_t announce) = nullptr;
    void (*closeTaxiMap)() = nullptr;
    void (*setGossip)(uint64_t npc) = nullptr;
    void (*setBanker)(uint64_t banker) = nullptr;
    void (*setPingPosition)(uint64_t guid, float x, float y) = nullptr;
    void (*setRestStartTime)(uint32_t seconds) = nullptr;
    void (*flagTutorial)(uint32_t tutorial) = nullptr;
    // The party member 0 to 4 (default: none) and the member count (default 0).
    uint64_t (*getPartyMember)(uint32_t index) = nullptr;
    uint32_t (*numPartyMembers)() = nullptr;
    void (*addPartyMember)(uint64_t guid, int online) = nullptr;
    void (*removeAllPartyMembers)() = nullptr;
    void (*setPartyLeader)(uint64_t guid) = nullptr;
    void (*setLootMethod)(uint32_t method, uint64_t masterLooter) = nullptr;
    // A member's stats as the server's party-member-stats message gave them;
    // a member's object entering (1) or leaving (0) the client's view.
    void (*partyMemberStats)(uint64_t guid, const PARTYMEMBERSTATS& stats) = nullptr;
    void (*enablePartyMember)(uint64_t guid, int enable) = nullptr;
    void (*openPartyInvite)(const char* inviter) = nullptr;
    void (*cancelPartyInvite)() = nullptr;
    void (*openGuildInvite)(const char* inviter, const char* guild) = nullptr;
    void (*setRegistrar)(uint64_t registrar, const PetitionVendorItem* first) = nullptr;
    void (*setPetition)(uint64_t charter, int32_t petitionId) = nullptr;
    void (*setSignatures)(uint32_t count, const uint64_t* signers, const int32_t* values) = nullptr;
    void (*addSignature)(uint64_t charter, uint64_t signer) = nullptr;
    void (*openTabardFrame)(uint64_t vendor) = nullptr;
    // The tabard frame's current vendor (default: none); whether a GUID is
    // on the ignore list (default: no).
    uint64_t (*tabardVendor)() = nullptr;
    bool (*isIgnored)(uint64_t guid) = nullptr;
    // combat log: global script functions (script calling convention; these
    // take no arguments and return no results), and the combat feedback of a
    // unit (damage with its school and flags; healing)
    void (*registerScriptFunction)(const char* name, int (*function)(lua_State*)) = nullptr;
    void (*unregisterScriptFunction)(const char* name) = nullptr;
    void (*combatFeedback)(uint64_t guid, int32_t damage, int32_t school, uint32_t flags) = nullptr;
    void (*healingFeedback)(uint64_t guid, int32_t amount) = nullptr;
    // combat feedback (melee combat messages, spell log messages): a spell's
    // miss on every unit token that names the GUID, environmental damage
    void (*showSpellMissFeedback)(uint64_t guid, uint32_t reason) = nullptr;
    void (*showCombatFeedbackEnvDmg)(uint32_t type, int32_t damage) = nullptr;

    // ---- the active player's state (player fields, spells, zones) ----
    // The spell book: a known spell (placed at |slot| - 1 when free), its
    // removal and replacement, the pet's spells.
    void (*spellBookAddKnownSpell)(int32_t spell, int32_t slot, int refresh) = nullptr;
    void (*spellBookDelKnownSpell)(int32_t spell) = nullptr;
    void (*spellBookReplaceSpell)(int32_t oldSpell, int32_t newSpell) = nullptr;
    void (*spellBookClearSpells)() = nullptr;
    void (*spellBookClearPetSpells)() = nullptr;
    void (*spellBookAddPetSpell)(int32_t spell) = nullptr;
    void (*spellBookSetKnowsPetSpells)(int knows) = nullptr;
    // The action bar.
    void (*actionBarSetAction)(uint32_t slot, uint32_t value) = nullptr;
    void (*actionBarReplaceSpell)(int32_t oldSpell, int32_t newSpell) = nullptr;
    void (*actionBarRemoveSpell)(int32_t spell) = nullptr;
    // The pet bar.
    void (*petClearActions)() = nullptr;
    void (*petSetModeAndOrders)(uint32_t modeAndOrders) = nullptr;
    void (*petSetAction)(uint32_t index, uint32_t action) = nullptr;
    void (*petSetPet)(uint64_t guid, uint32_t value) = nullptr;
    // A running cooldown of the player's (pet 0) or the pet's (pet 1) history.
    void (*setCooldownLeft)(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft, int flag,
                            int pet) = nullptr;
    // A refresh of a panel or book (GAMEUIREFRESH), with its argument.
    void (*refresh)(uint32_t what, int32_t arg) = nullptr;
    // Zone names for the zone banner and the minimap.
    void (*newZoneFeedback)(int32_t zoneId, const char* zoneName, const char* subzoneName, const char* ownZoneName,
                            int inside) = nullptr;
    void (*setMinimapZoneText)(const char* text) = nullptr;
    void (*unlockItem)(uint64_t guid) = nullptr;
    // Every item of the player's bags loses its lock (a revived player's).
    void (*unlockAllItems)() = nullptr;
    void (*onClientControlChanged)(int controlled) = nullptr;
    // The player's zone channels follow its zone again (a cinematic playing holds them).
    void (*chatZoneUpdate)() = nullptr;
    void (*clearQuest)(int32_t questId) = nullptr;
    // The interface's watch of a unit (its field events): taken (1) or dropped (0).
    void (*unitScriptReference)(uint64_t guid, int reference) = nullptr;
    // Money offered in an open trade (default 0), and lowering it.
    uint32_t (*tradeOfferedMoney)() = nullptr;
    void (*tradeRemoveMoney)(uint32_t amount) = nullptr;

    // items, containers, corpses and dynamic objects (Item_C, ItemUse, InventoryMoves, Corpse_C, DynamicObject_C)
    // The cursor: its kind (0 empty, 1 an item at a position, 10 a virtual
    // item by id; default 0) with the item, its container and slot, or the id.
    uint32_t (*getCursorItem)(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) = nullptr;
    // Holds the item after emptying the cursor, which unlocks what it held
    // only when `unlock` is set (0 leaves that item locked where it lies).
    void (*setCursorItem)(uint64_t item, uint64_t container, int32_t slot, int unlock) = nullptr;
    void (*clearCursor)(int unlock) = nullptr;
    // A panel refreshes what it shows of an item (ITEMPANEL_...).
    void (*refreshItemPanel)(uint32_t panel, uint64_t guid, int32_t entry) = nullptr;
    // The loot window's object (default none) and its closing.
    uint64_t (*lootObject)() = nullptr;
    // The item whose text the item text panel shows (default none), and showing one.
    uint64_t (*itemTextItem)() = nullptr;
    void (*setItemText)(uint64_t item, int32_t page) = nullptr;
    // Opens the mail panel for a mailbox.
    void (*setMailObject)(uint64_t mailbox) = nullptr;
    // The banker being talked to (default none).
    uint64_t (*banker)() = nullptr;
    // The active player's corpse the interface points the ghost to.
    void (*setActiveCorpse)(uint64_t corpse) = nullptr;
    // The world frame fades out a model an object lets go of (it takes its
    // own reference on the model).
    void (*registerFadeoutModel)(uint64_t object, HMODEL__* model, uint8_t alpha) = nullptr;
    // The spell system's: a cast from an item (default 0), the current
    // cast's item (default none), cancelling it or an aura, and the spell
    // visuals an area effect starts (falling shards; default none) and its
    // model events ("$SHK", "$SND").
    int (*castSpell)(int32_t spell, uint64_t item, uint64_t target) = nullptr;
    uint64_t (*currentCastItem)() = nullptr;
    void (*cancelSpell)(int, int, int32_t reason) = nullptr;
    // The player's auto-repeating spell stops; the spell waiting for the next
    // swing is dropped (combat mode ends); the unit a modal spell targets (0
    // when no spell is modal).
    void (*cancelAutoRepeat)() = nullptr;
    void (*cancelCombatSpell)() = nullptr;
    uint64_t (*modalSpellTarget)() = nullptr;
    void (*cancelAura)(int32_t spell) = nullptr;
    void* (*createShardVisual)(const float position[3], float radius, int32_t spell, uint8_t kind,
                               float param) = nullptr;
    void (*destroyShardVisual)(void* visual) = nullptr;
    void (*spellAnimEvent)(uint32_t tag, const char* rest, const float position[3], uint32_t value) = nullptr;

    // ---- floating combat text and victim feedback (UnitWorldText.cpp, UnitImpact.cpp) ----
    // The feedback of a melee round on its victim's portrait, and the
    // damage flash of a unit's name plate.
    void (*showCombatFeedbackAttackRoundInfo)(const ATTACKROUNDINFO& round) = nullptr;
    void (*namePlateDamageFeedback)(uint64_t guid) = nullptr;
    // quest givers, trainers, taxis and the other player requests (PlayerQuests, PlayerNpc, PlayerOtherRequests)
    // A panel's interaction target (it closes beyond the squared range).
    void (*setInteractTarget)(uint64_t guid, float rangeSq) = nullptr;
    // A shared quest to accept; whether a logged quest has run out (default no);
    // the plural form 0 to 3 of a count's noun (default 0).
    void (*confirmAcceptQuest)(int32_t questId, const char* title, uint64_t sharer) = nullptr;
    bool (*isQuestExpired)(int32_t questId) = nullptr;
    uint32_t (*pluralIndex)(int32_t count) = nullptr;
    // A quest giver's text with its "$" variables for the player of the
    // GUID, terminated in the buffer (default: the text as it stands).
    void (*parseQuestText)(const char* text, char* out, uint32_t size, uint64_t guid) = nullptr;
    // The trainer panel opens on a trainer (zero closes) and reads the
    // services from PlayerTrainerServices; the flight map opens.
    void (*setTrainer)(uint64_t trainer, int32_t type) = nullptr;
    void (*setupTaxiMap)(uint64_t flightMaster, uint32_t node, uint64_t knownMask, uint64_t secondMask) = nullptr;
    // The gossip window's NPC (default none).
    uint64_t (*gossipNpc)() = nullptr;
    // The flight master whose flight map is open (default none).
    uint64_t (*taxiMapUnit)() = nullptr;
    void (*openResurrectRequest)(const char* name) = nullptr;
    void (*displayItemText)(uint64_t item, int translated) = nullptr;
    void (*targetNearestEnemy)(int flag) = nullptr;
    // Whether the player controls its character (default yes).
    bool (*hasControl)() = nullptr;
    void (*addTextEmote)(uint64_t speaker, int32_t textEmote, const char* target) = nullptr;
    // A key's text for a script gender (2 male, 3 female); null when it has
    // none (default: the key's text for gender 0 only).
    const char* (*getGenderText)(const char* key, int gender) = nullptr;
    // object manager (ObjUpdate)
    // The party's member slots give up the new active player's GUID: each
    // slot holding it is emptied, with its event and name colour refresh.
    void (*partyRemoveActivePlayer)(uint64_t guid) = nullptr;
    // opening spells: the active player's spells that open
    // locks, in the order learned (default none); an opening spell's skill
    // by effect (default: its base dice plus base points) and its reach
    // (default: the range record's maximum); the spell targeting takes the
    // object a started cast opens (default nothing).
    const int32_t* (*unlockSpells)(uint32_t* count) = nullptr;
    int32_t (*spellMinPoints)(int32_t spell, uint32_t effect) = nullptr;
    float (*spellMaxRange)(int32_t spell) = nullptr;
    void (*spellTargetObject)(uint64_t object) = nullptr;
    // camera yaw on transports (Passenger.cpp, FarSight.cpp): the world
    // frame's active camera. Whether there is one, with the GUID of the
    // object it follows (0: none yet); null: there is no camera.
    bool (*activeCamera)(uint64_t* target) = nullptr;
    // The camera follows an object (0: the active player again).
    void (*setCameraTarget)(uint64_t guid) = nullptr;
    // The camera turns with a transport's frame (0: absolute again).
    void (*cameraMakeRelativeTo)(uint64_t transport) = nullptr;
    // unit field handlers: the time left before a dead player may release
    // its spirit; the level shown on a unit's name plate (default nothing)
    void (*setRepopTimeLeft)(uint32_t milliseconds) = nullptr;
    void (*namePlateUpdateLevel)(uint64_t guid) = nullptr;
    // player queries: deleting the cursor's item; the spell book's language
    // spell per language index (default none)
    void (*deleteCursorItem)() = nullptr;
    const int32_t* (*languageSpells)(uint32_t* count) = nullptr;
    // The active player object enters the world (1: created or enabled
    // again) or leaves it (0: disabled or destroyed).
    void (*activePlayerInWorld)(int entered) = nullptr;
    // A unit's look changed (set up, new display, a visible item): its
    // portrait is made again once the model has loaded.
    void (*unitModelUpdate)(uint64_t guid) = nullptr;
    // A unit left range (0) or came back (1): when the interface watches
    // it, its field handlers come off, or go back on with their events.
    void (*unitScriptInRange)(uint64_t guid, int inRange) = nullptr;
    // The spell system ends the player's channel of that spell (the server
    // is told which spell ends).
    void (*cancelChannelSpell)(int32_t spell) = nullptr;
    // The input control: whether the camera turns the player (mouse look;
    // default no), and whether the mouse drags the mover (default no).
    bool (*cameraCanTurnPlayer)() = nullptr;
    bool (*mouseDragMoving)() = nullptr;
    // The input control applies its held keys to the active mover again at
    // the time (allowed 0: the mover may not move now); default nothing.
    void (*inputUpdatePlayer)(uint32_t time, int allowed) = nullptr;
    // The unit tooltip shows the unit again when it shows this one.
    void (*unitTooltipUpdate)(uint64_t guid) = nullptr;
    // player set-up: the loading screen lets the world show through (1) or
    // goes.
    void (*loadingScreenSetTransparent)(int transparent) = nullptr;
    void (*loadingScreenDisable)() = nullptr;
    // Whether the loading screen is drawing (default no).
    bool (*loadingScreenDrawing)() = nullptr;
    // The world frame applies the active player's camera alpha again (to
    // the item models it just put on).
    void (*refreshPlayerAlpha)() = nullptr;
};

// Copies the table; null clears it.
void GameUISetImports(const GAMEUIIMPORTS* imports);
const GAMEUIIMPORTS& GameUIImports();

// The calls, each doing nothing when the interface left its entry empty.
void GameUISignalEvent(uint32_t slot);
void GameUISignalEvent(uint32_t slot, const char* format, ...);
void GameUISendUnitSignal(uint64_t guid, uint32_t unitSlot);
void GameUIDisplayError(uint32_t error);
void GameUIDisplayError(uint32_t error, const char* format, ...);
void GameUIAddChatMessage(const char* text, uint32_t chatType, uint64_t sender = 0, uint32_t language = 0,
                          const char* channel = nullptr);
const char* GameUIGetText(const char* key);
uint64_t GameUILockedTarget();
uint64_t GameUIInteractTarget();
void GameUITarget(uint64_t guid, int flag);
void GameUIClearTarget(uint64_t guid, int notify);
void GameUIClearInteractTarget(uint64_t guid);
bool GameUIIsPartyMember(uint64_t guid);
void GameUIUpdateActivePlayer();
void GameUITriggerTutorial(uint32_t tutorial);
void GameUIUnitModelUpdate(uint64_t guid);
void GameUILoadingScreenSetTransparent(int transparent);
void GameUILoadingScreenDisable();
bool GameUILoadingScreenDrawing();
void GameUIRefreshPlayerAlpha();
// player services
void GameUIOpenLoot(uint64_t object, uint32_t copper, uint32_t lootType);
void GameUICloseLoot(int release, int flag);
void GameUIClearLootSlot(uint32_t slot);
void GameUICoinsCleared();
void GameUISetMerchant(uint64_t vendor, const VendorItem* items, uint32_t count);
void GameUIUpdateItemQuantity(uint64_t vendor, uint32_t slot, int32_t available);
void GameUILockItem(uint64_t item);
void GameUISetCursorMode(int32_t mode);
int32_t GameUICursorFromName(const char* name);
void GameUIStartCinematic(int32_t id);
void GameUIOpenContainer(uint64_t container);
void GameUIUpdateBuffDuration(uint32_t slot, int32_t duration);
void GameUIShowHealingFeedback(uint64_t guid, int32_t amount);
void GameUIOnItemPush(uint64_t receiver, uint32_t bagSlot, int32_t itemId, int32_t count, uint32_t randomProperty,
                      int32_t pushed, int32_t announce);
void GameUICloseTaxiMap();
void GameUISetGossip(uint64_t npc);
void GameUISetBanker(uint64_t banker);
void GameUISetPingPosition(uint64_t guid, float x, float y);
void GameUISetRestStartTime(uint32_t seconds);
void GameUIFlagTutorial(uint32_t tutorial);
uint64_t GameUIGetPartyMember(uint32_t index);
uint32_t GameUINumPartyMembers();
void GameUIAddPartyMember(uint64_t guid, int online);
void GameUIRemoveAllPartyMembers();
void GameUISetPartyLeader(uint64_t guid);
void GameUISetLootMethod(uint32_t method, uint64_t masterLooter);
void GameUIOpenPartyInvite(const char* inviter);
void GameUICancelPartyInvite();
void GameUIOpenGuildInvite(const char* inviter, const char* guild);
void GameUISetRegistrar(uint64_t registrar, const PetitionVendorItem* first);
void GameUISetPetition(uint64_t charter, int32_t petitionId);
void GameUISetSignatures(uint32_t count, const uint64_t* signers, const int32_t* values);
void GameUIAddSignature(uint64_t charter, uint64_t signer);
void GameUIOpenTabardFrame(uint64_t vendor);
uint64_t GameUITabardVendor();
bool GameUIIsIgnored(uint64_t guid);
// combat log
// The localised text of a key, or null when the interface has none.
const char* GameUIFindText(const char* key);
void GameUIRegisterScriptFunction(const char* name, int (*function)(lua_State*));
void GameUIUnregisterScriptFunction(const char* name);
void GameUICombatFeedback(uint64_t guid, int32_t damage, int32_t school, uint32_t flags);
void GameUIHealingFeedback(uint64_t guid, int32_t amount);
// combat feedback (melee combat messages, spell log messages)
void GameUIShowSpellMissFeedback(uint64_t guid, uint32_t reason);
void GameUIShowCombatFeedbackEnvDmg(uint32_t type, int32_t damage);

//                      the active player's state
// What GAMEUIIMPORTS::refresh renews.
enum GAMEUIREFRESH : uint32_t {
    GAMEUIREFRESH_TRADE_SKILLS = 0,  // the trade-skill list (arg: 1 rebuild)
    GAMEUIREFRESH_CRAFTS = 1,
    GAMEUIREFRESH_CLASS_TRAINER = 2,
    GAMEUIREFRESH_TALENT_POINTS = 3,  // the talents' spent points
    GAMEUIREFRESH_SKILL_LINES = 4,
    GAMEUIREFRESH_SPELLBOOK = 5,
    GAMEUIREFRESH_SPELLBOOK_SELECTION = 6,
    GAMEUIREFRESH_ACTIONBAR_SELECTION = 7,
    GAMEUIREFRESH_ACTIONBAR_BONUS = 8,
    GAMEUIREFRESH_CORPSE_LOCATION = 9,
};
void GameUISpellBookAddKnownSpell(int32_t spell, int32_t slot, int refresh);
void GameUISpellBookDelKnownSpell(int32_t spell);
void GameUISpellBookReplaceSpell(int32_t oldSpell, int32_t newSpell);
void GameUISpellBookClearSpells();
void GameUISpellBookClearPetSpells();
void GameUISpellBookAddPetSpell(int32_t spell);
void GameUISpellBookSetKnowsPetSpells(int knows);
void GameUIActionBarSetAction(uint32_t slot, uint32_t value);
void GameUIActionBarReplaceSpell(int32_t oldSpell, int32_t newSpell);
void GameUIActionBarRemoveSpell(int32_t spell);
void GameUIPetClearActions();
void GameUIPetSetModeAndOrders(uint32_t modeAndOrders);
void GameUIPetSetAction(uint32_t index, uint32_t action);
void GameUIPetSetPet(uint64_t guid, uint32_t value);
void GameUISetCooldownLeft(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft, int flag,
                           int pet);
void GameUIRefresh(GAMEUIREFRESH what, int32_t arg = 0);
void GameUINewZoneFeedback(int32_t zoneId, const char* zoneName, const char* subzoneName, const char* ownZoneName,
                           int inside);
void GameUISetMinimapZoneText(const char* text);
void GameUIUnlockItem(uint64_t guid);
void GameUIUnlockAllItems();
void GameUIOnClientControlChanged(int controlled);
void GameUIChatZoneUpdate();
void GameUIClearQuest(int32_t questId);
void GameUIUnitScriptReference(uint64_t guid, int reference);
uint32_t GameUITradeOfferedMoney();
void GameUITradeRemoveMoney(uint32_t amount);

// items, containers, corpses and dynamic objects
// The panels that show items, for refreshItemPanel.
enum ITEMPANEL : uint32_t {
    ITEMPANEL_TRADESKILL_LIST = 0,      // CGTradeSkillInfo::RefreshList (0)
    ITEMPANEL_CRAFT_LIST = 1,           // CGCraftInfo::RefreshList
    ITEMPANEL_ACTIONBAR_ITEM = 2,       // CGActionBar::UpdateItem (entry)
    ITEMPANEL_QUESTLOG_ITEM = 3,        // CGQuestLog::UpdateQuestItem (entry)
    ITEMPANEL_CONTAINER_ITEM = 4,       // CGContainerInfo::UpdateItem (guid)
    ITEMPANEL_CONTAINER_CONTENTS = 5,   // CGContainerInfo::UpdateContents (guid: the container)
    ITEMPANEL_CONTAINER_COOLDOWNS = 6,  // CGContainerInfo::UpdateCooldowns
    ITEMPANEL_TRADE_REMOVE = 7,         // CGTradeInfo::RemovePlayerItem (guid)
    ITEMPANEL_TRADE_UPDATE = 8,         // CGTradeInfo::UpdatePlayerItem (guid)
    ITEMPANEL_CHARACTER_ITEM = 9,       // CGCharacterInfo::UpdateItem (guid)
};
enum : uint32_t { CURSOR_EMPTY = 0, CURSOR_ITEM = 1, CURSOR_VIRTUAL_ITEM = 10 };
uint32_t GameUIGetCursorItem(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId);
void GameUISetCursorItem(uint64_t item, uint64_t container, int32_t slot, int unlock);
void GameUIClearCursor(int unlock);
void GameUIRefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry);
uint64_t GameUILootObject();
uint64_t GameUIItemTextItem();
// False when the interface has no item text panel to show it in.
bool GameUISetItemText(uint64_t item, int32_t page);
// False when the interface has no mail panel.
bool GameUISetMailObject(uint64_t mailbox);
uint64_t GameUIBanker();
void GameUISetActiveCorpse(uint64_t corpse);
void GameUIRegisterFadeoutModel(uint64_t object, HMODEL__* model, uint8_t alpha);
int GameUICastSpell(int32_t spell, uint64_t item, uint64_t target);
uint64_t GameUICurrentCastItem();
void GameUICancelSpell(int a, int b, int32_t reason);
void GameUICancelAutoRepeat();
void GameUICancelCombatSpell();
uint64_t GameUIModalSpellTarget();
void GameUICancelAura(int32_t spell);
void* GameUICreateShardVisual(const float position[3], float radius, int32_t spell, uint8_t kind, float param);
void GameUIDestroyShardVisual(void* visual);
void GameUISpellAnimEvent(uint32_t tag, const char* rest, const float position[3], uint32_t value);
// floating combat text and victim feedback
void GameUIShowCombatFeedbackAttackRoundInfo(const ATTACKROUNDINFO& round);
void GameUINamePlateDamageFeedback(uint64_t guid);

// quest givers, trainers, taxis and the other player requests
void GameUISetInteractTarget(uint64_t guid, float rangeSq);
void GameUIConfirmAcceptQuest(int32_t questId, const char* title, uint64_t sharer);
void GameUIParseQuestText(const char* text, char* out, uint32_t size, uint64_t guid);
bool GameUIIsQuestExpired(int32_t questId);
uint32_t GameUIPluralIndex(int32_t count);
void GameUISetTrainer(uint64_t trainer, int32_t type);
void GameUISetupTaxiMap(uint64_t flightMaster, uint32_t node, uint64_t knownMask, uint64_t secondMask);
uint64_t GameUITaxiMapUnit();
uint64_t GameUIGossipNpc();
void GameUIOpenResurrectRequest(const char* name);
void GameUIDisplayItemText(uint64_t item, int translated);
void GameUITargetNearestEnemy(int flag);
bool GameUIHasControl();
void GameUIAddTextEmote(uint64_t speaker, int32_t textEmote, const char* target);
const char* GameUIFindGenderText(const char* key, int gender);

// object manager
void GameUIPartyRemoveActivePlayer(uint64_t guid);
void GameUIPartyMemberStats(uint64_t guid, const PARTYMEMBERSTATS& stats);
void GameUIEnablePartyMember(uint64_t guid, int enable);
// opening spells
const int32_t* GameUIUnlockSpells(uint32_t* count);
int32_t GameUISpellMinPoints(int32_t spell, uint32_t effect);
float GameUISpellMaxRange(int32_t spell);
void GameUISpellTargetObject(uint64_t object);
// camera yaw on transports: whether there is an active camera (false with a
// null entry), with the GUID it follows; a new target, which does nothing
// while there is no active camera; turning with a transport.
bool GameUIActiveCamera(uint64_t* target);
void GameUISetCameraTarget(uint64_t guid);
void GameUICameraMakeRelativeTo(uint64_t transport);
// unit field handlers
void GameUISetRepopTimeLeft(uint32_t milliseconds);
void GameUINamePlateUpdateLevel(uint64_t guid);
// player queries
void GameUIDeleteCursorItem();
const int32_t* GameUILanguageSpells(uint32_t* count);
// the active player object's entry into and exit from the world
void GameUIActivePlayerInWorld(int entered);
// a unit's script watch while it is out of range
void GameUIUnitScriptInRange(uint64_t guid, int inRange);
void GameUICancelChannelSpell(int32_t spell);
bool GameUICameraCanTurnPlayer();
bool GameUIMouseDragMoving();
void GameUIInputUpdatePlayer(uint32_t time, int allowed);
void GameUIUnitTooltipUpdate(uint64_t guid);

#endif
