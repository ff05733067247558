#include "platform/Input.h"
#include "platform/Signals.h"

#include <SDL.h>

namespace {

// Engine key codes by SDL scancode; filled once from kKeyMap.
struct KeyMapping {
    SDL_Scancode scancode;
    int32_t key;
};
constexpr KeyMapping kKeyMap[] = {
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_GRAVE, 256},
    {SDL_SCANCODE_KP_0, 257},
    {SDL_SCANCODE_KP_1, 258},
    {SDL_SCANCODE_KP_2, 259},
    {SDL_SCANCODE_KP_3, 260},
    {SDL_SCANCODE_KP_4, 261},
    {SDL_SCANCODE_KP_5, 262},
    {SDL_SCANCODE_KP_6, 263},
    {SDL_SCANCODE_KP_7, 264},
    {SDL_SCANCODE_KP_8, 265},
    {SDL_SCANCODE_KP_9, 266},
    {SDL_SCANCODE_KP_PLUS, 267},
    {SDL_SCANCODE_KP_MINUS, 268},
    {SDL_SCANCODE_KP_MULTIPLY, 269},
    {SDL_SCANCODE_KP_DIVIDE, 270},
    {SDL_SCANCODE_KP_PERIOD, 271},
    {SDL_SCANCODE_EQUALS, 272},
    {SDL_SCANCODE_MINUS, 273},
    {SDL_SCANCODE_LEFTBRACKET, 274},
    {SDL_SCANCODE_RIGHTBRACKET, 275},
    {SDL_SCANCODE_SLASH, 276},
    {SDL_SCANCODE_BACKSLASH, 277},
    {SDL_SCANCODE_SEMICOLON, 278},
    {SDL_SCANCODE_APOSTROPHE, 279},
    {SDL_SCANCODE_COMMA, 280},
    {SDL_SCANCODE_PERIOD, 281},
    {SDL_SCANCODE_KP_EQUALS, 282},
    {SDL_SCANCODE_F16, 283},
    {SDL_SCANCODE_ESCAPE, 512},
    {SDL_SCANCODE_RETURN, 513},
    {SDL_SCANCODE_KP_ENTER, 513},
    {SDL_SCANCODE_BACKSPACE, 514},
    {SDL_SCANCODE_TAB, 515},
    {SDL_SCANCODE_LEFT, 516},
    {SDL_SCANCODE_UP, 517},
    {SDL_SCANCODE_RIGHT, 518},
    {SDL_SCANCODE_DOWN, 519},
    {SDL_SCANCODE_INSERT, 520},
    {SDL_SCANCODE_HELP, 520},
    {SDL_SCANCODE_DELETE, 521},
    {SDL_SCANCODE_HOME, 522},
    {SDL_SCANCODE_END, 523},
    {SDL_SCANCODE_PAGEUP, 524},
    {SDL_SCANCODE_PAGEDOWN, 525},
    {SDL_SCANCODE_CAPSLOCK, 526},
    {SDL_SCANCODE_NUMLOCKCLEAR, 527},
    {SDL_SCANCODE_F14, 528},
    {SDL_SCANCODE_F15, 529},
    {SDL_SCANCODE_PRINTSCREEN, 530},
    {SDL_SCANCODE_F13, 530},
    {SDL_SCANCODE_F1, 768},
    {SDL_SCANCODE_F2, 769},
    {SDL_SCANCODE_F3, 770},
    {SDL_SCANCODE_F4, 771},
    {SDL_SCANCODE_F5, 772},
    {SDL_SCANCODE_F6, 773},
    {SDL_SCANCODE_F7, 774},
    {SDL_SCANCODE_F8, 775},
    {SDL_SCANCODE_F9, 776},
    {SDL_SCANCODE_F10, 777},
    {SDL_SCANCODE_F11, 778},
    {SDL_SCANCODE_F12, 779},
};

// Held modifier keys, one bit per side; a modifier is down while either side is.
enum : uint32_t {
    MOD_LSHIFT = 0x01,
    MOD_RSHIFT = 0x02,
    MOD_LCTRL = 0x04,
    MOD_RCTRL = 0x08,
    MOD_LALT = 0x10,
    MOD_RALT = 0x20,
    MOD_LGUI = 0x40,
    MOD_RGUI = 0x80,
};

// Button numbers as the input code counts them: left 1, right 2, middle 3.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kButtonCount = 5;
constexpr int32_t kButtonBits[kButtonCount + 1] = {0, 1, 4, 2, 8, 16};

SDL_Window* s_window = nullptr;
bool s_active = true;
bool s_relative = false;
bool s_closePosted = false;
uint32_t s_modifiers = 0;
int s_mouseX = 0;
int s_mouseY = 0;
uint8_t s_buttonDown[kButtonCount + 1] = {};
bool s_simulatedRightButtonClick = false;

