// The device side of fonts: the window size, the texel-centre rule and the
// glyph pages' device textures. Without a graphics device (a build or a run
// that has none) text is still measured and laid out: the window counts as
// 640 x 480, texels are taken as centred, and pages keep their pixels only.

#include "textures/Font.h"

#include "gx/Gx.h"


namespace {

void PageCallback(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t, uint32_t, void* userArg,
                  uint32_t& stride, const void*& pixels) {
    QASSERT(width && height && userArg);
    if (command == GxTex_Unlock) {
        return;
    }
    void* out = nullptr;
    GxuFontPagePixels(*static_cast<TEXTURECACHE*>(userArg), width, height, stride, out);
    pixels = out;
}

}  // namespace

void GxuFontDeviceWindowRect(NVeltrax::CRect& rect) {
    if (g_theGxDevicePtr) {
        GxCapsWindowSize(rect);
    } else {
        rect = NVeltrax::CRect();
    }
}

int GxuFontDevicePixelCenterOnTexel() { return g_theGxDevicePtr ? int(GxCaps().m_pixelCenterOnTexelCenter) : 1; }

void GxuFontDeviceCreatePage(TEXTURECACHE& page, bool filtered) {
    QASSERT(!page.m_texture);
    if (!g_theGxDevicePtr) {
        return;
    }
    CGxTexFlags flags(filtered ? GxTex_Linear : GxTex_Nearest, 0, 0, 0, 0, 0, 1);
    int success = GxTexCreate(GxTex_2d, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, 0, GxTex_Argb4444, GxTex_Argb8888,
                              flags, &page, PageCallback, page.m_texture);
    QASSERT(success);
}

void GxuFontDeviceUpdatePage(TEXTURECACHE& page) {
    if (page.m_texture) {
        GxTexUpdate(page.m_texture, 0, 0, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, 1);
    } else {
        uint32_t stride = 0;
        void* pixels = nullptr;
        GxuFontPagePixels(page, GXU_FONT_PAGE_SIDE, GXU_FONT_PAGE_SIDE, stride, pixels);
    }
}

void GxuFontDeviceDestroyPage(TEXTURECACHE& page) {
    if (page.m_texture) {
        GxTexDestroy(page.m_texture);
        page.m_texture = nullptr;
    }
}
