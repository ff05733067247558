// The map-object triangle queries through the group BSP trees against a
// brute-force loop over the same triangles: boxes, frusta and segments, on
// the fixture building and on a random triangle soup, with the polygon
// exclusions, the table limits, liquids and portals.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "map/AaBspDigest.h"
#include "map/CMapObj.h"
#include "map/Map.h"
#include "tests/map/MapObjFiles.h"

using namespace NVeltrax;
using mapobjtest::Install;
using mapobjtest::LoadAll;

namespace {

const C44Matrix kIdentity;

struct Hit {
    uint32_t group;
    uint32_t face;
    bool operator<(const Hit& o) const { return group != o.group ? group < o.group : face < o.face; }
    bool operator==(const Hit& o) const { return group == o.group && face == o.face; }
};

void Tri(const CMapObjGroup& g, uint32_t f, C3Vector p[3]) {
    for (int k = 0; k < 3; ++k) {
        p[k] = g.vertices[g.indices[3 * f + k]];
    }
}

bool BoxRejects(const CAaBox& box, const C3Vector p[3]) {
    for (int a = 0; a < 3; ++a) {
        float lo = a == 0 ? box.b.x : a == 1 ? box.b.y : box.b.z;
        float hi = a == 0 ? box.t.x : a == 1 ? box.t.y : box.t.z;
        int above = 0, below = 0;
        for (int k = 0; k < 3; ++k) {
            float c = p[k][uint32_t(a)];
            above += c > hi;
            below += c < lo;
        }
        if (above == 3 || below == 3) {
            return true;
        }
    }
    return false;
}

std::set<Hit> QueryHits(uint32_t nBatches, CMapObj* obj) {
    std::set<Hit> hits;
    for (uint32_t b = 0; b < nBatches; ++b) {
        const CWTriData::Batch& batch = CWTriData::GetBatch(b);
        uint32_t group = 0;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            if (obj->GetGroup(g, 1)->vertices.data() == batch.vertices) {
                group = g;
            }
        }
        for (uint32_t i = 0; i < batch.triCount; ++i) {
            EXPECT_TRUE(hits.insert({group, batch.triIndices[i]}).second) << "face reported twice";
        }
    }
    return hits;
}

std::set<Hit> BruteBox(CMapObj* obj, const CAaBox& box, uint32_t mask) {
    std::set<Hit> hits;
    for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
        const CMapObjGroup* group = obj->GetGroup(g, 0);
        if (!group || !obj->groupInfo[g].bounds.Overlaps(box)) {
            continue;
        }
        for (uint32_t f = 0; f < group->polyList.size(); ++f) {
            C3Vector p[3];
            Tri(*group, f, p);
            if (!(group->polyList[f].flags & mask) && !BoxRejects(box, p)) {
                hits.insert({g, f});
            }
        }
    }
    return hits;
}

// The nearest face along the segment by the same ray test over every face.
float BruteSegment(CMapObj* obj, const C3Segment& seg, uint32_t mask, C3Vector* normal) {
    float best = 1.0f;
    C3Vector dir = seg.Direction();
    float len = dir.Mag();
    C3Ray ray(seg.start, dir / len);
    for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
        const CMapObjGroup* group = obj->GetGroup(g, 0);
        if (!group || !CWorldMath::VectorIntersectAABox2(obj->groupInfo[g].bounds, seg.start, seg.end)) {
            continue;
        }
        for (uint32_t f = 0; f < group->polyList.size(); ++f) {
            if (group->polyList[f].flags & mask) {
                continue;
            }
            C3Vector p[3];
            Tri(*group, f, p);
            if (C3Vector::Cross(p[1] - p[0], p[2] - p[0]).Mag() <= 1.1920929e-07f) {
                continue;
            }
            CFacet facet;
            facet.Set(p[0], p[1], p[2]);
            float e;
            if (Intersect(ray, facet, &e, nullptr, 0.01f) && e >= 0.0f && e / len <= best) {
                best = e / len;
                *normal = facet.plane.n;
            }
        }
    }
    return best;
}

