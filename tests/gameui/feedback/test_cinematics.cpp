// A cinematic over the fixture map: the camera model's first camera gives
// the flight's starting place in the world, and a flight that starts far
// from the game camera has the world there loaded while the screen is
// still black, before its first frame is drawn.

#include "../../worldframe/WorldFrameFixture.h"

#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/feedback/Feedback.h"
#include "screen/GxScreen.h"
#include "tools/dbc/DBCImage.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "ui/CSimpleTop.h"

using namespace wftest;

namespace {

constexpr float kPi = 3.14159265f;

// Camera 0 starts 5 behind and 2 above the model's origin, looking at it,
// and backs away over its flight.
void WriteFlight(const std::string& path) {
    const std::string desc =
        "version 800\nmodel Flight\nbounds 1 -1 -1 0 1 1 1\nsequence Fly 0 1000\n"
        "camera Path pos=0,-5,2 fov=0.7 far=50 near=0.5 target=0,0,1\n"
        "track translation linear\nkey 0 0,0,0\nkey 1000 0,-5,0\n"
        "track target linear\nkey 0 0,0,1\n";
    MDLDATA model;
    std::string error;
    ASSERT_TRUE(MdlDescParse(desc, &model, &error)) << error;
    const std::vector<uint8_t> bytes = MdlWriteBinary(model);
    ASSERT_TRUE(MdlWriteFile(path, bytes.data(), bytes.size()));
}

class Cinematics : public WorldFrameSuite {
protected:
    void SetUp() override {
        WorldFrameSuite::SetUp();
        std::filesystem::create_directories(DataPath("Cinematics"));
        WriteFlight(DataPath("Cinematics/Flight.mdx"));
        QFile::RebuildHash();
        CGGameUI::SetClock([] { return Now(); });
    }
    void TearDown() override {
        CinematicsReset();
        CGGameUI::SetClock(nullptr);
        g_cinematicSequencesDB.Free();
        g_cinematicCameraDB.Free();
        WorldFrameSuite::TearDown();
    }
    // Whether a rectangle of map chunks holds the chunk under a point.
    static bool Covers(const CiRect& rect, const C3Vector& p) {
        const int32_t column = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - p.y)));
        const int32_t row = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - p.x)));
        return row >= rect.miny && row <= rect.maxy && column >= rect.minx && column <= rect.maxx;
    }
    // Paints the fading layer `ms` later.
    static void Paint(uint32_t ms) {
        static const RECTF whole = {0.0f, 0.0f, 1.0f, 1.0f};
        Now() += ms;
        FadingScreenPaint(nullptr, &whole, &whole, 0.0f);
    }
};

TEST_F(Cinematics, TheStartingPlaceIsTheModelsFirstCameraPlacedInTheWorld) {
    C3Vector start;
    ASSERT_TRUE(GetCinematicStartingCameraPosition("Cinematics\\Flight.mdx", C3Vector(100.0f, 200.0f, 30.0f), 0.0f,
                                                   start));
    EXPECT_NEAR(start.x, 100.0f, 1e-3f);
    EXPECT_NEAR(start.y, 195.0f, 1e-3f);
    EXPECT_NEAR(start.z, 32.0f, 1e-3f);
    // Turned a quarter about the vertical, "behind" is east.
    ASSERT_TRUE(GetCinematicStartingCameraPosition("Cinematics\\Flight.mdx", C3Vector(100.0f, 200.0f, 30.0f),
                                                   0.5f * kPi, start));
    EXPECT_NEAR(start.x, 105.0f, 1e-3f);
    EXPECT_NEAR(start.y, 200.0f, 1e-3f);
    EXPECT_FALSE(GetCinematicStartingCameraPosition("Cinematics\\Missing.mdx", C3Vector(), 0.0f, start));
    EXPECT_FALSE(GetCinematicStartingCameraPosition(nullptr, C3Vector(), 0.0f, start));
}

// The player stands at one end of the map, the flight starts at the other:
// when the fade to black is over, the game camera flies from the start and
// its first frame is drawn over the world loaded there.
TEST_F(Cinematics, AFarFlightHasTheWorldLoadedAroundItsStart) {
    const C3Vector at(16900.0f, 16900.0f, 0.0f);
    LoadAround(at);
    ASSERT_NE(MakeUnit(kHero, C3Vector(at.x, at.y, Ground(at.x, at.y)), 0.0f, true), nullptr);
    Step(20);
    const C3Vector origin(16100.0f, 16105.0f, 40.0f);

    CinematicCameraRec camera = {};
    camera.m_ID = 5;
    camera.m_Model = "Cinematics\\Flight.mdx";
    camera.m_OriginX = origin.x;
    camera.m_OriginY = origin.y;
    camera.m_OriginZ = origin.z;
    CinematicSequencesRec sequence = {};
    sequence.m_ID = 1;
    sequence.m_Camera[0] = 5;
    ASSERT_TRUE(DBCReloadTable(g_cinematicCameraDB, {camera}));
    ASSERT_TRUE(DBCReloadTable(g_cinematicSequencesDB, {sequence}));

    CGGameUI::StartCinematic(1);
    ASSERT_TRUE(FadingScreenActive());
    Paint(0);
    Paint(250);  // black
    Paint(16);   // the flight begins behind the black screen
    CGCamera* game = CGWorldFrame::GetActiveCamera();
    ASSERT_TRUE(game->HasModelCamera());
    EXPECT_NEAR(game->m_position.x, origin.x, 0.05f);
    EXPECT_NEAR(game->m_position.y, origin.y - 5.0f, 0.05f);
    // The flight's first frame was drawn over the world loaded around its
    // start: the world's last rectangle before that frame holds it.
    EXPECT_TRUE(Covers(CWorld::gbChunkRectOld, C3Vector(origin.x, origin.y - 5.0f, 0.0f)))
        << "the world was loaded around the flight's start";
    EXPECT_FALSE(Covers(CWorld::gbChunkRectOld, at));
}

// The screen paints the fading layer itself: a layer never goes inside its
// own paint (the screen reads the next layer after it), neither when a fade
// to black starts the next fade nor when a fade back ends.
TEST_F(Cinematics, TheScreenPaintsFadesThatEndAndStartInTheirOwnPaint) {
    static int s_calls = 0;
    s_calls = 0;
    EnableFadingScreen(
        0.0f,
        [](void*) {
            ++s_calls;
            EnableFadingScreen(0.0f, [](void*) { ++s_calls; }, nullptr);
        },
        nullptr);
    for (int i = 0; i < 4; ++i) {
        Now() += 16;
        ScrnPaint();
    }
    EXPECT_EQ(s_calls, 2) << "each fade to black called back once";
    ASSERT_TRUE(FadingScreenActive());
    DisableFadingScreen(0.0f, [](void*) { ++s_calls; }, nullptr);
    for (int i = 0; i < 3; ++i) {
        Now() += 16;
        ScrnPaint();
    }
    EXPECT_EQ(s_calls, 3);
    EXPECT_FALSE(FadingScreenActive()) << "the fade back is over";
    EnableFadingScreen(0.25f, nullptr, nullptr);
    Now() += 16;
    ScrnPaint();
    EXPECT_TRUE(FadingScreenActive());
}

}  // namespace
