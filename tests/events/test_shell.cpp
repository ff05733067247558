// The shell's strings table and the client's two command-line option tables.

#include <gtest/gtest.h>

#include <string>

#include "base/Quarn.h"
#include "events/Events.h"

namespace {

TEST(ShellStrings, OnlyNameBlankEqualsBlankQuotedValueLinesCount) {
    // The adjacent literals join into one buffer. Its first line ends in CR LF and the others in
    // LF alone, so both endings are covered, as are blank lines.
    MacClient::ParseStrings(
        "QUIT = \"Quit the game\";\r\n"
        "\n\n"
        "NOSPACE=\"ignored\";\n"
        "UNQUOTED = ignored;\n"
        "EMPTY = \"\";\n"
        "MIXED = \"a; b \"c\";\n"
        "TABBED\t = \"tab in name\";\n"
        "QUIT = \"second wins\";\n"
        "NOEQUALS \"x\";\n");
    struct Case {
        const char* name;
        const char* value;
    };
    // GetString hands back the name itself when the table lacks it, so a row whose value equals
    // its name expects a rejected line. EMPTY differs: it is found, and its value is the empty
    // string.
    const Case cases[] = {
        {"QUIT", "second wins"},  // a name given twice: the later one
        {"NOSPACE=\"ignored\";", "NOSPACE=\"ignored\";"},
        {"NOSPACE", "NOSPACE"},
        {"UNQUOTED", "UNQUOTED"},
        {"EMPTY", ""},
        {"MIXED", "a; b "},  // the second quote ends the value
        {"TABBED\t", "tab in name"},
        {"TABBED", "TABBED"},
        {"NOEQUALS", "NOEQUALS"},
        {"quit", "quit"},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(MacClient::GetString(c.name)), c.value);
    }
    // Parsing replaces the table rather than adding to it: after an empty text QUIT is unknown
    // again and comes back as its own name.
    MacClient::ParseStrings("");
    EXPECT_STREQ(MacClient::GetString("QUIT"), "QUIT");
}

TEST(ShellOptions, BothTablesParseInOnePass) {
    // The option state outlasts a single parse, so each round resets it, registers the tables,
    // sets the command line and only then processes it.
    QCmdReset();
    CmdLineRegisterShellOptions();
    // The quotes keep the blank inside one value, so datadir receives /data/x y, while windowed
    // takes nothing and leaves -datadir to be read as the next option.
    OsSetCommandLine("client.exe -windowed -datadir \"/data/x y\" -gxoverride gl2 -opengl -nosound");
    ASSERT_EQ(CmdLineProcess(), 1);
    EXPECT_NE(CmdLineGetBool(CMD_WINDOWED), 0);
    EXPECT_NE(CmdLineGetBool(CMD_OPENGL), 0);
    EXPECT_NE(CmdLineGetBool(CMD_NO_SOUND), 0);
    EXPECT_EQ(CmdLineGetBool(CMD_D3D), 0);
    EXPECT_EQ(CmdLineGetBool(CMD_HW_DETECT), 0);
    EXPECT_STREQ(CmdLineGetString(CMD_DATA_DIR), "/data/x y");
    EXPECT_STREQ(CmdLineGetString(CMD_GX_OVERRIDE), "gl2");
    EXPECT_STREQ(CmdLineGetString(CMD_WINDOWED), "");  // takes no value
    EXPECT_STREQ(CmdLineGetString(CMD_REZ), "");       // not given
    EXPECT_STREQ(CmdLineGetString(23), "");            // no such option

    // The other switches the client reads, each by its own name.
    struct Switch {
        const char* name;
        CMDOPT id;
    };
    const Switch switches[] = {
        {"nofixlag", CMD_NO_FIX_LAG}, {"swtnl", CMD_SW_TNL}, {"hwdetect", CMD_HW_DETECT}, {"d3d", CMD_D3D}};
    // The reset in each round stops a switch set by the previous one from satisfying the check.
    for (const Switch& option : switches) {
        QCmdReset();
        CmdLineRegisterShellOptions();
        OsSetCommandLine((std::string("client.exe -") + option.name).c_str());
        ASSERT_EQ(CmdLineProcess(), 1) << option.name;
        EXPECT_NE(CmdLineGetBool(option.id), 0) << option.name;
    }

    QCmdReset();
    CmdLineRegisterShellOptions();
    OsSetCommandLine("client.exe -nosuchoption");
    EXPECT_EQ(CmdLineProcess(), 0);
    // Clears the options and the command line so that later tests in the same process start
    // without them.
    QCmdReset();
    OsSetCommandLine("");
}

}  // namespace
