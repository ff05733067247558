// The game interface on the whole road over loopback: the client enters the
// world against our own servers with a small test interface of its own, and
// the interface's scripts see the world entry, the player's and the target's
// unit events as their fields change, a refused item with its error text and
// speech, the target changing on a button click, and their saved variables
// written when the game ends and read back at the next entry.

#include "InstallRoad.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ClientGame.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/panels/groups/Groups.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "worldframe/Camera.h"
#include "worldframe/WorldFrame.h"
#include "worldframe/maps/Minimap.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002A11ull;
constexpr uint64_t kGull = 0xF130000000003B22ull;
constexpr uint32_t kNext = 600;   // our server answers with the player's changes
constexpr uint32_t kLater = 602;  // ... and with the creature's
constexpr uint32_t kPing = 604;   // ... and with a ping on the minimap
constexpr uint32_t kTransfer = 606;  // ... and with a pending transfer
constexpr uint32_t kAway = 608;      // ... and with a gull gone out of range
constexpr uint32_t CMSG_SET_SELECTION = 0x13B;
constexpr uint32_t CMSG_SET_LOCAL_TARGET = 0x13C;

std::vector<std::string> s_sounds;
std::vector<std::string> s_steps;

class WorldEntry : public InstallRoad {
protected:
    void SetUp() override {
        InstallRoad::SetUp();
        s_sounds.clear();
        s_steps.clear();
        static const GAMEUISOUNDS sounds = {
            [](const char* name) { s_sounds.push_back(std::string("sound ") + name); },
            [](int32_t sex, int32_t vocal) {
                s_sounds.push_back("vocal " + std::to_string(sex) + " " + std::to_string(vocal));
            },
            [](int32_t id) { s_sounds.push_back("id " + std::to_string(id)); },
            [](uint32_t kind, int32_t display) {
                s_sounds.push_back("item " + std::to_string(kind) + " " + std::to_string(display));
            }};
        CGGameUI::SetSounds(&sounds);
        CGGameUI::SetStepTrace(
            [](const char* sequence, const char* step) { s_steps.push_back(std::string(sequence) + ":" + step); });
    }
    void TearDown() override {
        CGGameUI::SetStepTrace(nullptr);
        CGGameUI::SetSounds(nullptr);
        InstallRoad::TearDown();
    }

    // What the test interface saw, joined by "|".
    static std::string Seen() {
        FrameScript_Execute("LighthouseText = LighthouseLog()", "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("LighthouseText", &text) ? text : "<none>";
    }
    static bool Saw(const std::string& line) {
        return ("|" + Seen() + "|").find("|" + line + "|") != std::string::npos;
    }
    static void Forget() { FrameScript_Execute("LighthouseSeen = {}", "test"); }
    static std::string Global(const char* expression) {
        FrameScript_Execute((std::string("LighthouseText = tostring(") + expression + ")").c_str(), "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("LighthouseText", &text) ? text : "<none>";
    }
    static std::vector<std::string> StepsOf(const std::string& sequence) {
        std::vector<std::string> out;
        for (const std::string& s : s_steps) {
            if (s.compare(0, sequence.size() + 1, sequence + ":") == 0) {
                out.push_back(s.substr(sequence.size() + 1));
            }
        }
        return out;
    }
    std::string SavedFile() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Path() + "/XVR")) {
            if (entry.path().filename() == "SavedVariables.lua") {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        }
        return "";
    }
};

WorldServerConfig World() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    const objwrite::Movement heroAt = RoadPlace(100.0f, 200.0f, 0.0f);
    const objwrite::Movement gullAt = RoadPlace(104.0f, 200.0f, 0.0f);
    objwrite::UpdateWriter w;
    w.Create(4, kHero, heroAt,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 250}, {"UNIT_FIELD_MAXHEALTH", 300}, {"UNIT_FIELD_LEVEL", 12}}),
             1);
    w.Create(3, kGull, gullAt, objwrite::Base(kGull, 9, {{"UNIT_FIELD_HEALTH", 40}, {"UNIT_FIELD_MAXHEALTH", 40}}));
    wc.replies[61] = {ServerMsg(169, w.Update())};
    // The player is hurt, then an item is refused for its level (result 1,
    // level 30, no items, no bag).
    objwrite::UpdateWriter hurt;
    hurt.Values(4, kHero, {{"UNIT_FIELD_HEALTH", 240}, {"PLAYER_XP", 90}});
    Bytes refused;
    PutU8(refused, 1);
    PutU32(refused, 30);
    for (int i = 0; i < 16; ++i) {
        PutU8(refused, 0);
    }
    PutU8(refused, 255);
    // Two items pushed into the backpack, neither of them cached: one with
    // no id at all, one the cache must ask for.
    auto push = [](int32_t itemId) {
        Bytes p;
        PutU32(p, uint32_t(kHero));
        PutU32(p, uint32_t(kHero >> 32));
        PutU32(p, 1);
        PutU32(p, 1);
        PutU8(p, 255);
        PutU32(p, uint32_t(itemId));
        PutU32(p, 1);
        PutU32(p, 0);
        return ServerMsg(356, p);
    };
    wc.replies[kNext] = {ServerMsg(169, hurt.Update()), ServerMsg(272, refused), push(0), push(7001)};
    objwrite::UpdateWriter pecked;
    pecked.Values(3, kGull, {{"UNIT_FIELD_HEALTH", 25}});
    wc.replies[kLater] = {ServerMsg(169, pecked.Update())};
    // The gull's ping 3 yards north of the player.
    Bytes ping;
    PutU32(ping, uint32_t(kGull));
    PutU32(ping, uint32_t(kGull >> 32));
    for (float v : {103.0f, 200.0f}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        PutU32(ping, bits);
    }
    wc.replies[kPing] = {ServerMsg(0x1D3, ping)};
    // A teleport to the player's own map is on its way.
    Bytes transfer;
    PutU32(transfer, 0);
    wc.replies[kTransfer] = {ServerMsg(63, transfer)};
    return wc;
}

