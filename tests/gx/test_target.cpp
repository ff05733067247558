// Render targets: an image rendered into a texture has its top row first.

#include "GxLeaks.h"

#include "GxFixture.h"

namespace {

void NoPixels(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride, const void*& pixels) {
    stride = 0;
    pixels = nullptr;
}

// A 64 x 64 render target.
CGxTex* MakeTarget() {
    CGxTex* target = nullptr;
    return GxTexCreate(64, 64, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 1, 0), nullptr, NoPixels,
                       target) == 1
               ? target
               : nullptr;
}

}  // namespace

TEST_F(GxDeviceTest, RenderTargetImageHasItsTopRowFirst) {
    CGxTex* target = MakeTarget();
    ASSERT_NE(target, nullptr);
    GxDevSetRenderTarget(GxBuffer_Color, target, 0);
    CRect window;
    GxCapsWindowSize(window);
    EXPECT_EQ(window.maxx, 64.0f);
    EXPECT_EQ(window.maxy, 64.0f);
    C44Matrix ortho;
    GxuXformCreateOrtho(0, 64, 0, 64, 0, 1, ortho);
    GxXformSetProjection(ortho);
    GxSceneClear(3);
    DrawQuad(0, 32, 64, 64, 0xFFFF0000u);  // top half red (y upward)
    DrawQuad(0, 0, 64, 32, 0xFF0000FFu);   // bottom half blue
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxCapsWindowSize(window);
    EXPECT_EQ(window.maxx, 800.0f);
    // The same texture drawn like any top-row-first image shows red on top.
    GxuXformCreateOrtho(0, 800, 0, 600, 0, 1, ortho);
    GxXformSetProjection(ortho);
    GxRsSet(GxRs_Texture0, static_cast<void*>(target));
    const C2Vector uv[4] = {C2Vector(0, 1), C2Vector(1, 1), C2Vector(1, 0), C2Vector(0, 0)};
    DrawQuad(0, 0, 800, 600, 0xFFFFFFFFu, uv);
    EXPECT_EQ(Pixel(400, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 590), 0xFF0000FFu);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    // Drawn into again (as a minimap is every frame), the texture takes the
    // new image.
    GxDevSetRenderTarget(GxBuffer_Color, target, 0);
    GxuXformCreateOrtho(0, 64, 0, 64, 0, 1, ortho);
    GxXformSetProjection(ortho);
    DrawQuad(0, 0, 64, 64, 0xFF00FF00u);
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxuXformCreateOrtho(0, 800, 0, 600, 0, 1, ortho);
    GxXformSetProjection(ortho);
    GxRsSet(GxRs_Texture0, static_cast<void*>(target));
    DrawQuad(0, 0, 800, 600, 0xFFFFFFFFu, uv);
    EXPECT_EQ(Pixel(400, 10), 0xFF00FF00u);
    EXPECT_EQ(Pixel(400, 590), 0xFF00FF00u);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(target);
}

TEST_F(GxDeviceTest, PixelsReadFromATargetComeTopRowFirst) {
    // Read back while the target is bound, a target's pixels run as the
    // window's do: top row first, the rectangle's rows from its top.
    CGxTex* target = MakeTarget();
    ASSERT_NE(target, nullptr);
    GxDevSetRenderTarget(GxBuffer_Color, target, 0);
    C44Matrix ortho;
    GxuXformCreateOrtho(0, 64, 0, 64, 0, 1, ortho);
    GxXformSetProjection(ortho);
    GxSceneClear(3);
    DrawQuad(0, 48, 64, 64, 0xFFFF0000u);  // the top 16 rows red (y upward)
    DrawQuad(0, 0, 64, 48, 0xFF0000FFu);   // the rest blue
    CiRect whole(0, 0, 64, 64);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(whole, pixels);
    ASSERT_EQ(pixels.Count(), 64u * 64u);
    EXPECT_EQ(pixels[0].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[15 * 64 + 63].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[16 * 64].value, 0xFF0000FFu);
    EXPECT_EQ(pixels[63 * 64 + 63].value, 0xFF0000FFu);
    // Rows 12 to 19 from the top: four red, then four blue.
    CiRect band(12, 0, 20, 8);
    GxDevReadPixels(band, pixels);
    ASSERT_EQ(pixels.Count(), 64u);
    EXPECT_EQ(pixels[3 * 8].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[4 * 8].value, 0xFF0000FFu);
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxTexDestroy(target);
}
