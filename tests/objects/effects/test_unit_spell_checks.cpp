// Whether the active player or its pet may cast a spell now: one table of
// cases (the caster's state and the spell's columns -> allowed, or the
// reason reported), then the known-spell, ability row and higher-rank
// questions.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "map/MapEntity.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tests/map/MapObjFiles.h"
#include "tests/objects/AbilityRows.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/objwrite/ObjWriter.h"

using objwrite::Field;

namespace {

constexpr uint64_t kHero = 0x0000000000007E01ull;
constexpr uint64_t kWolf = 0xF140000000000E02ull;
constexpr uint64_t kCharm = 0xF130000000000E03ull;
constexpr uint64_t kSatchel = 0x4000000000000E04ull;

// Our spells: the one every case casts, a spell the others teach, a rank
// chain (kRank1 -> kRank2 -> kRank3), two spells whose chain loops, and the
// wolf's bite.
enum : int32_t {
    // The failure lines expected by the first table spell this id out as "failed 901", so the two
    // must change together.
    kCast = 901,
    kTaught = 902,
    kRank1 = 903,
    kRank2 = 904,
    kRank3 = 905,
    kLoopA = 906,
    kLoopB = 907,
    kBite = 908,
    // Never loaded into g_spellDB, yet still below kKnownBits: Know(999) sets bit 7 of byte 124,
    // the very last bit of the book.
    kNoRecord = 999
};
constexpr int32_t kWolfFamily = 7;
constexpr int32_t kBeastLine = 208;
// Must stay a multiple of 8, because the book holds kKnownBits / 8 bytes: 1000 bits make 125
// bytes.
constexpr uint32_t kKnownBits = 1000;

const char* const kTaughtName = "Ember Lore";

// What the spells module and the game clock answer, per case; where mounts
// are not allowed the hero stands in the fixture building's hall.
struct SpellWorld {
    bool spellCooldown = false;
    bool itemCooldown = false;
    int32_t cost = 0;
    uint32_t cancels = 0;  // bit per SPELLCANCELKIND
    // Not answered through an import. The table's loop turns it into the hero's m_worldObject,
    // either null or the hall.
    bool mountsAllowed = true;
    // Noon, so a day-only spell passes and a night-only spell is refused unless a case sets
    // another time.
    int32_t minutes = 12 * 60;
    std::vector<uint8_t> known = std::vector<uint8_t>(kKnownBits / 8);
    int32_t petSpells[UNIT_PET_SPELL_SLOTS] = {};
    // Filled by spellFailed and petTameFailure in the order they are called, which lets a case
    // check that a tame failure comes before the general one.
    std::vector<std::string> reports;
};
// The import lambdas capture nothing and reach the current case's answers through this pointer, so
// it must be set whenever one of them can be called. It borrows from the fixture's m_world.
SpellWorld* s_world = nullptr;

// There is no bounds check, so the id must lie in 0..kKnownBits - 1. For 902 the byte is 902 >> 3
// = 112 and the bit 902 & 7 = 6, which gives the mask 0x40.
void Know(int32_t spell) { s_world->known[uint32_t(spell) >> 3] |= uint8_t(1u << (spell & 7)); }

UNITSPELLIMPORTS Imports() {
    UNITSPELLIMPORTS imports;
    imports.spellOnCooldown = [](int32_t, int) { return s_world->spellCooldown; };
    imports.itemOnCooldown = [](int32_t) { return s_world->itemCooldown; };
    imports.manaCost = [](const SpellRec*, int) { return s_world->cost; };
    imports.spellFailed = [](int32_t spell, uint32_t reason, int32_t a, int32_t b) {
        s_world->reports.push_back("failed " + std::to_string(spell) + " " + std::to_string(reason) + " " +
                                   std::to_string(a) + " " + std::to_string(b));
    };
    imports.petTameFailure = [](uint32_t reason) { s_world->reports.push_back("tame " + std::to_string(reason)); };
    imports.cancels = [](const SpellRec*, SPELLCANCELKIND kind) { return ((s_world->cancels >> kind) & 1u) != 0; };
    // The wolf counts as the player's pet whatever the hero's summon field holds. kCharm is never
    // named here, so it stays a unit that is neither the player nor its pet.
    imports.playerPet = [] { return kWolf; };
    imports.knownSpellBits = [](uint32_t* bits) -> const uint8_t* {
        *bits = kKnownBits;
        // Points into the live SpellWorld. The table's loop assigns a new value into the same
        // object, so s_world keeps pointing at the current case's book.
        return s_world->known.data();
    };
    imports.petSpells = []() -> const int32_t* { return s_world->petSpells; };
    imports.gameMinutesOfDay = [](int32_t* minutes) {
        *minutes = s_world->minutes;
        return true;
    };
    return imports;
}

// Everything else is zero, so the record carries no effect, condition or restriction, and a case
// sets only the columns it is about.
SpellRec Spell(int32_t id) {
    SpellRec s{};
    s.m_ID = id;
    s.m_PowerType = 0;
    return s;
}

// A replacedBy of 0 ends the rank chain; another value names the spell that follows this one.
SkillLineAbilityRec Ability(int32_t id, int32_t line, int32_t spell, int32_t replacedBy) {
    SkillLineAbilityRec a{};
    a.m_ID = id;
    a.m_SkillLine = line;
    a.m_Spell = spell;
    a.m_SupercededBySpell = replacedBy;
    return a;
}

class UnitSpellChecks : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    // The tables are filled before the managers start, the objects then arrive in one update
    // message, and the spell imports are installed last, once s_world has something to answer
    // from.
    void SetUp() override {
        SpellRec taught = Spell(kTaught);
        // Every entry gets the same text, so the expected "Ember Lore" does not depend on which
        // entry the name lookup reads.
        for (const char*& text : taught.m_Name.m_text) {
            text = kTaughtName;
        }
        Reload(g_spellDB, {Spell(kCast), taught, Spell(kRank1), Spell(kRank2), Spell(kRank3), Spell(kBite)});
        Reload(g_skillLineAbilityDB,
               {Ability(1, 6, kRank1, kRank2), Ability(2, 6, kRank2, kRank3), Ability(3, 6, kRank3, 0),
                Ability(4, 6, kLoopA, kLoopB), Ability(5, 6, kLoopB, kLoopA), Ability(6, kBeastLine, kBite, 0)});
        // Form 1 is a true shapeshift, form 2 is not.
        SpellShapeshiftFormRec bear{}, aquatic{};
        bear.m_ID = 1;
        aquatic.m_ID = 2;
        aquatic.m_Flags = 0x1;
        Reload(g_spellShapeshiftFormDB, {bear, aquatic});
        CreatureFamilyRec family{};
        family.m_ID = kWolfFamily;
        // The first line is left at 0 so that finding the bite proves the lookup goes on to the
        // family's second line.
        family.m_SkillLine[0] = 0;
        family.m_SkillLine[1] = kBeastLine;
        Reload(g_creatureFamilyDB, {family});

        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unit_spell_checks_move.txt");
        CGPlayer_C::Initialize();

        objwrite::UpdateWriter w;
        std::vector<Field> hero = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        hero.push_back({"OBJECT_FIELD_TYPE", 25});
        hero.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        hero.push_back({"UNIT_FIELD_LEVEL", 10});
        hero.push_back({"UNIT_FIELD_BYTES_0", 0x0302});
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        // Both creatures are built alike. What makes the wolf a pet is the playerPet import, and
        // what gives it abilities is the family in m_wolfStats.
        for (uint64_t guid : {kWolf, kCharm}) {
            std::vector<Field> creature = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
            creature.push_back({"OBJECT_FIELD_TYPE", 9});
            creature.push_back({"UNIT_FIELD_LEVEL", 10});
            w.Create(3, guid, objwrite::Movement{}, creature);
        }
        std::vector<Field> satchel = objwrite::GuidField("OBJECT_FIELD_GUID", kSatchel);
        satchel.push_back({"OBJECT_FIELD_TYPE", 3});
        satchel.push_back({"OBJECT_FIELD_ENTRY", 4401});
        w.Create(1, kSatchel, objwrite::Movement{}, satchel);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use these
        // objects without checking for null again.
        ASSERT_NE(Unit(kHero), nullptr);
        ASSERT_NE(Unit(kWolf), nullptr);
        ASSERT_NE(OBJECT_PTR(kSatchel), nullptr);

        m_world = std::make_unique<SpellWorld>();
        s_world = m_world.get();
        UNITSPELLIMPORTS imports = Imports();
        // Has to follow the assignment of s_world, since the lambdas read through it without a
        // null check.
        UnitSpellSetImports(&abilityrows::With(imports));
        m_wolfStats.m_family = kWolfFamily;
        // The unit only borrows the stats from the fixture, so a test can change
        // m_wolfStats.m_family and the unit sees it at once.
        Unit(kWolf)->m_creatureStats = &m_wolfStats;
    }

