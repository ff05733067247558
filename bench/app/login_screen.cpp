// The client's start on the sample install, with its realm list pointing at
// the sample realm on loopback, to the first frame that shows the login
// screen (its title), against the bare SDL program (AppBench.h) to its one
// presented frame: the same kind of window (its colour and depth bits
// checked equal to the client's), one poll of its events, and as
// many textured quads covering as many pixels as the client's login frame
// drew, in that frame's draw states (the texture's internal format and
// filters, blending and its factors, alpha testing and its function, the
// vertex arrays: the interface art's, and the text's glyph page with its
// colour array), each state's quads as many, checked equal in the
// counting starts (the line fails otherwise), so that both pay the same
// driver program builds, as a software renderer builds them at each
// state's first draw; each frame drawn to its end by the renderer before
// its time is taken (the bare program finishes its own before presenting
// it; the client's is finished by the watch as it is presented,
// FRAME_WATCH_FINISH, so that neither leaves its frame's drawing to the
// software renderer's threads after its time is taken). The frame watch
// (FrameWatch.cpp), preloaded into both programs, counts their quads,
// counts their pixels with the same occlusion query in one untimed start
// of each (the client's first, then the bare program's drawing them, the
// two counts within 16 pixels) and tells their draw states in the same
// starts, and tells each program's CPU time once its frame is presented:
// both sides are timed on the CPU of their whole process (every thread,
// the software renderer's too), which the other processes of a loaded
// machine do not move as they move the wall clock, and neither opens a
// query in a timed start, as the software renderer draws far slower while
// one is open. Then 15 turns of each side, alternating which goes first;
// the line is the ratio of the medians (AppBench.h, TakeTurns). Beside
// it, app/login_screen_wall: the same starts, the client's to its login
// frame over the bare program's to its frame, on the wall clock from each
// program being started to the moment it presented that frame, less the
// run-queue delay of its main thread in that span (the second field of
// the thread's schedstat, read by the frame watch in both programs as it
// writes the frame's line). What a player waits for stays in: the time a
// program sleeps, reads files or waits on its other threads and on the
// realm, as well as its CPU; the time a loaded machine keeps its main
// thread waiting for a core is left out, as it grows with the other
// processes and not with the program.

#include <cstdio>

#include "AppBench.h"

namespace {

const int s_bareProgram = appbench::BareProgramIfAsked();

void LoginScreen(benchmark::State& state) {
    (void)s_bareProgram;
    appbench::Install install(false, true, SAMPLEREALM_PROGRAM);
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        ClientBenchFailed("app/login_screen", 1.5, install.why);
        ClientBenchFailed("app/login_screen_wall", 1.5, install.why);
        return;
    }
    auto client = [&install](bool count, appbench::Presented* frame, long* residentKb) {
        // Its login frame finished before it is told, as the bare program
        // finishes its frame before presenting it.
        std::vector<std::string> watch = {appbench::kWatchFinish};
        if (count) {
            watch.push_back(appbench::kWatchPixels);
        }
        return appbench::RunPresented({install.client.string()}, install.Env(watch), FRAME_WATCH_LIBRARY,
                                      appbench::kLoginFrame, frame, residentKb) &&
               frame->quads > 0;
    };
    appbench::Turns turns;
    turns.clientStates = true;
    for (auto _ : state) {
        if (!appbench::TakeTurns(15, FRAME_WATCH_LIBRARY, client, &turns)) {
            state.SkipWithError(turns.failed.c_str());
            ClientBenchFailed("app/login_screen", 1.5, turns.failed);
            ClientBenchFailed("app/login_screen_wall", 1.5, turns.failed);
            return;
        }
    }
    const double a = appbench::Median(turns.ours), b = appbench::Median(turns.bare);
    ClientBenchReport("app/login_screen", a / b, 1.5);
    const double aWall = appbench::Median(turns.oursWall), bWall = appbench::Median(turns.bareWall);
    if (turns.unqueued) {
        ClientBenchFailed("app/login_screen_wall", 1.5, "no run-queue delay of the main thread in procfs");
    } else {
        ClientBenchReport("app/login_screen_wall", bWall > 0.0 ? aWall / bWall : 0.0, 1.5);
    }
    char text[400];
    std::snprintf(text, sizeof text,
                  "CPU to the presented frame: ours %.0f ms, the bare program %.0f ms (%ld quads, %ld pixels, the "
                  "bare program's %ld; timed frames' quads at most %ld apart); on the wall: ours %.0f ms, the bare "
                  "program %.0f ms (less the main thread's run-queue delay)",
                  a * 1000.0, b * 1000.0, turns.client.quads, turns.client.pixels, turns.barePixels, turns.quadsApart,
                  aWall * 1000.0, bWall * 1000.0);
    ClientBenchNote("app/login_screen", text);
    std::snprintf(text, sizeof text,
                  "draw states of both frames (format:min:mag:blend:src:dst:alpha test:func:arrays=quads): %s",
                  turns.client.states.c_str());
    ClientBenchNote("app/login_screen", text);
}

}  // namespace

BENCHMARK(LoginScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
