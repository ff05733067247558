// Ship paths (times, legs, distances), a lift on its key frames, a ship on
// a two-leg path over two maps, and passengers carried in the transport's
// frame, made through the object manager from our own tables and records.

#include "objects/GameObjFixture.h"
#include "objects/GameUIRecorder.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint64_t kLift = 0xF120000000007001ull;
constexpr uint64_t kTurnedLift = 0xF120000000007002ull;
constexpr uint64_t kShip = 0xF120000000007003ull;
constexpr uint64_t kCrate = 0xF110000000007004ull;

TaxiPathNodeRec Node(int32_t id, int32_t path, int32_t map, float x, float y, uint32_t flags = 0, int32_t delay = 0) {
    TaxiPathNodeRec r = {};
    r.m_ID = id;
    r.m_PathID = path;
    r.m_Column3 = id;
    r.m_ContinentID = map;
    r.m_X = x;
    r.m_Y = y;
    r.m_Z = 0.0f;
    r.m_Flags = flags;
    r.m_Delay = delay;
    return r;
}

TransportAnimationRec Key(int32_t id, int32_t entry, int32_t time, float x, float y, float z) {
    TransportAnimationRec r = {};
    r.m_ID = id;
    r.m_TransportID = entry;
    r.m_TimeIndex = time;
    r.m_X = x;
    r.m_Y = y;
    r.m_Z = z;
    return r;
}

// Path 40: a leg on map 3 along x with a stop at x = 30 (a stop on its first
// and on its last node too, which count for nothing), then a leg on map 4.
// Path 41: one map, a forced new leg at its fifth node. Path 42: too few
// points for a spline.
std::vector<TaxiPathNodeRec> PathNodes() {
    return {
        Node(1, 39, 3, 500, 500),      Node(2, 40, 3, 0, 0, 0x2, 9),  Node(3, 40, 3, 10, 0),
        Node(4, 40, 3, 20, 0),         Node(5, 40, 3, 30, 0, 0x2, 5), Node(6, 40, 3, 40, 0),
        Node(7, 40, 3, 50, 0, 0x2, 7), Node(8, 40, 4, 100, 0),        Node(9, 40, 4, 100, 10),
        Node(10, 40, 4, 100, 20),      Node(11, 40, 4, 100, 30),      Node(12, 41, 3, 0, 0),
        Node(13, 41, 3, 10, 0),        Node(14, 41, 3, 20, 0),        Node(15, 41, 3, 30, 0),
        Node(16, 41, 3, 40, 0, 0x1),   Node(17, 41, 3, 50, 0),        Node(18, 41, 3, 60, 0),
        Node(19, 41, 3, 70, 0),        Node(20, 42, 3, 0, 0),         Node(21, 42, 3, 5, 0),
    };
}

class TransportTest : public GameObjWorld {
protected:
    // The lift of entry 7001 at (50, 60, 5), rising 20 by 4 s and back by
    // 8 s, at the start of its lap.
    static CGGameObject_C* Lift(uint64_t guid, float facing) {
        Reload(g_transportAnimationDB,
               {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20), Key(5, 7001, 8000, 0, 0, 0)});
        Record(7001, 11, {});
        CGGameObject_C* lift = Make(guid, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}}, facing);
        if (lift != nullptr) {
            lift->m_baseObj->UpdateMovement(0, 1.0f);
        }
        return lift;
    }
    // The hero boarded on the lift of Lift (at 52, 60, 5 in the world).
    static CGPlayer_C* HeroOnLift(float facing) {
        if (Lift(kLift, facing) == nullptr) {
            return nullptr;
        }
        CGPlayer_C* hero = MakeHero(52, 60, 5);
        return hero != nullptr && hero->m_move.ForceSetTransport(kLift) == 1 ? hero : nullptr;
    }
};

TEST_F(TransportTest, SegmentTimesAndDistancesWithAcceleration) {
    ShipPath<ZynClientDB<TaxiPathNodeRec>> p;
    p.m_shipSpeed = 10.0f;
    p.m_accelRate = 5.0f;
    EXPECT_EQ(p.LegTimeAccelDecel(40.0f), 6000u);  // 2 x 2 + (40 - 20) / 10
    EXPECT_EQ(p.LegTimeAccelDecel(10.0f), 2828u);  // 2 x sqrt(2)
    EXPECT_EQ(p.LegTimeAccelDecel(8.0f), 2530u);   // 2 x sqrt(1.6), rounded up
    EXPECT_EQ(p.LegTime(40.0f), 4000u);
    EXPECT_EQ(p.LegTimeAccel(40.0f), 5000u);  // (40 - 10) / 10 + 2
    EXPECT_EQ(p.LegTimeAccel(5.0f), 1414u);   // sqrt(2 x 5 / 5)
    struct Case {
        float e, T;
        int fromRest, toRest;
        float distance;
        SHIP_MOVE_STATE state;
    };
    // The last two segments are shorter than a ramp: their ramps are cut short.
    const Case cases[] = {
        {1, 6, 1, 1, 2.5f, SHIP_MOVE_ACCELERATING},      {3, 6, 1, 1, 20.0f, SHIP_MOVE_MOVING},
        {5, 6, 1, 1, 37.5f, SHIP_MOVE_DECELERATING},     {6, 6, 1, 1, 40.0f, SHIP_MOVE_DECELERATING},
        {1, 5, 1, 0, 2.5f, SHIP_MOVE_ACCELERATING},      {5, 5, 1, 0, 40.0f, SHIP_MOVE_MOVING},
        {2, 5, 0, 1, 20.0f, SHIP_MOVE_MOVING},           {5, 5, 0, 1, 40.0f, SHIP_MOVE_DECELERATING},
        {2, 4, 0, 0, 20.0f, SHIP_MOVE_MOVING},           {1.5f, 2, 1, 1, 4.375f, SHIP_MOVE_DECELERATING},
        {0.5f, 1, 0, 1, 1.875f, SHIP_MOVE_DECELERATING},
    };
    for (const Case& c : cases) {
        SHIP_MOVE_STATE state = SHIP_MOVE_STOPPED;
        EXPECT_NEAR(p.DistanceMoved(c.e, c.T, state, c.fromRest, c.toRest), c.distance, 1e-4f) << c.e << " " << c.T;
        EXPECT_EQ(state, c.state) << c.e << " " << c.T;
    }
}

