// Local movement without a map: the move queue and its pool, the state
// changes and speeds, the idle pass's stepping, the collision volume's
// sweep on hand-made facets, the landing prediction, swimming by depth,
// and the send-time guard.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ConsoleOutput.h"
#include "objects/movement/MoveCollide.h"
#include "tests/objects/GameUIRecorder.h"
#include "tests/objects/MoveTestWorld.h"

using namespace NVeltrax;
using namespace movetest;

namespace {

std::vector<int32_t> Kinds(const CMovement& m) {
    std::vector<int32_t> out;
    for (CPlayerMoveEvent* e = m.m_moveQueue.Head(); e != nullptr; e = m.m_moveQueue.Next(e)) {
        out.push_back(e->kind);
    }
    return out;
}

std::vector<uint32_t> Times(const CMovement& m) {
    std::vector<uint32_t> out;
    for (CPlayerMoveEvent* e = m.m_moveQueue.Head(); e != nullptr; e = m.m_moveQueue.Next(e)) {
        out.push_back(e->time);
    }
    return out;
}

using MoveQueue = MoveWorld;

TEST_F(MoveQueue, OrderByTimeAcrossTheWrapWithKindsAndData) {
    CMovement& m = Move();
    m.OnMoveStartLocal(100, 1);
    m.OnMoveStopLocal(50);
    m.OnStrafeStartLocal(100, 0);
    EXPECT_EQ(Times(m), (std::vector<uint32_t>{50, 100, 100}));
    EXPECT_EQ(Kinds(m), (std::vector<int32_t>{PMOVE_EVT_STOP, PMOVE_EVT_START_FORWARD, PMOVE_EVT_START_STRAFE_RIGHT}));
    m.m_moveQueue.DiscardAll();
    m.OnTurnStartLocal(0xFFFFFFF0u, 5);
    m.OnTurnStartLocal(0x00000010u, 0);  // after the wrap: behind
    EXPECT_EQ(Kinds(m), (std::vector<int32_t>{PMOVE_EVT_START_TURN_LEFT, PMOVE_EVT_START_TURN_RIGHT}));
    m.m_moveQueue.DiscardAll();

    m.OnLaunchLocal(10, C2Vector(0.6f, 0.8f), 3.0f, 10.0f);
    CPlayerMoveEvent* e = m.m_moveQueue.Head();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, PMOVE_EVT_LAUNCH);
    EXPECT_EQ(e->verticalSpeed, -10.0f);
    EXPECT_EQ(e->value, 0.6f);
    EXPECT_EQ(e->directionY, 0.8f);
    EXPECT_EQ(e->hasStatus, 0);
    m.m_moveQueue.DiscardAll();

    CMovementStatus s;
    s.flags = 0xFFFFFFFFu;
    s.transport = 0;
    s.position = C3Vector(1, 2, 3);
    s.facing = 0.25f;
    m.AddPlayerMoveEvent(20, PMOVE_EVT_RUN_BACK_SPEED, 4.0f, &s);
    e = m.m_moveQueue.Head();
    EXPECT_EQ(e->flags, 0xBADFC5FFu);
    EXPECT_EQ(e->hasStatus, 1);
    EXPECT_EQ(e->position.y, 2.0f);
    m.m_moveQueue.DiscardAll();
    // On a transport the event keeps the transport-relative place.
    s.transport = 0xF120000000000042ull;
    s.transportPosition = C3Vector(7, 8, 9);
    s.transportFacing = 1.25f;
    s.pitch = -0.5f;
    m.AddPlayerMoveEvent(25, PMOVE_EVT_SWIM_BACK_SPEED, 1.0f, &s);
    e = m.m_moveQueue.Head();
    EXPECT_EQ(e->transport, 0xF120000000000042ull);
    EXPECT_EQ(e->position.x, 7.0f);
    EXPECT_EQ(e->facing, 1.25f);
    EXPECT_EQ(e->pitch, -0.5f);
    m.m_moveQueue.DiscardAll();

    // Every local entry point queues its own kind.
    m.m_moveFlags |= MOVEFLAG_SWIMMING;  // pitch stops are queued while swimming
    const struct {
        void (*queue)(CMovement&);
        int32_t kind;
    } entries[] = {
        {[](CMovement& x) { x.OnMoveStartLocal(1, 0); }, PMOVE_EVT_START_BACKWARD},
        {[](CMovement& x) { x.OnStrafeStartLocal(1, 1); }, PMOVE_EVT_START_STRAFE_LEFT},
        {[](CMovement& x) { x.OnStrafeStopLocal(1); }, PMOVE_EVT_STOP_STRAFE},
        {[](CMovement& x) { x.OnJumpLocal(1); }, PMOVE_EVT_JUMP},
        {[](CMovement& x) { x.OnTurnStopLocal(1); }, PMOVE_EVT_STOP_TURN},
        {[](CMovement& x) { x.OnPitchStartLocal(1, 1); }, PMOVE_EVT_START_PITCH_UP},
        {[](CMovement& x) { x.OnPitchStartLocal(1, 0); }, PMOVE_EVT_START_PITCH_DOWN},
        {[](CMovement& x) { x.OnPitchStopLocal(1); }, PMOVE_EVT_STOP_PITCH},
        {[](CMovement& x) { x.OnSetRunModeLocal(1, 2); }, PMOVE_EVT_SET_RUN_MODE},
        {[](CMovement& x) { x.OnSetRunModeLocal(1, 0); }, PMOVE_EVT_SET_WALK_MODE},
        {[](CMovement& x) { x.OnSetRawFacingLocal(1, 0.5f); }, PMOVE_EVT_SET_RAW_FACING},
        {[](CMovement& x) { x.OnSetPitchLocal(1, 0.5f); }, PMOVE_EVT_SET_PITCH},
        {[](CMovement& x) { x.OnSwimStartLocal(1); }, PMOVE_EVT_START_SWIM},
        {[](CMovement& x) { x.OnSwimStopLocal(1); }, PMOVE_EVT_STOP_SWIM},
        {[](CMovement& x) { x.OnRunSpeedChangeLocal(1, 9.0f); }, PMOVE_EVT_RUN_SPEED},
        {[](CMovement& x) { x.OnSwimSpeedChangeLocal(1, 9.0f); }, PMOVE_EVT_SWIM_SPEED},
        {[](CMovement& x) { x.OnFeatherFallLocal(1, 1); }, PMOVE_EVT_FEATHER_FALL_ON},
        {[](CMovement& x) { x.OnFeatherFallLocal(1, 0); }, PMOVE_EVT_FEATHER_FALL_OFF},
        {[](CMovement& x) { x.OnHoverLocal(1, 1); }, PMOVE_EVT_HOVER_ON},
        {[](CMovement& x) { x.OnHoverLocal(1, 0); }, PMOVE_EVT_HOVER_OFF},
        {[](CMovement& x) { x.OnTeleportLocal(1, C3Vector(1, 2, 3), 0.5f); }, PMOVE_EVT_TELEPORT},
    };
    for (const auto& entry : entries) {
        entry.queue(m);
        ASSERT_NE(m.m_moveQueue.Head(), nullptr) << entry.kind;
        EXPECT_EQ(m.m_moveQueue.Head()->kind, entry.kind);
        m.m_moveQueue.DiscardAll();
    }
    m.m_moveFlags &= ~uint32_t(MOVEFLAG_SWIMMING);

