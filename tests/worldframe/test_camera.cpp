// The game camera over the fixture map: its placement from the target's
// place and facing and the view's distance and pitch (first person, the
// views behind and above) gives the device's view matrix; the building's
// wall behind the player pulls the camera in, and it glides back out once
// the wall is gone; a zero facing direction keeps the facing it had; bad
// camera settings are clamped.

#include "WorldFrameFixture.h"

#include "tools/dbc/DBCImage.h"
#include "tools/mdlwrite/MdlWriter.h"

using namespace wftest;

namespace {

constexpr float kPi = 3.14159265f;

class CameraTest : public WorldFrameSuite {
protected:
    void TearDown() override {
        CGCamera::s_clipCamera = 1;
        Player_C_SetPlayerRender(1);
        WorldFrameSuite::TearDown();
    }
    // Lets every ease of the camera run out, then one frame.
    void Settle() {
        Now() += 5000;
        Step(0);
        Step(0);
    }
};

struct Placement {
    const char* name;
    float facing;
    uint32_t view;
    float distance;  // expected, from the eye point back along the view
    float pitchDegrees;
};

TEST_F(CameraTest, PlacementFromTheTargetAndTheViewGivesTheViewMatrix) {
    CGCamera::s_clipCamera = 0;  // placement only: no world in the way
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    const C3Vector place(at.x, at.y, Ground(at.x, at.y) + 30.0f);
    CGUnit_C* hero = MakeUnit(kHero, place, 0.0f, true);
    ASSERT_NE(hero, nullptr);
    hero->m_move.m_moveFlags |= MOVEFLAG_NO_COLLISION;  // it floats where it is put
    const Placement cases[] = {
        {"view A facing east", 0.0f, 1, 5.55f, 0.0f},
        {"view A facing north", 0.5f * kPi, 1, 5.55f, 0.0f},
        {"view B facing east", 0.0f, 2, 5.55f, 20.0f},
        {"view C facing west", kPi, 3, 13.88f, 30.0f},
        {"view D facing south-west", 1.25f * kPi, 4, 13.88f, 0.0f},
        {"first person facing north-east", 0.25f * kPi, 0, 0.0f, 0.0f},
    };
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        hero->m_move.m_facing = c.facing;
        hero->SetSmoothFacing(c.facing);
        camera->SetView(c.view);
        Settle();
        ASSERT_EQ(camera->GetTarget(), kHero);
        const float p = c.pitchDegrees * 0.017453292f;
        // Looking down from above the eye point at positive pitch.
        const C3Vector forward(std::cos(c.facing) * std::cos(p), std::sin(c.facing) * std::cos(p), -std::sin(p));
        const C3Vector eye = hero->GetPosition() + C3Vector(0.0f, 0.0f, camera->m_eyeHeight);
        const C3Vector want = eye - forward * c.distance;
        EXPECT_NEAR(camera->m_eyeHeight, 0.99f * 2.0277779f, 1e-3f) << "0.99 of the mover's collision height";
        EXPECT_EQ(Player_C_GetPlayerRender() != 0, c.view != 0) << "in first person the player is not drawn";
        if (c.view == 0) {
            EXPECT_EQ(camera->m_distance, 0.0f) << "zoomed all the way in";
        }
        EXPECT_NEAR(camera->m_position.x, want.x, 0.02f);
        EXPECT_NEAR(camera->m_position.y, want.y, 0.02f);
        EXPECT_NEAR(camera->m_position.z, want.z, 0.02f);
        // The device's view: from the origin (the world is drawn relative
        // to the eye) along that direction.
        C44Matrix expected, view;
        GxuXformCreateLookAtSgCompat(C3Vector(), forward, C3Vector(0.0f, 0.0f, 1.0f), expected);
        CRect rect;
        m_frame->GetRect(&rect);
        camera->SetupWorldProjection(rect);
        GxXformView(view);
        const float* e = &expected.m00;
        const float* v = &view.m00;
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(v[i], e[i], 2e-3f) << "element " << i;
        }
    }
}

