// Crash reports of the shell, each made in a child process: a memory fault
// on a worker thread and a failed assertion each write one report file with
// the client's header, the report block and one stack per thread (the
// reporting thread marked), and start the error reporter once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AppTestUtil.h"
#include "app/Client.h"
#include "base/Quarn.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

// A thread that only waits, so that reports show more than the crashing one.
void* IdleThread(void*) {
    for (;;) {
        pause();
    }
    return nullptr;
}

__attribute__((noinline)) void TouchPastEndOfMapping(const char* folder) {
    std::string path = std::string(folder) + "/empty.bin";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    volatile const char* bytes = static_cast<const char*>(map);
    (void)bytes[0];  // past the end of the (empty) file: SIGBUS
}

__attribute__((noinline)) void WriteThroughBadPointer(const char*) {
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;  // SIGSEGV
}

struct FaultArgs {
    void (*fault)(const char*);
    const char* folder;
};

__attribute__((noinline)) uint32_t FaultOnThisThread(void* arg) {
    FaultArgs* args = static_cast<FaultArgs*>(arg);
    args->fault(args->folder);
    return 0;
}

struct ChildResult {
    int signal = 0;  // the signal that ended it, 0 if it exited
    std::string err;
};

// Runs `body` in a child set up as the shell sets itself up for reports:
// install folder `folder`, preferences below it, the client's header writer,
// the reporter handler with `reporter`, and the crash handler.
ChildResult RunInShellChild(const fs::path& folder, const fs::path& reporter, const std::function<void()>& body) {
    testsupport::ChildRun run = testsupport::RunInChild([&] {
        OsSetExePath(folder.c_str());
        QRegSetPreferencesDirectories((folder / "prefs").c_str(), (folder / "shared").c_str());
        QuarnInitialize();
        QRegSaveString("Vaelmoor\\Client", "ErrorReporter", 0, reporter.c_str());
        ErrorReporterLoadSetting();
        QErrSetLogCallback(ZynLogHeader);
        QErrRegisterHandler(SendErrorLog);
        QErrMacSetAssertOptions(QERR_OPT_STDERR | QERR_OPT_FILE | QERR_OPT_ABORT);
        PlatformInstallCrashHandler(MacClient::ZynExceptionHandler, 30);
        pthread_t idle;
        pthread_create(&idle, nullptr, IdleThread, nullptr);
        body();
    });
    ChildResult result;
    result.signal = WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0;
    result.err = run.output;
    return result;
}

