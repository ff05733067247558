// The device-texture cache and the mip-chain cache: parked device textures
// by size, filter and format with a 30 s idle expiry, and parked 16-bit
// chains by size and format class.

#include "textures/TextureCache.h"

#include "base/Quarn.h"

namespace {

struct GxTexCacheEntry {
    CGxTex* gxTex;
    uint32_t parkedMs;
    TQLink<GxTexCacheEntry> link;
};
using GXTEXCACHELIST = TQExplicitList<GxTexCacheEntry, offsetof(GxTexCacheEntry, link)>;

struct MippedImgCacheEntry {
    MipBits* bits;
    TQLink<MippedImgCacheEntry> link;
};
using MIPCACHELIST = TQExplicitList<MippedImgCacheEntry, offsetof(MippedImgCacheEntry, link)>;

GXTEXCACHELIST s_gxTexCache[TEXTURE_GXCACHE_SIDES][TEXTURE_GXCACHE_SIDES];
GXTEXCACHELIST s_gxTexCacheFree;
MIPCACHELIST s_mippedImgCache[TEXTURE_MIPCACHE_SIDES][TEXTURE_MIPCACHE_SIDES][TEXTURE_MIPCACHE_CLASSES];
MIPCACHELIST s_mippedImgCacheFree;

// log2 of a power-of-two side over `base`, or -1 outside [base, base << (count - 1)].
int SideClass(uint32_t side, uint32_t base, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (side == (base << i)) {
            return int(i);
        }
    }
    return -1;
}

int FormatClass(PIXEL_FORMAT format) {
    switch (format) {
        case PIXEL_ARGB1555:
        case PIXEL_ARGB4444:
        case PIXEL_RGB565: return 0;
        case PIXEL_ARGB2565: return 1;
        default: return -1;
    }
}

MIPCACHELIST* MipList(PIXEL_FORMAT format, uint32_t width, uint32_t height) {
    int w = SideClass(width, 8, TEXTURE_MIPCACHE_SIDES);
    int h = SideClass(height, 8, TEXTURE_MIPCACHE_SIDES);
    int c = FormatClass(format);
    if (w < 0 || h < 0 || c < 0) {
        return nullptr;
    }
    return &s_mippedImgCache[w][h][c];
}

}  // namespace

/// Device format of an in-memory pixel format (GxTex_Unknown for A8, palette, 2565).
EGxTexFormat PixelFormatToGxTexFormat(PIXEL_FORMAT format) { return EGxTexFormat(PixelFormatToBlitFormat(format)); }

/// A device texture of that size and formats: a parked one of the same size,
/// filter and storage format when there is one, else a new one.
CGxTex* TextureAllocGxTex(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                          GXTEXUPDATEFUNC userFunc, PIXEL_FORMAT dataFormat) {
    QASSERT((width & (width - 1)) == 0);
    QASSERT((height & (height - 1)) == 0);
    QASSERT(height <= TEXTURE_MAX_DIMENSION);
    QASSERT(width <= TEXTURE_MAX_DIMENSION);
    EGxTexFormat gxDataFormat = PixelFormatToGxTexFormat(dataFormat);
    CGxTexFlags createFlags(flags.Filter(), flags.WrapU(), flags.WrapV(), flags.BaseMipOnly(), 0, flags.RenderTarget(),
                            flags.MaxAnisotropy());
    int w = SideClass(width, 32, TEXTURE_GXCACHE_SIDES);
    int h = SideClass(height, 32, TEXTURE_GXCACHE_SIDES);
    if (width > 16 && height > 16 && format <= GxTex_Dxt5 && w >= 0 && h >= 0) {
        GXTEXCACHELIST& list = s_gxTexCache[w][h];
        for (GxTexCacheEntry* entry = list.Head(); entry; entry = list.Next(entry)) {
            CGxTexParmsEx parms;
            GxTexParametersEx(entry->gxTex, parms);
            if (parms.flags.Filter() != flags.Filter() || parms.format != format) {
                continue;
            }
            QASSERT(parms.width == width);
            QASSERT(parms.height == height);
            CGxTex* gxTex = entry->gxTex;
            entry->gxTex = nullptr;
            s_gxTexCacheFree.LinkNode(entry, LINK_BEFORE, nullptr);
            GxTexSetDataFormat(gxTex, gxDataFormat);
            GxTexSetUserData(gxTex, userFunc, userArg);
            GxTexSetFlags(gxTex, flags);
            return gxTex;
        }
    }
    CGxTexParmsEx parms{GxTex_2d, width, height, 0, format, gxDataFormat, createFlags, userArg, userFunc};
    CGxTex* ret = nullptr;
    GxTexCreate(parms, ret);
    QASSERT(ret);
    return ret;
}

/// Parks a device texture of 32 to 512 a side in a known format; destroys others.
void TextureFreeGxTex(CGxTex* gxTex) {
    QASSERT(gxTex);
    CGxTexParmsEx parms;
    GxTexParametersEx(gxTex, parms);
    int w = SideClass(parms.width, 32, TEXTURE_GXCACHE_SIDES);
    int h = SideClass(parms.height, 32, TEXTURE_GXCACHE_SIDES);
    if (w < 0 || h < 0 || parms.format > GxTex_Dxt5) {
        GxTexDestroy(gxTex);
        return;
    }
    GxTexCacheEntry* entry = s_gxTexCacheFree.Head();
    if (entry != nullptr) {
        s_gxTexCacheFree.UnlinkNode(entry);
    } else {
        entry = new GxTexCacheEntry();
    }
    entry->gxTex = gxTex;
    entry->parkedMs = OsGetAsyncTimeMsPrecise();
    s_gxTexCache[w][h].LinkNode(entry, LINK_BEFORE, nullptr);
    GxTexSetUserData(gxTex, UpdateTextureDefault, nullptr);
}

