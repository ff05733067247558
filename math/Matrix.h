#ifndef MATH_MATRIX_H
#define MATH_MATRIX_H

// Float matrices in the row-vector convention shared by the whole client:
// a point transforms as p' = p × M, in A × B the transform A applies first,
// and the translation of an affine transform is the last row. Element mRC is
// row R, column C; elements lie row after row, so the memory image of a
// C44Matrix is what a column-vector interface (OpenGL) expects for the same
// transform. Angles are radians; rotations are right-handed. Operations that
// take a rotation axis also take the unit-axis flag: true when the axis is
// already of unit length, false to have it normalised first.

#include <cstdint>

#include "math/Vector.h"

namespace NVeltrax {

class C4Quaternion;

// 4 rows of 2: only the spline code's constant coefficient table.
class C24Matrix {
public:
    C24Matrix();
    C24Matrix(float a00, float a01, float a10, float a11, float a20, float a21, float a30, float a31);

    float m00, m01;
    float m10, m11;
    float m20, m21;
    float m30, m31;
};

// 3-D rotation and scale; also a 2-D affine transform whose row 2 is the
// translation (the operations taking a C2Vector). Default: the identity.
class C33Matrix {
public:
    //                  interface
    C33Matrix();
    C33Matrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22);

    static C33Matrix Rotation(float angle, const C3Vector& axis, bool unitAxis);
    static C33Matrix FromEulerAnglesZYX(float a, float b, float c);

    C33Matrix Transpose() const;
    C3Vector Row0() const { return C3Vector(m00, m01, m02); }
    C3Vector Row1() const { return C3Vector(m10, m11, m12); }
    C3Vector Row2() const { return C3Vector(m20, m21, m22); }
    float Determinant() const;
    C33Matrix Adjoint() const;
    C33Matrix Inverse(float det) const;
    C33Matrix Inverse() const;
    void Rotate(float angle, const C3Vector& axis, bool unitAxis);
    void Scale(const C3Vector& p);
    void Scale(float sx, float sy, float sz);
    void Translate(const C2Vector& u);
    void Scale(const C2Vector& u);

    float m00, m01, m02;
    float m10, m11, m12;
    float m20, m21, m22;
};

C33Matrix operator*(const C33Matrix& a, const C33Matrix& b);
C33Matrix operator+(const C33Matrix& a, const C33Matrix& b);
C33Matrix operator*(const C33Matrix& a, float s);
C33Matrix operator/(const C33Matrix& a, float s);
C3Vector operator*(const C3Vector& p, const C33Matrix& a);  // row form
C3Vector operator*(const C33Matrix& a, const C3Vector& p);  // column form

// 3-D affine transform: rows 0-2 the linear part, row 3 the translation; the
// missing fourth column is (0, 0, 0, 1). Default: the identity.
class C34Matrix {
public:
    //                  interface
    C34Matrix();
    C34Matrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22,
              float a30, float a31, float a32);

    static C34Matrix Rotation(float angle, const C3Vector& axis, bool unitAxis);

    void Translate(const C3Vector& t);
    void Rotate(float angle, const C3Vector& axis, bool unitAxis);

    float m00, m01, m02;
    float m10, m11, m12;
    float m20, m21, m22;
    float m30, m31, m32;
};

C34Matrix operator*(const C34Matrix& a, const C34Matrix& b);

// General 4x4 and the world, view and projection transforms. Default: identity.
class C44Matrix {
public:
    //                  interface
    C44Matrix();
    C44Matrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
              float a21, float a22, float a23, float a30, float a31, float a32, float a33);

    static C44Matrix Rotation(float angle, const C3Vector& axis, bool unitAxis);
    static C3Vector mul3v33m_(const C3Vector& p, const C44Matrix& a);

    C44Matrix& operator*=(const C44Matrix& b);
    C44Matrix& operator+=(const C44Matrix& b);
    operator C33Matrix() const;
    C4Vector Col0() const { return C4Vector(m00, m10, m20, m30); }
    C4Vector Col1() const { return C4Vector(m01, m11, m21, m31); }
    C4Vector Col2() const { return C4Vector(m02, m12, m22, m32); }
    C4Vector Col3() const { return C4Vector(m03, m13, m23, m33); }
    C3Vector& Row3AsVec3();
    void Translate(const C3Vector& t);
    void Rotate(float angle, const C3Vector& axis, bool unitAxis);
    void Rotate(const C4Quaternion& q);
    void Scale(float s);
    void Scale(const C3Vector& p);
    float Determinant() const;
    C44Matrix Adjoint() const;
    C44Matrix Inverse(float det) const;
    C44Matrix Inverse() const;
    C44Matrix AffineInverse() const;
    C44Matrix AffineInverse(float s) const;
    C44Matrix AffineInverse(const C3Vector& p) const;

    float m00, m01, m02, m03;
    float m10, m11, m12, m13;
    float m20, m21, m22, m23;
    float m30, m31, m32, m33;
};

