#ifndef WORLD_DAYNIGHT_H
#define WORLD_DAYNIGHT_H

// Day and night: once per frame the colours of light, fog and sky for the
// game time and the camera's place, from the map's lights (a global light
// blended with the area lights around the camera; separate data under
// water; fixed lights in magma and slime), written into DNInfo. Also the
// sky dome drawn behind everything.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

constexpr int32_t DN_DAY_STEPS = 2880;  // half-minutes
constexpr uint32_t DN_TRACKS = 18;

struct LightKey {
    int32_t time = 0;
    CImVector color;
};

struct LightDataItem {
    std::vector<LightKey> tracks[DN_TRACKS];
    std::vector<C2Vector> fogValues;            // rows 18, 19 at the key times of track 7
    std::vector<NVeltrax::C4Vector> sunValues;  // rows 20 to 23 at the key times of track 9
    int32_t skyDarkening = 0;
    uint32_t reserved = 0;  // kept from the light file, unread
};

struct LightData {
    int32_t cell[2] = {0, 0};  // kept from the light file, unread
    uint32_t lightId = 0;      // likewise
    char name[32] = {};
    C3Vector position;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    LightDataItem items[4];  // normal first, normal second, underwater first, second
};

struct LightGroup {
    std::vector<LightData> lights;  // element 0: the global light
};

// The sampled light: the colours of tracks 0 to 17, the fog values and the
// sky values of the light data at one time and place.
struct CurrentLight {
    CImVector directColor;        // track 0
    CImVector ambientColor;       // track 1
    CImVector skyColors[6];       // tracks 2 to 7, the top first; [5] is the fog colour
    CImVector sunCloudColors[5];  // tracks 9 to 13: the sun, three cloud colours, a spare
    CImVector waterColors[4];     // tracks 14 to 17: river shallow and deep, ocean
    float fogEnd = 0.0f;
    float fogStartScalar = 0.0f;
    CImVector shadowOpacityColor;  // track 8
    float skyDarkening = 0.0f;
    float skyValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // [1] is the cloud density
    // The colour of track i (0 to 17).
    CImVector& Track(uint32_t i);
};

inline CImVector& CurrentLight::Track(uint32_t i) {
    switch (i) {
        case 0: return directColor;
        case 1: return ambientColor;
        case 8: return shadowOpacityColor;
        default:
            if (i >= 2 && i <= 7) {
                return skyColors[i - 2];
            }
            if (i >= 9 && i <= 13) {
                return sunCloudColors[i - 9];
            }
            return waterColors[(i - 14) & 3];
    }
}

struct DNOverrideSky;

// The day and night information every part of the client reads: what the
// game clock and the world frame wrote, and what the passes derived.
struct DNInfo {
    int32_t hourMinutes = 0;      // the game clock's minute of the day
    float dayProgression = 0.0f;  // 0 to 1
    float dayCount = 0.0f;        // days since the game clock's epoch
    C3Vector playerPos;
    C3Vector cameraPos;
    C3Vector cameraDir;         // unit length
    float cameraYaw = 0.0f;     // heading of cameraDir, 0 to 2 pi
    float nearDistance = 0.0f;  // three times the camera's near clip
    float farClip = 0.0f;
    float clockSeconds = 0.0f;  // real time, the fog effect's clock
    float frameSeconds = 0.0f;
    float blendWeight = 0.0f;  // of light blocks 1 and 3; stays 0
    uint8_t eclipseAmount = 0;
    CImVector eclipseColor;
    const LightData* overrideLight = nullptr;
    DNOverrideSky* overrideSky = nullptr;
    CurrentLight light;
    CImVector worldFogColor;
    float worldFogStart = 0.0f;
    float worldFogEnd = 0.0f;
    uint8_t inMapObjFog = 0;
    CImVector mapObjFogColor;
    float mapObjFogStart = 0.0f;
    float mapObjFogEnd = 0.0f;
    C3Vector sunDir;
    CImVector directColor;
    CImVector ambientColor;
    CImVector averageColor;  // of the direct and ambient colours
    CImVector brightColor;   // the average raised by 16 a channel
    float ambientFloat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    CImVector shadowColor;
    // The colour a highlighted object's model glows with (its emissive
    // colour while the object is the target or under the cursor).
    CImVector highlightColor;
    float skyObjectScale = 1.0f;  // size factor of the sky discs and glares
    int32_t skyShown = 1;
    float nightGlow = 0.0f;  // lights flagged building materials at night
};

