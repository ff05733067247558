// System messages: levels and the category filter, the log file's lines and
// numbering, the filter words and status texts, messages from other
// threads, and the on-screen slots (ring of ten, fade after ten seconds).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../textures/TexTestUtil.h"
#include "../gx/GxLeaks.h"
#include "gx/Gx.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

// Text and severity of the messages handed to Capture, in order of arrival. It is shared by the
// tests and has no lock, so the threaded test takes the callback off before it starts its threads.
std::vector<std::pair<std::string, SYSMSG_TYPE>> s_seen;

void Capture(const char* text, SYSMSG_TYPE severity) { s_seen.emplace_back(text, severity); }

// Binary mode keeps the log's "\r\n" as written. A file that cannot be opened gives an empty
// string, so a missing log shows up as a text mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the message channel afresh around each test, with Capture as its callback. A test may
// shut the channel down itself, but must then initialize it again for TearDown, as the log file
// test does.
class SysMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysMsgInitialize();
        s_seen.clear();
        SysMsgSetCallback(Capture);
    }
    void TearDown() override {
        SysMsgSetCallback(nullptr);
        SysMsgShutdown();
    }
};

TEST_F(SysMsgTest, SeverityLevelsAndCategoryFilter) {
    // A message passes when min <= severity <= max and its categories share at least one bit with
    // the filter. OBJECTS | MODELS passes a filter of MODELS alone; a message with no category is
    // dropped even by SYSMSG_CAT_ALL.
    struct Case {
        SYSMSG_TYPE min, max;
        uint32_t filter;
        SYSMSG_TYPE severity;
        uint32_t categories;
        bool passes;
    } cases[] = {
        {SYSMSG_WARNING, SYSMSG_FATAL, SYSMSG_CAT_ALL, SYSMSG_INFO, SYSMSG_CAT_GENERAL, false},
        {SYSMSG_WARNING, SYSMSG_FATAL, SYSMSG_CAT_ALL, SYSMSG_WARNING, SYSMSG_CAT_GENERAL, true},
        {SYSMSG_INFO, SYSMSG_ERROR, SYSMSG_CAT_ALL, SYSMSG_FATAL, SYSMSG_CAT_GENERAL, false},
        {SYSMSG_INFO, SYSMSG_FATAL, SYSMSG_CAT_ALL & ~SYSMSG_CAT_OBJECTS, SYSMSG_ERROR, SYSMSG_CAT_OBJECTS, false},
        {SYSMSG_INFO, SYSMSG_FATAL, SYSMSG_CAT_ALL & ~SYSMSG_CAT_OBJECTS, SYSMSG_ERROR, SYSMSG_CAT_MODELS, true},
        {SYSMSG_INFO, SYSMSG_FATAL, SYSMSG_CAT_MODELS, SYSMSG_ERROR, SYSMSG_CAT_OBJECTS | SYSMSG_CAT_MODELS, true},
        {SYSMSG_INFO, SYSMSG_FATAL, SYSMSG_CAT_ALL, SYSMSG_ERROR, 0, false},
    };
    for (const Case& c : cases) {
        s_seen.clear();
        // Setting one level can move the other, but each row has min <= max, so setting the
        // minimum and then the maximum gives exactly the row's pair whatever the row before left
        // behind.
        SysMsgSetMinDisplayLevel(c.min);
        SysMsgSetMaxDisplayLevel(c.max);
        SysMsgSetFilter(c.filter);
        // The result is 1 for filtered messages too, so only the callback tells whether one got
        // through.
        EXPECT_EQ(SysMsgAdd("message", c.severity, c.categories), 1);
        EXPECT_EQ(s_seen.size(), c.passes ? 1u : 0u) << c.severity << " " << c.categories;
    }
    // The levels keep minimum <= maximum by moving the other end.
    SysMsgSetMinDisplayLevel(SYSMSG_WARNING);
    // The minimum is WARNING here, so a maximum of INFO pulls it down to INFO. The FATAL minimum
    // below then pushes the maximum up from INFO to FATAL.
    SysMsgSetMaxDisplayLevel(SYSMSG_INFO);
    EXPECT_EQ(SysMsgGetMinDisplayLevel(), SYSMSG_INFO);
    SysMsgSetMinDisplayLevel(SYSMSG_FATAL);
    EXPECT_EQ(SysMsgGetMaxDisplayLevel(), SYSMSG_FATAL);
    // Disabled or empty: dropped, still 1.
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    // With levels and filter wide open, only the switch, and after it the empty text, can account
    // for the drops below.
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    s_seen.clear();
    SysMsgEnable(0);
    EXPECT_EQ(SysMsgAdd("x", SYSMSG_ERROR, 1), 1);
    SysMsgEnable(1);
    EXPECT_EQ(SysMsgAdd("", SYSMSG_ERROR, 1), 1);
    EXPECT_TRUE(s_seen.empty());
    // Printf cuts at 255 characters; a format's text is the caller's.
    std::string longText(400, 'q');
    SysMsgPrintf(SYSMSG_ERROR, "%s", longText.c_str());
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].first.size(), 255u);
    // A status sink goes as one message with its highest severity.
    CStatus status;
    status.Add(STATUS_WARNING, "first");
    status.Add(STATUS_ERROR, "second");
    s_seen.clear();
    SysMsgAdd(status, SYSMSG_CAT_GENERAL);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].second, SYSMSG_ERROR);
    EXPECT_NE(s_seen[0].first.find("first"), std::string::npos);
    EXPECT_NE(s_seen[0].first.find("second"), std::string::npos);
    // The death checks run in a child process, so the failed assertion leaves this test's channel
    // as it was. 4 is the first value past the levels 0 to 3.
    EXPECT_DEATH(SysMsgAdd(nullptr, SYSMSG_ERROR, 1), "msg");
    EXPECT_DEATH(SysMsgAdd("x", SYSMSG_TYPE(4), 1), "severity < SYSMSG_NUMTYPES");
}

