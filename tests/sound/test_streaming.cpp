// The streaming cache, the recycler and the loader thread: shared files and
// chunks, expiry within the 2 MiB budget, refused headers, reuse of stopped
// players, and a long file streamed by the real loader thread while its
// old chunks expire under the render.

#include <chrono>
#include <thread>

#include "SoundTestUtil.h"
#include "sound/Players.h"
#include "sound/Streaming.h"

using soundtest::SoundTest;

namespace {

class CacheTest : public SoundTest {};

TEST_F(CacheTest, TwoHoldersShareOneFileAndOneCopyOfEachChunk) {
    WAVFORM form;
    form.frames = 44100;
    const std::string name = PutWav("shared.wav", form);
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    const uint8_t* h1 = nullptr;
    const uint8_t* h2 = nullptr;
    CacheData* a = g_streamingCache->Acquire(name.c_str(), &size1, &h1, 1024);
    std::string lower = name;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    CacheData* b = g_streamingCache->Acquire(lower.c_str(), &size2, &h2, 1024);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(size1, size2);
    EXPECT_EQ(g_streamingCache->NodeCount(), 1u);
    g_streamingCache->SetCacheParameters(a, 44, 88200, 22050);
    g_streamingCache->SetCacheParameters(b, 44, 88200, 22050);
    EXPECT_EQ(g_streamingCache->GetTotalChunks(a), 4u);
    std::atomic<int32_t>* r1 = nullptr;
    std::atomic<int32_t>* r2 = nullptr;
    g_streamingCache->Load(a, 1, &r1);
    g_streamingCache->Load(b, 1, &r2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(g_streamingCache->TotalBytes(), 22050u);
    // An index equal to the count is refused by the render thread's access.
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    std::atomic<int32_t>* ref = nullptr;
    EXPECT_FALSE(g_streamingCache->Stream(a, 4, &data, &bytes, &ref));
    EXPECT_FALSE(g_streamingCache->Stream(a, 0, &data, &bytes, &ref));  // not loaded
    ASSERT_TRUE(g_streamingCache->Stream(a, 1, &data, &bytes, &ref));
    EXPECT_EQ(bytes, 22050u);
    SoundCheckIn(*ref);
    SoundCheckIn(*r1);
    SoundCheckIn(*r2);
    g_streamingCache->Release(a);
    g_streamingCache->Release(b);
}

TEST_F(CacheTest, AHeaderLongerThanTheFileLeavesNoNode) {
    std::vector<uint8_t> bytes(1000, 7);
    const std::string name = Put("short.bin", bytes);
    uint32_t size = 1;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(1);
    EXPECT_EQ(g_streamingCache->Acquire(name.c_str(), &size, &header, 1024), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(g_streamingCache->NodeCount(), 0u);
    EXPECT_EQ(g_streamingCache->Acquire("Sound\\absent.wav", &size, &header, 16), nullptr);
    EXPECT_EQ(g_streamingCache->NodeCount(), 0u);
}

// 3 MiB of chunks nobody holds: one expiry frees the oldest until 2 MiB
// stay; a second one within the same second frees nothing. Chunks still
// held are never freed.
TEST_F(CacheTest, ExpiryFreesTheOldestUnheldChunksDownToTheLimit) {
    WAVFORM form;
    form.wave = WAVFORM::NOISE;
    form.channels = 2;
    form.frames = 1024 * 1024;  // 4 MiB of samples
    const std::string name = PutWav("big.wav", form);
    uint32_t size = 0;
    CacheData* item = g_streamingCache->Acquire(name.c_str(), &size, nullptr, 0);
    ASSERT_NE(item, nullptr);
    const uint32_t chunk = 64 * 1024;
    g_streamingCache->SetCacheParameters(item, 44, 4u * 1024 * 1024, chunk);
    std::vector<std::atomic<int32_t>*> refs(48, nullptr);
    for (uint32_t i = 0; i < 48; ++i) {
        ASSERT_TRUE(g_streamingCache->Load(item, i, &refs[i]));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // distinct last-use times
    }
    EXPECT_EQ(g_streamingCache->TotalBytes(), 48u * chunk);  // everything held: nothing could go
    for (uint32_t i = 0; i < 48; ++i) {
        SoundCheckIn(*refs[i]);
    }
    // Chunk 47 stays held.
    std::atomic<int32_t>* keep = nullptr;
    g_streamingCache->Load(item, 0, &keep);
    g_streamingCache->AllowExpiry();
    g_streamingCache->Expire(StreamingCache::kLimit);
    EXPECT_LE(g_streamingCache->TotalBytes(), StreamingCache::kLimit);
    EXPECT_GT(g_streamingCache->TotalBytes(), StreamingCache::kLimit - chunk);
    EXPECT_TRUE(g_streamingCache->ChunkLoaded(name.c_str(), 0));   // held
    EXPECT_FALSE(g_streamingCache->ChunkLoaded(name.c_str(), 1));  // the oldest unheld
    EXPECT_TRUE(g_streamingCache->ChunkLoaded(name.c_str(), 47));  // the newest
    // Within the same second: loading past the limit frees nothing.
    for (uint32_t i = 1; i < 8; ++i) {
        g_streamingCache->Load(item, i, nullptr);
    }
    const uint32_t before = g_streamingCache->TotalBytes();
    g_streamingCache->Expire(StreamingCache::kLimit);
    EXPECT_EQ(g_streamingCache->TotalBytes(), before);
    EXPECT_GT(before, StreamingCache::kLimit);
    SoundCheckIn(*keep);
    g_streamingCache->Release(item);
    g_streamingCache->AllowExpiry();
    g_streamingCache->Expire(0);
    EXPECT_EQ(g_streamingCache->TotalBytes(), 0u);
}

// Four stopped WAV players are kept and handed out again last in first
// out; the fifth is marked dead and the loader's next pass deletes it.
TEST_F(CacheTest, TheRecyclerKeepsFourWavPlayers) {
    std::vector<Player*> players;
    for (int i = 0; i < 5; ++i) {
        players.push_back(Recycler::New(Player::PLAYER_WAV));
    }
    const uint32_t listed = LoaderThread::ListLength();
    for (Player* p : players) {
        Recycler::Delete(p);
    }
    EXPECT_EQ(Recycler::Kept(Player::PLAYER_WAV), 4u);
    SoundRunLoaderPass();
    EXPECT_EQ(LoaderThread::ListLength(), listed - 1);
    EXPECT_EQ(Recycler::New(Player::PLAYER_WAV), players[3]);
    EXPECT_EQ(Recycler::New(Player::PLAYER_WAV), players[2]);
    Recycler::Delete(players[2]);
    Recycler::Delete(players[3]);

    // One MP3 player is kept; the second dies, and the pass deletes it
    // though it is not the head of the list.
    Player* older = Recycler::New(Player::PLAYER_MP3);
    Player* newer = Recycler::New(Player::PLAYER_MP3);
    const uint32_t withBoth = LoaderThread::ListLength();
    Recycler::Delete(newer);
    Recycler::Delete(older);
    EXPECT_EQ(Recycler::Kept(Player::PLAYER_MP3), 1u);
    SoundRunLoaderPass();
    EXPECT_EQ(LoaderThread::ListLength(), withBoth - 1);
    EXPECT_EQ(Recycler::New(Player::PLAYER_MP3), newer);
    Recycler::Delete(newer);
}

class LoaderThreadTest : public SoundTest {
protected:
    bool UseLoaderThread() const override { return true; }
};

// A 3 MB stereo file streamed by the loader thread while the test renders
// it: every sample arrives as written, old chunks expire on the way, and
// the loaded bytes stay near the budget.
TEST_F(LoaderThreadTest, ALongFileStreamsWhileItsChunksExpire) {
    WAVFORM form;
    form.wave = WAVFORM::NOISE;
    form.channels = 2;
    form.frames = 17 * 44100;
    const std::vector<uint8_t> samples = WavSamples(form);
    const std::string name = Put("long.wav", WavFileOf(form, samples));
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false);
    ASSERT_NE(sound, nullptr);
    WAVPlayer* player = static_cast<WAVPlayer*>(sound->GetPlayer());
    const uint32_t chunkFrames = 11025;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto waitFor = [&](uint32_t chunk) {
        while (!g_streamingCache->ChunkLoaded(name.c_str(), chunk) || !player->Playing()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "chunk " << chunk;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    uint32_t peak = 0;
    double worst = 0.0;
    const uint32_t chunks = (form.frames + chunkFrames - 1) / chunkFrames;
    std::vector<float> out(static_cast<size_t>(chunkFrames) * 2);
    for (uint32_t c = 0; c < chunks; ++c) {
        waitFor(c);
        const uint32_t frames = std::min(chunkFrames, form.frames - c * chunkFrames);
        SoundRenderOutput(out.data(), frames);
        for (uint32_t f = 0; f < frames; ++f) {
            const size_t at = static_cast<size_t>(c) * chunkFrames + f;
            worst = std::max(worst, static_cast<double>(std::fabs(out[2 * f] - soundtest::Sample16(samples, 2 * at))));
            worst = std::max(worst,
                             static_cast<double>(std::fabs(out[2 * f + 1] - soundtest::Sample16(samples, 2 * at + 1))));
        }
        peak = std::max(peak, g_streamingCache->TotalBytes());
    }
    EXPECT_LT(worst, 1e-5);
    // The first chunks (equal use times in any order) expired on the way.
    uint32_t early = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        early += g_streamingCache->ChunkLoaded(name.c_str(), c) ? 1u : 0u;
    }
    EXPECT_LT(early, 4u);
    // Streamed faster than it plays, the once-a-second expiry is helped by
    // the ceiling an eighth past the budget.
    EXPECT_GT(peak, StreamingCache::kLimit);
    EXPECT_LE(peak, StreamingCache::kLimit + StreamingCache::kLimit / 8 + 2u * chunkFrames * 4u);
    Sound::KillSound(sound);
}

}  // namespace
