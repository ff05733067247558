// The block decoders and the palette dithering against the straightforward
// per-pixel forms they replaced (kept here as the reference): every decoder,
// on random blocks and images, aligned and partial sizes, padded strides,
// every dithered format and alpha depth, must give the same bits.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Quarn.h"
#include "textures/Textures.h"

using NVeltrax::C2iVector;

namespace previous {

const uint16_t s_oneBitAlphaShort[2] = {0x0000, 0xF000};
constexpr uint32_t kDitherMaxWidth = 1024;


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
    bool transparent;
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
        out[2] = {uint32_t(t.twoThirds5[r0] + t.oneThird5[r1]) >> 8, uint32_t(t.twoThirds6[g0] + t.oneThird6[g1]) >> 8,
                  uint32_t(t.twoThirds5[b0] + t.oneThird5[b1]) >> 8, false};
        out[3] = {uint32_t(t.oneThird5[r0] + t.twoThirds5[r1]) >> 8, uint32_t(t.oneThird6[g0] + t.twoThirds6[g1]) >> 8,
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
    static Pixel FromColor(const Rgb& c) { return c.transparent ? 0 : Pixel((c.r << 11) | (c.g << 5) | c.b); }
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
    static Pixel WithAlpha(const Rgb& c, uint32_t a8) { return (a8 << 24) | (c.r << 19) | (c.g << 10) | (c.b << 3); }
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
void BlitDxtBlocks(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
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


template <class Block, class Pixel>
void Decode(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    BlitDxtBlocks<Block, Pixel>(size, src, srcStride, dst, dstStride);
}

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

// One dithering decoder: red, green, blue bit counts and the pixel packing.
struct DitherTarget {
    uint32_t rBits, gBits, bBits;
    uint32_t rShift, gShift, bShift;
};

// Error-diffusion quantisation of palette colours into 16-bit words (7, 5,
// 3, 1 sixteenths right, below-left, below, below-right), alpha bits left 0.
void DitherPalette(uint16_t* dst, const uint8_t* indices, const uint8_t* palette, uint32_t width, uint32_t height,
                   const DitherTarget& t) {
    static int32_t rows[2][kDitherMaxWidth + 2][3];
    std::memset(rows, 0, sizeof rows);
    int32_t(*cur)[3] = rows[0];
    int32_t(*next)[3] = rows[1];
    const uint32_t bits[3] = {t.rBits, t.gBits, t.bBits};
    const uint32_t shifts[3] = {t.rShift, t.gShift, t.bShift};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* entry = palette + 4 * indices[size_t(y) * width + x];
            const int32_t channel[3] = {entry[2], entry[1], entry[0]};
            uint32_t word = 0;
            for (int c = 0; c < 3; ++c) {
                uint32_t k = bits[c];
                int32_t v = channel[c] * 65536 + (cur[x + 1][c] >> 4);
                int32_t q = (v + (1 << (23 - k))) & ~((1 << (24 - k)) - 1);
                int32_t value = q >> (24 - k);
                int32_t top = (1 << k) - 1;
                value = value < 0 ? 0 : (value > top ? top : value);
                int32_t e = v - q;
                cur[x + 2][c] += 7 * e;
                next[x][c] += 5 * e;
                next[x + 1][c] += 3 * e;
                next[x + 2][c] += e;
                word |= uint32_t(value) << shifts[c];
            }
            dst[size_t(y) * width + x] = uint16_t(word);
        }
        std::swap(cur, next);
        std::memset(next, 0, sizeof(rows[0]));
    }
}


// The palette decode of one level to a dithered format, as it was.
bool DecompPalDither(PIXEL_FORMAT format, uint32_t w, uint32_t h, uint32_t depth, const uint8_t* m_palette,
                     const uint8_t* levelBits, void* dst) {
    uint32_t n = w * h;
    const uint8_t* plane = levelBits + n;
    DitherTarget target;
    switch (format) {
        case PIXEL_ARGB4444: target = {4, 4, 4, 8, 4, 0}; break;
        case PIXEL_ARGB1555: target = {5, 5, 5, 10, 5, 0}; break;
        case PIXEL_RGB565:
        case PIXEL_ARGB2565: target = {5, 6, 5, 11, 5, 0}; break;
        default: return false;
    }
    // The error rows are sized for the widest texture the client decodes.
    if (w > kDitherMaxWidth) {
        return false;
    }
    auto* words = static_cast<uint16_t*>(dst);
    DitherPalette(words, levelBits, m_palette, w, h, target);
    if (format == PIXEL_ARGB4444 && depth) {
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t a = PlaneAlpha(plane, depth, k);
            uint16_t bits = depth == 1 ? s_oneBitAlphaShort[a] : uint16_t((depth == 4 ? a : a >> 4) << 12);
            words[k] = uint16_t(words[k] | bits);
        }
    } else if (format == PIXEL_ARGB1555 && depth) {
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t a = PlaneAlpha(plane, depth, k);
            uint32_t bit = depth == 1 ? a : (depth == 4 ? a >> 3 : a >> 7);
            words[k] = uint16_t(words[k] | (bit << 15));
        }
    } else if (format == PIXEL_ARGB2565 && depth) {
        uint8_t* out = reinterpret_cast<uint8_t*>(words + n);
        std::memset(out, 0, n / 4 ? n / 4 : 1);
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t a = PlaneAlpha(plane, depth, k);
            uint32_t two = depth == 1 ? a * 2 : (depth == 4 ? a >> 2 : a >> 6);
            out[k >> 2] = uint8_t(out[k >> 2] | (two << (2 * (k & 3))));
        }
    }
    return true;
}

}  // namespace previous

