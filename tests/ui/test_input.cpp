// Input through the event engine: synthetic OS mouse and key records run
// through the real loop into the UI root, which offers them to frames by
// stratum and priority (enter and leave, presses with capture, keys with
// their owners), starts drags past 0.01 and moves and sizes frames by the
// 3 x 3 grab zones.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "UIFixture.h"

using uitest::Log;

namespace {

std::vector<XMLTree*>& Trees() {
    static std::vector<XMLTree*> s_trees;
    return s_trees;
}

// Creates the frames of a document's top-level elements.
void LoadFrames(const std::string& xml) {
    FrameXML_RegisterDefault();
    XMLTree* tree = XMLTree_Load(xml.data(), uint32_t(xml.size()));
    ASSERT_NE(tree, nullptr);
    Trees().push_back(tree);
    CStatus status;
    for (const XMLNode* node = XMLTree_GetRoot(tree)->GetChild(); node != nullptr; node = node->GetSibling()) {
        FrameXML_CreateFrame(node, nullptr, &status);
    }
    ASSERT_TRUE(status.IsEmpty()) << status.First()->text;
    FrameXML_ClearFactories();
    CLayoutFrame::ResizeAllPending();
    Log().clear();
}

void FreeTrees() {
    for (XMLTree* tree : Trees()) {
        XMLTree_Free(tree);
    }
    Trees().clear();
}

uint32_t s_time = 1000;

void Move(int x, int y) { uitest::Post(OS_INPUT_MOUSE_MOVE, 0, x, y, int32_t(s_time++)); }
void Down(uint32_t button, int x, int y) {
    uitest::Post(OS_INPUT_MOUSE_DOWN, int32_t(button), x, y, int32_t(s_time++));
}
void Up(uint32_t button, int x, int y) { uitest::Post(OS_INPUT_MOUSE_UP, int32_t(button), x, y, int32_t(s_time++)); }
void Key(bool down, KEY key) { uitest::Post(down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, key, 0, 0, int32_t(s_time++)); }

// A top frame of 200 x 200 interface pixels at (x, y) pixels from the
// window's top-left corner, with the given attributes and handlers.
std::string Box(const char* name, int x, int y, const char* attributes, const char* scripts) {
    return std::string("<Frame name='") + name + "' " + attributes +
           "><Size><AbsDimension x='200' y='200'/></Size><Anchors><Anchor point='TOPLEFT'>"
           "<Offset><AbsDimension x='" +
           std::to_string(x) + "' y='" + std::to_string(-y) + "'/></Offset></Anchor></Anchors><Scripts>" + scripts +
           "</Scripts></Frame>";
}

const char* kLogging =
    "<OnEnter>Log('enter', this:GetName())</OnEnter>"
    "<OnLeave>Log('leave', this:GetName())</OnLeave>"
    "<OnMouseDown>Log('down', this:GetName(), arg1)</OnMouseDown>"
    "<OnMouseUp>Log('up', this:GetName(), arg1)</OnMouseUp>"
    "<OnKeyDown>Log('key down', this:GetName(), arg1) if arg1 == 'B' then this:Hide() end</OnKeyDown>"
    "<OnKeyUp>Log('key up', this:GetName(), arg1)</OnKeyUp>";

}  // namespace

