// The camera's timed motions, zooms, views and shakes through its script
// functions, and the free depth ranges of its near-plane sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <lua.hpp>

#include "archive/Archive.h"
#include "events/Events.h"
#include "objects/Objects.h"
#include "objects/effects/UnitEffectRecords.h"
#include "tools/dbc/DBCImage.h"
#include "worldframe/WorldFrame.h"

namespace {

uint32_t s_now = 0;

class CameraMotion : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    static void TearDownTestSuite() {
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
    void SetUp() override {
        s_now = 0xFFFFF000u;
        EventSetClock([] { return s_now; });
        FrameScript_Initialize();
        CameraInitialize();
        InputControlInitialize();
        CameraRegisterScriptFunctions();
        new CSimpleTop();
        m_frame = static_cast<CGWorldFrame*>(CGWorldFrame::Create(nullptr));
        ASSERT_NE(m_frame, nullptr);
        m_camera = CGWorldFrame::GetActiveCamera();
    }
    void TearDown() override {
        delete m_frame;
        delete CSimpleTop::s_instance;
        CameraUnregisterScriptFunctions();
        InputControlDestroy();
        FrameScript_Destroy();
        QFile::Destroy();
        EventSetClock(nullptr);
    }
    static void Run(const std::string& script) { FrameScript_Execute(script.c_str(), "camera"); }

