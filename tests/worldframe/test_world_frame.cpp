// The world frame in the interface root's own passes over the fixture map:
// holding the forward key walks the active player up the hill in the frames
// it draws, with the camera behind; a click on a creature reaches the game
// interface as an object click; the cursor ray picks creature, ground and
// nothing, never the player itself, and not a creature behind the hill.

#include "WorldFrameFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "model/particles/ParticleSystem2.h"
#include "model/particles/WeaponTrails.h"
#include "objects/CharFixture.h"
#include "objects/effects/UnitEffectRecords.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "tools/litwrite/LitWriter.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/ztx/ZtxWriter.h"

using namespace wftest;

namespace {

class WorldFrameTest : public WorldFrameSuite {};

TEST_F(WorldFrameTest, HeldForwardKeyWalksThePlayerUpTheHillWithTheCameraBehind) {
    // The hill's foot west of its top (16533.3, 16533.3); the player faces east.
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(ClntObjMgrGetActivePlayer(), kHero);
    for (int i = 0; i < 3; ++i) {
        Step(20);
    }
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetTarget(), kHero) << "the camera found the player by itself";

    const C3Vector start = hero->GetPosition();
    EXPECT_EQ(m_frame->OnLayerKeyDown(Key('W')), 1);
    std::vector<C3Vector> course;
    for (uint32_t t = 0; t < 2000; t += 50) {
        Step(50);
        course.push_back(hero->GetPosition());
    }
    EXPECT_EQ(m_frame->OnLayerKeyUp(Key('W')), 1);
    const std::vector<std::string> bindings = {"W down", "W up"};
    EXPECT_EQ(Rec().bindings, bindings);

    // Two seconds at the run speed, up the slope, on the ground.
    const C3Vector end = hero->GetPosition();
    EXPECT_NEAR(end.x - start.x, 14.0f, 1.5f);
    EXPECT_NEAR(end.y, y, 0.05f);
    EXPECT_GT(end.z, start.z + 2.0f) << "up the hill";
    EXPECT_NEAR(end.z, Ground(end.x, end.y), 0.3f);
    for (size_t i = 1; i < course.size(); ++i) {
        EXPECT_GE(course[i].x, course[i - 1].x) << i;
    }
    Step(50);
    EXPECT_FALSE(hero->m_move.m_moveFlags & MOVEFLAG_FORWARD) << "the key's release stopped it";

    // The camera behind the player, looking along its way.
    const C3Vector eye = camera->m_position;
    EXPECT_NEAR(end.x - eye.x, 5.55f, 0.6f);
    EXPECT_NEAR(eye.y, y, 0.05f);
    EXPECT_GT(camera->Forward().x, 0.95f);
    // The sound's listener follows the camera.
    C3Vector listener;
    Sound::GetListenerPosition(listener);
    EXPECT_NEAR(listener.x, eye.x, 1e-3f);
    EXPECT_NEAR(listener.y, eye.y, 1e-3f);
    EXPECT_NEAR(listener.z, eye.z, 1e-3f);

    // The drawn frame shows the player's model in the lower middle.
    Step(0);
    const std::vector<uint32_t> with = Capture();
    HMODEL__* model = hero->m_model;
    hero->m_model = nullptr;
    Step(0);
    const std::vector<uint32_t> without = Capture();
    hero->m_model = model;
    Dump("walk", with);
    EXPECT_GT(Differing(with, without, 0.42f, 0.0f, 0.58f, 0.5f), 400u);
    EXPECT_EQ(Differing(with, without, 0.0f, 0.6f, 1.0f, 1.0f), 0u) << "and nowhere above";
    EXPECT_EQ(Differing(with, without, 0.0f, 0.0f, 0.3f, 0.6f), 0u);
}

TEST_F(WorldFrameTest, ClickOnACreatureReachesTheGameInterfaceAsAnObjectClick) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 6.0f, y + 1.0f, Ground(x0 + 6.0f, y + 1.0f)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    Step(20);
    Step(20);
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(boar->GetPosition() + C3Vector(0.0f, 0.0f, 0.9f), &at));
    PointAt(at.x, at.y);
    Step(20);
    ASSERT_FALSE(Rec().tracks.empty()) << "the cursor tracks the creature";
    EXPECT_EQ(Rec().tracks.back().guid, kBoar);
    EXPECT_EQ(m_frame->TrackedObject(), kBoar);
    // Free look lets the creature go, and keeps it gone while it lasts.
    CGWorldFrame::OnMouseModeRelative();
    EXPECT_EQ(m_frame->TrackedObject(), 0u);
    EXPECT_EQ(Rec().tracks.back().guid, 0u);
    EXPECT_EQ(Rec().tracks.back().previous, kBoar);
    const size_t reported = Rec().tracks.size();
    Step(20);
    EXPECT_EQ(Rec().tracks.size(), reported) << "no tracking in free look";
    CGWorldFrame::OnMouseModeNormal();
    Step(20);
    EXPECT_EQ(m_frame->TrackedObject(), kBoar);

    // A short press and release of the left button is a click.
    EXPECT_EQ(m_frame->OnLayerMouseDown(Button(MOUSE_BUTTON_LEFT)), 1);
    Now() += 60;
    EXPECT_EQ(m_frame->OnLayerMouseUp(Button(MOUSE_BUTTON_LEFT)), 1);
    ASSERT_EQ(Rec().spriteClicks.size(), 1u);
    EXPECT_EQ(Rec().spriteClicks[0].guid, kBoar);
    EXPECT_EQ(Rec().spriteClicks[0].button, MOUSE_BUTTON_LEFT);

    // Held long, the same press is a camera drag: no click.
    Step(20);
    EXPECT_EQ(m_frame->OnLayerMouseDown(Button(MOUSE_BUTTON_LEFT)), 1);
    Now() += 900;
    EXPECT_EQ(m_frame->OnLayerMouseUp(Button(MOUSE_BUTTON_LEFT)), 1);
    EXPECT_EQ(Rec().spriteClicks.size(), 1u);

    // A press is a click when short, or when held a while without moving
    // the mouse much; a second button joining it is no click.
    struct Press {
        const char* name;
        uint32_t held;  // ms
        float travel;   // the mouse's travel across, while held
        bool second;    // the other mouse-look button pressed and let go meanwhile
        bool click;
    };
    const Press presses[] = {
        {"quick, the mouse thrown", 199, 50.0f, false, true},
        {"a fifth of a second, the mouse thrown", 200, 50.0f, false, false},
        {"a while, the mouse still", 500, 7.9f, false, true},
        {"a while, the mouse moved", 500, 8.0f, false, false},
        {"just under 0.8 s, still", 799, 0.0f, false, true},
        {"0.8 s, still", 800, 0.0f, false, false},
        {"quick, with the other button", 60, 0.0f, true, false},
    };
    CGInputControl* control = CGInputControl::GetActive();
    ASSERT_NE(control, nullptr);
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        Step(20);
        const size_t before = Rec().spriteClicks.size();
        EXPECT_EQ(m_frame->OnLayerMouseDown(Button(MOUSE_BUTTON_LEFT)), 1);
        control->m_mouseTravelX = p.travel;
        if (p.second) {
            FrameScript_Execute("TurnOrActionStart()", "test");
            FrameScript_Execute("TurnOrActionStop()", "test");
            EXPECT_TRUE(CGWorldFrame::GetActiveCamera()->IsFreeLook()) << "one button still holds mouse look";
        }
        Now() += p.held;
        EXPECT_EQ(m_frame->OnLayerMouseUp(Button(MOUSE_BUTTON_LEFT)), 1);
        EXPECT_EQ(Rec().spriteClicks.size() - before, p.click ? 1u : 0u);
    }
}

