// Software decoding against copying the decoded bytes: a 512 x 512 DXT1
// image to ARGB 8888. A 512 x 512 palette image dithered to ARGB 4444
// against the floor of any palette decoder: looking each pixel's colour up
// and packing it with its alpha, without spreading the error.
// Beside the limit, DXT1/3/5 decoding against the decompressor a user would
// otherwise pick (libsquish, linked into this benchmark only).

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"
#include "textures/Textures.h"

#ifdef CLIENT_BENCH_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

constexpr uint32_t kSide = 512;

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

struct Images {
    std::vector<uint8_t> dxt1;
    std::vector<uint8_t> dxt35;  // one byte per pixel: DXT3 and DXT5 blocks
    std::vector<uint32_t> decoded;
    std::vector<uint8_t> ztx;
    std::vector<uint16_t> dithered;
    std::vector<uint8_t> copy;
};

Images& Data() {
    static Images d = [] {
        Images im;
        uint32_t seed = 7;
        im.dxt1.resize(kSide * kSide / 2);
        for (auto& b : im.dxt1) {
            b = uint8_t(Next(seed));
        }
        im.dxt35.resize(kSide * kSide);
        for (auto& b : im.dxt35) {
            b = uint8_t(Next(seed));
        }
        im.decoded.resize(kSide * kSide);
        // A palette file: header, palette, indices and an 8-bit alpha plane.
        uint32_t n = kSide * kSide;
        im.ztx.assign(ZTX_HEADER_SIZE + 2 * n, 0);
        std::memcpy(im.ztx.data(), "ZTX2", 4);
        QStoreU32(im.ztx.data() + 4, 1);
        im.ztx[8] = ZTX_COMPRESSION_PALETTE;
        im.ztx[9] = 8;
        im.ztx[10] = PIXEL_PALETTE;
        QStoreU32(im.ztx.data() + 12, kSide);
        QStoreU32(im.ztx.data() + 16, kSide);
        QStoreU32(im.ztx.data() + 20, ZTX_HEADER_SIZE);
        QStoreU32(im.ztx.data() + 84, 2 * n);
        for (uint32_t i = 148; i < ZTX_HEADER_SIZE + 2 * n; ++i) {
            im.ztx[i] = uint8_t(Next(seed));
        }
        im.dithered.resize(n);
        im.copy.resize(kSide * kSide * 4);
        return im;
    }();
    return d;
}

void DxtOurs(benchmark::State& state) {
    Images& d = Data();
    NVeltrax::C2iVector size;
    size.x = size.y = int32_t(kSide);
    for (auto _ : state) {
        Blit(size, BlitAlpha_None, d.dxt1.data(), CalcRowStride(BlitFormat_Dxt1, kSide), BlitFormat_Dxt1,
             d.decoded.data(), kSide * 4, BlitFormat_Argb8888);
        benchmark::DoNotOptimize(d.decoded.data());
        benchmark::ClobberMemory();
    }
}

void DxtCopy(benchmark::State& state) {
    Images& d = Data();
    for (auto _ : state) {
        std::memcpy(d.copy.data(), d.decoded.data(), kSide * kSide * 4);
        benchmark::DoNotOptimize(d.copy.data());
        benchmark::ClobberMemory();
    }
}

void PaletteOurs(benchmark::State& state) {
    Images& d = Data();
    CZTXFile ztx;
    ztx.Source(d.ztx.data(), uint32_t(d.ztx.size()));
    for (auto _ : state) {
        ztx.Lock2(PIXEL_ARGB4444, 0, d.dithered.data(), uint32_t(d.dithered.size() * 2));
        benchmark::DoNotOptimize(d.dithered.data());
        benchmark::ClobberMemory();
    }
}

