#ifndef PLATFORM_DISPLAY_H
#define PLATFORM_DISPLAY_H

// Display modes and gamma of the main display, from SDL. A 4-byte pixel
// format counts as 32 bits per pixel; a refresh rate SDL does not know is
// reported as 0 and left to the caller's rule.

#include <cstdint>

struct SDL_Window;

struct PlatformDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    uint32_t refreshRate;
};

//                      interface
// Fills up to `capacity` modes of the main display; returns how many the
// display offers (which may exceed capacity).
uint32_t PlatformDisplayModes(PlatformDisplayMode* modes, uint32_t capacity);
// The main display's current (desktop) mode; false when there is none.
bool PlatformDisplayDesktopMode(PlatformDisplayMode* mode);
// Puts a full-screen window into the best display mode for the size, depth
// and refresh rate (0 = any); false when the display has no such mode.
bool PlatformDisplaySetFullscreenMode(SDL_Window* window, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                      uint32_t refreshRate);
// Gamma ramps of the window's display: 256 entries per channel. Every call
// is a no-op returning false where the display has no gamma ramps.
bool PlatformDisplaySaveGamma(SDL_Window* window);
bool PlatformDisplaySetGamma(SDL_Window* window, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
// Gives the display back the ramps saved by PlatformDisplaySaveGamma.
bool PlatformDisplayRestoreGamma(SDL_Window* window);

#endif
