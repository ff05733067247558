// Drawing laid-out strings: the screen transform (an orthographic projection
// in window pixels and a translation to the anchor), the render states for
// text, and the shadow and text passes of each glyph page record.

#include <algorithm>
#include <cmath>

#include "textures/StringBatch.h"
#include "textures/TextString.h"

#include "gx/Gx.h"


namespace {

// Quads of one device draw: the fewer of what 16-bit indices reach and what
// the device takes in one vertex lock.
constexpr uint32_t kQuadsPerDraw = std::min<uint32_t>(GXU_MAX_GLYPHS_PER_DRAW, Gx_MaxVertices / 4);

void DrawQuads(const TEXTLINETEXTURE& record, const std::vector<CImVector>& colors, const CImVector& single) {
    uint32_t quads = uint32_t(record.m_verts.size() / 4);
    for (uint32_t first = 0; first < quads; first += kQuadsPerDraw) {
        uint32_t n = std::min(kQuadsPerDraw, quads - first);
        const VERT* v = record.m_verts.data() + size_t(first) * 4;
        bool perVertex = colors.size() >= size_t(first + n) * 4;
        const CImVector* c = perVertex ? colors.data() + size_t(first) * 4 : &single;
        GxPrimLockVertexPtrs(4 * n, &v->pos, sizeof(VERT), nullptr, 0, c, perVertex ? 4 : 0, nullptr, 0, &v->tc,
                             sizeof(VERT), nullptr, 0);
        GxPrimDrawElements(GxPrim_Triangles, 6 * n, record.m_indices.data());
        GxPrimUnlockVertexPtrs();
    }
}

}  // namespace

bool TEXTLINETEXTURE::PreparePage(uint32_t page, CGxFont* face) {
    QASSERT(face);
    QASSERT(page < GXU_FONT_PAGES);
    TEXTURECACHE& cache = face->m_textureCache[page];
    if (!cache.m_texture && cache.InUse()) {
        // A page laid out before the device existed gets its texture now.
        GxuFontDeviceCreatePage(cache, face->m_flags);
        cache.m_dirty = 1;
    }
    QASSERT(cache.m_texture);
    if (!cache.m_texture) {
        return false;
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(cache.m_texture));
    face->UpdateTextures();
    return true;
}

/// Draws one page record: the shadow pass (moved by the whole-pixel
/// offset), then the text pass.
void TEXTLINETEXTURE::InternalRenderTexture(uint32_t page, CGxFont* face, bool shadow, CImVector shadowColor,
                                            C2Vector shadowOffset, CImVector color) {
    if (!PreparePage(page, face)) {
        return;
    }
    if (m_verts.empty() || m_indices.empty()) {
        return;
    }
    if (shadow) {
        C44Matrix offset;
        offset.m30 = std::floor(ScreenToPixelWidth(0, shadowOffset.x));
        offset.m31 = std::floor(ScreenToPixelHeight(0, shadowOffset.y));
        GxXformPush(GxXform_World, offset);
        DrawQuads(*this, m_shadowColors, shadowColor);
        GxXformPop(GxXform_World);
    }
    DrawQuads(*this, m_colors, color);
}

/// Rebuilds the geometry when asked and the face lost glyphs; true when
/// there is a device and lines to draw.
bool CGxString::ReadyToRender() {
    if (m_textBlock.m_lines.empty()) {
        return false;
    }
    if (m_needsRebuild) {
        QASSERT(m_currentFace);
        if (!m_currentFace->CheckStringGlyphs(m_text, m_flags)) {
            CreateGeometry();
        }
        m_needsRebuild = 0;
    }
    return g_theGxDevicePtr && !m_textBlock.m_lines.empty();
}

/// Draws one string with its own screen transform.
void CGxString::Render() {
    if (!ReadyToRender()) {
        return;
    }
    C44Matrix projection, view, ownProjection, ownView;
    GxXformProjection(projection);
    GxXformView(view);
    float minX, maxX, minY, maxY, minZ, maxZ;
    GxXformViewport(minX, maxX, minY, maxY, minZ, maxZ);
    BuildProjection(&ownProjection, minX, maxX, minY, maxY, float(g_widthPixels), float(g_heightPixels));
    BuildView(&ownView, maxX - minX, maxY - minY);
    GxXformSetProjection(ownProjection);
    GxXformSetView(ownView);
    InternalRender();
    GxXformSetProjection(projection);
    GxXformSetView(view);
}