TEST(Input, HandlersRunInOrderWithFocusCaptureAndKeyOwners) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" + Box("Low", 100, 100, "frameLevel='1' enableKeyboard='true'", kLogging) +
                   Box("High", 200, 200, "frameLevel='2' enableKeyboard='true'", kLogging) +
                   "<Frame name='Tip' frameStrata='TOOLTIP' setAllPoints='true' enableMouse='true'>"
                   "<Scripts><OnEnter>Log('tip')</OnEnter></Scripts></Frame></Ui>");
        Move(150, 150);
        Move(250, 250);
        Down(MOUSE_BUTTON_LEFT, 250, 250);
        Move(600, 600);
        Down(MOUSE_BUTTON_RIGHT, 600, 600);
        Up(MOUSE_BUTTON_LEFT, 600, 600);
        Up(MOUSE_BUTTON_RIGHT, 600, 600);
        Up(MOUSE_BUTTON_LEFT, 600, 600);
        Key(true, KEY_A);
        Key(false, KEY_A);
        Key(true, KEY_A + 1);
        Key(false, KEY_A + 1);
        Key(true, KEY_A + 2);
    };
    session.finish = [] {
        CSimpleTop* top = CSimpleTop::s_instance;
        EXPECT_EQ(top->GetMouseFocus(), nullptr);
        EXPECT_EQ(top->GetMouseCapture(), nullptr);
        EXPECT_EQ(top->GetKeydownFrame(KEY_A + 2), SimpleFrameRegistryGetEntry("Low", 0));
        // The last key press counts as the last input, for the idle timers.
        EXPECT_EQ(top->m_lastInputTime, s_time - 1);
        FreeTrees();
    };
    uitest::RunUISession(session);
    std::vector<std::string> expected = {
        "enter Low",
        "leave Low",
        "enter High",
        "down High LeftButton",
        "leave High",
        // The capture holds while a button is down, wherever the mouse is.
        "down High RightButton",
        "up High LeftButton",
        "up High RightButton",
        // The higher frame takes the keys; its release goes to the same frame.
        "key down High A",
        "key up High A",
        // Hiding drops the frame's keys: B's release goes on to the world.
        "key down High B",
        "key down Low C",
    };
    EXPECT_EQ(Log(), expected);
}

// A press raises the pressed frame's toplevel frame above the others of its
// stratum, so the next move over both enters it.
TEST(Input, APressRaisesItsToplevelFrame) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" + Box("Back", 100, 100, "frameLevel='1' toplevel='true'", kLogging) +
                   Box("Front", 200, 200, "frameLevel='2' toplevel='true'", kLogging) + "</Ui>");
        Move(150, 150);
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Up(MOUSE_BUTTON_LEFT, 150, 150);
        Move(250, 250);
    };
    session.finish = [] {
        EXPECT_GT(SimpleFrameRegistryGetEntry("Back", 0)->GetFrameLevel(),
                  SimpleFrameRegistryGetEntry("Front", 0)->GetFrameLevel());
        FreeTrees();
    };
    uitest::RunUISession(session);
    // The new level registers the frame afresh: it leaves and, at the next
    // search, is entered again.
    std::vector<std::string> expected = {"enter Back", "leave Back", "down Back LeftButton", "up Back LeftButton",
                                         "enter Back"};
    EXPECT_EQ(Log(), expected);
}

TEST(Input, DragsStartPastOneHundredthOfAUnit) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" +
                   Box("Crate", 100, 100, "",
                       "<OnLoad>this:RegisterForDrag('LeftButton')</OnLoad>"
                       "<OnMouseDown>Log('down')</OnMouseDown><OnMouseUp>Log('up')</OnMouseUp>"
                       "<OnDragStart>Log('drag start', arg1)</OnDragStart><OnDragStop>Log('drag stop')</OnDragStop>"
                       "<OnReceiveDrag>Log('received', this:GetName())</OnReceiveDrag>") +
                   "</Ui>");
        // 6 pixels is 0.0047 screen units: no drag.
        Move(150, 150);
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Move(156, 150);
        Up(MOUSE_BUTTON_LEFT, 156, 150);
        // The release disarms: moving on with no button down starts nothing.
        Move(170, 150);
        Move(150, 150);
        // 16 pixels is 0.0125: the drag starts, and the release ends it.
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Move(166, 150);
        Up(MOUSE_BUTTON_LEFT, 166, 150);
        // Leaving the frame with the button down starts the drag at once.
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Move(900, 700);
        Up(MOUSE_BUTTON_LEFT, 900, 700);
    };
    session.finish = [] { FreeTrees(); };
    uitest::RunUISession(session);
    std::vector<std::string> expected = {
        "down",      "up",
        "down",      "drag start LeftButton",
        "drag stop", "received Crate",
        "down",      "drag start LeftButton",
        "drag stop",
    };
    EXPECT_EQ(Log(), expected);
}

