#include "platform/Clipboard.h"

#include <SDL.h>

#include <cstring>

namespace {

// 0 not tried yet, 1 available, -1 unavailable for this run.
int s_videoState = 0;

// Starts SDL's video subsystem when needed; false when it cannot start.
bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    if (s_videoState == 0) {
        s_videoState = (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) ? 1 : -1;
    }
    return s_videoState == 1 && SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

/// The clipboard text's length, copied when it fits; -1 when unreachable.
long PlatformClipboardGetText(char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    if (!EnsureVideo()) {
        return -1;
    }
    if (SDL_HasClipboardText() != SDL_TRUE) {
        return 0;
    }
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return -1;
    }
    size_t len = std::strlen(text);
    if (buffer != nullptr && len < size) {
        std::memcpy(buffer, text, len + 1);
    }
    SDL_free(text);
    return static_cast<long>(len);
}

/// Sets the clipboard text; false when unreachable or refused.
bool PlatformClipboardSetText(const char* text) {
    if (text == nullptr || !EnsureVideo()) {
        return false;
    }
    return SDL_SetClipboardText(text) == 0;
}
