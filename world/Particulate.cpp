// Underwater particles: seeding, following the camera, drift, drawing.

#include <cmath>
#include <cstring>

#include "gx/Gx.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "world/Particulate.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::C44Matrix;
using NVeltrax::CImVector;

namespace {

// Uniform in [0, 1) and signed in [-1, 1] from one 32-bit draw.
float Uniform() {
    uint32_t bits = 0x3F800000u | (g_rndSeed.Next() & 0x007FFFFFu);
    float r;
    std::memcpy(&r, &bits, 4);
    return r - 1.0f;
}

float Signed() {
    uint32_t v = g_rndSeed.Next();
    uint32_t bits = 0x3F800000u | (v & 0x007FFFFFu);
    float r;
    std::memcpy(&r, &bits, 4);
    return int32_t(v) >= 0 ? r - 2.0f : 2.0f - r;
}

const C3Vector kCorners[4] = {C3Vector(-0.5f, 0.5f, 0.0f), C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 0.0f),
                              C3Vector(0.5f, -0.5f, 0.0f)};
// The atlas tiles (column, row) of the speck texture, each 0.19921875 of
// its side.
const uint32_t kCells[13][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1},
                                {3, 1}, {4, 0}, {0, 2}, {1, 2}, {2, 2}, {3, 2}};
constexpr float kTileSize = 0.19921875f;

