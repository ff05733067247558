// Start-up of the client program on the sample install, from process start
// to its first presented frame (the client context's "first frame" trace
// line, written once the device has presented a frame), against the bare
// SDL program (AppBench.h) from its start to its first presented frame: the
// same kind of window (an OpenGL window of the client's default size with
// its context), one poll of its events and one frame drawing a textured
// quad (the least any frame of an interface draws, which starts the
// driver's shader compiler as the client's first frame does). Both run as
// child processes of this benchmark; each iteration is one start. And the
// resident memory of each at its first presented frame, the median of three
// starts each.

#include <cstdio>
#include <string>
#include <vector>

#include "AppBench.h"

namespace {

const int s_bareProgram = appbench::BareProgramIfAsked();

appbench::Install& TheInstall() {
    (void)s_bareProgram;
    static appbench::Install install(true, false);
    return install;
}

void Client(benchmark::State& state) {
    appbench::Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        return;
    }
    for (auto _ : state) {
        if (!appbench::RunUntil({install.client.string()}, install.Env(), "ClientContext: first frame")) {
            state.SkipWithError("the client did not present its first frame");
            return;
        }
    }
}

void BareSdl(benchmark::State& state) {
    for (auto _ : state) {
        if (!appbench::RunBare(1)) {
            state.SkipWithError("the SDL program did not present its frame");
            return;
        }
    }
}

// Resident memory at the first frame, the client over the bare program.
void Resident(benchmark::State& state) {
    appbench::Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        return;
    }
    std::vector<double> ours, bare;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            long a = -1, b = -1;
            if (!appbench::RunUntil({install.client.string()}, install.Env(), "ClientContext: first frame", nullptr,
                                    &a) ||
                !appbench::RunBare(1, &b) || a <= 0 || b <= 0) {
                state.SkipWithError("a program did not reach its first frame");
                return;
            }
            ours.push_back(double(a));
            bare.push_back(double(b));
        }
    }
    const double a = appbench::Median(ours), b = appbench::Median(bare);
    ClientBenchReport("app/startup_rss", a / b, 1.3);
    char text[128];
    std::snprintf(text, sizeof text, "%.1f MB resident at the first frame, the bare program %.1f MB", a / 1024.0,
                  b / 1024.0);
    ClientBenchNote("app/startup_rss", text);
}

const int s_note = [] {
    ClientBenchNote("app/startup",
                    std::string("children ") +
                        (appbench::Headless() ? "on SDL's offscreen driver (no display)" : "on the display"));
    return 0;
}();

}  // namespace

// Single starts swing by a factor of two on a loaded machine: the line is
// the ratio of the median of five runs of each side.
CLIENT_BENCH_PAIR_MEDIAN("app/startup", 1.5, 5, Client, BareSdl);
BENCHMARK(Resident)->Iterations(1)->Unit(benchmark::kMillisecond);
