// What the player answers about itself: skill ranks with bonus and signed
// modifier, spell ranks averaged with the weapon skill and capped by the
// spell's level limit, casting times, the defense skill, resistances and
// their buffs, trivial levels, the relation of a GUID to the active player,
// reach, inventory slots and the away text.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "tests/objects/AbilityRows.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/objwrite/ObjWriter.h"

using objwrite::Field;

namespace {

// The hero is the active player in these tests and the wolf is created by it. The rival is another
// player, the boar belongs to nobody and the satchel is an item GUID with no object behind it.
constexpr uint64_t kHero = 0x0000000000006D01ull;
constexpr uint64_t kRival = 0x0000000000006D02ull;
constexpr uint64_t kWolf = 0xF140000000000C01ull;
constexpr uint64_t kBoar = 0xF130000000000C02ull;
constexpr uint64_t kSatchel = 0x4000000000000C03ull;

// Our spells: a melee strike, a capped one, two timed casts, and the
// passives (fist training for the unarmed subclass, the defense spell).
enum : int32_t { kStrike = 801, kCapped = 802, kChant = 803, kVolley = 804, kFists = 805, kGuard = 806 };

// Links a spell to the skill line whose rank it uses. The remaining fields stay zero.
SkillLineAbilityRec Ability(int32_t id, int32_t line, int32_t spell) {
    SkillLineAbilityRec a{};
    a.m_ID = id;
    a.m_SkillLine = line;
    a.m_Spell = spell;
    return a;
}

// A skill entry's three words: line, rank | max << 16, modifier | bonus << 16.
void Skill(std::vector<Field>& f, uint32_t k, uint32_t line, uint32_t rank, int16_t modifier, uint32_t bonus) {
    f.push_back({"PLAYER_SKILL_INFO_1_1", line, 3 * k});
    f.push_back({"PLAYER_SKILL_INFO_1_1", rank | (300u << 16), 3 * k + 1});
    // The modifier is narrowed to 16 bits before it is widened again. Without that, -9 would fill
    // the upper half with ones and destroy the bonus; with it, the low half is 0xFFF7 and the
    // upper half is free.
    f.push_back({"PLAYER_SKILL_INFO_1_1", uint32_t(uint16_t(modifier)) | (bonus << 16), 3 * k + 2});
}

// Loads small tables, builds an object manager and sends one update with two players and two
// creatures. The tests then ask the objects directly, and some replace a table or a field of their
// own, which the next SetUp() puts right for the tables it loads.
class PlayerQueries : public testing::Test {
protected:
    // GoogleTest runs this once for each suite, not for each test, so the alias suite at the end
    // of the file runs it again.
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    // The tables are loaded before the player module starts and before any unit exists, so nothing
    // created later looks up a missing record.
    void SetUp() override {
        abilityrows::Set();
        auto spell = [](int32_t id, uint32_t attributes) {
            SpellRec s{};
            s.m_ID = id;
            s.m_Attributes = attributes;
            return s;
        };
        SpellRec capped = spell(kCapped, 0);
        // A level limit of 10 caps the spell's rank at 50, five points a level, although its line
        // stands at 100.
        capped.m_MaxLevel = 10;
        SpellRec chant = spell(kChant, 0);
        // The index names the record with ID 5 in the casting time table below, not a position in
        // that table.
        chant.m_CastingTimeIndex = 5;
        // Attribute 0x2 makes this a ranged cast. It shares the chant's line and casting time, so
        // the differing results come from that attribute alone.
        SpellRec volley = spell(kVolley, 0x2);
        volley.m_CastingTimeIndex = 5;
        SpellRec fists = spell(kFists, 0x40);
        fists.m_EquippedItemClass = 2;
        fists.m_EquippedItemSubclassMask = 1u << 2;
        SpellRec guard = spell(kGuard, 0x40);
        // Effect 26 marks the passive whose line, 95, counts as the defense skill.
        guard.m_Effect[0] = 26;
        Reload(g_spellDB, {spell(kStrike, 0x4), capped, chant, volley, fists, guard});
        Reload(g_skillLineAbilityDB, {Ability(1, 44, kStrike), Ability(2, 44, kCapped), Ability(3, 45, kChant),
                                      Ability(4, 45, kVolley), Ability(5, 162, kFists), Ability(6, 95, kGuard)});
        SpellCastTimesRec times{};
        times.m_ID = 5;
        times.m_Base = 1500;
        times.m_PerLevel = 100;
        Reload(g_spellCastTimesDB, {times});
        // Weapons (class 2) with subclasses 0 to 2, the last one unarmed.
        ItemClassRec weapons{};
        weapons.m_classID = 2;
        weapons.m_Flags = 0x1;
        Reload(g_itemClassDB, {weapons});
        std::vector<ItemSubClassRec> subclasses;
        for (int32_t s = 0; s < 3; ++s) {
            ItemSubClassRec rec{};
            rec.m_classID = 2;
            rec.m_subClassID = s;
            // Flag 0x4 marks the unarmed subclass, and just one of the three carries it.
            rec.m_Flags = s == 2 ? 0x4 : 0;
            subclasses.push_back(rec);
        }
        Reload(g_itemSubClassDB, subclasses);
        char error[256];
        ASSERT_TRUE(ClientDBCheckWeaponSubclasses(error, sizeof error)) << error;

        // The shared part comes first, then the manager, which must be current before the update
        // below can create objects in it. TearDown() goes the other way.
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("player_queries_move.txt");
        CGPlayer_C::Initialize();

        std::vector<Field> hero = Player(kHero, 6);
        // Lines are stored in entries 0 to 6 in this order, which is what GetSkillIndex() is later
        // checked against.
        Skill(hero, 0, 44, 100, 0, 0);
        Skill(hero, 1, 162, 60, 0, 0);
        Skill(hero, 2, 45, 20, 0, 0);
        // Rank 5 with modifier -9 totals -4, the case for a sum below zero.
        Skill(hero, 3, 46, 5, -9, 0);
        Skill(hero, 4, 95, 40, 2, 3);
        Skill(hero, 5, 98, 250, -5, 10);  // a language: 250 + 10 - 5
        Skill(hero, 6, 99, 300, 0, 0);    // a line the skill table lacks
        hero.push_back({"UNIT_MOD_CAST_SPEED", 10});
        // The field holds the total, 15, with the buffs already included: 5 up and 3 down leave a
        // base of 13. The third value in each of these rows is the index of the resistance, 2.
        hero.push_back({"UNIT_FIELD_RESISTANCES", 15, 2});
        hero.push_back({"PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE", 5, 2});
        hero.push_back({"PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE", uint32_t(-3), 2});
        hero.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)});
        hero.push_back({"PLAYER_BYTES_2", 0x02});
        // A GUID takes two words, low and high, so slot 20 starts 2 x 20 = 40 words after the
        // first slot. Both words are moved by the same 40.
        std::vector<Field> satchel = objwrite::GuidField("PLAYER_FIELD_INV_SLOT_HEAD", kSatchel);
        satchel[0].word += 2 * 20;
        satchel[1].word += 2 * 20;
        hero.insert(hero.end(), satchel.begin(), satchel.end());
        std::vector<Field> rival = Player(kRival, 60);
        rival.push_back({"UNIT_FIELD_FLAGS", 0x8});
        // The same total as the hero's but without buff words, so the test can tell the two
        // players' answers apart.
        rival.push_back({"UNIT_FIELD_RESISTANCES", 15, 2});
        rival.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(2.0f)});
        objwrite::UpdateWriter w;
        // Only the hero is created with the closing 1, and it is the one the tests treat as the
        // active player.
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        w.Create(4, kRival, objwrite::Movement{}, rival);
        std::vector<Field> wolf = Creature(kWolf, 1);
        // The creator's GUID makes the wolf the hero's pet; the boar gets none.
        std::vector<Field> owner = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero);
        wolf.insert(wolf.end(), owner.begin(), owner.end());
        w.Create(3, kWolf, objwrite::Movement{}, wolf);
        w.Create(3, kBoar, objwrite::Movement{}, Creature(kBoar, 1));
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        // Stops here if the update was refused, rather than letting each test run on a null hero.
        ASSERT_NE(Hero(), nullptr);
    }

    // Undoes SetUp() backwards: player module, movement, manager, then the shared part. The tables
    // aren't freed here, so a test that loads one SetUp() doesn't know must free it itself.
    void TearDown() override {
        UnitSpellSetImports(nullptr);
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }

    // Race is the low byte of UNIT_FIELD_BYTES_0, so 0x0302 makes a player of race 2. The third
    // byte, the sex, is 0.
    static std::vector<Field> Player(uint64_t guid, uint32_t level) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        f.push_back({"UNIT_FIELD_LEVEL", level});
        f.push_back({"UNIT_FIELD_BYTES_0", 0x0302});
        return f;
    }
    // Sets no reach, flags or creator, so a creature made here stays unowned unless the caller
    // adds a creator.
    static std::vector<Field> Creature(uint64_t guid, uint32_t level) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"UNIT_FIELD_HEALTH", 30});
        f.push_back({"UNIT_FIELD_LEVEL", level});
        return f;
    }
    // Changes the level through an ordinary values update, so the object sees it as it would from
    // the server. The object must exist and the type must be its own: 4 for a player, 3 for a
    // creature.
    static void SetLevel(uint64_t guid, uint32_t type, uint32_t level) {
        objwrite::UpdateWriter w;
        w.Values(type, guid, {{"UNIT_FIELD_LEVEL", level}});
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }

    CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }
    CGPlayer_C* Rival() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kRival)); }
    // The cast isn't checked, so the GUID must belong to a unit. The object is looked up again at
    // each call instead of being kept.
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(PlayerQueries, SkillSpellAndCastingRanks) {
    CGPlayer_C* hero = Hero();
    // Inside this test the name Skill means this struct and hides the helper function of the same
    // name.
    struct Skill {
        int32_t line, index, rank;
    };
    for (const Skill& s : {Skill{44, 0, 100}, Skill{162, 1, 60}, Skill{46, 3, 0}, Skill{95, 4, 45}, Skill{77, -1, 0}}) {
        EXPECT_EQ(hero->GetSkillIndex(s.line), s.index) << s.line;
        EXPECT_EQ(hero->GetSkillRank(s.line), s.rank) << s.line;  // a negative total counts as 0
    }
    struct Spell {
        int32_t spell, rank;
        const char* why;
    };
    // For the strike, (100 + 60) / 2 = 80. The capped spell isn't a melee one, so it isn't
    // averaged: 100 is simply cut to 10 x 5 = 50.
    for (const Spell& s : {Spell{kStrike, 80, "a melee spell averages its line (100) with the fists (60)"},
                           Spell{kCapped, 50, "level limit 10 caps at 50"}, Spell{kChant, 20, "the line's rank"},
                           Spell{kVolley, 0, "a ranged spell without a ranged item"}, Spell{999, 0, "no such spell"}}) {
        EXPECT_EQ(hero->GetSpellRank(s.spell), s.rank) << s.why;
    }
    // 1500 + 100 x (20 / 5) = 1900, slowed by 10 %; the ranged cast without
    // its rank is 1500 + 150, and 500 more.
    EXPECT_EQ(hero->GetSpellCastingTime(kChant), 2090);
    // The extra 500 is added after the slowing: 1650 + 500 = 2150, whereas slowing the whole 2000
    // would give 2200.
    EXPECT_EQ(hero->GetSpellCastingTime(kVolley), 2150);
    // The strike names no casting time record and so takes no time.
    EXPECT_EQ(hero->GetSpellCastingTime(kStrike), 0);
    // Starting from -1, which no check below expects, shows that both outputs are really written.
    int32_t rank = -1, modifier = -1;
    EXPECT_EQ(hero->GetDefenseSkillRank(&rank, &modifier), 1);
    // The rank includes the bonus, 40 + 3, while the modifier 2 is returned apart. GetSkillRank()
    // adds all three and gives 45 for the same line.
    EXPECT_EQ(rank, 43);
    EXPECT_EQ(modifier, 2);
    EXPECT_EQ(hero->GetAttackSkillRank(0, &rank, &modifier), 1);  // the fists' line
    EXPECT_EQ(rank, 60);
    EXPECT_EQ(hero->GetAttackSkillRank(2, &rank, &modifier), 0);
    // The failed call still writes the rank; otherwise the 60 from the call before would remain.
    EXPECT_EQ(rank, 0);
}

