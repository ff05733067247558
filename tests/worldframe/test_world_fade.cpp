// The cursor over the world and the world frame's fading, in the frames the
// interface root draws: the cursor over a skinnable corpse shows the skinning
// cursor by its distance; an object that leaves the world goes on drawing
// while it fades out; the local player fades under the cursor ray and when
// the camera comes close.

#include "WorldFrameFixture.h"

#include <chrono>

#include "objects/GameUI.h"

using namespace wftest;

namespace {

std::vector<uint32_t>& Cursors() {
    static std::vector<uint32_t> s_cursors;
    return s_cursors;
}

// The mean channel difference of two frames inside a box of screen
// fractions (x0, y0 bottom left).
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x0, float y0, float x1,
                      float y1) {
    double sum = 0.0;
    uint32_t n = 0;
    for (int y = int((1.0f - y1) * kH); y < int((1.0f - y0) * kH); ++y) {
        for (int x = int(x0 * kW); x < int(x1 * kW); ++x, ++n) {
            const uint32_t p = a[size_t(y * kW + x)], q = b[size_t(y * kW + x)];
            for (int c = 0; c < 24; c += 8) {
                sum += std::abs(int((p >> c) & 0xFF) - int((q >> c) & 0xFF));
            }
        }
    }
    return n != 0 ? sum / n : 0.0;
}

class WorldFadeTest : public WorldFrameSuite {
protected:
    // An object's fade-in runs on the system clock, not the test's: frames
    // go on until it shows fully (a slow machine takes longer, never less).
    void FadedIn(CGObject_C* object) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            Step(100);
        } while (object->m_alpha < object->m_maxAlpha && std::chrono::steady_clock::now() < limit);
        ASSERT_EQ(object->m_alpha, object->m_maxAlpha);
    }
    void SetUp() override {
        WorldFrameSuite::SetUp();
        Cursors().clear();
        m_imports.cursorSetSequence = [](uint32_t animation) { Cursors().push_back(animation); };
        m_imports.cursorReset = [](int32_t) { Cursors().push_back(~0u); };
        WorldFrameSetImports(&m_imports);
    }

    void TearDown() override {
        GameUISetImports(nullptr);
        for (const char* name : {"PlayerFadeMouseOver"}) {
            if (CVar* var = CVar::Lookup(name)) {
                var->Default();
            }
        }
        WorldFrameSuite::TearDown();
    }

    // The hero at the hill's foot facing east, the map streamed in.
    CGUnit_C* Hero() {
        LoadAround(C3Vector(kX0, kY, Ground(kX0, kY)));
        CGUnit_C* hero = MakeUnit(kHero, C3Vector(kX0, kY, Ground(kX0, kY)), 0.0f, true);
        Step(20);
        Step(20);
        return hero;
    }

    C3Vector Ahead(float dx, float dy) const { return C3Vector(kX0 + dx, kY + dy, Ground(kX0 + dx, kY + dy)); }

    void PointAtWorld(const C3Vector& at) {
        C2Vector screen;
        ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(at, &screen));
        PointAt(screen.x, screen.y);
    }

    static constexpr float kY = 16533.333f, kX0 = 16440.0f;
};

TEST_F(WorldFadeTest, ASkinnableCorpseShowsTheSkinningCursorByItsDistance) {
    ASSERT_NE(Hero(), nullptr);
    static int32_t s_skinning = 0;
    m_imports.skinningSpell = [] { return s_skinning; };
    WorldFrameSetImports(&m_imports);
    struct Case {
        const char* name;
        float distance;
        int32_t spell;
        uint32_t flags;
        uint32_t cursor;  // ~0u: the default cursor
    };
    const Case cases[] = {
        {"near, with skinning", 4.5f, 8613, 0x04000000u, CURSOR_SKIN},
        {"far, with skinning", 7.0f, 8613, 0x04000000u, CURSOR_SKIN + CURSOR_UNABLE},
        {"near, without skinning", 4.5f, 0, 0x04000000u, ~0u},
        {"near, not skinnable", 4.5f, 8613, 0u, ~0u},
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_skinning = c.spell;
        CGUnit_C* corpse = MakeUnit(++guid, Ahead(c.distance, 0.8f), 3.0f, false);
        ASSERT_NE(corpse, nullptr);
        corpse->m_unit[UNIT_FIELD_HEALTH] = 0;
        corpse->m_unit[UNIT_FIELD_FLAGS] = c.flags;
        Step(20);
        PointAtWorld(corpse->GetPosition() + C3Vector(0.0f, 0.0f, 0.9f));
        Cursors().clear();
        Step(20);
        ASSERT_EQ(m_frame->TrackedObject(), guid) << "the cursor is over the corpse";
        ASSERT_FALSE(Cursors().empty());
        EXPECT_EQ(Cursors().back(), c.cursor);
        corpse->m_unit[UNIT_FIELD_HEALTH] = 100;  // out of the way: the next one stands in front
        corpse->Disable();
        PointAt(0.5f, 0.95f);
        Step(20);
    }
}

