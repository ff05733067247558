// The client's own world messages over loopback, with a small interface of
// the test's own whose scripts note the events they hear: the played time
// reaches the scripts, the lookup results and the AI state lines reach the
// console and the game tooltip, and a world transfer (pending, then the new
// world on the next timer pass) rebuilds the world behind the loading
// screen, puts the camera at the new place and hands the player the
// controls back before the new world's objects arrive.

#include "../events/EngineFixture.h"
#include "../gameui/TooltipRoad.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../db/DbTestUtil.h"
#include "app/ClientGame.h"
#include "app/ErrorReport.h"
#include "db/ClientDB.h"
#include "glue/GlueMgr.h"
#include "map/Map.h"
#include "objects/Objects.h"
#include "objects/movement/Movement.h"
#include "spells/Spells.h"
#include "tools/objwrite/ObjWriter.h"
#include "worldframe/WorldFrame.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002D11ull;
constexpr uint64_t kStranger = 0xF130000000002D22ull;
constexpr uint32_t kMessages = 600;  // our server answers with the debug and played-time messages
constexpr uint32_t kLocked = 602;    // ... with the player's controls taken
constexpr uint32_t kTransfer = 604;  // ... with a transfer to map 7
constexpr uint32_t kAborted = 606;   // ... with a transfer announced and aborted
constexpr uint32_t kShip = 608;      // ... with a transfer announced from a transport, and the new world
constexpr uint32_t kVerifyHere = 610;  // ... with a world check naming the map the player is on
constexpr uint32_t kVerifyAway = 612;  // ... with a world check naming another map
constexpr uint32_t kShortWorld = 614;  // ... with a new world cut short
constexpr uint32_t kFallLog = 618;     // ... with the fall log switched on, then off (not 616, the client's own)
constexpr uint32_t kTooltipLines = 4;

std::string InterfaceXml() {
    std::string lines;
    for (uint32_t i = 1; i <= kTooltipLines; ++i) {
        const std::string n = std::to_string(i);
        for (const char* side : {"Left", "Right"}) {
            lines += std::string("<FontString name=\"$parentText") + side + n +
                     "\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\">"
                     "<FontHeight><AbsValue val=\"12\"/></FontHeight></FontString>";
        }
    }
    return "<Ui>\n"
           "<Frame name=\"UIParent\"><Size><AbsDimension x=\"1024\" y=\"768\"/></Size>"
           "<Anchors><Anchor point=\"TOPLEFT\"/></Anchors></Frame>\n"
           "<GameTooltip name=\"GameTooltip\" parent=\"UIParent\" hidden=\"true\"><Layers><Layer level=\"ARTWORK\">" +
           lines +
           "</Layer></Layers></GameTooltip>\n"
           "<Frame name=\"Listener\" parent=\"UIParent\"><Scripts><OnLoad>"
           "this:RegisterEvent(\"TIME_PLAYED_MSG\"); this:RegisterEvent(\"PLAYER_CONTROL_LOST\");"
           "this:RegisterEvent(\"PLAYER_CONTROL_GAINED\")</OnLoad>"
           "<OnEvent>Heard = (Heard or \"\") .. event .. \"(\" .. tostring(arg1) .. \",\" .. tostring(arg2) .. \") \""
           "</OnEvent></Scripts></Frame>\n"
           "</Ui>\n";
}

class WorldMessages : public tooltiptest::SmallInterfaceRoad, protected FakeClockEngine {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        StartInterface("Messages.xml", {{"Messages.xml", InterfaceXml()}});
        if (HasFatalFailure()) {
            return;
        }
        InputControlInitialize();
        CameraInitialize();
        // The world transfer loads a map: the map's heaps and lists are made
        // as the client's start-up makes them.
        CMap::Initialize();
        Start(OsGetAsyncTimeMsPrecise() + 100000u);
    }
    void TearDown() override {
        Stop();
        if (ClientIsGameLoaded()) {
            ClientDestroyGame(0, 0, 0);
        }
        CMap::Destroy();
        Reload(g_mapDB, {});
        InputControlDestroy();
        StopInterface();
        WorldRoad::TearDown();
    }
    static std::string Heard() {
        const char* text = nullptr;
        return FrameScript_GetVariable("Heard", &text) && text != nullptr ? text : "";
    }
    static bool Said(const std::string& line) {
        std::lock_guard<std::mutex> g(s_lock);
        for (const std::string& l : s_console) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
};