// A frame hidden under the mouse while a drag is armed on it forgets the
// drag: shown again, the move that would have started it starts none.
TEST(Input, AFrameHiddenUnderTheMouseForgetsItsArmedDrag) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" +
                   Box("Crate", 100, 100, "",
                       "<OnLoad>this:RegisterForDrag('LeftButton')</OnLoad>"
                       "<OnMouseDown>Log('down')</OnMouseDown><OnMouseUp>Log('up')</OnMouseUp>"
                       "<OnDragStart>Log('drag start', arg1)</OnDragStart>") +
                   Box("Keeper", 600, 100, "enableKeyboard='true'",
                       "<OnKeyDown>if Crate:IsShown() then Crate:Hide() Log('hidden') else Crate:Show() "
                       "Log('shown') end</OnKeyDown>") +
                   "</Ui>");
        Move(150, 150);
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Key(true, KEY_A);
        Key(false, KEY_A);
        Key(true, KEY_A);
        Key(false, KEY_A);
        Move(166, 150);
        Move(900, 700);
        Up(MOUSE_BUTTON_LEFT, 900, 700);
    };
    session.finish = [] { FreeTrees(); };
    uitest::RunUISession(session);
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.find("drag start"), std::string::npos) << line;
    }
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 3),
              (std::vector<std::string>{"down", "hidden", "shown"}));
}

// Enter and leave follow a frame that appears or vanishes under a still
// mouse: the update after the change searches the frame under it again.
TEST(Input, EnterAndLeaveFollowFramesUnderAStillMouse) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames(
            "<Ui>" +
            Box("Shy", 100, 100, "hidden='true'", "<OnEnter>Log('enter')</OnEnter><OnLeave>Log('leave')</OnLeave>") +
            Box("Keeper", 600, 100, "enableKeyboard='true'",
                "<OnKeyDown>if Shy:IsShown() then Shy:Hide() Log('hidden') else Shy:Show() "
                "Log('shown') end</OnKeyDown>") +
            "</Ui>");
        // An update pass between the batches of input, as the paint runs
        // between them in the client; released keys nobody holds pad the
        // batches.
        EventRegisterEx(
            EVENT_ID_IDLE,
            [](const void*, void*) {
                CSimpleTop::s_instance->OnLayerUpdate(0.0f);
                return 1;
            },
            nullptr, 0.5f);
        auto pad = [] {
            for (int i = 0; i < 8; ++i) {
                Key(false, KEY_A + 20);
            }
        };
        Move(150, 150);
        pad();
        Key(true, KEY_A);
        Key(false, KEY_A);
        pad();
        Key(true, KEY_A);
        Key(false, KEY_A);
        pad();
    };
    session.finish = [] {
        EXPECT_EQ(CSimpleTop::s_instance->GetMouseFocus(), nullptr);
        FreeTrees();
    };
    uitest::RunUISession(session);
    // Hiding sends one leave, not a second as the frame gives up the mouse.
    std::vector<std::string> expected = {"shown", "enter", "leave", "hidden"};
    EXPECT_EQ(Log(), expected);
}

