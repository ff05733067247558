// Preloaded into the programs the app benchmarks start (LD_PRELOAD): the
// client, and the bare SDL program they are measured against, so that both
// sides of a comparison carry the same watch. Counts the quads each frame
// draws, by the triangles of the OpenGL draw calls the program asks SDL
// for, and, with FRAME_WATCH_PIXELS set, the pixels it draws, by one
// occlusion query around each frame's draws (the samples that pass, every
// layer of overlapping quads counted); both programs are counted by this
// same code. The query is for a run that counts, never for one that is
// timed: the software renderer draws far slower while one is open, so
// without FRAME_WATCH_PIXELS none is opened and the pixels are written as
// -1. Each line it writes ends with the program's CPU time then
// (CpuLine.h); the frame lines are written once the frame has been
// presented, all in one form, "framewatch: WHAT N quads, P pixels, cpu S s"
// (the first and login frames' lines with ", at T us, main queued Q s"
// before the CPU: the monotonic clock then and the main thread's run-queue
// delay, CpuLine.h; the world frames' lines with ", W world quads" after the
// pixels: of the quads, those drawn to the window over the whole of it under
// a perspective projection, which is the world's part of a frame, the
// interface drawing under an orthographic one and its model frames into
// textures or viewports of their own; then ", M masked quads": of the
// quads, those drawn to the window under an orthographic projection with a
// second texture stage on, which in the interface are the minimap's tiles
// under its round mask; in a start with FRAME_WATCH_PIXELS, the first and
// login frames' lines carry ", states F:MIN:MAG:B:SRC:DST:A:FUNC:ARRAYS=N;..."
// after the run-queue delay: the draw states the frame drew in, in the
// order of their first use, each with its quads, so that a comparison can
// draw its frame in the same ones):
// - with FRAME_WATCH_FIRST set, "framewatch: first frame presented, N quads,
//   P pixels, cpu S s" after the first frame, once;
// - otherwise, when a frame about to be shown carries the login screen's
//   title (its yellow letters at the top middle), "framewatch: login screen
//   drawn, N quads, P pixels, cpu S s", once. Nothing in the client
//   changes; the title is looked for in a small strip read back just before
//   each swap.
//
// With FRAME_WATCH_ENTER="ACCOUNT PASSWORD" it goes on into the world the
// way a person does, one input a frame through the program's SDL event
// queue: on the login screen it dismisses the first run's notice, types the
// account and the password and presses Return; once the character screen
// shows (its create button brighter than the panel above it) and the
// realm's list of characters has come (the status dialog over it closed,
// its enter-world button lit) it writes "framewatch: entering, cpu S s"
// and clicks that button; from
// then on it writes "framewatch: frame N quads, P pixels, W world quads,
// M masked quads, cpu S s" for each frame it shows. With FRAME_WATCH_FIRST and
// FRAME_WATCH_EVERY set, every frame after the first gets that line too.
//
// Every program it is in writes "framewatch: context made, colour C bits,
// depth D bits, cpu S s" once its OpenGL context is made and current (the
// drawable's colour bits summed over red, green and blue), so that a span
// can be timed from a current context on both sides and their windows
// compared.

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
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

// What tells the world's draws from the interface's: the framebuffer drawn
// to, the viewport and the projection the fixed pipeline was last given.
// A draw to the window over the whole of it under a perspective projection
// is the world's; the interface draws under an orthographic one, and a
// model frame (a portrait, the minimap's arrow) into a texture or a
// viewport of its own.
using BindFramebufferFn = void (*)(GLenum, unsigned);
using ViewportFn = void (*)(int, int, int, int);
using MatrixModeFn = void (*)(GLenum);
using LoadMatrixFn = void (*)(const float*);
BindFramebufferFn s_bindFramebuffer = nullptr, s_bindFramebufferExt = nullptr;
ViewportFn s_viewport = nullptr;
MatrixModeFn s_matrixMode = nullptr;
LoadMatrixFn s_loadMatrix = nullptr;
std::atomic<long> s_worldTriangles{0};
bool s_toWindow = true, s_wholeViewport = true, s_perspective = false, s_projectionMode = false;

// What tells the minimap's tiles among the interface's draws: the texture
// stage made active last and whether the second stage draws with a 2D
// texture. The interface draws with one stage; the minimap cuts its tiles
// with its round mask in the second.
using EnableFn = void (*)(GLenum);
using ActiveTextureFn = void (*)(GLenum);
EnableFn s_enable = nullptr, s_disable = nullptr;
ActiveTextureFn s_activeTexture = nullptr;
std::atomic<long> s_maskedTriangles{0};
unsigned s_activeStage = 0;
bool s_secondStageOn = false;
int s_windowW = 0, s_windowH = 0;

