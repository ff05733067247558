// The cloud layer: value noise in 8.8 fixed point lattice coordinates,
// thresholded by the cloud density into alpha, bump-lit from the slope of
// the first three octaves, uploaded a band of rows at a time.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/DNClouds.h"
#include "world/DayNight.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kCos45 = 0.70710677f;
// Lattice step per texel, in 1/256 of a cell, by level and octave. The step halves as the texture
// doubles, so the pattern keeps its size in the sky: 128 x 16 and 256 x 8 both span 2048, eight
// cells.
const uint16_t kNoiseScale[5][4] = {{16, 32, 64, 128}, {8, 16, 32, 64}, {4, 8, 16, 32}, {2, 4, 8, 16}, {1, 2, 4, 8}};
const float kAmplitude[4] = {1.0f, 0.5f, 0.25f, 0.125f};
const C2Vector kBumpFade[8] = {{1.0f / 6.0f, 1.0f}, {0.1944444f, 0.0f}, {0.2013889f, 0.0f}, {0.2291667f, 1.0f},
                               {0.8958333f, 1.0f},  {0.9236111f, 0.0f}, {0.8888889f, 0.0f}, {0.9166667f, 1.0f}};

float s_lattice[256];
uint8_t s_perm[256];
float s_weight[256];
bool s_tablesMade = false;
DNClouds s_clouds;

void MakeTables() {
    if (s_tablesMade) {
        return;
    }
    // A fixed generator: the same sky on every run.
    uint32_t seed = 0x2545F491u;
    for (float& v : s_lattice) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = (seed >> 1) & 0x7FFFFFFFu;
        v = 1.0f - 2.0f * float(double(r) / 2147483648.0);
    }
    // These 8 values, the 246 the loop below lets through and the closing two fill the 256 places
    // once each, so s_perm is a permutation and n stops exactly at its end.
    const uint8_t head[8] = {225, 155, 210, 108, 175, 199, 221, 144};
    uint32_t n = 0;
    for (uint8_t h : head) {
        s_perm[n++] = h;
    }
    for (uint32_t v = 0; v < 256; ++v) {
        if (std::find(head, head + 8, uint8_t(v)) == head + 8 && v != 204 && v != 52) {
            s_perm[n++] = uint8_t(v);
        }
    }
    s_perm[n++] = 204;
    s_perm[n++] = 52;
    for (uint32_t i = 0; i < 256; ++i) {
        // A cosine ease from 0 towards 1, with entry 128 at 0.5. It is flat at both ends, so
        // neighbouring cells join without a crease.
        s_weight[i] = 0.5f * (1.0f - std::cos(kPi * float(i) / 256.0f));
    }
    s_tablesMade = true;
}

// Hashes a cell corner by three nested lookups. Each index is masked to 8 bits, so the noise
// repeats after 256 cells on each axis and the corner after 255 is corner 0.
float Lattice(uint32_t i, uint32_t j, uint32_t l) {
    return s_lattice[s_perm[(i + s_perm[(j + s_perm[l & 255]) & 255]) & 255]];
}

// The high byte of a coordinate picks the cell, the low byte the weight: 0x0180 is half way across
// cell 1. The eight corners are blended along x, then y, then z.
float Octave(uint16_t x, uint16_t y, uint16_t z) {
    uint32_t i = x >> 8, j = y >> 8, l = z >> 8;
    float wx = s_weight[x & 255], wy = s_weight[y & 255], wz = s_weight[z & 255];
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float v[2];
    for (uint32_t k = 0; k < 2; ++k) {
        float a = lerp(Lattice(i, j, l + k), Lattice(i + 1, j, l + k), wx);
        float b = lerp(Lattice(i, j + 1, l + k), Lattice(i + 1, j + 1, l + k), wx);
        v[k] = lerp(a, b, wy);
    }
    return lerp(v[0], v[1], wz);
}

// The unrefined reciprocal square root estimate of the bit trick.
float RsqrtEstimate(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    // Shifting and subtracting the bits roughly halves and negates the exponent, as a reciprocal
    // square root does. It holds for positive x only; BumpMap passes at least 256.
    bits = 0x5F3997BBu - ((bits >> 1) & 0x3FFFFFFFu);
    float r = 0.0f;
    std::memcpy(&r, &bits, 4);
    return r;
}

}  // namespace

