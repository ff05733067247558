// Game entry and exit, world transfers and the client's world messages.

#include "app/ClientGame.h"

#include <cstdio>
#include <cstring>

#include "app/ClientCommands.h"
#include "app/ClientInit.h"
#include "app/GameTime.h"
#include "app/SoundScripts.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/framework/Framework.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "textures/Textures.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"

int32_t g_playerKillingAllowed = 0;

namespace {

bool s_gameLoaded = false;
// A world was entered or changed and its first frame is not traced yet.
bool s_worldFramePending = false;
// Its first frame is traced, not yet its first frame drawn with every
// texture in; and whether every texture was in as this paint began.
bool s_worldTexturesPending = false;
bool s_texturesInBefore = false;
// The world entered has not yet been drawn once while the loading screen
// covers it (its draw states warmed); while it is, the loading screen stays
// whoever asks it away; and the screen was asked away before that warming,
// which the next idle pass makes first.
bool s_worldWarmPending = false;
bool s_holdLoadingScreen = false;
bool s_loadingScreenAsked = false;

struct PendingWorld {
    uint32_t mapId = 0;
    NVeltrax::C3Vector position;
    float facing = 0.0f;
    char directory[260] = {};
};
PendingWorld s_pending;
uint32_t s_startMapId = 0;
NVeltrax::C3Vector s_startPosition;

constexpr float kDegrees = 57.29578f;
constexpr uint32_t kEventTimePlayed = 231;  // TIME_PLAYED_MSG

// The map's directory name, or false for a map id without a record.
bool MapDirectory(uint32_t mapId, char* out, uint32_t size) {
    const MapRec* rec = g_mapDB.GetRecord(int32_t(mapId));
    if (rec == nullptr || rec->m_Directory == nullptr) {
        return false;
    }
    QStrCopy(out, rec->m_Directory, size);
    return true;
}

// A new object manager for the current connection, made current and
// listening to the object messages.
void CreateObjectManager() {
    ClientConnection* connection = ClientServices_GetCurrent();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
    ClntObjMgrSetCurrent(mgr);
    if (connection != nullptr) {
        connection->SetObjMgr(mgr);
    }
    ClntObjMgrSetNet(connection);
    ClntObjMgrSetCurrent(mgr);
    ClntObjMgrInitialize();
}

void StartMovement() {
    char name[260];
    MovementBuildLogFileName(name, sizeof name);
    MovementInitialize(name);
}

// Loads the map about a position, and with it the textures its first view
// shows that its frames would ask for only as they draw them.
void LoadWorld(const char* directory, uint32_t mapId, const NVeltrax::C3Vector& position) {
    CWorld::LoadMap(directory, int32_t(mapId), position, nullptr);
    CWorld::RequestViewTextures();
    AsyncFileReadWaitAll();
}

// LoadWorld with the loading screen following it: the main loop stands
// still while the map loads, so the screen paints itself from the loaders'
// progress.
void LoadWorldWithProgress(const char* directory, uint32_t mapId, const NVeltrax::C3Vector& position) {
    CWorld::SetLoadProgressCallback(LoadingScreenWorldCallback, nullptr);
    AsyncFileReadProgressCallback(LoadingScreenAsyncCallback, nullptr);
    LoadWorld(directory, mapId, position);
    CWorld::SetLoadProgressCallback(nullptr, nullptr);
    AsyncFileReadProgressCallback(nullptr, nullptr);
}

void LoadMapAt(uint32_t mapId, const NVeltrax::C3Vector& position) {
    char directory[260];
    if (!MapDirectory(mapId, directory, sizeof directory)) {
        // A map the tables do not know: the map id comes from the server's
        // character list, and what a server sends never ends the client; the
        // world stays empty and the game runs.
        ConsoleWriteA("Bad zone ID %i", COLOR_T(3), int(mapId));
        return;
    }
    LoadWorldWithProgress(directory, mapId, position);
}

// No texture waits for room or is being read, nor any other file.
bool AllTexturesIn() { return TextureAllLoaded() != 0 && AsyncFileReadIsReading() == 0; }

// Before the first frame of a world entered, once the loading screen has
// gone: the minimap asks for its tiles about the player, and the loads in
// flight (the objects' models and skins, the world's textures) finish, so
// that the frame that replaces the loading screen draws with them.
void PrepareFirstWorldFrame() {
    CGMinimapFrame::PrepareTiles();
    AsyncFileReadWaitAll();
}

bool WorldWarmPending() {
    return s_worldWarmPending && s_worldFramePending && g_theGxDevicePtr != nullptr && CSimpleTop::s_instance != nullptr;
}

// Once, as the world entered is there under the loading screen: the loads in
// flight finish and the game interface, the world frame in it, draws once
// with the device warming (each draw its first primitive over one pixel),
// so that the driver builds the programs of their draw states (the units'
// models, their shadows, the minimap's tiles, the sky, the water, the
// portraits) and takes the textures in while the screen still shows; the
// frame that replaces it, a paint later, builds none. Only the drawing
// runs: the interface's scripts get no extra update. The pixel is cleared
// before the loading screen paints. False when there was nothing to draw.
bool WarmWorldDrawStates() {
    if (!WorldWarmPending()) {
        return false;
    }
    s_worldWarmPending = false;
    PrepareFirstWorldFrame();
    s_holdLoadingScreen = true;  // the player drawn under it would take it away
    float saved[6];
    GxXformViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxDevSetWarming(1);
    CLayoutFrame::ResizeAllPending();
    CSimpleTop::s_instance->OnLayerRender();
    GxDevSetWarming(0);
    GxXformSetViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    GxSceneClear(3);
    s_holdLoadingScreen = false;
    return true;
}

// The game's own request to take the loading screen away (the active player
// in the world, a unit's transport loaded, a cinematic): before the warming
// it waits for the idle pass that makes it.
void DisableLoadingScreen() {
    if (s_holdLoadingScreen) {
        return;
    }
    if (WorldWarmPending() && LoadingScreenDrawing()) {
        s_loadingScreenAsked = true;
        return;
    }
    LoadingScreenDisable();
}

// The game clock as the world's day and night reads it.
bool GameClockForDayNight(int32_t* minuteOfDay, float* dayProgression, float* daysSinceEpoch) {
    const ZynTime& time = g_gameTime.Time();
    if (time.m_hour < 0 || time.m_minute < 0) {
        return false;
    }
    *minuteOfDay = time.GetHourAndMinutes();
    *dayProgression = g_gameTime.GameTimeGetDayProgression();
    *daysSinceEpoch = static_cast<float>(time.GetDaysSinceEpoch());
    return true;
}

// --- the client's world messages ------------------------------------------

int ReceiveObjectPosition(void*, uint32_t, uint32_t, CDataStore* msg) {
    float x = 0, y = 0, z = 0, facing = 0;
    msg->Get(x, y, z, facing);
    ConsoleWriteA("%g, %g, %g, %g", COLOR_T(0), double(x), double(y), double(z), double(facing * kDegrees));
    return 1;
}

int ReceiveObjectRotation(void*, uint32_t, uint32_t, CDataStore* msg) {
    float facing = 0, anchor = 0;
    msg->Get(facing, anchor);
    ConsoleWriteA("facing: %g degrees, anchor: %g degrees", COLOR_T(0), double(facing * kDegrees),
                  double(anchor * kDegrees));
    return 1;
}

int MovementLoggingHandler(void*, uint32_t, uint32_t, CDataStore*) {
    if (MovementToggleLogging()) {
        SysMsgAdd("MOVEMENT|Movement logging started", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
        if (CGUnit_C::m_activeMover != 0) {
            MovementLogWrite("Local mover guid (0x%016llX)\n", (unsigned long long)CGUnit_C::m_activeMover);
        }
    } else {
        SysMsgAdd("MOVEMENT|Movement logging stopped", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
    }
    return 1;
}

int MovementFallLoggingHandler(void*, uint32_t, uint32_t, CDataStore*) {
    if (MovementToggleFallLogging()) {
        SysMsgAdd("MOVEMENT|Movement fall logging started", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
        if (CGUnit_C::m_activeMover != 0) {
            MovementFallLogWrite("Local mover guid (0x%016llX)\n", (unsigned long long)CGUnit_C::m_activeMover);
        }
        // The player's target, whoever moves (a possessed unit, or no one).
        const uint64_t player = ClntObjMgrGetActivePlayer();
        CGObject_C* object = player != 0 ? OBJECT_PTR(player) : nullptr;
        if (object != nullptr && object->IsA(TYPE_UNIT)) {
            MovementFallLogWrite("Local target guid (0x%016llX)\n",
                                 (unsigned long long)static_cast<CGUnit_C*>(object)->GetLocalTarget());
        }
    } else {
        SysMsgAdd("MOVEMENT|Movement fall logging stopped", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
    }
    return 1;
}

int NotifyHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    char text[256];
    msg->GetString(text, sizeof text);
    ConsoleWriteA("Notification received: %s", COLOR_T(3), text);
    return 1;
}

void FormatPlayed(char* out, size_t size, int32_t seconds) {
    int32_t s = seconds < 0 ? 0 : seconds;
    std::snprintf(out, size, "%dd %dh %dm %ds", s / 86400, (s % 86400) / 3600, (s % 3600) / 60, s % 60);
}

int PlayedTimeHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t total = 0, level = 0;
    msg->Get(total, level);
    char a[64], b[64];
    FormatPlayed(a, sizeof a, total);
    FormatPlayed(b, sizeof b, level);
    ConsoleWrite("Time played:", COLOR_T(0));
    ConsoleWriteA("Total: %s", COLOR_T(0), a);
    ConsoleWriteA("Level: %s", COLOR_T(0), b);
    if (FrameScript_GetEventCount() > kEventTimePlayed) {  // the interface's events exist
        FrameScript_SignalEvent(kEventTimePlayed, "%d%d", int(total), int(level));
    }
    return 1;
}

int ReadPendingWorld(CDataStore* msg) {
    msg->Get(s_pending.mapId);
    msg->Get(s_pending.position.x, s_pending.position.y, s_pending.position.z, s_pending.facing);
    return !msg->IsOverrun();
}

int LoadNewWorldTimer(const void*, void*) {
    LoadNewWorld(1);
    return 1;
}

int NewWorldHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    PendingWorld before = s_pending;
    if (!ReadPendingWorld(msg) || !msg->IsRead()) {
        s_pending = before;
        ConsoleWrite("Bad SMSG_NEW_WORLD\n", COLOR_T(0));
        msg->Reset();
        return 1;
    }
    if (!MapDirectory(s_pending.mapId, s_pending.directory, sizeof s_pending.directory)) {
        ConsoleWrite("Bad SMSG_NEW_WORLD zoneID\n", COLOR_T(0));
        return 0;
    }
    ClientSetTimer(0, LoadNewWorldTimer, nullptr);
    return 1;
}

int ClientVerifyWorld(void*, uint32_t, uint32_t, CDataStore* msg) {
    PendingWorld read;
    msg->Get(read.mapId);
    msg->Get(read.position.x, read.position.y, read.position.z, read.facing);
    if (msg->IsOverrun() || ClntObjMgrGetCurrent() == nullptr || read.mapId == ClntObjMgrGetMapID()) {
        return 1;
    }
    if (!MapDirectory(read.mapId, read.directory, sizeof read.directory)) {
        ConsoleWrite("Bad SMSG_NEW_WORLD zoneID\n", COLOR_T(0));
        return 0;
    }
    s_pending = read;
    LoadNewWorld(0);
    return 1;
}

int TransferPendingHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t mapId = 0;
    msg->Get(mapId);
    uint32_t entry = 0;
    int32_t value = -1;
    if (msg->Remaining() != 0) {
        msg->Get(entry, value);
    }
    ConsoleWrite("World transfer pending...", COLOR_T(0));
    if (msg->IsOverrun()) {
        return 1;
    }
    // Nothing the player holds or aims at crosses the teleport.
    CGGameUI::ClearClientControls();
    if (entry != 0 && value != -1) {
        LoadingScreenEnableShip(entry, value, mapId);
    } else {
        LoadingScreenEnable(mapId);
    }
    return 1;
}

// The old world stays: the loading screen stops covering it.
int TransferAbortedHandler(void*, uint32_t, uint32_t, CDataStore*) {
    ConsoleWrite("World transfer aborted...", COLOR_T(0));
    LoadingScreenDisable();
    return 1;
}

struct HANDLERROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
// The client's world messages, in registration order.
const HANDLERROW kHandlers[] = {
    {5, ReceiveObjectPosition},        {7, ReceiveObjectRotation},   {47, DebugAIStateHandler},
    {3, LookupResultsHandler},         {196, MovementLoggingHandler}, {200, MovementFallLoggingHandler},
    {62, NewWorldHandler},             {457, NotifyHandler},         {459, PlayedTimeHandler},
    {63, TransferPendingHandler},      {64, TransferAbortedHandler}, {564, ClientVerifyWorld},
};
const uint32_t kClearedHandlers[] = {5, 7, 150, 259, 47, 3, 196, 200, 62, 457, 459, 63, 64, 153, 155, 564};

// Game entry, in order. A row without a function is the place of a
// subsystem still to come.
const CLIENTSTEP kGameStart[] = {
    {"GxMasterEnableSet",
     [] {
         if (g_theGxDevicePtr != nullptr) {
             GxMasterEnableSet(GxMasterEnable_Fog, 1);
         }
     }},
    {"g_playerKillingAllowed", [] { g_playerKillingAllowed = ClientServices_GetSelectedRealm()->type; }},
    {"AccountDataInitialize", [] { AccountDataInitialize(); }},
    {"ClntObjMgrInitializeShared", [] { ClntObjMgrInitializeShared(); }},
    {"ClntObjMgrCreate", [] { CreateObjectManager(); }},
    {"ClntObjMgrSetMapID", [] { ClntObjMgrSetMapID(s_startMapId); }},
    {"CGUnit_C::ClientInitialize", [] { CGUnit_C::ClientInitialize(); }},
    {"SndInterfaceWorldInitialize", [] { SndInterfaceWorldInitialize(); }},
    {"CGGameUI::InitializeGame",
     [] {
         GAMEUIPEERS peers;
         peers.gameTime = [](int32_t* hour, int32_t* minute) {
             const ZynTime& time = g_gameTime.Time();
             *hour = time.m_hour;
             *minute = time.m_minute;
         };
         peers.gameClock = GameClockForDayNight;
         peers.frameLoadProgress = LoadingScreenXMLCallback;
         peers.registerSoundScriptFunctions = SoundRegisterScriptFunctions;
         peers.unregisterSoundScriptFunctions = SoundUnregisterScriptFunctions;
         peers.loadingScreenSetTransparent = [](int transparent) { LoadingScreenSetTransparent(transparent != 0); };
         peers.loadingScreenDisable = DisableLoadingScreen;
         peers.loadingScreenDrawing = LoadingScreenDrawing;
         CGGameUI::SetPeers(&peers);
         CGGameUI::InitializeGame();
     }},
    {"CGWorldFrame::GetActiveCamera", [] { WorldFrameEnterGame(s_startPosition); }},
    {"PlayerNameInitialize", [] { PlayerNameInitialize(); }},
    {"WeaponTrailsInitialize", nullptr},
    {"CGObject_C::Initialize", [] { CGObject_C::Initialize(); }},
    {"SpellTableInitialize", [] { SpellTableInitialize(); }},
    {"CGUnit_C::Initialize",
     [] {
         UNITMODULEIMPORTS imports;
         imports.spellInitialize = Spell_C_Initialize;
         imports.spellDestroy = Spell_C_Destroy;
         UnitModuleSetImports(&imports);
         CGUnit_C::Initialize();
     }},
    {"CGGameObject_C::Initialize", [] { CGGameObject_C::Initialize(); }},
    {"PlayerClientInitialize", [] { PlayerClientInitialize(); }},
    {"CGPlayer_C::Initialize", [] { CGPlayer_C::Initialize(); }},
    {"CGItem_C::Initialize", [] { CGItem_C::Initialize(); }},
    {"CGContainer_C::Initialize", [] { CGContainer_C::Initialize(); }},
    {"CGCorpse_C::Initialize", [] { CGCorpse_C::Initialize(); }},
    {"CGDynamicObject_C::Initialize", [] { CGDynamicObject_C::Initialize(); }},
    {"LootInitialize", LootInitialize},
    {"TaxiMapInitialize", [] { TaxiMapInitialize(); }},
    {"FriendList::Initialize", [] { FriendList::Initialize(); }},
    {"SmartScreenRectClearAllGrids", [] { SmartScreenRectClearAllGrids(); }},
    {"Trade_C_Initialize", Trade_C_Initialize},
    {"MovementInitialize", [] { StartMovement(); }},
    {"MovementIdleMoveUnits", [] { EventRegisterEx(EVENT_ID_IDLE, MovementIdleMoveUnits, nullptr, 2.0f); }},
    {"ClientIdle", [] { EventRegisterEx(EVENT_ID_IDLE, ClientIdle, nullptr, 0.0f); }},
    {"ClientInitializeGameTime", [] { ClientInitializeGameTime(); }},
    {"InstallGameConsoleCommands", [] { InstallGameConsoleCommands(); }},
    {"ClientServices_SetMessageHandler",
     [] {
         for (const HANDLERROW& row : kHandlers) {
             ClientServices_SetMessageHandler(row.id, row.handler, nullptr);
         }
     }},
    {"ViolenceLevelsInitialize",
     [] {
         CVar::Register("violenceLevel", "Sets the violence level of the game", 0, "2", nullptr, 5, false, nullptr);
     }},
    {"CWorld::LoadMap", [] { LoadMapAt(s_startMapId, s_startPosition); }},
    {"ShadowPrepare", [] { WorldFramePrepareShadows(s_startPosition); }},
};

// Game exit, in order.
const CLIENTSTEP kGameStop[] = {
    {"ClientIdle", [] { EventUnregister(EVENT_ID_IDLE, ClientIdle); }},
    {"ClientServices_ClearMessageHandler",
     [] {
         for (uint32_t id : kClearedHandlers) {
             ClientServices_ClearMessageHandler(id);
         }
     }},
    {"UninstallGameConsoleCommands", [] { UninstallGameConsoleCommands(); }},
    {"Trade_C_Destroy", Trade_C_Destroy},
    {"FriendList::Destroy", [] { FriendList::Destroy(); }},
    {"TaxiMapShutdown", [] { TaxiMapShutdown(); }},
    {"AreaListShutdown", [] { AreaListShutdown(); }},
    {"WorldTextClearStrings", [] { WorldTextClearStrings(); }},
    {"CGItem_C::Shutdown",
     [] {
         CGItem_C::Shutdown();
         CGCorpse_C::Shutdown();
         CGPlayer_C::InventoryMovesShutdown();
     }},
    {"CGPlayer_C::Shutdown", [] { CGPlayer_C::Shutdown(); }},
    {"PlayerClientShutdown", [] { PlayerClientShutdown(); }},
    {"LootDestroy", LootDestroy},
    {"SpellTableDestroy", [] { SpellTableDestroy(); }},
    {"CGUnit_C::Shutdown",
     [] {
         CGUnit_C::Shutdown();
         UnitModuleSetImports(nullptr);
     }},
    {"CGGameObject_C::Shutdown", [] { CGGameObject_C::Shutdown(); }},
    {"CGObject_C::Shutdown", [] { CGObject_C::Shutdown(); }},
    {"ClntObjMgrDestroy", [] { ClntObjMgrDestroy(); }},
    {"MovementDestroy", [] { MovementDestroy(); }},
    {"MovementIdleMoveUnits", [] { EventUnregister(EVENT_ID_IDLE, MovementIdleMoveUnits); }},
    {"CGUnit_C::PostShutdown",
     [] {
         CGUnit_C::NamePlateShutdown();
         CGUnit_C::PostShutdown();
     }},
    {"ViolenceLevelsShutdown", [] { ViolenceLevelsShutdown(); }},
    {"ClientDestroyGameTime", [] { ClientDestroyGameTime(); }},
    {"CWorld::UnloadMap", [] { CWorld::UnloadMap(); }},
    {"WeaponTrailsShutdown", [] { WeaponTrailsShutdown(); }},
    {"PlayerNameShutdown", [] { PlayerNameShutdown(); }},
    {"CGWorldFrame::SetCameraTarget", [] { WorldFrameLeaveGame(); }},
    {"CGGameUI::ShutdownGame", [] { CGGameUI::ShutdownGame(); }},
    {"SndInterfaceWorldDestroy", [] { SndInterfaceWorldDestroy(); }},
    {"ClntObjMgrDestruct", [] { ClntObjMgrDestruct(ClntObjMgrGetCurrent()); }},
    {"ClntObjMgrDestroyShared", [] { ClntObjMgrDestroyShared(); }},
    {"AccountDataDestroy", [] { AccountDataDestroy(); }},
};

}  // namespace

