// Map lights (see the header): creation and links of lights, the cached
// lights of doodads and entities, light maps of interior groups, the
// per-object selection into the four device slots, and the graphics
// utility light interface served by the map.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapLight.h"
#include "map/MapObjDef.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

MAPLIGHTLIST CMapLights::lightList;
CMapLight* CMapLights::sunLight = nullptr;
C3Vector CMapLights::interiorSunDir(-0.30822f, -0.30822f, -0.9f);
uint32_t CMapLights::overflowReports = 0;

namespace {

constexpr float kCentre = 17066.666f;
constexpr float kMapSize = 34133.332f;
constexpr uint32_t kSlots = 4;

MAPLIGHTSINK s_sink;
// Directional lights, in the order they were first updated.
MAPCHILDLIST s_dirLightLinkList;
uint32_t s_cacheLights = 0;
// The lights each placement made for its groups, by MOLT index.
std::unordered_map<const CMapObjDef*, std::vector<CMapLight*>> s_defLights;

void SinkSet(uint32_t slot, const CGxLight& light, const C3Vector& origin) {
    if (s_sink.set) {
        s_sink.set(slot, light, origin);
    } else if (g_theGxDevicePtr != nullptr) {
        GxLightSet(slot, light, origin, 1);
    }
}

void SinkEnable(uint32_t slot, int enable) {
    if (s_sink.enable) {
        s_sink.enable(slot, enable);
    } else if (g_theGxDevicePtr != nullptr) {
        GxLightEnable(slot, enable);
    }
}

// One object's selection: lights fill the slots in order, the excess is
// dropped, and the slots left over are switched off at the end.
class Selection {
public:
    explicit Selection(const C3Vector& origin) : m_origin(origin) {}
    ~Selection() {
        for (uint32_t s = m_next; s < kSlots; ++s) {
            SinkEnable(s, 0);
        }
    }
    // A light that is switched off takes no slot (the device refuses it).
    void Add(const CGxLight& light) {
        if (m_next < kSlots && light.m_isEnabled) {
            SinkSet(m_next++, light, m_origin);
        }
    }
    bool Full() const { return m_next >= kSlots; }

private:
    C3Vector m_origin;
    uint32_t m_next = 0;
};

void LinkInto(MAPCHILDLIST& list, CMapBaseObj* parent, CMapLight* light) {
    CMapBaseObjLink* link = CMap::AllocBaseObjLink(light);
    link->parent = parent;
    list.LinkNode(link, LINK_BEFORE, nullptr);
}

uint32_t CountLinks(const MAPCHILDLIST& list) {
    uint32_t n = 0;
    for (CMapBaseObjLink* l = list.Head(); l; l = list.Next(l)) {
        ++n;
    }
    return n;
}

// A chunk or group that more lights reach than an object has slots for:
// the ones after the third in link order are never used.
void ReportOverflow(const char* what, uint32_t count) {
    ++CMapLights::overflowReports;
    QOutputDebugString("Map lights: %u lights reach one %s; only the first 3 are used\n", count, what);
}

void MarkLinked(const MAPCHILDLIST& list) {
    for (CMapBaseObjLink* l = list.Head(); l; l = list.Next(l)) {
        l->owner->flags |= CMapBaseObj::Flag_LightsChanged;
    }
}

// The 8-bit blend of c towards t by a (255 takes t).
uint8_t Blend8(uint8_t c, uint8_t t, uint32_t a) {
    if (a == 255) {
        return t;
    }
    return uint8_t(int32_t(c) + int32_t(std::floor(float(a) * float(int32_t(t) - int32_t(c)) / 256.0f)));
}

uint8_t ToByte(float v) {
    float c = std::clamp(v * 255.0f, 0.0f, 255.999f);
    return uint8_t(c);
}

// The interpolated vertex colour of one group triangle at a point on it.
bool GroupLightmapAt(const CMapObjGroup& group, const C3Vector& point, uint32_t tri, CImVector& color,
                     uint8_t& exposed) {
    if (3 * size_t(tri) + 2 >= group.indices.size() || tri >= group.polyList.size()) {
        return false;
    }
    const uint16_t ia = group.indices[3 * tri], ib = group.indices[3 * tri + 1], ic = group.indices[3 * tri + 2];
    const size_t nv = group.vertices.size();
    if (ia >= nv || ib >= nv || ic >= nv || ia >= group.colors.size() || ib >= group.colors.size() ||
        ic >= group.colors.size()) {
        return false;  // a group without vertex colours has no light map
    }
    const C3Vector &A = group.vertices[ia], &B = group.vertices[ib], &C = group.vertices[ic];
    C3Vector n = C3Vector::Cross(B - A, C - A);
    if (!(n.SquaredMag() > 0.0f)) {
        return false;
    }
    // Project onto the two axes other than the normal's major one.
    int u = 0, v = 1;
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) {
        u = 1;
        v = 2;
    } else if (ay >= az) {
        u = 2;
        v = 0;
    }
    const C3Vector e1 = B - A, e2 = C - A, p = point - A;
    float det = e1[u] * e2[v] - e1[v] * e2[u];
    if (det == 0.0f) {
        return false;
    }
    float s = (p[u] * e2[v] - p[v] * e2[u]) / det;
    float t = (e1[u] * p[v] - e1[v] * p[u]) / det;
    if (s < 0.0f || t < 0.0f || s + t > 1.0f) {
        return false;
    }
    const CImVector &ca = group.colors[ia], &cb = group.colors[ib], &cc = group.colors[ic];
    auto mix = [&](uint8_t a, uint8_t b, uint8_t c) {
        float fa = a / 255.0f, fb = b / 255.0f, fc = c / 255.0f;
        return ToByte(fa + s * (fb - fa) + t * (fc - fa));
    };
    color.a(mix(ca.a(), cb.a(), cc.a()));
    color.r(mix(ca.r(), cb.r(), cc.r()));
    color.g(mix(ca.g(), cb.g(), cc.g()));
    color.b(mix(ca.b(), cb.b(), cc.b()));
    exposed = group.polyList[tri].flags & 0x1;
    return true;
}

