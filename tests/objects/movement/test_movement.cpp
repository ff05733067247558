// The movement records of the wire and the unit's movement record: the
// status record's optional groups, the skip reader agreeing with the reader,
// spline blocks (start time, unusable paths), the client's time mapping of
// received records, and the log names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Quarn.h"
#include "base/Registry.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/SysMsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
void F32(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(b, v);
}

Bytes Status(uint32_t flags) {
    CMovementStatus s;
    s.flags = flags;
    s.time = 77;
    s.transport = 0x1234;
    s.position = NVeltrax::C3Vector(1, 2, 3);
    s.facing = 0.5f;
    s.pitch = 0.25f;
    CDataStore out;
    out << s;
    out.Finalize();
    return Bytes(out.Buffer(), out.Buffer() + out.Size());
}

TEST(MovementRecords, OptionalGroupsAndSkipAgree) {
    EXPECT_EQ(Status(0).size(), 24u);
    EXPECT_EQ(Status(MOVEFLAG_ONTRANSPORT | MOVEFLAG_SWIMMING | MOVEFLAG_FALLING | MOVEFLAG_STEPPING_UP).size(), 76u);
    const uint32_t cases[] = {0,
                              MOVEFLAG_ONTRANSPORT,
                              MOVEFLAG_SWIMMING,
                              MOVEFLAG_FALLING,
                              MOVEFLAG_STEPPING_UP,
                              MOVEFLAG_ONTRANSPORT | MOVEFLAG_FALLING};
    for (uint32_t flags : cases) {
        Bytes b = Status(flags);
        for (int i = 0; i < 6; ++i) {
            F32(b, 3.0f);
        }
        CDataStore read(b.data(), uint32_t(b.size()));
        CClientMoveUpdate u;
        read >> u;
        CDataStore skip(b.data(), uint32_t(b.size()));
        EXPECT_TRUE(CClientMoveUpdate::Skip(&skip)) << flags;
        EXPECT_TRUE(read.IsRead()) << flags;
        EXPECT_EQ(skip.Tell(), read.Tell()) << flags;
        EXPECT_EQ(u.status.transport, (flags & MOVEFLAG_ONTRANSPORT) ? 0x1234u : 0u);
        // Without swimming the pitch reads as 0 whatever the record held.
        EXPECT_FLOAT_EQ(u.status.pitch, (flags & MOVEFLAG_SWIMMING) ? 0.25f : 0.0f);
    }
    // The full record field by field, as a peer reads and writes it.
    CMovementStatus full;
    full.flags = MOVEFLAG_ONTRANSPORT | MOVEFLAG_SWIMMING | MOVEFLAG_FALLING | MOVEFLAG_STEPPING_UP;
    full.time = 77;
    full.position = NVeltrax::C3Vector(1, 2, 3);
    full.facing = 0.5f;
    full.transport = 0x1122334455667788ull;
    full.transportPosition = NVeltrax::C3Vector(4, 5, 6);
    full.transportFacing = 0.75f;
    full.pitch = 0.25f;
    full.timeFallen = 300;
    full.jumpVelocity = 7.5f;
    full.jumpCosAngle = 0.6f;
    full.jumpSinAngle = 0.8f;
    full.jumpXYSpeed = 4.5f;
    full.stepUpStartElevation = 9.0f;
    Bytes wire;
    U32(wire, full.flags);
    U32(wire, 77);
    for (float f : {1.0f, 2.0f, 3.0f, 0.5f}) {
        F32(wire, f);
    }
    U32(wire, 0x55667788u);
    U32(wire, 0x11223344u);
    for (float f : {4.0f, 5.0f, 6.0f, 0.75f, 0.25f}) {
        F32(wire, f);
    }
    U32(wire, 300);
    for (float f : {7.5f, 0.6f, 0.8f, 4.5f, 9.0f}) {
        F32(wire, f);
    }
    CDataStore written;
    written << full;
    written.Finalize();
    EXPECT_EQ(Bytes(written.Buffer(), written.Buffer() + written.Size()), wire);
    CDataStore peer(wire.data(), uint32_t(wire.size()));
    CMovementStatus back;
    peer >> back;
    EXPECT_TRUE(peer.IsRead());
    EXPECT_EQ(back.transport, full.transport);
    EXPECT_FLOAT_EQ(back.transportPosition.z, 6.0f);
    EXPECT_FLOAT_EQ(back.transportFacing, 0.75f);
    EXPECT_EQ(back.timeFallen, 300u);
    EXPECT_FLOAT_EQ(back.jumpVelocity, 7.5f);
    EXPECT_FLOAT_EQ(back.jumpCosAngle, 0.6f);
    EXPECT_FLOAT_EQ(back.jumpSinAngle, 0.8f);
    EXPECT_FLOAT_EQ(back.jumpXYSpeed, 4.5f);
    EXPECT_FLOAT_EQ(back.stepUpStartElevation, 9.0f);
    // A cut-off record overruns both readers alike.
    Bytes cut = Status(MOVEFLAG_FALLING);
    cut.resize(30);
    CDataStore skip(cut.data(), uint32_t(cut.size()));
    EXPECT_FALSE(CClientMoveUpdate::Skip(&skip));
}

