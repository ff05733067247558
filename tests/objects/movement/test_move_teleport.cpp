// A teleport over the fixture map: farther than 30 yards, the world is
// loaded around the new place when the camera follows the mover; a short
// hop, another mover or no camera loads nothing.

#include <cmath>

#include "tests/objects/MoveTestWorld.h"
#include "world/WorldFixture.h"

using namespace NVeltrax;
using namespace movetest;

namespace {

constexpr uint64_t kStranger = 0x0000000000003A77ull;

uint64_t s_followed = 0;
bool s_camera = false;

class MoveTeleport : public MoveWorldOn<world_test::WorldSuite> {
protected:
    void SetUp() override {
        MoveWorldOn<world_test::WorldSuite>::SetUp();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kStart, nullptr));
        m_imports.activeCamera = [](uint64_t* target) {
            *target = s_followed;
            return s_camera;
        };
        GameUISetImports(&m_imports);
    }
    void TearDown() override {
        GameUISetImports(nullptr);
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        MoveWorldOn<world_test::WorldSuite>::TearDown();
    }
    static bool Same(const CiRect& a, const CiRect& b) {
        return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
    }

    static inline const C3Vector kStart = C3Vector(16700.0f, 16700.0f, 0.0f);
    GAMEUIIMPORTS m_imports;
};

TEST_F(MoveTeleport, AFarTeleportLoadsTheWorldAroundTheCamerasUnit) {
    const struct {
        const char* name;
        bool camera;
        uint64_t followed;
        float hop;
        bool loads;
    } cases[] = {
        {"the camera's unit, 100 yards", true, kHero, 100.0f, true},
        {"the camera's unit, 22 yards", true, kHero, 20.0f, false},
        {"the camera follows another unit", true, kStranger, 100.0f, false},
        {"no camera", false, kHero, 100.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_camera = c.camera;
        s_followed = c.followed;
        Place(kStart, 0.0f);
        // The world as the last frame left it around the start.
        ASSERT_TRUE(CWorld::Preload(kStart));
        const CiRect before = CWorld::gbChunkRect;
        const C3Vector to(kStart.x - c.hop, kStart.y - c.hop * 0.5f, 0.0f);
        Move().Teleport(to, 0.5f);
        EXPECT_NEAR(Move().m_position.x, to.x, 1e-3f);
        EXPECT_EQ(!Same(CWorld::gbChunkRect, before), c.loads);
    }
    s_camera = false;
    s_followed = 0;
}

}  // namespace