// SDL's own look-up of a driver function.
void* RealProc(const char* name) {
    using GetProc = void* (*)(const char*);
    static GetProc real = reinterpret_cast<GetProc>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    return real != nullptr ? real(name) : nullptr;
}

// The frame's occlusion query, when FRAME_WATCH_PIXELS asks for one: begun
// by the frame's first draw, ended and read just before its swap.
using GenQueriesFn = void (*)(int, unsigned*);
using QueryFn = void (*)(GLenum, unsigned);
using EndQueryFn = void (*)(GLenum);
using GetQueryFn = void (*)(unsigned, GLenum, unsigned*);
constexpr GLenum kSamplesPassed = 0x8914, kQueryResult = 0x8866;
struct PixelQuery {
    GenQueriesFn gen = nullptr;
    QueryFn begin = nullptr;
    EndQueryFn end = nullptr;
    GetQueryFn get = nullptr;
    unsigned id = 0;
    bool open = false;
};
PixelQuery s_query;

bool Counting() {
    static const bool s_counting = std::getenv("FRAME_WATCH_PIXELS") != nullptr;
    return s_counting;
}

void BeginPixels() {
    if (s_query.open || !Counting()) {
        return;
    }
    if (s_query.gen == nullptr) {
        s_query.gen = reinterpret_cast<GenQueriesFn>(RealProc("glGenQueries"));
        s_query.begin = reinterpret_cast<QueryFn>(RealProc("glBeginQuery"));
        s_query.end = reinterpret_cast<EndQueryFn>(RealProc("glEndQuery"));
        s_query.get = reinterpret_cast<GetQueryFn>(RealProc("glGetQueryObjectuiv"));
        if (s_query.gen == nullptr || s_query.begin == nullptr || s_query.end == nullptr || s_query.get == nullptr) {
            return;
        }
        s_query.gen(1, &s_query.id);
    }
    if (s_query.begin != nullptr && s_query.id != 0) {
        s_query.begin(kSamplesPassed, s_query.id);
        s_query.open = true;
    }
}

// The pixels the frame's draws put down (0 for a frame that drew nothing),
// or -1 when they are not counted.
long EndPixels() {
    if (!s_query.open) {
        return Counting() ? 0 : -1;
    }
    s_query.end(kSamplesPassed);
    s_query.open = false;
    unsigned samples = 0;
    s_query.get(s_query.id, kQueryResult, &samples);
    return long(samples);
}

constexpr GLenum kTexture2D = 0x0DE1, kTexture0 = 0x84C0;

// The draw states of the frame a counting start tells of (one start that
// is never timed: each draw of it asks the driver for its state), in the
// order of their first use, each with the triangles drawn in it. A draw
// state is what a software renderer builds its programs for: the
// texture's internal format and filters, blending and its factors, alpha
// testing and its function, and which vertex arrays feed the draw (a
// colour array on, as under the interface's text, makes the fixed
// pipeline's programs anew). The texture and the texture coordinates are
// the first unit's, which is the only one the interface's frames (the
// login screen, a first frame) draw with; a draw with no 2D texture on
// that unit is a state of its own, format and filters 0.
struct DrawState {
    int format = 0, minFilter = 0, magFilter = 0, blend = 0, src = 0, dst = 0, alpha = 0, func = 0, arrays = 0;
    bool operator==(const DrawState&) const = default;
};
struct StateTriangles {
    DrawState state;
    long triangles = 0;
};
// The most states a frame's line tells of; a frame drawn in more says so
// instead, as a line has room for no more.
constexpr size_t kMostStates = 8;
std::vector<StateTriangles> s_states;

using IsEnabledFn = unsigned char (*)(GLenum);
using GetIntegerFn = void (*)(GLenum, int*);
using GetTexLevelParameterFn = void (*)(GLenum, int, GLenum, int*);
using GetTexParameterFn = void (*)(GLenum, GLenum, int*);

