// The local player's place in the world, at our own world server: walking
// through an area trigger sends the heartbeat and then message 180 once,
// nothing more until the player has left beyond 1.1 times the radius, the
// first of two overlapping triggers only, nothing for a dead player; the
// check re-arms itself every 100 ms on the event context's timer. The zone
// tracker reports a new outdoor zone with message 498, starts the zone's
// music and ambience, and hands zone and building names to the interface.

#include <cstring>
#include <optional>

#include "events/EngineFixture.h"
#include "objects/WorldGameFixture.h"

#include "db/ClientDB.h"
#include "events/EvtContext.h"
#include "map/MapEntity.h"
#include "objects/Objects.h"
#include "objects/player/PlayerServices.h"
#include "tests/map/MapObjFiles.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;
using NVeltrax::C3Vector;

namespace {

// An area row with its parent and its name in the first language.
AreaTableRec AreaRec(int32_t id, int32_t parent, const char* name) {
    AreaTableRec a{};
    a.m_ID = id;
    a.m_ParentAreaID = parent;
    a.m_AreaName.m_text[0] = name;
    return a;
}

constexpr uint64_t kHero = 0x0000000000005D21ull;
constexpr uint32_t kMark = 601;  // a message our server ignores: everything before it has arrived

AreaTriggerRec Trigger(int32_t id, int32_t map, float x, float radius) {
    AreaTriggerRec t{};
    t.m_ID = id;
    t.m_ContinentID = map;
    t.m_X = x;
    t.m_Radius = radius;
    return t;
}

std::vector<std::string> s_sounds;
const AREASOUNDCALLS kSoundRecorder = {
    [](int32_t a, int32_t b) { s_sounds.push_back("prefs " + std::to_string(a) + "," + std::to_string(b)); },
    [](int32_t a, int32_t b) { s_sounds.push_back("music " + std::to_string(a) + "," + std::to_string(b)); },
    [](int32_t a) { s_sounds.push_back("ambience " + std::to_string(a)); },
};

class PlayerPlace : public worldgame::WorldGame, protected FakeClockEngine {
protected:
    // An event context on a fake clock, so that timers fire when the test
    // dispatches them.
    void SetUp() override {
        NetFixture::SetUp();
        Start(0xFFFFFF00u);
        AreaListSetSoundCalls(&kSoundRecorder);
        s_sounds.clear();
    }
    void TearDown() override {
        AreaListSetSoundCalls(nullptr);
        Stop();
        WorldGame::TearDown();
    }

    // Logs in at our servers and enters the world with the hero standing at
    // the origin of map 0; with the player's client start, the world server
    // sends `before` ahead of the hero and answers the other ids of `later`.
    void Enter(bool playerClient = false, std::vector<Bytes> before = {},
               std::map<uint32_t, std::vector<Bytes>> later = {}) {
        m_playerClient = playerClient;
        WorldServerConfig wc;
        wc.characters = {{kHero, "Ysolde", 14}};
        objwrite::Movement at;
        at.flags = MOVEFLAG_NO_COLLISION;
        objwrite::UpdateWriter w;
        w.Create(4, kHero, at,
                 objwrite::Base(kHero, 25,
                                {{"UNIT_FIELD_HEALTH", 200}, {"UNIT_FIELD_MAXHEALTH", 200}, {"UNIT_FIELD_FLAGS", 0x8}}),
                 1);
        before.push_back(ServerMsg(169, w.Update()));
        wc.replies = later;
        wc.replies[61] = before;
        Connect(std::move(wc));
        ASSERT_FALSE(HasFatalFailure());
        StartObjects("area_triggers_move.txt", PLAYER_NORMAL);
        ClntObjMgrSetMapID(0);
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        if (playerClient) {
            PlayerClientInitialize();
        }
        CGPlayer_C::Initialize();
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 1; }));
        m_hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
        ASSERT_NE(m_hero, nullptr);
    }

    void Leave() {
        AreaTriggersShutdown();
        AreaListShutdown();
        CGPlayer_C::Shutdown();
        if (m_playerClient) {
            PlayerClientShutdown();
        }
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
        ClientServices_Disconnect();
        CGUnit_C::m_activeMover = 0;
    }

    // The id and payload of every message the server received among `ids`.
    std::vector<Bytes> Received(std::initializer_list<uint32_t> ids) {
        std::lock_guard<std::mutex> g(m_world->State().lock);
        std::vector<Bytes> out;
        for (const Bytes& p : m_world->State().received) {
            if (p.size() < 4) {
                continue;
            }
            for (uint32_t id : ids) {
                if (GetU32(p.data()) == id) {
                    out.push_back(p);
                }
            }
        }
        return out;
    }
    std::vector<uint32_t> Ids(std::initializer_list<uint32_t> ids) {
        std::vector<uint32_t> out;
        for (const Bytes& p : Received(ids)) {
            out.push_back(GetU32(p.data()));
        }
        return out;
    }
    // Sends the mark and waits for it: every earlier message is in.
    void Settle() {
        size_t marks = Received({kMark}).size();
        CDataStore mark;
        mark.Put(kMark);
        mark.Finalize();
        ClientServices_Send(&mark);
        ASSERT_TRUE(Pump([&] { return Received({kMark}).size() > marks; }));
    }
    // The hero placed at x on the line through the triggers, then 100 ms of timers.
    void StepTo(float x) {
        CMovement& m = m_hero->m_move;
        m.m_position = C3Vector(x, 0.0f, 0.0f);
        m.UpdateAnchors();
        s_now += 100;
        IEvtTimerDispatch(m_context);
    }

    CGPlayer_C* m_hero = nullptr;
    bool m_playerClient = false;
};