TEST(Input, ModifierClicksSizeByTheGrabZoneAndTitlesMove) {
    static std::vector<FRAMEPOINT> s_points;
    s_points.clear();
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" + Box("Panel", 200, 200, "resizable='true' movable='true' toplevel='true'", "") +
                   "<Frame name='Dialog' movable='true' enableMouse='true'><Size><AbsDimension x='100' y='100'/></Size>"
                   "<Anchors><Anchor point='BOTTOMRIGHT'/></Anchors>"
                   "<TitleRegion><Size><AbsDimension x='100' y='20'/></Size><Anchors><Anchor point='TOP'/>"
                   "</Anchors></TitleRegion></Frame></Ui>");
        CSimpleTop::s_instance->m_layoutMode = 1;
        // A probe ahead of the root's release handler sees the dragged point.
        EventRegisterEx(
            EVENT_ID_MOUSEUP,
            [](const void*, void*) {
                if (CSimpleTop::s_instance->GetMoveResizeFrame() != nullptr) {
                    s_points.push_back(CSimpleTop::s_instance->GetMoveResizePoint());
                }
                return 1;
            },
            nullptr, 2.0f);
        Key(true, KEY_LCONTROL);
        // Panel: pixels 200..400 on both axes; quarters at 250 and 350.
        const int xs[] = {210, 300, 390};
        const int ys[] = {390, 300, 210};  // bottom row first (y grows down in pixels)
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                Down(MOUSE_BUTTON_LEFT, xs[column], ys[row]);
                Up(MOUSE_BUTTON_LEFT, xs[column], ys[row]);
            }
        }
        // Dragging the lower-left zone by 40 pixels left and down grows the
        // panel by that much, its top-right corner staying.
        Down(MOUSE_BUTTON_LEFT, 210, 390);
        Move(170, 430);
        Up(MOUSE_BUTTON_LEFT, 170, 430);
        Key(false, KEY_LCONTROL);
        // The title region of the dialog moves it without a modifier.
        Move(974, 678);
        Down(MOUSE_BUTTON_LEFT, 974, 678);
        // Each move drags by its own step from the one before.
        Move(924, 628);
        Move(874, 578);
        Up(MOUSE_BUTTON_LEFT, 874, 578);
        Move(500, 500);
    };
    session.finish = [] {
        CSimpleFrame* panel = SimpleFrameRegistryGetEntry("Panel", 0);
        CLayoutFrame::ResizeAllPending();
        CRect rect;
        ASSERT_TRUE(panel->GetRect(&rect));
        EXPECT_NEAR(rect.maxx - rect.minx, PixelsToDDC(240), 1e-4f);
        EXPECT_NEAR(rect.maxy - rect.miny, PixelsToDDC(240), 1e-4f);
        EXPECT_NEAR(rect.maxx, PixelsToDDC(400), 1e-4f);
        EXPECT_NEAR(rect.maxy, 0.6f - PixelsToDDC(200), 1e-4f);
        EXPECT_TRUE(panel->GetFrameFlags() & FRAME_FLAG_USER_PLACED);
        CSimpleFrame* dialog = SimpleFrameRegistryGetEntry("Dialog", 0);
        ASSERT_TRUE(dialog->GetRect(&rect));
        EXPECT_NEAR(rect.maxx, 0.8f - PixelsToDDC(100), 1e-4f);
        EXPECT_NEAR(rect.miny, PixelsToDDC(100), 1e-4f);
        EXPECT_EQ(CSimpleTop::s_instance->GetMoveResizeFrame(), nullptr);
        FreeTrees();
    };
    uitest::RunUISession(session);
    std::vector<FRAMEPOINT> expected = {
        FRAMEPOINT_BOTTOMLEFT,
        FRAMEPOINT_BOTTOM,
        FRAMEPOINT_BOTTOMRIGHT,
        FRAMEPOINT_LEFT,
        FRAMEPOINT_CENTER,
        FRAMEPOINT_RIGHT,
        FRAMEPOINT_TOPLEFT,
        FRAMEPOINT_TOP,
        FRAMEPOINT_TOPRIGHT,
        FRAMEPOINT_BOTTOMLEFT,
        // The title drag moves by the centre.
        FRAMEPOINT_CENTER,
    };
    EXPECT_EQ(s_points, expected);
}

namespace {

// A frame that takes every key and records what reaches it.
struct KeyProbe : CSimpleFrame {
    explicit KeyProbe(const char* name) : CSimpleFrame(nullptr), m_name(name) {}
    int OnLayerKeyDown(const CKeyEvent& event) override {
        Log().push_back("down " + m_name + " " + FrameKeyName(event.data.key));
        if (m_onDown) {
            m_onDown();
        }
        return 1;
    }
    int OnLayerKeyDownRepeat(const CKeyEvent& event) override {
        Log().push_back("repeat " + m_name + " " + FrameKeyName(event.data.key));
        return 1;
    }
    int OnLayerKeyUp(const CKeyEvent& event) override {
        Log().push_back("up " + m_name + " " + FrameKeyName(event.data.key));
        return 1;
    }
    std::string m_name;
    std::function<void()> m_onDown;
};

}  // namespace

