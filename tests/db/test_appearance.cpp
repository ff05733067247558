// Character texture index, race displays, the unit display chain with its
// fallbacks for server values that find no record, and pet scales.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBCharSections.h"
#include "db/DBDisplay.h"
#include "events/Events.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

// The output callback captures nothing, so it can only reach a variable at this level. Each
// console line is appended with a newline, and tests search the whole text.
std::string s_console;

class ConsoleCapture : public ::testing::Test {
protected:
    // Clearing before the callback is installed keeps one test's messages from satisfying the next
    // test's search.
    void SetUp() override {
        s_console.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) {
            s_console += text;
            s_console += '\n';
        });
    }
    void TearDown() override { ConsoleSetOutput(nullptr); }
};

// Fields without a parameter stay zero or null. Flags default to 0, which makes the row a player
// colour; the tests pass 0x1 for a non-player one.
CharSectionsRec Section(int32_t id, int32_t race, int32_t sex, int32_t section, int32_t variation, int32_t color,
                        uint32_t flags = 0) {
    CharSectionsRec r{};
    r.m_ID = id;
    r.m_RaceID = race;
    r.m_SexID = sex;
    r.m_BaseSection = section;
    r.m_VariationIndex = variation;
    r.m_ColorIndex = color;
    r.m_Flags = flags;
    return r;
}

ChrRacesRec Race(int32_t id, int32_t male, int32_t female) {
    ChrRacesRec r{};
    r.m_ID = id;
    r.m_MaleDisplayID = male;
    r.m_FemaleDisplayID = female;
    return r;
}

// Gives each test a new index over two known races, 1 and 2. The tables are globals that outlive a
// test, so SetUp refills the ones every test here relies on, and Build replaces the section rows
// each time it is called.
class CharSections : public ConsoleCapture {
protected:
    void SetUp() override {
        // This override hides the base version, so the capture has to be started by hand; TearDown
        // is inherited and still removes it.
        ConsoleCapture::SetUp();
        Reload(g_chrRacesDB, {Race(1, 49, 50), Race(2, 51, 52)});
        Reload(g_characterFacialHairStylesDB, {});
    }
    // Loads the rows, then builds the index from the global table. The report is copied out only
    // when the caller asks for it, and it starts as an empty text so that nothing stale can be
    // returned.
    bool Build(const std::vector<CharSectionsRec>& rows, std::string* error = nullptr) {
        Reload(g_charSectionsDB, rows);
        char text[128] = "";
        const bool ok = index.Build(text, sizeof text);
        if (error) {
            *error = text;
        }
        return ok;
    }
    CharTextureIndex index;
};

TEST_F(CharSections, PlayerColoursFirstThenNonPlayerColours) {
    // Skin variation 0 of race 1 male: two player colours, then one flagged
    // colour that lands after them; two faces.
    ASSERT_TRUE(Build({Section(10, 1, 0, CHARSECTION_SKIN, 0, 0), Section(11, 1, 0, CHARSECTION_SKIN, 0, 1),
                       Section(12, 1, 0, CHARSECTION_SKIN, 0, 0, 0x1), Section(20, 1, 0, CHARSECTION_FACE, 0, 0),
                       Section(21, 1, 0, CHARSECTION_FACE, 1, 0)}));
    EXPECT_EQ(index.NumVariations(1, 0, CHARSECTION_SKIN), 1);
    EXPECT_EQ(index.NumColors(1, 0, CHARSECTION_SKIN, 0), 3);
    EXPECT_EQ(index.NumPlayerColors(1, 0, CHARSECTION_SKIN, 0), 2);
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_SKIN, 0, 0), 10);
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_SKIN, 0, 1), 11);
    // The flagged row has colour index 0 of its own, but it is looked up after the two player
    // colours, at 2 + 0 = 2.
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_SKIN, 0, 2), 12);
    EXPECT_EQ(index.NumVariations(1, 0, CHARSECTION_FACE), 2);
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_FACE, 1, 0), 21);
    EXPECT_EQ(index.NumVariations(2, 1, CHARSECTION_SKIN), 0);  // race without rows
}