    CGWorldFrame* m_frame = nullptr;
    CGCamera* m_camera = nullptr;
};

TEST_F(CameraMotion, ASecondWorldFrameIsRefusedAndTheFirstStays) {
    EXPECT_EQ(CGWorldFrame::Create(nullptr), nullptr);
    EXPECT_EQ(CGWorldFrame::s_currentWorldFrame, m_frame);
}

TEST_F(CameraMotion, TheInterfaceDeclaresTheWorldFrameByItsFrameKind) {
    delete m_frame;
    m_frame = nullptr;
    WorldFrameRegisterFactory();
    const std::string first = "<Ui><WorldFrame name=\"WorldFrame\"/></Ui>";
    const std::string second = "<Ui><WorldFrame name=\"SecondWorld\"/></Ui>";
    CStatus status;
    FrameXML_ProcessBuffer("Interface\\FrameXML\\World.xml", first.c_str(), uint32_t(first.size()), &status);
    ASSERT_NE(CGWorldFrame::s_currentWorldFrame, nullptr);
    m_frame = CGWorldFrame::s_currentWorldFrame;
    EXPECT_STREQ(m_frame->GetName(), "WorldFrame");
    EXPECT_NE(CGWorldFrame::GetActiveCamera(), nullptr);
    FrameXML_ProcessBuffer("Interface\\FrameXML\\Again.xml", second.c_str(), uint32_t(second.size()), &status);
    EXPECT_EQ(CGWorldFrame::s_currentWorldFrame, m_frame) << "the first stays the world frame";
    FrameXML_ClearFactories();
    FrameXML_FreeHashNodes();
}

TEST_F(CameraMotion, ViewScriptsStayInsideTheFiveViews) {
    EXPECT_EQ(m_camera->GetView(), 1u) << "a fresh camera is in view A";
    EXPECT_NEAR(m_camera->m_distance, 5.55f, 1e-5f);
    EXPECT_TRUE(m_camera->m_flags & CAMERA_PITCH_SETTLED);
    struct Case {
        const char* script;
        uint32_t view;
    };
    const Case cases[] = {
        {"SetView(6)", 1},   {"SetView(0/0)", 1}, {"SetView(1)", 0}, {"PrevView()", 0},
        {"SetView(5)", 4},   {"NextView()", 4},   {"PrevView()", 3}, {"SetView(-2)", 3},
        {"SetView(2.9)", 1}, {"PrevView()", 0},   {"SetView(2)", 1},
    };
    for (const Case& c : cases) {
        Run(c.script);
        EXPECT_EQ(m_camera->GetView(), c.view) << c.script;
    }
    // SaveView keeps the goals of views 2 to 5 only.
    m_camera->m_distanceEase.goal = 9.0f;
    Run("SaveView(1)");
    Run("SaveView(3)");
    EXPECT_NEAR(m_camera->m_views[0].distance, 0.0f, 1e-6f);
    EXPECT_NEAR(m_camera->m_views[2].distance, 9.0f, 1e-6f);
    // Mouse look toggled off lets the orbit go back to the view's own yaw.
    Run("ToggleMouseMove()");
    ASSERT_TRUE(m_camera->IsFreeLook());
    m_camera->m_yaw = std::fmod(m_camera->m_yaw + 1.0f, 6.2831853f);
    Run("ToggleMouseMove()");
    EXPECT_FALSE(m_camera->IsFreeLook());
    EXPECT_NEAR(m_camera->m_yawOffsetEase.goal, m_camera->m_views[1].yaw, 1e-5f) << "the orbit eases back";
}

TEST_F(CameraMotion, ZoomsRunTheirDistanceAndStopAtTheLimits) {
    const float start = m_camera->m_distanceEase.goal;
    // Two steps in quick succession: one motion of two units.
    Run("CameraZoomIn(" + std::to_string(s_now) + ")");
    Run("CameraZoomIn(" + std::to_string(s_now + 10) + ")");
    m_camera->UpdateMotion(s_now + 100000);
    EXPECT_NEAR(m_camera->m_distanceEase.goal, start - 2.0f, 1e-3f);
    EXPECT_FALSE(m_camera->IsMotionActive(CAMERA_MOTION_IN));
    // Held out, it stops at 15; a bad amount does nothing.
    Run("MoveViewOutStart(" + std::to_string(s_now) + ")");
    m_camera->UpdateMotion(s_now + 10000);
    EXPECT_NEAR(m_camera->m_distance, 15.0f, 1e-4f);
    Run("MoveViewOutStop(" + std::to_string(s_now + 10000) + ")");
    Run("CameraZoomIn(nil, 0/0)");
    EXPECT_FALSE(m_camera->IsMotionActive(CAMERA_MOTION_IN));
    // Down in a view behind the player stops at -20 degrees.
    Run("MoveViewDownStart(" + std::to_string(s_now) + ")");
    m_camera->UpdateMotion(s_now + 60000);
    EXPECT_NEAR(m_camera->m_pitch, -0.3490658f, 1e-5f);
    // In first person a zoom in only stops a running zoom out.
    Run("SetView(1)");
    m_camera->m_motionBits = 0;
    m_camera->StartMotion(CAMERA_MOTION_OUT, s_now, 0);
    EXPECT_FALSE(m_camera->IsMotionActive(CAMERA_MOTION_OUT)) << "no motion starts in first person";
}

// A motion holds its goal only at the limit it moves towards: from a goal
// beyond the other limit it moves by its speed, without a jump.
TEST_F(CameraMotion, MotionsHoldTheirGoalOnlyAtTheLimitTheyMoveTowards) {
    struct Case {
        const char* name;
        CAMERAMOTION motion;
        float distanceGoal;
        float pitchGoal;
        float wantDistance;
        float wantPitch;
        bool easing;    // a view change is easing every value
        float wantYaw;  // the yaw offset's goal, from 1
    };
    const float pitchStep = 180.0f * 0.25f * 0.1f * 0.017453292f;  // 100 ms at a quarter of the angular speed
    const float yawStep = 180.0f * 0.1f * 0.017453292f;
    const Case cases[] = {
        {"up from below -20 degrees", CAMERA_MOTION_UP, 5.0f, -0.6f, 5.0f, -0.6f + pitchStep, false, 1.0f},
        {"down from below -20 degrees stays", CAMERA_MOTION_DOWN, 5.0f, -0.6f, 5.0f, -0.3490658f, false, 1.0f},
        {"in from beyond 15", CAMERA_MOTION_IN, 20.0f, 0.0f, 20.0f - 0.833f, 0.0f, false, 1.0f},
        {"out from beyond 15 stops at 15", CAMERA_MOTION_OUT, 20.0f, 0.0f, 15.0f, 0.0f, false, 1.0f},
        {"right", CAMERA_MOTION_RIGHT, 5.0f, 0.0f, 5.0f, 0.0f, false, 1.0f + yawStep},
        // While a view change eases, the motions leave its goals alone.
        {"in while the distance eases", CAMERA_MOTION_IN, 5.0f, 0.0f, 5.0f, 0.0f, true, 1.0f},
        {"up while the pitch eases", CAMERA_MOTION_UP, 5.0f, 0.0f, 5.0f, 0.0f, true, 1.0f},
        {"right while the yaw eases", CAMERA_MOTION_RIGHT, 5.0f, 0.0f, 5.0f, 0.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_camera->m_motionBits = 0;
        const uint32_t easeStart = c.easing ? s_now : 0;
        m_camera->m_distanceEase = CGCamera::EASE{easeStart, 1.0f, c.distanceGoal, c.distanceGoal};
        m_camera->m_pitchEase = CGCamera::EASE{easeStart, 1.0f, c.pitchGoal, c.pitchGoal};
        m_camera->m_yawOffsetEase = CGCamera::EASE{easeStart, 1.0f, 1.0f, 1.0f};
        m_camera->m_distance = c.distanceGoal;
        m_camera->m_pitch = c.pitchGoal;
        m_camera->m_yawOffset = 1.0f;
        m_camera->StartMotion(c.motion, s_now, 0);
        m_camera->UpdateMotion(s_now + 100);
        EXPECT_NEAR(m_camera->m_distanceEase.goal, c.wantDistance, 1e-3f);
        EXPECT_NEAR(m_camera->m_pitchEase.goal, c.wantPitch, 1e-4f);
        EXPECT_NEAR(m_camera->m_yawOffsetEase.goal, c.wantYaw, 1e-4f);
    }
    m_camera->m_distanceEase.start = 0;
    m_camera->m_pitchEase.start = 0;
    m_camera->m_yawOffsetEase.start = 0;
}

// A spell's telescope reaches the game camera: first person at the spell's
// angle, held to what a projection takes; none returns to the view behind.
TEST_F(CameraMotion, ASpellsTelescopeNarrowsTheCameraWithinItsRange) {
    ASSERT_NE(UnitEffectImports().setTelescope, nullptr) << "the world frame gives the effects its camera";
    UnitEffectImports().setTelescope(30.0f);
    EXPECT_TRUE(m_camera->m_flags & CAMERA_TELESCOPE);
    EXPECT_EQ(m_camera->GetView(), 0u);
    EXPECT_NEAR(m_camera->m_fov, 30.0f * 0.017453292f, 1e-5f);
    for (float degrees : {720.0f, -45.0f, 1.0e30f}) {
        SCOPED_TRACE(degrees);
        UnitEffectImports().setTelescope(degrees);
        EXPECT_GT(m_camera->m_fov, 0.0f);
        EXPECT_LT(m_camera->m_fov, 3.1415927f);
    }
    UnitEffectImports().setTelescope(0.0f);
    EXPECT_FALSE(m_camera->m_flags & CAMERA_TELESCOPE);
    EXPECT_EQ(m_camera->GetView(), 1u);
    EXPECT_NEAR(m_camera->m_fov, kCameraDefaultFov, 1e-6f);
    delete m_frame;
    m_frame = nullptr;
    EXPECT_EQ(UnitEffectImports().setTelescope, nullptr) << "and takes it back with it";
}

// "cameraClip" sets the camera's world collision by its argument and
// toggles it without one.
TEST_F(CameraMotion, TheClipCommandSetsOrTogglesTheCamerasCollision) {
    struct Case {
        const char* arguments;
        int32_t want;
    };
    const Case cases[] = {{"0", 0}, {"", 1}, {nullptr, 0}, {"1", 1}, {"1", 1}, {"0", 0}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments != nullptr ? c.arguments : "none");
        EXPECT_EQ(CGCamera::CCommand_CameraClip("cameraClip", c.arguments), 1);
        EXPECT_EQ(CGCamera::s_clipCamera, c.want);
    }
    CGCamera::s_clipCamera = 1;
}

TEST_F(CameraMotion, ShakesEndWithTheirDurationOrTheTarget) {
    m_camera->AddShake(CAMERASHAKE_SINE, CAMERADIR_UP, 1.0f, 2.0f, 0.5f, 0.0f, 0.0f);
    m_camera->AddShake(CAMERASHAKE_DAMPED, CAMERADIR_SIDE, 1.0f, 2.0f, 5.0f, 0.0f, 1.0f);
    m_camera->AddShake(CAMERASHAKE_SINE, CAMERADIR_UP, std::nanf(""), 2.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_camera->ShakeCount(), 2u) << "a shake of no number is not added";
    m_camera->SetTarget(nullptr);
    EXPECT_EQ(m_camera->ShakeCount(), 0u);
}

// A shake by its record: felt within 80 yards of the camera, not from
// farther, and not for an id without a record.
TEST_F(CameraMotion, AShakeByItsRecordIsFeltOnlyNearTheCamera) {
    CameraShakesRec rec{};
    rec.m_ID = 7;
    rec.m_ShakeType = CAMERASHAKE_DAMPED;
    rec.m_Direction = CAMERADIR_UP;
    rec.m_Amplitude = 36.0f;
    rec.m_Frequency = 2.0f;
    rec.m_Duration = 1.0f;
    ASSERT_TRUE(DBCReloadTable(g_cameraShakesDB, std::vector<CameraShakesRec>{rec}));
    m_camera->m_position = NVeltrax::C3Vector(0.0f, 0.0f, 0.0f);
    m_camera->AddShake(7, NVeltrax::C3Vector(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_camera->ShakeCount(), 1u);
    m_camera->AddShake(7, NVeltrax::C3Vector(80.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_camera->ShakeCount(), 2u) << "80 yards away is still felt";
    m_camera->AddShake(7, NVeltrax::C3Vector(81.0f, 0.0f, 0.0f));
    m_camera->AddShake(8, NVeltrax::C3Vector(1.0f, 0.0f, 0.0f));
    m_camera->AddShake(7, NVeltrax::C3Vector(std::nanf(""), 0.0f, 0.0f));
    EXPECT_EQ(m_camera->ShakeCount(), 2u);
    g_cameraShakesDB.Free();
}

TEST_F(CameraMotion, RemovingDepthRangesKeepsTheFreeGaps) {
    struct Case {
        std::vector<std::pair<float, float>> removed;
        std::vector<std::pair<float, float>> left;
    };
    const Case cases[] = {
        {{{0.2f, 0.4f}}, {{0.0f, 0.2f}, {0.4f, 1.0f}}},
        {{{-1.0f, 2.0f}}, {}},
        {{{0.0f, 0.3f}}, {{0.3f, 1.0f}}},
        {{{0.7f, 1.5f}}, {{0.0f, 0.7f}}},
        {{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}},
         {{0.0f, 0.1f}, {0.2f, 0.3f}, {0.4f, 0.5f}, {0.6f, 0.7f}}},
        {{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.15f, 0.35f}}, {{0.0f, 0.1f}, {0.4f, 1.0f}}},
    };
    for (const Case& c : cases) {
        RangeList list;
        for (const auto& [low, high] : c.removed) {
            list.RemoveRange(low, high);
        }
        ASSERT_EQ(list.count, c.left.size());
        for (uint32_t i = 0; i < list.count; ++i) {
            EXPECT_FLOAT_EQ(list.low[i], c.left[i].first);
            EXPECT_FLOAT_EQ(list.high[i], c.left[i].second);
        }
    }
    EXPECT_FLOAT_EQ(OrganicSmooth(0.0f, 255.0f, 0.5f), 127.5f);
}

// The facing from one point to another: straight south is three quarters
// of a turn, straight west half a turn, anything else its angle (-pi to pi).
TEST(CameraFacing, TheFacingFromOnePointToAnother) {
    struct Case {
        C3Vector to;
        float facing;
    };
    const Case cases[] = {
        {C3Vector(0.0f, -1.0f, 0.0f), 1.5f * 3.14159265f},   {C3Vector(0.0f, 1.0f, 5.0f), 0.5f * 3.14159265f},
        {C3Vector(-1.0f, 0.0f, 0.0f), 3.14159265f},          {C3Vector(2.0f, 0.0f, 0.0f), 0.0f},
        {C3Vector(1.0f, -1.0f, 0.0f), -0.25f * 3.14159265f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CalculateFacingTo(C3Vector(), c.to), c.facing, 1e-5f) << c.to.x << " " << c.to.y;
    }
}

}  // namespace