TEST_F(TransportTest, LegsSegmentsAndTheirTimes) {
    Reload(g_taxiPathNodeDB, PathNodes());
    ShipPath<ZynClientDB<TaxiPathNodeRec>> p;
    p.m_nodes = &g_taxiPathNodeDB;
    p.m_shipSpeed = 10.0f;
    p.m_accelRate = 5.0f;
    p.m_pathId = 40;
    ASSERT_TRUE(p.BuildLegs());
    ASSERT_EQ(p.m_leg.Count(), 2u);
    const auto& a = p.m_leg[0];
    EXPECT_EQ(a.m_mapId, 3);
    // The stops of the first and last node add nothing: two segments.
    ASSERT_EQ(a.m_segments.Count(), 2u);
    EXPECT_EQ(a.m_segments[0].m_time, 3000u);
    EXPECT_NEAR(a.m_segments[0].m_distance, 20.0f, 1e-3f);
    EXPECT_EQ(a.m_segments[0].m_pause, 5000u);
    EXPECT_EQ(a.m_segments[1].m_time, 10000u);
    EXPECT_NEAR(a.m_segments[1].m_distance, 30.0f, 1e-3f);
    EXPECT_EQ(a.m_splineTime, 5000u);
    EXPECT_EQ(a.m_endTime, 10000u);
    const auto& b = p.m_leg[1];
    EXPECT_EQ(b.m_mapId, 4);
    ASSERT_EQ(b.m_segments.Count(), 1u);
    EXPECT_EQ(b.m_startTime, 10000u);
    EXPECT_EQ(b.m_segments[0].m_time, 11000u);  // 10 yards at cruising speed
    EXPECT_EQ(b.m_endTime, 11000u);
    EXPECT_EQ(p.m_totalTime, 11000u);

    // A forced break on one map starts a leg at that node.
    p.m_pathId = 41;
    ASSERT_TRUE(p.BuildLegs());
    ASSERT_EQ(p.m_leg.Count(), 2u);
    EXPECT_EQ(p.m_leg[0].m_spline.PointCount(), 4u);
    EXPECT_EQ(p.m_leg[1].m_spline.PointCount(), 4u);
    EXPECT_EQ(p.m_leg[1].m_startTime, p.m_leg[0].m_endTime);

    // No schedule: a path without nodes, no speed, no acceleration.
    p.m_pathId = 77;
    EXPECT_FALSE(p.BuildLegs());
    EXPECT_TRUE(Said("Found ship path with no points!  Path ID (77)"));
    p.m_pathId = 40;
    p.m_shipSpeed = 0.0f;
    EXPECT_FALSE(p.BuildLegs());
    EXPECT_FALSE(p.Usable());
    p.m_shipSpeed = 10.0f;
    p.m_accelRate = -1.0f;
    EXPECT_FALSE(p.BuildLegs());
    // Two points make no spline: a leg of no time, holding its first point.
    p.m_accelRate = 5.0f;
    p.m_pathId = 42;
    ASSERT_TRUE(p.BuildLegs());
    EXPECT_FALSE(p.m_leg[0].m_hasSpline);
    EXPECT_EQ(p.m_totalTime, 0u);
    EXPECT_FALSE(p.Usable());
}

TEST_F(TransportTest, LiftFollowsItsKeyFrames) {
    Reload(
        g_transportAnimationDB,
        {Key(1, 7000, 0, 9, 9, 9), Key(2, 7000, 100, 0, 0, 0), Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20),
         Key(5, 7001, 8000, 0, 0, 0), Key(6, 7005, 1000, 0, 0, 1), Key(7, 7005, 2000, 0, 0, 2),
         Key(8, 7005, 3000, 0, 0, 3), Key(9, 7006, 100, 0, 0, 4), Key(10, 7006, 0, 0, 0, 0), Key(11, 7007, 0, 0, 0, 0),
         Key(12, 7007, 1000, 1, 2, 3), Key(13, 7007, 2000, 0, 0, 0)});
    Record(7001, 11, {});
    Record(7005, 11, {});
    Record(7009, 11, {});
    auto* lift = Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}});
    ASSERT_NE(lift, nullptr);
    auto* b = dynamic_cast<CGGameObject_C_Type_Transport*>(lift->m_baseObj);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_numKeys, 3u);
    EXPECT_TRUE(MovementIsTransportListed(lift));
    EXPECT_EQ(lift->GetModelFileName(), nullptr);
    struct Case {
        uint32_t time;
        float z;
    };
    const Case cases[] = {{0, 5}, {1000, 10}, {4000, 25}, {6000, 15}, {7999, 5.005f}, {8000, 5}, {8000 * 7 + 2000, 15}};
    for (const Case& c : cases) {
        b->UpdateMovement(c.time, 0.5f);
        EXPECT_NEAR(lift->GetPosition().z, c.z, 1e-3f) << c.time;
        EXPECT_FLOAT_EQ(lift->GetPosition().x, 50.0f);
    }
    // Speed and direction of a step; a step that does not move keeps the direction.
    b->UpdateMovement(1000, 1.0f);
    b->UpdateMovement(2000, 1.0f);
    EXPECT_NEAR(b->m_speed, 5.0f, 1e-4f);
    EXPECT_NEAR(b->m_direction.z, 1.0f, 1e-6f);
    EXPECT_NEAR(lift->GetCurrentMoveVector().z, 5.0f, 1e-4f);
    b->UpdateMovement(5000, 1.0f);
    b->UpdateMovement(6000, 1.0f);
    EXPECT_NEAR(b->m_direction.z, -1.0f, 1e-6f);
    b->UpdateMovement(6000, 1.0f);
    EXPECT_EQ(b->m_speed, 0.0f);
    EXPECT_NEAR(b->m_direction.z, -1.0f, 1e-6f);
    // No time passed: no speed instead of a division by zero.
    b->UpdateMovement(7000, 0.0f);
    EXPECT_EQ(b->m_speed, 0.0f);

    // The offset turns with GAMEOBJECT_ROTATION (a quarter turn about x).
    float s = std::sqrt(0.5f);
    auto* turned = Make(kTurnedLift, 11, 7001, 50, 60, 5,
                        {{"GAMEOBJECT_ROTATION", objwrite::FloatBits(s), 0}, {"GAMEOBJECT_FLAGS", 0x8}});
    {
        objwrite::UpdateWriter w;
        w.Values(ID_GAMEOBJECT, kTurnedLift, {{"GAMEOBJECT_ROTATION", objwrite::FloatBits(s), 3}});
        Apply(w);
    }
    turned->m_baseObj->UpdateMovement(4000, 1.0f);
    EXPECT_NEAR(turned->GetPosition().y, 40.0f, 1e-3f);
    EXPECT_NEAR(turned->GetPosition().z, 5.0f, 1e-3f);
    // A third of a turn about (1, 1, 1) takes the offset (x, y, z) to (z, x, y).
    Record(7007, 11, {});
    auto* tilted =
        Make(0xF120000000007007ull, 11, 7007, 50, 60, 5, {{"GAMEOBJECT_ROTATION", objwrite::FloatBits(0.5f), 0}});
    {
        objwrite::UpdateWriter w;
        w.Values(ID_GAMEOBJECT, 0xF120000000007007ull,
                 {{"GAMEOBJECT_ROTATION", objwrite::FloatBits(0.5f), 1},
                  {"GAMEOBJECT_ROTATION", objwrite::FloatBits(0.5f), 2},
                  {"GAMEOBJECT_ROTATION", objwrite::FloatBits(0.5f), 3}});
        Apply(w);
    }
    tilted->m_baseObj->UpdateMovement(1000, 1.0f);
    EXPECT_NEAR(tilted->GetPosition().x, 53.0f, 1e-3f);
    EXPECT_NEAR(tilted->GetPosition().y, 61.0f, 1e-3f);
    EXPECT_NEAR(tilted->GetPosition().z, 7.0f, 1e-3f);

    // Keys that do not start at 0: before the first one the first key holds,
    // and the search ends after one round of the keys.
    auto* late = Make(0xF120000000007005ull, 11, 7005, 0, 0, 0);
    late->m_baseObj->UpdateMovement(500, 1.0f);
    EXPECT_NEAR(late->GetPosition().z, 1.0f, 1e-4f);
    late->m_baseObj->UpdateMovement(1500, 1.0f);
    EXPECT_NEAR(late->GetPosition().z, 1.5f, 1e-4f);
    // A last key at time 0: no loop to reduce by, and the pair that holds
    // the time wraps from the last key to the first.
    Record(7006, 11, {});
    auto* wrapped = Make(0xF120000000007006ull, 11, 7006, 0, 0, 0);
    wrapped->m_baseObj->UpdateMovement(50, 1.0f);
    EXPECT_NEAR(wrapped->GetPosition().z, 2.0f, 1e-4f);
    // A create block with the server's time (0, applied at client time 5000):
    // the lift runs on the server's clock.
    auto* synced = Make(0xF120000000007008ull, 11, 7001, 0, 0, 0, {}, 0.0f, 2);
    EXPECT_EQ(synced->m_timeOffset, uint32_t(-5000));
    synced->m_baseObj->UpdateMovement(5000 + 1000, 1.0f);
    EXPECT_NEAR(synced->GetPosition().z, 5.0f, 1e-4f);
    // An entry without keys stays where it was put, with a message.
    auto* none = Make(0xF120000000007009ull, 11, 7009, 1, 2, 3);
    none->m_baseObj->UpdateMovement(1234, 1.0f);
    EXPECT_FLOAT_EQ(none->GetPosition().z, 3.0f);
    EXPECT_TRUE(Said("No key frames found for transport (entry ID: 7009)"));

    // A place or rotation the server wrote that is not numbers: the lift
    // stays on the map (0 for the component) and keeps moving.
    {
        objwrite::UpdateWriter w;
        w.Values(ID_GAMEOBJECT, kTurnedLift,
                 {{"GAMEOBJECT_POS_X", 0x7FC00000},
                  {"GAMEOBJECT_POS_Y", 0x7F800000},
                  {"GAMEOBJECT_ROTATION", 0x7FC00000, 1}});
        Apply(w);
    }
    turned->m_baseObj->UpdateMovement(1000, 1.0f);
    turned->m_baseObj->UpdateMovement(2000, 1.0f);
    EXPECT_FLOAT_EQ(turned->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(turned->GetPosition().y, 0.0f);
    EXPECT_NEAR(turned->GetPosition().z, 15.0f, 1e-3f);
    EXPECT_NEAR(static_cast<CGGameObject_C_Type_Transport*>(turned->m_baseObj)->m_speed, 5.0f, 1e-3f);
    // The movement pass moves every listed transport; out of range it leaves the list.
    MovementMoveTransports(4000, 1.0f);
    EXPECT_NEAR(lift->GetPosition().z, 25.0f, 1e-3f);
    OutOfRange(kLift);
    EXPECT_FALSE(MovementIsTransportListed(lift));
}