// A random soup of triangles in one group, with small BSP leaves.
WmoDesc Soup(uint32_t seed, uint32_t count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), off(-4.0f, 4.0f);
    WmoDesc d;
    d.materials.resize(1);
    WmoGroupDesc g;
    g.name = "Soup";
    g.leafFaces = 4;
    for (uint32_t i = 0; i < count; ++i) {
        WmoTri t;
        WmoVec c{pos(rng), pos(rng), pos(rng) * 0.25f};
        for (auto& p : t.p) {
            p = WmoVec{c.x + off(rng), c.y + off(rng), c.z + off(rng)};
        }
        t.polyFlags = (i % 7 == 0) ? 0x04 : 0;
        g.tris.push_back(t);
    }
    // A triangle without area must neither assert nor be hit.
    WmoTri flat;
    flat.p[0] = WmoVec{1, 1, 1};
    flat.p[1] = WmoVec{2, 2, 2};
    flat.p[2] = WmoVec{3, 3, 3};
    g.tris.push_back(flat);
    d.groups.push_back(g);
    return d;
}

class BspQueryTest : public testing::Test {
protected:
    void TearDown() override {
        BspSetWideNodeTest(true);
        CMapObj::ClearCache(0);
    }
};

}  // namespace

TEST_F(BspQueryTest, BoxesMatchTheBruteForceLoop) {
    Install(WmoFixtureBuilding(), kWmoFixtureName);
    Install(Soup(7, 600), "Soup.wmo");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-45.0f, 45.0f), size(0.0f, 12.0f);
    for (const char* name : {kWmoFixtureName, "Soup.wmo"}) {
        CMapObj* obj = LoadAll(name);
        for (int i = 0; i < 300; ++i) {
            C3Vector lo(pos(rng) * 0.5f, pos(rng) * 0.5f, pos(rng) * 0.2f);
            CAaBox box(lo, lo + C3Vector(size(rng), size(rng), size(rng)));
            uint32_t flags = (i & 1) ? 0x111 : 0x101;
            CWTriData::Reset();
            CWTriData result;
            obj->GetTris(result, box, nullptr, &kIdentity, flags);
            EXPECT_EQ(QueryHits(CWTriData::nBatches, obj), BruteBox(obj, box, MapObjPolyMask(flags)))
                << name << " box " << i;
            for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
                for (const SMOPoly& p : obj->GetGroup(g, 1)->polyList) {
                    ASSERT_FALSE(p.flags & 0x80);
                }
            }
        }
        CMapObj::Delete(obj);
    }
}

// With the widest node test the processor has and with the four-wide one
// every processor runs.
TEST_F(BspQueryTest, SegmentsMatchTheBruteForceLoop) {
    Install(WmoFixtureBuilding(), kWmoFixtureName);
    Install(Soup(3, 600), "Soup.wmo");
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-45.0f, 45.0f);
    for (bool wide : {true, false}) {
        BspSetWideNodeTest(wide);
        for (const char* name : {kWmoFixtureName, "Soup.wmo"}) {
            SCOPED_TRACE(wide ? "wide node test" : "four-wide node test");
            CMapObj* obj = LoadAll(name);
            int hits = 0;
            for (int i = 0; i < 400; ++i) {
                C3Segment seg(C3Vector(pos(rng), pos(rng), pos(rng) * 0.2f),
                              C3Vector(pos(rng), pos(rng), pos(rng) * 0.2f));
                if (i % 5 == 0) {  // straight down, as the viewer location asks
                    seg.end = seg.start - C3Vector(0.0f, 0.0f, 30.0f);
                }
                CWTriData::Reset();
                CWTriData result;
                float t = 1.0f;
                bool hit = obj->GetTris(result, seg, t, nullptr, &kIdentity, 0x111);
                C3Vector normal;
                float expect = BruteSegment(obj, seg, MapObjPolyMask(0x111), &normal);
                ASSERT_EQ(hit, expect < 1.0f) << name << " segment " << i;
                EXPECT_NEAR(t, expect, 1e-5f) << name << " segment " << i;
                if (hit && expect < 1.0f) {
                    ++hits;
                    const CWTriData::Batch& last = CWTriData::GetBatch(CWTriData::nBatches - 1);
                    C3Vector p[3];
                    for (int k = 0; k < 3; ++k) {
                        p[k] = last.vertices[last.vertexIndices[k]];
                    }
                    C3Vector n = C3Vector::Cross(p[1] - p[0], p[2] - p[0]);
                    n.Normalize();
                    EXPECT_NEAR(std::fabs(C3Vector::Dot(n, normal)), 1.0f, 1e-3f);
                }
            }
            EXPECT_GT(hits, 20) << name;
            CMapObj::Delete(obj);
        }
    }
}

