// The client context's start-up and shutdown, the cache-update timer and
// the client's timer wrappers.

#include "app/ClientInit.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/ClientCommands.h"
#include "app/ClientGame.h"
#include "app/GameTime.h"
#include "app/Shell.h"
#include "app/SoundImports.h"
#include "app/SoundScripts.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"

HEVENTCONTEXT g_clientEventContext = nullptr;

namespace {

constexpr uint32_t kCacheUpdateMs = 250;
constexpr float kLightBucketSize = 16.665f;

uint32_t s_cacheUpdateTimer = 0;

void AssertInteractive(int line) {
    if (!EventIsContextInteractive()) {
        QErrDisplayError(QERR_ASSERTION, "ClientInit", line, "EventIsContextInteractive()", false, 1);
    }
}

// How many start-up tables hold rows: every one, unless a file came with a
// wrong magic or no rows (such a table stays empty without stopping the
// start-up).
uint32_t LoadedStartupTables() {
    uint32_t loaded = 0;
#define CLIENTINIT_COUNT_LOADED(name, object, cols, row, assigned)              \
    if (DBTABLE_##name != DBTABLE_VideoHardware && g_##object##DB.IsLoaded()) { \
        ++loaded;                                                               \
    }
    CLIENTDB_CATALOGUE(CLIENTINIT_COUNT_LOADED)
#undef CLIENTINIT_COUNT_LOADED
    return loaded;
}

// Without its font the console screen still takes keys and keeps its lines,
// but draws nothing; say so rather than leave an empty window unexplained.
void ReportConsoleFont() {
    CONSOLESCREENSTATE state = {};
    ConsoleScreenGetState(state);
    if (state.font == nullptr) {
        std::fprintf(stderr, "Console screen: cannot open the font %s; the console is not drawn.\n",
                     state.fontPath != nullptr ? state.fontPath : "");
    }
}

// A character name by the rules of the language the tables are read in.
int ValidateNameForNet(const char* name) { return ValidateCharacterName(int32_t(CURRENT_LANGUAGE), name); }

void StartSound() {
    SOUNDIMPORTS imports = {};
    ClientFillSoundImports(imports);
    SoundSetImports(&imports);
    SndInterfaceInitialize();
}

void StopSound() {
    SndInterfaceDestroy();
    SoundSetImports(nullptr);
}

// The client context's own start, around the client subsystems. The screen
// layers' paint handler presents a frame on every paint event of the context.
const CLIENTSTEP kContextStart[] = {
    {"BaseInitializeContext", [] { BaseInitializeContext(); }},
    {"ObjectAllocInitialize", [] { ObjectAllocInitialize(); }},
    {"HeapUsageInitialize", [] { HeapUsageInitialize(); }},
    {"MenuShortcuts", [] { EventRegisterEx(EVENT_ID_KEYDOWN, MacClient::MenuShortcutHandler, nullptr, 1000.0f); }},
    {"ScrnInitialize", [] { ScrnInitialize(0); }},
    {"ConsoleScreenInitialize",
     [] {
         ConsoleScreenInitialize("Vaelmoor");
         ReportConsoleFont();
     }},
    {"ErrorFileLog",
     [] { CVar::Register("ErrorFileLog", nullptr, 0, "0", SysMsgErrorFileLogHandler, 0, false, nullptr); }},
    {"AsyncFileReadInitialize", [] { AsyncFileReadInitialize(); }},
    {"TextureInitialize", [] { TextureInitialize(); }},
    {"ModelInitialize", [] { ModelInitialize(); }},
    {"CacheUpdateTimer", [] { s_cacheUpdateTimer = ClientSetTimer(kCacheUpdateMs, CacheUpdateHandler, nullptr); }},
    {"ZynClientInit", [] { ZynClientInit(); }},
    {"run autoexec.xvr", [] { ConsoleCommandExecute("run autoexec.xvr", 0); }},
};

// The client subsystems, in start order: SysMsgInitialize and
// ZynSysMessageOutput::Initialize, ClientRegisterConsoleCommands,
// ClientDBInitialize, LoadingScreenInitialize, SndInterfaceInitialize,
// FrameScript_Initialize, FrameXML_RegisterDefault and
// CGGameUI::RegisterFrameFactories, GlueScriptEventsInitialize and
// ScriptEventsInitialize, CCharacterComponent::Initialize,
// ClientServices_Initialize, ZoneDebugInitialize, DBCache_RegisterHandlers
// and DBCache_Initialize, CWorld::Initialize, the light manager (bucket size
// 16.665), CGlueMgr::Initialize and SetScreen "login", InputControlInitialize
// and CameraInitialize, SpellVisualsInitialize, ValidateNameInitialize, and
// the network poll handler PollNet. Each joins with its subsystem; the
// tables come after the console commands and before the loading screen, the
// light manager after the world.
const CLIENTSTEP kClientStart[] = {
    {"CWorldParam::Initialize", [] { CWorldParam::Initialize(); }},
    {"SysMsgInitialize", [] { SysMsgInitialize(); }},
    {"ZynSysMessageOutput::Initialize",
     [] {
         // The messages draw with stock font 1. Without a font they are
         // still logged, only not shown.
         if (!ZynSysMessageOutput::Initialize(ScrnGetStockFont(1))) {
             std::fprintf(stderr,
                          "System messages: cannot open the font Fonts\\DejaVuSans.ttf; "
                          "messages are not shown on screen.\n");
         }
     }},
    {"ClientRegisterConsoleCommands", [] { ClientRegisterConsoleCommands(); }},
    {"ClientDBInitialize",
     [] {
         // A missing or malformed table is a fatal report naming its file.
         ClientDBInitialize();
         QOutputDebugString("ClientDBInitialize: %u of %u tables loaded\n", LoadedStartupTables(), NUM_STARTUP_TABLES);
     }},
    {"LoadingScreenInitialize", [] { LoadingScreenInitialize(); }},
    // The sound settings always; with `nosound` nothing else of the sound.
    {"SndInterfaceInitialize", [] { StartSound(); }},
    // The interface engine's script state and its frame kinds.
    {"FrameScript_Initialize",
     [] {
         FrameScript_Initialize();
         SoundRegisterScriptFunctions();
     }},
    {"FrameXML_RegisterDefault",
     [] {
         FrameXML_RegisterDefault();
         CGGameUI::RegisterFrameFactories();
     }},
    {"GlueScriptEventsInitialize", [] { GlueScriptEventsInitialize(); }},
    {"ScriptEventsInitialize", [] { ScriptEventsInitialize(); }},
    {"SimpleRegionsInitialize", [] { SimpleRegionsInitialize(); }},
    // The character appearance's variation index; without the race and
    // section tables no character is dressed (the message says why).
    {"CCharacterComponent::Initialize", [] { CCharacterComponent::Initialize(); }},
    {"ClientServices_Initialize",
     [] {
         NetSetImports(&ClientNetImports());
         ClientServices_Initialize(nullptr);
         ClientServices_SetReportGameLines(ClientReportGameLines);
     }},
    {"ZoneDebugInitialize", [] { ZoneDebugInitialize(); }},
    {"DBCache_RegisterHandlers", [] { DBCache_RegisterHandlers(); }},
    {"DBCache_Initialize", [] { DBCache_Initialize(); }},
    {"CWorld::Initialize", [] { CWorld::Initialize(); }},
    {"GxuLightInitialize",
     [] {
         GxuLightInitialize();
         GxuLightBucketSizeSet(kLightBucketSize);
     }},
    // The glue screens start on the log-in screen and enter the world
    // through the shell's game start.
    {"CGlueMgr::Initialize",
     [] {
         GlueSetImports(&ClientGlueImports());
         CGlueMgr::Initialize();
         CGlueMgr::SetScreen("login");
     }},
    {"InputControlInitialize", [] { InputControlInitialize(); }},
    {"CameraInitialize", [] { CameraInitialize(); }},
    {"SpellVisualsInitialize", [] { SpellVisualsInitialize(); }},
    {"ValidateNameInitialize", [] { ValidateNameInitialize(); }},
    // The network event queue drains on every poll event of the context.
    {"PollNet", [] { EventRegister(EVENT_ID_POLL, PollNet); }},
};

// The client subsystems, in stop order (the reverse of kClientStart):
// ValidateNameDestroy, SpellVisualsShutdown, CameraDestroy,
// InputControlDestroy, CGlueMgr::Shutdown, DBCache_ClearHandlers,
// DBCache_Destroy, ZoneDebugDestroy, CCharacterComponent::Destroy,
// FrameXML_ClearFactories, FrameScript_Destroy, SndInterfaceDestroy,
// LoadingScreenShutdown, ZynSysMessageOutput::Shutdown, the client console
// commands, ClientDBShutdown, SysMsgShutdown.
const CLIENTSTEP kClientStop[] = {
    {"ValidateNameDestroy", [] { ValidateNameDestroy(); }},
    {"SpellVisualsShutdown", [] { SpellVisualsShutdown(); }},
    {"CameraDestroy", [] { CameraDestroy(); }},
    {"InputControlDestroy", [] { InputControlDestroy(); }},
    {"CGlueMgr::Shutdown",
     [] {
         CGlueMgr::Shutdown();
         GlueSetImports(nullptr);
     }},
    {"DBCache_ClearHandlers", [] { DBCache_ClearHandlers(); }},
    // The seven cache files are written here, while the file layer and the
    // system messages still stand.
    {"DBCache_Destroy", [] { DBCache_Destroy(); }},
    {"ZoneDebugDestroy", [] { ZoneDebugDestroy(); }},
    {"CCharacterComponent::Destroy", [] { CCharacterComponent::Destroy(); }},
    {"SimpleRegionsShutdown", [] { SimpleRegionsShutdown(); }},
    {"FrameXML_ClearFactories", [] { FrameXML_ClearFactories(); }},
    {"FrameScript_Destroy",
     [] {
         SoundUnregisterScriptFunctions();
         FrameScript_Destroy();
     }},
    {"SndInterfaceDestroy", [] { StopSound(); }},
    {"LoadingScreenShutdown", [] { LoadingScreenShutdown(); }},
    {"ZynSysMessageOutput::Shutdown", [] { ZynSysMessageOutput::Shutdown(); }},
    {"ClientUnregisterConsoleCommands", [] { ClientUnregisterConsoleCommands(); }},
    {"ClientDBShutdown", [] { ClientDBShutdown(); }},
    {"SysMsgShutdown", [] { SysMsgShutdown(); }},
};

// The client context's own stop: a game still loaded ends first. The light
// manager stops here, not with the client subsystems it started among.
const CLIENTSTEP kContextStop[] = {
    {"ClientDestroyGame", [] { ClientDestroyGame(0, 0, 0); }},
    {"ZynClientDestroy", [] { ZynClientDestroy(); }},
    {"ClientServices_Logoff", [] { ClientServices_Logoff(); }},
    {"ClientServices_Destroy",
     [] {
         ClientServices_Destroy();
         NetSetImports(nullptr);
     }},
    {"KillCacheUpdateTimer",
     [] {
         if (s_cacheUpdateTimer != 0) {
             EventKillTimer(s_cacheUpdateTimer, CacheUpdateHandler, "CacheUpdateHandler");
             s_cacheUpdateTimer = 0;
         }
     }},
    {"AsyncFileReadWaitAll", [] { AsyncFileReadWaitAll(); }},
    {"AsyncFileReadDestroy", [] { AsyncFileReadDestroy(); }},
    {"ModelDestroy", [] { ModelDestroy(); }},
    {"CWorld::Destroy", [] { CWorld::Destroy(); }},
    {"TextureDestroy", [] { TextureDestroy(); }},
    {"GxuLightShutdown", [] { GxuLightShutdown(); }},
    {"ConsoleScreenDestroy", [] { ConsoleScreenDestroy(); }},
    {"ScrnDestroy",
     [] {
         // The stock fonts and the font module end with the screen layers.
         ScrnDestroy();
     }},
    {"HeapUsageDestroy", [] { HeapUsageDestroy(); }},
    {"ObjectAllocDestroy", [] { ObjectAllocDestroy(); }},
    {"BaseDestroyContext", [] { BaseDestroyContext(); }},
};

template <uint32_t N>
void Run(const char* sequence, const CLIENTSTEP (&steps)[N]) {
    ClientRunSteps(sequence, steps, N);
}

// Traces the client context's first idle event: from then on the client is
// up and running its main loop.
int TraceFirstIdle(const void* /*data*/, void* /*param*/) {
    static bool s_traced = false;
    if (!s_traced) {
        s_traced = true;
        ClientTraceStep("ClientContext", "first idle");
    }
    return 1;
}

// Traces the first paint of the client context after which the device has
// presented a frame (it runs after the screen layers' paint handler).
int TraceFirstPaint(const void* /*data*/, void* /*param*/) {
    static bool s_traced = false;
    if (!s_traced && g_theGxDevicePtr != nullptr && GxPerfCounter(GxPerf_FrameNumber) != 0) {
        s_traced = true;
        ClientTraceStep("ClientContext", "first frame");
    }
    ClientTraceWorldFrame();
    return 1;
}

}  // namespace

