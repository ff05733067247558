// Doodads, entities and lights through the world frame over the fixture
// map, with a recording model table: the tile's rock and the building's
// furniture are culled into the scene, animated relative to the camera and
// queued for the model pass after the terrain, buildings and magma; culled
// doodads keep their clock only when asked; the game's handler hears of
// every entity; the lights chosen for an object match values worked by
// hand from the fixture's numbers.

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "map/MapObjDef.h"
#include "sound/Sound.h"

using namespace world_test;

namespace {

struct ModelCall {
    std::string what;  // "collision", "box", "show", "advance", "animate", "events", "scene"
    HMODEL__* model;
    C44Matrix matrix;
    uint32_t flags;
};

struct FakeModel {
    std::string name;
};

std::vector<ModelCall> g_calls;
// The animation event callbacks installed, by model.
struct EventHook {
    HMODEL__* model;
    MODELANIMEVENT callback;
    void* param;
};
std::vector<EventHook> g_eventHooks;
bool g_modelsPending = false;  // every model still loading
std::vector<std::string> g_passes;
std::vector<FakeModel*> g_models;

HMODEL__* Create(const char* path, const CModelCreate*, CStatus*) {
    g_models.push_back(new FakeModel{path});
    return reinterpret_cast<HMODEL__*>(g_models.back());
}
std::string NameOf(HMODEL__* m) { return reinterpret_cast<FakeModel*>(m)->name; }

// Every fake model is a 2-yard cube standing on its origin.
int Extents(HMODEL__*, CAaBox* box) {
    *box = CAaBox(C3Vector(-1.0f, -1.0f, 0.0f), C3Vector(1.0f, 1.0f, 2.0f));
    return 1;
}

MAPMODELFUNCS Recording() {
    MAPMODELFUNCS f = MapModelFuncs();
    f.ModelCreate = Create;
    f.ModelIsLoaded = [](HMODEL__*, int) { return !g_modelsPending; };
    f.ModelAllLoaded = [] { return true; };
    f.ModelCacheFlush = [] {};
    f.ModelClose = [](HMODEL__*) {};
    f.ModelGetExtents = Extents;
    f.ModelAdvanceTime = [](HMODEL__* m) {
        g_calls.push_back({"advance", m, C44Matrix(), 0});
        return 1;
    };
    f.ModelAnimate = [](HMODEL__* m, const C44Matrix& w, float, const C3Vector&, const C3Vector&, uint32_t) {
        g_calls.push_back({"animate", m, w, 0});
    };
    f.ModelProcessEvents = [](HMODEL__* m, const C44Matrix& w) { g_calls.push_back({"events", m, w, 0}); };
    f.ModelAddToScene = [](HMODEL__* m, uint32_t flags) {
        g_calls.push_back({"scene", m, C44Matrix(), flags});
        return 1;
    };
    f.ModelSetLightSelectCallback = [](HMODEL__*, void*, void*, int) {};
    f.ModelSetEventCallback = [](HMODEL__* m, MODELANIMEVENT cb, void* p, int) { g_eventHooks.push_back({m, cb, p}); };
    f.ModelSetRandomSequenceFidget = [](HMODEL__*, uint32_t, uint32_t) { return 1; };
    f.ModelSetSeqFinishedHandler = [](HMODEL__*, MODELSEQFINISHED, void*) {};
    f.ModelSetSequence = [](HMODEL__*, uint32_t, uint32_t) { return 1; };
    f.ModelSetMaterialDisables = [](HMODEL__*, uint32_t, uint32_t, int) {};
    f.ModelSetVertexAlpha = [](HMODEL__*, float, int32_t, int) {};
    f.ModelRender = [](HMODEL__*, CStatus*, uint32_t) { return 1; };
    f.ModelDuplicateHandle = [](HMODEL__* m) { return m; };
    f.ModelShowCollision = [](HMODEL__* m, int show) {
        g_calls.push_back({"collision", m, C44Matrix(), uint32_t(show)});
    };
    f.ModelShowCollisionAaBox = [](HMODEL__* m, int show) {
        g_calls.push_back({"box", m, C44Matrix(), uint32_t(show)});
    };
    f.ModelShowModel = [](HMODEL__* m, int show, int recurse) {
        g_calls.push_back({"show", m, C44Matrix(), uint32_t(show) | uint32_t(recurse) << 1});
    };
    return f;
}

// What a selection sets: slot by slot, with the enables switched off.
struct Slot {
    bool set = false;
    CGxLight light;
};
Slot g_slots[4];

void RecordSlots() {
    static const MAPLIGHTSINK sink = {
        [](uint32_t slot, const CGxLight& l, const C3Vector&) {
            g_slots[slot].set = true;
            g_slots[slot].light = l;
        },
        [](uint32_t slot, int on) {
            if (!on) {
                g_slots[slot].set = false;
            }
        },
    };
    for (Slot& s : g_slots) {
        s = Slot();
    }
    CMapLights::SetSink(&sink);
}

const C3Vector kRock(16900.0f, 16950.0f, 15.6f);  // the tile doodad of Fixture.map
constexpr uint32_t kHallId = 9001;                // the building, 750 yards west
const C3Vector kHallArea(16154.0f, 16995.0f, 41.0f);

class WorldDoodads : public WorldSuite {
protected:
    // Every model of the world is a fake, the sky's included.
    static void SetUpTestSuite() {
        s_funcs = Recording();
        MapSetModelFuncs(&s_funcs);
        static const MAPDOODADMODELFUNCS kNoCollision;  // the fakes have none
        CMapDoodadDef::SetModelFuncs(&kNoCollision);
        WorldSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        WorldSuite::TearDownTestSuite();
        CMapDoodadDef::SetModelFuncs(nullptr);
        MapSetModelFuncs(nullptr);
        for (FakeModel* m : g_models) {
            delete m;
        }
        g_models.clear();
    }
    void SetUp() override {
        WorldSuite::SetUp();
        CWorld::enables |= WORLD_ENABLE_DOODADS;
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kRock, nullptr));
    }
    void TearDown() override {
        CWorldScene::passObserver = nullptr;
        CMapLights::SetSink(nullptr);
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        WorldSuite::TearDown();
    }
    // Settled frames, then one drawn frame with its calls recorded.
    static void Draw(const C3Vector& eye, const C3Vector& at, uint32_t now = 5000) {
        for (int i = 0; i < 3; ++i) {
            Frame(eye, at, 0.0f, now);
            AsyncFileReadWaitAll();
            CWorld::Render();
        }
        Frame(eye, at, 0.1f, now);
        CWorld::farFog = 1000.0f;  // the fixture has no light file: no fog end of its own
        g_calls.clear();
        g_passes.clear();
        CWorldScene::passObserver = [](const char* pass) { g_passes.push_back(pass); };
        CWorld::Render();
        CWorldScene::passObserver = nullptr;
    }
    static void LoadAt(const C3Vector& at) {
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, at, nullptr));
    }
    static CMapDoodadDef* Rock() {
        for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
            for (CMapBaseObjLink* l = c->doodadDefLinkList.Head(); l; l = c->doodadDefLinkList.Next(l)) {
                CMapDoodadDef* d = static_cast<CMapDoodadDef*>(l->owner);
                if (NameOf(d->model).find("Rock") != std::string::npos) {
                    return d;
                }
            }
        }
        return nullptr;
    }
    static std::vector<ModelCall> CallsOf(HMODEL__* m) {
        std::vector<ModelCall> out;
        for (const ModelCall& c : g_calls) {
            if (c.model == m) {
                out.push_back(c);
            }
        }
        return out;
    }
    static MAPMODELFUNCS s_funcs;
};

