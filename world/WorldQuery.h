#ifndef WORLD_WORLDQUERY_H
#define WORLD_WORLDQUERY_H

// The world's geometric questions over the map: segment hits, the nearest
// facet on a segment, facets in a box (optionally walkable ones only),
// triangles in a box, liquid status, and the normalised-frustum transform
// and clip of the camera's distance query.

#include <cstdint>

#include "map/CMapObj.h"
#include "math/Math.h"

class CWorldQuery {
public:
    enum : uint32_t { WQF_liquid = 0x10000, WQF_walkable = 0x4000 };

    //                  interface
    // *dist must lie in [0, 1]; lowered to the nearest hit, ip set there.
    static bool Intersect(const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end,
                          NVeltrax::C3Vector* ip, float* dist, uint32_t flags);
    static bool GetFacet(const NVeltrax::C3Segment& seg, float& dist, NVeltrax::C4Plane& plane,
                         uint32_t flags);
    // With WQF_walkable only facets whose normal rises at least 50 degrees.
    static bool GetFacets(const NVeltrax::CAaBox& box, CWFacetData* facets, uint32_t flags,
                          uint32_t* resultFlags);
    static bool GetTris(const NVeltrax::CAaBox& box, CWTriData& result, uint32_t flags);
    static bool QueryLiquidStatus(const NVeltrax::C3Vector& p, uint32_t& type, float& level,
                                  NVeltrax::C3Vector& flow);
    // The matrix taking the frustum's corner cell c0 (c3 - c0, c1 - c0,
    // c4 - c0) to the unit cube; false and a zero matrix when degenerate.
    static bool NDCXform(const NVeltrax::C3Vector corners[8], NVeltrax::C44Matrix& out, bool translate);
    // Clips a polygon (fewer than 32 points) to the unit cube; false when
    // nothing is left. The result points stay valid until the next call.
    static bool NDCClip(NVeltrax::C3Vector* points, uint32_t count, NVeltrax::C3Vector**& out,
                        uint32_t& outCount);
};

#endif
