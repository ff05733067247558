// The player's field-change handlers, driven by update messages as the
// world server sends them: skills gained and raised, quests taken and
// replaced, money against an open trade, the rest state and its yawn, the
// player flags, the pet, the fields that only forward a script event, and
// the faction refresh through summon links that a server made into a loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/objwrite/ObjWriter.h"
#include "map/MapModel.h"
#include "world/World.h"

using objwrite::Field;

namespace {

// SetUp creates all three objects: kHero, the one created with the last argument 1 and treated
// below as the active player, kRival with the same fields but without that argument, and kWolf, a
// plain unit that the tests link to the hero as its summon.
constexpr uint64_t kHero = 0x0000000000005C01ull;
constexpr uint64_t kRival = 0x0000000000005C02ull;
constexpr uint64_t kWolf = 0xF140000000000B01ull;

// The client reads its time from here through Clock, so a test moves time by assigning s_now;
// nothing advances by itself. SetUp gives it a new value for each test.
uint32_t s_now = 0;
uint32_t Clock() { return s_now; }

// The spell table's race and class rules, as the spells module answers
// them: the row of the skill line; each question is kept.
std::vector<std::string> s_rulesAsked;
// The lookup goes by skill line alone: race and class are only written down as "race class skill",
// for the test to compare later. The first row with a matching m_SkillID wins, and a skill without
// a row answers null.
const SkillRaceClassInfoRec* RulesOf(uint32_t race, uint32_t classId, int32_t skillLine) {
    s_rulesAsked.push_back(std::to_string(race) + " " + std::to_string(classId) + " " + std::to_string(skillLine));
    for (int32_t i = 0; i < g_skillRaceClassInfoDB.GetNumRecords(); ++i) {
        if (g_skillRaceClassInfoDB.GetRecordByIndex(i)->m_SkillID == skillLine) {
            return g_skillRaceClassInfoDB.GetRecordByIndex(i);
        }
    }
    return nullptr;
}

// Lower-case digits without leading zeros, the form in which the recorder's lines carry a guid:
// 0x5C01 becomes "5c01". Sixteen digits and the terminator fit well within the 32 bytes.
std::string Hex(uint64_t guid) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(guid));
    return text;
}

// The sky models the ghost asks for: a handle of our own, no file read.
HMODEL__* const kSkyModel = reinterpret_cast<HMODEL__*>(0x5C1E5);
// Starts from the table MapModelFuncs() gives, so entries not replaced here keep their functions.
// The four replacements never look behind the handle, which matters because kSkyModel points at no
// real model.
MAPMODELFUNCS SkyModels() {
    MAPMODELFUNCS funcs = MapModelFuncs();
    funcs.ModelCreate = [](const char*, const CModelCreate*, CStatus*) { return kSkyModel; };
    funcs.ModelSetSequence = [](HMODEL__*, uint32_t, uint32_t) { return 1; };
    funcs.ModelSetMaterialDisables = [](HMODEL__*, uint32_t, uint32_t, int) {};
    funcs.ModelClose = [](HMODEL__*) {};
    return funcs;
}

