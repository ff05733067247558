// Spell values with the player's modifiers: the modifier message fills
// only cells inside the two tables, a value is (value + flat) x multiplier
// rounded half to even in single precision, effect points grow by level
// (truncated and rounded up for damage, rounded to even otherwise), the
// fixed range of an on-next-swing spell, and the record predicates.

#include <gtest/gtest.h>

#include "base/ObjectHeap.h"
#include "db/ClientDB.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

#include "SpellRows.h"

namespace {

enum : int32_t {
    kBit3 = 1,
    kBits3And4 = 2,
    kNoBits = 3,
    kDamage = 4,
    kHeal = 5,
    kSwing = 6,
    kStun = 7,
    kDamageAura = 8,    // aura 43: a damage effect
    kPeriodicAura = 9,  // aura 58: periodic
    kAboveBase = 10,    // base level 2
    kBelowZeroBase = 11,
    kSilence = 12,
    kPacify = 13,
    kAnyControl = 14,  // aura 39
    kForm = 15,        // aura 56
    kCombat = 16,      // second attribute 0x200
};

class SpellValues : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        std::vector<SpellRec> spells = SpellRows(16);
        for (int32_t id : {kDamageAura, kPeriodicAura}) {
            SpellRec& s = spells[id - 1];
            s.m_ModifierMask = 1u << 3;
            s.m_Effect[0] = 6;
            s.m_EffectBasePoints[0] = 10;
        }
        spells[kDamageAura - 1].m_EffectAura[0] = 43;
        spells[kPeriodicAura - 1].m_EffectAura[0] = 58;
        for (int32_t id : {kAboveBase, kBelowZeroBase}) {
            SpellRec& s = spells[id - 1];
            s.m_Effect[0] = 10;
            s.m_EffectDicePerLevel[0] = 1;
            s.m_EffectDieSides[0] = 1;
            s.m_DurationIndex = 1;
        }
        spells[kAboveBase - 1].m_BaseLevel = 2;
        spells[kBelowZeroBase - 1].m_BaseLevel = -10;
        for (int32_t id : {kSilence, kPacify, kAnyControl, kForm}) {
            SpellRec& s = spells[id - 1];
            s.m_Effect[2] = 6;
            s.m_AttributesEx = 0x8000;
        }
        spells[kSilence - 1].m_EffectAura[2] = 38;
        spells[kSilence - 1].m_EffectMiscValue[2] = 60;
        spells[kPacify - 1].m_EffectAura[2] = 38;
        spells[kPacify - 1].m_EffectMiscValue[2] = 60;
        spells[kAnyControl - 1].m_EffectAura[2] = 39;
        spells[kForm - 1].m_EffectAura[2] = 56;
        spells[kCombat - 1].m_AttributesEx = 0x200;
        spells[0].m_ModifierMask = 1u << 3;
        spells[1].m_ModifierMask = (1u << 3) | (1u << 4);
        spells[3].m_Effect[0] = 2;  // school damage
        spells[3].m_EffectRealPointsPerLevel[0] = 2.5f;
        spells[3].m_EffectBaseDice[0] = 1;
        spells[3].m_EffectDieSides[0] = 4;
        spells[3].m_EffectBasePoints[0] = 10;
        spells[4].m_Effect[0] = 10;  // a heal: no damage effect
        spells[4].m_EffectRealPointsPerLevel[0] = 2.5f;
        spells[4].m_EffectBasePoints[0] = 10;
        spells[5].m_Attributes = 0x4;
        spells[5].m_RangeIndex = 1;
        spells[6].m_Effect[1] = 6;
        spells[6].m_EffectAura[1] = 38;
        spells[6].m_EffectMiscValue[1] = 12;
        spells[6].m_AttributesEx = 0x8000;
        std::string error;
        DBCReloadTable(g_spellDB, spells, &error);
        SpellRangeRec range{};
        range.m_ID = 1;
        range.m_RangeMin = 5.0f;
        range.m_RangeMax = 8.0f;
        DBCReloadTable(g_spellRangeDB, {range}, &error);
        SpellDurationRec duration{};
        duration.m_ID = 1;
        duration.m_Duration = 1000;
        duration.m_DurationPerLevel = 100;
        duration.m_MaxDuration = 1500;
        DBCReloadTable(g_spellDurationDB, {duration}, &error);
    }
    void SetUp() override { Spell_C_ClearSpellModifiers(); }
    void TearDown() override { Spell_C_ClearSpellModifiers(); }

    static const SpellRec* S(int32_t id) { return g_spellDB.GetRecord(id); }
    // One modifier message through the module's handler.
    static void Message(uint32_t id, uint8_t bit, uint8_t kind, int32_t value) {
        const uint8_t body[6] = {
            bit, kind, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        CDataStore msg(body, sizeof body);
        EXPECT_EQ(Spell_C_HandleMessage(id, 0, &msg), 1);
    }
};

