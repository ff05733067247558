// The SDL input path, headless: SDL events pushed into SDL's own queue come
// out of the input ring as the client's records, through the real platform
// source and its offscreen window.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"
#include "platform/Platform.h"

namespace {

class SdlInput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatformVideoInitialize()) << SDL_GetError();
        m_window = PlatformWindowCreate("input", 640, 480, PLATFORM_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        OsInputSetSource(nullptr);
        OsInputInstallGameWindowHandlers(m_window);
        PlatformInputReset();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        OsIMEInitialize();
    }
    void TearDown() override {
        OsIMEDestroy();
        OsInputRemoveGameWindowHandlers(m_window);
        PlatformWindowDestroy(m_window);
        PlatformVideoShutdown();
    }

    uint32_t WindowId() const { return PlatformWindowGetId(m_window); }

    void Key(uint32_t type, SDL_Scancode code, uint8_t repeat = 0) {
        SDL_Event e = {};
        e.type = type;
        e.key.windowID = WindowId();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void Button(uint32_t type, uint8_t button, int x, int y) {
        SDL_Event e = {};
        e.type = type;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void Window(uint8_t event, int data1 = 0, int data2 = 0) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Every record the ring gives, as "kind:v1,v2,v3"; a pumped event
    // without records ends a read, so read until SDL's queue is empty too.
    std::vector<std::string> Drain() {
        std::vector<std::string> out;
        for (;;) {
            OSINPUT kind;
            int32_t v1, v2, v3, v4;
            if (OsInputGet(&kind, &v1, &v2, &v3, &v4)) {
                out.push_back(std::to_string(kind) + ":" + std::to_string(v1) + "," + std::to_string(v2) + "," +
                              std::to_string(v3));
            } else if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
                break;
            }
        }
        return out;
    }

    SDL_Window* m_window = nullptr;
};

TEST_F(SdlInput, KeysModifiersAndRepeat) {
    Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT);  // Shift already down: nothing
    Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);    // still down on the right
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Key(SDL_KEYDOWN, SDL_SCANCODE_A, 1);  // auto-repeat: one more key down
    Key(SDL_KEYUP, SDL_SCANCODE_A);
    Key(SDL_KEYUP, SDL_SCANCODE_RSHIFT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LGUI);  // Command: no key of its own
    Key(SDL_KEYDOWN, SDL_SCANCODE_F24);   // no key code: nothing
    const std::vector<std::string> expected = {
        "7:0,0,0", "7:65,0,0", "7:65,0,0", "8:65,0,0", "8:0,0,0", "7:513,0,0", "7:1,0,0",
    };
    EXPECT_EQ(Drain(), expected);
}

TEST_F(SdlInput, ButtonsWheelAndCommandClick) {
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);  // repeated state: nothing
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 5, 6);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LGUI);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40);  // reported as right
    Key(SDL_KEYUP, SDL_SCANCODE_LGUI);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 31, 41);  // still right
    // The right button already held: the Command-click adds no press, the
    // right button's own release while it lasts is swallowed, and the click's
    // end releases the right button once.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 60);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LGUI);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 51, 61);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 52, 62);
    Key(SDL_KEYUP, SDL_SCANCODE_LGUI);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 31, 41);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = WindowId();
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    const std::vector<std::string> expected = {
        "9:1,10,20",  "13:1,11,21", "9:2,5,6",    "13:2,5,6",      "9:4,30,40",
        "13:4,31,41", "9:4,50,60",  "13:4,31,41", "11:-120,31,41",
    };
    EXPECT_EQ(Drain(), expected);
    int x = 0;
    int y = 0;
    OsInputGetMousePosition(&x, &y);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 41);
}

TEST_F(SdlInput, WindowEventsAndRelativeMoves) {
    Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    OsInputSetMouseMode(OS_MOUSE_MODE_RELATIVE);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = WindowId();
    motion.motion.x = 100;
    motion.motion.y = 50;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    SDL_PushEvent(&motion);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);  // relative mode ends, Alt is released, the game hears of it
    SDL_PushEvent(&motion);              // a normal move now
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    Window(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);  // follows the close: not a second quit
    const std::vector<std::string> expected = {
        "4:800,600,0", "7:2,0,0", "12:0,3,-2", "8:2,0,0", "0:0,0,0", "6:0,0,0", "10:0,100,50", "6:1,0,0", "5:0,0,0",
    };
    EXPECT_EQ(Drain(), expected);
    EXPECT_FALSE(PlatformInputIsRelativeMouse());
}

