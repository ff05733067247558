// Pixel conversions, row strides, mip-chain layout, the box filter and the
// software DXT decoders, against values worked out by hand and against the
// reference block decoder of TexTestUtil.h.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TexTestUtil.h"
#include "base/Quarn.h"
#include "textures/TextureCache.h"
#include "textures/Textures.h"

using NVeltrax::C2iVector;

namespace {

C2iVector Size(int32_t x, int32_t y) {
    C2iVector v;
    v.x = x;
    v.y = y;
    return v;
}

}  // namespace

TEST(Blit, PixelConversionsByHand) {
    struct Case {
        BlitFormat dst;
        BlitAlpha alpha;
        uint32_t src, before, expected;
    } cases[] = {
        {BlitFormat_Argb4444, BlitAlpha_None, 0xFF80FF7F, 0, 0xF8F7},
        {BlitFormat_Argb1555, BlitAlpha_None, 0x80FF0808, 0, 0xFC21},
        {BlitFormat_Rgb565, BlitAlpha_None, 0x00FFFFFF, 0, 0xFFFF},
        {BlitFormat_Rgb565, BlitAlpha_None, 0xFF0804F8, 0, 0x083F},
        {BlitFormat_Argb8888, BlitAlpha_A8, 0x80000000, 0x11FF0000, 0x117F0000},
        {BlitFormat_Argb8888, BlitAlpha_A8, 0x00123456, 0x22FFFFFF, 0x22FFFFFF},
        {BlitFormat_Argb8888, BlitAlpha_A8, 0xFF123456, 0x22FFFFFF, 0x22123456},
        {BlitFormat_Argb8888, BlitAlpha_A1, 0x01123456, 0x33000000, 0x33123456},
        {BlitFormat_Argb8888, BlitAlpha_A1, 0x00123456, 0x33ABCDEF, 0x33ABCDEF},
    };
    for (const Case& c : cases) {
        uint32_t src = c.src, dst = c.before;
        Blit(Size(1, 1), c.alpha, &src, 4, BlitFormat_Argb8888, &dst, 4, c.dst);
        uint32_t got = c.dst == BlitFormat_Argb8888 ? dst : (dst & 0xFFFF);
        EXPECT_EQ(got, c.expected) << std::hex << c.src;
    }
}

TEST(Blit, StridesCopiesAndMissingPairs) {
    EXPECT_EQ(CalcRowStride(BlitFormat_Dxt1, 2), 8u);
    EXPECT_EQ(CalcRowStride(BlitFormat_Dxt3, 16), 64u);
    EXPECT_EQ(CalcRowStride(BlitFormat_Argb8888, 3), 12u);
    EXPECT_EQ(CalcRowStride(BlitFormat_Rgb565, 5), 10u);
    // DXT copies ignore strides and count sides below 5 as 4.
    uint8_t src[64], dst[64];
    for (int i = 0; i < 64; ++i) {
        src[i] = uint8_t(i + 1);
    }
    std::memset(dst, 0, sizeof dst);
    Blit(Size(2, 2), BlitAlpha_None, src, 0, BlitFormat_Dxt1, dst, 0, BlitFormat_Dxt1);
    EXPECT_EQ(0, std::memcmp(src, dst, 8));
    EXPECT_EQ(dst[8], 0);
    // A padded 16-bit copy leaves the destination's padding alone.
    uint16_t s16[6] = {1, 2, 0xAAAA, 3, 4, 0xAAAA}, d16[6] = {};
    Blit(Size(2, 2), BlitAlpha_None, s16, 6, BlitFormat_Argb4444, d16, 6, BlitFormat_Argb4444);
    EXPECT_EQ(d16[0], 1);
    EXPECT_EQ(d16[4], 4);
    EXPECT_EQ(d16[2], 0);
    EXPECT_FALSE(BlitSupported(BlitFormat_Dxt1, BlitFormat_Argb4444, BlitAlpha_None));
    EXPECT_FALSE(BlitSupported(BlitFormat_Argb1555, BlitFormat_Argb8888, BlitAlpha_None));
    EXPECT_TRUE(BlitSupported(BlitFormat_Dxt5, BlitFormat_Argb4444, BlitAlpha_None));
}

