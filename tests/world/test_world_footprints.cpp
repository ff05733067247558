// Footprints on the fixture map: refused for an unknown texture or terrain
// type, a terrain type without prints, a spot off the map or above the
// ground, without using a slot; the two rings of slots; the fade by age on
// the engine clock; the texture basis.

#include <cmath>

#include "WorldFixture.h"
#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"

using namespace world_test;

namespace {

uint32_t s_now = 100000;
uint32_t FakeClock() { return s_now; }

class WorldFootprints : public WorldSuite {
protected:
    void SetUp() override {
        WorldSuite::SetUp();
        FootprintTexturesRec tex{};
        tex.m_ID = 2;
        tex.m_TexturePath = "Textures\\moon.ztx";
        Reload(g_footprintTexturesDB, {tex});
        TerrainTypeRec grass{}, water{};
        grass.m_ID = 1;
        grass.m_Flags = 1;
        water.m_ID = 3;
        water.m_Flags = 2;
        Reload(g_terrainTypeDB, {grass, water});
        // The table numbers its rows itself: find them by their flags.
        for (int32_t id = 0; id <= g_terrainTypeDB.GetMaxID(); ++id) {
            const TerrainTypeRec* rec = g_terrainTypeDB.GetRecord(id);
            if (rec != nullptr) {
                (rec->m_Flags & 1 ? m_grass : m_water) = uint32_t(id);
            }
        }
        ASSERT_NE(m_grass, m_water);
        CMap::DestroyFootprints();
        CMap::InitializeFootprints();
        EventSetClock(FakeClock);
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kAt, nullptr));
        ASSERT_TRUE(CMap::GetTerrainHeight(kAt, &m_ground, nullptr));
    }
    void TearDown() override {
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        EventSetClock(nullptr);
        CMap::DestroyFootprints();
        g_footprintTexturesDB.Free();
        g_terrainTypeDB.Free();
        CMap::InitializeFootprints();
        WorldSuite::TearDown();
    }
    void Print(float dx, int player, uint32_t texture = 2, int32_t terrain = -1, float dz = 0.0f) {
        CMap::NewFootprint(texture, C2Vector(0.6f, 1.2f), C3Vector(kAt.x + dx, kAt.y, m_ground + dz), 0.3f, 0,
                           terrain < 0 ? m_grass : uint32_t(terrain), player);
    }
    uint32_t m_grass = 100, m_water = 100;
    static inline const C3Vector kAt = C3Vector(16850.0f, 16870.0f, 0.0f);
    float m_ground = 0.0f;
};

TEST_F(WorldFootprints, RefusalsUseNoSlotAndTheRingsWrap) {
    Print(0.0f, 1, 7);                    // no such texture
    Print(0.0f, 1, 2, 9);                 // no such terrain type
    Print(0.0f, 1, 2, int32_t(m_water));  // a terrain type without prints
    Print(0.0f, 1, 2, -1, 40.0f);         // in the air: no ground facets
    CMap::NewFootprint(2, C2Vector(0.6f, 1.2f), C3Vector(1.0e9f, 0.0f, 0.0f), 0.0f, 0, m_grass, 1);
    CMap::NewFootprint(2, C2Vector(NAN, 1.2f), kAt, 0.0f, 0, m_grass, 1);
    for (uint32_t i = 0; i < MAP_FOOTPRINTS; ++i) {
        EXPECT_EQ(MapFootprintSlot(i)->vertices.Count(), 0u) << i;
    }
    for (uint32_t i = 0; i < 65; ++i) {
        Print(0.01f * float(i), 1);
    }
    EXPECT_FLOAT_EQ(MapFootprintSlot(0)->position.x, kAt.x + 0.64f);  // the 65th
    EXPECT_FLOAT_EQ(MapFootprintSlot(1)->position.x, kAt.x + 0.01f);
    EXPECT_EQ(MapFootprintSlot(0)->vertices.Count() % 3, 0u);
    EXPECT_GT(MapFootprintSlot(0)->vertices.Count(), 0u);
    for (uint32_t i = 0; i < 513; ++i) {
        Print(-0.01f * float(i), 0);
    }
    EXPECT_FLOAT_EQ(MapFootprintSlot(64)->position.x, kAt.x - 5.12f);  // the 513th
    EXPECT_EQ(MapFootprintSlot(64)->textureId, 2u);
    // The print's texture spans its box: the corner texels lie within 0..1.
    for (uint32_t v = 0; v < MapFootprintSlot(64)->vertices.Count(); ++v) {
        const CGxVertexPT0T1& p = MapFootprintSlot(64)->vertices[v];
        EXPECT_NEAR(p.pos.z, m_ground, 1.0f);
        EXPECT_NEAR(p.tc1.y, 0.5f, 1e-5f);
    }
}

