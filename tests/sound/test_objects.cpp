// Sound objects: category limits, one-at-a-time files, file kinds, fades,
// the volume factors, 3D placement, reaping, and the flood of requests.

#include <cstdio>

#include "SoundTestUtil.h"
#include "sound/Players.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

class ObjectsTest : public SoundTest {
protected:
    std::string Tone(const std::string& name, uint32_t frames = 22050) {
        WAVFORM form;
        form.frames = frames;
        return PutWav(name, form);
    }
};

// Category 1 holds one sound, 9 holds six, 0 has no limit; a refused play
// stops nothing, and a destroyed sound frees its place.
TEST_F(ObjectsTest, CategoryLimitsRefuseTheNextSoundUntilOneEnds) {
    const std::string file = Tone("a.wav");
    Sound* first = Sound::Play2D(SOUNDCATEGORY_1, file.c_str(), 0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_1, file.c_str(), 0, true), nullptr);
    EXPECT_EQ(Sound::ActiveInCategory(1), 1);
    Sound::KillSound(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_NE(Sound::Play2D(SOUNDCATEGORY_1, file.c_str(), 0, true), nullptr);

    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(Sound::Play2D(SOUNDCATEGORY_9, file.c_str(), 0, true), nullptr);
    }
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_9, file.c_str(), 0, true), nullptr);
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, true), nullptr);
    }
}

// A flood of plays in every category, far beyond the 64 mixer inputs: the
// categories keep their limits, the mixer never takes more than 64 inputs,
// the refused starts end (and are reaped), and nothing crashes.
TEST_F(ObjectsTest, AFloodOfRequestsKeepsTheLimitsAndTheInputs) {
    const std::string file = Tone("flood.wav", 44100);
    static const int32_t kLimits[NUM_SOUNDCATEGORIES] = {0x7FFFFFFF, 1, 2, 2, 1, 1, 2, 2, 1, 6, 4};
    std::printf("(the mixer's table is printed when it runs out of inputs)\n");
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 220; ++i) {
            const SOUNDCATEGORIES cat = static_cast<SOUNDCATEGORIES>(i < 100 ? 0 : i % NUM_SOUNDCATEGORIES);
            Sound::Play2D(cat, file.c_str(), 0, false);
        }
        Render(64);
        for (int cat = 0; cat < NUM_SOUNDCATEGORIES; ++cat) {
            EXPECT_LE(Sound::ActiveInCategory(cat), kLimits[cat]);
        }
        uint32_t connected = 0;
        // Every input of the 64 is taken, and none twice.
        for (uint32_t i = 0; i < 64; ++i) {
            connected += GlobalAUGraph::GetMixer().InputNode(i) != 0 ? 1u : 0u;
        }
        EXPECT_EQ(connected, 64u);
        Advance(51);
    }
    // The refused ones ended and were reaped: what stays fits the mixer.
    Render(64);
    Advance(51);
    EXPECT_LE(Sound::ActiveCount(), 64u);
}

TEST_F(ObjectsTest, UniqueSoundsAreRefusedOnlyOnceTheFileIsOpen) {
    const std::string file = Tone("u.wav");
    Sound* first = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_UNIQUE, true);
    ASSERT_NE(first, nullptr);
    // The loader has not opened the first file yet: its source is empty.
    Sound* early = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_UNIQUE, true);
    EXPECT_NE(early, nullptr);
    Sound::KillSound(early);
    SoundRunLoaderPass();
    std::string upper = file;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_0, upper.c_str(), SOUNDFLAG_UNIQUE, true), nullptr);
    EXPECT_NE(Sound::Play2D(SOUNDCATEGORY_0, upper.c_str(), 0, true), nullptr);
}