// Each test gets a fresh object manager holding the hero, the rival and the wolf, then changes
// their fields through Change and compares what the interface was told. Global tables, caches and
// clocks outlive the manager, so SetUp fills them anew and TearDown empties or detaches them.
class PlayerFields : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        // Static because its address is handed over and has to stay valid after this function
        // returns, until TearDownTestSuite puts null in its place.
        static const MAPMODELFUNCS s_skyModels = SkyModels();
        MapSetModelFuncs(&s_skyModels);
    }
    static void TearDownTestSuite() { MapSetModelFuncs(nullptr); }

    void SetUp() override {
        // This is 4096 ms before the 32-bit clock wraps, so a deadline a few minutes ahead comes
        // out as a small number: 0xFFFFF000 + 180000 gives 175904. Code that compared times
        // directly instead of by their difference would fail the yawn test.
        s_now = 0xFFFFF000u;
        EventSetClock(Clock);
        SkillLineRec stone{}, hidden{};
        stone.m_ID = 186;
        stone.m_DisplayName.m_text[0] = "Stonecutting";
        hidden.m_ID = 187;
        hidden.m_DisplayName.m_text[0] = "Hidden Craft";
        Reload(g_skillLineDB, {stone, hidden});
        // Skill 186 has no flags and gives an error line when it rises; skill 187 carries flag
        // 0x2, and its case below expects the events and refreshes but no error line.
        SkillRaceClassInfoRec open{}, quiet{};
        open.m_ID = 1;
        open.m_SkillID = 186;
        quiet.m_ID = 2;
        quiet.m_SkillID = 187;
        quiet.m_Flags = 0x2;
        Reload(g_skillRaceClassInfoDB, {open, quiet});
        UNITSPELLIMPORTS spells;
        spells.raceClassInfo = RulesOf;
        UnitSpellSetImports(&spells);
        // The list is a global of this file, so questions left from an earlier test would
        // otherwise be counted in this one.
        s_rulesAsked.clear();
        // The IDs match the top byte of PLAYER_BYTES_2 as the tests send it: 0x01000000 goes with
        // the rested row, 0 with the normal one.
        ExhaustionRec normal{}, rested{};
        normal.m_ID = 0;
        rested.m_ID = 1;
        rested.m_StateValue = -1;
        Reload(g_exhaustionDB, {normal, rested});
        // Text emote 55 leads to emote 33 and text emote 56 to emote 34. Flag 0x4000 on emote 34,
        // set further down, is what makes the wave refused while the hero moves.
        EmotesTextRec yawn{}, wave{};
        yawn.m_ID = 55;
        yawn.m_Name = "YAWN";
        yawn.m_EmoteID = 33;
        wave.m_ID = 56;
        wave.m_Name = "wave";
        wave.m_EmoteID = 34;
        Reload(g_emotesTextDB, {yawn, wave});
        EmotesRec still{}, sit{};
        still.m_ID = 33;
        sit.m_ID = 34;
        sit.m_Flags = 0x4000;
        Reload(g_emotesDB, {still, sit});

        // The order matters: the manager must exist and be current before anything looks up an
        // object, and movement and the player module are started before the first update creates
        // players. TearDown takes these down in the reverse order.
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("player_fields_move.txt");
        CGPlayer_C::Initialize();
        objwrite::UpdateWriter w;
        // The three creations travel in one update. The hero and the rival differ in their guid,
        // in this last argument and, for a ghost test, in the hero's flags.
        w.Create(4, kHero, objwrite::Movement{}, Player(kHero), 1);
        w.Create(4, kRival, objwrite::Movement{}, Player(kRival));
        std::vector<Field> wolf = objwrite::GuidField("OBJECT_FIELD_GUID", kWolf);
        wolf.push_back({"OBJECT_FIELD_TYPE", 9});
        wolf.push_back({"UNIT_FIELD_HEALTH", 30});
        w.Create(3, kWolf, objwrite::Movement{}, wolf);
        Apply(w);
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests may use
        // Hero() without checking it for null.
        ASSERT_NE(Hero(), nullptr);
    }

    void TearDown() override {
        UnitSpellSetImports(nullptr);
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        // The manager is destructed through the pointer kept in m_mgr, after ClntObjMgrDestroy and
        // before the shared part goes.
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        // The quest cache is global: a quest left in it would give a later test a title it did not
        // ask for.
        g_questDBCache.Clear();
        EventSetClock(nullptr);
        CGUnit_C::m_activeMover = 0;
        DayNightSetOverrideLight(nullptr);
        DayNightDestroy();  // the override skies the ghost made
    }

    static std::vector<Field> Player(uint64_t guid) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        // The lowest byte is read back as the race and the next as the class, so 0x0302 means race
        // 2 and class 3, and the rules are asked for as "2 3 186".
        f.push_back({"UNIT_FIELD_BYTES_0", 0x0302});
        // The field is left out when the flags are 0, so an ordinary hero is created without
        // PLAYER_BYTES_2. The rival never gets it here, whatever s_heroFlags holds.
        if (guid == kHero && s_heroFlags != 0) {
            f.push_back({"PLAYER_BYTES_2", s_heroFlags});
        }
        return f;
    }

    // Writes the message body and hands it straight to the update handler, so the field handlers
    // have run by the time this returns. The body sits in a local because the store is built over
    // its bytes and is read during the call.
    static void Apply(const objwrite::UpdateWriter& w) {
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, s_now, &store);
    }

    // Sends only the listed fields of an object that already exists; the others keep their values.
    // That is why the effects of successive calls add up within a test.
    static void Change(uint32_t type, uint64_t guid, const std::vector<Field>& fields) {
        objwrite::UpdateWriter w;
        w.Values(type, guid, fields);
        Apply(w);
    }

    // Looks the object up anew on each call. The cast relies on kHero having been created as a
    // player.
    CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }

    ClntObjMgr* m_mgr = nullptr;
    // PlayerFieldsGhost sets this before the common SetUp runs. It is static because Player() is
    // static and reads it while building the creation message.
    static inline uint32_t s_heroFlags = 0;  // the hero's player flags at its creation
};

