#ifndef MAP_MAPOBJDEF_H
#define MAP_MAPOBJDEF_H

// Placements of map objects: CMapObjDef puts one shared CMapObj into the
// world (matrix, doodad set, name set) and keeps one CMapObjDefGroup per
// group with the group's world bounds and the doodads, entities and lights
// linked to it there. Placements come from tile references (shared by
// unique id), the whole-map file and game objects; each frame the
// placements near the area of interest get their groups and group files.

#include <cstdint>
#include <vector>

#include "map/CMapObj.h"
#include "map/MapBase.h"
#include "map/MapModel.h"

class CMapObjDef;

class CMapObjDefGroup : public CMapBaseObj {
public:
    enum : uint16_t {
        Flag_LightsDirty = 0x01,
        Flag_Interior = 0x08,
        Flag_Exterior = 0x10,
        Flag_DoodadsCreated = 0x20,
        Flag_LightsCreated = 0x40
    };

    CMapObjDefGroup() { type |= Type_MapObjDefGroup; }
    ~CMapObjDefGroup() override;
    void SelectLights(int far) override;  // MapLight.cpp
    // The group's placement moved to `placement`: its doodads follow, its
    // entities relight.
    void Update(const NVeltrax::C44Matrix& placement);

    uint32_t groupIndex = 0xFFFFFFFFu;
    NVeltrax::CImVector ambColor;
    CMapObjDef* owner = nullptr;
    MAPCHILDLIST doodadDefLinkList;
    MAPCHILDLIST entityLinkList;
    MAPCHILDLIST lightLinkList;
    TQLink<CMapObjDefGroup> sceneLink;
    int sharedTileFlag = 0;
    uint32_t visitStamp = 0;
    const char* subzoneName = nullptr;  // the group's building-area name, once looked up
};

class CMapObjDef : public CMapBaseObj {
public:
    //                  interface
    // A placement of a tile or whole-map record (64 bytes), shared by its
    // unique id; `offset` is the map's centre (x, y) for the file axes.
    static CMapObjDef* Create(const char* fileName, const uint8_t* record, const NVeltrax::C3Vector& offset);
    // A placement for a game object, with a fresh unique id.
    static CMapObjDef* Create(const char* fileName, const NVeltrax::C3Vector& position, float facing, int wait);
    static CMapObjDef* Find(uint32_t uniqueId);
    static const std::vector<CMapObjDef*>& All();
    // Per frame: set-up, group reads and group idle times of the placements
    // whose boxes meet the object bounds (group files waited for within the
    // group bounds).
    static void UpdateAll(const NVeltrax::CAaBox& objectBounds, const NVeltrax::CAaBox& groupBounds);
    static void Purge(CMapObjDef* def);
    static void PurgeAll();
    // Links and unlinks the placements of a chunk's references.
    static void InstallChunkHooks();

    CMapObjDef() { type |= Type_MapObjDef; }
    ~CMapObjDef() override;
    void FirstSetUp();
    // Moves the placement: its bounds, its groups' bounds, lights and doodads.
    void Move(const NVeltrax::C3Vector& position, float facing);
    // Starts a sequence (random variation) on every doodad of the placement;
    // a sequence the model lacks starts sequence 0. The finished handler's
    // parameter is each model itself when none is given.
    void SetSequence(uint32_t sequence, uint32_t flags);
    void SetSequenceFinishedHandler(MODELSEQFINISHED handler, void* param);
    CMapObjDefGroup* GetDefGroup(uint32_t groupIndex) const;
    bool TestAABox(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1) const;

    uint32_t uniqueId = 0;
    NVeltrax::C44Matrix mat;
    NVeltrax::C44Matrix invMat;
    uint32_t nameIndex = 0;
    CMapObj* mapObj = nullptr;
    uint32_t doodadSet = 0;
    uint16_t nameSet = 0;
    MAPCHILDLIST groupLinkList;
    NVeltrax::CImVector ambColor;
    uint64_t guid = 0;
    const char** names = nullptr;
    uint32_t nameCount = 0;
    TQLink<CMapObjDef> sceneLink;


private:
    void SetBoundsFromMapObj();
    void CreateGroups();
};

#endif
