// The ZTX reader: every pixel format and alpha depth decoded to exact pixels
// against the format's rules, mip levels, the format choice, dithering, and
// damaged files that must fail cleanly.

#include <gtest/gtest.h>

#include <vector>

#include "TexTestUtil.h"
#include "base/Quarn.h"
#include "textures/Textures.h"

namespace {

// The expected 32-bit pixel of a palette file: the colour as given, the
// alpha quantised by the plane's depth and widened as the reader does.
uint32_t ExpectedPalettePixel(uint32_t p, uint32_t depth) {
    uint32_t a = p >> 24;
    switch (depth) {
        case 0: a = 255; break;
        case 1: a = (a >> 7) ? 255 : 0; break;
        case 4: a = (a >> 4) * 17; break;
        default: break;
    }
    return a << 24 | (p & 0xFFFFFF);
}

std::vector<uint32_t> DecodeLevel(CZTXFile& ztx, uint32_t level) {
    std::vector<uint32_t> out(size_t(ztx.LevelWidth(level)) * ztx.LevelHeight(level));
    EXPECT_TRUE(ztx.Lock2(PIXEL_ARGB8888, level, out.data(), uint32_t(out.size() * 4)));
    return out;
}

}  // namespace

TEST(Ztx, PaletteAlphaDepthsToArgb8888AllLevels) {
    ZtxImage image = PatternImage(8, 4);
    for (uint8_t depth : {0, 1, 4, 8}) {
        std::vector<uint8_t> file = ZtxWrite(image, {1, depth, 8, true});
        CZTXFile ztx;
        ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
        EXPECT_EQ(ztx.m_levelCount, 4u);
        std::vector<ZtxImage> mips = ZtxBuildMips(image);
        for (uint32_t level = 0; level < 4; ++level) {
            std::vector<uint32_t> expected;
            for (uint32_t p : mips[level].argb) {
                expected.push_back(ExpectedPalettePixel(p, depth));
            }
            EXPECT_EQ(DecodeLevel(ztx, level), expected) << "depth " << int(depth) << " level " << level;
        }
    }
}

TEST(Ztx, AlphaPlaneBitPositions) {
    // Ten pixels with 1-bit alpha use two plane bytes; pixel 8 is bit 0 of the second.
    ZtxImage image;
    image.width = 16;
    image.height = 1;
    image.argb.assign(16, 0x00112233);
    image.argb[8] = 0xFF112233;
    std::vector<uint8_t> file = ZtxWrite(image, {1, 1, 8, false});
    EXPECT_EQ(file[1172 + 16 + 1], 0x01);
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
    std::vector<uint32_t> out = DecodeLevel(ztx, 0);
    EXPECT_EQ(out[8], 0xFF112233u);
    EXPECT_EQ(out[7], 0x00112233u);
    // Levels other than 0 of a file without mips do not exist.
    std::vector<uint32_t> spare(16);
    EXPECT_FALSE(ztx.Lock2(PIXEL_ARGB8888, 1, spare.data(), 64));
    EXPECT_FALSE(ztx.Unlock(1));
}

TEST(Ztx, DitheredPaletteDecodes) {
    // One pixel of (8, 8, 8) to ARGB4444: 8 plus the half step 8 rounds up to 1.
    ZtxImage grey;
    grey.width = grey.height = 1;
    grey.argb = {0xFF080808};
    std::vector<uint8_t> file = ZtxWrite(grey, {1, 0, 8, false});
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
    uint16_t word = 0;
    ASSERT_TRUE(ztx.Lock2(PIXEL_ARGB4444, 0, &word, 2));
    EXPECT_EQ(word, 0x0111);
    // Colours on the 4-bit grid (multiples of 16) dither to themselves, alpha
    // from the plane.
    ZtxImage flat;
    flat.width = 4;
    flat.height = 2;
    for (uint32_t i = 0; i < 8; ++i) {
        flat.argb.push_back((i * 0x22) << 24 | (i * 0x10) << 16 | 0x3000 | 0xF0);
    }
    std::vector<uint8_t> f4 = ZtxWrite(flat, {1, 8, 8, false});
    ASSERT_TRUE(ztx.Source(f4.data(), uint32_t(f4.size())));
    uint16_t words[8];
    ASSERT_TRUE(ztx.Lock2(PIXEL_ARGB4444, 0, words, sizeof words));
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(words[i], uint16_t(((i * 0x22) >> 4) << 12 | i << 8 | 0x3F)) << i;
    }
    // Depth-0 palettes decode to 16-bit formats with alpha 0.
    std::vector<uint8_t> f0 = ZtxWrite(flat, {1, 0, 8, false});
    ASSERT_TRUE(ztx.Source(f0.data(), uint32_t(f0.size())));
    ASSERT_TRUE(ztx.Lock2(PIXEL_ARGB1555, 0, words, sizeof words));
    EXPECT_EQ(words[0] & 0x8000, 0);
    // Widths above the dithering rows are refused rather than overrun.
    ZtxImage wide;
    wide.width = 2048;
    wide.height = 1;
    wide.argb.assign(2048, 0xFF000000);
    std::vector<uint8_t> fw = ZtxWrite(wide, {1, 0, 8, false});
    ASSERT_TRUE(ztx.Source(fw.data(), uint32_t(fw.size())));
    std::vector<uint16_t> big(2048);
    EXPECT_FALSE(ztx.Lock2(PIXEL_RGB565, 0, big.data(), 4096));
}