TEST(MipBits, LevelSizesAndLayout) {
    EXPECT_EQ(CalcLevelCount(1, 1), 1u);
    EXPECT_EQ(CalcLevelCount(256, 64), 9u);
    EXPECT_EQ(TextureCalcMipCount(512, 512), 10u);
    EXPECT_EQ(TextureCalcMipCount(256, 1), 9u);
    EXPECT_EQ(CalcLevelSize(0, 1, 1, PIXEL_DXT1), 8u);
    EXPECT_EQ(CalcLevelSize(0, 1, 1, PIXEL_DXT3), 16u);
    EXPECT_EQ(CalcLevelSize(0, 2, 2, PIXEL_ARGB2565), 9u);
    EXPECT_EQ(CalcLevelSize(0, 4, 4, PIXEL_ARGB2565), 36u);
    // 4 x 4 ARGB8888: levels of 64, 16 and 4 bytes after three pointers.
    EXPECT_EQ(MippedImgCalcSize(PIXEL_ARGB8888, 4, 4), 3 * sizeof(void*) + 84);
    // 8 x 8 DXT1: levels of 32, 8, 8 and 8 bytes.
    EXPECT_EQ(MippedImgCalcSize(PIXEL_DXT1, 8, 8), 4 * sizeof(void*) + 56);
    MipBits* chain = MippedImgAllocA(PIXEL_ARGB8888, 4, 4, __FILE__, __LINE__);
    uint8_t* base = reinterpret_cast<uint8_t*>(chain);
    EXPECT_EQ(MipLevel(chain, 0), base + 3 * sizeof(void*));
    EXPECT_EQ(MipLevel(chain, 1), MipLevel(chain, 0) + 64);
    EXPECT_EQ(MipLevel(chain, 2), MipLevel(chain, 1) + 16);
    QFREE(chain);
}

// Released 16-bit chains of 8 to 256 a side are parked by size and format
// class (1555, 4444 and 565 share one, 2565 has its own) and handed out
// again oldest first; other formats are never taken from the cache.
TEST(MipBits, SmallSixteenBitChainsAreParkedByClassAndReusedOldestFirst) {
    MipBits* a = TextureAllocMippedImg(PIXEL_ARGB4444, 64, 32);
    MipBits* b = TextureAllocMippedImg(PIXEL_ARGB1555, 64, 32);
    TextureFreeMippedImg(a, PIXEL_ARGB4444, 64, 32);
    TextureFreeMippedImg(b, PIXEL_ARGB1555, 64, 32);
    struct Case {
        PIXEL_FORMAT format;
        uint32_t width, height;
        MipBits* expected;  // null: a block of its own
    } cases[] = {
        {PIXEL_ARGB8888, 64, 32, nullptr},
        {PIXEL_ARGB2565, 64, 32, nullptr},
        {PIXEL_RGB565, 32, 64, nullptr},
        {PIXEL_RGB565, 64, 32, a},
        {PIXEL_ARGB4444, 64, 32, b},
        {PIXEL_ARGB4444, 64, 32, nullptr},
    };
    std::vector<std::pair<MipBits*, const Case*>> taken;
    for (const Case& c : cases) {
        MipBits* bits = TextureAllocMippedImg(c.format, c.width, c.height);
        ASSERT_NE(bits, nullptr);
        if (c.expected) {
            EXPECT_EQ(bits, c.expected) << c.format;
        } else {
            EXPECT_NE(bits, a) << c.format;
            EXPECT_NE(bits, b) << c.format;
        }
        // Laid out for the format asked for.
        EXPECT_EQ(MipLevel(bits, 1) - MipLevel(bits, 0), ptrdiff_t(CalcLevelSize(0, c.width, c.height, c.format)));
        taken.emplace_back(bits, &c);
    }
    // A parked 2565 chain is the next 2565 chain of its size.
    MipBits* alpha = taken[1].first;
    TextureFreeMippedImg(alpha, PIXEL_ARGB2565, 64, 32);
    EXPECT_EQ(TextureAllocMippedImg(PIXEL_ARGB2565, 64, 32), alpha);
    for (auto& [bits, c] : taken) {
        QFREE(bits);
    }
    TextureCacheDestroy();  // the records the parked chains were kept in
}

TEST(Mips, AlphaWeightedShrink) {
    // One opaque white pixel and three transparent black ones: white, alpha 63.
    uint32_t block[4] = {0xFFFFFFFF, 0, 0, 0}, out = 0;
    FullShrink(&out, 1, 1, block, 2, 2);
    EXPECT_EQ(out, 0x3FFFFFFFu);
    // All transparent: the plain average colour with alpha 0.
    uint32_t clear[4] = {0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF};
    FullShrink(&out, 1, 1, clear, 2, 2);
    EXPECT_EQ(out, 0x007F007Fu);
    // Generated levels all come from the last level not generated.
    MipBits* chain = MippedImgAllocA(PIXEL_ARGB8888, 4, 4, __FILE__, __LINE__);
    auto* l0 = reinterpret_cast<uint32_t*>(MipLevel(chain, 0));
    for (int i = 0; i < 16; ++i) {
        l0[i] = 0xFF000000u | uint32_t(i * 16);
    }
    auto* l1 = reinterpret_cast<uint32_t*>(MipLevel(chain, 1));
    for (int i = 0; i < 4; ++i) {
        l1[i] = 0xFF0000FF;  // a predrawn level 1
    }
    TextureGenerateMips(4, 4, 2, 3, chain);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(MipLevel(chain, 2)), 0xFF0000FFu);
    TextureGenerateMips(4, 4, 1, 3, chain);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(MipLevel(chain, 2)), 0xFF000078u);  // mean of 0..240
    QFREE(chain);
}

