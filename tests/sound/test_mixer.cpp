// The mixer from one table: each row plays one source through the whole
// engine (sound object, WAV player, streaming cache, converter, 3D mixer)
// and compares the rendered samples with a plain reference mix computed
// here from the row.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SoundTestUtil.h"
#include "sound/AudioGraph.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

struct MIXCASE {
    const char* name;
    uint16_t channels;
    bool is3D;
    C3Vector position;
    float volume;
    float fadeSeconds;  // > 0: a fade-in to `volume` over this time
    int pitchFactor2;   // frequency = rate x pitchFactor2 / 2 (2: unchanged)
};

const MIXCASE kCases[] = {
    {"2D mono at full volume", 1, false, C3Vector(), 1.0f, 0.0f, 2},
    {"2D mono at half volume", 1, false, C3Vector(), 0.5f, 0.0f, 2},
    {"2D stereo", 2, false, C3Vector(), 0.8f, 0.0f, 2},
    {"3D to the left, near", 1, true, C3Vector(0.0f, 2.0f, 0.0f), 1.0f, 0.0f, 2},
    {"3D to the right, far", 1, true, C3Vector(0.0f, -20.0f, 0.0f), 1.0f, 0.0f, 2},
    {"3D ahead and above", 1, true, C3Vector(3.0f, 0.0f, 4.0f), 0.7f, 0.0f, 2},
    {"3D behind to the left", 1, true, C3Vector(-6.0f, 3.0f, 0.0f), 0.9f, 0.0f, 2},
    {"fading in", 1, false, C3Vector(), 1.0f, 0.5f, 2},
    {"an octave up", 1, false, C3Vector(), 1.0f, 0.0f, 4},
    {"an octave down", 1, false, C3Vector(), 1.0f, 0.0f, 1},
};

class MixerTableTest : public SoundTest {};

TEST_F(MixerTableTest, EachRowMatchesThePlainReferenceMix) {
    for (const MIXCASE& c : kCases) {
        SCOPED_TRACE(c.name);
        WAVFORM form;
        form.wave = WAVFORM::NOISE;
        form.channels = c.channels;
        form.frames = 3 * 44100;
        form.amplitude = 0.6f;
        const std::vector<uint8_t> samples = WavSamples(form);
        const std::string file =
            Put(std::string("mix") + std::to_string(&c - kCases) + ".wav", WavFileOf(form, samples));

        Sound* sound = c.is3D ? Sound::Play3D(SOUNDCATEGORY_0, file.c_str(), 0, true)
                              : Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, true);
        ASSERT_NE(sound, nullptr);
        sound->SetVolume(c.volume);
        if (c.fadeSeconds > 0.0f) {
            sound->SetFadeIn(c.fadeSeconds, c.volume);
        }
        if (c.pitchFactor2 != 2) {
            sound->SetFrequency(44100 * c.pitchFactor2 / 2);
        }
        if (c.is3D) {
            sound->SetPosition(c.position);
        }
        ASSERT_TRUE(sound->SetPaused(false));

        float metres = 1.0f;
        float azimuth = 0.0f;
        float elevation = 0.0f;
        if (c.is3D) {
            soundtest::ReferencePlacement(c.position, 0.01f, &metres, &azimuth, &elevation);
        }
        // Ten blocks of about 50 ms, each after a heartbeat; whole mixer
        // blocks, so that every pitched copy starts on a whole input frame
        // (each copy starts from phase 0) and the reference stays exact.
        const uint32_t block = 4 * 512;
        const uint32_t fadeStart = soundtest::g_now;
        double position = 0.0;
        const double step = static_cast<double>(c.pitchFactor2) / 2.0;
        double worst = 0.0;
        double energy = 0.0;
        for (int b = 0; b < 10; ++b) {
            Advance(51);
            std::vector<float> got = Render(block);
            float volume = c.volume;
            if (c.fadeSeconds > 0.0f) {
                const float t = static_cast<float>(soundtest::g_now - fadeStart) / (1000.0f * c.fadeSeconds);
                volume = t < 1.0f ? t * c.volume : c.volume;
            }
            std::vector<float> want(got.size(), 0.0f);
            if (c.channels == 1) {
                const soundtest::REFGAINS g = soundtest::ReferenceGains(volume, metres, azimuth, elevation);
                for (uint32_t f = 0; f < block; ++f) {
                    const float s = soundtest::Sample16(samples, static_cast<size_t>(position + step * f));
                    want[2 * f] = s * g.left;
                    want[2 * f + 1] = s * g.right;
                }
            } else {
                // A stereo source at the centre keeps both channels at full level.
                const float level = std::pow(10.0f, 10.0f * std::log2(volume) / 20.0f);
                for (uint32_t f = 0; f < block; ++f) {
                    const size_t frame = static_cast<size_t>(position + step * f);
                    want[2 * f] = soundtest::Sample16(samples, 2 * frame) * level;
                    want[2 * f + 1] = soundtest::Sample16(samples, 2 * frame + 1) * level;
                }
            }
            position += step * block;
            worst = std::max(worst, soundtest::MaxDifference(got, want));
            energy += soundtest::Energy(got, 0, block, 2, 0) + soundtest::Energy(got, 0, block, 2, 1);
        }
        EXPECT_LT(worst, 1e-4);
        EXPECT_GT(energy, 1.0);  // the source was heard
        Sound::KillSound(sound);
    }
}

