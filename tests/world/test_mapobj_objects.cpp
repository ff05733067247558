// Map objects placed for game objects through the world's registry: made
// from a ".wmo" name (a doodad from any other), loaded, colliding with
// their GUID, switched off, moved, and released, each record from the
// map's heaps; game objects'
// entities moved into a building and answering the facet queries.

#include <gtest/gtest.h>

#include "map/MapDefs.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "tests/map/MapObjFiles.h"
#include "world/WorldObjects.h"

using namespace NVeltrax;

namespace {

uint32_t FloorFacets(const C3Vector& at, uint64_t guid) {
    CWFacetData facets;
    CAaBox box(at - C3Vector(0.5f, 0.5f, 0.2f), at + C3Vector(0.5f, 0.5f, 0.2f));
    EXPECT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr));
    uint32_t n = 0;
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        n += facets.guids[i] == guid;
    }
    return n;
}

}  // namespace

TEST(MapObjRegistry, GameObjectPlacementsLiveAndGo) {
    mapobjtest::OpenBuildingsMap();
    // Any other name makes a doodad, loaded at once without a model.
    CMapBaseObj* crate =
        CWorldObjects::ObjectCreate("World\\Doodads\\Crate.mdx", C3Vector(), 0.0f, nullptr, 0, 1, 0, 1);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetType() & (CMapBaseObj::Type_DoodadDef | CMapBaseObj::Type_MapObjDef),
              CMapBaseObj::Type_DoodadDef);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(crate), 1);
    CWorldObjects::ObjectDelete(crate);
    const C3Vector at(2000.0f, 3000.0f, 40.0f);
    const uint32_t defsBefore = CMap::mapObjDefHeap.InUse(), groupsBefore = CMap::mapObjDefGroupHeap.InUse();
    const uint32_t objsBefore = CMap::mapObjHeap.InUse(), objGroupsBefore = CMap::mapObjGroupHeap.InUse();
    CMapBaseObj* obj = CWorldObjects::ObjectCreate(kWmoFixtureName, at, 0.0f, nullptr, 0, 1, 0, 0x55);
    ASSERT_NE(obj, nullptr);
    // The placement, the map object and their groups come from the map's heaps.
    EXPECT_EQ(CMap::mapObjDefHeap.InUse(), defsBefore + 1);
    EXPECT_EQ(CMap::mapObjHeap.InUse(), objsBefore + 1);
    EXPECT_EQ(CMap::mapObjGroupHeap.InUse(), objGroupsBefore + 3);
    CMapObjDef* def = static_cast<CMapObjDef*>(obj);
    EXPECT_EQ(def->refCount, 2);  // the map's list and the registry's hold
    // Loaded only once the groups are: the placements' update reads them.
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(obj), 0);
    CAaBox all(C3Vector(-1e5f), C3Vector(1e5f));
    CMapObjDef::UpdateAll(all, all);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(obj), 1);

    const C3Vector hallFloor = C3Vector(5.0f, 5.0f, 0.0f) + at;
    EXPECT_EQ(FloorFacets(hallFloor, 0x55), 2u);
    CWorldObjects::ObjectEnableCollision(obj, 0);
    EXPECT_EQ(FloorFacets(hallFloor, 0x55), 0u);
    CWorldObjects::ObjectEnableCollision(obj, 1);

    C3Vector moved = at + C3Vector(100.0f, 0.0f, 0.0f);
    CWorldObjects::ObjectUpdate(obj, moved, 0.0f, 0);
    EXPECT_EQ(FloorFacets(hallFloor, 0x55), 0u);
    EXPECT_EQ(FloorFacets(hallFloor + C3Vector(100.0f, 0.0f, 0.0f), 0x55), 2u);

    CAaBox extents;
    CWorldObjects::ObjectGetExtents(obj, extents);
    EXPECT_FLOAT_EQ(extents.b.x, -12.0f);
    EXPECT_TRUE(CWorldObjects::ObjectTestConvexVolume(obj, C3Vector(1e6f)));

    CMapObj* mapObj = def->mapObj;
    CWorldObjects::ObjectDelete(obj);
    EXPECT_TRUE(CMapObjDef::All().empty());
    EXPECT_EQ(mapObj->refCount, 0);
    CMapObj::ClearCache(0);
    EXPECT_EQ(CMap::mapObjDefHeap.InUse(), defsBefore);
    EXPECT_EQ(CMap::mapObjDefGroupHeap.InUse(), groupsBefore);
    EXPECT_EQ(CMap::mapObjHeap.InUse(), objsBefore);
    EXPECT_EQ(CMap::mapObjGroupHeap.InUse(), objGroupsBefore);
    CMap::bDungeon = 0;
    CMap::Destroy();
    mapobjtest::InstallNoModels(false);
}

