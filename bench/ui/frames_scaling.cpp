// How the interface's per-frame cost grows with the number of frames: every
// frame (a solid-colour texture and a font string, each anchored to all of
// its frame) moves, and the UI root lays out, updates and draws them all and
// presents, at 1,000 and at 10,000 frames. The line is our time at 10,000
// over ten times our time at 1,000: 1 when the cost is linear. The two sizes
// take turns three times, each turn with a fresh scene, and every pass is
// timed on the process's CPU (the software renderer's threads included), so
// that a loaded machine's other processes count to neither size; the medians
// of all the passes of each size are compared.

#include <cstdio>
#include <vector>

#include "BenchInterface.h"
#include "BenchRatio.h"
#include "gx/Gx.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"

namespace {

constexpr int kColumns = 100;
constexpr float kCellWidth = 0.008f;
constexpr float kCellHeight = 0.006f;

HEVENTCONTEXT s_context = nullptr;
// Every pass's time at each size, and of the moves and the layout and update
// pass alone.
std::vector<double> s_times[2], s_layout[2];

bool Start() {
    static bool started = [] { return BenchStartInterface(&s_context); }();
    return started;
}

void Place(CSimpleFrame* frame, int i, float shift) {
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT,
                    float(i % kColumns) * kCellWidth + shift, float(i / kColumns) * kCellHeight, 0);
}

void PerFrame(benchmark::State& state, int frames, int which, bool last) {
    if (!Start()) {
        state.SkipWithError("no device");
        return;
    }
    static const uint32_t kColors[4] = {0xFF803020u, 0xFF208030u, 0xFF302080u, 0xFF808020u};
    std::vector<CSimpleFrame*> scene;
    for (int i = 0; i < frames; ++i) {
        auto* frame = new CSimpleFrame(nullptr);
        frame->SetWidth(kCellWidth * 0.9f);
        frame->SetHeight(kCellHeight * 0.9f);
        Place(frame, i, 0.0f);
        auto* texture = new CSimpleTexture(frame, DRAWLAYER_BACKGROUND, 1);
        texture->SetTexture(CImVector(kColors[i % 4]));
        texture->SetAllPoints(frame, 1);
        auto* string = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        string->SetFont("DejaVuSans.ttf", 0.004f, 0);
        string->SetAllPoints(frame, 1);
        char text[16];
        std::snprintf(text, sizeof(text), "%d", i % 100);
        string->SetText(text);
        frame->Show();
        scene.push_back(frame);
    }
    CSimpleTop::s_instance->OnLayerUpdate(0.0f);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    float shift = 0.0f;
    for (auto _ : state) {
        double start = ClientBenchSeconds(BenchClock::ProcessCpu);
        shift = shift == 0.0f ? 0.0005f : 0.0f;
        for (int i = 0; i < frames; ++i) {
            Place(scene[size_t(i)], i, shift);
        }
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        s_layout[which].push_back(ClientBenchSeconds(BenchClock::ProcessCpu) - start);
        CSimpleTop::s_instance->OnLayerRender();
        GxScenePresent(3);
        s_times[which].push_back(ClientBenchSeconds(BenchClock::ProcessCpu) - start);
    }
    for (CSimpleFrame* frame : scene) {
        delete frame;
    }
    CSimpleTop::s_instance->OnLayerUpdate(0.0f);
    const double small = ClientBenchMedian(s_times[0]), large = ClientBenchMedian(s_times[1]);
    if (last && small > 0.0 && large > 0.0) {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "%.2f ms per frame at 1,000 frames, %.2f ms at 10,000 (of which moving and laying out "
                      "%.2f ms and %.2f ms), on the process's CPU",
                      small * 1e3, large * 1e3, ClientBenchMedian(s_layout[0]) * 1e3,
                      ClientBenchMedian(s_layout[1]) * 1e3);
        ClientBenchNote("ui/frames_per_frame", text);
        ClientBenchReport("ui/frames_scaling", large / (10.0 * small), 1.2);
    }
}

// Three turns of each size: many short passes, and fewer long ones.
BENCHMARK_CAPTURE(PerFrame, 1000_1, 1000, 0, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(PerFrame, 10000_1, 10000, 1, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PerFrame, 1000_2, 1000, 0, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(PerFrame, 10000_2, 10000, 1, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PerFrame, 1000_3, 1000, 0, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(PerFrame, 10000_3, 10000, 1, true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