TEST_F(WorldEntry, TheInterfaceFollowsTheWorldAndKeepsItsVariables) {
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);

    // The interface is built at game start, in its order, before the player
    // exists; its own world messages have handlers.
    ASSERT_TRUE(CGGameUI::IsInitialized());
    EXPECT_FALSE(CGGameUI::IsInWorld());
    const std::vector<std::string> initialize = {"CVar::Register",
                                                 "CSimpleTop",
                                                 "CursorInitialize",
                                                 "FrameScript_Flush",
                                                 "FrameScript_LoadTextTables",
                                                 "LoadScriptFunctions",
                                                 "FrameScript_CreateEvents",
                                                 "CGUIBindings::Initialize",
                                                 "CGUIMacros::Initialize",
                                                 "GetDataInterfaceVersion",
                                                 "QLogCreate",
                                                 "FrameXML_CreateFrames",
                                                 "LoadAddOns",
                                                 "SavedVariables.lua",
                                                 "VARIABLES_LOADED",
                                                 "LoadAccountData",
                                                 "CGChat::LoadChatSettings",
                                                 "SimpleFrameRegistryGetEntry",
                                                 "HandleDisplaySizeChanged",
                                                 "ConsoleCommandRegister",
                                                 "m_reloadUI",
                                                 "EventRegister",
                                                 "EnterWorld",
                                                 "QLogClose"};
    EXPECT_EQ(StepsOf("Initialize"), initialize);
    for (uint32_t id : {0x214u, 0x267u, 0x22Eu, 0x22Du, 0x275u, 0x276u}) {
        EXPECT_TRUE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
    }
    EXPECT_EQ(Seen(), "VARIABLES_LOADED");
    EXPECT_EQ(Global("LighthouseEntries"), "1");
    // The fresh script state has the shell's sound functions again.
    EXPECT_EQ(Global("type(PlaySound)"), "function");
    EXPECT_EQ(Global("InCinematic()"), "nil");

    // The player's creation enters the world: the event, then every unit
    // event of the player once.
    Forget();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    EXPECT_EQ(Seen().rfind("PLAYER_ENTERING_WORLD|", 0), 0u) << Seen();
    EXPECT_TRUE(Saw("UNIT_HEALTH player"));
    EXPECT_TRUE(Saw("UNIT_LEVEL player"));
    // Every watched word fires once: 40 aura words and 5 aura flag words,
    // 6 of the 7 resistance words.
    auto count = [](const std::string& line) {
        std::string seen = "|" + Seen() + "|";
        size_t n = 0;
        for (size_t at = seen.find("|" + line + "|"); at != std::string::npos;
             at = seen.find("|" + line + "|", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("UNIT_AURA player"), 45u);
    EXPECT_EQ(count("UNIT_RESISTANCES player"), 6u);
    // The player's equipment and experience are watched too, each told once
    // (the character panel's own world entry tells the equipment first).
    EXPECT_EQ(count("UNIT_INVENTORY_CHANGED player"), 2u) << Seen();
    EXPECT_EQ(count("PLAYER_XP_UPDATE"), 1u);
    EXPECT_EQ(CGUnitScriptReferences(kHero), 1u);

    // A field change fires the unit event; the refused item shows its text
    // formatted with the level and speaks in the player's voice.
    Forget();
    Ask(kNext);
    ASSERT_TRUE(Pump([] { return Saw("UI_ERROR_MESSAGE You must reach level 30 to wear that."); })) << Seen();
    // (the unit module's own health handler signals the player's tokens too)
    EXPECT_EQ(Seen().rfind("UNIT_HEALTH player|", 0), 0u) << Seen();
    EXPECT_TRUE(Saw("PLAYER_XP_UPDATE"));
    ASSERT_FALSE(s_sounds.empty());
    EXPECT_EQ(s_sounds.back().rfind("vocal ", 0), 0u);
    EXPECT_EQ(s_sounds.back().substr(s_sounds.back().size() - 2), " 2");
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "You must reach level 30 to wear that.");
    // The push without an id is dropped; the other waits for its record.
    ASSERT_TRUE(Pump([] { return ItemPushPending() == 1; }));

    // The mouse over the gull makes it the "mouseover" unit with its
    // highlight sound and the player's local target, which the server hears
    // of; a click on it targets it: the server is told, the scripts see the
    // change and the target's unit events.
    Forget();
    s_sounds.clear();
    CGGameUI::HandleObjectTrackChange(kGull, 0);
    EXPECT_EQ(CGGameUI::GetCurrentObjectTrack(), kGull);
    EXPECT_EQ(s_sounds.size(), 1u);
    CGGameUI::HandleSpriteClick(kGull, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kGull);
    EXPECT_TRUE(Saw("PLAYER_TARGET_CHANGED"));
    Settle();
    // The GUIDs the messages of an id carried.
    auto sentGuids = [this](uint32_t id) {
        std::vector<uint64_t> guids;
        for (const Bytes& m : Received(id)) {
            uint64_t guid = 0;
            if (m.size() == 12u) {
                std::memcpy(&guid, m.data() + 4, 8);
            }
            guids.push_back(guid);
        }
        return guids;
    };
    EXPECT_EQ(sentGuids(CMSG_SET_SELECTION), std::vector<uint64_t>{kGull});
    EXPECT_EQ(sentGuids(CMSG_SET_LOCAL_TARGET), std::vector<uint64_t>{kGull});
    Forget();
    Ask(kLater);
    ASSERT_TRUE(Pump([] { return Saw("UNIT_HEALTH target"); })) << Seen();
    EXPECT_TRUE(Saw("UNIT_HEALTH mouseover"));

    // A ping from the server reaches the minimap; one from no party member
    // shows as the player's.
    Forget();
    Ask(kPing);
    ASSERT_TRUE(Pump([] { return Saw("MINIMAP_PING player"); })) << Seen();

    // Combat feedback reaches every token naming the unit; zone reports
    // fire one zone event each and keep the texts.
    Forget();
    CGGameUI::ShowCombatFeedback(kGull, 7, 0, 0x8);
    // The first report of the world shows the player's zone on the map
    // (here no continent: the world view); the next ones leave the map be.
    CGWorldMap::m_currentContinent = 99;
    CGGameUI::NewZoneFeedback(12, "Saltmarsh", nullptr, "Saltmarsh", 0);
    EXPECT_EQ(CGWorldMap::m_currentContinent, -1);
    CGWorldMap::m_currentContinent = 99;
    CGGameUI::NewZoneFeedback(12, "SALTMARSH", nullptr, "Saltmarsh", 0);
    EXPECT_EQ(CGWorldMap::m_currentContinent, 99);
    CGWorldMap::m_currentContinent = -1;
    CGGameUI::NewZoneFeedback(12, "Saltmarsh", "The Old Pier", "Saltmarsh", 1);
    CGGameUI::SetMinimapZoneText("The Old Pier");
    EXPECT_EQ(Seen(),
              "UNIT_COMBAT target|UNIT_COMBAT mouseover|ZONE_CHANGED_NEW_AREA|ZONE_CHANGED_INDOORS|"
              "MINIMAP_ZONE_CHANGED");
    EXPECT_EQ(Global("GetSubZoneText()"), "The Old Pier");
    EXPECT_EQ(Global("GetZoneText()"), "Saltmarsh");

    // The camera follows what the objects ask for through the interface: an
    // object not in the world leaves it on the player, 0 brings it back.
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        GameUISetCameraTarget(kGull);
        EXPECT_EQ(camera->GetTarget(), kGull);
        GameUISetCameraTarget(0xF13000000000DEADull);
        EXPECT_EQ(camera->GetTarget(), kGull);
        GameUISetCameraTarget(0);
        EXPECT_EQ(camera->GetTarget(), kHero);
    } else {
        ADD_FAILURE() << "no camera in the world";
    }

    // A pending transfer lets go of the target before the teleport.
    ASSERT_EQ(CGGameUI::GetLockedTarget(), kGull);
    Forget();
    Ask(kTransfer);
    ASSERT_TRUE(Pump([] { return CGGameUI::GetLockedTarget() == 0; }));
    EXPECT_TRUE(Saw("PLAYER_TARGET_CHANGED")) << Seen();
    CGGameUI::HandleSpriteClick(kGull, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);

    // A click on nothing clears the target; the interface's button targets
    // the unit under the mouse again.
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_LEFT);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), 0u);
    FrameScript_Execute("LighthouseTargetButton:Click()", "test");
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kGull);

    // A reload while in the world: the old interface leaves it and writes
    // its variables, the new one reads them and enters it again.
    Forget();
    FrameScript_Execute("ReloadUI()", "test");
    EXPECT_TRUE(CGGameUI::ReloadPending());
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_FALSE(CGGameUI::ReloadPending());
    EXPECT_TRUE(CGGameUI::IsInWorld());
    EXPECT_EQ(Seen().rfind("VARIABLES_LOADED|PLAYER_ENTERING_WORLD|", 0), 0u) << Seen();
    EXPECT_EQ(Global("LighthouseEntries"), "2");
    std::string first = SavedFile();
    EXPECT_NE(first.find("LighthouseEntries = 1\n"), std::string::npos) << first;
    EXPECT_NE(first.find("[\"self\"] = nil,"), std::string::npos) << first;
    EXPECT_EQ(CGGameUI::GetLockedTarget(), 0u);
    EXPECT_EQ(CGUnitScriptReferences(kHero), 1u);
    CGGameUI::HandleSpriteClick(kGull, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);

    // Guild commands by name: the leader by "target" and an empty message
    // of the day carry no text; an empty name to remove is sent as it is.
    FrameScript_Execute(
        "GuildSetLeaderByName('Target') GuildSetMOTD('') GuildUninviteByName('') "
        "GuildSetLeaderByName('Wren')",
        "test");
    Settle();
    EXPECT_EQ(Received(0x90), (std::vector<Bytes>{{0x90, 0, 0, 0}, {0x90, 0, 0, 0, 'W', 'r', 'e', 'n', 0}}));
    EXPECT_EQ(Received(0x91), (std::vector<Bytes>{{0x91, 0, 0, 0}}));
    EXPECT_EQ(Received(0x8E), (std::vector<Bytes>{{0x8E, 0, 0, 0, 0}}));
    // The other guild commands and the answers to invitations, each its own
    // message; an invitation without a name is refused before it is sent.
    FrameScript_Execute(
        "GuildInviteByName('') GuildInviteByName('Wren') GuildPromoteByName('Wren') GuildDemoteByName('Wren') "
        "GuildLeave() GuildDisband() GuildInfo() GuildRoster() AcceptGroup() DeclineGroup() AcceptGuild() "
        "DeclineGuild() NotifyInspect('target')",
        "test");
    Settle();
    const Bytes wren = {'W', 'r', 'e', 'n', 0};
    for (uint32_t id : {0x82u, 0x8Bu, 0x8Cu}) {
        Bytes expected = {uint8_t(id), 0, 0, 0};
        expected.insert(expected.end(), wren.begin(), wren.end());
        EXPECT_EQ(Received(id), std::vector<Bytes>{expected}) << id;
    }
    for (uint32_t id : {0x8Du, 0x8Fu, 0x87u, 0x89u, 0x72u, 0x73u, 0x84u, 0x85u}) {
        EXPECT_EQ(Received(id), (std::vector<Bytes>{{uint8_t(id), 0, 0, 0}})) << id;
    }
    EXPECT_EQ(Received(0x112), (std::vector<Bytes>{{0x12, 0x01, 0, 0, 0x22, 0x3B, 0, 0, 0, 0, 0x30, 0xF1}}));
    // The server's invitations reach the scripts.
    FrameScript_Execute(
        "LighthouseWatcher:RegisterEvent('PARTY_INVITE_REQUEST') LighthouseWatcher:RegisterEvent('PARTY_INVITE_CANCEL') "
        "LighthouseWatcher:RegisterEvent('GUILD_INVITE_REQUEST')",
        "test");
    Forget();
    CGGameUI::OpenPartyInvite("Wren");
    CGGameUI::CancelPartyInvite();
    CGGameUI::OpenGuildInvite("Wren", "Harbour Guild");
    EXPECT_EQ(Seen(), "PARTY_INVITE_REQUEST Wren|PARTY_INVITE_CANCEL|GUILD_INVITE_REQUEST Wren");
    // The player's small requests: a roll only within its bounds, the money
    // split in copper, and the queries without fields.
    FrameScript_Execute(
        "RandomRoll('1', '100') RandomRoll('10', '5') RandomRoll(0, 0) RandomRoll(-1, 5) RandomRoll(0, 7) "
        "SplitMoney('1 2 3') EnablePVP() GetGMStatus() RequestTimePlayed()",
        "test");
    Settle();
    EXPECT_EQ(Received(0x1F9), (std::vector<Bytes>{{0xF9, 0x01, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0},
                                                   {0xF9, 0x01, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}}));
    EXPECT_EQ(Received(0x1CF), (std::vector<Bytes>{{0xCF, 0x01, 0, 0, 0xDB, 0x27, 0, 0}}));
    for (uint32_t id : {0x251u, 0x218u, 0x1CAu}) {
        EXPECT_EQ(Received(id), (std::vector<Bytes>{{uint8_t(id), uint8_t(id >> 8), 0, 0}})) << id;
    }
    // A report tells the player in a system line whether it went.
    {
        static std::vector<std::string> s_lines;
        s_lines.clear();
        const GAMEUIPEERS saved = CGGameUI::Peers();
        GAMEUIPEERS peers = saved;
        peers.addChatMessage = [](const char* text, uint32_t type) {
            s_lines.push_back(std::to_string(type) + " " + text);
        };
        CGGameUI::SetPeers(&peers);
        FrameScript_Execute("ReportBug('') ReportSuggestion('The lamp flickers', 'at dusk') ReportNote()", "test");
        CGGameUI::SetPeers(&saved);
        EXPECT_EQ(s_lines, (std::vector<std::string>{"9 Bug submission failed", "9 Suggestion submitted",
                                                     "9 Note submission failed"}));
    }

    // Losing control (twice) clears the target and tells the scripts once;
    // regaining it gives the player its movement back.
    Forget();
    CGGameUI::OnClientControlChanged(0);
    CGGameUI::OnClientControlChanged(0);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), 0u);
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    CGGameUI::OnClientControlChanged(1);
    EXPECT_EQ(CGUnit_C::m_activeMover, kHero);
    EXPECT_EQ(Seen(), "PLAYER_TARGET_CHANGED|PLAYER_CONTROL_LOST|PLAYER_CONTROL_GAINED");
    // Control regained while another unit is moved (a charmed one) leaves
    // that unit the mover.
    CGGameUI::OnClientControlChanged(0);
    CGUnit_C::m_activeMover = kGull;
    CGGameUI::OnClientControlChanged(1);
    EXPECT_EQ(CGUnit_C::m_activeMover, kGull);
    CGUnit_C::m_activeMover = kHero;

    // Life and death of the player, and a unit's new name, reach the scripts.
    FrameScript_Execute(
        "LighthouseWatcher:RegisterEvent('PLAYER_ALIVE') LighthouseWatcher:RegisterEvent('PLAYER_DEAD') "
        "LighthouseWatcher:RegisterEvent('UNIT_NAME_UPDATE')",
        "test");
    CGGameUI::HandleSpriteClick(kGull, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    Forget();
    auto* self = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(self, nullptr);
    CGGameUI::UpdateActivePlayer();
    const uint32_t alive = self->m_unit[UNIT_FIELD_HEALTH];
    self->m_unit[UNIT_FIELD_HEALTH] = 0;
    CGGameUI::UpdateActivePlayer();
    self->m_unit[UNIT_FIELD_HEALTH] = alive;
    CGGameUI::UnitNameUpdate(kGull);
    EXPECT_EQ(Seen(), "PLAYER_ALIVE|PLAYER_DEAD|UNIT_NAME_UPDATE target|UNIT_NAME_UPDATE mouseover");

    // The game ends: the old interface leaves the world and writes its
    // variables; nothing of the interface stays.
    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(CGGameUI::IsInitialized());
    EXPECT_FALSE(CGGameUI::IsInWorld());
    EXPECT_EQ(CGGameUI::GetSimpleTop(), nullptr);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), 0u);
    EXPECT_EQ(GameUIImports().signalEvent, nullptr);
    EXPECT_EQ(ItemPushPending(), 0u);
    EXPECT_EQ(StepsOf("LeaveWorld").front(), "SoundInterfaceAddSuppressUISoundCount");
    std::string saved = SavedFile();
    EXPECT_NE(saved.find("LighthouseEntries = 2\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("LighthouseEntries", saved.find("LighthouseEntries") + 1), std::string::npos) << saved;
    EXPECT_NE(saved.find("[\"lit\"] = true,"), std::string::npos) << saved;

    // The next entry reads them back.
    s_steps.clear();
    const CHARACTER_INFO* hero = ClientServices_GetCurrent()->Character(0);
    ASSERT_TRUE(
        ClientInitializeGame(hero->map, NVeltrax::C3Vector(hero->position[0], hero->position[1], hero->position[2])));
    EXPECT_EQ(Global("LighthouseEntries"), "3");
    EXPECT_EQ(Global("LighthouseLedger.keeper"), "Ysolde \"the Lamp\"\\\n");
    EXPECT_EQ(Global("LighthouseLedger.beam"), "12345.678901");
    EXPECT_EQ(Global("LighthouseLedger.lit"), "true");
    EXPECT_EQ(Global("LighthouseLedger[3][2]"), "south");
    EXPECT_EQ(Global("LighthouseLedger.self"), "nil");
    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

// The layout file written where the test's character keeps its files.
std::string LayoutPath(const std::string& root) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/XVR")) {
        if (entry.path().filename() == "layout-cache.txt") {
            return entry.path().string();
        }
    }
    return "";
}

