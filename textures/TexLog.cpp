// Texture log reports: textures with device textures and parked device textures.

#include "textures/TexLog.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "textures/Texture.h"
#include "textures/TextureCache.h"

namespace {

// Builds a text report of texture memory from two sources: the list of textures that hold a device
// texture, and the device textures parked in the cache. TextureLogTextures collects and sorts the
// first group, prints a line per texture with its byte count added to the totals, then hands the
// same log to TextureLogGxCache for the second. Both read the parameters from the device texture
// itself and size it through TextureLogCalcSize, so the figures are computed from format, filter
// and dimensions. The two sums stay separate: parked bytes are not part of the first total.
const char kSeparator[] = "##############################################################";
const char* const kFormatNames[GxTexFormats_Last] = {
    "GxTex_Unknown", "GxTex_Argb8888", "GxTex_Argb4444", "GxTex_Argb1555",
    "GxTex_Rgb565",  "GxTex_Dxt1",     "GxTex_Dxt3",     "GxTex_Dxt5",
};
const uint32_t kFormatBits[GxTexFormats_Last] = {0, 32, 16, 16, 16, 4, 8, 8};
// Bytes per 4 x 4 block for the DXT formats, per texel for the others; indexed by format value
// like the two tables above, so all three must keep the same order.
const uint32_t kBlockBytes[GxTexFormats_Last] = {0, 4, 2, 2, 2, 8, 16, 16};
// Order matters: a texture counts towards the first word found anywhere in its name, so one
// containing both "dungeon" and "world" is counted under dungeon.
const char* const kCategories[] = {"character", "creature", "dungeon", "interface", "world", "tileset", "item"};
constexpr uint32_t kCategoryCount = sizeof kCategories / sizeof kCategories[0];

// Filter names by value; the nearest-mip filter prints as the linear-mip one
// it resembles and the anisotropic filter as itself.
const char* FilterName(uint32_t filter) {
    static const char* const names[GxTexFilters_Last] = {
        "GxTex_Nearest",          "GxTex_Linear",          "GxTex_LinearMipNearest",
        "GxTex_LinearMipNearest", "GxTex_LinearMipLinear", "GxTex_Anisotropic",
    };
    return filter < GxTexFilters_Last ? names[filter] : "GxTex_Unknown";
}

const char* FormatName(uint32_t format) { return format < GxTexFormats_Last ? kFormatNames[format] : "GxTex_Unknown"; }

float Megabytes(uint64_t bytes) { return float(bytes) / 1048576.0f; }

}  // namespace

/// Bytes of a device texture: the top level, or every level for mip filters.
uint32_t TextureLogCalcSize(EGxTexFormat format, uint32_t filter, uint32_t width, uint32_t height) {
    QASSERT(format < GxTexFormats_Last);
    // Keeps an out-of-range format from indexing past the table if execution continues after the
    // assertion.
    if (format >= GxTexFormats_Last) {
        return 0;
    }
    uint32_t block = format >= GxTex_Dxt1 ? 4 : 1;
    uint32_t sum = 0;
    for (;;) {
        // Partial blocks round up, so a DXT1 8 x 8 chain takes 32 + 8 + 8 + 8 = 56 bytes, its 2 x
        // 2 and 1 x 1 levels still costing a whole block each.
        sum += kBlockBytes[format] * ((width + block - 1) / block) * ((height + block - 1) / block);
        // Filter values 0 and 1 use no mip levels, so only the top level is counted.
        if (filter <= 1 || (width <= 1 && height <= 1)) {
            break;
        }
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    }
    return sum;
}

/// Orders texture pointers by file name, ignoring case.
int TextureLogSortCallback(const void* elem1, const void* elem2) {
    QASSERT(elem1);
    QASSERT(elem2);
    // qsort passes the addresses of the array's elements, which are themselves pointers, hence the
    // extra dereference.
    const CTexture* a = *static_cast<CTexture* const*>(elem1);
    const CTexture* b = *static_cast<CTexture* const*>(elem2);
    return strcasecmp(a->name, b->name);
}