// The modifier bit of a scancode, or 0 for other keys.
uint32_t ModifierBit(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: return MOD_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return MOD_RSHIFT;
        case SDL_SCANCODE_LCTRL: return MOD_LCTRL;
        case SDL_SCANCODE_RCTRL: return MOD_RCTRL;
        case SDL_SCANCODE_LALT: return MOD_LALT;
        case SDL_SCANCODE_RALT: return MOD_RALT;
        case SDL_SCANCODE_LGUI: return MOD_LGUI;
        case SDL_SCANCODE_RGUI: return MOD_RGUI;
        default: return 0;
    }
}

// Posts a key record for every modifier (Shift, Control, Alt) whose state
// differs between two masks; GUI keys post nothing.
void PostModifierChanges(uint32_t before, uint32_t after, const PlatformInputSink& sink) {
    static const uint32_t kPairs[3] = {MOD_LSHIFT | MOD_RSHIFT, MOD_LCTRL | MOD_RCTRL, MOD_LALT | MOD_RALT};
    for (int32_t key = 0; key < 3; ++key) {
        bool was = (before & kPairs[key]) != 0;
        bool now = (after & kPairs[key]) != 0;
        if (was != now) {
            sink.post(now ? PLATFORM_INPUT_KEY_DOWN : PLATFORM_INPUT_KEY_UP, key, 0, 0, sink.param);
        }
    }
}

// Keyboard event: modifiers by side, other keys through the table; an
// auto-repeat is one more key down.
void HandleKey(const SDL_KeyboardEvent& key, const PlatformInputSink& sink) {
    bool down = key.type == SDL_KEYDOWN;
    uint32_t bit = ModifierBit(key.keysym.scancode);
    if (bit != 0) {
        uint32_t after = down ? (s_modifiers | bit) : (s_modifiers & ~bit);
        PostModifierChanges(s_modifiers, after, sink);
        s_modifiers = after;
        return;
    }
    int32_t code = PlatformKeyFromScancode(key.keysym.scancode);
    if (code >= 0) {
        sink.post(down ? PLATFORM_INPUT_KEY_DOWN : PLATFORM_INPUT_KEY_UP, code, 0, 0, sink.param);
    }
}

// Mouse button event: repeated states are dropped; a GUI-left-click is a
// right click from press to release, whatever happens to the GUI key.
void HandleButton(const SDL_MouseButtonEvent& button, const PlatformInputSink& sink) {
    s_mouseX = button.x;
    s_mouseY = button.y;
    int b;
    switch (button.button) {
        case SDL_BUTTON_LEFT: b = 1; break;
        case SDL_BUTTON_RIGHT: b = 2; break;
        case SDL_BUTTON_MIDDLE: b = 3; break;
        case SDL_BUTTON_X1: b = 4; break;
        case SDL_BUTTON_X2: b = 5; break;
        default: return;
    }
    uint8_t state = button.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
    if (s_buttonDown[b] == state) {
        return;
    }
    s_buttonDown[b] = state;
    int reported = b;
    if (b == kLeftButton) {
        if (state && (s_modifiers & (MOD_LGUI | MOD_RGUI))) {
            s_simulatedRightButtonClick = true;
            reported = kRightButton;
            if (s_buttonDown[kRightButton]) {
                return;
            }
        } else if (!state && s_simulatedRightButtonClick) {
            s_simulatedRightButtonClick = false;
            reported = kRightButton;
            if (s_buttonDown[kRightButton]) {
                return;
            }
        }
    } else if (b == kRightButton && s_simulatedRightButtonClick) {
        return;
    }
    sink.post(state ? PLATFORM_INPUT_MOUSE_DOWN : PLATFORM_INPUT_MOUSE_UP, kButtonBits[reported], s_mouseX, s_mouseY,
              sink.param);
}

// Focus loss: relative mode ends, and held modifiers and buttons are
// released, since their releases will not reach this window.
void HandleFocusLost(const PlatformInputSink& sink) {
    s_active = false;
    if (s_relative) {
        PlatformInputSetRelativeMouse(false);
    }
    PostModifierChanges(s_modifiers, 0, sink);
    s_modifiers = 0;
    for (uint8_t& down : s_buttonDown) {
        down = 0;
    }
    s_simulatedRightButtonClick = false;
    sink.post(PLATFORM_INPUT_RELEASE_ALL, 0, 0, 0, sink.param);
    // The game hears of it too: mouse look and relative mouse end with the focus.
    sink.post(PLATFORM_INPUT_FOCUS, 0, 0, 0, sink.param);
}

void HandleWindow(const SDL_WindowEvent& window, const PlatformInputSink& sink) {
    switch (window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            s_closePosted = true;
            sink.post(PLATFORM_INPUT_QUIT, 0, 0, 0, sink.param);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            sink.post(PLATFORM_INPUT_SIZE, window.data1, window.data2, 0, sink.param);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            s_active = true;
            sink.post(PLATFORM_INPUT_FOCUS, 1, 0, 0, sink.param);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: HandleFocusLost(sink); break;
        default: break;
    }
}

// True for an event that belongs to another window than the attached one.
bool ForOtherWindow(uint32_t windowId) {
    return s_window != nullptr && windowId != 0 && windowId != SDL_GetWindowID(s_window);
}

