// The process's start-up and shutdown order, the shell start and stop, the
// system-requirements check, the menu shortcuts and the fatal report of a
// memory fault.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/ClientInit.h"
#include "app/ErrorReport.h"
#include "app/Hardware.h"
#include "app/Shell.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "math/Math.h"
#include "net/NetClient.h"
#include "platform/Platform.h"
#include "sound/Sound.h"

namespace {

constexpr uint32_t kLaunchChars = 1024;
constexpr uint32_t kPathChars = 260;
constexpr uint32_t kCrashWatchdogSeconds = 30;

// This platform has no system or QuickTime versions of its own to check; it
// reports the oldest ones the checks accept.
constexpr uint32_t kReportedSystemVersion = 0x1034;
constexpr uint32_t kReportedQuickTimeVersion = 0x06510000;

char s_launchMessage[kLaunchChars];
bool s_commandLineParsed = false;
bool s_menusInstalled = false;
char s_basePath[kPathChars];
uint32_t s_sendErrorLogs = 1;

// Registers both option tables and parses the command line, once. It runs
// before the base path is chosen so that "datadir" is known by then.
void ParseCommandLine() {
    if (s_commandLineParsed) {
        return;
    }
    CmdLineRegisterShellOptions();
    CmdLineProcess();
    s_commandLineParsed = true;
}

// The base path: the "datadir" option, or the install folder. A relative
// "datadir" is taken from the install folder, so that the base path no
// longer depends on the working folder once that has moved to it.
void ChooseBasePath() {
    const char* dataDir = CmdLineGetString(CMD_DATA_DIR);
    if (dataDir != nullptr && dataDir[0] != '\0') {
        char folder[kPathChars];
        folder[0] = '\0';
        if (dataDir[0] != '/' && dataDir[0] != '\\') {
            OsGetExePath(folder, sizeof folder);
        }
        QStrPack(folder, dataDir, sizeof folder);
        OsFileConvertSlashes(folder);
        size_t length = std::strlen(folder);
        if (length > 0 && folder[length - 1] != '/') {
            QStrPack(folder, "/", sizeof folder);
        }
        QStrCopy(s_basePath, folder, sizeof s_basePath);
    } else {
        OsGetExePath(s_basePath, sizeof s_basePath);
    }
    QOutputDebugString("CommonMain: base path %s\n", s_basePath);
}

// Says how many of the data archives opened, so that a client started on an
// install without them says so.
void ReportArchives() {
    uint32_t count = 0;
    QArchive* const* table = GetArchiveTable(&count);
    uint32_t open = 0;
    for (uint32_t i = 0; table != nullptr && i < count; ++i) {
        open += table[i] != nullptr ? 1 : 0;
    }
    if (open == 0) {
        std::fprintf(stderr, "No data archives in %sData; starting without them.\n", s_basePath);
    } else {
        std::fprintf(stderr, "Data archives: %u of %u open in %sData\n", open, count, s_basePath);
    }
}

// Start of the process, up to the shell start.
const CLIENTSTEP kProcessStart[] = {
    {"QErrCatchUnhandledExceptions", [] { QErrCatchUnhandledExceptions(); }},
    {"SendErrorLogs",
     [] {
         s_sendErrorLogs = 1;
         if (!QRegLoadValue("Vaelmoor\\Client", "SendErrorLogs", 0, &s_sendErrorLogs)) {
             s_sendErrorLogs = 1;
             QRegSaveValue("Vaelmoor\\Client", "SendErrorLogs", 0, 1);
         }
     }},
    {"QErrSetLogTitleString", [] { QErrSetLogTitleString("Vaelmoor: Assertions Enabled Build (build 3810)"); }},
    {"QErrSetLogCallback",
     [] {
         QErrSetLogCallback(ZynLogHeader);
         if (s_sendErrorLogs != 0) {
             ErrorReporterLoadSetting();
             QErrRegisterHandler(SendErrorLog);
         }
     }},
    {"QFile::DisableQFileCheckDisk",
     [] {
         QFile::DisableQFileCheckDisk();
         QFile::EnableDirectAccess(3);
     }},
    {"CmdLineProcess", [] { ParseCommandLine(); }},
    {"QFile::SetBasePath",
     [] {
         ChooseBasePath();
         QFile::SetBasePath(s_basePath);
         QFile::SetDataPath("Data\\");
         QFileInstallGameFileReader();
         OsSetCurrentDirectory(s_basePath);
     }},
};

// The process-global start (InitializeGlobal). The graphics device comes up
// after the settings (Config.xvr holds its variables) and before the base
// layer's global start and the event engine.
const CLIENTSTEP kGlobalStart[] = {
    {"QuarnSetOption",
     [] {
         uint32_t on = 1;
         QuarnSetOption(QOPT_OWN_PRINTF, &on, sizeof on);
         QuarnSetOption(QOPT_APP_SWITCH, &on, sizeof on);
     }},
    // The login data's account name: nothing fills it before the login
    // screen, so the services start with an empty one.
    {"ClientServices_SetAccountName", [] { ClientServices_SetAccountName(""); }},
    {"OpenArchives",
     [] {
         OpenArchives();
         ReportArchives();
     }},
    {"ConsoleCommandInitialize", [] { ConsoleCommandInitialize(); }},
    {"CVar::Initialize", [] { CVar::Initialize("Config.xvr"); }},
    {"GxHardwareSetVideoTable", [] { GxHardwareSetVideoTable(ClientVideoHardwareRows); }},
    {"ConsoleDeviceInitialize", [] { ConsoleDeviceInitialize("Vaelmoor", true); }},
    {"BaseInitializeGlobal", [] { BaseInitializeGlobal(); }},
    {"EventInitialize", [] { EventInitialize(1, 0); }},
    {"OsIMEInitialize", [] { OsIMEInitialize(); }},
    {"SetSeed", [] { g_rndSeed.SetSeed(OsGetAsyncTimeMsPrecise()); }},
    {"EventCreateContextEx",
     [] {
         g_clientEventContext = EventCreateContextEx(1, InitializeHandlerPlayer, DestroyHandlerPlayer, 10, 0);
         // The audio driver starts while the loop waits for the context's
         // first pass (an idle period); the sound's start opens its device
         // on it. The driver's programs are left to the first frame: the
         // states it draws in are what it asks for, and draws made ahead
         // in guessed states only add programs and textures it never uses.
         SoundPrepareOutput();
     }},
};

// The process-global stop after the main loop. The device goes before
// CVar::Destroy writes the configuration file.
const CLIENTSTEP kGlobalStop[] = {
    {"QMemSetDebugFlags", [] { QMemSetDebugFlags(0); }},
    {"SimpleFrameRegistryClear", [] { SimpleFrameRegistryClear(); }},
    {"OsIMEDestroy", [] { OsIMEDestroy(); }},
    {"EventDestroy", [] { EventDestroy(); }},
    {"BaseDestroyGlobal", [] { BaseDestroyGlobal(); }},
    {"ConsoleDeviceDestroy", [] { ConsoleDeviceDestroy(); }},
    {"CVar::Destroy", [] { CVar::Destroy(); }},
    {"ConsoleCommandDestroy", [] { ConsoleCommandDestroy(); }},
    {"CloseArchives", [] { CloseArchives(); }},
};

template <uint32_t N>
void Run(const char* sequence, const CLIENTSTEP (&steps)[N]) {
    ClientRunSteps(sequence, steps, N);
}

// Appends "  <hint>" (the software-update hint) to the launch message.
void AppendUpdateHint() {
    char hint[kLaunchChars];
    QStrPrintf(hint, sizeof hint, "  %s", MacClient::GetString("LAUNCH_USE_SOFTWARE_UPDATE"));
    QStrPack(s_launchMessage, hint, sizeof s_launchMessage);
}

// Formats a version "a.b" then ".c" into a 16-character buffer.
void VersionText(char* buffer, int major, int minor, int bugfix) {
    char part[16];
    QStrPrintf(buffer, 16, "%d.%d", major, minor);
    QStrPrintf(part, sizeof part, ".%d", bugfix);
    QStrPack(buffer, part, 16);
}

}  // namespace