    // Water walking: on at once, nothing queued; off queues a fall.
    m.WalkOnWater(30, 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_WATER_WALK);
    EXPECT_FALSE(m.m_moveQueue.HasEntries());
    m.WalkOnWater(40, 0);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_WATER_WALK);
    EXPECT_EQ(Kinds(m), (std::vector<int32_t>{PMOVE_EVT_FALL}));
    // A kind out of range queues nothing.
    m.AddPlayerMoveEvent(50, NUM_PMOVE_EVTS);
    m.AddPlayerMoveEvent(50, -1);
    EXPECT_EQ(m.m_moveQueue.Count(), 1u);
}

// A queued status takes over all but the mover's local-only flags and its
// place; a mover awaiting its transport applies only the instant kinds and
// drops the rest, a teleport included, without moving.
TEST_F(MoveQueue, StatusesKeepTheLocalFlagsAndWaitingMoversFlushTheirQueue) {
    CMovement& m = Move();
    m.m_moveFlags = MOVEFLAG_ROOT;
    CMovementStatus s;
    s.flags = MOVEFLAG_WALK_MODE;
    s.transport = 0;
    s.position = C3Vector(3, 4, 5);
    s.facing = 0.75f;
    m.AddPlayerMoveEvent(10, PMOVE_EVT_HEARTBEAT, 0.0f, &s);
    m.UpdatePlayerMovement(10);
    EXPECT_EQ(m.m_moveFlags & (MOVEFLAG_ROOT | MOVEFLAG_WALK_MODE), uint32_t(MOVEFLAG_ROOT | MOVEFLAG_WALK_MODE));
    EXPECT_EQ(m.m_position, C3Vector(3, 4, 5));
    EXPECT_FLOAT_EQ(m.m_facing, 0.75f);

    m.m_moveFlags = MOVEFLAG_AWAITING_LOAD;
    m.OnMoveStartLocal(20, 1);
    m.OnTeleportLocal(20, C3Vector(100, 100, 100), 0.0f);
    m.OnSetRunModeLocal(20, 0);
    while (m.m_moveQueue.HasEntries()) {
        m.FlushMoveEvent();
    }
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_WALK_MODE);
    EXPECT_EQ(m.m_position, C3Vector(3, 4, 5));
    m.m_moveFlags = 0;
}

// The message a step's change of state stands for: the first changed kind
// wins, forward and backward before strafing, a new jump, then the water.
TEST_F(MoveQueue, AStepsChangeNamesItsMessage) {
    CMovement& m = Move();
    const struct {
        uint32_t before, now;
        float jump;
        int hadJump;
        uint32_t id;
    } rows[] = {
        {0, MOVEFLAG_FORWARD | MOVEFLAG_STRAFE_LEFT, 0.0f, 0, MSG_MOVE_START_FORWARD},
        {0, MOVEFLAG_BACKWARD, 0.0f, 0, MSG_MOVE_START_BACKWARD},
        {MOVEFLAG_FORWARD, 0, 0.0f, 0, MSG_MOVE_STOP},
        {0, MOVEFLAG_STRAFE_LEFT, 0.0f, 0, MSG_MOVE_START_STRAFE_LEFT},
        {0, MOVEFLAG_STRAFE_RIGHT, 0.0f, 0, MSG_MOVE_START_STRAFE_RIGHT},
        {MOVEFLAG_STRAFE_RIGHT, 0, 0.0f, 0, MSG_MOVE_STOP_STRAFE},
        {MOVEFLAG_SWIMMING, 0, -7.9555473f, 0, MSG_MOVE_JUMP},
        {MOVEFLAG_SWIMMING, 0, -7.9555473f, 1, MSG_MOVE_STOP_SWIM},
        {0, MOVEFLAG_SWIMMING, 0.0f, 0, MSG_MOVE_START_SWIM},
        {MOVEFLAG_WALK_MODE, 0, 0.0f, 0, MSG_MOVE_STOP},
    };
    for (const auto& r : rows) {
        m.m_moveFlags = r.now;
        m.m_jumpVelocity = r.jump;
        EXPECT_EQ(m.GetMoveEventMsgId(r.before, r.hadJump), r.id) << std::hex << r.before << " -> " << r.now;
    }
    m.m_moveFlags = 0;
    m.m_jumpVelocity = 0.0f;
}

TEST_F(MoveQueue, QueueAndPoolAreBoundedAndReuseEvents) {
    CMovement& m = Move();
    CMovementGlobals* g = MovementGetGlobals();
    for (uint32_t i = 0; i < MOVE_QUEUE_MAX_EVENTS + 40; ++i) {
        m.OnMoveStartLocal(i, 1);
    }
    EXPECT_EQ(m.m_moveQueue.Count(), MOVE_QUEUE_MAX_EVENTS);
    EXPECT_EQ(m.m_moveQueue.Head()->time, 0u);
    uint32_t pooled = g->pooledEvents;
    m.m_moveQueue.DiscardAll();
    EXPECT_FALSE(m.m_moveQueue.HasEntries());
    EXPECT_EQ(g->pooledEvents, pooled + MOVE_QUEUE_MAX_EVENTS);
    // A new event comes from the pool, zeroed.
    CPlayerMoveEvent* reused = g->moveEvents.Head();
    m.OnSetFacingLocal(7, 1.5f);
    EXPECT_EQ(m.m_moveQueue.Head(), reused);
    EXPECT_EQ(reused->facing, 1.5f);
    EXPECT_EQ(reused->value, 0.0f);
    m.m_moveQueue.DiscardAll();
    // The pool keeps no more than its bound.
    CPlayerMoveQueue a, b, c, d, e;
    for (CPlayerMoveQueue* q : {&a, &b, &c, &d, &e}) {
        for (uint32_t i = 0; i < MOVE_QUEUE_MAX_EVENTS; ++i) {
            q->Enqueue(MoveEventAlloc());
        }
    }
    for (CPlayerMoveQueue* q : {&a, &b, &c, &d, &e}) {
        q->DiscardAll();
    }
    EXPECT_EQ(g->pooledEvents, MOVE_EVENT_POOL_MAX);
}

// The idle pass reads the event it has just dequeued; at the pool's bound
// that event must still be live, and the oldest pooled one goes instead.
TEST_F(MoveQueue, DequeuedEventStaysReadableWhenThePoolIsFull) {
    CMovementGlobals* g = MovementGetGlobals();
    std::vector<CPlayerMoveEvent*> spare;
    for (uint32_t i = 0; i < MOVE_EVENT_POOL_MAX; ++i) {
        spare.push_back(new CPlayerMoveEvent);
    }
    for (CPlayerMoveEvent* e : spare) {
        MoveEventFree(e);
    }
    ASSERT_EQ(g->pooledEvents, MOVE_EVENT_POOL_MAX);
    CPlayerMoveQueue q;
    // Made outside the pool, so the pool stays at its bound.
    CPlayerMoveEvent* e = new CPlayerMoveEvent;
    e->time = 4242;
    e->facing = 2.5f;
    q.Enqueue(e);
    CPlayerMoveEvent* out = q.Dequeue();
    ASSERT_EQ(out, e);
    EXPECT_EQ(out->time, 4242u);
    EXPECT_EQ(out->facing, 2.5f);
    EXPECT_EQ(g->moveEvents.Head(), e);
    EXPECT_EQ(g->pooledEvents, MOVE_EVENT_POOL_MAX);
    EXPECT_FALSE(q.HasEntries());
}