TEST_F(ObjectsTest, OnlyWavAndMp3NamesPlayAndUnsafeNamesAreRefused) {
    const std::string file = Tone("caps.wav");
    std::string caps = file.substr(0, file.size() - 3) + "WAV";
    EXPECT_NE(Sound::Play2D(SOUNDCATEGORY_0, caps.c_str(), 0, true), nullptr);
    for (const char* name : {"Sound\\a.ogg", "Sound\\noextension", "..\\Sound\\caps.wav", "\\etc\\caps.wav",
                             "Sound\\..\\..\\caps.wav", "C:\\caps.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_0, name, 0, true), nullptr);
    }
    EXPECT_EQ(Sound::ActiveCount(), 1u);
}

// Loop count 0 is never reaped, even when its file does not open; a
// missing one-shot is reaped once the loader has failed to open it.
TEST_F(ObjectsTest, ReapingSparesEndlessSoundsAndFreesFinishedOnes) {
    Sound* endless = Sound::Play2DLooped(SOUNDCATEGORY_0, "Sound\\missing.wav", 0, 0, false);
    Sound* once = Sound::Play2D(SOUNDCATEGORY_0, "Sound\\missing.wav", 0, false);
    ASSERT_NE(endless, nullptr);
    ASSERT_NE(once, nullptr);
    Render(16);
    Advance(51);
    EXPECT_TRUE(Sound::IsActive(endless));
    EXPECT_FALSE(Sound::IsActive(once));

    // A short file plays to its end and is reaped after it.
    const std::string file = Tone("short.wav", 2000);
    Sound* shortOne = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, false);
    Render(4096);
    Render(16);
    Advance(51);
    EXPECT_FALSE(Sound::IsActive(shortOne));
    EXPECT_TRUE(Sound::IsActive(endless));

    // A kept sound stays after its end until it is stopped.
    Sound* kept = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, false);
    Render(4096);
    Render(16);
    Advance(51);
    ASSERT_TRUE(Sound::IsActive(kept));
    EXPECT_FALSE(kept->IsPlaying());
    kept->Stop(0.0f);

    // A stop with a fade makes the endless sound one the heartbeat may reap:
    // its player plays nothing, so it goes long before its fade ends.
    endless->Stop(10.0f);
    Advance(51);
    EXPECT_FALSE(Sound::IsActive(endless));
}

TEST_F(ObjectsTest, StopsFadeOrEndAtOnce) {
    const std::string file = Tone("stop.wav");
    Sound* now = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    now->Stop(0.01f);
    EXPECT_FALSE(Sound::IsActive(now));

    Sound* fading = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    Render(256);
    fading->Stop(0.2f);
    Advance(100);
    EXPECT_TRUE(Sound::IsActive(fading));
    EXPECT_NEAR(fading->GetVolume(), 0.5f, 0.01f);
    Advance(101);
    EXPECT_FALSE(Sound::IsActive(fading));

    // A fade-out starts at the sound's own volume; anything above 0.01 s
    // is a fade that ends at the first heartbeat after it.
    Sound* half = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    half->SetVolume(0.5f);
    half->Stop(0.2f);
    Advance(100);
    EXPECT_NEAR(half->GetVolume(), 0.25f, 0.01f);
    Sound* brief = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    brief->Stop(0.02f);
    EXPECT_TRUE(Sound::IsActive(brief));
    Advance(51);
    EXPECT_FALSE(Sound::IsActive(brief));
    half->Stop(0.0f);
}

// The heartbeat does its work at most once per 50 ms: a beat 50 ms after
// the last leaves a fade where it was, one a millisecond later moves it.
// The last run starts at 0, so the first idle event after start-up runs it
// (here a millisecond after, with the clock just below its wrap).
TEST_F(ObjectsTest, TheFirstHeartbeatAfterStartUpRuns) {
    const std::string file = Tone("first.wav", 44100 * 2);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    sound->SetFadeIn(1.0f, 1.0f);
    Advance(1);
    EXPECT_LT(sound->GetVolume(), 0.5f);
    sound->Stop(0.0f);
}

