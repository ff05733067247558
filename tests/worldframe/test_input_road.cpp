// Movement input over our own servers: the game start makes the world
// frame under the interface root; then a sequence of movement bindings and
// mouse-look buttons sets the control bits, queues the player's move events
// and sends the movement messages our world server receives, in order. A
// lost window focus ends mouse look and relative mouse mode.

#include "../app/WorldRoad.h"
#include "../events/EngineFixture.h"

#include <SDL.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>

#include "app/ClientGame.h"
#include "base/os/Time.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "objects/Objects.h"
#include "platform/Joystick.h"
#include "tools/objwrite/ObjWriter.h"
#include "worldframe/WorldFrame.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002C31ull;

// Flat ground at z 30 under the test area.
bool Floor(const NVeltrax::CAaBox&, CWFacetData* facets, uint32_t) {
    facets->Empty();
    facets->AddFacet(NVeltrax::C3Vector(0, 0, 30), NVeltrax::C3Vector(1000, 0, 30), NVeltrax::C3Vector(1000, 1000, 30));
    facets->AddFacet(NVeltrax::C3Vector(0, 0, 30), NVeltrax::C3Vector(1000, 1000, 30), NVeltrax::C3Vector(0, 1000, 30));
    facets->FillGuids(0);
    return true;
}

class InputRoad : public WorldRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        // An interface of its two required frames: the game start builds the
        // game interface, and the world frame under its root.
        const std::string frameXml = m_root.Path() + "/Data/Interface/FrameXML";
        std::filesystem::create_directories(frameXml);
        std::ofstream(frameXml + "/FrameXML.toc") << "## Interface: 26\nBase.xml\n";
        std::ofstream(frameXml + "/Base.xml") << "<Ui><Frame name=\"UIParent\"/>"
                                                 "<Frame name=\"GameTooltip\" parent=\"UIParent\"/></Ui>\n";
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
        FrameScript_Initialize();
        FrameXML_RegisterDefault();
        SimpleRegionsInitialize();
        WorldFrameRegisterFactory();
        InputControlInitialize();
        CameraInitialize();
        InputControlRegisterScriptFunctions();
    }
    void TearDown() override {
        MovementSetFacetQuery(nullptr);
        InputControlUnregisterScriptFunctions();
        InputControlDestroy();
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
        FrameScript_Destroy();
        WorldRoad::TearDown();
        QFile::Destroy();
    }
    // The kinds of the player's queued move events.
    static std::vector<int32_t> Queued(const CGUnit_C* hero) {
        std::vector<int32_t> kinds;
        const CPlayerMoveQueue& q = hero->m_move.m_moveQueue;
        for (const CPlayerMoveEvent* e = q.Head(); e != nullptr; e = q.Next(e)) {
            kinds.push_back(e->kind);
        }
        return kinds;
    }
    // The movement messages the world server received, in order.
    std::vector<uint32_t> MoveMessages() {
        std::lock_guard<std::mutex> g(m_world->State().lock);
        std::vector<uint32_t> ids;
        for (const Bytes& p : m_world->State().received) {
            const uint32_t id = p.size() >= 4 ? GetU32(p.data()) : 0;
            if (id >= MSG_MOVE_START_FORWARD && id <= MSG_MOVE_STOP_PITCH) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

// The world server's hero, Tamsin, standing at (100, 200, 30) with full
// health.
WorldServerConfig TamsinOnTheFloor() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 20}};
    objwrite::UpdateWriter w;
    objwrite::Movement at;
    at.x = 100.0f;
    at.y = 200.0f;
    at.z = 30.0f;
    w.Create(4, kHero, at,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 300}, {"UNIT_FIELD_MAXHEALTH", 300}, {"UNIT_FIELD_FLAGS", 0x8}}),
             1);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    return wc;
}

struct Row {
    const char* script;
    uint32_t bits;                // the control word afterwards
    std::vector<int32_t> queued;  // the events this row added
};

