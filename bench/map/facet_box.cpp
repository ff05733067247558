// Facet collection in a mover-sized box (1 x 1 x 2 yards) through a group's
// BSP against the peer a user would otherwise pick: Bullet's bounding-volume
// tree over the same 20,000 triangles (built beforehand), its box query
// making the same facets.

#include "BenchRatio.h"
#include "bench/map/MapObjBench.h"

#ifdef CLIENT_BENCH_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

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

#ifdef CLIENT_BENCH_HAVE_BULLET
// The same triangles as leaves of Bullet's bounding-volume tree (each leaf
// the box of its triangle), built and optimised once.
struct DbvtScene {
    btDbvt tree;
    DbvtScene() {
        const CMapObjGroup& g = *Data().obj->GetGroup(0, 0);
        for (size_t f = 0; f < g.polyList.size(); ++f) {
            btVector3 points[3];
            for (int k = 0; k < 3; ++k) {
                const C3Vector& p = g.vertices[g.indices[3 * f + size_t(k)]];
                points[k] = btVector3(p.x, p.y, p.z);
            }
            tree.insert(btDbvtVolume::FromPoints(points, 3), reinterpret_cast<void*>(f));
        }
        tree.optimizeTopDown();
    }
};

// Makes the facet of every leaf the box overlaps.
struct CollectFacets : btDbvt::ICollide {
    const CMapObjGroup* group = nullptr;
    CWFacetData* facets = nullptr;
    void Process(const btDbvtNode* leaf) override {
        size_t f = reinterpret_cast<size_t>(leaf->data);
        const C3Vector& a = group->vertices[group->indices[3 * f]];
        const C3Vector& b = group->vertices[group->indices[3 * f + 1]];
        const C3Vector& c = group->vertices[group->indices[3 * f + 2]];
        facets->AddFacet(a, b, c);
    }
};
#endif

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
        state.counters["facets"] = double(total);  // the same on both sides
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

void Reference(benchmark::State& state) {
#ifdef CLIENT_BENCH_HAVE_BULLET
    const Setup& d = Data();
    static DbvtScene s_scene;
    CWFacetData facets;
    CollectFacets collect;
    collect.group = d.obj->GetGroup(0, 0);
    collect.facets = &facets;
    btAlignedObjectArray<const btDbvtNode*> stack;
    for (auto _ : state) {
        uint32_t total = 0;
        for (const CAaBox& box : d.boxes) {
            facets.Empty();
            btDbvtVolume volume =
                btDbvtVolume::FromMM(btVector3(box.b.x, box.b.y, box.b.z), btVector3(box.t.x, box.t.y, box.t.z));
            s_scene.tree.collideTVNoStackAlloc(s_scene.tree.m_root, volume, stack, collect);
            facets.FillGuids(0);
            total += facets.facets.Count();
        }
        benchmark::DoNotOptimize(total);
        state.counters["facets"] = double(total);  // the same on both sides
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
#else
    state.SkipWithError("built without Bullet");
#endif
}

CLIENT_BENCH_PAIR("map/facet_box", 2.0, Ours, Reference);

}  // namespace