TEST_F(ObjectsTest, TheHeartbeatRunsOncePerFiftyMilliseconds) {
    const std::string file = Tone("beat.wav", 44100 * 2);
    Sound* fading = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    Render(256);
    Advance(51);
    fading->Stop(1.0f);
    Advance(51);
    const float first = fading->GetVolume();
    EXPECT_LT(first, 1.0f);
    Advance(50);
    EXPECT_EQ(fading->GetVolume(), first);
    Advance(1);
    EXPECT_LT(fading->GetVolume(), first);
    fading->Stop(0.0f);
}

// SetPaused on a sound whose stopping fade has ended destroys it and says
// so, without touching it afterwards (the sanitizer builds see any use).
TEST_F(ObjectsTest, SetPausedAfterAnEndedFadeTouchesNoFreedSound) {
    const std::string file = Tone("paused.wav");
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), 0, 0, false);
    sound->Stop(0.1f);
    soundtest::g_now += 500;  // past the fade, no heartbeat yet
    EXPECT_FALSE(sound->SetPaused(false));
    EXPECT_EQ(Sound::ActiveCount(), 0u);
}

// Pausing stops the player; un-pausing starts it again.
TEST_F(ObjectsTest, PausingStopsThePlayerAndResumingStartsIt) {
    const std::string file = Tone("pause.wav", 44100 * 2);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_KEEP, 0, false);
    Render(256);
    ASSERT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(sound->SetPaused(true));
    Render(256);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(sound->SetPaused(false));
    Render(256);
    EXPECT_TRUE(sound->IsPlaying());
    sound->Stop(0.0f);
}

TEST_F(ObjectsTest, AFadeInToZeroStopsThePlayerButKeepsTheSound) {
    const std::string file = Tone("fade0.wav", 44100 * 4);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file.c_str(), 0, 0, false);
    Render(256);
    sound->SetFadeIn(0.1f, 0.0f);
    Advance(120);
    Render(256);
    EXPECT_TRUE(Sound::IsActive(sound));
    EXPECT_FALSE(sound->IsPlaying());
    const std::vector<float> out = Render(2048);
    EXPECT_EQ(soundtest::Energy(out, 0, 2048, 2, 0), 0.0);
}

TEST_F(ObjectsTest, VolumeFactorsReachThePlayers) {
    const std::string file = Tone("vol.wav", 44100 * 2);
    Sound* effect = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, false);
    Sound* nomaster = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_NOMASTER, false);
    Sound* music = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_MUSIC, false);
    Sound* ambience = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), SOUNDFLAG_AMBIENCE, false);
    Render(16);
    Mixer& mixer = GlobalAUGraph::GetMixer();
    auto gainOf = [&](Sound* s) {
        const long node = static_cast<WAVPlayer*>(s->GetPlayer())->Node();
        return mixer.Parameter(static_cast<uint32_t>(mixer.FindInput(node)), 3);
    };
    EXPECT_NEAR(gainOf(effect), 0.0f, 1e-4f);
    Sound::SetMasterVolume(0.5f);
    Advance(51);
    EXPECT_NEAR(gainOf(effect), -10.0f, 1e-3f);  // half the volume is -10 dB
    EXPECT_NEAR(gainOf(nomaster), 0.0f, 1e-3f);  // the master is divided out again
    Sound::MuteSFX(true);
    Advance(51);
    EXPECT_TRUE(std::isinf(gainOf(effect)));
    EXPECT_NEAR(gainOf(music), -10.0f, 1e-3f);
    EXPECT_NEAR(gainOf(ambience), -10.0f, 1e-3f);
    Sound::MuteSFX(false);
    Advance(51);
    EXPECT_NEAR(gainOf(effect), -10.0f, 1e-3f);
    Sound::SetAmbienceVolume(1.5f);
    EXPECT_FLOAT_EQ(Sound::AmbienceVolume(), 1.0f);

    // A new sound gets its level when it starts, before any heartbeat.
    Sound* late = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, false);
    Render(16);
    EXPECT_NEAR(gainOf(late), -10.0f, 1e-3f);

    // Each group's volume reaches the sounds of its group.
    Sound::SetAmbienceVolume(0.5f);
    Advance(51);
    EXPECT_NEAR(gainOf(ambience), -20.0f, 1e-3f);
    Sound::SetMusicVolume(0.5f);
    Sound::SetSoundVolume(0.5f);
    Advance(51);
    EXPECT_NEAR(gainOf(music), -20.0f, 1e-3f);
    EXPECT_NEAR(gainOf(effect), -20.0f, 1e-3f);
    EXPECT_NEAR(gainOf(ambience), -20.0f, 1e-3f);
}

