// The scene's side of map objects: the viewer located in the group that
// holds the camera, the interior walk for that placement and the exterior
// walk for others, the frusta kept per group, and the groups drawn.

#include <set>

#include "gx/GxFixture.h"
#include "archive/FileLayer.h"
#include "gx/GxLeaks.h"
#include "map/MapDefs.h"
#include "map/MapObjDef.h"
#include "map/MapObjRender.h"
#include "model/IModel.h"
#include "textures/Textures.h"
#include "tests/map/MapObjFiles.h"
#include "world/WorldMapObj.h"
#include "world/WorldScene.h"

using namespace NVeltrax;

namespace {

const C3Vector kPlace(1000.0f, 1200.0f, 50.0f);
constexpr float kFacing = 0.5f;

class MapObjCullTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        CMap::Initialize();
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
        s_def = CMapObjDef::Create(kWmoFixtureName, kPlace, kFacing, 1);
        ++s_def->refCount;  // the registry's hold
        CAaBox all(kPlace - C3Vector(500.0f), kPlace + C3Vector(500.0f));
        CMapObjDef::UpdateAll(all, all);
    }
    static void TearDownTestSuite() {
        --s_def->refCount;
        CMapObjDef::Purge(s_def);
        CMap::Destroy();
        CWorldScene::Destroy();  // the world's end frees the scene's spare frusta
        ModelCacheFlush();  // no map was loaded, so no unload flushed its doodads' models
        GxDeviceTest::TearDownTestSuite();
        QFileClearHash();  // the file layer's name table lives until the program ends
    }

    // One frame's culling from `local` (building coordinates) toward
    // `target`; returns the visible groups.
    std::set<uint32_t> Frame(const C3Vector& local, const C3Vector& target, bool added) {
        C3Vector cam = local * s_def->mat, at = target * s_def->mat;
        C44Matrix proj, view;
        GxuXformCreateProjection(1.0471976f, 4.0f / 3.0f, 0.1f, 500.0f, proj);
        GxuXformCreateLookAtSgCompat(C3Vector(0, 0, 0), at - cam, C3Vector(0, 0, 1), view);
        GxXformSetProjection(proj);
        GxXformSetView(view);
        CWorldScene::Update(cam, at);
        if (added) {
            CWorldMapObjs::AddMapObjDef(s_def);
        }
        CWorldMapObjs::LocateViewer(cam);
        CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
        CWorldMapObjs::Cull();
        std::set<uint32_t> seen;
        for (uint32_t i = 0; i < CWorldMapObjs::VisibleCount(); ++i) {
            uint32_t g = 0;
            CWorldMapObjs::Visible(i, nullptr, &g, nullptr);
            seen.insert(g);
        }
        return seen;
    }

    static CMapObjDef* s_def;
};

CMapObjDef* MapObjCullTest::s_def = nullptr;

}  // namespace

TEST_F(MapObjCullTest, ViewerInsideWalksFromItsGroup) {
    ASSERT_TRUE(s_def->mapObj->IsAllLoaded());
    std::set<uint32_t> seen = Frame(C3Vector(4, 5, 1.6f), C3Vector(15, 5, 1.2f), true);
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, s_def);
    EXPECT_EQ(CWorldMapObjs::viewerMapObjDef, s_def);
    EXPECT_EQ(CWorldMapObjs::camMapObjGroup, s_def->mapObj->GetGroup(1, 0));
    EXPECT_EQ(seen, (std::set<uint32_t>{1, 2}));
    uint32_t before = g_mapObjBatchesDrawn;
    CWorldMapObjs::Render(CWorldScene::camPos);
    EXPECT_GT(g_mapObjBatchesDrawn, before);
    CWorldMapObjs::EndFrame();
    // The kept frusta come from the scene's pool and go back to it: the same
    // view again takes no new ones.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < CWorldMapObjs::VisibleCount(); ++i) {
        uint32_t f = 0;
        CWorldMapObjs::Visible(i, nullptr, nullptr, &f);
        kept += f;
    }
    auto spare = [] {
        uint32_t n = 0;
        for (CWFrustum* f = CWorldScene::frustumFreeList.Head(); f; f = CWorldScene::frustumFreeList.Next(f)) {
            ++n;
        }
        return n;
    };
    CWorldMapObjs::ReleaseFrusta();
    const uint32_t pool = spare();
    EXPECT_GT(kept, 0u);
    EXPECT_GE(pool, kept);
    Frame(C3Vector(4, 5, 1.6f), C3Vector(15, 5, 1.2f), true);
    CWorldMapObjs::EndFrame();
    CWorldMapObjs::ReleaseFrusta();
    EXPECT_EQ(spare(), pool);
}

TEST_F(MapObjCullTest, ViewerOutsideWalksFromTheExterior) {
    std::set<uint32_t> seen = Frame(C3Vector(-10, 5, 1.6f), C3Vector(5, 5, 1.2f), true);
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, nullptr);
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2}));
    CWorldMapObjs::EndFrame();
    // A placement the scene did not take this frame is not walked.
    seen = Frame(C3Vector(-10, 5, 1.6f), C3Vector(5, 5, 1.2f), false);
    EXPECT_TRUE(seen.empty());
}

TEST_F(MapObjCullTest, CameraInsideAPlacementNotInTheScene) {
    std::set<uint32_t> seen = Frame(C3Vector(15, 5, 1.6f), C3Vector(5, 5, 1.2f), false);
    EXPECT_EQ(CWorldMapObjs::camMapObjDef, s_def);
    EXPECT_EQ(CWorldMapObjs::viewerMapObjDef, nullptr);
    EXPECT_TRUE(seen.empty());
    // The side room's steam surrounds the camera.
    SMOFog::Fogs fogs;
    float blend = 0.0f;
    ASSERT_EQ(CWorldMapObjs::QueryCameraFog(CWorldScene::camPos, fogs, blend), 1);
    EXPECT_LT(fogs.fog[0].end, 100.0f);
    EXPECT_FLOAT_EQ(blend, 1.0f);
}

// From 100 yards outside, with terrain culling on: the exterior walk runs
// while the horizon line lies below the building, and not once nearer
// terrain has raised it above the building's box.
TEST_F(MapObjCullTest, ExteriorPlacementHiddenBehindTheHorizonLine) {
    MAPWORLDPARAMS& params = MapWorldParams();
    const uint32_t enables = params.enables;
    params.enables |= WORLD_ENABLE_TERRAIN_CULL;
    struct Case {
        float line;
        bool walked;
    } cases[] = {{-1.0f, true}, {1.0f, false}};
    for (const Case& c : cases) {
        for (float& v : CWorldScene::clipBuffer) {
            v = c.line;
        }
        std::set<uint32_t> seen = Frame(C3Vector(-100, 5, 1.6f), C3Vector(5, 5, 1.2f), true);
        EXPECT_EQ(!seen.empty(), c.walked) << c.line;
        CWorldMapObjs::EndFrame();
    }
    params.enables = enables;
    CWorldScene::ClipBufferReset();
}