// Where a segment (in the group's space) first meets the group: its light
// map there. Exterior and exterior-lit groups answer true and leave the
// outputs alone.
bool GroupLightmap(CMapObjGroup& group, const C3Segment& seg, CImVector& color, uint8_t& exposed) {
    if (group.flags & (SMOGroup_Exterior | SMOGroup_ExteriorLit)) {
        return true;
    }
    float t = 1.0f;
    CWTriData::Reset();
    CWTriData tris;
    if (!group.GetTris(tris, seg, t, nullptr, nullptr, 0x8) || CWTriData::nBatches == 0 ||
        CWTriData::batches[0].triCount == 0) {
        return false;
    }
    const C3Vector point = seg.start + (seg.end - seg.start) * t;
    return GroupLightmapAt(group, point, CWTriData::batches[0].triIndices[0], color, exposed);
}

// The graphics utility light interface, served by the map.
void LightInitialize() {}
void LightShutdown() {}
HGXULIGHT LightCreate() {
    CMapLight* light = CMapLights::CreateLight(1, 0);
    light->callerOwned = true;
    return reinterpret_cast<HGXULIGHT>(light);
}
void LightDestroy(HGXULIGHT light) {
    if (light) {
        CMapLights::DestroyLight(reinterpret_cast<CMapLight*>(light));
    }
}
CGxLight* LightLock(HGXULIGHT light) { return light ? &reinterpret_cast<CMapLight*>(light)->light : nullptr; }
CGxLight* LightUnlock(HGXULIGHT light) {
    if (!light) {
        return nullptr;
    }
    CMapLight* l = reinterpret_cast<CMapLight*>(light);
    CMapLights::UpdateLight(l);
    return &l->light;
}
int LightEnable(HGXULIGHT light) {
    return light && (reinterpret_cast<CMapLight*>(light)->flags & CMapBaseObj::Flag_LightEnabled) ? 1 : 0;
}
void LightEnableSet(HGXULIGHT light, int enable) {
    if (!light) {
        return;
    }
    CMapLight* l = reinterpret_cast<CMapLight*>(light);
    if (enable) {
        l->flags |= CMapBaseObj::Flag_LightEnabled;
        l->light.m_isEnabled = 1;
    } else {
        l->flags &= uint16_t(~CMapBaseObj::Flag_LightEnabled);
        l->light.m_isEnabled = 0;
    }
}
void LightSetMaxLights(uint32_t) {}
float LightBucketSize() { return CMapLight::bucketSize; }
void LightBucketSizeSet(float) {}
void LightResetCache() {}

