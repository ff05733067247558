// Fuzzes the items and containers: the input makes items and bags (slot
// counts, slot GUIDs that may name each other, owners, flags, charges,
// enchantments), changes the active player's inventory slots, sends the
// item time messages (488, 489) and runs the bag searches, item use and
// inventory moves on what it made.

#include <cstdint>
#include <cstring>
#include <vector>

#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "FuzzWorld.h"
#include "objects/ObjMgrInternal.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint64_t kPlayer = 0x11;
constexpr uint32_t kItems = 8;
constexpr int32_t kEntryBase = 5100;

// Any byte names one of eight GUIDs, so items are often made again, changed or referred to by
// others: 65 and 1 both give the second one.
uint64_t ItemGuid(uint32_t i) { return 0x4000000000000100ull + (i % kItems); }

using fuzzobjects::Reader;

// The byte buffer has to stay alive until the handler returns, because the store is built on its
// data.
void Apply(const objwrite::UpdateWriter& w) {
    objwrite::Bytes b = w.Update();
    CDataStore store(b.data(), uint32_t(b.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
}

// A GUID takes two 32-bit fields, low half first. ItemGuid(3) becomes 0x103 at index and
// 0x40000000 at index + 1.
std::vector<objwrite::Field> Guid(const char* name, uint64_t guid, uint32_t index = 0) {
    return {{name, uint32_t(guid), index}, {name, uint32_t(guid >> 32), index + 1}};
}

// A record per entry: class, subclass, inventory type, stack size, binding,
// a use spell and the flags from the input.
void Records(Reader& r) {
    for (uint32_t i = 0; i < 4; ++i) {
        ItemStats_C rec{};
        rec.m_classID = r.U8() % 16;
        // The casts let bytes from 0x80 up become negative, so 0xFF gives subclass -1; the same
        // holds for the inventory type.
        rec.m_subClassID = int8_t(r.U8());
        rec.m_inventoryType = int8_t(r.U8());
        rec.m_stackable = r.U8();
        rec.m_bonding = r.U8() % 5;
        rec.m_flags = int32_t(r.U32());
        rec.m_spellID[0] = r.U8();
        rec.m_requiredLevel = r.U8();
        rec.m_requiredSkill = r.U8() % 4;
        rec.m_requiredSkillRank = r.U8();
        rec.m_name[0] = DBCacheDupString("Fuzzleaf");
        g_itemDBCache.AddItem(std::move(rec), kEntryBase + int32_t(i));
    }
}

// The GUID may already belong to a live item, in which case the create block arrives for an
// existing object, possibly with the other type.
void MakeItem(Reader& r) {
    const uint32_t i = r.U8();
    const bool bag = r.U8() & 1;
    std::vector<objwrite::Field> f = Guid("OBJECT_FIELD_GUID", ItemGuid(i));
    // The type mask has to agree with the type given to Create below: 0x7 for a container, 0x3 for
    // a plain item.
    f.push_back({"OBJECT_FIELD_TYPE", bag ? 0x7u : 0x3u});
    // Entries run from 5100 to 5105 but Records fills only 5100 to 5103, so some items have no
    // cached record.
    f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kEntryBase) + r.U8() % 6});
    for (const auto& o : Guid("ITEM_FIELD_OWNER", (r.U8() & 1) ? kPlayer : ItemGuid(r.U8()))) {
        f.push_back(o);
    }
    for (const auto& o : Guid("ITEM_FIELD_CONTAINED", (r.U8() & 1) ? kPlayer : ItemGuid(r.U8()))) {
        f.push_back(o);
    }
    f.push_back({"ITEM_FIELD_STACK_COUNT", r.U32()});
    f.push_back({"ITEM_FIELD_SPELL_CHARGES", r.U32()});
    f.push_back({"ITEM_FIELD_FLAGS", r.U32()});
    f.push_back({"ITEM_FIELD_ENCHANTMENT", r.U32(), uint32_t(r.U8() % 21)});
    f.push_back({"ITEM_FIELD_ITEM_TEXT_ID", r.U8()});
    if (bag) {
        // The slot count is any 32-bit value, while at most 19 slots are filled, so the two need
        // not agree.
        f.push_back({"CONTAINER_FIELD_NUM_SLOTS", r.U32()});
        const uint32_t filled = r.U8() % 20;
        for (uint32_t s = 0; s < filled; ++s) {
            // Each slot takes two fields, so slot 3 starts at index 6. The GUID may be that of the
            // bag itself or of a bag that holds it, which makes loops for the searches to walk.
            for (const auto& o : Guid("CONTAINER_FIELD_SLOT_1", ItemGuid(r.U8()), 2 * s)) {
                f.push_back(o);
            }
        }
    }
    objwrite::UpdateWriter w;
    w.Create(bag ? ID_CONTAINER : ID_ITEM, ItemGuid(i), objwrite::Movement{}, f);
    Apply(w);
}

void ChangeItem(Reader& r) {
    const uint64_t guid = ItemGuid(r.U8());
    // The item must be live, since its type is needed for the values block; otherwise the step
    // ends without reading more input.
    CGItem_C* item = ItemObjectPtr(guid);
    if (item == nullptr) {
        return;
    }
    static const char* const kFields[] = {"ITEM_FIELD_STACK_COUNT", "ITEM_FIELD_SPELL_CHARGES", "ITEM_FIELD_FLAGS",
                                          "ITEM_FIELD_ENCHANTMENT", "OBJECT_FIELD_ENTRY",       "ITEM_FIELD_OWNER"};
    const char* name = kFields[r.U8() % 6];
    objwrite::UpdateWriter w;
    // An index of 0 to 2 is added to the field. For the owner, 0 and 1 are the two halves of the
    // GUID and 2 is the field after it.
    w.Values(item->GetTypeID(), guid, {{name, r.U32(), uint32_t(r.U8() % 3)}});
    Apply(w);
}

