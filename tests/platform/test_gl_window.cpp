// The device's window and context over SDL's headless driver: after the
// window is made larger and the context is updated, drawing and reading
// back reach the window's new edges, and making the context current again
// keeps the drawable of the new size.

#include "gx/GxLeaks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>

#include "platform/GLContext.h"

namespace {

using Viewport = void (*)(int, int, int, int);
using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned);
using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);

constexpr unsigned kColorBufferBit = 0x4000;  // GL_COLOR_BUFFER_BIT
constexpr unsigned kRgba = 0x1908;            // GL_RGBA
constexpr unsigned kUnsignedByte = 0x1401;    // GL_UNSIGNED_BYTE

// Clears the window's whole w x h area to a red level and reads the red of
// the pixel at (x, y), counted from the lower left.
int ClearAndReadRed(int w, int h, float red, int x, int y) {
    auto viewport = reinterpret_cast<Viewport>(PlatformGLGetProcAddress("glViewport"));
    auto clearColor = reinterpret_cast<ClearColor>(PlatformGLGetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(PlatformGLGetProcAddress("glClear"));
    auto readPixels = reinterpret_cast<ReadPixels>(PlatformGLGetProcAddress("glReadPixels"));
    if (viewport == nullptr || clearColor == nullptr || clear == nullptr || readPixels == nullptr) {
        return -1;
    }
    viewport(0, 0, w, h);
    clearColor(red, 0.0f, 0.0f, 1.0f);
    clear(kColorBufferBit);
    unsigned char pixel[4] = {0, 0, 0, 0};
    readPixels(x, y, 1, 1, kRgba, kUnsignedByte, pixel);
    return pixel[0];
}

TEST(PlatformGLWindow, AnUpdatedContextDrawsTheWholeLargerWindow) {
    PlatformGLRequest request = {"resize", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0, false};
    char error[256];
    PlatformGLWindow* gl = PlatformGLWindowCreate(request, error, sizeof(error));
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_EQ(ClearAndReadRed(800, 600, 1.0f, 799, 599), 255) << "the first size's top-right corner";

    SDL_SetWindowSize(PlatformGLWindowSdl(gl), 1000, 750);
    int32_t x, y, w, h;
    PlatformGLWindowRect(gl, &x, &y, &w, &h);
    ASSERT_EQ(w, 1000);
    ASSERT_EQ(h, 750);
    PlatformGLWindowUpdateContext(gl);
    EXPECT_EQ(ClearAndReadRed(w, h, 1.0f, 999, 749), 255) << "the new top-right corner";
    // Updating again at the same size, and making the context current
    // again after it was released, keep the drawable of the new size.
    PlatformGLWindowUpdateContext(gl);
    ASSERT_EQ(SDL_GL_MakeCurrent(PlatformGLWindowSdl(gl), nullptr), 0);
    ASSERT_TRUE(PlatformGLMakeCurrent(gl));
    EXPECT_EQ(ClearAndReadRed(w, h, 0.0f, 999, 749), 0) << "cleared to black after making current again";
    EXPECT_EQ(ClearAndReadRed(w, h, 1.0f, 999, 749), 255) << "and red again";
    PlatformGLWindowDestroy(gl);
}

}  // namespace
