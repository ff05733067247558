// Facet collection in a mover-sized box (1 x 1 x 2 yards) through a group's
// BSP against the brute-force loop testing the same 20,000 triangles
// against the box and making the same facets.

#include "BenchRatio.h"
#include "bench/map/MapObjBench.h"

namespace {

using namespace NVeltrax;

constexpr int kBoxes = 256;

struct Setup {
    CMapObj* obj;
    std::vector<CAaBox> boxes;
};

const Setup& Data() {
    static const Setup s = [] {
        Setup d;
        d.obj = mapobjbench::Load(mapobjbench::Soup(20000), "Bench\\Soup.wmo");
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> x(-100.0f, 100.0f), z(0.0f, 40.0f);
        for (int i = 0; i < kBoxes; ++i) {
            C3Vector a(x(rng), x(rng), z(rng));
            d.boxes.emplace_back(a, a + C3Vector(1.0f, 1.0f, 2.0f));
        }
        return d;
    }();
    return s;
}

bool Rejects(const CAaBox& box, const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    for (uint32_t k = 0; k < 3; ++k) {
        if (a[k] > box.t[k] && b[k] > box.t[k] && c[k] > box.t[k]) return true;
        if (a[k] < box.b[k] && b[k] < box.b[k] && c[k] < box.b[k]) return true;
    }
    return false;
}

void Ours(benchmark::State& state) {
    const Setup& d = Data();
    const C44Matrix identity;
    CWFacetData facets;
    for (auto _ : state) {
        uint32_t total = 0;
        for (const CAaBox& box : d.boxes) {
            facets.Empty();
            CWTriData::Reset();
            CWTriData result;
            d.obj->GetTris(result, box, nullptr, &identity, 0x100);
            TriDataToFacetData(result, facets, 0);
            total += facets.facets.Count();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

void Reference(benchmark::State& state) {
    const Setup& d = Data();
    const CMapObjGroup& g = *d.obj->GetGroup(0, 0);
    CWFacetData facets;
    for (auto _ : state) {
        uint32_t total = 0;
        for (const CAaBox& box : d.boxes) {
            facets.Empty();
            for (size_t f = 0; f < g.polyList.size(); ++f) {
                const C3Vector& a = g.vertices[g.indices[3 * f]];
                const C3Vector& b = g.vertices[g.indices[3 * f + 1]];
                const C3Vector& c = g.vertices[g.indices[3 * f + 2]];
                if (!Rejects(box, a, b, c)) facets.AddFacet(a, b, c);
            }
            facets.FillGuids(0);
            total += facets.facets.Count();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

CLIENT_BENCH_PAIR("map/facet_box", 0.2, Ours, Reference);

}  // namespace