Bytes SplineBlock(const std::vector<float>& points, int32_t elapsed, uint32_t declared = 0,
                  uint32_t faces = SPLINEFLAG_FACE_ANGLE) {
    Bytes b = Status(MOVEFLAG_SPLINE);
    for (int i = 0; i < 6; ++i) {
        F32(b, 3.0f);
    }
    U32(b, faces);
    if (faces & SPLINEFLAG_FACE_POINT) {
        for (float f : {7.0f, 8.0f, 9.0f}) {
            F32(b, f);
        }
    }
    if (faces & SPLINEFLAG_FACE_TARGET) {
        U32(b, 0x00ABCDEFu);
        U32(b, 0xF1300000u);
    }
    if (faces & SPLINEFLAG_FACE_ANGLE) {
        F32(b, 1.25f);
    }
    U32(b, uint32_t(elapsed));
    U32(b, 900);
    U32(b, declared ? declared : uint32_t(points.size() / 3));
    for (float f : points) {
        F32(b, f);
    }
    return b;
}

TEST(MovementRecords, SplineBlocks) {
    std::vector<float> path = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 1, 0};
    Bytes b = SplineBlock(path, 500);
    CDataStore read(b.data(), uint32_t(b.size()));
    CClientMoveUpdate u;
    uint32_t before = OsGetAsyncTimeMsPrecise();
    read >> u;
    uint32_t after = OsGetAsyncTimeMsPrecise();
    EXPECT_TRUE(read.IsRead());
    EXPECT_EQ(u.spline.PointCount(), 5u);
    EXPECT_EQ(u.splineTime, 900u);
    EXPECT_FLOAT_EQ(u.faceData.angle, 1.25f);
    EXPECT_GE(int32_t(u.splineStartTime - (before - 500)), 0);
    EXPECT_LE(int32_t(u.splineStartTime - (after - 500)), 0);
    CDataStore skip(b.data(), uint32_t(b.size()));
    EXPECT_TRUE(CClientMoveUpdate::Skip(&skip));
    EXPECT_EQ(skip.Tell(), read.Tell());
    // A point and a target to face come before the path.
    Bytes facing = SplineBlock(path, 0, 0, SPLINEFLAG_FACE_POINT | SPLINEFLAG_FACE_TARGET);
    CDataStore faced(facing.data(), uint32_t(facing.size()));
    CClientMoveUpdate f;
    faced >> f;
    EXPECT_TRUE(faced.IsRead());
    EXPECT_FLOAT_EQ(f.faceData.point.z, 9.0f);
    EXPECT_EQ(f.faceData.target, 0xF130000000ABCDEFull);
    EXPECT_EQ(f.spline.PointCount(), 5u);
    CDataStore skipFaced(facing.data(), uint32_t(facing.size()));
    EXPECT_TRUE(CClientMoveUpdate::Skip(&skipFaced));
    EXPECT_EQ(skipFaced.Tell(), faced.Tell());
    // Paths the spline cannot take are read over and dropped.
    const std::vector<std::vector<float>> unusable = {
        {0, 0, 0, 1, 0, 0, 2, 0, 0},               // three points
        {0, 0, 0, 1, 0, 0, 1, 0, 0, 3, 0, 0},      // two interior points in one place
        {0, 0, 0, 1, 0, 0, NAN, 0, 0, 3, 0, 0},    // not a number
        {0, 0, 0, 1, 0, 0, 3e30f, 0, 0, 4, 0, 0},  // far off any map
    };
    for (const auto& points : unusable) {
        Bytes bad = SplineBlock(points, 0);
        CDataStore r(bad.data(), uint32_t(bad.size()));
        CClientMoveUpdate v;
        r >> v;
        EXPECT_TRUE(r.IsRead());
        EXPECT_EQ(v.spline.PointCount(), 0u);
    }
    // A count beyond the bytes left overruns before anything is copied.
    Bytes lying = SplineBlock(path, 0, 1000000);
    CDataStore r(lying.data(), uint32_t(lying.size()));
    CClientMoveUpdate v;
    r >> v;
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_EQ(v.spline.PointCount(), 0u);
}

