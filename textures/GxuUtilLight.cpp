// The light manager: lights filed in square buckets of the ground plane
// (point lights, strongest first) and a list of directional lights, and the
// selection that loads the device's four slots for each drawn object.

#include <cmath>

#include "textures/GxuUtil.h"

namespace {

// The constant of the reciprocal square root estimate.
constexpr uint32_t kRsqrtMagic = 0x5F3997BBu;

struct CGxuLight;
struct CLightList;

struct CGxuLightLink {
    CGxuLight* light;
    CLightList* list;
    float weight;
    TQLink<CGxuLightLink> lightLink;  // in the light's own list
    TQLink<CGxuLightLink> listLink;   // in the bucket's (or directional) list
};

struct LightLinkOfLight {
    static constexpr bool kExplicit = false;
    static TQLink<CGxuLightLink>* Link(CGxuLightLink* n, int32_t) { return &n->lightLink; }
};
struct LightLinkOfList {
    static constexpr bool kExplicit = false;
    static TQLink<CGxuLightLink>* Link(CGxuLightLink* n, int32_t) { return &n->listLink; }
};
using LINKSOFLIGHT = TQList<CGxuLightLink, LightLinkOfLight>;
using LINKSOFLIST = TQList<CGxuLightLink, LightLinkOfList>;

struct CGxuLight {
    TQLink<CGxuLight> link;
    CGxLight light;
    uint32_t lastSlot = 0;
    uint32_t selectionStamp = 0;
    uint32_t m_lockCount = 0;
    LINKSOFLIGHT links;
};

struct LightRecordLink {
    static constexpr bool kExplicit = false;
    static TQLink<CGxuLight>* Link(CGxuLight* n, int32_t) { return &n->link; }
};
using LIGHTLIST = TQList<CGxuLight, LightRecordLink>;

struct CLightList : TQHashObject<CLightList, HASHKEY_DWORD> {
    LINKSOFLIST links;
};

TQHashTable<CLightList, HASHKEY_DWORD> s_lightHashTable;
LINKSOFLIST s_dirLightList;
CLightList s_dirLightListNode;  // the `list` of directional links
LIGHTLIST s_lights;
LIGHTLIST s_lightsFreeList;
LINKSOFLIST s_linksFreeList;
float s_bucketSize = 1024.0f;
float s_halfBucketSize = 512.0f;
uint32_t s_maxLights = GXU_LIGHT_SLOTS;
uint8_t s_changed = 1;
uint32_t s_selectionCounter = 0;
uint32_t s_lastBucketHash = 0;
constexpr int64_t kMaxReachBuckets = 8;

void Check(bool ok, const char* text, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, line, text, true, 0);
    }
}

CGxuLight* FromHandle(HGXULIGHT handle) { return reinterpret_cast<CGxuLight*>(handle); }

uint32_t BucketKey(int32_t bx, int32_t by) { return (uint32_t(by) & 0xFFFFu) << 16 | (uint32_t(bx) & 0xFFFFu); }

uint32_t BucketHash(uint32_t key) { return key % 0x1FFFu; }

CLightList* FindBucket(uint32_t key) { return s_lightHashTable.Ptr(BucketHash(key), HASHKEY_DWORD(key)); }

// Removes every link of a light; a bucket left empty leaves the table. A
// bucket that still lists other lights stays, so they stay selectable.
void RemoveLinks(CGxuLight* light) {
    while (CGxuLightLink* link = light->links.Head()) {
        light->links.UnlinkNode(link);
        link->listLink.Unlink();
        CLightList* list = link->list;
        if (list != &s_dirLightListNode && list->links.Head() == nullptr) {
            s_lightHashTable.Delete(list);
        }
        s_linksFreeList.LinkNode(link, LINK_AFTER, nullptr);
    }
}

CGxuLightLink* NewLink() {
    CGxuLightLink* link = s_linksFreeList.Head();
    if (link) {
        s_linksFreeList.UnlinkNode(link);
    } else {
        link = new CGxuLightLink();
    }
    return link;
}

