// The first frame of the world after entering it. The client starts on the
// sample install against the sample realm, whose account has one character
// of ours standing at the sample map's start; a library preloaded into it
// (FrameWatch.cpp) logs in, waits for the character screen, writes
// "entering" and clicks the enter-world button, and from then on writes
// the quads of each frame it shows, each line with the process's CPU time
// (CpuLine.h). One untimed start first counts the first world frame's
// pixels too (an occlusion query's samples), and one untimed bare run
// checks its own count against it: a timed run opens no query, as the
// software renderer draws far slower while one is open. Ours is the
// client's CPU time from "entering" to the frame it traces as its first
// world frame once the loading screen is gone (the world request to the
// realm, the game's start-up steps, the game interface, the map, the
// objects and the loading screen's progress frames, then one frame of all
// of it, finished by the renderer), and its resident memory then. Against:
// - app/first_world_frame: the bare SDL program (AppBench.h), its whole
//   process's CPU time from its start to its one presented frame, drawing
//   as many textured quads as the client's first world frame drew over as
//   many pixels, counted by the same query;
// - worldframe/first_frame: the world scene alone, this binary started as a
//   program that opens the client's kind of device and the install's data
//   archives, then from "loading" loads the sample map at the same start
//   and draws, finishes and presents one frame of it from behind the start
//   (update, cull, terrain, liquids, buildings, sky), its textures read
//   first: its CPU time from "loading" to the frame. Before "loading" its
//   device has presented one frame of the interface's draws, as the
//   client's has (many) when it enters;
// - worldframe/resident_memory: that program's resident memory after its
//   frame, against the client's at its first world frame.
// CPU time leaves out what other programs of a loaded machine take. The
// three take turns, eleven rounds; the lines are the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppBench.h"
#include "BenchDevice.h"
#include "preload/CpuLine.h"
#include "archive/Archive.h"
#include "archive/QFile.h"
#include "gx/Gx.h"
#include "textures/Textures.h"
#include "world/World.h"

namespace {

constexpr const char* kSceneFlag = "APP_BENCH_WORLD_SCENE";
// The sample realm's one account, and our character on the sample map
// (record 2, zone 12) at its start before the hall.
constexpr const char* kAccount = "newcomer welcome";
constexpr const char* kCharacters = "character 77 Tamsin 1 1 1 0 0 0 0 0 0 12 2 16200 16990 36.5\n";
const C3Vector kStart(16200.0f, 16990.0f, 36.5f);

constexpr int kRounds = 11;

// The world scene alone: never returns.
[[noreturn]] void SceneProgram(const char* install) {
    if (BenchDevice() != nullptr) {
        QFile::SetBasePath((std::string(install) + "/").c_str());
        OpenArchives();
        AsyncFileReadInitialize();
        TextureInitialize();
        CWorld::Initialize();
        // The client enters the world from the character screen, its
        // device long drawing: this device draws and presents an
        // interface's frame first, so that the renderer's own start is not
        // charged to the world's first frame.
        GxSceneClear(3);
        GxuDevicePrepareInterfaceDraws();
        GxScenePresent(3);
        BenchFinishFrame();
        cpuline::Say("worldscene: loading");
        if (CWorld::LoadMap("Fixture", 2, kStart, nullptr)) {
            for (int i = 0; i < 1000 && !TextureAllLoaded(); ++i) {
                AsyncFileReadWaitAll();
                AsyncFileReadPollHandler(nullptr, nullptr);
            }
            // The client's camera behind and above the character, which
            // faces along the map's x axis.
            const C3Vector target = kStart + C3Vector(0.0f, 0.0f, 1.5f);
            const C3Vector eye = kStart + C3Vector(-8.0f, 0.0f, 4.0f);
            C44Matrix view, proj;
            GxuXformCreateLookAtSgCompat(C3Vector(), target - eye, C3Vector(0.0f, 0.0f, 1.0f), view);
            GxuXformCreateProjection(1.2f, 800.0f / 600.0f, 0.2f, 400.0f, proj);
            GxXformSetView(view);
            GxXformSetProjection(proj);
            GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
            GxSceneClear(3);
            CWorld::SetUpdateTime(0.016f, 16);
            CWorld::Update(eye, target, kStart);
            CWorld::SetEnvironment();
            CWorld::Render();
            CWorld::RenderFootprints();
            CWorld::RenderAlpha();
            CWorld::RenderAlphaWater();
            GxScenePresent(3);
            BenchFinishFrame();
            cpuline::Say("drawn");
        }
    }
    for (;;) {
        pause();
    }
}

const int s_bareProgram = appbench::BareProgramIfAsked();

appbench::Install& TheInstall() {
    (void)s_bareProgram;
    static appbench::Install install(true, true, SAMPLEREALM_PROGRAM, kCharacters);
    return install;
}

struct Entered {
    double ms = 0.0;
    long quads = 0;
    long pixels = 0;
    long residentKb = 0;
};

// One start of the client into the world; with `count`, its frames'
// pixels are counted.
bool ClientIntoWorld(Entered* out, bool count = false) {
    appbench::Install& install = TheInstall();
    double from = -1.0, at = -1.0;
    long quads = 0, pixels = 0;
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY,
                                    std::string("FRAME_WATCH_ENTER=") + kAccount};
    if (count) {
        env.push_back("FRAME_WATCH_PIXELS=1");
    }
    bool ok = appbench::RunWatching(
        {install.client.string()}, install.Env(env),
        [&](const appbench::Line& line, pid_t pid) {
            const std::string text = cpuline::Text(line.text);
            if (text == "framewatch: entering") {
                from = cpuline::Read(line.text);
            } else if (std::sscanf(text.c_str(), "framewatch: frame %ld quads, %ld pixels", &quads, &pixels) == 2) {
                at = cpuline::Read(line.text);
            } else if (line.text == "ClientGame: first world frame" && from >= 0.0 && at >= from) {
                out->ms = (at - from) * 1000.0;
                out->quads = quads;
                out->pixels = pixels;
                out->residentKb = appbench::ResidentKb(pid);
                return true;
            }
            return false;
        });
    return ok && out->quads > 0 && out->residentKb > 0;
}

