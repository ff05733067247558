#ifndef OBJECTS_PLAYER_C_H
#define OBJECTS_PLAYER_C_H

// CGPlayer_C: every player character, the active player among them. The
// active player's field block is larger (856 words) and carries, in its
// record's extension area, one handler list per private player word.

#include <cstdint>

#include "objects/Unit_C.h"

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
};

// The inventory handlers that dress players (unit display module).
void    PlayerEquipmentInitialize();
void    PlayerEquipmentShutdown();

#endif
