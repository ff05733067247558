// The audio output's silent stand-in: when no driver gives a device, the
// render function is still pulled at the device's pace, at once, and the
// failed driver is left for the close to shut down.

#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/Audio.h"

namespace {

std::atomic<uint32_t> s_calls{0};
std::atomic<uint32_t> s_badShape{0};

void CountingRender(void* user, float* out, uint32_t frames, uint32_t channels) {
    if (user != &s_calls || frames != 256 || channels != 2 || out == nullptr) {
        s_badShape.fetch_add(1);
    }
    for (uint32_t i = 0; i < frames * channels; ++i) {
        out[i] = 0.5f;  // the buffer must be writable in full
    }
    s_calls.fetch_add(1);
}

// Waits (without a time limit the test depends on) until the render function ran `n` more times.
bool WaitForCalls(uint32_t from, uint32_t n) {
    for (int i = 0; i < 20000; ++i) {
        if (s_calls.load() >= from + n) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct FailingDriver {
    const char* name;
    const char* driver;    // SDL_AUDIODRIVER
    const char* diskFile;  // SDL_DISKAUDIOFILE, or null
    const char* stillUp;   // the SDL driver left initialized after the fallback, or null
};

const FailingDriver kFailing[] = {
    {"no driver at all", "no-such-driver", nullptr, nullptr},
    // The disk driver starts, but its device cannot open its file.
    {"a driver whose device fails", "disk", "/nonexistent-folder/out.raw", "disk"},
};

}  // namespace

TEST(PlatformAudio, SilentOutputStandsInAtTheDevicesPace) {
    constexpr uint32_t kRate = 48000, kFrames = 256;
    for (const FailingDriver& c : kFailing) {
        SCOPED_TRACE(c.name);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.diskFile != nullptr) {
            setenv("SDL_DISKAUDIOFILE", c.diskFile, 1);
        }
        s_badShape = 0;
        PLATFORMAUDIOFORMAT format = {};
        ASSERT_TRUE(PlatformAudioOpen(kRate, 2, kFrames, CountingRender, &s_calls, &format));
        EXPECT_TRUE(PlatformAudioIsOpen());
        EXPECT_STREQ(format.driver, "silent");
        EXPECT_EQ(format.rate, kRate);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_EQ(format.bufferFrames, kFrames);
        if (c.stillUp != nullptr) {
            const char* current = SDL_GetCurrentAudioDriver();
            EXPECT_STREQ(current != nullptr ? current : "", c.stillUp);
        }

        // Pulled repeatedly, never faster than the device would be.
        const auto start = std::chrono::steady_clock::now();
        const uint32_t first = s_calls.load();
        ASSERT_TRUE(WaitForCalls(first, 8));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double period = double(kFrames) / kRate;
        EXPECT_LE(double(s_calls.load() - first), elapsed / period + 2.0);

        // Paused: at most a call already running ends.
        PlatformAudioPause(true);
        const uint32_t paused = s_calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_LE(s_calls.load(), paused + 1);
        PlatformAudioPause(false);
        ASSERT_TRUE(WaitForCalls(s_calls.load(), 2));

        // Closed: never called again, whatever the machine's pace.
        PlatformAudioClose();
        EXPECT_FALSE(PlatformAudioIsOpen());
        const uint32_t closed = s_calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(s_calls.load(), closed);
        EXPECT_EQ(s_badShape.load(), 0u);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        unsetenv("SDL_DISKAUDIOFILE");
    }
}

// The driver started ahead on a thread of its own: the open uses it and
// the close shuts it down, whether or not a device was opened on it; it
// never changes SDL's subsystem counts, which the video calls of the
// thread that asked for it change meanwhile.
TEST(PlatformAudio, PreparedDriverServesTheNextOpen) {
    struct Case {
        const char* name;
        const char* driver;  // SDL_AUDIODRIVER
        bool open;           // an open follows the start
        const char* output;  // the output the open gives
    };
    const Case kCases[] = {
        {"a driver with a device", "dummy", true, "dummy"},
        {"a driver that cannot start", "no-such-driver", true, "silent"},
        {"a start no open follows", "dummy", false, nullptr},
    };
    constexpr uint32_t kRate = 48000, kFrames = 256;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        PlatformAudioPrepare();
        PlatformAudioPrepare();  // a second start while one is under way does nothing
        if (c.open) {
            PLATFORMAUDIOFORMAT format = {};
            ASSERT_TRUE(PlatformAudioOpen(kRate, 2, kFrames, CountingRender, &s_calls, &format));
            EXPECT_STREQ(format.driver, c.output);
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
            ASSERT_TRUE(WaitForCalls(s_calls.load(), 2));
            // A driver already up: nothing more starts, the device stays.
            PlatformAudioPrepare();
            EXPECT_TRUE(PlatformAudioIsOpen());
            ASSERT_TRUE(WaitForCalls(s_calls.load(), 2));
        }
        PlatformAudioClose();
        EXPECT_FALSE(PlatformAudioIsOpen());
        EXPECT_EQ(SDL_GetCurrentAudioDriver(), nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    unsetenv("SDL_AUDIODRIVER");
}
