#ifndef MAP_MAPENTITY_H
#define MAP_MAPENTITY_H

// Map entities: a game object's own model registered in the map, linked to
// the chunk or map-object group under it, with its liquid state and the
// queries about the building it stands in (ids, matrices, file name,
// minimap quads).

#include <cstdint>

#include "map/MapDoodadDef.h"

class CMapObjDef;
class CMapObjDefGroup;

class CMapEntity : public CMapStaticEntity {
public:
    //                  interface
    CMapEntity();
    ~CMapEntity() override;
    // Drops its links and links it to the ground below: the nearer of the
    // terrain and a map-object polygon (a tie keeps the map object).
    void Link();
    // Relinks a moved entity and refreshes its liquid state.
    void Update();
    void Unlink();
    // Once per world tick: eases the ambient colour and the shadow factor
    // towards their targets and relinks an entity that has no link yet.
    void Tick();
    void UpdateMapObjLiquid();
    // Every live entity, in creation order (the map hands them to the scene).
    static CMapEntity* First();
    CMapEntity* NextEntity() const;
    bool GetMapObjAndGroup(CMapObjDef*& def, CMapObj*& mapObj, CMapObjDefGroup*& defGroup, CMapObjGroup*& group) const;

    int QueryMapObjIDs(uint32_t& rootId, uint32_t& nameHash, uint32_t& groupIndex) const;
    int QueryMapObjMatrix(NVeltrax::C44Matrix* matrix, NVeltrax::C44Matrix* inverse) const;
    int QueryMapObjFileName(const char*& name) const;
    int QueryMapObjMinimap(const NVeltrax::CAaBox& worldBox, TQStackArray<CMapObjMinimapQuad>& quads,
                           uint32_t capacity) const;
    int QueryMapObjFog(SMOFog::Fogs& fogs, float& blend) const;

    uint64_t guid = 0;
    uint32_t handlerParam = 0;
    // Where the last link was made: the world relinks an entity that has
    // moved far enough from it, however small its single steps are.
    NVeltrax::C3Vector linkedPosition;
    uint32_t liquidType = LIQUID_NONE;
    float liquidLevel = 0.0f;
    NVeltrax::C3Vector liquidNormal;
    float targetShadowFactor = 0.0f;
    TQLink<CMapEntity> sceneLink;
    TQLink<CMapEntity> listLink;
};

// Hands the entities that stand outside map objects to the scene (the
// map's update, while rendering).
void MapAddEntities();

#endif
