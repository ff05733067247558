// The player module's message table and its catch-all handler: each answer
// as a server sends it, and what the player keeps, what the interface is
// told and what the console shows; short and malformed bodies drop quietly.
// The answers that the player's own steps serve (taxis, the spirit healer,
// vocal macros, far sight) are also played at our own world server, which
// sees the requests they send.

#include <set>

#include "PlayerMsgFixture.h"
#include "objects/WorldGameFixture.h"
#include "sound/Sound.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"

using namespace playermsg;

namespace {

constexpr uint64_t kFlightMaster = 0xF130000000000501ull;
constexpr uint64_t kStranger = 0x0000000000000777ull;

class PlayerMessages : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        AreaTableRec area = {};
        area.m_ID = 12;
        // Each locale slot gets the same text, so the result does not depend on the locale in use.
        // Area 12 is the only row, which makes 13 and 99 in the tests below areas that cannot be
        // found.
        for (const char*& text : area.m_AreaName.m_text) {
            text = "Hollow Fen";
        }
        Reload(g_areaTableDB, {area});
    }
    void TearDown() override {
        g_areaTableDB.Free();
        PlayerWorld::TearDown();
    }
};

TEST(PlayerMessageTable, HoldsEveryIdOnceInRisingOrder) {
    uint32_t count = 0;
    const OBJMESSAGEROW* rows = PlayerMessageTable(&count);
    ASSERT_EQ(count, 114u);
    EXPECT_EQ(rows[0].id, 27u);
    EXPECT_EQ(rows[count - 1].id, 633u);
    std::set<uint32_t> seen;
    uint32_t served = 0;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(seen.insert(rows[i].id).second) << rows[i].id;
        if (i > 0) {
            EXPECT_LT(rows[i - 1].id, rows[i].id);
        }
        served += rows[i].handler == OnPlayerEvent;
    }
    // The catch-all serves its own ids; the vendor, loot, group, guild and
    // petition rows have their handlers.
    EXPECT_EQ(served, 40u);
    auto handlerOf = [&](uint32_t id) {
        for (uint32_t i = 0; i < count; ++i) {
            if (rows[i].id == id) {
                return rows[i].handler;
            }
        }
        // The cast gives both returns of the lambda the same type; a bare nullptr would not
        // compile beside the handler. An id that is not in the table then fails its comparison
        // instead of matching by chance.
        return MESSAGE_HANDLER(nullptr);
    };
    EXPECT_EQ(handlerOf(413), OnVendorEvent);
    EXPECT_EQ(handlerOf(463), OnLootEvent);
    EXPECT_EQ(handlerOf(125), OnGroupList);
    EXPECT_EQ(handlerOf(451), OnNpcPetitionEvent);
    EXPECT_EQ(handlerOf(496), OnGuildEmblemActivate);
    EXPECT_EQ(handlerOf(296), CGPlayer_C::OnInitialSpells);
    EXPECT_EQ(handlerOf(585), OnSpellMissLog);
    EXPECT_EQ(handlerOf(345), OnResurrectRequest);
    EXPECT_EQ(handlerOf(387), OnQuestGiverEvent);
    EXPECT_EQ(handlerOf(408), OnQuestUpdate);
    EXPECT_EQ(handlerOf(410), OnQuestConfirm);
    EXPECT_EQ(handlerOf(434), OnTrainerEvent);
    EXPECT_EQ(handlerOf(126), HandlePartyMemberStats);
    EXPECT_EQ(handlerOf(473), OnMirrorTimerEvent);
    EXPECT_EQ(handlerOf(332), OnCancelCombat);
    // Every row has its handler.
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(rows[i].handler, nullptr) << rows[i].id;
    }
}

// One message and the interface lines it must produce, in order. The name only labels a failing
// case; console output is not compared through this type.
struct EventCase {
    const char* name;
    uint32_t id;
    Msg body;
    std::vector<std::string> ui;
};

