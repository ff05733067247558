#ifndef BENCH_APP_APPBENCH_H
#define BENCH_APP_APPBENCH_H

// What the client-program benchmarks share: a copy of the sample install
// with the client in it (and, when asked, the sample realm serving it on a
// loopback address of its own), child processes started with variables of
// their own and read until a line comes, and the bare SDL program they are
// measured against, which is the benchmark binary itself started again with
// APP_BENCH_BARE_QUADS (and APP_BENCH_BARE_PIXELS) set: it opens the kind of
// window the client's graphics device opens, polls its events once, and
// presents one frame that draws that many textured quads over that many
// pixels.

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
#include "platform/Platform.h"
#include "preload/CpuLine.h"

extern char** environ;

namespace appbench {

namespace fs = std::filesystem;

constexpr const char* kBareQuads = "APP_BENCH_BARE_QUADS";
constexpr const char* kBarePixels = "APP_BENCH_BARE_PIXELS";
constexpr const char* kBareCount = "APP_BENCH_BARE_COUNT";
constexpr long kMostBareQuads = 4000000;

inline uint64_t NowUs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

inline bool Headless() { return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr; }

// The bare program's body: never returns (it waits to be ended, so that its
// memory can be read). The window is the client's default: an OpenGL
// drawable of 800 x 600 with its compatibility-profile context. The frame is
// cleared and draws `quads` quads with one small texture and blending on,
// spread over the window as an interface's panels, buttons and letters are,
// then is finished and presented; "drawn P pixels cpu S" is printed, with
// the pixels its occlusion query counted (the samples that passed; -1 when
// not asked to count: a timed run draws without one, as the software
// renderer draws far slower while a query is open) and the process's CPU
// seconds then (CpuLine.h). With `pixels` above 0 the quads
// share that many pixels between them (each of about pixels / quads, laid
// on whole pixels), so that the frame fills what the measured frame fills;
// otherwise each is a tenth of the window's width and height.
[[noreturn]] inline void BareProgram(long quads, long pixels = 0, bool count = false) {
    quads = std::max(1L, std::min(kMostBareQuads, quads));
    PlatformVideoInitialize();
    PlatformGLRequest request = {};
    request.title = "Vaelmoor";
    request.x = INT32_MIN;
    request.y = INT32_MIN;
    request.width = 800;
    request.height = 600;
    request.colorBits = 24;
    request.depthBits = 24;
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
    using Float2Fn = void (*)(float, float);
    using VoidFn = void (*)();
    using QueryFn = void (*)(unsigned, unsigned);
    using ResultFn = void (*)(unsigned, unsigned, unsigned*);
    auto clearColor = reinterpret_cast<ClearColorFn>(PlatformGLGetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(PlatformGLGetProcAddress("glClear"));
    auto enable = reinterpret_cast<EnumFn>(PlatformGLGetProcAddress("glEnable"));
    auto genTextures = reinterpret_cast<GenFn>(PlatformGLGetProcAddress("glGenTextures"));
    auto bindTexture = reinterpret_cast<BindFn>(PlatformGLGetProcAddress("glBindTexture"));
    auto texImage = reinterpret_cast<TexImageFn>(PlatformGLGetProcAddress("glTexImage2D"));
    auto texParam = reinterpret_cast<TexParamFn>(PlatformGLGetProcAddress("glTexParameteri"));
    auto begin = reinterpret_cast<EnumFn>(PlatformGLGetProcAddress("glBegin"));
    auto texCoord = reinterpret_cast<Float2Fn>(PlatformGLGetProcAddress("glTexCoord2f"));
    auto vertex = reinterpret_cast<Float2Fn>(PlatformGLGetProcAddress("glVertex2f"));
    auto end = reinterpret_cast<VoidFn>(PlatformGLGetProcAddress("glEnd"));
    auto finish = reinterpret_cast<VoidFn>(PlatformGLGetProcAddress("glFinish"));
    auto genQueries = reinterpret_cast<GenFn>(PlatformGLGetProcAddress("glGenQueries"));
    auto beginQuery = reinterpret_cast<QueryFn>(PlatformGLGetProcAddress("glBeginQuery"));
    auto endQuery = reinterpret_cast<EnumFn>(PlatformGLGetProcAddress("glEndQuery"));
    auto queryResult = reinterpret_cast<ResultFn>(PlatformGLGetProcAddress("glGetQueryObjectuiv"));
    long counted = -1;
    if (window != nullptr && clearColor != nullptr && clear != nullptr && enable != nullptr && genTextures != nullptr &&
        bindTexture != nullptr && texImage != nullptr && texParam != nullptr && begin != nullptr &&
        texCoord != nullptr && vertex != nullptr && end != nullptr && finish != nullptr) {
        constexpr unsigned kSamplesPassed = 0x8914, kQueryResult = 0x8866;
        unsigned query = 0;
        const bool counting = count && genQueries != nullptr && beginQuery != nullptr && endQuery != nullptr &&
                              queryResult != nullptr;
        if (counting) {
            genQueries(1, &query);
            beginQuery(kSamplesPassed, query);
        }
        clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clear(0x00004000u | 0x00000100u);  // colour and depth
        constexpr unsigned kTexture2d = 0x0DE1, kRgba = 0x1908, kUnsignedByte = 0x1401, kQuads = 0x0007;
        constexpr unsigned kMinFilter = 0x2801, kLinear = 0x2601, kBlend = 0x0BE2;
        uint32_t texels[16];
        for (uint32_t i = 0; i < 16; ++i) {
            texels[i] = 0xFF000000u | (i * 0x00101010u);
        }
        unsigned texture = 0;
        genTextures(1, &texture);
        bindTexture(kTexture2d, texture);
        texParam(kTexture2d, kMinFilter, int(kLinear));
        texImage(kTexture2d, 0, int(kRgba), 4, 4, 0, kRgba, kUnsignedByte, texels);
        enable(kTexture2d);
        enable(kBlend);
        // Each quad's size in pixels: a tenth of the window's width and
        // height, or its share of the pixels, its height the share's square
        // root (no taller than the window) and its width what keeps the
        // running sum on the pixels.
        long w = 80, h = 60;
        if (pixels > 0) {
            h = std::max(1L, std::min(600L, long(std::sqrt(double(std::max(1L, pixels / quads))))));
        }
        // Whole pixels: a corner on a pixel's edge covers exactly w x h.
        auto nx = [](long x) { return -1.0f + float(x) / 400.0f; };
        auto ny = [](long y) { return -1.0f + float(y) / 300.0f; };
        long laid = 0;
        begin(kQuads);
        for (long q = 0; q < quads; ++q) {
            if (pixels > 0) {
                const long want = long(double(pixels) * double(q + 1) / double(quads)) - laid;
                w = std::max(1L, std::min(800L, (want + h / 2) / h));
                laid += w * h;
            }
            const long x = pixels > 0 ? (q * 37 * 7) % (800 - w + 1) : (q * 37) % 180 * 4;
            const long y = pixels > 0 ? (q * 53 * 5) % (600 - h + 1) : (q * 53) % 180 * 3;
            texCoord(0.0f, 0.0f);
            vertex(nx(x), ny(y));
            texCoord(1.0f, 0.0f);
            vertex(nx(x + w), ny(y));
            texCoord(1.0f, 1.0f);
            vertex(nx(x + w), ny(y + h));
            texCoord(0.0f, 1.0f);
            vertex(nx(x), ny(y + h));
        }
        end();
        if (counting) {
            endQuery(kSamplesPassed);
            unsigned samples = 0;
            queryResult(query, kQueryResult, &samples);
            counted = long(samples);
        }
        finish();
        PlatformGLSwap(window);
    }
    char drawn[64];
    std::snprintf(drawn, sizeof drawn, "drawn %ld pixels", counted);
    cpuline::Say(drawn);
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
        BareProgram(std::atol(quads), pixels != nullptr ? std::atol(pixels) : 0, std::getenv(kBareCount) != nullptr);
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

// Runs a program until a line holds `marker` (with `rest`, the rest of that
// line after it; with `residentKb`, the program's resident memory then).
inline bool RunUntil(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv,
                     const char* marker, std::string* rest = nullptr, long* residentKb = nullptr) {
    return RunWatching(words, extraEnv, [&](const Line& line, pid_t pid) {
        const size_t at = line.text.find(marker);
        if (at == std::string::npos) {
            return false;
        }
        if (rest != nullptr) {
            *rest = line.text.substr(at + std::strlen(marker));
        }
        if (residentKb != nullptr) {
            *residentKb = ResidentKb(pid);
        }
        return true;
    });
}

// This benchmark binary, started again as the bare program drawing `quads`
// quads, until it has presented its frame; its resident memory then.
// With `pixels`, its quads fill that many pixels; with `counted` its query
// counts them (a run to check, not to time) and `counted` gets the count;
// `cpuSeconds` gets its CPU time at the frame.
inline bool RunBare(long quads, long* residentKb = nullptr, long pixels = 0, long* counted = nullptr,
                    double* cpuSeconds = nullptr) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return false;
    }
    std::string rest;
    std::vector<std::string> env = {std::string(kBareQuads) + "=" + std::to_string(quads),
                                    std::string(kBarePixels) + "=" + std::to_string(pixels)};
    if (counted != nullptr) {
        env.push_back(std::string(kBareCount) + "=1");
    }
    if (!RunUntil({self}, env, "drawn ", &rest, residentKb)) {
        return false;
    }
    if (counted != nullptr) {
        *counted = std::atol(rest.c_str());
    }
    if (cpuSeconds != nullptr) {
        *cpuSeconds = cpuline::Read(rest);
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
