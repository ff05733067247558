// Record logic of sounds, spell visuals, the zone channel lookup and rest
// states.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBChatChannels.h"
#include "db/DBSocial.h"
#include "db/DBSound.h"
#include "db/DBSpellRules.h"
#include "db/DBSpellVisual.h"
#include "events/Events.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

// A sound file's path: the folder and the name joined by one backslash.
TEST(SoundEntry, FilePaths) {
    EXPECT_EQ(SoundFilePath("Sound\\Spells", "a.wav"), "Sound\\Spells\\a.wav");
    // A folder that already ends in a backslash gets no second one, and an empty folder gets none
    // at all.
    EXPECT_EQ(SoundFilePath("Sound\\", "x.wav"), "Sound\\x.wav");
    EXPECT_EQ(SoundFilePath("Sound", "x.wav"), "Sound\\x.wav");
    EXPECT_EQ(SoundFilePath("", "x.wav"), "x.wav");
}

TEST(SoundMusic, SilenceDayNightAndWater) {
    // Index 0 holds the day's limits and index 1 the night's, chosen by the boolean argument of
    // the silence call.
    ZoneMusicRec m{};
    m.m_SilenceMin[0] = 1000;
    m.m_SilenceMax[0] = 1000;  // span taken as 1
    m.m_SilenceMin[1] = 100;
    m.m_SilenceMax[1] = 200;
    NVeltrax::CRndSeed seed(9);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(SoundMusicSilence(m, false, seed), 1000);
        const int32_t night = SoundMusicSilence(m, true, seed);
        EXPECT_GE(night, 100);
        // The upper limit is left out: with 100 and 200 the draw runs from 100 to 199.
        EXPECT_LT(night, 200);
    }
    // Times are minutes since midnight. Day begins at 330 and ends before 1260, so 329 and 1260
    // are night while 330 and 1259 are day.
    EXPECT_FALSE(SoundIsDaytime(5 * 60 + 29));
    EXPECT_TRUE(SoundIsDaytime(5 * 60 + 30));
    EXPECT_TRUE(SoundIsDaytime(20 * 60 + 59));
    EXPECT_FALSE(SoundIsDaytime(21 * 60));

    auto water = [](int32_t id, int32_t liquid, int32_t sub, int32_t sound) {
        SoundWaterTypeRec w{};
        w.m_ID = id;
        w.m_LiquidType = liquid;
        w.m_SoundSubType = sub;
        w.m_SoundID = sound;
        return w;
    };
    // The subtypes 0x4, 0x8 and 0xC go to slots 1, 2 and 3, a quarter of their value. Rows 1 and 2
    // compete for the same cell, and liquid -1 can index no row of the table.
    Reload(g_soundWaterTypeDB, {water(1, 0, 0x4, 10), water(2, 0, 0x4, 11), water(3, 7, 0, 12), water(4, -1, 0, 13),
                                water(5, 2, 0xC, 14), water(6, 3, 0x8, 15)});
    // Not initialised here, so the zeros expected for liquid 2 must come from the build.
    int32_t table[SOUND_NUM_LIQUIDS][SOUND_NUM_LIQUID_SLOTS];
    SoundBuildWaterTable(table);
    EXPECT_EQ(table[0][1], 10);  // the row nearest the top wins
    EXPECT_EQ(table[3][2], 15);
    EXPECT_EQ(table[2][0] + table[2][1] + table[2][2], 0);  // slot 3 skipped
}

SpellAuraNamesRec AuraName(int32_t type) {
    SpellAuraNamesRec r{};
    r.m_EnumID = type;
    return r;
}

