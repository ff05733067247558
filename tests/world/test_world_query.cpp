// The world's query facade: the unit-cube clip and transform of the
// camera's distance query, walkable facets only, facets in a frustum, the
// building areas of a place, map-object fog and liquid sounds.

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>

#include "db/ClientDB.h"
#include "map/MapDefs.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "tests/db/DbTestUtil.h"
#include "tests/map/MapObjFiles.h"
#include "world/World.h"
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
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_GE(out[i]->x, -1e-6f);
    }
    C3Vector many[40];
    EXPECT_FALSE(CWorldQuery::NDCClip(many, 40, out, n));  // refused, never written past

    // A unit cell from corners: c0 at (10, 20, 30), edges along the axes.
    C3Vector c[8];
    for (int i = 0; i < 8; ++i) {
        c[i] = C3Vector(10.0f, 20.0f, 30.0f);
    }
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
    CMapObjDef* def = mapobjtest::OpenBuildingMap(C3Vector(100, 100, 0));
    // A box in the hall's corner: floor, two walls.
    CAaBox box(C3Vector(100.0f, 100.0f, -0.1f), C3Vector(101.0f, 101.0f, 1.0f));
    CWFacetData facets;
    ASSERT_TRUE(CWorldQuery::GetFacets(box, &facets, 0x111, nullptr));
    uint32_t every = facets.facets.Count();
    ASSERT_TRUE(CWorldQuery::GetFacets(box, &facets, 0x111 | CWorldQuery::WQF_walkable, nullptr));
    EXPECT_LT(facets.facets.Count(), every);
    EXPECT_GT(facets.facets.Count(), 0u);
    EXPECT_EQ(facets.guids.Count(), facets.facets.Count());
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        EXPECT_GE(facets.facets[i].plane.n.z, 0.64278764f);
    }
    mapobjtest::CloseBuildingMap(def);
}

namespace {

AreaTableRec Area(int32_t id, int32_t parent, const char* name) {
    AreaTableRec a{};
    a.m_ID = id;
    a.m_ParentAreaID = parent;
    a.m_AreaName.m_text[0] = name;
    return a;
}

WMOAreaTableRec WmoArea(int32_t id, int32_t group, int32_t area, const char* name) {
    WMOAreaTableRec w{};
    w.m_ID = id;
    w.m_WMOID = 7001;  // the fixture building's root id
    w.m_WMOGroupID = group;
    w.m_AreaTableID = area;
    w.m_AreaName.m_text[0] = name;
    return w;
}

// The fixture building placed at (100, 100, 0) on a map of buildings only,
// and an entity standing in it.
class WorldBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        def = mapobjtest::OpenBuildingMap(C3Vector(100, 100, 0));
        enables = MapWorldParams().enables;
        MapWorldParams().enables |= 0x100;
        entity.emplace();
    }
    void TearDown() override {
        entity->Unlink();
        entity.reset();  // no entity outlives the map
        MapWorldParams().enables = enables;
        Reload(g_areaTableDB, {});
        Reload(g_wMOAreaTableDB, {});
        Reload(g_mapDB, {});
        mapobjtest::CloseBuildingMap(def);
    }
    void StandAt(const C3Vector& local) {
        entity->position = local + C3Vector(100, 100, 0);
        entity->Update();
    }
    CMapObjDef* def = nullptr;
    std::optional<CMapEntity> entity;
    uint32_t enables = 0;
};

bool IsGhost() { return true; }

}  // namespace

