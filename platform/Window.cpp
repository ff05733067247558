#include "platform/Window.h"

#include <SDL.h>

/// Starts the video and event subsystems (idempotent; SDL counts the calls).
bool PlatformVideoInitialize() { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

/// Stops what PlatformVideoInitialize started.
void PlatformVideoShutdown() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

/// Creates a window of the given size, centred; null when SDL refuses.
SDL_Window* PlatformWindowCreate(const char* title, int width, int height, uint32_t flags) {
    uint32_t sdlFlags = 0;
    sdlFlags |= (flags & PLATFORM_WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (flags & PLATFORM_WINDOW_RESIZABLE) {
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    }
    return SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            sdlFlags);
}

/// Destroys a window made by PlatformWindowCreate; null is ignored.
void PlatformWindowDestroy(SDL_Window* window) {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
}

/// Reports the window's size in pixels, or 0 by 0 without a window.
void PlatformWindowGetSize(SDL_Window* window, int* width, int* height) {
    int w = 0;
    int h = 0;
    if (window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

/// SDL's id of the window, which its events carry; 0 without a window.
uint32_t PlatformWindowGetId(SDL_Window* window) { return window != nullptr ? SDL_GetWindowID(window) : 0; }
