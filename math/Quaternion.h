#ifndef MATH_QUATERNION_H
#define MATH_QUATERNION_H

// Rotations as unit quaternions (x, y, z the vector part, w the scalar part).
// A rotation by θ about the unit axis n is (n·sin(θ/2), cos(θ/2)); q and -q
// are the same rotation. The matrix of q rotates row vectors (p × matrix), in
// the convention of Matrix.h. C4QuaternionCompressed is the 64-bit form in
// which animation keys keep their rotations.

#include <cstdint>

#include "math/Matrix.h"

namespace NVeltrax {

class C4Quaternion : public C4Vector {
public:
    //                  interface
    C4Quaternion() : C4Vector(0.0f, 0.0f, 0.0f, 1.0f) {}
    C4Quaternion(float x_, float y_, float z_, float w_) : C4Vector(x_, y_, z_, w_) {}

    static C4Quaternion FromAngleAxis(float angle, const C3Vector& axis);
    static C4Quaternion Slerp(float t, const C4Quaternion& a, const C4Quaternion& b);
    static C4Quaternion Squad(float t, const C4Quaternion& q0, const C4Quaternion& q1, const C4Quaternion& q2,
                              const C4Quaternion& q3);

    operator C33Matrix() const;
    void FromRotationMatrix(const C33Matrix& m);
    void FromRotationMatrixInv(const C33Matrix& m);
};

// Hamilton product: the matrix of a × b is matrix(b) × matrix(a).
C4Quaternion operator*(const C4Quaternion& a, const C4Quaternion& b);
C4Quaternion operator*(const C4Quaternion& q, float s);
// matrix(q) × p in the column form: rotates p by the inverse of q.
C3Vector operator*(const C4Quaternion& q, const C3Vector& p);

// V = x (22 bits, / 2^21) << 42 | y (21 bits, / 2^20) << 21 | z (21 bits, / 2^20),
// kept as two words, the high one first; w is rebuilt and never negative.
class C4QuaternionCompressed {
public:
    //                  interface
    C4QuaternionCompressed() : m_hi(0), m_lo(0) {}
    C4QuaternionCompressed(uint32_t hi, uint32_t lo) : m_hi(hi), m_lo(lo) {}
    C4QuaternionCompressed(const C4Quaternion& q);

    static C4Quaternion Slerp(float t, const C4QuaternionCompressed& a, const C4QuaternionCompressed& b);
    static C4Quaternion Squad(float t, const C4QuaternionCompressed& q0, const C4QuaternionCompressed& q1,
                              const C4QuaternionCompressed& q2, const C4QuaternionCompressed& q3);

    uint64_t Value() const { return (uint64_t(m_hi) << 32) | m_lo; }
    uint32_t High() const { return m_hi; }
    uint32_t Low() const { return m_lo; }
    operator C4Quaternion() const;

private:
    uint32_t m_hi;
    uint32_t m_lo;
};

static_assert(sizeof(C4Quaternion) == 16 && sizeof(C4QuaternionCompressed) == 8);

// ---------------------------------------------------------------------------

inline C4Quaternion operator*(const C4Quaternion& a, const C4Quaternion& b) {
    return C4Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline C4Quaternion operator*(const C4Quaternion& q, float s) {
    return C4Quaternion(q.x * s, q.y * s, q.z * s, q.w * s);
}

inline C3Vector operator*(const C4Quaternion& q, const C3Vector& p) { return C33Matrix(q) * p; }

/// The rotation matrix of a unit quaternion, for row vectors.
inline C4Quaternion::operator C33Matrix() const {
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float xw = x * w, yw = y * w, zw = z * w;
    return C33Matrix(1.0f - 2.0f * yy - 2.0f * zz, 2.0f * xy + 2.0f * zw, 2.0f * xz - 2.0f * yw, 2.0f * xy - 2.0f * zw,
                     1.0f - 2.0f * xx - 2.0f * zz, 2.0f * yz + 2.0f * xw, 2.0f * xz + 2.0f * yw, 2.0f * yz - 2.0f * xw,
                     1.0f - 2.0f * xx - 2.0f * yy);
}

}  // namespace NVeltrax

#endif
