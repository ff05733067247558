#include "math/Quaternion.h"

#include <cmath>

namespace NVeltrax {

namespace {

// atan(k/16) for k = 0 to 16.
const double s_atanTable[17] = {
    0,
    0.06241880999595735,
    0.12435499454676144,
    0.18534794999569476,
    0.24497866312686414,
    0.30288486837497142,
    0.35877067027057225,
    0.41241044159738732,
    0.46364760900080609,
    0.51238946031073773,
    0.55859931534356244,
    0.60228734613496415,
    0.64350110879328437,
    0.68231655487474807,
    0.71882999962162453,
    0.75315128096219441,
    0.78539816339744828,
};

const double kHalfPiHi = 1.5707963267948966;
const double kHalfPiLo = 6.123233995736766e-17;

// atan(x) for x in [0, 1] to double precision: atan(k/16) from the table plus
// the series of atan((x - k/16) / (1 + x·k/16)), whose argument is at most 1/32.
double AtanUnit(double x) {
    int k = int(x * 16.0 + 0.5);
    double c = k * (1.0 / 16.0);
    double r = (x - c) / (1.0 + x * c);
    double r2 = r * r;
    double series = r * (1.0 + r2 * (-1.0 / 3 + r2 * (1.0 / 5 + r2 * (-1.0 / 7 + r2 * (1.0 / 9 + r2 * (-1.0 / 11))))));
    return s_atanTable[k] + series;
}

// atan2(y, x) in double precision for y > 0 and x >= 0, the only quadrant
// Slerp asks about; without a branch on which of the two is larger.
double AtanFirstQuadrant(double y, double x) {
    if (!(std::isfinite(y) && std::isfinite(x))) {
        return std::atan2(y, x);
    }
    bool steep = y > x;
    double lo = steep ? x : y;
    double hi = steep ? y : x;
    double a = AtanUnit(lo / hi);
    double flipped = (kHalfPiHi - a) + kHalfPiLo;
    return steep ? flipped : a;
}

typedef double Lane2 __attribute__((vector_size(16)));

// sin of both lanes in double precision: the series through x^21 for
// |x| <= 1.6 (the next term is below 2e-18 there), the C library's sine
// beyond. Both lanes share one evaluation.
Lane2 SinDouble2(Lane2 x) {
    if (!(std::fabs(x[0]) <= 1.6 && std::fabs(x[1]) <= 1.6)) {
        Lane2 r = {std::sin(x[0]), std::sin(x[1])};
        return r;
    }
    Lane2 x2 = x * x;
    Lane2 p = x2 * (1.0 / 51090942171709440000.0);  // 1/21!
    p = x2 * (-1.0 / 121645100408832000.0 + p);     // -1/19!
    p = x2 * (1.0 / 355687428096000.0 + p);         // 1/17!
    p = x2 * (-1.0 / 1307674368000.0 + p);          // -1/15!
    p = x2 * (1.0 / 6227020800.0 + p);              // 1/13!
    p = x2 * (-1.0 / 39916800.0 + p);               // -1/11!
    p = x2 * (1.0 / 362880.0 + p);                  // 1/9!
    p = x2 * (-1.0 / 5040.0 + p);                   // -1/7!
    p = x2 * (1.0 / 120.0 + p);                     // 1/5!
    p = x2 * (-1.0 / 6.0 + p);                      // -1/3!
    return x + x * p;
}

// The magnitude of v truncated toward zero, with v's sign restored; a NaN
// fails the value check.
int64_t TruncSigned(float v) {
    float r = std::fabs(v);
    QMATH_VALUECHECK(r >= .0f, "r", r);
    int64_t u = int64_t(QSaturate<uint32_t>(r));
    return v < 0.0f ? -u : u;
}

}  // namespace

/// (axis·sin(angle/2), cos(angle/2)); the axis must already be of unit length.
C4Quaternion C4Quaternion::FromAngleAxis(float angle, const C3Vector& axis) {
    float mag = axis.Mag();
    QASSERT(CMath::fequal_(mag, 1.0f));
    double half = double(angle * 0.5f);
    float sn = float(std::sin(half));
    float cs = float(std::cos(half));
    return C4Quaternion(axis.x * sn, axis.y * sn, axis.z * sn, cs);
}

/// The quaternion of a rotation matrix in this library's row-vector form.
void C4Quaternion::FromRotationMatrix(const C33Matrix& m) { FromRotationMatrixInv(m.Transpose()); }

/// The quaternion of a rotation matrix in column-vector form: the one with
/// positive w when the trace is positive, else the one whose largest vector
/// component is positive.
void C4Quaternion::FromRotationMatrixInv(const C33Matrix& m) {
    const float e[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    float trace = e[0][0] + e[1][1] + e[2][2];
    if (trace > 0.0f) {
        float s = CMath::sqrt_(trace + 1.0f);
        w = s * 0.5f;
        float f = 0.5f / s;
        x = (e[2][1] - e[1][2]) * f;
        y = (e[0][2] - e[2][0]) * f;
        z = (e[1][0] - e[0][1]) * f;
        return;
    }
    static const int s_next[3] = {1, 2, 0};
    int i = 0;
    if (e[1][1] > e[0][0]) {
        i = 1;
    }
    if (e[2][2] > e[i][i]) {
        i = 2;
    }
    int j = s_next[i];
    int k = s_next[j];
    float s = CMath::sqrt_(e[i][i] - e[j][j] - e[k][k] + 1.0f);
    (*this)[uint32_t(i)] = s * 0.5f;
    float f = 0.5f / s;
    w = (e[k][j] - e[j][k]) * f;
    (*this)[uint32_t(j)] = (e[j][i] + e[i][j]) * f;
    (*this)[uint32_t(k)] = (e[k][i] + e[i][k]) * f;
}

/// Spherical linear interpolation along the shorter arc; a when the two are
/// (anti)parallel. The result is not renormalised.
C4Quaternion C4Quaternion::Slerp(float t, const C4Quaternion& a, const C4Quaternion& b) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    float sn = CMath::sqrt_(std::fabs(1.0f - c * c));
    if (std::fabs(sn) < 4.76837158203125e-07f) {
        return a;
    }
    // ω and the sines in double precision, rounded to single; c >= 0 and sn > 0
    // here, so ω lies in (0, π/2].
    double omega = AtanFirstQuadrant(double(sn), double(c));
    float inv = 1.0f / sn;
    Lane2 args = {double(1.0f - t) * omega, double(t) * omega};
    Lane2 sines = SinDouble2(args);
    float k0 = float(sines[0]) * inv;
    float k1 = sign * float(sines[1]) * inv;
    return C4Quaternion(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
}

/// Slerp(2t(1 - t), Slerp(t, q0, q3), Slerp(t, q1, q2)): q0 at 0, ±q3 at 1.
C4Quaternion C4Quaternion::Squad(float t, const C4Quaternion& q0, const C4Quaternion& q1, const C4Quaternion& q2,
                                 const C4Quaternion& q3) {
    return Slerp(2.0f * t * (1.0f - t), Slerp(t, q0, q3), Slerp(t, q1, q2));
}

/// Packs ±q so that the stored w is never negative; the fields are the
/// truncated x·2^21, y·2^20 and z·2^20 in two's complement.
C4QuaternionCompressed::C4QuaternionCompressed(const C4Quaternion& q) {
    int64_t sign = q.w >= 0.0f ? 1 : -1;
    uint64_t X = uint64_t(sign * TruncSigned(q.x * 2097152.0f)) & 0x3FFFFFu;
    uint64_t Y = uint64_t(sign * TruncSigned(q.y * 1048576.0f)) & 0x1FFFFFu;
    uint64_t Z = uint64_t(sign * TruncSigned(q.z * 1048576.0f)) & 0x1FFFFFu;
    uint64_t v = (X << 42) | (Y << 21) | Z;
    m_hi = uint32_t(v >> 32);
    m_lo = uint32_t(v);
}

/// Unpacks x, y, z and rebuilds w = sqrt(1 - x² - y² - z²), 0 within 2^-20
/// of a unit vector part; a vector part longer than that fails the check.
C4QuaternionCompressed::operator C4Quaternion() const {
    int64_t v = int64_t(Value());
    int64_t X = v >> 42;
    int64_t Y = int64_t(uint64_t(v) << 22) >> 43;
    int64_t Z = int64_t(uint64_t(v) << 43) >> 43;
    float x = float(X) * (1.0f / 2097152.0f);
    float y = float(Y) * (1.0f / 1048576.0f);
    float z = float(Z) * (1.0f / 1048576.0f);
    float m = x * x + y * y + z * z;
    float w = CMath::fequal8_(m, 1.0f) ? 0.0f : CMath::sqrt_(1.0f - m);
    return C4Quaternion(x, y, z, w);
}

C4Quaternion C4QuaternionCompressed::Slerp(float t, const C4QuaternionCompressed& a, const C4QuaternionCompressed& b) {
    return C4Quaternion::Slerp(t, C4Quaternion(a), C4Quaternion(b));
}

C4Quaternion C4QuaternionCompressed::Squad(float t, const C4QuaternionCompressed& q0, const C4QuaternionCompressed& q1,
                                           const C4QuaternionCompressed& q2, const C4QuaternionCompressed& q3) {
    return C4Quaternion::Squad(t, C4Quaternion(q0), C4Quaternion(q1), C4Quaternion(q2), C4Quaternion(q3));
}

}  // namespace NVeltrax
