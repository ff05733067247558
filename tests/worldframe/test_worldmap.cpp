// The world map over the fixture map: the continent built from its tables
// and zone file, the player's marker through the script functions at the
// place that matches the player's world position, zooming in by a click on
// a zone, and the zone grid's edge cells.

#include "WorldFrameFixture.h"

#include <lua.hpp>

#include "db/DbTestUtil.h"

using namespace wftest;

namespace {

// The continent's picture spans world y 17066.67 (left) to 16000 (right)
// and world x 17066.67 (top) to 16000 (bottom), the grid's first four rows
// and columns; area 40 "Mossy Glen" covers its southern half (rows 2 and 3),
// area 41 (a part of the glen) the grid's last cell.
class WorldMapTest : public WorldFrameSuite {
protected:
    static void SetUpTestSuite() {
        WorldFrameSuite::SetUpTestSuite();
        std::vector<uint8_t> file(kZoneFileBytes, 0);
        for (uint32_t row = 2; row < 4; ++row) {
            for (uint32_t column = 0; column < 4; ++column) {
                file[4 * (row * 128 + column)] = 40;
            }
        }
        file[4 * (128 * 128 - 1)] = 41;
        std::filesystem::create_directories(DataPath("Interface/WorldMap"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Interface/WorldMap/Fixture.zmp"), file));
        QFile::RebuildHash();
    }

    void SetUp() override {
        WorldFrameSuite::SetUp();
        WorldMapAreaRec continent{}, glen{};
        continent.m_ID = 5;
        continent.m_ContinentID = 1;
        continent.m_AreaName = "Fixture";
        continent.m_LocLeft = 17066.666f;
        continent.m_LocRight = 16000.0f;
        continent.m_LocTop = 17066.666f;
        continent.m_LocBottom = 16000.0f;
        glen = continent;
        glen.m_ID = 6;
        glen.m_AreaID = 40;
        glen.m_AreaName = "MossyGlen";
        glen.m_LocTop = 16533.333f;
        Reload(g_worldMapAreaDB, {continent, glen});
        WorldMapContinentRec tiles{};
        tiles.m_ID = 1;
        tiles.m_ContinentID = 1;
        tiles.m_RightBoundary = 1;
        tiles.m_BottomBoundary = 1;
        tiles.m_Scale = 1.0f;
        Reload(g_worldMapContinentDB, {tiles});
        AreaTableRec glenArea{}, pond{};
        glenArea.m_ID = 40;
        glenArea.m_AreaName.m_text[0] = "Mossy Glen";
        pond = glenArea;
        pond.m_ID = 41;
        pond.m_ParentAreaID = 40;
        pond.m_AreaName.m_text[0] = "Still Pond";
        Reload(g_areaTableDB, {glenArea, pond});
        CGWorldMap::InitializeGame();
        WorldMapRegisterScriptFunctions();
    }
    void TearDown() override {
        WorldMapUnregisterScriptFunctions();
        CGWorldMap::SetMap(-1, -1);
        CGWorldMap::ShutdownGame();
        WorldFrameSuite::TearDown();
        g_worldMapAreaDB.Free();
        g_worldMapContinentDB.Free();
        g_areaTableDB.Free();
    }

    static double Global(const char* name) {
        lua_State* L = FrameScript_GetContext();
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
};

TEST_F(WorldMapTest, PlayerMarkerAtTheWorldPositionAndClicksZoomIn) {
    ASSERT_EQ(CGWorldMap::m_continents.size(), 1u);
    EXPECT_EQ(CGWorldMap::m_continents[0].zones, std::vector<int32_t>{6});
    EXPECT_EQ(CGWorldMap::m_continents[0].areaGrid.back(), 6u) << "a part of the glen stands for the glen";
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);

    FrameScript_Execute("SetMapZoom(1); c = GetCurrentMapContinent(); z = GetCurrentMapZone()", "test");
    EXPECT_EQ(Global("c"), 1.0);
    EXPECT_EQ(Global("z"), 0.0);
    FrameScript_Execute("px, py = GetPlayerMapPosition('player')", "test");
    EXPECT_NEAR(Global("px"), 1.0 - (y - 16000.0) / 1066.666, 1e-4) << "west is left";
    EXPECT_NEAR(Global("py"), 1.0 - (x - 16000.0) / 1066.666, 1e-4) << "north is up";

    // The player walks north-east: the marker moves up and right.
    FrameScript_Execute("qx, qy = GetWorldLocMapPosition(1, 16900, 16100)", "test");
    EXPECT_GT(Global("qx"), Global("px"));
    EXPECT_LT(Global("qy"), Global("py"));

    // A click on the northern half, no zone's, does nothing; one on the
    // southern half shows the glen, where the marker is on the glen's map.
    EXPECT_EQ(CGWorldMap::GetMapAreaFromPos(0.5f, 0.2f), 0);
    CGWorldMap::ProcessClick(0.5f, 0.2f);
    EXPECT_EQ(CGWorldMap::m_currentZone, -1);
    EXPECT_EQ(CGWorldMap::GetMapAreaFromPos(0.5f, 0.8f), 6);
    FrameScript_Execute("ProcessMapClick(0.5, 0.8); z = GetCurrentMapZone()", "test");
    EXPECT_EQ(Global("z"), 1.0);
    FrameScript_Execute("px, py = GetPlayerMapPosition('player')", "test");
    EXPECT_NEAR(Global("py"), 1.0 - (x - 16000.0) / 533.333, 1e-4);
    FrameScript_Execute("SetMapZoom(1, 9); z = GetCurrentMapZone()", "test");
    EXPECT_EQ(Global("z"), 0.0) << "a zone past the list shows the continent";
    FrameScript_Execute("SetMapZoom(0); c = GetCurrentMapContinent()", "test");
    EXPECT_EQ(Global("c"), 0.0) << "index 0 is the world";
}

TEST(WorldMapGrid, FractionsOfOneStayInsideTheGrid) {
    EXPECT_EQ(WorldMapGridIndex(0.0f, 0.0f), 0u);
    EXPECT_EQ(WorldMapGridIndex(1.0f, 1.0f), 128u * 128u - 1u);
    EXPECT_EQ(WorldMapGridIndex(1.0f, 0.0f), 127u);
    EXPECT_EQ(WorldMapGridIndex(0.5f, 1.0f), 127u * 128u + 64u);
    std::vector<uint32_t> grid;
    const std::vector<uint8_t> shortFile(100, 7);
    EXPECT_FALSE(WorldMapReadZoneGrid(shortFile.data(), uint32_t(shortFile.size()), grid));
    EXPECT_EQ(grid.size(), 128u * 128u);
    EXPECT_EQ(grid[0], 0u) << "a short file reads as no zones";
}

}  // namespace