TEST_F(PlayerPlace, WalkingThroughATriggerReportsItOnceUntilLeftBeyondItsRadius) {
    // Map 0: trigger 7 at x 20 (radius 4), trigger 8 overlapping it at x 25;
    // then map 1, a row of map 0 out of order, which map 0's range never
    // reaches, and one more row of map 1, which map 1's range still holds:
    // only a larger map ends a range.
    Reload(g_areaTriggerDB, {Trigger(7, 0, 20.0f, 4.0f), Trigger(8, 0, 25.0f, 4.0f), Trigger(9, 1, 0.0f, 50.0f),
                             Trigger(10, 0, 0.0f, 50.0f), Trigger(11, 1, 80.0f, 4.0f)});
    Enter();
    AreaTriggersInitialize(0);
    ASSERT_NE(AreaTriggerTimer(), 0u);
    EXPECT_NEAR(EventGetRemainingTime(AreaTriggerTimer()), 0.1f, 0.001f);

    struct Step {
        float x;
        int32_t current;  // the trigger the player is in, by the check
        const char* why;
    };
    const Step steps[] = {
        {0.0f, 0, "far away, and inside the out-of-order row"},
        {15.5f, 0, "just outside the radius"},
        {16.5f, 7, "inside: reported"},
        {23.5f, 7, "deep inside both: still the first"},
        {15.8f, 7, "at 1.05 times the radius: still inside"},
        {15.5f, 0, "beyond 1.1 times the radius: left"},
        {17.0f, 7, "back in: reported again"},
        {40.0f, 0, "gone"},
        {22.5f, 7, "into both at once: the first only"},
        {28.0f, 8, "only the second trigger"},
    };
    for (const Step& s : steps) {
        StepTo(s.x);
        EXPECT_EQ(AreaTriggerCurrent(), s.current) << s.why;
        EXPECT_NE(AreaTriggerTimer(), 0u) << "the check re-arms itself";
    }
    // A dead player triggers nothing, even inside a sphere.
    StepTo(40.0f);
    m_hero->m_unit[UNIT_FIELD_HEALTH] = 0;
    StepTo(20.0f);
    EXPECT_EQ(AreaTriggerCurrent(), 0);
    Settle();

    // Each report is a heartbeat with the position, then 180 with the id.
    EXPECT_EQ(Ids({180, 236}), (std::vector<uint32_t>{236, 180, 236, 180, 236, 180, 236, 180}));
    std::vector<Bytes> reports = Received({180});
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(GetU32(reports[0].data() + 4), 7u);
    EXPECT_EQ(GetU32(reports[1].data() + 4), 7u);
    EXPECT_EQ(GetU32(reports[2].data() + 4), 7u);
    EXPECT_EQ(GetU32(reports[3].data() + 4), 8u);
    std::vector<Bytes> beats = Received({236});
    float x = 0.0f;
    std::memcpy(&x, beats[1].data() + 12, 4);
    EXPECT_FLOAT_EQ(x, 17.0f);

    // A map change re-reads the range on the next check: map 1's range
    // goes on past the row of map 0 to its last row. A map without triggers
    // stops the check.
    m_hero->m_unit[UNIT_FIELD_HEALTH] = 200;
    ClntObjMgrSetMapID(1);
    StepTo(80.0f);
    EXPECT_EQ(AreaTriggerCurrent(), 11);
    ClntObjMgrSetMapID(5);
    StepTo(20.0f);
    EXPECT_EQ(AreaTriggerTimer(), 0u);
    Leave();
}