// Zone and subzone names and area records of the building an entity stands
// in, from the building-area table and the area table; the area id of a
// place from the building below it or the map's own record.
TEST_F(WorldBuilding, BuildingAreasNameZonesAndSubzones) {
    Reload(g_areaTableDB, {Area(12, 0, "Vale"), Area(13, 12, "Hollow")});
    // Sorted by (building, name set, group): the whole building, the hall.
    Reload(g_wMOAreaTableDB, {WmoArea(1, -1, 13, ""), WmoArea(2, 2, 0, "Great Hall")});
    struct Case {
        const char* what;
        C3Vector local;
        int inside;
        const char* subzone;  // null: none
        uint32_t groupIndex;
    };
    const Case cases[] = {
        {"hall", C3Vector(5, 5, 0.5f), 1, "Great Hall", 1},
        {"side room", C3Vector(12, 7, 0.5f), 1, nullptr, 2},
        {"porch", C3Vector(-6, 5, 0.5f), 0, nullptr, 99},
    };
    for (const Case& c : cases) {
        StandAt(c.local);
        const char* zone = "unset";
        EXPECT_EQ(CWorld::QueryMapObjZoneName(&*entity, zone), c.inside) << c.what;
        // The building's own name is empty: its area's parent names the zone.
        EXPECT_STREQ(zone, c.inside ? "Vale" : "unset") << c.what;
        const char* sub = "unset";
        uint32_t group = 99;
        for (int again = 0; again < 2; ++again) {  // the second answer comes from the cache
            EXPECT_EQ(CWorld::QueryMapObjSubzoneName(&*entity, sub, group), c.subzone ? 1 : 0) << c.what;
            EXPECT_STREQ(sub, c.subzone ? c.subzone : "unset") << c.what;
            EXPECT_EQ(group, c.groupIndex) << c.what;
        }
        const WMOAreaTableRec* groupRec = nullptr;
        const WMOAreaTableRec* buildingRec = nullptr;
        EXPECT_EQ(CWorld::QueryMapObjAreaTable(&*entity, groupRec, buildingRec), c.subzone ? 1 : 0) << c.what;
        if (c.subzone) {
            EXPECT_EQ(groupRec->m_ID, 2);
            EXPECT_EQ(buildingRec->m_ID, 1);
        }
        // The area id: the building's area over all its floors, the porch's
        // included; nothing beside it on a map without terrain.
        EXPECT_EQ(CWorld::QueryAreaId(entity->position), 13u) << c.what;
    }
    EXPECT_EQ(CWorld::QueryAreaId(C3Vector(400, 400, 0)), 0u);
    MapWorldParams().enables &= ~0x100u;  // buildings switched off for the area query
    EXPECT_EQ(CWorld::QueryAreaId(C3Vector(105, 105, 0.5f)), 0u);

    // A building row with its own name names the zone; the map's own area
    // wins everywhere on a map of buildings.
    StandAt(C3Vector(5, 5, 0.5f));
    Reload(g_wMOAreaTableDB, {WmoArea(1, -1, 13, "Keep")});
    const char* zone = nullptr;
    ASSERT_EQ(CWorld::QueryMapObjZoneName(&*entity, zone), 1);
    EXPECT_STREQ(zone, "Keep");
    MapRec map{};
    map.m_ID = 3;
    map.m_AreaTableID = 14;
    Reload(g_mapDB, {map});
    const int32_t mapId = CMap::mapId;
    CMap::mapId = 3;
    EXPECT_EQ(CWorld::QueryAreaId(C3Vector(400, 400, 0)), 14u);
    CMap::mapId = mapId;
    // Without any building-area row there is no zone.
    Reload(g_wMOAreaTableDB, {});
    EXPECT_EQ(CWorld::QueryMapObjZoneName(&*entity, zone), 0);
}

// Map-object fog: an entity in the steamy side room has it, one on the
// porch does not, and a ghost sees none at all.
TEST_F(WorldBuilding, GhostsSeeNoMapObjectFog) {
    SMOFog::Fogs fogs{};
    float blend = -1.0f;
    StandAt(C3Vector(12, 7, 0.5f));
    EXPECT_TRUE(CWorld::QueryMapObjFog(&*entity, fogs, blend));
    EXPECT_GE(blend, 0.0f);
    CWorld::SetIsGhostProc(IsGhost);
    blend = -1.0f;
    EXPECT_FALSE(CWorld::QueryMapObjFog(&*entity, fogs, blend));
    EXPECT_FALSE(CWorld::QueryMapObjFog(nullptr, fogs, blend));
    EXPECT_EQ(blend, -1.0f);
    CWorld::SetIsGhostProc(nullptr);
    StandAt(C3Vector(-6, 5, 0.5f));
    EXPECT_FALSE(CWorld::QueryMapObjFog(&*entity, fogs, blend));
}

