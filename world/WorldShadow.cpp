// Blob shadows: the soft dark spot projected onto the ground under each
// scene object's model, its level of detail and console command, and the
// blob and fade textures the projection uses.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/ConsoleOutput.h"
#include "base/Status.h"
#include "base/String.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

const char kBlobTexture[] = "Textures\\ShadowBlob.ztx";

struct SHADOWSTATE {
    int32_t lod = 1;
    HTEXTURE__* blob = nullptr;
    bool commandRegistered = false;
};
SHADOWSTATE s_shadow;

}  // namespace

/// The blob texture, the shared fade texture and the console command.
void ShadowInit() {
    const CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
    if (s_shadow.blob == nullptr && g_theGxDevicePtr != nullptr) {
        CStatus status;
        s_shadow.blob = TextureCreate(kBlobTexture, flags, &status, 1);
    }
    ProjectTex2dGetFade();
    if (!s_shadow.commandRegistered) {
        ConsoleCommandRegister("shadowLOD", ConsoleCommand_ShadowLOD, CATEGORY_GRAPHICS, "0=none, 1=blob");
        s_shadow.commandRegistered = true;
    }
}

void ShadowDestroy() {
    if (s_shadow.blob != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_shadow.blob));
        s_shadow.blob = nullptr;
    }
    ProjectTex2dDestroyFade();
    if (s_shadow.commandRegistered) {
        ConsoleCommandUnregister("shadowLOD");
        s_shadow.commandRegistered = false;
    }
}

int32_t ShadowGetLOD() { return s_shadow.lod; }

HTEXTURE__* ShadowGetBlobTexture() { return s_shadow.blob; }

/// "shadowLOD 0" stops blob shadows at once; "shadowLOD 1" brings them back
/// and fills the fade texture again. Anything else is refused.
int ConsoleCommand_ShadowLOD(const char*, const char* arguments) {
    const char* p = arguments != nullptr ? arguments : "";
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p || value < 0 || value > 1) {
        ConsoleWrite("Shadow LOD must be in the range (0, 1)", 0);
        return 0;
    }
    s_shadow.lod = int32_t(value);
    ConsoleWrite("Shadow LOD set", 0);
    if (value == 1) {
        if (CGxTex* fade = ProjectTex2dGetFade()) {
            GxTexUpdate(fade, 0, 0, 8, 64, 1);
        }
    }
    return 1;
}

/// The box the blob is projected in and the turn of the blob inside it,
/// for a model of local extents placed by a camera-relative matrix.
bool ShadowProjection(const CAaBox& extents, const C44Matrix& m, const C3Vector& camera, CAaBox& box,
                      C44Matrix& texture) {
    const float s = std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02);
    const CAaBox e(extents.b * s, extents.t * s);
    const float h = (e.t.z - e.b.z) * 0.5f;
    C33Matrix r(m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22);
    if (std::fabs(s - 1.0f) >= 2.384186e-07f) {
        const float inv = 1.0f / s;
        r = C33Matrix(r.m00 * inv, r.m01 * inv, r.m02 * inv, r.m10 * inv, r.m11 * inv, r.m12 * inv, r.m20 * inv,
                      r.m21 * inv, r.m22 * inv);
    }
    const float spanX = std::fabs(e.t.x - e.b.x);
    const float spanY = std::fabs(e.t.y - e.b.y);
    if (!(spanX > 0.0f) || !(spanY > 0.0f) || !std::isfinite(spanX + spanY + h)) {
        return false;
    }
    const C3Vector corners[4] = {C3Vector(e.t.x, e.t.y, 0.0f), C3Vector(e.t.x, e.b.y, 0.0f),
                                 C3Vector(e.b.x, e.b.y, 0.0f), C3Vector(e.b.x, e.t.y, 0.0f)};
    const C3Vector at(m.m30 + camera.x, m.m31 + camera.y, m.m32 + camera.z);
    C3Vector lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const C3Vector& c = corners[i];
        const C3Vector p(c.x * r.m00 + c.y * r.m10 + c.z * r.m20, c.x * r.m01 + c.y * r.m11 + c.z * r.m21,
                         c.x * r.m02 + c.y * r.m12 + c.z * r.m22);
        lo = i == 0 ? p : C3Vector(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = i == 0 ? p : C3Vector(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    box = CAaBox(C3Vector(lo.x + at.x, lo.y + at.y, at.z - SHADOW_EXTENT_BELOW * h),
                 C3Vector(hi.x + at.x, hi.y + at.y, at.z + SHADOW_EXTENT_ABOVE * h));
    // T = S1 x transpose(R) x S2, row vectors: the blob's square turned with
    // the model inside the box that bounds the turned footprint.
    const float s1[3] = {box.t.y - box.b.y, box.t.x - box.b.x, 1.0f};
    const float s2[3] = {1.0f / spanY, 1.0f / spanX, 1.0f};
    const float rt[3][3] = {{r.m00, r.m10, r.m20}, {r.m01, r.m11, r.m21}, {r.m02, r.m12, r.m22}};
    float t[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[i][j] = s1[i] * rt[i][j] * s2[j];
        }
    }
    texture = C44Matrix(t[0][0], t[0][1], t[0][2], 0.0f, t[1][0], t[1][1], t[1][2], 0.0f, t[2][0], t[2][1], t[2][2],
                        0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

/// Light shadows darken: black at a third where the day's shadow colour is
/// bright in every channel, else its colour at 0.65 with half again its alpha.
CImVector ShadowColor(CImVector shadow) {
    if (shadow.r() > 0x40 && shadow.g() > 0x40 && shadow.b() > 0x40) {
        return CImVector(0x55000000u);
    }
    const uint32_t a = std::min<uint32_t>(uint32_t(1.5f * float(shadow.a())), 255u);
    const uint32_t r = uint32_t(float(shadow.r()) * 0.65f);
    const uint32_t g = uint32_t(float(shadow.g()) * 0.65f);
    const uint32_t b = uint32_t(float(shadow.b()) * 0.65f);
    return CImVector(a << 24 | r << 16 | g << 8 | b);
}

/// The blob projected down onto the world under the model; the matrix
/// places the model relative to the camera.
void ShadowRender(HMODEL__* model, const C44Matrix& world, void*) {
    if (model == nullptr || s_shadow.lod != 1 || s_shadow.blob == nullptr) {
        return;
    }
    CAaBox extents;
    CAaBox box;
    C44Matrix texture;
    if (!ModelGetSeqExtents(model, 0, &extents) ||
        !ShadowProjection(extents, world, CWorldScene::camPos, box, texture)) {
        return;
    }
    const DNInfo* info = DayNightGetInfo();
    const CImVector color = ShadowColor(info != nullptr ? info->shadowColor : CImVector(0xFFFFFFFFu));
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(TextureGetGxTex(s_shadow.blob, 1, nullptr)));
    ProjectTex2d(box, color, &texture, 0.5f, SHADOW_PROJECT_FLAGS);
    GxRsPop();
}
