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
const uint16_t kNoiseScale[5][4] = {
    {16, 32, 64, 128}, {8, 16, 32, 64}, {4, 8, 16, 32}, {2, 4, 8, 16}, {1, 2, 4, 8}};
const float kAmplitude[4] = {1.0f, 0.5f, 0.25f, 0.125f};
const float kStripSizes[12] = {0.0f, 0.025f, 0.05f, 0.075f, 0.1f, 0.125f,
                               0.15f, 0.175f, 0.205f, 0.23f, 0.245f, 0.25f};
const uint8_t kStripAlpha[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 128, 0, 0};
const C2Vector kBumpFade[8] = {{1.0f / 6.0f, 1.0f}, {0.1944444f, 0.0f}, {0.2013889f, 0.0f},
                               {0.2291667f, 1.0f}, {0.8958333f, 1.0f}, {0.9236111f, 0.0f},
                               {0.8888889f, 0.0f}, {0.9166667f, 1.0f}};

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
        s_weight[i] = 0.5f * (1.0f - std::cos(kPi * float(i) / 256.0f));
    }
    s_tablesMade = true;
}

float Lattice(uint32_t i, uint32_t j, uint32_t l) {
    return s_lattice[s_perm[(i + s_perm[(j + s_perm[l & 255]) & 255]) & 255]];
}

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
    bits = 0x5F3997BBu - ((bits >> 1) & 0x3FFFFFFFu);
    float r = 0.0f;
    std::memcpy(&r, &bits, 4);
    return r;
}

void CloudTexCallback(EGxTexCommand cmd, uint32_t w, uint32_t h, uint32_t, uint32_t level,
                      void* arg, uint32_t& pitch, const void*& pixels) {
    auto* clouds = static_cast<DNClouds*>(arg);
    if (cmd != GxTex_GetLevel || level != 0 || clouds == nullptr || w != clouds->size ||
        h != clouds->size || clouds->texels.size() != size_t(w) * h) {
        return;
    }
    pitch = w * 4;
    pixels = clouds->texels.data();
}

}  // namespace

DNClouds& DayNightClouds() {
    return s_clouds;
}

void DNClouds::Initialize(uint32_t level, float density) {
    MakeTables();
    densityOverride = std::clamp(density, 0.0f, 1.0f);
    float d = densityOverride != 0.0f ? densityOverride : 0.6f;
    threshold = uint8_t(std::clamp(255.0f * (1.0f - d), 0.0f, 255.0f));
    for (uint32_t i = 0; i < 256; ++i) {
        float e = float(i) * float(255 - threshold) / 256.0f;
        alphaCurve[i] = uint8_t(std::clamp(255.0f * (1.0f - std::pow(curveBase, e)), 0.0f, 255.0f));
    }
    // The dome: 12 rings of the sky sphere (radius 1, centre 0.7071 below
    // the eye) from the pole down to 45 degrees, one strip band per ring.
    vertexCount = 0;
    for (uint32_t r = 0; r < 12; ++r) {
        float theta = kPi * kStripSizes[r];
        uint32_t n = r == 0 ? 1 : 16;
        for (uint32_t j = 0; j < n; ++j) {
            float az = 2.0f * kPi * float(j) / 16.0f;
            domePos[vertexCount] = C3Vector(std::sin(theta) * std::cos(az),
                                            std::sin(theta) * std::sin(az),
                                            std::cos(theta) - kCos45);
            domeUv[vertexCount] = C2Vector(0.5f + std::sin(az) * float(r) / 22.0f,
                                           0.5f + std::cos(az) * float(r) / 22.0f);
            domeColor[vertexCount] = CImVector(uint32_t(kStripAlpha[r]) << 24 | 0x00FFFFFFu);
            ++vertexCount;
        }
    }
    indexCount = 0;
    auto ring = [](uint32_t r, uint32_t j) { return uint16_t(r == 0 ? 0 : 1 + (r - 1) * 16 + (j & 15)); };
    for (uint32_t r = 0; r < 11; ++r) {
        for (uint32_t j = 0; j <= 16; ++j) {
            domeIdx[indexCount++] = ring(r, j);
            domeIdx[indexCount++] = ring(r + 1, j);
        }
    }
    enabled = 1;
    SetLOD(level);
}

