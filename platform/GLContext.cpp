#include "platform/GLContext.h"

#include "platform/Display.h"

#include <EGL/egl.h>
#include <SDL.h>
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstring>

struct PlatformGLWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int32_t depthBits = 0;
    bool doubleBuffered = false;
    PLATFORMGLRESIZEFILTER filter = nullptr;
    void* filterParam = nullptr;
    bool inFilter = false;
    // The drawable that replaced the headless driver's first one after a
    // size change (see PlatformGLWindowUpdateContext); none before.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
};

namespace {

// The headless driver's replacement drawable (defined with the EGL look-ups
// below): made current with the context, and given up.
void BindResizedSurface(PlatformGLWindow* gl);
void DropResizedSurface(PlatformGLWindow* gl);

// Sets the pixel-format attributes SDL uses for the next window and context.
void SetAttributes(int32_t colorBits, int32_t depthBits) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    if (colorBits <= 16) {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    } else {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
}

// Keeps a user resize within the device's constraints.
int SDLCALL ResizeWatch(void* param, SDL_Event* event) {
    PlatformGLWindow* gl = static_cast<PlatformGLWindow*>(param);
    if (event->type != SDL_WINDOWEVENT || gl->filter == nullptr || gl->inFilter) {
        return 0;
    }
    if (event->window.windowID != SDL_GetWindowID(gl->window)) {
        return 0;
    }
    if (event->window.event != SDL_WINDOWEVENT_RESIZED) {
        return 0;
    }
    int32_t w = event->window.data1;
    int32_t h = event->window.data2;
    if (gl->filter(&w, &h, gl->filterParam)) {
        gl->inFilter = true;
        SDL_SetWindowSize(gl->window, w, h);
        gl->inFilter = false;
    }
    return 0;
}

// One attempt at a window and context with the given depth buffer.
bool TryCreate(PlatformGLWindow* gl, const PlatformGLRequest& request, int32_t depthBits) {
    SetAttributes(request.colorBits, depthBits);
    uint32_t flags = SDL_WINDOW_OPENGL;
    flags |= request.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (!request.fullscreen) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    int x = request.x == INT32_MIN ? int(SDL_WINDOWPOS_CENTERED) : int(request.x);
    int y = request.y == INT32_MIN ? int(SDL_WINDOWPOS_CENTERED) : int(request.y);
    gl->window = SDL_CreateWindow(request.title ? request.title : "", x, y, request.width, request.height, flags);
    if (gl->window == nullptr) {
        return false;
    }
    gl->context = SDL_GL_CreateContext(gl->window);
    if (gl->context == nullptr) {
        SDL_DestroyWindow(gl->window);
        gl->window = nullptr;
        return false;
    }
    if (request.fullscreen) {
        // The display takes the mode closest to the size, depth and refresh
        // rate; a display without one leaves the request failed.
        if (!PlatformDisplaySetFullscreenMode(gl->window, uint32_t(request.width), uint32_t(request.height),
                                              request.colorBits <= 16 ? 16u : 32u, request.refreshRate) ||
            SDL_SetWindowFullscreen(gl->window, SDL_WINDOW_FULLSCREEN) != 0) {
            SDL_GL_DeleteContext(gl->context);
            SDL_DestroyWindow(gl->window);
            gl->context = nullptr;
            gl->window = nullptr;
            return false;
        }
        // The pointer stays on the full-screen display and is not drawn.
        SDL_SetWindowGrab(gl->window, SDL_TRUE);
        SDL_ShowCursor(SDL_DISABLE);
    }
    int value = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &value);
    gl->depthBits = value;
    value = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &value);
    gl->doubleBuffered = value != 0;
    return true;
}

}  // namespace

/// Creates the window and context, stepping the depth buffer down from the
/// requested size to 24 and then 16 bits; null with a message on failure.
PlatformGLWindow* PlatformGLWindowCreate(const PlatformGLRequest& request, char* error, size_t errorSize) {
    if (error != nullptr && errorSize > 0) {
        error[0] = '\0';
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error != nullptr) {
            std::snprintf(error, errorSize, "SDL video: %s", SDL_GetError());
        }
        return nullptr;
    }
    PlatformGLWindow* gl = new PlatformGLWindow;
    int32_t depths[3] = {request.depthBits, 24, 16};
    bool made = false;
    for (int i = 0; i < 3 && !made; ++i) {
        if (i > 0 && depths[i] >= depths[0]) {
            continue;
        }
        made = TryCreate(gl, request, depths[i]);
    }
    if (!made) {
        if (error != nullptr) {
            std::snprintf(error, errorSize, "%s", SDL_GetError());
        }
        delete gl;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_AddEventWatch(ResizeWatch, gl);
    // A driver without a swap control keeps its own; the window still works.
    PlatformGLSetSwapInterval(request.vsync ? 1 : 0);
    return gl;
}

