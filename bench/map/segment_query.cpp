// Segment queries through a group's BSP against the peer a user would
// otherwise pick, Embree's first-hit ray query over the same 20,000
// triangles (its scene built beforehand, on one thread); queries per
// millisecond of both are printed.

#include <chrono>
#include <cstdio>

#include "BenchRatio.h"
#include "bench/map/MapObjBench.h"

#ifdef CLIENT_BENCH_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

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

#ifdef CLIENT_BENCH_HAVE_EMBREE
// The same triangles in an Embree scene, built once on one thread.
RTCScene EmbreeScene() {
    static RTCScene s_scene = [] {
        const CMapObjGroup& g = *Data().obj->GetGroup(0, 0);
        RTCDevice device = rtcNewDevice("threads=1");
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), g.vertices.size()));
        for (size_t i = 0; i < g.vertices.size(); ++i) {
            vertices[3 * i] = g.vertices[i].x;
            vertices[3 * i + 1] = g.vertices[i].y;
            vertices[3 * i + 2] = g.vertices[i].z;
        }
        size_t triangles = g.polyList.size();
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
        for (size_t i = 0; i < 3 * triangles; ++i) {
            indices[i] = g.indices[i];
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
        return scene;
    }();
    return s_scene;
}

// The nearest hit along the segment as a fraction of its length (1: none).
float EmbreeFirstHit(RTCScene scene, const C3Segment& seg) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit hit = {};
    C3Vector d = seg.Direction();
    hit.ray.org_x = seg.start.x;
    hit.ray.org_y = seg.start.y;
    hit.ray.org_z = seg.start.z;
    hit.ray.dir_x = d.x;
    hit.ray.dir_y = d.y;
    hit.ray.dir_z = d.z;
    hit.ray.tnear = 0.0f;
    hit.ray.tfar = 1.0f;
    hit.ray.mask = ~0u;
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &hit);
    return hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? 1.0f : hit.ray.tfar;
}
#endif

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
        state.counters["hit_sum"] = double(sum);  // the same on both sides
        n += kSegments;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_oursPerMs = double(n) / ms;
    state.SetItemsProcessed(n);
}

void Reference(benchmark::State& state) {
#ifdef CLIENT_BENCH_HAVE_EMBREE
    const Setup& d = Data();
    RTCScene scene = EmbreeScene();
    auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const C3Segment& seg : d.segments) {
            sum += EmbreeFirstHit(scene, seg);
        }
        benchmark::DoNotOptimize(sum);
        state.counters["hit_sum"] = double(sum);  // the same on both sides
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
    std::snprintf(text, sizeof text, "%.0f queries/ms through the BSP, %.0f through Embree", g_oursPerMs, g_refPerMs);
    ClientBenchNote("map/segment_query", text);
#else
    state.SkipWithError("built without Embree");
#endif
}

// Five runs a side, taking turns: the line follows the medians, so that the
// load of a shared machine weighs on both sides alike.
CLIENT_BENCH_PAIR_MEDIAN("map/segment_query", 2.0, 5, Ours, Reference);

}  // namespace