// The frames a player moved and sized come back where they were at the next
// start; the file's keys in any case, a value of 0 given for none.
TEST_F(WorldEntry, MovedFramesKeepTheirPlacesAcrossStarts) {
    WorldServerConfig wc = World();
    wc.accountDigests = Bytes(80, 0);  // the server keeps no copies
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    // The character's files are read once the login settles them.
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    // (the frames are laid out as a drawn frame would lay them out)
    auto round = [](const char* expression) {
        CLayoutFrame::ResizeAllPending();
        return Global((std::string("math.floor((") + expression + ") + 0.5)").c_str());
    };
    const std::string centreLeft = round("LighthouseChart:GetLeft()");
    const std::string centreTop = round("LighthouseChart:GetTop()");
    FrameScript_Execute(
        "LighthouseChart:ClearAllPoints() LighthouseChart:SetPoint('TOPLEFT', 'UIParent', 'TOPLEFT', 200, -100) "
        "LighthouseChart:SetWidth(150) LighthouseChart:SetFrameLevel(3)",
        "test");
    CSimpleFrame* chart = SimpleFrameRegistryGetEntry("LighthouseChart", 0);
    ASSERT_NE(chart, nullptr);
    chart->SetFrameFlag(FRAME_FLAG_USER_PLACED, 1);
    const std::string movedLeft = round("LighthouseChart:GetLeft()");
    const std::string movedTop = round("LighthouseChart:GetTop()");
    ASSERT_NE(movedLeft, centreLeft);

    // A reload writes the layout and the new interface reads it back.
    FrameScript_Execute("ReloadUI()", "test");
    CGGameUI::Idle(nullptr, nullptr);
    ASSERT_TRUE(CGGameUI::IsInitialized());
    EXPECT_EQ(round("LighthouseChart:GetLeft()"), movedLeft);
    EXPECT_EQ(round("LighthouseChart:GetTop()"), movedTop);
    EXPECT_EQ(round("LighthouseChart:GetWidth()"), "150");
    EXPECT_EQ(round("LighthouseChart:GetHeight()"), "80");
    EXPECT_EQ(Global("LighthouseChart:GetFrameLevel()"), "3");
    EXPECT_EQ(Global("LighthouseChart:IsUserPlaced()"), "1");

    // Written by hand: keys in any case; X 0 places nothing and W 0 keeps
    // the width, while H doubles the height the writer gave for 80.
    ClientDestroyGame(0, 0, 0);
    const std::string path = LayoutPath(m_root.Path());
    ASSERT_FALSE(path.empty());
    std::string written;
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        written = text.str();
    }
    const size_t h = written.find("H: ");
    ASSERT_NE(h, std::string::npos) << written;
    const int height = std::stoi(written.substr(h + 3));
    {
        std::ofstream out(path, std::ios::trunc);
        out << "frame: LighthouseChart\r\nFRAMELEVEL: 5\r\nx: 0\r\ny: -300\r\nw: 0\r\nh: " << 2 * height
            << "\r\nFrame: LighthouseNowhere\r\nX: 40\r\n";
    }
    const CHARACTER_INFO* hero = ClientServices_GetCurrent()->Character(0);
    ASSERT_TRUE(
        ClientInitializeGame(hero->map, NVeltrax::C3Vector(hero->position[0], hero->position[1], hero->position[2])));
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    EXPECT_EQ(Global("LighthouseChart:GetFrameLevel()"), "5");
    EXPECT_EQ(round("LighthouseChart:GetWidth()"), "100");
    EXPECT_EQ(round("LighthouseChart:GetHeight()"), "160");
    EXPECT_EQ(round("LighthouseChart:GetLeft() + LighthouseChart:GetWidth() / 2"),
              round(("(" + centreLeft + ") + 50").c_str()));

    // Layout mode for the scripts; "scaleui" takes only a positive number,
    // "script" runs the rest of its line and reports what does not compile.
    ASSERT_NE(CSimpleTop::s_instance, nullptr);
    FrameScript_Execute("SetLayoutMode(2.7)", "test");
    EXPECT_EQ(CSimpleTop::s_instance->m_layoutMode, 2);
    FrameScript_Execute("SetLayoutMode()", "test");
    EXPECT_EQ(CSimpleTop::s_instance->m_layoutMode, 1);
    FrameScript_Execute("SetLayoutMode(0)", "test");
    EXPECT_EQ(CSimpleTop::s_instance->m_layoutMode, 0);
    const std::string scale = Global("UIParent:GetScale()");
    for (const char* refused : {"scaleui 0", "scaleui -1", "scaleui many"}) {
        EXPECT_EQ(ConsoleCommandExecute(refused, 0), 1) << refused;
        EXPECT_EQ(Global("UIParent:GetScale()"), scale) << refused;
    }
    EXPECT_EQ(ConsoleCommandExecute("scaleui 0.8", 0), 1);
    EXPECT_EQ(Global("math.floor(UIParent:GetScale() * 100 + 0.5)"), "80");
    FrameScript_Execute("function _ERRORMESSAGE(m) LighthouseError = m end LighthouseError = nil", "test");
    EXPECT_EQ(ConsoleCommandExecute("script LighthouseScripted = 6 * 7", 0), 1);
    EXPECT_EQ(Global("LighthouseScripted"), "42");
    EXPECT_EQ(ConsoleCommandExecute("script LighthouseScripted = = 1", 0), 1);
    EXPECT_EQ(Global("LighthouseScripted"), "42");
    EXPECT_NE(Global("LighthouseError").find("LighthouseScripted = = 1"), std::string::npos)
        << Global("LighthouseError");
    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

