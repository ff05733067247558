// Console variables and the configuration file: values set before code
// registers a variable, latching, callbacks, reset and default, the file
// written back in creation order and read again, and values that would
// break the file's lines.

#include <string>
#include <vector>

#include "ConsoleFixture.h"

namespace {

bool RefuseBig(CVar*, const char*, const char* value, void*) { return QStrToInt(value) < 100; }

bool RefuseAll(CVar*, const char*, const char*, void*) { return false; }

std::string g_offered;
bool Witness(CVar*, const char* old, const char* now, void*) {
    g_offered = std::string(old) + ">" + now;
    return false;
}

using CVars = ConsoleFixture;

TEST_F(CVars, ConfigValuesSurviveRegistrationAndComeBackIdentically) {
    Write("XVR/Config.xvr",
          "SET gxColorBits \"24\"\n"
          "set Name \"two words\"\n"
          "SET plain first second\n");
    EXPECT_EQ(CVar::Initialize("Config.xvr"), 1);
    EXPECT_STREQ(ConsoleCommandHistory(0), "run Config.xvr");

    CVar* bits = CVar::Lookup("GXCOLORBITS");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(CVar::LookupRegistered("gxColorBits"), nullptr);
    EXPECT_STREQ(CVar::Lookup("name")->GetString(), "two words");
    EXPECT_STREQ(CVar::Lookup("plain")->GetString(), "first");

    // Code registers later: the value stays, the default and flags arrive.
    CVar* reg =
        CVar::Register("gxColorBits", "colour depth", CVAR_LATCHED, "16", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    EXPECT_EQ(reg, bits);
    EXPECT_EQ(CVar::LookupRegistered("gxColorBits"), bits);
    EXPECT_STREQ(bits->GetString(), "24");
    EXPECT_STREQ(bits->GetDefault(), "16");
    EXPECT_STREQ(bits->GetReset(), "24");
    EXPECT_EQ(bits->GetInt(), 24);

    // Latched: the value waits for Update; the file shows the pending one.
    bits->Set("32", true, false, false);
    EXPECT_STREQ(bits->GetString(), "24");
    CVar::Register("later", nullptr, 0, "1.5", nullptr, CATEGORY_GAME, false, nullptr);
    // Registered again: the callback sees the present value (its answer
    // counts for nothing) and the empty startup value is filled.
    g_offered.clear();
    CVar* later = CVar::Register("later", nullptr, 0, "2", Witness, CATEGORY_GAME, false, nullptr);
    EXPECT_EQ(g_offered, "1.5>1.5");
    EXPECT_STREQ(later->GetString(), "1.5");
    EXPECT_STREQ(later->GetDefault(), "1.5");
    EXPECT_STREQ(later->GetReset(), "2");
    ConsoleCommandExecute("set made here", 0);
    // Without a coded default, Default goes back to the startup value.
    CVar* made = CVar::Lookup("made");
    ASSERT_NE(made, nullptr);
    ConsoleCommandExecute("set made there", 0);
    made->Default();
    EXPECT_STREQ(made->GetString(), "here");
    ASSERT_TRUE(CVarSaveFile());
    const std::string expected =
        "SET gxColorBits \"32\"\n"
        "SET Name \"two words\"\n"
        "SET plain \"first\"\n"
        "SET later \"1.5\"\n"
        "SET made \"here\"\n";
    EXPECT_EQ(Read("XVR/Config.xvr"), expected);
    EXPECT_TRUE(bits->Update());
    EXPECT_STREQ(bits->GetString(), "32");
    EXPECT_EQ(bits->GetLatched(), nullptr);
    EXPECT_FALSE(bits->Update());

    CVar::Destroy();
    EXPECT_EQ(CVar::Lookup("later"), nullptr);
    EXPECT_EQ(Read("XVR/Config.xvr"), expected);
    EXPECT_EQ(Read("XVR/Config.xvr.tmp"), "");  // renamed, not left behind

    // Read again, written again: the same bytes.
    CVar::Initialize("Config.xvr");
    EXPECT_FLOAT_EQ(CVar::Lookup("later")->GetFloat(), 1.5f);
    CVar::Destroy();
    EXPECT_EQ(Read("XVR/Config.xvr"), expected);
}

TEST_F(CVars, CommandsCallbacksResetAndDefault) {
    CVar::Initialize("Config.xvr");  // no file: reported, nothing set
    EXPECT_TRUE(Said("Unable to load file XVR\\Config.xvr"));
    CVar* v = CVar::Register("farclip", nullptr, 0, "50", RefuseBig, CATEGORY_GRAPHICS, false, nullptr);
    EXPECT_EQ(v->GetModified(), 1u);

    ConsoleCommandExecute("farclip 500", 0);  // refused by the callback
    EXPECT_STREQ(v->GetString(), "50");
    EXPECT_EQ(v->GetModified(), 1u);
    ConsoleCommandExecute("farclip   70 ", 0);  // the rest of the line, blanks kept
    EXPECT_STREQ(v->GetString(), "70 ");
    EXPECT_STREQ(v->GetReset(), "70 ");
    s_lines.clear();
    ConsoleCommandExecute("FARCLIP", 0);
    EXPECT_EQ(s_lines.at(0).text, "CVar \"FARCLIP\" is \"70 \"");

    ConsoleCommandExecute("cvar_default farclip", 0);
    EXPECT_STREQ(v->GetString(), "50");
    ConsoleCommandExecute("cvar_reset farclip", 0);
    EXPECT_STREQ(v->GetString(), "70 ");
    v->Default();
    EXPECT_STREQ(v->GetString(), "50");
    EXPECT_EQ(v->GetModified(), 2u);  // only accepted settings count

    s_lines.clear();
    ConsoleCommandExecute("cvar_reset nothing", 0);
    ConsoleCommandExecute("cvarlist", 0);
    ASSERT_EQ(s_lines.size(), 2u);
    EXPECT_EQ(s_lines[0].text, "No such cvar \"nothing\"\n");
    EXPECT_EQ(s_lines[1].text, "  \"farclip\" is \"50\" (reset \"70 \")");
    CVar::Destroy();
}

TEST_F(CVars, ValuesThatWouldSplitAConfigLineAreRefused) {
    CVar::Initialize("Config.xvr");
    CVar* v = CVar::Register("realm", nullptr, 0, "home", nullptr, CATEGORY_NET, false, nullptr);
    const char* attempts[] = {
        "x\" \nquit",   // a quote and a line feed through Set
        "a\rrun evil",  // a carriage return
        "tab\there",    // another control byte
    };
    for (const char* value : attempts) {
        SCOPED_TRACE(value);
        s_lines.clear();
        EXPECT_TRUE(v->Set(value, true, false, false));
        EXPECT_STREQ(v->GetString(), "home");
        ASSERT_EQ(s_lines.size(), 1u);
        EXPECT_EQ(s_lines[0].color, ERROR_COLOR);
    }
    ConsoleCommandExecute("realm home\" ; quit", 0);  // typed with a quote
    EXPECT_STREQ(v->GetString(), "home");
    ConsoleCommandExecute("set realm \"a\x01b\"", 0);
    EXPECT_STREQ(v->GetString(), "home");
    EXPECT_EQ(CVar::Register("bad", nullptr, 0, "x\ny", nullptr, 0, false, nullptr)->GetString(), std::string(""));
    CVar::Destroy();
    // "bad" never took a value: no line, so its coded default stands.
    EXPECT_EQ(Read("XVR/Config.xvr"), "SET realm \"home\"\n");
}

// What the settings file reads back must be what it held: a line with a NUL
// byte is refused without losing the lines after it; a variable whose first
// value its callback refused writes no empty value over its default; names
// that would split a line or take a command's name are refused.
TEST_F(CVars, TheSettingsFileKeepsWhatItHeld) {
    std::string config = "SET a \"1\"\nSET b \"x";
    config += '\0';
    config += "y\"\nSET c \"3\"\n";
    Write("XVR/Config.xvr", config);
    CVar::Initialize("Config.xvr");
    EXPECT_STREQ(CVar::Lookup("a")->GetString(), "1");
    EXPECT_EQ(CVar::Lookup("b"), nullptr);
    ASSERT_NE(CVar::Lookup("c"), nullptr);
    EXPECT_STREQ(CVar::Lookup("c")->GetString(), "3");
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0].color, ERROR_COLOR);