TEST_F(PlayerMessages, EachAnswerReachesTheInterface) {
    // Codes are tried at the edges of their ranges: mount results 0 and 9 show errors and 10 shows
    // none, and taxi replies 1 and 12 show errors, 13 none, while 0 closes the map. Exploring
    // needs both a known area and experience above 0, so area 12 with 0 and area 99 with 150 stay
    // silent. The item push line prints the two leading integers of the body, 1 and 0, last.
    const EventCase cases[] = {
        {"godmode", 35, Msg().U8(1), {}},
        {"container", 273, Msg().U64(0x4000000000000044ull), {"container 4000000000000044"}},
        {"buff", 309, Msg().U8(3).I32(9000), {"buff 3 9000"}},
        {"heal self", 334, Msg().I32(40), {"heal 3a01 40"}},
        {"heal other", 335, Msg().U64(kStranger).I32(7), {"heal 777 7"}},
        {"ignored pair", 341, Msg().I32(1).I32(2), {}},
        {"item push",
         356,
         Msg().U64(kHero).I32(1).I32(0).U8(255).I32(7011).I32(3).U32(5),
         {"itemPush 3a01 255 7011 3 5 1 0"}},
        {"mount 0", 364, Msg().U32(0), {"error 191"}},
        {"mount 9", 364, Msg().U32(9), {"error 282"}},
        {"mount 10", 364, Msg().U32(10), {}},
        {"dismount 2", 365, Msg().U32(2), {"error 202"}},
        {"dismount 3", 365, Msg().U32(3), {}},
        {"pet name", 374, Msg(), {"error 237"}},
        {"taxi closed", 428, Msg().U32(0), {"closeTaxiMap"}},
        {"taxi 1", 428, Msg().U32(1), {"error 167"}},
        {"taxi 12", 428, Msg().U32(12), {"error 177"}},
        {"taxi 13", 428, Msg().U32(13), {}},
        {"new taxi path", 429, Msg(), {"error 232", "gossip 0"}},
        {"already bound", 436, Msg(), {"error 300"}},
        {"banker", 438, Msg().U64(kStranger), {"banker 777"}},
        {"bank slot 2", 440, Msg().U32(2), {"error 248"}},
        {"bank slot 3", 440, Msg().U32(3), {}},
        {"not hooked", 454, Msg(), {"error 307"}},
        {"escaped", 455, Msg(), {"error 308"}},
        {"ping", 467, Msg().U64(kStranger).F(0.25f).F(0.5f), {"ping 777 0.25 0.5"}},
        {"explored, no xp", 502, Msg().I32(12).I32(0), {}},
        {"explored", 502, Msg().I32(12).I32(150), {"error 303 Hollow Fen", "error 304 Hollow Fen,150"}},
        {"explored elsewhere", 502, Msg().I32(99).I32(150), {}},
        {"ticket exists", 516, Msg().I32(1), {"error 323"}},
        {"ticket create error", 518, Msg().I32(3), {"error 324"}},
        {"ticket update error", 518, Msg().I32(5), {"error 325"}},
        {"ticket other", 516, Msg().I32(6), {}},
        {"ticket text", 528, Msg().I32(6).Str("lost my boots").U8(0), {"event 366 1,lost my boots"}},
        {"ticket db error", 528, Msg().I32(0), {"error 326", "event 366 0,"}},
        {"ticket none", 528, Msg().I32(2), {"event 366 0,"}},
        {"ticket deleted", 534, Msg().I32(9), {"event 366 0,"}},
        {"ticket delete failed", 534, Msg().I32(1), {"error 326"}},
        {"wrong faction", 535, Msg(), {"error 231"}},
        {"gm status", 537, Msg().I32(1), {"event 371 1"}},
        {"level 3",
         466,
         Msg().I32(3).I32(20).I32(5).I32(0).I32(0).I32(0).I32(0).I32(1).I32(2).I32(3).I32(4).I32(5),
         {"tutorial 12", "tutorial 22", "event 176 3,20,5,0,1,2,3,4,5"}},
        {"level 9",
         466,
         Msg().I32(9).I32(20).I32(5).I32(0).I32(0).I32(0).I32(0).I32(1).I32(0).I32(0).I32(0).I32(0),
         {"tutorial 12", "tutorial 22", "tutorial 13", "tutorial 2", "event 176 9,20,5,0,1,0,0,0,0"}},
        {"level 10",
         466,
         Msg().I32(10).I32(20).I32(5).I32(0).I32(0).I32(0).I32(0).I32(1).I32(0).I32(0).I32(0).I32(0),
         {"tutorial 12", "tutorial 22", "tutorial 13", "tutorial 2", "tutorial 21", "event 176 10,20,5,1,1,0,0,0,0"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery d = Deliver(OnPlayerEvent, c.id, c.body);
        EXPECT_EQ(d.result, 1);
        EXPECT_FALSE(d.overrun);
        // Bodies are read whole even when nothing is shown, as with the ignored pair and its two
        // integers.
        EXPECT_EQ(d.remaining, 0u);
        // In the level cases the body carries twelve integers and the event nine values. The four
        // zeros after the third integer are not passed on; in their place stands one value worked
        // out from the level, 0 at level 9 and 1 at level 10. The tutorials build up the same way:
        // 12 and 22 at level 3, then 13 and 2 by level 9, then 21 at level 10.
        EXPECT_EQ(Take(), c.ui);
    }
    // An id the catch-all does not serve returns 0, so a caller can tell it from a message that
    // was taken and showed nothing.
    EXPECT_EQ(Deliver(OnPlayerEvent, 600, Msg()).result, 0);
}

TEST_F(PlayerMessages, ShortBodiesShowNothing) {
    // Each body breaks in its own way: a field too narrow, integers that stop early, a text
    // without its terminator, a text of 200 characters that is whole but too long, and a bag
    // failure that ends after its first guid. Nothing may be shown from the part that could be
    // read.
    const EventCase cases[] = {
        {"container", 273, Msg().U32(1), {}},
        {"mount", 364, Msg().U8(0), {}},
        {"explored", 502, Msg().I32(12), {}},
        {"ticket text cut", 528, Msg().I32(6).Raw("abc", 3), {}},
        {"ticket text too long", 528, Msg().I32(6).Str(std::string(200, 'x')).U8(1), {}},
        {"level", 466, Msg().I32(10).I32(20), {}},
        {"roll", 505, Msg().I32(1).I32(100), {}},
        {"bag failure", 272, Msg().U8(3).U64(1), {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A short body still counts as handled and returns 1; only its effects are dropped.
        EXPECT_EQ(Deliver(OnPlayerEvent, c.id, c.body).result, 1);
        EXPECT_EQ(Take(), c.ui);
    }
}

TEST_F(PlayerMessages, ForceFlagsAndGodmodeGoToTheConsole) {
    Deliver(OnPlayerEvent, 27, Msg().U32(0x5).U32(0x80000));
    std::vector<std::string> lines = TakeConsole();
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[0], "Self force flags:");
    EXPECT_EQ(lines[1], "[0] ALWAYSBLOCK: on");
    EXPECT_EQ(lines[2], "[1] ALWAYSPARRY: off");
    EXPECT_EQ(lines[3], "[2] ALWAYSDODGE: on");
    EXPECT_EQ(lines[21], "Victim force flags:");
    EXPECT_EQ(lines[41], "[19] ALWAYSCRUSH: on");
    Deliver(OnPlayerEvent, 35, Msg().U8(0));
    EXPECT_EQ(TakeConsole(), std::vector<std::string>{"Godmode disabled"});
}

TEST_F(PlayerMessages, BindPointBinderAndCinematicAreKept) {
    Deliver(OnPlayerEvent, 339, Msg().F(1.5f).F(-2.0f).F(30.0f).U32(77).U32(12));
    const PLAYERBINDPOINT& bind = PlayerBindPoint();
    EXPECT_EQ(bind.valid, 1);
    EXPECT_FLOAT_EQ(bind.y, -2.0f);
    EXPECT_EQ(bind.extra, 77u);
    EXPECT_EQ(bind.areaId, 12u);
    // A cut body keeps the old point.
    Deliver(OnPlayerEvent, 339, Msg().F(9.0f));
    EXPECT_FLOAT_EQ(PlayerBindPoint().x, 1.5f);

    Deliver(OnPlayerEvent, 342, Msg().U64(kStranger).U32(12));
    EXPECT_EQ(PlayerLastBinder(), kStranger);
    EXPECT_EQ(Take(), std::vector<std::string>{"error 301 Hollow Fen"});
    // Area 13 has no row and so no name to show, and the message gives no line.
    Deliver(OnPlayerEvent, 342, Msg().U64(kStranger).U32(13));
    EXPECT_TRUE(Take().empty());

    // Out of the game the cinematic waits; in the game it starts.
    Deliver(OnPlayerEvent, 248, Msg().I32(41));
    EXPECT_EQ(PlayerGetPendingCinematic(), 41);
    EXPECT_TRUE(Take().empty());
    PlayerClearPendingCinematic();

    // Shutdown must forget the binder and the bind point, or the next session would start with
    // those of the last character.
    CGPlayer_C::Shutdown();
    EXPECT_EQ(PlayerLastBinder(), 0u);
    EXPECT_EQ(PlayerBindPoint().valid, 0);
    // Balances the Shutdown above, so that the fixture's teardown meets the module in its started
    // state.
    CGPlayer_C::Initialize();
}

TEST_F(PlayerMessages, InventoryFailuresReadTheirOwnFieldsAndUnlockTheItems) {
    EXPECT_EQ(Deliver(OnPlayerEvent, 513, Msg().U16(1337)).remaining, 0u);  // a spell not known
    Take();

    // Inventory failures: result 0 reads only its byte; result 1 shows the
    // level; the items are unlocked.
    Delivery d = Deliver(OnPlayerEvent, 272, Msg().U8(0).U64(0x99));
    EXPECT_EQ(d.remaining, 8u);
    EXPECT_TRUE(Take().empty());
    // A guid of 0 names no item and gets no unlock line, so only 0x41, printed as 65, is unlocked.
    Deliver(OnPlayerEvent, 272, Msg().U8(1).I32(20).U64(0x41).U64(0).U8(255));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 1 20", "unlock 65"}));
    Deliver(OnPlayerEvent, 272, Msg().U8(14).U64(0x41).U64(0x42).U8(255));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 11", "unlock 65", "unlock 66"}));
}

TEST_F(PlayerMessages, AWrongBagNamesTheBagsKind) {
    // A quiver-like container (item class 11, subclass 2) in bag slot 20.
    constexpr uint64_t kSatchel = 0x4000000000000A01ull;
    constexpr int32_t kSatchelEntry = 6110;
    ItemSubClassRec kind = {};
    // The name row is filed under class 6 while the bag itself is class 11. Both have subclass 2,
    // and the expected text Arrows shows that the bag's kind is looked up among the class 6 names.
    kind.m_classID = 6;
    kind.m_subClassID = 2;
    for (const char*& text : kind.m_DisplayName.m_text) {
        text = "Arrows";
    }
    Reload(g_itemSubClassDB, {kind});
    char error[128] = {};
    ASSERT_TRUE(ClientDBCheckItemSubclasses(error, sizeof error)) << error;
    ItemStats_C stats;
    stats.m_classID = 11;
    stats.m_subClassID = 2;
    // The stats are cached under the entry id that the bag object carries in OBJECT_FIELD_ENTRY.
    // The two must agree, or the bag's class and subclass could not be found.
    g_itemDBCache.AddItem(std::move(stats), kSatchelEntry);
    {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kSatchel);
        f.push_back({"OBJECT_FIELD_TYPE", 7});
        f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kSatchelEntry)});
        f.push_back({"CONTAINER_FIELD_NUM_SLOTS", 8});
        objwrite::UpdateWriter w;
        w.Create(2, kSatchel, objwrite::Movement{}, f);
        // A guid fills two 32-bit fields, low half first, so bag slot 20 starts at offset 20 * 2 =
        // 40 from the first inventory field and its high half is at 41.
        w.Values(4, kHero,
                 {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kSatchel), 40},
                  {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kSatchel >> 32), 41}});
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    }
    // Stops here if the bag did not reach slot 20, since the error below would then be the plain
    // one for a reason that has nothing to do with the handler.
    ASSERT_EQ(Player()->m_inventory.GetItemGUID(20), kSatchel);
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0x41).U64(0).U8(20));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 269 Arrows", "unlock 65"}));
    // The player's own slots, or a slot without a container: the plain error.
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0).U64(0).U8(255));
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0).U64(0).U8(21));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 11", "error 11"}));
    // The item cache and the subclass table are global, so they are emptied here and do not reach
    // later tests.
    g_itemDBCache.Clear();
    g_itemSubClassDB.Free();
    ClientDBCheckItemSubclasses(error, sizeof error);
}