TEST(Ztx, DirectFormatsAgainstReference) {
    ZtxImage image = PatternImage(16, 8);
    struct Case {
        uint8_t format, alpha;
    } cases[] = {{0, 0}, {0, 1}, {1, 8}, {7, 8}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = ZtxWrite(image, {2, c.alpha, c.format, true});
        CZTXFile ztx;
        ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
        for (uint32_t level = 0; level < ztx.m_levelCount; ++level) {
            std::vector<uint32_t> expected = RefDecodeDxt(file.data() + ztx.m_mipOffsets[level], c.format,
                                                          ztx.LevelWidth(level), ztx.LevelHeight(level));
            EXPECT_EQ(DecodeLevel(ztx, level), expected) << int(c.format) << " level " << level;
        }
    }
    // 32-bit direct words come back as written; 16-bit ones in their own format.
    std::vector<uint8_t> f8888 = ZtxWrite(image, {2, 8, 2, false});
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(f8888.data(), uint32_t(f8888.size())));
    EXPECT_EQ(DecodeLevel(ztx, 0), image.argb);
    std::vector<uint8_t> f565 = ZtxWrite(image, {2, 0, 5, false});
    ASSERT_TRUE(ztx.Source(f565.data(), uint32_t(f565.size())));
    std::vector<uint16_t> words(128);
    ASSERT_TRUE(ztx.Lock2(PIXEL_RGB565, 0, words.data(), 256));
    uint32_t p = image.argb[5];
    EXPECT_EQ(words[5], uint16_t(((p >> 19) & 31) << 11 | ((p >> 10) & 63) << 5 | ((p >> 3) & 31)));
}

TEST(Ztx, FormatChoice) {
    struct Case {
        uint32_t file, alpha;
        bool dxt;
        PIXEL_FORMAT pf;
        BlitFormat df;
    } cases[] = {
        {0, 0, true, PIXEL_DXT1, BlitFormat_Dxt1},
        {0, 0, false, PIXEL_RGB565, BlitFormat_Rgb565},
        {0, 1, false, PIXEL_ARGB1555, BlitFormat_Argb1555},
        {1, 8, false, PIXEL_ARGB4444, BlitFormat_Argb4444},
        {7, 8, true, PIXEL_DXT5, BlitFormat_Dxt5},
        {7, 8, false, PIXEL_ARGB4444, BlitFormat_Argb4444},
        // Uncompressed and palette files: an ARGB 8888 chain, stored in the
        // device format that keeps their alpha.
        {2, 8, false, PIXEL_ARGB8888, BlitFormat_Argb8888},
        {3, 1, true, PIXEL_ARGB8888, BlitFormat_Argb1555},
        {4, 4, false, PIXEL_ARGB8888, BlitFormat_Argb4444},
        {5, 0, true, PIXEL_ARGB8888, BlitFormat_Rgb565},
        {8, 0, false, PIXEL_ARGB8888, BlitFormat_Rgb565},
        {8, 1, true, PIXEL_ARGB8888, BlitFormat_Argb1555},
        {8, 4, true, PIXEL_ARGB8888, BlitFormat_Argb4444},
        {8, 8, true, PIXEL_ARGB8888, BlitFormat_Argb8888},
    };
    for (const Case& c : cases) {
        PIXEL_FORMAT pf;
        BlitFormat df;
        ASSERT_TRUE(GetTextureFormats(&pf, &df, c.file, c.alpha, c.dxt));
        EXPECT_EQ(pf, c.pf) << c.file;
        EXPECT_EQ(df, c.df) << c.file;
    }
    PIXEL_FORMAT pf;
    BlitFormat df;
    // Formats without a row of the choice.
    for (uint32_t file : {6u, 9u, 10u}) {
        EXPECT_FALSE(GetTextureFormats(&pf, &df, file, 0, true)) << file;
    }
}

