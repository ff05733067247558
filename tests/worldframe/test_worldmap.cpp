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
    // A place off the shown map's west edge stands nowhere on it, in both coordinates.
    FrameScript_Execute("ox, oy = GetWorldLocMapPosition(1, 16500, 17500)", "test");
    EXPECT_EQ(Global("ox"), 0.0);
    EXPECT_EQ(Global("oy"), 0.0);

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

// Landmarks by the view's flag (4 on a zone, 8 on the continent, 8 and 16
// on the world), the glen's landmark and overlay only once the player has
// explored the glen (the explored-zones field arriving from the server
// rebuilds the shown map), the pond's from the start (its area counts as
// explored without its bit), the map's size, and the highlight's 8 values.
TEST_F(WorldMapTest, LandmarksOverlaysAndHighlightsOfTheShownMap) {
    AreaTableRec glenArea{}, pond{};
    glenArea.m_ID = 40;
    glenArea.m_ExploreBit = 37;  // the second word's bit 5
    glenArea.m_AreaName.m_text[0] = "Mossy Glen";
    pond = glenArea;
    pond.m_ID = 41;
    pond.m_ParentAreaID = 40;
    pond.m_ExploreBit = 38;     // never set
    pond.m_ExploreValue = -1;  // explored all the same
    pond.m_AreaName.m_text[0] = "Still Pond";
    Reload(g_areaTableDB, {glenArea, pond});
    auto poi = [](int32_t id, uint32_t flags, float x, float y, int32_t area, const char* name) {
        AreaPOIRec r{};
        r.m_ID = id;
        r.m_Icon = 3;
        r.m_X = x;
        r.m_Y = y;
        r.m_ContinentID = 1;
        r.m_Flags = flags;
        r.m_AreaTableID = area;
        r.m_Name.m_text[0] = name;
        return r;
    };
    Reload(g_areaPOIDB, {poi(1, 0x4, 16300.0f, 16500.0f, 40, "Glen Well"), poi(2, 0x8, 16800.0f, 16800.0f, 0, "Tower"),
                         poi(3, 0x10, 16700.0f, 16700.0f, 0, "Beacon"), poi(4, 0x18, 16600.0f, 16600.0f, 0, "Gate"),
                         poi(5, 0x4, 16100.0f, 16100.0f, 41, "Pond Stone")});
    WorldMapOverlayRec north{};
    north.m_ID = 70;
    north.m_MapAreaID = 6;
    north.m_AreaID[0] = 40;
    north.m_TextureName = "GlenNorth";
    north.m_TextureInfo[0] = 256;
    north.m_TextureInfo[1] = 128;
    north.m_HitRectRight = 1002;
    north.m_HitRectBottom = 334;
    WorldMapOverlayRec still{};
    still.m_ID = 71;
    still.m_MapAreaID = 6;
    still.m_AreaID[1] = 41;
    still.m_TextureName = "StillPond";
    Reload(g_worldMapOverlayDB, {north, still});
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    CGWorldMap::EnterWorld();

    const struct {
        const char* zoom;
        uint32_t landmarks;
        const char* first;
        double icon;  // 15 for any landmark on a zone
        uint32_t overlays;
    } unexplored[] = {{"SetMapZoom(0)", 1, "Gate", 3.0, 0},
                      {"SetMapZoom(1)", 2, "Tower", 3.0, 0},
                      {"SetMapZoom(1, 1)", 1, "Pond Stone", 15.0, 1}};
    for (const auto& c : unexplored) {
        FrameScript_Execute((std::string(c.zoom) + "; n = GetNumMapLandmarks(); o = GetNumMapOverlays()").c_str(),
                            "test");
        EXPECT_EQ(Global("n"), double(c.landmarks)) << c.zoom;
        EXPECT_EQ(Global("o"), double(c.overlays)) << c.zoom;
        if (c.landmarks != 0) {
            FrameScript_Execute("name, icon = GetMapLandmarkInfo(1)", "test");
            lua_State* L = FrameScript_GetContext();
            lua_getglobal(L, "name");
            EXPECT_STREQ(lua_tostring(L, -1), c.first) << c.zoom;
            lua_pop(L, 1);
            EXPECT_EQ(Global("icon"), c.icon) << c.zoom;
        }
    }

    // The server tells the glen explored: the shown zone gains its landmark
    // (icon 15 on a zone) and overlay.
    objwrite::UpdateWriter w;
    w.Values(4, kHero, {{"PLAYER_EXPLORED_ZONES_1", 0x20, 1}});
    const objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    EXPECT_EQ(CGWorldMap::m_numLandmarks, 2u);
    EXPECT_EQ(CGWorldMap::m_numOverlays, 2u);
    // Bit n is bit n mod 32 of word n / 32; bits past the 1024 of the field
    // count as explored, negative ones never.
    const std::pair<int32_t, bool> bits[] = {{37, true},   {36, false},        {5, false},  {53, false}, {1023, false},
                                             {1024, true}, {0x7FFFFFFF, true}, {-1, false}, {-2147483647 - 1, false}};
    for (const auto& [bit, explored] : bits) {
        EXPECT_EQ(CGWorldMap::IsExplored(bit), explored) << bit;
    }
    FrameScript_Execute("name, icon, lx, ly = GetMapLandmarkInfo(1); missing, zero = GetMapLandmarkInfo(3)", "test");
    EXPECT_EQ(Global("icon"), 15.0);
    EXPECT_NEAR(Global("lx"), 1.0 - (16500.0 - 16000.0) / 1066.666, 1e-4);
    EXPECT_NEAR(Global("ly"), 1.0 - (16300.0 - 16000.0) / 533.333, 1e-4);
    EXPECT_EQ(Global("zero"), 0.0);
    FrameScript_Execute("path, tw, th = GetMapOverlayInfo(1)", "test");
    lua_State* L = FrameScript_GetContext();
    lua_getglobal(L, "path");
    EXPECT_STREQ(lua_tostring(L, -1), "Interface\\WorldMap\\MossyGlen\\GlenNorth");
    lua_pop(L, 1);
    EXPECT_EQ(Global("tw"), 256.0);
    EXPECT_EQ(Global("th"), 128.0);

    // The highlight: over the overlay on the zone its area's name.
    FrameScript_Execute("a = UpdateMapHighlight(0.5, 0.2); n1, n2, z1, z2, z3, z4, z5, eighth = "
                        "UpdateMapHighlight(0.5, 0.9)",
                        "test");
    lua_getglobal(L, "a");
    EXPECT_STREQ(lua_tostring(L, -1), "Mossy Glen");
    lua_getglobal(L, "n1");
    EXPECT_TRUE(lua_isnil(L, -1)) << "the zone itself is no highlight";
    lua_getglobal(L, "eighth");
    EXPECT_TRUE(lua_isnumber(L, -1)) << "always eight values";
    lua_pop(L, 3);
    // On the continent (2 x 2 tiles): 1002 high, 1024 as a texture; the
    // glen's highlight is half the continent's height, from its middle.
    FrameScript_Execute("SetMapZoom(1); name, h, t = GetMapInfo();"
                        "a, file, tx, ty, w, hh, left, top = UpdateMapHighlight(0.5, 0.8)",
                        "test");
    EXPECT_EQ(Global("h"), 1002.0);
    EXPECT_EQ(Global("t"), 1024.0);
    lua_getglobal(L, "file");
    EXPECT_STREQ(lua_tostring(L, -1), "MossyGlen");
    lua_pop(L, 1);
    EXPECT_NEAR(Global("hh"), 0.5, 1e-4);
    EXPECT_NEAR(Global("top"), 0.5, 1e-4);
    EXPECT_NEAR(Global("w"), 1.0, 1e-4);
    CGWorldMap::LeaveWorld();
    g_areaPOIDB.Free();
    g_worldMapOverlayDB.Free();
}

