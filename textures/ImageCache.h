#ifndef TEXTURES_IMAGECACHE_H
#define TEXTURES_IMAGECACHE_H

// The decoded image cache: images read and decoded into in-memory mip chains
// (not device textures), keyed by file name ignoring case and slash style,
// so that callers composing textures can ask for the same source image again
// without rereading it. A request returns a counted handle to an entry whose
// image loads asynchronously; the cache holds its own reference to every
// entry and gives entries nobody else holds up, least recently requested
// first, once the budget is exceeded. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "textures/PixelFormat.h"

struct HTEXTURE__;
struct HMIPPEDTEXTURE__;
struct HTEXTURECACHE__;

struct TEXTUREINFO {
    uint32_t width;
    uint32_t height;
    uint32_t dataFormat;  // PIXEL_FORMAT of the decoded chain
    uint32_t mipCount;
    uint32_t isOpaque;
    uint32_t alphaBits;
};

constexpr uint32_t TEXTURECACHE_ENTRY_COST = 0x7FFF;
constexpr uint32_t TEXTURECACHE_DEFAULT_BUDGET = 0x100000;

class CACHEENTRY : public CHandleObject, public TQHashObject<CACHEENTRY, HASHKEY_STRI> {
public:
    CACHEENTRY();
    ~CACHEENTRY() override;

    TQLink<CACHEENTRY> lruLink;
    HTEXTURE__* image;
    TEXTUREINFO info;
    uint32_t cost;
    HMIPPEDTEXTURE__* selfReference;
    class CACHEOBJECT* owner;
};

class CACHEOBJECT : public CHandleObject {
public:
    //                  interface
    explicit CACHEOBJECT(uint32_t budget);
    ~CACHEOBJECT() override;
    HMIPPEDTEXTURE__* GetTexture(const char* fileName, TEXTUREINFO* info, PIXEL_FORMAT dataFormat);
    void PurgeTextureCache();
    uint32_t Used() const { return m_used; }
    uint32_t Budget() const { return m_budget; }
    // Forgets an entry that is being destroyed (table and LRU list).
    void Forget(CACHEENTRY* entry);

    struct LruLink {
        static constexpr bool kExplicit = false;
        static TQLink<CACHEENTRY>* Link(CACHEENTRY* node, int32_t) { return &node->lruLink; }
    };
    using LRULIST = TQList<CACHEENTRY, LruLink>;

private:
    LRULIST m_lru;
    TQHashTable<CACHEENTRY, HASHKEY_STRI> m_entries;
    uint32_t m_budget;
    uint32_t m_used;
};

//                      interface
HMIPPEDTEXTURE__* TextureCacheCreateTexture(const char* fileName, PIXEL_FORMAT dataFormat);
int TextureCacheGetInfo(HMIPPEDTEXTURE__* handle, TEXTUREINFO& info, int wait);
MipBits* TextureCacheGetImage(HMIPPEDTEXTURE__* handle);
void TextureCacheShutDown();
HTEXTURECACHE__* TextureCacheCreateSizeCache(uint32_t budget);
// The global cache (null before the first request and after shutdown).
CACHEOBJECT* TextureCacheGlobal();

#endif