// With a map: the sun. Without: the enabled directional lights in the order
// they were first updated, at most `count` of them (one for 0 or 1).
void LightSelect(C3Vector, const C3Vector& origin, uint32_t count) {
    Selection sel(origin);
    if (CMap::bActive) {
        if (CMapLights::sunLight) {
            sel.Add(CMapLights::sunLight->light);
        }
        return;
    }
    uint32_t limit = std::clamp(count, 1u, kSlots);
    uint32_t set = 0;
    for (CMapBaseObjLink* l = s_dirLightLinkList.Head(); l && set < limit; l = s_dirLightLinkList.Next(l)) {
        CMapLight* light = static_cast<CMapLight*>(l->owner);
        if ((light->flags & CMapBaseObj::Flag_LightEnabled) && light->light.m_isEnabled) {
            sel.Add(light->light);
            ++set;
        }
    }
}

}  // namespace

CMapLight::CMapLight() { type |= Type_Light; }

CMapLight::~CMapLight() { listLink.Unlink(); }

void CMapLight::ResetLight() { light = CGxLight(); }

/// A new light on the map's list, reset as at construction.
CMapLight* CMapLights::CreateLight(uint8_t first, uint8_t second) {
    CMap::lightHeap.Create(128, "WLIGHT");  // made once; lights may come before the map starts
    CMapLight* light = CMap::lightHeap.New();
    QASSERT(light != nullptr);
    lightList.LinkNode(light, LINK_BEFORE, nullptr);
    light->flag0 = first;
    light->flag1 = second;
    return light;
}

/// Frees the light's links (marking the chunks and groups it left) and the light.
void CMapLights::DestroyLight(CMapLight* light) {
    if (!light) {
        return;
    }
    while (CMapBaseObjLink* link = light->parentLinkList.Head()) {
        if (CMapBaseObj* parent = link->parent) {
            if (parent->GetType() & CMapBaseObj::Type_Chunk) {
                UpdateChunkLights(static_cast<CMapChunk*>(parent));
            } else if (parent->GetType() & CMapBaseObj::Type_MapObjDefGroup) {
                UpdateGroupLights(static_cast<CMapObjDefGroup*>(parent));
            }
        }
        CMap::FreeBaseObjLink(link);
    }
    if (light == sunLight) {
        sunLight = nullptr;
    }
    CMap::lightHeap.Delete(light);
}

/// Every light the map owns, at map unload (the sun and the placements'
/// lights included). A light made through the light interface belongs to
/// its creator, who frees it once: it only loses its links here.
void CMapLights::DestroyAll() {
    s_defLights.clear();
    CMapLight* light = lightList.Head();
    while (light) {
        CMapLight* next = lightList.Next(light);
        if (light->callerOwned) {
            // Its links to chunks and groups go; its place in the directional
            // order (a link without a parent) stays.
            CMapBaseObjLink* link = light->parentLinkList.Head();
            while (link) {
                CMapBaseObjLink* after = light->parentLinkList.Next(link);
                if (link->parent) {
                    CMap::FreeBaseObjLink(link);
                }
                link = after;
            }
        } else {
            DestroyLight(light);
        }
        light = next;
    }
    sunLight = nullptr;
}

void CMapLights::EnableLight(CMapLight* light) {
    if (!light) {
        return;
    }
    light->flags |= CMapBaseObj::Flag_LightEnabled;
    light->light.m_isEnabled = 1;
}

void CMapLights::UpdateLight(CMapLight* light) {
    if (!light) {
        return;
    }
    if (!light->light.m_positional && light->parentLinkList.Head() == nullptr) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(light);
        s_dirLightLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    }
    if (CMap::bActive && light->light.m_positional) {
        while (CMapBaseObjLink* link = light->parentLinkList.Head()) {
            if (link->parent && (link->parent->GetType() & CMapBaseObj::Type_Chunk)) {
                UpdateChunkLights(static_cast<CMapChunk*>(link->parent));
            } else if (link->parent && (link->parent->GetType() & CMapBaseObj::Type_MapObjDefGroup)) {
                UpdateGroupLights(static_cast<CMapObjDefGroup*>(link->parent));
            }
            CMap::FreeBaseObjLink(link);
        }
        UpdateLightBounds(light);
        LinkLightToMapObjDefs(light);
        LinkLightToChunks(light);
    }
}

