// The skill-line spell table: abilities by race, class and spell (with
// the exclude flags, the skill lines a race and class have, the later of
// two rows, combinations that do not exist, and races and classes out of
// the table, which the server may send); the race-and-class rows of a
// skill line (first run only) and the step and rank costs.

#include <gtest/gtest.h>

#include "base/ObjectHeap.h"
#include "db/ClientDB.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

namespace {

// kLine alone gets a skill line record below, so rank costs are looked up through it; the other
// two lines exist just as numbers in the rows that name them.
constexpr int32_t kLine = 40, kOtherLine = 41, kSplitLine = 42;
// Race and class ids count from 1 while mask bits count from 0, so an id's bit is 1u << (id - 1):
// kGnome, 4, would be mask 0x8.
enum : uint32_t { kHuman = 1, kDwarf = 2, kNoRace = 3, kGnome = 4, kWarrior = 1, kMage = 2 };

// A mask of 0 leaves the race or class open. A nonzero excludeRace turns the race mask round, so
// the races named in it are the ones refused.
SkillLineAbilityRec Ability(int32_t id, int32_t line, int32_t spell, uint32_t races, uint32_t classes,
                            int32_t excludeRace = 0) {
    SkillLineAbilityRec a{};
    a.m_ID = id;
    a.m_SkillLine = line;
    a.m_Spell = spell;
    a.m_RaceMask = races;
    a.m_ClassMask = classes;
    a.m_ExcludeRace = excludeRace;
    return a;
}

SkillRaceClassInfoRec Info(int32_t id, int32_t line, uint32_t races, uint32_t classes, int32_t tier = 0,
                           int32_t costColumn = 0) {
    SkillRaceClassInfoRec r{};
    r.m_ID = id;
    r.m_SkillID = line;
    r.m_RaceMask = races;
    r.m_ClassMask = classes;
    r.m_SkillTierID = tier;
    r.m_SkillCostIndex = costColumn;
    return r;
}

class SpellTableTest : public testing::Test {
protected:
    // The records are loaded once for the suite and stay loaded; the lookup table built from them
    // is made anew for every test in SetUp.
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        std::string error;
        std::vector<SpellRec> spells;
        for (int32_t id = 1; id <= 10; ++id) {
            SpellRec s{};
            s.m_ID = id;
            spells.push_back(s);
        }
        DBCReloadTable(g_spellDB, spells, &error);
        ChrRacesRec human{}, dwarf{}, gnome{};
        human.m_ID = kHuman;
        dwarf.m_ID = kDwarf;
        gnome.m_ID = kGnome;  // race 3 between them has no record
        DBCReloadTable(g_chrRacesDB, {human, dwarf, gnome}, &error);
        ChrClassesRec warrior{}, mage{};
        warrior.m_ID = kWarrior;
        mage.m_ID = kMage;
        DBCReloadTable(g_chrClassesDB, {warrior, mage}, &error);
        // The pair of kNoRace and kWarrior is listed here on purpose: its lookup then fails
        // because the race has no record, not because the pair is absent.
        CharBaseInfoRec hw{}, hm{}, dw{}, nw{};
        nw.m_RaceID = kNoRace;
        nw.m_ClassID = kWarrior;
        hw.m_RaceID = kHuman;
        hw.m_ClassID = kWarrior;
        hm.m_RaceID = kHuman;
        hm.m_ClassID = kMage;
        dw.m_RaceID = kDwarf;
        dw.m_ClassID = kWarrior;  // no dwarf mage
        DBCReloadTable(g_charBaseInfoDB, {hw, hm, dw, nw}, &error);
        // kLine for everyone; kOtherLine for mages; kSplitLine in two runs.
        DBCReloadTable(g_skillRaceClassInfoDB,
                       {Info(1, kLine, 0, 0, 7, 1), Info(2, kOtherLine, 0, 1u << (kMage - 1)),
                        Info(3, kSplitLine, 1u << (kDwarf - 1), 0), Info(4, kLine, 0, 0),
                        Info(5, kSplitLine, 1u << (kHuman - 1), 0), Info(6, kSplitLine, 1u << (kHuman - 1), 0)},
                       &error);
        // Rows 4 and 5 both fit a human warrior for spell 4, and the later one must win. Row 6 has
        // open masks, so whether spell 5 is found depends on the race-and-class rows of
        // kSplitLine.
        DBCReloadTable(
            g_skillLineAbilityDB,
            {Ability(1, kLine, 1, 0, 0), Ability(2, kLine, 2, 1u << (kHuman - 1), 0, 1),  // every race but humans
             Ability(3, kOtherLine, 3, 0, 0),                                             // only who has the line
             Ability(4, kLine, 4, 0, 0), Ability(5, kLine, 4, 0, 1u << (kWarrior - 1)),
             Ability(6, kSplitLine, 5, 0, 0)},
            &error);
        SkillLineRec line{};
        line.m_ID = kLine;
        line.m_SkillCostsID = 3;
        DBCReloadTable(g_skillLineDB, {line}, &error);
        // The group 5 row follows the two of group 3, so asking for a third rank must stop at the
        // group's end and give 0, not 30.
        SkillCostsDataRec rank1{}, rank2{}, otherGroup{};
        otherGroup.m_ID = 3;
        otherGroup.m_SkillCostsID = 5;
        otherGroup.m_Cost[1] = 30;
        rank1.m_ID = 1;
        rank1.m_SkillCostsID = 3;
        rank1.m_Cost[1] = 10;
        rank2.m_ID = 2;
        rank2.m_SkillCostsID = 3;
        rank2.m_Cost[1] = 20;
        DBCReloadTable(g_skillCostsDataDB, {rank1, rank2, otherGroup}, &error);
        SkillTiersRec tier{};
        tier.m_ID = 7;
        tier.m_Cost[15] = 99;
        tier.m_Column18[0] = 55;  // right after the sixteen step costs
        DBCReloadTable(g_skillTiersDB, {tier}, &error);
    }
    // Needs the tables of SetUpTestSuite in place. The first test destroys the lookup table
    // itself, so TearDown also covers a second destroy in a row.
    void SetUp() override { SpellTableInitialize(); }
    void TearDown() override { SpellTableDestroy(); }
    // Turns a missing ability into 0, an id no row here uses, so the cases can compare plain
    // numbers.
    static int32_t AbilityId(uint32_t race, uint32_t classId, uint32_t spell) {
        const SkillLineAbilityRec* a = SpellTableLookupAbility(race, classId, spell);
        return a != nullptr ? a->m_ID : 0;
    }
};

