// Preloaded into the client program by the login-screen benchmark
// (LD_PRELOAD): counts the quads each frame draws, by the triangles of the
// OpenGL draw calls the program asks SDL for, and when a frame about to be
// shown carries the login screen's title (its yellow letters at the top
// middle) writes "framewatch: login screen drawn, N quads" on the standard
// output, once. Nothing in the client changes; the title is looked for in a
// small strip read back just before each swap.
//
// With FRAME_WATCH_ENTER="ACCOUNT PASSWORD" it goes on into the world the
// way a person does, one input a frame through the program's SDL event
// queue: on the login screen it dismisses the first run's notice, types the
// account and the password and presses Return; once the character screen
// shows (its create button brighter than the panel above it) it writes
// "framewatch: entering" and clicks the enter-world button; from then on it
// writes "framewatch: frame N quads, P pixels" for each frame it shows.
//
// With FRAME_WATCH_PIXELS set, every frame's pixels are counted by an
// occlusion query (the samples that passed), the same one the bare program
// counts its own frame with; otherwise the pixels are written as -1. The
// query is for a run that counts, never for one that is timed: the
// software renderer draws far slower while one is open. Each line the
// watch writes ends in the process's CPU seconds then (CpuLine.h); the
// frame lines are written once the frame is shown.

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "CpuLine.h"
#include "SampleScreens.h"
#include "SdlInputEvents.h"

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

using ReadPixelsFn = void (*)(int, int, int, int, GLenum, GLenum, void*);

// The driver's function of that name, looked up through SDL; null without one.
template <class FN>
FN Proc(const char* name) {
    using GetProc = void* (*)(const char*);
    static GetProc realGet = reinterpret_cast<GetProc>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    return realGet != nullptr ? reinterpret_cast<FN>(realGet(name)) : nullptr;
}

// The samples a frame's draws passed, counted from one swap to the next.
struct PixelQuery {
    using GenFn = void (*)(int, unsigned*);
    using BeginFn = void (*)(GLenum, unsigned);
    using EndFn = void (*)(GLenum);
    using ResultFn = void (*)(unsigned, GLenum, unsigned*);
    static constexpr GLenum kSamplesPassed = 0x8914, kResult = 0x8866;
    GenFn gen = nullptr;
    BeginFn begin = nullptr;
    EndFn end = nullptr;
    ResultFn result = nullptr;
    unsigned id = 0;
    bool running = false;

    void Begin() {
        static const bool s_counting = std::getenv("FRAME_WATCH_PIXELS") != nullptr;
        if (!s_counting) {
            return;
        }
        if (gen == nullptr) {
            gen = Proc<GenFn>("glGenQueries");
            begin = Proc<BeginFn>("glBeginQuery");
            end = Proc<EndFn>("glEndQuery");
            result = Proc<ResultFn>("glGetQueryObjectuiv");
            if (gen != nullptr && begin != nullptr && end != nullptr && result != nullptr) {
                gen(1, &id);
            }
        }
        if (id != 0) {
            begin(kSamplesPassed, id);
            running = true;
        }
    }
    // The frame's pixels, or -1 when none were counted.
    long End() {
        if (!running) {
            return -1;
        }
        running = false;
        end(kSamplesPassed);
        unsigned samples = 0;
        result(id, kResult, &samples);
        return long(samples);
    }
};
PixelQuery s_pixels;

// The driver's glReadPixels, looked up once through SDL; null without one.
ReadPixelsFn ReadPixels() {
    static ReadPixelsFn readPixels = Proc<ReadPixelsFn>("glReadPixels");
    return readPixels;
}

// The login screen's title: more than 20 yellow pixels in the strip of the
// window from 38% to 62% across and 9% to 16% down. Yellow by its hue, not
// its brightness: in the first frames the console's translucent band is
// still sliding up over the screen and darkens what lies under it.
bool TitleShown(SDL_Window* window) {
    const ReadPixelsFn readPixels = ReadPixels();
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
        const int r = rgba[at], g = rgba[at + 1], b = rgba[at + 2];
        hits += (r > 40 && g > 30 && b * 2 < g && g * 10 > r * 6) ? 1 : 0;
    }
    return hits > 20;
}