TEST_F(WorldFootprints, FadeByAgeThenFree) {
    MapWorldParams().enables |= WORLD_ENABLE_FOOTPRINTS;
    Print(0.0f, 1);
    CMapFootprint* slot = MapFootprintSlot(0);
    ASSERT_GT(slot->vertices.Count(), 0u);
    struct Case {
        uint32_t age;
        uint32_t alpha;
        bool kept;
    } cases[] = {{2000, 127, true}, {4500, 63, true}, {6000, 0, true}, {6001, 0, false}};
    uint32_t start = s_now;
    for (const Case& c : cases) {
        s_now = start + c.age;
        CMap::RenderFootprints();
        EXPECT_EQ(slot->vertices.Count() > 0, c.kept) << c.age;
        if (c.kept) {
            EXPECT_EQ(slot->alpha, c.alpha) << c.age;
        }
    }
    // Hidden footprints are neither drawn nor expired.
    MapWorldParams().enables &= ~uint32_t(WORLD_ENABLE_FOOTPRINTS);
    Print(0.0f, 1);
    s_now += 60000;
    CMap::RenderFootprints();
    EXPECT_GT(MapFootprintSlot(1)->vertices.Count(), 0u);
}

// A footprint is drawn where it lies, relative to the camera, blended over
// what is there; hidden footprints draw nothing.
TEST_F(WorldFootprints, AFootprintIsDrawnUnderTheCamera) {
    Print(0.0f, 1);
    ASSERT_GT(MapFootprintSlot(0)->vertices.Count(), 0u);
    // Looking straight down from 10 above the print, 10 yards across the window.
    MapView().camPos = C3Vector(kAt.x, kAt.y, m_ground + 10.0f);
    C44Matrix ortho;
    GxuXformCreateOrtho(-5.0f, 5.0f, -5.0f, 5.0f, -100.0f, 100.0f, ortho);
    GxXformSetProjection(ortho);
    GxXformSetView(C44Matrix());
    auto lit = [] {
        GxSceneClear(3);
        CMap::RenderFootprints();
        TQGrowableArray<CImVector> pixels;
        CiRect rect(0, 0, 600, 800);
        GxDevReadPixels(rect, pixels);
        uint32_t count = 0;
        for (uint32_t i = 0; i < pixels.Count(); ++i) {
            count += (pixels[i].value & 0xFFFFFFu) != 0 ? 1u : 0u;
        }
        return count;
    };
    MapWorldParams().enables &= ~uint32_t(WORLD_ENABLE_FOOTPRINTS);
    EXPECT_EQ(lit(), 0u) << "hidden";
    MapWorldParams().enables |= WORLD_ENABLE_FOOTPRINTS;
    EXPECT_GT(lit(), 100u) << "shown";
    // Moved away from the camera's view: nothing under it.
    MapView().camPos = C3Vector(kAt.x + 50.0f, kAt.y, m_ground + 10.0f);
    EXPECT_EQ(lit(), 0u) << "out of view";
    MapWorldParams().enables &= ~uint32_t(WORLD_ENABLE_FOOTPRINTS);
}

TEST(FootprintBasis, MirrorStretchAndBox) {
    C3Vector x = C3Vector(1.0f, 0.0f, 0.0f) * MakeBasis(1, 0.0f, C2Vector(1.0f, 1.0f));
    EXPECT_NEAR(x.x, -1.0f, 1e-6f);
    C3Vector y = C3Vector(0.0f, 1.0f, 0.0f) * MakeBasis(0, 0.0f, C2Vector(1.0f, 2.0f));
    EXPECT_NEAR(y.y, 2.0f, 1e-6f);
    C3Vector s = C3Vector(1.0f, 1.0f, 0.0f) * MakeBasis(0, 0.0f, C2Vector(1.5f, 1.5f));
    EXPECT_NEAR(s.x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.y, 1.0f, 1e-6f);
    CAaBox box = MakeCAaBox(C2Vector(3.0f, 4.0f), C3Vector(10.0f, 20.0f, 5.0f));
    EXPECT_FLOAT_EQ(box.b.x, 7.5f);
    EXPECT_FLOAT_EQ(box.t.y, 22.5f);
    EXPECT_FLOAT_EQ(box.b.z, 4.7f);
    EXPECT_FLOAT_EQ(box.t.z, 5.3f);
}

}  // namespace