// All cases run on one world and build on each other: the rank goes from 1 to 6, and quest 77 must
// be in the log before 78 can replace it. Moving or removing a case changes what the later ones
// should expect.
TEST_F(PlayerFields, ChangesOfTheActivePlayerReachItsHandlers) {
    // Only quest 77 is put in the cache, which supplies the title shown with error 127. Quest 78
    // stays uncached, and its case expects nothing beyond the clearing of 77.
    QuestCache lantern{};
    lantern.m_questId = 77;
    std::strcpy(lantern.m_title, "The Lost Lantern");
    g_questDBCache.AddItem(lantern, 77);

    const std::string hero = Hex(kHero);
    struct Case {
        const char* what;
        uint32_t type;
        uint64_t guid;
        std::vector<Field> fields;
        // The comparison is exact, so order and repeats count: an extra or missing refresh fails
        // the case.
        std::vector<std::string> lines;
        // The money the player has put into the open trade, handed to the recorder. It stands last
        // with a default, so cases without a trade can leave it out.
        uint32_t tradeMoney = 0;
    };
    // The third number of a field is an offset in words from the named one. A skill takes three
    // words: the id, then rank (low half) and maximum (high half), then modifier and bonus. So 6 |
    // (300u << 16) at offset 1 is rank 6 of 300, 2u << 16 at offset 2 a bonus of 2, and together
    // they show as 8. Offsets 3 to 5 are the second skill, where 0xFFFB is -5 in 16 bits. For the
    // trade, 300 copper against an offer of 500 removes 200, while 1000 covers it and removes
    // nothing.
    const std::vector<Case> cases = {
        {"a skill gained",
         4,
         kHero,
         {{"PLAYER_SKILL_INFO_1_1", 186, 0}, {"PLAYER_SKILL_INFO_1_1", 1 | (300u << 16), 1}},
         {"event 302 player", "event 303 player", "refresh 4,0", "error 45 Stonecutting", "refresh 2,0", "refresh 0,0",
          "refresh 2,0", "refresh 0,0", "refresh 4,0"}},
        {"a skill raised, with its bonus",
         4,
         kHero,
         {{"PLAYER_SKILL_INFO_1_1", 6 | (300u << 16), 1}, {"PLAYER_SKILL_INFO_1_1", 2u << 16, 2}},
         {"event 302 player", "event 303 player", "refresh 4,0", "error 46 Stonecutting,8", "refresh 2,0",
          "refresh 0,0", "refresh 2,0", "refresh 0,0", "refresh 4,0"}},
        {"a maximum rank raised alone renews the trainer, the trade skills and the skill lines",
         4,
         kHero,
         {{"PLAYER_SKILL_INFO_1_1", 6 | (310u << 16), 1}},
         {"refresh 2,0", "refresh 0,0", "refresh 4,0"}},
        {"a skill whose rules keep it quiet",
         4,
         kHero,
         {{"PLAYER_SKILL_INFO_1_1", 187, 3}, {"PLAYER_SKILL_INFO_1_1", 1, 4}},
         {"event 302 player", "event 303 player", "refresh 4,0", "refresh 2,0", "refresh 0,0"}},
        {"a skill modifier",
         4,
         kHero,
         {{"PLAYER_SKILL_INFO_1_1", 0xFFFB, 5}},
         {"event 302 player", "event 303 player", "refresh 4,0"}},
        {"a quest taken", 4, kHero, {{"PLAYER_QUEST_LOG_1_1", 77, 0}}, {"error 127 The Lost Lantern"}},
        {"the state bit set shows nothing", 4, kHero, {{"PLAYER_QUEST_LOG_1_1", 0x02000000, 1}}, {}},
        {"the state bit cleared shows the quest again",
         4,
         kHero,
         {{"PLAYER_QUEST_LOG_1_1", 0, 1}},
         {"error 127 The Lost Lantern"}},
        {"a quest replaced clears the old one", 4, kHero, {{"PLAYER_QUEST_LOG_1_1", 78, 0}}, {"quest clear 77"}},
        {"money above the trade offer", 4, kHero, {{"PLAYER_FIELD_COINAGE", 1000}}, {"refresh 2,0", "event 177"}, 500},
        {"money below the trade offer lowers it",
         4,
         kHero,
         {{"PLAYER_FIELD_COINAGE", 300}},
         {"refresh 2,0", "event 177", "trade remove 200"},
         500},
        {"rested", 4, kHero, {{"PLAYER_BYTES_2", 0x01000000}}, {"event 376", "error 330", "tutorial 25"}},
        {"normal", 4, kHero, {{"PLAYER_BYTES_2", 0}}, {"event 376"}},
        {"away and resting",
         4,
         kHero,
         {{"PLAYER_BYTES_2", 0x22}},
         {"unit " + hero + " 377", "tutorial 29", "event 375"}},
        {"a ghost", 4, kHero, {{"PLAYER_BYTES_2", 0x32}}, {"unit " + hero + " 377", "tutorial 24", "refresh 9,0"}},
        {"resistance buffs", 4, kHero, {{"PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE", 5, 2}}, {"event 149 player"}},
        {"damage mods", 4, kHero, {{"PLAYER_FIELD_MOD_DAMAGE_DONE_PCT", 3, 6}}, {"event 178 player"}},
        {"combo points", 4, kHero, {{"PLAYER_FIELD_BYTES", 2}}, {"event 179 player"}},
        {"attack power mods", 4, kHero, {{"PLAYER_FIELD_ATTACKPOWERMODNEG", 9}}, {"event 156 player"}},
        {"rest experience", 4, kHero, {{"PLAYER_REST_STATE_EXPERIENCE", 400}}, {"event 376 player"}},
        {"a pet summoned",
         4,
         kHero,
         objwrite::GuidField("UNIT_FIELD_SUMMON", kWolf),
         {"script " + std::to_string(int64_t(kWolf)) + ",1", "event 173"}},
        {"a bank bag",
         4,
         kHero,
         objwrite::GuidField("PLAYER_FIELD_BANKBAG_SLOT_1", 0x4000000000000051ull),
         {"unlock " + std::to_string(int64_t(0x4000000000000051ull)), "event 319"}},
        {"the guild rank of another player", 4, kRival, {{"PLAYER_GUILDRANK", 2}}, {"event 317"}},
        {"the flags of another player", 4, kRival, {{"PLAYER_BYTES_2", 0x10}}, {"unit " + Hex(kRival) + " 377"}},
        {"the private words of another player change nothing", 4, kRival, {{"PLAYER_FIELD_COINAGE", 5}}, {}},
    };
    // Static because the output function is a lambda without captures, as a plain function pointer
    // needs, and can reach only static data. It is cleared since it would keep its lines if the
    // test ran twice in one process.
    static std::vector<std::string> s_console;
    s_console.clear();
    // Other console text is dropped, so the later comparison sees the skill lines alone. The six
    // characters compared include the space after "Skill".
    ConsoleSetOutput([](const char* text, COLOR_T) {
        if (std::strncmp(text, "Skill ", 6) == 0) {
            s_console.push_back(text);
        }
    });
    for (const Case& c : cases) {
        // A new recorder for each case starts with no lines. It is never passed to the handlers,
        // so it has to exist before the change is sent.
        GameUIRecorder ui;
        ui.tradeMoney = c.tradeMoney;
        Change(c.type, c.guid, c.fields);
        EXPECT_EQ(ui.lines, c.lines) << c.what;
    }
    ConsoleSetOutput(nullptr);
    // Each rank change is told on the console with the effective rank (the
    // rank and bonus raised in one update: from 1 to 6 + 2).
    EXPECT_EQ(s_console, (std::vector<std::string>{"Skill 186 increased from 0 to 1", "Skill 186 increased from 1 to 8",
                                                   "Skill 187 increased from 0 to 1"}));
    // The rules asked for are those of the player's race and class.
    const uint32_t bytes0 = Hero()->GetUnitField(UNIT_FIELD_BYTES_0);
    // With 0x0302 this is "2 3 ". Three questions are expected, one for each rank change; the
    // maximum raised alone and the modifier ask nothing.
    const std::string pair = std::to_string(bytes0 & 0xFFu) + " " + std::to_string((bytes0 >> 8) & 0xFFu) + " ";
    EXPECT_EQ(s_rulesAsked, (std::vector<std::string>{pair + "186", pair + "186", pair + "187"}));
    // Resting armed the yawn 3 to 5 minutes on; being normal disarmed it.
    EXPECT_FALSE(Hero()->m_playerFlags & 0x1);
}

