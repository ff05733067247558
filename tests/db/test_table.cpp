// The typed table and the start-up: loading the generated sample set, lookups
// by id and by row at their edges, loader ids, locale slots, derived lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

namespace {

// Runs its tests over one set of global tables, loaded from the sample files before the first test
// and freed after the last. Nothing is reloaded in between, so a test that changes shared state
// such as CURRENT_LANGUAGE has to put it back before it ends. The plain TEST cases further down do
// without this set and build small images in memory instead.
class ClientDBBoot : public ::testing::Test {
protected:
    // The base path has to be set first, because the start-up reads the table files relative to
    // it.
    static void SetUpTestSuite() {
        QFile::SetBasePath(DB_FIXTURES);
        ClientDBInitialize();
    }
    // The start-up loads every table once per process; a repeated run of
    // this suite starts again from empty tables.
    static void TearDownTestSuite() {
// Pastes the catalogue's object name into the global's name, so resistances becomes
// g_resistancesDB.Free(). The other four arguments are accepted because the catalogue passes them,
// and are ignored.
#define FREE_TABLE(name, object, cols, row, assigned) g_##object##DB.Free();
        CLIENTDB_CATALOGUE(FREE_TABLE)
#undef FREE_TABLE
        ClientDBShutdown();
        QFile::Destroy();
    }
};

TEST_F(ClientDBBoot, LoadsTheSampleSetAndAnswersAtTheEdges) {
    ASSERT_TRUE(g_resistancesDB.IsLoaded());
    // Seven rows with ids 0 to 6, so the count is one more than the highest id. Both -1 and 7 lie
    // just outside, for ids and for row numbers alike, and must give null.
    EXPECT_EQ(g_resistancesDB.GetNumRecords(), 7);
    EXPECT_EQ(g_resistancesDB.GetMaxID(), 6);
    EXPECT_EQ(g_resistancesDB.GetRecord(-1), nullptr);
    EXPECT_EQ(g_resistancesDB.GetRecord(7), nullptr);
    EXPECT_STREQ(g_resistancesDB.GetRecord(6)->m_Name.Get(), "Arcane");
    EXPECT_EQ(g_resistancesDB.GetRecordByIndex(-1), nullptr);
    EXPECT_EQ(g_resistancesDB.GetRecordByIndex(7), nullptr);
    // AreaTable ids 12, 13, 14: ids below and between are gaps.
    EXPECT_EQ(g_areaTableDB.GetRecord(11), nullptr);
    EXPECT_EQ(g_areaTableDB.GetRecord(0), nullptr);
    EXPECT_EQ(g_areaTableDB.GetRecord(13)->m_ParentAreaID, 12);
    // Every start-up table loaded; the video table is the hardware detection's.
    for (uint32_t i = 0; i < NUM_STARTUP_TABLES; ++i) {
        // Checks the order list itself; the IsLoaded checks below look at the resulting state of
        // two tables.
        EXPECT_NE(ClientDBLoadOrder()[i], DBTABLE_VideoHardware);
    }
    EXPECT_TRUE(g_zoneMusicDB.IsLoaded());
    EXPECT_FALSE(g_videoHardwareDB.IsLoaded());
}

TEST_F(ClientDBBoot, LoaderAssignedIdsAreRowIndices) {
    for (int32_t r = 0; r < g_itemClassDB.GetNumRecords(); ++r) {
        // Compares pointers, so both lookups must reach the same row in memory, not just equal
        // contents.
        EXPECT_EQ(g_itemClassDB.GetRecord(r), g_itemClassDB.GetRecordByIndex(r));
        EXPECT_EQ(g_itemClassDB.GetRecord(r)->m_ID, r);
    }
    // CharBaseInfo: two bytes then the assigned id.
    const CharBaseInfoRec* rec = g_charBaseInfoDB.GetRecord(2);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->m_RaceID, 2);
    EXPECT_EQ(rec->m_ClassID, 1);
}

