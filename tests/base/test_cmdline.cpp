/*
 * Feeds command lines to the option parser and checks the stored values, the result of the call
 * and the errors it reports. The fixture registers a known option table before each test, and
 * loops call Register again so that one case can't leak into the next. Calls made without a new
 * Register build on the values left by the earlier ones. OnError and OnExtra collect what the
 * parser hands out in global vectors, which Register clears along with the parser's own state.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/CmdLine.h"
#include "base/Error.h"
#include "base/os/File.h"

namespace {

// The getters look values up by these ids and not by name, so two names registered with one id
// lead to the same value. Id 999 is left free for the lookup of an unknown option.
enum : uint32_t {
    ID_WINDOWED = 1,
    ID_DATADIR = 2,
    ID_SOUND = 3,
    ID_NUM = 4,
    ID_D16 = 5,
    ID_D24 = 6,
    ID_D = 7,
    ID_FIRST = 10,
    ID_SECOND = 11,
    ID_ALIAS = 12,
    ID_NEG = 13,
    ID_CASE = 14,
};

std::vector<_CMDERROR> g_errors;
std::vector<std::string> g_messages;
std::vector<std::string> g_texts;

// The strings are copied while the callback runs, so the later checks don't depend on how long the
// pointers in the record stay valid.
void OnError(const _CMDERROR* e) {
    g_errors.push_back(*e);
    g_messages.push_back(e->message);
    g_texts.push_back(e->text);
}

std::vector<std::string> g_extra;
// The result decides whether the parse goes on: the word "refuse" gives 0, which makes QCmdProcess
// fail.
int OnExtra(const char* text) {
    g_extra.push_back(text);
    return std::string(text) != "refuse";
}

std::string Str(uint32_t id) {
    char buf[256] = "junk";
    if (!QCmdGetString(id, buf, sizeof(buf))) {
        return "<none>";
    }
    return buf;
}

class CmdLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Register();
        ASSERT_FALSE(m_dir.empty());
        // The response files are named without a folder on the command lines, and they are found
        // because the temporary folder is set as the program's folder.
        OsSetExePath(m_dir.c_str());
    }
    void TearDown() override {
        // The option table holds the address of m_windowed, so it is dropped before the fixture
        // goes away.
        QCmdReset();
        OsSetExePath(nullptr);
    }
    // Starts over with the test's option table.
    void Register() {
        QCmdReset();
        g_errors.clear();
        g_messages.clear();
        g_texts.clear();
        g_extra.clear();
        m_windowed = 0;
        // Several names begin with one another (d, d16, d24, datadir; al, alias), which the
        // longest-match and chaining tests rely on. The two rows with ID_ALIAS share one id on
        // purpose.
        const QCMDARGROW rows[] = {
            {QCMD_KIND_FLAG | QCMD_TYPE_STRING, ID_DATADIR, "datadir", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_BOOL | QCMD_DEFAULT_ON, ID_SOUND, "sound", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_NUMBER, ID_NUM, "n", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_NUMBER | QCMD_SIGNED, ID_NEG, "neg", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_BOOL, ID_D16, "d16", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_BOOL, ID_D24, "d24", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_BOOL, ID_D, "d", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_STRING, ID_ALIAS, "alias", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_STRING, ID_ALIAS, "al", nullptr},
            {QCMD_KIND_FLAG | QCMD_TYPE_BOOL | QCMD_CASE_SENSITIVE, ID_CASE, "Q", nullptr},
        };
        ASSERT_TRUE(QCmdRegisterArgList(rows, sizeof(rows) / sizeof(rows[0])));
        // This option has storage of its own: the parser sets bit 0x4 in m_windowed when the flag
        // is on and clears it when off, hence the 4 and 0 in the tests.
        ASSERT_TRUE(QCmdRegisterArgument(QCMD_KIND_FLAG | QCMD_TYPE_BOOL, ID_WINDOWED, "windowed", &m_windowed,
                                         sizeof(m_windowed), 0x4, 0x4, nullptr));
    }

    uint32_t m_windowed;
    testsupport::TempFolder m_temp{"cmdline"};
    // Refers into m_temp, so m_temp has to stay declared above it: members are built in the order
    // of declaration.
    const std::string& m_dir = m_temp.Path();
};

}  // namespace

TEST_F(CmdLineTest, BooleanFlagsWithPlusMinusAndCase) {
    struct Case {
        const char* line;
        uint32_t windowed;  // bits of the option
        bool sound;
    };
    const Case cases[] = {
        {"", 0, true},  // sound is on by default
        {"-windowed", 4, true},
        {"-windowed-", 0, true},
        {"-windowed+", 4, true},
        {"/WINDOWED", 4, true},
        {"-sound", 4 * 0, false},  // giving a default-on option turns it off
        {"-sound+ -windowed", 4, true},
        {"-windowed -windowed-", 0, true},
    };
    for (const Case& c : cases) {
        Register();
        EXPECT_TRUE(QCmdProcess(c.line, false, nullptr, OnError)) << c.line;
        EXPECT_EQ(QCmdGetNum(ID_WINDOWED), c.windowed) << c.line;
        // The caller's variable and the value kept for the id must agree after each parse.
        EXPECT_EQ(m_windowed, c.windowed) << c.line;
        EXPECT_EQ(QCmdGetBool(ID_SOUND), c.sound) << c.line;
        EXPECT_TRUE(g_errors.empty()) << c.line;
    }
    // A name normally matches in either case, as /WINDOWED did above; this option asks for an
    // exact match, so the small q is unknown.
    EXPECT_FALSE(QCmdProcess("-q", false, nullptr, OnError));  // case-sensitive name
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_TRUE(QCmdProcess("-Q", false, nullptr, OnError));
    EXPECT_TRUE(QCmdGetBool(ID_CASE));
}

TEST_F(CmdLineTest, ValuesInTheTokenOrTheNext) {
    // A value may follow after a colon, an equals sign or a space, and "=:" shows that both
    // separators are skipped together. The line that starts with "prog" is parsed with skip set,
    // so its first word isn't taken as an argument.
    const char* lines[] = {"-datadir:Data2", "-datadir=Data2", "-datadir Data2", "-datadir \"Data2\"",
                           "prog -datadir=:Data2"};
    for (const char* line : lines) {
        Register();
        bool skip = std::string(line).rfind("prog", 0) == 0;
        EXPECT_TRUE(QCmdProcess(line, skip, nullptr, OnError)) << line;
        EXPECT_EQ(Str(ID_DATADIR), "Data2") << line;
    }
    // A following dash token is a flag, unless quoted.
    Register();
    EXPECT_TRUE(QCmdProcess("-datadir -windowed", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_DATADIR), "");
    // The dash token was not swallowed as the value of datadir but parsed as a flag of its own.
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), 4u);
    EXPECT_TRUE(QCmdProcess("-datadir \"-windowed\"", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_DATADIR), "-windowed");
    // Numbers: base 0, signed or not.
    EXPECT_FALSE(QCmdProcess("-n0x10 -neg -5", false, nullptr, OnError));
    // The prefix picks the base: 0x10 is 16 and, further down, 010 is octal 8. The number is kept
    // although a later token made the call fail.
    EXPECT_EQ(QCmdGetNum(ID_NUM), 16u);
    ASSERT_EQ(g_texts.size(), 1u);  // "-5" was read as flags, and 5 is no flag
    EXPECT_EQ(g_texts[0], "5");
    g_errors.clear();
    // Joined by a colon, the minus sign belongs to the value, so a negative number gets through
    // here.
    EXPECT_TRUE(QCmdProcess("-neg:-5 -n 010", false, nullptr, OnError));
    EXPECT_EQ(static_cast<int32_t>(QCmdGetNum(ID_NEG)), -5);
    EXPECT_EQ(QCmdGetNum(ID_NUM), 8u);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(CmdLineTest, AStringOptionLastIsGivenWithAnEmptyValue) {
    EXPECT_TRUE(QCmdProcess("-datadir", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_DATADIR), "");
    EXPECT_EQ(QCmdGetNum(ID_DATADIR), 0u);
    // No option has this id, so the getter fails, while datadir above was given and merely empty.
    EXPECT_EQ(Str(999), "<none>");
    EXPECT_EQ(QCmdGetNum(999), 0u);
}

TEST_F(CmdLineTest, ChainedFlags) {
    // "d16" is the longest name that begins the token; the next flag is found
    // by cutting the previous name: "d1"+"24" is nothing, "d"+"24" is d24.
    EXPECT_TRUE(QCmdProcess("-d1624", false, nullptr, OnError));
    EXPECT_TRUE(QCmdGetBool(ID_D16));
    EXPECT_TRUE(QCmdGetBool(ID_D24));
    EXPECT_FALSE(QCmdGetBool(ID_D));
    Register();
    EXPECT_TRUE(QCmdProcess("-d-n7", false, nullptr, OnError));  // d off, then n (cut to "") = 7
    EXPECT_FALSE(QCmdGetBool(ID_D));
    EXPECT_EQ(QCmdGetNum(ID_NUM), 7u);
    Register();
    // After "windowed" the "x" is left over, and no cut of the previous name joined with it gives
    // an option. The error text is the leftover, not the whole token.
    EXPECT_FALSE(QCmdProcess("-windowedx", false, nullptr, OnError));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_texts[0], "x");
}

TEST_F(CmdLineTest, AliasesShareTheirValue) {
    EXPECT_TRUE(QCmdProcess("-al=short", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_ALIAS), "short");
    // The second spelling writes to the same id and replaces "short".
    EXPECT_TRUE(QCmdProcess("-alias long", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_ALIAS), "long");
}

TEST_F(CmdLineTest, ErrorsStopTheParseWithTheirMessage) {
    uint32_t before = QCmdGetNum(ID_WINDOWED);
    EXPECT_FALSE(QCmdProcess("-foo -windowed", false, nullptr, OnError));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, QCMD_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(g_texts[0], "foo");
    EXPECT_EQ(g_messages[0], "Invalid argument: foo\n");
    EXPECT_EQ(QErrGetLastError(), QCMD_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), before);  // stopped before it

    g_errors.clear();
    g_messages.clear();
    EXPECT_FALSE(QCmdProcess("stray", false, nullptr, OnError));  // no positional definition
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Invalid argument: stray\n");

    g_messages.clear();
    // With a callback for extra words, bare words are handed over without their quotes instead of
    // being errors, and flags among them are still parsed.
    EXPECT_TRUE(QCmdProcess("one \"two words\" -windowed", false, OnExtra, OnError));
    EXPECT_EQ(g_extra, (std::vector<std::string>{"one", "two words"}));
    EXPECT_FALSE(QCmdProcess("refuse", false, OnExtra, OnError));
    // A refusal by the callback fails the call but adds no error report.
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(CmdLineTest, PositionalArgumentsAndTheRequiredCheck) {
    char first[32] = {};
    // Positional arguments have an empty name and are filled in the order of registration: "a
    // file" goes to the first and 42 to the second, while -windowed takes no position.
    ASSERT_TRUE(
        QCmdRegisterArgument(QCMD_KIND_REQUIRED | QCMD_TYPE_STRING, ID_FIRST, "", first, sizeof(first), 0, 0, nullptr));
    ASSERT_TRUE(QCmdRegisterArgument(QCMD_KIND_OPTIONAL | QCMD_TYPE_NUMBER, ID_SECOND, "", nullptr, 0, 0, 0, nullptr));
    EXPECT_TRUE(QCmdProcess("\"a file\" 42 -windowed", false, nullptr, OnError));
    EXPECT_EQ(Str(ID_FIRST), "a file");
    EXPECT_STREQ(first, "a file");
    EXPECT_EQ(QCmdGetNum(ID_SECOND), 42u);
    EXPECT_TRUE(g_errors.empty());

    EXPECT_TRUE(QCmdProcess("\"-x\"", false, nullptr, OnError));  // quoted: not a flag
    EXPECT_EQ(Str(ID_FIRST), "-x");

    // The required argument must be present in each call: the two calls before gave it, yet this
    // line fails without it.
    EXPECT_FALSE(QCmdProcess("-windowed", false, nullptr, OnError));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "The syntax of the command is incorrect.\n");
    EXPECT_EQ(g_errors[0].code, QCMD_ERR_SYNTAX);
    EXPECT_EQ(g_texts[0], "");
}

TEST_F(CmdLineTest, ResponseFilesNestAndStopAtTheirLimit) {
    // A newline and a comma both separate arguments in a response file, and the comma must not end
    // up in the name more.txt. Since -n 5 stands after the nested file, the parser has to come
    // back to the outer one.
    testsupport::WriteBytes(m_dir + "/opts.txt", "-windowed\n@more.txt, -n 5");
    testsupport::WriteBytes(m_dir + "/more.txt", "-datadir \"Data Dir\"");
    EXPECT_TRUE(QCmdProcess("prog @opts.txt", true, nullptr, OnError));
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), 4u);
    EXPECT_EQ(Str(ID_DATADIR), "Data Dir");
    EXPECT_EQ(QCmdGetNum(ID_NUM), 5u);
    EXPECT_TRUE(g_errors.empty());

    EXPECT_FALSE(QCmdProcess("@missing.txt", false, nullptr, OnError));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, QCMD_ERR_RESPONSE_FILE);
    // The message names the file without its leading @ sign.
    EXPECT_EQ(g_messages[0], "Unable to open response file: missing.txt\n");
    g_errors.clear();
    g_messages.clear();
    EXPECT_TRUE(QCmdProcess("\"@opts.txt\"", false, OnExtra, OnError));  // quoted: a word
    EXPECT_EQ(g_extra, (std::vector<std::string>{"@opts.txt"}));

    // A file that names itself stops at the limit with a clear message.
    testsupport::WriteBytes(m_dir + "/self.txt", "-n 1 @self.txt");
    EXPECT_FALSE(QCmdProcess("@self.txt", false, nullptr, OnError));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_messages[0], "Response files nested more than 16 deep: self.txt\n");

    // Sixteen levels are fine; the seventeenth is refused.
    for (int i = 1; i <= 17; ++i) {
        // r1 names r2 and so on up to r17, which holds the flag itself. Starting at r2 opens 16
        // files and gets there; starting at r1 would need 17.
        std::string next = (i < 17) ? "@r" + std::to_string(i + 1) + ".txt" : "-windowed-";
        testsupport::WriteBytes(m_dir + "/r" + std::to_string(i) + ".txt", next);
    }
    g_errors.clear();
    // The flag is switched on first, so the 0 checked next proves that the deepest file was read.
    EXPECT_TRUE(QCmdProcess("-windowed @r2.txt", false, nullptr, OnError));
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), 0u);
    EXPECT_FALSE(QCmdProcess("@r1.txt", false, nullptr, OnError));
    EXPECT_EQ(g_errors.size(), 1u);
}

TEST_F(CmdLineTest, CallbacksSeeEachConversionAndCanRefuseIt) {
    // The callback is passed as a plain function pointer, so the lambda can't capture and needs a
    // static. Clearing it keeps a repeated run in the same process correct.
    static std::vector<std::string> seen;
    seen.clear();
    auto callback = [](const CMDPARAMS* p, const char* text) -> int {
        seen.push_back(std::string(p->name) + "=" + text);
        return std::string(text) != "bad";
    };
    ASSERT_TRUE(QCmdRegisterArgument(QCMD_KIND_FLAG | QCMD_TYPE_STRING, 50, "mode", nullptr, 0, 0, 0, callback));
    EXPECT_TRUE(QCmdProcess("-mode:good", false, nullptr, OnError));
    // The callback returns 0 for "bad", which ends the parse before -windowed is reached.
    EXPECT_FALSE(QCmdProcess("-mode bad -windowed", false, nullptr, OnError));
    EXPECT_EQ(seen, (std::vector<std::string>{"mode=good", "mode=bad"}));
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), 0u);
}

TEST_F(CmdLineTest, TheKeptCommandLineSkipsTheProgram) {
    OsSetCommandLine("/opt/client -windowed -datadir Data");
    EXPECT_TRUE(QCmdProcessCommandLine(nullptr, OnError));
    EXPECT_EQ(QCmdGetNum(ID_WINDOWED), 4u);
    EXPECT_EQ(Str(ID_DATADIR), "Data");
    // The kept line is process-wide and the fixture doesn't reset it, so the test empties it
    // itself.
    OsSetCommandLine("");
}

TEST_F(CmdLineTest, MisshapenDefinitionsAreFatal) {
    // This name is 16 characters long, one more than allowed. The patterns are matched against
    // what the dying child prints, so they depend on the wording of the asserted expressions.
    EXPECT_DEATH(QCmdRegisterArgument(0, 60, "name-of-16-chars", nullptr, 0, 1, 1, nullptr), "namelength < 16");
    EXPECT_DEATH(QCmdRegisterArgument(0, 60, "", nullptr, 0, 1, 1, nullptr), "namelength > 0");
    uint16_t small = 0;
    EXPECT_DEATH(QCmdRegisterArgument(0, 60, "b", &small, 2, 1, 1, nullptr), "sizeof\\(DWORD\\)");
    // Registered outside EXPECT_DEATH, because a change made inside it is lost with the child. A
    // required position after an optional one is then refused.
    ASSERT_TRUE(QCmdRegisterArgument(QCMD_KIND_OPTIONAL, 61, "", nullptr, 0, 0, 0, nullptr));
    EXPECT_DEATH(QCmdRegisterArgument(QCMD_KIND_REQUIRED, 62, "", nullptr, 0, 0, 0, nullptr), "s_addedoptional");
}
