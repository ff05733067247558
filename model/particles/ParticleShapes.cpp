// The three emitter shapes: a rectangle emitting into a cone, a spherical
// shell within a latitude and longitude band, and a stretch of a spline.

#include <cmath>

#include "model/particles/ParticleSystem2.h"

using namespace NVeltrax;

namespace {

/// The vector scaled to length s; a zero-length one stays zero.
C3Vector ScaledUnit(const C3Vector& v, float s) {
    float len = v.Mag();
    // Written as a negation so that a NaN length also ends in the zero vector instead of reaching
    // the division.
    if (!(len > CMath::kEpsilon)) {
        return C3Vector();
    }
    return v * (s / len);
}

}  // namespace

CPlaneParticleEmitter::CPlaneParticleEmitter() { m_type = 1; }

// Starts the particle on a rectangle centred on the origin at z = 0; FinishParticle then applies
// the transform. All draws come from one seed, so changing their order or number changes every
// later particle.
void CPlaneParticleEmitter::CreateParticle(CParticle2& p, float time, const C44Matrix& xf) {
    p.age = time * DrawU();
    p.keyIndex = 0;
    float a = DrawV();
    float b = DrawV();
    C3Vector pos(m_width * b * 0.5f, m_length * a * 0.5f, 0.0f);
    float s = CalcVelocity();
    C3Vector dir;
    // Without a source point, alpha tilts the direction away from +z and beta turns it around z,
    // keeping its length at s. SetZsource turns values below 0.001 into an exact zero, which this
    // comparison relies on.
    if (m_zSource == 0.0f) {
        float alpha = m_latitude * DrawV();
        float beta = m_longitude * DrawV();
        dir = C3Vector(s * std::sin(alpha) * std::cos(beta), s * std::sin(alpha) * std::sin(beta), s * std::cos(alpha));
    } else {
        // For pos (3, 0, 0), m_zSource -4 and s 10 the difference is (3, 0, 4), of length 5, and
        // the result is (6, 0, 8).
        dir = ScaledUnit(pos - C3Vector(0.0f, 0.0f, m_zSource), s);
    }
    FinishParticle(p, pos, dir, xf);
}

CParticleEmitter2* CPlaneParticleEmitter::Clone(int copyParticles) const {
    CPlaneParticleEmitter* e = new (__FILE__, __LINE__) CPlaneParticleEmitter(*this, copyParticles);
    return e;
}

CSphereParticleEmitter::CSphereParticleEmitter() { m_type = 2; }

void CSphereParticleEmitter::SetWidth(float v) {
    m_innerRadius = v;
    // Both radius setters refresh the range, so they can be called in either order.
    m_radiusRange = m_outerRadius - m_innerRadius;
}

void CSphereParticleEmitter::SetHeight(float v) {
    m_outerRadius = v;
    m_radiusRange = m_outerRadius - m_innerRadius;
}

void CSphereParticleEmitter::CreateParticle(CParticle2& p, float time, const C44Matrix& xf) {
    p.age = time * DrawU();
    p.keyIndex = 0;
    float r = DrawU();
    float lambda = m_latitude * DrawV();
    float phi = m_longitude * DrawV();
    // A unit vector: lambda is measured from the xy plane, phi around z. With inner radius 2,
    // range 3 and r 0.5 the particle starts 3.5 from the centre.
    C3Vector e(std::cos(lambda) * std::cos(phi), std::cos(lambda) * std::sin(phi), std::sin(lambda));
    C3Vector pos = e * (m_innerRadius + m_radiusRange * r);
    C3Vector dir;
    if (m_zSource == 0.0f) {
        dir = Option(OPT_ZVELONLY) ? C3Vector(0.0f, 0.0f, 1.0f) : e;
    } else {
        // A particle born at the source point has no direction away from it.
        dir = ScaledUnit(pos - C3Vector(0.0f, 0.0f, m_zSource), 1.0f);
    }
    float s = CalcVelocity();
    FinishParticle(p, pos, dir * s, xf);
}

CParticleEmitter2* CSphereParticleEmitter::Clone(int copyParticles) const {
    CSphereParticleEmitter* e = new (__FILE__, __LINE__) CSphereParticleEmitter(*this, copyParticles);
    return e;
}

CSplineParticleEmitter::CSplineParticleEmitter() { m_type = 3; }

void CSplineParticleEmitter::SetWidth(float v) { m_start = CMath::clamp_(v, 0.0f, 1.0f); }

void CSplineParticleEmitter::SetHeight(float v) {
    float end = CMath::clamp_(v, 0.0f, 1.0f);
    if (std::fabs(end - m_end) >= 2.384185791015625e-7f) {
        m_end = end;
        m_emitAtEnd = 1;
        // The qualified call stores the scaled rate and leaves m_ratePerSpline alone; the override
        // would overwrite it. A rate of 40 with the end at 0.25 emits 10.
        CParticleEmitter2::SetEmissionRate(m_ratePerSpline * m_end);
    }
}

void CSplineParticleEmitter::SetEmissionRate(float rate) {
    m_ratePerSpline = rate;
    CParticleEmitter2::SetEmissionRate(rate * m_end);
}

void CSplineParticleEmitter::SetSpline(const C3Vector* points, uint32_t count) { m_spline.SetPoints(points, count); }

void CSplineParticleEmitter::CreateParticle(CParticle2& p, float time, const C44Matrix& xf) {
    p.age = time * DrawU();
    p.keyIndex = 0;
    float u;
    // After the end has moved, one particle is born exactly there, then births go back to being
    // spread between start and end.
    if (!m_emitAtEnd) {
        u = m_start + (m_end - m_start) * DrawU();
    } else {
        u = m_end;
        m_emitAtEnd = 0;
    }
    C3Vector pos;
    if (m_spline.PointCount() != 0) {
        m_spline.Pos(u, pos, C3Spline::Eval_Arclength);
    }
    float s = CalcVelocity();
    C3Vector dir(0.0f, 0.0f, s);
    if (m_zSource == 0.0f && m_twist != 0.0f) {
        C3Vector t;
        if (m_spline.PointCount() != 0) {
            m_spline.Vel(u, t, C3Spline::Eval_Arclength);
        }
        float len = t.Mag();
        // A spline without points or with a vanishing tangent has no axis to turn about, so the
        // direction stays along +z.
        if (len > CMath::kEpsilon) {
            t *= 1.0f / len;
            C33Matrix r = C33Matrix::Rotation(m_twist * DrawV(), t, false);
            C3Vector n = C3Vector(0.0f, 0.0f, 1.0f) * r;
            // Moves the start away from the curve along the same normal the particle flies along.
            if (m_offset != 0.0f) {
                pos += n * m_offset * DrawU();
            }
            dir = n * s;
        }
    } else if (m_zSource != 0.0f) {
        dir = ScaledUnit(pos - C3Vector(0.0f, 0.0f, m_zSource), s);
    }
    FinishParticle(p, pos, dir, xf);
}

CParticleEmitter2* CSplineParticleEmitter::Clone(int copyParticles) const {
    CSplineParticleEmitter* e = new (__FILE__, __LINE__) CSplineParticleEmitter(*this, copyParticles);
    return e;
}