TEST_F(PlayerQueries, ResistancesRelationsLevelsAndReach) {
    int32_t base, total, notNegative, positive, negative;
    Hero()->GetResistanceAndBuffs(2, &base, &total, &notNegative, &positive, &negative);
    // The base is the total with the buffs taken out again: 15 - 5 + 3 = 13. The negative part
    // keeps its sign.
    EXPECT_EQ(std::vector<int32_t>({base, total, notNegative, positive, negative}),
              std::vector<int32_t>({13, 15, 15, 5, -3}));
    // Another player's buff words are the active player's only.
    Rival()->GetResistanceAndBuffs(2, &base, &total, &notNegative, &positive, &negative);
    EXPECT_EQ(std::vector<int32_t>({base, total, notNegative, positive, negative}),
              std::vector<int32_t>({15, 15, 15, 0, 0}));
    Hero()->GetResistanceAndBuffs(7, &base, &total, &notNegative, &positive, &negative);
    // No resistance is stored at index 7. The output must still be written, or it would keep the
    // rival's 15.
    EXPECT_EQ(total, 0);

    // Here 0 is the player itself, 1 its pet, 6 a hostile player, 8 a creature and 9 no relation.
    // The last covers both a GUID without an object and an item's.
    struct Relation {
        uint64_t guid;
        int32_t affiliation;
    };
    // Without faction rows the two players may attack each other: hostile.
    for (const Relation& r : {Relation{kHero, 0}, Relation{kWolf, 1}, Relation{kRival, 6}, Relation{kBoar, 8},
                              Relation{0x0000000000009999ull, 9}, Relation{kSatchel, 9}}) {
        EXPECT_EQ(CGPlayer_C::GetGUIDAffiliation(r.guid), r.affiliation) << std::hex << r.guid;
    }
    // A hostile player's pet, then both as party members.
    constexpr uint64_t kHound = 0xF140000000000C04ull;
    {
        std::vector<Field> hound = Creature(kHound, 1);
        // Created by the rival, the hound takes its relation from its owner, which gives 7.
        std::vector<Field> owner = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kRival);
        hound.insert(hound.end(), owner.begin(), owner.end());
        objwrite::UpdateWriter w;
        w.Create(3, kHound, objwrite::Movement{}, hound);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    EXPECT_EQ(CGPlayer_C::GetGUIDAffiliation(kHound), 7);
    // Starts from a copy of the current imports, so replacing one callback leaves the others
    // working.
    GAMEUIIMPORTS party = GameUIImports();
    // The callback is a plain function pointer, so the lambda can't capture; kRival is a constant
    // and needs no capture.
    party.isPartyMember = [](uint64_t guid) { return guid == kRival; };
    GameUISetImports(&party);
    EXPECT_EQ(CGPlayer_C::GetGUIDAffiliation(kRival), 2);
    // The hound changes from 7 to 3 without any update to it, so the relation is worked out at
    // each call and not stored on the unit.
    EXPECT_EQ(CGPlayer_C::GetGUIDAffiliation(kHound), 3);
    // The callback is taken out again so that no later check sees the rival as a party member.
    party.isPartyMember = nullptr;
    GameUISetImports(&party);
    // The output separates the two cases that both return true: 1 for the player itself, 0 for its
    // pet.
    int isPlayer = -1;
    EXPECT_TRUE(CGPlayer_C::IsActivePlayerOrPetOrTotem(kHero, &isPlayer));
    EXPECT_EQ(isPlayer, 1);
    EXPECT_TRUE(CGPlayer_C::IsActivePlayerOrPetOrTotem(kWolf, &isPlayer));
    EXPECT_EQ(isPlayer, 0);
    EXPECT_FALSE(CGPlayer_C::IsActivePlayerOrPetOrTotem(kBoar, &isPlayer));

    // Level 6 over a level-1 boar: 5 above the threshold 4 of levels 5 to 9.
    EXPECT_TRUE(CGPlayer_C::UnitIsTrivial(Unit(kBoar)));
    SetLevel(kHero, 4, 5);
    // Now 5 - 1 = 4 only equals the threshold, and a unit is trivial only when the difference
    // exceeds it.
    EXPECT_FALSE(CGPlayer_C::UnitIsTrivial(Unit(kBoar)));
    EXPECT_FALSE(CGPlayer_C::UnitIsTrivial(Rival()));
    EXPECT_FALSE(CGPlayer_C::UnitIsTrivial(nullptr));
    SetLevel(kHero, 4, 80);  // beyond the table: threshold 12
    // 80 - 67 = 13 is above 12, while level 68 below gives exactly 12 and is no longer trivial.
    SetLevel(kBoar, 3, 67);
    EXPECT_TRUE(CGPlayer_C::UnitIsTrivial(Unit(kBoar)));
    SetLevel(kBoar, 3, 68);
    EXPECT_FALSE(CGPlayer_C::UnitIsTrivial(Unit(kBoar)));

    // Both reaches plus 4/3: 1.5 + 2.0 + 1.3333 = 4.8333. The loot reach is 5 % longer, 5.075, and
    // is returned squared, about 25.76, so it can be compared with a squared distance.
    const float reach = 1.5f + 4.0f / 3.0f + 2.0f;
    EXPECT_FLOAT_EQ(CGPlayer_C::GetPlayerCombatReach(kRival), reach);
    EXPECT_FLOAT_EQ(CGPlayer_C::GetPlayerLootReachSq(kRival), (reach * 1.05f) * (reach * 1.05f));
    // The satchel is no unit, so the answer is 0 and not the hero's own share of the reach.
    EXPECT_EQ(CGPlayer_C::GetPlayerCombatReach(kSatchel), 0.0f);
}