// Files an unlocked light: directional lights in their list, point lights
// in every bucket their reach covers, by weight.
void FileLight(CGxuLight* light) {
    RemoveLinks(light);
    const CGxLight& l = light->light;
    if (!l.m_isEnabled) {
        return;
    }
    if (!l.m_positional) {
        CGxuLightLink* link = NewLink();
        link->light = light;
        link->list = &s_dirLightListNode;
        link->weight = 0.0f;
        light->links.LinkNode(link, LINK_BEFORE, nullptr);
        s_dirLightList.LinkNode(link, LINK_BEFORE, nullptr);
        return;
    }
    float reach = (l.m_ambIntensity + l.m_dirIntensity) / 0.05f;
    if (l.m_linearAttenuation != 0.0f) {
        reach /= l.m_linearAttenuation;
    }
    // A light reaches at most kMaxReachBuckets buckets to each side, so a
    // light with a huge (or no sensible) intensity costs a few buckets.
    float limit = float(kMaxReachBuckets) * s_bucketSize;
    reach = reach >= 0.0f ? (reach < limit ? reach : limit) : 0.0f;
    const C3Vector& p = l.m_position;
    int32_t bx0 = GxuLightBucketIndex(p.x - reach);
    int32_t bx1 = GxuLightBucketIndex(p.x + reach);
    int32_t by0 = GxuLightBucketIndex(p.y - reach);
    int32_t by1 = GxuLightBucketIndex(p.y + reach);
    for (int64_t by = by0; by <= by1 && by - by0 <= 2 * kMaxReachBuckets; ++by) {
        for (int64_t bx = bx0; bx <= bx1 && bx - bx0 <= 2 * kMaxReachBuckets; ++bx) {
            uint32_t key = BucketKey(int32_t(bx), int32_t(by));
            CLightList* list = FindBucket(key);
            if (!list) {
                list = s_lightHashTable.New(BucketHash(key), HASHKEY_DWORD(key));
            }
            Check(list != nullptr, "lightList", __LINE__);
            if (!list) {
                continue;
            }
            C3Vector sample(float(bx) * s_bucketSize + s_halfBucketSize, float(by) * s_bucketSize + s_halfBucketSize,
                            p.z - reach);
            C3Vector d = sample - p;
            float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            float dist = 0.0f;
            if (d2 > 0.0f) {
                // The estimate of 1 / sqrt refined by one Newton step.
                float y = NVeltrax::CMath::frsqrte_(d2, kRsqrtMagic);
                y = y * (1.5f - 0.5f * d2 * y * y);
                dist = 1.0f / y;
            }
            float weight = l.m_ambIntensity + l.m_dirIntensity / (1.0f + l.m_linearAttenuation * dist +
                                                                  l.m_quadraticAttenuation * dist * dist);
            CGxuLightLink* link = NewLink();
            link->light = light;
            link->list = list;
            link->weight = weight;
            light->links.LinkNode(link, LINK_BEFORE, nullptr);
            CGxuLightLink* before = list->links.Head();
            while (before && before->weight > weight) {
                before = list->links.Next(before);
            }
            list->links.LinkNode(link, LINK_BEFORE, before);
        }
    }
}

}  // namespace

GXULIGHTINITIALIZE GxuLightInitialize = IGxuLightInitialize;
GXULIGHTSHUTDOWN GxuLightShutdown = IGxuLightShutdown;
GXULIGHTCREATE GxuLightCreate = IGxuLightCreate;
GXULIGHTDESTROY GxuLightDestroy = IGxuLightDestroy;
GXULIGHTLOCK GxuLightLock = IGxuLightLock;
GXULIGHTUNLOCK GxuLightUnlock = IGxuLightUnlock;
GXULIGHTSELECT GxuLightSelect = IGxuLightSelect;
GXULIGHTENABLE GxuLightEnable = IGxuLightEnable;
GXULIGHTENABLESET GxuLightEnableSet = IGxuLightEnableSet;
GXULIGHTSETMAXLIGHTS GxuLightSetMaxLights = IGxuLightSetMaxLights;
GXULIGHTBUCKETSIZE GxuLightBucketSize = IGxuLightBucketSize;
GXULIGHTBUCKETSIZESET GxuLightBucketSizeSet = IGxuLightBucketSizeSet;
GXULIGHTRESETCACHE GxuLightResetCache = IGxuLightResetCache;

