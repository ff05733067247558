// Start-up of the client program on the sample install, from process start
// to its first presented frame, against the bare SDL program (AppBench.h)
// from its start to its first presented frame: the same kind of window (an
// OpenGL window of the client's default size with its context), one poll
// of its events and one frame drawing as many textured quads, covering as
// many pixels, as the client's first frame drew, in that frame's draw
// states (its interface art and its text: textures, blending, alpha test
// and vertex arrays, each state's quads as many), so that both pay the
// same driver program builds: the watch tells the states of both frames
// in their counting starts and the line fails when they differ
// (AppBench.h, CountFrame). The frame watch
// (FrameWatch.cpp), preloaded into both, counts the quads alike, counts
// the pixels alike in one untimed start of each (the client's first, then
// the bare program's drawing them, the two counts within 16 pixels), and
// tells each program's own CPU time (every thread of it) once its first
// frame is presented: the other processes of a loaded machine do not move
// it as they move the wall clock, and no timed start opens a query, as the
// software renderer draws far slower while one is open. Both run as child
// processes of this benchmark: after the counting starts, 15 rounds,
// alternating which side goes first; the line is the ratio of the medians.
// And the resident memory of each at that frame, the ratio of the medians
// of the same starts.

#include <cstdio>

#include "AppBench.h"

namespace {

const int s_bareProgram = appbench::BareProgramIfAsked();

void Startup(benchmark::State& state) {
    (void)s_bareProgram;
    appbench::Install install(false, false);
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        ClientBenchFailed("app/startup", 1.5, install.why);
        return;
    }
    auto client = [&install](bool count, appbench::Presented* frame, long* residentKb) {
        std::vector<std::string> watch = {appbench::kWatchFirst};
        if (count) {
            watch.push_back(appbench::kWatchPixels);
        }
        return appbench::RunPresented({install.client.string()}, install.Env(watch), FRAME_WATCH_LIBRARY,
                                      appbench::kFirstFrame, frame, residentKb) &&
               *residentKb > 0;
    };
    appbench::Turns turns;
    turns.clientStates = true;
    for (auto _ : state) {
        if (!appbench::TakeTurns(15, FRAME_WATCH_LIBRARY, client, &turns)) {
            ClientBenchFailed("app/startup", 1.5, turns.failed);
            return;
        }
    }
    const double a = appbench::Median(turns.ours), b = appbench::Median(turns.bare);
    const double aKb = appbench::Median(turns.oursKb), bKb = appbench::Median(turns.bareKb);
    ClientBenchReport("app/startup", a / b, 1.5);
    ClientBenchReport("app/startup_rss", aKb / bKb, 1.3);
    char text[320];
    std::snprintf(text, sizeof text,
                  "CPU to the first presented frame: ours %.0f ms, the bare program %.0f ms (%ld quads, %ld pixels, "
                  "the bare program's %ld; timed frames' quads at most %ld apart); children %s",
                  a * 1000.0, b * 1000.0, turns.client.quads, turns.client.pixels, turns.barePixels, turns.quadsApart,
                  appbench::Headless() ? "on SDL's offscreen driver (no display)" : "on the display");
    ClientBenchNote("app/startup", text);
    std::snprintf(text, sizeof text, "%.1f MB resident at the first frame, the bare program %.1f MB", aKb / 1024.0,
                  bKb / 1024.0);
    ClientBenchNote("app/startup_rss", text);
}

}  // namespace

BENCHMARK(Startup)->Iterations(1)->Unit(benchmark::kMillisecond);
