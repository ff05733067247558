// The TGA reader against ImageMagick's own decode of the same files (raw,
// run-length and colour-mapped, both orientations), its conversions, and
// damaged files that must fail with the reader's error codes.

#include <gtest/gtest.h>

#include <vector>

#include "TexTestUtil.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Textures.h"

namespace {

// Files are opened by game name through the file layer, the fixture folder
// being the install folder.
std::string Fixture(const char* name) {
    static bool once = [] {
        QFile::SetBasePath((FixtureDir() + "/").c_str());
        QFile::RebuildHash();
        return true;
    }();
    (void)once;
    return name;
}

std::string WriteTemp(const char* name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(WriteFileBytes(FixtureDir() + "/" + name, bytes));
    QFile::RebuildHash();
    return Fixture(name);
}

// An 18-byte header plus the given body.
std::vector<uint8_t> TgaBytes(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t desc,
                              std::vector<uint8_t> body, uint8_t mapType = 0, uint16_t mapFirst = 0,
                              uint16_t mapLength = 0) {
    std::vector<uint8_t> b = {0,
                              mapType,
                              type,
                              uint8_t(mapFirst),
                              uint8_t(mapFirst >> 8),
                              uint8_t(mapLength),
                              uint8_t(mapLength >> 8),
                              uint8_t(mapType ? 24 : 0),
                              0,
                              0,
                              0,
                              0,
                              uint8_t(w),
                              uint8_t(w >> 8),
                              uint8_t(h),
                              uint8_t(h >> 8),
                              depth,
                              desc};
    for (uint8_t x : body) {
        b.push_back(x);
    }
    return b;
}

}  // namespace