// The key bindings as scripts see them: keys per command in order, a
// command run by name, the bindings file saved and read back, the defaults
// from their console script, a body that does not compile failing as a
// script error, and a key string too long for the file refused.
TEST_F(WorldEntry, BindingsRunSaveAndComeBack) {
    WorldServerConfig wc = World();
    wc.accountDigests = Bytes(80, 0);  // the server keeps no copies
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    {
        std::filesystem::create_directories(m_root.Path() + "/XVR");
        std::ofstream out(m_root.Path() + "/XVR/DefaultBindings.xvr");
        out << "bind D LIGHTHOUSE_SIGNAL\n";
    }
    FrameScript_Execute(
        "function _ERRORMESSAGE(m) LighthouseError = m end "
        "function LighthouseKeys(c) return table.concat({GetBindingKey(c)}, ',') end "
        "LighthouseWatcher:RegisterEvent('UPDATE_BINDINGS')",
        "test");
    auto keys = [](const char* command) { return Global((std::string("LighthouseKeys('") + command + "')").c_str()); };
    Forget();
    FrameScript_Execute(
        "SetBinding('L', 'LIGHTHOUSE_SIGNAL') SetBinding('K', 'LIGHTHOUSE_SIGNAL') "
        "RunBinding('LIGHTHOUSE_SIGNAL') RunBinding('LIGHTHOUSE_SIGNAL', 'UP') RunBinding('NO_SUCH_COMMAND')",
        "test");
    EXPECT_EQ(keys("LIGHTHOUSE_SIGNAL"), "L,K");
    EXPECT_EQ(Global("LighthouseSignals"), "down;up;");
    EXPECT_EQ(Global("LighthouseError"), "nil");

    // A key string longer than 31 characters is refused, so it cannot cost
    // the next line of the file.
    FrameScript_Execute(("LighthouseLong = SetBinding('" + std::string(200, 'X') +
                         "', 'LIGHTHOUSE_SIGNAL') LighthouseShort = SetBinding('" + std::string(31, 'Y') +
                         "', 'LIGHTHOUSE_FIRST_ACTION') SetBinding('M', 'LIGHTHOUSE_SIGNAL')")
                            .c_str(),
                        "test");
    EXPECT_EQ(Global("LighthouseLong"), "nil");
    EXPECT_EQ(Global("LighthouseShort"), "1");
    // Saved (the scripts are told), changed and reset: the file's bindings
    // come back.
    Forget();
    FrameScript_Execute("SaveBindings()", "test");
    EXPECT_EQ(Seen(), "UPDATE_BINDINGS");
    FrameScript_Execute("SetBinding('L') SetBinding('M') ResetBindings()", "test");
    EXPECT_EQ(keys("LIGHTHOUSE_SIGNAL"), "L,K,M");
    EXPECT_EQ(keys("LIGHTHOUSE_FIRST_ACTION"), std::string(31, 'Y'));
    EXPECT_TRUE(Saw("UPDATE_BINDINGS")) << Seen();
    // The defaults replace every binding.
    FrameScript_Execute("DefaultBindings()", "test");
    EXPECT_EQ(keys("LIGHTHOUSE_SIGNAL"), "D");
    EXPECT_EQ(keys("LIGHTHOUSE_FIRST_ACTION"), "");

    // The body that did not compile fails when its key is pressed.
    FrameScript_Execute("SetBinding('B', 'LIGHTHOUSE_BROKEN')", "test");
    ASSERT_NE(CGUIBindings::GetActive(), nullptr);
    EXPECT_EQ(CGUIBindings::GetActive()->ExecKey("B", 10, 1), 1);
    EXPECT_NE(Global("LighthouseError"), "nil");

    // A macro the scripts delete leaves the lowest action slot that held it.
    FrameScript_Execute("CreateMacro('Lighthouse Wave', 1, '/wave')", "test");
    const MACRONODE* wave = CGUIMacros::FindMacro("Lighthouse Wave");
    ASSERT_NE(wave, nullptr);
    const uint32_t waveAction = ACTION_MACRO_BIT | uint32_t(wave->id);
    CGActionBar::SetAction(30, waveAction, 0);
    CGActionBar::SetAction(40, waveAction, 0);
    // An edit redraws the lowest slot holding it.
    FrameScript_Execute("LighthouseWatcher:RegisterEvent('ACTIONBAR_SLOT_CHANGED')", "test");
    Forget();
    FrameScript_Execute("EditMacro(GetMacroIndexByName('Lighthouse Wave'), nil, nil, '/bow')", "test");
    EXPECT_TRUE(Saw("ACTIONBAR_SLOT_CHANGED 31")) << Seen();
    EXPECT_FALSE(Saw("ACTIONBAR_SLOT_CHANGED 41")) << Seen();
    FrameScript_Execute("DeleteMacro(GetMacroIndexByName('Lighthouse Wave'))", "test");
    EXPECT_EQ(CGUIMacros::FindMacro("Lighthouse Wave"), nullptr);
    EXPECT_EQ(CGActionBar::GetAction(30), 0u);
    EXPECT_EQ(CGActionBar::GetAction(40), waveAction);

    // The console key by name: the console gets the key's code.
    FrameScript_Execute("SetConsoleKey('f5')", "test");
    EXPECT_EQ(ConsoleGetHotKey(), 772);
    FrameScript_Execute("SetConsoleKey('`')", "test");
    EXPECT_EQ(ConsoleGetHotKey(), 780);
    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

// Gulls at 3, 6 and 9 yards from the player, one beyond the search radius
// and one that cycling never offers.
constexpr uint64_t kGulls[] = {0xF130000000005001ull, 0xF130000000005002ull, 0xF130000000005003ull,
                               0xF130000000005004ull, 0xF130000000005005ull};
uint32_t s_now = 0;

WorldServerConfig Flock() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::Movement at;
    at.x = 100.0f;
    at.y = 200.0f;
    objwrite::UpdateWriter w;
    // The player's own flag makes it player-controlled: creatures without
    // a faction are neutral to it, so attackable.
    w.Create(
        4, kHero, at,
        objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 250}, {"UNIT_FIELD_LEVEL", 12}, {"UNIT_FIELD_FLAGS", 0x8}}),
        1);
    const float distances[] = {6.0f, 3.0f, 9.0f, 30.0f, 4.0f};
    const uint32_t flags[] = {0, 0, 0, 0, 0x4000};
    for (int i = 0; i < 5; ++i) {
        objwrite::Movement g = at;
        g.x += distances[i];
        w.Create(3, kGulls[i], g,
                 objwrite::Base(kGulls[i], 9, {{"UNIT_FIELD_HEALTH", 30}, {"UNIT_FIELD_FLAGS", flags[i]}}));
    }
    wc.replies[61] = {ServerMsg(169, w.Update())};
    // The corpse lies 40 yards east on the player's continent; it may be
    // reclaimed in 5 seconds.
    Bytes corpse;
    PutU8(corpse, 1);
    PutU32(corpse, 1);
    for (float v : {140.0f, 200.0f, 0.0f}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        PutU32(corpse, bits);
    }
    Bytes delay;
    PutU32(delay, 5000);
    wc.replies[kNext] = {ServerMsg(0x214, corpse), ServerMsg(0x267, delay)};
    objwrite::UpdateWriter away;
    away.OutOfRange({kGulls[0]});
    wc.replies[kAway] = {ServerMsg(169, away.Update())};
    return wc;
}