/// The light's reach: its attenuation end, or 5 yards for a light without range.
void CMapLights::UpdateLightBounds(CMapLight* light) {
    if (!light) {
        return;
    }
    float radius = light->invRange != 0.0f ? light->attenEnd : 5.0f;
    light->attenEnd = radius;
    light->position = light->light.m_position;
    const C3Vector r(radius, radius, radius);
    light->aaBox = CAaBox(light->position - r, light->position + r);
    light->sphere = CAaSphere(light->position, radius);
}

/// Links a light to the exterior group placements its box reaches (interior
/// groups receive only their own map object's lights).
void CMapLights::LinkLightToMapObjDefs(CMapLight* light) {
    if (!light) {
        return;
    }
    const C3Vector centre = light->aaBox.Center();
    const CAaBox half(light->aaBox.b - centre, light->aaBox.t - centre);
    for (CMapObjDef* def : CMapObjDef::All()) {
        if (!def->mapObj || !def->aaBox.Overlaps(light->aaBox)) {
            continue;
        }
        const C3Vector localCentre = centre * def->invMat;
        C44Matrix rot = def->invMat;
        rot.m30 = rot.m31 = rot.m32 = 0.0f;
        CAaBox turned;
        CWorldMath::TransformAABox(rot, half, turned);
        const CAaBox local(turned.b + localCentre, turned.t + localCentre);
        if (!def->mapObj->TestBounds(local)) {
            continue;
        }
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            if ((g->flags & CMapObjDefGroup::Flag_Interior) || !def->mapObj->TestGroupBounds(local, g->groupIndex, 1)) {
                continue;
            }
            LinkInto(g->lightLinkList, g, light);
            UpdateGroupLights(g);
        }
    }
}

/// Links a light to every present chunk its box covers. A box that leaves
/// the map's square is refused with a message.
void CMapLights::LinkLightToChunks(CMapLight* light) {
    if (!light) {
        return;
    }
    const float minx = kCentre - light->aaBox.t.y, miny = kCentre - light->aaBox.t.x;
    const float maxx = kCentre - light->aaBox.b.y, maxy = kCentre - light->aaBox.b.x;
    if (!(minx >= 0.0f && miny >= 0.0f && maxx < kMapSize && maxy < kMapSize)) {
        QOutputDebugString("Map lights: a light at (%g, %g, %g) reaches past the map's edge; not linked\n",
                           double(light->position.x), double(light->position.y), double(light->position.z));
        return;
    }
    const int32_t r0 = int32_t(std::floor(0.03f * miny)), r1 = std::min(int32_t(std::floor(0.03f * maxy)), 1023);
    const int32_t c0 = int32_t(std::floor(0.03f * minx)), c1 = std::min(int32_t(std::floor(0.03f * maxx)), 1023);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            CMapArea* area = CMap::areaTable[(r >> 4) * 64 + (c >> 4)];
            CMapChunk* chunk = area ? area->chunkTable[(r & 15) * 16 + (c & 15)] : nullptr;
            if (!chunk) {
                continue;
            }
            LinkInto(chunk->lightLinkList, chunk, light);
            uint32_t n = CountLinks(chunk->lightLinkList);
            if (n == kSlots) {
                ReportOverflow("chunk", n);
            }
            UpdateChunkLights(chunk);
        }
    }
}

/// A new chunk takes the point lights whose boxes overlap its own (a
/// directional light reaches everywhere through slot 0 and has no box).
void CMapLights::FindChunkLights(CMapChunk* chunk) {
    uint32_t n = 0;
    for (CMapLight* light = lightList.Head(); light; light = lightList.Next(light)) {
        if (light->light.m_positional && light->aaBox.Overlaps(chunk->aaBox)) {
            LinkInto(chunk->lightLinkList, chunk, light);
            ++n;
        }
    }
    if (n >= kSlots) {
        ReportOverflow("chunk", n);
    }
}

void CMapLights::UpdateChunkLights(CMapChunk* chunk) {
    chunk->flags |= CMapBaseObj::Flag_LightsChanged;
    MarkLinked(chunk->doodadDefLinkList);
    MarkLinked(chunk->entityLinkList);
}

