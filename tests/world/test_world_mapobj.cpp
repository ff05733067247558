// The fixture building through the real frame: the fixture map places it
// from a tile, the world update sets it up and hands it to the scene, the
// scene's portal walk keeps its groups and the render draws them (its
// pixels differ from the same frame with map objects switched off); from
// inside, facing a wall, nothing outdoors is culled in and no sky drawn; and
// the world facade's segment query stops on its roof, not on the terrain.

#include <string>
#include <vector>

#include "WorldFixture.h"
#include "map/CMapObj.h"
#include "map/MapChunk.h"
#include "map/MapObjDef.h"
#include "map/MapObjRender.h"
#include "map/MapScene.h"

using namespace world_test;

namespace {

constexpr uint32_t kHallId = 9001;               // its unique id in Fixture.map
const C3Vector kEye(16154.0f, 16950.0f, 50.0f);  // outside, south of the porch
const C3Vector kTarget(16154.0f, 16995.0f, 41.0f);

class WorldMapObj : public WorldSuite {
protected:
    void SetUp() override {
        WorldSuite::SetUp();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kTarget, nullptr));
        for (int i = 0; i < 3; ++i) {
            Frame(kEye, kTarget, 0.0f, 5000);
            AsyncFileReadWaitAll();
            CWorld::Render();
        }
    }
    void TearDown() override {
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        WorldSuite::TearDown();
    }

    static std::vector<CImVector> DrawFrame() {
        Frame(kEye, kTarget, 0.0f, 5000);
        CWorld::Render();
        TQGrowableArray<CImVector> pixels;
        CiRect rect(0, 0, kHeight, kWidth);
        GxDevReadPixels(rect, pixels);
        return std::vector<CImVector>(pixels.Ptr(), pixels.Ptr() + pixels.Count());
    }
};

}  // namespace

TEST_F(WorldMapObj, TheTileBuildingIsCulledAndDrawnInTheFrame) {
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    ASSERT_TRUE(hall->mapObj->IsAllLoaded());

    g_mapObjBatchesDrawn = 0;
    std::vector<CImVector> with = DrawFrame();
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, nullptr);  // the camera stands outside
    uint32_t groups = 0;
    for (uint32_t i = 0; i < CWorldMapObjs::VisibleCount(); ++i) {
        CMapObjDef* def = nullptr;
        CWorldMapObjs::Visible(i, &def, nullptr, nullptr);
        groups += def == hall ? 1 : 0;
    }
    EXPECT_GT(groups, 0u);
    EXPECT_GT(g_mapObjBatchesDrawn, 0u);

    uint32_t saved = CWorld::enables;
    CWorld::enables &= ~0x100u;
    g_mapObjBatchesDrawn = 0;
    std::vector<CImVector> without = DrawFrame();
    CWorld::enables = saved;
    EXPECT_EQ(g_mapObjBatchesDrawn, 0u);  // culled still, but not drawn

    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    size_t changed = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        changed += with[i].value != without[i].value ? 1 : 0;
    }
    EXPECT_GT(changed, with.size() / 50) << "the building covers part of the view";
}

TEST_F(WorldMapObj, InsideFacingAWallNothingOutdoorsIsDrawn) {
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    // The hall spans 0 to 10 on both axes of the building; its portals lie
    // on the sides x = 0 and x = 10, outside this view of its north wall.
    const C3Vector eye = C3Vector(5.0f, 8.0f, 2.0f) * hall->mat;
    const C3Vector at = C3Vector(5.0f, 10.0f, 2.0f) * hall->mat;
    static std::vector<std::string> passes;
    passes.clear();
    g_mapObjBatchesDrawn = 0;
    Frame(eye, at, 0.0f, 5000);
    CWorldScene::passObserver = [](const char* pass) { passes.push_back(pass); };
    CWorld::Render();
    CWorldScene::passObserver = nullptr;
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, hall);
    EXPECT_EQ(CWorldMapObjs::viewerMapObjDef, hall);
    EXPECT_EQ(CWorldMapObjs::ExtViewCount(), 0u);
    EXPECT_EQ(CWorldScene::nChunksRendered, 0u);
    EXPECT_GT(g_mapObjBatchesDrawn, 0u);
    const std::vector<std::string> order = {"cull", "chunks", "mapobjs", "magma", "doodads", "objects"};
    EXPECT_EQ(passes, order);
}