struct Pick {
    const char* name;
    C3Vector at;        // the world point under the cursor (or kSky)
    bool groundOnly;    // a spell waiting for a ground target
    bool autoInteract;  // the "AutoInteract" setting: without it the ground is not picked
    uint32_t result;    // 0 nothing, 1 terrain, 2 object
    uint64_t guid;      // for an object
};

TEST_F(WorldFrameTest, TheCursorRayPicksCreatureGroundOrNothingByTheFilter) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    const C3Vector boarAt(x0 + 7.0f, y + 1.5f, Ground(x0 + 7.0f, y + 1.5f));
    ASSERT_NE(MakeUnit(kBoar, boarAt, 3.0f, false), nullptr);
    // A second creature beyond the hill's top, hidden by it.
    const uint64_t kHidden = kBoar + 1;
    const C3Vector hiddenAt(16600.0f, y, Ground(16600.0f, y));
    ASSERT_NE(MakeUnit(kHidden, hiddenAt, 0.0f, false), nullptr);
    // A third one buried under the ground before the player.
    const C3Vector buriedAt(x0 + 8.0f, y - 1.0f, Ground(x0 + 8.0f, y - 1.0f) - 2.5f);
    ASSERT_NE(MakeUnit(kBoar + 3, buriedAt, 0.0f, false), nullptr);
    const C3Vector kSky(x0 + 40.0f, y, Ground(x0, y) + 200.0f);
    const C3Vector ground(x0 + 9.0f, y - 2.5f, Ground(x0 + 9.0f, y - 2.5f));
    const Pick cases[] = {
        {"the creature", boarAt + C3Vector(0.0f, 0.0f, 0.9f), false, true, 2, kBoar},
        {"the ground beside it", ground, false, true, 1, 0},
        {"the sky", kSky, false, true, 0, 0},
        {"the player itself: the ground behind", C3Vector(x0, y, Ground(x0, y) + 1.0f), false, true, 1, 0},
        {"a creature behind the hill", hiddenAt + C3Vector(0.0f, 0.0f, 0.9f), false, true, 1, 0},
        // The line of sight meets buildings and things, not the ground.
        {"a creature under the ground, the ground not picked", buriedAt + C3Vector(0.0f, 0.0f, 0.9f), false, false, 2,
         kBoar + 3},
        {"the creature while a ground spell waits", boarAt + C3Vector(0.0f, 0.0f, 0.9f), true, false, 1, 0},
        {"the ground without auto-interaction", ground, false, false, 0, 0},
        {"the creature without auto-interaction", boarAt + C3Vector(0.0f, 0.0f, 0.9f), false, false, 2, kBoar},
    };
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, CATEGORY_DEFAULT, false, nullptr);
    ASSERT_NE(autoInteract, nullptr);
    static bool s_groundOnly = false;
    m_imports.spellIsTargeting = [] { return s_groundOnly; };
    m_imports.spellCanTargetTerrain = [] { return s_groundOnly; };
    WorldFrameSetImports(&m_imports);
    for (const Pick& c : cases) {
        SCOPED_TRACE(c.name);
        s_groundOnly = c.groundOnly;
        autoInteract->Set(c.autoInteract ? "1" : "0", true, false, false);
        Step(0);
        C2Vector screen;
        ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(c.at, &screen));
        float x = 0.0f, yy = 0.0f;
        NDCToDDC(screen.x, screen.y, &x, &yy);
        HitTestResult result;
        // The picking moves the frame's records; it makes no new ones.
        const auto* records = m_frame->SceneModels().data();
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(m_frame->HitTestPoint(x, yy, &result), c.result);
        EXPECT_EQ(m_frame->SceneModels().data(), records);
        EXPECT_EQ(result.guid, c.guid);
        if (c.result < 2) {
            EXPECT_TRUE(m_frame->RejectedModels().empty()) << "no object picked: the rejected records are let go";
        }
        if (c.result == 1) {
            EXPECT_NEAR(result.point.z, Ground(result.point.x, result.point.y), 0.1f) << "on the ground";
        }
        if (c.result == 2) {
            EXPECT_NEAR(result.distance, (c.at - CGWorldFrame::GetActiveCamera()->m_position).Mag(), 1.0f);
        }
    }
    s_groundOnly = false;

    // A dead creature in front of the living one: the living one is picked.
    const uint64_t kDead = kBoar + 2;
    CGUnit_C* dead = MakeUnit(kDead, C3Vector(x0 + 5.0f, y + 1.2f, Ground(x0 + 5.0f, y + 1.2f)), 3.0f, false);
    ASSERT_NE(dead, nullptr);
    {
        objwrite::UpdateWriter w;
        w.Values(3, kDead, {{"UNIT_FIELD_HEALTH", 0}});
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    }
    Step(0);
    Step(0);
    C2Vector screen;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(boarAt + C3Vector(0.0f, 0.0f, 0.9f), &screen));
    float x = 0.0f, yy = 0.0f;
    NDCToDDC(screen.x, screen.y, &x, &yy);
    HitTestResult result;
    ASSERT_EQ(m_frame->HitTestPoint(x, yy, &result), 2u);
    EXPECT_EQ(result.guid, kBoar) << "the living creature over the nearer dead one";
    autoInteract->Set("0", true, false, false);
}

struct Projection {
    const char* name;
    C3Vector at;     // from the eye when `fromEye`
    bool fromEye;    // the point given relative to the eye
    int normalised;  // the overload's flags
    int relative;
    bool depth;  // through a matrix whose w is z + 1, else the identity
    float x, y;  // fractions of the window; interface units are these times its extent
};