TEST_F(TransportTest, ShipFollowsItsTwoLegPath) {
    Reload(g_taxiPathNodeDB, PathNodes());
    Record(8100, 15, {40, 10, 5});
    auto* ship = Make(kShip, 15, 8100, 0, 0, 0, {{"GAMEOBJECT_FLAGS", 0x8}});
    ASSERT_NE(ship, nullptr);
    auto* b = dynamic_cast<CGGameObject_C_Type_MapObjTransport*>(ship->m_baseObj);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_path.m_totalTime, 11000u);
    EXPECT_TRUE(MovementIsTransportListed(ship));
    struct Case {
        uint32_t time;
        float x;
        SHIP_MOVE_STATE state;
    };
    const Case cases[] = {
        {0, 10.0f, SHIP_MOVE_MOVING},  // the first segment starts at cruising speed
        {1000, 20.0f, SHIP_MOVE_MOVING},
        {2000, 27.5f, SHIP_MOVE_DECELERATING},
        {3000, 30.0f, SHIP_MOVE_STOPPED},  // at the stop
        {7999, 30.0f, SHIP_MOVE_STOPPED},
        {9000, 32.5f, SHIP_MOVE_ACCELERATING},  // leaving the stop from rest
        {9999, 40.0f, SHIP_MOVE_ACCELERATING},  // the ramp ends at the leg's end
        {11000 + 1000, 20.0f, SHIP_MOVE_MOVING},
    };
    for (const Case& c : cases) {
        b->UpdateMovement(c.time, 0.1f);
        EXPECT_NEAR(ship->GetPosition().x, c.x, 0.02f) << c.time;
        EXPECT_NEAR(ship->GetPosition().y, 0.0f, 1e-3f) << c.time;
        EXPECT_EQ(b->m_moveState, uint32_t(c.state)) << c.time;
        EXPECT_EQ(b->m_lastLeg, 0u);
    }
    EXPECT_NEAR(ship->GetFacing(), kPi, 1e-4f);

    // The second leg lies on map 4: the ship keeps its place and remembers the leg.
    CGPlayer_C* hero = MakeHero(20, 0, 0);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->m_move.ForceSetTransport(kShip), 1);
    b->UpdateMovement(10500, 0.1f);
    EXPECT_NEAR(ship->GetPosition().x, 20.0f, 0.02f);
    EXPECT_EQ(b->m_lastLeg, 1u);
    EXPECT_EQ(b->m_legPreloads, 0u);
    // Before the ship has played a sequence, coming back loads nothing.
    b->UpdateMovement(11000 + 500, 0.1f);
    EXPECT_EQ(b->m_lastLeg, 0u);
    EXPECT_EQ(b->m_legPreloads, 0u);
    b->UpdateMovement(10500, 0.1f);
    ASSERT_EQ(b->m_lastLeg, 1u);
    // Back on this map with the player aboard, once the ship has played a
    // sequence: the world is loaded around the player, once.
    // The loading screen shows the crossing while the world loads.
    static uint32_t s_shown, s_hidden, s_shownLeg;
    s_shown = 0, s_hidden = 0, s_shownLeg = 99;
    SHIPLEGSCREEN legScreen;
    legScreen.show = [](uint32_t, uint32_t leg) { ++s_shown, s_shownLeg = leg; };
    legScreen.hide = [] { ++s_hidden; };
    TransportSetLegScreen(&legScreen);
    b->m_lastSequence = SHIP_MOVE_MOVING;
    b->UpdateMovement(11000 + 500, 0.1f);
    TransportSetLegScreen(nullptr);
    EXPECT_EQ(b->m_lastLeg, 0u);
    EXPECT_EQ(b->m_legPreloads, 1u);
    EXPECT_EQ(s_shown, 1u);
    EXPECT_EQ(s_hidden, 1u);
    EXPECT_EQ(s_shownLeg, 0u);
    EXPECT_NEAR(ship->GetPosition().x, 15.0f, 0.02f);
    b->UpdateMovement(11000 + 600, 0.1f);
    EXPECT_EQ(b->m_legPreloads, 1u);
    // Without the player aboard a leg change loads nothing.
    hero->m_move.ForceSetTransport(0);
    b->UpdateMovement(10500, 0.1f);
    b->UpdateMovement(11000 + 500, 0.1f);
    EXPECT_EQ(b->m_legPreloads, 1u);
    // The world loads around the unit the camera follows: with a camera on
    // another unit, the player aboard loads nothing; followed, it does.
    GameUIRecorder ui;
    ui.camera = true;
    ui.cameraTarget = kCrate;
    ASSERT_EQ(hero->m_move.ForceSetTransport(kShip), 1);
    for (uint64_t followed : {kCrate, kHero}) {
        ui.cameraTarget = followed;
        b->UpdateMovement(10500, 0.1f);
        b->UpdateMovement(11000 + 500, 0.1f);
    }
    EXPECT_EQ(b->m_legPreloads, 2u);
    // On the second leg's map the ship goes along y, and faces with it.
    ClntObjMgrSetMapID(4);
    b->UpdateMovement(10500, 0.1f);
    EXPECT_NEAR(ship->GetPosition().x, 100.0f, 0.02f);
    EXPECT_NEAR(ship->GetPosition().y, 15.0f, 0.02f);
    EXPECT_NEAR(ship->GetFacing(), 3 * kPi / 2, 1e-4f);
    ClntObjMgrSetMapID(kMap);
}

