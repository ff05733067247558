#ifndef PLATFORM_AUDIO_H
#define PLATFORM_AUDIO_H

// The audio output device over SDL2: 32-bit float samples, interleaved, at
// a fixed rate. The device thread calls the render function for every
// buffer; everything above the device (mixing, players) is the caller's.

#include <cstdint>

// Fills `frames` interleaved frames of `channels` floats.
using PLATFORMAUDIORENDER = void (*)(void* user, float* out, uint32_t frames, uint32_t channels);

struct PLATFORMAUDIOFORMAT {
    uint32_t rate;          // frames per second
    uint32_t channels;      // channels per frame
    uint32_t bufferFrames;  // frames per device buffer
    char driver[32];        // the driver SDL picked ("pulseaudio", "alsa", ...), "silent" for the silent output
};

//                      interface
// Starts the audio driver on a thread of its own, so that its start (which
// can take milliseconds: the sound system's configuration is read and its
// devices listed) runs beside the caller's work; the next open or close
// waits for it. Nothing happens while a driver is up or already starting.
void PlatformAudioPrepare();
// Opens the output with `channels` channels at `rate`; when no real device
// can be opened the silent output stands in (a thread calling the render
// function at the device's pace and dropping the samples, at once, without
// shutting the failed driver down first). False (with no device) only when
// even that fails. `*format` receives what the device gave, which may have fewer
// channels than asked.
bool PlatformAudioOpen(uint32_t rate, uint32_t channels, uint32_t bufferFrames, PLATFORMAUDIORENDER render, void* user,
                       PLATFORMAUDIOFORMAT* format);
// Stops the device thread (the render function is not called after this
// returns) and closes the device. Nothing happens when none is open.
void PlatformAudioClose();
bool PlatformAudioIsOpen();
// Pauses or runs the device thread.
void PlatformAudioPause(bool paused);

#endif