TEST_F(SysMsgTest, LogFileLinesAndNumbering) {
    // The process id gives each run its own folder, since the numbers expected below start at 000
    // only where no log exists yet. Neither folder level is made here: enabling the log has to
    // create both.
    std::string dir = testing::TempDir() + "sysmsg_logs_" + std::to_string(getpid()) + "/Logs/";
    SysMsgEnableFileLog(dir.c_str());
    SysMsgAdd("missing texture", SYSMSG_ERROR, SYSMSG_CAT_GENERAL);
    // Each log line opens with seven columns, a letter or a dash in each. Three category constants
    // are passed here, but the prefix shows two letters, W in the second column and S in the last.
    SysMsgAdd("both", SYSMSG_WARNING, SYSMSG_CAT_WORLD | SYSMSG_CAT_S | SYSMSG_CAT_MOVEMENT);
    SysMsgSetMinDisplayLevel(SYSMSG_WARNING);
    // Below the minimum just set, so the level check must hold for the file as well as for the
    // callback.
    SysMsgAdd("not logged", SYSMSG_INFO, SYSMSG_CAT_GENERAL);
    SysMsgDisableFileLog();
    EXPECT_EQ(ReadFile(dir + "SysMsgLog000.txt"),
              "G------|ERROR|missing texture\r\n"
              "-W----S|WARNING|both\r\n");
    // The next run takes the next free number.
    SysMsgEnableFileLog(dir.c_str());
    SysMsgAdd("second run", SYSMSG_FATAL, SYSMSG_CAT_OBJECTS);
    // This log is ended by the shutdown instead of SysMsgDisableFileLog, and its line must be in
    // the file all the same.
    SysMsgShutdown();
    EXPECT_EQ(ReadFile(dir + "SysMsgLog001.txt"), "-----O-|FATAL|second run\r\n");
    // A folder that cannot be made: one message, no log.
    SysMsgInitialize();
    SysMsgSetCallback(Capture);
    s_seen.clear();
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user has.
    std::string blocked = dir + "SysMsgLog000.txt/sub/";
    SysMsgEnableFileLog(blocked.c_str());
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].first, "Error cannot create directory " + blocked);
}