// A held key repeats to the frame that took its press, even when another
// frame above it takes keys by then.
TEST(Input, AKeyRepeatsToTheFrameHoldingIt) {
    static KeyProbe* s_high = nullptr;
    uitest::UISession session;
    session.start = [] {
        auto* low = new KeyProbe("Low");
        low->SetFrameLevel(1, 0);
        low->EnableEvent(SIMPLE_EVENT_KEY, FRAME_PRIORITY_LEVEL);
        low->Show();
        s_high = new KeyProbe("High");
        s_high->SetFrameLevel(2, 0);
        s_high->Show();
        // Once Low holds the key, High takes keys too.
        low->m_onDown = [] { s_high->EnableEvent(SIMPLE_EVENT_KEY, FRAME_PRIORITY_LEVEL); };
        Log().clear();
        Key(true, KEY_A);
        Key(true, KEY_A);
        Key(true, KEY_A);
        Key(false, KEY_A);
        Key(true, KEY_A);
    };
    uitest::RunUISession(session);
    std::vector<std::string> expected = {"down Low A", "repeat Low A", "repeat Low A", "up Low A", "down High A"};
    EXPECT_EQ(Log(), expected);
}

namespace {

// A frame that is under the mouse wherever it is and records the relative
// moves that reach it.
struct RelativeProbe : CSimpleFrame {
    RelativeProbe() : CSimpleFrame(nullptr) {}
    int OnLayerTrackUpdate(const CMouseEvent&) override { return 1; }
    int OnLayerMouseMoveRelative(const CMouseEvent&) override {
        Log().push_back("relative");
        return 1;
    }
};

}  // namespace

// A relative move goes to the frame under the mouse, and a change of the
// display size to the callback the interface installed.
TEST(Input, RelativeMovesReachTheFocusAndSizesTheCallback) {
    uitest::UISession session;
    session.start = [] {
        auto* probe = new RelativeProbe();
        probe->EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
        probe->Show();
        CSimpleTop::s_instance->m_displaySizeCallback = [](const CSizeEvent& event) {
            Log().push_back("size " + std::to_string(event.w) + " " + std::to_string(event.h));
            return 1;
        };
        Log().clear();
        Move(150, 150);
        uitest::Post(OS_INPUT_MOUSE_MOVE_RELATIVE, 0, 4, -3, int32_t(s_time++));
        uitest::Post(OS_INPUT_SIZE, 1280, 720, 0, 0);
    };
    session.finish = [] { CSimpleTop::s_instance->m_displaySizeCallback = nullptr; };
    uitest::RunUISession(session);
    std::vector<std::string> expected = {"relative", "size 1280 720"};
    EXPECT_EQ(Log(), expected);
}

TEST(Input, WheelFilterAndThePrintScreenRelease) {
    uitest::UISession session;
    session.start = [] {
        LoadFrames("<Ui>" +
                   Box("Below", 100, 100, "frameLevel='1' enableKeyboard='true'",
                       "<OnMouseWheel>Log('wheel', this:GetName(), arg1)</OnMouseWheel>"
                       "<OnKeyDown>Log('key down', arg1)</OnKeyDown>") +
                   Box("Above", 100, 100, "frameLevel='2' enableMouse='true'",
                       "<OnMouseDown>Log('down', arg1)</OnMouseDown>") +
                   "</Ui>");
        // Presses of the right button are the game's while the filter says so.
        CSimpleTop::s_instance->m_mouseDownFilter = [](const CMouseEvent& event) {
            return event.data.button == MOUSE_BUTTON_RIGHT ? 1 : 0;
        };
        Move(150, 150);
        // Above has no wheel handler: the wheel goes on to Below, and its
        // argument is only the sign of the turn.
        uitest::Post(OS_INPUT_MOUSE_WHEEL, -120, 150, 150, 0);
        uitest::Post(OS_INPUT_MOUSE_WHEEL, 0, 150, 150, 0);
        // The wheel turns where the mouse last moved, whatever place its
        // own record names.
        uitest::Post(OS_INPUT_MOUSE_WHEEL, 120, 900, 700, 0);
        Move(900, 700);
        uitest::Post(OS_INPUT_MOUSE_WHEEL, -120, 150, 150, 0);
        Move(150, 150);
        Down(MOUSE_BUTTON_RIGHT, 150, 150);
        Up(MOUSE_BUTTON_RIGHT, 150, 150);
        Down(MOUSE_BUTTON_LEFT, 150, 150);
        Up(MOUSE_BUTTON_LEFT, 150, 150);
        // A print-screen release that no frame holds is offered as a key-down.
        Key(false, KEY_PRINTSCREEN);
    };
    session.finish = [] {
        EXPECT_EQ(CSimpleTop::s_instance->GetKeydownFrame(KEY_PRINTSCREEN), nullptr);
        FreeTrees();
    };
    uitest::RunUISession(session);
    std::vector<std::string> expected = {"wheel Below -1", "wheel Below 1", "wheel Below 1", "down LeftButton",
                                         "key down PRINTSCREEN"};
    EXPECT_EQ(Log(), expected);
}