MAPMODELFUNCS WorldDoodads::s_funcs;

bool Near(const C44Matrix& a, const C44Matrix& b, float tol) {
    const float* x = &a.m00;
    const float* y = &b.m00;
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(x[i] - y[i]) > tol) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The rock in view: its debug displays switched from the enable bits, then
// advanced, posed relative to the camera, its events at its world matrix,
// queued with flags 0; the doodad pass follows magma and leaves no list
// behind. Beyond the fog end it is queued with flags 7.
TEST_F(WorldDoodads, TileDoodadDrawnAfterTheOpaqueWorld) {
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Draw(eye, kRock);
    CMapDoodadDef* rock = Rock();
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->flags & CMapBaseObj::Flag_Complete);
    std::vector<ModelCall> calls = CallsOf(rock->model);
    ASSERT_EQ(calls.size(), 7u);
    const char* const kinds[] = {"collision", "box", "show", "advance", "animate", "events", "scene"};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].what, kinds[i]) << i;
    }
    EXPECT_EQ(calls[0].flags, 0u);  // collision mesh hidden
    EXPECT_EQ(calls[1].flags, 0u);  // collision box hidden
    EXPECT_EQ(calls[2].flags, 3u);  // shown, with its linked models
    EXPECT_EQ(calls[6].flags, 0u);
    C44Matrix relative = rock->worldMat;
    relative.m30 -= eye.x;
    relative.m31 -= eye.y;
    relative.m32 -= eye.z;
    EXPECT_TRUE(Near(calls[4].matrix, relative, 1e-3f));
    EXPECT_TRUE(Near(calls[5].matrix, rock->worldMat, 1e-3f));
    const std::vector<std::string> order = {"cull",    "sky",   "horizon", "chunks",
                                            "mapobjs", "magma", "doodads", "objects"};
    EXPECT_EQ(g_passes, order);
    EXPECT_GE(CWorldScene::nDoodadsRendered, 1u);
    EXPECT_EQ(CWorldScene::sortTable.visDoodadList.Head(), nullptr);
    EXPECT_FALSE(rock->sceneLink.IsLinked());

    // A fog end nearer than the rock: queued with the far flags.
    Frame(eye, kRock, 0.1f, 5000);
    CWorld::farFog = 5.0f;
    g_calls.clear();
    CWorld::Render();
    calls = CallsOf(rock->model);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().what, "scene");
    EXPECT_EQ(calls.back().flags, 7u);

    // The collision displays follow their enable bits.
    const uint32_t saved = CWorld::enables;
    CWorld::enables |= WORLD_ENABLE_SHOW_COLLISION | WORLD_ENABLE_SHOW_COLLISION_BOX;
    Frame(eye, kRock, 0.1f, 5000);
    g_calls.clear();
    CWorld::Render();
    CWorld::enables = saved;
    calls = CallsOf(rock->model);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "collision");
    EXPECT_EQ(calls[0].flags, 1u);
    EXPECT_EQ(calls[1].what, "box");
    EXPECT_EQ(calls[1].flags, 1u);
}