/// Runs the process between base-library start and stop; returns 0.
int CommonMain() {
    QuarnInitialize();
    ClientTraceStep("CommonMain", "QuarnInitialize");
    Run("CommonMain", kProcessStart);
    ClientTraceStep("CommonMain", "MacClient::Initialize");
    if (MacClient::Initialize()) {
        ClientTraceStep("CommonMain", "InitializeGlobal");
        if (InitializeGlobal()) {
            ClientTraceStep("CommonMain", "EventDoMessageLoop");
            EventDoMessageLoop();
            Run("CommonMain", kGlobalStop);
        }
        ClientTraceStep("CommonMain", "MacClient::Destroy");
        MacClient::Destroy();
    }
    // The option definitions and the strings table live for the whole
    // process; they go here so that the process ends holding nothing.
    QCmdReset();
    MacClient::ParseStrings(nullptr);
    s_commandLineParsed = false;
    // The file layer served the shell's strings even when the client did not
    // start; it stops last, before the base library below it.
    ClientTraceStep("CommonMain", "QFileShutdown");
    QFileShutdown();
    ClientTraceStep("CommonMain", "QuarnDestroy");
    QuarnDestroy();
    return 0;
}

/// The process-global start: options, archives, console, settings, the
/// event engine and the client context. The command line was parsed already
/// (CommonMain needs "datadir" first). Returns true.
bool InitializeGlobal() {
    ParseCommandLine();
    Run("InitializeGlobal", kGlobalStart);
    return true;
}