TEST_F(WorldEntry, NearestEnemiesCycleWithinThreeSeconds) {
    s_now = 0xFFFFF000u;  // the clock wraps during the test
    CGGameUI::SetClock([] { return s_now; });
    RoadServers road(Flock());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    // The player's position as text, empty while there is no player.
    EXPECT_EQ(Global("GetCurrentPosition()"), "");
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld() && ClntObjMgrActiveCount() == 6; }));
    EXPECT_EQ(Global("GetCurrentPosition()"), "100.00, 200.00, 0.00");
    struct Step {
        uint32_t wait;
        const char* chunk;
        uint64_t target;
    };
    const Step steps[] = {
        {0, "TargetNearestEnemy()", kGulls[1]},
        {1000, "TargetNearestEnemy()", kGulls[0]},
        {2999, "TargetNearestEnemy()", kGulls[2]},
        {100, "TargetNearestEnemy()", kGulls[1]},
        {100, "TargetNearestEnemy(1)", kGulls[2]},
        {100, "TargetNearestEnemy('true')", kGulls[0]},
        {3000, "TargetNearestEnemy()", kGulls[1]},
        {100, "TargetLastEnemy()", kGulls[1]},
        {100, "ClearTarget()", 0},
        {100, "TargetLastEnemy()", kGulls[1]},
        {100, "TargetUnit('player')", kHero},
    };
    for (const Step& step : steps) {
        s_now += step.wait;
        FrameScript_Execute(step.chunk, "test");
        EXPECT_EQ(CGGameUI::GetLockedTarget(), step.target) << step.chunk << " after " << step.wait;
    }
    EXPECT_EQ(Global("ClearTarget()"), "1");
    EXPECT_EQ(Global("ClearTarget()"), "nil");
    // A target not in sight is acknowledged by a sound of its own.
    s_sounds.clear();
    CGGameUI::Target(0xF13000000000BEEFull, 0);
    EXPECT_EQ(s_sounds, std::vector<std::string>{"sound igCharacterSelect"});
    EXPECT_EQ(Global("ClearTarget()"), "1");

    // A right click on the nearest gull targets it and takes the player into
    // combat against it, as the player's own combat mode does.
    CGGameUI::HandleSpriteClick(kGulls[1], MOUSE_BUTTON_RIGHT, 0.5f, 0.5f);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kGulls[1]);
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kGulls[1]);
    // Another gull selected while attacking takes the attack along.
    CGGameUI::Target(kGulls[2], 0);
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kGulls[2]);
    FrameScript_Execute("ClearTarget()", "test");

    // The second gull of a cycle goes out of range: the target is cleared,
    // the server told, and the next step takes the third, not the nearest.
    Settle();
    const size_t selections = Received(CMSG_SET_SELECTION).size();
    FrameScript_Execute("TargetNearestEnemy() TargetNearestEnemy()", "test");
    ASSERT_EQ(CGGameUI::GetLockedTarget(), kGulls[0]);
    Ask(kAway);
    ASSERT_TRUE(Pump([] { return CGGameUI::GetLockedTarget() == 0; }));
    s_now += 100;
    FrameScript_Execute("TargetNearestEnemy()", "test");
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kGulls[2]);
    Settle();
    std::vector<Bytes> sent = Received(CMSG_SET_SELECTION);
    ASSERT_EQ(sent.size(), selections + 4);
    EXPECT_EQ(sent[selections + 2], Bytes({0x3B, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    FrameScript_Execute("ClearTarget()", "test");

    // Death: the release countdown in whole seconds; the corpse at exactly
    // 40 yards is in range, with its reclaim delay; reclaiming before any
    // corpse object was seen names none.
    CGGameUI::SetRepopTimeLeft(2500);
    EXPECT_EQ(Global("GetReleaseTimeRemaining()"), "2");
    s_now += 1000;
    EXPECT_EQ(Global("GetReleaseTimeRemaining()"), "1");
    s_now += 2000;
    EXPECT_EQ(Global("GetReleaseTimeRemaining()"), "0");
    Forget();
    Ask(kNext);
    ASSERT_TRUE(Pump([] {
        CGGameUI::Idle(nullptr, nullptr);
        return Saw("CORPSE_IN_RANGE") && CGGameUI::IsInWorld() && Global("GetCorpseRecoveryDelay()") != "0";
    })) << Seen();
    EXPECT_EQ(Global("GetCorpseRecoveryDelay()"), "5");
    // The minimap marks the corpse on the player's continent, by the
    // interface's own word for it.
    auto marked = [] {
        const MINIMAPPOI& corpse = MinimapDynamicPOI(DYNAMIC_POI_CORPSE);
        return corpse.x == 140.0f && corpse.y == 200.0f;
    };
    EXPECT_TRUE(marked());
    EXPECT_EQ(MinimapDynamicPOI(DYNAMIC_POI_CORPSE).name, "Lost Bones");
    s_now += 1;
    EXPECT_EQ(Global("GetCorpseRecoveryDelay()"), "4");
    FrameScript_Execute("RetrieveCorpse()", "test");
    Settle();
    std::vector<Bytes> reclaims = Received(0x1D0);
    ASSERT_EQ(reclaims.size(), 1u);
    EXPECT_EQ(reclaims[0], Bytes({0xD0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A reclaim delay that comes while the player stands near the corpse is
    // told again.
    Forget();
    {
        Bytes again = {0x67, 0x02, 0, 0, 0x10, 0x27, 0, 0};
        CDataStore store(again.data(), uint32_t(again.size()));
        uint32_t id = 0;
        store.Get(id);
        CGGameUI::OnGameUIEvent(nullptr, 0x267, 0, &store);
    }
    EXPECT_EQ(Seen(), "CORPSE_IN_RANGE");
    EXPECT_EQ(Global("GetCorpseRecoveryDelay()"), "10");
    CGGameUI::UpdateCorpseLocation();
    EXPECT_TRUE(Saw("CORPSE_OUT_OF_RANGE"));
    EXPECT_FALSE(marked()) << "the marker goes with the corpse";

    // Alive, the release is not asked for; dead, it is. A ghost's flags
    // changing ask for the corpse again; another player's resurrection is
    // offered to the scripts.
    auto* hero = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    FrameScript_Execute("RepopMe()", "test");
    const uint32_t health = hero->m_unit[UNIT_FIELD_HEALTH];
    hero->m_unit[UNIT_FIELD_HEALTH] = 0;
    FrameScript_Execute("RepopMe()", "test");
    hero->m_unit[UNIT_FIELD_HEALTH] = health;
    const size_t queries = Received(0x214).size();
    hero->m_playerData[PLAYER_BYTES_2] |= 0x10u;
    CGGameUI::UpdateCorpseLocation();
    hero->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
    CGGameUI::UpdateCorpseLocation();
    Settle();
    EXPECT_EQ(Received(0x158), std::vector<Bytes>{Bytes({0x58, 0x01, 0, 0})});
    EXPECT_EQ(Received(0x214).size(), queries + 1);
    Forget();
    CGGameUI::OpenResurrectRequest("Wren");
    EXPECT_EQ(Seen(), "RESURRECT_REQUEST Wren");
    // A dead ghost entering the world (here by a reload) asks for its corpse
    // and is offered the release.
    hero->m_playerData[PLAYER_BYTES_2] |= 0x10u;
    hero->m_unit[UNIT_FIELD_HEALTH] = 0;
    FrameScript_Execute("ReloadUI()", "test");
    CGGameUI::Idle(nullptr, nullptr);
    ASSERT_TRUE(CGGameUI::IsInWorld());
    hero->m_playerData[PLAYER_BYTES_2] &= ~0x10u;
    hero->m_unit[UNIT_FIELD_HEALTH] = health;
    Settle();
    EXPECT_EQ(Received(0x214).size(), queries + 2);
    EXPECT_EQ(Received(0x158).size(), 2u);

    ClientDestroyGame(0, 0, 0);
    CGGameUI::SetClock(nullptr);
    ClientServices_Disconnect();
}

// Tables of a test's own rows for as long as it runs; the install's rows
// come back afterwards.
DBLocString Loc(const char* text) {
    DBLocString loc = {};
    for (const char*& slot : loc.m_text) {
        slot = text;
    }
    return loc;
}

template <typename T>
class OwnRows {
public:
    OwnRows(ZynClientDB<T>& table, std::vector<T> rows) : m_table(table) {
        for (int32_t i = 0; i < table.GetNumRecords(); ++i) {
            m_saved.push_back(*table.GetRecordByIndex(i));
        }
        std::vector<T> all = m_saved;
        all.insert(all.end(), rows.begin(), rows.end());
        m_ok = DBCReloadTable(table, all);
    }
    ~OwnRows() { DBCReloadTable(m_table, m_saved); }
    bool Ok() const { return m_ok; }

private:
    ZynClientDB<T>& m_table;
    std::vector<T> m_saved;
    bool m_ok = false;
};

// The player's small queries: the zone's side on a realm of player
// killing, the player's faction group, the ticket categories, and whether
// a resurrection brings sickness.
TEST_F(WorldEntry, ZoneSideTicketsAndResurrection) {
    RoadServers road(Flock());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    auto* hero = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    // The flock's hero comes without a template: give it one of our own.
    hero->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = 4471;
    const int32_t own = int32_t(hero->GetFactionTemplate());

    FactionTemplateRec side = {};
    side.m_ID = own;
    side.m_FriendGroup = 0x2;
    side.m_EnemyGroup = 0x4;
    // The own group mask names the unnamed group first: the first named one counts.
    side.m_FactionGroup = 0x5;
    std::vector<FactionGroupRec> groups(3);
    const char* const groupNames[] = {"", "Harbour Guild", "Reef Clans"};
    const char* const groupTokens[] = {"UNNAMED", "HARBOUR", "REEF"};
    for (int i = 0; i < 3; ++i) {
        groups[size_t(i)].m_ID = 7001 + i;
        groups[size_t(i)].m_MaskID = i;
        groups[size_t(i)].m_InternalName = groupTokens[i];
        groups[size_t(i)].m_Name = Loc(groupNames[i]);
    }
    std::vector<AreaTableRec> areas(3);
    const uint32_t masks[] = {0x2, 0x4, 0x0};
    for (int i = 0; i < 3; ++i) {
        areas[size_t(i)].m_ID = 4401 + i;
        areas[size_t(i)].m_FactionGroupMask = masks[i];
    }
    std::vector<GMTicketCategoryRec> tickets(2);
    tickets[0].m_ID = 1;
    tickets[0].m_Category = Loc("Stuck in the rigging");
    tickets[1].m_ID = 2;
    tickets[1].m_Category = Loc("Lost cargo");
    OwnRows<FactionTemplateRec> templates(g_factionTemplateDB, {side});
    OwnRows<FactionGroupRec> groupRows(g_factionGroupDB, groups);
    OwnRows<AreaTableRec> areaRows(g_areaTableDB, areas);
    OwnRows<GMTicketCategoryRec> ticketRows(g_gMTicketCategoryDB, tickets);
    ASSERT_TRUE(templates.Ok() && groupRows.Ok() && areaRows.Ok() && ticketRows.Ok());

    struct Case {
        int32_t area;
        const char* info;
    };
    const Case cases[] = {
        {4401, "friendly Harbour Guild"},
        {4402, "hostile Reef Clans"},
        {4403, "contested nil"},
        {4999, "nil nil"},  // no such zone
    };
    for (const Case& c : cases) {
        CGGameUI::NewZoneFeedback(c.area, "Saltmarsh", nullptr, "Saltmarsh", 0);
        FrameScript_Execute("LighthouseA, LighthouseB = GetZonePVPInfo()", "test");
        EXPECT_EQ(Global("LighthouseA") + " " + Global("LighthouseB"), c.info) << c.area;
    }
    EXPECT_EQ(Global("table.concat({UnitFactionGroup('player')}, '/')"), "REEF/Reef Clans");
    EXPECT_EQ(Global("table.concat({GetGMTicketCategories()}, '/')"), "Stuck in the rigging/Lost cargo");

    PlayerSetResurrectOffer(kGulls[0], 1);
    EXPECT_EQ(Global("ResurrectHasSickness()"), "1");
    PlayerSetResurrectOffer(kGulls[0], 0);
    EXPECT_EQ(Global("ResurrectHasSickness()"), "nil");

    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

// Every panel starts, enters, leaves and stops at its own place among the
// interface's other modules, and the money table lives from the game's
// start to its end.
TEST_F(WorldEntry, PanelsStartEnterLeaveAndStopAtTheirPlaces) {
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    // A reload leaves the world and enters it again: an open vendor window
    // closes and stays closed until a vendor list comes.
    const VendorItem row = {1, 9001, 0, 5, 10, 0, 1};
    CGMerchantInfo::SetMerchant(kHero, &row, 1);
    EXPECT_EQ(Global("GetMerchantNumItems()"), "1");
    FrameScript_Execute("ReloadUI()", "test");
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_TRUE(CGGameUI::IsInWorld());
    EXPECT_EQ(CGMerchantInfo::Merchant(), 0u);
    EXPECT_EQ(Global("GetMerchantNumItems()"), "0");
    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
    // The steps of a sequence that belong to these modules, in run order
    // (entered and left twice: at the reload and at the game's end).
    auto twice = [](std::vector<std::string> steps) {
        std::vector<std::string> out = steps;
        out.insert(out.end(), steps.begin(), steps.end());
        return out;
    };
    auto among = [](const std::string& sequence, const std::vector<std::string>& modules) {
        std::vector<std::string> out;
        for (const std::string& step : StepsOf(sequence)) {
            const std::string module = step.substr(0, step.find("::"));
            if (std::find(modules.begin(), modules.end(), module) != modules.end()) {
                out.push_back(module);
            }
        }
        return out;
    };
    const std::vector<std::string> start = {"CGChat",     "CGPartyInfo",       "CGSpellBook",    "CGActionBar",
                                            "CGBuffBar",  "CGLootInfo",        "CGItemText",     "CGGossipInfo",
                                            "CGQuestLog", "CGPetInfo",         "CGWorldMap",     "CGReputationInfo",
                                            "CGDuelInfo", "CGTutorial",        "CGSkillInfo",    "CGGuildInfo",
                                            "CGMailInfo", "CGBattlefieldInfo", "CGAuctionHouse", "CGStableInfo"};
    EXPECT_EQ(among("InitializeGame", start), start);
    const std::vector<std::string> enter = {"CGChat",
                                            "CGCharacterInfo",
                                            "CGActionBar",
                                            "CGBuffBar",
                                            "CGContainerInfo",
                                            "CGQuestInfo",
                                            "CGQuestLog",
                                            "CGClassTrainer",
                                            "CGMerchantInfo",
                                            "CGTradeInfo",
                                            "CGBankInfo",
                                            "CGTradeSkillInfo",
                                            "CGCraftInfo",
                                            "CGPetInfo",
                                            "CGWorldMap",
                                            "CGReputationInfo",
                                            "CGTabardCreationFrame",
                                            "CGGuildRegistrar",
                                            "CGPartyInfo",
                                            "CGPetitionInfo",
                                            "CGSkillInfo",
                                            "CGMailInfo",
                                            "CGBattlefieldInfo",
                                            "CGTalentInfo",
                                            "CGAuctionHouse",
                                            "CGStableInfo"};
    EXPECT_EQ(among("EnterWorld", enter), twice(enter));
    const std::vector<std::string> leave = {
        "CGChat",         "CGCharacterInfo",       "CGBuffBar",        "CGLootInfo",       "CGContainerInfo",
        "CGItemText",     "CGGossipInfo",          "CGQuestInfo",      "CGQuestLog",       "CGClassTrainer",
        "CGMerchantInfo", "CGTradeInfo",           "CGBankInfo",       "CGTradeSkillInfo", "CGPetInfo",
        "CGWorldMap",     "CGTabardCreationFrame", "CGGuildRegistrar", "CGPartyInfo",      "CGPetitionInfo",
        "CGMailInfo",     "CGBattlefieldInfo",     "CGAuctionHouse",   "CGStableInfo"};
    EXPECT_EQ(among("LeaveWorld", leave), twice(leave));
    const std::vector<std::string> stop = {
        "CGChat",       "CGPartyInfo",       "CGSpellBook",    "CGActionBar",      "CGBuffBar",   "CGItemText",
        "CGGossipInfo", "CGQuestLog",        "CGClassTrainer", "CGTradeSkillInfo", "CGPetInfo",   "CGCraftInfo",
        "CGWorldMap",   "CGReputationInfo",  "CGDuelInfo",     "CGTutorial",       "CGSkillInfo", "CGGuildInfo",
        "CGMailInfo",   "CGBattlefieldInfo", "CGTalentInfo",   "CGAuctionHouse",   "CGStableInfo"};
    EXPECT_EQ(among("ShutdownGame", stop), stop);
    // The game's own start and end hold the money table.
    for (auto steps : {&ClientGameStartSteps, &ClientGameStopSteps}) {
        uint32_t count = 0;
        const CLIENTSTEP* rows = steps(&count);
        const char* name = steps == &ClientGameStartSteps ? "LootInitialize" : "LootDestroy";
        const CLIENTSTEP* row =
            std::find_if(rows, rows + count, [&](const CLIENTSTEP& r) { return std::string(r.name) == name; });
        ASSERT_NE(row, rows + count) << name;
        EXPECT_NE(row->run, nullptr) << name;
    }
}

// The game start and end run the portraits' start and end; the portrait
// functions are the scripts', and the interface's documents make character
// and tabard model frames with their methods.
TEST_F(WorldEntry, PortraitsAndModelFramesJoinTheGame) {
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    const std::vector<std::string> start = StepsOf("InitializeGame");
    EXPECT_NE(std::find(start.begin(), start.end(), "PortraitInitialize"), start.end());
    // The world's updates ask for the portraits; the units' looks mark them.
    EXPECT_NE(WorldFrameImports().updatePortraits, nullptr);
    EXPECT_NE(GameUIImports().unitModelUpdate, nullptr);
    // and an equipment rebuild of the player takes the world frame's alpha again
    EXPECT_NE(GameUIImports().refreshPlayerAlpha, nullptr);
    EXPECT_EQ(Global("type(SetPortraitTexture)"), "function");
    EXPECT_EQ(Global("type(SetPortraitToTexture)"), "function");
    const char kDocument[] = "<Ui><PlayerModel name=\"LighthouseModel\"/><TabardModel name=\"LighthouseTabard\"/></Ui>";
    CStatus status;
    FrameXML_ProcessBuffer("Interface\\FrameXML\\Lighthouse.xml", kDocument, uint32_t(sizeof kDocument - 1), &status);
    FrameXML_FreeHashNodes();
    EXPECT_EQ(Global("type(LighthouseModel.SetUnit)"), "function");
    EXPECT_EQ(Global("type(LighthouseModel.SetCamera)"), "function");
    EXPECT_EQ(Global("type(LighthouseTabard.CycleVariation)"), "function");
    EXPECT_EQ(Global("type(LighthouseTabard.SetRotation)"), "function");
    EXPECT_EQ(Global("type(LighthouseModel.CycleVariation)"), "nil");
    ClientDestroyGame(0, 0, 0);
    const std::vector<std::string> end = StepsOf("ShutdownGame");
    EXPECT_NE(std::find(end.begin(), end.end(), "PortraitShutdown"), end.end());
    ClientServices_Disconnect();
}

}  // namespace

namespace {

constexpr uint64_t kBag = 0x4000000000000B01ull;
constexpr uint64_t kPaper = 0x4000000000000B02ull;
constexpr uint64_t kGem = 0x4000000000000B03ull;
constexpr uint64_t kRival = 0x0000000000002A77ull;
constexpr uint64_t kLoose = 0x4000000000000B04ull;  // the rival's, outside the hero's inventory

std::vector<std::string> s_trades;
uint64_t s_partner = 0;

// The player with a bag in its first bag slot holding a gem in its third
// slot, and wrapping paper in the backpack.
WorldServerConfig Packed() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    std::vector<objwrite::Field> hero = {{"UNIT_FIELD_HEALTH", 250}, {"UNIT_FIELD_MAXHEALTH", 300}};
    for (auto [slot, guid] : {std::pair<uint32_t, uint64_t>{19, kBag}, {23, kPaper}}) {
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
    }
    w.Create(4, kHero, objwrite::Movement{}, objwrite::Base(kHero, 25, hero), 1);
    auto item = [&](uint64_t guid, uint64_t container, bool bag) {
        std::vector<objwrite::Field> f;
        for (const auto& o : objwrite::GuidField("ITEM_FIELD_OWNER", kHero)) {
            f.push_back(o);
        }
        for (const auto& o : objwrite::GuidField("ITEM_FIELD_CONTAINED", container)) {
            f.push_back(o);
        }
        f.push_back({"ITEM_FIELD_STACK_COUNT", 1});
        if (bag) {
            f.push_back({"CONTAINER_FIELD_NUM_SLOTS", 4});
            f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(kGem), 4});
            f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(kGem >> 32), 5});
        }
        w.Create(bag ? 2 : 1, guid, objwrite::Movement{}, objwrite::Base(guid, bag ? 7 : 3, f));
    };
    item(kBag, kHero, true);
    item(kPaper, kHero, false);
    item(kGem, kBag, false);
    item(kLoose, kRival, false);
    w.Create(4, kRival, objwrite::Movement{}, objwrite::Base(kRival, 25, {{"UNIT_FIELD_HEALTH", 90}}));
    wc.replies[61] = {ServerMsg(169, w.Update())};
    // The gem goes onto the player's head.
    objwrite::UpdateWriter worn;
    worn.Values(4, kHero,
                {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kGem), 0}, {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kGem >> 32), 1}});
    wc.replies[kNext] = {ServerMsg(169, worn.Update())};
    return wc;
}

