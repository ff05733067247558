// The decoded image cache: entries by file name with an LRU list and a
// budget in cost units.

#include "textures/ImageCache.h"

#include "textures/Texture.h"

namespace {

CACHEOBJECT* s_cache = nullptr;

// The lookup form of a name: slashes as backslashes (case is folded by the key).
void NormaliseName(const char* name, char* out) {
    QStrCopy(out, name, TEXTURE_NAME_CHARS);
    for (char* p = out; *p; ++p) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

HMIPPEDTEXTURE__* ToHandle(CACHEENTRY* entry) {
    return reinterpret_cast<HMIPPEDTEXTURE__*>(HandleCreate(entry, "HMIPPEDTEXTURE"));
}

CACHEENTRY* FromHandle(HMIPPEDTEXTURE__* handle) {
    return static_cast<CACHEENTRY*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}

}  // namespace

/// An entry without image, with the default info.
CACHEENTRY::CACHEENTRY()
    : image(nullptr), info{0, 0, PIXEL_ARGB8888, 0, 1, 0}, cost(0), selfReference(nullptr), owner(nullptr) {}

/// Closes the image and leaves the cache's table and LRU list.
CACHEENTRY::~CACHEENTRY() {
    if (owner) {
        owner->Forget(this);
    }
    if (image) {
        HandleClose(reinterpret_cast<HOBJECT__*>(image));
        image = nullptr;
    }
}

CACHEOBJECT::CACHEOBJECT(uint32_t budget) : m_budget(budget), m_used(0) {}

/// Gives up the cache's references; entries callers hold live on, detached.
CACHEOBJECT::~CACHEOBJECT() {
    while (CACHEENTRY* entry = m_lru.Head()) {
        HMIPPEDTEXTURE__* self = entry->selfReference;
        entry->selfReference = nullptr;
        if (entry->m_refcount > 1) {
            Forget(entry);
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(self));
    }
}

/// Unlinks an entry from the table and the LRU list and stops counting it.
void CACHEOBJECT::Forget(CACHEENTRY* entry) {
    if (entry->lruLink.IsLinked()) {
        entry->lruLink.Unlink();
    }
    if (entry->m_slotLink.IsLinked()) {
        entry->m_slotLink.Unlink();
        entry->m_nodeLink.Unlink();
    }
    m_used -= entry->cost <= m_used ? entry->cost : m_used;
    entry->cost = 0;
    entry->owner = nullptr;
}

/// A new handle to the entry of `fileName` (made and its load started on a
/// miss), or null when the file cannot be opened.
HMIPPEDTEXTURE__* CACHEOBJECT::GetTexture(const char* fileName, TEXTUREINFO* info, PIXEL_FORMAT dataFormat) {
    QASSERT(fileName);
    QASSERT(info);
    char name[TEXTURE_NAME_CHARS];
    NormaliseName(fileName, name);
    if (CACHEENTRY* entry = m_entries.Ptr(name)) {
        m_lru.LinkNode(entry, LINK_AFTER, nullptr);
        *info = entry->info;
        return ToHandle(entry);
    }
    HTEXTURE__* image = TextureLoadImage(name, dataFormat);
    if (!image) {
        return nullptr;
    }
    CACHEENTRY* entry = new CACHEENTRY();
    entry->image = image;
    entry->owner = this;
    m_entries.Insert(entry, QStrHashHT(name), name);
    m_lru.LinkNode(entry, LINK_AFTER, nullptr);
    entry->cost = TEXTURECACHE_ENTRY_COST;
    m_used += entry->cost;
    entry->selfReference = ToHandle(entry);
    QASSERT(entry->selfReference);
    *info = entry->info;
    return ToHandle(entry);
}

/// Gives up unheld entries from the least recently requested while over budget.
void CACHEOBJECT::PurgeTextureCache() {
    CACHEENTRY* entry = m_lru.Tail();
    while (entry && m_used > m_budget) {
        // The list runs one way: find the entry ahead before this one may go.
        CACHEENTRY* ahead = nullptr;
        for (CACHEENTRY* e = m_lru.Head(); e && e != entry; e = m_lru.Next(e)) {
            ahead = e;
        }
        if (entry->m_refcount <= 1) {
            HMIPPEDTEXTURE__* self = entry->selfReference;
            entry->selfReference = nullptr;
            HandleClose(reinterpret_cast<HOBJECT__*>(self));
        }
        entry = ahead;
    }
}

/// The global cache, made with the default budget on first use.
HMIPPEDTEXTURE__* TextureCacheCreateTexture(const char* fileName, PIXEL_FORMAT dataFormat) {
    QASSERT(fileName);
    if (!s_cache) {
        s_cache = reinterpret_cast<CACHEOBJECT*>(TextureCacheCreateSizeCache(TEXTURECACHE_DEFAULT_BUDGET));
        QASSERT(s_cache);
    }
    s_cache->PurgeTextureCache();
    TEXTUREINFO info;
    return s_cache->GetTexture(fileName, &info, dataFormat);
}

/// Copies the entry's info, reading it from the image first; 0 while the
/// image is still loading and wait is 0.
int TextureCacheGetInfo(HMIPPEDTEXTURE__* handle, TEXTUREINFO& info, int wait) {
    if (!handle) {
        return 0;
    }
    CACHEENTRY* entry = FromHandle(handle);
    if (entry->info.width == 0) {
        uint32_t width = 0;
        uint32_t height = 0;
        PIXEL_FORMAT format = PIXEL_ARGB8888;
        int opaque = 1;
        uint32_t alpha = 0;
        if (!TextureGetInfo(entry->image, &width, &height, nullptr, &format, &opaque, &alpha, wait)) {
            return 0;
        }
        entry->info.width = width;
        entry->info.height = height;
        entry->info.dataFormat = format;
        entry->info.isOpaque = uint32_t(opaque);
        entry->info.alphaBits = alpha;
        entry->info.mipCount = TextureCalcMipCount(width, height);
    }
    info = entry->info;
    return 1;
}

/// The entry's decoded chain (waits for the load); null when not decoded.
MipBits* TextureCacheGetImage(HMIPPEDTEXTURE__* handle) {
    if (!handle) {
        return nullptr;
    }
    return TextureGetMips(FromHandle(handle)->image, 1);
}

/// Closes the global cache.
void TextureCacheShutDown() {
    if (s_cache) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_cache));
        s_cache = nullptr;
    }
}

/// A new cache with that budget; null for 0.
HTEXTURECACHE__* TextureCacheCreateSizeCache(uint32_t budget) {
    if (budget == 0) {
        return nullptr;
    }
    return reinterpret_cast<HTEXTURECACHE__*>(HandleCreate(new CACHEOBJECT(budget), "HTEXTURECACHE"));
}

CACHEOBJECT* TextureCacheGlobal() { return s_cache; }
