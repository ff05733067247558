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
    enum : uint32_t { OCTAVES = 4, DOME_VERTS = 177, DOME_INDICES = 374 };

    // Builds the dome (rings and strips) for radius `radius`.
    void GenSphere(float radius);
    // The alpha curve from the density override (0: 0.6) and the coverage.
    void ComputeAlphaCurve();
    // Releases the texture and work arrays, sizes them for level `lod`
    // (0 to 4: 128 to 2048 texels square) and makes the texture; `rows`
    // texture rows per update, 0 for 32. The texture creation's result.
    int SetLOD(uint32_t lod, uint32_t rows);
    // Releases the device texture.
    void Destroy();
    // One step of the frame: the next band when the timer runs out; `full`
    // rebuilds every row at once.
    void Update(bool full);
    void BumpMap();
    void Render();
    C3Vector Collide(const C3Vector& origin, const C3Vector& dir) const;
    C2Vector WorldToTexture(const C3Vector& pos) const;
    // The noise sum of texel (c, row) at the current noise time.
    float NoiseSum(uint32_t c, uint32_t row) const;
    // The texture's update callback: the texels for level 0's pixel request.
    static void Callback_GxTex(EGxTexCommand cmd, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                               void* arg, uint32_t& stride, const void*& pixels);

    // The rings' polar angles (fractions of pi) and alphas.
    static const float m_stripSizes[12];
    static const uint8_t m_stripAlpha[12];
    static const uint32_t m_tmSizeTable[5];
    static const uint32_t m_tmShiftTable[5];

    float m_alphaBase = 0.96f;
    uint8_t m_coverage = 0;
    float m_densityOverride = 0.0f;
    uint32_t m_lod = 0;
    uint32_t m_rowsPerUpdate = 32;
    uint32_t m_updateRow = 0;
    uint32_t m_texSize = 128;
    uint32_t m_texShift = 7;
    uint32_t m_texMask = 127;
    uint32_t m_octaves = OCTAVES;
    uint32_t m_layers = 0;  // 0 hides the clouds
    std::vector<NVeltrax::CImVector> m_texels;
    std::vector<uint8_t> m_density;
    std::vector<float> m_work0;
    std::vector<float> m_rowWork;
    std::vector<NVeltrax::C2Vector> m_work1;
    NVeltrax::C3Vector m_verts[DOME_VERTS];
    NVeltrax::C2Vector m_texCoords[DOME_VERTS];
    NVeltrax::CImVector m_colors[DOME_VERTS];
    uint16_t m_indices[DOME_INDICES];
    uint16_t m_numIndices = 0, m_numVerts = 0;
    uint16_t m_noiseTime = 0;
    float m_timer = 0.0f;
    CGxTex* m_texture = nullptr;
    uint8_t m_alphaCurve[256] = {};
};

//                      interface
DNClouds& DayNightClouds();

#endif