// Purging the tiles frees the building the camera stands in: the scene
// keeps no pointer to it, and the camera's fog query that follows reads
// nothing freed (under the address sanitizer a dangling read ends the test).
TEST_F(WorldMapObj, APurgeLetsGoOfTheBuildingTheCameraStandsIn) {
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    const C3Vector eye = C3Vector(5.0f, 8.0f, 2.0f) * hall->mat;
    const C3Vector at = C3Vector(5.0f, 10.0f, 2.0f) * hall->mat;
    Frame(eye, at, 0.0f, 5000);
    CWorld::Render();
    ASSERT_EQ(CWorldMapObjs::camMapObjDef, hall);
    ASSERT_NE(CWorldMapObjs::camMapObjGroup, nullptr);
    ASSERT_EQ(MapView().camMapObjDef, hall);

    CMap::Purge();
    ASSERT_EQ(CMapObjDef::Find(kHallId), nullptr) << "the tile was the building's only holder";
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, nullptr);
    EXPECT_EQ(CWorldMapObjs::camMapObj, nullptr);
    EXPECT_EQ(CWorldMapObjs::camMapObjGroup, nullptr);
    EXPECT_EQ(CWorldMapObjs::viewerMapObjDef, nullptr);
    EXPECT_EQ(MapView().camMapObjDef, nullptr);
    EXPECT_EQ(CWorldMapObjs::VisibleCount(), 0u);
    SMOFog::Fogs fogs;
    float blend = 0.0f;
    EXPECT_FALSE(CWorld::QueryMapObjFog(nullptr, fogs, blend));
}

TEST_F(WorldMapObj, FacadeSegmentStopsOnTheRoof) {
    // Straight down through the porch roof (4 yards above the floor at z 39).
    const C3Vector from(16160.0f, 16995.0f, 60.0f), to(16160.0f, 16995.0f, 20.0f);
    C3Vector hit;
    float dist = 1.0f;
    ASSERT_TRUE(CWorld::Intersect(&from, &to, 0.0f, &hit, &dist, 0x111));
    EXPECT_NEAR(hit.z, 43.0f, 0.05f);
    EXPECT_NEAR(dist, (60.0f - 43.0f) / 40.0f, 0.002f);

    // Beside the building the same segment reaches the terrain.
    const C3Vector beside(16160.0f, 16960.0f, 60.0f), below(16160.0f, 16960.0f, 20.0f);
    dist = 1.0f;
    ASSERT_TRUE(CWorld::Intersect(&beside, &below, 0.0f, &hit, &dist, 0x111));
    EXPECT_NEAR(hit.z, MapDescHeight(Desc(), 16160.0f, 16960.0f), 0.1f);
}

// The world's start installs its ground projections into the model
// library: bones within 20 yards and particles with segments of 20 yards
// find the first facet below them, the roof before the terrain.
TEST_F(WorldMapObj, GroundProjectionsOfBonesAndParticles) {
    float range = 0.0f, distance = 0.0f;
    EXPECT_EQ(AnimGetBoneProjectCallback(&range), &CWorld::AnimBoneProjectCallback);
    EXPECT_FLOAT_EQ(range, 20.0f);
    EXPECT_EQ(ModelGetParticleProjectCallback(&distance), &CWorld::ParticleProjectCallback);
    EXPECT_FLOAT_EQ(distance, 20.0f);
    for (MODELGROUNDPROJECTCALLBACK project :
         {AnimGetBoneProjectCallback(nullptr), ModelGetParticleProjectCallback(nullptr)}) {
        ASSERT_NE(project, nullptr);
        float height = 0.0f;
        NVeltrax::C3Segment roof(C3Vector(16160.0f, 16995.0f, 60.0f), C3Vector(16160.0f, 16995.0f, 20.0f));
        ASSERT_EQ(project(roof, height), 1);
        EXPECT_NEAR(height, 43.0f, 0.05f);
        NVeltrax::C3Segment beside(C3Vector(16160.0f, 16960.0f, 60.0f), C3Vector(16160.0f, 16960.0f, 20.0f));
        ASSERT_EQ(project(beside, height), 1);
        EXPECT_NEAR(height, MapDescHeight(Desc(), 16160.0f, 16960.0f), 0.1f);
        NVeltrax::C3Segment air(C3Vector(16160.0f, 16960.0f, 900.0f), C3Vector(16160.0f, 16960.0f, 800.0f));
        height = -1.0f;
        EXPECT_EQ(project(air, height), 0);
        EXPECT_EQ(height, -1.0f);
    }
}

