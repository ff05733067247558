// Falling-shard areas whose model has loaded: each tick spawns the shards
// its rate owes over the world's frame time, keeping the fraction for the
// next; a rate from the tables far beyond a frame's worth spawns a bounded
// number each tick, and a let-go area spawns no more.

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
#include "tools/mdlwrite/MdlWriter.h"
#include "world/World.h"

#include "VisualsWorld.h"

namespace {

constexpr uint64_t kHero = 0x0000000000007E01ull;

// A shard: a flat square a yard a side whose one sequence lasts a second.
const char* const kShardDesc =
    "version 800\nmodel Shard\nbounds 1 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"
    "sequence Stand 0 1000\n"
    "texture 0 - 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n"
    "geoset material=0 radius=1 min=-0.5,-0.5,0 max=0.5,0.5,0\n"
    "vertex -0.5 -0.5 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
    "vertex 0.5 -0.5 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
    "vertex 0.5 0.5 0 n=0,0,1 uv=1,1 b=0,0,0,0\n"
    "vertex -0.5 0.5 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
    "batch 6 0 1 2 0 2 3\n"
    "bone Root geoset=0\npivot 0 0 0\n";

class ShardsFrame : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_root = (std::filesystem::temp_directory_path() / ("shards_frame_" + std::to_string(getpid()))).string() + "/";
        std::filesystem::create_directories(s_root + "Spells");
        MDLDATA model;
        std::string error;
        ASSERT_TRUE(MdlDescParse(kShardDesc, &model, &error)) << error;
        const std::vector<uint8_t> bytes = MdlWriteBinary(model);
        // Model number 0 of the areas.
        ASSERT_TRUE(MdlWriteFile(s_root + "Spells/Korvesta_Impact_Base.mdx", bytes.data(), bytes.size()));
        QFile::SetBasePath(s_root.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
    }
    static void TearDownTestSuite() {
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
        AsyncFileReadDestroy();
        ModelDestroy();
        TextureDestroy();
        QFileClearHash();
        QRegDestroy();
        std::filesystem::remove_all(s_root);
        // The device stays until the program ends (see the chain lightning frame).
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        ObjectAllocInitialize();
        m_objects.Start(0xFFFFF000u, "shards_frame_move.txt");
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> hero = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        hero.push_back({"OBJECT_FIELD_TYPE", 25});
        hero.push_back({"UNIT_FIELD_HEALTH", 100});
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        visualstest::VisualsWorld::Land(w);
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
        Tick(0.25f);
        EXPECT_EQ(SpellVisualsShardCount(area), 32u) << "bounded again on the next tick";
        SpellVisualsKorvestaDestroy(area);
        SpellVisualsShutdown();
        SpellVisualsInitialize();
    }
}

}  // namespace
