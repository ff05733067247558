// The shell's own logic: the command-line file, the command-line text, the
// system-requirements messages and the menu shortcuts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Client.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
    SHELLARGS args;
    MacClient::SplitCommandLineFile("client", text.data(), static_cast<uint32_t>(text.size()), &args);
    std::vector<std::string> out;
    for (int i = 0; i < args.argc; ++i) {
        out.push_back(args.argv[i]);
    }
    EXPECT_EQ(args.argv[args.argc], nullptr);
    return out;
}

TEST(CommandLineFile, Tokens) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Split(""), V{"client"});
    EXPECT_EQ(Split(" \t\r\n"), V{"client"});
    EXPECT_EQ(Split("-datadir Data2\t-windowed\r\n"), (V{"client", "-datadir", "Data2", "-windowed"}));
    // Quotes are ordinary characters.
    EXPECT_EQ(Split("-datadir \"My Data\""), (V{"client", "-datadir", "\"My", "Data\""}));

    std::string words;
    for (int i = 0; i < 25; ++i) {
        words += "w" + std::to_string(i) + " ";
    }
    V many = Split(words);
    ASSERT_EQ(many.size(), 20u);  // the program name and the first 19
    EXPECT_EQ(many[19], "w18");

    // Cut at 1,023 bytes, even inside a word.
    std::string longText(1020, ' ');
    longText += "abcdefgh";
    V cut = Split(longText);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], "abc");
}

TEST(CommandLineText, EntriesWithBlanksAreQuoted) {
    char program[] = "client";
    char option[] = "-datadir";
    char folder[] = "My Data";
    char* argv[] = {program, option, folder, nullptr};
    OsSetArgs(argv, false, true);
    EXPECT_STREQ(OsGetCommandLine(), "client -datadir \"My Data\"");
    OsSetExePath(nullptr);
    OsSetCommandLine("");
}

class Requirements : public testing::Test {
protected:
    void SetUp() override {
        MacClient::ParseStrings(
            "LAUNCH_MAC_SYSTEM_REQUIRED = \"System %s needed.\";\n"
            "LAUNCH_QUICKTIME_REQUIRED = \"QuickTime %s needed.\";\n"
            "LAUNCH_USE_SOFTWARE_UPDATE = \"Update.\";\n");
    }
    void TearDown() override { MacClient::ParseStrings(nullptr); }
};

TEST_F(Requirements, Messages) {
    struct Case {
        uint32_t system, quickTime;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {0x1033, 0x06510000, false, "System 10.3.4 needed.  Update."},
        {0x1028, 0x06510000, false, "System 10.3.4 needed."},
        {0x1034, 0x06500000, false, "QuickTime 6.5.1 needed.  Update."},
        {0x1028, 0x06000000, false, "System 10.3.4 needed."},
        {0x1034, 0x06510000, true, ""},
        {0x1039, 0x07000000, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MacClient::CheckSystemRequirementsFor(c.system, c.quickTime), c.ok) << std::hex << c.system;
        EXPECT_STREQ(MacClient::GetLaunchMessage(), c.message) << std::hex << c.system;
    }
    // This platform reports versions that pass.
    EXPECT_TRUE(MacClient::CheckSystemRequirements());
}

// A template from the strings file is never a printf format: conversions it
// has no argument for produce nothing.
TEST_F(Requirements, StringsAreCheckedTemplates) {
    MacClient::ParseStrings("LAUNCH_MAC_SYSTEM_REQUIRED = \"%s %s %n %x needed\";\n");
    EXPECT_FALSE(MacClient::CheckSystemRequirementsFor(0x1028, 0x06510000));
    EXPECT_EQ(std::string(MacClient::GetLaunchMessage()).find("10.3.4"), 0u);
}

// Shortcuts post the same requests the menus did: quit becomes the input
// ring's close, full screen toggles "gxWindow" and restarts the device.
TEST(MenuShortcuts, RunTheMenuCommands) {
    static int s_restarts = 0;
    s_restarts = 0;  // a repeated run counts from none again
    static const OSINPUTSOURCE s_none = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&s_none);
    MacClient::InitializeMenus();

    EVENT_DATA_KEY quit = {'Q', EVENT_MODIFIER_CTRL, 0, 0};
    EXPECT_EQ(MacClient::MenuShortcutHandler(&quit, nullptr), 0);
    OSINPUT kind = -1;
    int32_t v[4];
    ASSERT_TRUE(OsInputGet(&kind, &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(kind, OS_INPUT_CLOSE);

    EVENT_DATA_KEY plainQ = {'Q', 0, 0, 0};
    EXPECT_EQ(MacClient::MenuShortcutHandler(&plainQ, nullptr), 1);
    EXPECT_FALSE(OsInputGet(&kind, &v[0], &v[1], &v[2], &v[3]));

    ConsoleCommandInitialize();
    ConsoleCommandRegister(
        "gxRestart", [](const char*, const char*) { return ++s_restarts, 1; }, CATEGORY_GRAPHICS, nullptr);
    EVENT_DATA_KEY full = {KEY_ENTER, EVENT_MODIFIER_ALT, 0, 0};
    EXPECT_EQ(MacClient::MenuShortcutHandler(&full, nullptr), 0);  // no graphics settings: nothing
    EXPECT_EQ(s_restarts, 0);
    CVar* window = CVar::Register("gxWindow", nullptr, 0, "0", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MacClient::MenuShortcutHandler(&full, nullptr), 0);
    EXPECT_STREQ(window->GetString(), "1");
    EXPECT_EQ(MacClient::HICommandFullScreenHandler(SHELL_COMMAND_FULLSCREEN), SHELL_STATUS_HANDLED);
    EXPECT_STREQ(window->GetString(), "0");
    EXPECT_EQ(s_restarts, 2);
    EXPECT_EQ(MacClient::HICommandFullScreenHandler(SHELL_COMMAND_QUIT), SHELL_STATUS_NOT_HANDLED);
    // While the loading screen shows, the device stays as it is.
    LoadingScreenEnable(0);
    ASSERT_TRUE(LoadingScreenDrawing());
    EXPECT_EQ(MacClient::MenuShortcutHandler(&full, nullptr), 0);
    EXPECT_STREQ(window->GetString(), "0");
    EXPECT_EQ(s_restarts, 2);
    LoadingScreenDisable();

    CVar::Destroy();
    ConsoleCommandDestroy();
    OsInputSetSource(nullptr);
}

}  // namespace