TEST_F(WorldFrameTest, ScreenProjectionGivesFractionsOrInterfaceUnitsHeldOnTheScreen) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    Step(20);
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    const C3Vector eye = camera->m_position;
    const float w = CoordinateGetWidthFactor(), h = CoordinateGetHeightFactor();

    // Through a matrix of the caller's: the identity keeps x and y as they
    // are. The point is (position, 1); taken from the eye it is a difference
    // of two points, (position - eye, 0), which the matrix's last row (its
    // translation) does not move.
    const C44Matrix identity;
    C44Matrix depth;
    depth.m23 = 1.0f;
    const Projection cases[] = {
        {"on the screen, fractions", C3Vector(0.2f, -0.6f, 0.0f), false, 1, 0, false, 0.6f, 0.2f},
        {"on the screen, interface units", C3Vector(0.2f, -0.6f, 0.0f), false, 0, 0, false, 0.6f, 0.2f},
        {"off the screen, fractions as they fall", C3Vector(3.0f, -3.0f, 0.0f), false, 1, 0, false, 2.0f, -1.0f},
        {"off the screen, held at its edges", C3Vector(3.0f, -3.0f, 0.0f), false, 0, 0, false, 1.0f, 0.0f},
        {"w 1 plus z", C3Vector(0.2f, -0.6f, 1.0f), false, 1, 0, true, 0.55f, 0.35f},
        {"taken from the eye, w z alone", C3Vector(0.2f, -0.6f, 1.0f), true, 1, 1, true, 0.6f, 0.2f},
        {"taken from the eye, w z alone, interface units", C3Vector(0.2f, -0.6f, 1.0f), true, 0, 1, true, 0.6f,
         0.2f},
        {"taken from the eye through the identity: no depth, the corner", C3Vector(0.2f, -0.6f, 0.0f), true, 1, 1,
         false, 0.0f, 0.0f},
        {"not taken from the eye: far off", C3Vector(0.2f, -0.6f, 0.0f), true, 0, 0, false, 1.0f, 1.0f},
    };
    for (const Projection& c : cases) {
        SCOPED_TRACE(c.name);
        const C3Vector at = c.fromEye ? eye + c.at : c.at;
        const C2Vector s = m_frame->GetScreenCoordinates(at, c.depth ? depth : identity, c.normalised, c.relative);
        const float sx = c.normalised != 0 ? 1.0f : w, sy = c.normalised != 0 ? 1.0f : h;
        EXPECT_NEAR(s.x, c.x * sx, 2e-3f);  // world coordinates near 16000 keep about 0.002
        EXPECT_NEAR(s.y, c.y * sy, 2e-3f);
    }
    // A matrix that leaves no depth puts the point at the corner, not at
    // infinity.
    C44Matrix flat;
    flat.m33 = 0.0f;
    for (int normalised : {0, 1}) {
        const C2Vector s = m_frame->GetScreenCoordinates(C3Vector(0.2f, 0.3f, 0.0f), flat, normalised, 0);
        EXPECT_EQ(s.x, 0.0f) << normalised;
        EXPECT_EQ(s.y, 0.0f) << normalised;
    }

    // Through the camera: the point it looks at is the middle of the
    // screen, where the picking projection puts it too.
    const C3Vector ahead = eye + camera->Forward() * 10.0f + camera->Up() * 0.5f;
    C2Vector fractions;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(ahead, &fractions));
    const C2Vector middle = m_frame->GetScreenCoordinates(eye + camera->Forward() * 10.0f);
    EXPECT_NEAR(middle.x, 0.5f * w, 1e-3f);
    EXPECT_NEAR(middle.y, 0.5f * h, 1e-3f);
    const C2Vector above = m_frame->GetScreenCoordinates(ahead);
    EXPECT_NEAR(above.x, fractions.x * w, 1e-4f);
    EXPECT_NEAR(above.y, fractions.y * h, 1e-4f);
    EXPECT_GT(above.y, middle.y + 0.01f);
    // Far to the side it stands at the edge, whatever the window's shape.
    const float aspect = CoordinateGetAspectRatio();
    for (float shape : {4.0f / 3.0f, 16.0f / 9.0f}) {
        SCOPED_TRACE(shape);
        CoordinateSetAspectRatio(shape);
        const C3Vector front = eye + camera->Forward() * 10.0f;
        const C2Vector one = m_frame->GetScreenCoordinates(front + camera->Right() * 500.0f);
        const C2Vector other = m_frame->GetScreenCoordinates(front - camera->Right() * 500.0f);
        EXPECT_EQ(std::min(one.x, other.x), 0.0f);
        EXPECT_EQ(std::max(one.x, other.x), CoordinateGetWidthFactor());
        EXPECT_NEAR(one.y, 0.5f * CoordinateGetHeightFactor(), 0.01f);
        EXPECT_NEAR(other.y, 0.5f * CoordinateGetHeightFactor(), 0.01f);
    }
    CoordinateSetAspectRatio(aspect);
}

TEST_F(WorldFrameTest, NameDamageTextAndShadowAreDrawnInTheirRegions) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    NameCache name{};
    std::strcpy(name.m_name, "Ilsa");
    name.m_guid = kHero;
    g_nameDBCache.AddItem(name, kHero);
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 8.0f, y - 2.0f, Ground(x0 + 8.0f, y - 2.0f)), 3.0f, false);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(boar, nullptr);
    ASSERT_NE(hero->m_playerName, nullptr);
    for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
        Step(0);
        AsyncFileReadWaitAll();
    }
    for (int i = 0; i < 20; ++i) {
        Step(100);  // the units have faded in
    }
    auto screen = [](const C3Vector& p) {
        C2Vector s;
        EXPECT_TRUE(CGWorldFrame::GetScreenCoordinates(p, &s));
        return s;
    };
    auto around = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, C2Vector c, float w, float h) {
        return Differing(a, b, c.x - w, c.y - h, c.x + w, c.y + h);
    };
    Step(0);
    const std::vector<uint32_t> full = Capture();

    // The name: on the creature's name pivot (a box has none: the top of its
    // bounds, 1.8 up), its line 0.2 high, gone with the names switched off.
    CVar::Lookup("UnitNameRenderMode")->Set("0", true, false, false);
    Step(0);
    Step(0);
    const std::vector<uint32_t> nameless = Capture();
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    const C2Vector pivot = screen(boar->GetPosition() + C3Vector(0.0f, 0.0f, 1.9f));
    EXPECT_GT(around(full, nameless, pivot, 0.08f, 0.03f), 4u) << "the name on its pivot";
    EXPECT_EQ(around(full, nameless, C2Vector(0.1f, 0.1f), 0.09f, 0.09f), 0u);

    // The shadow: under the creature's feet, gone with its model.
    const C2Vector feet = screen(boar->GetPosition() + C3Vector(-0.9f, 0.0f, 0.0f));
    HMODEL__* model = boar->m_model;
    boar->m_model = nullptr;
    Step(0);
    const std::vector<uint32_t> bare = Capture();
    boar->m_model = model;
    EXPECT_GT(around(full, bare, feet, 0.02f, 0.015f), 20u) << "the shadow at the feet";

    // The damage number of the player's blow rises over the creature.
    Step(0);
    const std::vector<uint32_t> before = Capture();
    ATTACKROUNDINFO round;
    round.attacker = kHero;
    round.victim = kBoar;
    round.hitInfo = 0x2;
    round.totalDamage = 57;
    round.newVictimState = VICTIMSTATE_HIT;
    boar->ShowWorldText(&round);
    Step(0);
    const std::vector<uint32_t> struck = Capture();
    Dump("names_full", full);
    Dump("names_nameless", nameless);
    Dump("names_struck", struck);
    const C2Vector over = screen(boar->GetPosition() + C3Vector(0.0f, 0.0f, 1.8f));
    EXPECT_GT(around(struck, before, over, 0.08f, 0.12f), 10u) << "the number over the creature";
    EXPECT_EQ(Differing(struck, before, 0.0f, 0.0f, 0.35f, 0.35f), 0u) << "and not elsewhere";
    g_nameDBCache.Clear();
}

// While a spell waits for a ground target, the circle lies on the ground
// under the cursor, drawn by the world frame, and goes with the spell.
TEST_F(WorldFrameTest, TheGroundTargetCircleLiesUnderTheCursor) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    ASSERT_NE(CGWorldFrame::s_spellShadowTexture[0], nullptr);
    ASSERT_NE(CGWorldFrame::s_spellShadowTexture[1], nullptr);
    static bool s_groundOnly = false;
    m_imports.spellIsTargeting = [] { return s_groundOnly; };
    m_imports.spellCanTargetTerrain = [] { return s_groundOnly; };
    WorldFrameSetImports(&m_imports);
    for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
        Step(0);
        AsyncFileReadWaitAll();
    }
    Step(20);
    const C3Vector ground(x0 + 9.0f, y - 2.5f, Ground(x0 + 9.0f, y - 2.5f));
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(ground, &at));
    PointAt(at.x, at.y);
    Step(0);
    const std::vector<uint32_t> plain = Capture();
    s_groundOnly = true;
    Step(0);
    Step(0);
    const std::vector<uint32_t> aimed = Capture();
    EXPECT_LT(CGWorldFrame::s_spellShadowIndex, 2);
    EXPECT_NEAR((CGWorldFrame::s_cursorTerrainPos - ground).Mag(), 0.0f, 0.5f);
    Dump("ground_circle", aimed);
    EXPECT_GT(Differing(aimed, plain, at.x - 0.03f, at.y - 0.03f, at.x + 0.03f, at.y + 0.03f), 20u)
        << "the circle at the cursor";
    EXPECT_EQ(Differing(aimed, plain, 0.0f, 0.0f, 0.2f, 0.2f), 0u) << "and not elsewhere";
    // The cursor leaving the world takes the circle with it.
    m_frame->OnLayerCursorExit(0);
    EXPECT_GE(CGWorldFrame::s_spellShadowIndex, 2) << "no circle once the cursor has left";
    Step(0);
    s_groundOnly = false;
    Step(0);
    Step(0);
    EXPECT_EQ(Differing(Capture(), plain, at.x - 0.03f, at.y - 0.03f, at.x + 0.03f, at.y + 0.03f), 0u)
        << "gone with the spell";
}

