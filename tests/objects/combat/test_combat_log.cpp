// The combat log between the player, its pet, a party member, a rival
// player with its pet and a few creatures placed at chosen distances: which
// key, chat type and line each event gives, the range rules, missing
// texts, the world-server messages the combat log reads, and the
// combat-log file when the player switches it on.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Quarn.h"
#include "base/os/File.h"
#include "db/ClientDB.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameUIRecorder.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using objwrite::Field;

// The upper 32 bits of a guid tell Place what to create: zero there makes a player, anything else
// a unit. So 0x10 becomes a player, while 0xF130000000000101 shifted right by 32 gives 0xF1300000
// and becomes a unit. A new constant has to follow the same split.
constexpr uint64_t kHero = 0x10;                  // the active player
constexpr uint64_t kMate = 0x30;                  // in the hero's party
constexpr uint64_t kRival = 0x40;                 // a hostile player
constexpr uint64_t kPet = 0xF140000000000020ull;  // the hero's pet
constexpr uint64_t kRivalPet = 0xF140000000000041ull;
constexpr uint64_t kBoar = 0xF130000000000101ull;
constexpr uint64_t kWolf = 0xF130000000000102ull;
constexpr uint64_t kNameless = 0xF130000000000103ull;  // a creature whose name is empty
constexpr uint64_t kGone = 0xF130000000000999ull;      // not in the world

// Spells of the test's own.
enum : int32_t {
    // The numbers are arbitrary but must be unique, because they become the record ids that
    // SetUpTestSuite loads. Id 9999, used by some cases, must stay free: it stands for a spell
    // without a record.
    kEmberDart = 501,   // harmful (implicit target 6)
    kMendingDew = 502,  // helpful (target flag 0x100)
    kTanning = 503,     // a trade skill
    kHiddenWard = 504,  // never logged (attribute 0x100)
    kQuillShot = 505,   // an ability: "perform"
    kThornSkin = 506,   // an aura spell (effect 6), helpful
    kSparkTouch = 507,  // helpful by implicit target 1
    kPickLock = 508,    // opens a lock (effect 33 in its second slot)
    kTurnKey = 509,     // opens a lock with an item (effect 59 in its third slot)
};

// The texts a test sees at the moment. Tests may overwrite entries freely, since SetUp copies
// kTexts over the map before the next test.
std::map<std::string, std::string> s_texts;

// Stands in for the client's text lookup. The pointer returned belongs to the map entry and holds
// only until that entry is changed. A key that is absent gives null, which the tests expect to
// show up as a chat 24 warning naming the key; that is why some keys, such as
// COMBATHITCRITSELFOTHER and PET_LOYALTY_LOSS, must stay out of kTexts.
const char* TestText(const char* key) {
    auto it = s_texts.find(key);
    return it != s_texts.end() ? it->second.c_str() : nullptr;
}

// The texts of the keys, our own wording.
const std::map<std::string, std::string> kTexts = {
    {"COMBATHITSELFOTHER", "You hit %s for %d."},
    {"COMBATHITOTHERSELF", "%s hits you for %d."},
    {"COMBATHITOTHEROTHER", "%s hits %s for %d."},
    {"COMBATHITCRITOTHERSELF", "%s crits you for %d."},
    {"COMBATHITABSORBSELFOTHER", "You hit %s for %d. (%d absorbed)"},
    {"MISSEDSELFOTHER", "You miss %s."},
    {"MISSEDOTHERSELF", "%s misses you."},
    {"VSBLOCKOTHERSELF", "%s attacks. You block."},
    {"VSBLOCKSELFOTHER", "You attack. %s blocks."},
    {"VSABSORBOTHERSELF", "%s attacks. You absorb all the damage."},
    {"VSDODGEOTHEROTHER", "%s attacks. %s dodges."},
    {"VSPARRYSELFOTHER", "You attack. %s parries."},
    {"BLOCK_TRAILER", " (%d blocked)"},
    {"UNKNOWN", "Someone"},
    {"VSENVIRONMENTALDAMAGE_FALLING_SELF", "You fall and lose %d health."},
    {"VSENVIRONMENTALDAMAGE_LAVA_OTHER", "%s loses %d health to lava."},
    {"FACTION_STANDING_INCREASED", "Your standing with %s rises by %d."},
    {"FACTION_STANDING_DECREASED", "Your standing with %s falls by %d."},
    {"TRADESKILL_LOG_THIRDPERSON", "%s performs %s."},
    {"TRADESKILL_LOG_FIRSTPERSON", "You perform %s."},
    {"SPELLTERSE_OTHER", "%s casts %s."},
    {"SPELLTERSEPERFORM_SELF", "You perform %s."},
    {"HEALEDSELFSELF", "Your %s heals you for %d."},
    {"HEALEDOTHEROTHER", "%s's %s heals %s for %d."},
    {"SIMPLECASTSELFOTHER", "You cast %s on %s."},
    {"SIMPLEPERFORMOTHERSELF", "%s performs %s on you."},
    {"SPELLRESISTOTHERSELF", "%s's %s was resisted."},
    {"SPELLMISSOTHEROTHER", "%s's %s missed %s."},
    {"SPELLINTERRUPTSELFOTHER", "You interrupt %s's %s."},
    {"DAMAGESHIELDOTHEROTHER", "%s reflects %d %s damage to %s."},
    {"SPELLLOGOTHERSELF", "%s's %s hits you for %d."},
    {"SPELLLOGCRITSELFOTHER", "Your %s crits %s for %d."},
    {"SPELLLOGABSORBSELFOTHER", "Your %s hits %s for %d. (%d absorbed)"},
    {"AURADISPELOTHER", "%s's %s is removed."},
    {"IMMUNESPELLOTHEROTHER", "%s is immune to %s's %s."},
    {"GENERICPOWERGAIN_SELF", "You gain %d %s."},
    {"RAGE_POINTS", "Rage"},
    {"MANA_POINTS", "Mana"},
    {"SPELLCASTOTHERSTART", "%s begins to cast %s."},
    {"SPELLPERFORMSELFSTART", "You begin to perform %s."},
    {"SPELLFAILCASTSELF", "You fail to cast %s: %s."},
    {"SPELLFAILCASTOTHER", "%s fails to cast %s: %s."},
    {"AURAADDEDSELFHELPFUL", "You gain %s."},
    {"AURAADDEDOTHERHARMFUL", "%s is afflicted by %s."},
    {"AURAREMOVEDOTHER", "%s fades from %s."},
    {"UNITDIESOTHER", "%s dies."},
    {"UNITDIESSELF", "You die."},
    {"COMBATLOG_XPGAIN_FIRSTPERSON", "%s dies, you gain %d experience."},
    {"COMBATLOG_XPGAIN_FIRSTPERSON_UNNAMED", "You gain %d experience."},
    {"COMBATLOG_XPGAIN_EXHAUSTION2", "%s dies, you gain %d experience. (%s exp %s bonus)"},
    {"COMBATLOG_XPLOSS_FIRSTPERSON_UNNAMED", "You lose %d experience."},
    {"XP", "XP"},
    {"PET_LOYALTY_GAIN", "Your pet grows more loyal."},
    {"PERIODICAURADAMAGEOTHERSELF", "You suffer %d %s damage from %s's %s."},
    {"PERIODICAURADAMAGEABSORBEDSELFOTHER", "%s suffers %d %s damage from your %s. (%d absorbed)"},
    {"PERIODICAURAHEALSELFSELF", "You gain %d health from %s."},
    {"POWERGAIN_SELF", "You gain %d %s."},
    {"ITEMENCHANTMENTADDSELFSELF", "You cast %s on your %s."},
    {"ITEMENCHANTMENTREMOVESELF", "%s fades from your %s."},
    {"PARTYKILLOTHER", "%s is slain by %s."},
    {"PROCRESISTSELFOTHER", "%s resists your %s."},
    {"DISPELFAILEDOTHERSELF", "%s fails to dispel your %s."},
    {"COMBATLOGENABLED", "Combat being logged."},
    {"COMBATLOGDISABLED", "Combat log stopped."},
};

// Builds a spell record from the few fields these tests need; the rest stays zero through the
// empty initializer. A list shorter than three leaves the later slots at zero, and entries past
// the third are ignored. The effects {0, 33} therefore leave slot 0 empty and put 33 in the second
// slot, which is how kPickLock gets its effect.
SpellRec Spell(int32_t id, const char* name, uint32_t attributes = 0, uint32_t targets = 0,
               std::vector<int32_t> implicitA = {}, std::vector<int32_t> effects = {}) {
    SpellRec s{};
    s.m_ID = id;
    s.m_Attributes = attributes;
    s.m_Targets = targets;
    for (size_t i = 0; i < implicitA.size() && i < 3; ++i) {
        s.m_ImplicitTargetA[i] = implicitA[i];
    }
    for (size_t i = 0; i < effects.size() && i < 3; ++i) {
        s.m_Effect[i] = effects[i];
    }
    // The name goes into the slot of the current language only, with the mask keeping the index
    // within 0 to 7. A test that changes CURRENT_LANGUAGE must put it back, or later tests could
    // look for names in a slot that was never filled.
    s.m_Name.m_text[CURRENT_LANGUAGE & 7u] = name;
    return s;
}

