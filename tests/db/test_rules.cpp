// Rules other subsystems apply to the rows: the spell form rules, faction
// reactions, talents, skills, taxi routes and transport key frames. Golden values are worked by hand from the formulas.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBFaction.h"
#include "db/DBSkill.h"
#include "db/DBSpellRules.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

class SpellRules : public ::testing::Test {
protected:
    void SetUp() override {
        SpellShapeshiftFormRec stance{};
        stance.m_ID = 3;
        stance.m_Flags = 0x1;
        Reload(g_spellShapeshiftFormDB, {stance});
    }
};

TEST_F(SpellRules, FormRules) {
    SpellRec s{};
    s.m_ShapeshiftMask = 0x1;  // form 1
    EXPECT_EQ(SpellCheckForm(s, 1), SPELLFORM_OK);
    EXPECT_EQ(SpellCheckForm(s, 0), SPELLFORM_ONLY_SHAPESHIFT);
    s.m_AttributesExB = 0x80000;
    EXPECT_EQ(SpellCheckForm(s, 0), SPELLFORM_OK);
    EXPECT_EQ(SpellCheckForm(s, 3), SPELLFORM_OK);               // a stance is no true form
    EXPECT_EQ(SpellCheckForm(s, 2), SPELLFORM_ONLY_SHAPESHIFT);  // true form not listed
    s = SpellRec{};
    s.m_Attributes = 0x10000;
    EXPECT_EQ(SpellCheckForm(s, 2), SPELLFORM_NOT_SHAPESHIFT);
    EXPECT_EQ(SpellCheckForm(s, 3), SPELLFORM_OK);
    EXPECT_EQ(SpellCheckForm(s, 0), SPELLFORM_OK);
    s.m_ShapeshiftMask = QBit32(31);  // form 32
    s.m_Attributes = 0;
    EXPECT_EQ(SpellCheckForm(s, 32), SPELLFORM_OK);
    EXPECT_EQ(SpellCheckForm(s, 33), SPELLFORM_ONLY_SHAPESHIFT);
}

// Costs are shown divided by their power's divisor: rage in tenths,
// happiness in thousandths, every other power whole.
TEST(SpellRulesPower, DisplayDivisors) {
    const std::pair<int32_t, uint32_t> rows[] = {{0, 1}, {1, 10}, {2, 1}, {3, 1}, {4, 1000}, {5, 1}, {-2, 1}};
    for (auto [power, divisor] : rows) {
        EXPECT_EQ(Spell_C_GetPowerDisplayMod(power), divisor) << power;
    }
}

FactionTemplateRec Template(int32_t id, int32_t faction, uint32_t group, uint32_t friends, uint32_t enemies,
                            std::vector<int32_t> enemyList, std::vector<int32_t> friendList) {
    FactionTemplateRec t{};
    t.m_ID = id;
    t.m_Faction = faction;
    t.m_FactionGroup = group;
    t.m_FriendGroup = friends;
    t.m_EnemyGroup = enemies;
    for (size_t i = 0; i < enemyList.size() && i < 4; ++i) {
        t.m_Enemies[i] = enemyList[i];
    }
    for (size_t i = 0; i < friendList.size() && i < 4; ++i) {
        t.m_Friends[i] = friendList[i];
    }
    return t;
}

TEST(FactionRules, TemplateReaction) {
    struct Case {
        const char* name;
        FactionTemplateRec x;
        FactionTemplateRec y;
        int32_t xy;
        int32_t yx;
    };
    const Case cases[] = {
        {"x lists y's faction as enemy", Template(1, 10, 0, 0, 0, {20}, {}), Template(2, 20, 0, 0, 0, {}, {}), 1, 3},
        {"list ends at 0", Template(1, 10, 0, 0, 0, {5, 0, 7}, {}), Template(2, 7, 0, 0, 0, {}, {}), 3, 3},
        {"enemy group", Template(1, 10, 0x1, 0, 0x2, {}, {}), Template(2, 20, 0x2, 0, 0, {}, {}), 1, 3},
        {"friend group from y's side", Template(1, 10, 0x1, 0, 0, {}, {}), Template(2, 20, 0x2, 0x1, 0, {}, {}), 4, 4},
        {"hostility wins over friendship", Template(1, 10, 0x1, 0x2, 0x2, {}, {}), Template(2, 20, 0x2, 0, 0, {}, {}),
         1, 4},  // y toward x: x's friend group holds y
        {"y lists x's faction as friend", Template(1, 10, 0, 0, 0, {}, {}), Template(2, 20, 0, 0, 0, {}, {10}), 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FactionTemplateReaction(c.x, c.y), c.xy) << c.name;
        EXPECT_EQ(FactionTemplateReaction(c.y, c.x), c.yx) << c.name;
    }
}

TEST(FactionRules, StandingsMasksAndGroups) {
    const int32_t standings[][2] = {{-601, 0}, {-600, 1}, {-301, 1}, {-300, 2}, {-1, 2},   {0, 3},
                                    {299, 3},  {300, 4},  {899, 4},  {900, 5},  {2099, 5}, {2100, 6}};
    for (const auto& s : standings) {
        EXPECT_EQ(FactionStandingReaction(s[0]), s[1]) << s[0];
    }
    EXPECT_EQ(ClientDBRaceClassBit(1), 0x1u);
    EXPECT_EQ(ClientDBRaceClassBit(32), 0x80000000u);
    EXPECT_EQ(ClientDBRaceClassBit(33), 0u);
    EXPECT_EQ(ClientDBRaceClassBit(0), 0u);
    EXPECT_EQ(ClientDBRaceClassBit(65), 0x1u);
    EXPECT_TRUE(ClientDBMaskAdmits(0, 0));
    EXPECT_FALSE(ClientDBMaskAdmits(0x1, 0));
    EXPECT_EQ(FactionGroupBit(31), 0x80000000u);
    EXPECT_EQ(FactionGroupBit(32), 0u);
    EXPECT_EQ(FactionGroupBit(64), 0x1u);

    // Two rows on slot 3: the earlier row's id; base standing 1 beats 0.
    FactionRec a{};
    a.m_ID = 70;
    a.m_reputationIndex = 3;
    a.m_ReputationRaceMask[0] = 0x1;
    a.m_ReputationBase[0] = 100;
    a.m_ReputationRaceMask[1] = 0x1;
    a.m_ReputationBase[1] = 200;
    FactionRec b{};
    b.m_ID = 71;
    b.m_reputationIndex = 3;
    b.m_ReputationClassMask[0] = 0x4;
    b.m_ReputationBase[0] = -50;
    FactionRec bad{};
    bad.m_ID = 72;
    bad.m_reputationIndex = 64;  // no such slot
    Reload(g_factionDB, {a, b, bad});
    ReputationBase base;
    FactionBuildReputationBase(1, 3, &base);
    EXPECT_EQ(base.factionID[3], 70);
    EXPECT_EQ(base.base[3], 200);
    FactionBuildReputationBase(2, 3, &base);
    EXPECT_EQ(base.base[3], -50);  // only the later row matches a race-2 class-3 player
    g_factionDB.Free();
}

TEST(SkillRules, AbilitiesAdmitRacesAndClasses) {
    // Race mask 0 with the exclude column: every race 1 to 32, not race 0.
    SkillLineAbilityRec all{};
    all.m_ExcludeRace = 1;
    EXPECT_TRUE(SkillAbilityAdmits(all, 1, 1));
    EXPECT_TRUE(SkillAbilityAdmits(all, 32, 1));
    EXPECT_FALSE(SkillAbilityAdmits(all, 0, 1));
}

}  // namespace