// The rested state sets bit 0x1 of m_playerFlags and a time for the next yawn, which here lies
// beyond the wrap of the clock.
TEST_F(PlayerFields, RestingYawnsAndRearmsAcrossTheClockWrap) {
    Change(4, kHero, {{"PLAYER_BYTES_2", 0x01000000}});
    CGPlayer_C* hero = Hero();
    ASSERT_TRUE(hero->m_playerFlags & 0x1);
    uint32_t due = hero->m_nextIdleEmoteTime;
    // Unsigned subtraction gives the true wait across the wrap: a due time of 175904 less
    // 0xFFFFF000 is 180000. Comparing due with s_now directly would put it in the past.
    uint32_t wait = due - s_now;
    EXPECT_GE(wait, 180000u);
    EXPECT_LT(wait, 300000u);
    // One millisecond early must neither yawn nor move the deadline.
    hero->UpdateIdleEmote(due - 1);
    EXPECT_EQ(hero->m_nextIdleEmoteTime, due);
    // The clock is moved together with the argument, so both agree on the time when the next wait
    // is worked out and checked.
    s_now = due + 1;  // past the wrap
    hero->UpdateIdleEmote(s_now);
    EXPECT_GE(hero->m_nextIdleEmoteTime - s_now, 180000u);
    // An emote that needs standing still is refused while moving.
    GameUIRecorder ui;
    // The first wave meets the flag 0x4000 of emote 34 while the hero moves and is refused with
    // error 302. The second, sent standing still, must add no line, so the recorder still holds
    // just the one.
    hero->m_move.m_moveFlags |= MOVEFLAG_FORWARD;
    hero->SendTextEmote(g_emotesTextDB.GetRecord(56), kRival);
    EXPECT_EQ(ui.lines, std::vector<std::string>{"error 302"});
    hero->m_move.m_moveFlags = 0;
    hero->SendTextEmote(g_emotesTextDB.GetRecord(56), kRival);
    EXPECT_EQ(ui.lines.size(), 1u);
}