namespace {

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

C2iVector Size(uint32_t w, uint32_t h) {
    C2iVector v;
    v.x = int32_t(w);
    v.y = int32_t(h);
    return v;
}

using BlitFn = void (*)(const C2iVector&, const void*, uint32_t, void*, uint32_t);

struct DxtPair {
    const char* name;
    BlitFn now;
    BlitFn before;
    uint32_t blockBytes;
    uint32_t pixelBytes;
};

const DxtPair kDxtPairs[] = {
    {"dxt1 8888", Blit_Dxt1_Argb8888, previous::Decode<previous::Dxt1Block<previous::To8888>, uint32_t>, 8, 4},
    {"dxt1 1555", Blit_Dxt1_Argb1555, previous::Decode<previous::Dxt1Block<previous::To1555>, uint16_t>, 8, 2},
    {"dxt1 565", Blit_Dxt1_Rgb565, previous::Decode<previous::Dxt1Block<previous::To565>, uint16_t>, 8, 2},
    {"dxt3 8888", Blit_Dxt3_Argb8888, previous::Decode<previous::Dxt3Block<previous::To8888>, uint32_t>, 16, 4},
    {"dxt3 4444", Blit_Dxt3_Argb4444, previous::Decode<previous::Dxt3Block<previous::To4444>, uint16_t>, 16, 2},
    {"dxt5 8888", Blit_Dxt5_Argb8888, previous::Decode<previous::Dxt5Block<previous::To8888>, uint32_t>, 16, 4},
    {"dxt5 4444", Blit_Dxt5_Argb4444, previous::Decode<previous::Dxt5Block<previous::To4444>, uint16_t>, 16, 2},
};

// A palette ZTX file of one level w x h with random indices, alpha plane
// and palette; palette entries 0 and 1 hold the extreme channels 0 and 255.
std::vector<uint8_t> PaletteFile(uint32_t w, uint32_t h, uint32_t depth, uint32_t& seed) {
    uint32_t n = w * h;
    uint32_t plane = depth == 1 ? (n + 7) / 8 : depth == 4 ? (n + 1) / 2 : depth == 8 ? n : 0;
    std::vector<uint8_t> file(ZTX_HEADER_SIZE + n + plane, 0);
    std::memcpy(file.data(), "ZTX2", 4);
    QStoreU32(file.data() + 4, 1);
    file[8] = ZTX_COMPRESSION_PALETTE;
    file[9] = uint8_t(depth);
    file[10] = PIXEL_PALETTE;
    QStoreU32(file.data() + 12, w);
    QStoreU32(file.data() + 16, h);
    QStoreU32(file.data() + 20, ZTX_HEADER_SIZE);
    QStoreU32(file.data() + 84, n + plane);
    for (uint32_t i = 148; i < file.size(); ++i) {
        file[i] = uint8_t(Next(seed));
    }
    std::memset(file.data() + 148, 0x00, 4);
    std::memset(file.data() + 152, 0xFF, 4);
    // Runs of the extreme entries push the error terms to their bounds.
    for (uint32_t k = 0; k < n; k += 7) {
        file[ZTX_HEADER_SIZE + k] = uint8_t(Next(seed) & 1);
    }
    return file;
}

}  // namespace

