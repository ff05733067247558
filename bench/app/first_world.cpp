// The first frame of the world after entering it. The client starts on the
// sample install against the sample realm, whose account has one character
// of ours standing at the sample map's start; a library preloaded into it
// (FrameWatch.cpp) logs in, waits for the character screen, writes
// "entering" and clicks the enter-world button, and from then on writes
// the quads of each frame it shows, each line with the process's CPU time
// (CpuLine.h). The same watch is preloaded into the programs it is
// measured against. One untimed start first counts the first world
// frame's pixels too (an occlusion query's samples), and one untimed bare
// run checks its own count against it (within 16 pixels): a timed run
// opens no query, as the software renderer draws far slower while one is
// open. Ours is the client's CPU time from "entering", its context long
// current, to a world frame (the world request to the realm, the game's
// start-up steps, the game interface, the map, the objects and the loading
// screen's progress frames, then the frames of all of it, finished by the
// renderer), and its resident memory then. Against:
// - app/first_world_frame (a note with no target: a limit no client that
//   loads a world can meet): ours to the frame it traces as its first world
//   frame once the loading screen is gone, against the bare SDL program
//   (AppBench.h) from its context being made (the frame watch tells of
//   both) to its one presented frame, drawing as many textured quads as
//   that frame of ours drew over as many pixels: both spans start from a
//   current context, neither counts a process's start or its window;
// - worldframe/first_frame: ours to the first world frame it traces as
//   drawn with every texture already in, against the world scene alone,
//   this binary started as a program that opens the client's kind of
//   device and the install's data archives, then from "loading" loads the
//   sample map at the same start, waits until every texture is in and
//   draws, finishes and presents one frame of it from behind the start
//   (update, cull, terrain, liquids, buildings, sky): its CPU time from
//   "loading" to the frame. Both stop at the same point of the load, the
//   first frame drawn with every texture in. Before "loading" its device
//   has presented one frame of the interface's draws, as the client's has
//   (many) when it enters;
// - worldframe/resident_memory: that program's resident memory after its
//   frame, against the client's at its first world frame;
// - worldframe/idle_frame_vsync (a note with no target: the scene's view is
//   not the client's, and no swap here waits on the vertical sync): the
//   idle world, nothing in it changing:
//   ours' CPU per presented frame over the 20 frames after the ten that
//   follow its first frame with every texture in, its display format's
//   vertical sync on as a player's is by default ("gxVSync" 1), against
//   the world scene alone drawing, finishing and presenting the same view
//   over 20 frames with its swap interval at 1 too;
// - worldframe/first_frame_hitch: ours against itself, the same view: the
//   CPU of the first two world frames the loading screen no longer covers
//   (from the line of the loading screen's last frame to the second one's),
//   over that of two of the idle frames above (twice their mean over the
//   20), in the same start; the line is the median over the timed starts.
//   What the world does on first showing a view that it does not on
//   showing it again (textures and models coming in, caches filling) is
//   the hitch a player sees on entering.
// CPU time leaves out what other programs of a loaded machine take. The
// three take turns, eleven rounds, a different one first each round; the
// lines are the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppBench.h"
#include "BenchDevice.h"
#include "BenchWorld.h"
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

// Ours' CPU seconds from "entering" to its first world frame drawn with
// every texture in, one for each timed start.
std::vector<double> s_oursTexturesIn;
// The idle world's frames: ten let settle after the first with every
// texture in, then the CPU per frame over the next ones, of ours (one
// figure per timed start) and of the world scene alone.
constexpr int kSettleFrames = 10;
constexpr int kIdleFrames = 20;
std::vector<double> s_oursIdle;
// Of each timed start, the CPU of its first two world frames the loading
// screen no longer covers over that of two of its idle frames after (twice
// their mean over the idle frames above).
std::vector<double> s_oursHitch, s_oursHitchSeconds;

// One frame of the world scene from `eye`, drawn, presented and finished.
void DrawSceneFrame(const C3Vector& eye, const C3Vector& target, uint32_t timeMs) {
    GxSceneClear(3);
    BenchDrawWorldScene(eye, target, kStart, timeMs);
    GxScenePresent(3);
    BenchFinishFrame();
}

