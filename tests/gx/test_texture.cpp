// Device textures: lazy uploads through the update callback, dirty
// rectangles, mip levels, filters and wraps, creation checks.

#include "GxLeaks.h"
#include <vector>

#include "GxFixture.h"
#include "gx/GxGl.h"

namespace {

// A texture source whose pixels the test changes; it records the levels
// the device asked for.
struct Source {
    uint32_t width = 32;
    std::vector<uint32_t> pixels;
    std::vector<std::pair<uint32_t, uint32_t>> levels;  // (level, width)
    int locks = 0;
};

void SourceUpdate(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t level, void* arg,
                  uint32_t& stride, const void*& pixels) {
    Source* s = static_cast<Source*>(arg);
    if (command == GxTex_Lock) {
        s->locks++;
    } else if (command == GxTex_GetLevel) {
        s->levels.push_back({level, width});
        stride = width * 4;
        pixels = s->pixels.data();
    }
}

// Draws the texture 1:1 at the window's top-left corner (texel (x, y) at
// window pixel (x, y), y from the top).
void DrawOneToOne(CGxTex* tex, float size, float uvMax = 1.0f) {
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    float top = 600.0f;
    C3Vector pos[4] = {C3Vector(0, top - size, 0.5f), C3Vector(size, top - size, 0.5f), C3Vector(size, top, 0.5f),
                       C3Vector(0, top, 0.5f)};
    C2Vector uv[4] = {C2Vector(0, uvMax), C2Vector(uvMax, uvMax), C2Vector(uvMax, 0), C2Vector(0, 0)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    GxPrimVertexPtr(4, pos, 12, nullptr, 0, nullptr, 0, uv, 8, nullptr, 0);
    GxPrimIndexPtr(6, idx);
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
    GxPrimRender(&batch, 1);
}

// The pixel types the device hands to OpenGL's texture uploads, in order;
// the uploads themselves go on to OpenGL.
std::vector<GLenum> s_uploadTypes;
decltype(g_gxGl.TexImage2D) s_texImage = nullptr;
decltype(g_gxGl.TexSubImage2D) s_texSubImage = nullptr;

void RecordTexImage(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                    GLenum type, const void* pixels) {
    s_uploadTypes.push_back(type);
    s_texImage(target, level, internal, w, h, border, format, type, pixels);
}

void RecordTexSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                       const void* pixels) {
    s_uploadTypes.push_back(type);
    s_texSubImage(target, level, x, y, w, h, format, type, pixels);
}

// A channel of 8 bits as a texture of 4 bits keeps it: the nearest of the
// 16 levels, read back widened to 8 bits.
uint32_t FourBitChannel(uint32_t v) { return (v + 8) / 17 * 17; }

uint32_t FourBitPixel(uint32_t argb) {
    return 0xFF000000u | FourBitChannel((argb >> 16) & 0xFF) << 16 | FourBitChannel((argb >> 8) & 0xFF) << 8 |
           FourBitChannel(argb & 0xFF);
}

}  // namespace

TEST_F(GxDeviceTest, PartialUpdatesSendTheUnitedRectangle) {
    Source src;
    src.pixels.assign(32 * 32, 0xFF000080u);
    CGxTex* tex = nullptr;
    GxTexCreate(32, 32, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), &src, SourceUpdate, tex);
    DrawOneToOne(tex, 32);
    EXPECT_EQ(Pixel(5, 5), 0xFF000080u);
    // New pixels everywhere, but only two small rectangles marked dirty.
    src.pixels.assign(32 * 32, 0xFF00C000u);
    GxTexUpdate(tex, 0, 0, 8, 8, 0);
    GxTexUpdate(tex, 16, 16, 24, 24, 0);
    EXPECT_EQ(src.locks, 1);  // nothing happens before the next bind
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    DrawOneToOne(tex, 32);
    EXPECT_EQ(src.locks, 2);
    // One rectangle (0,0)-(25,25) covering both went up: the maxima grow by
    // one texel.
    EXPECT_EQ(Pixel(0, 0), 0xFF00C000u);
    EXPECT_EQ(Pixel(20, 5), 0xFF00C000u);
    EXPECT_EQ(Pixel(24, 24), 0xFF00C000u);
    EXPECT_EQ(Pixel(25, 25), 0xFF000080u);
    EXPECT_EQ(Pixel(30, 2), 0xFF000080u);
    // An empty rectangle marks the whole texture.
    GxTexUpdate(tex, 0, 0, 0, 0, 1);
    EXPECT_EQ(src.locks, 3);
    DrawOneToOne(tex, 32);
    EXPECT_EQ(Pixel(30, 2), 0xFF00C000u);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
}

