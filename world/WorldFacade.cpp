// The world facade's queries and object registry: forwards to the world
// queries over the map, the registry of world objects and the scene's
// map-object state.

#include "map/Map.h"
#include "map/MapEntity.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "world/World.h"

// Gives the rest of the program one class to call for world queries, object handling and scene
// settings. Most methods pass their arguments straight to CWorldQuery, CWorldObjects or an entity;
// the others read or set static state of CMap, CMapQuery and CWorldScene, which is shared by the
// whole program. Objects arrive as base pointers, and their GetType bits decide which cast is
// allowed. The logic that lives here is mainly the ground type probe, the sequence fallback, the
// mount rule and the frame rate. Intersect itself answers false when either end point is null and
// ignores its unnamed float.
bool CWorld::Intersect(const C3Vector* start, const C3Vector* end, float, C3Vector* ip, float* dist, uint32_t flags) {
    return start && end && CWorldQuery::Intersect(*start, *end, ip, dist, flags);
}

bool CWorld::GetFacet(const NVeltrax::C3Segment& seg, float& dist, C4Plane& plane, uint32_t flags) {
    return CWorldQuery::GetFacet(seg, dist, plane, flags);
}

bool CWorld::GetFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    return CWorldQuery::GetFacets(box, facets, flags, resultFlags);
}

// The batches found are read through the static nBatches and GetBatch of CWTriData, so callers
// such as ProjectTex2d call Reset first and use the batches before another query is made.
bool CWorld::GetTris(const CAaBox& box, CWTriData& result, uint32_t flags) {
    return CWorldQuery::GetTris(box, result, flags);
}

bool CWorld::QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow) {
    return CWorldQuery::QueryLiquidStatus(p, type, level, flow);
}

// Reads the value stored for the scene's camera; no liquid query runs here.
uint32_t CWorld::SceneCamLiquidStatus() { return CWorldScene::camLiquid; }

bool CWorld::QueryMapObjFog(CMapEntity* entity, SMOFog::Fogs& fogs, float& value) {
    return CWorldQuery::QueryMapObjFog(entity, fogs, value);
}

bool CWorld::GetFacets(const CWFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    return CWorldQuery::GetFacets(frustum, facets, flags, resultFlags);
}

uint32_t CWorld::QueryAreaId(const C3Vector& p) { return CWorldQuery::QueryAreaId(p); }

bool CWorld::SetCameraTarget(CMapBaseObj* entity) {
    // GetType is a set of bits, hence the mask and not a comparison. A refused object, null
    // included, leaves the present target in place, so this call can't clear it.
    if (entity == nullptr || !(entity->GetType() & CMapBaseObj::Type_Entity)) {
        QOutputDebugString("CWorld::SetCameraTarget: not an entity\n");
        return false;
    }
    CWorldScene::camTargEntity = static_cast<CMapEntity*>(entity);
    return true;
}

void CWorld::SetObjectCollisionHandler(MAPENTITYCOLLISIONHANDLER handler) {
    // There is a single slot: a new handler replaces the one before.
    CMapQuery::entityCollisionHandler = handler;
}

void CWorld::SetIsGhostProc(CWorldQuery::ISGHOSTPROC proc) { CWorldQuery::SetIsGhostProc(proc); }

bool CWorld::QueryObjectInside(CMapEntity* entity) { return CWorldQuery::QueryObjectInside(entity); }

int CWorld::QueryMapObjIDs(CMapEntity* entity, uint32_t& rootId, uint32_t& nameHash, uint32_t& groupId) {
    // These are calls on the entity itself, so null has to be caught here; the answer is then 0
    // and the outputs keep what the caller had in them. The three queries that follow keep the
    // same rule.
    return entity != nullptr ? entity->QueryMapObjIDs(rootId, nameHash, groupId) : 0;
}

int CWorld::QueryMapObjMatrix(CMapEntity* entity, C44Matrix* matrix, C44Matrix* inverse) {
    return entity != nullptr ? entity->QueryMapObjMatrix(matrix, inverse) : 0;
}

int CWorld::QueryMapObjFileName(CMapEntity* entity, const char*& name) {
    return entity != nullptr ? entity->QueryMapObjFileName(name) : 0;
}

int CWorld::QueryMapObjMinimap(CMapEntity* entity, const CAaBox& box, TQStackArray<CMapObjMinimapQuad>& quads,
                               uint32_t capacity) {
    return entity != nullptr ? entity->QueryMapObjMinimap(box, quads, capacity) : 0;
}