using MoveState = MoveWorld;

TEST_F(MoveState, FacingSpeedsAndDirection) {
    CMovement& m = Move();
    struct Facing {
        float in, out;
    };
    for (const Facing& f : {Facing{7.0f, 0.7168145f}, Facing{-0.5f, 5.7831855f}, Facing{13.0f, 6.7168145f}}) {
        m.SetFacing(f.in);
        EXPECT_NEAR(m.m_facing, f.out, 1e-5f) << f.in;
    }
    m.SetRawFacing(7.0f);  // no wrap
    EXPECT_EQ(m.m_facing, 7.0f);

    struct Speed {
        uint32_t flags;
        float run, walk, back;
        float expected;
        float swim = 5.0f, swimBack = 3.0f;
    };
    const Speed speeds[] = {
        {MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE, 7.0f, 2.5f, 4.5f, 2.5f},
        {MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE, 7.0f, 9.0f, 4.5f, 7.0f},
        {MOVEFLAG_BACKWARD, 7.0f, 2.5f, 4.5f, 4.5f},
        {MOVEFLAG_BACKWARD, 7.0f, 2.5f, 8.0f, 7.0f},
        {MOVEFLAG_FORWARD, 7.0f, 2.5f, 4.5f, 7.0f},
        {0, 7.0f, 2.5f, 4.5f, 0.0f},
        // A start in the air goes no faster than walking.
        {MOVEFLAG_FORWARD | MOVEFLAG_AIR_MOVE_START, 7.0f, 2.5f, 4.5f, 2.5f},
        // Swimming backward: the back speed unless it is above the forward one.
        {MOVEFLAG_SWIMMING | MOVEFLAG_BACKWARD, 7.0f, 2.5f, 4.5f, 3.0f},
        {MOVEFLAG_SWIMMING | MOVEFLAG_BACKWARD, 7.0f, 2.5f, 4.5f, 5.0f, 5.0f, 6.0f},
    };
    for (const Speed& s : speeds) {
        m.m_moveFlags = s.flags;
        m.m_runSpeed = s.run;
        m.m_walkSpeed = s.walk;
        m.m_runBackSpeed = s.back;
        m.m_swimSpeed = s.swim;
        m.m_swimBackSpeed = s.swimBack;
        EXPECT_EQ(m.CalcCurrentSpeed(), s.expected) << s.flags << " " << s.walk << " " << s.back;
    }

    // Turning while moving is a quarter slower than turning in place.
    for (uint32_t moving : {0u, uint32_t(MOVEFLAG_FORWARD)}) {
        m.m_moveFlags = MOVEFLAG_TURN_LEFT | moving;
        m.m_turnRate = 1.0f;
        m.m_anchorFacing = 0.0f;
        C3Vector turned;
        m.PlotUnitMovement(1000, &turned);
        EXPECT_NEAR(m.m_facing, moving ? 0.75f : 1.0f, 1e-5f) << moving;
    }
    // A plot faster than 60 yards a second is no move at all.
    for (float yards : {59.0f, 61.0f}) {
        m.m_moveFlags = MOVEFLAG_FORWARD;
        m.m_anchorPosition = m.m_position = C3Vector(0, 0, 0);
        EXPECT_EQ(m.CheckInvalidMove(C3Vector(yards, 0, 0), 1000), yards < 60.0f ? 1 : 0) << yards;
    }

    // What waited for the landing runs in order: the stop, then the start.
    m.m_moveFlags = MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_BACKWARD;
    m.HandlePendingActions();
    EXPECT_EQ(m.m_moveFlags & (0xF | 0x000FC000u), uint32_t(MOVEFLAG_BACKWARD));

    // A water walker standing still sinks when it looks down far enough.
    for (float pitch : {-0.6f, -0.7f}) {
        m.m_moveFlags = MOVEFLAG_WATER_WALK;
        m.m_pitch = 0.0f;
        m.SetPitch(pitch);
        EXPECT_EQ((m.m_moveFlags & MOVEFLAG_FALLING) != 0, pitch < -0.65f) << pitch;
    }

    m.m_moveFlags = 0;
    m.m_facing = 0.0f;
    EXPECT_TRUE(m.StartMove(1));
    EXPECT_TRUE(m.StartStrafe(1));
    EXPECT_NEAR(m.m_direction.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(m.m_direction.y, 0.70710677f, 1e-6f);
    EXPECT_EQ(m.m_direction.z, 0.0f);

    // A swimmer pitching up as it swims forward rises on a vertical circle
    // (a straight plot would keep it level and carry it the whole way).
    m.m_moveFlags = MOVEFLAG_SWIMMING | MOVEFLAG_FORWARD | MOVEFLAG_PITCH_UP | MOVEFLAG_SPEED_DIRTY;
    m.m_swimSpeed = 4.0f;
    m.m_turnRate = 1.0f;
    m.m_facing = m.m_pitch = 0.0f;
    m.UpdateAnchors();
    C3Vector arc;
    ASSERT_EQ(m.PlotUnitMovement(1000, &arc), 1);
    EXPECT_GT(arc.z, 0.5f);
    EXPECT_LT(arc.x, 4.0f - 0.1f);
    EXPECT_NEAR(arc.Mag(), 4.0f * std::sin(0.375f) / 0.375f, 0.05f);  // chord of an arc of 0.75 rad
    m.m_moveFlags = 0;

    m.m_runSpeed = 7.0f;
    EXPECT_FALSE(m.ChangeRunSpeed(7.0f + 1e-7f));
    EXPECT_FALSE(m.ChangeRunSpeed(0.0f));  // malformed: ignored
    EXPECT_FALSE(m.ChangeTurnRate(0.0f));
    EXPECT_EQ(m.m_runSpeed, 7.0f);
    EXPECT_TRUE(m.ChangeRunSpeed(8.0f));
    EXPECT_EQ(m.m_runSpeed, 8.0f);
}

TEST_F(MoveState, StartsAndStopsInTheAirWaitForTheLanding) {
    CMovement& m = Move();
    m.m_moveFlags = MOVEFLAG_FALLING;
    EXPECT_EQ(m.StartMove(1), 1);  // from a standstill: at once, as an air start
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_AIR_MOVE_START);
    EXPECT_EQ(m.StartStrafe(1), 0);  // already moving: pending
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_PENDING_STRAFE_LEFT);
    EXPECT_EQ(m.StopMove(), 0);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_PENDING_STOP);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    // The landing runs them: stop, then the strafe start.
    EXPECT_EQ(m.HandlePendingActions() & 0xF, uint32_t(MOVEFLAG_FORWARD | MOVEFLAG_STRAFE_LEFT));
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_STRAFE_LEFT);
    EXPECT_EQ(m.m_moveFlags & 0x000FC000u, 0u);
    m.m_moveFlags = 0;
    EXPECT_EQ(m.StopMove(), 0);  // nothing to stop, nothing changes
    EXPECT_EQ(m.m_moveFlags, 0u);
}

using MoveIdle = MoveWorld;