/// Runs each step in order; rows without a function are skipped.
void ClientRunSteps(const char* sequence, const CLIENTSTEP* steps, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (steps[i].run == nullptr) {
            continue;
        }
        ClientTraceStep(sequence, steps[i].name);
        steps[i].run();
    }
}

/// Prints "<sequence>: <step>" on the debug output (when it is switched on).
void ClientTraceStep(const char* sequence, const char* step) { QOutputDebugString("%s: %s\n", sequence, step); }

/// The client context's first event: starts the client; returns 1.
int InitializeHandlerPlayer(const void* /*data*/, void* /*param*/) {
    AssertInteractive(__LINE__);
    EventRegisterEx(EVENT_ID_IDLE, TraceFirstIdle, nullptr, 0.0f);
    EventRegisterEx(EVENT_ID_PAINT, TraceFirstPaint, nullptr, -1.0f);
    Run("InitializeHandlerPlayer", kContextStart);
    return 1;
}

/// The client context's last event: stops the client; returns 1.
int DestroyHandlerPlayer(const void* /*data*/, void* /*param*/) {
    AssertInteractive(__LINE__);
    Run("DestroyHandlerPlayer", kContextStop);
    return 1;
}

/// Starts the client subsystems in order.
void ZynClientInit() { Run("ZynClientInit", kClientStart); }