// A game object's entity moved into the building: relinked when it moves
// far enough, its scale from the matrix, an invalid box leaving its bounds.
TEST(MapObjRegistry, EntitiesFollowTheirMatrices) {
    CMapObjDef* def = mapobjtest::OpenBuildingMap(C3Vector(100, 100, 0));

    const uint32_t entitiesBefore = CMap::entityHeap.InUse();
    CMapEntity* entity = CWorldObjects::AddObject(0x77, 5, nullptr, 0x1);
    EXPECT_EQ(CMap::entityHeap.InUse(), entitiesBefore + 1);
    EXPECT_EQ(entity->state0 & 0x20, 0x20);
    C44Matrix m;
    m.Translate(C3Vector(105, 105, 0.5f));
    CWorldObjects::UpdateObject(entity, m, CAaBox(C3Vector(-0.5f), C3Vector(0.5f)));
    EXPECT_EQ(entity->state0 & 0x80, 0x80);  // linked inside the hall
    ASSERT_NE(entity->parentLinkList.Head(), nullptr);
    EXPECT_NEAR(entity->aaBox.t.z, 1.0f, 1e-5f);

    // Colliding with game objects, it gives the facet queries its model's
    // facets under its GUID through the collision handler.
    MAPDOODADMODELFUNCS funcs;
    funcs.AddCollisionFacets = [](HMODEL__*, const C44Matrix& m, float, const CAaBox&,
                                  TQGrowableArray<CFacet>* facets) {
        facets->New()->Set(C3Vector(0, 0, 1) * m, C3Vector(1, 0, 1) * m, C3Vector(0, 1, 1) * m);
        return 1;
    };
    CMapDoodadDef::SetModelFuncs(&funcs);
    CMapQuery::entityCollisionHandler = [](uint64_t guid, uint32_t param, WorldObjCollisionHandlerData* d, uint32_t) {
        static int s_model = 0;
        d->model = reinterpret_cast<HMODEL__*>(&s_model);
        d->bounds = CAaBox(C3Vector(104, 104, 0), C3Vector(106, 106, 2));
        d->scale = 1.0f;
        d->matrix.Translate(C3Vector(105, 105, 0.5f));
        return guid == 0x77 && param == 5 ? 1 : 0;
    };
    EXPECT_EQ(FloorFacets(C3Vector(105, 105, 1.5f), 0x77), 1u);
    CMapQuery::entityCollisionHandler = nullptr;
    EXPECT_EQ(FloorFacets(C3Vector(105, 105, 1.5f), 0x77), 0u);
    CMapDoodadDef::SetModelFuncs(nullptr);

    // 0.03 yards (squared 0.0009) keeps the links; 0.032 relinks.
    CMapBaseObjLink* link = entity->parentLinkList.Head();
    C44Matrix near;
    near.Translate(C3Vector(105.03f, 105, 0.5f));
    CWorldObjects::UpdateObject(entity, near, CAaBox());
    EXPECT_EQ(entity->parentLinkList.Head(), link);
    EXPECT_NEAR(entity->aaBox.t.z, 1.0f, 1e-5f);  // an invalid box leaves the bounds
    EXPECT_EQ(entity->sphere.r, 0.0f);
    C44Matrix outside;
    outside.Translate(C3Vector(94, 105, 0.5f));
    outside.Scale(2.0f);
    CWorldObjects::UpdateObject(entity, outside, CAaBox());
    EXPECT_EQ(entity->state0 & 0x80, 0);  // on the porch
    EXPECT_NEAR(entity->scale, 2.0f, 1e-5f);
    EXPECT_NEAR(entity->rotation.w, 1.0f, 1e-5f);

    // A slow walk from the porch through the door into the hall, 0.02
    // yards a step: no single step relinks, but the walk does once it has
    // gone far enough from where the entity was last linked.
    for (float x = 94.0f; x < 105.0f; x += 0.02f) {
        C44Matrix step;
        step.Translate(C3Vector(x, 105, 0.5f));
        CWorldObjects::UpdateObject(entity, step, CAaBox());
    }
    EXPECT_EQ(entity->state0 & 0x80, 0x80) << "walked into the hall";

    CWorldObjects::RemoveObject(entity);
    EXPECT_EQ(CMap::entityHeap.InUse(), entitiesBefore);
    mapobjtest::CloseBuildingMap(def);
}
