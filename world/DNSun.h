#ifndef WORLD_DNSUN_H
#define WORLD_DNSUN_H

// The sky's bodies: the sun disc and two moons (sky discs), the star
// field, and the two glares drawn after the world over the sun and the
// first moon. The sky pass places the discs and glares every frame; a
// glare's own update decides how strongly and how large it shows.

#include <cstdint>

#include "math/Math.h"

struct HTEXTURE__;
struct HMODEL__;
class CGxTex;

// The statics every glare shares: the master switch and the quad.
class GlareBase {
public:
    static int32_t m_masterEnable;
    static const NVeltrax::C3Vector m_geov[4];
    static const NVeltrax::C2Vector m_texv[4];
    static const uint16_t m_idx[4];
};

class DNGlare : public GlareBase {
public:
    virtual ~DNGlare() = default;
    // Intensity toward its target (time of day, clouds, hidden or not)
    // and size and alpha by how directly the camera looks at it.
    virtual void Update(float seconds);
    virtual void Render();
    // Shown at all, and not hidden by the world along the line of sight.
    virtual bool IsVisible();
    // Switched on, and not hidden by the world along the line of sight,
    // whatever the alpha.
    bool InLineOfSight() const;
    // How much the clouds in front let through, 0 to 1.
    virtual float GetCloudDensityFade() = 0;

    void Initialize(const char* texture);
    void Destroy();
    // The cloud density (0 to 1) of the cloud texel in front of the glare;
    // false while the clouds are hidden.
    bool CloudDensity(float* density) const;

    int32_t m_enabled = 1;
    NVeltrax::C3Vector m_position;
    NVeltrax::CImVector m_color;
    HTEXTURE__* m_texture = nullptr;
    float m_scale = 1.0f;
    float m_size = 0.0f;
    float m_fadeSpeed = 1.0f;
    float m_intensity = 0.0f;
    float m_target = 0.0f;
    NVeltrax::C2Vector m_dayTable[4];
    float m_sizeMin = 1.0f;
    float m_sizeMax = 1.0f;
    float m_alignThreshold = 0.7f;
    float m_alphaMin = 1.0f;
    float m_alphaMax = 1.0f;
};

class DNSunGlare : public DNGlare {
public:
    // 1 without clouds, else the clear part of the texel in front.
    float GetCloudDensityFade() override;
};

class DNMoonGlare : public DNGlare {
public:
    // Strongest behind clouds of half density, gone under a clear or a
    // fully covered sky.
    float GetCloudDensityFade() override;
};

// A sky disc: the sun, the moon, the second moon.
class DNPlanet {
public:
    void Initialize(const char* texture);
    void Destroy();

    NVeltrax::C3Vector m_position;
    NVeltrax::CImVector m_color;
    HTEXTURE__* m_texture = nullptr;
    float m_size = 0.0f;
    float m_baseSize = 0.0f;
    float m_cycleDays = 0.0f;
};

class DNStars {
public:
    void Initialize();
    void Destroy();

    HMODEL__* m_model = nullptr;
    uint8_t m_alpha = 0;
    NVeltrax::C3Vector m_position;

    // (day fraction, fade): full from midnight to 03:00, none by day.
    static const NVeltrax::C2Vector m_fadeTable[4];
};

//                      interface
DNSunGlare& DayNightSunGlare();
DNMoonGlare& DayNightMoonGlare();
// The four sky discs (the fourth is never used).
DNPlanet* DayNightPlanets();
DNStars& DayNightStars();
// The glares' start values and textures, the three discs and the stars.
void DayNightInitSkyBodies();
void DayNightDestroySkyBodies();
// The render states of a textured sky quad (a disc or a glare): the blend
// given, the texture modulated, no lighting, fog, depth or culling.
void DNSkyQuadStates(int32_t blend, CGxTex* tex);

#endif
