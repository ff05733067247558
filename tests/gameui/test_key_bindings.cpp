// Key bindings: the commands of Bindings.xml files, key strings made from
// key and mouse events, running a key's command (with the fallback that
// drops the first modifier), binding order, the bindings file written and
// read back, and the console key's names.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../ui/UIFixture.h"
#include "base/os/File.h"
#include "gameui/GameUI.h"

namespace {

// Each test gets a fresh script state and a set of commands loaded from a Bindings.xml of its own,
// so bindings and logged lines don't carry over. The commands' scripts call Log, which lets a test
// tell from uitest::Log() which command ran, in what order and with which keystate.
class KeyBindings : public testing::Test {
protected:
    void SetUp() override {
        uitest::StartScripts();
        // Accepted and refused definitions are mixed on purpose. JUMP has no runOnUp while
        // MOVEFORWARD has, which the release and wheel tests depend on. The later "jump" differs
        // from JUMP in case only, and the name of 80 letters is over the length limit. Changing an
        // entry alters the counts and messages expected below.
        m_files.Write(
            "Interface\\FrameXML\\Bindings.xml",
            "<Bindings>"
            "<Binding name=\"JUMP\">Log('jump', keystate, arg1)</Binding>"
            "<Binding name=\"MOVEFORWARD\" header=\"MOVEMENT\" runOnUp=\"true\">Log('fwd', keystate)</Binding>"
            "<Binding name=\"STRAFE\" header=\"MOVEMENT\">Log('strafe')</Binding>"
            "<Binding name=\"SECRET\" hidden=\"1\">Log('secret')</Binding>"
            "<Binding name=\"TRACE\" debug=\"TRUE\">Log('trace')</Binding>"
            "<Binding name=\"jump\">Log('again')</Binding>"
            "<Script>Log('no')</Script>"
            "<Binding name=\"" +
                std::string(80, 'N') +
                "\">Log('long')</Binding>"
                "<Binding name=\"EMPTY\"/>"
                "<Binding>Log('nameless')</Binding>"
                "</Bindings>");
        // Refusals don't fail the load: they are gathered in m_status, which the first test reads.
        // If the assertion below fails, gtest skips the test body but still calls TearDown.
        m_bindings = CGUIBindings::Initialize("Interface\\FrameXML\\Bindings.xml", &m_status);
        ASSERT_NE(m_bindings, nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp: the bindings go while the script state they were loaded under
        // still exists.
        CGUIBindings::Shutdown();
        uitest::StopScripts();
    }
    // Copies the key strings in the order KeysOf gives them, so a comparison checks the order as
    // well as the set.
    std::vector<std::string> Keys(const char* command) const {
        std::vector<std::string> out;
        for (const KEYBINDING* key : m_bindings->KeysOf(command)) {
            out.push_back(key->key);
        }
        return out;
    }

    uitest::LooseFiles m_files;
    CStatus m_status;
    CGUIBindings* m_bindings = nullptr;
};

TEST_F(KeyBindings, TheFileDefinesCommandsInOrderAndRefusesTheRest) {
    // The header counts as a command: JUMP, HEADER_MOVEMENT, MOVEFORWARD and STRAFE make four.
    // SECRET is counted apart, and the repeated MOVEMENT header adds no second entry.
    EXPECT_EQ(m_bindings->GetNumCommands(), 4);
    EXPECT_EQ(m_bindings->GetNumHiddenCommands(), 1);
    const char* const visible[] = {"JUMP", "HEADER_MOVEMENT", "MOVEFORWARD", "STRAFE"};
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(m_bindings->CommandByIndex(i), nullptr);
        EXPECT_EQ(m_bindings->CommandByIndex(i)->name, visible[i]);
    }
    // Hidden commands sit at negative indexes, the first at -1, so a walk from 0 upward doesn't
    // meet them.
    EXPECT_EQ(m_bindings->CommandByIndex(-1)->name, "SECRET");
    EXPECT_EQ(m_bindings->FindCommand("TRACE"), nullptr);
    EXPECT_EQ(m_bindings->FindCommand(std::string(80, 'N').c_str()), nullptr);
    // The returned string belongs to the caller and is copied before QFREE releases it. The null
    // check matters because a std::string can't be built from a null pointer.
    char* text = m_status.GetErrorStrAlloc(STATUS_INFO);
    std::string messages = text != nullptr ? text : "";
    QFREE(text);
    for (const char* want : {"Skipping debug binding TRACE", "Binding jump is defined more than once",
                             "Binding header MOVEMENT is defined more than once", "Unknown node type Script",
                             "Found binding EMPTY with no script", "Binding name too long",
                             "Found binding with no name in Interface\\FrameXML\\Bindings.xml"}) {
        EXPECT_NE(messages.find(want), std::string::npos) << want << "\n" << messages;
    }
    // A file that is not there or not XML adds nothing and says so.
    m_files.Write("Interface\\AddOns\\Broken\\Bindings.xml", "<Bindings><Binding name=\"X\">");
    // A separate status keeps the messages gathered in SetUp from satisfying the checks below.
    CStatus failures;
    EXPECT_EQ(m_bindings->Load("Interface\\FrameXML\\Missing.xml", &failures), 0);
    EXPECT_EQ(m_bindings->Load("Interface\\AddOns\\Broken\\Bindings.xml", &failures), 0);
    // The Binding element for X is complete and only the closing root tag is absent, so this shows
    // that no part of an unparsable file is applied.
    EXPECT_EQ(m_bindings->FindCommand("X"), nullptr);
    text = failures.GetErrorStrAlloc(STATUS_ERROR);
    messages = text != nullptr ? text : "";
    QFREE(text);
    for (const char* want : {"Couldn't open Interface\\FrameXML\\Missing.xml",
                             "Couldn't parse XML in Interface\\AddOns\\Broken\\Bindings.xml"}) {
        EXPECT_NE(messages.find(want), std::string::npos) << want << "\n" << messages;
    }
}

TEST_F(KeyBindings, EventsBecomeKeyStrings) {
    struct KeyCase {
        int32_t key;
        uint32_t modifiers;
        const char* want;
    };
    // Modifier bits are 1 for SHIFT, 2 for CTRL and 4 for ALT, and the text puts them in the order
    // ALT, CTRL, SHIFT: 768 with 7 gives ALT-CTRL-SHIFT-F1. Keys 0 and 2 add no name, leaving just
    // the modifiers with no trailing dash. F1 to F12 run from 768 to 779, but F16 is 283.
    const KeyCase keys[] = {
        {'A', 0, "A"},           {768, 7, "ALT-CTRL-SHIFT-F1"}, {261, 2, "CTRL-NUMPAD4"},
        {2, 4, "ALT"},           {0, 5, "ALT-SHIFT"},           {32, 1, "SHIFT-SPACE"},
        {530, 0, "PRINTSCREEN"}, {600, 1, "SHIFT-UNKNOWN"},     {779, 0, "F12"},
        {283, 0, "F16"},
    };
    for (const KeyCase& c : keys) {
        CKeyEvent event;
        event.data.key = KEY(c.key);
        event.data.metaKeyState = c.modifiers;
        char text[KEYSTRING_CHARS];
        const char* got = CGUIBindings::KeyEventToString(event, text, sizeof text);
        EXPECT_STREQ(got != nullptr ? got : "(null)", c.want) << c.key;
    }
    CKeyEvent menu;
    menu.data.key = KEY('A');
    // With this repeat value even a plain A gives no key string.
    menu.data.repeat = 2;
    char text[KEYSTRING_CHARS];
    EXPECT_EQ(CGUIBindings::KeyEventToString(menu, text, sizeof text), nullptr);
    // CTRL-F1 needs eight bytes with its terminator. A buffer too short gives null instead of a
    // cut-off string, which could name another key.
    char tiny[4];
    CKeyEvent f1;
    f1.data.key = KEY(768);
    f1.data.metaKeyState = 2;
    EXPECT_EQ(CGUIBindings::KeyEventToString(f1, tiny, sizeof tiny), nullptr);

    struct MouseCase {
        uint32_t kind;
        uint32_t button;
        int32_t wheel;
        uint32_t modifiers;
        const char* want;
    };
    // The button is a single bit, not a number: 16 is bit 4 and gives BUTTON5. Bits 1 and 2 are
    // crossed, so 2 is BUTTON3 and 4 is BUTTON2. Two bits at once, as in 3, give null, and so does
    // a move event even with a button set.
    const MouseCase mice[] = {
        {UIEVENT_MOUSEDOWN, 1, 0, 0, "BUTTON1"},
        {UIEVENT_MOUSEDOWN, 4, 0, 1, "SHIFT-BUTTON2"},
        {UIEVENT_MOUSEUP, 2, 0, 0, "BUTTON3"},
        {UIEVENT_MOUSEDOWN, 16, 0, 0, "BUTTON5"},
        {UIEVENT_MOUSEWHEEL, 0, -1, 0, "MOUSEWHEELDOWN"},
        {UIEVENT_MOUSEWHEEL, 0, 1, 2, "CTRL-MOUSEWHEELUP"},
        {UIEVENT_MOUSEWHEEL, 0, 0, 0, "MOUSEWHEELUP"},  // only a negative delta is down
        {UIEVENT_MOUSEDOWN, 1u << 6, 0, 0, "BUTTON7"},
        {UIEVENT_MOUSEDOWN, 3, 0, 0, "(null)"},
        {UIEVENT_MOUSEMOVE, 1, 0, 0, "(null)"},
    };
    for (const MouseCase& c : mice) {
        CMouseEvent event(c.kind);
        event.data.button = c.button;
        event.data.wheelDistance = c.wheel;
        event.data.metaKeyState = c.modifiers;
        const char* got = CGUIBindings::MouseEventToString(event, text, sizeof text);
        // Null is turned into the text "(null)" so that the table can ask for it like any other
        // result.
        EXPECT_STREQ(got != nullptr ? got : "(null)", c.want);
    }
}

TEST_F(KeyBindings, KeysRunTheirCommandsWithTheFallback) {
    ASSERT_EQ(m_bindings->Bind("A", "JUMP"), 1);
    ASSERT_EQ(m_bindings->Bind("SHIFT-W", "MOVEFORWARD"), 1);
    // SHIFT-A is unbound: A runs; ALT-SHIFT-W falls back to SHIFT-W only.
    EXPECT_EQ(m_bindings->ExecKey("SHIFT-A", 1234, 1), 1);
    EXPECT_EQ(m_bindings->ExecKey("ALT-SHIFT-W", 5, 1), 1);
    EXPECT_EQ(m_bindings->ExecKey("ALT-SHIFT-W", 6, 0), 1);
    // Only one modifier is dropped: ALT-CTRL-A becomes CTRL-A, which is unbound, and the search
    // stops before reaching A.
    EXPECT_EQ(m_bindings->ExecKey("ALT-CTRL-A", 7, 1), 0);
    // A command without its release runs on the press only.
    EXPECT_EQ(m_bindings->ExecKey("A", 8, 0), 0);
    // The second argument of ExecKey reaches the script as arg1, the third as keystate. Three
    // lines for five calls show that the two calls returning 0 ran nothing.
    EXPECT_EQ(uitest::Log(), (std::vector<std::string>{"jump down 1234", "fwd down", "fwd up"}));
    // keystate exists only while a command runs, and the executing mark is cleared afterwards too.
    EXPECT_EQ(uitest::Global("keystate"), "<none>");
    EXPECT_EQ(m_bindings->m_executingKey, 0);
}

TEST_F(KeyBindings, BindingKeepsEachCommandsKeysInOrder) {
    EXPECT_EQ(m_bindings->Bind("A", "JUMP"), 1);
    EXPECT_EQ(m_bindings->Bind("B", "JUMP"), 1);
    EXPECT_EQ(Keys("JUMP"), (std::vector<std::string>{"A", "B"}));
    // Binding a key again to its own command moves it to the end, and the command name is matched
    // without regard to case.
    EXPECT_EQ(m_bindings->Bind("A", "jump"), 1);
    EXPECT_EQ(Keys("JUMP"), (std::vector<std::string>{"B", "A"}));
    // A key has one command at a time, so giving B to STRAFE takes it from JUMP.
    EXPECT_EQ(m_bindings->Bind("B", "STRAFE"), 1);
    EXPECT_EQ(Keys("JUMP"), (std::vector<std::string>{"A"}));
    // The wheel has no release: a command that runs on it is refused and
    // nothing changes.
    EXPECT_EQ(m_bindings->Bind("MOUSEWHEELUP", "JUMP"), 1);
    EXPECT_EQ(m_bindings->Bind("MOUSEWHEELUP", "MOVEFORWARD"), 0);
    EXPECT_STREQ(m_bindings->GetCommandAction("MOUSEWHEELUP"), "JUMP");
    // Unbinding: nothing bound gives 1; a bound key or an unknown command 0.
    EXPECT_EQ(m_bindings->Bind("Z", nullptr), 1);
    EXPECT_EQ(m_bindings->Bind("A", nullptr), 0);
    EXPECT_EQ(m_bindings->Bind("Q", "NOSUCHCOMMAND"), 0);
    EXPECT_EQ(m_bindings->GetCommandAction("Q"), nullptr);
}

TEST_F(KeyBindings, TheBindingsFileComesBackAndRunsNoOtherCommand) {
    m_bindings->Bind("SPACE", "JUMP");
    m_bindings->Bind("W", "MOVEFORWARD");
    m_bindings->Bind("UP", "MOVEFORWARD");
    // A hidden command can be bound and is written out like the others.
    m_bindings->Bind("CTRL-S", "SECRET");
    const std::string text = m_bindings->BindingsText();
    EXPECT_EQ(text, "bind SPACE JUMP\nbind W MOVEFORWARD\nbind UP MOVEFORWARD\nbind CTRL-S SECRET\n");
    // The saved lines are surrounded by a blank line, a setting, a script line and a binding to an
    // unknown command. None of them may change the bindings, and the empty log below shows that
    // the script line wasn't run.
    const std::string stored = "\r\nset realmList 10.0.0.1\n" + text + "script Log('ran')\nbind X NOTLOADED\n";
    m_bindings->ApplyBindingsText(stored.data(), uint32_t(stored.size()));
    EXPECT_EQ(m_bindings->BindingsText(), text);
    EXPECT_TRUE(uitest::Log().empty());
}

// A bindings file that is missing, empty or past the size one may have
// gives the defaults, which begin by unbinding every key; a readable one
// gives its own bindings.
TEST_F(KeyBindings, AMissingEmptyOrOversizedFileGivesTheDefaults) {
    testsupport::TempFolder folder("key_bindings_file");
    ASSERT_FALSE(folder.Path().empty());
    const std::string empty = folder.Path() + "/empty.wtf";
    const std::string written = folder.Path() + "/bindings.wtf";
    const std::string huge = folder.Path() + "/huge.wtf";
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(written, std::ios::binary) << "bind SPACE JUMP\n";
    // The valid first line is 16 bytes, so the file is 16 bytes over 1 MiB. If it were read
    // despite its size, SPACE would turn up among JUMP's keys.
    std::ofstream(huge, std::ios::binary) << "bind SPACE JUMP\n" << std::string(1u << 20, '\n');
    struct Case {
        const char* what;
        const std::string* path;
        std::vector<std::string> jump;
    } cases[] = {
        {"missing", nullptr, {}},
        {"empty", &empty, {}},
        {"past the size a bindings file may have", &huge, {}},
        {"readable", &written, {"SPACE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A is bound anew for each case, so its absence afterwards proves that the old bindings
        // were cleared, for the readable file as well.
        ASSERT_EQ(m_bindings->Bind("A", "JUMP"), 1);
        HOSFILE__* file =
            c.path != nullptr ? OsCreateFile(c.path->c_str(), OS_GENERIC_READ, 0, OS_OPEN_EXISTING, 0, 0) : nullptr;
        // A null handle stands for the missing file. Without this check, a file that failed to
        // open would pass as missing and its case would prove nothing.
        ASSERT_TRUE(c.path == nullptr || file != nullptr);
        CGUIBindings::LoadBindingsCallback(nullptr, file, nullptr);
        EXPECT_EQ(Keys("JUMP"), c.jump);
        if (file != nullptr) {
            // The callback leaves the handle open, so closing it is up to the caller.
            OsCloseFile(file);
        }
    }
}

TEST_F(KeyBindings, ConsoleKeyNames) {
    struct Case {
        const char* name;
        int32_t code;
    };
    // Case is ignored: "f5" gives 768 + 4 = 772 and "q" gives 'Q'. 780, one past F12, is also the
    // answer for F13 and for a null name.
    const Case cases[] = {
        {"`", 780}, {"~", 256},      {"f5", 772},    {"NUMPAD 3", 260}, {"numpad+", 267}, {"NumpadEquals", 282},
        {"q", 'Q'}, {"ESCAPE", 512}, {"SPACE", 780}, {"F13", 780},      {nullptr, 780},   {"PrintScreen", 530}};
    for (const Case& c : cases) {
        EXPECT_EQ(CGUIBindings::KeyCodeOfName(c.name), c.code) << (c.name != nullptr ? c.name : "(null)");
    }
}

}  // namespace
