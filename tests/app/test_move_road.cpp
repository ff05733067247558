// Units moved by our own world server over loopback: after entering the
// world, movement events and a monster move reach their units through the
// handlers the game start registered, the units' positions follow over time,
// and the forced changes of the player's own unit are acknowledged with the
// ids and records the server expects.

#include "WorldRoad.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "app/ClientGame.h"
#include "world/World.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002B11ull;
constexpr uint64_t kWolf = 0xF130000000003C22ull;
constexpr uint64_t kHawk = 0xF130000000003C23ull;
constexpr uint32_t kNext = 600;  // asks our server for the movement stream

using objwrite::Base;

objwrite::MoveStatus At(float x, float y, float z, uint32_t flags, float facing = 0.0f) {
    objwrite::MoveStatus s;
    s.x = x;
    s.y = y;
    s.z = z;
    s.flags = flags;
    s.facing = facing;
    return s;
}

Bytes GuidBody(uint64_t guid, std::vector<float> values = {}) {
    Bytes b;
    PutU64(b, guid);
    for (float f : values) {
        PutBytes(b, &f, 4);
    }
    return b;
}

// Flat ground at z 30 under the whole test area: the movement pass moves
// the units against it.
bool Floor(const NVeltrax::CAaBox&, CWFacetData* facets, uint32_t) {
    facets->Empty();
    facets->AddFacet(NVeltrax::C3Vector(0, 0, 30), NVeltrax::C3Vector(1000, 0, 30), NVeltrax::C3Vector(1000, 1000, 30));
    facets->AddFacet(NVeltrax::C3Vector(0, 0, 30), NVeltrax::C3Vector(1000, 1000, 30), NVeltrax::C3Vector(0, 1000, 30));
    facets->FillGuids(0);
    return true;
}

class MoveRoad : public WorldRoad {
protected:
    void TearDown() override {
        MovementSetFacetQuery(nullptr);
        WorldRoad::TearDown();
    }
};

