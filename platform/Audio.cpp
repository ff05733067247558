#include "platform/Audio.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The silent output: when no driver opens a device, a thread of our own
// pulls the render function at the pace of the device it stands in for and
// drops the samples. Falling back to SDL's own silent driver would first
// shut the failed driver down, which waits for its device watcher (up to a
// tenth of a second, on the start-up's path).
struct SILENTOUTPUT {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;               // under lock
    std::atomic<bool> paused{true};  // SDL devices also open paused
};

struct AUDIOSTATE {
    SDL_AudioDeviceID device = 0;
    PLATFORMAUDIORENDER render = nullptr;
    void* user = nullptr;
    uint32_t channels = 0;
    bool ownsSubsystem = false;
    bool ownsDriver = false;  // started by the driver thread: shut down with SDL_AudioQuit
    SILENTOUTPUT* silent = nullptr;
};

AUDIOSTATE s_audio;

// The driver thread: SDL's audio driver start (which reads the sound
// system's configuration and lists its devices) runs beside the caller's
// work. It calls SDL_AudioInit, not SDL_InitSubSystem, so that it never
// touches the subsystem counts the calling thread's video calls change.
// Only this file calls SDL's audio functions, and it joins the thread
// before any of them. An SDL thread, so that SDL frees what it keeps per
// thread (its error text) when it ends.
struct DRIVERTHREAD {
    SDL_Thread* thread = nullptr;
    int started = 0;  // the driver came up (read after the join)

    ~DRIVERTHREAD() {
        if (thread != nullptr) {
            SDL_WaitThread(thread, nullptr);  // a start still under way at exit
        }
    }
};

DRIVERTHREAD s_driverThread;

int SDLCALL DriverThreadRun(void* /*unused*/) {
    s_driverThread.started = SDL_AudioInit(nullptr) == 0 ? 1 : 0;
    return 0;
}

// Waits for a driver start under way; true when it brought a driver up,
// which is then this file's to shut down.
bool JoinDriverThread() {
    if (s_driverThread.thread == nullptr) {
        return false;
    }
    SDL_WaitThread(s_driverThread.thread, nullptr);
    s_driverThread.thread = nullptr;
    if (s_driverThread.started != 0) {
        s_driverThread.started = 0;
        s_audio.ownsDriver = true;
        return true;
    }
    return false;
}

void SilentRun(SILENTOUTPUT* out, uint32_t rate, uint32_t bufferFrames, uint32_t channels) {
    std::vector<float> buffer(size_t(bufferFrames) * channels);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(bufferFrames) / double(rate)));
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> locked(out->lock);
    while (!out->stop) {
        if (!out->paused.load(std::memory_order_acquire) && s_audio.render != nullptr) {
            locked.unlock();
            s_audio.render(s_audio.user, buffer.data(), bufferFrames, channels);
            locked.lock();
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;  // a stalled machine does not make it catch up in a burst
        }
        out->wake.wait_until(locked, next, [out] { return out->stop; });
    }
}

// Starts the silent output; false when its thread cannot start.
bool SilentOpen(uint32_t rate, uint32_t channels, uint32_t bufferFrames) {
    if (rate == 0 || channels == 0 || bufferFrames == 0) {
        return false;
    }
    auto* out = new SILENTOUTPUT;
    try {
        out->thread = std::thread(SilentRun, out, rate, bufferFrames, channels);
    } catch (const std::system_error&) {
        delete out;
        return false;
    }
    s_audio.silent = out;
    return true;
}

void SilentClose() {
    SILENTOUTPUT* out = s_audio.silent;
    if (out == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> locked(out->lock);
        out->stop = true;
    }
    out->wake.notify_all();
    out->thread.join();
    delete out;
    s_audio.silent = nullptr;
}

void SDLCALL DeviceCallback(void* /*userdata*/, Uint8* stream, int len) {
    const uint32_t frameBytes = s_audio.channels * sizeof(float);
    if (s_audio.render == nullptr || frameBytes == 0) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    s_audio.render(s_audio.user, reinterpret_cast<float*>(stream), static_cast<uint32_t>(len) / frameBytes,
                   s_audio.channels);
}