TEST(SpellVisuals, AuraNameTable) {
    std::vector<SpellAuraNamesRec> rows;
    for (int32_t i = 0; i < NUM_SPELL_AURA_TYPES; ++i) {
        rows.push_back(AuraName(i));
    }
    rows.push_back(AuraName(131));  // out of range: skipped
    rows.push_back(AuraName(-1));
    Reload(g_spellAuraNamesDB, rows);
    SpellAuraNameTable table;
    char error[64] = "";
    ASSERT_TRUE(table.Build(error, sizeof error)) << error;
    ASSERT_NE(table.Get(130), nullptr);
    EXPECT_EQ(table.Get(130)->m_EnumID, 130);
    EXPECT_EQ(table.Get(0)->m_EnumID, 0);
    // The last value is the smallest 32-bit integer, written as a sum because 2147483648 does not
    // fit an int.
    for (int32_t bad : {-1, 131, 1000, -2147483647 - 1}) {
        EXPECT_EQ(table.Get(bad), nullptr) << bad;
    }

    // Type 7 is already present, so a second row for it makes the build fail, unlike the
    // out-of-range rows, which are passed over.
    rows.push_back(AuraName(7));
    Reload(g_spellAuraNamesDB, rows);
    EXPECT_FALSE(table.Build(error, sizeof error));
    EXPECT_STREQ(error, "!s_auraNames[enumID]");
    // Rows 0 to 130 sit at the index of their type, so this removes type 5. Dropping the last row
    // takes away the extra 7, which leaves the hole as the one fault.
    rows.erase(rows.begin() + 5);
    rows.pop_back();
    Reload(g_spellAuraNamesDB, rows);
    EXPECT_FALSE(table.Build(error, sizeof error));
    // Being told of the hole and not of a duplicate shows that entries of the earlier builds are
    // not carried over.
    EXPECT_STREQ(error, "s_auraNames[i]");
    // Type 4 has a row, yet a failed build leaves no entry to be found.
    EXPECT_EQ(table.Get(4), nullptr);
}

ChatChannelsRec Channel(int32_t id, uint32_t flags, const char* pattern, const char* shortName) {
    ChatChannelsRec c{};
    c.m_ID = id;
    c.m_Flags = flags;
    c.m_NamePattern.m_text[0] = pattern;
    c.m_ShortName.m_text[0] = shortName;
    return c;
}

class ZoneChannels : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookups go by name and are compared with rows fetched by id; id 32 sits in the
        // fourth row, ahead of id 5, so the two orders differ.
        Reload(g_chatChannelsDB,
               {Channel(1, 0x10001, "General - %s", "General"), Channel(2, 0x11, "Trade - %s", "Trade"),
                Channel(3, 0x10002, "LocalDefense - %s", "LocalDefense"), Channel(32, 0x1, "Bad %s", "Bad"),
                Channel(5, 0, "%s%n%x %d %p", "Tricky")});
    }
};

// The first row of a short name, ignoring case; none for an unknown or
// missing name.
TEST_F(ZoneChannels, LookupByShortName) {
    EXPECT_EQ(ChatFindChannelByShortName("trade"), g_chatChannelsDB.GetRecord(2));
    EXPECT_EQ(ChatFindChannelByShortName("BAD"), g_chatChannelsDB.GetRecord(32));
    EXPECT_EQ(ChatFindChannelByShortName("Nope"), nullptr);
    EXPECT_EQ(ChatFindChannelByShortName(nullptr), nullptr);
}

TEST(Rest, RestStatesAndKillLines) {
    EXPECT_FALSE(RestMultiplierShowsBonus(1.0f));
    // Zero counts as no bonus although it differs from 1, while 0.5 does count, so the test is not
    // simply for values above 1.
    EXPECT_FALSE(RestMultiplierShowsBonus(0.0f));
    EXPECT_TRUE(RestMultiplierShowsBonus(2.0f));
    EXPECT_TRUE(RestMultiplierShowsBonus(0.5f));
    // A numbered key needs a state that has one and a true second argument. State 6 and state 0
    // fall back to the plain line, and so does state 1 when that argument is false. The third
    // argument picks between the plain line and its unnamed form.
    EXPECT_STREQ(RestKillLineKey(2, true, true), "COMBATLOG_XPGAIN_EXHAUSTION2");
    EXPECT_STREQ(RestKillLineKey(6, true, true), "COMBATLOG_XPGAIN_FIRSTPERSON");  // no sixth key
    EXPECT_STREQ(RestKillLineKey(0, true, false), "COMBATLOG_XPGAIN_FIRSTPERSON_UNNAMED");
    EXPECT_STREQ(RestKillLineKey(1, false, true), "COMBATLOG_XPGAIN_FIRSTPERSON");
}

}  // namespace