TEST(MovementRecords, WritingDropsATransportWithoutGuid) {
    CMovementStatus s;
    s.flags = MOVEFLAG_ONTRANSPORT | MOVEFLAG_FORWARD;
    CDataStore out;
    out << s;
    EXPECT_EQ(out.Size(), 24u);
}

uint64_t s_owner = 0xF130000000000777ull;

// The client sends its own motion bits and never the ones the server keeps
// (immobilized, root, awaiting load, water walk, feather fall, hover, bit
// 30) nor the wire's spline bit; the transport bit follows the transport.
TEST(MovementRecords, TheClientSendsOnlyTheFlagsItOwns) {
    CMovement m(NVeltrax::C3Vector(1, 2, 3), 0.5f, s_owner);
    m.m_moveFlags = 0xFFFFFFFFu;
    CMovementStatus s;
    m.GetMoveStatus(9, s);
    EXPECT_EQ(s.flags, 0x82DFF5FFu);
    EXPECT_EQ(s.time, 9u);
    EXPECT_EQ(s.transport, 0u);
}

TEST(MovementData, UpdateInfoTakesSpeedsFlagsAndPlace) {
    CMovement move(NVeltrax::C3Vector(0, 0, 0), 0.0f, s_owner);
    CClientMoveUpdate u;
    u.status.flags = MOVEFLAG_FORWARD | MOVEFLAG_ROOT | MOVEFLAG_FALLING;
    u.status.position = NVeltrax::C3Vector(5, 6, 7);
    u.status.facing = 1.0f;
    u.runSpeed = 8.0f;
    u.walkSpeed = 0.0f;  // a zero speed keeps the record's
    move.m_walkSpeed = 2.5f;
    move.SetUpdateInfo(0, u, false);
    EXPECT_FLOAT_EQ(move.m_runSpeed, 8.0f);
    EXPECT_FLOAT_EQ(move.m_walkSpeed, 2.5f);
    EXPECT_FLOAT_EQ(move.m_position.x, 5.0f);
    EXPECT_FLOAT_EQ(move.m_anchorFacing, 1.0f);
    // Received flags are merged: root and falling are the client's own.
    EXPECT_EQ(move.m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_ROOT | MOVEFLAG_FALLING), uint32_t(MOVEFLAG_FORWARD));
    EXPECT_TRUE(move.m_moveFlags & MOVEFLAG_SPEED_DIRTY);
    // A spline update gives the record a path; one without takes it away.
    u.status.flags = MOVEFLAG_SPLINE;
    u.splineTime = 700;
    move.SetUpdateInfo(0, u, false);
    ASSERT_NE(move.m_spline, nullptr);
    EXPECT_EQ(move.m_spline->duration, 700u);
    u.status.flags = 0;
    move.SetUpdateInfo(0, u, false);
    EXPECT_EQ(move.m_spline, nullptr);
}

