#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Log.h"
#include "base/Registry.h"
#include "base/os/File.h"
#include "base/os/Time.h"

// Log names are client paths resolved against the install folder, which
// each test points at a temporary folder of its own.
namespace {

uint64_t s_monotonicUs = 0;
int64_t s_wallUs = 0;

uint64_t TestMonotonic() { return s_monotonicUs; }
int64_t TestWall() { return s_wallUs; }

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.empty());
        OsSetExePath(m_folder.c_str());
        // Leak reports at shutdown read a preferences switch: keep them off
        // the user's own preferences.
        QRegSetPreferencesDirectories(m_folder.c_str(), m_folder.c_str());
        mkdir((m_folder + "/Logs").c_str(), 0755);
        QLogInitialize();
    }
    void TearDown() override {
        OsTimeSetMonotonicSource(nullptr);
        OsTimeSetWallSource(nullptr);
        OsSetExePath(nullptr);
        QRegDestroy();
        QRegSetPreferencesDirectories(nullptr, nullptr);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    bool Exists(const std::string& name) const { return testsupport::Exists(Path(name)); }
    // A log not made yet reads as empty: pending lines are not in it either way.
    std::string Read(const std::string& name) const { return testsupport::ReadBytes(Path(name), ""); }
    // Fixes the clocks: local time 3 March 14:05:09.567, counter 1,234,567 ms.
    void FixClocks() {
        struct tm t = {};
        t.tm_year = 2021 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 3;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        s_wallUs = (static_cast<int64_t>(timegm(&t)) - OsGetTimeZone() * 60ll) * 1000000ll + 567000;
        s_monotonicUs = 1234567ull * 1000ull;
        OsTimeSetWallSource(TestWall);
        OsTimeSetMonotonicSource(TestMonotonic);
    }

    testsupport::TempFolder m_temp{"err_logs"};
    const std::string& m_folder = m_temp.Path();
};

const char kPrefix[] = "3/3 14:05:09.567  ";

}  // namespace

TEST(LogPrefix, FormatsMonthDayTimeAndMilliseconds) {
    char buffer[64];
    EXPECT_EQ(QLogFormatTimePrefix(buffer, sizeof buffer, 3, 3, 14, 5, 9, 1234567), 18u);
    EXPECT_STREQ(buffer, "3/3 14:05:09.567  ");
    QLogFormatTimePrefix(buffer, sizeof buffer, 12, 31, 0, 0, 59, 4294967295u);
    EXPECT_STREQ(buffer, "12/31 00:00:59.295  ");
    EXPECT_EQ(QLogFormatTimePrefix(buffer, 5, 12, 31, 0, 0, 59, 0), 4u);
    EXPECT_STREQ(buffer, "12/3");
}

TEST_F(LogTest, LinesHaveThePrefixAndEndWithALineFeed) {
    FixClocks();
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\connection.log", 0, &log));
    ASSERT_NE(log, nullptr);
    QLogWrite(log, "state %d %s", 4, "ok");
    QLogWriteText(log, "100% %s%n literal");
    s_monotonicUs += 1000;  // the next millisecond rebuilds the prefix
    s_wallUs += 1000;
    QLogWrite(log, "%s", "");
    EXPECT_EQ(Read("Logs/connection.log"), "");  // still pending
    QLogClose(log);
    EXPECT_EQ(Read("Logs/connection.log"),
              std::string(kPrefix) + "state 4 ok\n" + kPrefix + "100% %s%n literal\n" + "3/3 14:05:09.568  \n");
    QLogWrite(log, "after close");  // a closed handle does nothing
    QLogWriteText(reinterpret_cast<HQLOG__*>(uintptr_t{0x7FFFFFF}), "never made");
    QLogClose(nullptr);
}

// The stamp's milliseconds are the wall clock's, whatever the counter's
// phase: 14 ms past a line at .998 is the next second's .012, and a counter
// about to pass its own thousand moves no stamp back.
TEST_F(LogTest, StampsCarryIntoTheNextSecond) {
    struct Case {
        int64_t wallMs;      // the wall clock's milliseconds at the first line
        uint64_t counterMs;  // the counter then
        const char* file;
        const char* lines;
    };
    const Case cases[] = {
        {998, 1234500, "stamps0.log", "3/3 14:05:09.998  FAILED\n3/3 14:05:10.012  DISCONNECTED\n"},
        {500, 1234998, "stamps1.log", "3/3 14:05:09.500  FAILED\n3/3 14:05:09.514  DISCONNECTED\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FixClocks();
        s_wallUs += (c.wallMs - 567) * 1000;
        s_monotonicUs = c.counterMs * 1000;
        HQLOG__* log = nullptr;
        ASSERT_TRUE(QLogCreate((std::string("Logs\\") + c.file).c_str(), 0, &log));
        QLogWriteText(log, "FAILED");
        s_wallUs += 14000;
        s_monotonicUs += 14000;
        QLogWriteText(log, "DISCONNECTED");
        QLogClose(log);
        EXPECT_EQ(Read(std::string("Logs/") + c.file), c.lines);
    }
}

TEST_F(LogTest, FilesAreMadeOnTheFirstLineOrAtCreateWhenAsked) {
    HQLOG__* quiet = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\quiet.log", 0, &quiet));
    QLogClose(quiet);
    EXPECT_FALSE(Exists("Logs/quiet.log"));

    std::ofstream(Path("Logs/now.log")) << "old contents";
    HQLOG__* now = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\now.log", QLOG_CREATE_NOW, &now));
    EXPECT_EQ(Read("Logs/now.log"), "");  // emptied at once
    QLogClose(now);

    HQLOG__* none = reinterpret_cast<HQLOG__*>(uintptr_t{1});
    EXPECT_FALSE(QLogCreate("Missing\\now.log", QLOG_CREATE_NOW, &none));
    EXPECT_EQ(none, nullptr);

    // Without a file the name is dropped and flag 1 ignored.
    HQLOG__* nofile = nullptr;
    ASSERT_TRUE(QLogCreate("Missing\\nofile.log", QLOG_NO_FILE | QLOG_CREATE_NOW, &nofile));
    QLogWrite(nofile, "dropped");
    QLogClose(nofile);
    EXPECT_FALSE(Exists("Missing"));
}

TEST_F(LogTest, AFileThatCannotBeMadeSilencesTheLogForGood) {
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate("Later\\x.log", 0, &log));
    QLogWrite(log, "first");  // the folder is missing: dropped
    ASSERT_EQ(mkdir(Path("Later").c_str(), 0755), 0);
    QLogWrite(log, "second");  // no new attempt
    QLogClose(log);
    EXPECT_FALSE(Exists("Later/x.log"));
}