// A text emote of type 1 takes its emote's stand state only for standing,
// sitting, sleeping and kneeling (0, 1, 3 and 8).
TEST_F(PlayerFields, ATextEmoteTakesOnlyTheStandStatesItMay) {
    CGPlayer_C* hero = Hero();
    hero->m_move.m_moveFlags = 0;
    // State 0 is missing from the table on purpose of the check: the stand state is reset to 0
    // before each emote, so taking 0 and refusing it would look the same.
    const struct {
        int32_t state;
        bool taken;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}, {7, false}, {8, true}};
    for (const auto& c : cases) {
        // The whole emote table is replaced by one row with ID 33, the emote that text emote 55
        // points to, so each round changes the pose without touching the text emotes.
        EmotesRec pose{};
        pose.m_ID = 33;
        pose.m_EmoteType = 1;
        pose.m_StandState = c.state;
        Reload(g_emotesDB, {pose});
        // Without this reset a state taken in one round, such as 1, would still be there in the
        // next and make a refusal look like a success.
        hero->m_localStandState = 0;
        hero->SendTextEmote(g_emotesTextDB.GetRecord(55), 0);
        EXPECT_EQ(hero->m_localStandState, c.taken ? c.state : 0) << c.state;
    }
}

// A guild master's tabard design costs 100000 copper: one copper less is
// refused for the money.
TEST_F(PlayerFields, ATabardDesignCostsTenGold) {
    constexpr int32_t kGuild = 71;
    GuildStats_C rec{};
    rec.Preset();
    rec.m_guildId = kGuild;
    g_guildInfoCache.AddItem(std::move(rec), kGuild);
    // The guild record is cached before this update names the guild. Rank 0 makes the hero its
    // master, so money is what stands between the two calls: 99999 copper answers 31, and 100000
    // answers 0.
    Change(4, kHero, {{"PLAYER_GUILDID", uint32_t(kGuild)}, {"PLAYER_GUILDRANK", 0}, {"PLAYER_FIELD_COINAGE", 99999}});
    CGPlayer_C* hero = Hero();
    EXPECT_EQ(hero->SaveTabard(1, 1, 1, 1, 1, 0), 31);
    Change(4, kHero, {{"PLAYER_FIELD_COINAGE", 100000}});
    EXPECT_EQ(hero->SaveTabard(1, 1, 1, 1, 1, 0), 0);
    // The fixture does not clear the guild cache, so the test removes its own record.
    g_guildInfoCache.Clear();
}