TEST_F(TransportTest, ShipWithoutASchedule) {
    Reload(g_taxiPathNodeDB, PathNodes());
    Record(8101, 15, {40, 0, 5});   // no speed
    Record(8102, 15, {42, 10, 5});  // a path of two points
    auto* slow = Make(kShip, 15, 8101, 7, 8, 9);
    auto* flat = Make(kShip + 1, 15, 8102, 7, 8, 9);
    for (CGGameObject_C* ship : {slow, flat}) {
        ASSERT_NE(ship, nullptr);
        ship->m_baseObj->UpdateMovement(5000, 1.0f);
        EXPECT_FLOAT_EQ(ship->GetPosition().x, 7.0f);
    }
}

TEST_F(TransportTest, PassengersRideInTheTransportFrame) {
    Reload(g_transportAnimationDB,
           {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20), Key(5, 7001, 8000, 0, 0, 0)});
    Record(7001, 11, {});
    Record(7100, 3, {});
    auto* lift = Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}}, kPi / 2);
    auto* crate = Make(kCrate, 3, 7100, 50, 60, 5);
    ASSERT_NE(lift, nullptr);
    ASSERT_NE(crate, nullptr);
    lift->m_baseObj->UpdateMovement(0, 1.0f);
    CGPlayer_C* hero = MakeHero(52, 60, 5);
    ASSERT_NE(hero, nullptr);
    CMovement& m = hero->m_move;
    EXPECT_EQ(MovementGameObjIsTransport(kLift), uint32_t(GO_FLAG_TRANSPORT));
    EXPECT_EQ(MovementGameObjIsTransport(kCrate), 0u);
    EXPECT_EQ(MovementGameObjIsTransport(0x1234), 0u);

    // Not a transport: refused, nothing changes.
    EXPECT_EQ(m.ForceSetTransport(kCrate), 0);
    EXPECT_EQ(m.m_transport, 0u);
    // Boarding: the place and facing in the lift's frame (facing 0 on a lift
    // facing pi/2 is 3pi/2), heights too; the world place is where it was.
    m.m_fallStartElevation = 9.0f;
    ASSERT_EQ(m.ForceSetTransport(kLift), 1);
    EXPECT_NEAR(m.m_fallStartElevation, 4.0f, 1e-4f);  // the lift stands at z 5
    EXPECT_EQ(m.m_transport, kLift);
    EXPECT_NEAR(m.m_position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(m.m_position.y, -2.0f, 1e-4f);
    EXPECT_NEAR(m.m_position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(m.m_facing, 3 * kPi / 2, 1e-5f);
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-4f);
    EXPECT_NEAR(hero->GetFacing(), 2 * kPi, 1e-5f);  // 3pi/2 + pi/2 stays 2pi
    EXPECT_TRUE(m.IsAwaitingLoad());                 // the lift's map object is not there
    auto* b = static_cast<CGGameObject_C_Type_Transport*>(lift->m_baseObj);
    EXPECT_EQ(b->Passengers().Head(), &m);
    // Only the active mover tells the server.
    EXPECT_EQ(hero->m_lastSentFacing, -10.0f);
    // The same transport again changes nothing.
    EXPECT_EQ(m.ForceSetTransport(kLift), 0);
    // Leaving while inside the lift is refused (no map object: all inside).
    EXPECT_EQ(m.SetTransport(0), 0);
    EXPECT_EQ(m.m_transport, kLift);

    // The lift rises: the passenger's world place rises with it.
    lift->m_baseObj->UpdateMovement(4000, 1.0f);
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-3f);
    EXPECT_NEAR(hero->GetPosition().z, 25.0f, 1e-3f);
    // Its movement status carries the world place and facing beside the
    // ones in the lift's frame.
    CMovementStatus status;
    m.GetMoveStatus(0, status);
    EXPECT_NEAR(status.position.x, 52.0f, 1e-3f);
    EXPECT_NEAR(status.position.z, 25.0f, 1e-3f);
    EXPECT_NEAR(status.facing, 2 * kPi, 1e-5f);
    EXPECT_NEAR(status.transportPosition.y, -2.0f, 1e-4f);
    EXPECT_NEAR(status.transportFacing, 3 * kPi / 2, 1e-5f);
    // The transport decides the transport bit, whatever the mover's own
    // flags say; the world facing is brought back into 0 to 2pi.
    EXPECT_EQ(m.m_moveFlags & MOVEFLAG_ONTRANSPORT, 0u);
    EXPECT_EQ(status.flags & MOVEFLAG_ONTRANSPORT, uint32_t(MOVEFLAG_ONTRANSPORT));
    EXPECT_EQ(status.transport, kLift);
    const float boarded = m.m_facing;
    for (const auto& [own, world] : {std::pair{3 * kPi / 2 + 0.1f, 0.1f}, std::pair{-kPi / 2 - 0.1f, 2 * kPi - 0.1f}}) {
        m.m_facing = own;
        m.GetMoveStatus(0, status);
        EXPECT_NEAR(status.facing, world, 1e-5f) << own;
    }
    m.m_facing = boarded;
    // Getting off restores world coordinates.
    ASSERT_EQ(m.ForceSetTransport(0), 1);
    EXPECT_NEAR(m.m_position.x, 52.0f, 1e-3f);
    EXPECT_NEAR(m.m_position.z, 25.0f, 1e-3f);
    EXPECT_NEAR(m.m_facing, 2 * kPi, 1e-5f);
    EXPECT_FALSE(m.IsAwaitingLoad());
    EXPECT_EQ(b->Passengers().Head(), nullptr);

    // The lift leaves range with the passenger aboard: it is let off where it
    // stands in the world.
    ASSERT_EQ(m.ForceSetTransport(kLift), 1);
    lift->m_baseObj->UpdateMovement(6000, 1.0f);
    m.m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING);  // standing on the deck
    OutOfRange(kLift);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_NEAR(m.m_position.z, 15.0f, 1e-3f);
    EXPECT_NEAR(m.m_position.x, 52.0f, 1e-3f);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FALLING);  // and falls from there
}