int CWorld::QueryMountAllowed(CMapEntity* entity) {
    CMapObjDef* def = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    // No entity, or one that is in no building, may mount. Inside a building the group decides:
    // its flag 0x8000 must be set, and a missing group counts as a refusal.
    if (entity == nullptr || !entity->GetMapObjAndGroup(def, mapObj, defGroup, group)) {
        return 1;
    }
    return group != nullptr && (group->flags & 0x8000) != 0 ? 1 : 0;
}

int CWorld::QueryObjectLiquid(CMapEntity* entity, uint32_t& type, float& level, C3Vector& flow, uint32_t& tileFlag) {
    // The map marks an entity in liquid (0x4) and a liquid tile's flag (0x2).
    if (entity == nullptr || !(entity->state0 & 0x4)) {
        return 0;
    }
    type = entity->liquidType;
    level = entity->liquidLevel;
    flow = entity->liquidNormal;
    // Reduced to 1 or 0, so the caller never sees the raw bit value 2.
    tileFlag = (entity->state0 & 0x2) ? 1u : 0u;
    return 1;
}

// Callback and parameter are stored as a pair; setting one callback drops the previous one
// together with its parameter.
void CWorld::SetLoadProgressCallback(MAPPROGRESSCALLBACK callback, void* param) {
    CMap::loadProgressCallback = callback;
    CMap::loadProgressParam = param;
}

int CWorld::MapIsDungeon() { return CMap::bDungeon ? 1 : 0; }

// Points at the scene's own camera position, not at a copy: what it shows changes when the scene's
// value does, so copy it to keep it.
const C3Vector* CWorld::GetCamPos() { return &CWorldScene::camPos; }

const C3Vector* CWorld::GetCamTarget() { return &CWorldScene::camTarg; }

float CWorld::GetFramerate() {
    float sum = 0.0f;
    for (uint32_t i = 0; i < 30; ++i) {
        // The modulo wraps the index around the ring, so the 30 entries are each read once
        // wherever frameTimePos stands: from 28 the order is 28, 29, 0, 1 and on to 27.
        sum += frameTimes[(frameTimePos + i) % 30];
    }
    float mean = sum / 30.0f;
    // Caps the rate at 100 and avoids dividing by zero while the ring holds only zeros. A mean of
    // 0.02 gives 50; a mean of 0.005 gives 100, not 200.
    return mean < 0.01f ? 100.0f : 1.0f / mean;
}

int CWorld::QueryMapObjZoneName(CMapEntity* entity, const char*& name) {
    return CWorldQuery::QueryMapObjZoneName(entity, name);
}

int CWorld::QueryMapObjSubzoneName(CMapEntity* entity, const char*& name, uint32_t& groupIndex) {
    return CWorldQuery::QueryMapObjSubzoneName(entity, name, groupIndex);
}

int CWorld::QueryMapObjAreaTable(CMapEntity* entity, const WMOAreaTableRec*& group, const WMOAreaTableRec*& building) {
    return CWorldQuery::QueryMapObjAreaTable(entity, group, building);
}

int CWorld::ObjectSetSequence(CMapBaseObj* object, uint32_t sequence, uint32_t flags) {
    // Placements must be sorted out first, because everything that gets past this test is cast to
    // CMapStaticEntity for its model. A placement answers 1 whatever its doodads do.
    if (object != nullptr && (object->GetType() & CMapBaseObj::Type_MapObjDef)) {
        // A placement plays it on every doodad it holds.
        static_cast<CMapObjDef*>(object)->SetSequence(sequence, flags);
        return 1;
    }
    // The model functions are reached through a table of pointers whose entries may be unset;
    // without this one no sequence can be played.
    if (object == nullptr || MapModelFuncs().ModelSetRandomSequenceFidget == nullptr) {
        return 0;
    }
    HMODEL__* model = static_cast<CMapStaticEntity*>(object)->model;
    if (model == nullptr) {
        return 0;
    }
    int result = MapModelFuncs().ModelSetRandomSequenceFidget(model, sequence, flags);
    // The error is looked at only after a failed call. Code 1 earns one more try with sequence 0
    // under the same flags; any other error is final.
    if (result == 0 && QErrGetLastError() == 1) {
        result = MapModelFuncs().ModelSetRandomSequenceFidget(model, 0, flags);
    }
    // A failure is 0, never the error code it left behind.
    return result != 0 ? result : 0;
}