    void TearDown() override {
        // The stats belong to the fixture, so the unit lets go of them before the object manager
        // destroys it.
        Unit(kWolf)->m_creatureStats = nullptr;
        // Taken out before s_world is cleared, so that no lambda can be called with a null world
        // during the shutdown below.
        UnitSpellSetImports(nullptr);
        s_world = nullptr;
        // From here on the steps undo SetUp in reverse: player, movement, then the object manager
        // and its shared part.
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }

    // Each caster starts standing, unmounted, out of water, alive with 100
    // health and 50 of its first power.
    void Reset(CGUnit_C* unit) {
        unit->m_unit[UNIT_FIELD_HEALTH] = 100;
        // Only the first power is reset. Another power keeps what an earlier case wrote, so a case
        // that depends on one has to set it itself.
        unit->m_unit[UNIT_FIELD_POWER1] = 50;
        unit->m_unit[UNIT_FIELD_FLAGS] = 0;
        unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 0;
        unit->m_unit[UNIT_FIELD_AURASTATE] = 0;
        // Clears three things the cases pack into this word: the stand state in the low byte, the
        // form id from bit 16, and the stealth bit in the top byte.
        unit->m_unit[UNIT_FIELD_BYTES_1] = 0;
        // Four words are two GUIDs, the charm and then the summon. One left over from an earlier
        // case would make a later summon or charm spell fail.
        for (uint32_t w = 0; w < 4; ++w) {
            unit->m_unit[UNIT_FIELD_CHARM + w] = 0;
        }
        // With -1 there is no local stand state and the unit's field decides; 0 or more overrides
        // the field.
        unit->m_localStandState = -1;
        unit->m_sheathed = 0;
        unit->m_move.m_moveFlags = 0;
    }