DrawState CurrentState() {
    static const auto isEnabled = reinterpret_cast<IsEnabledFn>(RealProc("glIsEnabled"));
    static const auto getInteger = reinterpret_cast<GetIntegerFn>(RealProc("glGetIntegerv"));
    static const auto getLevel = reinterpret_cast<GetTexLevelParameterFn>(RealProc("glGetTexLevelParameteriv"));
    static const auto getParameter = reinterpret_cast<GetTexParameterFn>(RealProc("glGetTexParameteriv"));
    DrawState state;
    if (isEnabled == nullptr || getInteger == nullptr || getLevel == nullptr || getParameter == nullptr) {
        return state;
    }
    constexpr GLenum kInternalFormat = 0x1003, kMinFilter = 0x2801;
    constexpr GLenum kMagFilter = 0x2800, kBlend = 0x0BE2, kBlendSrc = 0x0BE1, kBlendDst = 0x0BE0;
    constexpr GLenum kAlphaTest = 0x0BC0, kAlphaFunc = 0x0BC1, kClientStage = 0x84E1;
    // The vertex arrays, a bit each: positions, normals, colours, the first
    // unit's texture coordinates.
    constexpr GLenum kArrays[] = {0x8074, 0x8075, 0x8076, 0x8078};
    using ClientActiveTextureFn = void (*)(GLenum);
    static const auto clientActiveTexture = reinterpret_cast<ClientActiveTextureFn>(RealProc("glClientActiveTexture"));
    const bool otherStage = s_activeStage != 0 && s_activeTexture != nullptr;
    if (otherStage) {
        s_activeTexture(kTexture0);
    }
    if (isEnabled(kTexture2D) != 0) {
        getLevel(kTexture2D, 0, kInternalFormat, &state.format);
        getParameter(kTexture2D, kMinFilter, &state.minFilter);
        getParameter(kTexture2D, kMagFilter, &state.magFilter);
    }
    if (otherStage) {
        s_activeTexture(kTexture0 + s_activeStage);
    }
    state.blend = isEnabled(kBlend) != 0 ? 1 : 0;
    getInteger(kBlendSrc, &state.src);
    getInteger(kBlendDst, &state.dst);
    state.alpha = isEnabled(kAlphaTest) != 0 ? 1 : 0;
    getInteger(kAlphaFunc, &state.func);
    int clientStage = int(kTexture0);
    getInteger(kClientStage, &clientStage);
    const bool otherClientStage = clientStage != int(kTexture0) && clientActiveTexture != nullptr;
    if (otherClientStage) {
        clientActiveTexture(kTexture0);
    }
    for (size_t bit = 0; bit < std::size(kArrays); ++bit) {
        state.arrays |= isEnabled(kArrays[bit]) != 0 ? 1 << bit : 0;
    }
    if (otherClientStage) {
        clientActiveTexture(GLenum(clientStage));
    }
    return state;
}

void NoteState(long triangles) {
    const DrawState state = CurrentState();
    for (StateTriangles& s : s_states) {
        if (s.state == state) {
            s.triangles += triangles;
            return;
        }
    }
    s_states.push_back({state, triangles});
}

// ", states F:MIN:MAG:B:SRC:DST:A:FUNC:ARRAYS=N;..." (the enums and the
// arrays' bits in hex, N the quads drawn in that state, a quad two
// triangles), or ", states many" past kMostStates.
std::string StatesText(const std::vector<StateTriangles>& states) {
    if (states.size() > kMostStates) {
        return ", states many";
    }
    std::string text = ", states ";
    for (size_t i = 0; i < states.size(); ++i) {
        const DrawState& d = states[i].state;
        char one[96];
        std::snprintf(one, sizeof one, "%s%x:%x:%x:%d:%x:%x:%d:%x:%x=%ld", i == 0 ? "" : ";", unsigned(d.format),
                      unsigned(d.minFilter), unsigned(d.magFilter), d.blend, unsigned(d.src), unsigned(d.dst), d.alpha,
                      unsigned(d.func), unsigned(d.arrays), (states[i].triangles + 1) / 2);
        text += one;
    }
    return text;
}

void Count(GLenum mode, int count) {
    BeginPixels();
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
    if (s_toWindow && s_wholeViewport && s_perspective) {
        s_worldTriangles += triangles;
    }
    if (s_toWindow && !s_perspective && s_secondStageOn) {
        s_maskedTriangles += triangles;
    }
    if (Counting() && !s_reported) {
        NoteState(triangles);
    }
}

void Enable(GLenum capability) {
    if (capability == kTexture2D && s_activeStage == 1) {
        s_secondStageOn = true;
    }
    s_enable(capability);
}

void Disable(GLenum capability) {
    if (capability == kTexture2D && s_activeStage == 1) {
        s_secondStageOn = false;
    }
    s_disable(capability);
}

void ActiveTexture(GLenum stage) {
    s_activeStage = stage - kTexture0;
    s_activeTexture(stage);
}

// Draws go to the window while no framebuffer of the program's own is bound
// for drawing.
void NoteFramebuffer(GLenum target, unsigned framebuffer) {
    constexpr GLenum kReadFramebuffer = 0x8CA8;
    if (target != kReadFramebuffer) {
        s_toWindow = framebuffer == 0;
    }
}