// The items the cursor and the bags handle: the pending equips and the
// soulstone for the scripts, every lock of the inventory released at once,
// and an emptied cursor giving back the wrapping paper.
TEST_F(WorldEntry, TheInventoryLosesItsLocksAndTheCursorItsPaper) {
    RoadServers road(Packed());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld() && ClntObjMgrObjectPtr(kGem, __FILE__, __LINE__) != nullptr; }));

    for (const char* name :
         {"EquipPendingItem", "CancelPendingEquip", "HasSoulstone", "UseSoulstone", "ConfirmBindOnUse",
          "ReplaceEnchant", "ReplaceTradeEnchant", "GetRestState", "GetXPExhaustion", "GetDamageBonusStat"}) {
        EXPECT_EQ(Global((std::string("type(") + name + ")").c_str()), "function") << name;
    }
    EXPECT_EQ(Global("HasSoulstone()"), "nil");
    // No rest state record, no class record: the defaults.
    EXPECT_EQ(Global("GetRestState()"), "nil");
    EXPECT_EQ(Global("GetXPExhaustion()"), "nil");
    EXPECT_EQ(Global("GetDamageBonusStat()"), "0");
    EXPECT_NE(GameUIImports().setRestStartTime, nullptr);
    FrameScript_Execute("function _ERRORMESSAGE(m) LighthouseError = m end", "test");
    const struct {
        const char* chunk;
        const char* error;
    } calls[] = {{"EquipPendingItem()", "[string \"test\"]:1: Usage: EquipPendingItem(index)"},
                 {"CancelPendingEquip('x')", "[string \"test\"]:1: Usage: CancelPendingEquip(index)"},
                 {"EquipPendingItem(-3)", "nil"},
                 {"PlayVocalCategory()", "[string \"test\"]:1: Usage: PlayVocalCategory(\"category\")"},
                 {"PlayVocalCategory({})", "[string \"test\"]:1: Usage: PlayVocalCategory(\"category\")"},
                 {"PlayVocalCategory('cheer')", "nil"},
                 {"PlayVocalCategory('whistle')", "nil"},
                 {"CancelPendingEquip(4294967296)", "nil"}};
    for (const auto& call : calls) {
        FrameScript_Execute("LighthouseError = nil", "test");
        FrameScript_Execute(call.chunk, "test");
        EXPECT_EQ(Global("LighthouseError"), call.error) << call.chunk;
    }
    // Nothing waits for a target: a click on an item casts nothing, and a
    // replacement without a remembered item does nothing.
    CGGameUI::CastItemSpell(kGem);
    FrameScript_Execute("ReplaceEnchant()", "test");

    // The gem deep in the bag and the paper lose their locks together; an
    // item outside the inventory keeps its own; an item that is not there
    // takes none.
    constexpr uint64_t kElsewhere = 0x4000000000000BFFull;
    for (uint64_t guid : {kGem, kPaper, kBag, kLoose, kElsewhere}) {
        CGGameUI::LockItem(guid);
    }
    EXPECT_TRUE(CGGameUI::IsItemLocked(kLoose));
    EXPECT_FALSE(CGGameUI::IsItemLocked(kElsewhere));
    CGGameUI::UnlockAllItems();
    EXPECT_FALSE(CGGameUI::IsItemLocked(kGem));
    EXPECT_FALSE(CGGameUI::IsItemLocked(kPaper));
    EXPECT_FALSE(CGGameUI::IsItemLocked(kBag));
    EXPECT_TRUE(CGGameUI::IsItemLocked(kLoose));
    CGGameUI::UnlockItem(kLoose);
    // A revived player's units ask for the same through the interface.
    CGGameUI::LockItem(kGem);
    GameUIUnlockAllItems();
    EXPECT_FALSE(CGGameUI::IsItemLocked(kGem));
    // The item that comes into an equipment slot is free again; the others
    // keep their locks.
    CGGameUI::LockItem(kGem);
    CGGameUI::LockItem(kPaper);
    Ask(kNext);
    auto* wearer = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(wearer, nullptr);
    ASSERT_TRUE(Pump([wearer] { return wearer->GetPlayerField(PLAYER_FIELD_INV_SLOT_HEAD) == uint32_t(kGem); }));
    EXPECT_FALSE(CGGameUI::IsItemLocked(kGem));
    EXPECT_TRUE(CGGameUI::IsItemLocked(kPaper));
    CGGameUI::UnlockItem(kPaper);

    // The gem makes its own sound as it comes onto the cursor and as it
    // leaves it; an empty cursor makes none.
    s_sounds.clear();
    CursorClear(1);
    CursorSetItem(kGem, kBag, 2, 1, 0);
    ASSERT_EQ(CursorContents().item, kGem);
    auto* gem = static_cast<CGItem_C*>(ClntObjMgrObjectPtr(kGem, __FILE__, __LINE__));
    ASSERT_NE(gem, nullptr);
    const std::string display = std::to_string(gem->GetDisplayID());
    CursorClear(1);
    EXPECT_EQ(s_sounds, std::vector<std::string>({"item 0 " + display, "item 1 " + display}));

    // Emptying the cursor ends a wrapping: the paper is free again.
    auto* hero = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    hero->StartGiftWrap(kPaper);
    ASSERT_TRUE(CGPlayer_C::IsGiftWrapping());
    EXPECT_TRUE(CGGameUI::IsItemLocked(kPaper));
    CursorClear(1);
    EXPECT_FALSE(CGPlayer_C::IsGiftWrapping());
    EXPECT_FALSE(CGGameUI::IsItemLocked(kPaper));
    // A right press over the interface or the world while wrapping with an
    // empty cursor ends the wrapping too; the interface's press is consumed.
    CMouseEvent right;
    right.data.button = MOUSE_BUTTON_RIGHT;
    hero->StartGiftWrap(kPaper);
    EXPECT_EQ(CGGameUI::FilterMouseDown(right), 1);
    EXPECT_FALSE(CGPlayer_C::IsGiftWrapping());
    EXPECT_EQ(CGGameUI::FilterMouseDown(right), 0);
    hero->StartGiftWrap(kPaper);
    EXPECT_EQ(CGGameUI::HandleMouseDown(right), 0);
    EXPECT_FALSE(CGPlayer_C::IsGiftWrapping());

    // Destroying the held gem asks the server with the bag, the slot and
    // the split, and keeps the gem locked until it answers; the scripts
    // see the unlock of the emptying, the emptying and the new lock. An
    // empty cursor emptied again still tells them.
    FrameScript_Execute("LighthouseWatcher:RegisterEvent('CURSOR_UPDATE') "
                        "LighthouseWatcher:RegisterEvent('ITEM_LOCK_CHANGED')",
                        "test");
    CursorSetItem(kGem, kBag, 2, 1, 3);
    Forget();
    FrameScript_Execute("DeleteCursorItem()", "test");
    EXPECT_EQ(Seen(), "ITEM_LOCK_CHANGED|CURSOR_UPDATE|ITEM_LOCK_CHANGED");
    EXPECT_TRUE(CGGameUI::IsItemLocked(kGem));
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    ASSERT_TRUE(Pump([this] { return !Received(0x10F).empty(); }));
    EXPECT_EQ(Received(0x10F).back(), Bytes({0x0F, 0x01, 0, 0, 19, 2, 3, 0, 0, 0}));
    CGGameUI::UnlockItem(kGem);
    Forget();
    CursorClear(1);
    EXPECT_EQ(Seen(), "CURSOR_UPDATE");

    // The camera hides the cursor model while the mouse turns the view.
    ASSERT_NE(WorldFrameImports().hideCursor, nullptr);
    ASSERT_NE(CSimpleTop::s_instance, nullptr);
    WorldFrameImports().hideCursor();
    EXPECT_EQ(CSimpleTop::s_instance->m_cursorShown, 0);
    WorldFrameImports().showCursor();
    EXPECT_EQ(CSimpleTop::s_instance->m_cursorShown, 1);

    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

}  // namespace

