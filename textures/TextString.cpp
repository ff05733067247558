// Text strings: laying a text out into per-line, per-page glyph quads with
// colours from the escape codes, hyperlink rectangles and the alpha fade,
// and the free lists that recycle strings, lines and page records.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "textures/StringBatch.h"
#include "textures/TextString.h"

#include "gx/Gx.h"

namespace {

std::list<CGxString*> g_strings;
std::vector<CGxString*> g_freeStrings;
std::vector<IGXUTEXTLINE*> g_freeTextLines;
std::vector<TEXTLINETEXTURE*> g_freeTextLineTextures;
// Each font's strings (a font's window-size and eviction reactions reach them).
std::unordered_map<CGxFont*, std::list<CGxString*>> s_faceStrings;
// Counts lost glyph places, so a line's walk can reuse the places its
// pre-pass looked up when none went in between.
uint32_t s_evictions = 0;
std::vector<CHARCODEDESC*> s_lineDescs;

float WidthPixels() { return float(g_widthPixels ? g_widthPixels : 1); }

float HeightPixels() { return float(g_heightPixels ? g_heightPixels : 1); }

// The device's viewport, or the whole window without a device.
void CurrentViewport(float& minX, float& maxX, float& minY, float& maxY) {
    minX = minY = 0.0f;
    maxX = maxY = 1.0f;
    if (g_theGxDevicePtr) {
        float minZ, maxZ;
        GxXformViewport(minX, maxX, minY, maxY, minZ, maxZ);
    }
}

NVeltrax::CRect FontTweaks() { return GxGetFontTweaks(); }

bool IsGlyphKind(uint32_t kind) { return kind == CODE_PIPE || kind == CODE_INVALIDCODE; }

float Step(CGxFont* font, uint32_t a, uint32_t b, uint32_t flags) {
    return (flags & EGxStringFlags_FixedWidth) ? font->ComputeStepFixedWidth(a, b) : font->ComputeStep(a, b);
}

// The font's reaction to lost glyphs and to a new window size: strings laid
// out for another window size are laid out again, the others are marked.
void FacePageEvicted(CGxFont* font, uint32_t page) {
    ++s_evictions;
    auto found = s_faceStrings.find(font);
    if (found == s_faceStrings.end()) {
        return;
    }
    // A new layout may evict again and come back here; the list itself
    // does not change while it is walked.
    for (CGxString* string : found->second) {
        if (string->m_layoutWidth != g_widthPixels || string->m_layoutHeight != g_heightPixels) {
            string->HandleScreenSizeChange();
        } else {
            string->TexturePageEvicted(page);
        }
    }
}

void LinkToFace(CGxString* string, CGxFont* font) {
    if (string->m_linkedFace == font) {
        return;
    }
    if (string->m_linkedFace) {
        s_faceStrings[string->m_linkedFace].erase(string->m_facePos);
        string->m_linkedFace = nullptr;
    }
    if (font) {
        auto& list = s_faceStrings[font];
        string->m_facePos = list.insert(list.end(), string);
        string->m_linkedFace = font;
        font->m_pageEvicted = FacePageEvicted;
    }
}

void UnlinkFromStrings(CGxString* string) {
    if (string->m_inStrings) {
        g_strings.erase(string->m_stringPos);
        string->m_inStrings = false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines and page records
// ---------------------------------------------------------------------------

/// A page record from the free list, else a new empty one.
TEXTLINETEXTURE* TEXTLINETEXTURE::NewTextLineTexture() {
    if (!g_freeTextLineTextures.empty()) {
        TEXTLINETEXTURE* record = g_freeTextLineTextures.back();
        g_freeTextLineTextures.pop_back();
        return record;
    }
    return new TEXTLINETEXTURE();
}

/// Empties the record (keeping its storage) and files it for reuse.
void TEXTLINETEXTURE::Recycle() {
    m_verts.clear();
    m_shadowColors.clear();
    m_colors.clear();
    m_indices.clear();
    g_freeTextLineTextures.push_back(this);
}

/// Replaces the line's page records by `count` empty ones.
void IGXUTEXTLINE::Reserve(uint32_t count) {
    for (TEXTLINETEXTURE* record : m_textures) {
        record->Recycle();
    }
    m_textures.clear();
    for (uint32_t i = 0; i < count; ++i) {
        m_textures.push_back(TEXTLINETEXTURE::NewTextLineTexture());
    }
}

/// Recycles the page records and files the line for reuse.
void IGXUTEXTLINE::Recycle() {
    for (TEXTLINETEXTURE* record : m_textures) {
        record->Recycle();
    }
    m_textures.clear();
    g_freeTextLines.push_back(this);
}

/// Frees the page records.
void IGXUTEXTLINE::Destroy() {
    for (TEXTLINETEXTURE* record : m_textures) {
        delete record;
    }
    m_textures.clear();
}

/// Appends a line taken from the free list (or a new one).
IGXUTEXTLINE* IGXUTEXTBLOCK::NewLine() {
    IGXUTEXTLINE* line;
    if (!g_freeTextLines.empty()) {
        line = g_freeTextLines.back();
        g_freeTextLines.pop_back();
    } else {
        line = new IGXUTEXTLINE();
    }
    m_lines.push_back(line);
    return line;
}

void IGXUTEXTBLOCK::Recycle() {
    for (IGXUTEXTLINE* line : m_lines) {
        line->Recycle();
    }
    m_lines.clear();
}

void IGXUTEXTBLOCK::Destroy() {
    for (IGXUTEXTLINE* line : m_lines) {
        line->Destroy();
        delete line;
    }
    m_lines.clear();
}

// ---------------------------------------------------------------------------
// Strings: records and layout
// ---------------------------------------------------------------------------

/// A string from the free list or a new one; linked into the live list when asked.
CGxString* CGxString::GetNewString(int linkToList) {
    CGxString* string;
    if (!g_freeStrings.empty()) {
        string = g_freeStrings.back();
        g_freeStrings.pop_back();
    } else {
        string = new CGxString();
    }
    if (linkToList) {
        string->m_stringPos = g_strings.insert(g_strings.end(), string);
        string->m_inStrings = true;
    }
    return string;
}

/// Takes the text and settings and lays the string out; 1.
int CGxString::Initialize(float fontHeight, const C3Vector& position, float blockWidth, float blockHeight,
                          CGxFont* face, const char* text, EGxFontVJusts vjust, EGxFontHJusts hjust, float spacing,
                          uint32_t flags, CImVector color) {
    QASSERT(text);
    QASSERT(face);
    uint32_t bytes = uint32_t(std::strlen(text)) + 1;
    if (bytes > m_textCapacity) {
        if (m_text) {
            QFREE(m_text);
        }
        m_text = static_cast<char*>(QALLOC(bytes));
        m_textCapacity = bytes;
    }
    std::memcpy(m_text, text, bytes);
    m_blockWidth = blockWidth;
    m_blockHeight = blockHeight;
    m_spacing = spacing;
    m_flags = flags;
    m_position = position;
    if (!(flags & EGxStringFlags_World)) {
        m_position.z = 0.0f;
    }
    m_vertJustification = vjust;
    m_horzJustification = hjust;
    m_color = color;
    m_currentFace = face;
    LinkToFace(this, face);
    bool oneToOne = (flags & EGxStringFlags_FixedSize) && !(flags & EGxStringFlags_World);
    m_fontHeight = oneToOne ? GxuFontGetOneToOneHeight(face) : fontHeight;
    m_scaledHeight = std::max(m_fontHeight, 2.0f / HeightPixels());
    CreateGeometry();
    return 1;
}

/// Lays the whole text out again.
void CGxString::CreateGeometry() {
    int32_t gradientStart = m_gradientStart, gradientLength = m_gradientLength;
    ClearInstanceData();
    m_layoutWidth = g_widthPixels;
    m_layoutHeight = g_heightPixels;
    if (!m_currentFace || !m_text) {
        return;
    }
    int world = (m_flags & EGxStringFlags_World) ? 1 : 0;
    C3Vector pen(0.0f, ScreenToPixelHeight(world, -m_scaledHeight), m_position.z);
    CImVector color = m_color;
    HYPERLINKPARSEINFO info;
    float lineStep = m_scaledHeight + m_spacing;
    float lh = ScreenToPixelHeight(world, lineStep);
    info.info.bottom = pen.y;
    info.info.top = pen.y + lh;
    float used = 0.0f, widest = 0.0f;
    const char* text = m_text;
    // Text without line feeds and escape codes takes one walk per line that
    // measures, wraps and looks each glyph up once (see CalcPlainWrapPoint).
    const uint32_t textLength = uint32_t(std::strlen(m_text));
    const bool plain = GxuTextIsPlain(m_text, textLength, m_flags);
    thread_local std::vector<CHARCODEDESC*> s_places;
    while (text && *text && used < m_blockHeight) {
        used += lineStep;
        uint32_t bytes = 0, code = 0;
        uint32_t kind = plain
                            ? uint32_t(CODE_INVALIDCODE)
                            : GxuDetermineQuotedCode(text, bytes, nullptr, m_flags, code, uint32_t(std::strlen(text)));
        if (kind == CODE_NEWLINE) {
            text += bytes;
            m_textBlock.NewLine();
            pen.y -= lh;
            info.info.top -= lh;
            info.info.bottom -= lh;
            continue;
        }
        uint32_t lineBytes = 0;
        float width = 0.0f;
        const char* next = nullptr;
        bool placesKept = false;
        if (plain) {
            uint32_t evictions = s_evictions;
            CalcPlainWrapPoint(m_currentFace, text, textLength - uint32_t(text - m_text), m_scaledHeight, m_blockWidth,
                               &lineBytes, &width, &next, m_flags, s_places);
            // A place lost while measuring may have taken an earlier one's.
            placesKept = evictions == s_evictions;
        } else {
            CalcWrapPoint(m_currentFace, text, m_scaledHeight, m_blockWidth, &lineBytes, &width, &next, m_flags);
        }
        widest = std::max(widest, width);
        if (lineBytes == 0 && (!next || !*next)) {
            break;
        }
        // A block too narrow for one character makes empty lines until its
        // height is used up; a line step of zero or less would never end.
        if (lineBytes == 0 && next == text && !(lineStep > 0.0f)) {
            break;
        }
        pen.x = 0.0f;
        if (m_horzJustification == GxHJ_Right) {
            pen.x = ScreenToPixelWidth(world, -width);
        } else if (m_horzJustification == GxHJ_Center) {
            pen.x = ScreenToPixelWidth(world, -(width * 0.5f));
        }
        if (info.hyperlinkParseMode == HYPERLINKTEXT) {
            info.info.left = pen.x;
        }
        uint32_t pages = 0;
        InitializeTextLine(text, lineBytes, color, pen, &pages, info, placesKept ? &s_places : nullptr);
        QASSERT(info.hyperlinkParseMode != HYPERLINKHREF);
        if (info.hyperlinkParseMode == HYPERLINKTEXT) {
            AddHyperlinkParseInfo(info.info);
        }
        m_texturePagesUsed |= pages;
        pen.y -= lh;
        text = next;
        if (m_flags & EGxStringFlags_SingleLine) {
            break;
        }
        info.info.top -= lh;
        info.info.bottom -= lh;
    }
    m_maxLineWidth = widest;
    InitializeViewportOffsets();
    GenerateVertexIndices();
    if ((m_flags & EGxStringFlags_Gradient) && !(gradientStart == -1 && gradientLength == -1)) {
        SetGradient(gradientStart, gradientLength);
    }
}

/// Builds one line's quads, colours and hyperlink parts.
// Built twice where the processor allows: with SSE4.1 every floor and ceil of
// the glyph placement is one rounding instruction instead of a sequence.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("default", "sse4.1")))
#endif
void CGxString::InitializeTextLine(const char* text, uint32_t bytes, CImVector& color, C3Vector& pen,
                                   uint32_t* texturePagesUsedFlag, HYPERLINKPARSEINFO& info,
                                   const std::vector<CHARCODEDESC*>* places) {
    QASSERT(m_currentFace);
    QASSERT(text);
    QASSERT(texturePagesUsedFlag);
    CGxFont* font = m_currentFace;
    IGXUTEXTLINE* line = m_textBlock.NewLine();
    line->Reserve(font->GetNumCurrentTextures());
    bool fixedColor = (m_flags & EGxStringFlags_FixedColor) != 0;
    bool gradient = (m_flags & EGxStringFlags_Gradient) != 0;
    bool shadowColors = gradient && (m_flags & EGxStringFlags_DropShadow);
    int world = (m_flags & EGxStringFlags_World) ? 1 : 0;
    float h = ScreenToPixelHeight(world, m_scaledHeight);
    float s = h / float(font->GetPixelSize());
    uint32_t outline = (font->m_flags & EGxFontFlags_ThickOutline) ? 2 : (font->m_flags & EGxFontFlags_Outline) ? 1 : 0;
    float t = h + float(2 * outline);
    auto recordOf = [line](uint32_t page) {
        // A glyph that was evicted and placed again while this line was
        // measured can land on a page made since; give it a record too.
        while (line->m_textures.size() <= page) {
            line->m_textures.push_back(TEXTLINETEXTURE::NewTextLineTexture());
        }
        return line->m_textures[page];
    };

    uint32_t counts[GXU_FONT_PAGES] = {};
    uint32_t evictions = s_evictions;
    s_lineDescs.clear();
    if (places) {
        // A plain line: one character per byte, each a glyph, places known.
        QASSERT(places->size() == bytes);
        s_lineDescs.assign(places->begin(), places->end());
        for (CHARCODEDESC* desc : s_lineDescs) {
            if (desc && desc->bitmapData && desc->textureNumber < GXU_FONT_PAGES) {
                ++counts[desc->textureNumber];
            }
        }
    } else {
        for (uint32_t offset = 0; offset < bytes && text[offset];) {
            uint32_t codeBytes = 0, code = 0;
            uint32_t kind = GxuNextQuotedCode(text + offset, codeBytes, nullptr, m_flags, code, bytes - offset);
            if (IsGlyphKind(kind)) {
                CHARCODEDESC* desc = font->NewCodeDesc(code);
                s_lineDescs.push_back(desc);
                if (desc && desc->bitmapData && desc->textureNumber < GXU_FONT_PAGES) {
                    ++counts[desc->textureNumber];
                }
            }
            offset += codeBytes;
        }
    }
    // Every place looked up stays valid unless one was evicted meanwhile.
    bool reuse = evictions == s_evictions;
    size_t nextDesc = 0;
    for (uint32_t page = 0; page < GXU_FONT_PAGES; ++page) {
        if (counts[page]) {
            TEXTLINETEXTURE* record = recordOf(page);
            record->m_verts.reserve(record->m_verts.size() + 4 * counts[page]);
            if (!fixedColor) {
                record->m_colors.reserve(record->m_colors.size() + 4 * counts[page]);
            }
        }
    }

    NVeltrax::CRect tweaks = FontTweaks();
    if (info.hyperlinkParseMode == HYPERLINKTEXT) {
        info.info.right = pen.x;
    }
    // Colour slots of the fade in glyph order, turned into pointers once the
    // line's arrays stop growing.
    struct Slot {
        uint32_t page;
        uint32_t index;
    };
    std::vector<Slot> slots;
    uint32_t prev = 0;
    bool havePrev = false;
    float o = 0.0f;
    for (uint32_t offset = 0; offset < bytes && text[offset];) {
        uint32_t codeBytes = 0, code = 0;
        CImVector codeColor;
        const char* at = text + offset;
        uint32_t kind = GxuNextQuotedCode(at, codeBytes, &codeColor, m_flags, code, bytes - offset);
        offset += codeBytes;
        if (havePrev) {
            o = s * Step(font, prev, code, m_flags);
        }
        if (kind == CODE_COLORSTOP) {
            color = m_color;
        } else if (kind == CODE_COLORSTART) {
            if (!fixedColor) {
                color = CImVector((codeColor.value & 0x00FFFFFFu) | (m_color.value & 0xFF000000u));
            }
        } else if (kind == CODE_HYPERLINKSTART) {
            if (info.hyperlinkParseMode == HYPERLINKNONE) {
                info.hyperlinkParseMode = HYPERLINKTEXT;
                info.info.link = at + 2;
                info.info.linkLength = codeBytes - 4;
                info.info.left = pen.x + o;
            }
        } else if (kind == CODE_HYPERLINKSTOP) {
            if (info.hyperlinkParseMode != HYPERLINKNONE) {
                info.info.right = pen.x + o;
                info.hyperlinkParseMode = HYPERLINKNONE;
                AddHyperlinkParseInfo(info.info);
            }
        } else if (IsGlyphKind(kind)) {
            CHARCODEDESC* desc =
                reuse && nextDesc < s_lineDescs.size() ? s_lineDescs[nextDesc] : font->NewCodeDesc(code);
            ++nextDesc;
            if (!desc || !desc->bitmapData) {
                continue;
            }
            QASSERT(desc->dataValid);
            uint32_t page = desc->textureNumber;
            QASSERT(page < (sizeof(m_currentFace->m_textureCache) / sizeof(m_currentFace->m_textureCache[0])));
            const GLYPHBITMAPDATA* glyph = desc->bitmapData;
            *texturePagesUsedFlag |= 1u << page;
            TEXTLINETEXTURE* record = recordOf(page);
            uint32_t oldIndex = uint32_t(record->m_colors.size());
            if (!fixedColor) {
                // Room for the line's glyphs was reserved: plain appends.
                for (int k = 0; k < 4; ++k) {
                    record->m_colors.push_back(color);
                }
                if (gradient) {
                    slots.push_back({page, oldIndex});
                }
                if (shadowColors) {
                    uint32_t oldShadowIndex = uint32_t(record->m_shadowColors.size());
                    QASSERT(oldShadowIndex == oldIndex);
                    record->m_shadowColors.resize(oldIndex, m_shadowColor);
                    record->m_shadowColors.insert(record->m_shadowColors.end(), 4, m_shadowColor);
                }
            }
            if (!world) {
                o = std::floor(o + 0.5f);
            }
            float x0 = pen.x + o;
            pen.x = x0;
            float x = world ? x0 + glyph->m_bearingX * s : x0 + std::ceil(glyph->m_bearingX);
            float a = float(glyph->m_cellWidth) * s;
            if (!world) {
                a = std::floor(a);
            }
            float y = pen.y - float(outline);
            float left, right, bottom, top;
            if (world) {
                left = x;
                right = x + a;
                bottom = y;
                top = y + h;
            } else {
                left = x + tweaks.minx;
                right = x + a + tweaks.maxx;
                bottom = y + tweaks.maxy;
                top = y + t + tweaks.miny;
            }
            float dy = float(glyph->m_yOffset) * s;
            const float* tc = glyph->m_textureCoords;  // top v, left u, bottom v, right u
            VERT quad[4] = {
                {C3Vector(left, bottom + dy, pen.z), C2Vector(tc[1], tc[2])},
                {C3Vector(right, bottom + dy, pen.z), C2Vector(tc[3], tc[2])},
                {C3Vector(right, top + dy, pen.z), C2Vector(tc[3], tc[0])},
                {C3Vector(left, top + dy, pen.z), C2Vector(tc[1], tc[0])},
            };
            for (const VERT& v : quad) {
                record->m_verts.push_back(v);
            }
            prev = code;
            havePrev = true;
        }
    }
    // A link still open ends, on this line, at the last glyph's right edge.
    float end = havePrev ? s * std::ceil(font->GetCharAdvance(prev)) : 0.0f;
    if (!world) {
        end = std::floor(end + 0.5f);
    }
    info.info.right = pen.x + end;
    static const uint32_t order[4] = {0, 3, 1, 2};  // left edge, then right edge
    for (const Slot& slot : slots) {
        TEXTLINETEXTURE* record = line->m_textures[slot.page];
        for (uint32_t k : order) {
            m_colorGradients.push_back(&record->m_colors[slot.index + k]);
        }
        if (shadowColors) {
            for (uint32_t k : order) {
                m_shadowColorGradients.push_back(&record->m_shadowColors[slot.index + k]);
            }
        }
    }
}

/// The height of all lines and the anchor as a fraction of the viewport.
void CGxString::InitializeViewportOffsets() {
    float W = WidthPixels(), H = HeightPixels();
    float n = float(m_textBlock.m_lines.size());
    m_textHeight = n > 0 ? (n * m_scaledHeight + (n - 1) * m_spacing) * H : 0.0f;
    float x = m_position.x * W, y = m_position.y * H;
    float bw = m_blockWidth * W, bh = m_blockHeight * H;
    float ax = x, ay = y;
    if (m_horzJustification == GxHJ_Right) {
        ax = x + bw;
    } else if (m_horzJustification == GxHJ_Center) {
        ax = x + bw * 0.5f;
    }
    if (m_vertJustification == GxVJ_Top) {
        ay = y + bh;
    } else if (m_vertJustification == GxVJ_Middle) {
        ay = y + m_textHeight + (bh - m_textHeight) * 0.5f;
    } else {
        ay = y + m_textHeight;
    }
    float minX, maxX, minY, maxY;
    CurrentViewport(minX, maxX, minY, maxY);
    float vw = maxX - minX, vh = maxY - minY;
    m_anchorOffset[0] = vw != 0.0f ? ax / vw : ax;
    m_anchorOffset[1] = vh != 0.0f ? ay / vh : ay;
}

/// Two triangles per quad. The 16-bit indices cover one draw of at most
/// GXU_MAX_GLYPHS_PER_DRAW quads; longer records reuse them per part.
void CGxString::GenerateVertexIndices() {
    for (IGXUTEXTLINE* line : m_textBlock.m_lines) {
        for (TEXTLINETEXTURE* record : line->m_textures) {
            size_t verts = record->m_verts.size();
            QASSERT(!(verts % 4));
            uint32_t quads = uint32_t(std::min<size_t>(verts / 4, GXU_MAX_GLYPHS_PER_DRAW));
            record->m_indices.resize(size_t(quads) * 6);
            uint16_t* out = record->m_indices.data();
            for (uint32_t k = 0; k < quads; ++k) {
                uint16_t b = uint16_t(4 * k);
                out[0] = b;
                out[1] = uint16_t(b + 1);
                out[2] = uint16_t(b + 3);
                out[3] = uint16_t(b + 1);
                out[4] = uint16_t(b + 2);
                out[5] = uint16_t(b + 3);
                out += 6;
            }
        }
    }
}

/// Files a hyperlink part, its rectangle turned into window fractions.
void CGxString::AddHyperlinkParseInfo(GXUFONTHYPERLINKINFO info) {
    float W = WidthPixels(), H = HeightPixels();
    info.top /= H;
    info.bottom /= H;
    info.left /= W;
    info.right /= W;
    m_hyperlinks.push_back(info);
}

/// Fades from glyph `start` over `length` glyphs: 2 nothing to fade, 0 the
/// range was already set or glyphs were hidden, 1 the fade reached the end.
int CGxString::SetGradient(int32_t start, int32_t length) {
    if (start < 0 || length < 0) {
        return 2;
    }
    if (start == m_gradientStart && length == m_gradientLength) {
        return 0;
    }
    m_gradientStart = start;
    m_gradientLength = length;
    if (!(m_flags & EGxStringFlags_Gradient)) {
        m_flags |= EGxStringFlags_Gradient;
        m_flags &= ~uint32_t(EGxStringFlags_FixedColor);
        CreateGeometry();  // collects the colour pointers and applies the fade
        m_gradientStart = start;
        m_gradientLength = length;
    } else if (m_colorGradients.empty()) {
        return 2;
    }
    if (!m_shadowColorGradients.empty()) {
        SetGradient(start, length, m_shadowColorGradients, m_shadowColor.a());
    }
    return SetGradient(start, length, m_colorGradients, m_color.a());
}

/// Applies a fade to one list of colour pointers (four per glyph).
int CGxString::SetGradient(int32_t start, int32_t length, std::vector<CImVector*>& list, uint8_t alpha) {
    size_t c = list.size();
    if (c == 0) {
        return 2;
    }
    size_t first = size_t(start) * 4;
    for (size_t i = 0; i < std::min(first, c); ++i) {
        list[i]->a(alpha);
    }
    if (first >= c) {
        return 2;
    }
    size_t i = first;
    if (length > 0) {
        int32_t step = int32_t(float(alpha) / float(length));
        int32_t d = alpha;
        while (i + 4 <= c) {
            list[i]->a(uint8_t(d));
            list[i + 1]->a(uint8_t(d));
            d = std::max(d - step, 0);
            list[i + 2]->a(uint8_t(d));
            list[i + 3]->a(uint8_t(d));
            i += 4;
            if (d == 0) {
                break;
            }
        }
    }
    if (i >= c) {
        return 1;
    }
    for (; i < c; ++i) {
        list[i]->a(0);
    }
    return 0;
}

/// A new colour; the shadow's alpha can only go down with it.
void CGxString::SetColor(CImVector color) {
    if (color.value == m_color.value) {
        return;
    }
    m_color = color;
    if (color.a() < m_shadowColor.a()) {
        m_shadowColor.a(color.a());
    }
    if ((m_flags & EGxStringFlags_FixedColor) && !(m_flags & EGxStringFlags_Gradient) && m_colorGradients.empty() &&
        m_shadowColorGradients.empty()) {
        return;  // the colour is read only when drawing
    }
    CreateGeometry();
}

/// Moves the string without a new layout.
void CGxString::SetStringPosition(const C3Vector& position) {
    m_position = position;
    InitializeViewportOffsets();
    if (m_batch) {
        ClearStringMatrixEntry();
    }
}

/// Turns the drop shadow on with the colour (alpha capped by the string's).
void CGxString::AddShadow(const C2Vector& offset, CImVector color) {
    m_shadowColor = color;
    m_shadowColor.a(std::min(color.a(), m_color.a()));
    m_shadowOffset = offset;
    m_flags |= EGxStringFlags_DropShadow;
    if (m_flags & EGxStringFlags_Gradient) {
        CreateGeometry();
    } else {
        m_shadowColorGradients.clear();
    }
}

/// The hyperlink parts and their count; 0 (pointer untouched) without any
/// or while the window size is unknown.
uint32_t CGxString::GetHyperLinkInfo(const GXUFONTHYPERLINKINFO*& info) const {
    if (m_hyperlinks.empty() || !g_widthPixels || !g_heightPixels) {
        return 0;
    }
    info = m_hyperlinks.data();
    return uint32_t(m_hyperlinks.size());
}

/// Height and layout for the new window size.
void CGxString::HandleScreenSizeChange() {
    QASSERT(m_currentFace);
    ClearStringMatrixEntry();
    if (m_flags & EGxStringFlags_FixedSize) {
        m_fontHeight = GxuFontGetOneToOneHeight(m_currentFace);
    }
    m_scaledHeight = std::max(m_fontHeight, 2.0f / HeightPixels());
    CreateGeometry();
}

/// Marks the string for a glyph check before its next draw when it uses the page.
void CGxString::TexturePageEvicted(uint32_t page) {
    if (page < 32 && (m_texturePagesUsed & (1u << page))) {
        m_needsRebuild = 1;
    }
}

/// Returns the string to the free list. It also leaves its font, so a font
/// change never lays a free string out.
void CGxString::Recycle() {
    LeaveBatch();
    UnlinkFromStrings(this);
    LinkToFace(this, nullptr);
    ClearInstanceData();
    ClearStringMatrixEntry();
    m_currentFace = nullptr;
    m_needsRebuild = 0;
    m_texturePagesUsed = 0;
    m_flags = 0;
    m_color = CImVector(0xFFFFFFFFu);
    m_shadowColor = CImVector(0xFF000000u);
    m_shadowOffset = C2Vector(0.00125f, -0.00125f);
    g_freeStrings.push_back(this);
}

/// Drops every layout result.
void CGxString::ClearInstanceData() {
    m_hyperlinks.clear();
    m_textBlock.Recycle();
    m_colorGradients.clear();
    m_shadowColorGradients.clear();
    m_gradientStart = -1;
    m_gradientLength = -1;
}

CGxString::~CGxString() {
    ClearStringMatrixEntry();
    LeaveBatch();
    LinkToFace(this, nullptr);
    UnlinkFromStrings(this);
    m_textBlock.Destroy();
    if (m_text) {
        QFREE(m_text);
    }
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

/// A laid-out string linked into the live list; 0 and null on bad arguments.
int GxuFontCreateString(CGxFont* face, const char* text, float fontHeight, const C3Vector& position, float blockWidth,
                        float blockHeight, float spacing, CGxString*& string, EGxFontVJusts vjust, EGxFontHJusts hjust,
                        uint32_t flags, CImVector color, float) {
    string = nullptr;
    QARGCHECK(face, "GxuFontString.cpp", __LINE__, "face", 0);
    QARGCHECK(text, "GxuFontString.cpp", __LINE__, "text", 0);
    QARGCHECK((fontHeight != 0.0f && !std::isnan(fontHeight)) || (flags & EGxStringFlags_FixedSize),
              "GxuFontString.cpp", __LINE__, "fontHeight || ( flags & EGxStringFlags_FixedSize )", 0);
    QARGCHECK(blockWidth != 0.0f && !std::isnan(blockWidth), "GxuFontString.cpp", __LINE__, "blockWidth", 0);
    QARGCHECK(blockHeight != 0.0f && !std::isnan(blockHeight), "GxuFontString.cpp", __LINE__, "blockHeight", 0);
    QARGCHECK(vjust < GxVJ_Last, "GxuFontString.cpp", __LINE__, "vertJustification < GxVJ_Last", 0);
    QARGCHECK(hjust < GxHJ_Last, "GxuFontString.cpp", __LINE__, "horzJustification < GxHJ_Last", 0);
    if ((flags & EGxStringFlags_World) || (face->m_flags & (EGxFontFlags_Outline | EGxFontFlags_ThickOutline))) {
        flags &= ~uint32_t(EGxStringFlags_DropShadow);
    }
    CGxString* created = CGxString::GetNewString(1);
    int result = created->Initialize(fontHeight, position, blockWidth, blockHeight, face, text, vjust, hjust, spacing,
                                     flags, color);
    if (!result) {
        created->Recycle();
        return result;
    }
    string = created;
    return 1;
}

/// Recycles the string; the reference becomes null.
void GxuFontDestroyString(CGxString*& string) {
    if (string) {
        string->Recycle();
        string = nullptr;
    }
}

void GxuFontSetStringPosition(CGxString* string, const C3Vector& position) {
    QARGCHECK(string, "GxuFontString.cpp", __LINE__, "string", );
    string->SetStringPosition(position);
}

int GxuFontSetStringColor(CGxString* string, CImVector color) {
    QARGCHECK(string, "GxuFontString.cpp", __LINE__, "string", 0);
    string->SetColor(color);
    return 1;
}

/// A drop shadow for a screen string (world strings get none).
void GxuFontAddShadow(CGxString* string, CImVector color, const C2Vector& offset) {
    if (!string || (string->m_flags & EGxStringFlags_World)) {
        return;
    }
    string->AddShadow(offset, color);
}

int GxuFontStringSetGradient(CGxString* string, int32_t start, int32_t length) {
    return string ? string->SetGradient(start, length) : -1;
}

uint32_t GxuFontStringHyperLinkInfo(const CGxString* string, const GXUFONTHYPERLINKINFO*& info) {
    return string ? string->GetHyperLinkInfo(info) : 0;
}

uint32_t GxuFontStringCount() { return uint32_t(g_strings.size()); }

uint32_t GxuFontFreeStringCount() { return uint32_t(g_freeStrings.size()); }

/// The font's strings keep their geometry but lose the font: they draw
/// nothing more and are never laid out with it again.
void GxuFontStringsFontDestroyed(CGxFont* font) {
    auto found = s_faceStrings.find(font);
    if (found == s_faceStrings.end()) {
        return;
    }
    std::list<CGxString*> strings;
    strings.swap(found->second);
    s_faceStrings.erase(found);
    for (CGxString* string : strings) {
        string->m_linkedFace = nullptr;
        string->LeaveBatch();
        string->ClearInstanceData();
        string->m_currentFace = nullptr;
    }
}

/// Frees every string, line and page record, live or recycled, and the
/// batches' records.
void GxuFontStringShutdown() {
    GxuFontBatchShutdown();
    while (!g_strings.empty()) {
        delete g_strings.front();
    }
    GxuFontBatchShutdown();  // records the destroyed strings gave back
    for (CGxString* string : g_freeStrings) {
        delete string;
    }
    g_freeStrings.clear();
    for (TEXTLINETEXTURE* record : g_freeTextLineTextures) {
        delete record;
    }
    g_freeTextLineTextures.clear();
    for (IGXUTEXTLINE* line : g_freeTextLines) {
        line->Destroy();
        delete line;
    }
    g_freeTextLines.clear();
    s_faceStrings.clear();
}