TEST_F(MoveRoad, UnitsMoveAsTheServerSaysAndForcedChangesAreAcknowledged) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Orrin", 20}};
    {
        objwrite::UpdateWriter w;
        w.Create(4, kHero, RoadPlace(100.0f, 200.0f, 30.0f), Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 300}}), 1);
        w.Create(3, kWolf, RoadPlace(110.0f, 200.0f, 30.0f), Base(kWolf, 9, {{"UNIT_FIELD_HEALTH", 80}}));
        objwrite::Movement hawkAt = RoadPlace(120.0f, 200.0f, 40.0f);
        hawkAt.speeds[1] = 6.0f;
        // The hawk flies: it must not settle toward the ground while it
        // waits for its path, however long the messages take.
        hawkAt.flags = MOVEFLAG_NO_COLLISION;
        w.Create(3, kHawk, hawkAt, Base(kHawk, 9, {{"UNIT_FIELD_HEALTH", 80}}));
        wc.replies[61] = {ServerMsg(169, w.Update())};
    }
    {
        // The wolf runs east, faster; the hawk flies a path of whole points
        // 20 yards long over 2 seconds; the hero is rooted, freed, teleported
        // and given a new run speed.
        objwrite::MonsterMove path;
        path.guid = kHawk;
        path.start[0] = 120.0f;
        path.start[1] = 200.0f;
        path.start[2] = 40.0f;
        path.flags = 0x200 | 0x100;
        path.duration = 2000;
        path.points = {130, 200, 40, 140, 200, 40};
        wc.replies[kNext] = {
            ServerMsg(181, objwrite::MoveEvent(kWolf, At(110, 200, 30, MOVEFLAG_FORWARD))),
            ServerMsg(205, objwrite::MoveEvent(kWolf, At(110, 200, 30, MOVEFLAG_FORWARD), {9.0f})),
            ServerMsg(221, objwrite::MonsterMoveBytes(path)),
            ServerMsg(230, GuidBody(kHero)),
            ServerMsg(232, GuidBody(kHero)),
            ServerMsg(199, objwrite::MoveEvent(kHero, At(150, 250, 31, 0, 1.5f))),
            ServerMsg(226, GuidBody(kHero, {8.5f})),
        };
    }
    RoadServers road(wc);

    m_world = &road.world;
    ASSERT_NE(Land(road, kHero, 3), nullptr);
    ASSERT_EQ(CGUnit_C::m_activeMover, kHero);

    MovementSetFacetQuery(Floor);
    Ask(kNext);
    // The wolf's events stand for times the movement pass has not reached:
    // they wait in its queue and the pass applies them.
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    ASSERT_NE(wolf, nullptr);
    ASSERT_TRUE(Pump([&] {
        MovementIdleMoveUnits(nullptr, nullptr);
        return Received(199).size() == 1 && Received(227).size() == 1 &&
               (wolf->m_move.m_moveFlags & MOVEFLAG_FORWARD) && wolf->m_move.m_runSpeed == 9.0f &&
               !(wolf->m_move.m_moveFlags & MOVEFLAG_FALLING);
    }));

    // The wolf runs east at its new speed, on the ground: 9 yards a second
    // of the pass's own clock.
    EXPECT_TRUE(wolf->m_move.IsInMoversList());
    EXPECT_GE(wolf->m_move.m_position.x, 110.0f);
    for (int round = 0; round < 3; ++round) {
        uint32_t t1 = MovementGetGlobals()->lastUpdateTime;
        NVeltrax::C3Vector p1 = wolf->m_move.m_position;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        MovementIdleMoveUnits(nullptr, nullptr);
        uint32_t t2 = MovementGetGlobals()->lastUpdateTime;
        NVeltrax::C3Vector p2 = wolf->m_move.m_position;
        EXPECT_NEAR(p2.x - p1.x, 9.0f * float(t2 - t1) / 1000.0f, 0.02f) << round;
        EXPECT_NEAR(p2.y, 200.0f, 1e-3f) << round;
        EXPECT_NEAR(p2.z, 30.0f, 0.05f) << round;
    }
    struct At {
        uint32_t ms;
        float x;
    };

    // The hawk follows its path: here, 10 yards on after a second, at the
    // end after two, stopping there.
    auto* hawk = static_cast<CGUnit_C*>(OBJECT_PTR(kHawk));
    ASSERT_NE(hawk, nullptr);
    CMovement& h = hawk->m_move;
    ASSERT_TRUE(h.IsBankingSpline());
    uint32_t t0 = h.m_spline->startTime;
    // (Each leg is shared out by its length and eased by the curve through
    // the point a yard behind and the copy of the last: 0.5 s finds the hawk
    // near 124.4, 1.8 s near 138.6.)
    for (const At& a : {At{0, 120.0f}, At{500, 124.44f}, At{1000, 130.0f}, At{1800, 138.64f}}) {
        h.StepSplineMover(t0 + a.ms);
        EXPECT_NEAR(h.m_position.x, a.x, 0.1f) << a.ms;
        EXPECT_NEAR(h.m_position.z, 40.0f, 0.05f) << a.ms;
        EXPECT_TRUE(h.m_moveFlags & MOVEFLAG_FORWARD) << a.ms;
    }
    h.StepSplineMover(t0 + 2500);
    EXPECT_NEAR(h.m_position.x, 140.0f, 1e-3f);
    EXPECT_FALSE(h.m_moveFlags & MOVEFLAG_FORWARD);

    // Root then unroot: 231 then 233, each with the hero's record at the
    // message's time; the teleport, once the pass applied it, by one bare 199.
    std::vector<Bytes> rooted = Received(231);
    std::vector<Bytes> freed = Received(233);
    ASSERT_EQ(rooted.size(), 1u);
    ASSERT_EQ(freed.size(), 1u);
    ASSERT_GE(rooted[0].size(), 28u);
    float x;
    std::memcpy(&x, rooted[0].data() + 12, 4);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_EQ(Received(199)[0].size(), 4u);
    {
        std::lock_guard<std::mutex> g(road.world.State().lock);
        auto& r = road.world.State().received;
        auto pos = [&](uint32_t id) {
            for (size_t i = 0; i < r.size(); ++i) {
                if (r[i].size() >= 4 && GetU32(r[i].data()) == id) {
                    return i;
                }
            }
            return r.size();
        };
        EXPECT_LT(pos(231), pos(233));
        EXPECT_LT(pos(233), pos(199));
    }

    // The forced run speed waited for the movement pass, which applied it
    // and answered 227 with the hero's record.
    auto* me = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(me, nullptr);
    std::vector<Bytes> speed = Received(227);
    ASSERT_GE(speed[0].size(), 28u);
    EXPECT_FLOAT_EQ(me->m_move.m_runSpeed, 8.5f);
    EXPECT_NEAR(me->m_move.m_position.x, 150.0f, 1e-3f);  // the teleport, applied by the pass

    LeaveAndDisconnect();
}

}  // namespace