/// Replaces each table entry for which a function is given.
void GxuLightFuncsSet(GXULIGHTINITIALIZE initialize, GXULIGHTSHUTDOWN shutdown, GXULIGHTCREATE create,
                      GXULIGHTDESTROY destroy, GXULIGHTLOCK lock, GXULIGHTUNLOCK unlock, GXULIGHTSELECT select,
                      GXULIGHTENABLE enable, GXULIGHTENABLESET enableSet, GXULIGHTSETMAXLIGHTS setMaxLights,
                      GXULIGHTBUCKETSIZE bucketSize, GXULIGHTBUCKETSIZESET bucketSizeSet,
                      GXULIGHTRESETCACHE resetCache) {
    if (initialize) {
        GxuLightInitialize = initialize;
    }
    if (shutdown) {
        GxuLightShutdown = shutdown;
    }
    if (create) {
        GxuLightCreate = create;
    }
    if (destroy) {
        GxuLightDestroy = destroy;
    }
    if (lock) {
        GxuLightLock = lock;
    }
    if (unlock) {
        GxuLightUnlock = unlock;
    }
    if (select) {
        GxuLightSelect = select;
    }
    if (enable) {
        GxuLightEnable = enable;
    }
    if (enableSet) {
        GxuLightEnableSet = enableSet;
    }
    if (setMaxLights) {
        GxuLightSetMaxLights = setMaxLights;
    }
    if (bucketSize) {
        GxuLightBucketSize = bucketSize;
    }
    if (bucketSizeSet) {
        GxuLightBucketSizeSet = bucketSizeSet;
    }
    if (resetCache) {
        GxuLightResetCache = resetCache;
    }
}

/// The models' light callback: selects through the table, ignoring the user argument.
void GxuLightSelectCallback(void*, C3Vector position, const C3Vector& origin, uint32_t maximum) {
    GxuLightSelect(position, origin, maximum);
}

void IGxuLightInitialize() {}

/// Frees the kept lights, links and buckets; every light must be destroyed.
void IGxuLightShutdown() {
    Check(!s_lights.Head(), "!CGxuLight::s_lights.Head()", __LINE__);
    s_lightHashTable.Clear();
    while (CGxuLight* light = s_lightsFreeList.Head()) {
        s_lightsFreeList.UnlinkNode(light);
        delete light;
    }
    while (CGxuLightLink* link = s_linksFreeList.Head()) {
        s_linksFreeList.UnlinkNode(link);
        delete link;
    }
}

/// A fresh light (recycled when one is kept), appended to the live list.
HGXULIGHT IGxuLightCreate() {
    CGxuLight* light = s_lightsFreeList.Head();
    if (light) {
        s_lightsFreeList.UnlinkNode(light);
        light->light = CGxLight();
        light->lastSlot = 0;
        light->selectionStamp = 0;
        light->m_lockCount = 0;
    } else {
        light = new CGxuLight();
    }
    Check(light != nullptr, "light", __LINE__);
    s_lights.LinkNode(light, LINK_BEFORE, nullptr);
    return reinterpret_cast<HGXULIGHT>(light);
}

/// Removes a light from every list and keeps its record for reuse.
void IGxuLightDestroy(HGXULIGHT handle) {
    CGxuLight* light = FromHandle(handle);
    Check(light != nullptr, "light", __LINE__);
    if (!light) {
        return;
    }
    s_changed = 1;
    s_lights.UnlinkNode(light);
    RemoveLinks(light);
    s_lightsFreeList.LinkNode(light, LINK_BEFORE, nullptr);
}

/// The light's description for editing until the matching unlock.
CGxLight* IGxuLightLock(HGXULIGHT handle) {
    CGxuLight* light = FromHandle(handle);
    Check(light != nullptr, "light", __LINE__);
    if (!light) {
        return nullptr;
    }
    ++light->m_lockCount;
    return &light->light;
}

