// How the interface's per-frame cost grows with the number of frames: every
// frame (a solid-colour texture and a font string, each anchored to all of
// its frame) moves, and the UI root lays out, updates and draws them all and
// presents, at 1,000 and at 10,000 frames. The line is our time at 10,000
// over ten times our time at 1,000: 1 when the cost is linear.

#include <algorithm>
#include <chrono>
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
double s_perIteration[2] = {0.0, 0.0};
// The median time of the moves and the layout and update pass alone.
double s_layout[2] = {0.0, 0.0};

bool Start() {
    static bool started = [] { return BenchStartInterface(&s_context); }();
    return started;
}

void Place(CSimpleFrame* frame, int i, float shift) {
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT,
                    float(i % kColumns) * kCellWidth + shift, float(i / kColumns) * kCellHeight, 0);
}

void PerFrame(benchmark::State& state, int frames, int which) {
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
    std::vector<double> times, layout;
    float shift = 0.0f;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        shift = shift == 0.0f ? 0.0005f : 0.0f;
        for (int i = 0; i < frames; ++i) {
            Place(scene[size_t(i)], i, shift);
        }
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        layout.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        CSimpleTop::s_instance->OnLayerRender();
        GxScenePresent(3);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    for (CSimpleFrame* frame : scene) {
        delete frame;
    }
    CSimpleTop::s_instance->OnLayerUpdate(0.0f);
    std::sort(times.begin(), times.end());
    std::sort(layout.begin(), layout.end());
    s_perIteration[which] = times.empty() ? 0.0 : times[times.size() / 2];
    s_layout[which] = layout.empty() ? 0.0 : layout[layout.size() / 2];
    if (which == 1 && s_perIteration[0] > 0.0 && s_perIteration[1] > 0.0) {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "%.2f ms per frame at 1,000 frames, %.2f ms at 10,000 (of which moving and laying out "
                      "%.2f ms and %.2f ms)",
                      s_perIteration[0] * 1e3, s_perIteration[1] * 1e3, s_layout[0] * 1e3, s_layout[1] * 1e3);
        ClientBenchNote("ui/frames_per_frame", text);
        ClientBenchReport("ui/frames_scaling", s_perIteration[1] / (10.0 * s_perIteration[0]), 1.2);
    }
}

// The median of many short iterations, and of fewer long ones.
BENCHMARK_CAPTURE(PerFrame, 1000, 1000, 0)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(PerFrame, 10000, 10000, 1)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