/// Leaves no context current and destroys the window's; null is ignored.
void PlatformGLWindowDeleteContext(PlatformGLWindow* gl) {
    if (gl == nullptr || gl->context == nullptr) {
        return;
    }
    SDL_GL_MakeCurrent(gl->window, nullptr);
    DropResizedSurface(gl);
    SDL_GL_DeleteContext(gl->context);
    gl->context = nullptr;
}

/// Destroys the context and the window; null is ignored.
void PlatformGLWindowDestroy(PlatformGLWindow* gl) {
    if (gl == nullptr) {
        return;
    }
    SDL_DelEventWatch(ResizeWatch, gl);
    if (SDL_GetWindowFlags(gl->window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowGrab(gl->window, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
    PlatformGLWindowDeleteContext(gl);
    SDL_DestroyWindow(gl->window);
    delete gl;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

/// The SDL window (for the input layer and display modes); null without one.
SDL_Window* PlatformGLWindowSdl(PlatformGLWindow* gl) { return gl != nullptr ? gl->window : nullptr; }

/// Makes the window's context current on the calling thread.
bool PlatformGLMakeCurrent(PlatformGLWindow* gl) {
    if (gl == nullptr || SDL_GL_MakeCurrent(gl->window, gl->context) != 0) {
        return false;
    }
    BindResizedSurface(gl);
    return true;
}

/// Shows the back buffer.
void PlatformGLSwap(PlatformGLWindow* gl) {
    if (gl != nullptr) {
        SDL_GL_SwapWindow(gl->window);
    }
}

/// Sets the current context's swap interval; false when it is refused.
bool PlatformGLSetSwapInterval(int32_t interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

/// The current context's swap interval.
int32_t PlatformGLSwapInterval() { return SDL_GL_GetSwapInterval(); }

/// Depth bits the context really has.
int32_t PlatformGLDepthBits(PlatformGLWindow* gl) { return gl != nullptr ? gl->depthBits : 0; }

/// Whether the context has a separate back buffer.
bool PlatformGLDoubleBuffered(PlatformGLWindow* gl) { return gl != nullptr && gl->doubleBuffered; }

/// Content rectangle of the window in screen pixels; zeros without one.
void PlatformGLWindowRect(PlatformGLWindow* gl, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    int px = 0, py = 0, w = 0, h = 0;
    if (gl != nullptr) {
        SDL_GetWindowPosition(gl->window, &px, &py);
        SDL_GL_GetDrawableSize(gl->window, &w, &h);
    }
    *x = px;
    *y = py;
    *width = w;
    *height = h;
}

/// Sets the window's title.
void PlatformGLWindowSetTitle(PlatformGLWindow* gl, const char* title) {
    if (gl != nullptr) {
        SDL_SetWindowTitle(gl->window, title ? title : "");
    }
}

/// Sets the smallest content size the user can drag the window to.
void PlatformGLWindowSetMinimumSize(PlatformGLWindow* gl, int32_t width, int32_t height) {
    if (gl != nullptr) {
        SDL_SetWindowMinimumSize(gl->window, width, height);
    }
}

/// Installs (or with null removes) the filter of user resizes.
void PlatformGLWindowSetResizeFilter(PlatformGLWindow* gl, PLATFORMGLRESIZEFILTER filter, void* param) {
    if (gl != nullptr) {
        gl->filter = filter;
        gl->filterParam = param;
    }
}

/// Looks a GL entry point up by name in the loaded GL library.
void* PlatformGLGetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

/// Video memory from the renderer queries that report it; false otherwise.
bool PlatformGLVideoMemory(uint64_t* bytes) {
    *bytes = 0;
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        using QueryFn = int (*)(int attribute, unsigned int* value);
        QueryFn query = reinterpret_cast<QueryFn>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
        const int kVideoMemoryMesa = 0x8187;  // GLX_RENDERER_VIDEO_MEMORY_MESA, in MiB
        unsigned int mib = 0;
        if (query != nullptr && query(kVideoMemoryMesa, &mib) && mib != 0) {
            *bytes = uint64_t(mib) << 20;
            return true;
        }
    }
    if (SDL_GL_ExtensionSupported("GL_NVX_gpu_memory_info")) {
        using GetIntegervFn = void (*)(unsigned int, int*);
        GetIntegervFn getIntegerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
        const unsigned int kTotalKiB = 0x9048;  // GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX
        int kib = 0;
        if (getIntegerv != nullptr) {
            getIntegerv(kTotalKiB, &kib);
        }
        if (kib > 0) {
            *bytes = uint64_t(kib) << 10;
            return true;
        }
    }
    return false;
}

namespace {

// The EGL entry points a shared context needs, from the EGL library SDL
// has loaded; none when SDL drives its window through another API.
#define PLATFORM_EGL_PROCS(X)                       \
    X(eglGetCurrentDisplay, getCurrentDisplay)      \
    X(eglGetCurrentContext, getCurrentContext)      \
    X(eglGetCurrentSurface, getCurrentSurface)      \
    X(eglQueryContext, queryContext)                \
    X(eglQuerySurface, querySurface)                \
    X(eglQueryString, queryString)                  \
    X(eglChooseConfig, chooseConfig)                \
    X(eglBindAPI, bindApi)                          \
    X(eglCreateContext, createContext)              \
    X(eglCreatePbufferSurface, createPbuffer)       \
    X(eglMakeCurrent, makeCurrent)                  \
    X(eglDestroySurface, destroySurface)            \
    X(eglDestroyContext, destroyContext)            \
    X(eglReleaseThread, releaseThread)

struct EglProcs {
#define PLATFORM_EGL_DECLARE(function, field) decltype(&function) field = nullptr;
    PLATFORM_EGL_PROCS(PLATFORM_EGL_DECLARE)
#undef PLATFORM_EGL_DECLARE
};

// Looks the procedures up in the EGL library SDL has loaded now, keeping a
// reference to it in *library (for dlclose) so that they stay valid while
// the caller holds them, whatever SDL unloads meanwhile. False, with nothing
// held, when EGL is not loaded or lacks one of them.
bool LoadEgl(EglProcs* procs, void** library) {
    *library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (*library == nullptr) {
        return false;
    }
    bool all = true;
#define PLATFORM_EGL_LOOK(function, field)                                         \
    procs->field = reinterpret_cast<decltype(&function)>(dlsym(*library, #function)); \
    all = all && procs->field != nullptr;
    PLATFORM_EGL_PROCS(PLATFORM_EGL_LOOK)
#undef PLATFORM_EGL_LOOK
    if (!all) {
        dlclose(*library);
        *library = nullptr;
    }
    return all;
}

// Whether a space-separated extension list names `name`.
bool HasExtension(const char* list, const char* name) {
    const size_t n = std::strlen(name);
    for (const char* p = list; p != nullptr && *p != '\0';) {
        const char* end = std::strchr(p, ' ');
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        if (length == n && std::strncmp(p, name, n) == 0) {
            return true;
        }
        p = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

// The EGL procedures for one call, held for as long as it runs.
struct EglNow {
    EglProcs procs;
    void* library = nullptr;
    bool loaded = false;
    EglNow() { loaded = LoadEgl(&procs, &library); }
    ~EglNow() {
        if (library != nullptr) {
            dlclose(library);
        }
    }
    EglNow(const EglNow&) = delete;
    EglNow& operator=(const EglNow&) = delete;
    const EglProcs* get() const { return loaded ? &procs : nullptr; }
};

void BindResizedSurface(PlatformGLWindow* gl) {
    if (gl->surface == EGL_NO_SURFACE) {
        return;
    }
    EglNow now;
    const EglProcs* egl = now.get();
    if (egl != nullptr) {
        egl->makeCurrent(gl->display, gl->surface, gl->surface, egl->getCurrentContext());
    }
}

void DropResizedSurface(PlatformGLWindow* gl) {
    if (gl->surface == EGL_NO_SURFACE) {
        return;
    }
    EglNow now;
    const EglProcs* egl = now.get();
    if (egl != nullptr) {
        egl->destroySurface(gl->display, gl->surface);
    }
    gl->surface = EGL_NO_SURFACE;
    gl->display = EGL_NO_DISPLAY;
}

}  // namespace

/// After a change of the window's size, gives the context a drawable of the
/// new size where the driver does not. The desktop drivers' drawables follow
/// their windows; the headless driver draws into a buffer made once at the
/// window's first size, which would keep drawing (and reading back) only
/// that first part of the window, so it gets a buffer of the new size in the
/// same configuration. Does nothing unless the window's context is current.
void PlatformGLWindowUpdateContext(PlatformGLWindow* gl) {
    const char* driver = SDL_GetCurrentVideoDriver();
    EglNow now;
    const EglProcs* egl = now.get();
    if (gl == nullptr || driver == nullptr || std::strcmp(driver, "offscreen") != 0 || egl == nullptr ||
        SDL_GL_GetCurrentContext() != gl->context) {
        return;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(gl->window, &w, &h);
    EGLDisplay display = egl->getCurrentDisplay();
    EGLContext context = egl->getCurrentContext();
    EGLSurface current = egl->getCurrentSurface(EGL_DRAW);
    EGLint sw = 0, sh = 0, id = 0, count = 0;
    if (w <= 0 || h <= 0 || display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT || current == EGL_NO_SURFACE ||
        !egl->querySurface(display, current, EGL_WIDTH, &sw) || !egl->querySurface(display, current, EGL_HEIGHT, &sh) ||
        (sw == w && sh == h) || !egl->queryContext(display, context, EGL_CONFIG_ID, &id)) {
        return;
    }
    const EGLint wanted[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLConfig config = nullptr;
    if (!egl->chooseConfig(display, wanted, &config, 1, &count) || count != 1) {
        return;
    }
    const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface surface = egl->createPbuffer(display, config, size);
    if (surface == EGL_NO_SURFACE) {
        return;
    }
    if (!egl->makeCurrent(display, surface, surface, context)) {
        // The old drawable stays current: the window keeps its first size.
        egl->destroySurface(display, surface);
        return;
    }
    DropResizedSurface(gl);
    gl->display = display;
    gl->surface = surface;
}

struct PlatformGLSharedContext {
    EglProcs egl;
    void* library = nullptr;  // our reference to the library of `egl`
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext share = EGL_NO_CONTEXT;
    bool surfaceless = false;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

/// Notes the current EGL display, configuration and context of the
/// window's desktop OpenGL context; null without one.
PlatformGLSharedContext* PlatformGLSharedContextPrepare(PlatformGLWindow* gl) {
    if (gl == nullptr || gl->context == nullptr || SDL_GL_GetCurrentContext() != gl->context) {
        return nullptr;
    }
    PlatformGLSharedContext* shared = new PlatformGLSharedContext;
    if (!LoadEgl(&shared->egl, &shared->library)) {
        delete shared;
        return nullptr;
    }
    const EglProcs& egl = shared->egl;
    EGLDisplay display = egl.getCurrentDisplay();
    EGLContext share = egl.getCurrentContext();
    EGLint api = 0, id = 0, count = 0;
    EGLConfig config = nullptr;
    bool usable = display != EGL_NO_DISPLAY && share != EGL_NO_CONTEXT &&
                  egl.queryContext(display, share, EGL_CONTEXT_CLIENT_TYPE, &api) && api == EGL_OPENGL_API &&
                  egl.queryContext(display, share, EGL_CONFIG_ID, &id);
    if (usable) {
        const EGLint byId[] = {EGL_CONFIG_ID, id, EGL_NONE};
        usable = egl.chooseConfig(display, byId, &config, 1, &count) && count == 1;
    }
    if (!usable) {
        PlatformGLSharedContextFree(shared);
        return nullptr;
    }
    shared->display = display;
    shared->config = config;
    shared->share = share;
    shared->surfaceless = HasExtension(egl.queryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    return shared;
}

/// Makes the shared context (with a one-pixel buffer where the driver needs
/// a surface) and makes it current on the calling thread.
bool PlatformGLSharedContextAttach(PlatformGLSharedContext* shared) {
    if (shared == nullptr || !shared->egl.bindApi(EGL_OPENGL_API)) {
        return false;
    }
    const EglProcs& egl = shared->egl;
    const EGLint none[] = {EGL_NONE};
    shared->context = egl.createContext(shared->display, shared->config, shared->share, none);
    if (shared->context == EGL_NO_CONTEXT) {
        egl.releaseThread();
        return false;
    }
    if (!shared->surfaceless) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        shared->surface = egl.createPbuffer(shared->display, shared->config, size);
    }
    if ((shared->surfaceless || shared->surface != EGL_NO_SURFACE) &&
        egl.makeCurrent(shared->display, shared->surface, shared->surface, shared->context)) {
        return true;
    }
    PlatformGLSharedContextDetach(shared);
    return false;
}

/// Releases the shared context from the calling thread and destroys it,
/// then the thread's EGL state.
void PlatformGLSharedContextDetach(PlatformGLSharedContext* shared) {
    if (shared == nullptr) {
        return;
    }
    const EglProcs& egl = shared->egl;
    if (shared->context != EGL_NO_CONTEXT) {
        egl.makeCurrent(shared->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl.destroyContext(shared->display, shared->context);
        shared->context = EGL_NO_CONTEXT;
    }
    if (shared->surface != EGL_NO_SURFACE) {
        egl.destroySurface(shared->display, shared->surface);
        shared->surface = EGL_NO_SURFACE;
    }
    egl.releaseThread();
}

/// Forgets a prepared shared context and lets go of its EGL library; null
/// is ignored.
void PlatformGLSharedContextFree(PlatformGLSharedContext* shared) {
    if (shared == nullptr) {
        return;
    }
    if (shared->library != nullptr) {
        dlclose(shared->library);
    }
    delete shared;
}
