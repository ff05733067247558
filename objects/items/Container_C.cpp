// Containers and the slot view every set of item slots shares: searches,
// counts, charges, unlocks, the slot's item and the inventory result errors.

#include "objects/items/Container_C.h"

#include <cstdint>
#include <cstdlib>

#include "dbcache/DBCache.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"

namespace {

// The range flag of an inventory slot (0 for a slot past the bank bags).
uint32_t RangeFlag(uint32_t slot) {
    // The tests run in ascending order, so each needs only its upper bound: slot 20 fails the
    // first test, passes the second and yields BAGSEARCH_BAGS.
    if (slot <= uint32_t(INVSLOT_LAST_EQUIPPED)) {
        return BAGSEARCH_EQUIPMENT;
    }
    if (slot <= uint32_t(INVSLOT_BAG_LAST)) {
        return BAGSEARCH_BAGS;
    }
    if (slot <= uint32_t(INVSLOT_PACK_LAST)) {
        return BAGSEARCH_PACK;
    }
    if (slot <= uint32_t(INVSLOT_BANKBAG_LAST)) {
        return BAGSEARCH_BANK;
    }
    // Zero shares no bit with the search flags, so FindItem skips such a slot in an inventory
    // view.
    return 0;
}

// The game error of each inventory result code 0..56 (372: none).
constexpr uint32_t kBagErrors[] = {
    372, 1,   2,   5,   6,   8,   9,   4,   10,  3,   3,  10, 26, 147, 11, 11, 12, 10,  14,
    13,  15,  16,  17,  33,  115, 18,  19,  6,   31,  20, 7,  21, 22,  23, 24, 25, 116, 117,
    6,   266, 267, 270, 271, 272, 273, 274, 275, 281, 0,  29, 6,  17,  14, 6,  29, 328, 346,
};
constexpr uint32_t kBagErrorFull = 6;  // ERR_BAG_FULL

// Sums of server counts are kept wide and cut to the 32-bit range.
struct TypeMatch {
    int32_t itemID;
    int64_t total;
    // Only the upper end is clamped: a total of 3000000000 comes back as 2147483647 instead of
    // wrapping to a negative number.
    int32_t Result() const { return total > INT32_MAX ? INT32_MAX : int32_t(total); }
};

bool MatchesType(const CGItem_C* item, int32_t itemID) { return itemID == -1 || item->GetEntryID() == itemID; }

// Returning 0 for a match too keeps FindItem walking to the last slot; the answer gathers in the
// TypeMatch behind param, not in the search result.
int CountCallback(const CGItem_C* item, void* param) {
    TypeMatch* m = static_cast<TypeMatch*>(param);
    if (MatchesType(item, m->itemID)) {
        m->total += int64_t(item->GetStackCount());
    }
    return 0;
}

int ChargesCallback(const CGItem_C* item, void* param) {
    TypeMatch* m = static_cast<TypeMatch*>(param);
    if (MatchesType(item, m->itemID)) {
        // The field word is read as signed, so -5 adds 5. Widening to 64 bits before taking the
        // absolute value keeps INT32_MIN from overflowing.
        m->total += std::llabs(int64_t(int32_t(item->m_block[ITEM_FIELD_SPELL_CHARGES])));
    }
    return 0;
}

int UnlockCallback(const CGItem_C* item, void* param) {
    if (MatchesType(item, static_cast<TypeMatch*>(param)->itemID)) {
        // The predicate signature passes a const item, so changing the lock needs the cast.
        const_cast<CGItem_C*>(item)->SetLocked(false);
    }
    return 0;
}

// Here param points at a bare item id, not a TypeMatch, and -1 is compared like any other id
// instead of matching everything.
int TypeCallback(const CGItem_C* item, void* param) { return item->GetEntryID() == *static_cast<int32_t*>(param); }

struct ClassMatch {
    int32_t itemClass;
    int32_t subclassMask;
};

int ClassCallback(const CGItem_C* item, void* param) {
    const ClassMatch* m = static_cast<ClassMatch*>(param);
    if (item->GetClassID() != m->itemClass) {
        return 0;
    }
    const int32_t sub = item->GetSubtypeID();
    // Mask 0 accepts every subclass. Otherwise bit n stands for subclass n, so mask 0x5 accepts 0
    // and 2; the range test comes first because shifting by 32 or more is undefined.
    return m->subclassMask == 0 || (sub >= 0 && sub < 32 && (uint32_t(m->subclassMask) & (1u << sub)) != 0);
}

// The ammunition search looks into the containers of the searched slots,
// never deeper (a server may nest bags in a cycle).
int s_ammoDepth = 0;

}  // namespace

