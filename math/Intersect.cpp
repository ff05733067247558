#include "math/Intersect.h"

#include <cmath>

namespace NVeltrax {

namespace {

// For each projection axis the two coordinates that remain (u, v).
const C2iVector* ProjectionTable() {
    static const C2iVector* s_table = [] {
        static C2iVector table[3];
        table[0].x = 1;
        table[0].y = 2;
        table[1].x = 2;
        table[1].y = 0;
        table[2].x = 0;
        table[2].y = 1;
        return table;
    }();
    return s_table;
}

float Coord(const C3Vector& p, int32_t axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// The ray against the indexed triangle P0 P1 P2 (Moeller-Trumbore).
bool RayTriangle(const C3Ray& ray, const C3Vector& p0, const C3Vector& p1, const C3Vector& p2, float* t,
                 C2Vector* barycentric, float epsilon) {
    C3Vector e1 = p1 - p0;
    C3Vector e2 = p2 - p0;
    C3Vector p = C3Vector::Cross(ray.dir, e2);
    float det = C3Vector::Dot(e1, p);
    if (det > -1e-6f && det < 1e-6f) {
        return false;
    }
    C3Vector s = ray.origin - p0;
    float u = C3Vector::Dot(s, p) / det;
    if (u < -epsilon || u > 1.0f + epsilon) {
        return false;
    }
    C3Vector q = C3Vector::Cross(s, e1);
    float v = C3Vector::Dot(ray.dir, q) / det;
    if (v < -epsilon || u + v > 1.0f + epsilon) {
        return false;
    }
    if (t) {
        *t = C3Vector::Dot(e2, q) / det;
    }
    if (barycentric) {
        *barycentric = C2Vector(u, v);
    }
    return true;
}

}  // namespace

/// A ray not parallel to the plane always hits it, also behind its origin
/// (negative t); a parallel one hits only when its origin lies on it (t = 0).
bool Intersect(const C3Ray& ray, const C4Plane& plane, float* t, C3Vector* point, float epsilon) {
    float denom = C3Vector::Dot(plane.n, ray.dir);
    if (std::fabs(denom) < 0.0001f) {
        if (std::fabs(plane.DistSigned(ray.origin)) < epsilon) {
            if (t) {
                *t = 0.0f;
            }
            if (point) {
                *point = ray.origin;
            }
            return true;
        }
        return false;
    }
    if (t || point) {
        float dist = plane.DistSigned(ray.origin);
        float tt = std::fabs(dist) < epsilon ? 0.0f : -dist / denom;
        if (t) {
            *t = tt;
        }
        if (point) {
            *point = ray.origin + ray.dir * tt;
        }
    }
    return true;
}

/// The ray against the facet's plane, then the hit point against its
/// triangle projected along the major axis of the normal.
bool Intersect(const C3Ray& ray, const CFacet& facet, float* t, C3Vector* point, float epsilon) {
    float tt = 0.0f;
    C3Vector hit;
    if (!Intersect(ray, facet.plane, &tt, &hit, epsilon)) {
        return false;
    }
    if (!Intersect(hit, facet.vertices, 3, facet.plane.n.MajorAxis())) {
        return false;
    }
    if (t) {
        *t = tt;
    }
    if (point) {
        *point = hit;
    }
    return true;
}

/// Crossings test of the point against the polygon projected along `axis`;
/// a vertex level with the point counts as above it.
bool Intersect(const C3Vector& point, const C3Vector* polygon, uint32_t count, C3Vector::EAxis axis) {
    QASSERT(axis <= C3Vector::C3AXIS_Z);
    if (count == 0) {
        return false;
    }
    const C2iVector uv = ProjectionTable()[axis];
    float pu = Coord(point, uv.x);
    float pv = Coord(point, uv.y);
    const C3Vector* prev = &polygon[count - 1];
    bool prevFlag = Coord(*prev, uv.y) >= pv;
    bool inside = false;
    for (uint32_t i = 0; i < count; ++i) {
        const C3Vector& cur = polygon[i];
        float cu = Coord(cur, uv.x);
        float cv = Coord(cur, uv.y);
        bool flag = cv >= pv;
        if (flag != prevFlag) {
            float prevU = Coord(*prev, uv.x);
            float prevV = Coord(*prev, uv.y);
            bool right = (cv - pv) * (prevU - cu) >= (cu - pu) * (prevV - cv);
            if (right == flag) {
                inside = !inside;
            }
        }
        prev = &cur;
        prevFlag = flag;
    }
    return inside;
}

/// The ray against the triangle of the first three 16-bit indices.
bool Intersect(const C3Ray& ray, const C3Vector* verts, const uint16_t* indices, float* t, C2Vector* barycentric,
               float epsilon) {
    QASSERT(verts);
    return RayTriangle(ray, verts[indices[0]], verts[indices[1]], verts[indices[2]], t, barycentric, epsilon);
}

/// The ray against the triangle of the first three 32-bit indices.
bool Intersect(const C3Ray& ray, const C3Vector* verts, const uint32_t* indices, float* t, C2Vector* barycentric,
               float epsilon) {
    QASSERT(verts);
    return RayTriangle(ray, verts[indices[0]], verts[indices[1]], verts[indices[2]], t, barycentric, epsilon);
}

/// Box against circle over x and y; `mode` says which of them are solid.
bool Intersect2d(const CAaBox& box, const CAaSphere& sphere, SolidIntersect mode) {
    const float c[2] = {sphere.c.x, sphere.c.y};
    const float lo[2] = {box.b.x, box.b.y};
    const float hi[2] = {box.t.x, box.t.y};
    float r = sphere.r;
    float r2 = r * r;
    float dmin = 0.0f;
    float dmax = 0.0f;
    bool face = false;
    for (int i = 0; i < 2; ++i) {
        float toLo = (c[i] - lo[i]) * (c[i] - lo[i]);
        float toHi = (c[i] - hi[i]) * (c[i] - hi[i]);
        bool outside = false;
        if (c[i] < lo[i]) {
            dmin += toLo;
            outside = true;
        } else if (c[i] > hi[i]) {
            dmin += toHi;
            outside = true;
        }
        dmax += toLo > toHi ? toLo : toHi;
        if (mode == SolidIntersect_HollowBoxSolidCircle) {
            if (outside || c[i] - lo[i] <= r || hi[i] - c[i] <= r) {
                face = true;
            }
        } else if (mode == SolidIntersect_HollowBoxHollowCircle) {
            if (outside || (toLo < toHi ? toLo : toHi) <= r2) {
                face = true;
            }
        }
    }
    switch (mode) {
        case SolidIntersect_SolidBoxSolidCircle: return r2 >= dmin;
        case SolidIntersect_HollowBoxSolidCircle: return face && r2 >= dmin;
        case SolidIntersect_SolidBoxHollowCircle: return dmin <= r2 && r2 <= dmax;
        case SolidIntersect_HollowBoxHollowCircle: return face && dmin <= r2 && r2 <= dmax;
    }
    QMATH_ASSERT(false, "unknown SolidIntersect mode");
    return false;
}

namespace {

void TransformBox(const float m[3][3], const C3Vector& translation, const CAaBox& in, CAaBox& out) {
    const float lo[3] = {in.b.x, in.b.y, in.b.z};
    const float hi[3] = {in.t.x, in.t.y, in.t.z};
    float outLo[3] = {translation.x, translation.y, translation.z};
    float outHi[3] = {translation.x, translation.y, translation.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float a = m[j][i] * lo[j];
            float b = m[j][i] * hi[j];
            outLo[i] += a < b ? a : b;
            outHi[i] += a < b ? b : a;
        }
    }
    out = CAaBox(C3Vector(outLo[0], outLo[1], outLo[2]), C3Vector(outHi[0], outHi[1], outHi[2]));
}

}  // namespace

/// The tight axis-aligned box around the box transformed by m.
void CWorldMath::TransformAABox(const C44Matrix& m, const CAaBox& in, CAaBox& out) {
    const float r[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    TransformBox(r, C3Vector(m.m30, m.m31, m.m32), in, out);
}

/// The same without translation.
void CWorldMath::TransformAABox(const C33Matrix& m, const CAaBox& in, CAaBox& out) {
    const float r[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    TransformBox(r, C3Vector(), in, out);
}

/// Whether the segment from start to end meets the box: at once when the
/// start lies inside (faces included); otherwise through the entry face of
/// the largest entry fraction, within 1e-5 on the other two axes.
bool CWorldMath::VectorIntersectAABox2(const CAaBox& box, const C3Vector& start, const C3Vector& end) {
    const float s[3] = {start.x, start.y, start.z};
    const float e[3] = {end.x, end.y, end.z};
    const float lo[3] = {box.b.x, box.b.y, box.b.z};
    const float hi[3] = {box.t.x, box.t.y, box.t.z};
    float dir[3];
    float cand[3] = {-1.0f, -1.0f, -1.0f};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        dir[i] = e[i] - s[i];
        if (s[i] < lo[i]) {
            if (e[i] < lo[i]) {
                return false;
            }
            inside = false;
            if (dir[i] != 0.0f) {
                cand[i] = (lo[i] - s[i]) / dir[i];
            }
        } else if (s[i] > hi[i]) {
            if (e[i] > hi[i]) {
                return false;
            }
            inside = false;
            if (dir[i] != 0.0f) {
                cand[i] = (hi[i] - s[i]) / dir[i];
            }
        }
    }
    if (inside) {
        return true;
    }
    int plane = 0;
    for (int i = 1; i < 3; ++i) {
        if (cand[i] > cand[plane]) {
            plane = i;
        }
    }
    if (std::signbit(cand[plane])) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (i == plane) {
            continue;
        }
        float coord = s[i] + cand[plane] * dir[i];
        if (coord < lo[i] - 1e-5f || coord > hi[i] + 1e-5f) {
            return false;
        }
    }
    return true;
}

}  // namespace NVeltrax