// Over a unit the player can interact with, the cursor says what a click
// would do, in its "unable" form beyond reach: a gossip flag and a unit
// with quests for the player both speak; a unit without offers shows none.
// Past its offers a unit shows skinning, then attack, each with its reach.
TEST_F(WorldFrameTest, TheCursorOverAnInteractiveUnitShowsItsOffer) {
    const float y = 16533.333f, x0 = 16440.0f;
    const float z = Ground(x0, y);
    LoadAround(C3Vector(x0, y, z));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, z), 0.0f, true), nullptr);
    static std::vector<uint32_t> s_cursors;
    m_imports.cursorSetSequence = [](uint32_t animation) { s_cursors.push_back(animation); };
    m_imports.cursorReset = [](int32_t) { s_cursors.push_back(~0u); };
    m_imports.skinningSpell = [] { return int32_t(8613); };
    WorldFrameSetImports(&m_imports);
    struct Offer {
        const char* name;
        uint32_t npcFlags;
        int32_t questStatus;
        float distance;  // from the player, level with it
        uint32_t health, unitFlags;
        uint32_t cursor;
    };
    const Offer offers[] = {
        {"gossip, near", 0x1, 0, 4.0f, 100, 0, CURSOR_SPEAK},
        {"gossip, at the edge of reach", 0x1, 0, 5.55f, 100, 0, CURSOR_SPEAK},
        {"gossip, just beyond reach", 0x1, 0, 5.56f, 100, 0, CURSOR_SPEAK + CURSOR_UNABLE},
        {"quests for the player, near", 0x2, 2, 4.0f, 100, 0, CURSOR_SPEAK},
        {"quests for the player, far", 0x2, 2, 6.0f, 100, 0, CURSOR_SPEAK + CURSOR_UNABLE},
        {"a flight master, far", 0x8, 0, 6.0f, 100, 0, CURSOR_TAXI + CURSOR_UNABLE},
        {"a flight master who also sells: the first row", 0xC, 0, 4.0f, 100, 0, CURSOR_PICKUP},
        {"nothing on offer", 0x2, 1, 4.0f, 100, 0, ~0u},
        {"a skinnable body within 5", 0, 0, 4.99f, 0, 0x04000000u, CURSOR_SKIN},
        {"a skinnable body beyond 5", 0, 0, 5.01f, 0, 0x04000000u, CURSOR_SKIN + CURSOR_UNABLE},
        {"a creature within 10.45", 0, 0, 10.44f, 100, 0, CURSOR_ATTACK},
        {"a creature beyond 10.45", 0, 0, 10.46f, 100, 0, CURSOR_ATTACK + CURSOR_UNABLE},
    };
    uint64_t next = kBoar;
    for (const Offer& o : offers) {
        SCOPED_TRACE(o.name);
        CGUnit_C* npc = MakeUnit(next++, C3Vector(x0 + o.distance, y, z), 3.0f, false);
        ASSERT_NE(npc, nullptr);
        npc->m_unit[UNIT_NPC_FLAGS] = o.npcFlags;
        npc->m_unit[UNIT_FIELD_HEALTH] = o.health;
        npc->m_unit[UNIT_FIELD_FLAGS] = o.unitFlags;
        npc->m_questGiverStatus = o.questStatus;
        HitTestResult hit;
        hit.guid = npc->GetGUID();
        s_cursors.clear();
        m_frame->OnLayerTrackObject(hit, 0.5f, 0.5f);
        ASSERT_FALSE(s_cursors.empty());
        EXPECT_EQ(s_cursors.back(), o.cursor);
    }
}

// While the player possesses a creature (the far-sight field names a unit it
// charms that is marked possessed), the cursor over a unit is "Attack" when
// the possessed creature may attack that living unit, and nothing else:
// never the unit's offer, never the player's own reach.
TEST_F(WorldFrameTest, ThePossessedCreatureDecidesTheCursorOverAUnit) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    CGUnit_C* other = MakeUnit(kBoar, C3Vector(x0 + 4.0f, y, Ground(x0 + 4.0f, y)), 3.0f, false);
    constexpr uint64_t kThrall = kBoar + 7;
    CGUnit_C* thrall = MakeUnit(kThrall, C3Vector(x0 + 2.0f, y + 2.0f, Ground(x0 + 2.0f, y + 2.0f)), 0.0f, false);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(thrall, nullptr);
    auto apply = [](objwrite::UpdateWriter& w) {
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    };
    // The server hands the creature to the player.
    objwrite::UpdateWriter charm;
    std::vector<objwrite::Field> charmed = objwrite::GuidField("UNIT_FIELD_CHARMEDBY", kHero);
    charmed.push_back({"UNIT_FIELD_FLAGS", 0x01000008u});  // possessed, player-controlled
    charm.Values(3, kThrall, charmed);
    charm.Values(4, kHero, objwrite::GuidField("PLAYER_FARSIGHT", kThrall));
    apply(charm);
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->GetPossessedUnit(), thrall);
    static std::vector<uint32_t> s_cursors;
    m_imports.cursorSetSequence = [](uint32_t animation) { s_cursors.push_back(animation); };
    m_imports.cursorReset = [](int32_t) { s_cursors.push_back(~0u); };
    WorldFrameSetImports(&m_imports);
    struct Row {
        const char* name;
        uint32_t npcFlags, health, flags;  // of the unit under the cursor
        uint32_t thrallMount, thrallHealth;
        uint32_t cursor;
    };
    const Row rows[] = {
        {"a creature it may attack", 0, 100, 0, 0, 100, CURSOR_ATTACK},
        {"one that offers gossip: attack, not speak", 0x1, 100, 0, 0, 100, CURSOR_ATTACK},
        {"a dead creature", 0, 0, 0, 0, 100, ~0u},
        {"one it may not attack", 0, 100, 0x2, 0, 100, ~0u},
        {"the possessed creature mounted", 0, 100, 0, 5, 100, ~0u},
        {"the possessed creature dead", 0, 100, 0, 0, 0, ~0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        objwrite::UpdateWriter w;
        w.Values(3, kBoar, {{"UNIT_NPC_FLAGS", r.npcFlags}, {"UNIT_FIELD_HEALTH", r.health}, {"UNIT_FIELD_FLAGS", r.flags}});
        w.Values(3, kThrall, {{"UNIT_FIELD_MOUNTDISPLAYID", r.thrallMount}, {"UNIT_FIELD_HEALTH", r.thrallHealth}});
        apply(w);
        HitTestResult hit;
        hit.guid = kBoar;
        s_cursors.clear();
        m_frame->OnLayerTrackObject(hit, 0.5f, 0.5f);
        ASSERT_FALSE(s_cursors.empty());
        EXPECT_EQ(s_cursors.back(), r.cursor);
    }
}

