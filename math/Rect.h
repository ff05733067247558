#ifndef MATH_RECT_H
#define MATH_RECT_H

// Rectangles of floats (screen and texture-coordinate rectangles) and of
// integers (texel rectangles, map chunk ranges). Both store y BEFORE x:
// miny, minx, maxy, maxx. Nothing keeps min <= max; a rectangle with
// miny >= maxy or minx >= maxx is empty, and no operation repairs one.

#include <cstdint>

#include "math/Vector.h"

namespace NVeltrax {

class CRect {
public:
    //                  interface
    CRect() : miny(0.0f), minx(0.0f), maxy(0.0f), maxx(0.0f) {}
    explicit CRect(float v) : miny(v), minx(v), maxy(v), maxx(v) {}
    CRect(float miny_, float minx_, float maxy_, float maxx_) : miny(miny_), minx(minx_), maxy(maxy_), maxx(maxx_) {}

    static CRect Intersection(const CRect& a, const CRect& b);

    CRect Intersect(const CRect& r);
    bool Empty() const;
    C2Vector Center() const;

    float miny;
    float minx;
    float maxy;
    float maxx;
};

CRect operator+(const CRect& a, const CRect& b);
CRect operator-(const CRect& a, const CRect& b);
CRect operator*(const CRect& a, const CRect& b);
CRect operator/(const CRect& a, const CRect& b);

class CiRect {
public:
    //                  interface
    CiRect() : miny(0), minx(0), maxy(0), maxx(0) {}
    CiRect(int32_t miny_, int32_t minx_, int32_t maxy_, int32_t maxx_)
        : miny(miny_), minx(minx_), maxy(maxy_), maxx(maxx_) {}

    static CiRect Intersection(const CiRect& a, const CiRect& b);
    static CiRect Union(const CiRect& a, const CiRect& b);

    CiRect Intersect(const CiRect& r);
    CiRect Unite(const CiRect& r);
    bool Empty() const;

    int32_t miny;
    int32_t minx;
    int32_t maxy;
    int32_t maxx;
};

static_assert(sizeof(CRect) == 16 && sizeof(CiRect) == 16);

// ---------------------------------------------------------------------------

/// The larger minima and the smaller maxima; may be empty, not adjusted.
inline CRect CRect::Intersection(const CRect& a, const CRect& b) {
    return CRect(a.miny > b.miny ? a.miny : b.miny, a.minx > b.minx ? a.minx : b.minx,
                 a.maxy < b.maxy ? a.maxy : b.maxy, a.maxx < b.maxx ? a.maxx : b.maxx);
}

/// This becomes the intersection with r; returns the new value.
inline CRect CRect::Intersect(const CRect& r) {
    *this = Intersection(*this, r);
    return *this;
}

/// False only when miny < maxy and minx < maxx (a NaN makes it empty).
inline bool CRect::Empty() const { return !(miny < maxy && minx < maxx); }

/// The centre, x first.
inline C2Vector CRect::Center() const { return C2Vector((minx + maxx) * 0.5f, (miny + maxy) * 0.5f); }

inline CRect operator+(const CRect& a, const CRect& b) {
    return CRect(a.miny + b.miny, a.minx + b.minx, a.maxy + b.maxy, a.maxx + b.maxx);
}
inline CRect operator-(const CRect& a, const CRect& b) {
    return CRect(a.miny - b.miny, a.minx - b.minx, a.maxy - b.maxy, a.maxx - b.maxx);
}
inline CRect operator*(const CRect& a, const CRect& b) {
    return CRect(a.miny * b.miny, a.minx * b.minx, a.maxy * b.maxy, a.maxx * b.maxx);
}
inline CRect operator/(const CRect& a, const CRect& b) {
    return CRect(a.miny / b.miny, a.minx / b.minx, a.maxy / b.maxy, a.maxx / b.maxx);
}

/// The larger minima and the smaller maxima, not adjusted.
inline CiRect CiRect::Intersection(const CiRect& a, const CiRect& b) {
    return CiRect(a.miny > b.miny ? a.miny : b.miny, a.minx > b.minx ? a.minx : b.minx,
                  a.maxy < b.maxy ? a.maxy : b.maxy, a.maxx < b.maxx ? a.maxx : b.maxx);
}

/// The smaller minima and the larger maxima.
inline CiRect CiRect::Union(const CiRect& a, const CiRect& b) {
    return CiRect(a.miny < b.miny ? a.miny : b.miny, a.minx < b.minx ? a.minx : b.minx,
                  a.maxy > b.maxy ? a.maxy : b.maxy, a.maxx > b.maxx ? a.maxx : b.maxx);
}

inline CiRect CiRect::Intersect(const CiRect& r) {
    *this = Intersection(*this, r);
    return *this;
}

inline CiRect CiRect::Unite(const CiRect& r) {
    *this = Union(*this, r);
    return *this;
}

/// False only when miny < maxy and minx < maxx.
inline bool CiRect::Empty() const { return !(miny < maxy && minx < maxx); }

}  // namespace NVeltrax

#endif
