// Software decoding of S3TC blocks. DXT1 and DXT3 follow the client's rules
// for widening channels (low bits zero: 5-bit 31 becomes 248, 6-bit 63
// becomes 252) and DXT3's alpha nibble times 16. DXT5 is decoded so that a
// device without S3TC still shows such images: its colour block like DXT3's,
// its alpha block per the published eight- and six-value interpolation.
//
// Each block's four colours are packed into target words once; its pixels
// then pick a word by index (and OR in their alpha bits) a row of four at a
// time, written straight into the destination rows.

#include "textures/Blit.h"

#include <cstring>

#include "base/Quarn.h"

using NVeltrax::C2iVector;

namespace {

// Thirds in 8.8 fixed point: (twoThirds[a] + oneThird[b]) >> 8 is
// floor((2a + b) / 3) for every pair of channel values.
struct DxtTables {
    uint16_t oneThird5[32], twoThirds5[32], oneThird6[64], twoThirds6[64];
    DxtTables() {
        for (uint32_t v = 0; v < 32; ++v) {
            oneThird5[v] = uint16_t((v * 256) / 3 + 1);
            twoThirds5[v] = uint16_t((v * 512) / 3 + 1);
        }
        for (uint32_t v = 0; v < 64; ++v) {
            oneThird6[v] = uint16_t((v * 256) / 3 + 1);
            twoThirds6[v] = uint16_t((v * 512) / 3 + 1);
        }
    }
};
const DxtTables s_tables;

// Target pixel types. Color packs 5/6/5 channels without alpha bits; Opaque
// adds the opaque alpha of the DXT1 targets (their transparent entry is the
// all-zero word); Alpha8 places an 8-bit alpha for DXT3 and DXT5.
struct To565 {
    using Pixel = uint16_t;
    static uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return (r << 11) | (g << 5) | b; }
};
struct To1555 {
    using Pixel = uint16_t;
    static uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return 0x8000 | (r << 10) | ((g >> 1) << 5) | b; }
};
struct To8888 {
    using Pixel = uint32_t;
    static uint32_t Color(uint32_t r, uint32_t g, uint32_t b) { return (r << 19) | (g << 10) | (b << 3); }
    static uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | Color(r, g, b); }
    static uint32_t Alpha8(uint32_t a8) { return a8 << 24; }
};
struct To4444 {
    using Pixel = uint16_t;
    static uint32_t Color(uint32_t r, uint32_t g, uint32_t b) { return ((r >> 1) << 8) | ((g >> 2) << 4) | (b >> 1); }
    static uint32_t Alpha8(uint32_t a8) { return (a8 >> 4) << 12; }
};

// The 5/6/5 channels of a colour block's end points and its two
// interpolated four-colour entries (2a + b) / 3 and (a + 2b) / 3.
struct Endpoints {
    uint32_t c0, c1;
    uint32_t r0, g0, b0, r1, g1, b1;
    uint32_t r2, g2, b2, r3, g3, b3;
    explicit Endpoints(const uint8_t* colorBlock) {
        c0 = QLoadU16(colorBlock);
        c1 = QLoadU16(colorBlock + 2);
        r0 = c0 >> 11, g0 = (c0 >> 5) & 0x3F, b0 = c0 & 0x1F;
        r1 = c1 >> 11, g1 = (c1 >> 5) & 0x3F, b1 = c1 & 0x1F;
        const DxtTables& t = s_tables;
        r2 = uint32_t(t.twoThirds5[r0] + t.oneThird5[r1]) >> 8;
        g2 = uint32_t(t.twoThirds6[g0] + t.oneThird6[g1]) >> 8;
        b2 = uint32_t(t.twoThirds5[b0] + t.oneThird5[b1]) >> 8;
        r3 = uint32_t(t.oneThird5[r0] + t.twoThirds5[r1]) >> 8;
        g3 = uint32_t(t.oneThird6[g0] + t.twoThirds6[g1]) >> 8;
        b3 = uint32_t(t.oneThird5[b0] + t.twoThirds5[b1]) >> 8;
    }
};

