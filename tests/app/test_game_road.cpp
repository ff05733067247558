// The whole road over loopback against our own servers: log on, realm,
// character list, enter the world, the world server's stream of object
// messages (the active player, a creature, a game object and an item, then
// value changes, movement, out-of-range and destroy), and leaving the world
// with nothing left alive.

#include "WorldRoad.h"

#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/ClientGame.h"
#include "app/ErrorReport.h"
#include "gameui/GameUI.h"
#include "archive/QFile.h"
#include "gameui/GameUI.h"
#include "glue/GlueMgr.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002A11ull;
constexpr uint64_t kBoar = 0xF130000000003B22ull;
constexpr uint64_t kLantern = 0xF110000000004C33ull;
constexpr uint64_t kBuckle = 0x4000000000005D44ull;
constexpr uint32_t kNext = 600;  // asks our server for the second part of the stream

Bytes Frame169(const objwrite::UpdateWriter& w) { return ServerMsg(169, w.Update()); }

using objwrite::Base;

struct Seen {
    uint64_t guid;
    uint32_t previous;
};
std::vector<Seen> s_health;

int HealthHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    uint32_t v;
    std::memcpy(&v, previous, 4);
    s_health.push_back({guid, v});
    return 1;
}

class GameRoad : public WorldRoad {};