// The segment walk keeps each face list entry's triangle bounds; they are
// made from the group's data and made again when the data is replaced (a
// new data stamp): a triangle moved into the segment's way is then hit.
TEST_F(BspQueryTest, SegmentFaceBoundsFollowTheGroupData) {
    // One leaf holding both triangles: every segment walks both.
    WmoDesc d;
    d.materials.resize(1);
    WmoGroupDesc desc;
    desc.name = "Pair";
    desc.leafFaces = 64;
    WmoTri low;  // at z = -5 under the origin
    low.p[0] = WmoVec{-2, -2, -5};
    low.p[1] = WmoVec{2, -2, -5};
    low.p[2] = WmoVec{0, 3, -5};
    WmoTri aside = low;  // 20 yards off along x
    for (auto& p : aside.p) {
        p.x += 20.0f;
    }
    desc.tris = {low, aside};
    d.groups.push_back(desc);
    Install(d, "Pair.wmo");
    CMapObj* obj = LoadAll("Pair.wmo");
    CMapObjGroup* g = obj->GetGroup(0, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->dataStamp, 0u);
    EXPECT_TRUE(g->bspFaceBoxes.empty());  // made by the first segment query only

    const C3Segment seg(C3Vector(0.0f, 0.0f, 10.0f), C3Vector(0.0f, 0.0f, -10.0f));
    auto query = [&](float& t) {
        t = 1.0f;
        CWTriData::Reset();
        CWTriData result;
        return obj->GetTris(result, seg, t, nullptr, &kIdentity, 0x100);
    };
    float t = 1.0f;
    ASSERT_TRUE(query(t));
    EXPECT_NEAR(t, 0.75f, 1e-5f);  // the low triangle at z = -5
    ASSERT_EQ(g->bspFaceBoxes.size(), g->bsp.faceCount);
    EXPECT_EQ(g->bspFaceBoxesStamp, g->dataStamp);

    // New data: the triangle aside moved over the origin at z = 5.
    uint16_t asideFace = CWTriData::triIndices[0] == 0 ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
        C3Vector& v = g->vertices[g->indices[3 * asideFace + k]];
        v.x -= 20.0f;
        v.z = 5.0f;
    }
    g->dataStamp += 1000;
    ASSERT_TRUE(query(t));
    EXPECT_NEAR(t, 0.25f, 1e-5f);
    EXPECT_EQ(CWTriData::triIndices[0], asideFace);
    EXPECT_EQ(g->bspFaceBoxesStamp, g->dataStamp);
    CMapObj::Delete(obj);
}