TEST_F(InputRoad, BindingsAndMouseLookQueueMovesAndTheServerReceivesThem) {
    WorldServerConfig wc = TamsinOnTheFloor();
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_NE(CGWorldFrame::s_currentWorldFrame, nullptr) << "the game start made the world frame";
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 1; }));
    ASSERT_EQ(CGUnit_C::m_activeMover, kHero);
    MovementSetFacetQuery(Floor);
    auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(Pump([&] {
        MovementIdleMoveUnits(nullptr, nullptr);
        return !(hero->m_move.m_moveFlags & MOVEFLAG_FALLING) && !hero->m_move.m_moveQueue.HasEntries();
    }));
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetTarget(hero);
    CGInputControl* control = CGInputControl::GetActive();

    const Row rows[] = {
        {"MoveForwardStart()", 0x1008, {PMOVE_EVT_START_FORWARD}},
        {"MoveForwardStart()", 0x1008, {}},
        {"MoveBackwardStart()", 0x18, {PMOVE_EVT_STOP}},
        {"MoveForwardStop()", 0x1010, {PMOVE_EVT_START_BACKWARD}},
        {"MoveBackwardStop()", 0x0, {PMOVE_EVT_STOP}},
        {"TurnLeftStart()", 0x4080, {PMOVE_EVT_START_TURN_LEFT}},
        // The turning button held: the turn keys strafe, the turn stays.
        {"TurnOrActionStart()", 0x6081, {PMOVE_EVT_START_STRAFE_LEFT}},
        // Both buttons: forward.
        {"CameraOrSelectOrMoveStart()", 0x7085, {PMOVE_EVT_START_FORWARD}},
        {"CameraOrSelectOrMoveStop()", 0x6081, {PMOVE_EVT_STOP}},
        {"TurnOrActionStop()", 0x4080, {PMOVE_EVT_STOP_STRAFE}},
        {"TurnLeftStop()", 0x0, {PMOVE_EVT_STOP_TURN}},
        {"ToggleAutoRun()", 0x1800, {PMOVE_EVT_START_FORWARD}},
        // Backward ends auto-run without passing through a stop.
        {"MoveBackwardStart()", 0x1010, {}},
        {"MoveBackwardStop()", 0x0, {PMOVE_EVT_STOP}},
        {"StrafeRightStart()", 0x2040, {PMOVE_EVT_START_STRAFE_RIGHT}},
        {"StrafeRightStop()", 0x0, {PMOVE_EVT_STOP_STRAFE}},
        // Auto-run ends when both buttons take over the running.
        {"ToggleAutoRun()", 0x1800, {PMOVE_EVT_START_FORWARD}},
        {"TurnOrActionStart()", 0x1801, {}},
        {"CameraOrSelectOrMoveStart()", 0x1005, {}},
        {"CameraOrSelectOrMoveStop()", 0x1, {PMOVE_EVT_STOP}},
        {"TurnOrActionStop()", 0x0, {}},
    };
    std::vector<int32_t> queued;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        FrameScript_Execute(row.script, "input");
        EXPECT_EQ(control->m_controlBits, row.bits);
        queued.insert(queued.end(), row.queued.begin(), row.queued.end());
        EXPECT_EQ(Queued(hero), queued);
        if (std::string(row.script) == "TurnOrActionStart()") {
            EXPECT_TRUE(camera->IsFreeLook()) << "mouse look";
            EXPECT_TRUE(CGWorldFrame::s_currentWorldFrame->RelativeMouseMode());
            EXPECT_TRUE(GameUICameraCanTurnPlayer()) << "the units hear that the mouse turns the player";
        }
    }
    ASSERT_TRUE(Pump([&] {
        MovementIdleMoveUnits(nullptr, nullptr);
        return !hero->m_move.m_moveQueue.HasEntries();
    }));
    Settle();
    const std::vector<uint32_t> sent = {MSG_MOVE_START_FORWARD,      MSG_MOVE_STOP,
                                        MSG_MOVE_START_BACKWARD,     MSG_MOVE_STOP,
                                        MSG_MOVE_START_TURN_LEFT,    MSG_MOVE_START_STRAFE_LEFT,
                                        MSG_MOVE_START_FORWARD,      MSG_MOVE_STOP,
                                        MSG_MOVE_STOP_STRAFE,        MSG_MOVE_STOP_TURN,
                                        MSG_MOVE_START_FORWARD,      MSG_MOVE_STOP,
                                        MSG_MOVE_START_STRAFE_RIGHT, MSG_MOVE_STOP_STRAFE,
                                        MSG_MOVE_START_FORWARD,      MSG_MOVE_STOP};
    EXPECT_EQ(MoveMessages(), sent);
    EXPECT_FALSE(GameUICameraCanTurnPlayer()) << "not without mouse look";
    // A sitting player stands up to walk.
    hero->ChangeStandState(1);
    ASSERT_EQ(hero->GetStandState(), 1u);
    FrameScript_Execute("MoveForwardStart()", "input");
    EXPECT_EQ(hero->GetStandState(), 0u);
    FrameScript_Execute("MoveForwardStop()", "input");

    LeaveGame();
    EXPECT_EQ(CGWorldFrame::s_currentWorldFrame, nullptr) << "the game's end removed the frame it made";
    ClientServices_Disconnect();
}