void CMapLights::UpdateGroupLights(CMapObjDefGroup* group) {
    group->flags |= CMapBaseObj::Flag_LightsChanged;
    MarkLinked(group->doodadDefLinkList);
    MarkLinked(group->entityLinkList);
}

/// The point lights of a group's light list (type 0 only), made once per
/// placement: positioned by the placement, linked into the group, and for
/// an exterior group into the chunks and exterior groups they reach.
void CMapLights::CreateMapObjDefLights(CMapObjDef* def, CMapObjDefGroup* g) {
    CMapObj* obj = def ? def->mapObj : nullptr;
    const CMapObjGroup* group = obj ? obj->GetGroup(g->groupIndex, 0) : nullptr;
    if (!group) {
        return;
    }
    std::vector<CMapLight*>& lights = s_defLights[def];
    lights.resize(obj->lights.size(), nullptr);
    for (uint16_t index : group->lightRefs) {
        if (index >= obj->lights.size()) {
            continue;  // checked when the group was read
        }
        const SMOLight& rec = obj->lights[index];
        if (rec.type != 0) {
            continue;
        }
        CMapLight*& light = lights[index];
        if (!light) {
            light = CreateLight(0, 1);
            CGxLight& l = light->light;
            l.m_position = rec.position * def->mat;
            light->attenStart = rec.attenStart;
            light->attenEnd = rec.attenEnd;
            float span = rec.attenEnd - rec.attenStart;
            light->invRange = span > 0.0f ? 1.0f / span : 0.0f;
            l.m_isEnabled = 1;
            l.m_positional = 1;
            light->flags |= CMapBaseObj::Flag_LightEnabled;
            l.m_constantAttenuation = 0.0f;
            l.m_linearAttenuation = 0.7f;
            if (rec.useDiffuse) {
                l.m_dirColor = rec.color;
                l.m_dirIntensity = rec.intensity;
            }
            if (rec.useSpecular) {
                l.m_specColor = rec.color;
                l.m_specIntensity = rec.intensity;
            }
        }
        if (g->flags & CMapObjDefGroup::Flag_Interior) {
            UpdateLightBounds(light);
        } else {
            UpdateLight(light);
        }
        LinkInto(g->lightLinkList, g, light);
        if (CountLinks(g->lightLinkList) == kSlots) {
            ReportOverflow("map-object group", kSlots);
        }
    }
    g->flags |= CMapObjDefGroup::Flag_LightsCreated;
}

void CMapLights::MoveMapObjDefLights(CMapObjDef* def, CMapObjDefGroup* g) {
    auto it = s_defLights.find(def);
    CMapObj* obj = def ? def->mapObj : nullptr;
    const CMapObjGroup* group = obj ? obj->GetGroup(g->groupIndex, 0) : nullptr;
    if (it == s_defLights.end() || !group) {
        return;
    }
    std::vector<CMapLight*>& lights = it->second;
    for (uint16_t index : group->lightRefs) {
        if (index >= lights.size() || index >= obj->lights.size() || !lights[index]) {
            continue;
        }
        CMapLight* light = lights[index];
        light->light.m_position = obj->lights[index].position * def->mat;
        if (g->flags & CMapObjDefGroup::Flag_Interior) {
            UpdateLightBounds(light);
        } else {
            UpdateLight(light);  // drops every link, the group's own too
            LinkInto(g->lightLinkList, g, light);
        }
        light->flags |= CMapBaseObj::Flag_LightsChanged;
    }
    MarkLinked(g->doodadDefLinkList);
    MarkLinked(g->entityLinkList);
}

/// The lights a placement made, with the placement.
void CMapLights::DestroyMapObjDefLights(CMapObjDef* def) {
    auto it = s_defLights.find(def);
    if (it == s_defLights.end()) {
        return;
    }
    for (CMapLight* light : it->second) {
        DestroyLight(light);
    }
    s_defLights.erase(it);
}

void CMapLights::SelectLight(CMapBaseObj* object) {
    if (!object) {
        return;
    }
    object->SelectLights(object->camDistance >= MapWorldParams().farFog ? 1 : 0);
}

