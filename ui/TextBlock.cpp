#include "ui/TextBlock.h"

#include <algorithm>
#include <cmath>

#include "textures/Textures.h"
#include "ui/Coordinate.h"

namespace {

constexpr const char* kSource = "TextBlock";

// One text block: the string the font engine laid out for it.
class TEXTBLOCK : public CHandleObject {
public:
    ~TEXTBLOCK() override;
    const char* GetObjectName() override { return "HTEXTBLOCK"; }

    CGxString* string = nullptr;
};

TEXTBLOCK::~TEXTBLOCK() {
    if (string) {
        GxuFontDestroyString(string);
    }
}

TEXTBLOCK* BlockObject(HTEXTBLOCK__* block) { return reinterpret_cast<TEXTBLOCK*>(block); }

}  // namespace

/// The font engine's string flags for the bits above the justifications.
uint32_t TextBlockStringFlags(uint32_t flags) {
    static constexpr uint32_t kMap[][2] = {
        {0x40, 0x2},    {0x80, 0x20},    {0x100, 0x1},    {0x200, 0x4},    {0x400, 0x8},     {0x800, 0x10},
        {0x1000, 0x40}, {0x2000, 0x100}, {0x4000, 0x200}, {0x8000, 0x400}, {0x10000, 0x800},
    };
    uint32_t out = 0;
    for (const auto& m : kMap) {
        if (flags & m[0]) {
            out |= m[1];
        }
    }
    return out;
}

/// Top wins over bottom; middle when neither is set.
uint32_t TextBlockVertJustification(uint32_t flags) {
    if (flags & TEXTBLOCK_JUSTIFY_TOP) {
        return GxVJ_Top;
    }
    if (flags & TEXTBLOCK_JUSTIFY_BOTTOM) {
        return GxVJ_Bottom;
    }
    return GxVJ_Middle;
}

/// Right wins over centre, centre over left; centre when none is set.
uint32_t TextBlockHorzJustification(uint32_t flags) {
    if (flags & TEXTBLOCK_JUSTIFY_RIGHT) {
        return GxHJ_Right;
    }
    if (flags & TEXTBLOCK_JUSTIFY_CENTER) {
        return GxHJ_Center;
    }
    if (flags & TEXTBLOCK_JUSTIFY_LEFT) {
        return GxHJ_Left;
    }
    return GxHJ_Center;
}

/// A new reference to the shared font; heights of a whole window or more
/// are one font.
HTEXTFONT__* TextBlockGenerateFont(const char* fontName, uint32_t fontFlags, float fontHeight) {
    QARGCHECK(fontName, kSource, __LINE__, "fontName", nullptr);
    QARGCHECK(*fontName, kSource, __LINE__, "*fontName", nullptr);
    return FontCacheGenerateFont(fontName, fontFlags, DDCToNDCHeight(fontHeight));
}

CGxFont* TextBlockGetFontPtr(HTEXTFONT__* font) { return FontCacheGetFontPtr(font); }

const char* TextBlockGetFontName(HTEXTFONT__* font) {
    CGxFont* f = FontCacheGetFontPtr(font);
    return f ? GxuFontGetFontName(f) : nullptr;
}

/// The font's flags as text-block flags.
uint32_t TextBlockGetFontFlags(HTEXTFONT__* font) {
    CGxFont* f = FontCacheGetFontPtr(font);
    return f ? TextBlockFontFlagsOfGx(GxuFontGetFontFlags(f)) : 0;
}

/// Lays the text out in normalised units; null when the font engine refuses
/// the sizes (a zero width, height or font height).
HTEXTBLOCK__* TextBlockCreate(HTEXTFONT__* font, const char* text, const CImVector& color, const C3Vector& position,
                              float fontHeight, float blockWidth, float blockHeight, uint32_t flags, float reserved,
                              float spacing) {
    QARGCHECK(font, kSource, __LINE__, "font", nullptr);
    QARGCHECK(text, kSource, __LINE__, "text", nullptr);
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return nullptr;
    }
    // The font engine ends the program on these; a frame without a size (or
    // a script's zero height) simply gets no text.
    auto zero = [](float v) { return v == 0.0f || std::isnan(v); };
    if (zero(blockWidth) || zero(blockHeight) || (zero(fontHeight) && !(flags & 0x200))) {
        QErrSetLastError(QERR_INVALID_PARAM);
        return nullptr;
    }
    // The font engine fills the height with lines; a block narrower than one
    // character puts none on a line and would make empty lines until a tall
    // block's height is used up. A block taller than the screen is cut to
    // what can show: no more lines than the text has characters, nor than
    // the screen holds.
    float line = fontHeight + (spacing > 0.0f ? spacing : 0.0f);
    float screen = NDCToDDCHeight(1.0f);
    if (line > 0.0f && blockHeight > screen) {
        float byText = float(QStrLen(text) + 1) * line;
        blockHeight = std::min(blockHeight, std::min(screen + line, byText));
    }
    C3Vector pos(DDCToNDCWidth(position.x), DDCToNDCHeight(position.y), position.z);
    CGxString* string = nullptr;
    GxuFontCreateString(
        f, text, DDCToNDCHeight(fontHeight), pos, DDCToNDCWidth(blockWidth), DDCToNDCHeight(blockHeight),
        DDCToNDCHeight(spacing), string, static_cast<EGxFontVJusts>(TextBlockVertJustification(flags)),
        static_cast<EGxFontHJusts>(TextBlockHorzJustification(flags)), TextBlockStringFlags(flags), color, reserved);
    if (!string) {
        return nullptr;
    }
    auto* block = new TEXTBLOCK;
    block->string = string;
    return reinterpret_cast<HTEXTBLOCK__*>(HandleCreate(block, "HTEXTBLOCK"));
}

