// The sky dome's geometry: rings at fixed polar angles, a single vertex at
// each pole, one strip of index pairs between each two rings.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/Quarn.h"
#include "events/Events.h"
#include "world/DNClouds.h"
#include "world/DNSky.h"
#include "world/DNSun.h"
#include "world/DayNight.h"
#include "world/World.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

namespace {

constexpr float kPi = 3.1415927f;
// A ring this near a pole is its one vertex.
constexpr float kPoleEpsilon = 9.5367431640625e-07f;
DNSky s_sky;

bool AtPole(float a) { return std::fabs(a) < kPoleEpsilon || std::fabs(a - kPi) < kPoleEpsilon; }

}  // namespace

const float DNSky::m_stripSizes[RINGS] = {0.0f, 0.17f, 0.2f, 0.23f, 0.24f, 0.25f, 1.0f};
const C2Vector DNSky::m_darkTable[6] = {{0.125f, 0.0f},     {0.2708333f, 1.0f}, {0.2916667f, 0.0f},
                                        {0.8541666f, 0.0f}, {0.8958333f, 1.0f}, {0.9993055f, 0.0f}};
const C2Vector DNSky::m_fadeTable[6] = {{0.125f, 1.0f},  {0.375f, 0.0f}, {0.5f, -0.5f},
                                        {0.625f, -0.7f}, {0.75f, -0.5f}, {0.875f, 0.0f}};

DNSky& DayNightSky() { return s_sky; }

uint16_t DNSky::RingStart(uint32_t ring) { return ring == 0 ? 0 : uint16_t(1 + (ring - 1) * SEGMENTS); }

/// Vertex (r sin a sin b, r sin a cos b, r cos a - cos(pi/4)) for ring
/// angle a and segment angle b: the ring at a quarter pi lies at height 0.
void DNSky::GenSphere(float r) {
    m_segments = SEGMENTS;
    m_verts.assign(MAX_VERTS, C3Vector(0.0f, 0.0f, 0.0f));
    m_colors.assign(MAX_VERTS, CImVector(0u));
    m_indices.assign(NUM_INDICES, 0);
    const float h = std::cos(kPi * 0.25f);
    uint32_t n = 0;
    uint32_t start[RINGS] = {};
    bool pole[RINGS] = {};
    for (uint32_t k = 0; k < RINGS; ++k) {
        float a = kPi * m_stripSizes[k];
        start[k] = n;
        pole[k] = AtPole(a);
        for (uint32_t s = 0; s < m_segments; ++s) {
            float b = float(s) / float(m_segments) * 2.0f * kPi;
            m_verts[n++] = C3Vector(r * std::sin(a) * std::sin(b), r * std::sin(a) * std::cos(b), r * std::cos(a) - h);
            if (pole[k]) {
                break;
            }
        }
    }
    uint32_t i = 0;
    for (uint32_t k = 1; k < RINGS; ++k) {
        for (uint32_t m = 0; m <= m_segments; ++m) {
            uint32_t seg = m % m_segments;
            m_indices[i++] = uint16_t(pole[k - 1] ? start[k - 1] : start[k - 1] + seg);
            m_indices[i++] = uint16_t(pole[k] ? start[k] : start[k] + seg);
        }
    }
    m_numVerts = uint16_t(n);
    m_numIndices = uint16_t(i);
    ++m_generation;
}

// ---------------------------------------------------------------------------
// The sky's console controls
// ---------------------------------------------------------------------------

namespace {

void Say(const char* text) { ConsoleWrite(text, DEFAULT_COLOR); }

int SkyCloudLayers(const char*, const char* args) {
    int32_t v = 0;
    if (!WorldReadInt(args, &v) || v < 0 || v > 1) {
        Say("CloudLayers must be in the range [0, 1]");
        return 0;
    }
    DayNightClouds().m_layers = uint32_t(v);
    Say("CloudLayers set");
    return 1;
}

// A density 0 to 1 over the light data's; 0 gives the clouds back to the
// data. A text without a number changes nothing: the clouds stay as they
// are set. Every line answers 0.
int SkyCloudDensity(const char*, const char* args) {
    char* end = nullptr;
    float v = args != nullptr ? std::strtof(args, &end) : 0.0f;
    if (args == nullptr || end == args || std::isnan(v)) {
        Say("SkyCloudDensity set from data");
        return 0;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    DNClouds& clouds = DayNightClouds();
    clouds.m_densityOverride = v;
    clouds.m_coverage = uint8_t(std::clamp(255.0 * (1.0 - double(v)), 0.0, 255.0));
    if (v == 0.0f) {
        Say("SkyCloudDensity set from data");
    } else {
        ConsoleWriteA("SkyCloudDensity set from override to %f", DEFAULT_COLOR, double(v));
    }
    return 0;
}

int SkySunGlare(const char*, const char* args) {
    int32_t v = 0;
    int32_t on = WorldReadInt(args, &v) && v != 0 ? 1 : 0;
    Say(on ? "SunGlare enabled.  Don't look directly at it." : "SunGlare disabled");
    DayNightSunGlare().m_enabled = on;
    DayNightMoonGlare().m_enabled = on;
    return 1;
}

int SkyShow(const char*, const char* args) {
    int32_t v = 0;
    int32_t on = WorldReadInt(args, &v) && v != 0 ? 1 : 0;
    Say(on ? "Sky enabled" : "The sky is falling.");
    DayNightGetInfo()->skyShown = on;
    return 1;
}

// Levels 0 and 1 only (128 and 256 texels); every value is taken.
bool CloudLODCallback(CVar*, const char* oldValue, const char* newValue, void*) {
    int32_t v = 0;
    WorldReadInt(newValue, &v);
    v = std::clamp(v, 0, 1);
    DayNightClouds().SetLOD(uint32_t(v), 0);
    if (oldValue != nullptr) {
        ConsoleWriteA("SkyCloudLOD set to %i", DEFAULT_COLOR, int(v));
    }
    return true;
}

}  // namespace

/// The sky commands and "SkyCloudLOD" in the graphics category; a second
/// call finds the commands registered and runs the variable's callback.
void DayNightRegisterSkyControls() {
    ConsoleCommandRegister("SkyCloudLayers", SkyCloudLayers, CATEGORY_GRAPHICS, "0, 1");
    ConsoleCommandRegister("SkyCloudDensity", SkyCloudDensity, CATEGORY_GRAPHICS, "[0, 1]");
    CVar::Register("SkyCloudLOD", nullptr, 0, "0", CloudLODCallback, CATEGORY_GRAPHICS, false, nullptr);
    ConsoleCommandRegister("SkySunGlare", SkySunGlare, CATEGORY_GRAPHICS, "0, 1");
    ConsoleCommandRegister("SkyShow", SkyShow, CATEGORY_GRAPHICS, "0, 1");
}