TEST_F(PlayerMessages, FlightMasterIconFollowsItsStatus) {
    MakeUnit(kFlightMaster, 0x8);
    // The icon is the unit's; the message must be read whole either way.
    EXPECT_EQ(Deliver(OnPlayerEvent, 425, Msg().U64(kFlightMaster).U8(1)).remaining, 0u);
    // No unit has this guid, and the status byte after it must still be read.
    EXPECT_EQ(Deliver(OnPlayerEvent, 425, Msg().U64(0x1234).U8(1)).remaining, 0u);
}

TEST_F(PlayerMessages, RandomRollsAndQuestSharingNameTheirPlayer) {
    // The template wants the roll before its bounds, while the body sends the lower bound, the
    // upper bound, the roll and then the guid. So 1, 100, 42 becomes 42 (1-100).
    m_ui->texts["RANDOM_ROLL_RESULT"] = "%s rolls %d (%d-%d)";
    CacheName(kStranger, "Orlen");
    Deliver(OnPlayerEvent, 505, Msg().I32(1).I32(100).I32(42).U64(kStranger));
    EXPECT_EQ(Take(), std::vector<std::string>{"chat 9 Orlen rolls 42 (1-100)"});

    // An unknown roller: nothing yet, the full line when the name comes.
    constexpr uint64_t kLate = 0x0000000000000778ull;
    Deliver(OnPlayerEvent, 505, Msg().I32(5).I32(6).I32(6).U64(kLate));
    EXPECT_TRUE(Take().empty());
    CacheName(kLate, "Wenna");
    EXPECT_EQ(Take(), std::vector<std::string>{"chat 9 Wenna rolls 6 (5-6)"});

    // Seventeen rolls of players not yet known each get their line when
    // the names come, in any order.
    for (uint32_t i = 0; i < 17; ++i) {
        Deliver(OnPlayerEvent, 505, Msg().I32(1).I32(20).I32(int32_t(i + 1)).U64(0x0000000000005000ull + i));
    }
    EXPECT_TRUE(Take().empty());
    // Counts down from 16 to 0, the reverse of the order in which the rolls came. Lines follow the
    // arrival of the names, so Roller16 with its roll of 17 comes first.
    for (uint32_t i = 17; i-- > 0;) {
        CacheName(0x0000000000005000ull + i, ("Roller" + std::to_string(i)).c_str());
    }
    std::vector<std::string> rolled = Take();
    ASSERT_EQ(rolled.size(), 17u);
    EXPECT_EQ(rolled.front(), "chat 9 Roller16 rolls 17 (1-20)");
    EXPECT_EQ(rolled.back(), "chat 9 Roller0 rolls 1 (1-20)");
    // The records are bounded (256): a flood past them loses its oldest.
    for (uint32_t i = 0; i < 257; ++i) {
        Deliver(OnPlayerEvent, 505, Msg().I32(1).I32(2).I32(1).U64(0x0000000000006000ull + i));
    }
    for (uint32_t i = 0; i < 257; ++i) {
        CacheName(0x0000000000006000ull + i, ("Flood" + std::to_string(i)).c_str());
    }
    rolled = Take();
    ASSERT_EQ(rolled.size(), 256u);
    EXPECT_EQ(rolled.front(), "chat 9 Flood1 rolls 1 (1-2)");

    // A template a script changed cannot read more than the four values.
    m_ui->texts["RANDOM_ROLL_RESULT"] = "%s %s %s %s %s %n";
    Deliver(OnPlayerEvent, 505, Msg().I32(1).I32(2).I32(2).U64(kStranger));
    std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start of the line is fixed, because what a template with too many placeholders
    // turns into is not part of the rule; one line must come out.
    EXPECT_EQ(lines[0].rfind("chat 9 ", 0), 0u);

    // The error is 366 plus the result, so 0 gives 366 and 5 gives 371. Result 6 is past the range
    // and shows nothing, and neither does a player whose name is not cached.
    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(0));
    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(5));
    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(6));
    Deliver(OnPlayerEvent, 628, Msg().U64(0x4444).U8(0));  // name not cached
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 366 Orlen", "error 371 Orlen"}));
}