void DNClouds::Destroy() {
    if (texture != nullptr) {
        GxTexDestroy(texture);
        texture = nullptr;
    }
    texels.clear();
    alpha.clear();
    sums.clear();
    rowMemory.clear();
    gradients.clear();
    enabled = 0;
}

void DNClouds::SetLOD(uint32_t level) {
    lod = std::min(level, 4u);
    shift = 7 + lod;
    size = 1u << shift;
    mask = size - 1;
    size_t n = size_t(size) * size;
    texels.assign(n, CImVector(0x00FFFFFFu));
    alpha.assign(n, 0);
    sums.assign(n, 0.0f);
    rowMemory.assign(size, 0.0f);
    gradients.assign(n, C2Vector(0.0f, 0.0f));
    currentRow = 0;
    timer = 0.0f;
    if (texture != nullptr) {
        GxTexDestroy(texture);
        texture = nullptr;
    }
    if (g_theGxDevicePtr != nullptr) {
        CGxTexFlags flags(GxTex_Linear, 1, 1, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, size, size, 0, GxTex_Argb8888, GxTex_Argb8888, flags, this,
                    CloudTexCallback, texture);
    }
}

float DNClouds::NoiseSum(uint32_t c, uint32_t row) const {
    float sum = 0.0f;
    for (uint32_t k = 0; k < layers && k < LAYERS; ++k) {
        uint16_t scale = kNoiseScale[lod][k];
        sum += kAmplitude[k] * Octave(uint16_t(noiseTime + c * scale), uint16_t(row * scale),
                                      noiseTime);
    }
    return sum;
}

void DNClouds::Update(bool full) {
    if (!enabled || texels.empty()) {
        return;
    }
    const DNINFO* dn = DayNightGetInfo();
    uint32_t rows = rowsPerUpdate;
    if (full) {
        currentRow = 0;
        timer = 0.0f;
        rows = size;
    } else {
        timer -= dn->frameTime;
        if (timer > 0.0f) {
            return;
        }
        timer = 0.1f;
    }
    float density = densityOverride != 0.0f ? densityOverride : dn->light.cloudValue;
    threshold = uint8_t(std::clamp(255.0f * (1.0f - std::clamp(density, 0.0f, 1.0f)), 0.0f, 255.0f));
    rows = std::min(rows, size - currentRow);
    float factor = float(1u << (shift - 7));
    for (uint32_t row = currentRow; row < currentRow + rows; ++row) {
        float prev = 0.0f;
        for (uint32_t c = 0; c < size; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < layers && k < LAYERS; ++k) {
                uint16_t scale = kNoiseScale[lod][k];
                sum += kAmplitude[k] * Octave(uint16_t(noiseTime + c * scale),
                                              uint16_t(row * scale), noiseTime);
                if (k == 2) {
                    C2Vector& g = gradients[row * size + c];
                    g.x = (prev - sum) * factor;
                    g.y = (rowMemory[c] - sum) * factor;
                    rowMemory[c] = sum;
                    prev = sum;
                }
            }
            sums[row * size + c] = sum;
            int32_t a = int32_t(std::clamp(64.0f * sum + 128.0f, 0.0f, 255.999f));
            int32_t d = a - int32_t(threshold);
            alpha[row * size + c] = d < 0 ? 0 : alphaCurve[d];
        }
    }
    uint32_t saved = rowsPerUpdate;
    rowsPerUpdate = rows;
    BumpMap();
    rowsPerUpdate = saved;
    if (texture != nullptr) {
        GxTexUpdate(texture, 0, int32_t(currentRow), int32_t(size), int32_t(currentRow + rows), 1);
    }
    currentRow += rows;
    if (currentRow >= size) {
        currentRow = 0;
        ++noiseTime;
    }
}