TEST_F(GxDeviceTest, BaseMipLevelChoosesTheLevelsAskedFor) {
    struct Case {
        EGxTexFilter filter;
        uint32_t baseMipOnly;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    const Case cases[] = {
        {GxTex_LinearMipNearest, 0, {{1, 128}, {2, 64}, {3, 32}, {4, 16}, {5, 8}, {6, 4}, {7, 2}, {8, 1}}},
        {GxTex_Linear, 0, {{0, 256}}},
        {GxTex_Linear, 1, {{1, 128}}},
    };
    GxDevSetBaseMipLevel(1);
    for (const Case& c : cases) {
        Source src;
        src.pixels.assign(256 * 256, 0xFFFFFFFFu);
        CGxTex* tex = nullptr;
        GxTexCreate(256, 256, GxTex_Argb8888, CGxTexFlags(c.filter, 0, 0, c.baseMipOnly, 0, 0, 0), &src, SourceUpdate,
                    tex);
        GxTexUpdate(tex, 0, 0, 0, 0, 1);
        EXPECT_EQ(src.levels, c.expected) << "filter " << int(c.filter);
        GxTexDestroy(tex);
    }
    GxDevSetBaseMipLevel(0);
}

TEST_F(GxDeviceTest, ChangingTheBaseMipLevelRefetchesEveryTexture) {
    Source src;
    src.pixels.assign(32 * 32, 0xFFFFFFFFu);
    CGxTex* tex = nullptr;
    GxTexCreate(32, 32, GxTex_Argb8888, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 0), &src, SourceUpdate, tex);
    GxTexUpdate(tex, 0, 0, 0, 0, 1);
    EXPECT_EQ(src.locks, 1);
    EXPECT_NE(tex->m_apiSpecificData, 0u);
    GxDevSetBaseMipLevel(0);
    EXPECT_EQ(tex->m_apiSpecificData, 0u);
    EXPECT_TRUE(tex->m_needsUpdate);
    EXPECT_TRUE(tex->m_needsCreation);
    GxTexDestroy(tex);
}

TEST_F(GxDeviceTest, WrapAndFilterFlagsReachTheSampler) {
    // Two columns: left red, right blue, drawn over twice the texture's
    // width with coordinates 0..2.
    Source src;
    src.pixels.resize(8 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            src.pixels[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
        }
    }
    src.width = 8;
    CGxTex* tex = nullptr;
    GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 1, 1, 0, 0, 0, 0), &src, SourceUpdate, tex);
    DrawOneToOne(tex, 64, 2.0f);
    EXPECT_EQ(Pixel(40, 10), 0xFFFF0000u);  // repeated: the left column again
    GxTexSetFlags(tex, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    DrawOneToOne(tex, 64, 2.0f);
    EXPECT_EQ(Pixel(40, 10), 0xFF0000FFu);  // clamped: the last column
    // Identical flags do not ask for a flag update.
    GxTexSetFlags(tex, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(tex->m_needsFlagUpdate);
    // Nearest magnifies without mixing: the last red texel stays red.
    DrawOneToOne(tex, 64, 1.0f);
    EXPECT_EQ(Pixel(31, 10), 0xFFFF0000u);
    // Linear filtering mixes the two columns at their border.
    GxTexSetFlags(tex, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 0));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    DrawOneToOne(tex, 64, 1.0f);
    uint32_t border = Pixel(31, 10);
    EXPECT_NE(border, 0xFFFF0000u);
    EXPECT_NE(border, 0xFF0000FFu);
    // A new source is fetched whole, though nothing was left pending.
    Source green;
    green.width = 8;
    green.pixels.assign(8 * 8, 0xFF00FF00u);
    GxTexSetFlags(tex, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0));
    GxTexSetUserData(tex, SourceUpdate, &green);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    DrawOneToOne(tex, 64, 1.0f);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(60, 60), 0xFF00FF00u);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
}

