#ifndef WORLD_WORLDQUERY_H
#define WORLD_WORLDQUERY_H

// The world's geometric questions over the map: segment hits, the nearest
// facet on a segment, facets in a box (optionally walkable ones only),
// triangles in a box, liquid status, and the normalised-frustum transform
// and clip of the camera's distance query.

#include <cstdint>

#include "map/CMapObj.h"
#include "math/Math.h"

class CMapEntity;
class CWFrustum;
struct WMOAreaTableRec;

class CWorldQuery {
public:
    enum : uint32_t { WQF_liquid = 0x10000, WQF_walkable = 0x4000, LIQUID_SOUND_KINDS = 16 };
    // Answers whether the active player is a ghost (installed by the layer
    // that keeps the player; none means no ghost).
    using ISGHOSTPROC = bool (*)();

    //                  interface
    // *dist must lie in [0, 1]; lowered to the nearest hit, ip set there.
    static bool Intersect(const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end, NVeltrax::C3Vector* ip,
                          float* dist, uint32_t flags);
    static bool GetFacet(const NVeltrax::C3Segment& seg, float& dist, NVeltrax::C4Plane& plane, uint32_t flags);
    // With WQF_walkable only facets whose normal rises at least 50 degrees.
    static bool GetFacets(const NVeltrax::CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    // Facets in a view frustum (the camera's distance query).
    static bool GetFacets(const CWFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    static bool GetTris(const NVeltrax::CAaBox& box, CWTriData& result, uint32_t flags);
    // The area id at a place: the map's own area on a one-building map,
    // else the building area of the nearer of a building floor and the
    // terrain below the point (a tie keeps the building), else the terrain's.
    static uint32_t QueryAreaId(const NVeltrax::C3Vector& p);
    // The map-object fog of an entity inside a building, or of the camera
    // without one; false for a ghost, who sees none.
    static bool QueryMapObjFog(const CMapEntity* entity, SMOFog::Fogs& fogs, float& value);
    static void SetIsGhostProc(ISGHOSTPROC proc);
    // The building-area names of the building an entity stands in: the
    // zone (the area's own name, else its area's or that area's parent's),
    // the subzone of its group (looked up once per group placement) and
    // both area records. 0 outside a building or without a record.
    static bool QueryObjectInside(const CMapEntity* entity);
    static int QueryMapObjZoneName(const CMapEntity* entity, const char*& name);
    static int QueryMapObjSubzoneName(const CMapEntity* entity, const char*& name, uint32_t& groupIndex);
    static int QueryMapObjAreaTable(const CMapEntity* entity, const WMOAreaTableRec*& group,
                                    const WMOAreaTableRec*& building);
    // The liquids a listener entity hears, per liquid kind: found flags,
    // offsets from the entity and their squared lengths (cleared first).
    // Inside a building its groups and their portal neighbours; the terrain
    // too unless the nearest exterior group is more than one portal away.
    static void QueryLiquidSounds(const CMapEntity* entity, float radius, int found[LIQUID_SOUND_KINDS],
                                  NVeltrax::C3Vector offsets[LIQUID_SOUND_KINDS], float squared[LIQUID_SOUND_KINDS]);
    static bool QueryLiquidStatus(const NVeltrax::C3Vector& p, uint32_t& type, float& level, NVeltrax::C3Vector& flow);
    // The matrix taking the frustum's corner cell c0 (c3 - c0, c1 - c0,
    // c4 - c0) to the unit cube; false and a zero matrix when degenerate.
    static bool NDCXform(const NVeltrax::C3Vector corners[8], NVeltrax::C44Matrix& out, bool translate);
    // Clips a polygon (fewer than 32 points) to the unit cube; false when
    // nothing is left. The result points stay valid until the next call.
    static bool NDCClip(NVeltrax::C3Vector* points, uint32_t count, NVeltrax::C3Vector**& out, uint32_t& outCount);
};

#endif
