#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

// The game window: one SDL window that receives the keyboard, mouse and
// window events of the client. Only what input needs lives here; the
// graphics device adds its drawing context to the same window.

#include <cstdint>

struct SDL_Window;

enum : uint32_t {
    PLATFORM_WINDOW_HIDDEN = 1,  // create without showing (headless runs, tests)
    PLATFORM_WINDOW_RESIZABLE = 2,
};

//                      interface
// Starts SDL's video and event subsystems; true when they run.
bool PlatformVideoInitialize();
void PlatformVideoShutdown();
SDL_Window* PlatformWindowCreate(const char* title, int width, int height, uint32_t flags);
void PlatformWindowDestroy(SDL_Window* window);
// The window's size in pixels; 0 by 0 for a null window.
void PlatformWindowGetSize(SDL_Window* window, int* width, int* height);
uint32_t PlatformWindowGetId(SDL_Window* window);

#endif
