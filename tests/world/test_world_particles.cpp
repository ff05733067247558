// Underwater particles follow the camera through the cube's faces, re-seed
// after a jump, sink in magma and renew their drift.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/TerrainFixture.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "world/World.h"

TEST(Particulate, FollowsTheCameraWrapsAndDrifts) {
    Particulate p(1.0f / 36.0f, 30.0f, nullptr);
    p.active = 1;
    p.kind = 3;  // slime: no drift of its own, so camera motion alone moves the specks
    p.Update(C3Vector(0.0f, 0.0f, 0.0f), 0.0f);
    Particulate::Particle before = p.particles[7];
    p.particles[8] = {14.9f, 0.0f, 0.0f, 0.1f};
    p.Update(C3Vector(10.0f, 0.0f, 0.0f), 0.016f);
    float x = before.x - 10.0f;
    EXPECT_NEAR(p.particles[7].x, x < -15.0f ? x + 30.0f : x, 1e-4f);
    EXPECT_EQ(p.particles[7].y, before.y);
    EXPECT_NEAR(p.particles[8].x, 4.9f, 1e-4f);
    p.particles[8] = {14.9f, 0.0f, 0.0f, 0.1f};
    p.Update(C3Vector(9.8f, 0.0f, 0.0f), 0.016f);  // the camera backs off 0.2 yards
    EXPECT_NEAR(p.particles[8].x, -14.9f, 1e-4f);
    // A jump of more than a side re-seeds instead of moving.
    p.particles[9] = {1.0f, 2.0f, 3.0f, 0.5f};
    p.Update(C3Vector(9.8f + 31.0f, 0.0f, 0.0f), 0.016f);
    EXPECT_LT(p.particles[9].size, 1.5f / 36.0f + 1e-6f);
    for (const Particulate::Particle& q : p.particles) {
        ASSERT_LE(std::fabs(q.x), 15.0f);
        ASSERT_LE(std::fabs(q.z), 15.0f);
    }
    // Magma: with the camera still, everything sinks 0.02 x the frame time.
    p.InitParticles(2);
    p.particles[0] = {0.0f, 0.0f, 1.0f, 0.1f};
    p.particles[1] = {0.0f, 0.0f, -14.999f, 0.1f};
    p.Update(C3Vector(9.8f + 31.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_NEAR(p.particles[0].z, 0.99f, 1e-5f);
    EXPECT_NEAR(p.particles[1].z, -15.009f + 30.0f, 1e-4f);
    // Water: a drift of rate 0.025 ends once the phase passes 0.5 (20 s).
    p.InitParticles(0);
    // Each surge lasts 20 to 40 seconds and pushes 0.005 to 0.01 yards.
    for (int i = 0; i < 64; ++i) {
        p.InitMovement();
        EXPECT_GE(p.driftRate, 0.0125f);
        EXPECT_LT(p.driftRate, 0.025f);
        EXPECT_GE(p.driftAmplitude, 0.005f);
        EXPECT_LT(p.driftAmplitude, 0.01f);
    }
    p.driftRate = 0.025f;
    for (int i = 0; i < 199; ++i) {
        p.ComputeMovement(0.1f);
    }
    EXPECT_NEAR(p.driftTime, 19.9f, 1e-3f);
    p.ComputeMovement(0.2f);
    EXPECT_EQ(p.driftTime, 0.0f);   // renewed
    EXPECT_GE(p.driftDir.z, 0.0f);  // never downward
}

// The atlas tiles: the first speck takes tile 8, the rest cycle through
// eight tiles of their liquid: water and ocean 0 to 7, magma 9 to 12 twice,
// slime tile 0.
TEST(Particulate, TilesByLiquid) {
    Particulate p(1.0f / 36.0f, 30.0f, nullptr);
    const uint32_t kTiles[4][9] = {{8, 0, 1, 2, 3, 4, 5, 6, 7},
                                   {8, 0, 1, 2, 3, 4, 5, 6, 7},
                                   {8, 9, 10, 11, 12, 9, 10, 11, 12},
                                   {8, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        p.InitParticles(kind);
        for (uint32_t i = 0; i < 9; ++i) {
            EXPECT_EQ(p.TileOf(i), kTiles[kind][i]) << "kind " << kind << " speck " << i;
        }
        EXPECT_EQ(p.TileOf(3999), kTiles[kind][1 + 3998 % 8]);
    }
}

namespace {

class ParticulateTexture : public terrain_test::TerrainSuite {};

std::vector<std::string> g_messages;

}  // namespace

// The speck texture takes the player's texture filter, and what its load
// reports reaches the world's system messages.
TEST_F(ParticulateTexture, FollowsTheGlobalFilterAndReportsToTheWorldMessages) {
    TextureSetFilterMode(GxTex_LinearMipLinear);
    {
        Particulate p(1.0f / 36.0f, 30.0f, "Tileset\\Fixture\\Sand.ztx");
        CGxTex* tex = TextureGetGxTex(p.texture, 1, nullptr);
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->m_flags.Filter(), GxTex_LinearMipLinear) << "the global filter, not its own";
        EXPECT_EQ(tex->m_flags.MaxAnisotropy(), 1u);
    }
    TextureSetFilterMode(GxTex_LinearMipNearest);

    SysMsgInitialize();
    for (uint32_t filter : {uint32_t(SYSMSG_CAT_WORLD), ~uint32_t(SYSMSG_CAT_WORLD)}) {
        SysMsgSetFilter(filter);
        g_messages.clear();
        SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { g_messages.push_back(text); });
        Particulate missing(1.0f / 36.0f, 30.0f, "Textures\\NoSuchSpecks.ztx");
        SysMsgSetCallback(nullptr);
        EXPECT_EQ(g_messages.empty(), filter != SYSMSG_CAT_WORLD) << std::hex << filter;
    }
    SysMsgShutdown();
}

// Only specks inside the 90-degree view cone are drawn (its edge is
// outside), at most 666 of them; an inactive cloud draws nothing.
TEST_F(ParticulateTexture, AtMost666SpecksInsideTheViewCone) {
    Particulate p(1.0f / 36.0f, 30.0f, nullptr);
    for (Particulate::Particle& q : p.particles) {
        q = {0.0f, 0.0f, 5.0f, 0.1f};
    }
    const C44Matrix view;
    EXPECT_EQ(p.Render(C3Vector(), view), 0u) << "inactive";
    p.active = 1;
    EXPECT_EQ(p.Render(C3Vector(), view), 666u);
    for (Particulate::Particle& q : p.particles) {
        q = {5.0f, 0.0f, 5.0f, 0.1f};  // on the cone's edge
    }
    p.particles[10] = {4.9f, 0.0f, 5.0f, 0.1f};
    p.particles[20] = {0.0f, 0.0f, -5.0f, 0.1f};  // behind the eye
    EXPECT_EQ(p.Render(C3Vector(), view), 1u);
}