// A creature the player can attack shows the attack cursor within 10.45
// units and its unable form beyond; a ghost attacks nothing and sees the
// default cursor.
TEST_F(WorldFadeTest, AnAttackableCreatureShowsTheAttackCursorByDistanceButNotToAGhost) {
    CGUnit_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    CGUnit_C* nearby = MakeUnit(kBoar, Ahead(8.0f, 0.0f), 3.0f, false);
    CGUnit_C* distant = MakeUnit(kBoar + 1, Ahead(12.0f, 0.0f), 3.0f, false);
    ASSERT_NE(nearby, nullptr);
    ASSERT_NE(distant, nullptr);
    ASSERT_TRUE(hero->CanAttack(nearby));
    struct Case {
        const char* name;
        bool far;
        bool ghost;
        uint32_t cursor;  // ~0u: the default cursor
    };
    const Case cases[] = {
        {"alive, near", false, false, CURSOR_ATTACK},
        {"alive, far", true, false, CURSOR_ATTACK + CURSOR_UNABLE},
        {"a ghost, near", false, true, ~0u},
    };
    auto* player = static_cast<CGPlayer_C*>(hero);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ghost) {
            player->m_playerData[PLAYER_BYTES_2] |= 0x10u;
        } else {
            player->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
        }
        ASSERT_EQ(hero->IsGhost(), c.ghost);
        ASSERT_GT(int32_t(hero->GetUnitField(UNIT_FIELD_HEALTH)), 0);
        HitTestResult hit;
        hit.guid = (c.far ? distant : nearby)->GetGUID();
        Cursors().clear();
        m_frame->OnLayerTrackObject(hit, 0.5f, 0.5f);
        ASSERT_FALSE(Cursors().empty());
        EXPECT_EQ(Cursors().back(), c.cursor);
    }
    player->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
}

TEST_F(WorldFadeTest, AnObjectThatLeavesTheWorldFadesOutOverTwoSeconds) {
    ASSERT_NE(Hero(), nullptr);
    GAMEUIIMPORTS imports;
    imports.registerFadeoutModel = WorldFrameRegisterFadeoutModel;
    GameUISetImports(&imports);
    CGUnit_C* boar = MakeUnit(kBoar, Ahead(7.0f, 1.0f), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    FadedIn(boar);
    const C3Vector body = boar->GetPosition() + C3Vector(0.0f, 0.0f, 0.9f);
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(body, &at));
    Step(0);
    const std::vector<uint32_t> live = Capture();

    // A second creature already half faded when it leaves starts from there.
    CGUnit_C* pale = MakeUnit(kBoar + 1, Ahead(7.0f, -3.0f), 3.0f, false);
    ASSERT_NE(pale, nullptr);
    FadedIn(pale);
    HMODEL__* boarModel = boar->m_model;
    HMODEL__* paleModel = pale->m_model;
    CGWorldFrame::RegisterObjectFadeoutModel(pale, 128);
    boar->Disable();
    boar->Disable();  // a second leave keeps the first fade
    Step(0);
    const std::vector<uint32_t> leaving = Capture();
    EXPECT_EQ(ModelGetVertexAlpha(boarModel), 255u);
    EXPECT_EQ(ModelGetVertexAlpha(paleModel), 128u);
    Step(1000);
    const std::vector<uint32_t> half = Capture();
    EXPECT_NEAR(double(ModelGetVertexAlpha(boarModel)), 127.0, 1.0);
    EXPECT_NEAR(double(ModelGetVertexAlpha(paleModel)), 64.0, 1.0) << "half of its own start";
    Step(1001);
    EXPECT_EQ(CGWorldFrame::s_fadeOutModels.Head(), nullptr) << "gone on the first frame after two seconds";
    Step(0);
    const std::vector<uint32_t> gone = Capture();
    Dump("fade_live", live);
    Dump("fade_half", half);
    Dump("fade_gone", gone);
    // The mean channel difference over the creature's upper body.
    auto around = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return MeanDifference(a, b, at.x - 0.02f, at.y, at.x + 0.02f, at.y + 0.06f);
    };
    const double full = around(live, gone);
    EXPECT_GT(full, 30.0) << "the creature stood there";
    EXPECT_LT(around(live, leaving), full * 0.1) << "the model still draws as it leaves";
    // Halfway the model shows in part: the vertex alpha is half, what it
    // leaves on the frame depends on how the model's layers blend.
    EXPECT_GT(around(half, gone), full * 0.1) << "part faded";
    EXPECT_LT(around(half, gone), full * 0.9) << "part faded";
}