/// Lists every texture with a device texture, the memory by category, then the parked ones.
void TextureLogTextures(HQLOG__* log) {
    QASSERT(log);
    TQGrowableArray<CTexture*> textures;
    TEXTURELIST& list = TextureList();
    for (CTexture* t = list.Head(); t; t = list.Next(t)) {
        if (t->gxTex) {
            uint32_t n = textures.Count();
            textures.SetCount(n + 1);
            textures.Ptr()[n] = t;
        }
    }
    if (textures.Count()) {
        std::qsort(textures.Ptr(), textures.Count(), sizeof(CTexture*), TextureLogSortCallback);
    }
    QLogWriteText(log, kSeparator);
    uint64_t categories[kCategoryCount] = {};
    uint64_t total = 0;
    for (uint32_t i = 0; i < textures.Count(); ++i) {
        CTexture* t = textures.Ptr()[i];
        CGxTexParmsEx parms;
        GxTexParametersEx(t->gxTex, parms);
        // Bits 24 to 28 of the flag word, printed below as single digits from the highest down: a
        // value of 5 prints as 0 0 1 0 1.
        uint32_t w = (parms.flags.Word() >> 24) & 0x1F;
        QLogWrite(log, "%s : %s : %dx%dx%dbit : (%s %u %u %u %u %u %u)", t->name, FormatName(parms.format),
                  int(parms.width), int(parms.height),
                  int(parms.format < GxTexFormats_Last ? kFormatBits[parms.format] : 0),
                  FilterName(parms.flags.Filter()), (w >> 4) & 1, (w >> 3) & 1, (w >> 2) & 1, (w >> 1) & 1, w & 1,
                  parms.flags.MaxAnisotropy());
        uint32_t size = TextureLogCalcSize(parms.format, parms.flags.Filter(), parms.width, parms.height);
        for (uint32_t c = 0; c < kCategoryCount; ++c) {
            if (strcasestr(t->name, kCategories[c])) {
                categories[c] += size;
                break;
            }
        }
        // Added whether or not a category matched, so the category figures can sum to less than
        // the total.
        total += size;
    }
    QLogWriteText(log, kSeparator);
    for (uint32_t c = 0; c < kCategoryCount; ++c) {
        QLogWrite(log, "%s Texture in Mbytes:\t\t%.2f", kCategories[c], double(Megabytes(categories[c])));
    }
    QLogWriteText(log, kSeparator);
    QLogWrite(log, "Total Texture in Mbytes:\t\t%.2f", double(Megabytes(total)));
    QLogWriteText(log, kSeparator);
    TextureLogGxCache(log);
}

/// Lists the parked device textures and their memory.
void TextureLogGxCache(HQLOG__* log) {
    QASSERT(log);
    QLogWriteText(log, kSeparator);
    uint64_t sum = 0;
    for (uint32_t w = 0; w < TEXTURE_GXCACHE_SIDES; ++w) {
        for (uint32_t h = 0; h < TEXTURE_GXCACHE_SIDES; ++h) {
            // Each width and height slot is read from index 0 until the first null entry, which
            // ends it.
            for (uint32_t i = 0;; ++i) {
                CGxTex* tex = TextureGxCacheEntry(w, h, i);
                if (!tex) {
                    break;
                }
                CGxTexParmsEx parms;
                GxTexParametersEx(tex, parms);
                QLogWrite(log, "Format: %s Size: %dx%d Filter: %s", FormatName(parms.format), int(parms.width),
                          int(parms.height), FilterName(parms.flags.Filter()));
                sum += TextureLogCalcSize(parms.format, parms.flags.Filter(), parms.width, parms.height);
            }
        }
    }
    QLogWriteText(log, kSeparator);
    QLogWrite(log, "Total unused texture in Mbytes:\t\t%.2f", double(Megabytes(sum)));
    QLogWriteText(log, kSeparator);
}
