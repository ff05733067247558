#ifndef MATH_INTERSECT_H
#define MATH_INTERSECT_H

// Geometric queries of the library: a ray against a plane, a facet or an
// indexed triangle, the point-in-polygon test they share, a box against a
// circle in the horizontal plane, a segment against a box, and the bounds of
// a transformed box. Out-pointers for t, point and barycentric weights may be
// null; they are written only on a hit.

#include <cstdint>

#include "math/Matrix.h"
#include "math/Volume.h"

namespace NVeltrax {

// Modes of Intersect2d: which of the box and the circle count as solid.
enum SolidIntersect {
    SolidIntersect_HollowBoxHollowCircle = 0,  // the two outlines cross
    SolidIntersect_HollowBoxSolidCircle = 1,
    SolidIntersect_SolidBoxHollowCircle = 2,
    SolidIntersect_SolidBoxSolidCircle = 3,
};

//                      interface
bool Intersect(const C3Ray& ray, const C4Plane& plane, float* t, C3Vector* point, float epsilon);
bool Intersect(const C3Ray& ray, const CFacet& facet, float* t, C3Vector* point, float epsilon);
bool Intersect(const C3Vector& point, const C3Vector* polygon, uint32_t count, C3Vector::EAxis axis);
bool Intersect(const C3Ray& ray, const C3Vector* verts, const uint16_t* indices, float* t, C2Vector* barycentric,
               float epsilon);
bool Intersect(const C3Ray& ray, const C3Vector* verts, const uint32_t* indices, float* t, C2Vector* barycentric,
               float epsilon);
bool Intersect2d(const CAaBox& box, const CAaSphere& sphere, SolidIntersect mode);

class CWorldMath {
public:
    static void TransformAABox(const C44Matrix& m, const CAaBox& in, CAaBox& out);
    static void TransformAABox(const C33Matrix& m, const CAaBox& in, CAaBox& out);
    static bool VectorIntersectAABox2(const CAaBox& box, const C3Vector& start, const C3Vector& end);
};

}  // namespace NVeltrax

#endif
