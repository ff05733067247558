#ifndef TESTS_WORLD_WORLDFIXTURE_H
#define TESTS_WORLD_WORLDFIXTURE_H

// The world over the fixture map: the terrain suite's data folder and
// device, the world initialised once per program, and a camera helper that
// sets the device's view and projection the way the world frame does
// (the view turns only: world geometry is drawn relative to the camera).

#include "map/TerrainFixture.h"
#include "events/Events.h"
#include "world/World.h"

namespace world_test {

class WorldSuite : public terrain_test::TerrainSuite {
protected:
    static void SetUpTestSuite() {
        TerrainSuite::SetUpTestSuite();
        CWorldParam::Initialize();  // as the client's start registers them, before the world
        CWorld::Initialize();
    }
    static void TearDownTestSuite() {
        CWorld::Destroy();
        CVar::Destroy();
        ConsoleCommandDestroy();
        TerrainSuite::TearDownTestSuite();
    }
    void SetUp() override {
        TerrainSuite::SetUp();
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        GxRsSet(GxRs_DepthTest, 1);
        GxRsSet(GxRs_DepthWrite, 1);
    }
    // View and projection of a camera at `eye` looking at `target`.
    static void SetCamera(const C3Vector& eye, const C3Vector& target, float fovRadians = 1.2f, float nearDist = 0.5f,
                          float farDist = 600.0f) {
        C44Matrix view, proj;
        GxuXformCreateLookAtSgCompat(C3Vector(), target - eye, C3Vector(0.0f, 0.0f, 1.0f), view);
        GxuXformCreateProjection(fovRadians, float(kWidth) / float(kHeight), nearDist, farDist, proj);
        GxXformSetView(view);
        GxXformSetProjection(proj);
        CWorldScene::camera.nearDist = nearDist;
        CWorldScene::camera.farDist = farDist;
        CWorldScene::camera.fovRadians = fovRadians;
        CWorldScene::camera.aspect = float(kWidth) / float(kHeight);
    }
    // One world frame of the given length, as the world frame drives it.
    static void Frame(const C3Vector& eye, const C3Vector& target, float tick, uint32_t nowMs) {
        SetCamera(eye, target);
        CWorld::SetUpdateTime(tick, nowMs);
        AsyncFileReadPollHandler(nullptr, nullptr);
        CWorld::Update(eye, target, target);
    }
};

}  // namespace world_test

#endif
