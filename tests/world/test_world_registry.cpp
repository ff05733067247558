// Doodads in the world's registry, over the fixture building on a map of
// map objects only and a recording model table: doodads the game adds from
// its own model handles (state bits from the placement flags, linked to the
// ground below, bounds once the model loads, moved by a matrix, kept
// through a map unload, released by RemoveObject), doodads made from a
// model file name (snapped, moved by position and facing, deleted) and the
// loading state of each kind.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/Registry.h"
#include "map/Map.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "tests/map/MapObjFiles.h"
#include "world/World.h"
#include "world/WorldObjects.h"

using namespace NVeltrax;

namespace {

// Fake models: a unit crate (-0.5..0.5, height 1) each, loaded or not, with
// the references taken and closed counted per model.
struct FakeModel {
    bool loaded = true;
    int refs = 1;
    int closes = 0;
};

FakeModel g_models[8];
int g_created = 0;
bool g_createLoaded = true;

FakeModel* Fake(HMODEL__* m) { return reinterpret_cast<FakeModel*>(m); }
HMODEL__* Handle(FakeModel& m) { return reinterpret_cast<HMODEL__*>(&m); }

class WorldRegistry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        MapSetModelFuncs(nullptr);
        s_funcs = MapModelFuncs();
        s_funcs.ModelCreate = [](const char*, const CModelCreate*, CStatus*) {
            FakeModel& m = g_models[g_created++ % 8];
            m = FakeModel();
            m.loaded = g_createLoaded;
            return Handle(m);
        };
        s_funcs.ModelIsLoaded = [](HMODEL__* m, int) { return Fake(m)->loaded; };
        s_funcs.ModelClose = [](HMODEL__* m) {
            --Fake(m)->refs;
            ++Fake(m)->closes;
        };
        s_funcs.ModelDuplicateHandle = [](HMODEL__* m) {
            ++Fake(m)->refs;
            return m;
        };
        s_funcs.ModelGetExtents = [](HMODEL__*, CAaBox* box) {
            *box = CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 1.0f));
            return 1;
        };
        s_funcs.ModelCacheFlush = [] {};
        // The fakes take no sequences, light callbacks or debug displays.
        s_funcs.ModelSetRandomSequenceFidget = nullptr;
        s_funcs.ModelSetSeqFinishedHandler = nullptr;
        s_funcs.ModelSetEventCallback = nullptr;
        s_funcs.ModelSetLightSelectCallback = nullptr;
        s_funcs.ModelShowCollision = nullptr;
        s_funcs.ModelShowCollisionAaBox = nullptr;
        s_funcs.ModelShowModel = nullptr;
        MapSetModelFuncs(&s_funcs);
        const MAPDOODADMODELFUNCS noCollision;  // the crates have no collision mesh
        CMapDoodadDef::SetModelFuncs(&noCollision);
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
    }
    static void TearDownTestSuite() {
        CMapDoodadDef::SetModelFuncs(nullptr);
        MapSetModelFuncs(nullptr);
    }

    // The building at (100, 100, 0), its hall floor under (105, 105).
    void SetUp() override {
        CMap::Initialize();
        CMap::bDungeon = 1;
        g_created = 0;
        g_createLoaded = true;
        m_doodads = CMap::doodadDefHeap.InUse();
        m_links = CMap::baseObjLinkHeap.InUse();
        m_building = CMapObjDef::Create(kWmoFixtureName, C3Vector(100, 100, 0), 0.0f, 1);
        ++m_building->refCount;
        CAaBox all(C3Vector(-1e4f), C3Vector(1e4f));
        CMapObjDef::UpdateAll(all, all);
    }
    void TearDown() override {
        if (m_building) {
            --m_building->refCount;
            CMapObjDef::Purge(m_building);
        }
        CMapObj::ClearCache(0);
        EXPECT_EQ(CMap::doodadDefHeap.InUse(), m_doodads);
        EXPECT_EQ(CMap::baseObjLinkHeap.InUse(), m_links);
        CMap::bDungeon = 0;
        CMap::Destroy();
    }

    static C44Matrix At(const C3Vector& p, float scale = 1.0f) {
        C44Matrix m;
        m.Translate(p);
        m.Scale(scale);
        return m;
    }

    static MAPMODELFUNCS s_funcs;
    CMapObjDef* m_building = nullptr;
    uint32_t m_doodads = 0, m_links = 0;
};

