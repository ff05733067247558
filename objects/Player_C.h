#ifndef OBJECTS_PLAYER_C_H
#define OBJECTS_PLAYER_C_H

// CGPlayer_C: every player character, the active player among them. The
// active player's field block is larger (856 words) and carries, in its
// record's extension area, one handler list per private player word.

#include <cstdint>

#include "objects/Unit_C.h"

class CGItem_C;
class ItemStats_C;
class CDataStore;

// Inventory moves: one equip awaiting an item record or a bind confirmation
// (a source container of 0 marks a free entry), and the times that came for
// an item before its object.
struct ITEMSWAP {
    uint64_t    sourceContainer = 0;
    uint64_t    destinationContainer = 0;  // 0 for an automatic equip
    int32_t     sourceSlot = -1;
    int32_t     destinationSlot = -1;
    int32_t     itemId = 0;
};
struct ITEMEXPIRATION {
    uint64_t    guid = 0;
    uint32_t    durationLeft = 0;
    uint32_t    enchantmentTimeLeft[7] = {};
};
// Inventory move requests and the item time messages.
enum : uint32_t {
    CMSG_AUTOEQUIP_GROUND_ITEM = 260, CMSG_AUTOEQUIP_ITEM = 264, CMSG_SWAP_ITEM = 266,
    CMSG_SWAP_INV_ITEM = 267, CMSG_AUTOEQUIP_ITEM_SLOT = 269, CMSG_SET_AMMO = 614,
    SMSG_ITEM_TIME_UPDATE = 488, SMSG_ITEM_ENCHANT_TIME_UPDATE = 489,
};

// The inventory slot view of a player.
struct CGBag_C {
    uint32_t        slotCount = 0;
    const uint32_t* slots = nullptr;  // the slot GUIDs, two words each
    uint64_t        owner = 0;
    uint8_t         flag = 0;

    //                  interface
    uint64_t        GetItemGUID(uint32_t slot) const {
        return slot < slotCount ? FieldGUID(slots, 2 * slot) : 0;
    }

    //                  items and containers (objects/Container_C.cpp)
    // A search predicate: non-zero when the item is the one looked for.
    using FINDITEMPROC = int (*)(const CGItem_C* item, void* param);
    // Finds an item in the slots the flags choose (BAGSEARCH_...), looking
    // one level into the containers found there; guid and slot name the
    // bag and slot that hold it (0, 0 when nothing is found).
    CGItem_C*       FindItem(FINDITEMPROC predicate, void* param, uint64_t& guid, int32_t& slot,
                             uint32_t flags) const;
    CGItem_C*       FindItem(FINDITEMPROC predicate, void* param, uint32_t flags) const;
    CGItem_C*       FindItemOfType(int32_t itemID, uint32_t flags) const;
    CGItem_C*       FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint32_t flags) const;
    CGItem_C*       FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint64_t& guid, int32_t& slot,
                                    uint32_t flags) const;
    // Over every matching item (item id -1 matches all): the stack counts,
    // the first charges (their absolute values), and unlocking.
    int32_t         GetItemTypeCount(int32_t itemID, uint32_t flags) const;
    int32_t         GetItemTypeCharges(int32_t itemID, uint32_t flags) const;
    void            UnlockItemsOfType(int32_t itemID, uint32_t flags) const;
    // The item in a slot, or null (a slot out of range, an empty slot, a
    // bank slot while no banker is open).
    CGItem_C*       GetItemPointer(int32_t slot) const;
    // The slot that holds a GUID, or -1.
    int32_t         FindSlot(uint64_t guid) const;
    // The game error of an inventory result code (372: none).
    static uint32_t GetGameError(uint32_t result);
};

// Inventory slot ranges and the search flags that choose them.
enum : int32_t {
    INVSLOT_LAST_EQUIPPED = 18, INVSLOT_BAG_FIRST = 19, INVSLOT_BAG_LAST = 22, INVSLOT_PACK_FIRST = 23,
    INVSLOT_PACK_LAST = 38, INVSLOT_BANK_FIRST = 39, INVSLOT_BANKBAG_FIRST = 63, INVSLOT_BANKBAG_LAST = 68,
};
enum : uint32_t {
    BAGSEARCH_EQUIPMENT = 0x1, BAGSEARCH_BAGS = 0x2, BAGSEARCH_PACK = 0x4, BAGSEARCH_BANK = 0x8,
    BAGSEARCH_NO_CONTAINERS = 0x10, BAGSEARCH_CHARGED = 0x20,
};
// The parameter record of FindAmmoCallback.
struct FINDAMMOPARAM {
    int32_t         subclass = 0;
    int32_t         itemId = 0;      // 0: any
    uint8_t         flagged = 0;     // match items with the ammunition-search flag (else without)
    CGItem_C*       found = nullptr;
};
int     FindAmmoCallback(const CGItem_C* item, void* param);

