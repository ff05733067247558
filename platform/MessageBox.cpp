#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdlib>

namespace {

// Button rows of each kind, default first, with the result each one gives.
struct ButtonSet {
    int count;
    SDL_MessageBoxButtonData buttons[3];
};

const ButtonSet kButtonSets[] = {
    {1, {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLATFORM_MB_RESULT_OK, "OK"}}},
    {2,
     {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLATFORM_MB_RESULT_OK, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLATFORM_MB_RESULT_CANCEL, "Cancel"}}},
    {2,
     {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLATFORM_MB_RESULT_OK, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLATFORM_MB_RESULT_NO, "No"}}},
    {3,
     {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLATFORM_MB_RESULT_OK, "Yes"},
      {0, PLATFORM_MB_RESULT_NO, "No"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLATFORM_MB_RESULT_CANCEL, "Cancel"}}},
};

// True when some display server could show a window.
bool HaveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

/// Shows a modal stop alert; returns the pressed button's result, or
/// PLATFORM_MB_FAILED when no alert could be shown (no display, unknown kind).
int PlatformMessageBox(int kind, const char* title, const char* message) {
    if (kind < PLATFORM_MB_OK || kind > PLATFORM_MB_YESNOCANCEL) {
        return PLATFORM_MB_FAILED;
    }
    // Without a display SDL would only fail after probing every back end
    // (and on some back ends start a helper program); fail at once instead.
    if (!HaveDisplay()) {
        return PLATFORM_MB_FAILED;
    }
    const ButtonSet& set = kButtonSets[kind];
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.window = nullptr;
    data.title = title ? title : "";
    data.message = message ? message : "";
    data.numbuttons = set.count;
    data.buttons = set.buttons;
    data.colorScheme = nullptr;
    int pressed = PLATFORM_MB_FAILED;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        return PLATFORM_MB_FAILED;
    }
    // Closing the box without a button counts as the escape button.
    if (pressed < 0) {
        pressed = set.buttons[set.count - 1].buttonid;
    }
    return pressed;
}
