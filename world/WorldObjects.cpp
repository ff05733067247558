// The registry of the world objects the game places: map-object
// placements and doodads made from a file name, doodads made from the
// game's own model handles, and map entities.

#include <cmath>
#include <cstring>

#include "map/MapDefs.h"
#include "map/MapEntity.h"
#include "map/MapModel.h"
#include "world/WorldScene.h"
#include "map/MapObjDef.h"
#include "world/WorldObjects.h"

using namespace NVeltrax;

namespace {

CMapObjDef* AsMapObjDef(CMapBaseObj* object) {
    QASSERT(object);
    return (object->GetType() & CMapBaseObj::Type_MapObjDef) ? static_cast<CMapObjDef*>(object) : nullptr;
}

CMapDoodadDef* AsDoodadDef(CMapBaseObj* object) {
    QASSERT(object);
    return (object->GetType() & CMapBaseObj::Type_DoodadDef) ? static_cast<CMapDoodadDef*>(object) : nullptr;
}

void FreeLinks(CMapBaseObj* object) {
    while (CMapBaseObjLink* link = object->parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

// Another reference on the game's model handle, or none.
HMODEL__* DuplicateModel(HMODEL__* model) { return model ? MapModelFuncs().ModelDuplicateHandle(model) : nullptr; }

}  // namespace

CMapBaseObj* CWorldObjects::ObjectCreate(const char* fileName, const C3Vector& position, float facing,
                                         const char** names, uint32_t nameCount, int wait, int placeNow,
                                         uint64_t guid) {
    QASSERT(fileName);
    if (!std::strstr(fileName, ".wmo") && !std::strstr(fileName, ".WMO")) {
        CMapDoodadDef* doodad = CMapDoodadDef::CreateForGame(fileName, position, facing, wait);
        doodad->guid = guid;
        if (placeNow) {
            C3Vector p = position;
            SnapBaseObjToSubChunk(doodad, p, facing);
            CMapDoodadDef::UpdateDoodadDef(doodad, p, facing);
        }
        ++doodad->refCount;  // the registry's hold
        return doodad;
    }
    CMapObjDef* def = CMapObjDef::Create(fileName, position, facing, wait);
    def->guid = guid;
    def->names = names;
    def->nameCount = nameCount;
    // The map's list of placements it holds for the game.
    CMapBaseObjLink* link = CMap::AllocBaseObjLink(def);
    CMap::mapObjDefLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    if (placeNow) {
        C3Vector p = position;
        SnapBaseObjToSubChunk(def, p, facing);
        def->Move(p, facing);
    }
    ++def->refCount;  // the registry's hold
    return def;
}

void CWorldObjects::ObjectUpdate(CMapBaseObj* object, C3Vector& position, float facing, int snap) {
    QASSERT(object);
    if (snap) {
        SnapBaseObjToSubChunk(object, position, facing);
    }
    if (CMapObjDef* def = AsMapObjDef(object)) {
        def->Move(position, facing);
        return;
    }
    CMapDoodadDef* doodad = AsDoodadDef(object);
    QASSERT(doodad);
    CMapDoodadDef::UpdateDoodadDef(doodad, position, facing);
}

/// A map-object placement once its map object and every group have
/// loaded; anything else once its model has (at once without one).
int CWorldObjects::ObjectIsLoaded(CMapBaseObj* object) {
    if (CMapObjDef* def = AsMapObjDef(object)) {
        return def->mapObj && def->mapObj->IsAllLoaded() ? 1 : 0;
    }
    QASSERT(object->GetType() & (CMapBaseObj::Type_DoodadDef | CMapBaseObj::Type_Entity));
    HMODEL__* model = static_cast<CMapStaticEntity*>(object)->model;
    return !model || MapModelFuncs().ModelIsLoaded(model, 1) ? 1 : 0;
}

void CWorldObjects::ObjectEnableCollision(CMapBaseObj* object, int enable) {
    QASSERT(object);
    if (enable) {
        object->flags &= uint16_t(~CMapBaseObj::Flag_NoCollision);
    } else {
        object->flags |= CMapBaseObj::Flag_NoCollision;
    }
}

/// A map object's bounds, or the box of a doodad's or entity's model.
void CWorldObjects::ObjectGetExtents(CMapBaseObj* object, CAaBox& box) {
    box = CAaBox();
    if (CMapObjDef* def = AsMapObjDef(object)) {
        if (def->mapObj) {
            def->mapObj->GetBounds(box);
        }
        return;
    }
    HMODEL__* model = static_cast<CMapStaticEntity*>(object)->model;
    if (model != nullptr && MapModelFuncs().ModelGetExtents != nullptr) {
        MapModelFuncs().ModelGetExtents(model, &box);
    }
}

/// A map object asks its convex volume; a doodad's or entity's loaded model
/// its collision box, the point taken in the model's space and the box's
/// faces counting as inside.
bool CWorldObjects::ObjectTestConvexVolume(CMapBaseObj* object, const C3Vector& point) {
    if (CMapObjDef* def = AsMapObjDef(object)) {
        return def->mapObj && def->mapObj->TestConvexVolume(point);
    }
    HMODEL__* model = static_cast<CMapStaticEntity*>(object)->model;
    const MAPDOODADMODELFUNCS& funcs = CMapDoodadDef::ModelFuncs();
    CAaBox box;
    if (model == nullptr || !MapModelFuncs().ModelIsLoaded(model, 1) || funcs.GetCollisionExtents == nullptr ||
        funcs.GetCollisionExtents(model, box) == 0) {
        return false;
    }
    return box.Overlaps(CAaBox(point, point));
}

/// A placed doodad's model (the caller does not own a reference).
HMODEL__* CWorldObjects::GetModel(CMapBaseObj* object) {
    CMapDoodadDef* doodad = AsDoodadDef(object);
    QASSERT(doodad);
    return doodad->model;
}

/// Releases the registry's hold; the placement goes once nothing holds it.
void CWorldObjects::ObjectDelete(CMapBaseObj* object) {
    QASSERT(object);
    FreeLinks(object);
    --object->refCount;
    if (CMapObjDef* def = AsMapObjDef(object)) {
        CMapObjDef::Purge(def);
    } else {
        CMapDoodadDef::Purge(AsDoodadDef(object));
    }
}

void CWorldObjects::SnapBaseObjToSubChunk(CMapBaseObj* object, C3Vector& position, float facing) {
    CAaBox box;
    if (CMapObjDef* def = AsMapObjDef(object)) {
        if (!def->mapObj) {
            return;
        }
        def->mapObj->GetBounds(box);
    } else if (CMapDoodadDef* doodad = AsDoodadDef(object)) {
        if (doodad->model) {
            MapModelFuncs().ModelGetExtents(doodad->model, &box);
        }
    } else {
        return;
    }
    C3Vector c = box.Center();
    CAaBox centred(box.b - c, box.t - c), turned;
    C44Matrix m;
    m.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    CWorldMath::TransformAABox(m, centred, turned);
    const float kGrid = 4.1666665f;
    C3Vector corner = position + turned.t;
    float i = std::floor(0.24f * (kGrid + corner.x));
    float j = std::floor(0.24f * (kGrid + corner.y));
    position.x -= corner.x - kGrid * i;
    position.y -= corner.y - kGrid * j;
}

CMapEntity* CWorldObjects::AddObject(uint64_t guid, uint32_t param, HMODEL__* model, uint32_t flags) {
    CMapEntity* entity = CMap::AllocEntity();
    entity->guid = guid;
    entity->handlerParam = param;
    entity->model = DuplicateModel(model);
    entity->position = C3Vector(1e7f, 1e7f, 1e7f);
    entity->scale = 1.0f;
    // Lit as the open air from its first frame: the ticks ease from there.
    if (const CMapLight* sun = CMapLights::sunLight) {
        entity->ambientColor = sun->light.m_ambColor;
        entity->targetAmbientColor = sun->light.m_ambColor;
    }
    entity->shadowFactor = 1.0f;
    entity->targetShadowFactor = 1.0f;
    if (flags & 0x1) {
        entity->state0 |= 0x20;
    }
    if (!(flags & 0x2)) {
        entity->state1 |= 0x80;
    }
    return entity;
}

/// A doodad for the game's own model handle, standing where the matrix puts
/// it; it outlives the map (the game removes it) and gets its bounds once
/// its model has loaded.
CMapDoodadDef* CWorldObjects::AddDoodad(const char*, HMODEL__* model, const C44Matrix& m, uint32_t flags) {
    CMapDoodadDef* doodad = CMap::AllocDoodadDef();
    QASSERT(doodad);
    doodad->type |= CMapBaseObj::Type_WorldDoodad;
    doodad->model = DuplicateModel(model);
    doodad->flags = CMapBaseObj::Flag_LightsChanged;
    if (flags & 0x1) {
        doodad->state0 |= 0x20;
    }
    if (!(flags & 0x2)) {
        doodad->state1 |= 0x80;
    }
    if (flags & 0x4) {
        doodad->state0 |= 0x1;
    }
    doodad->worldMat = m;
    doodad->scale = C3Vector(m.m00, m.m01, m.m02).Mag();
    doodad->position = C3Vector(m.m30, m.m31, m.m32);
    // Bounds at its position until the model's are known.
    doodad->sphere = CAaSphere(doodad->position, 0.0f);
    doodad->aaBox = CAaBox(doodad->position, doodad->position);
    doodad->collideExt = doodad->aaBox;
    doodad->LinkEntity();
    CMapDoodadDef::AddToUpdateList(doodad);
    return doodad;
}

void CWorldObjects::UpdateObject(CMapBaseObj* object, const C44Matrix& m, const CAaBox& box) {
    QASSERT(object);
    QASSERT(object->GetType() & (CMapBaseObj::Type_Entity | CMapBaseObj::Type_DoodadDef));
    const C3Vector p(m.m30, m.m31, m.m32);
    // An entity's move counts from where it was last linked, so that many
    // small steps (a slow walk, a high frame rate) still carry it into the
    // building or out onto the terrain they lead to.
    const bool entity = (object->GetType() & CMapBaseObj::Type_Entity) != 0;
    const C3Vector from = entity ? static_cast<CMapEntity*>(object)->linkedPosition : object->position;
    const float moved = (p - from).SquaredMag();
    object->position = p;
    object->scale = C3Vector(m.m00, m.m01, m.m02).Mag();
    if (CMapDoodadDef* doodad = AsDoodadDef(object)) {
        doodad->worldMat = m;  // the matrix it is drawn and collides with
    }
    C33Matrix rot(m);
    if (std::fabs(object->scale - 1.0f) >= 2.3841858e-07f && object->scale != 0.0f) {
        rot = rot * (1.0f / object->scale);
    }
    object->rotation.FromRotationMatrix(rot);
    if (box.b.x < box.t.x && box.b.y < box.t.y && box.b.z < box.t.z) {
        CWorldMath::TransformAABox(m, box, object->aaBox);
        object->sphere.c = object->aaBox.Center();
        object->sphere.r = (object->aaBox.t - object->sphere.c).Mag();
    } else {
        object->sphere = CAaSphere(p, 0.0f);
    }
    if (entity && moved >= 0.001f) {
        static_cast<CMapEntity*>(object)->Update();
    }
}

/// A doodad goes once nothing else holds it; an entity closes its model
/// reference and goes.
void CWorldObjects::RemoveObject(CMapBaseObj* object) {
    QASSERT(object);
    FreeLinks(object);
    if (CMapDoodadDef* doodad = AsDoodadDef(object)) {
        CMapDoodadDef::Purge(doodad);
        return;
    }
    QASSERT((object->GetType() & CMapBaseObj::Type_Entity) && "CWorld::RemoveObject(): unhandled type");
    CMapEntity* entity = static_cast<CMapEntity*>(object);
    if (CWorldScene::camTargEntity == entity) {
        CWorldScene::camTargEntity = nullptr;  // the camera follows nothing freed
    }
    if (entity->model) {
        MapModelFuncs().ModelClose(entity->model);
        entity->model = nullptr;
    }
    entity->FreeCacheLights();
    CMap::FreeEntity(entity);
}