TEST_F(PlayerMessages, ModuleStartRegistersItsSettingsAndResetsItsState) {
    // Set to 0 first, so that the 1 read after the start can only come from the module's reset.
    Player_C_SetPlayerRender(0);
    PlayerClientInitialize();
    EXPECT_EQ(Player_C_GetPlayerRender(), 1);
    CVar* own = CVar::Lookup("UnitNameRenderOwn");
    CVar* notify = CVar::Lookup("guildMemberNotify");
    CVar* distance = CVar::Lookup("CombatModeMaxDistance");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(notify, nullptr);
    ASSERT_NE(distance, nullptr);
    EXPECT_STREQ(own->GetString(), "0");
    EXPECT_EQ(own->GetCategory(), 1u);
    EXPECT_STREQ(notify->GetString(), "1");
    EXPECT_EQ(notify->GetCategory(), 4u);
    // The default is kept as text, with its trailing f, and must match character for character.
    EXPECT_STREQ(distance->GetString(), "30.0f");
    EXPECT_EQ(distance->GetCategory(), 3u);
    EXPECT_EQ(PlayerGuildMemberNotify(), 1);
    // The toggle returns the new state, not the old one: from 1 to 0 and back to 1.
    EXPECT_EQ(Player_C_TogglePlayerRender(), 0);
    EXPECT_EQ(Player_C_TogglePlayerRender(), 1);
    PlayerClientShutdown();
}

