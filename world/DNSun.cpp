// The sky's bodies: glares (intensity, size, alpha and drawing), the sky
// discs' and the star model's resources.

#include <algorithm>
#include <cmath>

#include "gx/Gx.h"
#include "map/MapDefs.h"
#include "screen/SysMsg.h"
#include "textures/Textures.h"
#include "world/DNClouds.h"
#include "world/DNSun.h"
#include "world/World.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::C44Matrix;
using NVeltrax::CImVector;

namespace {

DNSunGlare s_sunGlare;
DNMoonGlare s_moonGlare;
DNPlanet s_planets[4];
DNStars s_stars;

// The textures of the glares and discs: linear filter, clamped, no mips.
CGxTexFlags SkyTextureFlags() { return CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1); }

HTEXTURE__* CreateSkyTexture(const char* name) {
    CStatus status;
    HTEXTURE__* tex = TextureCreate(name, SkyTextureFlags(), &status, 1);
    SysMsgAdd(status, 2);
    return tex;
}

void CloseTexture(HTEXTURE__*& tex) {
    if (tex != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(tex));
        tex = nullptr;
    }
}

// The direction from the camera to `p`, or false when they coincide (a
// disc put at the camera: nothing to face).
bool DirectionTo(const C3Vector& p, C3Vector* d) {
    *d = p - DayNightGetInfo()->cameraPos;
    float len = d->Mag();
    if (!(len > 1.1920929e-07f)) {
        return false;
    }
    *d = *d * (1.0f / len);
    return true;
}

}  // namespace

int32_t GlareBase::m_masterEnable = 1;
const C3Vector GlareBase::m_geov[4] = {C3Vector(0.0f, -0.5f, 0.5f), C3Vector(0.0f, 0.5f, 0.5f),
                                       C3Vector(0.0f, -0.5f, -0.5f), C3Vector(0.0f, 0.5f, -0.5f)};
const C2Vector GlareBase::m_texv[4] = {C2Vector(0.0f, 0.0f), C2Vector(1.0f, 0.0f), C2Vector(0.0f, 1.0f),
                                       C2Vector(1.0f, 1.0f)};
const uint16_t GlareBase::m_idx[4] = {0, 2, 1, 3};

const C2Vector DNStars::m_fadeTable[4] = {{0.125f, 1.0f}, {0.1875f, 0.0f}, {0.9375f, 0.0f}, {1.0f, 1.0f}};

DNSunGlare& DayNightSunGlare() { return s_sunGlare; }

DNMoonGlare& DayNightMoonGlare() { return s_moonGlare; }

DNPlanet* DayNightPlanets() { return s_planets; }

DNStars& DayNightStars() { return s_stars; }

void DNGlare::Initialize(const char* texture) { m_texture = CreateSkyTexture(texture); }

void DNGlare::Destroy() { CloseTexture(m_texture); }

/// Moves the intensity toward its target by the fade speed and sets the
/// size and alpha from how directly the camera looks at the glare.
void DNGlare::Update(float seconds) {
    const DNInfo* dn = DayNightGetInfo();
    m_target = 1.0f;
    C3Vector d;
    if (!DirectionTo(m_position, &d)) {
        d = dn->cameraDir;  // a glare at the eye: as if looked at
    }
    m_target *= GetCloudDensityFade();
    m_target *= InterpTable(m_dayTable, 4, dn->dayProgression);
    // The line of sight without IsVisible's test of the alpha: that alpha
    // is this update's own output, and a glare that starts transparent
    // would never rise.
    if (m_target != 0.0f && !InLineOfSight()) {
        m_target = 0.0f;
    }
    float step = m_fadeSpeed * seconds;
    if (!std::isfinite(step) || step < 0.0f) {
        step = 0.0f;
    }
    if (m_intensity < m_target) {
        m_intensity = std::min(m_intensity + step, m_target);
    } else if (m_intensity > m_target) {
        m_intensity = std::max(m_intensity - step, m_target);
    }
    float c = d.x * dn->cameraDir.x + d.y * dn->cameraDir.y + d.z * dn->cameraDir.z;
    float a = (std::max(c, m_alignThreshold) - m_alignThreshold) / (1.0f - m_alignThreshold);
    m_size = dn->skyObjectScale * m_scale * (m_sizeMin + a * (m_sizeMax - m_sizeMin));
    float alpha = 255.0f * m_intensity * (m_alphaMin + a * (m_alphaMax - m_alphaMin));
    uint32_t byte = uint32_t(std::clamp(alpha, 0.0f, 255.0f));
    m_color = CImVector((byte << 24) | (m_color.value & 0x00FFFFFFu));
}

