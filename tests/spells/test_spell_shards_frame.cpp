// Falling-shard areas whose model has loaded: each tick spawns the shards
// its rate owes over the world's frame time, keeping the fraction for the
// next; a rate from the tables far beyond a frame's worth spawns a bounded
// number each tick and drops the rest, and a let-go area spawns no more.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "archive/FileLayer.h"
#include "base/ObjectHeap.h"
#include "gx/GxFixture.h"
#include "model/IModel.h"
#include "spells/Spells.h"
#include "textures/AsyncLoader.h"
#include "textures/Texture.h"
#include "world/World.h"

#include "SquareModel.h"
#include "VisualsWorld.h"

namespace {

constexpr uint64_t kHero = 0x0000000000007E01ull;


class ShardsFrame : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        // A shard: the square, as model number 0 of the areas.
        s_root = spelltest::WriteSquareInstall("shards_frame", "Korvesta_Impact_Base.mdx");
        ASSERT_FALSE(s_root.empty());
    }
    static void TearDownTestSuite() {
        spelltest::EndSquareInstall(s_root);
        QRegDestroy();
        // The device stays until the program ends (see the chain lightning frame).
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        ObjectAllocInitialize();
        m_objects.Start(0xFFFFF000u, "shards_frame_move.txt");
        visualstest::VisualsWorld::LandHero(kHero);
        CWorld::curTimeMs = 5000;
    }
    void TearDown() override {
        m_objects.Stop();
        CWorld::tickTimeSec = 0.0f;
    }
    // An area of model 0 at a rate, its model loaded.
    static KorvestaObject* Area(float rate) {
        KorvestaObject* area = SpellVisualsKorvestaCreate({2.0f, 3.0f, 0.0f}, 4.0f, 0, 0, rate);
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
        return area;
    }
    // One spell tick after a frame of SECONDS.
    void Tick(float seconds) {
        CWorld::tickTimeSec = seconds;
        m_ms += 16;
        m_objects.Tick(m_ms);
    }

    visualstest::VisualsWorld m_objects;
    uint32_t m_ms = 0;
    static inline std::string s_root;
};

TEST_F(ShardsFrame, EachTickSpawnsWhatTheRateOwes) {
    KorvestaObject* area = Area(10.0f);
    ASSERT_NE(area, nullptr);
    // 2.5 owed a tick: 2, then 3 with the kept half.
    Tick(0.25f);
    EXPECT_EQ(SpellVisualsShardCount(area), 2u);
    Tick(0.25f);
    EXPECT_EQ(SpellVisualsShardCount(area), 5u);
    Tick(0.05f);
    EXPECT_EQ(SpellVisualsShardCount(area), 5u);
    KorvestaObject* kept = area;
    SpellVisualsKorvestaDestroy(area);
    Tick(0.25f);
    EXPECT_EQ(SpellVisualsShardCount(kept), 5u) << "a let-go area spawns no more";
}

TEST_F(ShardsFrame, AHugeRateSpawnsABoundedNumberATick) {
    for (float rate : {1000.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        KorvestaObject* area = Area(rate);
        ASSERT_NE(area, nullptr);
        Tick(0.25f);
        EXPECT_EQ(SpellVisualsShardCount(area), 16u);
        Tick(0.0f);
        EXPECT_EQ(SpellVisualsShardCount(area), 16u) << "what the cap left over was dropped, not owed";
        Tick(0.25f);
        EXPECT_EQ(SpellVisualsShardCount(area), 32u) << "bounded again on the next tick";
        SpellVisualsKorvestaDestroy(area);
        SpellVisualsShutdown();
        SpellVisualsInitialize();
    }
}

}  // namespace
