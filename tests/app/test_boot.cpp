// The real client program, booted headless in a copy of a fixture install:
// the order of its start-up and shutdown, the settings written back, the
// data folder taken from the command-line file, the database tables loaded
// from the data folder's dbc.KAF, and its exit code; a missing or malformed
// table ends it with a fatal report naming the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestUtil.h"
#include "SanitizerOptions.h"
#include "base/Quarn.h"
#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "tools/kafwrite/KafWriter.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;  // exit code, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, 0 if it exited
    std::string out;
    std::string err;
};

// The OpenGL driver's modules, preloaded into a sanitized client. The
// driver keeps allocations for the life of the process and is unloaded with
// the device at shutdown, before the leak check: its globals that still
// point to those blocks are gone by then, so the blocks would be reported.
// Modules loaded at start stay mapped, which keeps those blocks reachable
// (the gx tests do the same in their own process, tests/gx/GxLeaks.h). The
// client's own allocations stay checked.
std::string DriverPreload() {
#if defined(__SANITIZE_ADDRESS__)
    std::string preload;
    for (const char* module :
         {"/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        if (fs::exists(module)) {
            preload += preload.empty() ? module : std::string(" ") + module;
        }
    }
    return preload;
#else
    return "";
#endif
}

// Runs `program` with the folder's preferences folders; stops it after 60 s,
// or with SIGTERM once its standard output holds `stopAfter` (when given).
RunResult RunClient(const fs::path& program, const fs::path& home, const char* stopAfter = nullptr,
                    int stopSignal = SIGTERM) {
    RunResult result;
    fs::path outPath = home / "stdout.txt";
    fs::path errPath = home / "stderr.txt";
    const std::string preload = DriverPreload();
    const std::string options = std::string("verify_asan_link_order=0:") + testsupport::kSanitizerOptions;
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!preload.empty()) {
            setenv("LD_PRELOAD", preload.c_str(), 1);
            // The sanitizer runtime need not be the first module then; the
            // rest are the test programs' own settings.
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // fatal reports end in abort
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool stopped = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (stopAfter != nullptr && !stopped && apptest::ReadText(outPath).find(stopAfter) != std::string::npos) {
            kill(pid, stopSignal);
            stopped = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = apptest::ReadText(outPath);
    result.err = apptest::ReadText(errPath);
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A copy of the fixture install with the client program in it, and the
// debug output (the step trace) switched on in its preferences.
class BootTest : public testing::Test {
protected:
    void SetUp() override {
        const char* binary = APP_TEST_BINARY_DIR;
        m_install = fs::canonical(m_temp.Path()) / "install";
        fs::copy(fs::path(binary) / "tests/app/fixture-install", m_install, fs::copy_options::recursive);
        fs::copy_file(fs::path(binary) / "app/client", m_install / "client");
        apptest::WriteText(m_temp.Path() / "config/vaelmoor/com.korvesta.Internal.prefs",
                           "#Current User\\Internal\\OutputDebugString\n1\n");
    }

    apptest::TempDir m_temp;
    fs::path m_install;
};

TEST_F(BootTest, StartsAndStopsInOrder) {
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The start-up and shutdown order of the process and of the client
    // context, as far as its subsystems exist; steps of subsystems that join
    // later may come between them.
    const std::vector<std::string> expected = {
        "CommonMain: QuarnInitialize",
        "CommonMain: SendErrorLogs",
        "CommonMain: QErrSetLogTitleString",
        "CommonMain: QErrSetLogCallback",
        "CommonMain: QFile::DisableQFileCheckDisk",
        "CommonMain: CmdLineProcess",
        "CommonMain: QFile::SetBasePath",
        "CommonMain: base path " + (m_install / "Data2").string() + "/",
        "CommonMain: MacClient::Initialize",
        "CommonMain: InitializeGlobal",
        "InitializeGlobal: QuarnSetOption",
        "InitializeGlobal: ClientServices_SetAccountName",
        "InitializeGlobal: OpenArchives",
        "InitializeGlobal: ConsoleCommandInitialize",
        "InitializeGlobal: CVar::Initialize",
        "InitializeGlobal: GxHardwareSetVideoTable",
        "InitializeGlobal: ConsoleDeviceInitialize",
        "InitializeGlobal: BaseInitializeGlobal",
        "InitializeGlobal: EventInitialize",
        "InitializeGlobal: OsIMEInitialize",
        "InitializeGlobal: SetSeed",
        "InitializeGlobal: EventCreateContextEx",
        "CommonMain: EventDoMessageLoop",
        "InitializeHandlerPlayer: BaseInitializeContext",
        "InitializeHandlerPlayer: ObjectAllocInitialize",
        "InitializeHandlerPlayer: HeapUsageInitialize",
        "InitializeHandlerPlayer: ScrnInitialize",
        "InitializeHandlerPlayer: ConsoleScreenInitialize",
        "InitializeHandlerPlayer: ErrorFileLog",
        "InitializeHandlerPlayer: AsyncFileReadInitialize",
        "InitializeHandlerPlayer: TextureInitialize",
        "InitializeHandlerPlayer: ModelInitialize",
        "InitializeHandlerPlayer: CacheUpdateTimer",
        "InitializeHandlerPlayer: ZynClientInit",
        "ZynClientInit: CWorldParam::Initialize",
        "ZynClientInit: SysMsgInitialize",
        "ZynClientInit: ZynSysMessageOutput::Initialize",
        "ZynClientInit: ClientRegisterConsoleCommands",
        "ZynClientInit: ClientDBInitialize",
        "ClientDBInitialize: 128 of 128 tables loaded",
        "ZynClientInit: LoadingScreenInitialize",
        "ZynClientInit: SndInterfaceInitialize",
        "ZynClientInit: FrameScript_Initialize",
        "ZynClientInit: FrameXML_RegisterDefault",
        "ZynClientInit: GlueScriptEventsInitialize",
        "ZynClientInit: ScriptEventsInitialize",
        "ZynClientInit: SimpleRegionsInitialize",
        "ZynClientInit: CCharacterComponent::Initialize",
        "ZynClientInit: ClientServices_Initialize",
        "ZynClientInit: ZoneDebugInitialize",
        "ZynClientInit: DBCache_RegisterHandlers",
        "ZynClientInit: DBCache_Initialize",
        "ZynClientInit: CWorld::Initialize",
        "ZynClientInit: GxuLightInitialize",
        "ZynClientInit: CGlueMgr::Initialize",
        "ZynClientInit: InputControlInitialize",
        "ZynClientInit: CameraInitialize",
        "ZynClientInit: SpellVisualsInitialize",
        "ZynClientInit: ValidateNameInitialize",
        "ZynClientInit: PollNet",
        "InitializeHandlerPlayer: run autoexec.xvr",
        "DestroyHandlerPlayer: ClientDestroyGame",
        "DestroyHandlerPlayer: ZynClientDestroy",
        "ZynClientDestroy: ValidateNameDestroy",
        "ZynClientDestroy: SpellVisualsShutdown",
        "ZynClientDestroy: CameraDestroy",
        "ZynClientDestroy: InputControlDestroy",
        "ZynClientDestroy: CGlueMgr::Shutdown",
        "ZynClientDestroy: DBCache_ClearHandlers",
        "ZynClientDestroy: DBCache_Destroy",
        "ZynClientDestroy: ZoneDebugDestroy",
        "ZynClientDestroy: CCharacterComponent::Destroy",
        "ZynClientDestroy: SimpleRegionsShutdown",
        "ZynClientDestroy: FrameXML_ClearFactories",
        "ZynClientDestroy: FrameScript_Destroy",
        "ZynClientDestroy: SndInterfaceDestroy",
        "ZynClientDestroy: LoadingScreenShutdown",
        "ZynClientDestroy: ZynSysMessageOutput::Shutdown",
        "ZynClientDestroy: ClientUnregisterConsoleCommands",
        "ZynClientDestroy: ClientDBShutdown",
        "ZynClientDestroy: SysMsgShutdown",
        "DestroyHandlerPlayer: ClientServices_Logoff",
        "DestroyHandlerPlayer: ClientServices_Destroy",
        "DestroyHandlerPlayer: KillCacheUpdateTimer",
        "DestroyHandlerPlayer: AsyncFileReadWaitAll",
        "DestroyHandlerPlayer: AsyncFileReadDestroy",
        "DestroyHandlerPlayer: ModelDestroy",
        "DestroyHandlerPlayer: CWorld::Destroy",
        "DestroyHandlerPlayer: TextureDestroy",
        "DestroyHandlerPlayer: GxuLightShutdown",
        "DestroyHandlerPlayer: ConsoleScreenDestroy",
        "DestroyHandlerPlayer: ScrnDestroy",
        "DestroyHandlerPlayer: HeapUsageDestroy",
        "DestroyHandlerPlayer: ObjectAllocDestroy",
        "DestroyHandlerPlayer: BaseDestroyContext",
        "CommonMain: QMemSetDebugFlags",
        "CommonMain: SimpleFrameRegistryClear",
        "CommonMain: OsIMEDestroy",
        "CommonMain: EventDestroy",
        "CommonMain: BaseDestroyGlobal",
        "CommonMain: ConsoleDeviceDestroy",
        "CommonMain: CVar::Destroy",
        "CommonMain: ConsoleCommandDestroy",
        "CommonMain: CloseArchives",
        "CommonMain: MacClient::Destroy",
        "CommonMain: QFileShutdown",
        "CommonMain: QuarnDestroy",
    };
    std::vector<std::string> lines = Lines(run.out);
    size_t at = 0;
    for (const std::string& line : lines) {
        if (at < expected.size() && line == expected[at]) {
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size()) << "missing or out of order: " << (at < expected.size() ? expected[at] : "") << "\n"
                                   << run.out;
    // Each step once.
    for (const std::string& step : expected) {
        EXPECT_EQ(apptest::CountOf(run.out, step + "\n"), 1u) << step;
    }

    // The data folder of "-datadir Data2" holds the interface and the table
    // archives.
    EXPECT_NE(run.err.find("Data archives: 2 of 10 open in " + (m_install / "Data2").string() + "/Data"),
              std::string::npos)
        << run.err;

    // Config.xvr comes back in creation order, with the script's change,
    // then the graphics variables and the variables the client registered.
    // A first start takes the detected defaults (the table's one row of
    // zeros: 16-bit colour and depth, 60 Hz), runs the detection once, and
    // "-windowed" makes the device windowed.
    std::string config = apptest::ReadText(m_install / "XVR/Config.xvr");
    EXPECT_TRUE(
        config.starts_with("SET zeta \"3\"\n"
                           "SET alpha \"2\"\n"
                           "SET realmName \"Realm With Blanks\"\n"
                           "SET widescreen \"1\"\n"
                           "SET gxColorBits \"16\"\n"
                           "SET gxDepthBits \"16\"\n"))
        << config;
    for (const char* line : {"SET gxRefresh \"60\"\n", "SET gxWindow \"1\"\n"}) {
        EXPECT_NE(config.find(line), std::string::npos) << line << config;
    }
    // The world's settings register first of the client's subsystems, right
    // after the shell's own; the client's console variables register with
    // its console commands, the sound settings with the sound, after the
    // tables.
    // The sound buffer is shorter on a processor the detection classes as fast.
    const std::string buffer = HardwareProcessorIndex(OsGetAsyncClocksPerSecond()) == 1 ? "50" : "100";
    EXPECT_NE(config.find("SET hwDetect \"0\"\nSET ErrorFileLog \"0\"\n"
                          "SET weapontrails \"1\"\nSET lod \"1\"\n"),
              std::string::npos)
        << config;
    const size_t clientOwn = config.find("SET debugTargetInfo \"0\"\nSET showGUIDs \"0\"\n"
                                         "SET DesktopGamma \"0\"\nSET Gamma \"1.0\"\n"
                                         "SET realmAddress \"127.0.0.1:3724\"\n"
                                         "SET readTOS \"0\"\nSET profanityFilter \"1\"\nSET SoundBufferSize \"" +
                                         buffer + "\"\n");
    EXPECT_NE(clientOwn, std::string::npos) << config;
    // The five error variables come with the client's own commands, before
    // its other variables.
    const size_t errors = config.find("SET Errors \"0\"\nSET ShowErrors \"1\"\nSET ErrorLevelMin \"1\"\n"
                                      "SET ErrorLevelMax \"3\"\nSET ErrorFilter \"all\"\n");
    EXPECT_NE(errors, std::string::npos) << config;
    EXPECT_LT(errors, clientOwn) << config;
    EXPECT_LT(config.find("SET triangleStrips \"1\"\n"), clientOwn) << config;
    // The movement input's and the camera's variables come last. The sky's
    // cloud detail registers with the day and night a map load builds, the
    // world texts' and the smart rectangles' variables with the world frame:
    // this run makes neither.
    EXPECT_NE(config.find("SET MasterSoundEffects \"1\"\nSET EnableMusic \"1\"\n"
                          "SET realmList \"127.0.0.1\"\nSET Joystick \"0\"\n"
                          "SET mouseInvertYaw \"0\"\n"),
              std::string::npos)
        << config;
    EXPECT_EQ(config.find("SkyCloudLOD"), std::string::npos) << config;
    EXPECT_EQ(config.find("DamageFontHeight"), std::string::npos) << config;
    EXPECT_TRUE(config.ends_with("SET cameraAngleD \"0\"\nSET cameraDistanceD \"13.88\"\n")) << config;

    // SendErrorLogs was missing: stored as 1.
    std::string prefs = apptest::ReadText(m_temp.Path() / "config/vaelmoor/com.korvesta.Vaelmoor.prefs");
    EXPECT_NE(prefs.find("#Current User\\Vaelmoor\\Client\\SendErrorLogs\n1\n"), std::string::npos) << prefs;

    EXPECT_FALSE(fs::exists(m_install / "Errors"));
    // The server-data caches' seven files, written by their destroy step.
    for (const char* name : {"creaturecache.zdb", "gameobjectcache.zdb", "itemcache.zdb", "npccache.zdb",
                             "questcache.zdb", "pagetextcache.zdb", "itemtextcaxhe.zdb"}) {
        EXPECT_EQ(fs::file_size(m_install / "ZDB" / name), 24u) << name;  // header and end marker
    }
    EXPECT_EQ(apptest::FilesIn(m_install / "ZDB").size(), 7u);
    // Both fonts came from the install's Fonts folder.
    EXPECT_EQ(run.err.find("cannot open the font"), std::string::npos) << run.err;
}

// Without the Fonts folder the console screen and the system messages say
// which font they lack and the client runs on without drawing text.
TEST_F(BootTest, WithoutFontsRunsOnAndSaysSo) {
    fs::remove_all(m_install / "Data2/Fonts");
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Console screen: cannot open the font Fonts\\DejaVuSansCondensed.ttf"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("System messages: cannot open the font Fonts\\DejaVuSans.ttf"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("CommonMain: QuarnDestroy\n"), std::string::npos) << run.out;
}

// The one report file of the Errors folder, "" when there is not exactly one.
std::string OnlyReport(const fs::path& install) {
    std::vector<fs::path> reports = apptest::FilesIn(install / "Errors");
    return reports.size() == 1 ? apptest::ReadText(reports[0]) : "";
}

// A fatal report ends the client by abort, after the report, and before the
// rest of the start-up ran; it is not a fault.
void ExpectFatalReport(const RunResult& run, const fs::path& install, const std::string& message) {
    EXPECT_EQ(run.signal, SIGABRT) << run.status << "\n" << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Exception Raised"), std::string::npos) << run.err;
    EXPECT_NE(OnlyReport(install).find(message), std::string::npos);
    EXPECT_EQ(run.out.find("ClientDBInitialize: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("run autoexec.xvr"), std::string::npos) << run.out;
}

TEST_F(BootTest, WithoutCommandLineFileTheInstallFolderIsTheBasePath) {
    fs::remove(m_install / "commandline.txt");
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    EXPECT_NE(run.out.find("CommonMain: base path " + m_install.string() + "/\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("No data archives in " + m_install.string() + "/Data"), std::string::npos) << run.err;
    // Without archives the hardware detection's table is missing, before the
    // graphics device comes up.
    EXPECT_NE(run.out.find("InitializeGlobal: ConsoleDeviceInitialize\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("InitializeGlobal: EventInitialize"), std::string::npos) << run.out;
    ExpectFatalReport(run, m_install, "Unable to open DBFilesClient\\VideoHardware.dbc");
}

// "ErrorFileLog" on opens a new system message log below the data folder
// the command line names: the first run's is number 000; the next run
// takes the stored value at registration and opens 001.
TEST_F(BootTest, ErrorFileLogWritesNumberedLogsInTheDataFolder) {
    apptest::WriteText(m_install / "XVR/autoexec.xvr", "set ErrorFileLog 1\nquit\n");
    RunResult first = RunClient(m_install / "client", m_temp.Path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(fs::exists(m_install / "Data2/Logs/SysMsgLog000.txt"));
    EXPECT_FALSE(fs::exists(m_install / "Data2/Logs/SysMsgLog001.txt"));
    apptest::WriteText(m_install / "XVR/autoexec.xvr", "quit\n");
    RunResult second = RunClient(m_install / "client", m_temp.Path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(fs::exists(m_install / "Data2/Logs/SysMsgLog001.txt"));
    EXPECT_FALSE(fs::exists(m_install / "Data2/Logs/SysMsgLog002.txt"));
}

// A fatal report at start-up starts the error reporter with the report's
// path, unless SendErrorLogs is 0. The run with the setting off comes
// first; the reporter of the second run has written its line by the time
// the file is read, long after any start the first run might have made.
TEST_F(BootTest, FatalReportStartsTheErrorReporterUnlessSwitchedOff) {
    fs::remove(m_install / "commandline.txt");
    const fs::path reported = m_temp.Path() / "reported.txt";
    const fs::path reporter = m_temp.Path() / "reporter.sh";
    apptest::WriteText(reporter, "#!/bin/sh\necho \"$1\" >> \"" + reported.string() + "\"\n");
    fs::permissions(reporter, fs::perms::owner_all);
    const fs::path prefs = m_temp.Path() / "config/vaelmoor/com.korvesta.Vaelmoor.prefs";
    const std::string reporterEntry = "$Current User\\Vaelmoor\\Client\\ErrorReporter\n" + reporter.string() + "\n";

    apptest::WriteText(prefs, "#Current User\\Vaelmoor\\Client\\SendErrorLogs\n0\n" + reporterEntry);
    RunResult off = RunClient(m_install / "client", m_temp.Path());
    ExpectFatalReport(off, m_install, "Unable to open DBFilesClient\\VideoHardware.dbc");
    fs::remove_all(m_install / "Errors");

    apptest::WriteText(prefs, reporterEntry);
    RunResult on = RunClient(m_install / "client", m_temp.Path());
    ExpectFatalReport(on, m_install, "Unable to open DBFilesClient\\VideoHardware.dbc");
    std::vector<fs::path> reports = apptest::FilesIn(m_install / "Errors");
    ASSERT_EQ(reports.size(), 1u);
    std::string text;
    for (int i = 0; i < 500 && (text.empty() || text.back() != '\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = apptest::ReadText(reported);
    }
    EXPECT_EQ(text, reports[0].string() + "\n");
}

// Without "quit" in autoexec.xvr the client runs its main loop, each pass
// painting a frame on the device, until a termination request; it then
// stops everything and exits with 0.
TEST_F(BootTest, PresentsFramesUntilTerminated) {
    apptest::WriteText(m_install / "XVR/autoexec.xvr", "");
    RunResult run = RunClient(m_install / "client", m_temp.Path(), "ClientContext: first frame\n");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* step :
         {"ClientContext: first idle\n", "ClientContext: first frame\n", "DestroyHandlerPlayer: ScrnDestroy\n",
          "CommonMain: ConsoleDeviceDestroy\n", "CommonMain: QuarnDestroy\n"}) {
        EXPECT_NE(run.out.find(step), std::string::npos) << step << run.out;
    }
}

// An autoexec.xvr that runs itself three times would cost 3^16 runs: each
// nested run of a running script is refused and the start-up goes on.
TEST_F(BootTest, AutoexecThatRunsItselfRunsOnce) {
    apptest::WriteText(m_install / "XVR/autoexec.xvr", "set alpha 2\nrun autoexec\nrun autoexec\nrun autoexec\nquit\n");
    auto start = std::chrono::steady_clock::now();
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(run.out.find("CommonMain: QuarnDestroy\n"), std::string::npos) << run.out;
}

// Ctrl+C while a long autoexec.xvr runs at start-up (nothing reads the
// input yet) stops the script, and the client shuts down in order.
TEST_F(BootTest, InterruptDuringStartupStopsTheScripts) {
    std::string script;
    for (int i = 0; i < 400000; ++i) {
        script += "set busy " + std::to_string(i) + "\n";
    }
    apptest::WriteText(m_install / "XVR/autoexec.xvr", script);
    auto start = std::chrono::steady_clock::now();
    RunResult run =
        RunClient(m_install / "client", m_temp.Path(), "InitializeHandlerPlayer: run autoexec.xvr\n", SIGINT);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(run.out.find("CommonMain: QuarnDestroy\n"), std::string::npos) << run.out;
    // The script stopped before its end.
    std::string config = apptest::ReadText(m_install / "XVR/Config.xvr");
    EXPECT_EQ(config.find("SET busy \"399999\""), std::string::npos) << config;
}

// A table header: magic, rows, columns, row size, string block size.
std::vector<uint8_t> TableHeader(uint32_t magic, uint32_t rows, uint32_t columns, uint32_t rowSize, uint32_t strings) {
    std::vector<uint8_t> header(20);
    QStoreU32(header.data(), magic);
    QStoreU32(header.data() + 4, rows);
    QStoreU32(header.data() + 8, columns);
    QStoreU32(header.data() + 12, rowSize);
    QStoreU32(header.data() + 16, strings);
    return header;
}

// A patch archive overrides every base archive: one bad map table in it
// replaces the good one of dbc.KAF (37 columns, 148-byte rows).
TEST_F(BootTest, BadMapTable) {
    constexpr uint32_t kMagic = 0x4342445Au;  // "ZDBC"
    std::vector<uint8_t> wrongColumns = TableHeader(kMagic, 1, 3, 12, 1);
    wrongColumns.resize(wrongColumns.size() + 13, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* fatal;  // the report's message, null when the client goes on
    } cases[] = {
        {"wrong column count", wrongColumns,
         "DBFilesClient\\Map.dbc has wrong number of columns (found 3, expected 37)"},
        {"cut short in its rows", TableHeader(kMagic, 2, 37, 148, 1),
         "DBFilesClient\\Map.dbc: Cannot read string table"},
        {"wrong magic", TableHeader(0x45504F4Eu, 1, 37, 148, 1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(m_install / "Errors", ec);
        KafWriteFile map;
        map.name = "DBFilesClient\\Map.dbc";
        map.data = c.file;
        std::string error;
        ASSERT_TRUE(KafWriteArchive((m_install / "Data2/Data/patch.KAF").string(), {map}, KafWriteOptions(), &error))
            << error;
        RunResult run = RunClient(m_install / "client", m_temp.Path());
        if (c.fatal != nullptr) {
            ExpectFatalReport(run, m_install, c.fatal);
        } else {
            // Not a table file: the map table stays empty and the start-up goes on.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("ClientDBInitialize: 127 of 128 tables loaded\n"), std::string::npos) << run.out;
            EXPECT_FALSE(fs::exists(m_install / "Errors"));
        }
    }
}

}  // namespace
