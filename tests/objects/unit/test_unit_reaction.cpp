// Friend and foe between units made by update messages, over faction
// tables written by our table image writer: template rules, reputation,
// duels, the party, controllers and the unit flags, as reaction both ways
// and whether one may attack, assist, cooperate with, interact with or
// count the other in its group. Missing template rows are neutral.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "archive/Archive.h"
#include "world/World.h"

namespace {

using objwrite::Field;

// Factions: Hollowpine settlers (the players), Ashfen raiders, Tallowmark
// wardens, the Brinecourt league (kept in reputation slot 5) and the Gloam
// outcasts (players of the other side).
constexpr int32_t kSettlers = 804, kRaiders = 803, kWardens = 801, kLeague = 802, kOutcasts = 805;

// Faction templates.
enum : uint32_t {
    // Keys into g_factionTemplateDB. A unit carries one in UNIT_FIELD_FACTIONTEMPLATE, while the
    // 80x numbers above are the factions that the rows themselves point to.
    kTplSettler = 31,
    kTplRaider = 32,
    kTplWarden = 33,
    kTplLeague = 34,
    kTplGrudge = 35,
    kTplEmptyList = 36,
    kTplOutcast = 39,
    // No row is loaded under this id, so the lookup finds nothing. Keep it out of the Reload list
    // below, or the neutral cases lose their meaning.
    kTplMissing = 999,
};

// The three masks work in pairs: a reaction sets the friends and enemies of the one who reacts
// against the group of the other. Swapping the two sides may therefore give a different answer.
FactionTemplateRec Template(uint32_t id, int32_t faction, uint32_t group, uint32_t friends, uint32_t enemies,
                            std::vector<int32_t> enemyFactions = {}) {
    FactionTemplateRec t{};
    t.m_ID = int32_t(id);
    t.m_Faction = faction;
    t.m_FactionGroup = group;
    t.m_FriendGroup = friends;
    t.m_EnemyGroup = enemies;
    // Takes at most four enemies and drops the rest without a word; slots not filled stay 0 from
    // the value initialisation.
    for (size_t i = 0; i < enemyFactions.size() && i < 4; ++i) {
        // Zeros are copied where they stand, not squeezed out. The empty-list template needs that:
        // {0, kSettlers} must keep its 0 in front.
        t.m_Enemies[i] = enemyFactions[i];
    }
    return t;
}

// An index of -1 marks a faction without a reputation slot, so its templates are judged by their
// groups and enemy lists; the league alone gets a slot.
FactionRec Faction(int32_t id, int32_t reputationIndex) {
    FactionRec f{};
    f.m_ID = id;
    f.m_reputationIndex = reputationIndex;
    return f;
}

// Player guids here fit in the lower 32 bits and all the others have a non-zero upper half.
// IsPlayerGuid relies on this, so a new creature needs a high part such as 0xF130.
constexpr uint64_t kHero = 0x10;    // the active player
constexpr uint64_t kFriend = 0x20;  // another settler
constexpr uint64_t kOutlaw = 0x30;  // a player of the other side
constexpr uint64_t kArbiter = 0xF110000000000901ull;
constexpr uint64_t kOtherArbiter = 0xF110000000000902ull;
constexpr uint64_t kRaider = 0xF130000000000101ull;
constexpr uint64_t kWarden = 0xF130000000000102ull;
constexpr uint64_t kBroker = 0xF130000000000103ull;  // a league merchant
constexpr uint64_t kGrudge = 0xF130000000000104ull;
constexpr uint64_t kDrifter = 0xF130000000000105ull;
constexpr uint64_t kStray = 0xF130000000000106ull;  // a template without a row
constexpr uint64_t kPet = 0xF140000000000107ull;
// No world creates this guid. It has to stay unbuilt, since the pet case wants an owner that
// cannot be found.
constexpr uint64_t kGone = 0x99;  // an owner out of range

// The cases fill this by position, so a new field belongs at the end. For example {kPet,
// kTplSettler, 0x8, 0, 0, kGone} has no npc bits, no charmer, and kGone as its creator.
struct UnitSpec {
    uint64_t guid;
    uint32_t tpl;
    uint32_t flags = 0;
    uint32_t npc = 0;
    uint64_t charmedBy = 0;
    uint64_t createdBy = 0;
    // The arbiter, the team and bytes2 reach the object only when the guid is a player's; Build
    // ignores them for creatures.
    uint64_t arbiter = 0;
    uint32_t team = 0;
    uint8_t bytes2 = 0;
};

// kHero >> 32 is 0, so it is a player; kRaider >> 32 is 0xF1300000, so it is not.
bool IsPlayerGuid(uint64_t guid) { return (guid >> 32) == 0; }

// What the game would know about the active player's standing and party, fed to the code under
// test through the three callbacks below. The defaults mean neutral, at peace and no party.
struct Outlook {
    int32_t reaction = 3;
    bool atWar = false;
    uint64_t partyMember = 0;
};
// Plain function pointers carry no test object, so the callbacks read this shared copy. SetUp
// resets it, and Build runs SetUp, so a test must set it after Build.
Outlook s_outlook;

// Here 0 stands for no party. Without the first check a question about guid 0 would be answered
// with yes.
bool PartyMember(uint64_t guid) { return s_outlook.partyMember != 0 && guid == s_outlook.partyMember; }
// Only the league answers with the chosen number. Other factions stay at 3, so a case that changes
// the outlook cannot shift them by accident.
int32_t Standing(int32_t faction) { return faction == kLeague ? s_outlook.reaction : 3; }
bool AtWar(int32_t faction) { return faction == kLeague && s_outlook.atWar; }

class UnitReactionTest : public testing::Test {
protected:
    // Tables and callbacks are set once for the suite and are not touched by Build, which replaces
    // only the object world.
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        Reload(g_factionDB, {Faction(kSettlers, -1), Faction(kRaiders, -1), Faction(kWardens, -1), Faction(kLeague, 5),
                             Faction(kOutcasts, -1)});
        // Settler against raider: enemies 0x18 & group 0x8 is not 0, so 1. Raider against warden:
        // 0x3 & 0x2 gives 1 too, but warden against raider finds neither friends 0x1 nor enemies 0
        // in 0x8, so 3. The league's masks are all 0, which leaves its answers to reputation.
        Reload(g_factionTemplateDB,
               {Template(kTplSettler, kSettlers, 0x1, 0x3, 0x18), Template(kTplRaider, kRaiders, 0x8, 0, 0x3),
                Template(kTplWarden, kWardens, 0x2, 0x1, 0), Template(kTplLeague, kLeague, 0, 0, 0),
                Template(kTplGrudge, kWardens, 0x4, 0, 0, {kSettlers}),
                Template(kTplEmptyList, kWardens, 0x4, 0, 0, {0, kSettlers}),
                Template(kTplOutcast, kOutcasts, 0x10, 0, 0x1)});
        ChrRacesRec race{};
        race.m_ID = 4;
        // Despite its name the field holds a faction template id here, not a faction: a corpse of
        // race 4 is expected to report kTplSettler, 31.
        race.m_FactionID = int32_t(kTplSettler);
        Reload(g_chrRacesDB, {race});
        // Static, so that the table outlives this function and its address stays valid while the
        // tests run.
        static const UNITREACTIONIMPORTS imports = {Standing, AtWar};
        UnitReactionSetImports(&imports);
        GAMEUIIMPORTS ui;
        ui.isPartyMember = PartyMember;
        GameUISetImports(&ui);
    }
    static void TearDownTestSuite() {
        // The callbacks and tables are global to the program, so they are taken down here to keep
        // suites that run later from seeing them.
        UnitReactionSetImports(nullptr);
        GameUISetImports(nullptr);
        g_factionDB.Free();
        g_factionTemplateDB.Free();
        g_chrRacesDB.Free();
    }
    // Runs before each test and again inside each Build. The manager is made current before
    // anything else is created, as the update handler and the lookups take no manager argument.
    void SetUp() override {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("reaction_move.txt");
        s_outlook = {};
    }
    // Undoes SetUp, starting with movement, while the objects still exist. Build calls it in the
    // middle of a test, so it must leave a state from which SetUp can start again.
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        // A ghost's death sky is a model: the sky and the file names its
        // lookup gathered.
        DayNightSetOverrideLight(nullptr);
        DayNightDestroy();
        QFile::Destroy();
    }

    // Creates the units; the hero is the active player. A world made before
    // is removed first.
    void Build(const std::vector<UnitSpec>& units) {
        // The test framework has already run SetUp once, so there is always a world to remove,
        // even on the first call. All object pointers taken before this are dead afterwards, and
        // the outlook is back at its defaults.
        TearDown();
        SetUp();
        objwrite::UpdateWriter w;
        for (const UnitSpec& u : units) {
            const bool player = IsPlayerGuid(u.guid);
            std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", u.guid);
            // The guid alone decides between player and creature: it picks this type mask, the
            // extra fields below and the id given to Create, and these must agree.
            f.push_back({"OBJECT_FIELD_TYPE", player ? 0x19u : 0x9u});
            f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
            f.push_back({"UNIT_FIELD_HEALTH", 100});
            f.push_back({"UNIT_FIELD_FACTIONTEMPLATE", u.tpl});
            f.push_back({"UNIT_FIELD_FLAGS", u.flags});
            f.push_back({"UNIT_NPC_FLAGS", u.npc});
            // A guid spans more than one 32-bit field, so GuidField gives a list. With no charmer
            // the fields are still written, as 0.
            for (const Field& g : objwrite::GuidField("UNIT_FIELD_CHARMEDBY", u.charmedBy)) {
                f.push_back(g);
            }
            for (const Field& g : objwrite::GuidField("UNIT_FIELD_CREATEDBY", u.createdBy)) {
                f.push_back(g);
            }
            // These fields exist on players only, so a creature's record must not name them.
            if (player) {
                for (const Field& g : objwrite::GuidField("PLAYER_DUEL_ARBITER", u.arbiter)) {
                    f.push_back(g);
                }
                f.push_back({"PLAYER_DUEL_TEAM", u.team});
                f.push_back({"PLAYER_BYTES_2", u.bytes2});
            }
            // The last argument marks the active player. Worlds without kHero, such as raider
            // against warden, have none.
            w.Create(player ? ID_PLAYER : ID_UNIT, u.guid, objwrite::Movement{}, f, u.guid == kHero ? 1u : 0u);
        }
        // All units travel in one message, so owners and the units they control arrive together
        // whatever their order in the list.
        Apply(w.Update());
    }
    // Feeds the bytes straight to the update handler, with no connection involved. It adds to the
    // current world, which is how the corpses later join units already there.
    void Apply(const objwrite::Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // The cast is unchecked, so ask only for guids built as units; corpses are fetched with their
    // own cast. The pointer lasts until the next Build.
    const CGUnit_C* Unit(uint64_t guid) {
        return static_cast<const CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
    }

    ClntObjMgr* m_mgr = nullptr;
};

