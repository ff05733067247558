// The WAV reader: good files of every width and channel count play, and
// every damaged file is refused with its message, the chunk walk never
// leaving the header bytes read from the file.

#include <cstdio>

#include <cmath>
#include <cstring>
#include "SoundTestUtil.h"
#include "sound/Players.h"

using soundtest::SoundTest;

namespace {

TEST(WavReader, FindsTheDataOfGoodFiles) {
    for (uint16_t bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            WAVFORM form;
            form.bits = bits;
            form.channels = channels;
            form.frames = 1000;
            form.rate = 22050;
            const std::vector<uint8_t> file = WavFile(form);
            uint32_t offset = 0;
            uint32_t size = 0;
            tWAVEFORMATEX format;
            ASSERT_TRUE(WAV::sfx_find_data(file.data(), static_cast<uint32_t>(file.size()), &offset, &size, &format));
            EXPECT_EQ(offset, 44u);
            EXPECT_EQ(size, 1000u * channels * (bits / 8u));
            EXPECT_EQ(format.nChannels, channels);
            EXPECT_EQ(format.wBitsPerSample, bits);
            EXPECT_EQ(format.nSamplesPerSec, 22050u);
        }
    }
}

// Each damage refused by the reader itself or by the player's checks.
TEST(WavReader, RefusesDamagedImagesWithoutReadingPastThem) {
    for (int d = 0; d < NUM_WAVDAMAGES; ++d) {
        const WAVDAMAGE damage = static_cast<WAVDAMAGE>(d);
        SCOPED_TRACE(WavDamageName(damage));
        const std::vector<uint8_t> file = WavDamaged(damage);
        // A copy of exactly the header bytes, so a read past them is seen by
        // the sanitizer builds.
        const uint32_t header = static_cast<uint32_t>(std::min<size_t>(file.size(), 1024));
        std::vector<uint8_t> image(file.begin(), file.begin() + header);
        uint32_t offset = 0;
        uint32_t size = 0;
        tWAVEFORMATEX format;
        const bool found =
            WAV::sfx_find_data(image.data(), header, static_cast<uint32_t>(file.size()), &offset, &size, &format);
        const bool playable = found && size != 0 && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
                              (format.nChannels == 1 || format.nChannels == 2) && format.nSamplesPerSec >= 1000;
        EXPECT_FALSE(playable);
    }
}

class WavPlayerTest : public SoundTest {};

// The player prints the reason and the sound is reaped; the message names
// the file.
TEST_F(WavPlayerTest, DamagedFilesAreRefusedWithAMessage) {
    struct EXPECTATION {
        WAVDAMAGE damage;
        const char* text;
    };
    const EXPECTATION kCases[] = {
        {WAVDAMAGE_NOT_RIFF, "could not be parsed; probably it's corrupt."},
        {WAVDAMAGE_NO_FMT, "could not be parsed"},
        {WAVDAMAGE_SHORT_FMT, "could not be parsed"},
        {WAVDAMAGE_NO_DATA, "could not be parsed"},
        {WAVDAMAGE_DATA_TOO_LONG, "could not be parsed"},
        {WAVDAMAGE_HUGE_CHUNK, "could not be parsed"},
        {WAVDAMAGE_FMT_BEYOND_1K, "could not be parsed"},
        {WAVDAMAGE_24BIT, "says it is 24-bit, which is preposterous."},
        {WAVDAMAGE_3CHANNEL, "says it is 3-channel, which we don't support."},
        {WAVDAMAGE_ZERO_RATE, "Hz, which we don't support."},
        {WAVDAMAGE_EMPTY_DATA, "could not be parsed"},
        {WAVDAMAGE_TRUNCATED, "Failed to open"},  // shorter than the header
        {WAVDAMAGE_NOT_WAVE, "could not be parsed"},
    };
    for (const EXPECTATION& c : kCases) {
        SCOPED_TRACE(WavDamageName(c.damage));
        const std::string name = Put(std::string(WavDamageName(c.damage)) + ".wav", WavDamaged(c.damage));
        Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false);
        ASSERT_NE(sound, nullptr);
        testing::internal::CaptureStdout();
        SoundRunLoaderPass();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(name), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        Advance(51);
        EXPECT_FALSE(Sound::IsActive(sound));
    }
    Sound* missing = Sound::Play2D(SOUNDCATEGORY_0, "Sound\\none.wav", 0, false);
    ASSERT_NE(missing, nullptr);
    testing::internal::CaptureStdout();
    SoundRunLoaderPass();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "WAVPlayer::SetWAVSourceImmediate: Failed to open [Sound\\none.wav]"),
              std::string::npos);
}