namespace {

// Trading from the interface: the scripts' requests, and a click on another
// player with an item from a bag on the cursor offering it, refused for a
// bag with contents or while trading with someone else; the game's end
// cancels the trade.
TEST_F(WorldEntry, ClicksAndScriptsOfferTrades) {
    s_trades.clear();
    s_partner = 0;
    static const GAMEUITRADE trade = {
        [](uint64_t guid, int useCursor) {
            s_trades.push_back("ask " + std::to_string(guid) + " " + std::to_string(useCursor));
        },
        [] { s_trades.push_back("begin"); }, [] { s_trades.push_back("cancel"); }, [] { return s_partner; },
        [] { s_trades.push_back("add"); }};
    RoadServers road(Packed());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    // the test's own trade in place of the trade window the game's start
    // joined to the requests
    CGGameUI::SetTrade(&trade);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] {
        return CGGameUI::IsInWorld() && CGGameUI::HasControl() &&
               ClntObjMgrObjectPtr(kRival, __FILE__, __LINE__) != nullptr;
    }));
    const std::string rival = std::to_string(kRival);

    // A token that names nobody asks nothing.
    FrameScript_Execute("InitiateTrade('target')", "test");
    EXPECT_TRUE(s_trades.empty());
    CGGameUI::Target(kRival, 0);
    FrameScript_Execute("InitiateTrade('target') BeginTrade() CancelTrade()", "test");
    EXPECT_EQ(s_trades, std::vector<std::string>({"ask " + rival + " 0", "begin", "cancel"}));

    // The other player's death asks all the same; the player's own refuses
    // with its error, from a script and from a click.
    auto* rivalUnit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kRival, __FILE__, __LINE__));
    auto* heroUnit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    rivalUnit->m_unit[UNIT_FIELD_HEALTH] = 0;
    s_trades.clear();
    FrameScript_Execute("InitiateTrade('target')", "test");
    EXPECT_EQ(s_trades, std::vector<std::string>({"ask " + rival + " 0"}));
    rivalUnit->m_unit[UNIT_FIELD_HEALTH] = 90;
    heroUnit->m_unit[UNIT_FIELD_HEALTH] = 0;
    s_trades.clear();
    Forget();
    FrameScript_Execute("InitiateTrade('target')", "test");
    CursorSetItem(kGem, kBag, 2, 1, 0);
    CGGameUI::HandleSpriteClick(kRival, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    CursorClear(1);
    EXPECT_TRUE(s_trades.empty());
    EXPECT_EQ(Seen(), "UI_ERROR_MESSAGE You are dead.|UI_ERROR_MESSAGE You are dead.");
    heroUnit->m_unit[UNIT_FIELD_HEALTH] = 250;
    CGGameUI::Target(0, 0);

    // The gem from the bag offered by a click, which also targets.
    s_trades.clear();
    CursorSetItem(kGem, kBag, 2, 1, 0);
    ASSERT_EQ(CursorContents().item, kGem);
    CGGameUI::HandleSpriteClick(kRival, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kRival);
    s_partner = kRival;
    CGGameUI::HandleSpriteClick(kRival, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    EXPECT_EQ(s_trades, std::vector<std::string>({"ask " + rival + " 1", "add"}));

    // Trading with someone else, or offering a bag that holds the gem, is
    // refused with its error; the click still targets.
    Forget();
    s_trades.clear();
    s_partner = kGull;
    CGGameUI::Target(0, 0);
    CGGameUI::HandleSpriteClick(kRival, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    s_partner = 0;
    CursorSetItem(kBag, kHero, 19, 1, 0);
    CGGameUI::HandleSpriteClick(kRival, MOUSE_BUTTON_LEFT, 0.5f, 0.5f);
    EXPECT_TRUE(s_trades.empty());
    EXPECT_TRUE(Saw("UI_ERROR_MESSAGE You are trading already.")) << Seen();
    EXPECT_TRUE(Saw("UI_ERROR_MESSAGE Empty the bag first.")) << Seen();
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kRival);
    CursorClear(1);

    ClientDestroyGame(0, 0, 0);
    CGGameUI::Shutdown();
    EXPECT_EQ(s_trades, std::vector<std::string>({"cancel"}));
    CGGameUI::SetTrade(nullptr);
    ClientServices_Disconnect();
}

// A permanent enchantment waiting for its item, aimed at the partner's item
// in the slot that is not traded: over an enchantment the item carries the
// scripts are asked first, with both names and the slot; over a bare item
// the spell takes it at once.
TEST_F(WorldEntry, AnEnchantmentOverTheUntradedItemAsksFirst) {
    RoadServers road(Packed());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld() && CGGameUI::HasControl(); }));
    constexpr int32_t kRune = 7301;
    SpellRec rune{};
    rune.m_ID = kRune;
    rune.m_EquippedItemClass = -1;
    rune.m_Targets = 0x10;  // an item
    rune.m_Effect[0] = 53;
    rune.m_EffectMiscValue[0] = 32;
    constexpr int32_t kOil = 7302;  // a temporary enchantment of the same kind
    SpellRec oil = rune;
    oil.m_ID = kOil;
    oil.m_Effect[0] = 54;
    SpellItemEnchantmentRec keen{};
    keen.m_ID = 31;
    keen.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Keen Edge";
    SpellItemEnchantmentRec quiet{};
    quiet.m_ID = 32;
    quiet.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Quiet Edge";
    std::string error;
    ASSERT_TRUE(DBCReloadTable(g_spellDB, {rune, oil}, &error)) << error;
    ASSERT_TRUE(DBCReloadTable(g_spellItemEnchantmentDB, {keen, quiet}, &error)) << error;
    FrameScript_Execute(
        "LighthouseWatcher:RegisterEvent('TRADE_REPLACE_ENCHANT')"
        " local saw = LighthouseSaw"
        " function LighthouseSaw(e, a) if e == 'TRADE_REPLACE_ENCHANT' then"
        " LighthouseAsked = a .. '/' .. arg2 .. '/' .. arg3 end saw(e, a) end",
        "test");
    CGTradeInfo::SetTradePartner(kRival);

    TradeItemData items[TRADE_SLOTS] = {};
    items[TRADE_SLOTS - 1].itemId = 7001;
    items[TRADE_SLOTS - 1].stackCount = 1;
    items[TRADE_SLOTS - 1].enchantment = 31;
    CGTradeInfo::Update(items);
    Spell_C_CastSpell(kRune, nullptr, 0);
    ASSERT_EQ(Spell_C_GetModalSpell(), kRune);
    Forget();
    FrameScript_Execute("ClickTargetTradeButton(7)", "test");
    EXPECT_TRUE(Saw("TRADE_REPLACE_ENCHANT Keen Edge")) << Seen();
    EXPECT_EQ(Global("LighthouseAsked"), "Keen Edge/Quiet Edge/7");
    EXPECT_EQ(Spell_C_GetModalSpell(), kRune);

    items[TRADE_SLOTS - 1].enchantment = 0;
    CGTradeInfo::Update(items);
    Forget();
    FrameScript_Execute("ClickTargetTradeButton(7)", "test");
    EXPECT_FALSE(Saw("TRADE_REPLACE_ENCHANT Keen Edge")) << Seen();
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);

    // A click on an enchanted item in a bag asks first too.
    auto* gem = static_cast<CGItem_C*>(ClntObjMgrObjectPtr(kGem, __FILE__, __LINE__));
    ASSERT_NE(gem, nullptr);
    gem->m_block[ITEM_FIELD_ENCHANTMENT] = 31;
    FrameScript_Execute("LighthouseWatcher:RegisterEvent('REPLACE_ENCHANT')", "test");
    Spell_C_CastSpell(kRune, nullptr, 0);
    ASSERT_EQ(Spell_C_GetModalSpell(), kRune);
    Forget();
    FrameScript_Execute("PickupContainerItem(1, 3)", "test");
    EXPECT_TRUE(Saw("REPLACE_ENCHANT Keen Edge")) << Seen();
    EXPECT_EQ(Spell_C_GetModalSpell(), kRune);
    EXPECT_EQ(CursorContents().item, 0u);
    // An item that refuses enchanting by a click takes nothing and asks
    // nothing: the spell keeps waiting.
    gem->m_block[ITEM_FIELD_FLAGS] |= 0x20000000u;
    Forget();
    FrameScript_Execute("PickupContainerItem(1, 3)", "test");
    EXPECT_FALSE(Saw("REPLACE_ENCHANT Keen Edge")) << Seen();
    EXPECT_EQ(Spell_C_GetModalSpell(), kRune);
    gem->m_block[ITEM_FIELD_FLAGS] &= ~0x20000000u;

    // So does a click on it in the character window, once it is worn.
    Ask(kNext);
    auto* wearer = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(wearer, nullptr);
    ASSERT_TRUE(Pump([wearer] { return wearer->GetPlayerField(PLAYER_FIELD_INV_SLOT_HEAD) == uint32_t(kGem); }));
    Forget();
    FrameScript_Execute("PickupInventoryItem(1)", "test");
    EXPECT_TRUE(Saw("REPLACE_ENCHANT Keen Edge")) << Seen();
    EXPECT_EQ(Spell_C_GetModalSpell(), kRune);
    EXPECT_EQ(CursorContents().item, 0u);
    // A left press on the world leaves the spell waiting; a right press
    // lets it go.
    CMouseEvent press;
    press.data.button = MOUSE_BUTTON_LEFT;
    EXPECT_EQ(CGGameUI::HandleMouseDown(press), 0);
    EXPECT_TRUE(Spell_C_IsTargeting());
    press.data.button = MOUSE_BUTTON_RIGHT;
    EXPECT_EQ(CGGameUI::HandleMouseDown(press), 0);
    EXPECT_FALSE(Spell_C_IsTargeting());
    // A temporary enchantment over only a permanent one asks nothing: the
    // item goes to the spell.
    Spell_C_CastSpell(kOil, nullptr, 0);
    ASSERT_EQ(Spell_C_GetModalSpell(), kOil);
    Forget();
    FrameScript_Execute("PickupInventoryItem(1)", "test");
    EXPECT_FALSE(Saw("REPLACE_ENCHANT Keen Edge")) << Seen();

    ClientDestroyGame(0, 0, 0);
    ClientServices_Disconnect();
}

}  // namespace

