#ifndef MATH_CMATH_H
#define MATH_CMATH_H

// The float tolerances, checked operations and small numeric helpers that the
// rest of the math library computes with. The checks here guard programmer
// preconditions: a failed one is a fatal assertion (0x85100000). Callers that
// feed data from files or the network validate it before it gets here.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Quarn.h"

namespace NVeltrax {

class CMath {
public:
    //                  interface
    static constexpr float kEpsilon = 1.19209290e-07f;       // single-precision epsilon
    static constexpr float kEqual = 2.384185791015625e-07f;  // 2^-22
    static constexpr float kEqual8 = 9.5367431640625e-07f;   // 2^-20

    static bool fequal_(float a, float b);
    static bool fnotequal_(float a, float b);
    static bool fequal8_(float a, float b);
    static bool fequalz_(float a, float b, float tolerance);
    static float sqrt_(float x);
    static void checknorm_(float s);
    static float atan2_(float y, float x);
    static int ftol_0_256_(float x);
    static double exp2_(double x);
    static int solvequad_(float a, float b, float c, float& r0, float& r1);
    static float frsqrte_(float x, uint32_t magic);
    static void normalize_(float& x, float& y);
    static uint32_t mulhwu_(uint32_t a, uint32_t b);
    static float clamp_(float x, float lo, float hi);

    // Fatal report of a failed value check: the expression, the checked
    // variable's name and its value, in the format "\"%s\", %s = %f".
    static void FailValueCheck(const char* expr, const char* name, double value, const char* file, int line);
    // Fatal report of a failed plain assertion on the given expression text.
    static void FailAssert(const char* expr, const char* file, int line);
};

template <class T>
inline T Sqr(T x) {
    return x * x;
}

// A value check whose report quotes the expression, a name and a value.
#define QMATH_VALUECHECK(cond, name, value) \
    ((cond) ? (void)0 : ::NVeltrax::CMath::FailValueCheck(#cond, (name), double(value), __FILE__, __LINE__))

// An assertion whose report quotes a fixed expression text.
#define QMATH_ASSERT(cond, text) ((cond) ? (void)0 : ::NVeltrax::CMath::FailAssert((text), __FILE__, __LINE__))

// ---------------------------------------------------------------------------

/// Equal within 2^-22.
inline bool CMath::fequal_(float a, float b) { return std::fabs(a - b) < kEqual; }

/// Not equal within 2^-22.
inline bool CMath::fnotequal_(float a, float b) { return !fequal_(a, b); }

/// Equal within 2^-20.
inline bool CMath::fequal8_(float a, float b) { return std::fabs(a - b) < kEqual8; }

/// Equal within the caller's tolerance.
inline bool CMath::fequalz_(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

/// Square root of a value that must not be negative (NaN fails too).
inline float CMath::sqrt_(float x) {
    QMATH_VALUECHECK(x >= .0f, "x", x);
    return std::sqrt(x);
}

/// Asserts that a length about to divide exceeds the single-precision epsilon.
inline void CMath::checknorm_(float s) { QMATH_ASSERT(s > kEpsilon, "s > (real(1.19209290e-07F))"); }

/// Two-argument arc tangent in double precision, rounded to single.
inline float CMath::atan2_(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

/// Float to byte: x must lie in [-0.5, 256.5]; clamped to [0, 255.999] and
/// truncated, with values within 2^-15 below an integer carried up to it.
inline int CMath::ftol_0_256_(float x) {
    QMATH_VALUECHECK(x >= -0.5f, "x", x);
    QMATH_VALUECHECK(x <= 256.5f, "x", x);
    if (x < 0.0f) {
        x = 0.0f;
    } else if (x > 255.999f) {
        x = 255.999f;
    }
    // The sum lies in [512, 768), where a float's step is 2^-14: the rounding
    // of this add is what carries the near-integers up.
    float biased = x + 512.0f;
    return static_cast<int>(biased) - 512;
}

/// The first estimate of 1 / sqrt(x) for the caller to refine: the float
/// whose bits are magic - ((bits of x >> 1) & 0x3FFFFFFF).
inline float CMath::frsqrte_(float x, uint32_t magic) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    uint32_t estimate = magic - ((bits >> 1) & 0x3FFFFFFFu);
    float y = 0.0f;
    std::memcpy(&y, &estimate, sizeof y);
    return y;
}

/// Normalises the 2-vector (x, y) in place; its length must exceed epsilon.
inline void CMath::normalize_(float& x, float& y) {
    float len = sqrt_(x * x + y * y);
    checknorm_(len);
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
}

/// High 32 bits of the unsigned 64-bit product.
inline uint32_t CMath::mulhwu_(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32);
}

/// lo below lo, hi above hi, else x (a NaN passes through).
inline float CMath::clamp_(float x, float lo, float hi) {
    if (x < lo) {
        return lo;
    }
    if (x > hi) {
        return hi;
    }
    return x;
}

}  // namespace NVeltrax

#endif
