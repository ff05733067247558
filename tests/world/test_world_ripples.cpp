// Water ripples over the fixture map's ocean: records reused in turn (the
// player's 0 to 31, others' 32 to 127), none started over dry ground, off
// the map or with a bad life, the fade-in that overshoots its maximum
// within a tick, expiry; and the decal texture transforms they use.

#include <cmath>

#include "WorldFixture.h"

using namespace world_test;

namespace {

class WorldRipples : public WorldSuite {
protected:
    void SetUp() override {
        WorldSuite::SetUp();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kOcean, nullptr));
        CWorld::SetUpdateTime(0.0f, 1000);
        float level = 0.0f;
        uint32_t type = 15;
        C3Vector flow;
        ASSERT_TRUE(CWorld::QueryLiquidStatus(C3Vector(kOcean.x, kOcean.y, -1000.0f), type, level, flow));
        m_water = C3Vector(kOcean.x, kOcean.y, level);
    }
    void TearDown() override {
        CMap::ccWaterRipples = 1;
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        WorldSuite::TearDown();
    }
    static inline const C3Vector kOcean = C3Vector(17000.0f, 16800.0f, 0.0f);
    C3Vector m_water;
};

TEST_F(WorldRipples, RecordsAreReusedInTurnAndDryGroundStartsNone) {
    for (uint32_t i = 0; i < 33; ++i) {
        C3Vector p = m_water + C3Vector(0.0f, -0.1f * float(i), 0.0f);
        CWorld::WaterRipple(p, 0.0f, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 0, 1);
    }
    EXPECT_EQ(MapRippleLiveCount(), 32u);
    EXPECT_FLOAT_EQ(MapRippleRecord(0)->centre.y, m_water.y - 3.2f);  // the 33rd
    EXPECT_FLOAT_EQ(MapRippleRecord(1)->centre.y, m_water.y - 0.1f);
    for (uint32_t i = 0; i < 97; ++i) {
        C3Vector p = m_water + C3Vector(-0.1f * float(i), 0.0f, 0.0f);
        CWorld::WaterRipple(p, 0.0f, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 1, 0);
    }
    EXPECT_EQ(MapRippleLiveCount(), 128u);
    EXPECT_FLOAT_EQ(MapRippleRecord(32)->centre.x, m_water.x - 9.6f);  // the 97th
    EXPECT_EQ(MapRippleRecord(32)->texIndex, 1u);
    EXPECT_GT(MapRippleRecord(32)->pointCount, 0u);
    EXPECT_EQ(MapRippleRecord(32)->pointCount % 3, 0u);
    for (uint32_t i = 0; i < MapRippleRecord(32)->pointCount; ++i) {
        EXPECT_NEAR(MapRippleRecord(32)->points[i].z, m_water.z, 1.0f);
    }

    // None of these starts a ripple or displaces a live one.
    // Dry ground near the ocean: terrain without liquid within 30 yards.
    C3Vector hill;
    bool found = false;
    for (float d = 20.0f; d < 300.0f && !found; d += 10.0f) {
        for (const C3Vector& dir : {C3Vector(-1, 0, 0), C3Vector(0, -1, 0), C3Vector(-1, -1, 0)}) {
            C3Vector p(kOcean.x + dir.x * d, kOcean.y + dir.y * d, 0.0f);
            float ground = 0.0f;
            bool dry = true;
            auto wet = [](float x, float y) {
                uint32_t type = 15;
                float level = 0.0f;
                C3Vector flow;
                return CWorld::QueryLiquidStatus(C3Vector(x, y, -1000.0f), type, level, flow);
            };
            for (float o : {-30.0f, 0.0f, 30.0f}) {
                dry = dry && !wet(p.x + o, p.y + o) && !wet(p.x - o, p.y + o);
            }
            if (dry && CMap::GetTerrainHeight(p, &ground, nullptr)) {
                hill = C3Vector(p.x, p.y, ground);
                found = true;
                break;
            }
        }
    }
    ASSERT_TRUE(found);
    Water0Ripple before = *MapRippleRecord(33);
    CWorld::WaterRipple(hill, 0.0f, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 0, 0);
    CWorld::WaterRipple(C3Vector(1.0e9f, 0.0f, 0.0f), 0.0f, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 0, 0);
    CWorld::WaterRipple(m_water, 0.0f, 2.0f, -1.0f, 1.0f, 0.5f, 0.0f, 0, 0);
    CWorld::WaterRipple(m_water, 0.0f, 2.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0, 0);  // no life at all
    CWorld::WaterRipple(m_water, 0.0f, 2.0f, NAN, 1.0f, 0.5f, 0.0f, 0, 0);
    CWorld::WaterRipple(m_water, NAN, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 0, 0);
    CMap::ccWaterRipples = 0;
    CWorld::WaterRipple(m_water, 0.0f, 2.0f, 3.0f, 1.0f, 0.5f, 0.0f, 0, 0);
    EXPECT_FLOAT_EQ(MapRippleRecord(33)->centre.x, before.centre.x);
    EXPECT_EQ(MapRippleLiveCount(), 128u);
}