MAPMODELFUNCS WorldRegistry::s_funcs;

// The first group placement the object is linked to, or null.
CMapObjDefGroup* LinkedGroup(CMapBaseObj* object) {
    for (CMapBaseObjLink* l = object->parentLinkList.Head(); l; l = object->parentLinkList.Next(l)) {
        if (l->parent && (l->parent->GetType() & CMapBaseObj::Type_MapObjDefGroup)) {
            return static_cast<CMapObjDefGroup*>(l->parent);
        }
    }
    return nullptr;
}

int Links(const CMapBaseObj* object) {
    int n = 0;
    for (CMapBaseObjLink* l = object->parentLinkList.Head(); l; l = object->parentLinkList.Next(l)) {
        ++n;
    }
    return n;
}

bool InList(const MAPCHILDLIST& list, const CMapBaseObj* owner) {
    for (CMapBaseObjLink* l = list.Head(); l; l = list.Next(l)) {
        if (l->owner == owner) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The placement flags become state bits; the doodad keeps its own reference
// on the game's model and gives it back when removed.
TEST_F(WorldRegistry, AddDoodadTakesTheStateBitsOfItsPlacementFlags) {
    struct Case {
        uint32_t flags;
        uint8_t state0, state1;
    } cases[] = {{0x0, 0x00, 0x80}, {0x1, 0x20, 0x80}, {0x2, 0x00, 0x00}, {0x4, 0x01, 0x80}, {0x7, 0x21, 0x00}};
    for (const Case& c : cases) {
        FakeModel model;
        CMapDoodadDef* d = CWorldObjects::AddDoodad("unused", Handle(model), At(C3Vector(105, 105, 0.5f)), c.flags);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->state0 & 0x7F, c.state0) << c.flags;  // 0x80: it stands in the hall
        EXPECT_EQ(d->state1 & 0x80, c.state1) << c.flags;  // 0x40: the hall's light map
        EXPECT_TRUE(d->GetType() & CMapBaseObj::Type_WorldDoodad);
        EXPECT_TRUE(d->GetType() & CMapBaseObj::Type_DoodadDef);
        EXPECT_EQ(d->model, Handle(model));
        EXPECT_EQ(model.refs, 2);
        CWorldObjects::RemoveObject(d);
        EXPECT_EQ(model.refs, 1) << c.flags;
        EXPECT_EQ(model.closes, 1) << c.flags;
    }
    // Without a model the doodad is made all the same.
    CMapDoodadDef* bare = CWorldObjects::AddDoodad(nullptr, nullptr, At(C3Vector(105, 105, 0.5f)), 0);
    EXPECT_EQ(bare->model, nullptr);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(bare), 1);
    CWorldObjects::RemoveObject(bare);
}