// Faces whose centres lie a denormal apart (their spread's reciprocal is
// infinite) or at both ends of the float range (their spread is): the tree
// over them is made without a centre's bin overflowing, and the face among
// them under the segment is still found.
TEST_F(BspQueryTest, SegmentTreeTakesFacesOfAnyCentreSpread) {
    struct Case {
        const char* name;
        float apart;  // the x of the faces beside the one under the segment
    };
    const Case cases[] = {{"a denormal", 2.8e-45f}, {"the float range", 3.0e38f}};
    for (const Case& c : cases) {
        WmoDesc d;
        d.materials.resize(1);
        WmoGroupDesc desc;
        desc.name = "Spread";
        desc.leafFaces = 64;
        WmoTri mid;  // at z = -5 under the origin, its centre at x = 0
        mid.p[0] = WmoVec{-2, -2, -5};
        mid.p[1] = WmoVec{2, -2, -5};
        mid.p[2] = WmoVec{0, 3, -5};
        WmoTri upright;  // standing in the plane x = 0, off the segment
        upright.p[0] = WmoVec{0, 10, 0};
        upright.p[1] = WmoVec{0, 12, 0};
        upright.p[2] = WmoVec{0, 11, 2};
        WmoTri west = upright, east = upright;
        for (int k = 0; k < 3; ++k) {
            west.p[k].x = -c.apart;
            west.p[k].y += 10.0f;
            east.p[k].x = c.apart;
            east.p[k].y += 20.0f;
        }
        desc.tris = {west, mid, upright, east};
        d.groups.push_back(desc);
        Install(d, "Spread.wmo");
        CMapObj* obj = LoadAll("Spread.wmo");
        ASSERT_NE(obj->GetGroup(0, 0), nullptr) << c.name;
        CWTriData::Reset();
        CWTriData result;
        float t = 1.0f;
        EXPECT_TRUE(obj->GetTris(result, C3Segment(C3Vector(0.0f, 0.0f, 10.0f), C3Vector(0.0f, 0.0f, -10.0f)), t,
                                 nullptr, &kIdentity, 0x100))
            << c.name;
        EXPECT_NEAR(t, 0.75f, 1e-5f) << c.name;
        CMapObj::Delete(obj);
    }
}

