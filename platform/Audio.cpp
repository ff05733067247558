#include "platform/Audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

struct AUDIOSTATE {
    SDL_AudioDeviceID device = 0;
    PLATFORMAUDIORENDER render = nullptr;
    void* user = nullptr;
    uint32_t channels = 0;
    bool ownsSubsystem = false;
};

AUDIOSTATE s_audio;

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

// Opens the device (the silent driver when no other opens); false on failure.
bool PlatformAudioOpen(uint32_t rate, uint32_t channels, uint32_t bufferFrames, PLATFORMAUDIORENDER render, void* user,
                       PLATFORMAUDIOFORMAT* format) {
    PlatformAudioClose();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 && SDL_AudioInit("dummy") != 0) {
            std::printf("[Audio] No audio driver: %s\n", SDL_GetError());
            return false;
        }
        s_audio.ownsSubsystem = true;
    }
    s_audio.render = render;
    s_audio.user = user;
    SDL_AudioSpec got = {};
    SDL_AudioDeviceID device = OpenDevice(rate, channels, bufferFrames, &got);
    if (device == 0) {
        std::printf("[Audio] No audio device (%s); using the silent driver.\n", SDL_GetError());
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") == 0) {
            device = OpenDevice(rate, channels, bufferFrames, &got);
        }
    }
    if (device == 0) {
        s_audio.render = nullptr;
        return false;
    }
    s_audio.device = device;
    s_audio.channels = got.channels;
    if (format != nullptr) {
        format->rate = static_cast<uint32_t>(got.freq);
        format->channels = got.channels;
        format->bufferFrames = got.samples;
        const char* driver = SDL_GetCurrentAudioDriver();
        std::snprintf(format->driver, sizeof format->driver, "%s", driver != nullptr ? driver : "");
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Closes the device; SDL's close waits for a running callback to end.
void PlatformAudioClose() {
    if (s_audio.device != 0) {
        SDL_CloseAudioDevice(s_audio.device);
        s_audio.device = 0;
    }
    s_audio.render = nullptr;
    s_audio.user = nullptr;
    s_audio.channels = 0;
    if (s_audio.ownsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s_audio.ownsSubsystem = false;
    }
}

bool PlatformAudioIsOpen() { return s_audio.device != 0; }

void PlatformAudioPause(bool paused) {
    if (s_audio.device != 0) {
        SDL_PauseAudioDevice(s_audio.device, paused ? 1 : 0);
    }
}
