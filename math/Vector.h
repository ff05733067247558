#ifndef MATH_VECTOR_H
#define MATH_VECTOR_H

// Vectors of two, three and four floats and of two integers. Plain values:
// the components lie in memory in the order named with nothing between them
// (file readers of other subsystems rely on a C3Vector being 12 bytes x, y, z).
// Products of vectors with matrices are in Matrix.h.

#include <cstdint>

#include "math/CMath.h"

namespace NVeltrax {

class C2Vector {
public:
    //                  interface
    C2Vector() : x(0.0f), y(0.0f) {}
    C2Vector(float x_, float y_) : x(x_), y(y_) {}

    void SafeNormalize();

    float x;
    float y;
};

C2Vector operator-(const C2Vector& v);
C2Vector operator-(const C2Vector& a, const C2Vector& b);
C2Vector operator+(const C2Vector& v, float s);
C2Vector operator*(const C2Vector& v, float s);
C2Vector operator*(float s, const C2Vector& v);

class C3Vector {
public:
    enum EAxis { C3AXIS_X = 0, C3AXIS_Y = 1, C3AXIS_Z = 2 };
    enum { eComponents = 3 };

    //                  interface
    C3Vector() : x(0.0f), y(0.0f), z(0.0f) {}
    explicit C3Vector(float s) : x(s), y(s), z(s) {}
    C3Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static float Dot(const C3Vector& a, const C3Vector& b);
    static C3Vector Cross(const C3Vector& a, const C3Vector& b);
    static C3Vector Cross(const C3Vector& a, const C2Vector& b);
    static C3Vector Cross(const C2Vector& a, const C3Vector& b);
    static C3Vector Min(const C3Vector& a, const C3Vector& b);
    static C3Vector Max(const C3Vector& a, const C3Vector& b);

    float SquaredMag() const;
    float Mag() const;
    void Normalize();
    EAxis MajorAxis() const;
    EAxis MinorAxis() const;
    float& operator[](uint32_t sub);
    float operator[](uint32_t sub) const;
    C3Vector& operator*=(float s);
    C3Vector& operator/=(float s);
    C3Vector& operator+=(const C3Vector& v);
    C3Vector& operator-=(const C3Vector& v);
    operator C2Vector() const { return C2Vector(x, y); }

    float x;
    float y;
    float z;
};

C3Vector operator+(const C3Vector& a, const C3Vector& b);
C3Vector operator-(const C3Vector& a, const C3Vector& b);
C3Vector operator*(const C3Vector& a, const C3Vector& b);  // component-wise, not the dot
C3Vector operator*(const C3Vector& v, float s);
C3Vector operator*(float s, const C3Vector& v);
C3Vector operator/(const C3Vector& v, float s);
C3Vector operator/(float s, const C3Vector& v);
C3Vector operator+(const C3Vector& v, float s);
C3Vector operator-(const C3Vector& v, float s);
C3Vector operator-(const C3Vector& v);
// Exact component-wise equality (managed values store a vector only when it differs).
inline bool operator==(const C3Vector& a, const C3Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const C3Vector& a, const C3Vector& b) { return !(a == b); }

class C4Vector {
public:
    enum { eComponents = 4 };

    //                  interface
    C4Vector() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    C4Vector(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float& operator[](uint32_t sub);
    float operator[](uint32_t sub) const;
    operator C3Vector() const { return C3Vector(x, y, z); }

    float x;
    float y;
    float z;
    float w;
};

C4Vector operator+(const C4Vector& a, const C4Vector& b);
C4Vector operator-(const C4Vector& a, const C4Vector& b);
C4Vector operator*(const C4Vector& v, float s);
C4Vector operator*(float s, const C4Vector& v);
C4Vector operator-(const C4Vector& v);

// Two signed integers; users fill them directly.
class C2iVector {
public:
    C2iVector() : x(0), y(0) {}

