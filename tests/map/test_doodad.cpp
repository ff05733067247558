// Doodads of the building's doodad sets, with a fake model layer whose every
// model is a unit crate: which doodads a placement shows, their bounds once
// loaded, their collision facets in box queries and their hits on segments,
// and their release with the placement.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/Map.h"
#include "map/MapDoodadDef.h"
#include "map/MapLight.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "map/MapScene.h"
#include "tests/map/MapObjFiles.h"

using namespace NVeltrax;

namespace {

struct FakeModel {
    int id;
};

int g_created = 0, g_closed = 0;
FakeModel g_models[16];

std::vector<std::string> g_firstNames;  // each creation's first sequence name, and its count
std::vector<uint32_t> g_nameCounts;
std::vector<std::string> g_paths;  // each creation's file name and load flags
std::vector<uint32_t> g_loadFlags;
CStatus* g_lastStatus = nullptr;
HMODEL__* Create(const char* path, const CModelCreate* create, CStatus* status) {
    g_firstNames.push_back(create && create->numSequenceNames ? create->sequenceNames[0] : "");
    g_nameCounts.push_back(create ? create->numSequenceNames : 0);
    g_paths.push_back(path ? path : "");
    g_loadFlags.push_back(create ? create->loadFlags : 0);
    g_lastStatus = status;
    g_models[g_created % 16].id = g_created;
    return reinterpret_cast<HMODEL__*>(&g_models[g_created++ % 16]);
}
bool IsLoaded(HMODEL__*, int) { return true; }
void Close(HMODEL__*) { ++g_closed; }
int Extents(HMODEL__*, CAaBox* box) {
    *box = CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 1.0f));
    return 1;
}

// The crate's twelve triangles under the matrix that touch the box.
int AddFacets(HMODEL__*, const C44Matrix& m, float, const CAaBox& box, TQGrowableArray<CFacet>* out) {
    C3Vector c[8];
    for (int i = 0; i < 8; ++i) {
        c[i] = C3Vector((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 1.0f : 0.0f) * m;
    }
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        for (int t = 0; t < 2; ++t) {
            C3Vector p[3] = {c[q[0]], c[q[1 + t]], c[q[2 + t]]};
            CAaBox tb = CAaBox::Bounding(p, 3);
            if (!tb.Overlaps(box)) {
                continue;
            }
            out->New()->Set(p[0], p[1], p[2]);
        }
    }
    return 1;
}

// The segment against the crate (slabs in model space).
bool Collide(HMODEL__*, const C44Matrix& m, const C3Vector& p0, const C3Vector& p1, float& f) {
    C44Matrix inv = m.AffineInverse();
    C3Vector a = p0 * inv, b = p1 * inv, d = b - a;
    float lo = 0.0f, hi = 1.0f;
    const float mn[3] = {-0.5f, -0.5f, 0.0f}, mx[3] = {0.5f, 0.5f, 1.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-9f) {
            if (a[k] < mn[k] || a[k] > mx[k]) {
                return false;
            }
            continue;
        }
        float t0 = (mn[k] - a[k]) / d[k], t1 = (mx[k] - a[k]) / d[k];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) {
            return false;
        }
    }
    f = lo;
    return true;
}

int CollisionExtents(HMODEL__* model, CAaBox& box) { return Extents(model, &box); }

// The crate as drawn this frame: lower than its collision box (top at 0.8),
// its triangles kept relative to the camera as the model scene keeps them.
CAaBox g_drawnCrate;
int Drawn(HMODEL__*, float, const C3Vector& start, const C3Vector& end, float* distance) {
    const C3Vector a = start + g_mapView.camPos, d = end - start;
    float lo = 0.0f, hi = 1.0f;
    for (uint32_t k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-9f) {
            if (a[k] < g_drawnCrate.b[k] || a[k] > g_drawnCrate.t[k]) {
                return 0;
            }
            continue;
        }
        float t0 = (g_drawnCrate.b[k] - a[k]) / d[k], t1 = (g_drawnCrate.t[k] - a[k]) / d[k];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) {
            return 0;
        }
    }
    *distance = lo * d.Mag();
    return 1;
}

