// Hardware detection: the row choice, the default settings of a row with
// their range clamps, and the device override texts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "tests/TestSupport.h"

namespace {

// Value-initialised, so each column not passed in starts at level 0, and a test then sets just the
// columns it is about. The two override texts point at empty strings instead of staying null.
GxVideoHardwareRow Row(uint32_t id, uint32_t vendor, uint32_t device) {
    GxVideoHardwareRow r{};
    r.m_ID = id;
    r.m_vendorID = vendor;
    r.m_deviceID = device;
    r.m_oglOverrides = "";
    r.m_d3dOverrides = "";
    return r;
}

// The six entries of an array are equal, so the processor class comes out the same whichever of
// them SetDefaults reads.
const int32_t kClass0[6] = {0, 0, 0, 0, 0, 0};
const int32_t kClass1[6] = {1, 1, 1, 1, 1, 1};

// The Hardware holds plain pointers to the row and the class array, and both stay with the caller.
// It dies on return, while callers go on to read format from the result, so format must not point
// into it.
DefaultSettings DefaultsOf(const GxVideoHardwareRow& row, const int32_t* cpu) {
    Hardware hw;
    hw.videoHw = &row;
    hw.cpuHw = cpu;
    DefaultSettings s;
    SetDefaults(s, hw);
    return s;
}

}  // namespace

// The flag of SaveHardware says that the four indices had never all been
// stored; the stored values themselves do not matter. Each row starts from
// its own preferences folder with an empty registry.
TEST(GxHardwareTest, SavedIndicesTellWhetherDetectionRanBefore) {
    struct Stored {
        const char* prefs;
        bool changed;
    };
    // The file holds a key line starting with # and then a value line. The cases are no index, one
    // of the four, and all four. The last stores video index 7 while 3 is being saved, and the
    // flag is still false: presence counts, not equality.
    const Stored stored[] = {
        {"", true},
        {"#Current User\\Vaelmoor\\Client\\HWCpuIdx\n1\n", true},
        {"#Current User\\Vaelmoor\\Client\\HWCpuIdx\n1\n#Current User\\Vaelmoor\\Client\\HWMemIdx\n0\n"
         "#Current User\\Vaelmoor\\Client\\HWVideoIdx\n7\n#Current User\\Vaelmoor\\Client\\HWSoundIdx\n0\n",
         false},
    };
    Hardware hw;
    hw.cpuIdx = 1;
    hw.videoIdx = 3;
    for (const Stored& c : stored) {
        testsupport::TempFolder prefs("gx_hwprefs");
        QRegSetPreferencesDirectories(prefs.Path().c_str(), prefs.Path().c_str());
        testsupport::WriteBytes(prefs.Path() + "/com.korvesta.Vaelmoor.prefs", c.prefs);
        // Starts as the opposite of the expected answer, so SaveHardware has to write the flag in
        // both directions to pass.
        bool flag = !c.changed;
        SaveHardware(hw, flag);
        EXPECT_EQ(flag, c.changed) << c.prefs;
        // 99 is neither expected value, so a load that left its output untouched would show. In
        // the last case the video index must also have gone from 7 to 3.
        uint32_t cpu = 99, video = 99;
        EXPECT_TRUE(QRegLoadValue("Vaelmoor\\Client", "HWCpuIdx", 0, &cpu));
        EXPECT_TRUE(QRegLoadValue("Vaelmoor\\Client", "HWVideoIdx", 0, &video));
        EXPECT_EQ(cpu, 1u);
        EXPECT_EQ(video, 3u);
        // The registry is torn down and its folders unset within the pass. Otherwise indices saved
        // here could make the next case look as if detection had already run.
        QRegDestroy();
        QRegSetPreferencesDirectories(nullptr, nullptr);
    }
}

