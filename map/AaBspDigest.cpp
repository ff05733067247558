// The BSP leaf digest cache: for recently queried leaves, a compact copy of
// the leaf (its distinct vertices, its faces as local vertex numbers and
// their polygon flags), so that the segment and box walks classify each
// vertex once and reject faces by their vertices' codes. 128 sets of 8
// ways, one shared victim counter. A digest belongs to one version of its
// group's data: the tag holds the leaf, its face count and the group's data
// stamp, and a group drops its leaves' digests when its data goes, so a
// digest is never used for data it was not made from.

#include <cstring>

#include "map/AaBspDigest.h"
#include "map/CMapObj.h"

using namespace NVeltrax;

CAaBspDigestCache* g_BspDigestCache = nullptr;

namespace {

uint32_t SetOf(const CAaBspNode* leaf) {
    return ((uint32_t(reinterpret_cast<uintptr_t>(leaf) >> 5)) ^ leaf->nFaces) & (CAaBspDigestCache::SETS - 1);
}

}  // namespace

void CAaBspDigestCache::Reset() {
    for (Way& w : m_ways) {
        w.tag = nullptr;
        w.stamp = 0;
        w.digest.status = 0;
        w.digest.vertexCount = 0;
        w.digest.faceCount = 0;
    }
    m_victim = 0;
}

/// The leaf's digest (made on a miss), or null when the leaf does not fit.
const CAaBspNodeDigest* CAaBspDigestCache::GetDigest(const CMapObjGroup& group, const CAaBspNode* leaf) {
    const uint32_t set = SetOf(leaf);
    Way* ways = &m_ways[set * WAYS];
    int freeWay = -1;
    for (int w = 0; w < int(WAYS); ++w) {
        if (ways[w].tag == leaf && ways[w].stamp == group.dataStamp) {
            return ways[w].digest.status == 0 ? &ways[w].digest : nullptr;
        }
        if (!ways[w].tag) {
            freeWay = w;
            break;
        }
    }
    if (freeWay < 0) {
        freeWay = int((m_victim + 1) & (WAYS - 1));
        ++m_victim;
    }
    Way& way = ways[freeWay];
    way.tag = leaf;
    way.stamp = group.dataStamp;
    Generate(way.digest, group, leaf);
    return way.digest.status == 0 ? &way.digest : nullptr;
}

/// Fills a digest: status 1 past 300 faces, 2 past 450 distinct vertices.
void CAaBspDigestCache::Generate(CAaBspNodeDigest& d, const CMapObjGroup& g, const CAaBspNode* leaf) {
    d.status = 0;
    d.vertexCount = 0;
    d.faceCount = 0;
    if (leaf->nFaces > CAaBspNodeDigest::MAX_FACES) {
        d.status = 1;
        return;
    }
    uint16_t slots[1024];
    uint16_t local[1024];
    std::memset(slots, 0xFF, sizeof slots);
    for (uint32_t k = 0; k < leaf->nFaces; ++k) {
        uint16_t face = g.bspFaces[leaf->faceStart + k];
        d.faceIds[k] = face;
        for (int j = 0; j < 3; ++j) {
            uint16_t v = g.indices[3 * face + j];
            uint32_t s = v & 1023;
            while (slots[s] != 0xFFFF && slots[s] != v) {
                s = (s + 1) & 1023;
            }
            if (slots[s] == 0xFFFF) {
                if (d.vertexCount >= CAaBspNodeDigest::MAX_VERTS) {
                    d.status = 2;
                    return;
                }
                slots[s] = v;
                local[s] = d.vertexCount;
                d.vertices[d.vertexCount] = g.vertices[v];
                d.vertexIds[d.vertexCount] = v;
                ++d.vertexCount;
            }
            d.faceVerts[k][j] = local[s];
        }
        d.faceFlags[k] = uint16_t(g.polyList[face].flags & 0x7F);
        d.faceCount = uint16_t(k + 1);
    }
}

/// Drops the digests of every leaf of a group (its data is going away).
void CAaBspDigestCache::Remove(const CMapObjGroup& group) {
    for (const CAaBspNode& node : group.bspNodes) {
        if (!(node.flags & CAaBspNode::Flag_Leaf)) {
            continue;
        }
        Way* ways = &m_ways[SetOf(&node) * WAYS];
        for (uint32_t w = 0; w < WAYS; ++w) {
            if (ways[w].tag == &node) {
                ways[w].tag = nullptr;
                ways[w].stamp = 0;
                ways[w].digest.status = 0;
                ways[w].digest.faceCount = 0;
            }
        }
    }
}

namespace {
bool s_digestCacheOn = false;
}  // namespace

// On: the cache is made by the first query that asks for it (an existing
// one starts empty again). Off: it is freed.
void BspDigestCacheEnable(bool on) {
    s_digestCacheOn = on;
    if (on) {
        if (g_BspDigestCache) {
            g_BspDigestCache->Reset();
        }
    } else {
        delete g_BspDigestCache;
        g_BspDigestCache = nullptr;
    }
}

void BspDigestCacheDestroy() {
    delete g_BspDigestCache;
    g_BspDigestCache = nullptr;
}

CAaBspDigestCache* BspDigestCacheGet() {
    if (!g_BspDigestCache && s_digestCacheOn) {
        g_BspDigestCache = new CAaBspDigestCache;
        g_BspDigestCache->Reset();
    }
    return g_BspDigestCache;
}