// In the side room: the steam's fog reaches the day-and-night record from
// the frame alone (nothing sets it by hand), and below the surface of the
// room's pool the camera is in the building's water, though the terrain
// outside has none there.
TEST_F(WorldMapObj, TheSideRoomsFogAndWaterReachTheCamera) {
    CMapObjDef* hall = CMapObjDef::Find(kHallId);
    ASSERT_NE(hall, nullptr);
    auto frames = [&](const C3Vector& local) {
        const C3Vector eye = local * hall->mat;
        const C3Vector at = (local + C3Vector(4.0f, 0.0f, 0.0f)) * hall->mat;
        for (int i = 0; i < 2; ++i) {
            Frame(eye, at, 0.0f, 5000);
            g_mapObjFoggedGroups = 0;
            CWorld::Render();
        }
    };
    frames(C3Vector(15.0f, 5.0f, 2.0f));
    ASSERT_NE(CWorldMapObjs::camMapObjGroup, nullptr);
    EXPECT_EQ(CWorldMapObjs::camMapObjGroup->index, 2u);
    const DNInfo* dn = DayNightGetInfo();
    EXPECT_EQ(dn->inMapObjFog, 1);
    EXPECT_TRUE(MapView().insideMapObjFog);
    EXPECT_NEAR(dn->mapObjFogEnd, 20.0f, 0.01f);  // the steam's own fog, fully in
    EXPECT_EQ(dn->mapObjFogColor.value & 0xFFFFFFu, 0xC0C0C0u);
    EXPECT_EQ(CWorldScene::camLiquid, 15u);  // above the pool
    EXPECT_GT(g_mapObjFoggedGroups, 0u) << "the building's groups draw with its fog";
    // A fog effect closes the building's fog in as it does the world's.
    const float end = dn->mapObjFogEnd, worldEnd = dn->worldFogEnd;
    DayNightFogFX(4.0f, CImVector(0xFFFFFFFFu));
    Frame(C3Vector(15.0f, 5.0f, 2.0f) * hall->mat, C3Vector(19.0f, 5.0f, 2.0f) * hall->mat, 0.0f, 5000);
    ASSERT_LT(dn->worldFogEnd, worldEnd);
    EXPECT_NEAR(dn->mapObjFogEnd / end, dn->worldFogEnd / worldEnd, 1e-3f);
    DayNightFogFX(0.0f, CImVector(0xFFFFFFFFu));
    Frame(C3Vector(15.0f, 5.0f, 2.0f) * hall->mat, C3Vector(19.0f, 5.0f, 2.0f) * hall->mat, 0.0f, 5000);

    frames(C3Vector(15.0f, 5.0f, 0.3f));
    EXPECT_EQ(CWorldScene::camLiquid, 0u) << "the pool's water";
    const CMapChunk* chunk = CMap::GetChunk(CWorldScene::camPos.x, CWorldScene::camPos.y);
    ASSERT_NE(chunk, nullptr);
    for (const CChunkLiquid* liquid : chunk->liquids) {
        EXPECT_EQ(liquid, nullptr) << "none in the terrain here";
    }

    // Outside again: no building fog, no water.
    Frame(kEye, kTarget, 0.0f, 5000);
    CWorld::Render();
    Frame(kEye, kTarget, 0.0f, 5000);
    EXPECT_EQ(dn->inMapObjFog, 0);
    EXPECT_EQ(CWorldScene::camLiquid, 15u);
    g_mapObjFoggedGroups = 0;
    CWorld::Render();
    EXPECT_EQ(g_mapObjFoggedGroups, 0u) << "seen from outside, no building fog";
}

// The world draws its textures with the texture LOD bias on every unit;
// the states are the caller's again after the frame.
TEST_F(WorldMapObj, TheWorldDrawsWithTheTextureBias) {
    const float saved = CWorld::texLodBias;
    CWorld::SetTexLodBias(0.25f);
    static float s_bias[2];
    s_bias[0] = s_bias[1] = 99.0f;
    Frame(kEye, kTarget, 0.0f, 5000);
    CWorldScene::passObserver = [](const char* pass) {
        if (std::string(pass) == "chunks") {
            GxRsGet(GxRs_TexLodBias0, s_bias[0]);
            GxRsGet(EGxRenderState(GxRs_TexLodBias0 + 1), s_bias[1]);
        }
    };
    CWorld::Render();
    CWorldScene::passObserver = nullptr;
    EXPECT_FLOAT_EQ(s_bias[0], -0.25f);
    EXPECT_FLOAT_EQ(s_bias[1], -0.25f);
    float after = 99.0f;
    GxRsGet(GxRs_TexLodBias0, after);
    EXPECT_FLOAT_EQ(after, 0.0f);
    CWorld::SetTexLodBias(saved);
}