TEST(GxHardwareTest, RowChoice) {
    // Vendor 0xFFFF marks a class row, whose device column then holds the class: row 1 serves
    // class 1. Row 0 is the fallback, and row 3 is the match for ids 0/0.
    const GxVideoHardwareRow rows[4] = {Row(0, 0, 0), Row(1, 0xFFFF, 1), Row(2, 0x10DE, 0x0110), Row(3, 0, 0)};
    // The second row serves class 0. It is asked for with class 0 but haveClass false, so it must
    // not be taken.
    const GxVideoHardwareRow unmatched[2] = {Row(0, 5, 5), Row(1, 0xFFFF, 0)};
    struct Case {
        const GxVideoHardwareRow* rows;
        uint32_t count;
        // When false, the ids are ignored even if they would match: 0x10DE/0x0110 then yields
        // class row 1 instead of row 2.
        bool haveIds;
        uint16_t vendor, device;
        bool haveClass;
        uint16_t hwClass;
        // 0 is also the answer for a null table with no rows, so a result of 0 does not prove that
        // a row exists.
        int32_t expected;
    } cases[] = {
        {rows, 4, true, 0x10DE, 0x0110, true, 1, 2},
        {rows, 4, true, 0, 0, true, 1, 3},  // ids 0/0 match before any class row
        {rows, 4, true, 5, 5, true, 1, 1},  // no id row: the class row
        {rows, 4, false, 0x10DE, 0x0110, true, 1, 1},
        {rows, 4, true, 5, 5, true, 2, 0},  // nothing matches: row 0
        {rows, 4, false, 0, 0, false, 1, 0},
        {rows, 3, true, 0, 0, false, 0, 0},       // the (0, 0) row lies past the count
        {unmatched, 2, true, 5, 5, false, 0, 0},  // row 0 is never matched
        {nullptr, 0, true, 0, 0, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vendor << "/" << c.device << " class " << c.hwClass << " count "
                                        << c.count);
        EXPECT_EQ(HardwareChooseRow(c.rows, c.count, c.haveIds, c.vendor, c.device, c.haveClass, c.hwClass),
                  c.expected);
    }
}

// The fraction of a megahertz counts: 1500999999 Hz is already class 1, though cut to whole
// megahertz it would equal the 1500 that gives class 0. A speed of 0 is class 0.
TEST(GxHardwareTest, ProcessorClassIsAboveFifteenHundredMegahertz) {
    const std::pair<uint64_t, int32_t> cases[] = {
        {0, 0}, {1500000000ull, 0}, {1500999999ull, 1}, {1501000000ull, 1}, {3000000000ull, 1}};
    for (auto [hz, expected] : cases) {
        EXPECT_EQ(HardwareProcessorIndex(hz), expected) << hz;
    }
}

// Every level of the tables that have one, for both processor classes.
TEST(GxHardwareTest, EachLevelGivesItsTableValue) {
    // Two-element arrays are indexed by processor class; the single values hold for both classes.
    struct Level {
        float farClip[2];
        float lodDist;
        int32_t frill;
        float particles[2];
        float unitDraw[2];
        float smallCull;
        float distCull;
    };
    const Level levels[4] = {
        {{180, 240}, 80, 8, {0.3f, 0.4f}, {35, 50}, 0.08f, 350},
        {{200, 260}, 80, 12, {0.5f, 0.6f}, {50, 75}, 0.07f, 400},
        {{220, 280}, 100, 16, {0.9f, 1.0f}, {75, 300}, 0.07f, 450},
        {{240, 300}, 100, 24, {1.0f, 1.0f}, {300, 300}, 0.04f, 500},
    };
    for (uint32_t level = 0; level < 4; ++level) {
        GxVideoHardwareRow r = Row(4, 0, 0);
        // One level goes into all six columns, so this loop checks the tables' contents.
        // DefaultsFromLevels mixes the levels to check which column feeds which setting.
        r.m_farclipIdx = r.m_terrainLODDistIdx = r.m_detailDoodadDensityIdx = r.m_particleDensityIdx =
            r.m_unitDrawDistIdx = r.m_smallCullDistIdx = level;
        for (int32_t cpu = 0; cpu < 2; ++cpu) {
            SCOPED_TRACE(testing::Message() << "level " << level << " class " << cpu);
            const Level& l = levels[level];
            const DefaultSettings d = DefaultsOf(r, cpu == 0 ? kClass0 : kClass1);
            EXPECT_EQ(d.farClip, l.farClip[cpu]);
            EXPECT_EQ(d.lodDist, l.lodDist);
            EXPECT_EQ(d.frillDensity, l.frill);
            EXPECT_EQ(d.particleDensity, l.particles[cpu]);
            EXPECT_EQ(d.unitDrawDist, l.unitDraw[cpu]);
            // One column, m_smallCullDistIdx, selects both cull values. Levels 1 and 2 share 0.07
            // here and differ only in distCull, 400 against 450.
            EXPECT_EQ(d.smallCull, l.smallCull);
            EXPECT_EQ(d.distCull, l.distCull);
        }
    }
}

