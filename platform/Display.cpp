#include "platform/Display.h"

#include <SDL.h>

#include <cstring>

namespace {

// Saved ramps of the display, restored at exit or on request.
struct SavedGamma {
    bool saved = false;
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};
SavedGamma s_savedGamma;

// Converts an SDL mode; 4-byte formats are 32 bits per pixel.
PlatformDisplayMode Convert(const SDL_DisplayMode& mode) {
    PlatformDisplayMode out;
    out.width = mode.w > 0 ? uint32_t(mode.w) : 0;
    out.height = mode.h > 0 ? uint32_t(mode.h) : 0;
    uint32_t bytes = SDL_BYTESPERPIXEL(mode.format);
    out.bitsPerPixel = bytes == 4 ? 32 : uint32_t(SDL_BITSPERPIXEL(mode.format));
    out.refreshRate = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0;
    return out;
}

// Keeps the video subsystem running for the duration of a query.
struct VideoScope {
    bool ok;
    VideoScope() : ok(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoScope() {
        if (ok) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
};

}  // namespace

/// Lists the main display's modes; returns how many it has.
uint32_t PlatformDisplayModes(PlatformDisplayMode* modes, uint32_t capacity) {
    VideoScope video;
    if (!video.ok) {
        return 0;
    }
    int count = SDL_GetNumDisplayModes(0);
    if (count <= 0) {
        return 0;
    }
    for (int i = 0; i < count && uint32_t(i) < capacity; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) {
            modes[i] = Convert(mode);
        } else {
            std::memset(&modes[i], 0, sizeof(modes[i]));
        }
    }
    return uint32_t(count);
}

/// The main display's desktop mode.
bool PlatformDisplayDesktopMode(PlatformDisplayMode* mode) {
    VideoScope video;
    SDL_DisplayMode desktop;
    if (!video.ok || SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        return false;
    }
    *mode = Convert(desktop);
    return mode->width != 0 && mode->height != 0;
}

/// Switches a full-screen window to the closest mode SDL offers.
bool PlatformDisplaySetFullscreenMode(SDL_Window* window, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                      uint32_t refreshRate) {
    if (window == nullptr) {
        return false;
    }
    SDL_DisplayMode want;
    std::memset(&want, 0, sizeof(want));
    want.w = int(width);
    want.h = int(height);
    want.refresh_rate = int(refreshRate);
    want.format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode got;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetClosestDisplayMode(display, &want, &got) == nullptr) {
        return false;
    }
    return SDL_SetWindowDisplayMode(window, &got) == 0;
}

/// Saves the display's current ramps once; false where there are none.
bool PlatformDisplaySaveGamma(SDL_Window* window) {
    if (window == nullptr) {
        return false;
    }
    if (s_savedGamma.saved) {
        return true;
    }
    if (SDL_GetWindowGammaRamp(window, s_savedGamma.red, s_savedGamma.green, s_savedGamma.blue) != 0) {
        return false;
    }
    s_savedGamma.saved = true;
    return true;
}

/// Sends three ramps to the window's display; false where unsupported.
bool PlatformDisplaySetGamma(SDL_Window* window, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    if (window == nullptr) {
        return false;
    }
    return SDL_SetWindowGammaRamp(window, red, green, blue) == 0;
}

/// Restores the ramps saved earlier; false when none were saved.
bool PlatformDisplayRestoreGamma(SDL_Window* window) {
    if (window == nullptr || !s_savedGamma.saved) {
        return false;
    }
    s_savedGamma.saved = false;
    return SDL_SetWindowGammaRamp(window, s_savedGamma.red, s_savedGamma.green, s_savedGamma.blue) == 0;
}