TEST_F(WorldRipples, FadeInOvershootFadesOutForTheRestOfTheTick) {
    // Life 1 s: the fade-in (2.5 per second for maximum 1) takes 0.4 s, the
    // fade-out (1/0.6 per second) the other 0.6 s.
    CWorld::WaterRipple(m_water, 0.5f, 3.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0, 1);
    Water0Ripple* r = MapRippleRecord(0);
    ASSERT_EQ(MapRippleLiveCount(), 1u);
    EXPECT_FLOAT_EQ(r->angle, -0.5f);
    EXPECT_FLOAT_EQ(r->maxAlpha, 1.0f);
    EXPECT_FLOAT_EQ(r->fadeIn, 2.5f);
    EXPECT_FLOAT_EQ(r->fadeOut, -1.0f / 0.6f);

    // A faint source scales the maximum alpha by 6 x its strength; life 2
    // and peak 1 rise at 1.25 per second and fall at 0.8333 per second.
    CWorld::WaterRipple(m_water, 0.0f, 3.0f, 1.0f, 0.1f, 2.0f, 0.0f, 0, 0);
    EXPECT_NEAR(MapRippleRecord(32)->maxAlpha, 0.6f, 1e-6f);
    CWorld::WaterRipple(m_water, 0.0f, 3.0f, 2.0f, 1.0f, 2.0f, 0.0f, 1, 0);
    EXPECT_FLOAT_EQ(MapRippleRecord(33)->fadeIn, 1.25f);
    EXPECT_NEAR(MapRippleRecord(33)->fadeOut, -0.8333333f, 1e-6f);

    CWorld::SetUpdateTime(0.3f, 1300);
    CMap::Render0Ripples();
    EXPECT_NEAR(r->alpha, 0.75f, 1e-5f);
    EXPECT_NEAR(r->size, 3.6f, 1e-5f);
    // 0.15 s more: the maximum after 0.1 s, then 0.05 s of fading out.
    CWorld::SetUpdateTime(0.15f, 1450);
    CMap::Render0Ripples();
    EXPECT_FLOAT_EQ(r->fadeIn, 0.0f);
    EXPECT_NEAR(r->alpha, 1.0f - 0.05f / 0.6f, 1e-5f);
    // Past its end time it leaves the live list; the two-second one stays.
    CWorld::SetUpdateTime(0.6f, 2050);
    CMap::Render0Ripples();
    EXPECT_EQ(MapRippleLiveCount(), 1u);
    EXPECT_FALSE(r->listLink.IsLinked());
}

TEST(ProjectTexMatrices, BoxMapsToTheTextureSquareAndFadeRange) {
    CAaBox box(C3Vector(10.0f, 20.0f, 5.0f), C3Vector(14.0f, 28.0f, 9.0f));
    C44Matrix t0, t1;
    ProjectTex2dMakeMatrices(t0, t1, box, nullptr, 0.5f, 1);
    C3Vector centre = C3Vector(12.0f, 24.0f, 7.0f) * t0;
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // The corners land on the square's corners (turned a quarter).
    for (const C3Vector& corner : {box.b, box.t, C3Vector(10.0f, 28.0f, 7.0f)}) {
        C3Vector uv = corner * t0;
        EXPECT_NEAR(std::fabs(uv.x - 0.5f), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(uv.y - 0.5f), 0.5f, 1e-5f);
    }
    // Turned by -90 degrees about z, a row (x, y) goes to (y, -x): the
    // box's low corner lands on (0, 1), its high corner on (1, 0) and the
    // corner of low x and high y on (1, 1).
    const struct {
        C3Vector corner;
        float u, v;
    } turned[] = {{box.b, 0.0f, 1.0f}, {box.t, 1.0f, 0.0f}, {C3Vector(10.0f, 28.0f, 7.0f), 1.0f, 1.0f}};
    for (const auto& c : turned) {
        C3Vector uv = c.corner * t0;
        EXPECT_NEAR(uv.x, c.u, 1e-5f);
        EXPECT_NEAR(uv.y, c.v, 1e-5f);
    }
    // Fade coordinate: bottom 0, centre 0.5, top 1 with offset 0.5.
    EXPECT_NEAR((C3Vector(12.0f, 24.0f, 5.0f) * t1).x, 0.0f, 1e-5f);
    EXPECT_NEAR((C3Vector(12.0f, 24.0f, 7.0f) * t1).x, 0.5f, 1e-5f);
    EXPECT_NEAR((C3Vector(12.0f, 24.0f, 9.0f) * t1).x, 1.0f, 1e-5f);
    EXPECT_NEAR((C3Vector(12.0f, 24.0f, 9.0f) * t1).y, 0.5f, 1e-5f);

    // A box without width leaves both matrices untouched.
    C44Matrix a, b;
    a.m30 = 7.0f;
    ProjectTex2dMakeMatrices(a, b, CAaBox(C3Vector(1, 1, 1), C3Vector(1.0005f, 3, 3)), nullptr, 0.5f, 1);
    EXPECT_FLOAT_EQ(a.m30, 7.0f);
    EXPECT_FLOAT_EQ(b.m30, 0.0f);
}

}  // namespace