/// Ends an edit and files the light again.
CGxLight* IGxuLightUnlock(HGXULIGHT handle) {
    CGxuLight* light = FromHandle(handle);
    Check(light != nullptr, "light", __LINE__);
    if (!light) {
        return nullptr;
    }
    Check(light->m_lockCount != 0, "light->m_lockCount != 0", __LINE__);
    s_changed = 1;
    if (light->m_lockCount == 0) {
        return &light->light;
    }
    --light->m_lockCount;
    FileLight(light);
    return &light->light;
}

/// Loads the device slots for an object at `position`: directional lights
/// first, then the bucket's strongest point lights, never more than the
/// smaller of `maximum`, the manager's maximum and the four device slots;
/// the slots left over are disabled.
void IGxuLightSelect(C3Vector position, const C3Vector& origin, uint32_t maximum) {
    if (!s_lights.Head()) {
        return;
    }
    uint32_t limit = maximum < s_maxLights ? maximum : s_maxLights;
    limit = limit < GXU_LIGHT_SLOTS ? limit : GXU_LIGHT_SLOTS;
    uint32_t key = BucketKey(GxuLightBucketIndex(position.x), GxuLightBucketIndex(position.y));
    CLightList* bucket = FindBucket(key);
    ++s_selectionCounter;
    uint32_t slot = 0;
    // Directional lights go first whatever the maximum, but only four slots exist.
    for (CGxuLightLink* link = s_dirLightList.Head(); link && slot < GXU_LIGHT_SLOTS;
         link = s_dirLightList.Next(link)) {
        GxLightSet(slot, link->light->light, origin, 1);
        link->light->lastSlot = slot;
        link->light->selectionStamp = s_selectionCounter;
        ++slot;
    }
    if (bucket) {
        for (CGxuLightLink* link = bucket->links.Head(); link && slot < limit; link = bucket->links.Next(link)) {
            GxLightSet(slot, link->light->light, origin, 1);
            link->light->lastSlot = slot;
            link->light->selectionStamp = s_selectionCounter;
            ++slot;
        }
    }
    for (; slot < GXU_LIGHT_SLOTS; ++slot) {
        GxLightEnable(slot, 0);
    }
    s_lastBucketHash = BucketHash(key);
    s_changed = 0;
}

/// Whether the light is enabled (all bits set) or not (0); re-files it.
int IGxuLightEnable(HGXULIGHT handle) {
    CGxLight* light = IGxuLightLock(handle);
    int enabled = light && light->m_isEnabled ? ~0 : 0;
    IGxuLightUnlock(handle);
    return enabled;
}

/// Sets the enable bit through a lock and an unlock.
void IGxuLightEnableSet(HGXULIGHT handle, int enable) {
    CGxLight* light = IGxuLightLock(handle);
    if (light) {
        light->m_isEnabled = enable ? 1 : 0;
    }
    IGxuLightUnlock(handle);
}

void IGxuLightSetMaxLights(uint32_t count) { s_maxLights = count < GXU_LIGHT_SLOTS ? count : GXU_LIGHT_SLOTS; }

float IGxuLightBucketSize() { return s_bucketSize; }

/// Sets the bucket size (above 0) and resets the cache.
void IGxuLightBucketSizeSet(float size) {
    Check(size > 0.0f, "bucketSize > 0.0f", __LINE__);
    if (!(size > 0.0f)) {
        return;
    }
    s_bucketSize = size;
    s_halfBucketSize = size * 0.5f;
    GxuLightResetCache();
}

void IGxuLightResetCache() { s_changed = 1; }

/// round(v / size - 0.5), halves to even.
int32_t GxuLightBucketIndex(float v) {
    float n = std::nearbyint(v / s_bucketSize - 0.5f);
    return QSaturate<int32_t>(n);
}

/// The point lights of the bucket of (x, y), strongest first.
uint32_t GxuLightBucketLights(float x, float y, HGXULIGHT* lights, uint32_t maxCount) {
    CLightList* bucket = FindBucket(BucketKey(GxuLightBucketIndex(x), GxuLightBucketIndex(y)));
    uint32_t count = 0;
    for (CGxuLightLink* link = bucket ? bucket->links.Head() : nullptr; link; link = bucket->links.Next(link)) {
        if (count < maxCount) {
            lights[count] = reinterpret_cast<HGXULIGHT>(link->light);
        }
        ++count;
    }
    return count;
}
