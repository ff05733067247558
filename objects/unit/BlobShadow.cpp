// Blob shadows: the soft dark spot projected onto the ground under each
// unit's model, its level of detail and console command, and the blob and
// fade textures the projection uses.

#include <cmath>
#include <cstdlib>

#include "base/ConsoleOutput.h"
#include "base/Status.h"
#include "base/String.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/unit/PlayerNames.h"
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

bool ShadowVolume(const CAaBox& extents, const C44Matrix& world, CAaBox& volume) {
    const float halfHeight = 0.5f * (extents.t.z - extents.b.z);
    const float radius = 0.5f * std::fmax(extents.t.x - extents.b.x, extents.t.y - extents.b.y);
    if (!(halfHeight > 0.0f) || !(radius > 0.0f) || !std::isfinite(halfHeight + radius)) {
        return false;
    }
    const C3Vector origin(world.m30, world.m31, world.m32);
    volume = CAaBox(C3Vector(origin.x - radius, origin.y - radius, origin.z - SHADOW_EXTENT_BELOW * halfHeight),
                    C3Vector(origin.x + radius, origin.y + radius, origin.z + SHADOW_EXTENT_ABOVE * halfHeight));
    return true;
}

/// The blob projected down onto the world under the model.
void ShadowRender(HMODEL__* model, const C44Matrix& world, void*) {
    if (model == nullptr || s_shadow.lod != 1 || s_shadow.blob == nullptr) {
        return;
    }
    CAaBox extents;
    CAaBox box;
    if (!ModelGetExtents(model, &extents) || !ShadowVolume(extents, world, box)) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Texture0, static_cast<void*>(TextureGetGxTex(s_shadow.blob, 1, nullptr)));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, 0);
    ProjectTex2d(box, CImVector(0xFFFFFFFFu), nullptr, 0.5f, 0x122);
    GxRsPop();
}