TEST(GxHardwareTest, DefaultsFromLevels) {
    GxVideoHardwareRow r = Row(4, 0, 0);
    r.m_farclipIdx = 1;
    r.m_terrainLODDistIdx = 2;
    r.m_terrainShadowLOD = 3;
    r.m_detailDoodadDensityIdx = 3;
    // Arrives as the number 2, whereas the 7 in m_trilinear below is only tested as true.
    r.m_detailDoodadAlpha = 2;
    r.m_animatingDoodadIdx = 1;
    r.m_trilinear = 7;
    r.m_numLights = 4;
    r.m_specularity = 1;
    r.m_waterLODIdx = 1;
    r.m_particleDensityIdx = 0;
    r.m_unitDrawDistIdx = 2;
    r.m_smallCullDistIdx = 3;
    r.m_resolutionIdx = 4;
    r.m_baseMipLevel = 1;
    DefaultSettings d = DefaultsOf(r, kClass1);
    EXPECT_EQ(d.farClip, 260.0f);
    EXPECT_EQ(d.lodDist, 100.0f);
    EXPECT_EQ(d.shadowLevel, 3);
    EXPECT_EQ(d.frillDensity, 24);
    EXPECT_EQ(d.fullAlpha, 2);
    EXPECT_TRUE(d.doodadAnim);
    EXPECT_TRUE(d.trilinear);
    EXPECT_EQ(d.maxLights, 4);
    EXPECT_TRUE(d.pixelShaders);
    EXPECT_EQ(d.waterLod, 1);
    EXPECT_EQ(d.particleDensity, 0.4f);
    EXPECT_EQ(d.unitDrawDist, 300.0f);
    EXPECT_EQ(d.smallCull, 0.04f);
    EXPECT_EQ(d.distCull, 500.0f);
    ASSERT_NE(d.format, nullptr);
    EXPECT_EQ(d.format->size.x, 1024);
    EXPECT_EQ(d.format->size.y, 768);
    EXPECT_EQ(d.baseMip, 1);
    // The same row on the slower class: far clip level 1 drops from 260 to 200. Doodad animation
    // and water lod are at level 1 in the row but come out off and 0, so the row alone does not
    // decide them.
    d = DefaultsOf(r, kClass0);
    EXPECT_EQ(d.farClip, 200.0f);
    EXPECT_FALSE(d.doodadAnim);
    EXPECT_EQ(d.waterLod, 0);
    EXPECT_EQ(d.particleDensity, 0.3f);
    EXPECT_EQ(d.unitDrawDist, 75.0f);
}

