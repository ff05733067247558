#include "math/Angle.h"

#include <cmath>

namespace NVeltrax {

/// Wraps the angle into [0, 2π) and sets its cosine and sine.
CAngle::CAngle(float angle) : TManaged<float>(0.0f), m_cos(1.0f), m_sin(0.0f) { Set_(angle); }

/// Copies every field but the manager link: the copy is in no list.
CAngle::CAngle(const CAngle& other) : TManaged<float>(other.m_value) {
    m_dataTypeId = other.m_dataTypeId;
    m_flags = other.m_flags;
    m_callback = other.m_callback;
    m_userData = other.m_userData;
    m_sortKey = other.m_sortKey;
    m_cos = other.m_cos;
    m_sin = other.m_sin;
}

/// x - 2π·trunc(x / 2π), plus 2π for a negative x; so -2π gives 2π, not 0.
float CAngle::ClampTo2Pi(float x) {
    float k = std::trunc(x * 0.15915494f);
    float r = x - 6.2831855f * k;
    if (x < 0.0f) {
        r += 6.2831855f;
    }
    return r;
}

/// Stores the wrapped angle when it differs (marking it changed); the cosine
/// and sine are recomputed in every case.
void CAngle::Set_(const float& angle) {
    float v = ClampTo2Pi(angle);
    if (v != m_value) {
        m_value = v;
        m_flags |= CHANGED;
    }
    m_cos = float(std::cos(double(m_value)));
    m_sin = float(std::sin(double(m_value)));
}

}  // namespace NVeltrax