// The links run from the hero to the wolf, from the wolf back to the hero, and from the wolf to
// itself by charm. A refresh that followed them without remembering where it had been would never
// end.
TEST_F(PlayerFields, TheFactionRefreshStopsAtAnObjectItVisited) {
    Change(4, kHero, objwrite::GuidField("UNIT_FIELD_SUMMON", kWolf));
    std::vector<Field> loop = objwrite::GuidField("UNIT_FIELD_SUMMON", kHero);
    std::vector<Field> charm = objwrite::GuidField("UNIT_FIELD_CHARM", kWolf);
    loop.insert(loop.end(), charm.begin(), charm.end());
    Change(3, kWolf, loop);
    // Made after the links are set, so the lines those updates cause are not recorded. What
    // remains comes from the duel team change: one line for the hero and one for the wolf, however
    // many links lead to each.
    GameUIRecorder ui;
    Change(4, kHero, {{"PLAYER_DUEL_TEAM", 1}});
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"unit " + Hex(kHero) + " 27", "unit " + Hex(kWolf) + " 27"}));
}

TEST_F(PlayerFields, TheActiveHandlersGoWhileUnset) {
    CGPlayer_C* hero = Hero();
    hero->UnsetActiveMirrorHandlers();
    {
        GameUIRecorder ui;
        Change(4, kHero, {{"PLAYER_FIELD_COINAGE", 40}});
        Change(4, kHero, {{"PLAYER_GUILDRANK", 3}});  // a type handler stays
        EXPECT_EQ(ui.lines, std::vector<std::string>{"event 317"});
    }
    hero->SetActiveMirrorHandlers();
    GameUIRecorder ui;
    // 41 rather than 40, because the money already stands at 40 from the update sent while the
    // handlers were unset, and the handler needs a change to answer.
    Change(4, kHero, {{"PLAYER_FIELD_COINAGE", 41}});
    // A money change also gives "refresh 2,0"; Matching picks out the event lines.
    EXPECT_EQ(ui.Matching("event"), std::vector<std::string>{"event 177"});
}

}  // namespace

