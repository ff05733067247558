// Falling shards over the fixture map: a shard stands where the segment
// from 50 yards above its point to 50 yards below meets the ground, at the
// area's centre where the segment meets nothing, and begins to play 0 to
// 508 ms after it is spawned, in even steps; the world's draw of a shard
// hands its animation events to the spells, which play every other one
// that is a sound.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Handle.h"
#include "base/ObjectHeap.h"
#include "db/DbTestUtil.h"
#include "gx/Gx.h"
#include "map/Map.h"
#include "math/Random.h"
#include "model/IModel.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "textures/AsyncLoader.h"
#include "tools/wavwrite/WavWriter.h"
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
        // A shard: the animated square, as model number 0 of the areas.
        MDLDATA model;
        std::string error;
        ASSERT_TRUE(MdlDescParse(spelltest::kShardDesc, &model, &error)) << error;
        std::filesystem::create_directories(DataPath("Spells"));
        const std::vector<uint8_t> bytes = MdlWriteBinary(model);
        ASSERT_TRUE(MdlWriteFile(DataPath("Spells/Korvesta_Impact_Base.mdx"), bytes.data(), bytes.size()));
        // The shard's sounds.
        std::filesystem::create_directories(DataPath("Sound"));
        for (const char* file : {"Sound/shard31.wav", "Sound/shard32.wav", "Sound/shard33.wav"}) {
            ASSERT_TRUE(WavWriteFile(DataPath(file), WavFile(WAVFORM())));
        }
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

// One shard, its area let go at once, drawn and ticked frame by frame as
// the world frame does, until the area has gone: its events (sound 31,
// shake 33, sound 32, sound 31, shake 33, sound 32) are heard first,
// third and fifth, and the fifth is no sound; the shard ends with its
// sequence, and the area with it. Another model of the scene animates
// every frame, as the world's others do, so that the animation clock
// moves a frame at a time.
TEST_F(ShardsGround, EveryOtherShardEventIsHeardAndOfThoseOnlySoundsPlay) {
    LoadHill();
    ASSERT_FALSE(HasFatalFailure());
    SoundUseOutputDevice(false);
    SoundUseLoaderThread(false);
    Reload(g_soundEntriesDB, {PlainSoundEntry(31, "ShardA", "shard31.wav"), PlainSoundEntry(32, "ShardB", "shard32.wav"),
                              PlainSoundEntry(33, "ShardC", "shard33.wav")});
    SndInterfaceInitialize();
    const C3Vector centre(16600.0f, 16600.0f, Ground(16600.0f, 16600.0f));
    const C3Vector eye(centre.x + 6.0f, centre.y - 4.0f, centre.z + 8.0f);
    Sound::SetListenerAttributes(eye, nullptr, C3Vector(-0.6f, 0.4f, -0.7f), C3Vector(0.0f, 0.0f, 1.0f));
    CModelCreate create = {};
    CStatus status;
    HMODEL__* other = ModelCreate("Spells\\Korvesta_Impact_Base.mdx", &create, &status);
    KorvestaObject* area = SpellVisualsKorvestaCreate(centre, 1.0f, 0, 0, 20.0f);
    ASSERT_NE(area, nullptr);
    AsyncFileReadWaitAll();
    AsyncModelPollHandler();
    ASSERT_TRUE(ModelHasSequenceId(other, 0)) << "the shard's model animates";
    ModelSetSequence(other, 0, 0);
    m_objects.Tick(0);
    ModelAdvanceTime(other);
    GxScenePresent(0);
    std::vector<std::string> played;
    for (uint32_t ms = 0; ms <= 3000 && SpellVisualsShardAreaCount() != 0; ms += 50) {
        const uint32_t before = Sound::ActiveCount();
        Frame(eye, centre, 0.05f, kWorldTime + ms);  // one shard owed on the first frame
        CWorld::SetEnvironment();
        CWorld::Render();
        ModelRenderScene(nullptr);
        SoundRunLoaderPass();
        for (uint32_t n = before; n < Sound::ActiveCount(); ++n) {
            played.push_back(n + 1 == Sound::ActiveCount() ? Sound::Newest()->GetFileName() : "another");
        }
        m_objects.Tick(ms);
        ModelAdvanceTime(other);
        if (ms == 0) {
            ASSERT_EQ(SpellVisualsShardCount(area), 1u);
            SpellVisualsKorvestaDestroy(area);
        }
        GxScenePresent(0);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"Sound\\shard31.wav", "Sound\\shard32.wav"}));
    EXPECT_EQ(SpellVisualsShardAreaCount(), 0u) << "the shard ended with its sequence, and the area with it";
    HandleClose(reinterpret_cast<HOBJECT__*>(other));
    SndInterfaceDestroy();
    g_soundEntriesDB.Free();
}

}  // namespace
