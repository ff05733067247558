// The sound start-up and settings: with `nosound` only the settings exist;
// otherwise the engine starts, the handlers reach it, and the output device
// (SDL's silent driver here) pulls the mixer on its own thread.

#include <chrono>
#include <cmath>
#include <thread>

#include "SoundTestUtil.h"
#include "base/Quarn.h"
#include "sound/AudioGraph.h"
#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "sound/SoundInternal.h"
#include "sound/Streaming.h"

namespace {

const char* const kSettings[17][2] = {
    {"SoundBufferSize", "100"},
    {"SoundOutputSystem", "-1"},
    {"SoundDriver", "-1"},
    {"SoundMixer", "-1"},
    {"SoundMinHardwareChannels", "-1"},
    {"SoundMaxHardwareChannels", "12"},
    {"SoundMixRate", "44100"},
    {"SoundSoftwareChannels", "12"},
    {"SoundInitFlags", "128"},
    {"SoundMemoryCache", "4"},
    {"SoundRolloffFactor", "4"},
    {"SoundSpeakerMode", "0"},
    {"MusicVolume", "0.6"},
    {"SoundVolume", "1.0"},
    {"MasterVolume", "1.0"},
    {"MasterSoundEffects", "1"},
    {"EnableMusic", "1"},
};

void CommandLine(const char* line) {
    QCmdReset();
    CmdLineRegisterShellOptions();
    OsSetCommandLine(line);
    ASSERT_EQ(CmdLineProcess(), 1);
}

TEST(SoundStartup, NosoundRegistersTheSettingsAndStartsNothingElse) {
    CommandLine("client -nosound");
    SndInterfaceInitialize();
    for (const auto& setting : kSettings) {
        CVar* var = CVar::Lookup(setting[0]);
        ASSERT_NE(var, nullptr) << setting[0];
        EXPECT_STREQ(var->GetString(), setting[1]);
    }
    EXPECT_FALSE(Sound::Initialized());
    EXPECT_FALSE(GlobalAUGraph::Exists());
    EXPECT_FALSE(LoaderThread::Running());
    EXPECT_FALSE(SndInterfaceEnabled());
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_0, "Sound\\a.wav", 0, false), nullptr);
    SndInterfaceDestroy();
    soundtest::ForgetSettings();
    QCmdReset();
    OsSetCommandLine("");
}

// The mixing buffer is shorter on a processor detection classed as fast;
// before detection has run the longer one stands.
TEST(SoundStartup, TheBufferSizeFollowsTheProcessorClass) {
    Hardware fast, slow;
    fast.cpuIdx = 1;
    slow.cpuIdx = 0;
    EXPECT_STREQ(SoundBufferSizeDefault(&fast), "50");
    EXPECT_STREQ(SoundBufferSizeDefault(&slow), "100");
    EXPECT_STREQ(SoundBufferSizeDefault(nullptr), "100");
    Hardware hardware;
    EXPECT_FALSE(GetHardware(&hardware));  // no detection in this program
}