// Every player spec here carries flag 0x8, and so do the pets and the charmed raiders. Replacing
// the flags means repeating that bit, as in 0x1008.
const UnitSpec kHeroSpec = {kHero, kTplSettler, 0x8};
const UnitSpec kFriendSpec = {kFriend, kTplSettler, 0x8};
const UnitSpec kRaiderSpec = {kRaider, kTplRaider};
// The npc bits decide whether there is anything to talk about: 0x2 here lets a friendly player
// interact, where 0x1000 alone would not.
const UnitSpec kWardenSpec = {kWarden, kTplWarden, 0, 0x2};
const UnitSpec kBrokerSpec = {kBroker, kTplLeague, 0, 0x80};

// Works on a copy, so the shared specs stay as they are. The flags are replaced, not added to.
UnitSpec With(UnitSpec u, uint32_t flags, uint32_t npc = ~0u) {
    u.flags = flags;
    // ~0u means keep the npc bits, because 0 is a real value that clears them. The unselectable
    // warden keeps its 0x2 this way, so its refusal to talk comes from the flag and not from
    // lacking services.
    if (npc != ~0u) {
        u.npc = npc;
    }
    return u;
}
// The arbiter is only a guid to compare; no world creates an object for it. Two players share a
// duel when the guids match, and the teams then tell friend from foe.
UnitSpec Dueling(UnitSpec u, uint64_t arbiter, uint32_t team) {
    u.arbiter = arbiter;
    u.team = team;
    return u;
}