// The tiles of eight successive specks by liquid kind (water, ocean, magma,
// slime); the first speck of all takes tile 8.
const uint8_t kKindTiles[4][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {9, 10, 11, 12, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

Particulate::Particulate(float s, float cube, const char* textureName) : scale(s), side(cube) {
    if (g_theGxDevicePtr != nullptr && textureName != nullptr) {
        // Filtered as the player chose for every texture; what the load
        // reports goes to the world's system messages.
        CStatus status;
        texture = TextureCreate(textureName, CGxTexFlags(GxTex_LinearMipNearest, 0, 0, 0, 0, 0, 1), &status, 1);
        SysMsgAdd(status, SYSMSG_CAT_WORLD);
    }
    InitParticles(1);
    InitMovement();
}

Particulate::~Particulate() {
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
}

/// New random positions and sizes in the cube; the kind is kept.
void Particulate::InitParticles(uint32_t k) {
    float h = side / 2.0f;
    for (uint32_t i = 0; i < count; ++i) {
        Particle& p = particles[i];
        p.z = side * Uniform() - h;
        p.y = side * Uniform() - h;
        p.x = side * Uniform() - h;
        p.size = scale * Uniform() + scale / 2.0f;
    }
    kind = k & 3;
}

/// Follows the camera, drifts, and wraps through the cube's faces.
void Particulate::Update(const C3Vector& camPos, float tick) {
    if (!active) {
        return;
    }
    C3Vector d = lastCamPos - camPos;
    lastCamPos = camPos;
    if (d.SquaredMag() > side * side) {
        InitParticles(kind);
        d = C3Vector();
    }
    C3Vector delta = d + ComputeMovement(tick);
    float h = side / 2.0f;
    auto wrap = [&](float v) { return v > h ? v - side : (v < -h ? v + side : v); };
    for (uint32_t i = 0; i < count; ++i) {
        Particle& p = particles[i];
        p.x = wrap(p.x + delta.x);
        p.y = wrap(p.y + delta.y);
        p.z = wrap(p.z + delta.z);
    }
}

C3Vector Particulate::ComputeMovement(float dt) {
    if (kind <= 1) {
        driftTime += dt;
        float phase = driftRate * driftTime;
        if (phase > 0.5f) {
            InitMovement();
            phase = 0.0f;
        }
        return driftDir * (driftAmplitude * std::sin(6.2831855f * phase));
    }
    if (kind == 2) {
        return C3Vector(0.0f, 0.0f, -0.02f * dt);
    }
    return C3Vector();
}

/// A new drift: mostly horizontal, never downward.
void Particulate::InitMovement() {
    float a = 3.1415927f * Signed();
    float b = 3.1415927f * Signed();
    C3Vector dir(std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::fabs(0.25f * std::cos(a)));
    if (dir.SquaredMag() < 1.0e-12f) {
        dir = C3Vector(1.0f, 0.0f, 0.0f);
    }
    dir.Normalize();
    driftDir = dir;
    driftTime = 0.0f;
    driftRate = 0.0125f + 0.0125f * Uniform();
    driftAmplitude = 0.005f + 0.005f * Uniform();
}

void Particulate::CustomRenderCallback(void* param, int) {
    if (param == nullptr) {
        return;
    }
    C44Matrix view;
    GxXformView(view);
    Particulate* self = static_cast<Particulate*>(param);
    self->Render(self->lastCamPos, view);
}

uint32_t Particulate::TileOf(uint32_t i) const { return i == 0 ? 8u : kKindTiles[kind & 3][(i - 1) % 8]; }

/// Quads of the specks inside the 90-degree view cone, built in view space
/// (the specks are kept relative to the camera), at most 666.
uint32_t Particulate::Render(const C3Vector& camPos, const C44Matrix& view) {
    (void)camPos;
    if (!active) {
        return 0;
    }
    static C3Vector pos[kMaxQuads * 4];
    static C2Vector uv[kMaxQuads * 4];
    static CImVector col[kMaxQuads * 4];
    static uint16_t idx[kMaxQuads * 6];
    uint32_t quads = 0;
    CImVector white = GxDevFormatColor2(CImVector(0xFFFFFFFFu));
    for (uint32_t i = 0; i < count && quads < kMaxQuads; ++i) {
        const Particle& p = particles[i];
        // The view's rotation only: the speck is already relative to the eye.
        const C3Vector q(p.x * view.m00 + p.y * view.m10 + p.z * view.m20,
                         p.x * view.m01 + p.y * view.m11 + p.z * view.m21,
                         p.x * view.m02 + p.y * view.m12 + p.z * view.m22);
        if (!(q.z > 0.0f) || !(std::fabs(q.x) < q.z) || !(std::fabs(q.y) < q.z)) {
            continue;
        }
        const uint32_t tile = TileOf(i);
        const float u0 = float(kCells[tile][0]) * kTileSize, v0 = float(kCells[tile][1]) * kTileSize;
        for (uint32_t k = 0; k < 4; ++k) {
            pos[quads * 4 + k] = C3Vector(q.x + p.size * kCorners[k].x, q.y + p.size * kCorners[k].y, q.z);
            uv[quads * 4 + k] = C2Vector(u0 + (k >= 2 ? kTileSize : 0.0f), v0 + ((k & 1) != 0 ? kTileSize : 0.0f));
            col[quads * 4 + k] = white;
        }
        uint16_t b = uint16_t(quads * 4);
        const uint16_t tri[6] = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)};
        std::memcpy(idx + quads * 6, tri, sizeof tri);
        ++quads;
    }
    if (quads == 0) {
        return 0;
    }
    CGxTex* tex = texture != nullptr ? TextureGetGxTex(texture, 0, nullptr) : nullptr;
    C44Matrix saved;
    GxXformView(saved);
    GxXformSetView(C44Matrix());
    GxRsPush();
    GxXformPush(GxXform_World, C44Matrix());
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Fogging, kind == 2 ? 1 : 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Culling, 0);
    GxPrimVertexPtr(quads * 4, pos, sizeof(C3Vector), nullptr, 0, col, sizeof(CImVector), uv, sizeof(C2Vector), nullptr,
                    0);
    GxPrimIndexPtr(quads * 6, idx);
    CGxBatch batch(GxPrim_Triangles, 0, quads * 6, 0, quads * 4 - 1);
    GxPrimRender(&batch, 1);
    GxXformPop(GxXform_World);
    GxRsPop();
    GxXformSetView(saved);
    return quads;
}