TEST_F(SysMsgTest, FilterWordsAndStatusTexts) {
    // Words after "except" are taken out of the mask. Quotes, tabs, repeated spaces and mixed case
    // are accepted. The mask of a refused row is not compared.
    struct Case {
        const char* value;
        bool ok;
        uint32_t mask;
    } cases[] = {
        {"all", true, SYSMSG_CAT_ALL},
        {"all except objects", true, SYSMSG_CAT_ALL & ~SYSMSG_CAT_OBJECTS},
        {"except all", true, 0},
        {"\"World\"  UI\tmovement", true, SYSMSG_CAT_WORLD | SYSMSG_CAT_UI | SYSMSG_CAT_MOVEMENT},
        {"spells", false, 0},
    };
    for (const Case& c : cases) {
        // A marker value: a refused filter must leave the caller's mask at 12345 and copy the word
        // it did not know into the buffer.
        uint32_t mask = 12345;
        char unknown[64] = {};
        EXPECT_EQ(SysMsgParseFilter(c.value, &mask, unknown, sizeof unknown), c.ok) << c.value;
        EXPECT_EQ(mask, c.ok ? c.mask : 12345u) << c.value;
        if (!c.ok) {
            EXPECT_STREQ(unknown, "spells");
        }
    }
    char text[128];
    SysMsgFilterStatus(SYSMSG_CAT_ALL, text, sizeof text);
    EXPECT_STREQ(text, "Now filtering: all messages");
    // A partial list puts a space after each word, the last one included; the text for all
    // messages has none.
    SysMsgFilterStatus(SYSMSG_CAT_WORLD | SYSMSG_CAT_MOVEMENT, text, sizeof text);
    EXPECT_STREQ(text, "Now filtering: world movement ");
    // The full range reads "all", equal ends read "only", and other ranges name both ends.
    struct Level {
        SYSMSG_TYPE min, max;
        const char* text;
    } levels[] = {
        {SYSMSG_INFO, SYSMSG_FATAL, "Displaying all system messages"},
        {SYSMSG_INFO, SYSMSG_INFO, "Displaying only informational messages"},
        {SYSMSG_WARNING, SYSMSG_FATAL, "Displaying warnings through fatal errors"},
    };
    for (const Level& l : levels) {
        SysMsgLevelStatus(l.min, l.max, text, sizeof text);
        EXPECT_STREQ(text, l.text);
    }
    float r, g, b;
    SysMsgGetSeverityColor(SYSMSG_ERROR, &r, &g, &b);
    EXPECT_FLOAT_EQ(g, 127.0f / 255.0f);
}

TEST_F(SysMsgTest, MessagesFromOtherThreadsAllArrive) {
    std::string dir = testing::TempDir() + "sysmsg_threads_" + std::to_string(getpid()) + "/";
    // Capture appends to a plain vector, which four threads must not do at once; the log file is
    // the only record used here.
    SysMsgSetCallback(nullptr);
    SysMsgEnableFileLog(dir.c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_GENERAL, "thread %d message %d", t, i);
            }
        });
    }
    // The threads must finish before the log is turned off, or late messages would miss the file.
    for (std::thread& t : threads) {
        t.join();
    }
    SysMsgDisableFileLog();
    std::string log = ReadFile(dir + "SysMsgLog000.txt");
    size_t lines = 0;
    // Counts line ends, stepping over both characters of each: 4 threads x 200 messages = 800.
    for (size_t p = 0; (p = log.find("\r\n", p)) != std::string::npos; p += 2) {
        ++lines;
    }
    EXPECT_EQ(lines, 800u);  // whole lines, none torn or lost
}

std::vector<std::string> s_console;
void ConsoleCapture(const char* text, COLOR_T) { s_console.push_back(text); }

TEST_F(SysMsgTest, ConsoleVariablesDriveTheChannel) {
    ConsoleCommandInitialize();
    ConsoleSetOutput(ConsoleCapture);
    SysMsgRegisterConsoleVariables();
    // Defaults: minimum level 1, so an INFO message is neither logged nor shown.
    EXPECT_EQ(SysMsgGetMinDisplayLevel(), SYSMSG_WARNING);
    s_seen.clear();
    SysMsgAdd("info", SYSMSG_INFO, SYSMSG_CAT_GENERAL);
    EXPECT_TRUE(s_seen.empty());
    s_console.clear();
    CVar::Lookup("ErrorFilter")->Set("spells", true, false, false);
    EXPECT_STREQ(CVar::Lookup("ErrorFilter")->GetString(), "all");  // refused
    // A refused filter prints four lines: the first names the unknown word, the last gives an
    // example.
    ASSERT_EQ(s_console.size(), 4u);
    EXPECT_EQ(s_console[0], "Unknown filter spells");
    EXPECT_EQ(s_console[3], "         i.e.: all except objects");
    EXPECT_EQ(SysMsgGetFilter(), SYSMSG_CAT_ALL);
    EXPECT_TRUE(CVar::Lookup("ErrorFilter")->Set("all except objects", true, false, false));
    EXPECT_EQ(s_console.back(), "Now filtering: general world ui animation models movement ");
    s_console.clear();
    // The minimum is 1, so a maximum of 0 pulls it down to 0 and the range becomes INFO alone.
    EXPECT_TRUE(CVar::Lookup("ErrorLevelMax")->Set("0", true, false, false));
    EXPECT_EQ(SysMsgGetMinDisplayLevel(), SYSMSG_INFO);
    EXPECT_EQ(s_console.back(), "Displaying only informational messages");
    CVar::Lookup("ErrorLevelMin")->Set("7", true, false, false);
    EXPECT_EQ(SysMsgGetMinDisplayLevel(), SYSMSG_INFO);
    EXPECT_EQ(s_console.back(), "7 is not valid, valid values are 0 - 3");
    // "ShowErrors" 0 also switches the whole channel off.
    EXPECT_TRUE(CVar::Lookup("ShowErrors")->Set("0", true, false, false));
    s_seen.clear();
    // INFO and GENERAL still pass the 0 to 0 range and the filter set above, so only the switch
    // can drop this message.
    SysMsgAdd("dropped", SYSMSG_INFO, SYSMSG_CAT_GENERAL);
    EXPECT_TRUE(s_seen.empty());
    ConsoleSetOutput(nullptr);
    // The variables and commands are registered process-wide and must not outlast this test.
    CVar::Destroy();
    ConsoleCommandDestroy();
}

