// Preloaded into the client program by the login-screen benchmark
// (LD_PRELOAD): counts the quads each frame draws, by the triangles of the
// OpenGL draw calls the program asks SDL for, and when a frame about to be
// shown carries the login screen's title (its yellow letters at the top
// middle) writes "framewatch: login screen drawn, N quads" on the standard
// output, once. Nothing in the client changes; the title is looked for in a
// small strip read back just before each swap.

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using GLenum = unsigned;
using DrawElementsFn = void (*)(GLenum, int, GLenum, const void*);
using DrawRangeElementsFn = void (*)(GLenum, unsigned, unsigned, int, GLenum, const void*);
using DrawArraysFn = void (*)(GLenum, int, int);

DrawElementsFn s_drawElements = nullptr;
DrawRangeElementsFn s_drawRangeElements = nullptr;
DrawArraysFn s_drawArrays = nullptr;
std::atomic<long> s_triangles{0};
bool s_reported = false;

void Count(GLenum mode, int count) {
    constexpr GLenum kTriangles = 0x0004, kStrip = 0x0005, kFan = 0x0006, kQuads = 0x0007;
    long triangles = 0;
    if (mode == kTriangles) {
        triangles = count / 3;
    } else if ((mode == kStrip || mode == kFan) && count >= 3) {
        triangles = count - 2;
    } else if (mode == kQuads) {
        triangles = count / 4 * 2;
    }
    s_triangles += triangles;
}

void DrawElements(GLenum mode, int count, GLenum type, const void* indices) {
    Count(mode, count);
    s_drawElements(mode, count, type, indices);
}

void DrawRangeElements(GLenum mode, unsigned start, unsigned end, int count, GLenum type, const void* indices) {
    Count(mode, count);
    s_drawRangeElements(mode, start, end, count, type, indices);
}

void DrawArrays(GLenum mode, int first, int count) {
    Count(mode, count);
    s_drawArrays(mode, first, count);
}

// The login screen's title: more than 20 yellow pixels in the strip of the
// window from 38% to 62% across and 9% to 16% down.
bool TitleShown(SDL_Window* window) {
    using ReadPixelsFn = void (*)(int, int, int, int, GLenum, GLenum, void*);
    using GetProc = void* (*)(const char*);
    static GetProc realGet = reinterpret_cast<GetProc>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    static ReadPixelsFn readPixels =
        realGet != nullptr ? reinterpret_cast<ReadPixelsFn>(realGet("glReadPixels")) : nullptr;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (readPixels == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    const int x0 = w * 38 / 100, x1 = w * 62 / 100;
    const int top = h * 9 / 100, bottom = h * 16 / 100;
    const int rw = x1 - x0, rh = bottom - top;
    if (rw <= 0 || rh <= 0) {
        return false;
    }
    std::vector<unsigned char> rgba(size_t(rw) * size_t(rh) * 4);
    constexpr GLenum kRgba = 0x1908, kUnsignedByte = 0x1401;
    readPixels(x0, h - bottom, rw, rh, kRgba, kUnsignedByte, rgba.data());
    int hits = 0;
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
        hits += (rgba[at] > 180 && rgba[at + 1] > 150 && rgba[at + 2] < 120) ? 1 : 0;
    }
    return hits > 20;
}

}  // namespace

extern "C" void* SDL_GL_GetProcAddress(const char* name) {
    using GetProc = void* (*)(const char*);
    static GetProc real = reinterpret_cast<GetProc>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    void* proc = real != nullptr ? real(name) : nullptr;
    if (proc == nullptr || name == nullptr) {
        return proc;
    }
    if (std::strcmp(name, "glDrawElements") == 0) {
        s_drawElements = reinterpret_cast<DrawElementsFn>(proc);
        return reinterpret_cast<void*>(&DrawElements);
    }
    if (std::strcmp(name, "glDrawRangeElements") == 0) {
        s_drawRangeElements = reinterpret_cast<DrawRangeElementsFn>(proc);
        return reinterpret_cast<void*>(&DrawRangeElements);
    }
    if (std::strcmp(name, "glDrawArrays") == 0) {
        s_drawArrays = reinterpret_cast<DrawArraysFn>(proc);
        return reinterpret_cast<void*>(&DrawArrays);
    }
    return proc;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    const long triangles = s_triangles.exchange(0);
    if (!s_reported && TitleShown(window)) {
        s_reported = true;
        char line[96];
        int n = std::snprintf(line, sizeof line, "framewatch: login screen drawn, %ld quads\n", (triangles + 1) / 2);
        if (n > 0 && write(STDOUT_FILENO, line, size_t(n)) < 0) {
            s_reported = true;
        }
    }
    if (real != nullptr) {
        real(window);
    }
}