// DXT1: four-colour mode when c0 > c1, else entry 2 is the mean and entry 3
// transparent (the all-zero word). The mode is chosen by mask, not branch:
// it flips from block to block.
template <class To>
struct Dxt1Block {
    using Pixel = typename To::Pixel;
    static constexpr uint32_t kBytes = 8;
    uint32_t words[4];
    uint32_t indices;
    explicit Dxt1Block(const uint8_t* block) {
        Endpoints e(block);
        uint32_t four = 0u - uint32_t(e.c0 > e.c1);
        words[0] = To::Opaque(e.r0, e.g0, e.b0);
        words[1] = To::Opaque(e.r1, e.g1, e.b1);
        uint32_t third = To::Opaque(e.r2, e.g2, e.b2);
        uint32_t mean = To::Opaque((e.r0 + e.r1) / 2, (e.g0 + e.g1) / 2, (e.b0 + e.b1) / 2);
        words[2] = (third & four) | (mean & ~four);
        words[3] = To::Opaque(e.r3, e.g3, e.b3) & four;
        indices = QLoadU32(block + 4);
    }
    void Row(uint32_t y, Pixel out[4]) const {
        uint32_t bits = indices >> (8 * y);
        out[0] = Pixel(words[bits & 3]);
        out[1] = Pixel(words[(bits >> 2) & 3]);
        out[2] = Pixel(words[(bits >> 4) & 3]);
        out[3] = Pixel(words[(bits >> 6) & 3]);
    }
};

// DXT3: four-colour mode always; alpha nibble of pixel x in bits 4x..4x+3 of
// the row's little-endian word, widened by times 16 (15 gives 240).
template <class To>
struct Dxt3Block {
    using Pixel = typename To::Pixel;
    static constexpr uint32_t kBytes = 16;
    uint32_t words[4];
    uint32_t indices;
    uint64_t alpha;
    explicit Dxt3Block(const uint8_t* block) {
        Endpoints e(block + 8);
        words[0] = To::Color(e.r0, e.g0, e.b0);
        words[1] = To::Color(e.r1, e.g1, e.b1);
        words[2] = To::Color(e.r2, e.g2, e.b2);
        words[3] = To::Color(e.r3, e.g3, e.b3);
        indices = QLoadU32(block + 12);
        alpha = QLoadU64(block);
    }
    void Row(uint32_t y, Pixel out[4]) const {
        uint32_t bits = indices >> (8 * y);
        uint32_t a = uint32_t(alpha >> (16 * y));
        for (uint32_t x = 0; x < 4; ++x) {
            out[x] = Pixel(words[(bits >> (2 * x)) & 3] | To::Alpha8(((a >> (4 * x)) & 0xF) * 16));
        }
    }
};

// DXT5: two alpha end points and 3-bit indices (48 bits, little-endian, pixel
// 0 in the lowest bits), then a colour block in four-colour mode.
template <class To>
struct Dxt5Block {
    using Pixel = typename To::Pixel;
    static constexpr uint32_t kBytes = 16;
    uint32_t words[4];
    uint32_t alphaBits[8];
    uint32_t indices;
    uint64_t alphaIndices;
    explicit Dxt5Block(const uint8_t* block) {
        uint32_t a0 = block[0];
        uint32_t a1 = block[1];
        uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
        if (a0 > a1) {
            for (uint32_t i = 1; i < 7; ++i) {
                alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
            }
        } else {
            for (uint32_t i = 1; i < 5; ++i) {
                alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            }
            alphas[6] = 0;
            alphas[7] = 255;
        }
        for (uint32_t i = 0; i < 8; ++i) {
            alphaBits[i] = To::Alpha8(alphas[i]);
        }
        alphaIndices = QLoadU64(block) >> 16;
        Endpoints e(block + 8);
        words[0] = To::Color(e.r0, e.g0, e.b0);
        words[1] = To::Color(e.r1, e.g1, e.b1);
        words[2] = To::Color(e.r2, e.g2, e.b2);
        words[3] = To::Color(e.r3, e.g3, e.b3);
        indices = QLoadU32(block + 12);
    }
    void Row(uint32_t y, Pixel out[4]) const {
        uint32_t bits = indices >> (8 * y);
        uint32_t a = uint32_t(alphaIndices >> (12 * y));
        for (uint32_t x = 0; x < 4; ++x) {
            out[x] = Pixel(words[(bits >> (2 * x)) & 3] | alphaBits[(a >> (3 * x)) & 7]);
        }
    }
};

// Walks the blocks of an image; blocks at the right and bottom edges write
// only the columns and rows that lie inside it (small mip levels).
template <class Block>
void BlitDxtBlocks(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    using Pixel = typename Block::Pixel;
    if (size.x <= 0 || size.y <= 0) {
        return;
    }
    uint32_t width = uint32_t(size.x);
    uint32_t height = uint32_t(size.y);
    const uint8_t* srcRow = static_cast<const uint8_t*>(src);
    uint8_t* dstRow = static_cast<uint8_t*>(dst);
    Pixel pixels[4];
    for (uint32_t by = 0; by < height; by += 4) {
        uint32_t rows = height - by < 4 ? height - by : 4;
        const uint8_t* block = srcRow;
        uint8_t* out = dstRow;
        uint32_t bx = 0;
        if (rows == 4) {
            for (; bx + 4 <= width; bx += 4) {
                Block b(block);
                for (uint32_t y = 0; y < 4; ++y) {
                    b.Row(y, pixels);
                    std::memcpy(out + size_t(y) * dstStride, pixels, sizeof pixels);
                }
                block += Block::kBytes;
                out += sizeof pixels;
            }
        }
        for (; bx < width; bx += 4) {
            uint32_t cols = width - bx < 4 ? width - bx : 4;
            Block b(block);
            for (uint32_t y = 0; y < rows; ++y) {
                b.Row(y, pixels);
                std::memcpy(out + size_t(y) * dstStride, pixels, cols * sizeof(Pixel));
            }
            block += Block::kBytes;
            out += sizeof pixels;
        }
        srcRow += srcStride;
        dstRow += size_t(dstStride) * 4;
    }
}