const float DNClouds::m_stripSizes[12] = {0.0f,  0.025f, 0.05f,  0.075f, 0.1f,   0.125f,
                                          0.15f, 0.175f, 0.205f, 0.23f,  0.245f, 0.25f};
const uint8_t DNClouds::m_stripAlpha[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 128, 0, 0};
const uint32_t DNClouds::m_tmSizeTable[5] = {128, 256, 512, 1024, 2048};
// The base 2 logarithms of m_tmSizeTable. The two must stay in step, because row offsets are also
// formed by shifting.
const uint32_t DNClouds::m_tmShiftTable[5] = {7, 8, 9, 10, 11};

DNClouds& DayNightClouds() { return s_clouds; }

/// Level 0's pixel request answers with the texels (the user argument).
void DNClouds::Callback_GxTex(EGxTexCommand cmd, uint32_t width, uint32_t, uint32_t, uint32_t level, void* arg,
                              uint32_t& stride, const void*& pixels) {
    if (cmd != GxTex_GetLevel || level != 0 || arg == nullptr) {
        return;
    }
    stride = width * 4;
    // This is the storage of m_texels itself, given to GxTexCreate in SetLOD, so the vector must
    // not reallocate while the texture exists.
    pixels = arg;
}

/// Twelve rings from the zenith to the horizon, 16 segments each (the
/// zenith one vertex), the texture mapped from above: its centre at the
/// zenith, a circle of radius 0.5 at the horizon ring.
void DNClouds::GenSphere(float r) {
    // The noise tables are filled nowhere else, so GenSphere has to run before Update or NoiseSum;
    // until then each octave is 0.
    MakeTables();
    const float h = std::cos(kPi * 0.25f);
    m_numVerts = 0;
    for (uint32_t k = 0; k < 12; ++k) {
        float a = kPi * m_stripSizes[k];
        float t = 0.5f * float(k) / 11.0f;
        uint32_t n = k == 0 ? 1 : 16;
        for (uint32_t s = 0; s < n; ++s) {
            float b = float(s) * 0.3926991f;
            // Lowering by cos(pi/4) puts the last ring, at a quarter pi, at height 0 when r is 1.
            m_verts[m_numVerts] =
                C3Vector(r * std::sin(a) * std::sin(b), r * std::sin(a) * std::cos(b), r * std::cos(a) - h);
            m_texCoords[m_numVerts] = C2Vector(0.5f + std::sin(b) * t, 0.5f + std::cos(b) * t);
            m_colors[m_numVerts] = CImVector(uint32_t(m_stripAlpha[k]) << 24 | 0x00FFFFFFu);
            ++m_numVerts;
        }
    }
    m_numIndices = 0;
    // Ring 0 is the single vertex 0, and segment 16 wraps to segment 0 to close the ring: ring(2,
    // 16) is 17, as is ring(2, 0).
    auto ring = [](uint32_t k, uint32_t m) { return uint16_t(k == 0 ? 0 : 1 + (k - 1) * 16 + (m % 16)); };
    // One strip covers the whole dome. The last index of a ring pair equals the first of the next,
    // so the joins give only triangles without area. 11 pairs of 17 x 2 indices make the 374 of
    // DOME_INDICES.
    for (uint32_t k = 1; k < 12; ++k) {
        for (uint32_t m = 0; m <= 16; ++m) {
            m_indices[m_numIndices++] = ring(k - 1, m);
            m_indices[m_numIndices++] = ring(k, m);
        }
    }
}