// Liquid sounds heard by an entity in the side room: the pool's nearest
// tile; from the porch nothing (no terrain on this map).
TEST_F(WorldBuilding, LiquidSoundsOfTheBuilding) {
    int found[16];
    C3Vector offsets[16];
    float squared[16];
    StandAt(C3Vector(12, 2, 0.2f));
    CWorld::QueryLiquidSounds(&*entity, 30.0f, found, offsets, squared);
    for (uint32_t k = 1; k < 16; ++k) {
        EXPECT_EQ(found[k], 0) << k;
        EXPECT_EQ(squared[k], FLT_MAX) << k;
    }
    ASSERT_EQ(found[0], 1);
    // The pool's first tile corner (11, 1) at its height 0.5.
    EXPECT_NEAR(offsets[0].x, -1.0f, 1e-4f);
    EXPECT_NEAR(offsets[0].y, -1.0f, 1e-4f);
    EXPECT_NEAR(offsets[0].z, 0.3f, 1e-4f);
    EXPECT_NEAR(squared[0], 2.09f, 1e-4f);
    StandAt(C3Vector(-6, 5, 0.5f));
    CWorld::QueryLiquidSounds(&*entity, 30.0f, found, offsets, squared);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(found[k], 0) << k;
    }
}

// Facets in a view frustum through the world: the hall's faces the frustum
// looks at.
TEST_F(WorldBuilding, FrustumFacetsThroughTheWorld) {
    const CWFrustum frustum(C3Vector(105, 105, 1.5f), C3Vector(108, 108, 0.5f), C3Vector(0, 0, 1), 60.0f, 1.0f, 0.1f,
                            10.0f);
    CWFacetData facets;
    EXPECT_TRUE(CWorld::GetFacets(frustum, &facets, 0x161, nullptr));
    EXPECT_GT(facets.facets.Count(), 0u);
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        EXPECT_NEAR(facets.facets[i].plane.n.Mag(), 1.0f, 1e-4f);
    }
    // Looking away from the building into the empty map: nothing.
    const CWFrustum away(C3Vector(80, 80, 1.5f), C3Vector(70, 70, 1.5f), C3Vector(0, 0, 1), 60.0f, 1.0f, 0.1f, 5.0f);
    EXPECT_FALSE(CWorld::GetFacets(away, &facets, 0x161, nullptr));
}

// The ground under an entity from a third of a yard above and below it:
// inside, the floor of its group (stone floors, wooden stairs); on the
// porch, outside, the floor of the building's exterior; on this map of
// buildings only, no terrain answers beside them.
TEST_F(WorldBuilding, GroundTypeFromTheFloorsMaterial) {
    struct Case {
        const char* what;
        C3Vector local;
        int found;
        uint32_t ground;
    };
    const Case cases[] = {
        {"the hall's floor", C3Vector(5, 5, 0.1f), 1, kWmoFixtureStoneGround},
        {"the first step of the stairs", C3Vector(kWmoFixtureStairsX + 0.7f, 8.0f, 0.45f), 1, kWmoFixtureWoodGround},
        {"high in the hall", C3Vector(5, 5, 2.0f), 0, 0},
        {"the porch", C3Vector(-6, 5, 0.1f), 1, kWmoFixtureStoneGround},
        {"beside the building", C3Vector(-30, 5, 0.1f), 0, 0},
    };
    for (const Case& c : cases) {
        StandAt(c.local);
        uint32_t ground = 0;
        EXPECT_EQ(CWorld::QueryGroundType(&*entity, ground), c.found) << c.what;
        EXPECT_EQ(ground, c.ground) << c.what;
    }
}