void CWorld::ObjectSetSequenceFinishedHandler(CMapBaseObj* object, MODELSEQFINISHED handler, void* param) {
    if (object == nullptr) {
        return;
    }
    if (object->GetType() & CMapBaseObj::Type_MapObjDef) {
        // Here the parameter is handed on as given, null included, unlike for a single model
        // below.
        static_cast<CMapObjDef*>(object)->SetSequenceFinishedHandler(handler, param);
        return;
    }
    HMODEL__* model = static_cast<CMapStaticEntity*>(object)->model;
    if (model != nullptr && MapModelFuncs().ModelSetSeqFinishedHandler != nullptr) {
        // With a null parameter the handler is given the model instead, so it can still tell which
        // one finished.
        MapModelFuncs().ModelSetSeqFinishedHandler(model, handler, param != nullptr ? param : model);
    }
}

void CWorld::RequestViewTextures() {
    // Without an active map the request is dropped, not kept for later.
    if (CMap::bActive) {
        CMap::RequestLiquidTextures();
    }
}

bool CWorld::Preload(const C3Vector& position) {
    // False means that no map is active and nothing was touched; true says that the preload was
    // run, not what it found.
    if (!CMap::bActive) {
        return false;
    }
    // As a map load does: the new area, then its rectangle as the old one.
    PrepareAreaOfInterest(position);
    // Must follow PrepareAreaOfInterest: copied earlier, the old rectangle would be that of the
    // previous area.
    gbChunkRectOld = gbChunkRect;
    CMap::Preload();
    return true;
}

namespace {

// The ground type of a polygon's material, when the building has that
// material.
int MaterialGroundType(const CMapObj* mapObj, const SMOPoly& poly, uint32_t& groundType) {
    // The id comes from the polygon's data, so it is checked against the table before use. With 4
    // materials, ids 0 to 3 pass and 4 gives 0, leaving groundType unwritten.
    if (mapObj == nullptr || poly.materialId >= mapObj->materials.size()) {
        return 0;
    }
    groundType = mapObj->materials[poly.materialId].groundType;
    return 1;
}

}  // namespace

/// The ground under an entity, from a probe a third of a yard above and
/// below it: inside a building the floor of its group; outside the floor of
/// any building's exterior under it, else the terrain's texture layer.
int CWorld::QueryGroundType(CMapEntity* entity, uint32_t& groundType) {
    if (entity == nullptr) {
        return 0;
    }
    const C3Vector d(0.0f, 0.0f, 0.33333334f);
    // An entity at height 10 is probed from about 10.33 down to 9.67, which tolerates a position
    // slightly above or below the floor.
    const C3Vector top = entity->position + d;
    const C3Vector bottom = entity->position - d;
    CMapObjDef* def = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    if (entity->GetMapObjAndGroup(def, mapObj, defGroup, group)) {
        // Once the entity counts as inside a building, each failure in this branch returns 0; it
        // never falls back to the terrain, which may lie far from that floor.
        if (def == nullptr || group == nullptr || !group->IsLoaded()) {
            return 0;
        }
        CWTriData::Reset();
        CWTriData tris;
        float t = 1.0f;
        // The group's triangles are in the building's own space, so both ends of the probe go
        // through the inverse placement matrix. The t of 1 lets the whole segment count.
        if (!group->GetTris(tris, NVeltrax::C3Segment(top * def->invMat, bottom * def->invMat), t, def, &def->mat, 8) ||
            CWTriData::nBatches == 0) {
            return 0;
        }
        const CWTriData::Batch& b = CWTriData::GetBatch(0);
        // triIndices leads from the triangle found back to its polygon, and so to the material.
        // The first triangle of the first batch decides, and its index must lie inside polyList.
        if (b.triIndices == nullptr || b.triCount == 0 || b.triIndices[0] >= group->polyList.size()) {
            return 0;
        }
        return MaterialGroundType(mapObj, group->polyList[b.triIndices[0]], groundType);
    }
    float t = 1.0f;
    SMOPoly poly{};
    CMapObj* hitObj = nullptr;
    if (CMapQuery::VectorIntersectMapObjs(top, bottom, 32, 0x2000, &t, &poly, &hitObj, nullptr)) {
        // A hit whose material can't be found does not end the search; the terrain below is asked
        // instead.
        if (MaterialGroundType(hitObj, poly, groundType) != 0) {
            return 1;
        }
    }
    // The terrain is looked up at the entity's position itself, without the probe's offset.
    return CMapQuery::QueryGroundType(entity->position, groundType);
}