struct Relation {
    // 1 is hostile, 3 neutral and 4 friendly. 2 and 5 turn up only where the league's standing is
    // handed through as the answer.
    int32_t reaction;                                 // a toward b
    int32_t reactionBack;                             // b toward a
    // Asked in one direction only; a case that needs the other way round has to swap a and b.
    bool attack, assist, cooperate, interact, group;  // a toward b
};

struct Case {
    const char* name;
    std::vector<UnitSpec> world;
    // Both must be in the world above, or the test stops at its null checks.
    uint64_t a, b;
    Outlook outlook;
    Relation expect;
};

TEST_F(UnitReactionTest, RelationsBetweenTwoUnits) {
    const Outlook none;
    // Neighbouring rows mostly differ in one thing, so a failure names the rule. A party or a duel
    // outranks the masks: the outlaw in the party gets 4 where the masks say 1, and duelling
    // settlers get 1 where they say 4. Flag 0x100 on a unit stops attacks between it and players,
    // 0x200 those between it and creatures. A charmed raider answers with the hero's template, so
    // it gives a settler 4 instead of 1.
    const Case cases[] = {
        {"a unit toward itself", {kHeroSpec}, kHero, kHero, none, {4, 4, false, true, false, false, true}},
        {"raider and player hostile by groups",
         {kHeroSpec, kRaiderSpec},
         kHero,
         kRaider,
         none,
         {1, 1, true, false, false, false, false}},
        {"warden friendly and serving",
         {kHeroSpec, kWardenSpec},
         kHero,
         kWarden,
         none,
         {4, 4, false, false, false, true, false}},
        {"an unselectable warden neither fights nor talks",
         {kHeroSpec, With(kWardenSpec, 0x2000000)},
         kHero,
         kWarden,
         none,
         {4, 4, false, false, false, false, false}},
        {"npc bit 12 alone offers nothing",
         {kHeroSpec, With(kWardenSpec, 0, 0x1000)},
         kHero,
         kWarden,
         none,
         {4, 4, false, false, false, false, false}},
        {"npc bit 13 offers",
         {kHeroSpec, With(kWardenSpec, 0, 0x2000)},
         kHero,
         kWarden,
         none,
         {4, 4, false, false, false, true, false}},
        {"a player flagged for pvp may assist creatures",
         {With(kHeroSpec, 0x1008), kWardenSpec},
         kHero,
         kWarden,
         none,
         {4, 4, false, true, false, true, false}},
        {"a creature listing the player's faction as enemy",
         {kHeroSpec, {kGrudge, kTplGrudge}},
         kGrudge,
         kHero,
         none,
         {1, 3, true, false, false, false, false}},
        {"an enemy list starting with 0 is empty",
         {kHeroSpec, {kDrifter, kTplEmptyList}},
         kDrifter,
         kHero,
         none,
         {3, 3, true, true, false, false, false}},
        {"a template without a row is neutral",
         {kHeroSpec, {kStray, kTplMissing}},
         kHero,
         kStray,
         none,
         {3, 3, true, false, false, false, false}},
        {"league standing -300 toward the player",
         {kHeroSpec, kBrokerSpec},
         kBroker,
         kHero,
         {2, false, 0},
         {2, 4, true, true, false, false, false}},
        {"the player cannot talk to a league that dislikes it",
         {kHeroSpec, kBrokerSpec},
         kHero,
         kBroker,
         {2, false, 0},
         {4, 2, false, false, false, false, false}},
        {"the player at war with the league",
         {kHeroSpec, kBrokerSpec},
         kHero,
         kBroker,
         {2, true, 0},
         {1, 2, true, false, false, false, false}},
        {"a league that honours a player at war with it may attack it",
         {kHeroSpec, kBrokerSpec},
         kBroker,
         kHero,
         {5, true, 0},
         {5, 1, true, true, false, false, false}},
        {"the league honours the player",
         {kHeroSpec, kBrokerSpec},
         kHero,
         kBroker,
         {5, false, 0},
         {4, 5, false, false, false, true, false}},
        {"a duel on opposite teams",
         {Dueling(kHeroSpec, kArbiter, 1), Dueling(kFriendSpec, kArbiter, 2)},
         kHero,
         kFriend,
         none,
         {1, 1, true, false, true, false, false}},
        {"a duel on one team",
         {Dueling(kHeroSpec, kArbiter, 1), Dueling(kFriendSpec, kArbiter, 1)},
         kHero,
         kFriend,
         none,
         {4, 4, false, true, true, false, false}},
        {"duels under different arbiters bar assistance",
         {Dueling(kHeroSpec, kArbiter, 1), Dueling(kFriendSpec, kOtherArbiter, 2)},
         kHero,
         kFriend,
         none,
         {4, 4, false, false, true, false, false}},
        {"an enemy player not flagged for pvp",
         {kHeroSpec, {kOutlaw, kTplOutcast, 0x8}},
         kHero,
         kOutlaw,
         none,
         {1, 1, false, false, false, false, false}},
        {"an enemy player flagged for pvp",
         {kHeroSpec, {kOutlaw, kTplOutcast, 0x1008}},
         kHero,
         kOutlaw,
         none,
         {1, 1, true, false, false, false, false}},
        {"an enemy player in the party",
         {kHeroSpec, {kOutlaw, kTplOutcast, 0x8}},
         kOutlaw,
         kHero,
         {3, false, kOutlaw},
         {4, 4, false, true, false, false, true}},
        {"a pet whose owner is out of range",
         {kFriendSpec, {kPet, kTplSettler, 0x8, 0, 0, kGone}},
         kPet,
         kFriend,
         none,
         {4, 4, false, true, true, false, true}},
        {"a charmed raider takes its charmer's template",
         {kHeroSpec, kFriendSpec, {kRaider, kTplRaider, 0x8, 0, kHero}},
         kRaider,
         kFriend,
         none,
         {4, 4, false, true, true, false, false}},
        {"a charmed raider assists when its charmer is flagged",
         {With(kHeroSpec, 0x1008), kWardenSpec, {kRaider, kTplRaider, 0x8, 0, kHero}},
         kRaider,
         kWarden,
         none,
         {4, 4, false, true, false, true, false}},
        {"a pet barred from players cannot assist creatures",
         {With(kHeroSpec, 0x1008), kWardenSpec, {kPet, kTplSettler, 0x108, 0, 0, kHero}},
         kPet,
         kWarden,
         none,
         {4, 4, false, false, false, true, false}},
        {"raider and warden both hostile",
         {kRaiderSpec, kWardenSpec},
         kRaider,
         kWarden,
         none,
         {1, 3, true, false, false, false, false}},
        {"a raider that fights only players spares wardens",
         {With(kRaiderSpec, 0x200), kWardenSpec},
         kRaider,
         kWarden,
         none,
         {1, 3, false, false, false, false, false}},
        {"a raider that fights only players attacks them",
         {kHeroSpec, With(kRaiderSpec, 0x200)},
         kRaider,
         kHero,
         none,
         {1, 1, true, false, false, false, false}},
        {"a raider that spares players",
         {kHeroSpec, With(kRaiderSpec, 0x100)},
         kRaider,
         kHero,
         none,
         {1, 1, false, false, false, false, false}},
        {"a raider players may not attack",
         {kHeroSpec, With(kRaiderSpec, 0x100)},
         kHero,
         kRaider,
         none,
         {1, 1, false, false, false, false, false}},
        {"a raider creatures may not attack",
         {With(kRaiderSpec, 0, 0), {kWarden, kTplWarden, 0x200}},
         kRaider,
         kWarden,
         none,
         {1, 3, false, false, false, false, false}},
        {"a raider not attackable (0x2)",
         {kHeroSpec, With(kRaiderSpec, 0x2)},
         kHero,
         kRaider,
         none,
         {1, 1, false, false, false, false, false}},
        {"a raider not attackable (0x80)",
         {kHeroSpec, With(kRaiderSpec, 0x80)},
         kHero,
         kRaider,
         none,
         {1, 1, false, false, false, false, false}},
        {"a raider not attackable (0x100000)",
         {kHeroSpec, With(kRaiderSpec, 0x100000)},
         kHero,
         kRaider,
         none,
         {1, 1, false, false, false, false, false}},
        {"two settlers cooperate",
         {kHeroSpec, kFriendSpec},
         kHero,
         kFriend,
         none,
         {4, 4, false, true, true, false, false}},
        {"two settlers in one party",
         {kHeroSpec, kFriendSpec},
         kHero,
         kFriend,
         {3, false, kFriend},
         {4, 4, false, true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.world);
        // Has to follow Build, which resets the outlook; set earlier, the league and party cases
        // would run with the defaults.
        s_outlook = c.outlook;
        const CGUnit_C* a = Unit(c.a);
        const CGUnit_C* b = Unit(c.b);
        // A failed ASSERT ends the whole test, so the remaining cases would not run, while a
        // failed EXPECT below lets the loop go on.
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->UnitReaction(b), c.expect.reaction);
        EXPECT_EQ(b->UnitReaction(a), c.expect.reactionBack);
        EXPECT_EQ(a->CanAttack(b), c.expect.attack);
        EXPECT_EQ(a->CanAssist(b), c.expect.assist);
        EXPECT_EQ(a->CanCooperate(b), c.expect.cooperate);
        EXPECT_EQ(a->CanInteract(b), c.expect.interact);
        EXPECT_EQ(a->IsUnitInGroup(b), c.expect.group);
    }
}