// Linked like an entity to the floor below it (the hall); once its model
// has loaded its bounds follow the model under the matrix, and it keeps the
// links it was given.
TEST_F(WorldRegistry, AddDoodadLinksToTheGroundAndTakesItsBoundsOnceLoaded) {
    FakeModel model;
    model.loaded = false;
    CMapDoodadDef* d = CWorldObjects::AddDoodad("unused", Handle(model), At(C3Vector(105, 105, 0.5f), 2.0f), 0x1);
    EXPECT_NEAR(d->scale, 2.0f, 1e-5f);
    EXPECT_EQ(d->position.x, 105.0f);
    EXPECT_EQ(d->position.z, 0.5f);
    EXPECT_EQ(d->flags & CMapBaseObj::Flag_LightsChanged, CMapBaseObj::Flag_LightsChanged);
    CMapObjDefGroup* hall = LinkedGroup(d);
    ASSERT_NE(hall, nullptr);
    EXPECT_TRUE(InList(hall->doodadDefLinkList, d));
    EXPECT_FALSE(InList(hall->entityLinkList, d));
    EXPECT_EQ(d->state0 & 0x80, 0x80);  // inside the building
    CMapBaseObjLink* link = d->parentLinkList.Head();

    CMapDoodadDef::UpdatePending();  // still loading
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(d), 0);
    EXPECT_EQ(d->flags & CMapBaseObj::Flag_Complete, 0);
    EXPECT_EQ(d->aaBox.t.z, 0.5f);  // at its position meanwhile

    model.loaded = true;
    CMapDoodadDef::UpdatePending();
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(d), 1);
    EXPECT_EQ(d->flags & CMapBaseObj::Flag_Complete, CMapBaseObj::Flag_Complete);
    EXPECT_NEAR(d->aaBox.b.x, 104.0f, 1e-4f);
    EXPECT_NEAR(d->aaBox.t.z, 2.5f, 1e-4f);
    EXPECT_EQ(d->parentLinkList.Head(), link);
    EXPECT_EQ(d->parentLinkList.Next(link), nullptr);

    // Moved by a matrix, it is drawn and collides with that matrix.
    CWorldObjects::UpdateObject(d, At(C3Vector(106, 104, 0.5f)), CAaBox());
    const C3Vector origin = C3Vector() * d->worldMat;
    EXPECT_EQ(origin.x, 106.0f);
    EXPECT_EQ(origin.y, 104.0f);
    EXPECT_NEAR(d->scale, 1.0f, 1e-6f);

    CWorldObjects::RemoveObject(d);
    EXPECT_FALSE(InList(hall->doodadDefLinkList, d));
    EXPECT_EQ(model.refs, 1);
}

// A map unload frees the tile's doodad standing in the building and leaves
// the doodad the game added (with its model) until the game removes it.
TEST_F(WorldRegistry, DoodadsTheGameAddedOutliveAMapUnload) {
    uint8_t record[36] = {};
    const uint32_t id = 0;  // the id a world doodad's own fields also hold
    const float a = -106.0f, b = 0.5f, c = -106.0f, scale = 1024;
    std::memcpy(record + 4, &id, 4);
    std::memcpy(record + 8, &a, 4);
    std::memcpy(record + 12, &b, 4);
    std::memcpy(record + 16, &c, 4);
    const uint16_t s16 = uint16_t(scale);
    std::memcpy(record + 32, &s16, 2);
    CMapDoodadDef* tile = CMapDoodadDef::Create("World\\Doodads\\Crate.mdx", record, C3Vector());
    CMapDoodadDef::UpdatePending();
    ASSERT_NE(LinkedGroup(tile), nullptr);
    HMODEL__* tileModel = tile->model;

    FakeModel model;
    CMapDoodadDef* world = CWorldObjects::AddDoodad("unused", Handle(model), At(C3Vector(105, 105, 0.5f)), 0);
    CMapDoodadDef::UpdatePending();
    ASSERT_NE(LinkedGroup(world), nullptr);
    // Releasing the world doodad leaves the tile's doodad in the id table.
    FakeModel other;
    CWorldObjects::RemoveObject(CWorldObjects::AddDoodad("unused", Handle(other), At(C3Vector(1, 1, 1)), 0));
    EXPECT_EQ(CMapDoodadDef::Find(0, 0), tile);

    --m_building->refCount;
    m_building = nullptr;
    CMap::Unload();
    EXPECT_EQ(CMapDoodadDef::Find(0, 0), nullptr);
    EXPECT_EQ(Fake(tileModel)->closes, 1);
    EXPECT_EQ(CMap::doodadDefHeap.InUse(), m_doodads + 1);
    EXPECT_EQ(world->parentLinkList.Head(), nullptr);  // its building is gone
    EXPECT_EQ(world->model, Handle(model));
    EXPECT_EQ(model.closes, 0);
    CWorldObjects::RemoveObject(world);
    EXPECT_EQ(model.closes, 1);
}