// With the fall log on, the pass narrates each mover's steps: the event it
// steps to or the time it consumes without one, and where each step stands.
TEST_F(MoveIdle, ThePassNarratesItsStepsInTheFallLog) {
    CMovement& m = Move();
    CMovementGlobals* g = MovementGetGlobals();
    g->ignoreObstacles = true;
    Place(C3Vector(0, 0, 0), 0.0f);
    ASSERT_EQ(MovementToggleFallLogging(), 1);
    ASSERT_EQ(MovementToggleLogging(), 1);
    const uint32_t t0 = Now();
    m.OnMoveStartLocal(t0, 1);
    Now() = t0 + 100;
    MovementIdleMoveUnits(nullptr, nullptr);
    ASSERT_EQ(MovementToggleFallLogging(), 0);
    ASSERT_EQ(MovementToggleLogging(), 0);
    auto read = [](const char* path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    char fallName[272];
    MovementFallLogName(g->logFileName, fallName, sizeof fallName);
    const std::string fall = read(fallName);
    const std::string moves = read(g->logFileName);
    char hero[32], t0Text[16], t1Text[16];
    std::snprintf(hero, sizeof hero, "0x%016llX: ", (unsigned long long)kHero);
    std::snprintf(t0Text, sizeof t0Text, "0x%08X", t0);
    std::snprintf(t1Text, sizeof t1Text, "0x%08X", t0 + 100);
    const std::string h = hero;
    for (const std::string& line :
         {h + "first event time(" + t0Text + "), time to consume(0)\n",
          h + "update time(" + t0Text + ") last update(" + t0Text +
              ") moving for (0) ms, falling for (0) ms, time used(0)\n",
          h + "no events, consuming(100)\n",
          h + "update time(" + t1Text + ") last update(" + t0Text +
              ") moving for (0) ms, falling for (0) ms, time used(0)\n"}) {
        EXPECT_NE(fall.find(line), std::string::npos) << line;
    }
    EXPECT_NE(moves.find(h + "Moving for 100 ms, (0.7,0) from (0,0) to (0.7,0)\n"), std::string::npos) << moves;
}

TEST_F(MoveIdle, PassesStepToEachEventAndEndAtRest) {
    CMovement& m = Move();
    CMovementGlobals* g = MovementGetGlobals();
    // No map: nothing to collide with, the mover moves as plotted.
    g->ignoreObstacles = true;
    Place(C3Vector(0, 0, 0), 0.0f);
    uint32_t t0 = Now();
    m.OnMoveStartLocal(t0, 1);
    m.OnMoveStopLocal(t0 + 40);
    EXPECT_TRUE(m.IsInMoversList());
    Now() = t0 + 100;
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_NEAR(m.m_position.x, 7.0f * 0.04f, 1e-4f);
    EXPECT_FALSE(m.IsInMoversList());
    // The same millisecond again does nothing.
    C3Vector at = m.m_position;
    m.OnMoveStartLocal(Now(), 1);
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_EQ(m.m_position, at);
    EXPECT_TRUE(m.m_moveQueue.HasEntries());
    // A 600 ms pass is one step of at most 250 ms.
    Now() += 600;
    MovementIdleMoveUnits(nullptr, nullptr);
    EXPECT_NEAR(m.m_position.x - at.x, 7.0f * 0.25f, 1e-3f);
    // Events 10, 10 and 30 ms into a pass: turn left at 10 and face 1.0,
    // stop at 30.
    uint32_t t1 = Now();
    m.OnSetFacingLocal(t1 + 10, 1.0f);
    m.OnStrafeStartLocal(t1 + 10, 1);
    m.OnMoveStopLocal(t1 + 30);
    at = m.m_position;
    Now() = t1 + 50;
    MovementIdleMoveUnits(nullptr, nullptr);
    // 10 ms east, then 20 ms at 45 degrees off facing 1.0 (forward and
    // left), then 20 ms of strafing left.
    float f = 1.0f;
    C3Vector d1(1, 0, 0);
    C3Vector d2 = (C3Vector(std::cos(f), std::sin(f), 0) + C3Vector(-std::sin(f), std::cos(f), 0)) * 0.70710677f;
    C3Vector d3(-std::sin(f), std::cos(f), 0);
    C3Vector want = at + d1 * 0.07f + d2 * 0.14f + d3 * 0.14f;
    EXPECT_NEAR(m.m_position.x, want.x, 1e-3f);
    EXPECT_NEAR(m.m_position.y, want.y, 1e-3f);
}

// Off the map the mover keeps its place: only a dead active player is bound
// again by the interface, once; a living one, or a creature, asks nothing.
TEST_F(MoveIdle, AMoverOffTheMapKeepsItsPlaceAndADeadPlayerIsBoundAgain) {
    GameUIRecorder ui;
    CMovement& m = Move();
    MovementGetGlobals()->ignoreObstacles = true;
    const C3Vector off(17070.0f, 0.0f, 0.0f);
    const auto rebinds = [&ui] { return std::count(ui.lines.begin(), ui.lines.end(), "updateActivePlayer"); };
    Place(off, 0.0f);
    MovementFixOutOfBoundsUnit(kHero);
    EXPECT_EQ(rebinds(), 0);
    Hero()->m_renderFlags |= UNITRENDER_DEATH_ANIM_PLAYED;
    MovementFixOutOfBoundsUnit(kHero);
    EXPECT_EQ(rebinds(), 1);
    EXPECT_FLOAT_EQ(m.m_position.x, off.x);
    // A creature found there: nothing, its place kept.
    constexpr uint64_t kBeast = 0xF130000000000B01ull;
    objwrite::Movement move;
    move.x = off.x;
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kBeast);
    f.push_back({"OBJECT_FIELD_TYPE", 9});
    f.push_back({"UNIT_FIELD_HEALTH", 0});
    objwrite::UpdateWriter w;
    w.Create(3, kBeast, move, f);
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    CGUnit_C* beast = static_cast<CGUnit_C*>(OBJECT_PTR(kBeast));
    ASSERT_NE(beast, nullptr);
    beast->m_renderFlags |= UNITRENDER_DEATH_ANIM_PLAYED;
    MovementFixOutOfBoundsUnit(kBeast);
    EXPECT_EQ(rebinds(), 1);
    EXPECT_FLOAT_EQ(beast->m_move.m_position.x, off.x);
}

// A pass that leaves the mover at a place that is not a number says so on
// the console, once: the place is mended to 0 and the next pass is quiet.
TEST_F(MoveIdle, AMoverAtAPlaceThatIsNotANumberIsNamedOnTheConsoleOnce) {
    static std::vector<std::string> s_console;
    s_console.clear();
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
    CMovement& m = Move();
    Place(C3Vector(std::nanf(""), 4.0f, 0.0f), 0.0f);
    m.OnSetFacingLocal(Now() + 10, 1.0f);
    Run(100);
    m.OnSetFacingLocal(Now() + 10, 2.0f);
    Run(100);
    ConsoleSetOutput(nullptr);
    EXPECT_EQ(std::count(s_console.begin(), s_console.end(), "Mover at invalid position"), 1);
    EXPECT_EQ(m.m_position.x, 0.0f);
    EXPECT_EQ(m.m_position.y, 4.0f);
}