// A passenger teleported off its lift leaves the lift's passenger list: the
// lift's later moves and its leaving range no longer carry it.
TEST_F(TransportTest, ATeleportedPassengerLeavesItsTransport) {
    CGPlayer_C* hero = HeroOnLift(kPi / 2);
    ASSERT_NE(hero, nullptr);
    CMovement& m = hero->m_move;
    auto* b = static_cast<CGGameObject_C_Type_Transport*>(GameObjectPtr(kLift)->m_baseObj);
    ASSERT_EQ(b->Passengers().Head(), &m);
    m.Teleport(NVeltrax::C3Vector(300, 400, 20), 1.0f);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_EQ(b->Passengers().Head(), nullptr);
    EXPECT_FALSE(m.IsAwaitingLoad());
    b->UpdateMovement(4000, 1.0f);
    OutOfRange(kLift);
    EXPECT_NEAR(m.m_position.x, 300.0f, 1e-3f);
    EXPECT_NEAR(m.m_position.y, 400.0f, 1e-3f);
    EXPECT_NEAR(m.m_facing, 1.0f, 1e-6f);
}

TEST_F(TransportTest, AReceivedRecordCarriesTheTransportFrame) {
    Reload(g_transportAnimationDB, {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20)});
    Record(7001, 11, {});
    Record(7100, 3, {});
    auto* lift = Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}}, kPi / 2);
    Make(kCrate, 3, 7100, 50, 60, 5);
    lift->m_baseObj->UpdateMovement(0, 1.0f);
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    CMovement& m = hero->m_move;
    CMovementStatus s;
    s.time = 5000;
    s.flags = MOVEFLAG_ONTRANSPORT;
    s.transport = kLift;
    s.transportPosition = NVeltrax::C3Vector(0, -2, 0);
    s.transportFacing = 3 * kPi / 2;
    s.position = NVeltrax::C3Vector(52, 60, 5);
    m.UpdateStatus(5000, s);
    EXPECT_EQ(m.m_transport, kLift);
    EXPECT_NEAR(m.m_position.y, -2.0f, 1e-5f);
    EXPECT_NEAR(m.m_facing, 3 * kPi / 2, 1e-5f);
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-4f);
    EXPECT_NEAR(hero->GetPosition().y, 60.0f, 1e-4f);
    auto* b = static_cast<CGGameObject_C_Type_Transport*>(lift->m_baseObj);
    EXPECT_EQ(b->Passengers().Head(), &m);
    // A record naming something that is not a transport, or none: the world place.
    s.transport = kCrate;
    s.position = NVeltrax::C3Vector(70, 60, 5);
    m.UpdateStatus(5000, s);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_FLOAT_EQ(hero->GetPosition().x, 70.0f);
    EXPECT_EQ(b->Passengers().Head(), nullptr);
}

uint32_t s_clock = 0;

// A facing the player sets is a world angle: on a transport the mover
// keeps it in the transport's frame, less the transport's facing.
TEST_F(TransportTest, ASetFacingOnATransportIsKeptInItsFrame) {
    ASSERT_NE(Lift(kTurnedLift, 1.0f), nullptr);
    CGPlayer_C* hero = MakeHero(52, 60, 5);
    CMovement& m = hero->m_move;
    ASSERT_EQ(m.ForceSetTransport(kTurnedLift), 1);
    m.m_moveFlags |= MOVEFLAG_TURN_LEFT;
    m.SetFacing(1.5f);
    EXPECT_NEAR(m.m_facing, 0.5f, 1e-6f);
    EXPECT_NEAR(hero->GetFacing(), 1.5f, 1e-6f);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_TURN_LEFT);
    // Below the transport's facing the difference wraps into [0, 2 pi].
    m.SetFacing(0.25f);
    EXPECT_NEAR(m.m_facing, 0.25f - 1.0f + 2 * kPi, 1e-5f);
}

// A received status that names a transport joins it (first in its list),
// its place already in the transport's frame; one that names none leaves
// it, and the lift's later going takes the mover nowhere.
TEST_F(TransportTest, AStatusEventJoinsAndLeavesTheTransportItNames) {
    auto* lift = Lift(kLift, kPi / 2);
    ASSERT_NE(lift, nullptr);
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    CMovement& m = hero->m_move;
    auto* b = static_cast<CGGameObject_C_Type_Transport*>(lift->m_baseObj);
    CPlayerMoveEvent e;
    e.hasStatus = 1;
    e.transport = kLift;
    e.position = NVeltrax::C3Vector(0, -2, 0);
    e.facing = 3 * kPi / 2;
    m.HeartBeat(e);
    EXPECT_EQ(m.m_transport, kLift);
    EXPECT_EQ(b->Passengers().Head(), &m);
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-4f);
    EXPECT_NEAR(hero->GetPosition().y, 60.0f, 1e-4f);
    EXPECT_NEAR(hero->GetPosition().z, 5.0f, 1e-4f);

    e.transport = 0;
    e.position = NVeltrax::C3Vector(52, 60, 5);
    e.facing = 0.0f;
    m.m_moveFlags |= MOVEFLAG_AWAITING_LOAD;
    m.HeartBeat(e);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_EQ(b->Passengers().Head(), nullptr);
    EXPECT_FALSE(m.IsAwaitingLoad());
    lift->m_baseObj->UpdateMovement(4000, 1.0f);
    OutOfRange(kLift);
    EXPECT_NEAR(m.m_position.x, 52.0f, 1e-4f);
    EXPECT_NEAR(m.m_position.y, 60.0f, 1e-4f);
    EXPECT_NEAR(m.m_position.z, 5.0f, 1e-4f);
}

