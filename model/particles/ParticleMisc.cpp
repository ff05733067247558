// Particle keys (how a particle looks over one segment of its life) and the
// client's linear congruential generator.

#include <cmath>

#include "model/particles/ParticleSystem2.h"

using namespace NVeltrax;

namespace {

uint32_t s_vcState = 1;

int32_t Byte(uint32_t value, int i) { return int32_t((value >> (8 * i)) & 0xFF); }

/// Truncation of clamp(v, 0, 255.999).
int32_t ClampByte(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v > 255.999f) {
        v = 255.999f;
    }
    return int32_t(v);
}

void CellRun(int32_t first, int32_t last, int32_t& start, int32_t& span) {
    if (first <= last) {
        start = first;
        span = last - first + 1;
    } else {
        start = first + 1;
        span = last - first - 1;
    }
}

}  // namespace

int vc_rand() {
    s_vcState = s_vcState * 214013u + 2531011u;
    return int((s_vcState >> 16) & 0x7FFF);
}

void vc_srand_for_tests(uint32_t state) { s_vcState = state; }

void CParticleKey::SetColors(CImVector start, CImVector end) {
    m_startColor = start;
    m_endColor = end;
    for (int i = 0; i < 4; ++i) {
        m_colorDelta[i] = Byte(end.value, i) - Byte(start.value, i);
    }
}

void CParticleKey::SetScales(float start, float end) {
    m_startScale = start;
    m_endScale = end;
    m_scaleDelta = end - start;
}

void CParticleKey::SetHeadCells(int32_t first, int32_t last) {
    m_headFirst = first;
    m_headLast = last;
    CellRun(first, last, m_headStart, m_headSpan);
}

void CParticleKey::SetTailCells(int32_t first, int32_t last) {
    m_tailFirst = first;
    m_tailLast = last;
    CellRun(first, last, m_tailStart, m_tailSpan);
}

/// An empty or reversed segment is refused (the key keeps its segment).
void CParticleKey::SetSegment(float normStart, float normEnd) {
    if (!(normStart >= 0.0f) || !(normStart < normEnd) || CMath::fequal_(normStart, normEnd)) {
        return;
    }
    m_normStart = normStart;
    m_normEnd = normEnd;
}

void CParticleKey::SetRepeat(float repeat) {
    if (!(repeat >= 1.0f)) {
        return;
    }
    m_repeat = repeat;
}

/// Absolute segment times for a life span; a span too short to hold the
/// segment leaves the key as it was.
void CParticleKey::SetLifeSpan(float lifeSpan) {
    if (!(lifeSpan > 1.19209290e-07f * 2.0f)) {
        return;
    }
    float start = m_normStart * lifeSpan;
    float end = m_normEnd * lifeSpan;
    float timeDelta = end - start;
    if (!CMath::fnotequal_(timeDelta, 0.0f)) {
        return;
    }
    float oo = 1.0f / timeDelta;
    if (!CMath::fnotequal_(oo, 0.0f)) {
        return;
    }
    m_lifeSpan = lifeSpan;
    m_segStart = start;
    m_segEnd = end;
    m_ooSegLength = oo;
}

/// Colour, cells and scale at an age within the segment.
void CParticleKey::Interpolate(float age, CImVector& color, int32_t& headCell, int32_t& tailCell, float& scale) const {
    float t = 0.99f * ((age - m_segStart) * m_ooSegLength) + 0.005f;
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        float v = float(Byte(m_startColor.value, i)) + float(m_colorDelta[i]) * t;
        c |= uint32_t(ClampByte(v)) << (8 * i);
    }
    color = CImVector(c);
    scale = m_startScale + m_scaleDelta * t;
    float f = t;
    if (m_repeat != 1.0f) {
        float r = t * m_repeat;
        f = r - std::floor(r);
    }
    headCell = ClampByte(float(m_headStart) + float(m_headSpan) * f);
    tailCell = ClampByte(float(m_tailStart) + float(m_tailSpan) * f);
}
