// The spell value rules on the player's own fields: the percentage mana
// cost of the base mana, the melee range from both sides' combat and weapon
// reach, and the next-swing range of 0 to 100.

#include <gtest/gtest.h>

#include "SpellWorld.h"
#include "base/Bytes.h"

using namespace spelltest;

namespace {

enum : int32_t { kPercent = 201, kMelee = 202, kSwing = 203, kFlat = 204 };
constexpr uint32_t kRangeMelee = 4;

class SpellRules : public SpellWorld {
protected:
    void SetUp() override {
        SpellWorld::SetUp();
        Enter();
        std::string error;
        std::vector<SpellRec> spells = {Spell(kPercent), Spell(kMelee, kRangeMelee), Spell(kSwing, kRangeMinimum),
                                        Spell(kFlat)};
        spells[0].m_ManaCost = 77;  // the percentage replaces the flat cost
        spells[0].m_ManaCostPct = 10;
        spells[2].m_Attributes = 0x400;
        // Level terms past a base level of 10: at the hero's level 0 they count
        // -10 times.
        spells[3].m_BaseLevel = 10;
        spells[3].m_ManaCost = 100;
        spells[3].m_ManaCostPerLevel = 2;
        spells[3].m_ManaPerSecond = 50;
        spells[3].m_ManaPerSecondPerLevel = 3;
        spells[3].m_CastingTimeIndex = 3;
        spells[3].m_DurationIndex = 2;
        DBCReloadTable(g_spellCastTimesDB, {{1, 0, 0, 0}, {3, 3000, 50, 2600}}, &error);
        DBCReloadTable(g_spellDurationDB, {{1, 10000, 0, 10000}, {2, 9000, 100, 8500}}, &error);
        DBCReloadTable(g_spellDB, spells, &error);
        // The world's ranges and a melee row.
        std::vector<SpellRangeRec> ranges;
        // (Numbers only: the names point into the table the reload frees.)
        for (int32_t i = 0; i < g_spellRangeDB.GetNumRecords(); ++i) {
            const SpellRangeRec* row = g_spellRangeDB.GetRecordByIndex(i);
            SpellRangeRec copy{};
            copy.m_ID = row->m_ID;
            copy.m_RangeMin = row->m_RangeMin;
            copy.m_RangeMax = row->m_RangeMax;
            copy.m_Flags = row->m_Flags;
            ranges.push_back(copy);
        }
        SpellRangeRec melee{};
        melee.m_ID = int32_t(kRangeMelee);
        melee.m_RangeMin = 3.0f;
        melee.m_RangeMax = 5.0f;
        melee.m_Flags = 0x1;
        ranges.push_back(melee);
        DBCReloadTable(g_spellRangeDB, ranges, &error);
        Spell_C_ClearSpellModifiers();
    }
    void TearDown() override {
        Leave();
        SpellWorld::TearDown();
    }
    static void Body(CGUnit_C* unit, float radius, float reach, float weapon) {
        QStoreF32(unit->m_unit + UNIT_FIELD_BOUNDINGRADIUS, radius);
        QStoreF32(unit->m_unit + UNIT_FIELD_COMBATREACH, reach);
        QStoreF32(unit->m_unit + UNIT_FIELD_WEAPONREACH, weapon);
    }
};

// Ten percent of a base mana of 200 is 20, whatever the flat cost column.
TEST_F(SpellRules, APercentageCostIsThatShareOfTheBaseMana) {
    Hero()->m_unit[UNIT_FIELD_BASE_MANA] = 200;
    EXPECT_EQ(Spell_C_GetManaCost(kPercent, 0), 20);
    Hero()->m_unit[UNIT_FIELD_BASE_MANA] = 1005;
    EXPECT_EQ(Spell_C_GetManaCost(kPercent, 0), 100);  // 100.5 cut to 100
}

// The level formulas count from the base level: cost 100 + 2 x (0 - 10),
// per second 50 + 3 x (0 - 10); cast time 3000 + 50 x (0 - 10) = 2500 is
// raised to the row's minimum 2600; duration 9000 + 100 x (0 - 10) = 8000
// is below the row's maximum 8500. A missing row gives 0.
TEST_F(SpellRules, LevelFormulasCountFromTheBaseLevel) {
    ASSERT_EQ(Spell_C_GetSpellLevel(kFlat, 0), 0);
    EXPECT_EQ(Spell_C_GetManaCost(kFlat, 0), 80);
    EXPECT_EQ(Spell_C_GetManaCostPerSecond(kFlat, 0), 20);
    EXPECT_EQ(Spell_C_GetCastTime(kFlat, 0), 2600);
    EXPECT_EQ(Spell_C_GetDuration(g_spellDB.GetRecord(kFlat), false, false), 8000);
    EXPECT_EQ(Spell_C_GetCastTime(kPercent, 0), 0);
    EXPECT_EQ(Spell_C_GetDuration(g_spellDB.GetRecord(kPercent), false, false), 0);
}

// Melee range: combat reach and weapon reach of the player, 1.3333334, and
// the same two of the unit it attacks (the row's maximum while it attacks
// no one); the bounding radius is no term. The minimum is 0. The player's
// own attack reach measures with the same sum.
TEST_F(SpellRules, MeleeRangeAddsBothSidesCombatAndWeaponReach) {
    Body(Hero(), 0.5f, 1.5f, 7.0f);
    Body(Unit(kBoar), 1.0f, 2.0f, 9.0f);
    float minimum = -1.0f, maximum = -1.0f;
    Spell_C_GetMinMaxRange(kMelee, minimum, maximum);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_FLOAT_EQ(maximum, 1.5f + 7.0f + 1.3333334f + 5.0f);
    Hero()->m_combat.SetAttackSent(kBoar);
    Spell_C_GetMinMaxRange(kMelee, minimum, maximum);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_FLOAT_EQ(maximum, 1.5f + 7.0f + 1.3333334f + 2.0f + 9.0f);
    EXPECT_FLOAT_EQ(CGPlayer_C::GetPlayerCombatReach(kBoar), 1.5f + 7.0f + 1.3333334f + 2.0f + 9.0f);
    Hero()->m_combat.SetAttackSent(0);
}

// A next-swing spell reaches 0 to 100 yards, whatever its row says.
TEST_F(SpellRules, ANextSwingSpellReachesFromNoneToAHundred) {
    float minimum = -1.0f, maximum = -1.0f;
    Spell_C_GetMinMaxRange(kSwing, minimum, maximum);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_EQ(maximum, 100.0f);
}

}  // namespace
