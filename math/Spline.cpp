#include "math/Spline.h"

namespace NVeltrax {

namespace {

float Row(const C44Matrix& b, uint32_t k, float u) {
    const float* r = &b.m00 + 4 * k;
    return ((r[0] * u + r[1]) * u + r[2]) * u + r[3];
}

float RowDer1(const C34Matrix& d, uint32_t k, float u) {
    const float* r = &d.m00 + 3 * k;
    return (r[0] * u + r[1]) * u + r[2];
}

// Row 0 given; row 1 the horizontal vector at right angles to it, row 2
// their cross product; the fourth components stay the caller's.
void FinishFrame(C44Matrix& out, const C3Vector& row0) {
    C3Vector row1(-row0.y, row0.x, 0.0f);
    // Vertical travel leaves no horizontal side vector: it stays zero rather
    // than failing, since splines come from model and movement data.
    float len = row1.Mag();
    if (CMath::fnotequal_(len, 0.0f)) {
        row1 *= 1.0f / len;
    }
    C3Vector row2 = C3Vector::Cross(row0, row1);
    out.m00 = row0.x;
    out.m01 = row0.y;
    out.m02 = row0.z;
    out.m10 = row1.x;
    out.m11 = row1.y;
    out.m12 = row1.z;
    out.m20 = row2.x;
    out.m21 = row2.y;
    out.m22 = row2.z;
}

}  // namespace

// ---- C3Spline --------------------------------------------------------------

C3Spline::C3Spline() : m_length(0.0f) {}

C3Spline::~C3Spline() {}

/// Stores the points (through the type's own rules), measures the segments
/// and keeps their total.
void C3Spline::SetPoints(const C3Vector* points, uint32_t count) {
    ISetPoints(points, count);
    IValidateCache();
    m_length = ILength();
}

/// The first control point for t <= 0, the last for t >= 1, else the curve
/// point by the evaluation type; an unknown type leaves `out` alone.
void C3Spline::Pos(float t, C3Vector& out, EvalType type) const {
    if (t <= 0.0f) {
        out = m_points[0];
        return;
    }
    if (t >= 1.0f) {
        out = m_points[m_points.Count() - 1];
        return;
    }
    if (type == Eval_Arclength) {
        IPosArclength(t, out);
    } else if (type == Eval_Parametric) {
        IPosParametric(t, out);
    }
}

/// The velocity (with respect to the segment parameter) at t clamped to [0, 1].
void C3Spline::Vel(float t, C3Vector& out, EvalType type) const {
    t = CMath::clamp_(t, 0.0f, 1.0f);
    if (type == Eval_Arclength) {
        IVelArclength(t, out);
    } else if (type == Eval_Parametric) {
        IVelParametric(t, out);
    }
}

/// The orientation frame at arc-length fraction t clamped to [0, 1];
/// parametric frames are not offered (a failed assertion).
void C3Spline::Frame(float t, C44Matrix& out, EvalType type) const {
    t = CMath::clamp_(t, 0.0f, 1.0f);
    if (type == Eval_Arclength) {
        IFrameArclength(t, out);
    } else if (type == Eval_Parametric) {
        QMATH_ASSERT(false, "type != C3Spline::Eval_Parametric");
    }
}

bool C3Spline::ArclengthUsable() const {
    const uint32_t n = cachedSegLength.Count();
    return n <= 1 || cachedSegLength[n - 1] > 0.0f;
}

/// The curve length up to point i: the cached lengths of segments 0 .. i - 2.
float C3Spline::LengthBeforePoint(uint32_t i) const {
    float sum = 0.0f;
    for (uint32_t seg = 0; seg + 1 < i; ++seg) {
        sum += cachedSegLength[seg];
    }
    return sum;
}

float C3Spline::ILength() const {
    float sum = 0.0f;
    for (uint32_t i = 0; i < cachedSegLength.Count(); ++i) {
        sum += cachedSegLength[i];
    }
    return sum;
}

/// Copies the points.
void C3Spline::ISetPoints(const C3Vector* points, uint32_t count) {
    m_points.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_points[i] = points[i];
    }
}

C3Vector C3Spline::Basis(uint32_t first, const C44Matrix& basis, float u) const {
    C3Vector sum;
    for (uint32_t k = 0; k < 4; ++k) {
        sum += m_points[first + k] * Row(basis, k, u);
    }
    return sum;
}

C3Vector C3Spline::BasisDer1(uint32_t first, const C34Matrix& basis, float u) const {
    C3Vector sum;
    for (uint32_t k = 0; k < 4; ++k) {
        sum += m_points[first + k] * RowDer1(basis, k, u);
    }
    return sum;
}

