// The client's start on the sample install, with its realm list pointing at
// the sample realm on loopback, from process start to the first frame that
// shows the login screen (its title), against the bare SDL program
// (AppBench.h) from its start to its one presented frame: the same kind of
// window, one poll of its events, and as many textured quads as the
// client's login frame drew. A small library preloaded into the client
// (FrameWatch.cpp) counts the quads and spots the title. Each iteration is
// one start; the parent spins while it waits, so that the benchmark's clock
// and the wall clock agree.

#include <cstdlib>
#include <string>

#include "AppBench.h"

namespace {

constexpr const char* kDrawnMarker = "framewatch: login screen drawn, ";

const int s_bareProgram = appbench::BareProgramIfAsked();

appbench::Install& TheInstall() {
    (void)s_bareProgram;
    static appbench::Install install(false, true, SAMPLEREALM_PROGRAM);
    return install;
}

// One start of the client to its login frame; the quads that frame drew.
bool ClientToLogin(int* quads) {
    appbench::Install& install = TheInstall();
    std::string rest;
    if (!appbench::RunUntil({install.client.string()}, install.Env({std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY}),
                            kDrawnMarker, &rest)) {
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
    appbench::Install& install = TheInstall();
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
    const int quads = TheInstall().ready ? LoginQuads() : 0;
    if (quads == 0) {
        state.SkipWithError("no quad count of the client's login frame");
        return;
    }
    for (auto _ : state) {
        if (!appbench::RunBare(quads)) {
            state.SkipWithError("the SDL program did not draw");
            return;
        }
    }
}

}  // namespace

// Single starts swing by a factor of two on a loaded machine: the line is
// the ratio of the median of five runs of each side.
CLIENT_BENCH_PAIR_MEDIAN("app/login_screen", 1.5, 5, Client, BareSdl);
