// The game-object world with the item and container modules started, our
// own item records in the item cache, and the active player, its items and
// bags made through update messages of our own writer, on a clock just below
// the wrap.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameObjFixture.h"
#include "GameUIRecorder.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "events/Events.h"
#include "objects/ObjMgrInternal.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "tools/objwrite/ObjWriter.h"

namespace itemtest {

// The active player is the game-object world's kHero.
constexpr uint64_t kOther = 0x0000000000000312ull;

inline uint32_t& Now() {
    static uint32_t s_now = 0;
    return s_now;
}
inline uint32_t Clock() { return Now(); }

// A record: class, subclass, inventory type and a name; the rest by the caller.
struct Rec {
    int32_t entry;
    int32_t cls = 4;
    int32_t subclass = 0;
    int32_t inventoryType = 0;
    const char* name = "Thing";
};

class ItemWorld : public GameObjWorld {
protected:
    void SetUp() override {
        GameObjWorld::SetUp();
        Now() = 0xFFFFF000u;
        EventSetClock(Clock);
        CGItem_C::Initialize();
        CGContainer_C::Initialize();
    }
    void TearDown() override {
        CGItem_C::Shutdown();
        CGPlayer_C::InventoryMovesShutdown();
        g_itemDBCache.Clear();
        g_itemDisplayInfoDB.Free();
        g_spellItemEnchantmentDB.Free();
        g_itemRandomPropertiesDB.Free();
        g_spellShapeshiftFormDB.Free();
        g_spellDB.Free();
        EventSetClock(nullptr);
        GameObjWorld::TearDown();
    }

    static ItemStats_C& Record(const Rec& r) {
        ItemStats_C rec{};
        rec.m_classID = r.cls;
        rec.m_subClassID = r.subclass;
        rec.m_inventoryType = r.inventoryType;
        rec.m_name[0] = DBCacheDupString(r.name);
        g_itemDBCache.AddItem(std::move(rec), r.entry);
        return *g_itemDBCache.GetRecord(r.entry);
    }

    static std::vector<objwrite::Field> SlotFields(const char* name, int32_t slot, uint64_t guid) {
        return {{name, uint32_t(guid), uint32_t(2 * slot)}, {name, uint32_t(guid >> 32), uint32_t(2 * slot + 1)}};
    }

    // An item (or a container of `slots` slots holding `contents`) owned by
    // the owner and held by `container`.
    static void WriteItem(objwrite::UpdateWriter& w, uint64_t guid, int32_t entry, uint64_t owner, uint64_t container,
                          std::vector<objwrite::Field> more = {}, int32_t slots = -1,
                          std::vector<uint64_t> contents = {}) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", slots >= 0 ? 0x7u : 0x3u});
        f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(entry)});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        for (const objwrite::Field& o : objwrite::GuidField("ITEM_FIELD_OWNER", owner)) {
            f.push_back(o);
        }
        for (const objwrite::Field& o : objwrite::GuidField("ITEM_FIELD_CONTAINED", container)) {
            f.push_back(o);
        }
        f.push_back({"ITEM_FIELD_STACK_COUNT", 1});
        f.insert(f.end(), more.begin(), more.end());
        if (slots >= 0) {
            f.push_back({"CONTAINER_FIELD_NUM_SLOTS", uint32_t(slots)});
            for (size_t i = 0; i < contents.size(); ++i) {
                for (const objwrite::Field& s : SlotFields("CONTAINER_FIELD_SLOT_1", int32_t(i), contents[i])) {
                    f.push_back(s);
                }
            }
        }
        w.Create(slots >= 0 ? ID_CONTAINER : ID_ITEM, guid, objwrite::Movement{}, f);
    }

    // The active player (or another player) holding GUIDs in inventory slots.
    static CGPlayer_C* WritePlayer(objwrite::UpdateWriter& w, uint64_t guid,
                                   std::vector<std::pair<int32_t, uint64_t>> slots,
                                   std::vector<objwrite::Field> more = {}) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        f.push_back({"UNIT_FIELD_LEVEL", 10});
        for (const auto& [slot, item] : slots) {
            for (const objwrite::Field& s : SlotFields("PLAYER_FIELD_INV_SLOT_HEAD", slot, item)) {
                f.push_back(s);
            }
        }
        f.insert(f.end(), more.begin(), more.end());
        w.Create(ID_PLAYER, guid, objwrite::Movement{}, f, guid == kHero ? 1 : 0);
        return nullptr;
    }

    static CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__)); }
    static CGItem_C* Item(uint64_t guid) { return ItemObjectPtr(guid); }
};

}  // namespace itemtest