TEST_F(GameRoad, EnterTheWorldFollowTheObjectsAndLeave) {
    s_health.clear();  // a repeated run starts with no changes seen
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    const objwrite::Movement heroAt = RoadPlace(100.0f, 200.0f, 30.0f, 1.0f);
    const objwrite::Movement boarAt = RoadPlace(110.0f, 205.0f, 31.0f);
    {
        objwrite::UpdateWriter w;
        w.Create(4, kHero, heroAt,
                 Base(kHero, 25,
                      {{"UNIT_FIELD_HEALTH", 250},
                       {"UNIT_FIELD_MAXHEALTH", 300},
                       {"UNIT_FIELD_LEVEL", 12},
                       {"UNIT_FIELD_DISPLAYID", 4101},
                       {"PLAYER_FIELD_COINAGE", 1234},
                       {"PLAYER_XP", 77},
                       {"UNIT_FIELD_AURA", 9071}}),
                 1);
        w.Create(
            3, kBoar, boarAt,
            Base(kBoar, 9, {{"UNIT_FIELD_HEALTH", 90}, {"UNIT_FIELD_MAXHEALTH", 90}, {"UNIT_FIELD_DISPLAYID", 5150}}));
        w.Create(
            5, kLantern,
            [] {
                objwrite::Movement m;
                m.x = 104.0f;
                return m;
            }(),
            Base(kLantern, 33,
                 {{"GAMEOBJECT_DISPLAYID", 61},
                  {"GAMEOBJECT_POS_X", objwrite::FloatBits(104.0f)},
                  {"GAMEOBJECT_STATE", 1}}));
        w.Create(1, kBuckle, objwrite::Movement{}, Base(kBuckle, 3, {{"ITEM_FIELD_STACK_COUNT", 3}}));
        // The client's own world messages: played time, a notification and a
        // new-world message with a byte too many (refused, nothing changes).
        Bytes played;
        PutU32(played, 90061);
        PutU32(played, 3725);
        Bytes note;
        PutStr(note, "Storm over the harbour");
        Bytes badWorld;
        PutU32(badWorld, 1);
        for (int i = 0; i < 4; ++i) {
            PutU32(badWorld, 0);
        }
        PutU8(badWorld, 7);
        // The lantern (a door by its type id 0) starts to open, and a custom
        // animation waits for its model.
        objwrite::UpdateWriter opens;
        opens.Values(5, kLantern, {{"GAMEOBJECT_STATE", 0}});
        Bytes custom;
        PutU32(custom, uint32_t(kLantern));
        PutU32(custom, uint32_t(kLantern >> 32));
        PutU32(custom, 1);
        wc.replies[61] = {Frame169(w),          Frame169(opens),        ServerMsg(179, custom), ServerMsg(459, played),
                          ServerMsg(457, note), ServerMsg(62, badWorld)};
    }
    {
        objwrite::UpdateWriter changes;
        changes.Values(3, kBoar, {{"UNIT_FIELD_HEALTH", 45}});
        changes.Values(4, kHero, {{"UNIT_FIELD_HEALTH", 240}});
        objwrite::Movement run = boarAt;
        run.flags = 0x1;
        run.x = 120.0f;
        run.facing = 2.0f;
        changes.Move(kBoar, run);
        objwrite::UpdateWriter away;
        away.OutOfRange({kLantern});
        wc.replies[kNext] = {ServerMsg(500, changes.Compressed()), Frame169(away),
                             ServerMsg(170, objwrite::UpdateWriter::Destroy(kBuckle))};
    }
    RoadServers road(wc);

    // Log on, realm, authentication, character list; enter the world: the
    // object manager first, then the login request.
    const CHARACTER_INFO* hero = EnterGame(road);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(ClientServices_GetCurrent()->CharacterCount(), 1u);
    EXPECT_TRUE(ClientIsGameLoaded());
    ASSERT_NE(ClntObjMgrGetCurrent(), nullptr);
    // The violence level's setting comes with the game, at level 2.
    const CVar* violence = CVar::Lookup("violenceLevel");
    ASSERT_NE(violence, nullptr);
    EXPECT_STREQ(violence->GetString(), "2");
    // The combat log starts with the unit module: its messages have handlers.
    const uint32_t combatLogMessages[] = {462, 468, 469, 499, 588, 606, 608};
    for (uint32_t id : combatLogMessages) {
        EXPECT_TRUE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
    }
    EXPECT_NE(CVar::LookupRegistered("CombatLogRangeCreature"), nullptr);
    EXPECT_EQ(ClntObjMgrGetMapID(), hero->map);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, HealthHandler, nullptr, HANDLER_PRIORITY_LOW);
    ASSERT_TRUE(LogIn(kHero, 4));

    // The active player as sent, a creature and a game object in the tables.
    EXPECT_EQ(ClntObjMgrGetActivePlayer(), kHero);
    auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsActivePlayer());
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_HEALTH), 250u);
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_LEVEL), 12u);
    EXPECT_EQ(player->GetPlayerField(PLAYER_FIELD_COINAGE), 1234u);
    EXPECT_EQ(player->GetPlayerField(PLAYER_XP), 77u);
    EXPECT_FLOAT_EQ(player->GetPosition().x, 100.0f);
    EXPECT_EQ(CGUnit_C::m_activeMover, kHero);
    EXPECT_TRUE(ClientServices_CharacterIsInGame());
    auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    ASSERT_NE(boar, nullptr);
    EXPECT_EQ(boar->GetUnitField(UNIT_FIELD_DISPLAYID), 5150u);
    CGObject_C* lantern = OBJECT_PTR(kLantern);
    ASSERT_NE(lantern, nullptr);
    EXPECT_FLOAT_EQ(lantern->GetPosition().x, 104.0f);
    EXPECT_NE(OBJECT_PTR(kBuckle), nullptr);
    ASSERT_TRUE(Pump([] { return ConsoleSaid("Bad SMSG_NEW_WORLD"); }));
    EXPECT_TRUE(ConsoleSaid("Total: 1d 1h 1m 1s"));
    EXPECT_TRUE(ConsoleSaid("Level: 0d 1h 2m 5s"));
    EXPECT_TRUE(ConsoleSaid("Notification received: Storm over the harbour"));
    // The game-object handlers installed at game start saw the state change
    // and the custom animation.
    auto* door = static_cast<CGGameObject_C*>(lantern);
    ASSERT_NE(dynamic_cast<CGGameObject_C_Type_Door*>(door->m_baseObj), nullptr);
    EXPECT_EQ(static_cast<CGGameObject_C_TypeAnimated*>(door->m_baseObj)->m_animState, 2u);
    EXPECT_EQ(door->m_pendingOneShot, 3);

    // An error report's header, written now, names the zone and a line for
    // each object it has, in a fixed order: the player, its own target (the
    // lantern) and the locked target.
    CGGameUI::Target(kBoar, 0);
    auto* heroUnit = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(heroUnit, nullptr);
    heroUnit->SetLocalTarget(kLantern, false);
    char header[5200];
    ZynLogHeader(header, sizeof header);
    heroUnit->SetLocalTarget(0, false);
    CGGameUI::Target(0, 0);
    std::vector<std::string> labels;
    for (size_t at = 0; (at = std::string(header).find("\r\n", at)) != std::string::npos; at += 2) {
        const std::string rest = std::string(header).substr(at + 2);
        if (!rest.empty()) {
            labels.push_back(rest.substr(0, rest.find(':')));
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Local Zone", "Local Player", "Local Target", "Locked Target"}))
        << header;
    auto line = [text = std::string(header)](const std::string& label) {
        const size_t at = text.find("\r\n" + label + ": ");
        return at == std::string::npos ? std::string() : text.substr(at + 2, text.find("\r\n", at + 2) - at);
    };
    EXPECT_EQ(std::string(header).rfind("ZynBuild: ", 0), 0u) << header;
    EXPECT_EQ(line("Local Zone"), "Local Zone: \r\n") << header;  // no area table here
    EXPECT_TRUE(line("Local Player").ends_with(", 0000000000002A11, (100,200,30)\r\n")) << header;
    EXPECT_NE(line("Local Target").find(", F110000000004C33, (104,"), std::string::npos) << header;
    EXPECT_TRUE(line("Locked Target").ends_with(", F130000000003B22, (110,205,31)\r\n")) << header;
    EXPECT_EQ(line("Cursor Item"), "") << header;

    // A bug report carries the character's lines while it is in the world
    // (the hook game start-up installs).
    ClientServices_SetReportGameLines(ClientReportGameLines);
    ASSERT_TRUE(ClientServices_Report(1, "My lantern floats", "seen at dusk"));
    std::string report;
    Bytes sent;
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> g(road.world.State().lock);
        for (const Bytes& p : road.world.State().received) {
            if (p.size() > 12 && GetU32(p.data()) == 456) {
                sent = p;
                report.assign(reinterpret_cast<const char*>(p.data()) + 12);
                return true;
            }
        }
        return false;
    }));
    // Type, the report's length with its end, the report, then the extra text the same way.
    EXPECT_EQ(GetU32(sent.data() + 4), 1u);
    EXPECT_EQ(GetU32(sent.data() + 8), report.size() + 1);
    const size_t extraAt = 12 + report.size() + 1;
    ASSERT_EQ(sent.size(), extraAt + 4 + 13);
    EXPECT_EQ(GetU32(sent.data() + extraAt), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + extraAt + 4), "seen at dusk");
    EXPECT_EQ(report.rfind("My lantern floats\n\n\n", 0), 0u);
    EXPECT_NE(report.find("\nVersion:\tZyn [Release Assertions Enabled] Build 3810 (Aug 23 2004 18:07:53)\nRealm:\t"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Account:\t"), std::string::npos);
    EXPECT_NE(report.find("Character:\t" + std::string(player->GetUnitName()) + " (level 12 Unknown Male Unknown)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Map:\t\t" + std::to_string(hero->map)), std::string::npos);
    EXPECT_NE(report.find("Position:\t100.000000 200.000000 30.000000, 1.000000\n"), std::string::npos);
    EXPECT_NE(report.find("Auras:\n\tUNKNOWN(9071)\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Target:"), std::string::npos);
    EXPECT_EQ(report.find("Zone:"), std::string::npos);  // no zone reported yet
    // After a zone report the zone and sub-zone follow the map line.
    CGGameUI::NewZoneFeedback(1519, "Harbour Town", "Old Pier", "Harbour Town", 0);
    char lines[4096] = "";
    ClientReportGameLines(lines, sizeof lines);
    const std::string withZone = lines;
    const size_t zoneAt = withZone.find("Zone:\t\tHarbour Town - Old Pier\nPosition:\t");
    EXPECT_NE(zoneAt, std::string::npos) << withZone;
    EXPECT_LT(withZone.find("Map:\t\t"), zoneAt);
    CGGameUI::NewZoneFeedback(1519, "Harbour Town", nullptr, "Harbour Town", 0);
    lines[0] = '\0';
    ClientReportGameLines(lines, sizeof lines);
    EXPECT_NE(std::string(lines).find("Zone:\t\tHarbour Town\nPosition:\t"), std::string::npos) << lines;

    // Value changes (compressed), movement, out of range and destroy.
    Ask(kNext);
    ASSERT_TRUE(
        Pump([] { return ClntObjMgrActiveCount() == 2 && !ClntObjMgrIsWaiting(kBuckle) && s_health.size() == 2; }));
    EXPECT_EQ(s_health[0].guid, kBoar);
    EXPECT_EQ(s_health[0].previous, 90u);
    EXPECT_EQ(s_health[1].guid, kHero);
    EXPECT_EQ(s_health[1].previous, 250u);
    boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    ASSERT_NE(boar, nullptr);
    EXPECT_EQ(boar->GetUnitField(UNIT_FIELD_HEALTH), 45u);
    EXPECT_FLOAT_EQ(boar->m_move.m_position.x, 120.0f);
    EXPECT_FLOAT_EQ(boar->GetFacing(), 2.0f);
    EXPECT_TRUE(boar->m_move.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_EQ(OBJECT_PTR(kLantern), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kLantern));
    EXPECT_EQ(OBJECT_PTR(kBuckle), nullptr);
    EXPECT_EQ(ClntObjMgrRefusedMessages(), 0u);

    // Leave the world by logging out: the network's logout-complete leaves
    // the game from inside its dispatch; nothing is left alive (the
    // sanitizer build checks).
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, HealthHandler, nullptr);
    LeaveGame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ClntObjMgrGetCurrent(), nullptr);
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    ClientDestroyGame(0, 0, 0);  // a second leave does nothing
    // The connection stays the client services' own after the game.
    EXPECT_NE(ClientServices_GetCurrent(), nullptr);
    for (uint32_t id : combatLogMessages) {
        EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
    }
    ClientServices_Disconnect();
}