/// Stops the client subsystems in order.
void ZynClientDestroy() { Run("ZynClientDestroy", kClientStop); }

/// One step of the client subsystems' start or stop, by its name.
bool ZynClientRunStep(const char* name, bool start) {
    const CLIENTSTEP* steps = start ? kClientStart : kClientStop;
    const uint32_t count = start ? uint32_t(std::size(kClientStart)) : uint32_t(std::size(kClientStop));
    for (uint32_t i = 0; i < count; ++i) {
        if (name != nullptr && std::strcmp(steps[i].name, name) == 0) {
            ClientRunSteps(start ? "ZynClientInit" : "ZynClientDestroy", &steps[i], 1);
            return true;
        }
    }
    return false;
}

/// Every 250 ms while the client context lives: expires the caches, hands
/// what they reported to the system messages (category 1), then sets itself
/// again; the model cache expires before the textures.
int CacheUpdateHandler(const void* /*data*/, void* /*param*/) {
    CStatus status;
    uint32_t now = OsGetAsyncTimeMsPrecise();
    ModelCacheUpdate(now, 0, &status);
    TextureCacheUpdate(now);
    DBCache_Update();                       // pending server-data queries go out again after a reconnect
    SysMsgAdd(status, SYSMSG_CAT_GENERAL);  // an empty sink adds nothing
    s_cacheUpdateTimer = ClientSetTimer(kCacheUpdateMs, CacheUpdateHandler, nullptr);
    return 1;
}

