#ifndef PLATFORM_INPUT_H
#define PLATFORM_INPUT_H

// Keyboard, mouse, window and text events of SDL turned into the client's
// input records (a kind and three values; the engine stamps the time). One
// pump runs at most one SDL event. Keys map from SDL scancodes to the
// engine's key codes; buttons to the engine's button bits (left 1, middle 2,
// right 4, 8, 16). A left click with the GUI (Command) key held is reported
// as a right click, also on its release.

#include <cstdint>

struct SDL_Window;

// Record kinds produced here (the engine's input-ring kinds).
enum : int32_t {
    PLATFORM_INPUT_RELEASE_ALL = 0,
    PLATFORM_INPUT_SIZE = 4,
    PLATFORM_INPUT_QUIT = 5,
    PLATFORM_INPUT_FOCUS = 6,  // v1: 1 gained, 0 lost (after the release of everything held)
    PLATFORM_INPUT_KEY_DOWN = 7,
    PLATFORM_INPUT_KEY_UP = 8,
    PLATFORM_INPUT_MOUSE_DOWN = 9,
    PLATFORM_INPUT_MOUSE_MOVE = 10,
    PLATFORM_INPUT_MOUSE_WHEEL = 11,
    PLATFORM_INPUT_MOUSE_MOVE_RELATIVE = 12,
    PLATFORM_INPUT_MOUSE_UP = 13,
};

// Receives what one pump produced.
struct PlatformInputSink {
    void (*post)(int32_t kind, int32_t v1, int32_t v2, int32_t v3, void* param);
    // Composition update: UTF-8 text and the selected clause in UTF-16 units.
    void (*textEditing)(const char* utf8, int32_t start, int32_t length, void* param);
    // Committed text, UTF-8.
    void (*textInput)(const char* utf8, void* param);
    void* param;
};

//                      interface
// Takes one SDL event (waiting up to waitMs when it is not 0) and hands its
// records to the sink; false when no event came.
bool PlatformInputPump(uint32_t waitMs, const PlatformInputSink& sink);
// The window whose events are taken (others are ignored); null takes all.
void PlatformInputAttachWindow(SDL_Window* window);
// False while the window has lost the keyboard focus.
bool PlatformInputIsAppActive();
void PlatformInputSetRelativeMouse(bool relative);
bool PlatformInputIsRelativeMouse();
void PlatformInputWarpMouse(int x, int y);
// The location of the last mouse event, window-local pixels.
void PlatformInputGetMousePosition(int* x, int* y);
void PlatformTextInputStart();
void PlatformTextInputStop();
void PlatformTextInputSetRect(int x, int y, int width, int height);
// The engine key code of an SDL scancode, or -1.
int32_t PlatformKeyFromScancode(int32_t scancode);
// Forgets held buttons and modifiers (tests, window changes).
void PlatformInputReset();

#endif
