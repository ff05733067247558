#ifndef TOOLS_WAVWRITE_WAVWRITER_H
#define TOOLS_WAVWRITE_WAVWRITER_H

// Writes RIFF WAVE files of our own signals for fixtures, samples and
// benchmarks: tones, noise and ramps, 8- or 16-bit, mono or stereo, and
// damaged files that readers must refuse.

#include <cstdint>
#include <string>
#include <vector>

struct WAVFORM {
    enum Wave { TONE, NOISE, RAMP, SILENCE };
    Wave wave = TONE;
    uint32_t rate = 44100;
    uint16_t bits = 16;     // 8 (unsigned) or 16 (signed)
    uint16_t channels = 1;  // 1 or 2; the second channel of a tone is a fifth above
    uint32_t frames = 44100;
    float frequency = 440.0f;
    float amplitude = 0.5f;  // of full scale
    uint32_t seed = 1;       // noise
    uint32_t padBytes = 0;   // an extra "junk" chunk of this size before "fmt "
};

// The kinds of damage WavDamaged makes from a good file.
enum WAVDAMAGE {
    WAVDAMAGE_NOT_RIFF,       // "RIFX" in place of "RIFF"
    WAVDAMAGE_NO_FMT,         // no "fmt " chunk
    WAVDAMAGE_SHORT_FMT,      // a "fmt " body of 12 bytes
    WAVDAMAGE_NO_DATA,        // no "data" chunk
    WAVDAMAGE_DATA_TOO_LONG,  // a data length past the end of the file
    WAVDAMAGE_HUGE_CHUNK,     // a chunk before "fmt " whose length runs past the file
    WAVDAMAGE_FMT_BEYOND_1K,  // "fmt " behind a 2000-byte chunk
    WAVDAMAGE_24BIT,          // 24-bit samples
    WAVDAMAGE_3CHANNEL,       // three channels
    WAVDAMAGE_ZERO_RATE,      // 0 Hz
    WAVDAMAGE_EMPTY_DATA,     // a data chunk of 0 bytes
    WAVDAMAGE_TRUNCATED,      // cut in the middle of the header
    WAVDAMAGE_NOT_WAVE,       // "WAVX" in place of "WAVE"
    NUM_WAVDAMAGES
};

//                      interface
// The sample bytes of a signal (little-endian 16-bit or unsigned 8-bit, interleaved).
std::vector<uint8_t> WavSamples(const WAVFORM& form);
// A whole file around the samples.
std::vector<uint8_t> WavFile(const WAVFORM& form);
std::vector<uint8_t> WavFileOf(const WAVFORM& form, const std::vector<uint8_t>& samples);
std::vector<uint8_t> WavDamaged(WAVDAMAGE damage);
const char* WavDamageName(WAVDAMAGE damage);
bool WavWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

#endif