TEST_F(SpellValues, ModifiedValuesRoundHalfToEvenInSinglePrecision) {
    struct Case {
        const char* what;
        int32_t spell;
        int32_t flat3, pct3, flat4, pct4;
        int32_t value;
        int32_t want;
    };
    const Case cases[] = {
        {"flat 5 and -10% of 100", kBit3, 5, -10, 0, 0, 100, 94},           // 94.5 -> 94
        {"a half rounds up to even", kBit3, 0, 50, 0, 0, 7, 10},            // 10.5 -> 10
        {"a half rounds up to even, odd below", kBit3, 0, 50, 0, 0, 5, 8},  // 7.5 -> 8
        {"two bits add up", kBits3And4, 2, -10, 3, -10, 95, 80},            // 100 x 0.8
        {"-150% gives nothing", kBit3, 0, -150, 0, 0, 100, 0},
        {"no bits: unchanged", kNoBits, 5, 50, 5, 50, 100, 100},
        {"zero cells: unchanged", kBit3, 0, 0, 7, 7, 100, 100},
        // 16777217 is not a float: the sum is formed in single precision.
        {"a large value rounds as a float", kBit3, 1, 0, 0, 0, 16777216, 16777216},
    };
    for (const Case& c : cases) {
        Spell_C_ClearSpellModifiers();
        Message(SMSG_SET_FLAT_SPELL_MODIFIER, 3, SPELLMOD_COST, c.flat3);
        Message(SMSG_SET_PCT_SPELL_MODIFIER, 3, SPELLMOD_COST, c.pct3);
        Message(SMSG_SET_FLAT_SPELL_MODIFIER, 4, SPELLMOD_COST, c.flat4);
        Message(SMSG_SET_PCT_SPELL_MODIFIER, 4, SPELLMOD_COST, c.pct4);
        int32_t value = c.value;
        Spell_C_ModifySpellValue(S(c.spell), value, SPELLMOD_COST);
        EXPECT_EQ(value, c.want) << c.what;
    }
    // The float form keeps the product; a spell without modifiers leaves
    // the multiplier alone.
    Spell_C_ClearSpellModifiers();
    Message(SMSG_SET_PCT_SPELL_MODIFIER, 3, SPELLMOD_RANGE, -20);
    float range = 30.0f;
    Spell_C_ModifySpellValue(S(kBit3), range, SPELLMOD_RANGE);
    EXPECT_FLOAT_EQ(range, 24.0f);
    int32_t flat = 9;
    float multiplier = 7.0f;
    EXPECT_FALSE(GetSpellModifiers(S(kNoBits), SPELLMOD_RANGE, flat, multiplier));
    EXPECT_EQ(multiplier, 7.0f);
}

TEST_F(SpellValues, ModifierCellsOutsideTheTablesAreDropped) {
    // Bit 32 of the flat table would be the percentage table's first row,
    // kind 19 the next bit's first cell: neither may change.
    Message(SMSG_SET_FLAT_SPELL_MODIFIER, 32, 0, 50);
    Message(SMSG_SET_FLAT_SPELL_MODIFIER, 2, 19, 50);
    Message(SMSG_SET_PCT_SPELL_MODIFIER, 255, 255, 50);
    Spell_C_SetSpellModifier(false, 3, MAX_SPELL_MODIFIER, 50);
    for (int32_t spell : {kBit3, kBits3And4}) {
        for (uint32_t kind = 0; kind < MAX_SPELL_MODIFIER; ++kind) {
            int32_t value = 100;
            Spell_C_ModifySpellValue(S(spell), value, kind);
            EXPECT_EQ(value, 100) << spell << " " << kind;
        }
    }
    // A kind outside the tables modifies nothing, and a short message writes nothing.
    int32_t value = 100;
    Spell_C_ModifySpellValue(S(kBit3), value, 40);
    EXPECT_EQ(value, 100);
    const uint8_t cut[] = {3, 14, 1};
    CDataStore msg(cut, sizeof cut);
    Spell_C_HandleMessage(SMSG_SET_FLAT_SPELL_MODIFIER, 0, &msg);
    Spell_C_ModifySpellValue(S(kBit3), value, SPELLMOD_COST);
    EXPECT_EQ(value, 100);
}