namespace MacClient {

/// The shell start: banner, strings, menus, assert options, the crash
/// handler and the requirements check; true when the client may start.
bool Initialize() {
    std::fprintf(stderr, "=========================================================\n");
    std::fprintf(stderr, "Vaelmoor launched\n");
    LoadStrings();
    InitializeMenus();
    uint32_t options = QErrMacGetAssertOptions();
    options |= QERR_OPT_FILE;
    options &= ~(QERR_OPT_CARBON_ALERT | QERR_OPT_PANEL_ALERT);
    QErrMacSetAssertOptions(options);
    PlatformInstallCrashHandler(ZynExceptionHandler, kCrashWatchdogSeconds);
    PlatformInstallQuitSignals();
    OsLaunchURLSetCallback(s_ForceWindowedMode);
    bool ok = CheckSystemRequirements();
    if (!ok) {
        OsGuiMessageBox(nullptr, 0, s_launchMessage, GetString("LAUNCH_FAILED"));
    }
    UnloadStrings();
    OsSetSleepInBackground(1);
    OsSetBackgroundSleepMs(25);
    return ok;
}

/// The shell stop.
void Destroy() { OsLaunchURLSetCallback(nullptr); }

/// Reads "Interface\GlueXML\GlueStrings.lua" from "Data\interface.KAF" into
/// the strings table; a missing archive or file leaves the table empty.
void LoadStrings() {
    QArchive* archive = nullptr;
    if (!QFile::OpenArchive("Data\\interface.KAF", 100, 0, &archive)) {
        return;
    }
    void* text = nullptr;
    uint32_t size = 0;
    if (QFile::Load(archive, "Interface\\GlueXML\\GlueStrings.lua", &text, &size, 1, 0, nullptr)) {
        ParseStrings(static_cast<const char*>(text));
        QFile::Unload(text);
    }
    QFile::CloseArchive(archive);
}

/// The menus of the desktop shell are key shortcuts on this platform; they
/// attach to the client context when it starts.
void InitializeMenus() { s_menusInstalled = true; }

/// Ctrl+Q quits, Alt+Enter toggles full screen; other keys go on to the
/// next handler.
int MenuShortcutHandler(const void* data, void* /*param*/) {
    if (!s_menusInstalled || data == nullptr) {
        return 1;
    }
    const EVENT_DATA_KEY* key = static_cast<const EVENT_DATA_KEY*>(data);
    uint32_t command = 0;
    if (key->key == 'Q' && key->metaKeyState == EVENT_MODIFIER_CTRL) {
        command = SHELL_COMMAND_QUIT;
    } else if (key->key == KEY_ENTER && key->metaKeyState == EVENT_MODIFIER_ALT) {
        command = SHELL_COMMAND_FULLSCREEN;
    }
    if (command == 0 || key->repeat != 0) {
        return command == 0 ? 1 : 0;
    }
    if (command == SHELL_COMMAND_QUIT) {
        HICommandQuitHandler(command);
    } else {
        HICommandFullScreenHandler(command);
    }
    return 0;
}

/// Toggles "gxWindow" between "0" and "1" and restarts the graphics device,
/// when the graphics settings exist. The loading screen keeps the device it
/// draws on: nothing happens while it shows.
int HICommandFullScreenHandler(uint32_t command) {
    if (command != SHELL_COMMAND_FULLSCREEN) {
        return SHELL_STATUS_NOT_HANDLED;
    }
    if (LoadingScreenDrawing()) {
        return SHELL_STATUS_HANDLED;
    }
    CVar* window = CVar::Lookup("gxWindow");
    if (window != nullptr) {
        window->Set(window->GetInt() == 0 ? "1" : "0", true, false, false);
        ConsoleCommandExecute("gxRestart", 0);
    }
    return SHELL_STATUS_HANDLED;
}

/// Quit: the same request of the input ring as closing the window.
int HICommandQuitHandler(uint32_t command) {
    if (command != SHELL_COMMAND_QUIT) {
        return SHELL_STATUS_NOT_HANDLED;
    }
    OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
    return SHELL_STATUS_HANDLED;
}

/// A memory fault: a fatal "Exception Raised!" report to standard error and
/// a report file, then abort.
void ZynExceptionHandler(int signo, siginfo_t* info, void* /*context*/) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR | QERR_OPT_FILE | QERR_OPT_ABORT);
    char text[1024];
    if (info != nullptr) {
        std::snprintf(text, sizeof text,
                      "signo: %d, errno: %d, code: %d, pid: %d, uid: %d, status: %d, "
                      "addr: 0x%" PRIxPTR ", value: %d, band: %ld",
                      info->si_signo, info->si_errno, info->si_code, static_cast<int>(info->si_pid),
                      static_cast<int>(info->si_uid), info->si_status, reinterpret_cast<uintptr_t>(info->si_addr),
                      info->si_value.sival_int, static_cast<long>(info->si_band));
    } else {
        std::snprintf(text, sizeof text, "signo: %d", signo);
    }
    QErrDisplayError(QERR_APP_FATAL, signo == SIGBUS ? "BusError" : "", QERR_EXCEPTION_LINE, text, false, 1);
}