// The world scene alone: never returns.
[[noreturn]] void SceneProgram(const char* install) {
    if (BenchDevice() != nullptr) {
        QFile::SetBasePath((std::string(install) + "/").c_str());
        OpenArchives();
        AsyncFileReadInitialize();
        TextureInitialize();
        CWorldParam::Initialize();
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
            DrawSceneFrame(eye, target, 16);
            cpuline::Say("drawn");
            // The idle world: the same view drawn again each frame, each
            // swap waiting for the display's vertical sync.
            PlatformGLSetSwapInterval(1);
            for (int frame = 0; frame <= kSettleFrames + kIdleFrames; ++frame) {
                DrawSceneFrame(eye, target, 16u * uint32_t(frame + 2));
                if (frame >= kSettleFrames) {
                    cpuline::Say("worldscene: idle frame");
                }
            }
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

// One start of the client into the world, the frame watch preloaded; with
// `count`, its frames' pixels are counted. Its first world frame's quads
// and pixels, its CPU seconds from "entering" to that frame, and its
// resident memory then; a timed start keeps its CPU seconds to its first
// world frame with every texture in too (s_oursTexturesIn).
bool ClientIntoWorld(bool count, appbench::Presented* out, long* residentKb) {
    appbench::Install& install = TheInstall();
    double from = -1.0;
    appbench::Presented frame;
    bool framed = false, first = false;
    int afterIn = -1;  // frames since the first with every texture in
    double idleFrom = 0.0;
    // The CPU at the line of the last world frame and of the one before it;
    // from the end of the frame before the first visible one, and that
    // frame's and the next one's CPU once both have come.
    double lastCpu = -1.0, beforeCpu = -1.0, hitchFrom = -1.0, hitch = -1.0;
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY,
                                    std::string("FRAME_WATCH_ENTER=") + kAccount};
    if (count) {
        env.push_back(appbench::kWatchPixels);
    }
    bool ok =
        appbench::RunWatching({install.client.string()}, install.Env(env), [&](const appbench::Line& line, pid_t pid) {
            if (appbench::ReadContextMade(line.text, &frame)) {
                return false;  // the window's bits, compared with the bare program's
            }
            if (cpuline::Text(line.text) == appbench::kEntering) {
                framed = false;
                lastCpu = beforeCpu = -1.0;
                cpuline::Read(line.text, &from);
            } else if (appbench::ReadPresented(line.text, appbench::kWorldFrame, &frame)) {
                framed = true;
                beforeCpu = lastCpu;
                lastCpu = frame.cpu;
                if (hitchFrom >= 0.0 && hitch < 0.0) {
                    hitch = frame.cpu - hitchFrom;  // the second visible frame is in
                }
                if (afterIn >= 0 && ++afterIn >= kSettleFrames) {
                    if (afterIn == kSettleFrames) {
                        idleFrom = frame.cpu;
                    } else if (afterIn == kSettleFrames + kIdleFrames) {
                        const double idle = (frame.cpu - idleFrom) / kIdleFrames;
                        s_oursIdle.push_back(idle);
                        if (hitch > 0.0 && idle > 0.0) {
                            s_oursHitch.push_back(hitch / (2.0 * idle));
                            s_oursHitchSeconds.push_back(hitch);
                        }
                        return true;
                    }
                }
            } else if (line.text == "ClientGame: first world frame" && from >= 0.0 && framed && frame.cpu >= from) {
                *out = frame;
                out->cpu = frame.cpu - from;
                *residentKb = appbench::ResidentKb(pid);
                first = true;
                if (beforeCpu >= from) {
                    hitchFrom = beforeCpu;  // the loading screen's last frame ended there
                }
                return count;
            } else if (line.text == "ClientGame: world frame with every texture in" && first && frame.cpu >= from) {
                s_oursTexturesIn.push_back(frame.cpu - from);
                afterIn = 0;
            }
            return false;
        });
    return ok && out->quads > 0 && *residentKb > 0;
}

// One run of the world scene alone, with the frame watch preloaded as it
// is into the client (telling of the scene's first, interface frame only):
// its CPU seconds from loading to its frame, its memory then, and its CPU
// seconds per idle frame after.
bool SceneFrame(double* seconds, long* residentKb, double* idle) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return false;
    }
    double from = -1.0, idleFrom = -1.0;
    int idleFrames = -1;
    return appbench::RunWatching({self},
                                 {std::string(kSceneFlag) + "=" + (TheInstall().root / "install").string(),
                                  std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY, appbench::kWatchFirst},
                                 [&](const appbench::Line& line, pid_t pid) {
                                     const std::string text = cpuline::Text(line.text);
                                     double at = 0.0;
                                     if (text == "worldscene: loading") {
                                         cpuline::Read(line.text, &from);
                                     } else if (text == "drawn" && from >= 0.0 && cpuline::Read(line.text, &at)) {
                                         *seconds = at - from;
                                         *residentKb = appbench::ResidentKb(pid);
                                     } else if (text == "worldscene: idle frame" && cpuline::Read(line.text, &at)) {
                                         if (++idleFrames == 0) {
                                             idleFrom = at;
                                         } else if (idleFrames == kIdleFrames) {
                                             *idle = (at - idleFrom) / kIdleFrames;
                                             return true;
                                         }
                                     }
                                     return false;
                                 }) &&
           *residentKb > 0;
}