using objwrite::Base;

// One unit to create at position x on the axis. The affiliation is not stored on the unit: Place
// turns it into the fields the game reads and then checks that the game arrives at the same value.
struct Placed {
    uint64_t guid;
    float x;
    const char* name;
    int32_t affiliation;
};

// Builds a melee round from the values a case cares about. Each entry of absorbedParts fills one
// part with school 0, and entries beyond kParts are dropped. The second and third state values are
// not touched here; a test that needs them sets them on the result.
COMBATLOGROUND Round(uint64_t attacker, uint64_t victim, uint32_t hitInfo, uint32_t state, int32_t damage,
                     std::vector<int32_t> absorbedParts = {}, int32_t blocked = 0) {
    COMBATLOGROUND r;
    r.attacker = attacker;
    r.victim = victim;
    r.hitInfo = hitInfo;
    r.newVictimState = state;
    r.totalDamage = damage;
    for (size_t i = 0; i < absorbedParts.size() && i < COMBATLOGROUND::kParts; ++i) {
        r.parts[i].school = 0;
        r.parts[i].value = absorbedParts[i];
    }
    if (absorbedParts.empty()) {
        r.parts[0].school = 0;  // a part that absorbed nothing
    }
    r.blocked = blocked;
    return r;
}

// The databases are loaded once for the whole suite and only read by the tests. The object
// manager, client services, variables and texts are built anew by SetUp and taken down by
// TearDown, so a test can move units or change ranges without touching the next one.
class CombatLogTest : public testing::Test {
protected:
    // Loads the records that the expected lines are made from. Ids left out matter as much as
    // those present: faction 78, school 6 and spell 9999 have no record, and the cases using them
    // expect no line.
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        ConsoleCommandInitialize();
        Reload(g_spellDB,
               {Spell(kEmberDart, "Ember Dart", 0, 0, {6}), Spell(kMendingDew, "Mending Dew", 0, 0x100),
                Spell(kTanning, "Tanning", 0x20), Spell(kHiddenWard, "Hidden Ward", 0x100, 0, {6}),
                Spell(kQuillShot, "Quill Shot", 0x10, 0, {6}), Spell(kThornSkin, "Thorn Skin", 0, 0x100, {6}, {6}),
                Spell(kSparkTouch, "Spark Touch", 0, 0, {1}), Spell(kPickLock, "Pick Lock", 0, 0, {}, {0, 33}),
                Spell(kTurnKey, "Turn Key", 0, 0, {}, {0, 0, 59})});
        // Id 2 is the school number the spell, shield and periodic cases pass, so their lines read
        // "Fire".
        ResistancesRec fire{};
        fire.m_ID = 2;
        fire.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Fire";
        Reload(g_resistancesDB, {fire});
        FactionRec league{};
        league.m_ID = 77;
        league.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Brinecourt League";
        Reload(g_factionDB, {league});
        // The id equals the rest state that Place gives to players, so a kill finds this record by
        // default. Its multiplier of 2 leads to the line with a bonus, while the record with id 1
        // and multiplier 1 leads to the plain line.
        ExhaustionRec rested{};
        rested.m_ID = 2;
        rested.m_XPMultiplier = 2.0f;
        rested.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Rested";
        ExhaustionRec normal{};
        normal.m_ID = 1;
        normal.m_XPMultiplier = 1.0f;
        normal.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Normal";
        Reload(g_exhaustionDB, {normal, rested});
        SpellItemEnchantmentRec keen{};
        keen.m_ID = 31;
        keen.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Keen Edge";
        // Differs from the other enchantment in its flags, and the enchantment test expects that
        // no line is ever kept for it.
        SpellItemEnchantmentRec quiet{};
        quiet.m_ID = 32;
        quiet.m_Flags = 0x2;
        quiet.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Quiet Edge";
        Reload(g_spellItemEnchantmentDB, {keen, quiet});
    }
    static void TearDownTestSuite() {
        g_spellDB.Free();
        g_resistancesDB.Free();
        g_factionDB.Free();
        g_exhaustionDB.Free();
        g_spellItemEnchantmentDB.Free();
        ConsoleCommandDestroy();
    }

    // The order matters. The object manager and client services must exist before the combat log
    // starts, because the log registers message handlers there, and the hero is created last, when
    // everything that reads units is in place. One test also calls this by hand after TearDown, so
    // it must be able to run repeatedly on the same fixture.
    void SetUp() override {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("combatlog_move.txt");
        ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
        // Takes the imports already installed and replaces only the text lookup, so the other
        // callbacks keep working as they were.
        GAMEUIIMPORTS imports = GameUIImports();
        imports.getText = TestText;
        GameUISetImports(&imports);
        s_texts = kTexts;
        // The record is emptied before UnitCombatLogInitialize, not after it, so the script
        // registration made by the start stays in the record for the StartAndEnd test to find.
        m_ui.lines.clear();
        m_ui.partyMembers.clear();
        UnitCombatLogInitialize();
        // The hero stands at x = 0, which makes the x of every unit placed later its distance from
        // the hero.
        if (m_withHero) {
            Place({{kHero, 0, "Ilsa", AFFILIATION_SELF}});
        }
        CGUnit_C::m_activeMover = kHero;
    }
    // Undoes SetUp roughly backwards: the combat log goes first, while client services still hold
    // its handlers, and the object manager goes after the parts that use it. Clearing the name and
    // item caches keeps one test's item 4401 from answering another test at once, and destroying
    // the variables brings the ranges back to their defaults at the next start.
    void TearDown() override {
        UnitCombatLogShutdown();
        ClientServices_Destroy();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        g_nameDBCache.Clear();
        g_itemDBCache.Clear();
        CVar::Destroy();
        // The active mover is a static member, so it would outlive the hero it names unless it is
        // reset here.
        CGUnit_C::m_activeMover = 0;
    }

    // Creates units along the x axis with the names given, and with what the
    // player's classes read each affiliation from: the party's members, a
    // pet's owner, a rival's flag of a player-controlled unit.
    void Place(const std::vector<Placed>& units) {
        // Units are created and checked one after the other, so a list should name an owner before
        // its pet; kCast does so for the rival. Placing a guid again moves the unit, which is how
        // tests change distances: the boar stands at 20 in kCast and a second entry puts it at 40.
        for (const Placed& u : units) {
            const bool player = (u.guid >> 32) == 0;
            objwrite::UpdateWriter w;
            objwrite::Movement at;
            at.x = u.x;
            std::vector<Field> more = {{"UNIT_FIELD_HEALTH", 100}};
            // Only the two pet affiliations get an owner. The guid is written to
            // UNIT_FIELD_CREATEDBY as a list of fields, since it is wider than one field; with
            // owner 0 the field is left out altogether.
            const uint64_t owner = u.affiliation == AFFILIATION_PET                  ? kHero
                                   : u.affiliation == AFFILIATION_HOSTILE_PLAYER_PET ? kRival
                                                                                     : 0;
            if (owner != 0) {
                for (const Field& f : objwrite::GuidField("UNIT_FIELD_CREATEDBY", owner)) {
                    more.push_back(f);
                }
            }
            if (u.affiliation == AFFILIATION_HOSTILE_PLAYER) {
                more.push_back({"UNIT_FIELD_FLAGS", 0x8});
            }
            if (u.affiliation == AFFILIATION_PARTY) {
                m_ui.partyMembers.push_back(u.guid);
            }
            if (player) {
                // The rest state sits in the top byte: 0x02000000 shifted right by 24 is 2, the id
                // of the "Rested" record. A test that wants the plain experience line has to
                // overwrite this field.
                more.push_back({"PLAYER_BYTES_2", 0x02000000u});  // rest state 2
            }
            // The hero alone gets 1 as the last argument. The fixture without a hero creates its
            // units without it and expects the client to have no active player.
            w.Create(player ? ID_PLAYER : ID_UNIT, u.guid, at, Base(u.guid, player ? 0x19u : 0x9u, more),
                     u.guid == kHero ? 1u : 0u);
            Apply(w.Update());
            // Player names and creature names come from different places: a player's from the name
            // cache under its guid, a creature's from the stats record hung on the unit. Both are
            // filled after the create block has been applied, because the stats need an existing
            // unit.
            if (player) {
                NameCache name{};
                // The copy is unbounded, so the names in the tables must fit m_name with their
                // terminating zero.
                std::strcpy(name.m_name, u.name);
                name.m_guid = u.guid;
                g_nameDBCache.AddItem(name, u.guid);
            } else if (CGUnit_C* unit = Unit(u.guid)) {
                unit->m_creatureStats = Stats(u.name);
            }
            // Checks the setup itself. If a field stops giving the wanted affiliation, the failure
            // names the unit here and not only through a puzzling chat line later.
            EXPECT_EQ(CombatLogAffiliation(u.guid), u.affiliation) << u.name;
        }
    }
    // Sends the bytes through the ordinary update handler, so units get their fields the way they
    // do in play. A create block and a later change of values both go this way.
    void Apply(const objwrite::Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // The cast is unchecked, so the guid must name a unit or a player. A null from the lookup
    // stays null, and callers that cannot be sure test for it.
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)); }
    // Fills a stats record by unpacking a message and not by setting members. The five strings and
    // six numbers must keep the order and widths that Unpack reads, and Finalize has to come
    // before the reading. The unit gets a plain pointer; m_stats keeps the ownership.
    CreatureStats_C* Stats(const char* name) {
        auto* s = new CreatureStats_C();
        CDataStore msg;
        msg.PutString(name).PutString("").PutString("").PutString("").PutString("");
        msg.Put(uint32_t(0)).Put(int32_t(7)).Put(int32_t(3)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
        msg.Finalize();
        s->Unpack(msg);
        m_stats.emplace_back(s);
        return s;
    }
    // The chat lines recorded since the last call (the other records stay).
    std::vector<std::string> Lines() { return Take("chat "); }
    // Removes the records that start with the prefix and returns them in order; the others stay,
    // also in order, for a later call. The match is at the start of the record only, so asking for
    // "script " does not take an "unscript " line. Tests often call it just to throw away what
    // came before.
    std::vector<std::string> Take(const std::string& prefix) {
        std::vector<std::string> out, rest;
        for (const std::string& line : m_ui.lines) {
            (line.compare(0, prefix.size(), prefix) == 0 ? out : rest).push_back(line);
        }
        m_ui.lines = rest;
        return out;
    }
    // Runs a message handler over a message body.
    static void Message(MESSAGE_HANDLER handler, uint32_t id, const CDataStore& body) {
        // Reading uses up a store, so the handler gets a fresh copy of the bytes and the body
        // stays unread. The same body can then be sent several times, as the kill message and the
        // truncated message are. The handler must return 1 even for a message it drops.
        CDataStore msg;
        const uint8_t* data;
        uint32_t size, alloc;
        body.GetBufferParams(&data, &size, &alloc);
        msg.PutData(data, size);
        msg.Finalize();
        EXPECT_EQ(handler(nullptr, id, 1000, &msg), 1);
    }

    GameUIRecorder m_ui;
    ClntObjMgr* m_mgr = nullptr;
    // Holds the creature stats the units point to. TearDown leaves it alone, so the records
    // outlive the object manager and are freed with the fixture, after the last unit that could
    // refer to them.
    std::vector<std::unique_ptr<CreatureStats_C>> m_stats;
    bool m_withHero = true;  // the active player, placed at the start
};