// The crate model's bounding sphere, off its origin.
const C3Vector kCrateSphereCentre(0.25f, -0.5f, 0.75f);
constexpr float kCrateSphereRadius = 1.5f;

int g_fullAlphaCalls = 0, g_fullAlphaOn = 0;
std::vector<uint32_t> g_sequences;
int Fidget(HMODEL__*, uint32_t sequence, uint32_t) {
    g_sequences.push_back(sequence);
    if (sequence == 77) {  // a sequence the crate lacks
        QErrSetLastError(1);
        return 0;
    }
    if (sequence == 78) {  // a failure of another kind
        QErrSetLastError(2);
        return 0;
    }
    return 1;
}
void FullAlpha(HMODEL__*, int enable) {
    ++g_fullAlphaCalls;
    g_fullAlphaOn += enable ? 1 : 0;
}

class DoodadTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CMap::Initialize();
        CMap::bDungeon = 1;  // a map of map objects only: no terrain under the box
        s_funcs = MapModelFuncs();
        s_funcs.ModelCreate = Create;
        s_funcs.ModelIsLoaded = IsLoaded;
        s_funcs.ModelClose = Close;
        s_funcs.ModelGetExtents = Extents;
        s_funcs.ModelProcessEvents = nullptr;  // the crates are not the model library's
        s_funcs.ModelSetLightSelectCallback = nullptr;
        s_funcs.ModelSetRandomSequenceFidget = nullptr;
        s_funcs.ModelSetSeqFinishedHandler = nullptr;
        s_funcs.ModelSetEventCallback = nullptr;
        s_funcs.ModelEnableFullAlpha = FullAlpha;
        MapSetModelFuncs(&s_funcs);
        MAPDOODADMODELFUNCS doodad;
        doodad.AddCollisionFacets = AddFacets;
        doodad.CollisionVectorIntersect = Collide;
        doodad.GetCollisionExtents = CollisionExtents;
        doodad.HitTestGeometry = Drawn;
        doodad.GetBoundingSphere = [](HMODEL__*, CAaSphere& sphere) {
            sphere = CAaSphere(kCrateSphereCentre, kCrateSphereRadius);
            return 1;
        };
        CMapDoodadDef::SetModelFuncs(&doodad);
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
    }
    static void TearDownTestSuite() {
        CMapDoodadDef::SetModelFuncs(nullptr);
        MapSetModelFuncs(nullptr);
        CMapObj::ClearCache(0);
        CMap::bDungeon = 0;
        CMap::Destroy();
    }
    static CMapObjDef* Place(uint32_t doodadSet) {
        uint8_t record[64] = {};
        uint32_t id = 500 + doodadSet;
        std::memcpy(record + 4, &id, 4);
        std::memcpy(record + 58, &doodadSet, 2);
        for (int k = 0; k < 3; ++k) {
            float lo = -1000.0f, hi = 1000.0f;
            std::memcpy(record + 32 + 4 * k, &lo, 4);
            std::memcpy(record + 44 + 4 * k, &hi, 4);
        }
        // At the map's centre: position (17066.666, 17066.666, 0), half turned.
        CMapObjDef* def = CMapObjDef::Create(kWmoFixtureName, record, C3Vector(17066.666f, 17066.666f, 0.0f));
        ++def->refCount;
        CAaBox all(C3Vector(-1e5f), C3Vector(1e5f));
        CMapObjDef::UpdateAll(all, all);
        CMapDoodadDef::UpdatePending();
        return def;
    }
    static void Release(CMapObjDef* def) {
        --def->refCount;
        CMapObjDef::Purge(def);
    }
    static MAPMODELFUNCS s_funcs;
};

MAPMODELFUNCS DoodadTest::s_funcs;

}  // namespace