namespace {

// A cinematic whose sequence is not in the table, started before the world
// entry, hides the cursor, fades to black over a quarter second (the clock wrapping meanwhile), stops at once
// for want of a camera, tells the server it ended and fades back in, the
// fading layer going one paint after the clear frame.
TEST_F(WorldEntry, ACinematicWithoutCamerasFadesOutAndEnds) {
    s_now = 0xFFFFFF00u;
    CGGameUI::SetClock([] { return s_now; });
    RoadServers road(Packed());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_NE(GameUIImports().startCinematic, nullptr);
    ASSERT_NE(CSimpleTop::s_instance, nullptr);
    EXPECT_EQ(Global("type(StopCinematic)"), "function");

    // Started before the player exists, the cinematic waits for the world
    // entry to fade out.
    GameUIImports().startCinematic(4321);
    EXPECT_EQ(Global("InCinematic()"), "1");
    EXPECT_FALSE(FadingScreenActive());
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    EXPECT_TRUE(SndInterfaceZoneMusicIsPaused());
    EXPECT_TRUE(SndInterfaceAmbienceIsPaused());
    EXPECT_EQ(CSimpleTop::s_instance->m_cursorShown, 0);
    EXPECT_TRUE(FadingScreenActive());
    const RECTF whole = {0.0f, 0.0f, 1.0f, 1.0f};
    auto paint = [&](uint32_t later) {
        s_now += later;
        FadingScreenPaint(nullptr, &whole, &whole, 0.0f);
    };
    paint(0);    // the fade starts
    paint(249);  // not yet black
    paint(1);    // fully black: final
    EXPECT_EQ(Global("InCinematic()"), "1");
    paint(16);  // the callback: no camera, the cinematic stops
    EXPECT_EQ(Global("InCinematic()"), "nil");
    EXPECT_EQ(CSimpleTop::s_instance->m_cursorShown, 1);
    EXPECT_FALSE(SndInterfaceZoneMusicIsPaused());
    EXPECT_FALSE(SndInterfaceAmbienceIsPaused());
    paint(0);
    paint(250);  // clear: final
    EXPECT_TRUE(FadingScreenActive());
    paint(16);
    EXPECT_FALSE(FadingScreenActive());
    Settle();
    EXPECT_EQ(Received(0xFA).size(), 1u);
    EXPECT_TRUE(Received(0xF9).empty());

    // Stopping while nothing plays does nothing; the opening cinematic is
    // the server's to start.
    FrameScript_Execute("StopCinematic()", "test");
    EXPECT_FALSE(FadingScreenActive());
    FrameScript_Execute("OpeningCinematic()", "test");
    Settle();
    EXPECT_EQ(Received(0xF7), std::vector<Bytes>{Bytes({0xF7, 0, 0, 0})});

    ClientDestroyGame(0, 0, 0);
    CGGameUI::SetClock(nullptr);
    ClientServices_Disconnect();
}

}  // namespace
