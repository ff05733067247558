#ifndef TEXTURES_FONT_H
#define TEXTURES_FONT_H

// TrueType fonts rendered by FreeType at one pixel height, their glyph cache
// (eight 256 x 256 pages of rows of glyph cells, least recently used places
// evicted when all pages are full), and the text services on top: escape
// codes, measuring, wrapping. Sizes are fractions of the window unless the
// world flag is given. Main thread only.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "base/Quarn.h"
#include "math/Math.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
class CGxTex;
class CGxTexFlags;

enum EGxFontFlags : uint32_t {
    EGxFontFlags_Outline = 0x1,
    EGxFontFlags_Monochrome = 0x2,
    EGxFontFlags_Filtered = 0x4,
    EGxFontFlags_ThickOutline = 0x8,
};

enum EGxStringFlags : uint32_t {
    EGxStringFlags_DropShadow = 0x1,
    EGxStringFlags_SingleLine = 0x2,
    EGxStringFlags_FixedSize = 0x4,
    EGxStringFlags_FixedColor = 0x8,
    EGxStringFlags_FixedWidth = 0x10,
    EGxStringFlags_NoViewportScale = 0x20,
    EGxStringFlags_WrapAnywhere = 0x40,
    EGxStringFlags_World = 0x80,
    EGxStringFlags_IgnoreColors = 0x100,
    EGxStringFlags_IgnoreNewlines = 0x200,
    EGxStringFlags_IgnoreHyperlinks = 0x400,
    EGxStringFlags_IgnorePipes = 0x800,
    EGxStringFlags_Gradient = 0x1000,
};

// Kinds of the codes read from text.
enum : uint32_t {
    CODE_COLORSTART = 0,
    CODE_COLORSTOP = 1,
    CODE_NEWLINE = 2,
    CODE_PIPE = 3,
    CODE_HYPERLINKSTART = 4,
    CODE_HYPERLINKSTOP = 5,
    CODE_INVALIDCODE = 6,
};

constexpr uint32_t GXU_FONT_PAGES = 8;
constexpr uint32_t GXU_FONT_PAGE_SIDE = 256;
constexpr uint32_t GXU_FONT_MAX_PIXELS = 32;

class CGxFont;

// A loaded face shared by every font of one file.
struct FACEDATA : public CHandleObject {
    char* name;
    void* fileData;
    FT_FaceRec_* face;
    HOBJECT__* selfReference;
    ~FACEDATA() override;
};
using HFACE__ = FACEDATA;

// A rendered glyph, kept for the font's life.
struct GLYPHBITMAPDATA {
    uint32_t m_code;
    uint8_t* m_data;
    uint32_t m_dataSize;
    uint32_t m_glyphWidth;
    uint32_t m_glyphHeight;
    uint32_t m_cellWidth;
    int32_t m_advance;
    float m_bearingX;
    uint32_t m_pitch;
    int32_t m_yOffset;
    uint32_t m_yStart;
    float m_textureCoords[4];  // top v, left u, bottom v, right u
    uint32_t m_flags;          // 1 coords valid, 2 advance in pixels, 4 waits to be pasted
};

// A glyph's place in a page.
struct CHARCODEDESC {
    uint32_t code;
    uint32_t dataValid;
    uint32_t textureNumber;
    uint32_t rowNumber;
    uint32_t glyphStartPixel;
    uint32_t glyphEndPixel;
    GLYPHBITMAPDATA* bitmapData;
    std::list<CHARCODEDESC*>::iterator lruPos;
};

struct TEXTURECACHEROW {
    uint32_t m_widestGap = 0;
    std::list<CHARCODEDESC*> m_glyphs;  // ordered by glyphStartPixel
    CHARCODEDESC* CreateNewDesc(GLYPHBITMAPDATA* glyph, uint32_t row, uint32_t cellHeight);
    uint32_t LargestGap() const;
};

