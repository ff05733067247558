#ifndef TEXTURES_TEXTSTRING_H
#define TEXTURES_TEXTSTRING_H

// Text strings: a text laid out once with one font into glyph quads, kept
// per line and per glyph page so that one line's glyphs on one page draw
// with one call. Strings, lines and page records are recycled through free
// lists. Positions and heights are fractions of the window (world units for
// world strings); the geometry is in window pixels. Main thread only.

#include <cstdint>
#include <list>
#include <vector>

#include "textures/Font.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::C44Matrix;
using NVeltrax::CImVector;

enum EGxFontVJusts : uint32_t { GxVJ_Top = 0, GxVJ_Middle = 1, GxVJ_Bottom = 2, GxVJ_Last = 3 };
enum EGxFontHJusts : uint32_t { GxHJ_Left = 0, GxHJ_Center = 1, GxHJ_Right = 2, GxHJ_Last = 3 };

// One vertex of a glyph quad, handed to the device with a stride of 20.
struct VERT {
    C3Vector pos;
    C2Vector tc;
};
static_assert(sizeof(VERT) == 20, "glyph vertices are five packed floats");

// One line part of a hyperlink: fractions of the window relative to the
// string's anchor, y upwards; the link target points into the string's text.
struct GXUFONTHYPERLINKINFO {
    float top;
    float left;
    float bottom;
    float right;
    const char* link;
    uint32_t linkLength;
};

// Quads drawn with one index array hold at most this many glyphs; longer
// page records are drawn in parts of this size.
constexpr uint32_t GXU_MAX_GLYPHS_PER_DRAW = 16384;

class CGxString;
class CGxFont;

// The glyphs of one line on one glyph page.
struct TEXTLINETEXTURE {
    std::vector<VERT> m_verts;
    std::vector<CImVector> m_shadowColors;
    std::vector<CImVector> m_colors;
    std::vector<uint16_t> m_indices;

    static TEXTLINETEXTURE* NewTextLineTexture();
    void Recycle();
    // Binds the face's page texture (made when the page was laid out before
    // the device existed) and uploads its pending glyphs; false without one.
    static bool PreparePage(uint32_t page, CGxFont* face);
    void InternalRenderTexture(uint32_t page, CGxFont* face, bool shadow, CImVector shadowColor, C2Vector shadowOffset,
                               CImVector color);
};

struct IGXUTEXTLINE {
    std::vector<TEXTLINETEXTURE*> m_textures;  // index = page number

    void Reserve(uint32_t count);
    void Recycle();
    void Destroy();
};

struct IGXUTEXTBLOCK {
    std::vector<IGXUTEXTLINE*> m_lines;

    IGXUTEXTLINE* NewLine();
    void Recycle();
    void Destroy();
};

enum : uint32_t { HYPERLINKNONE = 0, HYPERLINKHREF = 1, HYPERLINKTEXT = 2 };

struct HYPERLINKPARSEINFO {
    uint32_t hyperlinkParseMode = HYPERLINKNONE;
    GXUFONTHYPERLINKINFO info = {};  // in pixels while it is built
};

struct BATCHEDRENDERFONTDESC;

class CGxString {
public:
    //                      interface
    static CGxString* GetNewString(int linkToList);
    int Initialize(float fontHeight, const C3Vector& position, float blockWidth, float blockHeight, CGxFont* face,
                   const char* text, EGxFontVJusts vjust, EGxFontHJusts hjust, float spacing, uint32_t flags,
                   CImVector color);
    void CreateGeometry();
    // `places`, when given, holds the glyph place of each of a plain line's
    // characters, looked up while the line was measured.
    void InitializeTextLine(const char* text, uint32_t bytes, CImVector& color, C3Vector& pen,
                            uint32_t* texturePagesUsedFlag, HYPERLINKPARSEINFO& info,
                            const std::vector<CHARCODEDESC*>* places = nullptr);
    void InitializeViewportOffsets();
    void GenerateVertexIndices();
    void AddHyperlinkParseInfo(GXUFONTHYPERLINKINFO info);
    int SetGradient(int32_t start, int32_t length);
    static int SetGradient(int32_t start, int32_t length, std::vector<CImVector*>& list, uint8_t alpha);
    void SetColor(CImVector color);
    void SetStringPosition(const C3Vector& position);
    void AddShadow(const C2Vector& offset, CImVector color);
    uint32_t GetHyperLinkInfo(const GXUFONTHYPERLINKINFO*& info) const;
    void HandleScreenSizeChange();
    void TexturePageEvicted(uint32_t page);
    void Recycle();
    void ClearInstanceData();
    void ClearStringMatrixEntry();
    void LeaveBatch();
    // Drawing (FontRender.cpp).
    void Render();
    void Render(const C44Matrix& world);
    bool ReadyToRender();
    void InternalRender();
    void RenderTexture(bool pushStates, uint32_t page);
    void BuildProjection(C44Matrix* projPtr, float minX, float maxX, float minY, float maxY, float width,
                         float height) const;
    void BuildView(C44Matrix* viewPtr, float width, float height) const;
    ~CGxString();