/// Draws the string with the caller's projection and view and an extra world matrix.
void CGxString::Render(const C44Matrix& world) {
    if (!ReadyToRender()) {
        return;
    }
    GxXformPush(GxXform_World, world);
    InternalRender();
    GxXformPop(GxXform_World);
}

/// Every line and page of the string with the current transforms.
void CGxString::InternalRender() {
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_Culling, int32_t(0));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    if (!(m_flags & EGxStringFlags_World)) {
        GxRsSet(GxRs_DepthWrite, int32_t(0));
        GxRsSet(GxRs_DepthTest, int32_t(0));
        GxRsSet(GxRs_Fogging, int32_t(0));
    }
    QASSERT(m_currentFace);
    bool shadow = (m_flags & EGxStringFlags_DropShadow) != 0;
    for (IGXUTEXTLINE* line : m_textBlock.m_lines) {
        for (uint32_t page = 0; page < line->m_textures.size(); ++page) {
            line->m_textures[page]->InternalRenderTexture(page, m_currentFace, shadow, m_shadowColor, m_shadowOffset,
                                                          m_color);
        }
    }
    GxRsPop();
}

/// One glyph page of the string, lines from last to first.
void CGxString::RenderTexture(bool pushStates, uint32_t page) {
    if (!m_currentFace || m_textBlock.m_lines.empty()) {
        return;
    }
    if (pushStates) {
        GxRsPush();
        GxRsSet(GxRs_Lighting, int32_t(0));
        GxRsSet(GxRs_Culling, int32_t(0));
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    }
    bool shadow = (m_flags & EGxStringFlags_DropShadow) != 0;
    for (size_t i = m_textBlock.m_lines.size(); i-- > 0;) {
        IGXUTEXTLINE* line = m_textBlock.m_lines[i];
        if (page < line->m_textures.size()) {
            line->m_textures[page]->InternalRenderTexture(page, m_currentFace, shadow, m_shadowColor, m_shadowOffset,
                                                          m_color);
        }
    }
    if (pushStates) {
        GxRsPop();
    }
}

/// Lays the text out in a scratch string and draws it; 1 when drawn.
int GxuFontRenderString(CGxFont* font, const char* text, float height, const C3Vector& position, CImVector color,
                        float blockWidth, float blockHeight, EGxFontVJusts vjust, EGxFontHJusts hjust, uint32_t flags,
                        float spacing, float) {
    QARGCHECK(height != 0.0f || (flags & EGxStringFlags_FixedSize), "GxuFontMain.cpp", __LINE__,
              "textHeight || ( flags & EGxStringFlags_FixedSize )", 0);
    QARGCHECK(font, "GxuFontMain.cpp", __LINE__, "font", 0);
    QARGCHECK(text, "GxuFontMain.cpp", __LINE__, "text", 0);
    CGxString* string = CGxString::GetNewString(0);
    int result =
        string->Initialize(height, position, blockWidth, blockHeight, font, text, vjust, hjust, spacing, flags, color);
    if (result) {
        string->Render();
    }
    string->Recycle();
    return result;
}


/// The screen projection: window pixels, origin at the bottom-left corner.
void CGxString::BuildProjection(C44Matrix* projPtr, float minX, float maxX, float minY, float maxY, float width,
                                float height) const {
    QASSERT(projPtr);
    GxuXformCreateOrtho(std::floor(minX * width), std::floor(maxX * width), std::floor(minY * height),
                        std::floor(maxY * height), -1.0f, 1.0f, *projPtr);
}

/// The view: a translation to the string's anchor in pixels.
void CGxString::BuildView(C44Matrix* viewPtr, float width, float height) const {
    QASSERT(viewPtr);
    *viewPtr = C44Matrix();
    if (m_flags & EGxStringFlags_NoViewportScale) {
        viewPtr->m30 = std::floor(m_anchorOffset[0]);
        viewPtr->m31 = std::floor(m_anchorOffset[1]);
    } else {
        viewPtr->m30 = std::floor(m_anchorOffset[0] * width);
        viewPtr->m31 = std::floor(m_anchorOffset[1] * height);
    }
}

void GxuFontRender(CGxString* string) {
    if (string) {
        string->Render();
    }
}

void GxuFontRender(CGxString* string, const C44Matrix& world) {
    if (string) {
        string->Render(world);
    }
}