TEST_F(CharSections, KeysOutsideTheIndexFindNothing) {
    ASSERT_TRUE(Build({Section(10, 1, 0, CHARSECTION_SKIN, 0, 0), Section(11, 1, 0, CHARSECTION_SKIN, 0, 1)}));
    // Each key has one part out of range, so a missing check on that part cannot be hidden by
    // another. In a flat layout of race * 2 + sex, race 0 with sex 2 would land on 2, the slot of
    // race 1 with sex 0.
    struct Key {
        int32_t race, sex, section, variation, color;
    } keys[] = {
        {-1, 0, 0, 0, 0}, {3, 0, 0, 0, 0},  {1000000, 0, 0, 0, 0},  // race
        {1, 2, 0, 0, 0},  {1, -1, 0, 0, 0}, {0, 2, 0, 0, 0},        // sex 2 must not reach race 1
        {1, 0, 5, 0, 0},  {1, 0, -1, 0, 0},                         // section
        {1, 0, 0, 1, 0},  {1, 0, 0, -1, 0},                         // variation
        {1, 0, 0, 0, 3},  {1, 0, 0, 0, -1}, {1, 0, 0, 0, 1 << 30},  // colour
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(testing::Message() << k.race << "/" << k.sex << "/" << k.section << "/" << k.variation << "/"
                                        << k.color);
        EXPECT_EQ(index.GetSectionID(k.race, k.sex, k.section, k.variation, k.color), 0);
        EXPECT_EQ(index.GetSection(k.race, k.sex, k.section, k.variation, k.color), nullptr);
    }
    EXPECT_NE(s_console.find("No character section"), std::string::npos);
    // The counting functions answer 0 for an unknown variation or sex, so a loop over their result
    // simply does not run.
    EXPECT_EQ(index.NumColors(1, 0, 0, 7), 0);
    EXPECT_EQ(index.NumFacialHairStyles(1, 2), 0);
}

TEST_F(CharSections, GapInColoursLeavesAnEmptySlotThatLogsInsteadOfStopping) {
    ASSERT_TRUE(Build({Section(10, 1, 0, CHARSECTION_HAIR, 0, 0), Section(12, 1, 0, CHARSECTION_HAIR, 0, 2),
                       Section(13, 1, 0, CHARSECTION_HAIR, 0, 3)}));
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_HAIR, 0, 1), 0);
    EXPECT_EQ(index.GetSection(1, 0, CHARSECTION_HAIR, 0, 1), nullptr);
    // Colours keep their own index across the gap: row 12 is still at 2 and does not move down
    // into slot 1.
    EXPECT_EQ(index.GetSectionID(1, 0, CHARSECTION_HAIR, 0, 2), 12);
    EXPECT_NE(s_console.find("race 1 sex 0 section 3 variation 0 colour 1"), std::string::npos);
}

