#ifndef WORLD_DNCLOUDS_H
#define WORLD_DNCLOUDS_H

// The cloud layer: a square texture of four octaves of 3-D value noise,
// rebuilt a band of rows at a time (a band at most every 0.1 s; the noise
// steps on in time each time the bands wrap), bump-lit toward the sun or
// the moon and drawn on a dome cap above the horizon.

#include <cstdint>
#include <vector>

#include "gx/Gx.h"
#include "math/Math.h"

class DNClouds {
public:
    enum : uint32_t { LAYERS = 4, DOME_VERTS = 177, DOME_INDICES = 374 };

    // Builds the dome, the noise tables and the texture of a level of
    // detail (0 to 4: 128 to 2048 texels square); the alpha curve follows
    // the density override (0: 0.6).
    void        Initialize(uint32_t lod, float densityOverride);
    void        Destroy();
    void        SetLOD(uint32_t lod);
    // One step of the frame: the next band when the timer runs out; `full`
    // rebuilds every row at once.
    void        Update(bool full);
    void        BumpMap();
    void        Render();
    C3Vector    Collide(const C3Vector& origin, const C3Vector& dir) const;
    C2Vector    WorldToTexture(const C3Vector& pos) const;
    // The noise sum of texel (c, row) at the current noise time.
    float       NoiseSum(uint32_t c, uint32_t row) const;

    float       curveBase = 0.96f;
    uint8_t     threshold = 0;
    float       densityOverride = 0.0f;
    uint32_t    lod = 0;
    uint32_t    rowsPerUpdate = 32;
    uint32_t    currentRow = 0;
    uint32_t    size = 128;
    uint32_t    shift = 7;
    uint32_t    mask = 127;
    uint32_t    layers = LAYERS;
    int32_t     enabled = 0;
    std::vector<NVeltrax::CImVector> texels;
    std::vector<uint8_t>  alpha;
    std::vector<float>    sums;
    std::vector<float>    rowMemory;
    std::vector<NVeltrax::C2Vector> gradients;
    NVeltrax::C3Vector domePos[DOME_VERTS];
    NVeltrax::C2Vector domeUv[DOME_VERTS];
    NVeltrax::CImVector domeColor[DOME_VERTS];
    uint16_t    domeIdx[DOME_INDICES];
    uint16_t    indexCount = 0, vertexCount = 0;
    uint16_t    noiseTime = 0;
    float       timer = 0.0f;
    CGxTex*     texture = nullptr;
    uint8_t     alphaCurve[256] = {};
};

//                      interface
DNClouds&   DayNightClouds();

#endif