// The answers the player's own steps serve, at our own world server: the
// hero is a ghost of race 3 beside a spirit healer, with a flight master in
// sight and an object to look through.
constexpr uint64_t kTraveller = 0x0000000000005A01ull;
constexpr uint64_t kPostMaster = 0xF130000000005A10ull;
constexpr uint64_t kHealer = 0xF130000000005A11ull;  // half a yard off
constexpr uint64_t kEye = 0xF130000000005A12ull;
constexpr uint64_t kNobody = 0x0000000000005A7Full;
constexpr uint32_t kMark = 0x3FE;  // a message our server keeps and ignores
constexpr int32_t kCheerSound = 40;

// Builds the exact bytes of an expected request: the 4-byte id and then width bytes of the value,
// both lowest byte first. Request(632, 0, 1) is 78 02 00 00 00 in hexadecimal, five bytes.
nettest::Bytes Request(uint32_t id, uint64_t value, int width) {
    nettest::Bytes b;
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(id >> (8 * i)));
    }
    for (int i = 0; i < width; ++i) {
        b.push_back(uint8_t(value >> (8 * i)));
    }
    return b;
}

class PlayerServiceAnswers : public worldgame::WorldGame {
protected:
    void SetUp() override {
        WorldGame::SetUp();
        // Without an output device or a loader thread the test can count the active sounds right
        // after an answer is handled.
        SoundUseOutputDevice(false);
        SoundUseLoaderThread(false);
        Reload(g_soundEntriesDB, {PlainSoundEntry(kCheerSound, "Cheer", "cheer.wav")});
        ChrRacesRec race{};
        race.m_ID = 3;
        race.m_ClientPrefix = "Fn";
        Reload(g_chrRacesDB, {race});
        // This row ties the vocal macro together: macro 9 spoken by race 3 plays sound 40, which
        // is cheer.wav. The traveller's race in Enter and the number in the macro message must
        // keep to these values.
        SoundCharacterMacroLinesRec line{};
        line.m_ID = 1;
        line.m_Category = 9;
        line.m_RaceID = 3;
        line.m_SoundID = kCheerSound;
        Reload(g_soundCharacterMacroLinesDB, {line});
        SndInterfaceInitialize();
        SndInterfaceRegisterVocalScriptFunctions();
        CVar::Lookup("MasterSoundEffects")->Set("1", true, false, false);
        CVar::Register("EnableGroupSpeech", "", 0, "1", nullptr, 0, false, nullptr);
    }
    void TearDown() override {
        // A failed assertion can end a test at any point after Enter began, so the teardown leaves
        // the world only if that was not done yet.
        if (m_entered) {
            Leave();
        }
        SndInterfaceUnregisterVocalScriptFunctions();
        SndInterfaceDestroy();
        g_soundCharacterMacroLinesDB.Free();
        g_chrRacesDB.Free();
        g_soundEntriesDB.Free();
        // A ghost's death sky is a model: the sky and the file names its
        // lookup gathered.
        DayNightSetOverrideLight(nullptr);
        DayNightDestroy();
        QFile::Destroy();
        WorldGame::TearDown();
    }