// A read of a file of the test's folder through the file loader, whose
// completion (on the main thread, from the loader's poll) is noted.
struct ProbeRead {
    CAsyncObject* object = nullptr;
    char bytes[8] = {};
    bool done = false;

    void Start(const char* name) {
        QFile* file = nullptr;
        ASSERT_TRUE(QFile::Open(name, &file));
        object = AsyncFileReadCreateObject();
        object->file = file;
        object->offset = 0;
        object->buffer = bytes;
        object->size = 5;
        object->userArg = this;
        object->userPostloadCallback = [](void* self) { static_cast<ProbeRead*>(self)->done = true; };
        AsyncFileReadObject(object);
    }
    void Finish() {
        AsyncFileReadWaitAll();
        if (object == nullptr) {
            return;
        }
        QFile::Close(object->file);
        AsyncFileReadDestroyObject(object);
    }
};

// Once the loading screen no longer covers the world entered, the client's
// idle pass before the world's first frame finishes the reads still in
// flight, so that the frame draws with what they bring; the frames after it
// wait for none.
TEST_F(GameRoad, TheFirstWorldFrameWaitsForTheReadsInFlight) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    RoadServers road(wc);
    testsupport::WriteBytes(m_root.Path() + "/Probe.bin", "probe");
    QFile::SetBasePath((m_root.Path() + "/").c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_FALSE(LoadingScreenDrawing());

    ProbeRead first, later;
    first.Start("Probe.bin");
    ClientIdle(nullptr, nullptr);
    EXPECT_TRUE(first.done) << "read before the first world frame";
    EXPECT_EQ(std::string(first.bytes), "probe");
    ClientTraceWorldFrame();  // the first world frame is painted

    later.Start("Probe.bin");
    ClientIdle(nullptr, nullptr);
    EXPECT_FALSE(later.done) << "the next frames leave the loader to itself";
    later.Finish();
    EXPECT_TRUE(later.done);
    first.Finish();

    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
    AsyncFileReadDestroy();
    QFile::Destroy();
}

}  // namespace
