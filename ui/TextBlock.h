#ifndef UI_TEXTBLOCK_H
#define UI_TEXTBLOCK_H

// Text blocks: the layer between texts measured in the interface's screen
// units and the font engine, which works in fractions of the window. Fonts
// come from the one font cache of textures/ (keyed by face file name, font
// flags and normalised height, handed out as counted handles); a text block
// owns one laid-out string. Every length that crosses this layer
// is converted on the way in and back on the way out. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

class CGxFont;
class CGxString;
struct HTEXTFONT__;
struct HTEXTBLOCK__;

// Text flags: the six justification bits of font strings, then bits that map
// one for one onto the font engine's string flags.
enum : uint32_t {
    TEXTBLOCK_JUSTIFY_LEFT = 0x1,
    TEXTBLOCK_JUSTIFY_CENTER = 0x2,
    TEXTBLOCK_JUSTIFY_RIGHT = 0x4,
    TEXTBLOCK_JUSTIFY_TOP = 0x8,
    TEXTBLOCK_JUSTIFY_MIDDLE = 0x10,
    TEXTBLOCK_JUSTIFY_BOTTOM = 0x20,
    TEXTBLOCK_JUSTIFY_MASK = 0x3F,
};

//                      interface: fonts
// A new reference to the cached font of (face, flags, height), made when the
// cache has none; null when the face is missing or cannot be loaded.
HTEXTFONT__* TextBlockGenerateFont(const char* fontName, uint32_t fontFlags, float fontHeight);
CGxFont* TextBlockGetFontPtr(HTEXTFONT__* font);
const char* TextBlockGetFontName(HTEXTFONT__* font);
uint32_t TextBlockGetFontFlags(HTEXTFONT__* font);

//                      interface: text blocks
HTEXTBLOCK__* TextBlockCreate(HTEXTFONT__* font, const char* text, const CImVector& color, const C3Vector& position,
                              float fontHeight, float blockWidth, float blockHeight, uint32_t flags, float reserved,
                              float spacing);
void TextBlockAddShadow(HTEXTBLOCK__* block, const CImVector& color, const C2Vector& offset);
void TextBlockSetGradient(HTEXTBLOCK__* block, int32_t start, int32_t length);
// As above, with whether the font engine took the values (1) or refused them (0).
int TextBlockSetGradientChecked(HTEXTBLOCK__* block, int32_t start, int32_t length);
void TextBlockUpdateColor(HTEXTBLOCK__* block, const CImVector& color);
void TextBlockAnimate(HTEXTBLOCK__* block, const C3Vector& position);
CGxString* TextBlockGetStringPtr(HTEXTBLOCK__* block);
// Both handle kinds are released with this (one reference each).
void TextBlockClose(HTEXTFONT__* font);
void TextBlockClose(HTEXTBLOCK__* block);
HTEXTFONT__* TextBlockDuplicate(HTEXTFONT__* font);

//                      interface: measuring
void TextBlockGetTextExtent(HTEXTFONT__* font, const char* text, uint32_t count, float fontHeight, float* extent,
                            float spacing, uint32_t flags);
float TextBlockGetWrappedTextHeight(HTEXTFONT__* font, const char* text, float fontHeight, float blockWidth,
                                    float spacing, uint32_t flags);
uint32_t TextBlockWrapText(HTEXTFONT__* font, const char* text, float fontHeight, float blockWidth,
                           uint32_t* lineStarts, uint32_t capacity, float spacing, uint32_t flags);
uint32_t TextBlockGetMaxCharsWithinWidth(HTEXTFONT__* font, const char* text, float fontHeight, float maxWidth,
                                         uint32_t count, float* extent, float spacing, uint32_t flags);
uint32_t TextBlockGetMaxCharsWithinWidthFromEnd(HTEXTFONT__* font, const char* text, float fontHeight, float maxWidth,
                                                uint32_t count, float* extent, float spacing, uint32_t flags);

//                      interface: flag mapping (shared by creation and measuring)
// The font engine's string flags of a text-flags word (justification dropped).
uint32_t TextBlockStringFlags(uint32_t flags);
// The font engine's justifications of a text-flags word: 0 top, 1 middle,
// 2 bottom; 0 left, 1 centre, 2 right.
uint32_t TextBlockVertJustification(uint32_t flags);
uint32_t TextBlockHorzJustification(uint32_t flags);

#endif