TEST(DecodeEquivalence, DxtBlocksAgainstPreviousDecoders) {
    // Whole-block images, partial edge blocks (small mip levels and sides
    // that are not multiples of 4) and destination rows padded past the image.
    const uint32_t sizes[][2] = {{4, 4}, {16, 8}, {64, 64}, {8, 2}, {2, 2}, {1, 1}, {4, 1}, {2, 16}, {12, 6}, {1, 8}};
    uint32_t seed = 99;
    for (const DxtPair& pair : kDxtPairs) {
        for (const auto& wh : sizes) {
            for (uint32_t pad : {0u, 3u}) {
                uint32_t w = wh[0], h = wh[1];
                uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
                uint32_t srcStride = bw * pair.blockBytes;
                std::vector<uint8_t> blocks(size_t(srcStride) * bh);
                for (auto& b : blocks) {
                    b = uint8_t(Next(seed));
                }
                // Some blocks with equal end points (three-colour mode in
                // DXT1) and equal alpha end points (DXT5's six-value mode).
                for (size_t at = 0; at + pair.blockBytes <= blocks.size(); at += 3 * pair.blockBytes) {
                    size_t colour = at + pair.blockBytes - 8;
                    blocks[colour + 2] = blocks[colour];
                    blocks[colour + 3] = blocks[colour + 1];
                    blocks[at + 1] = blocks[at];
                }
                uint32_t dstStride = (w + pad) * pair.pixelBytes;
                std::vector<uint8_t> now(size_t(dstStride) * h + 8, 0xA5);
                std::vector<uint8_t> before = now;
                pair.now(Size(w, h), blocks.data(), srcStride, now.data(), dstStride);
                pair.before(Size(w, h), blocks.data(), srcStride, before.data(), dstStride);
                EXPECT_EQ(now, before) << pair.name << " " << w << "x" << h << " pad " << pad;
            }
        }
    }
}

TEST(DecodeEquivalence, DitheredPaletteAgainstPreviousDecoder) {
    const PIXEL_FORMAT formats[] = {PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_RGB565, PIXEL_ARGB2565};
    // Rows below eight and bands of eight, bands one or two pixels wide,
    // too narrow for a run of eight pixels, or with a single run.
    const uint32_t sizes[][2] = {{1, 1}, {2, 1},  {1, 4},  {2, 2},   {8, 2},  {64, 32}, {1024, 4},
                                 {1, 8}, {2, 16}, {4, 64}, {128, 8}, {16, 8}, {32, 16}, {1024, 16}};
    // The wide loop where the processor has it, then the baseline loop.
    for (bool wide : {true, false}) {
        ZTXSetWideDither(wide);
        uint32_t seed = 5;
        for (PIXEL_FORMAT format : formats) {
            for (uint32_t depth : {0u, 1u, 4u, 8u}) {
                for (const auto& wh : sizes) {
                    uint32_t w = wh[0], h = wh[1];
                    std::vector<uint8_t> file = PaletteFile(w, h, depth, seed);
                    CZTXFile ztx;
                    ASSERT_EQ(ztx.Source(file.data(), uint32_t(file.size())), 1);
                    uint32_t bytes = 0, stride = 0;
                    ASSERT_EQ(ztx.GetFormatSize(format, 0, &bytes, &stride), 1);
                    std::vector<uint8_t> now(bytes, 0x5A);
                    std::vector<uint8_t> before(bytes, 0x5A);
                    ASSERT_EQ(ztx.Lock2(format, 0, now.data(), bytes), 1);
                    ASSERT_TRUE(previous::DecompPalDither(format, w, h, depth, file.data() + 148,
                                                          file.data() + ZTX_HEADER_SIZE, before.data()));
                    EXPECT_EQ(now, before) << "format " << format << " depth " << depth << " " << w << "x" << h
                                           << (wide ? " wide" : " baseline");
                }
            }
        }
    }
    ZTXSetWideDither(true);
}