C44Matrix operator*(const C44Matrix& a, const C44Matrix& b);
C44Matrix operator+(const C44Matrix& a, const C44Matrix& b);
C44Matrix operator*(float s, const C44Matrix& a);
C44Matrix operator*(const C44Matrix& a, float s);
bool operator!=(const C44Matrix& a, const C44Matrix& b);
C3Vector operator*(const C3Vector& p, const C44Matrix& a);  // point: (p, 1) × A, columns 0-2
C3Vector operator*=(C3Vector& p, const C44Matrix& a);
C4Vector operator*(const C4Vector& v, const C44Matrix& a);  // full row-vector product
C3Vector operator*(const C44Matrix& a, const C3Vector& p);  // column form

// In place on a matrix: by flags & 6, 6 sets the 3x3 part to the identity,
// 4 keeps only the row lengths on the diagonal (scale without rotation), 2
// normalises rows 0-2 (rotation without scale); flags & 1 clears the
// translation. Column 3 is never touched.
template <class M>
void MatrixRemove(M* m, uint32_t flags);

static_assert(sizeof(C24Matrix) == 32 && sizeof(C33Matrix) == 36);
static_assert(sizeof(C34Matrix) == 48 && sizeof(C44Matrix) == 64);

// ---------------------------------------------------------------------------

inline C24Matrix::C24Matrix() : m00(0), m01(0), m10(0), m11(0), m20(0), m21(0), m30(0), m31(0) {}

inline C24Matrix::C24Matrix(float a00, float a01, float a10, float a11, float a20, float a21, float a30, float a31)
    : m00(a00), m01(a01), m10(a10), m11(a11), m20(a20), m21(a21), m30(a30), m31(a31) {}

inline C33Matrix::C33Matrix() : m00(1), m01(0), m02(0), m10(0), m11(1), m12(0), m20(0), m21(0), m22(1) {}

inline C33Matrix::C33Matrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                            float a22)
    : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}

inline C3Vector operator*(const C3Vector& p, const C33Matrix& a) {
    return C3Vector(p.x * a.m00 + p.y * a.m10 + p.z * a.m20, p.x * a.m01 + p.y * a.m11 + p.z * a.m21,
                    p.x * a.m02 + p.y * a.m12 + p.z * a.m22);
}

inline C3Vector operator*(const C33Matrix& a, const C3Vector& p) {
    return C3Vector(a.m00 * p.x + a.m01 * p.y + a.m02 * p.z, a.m10 * p.x + a.m11 * p.y + a.m12 * p.z,
                    a.m20 * p.x + a.m21 * p.y + a.m22 * p.z);
}

inline C34Matrix::C34Matrix()
    : m00(1), m01(0), m02(0), m10(0), m11(1), m12(0), m20(0), m21(0), m22(1), m30(0), m31(0), m32(0) {}

inline C34Matrix::C34Matrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                            float a22, float a30, float a31, float a32)
    : m00(a00),
      m01(a01),
      m02(a02),
      m10(a10),
      m11(a11),
      m12(a12),
      m20(a20),
      m21(a21),
      m22(a22),
      m30(a30),
      m31(a31),
      m32(a32) {}

inline C44Matrix::C44Matrix()
    : m00(1),
      m01(0),
      m02(0),
      m03(0),
      m10(0),
      m11(1),
      m12(0),
      m13(0),
      m20(0),
      m21(0),
      m22(1),
      m23(0),
      m30(0),
      m31(0),
      m32(0),
      m33(1) {}

inline C44Matrix::C44Matrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                            float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
    : m00(a00),
      m01(a01),
      m02(a02),
      m03(a03),
      m10(a10),
      m11(a11),
      m12(a12),
      m13(a13),
      m20(a20),
      m21(a21),
      m22(a22),
      m23(a23),
      m30(a30),
      m31(a31),
      m32(a32),
      m33(a33) {}

/// R(i, j) = Σk A(i, k)·B(k, j), summed in k order, four lanes at a time.
inline C44Matrix operator*(const C44Matrix& a, const C44Matrix& b) {
    typedef float Lane4 __attribute__((vector_size(16)));
    const float* pa = &a.m00;
    const float* pb = &b.m00;
    Lane4 b0, b1, b2, b3;
    std::memcpy(&b0, pb + 0, 16);
    std::memcpy(&b1, pb + 4, 16);
    std::memcpy(&b2, pb + 8, 16);
    std::memcpy(&b3, pb + 12, 16);
    C44Matrix r;
    float* pr = &r.m00;
    for (int i = 0; i < 4; ++i) {
        const float* row = pa + 4 * i;
        Lane4 sum = row[0] * b0;
        sum = sum + row[1] * b1;
        sum = sum + row[2] * b2;
        sum = sum + row[3] * b3;
        std::memcpy(pr + 4 * i, &sum, 16);
    }
    return r;
}

inline C44Matrix& C44Matrix::operator*=(const C44Matrix& b) {
    *this = *this * b;
    return *this;
}