// Facets made by hand: a floor at z = 0 and a wall at x = 2 facing -x.
bool HandFacets(const CAaBox&, CWFacetData* out, uint32_t flags) {
    out->Empty();
    if (flags == 0x10000) {
        return true;
    }
    out->AddFacet(C3Vector(-10, -10, 0), C3Vector(10, -10, 0), C3Vector(10, 10, 0));
    out->AddFacet(C3Vector(-10, -10, 0), C3Vector(10, 10, 0), C3Vector(-10, 10, 0));
    out->AddFacet(C3Vector(2, -10, 0), C3Vector(2, -10, 5), C3Vector(2, 10, 5));
    out->AddFacet(C3Vector(2, -10, 0), C3Vector(2, 10, 5), C3Vector(2, 10, 0));
    out->FillGuids(0);
    return true;
}

using MoveCollide = MoveWorld;

// A record that arrives 500 ms late is caught up along the mover's plot
// with collision: running at 7 it would be 3.5 yards on, but the wall 2
// yards ahead stops it.
TEST_F(MoveCollide, ALateRecordIsCaughtUpToTheWall) {
    CMovement& m = Move();
    MovementSetFacetQuery(HandFacets);
    Place(C3Vector(0, 0, 0), 0.0f);
    m.m_runSpeed = 7.0f;
    m.m_moveFlags = MOVEFLAG_FORWARD;
    m.m_lastStatusLocalTime = Now() - 900;
    m.m_lastStatusServerTime = 1000;
    CMovementStatus s;
    s.time = 1100;
    s.flags = MOVEFLAG_FORWARD;
    int32_t delta = 0;
    ASSERT_EQ(m.UpdateStatusInternal(Now(), s, &delta, false), 1);
    EXPECT_EQ(delta, 500);
    EXPECT_GT(m.m_position.x, 1.0f);
    EXPECT_LT(m.m_position.x, 2.0f);
    EXPECT_NEAR(m.m_position.y, 0.0f, 1e-4f);
    MovementSetFacetQuery(nullptr);
}

TEST_F(MoveCollide, SweepsStopAtTheFacetsThatFaceTheMotion) {
    CMovement& m = Move();
    MovementSetFacetQuery(HandFacets);
    Place(C3Vector(0, 0, 1), 0.0f);
    ASSERT_TRUE(m.GetMoveFacets(1.0f, 0, 100, C3Vector(1, 0, 0)));
    CWFacetData& f = MovementMoveFacets();
    ASSERT_EQ(f.facets.Count(), 4u);
    C4Plane touching[7];
    uint32_t count = 9, hit = 77;
    EXPECT_EQ(m.DistanceToMove(f, C3Vector(1, 0, 0), 1e-7f, &hit, touching, &count), 0.0f);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hit, 77u);
    // Down onto the floor: the four pyramid faces touch together.
    hit = f.facets.Count();
    float down = m.DistanceToMove(f, C3Vector(0, 0, -1), 3.0f, &hit, touching, &count);
    EXPECT_NEAR(down, 1.0f, 1e-4f);
    EXPECT_EQ(count, 4u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NEAR(touching[i].n.z, -0.4756366f, 1e-6f);
    }
    // Toward the wall: the box's side reaches it at 2 - r.
    hit = f.facets.Count();
    float ahead = m.DistanceToMove(f, C3Vector(1, 0, 0), 5.0f, &hit, touching, &count);
    EXPECT_NEAR(ahead, 2.0f - m.m_collisionRadius, 1e-4f);
    EXPECT_GE(hit, 2u);
    // Up: nothing faces down, nothing stops it; away from the wall neither.
    hit = f.facets.Count();
    EXPECT_EQ(m.DistanceToMove(f, C3Vector(0, 0, 1), 5.0f, &hit, touching, &count), 5.0f);
    EXPECT_EQ(m.DistanceToMove(f, C3Vector(-1, 0, 0), 5.0f, &hit, touching, &count), 5.0f);
    EXPECT_EQ(hit, f.facets.Count());
    MovementSetFacetQuery(nullptr);

    // The collision box: the pyramid never taller than the scale.
    struct Box {
        float width, scale, radius;
    };
    for (const Box& b : {Box{2.0f, 1.0f, 1.0f / 1.849399f}, Box{1.0f, 1.0f, 0.5f}, Box{1.0f, 2.0f, 1.0f}}) {
        EXPECT_EQ(m.SetCollisionBox(CAaBox(C3Vector(0, 0, 0), C3Vector(b.width, b.width, 2.0f)), b.scale), 1);
        EXPECT_NEAR(m.m_collisionRadius, b.radius, 1e-5f);
    }
    EXPECT_EQ(m.SetCollisionBox(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 0)), 1.0f), 0);
    // The fall model: terminal velocity after 3.118 s, 93.77 fallen.
    EXPECT_NEAR(movecollide::FallDrop(0.0f, 60.148003f, 3.118f), 93.77f, 0.02f);
    EXPECT_NEAR(movecollide::FallDrop(0.0f, 7.0f, 2.0f), 7.0f * 2.0f - 7.0f * 7.0f / (2 * 19.291103f), 1e-3f);
    // A mover's own fall: terminal speed 60.148, or 7 with feather fall.
    m.m_jumpVelocity = 0.0f;
    m.m_timeFallen = 5000;
    for (uint32_t feather : {0u, uint32_t(MOVEFLAG_FEATHER_FALL)}) {
        m.m_moveFlags = MOVEFLAG_FALLING | feather;
        EXPECT_NEAR(m.GetCurrentFallVelocity(), feather ? 7.0f : 60.148003f, 1e-4f) << feather;
    }
}

using MoveUnit = MoveWorld;

// Straight down or up, a facet stops the volume only where it lies under
// or over the volume's footprint: a floor triangle beside the footprint
// (even just beside it) lets it pass; one reaching a little way under it
// stops it where the pyramid's slope meets the floor.
TEST_F(MoveCollide, VerticalSweepsMeetOnlyWhatLiesUnderTheFootprint) {
    CMovement& m = Move();
    Place(C3Vector(0, 0, 1), 0.0f);
    ASSERT_NEAR(m.m_collisionRadius, 0.5f, 1e-6f);
    // The pyramid's surface over the floor at z = 0: 1 + 1.849399 max(|u|, |v|).
    auto over = [](float reach) { return 1.0f + 1.849399f * reach; };
    struct Case {
        const char* name;
        C3Vector a, b, c;  // counter-clockwise from above (facing up), or clockwise (facing down)
        C3Vector direction;
        float limit, expected;
        bool hit;
    };
    const Case cases[] = {
        {"floor under it all", {-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, {0, 0, -1}, 3.0f, 1.0f, true},
        {"floor far beside", {2, -5, 0}, {12, 0, 0}, {2, 5, 0}, {0, 0, -1}, 3.0f, 3.0f, false},
        {"floor just beside +x", {0.52f, -5, 0}, {10.52f, 0, 0}, {0.52f, 5, 0}, {0, 0, -1}, 3.0f, 3.0f, false},
        {"floor just beside -y", {5, -0.52f, 0}, {-5, -0.52f, 0}, {0, -10.52f, 0}, {0, 0, -1}, 3.0f, 3.0f, false},
        {"floor under the +x edge", {0.45f, -5, 0}, {10.45f, 0, 0}, {0.45f, 5, 0}, {0, 0, -1}, 3.0f, over(0.45f), true},
        {"floor barely under +x", {0.49f, -5, 0}, {10.49f, 0, 0}, {0.49f, 5, 0}, {0, 0, -1}, 3.0f, over(0.49f), true},
        {"floor under the -x edge",
         {-0.45f, 5, 0},
         {-10.45f, 0, 0},
         {-0.45f, -5, 0},
         {0, 0, -1},
         3.0f,
         over(0.45f),
         true},
        {"floor under the +y edge", {-5, 0.45f, 0}, {5, 0.45f, 0}, {0, 10.45f, 0}, {0, 0, -1}, 3.0f, over(0.45f), true},
        {"floor under the apex", {-0.3f, -5, 0}, {9.7f, 0, 0}, {-0.3f, 5, 0}, {0, 0, -1}, 3.0f, 1.0f, true},
        {"floor across a corner", {5.6f, -5, 0}, {10, 10, 0}, {-4.4f, 5, 0}, {0, 0, -1}, 3.0f, over(0.3f), true},
        {"roof over it all", {-5, -5, 4}, {0, 5, 4}, {5, -5, 4}, {0, 0, 1}, 5.0f, 1.0f, true},
        {"roof just beside", {0.52f, -5, 4}, {0.52f, 5, 4}, {10.52f, 0, 4}, {0, 0, 1}, 5.0f, 5.0f, false},
        {"roof over the +x edge", {0.45f, -5, 4}, {0.45f, 5, 4}, {10.45f, 0, 4}, {0, 0, 1}, 5.0f, 1.0f, true},
    };
    CWFacetData& f = MovementMoveFacets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Empty();
        ASSERT_TRUE(f.AddFacet(c.a, c.b, c.c));
        f.FillGuids(0);
        C4Plane touching[7];
        uint32_t count = 0, hit = f.facets.Count();
        EXPECT_NEAR(m.DistanceToMove(f, c.direction, c.limit, &hit, touching, &count), c.expected, 1e-4f);
        EXPECT_EQ(hit == 0, c.hit);
        EXPECT_EQ(count != 0, c.hit);
    }
    f.Empty();
}