TEST(Tga, MatchesImageMagickDecode) {
    for (const char* name : {"t24", "t24rle", "t32", "t32rle", "tpal", "tpalrle", "tflip"}) {
        CTgaFile tga;
        ASSERT_TRUE(tga.Open(Fixture((std::string(name) + ".tga").c_str()).c_str())) << name;
        ASSERT_TRUE(tga.LoadImageData(TGA_OPTION_ADD_ALPHA | TGA_OPTION_RESOLVE_MAP)) << name;
        EXPECT_LT(tga.ImageType(), 9u) << "run-length types count as raw once decoded";
        ASSERT_TRUE(tga.SetTopDown(1));
        EXPECT_TRUE(tga.IsTopDown()) << name;
        ASSERT_TRUE(tga.SetTopDown(1));  // already top-down: left as it is
        const uint8_t* bgra = tga.ImageTGA32Pixel();
        ASSERT_NE(bgra, nullptr) << name;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(ReadFileBytes(FixtureDir() + "/" + name + ".rgba", rgba));
        ASSERT_EQ(rgba.size(), size_t(tga.Width()) * tga.Height() * 4);
        int mismatches = 0;
        for (size_t i = 0; i < rgba.size() / 4; ++i) {
            mismatches += bgra[4 * i] != rgba[4 * i + 2] || bgra[4 * i + 1] != rgba[4 * i + 1] ||
                          bgra[4 * i + 2] != rgba[4 * i] || bgra[4 * i + 3] != rgba[4 * i + 3];
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

TEST(Tga, ConversionsAndOptions) {
    // 24-bit raw without option 1 stays 24-bit; with it every alpha is 0xFF.
    CTgaFile tga;
    ASSERT_TRUE(tga.Open(Fixture("t24.tga").c_str()));
    ASSERT_TRUE(tga.LoadImageData(0));
    EXPECT_EQ(tga.PixelDepth(), 24u);
    EXPECT_EQ(tga.ImageTGA32Pixel(), nullptr);
    EXPECT_EQ(QErrGetLastError(), TGA_ERR_DEPTH);
    ASSERT_TRUE(tga.AddAlphaChannel(nullptr));
    EXPECT_EQ(tga.AlphaBits(), 8u);
    EXPECT_EQ(tga.Image()[3], 0xFF);
    ASSERT_TRUE(tga.RemoveAlphaChannels());
    EXPECT_EQ(tga.PixelDepth(), 24u);
    // A 24-bit descriptor claiming 8 alpha bits opens with 0 and an informational code.
    std::string claim = WriteTemp("claim.tga", TgaBytes(2, 1, 1, 24, 8, {1, 2, 3}));
    ASSERT_TRUE(tga.Open(claim.c_str()));
    EXPECT_EQ(QErrGetLastError(), TGA_INFO_ALPHA_CLEARED);
    EXPECT_EQ(tga.AlphaBits(), 0u);
    // A run packet 0x83 gives four equal pixels; a raw header 0x02 three more.
    std::string rle =
        WriteTemp("rle.tga", TgaBytes(10, 7, 1, 24, 0, {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_TRUE(tga.Open(rle.c_str()));
    ASSERT_TRUE(tga.LoadImageData(0));
    EXPECT_EQ(tga.ImageType(), 2u);
    EXPECT_EQ(tga.Image()[9], 1);
    EXPECT_EQ(tga.Image()[20], 12);
    // A colour map starting at index 16 maps index byte 16 to its first entry.
    std::string pal = WriteTemp("pal16.tga", TgaBytes(1, 2, 1, 8, 0, {10, 20, 30, 40, 50, 60, 16, 17}, 1, 16, 2));
    ASSERT_TRUE(tga.Open(pal.c_str()));
    ASSERT_TRUE(tga.LoadImageData(TGA_OPTION_RESOLVE_MAP));
    EXPECT_EQ(tga.Image()[0], 10);
    EXPECT_EQ(tga.Image()[3], 40);
}

TEST(Tga, DamagedFilesFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t options;
        uint32_t error;
    } cases[] = {
        {"short.tga", {0, 0, 2, 0}, 0, TGA_ERR_SHORT_READ},
        {"rawshort.tga", TgaBytes(2, 4, 4, 24, 0, {1, 2, 3}), 0, TGA_ERR_SHORT_READ},
        {"overrun.tga", TgaBytes(10, 2, 1, 24, 0, {0x85, 1, 2, 3}), 0, TGA_ERR_RLE_OVERRUN},
        {"rleshort.tga", TgaBytes(10, 4, 1, 24, 0, {0x03, 1, 2, 3}), 0, TGA_ERR_RLE_OVERRUN},
        {"index.tga", TgaBytes(1, 2, 1, 8, 0, {1, 2, 3, 0, 5}, 1, 0, 1), TGA_OPTION_RESOLVE_MAP, TGA_ERR_NO_COLORMAP},
        {"nomap.tga", TgaBytes(1, 1, 1, 8, 0, {0}), 0, TGA_ERR_NO_COLORMAP},
        {"depth16.tga", TgaBytes(2, 1, 1, 16, 0, {0, 0}), 0, TGA_ERR_DEPTH16},
        {"depth32.tga", TgaBytes(2, 1, 1, 32, 0, {0, 0, 0, 0}), 0, TGA_ERR_DEPTH},
        {"grey.tga", TgaBytes(3, 1, 1, 8, 0, {0}), 0, TGA_ERR_GREYSCALE},
        {"empty.tga", TgaBytes(0, 1, 1, 24, 0, {}), 0, TGA_ERR_NO_IMAGE_DATA},
        {"zero.tga", TgaBytes(2, 0, 5, 24, 0, {}), 0, TGA_ERR_NO_IMAGE_DATA},
        {"huge.tga", TgaBytes(10, 65535, 65535, 24, 0, {0xFF, 1, 2, 3}), 0, TGA_ERR_UNSUPPORTED_TYPE},
        {"idx4.tga", TgaBytes(1, 8, 1, 4, 0, {0, 0, 0, 1, 2, 3, 4}, 1, 0, 1), 0, TGA_ERR_UNSUPPORTED_TYPE},
    };
    for (const Case& c : cases) {
        std::string path = WriteTemp(c.name, c.bytes);
        CTgaFile tga;
        QErrSetLastError(0);
        bool ok = tga.Open(path.c_str()) && tga.LoadImageData(c.options);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(QErrGetLastError(), c.error) << c.name;
    }
}

// The synchronous image load builds a mip chain: a valid TGA whose sides
// are not powers of two is refused as an unsupported image, not an abort.
TEST(Tga, ImageLoadRefusesSidesThatAreNotPowersOfTwo) {
    struct Case {
        const char* name;
        uint16_t w, h;
        bool loads;
    } cases[] = {{"pot.tga", 4, 2, true}, {"npot.tga", 3, 2, false}, {"npoth.tga", 4, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body(size_t(c.w) * c.h * 3, 0x40);
        WriteTemp(c.name, TgaBytes(2, c.w, c.h, 24, 0, body));
        uint32_t w = 0, h = 0;
        PIXEL_FORMAT format = PIXEL_PALETTE;
        int opaque = 0;
        CStatus status;
        MipBits* bits = TextureLoadImage(c.name, &w, &h, &format, &opaque, &status, nullptr);
        EXPECT_EQ(bits != nullptr, c.loads);
        if (bits != nullptr) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
        TextureUnloadImage(bits);
    }
}