// A world the client's own player has not entered yet.
class CombatLogWithoutPlayer : public CombatLogTest {
protected:
    // The constructor runs before SetUp, which is where the flag is read; setting it in a test
    // body would be too late.
    CombatLogWithoutPlayer() { m_withHero = false; }
};

// The distances are chosen against the default ranges. The boar at 20 and the wolf at 25 are
// inside the creature range of 30, while Corwin at 40 has a party range of 0 and does not get a
// fight logged by himself. The hero is absent because SetUp has placed him already.
const std::vector<Placed> kCast = {
    {kPet, 3, "Bramble", AFFILIATION_PET},
    {kMate, 40, "Corwin", AFFILIATION_PARTY},
    {kRival, 10, "Vesk", AFFILIATION_HOSTILE_PLAYER},
    {kRivalPet, 12, "Cinder", AFFILIATION_HOSTILE_PLAYER_PET},
    {kBoar, 20, "Gravel Boar", AFFILIATION_CREATURE},
    {kWolf, 25, "Ashen Wolf", AFFILIATION_CREATURE},
    {kNameless, 5, "", AFFILIATION_CREATURE},
};

}  // namespace

// Melee rounds: the key from the two affiliations, the chat type from the
// routing family, the line with the form's arguments; the range rules
// decide whether anything is logged at all.
TEST_F(CombatLogTest, MeleeRoundsChooseKeyChatTypeAndLine) {
    // An empty list of lines means that the round must leave no chat line at all, not even a
    // warning.
    struct Case {
        const char* name;
        std::vector<Placed> moved;  // placed after the cast, or moved there
        COMBATLOGROUND round;
        std::vector<std::string> lines;
    };
    // One side within its own range is enough: a boar at 20 hitting a wolf at 40 is logged, both
    // at 40 are not, and both at exactly 30 are not either, since the distance must be less than
    // the range. The hero's own fights pass through his range of 100000, even with the boar at
    // 200. A hit with an absorbed part goes out under 28, the type the hero's misses use, where a
    // plain hit uses 27. The affiliation 8 in the moved units is AFFILIATION_CREATURE.
    const Case cases[] = {
        {"the player hits a creature, 20 absorbed",
         {},
         Round(kHero, kBoar, 0, 1, 100, {20}),
         {"chat 28 You hit Gravel Boar for 100. (20 absorbed)"}},
        {"a creature's critical hit on the player",
         {},
         Round(kBoar, kHero, 0x8, 1, 55),
         {"chat 37 Gravel Boar crits you for 55."}},
        {"the pet dodges a creature",
         {},
         Round(kBoar, kPet, 0, 2, 0),
         {"chat 38 Gravel Boar attacks. Bramble dodges."}},
        {"a creature hits the pet", {}, Round(kBoar, kPet, 0, 1, 9), {"chat 37 Gravel Boar hits Bramble for 9."}},
        {"a creature hits a hostile player's pet",
         {},
         Round(kBoar, kRivalPet, 0, 1, 4),
         {"chat 41 Gravel Boar hits Cinder for 4."}},
        {"a hostile player hits the player", {}, Round(kRival, kHero, 0, 1, 12), {"chat 35 Vesk hits you for 12."}},
        {"two creatures 20 and 25 away",
         {},
         Round(kBoar, kWolf, 0, 1, 3),
         {"chat 41 Gravel Boar hits Ashen Wolf for 3."}},
        {"two creatures 40 away",
         {{kBoar, 40, "Gravel Boar", 8}, {kWolf, 40, "Ashen Wolf", 8}},
         Round(kBoar, kWolf, 0, 1, 3),
         {}},
        {"a creature 20 away hits one 40 away",
         {{kWolf, 40, "Ashen Wolf", 8}},
         Round(kBoar, kWolf, 0, 1, 3),
         {"chat 41 Gravel Boar hits Ashen Wolf for 3."}},
        {"a creature 40 away hits one 25 away",
         {{kBoar, 40, "Gravel Boar", 8}},
         Round(kBoar, kWolf, 0, 1, 3),
         {"chat 41 Gravel Boar hits Ashen Wolf for 3."}},
        {"a creature exactly at its range",
         {{kBoar, 30, "Gravel Boar", 8}, {kWolf, 30, "Ashen Wolf", 8}},
         Round(kBoar, kWolf, 0, 1, 3),
         {}},
        {"the player hits a creature 200 away",
         {{kBoar, 200, "Gravel Boar", 8}},
         Round(kHero, kBoar, 0, 1, 7),
         {"chat 27 You hit Gravel Boar for 7."}},
        {"a party member fights a creature 40 away", {{kBoar, 40, "Gravel Boar", 8}}, Round(kMate, kBoar, 0, 1, 6), {}},
        {"a miss", {}, Round(kHero, kBoar, 0x1, 0, 0), {"chat 28 You miss Gravel Boar."}},
        {"an off-hand miss flagged 0x8000", {}, Round(kHero, kBoar, 0x1 | 0x200 | 0x8000, 0, 0), {}},
        {"a round flagged 0x4000", {}, Round(kHero, kBoar, 0x4000, 1, 10), {}},
        {"a block", {}, Round(kBoar, kHero, 0, 5, 0), {"chat 38 Gravel Boar attacks. You block."}},
        {"a blow wholly absorbed",
         {},
         Round(kBoar, kHero, 0x10000, 1, 0),
         {"chat 38 Gravel Boar attacks. You absorb all the damage."}},
        {"a hit partly blocked",
         {},
         Round(kBoar, kHero, 0, 1, 30, {}, 7),
         {"chat 37 Gravel Boar hits you for 30. (7 blocked)"}},
        {"a parry", {}, Round(kHero, kBoar, 0, 3, 0), {"chat 28 You attack. Gravel Boar parries."}},
        {"an interrupt has no line", {}, Round(kHero, kBoar, 0, 4, 0), {}},
        {"the player against itself has no key", {}, Round(kHero, kHero, 0, 1, 5), {}},
        {"an attacker that is gone", {}, Round(kGone, kHero, 0x1, 0, 0), {}},
        {"a missing text",
         {},
         Round(kHero, kWolf, 0x8, 1, 5),
         {"chat 24 Warning, string COMBATHITCRITSELFOTHER not found in stringfile."}},
    };
    for (const Case& c : cases) {
        // Each case gets a new world, because the moved units of one case would change the
        // distances of the next. Ending the loop on a SetUp leaves exactly one world for the
        // framework's own TearDown.
        TearDown();
        SetUp();
        Place(kCast);
        // Comes after the cast so that a moved unit's second position is the one that counts.
        Place(c.moved);
        // Drops whatever the setup put in the chat, so that the comparison sees the round alone.
        Lines();
        UnitCombatLog(c.round);
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
}

// The feedback rule of the second and third state values.
TEST_F(CombatLogTest, StateValuesSuppressRounds) {
    Place(kCast);
    struct Case {
        uint32_t state, second, third;
        bool logged;
    };
    // With a first state of 1, a second value of 1 silences the round whatever the third one is,
    // while a third value of 1 alone does not. With a first state of 2 that same third value does
    // silence it.
    const Case cases[] = {
        {1, 0, 0, true}, {1, 1, 1, false}, {1, 0, 1, true}, {2, 0, 1, false}, {1, 1, 0, false},
    };
    for (const Case& c : cases) {
        // State 1 is the hit and carries 10 damage; the other state gets none, so its round is
        // told by the state and not by a damage number.
        COMBATLOGROUND r = Round(kHero, kBoar, 0, c.state, c.state == 1 ? 10 : 0);
        r.state2 = c.second;
        r.state3 = c.third;
        Lines();
        UnitCombatLog(r);
        EXPECT_EQ(Lines().size(), c.logged ? 1u : 0u) << c.state << " " << c.second << " " << c.third;
    }
}

// A party member is logged only within its range variable; the death range
// serves deaths.
TEST_F(CombatLogTest, RangeVariablesDecide) {
    Place(kCast);
    Place({{kBoar, 40, "Gravel Boar", 8}});
    UnitCombatLog(Round(kMate, kBoar, 0, 1, 6));
    EXPECT_TRUE(Lines().empty()) << "party range 0, creature range 30";
    // Corwin stands at 40, so a range of 50 lets him in, while the boar at 40 stays outside its
    // 30. The line that follows is therefore due to the party variable alone.
    CVar::Lookup("CombatLogRangeParty")->Set("50", true, false, false);
    s_texts["COMBATHITOTHEROTHER"] = "%s hits %s for %d.";
    UnitCombatLog(Round(kMate, kBoar, 0, 1, 6));
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 31 Corwin hits Gravel Boar for 6."});
    // A line longer than 511 characters keeps its first 511.
    s_texts["COMBATHITOTHEROTHER"] = "%s hits %s for %d." + std::string(600, 'x');
    UnitCombatLog(Round(kMate, kBoar, 0, 1, 6));
    std::vector<std::string> cut = Lines();
    ASSERT_EQ(cut.size(), 1u);
    // The limit applies to the text and not to the recorder's prefix: "chat 31 " has 8 characters,
    // so the whole record has 8 + 511 = 519.
    EXPECT_EQ(cut[0].size(), std::string("chat 31 ").size() + 511u);
    s_texts["COMBATHITOTHEROTHER"] = "%s hits %s for %d.";

    // The hero's range is a large constant and not one of the variables. Both no affiliation and a
    // number outside the known ones give 0, and since a distance must be below the range, 0 lets
    // nothing through.
    EXPECT_FLOAT_EQ(CombatLogRange(AFFILIATION_SELF), 100000.0f);
    EXPECT_FLOAT_EQ(CombatLogRange(AFFILIATION_CREATURE), 30.0f);
    EXPECT_FLOAT_EQ(CombatLogRange(AFFILIATION_NONE), 0.0f);
    EXPECT_FLOAT_EQ(CombatLogRange(12), 0.0f);

    // The boar dies 40 away: beyond its range of 30, within the death range of 60.
    UnitCombatLogUnitDead(kBoar);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 44 Gravel Boar dies."});
    Place({{kBoar, 70, "Gravel Boar", 8}});
    UnitCombatLogUnitDead(kBoar);
    EXPECT_TRUE(Lines().empty());
    Place({{kBoar, 60, "Gravel Boar", 8}});  // exactly at the range: not within it
    UnitCombatLogUnitDead(kBoar);
    EXPECT_TRUE(Lines().empty());
    // The hero's own death has its own text and goes out under 43, where the boar's went out under
    // 44.
    UnitCombatLogUnitDead(kHero);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 43 You die."});
}

// Without an active player nobody is of its party, its pets or its rivals:
// every unit is a creature, even a party member that is player-controlled.
TEST_F(CombatLogWithoutPlayer, EveryUnitIsACreature) {
    ASSERT_EQ(ClntObjMgrGetActivePlayer(), 0u);
    // The mate is given both marks that would set him apart if there were a hero: a place in the
    // party list and the unit flag that Place uses for a rival. The test shows that neither is
    // enough without an active player. A guid without an object still gives AFFILIATION_NONE, so
    // that answer does not depend on the hero.
    m_ui.partyMembers = {kMate};
    objwrite::UpdateWriter w;
    w.Create(ID_PLAYER, kMate, objwrite::Movement{}, Base(kMate, 0x19u, {{"UNIT_FIELD_FLAGS", 0x8}}));
    w.Create(ID_UNIT, kBoar, objwrite::Movement{}, Base(kBoar, 0x9u, {}));
    Apply(w.Update());
    ASSERT_NE(Unit(kMate), nullptr);
    EXPECT_EQ(CombatLogAffiliation(kMate), AFFILIATION_CREATURE);
    EXPECT_EQ(CombatLogAffiliation(kBoar), AFFILIATION_CREATURE);
    EXPECT_EQ(CombatLogAffiliation(kGone), AFFILIATION_NONE);
}

// Routing families and key forms over every affiliation.
TEST_F(CombatLogTest, RoutingAndKeyForms) {
    // Actor and subject are affiliations written as plain numbers, including values such as -1, 9
    // and 10 that no unit of the cast has.
    struct Case {
        COMBATLOGROUTE route;
        int32_t actor, subject;
        uint32_t chatType;
    };
    // The subject matters when the actor is a creature: hits by 8 on 1 give 37, while the melee
    // cases show a creature hitting another creature under 41. Hits and misses of one actor are
    // neighbours, 27 and 28 for the hero. An affiliation without a family of its own falls back to
    // 79, on either side, as 8 against 9 shows.
    const Case cases[] = {
        {ROUTE_HITS, 0, 8, 27},
        {ROUTE_MISSES, 1, 0, 30},
        {ROUTE_SPELL_DAMAGE, 3, 8, 49},
        {ROUTE_SPELL_BUFF, 5, 8, 52},
        {ROUTE_HITS, 7, 0, 35},
        {ROUTE_HITS, 8, 1, 37},
        {ROUTE_MISSES, 8, 2, 40},
        {ROUTE_SPELL_DAMAGE, 8, 0, 55},
        {ROUTE_SPELL_BUFF, 8, 8, 60},
        {ROUTE_HITS, 8, 9, 79},
        {ROUTE_HITS, 9, 0, 79},
        {ROUTE_HITS, -1, 0, 79},
        {ROUTE_PERIODIC_DAMAGE, 1, 0, 69},
        {ROUTE_PERIODIC_BUFFS, 3, 0, 72},
        {ROUTE_PERIODIC_DAMAGE, 6, 0, 75},
        {ROUTE_PERIODIC_BUFFS, 8, 0, 78},
        {ROUTE_PERIODIC_DAMAGE, 9, 0, 79},
        {ROUTE_PERIODIC_BUFFS, 10, 0, 79},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombatLogChatType(c.route, c.actor, c.subject), c.chatType)
            << c.route << " " << c.actor << " " << c.subject;
    }
    // The key is assembled in the caller's buffer, which must hold the stem, both sides and the
    // terminating zero, as in VSDODGE, OTHER, OTHER.
    char key[64];
    // Starts at a value that is no expected form, so the check below proves that the form is
    // written even when no key comes back.
    uint32_t form = 99;
    // This null is the reason a round of the player against itself leaves no line. HEALED does
    // have a form for it, because healing oneself is ordinary.
    EXPECT_EQ(CombatLogKey(CLSTEM_COMBATHIT, 0, 0, &form, key, sizeof key), nullptr);
    EXPECT_EQ(form, uint32_t(FORM_SELFSELF));
    EXPECT_STREQ(CombatLogKey(CLSTEM_HEALED, 0, 0, &form, key, sizeof key), "HEALEDSELFSELF");
    EXPECT_STREQ(CombatLogKey(CLSTEM_HEALED, 1, 0, &form, key, sizeof key), "HEALEDOTHERSELF");
    EXPECT_EQ(form, uint32_t(FORM_OTHERSELF));
    // The first side of the key is the actor and the second the subject. "Self" means the hero
    // alone: the pet, affiliation 1, already counts as "other".
    EXPECT_STREQ(CombatLogKey(CLSTEM_VSDODGE, 0, 1, &form, key, sizeof key), "VSDODGESELFOTHER");
    EXPECT_STREQ(CombatLogKey(CLSTEM_VSDODGE, 8, 1, &form, key, sizeof key), "VSDODGEOTHEROTHER");
    EXPECT_EQ(form, uint32_t(FORM_OTHEROTHER));
}