TEST_F(PlayerPlace, ZoneChangesReportTheZoneStartItsSoundsAndNameBuildings) {
    auto area = [](int32_t id, int32_t parent, const char* name, int32_t ambience, int32_t music) {
        AreaTableRec a = AreaRec(id, parent, name);
        a.m_AmbienceID = ambience;
        a.m_ZoneMusicID = music;
        a.m_IntroMusicID = music != 0 ? music + 1 : 0;
        a.m_SoundProviderPrefID = parent == 0 ? 8 : 0;
        a.m_SoundProviderPrefUnderwaterID = parent == 0 ? 9 : 0;
        return a;
    };
    Reload(g_areaTableDB, {area(12, 0, "Vale", 5, 6), area(13, 12, "Hollow", 0, 16), area(14, 12, "Ferny Dell", 0, 0)});
    WMOAreaTableRec building{}, hall{};
    building.m_ID = 1;
    building.m_WMOID = 7001;  // the fixture building's root id
    building.m_WMOGroupID = -1;
    building.m_AreaTableID = 13;
    building.m_AmbienceID = 30;
    hall.m_ID = 2;
    hall.m_WMOID = 7001;
    hall.m_WMOGroupID = 2;
    hall.m_AreaName.m_text[0] = "Great Hall";
    hall.m_ZoneMusicID = 21;
    Reload(g_wMOAreaTableDB, {building, hall});
    // The map's own area (14) answers outside the building.
    MapRec map{};
    map.m_ID = 3;
    map.m_AreaTableID = 14;
    Reload(g_mapDB, {map});
    Enter();
    CMapObjDef* def = mapobjtest::OpenBuildingMap(C3Vector(100, 100, 0));
    const uint32_t enables = MapWorldParams().enables;
    MapWorldParams().enables |= 0x100;
    const int32_t mapId = CMap::mapId;
    CMap::mapId = 3;
    std::optional<CMapEntity> entityStore(std::in_place);  // ends before the map does
    CMapEntity& entity = *entityStore;

    struct Step {
        C3Vector at;
        bool shutdownFirst;
        std::vector<std::string> ui;
        std::vector<std::string> sounds;
        const char* why;
    };
    const C3Vector outside(400, 400, 0), inHall(105, 105, 0.5f), inSideRoom(112, 107, 0.5f);
    const std::vector<Step> steps = {
        {outside,
         false,
         {"zone 12 Vale|Ferny Dell|Vale|0", "minimap Ferny Dell"},
         {"prefs 8,9", "music 6,7", "ambience 5"},
         "a new outdoor zone: the subzone takes the zone's sounds"},
        {outside, false, {}, {}, "the same place again"},
        {outside,
         true,
         {"zone 12 Vale|Ferny Dell|Vale|0", "minimap Ferny Dell"},
         {"prefs 8,9", "music 6,7", "ambience 5"},
         "after the shutdown the same zone reports again"},
        {inHall,
         false,
         {"zone 12 Vale|Great Hall|Vale|1", "minimap Great Hall"},
         {"prefs 0,0", "music 21,0", "ambience 30"},
         "a building: its zone and subzone names, the hall's music"},
        {inHall, false, {}, {}, "the same hall"},
        {inSideRoom,
         false,
         {"zone 12 Vale|-|Vale|1", "minimap Vale"},
         {"prefs 0,0", "music 0,0", "ambience 0"},
         "a room without a name drops the outdoor subzone name"},
        {outside,
         false,
         {"zone 12 Vale|Ferny Dell|Vale|0", "minimap Ferny Dell"},
         {"prefs 8,9", "music 6,7", "ambience 5"},
         "out again"},
    };
    for (const Step& s : steps) {
        if (s.shutdownFirst) {
            AreaListShutdown();
        }
        entity.position = s.at;
        entity.Update();
        GameUIRecorder ui;
        s_sounds.clear();
        AreaListRegisterLocation(s.at, 3, &entity);
        EXPECT_EQ(ui.lines, s.ui) << s.why;
        EXPECT_EQ(s_sounds, s.sounds) << s.why;
    }
    // A hall whose building has no root row still plays the hall's sounds.
    // The groups keep the names they looked up in the table a reload frees.
    auto forgetNames = [def] {
        for (uint32_t i = 0; i < 64; ++i) {
            if (CMapObjDefGroup* group = def->GetDefGroup(i)) {
                group->subzoneName = nullptr;
            }
        }
    };
    Reload(g_wMOAreaTableDB, {hall});
    forgetNames();
    entity.position = inHall;
    entity.Update();
    s_sounds.clear();
    AreaListRegisterLocation(inHall, 3, &entity);
    EXPECT_EQ(s_sounds, (std::vector<std::string>{"prefs 0,0", "music 21,0", "ambience 0"}));
    Reload(g_wMOAreaTableDB, {building, hall});
    forgetNames();
    // The idle handler registers the hero's place every tenth idle event.
    AreaListShutdown();
    m_hero->m_move.m_position = outside;
    m_hero->m_move.UpdateAnchors();
    CMapEntity* const own = m_hero->m_worldObject;  // given back: the world removes it with the hero
    m_hero->m_worldObject = &entity;
    entity.position = outside;
    entity.Update();
    {
        GameUIRecorder ui;
        for (int i = 0; i < 9; ++i) {
            Player_C_ZoneUpdateHandler();
        }
        EXPECT_TRUE(ui.lines.empty());
        Player_C_ZoneUpdateHandler();
        EXPECT_EQ(ui.Matching("zone"), std::vector<std::string>{"zone 12 Vale|Ferny Dell|Vale|0"});
    }
    m_hero->m_worldObject = own;
    Settle();
    std::vector<Bytes> zones = Received({498});
    ASSERT_EQ(zones.size(), 4u);  // outdoor reports only
    for (const Bytes& z : zones) {
        EXPECT_EQ(GetU32(z.data() + 4), 12u);
    }

    entity.Unlink();
    CMap::mapId = mapId;
    MapWorldParams().enables = enables;
    entityStore.reset();
    g_mapDB.Free();
    g_wMOAreaTableDB.Free();
    g_areaTableDB.Free();
    Leave();
    mapobjtest::CloseBuildingMap(def);  // after the hero: no entity outlives the map
}

