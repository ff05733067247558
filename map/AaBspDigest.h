#ifndef MAP_AABSPDIGEST_H
#define MAP_AABSPDIGEST_H

// The BSP leaf digest cache (see AaBspDigest.cpp); it exists only while the
// "bspcache" setting is on (g_BspDigestCache is null otherwise), made by the
// first query that asks BspDigestCacheGet for it.

#include <cstdint>

#include "math/Math.h"

struct CAaBspNode;
class CMapObjGroup;

struct CAaBspNodeDigest {
    enum { MAX_FACES = 300, MAX_VERTS = 450 };
    uint8_t status = 0;  // 0 usable, 1 too many faces, 2 too many vertices
    uint16_t vertexCount = 0;
    NVeltrax::C3Vector vertices[MAX_VERTS];
    uint16_t vertexIds[MAX_VERTS];
    uint16_t faceCount = 0;
    uint16_t faceVerts[MAX_FACES][3];
    uint16_t faceFlags[MAX_FACES];
    uint16_t faceIds[MAX_FACES];
};

class CAaBspDigestCache {
public:
    enum : uint32_t { SETS = 128, WAYS = 8 };

    //                  interface
    void Reset();
    const CAaBspNodeDigest* GetDigest(const CMapObjGroup& group, const CAaBspNode* leaf);
    void Remove(const CMapObjGroup& group);

private:
    struct Way {
        const CAaBspNode* tag = nullptr;
        uint32_t stamp = 0;  // the group data's stamp the digest was made from
        CAaBspNodeDigest digest;
    };
    static void Generate(CAaBspNodeDigest& digest, const CMapObjGroup& group, const CAaBspNode* leaf);

    Way m_ways[SETS * WAYS];
    uint32_t m_victim = 0;
};

extern CAaBspDigestCache* g_BspDigestCache;

//                      interface
// Switches the cache on (made, or emptied when on already) or off (freed).
void BspDigestCacheEnable(bool on);
CAaBspDigestCache* BspDigestCacheGet();
// Frees the cache at the world's end; the setting stays as it was.
void BspDigestCacheDestroy();

#endif
