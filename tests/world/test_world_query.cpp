// The world's query facade: the unit-cube clip and transform of the
// camera's distance query, and walkable facets only.

#include <gtest/gtest.h>

#include "map/MapDefs.h"
#include "map/MapObjDef.h"
#include "tests/map/MapObjFiles.h"
#include "world/WorldQuery.h"

using namespace NVeltrax;

TEST(WorldQuery, NDCClipAndTransform) {
    C3Vector inside[3] = {C3Vector(0.2f, 0.2f, 0.5f), C3Vector(0.8f, 0.2f, 0.5f), C3Vector(0.5f, 0.8f, 0.5f)};
    C3Vector** out = nullptr;
    uint32_t n = 0;
    ASSERT_TRUE(CWorldQuery::NDCClip(inside, 3, out, n));
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(out[0], &inside[0]);
    EXPECT_EQ(out[2], &inside[2]);

    C3Vector beyond[3] = {C3Vector(1.2f, 0.2f, 0.5f), C3Vector(1.8f, 0.2f, 0.5f), C3Vector(1.5f, 0.8f, 0.5f)};
    EXPECT_FALSE(CWorldQuery::NDCClip(beyond, 3, out, n));

    C3Vector square[4] = {C3Vector(-0.2f, 0.2f, 0.5f), C3Vector(0.8f, 0.2f, 0.5f), C3Vector(0.8f, 0.8f, 0.5f),
                          C3Vector(0.2f, 0.8f, 0.5f)};
    ASSERT_TRUE(CWorldQuery::NDCClip(square, 4, out, n));
    EXPECT_EQ(n, 5u);
    for (uint32_t i = 0; i < n; ++i) EXPECT_GE(out[i]->x, -1e-6f);
    C3Vector many[40];
    EXPECT_FALSE(CWorldQuery::NDCClip(many, 40, out, n));  // refused, never written past

    // A unit cell from corners: c0 at (10, 20, 30), edges along the axes.
    C3Vector c[8];
    for (int i = 0; i < 8; ++i) c[i] = C3Vector(10.0f, 20.0f, 30.0f);
    c[3] = c[3] + C3Vector(2, 0, 0);
    c[1] = c[1] + C3Vector(0, 3, 0);
    c[4] = c[4] + C3Vector(0, 0, 4);
    C44Matrix m;
    ASSERT_TRUE(CWorldQuery::NDCXform(c, m, true));
    C3Vector p = c[0] * m;
    EXPECT_NEAR(p.Mag(), 0.0f, 1e-5f);
    p = c[3] * m;
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    p = c[4] * m;
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
    c[1] = c[0];  // a zero-width near plane
    EXPECT_FALSE(CWorldQuery::NDCXform(c, m, true));
    EXPECT_EQ(m.m00, 0.0f);
    EXPECT_EQ(m.m33, 0.0f);
}

TEST(WorldQuery, WalkableFacetsOnly) {
    mapobjtest::InstallNoModels(true);
    CMap::Initialize();
    CMap::bDungeon = 1;
    mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
    CMapObjDef* def = CMapObjDef::Create(kWmoFixtureName, C3Vector(100, 100, 0), 0.0f, 1);
    ++def->refCount;
    CAaBox all(C3Vector(-1e4f), C3Vector(1e4f));
    CMapObjDef::UpdateAll(all, all);
    // A box in the hall's corner: floor, two walls.
    CAaBox box(C3Vector(100.0f, 100.0f, -0.1f), C3Vector(101.0f, 101.0f, 1.0f));
    CWFacetData facets;
    ASSERT_TRUE(CWorldQuery::GetFacets(box, &facets, 0x111, nullptr));
    uint32_t every = facets.facets.Count();
    ASSERT_TRUE(CWorldQuery::GetFacets(box, &facets, 0x111 | CWorldQuery::WQF_walkable, nullptr));
    EXPECT_LT(facets.facets.Count(), every);
    EXPECT_GT(facets.facets.Count(), 0u);
    EXPECT_EQ(facets.guids.Count(), facets.facets.Count());
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) EXPECT_GE(facets.facets[i].plane.n.z, 0.64278764f);
    --def->refCount;
    CMapObjDef::Purge(def);
    CMapObj::ClearCache(0);
    CMap::bDungeon = 0;
    CMap::Destroy();
    mapobjtest::InstallNoModels(false);
}