//                      containers

CGContainer_C::CGContainer_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : CGItem_C(time, create, storage), m_container(storage.fields + BlockStartWord(ID_CONTAINER)) {
    const uint32_t slots = m_container[CONTAINER_FIELD_NUM_SLOTS];
    // The count comes from the object's fields, so it is cut to the 20 slots the block holds; a
    // larger one would let GetItemGUID read past them.
    m_bag.slotCount = slots < MAX_CONTAINER_SLOTS ? slots : MAX_CONTAINER_SLOTS;
    // The view points into the field block and copies no GUIDs, so it reads whatever the block
    // holds at the time of the call.
    m_bag.slots = m_container + CONTAINER_FIELD_SLOT_1;
    m_bag.owner = GetGUID();
    // With flag 0 the view has no inventory ranges: FindItem visits each slot whatever range bits
    // are set, and GetItemPointer skips the banker test.
    m_bag.flag = 0;
}

CGContainer_C::~CGContainer_C() {}

void CGContainer_C::Initialize() {}

/// The bag's contents come back into range with it.
void CGContainer_C::Reenable() {
    CGItem_C::Reenable();
    for (uint32_t i = 0; i < m_bag.slotCount; ++i) {
        if (const uint64_t guid = m_bag.GetItemGUID(i)) {
            ClntObjMgrObjectInRange(guid);
        }
    }
}

const CGBag_C* ObjectBag(CGObject_C* object) {
    // GetBag hands back an untyped pointer, so every override must return a CGBag_C or null for
    // this cast to hold.
    return object != nullptr ? static_cast<const CGBag_C*>(object->GetBag()) : nullptr;
}

//                      searches

CGItem_C* CGBag_C::FindItem(FINDITEMPROC predicate, void* param, uint64_t& guid, int32_t& slot, uint32_t flags) const {
    guid = 0;
    slot = 0;
    if (predicate == nullptr) {
        return nullptr;
    }
    // An inventory search naming none of the three carried ranges gets all of them: flags 0
    // becomes 0x7, and BAGSEARCH_BANK alone (0x8) becomes 0xF.
    if (flag && (flags & 0x7) == 0) {
        flags |= BAGSEARCH_EQUIPMENT | BAGSEARCH_BAGS | BAGSEARCH_PACK;
    }
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (flag && (RangeFlag(i) & flags) == 0) {
            continue;
        }
        CGItem_C* item = ItemObjectPtr(GetItemGUID(i));
        if (item == nullptr || item->IsDisabled()) {
            continue;
        }
        // A container without charges is skipped here as well, before its contents are looked at.
        if ((flags & BAGSEARCH_CHARGED) && item->m_block[ITEM_FIELD_SPELL_CHARGES] == 0) {
            continue;
        }
        // The item is tested before it is opened, so a bag can itself be the match. The position
        // reported is then the slot in this view.
        if (predicate(item, param)) {
            guid = owner;
            slot = int32_t(i);
            return item;
        }
        if (flags & BAGSEARCH_NO_CONTAINERS) {
            continue;
        }
        if (const CGBag_C* inner = ObjectBag(item)) {
            // One level deep: the inner search does not open containers again.
            if (CGItem_C* found = inner->FindItem(predicate, param, guid, slot, flags | BAGSEARCH_NO_CONTAINERS)) {
                return found;
            }
        }
    }
    // An inner search that found nothing has also written these, so they are reset before the
    // failure is reported.
    guid = 0;
    slot = 0;
    return nullptr;
}

CGItem_C* CGBag_C::FindItem(FINDITEMPROC predicate, void* param, uint32_t flags) const {
    uint64_t guid = 0;
    int32_t slot = 0;
    return FindItem(predicate, param, guid, slot, flags);
}