// A continent of many zones lists them by name with case counting
// ("Zeal" before "ash"), the zones whose area is missing after all named
// ones, whatever the table's order.
TEST_F(WorldMapTest, ZonesListedByNameTheUnnamedLast) {
    std::vector<WorldMapAreaRec> zones;
    std::vector<AreaTableRec> areas;
    const char* const kNames[] = {"Reedmarsh", "ash Hollow", "Zeal",   "Bramble",   "Cinderfell",
                                  "Mire",      "bog",        "Kettle", "Amberdown", "Quarry"};
    WorldMapAreaRec continent{};
    continent.m_ID = 5;
    continent.m_ContinentID = 1;
    continent.m_AreaName = "Fixture";
    zones.push_back(continent);
    for (int32_t i = 0; i < 40; ++i) {
        WorldMapAreaRec zone = continent;
        zone.m_ID = 100 + i;
        zone.m_AreaID = 200 + i;
        zones.push_back(zone);
        if (i % 4 != 3) {  // every fourth zone's area is missing
            AreaTableRec area{};
            area.m_ID = 200 + i;
            area.m_AreaName.m_text[0] = kNames[(i * 7) % 10];
            areas.push_back(area);
        }
    }
    Reload(g_worldMapAreaDB, zones);
    Reload(g_areaTableDB, areas);
    CGWorldMap::ShutdownGame();
    CGWorldMap::InitializeGame();
    ASSERT_EQ(CGWorldMap::m_continents.size(), 1u);
    const std::vector<int32_t>& list = CGWorldMap::m_continents[0].zones;
    ASSERT_EQ(list.size(), 40u);
    std::vector<std::string> names;
    for (size_t i = 0; i < 30; ++i) {
        const AreaTableRec* area = g_areaTableDB.GetRecord(g_worldMapAreaDB.GetRecord(list[i])->m_AreaID);
        ASSERT_NE(area, nullptr) << "named zone " << i;
        names.push_back(area->m_AreaName.Get());
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front() << " .. " << names.back();
    EXPECT_EQ(names.front(), "Amberdown");
    EXPECT_EQ(names.back(), "bog");
    for (size_t i = 30; i < 40; ++i) {
        EXPECT_EQ(g_areaTableDB.GetRecord(g_worldMapAreaDB.GetRecord(list[i])->m_AreaID), nullptr) << i;
    }
}

// A party member out of sight stands on the map where the party's report
// places it, on the report's map; anyone else out of sight stands at 0, 0.
TEST_F(WorldMapTest, APartyMemberOutOfSightStandsWhereThePartyReportsIt) {
    constexpr uint64_t kWren = 0x2B01;
    static std::vector<uint64_t> s_asked;
    s_asked.clear();
    WORLDMAPIMPORTS imports;
    imports.guidFromToken = [](const char* token) {
        return std::string(token) == "party1" ? kWren : std::string(token) == "party2" ? uint64_t(0x2B02) : 0;
    };
    imports.partyMemberLocation = [](uint64_t guid, int32_t* mapId, float* x, float* y) {
        s_asked.push_back(guid);
        if (guid != kWren) {
            return false;
        }
        *mapId = 1;
        *x = 16900.0f;
        *y = 16100.0f;
        return true;
    };
    WorldMapSetImports(&imports);
    FrameScript_Execute(
        "SetMapZoom(1) px, py = GetPlayerMapPosition('party1') qx, qy = GetWorldLocMapPosition(1, 16900, 16100) "
        "ox, oy = GetPlayerMapPosition('party2')",
        "test");
    WorldMapSetImports(nullptr);
    EXPECT_EQ(s_asked, (std::vector<uint64_t>{kWren, 0x2B02}));
    EXPECT_GT(Global("qx"), 0.0);
    EXPECT_EQ(Global("px"), Global("qx"));
    EXPECT_EQ(Global("py"), Global("qy"));
    EXPECT_EQ(Global("ox"), 0.0);
    EXPECT_EQ(Global("oy"), 0.0);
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

// The map picture is 1002 wide; its height follows the shown map's sides
// (the continent's tiles, a zone's rectangle), 0 when a side is empty.
TEST_F(WorldMapTest, MapHeightFollowsTheShownMapsSides) {
    CGWorldMap::SetMap(0, -1);
    EXPECT_EQ(CGWorldMap::GetMapHeight(), 1002) << "two tiles by two";
    CGWorldMap::SetMap(0, 0);
    // The glen is half as tall as wide: 500.99.. in floats, truncated.
    EXPECT_EQ(CGWorldMap::GetMapHeight(), 500);
    CGWorldMap::SetMap(-1, -1);
    EXPECT_EQ(CGWorldMap::GetMapHeight(), 0) << "no continent shown";
}

// A zone record whose top and bottom are swapped gives its highlight no
// width on the continent (a texture extent of 0), not a wrapped one.
TEST_F(WorldMapTest, AZoneWithSwappedEdgesHighlightsWithNoWidth) {
    ASSERT_NE(g_worldMapAreaDB.GetRecord(6), nullptr);
    WorldMapAreaRec continent = *g_worldMapAreaDB.GetRecord(5), glen = *g_worldMapAreaDB.GetRecord(6);
    std::swap(glen.m_LocTop, glen.m_LocBottom);
    // The copies' names point into the table the reload replaces.
    continent.m_AreaName = "Fixture";
    glen.m_AreaName = "MossyGlen";
    Reload(g_worldMapAreaDB, {continent, glen});
    FrameScript_Execute("SetMapZoom(1); a, file, tx, ty = UpdateMapHighlight(0.5, 0.8)", "test");
    EXPECT_EQ(Global("tx"), 1.0);
    EXPECT_EQ(Global("ty"), 0.0);
}

// On the world view a continent's point moves by its offsets (62.625 and
// 41.75 per picture) and by its scale over 33400 and 22266.666 yards.
TEST_F(WorldMapTest, WorldViewPositionByOffsetsAndScale) {
    ASSERT_NE(g_worldMapContinentDB.GetRecord(1), nullptr);
    WorldMapContinentRec tiles = *g_worldMapContinentDB.GetRecord(1);
    tiles.m_OffsetX = 62.625f;
    tiles.m_OffsetY = 41.75f * 2.0f;
    tiles.m_Scale = 2.0f;
    Reload(g_worldMapContinentDB, {tiles});
    CGWorldMap::SetMap(-1, -1);
    float x = 0.0f, y = 0.0f;
    CGWorldMap::GetWorldPosition(C2Vector(2226.6666f, 3340.0f), 1, &x, &y);
    EXPECT_NEAR(x, 0.5f + 1.0f - 0.2f, 1e-5);
    EXPECT_NEAR(y, 0.5f + 2.0f - 0.2f, 1e-5);
}
