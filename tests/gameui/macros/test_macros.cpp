// The macro table on its own: creating, editing and deleting macros, their
// order by name and the script functions that address them by position,
// the two macro files written and read back (the 40 server macros, END
// lines, blank lines, malformed headers), and names the files cannot hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/UIFixture.h"
#include "gameui/GameUI.h"

namespace {

std::vector<std::string> s_chat;

class Macros : public testing::Test {
protected:
    void SetUp() override {
        uitest::StartScripts();
        UIMacrosRegisterScriptFunctions();
        CGUIMacros::Initialize();
        s_chat.clear();
        GAMEUIPEERS peers;
        peers.addChatMessage = [](const char* text, uint32_t) { s_chat.emplace_back(text); };
        CGGameUI::SetPeers(&peers);
    }
    void TearDown() override {
        CGGameUI::SetPeers(nullptr);
        CGUIMacros::Shutdown();
        UIMacrosUnegisterScriptFunctions();
        uitest::StopScripts();
    }
    static std::string Answer(const std::string& call) {
        FrameScript_Execute(("local a, b, c, d = " + call +
                             " Answer = tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c) .. ',' .. tostring(d)")
                                .c_str(),
                            "test");
        return uitest::Global("Answer");
    }
    static std::string Value(const std::string& expression) {
        FrameScript_Execute(("Answer = tostring(" + expression + ")").c_str(), "test");
        return uitest::Global("Answer");
    }
    static void Read(const std::string& cache, const std::string& local) {
        CGUIMacros::ReadMacroText(cache.data(), uint32_t(cache.size()), 0);
        CGUIMacros::ReadMacroText(local.data(), uint32_t(local.size()), 1);
        CGUIMacros::SortMacros();
    }
    static std::string Names() {
        std::string out;
        for (int32_t i = 0; CGUIMacros::GetMacroByIndex(i) != nullptr; ++i) {
            out += (i > 0 ? "," : "") + std::string(CGUIMacros::GetMacroByIndex(i)->name);
        }
        return out;
    }
};

TEST_F(Macros, ScriptsAddressMacrosByTheirPlaceInTheOrderByName) {
    FrameScript_Execute(
        "CreateMacro('b', 1, 'say b') CreateMacro('A', 1, 'say a\\n/dance\\n', 1) "
        "CreateMacro('c', 1)",
        "test");
    EXPECT_EQ(Value("GetNumMacros()"), "3");
    EXPECT_EQ(Names(), "A,b,c");
    // No icons are installed: icon 1 is out of range and means none.
    EXPECT_EQ(Answer("GetMacroInfo(1)"), "A,nil,say a\n/dance\n,1");
    EXPECT_EQ(Answer("GetMacroInfo(2)"), "b,nil,say b,nil");
    EXPECT_EQ(Answer("GetMacroInfo(4)"), "nil,nil,nil,nil");
    EXPECT_EQ(Value("GetMacroIndexByName('C')"), "3");
    EXPECT_EQ(Value("GetMacroIndexByName('zz')"), "0");
    EXPECT_EQ(Value("GetMacroIconInfo(1)"), "");

    // Editing renames and moves it; a wrong-typed part keeps what it was.
    FrameScript_Execute("EditMacro(1, 'd', nil, {})", "test");
    EXPECT_EQ(Names(), "b,c,d");
    EXPECT_EQ(Answer("GetMacroInfo(3)"), "d,nil,say a\n/dance\n,nil");
    FrameScript_Execute("EditMacro(3, nil, nil, nil, 'true') DeleteMacro(1) DeleteMacro(9)", "test");
    EXPECT_EQ(Names(), "c,d");
    EXPECT_EQ(Answer("GetMacroInfo(2)"), "d,nil,say a\n/dance\n,1");
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 1);
    // Numbers are taken as the strings they read as.
    FrameScript_Execute("CreateMacro(7, 1, 99) EditMacro(GetMacroIndexByName(7), 8, nil, 100)", "test");
    EXPECT_EQ(Names(), "8,c,d");
    EXPECT_EQ(Answer("GetMacroInfo(1)"), "8,nil,100,nil");
    EXPECT_EQ(Value("GetMacroIndexByName(8)"), "1");
    FrameScript_Execute("DeleteMacro(1)", "test");