    // Builds one update with the four objects, connects with it and starts the modules. The values
    // are picked for the test: 2000 experience to the next level is the base of the healer's
    // price, and x = 1.5 against the healer's 2.0 keeps the two half a yard apart.
    void Enter() {
        objwrite::UpdateWriter w;
        objwrite::Movement travellerAt;
        travellerAt.x = 1.5f;
        w.Create(4, kTraveller, travellerAt,
                 objwrite::Base(kTraveller, 25,
                                {{"UNIT_FIELD_HEALTH", 1},
                                 {"UNIT_FIELD_MAXHEALTH", 100},
                                 {"UNIT_FIELD_FLAGS", 0x8},
                                 {"UNIT_FIELD_BYTES_0", 3},
                                 {"PLAYER_BYTES_2", 0x10},
                                 {"PLAYER_NEXT_LEVEL_XP", 2000}}),
                 1);
        w.Create(3, kPostMaster, objwrite::Movement{},
                 objwrite::Base(kPostMaster, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_NPC_FLAGS", 0x8}}));
        objwrite::Movement healerAt;
        healerAt.x = 2.0f;
        w.Create(3, kHealer, healerAt,
                 objwrite::Base(kHealer, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_NPC_FLAGS", 0x20}}));
        w.Create(3, kEye, objwrite::Movement{}, objwrite::Base(kEye, 9, {{"UNIT_FIELD_HEALTH", 100}}));
        Connect(kTraveller, "Ysolde", w.Update());
        // A fatal assertion inside a helper returns only from that helper, so each caller has to
        // ask for it before going on.
        ASSERT_FALSE(HasFatalFailure());
        StartObjects("playerserviceanswers_move.txt");
        // Set before the modules start, so that an assertion failing further down still leads to
        // Leave in the teardown.
        m_entered = true;
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
        ClientServices_CharacterLogin(kTraveller, 0, nullptr);
        // kEye is the last object written to the update, so once it is there the others have been
        // created too.
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kEye) != nullptr; }));
        ASSERT_NE(Traveller(), nullptr);
        ASSERT_TRUE(Traveller()->IsActivePlayer());
        CGUnit_C::m_activeMover = kTraveller;
    }
    void Leave() {
        // Cleared first, so that Leave cannot run twice. The rest undoes Enter from the end: the
        // player modules stop before the unit module, and PostShutdown waits until the objects are
        // gone.
        m_entered = false;
        CGPlayer_C::Shutdown();
        PlayerClientShutdown();
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
        ClientServices_Disconnect();
        CGUnit_C::m_activeMover = 0;
    }