// A file shorter than the 1024 header bytes is refused as one that cannot
// be opened, and its sound is reaped; one of exactly 1024 bytes plays.
TEST_F(WavPlayerTest, FilesShorterThanTheHeaderAreRefused) {
    WAVFORM form;
    form.frames = (900 - 44) / 2;
    const std::vector<uint8_t> shortFile = WavFile(form);
    ASSERT_EQ(shortFile.size(), 900u);
    const std::string name = Put("tiny.wav", shortFile);
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false);
    ASSERT_NE(sound, nullptr);
    testing::internal::CaptureStdout();
    SoundRunLoaderPass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WAVPlayer::SetWAVSourceImmediate: Failed to open [" + name + "]"), std::string::npos) << out;
    EXPECT_EQ(soundtest::Energy(Render(256), 0, 256, 2, 0), 0.0);
    Advance(51);
    EXPECT_FALSE(Sound::IsActive(sound));

    form.frames = (1024 - 44) / 2;
    const std::vector<uint8_t> fullHeader = WavFile(form);
    ASSERT_EQ(fullHeader.size(), 1024u);
    const std::string enough = Put("enough.wav", fullHeader);
    Sound::Play2D(SOUNDCATEGORY_0, enough.c_str(), 0, false);
    const std::vector<float> played = Render(512);
    EXPECT_GT(soundtest::Energy(played, 0, 490, 2, 0), 0.1);
    EXPECT_EQ(soundtest::Energy(played, 490, 512, 2, 0), 0.0);
}

// A pitched copy takes the nearest input frame in 16.16 steps from phase 0
// each time: at 1.5 times the rate a first copy of 101 frames takes input
// frames (j x 1.5) rounded down and moves on by 151 frames; the next copy
// starts there afresh (151, 152, 154), the half frame left over dropped.
TEST_F(WavPlayerTest, APitchedCopyStartsFromPhaseZero) {
    WAVFORM form;
    form.frames = 8000;
    std::vector<uint8_t> samples(2 * form.frames);
    for (uint32_t i = 0; i < form.frames; ++i) {
        const int16_t value = static_cast<int16_t>(4 * i);  // the frame's own number
        std::memcpy(&samples[2 * i], &value, 2);
    }
    const std::string name = Put("numbered.wav", WavFileOf(form, samples));
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false);
    ASSERT_NE(sound, nullptr);
    SoundRunLoaderPass();
    sound->SetFrequency(44100 * 3 / 2);
    const float gain = 0.70710678f;  // centre pan
    auto frames = [&](uint32_t count) {
        const std::vector<float> out = Render(count);
        std::vector<long> taken;
        for (uint32_t j = 0; j < count; ++j) {
            taken.push_back(std::lrint(out[2 * j] / gain * 32768.0f / 4.0f));
        }
        return taken;
    };
    std::vector<long> first = frames(101);
    std::vector<long> expected;
    for (uint64_t j = 0; j < 101; ++j) {
        expected.push_back(static_cast<long>((j * 98304u) >> 16));
    }
    EXPECT_EQ(first, expected);
    EXPECT_EQ(frames(3), (std::vector<long>{151, 152, 154}));
}

// 8-bit samples are unsigned: a constant byte of 128 is silence, 255 the
// top; the rendered level follows (b - 128) / 128.
TEST_F(WavPlayerTest, EightBitSamplesAreUnsigned) {
    WAVFORM form;
    form.bits = 8;
    form.frames = 4096;
    std::vector<uint8_t> samples(4096, 128);
    for (size_t i = 2048; i < samples.size(); ++i) {
        samples[i] = 255;
    }
    const std::string name = Put("u8.wav", WavFileOf(form, samples));
    Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false);
    const std::vector<float> out = Render(4096);
    const float gain = 0.70710678f;  // centre pan
    EXPECT_NEAR(out[2 * 100], 0.0f, 1e-6f);
    EXPECT_NEAR(out[2 * 3000], gain * 127.0f / 128.0f, 1e-4f);
}

