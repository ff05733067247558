// OpenGL calls per draw for frames that change no state between draws:
// 100 draws of one buffer per frame, counted through the device's entry
// points, presents included.

#include <cstdlib>

#include "BenchRatio.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"

namespace {

// Counts GL entry points rather than time: the benchmark makes its own device, fills one quad's
// buffers once, then draws it 100 times and presents in each iteration. The growth of the running
// call counter is summed over the iterations and divided by the draws made. Buffers are destroyed
// before their pools, and the pools before the device.
constexpr int kDraws = 100;

void CallsPerDraw(benchmark::State& state) {
    // With no X display SDL gets its offscreen driver; the final 0 leaves a driver already set in
    // the environment alone.
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    C2iVector size;
    size.x = 800;
    size.y = 600;
    CGxDevice* device =
        GxDevCreate(GxApi_OpenGl, nullptr,
                    CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
    if (device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    struct V {
        C3Vector p;
        uint32_t c;
        C2Vector t;
    };
    CGxPool* vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, 4 * sizeof(V));
    CGxPool* ipool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, 12);
    CGxBuf* vbuf = GxBufCreate(vpool, sizeof(V), 4, 0);
    CGxBuf* ibuf = GxBufCreate(ipool, 2, 6, 0);
    V* v = static_cast<V*>(GxBufLock(vbuf));
    v[0] = {C3Vector(0, 0, 0.5f), 0xFFFFFFFFu, C2Vector(0, 0)};
    v[1] = {C3Vector(10, 0, 0.5f), 0xFFFFFFFFu, C2Vector(1, 0)};
    v[2] = {C3Vector(10, 10, 0.5f), 0xFFFFFFFFu, C2Vector(1, 1)};
    v[3] = {C3Vector(0, 10, 0.5f), 0xFFFFFFFFu, C2Vector(0, 1)};
    GxBufUnlock(vbuf, 0);
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    GxBufData(ibuf, idx, 0, 0);
    GxRsSet(GxRs_Lighting, 0);
    uint64_t calls = 0;
    uint64_t draws = 0;
    for (auto _ : state) {
        // Taking the difference keeps the setup's calls out. The present is spread over the draws:
        // if it made 20 calls, it would add 0.2 per draw.
        uint64_t before = GxGlCallCount();
        for (int i = 0; i < kDraws; ++i) {
            GxPrimVertexPtr(vbuf, GxVBF_PCT);
            GxPrimIndexPtr(ibuf);
            CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
            GxPrimRender(&batch, 1);
        }
        GxScenePresent(3);
        calls += GxGlCallCount() - before;
        draws += kDraws;
    }
    // With no draws the result is 0 instead of a division by zero.
    ClientBenchReport("gx/calls_per_draw", draws ? double(calls) / double(draws) : 0.0, 1.1);
    GxBufDestroy(vbuf);
    GxBufDestroy(ibuf);
    GxPoolDestroy(vpool);
    GxPoolDestroy(ipool);
    GxDevDestroy(device);
}

}  // namespace

BENCHMARK(CallsPerDraw)->Unit(benchmark::kMicrosecond)->Iterations(50);