    float m_fontHeight = 0.02f;
    float m_scaledHeight = 0.02f;
    C3Vector m_position;
    CImVector m_color = CImVector(0xFFFFFFFFu);
    CImVector m_shadowColor = CImVector(0xFF000000u);
    C2Vector m_shadowOffset = C2Vector(0.00125f, -0.00125f);
    float m_blockWidth = 1.0f;
    float m_blockHeight = 1.0f;
    CGxFont* m_currentFace = nullptr;
    IGXUTEXTBLOCK m_textBlock;
    char* m_text = nullptr;
    uint32_t m_textCapacity = 0;
    EGxFontVJusts m_vertJustification = GxVJ_Top;
    EGxFontHJusts m_horzJustification = GxHJ_Left;
    float m_spacing = 0.0f;
    uint32_t m_flags = 0;
    float m_anchorOffset[2] = {0.0f, 0.0f};
    uint32_t m_texturePagesUsed = 0;
    uint32_t m_needsRebuild = 0;
    float m_textHeight = 0.0f;
    float m_maxLineWidth = 0.0f;
    int32_t m_gradientStart = -1;
    int32_t m_gradientLength = -1;
    std::vector<GXUFONTHYPERLINKINFO> m_hyperlinks;
    std::vector<CImVector*> m_colorGradients;
    std::vector<CImVector*> m_shadowColorGradients;
    // The window size the geometry was made for (a change means a new layout).
    uint32_t m_layoutWidth = 0;
    uint32_t m_layoutHeight = 0;
    // List memberships: g_strings or g_freeStrings, the font's strings, a batch.
    bool m_inStrings = false;
    std::list<CGxString*>::iterator m_stringPos;
    CGxFont* m_linkedFace = nullptr;
    std::list<CGxString*>::iterator m_facePos;
    BATCHEDRENDERFONTDESC* m_batch = nullptr;
    std::list<CGxString*>::iterator m_batchPos;
};

//                          interface: public string operations
int GxuFontCreateString(CGxFont* face, const char* text, float fontHeight, const C3Vector& position, float blockWidth,
                        float blockHeight, float spacing, CGxString*& string, EGxFontVJusts vjust, EGxFontHJusts hjust,
                        uint32_t flags, CImVector color, float unused);
void GxuFontDestroyString(CGxString*& string);
void GxuFontSetStringPosition(CGxString* string, const C3Vector& position);
int GxuFontSetStringColor(CGxString* string, CImVector color);
void GxuFontAddShadow(CGxString* string, CImVector color, const C2Vector& offset);
int GxuFontStringSetGradient(CGxString* string, int32_t start, int32_t length);
uint32_t GxuFontStringHyperLinkInfo(const CGxString* string, const GXUFONTHYPERLINKINFO*& info);
// Live strings created with GxuFontCreateString, and recycled records kept.
uint32_t GxuFontStringCount();
uint32_t GxuFontFreeStringCount();
// Called by the font module: a font goes (its strings lose it), and the
// strings' part of the library shutdown (before the fonts go).
void GxuFontStringsFontDestroyed(CGxFont* font);
void GxuFontStringShutdown();

#endif