// The spell combat log's producers.
TEST_F(CombatLogTest, SpellLinesChooseKeyChatTypeAndLine) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and use only constants
        // and free functions. They run later, in the loop, which is why the table may be written
        // before the cast is placed.
        void (*event)();
        std::vector<std::string> lines;
    };
    // The producers do not agree on the order of their units. Heals, casts, interrupts and
    // immunities take the acting unit first, whereas UnitCombatLogSpellDamage takes the victim
    // first: (kHero, kBoar) reads "Gravel Boar's Ember Dart hits you". The chat type follows the
    // spell's kind, 45 for the hero's harmful spells and 46 for his helpful ones, but a heal
    // always counts as helpful. Rage is shown in tenths, so 150 reads 15. A spell blocked to zero
    // uses the melee block line under 28.
    const Case cases[] = {
        {"a trade skill of a player in range",
         [] { UnitCombatLogSpellCastSimple(kRival, kTanning); },
         {"chat 61 Vesk performs Tanning."}},
        {"a helpful cast of a creature",
         [] { UnitCombatLogSpellCastSimple(kBoar, kMendingDew); },
         {"chat 60 Gravel Boar casts Mending Dew."}},
        {"the player's ability",
         [] { UnitCombatLogSpellCastSimple(kHero, kQuillShot); },
         {"chat 45 You perform Quill Shot."}},
        {"a spell never logged", [] { UnitCombatLogSpellCastSimple(kHero, kHiddenWard); }, {}},
        {"a cast on a target",
         [] { UnitCombatLogSpellCastSimple(kHero, kBoar, kEmberDart); },
         {"chat 45 You cast Ember Dart on Gravel Boar."}},
        {"an ability on the player",
         [] { UnitCombatLogSpellCastSimple(kRival, kHero, kQuillShot); },
         {"chat 53 Vesk performs Quill Shot on you."}},
        {"a finished cast with a target",
         [] { UnitCombatLogCastGo(kHero, kBoar, kEmberDart); },
         {"chat 45 You cast Ember Dart on Gravel Boar."}},
        {"a finished cast that opens a lock", [] { UnitCombatLogCastGo(kHero, kBoar, kPickLock); }, {}},
        {"a finished cast that opens a lock with an item", [] { UnitCombatLogCastGo(kHero, kBoar, kTurnKey); }, {}},
        {"a heal of the player on itself",
         [] { UnitCombatLogHeal(kHero, kHero, kMendingDew, 40); },
         {"chat 46 Your Mending Dew heals you for 40."}},
        {"a harmful spell still heals as a buff",
         [] { UnitCombatLogHeal(kBoar, kWolf, kEmberDart, 8); },
         {"chat 60 Gravel Boar's Ember Dart heals Ashen Wolf for 8."}},
        {"a resisted spell of a creature",
         [] { UnitCombatLogSpellMissed(2, kEmberDart, kBoar, kHero); },
         {"chat 55 Gravel Boar's Ember Dart was resisted."}},
        {"a helpful spell missing a creature",
         [] { UnitCombatLogSpellMissed(1, kSparkTouch, kBoar, kWolf); },
         {"chat 60 Gravel Boar's Spark Touch missed Ashen Wolf."}},
        {"reason 0 is no miss", [] { UnitCombatLogSpellMissed(0, kEmberDart, kBoar, kHero); }, {}},
        {"a reason past the table misses",
         [] { UnitCombatLogSpellMissed(10, kSparkTouch, kBoar, kWolf); },
         {"chat 60 Gravel Boar's Spark Touch missed Ashen Wolf."}},
        {"a miss of a nameless creature", [] { UnitCombatLogSpellMissed(1, kEmberDart, kNameless, kWolf); }, {}},
        {"an interrupt",
         [] { UnitCombatLogInterrupt(kHero, kBoar, kEmberDart); },
         {"chat 45 You interrupt Gravel Boar's Ember Dart."}},
        {"an interrupt of a spell without a record", [] { UnitCombatLogInterrupt(kHero, kBoar, 9999); }, {}},
        {"the pet's damage shield",
         [] { UnitCombatLogDamageShield(kPet, kBoar, 5, 2); },
         {"chat 62 Bramble reflects 5 Fire damage to Gravel Boar."}},
        {"a rival's damage shield",
         [] { UnitCombatLogDamageShield(kRival, kBoar, 5, 2); },
         {"chat 63 Vesk reflects 5 Fire damage to Gravel Boar."}},
        {"a shield of an unknown school", [] { UnitCombatLogDamageShield(kPet, kBoar, 5, 6); }, {}},
        {"spell damage on the player",
         [] { UnitCombatLogSpellDamage(kHero, kBoar, kEmberDart, 25, 2, 0, 0, 0); },
         {"chat 55 Gravel Boar's Ember Dart hits you for 25."}},
        {"a critical spell",
         [] { UnitCombatLogSpellDamage(kBoar, kHero, kEmberDart, 60, 2, 0, 0, 0x2); },
         {"chat 45 Your Ember Dart crits Gravel Boar for 60."}},
        {"spell damage absorbed and blocked",
         [] { UnitCombatLogSpellDamage(kBoar, kHero, kEmberDart, 30, 2, 10, 4, 0); },
         {"chat 45 Your Ember Dart hits Gravel Boar for 30. (10 absorbed) (4 blocked)"}},
        {"a spell wholly blocked",
         [] { UnitCombatLogSpellDamage(kBoar, kHero, kEmberDart, 0, 2, 0, 9, 0); },
         {"chat 28 You attack. Gravel Boar blocks."}},
        {"a nameless creature's spell",
         [] { UnitCombatLogSpellDamage(kHero, kNameless, kEmberDart, 3, 2, 0, 0, 0); },
         {"chat 55 UKNOWNOBJECT's Ember Dart hits you for 3."}},
        {"a dispelled aura",
         [] { UnitCombatLogDispelled(kWolf, kThornSkin); },
         {"chat 68 Ashen Wolf's Thorn Skin is removed."}},
        {"an immunity names the target first",
         [] { UnitCombatLogSpellImmune(kBoar, kWolf, kEmberDart, false); },
         {"chat 59 Ashen Wolf is immune to Gravel Boar's Ember Dart."}},
        {"a periodic immunity while periodic lines are off",
         [] { UnitCombatLogSpellImmune(kBoar, kWolf, kEmberDart, true); },
         {}},
        {"rage in display units", [] { UnitCombatLogGenericPowerGain(kHero, 150, 1); }, {"chat 46 You gain 15 Rage."}},
        {"a power without a name", [] { UnitCombatLogGenericPowerGain(kHero, 150, 7); }, {}},
    };
    Place(kCast);
    // All cases share one world, so an event added here must not move, kill or otherwise change a
    // unit that a later case relies on.
    for (const Case& c : cases) {
        Lines();
        c.event();
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
    // The other miss reasons name their keys (their texts are not in the table).
    const std::pair<uint32_t, const char*> stems[] = {{3, "SPELLIMMUNE"}, {4, "SPELLEVADED"},  {5, "SPELLDODGED"},
                                                      {6, "SPELLPARRIED"}, {7, "SPELLBLOCKED"}, {8, "SPELLIMMUNE"},
                                                      {9, "SPELLDEFLECTED"}};
    // Reasons 3 and 8 share one stem. Leaving out the texts makes the warning itself show the key,
    // so the choice of stem is tested without a text for each.
    for (const auto& [reason, stem] : stems) {
        Lines();
        UnitCombatLogSpellMissed(reason, kEmberDart, kBoar, kWolf);
        // Boar and wolf are both "other", hence the single suffix. The warning goes out under 24
        // whatever type the line itself would have had.
        EXPECT_EQ(Lines(), (std::vector<std::string>{std::string("chat 24 Warning, string ") + stem +
                                                     "OTHEROTHER not found in stringfile."}))
            << reason;
    }
}

