#include "math/Matrix.h"

#include <cmath>

#include "math/Quaternion.h"

namespace NVeltrax {

namespace {

// The 3x3 rotation by `angle` about `axis` (normalised first unless the
// unit-axis flag is set; either way it must then have unit length).
C33Matrix RotationPart(float angle, const C3Vector& axis, bool unitAxis) {
    C3Vector axis_ = axis;
    if (!unitAxis) {
        float len = axis_.Mag();
        CMath::checknorm_(len);
        axis_ *= 1.0f / len;
    }
    QASSERT(CMath::fequal_(axis_.Mag(), 1.0f));
    float sn = float(std::sin(double(angle)));
    float cs = float(std::cos(double(angle)));
    float t = 1.0f - cs;
    float x = axis_.x, y = axis_.y, z = axis_.z;
    return C33Matrix(t * x * x + cs, t * x * y + z * sn, t * x * z - y * sn, t * x * y - z * sn, t * y * y + cs,
                     t * y * z + x * sn, t * x * z + y * sn, t * y * z - x * sn, t * z * z + cs);
}

C44Matrix Expand(const C33Matrix& r) {
    return C44Matrix(r.m00, r.m01, r.m02, 0.0f, r.m10, r.m11, r.m12, 0.0f, r.m20, r.m21, r.m22, 0.0f, 0.0f, 0.0f, 0.0f,
                     1.0f);
}

// The affine inverse with the 3x3 part `s` (already inverted): the
// translation row becomes (-t) × s and column 3 (0, 0, 0, 1).
C44Matrix WithInverseTranslation(const C44Matrix& a, const C33Matrix& s) {
    C3Vector t = C3Vector(-a.m30, -a.m31, -a.m32) * s;
    return C44Matrix(s.m00, s.m01, s.m02, 0.0f, s.m10, s.m11, s.m12, 0.0f, s.m20, s.m21, s.m22, 0.0f, t.x, t.y, t.z,
                     1.0f);
}

}  // namespace

// ---- C33Matrix -------------------------------------------------------------

C33Matrix operator*(const C33Matrix& a, const C33Matrix& b) {
    return C33Matrix(a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20, a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
                     a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22, a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
                     a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21, a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
                     a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20, a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
                     a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22);
}

C33Matrix operator+(const C33Matrix& a, const C33Matrix& b) {
    return C33Matrix(a.m00 + b.m00, a.m01 + b.m01, a.m02 + b.m02, a.m10 + b.m10, a.m11 + b.m11, a.m12 + b.m12,
                     a.m20 + b.m20, a.m21 + b.m21, a.m22 + b.m22);
}

C33Matrix operator*(const C33Matrix& a, float s) {
    return C33Matrix(a.m00 * s, a.m01 * s, a.m02 * s, a.m10 * s, a.m11 * s, a.m12 * s, a.m20 * s, a.m21 * s, a.m22 * s);
}

C33Matrix operator/(const C33Matrix& a, float s) {
    return C33Matrix(a.m00 / s, a.m01 / s, a.m02 / s, a.m10 / s, a.m11 / s, a.m12 / s, a.m20 / s, a.m21 / s, a.m22 / s);
}

/// The rotation by `angle` about `axis`; see RotationPart for the axis rules.
C33Matrix C33Matrix::Rotation(float angle, const C3Vector& axis, bool unitAxis) {
    return RotationPart(angle, axis, unitAxis);
}

/// Rx(c) × Ry(b) × Rz(a): a point turns about x by c, then y by b, then z by a.
C33Matrix C33Matrix::FromEulerAnglesZYX(float a, float b, float c) {
    C3Vector ex(1.0f, 0.0f, 0.0f), ey(0.0f, 1.0f, 0.0f), ez(0.0f, 0.0f, 1.0f);
    return RotationPart(c, ex, true) * RotationPart(b, ey, true) * RotationPart(a, ez, true);
}

C33Matrix C33Matrix::Transpose() const { return C33Matrix(m00, m10, m20, m01, m11, m21, m02, m12, m22); }

float C33Matrix::Determinant() const {
    return m00 * (m11 * m22 - m12 * m21) + m01 * (m12 * m20 - m10 * m22) + m02 * (m10 * m21 - m11 * m20);
}

/// The transpose of the cofactor matrix: A × Adjoint = det·I.
C33Matrix C33Matrix::Adjoint() const {
    return C33Matrix(m11 * m22 - m12 * m21, m02 * m21 - m01 * m22, m01 * m12 - m02 * m11, m12 * m20 - m10 * m22,
                     m00 * m22 - m02 * m20, m02 * m10 - m00 * m12, m10 * m21 - m11 * m20, m01 * m20 - m00 * m21,
                     m00 * m11 - m01 * m10);
}

/// Adjoint × (1/det); det within 2^-22 of zero is a failed assertion.
C33Matrix C33Matrix::Inverse(float det) const {
    QASSERT(CMath::fequal_(det, 0.0f) == false);
    return Adjoint() * (1.0f / det);
}

C33Matrix C33Matrix::Inverse() const { return Inverse(Determinant()); }

/// A becomes Rotation × A: the rotation applies before the existing transform.
void C33Matrix::Rotate(float angle, const C3Vector& axis, bool unitAxis) {
    *this = RotationPart(angle, axis, unitAxis) * *this;
}

void C33Matrix::Scale(const C3Vector& p) { Scale(p.x, p.y, p.z); }

/// Row 0 times sx, row 1 times sy, row 2 times sz.
void C33Matrix::Scale(float sx, float sy, float sz) {
    m00 *= sx;
    m01 *= sx;
    m02 *= sx;
    m10 *= sy;
    m11 *= sy;
    m12 *= sy;
    m20 *= sz;
    m21 *= sz;
    m22 *= sz;
}

/// 2-D: the translation row gains u.x·row 0 + u.y·row 1 (columns 0-1).
void C33Matrix::Translate(const C2Vector& u) {
    m20 += u.x * m00 + u.y * m10;
    m21 += u.x * m01 + u.y * m11;
}

/// 2-D: row 0 times u.x and row 1 times u.y (columns 0-1).
void C33Matrix::Scale(const C2Vector& u) {
    m00 *= u.x;
    m01 *= u.x;
    m10 *= u.y;
    m11 *= u.y;
}

// ---- C34Matrix -------------------------------------------------------------

/// The product of two affine transforms (their fourth columns taken as 0, 0, 0, 1).
C34Matrix operator*(const C34Matrix& a, const C34Matrix& b) {
    return C34Matrix(
        a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20, a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
        a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22, a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
        a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21, a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
        a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20, a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
        a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22, a.m30 * b.m00 + a.m31 * b.m10 + a.m32 * b.m20 + b.m30,
        a.m30 * b.m01 + a.m31 * b.m11 + a.m32 * b.m21 + b.m31, a.m30 * b.m02 + a.m31 * b.m12 + a.m32 * b.m22 + b.m32);
}

/// The rotation in rows 0-2, a zero translation.
C34Matrix C34Matrix::Rotation(float angle, const C3Vector& axis, bool unitAxis) {
    C33Matrix r = RotationPart(angle, axis, unitAxis);
    return C34Matrix(r.m00, r.m01, r.m02, r.m10, r.m11, r.m12, r.m20, r.m21, r.m22, 0.0f, 0.0f, 0.0f);
}

/// The translation row gains t.x·row 0 + t.y·row 1 + t.z·row 2.
void C34Matrix::Translate(const C3Vector& t) {
    m30 += t.x * m00 + t.y * m10 + t.z * m20;
    m31 += t.x * m01 + t.y * m11 + t.z * m21;
    m32 += t.x * m02 + t.y * m12 + t.z * m22;
}

/// A becomes Rotation × A.
void C34Matrix::Rotate(float angle, const C3Vector& axis, bool unitAxis) {
    *this = Rotation(angle, axis, unitAxis) * *this;
}

// ---- C44Matrix -------------------------------------------------------------

C44Matrix operator+(const C44Matrix& a, const C44Matrix& b) {
    C44Matrix r = a;
    r += b;
    return r;
}

C44Matrix& C44Matrix::operator+=(const C44Matrix& b) {
    m00 += b.m00;
    m01 += b.m01;
    m02 += b.m02;
    m03 += b.m03;
    m10 += b.m10;
    m11 += b.m11;
    m12 += b.m12;
    m13 += b.m13;
    m20 += b.m20;
    m21 += b.m21;
    m22 += b.m22;
    m23 += b.m23;
    m30 += b.m30;
    m31 += b.m31;
    m32 += b.m32;
    m33 += b.m33;
    return *this;
}

C44Matrix operator*(float s, const C44Matrix& a) { return a * s; }

C44Matrix operator*(const C44Matrix& a, float s) {
    return C44Matrix(a.m00 * s, a.m01 * s, a.m02 * s, a.m03 * s, a.m10 * s, a.m11 * s, a.m12 * s, a.m13 * s, a.m20 * s,
                     a.m21 * s, a.m22 * s, a.m23 * s, a.m30 * s, a.m31 * s, a.m32 * s, a.m33 * s);
}

/// True when any element compares unequal (a NaN element always does).
bool operator!=(const C44Matrix& a, const C44Matrix& b) {
    return a.m00 != b.m00 || a.m01 != b.m01 || a.m02 != b.m02 || a.m03 != b.m03 || a.m10 != b.m10 || a.m11 != b.m11 ||
           a.m12 != b.m12 || a.m13 != b.m13 || a.m20 != b.m20 || a.m21 != b.m21 || a.m22 != b.m22 || a.m23 != b.m23 ||
           a.m30 != b.m30 || a.m31 != b.m31 || a.m32 != b.m32 || a.m33 != b.m33;
}

/// The rotation in the 3x3 part, (0, 0, 0, 1) as row 3.
C44Matrix C44Matrix::Rotation(float angle, const C3Vector& axis, bool unitAxis) {
    return Expand(RotationPart(angle, axis, unitAxis));
}

/// A becomes Rotation × A: the rotation applies before the existing transform.
void C44Matrix::Rotate(float angle, const C3Vector& axis, bool unitAxis) {
    *this = Rotation(angle, axis, unitAxis) * *this;
}

/// A becomes R × A with R the quaternion's rotation.
void C44Matrix::Rotate(const C4Quaternion& q) { *this = Expand(C33Matrix(q)) * *this; }

float C44Matrix::Determinant() const {
    float s0 = m00 * m11 - m10 * m01, s1 = m00 * m12 - m10 * m02, s2 = m00 * m13 - m10 * m03;
    float s3 = m01 * m12 - m11 * m02, s4 = m01 * m13 - m11 * m03, s5 = m02 * m13 - m12 * m03;
    float c5 = m22 * m33 - m32 * m23, c4 = m21 * m33 - m31 * m23, c3 = m21 * m32 - m31 * m22;
    float c2 = m20 * m33 - m30 * m23, c1 = m20 * m32 - m30 * m22, c0 = m20 * m31 - m30 * m21;
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

/// The transpose of the cofactor matrix: A × Adjoint = det·I.
C44Matrix C44Matrix::Adjoint() const {
    float s0 = m00 * m11 - m10 * m01, s1 = m00 * m12 - m10 * m02, s2 = m00 * m13 - m10 * m03;
    float s3 = m01 * m12 - m11 * m02, s4 = m01 * m13 - m11 * m03, s5 = m02 * m13 - m12 * m03;
    float c5 = m22 * m33 - m32 * m23, c4 = m21 * m33 - m31 * m23, c3 = m21 * m32 - m31 * m22;
    float c2 = m20 * m33 - m30 * m23, c1 = m20 * m32 - m30 * m22, c0 = m20 * m31 - m30 * m21;
    return C44Matrix(m11 * c5 - m12 * c4 + m13 * c3, -m01 * c5 + m02 * c4 - m03 * c3, m31 * s5 - m32 * s4 + m33 * s3,
                     -m21 * s5 + m22 * s4 - m23 * s3, -m10 * c5 + m12 * c2 - m13 * c1, m00 * c5 - m02 * c2 + m03 * c1,
                     -m30 * s5 + m32 * s2 - m33 * s1, m20 * s5 - m22 * s2 + m23 * s1, m10 * c4 - m11 * c2 + m13 * c0,
                     -m00 * c4 + m01 * c2 - m03 * c0, m30 * s4 - m31 * s2 + m33 * s0, -m20 * s4 + m21 * s2 - m23 * s0,
                     -m10 * c3 + m11 * c1 - m12 * c0, m00 * c3 - m01 * c1 + m02 * c0, -m30 * s3 + m31 * s1 - m32 * s0,
                     m20 * s3 - m21 * s1 + m22 * s0);
}

/// Adjoint × (1/det); det within 2^-22 of zero is a failed assertion.
C44Matrix C44Matrix::Inverse(float det) const {
    QASSERT(CMath::fequal_(det, 0.0f) == false);
    return Adjoint() * (1.0f / det);
}

C44Matrix C44Matrix::Inverse() const { return Inverse(Determinant()); }

/// The exact inverse of a rotation plus translation: Rᵀ and (-t) × Rᵀ.
C44Matrix C44Matrix::AffineInverse() const { return WithInverseTranslation(*this, C33Matrix(*this).Transpose()); }

/// The exact inverse of a rotation scaled uniformly by s plus a translation;
/// s within 2^-20 of 1 takes the unscaled path.
C44Matrix C44Matrix::AffineInverse(float s) const {
    if (std::fabs(s - 1.0f) < CMath::kEqual8) {
        return AffineInverse();
    }
    return WithInverseTranslation(*this, C33Matrix(*this).Transpose() * (1.0f / (s * s)));
}

/// D·Rᵀ·D with D = diag(1/p): the inverse for equal factors (as the float
/// form); for unequal factors on a rotated matrix it is not the inverse, and
/// animation code relies on exactly this result.
C44Matrix C44Matrix::AffineInverse(const C3Vector& p) const {
    C3Vector inv(1.0f / p.x, 1.0f / p.y, 1.0f / p.z);
    C33Matrix r(*this);
    r.Scale(inv);
    r = r.Transpose();
    r.Scale(inv);
    return WithInverseTranslation(*this, r);
}

}  // namespace NVeltrax