// A record on a transport keeps the step-up height in the transport's
// frame: lowered by the record's world z less its z in that frame.
// A record off the transport ends the wait for its load, and the next pass
// moves the mover.
TEST_F(TransportTest, ARecordTakesTheTransportFrameAndLeavesIt) {
    s_clock = 20000;
    EventSetClock([] { return s_clock; });
    CMovementGlobals* g = MovementGetGlobals();
    g->lastUpdateTime = g->currUpdateTime = s_clock;
    g->ignoreObstacles = true;  // no ground here: nothing falls
    ASSERT_NE(Lift(kLift, kPi / 2), nullptr);
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    CMovement& m = hero->m_move;
    CMovementStatus s;
    s.time = 100;
    s.flags = MOVEFLAG_ONTRANSPORT;
    s.transport = kLift;
    s.transportPosition = NVeltrax::C3Vector(0, -2, 5);
    s.transportFacing = 0.0f;
    s.position = NVeltrax::C3Vector(52, 60, 105);
    s.stepUpStartElevation = 104.0f;
    m.m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING);  // standing, though no ground is loaded
    m.UpdateStatus(s_clock, s);
    ASSERT_EQ(m.m_transport, kLift);
    EXPECT_FLOAT_EQ(m.m_stepUpStartElevation, 4.0f);
    EXPECT_FLOAT_EQ(m.m_fallStartElevation, 5.0f);
    m.m_moveFlags |= MOVEFLAG_AWAITING_LOAD;

    s.flags = MOVEFLAG_FORWARD;
    s.transport = 0;
    s.position = NVeltrax::C3Vector(70, 60, 5);
    s.stepUpStartElevation = 5.0f;
    m.m_lastStatusLocalTime = s_clock - 100;  // the first record's, on this test's clock
    m.OnMoveStart(s_clock, s, true);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_FALSE(m.IsAwaitingLoad());
    EXPECT_FLOAT_EQ(m.m_stepUpStartElevation, 5.0f);
    s_clock += 500;
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_GT(hero->GetPosition().x, 71.0f);
    MovementGetGlobals()->ignoreObstacles = false;
    EventSetClock(nullptr);
}

TEST_F(TransportTest, AReceivedRecordWithAFarStamp) {
    CGPlayer_C* hero = MakeHero(1, 2, 3);
    CMovement& m = hero->m_move;
    m.m_moveFlags |= MOVEFLAG_FORWARD;
    CMovementGlobals* g = MovementGetGlobals();
    g->lastUpdateTime = 1000;
    m.m_lastStatusLocalTime = 1000 + 0x7FFFFFF0u;
    m.m_lastStatusServerTime = 0;
    CMovementStatus s;
    s.time = 0x7FFFFFF0u;
    s.position = NVeltrax::C3Vector(4, 5, 6);
    m.UpdateStatus(1000, s);  // the stamps' difference does not overflow
    EXPECT_FLOAT_EQ(m.m_position.x, 4.0f);
}

// A passenger's facets are asked around its place in the world, ahead of it
// in the world's directions, and come back in its transport's frame, so
// that it stands on a moving deck as on still ground. A ghost asks for the
// facets that let ghosts through.
TEST_F(TransportTest, APassengersFacetsAreAskedInTheWorldAndKeptInItsFrame) {
    static CAaBox s_box;
    static std::vector<uint32_t> s_flags;
    s_flags.clear();
    CGPlayer_C* hero = HeroOnLift(kPi / 2);
    ASSERT_NE(hero, nullptr);
    CMovement& m = hero->m_move;
    MovementSetFacetQuery([](const CAaBox& box, CWFacetData* out, uint32_t flags) {
        s_box = box;
        s_flags.push_back(flags);
        out->Empty();
        out->AddFacet(NVeltrax::C3Vector(52, 61, 5), NVeltrax::C3Vector(51, 60, 5), NVeltrax::C3Vector(53, 59, 5));
        out->FillGuids(kLift);
        return true;
    });
    // Ahead in the lift's frame is +y in the world.
    ASSERT_TRUE(m.GetMoveFacets(1.0f, 0, 100, NVeltrax::C3Vector(1, 0, 0)));
    EXPECT_LT(s_box.b.x, 52.0f);
    EXPECT_GT(s_box.t.x, 52.0f);
    EXPECT_LT(s_box.t.x, 53.5f);
    EXPECT_LT(s_box.b.y, 60.0f);
    EXPECT_GT(s_box.t.y, 61.0f);
    EXPECT_LT(s_box.b.z, 5.0f);
    EXPECT_GT(s_box.t.z, 5.0f);
    CWFacetData& f = MovementMoveFacets();
    ASSERT_EQ(f.facets.Count(), 1u);
    const NVeltrax::CFacet& deck = f.facets[0];
    EXPECT_NEAR(deck.vertices[0].x, 1.0f, 1e-4f);
    EXPECT_NEAR(deck.vertices[0].y, -2.0f, 1e-4f);
    EXPECT_NEAR(deck.vertices[0].z, 0.0f, 1e-4f);
    EXPECT_NEAR(deck.plane.n.z, 1.0f, 1e-5f);
    EXPECT_NEAR(deck.plane.d, 0.0f, 1e-4f);
    ASSERT_EQ(s_flags.size(), 1u);
    EXPECT_EQ(s_flags[0] & 0x8000u, 0u);
    hero->m_playerData[PLAYER_BYTES_2] |= 0x10;
    ASSERT_TRUE(m.GetMoveFacets(1.0f, 0, 100, NVeltrax::C3Vector(1, 0, 0)));
    ASSERT_EQ(s_flags.size(), 2u);
    EXPECT_EQ(s_flags[1] & 0x8000u, 0x8000u);
    // A unit no player moves also meets the geometry players pass through,
    // and walks steeper slopes.
    hero->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
    for (const auto& [flags, query] : {std::pair{0x8u, 0x111u}, std::pair{0x0u, 0x2111u}}) {
        hero->m_unit[UNIT_FIELD_FLAGS] = (hero->m_unit[UNIT_FIELD_FLAGS] & ~0x8u) | flags;
        s_flags.clear();
        ASSERT_TRUE(m.GetMoveFacets(1.0f, 0, 100, NVeltrax::C3Vector(1, 0, 0)));
        ASSERT_EQ(s_flags.size(), 1u);
        EXPECT_EQ(s_flags[0], query) << flags;
        // A slope of 60 degrees is ground for a creature, not for a player.
        EXPECT_EQ(m.IsWalkable(0.5f), flags == 0) << flags;
    }
    MovementSetFacetQuery(nullptr);
    m.ForceSetTransport(0);
}