CGItem_C* CGBag_C::FindItemOfType(int32_t itemID, uint32_t flags) const {
    return FindItem(TypeCallback, &itemID, flags);
}

CGItem_C* CGBag_C::FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint32_t flags) const {
    ClassMatch m{itemClass, subclassMask};
    return FindItem(ClassCallback, &m, flags);
}

CGItem_C* CGBag_C::FindItemOfClass(int32_t itemClass, int32_t subclassMask, uint64_t& guid, int32_t& slot,
                                   uint32_t flags) const {
    ClassMatch m{itemClass, subclassMask};
    return FindItem(ClassCallback, &m, guid, slot, flags);
}

int32_t CGBag_C::GetItemTypeCount(int32_t itemID, uint32_t flags) const {
    TypeMatch m{itemID, 0};
    // The callback never reports a match, so the returned item is null and can be ignored.
    FindItem(CountCallback, &m, flags);
    return m.Result();
}

int32_t CGBag_C::GetItemTypeCharges(int32_t itemID, uint32_t flags) const {
    TypeMatch m{itemID, 0};
    FindItem(ChargesCallback, &m, flags);
    return m.Result();
}

void CGBag_C::UnlockItemsOfType(int32_t itemID, uint32_t flags) const {
    TypeMatch m{itemID, 0};
    FindItem(UnlockCallback, &m, flags);
}

/// Ammunition of the record's subclass (a required id, or the search flag
/// as the record asks), in the slot or in a container there.
int FindAmmoCallback(const CGItem_C* item, void* param) {
    FINDAMMOPARAM* p = static_cast<FINDAMMOPARAM*>(param);
    if (item->GetClassID() == 6 && item->GetSubtypeID() == p->subclass) {
        bool match = false;
        if (p->itemId != 0) {
            match = item->GetEntryID() == p->itemId;
        } else {
            const bool flagged = (item->GetItemFlags() & ITEMFLAG_AMMO_SEARCH) != 0;
            // Without a required id the flag must agree both ways: flagged 0 accepts only items
            // lacking it, and any other value only items that have it.
            match = flagged == (p->flagged != 0);
        }
        if (match) {
            p->found = const_cast<CGItem_C*>(item);
        }
        // Ammunition of the right subclass that fails the id or flag test ends here and is never
        // opened as a container.
        return match ? 1 : 0;
    }
    const CGBag_C* inner = ObjectBag(const_cast<CGItem_C*>(item));
    // BAGSEARCH_NO_CONTAINERS stops FindItem from opening bags, but not this callback, so the
    // depth counter is what ends the descent after one level.
    if (inner == nullptr || s_ammoDepth > 0) {
        return 0;
    }
    ++s_ammoDepth;
    CGItem_C* found = inner->FindItem(FindAmmoCallback, param, BAGSEARCH_NO_CONTAINERS);
    --s_ammoDepth;
    // When the match lies inside a container, the outer FindItem returns that container, not the
    // ammunition. Callers must therefore take the item from found.
    p->found = found;
    return found != nullptr ? 1 : 0;
}

/// Bank slots answer only while a banker is open.
CGItem_C* CGBag_C::GetItemPointer(int32_t slot) const {
    // The sign is tested first because a negative slot cast to unsigned would become a huge
    // number.
    if (slot < 0 || uint32_t(slot) >= slotCount) {
        return nullptr;
    }
    if (flag && slot >= INVSLOT_BANK_FIRST && slot <= INVSLOT_BANKBAG_LAST && GameUIBanker() == 0) {
        return nullptr;
    }
    return ItemObjectPtr(GetItemGUID(uint32_t(slot)));
}

int32_t CGBag_C::FindSlot(uint64_t guid) const {
    // Empty slots read as GUID 0, so a search for 0 would otherwise report the first empty slot.
    if (guid == 0) {
        return -1;
    }
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (GetItemGUID(i) == guid) {
            return int32_t(i);
        }
    }
    return -1;
}

uint32_t CGBag_C::GetGameError(uint32_t result) {
    // Codes past the table fall back to the bag-full error: code 1 gives 1, while code 57, one
    // past the last entry, gives 6.
    return result < sizeof kBagErrors / sizeof kBagErrors[0] ? kBagErrors[result] : kBagErrorFull;
}