    struct Usage {
        const char* call;
        const char* error;
    };
    const Usage usages[] = {
        {"CreateMacro('x')", "Usage: CreateMacro(name, icon, body, local)"},
        {"CreateMacro({}, 1)", "Usage: CreateMacro(name, icon, body, local)"},
        {"GetMacroInfo('one')", "Usage: GetMacroInfo(index)"},
        {"DeleteMacro()", "Usage: DeleteMacro(index)"},
        {"EditMacro('x')", "Usage: EditMacro(index, name, icon, body, local)"},
        {"GetMacroIconInfo()", "Usage: GetMacroIconInfo(index)"},
        {"PickupMacro()", "Usage: PickupMacro(index)"},
        {"GetMacroIndexByName({})", "Usage: GetMacroIndexByName(name)"},
    };
    for (const Usage& u : usages) {
        uitest::Log().clear();
        FrameScript_Execute(u.call, "test");
        ASSERT_EQ(uitest::Log().size(), 1u) << u.call;
        EXPECT_NE(uitest::Log()[0].find(u.error), std::string::npos) << uitest::Log()[0];
    }
}

TEST_F(Macros, IdsAreNeverReusedAndNamesTheFilesCannotHoldAreRefused) {
    int32_t a = CGUIMacros::CreateMacro("one", nullptr, nullptr, 0);
    int32_t b = CGUIMacros::CreateMacro("two", nullptr, nullptr, 0);
    EXPECT_GT(b, a);
    CGUIMacros::DeleteMacro(b);
    int32_t c = CGUIMacros::CreateMacro("three", nullptr, nullptr, 0);
    EXPECT_GT(c, b);
    // A double quote or a line break would change the header when read back.
    EXPECT_EQ(CGUIMacros::CreateMacro("say \"hi\"", nullptr, nullptr, 0), 0);
    EXPECT_EQ(CGUIMacros::CreateMacro("two\nMACRO 9 \"x\"", nullptr, nullptr, 0), 0);
    EXPECT_EQ(CGUIMacros::CreateMacro("", nullptr, nullptr, 0), 0);
    EXPECT_EQ(CGUIMacros::EditMacro(a, "bad\"name", "Spell_Fire", nullptr, 0), a);
    EXPECT_STREQ(CGUIMacros::FindMacro(a)->name, "one");
    EXPECT_STREQ(CGUIMacros::FindMacro(a)->icon, "Spell_Fire");
    EXPECT_EQ(CGUIMacros::NumMacros(), 2);
    char path[300];
    CGUIMacros::GetFullIconPath(a, path, sizeof path);
    EXPECT_STREQ(path, "Interface\\Icons\\Spell_Fire");
    CGUIMacros::GetFullIconPath(c, path, sizeof path);
    EXPECT_STREQ(path, "Interface\\Icons\\");
    CGUIMacros::GetFullIconPath(b, path, sizeof path);
    EXPECT_STREQ(path, "");

    // A body line END is kept in the table but lost by the file: the
    // player is warned.
    EXPECT_TRUE(s_chat.empty());
    CGUIMacros::EditMacro(c, nullptr, nullptr, "/wave\nend\n/cheer", 0);
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_NE(s_chat[0].find("three"), std::string::npos) << s_chat[0];
}

TEST_F(Macros, TheFilesComeBackAsTheyWereWritten) {
    int32_t heal = CGUIMacros::CreateMacro("Heal me", "Spell_Holy_Heal", "/cast Heal\n\n/say healing\n", 0);
    int32_t solo = CGUIMacros::CreateMacro("Local one", nullptr, "/dance", 1);
    int32_t ender = CGUIMacros::CreateMacro("Ender", nullptr, "/wave\nEND\n/cheer\n", 0);
    const std::string cache = CGUIMacros::MacroText(0);
    const std::string local = CGUIMacros::MacroText(1);
    EXPECT_EQ(cache, "MACRO " + std::to_string(heal) + " \"Heal me\" Spell_Holy_Heal\n/cast Heal\n/say healing\nEND\n" +
                         "MACRO " + std::to_string(ender) + " \"Ender\" \n/wave\nEND\n");
    EXPECT_EQ(local, "MACRO " + std::to_string(solo) + " \"Local one\" \n/dance\nEND\n");

    CGUIMacros::Shutdown();
    CGUIMacros::Initialize();
    Read(cache, local);
    EXPECT_EQ(Names(), "Ender,Heal me,Local one");
    // Blank body lines are not kept; a body line END ends the record, and
    // the lines from it on are not written.
    EXPECT_STREQ(CGUIMacros::FindMacro("heal me")->body, "/cast Heal\n/say healing\n");
    EXPECT_STREQ(CGUIMacros::FindMacro("Heal me")->icon, "Spell_Holy_Heal");
    EXPECT_STREQ(CGUIMacros::FindMacro("Ender")->body, "/wave\n");
    EXPECT_EQ(CGUIMacros::FindMacro("Local one")->local, 1);
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 2);
    // A header line stays within the line limit: a long icon is cut where
    // the reader would cut it, and the file reads back as it was written.
    CGUIMacros::EditMacro(ender, nullptr, std::string(250, 'i').c_str(), nullptr, 0);
    const std::string longer = CGUIMacros::MacroText(0);
    const size_t header = longer.find("MACRO " + std::to_string(ender));
    EXPECT_EQ(longer.find('\n', header) - header, 255u);
    CGUIMacros::Shutdown();
    CGUIMacros::Initialize();
    Read(longer, local);
    EXPECT_EQ(CGUIMacros::MacroText(0), longer);
    // Ids stay what they were; none is handed out again.
    EXPECT_EQ(CGUIMacros::FindMacro("Ender")->id, ender);
    EXPECT_GT(CGUIMacros::CreateMacro("Next", nullptr, nullptr, 0), ender);
}