// The forms by template id (game objects) and by row, and a ghost's narrow
// choice of whom it may talk to.
TEST_F(UnitReactionTest, TemplatesCorpsesAndGhosts) {
    Build({kHeroSpec, kRaiderSpec, kWardenSpec});
    const CGUnit_C* hero = Unit(kHero);
    ASSERT_NE(hero, nullptr);
    // Differs from the default 3, so the league row below proves that the standing was asked for
    // and not merely taken as neutral.
    s_outlook.reaction = 2;
    const struct {
        int32_t tpl;
        int32_t reaction;
    } rows[] = {
        {int32_t(kTplWarden), 4},  {int32_t(kTplRaider), 1},
        {int32_t(kTplLeague), 2},  {0, 3},
        {int32_t(kTplMissing), 3}, {-1, 3},
    };
    for (const auto& r : rows) {
        // This form takes a template id in place of a unit. The ids 0, -1 and 999 have no row and
        // come out as 3.
        EXPECT_EQ(CGUnit_C::UnitReaction(r.tpl, hero, -1), r.reaction) << r.tpl;
    }
    const FactionTemplateRec* settler = g_factionTemplateDB.GetRecord(kTplSettler);
    // The form by rows needs no unit at all. A null row on either side is neutral, and settler
    // against raider is 1 by the masks alone.
    EXPECT_EQ(CGUnit_C::UnitReaction(nullptr, settler), 3);
    EXPECT_EQ(CGUnit_C::UnitReaction(settler, nullptr), 3);
    EXPECT_EQ(CGUnit_C::UnitReaction(settler, g_factionTemplateDB.GetRecord(kTplRaider)), 1);

    // Corpses of a settler race and of a race without a row.
    constexpr uint64_t kCorpse = 0xF101000000000301ull, kOddCorpse = 0xF101000000000302ull;
    objwrite::UpdateWriter w;
    for (auto [guid, race] : {std::pair{kCorpse, 4u}, std::pair{kOddCorpse, 77u}}) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 0x81});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        // The race sits in the second byte: 4 becomes 0x400 and 77 becomes 0x4D00. Race 77 has no
        // row, which is what the odd corpse is for.
        f.push_back({"CORPSE_FIELD_BYTES_1", race << 8});
        w.Create(ID_CORPSE, guid, objwrite::Movement{}, f);
    }
    // Applied without Build, since that would remove the hero and the raider who are asked about
    // the corpses.
    Apply(w.Update());
    const auto* corpse = static_cast<const CGCorpse_C*>(ClntObjMgrObjectPtr(kCorpse, __FILE__, __LINE__));
    const auto* odd = static_cast<const CGCorpse_C*>(ClntObjMgrObjectPtr(kOddCorpse, __FILE__, __LINE__));
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(corpse->GetFactionTemplate(), int32_t(kTplSettler));
    EXPECT_EQ(odd->GetFactionTemplate(), 0);
    // The corpse stands in for its race's template: friendly to the hero, hostile to the raider.
    // The odd one has template 0, which is neutral, so even the raider may assist it.
    EXPECT_TRUE(hero->CanAssist(corpse));
    EXPECT_FALSE(Unit(kRaider)->CanAssist(corpse));
    EXPECT_TRUE(Unit(kRaider)->CanAssist(odd));

    // A ghost talks only to creatures whose record serves ghosts.
    Build({{kHero, kTplSettler, 0x8, 0, 0, 0, 0, 0, 0x10}, kWardenSpec});
    // Looked up again because Build destroyed the earlier hero. The 0x10 in bytes2 of the new one
    // makes it a ghost.
    hero = Unit(kHero);
    auto* warden = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kWarden, __FILE__, __LINE__));
    ASSERT_NE(warden, nullptr);
    // The same warden talks to a living settler in the case table, so the ghost state is what
    // stops it. A missing record counts as no, just like a record without the flag.
    EXPECT_FALSE(hero->CanInteract(warden));
    CreatureStats_C stats;
    stats.m_flags = 0;
    warden->m_creatureStats = &stats;
    EXPECT_FALSE(hero->CanInteract(warden));
    stats.m_flags = CREATURE_FLAG_GHOST_INTERACT;
    EXPECT_TRUE(hero->CanInteract(warden));
    // The record lives on the stack and is gone before TearDown destroys the unit, so the pointer
    // must be cleared first.
    warden->m_creatureStats = nullptr;
}

