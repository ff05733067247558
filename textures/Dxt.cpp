// Software decoding of S3TC blocks. DXT1 and DXT3 follow the client's rules
// for widening channels (low bits zero: 5-bit 31 becomes 248, 6-bit 63
// becomes 252) and DXT3's alpha nibble times 16. DXT5 is decoded so that a
// device without S3TC still shows such images: its colour block like DXT3's,
// its alpha block per the published eight- and six-value interpolation.

#include "textures/Blit.h"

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

// One colour of a table in 5/6/5 channels, or the transparent entry.
struct Rgb {
    uint32_t r, g, b;
    bool     transparent;
};

// The four colours of a colour block; `allowThree` selects DXT1's rule.
void MakeColorTable(const uint8_t* block, bool allowThree, Rgb out[4]) {
    uint32_t c0 = QLoadU16(block);
    uint32_t c1 = QLoadU16(block + 2);
    uint32_t r0 = c0 >> 11, g0 = (c0 >> 5) & 0x3F, b0 = c0 & 0x1F;
    uint32_t r1 = c1 >> 11, g1 = (c1 >> 5) & 0x3F, b1 = c1 & 0x1F;
    out[0] = {r0, g0, b0, false};
    out[1] = {r1, g1, b1, false};
    if (!allowThree || c0 > c1) {
        const DxtTables& t = s_tables;
        out[2] = {uint32_t(t.twoThirds5[r0] + t.oneThird5[r1]) >> 8,
                  uint32_t(t.twoThirds6[g0] + t.oneThird6[g1]) >> 8,
                  uint32_t(t.twoThirds5[b0] + t.oneThird5[b1]) >> 8, false};
        out[3] = {uint32_t(t.oneThird5[r0] + t.twoThirds5[r1]) >> 8,
                  uint32_t(t.oneThird6[g0] + t.twoThirds6[g1]) >> 8,
                  uint32_t(t.oneThird5[b0] + t.twoThirds5[b1]) >> 8, false};
    } else {
        out[2] = {(r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, false};
        out[3] = {0, 0, 0, true};
    }
}

// Target pixel types: each turns a table colour plus an 8-bit alpha (DXT3
// and DXT5 only) into its word.
struct To565 {
    using Pixel = uint16_t;
    static Pixel FromColor(const Rgb& c) {
        return c.transparent ? 0 : Pixel((c.r << 11) | (c.g << 5) | c.b);
    }
};
struct To1555 {
    using Pixel = uint16_t;
    static Pixel FromColor(const Rgb& c) {
        return c.transparent ? 0 : Pixel(0x8000 | (c.r << 10) | ((c.g >> 1) << 5) | c.b);
    }
};
struct To8888 {
    using Pixel = uint32_t;
    static Pixel FromColor(const Rgb& c) {
        return c.transparent ? 0 : (0xFF000000u | (c.r << 19) | (c.g << 10) | (c.b << 3));
    }
    static Pixel WithAlpha(const Rgb& c, uint32_t a8) {
        return (a8 << 24) | (c.r << 19) | (c.g << 10) | (c.b << 3);
    }
};
struct To4444 {
    using Pixel = uint16_t;
    static Pixel WithAlpha(const Rgb& c, uint32_t a8) {
        return Pixel(((a8 >> 4) << 12) | ((c.r >> 1) << 8) | ((c.g >> 2) << 4) | (c.b >> 1));
    }
};

// Block kinds: each decodes one block into a 4 x 4 array of target pixels.
template <class To>
struct Dxt1Block {
    static constexpr uint32_t kBytes = 8;
    static void Decode(const uint8_t* block, typename To::Pixel out[16]) {
        Rgb table[4];
        MakeColorTable(block, true, table);
        typename To::Pixel words[4];
        for (int i = 0; i < 4; ++i) {
            words[i] = To::FromColor(table[i]);
        }
        for (uint32_t y = 0; y < 4; ++y) {
            uint32_t bits = block[4 + y];
            for (uint32_t x = 0; x < 4; ++x) {
                out[y * 4 + x] = words[(bits >> (2 * x)) & 3];
            }
        }
    }
};

// DXT3: four-colour mode always; alpha nibble of pixel x in bits 4x..4x+3 of
// the row's little-endian word, widened by times 16 (15 gives 240).
template <class To>
struct Dxt3Block {
    static constexpr uint32_t kBytes = 16;
    static void Decode(const uint8_t* block, typename To::Pixel out[16]) {
        Rgb table[4];
        MakeColorTable(block + 8, false, table);
        for (uint32_t y = 0; y < 4; ++y) {
            uint32_t alphaRow = QLoadU16(block + 2 * y);
            uint32_t bits = block[12 + y];
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t a8 = ((alphaRow >> (4 * x)) & 0xF) * 16;
                out[y * 4 + x] = To::WithAlpha(table[(bits >> (2 * x)) & 3], a8);
            }
        }
    }
};

