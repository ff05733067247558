#ifndef PLATFORM_GLCONTEXT_H
#define PLATFORM_GLCONTEXT_H

// The graphics device's window and its OpenGL context: one SDL window made
// with an OpenGL drawable and a double-buffered compatibility-profile
// context (the device draws with the fixed-function pipeline). Entry points
// are looked up by name; nothing outside gx/ and platform/ sees GL or SDL.

#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct PlatformGLWindow;

// What the device asks of a new window and context.
struct PlatformGLRequest {
    const char* title;
    int32_t x, y;           // content origin in screen pixels; INT32_MIN centres
    int32_t width, height;  // content size in pixels
    bool fullscreen;
    bool hidden;           // never shown (headless runs)
    int32_t colorBits;     // 16 or 24
    int32_t depthBits;     // wanted depth buffer; smaller ones are tried after it
    uint32_t refreshRate;  // full screen; 0 = any
    bool vsync;            // each swap waits for the display's vertical sync
};

// Result of a resize filter: true when it changed *width or *height.
using PLATFORMGLRESIZEFILTER = bool (*)(int32_t* width, int32_t* height, void* param);

//                      interface
// Creates the window and its context and makes the context current. The
// depth buffer is asked for at request.depthBits, then at 24 and 16 bits when
// that fails. Null with a message in `error` when nothing works.
PlatformGLWindow* PlatformGLWindowCreate(const PlatformGLRequest& request, char* error, size_t errorSize);
// Makes no context current and destroys the window's context, keeping the
// window and the video system (and so the EGL display) for a context that
// shares the window's objects to end after it. Done once; later calls and
// PlatformGLWindowDestroy skip it.
void PlatformGLWindowDeleteContext(PlatformGLWindow* window);
// Destroys the window's context (if it is still there) and the window.
void PlatformGLWindowDestroy(PlatformGLWindow* window);
SDL_Window* PlatformGLWindowSdl(PlatformGLWindow* window);
bool PlatformGLMakeCurrent(PlatformGLWindow* window);
void PlatformGLSwap(PlatformGLWindow* window);
// Asks the current context to wait (1) or not (0) for the display's
// vertical sync at each swap; false when the driver refuses.
bool PlatformGLSetSwapInterval(int32_t interval);
// The current context's swap interval as the driver holds it.
int32_t PlatformGLSwapInterval();
int32_t PlatformGLDepthBits(PlatformGLWindow* window);
bool PlatformGLDoubleBuffered(PlatformGLWindow* window);
// Content rectangle in screen pixels (x, y of the top-left corner, size).
void PlatformGLWindowRect(PlatformGLWindow* window, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// After a change of the window's size (on the thread where its context is
// current): makes the context draw into the whole window at its new size
// where the driver's drawable does not follow the window by itself.
void PlatformGLWindowUpdateContext(PlatformGLWindow* window);
void PlatformGLWindowSetTitle(PlatformGLWindow* window, const char* title);
void PlatformGLWindowSetMinimumSize(PlatformGLWindow* window, int32_t width, int32_t height);
// Called for every size change the user makes; a filter that changes the
// size makes the window take the filtered size. Null removes it.
void PlatformGLWindowSetResizeFilter(PlatformGLWindow* window, PLATFORMGLRESIZEFILTER filter, void* param);
// Address of a GL entry point of the current context's library; null when
// the library lacks it.
void* PlatformGLGetProcAddress(const char* name);
// Video memory in bytes from the renderer queries that report it
// (GLX_MESA_query_renderer, GL_NVX_gpu_memory_info); false when none does.
bool PlatformGLVideoMemory(uint64_t* bytes);

// A second context sharing the window context's objects, for one other
// thread. Prepare runs on the thread where the window's context is current
// and only notes what the other thread needs, with the entry points of the
// EGL library SDL has loaded at that time (a video restart may load it
// anew); null when the driver offers no such context (only EGL drivers do:
// the headless and Wayland ones). Attach, on the other thread, makes the
// context and makes it current there; false when the driver refuses.
// Detach, on the same thread, releases it and the thread's EGL state; it
// must come before the window goes (PlatformGLWindowDestroy), and after the
// window's context is deleted when that context may still hold objects the
// shared one made (a driver frees an object's parts for each context that
// used it when the object goes). Free (any thread, after Detach) forgets
// what Prepare noted.
struct PlatformGLSharedContext;
PlatformGLSharedContext* PlatformGLSharedContextPrepare(PlatformGLWindow* window);
bool PlatformGLSharedContextAttach(PlatformGLSharedContext* shared);
void PlatformGLSharedContextDetach(PlatformGLSharedContext* shared);
void PlatformGLSharedContextFree(PlatformGLSharedContext* shared);

#endif