TEST(MovementData, PlacesOffEveryMapAreNotTaken) {
    CMovement move(NVeltrax::C3Vector(NAN, 0, 0), 1e30f, s_owner);
    EXPECT_FLOAT_EQ(move.m_position.x, 0.0f);
    EXPECT_LT(std::fabs(move.m_facing), 6.3f);
    CMovementStatus s;
    s.position = NVeltrax::C3Vector(10, 20, 30);
    s.facing = NAN;
    move.UpdateStatus(0, s);
    EXPECT_FLOAT_EQ(move.m_position.y, 20.0f);
    EXPECT_FLOAT_EQ(move.m_facing, 0.0f);
    s.position = NVeltrax::C3Vector(3e20f, 0, 0);
    move.UpdateStatus(0, s);
    EXPECT_FLOAT_EQ(move.m_position.x, 10.0f);
}

TEST(MovementData, LateRecordsCountAtMostHalfASecond) {
    CMovement move(NVeltrax::C3Vector(0, 0, 0), 0.0f, s_owner);
    move.m_moveFlags = MOVEFLAG_FORWARD;
    move.m_lastStatusLocalTime = 0xFFFFF000u;  // just below the wrap
    move.m_lastStatusServerTime = 1000;
    CMovementStatus s;
    s.time = 1100;  // 100 ms of the sender's time later
    s.flags = MOVEFLAG_FORWARD;
    int32_t delta = 0;
    // Arriving 900 ms after the previous record: 800 ms late, counted as 500.
    EXPECT_EQ(move.UpdateStatusInternal(0xFFFFF000u + 900, s, &delta, false), 1);
    EXPECT_EQ(move.m_lastStatusLocalTime, 0xFFFFF000u + 900 - 500);
    EXPECT_EQ(move.m_lastStatusServerTime, 1100u);
    EXPECT_EQ(delta, 500);
    EXPECT_EQ(move.m_timeMoved, 500u);
    // The other bounds of the mapping, from local 10000 and sender 1000.
    struct Case {
        const char* what;
        uint32_t flags, stamp, arrival, local, server;
    } cases[] = {
        // 1500 ms early stands for at most 1000 ms after its arrival.
        {"early", MOVEFLAG_FORWARD, 3000, 10500, 11500, 3000},
        // An older stamp than the last counts as no sender time at all.
        {"older stamp", MOVEFLAG_FORWARD, 900, 10100, 10000, 1000},
        // A mover at rest takes the record now, whatever its stamp says.
        {"at rest", 0, 1200, 15000, 15000, 1200},
        // The local time a record stands for never goes back.
        {"before the last", MOVEFLAG_FORWARD, 1000, 8000, 10000, 1000},
    };
    for (const Case& c : cases) {
        CMovement m(NVeltrax::C3Vector(0, 0, 0), 0.0f, s_owner);
        m.m_moveFlags = c.flags;
        m.m_lastStatusLocalTime = 10000;
        m.m_lastStatusServerTime = 1000;
        CMovementStatus r;
        r.time = c.stamp;
        r.flags = c.flags;
        int32_t d = 0;
        EXPECT_EQ(m.UpdateStatusInternal(c.arrival, r, &d, true), 1) << c.what;
        EXPECT_EQ(m.m_lastStatusLocalTime, c.local) << c.what;
        EXPECT_EQ(m.m_lastStatusServerTime, c.server) << c.what;
        EXPECT_EQ(m.m_timeMoved, 0u) << c.what;
    }
    // A late record of a mover that only turns has no distance to catch up.
    CMovement turner(NVeltrax::C3Vector(0, 0, 0), 0.0f, s_owner);
    turner.m_moveFlags = MOVEFLAG_TURN_LEFT;
    turner.m_lastStatusLocalTime = 10000;
    turner.m_lastStatusServerTime = 1000;
    s.time = 1100;
    s.flags = MOVEFLAG_TURN_LEFT;
    EXPECT_EQ(turner.UpdateStatusInternal(10900, s, &delta, false), 1);
    EXPECT_EQ(delta, 500);
    EXPECT_EQ(turner.m_timeMoved, 0u);
}

