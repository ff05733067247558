#ifndef TESTS_SOUND_SOUNDTESTUTIL_H
#define TESTS_SOUND_SOUNDTESTUTIL_H

// The sound tests' fixture: a folder of WAV files written by our writer as
// the file layer's base, the engine started without the audio device and
// without its loader thread (the test runs the loader's passes and renders
// the mixer itself), and a clock the test moves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "sound/Sound.h"
#include "tools/wavwrite/WavWriter.h"

namespace soundtest {

inline uint32_t g_now = 0;
inline uint32_t Clock() { return g_now; }

// The settings a test registered go with it (each setting is also a command).
inline void ForgetSettings() {
    CVar::Destroy();
    ConsoleCommandDestroy();
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::make_unique<testsupport::TempFolder>("sound");
        ASSERT_FALSE(m_dir->Path().empty());
        mkdir((m_dir->Path() + "/Sound").c_str(), 0755);
        QFile::SetBasePath((m_dir->Path() + "/").c_str());
        // Just below the wrap of the millisecond clock.
        g_now = 0xFFFFF000u;
        EventSetClock(Clock);
        SoundUseOutputDevice(false);
        SoundUseLoaderThread(UseLoaderThread());
        Sound::SetMasterVolume(1.0f);
        Sound::SetMusicVolume(1.0f);
        Sound::SetSoundVolume(1.0f);
        Sound::SetAmbienceVolume(1.0f);
        Sound::MuteSFX(false);
        Sound::SetListenerAttributes(NVeltrax::C3Vector(), nullptr, NVeltrax::C3Vector(1.0f, 0.0f, 0.0f),
                                     NVeltrax::C3Vector(0.0f, 0.0f, 1.0f));
        ASSERT_EQ(Sound::Initialize(), 0);
    }
    void TearDown() override {
        Sound::Shutdown();
        EventSetClock(nullptr);
        QFile::Destroy();
        ForgetSettings();
        m_dir.reset();
    }
    virtual bool UseLoaderThread() const { return false; }

    // Writes a file under Sound\ and returns its game name.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(WavWriteFile(m_dir->Path() + "/Sound/" + name, bytes));
        return "Sound\\" + name;
    }
    std::string PutWav(const std::string& name, const WAVFORM& form) { return Put(name, WavFile(form)); }

    // Moves the clock and runs the heartbeat.
    void Advance(uint32_t ms) {
        g_now += ms;
        Sound::Heartbeat(nullptr, nullptr);
    }
    // One idle pass of the world's sounds 100 ms on, with the mixer running.
    void Pass() {
        Advance(100);
        SndInterfaceWorldIdlePass(0.1f);
        Render(4410);
    }
    // One loader pass, then `frames` frames of the mixer.
    std::vector<float> Render(uint32_t frames) {
        SoundRunLoaderPass();
        std::vector<float> out(static_cast<size_t>(frames) * SoundOutputChannels());
        SoundRenderOutput(out.data(), frames);
        return out;
    }

    std::unique_ptr<testsupport::TempFolder> m_dir;
};

// The plain reference of the mixer's rules: a volume becomes 10 x log2(v)
// decibels, decibels an amplitude; beyond 1 unit of the mixer's distance
// (4 metres) the level falls as 1 / distance; a mono source pans by equal
// power at sin(azimuth) x cos(elevation).
struct REFGAINS {
    float left;
    float right;
};

inline REFGAINS ReferenceGains(float volume, float metres, float azimuthDeg, float elevationDeg) {
    if (volume <= 0.0f) {
        return {0.0f, 0.0f};
    }
    const float db = 10.0f * std::log2(volume);
    float level = std::pow(10.0f, db / 20.0f);
    const float d = metres * 0.25f;
    if (d > 1.0f) {
        level /= d;
    }
    float pan = std::sin(azimuthDeg * 3.14159265f / 180.0f) * std::cos(elevationDeg * 3.14159265f / 180.0f);
    pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    const float theta = (pan + 1.0f) * 3.14159265f / 4.0f;
    return {level * std::cos(theta), level * std::sin(theta)};
}

// The mixer's placement of a 3D sound at `position` for a listener at the
// origin facing +x: distance in metres, azimuth and elevation in degrees.
inline void ReferencePlacement(const NVeltrax::C3Vector& position, float minDistance, float* metres, float* azimuth,
                               float* elevation) {
    float d = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    float az = 0.0f;
    float polar = 0.0f;
    if (d >= 0.01f) {
        az = std::atan2(position.y, position.x);
        polar = std::acos(position.z / d);
    } else {
        d = 0.0f;
    }
    d = d > minDistance ? d : minDistance;
    const float m = 0.9144f * d;
    if (m >= 0.01f) {
        *metres = m;
        *elevation = 90.0f - polar * 57.295776f;
        *azimuth = -(az * 57.295776f);
    } else {
        *metres = 0.0f;
        *elevation = 0.0f;
        *azimuth = 0.0f;
    }
}

// A 16-bit sample of a WAV image's sample bytes as the mixer reads it.
inline float Sample16(const std::vector<uint8_t>& samples, size_t index) {
    const int16_t v = static_cast<int16_t>(samples[2 * index] | (samples[2 * index + 1] << 8));
    return static_cast<float>(v) / 32768.0f;
}

inline double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    }
    return worst;
}

inline double Energy(const std::vector<float>& v, size_t from, size_t to, size_t stride, size_t channel) {
    double e = 0.0;
    for (size_t i = from * stride + channel; i < to * stride && i < v.size(); i += stride) {
        e += static_cast<double>(v[i]) * v[i];
    }
    return e;
}

}  // namespace soundtest

#endif
