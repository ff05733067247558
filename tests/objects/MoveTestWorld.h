#ifndef TESTS_OBJECTS_MOVETESTWORLD_H
#define TESTS_OBJECTS_MOVETESTWORLD_H

// The movement tests' world: an object manager with the movement module on
// a fake clock that starts just below the 32-bit wrap, the active player
// (moved by a player: UNIT_FIELD_FLAGS 0x8) made by an update message, and
// passes of the movement idle handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

inline uint32_t Clock() { return Now(); }

// A golden case's stored expectation at one time: a place (kAny leaves a
// coordinate unchecked) within a tolerance, flags that must be set or clear.
constexpr float kAny = 1e30f;
struct Sample {
    uint32_t at;
    float x, y, z, tolerance;
    uint32_t flagsSet = 0, flagsClear = 0;
};

// Both runs of a case (the map's own queries and the slow reference) meet
// every sample, and agree with each other within `agree`.
inline void CheckSamples(const std::vector<Sample>& samples, const std::vector<NVeltrax::C3Vector>& got,
                         const std::vector<NVeltrax::C3Vector>& ref, const std::vector<uint32_t>& flags,
                         const std::vector<uint32_t>& refFlags, float agree) {
    ASSERT_EQ(got.size(), samples.size());
    ASSERT_EQ(ref.size(), samples.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Sample& s = samples[i];
        SCOPED_TRACE("at " + std::to_string(s.at) + " ms");
        for (const NVeltrax::C3Vector* p : {&got[i], &ref[i]}) {
            if (s.x != kAny) {
                EXPECT_NEAR(p->x, s.x, s.tolerance);
            }
            if (s.y != kAny) {
                EXPECT_NEAR(p->y, s.y, s.tolerance);
            }
            if (s.z != kAny) {
                EXPECT_NEAR(p->z, s.z, s.tolerance);
            }
        }
        EXPECT_NEAR(got[i].x, ref[i].x, agree);
        EXPECT_NEAR(got[i].y, ref[i].y, agree);
        EXPECT_NEAR(got[i].z, ref[i].z, agree);
        for (uint32_t f : {flags[i], refFlags[i]}) {
            EXPECT_EQ(f & s.flagsSet, s.flagsSet);
            EXPECT_EQ(f & s.flagsClear, 0u);
        }
    }
}

// Runs a case with the world's facet query and with the reference, and
// checks both against the samples.
inline void CheckAgainstReference(const std::vector<Sample>& samples,
                                  const std::function<std::vector<NVeltrax::C3Vector>(std::vector<uint32_t>*)>& run,
                                  MOVEFACETQUERY reference, float agree) {
    std::vector<uint32_t> flags, refFlags;
    MovementSetFacetQuery(nullptr);
    std::vector<NVeltrax::C3Vector> got = run(&flags);
    MovementSetFacetQuery(reference);
    std::vector<NVeltrax::C3Vector> ref = run(&refFlags);
    MovementSetFacetQuery(nullptr);
    CheckSamples(samples, got, ref, flags, refFlags, agree);
}


// One action of a golden case at a time after its start, and the case: a
// start place and facing, the actions, the samples.
struct MoveStep {
    uint32_t at;
    std::function<void(CMovement&, uint32_t)> act;
};
struct MoveCase {
    std::string name;
    NVeltrax::C3Vector start;
    float facing;
    std::vector<MoveStep> steps;
    std::vector<Sample> samples;
};
inline void MoveForward(CMovement& m, uint32_t t) { m.OnMoveStartLocal(t, 1); }
inline void MoveStop(CMovement& m, uint32_t t) { m.OnMoveStopLocal(t); }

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
        m_mgr = ClntObjMgrCreate(m_playerType, nullptr);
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

    // A suite whose objects enter the world (a drawing client's) takes PLAYER_NORMAL.
    PLAYER_TYPE m_playerType = PLAYER_BOT;

    CGUnit_C* Hero() { return static_cast<CGUnit_C*>(OBJECT_PTR(kHero)); }
    CMovement& Move() { return Hero()->m_move; }

    // Puts the hero at rest at a place.
    void Place(const NVeltrax::C3Vector& at, float facing) {
        CMovement& m = Move();
        m.m_moveQueue.DiscardAll();
        m.m_position = at;
        m.m_facing = facing;
        m.m_pitch = 0.0f;
        m.m_moveFlags = 0;
        m.m_jumpVelocity = 0.0f;
        // The volume these fixtures' values were taken with.
        m.SetCollisionBox(
            NVeltrax::CAaBox(NVeltrax::C3Vector(-0.5f, -0.5f, 0.0f), NVeltrax::C3Vector(0.5f, 0.5f, 2.0f)), 1.0f);
        m.UpdateAnchors();
    }

    // Idle passes every `step` ms for `ms` ms.
    void Run(uint32_t ms, uint32_t step = 50) {
        for (uint32_t done = 0; done < ms; done += step) {
            Now() += step;
            MovementIdleMoveUnits(nullptr, nullptr);
        }
    }

    // Runs a golden case in 10 ms passes; the places at its sample times.
    std::vector<NVeltrax::C3Vector> RunCase(const MoveCase& c, std::vector<uint32_t>* flags) {
        Place(c.start, c.facing);
        uint32_t t0 = Now();
        uint32_t end = 0;
        for (const Sample& s : c.samples) {
            end = std::max(end, s.at);
        }
        std::vector<NVeltrax::C3Vector> out;
        size_t nextStep = 0, nextSample = 0;
        for (uint32_t at = 0; at <= end; at += 10) {
            while (nextStep < c.steps.size() && c.steps[nextStep].at == at) {
                c.steps[nextStep++].act(Move(), t0 + at);
            }
            if (at > 0) {
                Now() = t0 + at;
                MovementIdleMoveUnits(nullptr, nullptr);
            }
            while (nextSample < c.samples.size() && c.samples[nextSample].at == at) {
                out.push_back(Move().m_position);
                flags->push_back(Move().m_moveFlags);
                ++nextSample;
            }
        }
        return out;
    }

    // The case against its samples with the world's query and the reference.
    void CheckCase(const MoveCase& c, MOVEFACETQUERY reference, float agree) {
        SCOPED_TRACE(c.name);
        CheckAgainstReference(
            c.samples, [&](std::vector<uint32_t>* flags) { return RunCase(c, flags); }, reference, agree);
    }

    ClntObjMgr* m_mgr = nullptr;
};

class MoveWorld : public MoveWorldOn<testing::Test> {};

}  // namespace movetest

#endif
