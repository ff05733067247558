// The area model: area of a position, sound values of a place, zone-change
// rule, explored bits, breath, world-map coordinates and the .zmp grid.
// Golden values are worked by hand from the formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBArea.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

AreaTableRec Area(int32_t id, int32_t parent, uint32_t flags, int32_t provider, int32_t ambience, int32_t music) {
    AreaTableRec a{};
    a.m_ID = id;
    a.m_ParentAreaID = parent;
    a.m_Flags = flags;
    a.m_SoundProviderPrefID = provider;
    a.m_AmbienceID = ambience;
    a.m_ZoneMusicID = music;
    return a;
}

WMOAreaTableRec Wmo(int32_t id, int32_t wmo, int32_t group, int32_t area, uint32_t flags, int32_t ambience) {
    WMOAreaTableRec w{};
    w.m_ID = id;
    w.m_WMOID = wmo;
    w.m_WMOGroupID = group;
    w.m_AreaTableID = area;
    w.m_Flags = flags;
    w.m_AmbienceID = ambience;
    return w;
}

class Areas : public ::testing::Test {
protected:
    void SetUp() override {
        // Zone 12 (cold), its sub-area 13, sub-area 15 whose parent has no row.
        Reload(g_areaTableDB, {Area(12, 0, 0x1, 1, 3, 4), Area(13, 12, 0, 0, 9, 0), Area(14, 0, 0, 0, 0, 0),
                               Area(15, 99, 0, 0, 0, 0)});
        // Sorted by (wmo, name set, group).
        Reload(g_wMOAreaTableDB, {Wmo(1, 100, -1, 13, 0x1, 5), Wmo(2, 100, 5, 0, 0x2, 0), Wmo(3, 200, -1, 0, 0, 0)});
    }
};

TEST_F(Areas, AreaOfAPosition) {
    MapRec dungeon{};
    dungeon.m_AreaTableID = 14;
    MapRec world{};
    AreaProbe probe;
    probe.chunkAreaID = 12;
    EXPECT_EQ(AreaOfPosition(&dungeon, true, probe), 14);
    dungeon.m_AreaTableID = 0;  // one-object map without an area: the normal lookup
    EXPECT_EQ(AreaOfPosition(&dungeon, true, probe), 12);
    EXPECT_EQ(AreaOfPosition(nullptr, true, probe), 12);
    probe.hitMapObject = true;
    probe.wmoID = 100;
    EXPECT_EQ(AreaOfPosition(&world, false, probe), 13);
    probe.wmoID = 200;  // root row with area 0
    EXPECT_EQ(AreaOfPosition(&world, false, probe), 12);
    probe.wmoID = 300;  // no root row
    EXPECT_EQ(AreaOfPosition(&world, false, probe), 12);

    EXPECT_EQ(AreaGetZoneID(13), 12);
    EXPECT_EQ(AreaGetZoneID(12), 12);
    EXPECT_EQ(AreaGetZoneID(777), 777);
}

TEST_F(Areas, SoundValuesFallBackToTheEnclosingRecord) {
    const AreaTableRec* zone = g_areaTableDB.GetRecord(12);
    const AreaTableRec* sub = g_areaTableDB.GetRecord(13);
    AreaSounds s = AreaChooseSounds(sub, zone);
    EXPECT_EQ(s.providerPrefID, 1);  // sub-area has 0: the zone's
    EXPECT_EQ(s.ambienceID, 9);      // the sub-area's own
    EXPECT_EQ(s.zoneMusicID, 4);
    EXPECT_EQ(s.introMusicID, 0);  // 0 in both
    s = AreaChooseSounds(nullptr, zone);
    EXPECT_EQ(s.ambienceID, 3);

    const WMOAreaTableRec* root = g_wMOAreaTableDB.GetRecordByIndex(0);
    const WMOAreaTableRec* group = g_wMOAreaTableDB.GetRecordByIndex(1);
    EXPECT_EQ(AreaChooseSoundsIndoors(group, root).ambienceID, 5);
    s = AreaChooseSoundsIndoors(nullptr, root);  // a group without a row: all 0
    EXPECT_EQ(s.ambienceID + s.providerPrefID + s.zoneMusicID + s.introMusicID + s.providerPrefUnderwaterID, 0);
}