TEST_F(SdlInput, TypedTextAndComposition) {
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = WindowId();
    SDL_strlcpy(text.text.text, "h\xC3\xA9\x01", sizeof(text.text.text));  // control byte dropped
    SDL_PushEvent(&text);

    OsIMEEnable(1);
    SDL_Event edit = {};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = WindowId();
    SDL_strlcpy(edit.edit.text, "\xE3\x81\x8B\xE3\x81\x8D", sizeof(edit.edit.text));
    edit.edit.start = 1;
    edit.edit.length = 1;
    SDL_PushEvent(&edit);
    SDL_PushEvent(&edit);  // unread yet: the second change names nothing new
    SDL_strlcpy(text.text.text, "\xE6\x97\xA5", sizeof(text.text.text));
    SDL_PushEvent(&text);
    const std::vector<std::string> expected = {
        "1:104,1,0", "1:233,1,0", "3:1,0,0", "3:2,0,3", "3:2,0,0", "3:2,0,4", "3:6,0,0",
    };
    EXPECT_EQ(Drain(), expected);

    char buffer[64];
    ASSERT_EQ(OsIMEGetCompositionString(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "\xE3\x81\x8B\xE3\x81\x8D");
    uint32_t start = 0, end = 0, cursor = 0;
    ASSERT_EQ(OsIMEGetClauseInfo(&start, &end, &cursor), 1);
    EXPECT_EQ(start, 3u);  // UTF-8 bytes of the second character
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(cursor, 6u);
    ASSERT_EQ(OsIMEGetCompositionResult(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "\xE6\x97\xA5");
    OsIMEEnable(0);
}

// The end of the input method commits the composition still open: the
// edit box reads it as the result and sees the composition end.
TEST_F(SdlInput, DestroyCommitsTheOpenComposition) {
    OsIMEEnable(1);
    SDL_Event edit = {};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = WindowId();
    SDL_strlcpy(edit.edit.text, "ab", sizeof(edit.edit.text));
    edit.edit.start = 2;  // the caret after "ab", no clause selected
    edit.edit.length = 0;
    SDL_PushEvent(&edit);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"3:1,0,0", "3:2,0,3"}));
    uint32_t start = 9, end = 9, cursor = 9;
    ASSERT_EQ(OsIMEGetClauseInfo(&start, &end, &cursor), 1);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(cursor, 0u);
    // The clause was read, the string not: the next change names the clause alone.
    SDL_PushEvent(&edit);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"3:2,0,1"}));

    OsIMEDestroy();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"3:2,0,4", "3:6,0,0"}));
    char buffer[64];
    ASSERT_EQ(OsIMEGetCompositionResult(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "ab");
    OsIMEInitialize();  // for the fixture's own end
}

