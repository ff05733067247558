// The player module's message table and its catch-all handler: each answer
// as a server sends it, and what the player keeps, what the interface is
// told and what the console shows; short and malformed bodies drop quietly.

#include <set>

#include "PlayerMsgFixture.h"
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
    const PLAYERMESSAGEROW* rows = PlayerMessageTable(&count);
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

struct EventCase {
    const char* name;
    uint32_t id;
    Msg body;
    std::vector<std::string> ui;
};

TEST_F(PlayerMessages, EachAnswerReachesTheInterface) {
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
        EXPECT_EQ(d.remaining, 0u);
        EXPECT_EQ(Take(), c.ui);
    }
    EXPECT_EQ(Deliver(OnPlayerEvent, 600, Msg()).result, 0);
}

TEST_F(PlayerMessages, ShortBodiesShowNothing) {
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
    Deliver(OnPlayerEvent, 342, Msg().U64(kStranger).U32(13));
    EXPECT_TRUE(Take().empty());

    // Out of the game the cinematic waits; in the game it starts.
    Deliver(OnPlayerEvent, 248, Msg().I32(41));
    EXPECT_EQ(PlayerGetPendingCinematic(), 41);
    EXPECT_TRUE(Take().empty());
    PlayerClearPendingCinematic();

    CGPlayer_C::Shutdown();
    EXPECT_EQ(PlayerLastBinder(), 0u);
    EXPECT_EQ(PlayerBindPoint().valid, 0);
    CGPlayer_C::Initialize();
}

TEST_F(PlayerMessages, HooksServeTheCallsOfNeighbouringModules) {
    static std::vector<std::string> calls;
    calls.clear();
    PLAYERSERVICEHOOKS hooks;
    hooks.showTaxiNodes = [](CGPlayer_C*, CDataStore* msg) {
        uint32_t n = 0;
        msg->Get(n);
        calls.push_back("taxi " + std::to_string(n));
    };
    hooks.taxiUpdateAll = [] { calls.push_back("taxiUpdate"); };
    hooks.talkToSpiritHealer = [](CGPlayer_C*, uint64_t g) { calls.push_back("healer " + std::to_string(g)); };
    hooks.playVocalMacro = [](CGPlayer_C*, uint16_t m, uint16_t v) {
        calls.push_back("vocal " + std::to_string(m) + "," + std::to_string(v));
    };
    hooks.toggleFarSight = [](CGPlayer_C* p) {
        p->m_playerFlags &= ~0x2u;
        calls.push_back("farSight");
    };
    PlayerServicesSetHooks(&hooks);

    Deliver(OnPlayerEvent, 423, Msg().U32(6));
    Deliver(OnPlayerEvent, 429, Msg());
    Deliver(OnPlayerEvent, 544, Msg().U64(0x55));
    Deliver(OnPlayerEvent, 482, Msg().U64(kHero).U16(4).U16(2));
    Deliver(OnPlayerEvent, 482, Msg().U64(kStranger).U16(4).U16(2));  // nobody there
    Deliver(OnPlayerEvent, 523, Msg());                               // not in far sight
    Player()->m_playerFlags |= 0x2;
    Deliver(OnPlayerEvent, 523, Msg());
    EXPECT_EQ(Deliver(OnPlayerEvent, 513, Msg().U16(1337)).remaining, 0u);  // a spell not known
    EXPECT_EQ(calls, (std::vector<std::string>{"taxi 6", "taxiUpdate", "healer 85", "vocal 4,2", "farSight"}));
    Take();

    // Inventory failures: result 0 reads only its byte; result 1 shows the
    // level; the items are unlocked.
    Delivery d = Deliver(OnPlayerEvent, 272, Msg().U8(0).U64(0x99));
    EXPECT_EQ(d.remaining, 8u);
    EXPECT_TRUE(Take().empty());
    Deliver(OnPlayerEvent, 272, Msg().U8(1).I32(20).U64(0x41).U64(0).U8(255));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 1 20", "unlock 65"}));
    Deliver(OnPlayerEvent, 272, Msg().U8(14).U64(0x41).U64(0x42).U8(255));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 11", "unlock 65", "unlock 66"}));

    // Without the taxi module the node list is still read to its end.
    PlayerServicesSetHooks(nullptr);
    d = Deliver(OnPlayerEvent, 423, Msg().U32(6).U32(1).U32(2));
    EXPECT_EQ(d.remaining, 0u);
}

TEST_F(PlayerMessages, AWrongBagNamesTheBagsKind) {
    // A quiver-like container (item class 11, subclass 2) in bag slot 20.
    constexpr uint64_t kSatchel = 0x4000000000000A01ull;
    constexpr int32_t kSatchelEntry = 6110;
    ItemSubClassRec kind = {};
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
    g_itemDBCache.AddItem(std::move(stats), kSatchelEntry);
    {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kSatchel);
        f.push_back({"OBJECT_FIELD_TYPE", 7});
        f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kSatchelEntry)});
        f.push_back({"CONTAINER_FIELD_NUM_SLOTS", 8});
        objwrite::UpdateWriter w;
        w.Create(2, kSatchel, objwrite::Movement{}, f);
        w.Values(4, kHero,
                 {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kSatchel), 40},
                  {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kSatchel >> 32), 41}});
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    }
    ASSERT_EQ(Player()->m_inventory.GetItemGUID(20), kSatchel);
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0x41).U64(0).U8(20));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 269 Arrows", "unlock 65"}));
    // The player's own slots, or a slot without a container: the plain error.
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0).U64(0).U8(255));
    Deliver(OnPlayerEvent, 272, Msg().U8(15).U64(0).U64(0).U8(21));
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 11", "error 11"}));
    g_itemDBCache.Clear();
    g_itemSubClassDB.Free();
    ClientDBCheckItemSubclasses(error, sizeof error);
}

TEST_F(PlayerMessages, FlightMasterIconFollowsItsStatus) {
    MakeUnit(kFlightMaster, 0x8);
    // The icon is the unit's; the message must be read whole either way.
    EXPECT_EQ(Deliver(OnPlayerEvent, 425, Msg().U64(kFlightMaster).U8(1)).remaining, 0u);
    EXPECT_EQ(Deliver(OnPlayerEvent, 425, Msg().U64(0x1234).U8(1)).remaining, 0u);
}

TEST_F(PlayerMessages, RandomRollsAndQuestSharingNameTheirPlayer) {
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

    // A template a script changed cannot read more than the four values.
    m_ui->texts["RANDOM_ROLL_RESULT"] = "%s %s %s %s %s %n";
    Deliver(OnPlayerEvent, 505, Msg().I32(1).I32(2).I32(2).U64(kStranger));
    std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("chat 9 ", 0), 0u);

    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(0));
    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(5));
    Deliver(OnPlayerEvent, 628, Msg().U64(kStranger).U8(6));
    Deliver(OnPlayerEvent, 628, Msg().U64(0x4444).U8(0));  // name not cached
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 366 Orlen", "error 371 Orlen"}));
}

TEST_F(PlayerMessages, ModuleStartRegistersItsSettingsAndResetsItsState) {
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
    EXPECT_STREQ(distance->GetString(), "30.0f");
    EXPECT_EQ(distance->GetCategory(), 3u);
    EXPECT_EQ(PlayerGuildMemberNotify(), 1);
    EXPECT_EQ(Player_C_TogglePlayerRender(), 0);
    EXPECT_EQ(Player_C_TogglePlayerRender(), 1);
    PlayerClientShutdown();
}

}  // namespace
