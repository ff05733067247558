// The map's queries over the fixture terrain with the fixture building
// placed on it (turned and partly sunk into the slope), each against a
// brute-force loop over the same triangles: facets in boxes, the nearest
// facet along a segment, segment hits, map-object liquid and the map object
// under the viewer.

#include <cmath>
#include <random>

#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "archive/FileLayer.h"
#include "gx/GxLeaks.h"
#include "map/TerrainFixture.h"
#include "tests/map/MapObjFiles.h"

using namespace terrain_test;
using namespace NVeltrax;

namespace {

constexpr float kCentre = 17066.666f;
const C3Vector kBuilding(16800.0f, 16810.0f, 18.9f);

struct Tri {
    C3Vector p[3];
    bool building;
    uint32_t polyFlags;
    int32_t cellRow = 0, cellCol = 0;  // terrain: the cell of the triangle
};

class MapQueryTest : public TerrainSuite {
protected:
    static void SetUpTestSuite() {
        TerrainSuite::SetUpTestSuite();
        CMap::Initialize();
        SetAreaOfInterest(16533.333f, 16533.333f, 16);
        ASSERT_TRUE(CMap::Load("Fixture", 0));
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
        // A tile record: file axes a = centre - y, b = z, c = centre - x;
        // turned 30 degrees (plus the half turn of the file convention).
        uint8_t record[64] = {};
        auto f32 = [&](uint32_t at, float v) { std::memcpy(record + at, &v, 4); };
        uint32_t id = 4242;
        std::memcpy(record + 4, &id, 4);
        f32(8, kCentre - kBuilding.y);
        f32(12, kBuilding.z);
        f32(16, kCentre - kBuilding.x);
        f32(24, 30.0f);
        f32(32, kCentre - kBuilding.y - 40.0f);
        f32(36, kBuilding.z - 40.0f);
        f32(40, kCentre - kBuilding.x - 40.0f);
        f32(44, kCentre - kBuilding.y + 40.0f);
        f32(48, kBuilding.z + 40.0f);
        f32(52, kCentre - kBuilding.x + 40.0f);
        s_def = CMapObjDef::Create(kWmoFixtureName, record, C3Vector(kCentre, kCentre, 0.0f));
        ++s_def->refCount;  // held as a chunk would hold it
        CAaBox all(C3Vector(16000.0f, 16000.0f, -1000.0f), C3Vector(17066.0f, 17066.0f, 1000.0f));
        CMapObjDef::UpdateAll(all, all);
        CMapObjDef::UpdateAll(all, all);
    }
    static void TearDownTestSuite() {
        --s_def->refCount;
        CMapObjDef::Purge(s_def);
        CMapObj::ClearCache(0);
        CMap::Unload();
        CMap::Destroy();
        TerrainSuite::TearDownTestSuite();
        QFileClearHash();  // the file layer's name table lives until the program ends
    }

    // Every triangle of the loaded terrain and of the placed building.
    static std::vector<Tri> AllTris() {
        std::vector<Tri> out;
        for (int32_t row = 0; row < 1024; ++row) {
            for (int32_t col = 0; col < 1024; ++col) {
                CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
                CMapChunk* chunk = area ? area->chunkTable[(row & 15) * 16 + (col & 15)] : nullptr;
                if (!chunk) continue;
                for (uint32_t r = 0; r < 8; ++r) {
                    for (uint32_t c = 0; c < 8; ++c) {
                        if (chunk->holes & (1u << (((r >> 1) & 3) * 4 + ((c >> 1) & 3)))) continue;
                        uint32_t b = 17 * r + c;
                        const uint32_t t[4][3] = {{17, 9, 0}, {9, 1, 0}, {9, 17, 18}, {9, 18, 1}};
                        for (const auto& k : t) {
                            Tri tri{{chunk->vertices[b + k[0]] + chunk->chunkPos,
                                     chunk->vertices[b + k[1]] + chunk->chunkPos,
                                     chunk->vertices[b + k[2]] + chunk->chunkPos},
                                    false, 0};
                            tri.cellRow = row * 8 + int32_t(r);
                            tri.cellCol = col * 8 + int32_t(c);
                            out.push_back(tri);
                        }
                    }
                }
            }
        }
        CMapObj* obj = s_def->mapObj;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                Tri tri{{}, true, group->polyList[f].flags};
                for (int k = 0; k < 3; ++k) tri.p[k] = group->vertices[group->indices[3 * f + k]] * s_def->mat;
                out.push_back(tri);
            }
        }
        return out;
    }

    static CMapObjDef* s_def;
};