void BindFramebuffer(GLenum target, unsigned framebuffer) {
    NoteFramebuffer(target, framebuffer);
    s_bindFramebuffer(target, framebuffer);
}

void BindFramebufferExt(GLenum target, unsigned framebuffer) {
    NoteFramebuffer(target, framebuffer);
    s_bindFramebufferExt(target, framebuffer);
}

void Viewport(int x, int y, int w, int h) {
    s_wholeViewport = x == 0 && y == 0 && (s_windowW == 0 || (w == s_windowW && h == s_windowH));
    s_viewport(x, y, w, h);
}

void MatrixMode(GLenum mode) {
    constexpr GLenum kProjection = 0x1701;
    s_projectionMode = mode == kProjection;
    s_matrixMode(mode);
}

void LoadMatrix(const float* m) {
    if (s_projectionMode && m != nullptr) {
        s_perspective = m[11] != 0.0f;  // w taken from z: a perspective projection
    }
    s_loadMatrix(m);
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

// The driver's glReadPixels, looked up once through SDL; null without one.
ReadPixelsFn ReadPixels() {
    static ReadPixelsFn readPixels = reinterpret_cast<ReadPixelsFn>(RealProc("glReadPixels"));
    return readPixels;
}

// The pixels (RGBA) of a rectangle of the window given in fractions of it,
// from the top left; empty when they cannot be read.
std::vector<unsigned char> PixelsIn(SDL_Window* window, const samplescreens::Area& area) {
    const ReadPixelsFn readPixels = ReadPixels();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    const int x0 = int(w * area.x0), x1 = int(w * area.x1), top = int(h * area.y0), bottom = int(h * area.y1);
    const int rw = x1 - x0, rh = bottom - top;
    if (readPixels == nullptr || rw <= 0 || rh <= 0) {
        return {};
    }
    std::vector<unsigned char> rgba(size_t(rw) * size_t(rh) * 4);
    constexpr GLenum kRgba = 0x1908, kUnsignedByte = 0x1401;
    readPixels(x0, h - bottom, rw, rh, kRgba, kUnsignedByte, rgba.data());
    return rgba;
}

// A glue dialog shown over the screen: the strip of its fill dark.
bool DialogShown(SDL_Window* window) {
    const std::vector<unsigned char> rgba = PixelsIn(window, samplescreens::kDialogFill);
    if (rgba.empty()) {
        return false;
    }
    double sum = 0.0;
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
        sum += double(rgba[at]) + double(rgba[at + 1]) + double(rgba[at + 2]);
    }
    return sum / double(rgba.size() / 4) < 45.0;
}

// More than 20 yellow pixels in a rectangle of the window given in
// fractions of it, from the top left (the login screen's title, the
// character screen's create button). Yellow by its hue, not its
// brightness: in the first frames the console's translucent band is still
// sliding up over the screen and darkens what lies under it.
bool YellowIn(SDL_Window* window, const samplescreens::Area& area) {
    const std::vector<unsigned char> rgba = PixelsIn(window, area);
    int hits = 0;
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
        const int r = rgba[at], g = rgba[at + 1], b = rgba[at + 2];
        hits += (r > 40 && g > 30 && b * 2 < g && g * 10 > r * 6) ? 1 : 0;
    }
    return hits > 20;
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

void Enter(SDL_Window* window, bool loginShown) {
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
        } else if (YellowIn(window, samplescreens::kCreateButton)) {
            s_road = Road::CharacterScreen;
        }
    } else if (s_road == Road::CharacterScreen && !DialogShown(window) &&
               YellowIn(window, samplescreens::kEnterWorldLit)) {
        // The screen asks the realm for its characters as it shows, under
        // a status dialog that closes once they have come; a click before
        // finds no character to enter with and is lost, and on a loaded
        // machine the realm answers frames after the screen shows.
        cpuline::Say("framewatch: entering");
        Click(samplescreens::kEnterWorld);
        s_road = Road::InWorld;
    }
}

// Keeps the driver's function `proc` in `real` and hands out `wrapper`.
template <typename Fn>
void* Hook(void* proc, Fn& real, Fn wrapper) {
    real = reinterpret_cast<Fn>(proc);
    return reinterpret_cast<void*>(wrapper);
}