void SetSlot(Reader& r) {
    const uint32_t slot = r.U8() % 69;
    objwrite::UpdateWriter w;
    // One byte in eight writes a zero GUID, which empties the slot. Otherwise the slot names an
    // item that may not have been made.
    w.Values(ID_PLAYER, kPlayer, Guid("PLAYER_FIELD_INV_SLOT_HEAD", (r.U8() & 7) ? ItemGuid(r.U8()) : 0, 2 * slot));
    Apply(w);
}

void TimeMessage(Reader& r) {
    std::vector<uint8_t> b;
    const uint32_t size = r.U8() % 24;
    for (uint32_t k = 0; k < size; ++k) {
        b.push_back(r.U8());
    }
    // Random bytes would hardly ever match an item, so about half the bodies of 8 bytes or more
    // get one of the eight GUIDs at the front. Shorter ones stay as they are and take no extra
    // byte.
    if (b.size() >= 8 && (r.U8() & 1)) {
        const uint64_t guid = ItemGuid(r.U8());
        std::memcpy(b.data(), &guid, 8);
    }
    CDataStore msg(b.data(), uint32_t(b.size()));
    CGPlayer_C::OnItemEvent(nullptr, (r.U8() & 1) ? 488 : 489, 0, &msg);
}

// Looked up afresh by each step instead of being kept; callers must handle null, which also stands
// for an object that is not a player.
CGPlayer_C* Player() {
    CGObject_C* object = ClntObjMgrObjectPtr(kPlayer, __FILE__, __LINE__);
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

void Queries(Reader& r) {
    CGPlayer_C* player = Player();
    if (player == nullptr) {
        return;
    }
    const CGBag_C& bag = player->m_inventory;
    const uint32_t flags = r.U8();
    // Either -1 or an entry from 5100 to 5105, the same range MakeItem uses, so the searches can
    // match.
    const int32_t id = (r.U8() & 1) ? -1 : kEntryBase + r.U8() % 6;
    bag.FindItemOfType(id, flags);
    bag.FindItemOfClass(r.U8() % 16, int32_t(r.U32()), flags);
    bag.GetItemTypeCount(id, flags);
    bag.GetItemTypeCharges(id, flags);
    bag.UnlockItemsOfType(id, flags);
    bag.GetItemPointer(int8_t(r.U8()));
    FINDAMMOPARAM ammo;
    ammo.subclass = int8_t(r.U8());
    ammo.flagged = r.U8() & 1;
    bag.FindItem(FindAmmoCallback, &ammo, flags);
    CGBag_C::GetGameError(r.U32());
    if (CGItem_C* item = ItemObjectPtr(ItemGuid(r.U8()))) {
        item->CanGoInSlot(r.U32());
        item->IsBound();
        item->GetItemEnchantmentVisualID();
        char name[32];
        // The length passed is 0 to 31, so it stays below the buffer size and includes the case of
        // no room at all.
        item->GetFullItemName(name, r.U8() % sizeof name);
        if (const CGBag_C* inner = ObjectBag(item)) {
            inner->FindItemOfType(id, flags);
            inner->GetItemPointer(int8_t(r.U8()));
        }
    }
}

void UseAndMove(Reader& r) {
    CGPlayer_C* player = Player();
    CGItem_C* item = ItemObjectPtr(ItemGuid(r.U8()));
    switch (r.U8() % 5) {
        case 0:
            if (item != nullptr) {
                item->Use(r.U8() & 1);
            }
            break;
        // Takes no item, so what it confirms can only come from state kept by earlier steps.
        case 1: CGItem_C::ConfirmBindOnUse(); break;
        case 2:
            if (player != nullptr) {
                // Slots run from -10 to 289, beyond both ends of an inventory. The container GUID
                // is the player's or that of an item, which need not be a bag.
                player->SwapItems(ItemGuid(r.U8()), (r.U8() & 1) ? kPlayer : ItemGuid(r.U8()),
                                  int32_t(r.U32() % 300) - 10, (r.U8() & 1) ? kPlayer : ItemGuid(r.U8()),
                                  int32_t(r.U32() % 300) - 10, r.U8() & 1);
            }
            break;
        case 3:
            if (player != nullptr) {
                player->AutoEquipCursorItem(r.U8() & 1);
            }
            break;
        default: CGPlayer_C::ClearPendingEquip(r.U8() % 4, r.U8() & 1); break;
    }
}

// The GUID may have no live item. No slot is changed here, so this function sends no update for
// bags or inventory slots that still name it.
void Destroy(Reader& r) {
    objwrite::Bytes d = objwrite::UpdateWriter::Destroy(ItemGuid(r.U8()));
    CDataStore store(d.data(), uint32_t(d.size()));
    OnObjectDestroy(nullptr, 170, 1000, &store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    CGItem_C::Initialize();
    Reader r{data, size};
    // Runs before the steps so that the items they make can find their records.
    Records(r);
    for (int step = 0; step < 64 && !r.Empty(); ++step) {
        switch (r.U8() % 7) {
            case 0: MakeItem(r); break;
            case 1: ChangeItem(r); break;
            case 2: SetSlot(r); break;
            case 3: TimeMessage(r); break;
            case 4: Queries(r); break;
            case 5: UseAndMove(r); break;
            default: Destroy(r); break;
        }
    }
    CGItem_C::Shutdown();
    CGPlayer_C::InventoryMovesShutdown();
    // The item cache is global; clearing it leaves the next input with only the records it adds
    // itself.
    g_itemDBCache.Clear();
    return 0;
}