void PaletteLookup(benchmark::State& state) {
    Images& d = Data();
    const uint32_t n = kSide * kSide;
    const uint8_t* palette = d.ztx.data() + 148;  // blue, green, red, unused
    const uint8_t* indices = d.ztx.data() + ZTX_HEADER_SIZE;
    const uint8_t* alpha = indices + n;
    uint16_t* out = reinterpret_cast<uint16_t*>(d.copy.data());
    for (auto _ : state) {
        uint16_t packed[256];
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t* entry = palette + 4 * i;
            packed[i] = uint16_t((entry[2] >> 4) << 8 | (entry[1] >> 4) << 4 | entry[0] >> 4);
        }
        for (uint32_t k = 0; k < n; ++k) {
            out[k] = uint16_t(packed[indices[k]] | (alpha[k] >> 4) << 12);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// Decodes the whole image of one DXT format to ARGB 8888.
void DxtDecodeOurs(BlitFormat format) {
    Images& d = Data();
    NVeltrax::C2iVector size;
    size.x = size.y = int32_t(kSide);
    const uint8_t* blocks = format == BlitFormat_Dxt1 ? d.dxt1.data() : d.dxt35.data();
    Blit(size, BlitAlpha_None, blocks, CalcRowStride(format, kSide), format, d.decoded.data(), kSide * 4,
         BlitFormat_Argb8888);
    benchmark::DoNotOptimize(d.decoded.data());
    benchmark::ClobberMemory();
}

// The same image through libsquish's block decompressor (RGBA 8888 out),
// each 4 x 4 block copied into its place in the image rows as the library's
// image function does. That function spreads the blocks over OpenMP threads,
// which would measure the machine's idle cores rather than the decoder; on
// one thread both sides do the same work.
void DxtDecodeSquish(BlitFormat format) {
#ifdef CLIENT_BENCH_HAVE_SQUISH
    Images& d = Data();
    const uint8_t* blocks = format == BlitFormat_Dxt1 ? d.dxt1.data() : d.dxt35.data();
    int flags = format == BlitFormat_Dxt1 ? squish::kDxt1 : format == BlitFormat_Dxt3 ? squish::kDxt3 : squish::kDxt5;
    size_t blockBytes = format == BlitFormat_Dxt1 ? 8 : 16;
    auto* out = reinterpret_cast<squish::u8*>(d.copy.data());
    const uint8_t* block = blocks;
    for (uint32_t by = 0; by < kSide; by += 4) {
        for (uint32_t bx = 0; bx < kSide; bx += 4) {
            squish::u8 rgba[64];
            squish::Decompress(rgba, block, flags);
            for (uint32_t y = 0; y < 4; ++y) {
                std::memcpy(out + (size_t(by + y) * kSide + bx) * 4, rgba + 16 * y, 16);
            }
            block += blockBytes;
        }
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
#else
    (void)format;  // no reference steps: the line fails as not measured
#endif
}

// Each step decodes the whole image eight times on one side, the two sides
// taking turns at every step on the process's CPU after one untimed step of
// each (the images made, both outputs paged in); the line is the median
// over the steps of ours / reference. As runs of half a second apart, the
// two sides met different loads from the other processes sharing the
// caches, and a line near its target crossed it from one run to the next.
constexpr int kDecodesPerStep = 8;

void DxtStep(BlitFormat format, bool ours) {
    for (int i = 0; i < kDecodesPerStep; ++i) {
        if (ours) {
            DxtDecodeOurs(format);
        } else {
            DxtDecodeSquish(format);
        }
    }
}

}  // namespace

CLIENT_BENCH_PAIR("textures/dxt1_decode", 8.0, DxtOurs, DxtCopy);
// Our DXT1, DXT3 and DXT5 decoding of the whole image against libsquish's
// of the same blocks into an image of the same size.
CLIENT_BENCH_PAIR_INTERLEAVED(
    "textures/dxt1_peer", 1.0, 24, 2, [](int) { DxtStep(BlitFormat_Dxt1, true); },
    [](int) { DxtStep(BlitFormat_Dxt1, false); }, BenchClock::ProcessCpu);
CLIENT_BENCH_PAIR_INTERLEAVED(
    "textures/dxt3_peer", 1.0, 24, 2, [](int) { DxtStep(BlitFormat_Dxt3, true); },
    [](int) { DxtStep(BlitFormat_Dxt3, false); }, BenchClock::ProcessCpu);
CLIENT_BENCH_PAIR_INTERLEAVED(
    "textures/dxt5_peer", 1.0, 24, 2, [](int) { DxtStep(BlitFormat_Dxt5, true); },
    [](int) { DxtStep(BlitFormat_Dxt5, false); }, BenchClock::ProcessCpu);
CLIENT_BENCH_PAIR_MEDIAN("textures/palette_dither", 3.0, 5, PaletteOurs, PaletteLookup);