// A record of the lookup results: the id and three texts of 64 bytes.
void PutLookupRecord(Bytes& b, uint32_t id, const std::string& a, const std::string& c, const std::string& d) {
    PutU32(b, id);
    for (const std::string* text : {&a, &c, &d}) {
        std::string field = *text;
        field.resize(64, '\0');
        b.insert(b.end(), field.begin(), field.end());
    }
}

Bytes AiState(uint64_t guid, const std::vector<std::string>& lines) {
    Bytes b;
    PutU64(b, guid);
    PutU32(b, uint32_t(lines.size()));
    for (const std::string& l : lines) {
        PutStr(b, l);
    }
    return b;
}

TEST_F(WorldMessages, DebugLinesPlayedTimeAndAWorldTransfer) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    w.Create(4, kHero, RoadPlace(100.0f, 200.0f, 30.0f),
             objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}), 1);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    {
        Bytes played;
        PutU32(played, 90061);
        PutU32(played, 3725);
        Bytes none;
        PutU32(none, 0);
        Bytes one;
        PutU32(one, 1);
        PutLookupRecord(one, 7, "Grey Wolf", "Den", "Hills");
        // Two records announced, one sent: refused whole.
        Bytes short_;
        PutU32(short_, 2);
        PutLookupRecord(short_, 8, "Boar", "Field", "Plain");
        // An object's place and turn, the angles in radians.
        Bytes position;
        for (float v : {1.5f, -2.0f, 30.0f, 0.5f}) {
            PutBytes(position, &v, 4);
        }
        Bytes rotation;
        for (float v : {1.0f, -0.25f}) {
            PutBytes(rotation, &v, 4);
        }
        wc.replies[kMessages] = {ServerMsg(5, position),
                                 ServerMsg(7, rotation),
                                 ServerMsg(459, played),
                                 ServerMsg(3, none),
                                 ServerMsg(3, one),
                                 ServerMsg(3, short_),
                                 ServerMsg(47, AiState(kStranger, {"Not for us"})),
                                 ServerMsg(47, AiState(kHero, {"State: idle", "Threat: none"})),
                                 ServerMsg(47, AiState(kHero, {"Too late"}))};
    }
    {
        objwrite::UpdateWriter locked;
        locked.Values(4, kHero, {{"UNIT_FIELD_FLAGS", 0x4}});
        wc.replies[kLocked] = {ServerMsg(169, locked.Update())};
    }
    {
        Bytes pending;
        PutU32(pending, 7);
        Bytes world;
        PutU32(world, 7);
        for (float v : {10.0f, 20.0f, 40.0f, 1.5f}) {
            PutBytes(world, &v, 4);
        }
        wc.replies[kTransfer] = {ServerMsg(63, pending), ServerMsg(62, world)};
        wc.replies[kAborted] = {ServerMsg(63, pending), ServerMsg(64, Bytes{})};
    }
    RoadServers road(wc);
    m_world = &road.world;
    const CHARACTER_INFO* character = EnterGame(road);
    ASSERT_NE(character, nullptr);
    // The camera stands at the character's place from the game's entry on,
    // before the player is there to follow.
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_position.x, character->position[0]);
    EXPECT_EQ(camera->m_position.y, character->position[1]);
    EXPECT_EQ(camera->m_position.z, character->position[2]);
    EXPECT_NE(character->position[0], 0.0f);
    ASSERT_TRUE(LogIn(kHero, 1));

    CGTooltip* tooltip = CGTooltip::GetGameTooltip();
    ASSERT_NE(tooltip, nullptr);
    tooltip->SetDebugGUID(kHero);
    Ask(kMessages);
    ASSERT_TRUE(Pump([] { return Said("No results"); }));
    Settle();
    ClientServices_PollEventQueue();
    EXPECT_EQ(Heard(), "TIME_PLAYED_MSG(90061,3725) ");
    // The angles on the console in degrees.
    EXPECT_TRUE(Said("1.5, -2, 30, 28.6479"));
    EXPECT_TRUE(Said("facing: 57.2958 degrees, anchor: -14.3239 degrees"));
    EXPECT_TRUE(Said("[0007] \"Grey Wolf\" \"Den\" Hills"));
    EXPECT_FALSE(Said("[0008] \"Boar\" \"Field\" Plain"));
    // Only the lines of the GUID the tooltip waits for, and only once.
    std::vector<std::string> lines;
    for (const tooltiptest::Line& l : tooltiptest::Lines(tooltip)) {
        lines.push_back(l.left);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"State: idle", "Threat: none"}));
    EXPECT_EQ(tooltip->DebugGUID(), 0u);

    // An error report's header names the player's area with its zone (here
    // the area a dungeon's map names).
    {
        Reload(g_areaTableDB, {AreaRow(30, 0, "Wolfden Reach"), AreaRow(31, 30, "Den")});
        MapRec dungeon{};
        dungeon.m_ID = 9;
        dungeon.m_AreaTableID = 31;
        Reload(g_mapDB, {dungeon});
        const int32_t wasMap = CMap::mapId;
        const int32_t wasDungeon = CMap::bDungeon;
        CMap::mapId = 9;
        CMap::bDungeon = 1;
        char header[5200];
        ZynLogHeader(header, sizeof header);
        CMap::mapId = wasMap;
        CMap::bDungeon = wasDungeon;
        Reload(g_mapDB, {});
        Reload(g_areaTableDB, {});
        EXPECT_NE(std::string(header).find("\r\nLocal Zone: Den, Wolfden Reach\r\n"), std::string::npos) << header;
    }

    // A transfer the server aborts: the loading screen goes, the old world
    // stays.
    Ask(kAborted);
    ASSERT_TRUE(Pump([] { return ConsoleSaid("World transfer aborted..."); }));
    EXPECT_FALSE(LoadingScreenDrawing());
    EXPECT_EQ(OBJECT_PTR(kHero) != nullptr, true);

    // The player's controls are taken, then the transfer: the loading screen
    // comes up and the new world waits for the next timer pass.
    Ask(kLocked);
    ASSERT_TRUE(Pump([] { return Heard().find("PLAYER_CONTROL_LOST") != std::string::npos; }));
    Reload(g_mapDB, [] {
        MapRec isle{};
        isle.m_ID = 7;
        isle.m_Directory = "Isle";
        return std::vector<MapRec>{isle};
    }());
    Ask(kTransfer);
    ASSERT_TRUE(Pump([] { return LoadingScreenDrawing(); }));
    Settle();
    ClientServices_PollEventQueue();
    EXPECT_EQ(LoadingScreenProgress(), 0.0f);
    EXPECT_EQ(Heard().find("PLAYER_CONTROL_GAINED"), std::string::npos);

    IEvtTimerDispatch(m_context);
    EXPECT_EQ(ClntObjMgrGetMapID(), 7u);
    // The loading screen followed the map's load; no loader reports to it
    // afterwards.
    EXPECT_GT(LoadingScreenProgress(), 0.0f);
    EXPECT_EQ(CMap::loadProgressCallback, nullptr);
    // The camera at the new place, facing the new way.
    EXPECT_EQ(camera->m_position.x, 10.0f);
    EXPECT_EQ(camera->m_position.y, 20.0f);
    EXPECT_EQ(camera->m_position.z, 40.0f);
    CSimpleCamera facing(0.1f, 100.0f, 1.0f);
    facing.SetFacing(1.5f, 0.0f, 0.0f);
    const NVeltrax::C3Vector rows[2][3] = {
        {camera->m_facing.Row0(), camera->m_facing.Row1(), camera->m_facing.Row2()},
        {facing.m_facing.Row0(), facing.m_facing.Row1(), facing.m_facing.Row2()}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_FLOAT_EQ(rows[0][row].x, rows[1][row].x) << row;
        EXPECT_FLOAT_EQ(rows[0][row].y, rows[1][row].y) << row;
        EXPECT_FLOAT_EQ(rows[0][row].z, rows[1][row].z) << row;
    }
    // The controls come back with the new world, before any of its objects.
    EXPECT_EQ(ClntObjMgrActiveCount(), 0u);
    EXPECT_NE(Heard().find("PLAYER_CONTROL_LOST(nil,nil) PLAYER_CONTROL_GAINED(nil,nil) "), std::string::npos)
        << Heard();
    Settle();
    EXPECT_EQ(Received(220).size(), 1u);

    // The new world's player never came: the game is left from here.
    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

