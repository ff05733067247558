// Fonts: a face rendered at one pixel height, its metrics, the steps from
// one character to the next, and the reaction to window size changes.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "textures/Font.h"
#include "textures/FontCache.h"
#include "textures/TextString.h"

uint32_t g_widthPixels = 0;
uint32_t g_heightPixels = 0;

namespace {

std::list<CGxFont*> s_fonts;
NVeltrax::CRect s_lastWindow;

uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

// Rounds half away from zero.
float RoundAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace

/// Pixels of a height: unchanged for world units, else times the window height.
float ScreenToPixelHeight(int world, float value) { return world ? value : RoundAway(value * float(g_heightPixels)); }

float ScreenToPixelWidth(int world, float value) { return world ? value : RoundAway(value * float(g_widthPixels)); }

float PixelToScreenHeight(int pixels) { return g_heightPixels ? float(pixels) / float(g_heightPixels) : 0.0f; }

/// Takes the window size and updates every font when it changed.
void GxuFontWindowSizeChanged() {
    NVeltrax::CRect rect;
    GxuFontDeviceWindowRect(rect);
    if (rect.maxx - rect.minx <= 0 || rect.maxy - rect.miny <= 0) {
        rect = NVeltrax::CRect(0, 0, 480, 640);
    }
    if (rect.minx == s_lastWindow.minx && rect.miny == s_lastWindow.miny && rect.maxx == s_lastWindow.maxx &&
        rect.maxy == s_lastWindow.maxy) {
        return;
    }
    s_lastWindow = rect;
    g_widthPixels = uint32_t(rect.maxx - rect.minx);
    g_heightPixels = uint32_t(rect.maxy - rect.miny);
    for (CGxFont* font : s_fonts) {
        font->HandleScreenSizeChange();
    }
}

/// A new font of the file at the height (0 < height < 1), or 0 and null.
int GxuFontCreateFont(const char* name, float height, CGxFont*& font, uint32_t flags) {
    font = nullptr;
    QARGCHECK(name, "GxuFontMain.cpp", __LINE__, "name", 0);
    QARGCHECK(*name, "GxuFontMain.cpp", __LINE__, "*name", 0);
    QARGCHECK((height < 1.0f) && (height > 0), "GxuFontMain.cpp", __LINE__,
              "( fontHeight < 1.0f ) && ( fontHeight > 0 )", 0);
    QASSERT(g_FTLibrary);
    auto* created = new CGxFont();
    s_fonts.push_back(created);
    if (flags & EGxFontFlags_ThickOutline) {
        flags |= EGxFontFlags_Outline;
    }
    if (!created->Initialize(name, flags, height)) {
        delete created;
        return 0;
    }
    font = created;
    return 1;
}

/// Destroys a font; the reference becomes null.
void GxuFontDestroyFont(CGxFont*& font) {
    delete font;
    font = nullptr;
}

/// Destroys every font and closes the FreeType library.
void GxuFontShutdown() {
    // Strings and batches first: no string is left pointing into a font.
    GxuFontStringShutdown();
    FontCacheFontsDestroyed();
    while (!s_fonts.empty()) {
        delete s_fonts.front();
    }
    if (g_FTLibrary) {
        FT_Done_Library(g_FTLibrary);
        g_FTLibrary = nullptr;
    }
    s_lastWindow = NVeltrax::CRect();
}

CGxFont::~CGxFont() {
    GxuFontStringsFontDestroyed(this);
    Clear();
    s_fonts.remove(this);
}

/// Binds the font to its face and computes its metrics.
int CGxFont::Initialize(const char* name, uint32_t flags, float height) {
    QASSERT(name && *name);
    QStrCopy(m_name, name, sizeof m_name);
    m_requestedHeight = height;
    Clear();
    m_flags = flags;
    m_faceHandle = FontFaceGetHandle(name, g_FTLibrary);
    if (!m_faceHandle) {
        return 0;
    }
    return UpdateDimensions();
}

/// Pixel size (2 to 32), baseline, cell height and pixels per design unit.
int CGxFont::UpdateDimensions() {
    QASSERT(m_faceHandle);
    FT_Face face = FontFaceGetFace(m_faceHandle);
    QASSERT(face);
    float h = m_requestedHeight;
    if (face->num_fixed_sizes > 0) {
        int smallest = face->available_sizes[0].height;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            smallest = std::min<int>(smallest, face->available_sizes[i].height);
        }
        h = std::max(h, PixelToScreenHeight(smallest));
    }
    h = std::max(h, 2.0f / float(g_heightPixels ? g_heightPixels : 1));
    uint32_t pixels = QSaturate<uint32_t>(ScreenToPixelHeight(0, h));
    pixels = std::min(pixels, GXU_FONT_MAX_PIXELS);
    if (pixels == 0) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("Error, font %s being created with height %g at screen res of %dx%d which is %d pixels!",
                            m_name, double(h), int(g_widthPixels), int(g_heightPixels), int(pixels));
        return 0;
    }
    m_pixelSize = pixels;
    m_internalFlags |= 1;
    // A face's metrics come from its file: a negative ascender is taken as 0.
    float ascender = std::max(0.0f, float(face->ascender));
    float descender = std::fabs(float(face->descender));
    float r = ascender + descender > 0 ? float(pixels) * ascender / (ascender + descender) : float(pixels);
    m_baseline = uint32_t(std::floor(r + 0.5f));
    m_cellHeight = pixels + ((m_flags & EGxFontFlags_ThickOutline) ? 4 : (m_flags & EGxFontFlags_Outline) ? 2 : 0);
    FT_Error error = FT_Set_Pixel_Sizes(face, 0, pixels);
    m_pixelsPerUnit = face->units_per_EM ? float(face->size->metrics.x_ppem) / float(face->units_per_EM) : 0.0f;
    // A face without a usable size (a damaged file) makes no font.
    return error == 0 && m_pixelsPerUnit != 0.0f ? 1 : 0;
}

