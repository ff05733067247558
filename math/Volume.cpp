#include "math/Volume.h"

#include <cstring>

namespace NVeltrax {

/// The smallest box around the points, in array order; the zero box for none.
CAaBox CAaBox::Bounding(const C3Vector* points, uint32_t count) { return Bounding(points, count, sizeof(C3Vector)); }

/// The same over points lying `stride` bytes apart (at any alignment).
CAaBox CAaBox::Bounding(const C3Vector* vectors, uint32_t count, uint32_t stride) {
    if (count == 0) {
        return CAaBox();
    }
    QASSERT(vectors != 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(vectors);
    C3Vector p;
    std::memcpy(&p, bytes, sizeof p);
    CAaBox box(p, p);
    for (uint32_t i = 1; i < count; ++i) {
        std::memcpy(&p, bytes + size_t(i) * stride, sizeof p);
        box.b = C3Vector::Min(box.b, p);
        box.t = C3Vector::Max(box.t, p);
    }
    return box;
}

/// Stores the vertices and the plane through them; the normal follows the
/// right-hand rule on the vertex order, and a degenerate triangle fails the
/// normalisation-length assertion.
void CFacet::Set(const C3Vector& p0, const C3Vector& p1, const C3Vector& p2) {
    vertices[0] = p0;
    vertices[1] = p1;
    vertices[2] = p2;
    C3Vector n = C3Vector::Cross(p1 - p0, p2 - p0);
    float len = n.Mag();
    CMath::checknorm_(len);
    n = n / len;
    plane = C4Plane(n, -C3Vector::Dot(n, p0));
}

}  // namespace NVeltrax