/// The AI state lines of a unit the game tooltip asked for; the texts are
/// read whether or not the tooltip waits for them, so the message is
/// consumed either way. A count the message cannot hold ends at its end.
int DebugAIStateHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    int32_t count = 0;
    msg->Get(guid, count);
    CGTooltip* tooltip = CGTooltip::GetGameTooltip();
    const bool waiting = tooltip != nullptr && guid != 0 && tooltip->DebugGUID() == guid;
    for (int32_t i = 0; i < count && !msg->IsOverrun(); ++i) {
        char text[128];
        msg->GetString(text, sizeof text);
        if (waiting && !msg->IsOverrun()) {
            tooltip->AddLine(text, nullptr, 0);
        }
    }
    if (waiting) {
        tooltip->CalculateSize();
        tooltip->SetDebugGUID(0);
    }
    return 1;
}

/// The answer to a lookup: one line per record, to the console and the
/// debug output. A count the message does not hold is refused whole.
int LookupResultsHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    constexpr uint32_t kRecordBytes = 196;
    constexpr uint32_t kTextBytes = 64;
    uint32_t count = 0;
    msg->Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (count == 0) {
        ConsoleWrite("No results", COLOR_T(0));
        return 1;
    }
    if (count > msg->Remaining() / kRecordBytes) {
        return 1;
    }
    const void* results = nullptr;
    msg->GetDataInSitu(results, count * kRecordBytes);
    if (results == nullptr) {
        return 1;
    }
    const uint8_t* record = static_cast<const uint8_t*>(results);
    for (uint32_t i = 0; i < count; ++i, record += kRecordBytes) {
        // Each text is cut at its field, terminated or not.
        char texts[3][kTextBytes + 1];
        for (uint32_t t = 0; t < 3; ++t) {
            std::memcpy(texts[t], record + 4 + t * kTextBytes, kTextBytes);
            texts[t][kTextBytes] = '\0';
        }
        char line[16 + 3 * (kTextBytes + 3)];
        QStrPrintf(line, sizeof line, "[%.04d] \"%s\" \"%s\" %s", int32_t(QLoadU32(record)), texts[0], texts[1],
                   texts[2]);
        ConsoleWrite(line, COLOR_T(0));
        QOutputDebugString("%s\n", line);
    }
    return 1;
}

