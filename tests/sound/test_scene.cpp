// The end-to-end scene: a looped sound passes the listener from left to
// right, a click and a 3D one-shot play on cue, and music fades in. The
// engine renders the scene block by block; the test mixes the same scene
// from the source samples by the plain rules and compares, then checks
// each feature in the rendered output itself.

#include "SoundTestUtil.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

constexpr uint32_t kBlock = 2205;  // 50 ms of frames per heartbeat step
constexpr uint32_t kSteps = 40;
constexpr uint32_t kStepMs = 51;

struct SOURCE {
    std::vector<uint8_t> samples;
    uint32_t channels = 1;
    uint32_t frames = 0;
    bool loops = false;
    int32_t startStep = -1;
};

float SourceSample(const SOURCE& s, uint64_t frame, uint32_t channel) {
    if (s.loops) {
        frame %= s.frames;
    } else if (frame >= s.frames) {
        return 0.0f;
    }
    return soundtest::Sample16(s.samples, static_cast<size_t>(frame * s.channels + channel));
}

class SceneTest : public SoundTest {};

TEST_F(SceneTest, TheRenderedSceneMatchesTheReferenceMix) {
    Sound::SetMusicVolume(0.5f);

    SOURCE loop;
    WAVFORM loopForm;
    loopForm.wave = WAVFORM::NOISE;
    loopForm.frames = 44100;
    loopForm.amplitude = 0.4f;
    loop.samples = WavSamples(loopForm);
    loop.frames = loopForm.frames;
    loop.loops = true;
    const std::string loopFile = Put("loop.wav", WavFileOf(loopForm, loop.samples));

    SOURCE click;
    WAVFORM clickForm;
    clickForm.frequency = 1200.0f;
    clickForm.frames = 8820;
    click.samples = WavSamples(clickForm);
    click.frames = clickForm.frames;
    const std::string clickFile = Put("click.wav", WavFileOf(clickForm, click.samples));

    SOURCE shot;
    WAVFORM shotForm;
    shotForm.wave = WAVFORM::RAMP;
    shotForm.frames = 11000;
    shotForm.amplitude = 0.7f;
    shot.samples = WavSamples(shotForm);
    shot.frames = shotForm.frames;
    const std::string shotFile = Put("shot.wav", WavFileOf(shotForm, shot.samples));

    SOURCE music;
    WAVFORM musicForm;
    musicForm.channels = 2;
    musicForm.frequency = 220.0f;
    musicForm.frames = 5 * 44100;
    music.samples = WavSamples(musicForm);
    music.channels = 2;
    music.frames = musicForm.frames;
    music.loops = true;
    const std::string musicFile = Put("music.wav", WavFileOf(musicForm, music.samples));

    const C3Vector shotPosition(0.0f, -4.0f, 0.0f);
    auto loopPosition = [](uint32_t step) { return C3Vector(5.0f, 30.0f - 1.5f * static_cast<float>(step), 0.0f); };

    Sound* loopSound = nullptr;
    Sound* musicSound = nullptr;
    uint32_t fadeStart = 0;
    std::vector<float> got;
    std::vector<float> want;
    for (uint32_t step = 0; step < kSteps; ++step) {
        if (step == 0) {
            loopSound = Sound::Play3DLooped(SOUNDCATEGORY_0, loopFile.c_str(), 0, 0, true);
            ASSERT_NE(loopSound, nullptr);
            loopSound->SetPosition(loopPosition(0));
            ASSERT_TRUE(loopSound->SetPaused(false));
            loop.startStep = 0;
            musicSound = Sound::Play2DLooped(SOUNDCATEGORY_0, musicFile.c_str(), SOUNDFLAG_MUSIC, 0, true);
            ASSERT_NE(musicSound, nullptr);
            musicSound->SetFadeIn(1.0f, 1.0f);
            fadeStart = soundtest::g_now;
            ASSERT_TRUE(musicSound->SetPaused(false));
            music.startStep = 0;
        } else {
            loopSound->SetPosition(loopPosition(step));
        }
        if (step == 6) {
            ASSERT_NE(Sound::Play2D(SOUNDCATEGORY_3, clickFile.c_str(), 0, false), nullptr);
            click.startStep = 6;
        }
        if (step == 20) {
            Sound* s = Sound::Play3D(SOUNDCATEGORY_3, shotFile.c_str(), 0, true);
            ASSERT_NE(s, nullptr);
            s->SetVolume(0.8f);
            s->SetPosition(shotPosition);
            ASSERT_TRUE(s->SetPaused(false));
            shot.startStep = 20;
        }
        Advance(kStepMs);
        const std::vector<float> block = Render(kBlock);
        got.insert(got.end(), block.begin(), block.end());

        // The reference of this block.
        std::vector<float> ref(static_cast<size_t>(kBlock) * 2, 0.0f);
        float metres;
        float azimuth;
        float elevation;
        soundtest::ReferencePlacement(loopPosition(step), 0.01f, &metres, &azimuth, &elevation);
        const soundtest::REFGAINS lg = soundtest::ReferenceGains(1.0f, metres, azimuth, elevation);
        const soundtest::REFGAINS cg = soundtest::ReferenceGains(1.0f, 1.0f, 0.0f, 0.0f);
        soundtest::ReferencePlacement(shotPosition, 0.01f, &metres, &azimuth, &elevation);
        const soundtest::REFGAINS sg = soundtest::ReferenceGains(0.8f, metres, azimuth, elevation);
        const float t = static_cast<float>(soundtest::g_now - fadeStart) / 1000.0f;
        const float musicVolume = (t < 1.0f ? t : 1.0f) * 0.5f;
        const float musicLevel = musicVolume > 0.0f ? std::pow(10.0f, 10.0f * std::log2(musicVolume) / 20.0f) : 0.0f;
        for (uint32_t f = 0; f < kBlock; ++f) {
            const uint64_t frame = static_cast<uint64_t>(step) * kBlock + f;
            float l = 0.0f;
            float r = 0.0f;
            const float ls = SourceSample(loop, frame - static_cast<uint64_t>(loop.startStep) * kBlock, 0);
            l += ls * lg.left;
            r += ls * lg.right;
            l += SourceSample(music, frame, 0) * musicLevel;
            r += SourceSample(music, frame, 1) * musicLevel;
            if (click.startStep >= 0) {
                const float cs = SourceSample(click, frame - static_cast<uint64_t>(click.startStep) * kBlock, 0);
                l += cs * cg.left;
                r += cs * cg.right;
            }
            if (shot.startStep >= 0) {
                const float ss = SourceSample(shot, frame - static_cast<uint64_t>(shot.startStep) * kBlock, 0);
                l += ss * sg.left;
                r += ss * sg.right;
            }
            ref[2 * f] = l;
            ref[2 * f + 1] = r;
        }
        want.insert(want.end(), ref.begin(), ref.end());
    }
    EXPECT_LT(soundtest::MaxDifference(got, want), 2e-4);

    // The features in the rendered output itself.
    auto energy = [&](uint32_t fromStep, uint32_t toStep, size_t channel) {
        return soundtest::Energy(got, static_cast<size_t>(fromStep) * kBlock, static_cast<size_t>(toStep) * kBlock, 2,
                                 channel);
    };
    // The loop passes from the left (positive y) to the right: early on the
    // left channel leads, late the right one (music is the same on both).
    auto balance = [&](uint32_t from, uint32_t to) {
        const double l = energy(from, to, 0);
        const double r = energy(from, to, 1);
        return (r - l) / (r + l);
    };
    EXPECT_LT(balance(12, 16), -0.1);
    EXPECT_GT(balance(25, 29), 0.1);
    // The music fades in: the last quarter second louder than the first.
    EXPECT_GT(energy(30, 35, 0) + energy(30, 35, 1), 2.0 * (energy(0, 5, 0) + energy(0, 5, 1)));
    // The two one-shots stand out of the steps around their cues.
    const double beforeClick = energy(4, 6, 0) + energy(4, 6, 1);
    const double withClick = energy(6, 8, 0) + energy(6, 8, 1);
    EXPECT_GT(withClick, beforeClick * 1.3);
    const double beforeShot = energy(18, 20, 1);
    const double withShot = energy(20, 22, 1);
    EXPECT_GT(withShot, beforeShot * 1.3);
    // The one-shots were reaped after their end; the loop and music stay.
    EXPECT_EQ(Sound::ActiveCount(), 2u);
}

}  // namespace
