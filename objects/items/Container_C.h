#ifndef OBJECTS_CONTAINER_C_H
#define OBJECTS_CONTAINER_C_H

// CGContainer_C: an item that holds items (a bag). Its field block lists
// the GUIDs of the items in its slots; its slot view is a CGBag_C, the same
// view the player's inventory uses.

#include <cstdint>

#include "objects/items/Item_C.h"

// Inventory slot ranges and the search flags that choose them.
enum : int32_t {
    INVSLOT_LAST_EQUIPPED = 18,
    INVSLOT_BAG_FIRST = 19,
    INVSLOT_BAG_LAST = 22,
    INVSLOT_PACK_FIRST = 23,
    INVSLOT_PACK_LAST = 38,
    INVSLOT_BANK_FIRST = 39,
    INVSLOT_BANKBAG_FIRST = 63,
    INVSLOT_BANKBAG_LAST = 68,
};
enum : uint32_t {
    BAGSEARCH_EQUIPMENT = 0x1,
    BAGSEARCH_BAGS = 0x2,
    BAGSEARCH_PACK = 0x4,
    BAGSEARCH_BANK = 0x8,
    BAGSEARCH_NO_CONTAINERS = 0x10,
    BAGSEARCH_CHARGED = 0x20,
};

// The slot view of a bag or of a player's inventory.
struct CGBag_C {
    uint32_t slotCount = 0;
    const uint32_t* slots = nullptr;  // the slot GUIDs, two words each
    uint64_t owner = 0;
    uint8_t flag = 0;

    //                  interface
    uint64_t GetItemGUID(uint32_t slot) const { return slot < slotCount ? FieldGUID(slots, 2 * slot) : 0; }

    //                  items and containers (objects/items/Container_C.cpp)
    // A search predicate: non-zero when the item is the one looked for.
    using FINDITEMPROC = int (*)(const CGItem_C* item, void* param);
    // Finds an item in the slots the flags choose (BAGSEARCH_...), looking
    // one level into the containers found there; guid and slot name the
    // bag and slot that hold it (0, 0 when nothing is found).
    CGItem_C* FindItem(FINDITEMPROC predicate, void* param, uint64_t& guid, int32_t& slot, uint32_t flags) const;
    CGItem_C* FindItem(FINDITEMPROC predicate, void* param, uint32_t flags) const;
    CGItem_C* FindItemOfType(int32_t itemID, uint32_t flags) const;
    CGItem_C* FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint32_t flags) const;
    CGItem_C* FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint64_t& guid, int32_t& slot,
                              uint32_t flags) const;
    // Over every matching item (item id -1 matches all): the stack counts,
    // the first charges (their absolute values), and unlocking.
    int32_t GetItemTypeCount(int32_t itemID, uint32_t flags) const;
    int32_t GetItemTypeCharges(int32_t itemID, uint32_t flags) const;
    void UnlockItemsOfType(int32_t itemID, uint32_t flags) const;
    // The item in a slot, or null (a slot out of range, an empty slot, a
    // bank slot while no banker is open).
    CGItem_C* GetItemPointer(int32_t slot) const;
    // The slot that holds a GUID, or -1.
    int32_t FindSlot(uint64_t guid) const;
    // The game error of an inventory result code (372: none).
    static uint32_t GetGameError(uint32_t result);
};

// The parameter record of FindAmmoCallback.
struct FINDAMMOPARAM {
    int32_t subclass = 0;
    int32_t itemId = 0;   // 0: any
    uint8_t flagged = 0;  // match items with the ammunition-search flag (else without)
    CGItem_C* found = nullptr;
};
int FindAmmoCallback(const CGItem_C* item, void* param);

// The slots a container's field block holds.
constexpr uint32_t MAX_CONTAINER_SLOTS = 20;

class CGContainer_C : public CGItem_C {
public:
    //                  interface
    CGContainer_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGContainer_C();
    static void Initialize();
    void Reenable() override;
    void* GetBag() override { return &m_bag; }
    uint32_t NumSlots() const { return m_bag.slotCount; }

    uint32_t* m_container;
    CGBag_C m_bag;
};

// The slot view of an object, or null when it holds no slots.
const CGBag_C* ObjectBag(CGObject_C* object);

#endif
