// The real client program, booted headless in a copy of a fixture install:
// the order of its start-up and shutdown, the settings written back, the
// data folder taken from the command-line file, and its exit code.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestUtil.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int         status = -1;  // exit code, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with the folder's preferences folders; stops it after 60 s.
RunResult RunClient(const fs::path& program, const fs::path& home) {
    RunResult result;
    fs::path outPath = home / "stdout.txt";
    fs::path errPath = home / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    fs::path         m_install;
};

TEST_F(BootTest, StartsAndStopsInOrder) {
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The steps that exist so far, in their order; steps of subsystems that
    // join later may come between them.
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
        "InitializeGlobal: OpenArchives",
        "InitializeGlobal: ConsoleCommandInitialize",
        "InitializeGlobal: CVar::Initialize",
        "InitializeGlobal: EventInitialize",
        "InitializeGlobal: OsIMEInitialize",
        "InitializeGlobal: SetSeed",
        "InitializeGlobal: EventCreateContextEx",
        "CommonMain: EventDoMessageLoop",
        "InitializeHandlerPlayer: ErrorFileLog",
        "InitializeHandlerPlayer: CacheUpdateTimer",
        "InitializeHandlerPlayer: ZynClientInit",
        "InitializeHandlerPlayer: run autoexec.xvr",
        "DestroyHandlerPlayer: ZynClientDestroy",
        "DestroyHandlerPlayer: KillCacheUpdateTimer",
        "CommonMain: QMemSetDebugFlags",
        "CommonMain: OsIMEDestroy",
        "CommonMain: EventDestroy",
        "CommonMain: CVar::Destroy",
        "CommonMain: ConsoleCommandDestroy",
        "CommonMain: CloseArchives",
        "CommonMain: MacClient::Destroy",
        "CommonMain: QuarnDestroy",
    };
    std::vector<std::string> lines = Lines(run.out);
    size_t at = 0;
    for (const std::string& line : lines) {
        if (at < expected.size() && line == expected[at]) {
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size()) << "missing or out of order: "
                                   << (at < expected.size() ? expected[at] : "") << "\n"
                                   << run.out;
    // Each step once.
    for (const std::string& step : expected) {
        EXPECT_EQ(apptest::CountOf(run.out, step + "\n"), 1u) << step;
    }

    // The data folder of "-datadir Data2" holds the one archive.
    EXPECT_NE(run.err.find("Data archives: 1 of 10 open in " + (m_install / "Data2").string() + "/Data"),
              std::string::npos)
        << run.err;

    // Config.xvr comes back in creation order, with the script's change and
    // the variable the client registered.
    EXPECT_EQ(apptest::ReadText(m_install / "XVR/Config.xvr"),
              "SET zeta \"3\"\n"
              "SET alpha \"2\"\n"
              "SET realmName \"Realm With Blanks\"\n"
              "SET ErrorFileLog \"0\"\n");

    // SendErrorLogs was missing: stored as 1.
    std::string prefs = apptest::ReadText(m_temp.Path() / "config/vaelmoor/com.korvesta.Vaelmoor.prefs");
    EXPECT_NE(prefs.find("#Current User\\Vaelmoor\\Client\\SendErrorLogs\n1\n"), std::string::npos) << prefs;

    EXPECT_FALSE(fs::exists(m_install / "Errors"));
}

TEST_F(BootTest, WithoutCommandLineFileTheInstallFolderIsTheBasePath) {
    fs::remove(m_install / "commandline.txt");
    RunResult run = RunClient(m_install / "client", m_temp.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("CommonMain: base path " + m_install.string() + "/\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("No data archives in " + m_install.string() + "/Data"), std::string::npos)
        << run.err;
}

}  // namespace