/// The callback of parked device textures: supplies nothing.
void UpdateTextureDefault(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void* userArg, uint32_t&,
                          const void*&) {
    QASSERT(userArg == nullptr);
}

/// Destroys the oldest parked texture of each list when it has been idle more than 30 s.
void TextureCacheUpdate(uint32_t nowMs) {
    for (auto& row : s_gxTexCache) {
        for (GXTEXCACHELIST& list : row) {
            GxTexCacheEntry* entry = list.Head();
            if (entry == nullptr || uint32_t(nowMs - entry->parkedMs) <= TEXTURE_GXCACHE_IDLE_MS) {
                continue;
            }
            GxTexDestroy(entry->gxTex);
            entry->gxTex = nullptr;
            s_gxTexCacheFree.LinkNode(entry, LINK_BEFORE, nullptr);
        }
    }
}

/// Destroys every parked device texture (their records are kept for reuse).
void TextureGxCacheFlush() {
    for (auto& row : s_gxTexCache) {
        for (GXTEXCACHELIST& list : row) {
            while (GxTexCacheEntry* entry = list.Head()) {
                GxTexDestroy(entry->gxTex);
                entry->gxTex = nullptr;
                s_gxTexCacheFree.LinkNode(entry, LINK_BEFORE, nullptr);
            }
        }
    }
}

/// A parked chain of the same size and format class, or a new one.
MipBits* TextureAllocMippedImg(PIXEL_FORMAT format, uint32_t width, uint32_t height) {
    if (MIPCACHELIST* list = MipList(format, width, height)) {
        if (MippedImgCacheEntry* entry = list->Head()) {
            MipBits* bits = entry->bits;
            entry->bits = nullptr;
            s_mippedImgCacheFree.LinkNode(entry, LINK_BEFORE, nullptr);
            // Classes share a size per pixel but the layout is this format's.
            MippedImgSet(format, width, height, bits);
            return bits;
        }
    }
    return MippedImgAllocA(format, width, height, __FILE__, __LINE__);
}

/// Parks a chain of a cached size and class; frees any other.
void TextureFreeMippedImg(MipBits* bits, PIXEL_FORMAT format, uint32_t width, uint32_t height) {
    if (bits == nullptr) {
        return;
    }
    MIPCACHELIST* list = MipList(format, width, height);
    if (list == nullptr) {
        QMemFree(bits, __FILE__, __LINE__, 0);
        return;
    }
    MippedImgCacheEntry* entry = s_mippedImgCacheFree.Head();
    if (entry != nullptr) {
        s_mippedImgCacheFree.UnlinkNode(entry);
    } else {
        entry = new MippedImgCacheEntry();
    }
    entry->bits = bits;
    list->LinkNode(entry, LINK_BEFORE, nullptr);
}

/// Frees every parked texture, chain and record.
void TextureCacheDestroy() {
    TextureGxCacheFlush();
    while (GxTexCacheEntry* entry = s_gxTexCacheFree.Head()) {
        s_gxTexCacheFree.UnlinkNode(entry);
        delete entry;
    }
    for (auto& plane : s_mippedImgCache) {
        for (auto& row : plane) {
            for (MIPCACHELIST& list : row) {
                while (MippedImgCacheEntry* entry = list.Head()) {
                    list.UnlinkNode(entry);
                    QMemFree(entry->bits, __FILE__, __LINE__, 0);
                    delete entry;
                }
            }
        }
    }
    while (MippedImgCacheEntry* entry = s_mippedImgCacheFree.Head()) {
        s_mippedImgCacheFree.UnlinkNode(entry);
        delete entry;
    }
}

/// Parked device textures in one size list.
uint32_t TextureGxCacheCount(uint32_t widthClass, uint32_t heightClass) {
    if (widthClass >= TEXTURE_GXCACHE_SIDES || heightClass >= TEXTURE_GXCACHE_SIDES) {
        return 0;
    }
    uint32_t count = 0;
    GXTEXCACHELIST& list = s_gxTexCache[widthClass][heightClass];
    for (GxTexCacheEntry* entry = list.Head(); entry; entry = list.Next(entry)) {
        ++count;
    }
    return count;
}

/// The index-th parked device texture of one size list, oldest first, or null.
CGxTex* TextureGxCacheEntry(uint32_t widthClass, uint32_t heightClass, uint32_t index) {
    if (widthClass >= TEXTURE_GXCACHE_SIDES || heightClass >= TEXTURE_GXCACHE_SIDES) {
        return nullptr;
    }
    GXTEXCACHELIST& list = s_gxTexCache[widthClass][heightClass];
    for (GxTexCacheEntry* entry = list.Head(); entry; entry = list.Next(entry)) {
        if (index-- == 0) {
            return entry->gxTex;
        }
    }
    return nullptr;
}