// Environmental damage, reputation, casts begun and failed, auras, deaths,
// experience and pet loyalty.
TEST_F(CombatLogTest, OtherLines) {
    Place(kCast);
    // The same shape as in the spell test: captureless events and the lines each must leave. These
    // events look units up through the object manager, since a captureless lambda cannot call the
    // fixture's Unit.
    struct Case {
        const char* name;
        void (*event)();
        std::vector<std::string> lines;
    };
    // The sign of a standing change picks the text and is then dropped, so -10 reads "falls by
    // 10". An environmental type beyond the known ones, a damage of 0 and a faction without a
    // record each end without a line. The aura's slot decides its kind: slot 3 gives the helpful
    // text and slot 35 the harmful one.
    const Case cases[] = {
        {"the player falls", [] { UnitCombatLog(kHero, 2, 44); }, {"chat 27 You fall and lose 44 health."}},
        {"a creature in lava", [] { UnitCombatLog(kBoar, 3, 12); }, {"chat 41 Gravel Boar loses 12 health to lava."}},
        {"an environmental type beyond 5", [] { UnitCombatLog(kHero, 6, 44); }, {}},
        {"no environmental damage", [] { UnitCombatLog(kHero, 2, 0); }, {}},
        {"standing rises",
         [] { UnitCombatLogFactionChanged(77, 25); },
         {"chat 27 Your standing with Brinecourt League rises by 25."}},
        {"standing falls",
         [] { UnitCombatLogFactionChanged(77, -10); },
         {"chat 27 Your standing with Brinecourt League falls by 10."}},
        {"an unknown faction", [] { UnitCombatLogFactionChanged(78, 5); }, {}},
        {"a creature begins a cast",
         [] { UnitCombatLogCastStart(kEmberDart, kBoar); },
         {"chat 59 Gravel Boar begins to cast Ember Dart."}},
        {"the player's own non-aura cast", [] { UnitCombatLogCastStart(kQuillShot, kHero); }, {}},
        {"the player's aura cast",
         [] { UnitCombatLogCastStart(kThornSkin, kHero); },
         {"chat 24 Warning, string SPELLCASTSELFSTART not found in stringfile."}},
        {"the player fails",
         [] {
             // The failing unit is passed as a pointer and not as a guid. The reason is ready-made
             // text that goes into the line as it stands.
             UnitCombatLogSpellFail(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, "", 0)), kEmberDart,
                                    "Out of range");
         },
         {"chat 45 You fail to cast Ember Dart: Out of range."}},
        {"a creature fails without a reason",
         [] {
             // A null reason becomes an empty string, so the colon and the full stop of the text
             // remain with nothing between them.
             UnitCombatLogSpellFail(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kWolf, "", 0)), kMendingDew, nullptr);
         },
         {"chat 60 Ashen Wolf fails to cast Mending Dew: ."}},
        {"the player gains an aura",
         [] {
             UnitCombatLogAuraAddedOrRemoved(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, "", 0)), kThornSkin,
                                             true, 3);
         },
         {"chat 46 You gain Thorn Skin."}},
        {"a harmful slot",
         [] {
             UnitCombatLogAuraAddedOrRemoved(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kWolf, "", 0)), kEmberDart,
                                             true, 35);
         },
         {"chat 59 Ashen Wolf is afflicted by Ember Dart."}},
        {"an aura fades from the pet",
         [] {
             UnitCombatLogAuraAddedOrRemoved(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kPet, "", 0)), kThornSkin,
                                             false, 3);
         },
         {"chat 64 Thorn Skin fades from Bramble."}},
        {"an aura fades from a rival",
         [] {
             UnitCombatLogAuraAddedOrRemoved(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kRival, "", 0)), kThornSkin,
                                             false, 3);
         },
         {"chat 66 Thorn Skin fades from Vesk."}},
        {"experience without a unit", [] { ShowXPGained(nullptr, 80, 1, 80); }, {"chat 27 You gain 80 experience."}},
        {"a kill while rested",
         [] { ShowXPGained(static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kBoar, "", 0)), 120, 0, 60); },
         {"chat 27 Gravel Boar dies, you gain 60 experience. (+60 exp Rested bonus)"}},
        {"pet loyalty", [] { UnitCombatLogPetLoyalty(true); }, {"chat 27 Your pet grows more loyal."}},
        {"a missing loyalty text",
         [] { UnitCombatLogPetLoyalty(false); },
         {"chat 24 Warning, string PET_LOYALTY_LOSS not found in stringfile."}},
    };
    for (const Case& c : cases) {
        Lines();
        c.event();
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
    // A dead unit's fading aura and a spell with attribute 0x40 are not logged.
    CGUnit_C* wolf = Unit(kWolf);
    // Written straight into the field, so no update message and no death event takes part; the
    // fading aura is silent because the health is 0. This stands last because the wolf stays dead
    // in the shared world.
    wolf->m_unit[UNIT_FIELD_HEALTH] = 0;
    UnitCombatLogAuraAddedOrRemoved(wolf, kThornSkin, false, 3);
    EXPECT_TRUE(Lines().empty());
}

