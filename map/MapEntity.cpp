// Map entities (see the header).

#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"

using namespace NVeltrax;

CMapEntity::~CMapEntity() {}

void CMapEntity::Unlink() {
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

void CMapEntity::Link() {
    LinkEntity();
}

/// An entity goes into its chunk's or group's entity list, a doodad the
/// game added into the doodad list.
void CMapStaticEntity::LinkEntity() {
    QASSERT(GetType() & (Type_Entity | Type_DoodadDef));
    const bool entity = (GetType() & Type_Entity) != 0;
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
    const C3Vector start = position + C3Vector(0.0f, 0.0f, 1.5f);
    const C3Vector end = start - C3Vector(0.0f, 0.0f, 1760.0f);
    float tTerrain = 1.0f;
    CMapChunk* chunk = nullptr;
    bool terrain = CMapQuery::VectorIntersectTerrain(start, end, &tTerrain, 0x100, &chunk);
    float tMapObj = 1.0f;
    CMapObjDef* hitDef = nullptr;
    CMapObjDefGroup* hitGroup = nullptr;
    CMapQuery::LinkIntersectMapObjs(start, end, tMapObj, hitDef, hitGroup);
    if (hitDef && !(terrain && tTerrain < tMapObj)) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(this);
        link->parent = hitGroup;
        (entity ? hitGroup->entityLinkList : hitGroup->doodadDefLinkList).LinkNode(link, LINK_BEFORE, nullptr);
        CMapObjGroup* group = hitDef->mapObj->GetGroup(hitGroup->groupIndex, 0);
        if (group->flags & SMOGroup_Exterior) {
            flags |= Flag_SunLit;
        } else {
            state0 |= 0x80;
            flags |= (group->flags & SMOGroup_ExteriorLit) ? Flag_SunLit : Flag_InteriorLit;
        }
    } else if (terrain && chunk) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(this);
        link->parent = chunk;
        (entity ? chunk->entityLinkList : chunk->doodadDefLinkList).LinkNode(link, LINK_BEFORE, nullptr);
        flags |= Flag_SunLit;
    }
}

void CMapEntity::Update() {
    flags = uint16_t((flags & ~(Flag_InteriorLit | Flag_SunLit)) | Flag_LightsChanged);
    state0 &= uint8_t(~(0x80 | 0x8 | 0x4 | 0x2));
    Link();
    liquidType = LIQUID_NONE;
    CMapObjDef* def = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    if (GetMapObjAndGroup(def, mapObj, defGroup, group)) {
        C3Vector local = position * def->invMat;
        uint32_t type = LIQUID_NONE;
        float level = 0.0f;
        C3Vector normal;
        if (group->QueryLiquidStatus(local, type, level, normal) && type != LIQUID_NONE) {
            state0 |= 0x4;
            liquidType = type;
            liquidLevel = level < 3.0e38f ? (C3Vector(local.x, local.y, level) * def->mat).z : level;
            liquidNormal = C44Matrix::mul3v33m_(normal, def->mat);
        }
        return;
    }
    uint32_t type = 0, flag = 0;
    float level = 0.0f;
    C3Vector flow;
    if (CMapQuery::QueryLiquidStatus(position, type, level, flow, flag)) {
        state0 |= 0x4;
        if (flag) state0 |= 0x2;
        liquidType = type;
        liquidLevel = level;
    }
}

/// The placement, map object, group placement and group of an entity inside
/// a building; false outside one (or while its group is not loaded).
bool CMapEntity::GetMapObjAndGroup(CMapObjDef*& def, CMapObj*& mapObj, CMapObjDefGroup*& defGroup,
                                   CMapObjGroup*& group) const {
    if (!(state0 & 0x80)) {
        return false;
    }
    for (CMapBaseObjLink* link = parentLinkList.Head(); link; link = parentLinkList.Next(link)) {
        if (!link->parent || !(link->parent->GetType() & Type_MapObjDefGroup)) continue;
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
    if (!GetMapObjAndGroup(def, mapObj, g, group)) return 0;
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
    if (!GetMapObjAndGroup(def, mapObj, g, group)) return 0;
    if (matrix) *matrix = def->mat;
    if (inverse) *inverse = def->invMat;
    return 1;
}

int CMapEntity::QueryMapObjFileName(const char*& name) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) return 0;
    name = mapObj->fileName;
    return 1;
}

int CMapEntity::QueryMapObjMinimap(const CAaBox& worldBox, TQStackArray<CMapObjMinimapQuad>& quads,
                                   uint32_t capacity) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) return 0;
    CAaBox local;
    CWorldMath::TransformAABox(def->invMat, worldBox, local);
    return mapObj->QueryMapObjMinimap(g->groupIndex, local, quads, capacity);
}

int CMapEntity::QueryMapObjFog(SMOFog::Fogs& fogs, float& blend) const {
    CMapObjDef* def;
    CMapObj* mapObj;
    CMapObjDefGroup* g;
    CMapObjGroup* group;
    if (!GetMapObjAndGroup(def, mapObj, g, group)) return 0;
    return mapObj->QueryFog(g->groupIndex, position * def->invMat, fogs, blend);
}