TEST_F(WorldFadeTest, ThePlayerFadesUnderTheCursorRayAndComesBackWhenItLeaves) {
    CVar::Lookup("PlayerFadeMouseOver")->Set("1", true, false, false);
    CGUnit_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // A creature right behind the player: the cursor ray to it passes through the player.
    CGUnit_C* boar = MakeUnit(kBoar, Ahead(2.5f, 0.0f), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    Step(20);
    const C3Vector behind = boar->GetPosition() + C3Vector(0.0f, 0.0f, 0.9f);
    PointAtWorld(behind);
    Step(20);
    ASSERT_EQ(m_frame->TrackedObject(), kBoar);
    EXPECT_EQ(m_frame->PlayerFadeMode(), 1) << "fading out";
    for (int i = 0; i < 10; ++i) {
        Step(20);
    }
    EXPECT_EQ(m_frame->PlayerFadeAlpha(), 128) << "down to PlayerFadeOutAlpha";
    EXPECT_EQ(hero->m_maxAlpha, 128);
    EXPECT_EQ(m_frame->PlayerFadeMode(), 0);

    PointAt(0.5f, 0.95f);  // the sky
    Step(20);
    EXPECT_EQ(m_frame->PlayerFadeMode(), 2) << "fading in";
    for (int i = 0; i < 10; ++i) {
        Step(20);
    }
    EXPECT_EQ(hero->m_maxAlpha, 255);

    // A floor of 0 still leaves the player to be seen.
    CVar::Lookup("PlayerFadeOutAlpha")->Set("0", true, false, false);
    PointAtWorld(behind);
    for (int i = 0; i < 10; ++i) {
        Step(20);
    }
    EXPECT_EQ(hero->m_maxAlpha, 1) << "no lower than 1";
    CVar::Lookup("PlayerFadeOutAlpha")->Set("128", true, false, false);
    PointAt(0.5f, 0.95f);
    for (int i = 0; i < 10; ++i) {
        Step(20);
    }
    EXPECT_EQ(hero->m_maxAlpha, 255);

    // With the setting off the ray leaves the player as it is.
    CVar::Lookup("PlayerFadeMouseOver")->Set("0", true, false, false);
    PointAtWorld(behind);
    for (int i = 0; i < 5; ++i) {
        Step(20);
    }
    EXPECT_EQ(hero->m_maxAlpha, 255);
}

TEST_F(WorldFadeTest, TheCameraCloseToThePlayerFadesItInTheFrame) {
    CGUnit_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    FadedIn(hero);
    ASSERT_EQ(hero->m_maxAlpha, 255);
    // Zoomed in close behind the player.
    FrameScript_Execute("CameraZoomIn(nil, 4.6)", "test");
    for (int i = 0; i < 30; ++i) {
        Step(100);
    }
    const int32_t alpha = m_frame->PlayerCameraAlpha();
    EXPECT_GT(alpha, 0) << alpha;
    EXPECT_LT(alpha, 200) << alpha;
    EXPECT_EQ(int32_t(hero->m_maxAlpha), alpha) << "the player shows the camera's alpha";
    {
        // The fade begins at a third of view A's distance from the near
        // plane and follows the organic curve to nothing.
        CGCamera* camera = CGWorldFrame::GetActiveCamera();
        const C3Vector eye = hero->GetPosition() + C3Vector(0.0f, 0.0f, camera->m_eyeHeight);
        const float gap = (camera->m_position - eye).Mag() - camera->m_nearZ;
        const float start = 0.33f * 5.55f;
        ASSERT_LT(gap, start);
        const double want = 255.0 * 0.5 * (1.0 - std::cos(3.14159265 * double(gap / start)));
        EXPECT_NEAR(double(alpha), want, 1.0);
    }
    Step(0);
    const std::vector<uint32_t> faded = Capture();
    // The same view with the player opaque, and without it.
    hero->m_maxAlpha = 255;
    Step(0);
    const std::vector<uint32_t> opaque = Capture();
    HMODEL__* model = hero->m_model;
    hero->m_model = nullptr;
    Step(0);
    const std::vector<uint32_t> bare = Capture();
    hero->m_model = model;
    Dump("camera_fade", faded);
    Dump("camera_opaque", opaque);
    const double full = MeanDifference(opaque, bare, 0.3f, 0.0f, 0.7f, 0.3f);
    EXPECT_GT(full, 20.0) << "the player fills the lower middle";
    EXPECT_GT(MeanDifference(faded, bare, 0.3f, 0.0f, 0.7f, 0.3f), full * 0.1) << "seen";
    EXPECT_GT(MeanDifference(faded, opaque, 0.3f, 0.0f, 0.7f, 0.3f), full * 0.1) << "and see-through";
    // The equipment's rebuild shows the alpha again, through the objects'
    // call as the game interface fills it.
    hero->m_maxAlpha = 255;
    GAMEUIIMPORTS imports;
    imports.refreshPlayerAlpha = WorldFrameRefreshPlayerAlpha;
    GameUISetImports(&imports);
    GameUIRefreshPlayerAlpha();
    EXPECT_EQ(int32_t(hero->m_maxAlpha), alpha);
}

}  // namespace