// A mono source to the listener's left is louder on the left channel, one
// to the right on the right, in proportion to the equal-power pan.
// Volumes past 1 make a louder mix; factors whose product overflows mix
// as silence, never as infinite samples.
TEST_F(MixerTableTest, VolumesPastOneAreLouderAndAnOverflowIsSilence) {
    WAVFORM form;
    form.frames = 44100;
    form.amplitude = 0.25f;
    const std::string file = PutWav("loud.wav", form);
    auto energy = [&](float master, float sfx) {
        Sound::SetMasterVolume(master);
        Sound::SetSoundVolume(sfx);
        Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, true);
        EXPECT_NE(sound, nullptr);
        if (sound == nullptr) {
            return -1.0;
        }
        EXPECT_TRUE(sound->SetPaused(false));
        Advance(51);
        const std::vector<float> out = Render(4410);
        Sound::KillSound(sound);
        for (float sample : out) {
            if (!std::isfinite(sample)) {
                ADD_FAILURE() << "a sample that is not finite";
                break;
            }
        }
        return soundtest::Energy(out, 0, 4410, 2, 0);
    };
    const double plain = energy(1.0f, 1.0f);
    EXPECT_GT(plain, 0.0);
    // Twice the volume is 10 dB more in the mixer: ten times the energy.
    EXPECT_NEAR(energy(1.0f, 2.0f), 10.0 * plain, 0.05 * plain);
    EXPECT_EQ(energy(1e30f, 1e30f), 0.0);
    // Each volume alone over the range: none makes a sample that is not
    // finite, from 1.5e23 (the mixer's gain is still finite) through 2e23
    // (its decibels overflow) to the largest float.
    const float huge[] = {1.5e23f, 2e23f, 1e30f, 3.4e38f};
    for (float v : huge) {
        SCOPED_TRACE(v);
        EXPECT_GE(energy(v, 1.0f), 0.0);
        EXPECT_GE(energy(1.0f, v), 0.0);
    }
    // Eight loud sources at once, each finite alone, still sum to finite samples.
    Sound::SetMasterVolume(1.5e23f);
    Sound::SetSoundVolume(1.0f);
    std::vector<Sound*> choir;
    for (int i = 0; i < 8; ++i) {
        choir.push_back(Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, true));
        ASSERT_NE(choir.back(), nullptr);
        EXPECT_TRUE(choir.back()->SetPaused(false));
    }
    Advance(51);
    const std::vector<float> loud = Render(4410);
    for (Sound* sound : choir) {
        Sound::KillSound(sound);
    }
    EXPECT_TRUE(std::all_of(loud.begin(), loud.end(), [](float v) { return std::isfinite(v); }));
    Sound::SetMasterVolume(1.0f);
    Sound::SetSoundVolume(1.0f);
}