const CLIENTSTEP* ClientGameStartSteps(uint32_t* count) {
    *count = sizeof kGameStart / sizeof kGameStart[0];
    return kGameStart;
}

const CLIENTSTEP* ClientGameStopSteps(uint32_t* count) {
    *count = sizeof kGameStop / sizeof kGameStop[0];
    return kGameStop;
}

/// Enters the world on a map at a position.
bool ClientInitializeGame(uint32_t mapId, const NVeltrax::C3Vector& position) {
    if (s_gameLoaded || ClientServices_GetSelectedRealm() == nullptr || ClientServices_GetCurrent() == nullptr) {
        return false;
    }
    s_startMapId = mapId;
    s_startPosition = position;
    ClientRunSteps("ClientInitializeGame", kGameStart, sizeof kGameStart / sizeof kGameStart[0]);
    s_gameLoaded = true;
    s_worldFramePending = true;
    s_worldWarmPending = true;
    s_loadingScreenAsked = false;
    return true;
}

/// Leaves the world; with `resume` the glue screens come back on the
/// character or the log-in screen.
void ClientDestroyGame(int toCharacterSelection, int resume, int idle) {
    if (!s_gameLoaded) {
        return;
    }
    ClientRunSteps("ClientDestroyGame", kGameStop, sizeof kGameStop / sizeof kGameStop[0]);
    s_gameLoaded = false;
    CGlueMgr::GameDestroyed(toCharacterSelection, resume, idle);
}

