// The active player's movement messages at our own world server: after
// entering the world, local move starts and stops go out with the mover's
// status record as the idle pass applies them; the 500 ms heartbeat (236)
// runs while the mover moves and never while it stands; a facing change
// is sent only from 0.1 on.

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "../events/EngineFixture.h"
#include "AppTestUtil.h"
#include "WorldRoad.h"

#include "app/ClientGame.h"
#include "base/Registry.h"
#include "base/os/Time.h"
#include "events/EvtContext.h"
#include "objects/Objects.h"
#include "screen/SysMsg.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002B11ull;
constexpr uint64_t kMount = 0xF130000000002B12ull;

float F32At(const Bytes& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

class MoveHeartbeat : public WorldRoad, protected FakeClockEngine {
protected:
    // An event context on a fake clock, so that timers fire when the test
    // dispatches them, and a system clock that runs with it kSystemAhead
    // ms ahead. Like the client's own clocks they never run back within the
    // process: the send-time guard keeps the last time sent for the whole
    // client, so a repeated run starts after the previous run's end.
    void SetUp() override {
        NetFixture::SetUp();
        uint32_t start = OsGetAsyncTimeMsPrecise() + 100000u;
        if (s_ended && static_cast<int32_t>(start - s_end) < 0) {
            start = s_end + 1000u;
        }
        Start(start);
        s_system = start + kSystemAhead;
        OsTimeSetMonotonicSource(SystemClock);
    }
    void TearDown() override {
        OsTimeSetMonotonicSource(nullptr);
        s_end = s_now + kSystemAhead;
        s_ended = true;
        Stop();
        WorldRoad::TearDown();
    }

    static constexpr uint32_t kSystemAhead = 7000;
    static inline std::atomic<uint32_t> s_system{0};
    static uint64_t SystemClock() { return uint64_t(s_system.load()) * 1000u; }
    static inline uint32_t s_end = 0;
    static inline bool s_ended = false;

    // An idle pass and a timer dispatch `ms` later.
    void Advance(uint32_t ms) {
        s_now += ms;
        s_system = s_now + kSystemAhead;
        MovementIdleMoveUnits(nullptr, nullptr);
        IEvtTimerDispatch(m_context);
    }

    // The login's first update: the hero at its place, then the creatures
    // given (each with its own movement). No map is loaded: without
    // collision the hero moves as plotted and does not fall.
    static WorldServerConfig HeroWorld(const std::vector<std::pair<uint64_t, objwrite::Movement>>& creatures = {}) {
        WorldServerConfig wc;
        wc.characters = {{kHero, "Orrin", 9}};
        objwrite::Movement at = RoadPlace(100.0f, 200.0f, 30.0f, 1.0f);
        at.flags = MOVEFLAG_NO_COLLISION;
        objwrite::UpdateWriter w;
        w.Create(4, kHero, at,
                 objwrite::Base(kHero, 25,
                                {{"UNIT_FIELD_HEALTH", 200}, {"UNIT_FIELD_MAXHEALTH", 200}, {"UNIT_FIELD_FLAGS", 0x8}}),
                 1);
        for (const auto& [guid, move] : creatures) {
            w.Create(3, guid, move, objwrite::Base(guid, 9, {{"UNIT_FIELD_HEALTH", 90}}));
        }
        wc.replies[61] = {ServerMsg(169, w.Update())};
        return wc;
    }
    // The movement pass starts at the test's clock; false without movement.
    static bool StartMovementClock() {
        CMovementGlobals* g = MovementGetGlobals();
        if (g == nullptr) {
            return false;
        }
        g->lastUpdateTime = g->currUpdateTime = s_now;
        return true;
    }
    void LeaveTheWorld() {
        ClientDestroyGame(0, 0, 0);
        ClientServices_Disconnect();
        m_world = nullptr;
    }
};

TEST_F(MoveHeartbeat, MoveMessagesAndTheHeartbeatReachTheWorldServer) {
    RoadServers road(HeroWorld());
    m_world = &road.world;

    ASSERT_NE(Land(road, kHero, 1), nullptr);
    auto* player = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(CGUnit_C::m_activeMover, kHero);
    ASSERT_TRUE(StartMovementClock());

    // Standing: no heartbeat however long.
    Advance(1200);
    EXPECT_EQ(CGUnit_C::HeartBeatTimer(), 0u);

    // A start goes out with the status of its time; the heartbeat follows
    // every 500 ms.
    uint32_t started = s_now + 20;
    player->OnMoveStartLocal(started, 1);
    Advance(100);
    EXPECT_NE(CGUnit_C::HeartBeatTimer(), 0u);
    EXPECT_NEAR(EventGetRemainingTime(CGUnit_C::HeartBeatTimer()), 0.5f, 0.001f);
    Advance(500);
    Advance(500);
    Settle();
    std::vector<Bytes> starts = Received(181);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_GE(starts[0].size(), 4u + 24u);
    EXPECT_EQ(GetU32(starts[0].data() + 4) & 0xFu, uint32_t(MOVEFLAG_FORWARD));
    EXPECT_EQ(GetU32(starts[0].data() + 8), started);
    EXPECT_FLOAT_EQ(F32At(starts[0], 12), 100.0f);
    EXPECT_FLOAT_EQ(F32At(starts[0], 16), 200.0f);
    EXPECT_FLOAT_EQ(F32At(starts[0], 24), 1.0f);
    std::vector<Bytes> beats = Received(236);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_GT(GetU32(beats[1].data() + 8) - GetU32(beats[0].data() + 8), 0u);

    // A turn of 0.09 sends no facing; 0.1 more does.
    player->m_move.OnSetFacingLocal(s_now + 1, 1.09f);
    Advance(10);
    player->m_move.OnSetFacingLocal(s_now + 1, 1.2f);
    Advance(10);
    // The same for the pitch: 0.09 sends nothing, 0.1 more sends 219.
    player->m_move.OnSetPitchLocal(s_now + 1, 0.09f);
    Advance(10);
    player->m_move.OnSetPitchLocal(s_now + 1, 0.2f);
    Advance(10);
    // The stop of the last motion goes out and ends the heartbeat.
    player->OnMoveStopLocal(s_now + 5);
    Advance(20);
    EXPECT_EQ(CGUnit_C::HeartBeatTimer(), 0u);
    Advance(600);
    Advance(600);
    Settle();
    EXPECT_EQ(Received(218).size(), 1u);
    EXPECT_EQ(Received(219).size(), 1u);
    EXPECT_EQ(Received(183).size(), 1u);
    EXPECT_EQ(Received(236).size(), 2u);
    std::vector<Bytes> stops = Received(183);
    EXPECT_EQ(GetU32(stops[0].data() + 4) & 0xFu, 0u);

    ClientDestroyGame(0, 0, 0);
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    ClientServices_Disconnect();
    m_world = nullptr;
}

// The server switches the client's movement logs: 200 opens the fall log
// with the mover's and the player's target's GUIDs and closes it again,
// each time with its system message; 196 opens the movement log with the
// mover's GUID alone.
TEST_F(MoveHeartbeat, TheServerSwitchesTheMovementLogs) {
    static std::vector<std::string> s_said;
    s_said.clear();
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_said.push_back(text); });
    apptest::TempDir dir;
    char kept[260] = "";
    QRegLoadString("Vaelmoor\\Client", "MoveLogFile", 0, kept, sizeof kept);
    const std::string stored = (dir.Path() / "trail.log").string();
    ASSERT_TRUE(QRegSaveString("Vaelmoor\\Client", "MoveLogFile", 0, stored.c_str()));
    constexpr uint32_t kAskLogs = 602;
    constexpr uint64_t kTarget = 0xF130000000002B99ull;
    WorldServerConfig wc = HeroWorld();
    wc.replies[kAskLogs] = {ServerMsg(200, {}), ServerMsg(196, {}), ServerMsg(200, {}), ServerMsg(196, {})};
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(Land(road, kHero, 1), nullptr);
    auto* player = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(CGUnit_C::m_activeMover, kHero);
    player->m_localTarget = kTarget;
    s_said.clear();
    Ask(kAskLogs);
    ASSERT_TRUE(Pump([] { return s_said.size() >= 4; }));
    SysMsgSetCallback(nullptr);
    EXPECT_EQ(s_said, (std::vector<std::string>{
                          "MOVEMENT|Movement fall logging started", "MOVEMENT|Movement logging started",
                          "MOVEMENT|Movement fall logging stopped", "MOVEMENT|Movement logging stopped"}));
    char pid[32];
    std::snprintf(pid, sizeof pid, "%04d", int(getpid()));
    const std::string fall = apptest::ReadText(dir.Path() / (std::string("trail") + pid + "__fall.txt"));
    const std::string move = apptest::ReadText(dir.Path() / (std::string("trail") + pid + ".txt"));
    EXPECT_NE(fall.find("Local mover guid (0x0000000000002B11)\n"), std::string::npos) << fall;
    EXPECT_NE(fall.find("Local target guid (0xF130000000002B99)\n"), std::string::npos) << fall;
    EXPECT_NE(move.find("Local mover guid (0x0000000000002B11)\n"), std::string::npos) << move;
    EXPECT_EQ(move.find("Local target guid"), std::string::npos) << move;
    LeaveTheWorld();
    QRegSaveString("Vaelmoor\\Client", "MoveLogFile", 0, kept);
}

