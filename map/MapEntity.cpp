// Map entities (see the header).

#include <algorithm>
#include <cmath>

#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "map/MapScene.h"

using namespace NVeltrax;

namespace {

using ENTITYLIST = TQList<CMapEntity, TMapLink<CMapEntity, &CMapEntity::listLink>>;

// Finds the ground below an entity, hangs the entity on the chunk or building group it hits, and
// derives light, liquid and shadow state from that place. Update is the full pass: it clears the
// old bits, calls Link, then reads what LinkEntity set, above all bit 0x80 of state0 (inside a
// building), to pick the indoor or outdoor path. Tick eases colour and shadow towards their
// targets and calls Update while the entity has no link. The building queries share
// GetMapObjAndGroup and return 0 when it fails. One list holds the entities from construction to
// destruction.
ENTITYLIST& Entities() {
    // Built on the first call, so an entity constructed during static initialisation elsewhere
    // still finds a ready list.
    static ENTITYLIST s_list;
    return s_list;
}

// One byte moved by step towards its target without passing it.
uint8_t Ease(uint8_t v, uint8_t target, int32_t step, bool& moved) {
    if (v == target) {
        return v;
    }
    moved = true;
    // The signed difference gives the direction. With step 20, 10 moves towards 200 as 30, while
    // 190 is only 10 short and lands on 200 exactly.
    int32_t d = int32_t(target) - int32_t(v);
    if (d > 0) {
        return uint8_t(d > step ? v + step : target);
    }
    return uint8_t(-d > step ? v - step : target);
}

}  // namespace

CMapEntity::CMapEntity() {
    // LinkEntity reads this bit to choose the entity list over the doodad list.
    type |= Type_Entity;
    Entities().LinkNode(this, LINK_BEFORE, nullptr);
}

CMapEntity::~CMapEntity() {
    sceneLink.Unlink();
    listLink.Unlink();
}

CMapEntity* CMapEntity::First() { return Entities().Head(); }

CMapEntity* CMapEntity::NextEntity() const { return Entities().Next(this); }

/// Step 9 of the map's update: the scene marks entities afresh each frame;
/// those inside a map object are drawn with their group instead.
void MapAddEntities() {
    for (CMapEntity* e = CMapEntity::First(); e; e = e->NextEntity()) {
        // Bit 0x40 is cleared on indoor entities too, before the test that keeps them from the
        // scene.
        e->state0 &= uint8_t(~0x40);
        if (!(e->state0 & 0x80)) {
            MapSceneFuncs().AddMapEntity(e);
        }
    }
}

/// 255 x 2 x the tick per colour channel (at least 1), 10/3 per second for
/// the shadow factor; the ambient colour settles on the sun's outdoors.
void CMapEntity::Tick() {
    float tick = MapWorldParams().tickTimeSec;
    // A tick of 0.02 s gives 10.2, cut to a step of 10; a full sweep from 0 to 255 takes about
    // half a second. A tick that is not finite counts as 0.
    float raw = 255.0f * 2.0f * (std::isfinite(tick) ? tick : 0.0f);
    int32_t step = raw >= 255.0f ? 255 : int32_t(raw);
    // Ticks shorter than 1/510 s would cut to a step of 0 and the colour would never arrive.
    step = std::max(step, 1);
    bool moved = false;
    ambientColor.r(Ease(ambientColor.r(), targetAmbientColor.r(), step, moved));
    ambientColor.g(Ease(ambientColor.g(), targetAmbientColor.g(), step, moved));
    ambientColor.b(Ease(ambientColor.b(), targetAmbientColor.b(), step, moved));
    // moved stays false only when the three channels were already on target, so a fade runs to its
    // end before the colour starts to follow the sun directly.
    if (!(state0 & 0x80) && !moved && CMapLights::sunLight) {
        ambientColor = CMapLights::sunLight->light.m_ambColor;
        // The target follows as well; otherwise the next tick would ease back towards the old one.
        targetAmbientColor = ambientColor;
    }
    if (shadowFactor != targetShadowFactor) {
        float d = 3.3333333f * (std::isfinite(tick) ? tick : 0.0f);
        // The min and max stop exactly on the target, which lets the inequality test above end the
        // fade. Going from 1.0 to 0.5 takes 0.15 s.
        if (shadowFactor < targetShadowFactor) {
            shadowFactor = std::min(targetShadowFactor, shadowFactor + d);
        } else {
            shadowFactor = std::max(targetShadowFactor, shadowFactor - d);
        }
    }
    // No link means the last search found no ground, or none was made yet; the search is repeated
    // each tick until one holds.
    if (parentLinkList.Head() == nullptr) {
        Update();
    }
}