TEST_F(BspQueryTest, FrustaMatchTheBruteForceLoop) {
    Install(Soup(9, 500), "Soup.wmo");
    CMapObj* obj = LoadAll("Soup.wmo");
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(-30.0f, 30.0f), ext(2.0f, 15.0f);
    for (int i = 0; i < 100; ++i) {
        // An axis box written as a frustum: six inward planes and its corners.
        C3Vector lo(pos(rng), pos(rng), pos(rng) * 0.3f);
        C3Vector hi = lo + C3Vector(ext(rng), ext(rng), ext(rng));
        CMapObjFrustum fr;
        fr.planeCount = 6;
        fr.planes[0] = C4Plane(C3Vector(1, 0, 0), -lo.x);
        fr.planes[1] = C4Plane(C3Vector(-1, 0, 0), hi.x);
        fr.planes[2] = C4Plane(C3Vector(0, 1, 0), -lo.y);
        fr.planes[3] = C4Plane(C3Vector(0, -1, 0), hi.y);
        fr.planes[4] = C4Plane(C3Vector(0, 0, 1), -lo.z);
        fr.planes[5] = C4Plane(C3Vector(0, 0, -1), hi.z);
        for (int c = 0; c < 8; ++c) {
            fr.corners[c] = C3Vector((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
        }
        std::set<Hit> expect;
        const CMapObjGroup* g = obj->GetGroup(0, 0);
        for (uint32_t f = 0; f < g->polyList.size(); ++f) {
            C3Vector p[3];
            Tri(*g, f, p);
            if (g->polyList[f].flags & 0x80) {
                continue;
            }
            if ((fr.Cull(p[0]) & fr.Cull(p[1]) & fr.Cull(p[2])) == 0) {
                expect.insert({0, f});
            }
        }
        CWTriData::Reset();
        CWTriData result;
        obj->GetTris(result, fr, nullptr, &kIdentity, 0x100);
        EXPECT_EQ(QueryHits(CWTriData::nBatches, obj), expect) << "frustum " << i;
    }
    CMapObj::Delete(obj);
}

TEST_F(BspQueryTest, ExclusionsLimitsAndFacets) {
    WmoDesc d = WmoFixtureBuilding();
    Install(d, kWmoFixtureName);
    CMapObj* obj = LoadAll(kWmoFixtureName);
    // The porch railing (polygon class 0x04) stops segments of queries
    // without 0x10 and lets those with it pass.
    C3Segment through(C3Vector(-14.0f, 5.0f, 0.5f), C3Vector(-10.0f, 5.0f, 0.5f));
    float t = 1.0f;
    CWTriData result;
    CWTriData::Reset();
    EXPECT_TRUE(obj->GetTris(result, through, t, nullptr, &kIdentity, 0x101));
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    t = 1.0f;
    CWTriData::Reset();
    EXPECT_FALSE(obj->GetTris(result, through, t, nullptr, &kIdentity, 0x111));

    // Facets of a box query: world points through the batch matrix, unit
    // normals, one GUID per facet.
    C44Matrix lift;
    lift.Translate(C3Vector(100.0f, 200.0f, 30.0f));
    CWTriData::Reset();
    CAaBox floorBox(C3Vector(1, 1, -0.1f), C3Vector(2, 2, 0.1f));
    ASSERT_TRUE(obj->GetTris(result, floorBox, nullptr, &lift, 0x101));
    CWFacetData facets;
    TriDataToFacetData(result, facets, 0x1234);
    ASSERT_GT(facets.facets.Count(), 0u);
    EXPECT_EQ(facets.guids.Count(), facets.facets.Count());
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        EXPECT_EQ(facets.guids[i], 0x1234u);
        EXPECT_NEAR(facets.facets[i].vertices[0].z, 30.0f, 1e-4f);
        EXPECT_NEAR(facets.facets[i].plane.n.Mag(), 1.0f, 1e-5f);
    }
    CMapObj::Delete(obj);

    // Past 31 batches the query sets bit 0 and keeps the batches it made.
    WmoDesc many;
    many.materials.resize(1);
    WmoGroupDesc g;
    WmoTri tri;
    tri.p[1].x = 1.0f;
    tri.p[2].y = 1.0f;
    g.tris.push_back(tri);
    many.groups.assign(40, g);
    Install(many, "Many.wmo");
    CMapObj* m = LoadAll("Many.wmo");
    CWTriData::Reset();
    m->GetTris(result, CAaBox(C3Vector(-1.0f), C3Vector(2.0f)), nullptr, &kIdentity, 0x100);
    EXPECT_EQ(CWTriData::nBatches, 31u);
    EXPECT_EQ(CWTriData::resultFlags & 1, 1u);
    // Without room for a batch's vertex indices the batch keeps none and
    // the flag tells it.
    CWTriData::Reset();
    CWTriData::nVertexIndices = CWTriData::MAX_VERTEX_INDICES - 3;
    m->GetTris(result, CAaBox(C3Vector(-1.0f), C3Vector(2.0f)), nullptr, &kIdentity, 0x100);
    ASSERT_GE(CWTriData::nBatches, 1u);
    EXPECT_EQ(CWTriData::batches[0].indexCount, 0u);
    EXPECT_EQ(CWTriData::batches[0].triCount, 1u);
    EXPECT_EQ(CWTriData::resultFlags & 1, 1u);
    CWTriData::Reset();
    CMapObj::Delete(m);
}

TEST_F(BspQueryTest, LiquidsAndPortals) {
    Install(WmoFixtureBuilding(), kWmoFixtureName);
    CMapObj* obj = LoadAll(kWmoFixtureName);
    struct Case {
        C3Vector p;
        int inLiquid;
    };
    const Case cases[] = {
        {C3Vector(12.0f, 2.0f, 0.2f), 1},   // in the pool
        {C3Vector(12.0f, 2.0f, 0.7f), 0},   // above its surface
        {C3Vector(12.0f, 7.0f, 0.2f), 0},   // the tile without liquid
        {C3Vector(19.8f, 9.8f, 0.2f), 0},   // past the grid
        {C3Vector(5.0f, 5.0f, 0.2f), 0},    // the hall has none
        {C3Vector(-30.0f, 5.0f, 0.2f), 0},  // outside every group
    };
    for (const Case& c : cases) {
        uint32_t type = 99;
        float level = 0.0f;
        C3Vector flow(1.0f);
        EXPECT_EQ(obj->QueryLiquidStatus(0x2000, c.p, type, level, flow), c.inLiquid)
            << c.p.x << "," << c.p.y << "," << c.p.z;
        if (c.inLiquid) {
            EXPECT_EQ(type, 0u);
            EXPECT_FLOAT_EQ(level, 0.5f);
        }
    }
    // Liquid facets: two per liquid tile under the box, tile 2 has none.
    CWFacetData facets;
    EXPECT_TRUE(obj->GetLiquidFacets(&facets, CAaBox(C3Vector(10, 0, 0), C3Vector(20, 10, 1)), C44Matrix()));
    EXPECT_EQ(facets.facets.Count(), 6u);
    facets.Empty();
    EXPECT_FALSE(obj->GetLiquidFacets(&facets, CAaBox(C3Vector(10, 0, 0.6f), C3Vector(20, 10, 1)), C44Matrix()));

    // The segment from the porch into the side room crosses the front door
    // first.
    uint32_t groups[2] = {0, 0};
    float t = 1.0f;
    ASSERT_TRUE(obj->VectorIntersectPortals(C3Segment(C3Vector(-5, 5, 1), C3Vector(15, 5, 1)), t, groups));
    EXPECT_NEAR(t, 0.25f, 1e-5f);
    EXPECT_EQ(groups[0], 0u);
    EXPECT_EQ(groups[1], 1u);
    t = 1.0f;
    ASSERT_TRUE(obj->VectorIntersectPortals(C3Segment(C3Vector(15, 5, 1), C3Vector(5, 5, 1)), t, groups));
    EXPECT_EQ(groups[0], 2u);
    EXPECT_EQ(groups[1], 1u);
    t = 1.0f;
    EXPECT_FALSE(obj->VectorIntersectPortals(C3Segment(C3Vector(2, 1, 1), C3Vector(2, 9, 1)), t, groups));
    CMapObj::Delete(obj);
}

// With the leaf digest cache on, boxes and segments give the brute-force
// answers too, also after a group's data was dropped and read again, and
// for a leaf too large to be cached.
TEST_F(BspQueryTest, DigestCacheGivesTheSameAnswers) {
    BspDigestCacheEnable(true);
    // The cache is made by the first query that uses it, not by the setting.
    EXPECT_EQ(g_BspDigestCache, nullptr);
    Install(Soup(4, 600), "Soup.wmo");
    WmoDesc big = Soup(5, 320);
    big.groups[0].leafFaces = 1000;  // one leaf of 321 faces: never cached
    Install(big, "Big.wmo");
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> pos(-45.0f, 45.0f), size(0.5f, 12.0f);
    for (const char* name : {"Soup.wmo", "Big.wmo"}) {
        CMapObj* obj = LoadAll(name);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 150; ++i) {
                C3Vector lo(pos(rng) * 0.5f, pos(rng) * 0.5f, pos(rng) * 0.2f);
                CAaBox box(lo, lo + C3Vector(size(rng), size(rng), size(rng)));
                CWTriData::Reset();
                CWTriData result;
                obj->GetTris(result, box, nullptr, &kIdentity, 0x101);
                EXPECT_EQ(QueryHits(CWTriData::nBatches, obj), BruteBox(obj, box, MapObjPolyMask(0x101)))
                    << name << " box " << i;
                C3Segment seg(C3Vector(pos(rng), pos(rng), pos(rng) * 0.2f),
                              C3Vector(pos(rng), pos(rng), pos(rng) * 0.2f));
                float t = 1.0f;
                CWTriData::Reset();
                obj->GetTris(result, seg, t, nullptr, &kIdentity, 0x101);
                C3Vector normal;
                EXPECT_NEAR(t, BruteSegment(obj, seg, MapObjPolyMask(0x101), &normal), 1e-5f)
                    << name << " segment " << i;
            }
            // Drop the group's data and read it again: no digest of the old
            // data may answer for the new.
            obj->GetGroup(0, 1)->Clear();
            ASSERT_EQ(obj->ReadGroup(0, 1), 1);
        }
        CMapObj::Delete(obj);
        CMapObj::ClearCache(0);
    }
    EXPECT_NE(g_BspDigestCache, nullptr);

    // A digest holds at most 300 faces over 450 distinct vertices: a leaf of
    // 200 separate triangles (600 vertices) gets none, small leaves get one.
    WmoDesc wide = Soup(7, 199);
    wide.groups[0].leafFaces = 1000;
    Install(wide, "Wide.wmo");
    for (const char* name : {"Wide.wmo", "Soup.wmo"}) {
        CMapObj* obj = LoadAll(name);
        const CMapObjGroup* group = obj->GetGroup(0, 1);
        ASSERT_NE(group, nullptr);
        uint32_t leaves = 0, unfit = 0;
        for (const CAaBspNode& node : group->bspNodes) {
            if (!(node.flags & CAaBspNode::Flag_Leaf) || node.nFaces == 0) {
                continue;
            }
            ++leaves;
            std::set<uint16_t> distinct;
            for (uint32_t k = 0; k < node.nFaces; ++k) {
                const uint16_t face = group->bspFaces[node.faceStart + k];
                for (int j = 0; j < 3; ++j) {
                    distinct.insert(group->indices[3 * face + j]);
                }
            }
            const bool fits = node.nFaces <= 300 && distinct.size() <= 450;
            unfit += fits ? 0 : 1;
            EXPECT_EQ(BspDigestCacheGet()->GetDigest(*group, &node) != nullptr, fits) << name << " " << node.nFaces;
        }
        EXPECT_GT(leaves, 0u);
        EXPECT_EQ(unfit > 0, std::string(name) == "Wide.wmo") << name;
        CMapObj::Delete(obj);
        CMapObj::ClearCache(0);
    }
    BspDigestCacheEnable(false);
    EXPECT_EQ(g_BspDigestCache, nullptr);
}