    // The cast does not check the type, so the GUID must be that of a unit. An object that is not
    // there gives null.
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); }
    CGItem_C* Satchel() { return static_cast<CGItem_C*>(OBJECT_PTR(kSatchel)); }

    ClntObjMgr* m_mgr = nullptr;
    // Owns the answers that s_world points at; each test starts with a new one.
    std::unique_ptr<SpellWorld> m_world;
    CreatureStats_C m_wolfStats;
    GameUIRecorder m_ui;
};

// A GUID takes two fields, low word first: kWolf puts 0x00000E02 at index and 0xF1400000 at index
// + 1.
void SetGuid(CGUnit_C* u, uint32_t index, uint64_t guid) {
    u->m_unit[index] = uint32_t(guid);
    u->m_unit[index + 1] = uint32_t(guid >> 32);
}

TEST_F(UnitSpellChecks, FirstFailedConditionIsReportedInOrder) {
    using Setup = std::function<void(SpellRec&, CGUnit_C*, SpellWorld&)>;
    // A case describes only how it differs from the state Reset leaves and from an empty spell
    // record.
    struct Case {
        const char* why;
        Setup setup;
        // Makes the wolf the caster instead of the hero; setup is then handed the wolf.
        bool pet = false;
        bool item = false;
        // Empty means the cast is allowed. Interface lines always follow the reports here, so the
        // list does not tell which of the two kinds came first.
        std::vector<std::string> expected = {};  // reports, then interface lines
    };
    // The last two arguments are -1 in every failure this table expects.
    const auto failed = [](uint32_t reason) { return "failed 901 " + std::to_string(reason) + " -1 -1"; };
    const Case cases[] = {
        {"nothing stands in the way", [](SpellRec&, CGUnit_C*, SpellWorld&) {}},
        // cooldowns and cost
        {"the spell cooling down", [](SpellRec&, CGUnit_C*, SpellWorld& w) { w.spellCooldown = true; }, false, false,
         {failed(46)}},
        {"the item cooling down", [](SpellRec&, CGUnit_C*, SpellWorld& w) { w.itemCooldown = true; }, false, true,
         {failed(29)}},
        {"from an item: the spell's cooldown and cost do not count",
         [](SpellRec&, CGUnit_C*, SpellWorld& w) {
             // Either setting alone would refuse a plain cast, with reason 46 for the cooldown and
             // 61 for a cost of 1000 against 50 power. Cast from the satchel, both are ignored.
             w.spellCooldown = true;
             w.cost = 1000;
         },
         false, true},
        {"more power than the unit has", [](SpellRec&, CGUnit_C*, SpellWorld& w) { w.cost = 51; }, false, false,
         {failed(61)}},
        {"exactly the power the unit has", [](SpellRec&, CGUnit_C*, SpellWorld& w) { w.cost = 50; }},
        {"the second power",
         [](SpellRec& s, CGUnit_C* u, SpellWorld& w) {
             // Power type 1 reads the word after UNIT_FIELD_POWER1. The cost of 20 exceeds the 10
             // there, though the first power's 50 would have paid it.
             s.m_PowerType = 1;
             u->m_unit[UNIT_FIELD_POWER1 + 1] = 10;
             w.cost = 20;
         },
         false, false, {failed(61)}},
        {"a health cost above the health; the stun after it is not looked at",
         [](SpellRec& s, CGUnit_C* u, SpellWorld& w) {
             // Type -2 charges health, so the cost of 101 is held against the 100 that Reset
             // gives.
             s.m_PowerType = -2;
             w.cost = 101;
             // On its own this flag gives reason 80. Only 61 is expected, which shows that the
             // checks stop at the first failure.
             u->m_unit[UNIT_FIELD_FLAGS] = 0x40000;
         },
         false, false, {failed(61)}},
        {"a power type beyond the unit's powers costs what the unit cannot have",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             // The type must not be used as an index past the unit's powers; even a cost of 1 is
             // refused as too much.
             s.m_PowerType = 9;
             w.cost = 1;
         },
         false, false, {failed(61)}},
        // effects
        {"teaching a spell the player knows",
         [](SpellRec& s, CGUnit_C*, SpellWorld&) {
             // The teaching cases use effect slots 1, 0 and 2 in turn, so a check that skipped one
             // of the three would be noticed.
             s.m_Effect[1] = 36;
             s.m_EffectTriggerSpell[1] = kTaught;
             Know(kTaught);
         },
         false, false, {"error 44 Ember Lore"}},
        {"teaching a spell the pet has",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Effect[0] = 36;
             s.m_EffectTriggerSpell[0] = kTaught;
             // A place deep in the list, with zeros before it: an empty entry must not end the
             // search.
             w.petSpells[700] = kTaught;
         },
         true, false, {"error 44 Ember Lore"}},
        {"teaching a known spell without a record",
         [](SpellRec& s, CGUnit_C*, SpellWorld&) {
             s.m_Effect[2] = 36;
             // The spell is known but has no row in g_spellDB, so the message falls back to
             // UNKNOWN for the name.
             s.m_EffectTriggerSpell[2] = kNoRecord;
             Know(kNoRecord);
         },
         false, false, {"error 44 UNKNOWN"}},
        {"teaching a spell the player lacks",
         [](SpellRec& s, CGUnit_C*, SpellWorld&) {
             s.m_Effect[0] = 36;
             s.m_EffectTriggerSpell[0] = kTaught;
         }},
        {"a summon while a charm is held",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Effect[0] = 28;
             SetGuid(u, UNIT_FIELD_CHARM, kCharm);
             // Both GUIDs are set and the reason is 1, not 2, so the charm is looked at before the
             // summon.
             SetGuid(u, UNIT_FIELD_SUMMON, kWolf);
         },
         false, false, {failed(1)}},
        {"a charm aura while a summon is held",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_EffectAura[2] = 2;
             SetGuid(u, UNIT_FIELD_SUMMON, kWolf);
         },
         false, false, {failed(2)}},
        {"a possess aura whose spell skips the charm check",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_EffectAura[0] = 6;
             // This bit is what lets the cast through: the charm set below would otherwise block a
             // possess aura.
             s.m_AttributesEx = 0x01;
             SetGuid(u, UNIT_FIELD_CHARM, kCharm);
         }},
        {"aimed at a pet without one", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_ImplicitTargetB[1] = 5; }, false,
         false, {failed(60)}},
        {"aimed at the pet with one",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_ImplicitTargetA[0] = 5;
             // The summon field decides here, not the playerPet import: the case before leaves the
             // field empty and fails although the import still names the wolf.
             SetGuid(u, UNIT_FIELD_SUMMON, kWolf);
         }},
        // condition flags
        {"weapons sheathed",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_AuraInterruptFlags = 0x200;
             u->m_sheathed = 1;
         },
         false, false, {failed(51)}},
        {"weapons sheathed, by the second condition word",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             // Two bits are set, 0x04 and 0x40. The next case drops 0x40 and the second condition
             // word stops counting.
             s.m_AttributesEx = 0x44;
             s.m_ChannelInterruptFlags = 0x200;
             u->m_sheathed = 1;
         },
         false, false, {failed(51)}},
        {"the second condition word without its attribute",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_AttributesEx = 0x04;
             s.m_ChannelInterruptFlags = 0x200;
             u->m_sheathed = 1;
         }},
        {"only mounted, on foot", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_AuraInterruptFlags = 0x40; }, false,
         false, {failed(65)}},
        {"mounted", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 3001; }, false,
         false, {failed(45)}},
        {"mounted, castable mounted",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x01000000;
             // This bit demands a mount, while the attribute above permits casting on one; the
             // display id satisfies both.
             s.m_AuraInterruptFlags = 0x40;
             u->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 3001;
         }},
        {"sitting by the local stand state", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_localStandState = 1; },
         false, false, {failed(48)}},
        {"sitting by the field",
         [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_BYTES_1] = 3; }, false, false,
         {failed(48)}},
        {"the local stand state over the field",
         [](SpellRec&, CGUnit_C* u, SpellWorld&) {
             u->m_unit[UNIT_FIELD_BYTES_1] = 3;
             // 0 is a real local state, standing, and wins over the sitting value in the field.
             // Only -1 would let the field through.
             u->m_localStandState = 0;
         }},
        {"sitting, castable so",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x08000000;
             u->m_localStandState = 1;
         }},
        // day and night
        {"day only at 5:29",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Attributes = 0x1000;
             // 329 minutes, the last minute of the night; the next case, at 330, is the first of
             // the day.
             w.minutes = 5 * 60 + 29;
         },
         false, false, {failed(63)}},
        {"day only at 5:30",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Attributes = 0x1000;
             w.minutes = 5 * 60 + 30;
         }},
        {"day only at 21:00",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Attributes = 0x1000;
             w.minutes = 21 * 60;
         },
         false, false, {failed(63)}},
        {"night only at 12:00", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_Attributes = 0x2000; }, false, false,
         {failed(66)}},
        {"night only at 21:00",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Attributes = 0x2000;
             // Minute 1260 is refused to a day-only spell and allowed to a night-only one, so day
             // runs from 330 up to but not including 1260, with no gap or overlap.
             w.minutes = 21 * 60;
         }},
        // water and movement
        {"only under water, on land", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_AuraInterruptFlags = 0x100; },
         false, false, {failed(70)}},
        {"only above water, swimming",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_AuraInterruptFlags = 0x80;
             u->m_move.m_moveFlags = 0x100000;
         },
         false, false, {failed(62)}},
        {"only under water, swimming",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_AuraInterruptFlags = 0x100;
             u->m_move.m_moveFlags = 0x100000;
         }},
        {"moving",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_InterruptFlags = 0x01;
             u->m_move.m_moveFlags = 0x1000;
         },
         false, false, {failed(35)}},
        {"moving, castable so",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_InterruptFlags = 0x01;
             s.m_AttributesExB = 0x20;
             u->m_move.m_moveFlags = 0x1;
         }},
        // shapeshift forms
        {"not in a true form: in the bear",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x10000;
             // The form id sits in the third byte. Form 1 has no flags in its record and so counts
             // as a true shapeshift.
             u->m_unit[UNIT_FIELD_BYTES_1] = 1u << 16;
         },
         false, false, {failed(47)}},
        {"not in a true form: in a form that is not one",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x10000;
             u->m_unit[UNIT_FIELD_BYTES_1] = 2u << 16;
         }},
        {"a stance spell outside its stance",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             // Form n is bit n - 1 of the mask: 0x1 lists form 1 while the unit is in form 2,
             // whose bit is 0x2.
             s.m_ShapeshiftMask = 0x1;
             u->m_unit[UNIT_FIELD_BYTES_1] = 2u << 16;
         },
         false, false, {failed(68)}},
        {"a stance spell in its stance",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_ShapeshiftMask = 0x2;
             u->m_unit[UNIT_FIELD_BYTES_1] = 2u << 16;
         }},
        {"a stance spell castable outside the list, out of a true form",
         [](SpellRec& s, CGUnit_C*, SpellWorld&) {
             s.m_ShapeshiftMask = 0x1;
             s.m_AttributesExB = 0x80000;
         }},
        // stealth, combat, aura state, mounts, taming
        {"stealth only, seen", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_Attributes = 0x20000; }, false, false,
         {failed(69)}},
        {"stealth only, stealthed",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x20000;
             u->m_unit[UNIT_FIELD_BYTES_1] = 0x02u << 24;
         }},
        {"not in combat, fighting",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_Attributes = 0x10000000;
             // The reason for this one is 0, so 0 is a genuine failure and cannot be read as
             // "nothing wrong".
             u->m_unit[UNIT_FIELD_FLAGS] = 0x80000;
         },
         false, false, {failed(0)}},
        {"the caster aura state missing",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_CasterAuraState = 3;
             // State n is bit n - 1, so state 3 needs 0x4. The 0x3 here sets only states 1 and 2.
             u->m_unit[UNIT_FIELD_AURASTATE] = 0x3;
         },
         false, false, {failed(12)}},
        {"the caster aura state set",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_CasterAuraState = 3;
             u->m_unit[UNIT_FIELD_AURASTATE] = 0x4;
         }},
        {"a caster aura state beyond the field's bits", [](SpellRec& s, CGUnit_C*, SpellWorld&) {
             // State 40 would mean bit 39 of a 32-bit field. Shifting that far is undefined in
             // C++, so the state has to be refused before the shift.
             s.m_CasterAuraState = 40;
         }, false, false, {failed(12)}},
        {"a mount where mounts are not allowed",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Effect[1] = 6;
             s.m_EffectAura[1] = 78;
             w.mountsAllowed = false;
         },
         false, false, {failed(59)}},
        {"a mount aura on the pet asks nothing of the mount rules",
         [](SpellRec& s, CGUnit_C*, SpellWorld& w) {
             s.m_Effect[1] = 6;
             s.m_EffectAura[1] = 78;
             // The hero still stands in the hall in this case, but the caster is the wolf, so its
             // mount aura goes through.
             w.mountsAllowed = false;
         },
         true},
        {"taming with a tamed pet",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_AttributesExB = 0x10000;
             // The cast to a player holds because this case leaves pet false, so the unit is the
             // hero. Two reports are expected, the tame failure first.
             static_cast<CGPlayer_C*>(u)->m_playerData[PLAYER_FIELD_BYTES] = 0x01u << 16;
         },
         false, false, {"tame 2", failed(16)}},
        {"taming without a pet", [](SpellRec& s, CGUnit_C*, SpellWorld&) { s.m_AttributesExB = 0x10000; }},
        // what the unit suffers
        {"stunned", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_FLAGS] = 0x40000; }, false, false,
         {failed(80)}},
        {"stunned, the spell breaks stuns",
         [](SpellRec&, CGUnit_C* u, SpellWorld& w) {
             u->m_unit[UNIT_FIELD_FLAGS] = 0x40000;
             w.cancels = 1u << SPELLCANCEL_STUN;
         }},
        {"silenced, a spell silence prevents",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_PreventionType = 1;
             // Silence and pacify are both on; the prevention type picks which one counts. Type 1
             // gives 76 here, and the same flags with type 2 give 72 below.
             u->m_unit[UNIT_FIELD_FLAGS] = 0x2000 | 0x20000;
         },
         false, false, {failed(76)}},
        {"silenced, a spell silence does not prevent",
         [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_FLAGS] = 0x2000; }},
        {"pacified, a spell pacify prevents",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_PreventionType = 2;
             u->m_unit[UNIT_FIELD_FLAGS] = 0x2000 | 0x20000;
         },
         false, false, {failed(72)}},
        {"pacified, the spell cancels it",
         [](SpellRec& s, CGUnit_C* u, SpellWorld& w) {
             s.m_PreventionType = 2;
             u->m_unit[UNIT_FIELD_FLAGS] = 0x20000;
             w.cancels = 1u << SPELLCANCEL_PACIFY;
         }},
        {"fleeing", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_FLAGS] = 0x800000 | 0x400000; },
         false, false, {failed(21)}},
        {"confused", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_FLAGS] = 0x400000; }, false,
         false, {failed(15)}},
        {"the pet confused", [](SpellRec&, CGUnit_C* u, SpellWorld&) { u->m_unit[UNIT_FIELD_FLAGS] = 0x400000; }, true,
         false, {failed(15)}},
        {"dead: no stun, silence, pacify, fear or confusion counts",
         [](SpellRec& s, CGUnit_C* u, SpellWorld&) {
             s.m_PreventionType = 1;
             // Zero health makes the five flags below irrelevant, and the cast is allowed. Reset
             // brings the unit back to 100 for the next user.
             u->m_unit[UNIT_FIELD_HEALTH] = 0;
             u->m_unit[UNIT_FIELD_FLAGS] = 0x40000 | 0x2000 | 0x20000 | 0x800000 | 0x400000;
         }},
    };
    // A building's hall allows no mounts; the open land around it does.
    CMapObjDef* building = mapobjtest::OpenBuildingMap(NVeltrax::C3Vector(100, 100, 0));
    // These parameters are shared by the whole program, so the old value is kept and put back
    // after the loop.
    const uint32_t enables = MapWorldParams().enables;
    MapWorldParams().enables |= 0x100;
    std::optional<CMapEntity> hallStore(std::in_place);  // ends before the map does
    CMapEntity& hall = *hallStore;
    hall.position = NVeltrax::C3Vector(105, 105, 0.5f);
    hall.Update();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CGUnit_C* unit = Unit(c.pet ? kWolf : kHero);
        Reset(unit);
        // Reset touches only unit fields, so the tamed-pet bit a case may have written into the
        // player's data is cleared here.
        static_cast<CGPlayer_C*>(Unit(kHero))->m_playerData[PLAYER_FIELD_BYTES] = 0;
        *m_world = SpellWorld{};
        m_ui.lines.clear();
        SpellRec spell = Spell(kCast);
        // Runs after everything is cleared, or its changes would be lost, and before the next
        // line, which reads the mountsAllowed it may have set.
        c.setup(spell, unit, *m_world);
        Unit(kHero)->m_worldObject = m_world->mountsAllowed ? nullptr : &hall;
        const bool allowed = unit->CheckAndReportSpellInhibitFlags(&spell, c.item ? Satchel() : nullptr);
        std::vector<std::string> seen = m_world->reports;
        seen.insert(seen.end(), m_ui.lines.begin(), m_ui.lines.end());
        // Ties the answer to the reports: a cast refused without a word, or allowed with a
        // complaint, fails the case.
        EXPECT_EQ(allowed, c.expected.empty());
        EXPECT_EQ(seen, c.expected);
    }
    // The hero must let go of the hall before the entity is unlinked and destroyed.
    Unit(kHero)->m_worldObject = nullptr;
    hall.Unlink();
    MapWorldParams().enables = enables;
    hallStore.reset();
    mapobjtest::CloseBuildingMap(building);
}