// An element of the area-light queue: the camera's distance to the light
// and the light's index in the map's group.
struct LightQE {
    float distance = 0.0f;
    int32_t index = 0;
};

// The area-light queue, a heap from element 1 (element 0 is a placeholder),
// largest distance on top. Of equal distances the later one comes out
// first, so the nearest light, blended last, wins a tie by age.
class LightQueue {
public:
    LightQueue();
    void Enqueue(const LightQE& e);
    LightQE Dequeue();  // the largest distance; only when not Empty()
    bool Empty() const { return m_heap.size() <= 1; }

private:
    std::vector<LightQE> m_heap;
};

// The constant light of a ghost, made by InitDeathLight on every map load;
// the player's code hands it to DayNightSetOverrideLight.
extern LightData DNDeathLight;
void InitDeathLight();

//                      interface
DNInfo* DayNightGetInfo();
// Zeroes DNInfo, takes the map's lights (the group may be empty) and sets
// the fixed magma and slime lights.
void DayNightInitialize(const LightGroup* lights);
// Releases the override skies, and the cloud texture, glare and disc
// textures and the star model of an initialised model.
void DayNightDestroy();
bool DayNightIsInitialized();
// The sky console commands and "SkyCloudLOD" (once; later calls run the
// variable's callback again).
void DayNightRegisterSkyControls();
// The sun glare, then the moon glare, after the world is drawn (nothing
// with the sky hidden or an override sky).
void DayNightRenderGlares();
void DayNightUpdateLighting();
void DayNightForceFullUpdate();
// The liquid status the lighting uses (the scene camera's, 15 = none).
void DayNightSetCameraLiquid(uint32_t status);
void DayNightSetEclipse(CImVector color, float amount);
void DayNightSetOverrideLight(const LightData* light);
// A sky model in place of the sky, made once per name (case ignored);
// null or empty switches the override off. Returns the active override.
DNOverrideSky* DayNightSetOverrideSky(const char* name);
void DayNightFogFX(float duration, CImVector color);
// Whether a fog effect runs, and its blend (0 to 1).
bool DayNightFogFxLerp(float* lerp);
// The stars' alpha after the last lighting update (drawn from 2 up).
uint8_t DayNightStarAlpha();
// Cyclic linear lookup of (x, value) pairs sorted by x. Inline: the frame
// looks up a dozen small tables whose sizes the compiler then knows.
inline float InterpTable(const C2Vector* table, uint32_t count, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t i = 0;
    while (i < count && table[i].x < t) {
        ++i;
    }
    if (i == count) {
        i = 0;
    }
    uint32_t prev = i == 0 ? count - 1 : i - 1;
    if (std::fabs(table[i].x - table[prev].x) < 0.001f) {
        return table[prev].y;
    }
    float span = table[i].x - table[prev].x;
    if (span < 0.0f) {
        span += 1.0f;
    }
    float u = t - table[prev].x;
    if (u < 0.0f) {
        u += 1.0f;
    }
    return table[prev].y + (table[i].y - table[prev].y) * u / span;
}

CImVector InterpColor(CImVector a, CImVector b, float t);
CImVector DarkenColor(CImVector color, float factor);
// The 8-bit blend: red, green and blue move toward the target by amount.
CImVector DNBlend8(CImVector color, CImVector target, uint32_t amount);
void CalcIndividualLightColor(int32_t time, uint32_t row, const LightDataItem& item, CImVector* color, float* value);
void CalcLightColors(int32_t time, CurrentLight& out, const LightDataItem& item);
// Draws the sky dome around the camera with the current sky colours, then
// the sun, the moon and the second moon.
void DayNightRenderSky();
// Position and size of planet 0 (sun), 1 (moon) or 2 (second moon).
C3Vector DayNightPlanetPosition(uint32_t planet, float* size);

#endif
