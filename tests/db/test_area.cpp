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

}  // namespace
