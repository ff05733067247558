// A unit's answers about its spells from our own spell, cast-time, family
// and ability tables: the rank by level and the spell's top level, the
// casting time by rank and cast speed, the skill line through the creature's
// family or its race and class; a player answers with its own skills.

#include "objects/UnitAnimFixture.h"
#include "tests/objects/AbilityRows.h"
#include "dbcache/DBCache.h"

using namespace unitanim_test;

namespace {

constexpr uint64_t kMage = 0xF130000000000701ull;
constexpr uint64_t kCub = 0xF130000000000702ull;
constexpr uint64_t kRanger = 0x0000000000000703ull;

enum : int32_t {
    kBolt = 900,
    kCapped = 901,
    kSlow = 902,
    kShot = 903,
    kNegative = 904,
    kNoTimes = 905,
    kRaised = 906,
    kBite = 910,
    kClaw = 911
};

void LoadSpellTables() {
    auto spell = [](int32_t id, int32_t times, int32_t maxLevel, uint32_t attributes) {
        SpellRec r{};
        r.m_ID = id;
        r.m_CastingTimeIndex = times;
        r.m_MaxLevel = maxLevel;
        r.m_Attributes = attributes;
        return r;
    };
    Reload(g_spellDB,
           {spell(kBolt, 1, 0, 0), spell(kCapped, 1, 10, 0), spell(kSlow, 1, 20, 0), spell(kShot, 1, 0, 0x2),
            spell(kNegative, 2, 0, 0), spell(kNoTimes, 9, 0, 0), spell(kBite, 1, 0, 0), spell(kClaw, 1, 0, 0),
            spell(kRaised, 3, 0, 0)});
    SpellCastTimesRec normal{}, negative{};
    normal.m_ID = 1;
    normal.m_Base = 1500;
    normal.m_PerLevel = 10;
    normal.m_Minimum = 1000;
    negative.m_ID = 2;
    negative.m_Base = -3000;
    negative.m_Minimum = -10;
    SpellCastTimesRec raised{};
    raised.m_ID = 3;
    raised.m_Base = 500;
    raised.m_Minimum = 1000;
    Reload(g_spellCastTimesDB, {normal, negative, raised});
    CreatureFamilyRec wolf{};
    wolf.m_ID = 3;
    wolf.m_SkillLine[0] = 0;
    wolf.m_SkillLine[1] = 270;
    Reload(g_creatureFamilyDB, {wolf});
    SkillLineAbilityRec bite{}, claw{};
    bite.m_ID = 1;
    bite.m_SkillLine = 270;
    bite.m_Spell = kBite;
    claw.m_ID = 2;
    claw.m_SkillLine = 6;
    claw.m_Spell = kClaw;
    Reload(g_skillLineAbilityDB, {bite, claw});
}

}  // namespace