TEST(SdlKeyTable, ScancodesMapToKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        KEY key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, KEY_A},
        {SDL_SCANCODE_Z, KEY_Z},
        {SDL_SCANCODE_0, KEY_0},
        {SDL_SCANCODE_9, KEY_9},
        {SDL_SCANCODE_GRAVE, KEY_TILDE},
        {SDL_SCANCODE_KP_0, KEY_NUMPAD0},
        {SDL_SCANCODE_KP_9, KEY_NUMPAD9},
        {SDL_SCANCODE_RETURN, KEY_ENTER},
        {SDL_SCANCODE_F1, KEY_F1},
        {SDL_SCANCODE_F12, KEY_F12},
        {SDL_SCANCODE_EQUALS, KEY_PLUS},
        {SDL_SCANCODE_PRINTSCREEN, KEY_PRINTSCREEN},
        {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK},
        {SDL_SCANCODE_KP_ENTER, KEY_ENTER},
        {SDL_SCANCODE_HELP, KEY_INSERT},
        {SDL_SCANCODE_DELETE, KEY_DELETE},
        {SDL_SCANCODE_F13, KEY_PRINTSCREEN},
        {SDL_SCANCODE_F14, KEY_UNKNOWN1},
        {SDL_SCANCODE_F15, KEY_UNKNOWN2},
        {SDL_SCANCODE_F16, KEY_F16},
        {SDL_SCANCODE_KP_EQUALS, KEY_NUMPADEQUALS},
        {SDL_SCANCODE_KP_PERIOD, KEY_NUMPADDECIMAL},
        {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE},
        {SDL_SCANCODE_F24, KEY_NONE},
        {SDL_SCANCODE_LSHIFT, KEY_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformKeyFromScancode(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
    }
    EXPECT_STREQ(KeyGetName(KEY_TILDE), "TILDE");
    EXPECT_STREQ(KeyGetName(KEY_NUMPAD0 + 3), "NUMPAD3");
    EXPECT_STREQ(KeyGetName(KEY_F12), "F12");
    EXPECT_STREQ(KeyGetName(KEY_Z), "Z");
    EXPECT_STREQ(KeyGetName(528), "UNKNOWN");
    EXPECT_EQ(KeyFromName("tilde"), KEY_TILDE);
    EXPECT_EQ(KeyFromName("q"), 'Q');
    EXPECT_EQ(KeyFromName("NOPE"), KEY_NONE);
}

TEST(InputRing, SixteenPostsKeepTheLastFifteen) {
    static const OSINPUTSOURCE silent = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&silent);
    for (int32_t i = 0; i < 16; ++i) {
        OsInputPostEvent(OS_INPUT_CHAR, i, 1, 0, 0);
    }
    OSINPUT kind;
    int32_t v1, v2, v3, v4;
    std::vector<int32_t> got;
    while (OsInputGet(&kind, &v1, &v2, &v3, &v4)) {
        got.push_back(v1);
        EXPECT_EQ(v4, 0);  // posted outside a pump: no time stamp
    }
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(got.back(), 15);
    OsInputSetSource(nullptr);
}

// The pump waits only while the window is in the background and sleeping
// there is on; every record one pump produced carries the pump's time.
TEST(InputRing, APumpWaitsOnlyInTheBackgroundAndStampsItsRecords) {
    struct Pumps {
        bool active = true;
        std::vector<uint32_t> waits;
    };
    static Pumps pumps;
    static const OSINPUTSOURCE source = {[](uint32_t waitMs, void*) {
                                             pumps.waits.push_back(waitMs);
                                             OsInputPostEvent(OS_INPUT_KEY_DOWN, KEY_A, 0, 0, 0);
                                             OsInputPostEvent(OS_INPUT_KEY_UP, KEY_A, 0, 0, 0);
                                             return true;
                                         },
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         [](void*) { return pumps.active; },
                                         nullptr};
    OsInputSetSource(&source);
    EventSetClock([] { return 0xFFFFFFFEu; });
    OsSetBackgroundSleepMs(25);
    struct Case {
        bool active;
        int sleepInBackground;
        uint32_t wait;
    };
    const Case cases[] = {{true, 1, 0}, {false, 1, 25}, {false, 0, 0}};
    for (const Case& c : cases) {
        pumps.active = c.active;
        pumps.waits.clear();
        OsSetSleepInBackground(c.sleepInBackground);
        OSINPUT kind;
        int32_t v1, v2, v3, v4;
        for (OSINPUT expected : {OS_INPUT_KEY_DOWN, OS_INPUT_KEY_UP}) {
            ASSERT_EQ(OsInputGet(&kind, &v1, &v2, &v3, &v4), 1);
            EXPECT_EQ(kind, expected);
            EXPECT_EQ(static_cast<uint32_t>(v4), 0xFFFFFFFEu);
        }
        EXPECT_EQ(pumps.waits, std::vector<uint32_t>{c.wait}) << c.active << c.sleepInBackground;
    }
    OsSetSleepInBackground(1);
    OsSetBackgroundSleepMs(0);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);
}

}  // namespace