// Environmental and spell damage flash the victim's name plate; no damage,
// or a victim without a plate, flashes nothing.
TEST_F(CombatLogTest, DamageFlashesTheVictimsNamePlate) {
    Place(kCast);
    // Only the boar gets a name plate. The two checks that follow make sure the wolf really has
    // none, or its case would prove nothing.
    Unit(kBoar)->NamePlateAddOrUpdate();
    ASSERT_NE(Unit(kBoar)->GetNamePlate(), nullptr);
    ASSERT_EQ(Unit(kWolf)->GetNamePlate(), nullptr);
    // The recorder writes the guid in hexadecimal, so this is kBoar.
    const std::vector<std::string> flash = {"plateflash f130000000000101"};
    struct Case {
        const char* name;
        void (*event)();
        std::vector<std::string> flashes;
    };
    const Case cases[] = {
        {"lava", [] { UnitCombatLog(kBoar, 3, 12); }, flash},
        {"no environmental damage", [] { UnitCombatLog(kBoar, 3, 0); }, {}},
        {"a spell's damage", [] { UnitCombatLogSpellDamage(kBoar, kHero, kEmberDart, 25, 2, 0, 0, 0); }, flash},
        {"a spell wholly blocked", [] { UnitCombatLogSpellDamage(kBoar, kHero, kEmberDart, 0, 2, 0, 9, 0); }, {}},
        {"a victim without a plate", [] { UnitCombatLog(kWolf, 3, 12); }, {}},
    };
    for (const Case& c : cases) {
        // Clears flashes left by the previous case; the other records stay, because this test does
        // not look at them.
        Take("plateflash ");
        c.event();
        EXPECT_EQ(Take("plateflash "), c.flashes) << c.name;
    }
    // The server lowering the health field flashes the plate; raising it does not.
    MirrorHandlerInitialize();
    // The order carries the test: 90 comes down from the 100 that Place gave, so it flashes, and
    // the return to 100 is a rise, so it does not. Both pairs must have the same type for the list
    // to compile, hence the spelled-out empty vector.
    for (const auto& [health, flashes] : {std::pair{90u, flash}, std::pair{100u, std::vector<std::string>{}}}) {
        objwrite::UpdateWriter w;
        w.Values(ID_UNIT, kBoar, {{"UNIT_FIELD_HEALTH", health, 0}});
        Take("plateflash ");
        Apply(w.Update());
        EXPECT_EQ(Take("plateflash "), flashes) << health;
    }
    // The field handlers and the plate were made by this test and not by SetUp, so they are taken
    // down here, before TearDown destroys the units.
    MirrorHandlerShutdown();
    Unit(kBoar)->NamePlateRelease();
    CGUnit_C::NamePlateShutdown();
}

// Experience of a kill at rest state 1 (multiplier exactly 1): the plain line.
TEST_F(CombatLogTest, ExperienceWithoutBonusUsesThePlainLine) {
    Place(kCast);
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(Unit(kHero));
    ASSERT_NE(hero, nullptr);
    // Puts 1 in the top byte in place of the 2 from Place. The kill then finds the "Normal"
    // record, whose multiplier of 1 leaves no bonus to tell about.
    hero->m_playerData[PLAYER_BYTES_2] = 0x01000000u;
    ShowXPGained(Unit(kBoar), 60, 0, 60);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 27 Gravel Boar dies, you gain 60 experience."});
}

// Texts changed by add-ons take only the arguments of their line, by kind.
TEST_F(CombatLogTest, ScriptTextsAreNeverFormatsOfTheirOwn) {
    Place(kCast);
    // The line supplies a name and a number, nothing more. In printf a %n would store through a
    // pointer argument and %x would take an argument of its own, so a text like this must not
    // reach such a function as its format. The test asks only that no %n appears and that the
    // plain words survive.
    s_texts["COMBATHITSELFOTHER"] = "%n%x You hit %2$d %1$s %s %d%%";
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 17));
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("%n"), std::string::npos);
    EXPECT_NE(lines[0].find("You hit"), std::string::npos);
    // The 600 letters already pass the limit, so the cut falls before the %s is reached.
    s_texts["COMBATHITSELFOTHER"] = std::string(600, 'x') + "%s";
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 17));
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), std::string("chat 27 ").size() + 511) << "a line is cut to 511 characters";
}

