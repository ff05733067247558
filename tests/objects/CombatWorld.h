// The combat tests' world: the engine fixture's event context on a fake
// clock just below the 32-bit wrap (timers fire when a test dispatches them), a
// manager of a real player's client holding the active player, two
// creatures it may fight and one it may not, and the game interface's
// recording stand-in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../events/EngineFixture.h"
#include "GameUIRecorder.h"
#include "base/Quarn.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/CombatWriter.h"
#include "tools/objwrite/ObjWriter.h"

namespace combattest {

using objwrite::Bytes;
using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000000711ull;
constexpr uint64_t kBoar = 0xF130000000000721ull;  // 4 yards east of the hero
constexpr uint64_t kWolf = 0xF130000000000722ull;  // 20 yards north
constexpr uint64_t kWard = 0xF130000000000723ull;  // may not be attacked by players
constexpr uint64_t kPet = 0xF130000000000724ull;   // the hero's pet
constexpr uint64_t kGone = 0xF130000000000799ull;  // names nothing

class CombatWorld : public EngineFixture {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    void SetUp() override {
        EngineFixture::SetUp();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(m_playerType, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("combattest_move.txt");
        CGPlayer_C::Initialize();
        Make(kHero, 4, 0.0f, 0.0f,
             {{"UNIT_FIELD_FLAGS", 0x8}, {"UNIT_FIELD_POWER1", 100}, {"UNIT_FIELD_MAXPOWER1", 100}}, 1);
        Make(kBoar, 3, 4.0f, 0.0f);
        Make(kWolf, 3, 0.0f, 20.0f);
        Make(kWard, 3, 2.0f, 2.0f, {{"UNIT_FIELD_FLAGS", 0x100}});
        std::vector<Field> pet = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero);
        Make(kPet, 3, 1.0f, 1.0f, pet);
        ASSERT_NE(Hero(), nullptr);
        ASSERT_TRUE(Hero()->IsActivePlayer());
        m_ui.lines.clear();  // what the player's arrival told the interface
    }
    void TearDown() override {
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CVar::Destroy();
        EngineFixture::TearDown();
    }

    void Apply(const Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    void Make(uint64_t guid, uint32_t typeId, float x, float y, std::vector<Field> more = {},
              uint32_t createFlags = 0) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", typeId == 4 ? 25u : 9u});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
        f.insert(f.end(), more.begin(), more.end());
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        objwrite::UpdateWriter w;
        w.Create(typeId, guid, at, f, createFlags);
        Apply(w.Update());
    }
    void Change(uint64_t guid, uint32_t typeId, std::vector<Field> fields) {
        objwrite::UpdateWriter w;
        w.Values(typeId, guid, fields);
        Apply(w.Update());
    }
    // `ms` later, the timers that are due.
    void Advance(uint32_t ms) {
        s_now += ms;
        IEvtTimerDispatch(m_context);
    }
    static int Melee(uint32_t id, const Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        return OnUnitCombatEvent(nullptr, id, 1000, &store);
    }
    static CGPlayer_C* Hero() {
        CGObject_C* o = OBJECT_PTR(kHero);
        return o != nullptr && o->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(o) : nullptr;
    }
    static CGUnit_C* Unit(uint64_t guid) {
        CGObject_C* o = OBJECT_PTR(guid);
        return o != nullptr && o->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(o) : nullptr;
    }

    PLAYER_TYPE m_playerType = PLAYER_NORMAL;
    GameUIRecorder m_ui;
    ClntObjMgr* m_mgr = nullptr;
};

}  // namespace combattest