// The chunk that names the rock holds it from its creation, its model
// still loading: lit by the sun at full strength, and freed with the chunk.
TEST_F(WorldDoodads, TheChunkThatNamesADoodadHoldsItWhileItsModelLoads) {
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    g_modelsPending = true;
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kRock, nullptr));
    CMapDoodadDef* rock = Rock();
    ASSERT_NE(rock, nullptr) << "linked to the chunk that names it";
    EXPECT_FALSE(rock->flags & CMapBaseObj::Flag_Complete);
    EXPECT_TRUE(rock->flags & CMapBaseObj::Flag_SunLit);
    EXPECT_FLOAT_EQ(rock->shadowFactor, 1.0f);
    const uint32_t id = rock->uniqueId;
    CMap::Purge();
    EXPECT_EQ(CMapDoodadDef::Find(id, 0), nullptr) << "the chunk's purge freed it";
    g_modelsPending = false;
}

// A doodad whose model comes in is completed before the tiles hand their
// chunks' doodads to the scene: the one update that sees the model loaded
// already puts the rock in a distance bucket.
TEST_F(WorldDoodads, OneUpdateCompletesAndCullsADoodadWhoseModelCameIn) {
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    g_modelsPending = true;
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kRock, nullptr));
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Frame(eye, kRock, 0.0f, 5000);
    CMapDoodadDef* rock = Rock();
    ASSERT_NE(rock, nullptr);
    EXPECT_FALSE(rock->sceneLink.IsLinked()) << "still loading: not drawn";
    g_modelsPending = false;
    CWorld::Render();  // empties the buckets of the frame before
    Frame(eye, kRock, 0.0f, 5033);
    EXPECT_TRUE(rock->flags & CMapBaseObj::Flag_Complete);
    EXPECT_TRUE(rock->sceneLink.IsLinked()) << "in the scene in the frame its model came in";
}