// The slow reference of a sweep: every face the motion leads with,
// extruded and clipped against every facet, with the volume and the facets
// taken relative to `origin` first (at world coordinates a float's step is
// near the skin, so the reference works where numbers are small).
float ClippedSweep(CMovement& m, const CWFacetData& facets, const C3Vector& dir, float limit, const C3Vector& origin) {
    const C3Vector at = m.m_position;
    m.m_position = at - origin;
    C4Plane planes[9];
    C3Vector v[9];
    uint8_t faces[32];
    m.BuildCollisionVolume(m.m_collisionHeight, planes, v, faces);
    m.m_position = at;
    const C3Vector sweep = dir * std::fmax(limit, 1.0f / 36.0f);
    float best = limit;
    for (uint32_t face = 0; face < 9; ++face) {
        if (C3Vector::Dot(sweep, planes[face].n) <= 0.0f) {
            continue;
        }
        C4Plane sides[5];
        const bool tri = face < 4;
        const uint8_t* idx = tri ? faces + 3 * face : faces + 12 + 4 * (face - 4);
        if (!(tri ? movecollide::ExtrudeTriangle(v, idx, planes[face], sweep, sides)
                  : movecollide::ExtrudeQuad(v, idx, planes[face], sweep, sides))) {
            continue;
        }
        for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
            CFacet f = facets.facets[i];
            if (C3Vector::Dot(f.plane.n, dir) > -movecollide::kEps20) {
                continue;
            }
            for (C3Vector& c : f.vertices) {
                c = c - origin;
            }
            movecollide::CClippedTriangle work[2];
            const movecollide::CClippedTriangle* left = movecollide::ClipFacetByPlanes(f, sides, tri ? 3 : 4, work);
            if (left != nullptr) {
                movecollide::CollideWithSingleClippedFacet(*left, dir, planes[face], &best);
            }
        }
    }
    return std::fmax(best, 0.0f);
}

// A sweep meets a facet where clipping the swept faces says, within the
// clipping's rounding: straight down and up (where the contact comes from
// the corners of the overlap seen from above: the triangle's corners under
// the footprint, the footprint's corners over the triangle, the crossings
// of their edges) and sideways, near the origin and at world coordinates,
// over triangles of every size, tilt and place about the mover.
TEST_F(MoveCollide, SweepsAgreeWithClippingTheFaces) {
    CMovement& m = Move();
    struct Where {
        const char* name;
        C3Vector at;
    };
    struct Motion {
        C3Vector direction;
        float limit;
    };
    const Where places[] = {{"near the origin", {1.25f, -0.75f, 0.5f}}, {"far out", {16700.3f, 16650.7f, 12.5f}}};
    const Motion motions[] = {{{0, 0, -1}, 3.0f}, {{0, 0, 1}, 4.0f}, {{1, 0, 0}, 2.5f}, {{0.6f, -0.8f, 0}, 2.5f}};
    uint32_t seed = 12345u;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
    };
    CWFacetData& f = MovementMoveFacets();
    for (const Where& place : places) {
        SCOPED_TRACE(place.name);
        Place(place.at, 0.0f);
        const float r = m.m_collisionRadius, h = m.m_collisionHeight;
        uint32_t hits[4] = {};
        for (uint32_t n = 0; n < 600; ++n) {
            const Motion& mo = motions[n % 4];
            // A triangle about the footprint: small or large, flat or
            // steep, beside, under or across its corners and edges, below
            // the volume (down), above it (up) or ahead of it.
            const float size = n % 3 == 0 ? next(0.2f, 1.2f) : next(1.0f, 6.0f);
            const C3Vector centre(next(-1.6f, 1.6f) * r * 2.0f, next(-1.6f, 1.6f) * r * 2.0f, 0.0f);
            C3Vector c[3];
            for (uint32_t k = 0; k < 3; ++k) {
                const float a = next(0.0f, 6.2831855f);
                c[k] = C3Vector(centre.x + size * std::cos(a), centre.y + size * std::sin(a), next(-0.6f, 0.6f));
            }
            for (C3Vector& p : c) {
                if (mo.direction.z < 0.0f) {
                    p.z -= 1.2f;
                } else if (mo.direction.z > 0.0f) {
                    p.z += h + 1.2f;
                } else {
                    p = C3Vector(p.x * 0.3f + 1.5f * mo.direction.x, p.y, p.z * 3.0f + 0.8f);
                }
            }
            // Both windings: one of the two faces against the motion.
            f.Empty();
            ASSERT_TRUE(f.AddFacet(place.at + c[0], place.at + c[1], place.at + c[2]));
            ASSERT_TRUE(f.AddFacet(place.at + c[0], place.at + c[2], place.at + c[1]));
            f.FillGuids(0);
            C4Plane touching[7];
            uint32_t count = 0, hit = f.facets.Count();
            const float got = m.DistanceToMove(f, mo.direction, mo.limit, &hit, touching, &count);
            const float want = ClippedSweep(m, f, mo.direction, mo.limit, place.at);
            EXPECT_NEAR(got, want, 1e-4f)
                << "case " << n << " (" << c[0].x << "," << c[0].y << "," << c[0].z << ") (" << c[1].x << "," << c[1].y
                << "," << c[1].z << ") (" << c[2].x << "," << c[2].y << "," << c[2].z << ")";
            hits[n % 4] += want < mo.limit;
        }
        // Every motion met many of its triangles.
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_GT(hits[k], 40u) << k;
        }
    }
    f.Empty();
}