TEST_F(UnitSpellChecks, AMissingRecordIsRefusedAndAnEmptyTableRefusesNothing) {
    CGUnit_C* hero = Unit(kHero);
    Reset(hero);
    // A null record is refused before anything is reported, unlike every refusal in the table
    // above.
    EXPECT_FALSE(hero->CheckAndReportSpellInhibitFlags(nullptr, nullptr));
    EXPECT_TRUE(m_world->reports.empty());
    // Without the spells module: no cooldown, no cost, the day-only spell at
    // any hour, and no pet to know anything.
    UnitSpellSetImports(nullptr);
    SpellRec spell = Spell(kCast);
    spell.m_Attributes = 0x1000;
    // -1 is neither the health type nor a power slot, and with no cost to pay it must not block
    // the cast.
    spell.m_PowerType = -1;
    EXPECT_TRUE(hero->CheckAndReportSpellInhibitFlags(&spell, nullptr));
    EXPECT_FALSE(hero->IsSpellKnown(kTaught));
    EXPECT_FALSE(Unit(kWolf)->IsSpellKnown(kTaught));
}

TEST_F(UnitSpellChecks, KnownSpellsAbilitiesAndHigherRanks) {
    Know(kRank1);
    Know(kTaught);
    // The last slot, so a search that stopped one short would miss the bite.
    m_world->petSpells[UNIT_PET_SPELL_SLOTS - 1] = kBite;
    CGUnit_C* hero = Unit(kHero);
    CGUnit_C* wolf = Unit(kWolf);
    struct Known {
        CGUnit_C* unit;
        int32_t spell;
        bool known;
        const char* why;
    };
    // Id 1000 is the first past the book and would read byte 125 of 125; -1 would become a huge
    // index. Both must answer false before the array is touched.
    for (const Known& k :
         {Known{hero, kTaught, true, "a bit of the player's book"}, Known{hero, kRank2, false, "a clear bit"},
          Known{hero, int32_t(kKnownBits), false, "beyond the book's bits"}, Known{hero, -1, false, "a negative id"},
          Known{hero, kBite, false, "the pet's spell"}, Known{wolf, kBite, true, "the last entry of the pet's list"},
          Known{wolf, kTaught, false, "the player's spell"},
          Known{Unit(kCharm), kBite, false, "a unit neither the player nor its pet"}}) {
        EXPECT_EQ(k.unit->IsSpellKnown(k.spell), k.known) << k.why;
    }

    // The player by race and class, the wolf through its family's second line.
    const SkillLineAbilityRec* rank1 = hero->LookupAbility(kRank1);
    ASSERT_NE(rank1, nullptr);
    EXPECT_EQ(rank1->m_ID, 1);
    const SkillLineAbilityRec* bite = wolf->LookupAbility(kBite);
    ASSERT_NE(bite, nullptr);
    EXPECT_EQ(bite->m_SkillLine, kBeastLine);
    EXPECT_EQ(wolf->LookupAbility(kRank1), nullptr);
    // No family record has id 99, so the wolf loses its skill lines, and the bite found a moment
    // ago is no longer found.
    m_wolfStats.m_family = 99;
    EXPECT_EQ(wolf->LookupAbility(kBite), nullptr);

    // kRank1 -> kRank2 -> kRank3: only kRank1 known, then kRank3 too.
    EXPECT_FALSE(hero->IsSpellSuperceded(kRank1));
    // kRank2 stays unknown, so the walk from kRank1 has to go past it to reach kRank3.
    Know(kRank3);
    EXPECT_TRUE(hero->IsSpellSuperceded(kRank1));
    // kRank2 is not known itself, yet it counts as superceded: the question looks only at the
    // ranks above.
    EXPECT_TRUE(hero->IsSpellSuperceded(kRank2));
    EXPECT_FALSE(hero->IsSpellSuperceded(kRank3));
    // A chain that loops ends.
    EXPECT_FALSE(hero->IsSpellSuperceded(kLoopA));
}

}  // namespace