CMapObjDef* MapQueryTest::s_def = nullptr;

float Brute(const std::vector<Tri>& tris, const C3Segment& seg, uint32_t mask, C3Vector* normal) {
    float best = 1.0f;
    C3Vector d = seg.Direction();
    float len = d.Mag();
    C3Ray ray(seg.start, d / len);
    for (const Tri& t : tris) {
        if (t.building && (t.polyFlags & mask)) continue;
        if (C3Vector::Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]).Mag() <= 1e-6f) continue;
        CFacet f;
        f.Set(t.p[0], t.p[1], t.p[2]);
        float e;
        if (Intersect(ray, f, &e, nullptr, 0.01f) && e >= 0.0f && e / len < best) {
            best = e / len;
            *normal = f.plane.n;
        }
    }
    return best;
}

}  // namespace

TEST_F(MapQueryTest, BuildingIsPlacedWithItsGroups) {
    ASSERT_TRUE(s_def->mapObj->IsAllLoaded());
    EXPECT_NE(s_def->GetDefGroup(0), nullptr);
    EXPECT_NE(s_def->GetDefGroup(2), nullptr);
    EXPECT_EQ(CMapObjDef::Find(4242), s_def);
    // The record shared by unique id.
    uint8_t record[64] = {};
    uint32_t id = 4242;
    std::memcpy(record + 4, &id, 4);
    EXPECT_EQ(CMapObjDef::Create(kWmoFixtureName, record, C3Vector()), s_def);
}

TEST_F(MapQueryTest, SegmentsMatchTheBruteForceLoop) {
    const std::vector<Tri> tris = AllTris();
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> off(-30.0f, 30.0f), h(-5.0f, 12.0f);
    int buildingHits = 0;
    for (int i = 0; i < 200; ++i) {
        C3Vector a = kBuilding + C3Vector(off(rng), off(rng), h(rng));
        C3Vector b = (i % 3 == 0) ? a - C3Vector(0.0f, 0.0f, 20.0f)
                                  : kBuilding + C3Vector(off(rng), off(rng), h(rng));
        C3Segment seg(a, b);
        C3Vector normal;
        float expect = Brute(tris, seg, MapObjPolyMask(0x111), &normal);

        float t = 1.0f;
        C4Plane plane;
        bool hit = CMapQuery::GetFacet(seg, t, plane, 0x111);
        EXPECT_EQ(hit, expect < 1.0f) << "segment " << i;
        EXPECT_NEAR(t, expect, 2e-4f) << "segment " << i;
        if (hit) {
            EXPECT_NEAR(std::fabs(C3Vector::Dot(plane.n, normal)), 1.0f, 1e-3f) << "segment " << i;
            C3Vector at = seg.Point(t);
            EXPECT_NEAR(plane.DistSigned(at), 0.0f, 2e-2f);
        }

        float f = 1.0f;
        C3Vector ip;
        bool vhit = CMapQuery::VectorIntersect(a, b, &ip, &f, 0x111);
        EXPECT_EQ(vhit, expect < 1.0f) << "segment " << i;
        EXPECT_NEAR(f, expect, 2e-4f) << "segment " << i;
        SMOPoly poly;
        CMapObj* obj = nullptr;
        CMapObjDef* def = nullptr;
        float fm = 1.0f;
        if (CMapQuery::VectorIntersectMapObjs(a, b, 0x111, 0, &fm, &poly, &obj, &def)) {
            ++buildingHits;
            EXPECT_EQ(def, s_def);
        }
    }
    EXPECT_GT(buildingHits, 10);
}