// Key names: letters and digits themselves, the keypad's digits and signs,
// the function keys, and the named ones from the table.
TEST(Input, KeyNamesOfTheKeypadAndTheNamedKeys) {
    struct KEYCASE {
        int32_t key;
        const char* name;
    };
    const KEYCASE cases[] = {
        {'A', "A"},
        {'7', "7"},
        {KEY_NUMPAD0, "NUMPAD0"},
        {KEY_NUMPAD9, "NUMPAD9"},
        {KEY_NUMPADPLUS, "NUMPADPLUS"},
        {KEY_NUMPADMINUS, "NUMPADMINUS"},
        {KEY_NUMPADMULTIPLY, "NUMPADMULTIPLY"},
        {KEY_NUMPADDIVIDE, "NUMPADDIVIDE"},
        {KEY_NUMPADDECIMAL, "NUMPADDECIMAL"},
        {KEY_NUMPADEQUALS, "NUMPADEQUALS"},
        {KEY_PLUS, "PLUS"},
        {KEY_F1, "F1"},
        {KEY_F12, "F12"},
        {KEY_PRINTSCREEN, "PRINTSCREEN"},
        {0x7FFF, "UNKNOWN"},
    };
    for (const KEYCASE& c : cases) {
        EXPECT_STREQ(FrameKeyName(c.key), c.name) << c.key;
    }
}

// A plain frame takes a character (result 1) only while shown and with an
// OnChar handler, which gets the character as its UTF-8 bytes; otherwise the
// character goes on (result 0). OnUpdate gets the elapsed seconds.
TEST(Input, APlainFrameTakesACharacterOnlyWhenShownWithAHandler) {
    uitest::UISession session;
    std::vector<int> taken;
    session.start = [&] {
        const char* typing =
            "<OnChar>Log('char', string.byte(arg1, 1, -1))</OnChar>"
            "<OnUpdate>Log('update', arg1)</OnUpdate>";
        LoadFrames("<Ui>" + Box("Typist", 0, 0, "", typing) + Box("Mute", 0, 0, "", "") +
                   Box("Shy", 0, 0, "hidden='true'", typing) + "</Ui>");
        for (const char* name : {"Typist", "Mute", "Shy"}) {
            auto* frame = static_cast<CSimpleFrame*>(SimpleFrameRegistryGetEntry(name, 0));
            ASSERT_NE(frame, nullptr) << name;
            CCharEvent event;
            event.data.ch = 0xE9;
            taken.push_back(frame->OnLayerChar(event));
        }
        // OnUpdate gets the seconds since the last pass.
        static_cast<CSimpleFrame*>(SimpleFrameRegistryGetEntry("Typist", 0))->OnLayerUpdate(0.25f);
        FreeTrees();
    };
    uitest::RunUISession(session);
    EXPECT_EQ(taken, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"char 195 169", "update 0.25"}));
}

// A code's UTF-8 bytes, up to the six-byte form below 0x80000000; a code at
// or above it has none.
TEST(Input, CodesBecomeTheirUtf8Bytes) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x10348, "\xF0\x90\x8D\x88"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000u, ""},
        {0xFFFFFFFFu, ""},
    };
    for (auto [code, bytes] : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        char* end = sputu8(code, buffer);
        EXPECT_STREQ(buffer, bytes) << std::hex << code;
        EXPECT_EQ(end, buffer + std::strlen(bytes)) << std::hex << code;
    }
    EXPECT_EQ(sputu8(0x41, nullptr), nullptr);
}
