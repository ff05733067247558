#ifndef BENCH_BENCHDEVICE_H
#define BENCH_BENCHDEVICE_H

// The graphics device the drawing benchmarks share: an 800 × 600 OpenGL
// window, offscreen when there is no display; null when none can be made.

#include <cstdlib>

#include "gx/Gx.h"
#include "platform/Platform.h"

inline CGxDevice* BenchDevice() {
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    if (g_theGxDevicePtr == nullptr) {
        C2iVector size;
        size.x = 800;
        size.y = 600;
        GxDevCreate(GxApi_OpenGl, nullptr,
                    CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
    }
    return g_theGxDevicePtr;
}

// The renderer's glFinish, so that a frame's drawing is done (and its time
// taken) before the caller goes on.
inline void BenchFinishFrame() {
    using FinishFn = void (*)();
    static auto finish = reinterpret_cast<FinishFn>(PlatformGLGetProcAddress("glFinish"));
    if (finish != nullptr) {
        finish();
    }
}

#endif