TEST_F(SpellTableTest, AbilitiesByRaceClassAndSpell) {
    struct Case {
        const char* what;
        uint32_t race, classId, spell;
        int32_t ability;
    };
    const Case cases[] = {
        {"an ability for all", kHuman, kWarrior, 1, 1},
        {"excluded by race", kHuman, kWarrior, 2, 0},
        {"the excluded race's neighbour", kDwarf, kWarrior, 2, 2},
        {"a line the class lacks", kHuman, kWarrior, 3, 0},
        {"a line the class has", kHuman, kMage, 3, 3},
        {"the later of two rows", kHuman, kWarrior, 4, 5},
        {"a combination that does not exist", kDwarf, kMage, 1, 0},
        {"a combination whose race has no record", kNoRace, kWarrior, 1, 0},
        {"a line whose rows for the race come in a later run", kHuman, kWarrior, 5, 0},
        {"a race past the table", 200, kWarrior, 1, 0},
        {"a class past the table", kHuman, 0xFFFFFFFFu, 1, 0},
        {"a spell past the table", kHuman, kWarrior, 5000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AbilityId(c.race, c.classId, c.spell), c.ability) << c.what;
    }
    // The pet lookup goes by skill line and spell, with no race or class. Spell 1 belongs to
    // kLine, so asking for it under kOtherLine finds nothing.
    EXPECT_EQ(SpellTableLookupPetAbility(kOtherLine, 3)->m_ID, 3);
    EXPECT_EQ(SpellTableLookupPetAbility(kOtherLine, 1), nullptr);
    // The records are still loaded here, so the null answers show that lookups depend on the built
    // table and must survive its absence.
    SpellTableDestroy();
    EXPECT_EQ(SpellTableLookupAbility(kHuman, kWarrior, 1), nullptr);
    EXPECT_EQ(SpellTableLookupPetAbility(kOtherLine, 3), nullptr);
}

TEST_F(SpellTableTest, SkillLineRowsAndCosts) {
    // Rows 1 and 4 both fit kLine; row 1, of the first run, is expected. It carries tier 7 and
    // cost column 1, which the cost checks below rely on.
    const SkillRaceClassInfoRec* info = SpellTableLookupInfo(kHuman, kWarrior, kLine);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_ID, 1);
    // Row 4 of kLine splits the rows of kSplitLine into 3 and then 5 and 6. The search ends with
    // the first run, so the dwarf gets row 3 and the human, named only in 5 and 6, gets null.
    EXPECT_EQ(SpellTableLookupInfo(kHuman, kWarrior, kSplitLine), nullptr);
    EXPECT_EQ(SpellTableLookupInfo(kDwarf, kWarrior, kSplitLine)->m_ID, 3);
    // Step 15 is the last of the sixteen costs. Without a bound, step 16 would run into the next
    // column and give 55 instead of 0.
    EXPECT_EQ(SpellTableGetSkillLineStepCost(info, 15), 99);
    EXPECT_EQ(SpellTableGetSkillLineStepCost(info, 16), 0);
    EXPECT_EQ(SpellTableGetSkillLineRankCost(info, 1), 10);
    EXPECT_EQ(SpellTableGetSkillLineRankCost(info, 2), 20);
    EXPECT_EQ(SpellTableGetSkillLineRankCost(info, 3), 0);
    EXPECT_EQ(SpellTableGetSkillLineRankCost(info, 0), 0);
    // The cost column comes from data: only 0, 1 and 2 name a column.
    for (int32_t column : {-1, 3}) {
        // A copy keeps the loaded row intact. Rank 1 is valid and costs 10 in column 1, so a 0
        // here can come only from the column.
        SkillRaceClassInfoRec outside = *info;
        outside.m_SkillCostIndex = column;
        EXPECT_EQ(SpellTableGetSkillLineRankCost(&outside, 1), 0) << column;
    }
}

}  // namespace
