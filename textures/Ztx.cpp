#include "textures/Ztx.h"

#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Blit.h"

using NVeltrax::C2iVector;

namespace {

const uint8_t s_eightBitAlphaLookup[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const uint8_t s_oneBitAlphaLookup[2] = {0x00, 0xFF};
const uint16_t s_oneBitAlphaShort[2] = {0x0000, 0xF000};

constexpr uint32_t kDitherMaxWidth = 1024;

// The file image of the last Open: one grow-only buffer for every reader.
uint8_t* s_fileImage = nullptr;
uint32_t s_fileImageCapacity = 0;

// Alpha of pixel k from the plane of the given depth (0..255 scale for 8,
// raw bit or nibble for 1 and 4).
uint32_t PlaneAlpha(const uint8_t* plane, uint32_t depth, uint32_t k) {
    switch (depth) {
        case 1: return (plane[k >> 3] >> (k & 7)) & 1;
        case 4: return (plane[k >> 1] >> ((k & 1) * 4)) & 0xF;
        case 8: return plane[k];
        default: return 0;
    }
}

// Error-diffusion quantisation of palette colours into 16-bit words: each
// channel v = colour * 65536 + (error >> 4) is rounded to k bits, q = (v +
// 2^(23 - k)) with the low 24 - k bits cleared, value q >> (24 - k) clamped,
// and e = v - q spread 7, 5, 3, 1 sixteenths right, below-left, below and
// below-right; alpha bits are left 0.
//
// The loop works on an exact rewrite of that rule. With s = 24 - k, B =
// 2^(s - 1) and t = e + B (the low s bits of v + B), every error lies in
// [-B, B), so the sum of the weights times (e + B) never goes negative and
// u = v + B = (colour * 2^20 + S + 7 t_left) >> 4, where S = t_belowRight' +
// 3 t_below' + 5 t_belowLeft' of the row above (missing neighbours count as
// t = B, e = 0). Then t = u & (2^s - 1), the channel value is u >> s, at most
// 2^k, so the clamp is value - (value >> k), a minimum with 2^k - 1. The
// three channels run side by side in the lanes of one vector, and S
// overwrites its row in place.
using DitherLanes = int32_t __attribute__((vector_size(16)));  // red, green, blue, unused

//
// Eight rows at a time run as a wavefront: lane r of a vector is row y0 + r,
// which works two pixels behind the row above it, so that every lane's
// sums are complete when it needs them (pixel x of a row needs x + 1 of the
// row above). One vector holds one channel of the eight rows; the sums of a
// row are the lane above's t values of the last three steps, shifted down
// one lane, and lane 0 reads the rows above the band from lane 7 of the
// sums the band above kept step by step. Neighbours outside the image count
// as t = B, as in the row loop, which takes the rows that do not fill a band.
//
// Only the arithmetic runs step by step: the band's colours are laid out
// in the wavefront's order (step j's vector holds pixel j - 2r of row r)
// a block of eight steps ahead, and the words of eight steps are turned
// back into one run of eight pixels per row, the alpha plane's bits ORed
// in, and stored a run at a time. The words go to byte addresses: a level of a 2565 chain follows a
// level of 2 n + n / 4 bytes and may start at an odd address.
using DitherRows = uint32_t __attribute__((vector_size(32)));  // one channel of eight rows
using DitherMask = int32_t __attribute__((vector_size(32)));
using DitherRun = uint16_t __attribute__((vector_size(16)));     // eight words of one row
using DitherRunAlpha = uint8_t __attribute__((vector_size(8)));  // their 8-bit alpha values

#if defined(__clang__)
#define DITHER_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define DITHER_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, DitherMask{__VA_ARGS__})
#endif

constexpr uint32_t kDitherBandRows = 8;
// Steps of a band: lane 7 runs 14 pixels behind lane 0.
constexpr int32_t kDitherLag = 2 * (kDitherBandRows - 1);
constexpr uint32_t kDitherSteps = kDitherMaxWidth + kDitherLag + 1;

// The sums each step of a band gives the lanes below, per channel; lane 7's
// are the next band's, which reads step j + 15's at its step j.
struct DitherSums {
    DitherRows r, g, b;
};

// The colour words of a band in step order, and the sums of its steps.
alignas(32) DitherRows s_ditherColors[kDitherSteps];
// One more entry of sums than steps: the last step's lane 0 reads 32 bytes
// from its blue lane 7.
alignas(32) DitherSums s_ditherSums[kDitherSteps + 1];

// The state of a band between steps, per channel: t of the last step, 7 t
// of it (seven), t2 + 3 t1 of the two before (part) and the sums of the
// last step (w).
struct DitherBandState {
    DitherRows t1R, t1G, t1B, sevenR, sevenG, sevenB, partR, partG, partB, wR, wG, wB;
};

// One step j of a band: lane r works on pixel x = j - 2r of its row, and
// the step's eight words come back in `words`, one per lane. With kFull
// every lane is inside its row (14 <= j < width), so no lane needs its
// neighbours forced to B.
template <bool kFull, int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift>
__attribute__((always_inline)) inline void DitherBandStep(DitherBandState& st, int32_t j, uint32_t width,
                                                          DitherRows& words) {
    constexpr uint32_t sR = 24 - kR, sG = 24 - kG, sB = 24 - kB;
    constexpr uint32_t kColor = 0x0FF00000u;
    const DitherRows lowR = DitherRows{} + ((1u << sR) - 1), lowG = DitherRows{} + ((1u << sG) - 1),
                     lowB = DitherRows{} + ((1u << sB) - 1);
    const DitherRows halfR = DitherRows{} + (1u << (sR - 1)), halfG = DitherRows{} + (1u << (sG - 1)),
                     halfB = DitherRows{} + (1u << (sB - 1));
    const int32_t w = int32_t(width);
    // The colour words hold red, green and blue at bits 20, 12 and 0.
    const DitherRows word = s_ditherColors[j];
    const DitherRows colorR = word & kColor, colorG = (word << 8) & kColor, colorB = word << 20;
    // Lane 0 reads the band above from lane 0 of `first`: the 32 bytes from
    // lane 7 of its sums.
    DitherRows firstR = halfR * 9, firstG = halfG * 9, firstB = halfB * 9;
    if (kFull || j < w) {
        const DitherSums& above = s_ditherSums[j + kDitherLag + 1];
        constexpr size_t kLast = 4 * (kDitherBandRows - 1);
        std::memcpy(&firstR, reinterpret_cast<const uint8_t*>(&above.r) + kLast, sizeof firstR);
        std::memcpy(&firstG, reinterpret_cast<const uint8_t*>(&above.g) + kLast, sizeof firstG);
        std::memcpy(&firstB, reinterpret_cast<const uint8_t*>(&above.b) + kLast, sizeof firstB);
    }
    DitherRows keep = DitherRows{} - 1;
    if (!kFull) {
        const DitherMask lag = {0, 2, 4, 6, 8, 10, 12, 14};
        const DitherMask x = j - lag;
        keep = DitherRows((x >= 0) & (x < w));
    }
    // u = (colour + 7 t_left + S) >> 4; t = u's low bits (B off the image).
#define DITHER_CHANNEL(c)                                                                            \
    const DitherRows u##c =                                                                          \
        ((color##c + st.seven##c) + DITHER_SHUFFLE(st.w##c, first##c, 8, 0, 1, 2, 3, 4, 5, 6)) >> 4; \
    DitherRows t##c = u##c & low##c;                                                                 \
    if (!kFull) {                                                                                    \
        t##c = (t##c & keep) | (half##c & ~keep);                                                    \
    }                                                                                                \
    const DitherRows two##c = t##c << 1, three##c = t##c + two##c, five##c = three##c + two##c;      \
    st.w##c = st.part##c + five##c;                                                                  \
    st.part##c = st.t1##c + three##c;                                                                \
    st.seven##c = five##c + two##c;                                                                  \
    st.t1##c = t##c;
    DITHER_CHANNEL(R)
    DITHER_CHANNEL(G)
    DITHER_CHANNEL(B)
#undef DITHER_CHANNEL
    s_ditherSums[j] = DitherSums{st.wR, st.wG, st.wB};
    DitherRows vR = uR >> sR, vG = uG >> sG, vB = uB >> sB;
    const DitherRows topR = DitherRows{} + ((1u << kR) - 1), topG = DitherRows{} + ((1u << kG) - 1),
                     topB = DitherRows{} + ((1u << kB) - 1);
    vR = vR > topR ? topR : vR;
    vG = vG > topG ? topG : vG;
    vB = vB > topB ? topB : vB;
    words = (vR << kRShift) | (vG << kGShift) | vB;
}

// The alpha bits of one word from an 8-bit alpha plane: (a >> kDown) << kUp.
template <uint32_t kDown, uint32_t kUp>
inline uint32_t DitherAlphaBits(uint32_t a) {
    return (a >> kDown) << kUp;
}

// Stores the words of one step that lie inside their rows, with their
// alpha bits when there is a plane.
template <uint32_t kDown, uint32_t kUp>
__attribute__((always_inline)) inline void DitherStoreStep(uint8_t* dst, const uint8_t* plane, const DitherRows& words,
                                                           int32_t j, uint32_t width) {
    for (uint32_t r = 0; r < kDitherBandRows; ++r) {
        const int32_t x = j - int32_t(2 * r);
        if (x >= 0 && x < int32_t(width)) {
            const size_t k = size_t(r) * width + uint32_t(x);
            const uint32_t alpha = plane ? DitherAlphaBits<kDown, kUp>(plane[k]) : 0;
            QStoreU16(dst + 2 * k, uint16_t(words[r] | alpha));
        }
    }
}

// Stores the words of eight full steps from j: row r's run holds its
// pixels j - 2r to j - 2r + 7. The steps come in pairs, the words of step
// j + 2m + 1 in the high halves of pairs[m], and two rounds of
// interleaving give each 128-bit half one row's run.
template <uint32_t kDown, uint32_t kUp>
__attribute__((always_inline)) inline void DitherStoreRuns(uint8_t* dst, const uint8_t* plane, const DitherRows* pairs,
                                                           int32_t j, uint32_t width) {
    const DitherRows q0 = pairs[0], q1 = pairs[1], q2 = pairs[2], q3 = pairs[3];
    const DitherRows a = DITHER_SHUFFLE(q0, q1, 0, 8, 1, 9, 4, 12, 5, 13);
    const DitherRows b = DITHER_SHUFFLE(q0, q1, 2, 10, 3, 11, 6, 14, 7, 15);
    const DitherRows c = DITHER_SHUFFLE(q2, q3, 0, 8, 1, 9, 4, 12, 5, 13);
    const DitherRows d = DITHER_SHUFFLE(q2, q3, 2, 10, 3, 11, 6, 14, 7, 15);
    const DitherRows runs[4] = {
        DITHER_SHUFFLE(a, c, 0, 1, 8, 9, 4, 5, 12, 13),    // rows 0 and 4
        DITHER_SHUFFLE(a, c, 2, 3, 10, 11, 6, 7, 14, 15),  // rows 1 and 5
        DITHER_SHUFFLE(b, d, 0, 1, 8, 9, 4, 5, 12, 13),    // rows 2 and 6
        DITHER_SHUFFLE(b, d, 2, 3, 10, 11, 6, 7, 14, 15),  // rows 3 and 7
    };
    for (uint32_t r = 0; r < kDitherBandRows; ++r) {
        DitherRun run;
        std::memcpy(&run, reinterpret_cast<const uint8_t*>(&runs[r & 3]) + 16 * (r >> 2), sizeof run);
        const size_t k = size_t(r) * width + uint32_t(j - int32_t(2 * r));
        if (plane) {
            DitherRunAlpha alpha;
            std::memcpy(&alpha, plane + k, sizeof alpha);
            run |= (__builtin_convertvector(alpha, DitherRun) >> kDown) << kUp;
        }
        std::memcpy(dst + 2 * k, &run, sizeof run);
    }
}

// Lays out the colour words of steps [from, to): step j's lane r is pixel
// j - 2r of row r, where that pixel is in its row (the other lanes are
// masked in the steps).
__attribute__((always_inline)) inline void DitherLayColors(const uint8_t* indices, const uint32_t* palette,
                                                           uint32_t width, int32_t from, int32_t to) {
    for (uint32_t r = 0; r < kDitherBandRows; ++r) {
        const uint8_t* row = indices + size_t(r) * width;
        const int32_t lag = int32_t(2 * r);
        const int32_t begin = from - lag < 0 ? 0 : from - lag;
        const int32_t end = to - lag > int32_t(width) ? int32_t(width) : to - lag;
        for (int32_t x = begin; x < end; ++x) {
            s_ditherColors[x + lag][r] = palette[row[x]];
        }
    }
}

template <int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kDown, uint32_t kUp>
__attribute__((always_inline)) inline void DitherBandBody(uint8_t* dst, const uint8_t* indices, const uint8_t* plane,
                                                          const uint32_t* palette, uint32_t width) {
    const int32_t w = int32_t(width);
    const int32_t steps = w + kDitherLag + 1;
    constexpr uint32_t hR = 1u << (23 - kR), hG = 1u << (23 - kG), hB = 1u << (23 - kB);
    DitherBandState st;
    st.t1R = DitherRows{} + hR;
    st.t1G = DitherRows{} + hG;
    st.t1B = DitherRows{} + hB;
    st.sevenR = st.t1R * 7;
    st.sevenG = st.t1G * 7;
    st.sevenB = st.t1B * 7;
    st.partR = st.t1R * 4;
    st.partG = st.t1G * 4;
    st.partB = st.t1B * 4;
    st.wR = st.t1R * 9;
    st.wG = st.t1G * 9;
    st.wB = st.t1B * 9;
    int32_t laid = steps < kDitherLag + 8 ? steps : kDitherLag + 8;
    DitherLayColors(indices, palette, width, 0, laid);
    int32_t j = 0;
    for (; j < kDitherLag && j < steps; ++j) {
        DitherRows words;
        DitherBandStep<false, kR, kG, kB, kRShift, kGShift>(st, j, width, words);
        DitherStoreStep<kDown, kUp>(dst, plane, words, j, width);
    }
    // Every lane inside its row: eight steps at a time, each laying out the
    // colours of the step eight ahead while the full steps last. Row r's
    // pixel of step j + 8 is at ahead + r * (width - 2).
    const size_t down = width - 2, down3 = 3 * down;
    for (; j + 8 <= w; j += 8) {
        DitherRows pairs[4];
        if (j + 16 <= w) {
            const uint8_t* ahead = indices + j + 8;
            const uint8_t* ahead4 = ahead + 4 * down;
            DitherRows* laidOut = s_ditherColors + j + 8;
#pragma GCC unroll 4
            for (int32_t i = 0; i < 8; i += 2) {
                DitherRows even, odd;
                DitherBandStep<true, kR, kG, kB, kRShift, kGShift>(st, j + i, width, even);
                DitherBandStep<true, kR, kG, kB, kRShift, kGShift>(st, j + i + 1, width, odd);
                pairs[i / 2] = even | (odd << 16);
                for (int32_t k = i; k < i + 2; ++k) {
                    DitherRows& lanes = laidOut[k];
                    lanes[0] = palette[ahead[k]];
                    lanes[1] = palette[ahead[down + k]];
                    lanes[2] = palette[ahead[2 * down + k]];
                    lanes[3] = palette[ahead[down3 + k]];
                    lanes[4] = palette[ahead4[k]];
                    lanes[5] = palette[ahead4[down + k]];
                    lanes[6] = palette[ahead4[2 * down + k]];
                    lanes[7] = palette[ahead4[down3 + k]];
                }
            }
            laid = j + 16;
        } else {
#pragma GCC unroll 4
            for (int32_t i = 0; i < 8; i += 2) {
                DitherRows even, odd;
                DitherBandStep<true, kR, kG, kB, kRShift, kGShift>(st, j + i, width, even);
                DitherBandStep<true, kR, kG, kB, kRShift, kGShift>(st, j + i + 1, width, odd);
                pairs[i / 2] = even | (odd << 16);
            }
        }
        DitherStoreRuns<kDown, kUp>(dst, plane, pairs, j, width);
    }
    DitherLayColors(indices, palette, width, laid, steps);
    for (; j < w; ++j) {
        DitherRows words;
        DitherBandStep<true, kR, kG, kB, kRShift, kGShift>(st, j, width, words);
        DitherStoreStep<kDown, kUp>(dst, plane, words, j, width);
    }
    for (; j < steps; ++j) {
        DitherRows words;
        DitherBandStep<false, kR, kG, kB, kRShift, kGShift>(st, j, width, words);
        DitherStoreStep<kDown, kUp>(dst, plane, words, j, width);
    }
}

// The band loop built for the baseline instruction set and for AVX2, whose
// 256-bit registers hold a whole vector; the choice is made once, and tests
// may turn the wide loop off.
template <int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kDown, uint32_t kUp>
void DitherBandBaseline(uint8_t* dst, const uint8_t* indices, const uint8_t* plane, const uint32_t* palette,
                        uint32_t width) {
    DitherBandBody<kR, kG, kB, kRShift, kGShift, kDown, kUp>(dst, indices, plane, palette, width);
}

#if defined(__x86_64__)
template <int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kDown, uint32_t kUp>
__attribute__((target("avx2"))) void DitherBandAvx2(uint8_t* dst, const uint8_t* indices, const uint8_t* plane,
                                                    const uint32_t* palette, uint32_t width) {
    DitherBandBody<kR, kG, kB, kRShift, kGShift, kDown, kUp>(dst, indices, plane, palette, width);
}

#endif

// Whether the bands run the AVX2 loop.
bool& DitherWide() {
#if defined(__x86_64__)
    static bool s_wide = __builtin_cpu_supports("avx2");
#else
    static bool s_wide = false;
#endif
    return s_wide;
}

template <int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kDown, uint32_t kUp>
void DitherBand(uint8_t* dst, const uint8_t* indices, const uint8_t* plane, const uint32_t* palette, uint32_t width) {
#if defined(__x86_64__)
    if (DitherWide()) {
        DitherBandAvx2<kR, kG, kB, kRShift, kGShift, kDown, kUp>(dst, indices, plane, palette, width);
        return;
    }
#endif
    DitherBandBaseline<kR, kG, kB, kRShift, kGShift, kDown, kUp>(dst, indices, plane, palette, width);
}

// Dithers a palette image into 16-bit words; with an 8-bit alpha plane each
// word gets (a >> kDown) << kUp ORed in as it is stored.
template <int32_t kR, int32_t kG, int32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kDown = 0, uint32_t kUp = 0>
void DitherPalette(uint8_t* dst, const uint8_t* indices, const uint8_t* palette, uint32_t width, uint32_t height,
                   const uint8_t* plane = nullptr) {
    constexpr int32_t sR = 24 - kR, sG = 24 - kG, sB = 24 - kB;
    static DitherLanes s_colors[256];
    static DitherLanes s_sums[kDitherMaxWidth];
    const DitherLanes low = {(1 << sR) - 1, (1 << sG) - 1, (1 << sB) - 1, 0};
    const DitherLanes half = {1 << (sR - 1), 1 << (sG - 1), 1 << (sB - 1), 0};
    static uint32_t s_words[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* entry = palette + 4 * i;
        s_colors[i] = DitherLanes{int32_t(entry[2]) << 20, int32_t(entry[1]) << 20, int32_t(entry[0]) << 20, 0};
        s_words[i] = uint32_t(entry[2]) << 20 | uint32_t(entry[1]) << 12 | uint32_t(entry[0]);
    }
    // The first row starts from zero errors: all neighbours at t = B.
    const DitherLanes none = half * 9;
    uint32_t y = 0;
    if (height >= kDitherBandRows) {
        const DitherSums noSums = {DitherRows{} + uint32_t(none[0]), DitherRows{} + uint32_t(none[1]),
                                   DitherRows{} + uint32_t(none[2])};
        for (uint32_t x = 0; x < width; ++x) {
            s_ditherSums[x + kDitherLag + 1] = noSums;
        }
        for (; y + kDitherBandRows <= height; y += kDitherBandRows) {
            const size_t at = size_t(y) * width;
            DitherBand<kR, kG, kB, kRShift, kGShift, kDown, kUp>(dst + 2 * at, indices + at,
                                                                 plane ? plane + at : nullptr, s_words, width);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const DitherSums& above = s_ditherSums[x + kDitherLag + 1];
            s_sums[x] = DitherLanes{int32_t(above.r[7]), int32_t(above.g[7]), int32_t(above.b[7]), 0};
        }
    } else {
        for (uint32_t x = 0; x < width; ++x) {
            s_sums[x] = none;
        }
    }
    auto pack = [](DitherLanes u) {
        uint32_t r = uint32_t(u[0]) >> sR;
        uint32_t g = uint32_t(u[1]) >> sG;
        uint32_t b = uint32_t(u[2]) >> sB;
        r -= r >> kR;
        g -= g >> kG;
        b -= b >> kB;
        return uint32_t((r << kRShift) | (g << kGShift) | b);
    };
    auto store = [plane](uint8_t* out, size_t k, uint32_t word) {
        const uint32_t alpha = plane ? DitherAlphaBits<kDown, kUp>(plane[k]) : 0;
        QStoreU16(out + 2 * k, uint16_t(word | alpha));
    };
    for (; y < height; ++y) {
        const size_t at = size_t(y) * width;
        const uint8_t* row = indices + at;
        // Pixel 0 has no left neighbour (t = B cancels the constant terms).
        DitherLanes prev = (s_colors[row[0]] + s_sums[0] + half * 7) >> 4;
        store(dst, at, pack(prev));
        prev &= low;
        DitherLanes prev2 = half;
        for (uint32_t x = 1; x < width; ++x) {
            // (base - t) + 8t keeps the dependency on t two operations deep.
            DitherLanes base = s_colors[row[x]] + s_sums[x];
            DitherLanes u = ((base - prev) + (prev << 3)) >> 4;
            DitherLanes t = u & low;
            s_sums[x - 1] = prev2 + prev + (prev << 1) + t + (t << 2);
            store(dst, at + x, pack(u));
            prev2 = prev;
            prev = t;
        }
        s_sums[width - 1] = prev2 + prev + (prev << 1) + half * 5;
    }
}

// ORs a 1- or 4-bit alpha plane into dithered words: `bits(a)` of each
// pixel's raw plane value (8-bit planes go in as the words are stored).
template <class Bits>
void OrAlphaPlane(uint8_t* words, const uint8_t* plane, uint32_t depth, uint32_t n, Bits bits) {
    auto orWord = [words](uint32_t k, uint32_t value) {
        uint8_t* at = words + 2 * size_t(k);
        QStoreU16(at, uint16_t(QLoadU16(at) | value));
    };
    if (depth == 4) {
        for (uint32_t k = 0; k < n; ++k) {
            orWord(k, bits((plane[k >> 1] >> ((k & 1) * 4)) & 0xF));
        }
    } else if (depth == 1) {
        for (uint32_t k = 0; k < n; ++k) {
            orWord(k, bits((plane[k >> 3] >> (k & 7)) & 1));
        }
    }
}

}  // namespace

/// Turns the 256-bit dithering loop on (where the processor has AVX2) or off.
void ZTXSetWideDither(bool on) {
#if defined(__x86_64__)
    DitherWide() = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
}

CZTXFile::CZTXFile()
    : m_magic{'Z', 'T', 'X', '2'},
      m_type(1),
      m_compression(0),
      m_alphaDepth(0),
      m_pixelFormat(2),
      m_hasMips(0),
      m_width(0),
      m_height(0),
      m_mipOffsets{},
      m_mipSizes{},
      m_palette{},
      m_inMemoryImage(nullptr),
      m_fileSize(0),
      m_levelCount(0),
      m_quality(100),
      m_lockBuffer(nullptr) {}

CZTXFile::~CZTXFile() { Close(); }

/// Reads the whole file into the shared image buffer and parses it; 0 when
/// the file cannot be opened, is empty, reads short or has a bad header.
int CZTXFile::Open(const char* fileName) {
    if (!fileName) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("filename");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    Close();
    QFile* file = nullptr;
    if (!QFile::Open(fileName, &file)) {
        return 0;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    if (size == 0 || size == 0xFFFFFFFFu) {
        QFile::Close(file);
        return 0;
    }
    if (size > s_fileImageCapacity) {
        uint32_t capacity = (size + 255) & ~255u;
        void* grown = QMemReAlloc(s_fileImage, capacity, __FILE__, __LINE__, 0);
        s_fileImage = static_cast<uint8_t*>(grown);
        s_fileImageCapacity = capacity;
    }
    uint32_t read = 0;
    int ok = QFile::Read(file, s_fileImage, size, &read, nullptr, nullptr);
    QFile::Close(file);
    if (!ok || read != size) {
        QOutputDebugString("CZTXFile::Open(): short read of %s (%u of %u bytes)\n", fileName, read, size);
        return 0;
    }
    return Source(s_fileImage, size);
}

/// Parses and checks the header; the file bytes stay the caller's.
int CZTXFile::Source(const void* fileBits, uint32_t fileSize) {
    QASSERT(fileBits);
    if (m_lockBuffer) {
        QFREE(m_lockBuffer);
        m_lockBuffer = nullptr;
    }
    m_inMemoryImage = nullptr;
    m_fileSize = 0;
    m_levelCount = 0;
    if (!fileBits || fileSize < ZTX_HEADER_SIZE) {
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(fileBits);
    std::memcpy(m_magic, p, 4);
    m_type = QLoadU32(p + 4);
    m_compression = p[8];
    m_alphaDepth = p[9];
    m_pixelFormat = p[10];
    m_hasMips = p[11];
    m_width = QLoadU32(p + 12);
    m_height = QLoadU32(p + 16);
    for (uint32_t i = 0; i < ZTX_MAX_LEVELS; ++i) {
        m_mipOffsets[i] = QLoadU32(p + 20 + 4 * i);
        m_mipSizes[i] = QLoadU32(p + 84 + 4 * i);
    }
    std::memcpy(m_palette, p + 148, sizeof m_palette);
    if (std::memcmp(m_magic, "ZTX2", 4) != 0 || m_type != 1) {
        return 0;
    }
    // Sides of any length up to 32768, so that at most 16 levels exist and
    // every level size fits 32 bits; the levels' bytes are checked against
    // the file when they are read.
    if (m_width == 0 || m_height == 0 || m_width > ZTX_MAX_SIDE || m_height > ZTX_MAX_SIDE) {
        return 0;
    }
    if (uint64_t(m_width) * m_height > ZTX_MAX_PIXELS) {
        return 0;
    }
    if (m_compression == ZTX_COMPRESSION_PALETTE && m_alphaDepth != 0 && m_alphaDepth != 1 && m_alphaDepth != 4 &&
        m_alphaDepth != 8) {
        return 0;
    }
    m_inMemoryImage = p;
    m_fileSize = fileSize;
    m_levelCount = m_hasMips ? CalcLevelCount(m_width, m_height) : 1;
    return 1;
}

/// Forgets the file image and frees a level still locked.
void CZTXFile::Close() {
    if (m_lockBuffer) {
        QFREE(m_lockBuffer);
        m_lockBuffer = nullptr;
    }
    m_inMemoryImage = nullptr;
    m_fileSize = 0;
}

/// Level 0 always; further levels only with mips and below the level count.
bool CZTXFile::LevelValid(uint32_t level) const { return level == 0 || (m_hasMips && level < m_levelCount); }

bool CZTXFile::LevelInFile(uint32_t level) const {
    if (!m_inMemoryImage || !LevelValid(level)) {
        return false;
    }
    uint32_t needed = 0;
    if (m_compression == ZTX_COMPRESSION_PALETTE) {
        needed = PaletteLevelBytes(level);
    } else if (m_compression == ZTX_COMPRESSION_DIRECT && m_pixelFormat < NUM_PIXEL_FORMATS &&
               PixelFormatToBlitFormat(PIXEL_FORMAT(m_pixelFormat)) != BlitFormat_Unknown) {
        needed = CalcLevelSize(level, m_width, m_height, PIXEL_FORMAT(m_pixelFormat));
    }
    return needed != 0 && LevelBits(level, needed) != nullptr;
}

uint32_t CZTXFile::LevelWidth(uint32_t level) const {
    uint32_t w = QShr32(m_width, level);
    return w ? w : 1;
}

uint32_t CZTXFile::LevelHeight(uint32_t level) const {
    uint32_t h = QShr32(m_height, level);
    return h ? h : 1;
}

/// Index bytes plus the alpha plane of one palette level.
uint32_t CZTXFile::PaletteLevelBytes(uint32_t level) const {
    uint64_t n = uint64_t(LevelWidth(level)) * LevelHeight(level);
    uint64_t plane = 0;
    switch (m_alphaDepth) {
        case 1: plane = (n + 7) / 8; break;
        case 4: plane = (n + 1) / 2; break;
        case 8: plane = n; break;
        default: break;
    }
    uint64_t total = n + plane;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

/// The level's bytes when its offset and `needed` bytes lie inside the file
/// and the header's own size for it covers them; else null.
const uint8_t* CZTXFile::LevelBits(uint32_t level, uint32_t needed) const {
    if (!m_inMemoryImage || level >= ZTX_MAX_LEVELS) {
        return nullptr;
    }
    uint64_t offset = m_mipOffsets[level];
    uint64_t size = m_mipSizes[level];
    if (size == 0) {
        QOutputDebugString("CZTXFile: level %u has size 0 (filesize)\n", level);
        return nullptr;
    }
    if (size < needed || offset < ZTX_HEADER_SIZE || offset + needed > m_fileSize) {
        QOutputDebugString("CZTXFile: level %u lies outside the file\n", level);
        return nullptr;
    }
    return m_inMemoryImage + offset;
}

/// Bytes and stride of a palette decode of one level.
int CZTXFile::GetFormatSize(PIXEL_FORMAT format, uint32_t level, uint32_t* bytes, uint32_t* rowStride) const {
    uint32_t w = LevelWidth(level);
    uint32_t n = w * LevelHeight(level);
    switch (format) {
        case PIXEL_ARGB8888:
            *bytes = n * 4;
            *rowStride = w * 4;
            return 1;
        case PIXEL_ARGB1555:
        case PIXEL_ARGB4444:
        case PIXEL_RGB565:
            *bytes = n * 2;
            *rowStride = w * 2;
            return 1;
        case PIXEL_ARGB2565:
            *bytes = n * 2 + (n / 4 ? n / 4 : 1);
            *rowStride = w * 2;
            return 1;
        default:
            QASSERT(0);
            *bytes = 0;
            *rowStride = 0;
            return 0;
    }
}

/// Decodes one palette level: indices, then the alpha plane.
int CZTXFile::DecompPalDither(PIXEL_FORMAT format, uint32_t level, void* dst, const uint8_t* levelBits) {
    uint32_t w = LevelWidth(level);
    uint32_t h = LevelHeight(level);
    uint32_t n = w * h;
    const uint8_t* plane = levelBits + n;
    uint32_t depth = m_alphaDepth;
    if (format == PIXEL_ARGB8888) {
        auto* out = static_cast<uint8_t*>(dst);
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t word = QLoadU32(m_palette + 4 * levelBits[k]) & 0x00FFFFFFu;
            uint32_t alpha = 0xFF;
            if (depth == 8) {
                alpha = plane[k];
            } else if (depth == 4) {
                alpha = s_eightBitAlphaLookup[PlaneAlpha(plane, 4, k)];
            } else if (depth == 1) {
                alpha = s_oneBitAlphaLookup[PlaneAlpha(plane, 1, k)];
            }
            QStoreU32(out + 4 * k, word | (alpha << 24));
        }
        return 1;
    }
    // The error rows are sized for the widest texture the client decodes.
    if (w > kDitherMaxWidth) {
        return 0;
    }
    auto* words = static_cast<uint8_t*>(dst);
    switch (format) {
        // An 8-bit alpha plane goes into the words as they are stored.
        case PIXEL_ARGB4444:
            if (depth == 8) {
                DitherPalette<4, 4, 4, 8, 4, 4, 12>(words, levelBits, m_palette, w, h, plane);
                return 1;
            }
            DitherPalette<4, 4, 4, 8, 4>(words, levelBits, m_palette, w, h);
            break;
        case PIXEL_ARGB1555:
            if (depth == 8) {
                DitherPalette<5, 5, 5, 10, 5, 7, 15>(words, levelBits, m_palette, w, h, plane);
                return 1;
            }
            DitherPalette<5, 5, 5, 10, 5>(words, levelBits, m_palette, w, h);
            break;
        case PIXEL_RGB565:
        case PIXEL_ARGB2565: DitherPalette<5, 6, 5, 11, 5>(words, levelBits, m_palette, w, h); break;
        default: return 0;
    }
    if (format == PIXEL_ARGB4444 && depth) {
        OrAlphaPlane(words, plane, depth, n,
                     [depth](uint32_t a) { return depth == 1 ? s_oneBitAlphaShort[a] : uint32_t(a << 12); });
    } else if (format == PIXEL_ARGB1555 && depth) {
        OrAlphaPlane(words, plane, depth, n, [depth](uint32_t a) { return (depth == 1 ? a : a >> 3) << 15; });
    } else if (format == PIXEL_ARGB2565 && depth) {
        uint8_t* out = words + 2 * size_t(n);
        std::memset(out, 0, n / 4 ? n / 4 : 1);
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t a = PlaneAlpha(plane, depth, k);
            uint32_t two = depth == 1 ? a * 2 : (depth == 4 ? a >> 2 : a >> 6);
            out[k >> 2] = uint8_t(out[k >> 2] | (two << (2 * (k & 3))));
        }
    }
    return 1;
}

/// Decodes one level into a caller's buffer; fails for a level the file does
/// not hold whole, an undecodable compression or an unsupported pair.
int CZTXFile::Lock2(PIXEL_FORMAT format, uint32_t level, void* dst, uint32_t bytes) {
    if (!m_inMemoryImage) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("m_inMemoryImage");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    if (!LevelValid(level) || !dst) {
        return 0;
    }
    uint32_t w = LevelWidth(level);
    uint32_t h = LevelHeight(level);
    if (m_compression == ZTX_COMPRESSION_PALETTE) {
        uint32_t need = 0, stride = 0;
        if (format != PIXEL_ARGB8888 && format != PIXEL_ARGB1555 && format != PIXEL_ARGB4444 &&
            format != PIXEL_RGB565 && format != PIXEL_ARGB2565) {
            return 0;
        }
        GetFormatSize(format, level, &need, &stride);
        const uint8_t* src = LevelBits(level, PaletteLevelBytes(level));
        if (!src || bytes < need) {
            return 0;
        }
        return DecompPalDither(format, level, dst, src);
    }
    if (m_compression == ZTX_COMPRESSION_DIRECT) {
        uint32_t srcBlit = m_pixelFormat < NUM_PIXEL_FORMATS ? PixelFormatToBlitFormat(PIXEL_FORMAT(m_pixelFormat))
                                                             : BlitFormat_Unknown;
        uint32_t dstBlit = PixelFormatToBlitFormat(format);
        if (srcBlit == BlitFormat_Unknown || dstBlit == BlitFormat_Unknown ||
            !BlitSupported(BlitFormat(srcBlit), BlitFormat(dstBlit), BlitAlpha_None)) {
            return 0;
        }
        uint32_t srcBytes = CalcLevelSize(level, m_width, m_height, PIXEL_FORMAT(m_pixelFormat));
        const uint8_t* src = LevelBits(level, srcBytes);
        uint32_t need = CalcLevelSize(level, m_width, m_height, format);
        if (!src || bytes < need) {
            return 0;
        }
        C2iVector size;
        size.x = int32_t(w);
        size.y = int32_t(h);
        Blit(size, BlitAlpha_None, src, CalcRowStride(BlitFormat(srcBlit), w), BlitFormat(srcBlit), dst,
             CalcRowStride(BlitFormat(dstBlit), w), BlitFormat(dstBlit));
        return 1;
    }
    QOutputDebugString("JPEG decompresion not enabled\n");
    return 0;
}

/// Fills a chain from `baseLevel` down; DXT levels may point into the file.
int CZTXFile::LockChain2(PIXEL_FORMAT format, MipBits*& chain, uint32_t baseLevel, int allowInPlace) {
    if (!m_inMemoryImage || !LevelValid(baseLevel)) {
        return 0;
    }
    uint32_t bw = LevelWidth(baseLevel);
    uint32_t bh = LevelHeight(baseLevel);
    uint32_t chainLevels = CalcLevelCount(bw, bh);
    bool isDxt = format == PIXEL_DXT1 || format == PIXEL_DXT3 || format == PIXEL_DXT5;
    bool inPlace = false;
    if (!chain) {
        chain = MippedImgAllocA(format, bw, bh, __FILE__, __LINE__);
    } else {
        inPlace = allowInPlace && m_compression == ZTX_COMPRESSION_DIRECT && isDxt;
        if (!inPlace) {
            MippedImgSet(format, bw, bh, chain);
        }
    }
    int ok = 1;
    if (inPlace) {
        // The caller asks for the file's own DXT format; the two are not
        // compared, and every level is checked to lie inside the file at the
        // requested format's size.
        const uint8_t* last = nullptr;
        for (uint32_t i = 0; ok && i < chainLevels; ++i) {
            uint32_t level = baseLevel + i;
            if (level < m_levelCount) {
                last = LevelBits(level, CalcLevelSize(level, m_width, m_height, format));
                if (!last) {
                    ok = 0;
                    break;
                }
            }
            // Levels the file does not hold reuse its smallest one, which is
            // larger than any level below it, so reads stay inside the file.
            MipLevel(chain, i) = const_cast<uint8_t*>(last);
        }
    } else {
        for (uint32_t level = baseLevel; ok && level < m_levelCount; ++level) {
            uint32_t i = level - baseLevel;
            ok = Lock2(format, level, MipLevel(chain, i), CalcLevelSize(i, bw, bh, format));
        }
    }
    m_inMemoryImage = nullptr;
    return ok;
}

/// Decodes one level into a new block, or for DXT levels of direct images
/// points into the file; the block is the lock buffer until Unlock.
int CZTXFile::Lock(PIXEL_FORMAT format, uint32_t level, void** pixels, uint32_t* size) {
    if (!m_inMemoryImage) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("m_inMemoryImage");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    m_lockBuffer = nullptr;
    if (!LevelValid(level)) {
        return 0;
    }
    bool isDxt = format == PIXEL_DXT1 || format == PIXEL_DXT3 || format == PIXEL_DXT5;
    if (m_compression == ZTX_COMPRESSION_DIRECT && isDxt) {
        // Not compared with the file's format (the caller asks for that one);
        // the level must lie inside the file at the requested size.
        uint32_t bytes = CalcLevelSize(level, m_width, m_height, format);
        const uint8_t* src = LevelBits(level, bytes);
        if (!src) {
            return 0;
        }
        *pixels = const_cast<uint8_t*>(src);
        if (size) {
            *size = bytes;
        }
        return 1;
    }
    uint32_t bytes = 0, stride = 0;
    if (m_compression == ZTX_COMPRESSION_PALETTE) {
        if (format != PIXEL_ARGB8888 && format != PIXEL_ARGB1555 && format != PIXEL_ARGB4444 &&
            format != PIXEL_RGB565 && format != PIXEL_ARGB2565) {
            return 0;
        }
        GetFormatSize(format, level, &bytes, &stride);
    } else if (format >= PIXEL_ARGB8888 && format <= PIXEL_RGB565) {
        bytes = CalcLevelSize(level, m_width, m_height, format);
    } else {
        return 0;
    }
    void* block = QALLOC(bytes);
    if (!Lock2(format, level, block, bytes)) {
        QFREE(block);
        return 0;
    }
    m_lockBuffer = block;
    *pixels = block;
    if (size) {
        *size = bytes;
    }
    return 1;
}

/// Frees the block of the last Lock; returns whether the level exists.
int CZTXFile::Unlock(uint32_t level) {
    if (m_lockBuffer) {
        QFREE(m_lockBuffer);
        m_lockBuffer = nullptr;
    }
    return LevelValid(level) ? 1 : 0;
}

/// Every level from `baseLevel` decoded through Lock and copied into the chain.
int CZTXFile::LockChain(PIXEL_FORMAT format, MipBits*& chain, uint32_t baseLevel) {
    if (!m_inMemoryImage || !LevelValid(baseLevel)) {
        return 0;
    }
    uint32_t bw = LevelWidth(baseLevel);
    uint32_t bh = LevelHeight(baseLevel);
    if (!chain) {
        chain = MippedImgAllocA(format, bw, bh, __FILE__, __LINE__);
    } else {
        MippedImgSet(format, bw, bh, chain);
    }
    for (uint32_t level = baseLevel; level < m_levelCount; ++level) {
        void* pixels = nullptr;
        if (!Lock(format, level, &pixels, nullptr)) {
            return 0;
        }
        std::memcpy(MipLevel(chain, level - baseLevel), pixels, CalcLevelSize(level - baseLevel, bw, bh, format));
        Unlock(level);
    }
    return 1;
}

/// The format choice table of ZTX images.
int GetTextureFormats(PIXEL_FORMAT* pixelFormat, BlitFormat* deviceFormat, uint32_t filePixelFormat,
                      uint32_t alphaDepth, bool dxtSupported) {
    PIXEL_FORMAT pf = PIXEL_ARGB8888;
    BlitFormat df = BlitFormat_Argb8888;
    switch (filePixelFormat) {
        case PIXEL_DXT1:
            if (dxtSupported) {
                pf = PIXEL_DXT1;
                df = BlitFormat_Dxt1;
            } else if (alphaDepth == 0) {
                pf = PIXEL_RGB565;
                df = BlitFormat_Rgb565;
            } else {
                pf = PIXEL_ARGB1555;
                df = BlitFormat_Argb1555;
            }
            break;
        case PIXEL_DXT3:
            pf = dxtSupported ? PIXEL_DXT3 : PIXEL_ARGB4444;
            df = dxtSupported ? BlitFormat_Dxt3 : BlitFormat_Argb4444;
            break;
        case PIXEL_DXT5:
            pf = dxtSupported ? PIXEL_DXT5 : PIXEL_ARGB4444;
            df = dxtSupported ? BlitFormat_Dxt5 : BlitFormat_Argb4444;
            break;
        // Uncompressed and palette images are handed over as ARGB 8888 and
        // stored in the device format that keeps their alpha. Direct 16-bit
        // images have no widening converter: their levels fail to decode.
        case PIXEL_ARGB8888: break;
        case PIXEL_ARGB1555: df = BlitFormat_Argb1555; break;
        case PIXEL_ARGB4444: df = BlitFormat_Argb4444; break;
        case PIXEL_RGB565: df = BlitFormat_Rgb565; break;
        case PIXEL_PALETTE:
            df = alphaDepth == 0   ? BlitFormat_Rgb565
                 : alphaDepth == 1 ? BlitFormat_Argb1555
                 : alphaDepth == 4 ? BlitFormat_Argb4444
                                   : BlitFormat_Argb8888;
            break;
        // Formats 6 and above 8 have no pair: such files fail as bad decodes.
        default: return 0;
    }
    *pixelFormat = pf;
    *deviceFormat = df;
    return 1;
}
