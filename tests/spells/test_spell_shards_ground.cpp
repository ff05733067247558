// Falling shards over the fixture map: a shard stands where the segment
// from 50 yards above its point to 50 yards below meets the ground, at the
// area's centre where the segment meets nothing, and begins to play 0 to
// 508 ms after it is spawned, in even steps.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ObjectHeap.h"
#include "map/Map.h"
#include "math/Random.h"
#include "model/IModel.h"
#include "spells/Spells.h"
#include "textures/AsyncLoader.h"
#include "world/World.h"
#include "world/WorldFixture.h"

#include "SquareModel.h"
#include "VisualsWorld.h"

namespace {

using NVeltrax::C3Vector;

constexpr uint64_t kHero = 0x0000000000007E11ull;
constexpr uint32_t kWorldTime = 5000;

class ShardsGround : public world_test::WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        // A shard: the square, as model number 0 of the areas.
        MDLDATA model;
        std::string error;
        ASSERT_TRUE(MdlDescParse(spelltest::kSquareDesc, &model, &error)) << error;
        std::filesystem::create_directories(DataPath("Spells"));
        const std::vector<uint8_t> bytes = MdlWriteBinary(model);
        ASSERT_TRUE(MdlWriteFile(DataPath("Spells/Korvesta_Impact_Base.mdx"), bytes.data(), bytes.size()));
        QFile::RebuildHash();
        ObjectAllocInitialize();
    }
    static void TearDownTestSuite() {
        CWorld::Destroy();  // its models go before the model library
        ModelDestroy();
        WorldSuite::TearDownTestSuite();
    }
    void SetUp() override {
        WorldSuite::SetUp();
        m_objects.Start(0xFFFFF000u, "shards_ground_move.txt");
        visualstest::VisualsWorld::LandHero(kHero);
        g_rndSeed.SetSeed(4242);
    }
    void TearDown() override {
        m_objects.Stop();
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        CWorld::tickTimeSec = 0.0f;
        WorldSuite::TearDown();
    }
    // The map streamed in around the hill top.
    static void LoadHill() {
        const C3Vector target(16600.0f, 16600.0f, 60.0f);
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, target, nullptr));
        const C3Vector eye(16606.0f, 16596.0f, 70.0f);
        for (int i = 0; i < 3; ++i) {
            DayNightGetInfo()->dayProgression = 0.5f;
            Frame(eye, target, 0.0f, kWorldTime);
            AsyncFileReadWaitAll();
        }
    }
    static float Ground(float x, float y) {
        float z = 0.0f;
        EXPECT_TRUE(CMap::GetTerrainHeight(C3Vector(x, y, 0.0f), &z, nullptr)) << x << "," << y;
        return z;
    }

    visualstest::VisualsWorld m_objects;
};

TEST_F(ShardsGround, AShardStandsOnTheGroundBelowItsPointAndStartsWithinHalfASecond) {
    LoadHill();
    ASSERT_FALSE(HasFatalFailure());
    constexpr float kRadius = 4.0f;
    struct Case {
        const char* what;
        C3Vector centre;
        bool ground;  // the segment meets the hill
    };
    const Case cases[] = {
        {"on the hill, 20 yards above it", C3Vector(16600.0f, 16600.0f, Ground(16600.0f, 16600.0f) + 20.0f), true},
        {"where no terrain is loaded", C3Vector(100.0f, 100.0f, 50.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KorvestaObject* area = SpellVisualsKorvestaCreate(c.centre, kRadius, 0, 0, 40.0f);
        ASSERT_NE(area, nullptr);
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
        CWorld::curTimeMs = kWorldTime;
        CWorld::tickTimeSec = 0.25f;  // ten shards owed
        m_objects.Tick(16);
        ASSERT_EQ(SpellVisualsShardCount(area), 10u);
        bool later = false;
        for (uint32_t i = 0; i < SpellVisualsShardCount(area); ++i) {
            SCOPED_TRACE(i);
            C3Vector at;
            uint32_t start = 0;
            ASSERT_TRUE(SpellVisualsShardAt(area, i, &at, &start));
            if (c.ground) {
                EXPECT_LE(std::hypot(at.x - c.centre.x, at.y - c.centre.y), kRadius);
                EXPECT_NEAR(at.z, Ground(at.x, at.y), 0.05f) << "on the ground, not at the centre's height";
            } else {
                EXPECT_EQ(at.x, c.centre.x);
                EXPECT_EQ(at.y, c.centre.y);
                EXPECT_EQ(at.z, c.centre.z);
            }
            const uint32_t delay = start - kWorldTime;
            EXPECT_LE(delay, 508u);
            EXPECT_EQ(delay % 2, 0u);
            later = later || delay > 0;
        }
        EXPECT_TRUE(later) << "the shards start at times of their own";
        SpellVisualsKorvestaDestroy(area);
        SpellVisualsShutdown();
        SpellVisualsInitialize();
    }
}

}  // namespace