TEST_F(MapQueryTest, BoxFacetsMatchTheBruteForceLoop) {
    const std::vector<Tri> tris = AllTris();
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> off(-25.0f, 25.0f), size(0.5f, 6.0f);
    for (int i = 0; i < 60; ++i) {
        C3Vector lo = kBuilding + C3Vector(off(rng), off(rng), off(rng) * 0.2f);
        CAaBox box(lo, lo + C3Vector(size(rng), size(rng), size(rng)));
        CWFacetData facets;
        ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr)) << "box " << i;
        ASSERT_EQ(facets.guids.Count(), facets.facets.Count());
        // Every facet is one of the triangles, with a unit normal; the
        // building's facets come first.
        uint32_t n = facets.facets.Count();
        bool terrainSeen = false;
        uint32_t buildingFacets = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const CFacet& fc = facets.facets[k];
            EXPECT_NEAR(fc.plane.n.Mag(), 1.0f, 1e-4f);
            int found = -1;
            for (const Tri& t : tris) {
                if ((t.p[0] - fc.vertices[0]).Mag() < 1e-3f && (t.p[1] - fc.vertices[1]).Mag() < 1e-3f &&
                    (t.p[2] - fc.vertices[2]).Mag() < 1e-3f) {
                    found = t.building ? 1 : 0;
                    break;
                }
            }
            ASSERT_NE(found, -1) << "box " << i << " facet " << k;
            if (found == 0) terrainSeen = true;
            if (found == 1) {
                ++buildingFacets;
                EXPECT_FALSE(terrainSeen) << "building facets come first";
            }
        }
        // Building: the faces of its classes that the box, taken into the
        // building's frame, does not reject.
        C3Vector c = box.Center();
        CAaBox turned;
        CWorldMath::TransformAABox(C33Matrix(s_def->invMat), CAaBox(box.b - c, box.t - c), turned);
        C3Vector lc = c * s_def->invMat;
        CAaBox local(turned.b + lc, turned.t + lc);
        uint32_t expectBuilding = 0;
        CMapObj* obj = s_def->mapObj;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CAaBox& gb = obj->groupInfo[g].bounds;
            if (!(gb.b.x <= local.t.x && gb.b.y <= local.t.y && gb.b.z <= local.t.z &&
                  gb.t.x >= local.b.x && gb.t.y >= local.b.y && gb.t.z >= local.b.z)) {
                continue;
            }
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                if (group->polyList[f].flags & MapObjPolyMask(0x111)) continue;
                bool out = false;
                for (uint32_t a = 0; a < 3 && !out; ++a) {
                    int above = 0, below = 0;
                    for (int k = 0; k < 3; ++k) {
                        float v = group->vertices[group->indices[3 * f + k]][a];
                        above += v > local.t[a];
                        below += v < local.b[a];
                    }
                    out = above == 3 || below == 3;
                }
                expectBuilding += !out;
            }
        }
        EXPECT_EQ(buildingFacets, expectBuilding) << "box " << i;
        // Terrain: every non-hole triangle whose vertices are not all
        // beyond one face of the box (with the margin) is present.
        // The cells under the box: rows from x, columns from y, each bound
        // the nearest integer of 0.24 x (centre - bound) - 0.5.
        auto cell = [](float m) { return int32_t(std::lrint(m * 0.24f - 0.5f)); };
        const int32_t minRow = cell(kCentre - box.t.x), maxRow = cell(kCentre - box.b.x);
        const int32_t minCol = cell(kCentre - box.t.y), maxCol = cell(kCentre - box.b.y);
        uint32_t expectTerrain = 0;
        for (const Tri& t : tris) {
            if (t.building) continue;
            if (t.cellRow < minRow || t.cellRow > maxRow || t.cellCol < minCol || t.cellCol > maxCol) continue;
            bool out = false;
            for (int a = 0; a < 3 && !out; ++a) {
                int above = 0, below = 0;
                for (int k = 0; k < 3; ++k) {
                    float c = t.p[k][uint32_t(a)];
                    above += box.t[uint32_t(a)] - c + 0.019444445f < 0.0f;
                    below += c - box.b[uint32_t(a)] + 0.019444445f < 0.0f;
                }
                out = above == 3 || below == 3;
            }
            expectTerrain += !out;
        }
        uint32_t terrainFacets = 0;
        for (uint32_t k = 0; k < n; ++k) {
            for (const Tri& t : tris) {
                if (!t.building && (t.p[0] - facets.facets[k].vertices[0]).Mag() < 1e-3f &&
                    (t.p[1] - facets.facets[k].vertices[1]).Mag() < 1e-3f) {
                    ++terrainFacets;
                    break;
                }
            }
        }
        EXPECT_EQ(terrainFacets, expectTerrain) << "box " << i;
    }
}