struct TEXTURECACHE {
    uint32_t m_dirty = 1;
    uint32_t* m_pixels = nullptr;
    CGxTex* m_texture = nullptr;
    CGxFont* m_theFace = nullptr;
    uint32_t m_pageNumber = 0;
    std::vector<TEXTURECACHEROW> m_textureRows;
    // A page is in use once its rows are laid out; its device texture is
    // made when a device exists (text can be measured without one).
    bool InUse() const { return !m_textureRows.empty(); }
    void Initialize(CGxFont* font, uint32_t page, uint32_t cellHeight);
    CHARCODEDESC* AllocateNewGlyph(GLYPHBITMAPDATA* glyph);
    void PasteWaitingGlyphs();
    void Clear();
};

class CGxFont {
public:
    //                  interface
    int Initialize(const char* name, uint32_t flags, float height);
    int UpdateDimensions();
    void Clear();
    uint32_t GetPixelSize() const;
    void HandleScreenSizeChange();
    float ComputeStep(uint32_t a, uint32_t b);
    float ComputeStepFixedWidth(uint32_t a, uint32_t b);
    float GetCharAdvance(uint32_t code) const;
    int CheckStringGlyphs(const char* text, uint32_t flags = EGxStringFlags_IgnorePipes) const;
    CHARCODEDESC* NewCodeDesc(uint32_t code);
    int GetGlyphData(GLYPHBITMAPDATA* glyph, uint32_t code);
    void ClearGlyphs();
    void UpdateTextures();
    uint32_t GetNumCurrentTextures() const;
    const char* GetName() const;
    ~CGxFont();

    HFACE__* m_faceHandle = nullptr;
    char m_name[260] = {};
    uint32_t m_cellHeight = 0;
    uint32_t m_baseline = 0;
    uint32_t m_flags = 0;
    float m_requestedHeight = 0.0f;
    float m_pixelsPerUnit = 0.0f;
    TEXTURECACHE m_textureCache[GXU_FONT_PAGES];
    uint32_t m_internalFlags = 0;
    uint32_t m_pixelSize = 0;

    // Steps between pairs keyed by both full code points.
    struct KERNNODE {
        uint32_t flags;  // 1 fixed-width step cached, 2 proportional step cached
        float fixedStep;
        float step;
    };
    std::unordered_map<uint32_t, GLYPHBITMAPDATA*> m_glyphBitmaps;
    std::unordered_map<uint32_t, CHARCODEDESC*> m_codeDescs;
    std::unordered_map<uint64_t, KERNNODE> m_kernTable;
    std::list<CHARCODEDESC*> m_lruList;  // most recent first
    // Direct tables in front of the hashes for codes below 256: an entry is
    // the hash's entry for the code, or null when the hash has none.
    CHARCODEDESC* m_fastDescs[256] = {};
    GLYPHBITMAPDATA* m_fastBitmaps[256] = {};
    // Proportional steps between ASCII pairs (a * 128 + b), NaN until
    // computed; they stand in for the hash's step for those pairs. Made on
    // first use, emptied with the glyphs.
    std::vector<float> m_asciiSteps;
    // Called when a page loses glyphs (text strings mark themselves for rebuild).
    void (*m_pageEvicted)(CGxFont* font, uint32_t page) = nullptr;

private:
    void DestroyDesc(CHARCODEDESC* desc);
    CHARCODEDESC* PlaceCode(uint32_t code);
    float CachedStep(uint32_t a, uint32_t b);
    float UncachedStep(uint32_t a, uint32_t b);
    friend struct TEXTURECACHEROW;
    friend struct TEXTURECACHE;
    friend int EvictGlyph(CGxFont* font, CHARCODEDESC* victim, uint32_t needed);
};

// The walks of the layout call these for every character: the common
// cases (a placed code below 256, a computed ASCII step) are read in line.

