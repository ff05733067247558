/*
 * Synthesizes audio signals and wraps them in RIFF WAVE images, whole or deliberately broken.
 * WavSamples turns a WAVFORM into raw sample bytes, and Build lays the chunks around them from an
 * FMT, which may disagree with the samples. WavFile joins the two steps, while WavDamaged either
 * feeds Build odd settings or patches the finished image at fixed offsets. Everything is built in
 * memory from its arguments alone, so equal input gives equal bytes; only WavWriteFile touches the
 * disk.
 */
#include "tools/wavwrite/WavWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Takes exactly four characters and writes no terminator, so ids such as "fmt " need their
// trailing space.
void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(id[i]));
    }
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    const size_t at = out.size();
    out.resize(at + bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
    }
}

// Overwrites bytes that already exist; at + 4 must not exceed the size of out.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// A small generator of our own for the noise.
uint32_t NextNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // Drops the low eight bits, which repeat quickly in a generator of this kind: the lowest bit
    // simply flips on every step.
    return state >> 8;
}

struct FMT {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t fmtLength = 16;
};

// Without padding the layout is fixed: "fmt " at 12, its length at 16, its body at 20, "data" at
// 36, its length at 40 and samples from 44. With padding, the junk chunk takes offset 12 and its
// length 16. WavDamaged patches by these numbers, so a change of layout must be carried over
// there.
std::vector<uint8_t> Build(const FMT& fmt, const std::vector<uint8_t>& samples, uint32_t padBytes, bool withFmt,
                           bool withData) {
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, 0);
    PutId(out, "WAVE");
    if (padBytes != 0) {
        PutId(out, "junk");
        Put32(out, padBytes);
        out.resize(out.size() + padBytes, 0);
    }
    if (withFmt) {
        PutId(out, "fmt ");
        Put32(out, fmt.fmtLength);
        // Bytes per frame: 16-bit stereo gives 2 * 2 = 4, and at 44100 Hz a byte rate of 176400.
        const uint16_t align = static_cast<uint16_t>(fmt.channels * (fmt.bits / 8));
        std::vector<uint8_t> body;
        Put16(body, fmt.tag);
        Put16(body, fmt.channels);
        Put32(body, fmt.rate);
        Put32(body, fmt.rate * align);
        Put16(body, align);
        Put16(body, fmt.bits);
        // Cuts or zero-extends the 16 bytes to the declared length, so length and body agree even
        // for an unusual fmtLength.
        body.resize(fmt.fmtLength, 0);
        Append(out, body);
    }
    if (withData) {
        PutId(out, "data");
        Put32(out, static_cast<uint32_t>(samples.size()));
        Append(out, samples);
    }
    // Filled in last, when the total is known. The id and the length field itself do not count: a
    // 44-byte header with 8820 sample bytes stores 8856.
    Set32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

}  // namespace

std::vector<uint8_t> WavSamples(const WAVFORM& form) {
    std::vector<uint8_t> out;
    const uint32_t bytes = form.bits == 8 ? 1u : 2u;
    out.reserve(static_cast<size_t>(form.frames) * form.channels * bytes);
    // The generator state runs on through the channels of a frame, so the two sides of stereo
    // noise differ.
    uint32_t noise = form.seed;
    const double twoPi = 6.283185307179586;
    for (uint32_t f = 0; f < form.frames; ++f) {
        for (uint32_t c = 0; c < form.channels; ++c) {
            double v = 0.0;
            switch (form.wave) {
                case WAVFORM::TONE: {
                    // With 440 Hz in the first channel the second gets 660 Hz.
                    const double hz = c == 0 ? form.frequency : form.frequency * 1.5;
                    v = std::sin(twoPi * hz * f / form.rate);
                    break;
                }
                // Maps 0 to -1.0 and 65535 to 1.0.
                case WAVFORM::NOISE: v = (static_cast<double>(NextNoise(noise) & 0xFFFF) / 32767.5) - 1.0; break;
                // Climbs from -1.0 to 1.0 over 256 frames, then starts again.
                case WAVFORM::RAMP: v = 2.0 * static_cast<double>(f % 256) / 255.0 - 1.0; break;
                case WAVFORM::SILENCE: v = 0.0; break;
            }
            v *= form.amplitude;
            if (bytes == 1) {
                // Unsigned samples rest at 128; full scale runs from 1 to 255. The clamp matters
                // once the amplitude exceeds 1.
                const long s = std::lround(v * 127.0) + 128;
                out.push_back(static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s)));
            } else {
                const long s = std::lround(v * 32767.0);
                Put16(out, static_cast<uint16_t>(static_cast<int16_t>(s < -32768 ? -32768 : (s > 32767 ? 32767 : s))));
            }
        }
    }
    return out;
}