void CMapEntity::Unlink() {
    // Takes the head each time, so the loop relies on FreeBaseObjLink removing the link from this
    // list.
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

void CMapEntity::Link() {
    LinkEntity();
    linkedPosition = position;
}

/// An entity goes into its chunk's or group's entity list, a doodad the
/// game added into the doodad list.
void CMapStaticEntity::LinkEntity() {
    QASSERT(GetType() & (Type_Entity | Type_DoodadDef));
    const bool entity = (GetType() & Type_Entity) != 0;
    // Old links go first, so the entity ends with one link at most.
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
    // The ray starts 1.5 above the position, so a floor slightly higher than the entity's origin
    // is still hit. At height 100 it runs from 101.5 down to -1658.5.
    const C3Vector start = position + C3Vector(0.0f, 0.0f, 1.5f);
    const C3Vector end = start - C3Vector(0.0f, 0.0f, 1760.0f);
    float tTerrain = 1.0f;
    CMapChunk* chunk = nullptr;
    bool terrain = CMapQuery::VectorIntersectTerrain(start, end, &tTerrain, 0x100, &chunk);
    float tMapObj = 1.0f;
    CMapObjDef* hitDef = nullptr;
    CMapObjDefGroup* hitGroup = nullptr;
    CMapQuery::LinkIntersectMapObjs(start, end, tMapObj, hitDef, hitGroup);
    // Both distances are fractions of the same ray and compare directly. Terrain wins only when
    // strictly nearer: 0.001 against a floor at 0.002 links to the chunk.
    if (hitDef && !(terrain && tTerrain < tMapObj)) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(this);
        link->parent = hitGroup;
        (entity ? hitGroup->entityLinkList : hitGroup->doodadDefLinkList).LinkNode(link, LINK_BEFORE, nullptr);
        CMapObjGroup* group = hitDef->mapObj->GetGroup(hitGroup->groupIndex, 0);
        // An exterior group holds the link but leaves 0x80 clear, so liquid, sun colour and scene
        // handling treat the entity as outdoors.
        if (group->flags & SMOGroup_Exterior) {
            flags |= Flag_SunLit;
        } else {
            state0 |= 0x80;
            // Indoors but lit from outside: 0x80 is set, yet Update still takes the sun's colour
            // and the shadow query.
            if (group->flags & SMOGroup_ExteriorLit) {
                flags |= Flag_SunLit;
            } else {
                flags |= Flag_InteriorLit;
                QueryLightmap(hitDef, group);
            }
        }
    } else if (terrain && chunk) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(this);
        link->parent = chunk;
        (entity ? chunk->entityLinkList : chunk->doodadDefLinkList).LinkNode(link, LINK_BEFORE, nullptr);
        flags |= Flag_SunLit;
    }
}

/// Relinks a moved entity and refreshes its liquid, colour and shadow state.
void CMapEntity::Update() {
    // LinkEntity only adds light flags and the 0x80 bit, so the old ones must go before Link or a
    // former place would show through.
    flags = uint16_t((flags & ~(Flag_InteriorLit | Flag_SunLit)) | Flag_LightsChanged);
    state0 &= uint8_t(~(0x80 | 0x8 | 0x4 | 0x2));
    Link();
    liquidType = LIQUID_NONE;
    if (state0 & 0x80) {
        UpdateMapObjLiquid();
    } else {
        uint32_t type = 0, flag = 0;
        float level = 0.0f;
        C3Vector flow;
        const int inLiquid = CMapQuery::QueryLiquidStatus(position, type, level, flow, flag);
        // The query clears the flow out of liquid: no earlier place's stays.
        liquidNormal = flow;
        if (inLiquid) {
            state0 |= 0x4;
            if (flag) {
                state0 |= 0x2;
            }
            liquidType = type;
            liquidLevel = level;
        }
    }
    // Interior light gets no sun colour and no shadow query; its shadow factor eases to 1.
    if (flags & Flag_InteriorLit) {
        targetShadowFactor = 1.0f;
    } else {
        if (CMapLights::sunLight) {
            targetAmbientColor = CMapLights::sunLight->light.m_ambColor;
        }
        if (CMapQuery::QueryShadow(position)) {
            targetShadowFactor = 0.5f;
            state0 |= 0x8;
        } else {
            targetShadowFactor = 1.0f;
        }
    }
}