/// The code's place (see PlaceCode), most recently used from now on.
inline CHARCODEDESC* CGxFont::NewCodeDesc(uint32_t code) {
    if (code < 256 && m_fastDescs[code]) {
        CHARCODEDESC* desc = m_fastDescs[code];
        if (desc->lruPos != m_lruList.begin()) {
            m_lruList.splice(m_lruList.begin(), m_lruList, desc->lruPos);
        }
        return desc;
    }
    return PlaceCode(code);
}

/// Advance in pixels; 0 when the glyph is not cached.
inline float CGxFont::GetCharAdvance(uint32_t code) const {
    const GLYPHBITMAPDATA* g = nullptr;
    if (code < 256) {
        g = m_fastBitmaps[code];
    } else {
        auto it = m_glyphBitmaps.find(code);
        g = it == m_glyphBitmaps.end() ? nullptr : it->second;
    }
    if (!g) {
        return 0.0f;
    }
    bool inPixels = (g->m_flags & 2) != 0;
    float advance = inPixels ? float(g->m_advance) : float(g->m_advance) * m_pixelsPerUnit;
    if (m_flags & EGxFontFlags_ThickOutline) {
        advance += 1.0f;
    }
    if (inPixels) {
        advance += 1.0f;
    }
    return advance;
}

/// Origin of a to origin of the following b (see CachedStep).
inline float CGxFont::ComputeStep(uint32_t a, uint32_t b) {
    if (a < 128 && b < 128 && !m_asciiSteps.empty()) {
        float step = m_asciiSteps[a * 128 + b];
        if (step == step) {  // not NaN: computed
            return step;
        }
    }
    return CachedStep(a, b);
}

//                      interface: library, faces, fonts
int GxuFontInitialize();
void GxuFontShutdown();
void GxuFontWindowSizeChanged();
HFACE__* FontFaceGetHandle(const char* name, FT_LibraryRec_* library);
FT_FaceRec_* FontFaceGetFace(HFACE__* handle);
void FontFaceCloseHandle(HFACE__* handle);
const char* FontFaceGetFontName(HFACE__* handle);
int GxuFontCreateFont(const char* name, float height, CGxFont*& font, uint32_t flags);
void GxuFontDestroyFont(CGxFont*& font);
float GxuFontGetOneToOneHeight(CGxFont* font);
const char* GxuFontGetFontName(CGxFont* font);
uint32_t GxuFontGetFontFlags(CGxFont* font);
float ScreenToPixelHeight(int world, float value);
float ScreenToPixelWidth(int world, float value);
float PixelToScreenHeight(int pixels);
// The window size in pixels as last taken by GxuFontWindowSizeChanged.
extern uint32_t g_widthPixels;
extern uint32_t g_heightPixels;
extern FT_LibraryRec_* g_FTLibrary;
// Number of faces open (shared faces count once).
uint32_t FontFaceCount();

//                      interface: codes, measuring, wrapping
uint32_t sgetu8(const uint8_t* text, int* bytes);
uint32_t GxuDetermineQuotedCode(const char* text, uint32_t& bytes, NVeltrax::CImVector* color, uint32_t flags,
                                uint32_t& code, uint32_t remaining);
// GxuDetermineQuotedCode with its common case, a plain ASCII character, read
// in line; the same results for every text.
inline uint32_t GxuNextQuotedCode(const char* text, uint32_t& bytes, NVeltrax::CImVector* color, uint32_t flags,
                                  uint32_t& code, uint32_t remaining) {
    auto c = static_cast<uint8_t>(*text);
    if (c && c < 0x80 && c != '|' && c != 0x0A) {
        code = c;
        bytes = 1;
        return CODE_INVALIDCODE;
    }
    return GxuDetermineQuotedCode(text, bytes, color, flags, code, remaining);
}
int CanWrapBetween(uint32_t prev, uint32_t cur, uint32_t flags);
void InternalGetTextExtent(CGxFont* font, const char* text, uint32_t count, float height, float* extent,
                           uint32_t flags);
