// Start-up of the client program on the sample install, from process start
// to the first idle event of the client context (its debug trace line),
// against a bare SDL program that opens the same kind of window (an OpenGL
// window of the client's default size with its context), polls once and
// presents one frame that draws a textured quad. Both run as child processes
// of this benchmark; each iteration is one start. The parent spins while it
// waits, so that the benchmark's clock and the wall clock agree. And the
// resident memory of each at its first presented frame (the client's "first
// frame" trace line), the median of three starts each.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/Platform.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kReferenceFlag = "APP_BENCH_REFERENCE_CHILD";

// The reference program: runs instead of the benchmark when this binary is
// started as the reference child. Only SDL, through the platform layer.
const int s_referenceChild = [] {
    if (std::getenv(kReferenceFlag) == nullptr) {
        return 0;
    }
    PlatformVideoInitialize();
    // The same kind of window the client's graphics device opens: an OpenGL
    // drawable with its compatibility-profile context.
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
    const char line[] = "polled\n";
    ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
    // The first frame: cleared, one textured quad drawn (the least any frame
    // of an interface draws, which starts the driver's shader compiler as the
    // client's first frame does) and presented.
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned);
    using EnumFn = void (*)(unsigned);
    using GenFn = void (*)(int, unsigned*);
    using BindFn = void (*)(unsigned, unsigned);
    using TexImageFn = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    using TexParamFn = void (*)(unsigned, unsigned, int);
    using Float2Fn = void (*)(float, float);
    using VoidFn = void (*)();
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
    if (window != nullptr && clearColor != nullptr && clear != nullptr && enable != nullptr && genTextures != nullptr &&
        bindTexture != nullptr && texImage != nullptr && texParam != nullptr && begin != nullptr &&
        texCoord != nullptr && vertex != nullptr && end != nullptr && finish != nullptr) {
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
        begin(kQuads);
        texCoord(0.0f, 0.0f);
        vertex(-0.5f, -0.5f);
        texCoord(1.0f, 0.0f);
        vertex(0.5f, -0.5f);
        texCoord(1.0f, 1.0f);
        vertex(0.5f, 0.5f);
        texCoord(0.0f, 1.0f);
        vertex(-0.5f, 0.5f);
        end();
        finish();
        PlatformGLSwap(window);
    }
    const char frame[] = "first frame\n";
    written = write(STDOUT_FILENO, frame, sizeof frame - 1);
    (void)written;
    // Waits to be ended, so that its memory can be read.
    for (;;) {
        pause();
    }
}();

fs::path BuildDir() {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return {};
    }
    return fs::path(self).parent_path().parent_path();  // <build>/bench/bench_app_startup
}

// A copy of the sample install with the client in it and the step trace on.
struct Install {
    fs::path root;
    fs::path client;
    bool ready = false;

    Install() {
        (void)s_referenceChild;
        fs::path build = BuildDir();
        fs::path sample = build / "app";
        if (!fs::exists(sample / "client")) {
            return;
        }
        root = ClientBenchTempFolder("appbench");
        fs::path install = root / "install";
        fs::create_directories(install);
        for (const char* item : {"Data", "XVR", "commandline.txt"}) {
            if (fs::exists(sample / item)) {
                fs::copy(sample / item, install / item, fs::copy_options::recursive);
            }
        }
        client = install / "client";
        fs::copy_file(sample / "client", client);
        fs::create_directories(root / "config/vaelmoor");
        std::ofstream(root / "config/vaelmoor/com.korvesta.Internal.prefs")
            << "#Current User\\Internal\\OutputDebugString\n1\n";
        ready = true;
    }
    ~Install() {
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }
};

Install& TheInstall() {
    static Install install;
    return install;
}

bool Headless() { return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr; }

// The resident kilobytes of a running process, or -1.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Starts `program` with `extraEnv` added, reads its standard output until a
// line holds `marker`, then ends it; with `residentKb`, its resident memory
// when the marker came. False when it could not start or ended without the
// marker.
bool RunUntil(const fs::path& program, const std::vector<std::string>& extraEnv, const char* marker,
              long* residentKb = nullptr) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    // The children's own variables replace inherited ones of the same name
    // (the first of two entries is the one a program reads). Each child gets
    // a temporary folder of ours, removed at exit: the sound libraries leave
    // their runtime folders there.
    static const std::string s_childTemp = ClientBenchTempFolder("appbench-tmp");
    std::vector<std::string> added = extraEnv;
    added.push_back("TMPDIR=" + s_childTemp);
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string seen;
    bool found = false;
    for (;;) {
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            if (seen.find(marker) != std::string::npos) {
                found = true;
                if (residentKb != nullptr) {
                    *residentKb = ResidentKb(pid);
                }
                break;
            }
        } else if (n == 0) {
            break;  // it ended
        }
    }
    close(out[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return found;
}

void Client(benchmark::State& state) {
    Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError("no client at <build>/app/client");
        return;
    }
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (install.root / "config").string(),
                                    "XDG_DATA_HOME=" + (install.root / "data").string()};
    for (auto _ : state) {
        if (!RunUntil(install.client, env, "ClientContext: first idle")) {
            state.SkipWithError("the client did not reach its first idle event");
            return;
        }
    }
}

void BareSdl(benchmark::State& state) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        state.SkipWithError("no path of this program");
        return;
    }
    for (auto _ : state) {
        if (!RunUntil(self, {std::string(kReferenceFlag) + "=1"}, "polled")) {
            state.SkipWithError("the SDL program did not poll");
            return;
        }
    }
}

// Resident memory at the first frame, the client over the bare program.
void Resident(benchmark::State& state) {
    Install& install = TheInstall();
    char self[4096];
    if (!install.ready || !PlatformExecutablePath(self, sizeof self)) {
        state.SkipWithError("no client at <build>/app/client");
        return;
    }
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (install.root / "config").string(),
                                    "XDG_DATA_HOME=" + (install.root / "data").string()};
    std::vector<long> ours, bare;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            long a = -1, b = -1;
            if (!RunUntil(install.client, env, "ClientContext: first frame", &a) ||
                !RunUntil(self, {std::string(kReferenceFlag) + "=1"}, "first frame", &b) || a <= 0 || b <= 0) {
                state.SkipWithError("a program did not reach its first frame");
                return;
            }
            ours.push_back(a);
            bare.push_back(b);
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(bare.begin(), bare.end());
    long a = ours[ours.size() / 2], b = bare[bare.size() / 2];
    ClientBenchReport("app/startup_rss", double(a) / double(b), 1.3);
    char text[128];
    std::snprintf(text, sizeof text, "%.1f MB resident at the first frame, the bare program %.1f MB",
                  double(a) / 1024.0, double(b) / 1024.0);
    ClientBenchNote("app/startup_rss", text);
}

const int s_note = [] {
    ClientBenchNote("app/startup", std::string("children ") +
                                       (Headless() ? "on SDL's offscreen driver (no display)" : "on the display"));
    return 0;
}();

}  // namespace

// Single starts swing by a factor of two on a loaded machine: the line is
// the ratio of the median of five runs of each side.
CLIENT_BENCH_PAIR_MEDIAN("app/startup", 1.5, 5, Client, BareSdl);
BENCHMARK(Resident)->Iterations(1)->Unit(benchmark::kMillisecond);