/// The model library's form: the object is the parameter; without one the
/// installed light interface chooses.
/// A near object is remembered as the last one lit by its own lights.
void CMapLights::SelectLightCallback(void* object, C3Vector position, const C3Vector& origin, uint32_t count) {
    if (object) {
        CMapBaseObj* o = static_cast<CMapBaseObj*>(object);
        if (o->camDistance < MapWorldParams().farFog) {
            CMap::oldSelectLightParm = o;
        }
        SelectLight(o);
        return;
    }
    CMap::oldSelectLightParm = nullptr;
    if (GxuLightSelect) {
        GxuLightSelect(position, origin, count);
    }
}

void CMapLights::SelectChunkLights(CMapChunk* chunk) {
    chunk->flags &= uint16_t(~CMapBaseObj::Flag_LightsChanged);
    Selection sel(MapView().camPos);
    if (!sunLight) {
        return;  // no map: no lights
    }
    sel.Add(sunLight->light);
    const MAPCHILDLIST& list = chunk->lightLinkList;
    for (CMapBaseObjLink* l = list.Head(); l && !sel.Full(); l = list.Next(l)) {
        sel.Add(static_cast<CMapLight*>(l->owner)->light);
    }
}

void CMapLights::SelectGroupLights(CMapObjDefGroup* group) {
    group->flags &= uint16_t(~CMapBaseObj::Flag_LightsChanged);
    Selection sel(MapView().camPos);
    if (!sunLight) {
        return;
    }
    sel.Add(sunLight->light);
    const MAPCHILDLIST& list = group->lightLinkList;
    for (CMapBaseObjLink* l = list.Head(); l && !sel.Full(); l = list.Next(l)) {
        const CMapLight* light = static_cast<CMapLight*>(l->owner);
        if (!(light->flags & CMapBaseObj::Flag_LightEnabled) || !light->light.m_isEnabled) {
            continue;
        }
        if (light->flag1) {
            // A map object's own light brightens its geometry's highlights
            // only; its vertex colours already hold the diffuse part.
            if (light->light.m_specIntensity == 0.0f) {
                continue;
            }
            CGxLight copy = light->light;
            copy.m_dirIntensity = 0.0f;
            sel.Add(copy);
        } else {
            sel.Add(light->light);
        }
    }
}

namespace {

// An object inside the building the camera is in, while the camera is in
// its fog: the device fog becomes the building's.
void ApplyMapObjFog(const CMapStaticEntity* object) {
    const MAPVIEW& view = MapView();
    CMapObjDef* def = nullptr;
    if (!view.insideMapObjFog || !view.camMapObjDef || g_theGxDevicePtr == nullptr || !object->GetMapObjDef(def) ||
        def != view.camMapObjDef) {
        return;
    }
    GxRsSet(GxRs_FogStart, view.mapObjFogStart);
    GxRsSet(GxRs_FogEnd, view.mapObjFogEnd);
    GxRsSet(GxRs_FogColor, view.mapObjFogColor);
}

}  // namespace

void CMapLights::SelectDoodadLights(CMapStaticEntity* d) {
    if (d->flags & CMapBaseObj::Flag_LightsChanged) {
        d->FindLights();
    }
    Selection sel(MapView().camPos);
    if (!sunLight) {
        return;
    }
    CGxLight L = sunLight->light;
    if (d->flags & CMapBaseObj::Flag_InteriorLit) {
        L.m_position = interiorSunDir;
        L.m_dirColor = d->directColor;
        L.m_dirIntensity = 1.0f;
        L.m_ambColor = d->ambientColor;
        L.m_ambIntensity = 1.0f;
        ApplyMapObjFog(d);
    } else {
        L.m_dirIntensity = sunLight->light.m_dirIntensity * d->shadowFactor;
    }
    sel.Add(L);
    for (CMapCacheLight* c = d->cacheLightList.Head(); c && !sel.Full(); c = d->cacheLightList.Next(c)) {
        sel.Add(c->light);
    }
}

