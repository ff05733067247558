#ifndef MAP_MAPDOODADDEF_H
#define MAP_MAPDOODADDEF_H

// Doodads: placed models of tiles and of map-object doodad sets, shared by
// (unique id, key), linked to the chunks and map-object groups they stand
// in, with the model's bounds once it has loaded. The collision calls the
// queries make on a doodad's model go through one small table of the model
// library's functions, which tests may replace (null entries: the model has
// no collision).

#include <cstdint>
#include <vector>

#include "map/CMapObj.h"
#include "map/MapBase.h"
#include "map/MapLight.h"

struct HMODEL__;
class CMapChunk;
class CMapObjDef;
class CMapObjDefGroup;

struct MAPDOODADMODELFUNCS {
    // Appends the model's collision triangles under the matrix that touch the
    // box; 0 without collision data.
    int (*AddCollisionFacets)(HMODEL__* model, const NVeltrax::C44Matrix& world, float scale,
                              const NVeltrax::CAaBox& box, TQGrowableArray<NVeltrax::CFacet>* facets) = nullptr;
    // The nearest collision hit of the segment as a fraction (at most 1).
    bool (*CollisionVectorIntersect)(HMODEL__* model, const NVeltrax::C44Matrix& world, const NVeltrax::C3Vector& p0,
                                     const NVeltrax::C3Vector& p1, float& fraction) = nullptr;
    // The model-space box of the collision mesh; 0 without one.
    int (*GetCollisionExtents)(HMODEL__* model, NVeltrax::CAaBox& box) = nullptr;
    // The model-space bounding sphere; 0 when the model has none.
    int (*GetBoundingSphere)(HMODEL__* model, NVeltrax::CAaSphere& sphere) = nullptr;
    // The segment against the drawn triangles as animated this frame (camera
    // relative); 1 with the distance from the start on a hit.
    int (*HitTestGeometry)(HMODEL__* model, float scale, const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end,
                           float* distance) = nullptr;
};

class CMapStaticEntity : public CMapBaseObj {
public:
    //                  interface: lights (MapLight.cpp)
    ~CMapStaticEntity() override;
    void SelectLights(int far) override;
    // Rebuilds the cached lights from the lights of the chunks and groups
    // the object is linked to.
    void FindLights();
    void CreateCacheLight(const CMapLight* light);
    void FreeCacheLights();
    // Light-map colours for an object standing in an interior group.
    void QueryLightmap(CMapObjDef* def, CMapObjGroup* group);
    // The placement of the group the object is linked to, if any.
    bool GetMapObjDef(CMapObjDef*& def) const;

    MAPCACHELIGHTLIST cacheLightList;
    NVeltrax::CImVector targetAmbientColor;  // an entity eases ambientColor towards it
    //                  interface (MapEntity.cpp)
    // Drops its links and links it to the ground below: the nearer of the
    // terrain and a map-object polygon (a tie keeps the map object). For
    // entities and doodads only.
    void LinkEntity();

    NVeltrax::CImVector ambientColor;
    NVeltrax::CImVector directColor;
    float shadowFactor = 0.0f;
    HMODEL__* model = nullptr;
    uint8_t state0 = 0;  // 0x80 inside a map object, 0x20 collides, ...
    uint8_t state1 = 0;  // 0x80 drawn as a scene object, 0x40 sun blended by exposure
};

// A doodad's optional render callback (set by the game), called with its
// parameter and the doodad's world matrix when the doodad is drawn.
using DOODADRENDERCB = void (*)(void* param, const NVeltrax::C44Matrix& world);

class CMapDoodadDef : public CMapStaticEntity {
public:
    //                  interface
    // A tile's doodad record (36 bytes), shared by its unique id.
    static CMapDoodadDef* Create(const char* fileName, const uint8_t* record, const NVeltrax::C3Vector& origin);
    // A doodad of a map object's set for one placement (key: the placement's
    // unique id + 1), its model made with the placement's sequence names.
    static CMapDoodadDef* CreateForMapObj(uint32_t index, const SMODoodadDef& record, const char* fileName,
                                          uint32_t key, const NVeltrax::C44Matrix& placement,
                                          const char* const* names = nullptr, uint32_t nameCount = 0);
    // A game object's doodad at a position, turned about Z by the facing.
    static CMapDoodadDef* CreateForGame(const char* fileName, const NVeltrax::C3Vector& position, float facing,
                                        int blocking);
    // Moves a game object's doodad to a position and facing and relinks it;
    // its flags start over from "lights changed".
    static void UpdateDoodadDef(CMapDoodadDef* doodad, const NVeltrax::C3Vector& position, float facing);
    // Queues a doodad to get its bounds once its model has loaded.
    static void AddToUpdateList(CMapDoodadDef* doodad);
    static CMapDoodadDef* Find(uint32_t id, uint32_t key);
    static void Purge(CMapDoodadDef* doodad);
    static void PurgeAll();
    static uint32_t Count();
    // Doodads still waiting for their models.
    static uint32_t UpdateListCount();
    // Doodads whose models have loaded get their bounds and links.
    static void UpdatePending();
    static void SetModelFuncs(const MAPDOODADMODELFUNCS* funcs);
    static const MAPDOODADMODELFUNCS& ModelFuncs();

    CMapDoodadDef() { type |= Type_DoodadDef; }
    ~CMapDoodadDef() override;
    void SelectLights(int far) override;
    void InitializeBounds();
    // A map-object doodad after its group moved to `parent` (with a model only).
    void Update(const NVeltrax::C44Matrix& parent);
    void GetBounds(NVeltrax::CAaSphere& s) const { s = sphere; }
    // Whether the scene may take it: complete, shown, with something to draw
    // and not yet in one of the scene's lists.
    bool Drawable() const;
    void Link();
    void GetCollideExt(NVeltrax::CAaBox& box) const { box = collideExt; }

    uint32_t uniqueId = 0;
    uint32_t key = 0;
    NVeltrax::C44Matrix worldMat;
    NVeltrax::C44Matrix localMat;
    NVeltrax::CAaBox collideExt;
    uint64_t guid = 0;
    uint32_t stamp = 0;  // the last facet or segment query that took it
    bool pending = true;
    TQLink<CMapDoodadDef> sceneLink;
    DOODADRENDERCB RenderCB = nullptr;
    void* renderParam = nullptr;
    uint32_t lastAnimFrame = 0;  // frame of the last culled clock step
    int32_t soundHandle = 0;     // the shared loop its "$DSL" event registered

private:
    bool LinkToMapObjs();
    void LinkToChunks();
};

// The animation events of a doodad's model: "$DSO<id>" plays sound entry id
// once at the event, "$DSL<id>" registers the doodad's looping sound (once).
void DoodadEventCallback(const char* event, const NVeltrax::C3Vector& position, void* doodad, uint32_t param);

// The doodads of one group placement: set 0 and the placement's own set.
void MapObjCreateGroupDoodads(CMapObjDef* def, CMapObjDefGroup* group);
// Hands the drawable doodads linked to a chunk in view to the scene.
void MapAddChunkDoodads(CMapChunk* chunk);

#endif