void Translate(const SDL_Event& e, const PlatformInputSink& sink) {
    switch (e.type) {
        case SDL_QUIT:
            // Closing the last window sends its close event and then a quit.
            if (s_closePosted) {
                s_closePosted = false;
            } else {
                sink.post(PLATFORM_INPUT_QUIT, 0, 0, 0, sink.param);
            }
            break;
        case SDL_WINDOWEVENT:
            if (!ForOtherWindow(e.window.windowID)) {
                HandleWindow(e.window, sink);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!ForOtherWindow(e.key.windowID)) {
                HandleKey(e.key, sink);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!ForOtherWindow(e.button.windowID)) {
                HandleButton(e.button, sink);
            }
            break;
        case SDL_MOUSEMOTION:
            if (ForOtherWindow(e.motion.windowID)) {
                break;
            }
            s_mouseX = e.motion.x;
            s_mouseY = e.motion.y;
            if (s_relative) {
                sink.post(PLATFORM_INPUT_MOUSE_MOVE_RELATIVE, 0, e.motion.xrel, e.motion.yrel, sink.param);
            } else {
                sink.post(PLATFORM_INPUT_MOUSE_MOVE, 0, s_mouseX, s_mouseY, sink.param);
            }
            break;
        case SDL_MOUSEWHEEL: {
            if (ForOtherWindow(e.wheel.windowID)) {
                break;
            }
            int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (steps != 0) {
                sink.post(PLATFORM_INPUT_MOUSE_WHEEL, steps * 120, s_mouseX, s_mouseY, sink.param);
            }
            break;
        }
        case SDL_TEXTEDITING:
            if (sink.textEditing != nullptr) {
                sink.textEditing(e.edit.text, e.edit.start, e.edit.length, sink.param);
            }
            break;
        case SDL_TEXTINPUT:
            if (sink.textInput != nullptr) {
                sink.textInput(e.text.text, sink.param);
            }
            break;
        default: break;
    }
}

}  // namespace

/// Runs at most one SDL event through the translation; false when none came.
bool PlatformInputPump(uint32_t waitMs, const PlatformInputSink& sink) {
    if (PlatformTakeQuitSignal()) {
        sink.post(PLATFORM_INPUT_QUIT, 0, 0, 0, sink.param);
        return true;
    }
    SDL_Event e;
    int got = waitMs == 0 ? SDL_PollEvent(&e)
                          : SDL_WaitEventTimeout(&e, static_cast<int>(waitMs > 0x7FFFFFFF ? 0x7FFFFFFF : waitMs));
    if (got == 0) {
        return false;
    }
    Translate(e, sink);
    return true;
}

/// Restricts translation to one window's events (null: every window).
void PlatformInputAttachWindow(SDL_Window* window) { s_window = window; }

/// False while the attached window has lost the focus.
bool PlatformInputIsAppActive() { return s_active; }

/// Dissociates the mouse from the cursor (relative moves) or associates it
/// again; the mode is kept even where the video driver cannot capture.
void PlatformInputSetRelativeMouse(bool relative) {
    s_relative = relative;
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

/// True in relative mouse mode.
bool PlatformInputIsRelativeMouse() { return s_relative; }

/// Moves the cursor to a window-local point; the warp posts no record.
void PlatformInputWarpMouse(int x, int y) {
    SDL_Window* window = s_window != nullptr ? s_window : SDL_GetMouseFocus();
    if (window != nullptr) {
        SDL_WarpMouseInWindow(window, x, y);
    }
    s_mouseX = x;
    s_mouseY = y;
}

/// The location of the last mouse event (or warp), window-local pixels.
void PlatformInputGetMousePosition(int* x, int* y) {
    if (x != nullptr) {
        *x = s_mouseX;
    }
    if (y != nullptr) {
        *y = s_mouseY;
    }
}

/// Lets the system's input method compose text for the window.
void PlatformTextInputStart() { SDL_StartTextInput(); }

/// Ends composed text input.
void PlatformTextInputStop() { SDL_StopTextInput(); }

/// Places the candidate window next to the given window-local rectangle.
void PlatformTextInputSetRect(int x, int y, int width, int height) {
    SDL_Rect rect = {x, y, width, height};
    SDL_SetTextInputRect(&rect);
}

/// The engine key code of a scancode; -1 for keys the client does not use.
int32_t PlatformKeyFromScancode(int32_t scancode) {
    static int32_t table[SDL_NUM_SCANCODES];
    static bool built = [] {
        for (int32_t& entry : table) {
            entry = -1;
        }
        for (int i = 0; i < 26; ++i) {
            table[SDL_SCANCODE_A + i] = 65 + i;
        }
        for (const KeyMapping& m : kKeyMap) {
            table[m.scancode] = m.key;
        }
        return true;
    }();
    (void)built;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
        return -1;
    }
    return table[scancode];
}

/// Forgets held modifiers and buttons and the relative mode.
void PlatformInputReset() {
    s_modifiers = 0;
    for (uint8_t& down : s_buttonDown) {
        down = 0;
    }
    s_simulatedRightButtonClick = false;
    s_closePosted = false;
    s_relative = false;
    s_active = true;
}