TEST(SoundStartup, TheSettingsDriveTheEngineAndTheDevicePullsTheMixer) {
    CommandLine("client");
    testsupport::TempFolder dir("soundstart");
    QFile::SetBasePath((dir.Path() + "/").c_str());
    SoundUseOutputDevice(true);
    SoundUseLoaderThread(true);
    SndInterfaceInitialize();
    ASSERT_TRUE(Sound::Initialized());
    EXPECT_TRUE(LoaderThread::Running());
    EXPECT_TRUE(GlobalAUGraph::DeviceOpen());
    EXPECT_EQ(SoundOutputChannels(), 2u);
    EXPECT_FLOAT_EQ(Sound::MusicVolume(), 0.6f);

    // The master, music and sound volumes pass on as set, past 1 too (a
    // louder mix); a value that is not a number is silence and an infinite
    // one the end of the range it lies beyond, so no mixed sample becomes
    // infinite.
    struct VOLUMECASE {
        const char* name;
        const char* value;
        float expected;
        float (*read)();
    };
    const VOLUMECASE kVolumes[] = {
        {"MusicVolume", "1.5", 1.5f, Sound::MusicVolume},    {"MusicVolume", "inf", 1.0f, Sound::MusicVolume},
        {"MusicVolume", "nan", 0.0f, Sound::MusicVolume},    {"MasterVolume", "1e30", 1e30f, Sound::MasterVolume},
        {"MasterVolume", "-inf", 0.0f, Sound::MasterVolume}, {"SoundVolume", "nan", 0.0f, Sound::SoundVolume},
        {"SoundVolume", "2", 2.0f, Sound::SoundVolume},      {"MasterVolume", "1", 1.0f, Sound::MasterVolume},
        {"SoundVolume", "1", 1.0f, Sound::SoundVolume},      {"MusicVolume", "0.6", 0.6f, Sound::MusicVolume},
    };
    for (const VOLUMECASE& c : kVolumes) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        CVar::Lookup(c.name)->Set(c.value, true, false, false);
        EXPECT_EQ(c.read(), c.expected);
    }
    Sound::SetAmbienceVolume(std::nanf(""));
    EXPECT_EQ(Sound::AmbienceVolume(), 0.0f);
    Sound::SetAmbienceVolume(1.5f);  // the ambience alone is held to 0..1
    EXPECT_EQ(Sound::AmbienceVolume(), 1.0f);
    CVar::Lookup("MasterSoundEffects")->Set("0", true, false, false);
    EXPECT_FLOAT_EQ(Sound::SoundVolume(), 0.0f);
    CVar::Lookup("MasterSoundEffects")->Set("1", true, false, false);
    EXPECT_FLOAT_EQ(Sound::SoundVolume(), 1.0f);

    // A sound on the device: the device's thread plays it to its end, and
    // the heartbeat reaps it (waiting for the thread, not for a time).
    WAVFORM form;
    form.frames = 2205;
    mkdir((dir.Path() + "/Sound").c_str(), 0755);
    ASSERT_TRUE(WavWriteFile(dir.Path() + "/Sound/dev.wav", WavFile(form)));
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, "Sound\\dev.wav", 0, false);
    ASSERT_NE(sound, nullptr);
    // A sound's own volume is held to the same range (a table row's volume
    // can be anything).
    sound->SetVolume(std::nanf(""));
    EXPECT_EQ(sound->GetVolume(), 0.0f);
    sound->SetVolume(1.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Sound::ActiveCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        soundtest::g_now += 60;
        EventSetClock(soundtest::Clock);
        Sound::Heartbeat(nullptr, nullptr);
    }
    EXPECT_EQ(Sound::ActiveCount(), 0u);
    EventSetClock(nullptr);

    // "EnableMusic" 0 ends the login screens' music at once, without a
    // fade; 1 plays the last one again.
    ASSERT_TRUE(WavWriteFile(dir.Path() + "/Sound/glue.wav", WavFile(form)));
    SndInterfaceSetGlueMusic("Sound\\glue.wav");
    Sound* glue = SndInterfaceGlueMusicSound();
    ASSERT_NE(glue, nullptr);
    CVar::Lookup("EnableMusic")->Set("0", true, false, false);
    EXPECT_EQ(SndInterfaceGlueMusicSound(), nullptr);
    EXPECT_FALSE(Sound::IsActive(glue));
    CVar::Lookup("EnableMusic")->Set("1", true, false, false);
    EXPECT_NE(SndInterfaceGlueMusicSound(), nullptr);
    SndInterfaceStopGlueMusic(0.0f);
    // It pauses the zone music and resumes it.
    CVar::Lookup("EnableMusic")->Set("0", true, false, false);
    EXPECT_TRUE(SndInterfaceZoneMusicIsPaused());
    CVar::Lookup("EnableMusic")->Set("1", true, false, false);
    EXPECT_FALSE(SndInterfaceZoneMusicIsPaused());
    SndInterfaceStopGlueMusic(0.0f);

    // Speaker modes: surround has six channels, stereo two again.
    CVar::Lookup("SoundSpeakerMode")->Set("2", true, false, false);
    EXPECT_TRUE(SoundOutputChannels() == 6u || GlobalAUGraph::SpeakerMode() == 0);
    CVar::Lookup("SoundSpeakerMode")->Set("1", true, false, false);
    EXPECT_EQ(GlobalAUGraph::SpeakerMode(), 1);
    EXPECT_EQ(GlobalAUGraph::GetMixer().Spatialization(), 2u);
    CVar::Lookup("SoundSpeakerMode")->Set("0", true, false, false);
    EXPECT_EQ(SoundOutputChannels(), 2u);
    EXPECT_TRUE(GlobalAUGraph::DeviceOpen());

    SndInterfaceSetUnderwater(true);
    SndInterfaceDestroy();
    EXPECT_FALSE(Sound::Initialized());
    EXPECT_EQ(g_underWater, -1);  // the first switch after a new start counts as a change
    EXPECT_FALSE(LoaderThread::Running());
    QFile::Destroy();
    soundtest::ForgetSettings();
    QCmdReset();
    OsSetCommandLine("");
}

// Without a device the same mixer renders into the caller's buffer, in
// 5.1 for the surround mode.
TEST(SoundStartup, SurroundRendersSixChannels) {
    SoundUseOutputDevice(false);
    SoundUseLoaderThread(false);
    Sound::SetSpeakerMode(2);
    ASSERT_EQ(Sound::Initialize(), 0);
    EXPECT_EQ(SoundOutputChannels(), 6u);
    // Each mode's spatialisation: sound field, HRTF, equal-power panning.
    EXPECT_EQ(GlobalAUGraph::GetMixer().Spatialization(), 3u);
    Sound::SetSpeakerMode(1);
    EXPECT_EQ(GlobalAUGraph::GetMixer().Spatialization(), 2u);
    EXPECT_EQ(SoundOutputChannels(), 2u);
    Sound::SetSpeakerMode(0);
    EXPECT_EQ(SoundOutputChannels(), 2u);
    EXPECT_EQ(GlobalAUGraph::GetMixer().Spatialization(), 0u);
    Sound::Shutdown();
}

}  // namespace