// The text is picked when Get() is called, not when the row is loaded: the same record pointer
// gives another text as soon as CURRENT_LANGUAGE changes.
TEST_F(ClientDBBoot, LocalizedTextsFollowTheCurrentLanguage) {
    const SpellRec* spell = g_spellDB.GetRecord(1);
    ASSERT_NE(spell, nullptr);
    EXPECT_STREQ(spell->m_Name.Get(), "Fireball");
    CURRENT_LANGUAGE = 3;
    EXPECT_STREQ(spell->m_Name.Get(), "Feuerball");
    EXPECT_STREQ(spell->m_NameSubtext.Get(), "Rang 1");
    CURRENT_LANGUAGE = 1;
    // A slot without a text reads as an empty string; it is neither null nor replaced by the text
    // of slot 0.
    EXPECT_STREQ(spell->m_Name.Get(), "");
    // Back to slot 0 for the tests that share these tables. The checks above are EXPECTs, which do
    // not leave the function, so a failure there still reaches this line.
    CURRENT_LANGUAGE = 0;
    EXPECT_EQ(spell->m_Effect[0], 2);
    EXPECT_FLOAT_EQ(spell->m_EffectRealPointsPerLevel[0], 0.5f);
}

TEST_F(ClientDBBoot, DerivedLookups) {
    EXPECT_EQ(GetPhysicalDamageClassID(), 0u);
    EXPECT_EQ(ClientDBGetNumWeaponSubclasses(), 5u);
    EXPECT_EQ(ClientDBGetUnarmedWeapon(), 3);
    EXPECT_STREQ(ClientDBGetWeaponSubclass(2)->m_DisplayName.Get(), "Bows");
    EXPECT_STREQ(SDBItemSubclassGetSubClassRec(4, 1)->m_DisplayName.Get(), "Cloth");
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(4, 2), nullptr);   // == the list's count
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(16, 0), nullptr);  // no such class
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(3, 0), nullptr);   // empty class
    EXPECT_STREQ(ClientDBStringLookup(STRINGLOOKUP_ICON_FOLDER), "Interface\\Icons");
    EXPECT_EQ(ClientDBStringLookup(2), nullptr);

    const WMOAreaTableRec* rec = nullptr;
    EXPECT_TRUE(SDBWMOAreaTableLookup(100, 0, 5, rec));
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->m_AreaName.Get(), "The Great Hall");
    // With -1 as the last key the lookup gives the name stored for the building's -1 row, here a
    // different one from group 5's.
    EXPECT_STREQ(SDBWMOAreaTableLookup(100, 0, -1), "Saltreach Hold");
    EXPECT_STREQ(SDBWMOAreaTableLookup(200, 0, -1), "Old Mill");
    // rec still points at the Great Hall row here, so the null check after it proves that a miss
    // clears the caller's pointer.
    EXPECT_FALSE(SDBWMOAreaTableLookup(100, 0, 4, rec));
    EXPECT_EQ(rec, nullptr);
    // The form that returns a text gives an empty string on a miss, so its result can be printed
    // without a null check.
    EXPECT_STREQ(SDBWMOAreaTableLookup(99, 0, -1), "");
}

// Keys whose difference overflows 32 bits must still order correctly.
TEST_F(ClientDBBoot, SampleLooksBuildTheTextureIndexAndDisplayChain) {
    CharTextureIndex index;
    char error[128] = "";
    ASSERT_TRUE(index.Build(error, sizeof error)) << error;
    EXPECT_EQ(index.NumPlayerColors(1, 0, CHARSECTION_SKIN, 0), 2);
    // The two player colours take indices 0 and 1, so index 2 is the first one past them.
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_SKIN, 0, 2), 3);  // the NPC colour after the player colours
    EXPECT_EQ(index.NumVariations(1, 0, CHARSECTION_FACE), 2);
    EXPECT_EQ(index.NumFacialHairStyles(1, 0), 2);
    EXPECT_EQ(index.GetSectionID(2, 0, CHARSECTION_SKIN, 0, 0), 8);

    CreatureDisplayChain chain;
    ASSERT_TRUE(CreatureResolveDisplay(CharRaceDisplayID(1, 1), 0, "", &chain));
    EXPECT_STREQ(chain.model->m_ModelName, "Character\\Human\\Female\\HumanFemale.mdx");
    EXPECT_EQ(chain.sizeClass, 1);
    EXPECT_EQ(chain.blood->m_ID, 1);
}