TEST_F(MixerTableTest, PanningPutsASourceOnItsSide) {
    WAVFORM form;
    form.frames = 44100;
    const std::string file = PutWav("pan.wav", form);
    const C3Vector sides[2] = {C3Vector(0.0f, 3.0f, 0.0f), C3Vector(0.0f, -3.0f, 0.0f)};
    for (int side = 0; side < 2; ++side) {
        Sound* sound = Sound::Play3D(SOUNDCATEGORY_0, file.c_str(), 0, true);
        ASSERT_NE(sound, nullptr);
        sound->SetPosition(sides[side]);
        ASSERT_TRUE(sound->SetPaused(false));
        Advance(51);
        const std::vector<float> out = Render(4410);
        const double left = soundtest::Energy(out, 0, 4410, 2, 0);
        const double right = soundtest::Energy(out, 0, 4410, 2, 1);
        if (side == 0) {
            EXPECT_GT(left, 100.0 * right);
        } else {
            EXPECT_GT(right, 100.0 * left);
        }
        Sound::KillSound(sound);
    }
}

// A node that is never heard; the test only connects and disconnects it.
class QuietNode : public AudioNode {
public:
    uint32_t Channels() const override { return 1; }
    bool Render(float*, uint32_t) override { return false; }
};

// A connection takes the lowest free input: the first three take 0, 1 and
// 2; after the middle one goes, the next takes 1 again.
TEST_F(MixerTableTest, AConnectionTakesTheLowestFreeInput) {
    QuietNode quiet[4];
    long nodes[4] = {};
    Mixer& mixer = GlobalAUGraph::GetMixer();
    for (int i = 0; i < 4; ++i) {
        nodes[i] = GlobalAUGraph::AddNode(&quiet[i]);
        ASSERT_NE(nodes[i], 0);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(mixer.Connect(nodes[i], 0), AUDIO_NOERR);
    }
    const uint32_t before[3] = {uint32_t(mixer.FindInput(nodes[0])), uint32_t(mixer.FindInput(nodes[1])),
                                uint32_t(mixer.FindInput(nodes[2]))};
    EXPECT_EQ(before[1], before[0] + 1);
    EXPECT_EQ(before[2], before[0] + 2);
    ASSERT_EQ(mixer.Disconnect(nodes[1]), AUDIO_NOERR);
    ASSERT_EQ(mixer.Connect(nodes[3], 0), AUDIO_NOERR);
    EXPECT_EQ(uint32_t(mixer.FindInput(nodes[3])), before[1]);
    EXPECT_EQ(mixer.Disconnect(nodes[1]), AUDIO_ERR_NODE_NOT_FOUND);
    // The table dump: nothing at level 0; at level 1 two empty lines, then
    // one line per input, free ones with a dash.
    testing::internal::CaptureStdout();
    mixer.Dump(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    mixer.Dump(1);
    const std::string table = testing::internal::GetCapturedStdout();
    EXPECT_EQ(table.rfind("\n\n", 0), 0u);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 66);
    char line[64];
    std::snprintf(line, sizeof line, "Channel %2u: ???? new connection\n", before[0]);
    EXPECT_NE(table.find(line), std::string::npos) << table;
    EXPECT_NE(table.find("Channel 63: -\n"), std::string::npos) << table;
    for (int i : {0, 2, 3}) {
        mixer.Disconnect(nodes[i]);
    }
    GlobalAUGraph::UpdateStable();
    for (long node : nodes) {
        GlobalAUGraph::RemoveNode(node);
    }
}

}  // namespace