/// The pending cache-update timer, 0 when none.
uint32_t ClientCacheUpdateTimer() { return s_cacheUpdateTimer; }

/// A one-shot timer of the current context.
uint32_t ClientSetTimer(uint32_t ms, EVENTHANDLER handler, void* param) { return EventSetTimer(ms, handler, param); }

/// A one-shot timer of the current context whose handler gets a 64-bit value.
uint32_t ClientSetTimer(uint32_t ms, CLIENTGUIDHANDLER handler, uint64_t value, void* param) {
    return EventSetTimer(ms, handler, value, param);
}

/// Kills a timer of the current context.
void ClientKillTimer(uint32_t timerId, EVENTHANDLER handler, const char* handlerName) {
    EventKillTimer(timerId, handler, handlerName);
}

/// The network's imports the client fills; the same table for the process.
const NETIMPORTS& ClientNetImports() {
    static const NETIMPORTS imports = [] {
        NETIMPORTS made = {};
        made.validateName = ValidateNameForNet;
        // The network leaves the game through the shell.
        made.destroyGame = ClientDestroyGame;
        made.localeCode = [] { return LocaleCode(int32_t(CURRENT_LANGUAGE)); };
        // The log-on road reports to the glue screens.
        CGlueMgr::FillNetImports(&made);
        return made;
    }();
    return imports;
}

/// The glue screens' imports the client fills: the game's start and end.
const GLUEIMPORTS& ClientGlueImports() {
    static const GLUEIMPORTS imports = {ClientInitializeGame, ClientDestroyGame};
    return imports;
}
