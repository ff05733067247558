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

struct HMODEL__;

struct GAMEUIIMPORTS {
    // A script event by its slot in the game interface's event table.
    void        (*signalEvent)(uint32_t slot, const char* format, va_list* args) = nullptr;
    // A unit event (slot in the unit event table) for every unit token that
    // names the GUID ("player", "target", "party1"...).
    void        (*sendUnitSignal)(uint64_t guid, uint32_t unitSlot) = nullptr;
    // A game error by number (below 372), with the arguments its text takes.
    void        (*displayError)(uint32_t error, const char* format, va_list* args) = nullptr;
    // One line of a chat type (below 79) for the chat frames.
    void        (*addChatMessage)(const char* text, uint32_t chatType, uint64_t sender, uint32_t language,
                                  const char* channel) = nullptr;
    // The localised text of a key; default: the key itself.
    const char* (*getText)(const char* key) = nullptr;
    // The locked target and the interaction target (default: none).
    uint64_t    (*lockedTarget)() = nullptr;
    uint64_t    (*interactTarget)() = nullptr;
    void        (*target)(uint64_t guid, int flag) = nullptr;
    void        (*clearInteractTarget)(uint64_t guid) = nullptr;
    bool        (*isPartyMember)(uint64_t guid) = nullptr;
    void        (*updateActivePlayer)() = nullptr;
    void        (*triggerTutorial)(uint32_t tutorial) = nullptr;

    // items, containers, corpses and dynamic objects (Item_C, ItemUse, InventoryMoves, Corpse_C, DynamicObject_C)
    // The interface's item locks (a request on the item is pending).
    void        (*lockItem)(uint64_t guid) = nullptr;
    void        (*unlockItem)(uint64_t guid) = nullptr;
    // The cursor: its kind (0 empty, 1 an item at a position, 10 a virtual
    // item by id; default 0) with the item, its container and slot, or the id.
    uint32_t    (*getCursorItem)(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) = nullptr;
    void        (*setCursorItem)(uint64_t item, uint64_t container, int32_t slot) = nullptr;
    void        (*clearCursor)(int unlock) = nullptr;
    // A panel refreshes what it shows of an item (ITEMPANEL_...).
    void        (*refreshItemPanel)(uint32_t panel, uint64_t guid, int32_t entry) = nullptr;
    // The loot window's object (default none) and its closing.
    uint64_t    (*lootObject)() = nullptr;
    void        (*closeLoot)(int sendRelease, int moving) = nullptr;
    // The item whose text the item text panel shows (default none), and showing one.
    uint64_t    (*itemTextItem)() = nullptr;
    void        (*setItemText)(uint64_t item, int32_t page) = nullptr;
    // The banker being talked to (default none).
    uint64_t    (*banker)() = nullptr;
    // The active player's corpse the interface points the ghost to.
    void        (*setActiveCorpse)(uint64_t corpse) = nullptr;
    // The world frame fades out a model an object lets go of (it takes its
    // own reference on the model).
    void        (*registerFadeoutModel)(uint64_t object, HMODEL__* model, uint8_t alpha) = nullptr;
    // The spell system's: a cast from an item (default 0), the current
    // cast's item (default none), cancelling it or an aura, and the spell
    // visuals an area effect starts (falling shards; default none) and its
    // model events ("$SHK", "$SND").
    int         (*castSpell)(int32_t spell, uint64_t item, uint64_t target) = nullptr;
    uint64_t    (*currentCastItem)() = nullptr;
    void        (*cancelSpell)(int, int, int32_t reason) = nullptr;
    void        (*cancelAura)(int32_t spell) = nullptr;
    void*       (*createShardVisual)(const float position[3], float radius, int32_t spell, uint8_t kind,
                                     float param) = nullptr;
    void        (*destroyShardVisual)(void* visual) = nullptr;
    void        (*spellAnimEvent)(uint32_t tag, const char* rest, const float position[3], uint32_t value) = nullptr;
};

// Copies the table; null clears it.
void        GameUISetImports(const GAMEUIIMPORTS* imports);
const GAMEUIIMPORTS& GameUIImports();

// The calls, each doing nothing when the interface left its entry empty.
void        GameUISignalEvent(uint32_t slot);
void        GameUISignalEvent(uint32_t slot, const char* format, ...);
void        GameUISendUnitSignal(uint64_t guid, uint32_t unitSlot);
void        GameUIDisplayError(uint32_t error);
void        GameUIDisplayError(uint32_t error, const char* format, ...);
void        GameUIAddChatMessage(const char* text, uint32_t chatType, uint64_t sender = 0,
                                 uint32_t language = 0, const char* channel = nullptr);
const char* GameUIGetText(const char* key);
uint64_t    GameUILockedTarget();
uint64_t    GameUIInteractTarget();
void        GameUITarget(uint64_t guid, int flag);
void        GameUIClearInteractTarget(uint64_t guid);
bool        GameUIIsPartyMember(uint64_t guid);
void        GameUIUpdateActivePlayer();
void        GameUITriggerTutorial(uint32_t tutorial);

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
void        GameUILockItem(uint64_t guid);
void        GameUIUnlockItem(uint64_t guid);
uint32_t    GameUIGetCursorItem(uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId);
void        GameUISetCursorItem(uint64_t item, uint64_t container, int32_t slot);
void        GameUIClearCursor(int unlock);
void        GameUIRefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry);
uint64_t    GameUILootObject();
void        GameUICloseLoot(int sendRelease, int moving);
uint64_t    GameUIItemTextItem();
void        GameUISetItemText(uint64_t item, int32_t page);
uint64_t    GameUIBanker();
void        GameUISetActiveCorpse(uint64_t corpse);
void        GameUIRegisterFadeoutModel(uint64_t object, HMODEL__* model, uint8_t alpha);
int         GameUICastSpell(int32_t spell, uint64_t item, uint64_t target);
uint64_t    GameUICurrentCastItem();
void        GameUICancelSpell(int a, int b, int32_t reason);
void        GameUICancelAura(int32_t spell);
void*       GameUICreateShardVisual(const float position[3], float radius, int32_t spell, uint8_t kind, float param);
void        GameUIDestroyShardVisual(void* visual);
void        GameUISpellAnimEvent(uint32_t tag, const char* rest, const float position[3], uint32_t value);

#endif