// Opens the device of the driver in use; 0 on failure.
SDL_AudioDeviceID OpenDevice(uint32_t rate, uint32_t channels, uint32_t bufferFrames, SDL_AudioSpec* got) {
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = DeviceCallback;
    // SDL converts the rate and sample format itself; a device with fewer
    // channels is reported back so the mixer can fall back to stereo.
    return SDL_OpenAudioDevice(nullptr, 0, &want, got, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

}  // namespace

// Opens the device (the silent output when no driver opens one); false on
// failure.
bool PlatformAudioOpen(uint32_t rate, uint32_t channels, uint32_t bufferFrames, PLATFORMAUDIORENDER render, void* user,
                       PLATFORMAUDIOFORMAT* format) {
    const bool prepared = s_driverThread.thread != nullptr;
    if (prepared) {
        JoinDriverThread();
    } else {
        PlatformAudioClose();
    }
    bool driver = SDL_WasInit(SDL_INIT_AUDIO) != 0 || s_audio.ownsDriver;
    if (!driver && !prepared) {
        driver = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        s_audio.ownsSubsystem = driver;
    }
    s_audio.render = render;
    s_audio.user = user;
    SDL_AudioSpec got = {};
    SDL_AudioDeviceID device = driver ? OpenDevice(rate, channels, bufferFrames, &got) : 0;
    if (device == 0) {
        std::printf("[Audio] No audio device (%s); using the silent driver.\n",
                    driver ? SDL_GetError() : "no audio driver");
        // The failed driver stays initialized until the close: shutting it
        // down now would wait for its device watcher.
        if (!SilentOpen(rate, channels, bufferFrames)) {
            PlatformAudioClose();
            return false;
        }
        s_audio.channels = channels;
        if (format != nullptr) {
            format->rate = rate;
            format->channels = channels;
            format->bufferFrames = bufferFrames;
            std::snprintf(format->driver, sizeof format->driver, "%s", "silent");
        }
        s_audio.silent->paused.store(false, std::memory_order_release);
        return true;
    }
    s_audio.device = device;
    s_audio.channels = got.channels;
    if (format != nullptr) {
        format->rate = static_cast<uint32_t>(got.freq);
        format->channels = got.channels;
        format->bufferFrames = got.samples;
        const char* name = SDL_GetCurrentAudioDriver();
        std::snprintf(format->driver, sizeof format->driver, "%s", name != nullptr ? name : "");
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

/// Starts the audio driver on a thread of its own; the next open waits for
/// it. Nothing happens while a driver is up or a start is under way.
void PlatformAudioPrepare() {
    if (s_driverThread.thread != nullptr || s_audio.ownsDriver || s_audio.ownsSubsystem ||
        SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        return;
    }
    s_driverThread.started = 0;
    // Without a thread the open starts the driver itself.
    s_driverThread.thread = SDL_CreateThread(DriverThreadRun, "AudioDriver", nullptr);
}

// Closes the device; SDL's close waits for a running callback to end.
void PlatformAudioClose() {
    JoinDriverThread();
    if (s_audio.device != 0) {
        SDL_CloseAudioDevice(s_audio.device);
        s_audio.device = 0;
    }
    SilentClose();
    s_audio.render = nullptr;
    s_audio.user = nullptr;
    s_audio.channels = 0;
    if (s_audio.ownsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s_audio.ownsSubsystem = false;
    }
    if (s_audio.ownsDriver) {
        SDL_AudioQuit();
        s_audio.ownsDriver = false;
    }
}

bool PlatformAudioIsOpen() { return s_audio.device != 0 || s_audio.silent != nullptr; }

void PlatformAudioPause(bool paused) {
    if (s_audio.device != 0) {
        SDL_PauseAudioDevice(s_audio.device, paused ? 1 : 0);
    }
    if (s_audio.silent != nullptr) {
        s_audio.silent->paused.store(paused, std::memory_order_release);
    }
}