TEST_F(LogTest, PendingTextIsWrittenAtTheThresholdAndCut) {
    FixClocks();
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\big.log", 0, &log));
    const std::string text(100, 'a');
    const size_t lineLength = sizeof kPrefix - 1 + text.size() + 1;
    const size_t linesToFlush = (QLOG_FLUSH_PENDING + lineLength - 1) / lineLength;
    for (size_t i = 0; i + 1 < linesToFlush; ++i) {
        QLogWriteText(log, text.c_str());
    }
    EXPECT_EQ(Read("Logs/big.log").size(), 0u);
    // The line that reaches the threshold sends everything to the file layer
    // (which may keep its last few bytes in its own stream buffer until close).
    QLogWriteText(log, text.c_str());
    EXPECT_GE(Read("Logs/big.log").size(), static_cast<size_t>(QLOG_FLUSH_PENDING));

    // A line longer than the buffer is cut to its free room.
    const std::string huge(70000, 'h');
    QLogWrite(log, "%s", huge.c_str());
    QLogClose(log);
    std::string all = Read("Logs/big.log");
    ASSERT_EQ(all.size(), linesToFlush * lineLength + QLOG_BUFFER_SIZE);
    std::string last = all.substr(linesToFlush * lineLength);
    EXPECT_EQ(last.back(), '\n');
    EXPECT_EQ(last.substr(0, sizeof kPrefix + 2), std::string(kPrefix) + "hhh");
}

TEST_F(LogTest, HandlesCountUpAndDestroyClosesWhatIsLeft) {
    HQLOG__* a = nullptr;
    HQLOG__* b = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\a.log", 0, &a));
    ASSERT_TRUE(QLogCreate("Logs\\b.log", 0, &b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a) + 1);
    QLogWrite(a, "kept %d", 1);
    QLogWrite(b, "kept %d", 2);
    QLogDestroy();
    EXPECT_NE(Read("Logs/a.log").find("kept 1\n"), std::string::npos);
    EXPECT_NE(Read("Logs/b.log").find("kept 2\n"), std::string::npos);
    QLogWrite(a, "gone");
    EXPECT_EQ(Read("Logs/a.log").find("gone"), std::string::npos);
    QLogInitialize();
}

TEST_F(LogTest, ClosingIsIgnoredBeforeStartUp) {
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\early.log", 0, &log));
    QLogWrite(log, "line");
    QLogDestroy();  // stops the module (and closes the log)
    HQLOG__* later = nullptr;
    ASSERT_TRUE(QLogCreate("Logs\\later.log", 0, &later));
    QLogWrite(later, "pending");
    QLogClose(later);  // not started: the log stays open
    EXPECT_EQ(Read("Logs/later.log"), "");
    QLogInitialize();
    QLogClose(later);
    EXPECT_NE(Read("Logs/later.log").find("pending\n"), std::string::npos);
}

TEST_F(LogTest, ThreadsWriteTheirOwnLogsWhole) {
    constexpr int kThreads = 6;
    constexpr int kLines = 3000;
    HQLOG__* logs[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(QLogCreate(("Logs\\t" + std::to_string(i) + ".log").c_str(), 0, &logs[i]));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < kLines; ++n) {
                QLogWrite(logs[i], "thread %d line %d", i, n);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const std::regex line("[0-9]+/[0-9]+ [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  thread ([0-9]) line ([0-9]+)");
    for (int i = 0; i < kThreads; ++i) {
        QLogClose(logs[i]);
        std::string text = Read("Logs/t" + std::to_string(i) + ".log");
        std::stringstream in(text);
        std::string one;
        int n = 0;
        while (std::getline(in, one, '\n')) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(one, m, line)) << one;
            EXPECT_EQ(std::stoi(m[1]), i);
            EXPECT_EQ(std::stoi(m[2]), n++);
        }
        EXPECT_EQ(n, kLines);
    }
}

TEST(LogDeathTest, CreateChecksItsArguments) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    HQLOG__* log = nullptr;
    EXPECT_EXIT(QLogCreate(nullptr, 0, &log), testing::ExitedWithCode(1),
                "File:        QLog\n Line:        303\n(.|\n)* Assertion:   filename\n");
    EXPECT_EXIT(QLogCreate("", 0, &log), testing::ExitedWithCode(1), "Line:        304");
    EXPECT_EXIT(QLogCreate("x.log", 0, nullptr), testing::ExitedWithCode(1), "Assertion:   log\n");
}