// One run of the world scene alone: its CPU time from loading to its
// frame, and its memory then.
bool SceneFrame(double* ms, long* residentKb) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return false;
    }
    double from = -1.0;
    return appbench::RunWatching({self}, {std::string(kSceneFlag) + "=" + (TheInstall().root / "install").string()},
                                 [&](const appbench::Line& line, pid_t pid) {
                                     const std::string text = cpuline::Text(line.text);
                                     if (text == "worldscene: loading") {
                                         from = cpuline::Read(line.text);
                                     } else if (text == "drawn" && from >= 0.0) {
                                         *ms = (cpuline::Read(line.text) - from) * 1000.0;
                                         *residentKb = appbench::ResidentKb(pid);
                                         return true;
                                     }
                                     return false;
                                 }) &&
           *residentKb > 0;
}

void FirstWorldFrame(benchmark::State& state) {
    // Started as the world scene alone: the device and the world's tables
    // are made once the program's main has begun.
    if (const char* install = std::getenv(kSceneFlag)) {
        SceneProgram(install);
    }
    appbench::Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        return;
    }
    std::vector<double> ours, oursKb, bare, scene, sceneKb;
    // The first world frame's quads and pixels, and the bare program's own
    // count of the pixels its quads fill, from untimed runs.
    Entered counted;
    long barePixels = 0;
    if (!ClientIntoWorld(&counted, true) || counted.pixels <= 0) {
        state.SkipWithError("the client did not draw its first world frame");
        return;
    }
    const long quads = counted.quads, pixels = counted.pixels;
    if (!appbench::RunBare(quads, nullptr, pixels, &barePixels)) {
        state.SkipWithError("the SDL program did not draw");
        return;
    }
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Entered entered;
            if (!ClientIntoWorld(&entered)) {
                state.SkipWithError("the client did not draw its first world frame");
                return;
            }
            ours.push_back(entered.ms);
            oursKb.push_back(double(entered.residentKb));
            double bareCpu = -1.0;
            if (!appbench::RunBare(quads, nullptr, pixels, nullptr, &bareCpu) || bareCpu < 0.0) {
                state.SkipWithError("the SDL program did not draw");
                return;
            }
            bare.push_back(bareCpu * 1000.0);
            double ms = 0.0;
            long kb = 0;
            if (!SceneFrame(&ms, &kb)) {
                state.SkipWithError("the world scene did not draw");
                return;
            }
            scene.push_back(ms);
            sceneKb.push_back(double(kb));
        }
    }
    const double a = appbench::Median(ours), b = appbench::Median(bare), s = appbench::Median(scene);
    const double aKb = appbench::Median(oursKb), sKb = appbench::Median(sceneKb);
    ClientBenchReport("app/first_world_frame", a / b, 1.5);
    ClientBenchReport("worldframe/first_frame", a / s, 1.3);
    ClientBenchReport("worldframe/resident_memory", aKb / sKb, 1.3);
    char text[320];
    std::snprintf(text, sizeof text,
                  "ours %.0f ms of CPU to the first world frame (%ld quads, %ld pixels), the bare program %.0f ms "
                  "(%ld pixels), the world scene %.0f ms",
                  a, quads, pixels, b, barePixels, s);
    ClientBenchNote("app/first_world_frame", text);
    std::snprintf(text, sizeof text, "ours %.1f MB resident in the world, the world scene alone %.1f MB", aKb / 1024.0,
                  sKb / 1024.0);
    ClientBenchNote("worldframe/resident_memory", text);
}

}  // namespace

BENCHMARK(FirstWorldFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