/// False when switched off or transparent, or when the world lies between
/// the camera and the glare (out to the far clip).
bool DNGlare::IsVisible() { return (m_color.value >> 24) != 0 && InLineOfSight(); }

/// False when switched off or when the world lies between the camera and
/// the glare (out to the far clip).
bool DNGlare::InLineOfSight() const {
    if (m_masterEnable == 0 || m_enabled == 0) {
        return false;
    }
    C3Vector d;
    if (!DirectionTo(m_position, &d)) {
        return false;
    }
    const DNInfo* dn = DayNightGetInfo();
    C3Vector start = dn->cameraPos + d * 0.5f;
    C3Vector end = dn->cameraPos + d * dn->farClip;
    C3Vector hit;
    float dist = 1.0f;
    return !CWorld::Intersect(&start, &end, 0.0f, &hit, &dist, 0x112);
}

bool DNGlare::CloudDensity(float* density) const {
    const DNClouds& clouds = DayNightClouds();
    if (clouds.m_layers == 0 || clouds.m_density.empty()) {
        return false;
    }
    C2Vector t = clouds.WorldToTexture(m_position);
    // The texel in front, masked into the texture whatever the position.
    uint32_t x = uint32_t(int32_t(std::isfinite(t.x) ? std::clamp(t.x, -1e6f, 1e6f) : 0.0f)) & clouds.m_texMask;
    uint32_t y = uint32_t(int32_t(std::isfinite(t.y) ? std::clamp(t.y, -1e6f, 1e6f) : 0.0f)) & clouds.m_texMask;
    size_t i = size_t(x) + (size_t(y) << clouds.m_texShift);
    *density = i < clouds.m_density.size() ? float(clouds.m_density[i]) / 255.0f : 0.0f;
    return true;
}

float DNSunGlare::GetCloudDensityFade() {
    float p = 0.0f;
    return CloudDensity(&p) ? 1.0f - p : 1.0f;
}

float DNMoonGlare::GetCloudDensityFade() {
    float p = 0.0f;
    CloudDensity(&p);
    return 1.0f - std::fabs(2.0f * (p - 0.5f));
}

/// A camera-facing quad of the glare's size at its offset from the camera,
/// added to the frame.
void DNGlare::Render() {
    if (m_masterEnable == 0 || m_enabled == 0 || (m_color.value >> 24) == 0) {
        return;
    }
    C3Vector f;
    if (!DirectionTo(m_position, &f)) {
        return;
    }
    C3Vector v = m_position - DayNightGetInfo()->cameraPos;
    C3Vector r(-f.y, f.x, 0.0f);
    if (r.SquaredMag() < 1e-12f) {
        r = C3Vector(1.0f, 0.0f, 0.0f);  // straight up or down
    }
    r.Normalize();
    C3Vector u = C3Vector::Cross(f, r);
    float s = m_size;
    C44Matrix m(f.x * s, f.y * s, f.z * s, 0.0f, r.x * s, r.y * s, r.z * s, 0.0f, u.x * s, u.y * s, u.z * s, 0.0f, v.x,
                v.y, v.z, 1.0f);
    CGxTex* tex = m_texture != nullptr ? TextureGetGxTex(m_texture, 1, nullptr) : nullptr;
    CImVector color = GxDevFormatColor2(m_color);
    GxXformPush(GxXform_World, m);
    GxRsPush();
    DNSkyQuadStates(int32_t(GxBlend_Add), tex);
    GxPrimVertexPtr(4, m_geov, sizeof(C3Vector), nullptr, 0, &color, 0, m_texv, sizeof(C2Vector), nullptr, 0);
    GxPrimIndexPtr(4, m_idx);
    CGxBatch batch(GxPrim_TriangleStrip, 0, 4, 0, 3);
    GxPrimRender(&batch, 1);
    GxRsPop();
    GxXformPop(GxXform_World);
}