    CVar* res = CVar::Register("gxRes", nullptr, 0, "640x480", RefuseAll, CATEGORY_GRAPHICS, false, nullptr);
    EXPECT_STREQ(res->GetString(), "");
    struct Case {
        const char* line;
        const char* name;  // the name the line must not create
    } refused[] = {
        {"set \"gxWindow 0\"", "gxWindow 0"},
        {"set \"a,b\" 1", "a,b"},
        {"SET run \"x\"", "run"},
        {"set help 2", "help"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.line);
        s_lines.clear();
        ConsoleCommandExecute(c.line, 0);
        EXPECT_EQ(CVar::Lookup(c.name), nullptr);
        ASSERT_EQ(s_lines.size(), 1u);
        EXPECT_EQ(s_lines[0].color, ERROR_COLOR);
    }
    CVar::Destroy();
    EXPECT_EQ(Read("XVR/Config.xvr"), "SET a \"1\"\nSET c \"3\"\n");
    // The built-in commands survived the variables' deletion.
    Write("XVR/one.xvr", "set z 9\n");
    CVar::Initialize("Config.xvr");
    EXPECT_EQ(ConsoleCommandExecute("run one.xvr", 0), 1);
    EXPECT_STREQ(CVar::Lookup("z")->GetString(), "9");
    CVar::Destroy();
}

// The longest value a setting may hold (255 characters) comes back whole
// from the file the client writes; a longer one is refused.
TEST_F(CVars, LongValuesReadBackWhole) {
    const std::string longest(255, 'v');
    Write("XVR/Config.xvr", "SET longName1234567890123456789 \"" + longest + "\"\n");
    CVar::Initialize("Config.xvr");
    ASSERT_NE(CVar::Lookup("longName1234567890123456789"), nullptr);
    EXPECT_EQ(std::string(CVar::Lookup("longName1234567890123456789")->GetString()), longest);
    CVar* v = CVar::Register("short", nullptr, 0, "s", nullptr, CATEGORY_DEFAULT, false, nullptr);
    ConsoleCommandExecute(("short " + std::string(256, 'w')).c_str(), 0);
    EXPECT_STREQ(v->GetString(), "s");
    CVar::Destroy();
    const std::string written = Read("XVR/Config.xvr");
    CVar::Initialize("Config.xvr");
    EXPECT_EQ(std::string(CVar::Lookup("longName1234567890123456789")->GetString()), longest);
    CVar::Destroy();
    EXPECT_EQ(Read("XVR/Config.xvr"), written);
}

}  // namespace