// The fog around a point and the liquid tiles heard from it.
TEST_F(BspQueryTest, FogAndLiquidSounds) {
    WmoDesc d = WmoFixtureBuilding();
    Install(d, kWmoFixtureName);
    CMapObj* obj = LoadAll(kWmoFixtureName);
    SMOFog::Fogs fogs;
    float blend = -1.0f;
    // The hall names no fog: record 0's settings, blend 1.
    ASSERT_EQ(obj->QueryFog(1, C3Vector(5, 5, 1), fogs, blend), 1);
    EXPECT_FLOAT_EQ(fogs.fog[0].end, 100.0f);
    EXPECT_FLOAT_EQ(blend, 1.0f);
    // Inside the steam's inner radius: its settings exactly; halfway between
    // its inner radius and its end: half way there.
    ASSERT_EQ(obj->QueryFog(2, C3Vector(15, 5, 2), fogs, blend), 1);
    EXPECT_FLOAT_EQ(fogs.fog[0].end, 20.0f);
    EXPECT_EQ(fogs.fog[0].color.value, 0xFFC0C0C0u);  // weight 1 takes the steam's colour
    ASSERT_EQ(obj->QueryFog(2, C3Vector(15, 5, 7), fogs, blend), 1);
    EXPECT_FLOAT_EQ(fogs.fog[0].end, 60.0f);
    // Halfway (weight 0.5, amount 127): each channel moves by
    // floor(127 x difference / 256).
    EXPECT_EQ(fogs.fog[0].color.value & 0xFFu, 0x80u + ((127u * 0x40u) >> 8));

    int found[16] = {};
    C3Vector offsets[16];
    float squared[16];
    for (float& s : squared) {
        s = 3.4028235e38f;
    }
    uint32_t exterior = 9999;
    obj->QueryLiquidSounds(2, 2, 0, exterior, C3Vector(15, 5, 1), found, offsets, squared);
    EXPECT_EQ(found[0], 1);
    EXPECT_NEAR(squared[0], (C3Vector(15.1666665f, 5.1666665f, 0.5f) - C3Vector(15, 5, 1)).SquaredMag(), 1e-3f);
    int none[16] = {};
    obj->QueryLiquidSounds(1, 1, 0, exterior, C3Vector(5, 5, 1), none, offsets, squared);
    EXPECT_EQ(none[0], 0);
    CMapObj::Delete(obj);
    CMapObj::ClearCache(0);

    // A blending fog (flag 0x01) and a building with a single fog record.
    d.fogs[1].flags = 0x01;
    Install(d, "Blend.wmo");
    obj = LoadAll("Blend.wmo");
    ASSERT_EQ(obj->QueryFog(2, C3Vector(15, 5, 2), fogs, blend), 1);
    EXPECT_FLOAT_EQ(blend, 0.0f);
    ASSERT_EQ(obj->QueryFog(2, C3Vector(15, 5, 7), fogs, blend), 1);
    EXPECT_FLOAT_EQ(blend, 0.5f);
    CMapObj::Delete(obj);
    d.fogs.resize(1);
    d.groups[2].fogs[0] = 0;
    Install(d, "OneFog.wmo");
    obj = LoadAll("OneFog.wmo");
    blend = -1.0f;
    EXPECT_EQ(obj->QueryFog(2, C3Vector(15, 5, 2), fogs, blend), 0);
    EXPECT_FLOAT_EQ(blend, -1.0f);
    CMapObj::Delete(obj);
}

