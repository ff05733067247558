#ifndef PLATFORM_MOVIE_H
#define PLATFORM_MOVIE_H

// Movie files decoded with FFmpeg (libavformat, libavcodec, libswscale):
// video frames in order, as 32-bit pixels 0xAARRGGBB with the top row first.

#include <cstdint>

struct PlatformMovie;

enum : int32_t {
    PLATFORM_MOVIE_MISSING = -43,    // no such file
    PLATFORM_MOVIE_UNREADABLE = -1,  // a file FFmpeg cannot decode
};

// Receives a movie's soundtrack as it is decoded, on the thread that reads
// the frames: interleaved stereo floats at `rate` frames a second; a call
// with 0 frames ends the soundtrack (its movie closed).
using PLATFORMMOVIEAUDIO = void (*)(const float* frames, uint32_t count, uint32_t rate);

//                      interface
// Where soundtracks go (null: they are not decoded). Movies opened later
// decode their first audio stream, if they have one.
void PlatformMovieSetAudioSink(PLATFORMMOVIEAUDIO sink);
// Opens a movie's first video stream; null with *status set on failure.
PlatformMovie* PlatformMovieOpen(const char* path, int32_t* status);
void PlatformMovieClose(PlatformMovie* movie);
void PlatformMovieSize(const PlatformMovie* movie, uint32_t* width, uint32_t* height);
// Decodes the next frame into width x height words; false at the end.
// *seconds is the frame's presentation time from the movie's start.
bool PlatformMovieNextFrame(PlatformMovie* movie, uint32_t* pixels, double* seconds);

#endif