// A moving mover that leaves range takes its heartbeat with it, and the
// client moves nothing until it has a mover again.
TEST_F(MoveHeartbeat, AMoverLeavingRangeTakesItsHeartbeat) {
    objwrite::Movement trotting = RoadPlace(104.0f, 200.0f, 30.0f, 1.0f);
    trotting.flags = MOVEFLAG_NO_COLLISION | MOVEFLAG_FORWARD;
    RoadServers road(HeroWorld({{kMount, trotting}}));
    m_world = &road.world;
    ASSERT_NE(Land(road, kHero, 2), nullptr);
    ASSERT_NE(OBJECT_PTR(kMount), nullptr);
    ASSERT_TRUE(StartMovementClock());

    // The moving creature becomes the mover: its heartbeat runs.
    CGUnit_C::SetActiveMover(kMount);
    EXPECT_NE(CGUnit_C::HeartBeatTimer(), 0u);
    Advance(500);
    Settle();
    const size_t beats = Received(236).size();
    EXPECT_GE(beats, 1u);
    // It leaves range: no mover, no heartbeat, no more beats.
    objwrite::UpdateWriter gone;
    gone.OutOfRange({kMount});
    objwrite::Bytes body = gone.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, s_now, &store);
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    EXPECT_EQ(CGUnit_C::HeartBeatTimer(), 0u);
    Advance(600);
    Advance(600);
    Settle();
    EXPECT_EQ(Received(236).size(), beats);
    LeaveTheWorld();
}

