// The movie soundtrack through the mixer: the frames the movie layer hands
// to its sink play on a mixer input of their own, resampled to the graph's
// rate, at the sound volume, and leave the input when the movie ends.

#include <cmath>

#include "SoundTestUtil.h"
#include "platform/Platform.h"
#include "sound/AudioGraph.h"

using soundtest::SoundTest;

namespace {

class MovieSoundTest : public SoundTest {};

// Half a second of a 440 Hz tone at 22,050 Hz, pushed as a movie decoder
// pushes it, renders as about 220 cycles at 44.1 kHz on both channels.
TEST_F(MovieSoundTest, ASoundtrackPlaysOnItsOwnInputUntilTheMovieEnds) {
    const uint32_t rate = 22050;
    std::vector<float> tone(static_cast<size_t>(rate / 2) * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
        tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(6.2831853f * 440.0f * static_cast<float>(i) / rate);
    }
    for (size_t at = 0; at < tone.size() / 2; at += 1024) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, tone.size() / 2 - at));
        SoundMovieAudio(tone.data() + 2 * at, n, rate);
    }
    uint32_t connected = 0;
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        connected += GlobalAUGraph::GetMixer().InputNode(i) != 0 ? 1u : 0u;
    }
    EXPECT_EQ(connected, 1u);
    const std::vector<float> out = Render(22050);
    uint32_t crossings = 0;
    for (size_t f = 1; f < 22050; ++f) {
        crossings += (out[2 * f - 2] < 0.0f) != (out[2 * f] < 0.0f) ? 1u : 0u;
    }
    EXPECT_GT(crossings, 400u);
    EXPECT_LT(crossings, 470u);
    EXPECT_GT(soundtest::Energy(out, 0, 22050, 2, 1), 100.0);
    // The sound volume follows: muted effects silence the next frames.
    Sound::MuteSFX(true);
    SoundMovieAudio(tone.data(), 1024, rate);
    const std::vector<float> muted = Render(2048);
    EXPECT_EQ(soundtest::Energy(muted, 0, 2048, 2, 0), 0.0);
    Sound::MuteSFX(false);
    // The movie ends: its input is free again.
    SoundMovieAudio(nullptr, 0, 0);
    connected = 0;
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        connected += GlobalAUGraph::GetMixer().InputNode(i) != 0 ? 1u : 0u;
    }
    EXPECT_EQ(connected, 0u);
}

}  // namespace