class CGPlayer_C : public CGUnit_C {
public:
    //                  interface
                        CGPlayer_C(uint32_t time, const CClientObjCreate* create,
                                   const CGObjectStorage& storage);
                        ~CGPlayer_C();
    void                PostInit(uint32_t time, const CClientObjCreate& create);
    void                Disable() override;
    void                Reenable() override;
    void                PostReenable() override;
    void*               GetBag() override { return &m_inventory; }
    bool                IsActivePlayer() const { return m_activeHandlers != nullptr; }
    uint32_t            GetPlayerField(uint32_t index) const;
    static uint64_t     GetActive();
    static void         Initialize();
    static void         Shutdown();

    //                  interface: equipment on the model (unit display module)
    // Shows an item the player wears in equipment slots 0 to 18 on its
    // appearance; an item whose record is still awaited is shown when it comes.
    void                EquipItem(CGItem_C* item);
    void                EquipAllItems();
    int                 UpdateInventoryComponent(uint32_t offset, const void* previousValue);
    static int          OnUpdateInventoryComponent(uint64_t guid, uint32_t offset, uint32_t length,
                                                   const void* previous, void* param);
    // The hand item of virtual slot 0 to 2 as a creature's two-word entry
    // (class, subclass, inventory type, sheathe type) and its display id.
    bool                GetHandItem(uint32_t slot, uint32_t entry[2], int32_t* displayId) const;
    // The worn guild tabard shows the guild's design once the guild cache has it.
    void                ApplyGuildTabard();
    static void         TabardDrawCallback(int32_t guildId, const uint64_t& guid, void* userArg, bool success);
    // Saves a design at a tabard vendor (message 495); 0 when sent, else the
    // game error that refuses it (287 colours, 288 no guild, 289 a design
    // already, 290 not the guild master, 31 not enough money).
    int32_t             SaveTabard(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle,
                                   int32_t borderColor, int32_t backgroundColor, uint64_t vendor) const;

    //                  members, in declaration order
    uint32_t*           m_playerData;
    uint32_t*           m_playerSaved;
    MIRRORHANDLERLIST   m_playerHandlers[PLAYER_REMOTE_WORDS];
    MIRRORHANDLERLIST*  m_activeHandlers;  // PLAYER_LOCAL_WORDS lists; the active player only
    uint32_t            m_playerFlags = 0;
    int32_t             m_craftActivators[4] = {};
    uint32_t            m_nextIdleEmoteTime = 0;
    int32_t             m_pendingItemLoads = 0;
    uint8_t             m_readyToDraw = 0;
    uint64_t            m_unitBeingLooted = 0;
    uint64_t            m_lootSource = 0;
    CGBag_C             m_inventory;

    //                  names above heads (PlayerNames.cpp)
    // Appends "<guild>" (after a new line when asked) once the guild record
    // is cached; 0 when nothing was appended.
    int                 UpdatePlayerGuildNameText(char* buffer, uint32_t size, int newLine) const;

    //                  inventory moves (objects/InventoryMoves.cpp)
    // Equips the cursor's item, asking first for one that binds when equipped.
    void                AutoEquipCursorItem(int skipBindConfirm);
    // Places an item from one position to another (source container 0: an
    // item that sits in no container), asking first when the item going
    // onto the body binds when equipped.
    void                SwapItems(uint64_t item, uint64_t sourceContainer, int32_t sourceSlot,
                                  uint64_t destinationContainer, int32_t destinationSlot, int skipBindConfirm);
    // 1 when the player may use an item of the record, else 0 with the game error.
    int                 CanUseItem(const ItemStats_C* stats, uint32_t& error) const;
    // The answer to a pending equip's confirmation.
    static void         ClearPendingEquip(uint32_t index, int accept);
    // The times that came for an item before its object (made when missing).
    static ITEMEXPIRATION* GetPendingItemExpirationNode(uint64_t guid);
    // Hands an item its pending times once its object has its record.
    static void         UpdatePendingItemExpiration(uint64_t guid);
    // The bag index of a container in requests: the inventory slot holding
    // it, or 255 (the player itself, or not found).
    uint8_t             GetBagIndex(uint64_t container) const;
    // Messages 488 (item time left) and 489 (enchantment time left).
    static int          OnItemEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    // Frees the pending equips and item times (game end).
    static void         InventoryMovesShutdown();

    //                  items (objects/Item_C.cpp)
    // The enchantment visual of a worn hand item on its model at the hand or
    // sheath link (the link form: the item model attached there).
    void                UpdateObjComponentVisuals(const CGItem_C* item);
    void                UpdateObjComponentVisuals(const CGItem_C* item, int32_t link);
};

// The inventory handlers that dress players (unit display module).
void    PlayerEquipmentInitialize();
void    PlayerEquipmentShutdown();

#endif