TEST_F(CharSections, MalformedTablesAreRefusedWithTheirReport) {
    // The expected error is the exact text of the condition that failed. Variations must run from
    // 0 without a gap, so a lone variation 1 is refused, as is 5 after 0. A gap in colours, by
    // contrast, only leaves an empty slot.
    struct Case {
        const char* name;
        std::vector<CharSectionsRec> rows;
        const char* error;
    } cases[] = {
        {"section type 5", {Section(1, 1, 0, 5, 0, 0)}, "sectionIndex < NUM_COMPONENT_VARIATIONS"},
        {"negative section", {Section(1, 1, 0, -1, 0, 0)}, "sectionIndex < NUM_COMPONENT_VARIATIONS"},
        {"first variation 1", {Section(1, 1, 0, 0, 1, 0)}, "variationIndex < count"},
        {"variation gap", {Section(1, 1, 0, 0, 0, 0), Section(2, 1, 0, 0, 5, 0)}, "variationIndex < count"},
        {"negative variation", {Section(1, 1, 0, 0, -1, 0)}, "variationIndex < count"},
        {"empty table", {}, "g_charSectionsDB.GetNumRecords() > 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Build(c.rows, &error));
        EXPECT_EQ(error, c.error);
        // One index serves all the cases, so each refused Build must leave it unbuilt and ready
        // for the next attempt.
        EXPECT_FALSE(index.IsBuilt());
    }
}

TEST_F(CharSections, RowsOfUnknownRaceOrSexAreIgnoredNotIndexed) {
    // Race 9 is not loaded and sex 2 is neither male nor female. Both rows are logged and skipped
    // while Build still succeeds, unlike a bad section type, which refuses the whole table.
    ASSERT_TRUE(Build({Section(1, 9, 0, 0, 0, 0), Section(2, 1, 2, 0, 0, 0), Section(3, 2, 1, 0, 0, 0)}));
    EXPECT_EQ(index.GetSectionID(2, 1, 0, 0, 0), 3);
    EXPECT_EQ(index.NumVariations(1, 0, 0), 0);
    EXPECT_NE(s_console.find("CharSections row 1"), std::string::npos);
    EXPECT_NE(s_console.find("CharSections row 2"), std::string::npos);
}

TEST_F(CharSections, HugeIdsInTheDataAllocateNothingLarge) {
    // A race id far beyond any race byte and a colour index near 2^31: the
    // index stays small and both find nothing.
    Reload(g_chrRacesDB, {Race(1, 49, 50), Race(60000, 0, 0)});
    ASSERT_TRUE(Build({Section(1, 1, 0, 0, 0, 0x7FFFFFFF), Section(2, 1, 0, 0, 0, 0), Section(3, 60000, 0, 0, 0, 0)}));
    EXPECT_EQ(index.GetSectionID(1, 0, 0, 0, 0), 2);
    EXPECT_EQ(index.GetSectionID(1, 0, 0, 0, 0x7FFFFFFF), 0);
    // Two rows make two colours. Taking the highest index plus one would mean 0x7FFFFFFF + 1,
    // which does not fit in an int32_t.
    EXPECT_EQ(index.NumColors(1, 0, 0, 0), 2);
    // Race 60000 does have a race record, yet it is left out of the index and its section row is
    // reported.
    EXPECT_EQ(index.NumVariations(60000, 0, 0), 0);
    EXPECT_NE(s_console.find("CharSections row 3"), std::string::npos);
}

TEST_F(CharSections, FacialHairStylesCountedPerRaceAndSex) {
    CharacterFacialHairStylesRec a{};
    a.m_RaceID = 1;
    CharacterFacialHairStylesRec b = a;
    b.m_VariationID = 1;
    CharacterFacialHairStylesRec bad = a;
    bad.m_RaceID = 40;  // beyond the races: not counted anywhere
    Reload(g_characterFacialHairStylesDB, {a, b, bad});
    // The single section row is needed because Build refuses an empty section table, even when
    // only facial hair is of interest.
    ASSERT_TRUE(Build({Section(1, 1, 0, 0, 0, 0)}));
    EXPECT_EQ(index.NumFacialHairStyles(1, 0), 2);
    EXPECT_EQ(index.NumFacialHairStyles(1, 1), 0);
    EXPECT_EQ(index.NumFacialHairStyles(40, 0), 0);
}

TEST_F(CharSections, RaceDisplayFallsBackForSexNone) {
    EXPECT_EQ(CharRaceDisplayID(1, 0), 49);
    EXPECT_EQ(CharRaceDisplayID(1, 1), 50);
    // Any sex other than 0 or 1 takes the male display, 49, whereas an unknown race such as 5
    // gives 0.
    EXPECT_EQ(CharRaceDisplayID(1, 2), 49);
    EXPECT_EQ(CharRaceDisplayID(1, 7), 49);
    EXPECT_NE(s_console.find("sex 2"), std::string::npos);
    EXPECT_EQ(CharRaceDisplayID(5, 0), 0);
}

TEST_F(CharSections, HairAndHelmGeosets) {
    CharHairGeosetsRec hair{};
    hair.m_RaceID = 1;
    hair.m_VariationID = 2;
    hair.m_GeosetID = 5;
    CharHairGeosetsRec bald = hair;
    bald.m_VariationID = 3;
    bald.m_GeosetID = 0;
    Reload(g_charHairGeosetsDB, {hair, bald});
    EXPECT_EQ(CharHairGeoset(1, 0, 2), 5);
    EXPECT_EQ(CharHairGeoset(1, 0, 3), 1);  // 0 or less means geoset 1
    EXPECT_EQ(CharHairGeoset(1, 0, 9), 1);  // no row

    HelmetGeosetVisDataRec helm{};
    helm.m_HideGeoset[0] = 0x2;  // race 1 is bit 0x2 here
    EXPECT_TRUE(CharHelmHidesGeoset(helm, 1, 0));
    EXPECT_FALSE(CharHelmHidesGeoset(helm, 0, 0));
    // Shifting a 32-bit 1 by 32 or by -1 is undefined, and slot -1 would read before the array, so
    // such values must be answered false before either is used.
    for (auto [race, slot] : std::vector<std::pair<int32_t, int32_t>>{{32, 0}, {-1, 0}, {1, 5}, {1, -1}}) {
        EXPECT_FALSE(CharHelmHidesGeoset(helm, race, slot)) << race << " " << slot;
    }
}

// A model, sound or blood id refers to a row of another table. Sound or blood 0 names none and
// size -1 defers to the model. The sound comes before the size here, but after it in Model below.
CreatureDisplayInfoRec Display(int32_t id, int32_t model, int32_t sound, int32_t size, int32_t blood) {
    CreatureDisplayInfoRec d{};
    d.m_ID = id;
    d.m_ModelID = model;
    d.m_SoundID = sound;
    d.m_SizeClass = size;
    d.m_BloodID = blood;
    d.m_CreatureModelScale = 1.0f;
    return d;
}

CreatureModelDataRec Model(int32_t id, const char* name, int32_t size, int32_t sound, int32_t blood) {
    CreatureModelDataRec m{};
    m.m_ID = id;
    m.m_ModelName = name;
    m.m_SizeClass = size;
    m.m_SoundID = sound;
    m.m_BloodID = blood;
    m.m_ModelScale = 1.0f;
    return m;
}

// Loads a small set of linked tables in which each display exercises a different fallback. Row
// order matters, since the first display, model and blood rows are what the chain falls back to.
class DisplayChain : public ConsoleCapture {
protected:
    void SetUp() override {
        ConsoleCapture::SetUp();
        // Display 5 leaves everything but its model open, 6 names its own sound, size and blood, 7
        // points to a missing model 9 and has size class 5, and 9 leaves its blood to model 2.
        Reload(g_creatureDisplayInfoDB,
               {Display(5, 1, 0, -1, 0), Display(6, 2, 3, 4, 7), Display(7, 9, 0, 5, 0), Display(8, 1, 0, -1, 0),
                Display(9, 2, 0, -1, 0)});
        Reload(g_creatureModelDataDB,
               {Model(1, "Creature\\Wolf\\Wolf.mdx", 2, 3, 0), Model(2, "Creature\\Bear\\Bear.mdx", 1, 0, 8)});
        CreatureSoundDataRec sound{};
        sound.m_ID = 3;
        Reload(g_creatureSoundDataDB, {sound});
        UnitBloodLevelsRec first{};
        // The first blood row has id 2, so a test can tell the first-row fallback from the rows 7
        // and 8 that are named explicitly.
        first.m_ID = 2;
        first.m_UnitBloodID[0] = 1;
        first.m_UnitBloodID[1] = 1;
        first.m_UnitBloodID[2] = 1;
        UnitBloodLevelsRec seven{};
        seven.m_ID = 7;
        UnitBloodLevelsRec eight{};
        eight.m_ID = 8;
        Reload(g_unitBloodLevelsDB, {first, seven, eight});
        Reload(g_creatureDisplayInfoExtraDB, {});
    }
};

TEST_F(DisplayChain, FallbacksOfTheChain) {
    CreatureDisplayChain chain;
    ASSERT_TRUE(CreatureResolveDisplay(5, 100, "Wolf", &chain));
    EXPECT_EQ(chain.display->m_ID, 5);
    EXPECT_EQ(chain.model->m_ID, 1);
    EXPECT_EQ(chain.sizeClass, 2);  // -1 takes the model's
    ASSERT_NE(chain.sound, nullptr);
    EXPECT_EQ(chain.sound->m_ID, 3);  // display names none: the model's
    EXPECT_EQ(chain.blood->m_ID, 2);  // neither names one: the first row
    EXPECT_EQ(chain.extra, nullptr);

    ASSERT_TRUE(CreatureResolveDisplay(6, 100, "Bear", &chain));
    // The display's own size class 4 wins over the 1 of model 2; only -1 defers to the model.
    EXPECT_EQ(chain.sizeClass, 4);
    EXPECT_EQ(chain.blood->m_ID, 7);  // the display's before the model's 8

    ASSERT_TRUE(CreatureResolveDisplay(9, 100, "Cub", &chain));
    EXPECT_EQ(chain.blood->m_ID, 8);  // the display names none: the model's
}

TEST_F(DisplayChain, ServerValuesWithoutRecordsLogAndFallBack) {
    CreatureDisplayChain chain;
    ASSERT_TRUE(CreatureResolveDisplay(0, 100, "Nobody", &chain));  // display id 0: not fatal
    EXPECT_EQ(chain.display->m_ID, 5);
    EXPECT_NE(s_console.find("Error, unit 100 has displayID 0!"), std::string::npos);

    s_console.clear();
    ASSERT_TRUE(CreatureResolveDisplay(4242, 100, "Ghost", &chain));
    EXPECT_EQ(chain.display->m_ID, 5);
    EXPECT_NE(s_console.find("NOUNITDISPLAYID|4242|Ghost"), std::string::npos);

    // The log is emptied between calls so that each search sees only the messages of the call
    // before it.
    s_console.clear();
    ASSERT_TRUE(CreatureResolveDisplay(7, 100, "Odd", &chain));  // no model 9, size class 5
    EXPECT_EQ(chain.model->m_ID, 1);
    EXPECT_EQ(chain.sizeClass, DB_SIZECLASS_SMALL);
    // The message carries the missing model id first and then the display id that named it.
    EXPECT_NE(s_console.find("INVALIDDISPLAYMODELRECORD|9|7"), std::string::npos);
    EXPECT_NE(s_console.find("size class 5"), std::string::npos);

    // The file name lookup does not share the chain's fallbacks: a missing display and a missing
    // model both give NoName, although display 7 resolves to model 1 above.
    EXPECT_STREQ(CreatureModelFileName(4242), "NoName");
    EXPECT_STREQ(CreatureModelFileName(7), "NoName");
    EXPECT_STREQ(CreatureModelFileName(6), "Creature\\Bear\\Bear.mdx");

    // With no display rows there is nothing to fall back to, so the call fails. The chain still
    // held a record from the earlier call, and since the reload frees the table, that pointer has
    // to be reset to null.
    Reload(g_creatureDisplayInfoDB, {});
    EXPECT_FALSE(CreatureResolveDisplay(5, 100, "Wolf", &chain));
    EXPECT_EQ(chain.display, nullptr);
}

}  // namespace