void DNClouds::BumpMap() {
    const DNINFO* dn = DayNightGetInfo();
    float p = dn->dayProgression;
    float planetSize = 0.0f;
    C3Vector light = DayNightPlanetPosition(p >= 0.2013889f && p <= 0.9236111f ? 0 : 1, &planetSize) -
                     dn->cameraPosition;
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
    uint32_t end = std::min(size, currentRow + rowsPerUpdate);
    for (uint32_t row = currentRow; row < end; ++row) {
        for (uint32_t c = 0; c < size; ++c) {
            uint32_t i = row * size + c;
            uint32_t a = alpha[i];
            if (a == 0) {
                if (c > 0) {
                    texels[i] = CImVector(texels[i - 1].value & 0x00FFFFFFu);
                }
                continue;
            }
            float h = float(64 + (255 - a) / 2) / 255.0f;
            float col[3];
            for (uint32_t k = 0; k < 3; ++k) {
                col[k] = A[k] + h * K[k];
            }
            C3Vector n(gradients[i].x, gradients[i].y, 1.0f);
            C3Vector l(lt.x - float(c), lt.y - float(row), 16.0f);
            float nn = n.x * n.x + n.y * n.y + n.z * n.z, ll = l.x * l.x + l.y * l.y + l.z * l.z;
            float s = (n.x * l.x + n.y * l.y + n.z * l.z) * RsqrtEstimate(nn * ll);
            uint32_t rgb[3];
            for (uint32_t k = 0; k < 3; ++k) {
                if (s > 0.0f) {
                    col[k] += D[k] * s * fade;
                }
                rgb[k] = uint32_t(std::clamp(255.0f * std::min(col[k], 1.0f), 0.0f, 255.999f));
            }
            texels[i] = CImVector(a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
        }
    }
}

C3Vector DNClouds::Collide(const C3Vector& origin, const C3Vector& d) const {
    (void)origin;   // rays start at the eye
    float a = d.x * d.x + d.y * d.y + d.z * d.z;
    float b = 2.0f * d.z * kCos45;
    float k = kCos45 * kCos45 - 1.0f;
    float t = 0.0f;
    if (a > 0.0f) {
        float disc = std::max(b * b - 4.0f * a * k, 0.0f);
        t = (-b + std::sqrt(disc)) / (2.0f * a);
    }
    const C3Vector& cam = DayNightGetInfo()->cameraPosition;
    return C3Vector(d.x * t + cam.x, d.y * t + cam.y, d.z * t + cam.z);
}

C2Vector DNClouds::WorldToTexture(const C3Vector& pos) const {
    const C3Vector& cam = DayNightGetInfo()->cameraPosition;
    C3Vector v(pos.x - cam.x, pos.y - cam.y, pos.z - cam.z);
    C3Vector q(v.x, v.y, v.z + kCos45);
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    float angle = len > 0.0f ? std::acos(std::clamp(q.z / len, -1.0f, 1.0f)) : 0.0f;
    float inner = kPi * kStripSizes[0], outer = kPi * kStripSizes[11];
    float t = (std::min(angle, outer) - inner) / (outer - inner) * 0.5f;
    float hl = std::sqrt(v.x * v.x + v.y * v.y);
    float hx = hl > 0.00001f ? v.x / hl : 0.0f, hy = hl > 0.00001f ? v.y / hl : 0.0f;
    return C2Vector(float(size) * (0.5f + hx * t), float(size) * (0.5f + hy * t));
}

void DNClouds::Render() {
    if (!enabled || texture == nullptr) {
        return;
    }
    C3Vector pos[DOME_VERTS];
    CImVector colors[DOME_VERTS];
    float fogLerp = 0.0f;
    bool fogFx = DayNightFogFxLerp(&fogLerp);
    CImVector fx(uint32_t(std::clamp(255.0f * fogLerp, 0.0f, 255.999f)) << 24 | 0x00FFFFFFu);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        pos[i] = domePos[i] * 10.0f;
        colors[i] = GxDevFormatColor2(fogFx ? fx : domeColor[i]);
    }
    GxXformPush(GxXform_World, NVeltrax::C44Matrix());
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    GxPrimVertexPtr(vertexCount, pos, sizeof(C3Vector), nullptr, 0, colors, sizeof(CImVector),
                    domeUv, sizeof(C2Vector), nullptr, 0);
    GxPrimIndexPtr(indexCount, domeIdx);
    CGxBatch batch(GxPrim_TriangleStrip, 0, indexCount, 0, uint16_t(vertexCount - 1));
    GxPrimRender(&batch, 1);
    GxRsPop();
    GxXformPop(GxXform_World);
}