    int32_t x;
    int32_t y;
};

// (1 - u - v)·P0 + u·P1 + v·P2 for the weights (u, v) and three values P.
template <class T>
T CVector_Bary(const C2Vector& uv, const T* p);

static_assert(sizeof(C2Vector) == 8 && sizeof(C3Vector) == 12 && sizeof(C4Vector) == 16);
static_assert(sizeof(C2iVector) == 8);

// ---------------------------------------------------------------------------

inline C2Vector operator-(const C2Vector& v) { return C2Vector(-v.x, -v.y); }
inline C2Vector operator-(const C2Vector& a, const C2Vector& b) { return C2Vector(a.x - b.x, a.y - b.y); }
inline C2Vector operator+(const C2Vector& v, float s) { return C2Vector(v.x + s, v.y + s); }
inline C2Vector operator*(const C2Vector& v, float s) { return C2Vector(v.x * s, v.y * s); }
inline C2Vector operator*(float s, const C2Vector& v) { return C2Vector(s * v.x, s * v.y); }

/// Divides by the length unless it is within 2^-22 of zero.
inline void C2Vector::SafeNormalize() {
    float len = CMath::sqrt_(x * x + y * y);
    if (CMath::fequal_(len, 0.0f)) {
        return;
    }
    x /= len;
    y /= len;
}

inline float C3Vector::Dot(const C3Vector& a, const C3Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline C3Vector C3Vector::Cross(const C3Vector& a, const C3Vector& b) {
    return C3Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
/// b taken as (b.x, b.y, 0).
inline C3Vector C3Vector::Cross(const C3Vector& a, const C2Vector& b) {
    return C3Vector(-a.z * b.y, a.z * b.x, a.x * b.y - a.y * b.x);
}
/// a taken as (a.x, a.y, 0).
inline C3Vector C3Vector::Cross(const C2Vector& a, const C3Vector& b) {
    return C3Vector(a.y * b.z, -a.x * b.z, a.x * b.y - a.y * b.x);
}

/// Component-wise minimum; the first operand wins only when strictly smaller.
inline C3Vector C3Vector::Min(const C3Vector& a, const C3Vector& b) {
    return C3Vector(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
/// Component-wise maximum; the first operand wins only when strictly larger.
inline C3Vector C3Vector::Max(const C3Vector& a, const C3Vector& b) {
    return C3Vector(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

inline float C3Vector::SquaredMag() const { return x * x + y * y + z * z; }
/// Checked square root of the squared length.
inline float C3Vector::Mag() const { return CMath::sqrt_(SquaredMag()); }

/// Divides by the length, which must exceed epsilon; 1/L is formed once.
inline void C3Vector::Normalize() {
    float len = Mag();
    CMath::checknorm_(len);
    *this *= 1.0f / len;
}

/// Axis of the largest magnitude; ties go to the later axis.
inline C3Vector::EAxis C3Vector::MajorAxis() const {
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax > ay) {
        return ax > az ? C3AXIS_X : C3AXIS_Z;
    }
    return ay > az ? C3AXIS_Y : C3AXIS_Z;
}

/// Axis of the smallest magnitude (x-y ties give y, x-z give z, y-z give y).
inline C3Vector::EAxis C3Vector::MinorAxis() const {
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax < ay) {
        return ax < az ? C3AXIS_X : C3AXIS_Z;
    }
    return az < ay ? C3AXIS_Z : C3AXIS_Y;
}

/// Component by number 0 to 2.
inline float& C3Vector::operator[](uint32_t sub) {
    QASSERT(sub < eComponents);
    return sub == 0 ? x : (sub == 1 ? y : z);
}
inline float C3Vector::operator[](uint32_t sub) const {
    QASSERT(sub < eComponents);
    return sub == 0 ? x : (sub == 1 ? y : z);
}

inline C3Vector& C3Vector::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}
/// The reciprocal is formed once and multiplied in.
inline C3Vector& C3Vector::operator/=(float s) { return *this *= 1.0f / s; }
inline C3Vector& C3Vector::operator+=(const C3Vector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}
inline C3Vector& C3Vector::operator-=(const C3Vector& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

inline C3Vector operator+(const C3Vector& a, const C3Vector& b) { return C3Vector(a.x + b.x, a.y + b.y, a.z + b.z); }
inline C3Vector operator-(const C3Vector& a, const C3Vector& b) { return C3Vector(a.x - b.x, a.y - b.y, a.z - b.z); }
inline C3Vector operator*(const C3Vector& a, const C3Vector& b) { return C3Vector(a.x * b.x, a.y * b.y, a.z * b.z); }
inline C3Vector operator*(const C3Vector& v, float s) { return C3Vector(v.x * s, v.y * s, v.z * s); }
inline C3Vector operator*(float s, const C3Vector& v) { return C3Vector(s * v.x, s * v.y, s * v.z); }
inline C3Vector operator/(const C3Vector& v, float s) { return C3Vector(v.x / s, v.y / s, v.z / s); }
inline C3Vector operator/(float s, const C3Vector& v) { return C3Vector(s / v.x, s / v.y, s / v.z); }
inline C3Vector operator+(const C3Vector& v, float s) { return C3Vector(v.x + s, v.y + s, v.z + s); }
inline C3Vector operator-(const C3Vector& v, float s) { return C3Vector(v.x - s, v.y - s, v.z - s); }
inline C3Vector operator-(const C3Vector& v) { return C3Vector(-v.x, -v.y, -v.z); }

/// Component by number 0 to 3.
inline float& C4Vector::operator[](uint32_t sub) {
    QASSERT(sub < eComponents);
    return sub == 0 ? x : (sub == 1 ? y : (sub == 2 ? z : w));
}
inline float C4Vector::operator[](uint32_t sub) const {
    QASSERT(sub < eComponents);
    return sub == 0 ? x : (sub == 1 ? y : (sub == 2 ? z : w));
}

inline C4Vector operator+(const C4Vector& a, const C4Vector& b) {
    return C4Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline C4Vector operator-(const C4Vector& a, const C4Vector& b) {
    return C4Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline C4Vector operator*(const C4Vector& v, float s) { return C4Vector(v.x * s, v.y * s, v.z * s, v.w * s); }
inline C4Vector operator*(float s, const C4Vector& v) { return C4Vector(s * v.x, s * v.y, s * v.z, s * v.w); }
inline C4Vector operator-(const C4Vector& v) { return C4Vector(-v.x, -v.y, -v.z, -v.w); }

/// ((1 - u) - v)·P0 + u·P1, then + v·P2.
template <class T>
inline T CVector_Bary(const C2Vector& uv, const T* p) {
    T sum = ((1.0f - uv.x) - uv.y) * p[0] + uv.x * p[1];
    return sum + uv.y * p[2];
}

}  // namespace NVeltrax

#endif