class UnitQueries : public UnitAnimSuite {
protected:
    void SetUp() override {
        UnitAnimSuite::SetUp();
        LoadSpellTables();
        abilityrows::Set();
    }
    void TearDown() override {
        UnitSpellSetImports(nullptr);
        UnitAnimSuite::TearDown();
        for (CreatureStats_C* s : m_stats) {
            delete s;
        }
    }
    // A creature record of family 3.
    CreatureStats_C* WolfStats() {
        auto* s = new CreatureStats_C();
        CDataStore msg;
        msg.PutString("Grey Cub").PutString("").PutString("").PutString("").PutString("");
        msg.Put(uint32_t(0)).Put(int32_t(1)).Put(int32_t(3)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
        msg.Finalize();
        s->Unpack(msg);
        m_stats.push_back(s);
        return s;
    }
    std::vector<CreatureStats_C*> m_stats;
};

TEST_F(UnitQueries, RankAndCastingTimeFollowLevelAndSpeed) {
    struct Case {
        const char* name;
        int32_t spell;
        uint32_t level;
        int32_t castSpeed;
        int32_t rank;
        int32_t time;
    } cases[] = {
        // Rank 60 at level 12: 1500 + 10 x 12.
        {"plain", kBolt, 12, 0, 60, 1620},
        {"slowed by half", kBolt, 12, 50, 60, 2430},
        {"hastened", kBolt, 12, -50, 60, 810},
        // Capped at 5 x the top level 10.
        {"capped rank", kCapped, 12, 0, 50, 1600},
        {"cap above the level", kSlow, 12, 0, 60, 1620},
        // Level 0: rank 0, the base alone.
        {"level 0", kBolt, 0, 0, 0, 1500},
        {"ranged never finishes", kShot, 12, 0, 60, INT32_MAX},
        {"negative time", kNegative, 12, 0, 60, 0},
        {"raised to the minimum", kRaised, 12, 0, 60, 1000},
        {"no cast-time row", kNoTimes, 12, 0, 60, 0},
        {"unknown spell", 999, 12, 0, 0, 0},
    };
    CGUnit_C* mage = Make(kMage, 3, "Creature\\Whole\\Whole.mdx");
    ASSERT_NE(mage, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mage->m_unit[UNIT_FIELD_LEVEL] = c.level;
        mage->m_unit[UNIT_MOD_CAST_SPEED] = uint32_t(c.castSpeed);
        EXPECT_EQ(mage->GetSpellRank(c.spell), c.rank);
        EXPECT_EQ(mage->GetSpellCastingTime(c.spell), c.time);
    }
    // A player ranks by its skills, not its level: it knows none here.
    CGUnit_C* ranger = Make(kRanger, 4, "Creature\\Whole\\Whole.mdx", {{"UNIT_FIELD_LEVEL", 12}});
    ASSERT_NE(ranger, nullptr);
    EXPECT_EQ(ranger->GetSpellRank(kBolt), 0);
    EXPECT_EQ(ranger->GetSpellCastingTime(kBolt), 1500);
}

TEST_F(UnitQueries, SkillLineThroughFamilyOrRaceAndClass) {
    CGUnit_C* cub = Make(kCub, 3, "Creature\\Whole\\Whole.mdx");
    CGUnit_C* mage = Make(kMage, 3, "Creature\\Whole\\Whole.mdx");
    ASSERT_NE(cub, nullptr);
    ASSERT_NE(mage, nullptr);
    cub->m_creatureStats = WolfStats();
    // The family's second line holds the bite; the claw is no family line's.
    EXPECT_EQ(cub->GetSpellSkillLine(kBite), 270);
    EXPECT_EQ(cub->GetSpellSkillLine(kClaw), 0);
    EXPECT_EQ(cub->GetCreatureClassification(), 0);
    // Without a creature record: by race and class, which every row admits.
    EXPECT_EQ(mage->GetSpellSkillLine(kClaw), 6);
    EXPECT_EQ(mage->GetSpellSkillLine(999), 0);
    cub->m_creatureStats = nullptr;
}

// A unit made or charmed by another takes its owner's faction and PVP state
// (unless its own flags rule PVP out); the impact kind comes from the sound
// record.
TEST_F(UnitQueries, OwnersLendFactionAndPVPAndSoundsGiveTheImpact) {
    CGUnit_C* owner = Make(kMage, 3, "Creature\\Whole\\Whole.mdx");
    CGUnit_C* pet = Make(kCub, 3, "Creature\\Whole\\Whole.mdx");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(pet, nullptr);
    owner->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = 77;
    owner->m_unit[UNIT_FIELD_FLAGS] |= 0x1000;
    pet->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = 5;
    pet->m_unit[UNIT_FIELD_FLAGS] &= ~uint32_t(0x1000 | 0x100);
    EXPECT_EQ(pet->GetFactionTemplate(), 5u);
    EXPECT_FALSE(pet->GetPVPEnabled());
    pet->m_unit[UNIT_FIELD_CREATEDBY] = uint32_t(kMage);
    pet->m_unit[UNIT_FIELD_CREATEDBY + 1] = uint32_t(kMage >> 32);
    EXPECT_EQ(pet->GetFactionTemplate(), 77u);
    EXPECT_TRUE(pet->GetPVPEnabled());
    pet->m_unit[UNIT_FIELD_FLAGS] |= 0x100;
    EXPECT_FALSE(pet->GetPVPEnabled());
    pet->m_unit[UNIT_FIELD_FLAGS] &= ~uint32_t(0x100);
    pet->m_unit[UNIT_FIELD_CREATEDBY] = pet->m_unit[UNIT_FIELD_CREATEDBY + 1] = 0;

    const void* kept = pet->m_soundData;
    CreatureSoundDataRec sound{};
    pet->m_soundData = &sound;
    const uint32_t impacts[5] = {0, 8, 7, 9, 0};
    for (int32_t kind = 0; kind < 5; ++kind) {
        sound.m_CreatureImpactType = kind;
        EXPECT_EQ(pet->GetImpactType(), impacts[kind]) << kind;
    }
    pet->m_soundData = kept;
}

// Every player gains experience, whatever its fields; a creature that is
// no pet does not.
TEST_F(UnitQueries, PlayersGainExperience) {
    CGUnit_C* ranger = Make(kRanger, 4, "Creature\\Whole\\Whole.mdx");
    CGUnit_C* mage = Make(kMage, 3, "Creature\\Whole\\Whole.mdx");
    ASSERT_NE(ranger, nullptr);
    ASSERT_NE(mage, nullptr);
    EXPECT_TRUE(ranger->CanGainXP());
    EXPECT_FALSE(mage->CanGainXP());
}