// A doodad made from a model file name: placed on the sub-chunk grid,
// moved by position and facing with every flag but "lights changed"
// dropped, and released by ObjectDelete once the map holds it no more.
TEST_F(WorldRegistry, GameObjectDoodadsFromAFileName) {
    const uint32_t before = CMapDoodadDef::Count();
    const C3Vector at(105.3f, 105.3f, 0.5f);
    CMapBaseObj* obj = CWorldObjects::ObjectCreate("World\\Doodads\\Crate.mdx", at, 0.0f, nullptr, 0, 1, 1, 0x99);
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(obj->GetType() & CMapBaseObj::Type_DoodadDef);
    EXPECT_FALSE(obj->GetType() & CMapBaseObj::Type_WorldDoodad);
    CMapDoodadDef* d = static_cast<CMapDoodadDef*>(obj);
    EXPECT_EQ(d->guid, 0x99u);
    EXPECT_EQ(d->refCount, 1 + Links(d));  // its links and the registry's hold
    EXPECT_EQ(CMapDoodadDef::Count(), before + 1);
    // Its box's corner (+0.5 on x and y) ends on the next 25/6-yard line.
    const float grid = 4.1666665f;
    const float cx = (d->position.x + 0.5f) / grid, cy = (d->position.y + 0.5f) / grid;
    EXPECT_NEAR(cx, std::round(cx), 1e-3f);
    EXPECT_NEAR(cy, std::round(cy), 1e-3f);
    EXPECT_GT(d->position.x + 0.5f, at.x + 0.5f);
    EXPECT_EQ(d->position.z, at.z);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(obj), 1);

    // Hidden and without collision, then moved: both flags are gone.
    CWorldObjects::ObjectEnableCollision(obj, 0);
    d->flags |= CMapBaseObj::Flag_Hidden;
    C3Vector moved(104.0f, 106.0f, 0.5f);
    CWorldObjects::ObjectUpdate(obj, moved, 1.5707964f, 0);
    EXPECT_EQ(d->flags & (CMapBaseObj::Flag_Hidden | CMapBaseObj::Flag_NoCollision), 0);
    EXPECT_EQ(d->flags & (CMapBaseObj::Flag_LightsChanged | CMapBaseObj::Flag_Complete),
              CMapBaseObj::Flag_LightsChanged | CMapBaseObj::Flag_Complete);
    EXPECT_EQ(d->position.x, 104.0f);
    EXPECT_EQ(d->scale, 1.0f);
    // A quarter turn: the model's x axis points along world y.
    const C3Vector tip = C3Vector(1, 0, 0) * d->worldMat;
    EXPECT_NEAR(tip.x, 104.0f, 1e-4f);
    EXPECT_NEAR(tip.y, 107.0f, 1e-4f);
    EXPECT_NEAR(d->aaBox.t.y, 106.5f, 1e-4f);
    ASSERT_NE(LinkedGroup(d), nullptr);
    EXPECT_TRUE(InList(LinkedGroup(d)->doodadDefLinkList, d));

    // A model still loading: not loaded, bounds at the position when moved.
    Fake(d->model)->loaded = false;
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(obj), 0);
    CWorldObjects::ObjectUpdate(obj, moved, 0.0f, 0);
    EXPECT_EQ(d->flags & CMapBaseObj::Flag_Complete, 0);
    EXPECT_EQ(d->aaBox.t.y, 106.0f);

    HMODEL__* model = d->model;
    CWorldObjects::ObjectDelete(obj);
    EXPECT_EQ(CMapDoodadDef::Count(), before);
    EXPECT_EQ(Fake(model)->closes, 1);
}