// A mover that walks onto a transport's deck, or lands on it, rides the
// transport from there: the deck's facets carry the lift's GUID.
TEST_F(TransportTest, WalkingOrLandingOnADeckBoardsItsTransport) {
    auto* lift = Lift(kLift, kPi / 2);
    ASSERT_NE(lift, nullptr);
    CGPlayer_C* hero = MakeHero(52, 60, 5.01f);
    ASSERT_NE(hero, nullptr);
    CMovement& m = hero->m_move;
    MovementSetFacetQuery([](const CAaBox&, CWFacetData* out, uint32_t) {
        out->Empty();
        out->AddFacet(NVeltrax::C3Vector(40, 50, 5), NVeltrax::C3Vector(70, 50, 5), NVeltrax::C3Vector(55, 80, 5));
        out->FillGuids(kLift);
        return true;
    });
    m.m_moveFlags = 0;
    m.CollideRequestMove(0, 100, NVeltrax::C3Vector(0.2f, 0, 0));
    EXPECT_EQ(m.m_transport, kLift);
    EXPECT_NEAR(hero->GetPosition().x, 52.2f, 1e-3f);
    EXPECT_NEAR(hero->GetPosition().z, 5.0f, 1e-3f);
    ASSERT_EQ(m.ForceSetTransport(0), 1);
    // Dropping onto the deck from a little above it.
    m.m_position = NVeltrax::C3Vector(52, 60, 5.05f);
    m.StartFalling();
    m.CollideRequestMove(0, 200, NVeltrax::C3Vector(0, 0, 0));
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FALLING);
    EXPECT_EQ(m.m_transport, kLift);
    EXPECT_NEAR(hero->GetPosition().z, 5.0f, 1e-3f);
    MovementSetFacetQuery(nullptr);
    m.ForceSetTransport(0);
}

TEST_F(TransportTest, TheMovementPassMovesTransportsAndDropsFallingPassengers) {
    s_clock = 8000u * 100000u + 1000u;  // one second into a lap of the lift
    EventSetClock([] { return s_clock; });
    CMovementGlobals* g = MovementGetGlobals();
    g->lastUpdateTime = g->currUpdateTime = s_clock - 500;
    Reload(g_transportAnimationDB,
           {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20), Key(5, 7001, 8000, 0, 0, 0)});
    Record(7001, 11, {});
    CGGameObject_C* lift = Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}}, kPi / 2);
    // The pass moves the lift before anyone boards.
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_NEAR(lift->GetPosition().z, 10.0f, 1e-3f);
    CGPlayer_C* hero = MakeHero(52, 60, 10);
    CGUnit_C::m_activeMover = kHero;
    CMovement& m = hero->m_move;
    m.m_direction = NVeltrax::C3Vector(1, 0, 0);
    // Boarding is told to the server at once: the active mover's heartbeat
    // goes out with its status (its facing is the one last sent).
    hero->m_lastSentFacing = -10.0f;
    ASSERT_EQ(m.ForceSetTransport(kLift), 1);
    EXPECT_NEAR(hero->m_lastSentFacing, hero->GetFacing(), 1e-5f);
    // The heading turns into the lift's frame too.
    EXPECT_NEAR(m.m_direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.m_direction.y, -1.0f, 1e-5f);
    EXPECT_NEAR(m.m_direction2d.y, -1.0f, 1e-5f);
    s_clock += 1000;
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_NEAR(lift->GetPosition().z, 15.0f, 1e-3f);
    EXPECT_NEAR(hero->GetPosition().z, 15.0f, 1e-3f);
    // The lift leaves range: the active mover's fall is queued, and it is
    // let off at its world place.
    EXPECT_FALSE(m.m_moveQueue.HasEntries());
    OutOfRange(kLift);
    EXPECT_TRUE(m.m_moveQueue.HasEntries());
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_NEAR(m.m_position.z, 15.0f, 1e-3f);
    CGUnit_C::m_activeMover = 0;
    EventSetClock(nullptr);
}

TEST_F(TransportTest, AVanishedTransportLetsItsPassengersGo) {
    Reload(g_transportAnimationDB, {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20)});
    Record(7001, 11, {});
    Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}});
    CGPlayer_C* hero = MakeHero(52, 60, 5);
    CMovement& m = hero->m_move;
    ASSERT_EQ(m.ForceSetTransport(kLift), 1);
    objwrite::Bytes d = objwrite::UpdateWriter::Destroy(kLift);
    CDataStore store(d.data(), uint32_t(d.size()));
    OnObjectDestroy(nullptr, 170, 5000, &store);
    EXPECT_EQ(GameObjectPtr(kLift), nullptr);
    EXPECT_EQ(m.m_transport, 0u);
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-3f);
    EXPECT_EQ(MovementTransportCount(), 0u);
    // A record naming a transport that is not there reads as the world.
    m.m_transport = kLift;
    EXPECT_NEAR(hero->GetPosition().x, 52.0f, 1e-3f);
    EXPECT_EQ(m.ForceSetTransport(0), 1);
    EXPECT_EQ(m.m_transport, 0u);
}

}  // namespace

namespace {

// The active player's loading screen goes with its first display pass,
// except while it stands on a map-object transport whose world object has
// not loaded (a lift, another kind of transport, lets it go at once).
TEST_F(TransportTest, TheLoadingScreenWaitsForAShipStillLoading) {
    static bool s_drawing = false;
    static int s_offs = 0;
    GAMEUIIMPORTS imports;
    imports.loadingScreenDrawing = [] { return s_drawing; };
    imports.loadingScreenDisable = [] { ++s_offs; };
    GameUISetImports(&imports);
    Reload(g_taxiPathNodeDB, PathNodes());
    Record(8101, 15, {40, 0, 5});
    Record(7001, 11, {});
    ASSERT_NE(Make(kShip, 15, 8101, 7, 8, 9), nullptr);
    ASSERT_NE(Make(kLift, 11, 7001, 50, 60, 5, {{"GAMEOBJECT_FLAGS", 0x8}}), nullptr);
    CGPlayer_C* hero = MakeHero(7, 8, 9);
    ASSERT_NE(hero, nullptr);
    const struct {
        const char* what;
        bool drawing;
        uint64_t transport;
        int offs;
    } cases[] = {
        {"on the ground", true, 0, 1},
        {"nothing drawing", false, 0, 0},
        {"on a ship still loading", true, kShip, 0},
        {"on a lift", true, kLift, 1},
    };
    for (const auto& c : cases) {
        s_drawing = c.drawing;
        s_offs = 0;
        hero->m_move.m_transport = c.transport;
        hero->UpdateDisplay(5000);
        EXPECT_EQ(s_offs, c.offs) << c.what;
    }
    hero->m_move.m_transport = 0;
    GameUISetImports(nullptr);
}

}  // namespace

