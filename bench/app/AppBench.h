#ifndef BENCH_APP_APPBENCH_H
#define BENCH_APP_APPBENCH_H

// What the client-program benchmarks share: a copy of the sample install
// with the client in it (and, when asked, the sample realm serving it on a
// loopback address of its own), child processes started with variables of
// their own and read until a line comes (the frame watch's lines, with the
// program's CPU time, among them), and the bare SDL program they are
// measured against, which is the benchmark binary itself started again with
// APP_BENCH_BARE_QUADS set (and APP_BENCH_BARE_PIXELS, the pixels they
// cover): it opens the kind of window the client's graphics device opens,
// polls its events once, and presents one frame that draws that many
// textured quads; with APP_BENCH_BARE_STATES, in the client's frame's draw
// states, each state's quads as many, checked equal (CountFrame), so that
// both pay the same driver program builds, which a software renderer makes
// at each state's first draw. Both sides always run with the same frame
// watch preloaded (FrameWatch.cpp), which tells of their frames; their
// pixels and states are counted in untimed starts only (CountFrame), the
// timed ones open no query and ask for no state.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "preload/CpuLine.h"
#include "platform/Platform.h"

extern char** environ;

namespace appbench {

namespace fs = std::filesystem;

constexpr const char* kBareQuads = "APP_BENCH_BARE_QUADS";
constexpr const char* kBarePixels = "APP_BENCH_BARE_PIXELS";
// The draw states the bare program draws its quads in, as the frame watch
// tells a counted frame's (ReadStates); without it, one state.
constexpr const char* kBareStates = "APP_BENCH_BARE_STATES";
constexpr long kMostBareQuads = 4000000;
// The pixels of a quad a tenth of the window across and down, each quad's
// share when no pixel count is asked for.
constexpr long kTenthOfWindow = 80 * 60;

inline uint64_t NowUs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

inline bool Headless() { return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr; }

// Where the bare program's quads lie: `quads` rectangles on whole pixels
// of the 800 x 600 window whose areas add up to `pixels` (each layer of an
// overlap counted, as the occlusion query counts them), of about equal size
// and spread over the window as an interface's panels, buttons and letters
// are. The last one is one pixel high and takes what the others' sizes
// leave over, so that the sum is exact for any count that fits.
struct BareRect {
    int x = 0, y = 0, w = 0, h = 0;
};
inline std::vector<BareRect> BareLayout(long quads, long pixels) {
    constexpr long kW = 800, kH = 600;
    quads = std::max(1L, quads);
    pixels = std::max(0L, std::min(pixels, quads * kW * kH));
    std::vector<BareRect> rects(static_cast<size_t>(quads));
    const long h = std::max(1L, std::min(kH, std::lround(std::sqrt(double(pixels) / double(quads)))));
    long left = pixels % h;  // the last one's, one pixel high
    if (quads == 1) {
        left = 0;
    } else if (left == 0 && pixels >= h) {
        left = h;
    }
    const long rows = quads == 1 ? 1 : quads - 1;
    const long columns = (pixels - left) / h;  // the widths of the others together
    for (long i = 0; i < quads; ++i) {
        BareRect& r = rects[size_t(i)];
        if (quads > 1 && i == quads - 1) {
            r.w = int(std::min(kW, left));
            r.h = 1;
        } else {
            r.w = int(std::min(kW, columns / rows + (i < columns % rows ? 1 : 0)));
            r.h = int(r.w > 0 ? h : 0);
        }
        r.x = int((i * 37) % (kW - r.w + 1));
        r.y = int((i * 53) % (kH - r.h + 1));
    }
    return rects;
}

// A draw state of a frame, as the frame watch tells it of a counted one
// (FrameWatch.cpp): what a software renderer builds its programs for at
// the state's first draw. The texture is the first unit's (format and
// filters 0 with no 2D texture on), then blending and its factors, alpha
// testing and its function, the vertex arrays on (kArray*); and the
// frame's quads drawn in it.
struct DrawState {
    unsigned format = 0, minFilter = 0, magFilter = 0;
    int blend = 0;
    unsigned src = 0, dst = 0;
    int alpha = 0;
    unsigned func = 0;
    unsigned arrays = 0;
    long quads = 0;
    bool operator==(const DrawState&) const = default;
};

// The most states the watch tells of a frame.
constexpr size_t kMostStates = 8;
// The bits of DrawState::arrays.
constexpr unsigned kArrayPositions = 1, kArrayNormals = 2, kArrayColours = 4, kArrayTexCoords = 8;

// Reads the watch's states "F:MIN:MAG:B:SRC:DST:A:FUNC:ARRAYS=N;..." (the
// enums and the arrays' bits in hex), in the order the frame first drew
// in them; false for anything else (no state, "many", a malformed item).
inline bool ReadStates(const std::string& text, std::vector<DrawState>* out) {
    std::vector<DrawState> states;
    size_t from = 0;
    while (from < text.size() && states.size() < kMostStates) {
        const size_t end = std::min(text.find(';', from), text.size());
        const std::string item = text.substr(from, end - from);
        DrawState d;
        int used = -1;
        if (std::sscanf(item.c_str(), "%x:%x:%x:%d:%x:%x:%d:%x:%x=%ld%n", &d.format, &d.minFilter, &d.magFilter,
                        &d.blend, &d.src, &d.dst, &d.alpha, &d.func, &d.arrays, &d.quads, &used) != 10 ||
            used != int(item.size()) || d.quads < 0) {
            return false;
        }
        states.push_back(d);
        from = end + 1;
    }
    if (states.empty() || from < text.size()) {
        return false;
    }
    *out = std::move(states);
    return true;
}

// The one state the bare program draws in when it is given none: an
// unsized RGBA texture filtered linearly, blending on with its first
// factors (one and zero), no alpha test, positions and texture
// coordinates from arrays.
inline DrawState BareDefaultState(long quads) {
    DrawState d;
    d.format = 0x1908;
    d.minFilter = d.magFilter = 0x2601;
    d.blend = 1;
    d.src = 1;
    d.dst = 0;
    d.alpha = 0;
    d.func = 0x0207;
    d.arrays = kArrayPositions | kArrayTexCoords;
    d.quads = quads;
    return d;
}

// How the bare program fills a texture of an internal format: the texels'
// layout and type the client's device hands that format (an unsized RGBA
// texture as bytes), each texel opaque.
struct BareUpload {
    unsigned internalFormat, format, type;
    int bytes;
    uint32_t opaque, step;  // texel i is opaque | i * step
};
constexpr BareUpload kBareUploads[] = {
    {0x1908, 0x1908, 0x1401, 4, 0xFF000000u, 0x00101010u},  // RGBA, unsigned bytes
    {0x8058, 0x80E1, 0x8367, 4, 0xFF000000u, 0x00101010u},  // RGBA8: BGRA, 8888 reversed
    {0x8056, 0x80E1, 0x8365, 2, 0xF000u, 0x0111u},          // RGBA4: BGRA, 4444 reversed
    {0x8057, 0x80E1, 0x8366, 2, 0x8000u, 0x0421u},          // RGB5_A1: BGRA, 1555 reversed
    {0x8050, 0x1907, 0x8363, 2, 0u, 0x0841u},               // RGB5: RGB, 565
};
inline BareUpload BareUploadOf(unsigned internalFormat) {
    for (const BareUpload& u : kBareUploads) {
        if (u.internalFormat == internalFormat) {
            return u;
        }
    }
    // Any other (a compressed format) from BGRA texels, which the driver
    // converts as it does the client's.
    return {internalFormat, 0x80E1, 0x8367, 4, 0xFF000000u, 0x00101010u};
}

// The bare program's body: never returns (it waits to be ended, so that its
// memory can be read). The window is the client's default: an OpenGL
// drawable of 800 x 600 asked for with the settings a first start takes
// (16-bit colour, a 16-bit depth buffer) and its compatibility-profile
// context. The driver may give more bits than asked, so the comparisons
// check the bits both drawables came out with (CountFrame). The frame is
// cleared and draws `quads` quads covering `pixels` pixels (BareLayout)
// from arrays of indexed triangles as the client's device draws, in
// `states` in their order, each state's count of quads (the last state
// the rest) with a small texture of its own of the state's internal format
// and filters, the state's blending and alpha test and its vertex arrays
// (normals facing the viewer, opaque white colours as the client's device
// gives them, in BGRA bytes), so that it makes the driver build the
// programs a frame drawn in those states needs; then it is finished and
// presented. The frame watch preloaded
// into it tells of the frame.
[[noreturn]] inline void BareProgram(long quads, long pixels, const std::vector<DrawState>& states) {
    quads = std::max(1L, std::min(kMostBareQuads, quads));
    PlatformVideoInitialize();
    PlatformGLRequest request = {};
    request.title = "Vaelmoor";
    request.x = INT32_MIN;
    request.y = INT32_MIN;
    request.width = 800;
    request.height = 600;
    request.colorBits = 16;
    request.depthBits = 16;
    char error[256];
    PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof error);
    PlatformInputSink sink = {[](int32_t, int32_t, int32_t, int32_t, void*) {},
                              [](const char*, int32_t, int32_t, void*) {}, [](const char*, void*) {}, nullptr};
    PlatformInputPump(0, sink);
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned);
    using EnumFn = void (*)(unsigned);
    using GenFn = void (*)(int, unsigned*);
    using BindFn = void (*)(unsigned, unsigned);
    using TexImageFn = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    using TexParamFn = void (*)(unsigned, unsigned, int);
    using BlendFuncFn = void (*)(unsigned, unsigned);
    using AlphaFuncFn = void (*)(unsigned, float);
    using PointerFn = void (*)(int, unsigned, int, const void*);
    using NormalPointerFn = void (*)(unsigned, int, const void*);
    using DrawElementsFn = void (*)(unsigned, int, unsigned, const void*);
    using VoidFn = void (*)();
    auto proc = [](const char* name) { return PlatformGLGetProcAddress(name); };
    auto clearColor = reinterpret_cast<ClearColorFn>(proc("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(proc("glClear"));
    auto enable = reinterpret_cast<EnumFn>(proc("glEnable"));
    auto disable = reinterpret_cast<EnumFn>(proc("glDisable"));
    auto enableArray = reinterpret_cast<EnumFn>(proc("glEnableClientState"));
    auto disableArray = reinterpret_cast<EnumFn>(proc("glDisableClientState"));
    auto genTextures = reinterpret_cast<GenFn>(proc("glGenTextures"));
    auto bindTexture = reinterpret_cast<BindFn>(proc("glBindTexture"));
    auto texImage = reinterpret_cast<TexImageFn>(proc("glTexImage2D"));
    auto texParam = reinterpret_cast<TexParamFn>(proc("glTexParameteri"));
    auto blendFunc = reinterpret_cast<BlendFuncFn>(proc("glBlendFunc"));
    auto alphaFunc = reinterpret_cast<AlphaFuncFn>(proc("glAlphaFunc"));
    auto vertexPointer = reinterpret_cast<PointerFn>(proc("glVertexPointer"));
    auto texCoordPointer = reinterpret_cast<PointerFn>(proc("glTexCoordPointer"));
    auto normalPointer = reinterpret_cast<NormalPointerFn>(proc("glNormalPointer"));
    auto colorPointer = reinterpret_cast<PointerFn>(proc("glColorPointer"));
    auto drawElements = reinterpret_cast<DrawElementsFn>(proc("glDrawElements"));
    auto finish = reinterpret_cast<VoidFn>(proc("glFinish"));
    if (window != nullptr && clearColor != nullptr && clear != nullptr && enable != nullptr && disable != nullptr &&
        enableArray != nullptr && disableArray != nullptr && genTextures != nullptr && bindTexture != nullptr &&
        texImage != nullptr && texParam != nullptr && blendFunc != nullptr && alphaFunc != nullptr &&
        vertexPointer != nullptr && texCoordPointer != nullptr && normalPointer != nullptr && colorPointer != nullptr &&
        drawElements != nullptr && finish != nullptr) {
        clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clear(0x00004000u | 0x00000100u);  // colour and depth
        constexpr unsigned kTexture2d = 0x0DE1, kTriangles = 0x0004, kMinFilter = 0x2801, kMagFilter = 0x2800;
        constexpr unsigned kBlend = 0x0BE2, kAlphaTest = 0x0BC0, kFloat = 0x1406, kUnsignedInt = 0x1405;
        constexpr unsigned kArrays[] = {0x8074, 0x8075, 0x8076, 0x8078};  // kArray* in order
        constexpr unsigned kBgra = 0x80E1, kUnsignedByte = 0x1401;
        // Window pixels to the device's -1..1, corner by corner.
        std::vector<float> corners, texCoords, normals;
        std::vector<uint32_t> colours;
        std::vector<uint32_t> indices;
        corners.reserve(size_t(quads) * 8);
        texCoords.reserve(size_t(quads) * 8);
        indices.reserve(size_t(quads) * 6);
        for (const BareRect& r : BareLayout(quads, pixels)) {
            const float x0 = float(r.x) / 400.0f - 1.0f, x1 = float(r.x + r.w) / 400.0f - 1.0f;
            const float y0 = float(r.y) / 300.0f - 1.0f, y1 = float(r.y + r.h) / 300.0f - 1.0f;
            const uint32_t first = uint32_t(corners.size() / 2);
            corners.insert(corners.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
            texCoords.insert(texCoords.end(), {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
            colours.insert(colours.end(), 4, 0xFFFFFFFFu);
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        vertexPointer(2, kFloat, 0, corners.data());
        normalPointer(kFloat, 0, normals.data());
        colorPointer(int(kBgra), kUnsignedByte, 0, colours.data());
        texCoordPointer(2, kFloat, 0, texCoords.data());
        long drawn = 0;
        for (size_t s = 0; s < states.size() && drawn < quads; ++s) {
            const DrawState& d = states[s];
            const long count = s + 1 == states.size() ? quads - drawn : std::min(quads - drawn, d.quads);
            if (d.format == 0) {
                disable(kTexture2d);
            } else {
                const BareUpload u = BareUploadOf(d.format);
                uint32_t wide[16];
                uint16_t narrow[16];
                for (uint32_t i = 0; i < 16; ++i) {
                    wide[i] = u.opaque | i * u.step;
                    narrow[i] = uint16_t(u.opaque | i * u.step);
                }
                unsigned texture = 0;
                genTextures(1, &texture);
                bindTexture(kTexture2d, texture);
                texParam(kTexture2d, kMinFilter, int(d.minFilter));
                texParam(kTexture2d, kMagFilter, int(d.magFilter));
                // A filter that reads mipmaps needs the whole chain.
                const bool mipmapped = d.minFilter >= 0x2700 && d.minFilter <= 0x2703;
                for (int level = 0, side = 4; side >= 1 && (level == 0 || mipmapped); ++level, side /= 2) {
                    texImage(kTexture2d, level, int(d.format), side, side, 0, u.format, u.type,
                             u.bytes == 2 ? static_cast<const void*>(narrow) : static_cast<const void*>(wide));
                }
                enable(kTexture2d);
            }
            for (size_t bit = 0; bit < std::size(kArrays); ++bit) {
                ((d.arrays & (1u << bit)) != 0 ? enableArray : disableArray)(kArrays[bit]);
            }
            (d.blend != 0 ? enable : disable)(kBlend);
            blendFunc(d.src, d.dst);
            // A reference the opaque texels pass under the state's
            // function, so that its quads fill the pixels counted for them.
            constexpr unsigned kGreater = 0x0204, kNotEqual = 0x0205, kGequal = 0x0206, kAlways = 0x0207;
            const bool passesAtZero =
                d.func == kGreater || d.func == kNotEqual || d.func == kGequal || d.func == kAlways;
            alphaFunc(d.func, passesAtZero ? 0.0f : 1.0f);
            (d.alpha != 0 ? enable : disable)(kAlphaTest);
            drawElements(kTriangles, int(count * 6), kUnsignedInt, indices.data() + size_t(drawn) * 6);
            drawn += count;
        }
        finish();
        PlatformGLSwap(window);
    }
    for (;;) {
        pause();
    }
}

// Runs the bare program instead of the benchmark when this binary was
// started as it; each benchmark program calls this from a static
// initialiser.
inline int BareProgramIfAsked() {
    const char* quads = std::getenv(kBareQuads);
    if (quads != nullptr) {
        const char* pixels = std::getenv(kBarePixels);
        const char* statesText = std::getenv(kBareStates);
        const long count = std::atol(quads);
        std::vector<DrawState> states;
        if (statesText == nullptr || !ReadStates(statesText, &states)) {
            states = {BareDefaultState(count)};
        }
        BareProgram(count, pixels != nullptr ? std::atol(pixels) : count * kTenthOfWindow, states);
    }
    return 0;
}

// Starts `words` with `extraEnv` added (replacing inherited variables of the
// same name), its standard output to `outFd` and its errors to /dev/null.
// Each child gets a temporary folder of ours, removed at exit (the sound
// libraries leave their runtime folders there), the dummy audio driver and,
// without a display, SDL's offscreen video. Returns the process, or -1.
inline pid_t Spawn(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv, int outFd) {
    static const std::string s_childTemp = ClientBenchTempFolder("appbench-tmp");
    std::vector<std::string> added = extraEnv;
    added.push_back("TMPDIR=" + s_childTemp);
    added.push_back("SDL_AUDIODRIVER=dummy");
    if (Headless()) {
        added.push_back("SDL_VIDEODRIVER=offscreen");
    }
    auto replaced = [&added](const char* entry) {
        for (const std::string& a : added) {
            size_t name = a.find('=');
            if (std::strncmp(entry, a.c_str(), name + 1) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!replaced(*e)) {
            env.push_back(*e);
        }
    }
    env.insert(env.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = words;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The resident kilobytes of a running process, or -1.
inline long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// A whole line of a child's output and when it came (microseconds of the
// steady clock).
struct Line {
    std::string text;
    uint64_t atUs = 0;
};

// Runs a program and hands each whole line of its output, as it comes, to
// `watch` (with the process), until `watch` says it has seen enough; then
// ends the program. The parent spins while it waits, so that the line's time
// is the wall clock's. False when it could not start, ended first, or went
// two minutes without the end.
inline bool RunWatching(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv,
                        const std::function<bool(const Line&, pid_t)>& watch) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t pid = Spawn(words, extraEnv, out[1]);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return false;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string pending;
    bool done = false;
    const uint64_t limit = NowUs() + 120000000ull;
    while (!done && NowUs() < limit) {
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n == 0) {
            break;  // it ended
        }
        if (n < 0) {
            continue;
        }
        const uint64_t now = NowUs();
        pending.append(buffer, size_t(n));
        for (size_t eol = pending.find('\n'); !done && eol != std::string::npos; eol = pending.find('\n')) {
            Line line{pending.substr(0, eol), now};
            pending.erase(0, eol + 1);
            done = watch(line, pid);
        }
    }
    close(out[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return done;
}

// The frame watch's line once a program's OpenGL context is made, with
// ", colour C bits, depth D bits" after it.
constexpr const char* kContextMade = "framewatch: context made";

// What the frame watch (FrameWatch.cpp) told of the frame it reports: its
// quads, its pixels (-1 when they were not counted), the program's CPU
// seconds once it was presented, and its CPU seconds once its OpenGL
// context was made (-1 when the watch did not tell).
struct Presented {
    long quads = 0;
    long pixels = 0;
    // Of the quads, those drawn to the window over the whole of it under a
    // perspective projection (the world's), when the line tells (else -1).
    long worldQuads = -1;
    // Of the quads, those drawn to the window under an orthographic
    // projection with a second texture stage on (the minimap's masked
    // tiles), when the line tells (else -1).
    long maskedQuads = -1;
    double cpu = 0.0;
    double contextCpu = -1.0;
    // The drawable's colour bits (red, green and blue) and depth bits, as
    // the watch told them once the context was made (else -1).
    int colorBits = -1;
    int depthBits = -1;
    double wall = 0.0;  // seconds from the program's start to the frame's line
    // The seconds the program's main thread had waited for a core by the
    // frame (its schedstat's run-queue delay), when the line tells (else -1).
    double queued = -1.0;
    uint64_t atUs = 0;  // when the program wrote the line (NowUs's clock), when it tells
    // The frame's draw states as the watch told them in a counting start
    // (ReadStates), else empty.
    std::string states;
};

// Reads the frame watch's line once the context was made into `out` (its
// CPU then and the drawable's bits); false for any other line.
inline bool ReadContextMade(const std::string& line, Presented* out) {
    if (line.rfind(kContextMade, 0) != 0) {
        return false;
    }
    cpuline::Read(line, &out->contextCpu);
    std::sscanf(line.c_str() + std::strlen(kContextMade), ", colour %d bits, depth %d bits", &out->colorBits,
                &out->depthBits);
    return true;
}

// Reads a frame watch line "TAG N quads, P pixels, cpu S s" (TAG one of the
// watch's below), the ", W world quads, M masked quads" the world frames'
// lines carry after their pixels, and the ", at T us, main queued Q s" the
// lines of the first and login frames carry before their CPU (and, in a
// counting start, ", states ..." after them).
inline bool ReadPresented(const std::string& line, const char* tag, Presented* out) {
    if (line.rfind(tag, 0) != 0) {
        return false;
    }
    Presented p;
    p.contextCpu = out->contextCpu;
    p.colorBits = out->colorBits;
    p.depthBits = out->depthBits;
    p.wall = out->wall;
    if (std::sscanf(line.c_str() + std::strlen(tag), " %ld quads, %ld pixels", &p.quads, &p.pixels) != 2 ||
        !cpuline::Read(line, &p.cpu)) {
        return false;
    }
    const size_t world = line.find(" pixels, ");
    if (world != std::string::npos &&
        std::sscanf(line.c_str() + world, " pixels, %ld world quads, %ld masked quads", &p.worldQuads,
                    &p.maskedQuads) != 2) {
        p.worldQuads = p.maskedQuads = -1;
    }
    const size_t at = line.find(", at ");
    unsigned long long us = 0;
    double queued = 0.0;
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at, ", at %llu us, main queued %lf s", &us, &queued) == 2 && queued >= 0.0) {
        p.atUs = us;
        p.queued = queued;
    }
    constexpr const char* kStates = ", states ";
    const std::string text = cpuline::Text(line);
    const size_t states = text.find(kStates);
    if (states != std::string::npos) {
        p.states = text.substr(states + std::strlen(kStates));
    }
    *out = p;
    return true;
}

// Runs a program with the frame watch library `watch` preloaded until the
// watch's line `tag` comes; what it told, and the resident memory then.
inline bool RunPresented(const std::vector<std::string>& words, std::vector<std::string> extraEnv, const char* watch,
                         const char* tag, Presented* out, long* residentKb = nullptr) {
    extraEnv.push_back(std::string("LD_PRELOAD=") + watch);
    out->contextCpu = -1.0;
    out->colorBits = -1;
    out->depthBits = -1;
    const uint64_t startUs = NowUs();
    return RunWatching(words, extraEnv, [&](const Line& line, pid_t pid) {
        out->wall = double(line.atUs - startUs) * 1e-6;
        if (ReadContextMade(line.text, out)) {
            return false;
        }
        if (!ReadPresented(line.text, tag, out)) {
            return false;
        }
        if (out->atUs >= startUs) {
            out->wall = double(out->atUs - startUs) * 1e-6;  // without our delay in reading it
        }
        if (residentKb != nullptr) {
            *residentKb = ResidentKb(pid);
        }
        return true;
    });
}

// The frame watch's lines: a program's first presented frame (with
// kWatchFirst), the client's first login screen frame, and each frame in
// the world (with FRAME_WATCH_ENTER); and the line it writes as it clicks
// into the world (its CPU time only).
constexpr const char* kFirstFrame = "framewatch: first frame presented,";
constexpr const char* kLoginFrame = "framewatch: login screen drawn,";
constexpr const char* kWorldFrame = "framewatch: frame";
constexpr const char* kEntering = "framewatch: entering";
// The watch's variables: report the first frame; count the pixels (for an
// untimed start only: the software renderer draws far slower while the
// query is open).
constexpr const char* kWatchFirst = "FRAME_WATCH_FIRST=1";
// With kWatchFirst: every frame after the first told too, as a world frame.
constexpr const char* kWatchEvery = "FRAME_WATCH_EVERY=1";
constexpr const char* kWatchPixels = "FRAME_WATCH_PIXELS=1";
// Each frame finished before its line is told.
constexpr const char* kWatchFinish = "FRAME_WATCH_FINISH=1";

// This benchmark binary started again as the bare program drawing `quads`
// quads over `pixels` pixels, in the draw states `states` tells (the
// watch's text of them; empty for its one state), with the frame watch
// `watch` preloaded into it as into the client, until it has presented its
// frame; with `count` the watch counts its pixels and tells its states.
inline bool RunBareWatched(const char* watch, long quads, long pixels, const std::string& states, bool count,
                           Presented* out, long* residentKb = nullptr) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return false;
    }
    std::vector<std::string> env = {std::string(kBareQuads) + "=" + std::to_string(quads),
                                    std::string(kBarePixels) + "=" + std::to_string(pixels), kWatchFirst};
    if (!states.empty()) {
        env.push_back(std::string(kBareStates) + "=" + states);
    }
    if (count) {
        env.push_back(kWatchPixels);
    }
    return RunPresented({self}, env, watch, kFirstFrame, out, residentKb);
}

// One start of the client to the frame it is measured at, the frame watch
// preloaded; with `count` (true), an untimed start whose frame's pixels
// the watch counts. Its frame and its resident memory then.
using ClientStart = std::function<bool(bool count, Presented*, long* residentKb)>;

// The figures of a comparison of the client against the bare program
// drawing what the client's frame drew: CPU seconds and resident kilobytes
// of each timed start, the client's counted frame, the bare program's
// count of its own, and how far apart the quads of the client's timed
// frames came from the counted one's.
struct Turns {
    std::vector<double> ours, bare, oursKb, bareKb;
    // Seconds on the wall clock from the start to the frame, less what the
    // program's main thread waited for a core in them.
    std::vector<double> oursWall, bareWall;
    bool unqueued = false;  // a frame's line did not tell the delay (no schedstat in procfs)
    Presented client;
    long barePixels = 0;
    long quadsApart = 0;
    std::string failed;
    // Set by a line whose bare program draws in the client's frame's draw
    // states (the watch's count of them, checked equal), so that both
    // sides pay the same driver program builds; else it draws in one.
    bool clientStates = false;
    // The states the bare program draws in: the client's counted frame's
    // with clientStates, else none given.
    std::string BareStates() const { return clientStates ? client.states : std::string(); }
};

// The most the bare program's pixels may differ from the client's: its
// layout is exact, so more means the two frames were not counted alike.
constexpr long kMostPixelsApart = 16;

// The untimed starts that count: the client's (`client` with count), whose
// frame's quads and pixels go to turns->client, and the bare program's
// drawing them, whose count must come within kMostPixelsApart of it and
// whose window must have the client's colour and depth bits; with
// turns->clientStates, its frame's draw states and each one's quads must
// be the client frame's too. False, with why, when a start failed, the
// counts came apart or the windows or states differ.
inline bool CountFrame(const char* watch, const ClientStart& client, Turns* turns) {
    long kb = 0;
    if (!client(true, &turns->client, &kb) || turns->client.quads <= 0 || turns->client.pixels <= 0) {
        turns->failed = "the client did not present its frame";
        return false;
    }
    std::vector<DrawState> oursStates;
    if (turns->clientStates && !ReadStates(turns->client.states, &oursStates)) {
        turns->failed = "the frame watch told no draw states of the client's frame (\"" + turns->client.states +
                        "\", at most " + std::to_string(kMostStates) + ")";
        return false;
    }
    Presented bare;
    if (!RunBareWatched(watch, turns->client.quads, turns->client.pixels, turns->BareStates(), true, &bare)) {
        turns->failed = "the SDL program did not present its frame";
        return false;
    }
    std::vector<DrawState> bareStates;
    if (turns->clientStates && (!ReadStates(bare.states, &bareStates) || bareStates != oursStates)) {
        turns->failed = "the bare program drew in the states " + bare.states + ", the client's frame in " +
                        turns->client.states + " (format:min:mag:blend:src:dst:alpha test:func:arrays=quads)";
        return false;
    }
    turns->barePixels = bare.pixels;
    if (bare.colorBits < 0 || bare.colorBits != turns->client.colorBits || bare.depthBits != turns->client.depthBits) {
        turns->failed = "the bare program's window has " + std::to_string(bare.colorBits) + " colour and " +
                        std::to_string(bare.depthBits) + " depth bits, the client's " +
                        std::to_string(turns->client.colorBits) + " and " + std::to_string(turns->client.depthBits);
        return false;
    }
    if (std::labs(bare.pixels - turns->client.pixels) > kMostPixelsApart) {
        turns->failed = "the bare program's pixels were " + std::to_string(bare.pixels) + ", the client's " +
                        std::to_string(turns->client.pixels);
        return false;
    }
    return true;
}

// The client's timed start in a comparison: its CPU and memory are kept,
// and how far its frame's quads came from the counted frame's.
inline bool TimeClient(const ClientStart& client, Turns* turns) {
    Presented frame;
    long kb = 0;
    if (!client(false, &frame, &kb)) {
        turns->failed = "the client did not present its frame";
        return false;
    }
    turns->quadsApart = std::max(turns->quadsApart, std::labs(frame.quads - turns->client.quads));
    turns->ours.push_back(frame.cpu);
    turns->unqueued = turns->unqueued || frame.queued < 0.0;
    turns->oursWall.push_back(frame.wall - std::max(0.0, frame.queued));
    turns->oursKb.push_back(double(kb));
    return true;
}

// The bare program's timed start, drawing the client's counted frame: its
// whole process's CPU to the presented frame, or with `fromContext` the CPU
// from its context being made to that frame.
inline bool TimeBare(const char* watch, Turns* turns, bool fromContext = false) {
    Presented frame;
    long kb = 0;
    if (!RunBareWatched(watch, turns->client.quads, turns->client.pixels, turns->BareStates(), false, &frame, &kb) ||
        (fromContext && !(frame.contextCpu >= 0.0 && frame.contextCpu <= frame.cpu))) {
        turns->failed = "the SDL program did not present its frame";
        return false;
    }
    turns->bare.push_back(fromContext ? frame.cpu - frame.contextCpu : frame.cpu);
    turns->unqueued = turns->unqueued || frame.queued < 0.0;
    turns->bareWall.push_back(frame.wall - std::max(0.0, frame.queued));
    turns->bareKb.push_back(double(kb));
    return true;
}

// The untimed starts that count (CountFrame), then `rounds` rounds of one
// timed start of each side, alternating which goes first, neither opening
// a query; the bare program, with the frame watch `watch` preloaded as it
// is into the client, draws what the client's counted frame drew. False,
// with why, when a start failed or the sides' pixels came apart.
inline bool TakeTurns(int rounds, const char* watch, const ClientStart& client, Turns* turns) {
    if (!CountFrame(watch, client, turns)) {
        return false;
    }
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        if (!(oursFirst ? TimeClient(client, turns) && TimeBare(watch, turns)
                        : TimeBare(watch, turns) && TimeClient(client, turns))) {
            return false;
        }
    }
    return true;
}

inline fs::path BuildDir() {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return {};
    }
    return fs::path(self).parent_path().parent_path();  // <build>/bench/bench_app_NAME
}

// A copy of the sample install laid out as scripts/run lays it out (Data,
// Fonts, XVR, commandline.txt, the client and its libraries), with the
// client's settings and data in folders of its own and, with `trace`, the
// client's step trace on its standard output; with `realm`, the sample
// realm serving it on port 3724 of a loopback address of this process's
// own until the end, its realm list pointing there.
struct Install {
    fs::path root;
    fs::path client;
    pid_t realm = -1;
    bool ready = false;
    std::string why;

    // `characters`, when given, is the realm's characters file at its start.
    Install(bool trace, bool withRealm, const char* realmProgram = nullptr, const std::string& characters = {}) {
        fs::path sample = BuildDir() / "app";
        if (!fs::exists(sample / "client")) {
            why = "no client at <build>/app/client";
            return;
        }
        root = ClientBenchTempFolder("appbench");
        fs::path install = root / "install";
        fs::create_directories(install);
        for (const char* item : {"Data", "Fonts", "XVR", "commandline.txt"}) {
            if (fs::exists(sample / item)) {
                fs::copy(sample / item, install / item, fs::copy_options::recursive);
            }
        }
        for (const fs::directory_entry& e : fs::directory_iterator(sample)) {
            if (e.path().extension() == ".so") {
                fs::copy_file(e.path(), install / e.path().filename());
            }
        }
        client = install / "client";
        fs::copy_file(sample / "client", client);
        if (trace) {
            fs::create_directories(root / "config/vaelmoor");
            std::ofstream(root / "config/vaelmoor/com.korvesta.Internal.prefs")
                << "#Current User\\Internal\\OutputDebugString\n1\n";
        }
        if (!characters.empty()) {
            std::ofstream(Characters()) << characters;
        }
        if (withRealm && (realmProgram == nullptr || !StartRealm(realmProgram))) {
            why = "the sample realm did not start";
            return;
        }
        ready = true;
    }
    ~Install() {
        StopRealm();
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    void StopRealm() {
        if (realm > 0) {
            kill(realm, SIGTERM);
            int status = 0;
            waitpid(realm, &status, 0);
            realm = -1;
        }
    }

    // The realm's characters file.
    fs::path Characters() const { return root / "characters.txt"; }

    // The realm on port 3724 of the first loopback address of a range of
    // this process's own where it comes up.
    bool StartRealm(const char* program) {
        const int first = 16 + int(getpid() % 200);
        const fs::path out = root / "realm.txt";
        for (int i = 0; i < 32; ++i) {
            const std::string host = "127.0.0." + std::to_string(2 + (first + i) % 250);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                return false;
            }
            realm = Spawn({program, "--host", host, "--port", "3724", "--characters", Characters().string()}, {}, fd);
            close(fd);
            if (realm < 0) {
                return false;
            }
            const uint64_t limit = NowUs() + 30000000ull;
            bool up = false;
            for (;;) {
                int status = 0;
                if (waitpid(realm, &status, WNOHANG) == realm) {
                    realm = -1;
                    break;
                }
                std::ifstream in(out);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("samplerealm: ready on ") != std::string::npos) {
                    up = true;
                    break;
                }
                if (NowUs() > limit) {
                    break;
                }
                usleep(20000);
            }
            if (up) {
                std::ofstream(root / "install/XVR/realmlist.xvr") << "SET realmList \"" << host << "\"\n";
                return true;
            }
            StopRealm();
        }
        return false;
    }

    // The client's own variables: its settings and data folders, and more.
    std::vector<std::string> Env(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (root / "config").string(),
                                        "XDG_DATA_HOME=" + (root / "data").string()};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
};

// The median of a list of figures (which it sorts).
inline double Median(std::vector<double>& figures) {
    if (figures.empty()) {
        return 0.0;
    }
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

}  // namespace appbench

#endif