// A new record: no speed cached yet, a fall would start at its own z, the
// status clock is now, and the collision box is the standard one.
TEST(MovementData, NewRecordsStartWhereTheyStand) {
    const uint32_t before = OsGetAsyncTimeMsPrecise();
    CMovement move(NVeltrax::C3Vector(1, 2, 5.5f), 0.5f, s_owner);
    const uint32_t after = OsGetAsyncTimeMsPrecise();
    EXPECT_EQ(move.m_moveFlags, uint32_t(MOVEFLAG_SPEED_DIRTY));
    EXPECT_FLOAT_EQ(move.m_fallStartElevation, 5.5f);
    EXPECT_GE(move.m_lastStatusLocalTime - before, 0u);
    EXPECT_LE(move.m_lastStatusLocalTime - before, after - before);
    EXPECT_FLOAT_EQ(move.m_collisionRadius, 0.33333334f);
    EXPECT_FLOAT_EQ(move.m_collisionHeight, 2.0277779f);
    EXPECT_FLOAT_EQ(move.m_collisionScale, 1.0f);
}

// The object manager and the movement module around a record's checks,
// with every system message kept; both end with the scope.
struct MovementChecks {
    explicit MovementChecks(const char* logName) {
        ClntObjMgrInitializeShared();
        mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(mgr);
        EXPECT_TRUE(MovementInitialize(logName));
        messages.clear();
        SysMsgEnable(1);
        SysMsgSetMinDisplayLevel(SYSMSG_INFO);
        SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
        SysMsgSetFilter(SYSMSG_CAT_ALL);
        SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { messages.push_back(text); });
    }
    ~MovementChecks() {
        SysMsgSetCallback(nullptr);
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(mgr);
        ClntObjMgrDestroyShared();
    }
    static inline std::vector<std::string> messages;
    ClntObjMgr* mgr = nullptr;
};

// A record leaving range tells the fall log that it waits for no
// transport any more; a failed check reports the mover's state as a
// system message (a facing of pi shows as 180 degrees) and the client
// goes on.
TEST(MovementLogs, DisableAndFailedChecksAreReported) {
    // The last pass's time is there only while the module runs.
    uint32_t last = 12345;
    EXPECT_EQ(MovementGetLastUpdateTime(&last), 0);
    EXPECT_EQ(last, 12345u);
    // The module's end lets go of the movers still in its list.
    CMovement outlives(NVeltrax::C3Vector(0, 0, 0), 0.0f, s_owner);
    {
        MovementChecks inner("movement_data_logs.txt");
        outlives.JoinMovers();
        ASSERT_TRUE(outlives.IsInMoversList());
    }
    EXPECT_FALSE(outlives.IsInMoversList());
    {
        MovementChecks checks("movement_data_logs.txt");
        ASSERT_EQ(MovementGetLastUpdateTime(&last), 1);
        EXPECT_EQ(last, MovementGetGlobals()->lastUpdateTime);
        ASSERT_EQ(MovementToggleFallLogging(), 1);
        CMovement move(NVeltrax::C3Vector(1, 2, 3), 3.14159265f, s_owner);
        move.m_transport = 0x1234;
        move.m_timeMoved = 40;
        move.DisplayAssertion("move", "here.cpp", 12);
        // Leaving range drops the path, the pending events and the place in
        // the movers list, and forgets the transport.
        const NVeltrax::C3Vector path[] = {{1, 2, 3}, {2, 2, 3}, {3, 2, 3}, {4, 2, 3}, {5, 3, 3}};
        ASSERT_TRUE(move.OnSpline(OsGetAsyncTimeMsPrecise(), path, 5, 1000, 0));
        move.m_moveFlags &= ~uint32_t(MOVEFLAG_SPEED_DIRTY);
        move.JoinMovers();
        move.AddPlayerMoveEvent(OsGetAsyncTimeMsPrecise(), PMOVE_EVT_START_FORWARD);
        ASSERT_TRUE(move.IsInMoversList());
        ASSERT_TRUE(move.m_moveQueue.HasEntries());
        move.m_transport = 0x1234;
        move.Disable();
        EXPECT_EQ(move.m_spline, nullptr);
        EXPECT_NE(move.m_moveFlags & MOVEFLAG_SPEED_DIRTY, 0u);
        EXPECT_FALSE(move.IsInMoversList());
        EXPECT_FALSE(move.m_moveQueue.HasEntries());
        EXPECT_EQ(move.m_transport, 0u);
        // The second toggle closes the fall log the first opened.
        EXPECT_EQ(MovementToggleFallLogging(), 0);
    }
    const std::vector<std::string>& messages = MovementChecks::messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("here.cpp(12): \"move\"\nguid (0xF130000000000777) (not active mover)\n"
                                 "loc (1, 2, 3) facing (180 degrees)\ntransport (0x0000000000001234)\n"
                                 "time moved (40), time fallen (0)"),
              std::string::npos)
        << messages[0];
    char name[272];
    MovementFallLogName("movement_data_logs.txt", name, sizeof name);
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"move\"\nguid (0xF130000000000777)"), std::string::npos);
    EXPECT_NE(text.str().find("0xF130000000000777: done awaiting transport load\n"), std::string::npos);
}