void GxuFontGetTextExtent(CGxFont* font, const char* text, uint32_t count, float height, float* extent, float unused,
                          uint32_t flags);
uint32_t InternalGetMaxCharsWithinWidth(CGxFont* font, const char* text, float height, float maxWidth, uint32_t count,
                                        float* extent, uint32_t flags, uint32_t* usedBytes, float* positions,
                                        float* positionsEnd);
uint32_t GxuFontGetMaxCharsWithinWidth(CGxFont* font, const char* text, float height, float maxWidth, uint32_t count,
                                       float* extent, float unused, uint32_t flags);
uint32_t FindWrappingIndex(const char* text, uint32_t fit, uint32_t flags, const char** next);
void CalcWrapPoint(CGxFont* font, const char* text, float height, float maxWidth, uint32_t* lineBytes, float* lineWidth,
                   const char** next, uint32_t flags);
bool GxuTextIsPlain(const char* text, uint32_t length, uint32_t flags);
void CalcPlainWrapPoint(CGxFont* font, const char* text, uint32_t length, float height, float maxWidth,
                        uint32_t* lineBytes, float* lineWidth, const char** next, uint32_t flags,
                        std::vector<CHARCODEDESC*>& descs);
uint32_t GxuFontWrapText(CGxFont* font, const char* text, uint32_t length, float fontHeight, float blockWidth,
                         uint32_t* lineStarts, uint32_t outputListElements, float unused, uint32_t flags);
float GxuFontGetWrappedTextHeight(CGxFont* font, const char* text, float fontHeight, float blockWidth, float spacing,
                                  uint32_t flags);
uint32_t GxuFontGetMaxCharsWithinWidthFromEnd(CGxFont* font, const char* text, float fontHeight, float blockWidth,
                                              uint32_t count, float* extent, float unused, uint32_t flags);
const char* GxuFontStripEscapeCodes(const char* text, uint32_t length, uint32_t mask, char* buffer,
                                    uint32_t bufferSize);

//                      interface: the device side of fonts (GxuDevice.cpp)
// The window rectangle in pixels (0, 0, 480, 640 when there is no window).
void GxuFontDeviceWindowRect(NVeltrax::CRect& rect);
int GxuFontDevicePixelCenterOnTexel();
// The device texture flags of the glyph pages of a font of `fontFlags`
// (EGxFontFlags): filtered or not, as the font asks.
CGxTexFlags GxuFontPageTexFlags(uint32_t fontFlags);
void GxuFontDeviceCreatePage(TEXTURECACHE& page, uint32_t fontFlags);
void GxuFontDeviceUpdatePage(TEXTURECACHE& page);
void GxuFontDeviceDestroyPage(TEXTURECACHE& page);
// A white texture (8 x 8) in the glyph pages' device format and sampled as
// the pages of a font of `fontFlags` are, or null without a device; the
// caller destroys it (GxTexDestroy). A solid quad drawn with it, with texture
// coordinates and modulated by its colour, shows its colour alone and draws
// in the state of that font's text, so it asks the driver for no program of
// its own.
CGxTex* GxuFontCreateWhitePage(uint32_t fontFlags);
// Draws one empty primitive in each draw state of the interface (panel
// textures, glyph pages, untextured quads), so that the driver builds the
// programs of those states before the first frame needs them (each texture
// as the state's own are made: the glyph page's as the interface's fonts'
// pages, which are not filtered); returns the number of states drawn (0
// without a device). Nothing reaches the screen and the render states are
// left as they were.
uint32_t GxuDevicePrepareInterfaceDraws();
// The page's update callback: hands the page's pixels over, pasting glyphs
// that wait for their cells first.
void GxuFontPagePixels(TEXTURECACHE& page, uint32_t width, uint32_t height, uint32_t& stride, void*& pixels);

#endif
