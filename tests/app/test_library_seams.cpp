// The libraries reach each other once the client enters the world: the game
// start over our own servers with a small interface (its root, its tooltip
// and a declared world frame) fills the objects', the unit names', the world
// frame's, the spells' and chat's tables from the game interface, runs
// chat's and the guild roster's steps in the interface's life, gives the
// network the interface's script events and errors over the table the
// client's own start hands it, and empties every table again when the game
// ends; an add-on's own key binding is read as the interface loads.

#include "WorldRoad.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ClientInit.h"
#include "app/GameTime.h"
#include "archive/Archive.h"
#include "gameui/GameUI.h"
#include "glue/GlueMgr.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/AddOns.h"
#include "ui/FrameScript.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"
#include "worldframe/maps/Minimap.h"
#include "worldframe/maps/TaxiMap.h"
#include "worldframe/maps/WorldMap.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002D41ull;

std::vector<std::string> s_steps;

class LibrarySeams : public WorldRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        WriteInterface(m_root.Path() + "/Data",
                       "<Frame name=\"UIParent\"/><Frame name=\"GameTooltip\" parent=\"UIParent\"/>"
                       "<WorldFrame name=\"WorldFrame\" parent=\"UIParent\"/>"
                       "<Frame name=\"SeamsListener\"><Scripts><OnLoad>this:RegisterEvent(\"CHAT_MSG_SYSTEM\")"
                       "</OnLoad><OnEvent>SeamsHeard = event .. \" \" .. arg1</OnEvent></Scripts></Frame>"
                       "<Frame name=\"SeamsCamper\"><Scripts><OnLoad>this:RegisterEvent(\"PLAYER_CAMPING\")"
                       "</OnLoad><OnEvent>SeamsCamped = event</OnEvent></Scripts></Frame>");
        // An add-on that brings a key binding of its own.
        const std::string addOn = m_root.Path() + "/Interface/AddOns/SeamsBinder";
        std::filesystem::create_directories(addOn);
        std::ofstream(addOn + "/SeamsBinder.toc") << "## Interface: 26\n## Title: Seams binder\n";
        std::ofstream(addOn + "/Bindings.xml") << "<Bindings><Binding name=\"SEAMS_WAVE\">SeamsWaved = 1</Binding></Bindings>\n";
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
        FrameScript_Initialize();
        FrameXML_RegisterDefault();
        SimpleRegionsInitialize();
        ScriptEventsInitialize();
        // The game interface's frame kinds alone: the world frame comes with them.
        CGGameUI::RegisterFrameFactories();
        InputControlInitialize();
        CameraInitialize();
        // The sound interface and the network start as the client starts
        // them, imports and all: the road below runs on the client's own
        // network table, not the fixture's recorders.
        ASSERT_TRUE(ZynClientRunStep("SndInterfaceInitialize", true));
        ASSERT_TRUE(ZynClientRunStep("ClientServices_Initialize", true));
        ASSERT_TRUE(ZynClientRunStep("SpellVisualsInitialize", true));
        s_steps.clear();
        CGGameUI::SetStepTrace(
            [](const char* sequence, const char* step) { s_steps.push_back(std::string(sequence) + ":" + step); });
    }
    void TearDown() override {
        CGGameUI::SetStepTrace(nullptr);
        ZynClientRunStep("SpellVisualsShutdown", false);
        ZynClientRunStep("SndInterfaceDestroy", false);
        CameraDestroy();
        InputControlDestroy();
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
        FrameScript_Destroy();
        WorldRoad::TearDown();
        QFile::Destroy();
    }
    static bool Ran(const std::string& step) {
        for (const std::string& s : s_steps) {
            if (s == step) {
                return true;
            }
        }
        return false;
    }
    static std::string Global(const char* name) {
        const char* text = nullptr;
        return FrameScript_GetVariable(name, &text) && text != nullptr ? text : "<none>";
    }
};