// An area's name, or with the flag "area, parent" when it has a parent;
// an id without a record empties the buffer and answers false, a buffer of
// no size is left alone.
TEST(AreaNames, TheNameWithItsParentOnRequest) {
    Reload(g_areaTableDB, {AreaRec(12, 0, "Vale"), AreaRec(13, 12, "Hollow"), AreaRec(15, 99, "Lost Glen")});
    char buffer[32];
    struct Case {
        uint32_t id, withParent;
        bool found;
        const char* text;
    } cases[] = {
        {13, 0, true, "Hollow"},        {13, 1, true, "Hollow, Vale"}, {12, 1, true, "Vale"},
        {15, 1, true, "Lost Glen"},     {77, 0, false, ""},             {0, 1, false, ""},
        {0x80000000u, 0, false, ""},
    };
    for (const Case& c : cases) {
        std::strcpy(buffer, "stale");
        EXPECT_EQ(AreaListGetName(c.id, buffer, sizeof buffer, c.withParent), c.found) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id << " " << c.withParent;
    }
    char tiny[9];
    EXPECT_TRUE(AreaListGetName(13, tiny, sizeof tiny, 1));
    EXPECT_STREQ(tiny, "Hollow, ");
    std::strcpy(buffer, "kept");
    EXPECT_FALSE(AreaListGetName(13, buffer, 0, 1));
    EXPECT_STREQ(buffer, "kept");
    EXPECT_FALSE(AreaListGetName(13, nullptr, 8, 1));
    g_areaTableDB.Free();
}