bool ClientIsGameLoaded() { return s_gameLoaded; }

/// After each paint: traces the first frame of a world entered that the
/// loading screen no longer covers, and the first one drawn with every
/// texture in: none was waiting or being read as its paint began, and none
/// it asked for is still being read now.
void ClientTraceWorldFrame() {
    if (s_worldFramePending && s_gameLoaded && !LoadingScreenDrawing()) {
        s_worldFramePending = false;
        s_worldTexturesPending = true;
        ClientTraceStep("ClientGame", "first world frame");
    }
    if (s_worldTexturesPending && s_gameLoaded && s_texturesInBefore && AllTexturesIn()) {
        s_worldTexturesPending = false;
        ClientTraceStep("ClientGame", "world frame with every texture in");
    }
}

/// The game clock's tick and the player's zone update on every idle event,
/// and before the first frame of a world entered the end of its loads.
/// The units' displays, the missiles and the unit effects are the world
/// frame's, once per drawn frame: a second pass here would see a unit drawn
/// in every frame as one that stopped being drawn.
int ClientIdle(const void* data, void* param) {
    ClientGameTimeTickHandler(data, param);
    if (ClntObjMgrGetCurrent() != nullptr) {
        Player_C_ZoneUpdateHandler();
        // The world is there once the active player is: the loading screen
        // stops covering it and eating the input. On a transport the
        // player's own display work takes it down once the transport's world
        // object is there.
        const uint64_t active = ClntObjMgrGetActivePlayer();
        if (LoadingScreenDrawing() && active != 0) {
            CGObject_C* player = OBJECT_PTR(active);
            if (player == nullptr || !player->IsA(TYPE_UNIT) ||
                static_cast<CGUnit_C*>(player)->m_move.m_transport == 0) {
                s_loadingScreenAsked = true;
            }
        }
    }
    // The screen goes a pass after the warming, that pass's paint between.
    if (s_loadingScreenAsked && !WarmWorldDrawStates()) {
        s_loadingScreenAsked = false;
        if (LoadingScreenDrawing()) {
            LoadingScreenDisable();
        }
    }
    if (s_worldFramePending && s_gameLoaded && !LoadingScreenDrawing()) {
        PrepareFirstWorldFrame();
    }
    if (s_worldFramePending || s_worldTexturesPending) {
        s_texturesInBefore = AllTexturesIn();  // the paint follows the idle event
    }
    return 1;
}

/// Rebuilds the object manager, the movement module and the map on the
/// pending world, puts the camera at the pending place and hands the player
/// the controls again.
void LoadNewWorld(int acknowledge) {
    ClientServices_CharacterSetInGame(0);
    CWorld::UnloadMap();
    MovementDestroy();
    EventUnregister(EVENT_ID_IDLE, MovementIdleMoveUnits);
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(ClntObjMgrGetCurrent());
    Spell_C_ClearCooldowns();
    CreateObjectManager();
    StartMovement();
    EventRegisterEx(EVENT_ID_IDLE, MovementIdleMoveUnits, nullptr, 2.0f);
    ClntObjMgrSetMapID(s_pending.mapId);
    LoadWorldWithProgress(s_pending.directory, s_pending.mapId, s_pending.position);
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        camera->m_position = s_pending.position;
        camera->SetFacing(s_pending.facing, 0.0f, 0.0f);
    }
    CGGameUI::OnClientControlChanged(1);
    s_worldFramePending = true;
    s_worldWarmPending = true;
    if (acknowledge) {
        CDataStore msg;
        msg.Put(uint32_t(220));
        msg.Finalize();
        ClientServices_Send(&msg);
    }
}