void CWorld::QueryLiquidSounds(CMapEntity* entity, float radius, int* found, C3Vector* offsets, float* squared) {
    CWorldQuery::QueryLiquidSounds(entity, radius, found, offsets, squared);
}

bool CWorld::NDCXform(const C3Vector corners[8], C44Matrix& out, bool translate) {
    return CWorldQuery::NDCXform(corners, out, translate);
}

bool CWorld::NDCClip(C3Vector* points, uint32_t count, C3Vector**& out, uint32_t& outCount) {
    return CWorldQuery::NDCClip(points, count, out, outCount);
}

CMapBaseObj* CWorld::ObjectCreate(const char* fileName, const C3Vector& position, float facing, const char** names,
                                  uint32_t nameCount, int wait, int placeNow, uint64_t guid) {
    return CWorldObjects::ObjectCreate(fileName, position, facing, names, nameCount, wait, placeNow, guid);
}

void CWorld::ObjectUpdate(CMapBaseObj* object, C3Vector& position, float facing, int snap) {
    CWorldObjects::ObjectUpdate(object, position, facing, snap);
}

int CWorld::ObjectIsLoaded(CMapBaseObj* object) { return CWorldObjects::ObjectIsLoaded(object); }

void CWorld::ObjectEnableCollision(CMapBaseObj* object, int enable) {
    CWorldObjects::ObjectEnableCollision(object, enable);
}

void CWorld::ObjectGetExtents(CMapBaseObj* object, CAaBox& box) { CWorldObjects::ObjectGetExtents(object, box); }

bool CWorld::ObjectTestConvexVolume(CMapBaseObj* object, const C3Vector& point) {
    return CWorldObjects::ObjectTestConvexVolume(object, point);
}

HMODEL__* CWorld::GetModel(CMapBaseObj* object) { return CWorldObjects::GetModel(object); }

void CWorld::ObjectDelete(CMapBaseObj* object) { CWorldObjects::ObjectDelete(object); }

CMapEntity* CWorld::AddObject(uint64_t guid, uint32_t param, HMODEL__* model, uint32_t flags) {
    return CWorldObjects::AddObject(guid, param, model, flags);
}

CMapDoodadDef* CWorld::AddDoodad(const char* fileName, HMODEL__* model, const C44Matrix& matrix, uint32_t flags) {
    return CWorldObjects::AddDoodad(fileName, model, matrix, flags);
}

void CWorld::UpdateObject(CMapBaseObj* object, const C44Matrix& matrix, const CAaBox& localBox) {
    CWorldObjects::UpdateObject(object, matrix, localBox);
}

void CWorld::RemoveObject(CMapBaseObj* object) { CWorldObjects::RemoveObject(object); }

void CWorld::TickObject(CMapEntity* entity) {
    // Objects without the entity bit are passed over silently, as the cast-free call to Tick is
    // meant for entities alone.
    if (entity && (entity->GetType() & CMapBaseObj::Type_Entity)) {
        entity->Tick();
    }
}

// The scene holds one handler with its parameter; ObjectHandler reads the same pair back, so a
// caller can save it before setting its own and restore it afterwards.
void CWorld::SetObjectHandler(SCENEOBJECTHANDLER handler, void* param) {
    CWorldScene::entityHandler = handler;
    CWorldScene::entityHandlerParam = param;
}

SCENEOBJECTHANDLER CWorld::ObjectHandler(void** param) {
    // The parameter is optional: pass null to get the handler alone.
    if (param != nullptr) {
        *param = CWorldScene::entityHandlerParam;
    }
    return CWorldScene::entityHandler;
}

void CWorld::SetObjectRenderCallback(CMapBaseObj* object, DOODADRENDERCB callback, void* param) {
    // RenderCB exists on doodads, so the type bit must be tested before the cast; for other
    // objects and for null the call does nothing and reports nothing.
    if (object && (object->GetType() & CMapBaseObj::Type_DoodadDef)) {
        CMapDoodadDef* d = static_cast<CMapDoodadDef*>(object);
        d->RenderCB = callback;
        d->renderParam = param;
    }
}

void CWorld::SelectLight(void* object, C3Vector position, const C3Vector& origin, uint32_t count) {
    CMapLights::SelectLightCallback(object, position, origin, count);
}