TEST(Explored, BitsAreRangeChecked) {
    uint8_t bits[AREA_EXPLORED_BYTES] = {};
    bits[0] = 0x08;    // bit 3
    bits[127] = 0x80;  // bit 1023
    struct {
        int32_t bit;
        uint32_t bytes;
        bool explored;
    } cases[] = {
        {3, 128, true},    {4, 128, false},
        {1023, 128, true}, {1022, 128, false},
        {1024, 128, true}, {0x7FFFFFFF, 128, true},  // beyond the field: explored
        {-1, 128, false},  {-2147483647 - 1, 128, false},
        {1023, 64, false},  // field shorter than the bit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AreaIsExplored(bits, c.bytes, c.bit), c.explored) << c.bit << " in " << c.bytes;
    }
    EXPECT_FALSE(AreaIsExplored(nullptr, 0, 3));
    AreaTableRec area{};
    area.m_ExploreBit = 4;
    EXPECT_FALSE(AreaIsRevealed(area, bits, sizeof bits));
    area.m_ExploreValue = -1;
    EXPECT_TRUE(AreaIsRevealed(area, bits, sizeof bits));
}

TEST_F(Areas, Breath) {
    EXPECT_TRUE(AreaBreathOutdoors(12));
    EXPECT_TRUE(AreaBreathOutdoors(13));  // the zone's flag
    EXPECT_FALSE(AreaBreathOutdoors(14));
    EXPECT_FALSE(AreaBreathOutdoors(15));  // parent without a row
    EXPECT_FALSE(AreaBreathOutdoors(999));
    WMOAreaTableRec group = Wmo(9, 1, 1, 0, 0x2, 0);
    WMOAreaTableRec root = Wmo(8, 1, -1, 0, 0x1, 0);
    EXPECT_FALSE(AreaBreathIndoors(&group, &root));  // group decides with 0x2
    group.m_Flags = 0x3;
    EXPECT_TRUE(AreaBreathIndoors(&group, &root));
    group.m_Flags = 0;
    EXPECT_TRUE(AreaBreathIndoors(&group, &root));  // root decides
    EXPECT_FALSE(AreaBreathIndoors(&group, nullptr));
    EXPECT_FALSE(AreaBreathIndoors(nullptr, &root));
}

TEST_F(Areas, ZmpGridMapsAreasToZoneRowsOfTheContinent) {
    WorldMapAreaRec continent{};
    continent.m_ID = 1;
    WorldMapAreaRec zone12{};
    zone12.m_ID = 7;
    zone12.m_AreaID = 12;
    WorldMapAreaRec otherContinent{};
    otherContinent.m_ID = 8;
    otherContinent.m_ContinentID = 1;
    otherContinent.m_AreaID = 14;
    Reload(g_worldMapAreaDB, {continent, zone12, otherContinent});

    std::vector<uint8_t> file(ZMP_FILE_BYTES, 0);
    QStoreU32(&file[(0 * 128 + 0) * 4], 13);      // sub-area of zone 12
    QStoreU32(&file[(64 * 128 + 64) * 4], 12);    // the zone itself
    QStoreU32(&file[(127 * 128 + 127) * 4], 14);  // zone of another continent
    QStoreU32(&file[(1 * 128 + 0) * 4], 555);     // area without a record
    WorldMapAreaGrid grid;
    ASSERT_TRUE(grid.Load(file.data(), static_cast<uint32_t>(file.size()), 0));
    EXPECT_EQ(grid.Cell(0, 0), 7);
    EXPECT_EQ(grid.Cell(64, 64), 7);
    EXPECT_EQ(grid.Cell(127, 127), 0);
    EXPECT_EQ(grid.Cell(1, 0), 0);
    EXPECT_EQ(grid.Cell(128, 0), 0);
    EXPECT_EQ(grid.Cell(0, 0xFFFFFFFFu), 0);
    // Row int(128 (0.5 - X / 34133.332)): X = 17000 is row 0, X = 0 row 64.
    EXPECT_EQ(grid.CellAt(17000.0f, 17000.0f), 7);
    EXPECT_EQ(grid.CellAt(0.0f, 0.0f), 7);
    EXPECT_EQ(grid.CellAt(17100.0f, 0.0f), 0);   // north of the grid
    EXPECT_EQ(grid.CellAt(-17100.0f, 0.0f), 0);  // south of the grid
    EXPECT_EQ(grid.CellAt(NAN, 0.0f), 0);
    EXPECT_EQ(grid.CellAt(1e30f, -1e30f), 0);

    EXPECT_FALSE(grid.Load(file.data(), ZMP_FILE_BYTES - 1, 0));
    EXPECT_EQ(grid.CellAt(0.0f, 0.0f), 0);
}

}  // namespace