// Trusts the caller that samples match the bits and channels of form; only the header is derived
// from it.
std::vector<uint8_t> WavFileOf(const WAVFORM& form, const std::vector<uint8_t>& samples) {
    FMT fmt;
    fmt.channels = form.channels;
    fmt.rate = form.rate;
    fmt.bits = form.bits;
    return Build(fmt, samples, form.padBytes, true, true);
}

std::vector<uint8_t> WavFile(const WAVFORM& form) { return WavFileOf(form, WavSamples(form)); }

std::vector<uint8_t> WavDamaged(WAVDAMAGE damage) {
    WAVFORM form;
    form.frames = 4410;
    // 4410 mono 16-bit frames make 8820 bytes, the default FMT being in step with the default
    // WAVFORM.
    std::vector<uint8_t> samples = WavSamples(form);
    FMT fmt;
    switch (damage) {
        case WAVDAMAGE_NOT_RIFF: {
            std::vector<uint8_t> out = Build(fmt, samples, 0, true, true);
            out[3] = 'X';
            return out;
        }
        case WAVDAMAGE_NO_FMT: return Build(fmt, samples, 0, false, true);
        // Twelve bytes end after the byte rate, so the block align and bit depth are missing.
        case WAVDAMAGE_SHORT_FMT: fmt.fmtLength = 12; return Build(fmt, samples, 0, true, true);
        case WAVDAMAGE_NO_DATA: {
            std::vector<uint8_t> out = Build(fmt, samples, 0, true, false);
            // Added after Build set the RIFF length, which stays at 28 and does not cover these
            // zeros.
            out.resize(out.size() + 2000, 0);
            return out;
        }
        case WAVDAMAGE_DATA_TOO_LONG: {
            std::vector<uint8_t> out = Build(fmt, samples, 0, true, true);
            // Offset 40 is the data length: it claims 8920 bytes where 8820 follow.
            Set32(out, 40, static_cast<uint32_t>(samples.size() + 100));
            return out;
        }
        case WAVDAMAGE_HUGE_CHUNK: {
            std::vector<uint8_t> out = Build(fmt, samples, 16, true, true);
            // Offset 16 is the length of the junk chunk, present here because of the 16 padding
            // bytes.
            Set32(out, 16, 0xFFFFFFF0u);
            return out;
        }
        // Puts the "fmt " id at offset 12 + 8 + 2000 = 2020.
        case WAVDAMAGE_FMT_BEYOND_1K: return Build(fmt, samples, 2000, true, true);
        // Only the header changes, here and in the next two cases; the samples remain 16-bit mono.
        case WAVDAMAGE_24BIT: fmt.bits = 24; return Build(fmt, samples, 0, true, true);
        case WAVDAMAGE_3CHANNEL: fmt.channels = 3; return Build(fmt, samples, 0, true, true);
        case WAVDAMAGE_ZERO_RATE: fmt.rate = 0; return Build(fmt, samples, 0, true, true);
        case WAVDAMAGE_EMPTY_DATA: {
            std::vector<uint8_t> out = Build(fmt, {}, 0, true, true);
            out.resize(out.size() + 2000, 0);
            return out;
        }
        case WAVDAMAGE_TRUNCATED: {
            std::vector<uint8_t> out = Build(fmt, samples, 0, true, true);
            // Ends inside the "fmt " body, two bytes into the byte rate.
            out.resize(30);
            return out;
        }
        case WAVDAMAGE_NOT_WAVE: {
            std::vector<uint8_t> out = Build(fmt, samples, 0, true, true);
            out[11] = 'X';
            return out;
        }
        case NUM_WAVDAMAGES: break;
    }
    return {};
}

const char* WavDamageName(WAVDAMAGE damage) {
    // Indexed by the enum value, so the order must follow WAVDAMAGE. The names also serve as
    // command-line words and file names.
    static const char* const kNames[NUM_WAVDAMAGES] = {"notriff",     "nofmt",     "shortfmt",    "nodata",
                                                       "datatoolong", "hugechunk", "fmtbeyond1k", "24bit",
                                                       "3channel",    "zerorate",  "emptydata",   "truncated",
                                                       "notwave"};
    return damage < NUM_WAVDAMAGES ? kNames[damage] : "";
}

bool WavWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes first, so the handle is released even after a short write, and a failure while
    // flushing buffered bytes still counts.
    return std::fclose(f) == 0 && ok;
}
