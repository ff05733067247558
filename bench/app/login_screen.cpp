// The client's start on the sample install, with its realm list pointing at
// the sample realm on loopback, from process start to the first frame that
// shows the login screen (its title), against a bare SDL program that opens
// the same kind of window and presents one frame drawing as many textured
// quads as the client's login frame drew. A small library preloaded into the
// client (FrameWatch.cpp) counts the quads and spots the title; the bare
// program is this binary started as a child. Each iteration is one start;
// the parent spins while it waits, so that the benchmark's clock and the
// wall clock agree.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/Platform.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kReferenceFlag = "APP_BENCH_LOGIN_QUADS";
constexpr const char* kDrawnMarker = "framewatch: login screen drawn, ";

// The reference program: runs instead of the benchmark when this binary is
// started with the number of quads to draw.
const int s_referenceChild = [] {
    const char* quadsText = std::getenv(kReferenceFlag);
    if (quadsText == nullptr) {
        return 0;
    }
    const int quads = std::max(1, std::min(100000, std::atoi(quadsText)));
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
        // Quads of a tenth of the window each, spread over it, as an
        // interface's panels, buttons and letters are.
        begin(kQuads);
        for (int q = 0; q < quads; ++q) {
            const float x = -1.0f + float((q * 37) % 180) / 100.0f;
            const float y = -1.0f + float((q * 53) % 180) / 100.0f;
            texCoord(0.0f, 0.0f);
            vertex(x, y);
            texCoord(1.0f, 0.0f);
            vertex(x + 0.2f, y);
            texCoord(1.0f, 1.0f);
            vertex(x + 0.2f, y + 0.2f);
            texCoord(0.0f, 1.0f);
            vertex(x, y + 0.2f);
        }
        end();
        finish();
        PlatformGLSwap(window);
    }
    const char drawn[] = "drawn\n";
    ssize_t written = write(STDOUT_FILENO, drawn, sizeof drawn - 1);
    (void)written;
    for (;;) {
        pause();
    }
}();

uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool Headless() { return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr; }

// Starts `words` with `extraEnv` added (replacing inherited variables of the
// same name), its standard output to `outFd` and its errors to /dev/null.
// Returns the process, or -1.
pid_t Spawn(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv, int outFd) {
    static const std::string s_childTemp = ClientBenchTempFolder("loginbench-tmp");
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

// Runs a program until its output holds `marker` and the line it starts is
// whole (with `rest`, the rest of that line), then ends it. False when it
// could not start, ended without the marker or went two minutes without it.
bool RunUntil(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv, const char* marker,
              std::string* rest = nullptr) {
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
    std::string seen;
    bool found = false;
    const uint64_t limit = NowMs() + 120000;
    while (NowMs() < limit) {
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            size_t at = seen.find(marker);
            if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
                found = true;
                if (rest != nullptr) {
                    size_t from = at + std::strlen(marker);
                    *rest = seen.substr(from, seen.find('\n', at) - from);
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

fs::path BuildDir() {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return {};
    }
    return fs::path(self).parent_path().parent_path();  // <build>/bench/bench_app_login_screen
}

// A copy of the sample install with the client in it, its realm list at a
// sample realm of its own on a loopback address, which runs until the end.
struct Install {
    fs::path root;
    fs::path client;
    pid_t realm = -1;
    bool ready = false;
    std::string why;

    Install() {
        (void)s_referenceChild;
        fs::path build = BuildDir();
        fs::path sample = build / "app";
        if (!fs::exists(sample / "client")) {
            why = "no client at <build>/app/client";
            return;
        }
        root = ClientBenchTempFolder("loginbench");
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
        if (!StartRealm()) {
            why = "the sample realm did not start";
            return;
        }
        ready = true;
    }
    ~Install() {
        if (realm > 0) {
            kill(realm, SIGTERM);
            int status = 0;
            waitpid(realm, &status, 0);
        }
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }

    // The realm on port 3724 of the first loopback address of a range of
    // this process's own where it comes up.
    bool StartRealm() {
        const int first = 16 + int(getpid() % 200);
        const fs::path out = root / "realm.txt";
        for (int i = 0; i < 32; ++i) {
            const std::string host = "127.0.0." + std::to_string(2 + (first + i) % 250);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                return false;
            }
            realm = Spawn({SAMPLEREALM_PROGRAM, "--host", host, "--port", "3724", "--characters",
                           (root / "characters.txt").string()},
                          {}, fd);
            close(fd);
            if (realm < 0) {
                return false;
            }
            const uint64_t limit = NowMs() + 30000;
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
                if (NowMs() > limit) {
                    break;
                }
                usleep(20000);
            }
            if (up) {
                std::ofstream(root / "install/XVR/realmlist.xvr") << "SET realmList \"" << host << "\"\n";
                return true;
            }
            if (realm > 0) {
                kill(realm, SIGKILL);
                int status = 0;
                waitpid(realm, &status, 0);
                realm = -1;
            }
        }
        return false;
    }

    std::vector<std::string> Env() const {
        return {"XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string(),
                std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY};
    }
};

Install& TheInstall() {
    static Install install;
    return install;
}

// One start of the client to its login frame; the quads that frame drew.
bool ClientToLogin(int* quads) {
    Install& install = TheInstall();
    std::string rest;
    if (!RunUntil({install.client.string()}, install.Env(), kDrawnMarker, &rest)) {
        return false;
    }
    *quads = std::atoi(rest.c_str());
    return *quads > 0;
}

// The quads of the client's login frame, from one untimed start.
int LoginQuads() {
    static int s_quads = [] {
        int quads = 0;
        return TheInstall().ready && ClientToLogin(&quads) ? quads : 0;
    }();
    return s_quads;
}

void Client(benchmark::State& state) {
    Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        return;
    }
    if (LoginQuads() == 0) {
        state.SkipWithError("the client did not draw its login screen");
        return;
    }
    for (auto _ : state) {
        int quads = 0;
        if (!ClientToLogin(&quads)) {
            state.SkipWithError("the client did not draw its login screen");
            return;
        }
    }
    state.counters["quads"] = double(LoginQuads());
}

void BareSdl(benchmark::State& state) {
    char self[4096];
    const int quads = TheInstall().ready ? LoginQuads() : 0;
    if (quads == 0 || !PlatformExecutablePath(self, sizeof self)) {
        state.SkipWithError("no quad count of the client's login frame");
        return;
    }
    for (auto _ : state) {
        if (!RunUntil({self}, {std::string(kReferenceFlag) + "=" + std::to_string(quads)}, "drawn")) {
            state.SkipWithError("the SDL program did not draw");
            return;
        }
    }
}

}  // namespace

// Single starts swing by a factor of two on a loaded machine: the line is
// the ratio of the median of five runs of each side.
CLIENT_BENCH_PAIR_MEDIAN("app/login_screen", 1.5, 5, Client, BareSdl);