// The entries every table must hold while a game runs, by name.
struct ENTRY {
    const char* name;
    bool set;
};

void ExpectAllSet(const char* table, const std::vector<ENTRY>& entries) {
    for (const ENTRY& e : entries) {
        EXPECT_TRUE(e.set) << table << "." << e.name;
    }
}

void ExpectAllClear(const char* table, const std::vector<ENTRY>& entries) {
    for (const ENTRY& e : entries) {
        EXPECT_FALSE(e.set) << table << "." << e.name;
    }
}

// The places (from 0, in declaration order) of a table's entries that are
// set, or unset. Every member of an imports table is a function pointer,
// so the table is a row of them; a list of names above that missed one
// still finds it here.
template <class T>
std::vector<size_t> Entries(const T& table, bool set) {
    using ENTRYPTR = void (*)();
    static_assert(sizeof(T) % sizeof(ENTRYPTR) == 0, "an imports table holds function pointers only");
    std::vector<size_t> found;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&table);
    for (size_t i = 0; i < sizeof(T) / sizeof(ENTRYPTR); ++i) {
        ENTRYPTR entry = nullptr;
        std::memcpy(&entry, bytes + i * sizeof entry, sizeof entry);
        if ((entry != nullptr) == set) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<ENTRY> GameUIEntries() {
    const GAMEUIIMPORTS& g = GameUIImports();
    return {{"activeCamera", g.activeCamera != nullptr},
            {"lockedTarget", g.lockedTarget != nullptr},
            {"setCameraTarget", g.setCameraTarget != nullptr},
            {"cameraMakeRelativeTo", g.cameraMakeRelativeTo != nullptr},
            {"addChatMessage", g.addChatMessage != nullptr},
            {"addTextEmote", g.addTextEmote != nullptr},
            {"isIgnored", g.isIgnored != nullptr},
            {"castSpell", g.castSpell != nullptr},
            {"cancelSpell", g.cancelSpell != nullptr},
            {"cancelAura", g.cancelAura != nullptr},
            {"cancelChannelSpell", g.cancelChannelSpell != nullptr},
            {"inputUpdatePlayer", g.inputUpdatePlayer != nullptr},
            {"cancelAutoRepeat", g.cancelAutoRepeat != nullptr},
            {"cancelCombatSpell", g.cancelCombatSpell != nullptr},
            {"modalSpellTarget", g.modalSpellTarget != nullptr},
            {"spellMinPoints", g.spellMinPoints != nullptr},
            {"spellMaxRange", g.spellMaxRange != nullptr},
            {"spellTargetObject", g.spellTargetObject != nullptr},
            {"chatZoneUpdate", g.chatZoneUpdate != nullptr},
            {"currentCastItem", g.currentCastItem != nullptr},
            {"createShardVisual", g.createShardVisual != nullptr},
            {"destroyShardVisual", g.destroyShardVisual != nullptr},
            {"spellAnimEvent", g.spellAnimEvent != nullptr},
            {"setCooldownLeft", g.setCooldownLeft != nullptr},
            {"isPartyMember", g.isPartyMember != nullptr},
            {"displayError", g.displayError != nullptr},
            {"namePlateDamageFeedback", g.namePlateDamageFeedback != nullptr},
            {"namePlateUpdateLevel", g.namePlateUpdateLevel != nullptr},
            {"setPingPosition", g.setPingPosition != nullptr},
            {"setupTaxiMap", g.setupTaxiMap != nullptr},
            {"closeTaxiMap", g.closeTaxiMap != nullptr},
            {"taxiMapUnit", g.taxiMapUnit != nullptr},
            {"registerScriptFunction", g.registerScriptFunction != nullptr},
            {"unregisterScriptFunction", g.unregisterScriptFunction != nullptr},
            {"pluralIndex", g.pluralIndex != nullptr}};
}

std::vector<ENTRY> UnitNameEntries() {
    const UNITNAMEIMPORTS& u = PlayerNameImports();
    return {{"screenCoordinates", u.screenCoordinates != nullptr},
            {"cameraTarget", u.cameraTarget != nullptr},
            {"getGlobal", u.getGlobal != nullptr},
            {"summonedByString", u.summonedByString != nullptr},
            {"getText", u.getText != nullptr},
            {"plateCreate", u.plateCreate != nullptr},
            {"plateBind", u.plateBind != nullptr},
            {"plateShow", u.plateShow != nullptr},
            {"platePlace", u.platePlace != nullptr}};
}

std::vector<ENTRY> MapEntries() {
    const MINIMAPIMPORTS& m = MinimapImports();
    const WORLDMAPIMPORTS& w = WorldMapImports();
    const TAXIMAPIMPORTS& t = TaxiMapImports();
    return {{"minimap.canTrack", m.canTrack != nullptr},
            {"minimap.isPartyMember", m.isPartyMember != nullptr},
            {"minimap.questGiverStatus", m.questGiverStatus != nullptr},
            {"minimap.partyMember", m.partyMember != nullptr},
            {"minimap.sendPing", m.sendPing != nullptr},
            {"minimap.remoteMember", m.remoteMember != nullptr},
            {"worldMap.guidFromToken", w.guidFromToken != nullptr},
            {"worldMap.currentArea", w.currentArea != nullptr},
            {"worldMap.signalEvent", w.signalEvent != nullptr},
            {"worldMap.corpseLocation", w.corpseLocation != nullptr},
            {"taxi.setInteractTarget", t.setInteractTarget != nullptr},
            {"taxi.clearInteractTarget", t.clearInteractTarget != nullptr},
            {"taxi.startTaxi", t.startTaxi != nullptr},
            {"taxi.gameError", t.gameError != nullptr},
            {"taxi.signalEvent", t.signalEvent != nullptr}};
}

std::vector<ENTRY> WorldFrameEntries() {
    const WORLDFRAMEIMPORTS& w = WorldFrameImports();
    return {{"keyEventToString", w.keyEventToString != nullptr},
            {"mouseEventToString", w.mouseEventToString != nullptr},
            {"execKey", w.execKey != nullptr},
            {"handleMouseDown", w.handleMouseDown != nullptr},
            {"handleMouseUp", w.handleMouseUp != nullptr},
            {"handleWorldClick", w.handleWorldClick != nullptr},
            {"handleTerrainClick", w.handleTerrainClick != nullptr},
            {"handleSpriteClick", w.handleSpriteClick != nullptr},
            {"handleSpriteTrack", w.handleSpriteTrack != nullptr},
            {"hasControl", w.hasControl != nullptr},
            {"cursorSetSequence", w.cursorSetSequence != nullptr},
            {"cursorReset", w.cursorReset != nullptr},
            {"updateInteractTarget", w.updateInteractTarget != nullptr},
            {"updateCorpseDistance", w.updateCorpseDistance != nullptr},
            {"addChatMessage", w.addChatMessage != nullptr},
            {"spellIsTargeting", w.spellIsTargeting != nullptr},
            {"spellCanTargetTerrain", w.spellCanTargetTerrain != nullptr},
            {"gameClock", w.gameClock != nullptr},
            {"hideCursor", w.hideCursor != nullptr},
            {"showCursor", w.showCursor != nullptr},
            {"updatePortraits", w.updatePortraits != nullptr},
            {"flagTutorial", w.flagTutorial != nullptr},
            {"triggerTutorial", w.triggerTutorial != nullptr},
            {"tutorialShown", w.tutorialShown != nullptr},
            {"skinningSpell", w.skinningSpell != nullptr}};
}

std::vector<ENTRY> SpellEntries() {
    const SPELLUIIMPORTS& s = SpellUIImports();
    return {{"cursorModelSetSequence", s.cursorModelSetSequence != nullptr},
            {"lastErrorString", s.lastErrorString != nullptr},
            {"addCameraShake", s.addCameraShake != nullptr}};
}

// The unit's spell checks and the mover's tracker: what the spells, the
// spell book and the game clock answer (the mount rule is the player's own,
// from the world).
std::vector<ENTRY> UnitSpellEntries() {
    const UNITSPELLIMPORTS& u = UnitSpellImports();
    return {{"spellOnCooldown", u.spellOnCooldown != nullptr}, {"itemOnCooldown", u.itemOnCooldown != nullptr},
            {"manaCost", u.manaCost != nullptr},               {"spellFailed", u.spellFailed != nullptr},
            {"petTameFailure", u.petTameFailure != nullptr},   {"cancels", u.cancels != nullptr},
            {"playerPet", u.playerPet != nullptr},             {"knownSpellBits", u.knownSpellBits != nullptr},
            {"petSpells", u.petSpells != nullptr},             {"gameMinutesOfDay", u.gameMinutesOfDay != nullptr},
            {"trackedCast", u.trackedCast != nullptr},         {"autoTrackComplete", u.autoTrackComplete != nullptr},
            {"raceClassInfo", u.raceClassInfo != nullptr},     {"ability", u.ability != nullptr},
            {"petAbility", u.petAbility != nullptr}};
}

std::vector<ENTRY> ChatEntries() {
    const CHATHOOKS& c = ChatHooks();
    return {{"displayError", c.displayError != nullptr}, {"inParty", c.inParty != nullptr},
            {"lockedTarget", c.lockedTarget != nullptr}, {"closestPlayer", c.closestPlayer != nullptr},
            {"zoneText", c.zoneText != nullptr},         {"areaID", c.areaID != nullptr},
            {"drunkenness", c.drunkenness != nullptr},   {"guildOf", c.guildOf != nullptr},
            {"isDeadOrGhost", c.isDeadOrGhost != nullptr}};
}

// The network's answer to a logout request reaches the scripts and the
// game's errors (the client's start fills the rest of the table).
std::vector<ENTRY> NetEntries() {
    const NETIMPORTS& n = NetImports();
    return {{"signalEvent", n.signalEvent != nullptr}, {"displayError", n.displayError != nullptr}};
}

// The unit's right click: the entries whose owners are above the objects.
std::vector<ENTRY> UnitInteractEntries() {
    const UNITINTERACTIMPORTS& u = UnitInteractImports();
    return {{"petAttack", u.petAttack != nullptr},
            {"skinningSpell", u.skinningSpell != nullptr},
            {"skinningSkill", u.skinningSkill != nullptr},
            {"spellName", u.spellName != nullptr}};
}

TEST_F(LibrarySeams, TheGameInterfaceWiresEveryLibraryWhileTheGameRuns) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 20}};
    objwrite::UpdateWriter w;
    w.Create(4, kHero, RoadPlace(100.0f, 200.0f, 0.0f),
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 300},
                             {"UNIT_FIELD_MAXHEALTH", 300},
                             {"UNIT_FIELD_BYTES_0", 0x00010102},
                             {"PLAYER_BYTES_3", 1}}),
             1);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    RoadServers road(wc);
    m_world = &road.world;
    // The login server's reports go to the log-in screens' manager now.
    ASSERT_NE(EnterGame(road, [] { return CGlueMgr::LoginState() == LOGIN_STATE_DISCONNECTED; }), nullptr);

    ExpectAllSet("GAMEUIIMPORTS", GameUIEntries());
    ExpectAllSet("UNITNAMEIMPORTS", UnitNameEntries());
    ExpectAllSet("WORLDFRAMEIMPORTS", WorldFrameEntries());
    ExpectAllSet("SPELLUIIMPORTS", SpellEntries());
    ExpectAllSet("CHATHOOKS", ChatEntries());
    ExpectAllSet("maps", MapEntries());
    ExpectAllSet("UNITINTERACTIMPORTS", UnitInteractEntries());
    ExpectAllSet("UNITSPELLIMPORTS", UnitSpellEntries());
    ExpectAllSet("NETIMPORTS", NetEntries());
    // Every entry of every table the client fills, named above or not
    // (chat's entries may be null). The interface leaves the peers' chat line
    // and camera target (the first two) to its own chat and world frame.
    const std::vector<size_t> none;
    EXPECT_EQ(Entries(NetImports(), false), none) << "NETIMPORTS";
    EXPECT_EQ(Entries(AddOnImports(), false), none) << "ADDONIMPORTS";
    EXPECT_EQ(Entries(UnitReactionImports(), false), none) << "UNITREACTIONIMPORTS";
    EXPECT_EQ(Entries(UnitModuleImports(), false), none) << "UNITMODULEIMPORTS";
    EXPECT_EQ(Entries(NamePlateImports(), false), none) << "NAMEPLATEIMPORTS";
    EXPECT_EQ(Entries(WorldTextImports(), false), none) << "WORLDTEXTIMPORTS";
    EXPECT_EQ(Entries(CGUIMacros::Hooks(), false), none) << "MACROHOOKS";
    EXPECT_EQ(Entries(CGGameUI::Peers(), false), (std::vector<size_t>{0, 1})) << "GAMEUIPEERS";
    EXPECT_EQ(Entries(GameUIImports(), false), none) << "GAMEUIIMPORTS";
    EXPECT_EQ(Entries(PlayerNameImports(), false), none) << "UNITNAMEIMPORTS";
    EXPECT_EQ(Entries(WorldFrameImports(), false), none) << "WORLDFRAMEIMPORTS";
    EXPECT_EQ(Entries(SpellUIImports(), false), none) << "SPELLUIIMPORTS";
    EXPECT_EQ(Entries(MinimapImports(), false), none) << "MINIMAPIMPORTS";
    EXPECT_EQ(Entries(WorldMapImports(), false), none) << "WORLDMAPIMPORTS";
    EXPECT_EQ(Entries(TaxiMapImports(), false), none) << "TAXIMAPIMPORTS";
    EXPECT_EQ(Entries(UnitInteractImports(), false), none) << "UNITINTERACTIMPORTS";
    EXPECT_EQ(Entries(UnitSpellImports(), false), none) << "UNITSPELLIMPORTS";
    EXPECT_EQ(Entries(UnitEffectImports(), false), none) << "UNITEFFECTIMPORTS";
    EXPECT_EQ(Entries(SoundImports(), false), none) << "SOUNDIMPORTS";
    // The spell checks reach the spell book (which counts the bits of this
    // install's spells) and the game clock.
    uint32_t bits = 0xFFFFFFFFu;
    UnitSpellImports().knownSpellBits(&bits);
    EXPECT_NE(bits, 0xFFFFFFFFu);
    EXPECT_NE(UnitSpellImports().petSpells(), nullptr);
    // The units' skill and ability rows are the spell table's own.
    EXPECT_EQ(UnitSpellImports().raceClassInfo, &SpellTableLookupInfo);
    EXPECT_EQ(UnitSpellImports().ability, &SpellTableLookupAbility);
    EXPECT_EQ(UnitSpellImports().petAbility, &SpellTableLookupPetAbility);
    const ZynTime& clock = g_gameTime.Time();
    int32_t minutes = -1;
    const bool set = clock.m_hour >= 0 && clock.m_hour < 24 && clock.m_minute >= 0 && clock.m_minute < 60;
    EXPECT_EQ(UnitSpellImports().gameMinutesOfDay(&minutes), set);
    if (set) {
        EXPECT_EQ(minutes, clock.m_hour * 60 + clock.m_minute);
    }
    // The objects and spells set the cursor's mode and read its rows by name.
    EXPECT_NE(GameUIImports().setCursorMode, nullptr);
    EXPECT_NE(GameUIImports().cursorFromName, nullptr);
    // The world frame the interface declared is the world frame.
    ASSERT_NE(CGWorldFrame::s_currentWorldFrame, nullptr);
    EXPECT_EQ(static_cast<CSimpleFrame*>(CGWorldFrame::s_currentWorldFrame),
              SimpleFrameRegistryGetEntry("WorldFrame", 0));
    for (const char* step : {"InitializeGame:CGChat::InitializeGame", "InitializeGame:CGGuildInfo::InitializeGame",
                             "Initialize:CGChat::LoadChatSettings"}) {
        EXPECT_TRUE(Ran(step)) << step;
    }
    // The loading screen followed the interface's frames as they loaded.
    EXPECT_GT(LoadingScreenProgress(), 0.0f);
    // The friend list answers the server's lists while the game runs.
    EXPECT_TRUE(ClientServices_GetCurrent()->HasMessageHandler(CHATMSG_FRIEND_LIST));

    ASSERT_TRUE(LogIn(kHero, [] { return CGGameUI::IsInWorld(); }));
    for (const char* step : {"EnterWorld:CGChat::EnterWorld", "EnterWorld:CGInputControl::Reset"}) {
        EXPECT_TRUE(Ran(step)) << step;
    }
    // An object's chat line reaches the scripts under the game's own event.
    GameUIAddChatMessage("The seams hold.", CHAT_MSG_SYSTEM);
    ASSERT_TRUE(Pump([] { return Global("SeamsHeard") != "<none>"; }));
    EXPECT_EQ(Global("SeamsHeard"), "CHAT_MSG_SYSTEM The seams hold.");
    // The chat knows whether the player is dead, and a camping answer of
    // the server reaches the scripts by its event's name.
    EXPECT_FALSE(ChatHooks().isDeadOrGhost());
    NetImports().signalEvent("PLAYER_CAMPING");
    ASSERT_TRUE(Pump([] { return Global("SeamsCamped") != "<none>"; }));
    EXPECT_EQ(Global("SeamsCamped"), "PLAYER_CAMPING");
    // A unit's title takes the interface's own template; a key the
    // interface lacks keeps the built-in text.
    FrameScript_Execute("UNITNAME_TITLE = \"[%s]\"", "seams");
    EXPECT_STREQ(PlayerNameText("UNITNAME_TITLE"), "[%s]");
    EXPECT_STREQ(PlayerNameText("XP"), "XP");
    // The add-on loader read the add-on's own key binding.
    FrameScript_Execute("SeamsBound = 'no' for i = 1, GetNumBindings() do "
                        "if GetBinding(i) == 'SEAMS_WAVE' then SeamsBound = 'yes' end end",
                        "seams");
    EXPECT_EQ(Global("SeamsBound"), "yes");
    // The objects see the world frame's camera, which follows the player.
    uint64_t followed = 0;
    EXPECT_TRUE(GameUIActiveCamera(&followed));
    EXPECT_EQ(followed, kHero);
    // The unit effects rank their effects from the player the camera follows.
    NVeltrax::C3Vector reference;
    ASSERT_NE(UnitEffectImports().cameraReference, nullptr);
    ASSERT_TRUE(UnitEffectImports().cameraReference(&reference));
    EXPECT_EQ(reference.x, 100.0f);
    EXPECT_EQ(reference.y, 200.0f);
    // The combat log's script function is one the scripts can call.
    FrameScript_Execute("SeamsToggle = type(ToggleCombatLogFileWrite)", "seams");
    EXPECT_EQ(Global("SeamsToggle"), "function");

    // The sound system hears the player and its objects where they stand:
    // the table it was handed as the client started it.
    const SOUNDIMPORTS& sound = SoundImports();
    NVeltrax::C3Vector position;
    ASSERT_NE(sound.objectPosition, nullptr);
    EXPECT_FALSE(sound.objectPosition(0xF130000000000999ull, &position));
    ASSERT_TRUE(sound.objectPosition(kHero, &position));
    EXPECT_EQ(position.x, 100.0f);
    EXPECT_EQ(position.y, 200.0f);
    int32_t race = -1;
    int32_t sex = -1;
    ASSERT_NE(sound.activePlayer, nullptr);
    ASSERT_TRUE(sound.activePlayer(&position, &race, &sex));
    EXPECT_EQ(position.x, 100.0f);
    EXPECT_EQ(race, 2);
    EXPECT_EQ(sex, 1);
    ASSERT_NE(sound.playerInsideBuilding, nullptr);
    EXPECT_FALSE(sound.playerInsideBuilding());
    ASSERT_NE(sound.queryLiquidSounds, nullptr);
    ASSERT_NE(sound.glueScreensActive, nullptr);
    EXPECT_FALSE(sound.glueScreensActive());

    // The game's console toggles the player's drawing while a world frame stands.
    const int32_t drawn = Player_C_GetPlayerRender();
    EXPECT_EQ(ConsoleCommandExecute("showplayer", 0), 1);
    EXPECT_NE(Player_C_GetPlayerRender(), drawn);
    ConsoleCommandExecute("showplayer", 0);
    EXPECT_EQ(Player_C_GetPlayerRender(), drawn);

    ClientDestroyGame(0, 0, 0);
    for (const char* step : {"LeaveWorld:CGChat::LeaveWorld", "ShutdownGame:CGChat::ShutdownGame",
                             "ShutdownGame:CGGuildInfo::ShutdownGame"}) {
        EXPECT_TRUE(Ran(step)) << step;
    }
    EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(CHATMSG_FRIEND_LIST));
    ExpectAllClear("UNITNAMEIMPORTS", UnitNameEntries());
    ExpectAllClear("WORLDFRAMEIMPORTS", WorldFrameEntries());
    ExpectAllClear("SPELLUIIMPORTS", SpellEntries());
    ExpectAllClear("CHATHOOKS", ChatEntries());
    ExpectAllClear("maps", MapEntries());
    ExpectAllClear("UNITINTERACTIMPORTS", UnitInteractEntries());
    ExpectAllClear("UNITSPELLIMPORTS", UnitSpellEntries());
    ExpectAllClear("NETIMPORTS", NetEntries());
    EXPECT_EQ(Entries(PlayerNameImports(), true), none) << "UNITNAMEIMPORTS";
    EXPECT_EQ(Entries(WorldFrameImports(), true), none) << "WORLDFRAMEIMPORTS";
    EXPECT_EQ(Entries(SpellUIImports(), true), none) << "SPELLUIIMPORTS";
    EXPECT_EQ(Entries(ChatHooks(), true), none) << "CHATHOOKS";
    EXPECT_EQ(Entries(MinimapImports(), true), none) << "MINIMAPIMPORTS";
    EXPECT_EQ(Entries(WorldMapImports(), true), none) << "WORLDMAPIMPORTS";
    EXPECT_EQ(Entries(UnitInteractImports(), true), none) << "UNITINTERACTIMPORTS";
    EXPECT_EQ(Entries(UnitSpellImports(), true), none) << "UNITSPELLIMPORTS";
    EXPECT_EQ(Entries(UnitReactionImports(), true), none) << "UNITREACTIONIMPORTS";
    EXPECT_EQ(Entries(UnitModuleImports(), true), none) << "UNITMODULEIMPORTS";
    EXPECT_EQ(Entries(NamePlateImports(), true), none) << "NAMEPLATEIMPORTS";
    EXPECT_EQ(Entries(WorldTextImports(), true), none) << "WORLDTEXTIMPORTS";
    EXPECT_EQ(Entries(CGUIMacros::Hooks(), true), none) << "MACROHOOKS";
    // The combat log's script function left with the game.
    FrameScript_Execute("SeamsToggle = type(ToggleCombatLogFileWrite)", "seams");
    EXPECT_EQ(Global("SeamsToggle"), "nil");
    ClientServices_Disconnect();
}

}  // namespace
