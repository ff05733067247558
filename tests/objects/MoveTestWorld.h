#ifndef TESTS_OBJECTS_MOVETESTWORLD_H
#define TESTS_OBJECTS_MOVETESTWORLD_H

// The movement tests' world: an object manager with the movement module on
// a fake clock that starts just below the 32-bit wrap, the active player
// (moved by a player: UNIT_FIELD_FLAGS 0x8) made by an update message, and
// passes of the movement idle handler.

#include <gtest/gtest.h>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/ObjMgrInternal.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace movetest {

constexpr uint64_t kHero = 0x0000000000003A01ull;

inline uint32_t& Now() {
    static uint32_t s_now = 0;
    return s_now;
}

inline uint32_t Clock() {
    return Now();
}

// On a suite of its own (the map tests' data folder, say) or a plain test.
template <class Base>
class MoveWorldOn : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        ObjectAllocInitialize();
    }

    void SetUp() override {
        Base::SetUp();
        Now() = 0xFFFFF000u;
        EventSetClock(Clock);
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("movetest_move.txt");
        CMovementGlobals* g = MovementGetGlobals();
        g->lastUpdateTime = g->currUpdateTime = Now();
        MakeHero(NVeltrax::C3Vector(0.0f, 0.0f, 0.0f), 0x8);
    }

    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        EventSetClock(nullptr);
        CGUnit_C::m_activeMover = 0;
        Base::TearDown();
    }

    // The active player at a place with the given unit flags.
    void MakeHero(const NVeltrax::C3Vector& at, uint32_t unitFlags, uint32_t health = 1000) {
        objwrite::Movement move;
        move.x = at.x;
        move.y = at.y;
        move.z = at.z;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", health});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 1000});
        f.push_back({"UNIT_FIELD_FLAGS", unitFlags});
        objwrite::UpdateWriter w;
        w.Create(4, kHero, move, f, 1);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        CGUnit_C::m_activeMover = kHero;
    }

    CGUnit_C* Hero() { return static_cast<CGUnit_C*>(OBJECT_PTR(kHero)); }
    CMovementData& Move() { return Hero()->m_move; }

    // Puts the hero at rest at a place.
    void Place(const NVeltrax::C3Vector& at, float facing) {
        CMovementData& m = Move();
        m.m_moveQueue.DiscardAll();
        m.m_position = at;
        m.m_facing = facing;
        m.m_pitch = 0.0f;
        m.m_moveFlags = 0;
        m.m_jumpVelocity = 0.0f;
        m.UpdateAnchors();
    }

    // Idle passes every `step` ms for `ms` ms.
    void Run(uint32_t ms, uint32_t step = 50) {
        for (uint32_t done = 0; done < ms; done += step) {
            Now() += step;
            MovementIdleMoveUnits(nullptr, nullptr);
        }
    }

    ClntObjMgr* m_mgr = nullptr;
};

using MoveWorld = MoveWorldOn<testing::Test>;

}  // namespace movetest

#endif