void CMapLights::SelectEntityLights(CMapStaticEntity* e, int far) {
    Selection sel(MapView().camPos);
    if (far && !(e->flags & CMapBaseObj::Flag_SunLit)) {
        ApplyMapObjFog(e);
    }
    if (far || !sunLight) {
        return;  // beyond the fog nothing is lit
    }
    if (e->flags & CMapBaseObj::Flag_LightsChanged) {
        e->FindLights();
    }
    CGxLight L = sunLight->light;
    L.m_ambColor = e->ambientColor;
    L.m_ambIntensity = 1.0f;
    if (e->flags & CMapBaseObj::Flag_SunLit) {
        L.m_dirIntensity = sunLight->light.m_dirIntensity * e->shadowFactor;
    } else {
        L.m_position = interiorSunDir;
        L.m_dirColor = e->directColor;
        L.m_dirIntensity = e->shadowFactor;
        if (e->state1 & 0x40) {
            // Exposed to the outdoors: the sun direction shows through by
            // the light map's exposure; a blend that cancels out keeps the
            // interior direction.
            const float a = float(e->directColor.a()) / 255.0f;
            C3Vector dir = interiorSunDir + (sunLight->light.m_position - interiorSunDir) * a;
            if (dir.SquaredMag() > 1.0e-12f) {
                dir.Normalize();
                L.m_position = dir;
            }
        }
        ApplyMapObjFog(e);
    }
    sel.Add(L);
    for (CMapCacheLight* c = e->cacheLightList.Head(); c && !sel.Full(); c = e->cacheLightList.Next(c)) {
        sel.Add(c->light);
    }
}

void CMapLights::AdjustLightmap(CImVector color, CImVector& direct, uint8_t minDirect, CImVector& ambient,
                                uint8_t maxAmbient) {
    uint32_t v = std::max({color.r(), color.g(), color.b()});
    if (v == 0) {
        v = 1;
    }
    direct = color;
    if (v < minDirect) {
        // Raising the value of the colour's hue, saturation and value form
        // by a factor scales each of its channels by that factor.
        const float f = float(minDirect) / float(v);
        direct.r(ToByte(color.r() * f / 255.0f));
        direct.g(ToByte(color.g() * f / 255.0f));
        direct.b(ToByte(color.b() * f / 255.0f));
        direct.a(255);
    }
    ambient = color;
    if (v > maxAmbient) {
        uint32_t k = uint32_t(std::floor(255.0f * float(maxAmbient) / float(v)));
        ambient.r(uint8_t(((k * color.r() + 255) >> 8) & 0xFF));
        ambient.g(uint8_t(((k * color.g() + 255) >> 8) & 0xFF));
        ambient.b(uint8_t(((k * color.b() + 255) >> 8) & 0xFF));
    }
}

void CMapLights::SetLightFuncs() {
    GxuLightFuncsSet(LightInitialize, LightShutdown, LightCreate, LightDestroy, LightLock, LightUnlock, LightSelect,
                     LightEnable, LightEnableSet, LightSetMaxLights, LightBucketSize, LightBucketSizeSet,
                     LightResetCache);
}

void CMapLights::SetSink(const MAPLIGHTSINK* sink) { s_sink = sink ? *sink : MAPLIGHTSINK(); }

uint32_t CMapLights::CacheLightCount() { return s_cacheLights; }

// --- the lights of doodads and entities --------------------------------

CMapStaticEntity::~CMapStaticEntity() { FreeCacheLights(); }

void CMapStaticEntity::SelectLights(int far) { CMapLights::SelectEntityLights(this, far); }

void CMapDoodadDef::SelectLights(int) { CMapLights::SelectDoodadLights(this); }

void CMapStaticEntity::FreeCacheLights() {
    while (CMapCacheLight* c = cacheLightList.Head()) {
        c->link.Unlink();
        CMap::cacheLightHeap.Delete(c);
        --s_cacheLights;
    }
}

/// The cached lights of every light on the chunks and groups the object is
/// linked to, in link order.
void CMapStaticEntity::FindLights() {
    FreeCacheLights();
    for (CMapBaseObjLink* link = parentLinkList.Head(); link; link = parentLinkList.Next(link)) {
        const MAPCHILDLIST* lights = nullptr;
        if (link->parent && (link->parent->GetType() & Type_Chunk)) {
            lights = &static_cast<CMapChunk*>(link->parent)->lightLinkList;
        } else if (link->parent && (link->parent->GetType() & Type_MapObjDefGroup)) {
            lights = &static_cast<CMapObjDefGroup*>(link->parent)->lightLinkList;
        }
        if (!lights) {
            continue;
        }
        for (CMapBaseObjLink* l = lights->Head(); l; l = lights->Next(l)) {
            CreateCacheLight(static_cast<const CMapLight*>(l->owner));
        }
    }
    uint32_t n = 0;
    for (CMapCacheLight* c = cacheLightList.Head(); c; c = cacheLightList.Next(c)) {
        ++n;
    }
    if (n >= kSlots) {
        ReportOverflow("doodad or entity", n);
    }
    flags &= uint16_t(~Flag_LightsChanged);
}