// A key's release runs the binding its press ran, though the binding the
// keys name has changed in between (a modifier let go first); a release
// with no press before it runs the binding the release names.
TEST_F(WorldFrameTest, AKeyUpReleasesTheBindingItsKeyDownPressed) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    Step(20);
    static const char* s_named = "SHIFT-W";
    m_imports.keyEventToString = [](const CKeyEvent& event, char* out, uint32_t size) {
        if (event.data.key != KEY('W')) {
            return 0;
        }
        std::snprintf(out, size, "%s", s_named);
        return 1;
    };
    WorldFrameSetImports(&m_imports);
    Rec().bindings.clear();
    s_named = "SHIFT-W";
    m_frame->OnLayerKeyDown(Key('W'));
    s_named = "W";  // the shift key is up before the W key
    m_frame->OnLayerKeyUp(Key('W'));
    // No press before this release.
    s_named = "CTRL-W";
    m_frame->OnLayerKeyUp(Key('W'));
    const std::vector<std::string> bindings = {"SHIFT-W down", "SHIFT-W up", "CTRL-W up"};
    EXPECT_EQ(Rec().bindings, bindings);
}

// Each frame of the world steps the particle emitters their models let go:
// one with no particle left is gone after the next frame, not before.
TEST_F(WorldFrameTest, EachFrameAgesTheEmittersTheirModelsLetGo) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    Step(20);
    ParticleSystemManager* particles = ParticleSystemManager::GetInstance();
    const uint32_t before = particles->DyingCount();
    CParticleEmitter2* emitter = particles->CreateQuadEmitter();
    ASSERT_NE(emitter, nullptr);
    particles->DeleteEmitter2(emitter);
    EXPECT_EQ(particles->DyingCount(), before + 1);
    Step(20);
    EXPECT_EQ(particles->DyingCount(), before);
}

// Each frame of the world ticks the spell visuals: a falling-shard area let
// go with no shard left is gone after the next frame, and not before.
TEST_F(WorldFrameTest, EachFrameTicksTheSpellVisuals) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    Step(20);
    const uint32_t before = SpellVisualsShardAreaCount();
    KorvestaObject* area = SpellVisualsKorvestaCreate(C3Vector(x0 + 4.0f, y, Ground(x0 + 4.0f, y)), 3.0f, 0, 0, 0.0f);
    ASSERT_NE(area, nullptr);
    SpellVisualsKorvestaDestroy(area);
    EXPECT_EQ(SpellVisualsShardAreaCount(), before + 1);
    Step(20);
    EXPECT_EQ(SpellVisualsShardAreaCount(), before);
}

// Each object the world draws takes its pre-render step before the frame
// poses it: a creature's growing spell proc eases its render scale frame by
// frame, on the frame's own clock.
TEST_F(WorldFrameTest, EachDrawnUnitTakesItsPreRenderStepInTheFrame) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 6.0f, y + 1.0f, Ground(x0 + 6.0f, y + 1.0f)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    Step(20);
    SpellVisualKitRec grow{};
    grow.m_AnimID = -1;
    grow.m_charProc[0] = SPELL_PROCEDURE_SCALE;
    grow.m_charProc[1] = grow.m_charProc[2] = grow.m_charProc[3] = -1;
    grow.m_charParamZero[0] = 1.5f;
    boar->AddSpellProcAuraEffect(0, &grow);
    boar->m_auraEffects[0] = &grow;
    EXPECT_FLOAT_EQ(boar->m_scaleModifier, 1.0f) << "nothing before a frame";
    Step(100);
    EXPECT_GT(boar->m_scaleModifier, 1.05f) << "half way through the fade-in";
    EXPECT_GT(std::fabs(boar->m_scaleModifier - 1.5f), 0.01f) << "still easing";
    Step(150);
    EXPECT_NEAR(boar->m_scaleModifier, 1.5f, 1e-4f);
    EXPECT_NEAR(boar->GetCurrentRenderScale(), 1.5f, 1e-4f);
    boar->RemoveSpellProcAuraEffect(0);
    Step(450);
    EXPECT_NEAR(boar->m_scaleModifier, 1.0f, 1e-4f) << "faded out";
    EXPECT_EQ(boar->m_spellProcEffects[SPELL_PROCEDURE_SCALE].Head(), nullptr) << "and freed";
}

// After a game object is posed and placed, its post-animate step shows its
// model's collision mesh while the world's collision display is on, and
// hides it again when it is off.
TEST_F(WorldFrameTest, AGameObjectShowsItsCollisionMeshAfterItIsPlaced) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    // A crate: a speck of a mesh, and a collision wall 3 across and 3 high.
    const std::string desc =
        "version 800\nmodel Crate\nbounds 3 -0.5 -1.5 0 0.5 1.5 3\nsequence Stand 0 1000\n"
        "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
        "geoset material=0 radius=0.1 min=0,0,0 max=0.01,0.01,0.01\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
        "vertex 0.01 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
        "vertex 0 0.01 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
        "batch 3 0 1 2\n"
        "bone Root geoset=0\npivot 0 0 0\n"
        "collision-vertex 0 -1.5 0\ncollision-vertex 0 1.5 0\ncollision-vertex 0 1.5 3\n"
        "collision-vertex 0 -1.5 3\n"
        "collision-tri 0 1 2\ncollision-tri 0 2 3\ncollision-tri 2 1 0\ncollision-tri 3 2 0\n"
        "collision-normal -1 0 0\ncollision-normal -1 0 0\ncollision-normal 1 0 0\ncollision-normal 1 0 0\n";
    std::string error;
    std::filesystem::create_directories(DataPath("World"));
    ASSERT_TRUE(MdlWriteDescBinary(DataPath("World/Crate.mdx"), desc, &error)) << error;
    QFile::RebuildHash();

    constexpr uint64_t kCrate = 0xF110000000000711ull;
    const C3Vector at(x0 + 5.0f, y, Ground(x0 + 5.0f, y));
    objwrite::UpdateWriter w;
    objwrite::Movement m;
    m.x = at.x;
    m.y = at.y;
    m.z = at.z;
    w.Create(5, kCrate, m,
             objwrite::Base(kCrate, 33,
                            {{"GAMEOBJECT_TYPE_ID", 0},
                             {"GAMEOBJECT_POS_X", objwrite::FloatBits(at.x)},
                             {"GAMEOBJECT_POS_Y", objwrite::FloatBits(at.y)},
                             {"GAMEOBJECT_POS_Z", objwrite::FloatBits(at.z)},
                             {"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3}}));
    const objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    auto* crate = static_cast<CGGameObject_C*>(OBJECT_PTR(kCrate));
    ASSERT_NE(crate, nullptr);
    crate->SetObjectModel(ModelCreate("World\\Crate.mdx", nullptr, nullptr));
    ASSERT_NE(crate->m_model, nullptr);
    for (int i = 0; i < 20 && !ModelIsLoaded(crate->m_model, 1); ++i) {
        AsyncFileReadWaitAll();
        Step(20);
    }
    ASSERT_TRUE(ModelIsLoaded(crate->m_model, 1));
    crate->UpdateModelLoadStatus();
    Step(20);
    const std::vector<uint32_t> hidden = Capture();
    const uint32_t enables = CWorld::enables;
    CWorld::enables |= WORLD_ENABLE_SHOW_COLLISION;
    Step(20);
    Step(0);
    const std::vector<uint32_t> shown = Capture();
    CWorld::enables = enables;
    Step(20);
    Step(0);
    const std::vector<uint32_t> again = Capture();
    Dump("collision", shown);
    C2Vector mid;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(at + C3Vector(0.0f, 0.0f, 1.5f), &mid));
    EXPECT_GT(Differing(shown, hidden, mid.x - 0.03f, mid.y - 0.03f, mid.x + 0.03f, mid.y + 0.03f), 200u)
        << "the wall is drawn";
    EXPECT_EQ(Differing(again, hidden, mid.x - 0.03f, mid.y - 0.03f, mid.x + 0.03f, mid.y + 0.03f), 0u)
        << "and gone again";
}

// The world's render moves and draws the flying missiles from the frame's
// camera: a box flying from the player to the creature shows where the
// camera sees it halfway, and it is gone once it has arrived.
TEST_F(WorldFrameTest, TheRenderMovesAndDrawsTheMissilesFromTheCamera) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    Step(20);
    Step(20);
    const C3Vector from = hero->GetPosition() + C3Vector(0.0f, 0.0f, 1.5f);
    const C3Vector to(x0 + 8.0f, y + 2.0f, Ground(x0 + 8.0f, y + 2.0f) + 1.0f);
    MISSILESTRUCT shot{};
    shot.source = hero;
    shot.start = from;
    shot.destination = to;
    shot.speed = (to - from).Mag();  // one second of flight
    HMODEL__* box = ModelCreateBox(CAaBox(C3Vector(-0.3f, -0.3f, -0.3f), C3Vector(0.3f, 0.3f, 0.3f)), nullptr, 0);
    ASSERT_NE(box, nullptr);
    const uint32_t before = UnitEffectMissileCount();
    UnitEffectAddMissile(shot, box);
    HandleClose(reinterpret_cast<HOBJECT__*>(box));
    ASSERT_EQ(UnitEffectMissileCount(), before + 1);

    Step(500);
    MISSILEINFO info{};
    ASSERT_TRUE(UnitEffectGetMissile(0, &info));
    EXPECT_NEAR(info.position.x, (from.x + to.x) / 2.0f, 0.5f) << "halfway after half its flight";
    EXPECT_NEAR(info.position.y, (from.y + to.y) / 2.0f, 0.5f);
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(info.position, &at));
    const std::vector<uint32_t> flying = Capture();
    Step(600);
    EXPECT_EQ(UnitEffectMissileCount(), before) << "arrived";
    Step(0);
    const std::vector<uint32_t> gone = Capture();
    Dump("missile", flying);
    EXPECT_GT(Differing(flying, gone, at.x - 0.02f, at.y - 0.02f, at.x + 0.02f, at.y + 0.02f), 20u)
        << "drawn where the camera sees it";
    EXPECT_EQ(Differing(flying, gone, 0.0f, 0.8f, 1.0f, 1.0f), 0u) << "and not in the sky";
}