TEST(Dxt, WorkedBlocks) {
    // c0 = white, c1 = black: index 2 is (20, 42, 20), index 3 (10, 21, 10).
    uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint16_t rgb[16];
    Blit(Size(4, 4), BlitAlpha_None, block, 8, BlitFormat_Dxt1, rgb, 8, BlitFormat_Rgb565);
    EXPECT_EQ(rgb[0], 0xFFFF);
    EXPECT_EQ(rgb[1], 0x0000);
    EXPECT_EQ(rgb[2], 0xA554);
    EXPECT_EQ(rgb[3], 0x52AA);
    uint32_t argb[16];
    Blit(Size(4, 4), BlitAlpha_None, block, 8, BlitFormat_Dxt1, argb, 16, BlitFormat_Argb8888);
    EXPECT_EQ(argb[0], 0xFFF8FCF8u);  // white without high-bit replication
    // ARGB 1555 drops green's lowest bit: (20, 42, 20) is 1, 20, 21, 20.
    uint16_t opaque1555[16];
    Blit(Size(4, 4), BlitAlpha_None, block, 8, BlitFormat_Dxt1, opaque1555, 8, BlitFormat_Argb1555);
    EXPECT_EQ(opaque1555[2], 0x8000 | 20 << 10 | 21 << 5 | 20);
    // c0 == c1: three-colour mode; index 3 is transparent black.
    uint8_t three[8] = {0x1F, 0x00, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint16_t a1555[16];
    Blit(Size(4, 4), BlitAlpha_None, three, 8, BlitFormat_Dxt1, a1555, 8, BlitFormat_Argb1555);
    EXPECT_EQ(a1555[2], 0x801F);
    EXPECT_EQ(a1555[3], 0x0000);
    Blit(Size(4, 4), BlitAlpha_None, three, 8, BlitFormat_Dxt1, argb, 16, BlitFormat_Argb8888);
    EXPECT_EQ(argb[3], 0u);
    // DXT3 alpha row 0x21 0x43 gives 1, 2, 3, 4 (times 16); c0 < c1 still
    // interpolates thirds and never yields a transparent entry.
    uint8_t dxt3[16] = {0x21, 0x43, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    Blit(Size(4, 4), BlitAlpha_None, dxt3, 16, BlitFormat_Dxt3, argb, 16, BlitFormat_Argb8888);
    EXPECT_EQ(argb[0] >> 24, 16u);
    EXPECT_EQ(argb[3] >> 24, 64u);
    // Entry 3 = (c0 + 2 c1) / 3: red and blue 62 / 3 = 20 -> 160, green 126 / 3 = 42 -> 168.
    EXPECT_EQ(argb[3] & 0xFFFFFF, 0xA0A8A0u);
    uint16_t a4444[16];
    Blit(Size(4, 4), BlitAlpha_None, dxt3, 16, BlitFormat_Dxt3, a4444, 8, BlitFormat_Argb4444);
    EXPECT_EQ(a4444[1], 0x2AAA);  // alpha 2; 20 >> 1, 42 >> 2, 20 >> 1
}

TEST(Dxt, ImagesAgainstReferenceDecoder) {
    // Every decoder, aligned and unaligned sizes (8 x 2 uses partial blocks;
    // 1 x 1 writes the block's top-left texel only).
    struct Case {
        uint32_t format, w, h;
        BlitFormat blit;
    } cases[] = {
        {0, 16, 8, BlitFormat_Dxt1}, {0, 8, 2, BlitFormat_Dxt1}, {0, 1, 1, BlitFormat_Dxt1},
        {1, 16, 8, BlitFormat_Dxt3}, {1, 2, 2, BlitFormat_Dxt3}, {7, 16, 8, BlitFormat_Dxt5},
        {7, 4, 1, BlitFormat_Dxt5},
    };
    for (const Case& c : cases) {
        ZtxImage image = PatternImage(c.w, c.h);
        std::vector<uint8_t> blocks = ZtxEncodeDxt(image, uint8_t(c.format), true);
        std::vector<uint32_t> expected = RefDecodeDxt(blocks.data(), c.format, c.w, c.h);
        std::vector<uint32_t> got(size_t(c.w) * c.h + 1, 0xDEADBEEF);
        Blit(Size(int32_t(c.w), int32_t(c.h)), BlitAlpha_None, blocks.data(), CalcRowStride(c.blit, c.w), c.blit,
             got.data(), c.w * 4, BlitFormat_Argb8888);
        EXPECT_EQ(got.back(), 0xDEADBEEFu) << "wrote past the image";
        got.pop_back();
        EXPECT_EQ(got, expected) << "format " << c.format << " " << c.w << "x" << c.h;
    }
}