// A doodad the game adds beside the rock: once its model has loaded it is
// culled and drawn by the doodad pass like the tile's own, survives a map
// unload (the game moves or removes it), and is gone once removed.
TEST_F(WorldDoodads, GameDoodadDrawnByTheDoodadPass) {
    HMODEL__* barrel = Create("World\\Game\\Barrel.mdx", nullptr, nullptr);
    C44Matrix m;
    m.m30 = kRock.x + 4.0f;
    m.m31 = kRock.y;
    m.m32 = kRock.z + 0.5f;
    CMapDoodadDef* d = CWorld::AddDoodad("", barrel, m, 0);
    ASSERT_NE(d, nullptr);
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Draw(eye, kRock);
    EXPECT_TRUE(d->flags & CMapBaseObj::Flag_Complete);
    std::vector<ModelCall> calls = CallsOf(barrel);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().what, "scene");

    LoadAt(kRock);
    EXPECT_EQ(d->model, barrel);  // the game's doodad outlives the map

    CWorld::RemoveObject(d);
    Draw(eye, kRock);
    EXPECT_TRUE(CallsOf(barrel).empty());
}

// Just past the rock, looking away: its chunk is in view but the rock is
// not. Nothing of it is drawn; its clock steps once a frame only while it
// asks to keep animating, and a hidden rock is never taken.
TEST_F(WorldDoodads, CulledDoodadKeepsItsClockOnlyWhenAsked) {
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Draw(eye, kRock);
    CMapDoodadDef* rock = Rock();
    ASSERT_NE(rock, nullptr);
    const C3Vector past = kRock + C3Vector(3.0f, 3.0f, 2.0f);
    const C3Vector away = kRock + C3Vector(60.0f, 60.0f, 0.0f);
    struct Case {
        uint8_t state;
        size_t advances;
    } cases[] = {{0x00, 0}, {0x01, 1}};
    for (const Case& c : cases) {
        rock->state0 = c.state;
        Frame(past, away, 0.1f, 5000);
        g_calls.clear();
        CWorld::Render();
        std::vector<ModelCall> calls = CallsOf(rock->model);
        ASSERT_EQ(calls.size(), c.advances) << int(c.state);
        for (const ModelCall& call : calls) {
            EXPECT_EQ(call.what, "advance");
        }
    }
    rock->state0 = 0;
    rock->flags |= CMapBaseObj::Flag_Hidden;
    Draw(eye, kRock);
    EXPECT_TRUE(CallsOf(rock->model).empty());
    rock->flags &= uint16_t(~CMapBaseObj::Flag_Hidden);
}

// From inside the hall the building's furniture is reached through the
// portal walk: the crate of the default set is drawn, once.
TEST_F(WorldDoodads, BuildingDoodadsThroughThePortalWalk) {
    LoadAt(kHallArea);
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    const C3Vector eye = C3Vector(8.0f, 8.0f, 2.0f) * hall->mat;
    const C3Vector at = C3Vector(2.0f, 2.0f, 0.5f) * hall->mat;
    Draw(eye, at);
    ASSERT_EQ(CWorldMapObjs::viewerMapObjDef, hall);
    std::multiset<std::string> drawn;
    for (const ModelCall& c : g_calls) {
        if (c.what == "scene") {
            drawn.insert(NameOf(c.model));
        }
    }
    EXPECT_EQ(drawn.count("World\\Doodads\\Crate.mdx"), 1u);
    EXPECT_EQ(drawn.count("World\\Doodads\\Fixture\\Rock.mdx"), 0u);  // outdoors, no window
    EXPECT_EQ(CWorldScene::sortTable.visDoodadList.Head(), nullptr);
}