// The combat log's start registers its variables, script function and
// handlers; its end removes them.
TEST_F(CombatLogTest, StartAndEnd) {
    // The registration was recorded while SetUp ran, before this body began.
    EXPECT_EQ(Take("script "), std::vector<std::string>{"script ToggleCombatLogFileWrite"});
    struct Var {
        const char* name;
        const char* value;
    };
    // The defaults that the distances in kCast and in the range tests are built on. The values are
    // compared as strings, so "50.0" in place of "50" would fail.
    const Var vars[] = {
        {"CombatLogRangeParty", "0"},
        {"CombatLogRangePartyPet", "0"},
        {"CombatLogRangeFriendlyPlayers", "50"},
        {"CombatLogRangeFriendlyPlayersPets", "50"},
        {"CombatLogRangeHostilePlayers", "50"},
        {"CombatLogRangeHostilePlayersPets", "50"},
        {"CombatLogRangeCreature", "30"},
        {"CombatDeathLogRange", "60"},
        {"CombatLogPeriodicSpells", "0"},
    };
    for (const Var& v : vars) {
        const CVar* var = CVar::LookupRegistered(v.name);
        ASSERT_NE(var, nullptr) << v.name;
        EXPECT_STREQ(var->GetString(), v.value) << v.name;
        EXPECT_EQ(var->GetCategory(), uint32_t(CATEGORY_DEFAULT)) << v.name;
    }
    // The ids that the message tests pass to the handlers. They are checked before and after the
    // end, so that a handler added at the start but forgotten at the end is noticed.
    const uint32_t ids[] = {462, 468, 469, 499, 588, 606, 608};
    for (uint32_t id : ids) {
        EXPECT_TRUE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
    }
    UnitCombatLogShutdown();
    for (uint32_t id : ids) {
        EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
    }
    EXPECT_EQ(Take("unscript "), std::vector<std::string>{"unscript ToggleCombatLogFileWrite"});
    // Starts the log again so that TearDown's shutdown finds it running, as in every other test.
    UnitCombatLogInitialize();
}

// The world-server messages of the combat log, as bytes.
TEST_F(CombatLogTest, MessagesGiveTheirLines) {
    Place(kCast);
    // Off by default; without it the ticks below would give feedback but no lines.
    CVar::Lookup("CombatLogPeriodicSpells")->Set("1", true, false, false);

    // Periodic ticks: the boar burns the player, the player drains the boar
    // (absorbed), a heal and a power tick on the player.
    CDataStore burn;
    // The header is target, caster, spell and a count of entries. Put writes as many bytes as its
    // argument's type has, so the casts fix the layout. A damage entry has four numbers, kind,
    // amount, school and absorbed: 3, 14, 2, 0 reads as 14 Fire damage with nothing absorbed.
    burn.Put(kHero).Put(kBoar).Put(int32_t(kEmberDart)).Put(int32_t(1));
    burn.Put(int32_t(3)).Put(int32_t(14)).Put(int32_t(2)).Put(int32_t(0));
    Message(PeriodicAuraLogHandler, 588, burn);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 77 You suffer 14 Fire damage from Gravel Boar's Ember Dart."});
    CDataStore drain;
    drain.Put(kBoar).Put(kHero).Put(int32_t(kEmberDart)).Put(int32_t(1));
    drain.Put(int32_t(89)).Put(int32_t(9)).Put(int32_t(2)).Put(int32_t(3));
    Message(PeriodicAuraLogHandler, 588, drain);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"chat 69 Gravel Boar suffers 9 Fire damage from your Ember Dart. (3 absorbed)"});
    CDataStore mend;
    // Two entries of different length in one message: the heal has two numbers (8, 11), the power
    // tick three (24, power 0, amount 30). The kind decides how far to read, so a wrong length
    // would spoil the entry after it.
    mend.Put(kHero).Put(kHero).Put(int32_t(kMendingDew)).Put(int32_t(2));
    mend.Put(int32_t(8)).Put(int32_t(11));
    mend.Put(int32_t(24)).Put(int32_t(0)).Put(int32_t(30));
    Message(PeriodicAuraLogHandler, 588, mend);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"chat 70 You gain 11 health from Mending Dew.", "chat 70 You gain 30 Mana."}));
    // Feedback and heal records are separate from the chat lines and have waited here through the
    // three messages. The fields are the unit in hexadecimal, amount, school and flags; the tick
    // with 3 absorbed carries 0x10000, the one without carries 0.
    EXPECT_EQ(Take("feedback "),
              (std::vector<std::string>{"feedback 10 14 2 0x0", "feedback f130000000000101 9 2 0x10000"}));
    EXPECT_EQ(Take("heal "), std::vector<std::string>{"heal 10 11"});

    // With periodic lines off, a power entry before a damage entry still
    // leaves the damage entry read right: its feedback shows.
    CVar::Lookup("CombatLogPeriodicSpells")->Set("0", true, false, false);
    CDataStore quiet;
    quiet.Put(kHero).Put(kBoar).Put(int32_t(kEmberDart)).Put(int32_t(2));
    quiet.Put(int32_t(24)).Put(int32_t(1)).Put(int32_t(50));
    quiet.Put(int32_t(3)).Put(int32_t(21)).Put(int32_t(2)).Put(int32_t(0));
    Message(PeriodicAuraLogHandler, 588, quiet);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Take("feedback "), std::vector<std::string>{"feedback 10 21 2 0x0"});
    // A caster that is gone: feedback without a line; a count beyond the bytes.
    CVar::Lookup("CombatLogPeriodicSpells")->Set("1", true, false, false);
    // The count says a million but the bytes hold one entry. The loop has to stop where the bytes
    // end, and the entry that was there still gives its feedback once.
    CDataStore orphan;
    orphan.Put(kHero).Put(kGone).Put(int32_t(kEmberDart)).Put(int32_t(1000000));
    orphan.Put(int32_t(3)).Put(int32_t(5)).Put(int32_t(2)).Put(int32_t(0));
    Message(PeriodicAuraLogHandler, 588, orphan);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Take("feedback "), std::vector<std::string>{"feedback 10 5 2 0x0"});

    // A party kill, a resisted proc (with its debug floats), a failed dispel.
    CDataStore kill;
    // Killer first, then victim, while the text names the victim first. The body is built before
    // Corwin is moved, which makes no difference as it holds only guids.
    kill.Put(kMate).Put(kBoar);
    Place({{kMate, 10, "Corwin", AFFILIATION_PARTY}});
    CVar::Lookup("CombatLogRangeParty")->Set("50", true, false, false);
    Message(PartyKillLogHandler, 499, kill);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 43 Gravel Boar is slain by Corwin."});
    CDataStore proc;
    proc.Put(kHero).Put(kBoar).Put(int32_t(kEmberDart)).Put(uint8_t(1)).Put(0.5f).Put(0.25f);
    Message(ProcResistHandler, 606, proc);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 45 Gravel Boar resists your Ember Dart."});
    CDataStore dispel;
    // After the two units comes a list of spells that runs to the end of the message. Id 9999 has
    // no record and is passed over without ending the list, so the spell behind it still gets its
    // line. Each spell picks its own type: 56 for the helpful one, 55 for the harmful one.
    dispel.Put(kBoar).Put(kHero).Put(int32_t(kThornSkin)).Put(int32_t(9999)).Put(int32_t(kEmberDart));
    Message(DispelFailedHandler, 608, dispel);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"chat 56 Gravel Boar fails to dispel your Thorn Skin.",
                                                 "chat 55 Gravel Boar fails to dispel your Ember Dart."}));
    CDataStore resist;
    resist.Put(kBoar).Put(kHero).Put(int32_t(kEmberDart)).Put(0.5f).Put(0.5f).Put(int32_t(1)).Put(int32_t(3));
    Message(ResistLogHandler, 468, resist);
    EXPECT_TRUE(Lines().empty());

    // Experience lost by the player, and gained without a unit.
    CDataStore loss;
    loss.Put(kHero).Put(int32_t(35)).Put(uint8_t(1));
    Message(XPGainLogHandler, 462, loss);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 27 You lose -35 experience."});
    CDataStore quest;
    // A guid of 0 means there is no slain unit to name, so the unnamed text is used and the line
    // goes out at once. With a last byte of 1 the message ends there; a kill has 0 and one more
    // number after it.
    quest.Put(uint64_t(0)).Put(int32_t(250)).Put(uint8_t(1));
    Message(XPGainLogHandler, 462, quest);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 27 You gain 250 experience."});

    // Truncated messages are dropped whole.
    CDataStore cut;
    // Twelve bytes: one whole guid and half of what would be the next. Message still expects each
    // handler to return 1, so a short message is dropped quietly and not reported as an error.
    cut.Put(kHero).Put(uint32_t(1));
    for (MESSAGE_HANDLER handler : {PeriodicAuraLogHandler, PartyKillLogHandler, ProcResistHandler, DispelFailedHandler,
                                    XPGainLogHandler, EnchantmentLogHandler}) {
        Message(handler, 0, cut);
    }
    EXPECT_TRUE(Lines().empty());
}