TEST_F(GxDeviceTest, RenderTargetTexturesAreNeverUploaded) {
    Source src;
    src.pixels.assign(64 * 64, 0xFFFFFFFFu);
    CGxTex* tex = nullptr;
    GxTexCreate(64, 64, GxTex_Argb8888, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 1, 0), &src, SourceUpdate, tex);
    GxTexUpdate(tex, 0, 0, 0, 0, 1);
    EXPECT_EQ(src.locks, 1);
    EXPECT_EQ(src.levels.size(), 1u);
    EXPECT_TRUE(tex->m_needsCreation);
    GxTexDestroy(tex);
}

// A 4-bit texture filled from 8-bit pixels: the device packs the texels
// itself and OpenGL stores them as they come (its own repacking of 8-bit
// texels into 4-bit storage is far slower); each channel keeps the nearest
// of its 16 levels, on creation and on a partial update alike.
TEST_F(GxDeviceTest, FourBitTexturesTakeTexelsPackedByTheDevice) {
    Source src;
    src.width = 16;
    src.pixels.resize(16 * 16);
    for (uint32_t i = 0; i < 256; ++i) {
        src.pixels[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | ((i * 37) & 0xFF);
    }
    s_uploadTypes.clear();
    s_texImage = g_gxGl.TexImage2D;
    s_texSubImage = g_gxGl.TexSubImage2D;
    g_gxGl.TexImage2D = RecordTexImage;
    g_gxGl.TexSubImage2D = RecordTexSubImage;
    CGxTex* tex = nullptr;
    GxTexCreate(GxTex_2d, 16, 16, 0, GxTex_Argb4444, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0),
                &src, SourceUpdate, tex);
    DrawOneToOne(tex, 16);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(Pixel(int(i % 16), int(i / 16)), FourBitPixel(src.pixels[i])) << "texel " << i;
    }
    // A partial update packs the rectangle alone.
    for (uint32_t& p : src.pixels) {
        p = 0xFF7F3F08u;
    }
    GxTexUpdate(tex, 4, 4, 7, 7, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    DrawOneToOne(tex, 16);
    EXPECT_EQ(Pixel(5, 5), FourBitPixel(0xFF7F3F08u));
    EXPECT_EQ(Pixel(12, 12), FourBitPixel(0xFF000000u | 204u << 16 | 51u << 8 | ((204u * 37) & 0xFF)));
    g_gxGl.TexImage2D = s_texImage;
    g_gxGl.TexSubImage2D = s_texSubImage;
    EXPECT_EQ(s_uploadTypes, std::vector<GLenum>({GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_UNSIGNED_SHORT_4_4_4_4_REV}));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
}

TEST_F(GxDeviceTest, TextureCreationChecks) {
    Source src;
    src.pixels.assign(64 * 64, 0);
    CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 0);
    CGxTex* tex = nullptr;
    ASSERT_EQ(GxTexCreate(64, 8, GxTex_Argb8888, flags, &src, SourceUpdate, tex), 1);
    GxTexDestroy(tex);
    ASSERT_EQ(GxTexCreate(1024, 2048, GxTex_Argb8888, flags, &src, SourceUpdate, tex), 1);
    GxTexDestroy(tex);
    EXPECT_DEATH(GxTexCreate(2048, 8, GxTex_Argb8888, flags, &src, SourceUpdate, tex), "Gx_MaxTexAspect");
    EXPECT_DEATH(GxTexCreate(8, 2048, GxTex_Argb8888, flags, &src, SourceUpdate, tex), "Gx_MinTexAspect");
    EXPECT_DEATH(GxTexCreate(4, 4, GxTex_Argb8888, flags, &src, SourceUpdate, tex), "width >= Gx_MinTexWidth");
    EXPECT_DEATH(GxTexCreate(2049, 2048, GxTex_Argb8888, flags, &src, SourceUpdate, tex), "width <= Gx_MaxTexWidth");
    CGxTexFlags mips(GxTex_Linear, 0, 0, 0, 1, 0, 0);
    if (GxCaps().m_texFmtDxt) {
        EXPECT_DEATH(GxTexCreate(64, 64, GxTex_Dxt1, mips, &src, SourceUpdate, tex), "m_generateMipMaps");
    }
}