namespace {

std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> s_lines;
    return s_lines;
}

// The mean of each channel over a box of screen fractions.
C3Vector MeanColour(const std::vector<uint32_t>& image, float x0, float y0, float x1, float y1) {
    C3Vector sum;
    uint32_t n = 0;
    for (int y = int((1.0f - y1) * kH); y < int((1.0f - y0) * kH); ++y) {
        for (int x = int(x0 * kW); x < int(x1 * kW); ++x, ++n) {
            const uint32_t p = image[size_t(y * kW + x)];
            sum += C3Vector(float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF));
        }
    }
    return n != 0 ? sum * (1.0f / float(n)) : sum;
}

TEST_F(WorldFadeTest, AGhostSeesTheWorldTintedUntilTheEffectIsSwitchedOff) {
    CGUnit_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(CGWorldFrame::ffxTex1024, nullptr);
    Step(0);
    const std::vector<uint32_t> alive = Capture();
    const C3Vector ground = MeanColour(alive, 0.05f, 0.3f, 0.25f, 0.5f);

    // A ghost: the death effect is installed and tints the world.
    static_cast<CGPlayer_C*>(hero)->m_playerData[PLAYER_BYTES_2] |= 0x10u;
    ASSERT_TRUE(hero->IsGhost());
    Step(20);
    EXPECT_EQ(CGWorldFrame::ffxCallback, &CGWorldFrame::FFXC_Death);
    Step(0);
    const std::vector<uint32_t> ghost = Capture();
    Dump("ghost", ghost);
    const C3Vector tinted = MeanColour(ghost, 0.05f, 0.3f, 0.25f, 0.5f);
    EXPECT_GT(tinted.z - tinted.x, 15.0f) << "blue over red: " << tinted.x << " " << tinted.y << " " << tinted.z;
    EXPECT_LT(std::fabs(ground.z - ground.x), 5.0f) << "the ground was grey";

    // "ffx" off: the world as it is, from the next frame.
    ConsoleLines().clear();
    ConsoleSetOutput([](const char* text, COLOR_T) { ConsoleLines().push_back(text); });
    CVar::Lookup("ffx")->Set("0", true, false, false);
    ConsoleSetOutput(nullptr);
    ASSERT_FALSE(ConsoleLines().empty());
    EXPECT_EQ(ConsoleLines().back(), "FFX disabled");
    Step(0);
    const C3Vector off = MeanColour(Capture(), 0.05f, 0.3f, 0.25f, 0.5f);
    EXPECT_LT(std::fabs(off.z - off.x), 5.0f);
    CVar::Lookup("ffx")->Set("1", true, false, false);

    // Alive again: the effect is removed.
    static_cast<CGPlayer_C*>(hero)->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
    Step(20);
    EXPECT_EQ(CGWorldFrame::ffxCallback, nullptr);
    Step(0);
    const C3Vector back = MeanColour(Capture(), 0.05f, 0.3f, 0.25f, 0.5f);
    EXPECT_LT(std::fabs(back.z - back.x), 5.0f);
}

TEST_F(WorldFadeTest, AnEffectThatCannotRunIsNotInstalled) {
    static int s_calls = 0;
    s_calls = 0;
    auto refusing = [](int* query) {
        if (query != nullptr) {
            *query = 0;
        }
        ++s_calls;
    };
    auto willing = [](int*) {};
    EXPECT_EQ(CGWorldFrame::SetFFXCallback(willing), nullptr);
    EXPECT_EQ(CGWorldFrame::SetFFXCallback(refusing), +willing) << "the one installed before";
    EXPECT_EQ(s_calls, 1) << "asked once";
    EXPECT_EQ(CGWorldFrame::ffxCallback, +willing) << "and the willing one stays";
    EXPECT_EQ(CGWorldFrame::SetFFXCallback(nullptr), +willing);
    EXPECT_EQ(CGWorldFrame::ffxCallback, nullptr);
}

}  // namespace