// A sound at the listener is placed at its minimum distance, straight
// ahead less the listener's yaw; a sound 20 yards away reaches the mixer
// as 0.9144 x 20 x 0.25.
TEST_F(ObjectsTest, ThreeDPlacementFollowsTheListener) {
    const std::string file = Tone("pos.wav", 44100 * 2);
    Sound::SetListenerAttributes(C3Vector(10.0f, 0.0f, 0.0f), nullptr, C3Vector(0.0f, 1.0f, 0.0f),
                                 C3Vector(0.0f, 0.0f, 1.0f));
    Sound* at = Sound::Play3D(SOUNDCATEGORY_0, file.c_str(), 0, true);
    at->SetPosition(C3Vector(10.0f, 0.0f, 0.0f));
    at->SetDistances(2.0f, 100.0f);
    Sound* far = Sound::Play3D(SOUNDCATEGORY_0, file.c_str(), 0, true);
    far->SetPosition(C3Vector(10.0f, 20.0f, 0.0f));
    at->SetPaused(false);
    far->SetPaused(false);
    Render(16);
    Mixer& mixer = GlobalAUGraph::GetMixer();
    auto input = [&](Sound* s) {
        return static_cast<uint32_t>(mixer.FindInput(static_cast<WAVPlayer*>(s->GetPlayer())->Node()));
    };
    EXPECT_NEAR(mixer.Parameter(input(at), 2), 0.9144f * 2.0f * 0.25f, 1e-4f);
    EXPECT_NEAR(mixer.Parameter(input(at), 0), 90.0f, 1e-3f);  // minus the yaw of 90 degrees, turned clockwise
    EXPECT_NEAR(mixer.Parameter(input(far), 2), 0.9144f * 20.0f * 0.25f, 1e-4f);
    EXPECT_NEAR(mixer.Parameter(input(far), 0), 0.0f, 1e-3f);  // straight ahead
    // Half a yard further is a move the mixer hears.
    far->SetPosition(C3Vector(10.0f, 20.5f, 0.0f));
    Advance(51);
    EXPECT_NEAR(mixer.Parameter(input(far), 2), 0.9144f * 20.5f * 0.25f, 1e-4f);
    // 2D sounds refuse positions.
    Sound* flat = Sound::Play2D(SOUNDCATEGORY_0, file.c_str(), 0, true);
    flat->SetPosition(C3Vector(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(flat->GetPosition().x, 0.0f);
}

TEST_F(ObjectsTest, AFollowedSoundMovesWithItsObject) {
    const std::string file = Tone("follow.wav", 44100 * 2);
    static C3Vector s_object;
    s_object = C3Vector(5.0f, 0.0f, 0.0f);
    Sound::SetPositionUpdateCallback([](uint64_t handle, C3Vector& p) {
        if (handle != 77) {
            return false;
        }
        p = s_object;
        return true;
    });
    Sound* sound = Sound::Play3DLooped(SOUNDCATEGORY_0, file.c_str(), 0, 0, false);
    sound->Set3DUpdateHandle(77);
    Advance(51);
    EXPECT_FLOAT_EQ(sound->GetPosition().x, 5.0f);
    s_object = C3Vector(0.0f, 7.0f, 0.0f);
    Advance(51);
    EXPECT_FLOAT_EQ(sound->GetPosition().y, 7.0f);
    Sound::SetPositionUpdateCallback(nullptr);
}

}  // namespace
