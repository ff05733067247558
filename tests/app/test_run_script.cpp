// scripts/run itself, in a copy of its tree whose set-up, build, realm and
// client are doubles of the test's that write down every argument and
// signal they get: a second run gives way to a running one before it sets
// up or builds anything, and a realm that ends first leaves the client up
// until the client ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AppTestUtil.h"

namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class RunScript : public testing::Test {
protected:
    void SetUp() override {
        m_tree = fs::canonical(m_temp.Path());
        m_record = m_tree / "record.txt";
        fs::create_directories(m_tree / "scripts");
        fs::copy_file(RUN_SCRIPT, m_tree / "scripts/run");
        fs::create_directories(m_tree / "bin");
        fs::create_directories(m_tree / "build/release/app");
        fs::create_directories(m_tree / "build/release/tools/samplerealm");
        const std::string record = m_record.string();
        // Each double writes its name and arguments, one line a call.
        Double(m_tree / "scripts/setup", "echo \"setup $*\" >>'" + record + "'\n");
        Double(m_tree / "bin/cmake", "echo \"cmake $*\" >>'" + record + "'\n");
        // The realm serves at once and ends when the test says so.
        Double(m_tree / "build/release/tools/samplerealm/samplerealm",
               "echo \"realm $*\" >>'" + record + "'\n"
               "echo 'samplerealm: ready on '\"$2\"':3724'\n"
               "while [ ! -e '" + (m_tree / "stop-realm").string() + "' ]; do sleep 0.02; done\n");
        // The client runs until the test says so, and writes down a TERM.
        Double(m_tree / "build/release/app/client",
               "echo \"client started $*\" >>'" + record + "'\n"
               "trap \"echo 'client TERM' >>'" + record + "'; exit 143\" TERM\n"
               "while [ ! -e '" + (m_tree / "stop-client").string() + "' ]; do sleep 0.02; done\n");
    }
    void TearDown() override {
        apptest::WriteText(m_tree / "stop-realm", "");
        apptest::WriteText(m_tree / "stop-client", "");
        if (m_run > 0) {
            int status = 0;
            if (!WaitFor([&] { return waitpid(m_run, &status, WNOHANG) == m_run; })) {
                kill(m_run, SIGKILL);
                waitpid(m_run, &status, 0);
            }
        }
    }

    static void Double(const fs::path& path, const std::string& body) {
        apptest::WriteText(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }

    // Starts scripts/run with the doubles' folder first on PATH, its output
    // in out.txt.
    void Start() {
        m_run = fork();
        if (m_run == 0) {
            const int out = open((m_tree / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            setenv("PATH", ((m_tree / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
            setenv("REALM_HOST", "127.0.0.9", 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            const std::string script = (m_tree / "scripts/run").string();
            execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The run's exit status once it ends, or -1 when it does not.
    int Finish() {
        int status = 0;
        if (!WaitFor([&] { return waitpid(m_run, &status, WNOHANG) == m_run; })) {
            return -1;
        }
        m_run = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() { return apptest::ReadText(m_tree / "out.txt"); }
    std::string Record() { return apptest::ReadText(m_record); }

    apptest::TempDir m_temp;
    fs::path m_tree;
    fs::path m_record;
    pid_t m_run = -1;
};

TEST_F(RunScript, ASecondRunGivesWayBeforeItBuilds) {
    const fs::path state = m_tree / "build/release/app/SampleRealm";
    fs::create_directories(state);
    apptest::WriteText(state / "run.pid", "4242\n");
    const int lock = open((state / "run.lock").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    Start();
    EXPECT_EQ(Finish(), 1);
    close(lock);
    EXPECT_NE(Out().find("run: scripts/run is already running (pid 4242)"), std::string::npos) << Out();
    EXPECT_EQ(Record(), "") << "set up, built or started anything";
}

TEST_F(RunScript, ARealmThatEndsLeavesTheClientUp) {
    Start();
    ASSERT_TRUE(WaitFor([&] { return Record().find("client started") != std::string::npos; })) << Out();
    EXPECT_NE(Record().find("realm --host 127.0.0.9 --port 3724 --characters"), std::string::npos) << Record();
    apptest::WriteText(m_tree / "stop-realm", "");
    ASSERT_TRUE(WaitFor([&] { return Out().find("run: the sample realm ended") != std::string::npos; })) << Out();
    // The client was sent nothing: it runs on, and its end ends the run.
    apptest::WriteText(m_tree / "stop-client", "");
    EXPECT_EQ(Finish(), 0) << Out();
    EXPECT_EQ(Record().find("client TERM"), std::string::npos) << Record();
    EXPECT_NE(Out().find("run: the client ended"), std::string::npos) << Out();
}

}  // namespace