// The game's handler hears of each entity once a frame: event 1 for one in
// view, 2 for one beyond the unit draw distance. Ticks ease an entity's
// ambient colour and shadow towards their targets.
TEST_F(WorldDoodads, EntitiesReachTheGameHandler) {
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Draw(eye, kRock);
    CMapEntity* seen = CWorld::AddObject(0x51, 7, nullptr, 0);
    CMapEntity* far = CWorld::AddObject(0x52, 8, nullptr, 0);
    C44Matrix m;
    m.Translate(kRock + C3Vector(0.0f, 3.0f, 0.0f));
    CWorld::UpdateObject(seen, m, CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)));
    C44Matrix m2;
    m2.Translate(kRock + C3Vector(100.0f, 100.0f, 0.0f));
    CWorld::UpdateObject(far, m2, CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)));
    static std::vector<std::pair<uint32_t, uint64_t>> events;
    events.clear();
    CWorld::SetObjectHandler(
        [](void*, uint32_t event, uint64_t guid, uint32_t) {
            events.push_back({event, guid});
            return 1;
        },
        nullptr);
    const float drawDist = CWorld::unitDrawDist;
    CWorld::unitDrawDist = 100.0f;
    Frame(eye, kRock, 0.1f, 5000);
    CWorld::farFog = 1000.0f;
    CWorld::Render();
    CWorld::unitDrawDist = drawDist;
    CWorld::SetObjectHandler(nullptr, nullptr);
    std::set<std::pair<uint32_t, uint64_t>> got(events.begin(), events.end());
    EXPECT_EQ(events.size(), got.size());
    EXPECT_TRUE(got.count({1u, 0x51u}));
    EXPECT_TRUE(got.count({2u, 0x52u}));
    EXPECT_EQ(CWorldScene::sortTable.nonVisEntityList.Head(), nullptr);

    // Ticks ease the ambient colour by 255 x 2 x the tick per channel.
    ASSERT_NE(CMapLights::sunLight, nullptr);
    seen->ambientColor = CImVector(0xFF000000u);
    seen->targetAmbientColor = CImVector(0xFF6080FFu);
    CWorld::SetUpdateTime(0.1f, 5100);
    CWorld::TickObject(seen);
    EXPECT_EQ(seen->ambientColor.value, 0xFF333333u);
    CWorld::SetUpdateTime(0.0001f, 5100);
    CWorld::TickObject(seen);
    EXPECT_EQ(seen->ambientColor.value, 0xFF343434u);  // a step never rounds to 0
    seen->shadowFactor = 1.0f;
    seen->targetShadowFactor = 0.5f;
    CWorld::SetUpdateTime(0.1f, 5200);
    CWorld::TickObject(seen);
    EXPECT_NEAR(seen->shadowFactor, 1.0f - 0.33333333f, 1e-5f);
    // Settled outdoors: the ambient colour follows the sun's.
    seen->targetAmbientColor = seen->ambientColor;
    CWorld::TickObject(seen);
    EXPECT_EQ(seen->ambientColor.value, CMapLights::sunLight->light.m_ambColor.value);

    // The light interface remembers the near entity it lit; one beyond the
    // fog end is not remembered, and a call without an entity forgets it.
    ASSERT_LT(seen->camDistance, CWorld::farFog);
    CWorld::SelectLight(seen, seen->position, C3Vector(), 4);
    EXPECT_EQ(CMap::oldSelectLightParm, seen);
    far->camDistance = CWorld::farFog + 1.0f;
    CWorld::SelectLight(far, far->position, C3Vector(), 4);
    EXPECT_EQ(CMap::oldSelectLightParm, seen);
    CWorld::SelectLight(nullptr, seen->position, C3Vector(), 4);
    EXPECT_EQ(CMap::oldSelectLightParm, nullptr);
    CWorld::RemoveObject(seen);
    CWorld::RemoveObject(far);
}

// A unit added in the open is lit by the sun from its first frame: its
// ambient colours start at the sun's and its shadow factors at 1.0, so the
// direct sun is not eased in from nothing.
TEST_F(WorldDoodads, ANewUnitIsLitByTheSunAtOnce) {
    const C3Vector eye = kRock + C3Vector(-30.0f, -30.0f, 12.0f);
    Draw(eye, kRock);
    ASSERT_NE(CMapLights::sunLight, nullptr);
    const CGxLight sunNow = CMapLights::sunLight->light;
    CMapEntity* unit = CWorld::AddObject(0x61, 9, nullptr, 0);
    EXPECT_EQ(unit->ambientColor.value, sunNow.m_ambColor.value);
    EXPECT_EQ(unit->targetAmbientColor.value, sunNow.m_ambColor.value);
    EXPECT_FLOAT_EQ(unit->shadowFactor, 1.0f);
    EXPECT_FLOAT_EQ(unit->targetShadowFactor, 1.0f);
    C44Matrix m;
    m.Translate(kRock + C3Vector(0.0f, 6.0f, 0.0f));
    CWorld::UpdateObject(unit, m, CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)));
    ASSERT_TRUE(unit->flags & CMapBaseObj::Flag_SunLit);
    RecordSlots();
    CWorld::SelectLight(unit, unit->position, C3Vector(), 4);
    ASSERT_TRUE(g_slots[0].set);
    EXPECT_GT(sunNow.m_dirIntensity, 0.0f);
    EXPECT_FLOAT_EQ(g_slots[0].light.m_dirIntensity, sunNow.m_dirIntensity);
    EXPECT_EQ(g_slots[0].light.m_ambColor.value, sunNow.m_ambColor.value);
    CWorld::RemoveObject(unit);
}