TEST_F(SpellValues, EffectPointsGrowWithTheLevel) {
    struct Case {
        int32_t spell;
        uint32_t level;
        int32_t min, max;
    };
    // 2.5 points a level: damage truncates the minimum and rounds the
    // maximum up; other effects round both to even.
    const Case cases[] = {
        {kDamage, 3, 1 + 7 + 10, 4 + 8 + 10},
        {kHeal, 3, 8 + 10, 8 + 10},
        {kHeal, 1, 2 + 10, 2 + 10},
    };
    for (const Case& c : cases) {
        int32_t minimum = -1, maximum = -1;
        Spell_C_GetMinMaxPoints(S(c.spell), 0, minimum, maximum, c.level, 0, 0);
        EXPECT_EQ(minimum, c.min) << c.spell << " at " << c.level;
        EXPECT_EQ(maximum, c.max) << c.spell << " at " << c.level;
    }
    // Kind 0 reaches damage effects (an aura 43 among them), kind 12 the
    // periodic auras (58 among them), kind 8 every effect.
    Spell_C_SetSpellModifier(false, 3, 0, 5);
    Spell_C_SetSpellModifier(false, 3, 12, 7);
    const Case modified[] = {
        {kDamageAura, 1, 15, 15},
        {kPeriodicAura, 1, 17, 17},
        // The level counts from a positive base level only.
        {kAboveBase, 3, 1, 1},
        {kAboveBase, 1, 0, 0},
        {kBelowZeroBase, 3, 3, 3},
    };
    for (const Case& c : modified) {
        int32_t minimum = -1, maximum = -1;
        Spell_C_GetMinMaxPoints(S(c.spell), 0, minimum, maximum, c.level, 0, 0);
        EXPECT_EQ(minimum, c.min) << c.spell << " at " << c.level;
        EXPECT_EQ(maximum, c.max) << c.spell << " at " << c.level;
    }
    // Without a caster the level is 0: 10 levels above a base of -10 grow
    // the duration past its cap.
    EXPECT_EQ(Spell_C_GetDuration(S(kBelowZeroBase), false, false), 1500);
    int32_t minimum = 5, maximum = 5;
    Spell_C_GetMinMaxPoints(nullptr, 0, minimum, maximum, 3, 0, 0);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
}

TEST_F(SpellValues, RangesAndPredicates) {
    float minimum = -1.0f, maximum = -1.0f;
    Spell_C_GetMinMaxRange(kSwing, minimum, maximum);
    EXPECT_EQ(minimum, 0.0f);  // not the row's own
    EXPECT_EQ(maximum, 100.0f);
    Spell_C_GetMinMaxRange(999, minimum, maximum);
    EXPECT_EQ(maximum, 0.0f);
    EXPECT_EQ(Spell_C_GetManaCost(999, 0), -1);
    EXPECT_TRUE(SpellInitiatesCombat(S(kSwing)));
    EXPECT_FALSE(SpellInitiatesCombat(nullptr));
    EXPECT_TRUE(Spell_C_CancelsStun(S(kStun)));
    EXPECT_FALSE(Spell_C_CancelsFear(S(kStun)));
    EXPECT_FALSE(IsShapeshiftSpell(S(kStun)));
    EXPECT_TRUE(Spell_C_CancelsSilence(S(kSilence)));
    EXPECT_TRUE(Spell_C_CancelsPacify(S(kPacify)));
    EXPECT_FALSE(Spell_C_CancelsStun(S(kSilence)));
    EXPECT_TRUE(Spell_C_CancelsFear(S(kAnyControl)));
    EXPECT_TRUE(IsShapeshiftSpell(S(kForm)));
    EXPECT_TRUE(SpellInitiatesCombat(S(kCombat)));
    EXPECT_FALSE(SpellInitiatesCombat(S(kForm)));
}

}  // namespace
