/*
 * Checks the option table, process start, debug output and orderly shutdown. The option tests run
 * in the test process, so stored values last from one step to the next. Debug output and shutdown
 * depend on state that is set up once per process, so those tests run in a child through
 * RunInChild and judge it by its captured output and the files it leaves. They point the
 * preferences at a temporary folder before using them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Library.h"
#include "base/Log.h"
#include "base/Registry.h"
#include "base/os/File.h"

namespace {

using testsupport::Capture;
using testsupport::ChildRun;
using testsupport::ReadBytes;
using testsupport::RunInChild;
using testsupport::TempFolder;

// Fills both words with value, so the same helper serves options of four and of eight bytes; size
// may not exceed 8.
bool Set(uint32_t id, uint32_t value, uint32_t size = 4) {
    uint32_t words[2] = {value, value};
    return QuarnSetOption(id, words, size);
}

uint32_t Get(uint32_t id, bool* ok = nullptr) {
    uint32_t words[2] = {0xEEEEEEEE, 0xEEEEEEEE};
    uint32_t size = sizeof words;
    bool got = QuarnGetOption(id, words, &size);
    if (ok != nullptr) {
        *ok = got;
    }
    return words[0];
}

}  // namespace

TEST(Options, SetAndGetFollowTheTable) {
    struct Case {
        uint32_t id;
        uint32_t value;
        uint32_t size;
        bool stored;
        uint32_t readBack;  // when stored
    };
    // Some options normalise what they store: 7 and 0x100 both read back as 1, the latter showing
    // that the whole word is tested and not its low byte. Size matters too: option 6 takes 8 bytes
    // but not 4, and option 3 refuses 8.
    const Case cases[] = {
        {2, 3, 4, false, 0},
        {2, 0, 4, false, 0},
        {2, 4, 4, true, 4},
        {10, 7, 4, true, 1},
        {11, 0, 4, true, 0},
        {9, 0x100, 4, true, 1},
        {1, 0xDEADBEEF, 4, true, 0xDEADBEEF},
        {7, 5, 4, true, 5},
        {6, 9, 4, false, 0},
        {6, 9, 8, true, 9},
        {3, 1, 8, false, 0},
        {8, 1, 4, false, 0},
        {0, 1, 4, false, 0},
        {12, 1, 4, false, 0},
    };
    for (const Case& c : cases) {
        QErrSetLastError(0);
        EXPECT_EQ(Set(c.id, c.value, c.size), c.stored) << c.id << " " << c.value;
        EXPECT_EQ(QErrGetLastError(), c.stored ? 0u : QERR_INVALID_PARAM) << c.id;
        if (c.stored) {
            EXPECT_EQ(Get(c.id), c.readBack) << c.id;
        }
    }
    // Option 8 reads back option 9; the library's own readers see the same.
    EXPECT_TRUE(Set(9, 1));
    EXPECT_EQ(Get(8), 1u);
    EXPECT_EQ(QuarnOptionValue(8), 1u);
    EXPECT_TRUE(Set(9, 0));
    EXPECT_EQ(Get(8), 0u);
    // Still 1 from the table row that stored 7, so this line depends on the loop above.
    EXPECT_EQ(QuarnOptionValue(10), 1u);
}

TEST(Options, GetNeedsRoomAndReportsTheSize) {
    uint32_t pair[2] = {11, 22};
    ASSERT_TRUE(QuarnSetOption(6, pair, 8));
    uint32_t buffer[2] = {0, 0};
    // size goes in as the room in the buffer and comes back as the bytes written. Four bytes are
    // too few for option 6, and the refused call must leave the buffer untouched.
    uint32_t size = 4;
    QErrSetLastError(0);
    EXPECT_FALSE(QuarnGetOption(6, buffer, &size));
    EXPECT_EQ(QErrGetLastError(), QERR_INVALID_PARAM);
    EXPECT_EQ(buffer[0], 0u);
    size = 100;
    EXPECT_TRUE(QuarnGetOption(6, buffer, &size));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(buffer[0], 11u);
    EXPECT_EQ(buffer[1], 22u);
    EXPECT_EQ(QErrGetLastError(), 0u);
    size = 100;
    EXPECT_TRUE(QuarnGetOption(5, buffer, &size));
    EXPECT_EQ(size, 4u);
    size = 3;
    EXPECT_FALSE(QuarnGetOption(5, buffer, &size));
    size = 8;
    EXPECT_FALSE(QuarnGetOption(0, buffer, &size));
    EXPECT_FALSE(QuarnGetOption(12, buffer, &size));
}

TEST(OptionsDeathTest, NullArgumentsAreFatal) {
    // Sends the assertion report to stderr, where EXPECT_EXIT looks for its pattern. The File and
    // Line values are part of the expected text, so changing what the library reports breaks the
    // match.
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    uint32_t v = 0;
    uint32_t size = 4;
    EXPECT_EXIT(QuarnSetOption(1, nullptr, 4), testing::ExitedWithCode(1),
                "File:        QOption\n Line:        134\n(.|\n)*Assertion:   optval\n");
    EXPECT_EXIT(QuarnGetOption(1, nullptr, &size), testing::ExitedWithCode(1), "Line:        27\n");
    EXPECT_EXIT(QuarnGetOption(1, &v, nullptr), testing::ExitedWithCode(1), "Assertion:   optlen\n");
}

TEST(Process, StartsOnlyAnExecutableFileByItsPath) {
    TempFolder folder("err_library");
    std::string script = folder.Path() + "/tool";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // runs. $0 is the script's own path, which puts the marker at script + ".ran".
    std::ofstream(script) << "#!/bin/sh\ntouch \"$0.ran\"\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    std::string plain = folder.Path() + "/plain";
    std::ofstream(plain) << "#!/bin/sh\n";

    EXPECT_TRUE(QCreateProcess(script.c_str(), "ignored; rm -rf /", nullptr, nullptr));
    struct stat st;
    bool ran = false;
    // The process runs on its own after QCreateProcess returns, so its marker is polled for: 500
    // tries of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !ran; ++i) {
        ran = stat((script + ".ran").c_str(), &st) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ran);
    EXPECT_FALSE(QCreateProcess(plain.c_str(), nullptr, nullptr, nullptr));  // not executable
    EXPECT_FALSE(QCreateProcess(folder.Path().c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(QCreateProcess((folder.Path() + "/missing").c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(QCreateProcess("true", nullptr, nullptr, nullptr));  // no search of PATH
    EXPECT_FALSE(QCreateProcess("", nullptr, nullptr, nullptr));
    EXPECT_FALSE(QCreateProcess(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(QGetCurrentProcessId(), static_cast<uint32_t>(getpid()));
}

TEST(DebugOutput, SilentUnlessTheSwitchWasOnAtTheFirstCall) {
    TempFolder folder("err_library");
    // Each half needs a fresh process, because the switch is read at the first output call and
    // kept from then on.
    ChildRun off = RunInChild(
        [&] {
            QRegSetPreferencesDirectories(folder.Path().c_str(), folder.Path().c_str());
            QOutputDebugString("first %d\n", 1);
            QRegSaveValue("Internal", "OutputDebugString", 0, 1);  // read only once
            QOutputDebugString("second %d\n", 2);
            QOutputDebugStringText("third\n");
        },
        Capture::BothOutputs);
    EXPECT_EQ(off.output, "");

    ChildRun on = RunInChild(
        [&] {
            QRegSetPreferencesDirectories(folder.Path().c_str(), folder.Path().c_str());
            QRegSaveValue("Internal", "OutputDebugString", 0, 1);
            QOutputDebugString("QFile read thread did not exit %s\n", "50%");
            QOutputDebugStringText("%s%n literal\n");
            std::string longText(400, 'z');
            QOutputDebugStringText(longText.c_str());
        },
        Capture::BothOutputs);
    EXPECT_EQ(on.output, "QFile read thread did not exit 50%\n%s%n literal\n" + std::string(255, 'z'));
}

namespace {
// The hooks and the handler are plain functions without a context argument, so they reach the
// trace and the log path through these statics.
std::string* s_shutdownTrace = nullptr;
std::string s_logPath;
void FirstHook() {
    std::string log = ReadBytes(s_logPath);
    // The word "pending" and its line feed make 8 characters; the size test also demands something
    // before them and keeps size() - 8 from wrapping.
    bool written = log.size() > 8 && log.substr(log.size() - 8) == "pending\n";
    *s_shutdownTrace += written ? "first[log written]" : "first[log missing]";
}
void SecondHook() { *s_shutdownTrace += "second"; }
int CountingHandler(uint32_t, const char*, const char*, int, const char*) {
    *s_shutdownTrace += "handler";
    return 1;
}
}  // namespace

TEST(Library, ShutdownRunsItsStepsInOrder) {
    TempFolder folder("err_library");
    ChildRun child = RunInChild(
        [&] {
            std::string trace;
            s_shutdownTrace = &trace;
            s_logPath = folder.Path() + "/open.log";
            OsSetExePath(folder.Path().c_str());
            QRegSetPreferencesDirectories(folder.Path().c_str(), folder.Path().c_str());
            QuarnInitialize();
            QErrMacSetAssertOptions(0);
            QErrRegisterHandler(CountingHandler);
            QuarnRegisterShutdownHook(FirstHook);
            QuarnRegisterShutdownHook(SecondHook);
            QRegSaveValue("Internal", "Debug Memory", 0, 1);
            QRegSaveValue("Client", "Kept", 0, 42);
            HQLOG__* log = nullptr;
            // Never closed here, so that only QuarnDestroy can write the pending line and report
            // the leaked handle.
            QLogCreate("open.log", 0, &log);
            QLogWrite(log, "pending");
            QuarnDestroy();
            // The trace is printed after this call, so a handler still registered would show up in
            // it.
            QErrDisplayError(QERR_ASSERTION, "after", 1, "shutdown", true, 1);  // no handler now
            std::printf("trace %s\n", trace.c_str());
        },
        Capture::BothOutputs);
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output;
    // The log was written and closed (a leak, reported since Debug Memory is
    // on) before the hooks ran, in their order.
    EXPECT_NE(child.output.find("Quarn Error : handle never released -- HQLOG\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("trace first[log written]second\n"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("handler"), std::string::npos);
    // The preferences were written back.
    EXPECT_NE(ReadBytes(folder.Path() + "/com.korvesta.Client.prefs").find("Kept\n42\n"), std::string::npos);
}
