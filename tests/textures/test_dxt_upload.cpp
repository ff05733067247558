// DXT data on a device without S3TC: the textures layer installs the
// device's DXT decoder when it starts, so a DXT-fed texture in uncompressed
// storage shows its texels instead of keeping its old level.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../gx/GxFixture.h"
#include "../gx/GxLeaks.h"
#include "TexTestUtil.h"
#include "textures/Textures.h"

namespace {

// The driver leaves S3TC out for this whole program; it reads the override
// when the device's context is made.
const int kNoS3tc = setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc", 1);

// 32 x 32 texels of DXT1 blocks, 8 blocks of 8 bytes a row: one colour on
// the left half, another on the right.
struct DxtSource {
    std::vector<uint8_t> blocks;
    DxtSource(uint16_t left, uint16_t right) : blocks(8 * 8 * 8, 0) {
        for (uint32_t b = 0; b < 64; ++b) {
            uint16_t colour = (b % 8) < 4 ? left : right;
            blocks[b * 8 + 0] = uint8_t(colour);
            blocks[b * 8 + 1] = uint8_t(colour >> 8);  // both ends alike, indices 0
            blocks[b * 8 + 2] = uint8_t(colour);
            blocks[b * 8 + 3] = uint8_t(colour >> 8);
        }
    }
};

void Update(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& stride,
            const void*& pixels) {
    if (command == GxTex_GetLevel) {
        stride = 8 * 8;
        pixels = static_cast<DxtSource*>(arg)->blocks.data();
    }
}

class DxtUpload : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(kNoS3tc, 0);
        GxDeviceTest::SetUpTestSuite();
        TextureInitialize();
    }
    static void TearDownTestSuite() {
        TextureDestroy();
        GxDeviceTest::TearDownTestSuite();
    }
};

TEST_F(DxtUpload, DxtDataFillsUncompressedStorage) {
    ASSERT_EQ(GxCaps().m_texFmtDxt, 0u);
    DxtSource source(0xF800, 0x001F);  // red, blue
    CGxTex* tex = nullptr;
    GxTexCreate(32, 32, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), &source, Update, tex);
    ASSERT_NE(tex, nullptr);
    GxTexSetDataFormat(tex, GxTex_Dxt1);
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    C2Vector uv[4] = {C2Vector(0, 1), C2Vector(1, 1), C2Vector(1, 0), C2Vector(0, 0)};
    DrawQuad(0, kHeight - 32, 32, kHeight, 0xFFFFFFFFu, uv);
    // The decoder widens by shifting: red 0xF8, blue 0xF8.
    EXPECT_EQ(Pixel(3, 3) & 0x00FFFFFFu, 0x00F80000u);
    EXPECT_EQ(Pixel(28, 20) & 0x00FFFFFFu, 0x000000F8u);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
}

}  // namespace