void TextBlockAddShadow(HTEXTBLOCK__* block, const CImVector& color, const C2Vector& offset) {
    QARGCHECK(block, kSource, __LINE__, "text", );
    C2Vector off(DDCToNDCWidth(offset.x), DDCToNDCHeight(offset.y));
    GxuFontAddShadow(BlockObject(block)->string, color, off);
}

void TextBlockSetGradient(HTEXTBLOCK__* block, int32_t start, int32_t length) {
    TextBlockSetGradientChecked(block, start, length);
}

/// 1 when the font engine took the values, 0 when it refused them (its 2:
/// a negative value or nothing to fade). A fade that hides the glyphs after
/// it, or the range already set, counts as taken.
int TextBlockSetGradientChecked(HTEXTBLOCK__* block, int32_t start, int32_t length) {
    QARGCHECK(block, kSource, __LINE__, "text", 0);
    int result = GxuFontStringSetGradient(BlockObject(block)->string, start, length);
    return result == 0 || result == 1 ? 1 : 0;
}

void TextBlockUpdateColor(HTEXTBLOCK__* block, const CImVector& color) {
    QARGCHECK(block, kSource, __LINE__, "htb", );
    GxuFontSetStringColor(BlockObject(block)->string, color);
}

void TextBlockAnimate(HTEXTBLOCK__* block, const C3Vector& position) {
    QARGCHECK(block, kSource, __LINE__, "htb", );
    QASSERT(BlockObject(block)->string);
    C3Vector pos(DDCToNDCWidth(position.x), DDCToNDCHeight(position.y), position.z);
    GxuFontSetStringPosition(BlockObject(block)->string, pos);
}

CGxString* TextBlockGetStringPtr(HTEXTBLOCK__* block) {
    QARGCHECK(block, kSource, __LINE__, "htb", nullptr);
    return BlockObject(block)->string;
}

void TextBlockClose(HTEXTFONT__* font) { FontCacheClose(font); }

void TextBlockClose(HTEXTBLOCK__* block) {
    if (block) {
        HandleClose(reinterpret_cast<HOBJECT__*>(block));
    }
}

HTEXTFONT__* TextBlockDuplicate(HTEXTFONT__* font) { return FontCacheDuplicate(font); }

void TextBlockGetTextExtent(HTEXTFONT__* font, const char* text, uint32_t count, float fontHeight, float* extent,
                            float spacing, uint32_t flags) {
    QARGCHECK(font, kSource, __LINE__, "font", );
    QARGCHECK(text, kSource, __LINE__, "text", );
    QARGCHECK(extent, kSource, __LINE__, "extent", );
    *extent = 0.0f;
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return;
    }
    float width = 0.0f;
    GxuFontGetTextExtent(f, text, count, DDCToNDCHeight(fontHeight), &width, spacing, TextBlockStringFlags(flags));
    *extent = NDCToDDCWidth(width);
}

float TextBlockGetWrappedTextHeight(HTEXTFONT__* font, const char* text, float fontHeight, float blockWidth,
                                    float spacing, uint32_t flags) {
    QARGCHECK(font, kSource, __LINE__, "font", 0.0f);
    QARGCHECK(text, kSource, __LINE__, "text", 0.0f);
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return 0.0f;
    }
    float h = GxuFontGetWrappedTextHeight(f, text, DDCToNDCHeight(fontHeight), DDCToNDCWidth(blockWidth),
                                          DDCToNDCHeight(spacing), TextBlockStringFlags(flags));
    return NDCToDDCHeight(h);
}

uint32_t TextBlockWrapText(HTEXTFONT__* font, const char* text, float fontHeight, float blockWidth,
                           uint32_t* lineStarts, uint32_t capacity, float spacing, uint32_t flags) {
    QARGCHECK(font, kSource, __LINE__, "font", 0u);
    QARGCHECK(text, kSource, __LINE__, "text", 0u);
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return 0;
    }
    return GxuFontWrapText(f, text, QStrLen(text), DDCToNDCHeight(fontHeight), DDCToNDCWidth(blockWidth), lineStarts,
                           capacity, spacing, TextBlockStringFlags(flags));
}

uint32_t TextBlockGetMaxCharsWithinWidth(HTEXTFONT__* font, const char* text, float fontHeight, float maxWidth,
                                         uint32_t count, float* extent, float spacing, uint32_t flags) {
    QARGCHECK(font, kSource, __LINE__, "font", 0u);
    QARGCHECK(text, kSource, __LINE__, "text", 0u);
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return 0;
    }
    float used = 0.0f;
    uint32_t n = GxuFontGetMaxCharsWithinWidth(f, text, DDCToNDCHeight(fontHeight), DDCToNDCWidth(maxWidth), count,
                                               &used, spacing, TextBlockStringFlags(flags));
    if (extent) {
        *extent = NDCToDDCWidth(used);
    }
    return n;
}

uint32_t TextBlockGetMaxCharsWithinWidthFromEnd(HTEXTFONT__* font, const char* text, float fontHeight, float maxWidth,
                                                uint32_t count, float* extent, float spacing, uint32_t flags) {
    QARGCHECK(font, kSource, __LINE__, "font", 0u);
    QARGCHECK(text, kSource, __LINE__, "text", 0u);
    CGxFont* f = FontCacheGetFontPtr(font);
    if (!f) {
        return 0;
    }
    float used = 0.0f;
    uint32_t n = GxuFontGetMaxCharsWithinWidthFromEnd(f, text, DDCToNDCHeight(fontHeight), DDCToNDCWidth(maxWidth),
                                                      count, &used, spacing, TextBlockStringFlags(flags));
    if (extent) {
        *extent = NDCToDDCWidth(used);
    }
    return n;
}