/// The point transform with translation; column 3 is ignored, nothing divides by w.
inline C3Vector operator*(const C3Vector& p, const C44Matrix& a) {
    return C3Vector(p.x * a.m00 + p.y * a.m10 + p.z * a.m20 + a.m30, p.x * a.m01 + p.y * a.m11 + p.z * a.m21 + a.m31,
                    p.x * a.m02 + p.y * a.m12 + p.z * a.m22 + a.m32);
}

/// p becomes p × A; returns a copy of the new p.
inline C3Vector operator*=(C3Vector& p, const C44Matrix& a) {
    p = p * a;
    return p;
}

inline C4Vector operator*(const C4Vector& v, const C44Matrix& a) {
    return C4Vector(
        v.x * a.m00 + v.y * a.m10 + v.z * a.m20 + v.w * a.m30, v.x * a.m01 + v.y * a.m11 + v.z * a.m21 + v.w * a.m31,
        v.x * a.m02 + v.y * a.m12 + v.z * a.m22 + v.w * a.m32, v.x * a.m03 + v.y * a.m13 + v.z * a.m23 + v.w * a.m33);
}

inline C3Vector operator*(const C44Matrix& a, const C3Vector& p) {
    return C3Vector(a.m00 * p.x + a.m01 * p.y + a.m02 * p.z + a.m03, a.m10 * p.x + a.m11 * p.y + a.m12 * p.z + a.m13,
                    a.m20 * p.x + a.m21 * p.y + a.m22 * p.z + a.m23);
}

/// p times the upper-left 3x3: a direction transform without translation.
inline C3Vector C44Matrix::mul3v33m_(const C3Vector& p, const C44Matrix& a) {
    return C3Vector(p.x * a.m00 + p.y * a.m10 + p.z * a.m20, p.x * a.m01 + p.y * a.m11 + p.z * a.m21,
                    p.x * a.m02 + p.y * a.m12 + p.z * a.m22);
}

inline C44Matrix::operator C33Matrix() const { return C33Matrix(m00, m01, m02, m10, m11, m12, m20, m21, m22); }

/// Row 3, columns 0-2 (the translation), as a writable vector.
inline C3Vector& C44Matrix::Row3AsVec3() { return *reinterpret_cast<C3Vector*>(&m30); }

/// A becomes T(t) × A: t applies before the existing transform.
inline void C44Matrix::Translate(const C3Vector& t) {
    m30 += t.x * m00 + t.y * m10 + t.z * m20;
    m31 += t.x * m01 + t.y * m11 + t.z * m21;
    m32 += t.x * m02 + t.y * m12 + t.z * m22;
}

/// Rows 0-2, columns 0-2, times s.
inline void C44Matrix::Scale(float s) {
    m00 *= s;
    m01 *= s;
    m02 *= s;
    m10 *= s;
    m11 *= s;
    m12 *= s;
    m20 *= s;
    m21 *= s;
    m22 *= s;
}

/// Row 0 times p.x, row 1 times p.y, row 2 times p.z (columns 0-2).
inline void C44Matrix::Scale(const C3Vector& p) {
    m00 *= p.x;
    m01 *= p.x;
    m02 *= p.x;
    m10 *= p.y;
    m11 *= p.y;
    m12 *= p.y;
    m20 *= p.z;
    m21 *= p.z;
    m22 *= p.z;
}

template <class M>
void MatrixRemove(M* m, uint32_t flags) {
    switch (flags & 6) {
        case 6:
            m->m00 = 1;
            m->m01 = 0;
            m->m02 = 0;
            m->m10 = 0;
            m->m11 = 1;
            m->m12 = 0;
            m->m20 = 0;
            m->m21 = 0;
            m->m22 = 1;
            break;
        case 4: {
            float l0 = C3Vector(m->m00, m->m01, m->m02).Mag();
            float l1 = C3Vector(m->m10, m->m11, m->m12).Mag();
            float l2 = C3Vector(m->m20, m->m21, m->m22).Mag();
            m->m00 = l0;
            m->m01 = 0;
            m->m02 = 0;
            m->m10 = 0;
            m->m11 = l1;
            m->m12 = 0;
            m->m20 = 0;
            m->m21 = 0;
            m->m22 = l2;
            break;
        }
        case 2: {
            float l0 = C3Vector(m->m00, m->m01, m->m02).Mag();
            float l1 = C3Vector(m->m10, m->m11, m->m12).Mag();
            float l2 = C3Vector(m->m20, m->m21, m->m22).Mag();
            CMath::checknorm_(l0);
            CMath::checknorm_(l1);
            CMath::checknorm_(l2);
            m->m00 /= l0;
            m->m01 /= l0;
            m->m02 /= l0;
            m->m10 /= l1;
            m->m11 /= l1;
            m->m12 /= l1;
            m->m20 /= l2;
            m->m21 /= l2;
            m->m22 /= l2;
            break;
        }
        default: break;
    }
    if (flags & 1) {
        m->m30 = 0;
        m->m31 = 0;
        m->m32 = 0;
    }
}

}  // namespace NVeltrax

#endif
