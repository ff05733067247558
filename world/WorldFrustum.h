#ifndef WORLD_WORLDFRUSTUM_H
#define WORLD_WORLDFRUSTUM_H

// CWFrustum: the convex view volume of all world culling, six planes (top,
// bottom, left, right, far, near; unit normals pointing inwards) built from
// a camera or from eight corners (near quad left-bottom, left-top,
// right-top, right-bottom, then the far quad).

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C33Matrix;
using NVeltrax::C3Vector;
using NVeltrax::C44Matrix;
using NVeltrax::C4Plane;
using NVeltrax::CAaBox;

constexpr float WFRUSTUM_TOLERANCE = -7.0f / 360.0f;

class CWFrustum {
public:
    //                  interface
    CWFrustum() = default;
    CWFrustum(const C3Vector& eye, const C3Vector& target, const C3Vector& up, float fovDegrees, float aspect,
              float nearDist, float farDist);
    explicit CWFrustum(const C3Vector* corners);
    CWFrustum(const CWFrustum& other) { *this = other; }
    CWFrustum& operator=(const CWFrustum& other);
    // Rebuilds the planes; false (planes unchanged) for a degenerate set.
    bool CalcPlanesFromCorners();
    bool CalcPlanesFromCorners(const C3Vector* newCorners);
    void Translate(const C3Vector& v);
    void Transform(const C44Matrix& m);
    const C3Vector& Corner(uint32_t sub) const;
    void Cull(const C3Vector& p, uint32_t& mask) const;
    int Cull(const CAaBox& box) const;
    int Cull(const CAaBox& box, const C33Matrix& rotation, const C3Vector& translation) const;
    bool CullSphere(const C3Vector& center, float radius) const;

    C4Plane planes[6];
    C3Vector corners[8];
    C3Vector eye, target, up;
    float fov = 0.0f, aspect = 0.0f, nearDist = 0.0f, farDist = 0.0f;
    TQLink<CWFrustum> link;
};

#endif