// The game clock reaches the day and night record on every frame, and the
// world's light and sky follow it: the drawn sky at noon is brighter than at
// midnight. A clock no server has set leaves the record alone.
TEST_F(WorldFrameTest, TheLightAndTheSkyFollowTheGameClock) {
    // The map's own light file, our writer's from the fixture's source: a
    // day of four keys.
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tools/litwrite/maps/Fixture.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<LitLight> lights;
    std::string error;
    ASSERT_TRUE(LitParse(text.str(), lights, error)) << error;
    const std::string path = DataPath("World/Maps/Fixture/lights.lit");
    ASSERT_TRUE(LitWriteFile(path, LitWrite(lights)));
    QFile::RebuildHash();
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    std::remove(path.c_str());
    QFile::RebuildHash();
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    static int32_t s_minute = -1;
    m_imports.gameClock = [](int32_t* minuteOfDay, float* progression, float* days) {
        if (s_minute < 0) {
            return false;
        }
        *minuteOfDay = s_minute;
        *progression = float(s_minute) / 1440.0f;
        *days = 12345.0f;
        return true;
    };
    WorldFrameSetImports(&m_imports);
    struct Seen {
        CImVector ambient;
        double sky = 0.0;  // the mean channel sum of the frame's top rows
    };
    auto at = [&](int32_t minute) {
        s_minute = minute;
        Step(20);
        Step(20);
        const std::vector<uint32_t> image = Capture();
        Dump(minute == 720 ? "noon" : "midnight", image);
        Seen seen;
        seen.ambient = DayNightGetInfo()->ambientColor;
        uint64_t sum = 0;
        const size_t rows = size_t(kH) / 8;
        for (size_t i = 0; i < rows * size_t(kW); ++i) {
            sum += (image[i] & 0xFF) + ((image[i] >> 8) & 0xFF) + ((image[i] >> 16) & 0xFF);
        }
        seen.sky = double(sum) / double(rows * size_t(kW));
        return seen;
    };
    const Seen noon = at(720);
    EXPECT_EQ(DayNightGetInfo()->hourMinutes, 720);
    EXPECT_FLOAT_EQ(DayNightGetInfo()->dayProgression, 0.5f);
    EXPECT_FLOAT_EQ(DayNightGetInfo()->dayCount, 12345.0f);
    // The day and night record takes the camera's far clip and three times its near clip.
    EXPECT_FLOAT_EQ(DayNightGetInfo()->farClip, CGWorldFrame::GetActiveCamera()->m_farZ);
    EXPECT_FLOAT_EQ(DayNightGetInfo()->nearDistance, 3.0f * CGWorldFrame::GetActiveCamera()->m_nearZ);
    const Seen midnight = at(0);
    EXPECT_EQ(DayNightGetInfo()->hourMinutes, 0);
    EXPECT_FLOAT_EQ(DayNightGetInfo()->dayProgression, 0.0f);
    EXPECT_NE(noon.ambient.value, midnight.ambient.value);
    EXPECT_GT(noon.sky, midnight.sky + 60.0) << noon.sky << " against " << midnight.sky;

    s_minute = -1;
    Step(20);
    EXPECT_FLOAT_EQ(DayNightGetInfo()->dayProgression, 0.5f) << "the fixture's own noon";
    EXPECT_EQ(DayNightGetInfo()->hourMinutes, 0);
    s_minute = -1;
}