TEST(GxHardwareTest, LevelsOutOfRangeAreClampedAndLogged) {
    const std::string log = testing::TempDir() + "/gx_hardware_levels.log";
    // The log has to be open before the defaults are computed, as the clamp messages are written
    // during those calls.
    CGxDevice::LogOpen(log.c_str());
    GxVideoHardwareRow r = Row(9, 0, 0);
    r.m_farclipIdx = 4;
    // Levels are clamped as signed numbers: this one is -1 and goes to 0, not to the top level.
    // Likewise 0x80000000 below is -2147483648 and becomes 0, while 1000000 becomes 3.
    r.m_terrainLODDistIdx = uint32_t(-1);
    r.m_detailDoodadDensityIdx = 1000000;
    r.m_animatingDoodadIdx = 0x80000000u;
    // Clamped to 1, as the log line says, yet the setting is 0 because processor class 0 is used.
    r.m_waterLODIdx = 2;
    r.m_particleDensityIdx = 9;
    r.m_unitDrawDistIdx = uint32_t(-5);
    r.m_smallCullDistIdx = 4;
    r.m_resolutionIdx = 7;
    const DefaultSettings d = DefaultsOf(r, kClass0);
    Hardware hw;
    hw.videoHw = &r;
    DefaultSettings formatOnly;
    // The format-only path must clamp as well: 7 becomes 6, the 1600 x 1200 entry. No processor
    // class is assigned to hw for it.
    SetDefaultsFormat(formatOnly, hw);
    // Closed before the file is read back, so that the text is complete.
    CGxDevice::LogClose();
    EXPECT_EQ(d.farClip, 240.0f);
    EXPECT_EQ(d.lodDist, 80.0f);
    EXPECT_EQ(d.frillDensity, 24);
    EXPECT_FALSE(d.doodadAnim);
    EXPECT_EQ(d.waterLod, 0);
    EXPECT_EQ(d.particleDensity, 1.0f);
    EXPECT_EQ(d.unitDrawDist, 35.0f);
    EXPECT_EQ(d.smallCull, 0.04f);
    EXPECT_EQ(d.distCull, 500.0f);
    ASSERT_NE(d.format, nullptr);
    EXPECT_EQ(d.format->size.x, 1600);
    ASSERT_NE(formatOnly.format, nullptr);
    EXPECT_EQ(formatOnly.format->size.y, 1200);
    const std::string text = testsupport::ReadBytes(log, "");
    for (const char* line :
         {"VideoHardware row 9: far clip level 4 is out of range; using 3",
          "lod distance level -1 is out of range; using 0",
          "doodad animation level -2147483648 is out of range; using 0", "water lod level 2 is out of range; using 1",
          "display format 7 is out of range; using 6"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("shadow"), std::string::npos);  // in-range columns log nothing
}

TEST(GxHardwareTest, OverrideTexts) {
    struct Case {
        const char* text;
        // The exact entries that must end up set, as number and value. In "0,12 ;3,4" the blank
        // ends the value 12, the next number token is ";3", which reads as 0, and so 4 replaces 12
        // in entry 0.
        std::vector<std::pair<int, uint32_t>> set;
    } cases[] = {
        // The number token ends at a blank or a comma, the value token at a
        // blank or a semicolon; each is read as atoi reads it.
        {"2,1;7,3", {{2, 1}}},
        {"2,1;5,0", {{2, 1}, {5, 0}}},
        {"0,1;2,3", {{0, 1}, {2, 3}}},
        {"0 5;1 7", {{0, 5}, {1, 7}}},
        {"5 7", {{5, 7}}},
        {"5 7 2 1", {{5, 7}, {2, 1}}},
        {"2,-1", {{2, 0xFFFFFFFFu}}},
        {"1,+8", {{1, 8}}},
        {"2,3x;4,abc", {{2, 3}, {4, 0}}},  // the leading digits, or 0
        {"3,", {}},                        // no value
        // A semicolon does not end a number, nor a comma a value.
        {"3;4,5", {{3, 5}}},
        {"0,12 ;3,4", {{0, 4}}},
        {" 1 , 9 ; 4,2 ", {{1, 0}}},
        {",1;2,;6,1;-1,4;x,2;1,2", {{0, 2}, {1, 2}}},
        {"1x,2;3,4y;2,,1", {{1, 2}, {2, 0}, {3, 4}}},
        {"", {}},
        {";;;", {}},
        {"   ", {}},
        {"4,99999999999", {{4, 0x7FFFFFFFu}}},  // out of range: the largest
        {"99999999999,1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GxOverrideEntry table[GxOverrides_Last];
        ParseOverrides(c.text, table);
        // The count and the loop below belong together: the loop finds each expected entry, and
        // the equal count rules out extra ones.
        int count = 0;
        for (const GxOverrideEntry& e : table) {
            count += e.set ? 1 : 0;
        }
        EXPECT_EQ(count, static_cast<int>(c.set.size()));
        for (auto [n, v] : c.set) {
            EXPECT_TRUE(table[n].set) << n;
            EXPECT_EQ(table[n].value, v) << n;
        }
    }
}

// Texts are applied in call order to one table, and a text touches only the entries it names:
// entry 1 goes from 1 to 2 while entry 3 keeps its 3.
TEST(GxHardwareTest, LaterOverrideTextsOverwriteAndNeverClear) {
    GxOverrideEntry table[GxOverrides_Last];
    ParseOverrides("1,1;3,3", table);
    ParseOverrides("1,2", table);
    ParseOverrides("", table);
    // A null text is accepted and, like the empty one, changes nothing.
    ParseOverrides(nullptr, table);
    EXPECT_TRUE(table[1].set);
    EXPECT_EQ(table[1].value, 2u);
    EXPECT_TRUE(table[3].set);
    EXPECT_EQ(table[3].value, 3u);
    // Entry 0 is the one a missing number read as 0 would set, so it shows that the empty and null
    // texts produced no pair.
    EXPECT_FALSE(table[0].set);
}