TEST_F(DoodadTest, PlacementsShowSetZeroAndTheirOwnSet) {
    CMapObjDef* plain = Place(0);
    // Each placement group is exterior when its group's flags have 0x08 or
    // 0x40, interior otherwise; the hall has both kinds.
    uint32_t kinds = 0;
    for (CMapBaseObjLink* link = plain->groupLinkList.Head(); link; link = plain->groupLinkList.Next(link)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        const bool exterior = (plain->mapObj->GetGroupFlags(uint32_t(g->groupIndex)) & (0x08u | 0x40u)) != 0;
        EXPECT_EQ(g->flags & (CMapObjDefGroup::Flag_Interior | CMapObjDefGroup::Flag_Exterior),
                  exterior ? CMapObjDefGroup::Flag_Exterior : CMapObjDefGroup::Flag_Interior)
            << g->groupIndex;
        kinds |= exterior ? 2u : 1u;
    }
    EXPECT_EQ(kinds, 3u);
    EXPECT_EQ(CMapDoodadDef::Count(), 1u);  // the default set's crate only
    CMapObjDef* furnished = Place(1);
    EXPECT_EQ(CMapDoodadDef::Count(), 4u);  // and the furnished set's three
    EXPECT_NE(CMapDoodadDef::Find(0, furnished->uniqueId + 1), nullptr);
    EXPECT_NE(CMapDoodadDef::Find(2, furnished->uniqueId + 1), nullptr);
    EXPECT_EQ(CMapDoodadDef::Find(1, plain->uniqueId + 1), nullptr);
    Release(plain);
    Release(furnished);
    EXPECT_EQ(CMapDoodadDef::Count(), 0u);
    EXPECT_EQ(g_closed, g_created);
}

// The full-alpha setting reaches every doodad's model, each once.
TEST_F(DoodadTest, FullAlphaReachesEveryDoodadModel) {
    CMapObjDef* furnished = Place(1);
    ASSERT_EQ(CMapDoodadDef::Count(), 3u);
    g_fullAlphaCalls = g_fullAlphaOn = 0;
    CMap::EnableDoodadFullAlpha(1);
    EXPECT_EQ(g_fullAlphaCalls, 3);
    EXPECT_EQ(g_fullAlphaOn, 3);
    CMap::EnableDoodadFullAlpha(0);
    EXPECT_EQ(g_fullAlphaCalls, 6);
    EXPECT_EQ(g_fullAlphaOn, 3);
    Release(furnished);
}

