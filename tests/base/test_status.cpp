/*
 * Tests the list that collects messages by severity, the ways to read it back as text, and a sink
 * that passes its messages to a log. Most cases fill a status, flatten it with Contents and
 * compare the result with literal pairs, where 3 is fatal, 2 error, 1 warning and 0 info. A
 * derived sink counts calls to show that the text forms and the merge go through the virtual Add.
 * The last test runs in child processes, because a null argument ends the process.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Log.h"
#include "base/Memory.h"
#include "base/Status.h"
#include "base/os/File.h"

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

// Copies each text, so the result stays usable after the status is cleared or destroyed.
Entries Contents(const CStatus& status) {
    Entries out;
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        out.emplace_back(e->severity, e->text);
    }
    return out;
}

// A sink that counts what reaches its Add slot, as derived sinks do.
class CountingStatus : public CStatus {
public:
    using CStatus::Add;
    // Counts the call, formats the text, then stores it through the base class. The using line
    // above keeps the other overloads visible, which this override would otherwise hide, among
    // them the merge. The format attribute counts the hidden this pointer, hence 3 and 4.
    void Add(STATUS_TYPE severity, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
        ++m_adds;
        va_list args;
        va_start(args, format);
        char text[256];
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // The qualified name avoids a virtual call back into this function. The text is passed as
        // an argument to %s, so percent signs in it are not formatted a second time.
        CStatus::Add(severity, "%s", text);
    }
    int m_adds = 0;
};

}  // namespace

TEST(Status, EntriesStayOrderedBySeverity) {
    CStatus status;
    EXPECT_TRUE(status.IsEmpty());
    // An empty status reports the lowest severity, so this result alone does not tell empty from
    // informational.
    EXPECT_EQ(status.GetHighestSeverity(), STATUS_INFO);
    status.Add(STATUS_WARNING, "w%d", 1);
    status.Add(STATUS_FATAL, "f%d", 1);
    status.Add(STATUS_ERROR, "e%d", 1);
    status.Add(STATUS_FATAL, "f%d", 2);
    // A new entry goes behind those of its own severity, so f1 stays ahead of f2 although other
    // entries came between them.
    EXPECT_EQ(Contents(status), (Entries{{3, "f1"}, {3, "f2"}, {2, "e1"}, {1, "w1"}}));
    EXPECT_EQ(status.GetHighestSeverity(), STATUS_FATAL);

    CStatus prepended;
    prepended.Add(STATUS_FATAL, "f");
    prepended.Add(STATUS_ERROR, "e");
    prepended.Add(STATUS_WARNING, "w");
    prepended.Prepend(STATUS_ERROR, "new");
    prepended.Prepend(STATUS_INFO, "info");
    // Prepend moves an entry only to the front of its own severity: new lands before e but after
    // the fatal f, and info still ends up last.
    EXPECT_EQ(Contents(prepended), (Entries{{3, "f"}, {2, "new"}, {2, "e"}, {1, "w"}, {0, "info"}}));

    prepended.Clear();
    EXPECT_TRUE(prepended.IsEmpty());
    prepended.Add(STATUS_ERROR, "usable");
    EXPECT_EQ(prepended.GetHighestSeverity(), STATUS_ERROR);
}

TEST(Status, TextsAreCutDroppedWhenEmptyAndNeverFormattedTwice) {
    CStatus status;
    // The format itself is not empty; the entry is dropped because the formatted result is.
    status.Add(STATUS_ERROR, "%s", "");
    status.AddText(STATUS_ERROR, "");
    EXPECT_TRUE(status.IsEmpty());
    std::string longText(300, 'x');
    status.Add(STATUS_WARNING, "%s", longText.c_str());
    // Treated as a format, this text would read arguments that were never passed, and %n would
    // even write through one.
    status.AddText(STATUS_ERROR, "100% %s%n");
    status.PrependText(STATUS_ERROR, "%d first");
    EXPECT_EQ(Contents(status), (Entries{{2, "%d first"}, {2, "100% %s%n"}, {1, std::string(STATUS_TEXT_CHARS, 'x')}}));

    CStatus merged;
    merged.Add(STATUS_FATAL, "own fatal");
    merged.Add(STATUS_ERROR, "own error");
    merged.Add(status);
    // Merged entries go behind the ones already there of equal severity and keep their own order
    // among themselves.
    EXPECT_EQ(Contents(merged), (Entries{{3, "own fatal"},
                                         {2, "own error"},
                                         {2, "%d first"},
                                         {2, "100% %s%n"},
                                         {1, std::string(STATUS_TEXT_CHARS, 'x')}}));
}

TEST(Status, MergeGoesThroughTheSinksOwnAdd) {
    CStatus other;
    other.Add(STATUS_ERROR, "e");
    other.Add(STATUS_WARNING, "w");
    CountingStatus sink;
    sink.AddText(STATUS_FATAL, "f");  // the text forms reach the slot as well
    sink.Add(STATUS_ERROR, "%s", "own");
    sink.Add(other);
    // One call from AddText, one from Add, and one for each of the two merged entries.
    EXPECT_EQ(sink.m_adds, 4);
    EXPECT_EQ(Contents(sink), (Entries{{3, "f"}, {2, "own"}, {2, "e"}, {1, "w"}}));
}

TEST(Status, ErrorStrJoinsWholeTextsFromTheMinimumSeverity) {
    CStatus status;
    // Filled beforehand, so that the empty result proves the buffer was written.
    char four[4] = "xyz";
    EXPECT_STREQ(status.GetErrorStr(four, sizeof four, STATUS_INFO), "");
    char* empty = status.GetErrorStrAlloc(STATUS_INFO);
    EXPECT_STREQ(empty, "");
    // The caller owns the returned string and has to free it, even when it is empty.
    QMemFree(empty, "test", 0, 0);

    status.Add(STATUS_WARNING, "one\n");
    status.Add(STATUS_ERROR, "two\n");
    status.Add(STATUS_FATAL, "three\n");
    char buffer[64];
    EXPECT_STREQ(status.GetErrorStr(buffer, sizeof buffer, STATUS_ERROR), "three\ntwo\n");
    char* all = status.GetErrorStrAlloc(STATUS_INFO);
    EXPECT_STREQ(all, "three\ntwo\none\n");
    QMemFree(all, "test", 0, 0);

    // Size 4 over texts of lengths 3 and 1: only the first fits whole.
    CStatus small;
    small.Add(STATUS_ERROR, "abc");
    small.Add(STATUS_ERROR, "d");
    EXPECT_STREQ(small.GetErrorStr(buffer, 4, STATUS_INFO), "abc");
    EXPECT_STREQ(small.GetErrorStr(buffer, 5, STATUS_INFO), "abcd");
    // A text that does not fit ends the join: abc needs 4 bytes, and the shorter d behind it is
    // not tried although it would fit.
    EXPECT_STREQ(small.GetErrorStr(buffer, 3, STATUS_INFO), "");
}

TEST(Status, ClientStatusWritesItsTextsLiterallyToItsLog) {
    testsupport::TempFolder temp("err_status");
    const std::string& folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    OsSetExePath(folder.c_str());
    QLogInitialize();
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate("FrameXML.log", 0, &log));
    {
        // The inner scope destroys the sink before the log file is read.
        CZYNClientStatus status(log);
        status.Add(STATUS_WARNING, "warn %d\n", 1);
        status.AddText(STATUS_ERROR, "50% done %s\n");
    }
    {
        CZYNClientStatus quiet;
        quiet.Add(STATUS_ERROR, "nowhere");
    }
    std::string s = testsupport::ReadBytes(folder + "/FrameXML.log");
    size_t first = s.find("  50% done %s\n\n");
    size_t second = s.find("  warn 1\n\n");
    EXPECT_NE(first, std::string::npos) << s;
    // The error comes first in the file although the warning was added first, so the log follows
    // the severity order of the list.
    EXPECT_LT(first, second);
    QLogWrite(log, "closed");  // the sink closed its log
    // Puts the path back, so later tests do not depend on the temporary folder.
    OsSetExePath(nullptr);
    EXPECT_TRUE(QStatusGetGlobal()->IsEmpty());
}

TEST(StatusDeathTest, NullFormatAndBufferAreFatal) {
    // Sends the assertion report to standard error, the stream EXPECT_EXIT matches its pattern
    // against.
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    CStatus status;
    const char* none = nullptr;
    EXPECT_EXIT(status.AddText(STATUS_ERROR, none), testing::ExitedWithCode(1), "Assertion:   text");
    EXPECT_EXIT(status.GetErrorStr(nullptr, 4, STATUS_INFO), testing::ExitedWithCode(1), "Assertion:   buffer");
}