// The selection circle of units under a player's control: who may attack
// whom decides first, then the owner's PvP bit, then the party.
TEST_F(UnitReactionTest, SelectionColourOfControlledUnits) {
    // 0x1000 is the PvP bit; 0x8 is repeated because With replaces all the flags.
    constexpr uint32_t kPvp = 0x8 | 0x1000;
    const UnitSpec outlaw = {kOutlaw, kTplOutcast, 0x8};
    const struct {
        const char* name;
        std::vector<UnitSpec> world;
        uint64_t unit;
        // The guid that counts as a party member, with 0 for nobody. The party and stranger rows
        // share one world and differ in this alone.
        uint64_t party;
        // Between hero and outlaw the target's PvP bit decides who may attack. With the hero at
        // 0x8 and the outlaw at 0x1008 only the hero may, which gives 0xFFFFFF00; with the bits
        // exchanged it is 0xFF6060FF. Flag 0x100 cancels the PvP bit, so that row falls through to
        // the party colour.
        uint32_t want;
    } cases[] = {
        {"each may attack the other", {With(kHeroSpec, kPvp), With(outlaw, kPvp)}, kOutlaw, 0, 0xFFFF0000u},
        {"only the player may attack", {kHeroSpec, With(outlaw, kPvp)}, kOutlaw, 0, 0xFFFFFF00u},
        {"only the unit may attack", {With(kHeroSpec, kPvp), outlaw}, kOutlaw, 0, 0xFF6060FFu},
        {"neither, owner under PvP", {kHeroSpec, With(kFriendSpec, kPvp)}, kFriend, 0, 0xFF00FF00u},
        {"neither, a party member", {kHeroSpec, kFriendSpec}, kFriend, kFriend, 0xFFAAAAFFu},
        {"neither, a stranger", {kHeroSpec, kFriendSpec}, kFriend, 0, 0xFF6060FFu},
        {"neither, PvP barred by 0x100", {kHeroSpec, With(kFriendSpec, kPvp | 0x100)}, kFriend, kFriend,
         0xFFAAAAFFu},
        {"the player itself", {kHeroSpec}, kHero, 0, 0xFF6060FFu},
        {"a creature by its reaction", {kHeroSpec, kRaiderSpec}, kRaider, 0, 0xFFFF0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.world);
        s_outlook.partyMember = c.party;
        CImVector colour;
        ASSERT_NE(Unit(c.unit), nullptr);
        // The colour comes back through the pointer and the return value only reports that one was
        // given, so both are checked.
        EXPECT_EQ(Unit(c.unit)->GetSelectionHighlightColor(&colour), 1);
        EXPECT_EQ(colour.value, c.want);
    }
}

}  // namespace