// A triangle that only touches a box's maximum plane at one vertex, its
// other vertices beyond it: the plain walk's strict test keeps it, a cached
// leaf's inclusive vertex codes reject it.
TEST_F(BspQueryTest, ACachedLeafRejectsATriangleTouchingTheBoxAtAVertex) {
    Install(Soup(4, 600), "Touch.wmo");
    CMapObj* obj = LoadAll("Touch.wmo");
    const CMapObjGroup& g = *obj->GetGroup(0, 0);
    C3Vector p[3];
    Tri(g, 0, p);
    int low = 0;
    for (int k = 1; k < 3; ++k) {
        low = p[k].x < p[low].x ? k : low;
    }
    ASSERT_LT(p[low].x, std::min(p[(low + 1) % 3].x, p[(low + 2) % 3].x));
    const C3Vector lo(p[low].x - 1.0f, std::min({p[0].y, p[1].y, p[2].y}) - 1.0f,
                      std::min({p[0].z, p[1].z, p[2].z}) - 1.0f);
    const C3Vector hi(p[low].x, std::max({p[0].y, p[1].y, p[2].y}) + 1.0f, std::max({p[0].z, p[1].z, p[2].z}) + 1.0f);
    const CAaBox box(lo, hi);
    auto hasFace0 = [&] {
        CWTriData::Reset();
        CWTriData result;
        obj->GetTris(result, box, nullptr, &kIdentity, 0x101);
        return QueryHits(CWTriData::nBatches, obj).count(Hit{0, 0}) == 1;
    };
    EXPECT_TRUE(hasFace0()) << "plain walk";
    BspDigestCacheEnable(true);
    EXPECT_FALSE(hasFace0()) << "cached leaf";
    BspDigestCacheEnable(false);
    CMapObj::Delete(obj);
    CMapObj::ClearCache(0);
}