// A world message of map, place and facing.
Bytes WorldPlace(uint32_t map, std::initializer_list<float> values) {
    Bytes b;
    PutU32(b, map);
    for (float v : values) {
        PutBytes(b, &v, 4);
    }
    return b;
}

// A transfer announced from a transport reads the transport's fields and
// shows the loading screen of the destination; the spell cooldowns do not
// cross into the new world. A world check for the map the player is on
// changes nothing; one for another map rebuilds the world there at once,
// with no acknowledgement. A new world cut short is refused and its
// message dropped whole.
TEST_F(WorldMessages, TransfersFromTransportsAndWorldChecks) {
    constexpr int32_t kSpell = 5310;
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    w.Create(4, kHero, RoadPlace(100.0f, 200.0f, 30.0f),
             objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}), 1);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    {
        Bytes pending;
        PutU32(pending, 7);
        PutU32(pending, 33);  // the transport's entry
        PutU32(pending, 2);   // and its value
        wc.replies[kShip] = {ServerMsg(63, pending), ServerMsg(62, WorldPlace(7, {10.0f, 20.0f, 40.0f, 1.5f}))};
        wc.replies[kVerifyHere] = {ServerMsg(564, WorldPlace(7, {1.0f, 2.0f, 3.0f, 0.0f}))};
        wc.replies[kVerifyAway] = {ServerMsg(564, WorldPlace(9, {-5.0f, 6.0f, 7.0f, 0.5f}))};
        Bytes cut = WorldPlace(9, {1.0f, 2.0f});  // no z, no facing
        wc.replies[kShortWorld] = {ServerMsg(62, cut)};
        wc.replies[kFallLog] = {ServerMsg(200, Bytes{})};
    }
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_TRUE(LogIn(kHero, 1));
    Reload(g_mapDB, [] {
        MapRec isle{}, deep{};
        isle.m_ID = 7;
        isle.m_Directory = "Isle";
        deep.m_ID = 9;
        deep.m_Directory = "Deep";
        return std::vector<MapRec>{isle, deep};
    }());
    SpellRec spell = {};
    spell.m_ID = kSpell;
    spell.m_RecoveryTime = 60000;
    Reload(g_spellDB, {spell});
    Spell_C_SetCooldownLeft(kSpell, 0, 0, 30000, 0, false, SPELL_HISTORY_PLAYER);
    ASSERT_TRUE(Spell_C_GetSpellCooldown(kSpell, SPELL_HISTORY_PLAYER, nullptr, nullptr, nullptr));

    // The fall log names the player's target whoever moves: here no one.
    CGUnit_C::m_activeMover = 0;
    Ask(kFallLog);
    char fallName[272];
    MovementFallLogName(MovementGetGlobals()->logFileName, fallName, sizeof fallName);
    {
        auto fallLog = [&fallName] {
            std::ostringstream text;
            text << std::ifstream(fallName).rdbuf();
            return text.str();
        };
        EXPECT_TRUE(Pump([&] { return fallLog().find("Local target guid (0x0000000000000000)\n") != std::string::npos; }))
            << fallLog();
        EXPECT_EQ(fallLog().find("Local mover guid"), std::string::npos) << fallLog();
        EXPECT_EQ(MovementToggleFallLogging(), 0);  // closed again
        std::remove(fallName);
    }

    Ask(kShip);
    ASSERT_TRUE(Pump([] { return LoadingScreenDrawing(); }));
    Settle();
    ClientServices_PollEventQueue();
    EXPECT_EQ(LoadingScreenMapId(), 7);
    EXPECT_FALSE(ConsoleSaid("Message ID 63")) << "the transport's fields are read";
    IEvtTimerDispatch(m_context);
    EXPECT_EQ(ClntObjMgrGetMapID(), 7u);
    EXPECT_FALSE(Spell_C_GetSpellCooldown(kSpell, SPELL_HISTORY_PLAYER, nullptr, nullptr, nullptr));
    Settle();
    ASSERT_EQ(Received(220).size(), 1u);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);

    Ask(kVerifyHere);
    Settle();
    ClientServices_PollEventQueue();
    EXPECT_EQ(ClntObjMgrGetMapID(), 7u);
    EXPECT_EQ(camera->m_position.x, 10.0f);

    Ask(kVerifyAway);
    // The world is rebuilt inside the message's dispatch: the new world's
    // manager is current after it.
    ASSERT_TRUE(Pump([] { return ClntObjMgrGetCurrent() != nullptr && ClntObjMgrGetMapID() == 9u; }));
    EXPECT_EQ(camera->m_position.x, -5.0f);
    EXPECT_EQ(camera->m_position.z, 7.0f);
    Settle();
    EXPECT_EQ(Received(220).size(), 1u) << "a world check is not acknowledged";

    // Cut short: refused, and the message dropped whole, so the dispatcher
    // finds nothing of it read.
    Ask(kShortWorld);
    ASSERT_TRUE(Pump([] { return ConsoleSaid("Bad SMSG_NEW_WORLD"); }));
    EXPECT_TRUE(ConsoleSaid("Message ID 62 under read"));
    EXPECT_FALSE(ConsoleSaid("Message ID 62 over read"));
    IEvtTimerDispatch(m_context);
    EXPECT_EQ(ClntObjMgrGetMapID(), 9u);

    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
    std::remove(fallName);
}

}  // namespace