TEST_F(PlayerQueries, InventorySlotsAndTheAwayText) {
    EXPECT_EQ(Hero()->FindSlotIndex(kSatchel), 20u);
    EXPECT_EQ(Hero()->FindSlotIndex(0x4000000000000999ull), 255u);
    // Empty slots hold GUID 0, so a plain comparison would report the first free slot. Zero has to
    // be refused like an unknown GUID, with 255.
    EXPECT_EQ(Hero()->FindSlotIndex(0), 255u);
    GameUIRecorder ui;
    // The buffer starts non-empty, so an empty answer shows that the text was written and not just
    // left alone.
    char text[32] = "x";
    Hero()->GetAFKText(text, sizeof text);
    EXPECT_STREQ(text, "CHAT_FLAG_AFK");  // the key stands for its text without an interface
    Hero()->GetDNDText(text, sizeof text);
    EXPECT_STREQ(text, "");
    Rival()->GetAFKText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Hero()->GetNativeSex(), 0);
}

TEST_F(PlayerQueries, LootTrackingRaceAndQuestGivers) {
    CGPlayer_C* hero = Hero();
    CGUnit_C* boar = Unit(kBoar);
    // Each case breaks one condition through its function; the first breaks none and proves that
    // the starting state allows looting.
    struct Loot {
        const char* why;
        std::function<void()> set;
        bool can;
    };
    const std::vector<Loot> loots = {
        {"beside a living player", [] {}, true},
        {"another loot awaited", [&] { hero->m_lootSource = kWolf; }, false},
        {"this one shown already", [&] { hero->m_unitBeingLooted = kBoar; }, false},
        {"falling", [&] { hero->m_move.m_moveFlags |= 0x1000; }, false},
        {"too far", [&] { boar->m_move.m_position = NVeltrax::C3Vector(30.0f, 0.0f, 0.0f); }, false},
    };
    for (const Loot& l : loots) {
        // Puts back everything a case may have changed, so each refusal has a single cause.
        hero->m_lootSource = hero->m_unitBeingLooted = 0;
        hero->m_move.m_moveFlags = 0;
        boar->m_move.m_position = NVeltrax::C3Vector();
        l.set();
        EXPECT_EQ(hero->CanLoot(boar), l.can) << l.why;
    }
    EXPECT_FALSE(hero->CanLoot(nullptr));

    EXPECT_FALSE(hero->CanTrack(boar));
    // Writes the field directly instead of sending an update, since only the query's reading of it
    // matters here.
    boar->m_unit[UNIT_DYNAMIC_FLAGS] = 0x2;
    EXPECT_TRUE(hero->CanTrack(boar));

    EXPECT_FALSE(CGPlayer_C::IsQuestUnit(boar));
    // The quest giver flag alone isn't enough: status 1 still answers no, and only status 3 makes
    // the boar a quest unit.
    boar->m_unit[UNIT_NPC_FLAGS] = 0x2;
    boar->m_questGiverStatus = 1;
    EXPECT_FALSE(CGPlayer_C::IsQuestUnit(boar));
    boar->m_questGiverStatus = 3;
    EXPECT_TRUE(CGPlayer_C::IsQuestUnit(boar));

    // Race 2 speaks language 7, rides at 1.25 and stands in faction group 0x4.
    EXPECT_EQ(hero->GetDefaultLanguage(), 0);
    // Until the race record is loaded the answers fall back to language 0, faction index -1 and
    // scale 1.
    EXPECT_EQ(hero->GetPVPFactionIndex(), -1);
    EXPECT_FLOAT_EQ(hero->GetMountScale(), 1.0f);
    ChrRacesRec race{};
    race.m_ID = 2;
    race.m_BaseLanguage = 7;
    // The faction is reached in two steps: the race names template 33, and that record's group 0x4
    // gives index 0. Both tables are needed.
    race.m_FactionID = 33;
    race.m_MountScale = 1.25f;
    Reload(g_chrRacesDB, {race});
    FactionTemplateRec faction{};
    faction.m_ID = 33;
    faction.m_FactionGroup = 0x4;
    Reload(g_factionTemplateDB, {faction});
    EXPECT_EQ(hero->GetDefaultLanguage(), 7);
    EXPECT_EQ(hero->GetPVPFactionIndex(), 0);
    EXPECT_FLOAT_EQ(hero->GetMountScale(), 1.25f);
    // SetUp() doesn't load these two tables, so the rows would otherwise stay for the following
    // tests.
    g_chrRacesDB.Free();
    g_factionTemplateDB.Free();

    EXPECT_EQ(hero->GetPossessedUnit(), nullptr);
    GameUIRecorder ui;
    hero->OnLevelChange();
    // A level change asks for these two refreshes and nothing else, in this order.
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"refresh 5,0", "refresh 2,0"}));
}

}  // namespace