// The mean brightness (red + green + blue) of a rectangle of the window
// given in fractions of it, from the top left.
double Brightness(SDL_Window* window, const samplescreens::Area& area) {
    const ReadPixelsFn readPixels = ReadPixels();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    const int x0 = int(w * area.x0), x1 = int(w * area.x1), top = int(h * area.y0), bottom = int(h * area.y1);
    const int rw = x1 - x0, rh = bottom - top;
    if (readPixels == nullptr || rw <= 0 || rh <= 0) {
        return 0.0;
    }
    std::vector<unsigned char> rgba(size_t(rw) * size_t(rh) * 4);
    constexpr GLenum kRgba = 0x1908, kUnsignedByte = 0x1401;
    readPixels(x0, h - bottom, rw, rh, kRgba, kUnsignedByte, rgba.data());
    double sum = 0.0;
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
        sum += double(rgba[at]) + double(rgba[at + 1]) + double(rgba[at + 2]);
    }
    return sum / double(size_t(rw) * size_t(rh));
}

void Click(samplescreens::Point at) {
    sdlinput::Move(at.x, at.y);
    sdlinput::Button(true, SDL_BUTTON_LEFT, at.x, at.y);
    sdlinput::Button(false, SDL_BUTTON_LEFT, at.x, at.y);
}

void Key(SDL_Scancode code) {
    sdlinput::Key(true, code);
    sdlinput::Key(false, code);
}

// The road into the world, one step a frame.
enum class Road { Off, Login, Typing, CharacterScreen, InWorld };
Road s_road = Road::Off;
std::deque<std::function<void()>> s_inputs;

void Enter(SDL_Window* window, bool loginShown, long triangles) {
    if (s_road == Road::Off) {
        const char* words = std::getenv("FRAME_WATCH_ENTER");
        if (words == nullptr) {
            return;
        }
        s_road = Road::Login;
    }
    if (s_road == Road::Login && loginShown) {
        const std::string both = std::getenv("FRAME_WATCH_ENTER");
        const size_t space = both.find(' ');
        const std::string account = both.substr(0, space);
        const std::string password = space == std::string::npos ? std::string() : both.substr(space + 1);
        s_inputs = {[] { Click(samplescreens::kNoticeOkay); },
                    [] { Click(samplescreens::kAccountBox); },
                    [account] { sdlinput::Text(account); },
                    [] { Key(SDL_SCANCODE_TAB); },
                    [password] { sdlinput::Text(password); },
                    [] { Key(SDL_SCANCODE_RETURN); }};
        s_road = Road::Typing;
    } else if (s_road == Road::Typing) {
        if (!s_inputs.empty()) {
            s_inputs.front()();
            s_inputs.pop_front();
        } else if (Brightness(window, samplescreens::kCreateButton) >
                   Brightness(window, samplescreens::kAboveCreateButton) + 30.0) {
            s_road = Road::CharacterScreen;
        }
    } else if (s_road == Road::CharacterScreen) {
        cpuline::Say("framewatch: entering");
        Click(samplescreens::kEnterWorld);
        s_road = Road::InWorld;
    }
    (void)triangles;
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
    const long pixels = s_pixels.End();
    const bool loginShown = !s_reported && TitleShown(window);
    const bool inWorld = s_road == Road::InWorld;
    Enter(window, loginShown, triangles);
    if (real != nullptr) {
        real(window);
    }
    char line[128];
    if (loginShown) {
        s_reported = true;
        std::snprintf(line, sizeof line, "framewatch: login screen drawn, %ld quads, %ld pixels", (triangles + 1) / 2,
                      pixels);
        cpuline::Say(line);
    }
    if (inWorld) {
        std::snprintf(line, sizeof line, "framewatch: frame %ld quads, %ld pixels", (triangles + 1) / 2, pixels);
        cpuline::Say(line);
    }
    s_pixels.Begin();
}