/// Releases the face and empties the glyph cache.
void CGxFont::Clear() {
    ClearGlyphs();
    if (m_faceHandle) {
        FontFaceCloseHandle(m_faceHandle);
        m_faceHandle = nullptr;
    }
}

uint32_t CGxFont::GetPixelSize() const {
    QASSERT(0x00000001 & m_internalFlags);
    return m_pixelSize;
}

/// New glyphs and metrics for the new window size.
void CGxFont::HandleScreenSizeChange() {
    QASSERT(m_faceHandle);
    ClearGlyphs();
    int success = UpdateDimensions();
    QASSERT(success);
    if (m_pageEvicted) {
        for (uint32_t page = 0; page < GXU_FONT_PAGES; ++page) {
            m_pageEvicted(this, page);
        }
    }
}

/// Origin of a to origin of the following b, computed once per pair (the
/// ASCII pairs in their table); kerning only pulls together.
float CGxFont::CachedStep(uint32_t a, uint32_t b) {
    if (a < 128 && b < 128) {
        if (m_asciiSteps.empty()) {
            m_asciiSteps.assign(128 * 128, std::numeric_limits<float>::quiet_NaN());
        }
        float* ascii = &m_asciiSteps[a * 128 + b];
        if (!std::isnan(*ascii)) {
            return *ascii;
        }
        *ascii = UncachedStep(a, b);
        return *ascii;
    }
    KERNNODE& node = m_kernTable[PairKey(a, b)];
    if (node.flags & 2) {
        return node.step;
    }
    node.step = UncachedStep(a, b);
    node.flags |= 2;
    return node.step;
}

/// The step from a to b from the face's kerning and a's advance.
float CGxFont::UncachedStep(uint32_t a, uint32_t b) {
    QASSERT(m_faceHandle);
    FT_Face face = FontFaceGetFace(m_faceHandle);
    QASSERT(face);
    float kern = 0.0f;
    if (face->face_flags & FT_FACE_FLAG_KERNING) {
        FT_Vector v = {0, 0};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNSCALED, &v) ==
            0) {
            kern = v.x > 0 ? 0.0f : float(v.x);
        }
    }
    return std::ceil(m_pixelsPerUnit * kern + GetCharAdvance(a));
}

/// Every character centred in a square cell as wide as the cell height.
float CGxFont::ComputeStepFixedWidth(uint32_t a, uint32_t b) {
    auto found = m_kernTable.find(PairKey(a, b));
    if (found != m_kernTable.end() && (found->second.flags & 1)) {
        return found->second.fixedStep;
    }
    if (m_glyphBitmaps.find(a) == m_glyphBitmaps.end()) {
        KERNNODE& node = m_kernTable[PairKey(a, b)];
        node.fixedStep = 0.0f;
        node.flags |= 1;
        return 0.0f;
    }
    uint32_t a1 = QSaturate<uint32_t>(GetCharAdvance(a));
    if (a1 >= m_cellHeight) {
        return float(m_cellHeight);
    }
    uint32_t base = m_cellHeight - (m_cellHeight - a1) / 2;
    uint32_t a2 = QSaturate<uint32_t>(GetCharAdvance(b));
    if (a2 >= m_cellHeight) {
        return float(base);
    }
    return float(base + (m_cellHeight - a2) / 2);
}

/// 1 when every character of the text (line feeds skipped) has a place.
/// Characters are whole UTF-8 sequences; escape codes are read as the
/// string's flags read them (by default every `|` is a character, so an
/// escape code's bytes are all checked).
int CGxFont::CheckStringGlyphs(const char* text, uint32_t flags) const {
    if (!text) {
        return 1;
    }
    uint32_t remaining = uint32_t(std::strlen(text));
    for (const char* p = text; *p;) {
        uint32_t bytes = 0, code = 0;
        uint32_t kind = GxuDetermineQuotedCode(p, bytes, nullptr, flags, code, remaining);
        bytes = std::min(std::max(bytes, 1u), remaining);
        p += bytes;
        remaining -= bytes;
        if (kind == CODE_NEWLINE || (kind != CODE_PIPE && kind != CODE_INVALIDCODE)) {
            continue;
        }
        const CHARCODEDESC* desc = nullptr;
        if (code < 256) {
            desc = m_fastDescs[code];
        } else {
            auto found = m_codeDescs.find(code);
            desc = found == m_codeDescs.end() ? nullptr : found->second;
        }
        if (!desc) {
            return 0;
        }
    }
    return 1;
}

const char* CGxFont::GetName() const {
    QASSERT(m_faceHandle);
    return FontFaceGetFontName(m_faceHandle);
}

/// The font's pixel size as a fraction of the window height.
float GxuFontGetOneToOneHeight(CGxFont* font) {
    QARGCHECK(font, "GxuFontMain.cpp", __LINE__, "font", 0.0f);
    QASSERT(font->m_cellHeight);
    QASSERT(font->m_cellHeight <= (32 + (4 * 1)));
    return float(font->GetPixelSize()) / float(g_heightPixels);
}

const char* GxuFontGetFontName(CGxFont* font) { return font ? font->GetName() : nullptr; }

uint32_t GxuFontGetFontFlags(CGxFont* font) { return font ? font->m_flags : 0; }