// An ARGB 2565 chain packs levels of 2 n + n / 4 bytes back to back, so the
// levels below 2 x 2 start at odd addresses: each must decode there exactly
// as into a buffer of its own (and without unaligned word stores).
TEST(Ztx, PaletteChainTo2565DecodesLevelsAtOddAddresses) {
    ZtxImage image = PatternImage(4, 4);
    std::vector<uint8_t> file = ZtxWrite(image, {1, 8, 8, true});
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
    MipBits* chain = nullptr;
    ASSERT_TRUE(ztx.LockChain2(PIXEL_ARGB2565, chain, 0, 0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(MipLevel(chain, 2)) - reinterpret_cast<uintptr_t>(MipLevel(chain, 0)),
              45u);  // 36 + 9 bytes: odd
    for (uint32_t level = 0; level < 3; ++level) {
        uint32_t bytes = CalcLevelSize(level, 4, 4, PIXEL_ARGB2565);
        std::vector<uint8_t> alone(bytes);
        ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
        ASSERT_TRUE(ztx.Lock2(PIXEL_ARGB2565, level, alone.data(), bytes));
        std::vector<uint8_t> inChain(MipLevel(chain, level), MipLevel(chain, level) + bytes);
        EXPECT_EQ(inChain, alone) << "level " << level;
    }
    QFREE(chain);
}

TEST(Ztx, DxtSoftwarePathAndInPlaceChains) {
    ZtxImage image = PatternImage(256, 64);
    std::vector<uint8_t> dxt1 = ZtxWrite(image, {2, 0, 0, true});
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(dxt1.data(), uint32_t(dxt1.size())));
    EXPECT_EQ(ztx.m_levelCount, 9u);
    // All nine levels to RGB 565, the last ones (2 x 1, 1 x 1) at their own size.
    MipBits* chain = nullptr;
    ASSERT_TRUE(ztx.LockChain2(PIXEL_RGB565, chain, 0, 1));
    std::vector<uint32_t> ref = RefDecodeDxt(dxt1.data() + ztx.m_mipOffsets[8], 0, 1, 1);
    uint16_t last = *reinterpret_cast<uint16_t*>(MipLevel(chain, 8));
    EXPECT_EQ(last, uint16_t(((ref[0] >> 19) & 31) << 11 | ((ref[0] >> 10) & 63) << 5 | ((ref[0] >> 3) & 31)));
    QFREE(chain);
    // In place from base level 1: chain level 0 is file level 1.
    ASSERT_TRUE(ztx.Source(dxt1.data(), uint32_t(dxt1.size())));
    chain = MippedImgAllocA(PIXEL_DXT1, 128, 32, __FILE__, __LINE__);
    ASSERT_TRUE(ztx.LockChain2(PIXEL_DXT1, chain, 1, 1));
    EXPECT_EQ(MipLevel(chain, 0), dxt1.data() + ztx.m_mipOffsets[1]);
    QFREE(chain);
    // DXT5 without S3TC decodes to ARGB 4444 instead of stopping the program.
    std::vector<uint8_t> dxt5 = ZtxWrite(PatternImage(8, 8), {2, 8, 7, true});
    ASSERT_TRUE(ztx.Source(dxt5.data(), uint32_t(dxt5.size())));
    chain = nullptr;
    ASSERT_TRUE(ztx.LockChain2(PIXEL_ARGB4444, chain, 0, 1));
    std::vector<uint32_t> ref5 = RefDecodeDxt(dxt5.data() + ztx.m_mipOffsets[0], 7, 8, 8);
    uint16_t w0 = *reinterpret_cast<uint16_t*>(MipLevel(chain, 0));
    EXPECT_EQ(w0 >> 12, ref5[0] >> 28);
    QFREE(chain);
}