/// A light without range is copied as it is; a ranged one becomes a
/// directional light from it towards the object's middle, weighted 1 inside
/// the attenuation start and falling to 0 at its end (none from there on).
namespace {

// A cached light from its heap (none when the heap is exhausted).
CMapCacheLight* NewCacheLight() {
    CMap::cacheLightHeap.Create(256, "WCACHELIGHT");
    return CMap::cacheLightHeap.New();
}

}  // namespace

void CMapStaticEntity::CreateCacheLight(const CMapLight* light) {
    CMapCacheLight* c = nullptr;
    if (light->invRange == 0.0f) {
        c = NewCacheLight();
        if (!c) {
            return;
        }
        c->light = light->light;
    } else {
        const C3Vector d = position + C3Vector(0.0f, 0.0f, 1.1666666f) - light->light.m_position;
        const float dist = d.Mag();
        float weight;
        if (dist < light->attenStart) {
            weight = 1.0f;
        } else if (dist < light->attenEnd) {
            weight = 1.0f - (dist - light->attenStart) * light->invRange;
        } else {
            return;
        }
        c = NewCacheLight();
        if (!c) {
            return;
        }
        c->light = light->light;
        c->light.m_position = dist > 0.0f ? d * (1.0f / dist) : C3Vector(0.0f, 0.0f, -1.0f);
        c->light.m_dirIntensity = weight;
        c->light.m_isEnabled = 1;
        c->light.m_positional = 0;
        c->light.m_constantAttenuation = 1.0f;
        c->light.m_linearAttenuation = 0.0f;
        c->light.m_quadraticAttenuation = 0.0f;
    }
    cacheLightList.LinkNode(c, LINK_BEFORE, nullptr);
    ++s_cacheLights;
}

bool CMapStaticEntity::GetMapObjDef(CMapObjDef*& def) const {
    for (CMapBaseObjLink* link = parentLinkList.Head(); link; link = parentLinkList.Next(link)) {
        if (link->parent && (link->parent->GetType() & Type_MapObjDefGroup)) {
            def = static_cast<CMapObjDefGroup*>(link->parent)->owner;
            return def != nullptr;
        }
    }
    return false;
}

/// The light map under the object inside an interior group: direct and
/// ambient colours, and how much of the outdoor sun shows through.
void CMapStaticEntity::QueryLightmap(CMapObjDef* def, CMapObjGroup* group) {
    if (!def || !group) {
        return;
    }
    const C3Segment seg(C3Vector(position.x, position.y, position.z + 0.6666667f) * def->invMat,
                        C3Vector(position.x, position.y, position.z - 1.3333334f) * def->invMat);
    CImVector color;
    uint8_t exposed = 0;
    if (!GroupLightmap(*group, seg, color, exposed)) {
        return;
    }
    CImVector& target = (GetType() & Type_Entity) ? targetAmbientColor : ambientColor;
    CMapLights::AdjustLightmap(color, directColor, 168, target, 96);
    if (!exposed) {
        state1 &= uint8_t(~0x40);
        return;
    }
    const uint32_t a = color.a();
    if (a != 0 && CMapLights::sunLight) {
        const CImVector sunDirect = CMapLights::sunLight->light.m_dirColor;
        const CImVector sunAmbient = CMapLights::sunLight->light.m_ambColor;
        directColor.r(Blend8(directColor.r(), sunDirect.r(), a));
        directColor.g(Blend8(directColor.g(), sunDirect.g(), a));
        directColor.b(Blend8(directColor.b(), sunDirect.b(), a));
        target.r(Blend8(target.r(), sunAmbient.r(), a));
        target.g(Blend8(target.g(), sunAmbient.g(), a));
        target.b(Blend8(target.b(), sunAmbient.b(), a));
    }
    directColor.a(uint8_t(a));
    state1 |= 0x40;
}

// --- the selections of chunks and groups -------------------------------

void CMapObjDefGroup::SelectLights(int) { CMapLights::SelectGroupLights(this); }