// A fall becomes a real fall after 500 ms from rest, and a jump once it has
// come 1/9 below where it started (here in open air, with no facets).
TEST_F(MoveUnit, AFallIsFarAfterHalfASecondAndAJumpANinthBelowItsStart) {
    struct Case {
        float jumpVelocity;
        uint32_t fallen, step;
        bool far;
    };
    // A jump at -7 is back at its start after 0.7257 s: 40 ms more drops it
    // 0.102, 50 ms more 0.176.
    const Case cases[] = {{0.0f, 450, 40, false}, {0.0f, 450, 50, true}, {-7.0f, 700, 40, false},
                          {-7.0f, 700, 50, true}};
    CMovement& m = Move();
    for (const Case& c : cases) {
        Place(C3Vector(0, 0, 100), 0.0f);
        m.StartFalling();
        m.m_jumpVelocity = c.jumpVelocity;
        m.m_timeFallen = c.fallen;
        m.m_fallStartElevation = m.CalcFallStartElevation(c.fallen);
        MovementMoveFacets().Empty();
        EXPECT_EQ(m.Fall(Now(), c.step, 0.0f, C2Vector(1, 0)), c.step);
        EXPECT_EQ((m.m_moveFlags & MOVEFLAG_FALLING_FAR) != 0, c.far) << c.jumpVelocity << " " << c.step;
    }
}

TEST_F(MoveUnit, LandingPredictionFollowsTheDamageRule) {
    CGUnit_C* u = Hero();
    struct Landing {
        float distance;
        uint32_t flags;
        CGUnit_C::FallOutcome outcome;
    };
    const Landing table[] = {
        {13.0f, 0, CGUnit_C::FALL_SOFT},
        {13.5f, 0, CGUnit_C::FALL_HARD},  // floor(0.5 / 57 x 1000) = 8 < 1000
        {69.9f, 0, CGUnit_C::FALL_HARD},  // 998 < 1000
        {70.0f, 0, CGUnit_C::FALL_DEATH},
        {70.0f, MOVEFLAG_FEATHER_FALL, CGUnit_C::FALL_SOFT},
        {70.0f, MOVEFLAG_SWIMMING, CGUnit_C::FALL_SOFT},
        {70.0f, MOVEFLAG_NO_COLLISION, CGUnit_C::FALL_SOFT},
    };
    // The active player is client-controlled only as the manager's active player.
    ASSERT_TRUE(u->IsActivePlayer());
    for (const Landing& l : table) {
        EXPECT_EQ(u->PredictFallLanding(l.distance, l.flags), l.outcome) << l.distance << " " << l.flags;
    }
    // Low health dies sooner: 100 of 1000 dies at floor((d - 13) / 57 x 1000) >= 100.
    u->m_unit[UNIT_FIELD_HEALTH] = 100;
    EXPECT_EQ(u->PredictFallLanding(18.6f, 0), CGUnit_C::FALL_HARD);
    EXPECT_EQ(u->PredictFallLanding(18.8f, 0), CGUnit_C::FALL_DEATH);
    // The dead land softly below 70; a mount takes the hard landing.
    u->m_unit[UNIT_FIELD_HEALTH] = 0;
    EXPECT_EQ(u->PredictFallLanding(40.0f, 0), CGUnit_C::FALL_SOFT);
    u->m_unit[UNIT_FIELD_HEALTH] = 1000;
    u->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 12;
    EXPECT_EQ(u->PredictFallLanding(90.0f, 0), CGUnit_C::FALL_HARD);
    u->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 0;
    // A unit this client does not control always lands softly.
    u->m_unit[UNIT_FIELD_FLAGS] |= 0x1;  // disconnected
    EXPECT_EQ(u->PredictFallLanding(90.0f, 0), CGUnit_C::FALL_SOFT);
    // A jump's rise counts: 7^2 / 2g = 1.27 above its start.
    CMovement& m = Move();
    m.m_position.z = 0.0f;
    m.m_fallStartElevation = 0.0f;
    m.m_jumpVelocity = -7.0f;
    EXPECT_NEAR(m.GetDistanceFallen(), 49.0f / 38.582207f, 1e-4f);
}

TEST_F(MoveUnit, SwimmingStartsAndStopsAtThreeQuartersOfTheHeight) {
    CGUnit_C* u = Hero();
    CMovement& m = Move();
    const float h = m.m_collisionHeight;
    struct Depth {
        uint32_t flags;
        int inLiquid;
        float depth;
        std::vector<int32_t> queued;
    };
    const Depth table[] = {
        {0, 1, 0.76f * h, {PMOVE_EVT_START_SWIM}},
        {0, 1, 0.74f * h, {}},
        {MOVEFLAG_SWIMMING, 1, 0.74f * h, {PMOVE_EVT_STOP_SWIM}},
        {MOVEFLAG_SWIMMING, 1, 0.76f * h, {}},
        {MOVEFLAG_SWIMMING, 0, 0.0f, {PMOVE_EVT_STOP_SWIM}},
        {MOVEFLAG_NO_COLLISION, 1, 2.0f * h, {}},
    };
    for (const Depth& d : table) {
        m.m_moveQueue.DiscardAll();
        m.m_moveFlags = d.flags;
        m.m_jumpVelocity = 0.0f;
        u->UpdateSwimmingStatus(Now(), d.inLiquid, d.depth);
        EXPECT_EQ(Kinds(m), d.queued) << d.flags << " " << d.depth;
    }
    // Still rising from a jump: no swim start yet.
    m.m_moveQueue.DiscardAll();
    m.m_moveFlags = MOVEFLAG_FALLING;
    m.m_jumpVelocity = -7.0f;
    m.m_timeFallen = 100;
    u->UpdateSwimmingStatus(Now(), 1, h);
    EXPECT_FALSE(m.m_moveQueue.HasEntries());
}

// Brings the send-time guard to `t`. The guard keeps the last time sent for
// the whole client (the other tests of this program send too), so a time it
// holds for earlier is first passed by steps of a quarter of the clock.
void SetGuardTo(uint32_t t) {
    uint32_t last = CGUnit_C::GuardMoveSendTime(t);
    for (int step = 0; step < 4 && last != t; ++step) {
        CGUnit_C::GuardMoveSendTime(last + 0x40000000u);
        last = CGUnit_C::GuardMoveSendTime(t);
    }
    ASSERT_EQ(last, t);
}

TEST_F(MoveUnit, MovementMessagesNeverGoBackInTime) {
    SetGuardTo(1000);
    EXPECT_EQ(CGUnit_C::GuardMoveSendTime(990), 1000u);
    EXPECT_EQ(CGUnit_C::GuardMoveSendTime(1200), 1200u);
    // A time just before the wrap is earlier than one just after it.
    EXPECT_EQ(CGUnit_C::GuardMoveSendTime(0xFFFFFF00u), 1200u);
}

}  // namespace

