/*
 * Checks the error reporter by what can be seen from outside: standard error, report files, exit
 * status and the calls to handlers. A test passes a lambda to RunInChild and then inspects the
 * child's captured output and wait status; marker lines printed by the lambda tell the parent how
 * far it got and what the calls returned. ParseBlock cuts a report out of such text, and also out
 * of a report file, so that its rows can be compared one by one. Options, handlers and paths set
 * in a child are gone when it ends, which keeps the tests apart.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/os/Time.h"
#include "base/Registry.h"
#include "base/os/File.h"

// Reports run in forked children: a report ends the program or changes
// process-wide state, and the report file lands in the child's install
// folder, a temporary folder of each test.
namespace {

using testsupport::ChildRun;
using testsupport::ExitedWith;
using testsupport::ListNames;
using testsupport::ReadBytes;
using testsupport::RunInChild;
using testsupport::TempFolder;

// Empty lines are kept, as the blank rows of a report are part of its layout, but a final newline
// adds no extra entry: "a\n\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// The parentheses matter: with braces, 57 and '=' would be taken as two characters. Both lengths
// must equal those the reporter writes, since the parser and the tests search for the whole rule.
const std::string kEquals(57, '=');
const std::string kDashes(57, '-');

// The rows of a report block, from the leading empty line to the dashes,
// then whether the stack text and the closing rule follow.
struct Block {
    std::vector<std::string> rows;
    std::string stack;
    bool closed = false;
};

// Cuts out the first report block in the text. The cut starts at the newline before the opening
// rule, so rows[0] is empty and rows[1] is the rule. Without an opening rule or a row of dashes
// the result has no rows, and the size check of the caller then fails.
Block ParseBlock(const std::string& text) {
    Block block;
    size_t start = text.find("\n" + kEquals + "\n");
    if (start == std::string::npos) {
        return block;
    }
    size_t dashes = text.find(kDashes + "\n", start);
    if (dashes == std::string::npos) {
        return block;
    }
    block.rows = Lines(text.substr(start, dashes - start));
    size_t stackStart = dashes + kDashes.size() + 1;
    // The opening and closing rules are the same text, so the closing one is searched for after
    // the dashes only. If it isn't found, closed stays false and the stack text stays empty.
    size_t end = text.find(kEquals + "\n", stackStart);
    if (end != std::string::npos) {
        block.stack = text.substr(stackStart, end - stackStart);
        block.closed = true;
    }
    return block;
}

// Prints what a handler was given as one line and passes back the result chosen by the caller,
// which decides whether the walk goes on (1) or stops (0). The texts go straight to %s, so the
// handlers rely on the reporter to replace null pointers before it calls them.
int HandlerTrace(const char* tag, int result, uint32_t code, const char* title, const char* file, int line,
                 const char* message) {
    std::fprintf(stderr, "[%s %08X %s %s %d %s]\n", tag, code, title, file, line, message);
    return result;
}
int FirstHandler(uint32_t c, const char* t, const char* f, int l, const char* m) {
    return HandlerTrace("first", 1, c, t, f, l, m);
}
// Returns 0, so a handler registered before this one is not reached.
int SecondHandler(uint32_t c, const char* t, const char* f, int l, const char* m) {
    return HandlerTrace("second", 0, c, t, f, l, m);
}
int ThirdHandler(uint32_t c, const char* t, const char* f, int l, const char* m) {
    return HandlerTrace("third", 1, c, t, f, l, m);
}

// The date and time must have their digits and dots in place; the last word is matched loosely, as
// any text without a space.
const std::regex kTimeRow(" Time:        [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2} [^ ]+");

}  // namespace

TEST(ErrorReport, BlockRowsInOrderForEachForm) {
    struct Case {
        uint32_t code;
        const char* file;
        int line;
        const char* message;
        std::vector<std::string> rows;  // "TIME" stands for the time row
    };
    // The name shown as long as QErrSetAppCommand has not set another one.
    const std::string app = " App:         GenericKorvestaApp";
    // The code and the line number choose the form of the block. QERR_ASSERTION has no Error Code
    // row, while the other codes here show theirs in hex. QERR_EXCEPTION_LINE in place of a line
    // number switches to the exception form, which has an Exception row instead of File and Line.
    // Null texts appear as (unknown), and a line of 0 or -1 is printed as it is.
    const Case cases[] = {
        {QERR_ASSERTION,
         "QMemMalloc",
         312,
         "ptr",
         {"", kEquals, "Assertion Failed!", "", app, " File:        QMemMalloc", " Line:        312", "TIME", "",
          " Assertion:   ptr", ""}},
        {QERR_APP_FATAL,
         "Source.cpp",
         0,
         "Out of memory!",
         {"", kEquals, "Assertion Failed!", "", app, " File:        Source.cpp", " Line:        0",
          " Error Code:  0x85100084", "TIME", "", " Assertion:   Out of memory!", ""}},
        {QERR_APP_FATAL,
         "BusError",
         QERR_EXCEPTION_LINE,
         "signal 10",
         {"", kEquals, "Exception Raised!", "", app, " Exception:   BusError", " Error Code:  0x85100084", "TIME", "",
          " Error:       signal 10", ""}},
        {QERR_INDEX_RANGE,
         nullptr,
         -1,
         nullptr,
         {"", kEquals, "Assertion Failed!", "", app, " File:        (unknown)", " Line:        -1",
          " Error Code:  0x85100080", "TIME", "", " Assertion:   (unknown)", ""}},
    };
    for (const Case& c : cases) {
        ChildRun child = RunInChild([&] {
            QErrMacSetAssertOptions(QERR_OPT_STDERR);
            // With true as the fifth argument the report may return, so the child lives on to
            // print the result; the last argument, an exit code, is not used then.
            int result = QErrDisplayError(c.code, c.file, c.line, c.message, true, 1);
            std::fprintf(stderr, "returned %d\n", result);
        });
        EXPECT_TRUE(ExitedWith(child.status, 0));
        Block block = ParseBlock(child.output);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(block.rows.size(), c.rows.size()) << child.output;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            if (c.rows[i] == "TIME") {
                EXPECT_TRUE(std::regex_match(block.rows[i], kTimeRow)) << block.rows[i];
            } else {
                EXPECT_EQ(block.rows[i], c.rows[i]) << "row " << i;
            }
        }
        EXPECT_TRUE(block.closed) << child.output;
        // The marker right behind the closing rule shows that the report writes nothing after it.
        EXPECT_NE(child.output.find(kEquals + "\nreturned 1\n"), std::string::npos) << child.output;
    }
}

TEST(ErrorReport, StackRowHoldsEveryThreadWithTheReporterMarked) {
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        QErrDisplayError(QERR_ASSERTION, "x", 1, "y", true, 1);
    });
    Block block = ParseBlock(child.output);
    ASSERT_TRUE(block.closed) << child.output;
    // Searching backwards from position 0 can match at the start only, so this is a test for a
    // prefix.
    EXPECT_EQ(block.stack.rfind("\n\nThread 0 (Crashed)\n", 0), 0u) << block.stack;
    // The reporter walks itself: the crawl, its caller, then the report.
    std::regex reportFrame(
        "\n  3  0x[0-9a-f]{8,} QErrDisplayError\\(unsigned int, char const\\*, "
        "int, char const\\*, bool, unsigned int\\)\n");
    EXPECT_TRUE(std::regex_search(block.stack, reportFrame)) << block.stack;

    // A replaced crawl fills the row with its text, unchanged.
    ChildRun replaced = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        // Prints its own arguments, so the expected text shows what the reporter passes: an empty
        // prefix, a newline as line end, 40 frames and a buffer of 16384 bytes.
        QErrSetStackCrawl([](char* buffer, uint32_t size, const char* prefix, const char* lineEnd, uint32_t frames) {
            std::snprintf(buffer, size, "[%s|%s|%u|%u]\n", prefix, lineEnd, frames, size);
        });
        QErrDisplayError(QERR_ASSERTION, "x", 1, "y", true, 1);
        // A null pointer brings the built-in crawl back, which the second report proves with its
        // thread heading.
        QErrSetStackCrawl(nullptr);
        QErrDisplayError(QERR_ASSERTION, "x", 2, "y", true, 1);
    });
    EXPECT_NE(replaced.output.find(kDashes + "\n[|\n|40|16384]\n" + kEquals + "\n"), std::string::npos)
        << replaced.output;
    EXPECT_NE(replaced.output.find(kDashes + "\n\n\nThread 0 (Crashed)\n"), std::string::npos);
}

TEST(ErrorReport, ReportFileBesideTheProgramWithItsHeader) {
    TempFolder folder("err_reports");
    ChildRun child = RunInChild([&] {
        OsSetExePath(folder.Path().c_str());
        // The abort option is set as well, yet the child is expected to exit with 0: it has no
        // effect on a report that may return.
        QErrMacSetAssertOptions(QERR_OPT_STDERR | QERR_OPT_FILE | QERR_OPT_ABORT);
        char path[260];
        // Asked before the first report, when no file has been written, the call has to fail.
        std::fprintf(stderr, "before %d\n", QErrGetLogLastPath(path, sizeof path) ? 1 : 0);
        // The callback fills the header in front of the block. It prints the size of the buffer it
        // was given, which is where the 5200 in the expected text comes from.
        QErrSetLogCallback([](char* buffer, uint32_t size) { std::snprintf(buffer, size, "ZynBuild: %d\r\n", size); });
        QErrDisplayError(QERR_APP_FATAL, "File.cpp", 7, "m", true, 1);
        if (QErrGetLogLastPath(path, sizeof path)) {
            std::fprintf(stderr, "path %s\n", path);
        }
    });
    ASSERT_TRUE(ExitedWith(child.status, 0)) << child.output;
    EXPECT_NE(child.output.find("before 0\n"), std::string::npos);
    std::vector<std::string> files = ListNames(folder.Path() + "/Errors");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                      "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2} Error\\.txt")))
        << files[0];
    // The name is the UTC time of the report.
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char year[16];
    std::snprintf(year, sizeof year, "%04d-", utc.tm_year + 1900);
    // Again a prefix test: the file name has to start with the year.
    EXPECT_EQ(files[0].rfind(year, 0), 0u);
    std::string full = folder.Path() + "/Errors/" + files[0];
    EXPECT_NE(child.output.find("path " + full + "\n"), std::string::npos) << child.output;

    std::string text = ReadBytes(full);
    // The header comes first, then the empty line that opens the block, so nothing else may stand
    // in front of them.
    EXPECT_EQ(text.rfind("ZynBuild: 5200\r\n\n" + kEquals + "\n", 0), 0u) << text;
    Block inFile = ParseBlock(text);
    Block onStderr = ParseBlock(child.output);
    // The time row is compared too, so the file and standard error must carry the same time for
    // one report.
    EXPECT_EQ(inFile.rows, onStderr.rows);
    EXPECT_TRUE(inFile.closed);
    // Compares the last 58 bytes, the rule and its newline: the file ends with the block.
    EXPECT_EQ(text.substr(text.size() - kEquals.size() - 1), kEquals + "\n");
}

TEST(ErrorReport, ReportsInOneSecondKeepSeparateFiles) {
    TempFolder folder("err_reports");
    ChildRun child = RunInChild([&] {
        OsSetExePath(folder.Path().c_str());
        // A frozen wall clock puts both reports in the same second.
        OsTimeSetWallSource([]() -> int64_t { return 1700000000ll * 1000000; });
        QErrMacSetAssertOptions(QERR_OPT_FILE);
        QErrDisplayError(QERR_ASSERTION, "a", 1, "first", true, 1);
        QErrDisplayError(QERR_ASSERTION, "a", 2, "second", true, 1);
    });
    ASSERT_TRUE(ExitedWith(child.status, 0)) << child.output;
    std::vector<std::string> files = ListNames(folder.Path() + "/Errors");
    ASSERT_EQ(files.size(), 2u);
    // The indexes rely on sorted names: the space in " Error (2).txt" sorts before the dot in "
    // Error.txt", so the later report comes first in the list.
    EXPECT_TRUE(std::regex_match(files[0], std::regex(".* Error \\(2\\)\\.txt"))) << files[0];
    EXPECT_TRUE(std::regex_match(files[1], std::regex(".* Error\\.txt"))) << files[1];
    // The contents are checked as well, so the second report can't have overwritten or extended
    // the first.
    EXPECT_NE(ReadBytes(folder.Path() + "/Errors/" + files[1]).find("first"), std::string::npos);
    EXPECT_NE(ReadBytes(folder.Path() + "/Errors/" + files[0]).find("second"), std::string::npos);
}

TEST(ErrorReport, WithoutAnErrorsFolderTheFileGoesBesideTheProgram) {
    TempFolder folder("err_reports");
    // A plain file takes the name, so no folder called Errors can be made there. The temporary
    // stream closes the file at the end of the statement, before the child starts.
    std::ofstream(folder.Path() + "/Errors") << "not a folder";
    ChildRun child = RunInChild([&] {
        OsSetExePath(folder.Path().c_str());
        QErrMacSetAssertOptions(QERR_OPT_FILE);
        QErrDisplayError(QERR_ASSERTION, "a", 1, "b", true, 1);
    });
    ASSERT_TRUE(ExitedWith(child.status, 0));
    EXPECT_EQ(child.output, "");  // no standard error output without bit 4
    std::vector<std::string> files = ListNames(folder.Path());
    ASSERT_EQ(files.size(), 2u);
    // The folder now holds the blocking file and the report; this picks whichever is not the
    // blocker.
    std::string report = files[0] == "Errors" ? files[1] : files[0];
    EXPECT_NE(report.find(" Error.txt"), std::string::npos);
    EXPECT_NE(ReadBytes(folder.Path() + "/" + report).find(" Assertion:   b\n"), std::string::npos);
}

TEST(ErrorReport, HandlersNewestFirstAndZeroStopsTheWalk) {
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        // The walk runs against this order: the third handler returns 1 and passes on, the second
        // returns 0 and ends it, so the first must leave no line in the output.
        QErrRegisterHandler(FirstHandler);
        QErrRegisterHandler(SecondHandler);
        QErrRegisterHandler(ThirdHandler);
        QErrDisplayError(0x85100083u, "arch.kaf", -4, "bad", true, 1);
        // Options 0: nothing is written, the handlers still hear of it.
        QErrMacSetAssertOptions(0);
        std::fprintf(stderr, "quiet\n");
        QErrDisplayError(QERR_ASSERTION, nullptr, 2, nullptr, true, 1);
        // Removes the handlers. With the options still 0, the report that follows leaves no trace
        // between the second handler's line and "end".
        QErrDestroy();
        QErrDisplayError(QERR_ASSERTION, "after", 3, "destroy", true, 1);
        std::fprintf(stderr, "end\n");
    });
    ASSERT_TRUE(ExitedWith(child.status, 0));
    size_t block = child.output.find(kEquals + "\n");
    size_t third = child.output.find("[third 85100083 Assertion Failed arch.kaf -4 bad]\n");
    size_t second = child.output.find("[second 85100083 Assertion Failed arch.kaf -4 bad]\n");
    ASSERT_NE(third, std::string::npos) << child.output;
    EXPECT_LT(block, third);  // outputs were written before the handlers ran
    // The second handler's line begins right after the newline of the third's, so nothing is
    // printed between the two calls.
    EXPECT_EQ(second, child.output.find('\n', third) + 1);
    EXPECT_EQ(child.output.find("[first"), std::string::npos);
    std::string quiet = child.output.substr(child.output.find("quiet\n"));
    // Comparing the whole rest of the output also proves that no block was written, and it shows
    // null texts reaching the handlers as (unknown).
    EXPECT_EQ(quiet,
              "quiet\n"
              "[third 85100000 Assertion Failed (unknown) 2 (unknown)]\n"
              "[second 85100000 Assertion Failed (unknown) 2 (unknown)]\n"
              "end\n");
}

TEST(ErrorReport, AReportDuringAReportIsDropped) {
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        QErrRegisterHandler([](uint32_t, const char*, const char*, int, const char*) {
            // The nested report is fatal and asks for exit code 9, yet it returns 1 and the child
            // still exits with 0. The order in which the two calls in this argument list run is
            // unspecified, but the flag is set before and after the dropped report, so the output
            // is the same either way.
            std::fprintf(stderr, "inner %d displaying %d\n",
                         QErrDisplayError(QERR_ASSERTION, "inner", 1, "nested", false, 9),
                         QErrIsDisplayingError() ? 1 : 0);
            return 1;
        });
        QErrDisplayError(QERR_ASSERTION, "outer", 1, "first", true, 1);
        // Once the outer report has returned, the flag must be clear again, or later reports would
        // be dropped too.
        std::fprintf(stderr, "displaying %d\n", QErrIsDisplayingError() ? 1 : 0);
    });
    ASSERT_TRUE(ExitedWith(child.status, 0));
    EXPECT_NE(child.output.find("inner 1 displaying 1\ndisplaying 0\n"), std::string::npos);
    EXPECT_EQ(child.output.find("nested"), std::string::npos);
}

// A fatal report from a second thread while the first thread's report is
// being written waits for it (and so never runs on): here the first one
// ends the process by abort, and the second thread's code after its report
// never runs.
TEST(ErrorReport, AFatalReportFromAnotherThreadWaits) {
    // Static, because the handler is a lambda without captures and can't reach locals; atomic,
    // because two threads use them. They change in the child, while the parent's copies stay
    // false.
    static std::atomic<bool> s_secondStarted{false};
    static std::atomic<bool> s_secondReturned{false};
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR | QERR_OPT_ABORT);
        QErrRegisterHandler([](uint32_t, const char*, const char* file, int, const char*) {
            // Keeps the handler from starting another thread if it is ever called for a report
            // other than the first.
            if (std::strcmp(file, "first") == 0) {
                // Kept reachable: the process ends while it still waits.
                static std::thread* s_second = new std::thread([] {
                    s_secondStarted = true;
                    QErrDisplayError(QERR_ASSERTION, "second", 1, "fatal too", false, 7);
                    s_secondReturned = true;
                    std::fprintf(stderr, "second thread ran on\n");
                });
                (void)s_second;
                // The flag is raised just before the second thread calls the reporter, so the
                // further 100 ms give it time to get into the call. If it could return from there,
                // s_secondReturned would be set by the time it is printed.
                while (!s_secondStarted) {
                    usleep(1000);
                }
                usleep(100 * 1000);
                std::fprintf(stderr, "second returned %d\n", s_secondReturned ? 1 : 0);
            }
            return 1;
        });
        QErrDisplayError(QERR_ASSERTION, "first", 1, "fatal", false, 1);
    });
    // Ending by SIGABRT shows that the first report finished the process; the second one asked for
    // exit code 7.
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGABRT) << child.status << child.output;
    EXPECT_NE(child.output.find("second returned 0\n"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("second thread ran on"), std::string::npos) << child.output;
}

TEST(ErrorReport, FatalReportsExitOrAbort) {
    struct Case {
        uint32_t options;
        uint32_t exitCode;
    };
    // The exit code given to the call becomes the status of the process, also with options 0,
    // where nothing is printed. With the abort option the process ends by a signal instead and the
    // exit code plays no part.
    for (Case c :
         {Case{QERR_OPT_STDERR, 1}, Case{QERR_OPT_STDERR, 3}, Case{0, 5}, Case{QERR_OPT_STDERR | QERR_OPT_ABORT, 1}}) {
        ChildRun child = RunInChild([&] {
            QErrMacSetAssertOptions(c.options);
            QErrDisplayError(QERR_ASSERTION, "f", 1, "fatal", false, c.exitCode);
            std::fprintf(stderr, "returned\n");
        });
        EXPECT_EQ(child.output.find("returned"), std::string::npos);
        if (c.options & QERR_OPT_ABORT) {
            EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGABRT);
        } else {
            EXPECT_TRUE(ExitedWith(child.status, static_cast<int>(c.exitCode))) << c.exitCode;
        }
        // Compares two truth values: the assertion row must be there when the standard error bit
        // is set and missing when it is not.
        EXPECT_EQ(child.output.find(" Assertion:   fatal\n") != std::string::npos, (c.options & QERR_OPT_STDERR) != 0);
    }
}

TEST(ErrorReport, PreparedLocationIsUsedOnceAndOnlyByItsProcess) {
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        QErrRegisterHandler([](uint32_t code, const char*, const char* file, int line, const char* message) {
            std::fprintf(stderr, "{%08X %s %d %s}\n", code, file, line, message);
            return 1;
        });
        // Stores the file and line for the next fatal report, which has no parameters for them.
        // The handler then has to receive this location together with the formatted message.
        QErrPrepareAppFatal("Prepared.cpp", 55);
        QErrDisplayAppFatal("Out of memory! Trying to allocate %u bytes.", 12u);
        QErrDisplayAppFatalText("%s%n 100%");
    });
    // Each fatal report ends the child; run the second separately.
    EXPECT_TRUE(ExitedWith(child.status, 1));
    EXPECT_NE(child.output.find("{85100084 Prepared.cpp 55 Out of memory! Trying to allocate 12 bytes.}"),
              std::string::npos)
        << child.output;

    ChildRun second = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        QErrPrepareAppFatal("Prepared.cpp", 55);
        // The report of the first returns (a report is in progress), so the
        // second comes without a new prepare.
        QErrRegisterHandler([](uint32_t, const char*, const char*, int, const char*) {
            QErrDisplayAppFatal("inner");
            return 1;
        });
        QErrDisplayAppFatal("first");
    });
    EXPECT_NE(second.output.find(" File:        Prepared.cpp\n Line:        55\n"), std::string::npos);

    ChildRun third = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        // Taken as a format, %s and %n would each use an argument that was not passed; the text
        // has to come out unchanged.
        QErrDisplayAppFatalText("%s%n 100%");  // text, never a format
    });
    EXPECT_TRUE(ExitedWith(third.status, 1));
    EXPECT_NE(third.output.find(" File:        (unknown)\n Line:        0\n Error Code:  0x85100084\n"),
              std::string::npos)
        << third.output;
    EXPECT_NE(third.output.find(" Assertion:   %s%n 100%\n"), std::string::npos);

    // Prepared here, reported in a child: another process, so no location.
    QErrPrepareAppFatal("Parent.cpp", 9);
    // The fork copies the prepared location into the child's memory, so the copy being present
    // isn't enough: the location must be tied to the process that prepared it.
    ChildRun forked = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        QErrDisplayAppFatal("child");
    });
    EXPECT_NE(forked.output.find(" File:        (unknown)\n Line:        0\n"), std::string::npos);
}

TEST(ErrorReport, ArgumentChecksAndSmallServices) {
    // Filled beforehand, so the empty string checked below proves that the call wrote to the
    // buffer even though it returned 0.
    char buffer[8] = "xyz";
    EXPECT_EQ(QErrGetErrorStr(5, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    QErrSetLastError(1234);
    EXPECT_EQ(QErrGetLastError(), 1234u);

    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        // A null buffer is a failed check in the reporter itself, and outside a report that is
        // fatal with exit code 1.
        QErrGetErrorStr(5, nullptr, 4);
    });
    EXPECT_TRUE(ExitedWith(child.status, 1));
    // The location is fixed text naming the reporter's own check, so these values have to be kept
    // in step with the ones it passes.
    EXPECT_NE(child.output.find(" File:        QErrMac\n Line:        596\n"), std::string::npos);
    EXPECT_NE(child.output.find(" Assertion:   buffer\n"), std::string::npos);

    // While another report is in progress the check returns 0 with last error 87.
    ChildRun nested = RunInChild([] {
        QErrMacSetAssertOptions(0);
        QErrRegisterHandler([](uint32_t, const char*, const char*, int, const char*) {
            char b[4];
            // Cleared first, so the 87 can only come from the call below, whose buffer size of 0
            // fails the check.
            QErrSetLastError(0);
            int r = QErrGetErrorStr(5, b, 0);
            std::fprintf(stderr, "r=%d last=%u\n", r, QErrGetLastError());
            return 1;
        });
        QErrDisplayError(QERR_ASSERTION, "a", 1, "b", true, 1);
    });
    // With options 0 the report prints nothing, so the handler's line has to be the whole output.
    EXPECT_EQ(nested.output, "r=0 last=87\n");

    ChildRun app = RunInChild([] {
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        std::string longText(2000, 'p');
        QErrSetAppCommand(longText.c_str());
        QErrDisplayError(QERR_ASSERTION, "a", 1, "b", true, 1);
    });
    // Of the 2000 characters 1023 are kept; the newline right after them proves the cut.
    EXPECT_NE(app.output.find(" App:         " + std::string(1023, 'p') + "\n"), std::string::npos);
}

TEST(ErrorReport, ValueChecksNameTheExpressionAndTheValue) {
    struct Case {
        int32_t value;
        const char* assertion;
    };
    // The value is printed in decimal and hex, and also as four characters if each of its bytes is
    // printable: 0x41424344 reads as 'ABCD'. A space (0x20) counts as printable, while 0x7F and
    // the 0xFF bytes of -43 don't, so those rows end after the hex form.
    const Case cases[] = {
        {-43, " Assertion:   \"err == noErr\", err = -43 (0xFFFFFFD5)\n"},
        {0x41424344, " Assertion:   \"err == noErr\", err = 1094861636 (0x41424344, 'ABCD')\n"},
        {0x7F414243, " Assertion:   \"err == noErr\", err = 2134983235 (0x7F414243)\n"},  // 0x7F is no character
        {0x20414243, " Assertion:   \"err == noErr\", err = 541147715 (0x20414243, ' ABC')\n"},
    };
    for (const Case& c : cases) {
        ChildRun child = RunInChild([&] {
            QErrMacSetAssertOptions(QERR_OPT_STDERR);
            QErrValueCheckFailed("QRegMac", 417, "err == noErr", "err", c.value);
        });
        EXPECT_TRUE(ExitedWith(child.status, 1)) << c.value;
        EXPECT_NE(child.output.find(" File:        QRegMac\n Line:        417\n Time:"), std::string::npos)
            << child.output;  // an assertion: no Error Code row
        EXPECT_NE(child.output.find(c.assertion), std::string::npos) << child.output;
    }
}

TEST(ErrorReport, LeaksArePrintedOnlyWithTheDebugSwitch) {
    TempFolder prefs("err_reports");
    for (uint32_t debugMemory : {0u, 1u}) {
        ChildRun child = RunInChild([&] {
            // Sends the stored settings to the temporary folder, so the test leaves the user's own
            // preferences alone. Both passes share the folder, which is why each one saves the
            // switch before its first leak report.
            QRegSetPreferencesDirectories(prefs.Path().c_str(), prefs.Path().c_str());
            QRegSaveValue("Internal", "Debug Memory", 0, debugMemory);
            QErrReportResourceLeak("HQLOG");
            QErrReportNamedResourceLeak("HFILE", "Data\\x.kaf");
            // An empty name is left out together with its parentheses.
            QErrReportNamedResourceLeak("HARCHIVE", "");
            QRegSaveValue("Internal", "Debug Memory", 0, 1 - debugMemory);  // read only once
            // The stored switch was just flipped, but this line must follow the old value: it is
            // printed in the pass that began with 1 and missing in the one that began with 0.
            QErrReportResourceLeak("AGAIN");
        });
        EXPECT_EQ(child.output, debugMemory == 0 ? ""
                                                 : "Quarn Error : handle never released -- HQLOG\n"
                                                   "Quarn Error : handle never released -- HFILE (Data\\x.kaf)\n"
                                                   "Quarn Error : handle never released -- HARCHIVE\n"
                                                   "Quarn Error : handle never released -- AGAIN\n");
    }
}

TEST(ErrorReport, AlertsFailHeadlessAndTheReportGoesOn) {
    ChildRun child = RunInChild([] {
        // Without these two variables a program finds no display to open a window on. They are
        // removed in the child, so the test process keeps its own.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (uint32_t alert : {QERR_OPT_CARBON_ALERT, QERR_OPT_PANEL_ALERT}) {
            QErrMacSetAssertOptions(alert);
            // An alert that can't be shown must not change the result: the call still returns 1.
            std::fprintf(stderr, "r=%d\n", QErrDisplayError(QERR_ASSERTION, "a", 1, "b", true, 1));
        }
        // The failed alert must hold up neither the text on standard error nor the exit with code
        // 4.
        QErrMacSetAssertOptions(QERR_OPT_CARBON_ALERT | QERR_OPT_STDERR);
        QErrDisplayError(QERR_ASSERTION, "a", 1, "fatal", false, 4);
    });
    EXPECT_TRUE(ExitedWith(child.status, 4));
    // The first two reports had no standard error bit, so just their result lines may stand before
    // the block of the third.
    EXPECT_EQ(child.output.rfind("r=1\nr=1\n\n" + kEquals, 0), 0u) << child.output;
}