TEST_F(MapQueryTest, ViewerLocationAndLiquidStatus) {
    struct Case {
        const char* what;
        C3Vector local;  // in the building's coordinates
        bool inside;
        uint32_t group;
        int liquid;
    };
    const Case cases[] = {
        {"hall", C3Vector(5, 5, 1.5f), true, 1, 0},
        {"side room, over the pool", C3Vector(12, 2, 0.3f), true, 2, 1},
        {"side room, dry tile", C3Vector(12, 7, 1.5f), true, 2, 0},
        {"porch", C3Vector(-6, 5, 1.5f), false, 0xFFFF, 0},
        {"above the roof", C3Vector(5, 5, 8.0f), false, 0xFFFF, 0},
        {"far outside", C3Vector(-40, -30, 3.0f), false, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        C3Vector p = c.local * s_def->mat;
        float t = 1.0f;
        CMapObjDef* def = nullptr;
        uint32_t groups[2];
        bool in = CMapQuery::LocateViewerMapObjs(p, p - C3Vector(0.0f, 0.0f, 1760.0f), t, def, groups);
        EXPECT_EQ(in, c.inside) << c.what;
        if (c.inside) {
            EXPECT_EQ(def, s_def) << c.what;
            EXPECT_EQ(groups[0], c.group) << c.what;
        }
        uint32_t type = 99;
        float level = 0.0f;
        C3Vector flow;
        EXPECT_EQ(CMapQuery::QueryLiquidStatusMapObjs(p, type, level, flow), c.liquid) << c.what;
        if (c.liquid) {
            EXPECT_EQ(type, 0u);
            EXPECT_NEAR(level, (C3Vector(12, 2, 0.5f) * s_def->mat).z, 1e-3f);
        }
    }
}

// Area id, shadow and liquid at points inside, outside and on the boundary
// of the building, against the chunk tables and the map's closed form.
TEST_F(MapQueryTest, PositionQueriesAroundTheBuilding) {
    const C3Vector local[] = {C3Vector(5, 5, 1), C3Vector(12, 2, 0.2f), C3Vector(-6, 5, 1),
                              C3Vector(0, 5, 1), C3Vector(20, 10, 1), C3Vector(-40, -30, 1),
                              C3Vector(60, 60, 1)};
    for (const C3Vector& l : local) {
        C3Vector p = l * s_def->mat;
        CMapChunk* chunk = CMap::GetChunk(p.x, p.y);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(CMapQuery::QueryAreaId(p), chunk->areaId);
        EXPECT_EQ(CMapQuery::QueryShadow(p), MapDescShadow(Desc(), p.x, p.y) ? 1 : 0)
            << p.x << "," << p.y;
        uint32_t type = 99, flag = 0;
        float level = 0.0f;
        C3Vector flow;
        int in = CMapQuery::QueryLiquidStatus(p, type, level, flow, flag);
        uint32_t t2 = 0;
        float l2 = 0.0f;
        C3Vector f2;
        int inBuilding = CMapQuery::QueryLiquidStatusMapObjs(p, t2, l2, f2);
        EXPECT_EQ(in, inBuilding) << "no terrain liquid near the building";
    }
    // Without the ground-effect table no point has a ground type.
    uint32_t ground = 77;
    EXPECT_EQ(CMapQuery::QueryGroundType(kBuilding, ground), 0);
    EXPECT_EQ(ground, 77u);
    // Off the map: nothing, never a stop.
    uint32_t type = 0, flag = 0;
    float level = 0.0f;
    C3Vector flow;
    EXPECT_EQ(CMapQuery::QueryAreaId(C3Vector(20000.0f, 0.0f, 0.0f)), 0u);
    EXPECT_EQ(CMapQuery::QueryShadow(C3Vector(0.0f, 20000.0f, 0.0f)), 0);
    flow = C3Vector(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(CMapQuery::QueryLiquidStatus(C3Vector(20000.0f, 0.0f, 0.0f), type, level, flow, flag), 0);
    EXPECT_EQ(flow.SquaredMag(), 0.0f);  // no stale flow
}
