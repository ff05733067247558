/*
 * Converts light descriptions into the form each device slot keeps and records in a bit mask which
 * parts changed. LightSet assigns the description to the slot, which compares it part by part, and
 * then moves a positional light by the origin. LightEnable touches just the on/off flag and its
 * bit. Bits are added here and not cleared, so changes pile up across calls.
 */
#include <cmath>

#include "gx/CGxDevice.h"
#include "gx/GxInternal.h"

namespace {

// A colour scaled by an intensity, each channel clamped to 0..1.
void ColorIntensity(const CImVector& color, float intensity, float out[4]) {
    // The factor is 1/255: byte 255 at intensity 1 gives 1.0, while 128 at intensity 2 gives about
    // 1.004 and is clamped.
    float scale = intensity * 0.003921569f;
    const uint8_t bytes[4] = {color.r(), color.g(), color.b(), color.a()};
    for (int i = 0; i < 4; ++i) {
        float v = float(bytes[i]) * scale;
        out[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
}

// Stores four floats when they differ; returns whether they did.
bool Store4(float dst[4], const float src[4]) {
    bool differs = false;
    for (int i = 0; i < 4; ++i) {
        if (dst[i] != src[i]) {
            differs = true;
        }
    }
    if (differs) {
        for (int i = 0; i < 4; ++i) {
            dst[i] = src[i];
        }
    }
    return differs;
}

}  // namespace

/// A slot with zeroed data, disabled, every part pending.
CGxApiLight::CGxApiLight() : m_enabled(0), m_changed(0xFF), m_applicable(0xFF) {
    for (int i = 0; i < 4; ++i) {
        m_position[i] = m_ambient[i] = m_diffuse[i] = m_specular[i] = 0.0f;
    }
    for (int i = 0; i < 3; ++i) {
        m_attenuation[i] = 0.0f;
    }
}

/// Takes over a light description, marking only the parts that changed.
CGxApiLight& CGxApiLight::operator=(const CGxLight& light) {
    const float att[3] = {light.m_constantAttenuation, light.m_linearAttenuation, light.m_quadraticAttenuation};
    for (int i = 0; i < 3; ++i) {
        if (m_attenuation[i] != att[i]) {
            m_attenuation[i] = att[i];
            // Constant, linear and quadratic attenuation own bits 0x20, 0x40 and 0x80.
            m_changed |= uint16_t(0x20 << i);
        }
    }
    const C3Vector& p = light.m_position;
    // A positional light always counts as changed, because the stored position may have been
    // shifted by LightSet's origin. The test on the fourth component catches a slot turning from
    // positional to directional.
    bool unchanged = !light.m_positional && p.x == m_position[0] && p.y == m_position[1] && p.z == m_position[2] &&
                     m_position[3] == 0.0f;
    if (!unchanged) {
        m_position[0] = p.x;
        m_position[1] = p.y;
        m_position[2] = p.z;
        m_position[3] = light.m_positional ? 1.0f : 0.0f;
        m_changed |= 0x02;
    }
    if (light.m_positional) {
        m_applicable |= 0xE0;
    } else {
        // The same three attenuation bits stop applying to a directional light, whose position
        // field must hold a unit vector.
        m_applicable &= uint16_t(~0xE0);
        GX_ASSERT(std::fabs(p.SquaredMag() - 1.0f) < 0.01f, "CMath::fequalz_(m_position.SquaredMag(), 1.0f, 0.01f)");
    }
    float c[4];
    ColorIntensity(light.m_dirColor, light.m_dirIntensity, c);
    if (Store4(m_diffuse, c)) {
        m_changed |= 0x08;
    }
    ColorIntensity(light.m_ambColor, light.m_ambIntensity, c);
    if (Store4(m_ambient, c)) {
        m_changed |= 0x04;
    }
    ColorIntensity(light.m_specColor, light.m_specIntensity, c);
    if (Store4(m_specular, c)) {
        m_changed |= 0x10;
    }
    return *this;
}

/// Sets a slot's light; a positional light is moved by -origin.
void CGxDevice::LightSet(uint32_t slot, const CGxLight& light, const C3Vector& origin) {
    CGxApiLight& api = m_lights[slot];
    api = light;
    // This must follow the assignment, which overwrites the position: x = 10 with origin x = 4
    // ends as 6.
    if (light.m_positional && (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f)) {
        api.m_position[0] -= origin.x;
        api.m_position[1] -= origin.y;
        api.m_position[2] -= origin.z;
        api.m_changed |= 0x02;
    }
}

/// Switches a slot on or off.
void CGxDevice::LightEnable(uint32_t slot, int enable) {
    // Reduced to 0 or 1 so that two different nonzero arguments do not count as a change.
    uint32_t e = enable ? 1u : 0u;
    if (m_lights[slot].m_enabled != e) {
        m_lights[slot].m_enabled = e;
        m_lights[slot].m_changed |= 0x01;
    }
}