    static CGPlayer_C* Traveller() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kTraveller)); }

    // Hands the body straight to the catch-all handler. The server takes no part in the answer and
    // only sees what the client sends because of it.
    static void Answer(uint32_t id, const Msg& body) {
        CDataStore store(body.bytes.data(), uint32_t(body.bytes.size()));
        OnPlayerEvent(nullptr, id, OsGetAsyncTimeMsPrecise(), &store);
    }

    // The requests among `ids` the client sent since the last call: a marker
    // closes the span, and the server has everything once it has the marker.
    std::vector<nettest::Bytes> SentSinceLast(std::set<uint32_t> ids) {
        CDataStoreCache<16> msg;
        msg.Put(kMark).Put(++m_marks);
        msg.Finalize();
        ClientServices_Send(&msg);
        ids.insert(kMark);
        std::vector<nettest::Bytes> out;
        WaitSent({kMark}, m_marks);
        uint32_t marks = 0;
        // Sent gives the whole history in order, so the loop counts the markers it passes and
        // keeps what lies between the last two. On the third call m_marks is 3, and a packet seen
        // after two markers fits 2 + 1 == 3; anything earlier has a lower count. On the first call
        // the span reaches back to the connection.
        for (const nettest::Bytes& p : Sent(ids)) {
            if (nettest::GetU32(p.data()) == kMark) {
                ++marks;
            } else if (marks + 1 == m_marks) {
                out.push_back(p);
            }
        }
        return out;
    }

    uint32_t m_marks = 0;
    bool m_entered = false;
};