TEST_F(Macros, ABodyCannotWriteARecordOfItsOwn) {
    int32_t id = CGUIMacros::CreateMacro("Sly", nullptr, "/say hi\nend\nMACRO 77 \"Planted\" \n/run Planted()\n", 0);
    ASSERT_NE(id, 0);
    EXPECT_EQ(s_chat.size(), 1u);
    const std::string cache = CGUIMacros::MacroText(0);
    CGUIMacros::Shutdown();
    CGUIMacros::Initialize();
    Read(cache, "");
    EXPECT_EQ(CGUIMacros::NumMacros(), 1);
    EXPECT_EQ(CGUIMacros::FindMacro(77), nullptr);
    EXPECT_STREQ(CGUIMacros::FindMacro(id)->body, "/say hi\n");
    // A file written by hand still loses what follows a body's END.
    CGUIMacros::Shutdown();
    CGUIMacros::Initialize();
    Read("MACRO 3 \"x\" \n/a\nEND\n/b\nEND\n", "");
    EXPECT_STREQ(CGUIMacros::FindMacro(3)->body, "/a\n");
}

TEST_F(Macros, MalformedRecordsAreSkipped) {
    const std::string text =
        "garbage line\r\n"
        "MACRO 0 \"zero\" \nbody of zero\nEND\n"
        "MACRO 7 \"\" \nEND\n"
        "MACRO -3 \"negative\" \nEND\n"
        "macro 7 \"Seven\" Ability_Kick\r\n/kick\r\nend\r\n"
        "MACRO 7 \"Again\" \nEND\n"
        "MACRO 99999999999 \"huge\" \nEND\n"
        "MACRO 8 \"" +
        std::string(300, 'n') + "\" \n" + std::string(400, 'x') +
        "\nEND\n"
        "MACRO 9 \"Unfinished\" Spell_Last\n/sit\n";
    Read(text, "");
    EXPECT_EQ(CGUIMacros::NumMacros(), 3);
    const MACRONODE* seven = CGUIMacros::FindMacro(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_STREQ(seven->name, "Seven");
    EXPECT_STREQ(seven->icon, "Ability_Kick");
    EXPECT_STREQ(seven->body, "/kick\n");
    const MACRONODE* eight = CGUIMacros::FindMacro(8);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(std::string(eight->name), std::string(63, 'n'));
    EXPECT_EQ(std::string(eight->body), std::string(255, 'x') + "\n");
    const MACRONODE* nine = CGUIMacros::FindMacro(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_STREQ(nine->icon, "Spell_Last");
    EXPECT_STREQ(nine->body, "");
}

TEST_F(Macros, FortyMacrosAtMostAreServerMacros) {
    std::string cache;
    for (int i = 1; i <= 45; ++i) {
        cache +=
            "MACRO " + std::to_string(i) + " \"m" + std::to_string(i) + "\" \n/say " + std::to_string(i) + "\nEND\n";
    }
    Read(cache, "");
    EXPECT_EQ(CGUIMacros::NumMacros(), 45);
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 40);
    for (int32_t id = 41; id <= 45; ++id) {
        EXPECT_EQ(CGUIMacros::FindMacro(id)->local, 1) << id;
    }
    // The next save moves the five to the local file.
    std::string local = CGUIMacros::MacroText(1);
    EXPECT_EQ(local.find("MACRO 41 "), 0u) << local;
    EXPECT_EQ(CGUIMacros::MacroText(0).find("MACRO 41 "), std::string::npos);
    // A new macro, or one edited to be a server macro, stays local.
    int32_t id = CGUIMacros::CreateMacro("extra", nullptr, nullptr, 0);
    EXPECT_EQ(CGUIMacros::FindMacro(id)->local, 1);
    CGUIMacros::EditMacro(41, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(CGUIMacros::FindMacro(41)->local, 1);
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 40);
    // One fewer server macro makes room for one.
    CGUIMacros::DeleteMacro(1);
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 39);
    CGUIMacros::EditMacro(41, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(CGUIMacros::FindMacro(41)->local, 0);
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 40);
}

}  // namespace