// A 1-second 22,050 Hz 16-bit mono file streams in five chunks of 250 ms
// (the last one 4 bytes); loop count 3 plays it three times.
TEST_F(WavPlayerTest, ChunksAndLoops) {
    WAVFORM form;
    form.rate = 22050;
    form.frames = 22050;
    const std::string name = PutWav("sec.wav", form);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, name.c_str(), 0, 3, false);
    SoundRunLoaderPass();
    WAVPlayer* player = static_cast<WAVPlayer*>(sound->GetPlayer());
    EXPECT_EQ(player->ChunkSize(), 11024u);
    EXPECT_EQ(player->TotalChunks(), 5u);
    // Three seconds at 44.1 kHz in blocks of 0.1 s, each after a loader pass.
    uint32_t audible = 0;
    uint32_t lastAudible = 0;
    for (uint32_t i = 0; i < 40; ++i) {
        const std::vector<float> out = Render(4410);
        if (soundtest::Energy(out, 0, 4410, 2, 0) > 1.0) {
            ++audible;
            lastAudible = i;
        }
    }
    EXPECT_EQ(audible, 30u);
    EXPECT_EQ(lastAudible, 29u);
    EXPECT_STREQ(GlobalAUGraph::GetMixer().InputState(
                     static_cast<uint32_t>(GlobalAUGraph::GetMixer().FindInput(player->Node()))),
                 "OVER");
    Advance(51);
    EXPECT_FALSE(Sound::IsActive(sound));
}

// The loader reads ahead three chunks past the played one; for a sound
// that loops again the read-ahead wraps to the file's first chunks, so the
// start is in memory when the end is played; a sound played once does not.
TEST_F(WavPlayerTest, TheReadAheadOfALoopingSoundWrapsToItsStart) {
    WAVFORM form;
    form.rate = 22050;
    form.frames = 22050;
    const std::string name = PutWav("wrap.wav", form);
    for (uint32_t loops : {3u, 1u}) {
        SCOPED_TRACE(loops);
        Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, name.c_str(), 0, loops, false);
        ASSERT_NE(sound, nullptr);
        // 0.6 s in: the third of the five chunks plays; the next pass reads
        // ahead from it.
        for (uint32_t i = 0; i < 7; ++i) {
            Render(4410);
        }
        g_streamingCache->AllowExpiry();
        g_streamingCache->Expire(0);
        EXPECT_EQ(g_streamingCache->ChunkLoaded(name.c_str(), 0), loops != 1);
        EXPECT_FALSE(g_streamingCache->ChunkLoaded(name.c_str(), 1));
        EXPECT_TRUE(g_streamingCache->ChunkLoaded(name.c_str(), 4));
        Sound::KillSound(sound);
        SoundRunLoaderPass();
        g_streamingCache->AllowExpiry();
        g_streamingCache->Expire(0);
    }
}

// A stop, done on the loader thread's pass, silences the player and ends
// its playing; the sound is kept, so the next start plays from the start.
TEST_F(WavPlayerTest, AStopSilencesThePlayerAtTheNextLoaderPass) {
    WAVFORM form;
    form.frames = 44100 * 2;
    const std::string name = PutWav("stop.wav", form);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, name.c_str(), SOUNDFLAG_KEEP, 1, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(soundtest::Energy(Render(4410), 0, 4410, 2, 0), 1.0);
    ASSERT_TRUE(sound->SetPaused(true));
    EXPECT_EQ(soundtest::Energy(Render(4410), 0, 4410, 2, 0), 0.0);
    EXPECT_FALSE(sound->IsPlaying());
    ASSERT_TRUE(sound->SetPaused(false));
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_GT(soundtest::Energy(Render(4410), 0, 4410, 2, 0), 1.0);
    Sound::KillSound(sound);
}

// Endless loops over data that cannot fill a buffer: a file of less than
// one sample frame is refused when it opens, and a pitch whose 16.16 step
// rounds to 0 plays silence; neither keeps the mixer pass going for ever.
TEST_F(WavPlayerTest, LoopsThatCannotFillABufferEndInSilence) {
    WAVFORM half;
    half.channels = 2;
    std::vector<uint8_t> crumbFile = WavFileOf(half, std::vector<uint8_t>(2, 0x40));
    crumbFile.resize(1100, 0);  // long enough to open: bytes after the data chunk
    const std::string crumb = Put("crumb.wav", crumbFile);
    Sound* refused = Sound::Play2DLooped(SOUNDCATEGORY_0, crumb.c_str(), 0, 0, false);
    ASSERT_NE(refused, nullptr);
    testing::internal::CaptureStdout();
    SoundRunLoaderPass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("holds less than one sample frame"), std::string::npos) << out;
    EXPECT_FALSE(refused->GetPlayer()->IsPlaying());
    EXPECT_EQ(soundtest::Energy(Render(256), 0, 256, 2, 0), 0.0);
    Sound::KillSound(refused);

    WAVFORM fast;
    fast.rate = 96000;
    fast.frames = 600;
    const std::string name = PutWav("fast.wav", fast);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, name.c_str(), 0, 0, false);
    SoundRunLoaderPass();
    sound->SetFrequency(1);
    const std::vector<float> silent = Render(1024);
    EXPECT_EQ(soundtest::Energy(silent, 0, 1024, 2, 0), 0.0);
    EXPECT_TRUE(Sound::IsActive(sound));
}

}  // namespace