TEST_F(PlayerServiceAnswers, EachAnswerReachesItsStep) {
    GameUIRecorder ui;
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    // Closes the span of the login, so that requests sent while entering the world are not counted
    // below.
    SentSinceLast({});
    ui.lines.clear();
    auto take = [&ui] {
        std::vector<std::string> out = ui.lines;
        ui.lines.clear();
        return out;
    };

    // The flight master's nodes open its map.
    Answer(423, Msg().U32(1).U64(kPostMaster).U32(3).U64(0x5).U64(0x1));
    EXPECT_EQ(take(), std::vector<std::string>{"taxiMap f130000000005a10 3 5 1"});
    EXPECT_EQ(PlayerTaxiNodes().knownMask, 0x5u);

    // A new path asks the flight master in sight for its status again.
    Answer(429, Msg());
    EXPECT_EQ(take(), (std::vector<std::string>{"error 232", "gossip 0"}));
    // Exactly one request goes out: only the flight master has the 0x8 NPC flag, and the healer
    // nearby is not asked.
    EXPECT_EQ(SentSinceLast({424}), std::vector<nettest::Bytes>{Request(424, kPostMaster, 8)});

    // The healer's confirmation asks the ghost to accept 5 % of 2000.
    Answer(544, Msg().U64(kHealer));
    // 5 % of 2000 is the 100 in the event.
    EXPECT_EQ(take(), std::vector<std::string>{"event 368 100"});
    EXPECT_EQ(PlayerSpiritHealer(), kHealer);

    // A vocal macro plays the race's line for it; nobody's macro plays nothing.
    const int32_t sounds = Sound::ActiveInCategory(SOUNDCATEGORY_1);
    Answer(482, Msg().U64(kNobody).U16(9).U16(0));
    EXPECT_EQ(Sound::ActiveInCategory(SOUNDCATEGORY_1), sounds);
    Answer(482, Msg().U64(kTraveller).U16(9).U16(0));
    // A fatal check, because the next line uses the newest sound without testing for null.
    ASSERT_EQ(Sound::ActiveInCategory(SOUNDCATEGORY_1), sounds + 1);
    EXPECT_FLOAT_EQ(Sound::Newest()->GetPosition().x, 1.5f);  // at the speaker
    take();

    // The end of far sight brings the camera back and tells the server; out
    // of far sight it does nothing.
    ui.camera = true;
    {
        objwrite::UpdateWriter w;
        w.Values(4, kTraveller, objwrite::GuidField("PLAYER_FARSIGHT", kEye));
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, OsGetAsyncTimeMsPrecise(), &store);
    }
    ASSERT_EQ(CGPlayer_C::GetCameraTarget(), kEye);
    // Starting far sight may send and show things of its own. Both are drained here, so that the
    // checks below see only what ending it does.
    SentSinceLast({});
    take();
    Answer(523, Msg());
    EXPECT_EQ(CGPlayer_C::GetCameraTarget(), kTraveller);
    EXPECT_EQ(Traveller()->m_playerFlags & 0x2, 0u);
    EXPECT_EQ(ui.Matching("camera target"), std::vector<std::string>{"camera target 0"});
    take();
    EXPECT_EQ(SentSinceLast({632}), std::vector<nettest::Bytes>{Request(632, 0, 1)});
    // The camera is already back on the traveller, so a second end must not send the request
    // again.
    Answer(523, Msg());
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(SentSinceLast({632}).empty());
}

}  // namespace