// The driver functions the watch stands in front of.
struct HookRow {
    const char* name;
    void* (*hook)(void* proc);
};
const HookRow kHooks[] = {
    {"glDrawElements", [](void* p) { return Hook(p, s_drawElements, &DrawElements); }},
    {"glDrawRangeElements", [](void* p) { return Hook(p, s_drawRangeElements, &DrawRangeElements); }},
    {"glDrawArrays", [](void* p) { return Hook(p, s_drawArrays, &DrawArrays); }},
    {"glBindFramebuffer", [](void* p) { return Hook(p, s_bindFramebuffer, &BindFramebuffer); }},
    {"glBindFramebufferEXT", [](void* p) { return Hook(p, s_bindFramebufferExt, &BindFramebufferExt); }},
    {"glViewport", [](void* p) { return Hook(p, s_viewport, &Viewport); }},
    {"glMatrixMode", [](void* p) { return Hook(p, s_matrixMode, &MatrixMode); }},
    {"glLoadMatrixf", [](void* p) { return Hook(p, s_loadMatrix, &LoadMatrix); }},
    {"glEnable", [](void* p) { return Hook(p, s_enable, &Enable); }},
    {"glDisable", [](void* p) { return Hook(p, s_disable, &Disable); }},
    {"glActiveTexture", [](void* p) { return Hook(p, s_activeTexture, &ActiveTexture); }},
};

}  // namespace

extern "C" void* SDL_GL_GetProcAddress(const char* name) {
    void* proc = RealProc(name);
    if (proc == nullptr || name == nullptr) {
        return proc;
    }
    for (const HookRow& row : kHooks) {
        if (std::strcmp(name, row.name) == 0) {
            return row.hook(proc);
        }
    }
    return proc;
}

extern "C" SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    using Create = SDL_GLContext (*)(SDL_Window*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_GL_CreateContext"));
    SDL_GLContext context = real != nullptr ? real(window) : nullptr;
    if (context != nullptr) {
        SDL_GL_GetDrawableSize(window, &s_windowW, &s_windowH);
        // The drawable's colour and depth bits, so that a comparison can
        // check that both sides draw into the same kind of window.
        int red = 0, green = 0, blue = 0, depth = 0;
        SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
        SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
        SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        char line[96];
        std::snprintf(line, sizeof line, "framewatch: context made, colour %d bits, depth %d bits", red + green + blue,
                      depth);
        cpuline::Say(line);
    }
    return context;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static const bool s_first = std::getenv("FRAME_WATCH_FIRST") != nullptr;
    static const bool s_every = std::getenv("FRAME_WATCH_EVERY") != nullptr;
    SDL_GL_GetDrawableSize(window, &s_windowW, &s_windowH);
    const long triangles = s_triangles.exchange(0);
    const long worldTriangles = s_worldTriangles.exchange(0);
    const long maskedTriangles = s_maskedTriangles.exchange(0);
    const long pixels = EndPixels();
    // A frame not told of leaves no states to the next.
    std::vector<StateTriangles> states;
    states.swap(s_states);
    const bool loginShown = !s_first && !s_reported && YellowIn(window, samplescreens::kLoginTitle);
    const Road road = s_road;
    Enter(window, loginShown);
    if (real != nullptr) {
        real(window);
    }
    // With FRAME_WATCH_FINISH, each frame is drawn to its end before it is
    // told: a software renderer rasterises a presented frame later, on its
    // own threads, so without it a frame's line would come before the CPU
    // of its drawing, which a program that finishes its frames pays first.
    static const bool s_finish = std::getenv("FRAME_WATCH_FINISH") != nullptr;
    if (s_finish) {
        using Finish = void (*)();
        static Finish finish = reinterpret_cast<Finish>(RealProc("glFinish"));
        if (finish != nullptr) {
            finish();
        }
    }
    const char* said = nullptr;
    bool once = false;
    if (s_first ? !s_reported : loginShown) {
        s_reported = true;
        once = true;
        said = s_first ? "framewatch: first frame presented," : "framewatch: login screen drawn,";
    } else if (road == Road::InWorld || (s_first && s_every)) {
        said = "framewatch: frame";
    }
    if (said != nullptr) {
        char line[480];
        if (!once) {
            std::snprintf(line, sizeof line, "%s %ld quads, %ld pixels, %ld world quads, %ld masked quads", said,
                          (triangles + 1) / 2, pixels, (worldTriangles + 1) / 2, (maskedTriangles + 1) / 2);
        } else {
            // The one frame a start is timed to: when it was presented and
            // how long the main thread had waited for a core by then, read
            // here in the program so that the benchmark's own delay in
            // reading the line is in neither.
            std::snprintf(line, sizeof line, "%s %ld quads, %ld pixels, at %llu us, main queued %.6f s%s", said,
                          (triangles + 1) / 2, pixels, cpuline::MonotonicUs(), cpuline::MainQueuedSeconds(),
                          Counting() ? StatesText(states).c_str() : "");
        }
        cpuline::Say(line);
    }
}