// The jump key of a mounted player standing still asks the server for the
// mount's special animation (367 with the player's GUID) and does not
// jump; turning, it does nothing; moving, it jumps.
TEST_F(MoveHeartbeat, AMountedPlayerStandingStillAsksForTheMountsAnimation) {
    RoadServers road(HeroWorld());
    m_world = &road.world;
    ASSERT_NE(Land(road, kHero, 1), nullptr);
    auto* player = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(CGUnit_C::m_activeMover, kHero);
    ASSERT_TRUE(StartMovementClock());
    player->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 2410;

    player->OnJumpLocal(s_now + 1);
    Advance(10);
    player->m_move.m_moveFlags |= MOVEFLAG_TURN_LEFT;
    player->OnJumpLocal(s_now + 1);
    Advance(10);
    player->m_move.m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT);
    Settle();
    // (No assertion stops the test before it leaves the world.)
    const std::vector<Bytes> asked = Received(367);
    EXPECT_EQ(asked.size(), 1u);
    for (const Bytes& a : asked) {
        EXPECT_EQ(a.size(), 12u);
        if (a.size() >= 12u) {
            EXPECT_EQ(GetU32(a.data() + 4), uint32_t(kHero));
            EXPECT_EQ(GetU32(a.data() + 8), uint32_t(kHero >> 32));
        }
    }
    EXPECT_TRUE(Received(187).empty());

    player->OnMoveStartLocal(s_now + 1, 1);
    Advance(10);
    player->OnJumpLocal(s_now + 1);
    Advance(10);
    Settle();
    EXPECT_EQ(Received(187).size(), 1u);
    EXPECT_EQ(Received(367).size(), 1u);
    LeaveTheWorld();
}

// The heartbeat carries the system's millisecond clock at the moment it
// fires, not the event clock.
TEST_F(MoveHeartbeat, TheHeartbeatCarriesTheSystemClock) {
    RoadServers road(HeroWorld());
    m_world = &road.world;
    ASSERT_NE(Land(road, kHero, 1), nullptr);
    auto* player = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(StartMovementClock());

    player->OnMoveStartLocal(s_now + 20, 1);
    std::set<uint32_t> systemTimes;
    for (int i = 0; i < 6; ++i) {
        Advance(250);
        systemTimes.insert(s_system.load());
    }
    player->OnMoveStopLocal(s_now + 5);
    Advance(20);
    Settle();
    std::vector<Bytes> beats = Received(236);
    ASSERT_GE(beats.size(), 2u);
    for (const Bytes& beat : beats) {
        ASSERT_GE(beat.size(), 12u);
        EXPECT_EQ(systemTimes.count(GetU32(beat.data() + 8)), 1u) << GetU32(beat.data() + 8);
    }
    LeaveTheWorld();
}

}  // namespace
