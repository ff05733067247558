// The device side of fonts: the window size, the texel-centre rule and the
// glyph pages' device textures. Without a graphics device (a build or a run
// that has none) text is still measured and laid out: the window counts as
// 640 x 480, texels are taken as centred, and pages keep their pixels only.

#include "textures/Font.h"

#include "gx/Gx.h"


namespace {

// Serves the page's pixels when the device asks, pasting waiting glyphs on the way. userArg is the
// TEXTURECACHE that GxuFontDeviceCreatePage passed along.
void PageCallback(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t, uint32_t, void* userArg,
                  uint32_t& stride, const void*& pixels) {
    QASSERT(width && height && userArg);
    // An unlock needs no pixels, so stride and pixels stay untouched.
    if (command == GxTex_Unlock) {
        return;
    }
    // GxuFontPagePixels takes a void*&, which cannot bind to the const pixels, so a local carries
    // the result over.
    void* out = nullptr;
    GxuFontPagePixels(*static_cast<TEXTURECACHE*>(userArg), width, height, stride, out);
    pixels = out;
}

// The pixels of the white textures (8 x 8).
void WhiteTexels(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride,
                 const void*& pixels) {
    static const uint32_t s_white[8 * 8] = {
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    };
    if (command == GxTex_Unlock) {
        return;
    }
    // 32 bytes a row. The array is static, so the pointer stays good after the return.
    stride = 8 * sizeof(uint32_t);
    pixels = s_white;
}

// One empty strip (its four corners on one point) with the texture, the
// attributes and the blending the interface draws with.
void DrawEmptyStrip(CGxTex* texture, bool normals, bool colors) {
    // The four corners coincide, so the triangles have no area and colour no pixel. Static arrays
    // keep the pointers valid beyond the call.
    static const C3Vector s_corners[4] = {};
    static const C2Vector s_texCoords[4] = {};
    static const C3Vector s_normal(0.0f, 0.0f, 1.0f);
    static const CImVector s_color(0xFFFFFFFFu);
    static const uint16_t s_indices[4] = {0, 1, 2, 3};
    GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    // The stride of 0 goes with the single normal and the single colour, which serve the four
    // corners alike. Texture coordinates are left out when there is no texture.
    GxPrimLockVertexPtrs(4, s_corners, sizeof(C3Vector), normals ? &s_normal : nullptr, 0, colors ? &s_color : nullptr,
                         0, nullptr, 0, texture != nullptr ? s_texCoords : nullptr, sizeof(C2Vector), nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, s_indices);
    GxPrimUnlockVertexPtrs();
}

}  // namespace

void GxuFontDeviceWindowRect(NVeltrax::CRect& rect) {
    if (g_theGxDevicePtr) {
        GxCapsWindowSize(rect);
    } else {
        rect = NVeltrax::CRect();
    }
}

// Without a device the answer 1 makes GenerateTextureCoords leave out its half-texel inset.
int GxuFontDevicePixelCenterOnTexel() { return g_theGxDevicePtr ? int(GxCaps().m_pixelCenterOnTexelCenter) : 1; }

CGxTexFlags GxuFontPageTexFlags(uint32_t fontFlags) {
    return CGxTexFlags((fontFlags & EGxFontFlags_Filtered) != 0 ? GxTex_Linear : GxTex_Nearest, 0, 0, 0, 0, 0, 1);
}

void GxuFontDeviceCreatePage(TEXTURECACHE& page, uint32_t fontFlags) {
    // A texture already held here would be lost when the new one is stored, so the page must have
    // been cleared first.
    QASSERT(!page.m_texture);
    // m_texture stays null, which later sends GxuFontDeviceUpdatePage down its path without a
    // device.
    if (!g_theGxDevicePtr) {
        return;
    }
    // The page's address goes along as the callback's argument, so the page must not move while
    // the texture lives.
    int success = GxTexCreate(GxTex_2d, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, 0, GxTex_Argb4444, GxTex_Argb8888,
                              GxuFontPageTexFlags(fontFlags), &page, PageCallback, page.m_texture);
    QASSERT(success);
}

void GxuFontDeviceUpdatePage(TEXTURECACHE& page) {
    if (page.m_texture) {
        GxTexUpdate(page.m_texture, 0, 0, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, 1);
    } else {
        // With no texture to trigger the callback, the pixels are requested directly. This pastes
        // the waiting glyphs and clears m_dirty, so UpdateTextures does not return to the page
        // until something changes.
        uint32_t stride = 0;
        void* pixels = nullptr;
        GxuFontPagePixels(page, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, stride, pixels);
    }
}

void GxuFontDeviceDestroyPage(TEXTURECACHE& page) {
    if (page.m_texture) {
        GxTexDestroy(page.m_texture);
        // Nulling the pointer makes a second call harmless and lets the page be created again.
        page.m_texture = nullptr;
    }
}

// Returns null without a device. The caller owns the texture and ends it with GxTexDestroy.
CGxTex* GxuFontCreateWhitePage(uint32_t fontFlags) {
    if (!g_theGxDevicePtr) {
        return nullptr;
    }
    CGxTex* white = nullptr;
    GxTexCreate(GxTex_2d, 8, 8, 0, GxTex_Argb4444, GxTex_Argb8888, GxuFontPageTexFlags(fontFlags), nullptr,
                WhiteTexels, white);
    return white;
}

// Draws one strip for each way the interface draws and returns how many were drawn: 3 with both
// textures, 1 with neither, 0 without a device.
uint32_t GxuDevicePrepareInterfaceDraws() {
    if (!g_theGxDevicePtr) {
        return 0;
    }
    CGxTex* panel = nullptr;
    GxTexCreate(GxTex_2d, 8, 8, 0, GxTex_Argb8888, GxTex_Argb8888, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), nullptr,
                WhiteTexels, panel);
    CGxTex* glyphs = GxuFontCreateWhitePage(0);
    uint32_t states = 0;
    // The push and the matching pop keep the state changes made here, including those in
    // DrawEmptyStrip, from reaching later drawing.
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxRsSet(GxRs_DepthTest, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    if (panel != nullptr) {
        DrawEmptyStrip(panel, true, false);  // interface panels and buttons
        ++states;
    }
    if (glyphs != nullptr) {
        DrawEmptyStrip(glyphs, false, true);  // text from glyph pages
        ++states;
    }
    DrawEmptyStrip(nullptr, false, true);  // untextured quads
    ++states;
    GxRsPop();
    // The textures are destroyed after the last strip and the pop, when the draws made here no
    // longer need them.
    if (glyphs != nullptr) {
        GxTexDestroy(glyphs);
    }
    if (panel != nullptr) {
        GxTexDestroy(panel);
    }
    return states;
}