// The crate in the hall: slot 0 the interior sun with the crate's light-map
// colours, slot 1 the hall's lamp turned into a directional light towards
// the crate's middle, weighted by its distance; slots 2 and 3 off; the
// hall's fog while the camera is in it.
TEST_F(WorldDoodads, InteriorDoodadLitByTheHallLamp) {
    LoadAt(kHallArea);
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    const C3Vector eye = C3Vector(8.0f, 8.0f, 2.0f) * hall->mat;
    Draw(eye, C3Vector(2.0f, 2.0f, 0.5f) * hall->mat);
    CMapDoodadDef* crate = nullptr;
    for (CMapBaseObjLink* gl = hall->groupLinkList.Head(); gl; gl = hall->groupLinkList.Next(gl)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(gl->owner);
        for (CMapBaseObjLink* l = g->doodadDefLinkList.Head(); l; l = g->doodadDefLinkList.Next(l)) {
            CMapDoodadDef* d = static_cast<CMapDoodadDef*>(l->owner);
            if (NameOf(d->model) == "World\\Doodads\\Crate.mdx") {
                crate = d;
            }
        }
    }
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->flags & CMapBaseObj::Flag_InteriorLit);
    // Record colour 0x7F7F7F: its brightest channel (127) is above 112, so
    // the direct colour stays; the ambient one is scaled by
    // k = floor(255 x 96 / 127) = 192: ((192 x 127 + 255) >> 8) = 96.
    EXPECT_EQ(crate->directColor.value, 0xFF7F7F7Fu);
    EXPECT_EQ(crate->ambientColor.value, 0xFF606060u);

    RecordSlots();
    crate->camDistance = 0.0f;
    CMapLights::SelectLight(crate);
    ASSERT_TRUE(g_slots[0].set);
    const CGxLight& sun = g_slots[0].light;
    EXPECT_NEAR(sun.m_position.x, -0.30822f, 1e-6f);
    EXPECT_NEAR(sun.m_position.z, -0.9f, 1e-6f);
    EXPECT_EQ(sun.m_dirColor.value, 0xFF7F7F7Fu);
    EXPECT_EQ(sun.m_ambColor.value, 0xFF606060u);
    EXPECT_FLOAT_EQ(sun.m_dirIntensity, 1.0f);
    // Crate at (2, 2, 0), lamp at (5, 5, 3.5): d = (-3, -3, -2.3333334)
    // from the lamp to 1.1666666 above the crate, |d| = 4.841946; the lamp
    // fades from 2 to 10 yards: weight 1 - (4.841946 - 2) / 8 = 0.6447568.
    ASSERT_TRUE(g_slots[1].set);
    const CGxLight& lamp = g_slots[1].light;
    const float dist = std::sqrt(9.0f + 9.0f + 2.3333334f * 2.3333334f);
    EXPECT_NEAR(dist, 4.841946f, 1e-5f);
    EXPECT_NEAR(lamp.m_dirIntensity, 1.0f - (dist - 2.0f) / 8.0f, 1e-5f);
    EXPECT_EQ(lamp.m_positional, 0);
    EXPECT_FLOAT_EQ(lamp.m_constantAttenuation, 1.0f);
    EXPECT_FLOAT_EQ(lamp.m_linearAttenuation, 0.0f);
    EXPECT_EQ(lamp.m_dirColor.value, 0xFFFFE0C0u);
    const C3Vector want = C44Matrix::mul3v33m_(C3Vector(-3.0f, -3.0f, -2.3333334f) * (1.0f / dist), hall->mat);
    EXPECT_NEAR(lamp.m_position.x, want.x, 1e-4f);
    EXPECT_NEAR(lamp.m_position.y, want.y, 1e-4f);
    EXPECT_NEAR(lamp.m_position.z, want.z, 1e-4f);
    EXPECT_FALSE(g_slots[2].set);
    EXPECT_FALSE(g_slots[3].set);

    // The camera stands in the hall: inside its fog the crate draws with
    // the hall's fog, outside it with the device's.
    ASSERT_EQ(MapView().camMapObjDef, hall);
    MAPVIEW& view = MapView();
    view.mapObjFogStart = 3.0f;
    view.mapObjFogEnd = 30.0f;
    view.mapObjFogColor = CImVector(0xFF102030u);
    for (bool inside : {false, true}) {
        view.insideMapObjFog = inside;
        GxRsSet(GxRs_FogStart, 100.0f);
        GxRsSet(GxRs_FogEnd, 500.0f);
        GxRsSet(GxRs_FogColor, CImVector(0xFFFFFFFFu));
        CMapLights::SelectLight(crate);
        float start = 0.0f, end = 0.0f;
        CImVector color;
        GxRsGet(GxRs_FogStart, start);
        GxRsGet(GxRs_FogEnd, end);
        GxRsGet(GxRs_FogColor, color);
        EXPECT_FLOAT_EQ(start, inside ? 3.0f : 100.0f);
        EXPECT_FLOAT_EQ(end, inside ? 30.0f : 500.0f);
        EXPECT_EQ(color.value, inside ? 0xFF102030u : 0xFFFFFFFFu);
    }
    view.insideMapObjFog = false;
}

