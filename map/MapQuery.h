#ifndef MAP_MAPQUERY_H
#define MAP_MAPQUERY_H

// The map's collision and position queries over what is loaded: solid
// facets in a box, triangles in a box, the nearest facet along a segment,
// segment hits, the map object under the viewer and map-object liquid.
// Map objects answer through their BSP trees, the terrain cell by cell
// (each cell four triangles around its centre vertex, wound so that their
// normals point up). All of it runs on the main thread over static scratch.

#include <cstdint>

#include "map/CMapObj.h"
#include "math/Math.h"

class CMapChunk;
class CMapObjDef;
class CMapObjDefGroup;
struct HMODEL__;

// What the game's collision handler fills for a game object's model: its
// model, world collision bounds, scale and model-to-world matrix.
struct WorldObjCollisionHandlerData {
    HMODEL__* model = nullptr;
    NVeltrax::CAaBox bounds;
    float scale = 0.0f;
    NVeltrax::C44Matrix matrix;
};
// (object GUID, the entity's handler parameter, record, query flags):
// non-zero when the object collides and the record was filled.
using MAPENTITYCOLLISIONHANDLER = int (*)(uint64_t guid, uint32_t param, WorldObjCollisionHandlerData* data,
                                          uint32_t flags);

class CMapQuery {
public:
    enum : uint32_t { WQF_liquid = 0x10000, MAX_CELLS = 1024 };

    //                  interface
    static bool GetFacets(const NVeltrax::CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    static bool GetFacetsMapObjs(const NVeltrax::CAaBox& box, CWFacetData* facets, uint32_t flags,
                                 uint32_t* resultFlags);
    static bool GetChunkFacets(int32_t column, int32_t row, const NVeltrax::CiRect& cells, const NVeltrax::CAaBox& box,
                               CWFacetData* facets, uint32_t flags);
    // Facets in a frustum (the camera's distance query): terrain cells and
    // chunk doodads first, then map objects with flags 0xF0; true when any
    // facet was found. Unloaded terrain or objects never fail it.
    static bool GetFacets(const CMapObjFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    static bool GetFacetsMapObjs(const CMapObjFrustum& frustum, CWFacetData* facets, uint32_t flags,
                                 uint32_t* resultFlags);
    static bool GetChunkFacets(int32_t column, int32_t row, const NVeltrax::CiRect& cells,
                               const CMapObjFrustum& frustum, CWFacetData* facets);
    // Triangles touching a world box: map objects with flags 0xF0, terrain
    // cells with 0x100, chunk liquids with WQF_liquid.
    static bool GetTris(const NVeltrax::CAaBox& box, CWTriData& result, uint32_t flags);
    static bool GetTrisChunk(int32_t column, int32_t row, const NVeltrax::CiRect& cells, const NVeltrax::CAaBox& box,
                             CWTriData& result, uint32_t flags);
    static bool GetTrisSubchunk(CMapChunk* chunk, const NVeltrax::CiRect& cells, const NVeltrax::CAaBox& local,
                                CWTriData& result);
    static bool GetFacet(const NVeltrax::C3Segment& seg, float& t, NVeltrax::C4Plane& plane, uint32_t flags);
    static bool VectorIntersect(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, NVeltrax::C3Vector* ip,
                                float* t, uint32_t flags);
    static bool VectorIntersectTerrain(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, float* t,
                                       uint32_t flags, CMapChunk** chunk);
    static bool VectorIntersectMapObjs(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, uint32_t flags,
                                       uint32_t excluded, float* t, SMOPoly* poly, CMapObj** mapObj, CMapObjDef** def);
    // The nearest map-object floor below an entity or doodad: t (set to 1
    // first) lowered to its fraction, with its placement and group placement.
    static bool LinkIntersectMapObjs(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, float& t,
                                     CMapObjDef*& def, CMapObjDefGroup*& group);
    static bool LocateViewerMapObjs(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, float& t,
                                    CMapObjDef*& def, uint32_t groups[2]);
    static int QueryLiquidStatusMapObjs(const NVeltrax::C3Vector& p, uint32_t& type, float& level,
                                        NVeltrax::C3Vector& flow);
    // Map objects first, then the terrain's liquids; 1 when the point is
    // in liquid. Off the map: 0 (no liquid).
    static int QueryLiquidStatus(const NVeltrax::C3Vector& p, uint32_t& type, float& level, NVeltrax::C3Vector& flow,
                                 uint32_t& flag);
    // The area id of the chunk under the point, 0 without one or off the map.
    static uint32_t QueryAreaId(const NVeltrax::C3Vector& p);
    // The ground type (footstep kind) of the texture layer under the point;
    // 0 in a hole, without layers, or without the ground effect's record.
    static int QueryGroundType(const NVeltrax::C3Vector& p, uint32_t& groundType);
    // The nearest terrain liquid tile of each kind near a listener (arrays
    // of 16 kinds: found flags, offsets from the point, squared lengths that
    // are only lowered); a radius of 1067 yards or more searches nothing.
    static void QueryLiquidSounds(const NVeltrax::C3Vector& p, float radius, int* found, NVeltrax::C3Vector* offsets,
                                  float* squared);
    // 1 when the terrain shadow map marks the point.
    static int QueryShadow(const NVeltrax::C3Vector& p);

    // The cells a segment passes over, (column, row) pairs in walking
    // order; a walk longer than MAX_CELLS cells stops there.
    static void WalkCells(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1);
    static uint32_t s_cells[2 * MAX_CELLS];
    static uint32_t s_cellCount;  // integers written
    static uint32_t cCount;       // query stamp
    // Game objects (entities with the collision state bit) answer through
    // it; none without a handler.
    static MAPENTITYCOLLISIONHANDLER entityCollisionHandler;
};

#endif