// A doodad made for a game object answers for its model: the model itself,
// its box, its collision box as a volume (faces inside, nothing while the
// model loads) and the finished handler, given the model when no parameter
// is.
TEST_F(WorldRegistry, DoodadsAnswerForTheirModels) {
    static void* s_param = nullptr;
    static int s_handlers = 0;
    MAPMODELFUNCS funcs = s_funcs;
    funcs.ModelSetSeqFinishedHandler = [](HMODEL__*, MODELSEQFINISHED, void* param) {
        s_param = param;
        ++s_handlers;
    };
    MapSetModelFuncs(&funcs);
    MAPDOODADMODELFUNCS collision;
    collision.GetCollisionExtents = [](HMODEL__*, CAaBox& box) {
        box = CAaBox(C3Vector(-1.0f, -1.0f, 0.0f), C3Vector(1.0f, 1.0f, 2.0f));
        return 1;
    };
    CMapDoodadDef::SetModelFuncs(&collision);

    CMapBaseObj* obj = CWorldObjects::ObjectCreate("World\\Doodads\\Crate.mdx", C3Vector(105.3f, 105.3f, 0.5f), 0.0f,
                                                   nullptr, 0, 1, 1, 0x9A);
    ASSERT_NE(obj, nullptr);
    HMODEL__* model = static_cast<CMapDoodadDef*>(obj)->model;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(CWorld::GetModel(obj), model);
    CAaBox box;
    CWorld::ObjectGetExtents(obj, box);
    EXPECT_EQ(box.b.x, -0.5f);
    EXPECT_EQ(box.t.z, 1.0f);
    struct Case {
        C3Vector point;
        bool inside;
    };
    const Case cases[] = {
        {C3Vector(0.0f, 0.0f, 1.0f), true},   {C3Vector(1.0f, -1.0f, 2.0f), true},  // on the faces
        {C3Vector(1.01f, 0.0f, 1.0f), false}, {C3Vector(0.0f, 0.0f, -0.01f), false},
        {C3Vector(0.0f, 0.0f, 2.5f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWorld::ObjectTestConvexVolume(obj, c.point), c.inside) << c.point.x << " " << c.point.z;
    }
    Fake(model)->loaded = false;
    EXPECT_FALSE(CWorld::ObjectTestConvexVolume(obj, C3Vector(0.0f, 0.0f, 1.0f)));
    Fake(model)->loaded = true;

    const int handlersBefore = s_handlers;
    CWorld::ObjectSetSequenceFinishedHandler(
        obj, [](uint32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(s_handlers, handlersBefore + 1);
    EXPECT_EQ(s_param, model);
    int mine = 0;
    CWorld::ObjectSetSequenceFinishedHandler(
        obj, [](uint32_t, void*) { return 1; }, &mine);
    EXPECT_EQ(s_param, &mine);

    CWorldObjects::ObjectDelete(obj);
    const MAPDOODADMODELFUNCS noCollision;
    CMapDoodadDef::SetModelFuncs(&noCollision);
    MapSetModelFuncs(&s_funcs);
}

// A game object's entity holds its own reference on the model; removing
// it gives that back. An entity without a model has loaded.
TEST_F(WorldRegistry, EntitiesHoldAndReleaseTheirModel) {
    FakeModel model;
    model.loaded = false;
    CMapEntity* entity = CWorldObjects::AddObject(0x5, 0, Handle(model), 0x3);
    EXPECT_EQ(model.refs, 2);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(entity), 0);
    model.loaded = true;
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(entity), 1);
    CWorldObjects::RemoveObject(entity);
    EXPECT_EQ(model.refs, 1);
    EXPECT_EQ(model.closes, 1);
    CMapEntity* bare = CWorldObjects::AddObject(0x6, 0, nullptr, 0);
    EXPECT_EQ(CWorldObjects::ObjectIsLoaded(bare), 1);
    CWorldObjects::RemoveObject(bare);
}

// The camera follows an entity the game names; a doodad or nothing is
// refused and the target kept; removing the entity clears the target.
TEST_F(WorldRegistry, TheCameraTargetIsAnEntityAndGoesWithIt) {
    CMapEntity* entity = CWorldObjects::AddObject(0x7, 0, nullptr, 0);
    ASSERT_TRUE(CWorld::SetCameraTarget(entity));
    EXPECT_EQ(CWorldScene::camTargEntity, entity);
    EXPECT_FALSE(CWorld::SetCameraTarget(nullptr));
    CMapBaseObj* doodad = CWorldObjects::AddDoodad(nullptr, nullptr, At(C3Vector(105, 105, 0.5f)), 0);
    EXPECT_FALSE(CWorld::SetCameraTarget(doodad));
    EXPECT_EQ(CWorldScene::camTargEntity, entity);
    CWorldObjects::RemoveObject(doodad);
    CWorldObjects::RemoveObject(entity);
    EXPECT_EQ(CWorldScene::camTargEntity, nullptr);
    QRegDestroy();  // the refusal's debug output read its switch from the preferences
}
