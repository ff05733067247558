// Render targets: an image rendered into a texture has its top row first.

#include "GxLeaks.h"

#include "GxFixture.h"

namespace {

void NoPixels(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride, const void*& pixels) {
    stride = 0;
    pixels = nullptr;
}

}  // namespace

TEST_F(GxDeviceTest, RenderTargetImageHasItsTopRowFirst) {
    CGxTex* target = nullptr;
    ASSERT_EQ(
        GxTexCreate(64, 64, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 1, 0), nullptr, NoPixels, target),
        1);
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
    GxTexDestroy(target);
}
