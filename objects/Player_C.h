#ifndef OBJECTS_PLAYER_C_H
#define OBJECTS_PLAYER_C_H

// CGPlayer_C: every player character, the active player among them. The
// active player's field block is larger (856 words) and carries, in its
// record's extension area, one handler list per private player word.

#include <cstdint>

#include "objects/Unit_C.h"

class CGPetition;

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
};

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

    //                  player services: vendors and loot (PlayerLoot.cpp)
    // The bag index and slot of a carried item (bag 255: the player's own
    // slot list); false, with 255 for what is not found, when it is not.
    bool                GetPackAndSlot(uint64_t item, uint8_t* bag, uint8_t* slot) const;
    // The position of a container's GUID in the player's slot list; 255 absent.
    uint8_t             GetBagIndex(uint64_t bag) const;
    static void         SellItem(uint64_t vendor, uint64_t item, uint8_t count);
    static void         XBuyItem(uint64_t vendor, uint32_t itemId, uint8_t count, uint8_t flag);
    static void         XBuyItemInSlot(uint64_t vendor, uint32_t itemId, uint8_t count, uint64_t bag,
                                       uint8_t slot);
    void                LootUnit(uint64_t unit, int rangeFlag);
    void                LootMoney() const;
    static void         LootRelease(uint64_t object);
    static void         AutoStoreLootItem(uint8_t lootSlot);
    void                PutLootInSlot(uint64_t bag, uint8_t slot, uint8_t lootSlot) const;
    void                OnLootGameObject(uint64_t object);
    void                OpenLootItem(uint64_t item);
    void                OpenWrappedItem(uint64_t item) const;
    void                StartGiftWrap(uint64_t paper);
    void                GiftWrap(uint64_t item);
    static bool         IsGiftWrapping() { return s_giftWrapItem != 0; }
    void                SplitItem(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag, uint8_t dstSlot,
                                  uint8_t count) const;
    void                AutoStoreItemInBag(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag) const;
    // The loot slots 0 to 15; 0 for a slot past them (a script's index).
    static uint32_t     GetLootItem(uint32_t slot);
    static uint32_t     GetLootItemDisplayID(uint32_t slot);
    static uint32_t     GetLootItemQuantity(uint32_t slot);
    static int32_t      GetLootItemSeed(uint32_t slot);
    static uint32_t     GetLootItemRandomPropertiesID(uint32_t slot);
    static uint64_t     s_lastVendorListReceived;
    static uint64_t     s_giftWrapItem;

    //                  player services: groups, guilds and petitions (PlayerGroup.cpp)
    // Each returns 1 when the request was sent, else 0.
    static int          InviteToGroup(uint64_t guid);
    static int          AcceptGroup();
    static int          DeclineGroup();
    static int          Uninvite(uint64_t guid);
    static int          SetNewLeader(uint64_t guid);
    static int          SetLootMethod(uint32_t method, uint64_t masterLooter);
    static int          LeaveGroup();
    static int          AcceptGuild();
    static int          DeclineGuild();
    static int          BuyPetition(uint64_t registrar, const CGPetition& petition);
    static int          RequestPetitionSignatures(uint64_t charter);
    int                 TurnInGuildCharter();
    int                 TalkToTabardVendor(uint64_t vendor);
};

// The inventory handlers that dress players (unit display module).
void    PlayerEquipmentInitialize();
void    PlayerEquipmentShutdown();

#endif
