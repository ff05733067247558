// Segment queries through a group's BSP against the brute-force loop over
// the same 20,000 triangles with the same ray test; queries per millisecond
// of both are printed.

#include <chrono>
#include <cstdio>

#include "BenchRatio.h"
#include "bench/map/MapObjBench.h"

namespace {

using namespace NVeltrax;

constexpr int kSegments = 256;

struct Setup {
    CMapObj* obj;
    std::vector<C3Segment> segments;
};

const Setup& Data() {
    static const Setup s = [] {
        Setup d;
        d.obj = mapobjbench::Load(mapobjbench::Soup(20000), "Bench\\Soup.wmo");
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(-100.0f, 100.0f), z(0.0f, 40.0f), len(-15.0f, 15.0f);
        for (int i = 0; i < kSegments; ++i) {
            C3Vector a(x(rng), x(rng), z(rng));
            d.segments.emplace_back(a, a + C3Vector(len(rng), len(rng), len(rng)));
        }
        return d;
    }();
    return s;
}

float Brute(const CMapObjGroup& g, const C3Segment& seg) {
    float best = 1.0f;
    C3Vector d = seg.Direction();
    float length = d.Mag();
    C3Ray ray(seg.start, d / length);
    for (size_t f = 0; f < g.polyList.size(); ++f) {
        const C3Vector& a = g.vertices[g.indices[3 * f]];
        const C3Vector& b = g.vertices[g.indices[3 * f + 1]];
        const C3Vector& c = g.vertices[g.indices[3 * f + 2]];
        if (C3Vector::Cross(b - a, c - a).Mag() <= 1.1920929e-07f) continue;
        CFacet facet;
        facet.Set(a, b, c);
        float e;
        if (Intersect(ray, facet, &e, nullptr, 0.01f) && e >= 0.0f && e <= best * length) {
            best = e / length;
        }
    }
    return best;
}

double g_oursPerMs = 0.0, g_refPerMs = 0.0;

void Ours(benchmark::State& state) {
    const Setup& d = Data();
    const C44Matrix identity;
    auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const C3Segment& seg : d.segments) {
            CWTriData::Reset();
            CWTriData result;
            float t = 1.0f;
            d.obj->GetTris(result, seg, t, nullptr, &identity, 0x100);
            sum += t;
        }
        benchmark::DoNotOptimize(sum);
        n += kSegments;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_oursPerMs = double(n) / ms;
    state.SetItemsProcessed(n);
}

void Reference(benchmark::State& state) {
    const Setup& d = Data();
    const CMapObjGroup& g = *d.obj->GetGroup(0, 0);
    auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const C3Segment& seg : d.segments) sum += Brute(g, seg);
        benchmark::DoNotOptimize(sum);
        n += kSegments;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_refPerMs = double(n) / ms;
    state.SetItemsProcessed(n);
    // Noted once, from a measured run (not the single-iteration estimate).
    static bool s_noted = false;
    if (s_noted || state.iterations() <= 1) {
        return;
    }
    s_noted = true;
    char text[96];
    std::snprintf(text, sizeof text, "%.0f queries/ms through the BSP, %.1f by the loop", g_oursPerMs,
                  g_refPerMs);
    ClientBenchNote("map/segment_query", text);
}

CLIENT_BENCH_PAIR("map/segment_query", 0.2, Ours, Reference);

}  // namespace