// A doodad's model events: "$DSL<id>" registers the doodad's shared loop
// once (at the doodad, not at the event), "$DSO<id>" plays once; bad ids and
// other events do nothing; moving the doodad moves its loop, and freeing it
// frees the loop.
TEST_F(WorldDoodads, DoodadSoundEventsRegisterOneLoopAndFreeItWithTheDoodad) {
    Draw(kRock + C3Vector(-30.0f, -30.0f, 12.0f), kRock);
    CMapDoodadDef* rock = Rock();
    ASSERT_NE(rock, nullptr);
    const EventHook* hook = nullptr;
    for (const EventHook& h : g_eventHooks) {
        if (h.model == rock->model) {
            hook = &h;
        }
    }
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook->param, rock);
    for (const char* bad : {"$DSLx", "$DSL", "$DSL99999999999", "$DSX12", "$HIT12", "$DS"}) {
        hook->callback(bad, C3Vector(), hook->param, 0);
    }
    EXPECT_EQ(rock->soundHandle, 0);
    hook->callback("$DSO31", kRock, hook->param, 0);  // a one-shot keeps no handle
    EXPECT_EQ(rock->soundHandle, 0);
    hook->callback("$DSL12", C3Vector(1.0f, 2.0f, 3.0f), hook->param, 0);
    const int32_t handle = rock->soundHandle;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(SndInterfaceSharedSoundID(handle), 12);
    hook->callback("$DSL13", C3Vector(), hook->param, 0);
    EXPECT_EQ(rock->soundHandle, handle);
    // The loop stands at the doodad: setting it there again is no move.
    EXPECT_FALSE(SndInterfaceSharedSetPos(handle, rock->position));
    C44Matrix moved;
    moved.Translate(rock->position + C3Vector(4.0f, 0.0f, 0.0f));
    rock->Update(moved);
    EXPECT_FALSE(SndInterfaceSharedSetPos(handle, rock->position));
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    EXPECT_EQ(SndInterfaceSharedSoundID(handle), 0);
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kRock, nullptr));
}

TEST(MapSoundEmitters, EmittersComeFromTheirHeapAndLeaveTheirListWhenFreed) {
    ObjectAllocInitialize();
    MAPSOUNDEMITTERLIST list;
    const uint32_t before = CMap::soundEmitterHeap.InUse();
    CMapSoundEmitter* a = CMap::AllocSoundEmitter();
    CMapSoundEmitter* b = CMap::AllocSoundEmitter();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CMap::soundEmitterHeap.InUse(), before + 2);
    EXPECT_EQ(a->soundId, 0);
    list.LinkNode(a, LINK_AFTER, nullptr);
    list.LinkNode(b, LINK_AFTER, nullptr);
    CMap::FreeSoundEmitter(a);
    EXPECT_EQ(list.Head(), b);
    EXPECT_EQ(list.Next(b), nullptr);
    CMap::FreeSoundEmitter(b);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(CMap::soundEmitterHeap.InUse(), before);
}