// A joystick (SDL's virtual device) attached with the "Joystick" variable
// on: the client takes no input from one on this platform, so it opens no
// handle (and closing one touches no device), the buttons and axes read 0
// and the world frame's poll changes no control bit, speed or turn.
TEST_F(InputRoad, AnAttachedJoystickDrivesNothing) {
    WorldServerConfig wc = TamsinOnTheFloor();
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 1; }));
    MovementSetFacetQuery(Floor);
    auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(Pump([&] {
        MovementIdleMoveUnits(nullptr, nullptr);
        return !(hero->m_move.m_moveFlags & MOVEFLAG_FALLING) && !hero->m_move.m_moveQueue.HasEntries();
    }));
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetTarget(hero);
    CGInputControl* control = CGInputControl::GetActive();
    CGWorldFrame* frame = CGWorldFrame::s_currentWorldFrame;
    ASSERT_NE(frame, nullptr);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 2, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    CVar* joystick = CVar::Lookup("Joystick");
    ASSERT_NE(joystick, nullptr);
    joystick->Set("1", true, false, false);
    // Our own reference drives the device, so it outlives the client's.
    SDL_Joystick* sdl = SDL_JoystickOpen(device);
    ASSERT_NE(sdl, nullptr);
    EXPECT_EQ(OsOpenJoystick(0), -1) << "no handle, a device attached or not";
    // A device the platform layer holds open stays open through a close.
    const int held = PlatformJoystickOpen(0);
    ASSERT_GE(held, 0);
    SDL_JoystickSetVirtualButton(sdl, 1, SDL_PRESSED);
    OsCloseJoystick(held);
    EXPECT_EQ(PlatformJoystickButtons(held), 0x2u) << "still open";
    PlatformJoystickClose(held);
    const int handle = 0;

    // Every button held, the stick and the throttle at their ends.
    for (int button = 0; button < 3; ++button) {
        SDL_JoystickSetVirtualButton(sdl, button, SDL_PRESSED);
    }
    SDL_JoystickSetVirtualAxis(sdl, 0, 32767);
    SDL_JoystickSetVirtualAxis(sdl, 1, -32767);
    SDL_JoystickSetVirtualAxis(sdl, 2, -32767);
    SDL_JoystickUpdate();
    EXPECT_EQ(OsGetButtonState(handle), 0);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(OsGetAxisState(handle, axis), 0) << axis;
    }
    const float runSpeed = hero->m_move.m_runSpeed;
    const float turnRate = hero->m_move.m_turnRate;
    for (int i = 0; i < 3; ++i) {
        frame->OnLayerUpdate(0.05f);
    }
    EXPECT_EQ(control->m_controlBits, 0u);
    EXPECT_EQ(Queued(hero), std::vector<int32_t>{});
    EXPECT_FLOAT_EQ(hero->m_move.m_runSpeed, runSpeed);
    EXPECT_FLOAT_EQ(hero->m_move.m_turnRate, turnRate);
    EXPECT_FALSE(camera->IsFreeLook());

    OsCloseJoystick(handle);
    joystick->Set("0", true, false, false);
    SDL_JoystickClose(sdl);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    LeaveGame();
    ClientServices_Disconnect();
}