void Failed(const std::string& why) {
    ClientBenchFailed("app/first_world_frame", 1.5, why);
    ClientBenchFailed("worldframe/first_frame", 1.3, why);
    ClientBenchFailed("worldframe/resident_memory", 1.3, why);
    ClientBenchFailed("worldframe/idle_frame_vsync", 1.3, why);
    ClientBenchFailed("worldframe/first_frame_hitch", 1.5, why);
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
        Failed(install.why);
        return;
    }
    // The first world frame's quads and pixels, and the bare program's own
    // count of the pixels its quads fill, from untimed runs; then each
    // round one timed start of each of the three, the first of them a
    // different one each round.
    appbench::Turns turns;
    std::vector<double> scene, sceneKb, sceneIdle;
    const appbench::ClientStart client = ClientIntoWorld;
    bool ok = appbench::CountFrame(FRAME_WATCH_LIBRARY, client, &turns);
    for (auto _ : state) {
        for (int round = 0; ok && round < kRounds; ++round) {
            for (int turn = 0; ok && turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                if (side == 0) {
                    ok = appbench::TimeClient(client, &turns);
                } else if (side == 1) {
                    ok = appbench::TimeBare(FRAME_WATCH_LIBRARY, &turns, true);
                } else {
                    double seconds = 0.0, idle = 0.0;
                    long kb = 0;
                    ok = SceneFrame(&seconds, &kb, &idle);
                    scene.push_back(seconds);
                    sceneIdle.push_back(idle);
                    sceneKb.push_back(double(kb));
                    if (!ok) {
                        turns.failed = "the world scene did not draw";
                    }
                }
            }
        }
    }
    if (!ok) {
        state.SkipWithError(turns.failed.c_str());
        Failed(turns.failed);
        return;
    }
    const double a = appbench::Median(turns.ours), b = appbench::Median(turns.bare), s = appbench::Median(scene);
    const double aIn = appbench::Median(s_oursTexturesIn);
    const double aIdle = appbench::Median(s_oursIdle), sIdle = appbench::Median(sceneIdle);
    const double aKb = appbench::Median(turns.oursKb), sKb = appbench::Median(sceneKb);
    char text[480];
    // A limit, not a peer: no client that loads a world draws its first
    // frame as the bare program draws its quads in one state.
    std::snprintf(text, sizeof text, "ratio %.3f (note, no target)", a / b);
    ClientBenchNote("app/first_world_frame", text);
    ClientBenchReport("worldframe/first_frame", aIn / s, 1.3);
    ClientBenchReport("worldframe/resident_memory", aKb / sKb, 1.3);
    // The world scene's idle view is not the client's (its own far clip, no
    // unit, interface or minimap), and no swap here waits on the vertical
    // sync: the line shows the idle frame's CPU beside it, unjudged.
    std::snprintf(text, sizeof text, "ratio %.3f (note, no target)", sIdle > 0.0 ? aIdle / sIdle : 0.0);
    ClientBenchNote("worldframe/idle_frame_vsync", text);
    if (s_oursHitch.empty()) {
        ClientBenchFailed("worldframe/first_frame_hitch", 1.5, "no start showed two world frames and its idle ones");
    } else {
        ClientBenchReport("worldframe/first_frame_hitch", appbench::Median(s_oursHitch), 1.5);
        std::snprintf(text, sizeof text,
                      "CPU of the first two world frames shown: ours %.0f ms, two of its idle frames %.0f ms",
                      appbench::Median(s_oursHitchSeconds) * 1000.0, 2.0 * aIdle * 1000.0);
        ClientBenchNote("worldframe/first_frame_hitch", text);
    }
    std::snprintf(text, sizeof text,
                  "ours %.0f ms of CPU to the first world frame (%ld quads, %ld pixels; timed frames' quads at most "
                  "%ld apart), the bare program %.0f ms from its context (%ld pixels); ours %.0f ms to the first "
                  "frame with every texture in, the world scene %.0f ms",
                  a * 1000.0, turns.client.quads, turns.client.pixels, turns.quadsApart, b * 1000.0, turns.barePixels,
                  aIn * 1000.0, s * 1000.0);
    ClientBenchNote("app/first_world_frame", text);
    std::snprintf(text, sizeof text, "ours %.1f MB resident in the world, the world scene alone %.1f MB", aKb / 1024.0,
                  sKb / 1024.0);
    ClientBenchNote("worldframe/resident_memory", text);
    std::snprintf(text, sizeof text,
                  "CPU per presented frame of the idle world, vertical sync on: ours %.1f ms, the world scene alone "
                  "%.1f ms",
                  aIdle * 1000.0, sIdle * 1000.0);
    ClientBenchNote("worldframe/idle_frame_vsync", text);
}

}  // namespace

BENCHMARK(FirstWorldFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