// What the world tells of the building an entity stands in: ids, the
// placement's matrices, the file name, whether mounts are allowed there,
// and the liquid the map found at the entity->
TEST_F(WorldBuilding, BuildingIdsMatricesMountsAndLiquid) {
    struct Case {
        const char* what;
        C3Vector local;
        bool inside;
        bool liquid;
    };
    const Case cases[] = {
        {"hall", C3Vector(5, 5, 0.5f), true, false},
        {"in the side room's pool", C3Vector(12, 2, 0.2f), true, true},
        {"porch", C3Vector(-6, 5, 0.5f), false, false},
    };
    for (const Case& c : cases) {
        StandAt(c.local);
        EXPECT_EQ(CWorld::QueryObjectInside(&*entity), c.inside) << c.what;
        uint32_t root = 0, hash = 0, group = 0;
        EXPECT_EQ(CWorld::QueryMapObjIDs(&*entity, root, hash, group), c.inside ? 1 : 0) << c.what;
        EXPECT_EQ(root, c.inside ? 7001u : 0u) << c.what;
        C44Matrix m, inv;
        ASSERT_EQ(CWorld::QueryMapObjMatrix(&*entity, &m, &inv), c.inside ? 1 : 0) << c.what;
        EXPECT_EQ(CWorld::QueryMapObjMatrix(&*entity, nullptr, nullptr), c.inside ? 1 : 0) << c.what;
        const char* name = nullptr;
        EXPECT_EQ(CWorld::QueryMapObjFileName(&*entity, name), c.inside ? 1 : 0) << c.what;
        if (c.inside) {
            C3Vector world = c.local * m;
            EXPECT_NEAR(world.x, entity->position.x, 1e-3f) << c.what;
            EXPECT_NEAR((world * inv).y, c.local.y, 1e-3f) << c.what;
            EXPECT_NE(name, nullptr);
        }
        // Outside any building mounting is allowed; inside only where the
        // group says so.
        EXPECT_EQ(CWorld::QueryMountAllowed(&*entity), c.inside ? 0 : 1) << c.what;
        uint32_t type = 99, tile = 99;
        float level = -7.0f;
        C3Vector flow(9, 9, 9);
        EXPECT_EQ(CWorld::QueryObjectLiquid(&*entity, type, level, flow, tile), c.liquid ? 1 : 0) << c.what;
        if (c.liquid) {
            EXPECT_NEAR(level, 0.5f, 1e-4f) << c.what;
            EXPECT_NE(type, 99u) << c.what;
        } else {
            // Nothing found leaves the outputs as they were.
            EXPECT_EQ(type, 99u) << c.what;
            EXPECT_EQ(level, -7.0f) << c.what;
            EXPECT_EQ(flow.x, 9.0f) << c.what;
        }
    }
    StandAt(C3Vector(5, 5, 0.5f));
    CMapObjDef* d = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    ASSERT_TRUE(entity->GetMapObjAndGroup(d, mapObj, defGroup, group));
    group->flags |= 0x8000;
    EXPECT_EQ(CWorld::QueryMountAllowed(&*entity), 1);
    group->flags &= ~0x8000u;
    EXPECT_EQ(CWorld::MapIsDungeon(), 1);
}

// The frame rate over the last 30 frame times, capped at 100.
TEST(WorldQuery, FramerateFromTheFrameTimes) {
    const struct {
        float frameTime;
        float rate;
    } cases[] = {{0.005f, 100.0f}, {0.02f, 50.0f}, {0.01f, 100.0f}, {0.04f, 25.0f}};
    for (const auto& c : cases) {
        for (float& t : CWorld::frameTimes) {
            t = c.frameTime;
        }
        EXPECT_NEAR(CWorld::GetFramerate(), c.rate, 1e-3f) << c.frameTime;
    }
    // Half the frames slow: the mean decides, wherever the ring stands.
    for (uint32_t i = 0; i < 30; ++i) {
        CWorld::frameTimes[i] = i < 15 ? 0.01f : 0.03f;
    }
    CWorld::frameTimePos = 7;
    EXPECT_NEAR(CWorld::GetFramerate(), 50.0f, 1e-3f);
    for (float& t : CWorld::frameTimes) {
        t = 0.0f;
    }
    CWorld::frameTimePos = 0;
}

namespace {
void Progress(float, void*) {}
}  // namespace

TEST(WorldQuery, LoadProgressCallbackReachesTheMap) {
    int param = 0;
    CWorld::SetLoadProgressCallback(Progress, &param);
    EXPECT_EQ(CMap::loadProgressCallback, &Progress);
    EXPECT_EQ(CMap::loadProgressParam, &param);
    CWorld::SetLoadProgressCallback(nullptr, nullptr);
    EXPECT_EQ(CMap::loadProgressCallback, nullptr);
}