// Thirty minutes without a key or the mouse: the world update tells the
// player and asks our world server to log the character out, once while
// that logout runs, and the server's answer ends the game.
TEST_F(InputRoad, ThirtyIdleMinutesLogTheCharacterOutOnce) {
    WorldServerConfig wc = TamsinOnTheFloor();
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 1; }));
    CGWorldFrame* frame = CGWorldFrame::s_currentWorldFrame;
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(CSimpleTop::s_instance, nullptr);
    static std::vector<uint32_t> s_told;
    s_told.clear();
    const WORLDFRAMEIMPORTS game = WorldFrameImports();
    WORLDFRAMEIMPORTS imports = game;
    imports.addChatMessage = [](const char*, uint32_t chatType) { s_told.push_back(chatType); };
    WorldFrameSetImports(&imports);

    CSimpleTop::s_instance->m_lastInputTime = EventGetTime() - 1800000u;
    frame->UpdateIdle(EventGetTime());
    frame->UpdateIdle(EventGetTime());
    EXPECT_EQ(s_told, std::vector<uint32_t>{9}) << "one system message";
    EXPECT_TRUE(ClientServices_CharacterLoggingOut());
    WorldFrameSetImports(&game);
    NETIMPORTS net = NetImports();
    net.destroyGame = ClientDestroyGame;
    NetSetImports(&net);
    ASSERT_TRUE(Pump([] { return !ClientIsGameLoaded(); }));
    EXPECT_EQ(Received(75).size(), 1u) << "one logout request";
    ClientServices_Disconnect();
}

}  // namespace

namespace {

// The input road with the client's event engine: a context of its own on a
// clock that runs on from the system's, whose input the test hands in as
// the platform would.
class FocusRoad : public InputRoad, protected FakeClockEngine {
protected:
    void SetUp() override {
        InputRoad::SetUp();
        Start(OsGetAsyncTimeMsPrecise() + 100000u);
    }
    void TearDown() override {
        Stop();
        InputRoad::TearDown();
    }
};

// The window loses the focus while the camera button is held: the
// platform's focus record, through the engine's input pass, ends mouse look
// and gives the mouse back.
TEST_F(FocusRoad, LosingTheWindowsFocusEndsMouseLook) {
    WorldServerConfig wc = TamsinOnTheFloor();
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 1; }));
    auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetTarget(hero);
    CGInputControl* control = CGInputControl::GetActive();
    ASSERT_NE(control, nullptr);
    FrameScript_Execute("CameraOrSelectOrMoveStart()", "input");
    ASSERT_TRUE(camera->IsFreeLook());
    ASSERT_TRUE(CGWorldFrame::s_currentWorldFrame->RelativeMouseMode());
    OsInputPostEvent(OS_INPUT_FOCUS, 0, 0, 0, 0);
    int quit = 0;
    EXPECT_EQ(IEvtInputProcess(m_context, &quit), 1);
    EXPECT_EQ(quit, 0);
    EXPECT_FALSE(camera->IsFreeLook());
    EXPECT_EQ(control->m_controlBits & INPUTCONTROL_LOOKBITS, 0u);
    EXPECT_FALSE(CGWorldFrame::s_currentWorldFrame->RelativeMouseMode());
    LeaveGame();
    ClientServices_Disconnect();
}

}  // namespace