/// Makes a full-screen client windowed (before a browser opens).
void s_ForceWindowedMode() {
    CVar* window = CVar::Lookup("gxWindow");
    if (window != nullptr && window->GetInt() == 0) {
        window->Set("1", true, false, false);
        ConsoleCommandExecute("gxRestart", 0);
    }
}

/// The requirements check on this platform's reported versions.
bool CheckSystemRequirements() { return CheckSystemRequirementsFor(kReportedSystemVersion, kReportedQuickTimeVersion); }

/// System 10.3.4 and QuickTime 6.5.1 or newer; otherwise the launch message
/// names what is required (only the system when both are too old).
bool CheckSystemRequirementsFor(uint32_t systemVersion, uint32_t quickTimeVersion) {
    s_launchMessage[0] = '\0';
    char required[16];
    if (systemVersion < 0x1034) {
        VersionText(required, 10, 3, 4);
        QStrFormat(s_launchMessage, sizeof s_launchMessage, GetString("LAUNCH_MAC_SYSTEM_REQUIRED"), required);
        int major = static_cast<int>(((systemVersion >> 12) & 15) * 10 + ((systemVersion >> 8) & 15));
        int minor = static_cast<int>((systemVersion >> 4) & 15);
        if (major == 10 && minor == 3) {
            AppendUpdateHint();
        }
        return false;
    }
    int32_t quickTime = static_cast<int16_t>(quickTimeVersion >> 16);
    if (quickTime < 0x0651) {
        VersionText(required, 6, 5, 1);
        QStrFormat(s_launchMessage, sizeof s_launchMessage, GetString("LAUNCH_QUICKTIME_REQUIRED"), required);
        AppendUpdateHint();
        return false;
    }
    return true;
}

/// The message of the last refused start ("" when none was refused).
const char* GetLaunchMessage() { return s_launchMessage; }

}  // namespace MacClient
