// Graphics utilities: ray tests, projection, view and frustum utilities.

#include "textures/GxuUtil.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A fatal application error of the utilities; if the report returns the
// caller sets last error 87 and gives up.
bool Require(bool ok, const char* text, int line) {
    if (!ok) {
        QErrArgFatal("Gxu", line, text);
    }
    return ok;
}

// Reciprocal square root refined by one Newton step, y (1.5 - 0.5 x y^2).
float RefinedRsqrt(float x) {
    float y = 1.0f / std::sqrt(x);
    return y * (1.5f - 0.5f * x * y * y);
}

float Dot(const C3Vector& a, const C3Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

C3Vector Cross(const C3Vector& a, const C3Vector& b) {
    return C3Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

bool IsUnitVector(const C3Vector& v) { return std::fabs(Dot(v, v) - 1.0f) < 0.0009765625f; }

C4Vector Column(const C44Matrix& m, int k) {
    const float* f = &m.m00;
    return C4Vector(f[k], f[4 + k], f[8 + k], f[12 + k]);
}

}  // namespace

/// Two-sided ray-triangle test; distance is +infinity without a hit and may
/// be negative for a hit behind the origin.
int GxuTestRayAndTriangle(const C3Vector& origin, const C3Vector& direction, const C3Vector& a, const C3Vector& b,
                          const C3Vector& c, float& distance) {
    distance = INFINITY;
    if (!Require(IsUnitVector(direction), "IsUnitVector(rayDirection)", __LINE__)) {
        return 0;
    }
    C3Vector e1 = b - a;
    C3Vector e2 = c - a;
    C3Vector p = Cross(direction, e2);
    float det = Dot(e1, p);
    if (std::fabs(det) < 2.384185791015625e-07f) {
        return 0;
    }
    C3Vector s = origin - a;
    float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) {
        return 0;
    }
    C3Vector q = Cross(s, e1);
    float v = Dot(direction, q) / det;
    if (v < 0.0f || u + v > 1.0f) {
        return 0;
    }
    distance = Dot(e2, q) / det;
    return 1;
}

/// Nearest hit in front of the origin among the triangles of a skinned mesh.
int GxuTestRayAndMesh(const C3Vector& origin, const C3Vector& direction, const uint8_t* boneIndices,
                      uint32_t boneIndexStride, const uint8_t* boneWeights, uint32_t boneWeightStride,
                      const C44Matrix* bones, uint32_t boneCount, uint32_t posCount, const C3Vector* pos,
                      uint32_t posStride, EGxPrim primType, uint32_t indexCount, const uint16_t* indices,
                      float& distance, uint32_t& triangle) {
    static TQGrowableArray<C3Vector> s_skinned;
    distance = INFINITY;
    triangle = 0;
    if (!Require(boneIndices, "boneIndices", __LINE__) || !Require(boneWeights, "boneWeights", __LINE__) ||
        !Require(bones, "bones", __LINE__) ||
        !Require(IsUnitVector(direction), "IsUnitVector(rayDirection)", __LINE__) ||
        !Require(posCount, "posCount", __LINE__) || !Require(pos, "pos", __LINE__) ||
        !Require(primType == GxPrim_Triangles || primType == GxPrim_TriangleStrip || primType == GxPrim_TriangleFan,
                 "primType == GxPrim_Triangles || primType == GxPrim_TriangleStrip || "
                 "primType == GxPrim_TriangleFan",
                 __LINE__) ||
        !Require(indexCount >= 3, "indexCount >= 3", __LINE__) || !Require(indices, "indices", __LINE__)) {
        return 0;
    }
    if (s_skinned.Count() < posCount) {
        s_skinned.SetCount(posCount);
    }
    C3Vector* skinned = s_skinned.Ptr();
    const uint8_t* posBytes = reinterpret_cast<const uint8_t*>(pos);
    for (uint32_t i = 0; i < posCount; ++i) {
        C3Vector p;
        std::memcpy(&p, posBytes + size_t(i) * posStride, sizeof p);
        const uint8_t* bi = boneIndices + size_t(i) * boneIndexStride;
        const uint8_t* bw = boneWeights + size_t(i) * boneWeightStride;
        C3Vector sum;
        for (int k = 0; k < 4; ++k) {
            if (k > 0 && bw[k] == 0) {
                break;
            }
            // Bone numbers come from model data: one outside the palette adds nothing.
            if (bi[k] >= boneCount) {
                continue;
            }
            sum += (p * bones[bi[k]]) * float(bw[k]);
        }
        skinned[i] = sum * 0.003921569f;
    }
    uint32_t triangles = primType == GxPrim_Triangles ? indexCount / 3 : indexCount - 2;
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t i0, i1, i2;
        if (primType == GxPrim_Triangles) {
            i0 = 3 * t;
            i1 = 3 * t + 1;
            i2 = 3 * t + 2;
        } else if (primType == GxPrim_TriangleStrip) {
            i0 = t;
            i1 = t + 1;
            i2 = t + 2;
        } else {
            i0 = 0;
            i1 = t + 1;
            i2 = t + 2;
        }
        uint32_t v[3] = {indices[i0], indices[i1], indices[i2]};
        bool inRange = true;
        for (uint32_t idx : v) {
            if (idx >= posCount) {
                QErrDisplayErrorFmt(QERR_INDEX_RANGE, __FILE__, __LINE__, true, 0,
                                    "index (0x%08X), array size (0x%08X)", idx, posCount);
                inRange = false;
            }
        }
        if (!inRange) {
            continue;
        }
        float d = INFINITY;
        if (GxuTestRayAndTriangle(origin, direction, skinned[v[0]], skinned[v[1]], skinned[v[2]], d) && d >= 0.0f &&
            d < distance) {
            distance = d;
            triangle = t;
        }
    }
    return std::isinf(distance) ? 0 : 1;
}