TEST_F(CameraTest, TheHillBehindThePlayerPullsTheCameraInAndItGlidesBackOut) {
    // On the hill's west flank facing down it, west: the slope rises behind.
    const float x = 16470.0f, y = 16533.333f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), kPi, true);
    ASSERT_NE(hero, nullptr);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    Step(20);
    Step(20);
    const C3Vector eye = hero->GetPosition() + C3Vector(0.0f, 0.0f, camera->m_eyeHeight);
    const float pulled = (camera->m_position - eye).Mag();
    EXPECT_LT(pulled, 5.2f) << "in front of the slope";
    EXPECT_GT(pulled, 0.2f);
    EXPECT_GT(camera->m_position.z, Ground(camera->m_position.x, camera->m_position.y)) << "above the ground";
    EXPECT_LT(camera->m_distance, 5.4f);
    EXPECT_NEAR(camera->m_distance, pulled + 1.0f / 9.0f, 1e-3f) << "a ninth beyond the wall's distance";

    // Without the world in the way the camera eases back out to its view's
    // distance over two seconds.
    CGCamera::s_clipCamera = 0;
    const float from = camera->m_distance;
    Step(20);
    const float early = camera->m_distance;
    EXPECT_LT(early, 5.0f) << "not at once";
    Now() += 980;
    Step(0);
    EXPECT_NEAR(camera->m_distance, 0.5f * (from + 5.55f), 0.02f) << "halfway after one second";
    Now() += 1100;
    Step(0);
    Step(0);
    EXPECT_NEAR(camera->m_distance, 5.55f, 1e-3f);
    EXPECT_NEAR((camera->m_position - eye).Mag(), 5.55f, 0.02f);
}

