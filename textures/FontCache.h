#ifndef TEXTURES_FONTCACHE_H
#define TEXTURES_FONTCACHE_H

// The font cache: every user of a face at a height (the interface's text
// blocks, the stock fonts, the console, the system messages, the world's
// floating text) shares one font object per face file name, font flags and
// normalised height, handed out as counted handles. The cache holds no
// reference of its own: closing an entry's last handle destroys its font.
// Main thread only; the cache is not locked.

#include <cstdint>

class CGxFont;
struct HTEXTFONT__;

// Font flags of the cache's users (the font engine's own flags differ).
enum : uint32_t {
    TEXTBLOCK_FONT_OUTLINE = 0x1,
    TEXTBLOCK_FONT_MONOCHROME = 0x2,
    TEXTBLOCK_FONT_THICKOUTLINE = 0x4,
};

//                      interface
// A new reference to the cached font of (face, flags, normalised height),
// made when the cache has none. Heights of a whole window or more are one
// font; null for a missing face, a height that is not above 0, or a face
// that cannot be loaded.
HTEXTFONT__* FontCacheGenerateFont(const char* fontName, uint32_t fontFlags, float height);
// The font of a handle; null (reported) for a missing handle or a font the
// font engine's shutdown has taken.
CGxFont* FontCacheGetFontPtr(HTEXTFONT__* font);
HTEXTFONT__* FontCacheDuplicate(HTEXTFONT__* font);
// Releases one reference; null is ignored.
void FontCacheClose(HTEXTFONT__* font);
// Fonts in the cache (each shared by all its handles).
uint32_t FontCacheCount();
// The font engine's font flags of cache font flags, and back.
uint32_t TextBlockGxFontFlags(uint32_t fontFlags);
uint32_t TextBlockFontFlagsOfGx(uint32_t gxFlags);
// Called by the font engine's shutdown, which destroys every font: entries
// leave the cache and their open handles answer no font.
void FontCacheFontsDestroyed();

#endif
