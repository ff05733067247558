#ifndef MATH_VOLUME_H
#define MATH_VOLUME_H

// Geometric values built from the vectors: the axis-aligned box (b the
// minimum corner, t the maximum), the sphere, the plane n·p + d = 0 (positive
// distances on the side the normal points to), the triangle facet with its
// plane, the ray (origin + dir·t, dir of any length), the segment, and the
// empty polymorphic base CEntity. Intersection tests are in Intersect.h.

#include <cstdint>

#include "math/Vector.h"

namespace NVeltrax {

class CAaBox {
public:
    //                  interface
    CAaBox() = default;  // both corners zero
    CAaBox(const C3Vector& b_, const C3Vector& t_) : b(b_), t(t_) {}

    static CAaBox Bounding(const C3Vector* points, uint32_t count);
    static CAaBox Bounding(const C3Vector* points, uint32_t count, uint32_t stride);
    static CAaBox Union(const CAaBox& a, const CAaBox& c);

    C3Vector Center() const { return (b + t) * 0.5f; }
    // True when the boxes share a point (touching faces count).
    bool Overlaps(const CAaBox& c) const {
        return b.x <= c.t.x && b.y <= c.t.y && b.z <= c.t.z && t.x >= c.b.x && t.y >= c.b.y && t.z >= c.b.z;
    }
    C3Vector Diagonal() const { return t - b; }
    CAaBox Unite(const CAaBox& c);

    C3Vector b;
    C3Vector t;
};

class CAaSphere {
public:
    CAaSphere() : r(0.0f) {}
    CAaSphere(const C3Vector& c_, float r_) : c(c_), r(r_) {}

    C3Vector c;
    float r;
};

class C4Plane {
public:
    //                  interface
    C4Plane() : n(0.0f, 0.0f, 1.0f), d(0.0f) {}
    C4Plane(const C3Vector& n_, float d_) : n(n_), d(d_) {}

    float DistSigned(const C3Vector& p) const { return C3Vector::Dot(n, p) + d; }
    C4Plane operator-() const { return C4Plane(-n, -d); }

    C3Vector n;
    float d;
};

class CFacet {
public:
    //                  interface
    CFacet() = default;  // the plane z = 0 and three zero vertices
    explicit CFacet(float v);

    void Set(float v);
    void Set(const C3Vector& p0, const C3Vector& p1, const C3Vector& p2);

    C4Plane plane;
    C3Vector vertices[3];
};

class C3Ray {
public:
    C3Ray() = default;
    C3Ray(const C3Vector& origin_, const C3Vector& dir_) : origin(origin_), dir(dir_) {}

    C3Vector Point(float t) const { return origin + dir * t; }

    C3Vector origin;
    C3Vector dir;
};

class C3Segment {
public:
    C3Segment() = default;
    C3Segment(const C3Vector& start_, const C3Vector& end_) : start(start_), end(end_) {}

    C3Vector Direction() const { return end - start; }
    C3Vector Point(float t) const { return start + Direction() * t; }

    C3Vector start;
    C3Vector end;
};

// The empty polymorphic base of the library's heap objects.
class CEntity {
public:
    virtual ~CEntity() {}
};

static_assert(sizeof(CAaBox) == 24 && sizeof(CAaSphere) == 16);
static_assert(sizeof(C4Plane) == 16 && sizeof(CFacet) == 52);
static_assert(sizeof(C3Ray) == 24 && sizeof(C3Segment) == 24);

// ---------------------------------------------------------------------------

/// b = Min of the minima, t = Max of the maxima.
inline CAaBox CAaBox::Union(const CAaBox& a, const CAaBox& c) {
    return CAaBox(C3Vector::Min(a.b, c.b), C3Vector::Max(a.t, c.t));
}

/// This becomes the union with c; returns the new value.
inline CAaBox CAaBox::Unite(const CAaBox& c) {
    *this = Union(*this, c);
    return *this;
}

/// Three vertices (v, v, v) on the plane z = v.
inline CFacet::CFacet(float v) { Set(v); }

inline void CFacet::Set(float v) {
    plane = C4Plane(C3Vector(0.0f, 0.0f, 1.0f), -v);
    vertices[0] = vertices[1] = vertices[2] = C3Vector(v);
}

}  // namespace NVeltrax

#endif