// Sides need not be powers of two: only the levels' places and sizes are
// held against the file.
TEST(Ztx, SidesThatAreNoPowerOfTwoLoad) {
    ZtxImage image = PatternImage(6, 3);
    for (ZtxWriteOptions options : {ZtxWriteOptions{1, 8, 8, true}, ZtxWriteOptions{2, 0, 2, true}}) {
        std::vector<uint8_t> file = ZtxWrite(image, options);
        CZTXFile ztx;
        ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size()))) << int(options.compression);
        EXPECT_EQ(ztx.m_levelCount, 3u);
        std::vector<ZtxImage> mips = ZtxBuildMips(image);
        for (uint32_t level = 0; level < 3; ++level) {
            EXPECT_EQ(ztx.LevelWidth(level), mips[level].width);
            EXPECT_EQ(ztx.LevelHeight(level), mips[level].height);
            EXPECT_EQ(DecodeLevel(ztx, level), mips[level].argb) << int(options.compression) << " level " << level;
        }
    }
}

TEST(Ztx, DamagedFilesFailCleanly) {
    std::vector<uint8_t> good = ZtxWrite(PatternImage(8, 8), {1, 8, 8, true});
    struct Case {
        ZtxDamage damage;
        bool headerParses;
    } cases[] = {
        {ZtxDamage::BadMagic, false},      {ZtxDamage::BadType, false},      {ZtxDamage::HeaderOnly, false},
        {ZtxDamage::HugeWidth, false},     {ZtxDamage::NotPowerOfTwo, true}, {ZtxDamage::Truncated, true},
        {ZtxDamage::OffsetPastEnd, true},  {ZtxDamage::LevelSizeZero, true}, {ZtxDamage::BadCompression, true},
        {ZtxDamage::SmallLevelSize, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = ZtxDamageFile(good, c.damage);
        CZTXFile ztx;
        int parsed = ztx.Source(bad.data(), uint32_t(bad.size()));
        EXPECT_EQ(parsed != 0, c.headerParses) << int(c.damage);
        if (!parsed) {
            continue;
        }
        MipBits* chain = nullptr;
        EXPECT_FALSE(ztx.LockChain2(PIXEL_ARGB8888, chain, 0, 0)) << int(c.damage);
        QFREE(chain);
    }
    // The direct DXT path checks the same bounds when levels stay in place.
    std::vector<uint8_t> dxt = ZtxDamageFile(ZtxWrite(PatternImage(8, 8), {2, 0, 0, true}), ZtxDamage::Truncated);
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(dxt.data(), uint32_t(dxt.size())));
    MipBits* chain = MippedImgAllocA(PIXEL_DXT1, 8, 8, __FILE__, __LINE__);
    EXPECT_FALSE(ztx.LockChain2(PIXEL_DXT1, chain, 0, 1));
    QFREE(chain);
}

// A direct level asked for in a DXT format is handed out from the file as it
// stands: the request is not compared with the file's own format, only the
// level's bytes at the requested size must lie inside the file.
TEST(Ztx, DirectDxtLevelsAreNotComparedWithTheRequest) {
    std::vector<uint8_t> file = ZtxWrite(PatternImage(8, 8), {2, 8, 1, false});  // DXT3
    CZTXFile ztx;
    ASSERT_TRUE(ztx.Source(file.data(), uint32_t(file.size())));
    void* pixels = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(ztx.Lock(PIXEL_DXT5, 0, &pixels, &size));  // same block size
    EXPECT_EQ(size, 64u);
    EXPECT_GE(static_cast<uint8_t*>(pixels), file.data());
    EXPECT_LT(static_cast<uint8_t*>(pixels), file.data() + file.size());
    ztx.Unlock(0);
}

// Direct 16-bit images are chosen an ARGB 8888 chain, which no converter
// widens them into: the decode fails instead of reaching the blit table's end.
TEST(Ztx, DirectSixteenBitImagesFailToWiden) {
    ZtxImage image = PatternImage(8, 8);
    for (uint32_t file : {3u, 4u, 5u}) {
        std::vector<uint8_t> bytes = ZtxWrite(image, {2, 0, uint8_t(file), false});
        CZTXFile ztx;
        ASSERT_TRUE(ztx.Source(bytes.data(), uint32_t(bytes.size())));
        PIXEL_FORMAT pf;
        BlitFormat df;
        ASSERT_TRUE(GetTextureFormats(&pf, &df, file, 0, false));
        MipBits* chain = nullptr;
        EXPECT_FALSE(ztx.LockChain2(pf, chain, 0, 1)) << file;
        QFREE(chain);
    }
}