namespace {

// Our tongues: one learned on a known line, one whose line has no record.
enum : int32_t { kTongue = 811, kMumble = 812 };

TEST_F(PlayerQueries, LanguageSkillFromTheSpellBook) {
    SpellRec tongue{};
    tongue.m_ID = kTongue;
    SpellRec mumble{};
    mumble.m_ID = kMumble;
    Reload(g_spellDB, {tongue, mumble});
    // Replaces the fixture's abilities altogether, so only these two spells lead to a skill line.
    Reload(g_skillLineAbilityDB, {Ability(7, 98, kTongue), Ability(8, 99, kMumble)});
    SkillLineRec line{};
    line.m_ID = 98;
    Reload(g_skillLineDB, {line});
    GameUIRecorder ui;
    // The position is the language and the value its spell; 0 means no spell is known. 999 stands
    // for a spell that no ability mentions.
    ui.languageSpells = {0, kTongue, kMumble, 999};
    struct Case {
        CGPlayer_C* player;
        uint32_t index;
        int result;
        int32_t rank;
        const char* why;
    };
    // The one success is 250 + 10 - 5 = 255. The index 0xFFFFFFFF would be negative as a signed
    // number, so the range check must treat it as unsigned or refuse both ends.
    for (const Case& c :
         {Case{Hero(), 1, 1, 255, "learned: rank, bonus and the signed modifier"}, Case{Hero(), 0, 0, 0, "not learned"},
          Case{Hero(), 2, 0, 0, "its skill line has no record"}, Case{Hero(), 3, 0, 0, "a spell without an ability"},
          Case{Hero(), 4, 0, 0, "an index past the table (from chat or a script)"},
          Case{Hero(), 0xFFFFFFFFu, 0, 0, "a far index"}, Case{Rival(), 1, 0, 0, "only the active player answers"}}) {
        // The rank starts at -1, so the zeros show that each failure writes its output as well as
        // returning 0.
        int32_t rank = -1;
        EXPECT_EQ(c.player->GetLanguageSkill(c.index, &rank), c.result) << c.why;
        EXPECT_EQ(rank, c.rank) << c.why;
    }
    g_skillLineDB.Free();
}

TEST_F(PlayerQueries, GroundClickDropsTheCursorItemOrTheTarget) {
    // The expected lines tell whether the item was dropped, and locked tells whether the target
    // was kept. At most one of the two is given up by a click.
    struct Case {
        uint32_t kind;
        uint64_t item, container;
        std::vector<std::string> lines;
        uint64_t locked;
        const char* why;
    };
    const std::vector<Case> cases = {
        {1, kSatchel, kHero, {"deleteCursorItem"}, kBoar, "an item from a container on the cursor"},
        {1, kSatchel, 0, {}, 0, "an item of no container: the target goes"},
        {1, 0, 0, {}, 0, "an empty cursor: the target goes"},
        {CTerrainClickEvent::KIND_TRACK, kSatchel, kHero, {}, kBoar, "tracking leaves cursor and target"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so neither lines nor cursor contents carry over.
        GameUIRecorder ui;
        ui.locked = kBoar;
        ui.cursorItem = c.item;
        ui.cursorContainer = c.container;
        CTerrainClickEvent click;
        click.kind = c.kind;
        click.point = NVeltrax::C3Vector(3.0f, 4.0f, 0.0f);
        // The click counts as handled in each case, even when tracking leaves everything as it
        // was.
        EXPECT_EQ(CGPlayer_C::OnTerrainClick(click), 1) << c.why;
        EXPECT_EQ(ui.lines, c.lines) << c.why;
        EXPECT_EQ(ui.locked, c.locked) << c.why;
    }
}

TEST_F(PlayerQueries, SpellEventSoundWarnsOfMissingRecords) {
    SpellRec known{};
    known.m_ID = kTongue;
    known.m_SpellVisualID = 951;
    SpellRec blank{};
    blank.m_ID = kMumble;
    // Visual 950 gets no record below, while 951 does, so the two spells differ only in whether
    // their visual can be found.
    blank.m_SpellVisualID = 950;
    Reload(g_spellDB, {known, blank});
    SpellVisualRec visual{};
    visual.m_ID = 951;
    visual.m_Column15 = 77;
    Reload(g_spellVisualDB, {visual});
    // The callback is a function pointer and its lambda can't capture, so the list has to be
    // static. It outlives the test, hence the clearing before each use.
    static std::vector<std::string> s_messages;
    SysMsgEnable(1);
    // Opens the whole range of levels and all categories, so that an absent message means none was
    // sent and not that it was filtered out.
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_messages.push_back(text); });
    struct Case {
        int32_t spell;
        std::vector<std::string> messages;
    };
    // No spell being cast is not an error and gives no message. An unknown spell is reported by
    // its own number, 999, and a missing visual by the visual's number, 950, not the spell's.
    for (const Case& c : {Case{0, {}}, Case{kTongue, {}}, Case{999, {"NOSPELLIDFOUND|999"}},
                          Case{kMumble, {"SPELLVISUALIDNOTFOUND|950"}}}) {
        s_messages.clear();
        Hero()->m_castingSpell = c.spell;
        Hero()->HandleSpellEventSound();
        EXPECT_EQ(s_messages.size(), c.messages.size()) << c.spell;
        // Stops at the shorter list, so a wrong count fails the check above without reading past
        // the end here.
        for (size_t k = 0; k < c.messages.size() && k < s_messages.size(); ++k) {
            // Looks for the text anywhere in the message, so whatever surrounds it may vary.
            EXPECT_NE(s_messages[k].find(c.messages[k]), std::string::npos) << s_messages[k];
        }
    }
    // The player's cast event reaches it through the model's event.
    s_messages.clear();
    Hero()->m_castingSpell = 999;
    Hero()->HandleAnimEvent("$TRD", NVeltrax::C3Vector(), 0);
    EXPECT_EQ(s_messages.size(), 1u);
    // Takes the callback out again, so messages from later tests aren't collected here.
    SysMsgSetCallback(nullptr);
    Hero()->m_castingSpell = 0;
    g_spellVisualDB.Free();
}

}  // namespace