// Moving a placement takes its doodads and its lights along: the crate and
// the hall's lamp stand at their building-frame places under the new
// matrix, the crate's sphere the model's under it. A sequence reaches
// every doodad, sequence 0 where it is missing (and only there).
TEST_F(DoodadTest, MovingAPlacementMovesItsDoodadsAndLights) {
    CMapObjDef* def = Place(0);
    CMapDoodadDef* crate = CMapDoodadDef::Find(0, def->uniqueId + 1);
    ASSERT_NE(crate, nullptr);
    CMapLight* lamp = nullptr;
    for (CMapLight* l = CMapLights::lightList.Head(); l; l = CMapLights::lightList.Next(l)) {
        if (l->flag1) {
            lamp = l;
        }
    }
    ASSERT_NE(lamp, nullptr) << "the hall's lamp";
    const float height = crate->aaBox.t.z - crate->aaBox.b.z;

    def->Move(C3Vector(100.0f, 200.0f, 10.0f), 0.5f);
    const C3Vector crateAt = C3Vector(2.0f, 2.0f, 0.0f) * def->mat;
    EXPECT_NEAR((crate->position - crateAt).Mag(), 0.0f, 1e-3f);
    EXPECT_NEAR(crate->aaBox.b.z, 10.0f, 1e-3f);
    EXPECT_NEAR(crate->aaBox.t.z - crate->aaBox.b.z, height, 1e-3f);
    EXPECT_TRUE(crate->aaBox.b.x <= crateAt.x && crateAt.x <= crate->aaBox.t.x);
    // The sphere is the model's under the world matrix, its radius scaled,
    // not one drawn around the moved box.
    EXPECT_NEAR((crate->sphere.c - kCrateSphereCentre * crate->worldMat).Mag(), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(crate->sphere.r, kCrateSphereRadius * crate->scale);
    const C3Vector lampAt = C3Vector(5.0f, 5.0f, 3.5f) * def->mat;
    EXPECT_NEAR((lamp->light.m_position - lampAt).Mag(), 0.0f, 1e-3f);

    s_funcs.ModelSetRandomSequenceFidget = Fidget;
    g_sequences.clear();
    def->SetSequence(4, 0);
    EXPECT_EQ(g_sequences, (std::vector<uint32_t>{4}));
    g_sequences.clear();
    def->SetSequence(77, 0);
    EXPECT_EQ(g_sequences, (std::vector<uint32_t>{77, 0}));
    g_sequences.clear();
    def->SetSequence(78, 0);
    EXPECT_EQ(g_sequences, (std::vector<uint32_t>{78})) << "sequence 0 stands in only for a missing sequence";
    s_funcs.ModelSetRandomSequenceFidget = nullptr;
    Release(def);
}

// A game object's placement hands its sequence names to the models of its
// doodads; a map's placement gives them the one name "Stand".
TEST_F(DoodadTest, DoodadsTakeThePlacementsSequenceNames) {
    static const char* const kNames[2] = {"Open", "Closed"};
    g_firstNames.clear();
    g_nameCounts.clear();
    CMapObjDef* moving = CMapObjDef::Create(kWmoFixtureName, C3Vector(50.0f, 50.0f, 0.0f), 0.0f, 1);
    moving->names = const_cast<const char**>(kNames);
    moving->nameCount = 2;
    ++moving->refCount;
    CAaBox all(C3Vector(-1e5f), C3Vector(1e5f));
    CMapObjDef::UpdateAll(all, all);
    ASSERT_FALSE(g_firstNames.empty());
    for (size_t i = 0; i < g_firstNames.size(); ++i) {
        EXPECT_EQ(g_firstNames[i], "Open");
        EXPECT_EQ(g_nameCounts[i], 2u);
    }
    Release(moving);
    g_firstNames.clear();
    g_nameCounts.clear();
    CMapObjDef* plain = Place(0);
    ASSERT_FALSE(g_firstNames.empty());
    EXPECT_EQ(g_firstNames[0], "Stand");
    EXPECT_EQ(g_nameCounts[0], 1u);
    Release(plain);
}

TEST_F(DoodadTest, CratesCollideInFacetAndSegmentQueries) {
    CMapObjDef* def = Place(0);
    def->guid = 0;
    // The crate at (2, 2, 0) in the building's frame.
    C3Vector crate = C3Vector(2.0f, 2.0f, 0.0f) * def->mat;
    CMapDoodadDef* d = CMapDoodadDef::Find(0, def->uniqueId + 1);
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->aaBox.t.z - d->aaBox.b.z, 1.0f, 1e-4f);

    CWFacetData facets;
    CAaBox box(crate - C3Vector(0.6f, 0.6f, 0.1f), crate + C3Vector(0.6f, 0.6f, 1.2f));
    ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr));
    uint32_t crateFacets = 0;
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        crateFacets +=
            facets.facets[i].vertices[0].z > crate.z + 0.5f || facets.facets[i].vertices[1].z > crate.z + 0.5f;
    }
    EXPECT_GE(crateFacets, 8u);  // its top and sides
    ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x110, nullptr));
    uint32_t withoutDoodads = facets.facets.Count();
    ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr));
    EXPECT_EQ(facets.facets.Count(), withoutDoodads + 12u);
    // The crate's facets carry its owner's GUID, the others none.
    d->guid = 0x77;
    ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr));
    ASSERT_EQ(facets.guids.Count(), facets.facets.Count());
    uint32_t owned = 0;
    for (uint32_t i = 0; i < facets.guids.Count(); ++i) {
        EXPECT_TRUE(facets.guids[i] == 0 || facets.guids[i] == 0x77u) << i;
        owned += facets.guids[i] == 0x77u;
    }
    EXPECT_EQ(owned, 12u);
    d->guid = 0;

    // Straight down onto the crate: its top at z 1 before the floor at 0.
    C3Vector ip;
    float t = 1.0f;
    ASSERT_TRUE(CMapQuery::VectorIntersect(crate + C3Vector(0, 0, 3), crate - C3Vector(0, 0, 1), &ip, &t, 0x111));
    EXPECT_NEAR(ip.z, crate.z + 1.0f, 1e-3f);
    t = 1.0f;
    ASSERT_TRUE(CMapQuery::VectorIntersect(crate + C3Vector(0, 0, 3), crate - C3Vector(0, 0, 1), &ip, &t, 0x110));
    EXPECT_NEAR(ip.z, crate.z, 1e-3f);  // without doodads: the floor
    // Without 0x1 the doodad is tested as drawn, wherever the camera stands.
    g_drawnCrate = CAaBox(crate - C3Vector(0.5f, 0.5f, 0.0f), crate + C3Vector(0.5f, 0.5f, 0.8f));
    for (const C3Vector& camera : {C3Vector(0, 0, 0), crate + C3Vector(4, -3, 6)}) {
        g_mapView.camPos = camera;
        t = 1.0f;
        ASSERT_TRUE(CMapQuery::VectorIntersect(crate + C3Vector(0, 0, 3), crate - C3Vector(0, 0, 1), &ip, &t, 0x112));
        EXPECT_NEAR(ip.z, crate.z + 0.8f, 1e-3f);
    }
    g_mapView.camPos = C3Vector(0, 0, 0);
    Release(def);
}