namespace {

// A lift of the first pass (a transport): the blocks of its passengers reach it.
constexpr uint64_t kDeck = 0x8120000000007021ull;
constexpr uint64_t kDeckhand = 0xF130000000007011ull;
constexpr uint64_t kBosun = 0xF130000000007012ull;

// A lift turned a quarter turn, and creatures made on it at local places
// and facings.
class PassengerFacingTest : public GameObjWorld {
protected:
    void SetUp() override {
        GameObjWorld::SetUp();
        Reload(g_transportAnimationDB, {Key(3, 7001, 0, 0, 0, 0), Key(4, 7001, 4000, 0, 0, 20)});
        Record(7001, 11, {});
        CGGameObject_C* lift = MakeTransport(kDeck, 7001, 50, 60, 5, kPi / 2);
        ASSERT_NE(lift, nullptr);
        lift->m_baseObj->UpdateMovement(0, 1.0f);
        ASSERT_NEAR(MovementGetTransportFacing(kDeck), kPi / 2, 1e-6f);
    }
    // Made walking: a unit made at rest settles onto the ground at once,
    // and the lift here has no deck to stand on; Settle stops it aboard.
    static CGUnit_C* Aboard(uint64_t guid, float x, float y, float facing, std::vector<objwrite::Field> more = {}) {
        objwrite::Movement at;
        at.flags = MOVEFLAG_ONTRANSPORT | 0x1;
        at.transport = kDeck;
        at.tx = x;
        at.ty = y;
        at.tfacing = facing;
        at.x = 50.0f - y;
        at.y = 60.0f + x;
        at.z = 5.0f;
        at.facing = facing + kPi / 2;
        std::vector<objwrite::Field> f = objwrite::Base(guid, 9, {{"UNIT_FIELD_HEALTH", 10}});
        f.insert(f.end(), more.begin(), more.end());
        objwrite::UpdateWriter w;
        w.Create(ID_UNIT, guid, at, f);
        Apply(w);
        CGObject_C* o = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return o != nullptr && o->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(o) : nullptr;
    }
    // A deckhand at rest at the lift's middle, facing 1.0, its target the
    // bosun at rest 5 yards along the lift's +x.
    static CGUnit_C* IdleDeckhand() {
        CGUnit_C* bosun = Aboard(kBosun, 5.0f, 0.0f, 0.0f);
        CGUnit_C* deckhand = Aboard(kDeckhand, 0.0f, 0.0f, 1.0f, objwrite::GuidField("UNIT_FIELD_TARGET", kBosun));
        if (bosun == nullptr || deckhand == nullptr) {
            return nullptr;
        }
        Settle(bosun);
        Settle(deckhand);
        EXPECT_EQ(deckhand->m_move.m_transport, kDeck);
        EXPECT_EQ(deckhand->m_move.m_moveFlags & 0xF, 0u);
        EXPECT_NEAR(deckhand->m_smoothFacing, 1.0f, 1e-6f);
        return deckhand;
    }
    // The unit at rest where it stands on the lift.
    static void Settle(CGUnit_C* unit) {
        CMovementStatus s;
        s.time = 5000;
        s.flags = MOVEFLAG_ONTRANSPORT;
        s.transport = kDeck;
        s.transportPosition = unit->m_move.GetPosition();
        s.transportFacing = unit->m_move.GetFacing();
        s.position = unit->GetPosition();
        s.facing = unit->GetFacing();
        unit->m_move.UpdateStatus(5000, s);
    }
};

// A unit keeps its facings in the frame of the transport it rides: the
// smooth facing starts at the create block's local facing; asked for, both
// are turned into the world's frame, and the body is drawn at the display
// facing so turned; a movement block leaves the display facing alone.
TEST_F(PassengerFacingTest, FacingsAreKeptLocalAndAskedInTheWorld) {
    CGUnit_C* deckhand = Aboard(kDeckhand, 1.0f, 0.0f, 0.3f);
    ASSERT_NE(deckhand, nullptr);
    ASSERT_EQ(deckhand->m_move.m_transport, kDeck);
    EXPECT_NEAR(deckhand->m_move.GetFacing(), 0.3f, 1e-6f);
    EXPECT_NEAR(deckhand->m_smoothFacing, 0.3f, 1e-6f);
    EXPECT_NEAR(deckhand->m_displayFacing, 0.3f, 1e-6f);

    deckhand->m_smoothFacing = 0.0f;
    deckhand->m_displayFacing = 0.0f;
    EXPECT_NEAR(deckhand->GetDisplayFacing(), kPi / 2, 1e-6f);
    EXPECT_NEAR(deckhand->GetSmoothFacing(), kPi / 2, 1e-6f);
    deckhand->m_displayFacing = 0.2f;
    EXPECT_NEAR(deckhand->GetRenderFacing(), 0.2f + kPi / 2, 1e-6f);
    C44Matrix m;
    deckhand->GetWorldMatrix(&m);
    EXPECT_NEAR(std::atan2(m.m01, m.m00), 0.2f + kPi / 2, 1e-5f);

    objwrite::Movement moved;
    moved.flags = MOVEFLAG_ONTRANSPORT | 0x1;
    moved.transport = kDeck;
    moved.tx = 2.0f;
    moved.tfacing = 1.1f;
    moved.x = 50.0f;
    moved.y = 62.0f;
    moved.z = 5.0f;
    moved.facing = 1.1f + kPi / 2;
    objwrite::UpdateWriter w;
    w.Move(kDeckhand, moved);
    Apply(w);
    EXPECT_NEAR(deckhand->m_move.GetFacing(), 1.1f, 1e-6f);
    EXPECT_NEAR(deckhand->m_displayFacing, 0.2f, 1e-6f);
}

// An idle creature turns toward its target by their places on the deck:
// a target due local +x is local facing 0, whatever way the lift points.
TEST_F(PassengerFacingTest, AnIdleCreatureFacesItsTargetAcrossTheDeck) {
    CGUnit_C* deckhand = IdleDeckhand();
    ASSERT_NE(deckhand, nullptr);
    for (int i = 0; i < 60; ++i) {
        deckhand->UpdateSmoothFacing();
    }
    EXPECT_NEAR(deckhand->m_smoothFacing, 0.0f, 1e-3f);
}

// The camera that follows a unit steps its smooth facing each frame; the
// unit's own render step then leaves it: one frame turns a creature 1.0 rad
// off its target by half, not by three quarters.
TEST_F(PassengerFacingTest, AFollowedCreatureTurnsOnceAFrame) {
    CGUnit_C* deckhand = IdleDeckhand();
    ASSERT_NE(deckhand, nullptr);
    GAMEUIIMPORTS imports = GameUIImports();
    imports.activeCamera = [](uint64_t* target) {
        *target = kDeckhand;
        return true;
    };
    GameUISetImports(&imports);
    deckhand->UpdateSmoothFacing();  // the camera's step
    deckhand->UpdateRenderFacing(0);
    EXPECT_NEAR(deckhand->m_smoothFacing, 0.5f, 1e-5f);
    GameUISetImports(nullptr);
    // Not followed, the render step is the one that turns it.
    deckhand->UpdateRenderFacing(0);
    EXPECT_NEAR(deckhand->m_smoothFacing, 0.25f, 1e-5f);
}

}  // namespace