/// P(0), then the chords to P(0.05), P(0.10), ... (u advanced in single precision).
float C3Spline::SegLength(uint32_t first, const C44Matrix& basis) const {
    C3Vector prev = Basis(first, basis, 0.0f);
    float length = 0.0f;
    float u = 0.0f;
    for (int step = 0; step < 20; ++step) {
        u += 0.05f;
        C3Vector p = Basis(first, basis, u);
        length += (p - prev).Mag();
        prev = p;
    }
    return length;
}

/// The first segment whose end lies beyond t × the total length (at most the
/// last), and the fraction of it; the basis is not needed for this.
void C3Spline::ArclengthSegT(float t, const C44Matrix& basis, uint32_t n, uint32_t& seg, float& u) const {
    (void)basis;
    if (n <= 1) {
        seg = 0;
        u = t;
        return;
    }
    float target = t * m_length;
    float accumulated = 0.0f;
    seg = 0;
    while (seg < n - 1 && !(target < accumulated + cachedSegLength[seg])) {
        accumulated += cachedSegLength[seg];
        ++seg;
    }
    QASSERT(cachedSegLength[seg] > 0.0f);
    u = (target - accumulated) / cachedSegLength[seg];
}

/// seg = the integer part of t × n (at most 256 segments are addressable);
/// t = 1, and t close enough below 1 for the conversion to carry up, stay
/// on the last segment at its end instead of naming a segment past it.
void C3Spline::ParametricSegT(float t, uint32_t n, uint32_t& seg, float& u) const {
    if (n == 0) {
        seg = 0;
        u = t;
        return;
    }
    float s = t * float(n);
    int index = CMath::ftol_0_256_(s);
    if (uint32_t(index) >= n) {
        index = int(n) - 1;
    }
    seg = uint32_t(index);
    u = (t - float(seg) / float(n)) * float(n);
}

// ---- C3Spline_Bezier3 ------------------------------------------------------

const C44Matrix& C3Spline_Bezier3::BasisMatrix() {
    static const C44Matrix s_basis(-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0);
    return s_basis;
}

const C34Matrix& C3Spline_Bezier3::BasisDer1Matrix() {
    static const C34Matrix s_basis(-3, 6, -3, 9, -12, 3, -9, 6, 0, 3, 0, 0);
    return s_basis;
}

/// count / 3 segments of points 3i .. 3i + 3; a count divisible by 3 fails,
/// and the points past 3 × (count / 3) + 1 are dropped.
void C3Spline_Bezier3::ISetPoints(const C3Vector* points, uint32_t count) {
    uint32_t n = count / 3;
    uint32_t nPoints = 3 * n + 1;
    QASSERT(nPoints <= count);
    cachedSegLength.SetCount(n);
    C3Spline::ISetPoints(points, nPoints <= count ? nPoints : count);
}

void C3Spline_Bezier3::IValidateCache() {
    for (uint32_t i = 0; i < cachedSegLength.Count(); ++i) {
        cachedSegLength[i] = SegLength(3 * i, BasisMatrix());
    }
}

void C3Spline_Bezier3::IPosArclength(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    out = Basis(3 * seg, BasisMatrix(), u);
}

void C3Spline_Bezier3::IPosParametric(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ParametricSegT(t, cachedSegLength.Count(), seg, u);
    out = Basis(3 * seg, BasisMatrix(), u);
}

void C3Spline_Bezier3::IVelArclength(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    out = BasisDer1(3 * seg, BasisDer1Matrix(), u);
}

void C3Spline_Bezier3::IVelParametric(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ParametricSegT(t, cachedSegLength.Count(), seg, u);
    out = BasisDer1(3 * seg, BasisDer1Matrix(), u);
}

/// Row 3 the position, row 0 the unit velocity (the caller's row 0 when the
/// velocity is shorter than 0.01).
void C3Spline_Bezier3::IFrameArclength(float t, C44Matrix& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    C3Vector pos = Basis(3 * seg, BasisMatrix(), u);
    C3Vector vel = BasisDer1(3 * seg, BasisDer1Matrix(), u);
    C3Vector row0(out.m00, out.m01, out.m02);
    float len = vel.Mag();
    if (len >= 0.01f) {
        row0 = vel * (1.0f / len);
    }
    FinishFrame(out, row0);
    out.m30 = pos.x;
    out.m31 = pos.y;
    out.m32 = pos.z;
}

// ---- C3Spline_CatmullRom ---------------------------------------------------

