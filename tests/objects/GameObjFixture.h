// A manager with the game-object module started, the tables game objects
// read filled from rows the test gives, records put in the game-object cache,
// and game objects made through update messages of our own writer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "objects/ObjMgrInternal.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "tools/objwrite/ObjWriter.h"

// Feeds a live object manager hand-built update messages and looks the results up by GUID. The
// makers build blocks with an UpdateWriter, the bytes are wrapped in a CDataStore and run through
// ObjectUpdateHandler, and the object is then fetched from the manager. SetUp starts the manager,
// movement and the game-object module in that order, and TearDown stops them in reverse. Record
// files cache rows under an entry number, which Make matches through OBJECT_FIELD_ENTRY. System
// messages collect in a static list that Said searches.
class GameObjWorld : public testing::Test {
protected:
    static constexpr uint32_t kMap = 3;
    static constexpr uint64_t kHero = 0x0000000000000207ull;

    // Runs once for the whole suite; the manager and the modules on top of it are made anew for
    // each test.
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    void SetUp() override {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        // ClntObjMgrSetMapID takes no manager argument, so the new manager has to be current
        // before it is called.
        ClntObjMgrSetCurrent(m_mgr);
        ClntObjMgrSetMapID(kMap);
        MovementInitialize("gameobj_move.txt");
        CGGameObject_C::Initialize();
        // The list is static and outlives a test, so the previous test's messages are dropped
        // here.
        s_messages.clear();
        SysMsgEnable(1);
        // Levels from info to fatal and every category are let through, so a message is not
        // filtered out before it reaches the callback.
        SysMsgSetMinDisplayLevel(SYSMSG_INFO);
        SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
        SysMsgSetFilter(SYSMSG_CAT_ALL);
        SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_messages.push_back(text); });
    }
    void TearDown() override {
        // Unhooked first, so whatever the shutdown calls below say is not added to s_messages.
        SysMsgSetCallback(nullptr);
        CGGameObject_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        // The cache and the tables are globals; without emptying them one test's rows would still
        // be there for the next.
        g_gameObjectDBCache.Clear();
        g_gameObjectDisplayInfoDB.Free();
        g_transportAnimationDB.Free();
        g_taxiPathNodeDB.Free();
        g_lockDB.Free();
    }

    // Matches a part of a message, so a test can look for a name or number without the full
    // wording.
    static bool Said(const std::string& text) {
        for (const std::string& m : s_messages) {
            if (m.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // A record of an entry in the cache: its type, name and data values.
    static void Record(int32_t entry, int32_t type, std::vector<int32_t> data, const char* name = "Thing") {
        std::vector<uint8_t> b;
        auto u32 = [&b](uint32_t v) {
            // Lowest byte first: 0x0102 is written as 02 01 00 00.
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        };
        u32(uint32_t(type));
        u32(0);
        for (int i = 0; i < 4; ++i) {
            // The extra 1 copies the terminating zero, which ends each of the four name strings.
            b.insert(b.end(), name, name + std::strlen(name) + 1);
        }
        // Always writes GAMEOBJECT_NUM_DATA values: data {5, 7} gives 5, 7 and then zeros, and
        // values past that count are dropped.
        for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
            u32(uint32_t(i < data.size() ? data[i] : 0));
        }
        CDataStore store(b.data(), uint32_t(b.size()));
        GameObjectStats_C rec;
        rec.Unpack(store);
        g_gameObjectDBCache.AddItem(std::move(rec), entry);
    }

    static std::vector<objwrite::Field> Fields(uint64_t guid, uint32_t type, uint32_t entry,
                                               std::vector<objwrite::Field> more = {}) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 0x21});
        f.push_back({"OBJECT_FIELD_ENTRY", entry});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"GAMEOBJECT_TYPE_ID", type});
        f.push_back({"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3});
        f.insert(f.end(), more.begin(), more.end());
        return f;
    }

    static void Apply(const objwrite::UpdateWriter& w) {
        // Held in a local so that the bytes live until the handler has returned.
        objwrite::Bytes b = w.Update();
        CDataStore store(b.data(), uint32_t(b.size()));
        ObjectUpdateHandler(nullptr, 169, 5000, &store);
    }

    static objwrite::Movement At(float x, float y, float z, float facing) {
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        at.z = z;
        at.facing = facing;
        return at;
    }

    // A game object of a type at a place, through a create block.
    static CGGameObject_C* Make(uint64_t guid, uint32_t type, uint32_t entry, float x, float y, float z,
                                std::vector<objwrite::Field> more = {}, float facing = 0.0f, uint32_t createFlags = 0) {
        objwrite::UpdateWriter w;
        w.Create(ID_GAMEOBJECT, guid, At(x, y, z, facing), Fields(guid, type, entry, more), createFlags);
        Apply(w);
        return GameObjectPtr(guid);
    }

    // A transport (a first-pass GUID) of an entry at a place, through a
    // create block of the message's first pass, as transports come.
    static CGGameObject_C* MakeTransport(uint64_t guid, uint32_t entry, float x, float y, float z, float facing) {
        objwrite::UpdateWriter w;
        w.Create(ID_GAMEOBJECT, guid, At(x, y, z, facing), Fields(guid, 11, entry, {{"GAMEOBJECT_FLAGS", 0x8}}));
        // Passing true marks the first pass; Apply calls Update without it, which is why this
        // method sends its message itself.
        objwrite::Bytes b = w.Update(true);
        CDataStore store(b.data(), uint32_t(b.size()));
        ObjectUpdateHandler(nullptr, 169, 5000, &store);
        return GameObjectPtr(guid);
    }

    static void SetField(uint64_t guid, const char* name, uint32_t value) {
        objwrite::UpdateWriter w;
        w.Values(ID_GAMEOBJECT, guid, {{name, value}});
        Apply(w);
    }

    // The active player (alive) at a place.
    static CGPlayer_C* MakeHero(float x, float y, float z) {
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        at.z = z;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        // Create flag 1 makes this player the active one.
        w.Create(ID_PLAYER, kHero, at, f, 1);
        Apply(w);
        return static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    }

    static void OutOfRange(uint64_t guid) {
        objwrite::UpdateWriter w;
        w.OutOfRange({guid});
        Apply(w);
    }

    static inline std::vector<std::string> s_messages;
    ClntObjMgr* m_mgr = nullptr;
};