// The experience of a kill waits for the death animation; the death line
// stays silent for it.
TEST_F(CombatLogTest, KillExperienceWaitsForTheDeath) {
    Place(kCast);
    CDataStore kill;
    // The unit, the total of 120, the byte 0 of a kill and then the amount without the bonus, 60.
    // These are the values passed directly to ShowXPGained in the rested case, and the line in the
    // end is the same.
    kill.Put(kBoar).Put(int32_t(120)).Put(uint8_t(0)).Put(int32_t(60));
    Message(XPGainLogHandler, 462, kill);
    EXPECT_TRUE(Lines().empty()) << "nothing before the death animation";
    // The same call logs the death at once when no experience is waiting for the unit; here the
    // waiting gain silences it, or the death would be told twice.
    UnitCombatLogUnitDead(kBoar);
    EXPECT_TRUE(Lines().empty()) << "the experience line reports the death";
    // A unit without waiting experience gets its ordinary death line from the animation. The
    // boar's gain must not be released by another unit's death.
    Unit(kWolf)->OnDeathAnimate();
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 44 Ashen Wolf dies."}) << "a death without experience";
    Unit(kBoar)->OnDeathAnimate();
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"chat 27 Gravel Boar dies, you gain 60 experience. (+60 exp Rested bonus)"});
    Unit(kBoar)->OnDeathAnimate();
    EXPECT_TRUE(Lines().empty()) << "one line only";
    // A second gain for a unit whose death showed already goes out at once.
    Message(XPGainLogHandler, 462, kill);
    EXPECT_EQ(Lines().size(), 1u);
}

// Enchantment lines wait for their item record; the later kept goes first.
TEST_F(CombatLogTest, EnchantmentLinesWaitForTheItem) {
    Place(kCast);
    // Sends one enchantment message. Message is static, so the lambda can call it without
    // capturing the fixture.
    auto enchant = [](uint64_t caster, int32_t item, int32_t enchantment) {
        CDataStore m;
        m.Put(kHero).Put(caster).Put(item).Put(enchantment).Put(uint8_t(0));
        Message(EnchantmentLogHandler, 469, m);
    };
    enchant(kHero, 4401, 31);
    // A caster of 0 means the enchantment ended, which gives the "fades" text under the same type.
    enchant(0, 4401, 31);
    enchant(kHero, 4401, 32);  // kept out of the log
    EXPECT_TRUE(Lines().empty());
    // Two of the three wait. The one with the flagged record is turned away on arrival and takes
    // no place among the waiting lines.
    EXPECT_EQ(CombatLogWaitingEnchantments(), 2u);
    // The record arriving in the cache is what releases the lines; no further message is needed.
    // Only the first name is filled in, as a duplicated string, and the record is then moved into
    // the cache.
    ItemStats_C sword{};
    sword.m_name[0] = DBCacheDupString("Tidecutter");
    g_itemDBCache.AddItem(std::move(sword), 4401);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"chat 67 Keen Edge fades from your Tidecutter.",
                                                 "chat 67 You cast Keen Edge on your Tidecutter."}));
    EXPECT_EQ(CombatLogWaitingEnchantments(), 0u);
    // The item is known by now, so the line appears at once and nothing is added to the waiting
    // ones.
    enchant(kHero, 4401, 31);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 67 You cast Keen Edge on your Tidecutter."});
    // The waiting lines are capped.
    for (int32_t i = 0; i < int32_t(COMBATLOG_MAX_WAITING_ENCHANTMENTS) + 20; ++i) {
        enchant(kHero, 5000 + i, 31);
    }
    EXPECT_EQ(CombatLogWaitingEnchantments(), COMBATLOG_MAX_WAITING_ENCHANTMENTS);
}

// The combat-log file: switched on by the player's command, its lines
// written beside the chat; each switch-on starts the file anew; a game's
// end (a log-out and a log-in) leaves it open, only the player's command
// closes it.
TEST_F(CombatLogTest, FileLinesWhileSwitchedOn) {
    testsupport::TempFolder temp{"combatlog"};
    ASSERT_FALSE(temp.Path().empty());
    // The log's folder is found from this path, so it must point at the temporary folder before
    // the log system starts, or the file would not be where the test looks for it.
    OsSetExePath(temp.Path().c_str());
    QLogInitialize();
    const std::string file = temp.Path() + "/Logs/PlayerCombatLog.txt";
    // The written lines without their time prefix.
    auto fileLines = [&file] {
        // Only text ended by a line feed counts as a line, so a half-written tail is left out. The
        // time prefix ends at the first double space: "time  You hit" becomes "You hit". A line
        // without a double space is kept whole.
        std::string text = testsupport::ReadBytes(file);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            size_t prefix = line.find("  ");
            lines.push_back(prefix != std::string::npos ? line.substr(prefix + 2) : line);
        }
        return lines;
    };
    Place(kCast);
    // Fought before the switch-on, so it reaches the chat but must be missing from the file.
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 5));
    Script_ToggleCombatLogFileWrite(nullptr);
    EXPECT_TRUE(CombatLogFileOpen());
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 6));
    UnitCombatLog(Round(kBoar, kHero, 0x8, 1, 7));
    EXPECT_TRUE(testsupport::Exists(file)) << "written under its own name while open";
    Script_ToggleCombatLogFileWrite(nullptr);
    EXPECT_FALSE(CombatLogFileOpen());
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 8));
    // The chat gets all three of the hero's hits, the file only what falls between the two
    // commands. Both notices are in the file as well, so it begins with the switch-on and ends
    // with the stop.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"chat 27 You hit Gravel Boar for 5.", "chat 25 Combat being logged.",
                                        "chat 27 You hit Gravel Boar for 6.", "chat 37 Gravel Boar crits you for 7.",
                                        "chat 25 Combat log stopped.", "chat 27 You hit Gravel Boar for 8."}));
    EXPECT_EQ(fileLines(), (std::vector<std::string>{"Combat being logged.", "You hit Gravel Boar for 6.",
                                                     "Gravel Boar crits you for 7.", "Combat log stopped."}));
    // Switched on again: a new file; it stays open through the game's end
    // and the next game's start, and the next command stops it.
    Script_ToggleCombatLogFileWrite(nullptr);
    // A damage of 9, and later 10, tells these lines from the first run's. None of the first run's
    // lines may be in the file at the end.
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 9));
    UnitCombatLogShutdown();
    UnitCombatLogInitialize();
    EXPECT_TRUE(CombatLogFileOpen()) << "a log-out does not stop the log";
    UnitCombatLog(Round(kHero, kBoar, 0, 1, 10));
    // Clears the chat so that the next check sees the stop notice alone. That notice also proves
    // that the command found the log still running after the restart.
    Lines();
    Script_ToggleCombatLogFileWrite(nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{"chat 25 Combat log stopped."});
    EXPECT_FALSE(CombatLogFileOpen());
    EXPECT_EQ(fileLines(), (std::vector<std::string>{"Combat being logged.", "You hit Gravel Boar for 9.",
                                                     "You hit Gravel Boar for 10.", "Combat log stopped."}));
    // Closes the log system before the path is reset and before the temporary folder, declared
    // first, is destroyed at the end of the body.
    QLogDestroy();
    OsSetExePath(nullptr);
}

// The violence level stays within its language's cap; a language past the
// table caps at 1.
TEST_F(CombatLogTest, ViolenceLevelWithinTheLanguageCap) {
    // The variable is not among those the combat log registers at its start, so the test adds it;
    // TearDown removes it with the rest.
    CVar::Register("violenceLevel", "Sets the violence level of the game", 0, "2", nullptr, 5, false, nullptr);
    struct Case {
        const char* level;
        uint32_t language;
        int32_t expected;
    };
    // The result is the level held between 0 and the language's cap. Language 0 allows 2, so 5
    // becomes 2 and -3 becomes 0. Language 3 allows 1, so 2 becomes 1, and the numbers 8 and 200
    // are treated the same way.
    const Case cases[] = {
        {"2", 0, 2}, {"2", 3, 1}, {"2", 7, 1}, {"2", 8, 1}, {"2", 200, 1}, {"0", 0, 0}, {"-3", 0, 0}, {"5", 0, 2},
    };
    // The global also selects the name slot of the database records, which were filled once for
    // the suite under this value.
    const uint32_t language = CURRENT_LANGUAGE;
    for (const Case& c : cases) {
        CVar::Lookup("violenceLevel")->Set(c.level, true, false, false);
        CURRENT_LANGUAGE = c.language;
        // A check that lets the test go on after a failure, so the language below is restored in
        // any case.
        EXPECT_EQ(ViolenceGetLevel(), c.expected) << c.level << " " << c.language;
    }
    CURRENT_LANGUAGE = language;
}