// The active player's ghost state lights the world: the death light and
// the death sky while a ghost, both gone and a white fog clearing when it
// lives again; a player entering the world as a ghost sets them at once,
// and another player's ghost flag lights nothing.
TEST_F(PlayerFields, TheGhostTakesTheDeathLightAndSky) {
    // Each row gives the state expected after its update. The rival comes first, while no light or
    // sky is set, so anything his ghost flag lit would show; the hero's return to life needs the
    // death before it.
    struct Case {
        const char* what;
        uint64_t guid;
        uint32_t bytes2;
        const LightData* light;
        bool sky;
        bool fog;
    } cases[] = {
        {"another player's ghost", kRival, 0x10, nullptr, false, false},
        {"the hero dies", kHero, 0x10, &DNDeathLight, true, false},
        {"the hero lives again", kHero, 0, nullptr, false, true},
    };
    // Ends any fog effect still running from earlier, so the first two rows can expect none.
    DayNightFogFX(0.0f, CImVector());
    for (const Case& c : cases) {
        Change(4, c.guid, {{"PLAYER_BYTES_2", c.bytes2}});
        EXPECT_EQ(DayNightGetInfo()->overrideLight, c.light) << c.what;
        EXPECT_EQ(DayNightGetInfo()->overrideSky != nullptr, c.sky) << c.what;
        float lerp = 0.0f;
        EXPECT_EQ(DayNightFogFxLerp(&lerp), c.fog) << c.what;
    }
    // The white fog clears over seven seconds of the lighting's clock (the
    // lighting started as a map would start it; the effect runs on).
    DNInfo* dn = DayNightGetInfo();
    // The clock is kept to measure from and is put back at the end, since the lighting data is
    // shared with later tests.
    const float started = dn->clockSeconds;
    DayNightInitialize(nullptr);
    float lerp = 0.0f;
    // 6.9 and 7.1 seconds lie on either side of the seven. The effect is looked at only after
    // DayNightUpdateLighting has seen the new time.
    dn->clockSeconds = started + 6.9f;
    DayNightUpdateLighting();
    EXPECT_TRUE(DayNightFogFxLerp(&lerp));
    dn->clockSeconds = started + 7.1f;
    DayNightUpdateLighting();
    EXPECT_FALSE(DayNightFogFxLerp(&lerp));
    DayNightDestroy();
    ConsoleCommandDestroy();  // the sky commands and settings the lighting's start registered
    CVar::Destroy();
    dn->clockSeconds = started;
    DayNightFogFX(0.0f, CImVector());
}

// A ghost entering the world: the map's start-up cleared the light and the
// sky (as here), the player's set-up sets them again.
class PlayerFieldsGhost : public PlayerFields {
protected:
    // The flags must be set before the common SetUp, because that is where the hero's creation
    // message is built. Light and sky are cleared first, so what the test finds was set by the
    // creation.
    void SetUp() override {
        DayNightSetOverrideLight(nullptr);
        DayNightSetOverrideSky(nullptr);
        s_heroFlags = 0x10;
        PlayerFields::SetUp();
    }
    void TearDown() override {
        // The value is shared by all tests of the base fixture; left at 0x10, it would make their
        // heroes ghosts too.
        s_heroFlags = 0;
        PlayerFields::TearDown();
    }
};

TEST_F(PlayerFieldsGhost, AGhostEnteringTheWorldTakesTheDeathLight) {
    // No field change is sent here: creating the hero with 0x10 in PLAYER_BYTES_2 has to be enough
    // for both the light and the sky.
    EXPECT_EQ(DayNightGetInfo()->overrideLight, &DNDeathLight);
    EXPECT_NE(DayNightGetInfo()->overrideSky, nullptr);
}