/// curve[i] = 255 - 255 x base^(i x step), step = (255 - coverage) / 256.
void DNClouds::ComputeAlphaCurve() {
    // The default 0.6 gives a coverage of 102 and a step of 153 / 256, so the curve climbs from 0
    // at entry 0 to 254 at entry 255. Until this has run the curve is all zero and Update leaves
    // each texel clear.
    double b = m_densityOverride != 0.0f ? double(m_densityOverride) : 0.6;
    m_alphaBase = 0.96f;
    m_coverage = uint8_t(std::clamp(255.0 * (1.0 - b), 0.0, 255.0));
    float step = float(255 - m_coverage) / 256.0f;
    for (uint32_t i = 0; i < 256; ++i) {
        float v = 255.0f - 255.0f * std::pow(m_alphaBase, float(i) * step);
        m_alphaCurve[i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
}

void DNClouds::Destroy() {
    if (m_texture != nullptr) {
        GxTexDestroy(m_texture);
        m_texture = nullptr;
    }
}

int DNClouds::SetLOD(uint32_t lod, uint32_t rows) {
    // The texture goes before the arrays, since its callback hands out a pointer into m_texels.
    if (m_texture != nullptr) {
        GxTexDestroy(m_texture);
        m_texture = nullptr;
        m_density.clear();
        m_texels.clear();
        m_work0.clear();
        m_rowWork.clear();
        m_work1.clear();
    }
    m_lod = std::min(lod, 4u);  // the tables' end; the callers give 0 or 1
    m_texSize = m_tmSizeTable[m_lod];
    m_rowsPerUpdate = rows != 0 ? rows : 32;
    m_texMask = m_texSize - 1;
    m_texShift = m_tmShiftTable[m_lod];
    size_t n = size_t(m_texSize) * m_texSize;
    m_texels.assign(n, CImVector(0xFFFFFFFFu));
    m_density.assign(n, 0);
    m_work0.assign(n, 0.0f);
    m_rowWork.assign(m_texSize, 0.0f);
    m_work1.assign(n, C2Vector(0.0f, 0.0f));
    int result = 0;
    // Without a device the arrays are still sized and the result is 0, so the noise can be built
    // with no texture to upload to.
    if (g_theGxDevicePtr != nullptr) {
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        result = GxTexCreate(GxTex_2d, m_texSize, m_texSize, 0, GxTex_Argb8888, GxTex_Argb8888, flags, m_texels.data(),
                             Callback_GxTex, m_texture);
    }
    // A row kept from a larger texture could lie past the new end, and the unsigned m_texSize -
    // m_updateRow in Update would then wrap.
    m_updateRow = 0;
    return result;
}

float DNClouds::NoiseSum(uint32_t c, uint32_t row) const {
    float sum = 0.0f;
    for (uint32_t k = 0; k < m_octaves && k < OCTAVES; ++k) {
        uint16_t scale = kNoiseScale[m_lod][k];
        // Time shifts x as well as z, so the clouds drift while they change shape. At level 0 one
        // time step moves the first octave by 1/16 texel and the fourth by 1/128. Update forms the
        // same sum inline; change both together.
        sum += kAmplitude[k] * Octave(uint16_t(m_noiseTime + c * scale), uint16_t(row * scale), m_noiseTime);
    }
    return sum;
}

void DNClouds::Update(bool full) {
    if (!m_layers || m_texels.empty()) {
        return;
    }
    const DNInfo* dn = DayNightGetInfo();
    uint32_t rows = m_rowsPerUpdate;
    if (full) {
        m_updateRow = 0;
        m_timer = 0.0f;
        rows = m_texSize;
    } else {
        m_timer -= dn->frameSeconds;
        if (m_timer > 0.0f) {
            return;
        }
        // Set afresh, not added to, so a long frame causes one band and no backlog. At 128 rows
        // and 32 per band a full pass takes four bands.
        m_timer = 0.1f;
    }
    float density = m_densityOverride != 0.0f ? m_densityOverride : dn->light.skyValues[1];
    m_coverage = uint8_t(std::clamp(255.0f * (1.0f - std::clamp(density, 0.0f, 1.0f)), 0.0f, 255.0f));
    // Cuts the last band at the texture's end: with 48 rows per update, 128 rows go as 48, 48 and
    // 32.
    rows = std::min(rows, m_texSize - m_updateRow);
    // A larger texture has a smaller noise step per texel, so its slopes are scaled up to match: 1
    // at 128 texels, 2 at 256.
    float factor = float(1u << (m_texShift - 7));
    for (uint32_t row = m_updateRow; row < m_updateRow + rows; ++row) {
        float prev = 0.0f;
        for (uint32_t c = 0; c < m_texSize; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < m_octaves && k < OCTAVES; ++k) {
                uint16_t scale = kNoiseScale[m_lod][k];
                sum += kAmplitude[k] * Octave(uint16_t(m_noiseTime + c * scale), uint16_t(row * scale), m_noiseTime);
                // Here sum holds three octaves. The differences are the negated slopes, which are
                // the x and y of the surface normal. m_rowWork keeps the row above between calls,
                // so a later band continues from the one before. With fewer than three octaves
                // m_work1 is not written.
                if (k == 2) {
                    C2Vector& g = m_work1[row * m_texSize + c];
                    g.x = (prev - sum) * factor;
                    g.y = (m_rowWork[c] - sum) * factor;
                    m_rowWork[c] = sum;
                    prev = sum;
                }
            }
            m_work0[row * m_texSize + c] = sum;
            // Four octaves reach at most 1.875 either way, so a runs from 8 to 248. At density 0.5
            // the coverage is 127, and a sum of 0 gives a = 128 and d = 1, the thinnest step of
            // cloud.
            int32_t a = int32_t(std::clamp(64.0f * sum + 128.0f, 0.0f, 255.999f));
            int32_t d = a - int32_t(m_coverage);
            m_density[row * m_texSize + c] = d < 0 ? 0 : m_alphaCurve[d];
        }
    }
    // BumpMap takes its band from m_updateRow and m_rowsPerUpdate, so the count in use is lent to
    // it and then restored. m_updateRow may advance only after the lighting and the upload.
    uint32_t saved = m_rowsPerUpdate;
    m_rowsPerUpdate = rows;
    BumpMap();
    m_rowsPerUpdate = saved;
    if (m_texture != nullptr) {
        GxTexUpdate(m_texture, 0, int32_t(m_updateRow), int32_t(m_texSize), int32_t(m_updateRow + rows), 1);
    }
    m_updateRow += rows;
    if (m_updateRow >= m_texSize) {
        m_updateRow = 0;
        // Time moves only once all rows are done. A step in mid-pass would leave a seam between
        // bands. The 16 bit wrap to 0 is smooth, as the lattice repeats there too.
        ++m_noiseTime;
    }
}

void DNClouds::BumpMap() {
    const DNInfo* dn = DayNightGetInfo();
    float p = dn->dayProgression;
    float planetSize = 0.0f;
    C3Vector light = DayNightPlanetPosition(p >= 0.2013889f && p <= 0.9236111f ? 0 : 1, &planetSize) - dn->cameraPos;
    // The light's place on the cloud texture, in texels, so that each texel below can be lit from
    // its own direction.
    C2Vector lt = WorldToTexture(Collide(C3Vector(0.0f, 0.0f, 0.0f), light));
    CurrentLight cl = dn->light;
    auto unit = [](CImVector c, float* out) {
        out[0] = float((c.value >> 16) & 0xFF) / 255.0f;
        out[1] = float((c.value >> 8) & 0xFF) / 255.0f;
        out[2] = float(c.value & 0xFF) / 255.0f;
    };
    float A[3], K[3], D[3];
    unit(cl.Track(12), A);
    unit(cl.Track(11), K);
    unit(cl.Track(10), D);
    float fade = InterpTable(kBumpFade, 8, p);
    uint32_t end = std::min(m_texSize, m_updateRow + m_rowsPerUpdate);
    for (uint32_t row = m_updateRow; row < end; ++row) {
        for (uint32_t c = 0; c < m_texSize; ++c) {
            uint32_t i = row * m_texSize + c;
            uint32_t a = m_density[i];
            if (a == 0) {
                // Clear: no alpha, the colour of the texel before it (a row's
                // first keeps its own), so filtering shows no dark fringe.
                uint32_t rgb = (c > 0 ? m_texels[i - 1].value : m_texels[i].value) & 0x00FFFFFFu;
                m_texels[i] = CImVector(rgb);
                continue;
            }
            // Thin cloud takes more of K than thick: h is about 0.75 at alpha 1 and 0.25 at alpha
            // 255.
            float h = float(64 + (255 - a) / 2) / 255.0f;
            float col[3];
            for (uint32_t k = 0; k < 3; ++k) {
                col[k] = A[k] + h * K[k];
            }
            C3Vector n(m_work1[i].x, m_work1[i].y, 1.0f);
            // The light hangs 16 texels above the texture plane. With n.z at 1 this also keeps nn
            // x ll at 256 or more, never zero.
            C3Vector l(lt.x - float(c), lt.y - float(row), 16.0f);
            float nn = n.x * n.x + n.y * n.y + n.z * n.z, ll = l.x * l.x + l.y * l.y + l.z * l.z;
            // One estimate of the root of the product normalizes both vectors at once.
            float s = (n.x * l.x + n.y * l.y + n.z * l.z) * RsqrtEstimate(nn * ll);
            uint32_t rgb[3];
            for (uint32_t k = 0; k < 3; ++k) {
                if (s > 0.0f) {
                    col[k] += D[k] * s * fade;
                }
                rgb[k] = uint32_t(std::clamp(255.0f * std::min(col[k], 1.0f), 0.0f, 255.999f));
            }
            m_texels[i] = CImVector(a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
        }
    }
}

// Meets the ray from the eye with a sphere of radius 1 whose centre lies cos 45 below the eye. The
// eye is inside, so k is negative and the larger root is the hit ahead. Straight up, d = (0, 0, 1)
// gives t = 0.293; a zero d returns the camera position.
C3Vector DNClouds::Collide(const C3Vector& origin, const C3Vector& d) const {
    (void)origin;  // rays start at the eye
    float a = d.x * d.x + d.y * d.y + d.z * d.z;
    float b = 2.0f * d.z * kCos45;
    float k = kCos45 * kCos45 - 1.0f;
    float t = 0.0f;
    if (a > 0.0f) {
        float disc = std::max(b * b - 4.0f * a * k, 0.0f);
        t = (-b + std::sqrt(disc)) / (2.0f * a);
    }
    const C3Vector& cam = DayNightGetInfo()->cameraPos;
    return C3Vector(d.x * t + cam.x, d.y * t + cam.y, d.z * t + cam.z);
}

C2Vector DNClouds::WorldToTexture(const C3Vector& pos) const {
    const C3Vector& cam = DayNightGetInfo()->cameraPos;
    C3Vector v(pos.x - cam.x, pos.y - cam.y, pos.z - cam.z);
    // Measured from the sphere's centre, the angle matches the rings' polar angles.
    C3Vector q(v.x, v.y, v.z + kCos45);
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    float angle = len > 0.0f ? std::acos(std::clamp(q.z / len, -1.0f, 1.0f)) : 0.0f;
    float inner = kPi * m_stripSizes[0], outer = kPi * m_stripSizes[11];
    // Angles past the last ring are held at radius 0.5, so a coordinate can equal m_texSize, one
    // past the last texel. Users that index with it must mask or clamp.
    float t = (std::min(angle, outer) - inner) / (outer - inner) * 0.5f;
    float hl = std::sqrt(v.x * v.x + v.y * v.y);
    // Straight overhead there is no heading; zero gives the texture's centre.
    float hx = hl > 0.00001f ? v.x / hl : 0.0f, hy = hl > 0.00001f ? v.y / hl : 0.0f;
    return C2Vector(float(m_texSize) * (0.5f + hx * t), float(m_texSize) * (0.5f + hy * t));
}

void DNClouds::Render() {
    if (!m_layers || m_texture == nullptr) {
        return;
    }
    C3Vector pos[DOME_VERTS];
    CImVector colors[DOME_VERTS];
    float fogLerp = 0.0f;
    bool fogFx = DayNightFogFxLerp(&fogLerp);
    // When the fog effect is on, one alpha replaces the rings' own across the whole dome: a lerp
    // of 0.5 gives 127.
    CImVector fx(uint32_t(std::clamp(255.0f * fogLerp, 0.0f, 255.999f)) << 24 | 0x00FFFFFFu);
    for (uint32_t i = 0; i < m_numVerts; ++i) {
        pos[i] = m_verts[i] * 10.0f;
        colors[i] = GxDevFormatColor2(fogFx ? fx : m_colors[i]);
    }
    GxXformPush(GxXform_World, NVeltrax::C44Matrix());
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    // With depth neither tested nor written, the dome's size does not decide what it covers; the
    // drawing order does.
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(m_texture));
    GxPrimVertexPtr(m_numVerts, pos, sizeof(C3Vector), nullptr, 0, colors, sizeof(CImVector), m_texCoords,
                    sizeof(C2Vector), nullptr, 0);
    GxPrimIndexPtr(m_numIndices, m_indices);
    CGxBatch batch(GxPrim_TriangleStrip, 0, m_numIndices, 0, uint16_t(m_numVerts - 1));
    GxPrimRender(&batch, 1);
    GxRsPop();
    GxXformPop(GxXform_World);
}