// The reporter: appends its argument to reported.txt beside itself.
fs::path WriteReporter(const fs::path& folder) {
    fs::path script = folder / "reporter.sh";
    apptest::WriteText(script, "#!/bin/sh\necho \"$1\" >> \"" + (folder / "reported.txt").string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// What the reporter wrote, once it has written a line (it runs on its own).
std::string WaitForReported(const fs::path& folder) {
    for (int i = 0; i < 500; ++i) {
        std::string text = apptest::ReadText(folder / "reported.txt");
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// What the reporter wrote once it has written `lines` lines (each start runs
// on its own, so they come in any order).
std::string WaitForReportedLines(const fs::path& folder, size_t lines) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text = apptest::ReadText(folder / "reported.txt");
        if (apptest::CountOf(text, "\n") >= lines && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

// The one report file of the Errors folder.
std::string OnlyReport(const fs::path& folder, fs::path* path) {
    std::vector<fs::path> reports = apptest::FilesIn(folder / "Errors");
    EXPECT_EQ(reports.size(), 1u);
    if (reports.empty()) {
        return "";
    }
    *path = reports[0];
    return apptest::ReadText(reports[0]);
}

// The stacks part: one "Thread N" header per thread, exactly one marked.
void ExpectThreadStacks(const std::string& report, bool crashedIsMain, const char* crashedFrame) {
    EXPECT_GE(apptest::CountOf(report, "\n\nThread "), 2u) << report;
    EXPECT_EQ(apptest::CountOf(report, " (Crashed)\n"), 1u) << report;
    size_t crashed = report.find(" (Crashed)\n");
    ASSERT_NE(crashed, std::string::npos);
    bool isMain = report.rfind("\n\nThread 0 (Crashed)\n", crashed) != std::string::npos &&
                  report.rfind("\n\nThread ", crashed) == report.find("\n\nThread 0 (Crashed)\n");
    EXPECT_EQ(isMain, crashedIsMain) << report;
    if (crashedFrame != nullptr) {
        size_t next = report.find("\n\nThread ", crashed);
        std::string stack = report.substr(crashed, next == std::string::npos ? std::string::npos : next - crashed);
        EXPECT_NE(stack.find(crashedFrame), std::string::npos) << stack;
    }
}

TEST(CrashReport, MemoryFaultOnAWorkerThread) {
    struct Case {
        void (*fault)(const char*);
        int signo;
        const char* note;
        const char* exception;
    };
    const Case cases[] = {
        {TouchPastEndOfMapping, SIGBUS, "Fatal signal 7 (SIGBUS) at 0x", " Exception:   BusError\n"},
        {WriteThroughBadPointer, SIGSEGV, "Fatal signal 11 (SIGSEGV) at 0x0000000000000010", " Exception:   \n"},
    };
    for (const Case& c : cases) {
        apptest::TempDir temp;
        fs::path folder = fs::canonical(temp.Path());
        fs::path reporter = WriteReporter(folder);
        std::string folderText = folder.string();
        ChildResult child = RunInShellChild(folder, reporter, [&] {
            // A worker as the client starts them: through the base library,
            // which gives it the signal stack the report runs on.
            static FaultArgs args;
            args = {c.fault, folderText.c_str()};
            static QThread worker;
            if (QCreateThread(FaultOnThisThread, &args, nullptr, &worker, "FaultWorker") != 0) {
                worker.Wait(0xFFFFFFFFu);
            }
        });
        EXPECT_EQ(child.signal, SIGABRT) << child.err;
        EXPECT_NE(child.err.find(c.note), std::string::npos) << child.err;

        fs::path path;
        std::string report = OnlyReport(folder, &path);
        EXPECT_EQ(report.rfind("ZynBuild: 3810\r\n", 0), 0u) << report;
        EXPECT_NE(report.find("Exception Raised!\n"), std::string::npos);
        EXPECT_NE(report.find(c.exception), std::string::npos) << report;
        EXPECT_NE(report.find(" Error Code:  0x85100084\n"), std::string::npos);
        EXPECT_NE(report.find(" Error:       signo: " + std::to_string(c.signo) + ", "), std::string::npos) << report;
        ExpectThreadStacks(report, false, "FaultOnThisThread");
        EXPECT_EQ(WaitForReported(folder), path.string() + "\n");
    }
}

TEST(CrashReport, FailedAssertionOnTheMainThread) {
    apptest::TempDir temp;
    fs::path folder = fs::canonical(temp.Path());
    fs::path reporter = WriteReporter(folder);
    ChildResult child = RunInShellChild(folder, reporter, [] {
        // Recoverable reports first: the process goes on, and each starts
        // the reporter as the fatal one does.
        QErrDisplayError(QERR_INDEX_RANGE, "Array", 7, "index 9 of 4", true, 1);
        QErrDisplayError(QERR_RESOURCE_LEAK, "CDataAllocator", 108, "leaked 1", true, 0);
        QASSERT(2 + 2 == 5);
    });
    EXPECT_EQ(child.signal, SIGABRT) << child.err;
    std::vector<fs::path> reports = apptest::FilesIn(folder / "Errors");
    ASSERT_FALSE(reports.empty());
    fs::path newest = reports[0];
    for (const fs::path& p : reports) {
        if (fs::last_write_time(p) > fs::last_write_time(newest)) {
            newest = p;
        }
    }
    std::string report = apptest::ReadText(newest);
    EXPECT_EQ(report.rfind("ZynBuild: 3810\r\n", 0), 0u) << report;
    size_t block = report.rfind("Assertion Failed!\n");
    ASSERT_NE(block, std::string::npos) << report;
    std::string fatal = report.substr(block);
    EXPECT_NE(fatal.find(" File:        "), std::string::npos);
    EXPECT_NE(fatal.find("test_crash.cpp\n"), std::string::npos) << fatal;
    EXPECT_NE(fatal.find(" Assertion:   2 + 2 == 5\n"), std::string::npos) << fatal;
    ExpectThreadStacks(fatal, true, nullptr);
    // Started once for each report: the two recoverable ones and the fatal one.
    std::string reported = WaitForReportedLines(folder, 3);
    EXPECT_EQ(apptest::CountOf(reported, "\n"), 3u) << reported;
    EXPECT_NE(reported.find(newest.string() + "\n"), std::string::npos) << reported;
}

}  // namespace