// Each frame a placement's groups within the object bounds keep their group
// data for another 30 seconds; groups outside them are left to age.
TEST_F(DoodadTest, GroupsNearTheViewerKeepTheirDataThirtySeconds) {
    CMapObjDef* def = Place(0);
    CMapObj* obj = def->mapObj;
    ASSERT_GT(obj->GroupCount(), 0u);
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        obj->GetGroup(i, 1)->idleTime = 1.0f;
    }
    const CAaBox away(C3Vector(-10.0f, -10.0f, -10.0f), C3Vector(-5.0f, -5.0f, -5.0f));
    CMapObjDef::UpdateAll(away, away);
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        EXPECT_EQ(obj->GetGroup(i, 1)->idleTime, 1.0f) << i;
    }
    CAaBox all(C3Vector(-1e5f), C3Vector(1e5f));
    CMapObjDef::UpdateAll(all, all);
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        EXPECT_EQ(obj->GetGroup(i, 1)->idleTime, 30.0f) << i;
    }
    Release(def);
}

// A doodad's model is asked for with 0x2802, plus 0x80 without full alpha,
// 0x100 without animation, 0x8000 for a blocking load (asked for, or while
// the map preloads), and anisotropic filtering (0x10000 with its log2 from
// bit 17) or else trilinear filtering (0x1000).
TEST_F(DoodadTest, ModelsAreAskedForWithTheWorldsLoadFlags) {
    MAPWORLDPARAMS& params = MapWorldParams();
    const uint32_t enables = params.enables;
    const uint32_t aniso = params.texMaxAnisotropy;
    const int32_t preload = CMap::bPreload;
    struct Case {
        uint32_t enables, aniso;
        int32_t preload, blocking;
        uint32_t flags;
    } cases[] = {
        {0, 1, 0, 0, 0x2802},
        {WORLD_ENABLE_NO_DOODAD_FULL_ALPHA, 1, 0, 0, 0x2882},
        {WORLD_ENABLE_NO_DOODAD_ANIM, 1, 0, 0, 0x2902},
        {0, 1, 1, 0, 0xA802},
        {0, 1, 0, 1, 0xA802},
        {WORLD_ENABLE_TRILINEAR, 1, 0, 0, 0x3802},
        {WORLD_ENABLE_TRILINEAR, 8, 0, 0, 0x2802 | 0x10000 | (3u << 17)},
        {0, 16, 0, 0, 0x2802 | 0x10000 | (4u << 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        params.enables = (enables & ~uint32_t(WORLD_ENABLE_NO_DOODAD_FULL_ALPHA | WORLD_ENABLE_NO_DOODAD_ANIM |
                                              WORLD_ENABLE_TRILINEAR)) |
                         c.enables;
        params.texMaxAnisotropy = c.aniso;
        CMap::bPreload = c.preload;
        g_loadFlags.clear();
        g_paths.clear();
        CMapDoodadDef* d =
            CMapDoodadDef::CreateForGame("World\\Crate.mdx", C3Vector(5.0f, 6.0f, 7.0f), 0.0f, c.blocking);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(g_loadFlags.size(), 1u);
        EXPECT_EQ(g_loadFlags[0], c.flags);
        EXPECT_EQ(g_paths[0], "World\\Crate.mdx");
        CMapDoodadDef::Purge(d);
    }
    params.enables = enables;
    params.texMaxAnisotropy = aniso;
    CMap::bPreload = preload;
}