// DXT5: two alpha end points and 3-bit indices (48 bits, little-endian, pixel
// 0 in the lowest bits), then a colour block in four-colour mode.
template <class To>
struct Dxt5Block {
    static constexpr uint32_t kBytes = 16;
    static void Decode(const uint8_t* block, typename To::Pixel out[16]) {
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
        uint64_t indices = 0;
        for (int i = 0; i < 6; ++i) {
            indices |= uint64_t(block[2 + i]) << (8 * i);
        }
        Rgb table[4];
        MakeColorTable(block + 8, false, table);
        for (uint32_t y = 0; y < 4; ++y) {
            uint32_t bits = block[12 + y];
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t a8 = alphas[(indices >> (3 * (y * 4 + x))) & 7];
                out[y * 4 + x] = To::WithAlpha(table[(bits >> (2 * x)) & 3], a8);
            }
        }
    }
};

// Walks the blocks of an image; blocks at the right and bottom edges write
// only the columns and rows that lie inside it (small mip levels).
template <class Block, class Pixel>
void BlitDxtBlocks(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                   uint32_t dstStride) {
    if (size.x <= 0 || size.y <= 0) {
        return;
    }
    uint32_t width = uint32_t(size.x);
    uint32_t height = uint32_t(size.y);
    const uint8_t* srcRow = static_cast<const uint8_t*>(src);
    uint8_t* dstRow = static_cast<uint8_t*>(dst);
    Pixel pixels[16];
    for (uint32_t by = 0; by < height; by += 4) {
        uint32_t rows = height - by < 4 ? height - by : 4;
        const uint8_t* block = srcRow;
        for (uint32_t bx = 0; bx < width; bx += 4) {
            uint32_t cols = width - bx < 4 ? width - bx : 4;
            Block::Decode(block, pixels);
            for (uint32_t y = 0; y < rows; ++y) {
                auto* out = reinterpret_cast<Pixel*>(dstRow + size_t(y) * dstStride) + bx;
                std::memcpy(out, pixels + 4 * y, cols * sizeof(Pixel));
            }
            block += Block::kBytes;
        }
        srcRow += srcStride;
        dstRow += size_t(dstStride) * 4;
    }
}

}  // namespace

/// DXT1 into 32-bit words (white is 248, 252, 248).
void Blit_Dxt1_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt1Block<To8888>, uint32_t>(size, src, srcStride, dst, dstStride);
}

/// DXT1 into ARGB 1555; the three-colour mode's fourth entry is transparent.
void Blit_Dxt1_Argb1555(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt1Block<To1555>, uint16_t>(size, src, srcStride, dst, dstStride);
}

/// DXT1 into RGB 565; the transparent entry is black.
void Blit_Dxt1_Rgb565(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                      uint32_t dstStride) {
    BlitDxtBlocks<Dxt1Block<To565>, uint16_t>(size, src, srcStride, dst, dstStride);
}

/// DXT3 into 32-bit words with alpha nibble times 16.
void Blit_Dxt3_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt3Block<To8888>, uint32_t>(size, src, srcStride, dst, dstStride);
}

/// DXT3 into ARGB 4444 (channels narrowed by dropping low bits).
void Blit_Dxt3_Argb4444(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt3Block<To4444>, uint16_t>(size, src, srcStride, dst, dstStride);
}

/// DXT5 into 32-bit words.
void Blit_Dxt5_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt5Block<To8888>, uint32_t>(size, src, srcStride, dst, dstStride);
}

/// DXT5 into ARGB 4444 (alpha's top four bits).
void Blit_Dxt5_Argb4444(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride) {
    BlitDxtBlocks<Dxt5Block<To4444>, uint16_t>(size, src, srcStride, dst, dstStride);
}