const C44Matrix& C3Spline_CatmullRom::BasisMatrix() {
    static const C44Matrix s_basis(-0.5f, 1, -0.5f, 0, 1.5f, -2.5f, 0, 1, -1.5f, 2, 0.5f, 0, 0.5f, -0.5f, 0, 0);
    return s_basis;
}

const C34Matrix& C3Spline_CatmullRom::BasisDer1Matrix() {
    static const C34Matrix s_basis(-1.5f, 2, -0.5f, 4.5f, -5, 0, -4.5f, 4, 0.5f, 1.5f, -1, 0);
    return s_basis;
}

bool C3Spline_CatmullRom::TakesPoints(const C3Vector* pts, uint32_t count) {
    if (pts == nullptr || count <= 3) {
        return false;
    }
    for (uint32_t i = 1; i + 3 <= count; ++i) {
        if (!CMath::fnotequal_((pts[i + 1] - pts[i]).SquaredMag(), 0.0f)) {
            return false;
        }
    }
    return true;
}

/// At least four points, neighbouring interior points apart; count - 3
/// segments, segment i running from point i + 1 to point i + 2.
void C3Spline_CatmullRom::ISetPoints(const C3Vector* pts, uint32_t count) {
    QASSERT(count > 3);
    for (uint32_t i = 1; i + 3 <= count; ++i) {
        QASSERT(CMath::fnotequal_((pts[i + 1] - pts[i]).SquaredMag(), 0.0f));
    }
    cachedSegLength.SetCount(count > 3 ? count - 3 : 0);
    C3Spline::ISetPoints(pts, count);
}

void C3Spline_CatmullRom::IValidateCache() {
    for (uint32_t i = 0; i < cachedSegLength.Count(); ++i) {
        if (m_curved) {
            cachedSegLength[i] = SegLength(i, BasisMatrix());
        } else {
            cachedSegLength[i] = (m_points[i + 2] - m_points[i + 1]).Mag();
        }
    }
}

/// The curve point of segment seg at u (a straight line when not curved).
C3Vector C3Spline_CatmullRom::Evaluate(uint32_t seg, float u) const {
    if (m_curved) {
        return Basis(seg, BasisMatrix(), u);
    }
    const C3Vector& a = m_points[seg + 1];
    return a + (m_points[seg + 2] - a) * u;
}

/// The velocity of segment seg at u, by the Catmull-Rom derivative basis
/// whether or not the spline is curved.
C3Vector C3Spline_CatmullRom::EvaluateDer1(uint32_t seg, float u) const { return BasisDer1(seg, BasisDer1Matrix(), u); }

void C3Spline_CatmullRom::IPosArclength(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    out = Evaluate(seg, u);
}

void C3Spline_CatmullRom::IPosParametric(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ParametricSegT(t, cachedSegLength.Count(), seg, u);
    out = Evaluate(seg, u);
}

void C3Spline_CatmullRom::IVelArclength(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    out = EvaluateDer1(seg, u);
}

void C3Spline_CatmullRom::IVelParametric(float t, C3Vector& out) const {
    uint32_t seg;
    float u;
    ParametricSegT(t, cachedSegLength.Count(), seg, u);
    out = EvaluateDer1(seg, u);
}

/// Row 3 the position; row 0 the unit chord of the segment, or (curved) the
/// unit velocity unless it turns more than 60 degrees from the chord; the
/// caller's row 0 stays when a curved spline's velocity is below 0.01.
void C3Spline_CatmullRom::IFrameArclength(float t, C44Matrix& out) const {
    uint32_t seg;
    float u;
    ArclengthSegT(t, BasisMatrix(), cachedSegLength.Count(), seg, u);
    C3Vector pos = Evaluate(seg, u);
    C3Vector chord = m_points[seg + 2] - m_points[seg + 1];
    float chordLen = chord.Mag();
    if (CMath::fnotequal_(chordLen, 0.0f)) {
        chord *= 1.0f / chordLen;
    }
    C3Vector row0(out.m00, out.m01, out.m02);
    if (m_curved) {
        C3Vector vel = EvaluateDer1(seg, u);
        float len = vel.Mag();
        if (len >= 0.01f) {
            vel *= 1.0f / len;
            row0 = C3Vector::Dot(chord, vel) < 0.5f ? chord : vel;
        }
    } else {
        row0 = chord;
    }
    FinishFrame(out, row0);
    out.m30 = pos.x;
    out.m31 = pos.y;
    out.m32 = pos.z;
}

}  // namespace NVeltrax