/// The liquid of the map-object group the entity stands in.
void CMapEntity::UpdateMapObjLiquid() {
    state0 &= uint8_t(~(0x4 | 0x2));
    CMapObjDef* def = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    if (!GetMapObjAndGroup(def, mapObj, defGroup, group)) {
        return;
    }
    // The group is queried in the building's own space, so the position goes through the inverse
    // placement first.
    C3Vector local = position * def->invMat;
    uint32_t type = LIQUID_NONE;
    float level = 0.0f;
    C3Vector normal;
    if (group->QueryLiquidStatus(local, type, level, normal) && type != LIQUID_NONE) {
        state0 |= 0x4;
        liquidType = type;
        // The height returns to world space as a full point, because a tilted placement makes it
        // depend on x and y too. A level from 3.0e38 up is kept as it is, being close to the float
        // limit.
        liquidLevel = level < 3.0e38f ? (C3Vector(local.x, local.y, level) * def->mat).z : level;
        liquidNormal = C44Matrix::mul3v33m_(normal, def->mat);
    }
}

/// The placement, map object, group placement and group of an entity inside
/// a building; false outside one (or while its group is not loaded).
bool CMapEntity::GetMapObjAndGroup(CMapObjDef*& def, CMapObj*& mapObj, CMapObjDefGroup*& defGroup,
                                   CMapObjGroup*& group) const {
    if (!(state0 & 0x80)) {
        return false;
    }
    // The first link to a map-object group decides. On false the outputs may be partly filled or
    // untouched, so callers must test the result before using them.
    for (CMapBaseObjLink* link = parentLinkList.Head(); link; link = parentLinkList.Next(link)) {
        if (!link->parent || !(link->parent->GetType() & Type_MapObjDefGroup)) {
            continue;
        }
        defGroup = static_cast<CMapObjDefGroup*>(link->parent);
        def = defGroup->owner;
        mapObj = def ? def->mapObj : nullptr;
        group = mapObj ? mapObj->GetGroup(defGroup->groupIndex, 0) : nullptr;
        return group != nullptr;
    }
    return false;
}

int CMapEntity::QueryMapObjIDs(uint32_t& rootId, uint32_t& nameHash, uint32_t& groupIndex) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) {
        return 0;
    }
    rootId = mapObj->rootId;
    nameHash = mapObj->hash;
    groupIndex = g->groupIndex;
    return 1;
}

int CMapEntity::QueryMapObjMatrix(C44Matrix* matrix, C44Matrix* inverse) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) {
        return 0;
    }
    // Either pointer may be null when the caller needs just one matrix.
    if (matrix) {
        *matrix = def->mat;
    }
    if (inverse) {
        *inverse = def->invMat;
    }
    return 1;
}

int CMapEntity::QueryMapObjFileName(const char*& name) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) {
        return 0;
    }
    // Hands out the map object's own text, not a copy.
    name = mapObj->fileName;
    return 1;
}

int CMapEntity::QueryMapObjMinimap(const CAaBox& worldBox, TQStackArray<CMapObjMinimapQuad>& quads,
                                   uint32_t capacity) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) {
        return 0;
    }
    CAaBox local;
    // The map object works in its own space, so the world box is converted before the call.
    CWorldMath::TransformAABox(def->invMat, worldBox, local);
    return mapObj->QueryMapObjMinimap(g->groupIndex, local, quads, capacity);
}

int CMapEntity::QueryMapObjFog(SMOFog::Fogs& fogs, float& blend) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) {
        return 0;
    }
    return mapObj->QueryFog(g->groupIndex, position * def->invMat, fogs, blend);
}
