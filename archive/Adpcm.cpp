/*
 * Turns ADPCM code bytes into 16-bit samples. Each channel carries its last sample and an index
 * into the step table; a code byte either moves the sample by fractions of the current step or is
 * a command that changes the index or repeats the sample. The two wrappers fix the channel count
 * and use destsize as capacity going in and bytes written coming out. Decoder state is local to
 * the call, so calls share only constant tables.
 */
#include <cstdint>

#include "archive/Comp.h"
#include "base/Quarn.h"

const int32_t g_imaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Bit 0 of a code adds the whole step, so even codes lower the index by one, while odd codes keep
// it or raise it by up to 8.
const int32_t g_imaIndexAdjust[32] = {-1, 0, -1, 4, -1, 2, -1, 6, -1, 1, -1, 5, -1, 3, -1, 7,
                                      -1, 1, -1, 5, -1, 3, -1, 7, -1, 2, -1, 4, -1, 6, -1, 8};

namespace {

inline int32_t ClampIndex(int32_t index) { return index < 0 ? 0 : (index > 88 ? 88 : index); }

}  // namespace

/// Decodes IMA ADPCM of one or two channels into 16-bit little-endian
/// samples; stops when the next sample would not fit. Returns bytes written.
uint32_t ImaAdpcmDecompress(void* dest, uint32_t destsize, const void* source, uint32_t sourcesize, uint32_t channels) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(dest);
    // At least two bytes are needed because the shift is read from the second one; the first is
    // not used here.
    if (channels < 1 || channels > 2 || sourcesize < 2) {
        return 0;
    }
    uint32_t shift = in[1];
    uint32_t pos = 2;
    uint32_t written = 0;
    int32_t sample[2] = {0, 0};
    // Index 44 is a step of 494.
    int32_t index[2] = {44, 44};
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // Each channel's starting sample is stored raw and is also its first output.
        if (pos + 2 > sourcesize || written + 2 > destsize) {
            return written;
        }
        sample[ch] = QLoadI16(in + pos);
        pos += 2;
        QStoreU16(out + written, static_cast<uint16_t>(sample[ch]));
        written += 2;
    }
    // Starts on the last channel because stereo toggles before decoding: 1 becomes 0, so the first
    // code belongs to channel 0. Mono stays at 0.
    uint32_t ch = channels - 1;
    while (pos < sourcesize) {
        uint8_t code = in[pos++];
        if (channels == 2) {
            ch ^= 1;
        }
        if (code & 0x80) {
            switch (code & 0x7F) {
                // Repeats the last sample and lets the step shrink.
                case 0:
                    if (index[ch] != 0) {
                        --index[ch];
                    }
                    if (written + 2 > destsize) {
                        return written;
                    }
                    QStoreU16(out + written, static_cast<uint16_t>(sample[ch]));
                    written += 2;
                    break;
                case 1:
                    index[ch] = index[ch] + 8 > 88 ? 88 : index[ch] + 8;
                    // No sample was written, so the toggle is undone and the next byte serves the
                    // same channel.
                    if (channels == 2) {
                        ch ^= 1;
                    }
                    break;
                case 2:
                    index[ch] = index[ch] - 8 < 0 ? 0 : index[ch] - 8;
                    if (channels == 2) {
                        ch ^= 1;
                    }
                    break;
                // Other commands write nothing, but in stereo the toggle stands and the channel's
                // turn passes.
                default: break;
            }
            continue;
        }
        int32_t step = g_imaStepTable[index[ch]];
        // With step 494, shift 2 and code 0x03 the delta is 123 + 494 + 247 = 864; the index then
        // goes from 44 to 48, a step of 724.
        int32_t delta = static_cast<int32_t>(QShr32(static_cast<uint32_t>(step), shift));
        for (uint32_t bit = 0; bit < 6; ++bit) {
            if (code & (1u << bit)) {
                delta += step >> bit;
            }
        }
        int32_t s = sample[ch];
        // Bit 6 is the sign. The delta is not negative, so each direction needs just one limit.
        if (code & 0x40) {
            s = s - delta < -32768 ? -32768 : s - delta;
        } else {
            s = s + delta > 32767 ? 32767 : s + delta;
        }
        sample[ch] = s;
        if (written + 2 > destsize) {
            return written;
        }
        QStoreU16(out + written, static_cast<uint16_t>(s));
        written += 2;
        // Adjusted after the sample, so the new step applies from this channel's next code. Bit 5
        // shapes the delta but not the index.
        index[ch] = ClampIndex(index[ch] + g_imaIndexAdjust[code & 0x1F]);
    }
    return written;
}

/// The mono ADPCM method.
int ImaAdpcmMonoDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                           const char* /*archivename*/) {
    *destsize = ImaAdpcmDecompress(dest, *destsize, source, sourcesize, 1);
    // The result is 1 even if nothing was decoded; only a zero size shows that.
    return 1;
}

/// The stereo ADPCM method.
int ImaAdpcmStereoDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                             const char* /*archivename*/) {
    *destsize = ImaAdpcmDecompress(dest, *destsize, source, sourcesize, 2);
    return 1;
}