// The world update's own rules, each frame: a camera whose target left the
// world follows the active player again in the same frame, far sight ended
// first; the listener stands at the active mover's head when the sound asks
// for it, else at the camera; a standing player idle for five minutes sits.
TEST_F(WorldFrameTest, TheWorldUpdateRetargetsTheCameraPlacesTheListenerAndSitsTheIdlePlayer) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 6.0f, y + 1.0f, Ground(x0 + 6.0f, y + 1.0f)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    CSimpleTop* top = CSimpleTop::s_instance;
    top->m_lastInputTime = Now();
    Step(20);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);

    camera->SetTarget(boar);
    Step(20);
    ASSERT_EQ(camera->GetTarget(), kBoar);
    camera->m_target = 0xF130000000000999ull;  // a creature that has left range
    auto* me = static_cast<CGPlayer_C*>(hero);
    me->m_playerFlags |= 0x2u;  // far sight on
    Step(20);
    EXPECT_EQ(camera->GetTarget(), kHero) << "back on the player in the same frame";
    EXPECT_EQ(me->m_playerFlags & 0x2u, 0u) << "far sight ended first";

    struct Listen {
        const char* setting;
        uint64_t mover;
        uint64_t at;  // whose head the listener is at (0: the camera)
    };
    {
        // The boar stands twice its size: its head is twice as high.
        objwrite::UpdateWriter w;
        w.Values(3, kBoar, {{"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(2.0f)}});
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        ASSERT_FLOAT_EQ(boar->GetScale(), 2.0f);
    }
    const Listen listens[] = {
        {"1", kHero, kHero},
        {"1", kBoar, kBoar},                  // the active mover, not the player
        {"1", 0xF130000000000999ull, kHero},  // no such mover: the player
        {"0", kHero, 0},
    };
    CVar* atCharacter = CVar::Register("SoundListenerAtCharacter", "lock listener at character", 0, "1", nullptr,
                                       CATEGORY_DEFAULT, false, nullptr);
    ASSERT_NE(atCharacter, nullptr);
    for (const Listen& l : listens) {
        SCOPED_TRACE(std::string(l.setting) + " " + std::to_string(l.at));
        atCharacter->Set(l.setting, true, false, false);
        CGUnit_C::m_activeMover = l.mover;
        Step(20);
        C3Vector want = camera->m_position;
        if (l.at != 0) {
            const auto* unit = static_cast<CGUnit_C*>(OBJECT_PTR(l.at));
            want = unit->GetPosition() + C3Vector(0.0f, 0.0f, unit->m_objectHeight * unit->GetScale());
        }
        C3Vector listener;
        Sound::GetListenerPosition(listener);
        EXPECT_NEAR(listener.x, want.x, 1e-3f);
        EXPECT_NEAR(listener.y, want.y, 1e-3f);
        EXPECT_NEAR(listener.z, want.z, 1e-3f);
    }
    atCharacter->Set("0", true, false, false);
    CGUnit_C::m_activeMover = kHero;

    // Five minutes without a key or the mouse: the standing player sits,
    // unless it walks to a place on its own.
    top->m_lastInputTime = Now() - 299999u;
    Step(0);
    EXPECT_EQ(hero->GetStandState(), 0u);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, CATEGORY_DEFAULT, false, nullptr);
    ASSERT_NE(autoInteract, nullptr);
    autoInteract->Set("1", true, false, false);
    ASSERT_TRUE(hero->SetTrackingPosition(hero->GetPosition() + C3Vector(20.0f, 0.0f, 0.0f)));
    top->m_lastInputTime = Now() - 300000u;
    Step(0);
    EXPECT_EQ(hero->GetStandState(), 0u) << "auto-tracking: left standing";
    hero->ClearTrackingTarget(false, true);
    ASSERT_FALSE(hero->IsAutoTracking());
    top->m_lastInputTime = Now() - 300000u;
    Step(0);
    EXPECT_EQ(hero->GetStandState(), 1u);
    // Thirty minutes, with no connection to log out of: no notice, and the
    // frames go on.
    static int s_told = 0;
    s_told = 0;
    m_imports.addChatMessage = [](const char*, uint32_t) { ++s_told; };
    WorldFrameSetImports(&m_imports);
    top->m_lastInputTime = Now() - 1800000u;
    Step(20);
    Step(20);
    EXPECT_EQ(s_told, 0);
    top->m_lastInputTime = Now();
}

// The tutorials of the first steps: tutorial 1 is triggered once ninety
// seconds have passed since the movement input started afresh and not
// before, never once shown; moving forward flags tutorial 1 and mouse look
// flags tutorial 2.
TEST_F(WorldFrameTest, TheFirstTutorialsFollowTheClockAndTheFirstMoves) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    CSimpleTop::s_instance->m_lastInputTime = Now();
    static std::vector<uint32_t> s_triggered, s_flagged;
    static bool s_shown = false;
    s_triggered.clear();
    s_flagged.clear();
    s_shown = false;
    m_imports.triggerTutorial = [](uint32_t t) { s_triggered.push_back(t); };
    m_imports.flagTutorial = [](uint32_t t) { s_flagged.push_back(t); };
    m_imports.tutorialShown = [](uint32_t) { return s_shown; };
    WorldFrameSetImports(&m_imports);
    CGInputControl* control = CGInputControl::GetActive();
    ASSERT_NE(control, nullptr);
    control->Reset();
    Step(89999);
    CSimpleTop::s_instance->m_lastInputTime = Now();
    EXPECT_TRUE(s_triggered.empty()) << "not before ninety seconds";
    Step(1);
    EXPECT_EQ(s_triggered, std::vector<uint32_t>{1});
    s_shown = true;
    Step(20);
    EXPECT_EQ(s_triggered.size(), 1u) << "not once shown";

    FrameScript_Execute("MoveForwardStart()", "test");
    FrameScript_Execute("MoveForwardStop()", "test");
    FrameScript_Execute("CameraOrSelectOrMoveStart()", "test");
    FrameScript_Execute("CameraOrSelectOrMoveStop()", "test");
    EXPECT_EQ(s_flagged, (std::vector<uint32_t>{1, 2}));
    CSimpleTop::s_instance->m_lastInputTime = Now();
}

// The world is queued behind the frame's own draw layer 0 only, and its
// render callback hands the interface back the projection and view it had.
TEST_F(WorldFrameTest, OnlyDrawLayerZeroQueuesTheWorldWhichRestoresTheInterfacesTransforms) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    Step(20);
    for (uint32_t layer = 0; layer < 5; ++layer) {
        SCOPED_TRACE(layer);
        CRenderBatch batch;
        m_frame->OnFrameRender(&batch, layer);
        size_t worlds = 0;
        for (const CRenderBatch::CALLBACKNODE& node : batch.Callbacks()) {
            worlds += node.function == &CGWorldFrame::RenderWorld && node.param == m_frame;
        }
        EXPECT_EQ(worlds, layer == 0 ? 1u : 0u);
    }
    C44Matrix projection, view;
    projection.m00 = 2.0f;
    projection.m32 = 0.25f;
    view.m11 = 3.0f;
    view.m30 = -7.0f;
    GxXformSetProjection(projection);
    GxXformSetView(view);
    const uint32_t updated = m_frame->UpdateTime();
    Now() += 20;
    CGWorldFrame::RenderWorld(m_frame);
    EXPECT_NE(m_frame->UpdateTime(), updated) << "the world was updated";
    C44Matrix after, afterView;
    GxXformProjection(after);
    GxXformView(afterView);
    EXPECT_EQ(std::memcmp(&after, &projection, sizeof after), 0);
    EXPECT_EQ(std::memcmp(&afterView, &view, sizeof afterView), 0);
}

}  // namespace

// The world texts' seven fonts open with the world frame and close with it.
TEST_F(WorldFrameTest, TheWorldTextFontsLiveWithTheWorldFrame) {
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        EXPECT_NE(WorldTextFont(WORLDTEXTTYPE(i)), nullptr) << i;
    }
    delete m_frame;
    m_frame = nullptr;
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        EXPECT_EQ(WorldTextFont(WORLDTEXTTYPE(i)), nullptr) << i;
    }
}

// While the loading screen is up, once the map is in, the blob shadow's
// texture is sent to the device and one blob is drawn under the start
// place and cleared away: nothing of it stays on the screen. Nothing is
// prepared over empty air or with the shadows switched off.
TEST_F(WorldFrameTest, TheBlobShadowIsPreparedUnderTheStartPlace) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, 0.0f));
    const C3Vector place(x0, y, Ground(x0, y));
    HTEXTURE__* blob = ShadowGetBlobTexture();
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(WorldFramePrepareShadows(place));
    CGxTex* texture = TextureGetGxTex(blob, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_needsCreation, 0u) << "the blob's texture is on the device";
    const std::vector<uint32_t> screen = Capture();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), screen.front()), std::ptrdiff_t(screen.size()));
    EXPECT_FALSE(WorldFramePrepareShadows(place + C3Vector(0.0f, 0.0f, 500.0f)));
    ConsoleCommand_ShadowLOD("shadowLOD", "0");
    EXPECT_FALSE(WorldFramePrepareShadows(place));
    ConsoleCommand_ShadowLOD("shadowLOD", "1");
}

namespace {

uint32_t s_boltPushes = 0;

// A bolt's move step that pushes render states it never pops.
void UnbalancedBolt(void*, uint32_t, C3Vector*, C3Vector*) {
    GxRsPush();
    ++s_boltPushes;
}

}  // namespace