// A shake by its record lifts the camera by 1/36 of the row's amplitude
// within 9 yards and by a further 0.7 for each 9 yards beyond; a damped
// shake fades by e^-(coefficient t).
TEST_F(CameraTest, AShakeIsFeltFullNearbyAndFainterWithDistance) {
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    ASSERT_NE(MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true), nullptr);
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->GetTarget(), kHero);
    struct Case {
        const char* name;
        int32_t type;
        float coefficient;
        float distance;
        float lift;
    };
    const Case cases[] = {
        {"within 9 yards: a 36th of the row's", CAMERASHAKE_SINE, 0.0f, 5.0f, 1.0f},
        {"9.9 yards: a tenth of a step", CAMERASHAKE_SINE, 0.0f, 9.9f, std::pow(0.7f, 0.1f)},
        {"18 yards: one step of 0.7", CAMERASHAKE_SINE, 0.0f, 18.0f, 0.7f},
        {"36 yards: three steps", CAMERASHAKE_SINE, 0.0f, 36.0f, 0.343f},
        {"damped at t = 1", CAMERASHAKE_DAMPED, 1.0f, 5.0f, std::exp(-1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraShakesRec rec{};
        rec.m_ID = 7;
        rec.m_ShakeType = c.type;
        rec.m_Direction = CAMERADIR_UP;
        rec.m_Amplitude = 36.0f;
        rec.m_Frequency = 0.25f;
        rec.m_Duration = 2.0f;
        rec.m_Phase = 1.0f;  // sin(2 pi 0.25 t) is 1 at once
        rec.m_Coefficient = c.coefficient;
        ASSERT_TRUE(DBCReloadTable(g_cameraShakesDB, std::vector<CameraShakesRec>{rec}));
        const C3Vector from = camera->m_position;
        camera->AddShake(7, from + C3Vector(c.distance, 0.0f, 0.0f));
        ASSERT_EQ(camera->ShakeCount(), 1u);
        camera->RunShakes();
        EXPECT_NEAR(camera->m_position.z - from.z, c.lift, 1e-4f);
        EXPECT_NEAR(camera->m_position.x, from.x, 1e-4f);
        Now() += 1000;  // the shake's time is up
        camera->RunShakes();
        EXPECT_EQ(camera->ShakeCount(), 0u);
    }
    g_cameraShakesDB.Free();
}

TEST_F(CameraTest, AZeroFacingDirectionKeepsThePreviousFacing) {
    CSimpleCamera camera(0.1f, 100.0f, 1.0f);
    camera.SetFacing(0.7f, 0.2f, 0.0f);
    const C3Vector before = camera.Forward();
    EXPECT_FALSE(camera.SetFacing(C3Vector(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(camera.SetFacing(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(0.0f, 0.0f, 1.0f)));
    const C3Vector after = camera.Forward();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_TRUE(camera.SetFacing(C3Vector(0.0f, 2.0f, 0.0f)));
    EXPECT_NEAR(camera.Forward().y, 2.0f, 1e-6f);
}

TEST_F(CameraTest, SettingsOutOfRangeAreRefusedOrClamped) {
    struct Case {
        const char* name;
        const char* value;
        float read;  // what the camera then uses
    };
    const Case cases[] = {
        {"cameraDistanceA", "30", 5.55f},  {"cameraDistanceA", "27.7", 27.7f},     {"cameraDistanceA", "nan", 27.7f},
        {"cameraDistanceA", "0.5", 27.7f}, {"cameraAngleB", "91", 20.0f},          {"cameraAngleB", "-90", -90.0f},
        {"cameraLinearSpeed", "-4", 0.0f}, {"cameraSmoothingRate", "1e30", 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        CVar* var = CVar::Lookup(c.name);
        ASSERT_NE(var, nullptr);
        var->Set(c.value, true, false, false);
        EXPECT_NEAR(CameraSetting(c.name), c.read, 1e-4f);
    }
    for (const char* name : {"cameraDistanceA", "cameraAngleB", "cameraSmoothingRate", "cameraLinearSpeed"}) {
        CVar::Lookup(name)->Default();
    }
}

// A cinematic's model: camera 0 flies from 5 behind and 2 above the model's
// origin to 10 behind over its sequence, looking at a point 1 above it
// that its target track raises by 1 more;
// with `still` its position is its target; with `rolled` it looks along
// +x from 5 before the origin, rolled by half a radian; with `lost` its
// position is no number.
void WriteCinematic(const std::string& path, bool still, bool rolled = false, bool lost = false) {
    std::string desc =
        "version 800\nmodel Fly\nbounds 1 -1 -1 0 1 1 1\nsequence Fly 0 1000\n"
        "camera Path pos=0,-5,2 fov=0.7 far=50 near=0.5 target=0,0,1\n"
        "track translation linear\nkey 0 0,0,0\nkey 1000 0,-5,0\n"
        "track target linear\nkey 0 0,0,1\n";
    if (still) {
        desc =
            "version 800\nmodel Still\nbounds 1 -1 -1 0 1 1 1\nsequence Hold 0 1000\n"
            "camera Path pos=0,0,1 fov=0.7 far=50 near=0.5 target=0,0,1\n";
    }
    if (rolled) {
        desc =
            "version 800\nmodel Roll\nbounds 1 -1 -1 0 1 1 1\nsequence Hold 0 1000\n"
            "camera Path pos=-5,0,1 fov=0.7 far=50 near=0.5 target=0,0,1\n"
            "track roll linear\nkey 0 0.5\nkey 1000 0.5\n";
    }
    if (lost) {
        desc =
            "version 800\nmodel Lost\nbounds 1 -1 -1 0 1 1 1\nsequence Hold 0 1000\n"
            "camera Path pos=nan,0,1 fov=0.7 far=50 near=0.5 target=0,0,1\n";
    }
    MDLDATA model;
    std::string error;
    ASSERT_TRUE(MdlDescParse(desc, &model, &error)) << error;
    const std::vector<uint8_t> bytes = MdlWriteBinary(model);
    ASSERT_TRUE(MdlWriteFile(path, bytes.data(), bytes.size()));
}

TEST_F(CameraTest, AModelCameraFliesWithItsModelAndGivesTheCameraBack) {
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    std::filesystem::create_directories(DataPath("Cinematics"));
    WriteCinematic(DataPath("Cinematics/Fly.mdx"), false);
    WriteCinematic(DataPath("Cinematics/Still.mdx"), true);
    WriteCinematic(DataPath("Cinematics/Roll.mdx"), false, true);
    WriteCinematic(DataPath("Cinematics/Late.mdx"), false);
    WriteCinematic(DataPath("Cinematics/Lost.mdx"), false, false, true);
    QFile::RebuildHash();
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    const C3Vector origin(at.x + 20.0f, at.y, Ground(at.x, at.y) + 10.0f);
    static int s_finished = 0;
    ASSERT_EQ(camera->SetModelCamera(
                  "Cinematics\\Fly.mdx", origin, 0.0f, [](uint32_t, void*) { return ++s_finished; }, nullptr),
              1);
    Step(20);
    EXPECT_NEAR(camera->m_position.x, origin.x, 0.05f);
    EXPECT_LT(camera->m_position.y, origin.y - 4.9f) << "behind the model's origin";
    EXPECT_NEAR(camera->m_position.z, origin.z + 2.0f, 0.05f);
    EXPECT_GT(camera->Forward().y, 0.9f) << "looking at it";
    EXPECT_NEAR(camera->Forward().z, 0.0f, 1e-3f) << "level, at the target its track raises by 1";
    // Frame by frame the flight moves on by each frame's own time, 5 back
    // per second: the animation clock is read once a frame, when the frame
    // number the screen's present counts has moved on. The sequence is set
    // keeping its time scale, so the first frame after it holds the start.
    GxScenePresent(3);
    Step(20);
    GxScenePresent(3);
    ASSERT_EQ(camera->SetModelCamera("Cinematics\\Fly.mdx", origin, 0.0f, nullptr, nullptr), 1);
    EXPECT_NEAR(camera->m_position.y, origin.y - 5.0f, 0.01f) << "placed at the flight's start";
    for (int frame = 1; frame <= 10; ++frame) {
        SCOPED_TRACE(frame);
        Step(20);
        GxScenePresent(3);
        EXPECT_NEAR(camera->m_position.y, origin.y - 5.0f - 0.1f * float(frame - 1), 0.01f);
    }
    // The model turned a quarter to the left turns the flight with it.
    ASSERT_EQ(camera->SetModelCamera("Cinematics\\Fly.mdx", origin, 0.5f * kPi, nullptr, nullptr), 1);
    Step(20);
    EXPECT_GT(camera->m_position.x, origin.x + 4.9f) << "behind the turned model";
    EXPECT_NEAR(camera->m_position.y, origin.y, 0.05f);
    EXPECT_LT(camera->Forward().x, -0.9f);

    // A camera at its own target keeps the facing it had.
    const C3Vector before = camera->Forward();
    ASSERT_EQ(camera->SetModelCamera("Cinematics\\Still.mdx", origin, 0.0f, nullptr, nullptr), 1);
    Step(20);
    EXPECT_NEAR(camera->Forward().x, before.x, 1e-5f);
    EXPECT_NEAR(camera->Forward().y, before.y, 1e-5f);
    EXPECT_NEAR(camera->Forward().z, before.z, 1e-5f);

    // Its roll tilts the camera's up vector, from the moment it is set.
    ASSERT_EQ(camera->SetModelCamera("Cinematics\\Roll.mdx", origin, 0.0f, nullptr, nullptr), 1);
    EXPECT_NEAR(camera->Up().y, std::sin(0.5f), 0.01f) << "placed once when set";
    EXPECT_NEAR(camera->Up().z, std::cos(0.5f), 0.01f);
    Step(20);
    EXPECT_GT(camera->Forward().x, 0.99f);
    EXPECT_NEAR(camera->Up().y, std::sin(0.5f), 0.01f);
    EXPECT_NEAR(camera->Up().z, std::cos(0.5f), 0.01f);

    // A camera whose place the model's data makes no number leaves the
    // camera where it was.
    const C3Vector held = camera->m_position;
    ASSERT_EQ(camera->SetModelCamera("Cinematics\\Lost.mdx", origin, 0.0f, nullptr, nullptr), 1);
    Step(20);
    EXPECT_EQ(camera->m_position.x, held.x);
    EXPECT_EQ(camera->m_position.y, held.y);
    EXPECT_EQ(camera->m_position.z, held.z);

    camera->ClearModelCamera();
    EXPECT_FALSE(camera->HasModelCamera());
    Step(20);
    EXPECT_LT((camera->m_position - hero->GetPosition()).Mag(), 7.0f) << "back on the player";
    camera->ResetModelCamera();  // without a model: nothing

    // A model still on its way when the wait runs out is no model camera:
    // the camera stays on the player.
    const uint32_t wait = CGCamera::s_modelCameraWaitMs;
    CGCamera::s_modelCameraWaitMs = 0;
    EXPECT_EQ(camera->SetModelCamera("Cinematics\\Late.mdx", origin, 0.0f, nullptr, nullptr), 0);
    CGCamera::s_modelCameraWaitMs = wait;
    EXPECT_FALSE(camera->HasModelCamera());
    Step(20);
    EXPECT_LT((camera->m_position - hero->GetPosition()).Mag(), 7.0f);
}

// Only a transport turns the camera's yaw with it: a game object without
// the transport flag leaves the yaw absolute.
TEST_F(CameraTest, OnlyATransportTurnsTheCameraWithIt) {
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    ASSERT_NE(MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true), nullptr);
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    struct Case {
        const char* name;
        uint64_t guid;
        uint32_t flags;  // GAMEOBJECT_FLAGS; 0x8 a transport
        bool turns;
    };
    const Case cases[] = {
        {"a door", 0xF110000000000701ull, 0x0, false},
        {"a boat", 0xF110000000000702ull, 0x8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = at.x + 3.0f;
        m.y = at.y;
        m.z = Ground(at.x, at.y);
        w.Create(5, c.guid, m,
                 objwrite::Base(c.guid, 33,
                                {{"GAMEOBJECT_TYPE_ID", 0},
                                 {"GAMEOBJECT_FLAGS", c.flags},
                                 {"GAMEOBJECT_FACING", objwrite::FloatBits(1.0f)},
                                 {"GAMEOBJECT_POS_X", objwrite::FloatBits(m.x)},
                                 {"GAMEOBJECT_POS_Y", objwrite::FloatBits(m.y)},
                                 {"GAMEOBJECT_POS_Z", objwrite::FloatBits(m.z)},
                                 {"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3}}));
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        ASSERT_NE(OBJECT_PTR(c.guid), nullptr);
        camera->MakeRelativeTo(c.guid);
        EXPECT_EQ(camera->GetRelativeTo(), c.turns ? c.guid : 0u);
        camera->MakeRelativeTo(0);
        EXPECT_EQ(camera->GetRelativeTo(), 0u);
    }
}

// A view change eases the yaw offset to the view's stored yaw also when
// the offset lies on the far side of it from the old goal.
TEST_F(CameraTest, AViewChangeEasesTheYawOffsetToTheViewFromEitherSide) {
    CGCamera::s_clipCamera = 0;
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    ASSERT_NE(MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true), nullptr);
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    camera->m_views[2].yaw = 0.2f;
    camera->m_yawOffset = 0.5f;
    camera->m_yawOffsetEase.goal = 0.0f;
    camera->m_yawOffsetEase.start = 0;
    camera->SetView(2);
    Step(100);
    const float early = camera->m_yawOffset;
    EXPECT_LT(early, 0.5f) << "on its way";
    EXPECT_GT(early, 0.2f);
    Settle();
    EXPECT_NEAR(camera->m_yawOffset, 0.2f, 1e-4f);

    // More than half a turn from the stored yaw of 0: the long way is
    // avoided by easing to a full turn.
    camera->m_views[3].yaw = 0.0f;
    camera->m_yawOffset = 4.0f;
    camera->SetView(3);
    Settle();
    EXPECT_NEAR(camera->m_yawOffset, 2.0f * kPi, 1e-4f) << "a stored yaw of 0 becomes a full turn";
}

// The units ask whether the mouse is being dragged in mouse look: not at
// the press, nor while it could still be a click; yes once held with travel.
TEST_F(CameraTest, TheMouseDragsOnceAPressHeldWithTravelCanNoLongerBeAClick) {
    CGInputControl* control = CGInputControl::GetActive();
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(WorldFrameMouseDragMoving()) << "no button held";
    ASSERT_EQ(control->SetControlBit(INPUTCONTROL_CAMERAORSELECT), 1);
    CMouseEvent move;
    move.data.x = 0.02f;
    move.data.y = 0.0f;
    for (int i = 0; i < 4; ++i) {
        control->OnMouseMoveRel(move);
    }
    EXPECT_FALSE(WorldFrameMouseDragMoving()) << "a quick press is still a click";
    control->m_mouseTravelX = 20.0f;
    Now() += 300;
    EXPECT_TRUE(WorldFrameMouseDragMoving());
    control->UnsetControlBit(INPUTCONTROL_CAMERAORSELECT, 0);
    EXPECT_FALSE(WorldFrameMouseDragMoving()) << "released";
}

}  // namespace

namespace {

// Following a creature the client does not move, the camera turns towards
// its facing by at most 0.2617994 a frame it moved, then by 0.09, then the
// rest; a frame it stood still takes the facing at once.
TEST_F(CameraTest, TheCameraTurnsTowardsAFollowedCreatureInSteps) {
    CGCamera::s_clipCamera = 0;
    const C3Vector at(16440.0f, 16533.333f, 0.0f);
    LoadAround(at);
    ASSERT_NE(MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true), nullptr);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(at.x + 5.0f, at.y, Ground(at.x + 5.0f, at.y)), 0.0f, false);
    ASSERT_NE(boar, nullptr);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    camera->SetTarget(boar);
    Step(20);
    ASSERT_EQ(camera->GetTarget(), kBoar);
    boar->m_move.m_facing = 1.0f;
    boar->SetSmoothFacing(1.0f);
    const float steps[] = {0.2617994f, 0.5235988f, 0.7853982f, 0.8753982f, 0.9653982f, 1.0f};
    for (float want : steps) {
        boar->m_move.m_position.x += 0.01f;
        Step(20);
        EXPECT_NEAR(camera->m_smoothedTargetFacing, want, 1e-4f);
    }
    boar->m_move.m_facing = 0.0f;
    boar->SetSmoothFacing(0.0f);
    Step(20);
    EXPECT_NEAR(camera->m_smoothedTargetFacing, 0.0f, 1e-4f) << "standing still: at once";
    // Just past the larger step: the larger step.
    boar->m_move.m_facing = 0.28f;
    boar->SetSmoothFacing(0.28f);
    boar->m_move.m_position.x += 0.01f;
    Step(20);
    EXPECT_NEAR(camera->m_smoothedTargetFacing, 0.2617994f, 1e-4f);
}

}  // namespace