/// A perspective projection (clip depth -w to w); 0 with the matrix untouched
/// when the field of view, aspect or depth range is unusable. A near plane of
/// 0 is refused: it would make the scale entries NaN.
int GxuXformCreateProjection(float fovyInRadians, float aspect, float minZ, float maxZ, C44Matrix& matrix) {
    if (!Require(fovyInRadians > 0.0f && fovyInRadians < kPi, "fovyInRadians > 0.0f && fovyInRadians < PI", __LINE__) ||
        !Require(aspect > 0.0f, "aspect > 0.0f", __LINE__) || !Require(minZ < maxZ, "minZ < maxZ", __LINE__) ||
        !Require(minZ > 0.0f, "minZ > 0.0f", __LINE__)) {
        return 0;
    }
    float t = std::tan(0.5f * fovyInRadians * RefinedRsqrt(1.0f + aspect * aspect));
    float n = minZ;
    float f = maxZ;
    matrix = C44Matrix(n / (n * t * aspect), 0, 0, 0, 0, n / (n * t), 0, 0, 0, 0, (f + n) / (f - n), 1, 0, 0,
                       -2.0f * f * n / (f - n), 0);
    return 1;
}

/// A view matrix from eye towards target; 0 (matrix left identity) for a
/// degenerate direction or up vector.
int GxuXformCreateLookAtSgCompat(const C3Vector& eye, const C3Vector& target, const C3Vector& up, C44Matrix& matrix) {
    matrix = C44Matrix();
    C3Vector z = target - eye;
    if (!Require(Dot(z, z) >= 0.01f, "zv.SquaredMag() >= 0.01f", __LINE__) ||
        !Require(Dot(up, up) >= 0.01f, "up.SquaredMag() >= 0.01f", __LINE__)) {
        return 0;
    }
    C3Vector x = Cross(z, up);
    if (!Require(Dot(x, x) > 1.19209290e-07f, "up is not parallel to the view direction", __LINE__)) {
        return 0;
    }
    z.Normalize();
    x = Cross(z, up);
    x.Normalize();
    C3Vector y = Cross(x, z);
    y.Normalize();
    matrix =
        C44Matrix(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(eye, x), -Dot(eye, y), -Dot(eye, z), 1);
    return 1;
}

/// The eight world-space corners, near plane (0-3) then far plane (4-7).
void GxuXformCalcFrustumCorners(const C44Matrix& view, const C44Matrix& projection, C3Vector corners[8]) {
    static const float kSigns[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                                       {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
    C44Matrix m = projection.Inverse() * view.Inverse();
    bool ortho = std::fabs(projection.m33 - 1.0f) < 2.384185791015625e-07f;
    float wn = -projection.m32 / (1.0f + projection.m22);
    float wf = -projection.m32 / (projection.m22 - 1.0f);
    for (int i = 0; i < 8; ++i) {
        C4Vector row;
        if (ortho) {
            row = C4Vector(kSigns[i][0], kSigns[i][1], kSigns[i][2], 1.0f);
        } else {
            float w = kSigns[i][2] < 0 ? wn : wf;
            row = C4Vector(kSigns[i][0] * w, kSigns[i][1] * w, kSigns[i][2] * w, w);
        }
        C4Vector r = row * m;
        corners[i] = C3Vector(r.x, r.y, r.z);
    }
}

/// The six planes (right, left, top, bottom, far, near), unit normals outward.
void GxuXformCalcFrustumPlanes(const C44Matrix& viewProjection, C4Vector planes[6]) {
    C4Vector c[4] = {Column(viewProjection, 0), Column(viewProjection, 1), Column(viewProjection, 2),
                     Column(viewProjection, 3)};
    for (int k = 0; k < 3; ++k) {
        for (int side = 0; side < 2; ++side) {
            float s = side == 0 ? 1.0f : -1.0f;
            C4Vector p(s * c[k].x - c[3].x, s * c[k].y - c[3].y, s * c[k].z - c[3].z, s * c[k].w - c[3].w);
            float scale = RefinedRsqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            planes[2 * k + side] = C4Vector(p.x * scale, p.y * scale, p.z * scale, p.w * scale);
        }
    }
}

/// 0 as soon as the sphere lies wholly outside one plane, else 1.
int GxuTestSphereAndFrustumPlanes(const C3Vector& center, float radius, const C4Vector planes[6]) {
    for (int i = 0; i < 6; ++i) {
        const C4Vector& p = planes[i];
        if (p.x * center.x + p.y * center.y + p.z * center.z + p.w - radius > 0.0f) {
            return 0;
        }
    }
    return 1;
}
