#include "textures/FontCache.h"

#include <cmath>

#include "base/Quarn.h"
#include "textures/Font.h"

namespace {

constexpr const char* kSource = "FontCache";
constexpr uint32_t FONT_KEY_CHARS = 276;

class FONTHASHOBJ;

// A cache slot: the key text (owned by the table) and the font it names.
class FONTCACHENODE : public TQHashObject<FONTCACHENODE, HASHKEY_STR> {
public:
    FONTHASHOBJ* object = nullptr;
};

// One cached font. The last closed handle deletes the object, which
// destroys its font and leaves the cache.
class FONTHASHOBJ : public CHandleObject {
public:
    ~FONTHASHOBJ() override;
    const char* GetObjectName() override { return "HTEXTFONT"; }

    FONTCACHENODE* node = nullptr;
    CGxFont* font = nullptr;
};

// At namespace scope, made as the program loads: statics end in the reverse
// order of their start, so the table outlives a font shutdown registered at
// exit before the first font (a table made at first use would end first).
TQHashTable<FONTCACHENODE, HASHKEY_STR> s_cache;

TQHashTable<FONTCACHENODE, HASHKEY_STR>& Cache() { return s_cache; }

FONTHASHOBJ::~FONTHASHOBJ() {
    if (font) {
        GxuFontDestroyFont(font);
    }
    if (node) {
        node->object = nullptr;
        Cache().Delete(node);
        node = nullptr;
    }
}

FONTHASHOBJ* Object(HTEXTFONT__* font) { return reinterpret_cast<FONTHASHOBJ*>(font); }

}  // namespace

/// Outline, monochrome and thick outline in the font engine's bits.
uint32_t TextBlockGxFontFlags(uint32_t fontFlags) {
    uint32_t out = 0;
    if (fontFlags & TEXTBLOCK_FONT_OUTLINE) {
        out |= EGxFontFlags_Outline;
    }
    if (fontFlags & TEXTBLOCK_FONT_MONOCHROME) {
        out |= EGxFontFlags_Monochrome;
    }
    if (fontFlags & TEXTBLOCK_FONT_THICKOUTLINE) {
        out |= EGxFontFlags_ThickOutline;
    }
    return out;
}

/// The cache's flags of a font engine's flags word (other bits dropped).
uint32_t TextBlockFontFlagsOfGx(uint32_t gx) {
    uint32_t out = 0;
    if (gx & EGxFontFlags_Outline) {
        out |= TEXTBLOCK_FONT_OUTLINE;
    }
    if (gx & EGxFontFlags_ThickOutline) {
        out |= TEXTBLOCK_FONT_THICKOUTLINE;
    }
    if (gx & EGxFontFlags_Monochrome) {
        out |= TEXTBLOCK_FONT_MONOCHROME;
    }
    return out;
}

/// A new reference to the shared font of the key (face, flags, height).
HTEXTFONT__* FontCacheGenerateFont(const char* fontName, uint32_t fontFlags, float h) {
    QARGCHECK(fontName, kSource, __LINE__, "fontName", nullptr);
    QARGCHECK(*fontName, kSource, __LINE__, "*fontName", nullptr);
    if (!(h > 0.0f)) {
        // The font engine ends the program on such heights; scripts can
        // reach here through a layout scale or a text height of their own.
        return nullptr;
    }
    if (!(h < 1.0f)) {
        // A whole window or more is one font. The font engine takes heights
        // below 1 only, so the clamp stops just short of it.
        h = std::nextafter(1.0f, 0.0f);
    }
    if (!g_FTLibrary) {
        // No font engine yet (or no more): no font, rather than its assertion.
        return nullptr;
    }
    char key[FONT_KEY_CHARS];
    QStrFormat(key, sizeof(key), "%s-%d-%f", fontName, static_cast<int32_t>(fontFlags), static_cast<double>(h));
    auto& cache = Cache();
    FONTCACHENODE* node = cache.Ptr(QStrHashHT(key), key);
    FONTHASHOBJ* object = node ? node->object : nullptr;
    if (!object) {
        CGxFont* font = nullptr;
        if (!GxuFontCreateFont(fontName, h, font, TextBlockGxFontFlags(fontFlags)) || !font) {
            return nullptr;
        }
        object = new FONTHASHOBJ;
        object->font = font;
        object->node = cache.New(QStrHashHT(key), key);
        object->node->object = object;
    }
    QASSERT(object->font);
    return reinterpret_cast<HTEXTFONT__*>(HandleCreate(object, "HTEXTFONT"));
}

CGxFont* FontCacheGetFontPtr(HTEXTFONT__* font) {
    QARGCHECK(font, kSource, __LINE__, "fontPtr", nullptr);
    QARGCHECK(!(!Object(font)->font), kSource, __LINE__, "fontPtr->font", nullptr);
    return Object(font)->font;
}

HTEXTFONT__* FontCacheDuplicate(HTEXTFONT__* font) {
    return font ? reinterpret_cast<HTEXTFONT__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(font))) : nullptr;
}

void FontCacheClose(HTEXTFONT__* font) {
    if (font) {
        HandleClose(reinterpret_cast<HOBJECT__*>(font));
    }
}

uint32_t FontCacheCount() {
    uint32_t count = 0;
    auto& cache = Cache();
    for (FONTCACHENODE* n = cache.Head(); n; n = cache.Next(n)) {
        ++count;
    }
    return count;
}

/// The fonts are gone with the font engine: no entry may name one again.
void FontCacheFontsDestroyed() {
    auto& cache = Cache();
    while (FONTCACHENODE* n = cache.Head()) {
        if (FONTHASHOBJ* object = n->object) {
            object->font = nullptr;
            object->node = nullptr;
        }
        cache.Delete(n);
    }
}