// The checks of the movement code that input can fail are reported, each
// with the mover's state, and refused; none of them ends the client: a
// spline face without a spline, a spline plot without an output, a move
// event of a kind out of range, and a pass without elapsed time.
TEST(MovementLogs, FailedChecksOfTheMovementCodeAreReported) {
    {
        MovementChecks checks("movement_data_checks.txt");
        CMovement move(NVeltrax::C3Vector(1, 2, 3), 0.0f, s_owner);
        move.OnSplineDoneFace(1.5f);
        move.OnSplineDoneFace(NVeltrax::C3Vector(4, 5, 6));
        move.OnSplineDoneFace(uint64_t(0x99));
        EXPECT_EQ(move.m_spline, nullptr);
        EXPECT_EQ(move.PlotUnitSplineMovement(1000, nullptr), 0);
        move.AddPlayerMoveEvent(1000, int32_t(NUM_PMOVE_EVTS));
        move.AddPlayerMoveEvent(1000, -1);
        EXPECT_FALSE(move.m_moveQueue.HasEntries());
        EXPECT_EQ(move.MoveLocalPlayer(5000, 5000), 0);
    }
    const std::vector<std::string>& messages = MovementChecks::messages;
    const std::vector<std::string> want = {"\"IsSplineMover()\"",
                                           "\"IsSplineMover()\"",
                                           "\"IsSplineMover()\"",
                                           "\"move\"",
                                           "\"uint(eventType) < NUM_PMOVE_EVTS\"",
                                           "\"uint(eventType) < NUM_PMOVE_EVTS\"",
                                           "\"elapsedMS > 0\""};
    ASSERT_EQ(messages.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NE(messages[i].find(want[i] + "\nguid (0xF130000000000777) (not active mover)\nloc (1, 2, 3)"),
                  std::string::npos)
            << messages[i];
    }
}

TEST(MovementLogs, FileNames) {
    char name[272];
    MovementFallLogName("a.b.txt", name, sizeof name);
    EXPECT_STREQ(name, "a.b__fall.txt");
    MovementFallLogName("ClientMovement1234.txt", name, sizeof name);
    EXPECT_STREQ(name, "ClientMovement1234__fall.txt");
    // The movement log's name: the stored name with the process id, in at
    // least four digits, written over its extension or, without one, after it.
    char kept[260] = "";
    QRegLoadString("Vaelmoor\\Client", "MoveLogFile", 0, kept, sizeof kept);
    char pid[32];
    std::snprintf(pid, sizeof pid, "%04d", int(getpid()));
    const struct {
        const char* stored;
        std::string want;
    } cases[] = {{"Trail.log", std::string("Trail") + pid + ".txt"},
                 {"a.b.dat", std::string("a.b") + pid + ".txt"},
                 {"NoDot", std::string("NoDot") + pid + ".txt"},
                 {"", std::string("ClientMovement") + pid + ".txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(QRegSaveString("Vaelmoor\\Client", "MoveLogFile", 0, c.stored));
        char built[272] = "";
        MovementBuildLogFileName(built, sizeof built);
        EXPECT_EQ(std::string(built), c.want);
    }
    QRegSaveString("Vaelmoor\\Client", "MoveLogFile", 0, kept);
    QRegDestroy();
}

}  // namespace