// Milliseconds, moved by the test, so messages age without waiting.
uint32_t s_now = 0;
uint32_t FakeClock() { return s_now; }

// Runs the on-screen output with a real font on the suite's device. The font has to exist before
// the output is initialized with it, and TearDown goes the other way: output first, then the font,
// then the font system.
class SysMsgScreenTest : public TexDeviceSuite {
protected:
    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        ASSERT_TRUE(StartFonts());
        GxuFontWindowSizeChanged();
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", ZynSysMessageOutput::kLineHeight, m_font, 0));
        SysMsgInitialize();
        ZynSysMessageOutput::SetClock(FakeClock);
        ASSERT_TRUE(ZynSysMessageOutput::Initialize(m_font));
        ZynSysMessageOutput::Enable();
    }
    void TearDown() override {
        ZynSysMessageOutput::Shutdown();
        ZynSysMessageOutput::SetClock(nullptr);
        SysMsgShutdown();
        GxuFontDestroyFont(m_font);
        GxuFontShutdown();
    }
    // Calls the output's paint directly, over the whole screen. The elapsed time passed is 0, so
    // the fading seen below comes from the clock alone.
    void Paint() {
        RECTF all = {0, 0, 1, 1};
        ZynSysMessageOutput::Paint(nullptr, &all, &all, 0.0f);
    }
    CGxFont* m_font = nullptr;
};

TEST_F(SysMsgScreenTest, TenSlotsNewestLastAndFadeOut) {
    // 4096 ms are left before the wrap, so the 11500 ms step below lands on 7404, and ages hold
    // only if taken as unsigned differences.
    s_now = 0xFFFFF000u;  // just below the wrap of the millisecond clock
    for (int i = 0; i < 11; ++i) {
        SysMsgPrintf(SYSMSG_WARNING, "message %d", i);
    }
    Paint();
    // The eleventh replaced the oldest: rows hold messages 1 to 10.
    ASSERT_NE(ZynSysMessageOutput::RowString(0), nullptr);
    EXPECT_STREQ(ZynSysMessageOutput::RowString(0)->m_text, "message 1");
    EXPECT_STREQ(ZynSysMessageOutput::RowString(9)->m_text, "message 10");
    EXPECT_EQ(ZynSysMessageOutput::RowString(9)->m_color.value, 0xFFFFFF7Fu);  // warning colour
    // Rows go down from 0.3 below the top in steps of 0.025.
    EXPECT_FLOAT_EQ(ZynSysMessageOutput::RowString(0)->m_position.y, 1.0f - 0.3f);
    // Row 9 lies 0.3 + 9 x 0.025 = 0.525 below the top, which is 21 steps of 0.025; y counts up
    // from the bottom.
    EXPECT_FLOAT_EQ(ZynSysMessageOutput::RowString(9)->m_position.y, 1.0f - 0.025f * 21.0f);
    s_now += 11500;  // across the wrap
    Paint();
    // At 11.5 seconds the message is partly faded, 125 of 255; at 13.1 seconds its string is gone.
    EXPECT_EQ(ZynSysMessageOutput::RowString(9)->m_color.a(), 125);
    s_now += 1600;
    Paint();
    EXPECT_EQ(ZynSysMessageOutput::RowString(9), nullptr);
    // A message from another thread waits for the paint to become a string.
    std::thread([] { SysMsgAdd("from a loader", SYSMSG_ERROR, SYSMSG_CAT_WORLD); }).join();
    EXPECT_EQ(ZynSysMessageOutput::RowString(9), nullptr);
    Paint();
    ASSERT_NE(ZynSysMessageOutput::RowString(9), nullptr);
    EXPECT_STREQ(ZynSysMessageOutput::RowString(9)->m_text, "from a loader");
    // Disabled output records nothing; hidden output draws and builds nothing.
    ZynSysMessageOutput::Disable();
    SysMsgAdd("ignored", SYSMSG_ERROR, 1);
    Paint();
    // The newest message takes row 9, so a recorded "ignored" would have replaced this text. The
    // clock has not moved, so the older message has not faded either.
    EXPECT_STREQ(ZynSysMessageOutput::RowString(9)->m_text, "from a loader");
}

}  // namespace
