#ifndef OBJECTS_MOVECOLLIDE_H
#define OBJECTS_MOVECOLLIDE_H

// The geometry under the movement code (objects/ only): the sweep of one
// face of the collision volume against facets, polygon clipping, the fall
// model, and the small facet tests of the ground and fall moves.

#include <cstdint>

#include "world/World.h"
#include "math/Math.h"

namespace movecollide {

constexpr float kSkin = 0.0013888889f;    // 1/720
constexpr float kEps20 = 9.5367431e-07f;  // 2^-20
constexpr float kEps22 = 2.3841858e-07f;  // 2^-22
constexpr float kPyramidSlope = 1.849399f;
constexpr float kPyramidNormalZ = -0.4756366f;
constexpr float kWalkablePlayer = 0.64278764f;  // cos 50 degrees
constexpr float kWalkableOther = 0.17364818f;   // cos 80 degrees
constexpr float kTan50 = 1.1917536f;
constexpr float kGravity = 19.291103f;
constexpr float kTerminalVelocity = 60.148003f;
constexpr float kFeatherFallVelocity = 7.0f;

// A face of the collision volume is one of the pyramid's by its normal.
inline bool IsPyramidFace(const NVeltrax::C4Plane& p) {
    return (p.n.z - kPyramidNormalZ < kEps20) && (kPyramidNormalZ - p.n.z < kEps20);
}

// A polygon being clipped: at most 9 vertices, kept by coordinate.
struct CClippedTriangle {
    float x[9];
    float y[9];
    float z[9];
    uint32_t count = 0;
};

// Whether the facet's bounds meet the box grown by pad.
bool FacetMeetsBox(const NVeltrax::CFacet& f, const NVeltrax::CAaBox& box, float pad);
// The drop of a fall after t seconds from a start velocity (positive down)
// under a terminal velocity.
float FallDrop(float v0, float terminal, float t);

int ExtrudeTriangle(const NVeltrax::C3Vector* vertices, const uint8_t* face, const NVeltrax::C4Plane& facePlane,
                    const NVeltrax::C3Vector& sweep, NVeltrax::C4Plane out[4]);
int ExtrudeQuad(const NVeltrax::C3Vector* vertices, const uint8_t* face, const NVeltrax::C4Plane& facePlane,
                const NVeltrax::C3Vector& sweep, NVeltrax::C4Plane out[5]);
// What clipping a polygon by a plane left.
enum ClipResult { CLIP_NONE, CLIP_KEPT, CLIP_CUT };
ClipResult ClipPolygonToPlane(const NVeltrax::C4Plane& plane, const CClippedTriangle& in, CClippedTriangle& out);
const CClippedTriangle* ClipFacetByPlanes(const NVeltrax::CFacet& f, const NVeltrax::C4Plane* planes, uint32_t count,
                                          CClippedTriangle work[2]);
int CollideWithSingleClippedFacet(const CClippedTriangle& poly, const NVeltrax::C3Vector& direction,
                                  const NVeltrax::C4Plane& facePlane, float* distance);
NVeltrax::C3Vector Intersect(const NVeltrax::C4Plane& a, const NVeltrax::C4Plane& b, const NVeltrax::C4Plane& c);
// Over the facets gathered for the current move (an index of them).
NVeltrax::C3Vector ClosestEdgeToLine(uint32_t facet, const NVeltrax::C3Vector& point,
                                     const NVeltrax::C3Vector& lineDirection);
int WalkableFacetEnclosesPoint(uint32_t facet, const NVeltrax::C3Vector& point);

}  // namespace movecollide

#endif