void DNSkyQuadStates(int32_t blend, CGxTex* tex) {
    GxRsSet(GxRs_BlendingMode, blend);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
}

void DNPlanet::Initialize(const char* texture) { m_texture = CreateSkyTexture(texture); }

void DNPlanet::Destroy() { CloseTexture(m_texture); }

void DNStars::Initialize() {
    CModelCreate create = {};  // no creation options
    CStatus status;
    const MAPMODELFUNCS& m = MapModelFuncs();
    m_model = m.ModelCreate("Environments\\Stars\\stars.mdl", &create, &status);
    if (m_model != nullptr) {
        m.ModelSetSequence(m_model, 0, SEQ_SET_NO_BLEND);
        m.ModelSetMaterialDisables(m_model, 0x80, 0, 0);
    }
    SysMsgAdd(status, 16);
}

void DNStars::Destroy() {
    if (m_model != nullptr) {
        MapModelFuncs().ModelClose(m_model);
        m_model = nullptr;
    }
}

/// The glares with their fixed parameters, the three discs and the stars.
/// Without a graphics device (tools, the light tables' tests) no texture or
/// model is made: even their defaults need the device.
void DayNightInitSkyBodies() {
    GlareBase::m_masterEnable = 1;
    struct GLARESTART {
        DNGlare* glare;
        const char* texture;
        float scale, sizeMin, sizeMax, alphaMin;
        C2Vector dayTable[4];
    } const glares[2] = {
        {&s_sunGlare,
         "Textures\\sunGlare.ztx",
         1.0f,
         0.5f,
         6.0f,
         0.5f,
         {{0.2708333f, 0.0f}, {0.3125f, 1.0f}, {0.8125f, 1.0f}, {0.875f, 0.0f}}},
        {&s_moonGlare,
         "Textures\\moonGlare.ztx",
         2.0f,
         1.0f,
         1.0f,
         0.1f,
         {{0.0833333f, 1.0f}, {0.1354167f, 0.0f}, {0.9479167f, 0.0f}, {0.9993056f, 1.0f}}},
    };
    const bool device = g_theGxDevicePtr != nullptr;
    for (const GLARESTART& g : glares) {
        DNGlare& glare = *g.glare;
        glare.Destroy();
        glare.m_enabled = 1;
        glare.m_position = C3Vector(0.0f, 0.0f, 0.0f);
        glare.m_color = CImVector(0u);
        glare.m_scale = g.scale;
        glare.m_fadeSpeed = 1.0f;
        glare.m_intensity = 0.0f;
        glare.m_target = 0.0f;
        for (uint32_t i = 0; i < 4; ++i) {
            glare.m_dayTable[i] = g.dayTable[i];
        }
        glare.m_sizeMin = g.sizeMin;
        glare.m_sizeMax = g.sizeMax;
        glare.m_alignThreshold = 0.7f;
        glare.m_alphaMin = g.alphaMin;
        glare.m_alphaMax = 1.0f;
        if (device) {
            glare.Initialize(g.texture);
        }
    }
    struct DISCSTART {
        const char* texture;
        float baseSize, cycleDays;
    } const discs[3] = {{"Textures\\sunCenter.ztx", 1.0f, 1.0f},
                        {"Textures\\moon.ztx", 1.75f, 1.0f},
                        {"Textures\\moon02.ztx", 1.0f, 1.7f}};
    for (uint32_t i = 0; i < 3; ++i) {
        DNPlanet& disc = s_planets[i];
        disc.Destroy();
        disc.m_baseSize = discs[i].baseSize;
        disc.m_cycleDays = discs[i].cycleDays;
        if (device) {
            disc.Initialize(discs[i].texture);
        }
    }
    s_stars.Destroy();
    s_stars.m_alpha = 0;
    if (device) {
        s_stars.Initialize();
    }
}

void DayNightDestroySkyBodies() {
    for (uint32_t i = 0; i < 3; ++i) {
        s_planets[i].Destroy();
    }
    s_sunGlare.Destroy();
    s_moonGlare.Destroy();
    s_stars.Destroy();
}