#if defined(__x86_64__)
// Byte shuffles that pick a row's four 32-bit words by its index byte: byte
// c of pixel p comes from byte c of word (index >> 2p) & 3.
struct RowShuffles {
    alignas(16) uint8_t masks[256][16];
    RowShuffles() {
        for (uint32_t b = 0; b < 256; ++b) {
            for (uint32_t p = 0; p < 4; ++p) {
                for (uint32_t c = 0; c < 4; ++c) {
                    masks[b][4 * p + c] = uint8_t(4 * ((b >> (2 * p)) & 3) + c);
                }
            }
        }
    }
};
const RowShuffles s_rowShuffles;

// DXT1 into 32-bit words with SSSE3: the block's four words sit in one
// register and each row of four pixels is one byte shuffle and one store.
// Whole blocks only; the edge blocks of small levels take the general loop.
__attribute__((target("ssse3"))) void BlitDxt1Argb8888Ssse3(const C2iVector& size, const void* src, uint32_t srcStride,
                                                            void* dst, uint32_t dstStride) {
    using Bytes = char __attribute__((vector_size(16)));
    uint32_t width = uint32_t(size.x);
    uint32_t height = uint32_t(size.y);
    const uint8_t* srcRow = static_cast<const uint8_t*>(src);
    uint8_t* dstRow = static_cast<uint8_t*>(dst);
    for (uint32_t by = 0; by < height; by += 4) {
        const uint8_t* block = srcRow;
        uint8_t* out = dstRow;
        for (uint32_t bx = 0; bx < width; bx += 4) {
            Dxt1Block<To8888> b(block);
            Bytes words;
            std::memcpy(&words, b.words, sizeof words);
            for (uint32_t y = 0; y < 4; ++y) {
                Bytes mask;
                std::memcpy(&mask, s_rowShuffles.masks[(b.indices >> (8 * y)) & 0xFF], sizeof mask);
                Bytes row = Bytes(__builtin_ia32_pshufb128(words, mask));
                std::memcpy(out + size_t(y) * dstStride, &row, sizeof row);
            }
            block += 8;
            out += 16;
        }
        srcRow += srcStride;
        dstRow += size_t(dstStride) * 4;
    }
}
#endif

}  // namespace

/// DXT1 into 32-bit words (white is 248, 252, 248).
void Blit_Dxt1_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
#if defined(__x86_64__)
    static const bool s_ssse3 = __builtin_cpu_supports("ssse3");
    if (s_ssse3 && size.x > 0 && size.y > 0 && size.x % 4 == 0 && size.y % 4 == 0) {
        BlitDxt1Argb8888Ssse3(size, src, srcStride, dst, dstStride);
        return;
    }
#endif
    BlitDxtBlocks<Dxt1Block<To8888>>(size, src, srcStride, dst, dstStride);
}

/// DXT1 into ARGB 1555; the three-colour mode's fourth entry is transparent.
void Blit_Dxt1_Argb1555(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt1Block<To1555>>(size, src, srcStride, dst, dstStride);
}

/// DXT1 into RGB 565; the transparent entry is black.
void Blit_Dxt1_Rgb565(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt1Block<To565>>(size, src, srcStride, dst, dstStride);
}

/// DXT3 into 32-bit words with alpha nibble times 16.
void Blit_Dxt3_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt3Block<To8888>>(size, src, srcStride, dst, dstStride);
}

/// DXT3 into ARGB 4444 (channels narrowed by dropping low bits).
void Blit_Dxt3_Argb4444(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt3Block<To4444>>(size, src, srcStride, dst, dstStride);
}

/// DXT5 into 32-bit words.
void Blit_Dxt5_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt5Block<To8888>>(size, src, srcStride, dst, dstStride);
}

/// DXT5 into ARGB 4444 (alpha's top four bits).
void Blit_Dxt5_Argb4444(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Dxt5Block<To4444>>(size, src, srcStride, dst, dstStride);
}