// A step of the world render that leaves a render state pushed is reported
// as an error, and the interface drawn after the world gets the stack the
// world render found.
TEST_F(WorldFrameTest, AnUnbalancedRenderStatePushInTheWorldIsReportedAndRepaired) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    std::vector<std::string> errors;
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_ERROR);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    static std::vector<std::string>* s_errors = nullptr;
    s_errors = &errors;
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_errors->push_back(text); });
    Step(20);
    EXPECT_TRUE(errors.empty());
    const uint32_t depth = GxRsStackOffset();
    const C3Vector at(x0 + 5.0f, y, Ground(x0 + 5.0f, y) + 1.0f);
    const uint32_t bolt =
        LightningManager().Add(at, at + C3Vector(0.0f, 0.0f, 3.0f), 0.5f, 0.2f, CImVector(0xFFFFFFFFu), 0.1f, 1.0f,
                               0.0f, nullptr, UnbalancedBolt, nullptr);
    LightningManager().SetBoltVisible(bolt, true);
    s_boltPushes = 0;
    Step(20);
    LightningManager().Remove(bolt);
    SysMsgSetCallback(nullptr);
    ASSERT_GT(s_boltPushes, 0u);
    EXPECT_EQ(GxRsStackOffset(), depth);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("render state"), std::string::npos) << errors[0];
}

// The world frame asks every body it draws whether it is drawn. A player's
// body, dressed in a shirt and a robe, answers by laying out its geosets
// and composing its body texture once its images are in, and is then
// placed in the scene; a body of bones is drawn on dry ground and not
// under water.
TEST_F(WorldFrameTest, TheWorldFrameAsksEachBodyWhetherItIsDrawn) {
    chartest::WriteCharacterFiles(DataPath(""));
    QFile::RebuildHash();
    chartest::LoadCharacterTables();
    ASSERT_EQ(CCharacterComponent::Initialize(), 1);
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    // A body 6 yards ahead of the hero, as the server's update brings it.
    const auto place = [&](uint64_t guid, const std::vector<objwrite::Field>& fields) -> CGCorpse_C* {
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = x0 + 6.0f;
        at.y = y;
        at.z = Ground(at.x, at.y);
        w.Create(ID_CORPSE, guid, at, objwrite::Base(guid, 0x81, fields));
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        CGObject_C* object = OBJECT_PTR(guid);
        return object != nullptr && object->IsA(TYPE_CORPSE) ? static_cast<CGCorpse_C*>(object) : nullptr;
    };
    const auto drawn = [&](uint64_t guid) {
        for (const CGWorldFrame::CModelRecord& record : m_frame->SceneModels()) {
            if (record.guid == guid) {
                return true;
            }
        }
        return false;
    };
    const auto remove = [](uint64_t guid) {
        const objwrite::Bytes gone = objwrite::UpdateWriter::Destroy(guid);
        CDataStore destroy(gone.data(), uint32_t(gone.size()));
        OnObjectDestroy(nullptr, 170, Now(), &destroy);
    };

    constexpr uint64_t kBody = 0xF000000000000602ull, kOwner = 0x0000000000000039ull;
    std::vector<objwrite::Field> dressed = objwrite::GuidField("CORPSE_FIELD_OWNER", kOwner);
    dressed.push_back({"CORPSE_FIELD_DISPLAY_ID", uint32_t(chartest::kPlayerDisplay)});
    dressed.push_back({"CORPSE_FIELD_BYTES_1", uint32_t(chartest::kRace) << 8});
    dressed.push_back({"CORPSE_FIELD_ITEM", uint32_t(chartest::kShirt), 3});
    dressed.push_back({"CORPSE_FIELD_ITEM", uint32_t(chartest::kRobe), 4});
    CGCorpse_C* body = place(kBody, dressed);
    ASSERT_NE(body, nullptr);
    const CCharacterComponent* dress = body->m_charComponent;
    ASSERT_NE(dress, nullptr);
    ASSERT_NE(dress->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    ASSERT_TRUE(dress->FullRefreshPending());
    const auto ready = [&] {
        return drawn(kBody) && !dress->GeosetsDirty() && !dress->FullRefreshPending() && dress->DirtySections() == 0;
    };
    for (int i = 0; i < 500 && !ready(); ++i) {
        Step(20);
        AsyncFileReadWaitAll();
    }
    EXPECT_FALSE(dress->GeosetsDirty());
    EXPECT_FALSE(dress->FullRefreshPending());
    EXPECT_EQ(dress->DirtySections(), 0u);
    EXPECT_TRUE(drawn(kBody)) << "placed in the scene";
    remove(kBody);

    constexpr uint64_t kBones = 0xF000000000000601ull;
    CGCorpse_C* bones = place(kBones, {});
    ASSERT_NE(bones, nullptr);
    ASSERT_EQ(bones->m_charComponent, nullptr);
    bones->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.6f, -0.6f, 0.0f), C3Vector(0.6f, 0.6f, 0.4f)), nullptr, 0));
    bones->UpdateModelLoadStatus();
    Step(20);
    EXPECT_TRUE(drawn(kBones)) << "on dry ground";
    bones->m_submerged = 1;
    Step(20);
    EXPECT_FALSE(drawn(kBones)) << "under water";
    remove(kBones);

    CCharacterComponent::Destroy();
    g_chrRacesDB.Free();
    g_charSectionsDB.Free();
    g_creatureModelDataDB.Free();
    g_creatureDisplayInfoDB.Free();
    g_creatureDisplayInfoExtraDB.Free();
    g_unitBloodLevelsDB.Free();
    g_itemDisplayInfoDB.Free();
    g_charHairGeosetsDB.Free();
    g_characterFacialHairStylesDB.Free();
    g_helmetGeosetVisDataDB.Free();
}

// Weapon trails see the world frame's camera: a weapon posed relative to the
// camera lays its vertices in the world, so a camera that moves while the
// weapon stands still leaves them where they were.
TEST_F(WorldFrameTest, WeaponTrailVerticesKeepTheirPlaceWhenTheCameraMoves) {
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    HMODEL__* blade = ModelCreateBox(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 0.1f, 0.1f)), nullptr, 0);
    ASSERT_NE(blade, nullptr);
    WTOBJECT* made = WeaponTrailCreate(blade);
    ASSERT_NE(made, nullptr);
    WTOBJECT& trail = *made;
    trail.base = C3Vector(0, 0, 0);
    trail.tip = C3Vector(1, 0, 0);
    WeaponTrailSetDrawing(made, CImVector(0xC8FFFFFFu), 0, 100000);
    const C3Vector weapon(100, 200, 30);
    auto render = [&](const C3Vector& cam) {
        camera->m_position = cam;
        C44Matrix relative;
        relative.Translate(weapon - cam);
        trail.Render(relative);
        const SWING* s = trail.swings.Head();
        EXPECT_NE(s, nullptr);
        std::vector<float> last;
        if (s != nullptr && s->vertices.Count() >= 2) {
            for (uint32_t i = s->vertices.Count() - 2; i < s->vertices.Count(); ++i) {
                const C3Vector& p = s->vertices[i].position;
                last.insert(last.end(), {p.x, p.y, p.z});
            }
        }
        return last;
    };
    render(C3Vector(90, 190, 25));  // the first frame stores the pose
    std::vector<float> first = render(C3Vector(90, 190, 25));
    ASSERT_EQ(first.size(), 6u);
    EXPECT_FLOAT_EQ(first[0], 100.0f);
    EXPECT_FLOAT_EQ(first[3], 101.0f);
    EXPECT_EQ(render(C3Vector(40, 250, 60)), first);
    WeaponTrailClose(made);
    HandleClose(reinterpret_cast<HOBJECT__*>(blade));
}