// -2000000000 minus 2000000000 is -4000000000, which wraps to 294967296 in 32 bits. A comparison
// by subtraction would then place the lowest key above the highest and the search would miss rows.
TEST(ClientDBWMOArea, ExtremeKeysCompareThreeWay) {
    std::vector<WMOAreaTableRec> rows(3);
    rows[0].m_ID = 1;
    rows[0].m_WMOID = -2000000000;
    rows[1].m_ID = 2;
    rows[1].m_WMOID = 0;
    rows[2].m_ID = 3;
    rows[2].m_WMOID = 2000000000;
    const std::vector<uint8_t> image = DBCImageOf(rows);
    // This test fills the global table itself, so rows left from an earlier load are dropped
    // first, and its own are freed at the end.
    g_wMOAreaTableDB.Free();
    char error[DB_ERROR_SIZE];
    ASSERT_EQ(g_wMOAreaTableDB.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
              DBLOAD_LOADED);
    const WMOAreaTableRec* rec = nullptr;
    for (int32_t key : {-2000000000, 0, 2000000000}) {
        EXPECT_TRUE(SDBWMOAreaTableLookup(key, 0, 0, rec)) << key;
    }
    // 1 falls between the stored keys 0 and 2000000000, so the search has to end without a match.
    EXPECT_FALSE(SDBWMOAreaTableLookup(1, 0, 0, rec));
    g_wMOAreaTableDB.Free();
}

TEST(ClientDBTable, DuplicateIdsLaterRowWinsAndBothStayReachable) {
    std::vector<AreaTriggerRec> rows(3);
    rows[0].m_ID = 5;
    rows[0].m_Radius = 1.0f;
    rows[1].m_ID = 5;
    rows[1].m_Radius = 2.0f;
    rows[2].m_ID = 0;
    const std::vector<uint8_t> image = DBCImageOf(rows);
    ZynClientDB<AreaTriggerRec> table;
    char error[DB_ERROR_SIZE];
    ASSERT_EQ(table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
              DBLOAD_LOADED)
        << error;
    EXPECT_FLOAT_EQ(table.GetRecord(5)->m_Radius, 2.0f);
    EXPECT_FLOAT_EQ(table.GetRecordByIndex(0)->m_Radius, 1.0f);
    // Id 0 is a real id here, held by the last row, while id 3 is a gap below the highest id and
    // gives null.
    EXPECT_EQ(table.GetRecord(0), table.GetRecordByIndex(2));
    EXPECT_EQ(table.GetMaxID(), 5);
    EXPECT_EQ(table.GetRecord(3), nullptr);
}

// The row keeps its zeroed id, so the highest id is 0 although the table is not empty. Id 0 must
// be found and id 1 is already past the end.
TEST(ClientDBTable, OnlyIdZeroGivesAnIndexOfOne) {
    std::vector<SpellIconRec> rows(1);
    rows[0].m_TextureFilename = "Interface\\Icons\\Fire";
    const std::vector<uint8_t> image = DBCImageOf(rows);
    ZynClientDB<SpellIconRec> table;
    char error[DB_ERROR_SIZE];
    ASSERT_EQ(table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
              DBLOAD_LOADED);
    EXPECT_EQ(table.GetMaxID(), 0);
    EXPECT_STREQ(table.GetRecord(0)->m_TextureFilename, "Interface\\Icons\\Fire");
    EXPECT_EQ(table.GetRecord(1), nullptr);

    // A file without a string block: its string columns read as empty texts.
    std::vector<uint8_t> bare(image.begin(), image.begin() + 20 + 8);
    // The copy keeps the 20 header bytes and the single 8-byte row. Offset 16 holds the string
    // block's size and offset 24 the row's text offset, after its 4-byte id; both become 0 to
    // match the missing block.
    QStoreU32(&bare[16], 0);
    QStoreU32(&bare[20 + 4], 0);
    ZynClientDB<SpellIconRec> textless;
    ASSERT_EQ(textless.LoadFromMemory(bare.data(), static_cast<uint32_t>(bare.size()), error, sizeof error),
              DBLOAD_LOADED)
        << error;
    ASSERT_NE(textless.GetRecord(0)->m_TextureFilename, nullptr);
    EXPECT_STREQ(textless.GetRecord(0)->m_TextureFilename, "");
}

}  // namespace