// The game's start hands the spell messages to the known-spell handlers and
// starts the trigger check on the start map: the login list the server sends
// before the hero is learned when the hero comes, with its spell-book slots;
// a later learned and a superseded spell reach the hero at once.
TEST_F(PlayerPlace, TheGameStartWiresTheSpellMessagesAndTheTriggerCheck) {
    SpellRec mend{}, stitch{}, stitch2{};
    mend.m_ID = 611;
    stitch.m_ID = 612;
    stitch.m_CastUIType = 2;
    stitch2.m_ID = 613;
    stitch2.m_CastUIType = 2;
    Reload(g_spellDB, {mend, stitch, stitch2});
    Reload(g_areaTriggerDB, {Trigger(7, 0, 20.0f, 4.0f)});
    Bytes login;
    PutU8(login, 0);
    PutU16(login, 1);
    PutU16(login, 611);
    PutU16(login, 3);
    PutU16(login, 0);
    Bytes learned, superseded;
    PutU16(learned, 612);
    PutU16(learned, 0);
    PutU16(superseded, 612);
    PutU16(superseded, 613);
    GameUIRecorder ui;
    Enter(true, {ServerMsg(296, login)}, {{kMark + 1, {ServerMsg(297, learned), ServerMsg(298, superseded)}}});
    EXPECT_EQ(ui.Matching("book add"), std::vector<std::string>{"book add 611,3,0"});
    EXPECT_NE(AreaTriggerTimer(), 0u);
    CDataStore ask;
    ask.Put(uint32_t(kMark + 1));
    ask.Finalize();
    ClientServices_Send(&ask);
    ASSERT_TRUE(Pump([&] { return !ui.Matching("book replace").empty(); }));
    EXPECT_EQ(ui.Matching("book"), (std::vector<std::string>{"book clear", "book add 611,3,0", "book add 612,0,1",
                                                             "book replace 612,613", "book del 612"}));
    ASSERT_NE(m_hero->GetCraftSkills(2), nullptr);
    EXPECT_EQ(*m_hero->GetCraftSkills(2), std::vector<int32_t>{613});
    Leave();
    g_spellDB.Free();
}

// A turn on the spot is sent only once the facing is more than a tenth of a
// radian from the facing last sent.
TEST_F(PlayerPlace, ATurnIsSentOnlyPastATenthOfARadian) {
    Enter();
    CGUnit_C::m_activeMover = kHero;
    const float start = m_hero->GetFacing();
    const struct {
        float turn;  // from the start
        bool sent;
    } steps[] = {{0.2f, true}, {0.25f, false}, {0.29f, false}, {0.31f, true}, {0.22f, false}, {0.15f, true}};
    size_t sent = 0;
    for (const auto& step : steps) {
        s_now += 10;
        m_hero->m_move.m_facing = start + step.turn;
        m_hero->ProcessLocalMoveEvent(s_now, MSG_MOVE_SET_FACING, 1);
        sent += step.sent ? 1 : 0;
        Settle();
        EXPECT_EQ(Received({MSG_MOVE_SET_FACING}).size(), sent) << step.turn;
    }
    Leave();
}

// A unit destroyed in the middle of a cast (the game's end destroys its
// objects without taking them out of range) takes its fizzle timer with it.
TEST_F(PlayerPlace, AUnitDestroyedMidCastTakesItsFizzleTimer) {
    Enter();
    m_hero->StartSpellFizzleTimer(4242, 2500);
    const uint32_t timer = m_hero->m_spellFizzleTimer;
    ASSERT_NE(timer, 0u);
    EXPECT_GT(EventGetRemainingTime(timer), 0.0f);
    Leave();
    EXPECT_EQ(EventGetRemainingTime(timer), 0.0f);
    s_now += 3000;
    IEvtTimerDispatch(m_context);
}

}  // namespace