namespace {

// The unit's own spell rank and virtual items are a creature's: the player
// answers with its own, and asking the unit's of a player is a fault of
// the caller that ends the client.
using PlayerQueriesDeathTest = PlayerQueries;

// GoogleTest runs suites whose names end in DeathTest before the others. The alias gives this test
// the same fixture under such a name.
TEST_F(PlayerQueriesDeathTest, TheUnitsOwnAnswersAreNeverAskedOfAPlayer) {
    CGPlayer_C* hero = Hero();
    // The qualified name picks the unit's version over the player's. The call dies in a child
    // process, so the hero here is unharmed, and the pattern must match the failed check's text,
    // with its brackets escaped.
    EXPECT_DEATH(hero->CGUnit_C::GetSpellRank(kChant), "IsA\\(TYPE_PLAYER\\)");
    EXPECT_DEATH(hero->CGUnit_C::GetVirtualItem(0, false), "IsA\\(TYPE_PLAYER\\)");
    // The ordinary call reaches the player's version, which answers from the skill line's rank.
    EXPECT_EQ(hero->GetSpellRank(kChant), 20);
    // A creature has no skill lines; its rank comes from its level, 1 x 5 = 5, well below the
    // spell's cap of 50.
    EXPECT_EQ(Unit(kBoar)->GetSpellRank(kCapped), 5);
    // For a creature the call is allowed, and an empty slot gives null.
    EXPECT_EQ(Unit(kBoar)->GetVirtualItem(0, false), nullptr);
}

}  // namespace
