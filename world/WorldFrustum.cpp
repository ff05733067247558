// The view frustum: planes from a camera or from corners, moving and
// transforming it, and the point, box and transformed-box tests.

#include <cmath>

#include "textures/Textures.h"
#include "world/WorldFrustum.h"

namespace {

bool Normalized(const C3Vector& v, C3Vector* out) {
    float s = v.SquaredMag();
    if (!(s > 1.19209290e-07f * 1.19209290e-07f) || !std::isfinite(s)) {
        return false;
    }
    *out = v * (1.0f / std::sqrt(s));
    return true;
}

}  // namespace

CWFrustum::CWFrustum(const C3Vector& e, const C3Vector& t, const C3Vector& u, float fovDegrees, float a, float n,
                     float f)
    : eye(e), target(t), up(u), fov(fovDegrees), aspect(a), nearDist(n), farDist(f) {
    C44Matrix view, proj;
    GxuXformCreateLookAtSgCompat(eye, target, up, view);
    GxuXformCreateProjection(fovDegrees / 360.0f * 6.2831855f, aspect, nearDist, farDist, proj);
    GxuXformCalcFrustumCorners(view, proj, corners);
    CalcPlanesFromCorners();
}

CWFrustum::CWFrustum(const C3Vector* c) {
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i] = c[i];
    }
    CalcPlanesFromCorners();
}

/// Copies everything but the link.
CWFrustum& CWFrustum::operator=(const CWFrustum& o) {
    if (this != &o) {
        for (uint32_t i = 0; i < 6; ++i) {
            planes[i] = o.planes[i];
        }
        for (uint32_t i = 0; i < 8; ++i) {
            corners[i] = o.corners[i];
        }
        eye = o.eye;
        target = o.target;
        up = o.up;
        fov = o.fov;
        aspect = o.aspect;
        nearDist = o.nearDist;
        farDist = o.farDist;
    }
    return *this;
}

/// The six planes from the corners; a degenerate set keeps the old planes.
bool CWFrustum::CalcPlanesFromCorners() {
    const C3Vector* c = corners;
    struct Def {
        C3Vector a, b;
        const C3Vector* q;
    } defs[5] = {{c[5] - c[1], c[6] - c[1], &c[1]},
                 {c[7] - c[0], c[4] - c[0], &c[0]},
                 {c[4] - c[0], c[5] - c[0], &c[0]},
                 {c[6] - c[3], c[7] - c[3], &c[3]},
                 {c[4] - c[5], c[6] - c[5], &c[5]}};
    C4Plane out[6];
    for (uint32_t i = 0; i < 5; ++i) {
        C3Vector n;
        if (!Normalized(C3Vector::Cross(defs[i].a, defs[i].b), &n)) {
            return false;
        }
        out[i] = C4Plane(n, -C3Vector::Dot(n, *defs[i].q));
    }
    C3Vector nn = -out[4].n;
    out[5] = C4Plane(nn, -C3Vector::Dot(nn, c[2]));
    for (uint32_t i = 0; i < 6; ++i) {
        planes[i] = out[i];
    }
    return true;
}

bool CWFrustum::CalcPlanesFromCorners(const C3Vector* newCorners) {
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i] = newCorners[i];
    }
    return CalcPlanesFromCorners();
}

void CWFrustum::Translate(const C3Vector& v) {
    for (C3Vector& c : corners) {
        c += v;
    }
    eye += v;
    target += v;
    for (C4Plane& p : planes) {
        p.d -= C3Vector::Dot(p.n, v);
    }
}

void CWFrustum::Transform(const C44Matrix& m) {
    for (C3Vector& c : corners) {
        c = c * m;
    }
    CalcPlanesFromCorners();
    eye = eye * m;
    target = target * m;
}

/// Corner sub; an index of 8 or more gives corner 0.
const C3Vector& CWFrustum::Corner(uint32_t sub) const { return corners[sub < 8 ? sub : 0]; }

/// The planes the point lies outside of, bit i for plane i.
void CWFrustum::Cull(const C3Vector& p, uint32_t& mask) const {
    mask = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        if (planes[i].DistSigned(p) < WFRUSTUM_TOLERANCE) {
            mask |= 1u << i;
        }
    }
}

/// 0 when the box lies wholly outside one plane, 3 otherwise.
int CWFrustum::Cull(const CAaBox& box) const {
    for (const C4Plane& p : planes) {
        C3Vector v(std::signbit(p.n.x) ? box.b.x : box.t.x, std::signbit(p.n.y) ? box.b.y : box.t.y,
                   std::signbit(p.n.z) ? box.b.z : box.t.z);
        if (p.DistSigned(v) < WFRUSTUM_TOLERANCE) {
            return 0;
        }
    }
    return 3;
}

int CWFrustum::Cull(const CAaBox& box, const C33Matrix& r, const C3Vector& t) const {
    for (const C4Plane& p : planes) {
        // The normal in object space: n times the transpose of the rotation.
        C3Vector n(C3Vector::Dot(p.n, r.Row0()), C3Vector::Dot(p.n, r.Row1()), C3Vector::Dot(p.n, r.Row2()));
        C3Vector v(std::signbit(n.x) ? box.b.x : box.t.x, std::signbit(n.y) ? box.b.y : box.t.y,
                   std::signbit(n.z) ? box.b.z : box.t.z);
        C3Vector w = r.Row0() * v.x + r.Row1() * v.y + r.Row2() * v.z + t;
        if (p.DistSigned(w) < WFRUSTUM_TOLERANCE) {
            return 0;
        }
    }
    return 3;
}

/// True when the sphere lies wholly outside one plane.
bool CWFrustum::CullSphere(const C3Vector& center, float radius) const {
    for (const C4Plane& p : planes) {
        if (p.DistSigned(center) < -radius) {
            return true;
        }
    }
    return false;
}