// One clip by the plane z = 0 (a corner's z is its distance): the part
// behind is kept, corners within the skin in front count as on the plane,
// and a crossing lies where the edge meets the plane. Three, four and more
// corners take their own paths through the clipping.
TEST(MoveClip, KeepsThePartBehindThePlane) {
    using movecollide::CClippedTriangle;
    struct Case {
        const char* name;
        std::vector<C3Vector> in;
        movecollide::ClipResult result;
        std::vector<C3Vector> out;  // for a cut
    };
    const float s = 0.001f;  // within the skin
    const Case cases[] = {
        {"triangle wholly behind", {{0, 0, -1}, {1, 0, -1}, {0, 1, -2}}, movecollide::CLIP_KEPT, {}},
        {"triangle wholly in front", {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}}, movecollide::CLIP_NONE, {}},
        {"triangle only within the skin", {{0, 0, s}, {1, 0, s}, {0, 1, 0}}, movecollide::CLIP_NONE, {}},
        {"triangle with a front corner between",
         {{0, 0, -1}, {1, 0, 1}, {0, 1, -1}},
         movecollide::CLIP_CUT,
         {{0, 0, -1}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, -1}}},
        {"triangle with a front corner last",
         {{0, 0, -1}, {1, 0, -1}, {0, 1, 1}},
         movecollide::CLIP_CUT,
         {{0, 0, -1}, {1, 0, -1}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}}},
        {"triangle with a corner within the skin",
         {{0, 0, -1}, {1, 0, s}, {0, 1, -1}},
         movecollide::CLIP_CUT,
         {{0, 0, -1}, {1, 0, s}, {0, 1, -1}}},
        {"triangle from a corner on the plane",
         {{0, 0, 0}, {1, 0, 1}, {0, 1, -1}},
         movecollide::CLIP_CUT,
         {{0.5f, 0.5f, 0}, {0, 1, -1}, {0, 0, 0}}},
        {"quad with two front corners",
         {{0, 0, -1}, {1, 0, 1}, {1, 1, 1}, {0, 1, -1}},
         movecollide::CLIP_CUT,
         {{0, 0, -1}, {0.5f, 0, 0}, {0.5f, 1, 0}, {0, 1, -1}}},
        {"quad with the first and last in front",
         {{0, 0, 1}, {1, 0, -1}, {1, 1, -1}, {0, 1, 1}},
         movecollide::CLIP_CUT,
         {{0.5f, 0, 0}, {1, 0, -1}, {1, 1, -1}, {0.5f, 1, 0}}},
        {"quad wholly behind", {{0, 0, -1}, {1, 0, -1}, {1, 1, 0}, {0, 1, -1}}, movecollide::CLIP_KEPT, {}},
        {"pentagon with two front corners",
         {{0, 0, -1}, {1, 0, -1}, {2, 1, 1}, {1, 2, 1}, {0, 1, -1}},
         movecollide::CLIP_CUT,
         {{0, 0, -1}, {1, 0, -1}, {1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, {0, 1, -1}}},
        {"pentagon wholly in front",
         {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {1, 2, 1}, {0, 1, 1}},
         movecollide::CLIP_NONE,
         {}},
    };
    const C4Plane plane(C3Vector(0, 0, 1), 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClippedTriangle in, out;
        in.count = uint32_t(c.in.size());
        for (uint32_t k = 0; k < in.count; ++k) {
            in.x[k] = c.in[k].x;
            in.y[k] = c.in[k].y;
            in.z[k] = c.in[k].z;
        }
        ASSERT_EQ(movecollide::ClipPolygonToPlane(plane, in, out), c.result);
        if (c.result != movecollide::CLIP_CUT) {
            continue;
        }
        ASSERT_EQ(out.count, c.out.size());
        for (uint32_t k = 0; k < out.count; ++k) {
            EXPECT_EQ(out.x[k], c.out[k].x) << k;
            EXPECT_EQ(out.y[k], c.out[k].y) << k;
            EXPECT_EQ(out.z[k], c.out[k].z) << k;
        }
    }
}

// A facet clipped by a set of planes (its two polygons used in turn, a
// plane that keeps all of it changing nothing) leaves exactly what clipping
// its triangle plane by plane into fresh polygons leaves: the same corners,
// bit for bit, or nothing in both.
TEST(MoveClip, AFacetClipsAsItsTrianglePlaneByPlane) {
    using movecollide::CClippedTriangle;
    const float r = 0.5f;
    const C3Vector p(3.25f, -1.75f, 0.125f);
    // The box around a mover and the sides of a sloping face.
    const C4Plane box[6] = {C4Plane(C3Vector(0, 0, -1), p.z),     C4Plane(C3Vector(0, 0, 1), -p.z - 2.0f),
                            C4Plane(C3Vector(1, 0, 0), -p.x - r), C4Plane(C3Vector(-1, 0, 0), p.x - r),
                            C4Plane(C3Vector(0, 1, 0), -p.y - r), C4Plane(C3Vector(0, -1, 0), p.y - r)};
    const C4Plane slanted[3] = {C4Plane(C3Vector(0.6f, 0.8f, 0), -1.1f), C4Plane(C3Vector(-0.8f, 0.6f, 0), 0.3f),
                                C4Plane(C3Vector(0, -0.28f, 0.96f), -0.7f)};
    struct Set {
        const C4Plane* planes;
        uint32_t count;
    };
    const Set sets[] = {{box, 6}, {box + 2, 4}, {slanted, 3}, {slanted, 1}, {box, 0}};
    const C3Vector corners[][3] = {
        {{-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}},               // a floor under the whole box
        {{3.0f, -2.0f, 0.3f}, {3.5f, -2.0f, 0.4f}, {3.2f, -1.5f, 1.0f}},  // inside it
        {{3.6f, -3, 0.2f}, {5, -1, 0.2f}, {3.6f, 0, 0.9f}},               // across one side
        {{2.5f, -2.5f, 0.125f}, {4, -2.5f, 0.125f}, {3, -1, 0.125f}},     // on the bottom
        {{-1, 1, 5}, {0, 2, 5}, {-1, 2, 6}},                              // far away
        {{2.0f, -1.9f, 1.0f}, {3.75f, -1.76f, 1.2f}, {3.0f, 0.3f, -0.4f}},
        {{0.1f, 0.2f, -0.3f}, {1.9f, 1.1f, 0.4f}, {-0.5f, 2.2f, 0.1f}},
    };
    for (const auto& tri : corners) {
        CFacet f;
        f.Set(tri[0], tri[1], tri[2]);
        for (const Set& set : sets) {
            CClippedTriangle work[2], chain[2];
            const CClippedTriangle* got = movecollide::ClipFacetByPlanes(f, set.planes, set.count, work);
            CClippedTriangle* poly = &chain[0];
            CClippedTriangle* other = &chain[1];
            poly->count = 3;
            for (uint32_t k = 0; k < 3; ++k) {
                poly->x[k] = tri[k].x;
                poly->y[k] = tri[k].y;
                poly->z[k] = tri[k].z;
            }
            bool left = true;
            for (uint32_t j = 0; j < set.count && left; ++j) {
                movecollide::ClipResult res = movecollide::ClipPolygonToPlane(set.planes[j], *poly, *other);
                left = res != movecollide::CLIP_NONE;
                if (res == movecollide::CLIP_CUT) {
                    std::swap(poly, other);
                }
            }
            SCOPED_TRACE(testing::Message() << "facet at " << tri[0].x << ", planes " << set.count);
            ASSERT_EQ(got != nullptr, left);
            if (got == nullptr) {
                continue;
            }
            ASSERT_EQ(got->count, poly->count);
            for (uint32_t k = 0; k < got->count; ++k) {
                EXPECT_EQ(std::memcmp(&got->x[k], &poly->x[k], 4), 0) << k;
                EXPECT_EQ(std::memcmp(&got->y[k], &poly->y[k], 4), 0) << k;
                EXPECT_EQ(std::memcmp(&got->z[k], &poly->z[k], 4), 0) << k;
            }
        }
    }
}
