// The full-screen effects: with "ffx" on and an effect installed, the world
// is drawn into a texture that the effect then composes onto the screen.
// The client's one effect is the death effect, a tinted and glowing screen
// while the local player is a ghost.

#include <algorithm>

#include "base/ConsoleOutput.h"
#include "events/Events.h"
#include "gx/CGxDevice.h"
#include "gx/Gx.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

// Creates the render-target textures and shaders, redirects a frame's drawing into the large
// texture and hands that texture to the installed effect. CreateFFX fills the shared statics and
// DestroyFFX empties them. Within a frame, StartFFX comes before the world is drawn and FinishFFX
// after it, which calls the effect with a null pointer to make it draw. An effect draws in passes,
// each a SetupScreenRender, its render states, a quad and a PopScreenRender.
CVar* CGWorldFrame::cvarFFX = nullptr;
CGxTex* CGWorldFrame::ffxTex1024 = nullptr;
CGxTex* CGWorldFrame::ffxTex256 = nullptr;
CGxPixelShader* CGWorldFrame::psMidtoneMap = nullptr;
CGxShaderParam* CGWorldFrame::pspMidtoneColor = nullptr;
CGxPixelShader* CGWorldFrame::psGlow = nullptr;
// Called with a pointer it answers whether it can run, and with null it draws. Null here means no
// effect, and StartFFX then leaves the render target alone.
void (*CGWorldFrame::ffxCallback)(int*) = nullptr;
// One slot for each matrix: SetupScreenRender writes them and PopScreenRender reads them back.
// Setups therefore can't nest, as a second one before the pop would save the orthographic matrices
// over the scene's.
C44Matrix CGWorldFrame::oldViewMtx;
C44Matrix CGWorldFrame::oldProjMtx;

namespace {

constexpr int32_t kBig = 1024, kSmall = 256;
// The top byte 0x99 is 153 of 255, or 0.6; the other three bytes are full.
constexpr uint32_t kWhiteHalf = 0x99FFFFFFu;

C2iVector Size(int32_t x, int32_t y) {
    C2iVector v;
    v.x = x;
    v.y = y;
    return v;
}

// Supplies no pixels, since both textures get their contents by being rendered to.
void NullGxTexCallback(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t&, const void*&) {}

bool ShaderValid(CGxPixelShader* shader) { return shader != nullptr && shader->Valid() != 0; }

// The window's size in pixels (0 when there is none).
void WindowSize(float* width, float* height) {
    CRect window;
    GxCapsWindowSize(window);
    *width = std::max(window.maxx - window.minx, 0.0f);
    *height = std::max(window.maxy - window.miny, 0.0f);
}

// Undoes one SetupScreenRender, so the two must be paired. Texture transforms are not restored
// here; a pass that changes them resets them itself.
void PopScreenRender() {
    GxRsPop();
    GxXformSetView(CGWorldFrame::oldViewMtx);
    GxXformSetProjection(CGWorldFrame::oldProjMtx);
    GxXformPop(GxXform_World);
}

// The quad of SetupScreenRender drawn as one strip, with one colour or none.
void DrawScreenQuad(const C3Vector* vertices, const C2Vector* uvs, const uint16_t* indices, const CImVector* color,
                    bool secondStage) {
    // The array lives on the stack, so the draw and the unlock must both happen before this
    // function returns.
    CImVector colors[4];
    if (color != nullptr) {
        std::fill(colors, colors + 4, *color);
    }
    // With a second stage both texture units read the same coordinates; only their texture
    // transforms can then move the samples apart.
    GxPrimLockVertexPtrs(4, vertices, sizeof(C3Vector), nullptr, 0, color != nullptr ? colors : nullptr,
                         color != nullptr ? sizeof(CImVector) : 0, nullptr, 0, uvs, sizeof(C2Vector),
                         secondStage ? uvs : nullptr, secondStage ? sizeof(C2Vector) : 0);
    GxPrimIndexPtr(4, indices);
    const CGxBatch batch(GxPrim_TriangleStrip, 0, 4, 0, 3);
    GxPrimRender(&batch);
    GxPrimUnlockVertexPtrs();
}

}  // namespace

/// The render-target textures and the death effect's shaders, made with the
/// frame; a device that cannot render to 32-bit textures gets 16-bit ones.
void CGWorldFrame::CreateFFX() {
    // Registered ahead of the device check, so the setting exists even when no effect can be made.
    cvarFFX = CVar::Register("ffx", "full screen effects", CVAR_ARCHIVE, "1", CVar_FFX, CATEGORY_GRAPHICS, false,
                             nullptr);
    if (g_theGxDevicePtr == nullptr) {
        return;  // no device: no effects
    }
    const CGxCaps& caps = GxCaps();
    const EGxTexFormat format = caps.m_rttFormat[GxTex_Argb8888] != 0 ? GxTex_Argb8888 : GxTex_Rgb565;
    // The null tests here and below let a repeated call make only what is still absent.
    if (ffxTex1024 == nullptr) {
        GxTexCreate(kBig, kBig, format, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 1, 1), nullptr, NullGxTexCallback,
                    ffxTex1024);
    }
    if (ffxTex256 == nullptr) {
        GxTexCreate(kSmall, kSmall, format,
                    CGxTexFlags(GxTex_LinearMipLinear, 0, 0, 0, caps.m_generateMipMaps != 0 ? 1 : 0, 1, 1), nullptr,
                    NullGxTexCallback, ffxTex256);
    }
    if (psMidtoneMap == nullptr) {
        GxPixelShaderCreate(psMidtoneMap, "Shaders\\Pixel\\FFXMidtoneMap.zsd");
    }
    pspMidtoneColor = psMidtoneMap != nullptr ? psMidtoneMap->GetParam("tone") : nullptr;
    if (psGlow == nullptr) {
        GxPixelShaderCreate(psGlow, "Shaders\\Pixel\\FFXGlow_2.zsd");
    }
}

void CGWorldFrame::DestroyFFX() {
    // Cleared before the device check, so without a device no effect stays installed either.
    ffxCallback = nullptr;
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    if (ffxTex1024 != nullptr) {
        GxTexDestroy(ffxTex1024);
        ffxTex1024 = nullptr;
    }
    if (ffxTex256 != nullptr) {
        GxTexDestroy(ffxTex256);
        ffxTex256 = nullptr;
    }
    if (psMidtoneMap != nullptr) {
        GxPixelShaderDestroy(psMidtoneMap);
    }
    pspMidtoneColor = nullptr;
    if (psGlow != nullptr) {
        GxPixelShaderDestroy(psGlow);
    }
    ffxCallback = nullptr;
}

// Reads the setting at each call, so a change of "ffx" counts from the next call on.
bool CGWorldFrame::FFXActive(bool withCallback) {
    return cvarFFX != nullptr && cvarFFX->GetInt() != 0 && ffxTex1024 != nullptr &&
           (!withCallback || ffxCallback != nullptr);
}

// Only reports the change. A null or non-numeric value is reported as disabled, because atoi gives
// 0 for text without a leading number.
bool CGWorldFrame::CVar_FFX(CVar*, const char*, const char* newValue, void*) {
    ConsoleWrite(newValue != nullptr && std::atoi(newValue) != 0 ? "FFX enabled" : "FFX disabled", DEFAULT_COLOR);
    return true;
}

/// The effect is asked first whether it can run; one that cannot is not
/// installed and the one before stays.
void (*CGWorldFrame::SetFFXCallback(void (*callback)(int*)))(int*) {
    void (*previous)(int*) = ffxCallback;
    // Starting at 1 lets a null callback skip the question and still be stored, which is how an
    // effect is removed.
    int capable = 1;
    if (callback != nullptr) {
        callback(&capable);
    }
    if (capable != 0) {
        ffxCallback = callback;
    }
    // The earlier effect is returned even when the new one was refused, so the result doesn't tell
    // whether the installation succeeded.
    return previous;
}

/// Before the world render: the world goes into the lower-left window-sized
/// part of the large texture, cleared to transparent black.
void CGWorldFrame::StartFFX() {
    if (ffxCallback == nullptr || ffxTex1024 == nullptr) {
        return;
    }
    float width = 0.0f, height = 0.0f;
    WindowSize(&width, &height);
    GxDevSetRenderTarget(GxBuffer_Color, ffxTex1024, 0);
    // An 800 by 600 window takes 0.78125 by 0.5859 of the texture. A side over 1024 is held at
    // 1.0, so the world is drawn smaller there and stretched when composed.
    GxXformSetViewport(0.0f, std::min(width / float(kBig), 1.0f), 0.0f, std::min(height / float(kBig), 1.0f), 0.0f,
                       1.0f);
    // The scene's own clear colour is put back after the clear, or later clears would use
    // transparent black.
    const CImVector clear = GxSceneClearColor();
    GxSceneSetClearColor(CImVector(0u));
    GxSceneClear(3);
    GxSceneSetClearColor(clear);
}

void CGWorldFrame::SetupScreenRender(const C2iVector& screenSize, const C2iVector& textureSize, const C2Vector& uvMax,
                                     const C3Vector*& vertices, const C2Vector*& uvs, const uint16_t*& indices) {
    // The returned pointers stay valid after the call, but the next call overwrites the vertices
    // and coordinates, so each quad is drawn before another setup.
    static C3Vector s_vertices[4];
    static C2Vector s_uvs[4];
    // Strip order: lower left, lower right, upper left, upper right, given how the corners are
    // filled below.
    static const uint16_t s_indices[4] = {0, 3, 1, 2};
    const float w = float(screenSize.x), h = float(screenSize.y);
    GxXformProjection(oldProjMtx);
    C44Matrix ortho;
    // One unit is one pixel of the given screen size, so the corners can be written as 0, w and h.
    GxuXformCreateOrtho(0.0f, w, 0.0f, h, -1.0f, 1.0f, ortho);
    GxXformSetProjection(ortho);
    GxXformView(oldViewMtx);
    GxXformSetView(C44Matrix());
    GxXformPush(GxXform_World);
    GxXformIdentity(GxXform_World);
    if (GxDevApi() == GxApi_OpenGl) {
        GxXformTranslate(GxXform_World, C3Vector(0.5f, -0.5f, 0.0f));
    }
    // Pushed before any state is changed, so the pop also takes back the textures, shader and
    // blending the caller sets afterwards.
    GxRsPush();
    for (int state : {20, 14, 16, 18, 15}) {
        GxRsSet(EGxRenderState(state), int32_t(0));
    }
    s_vertices[0] = C3Vector(0.0f, 0.0f, 0.0f);
    s_vertices[1] = C3Vector(0.0f, h, 0.0f);
    s_vertices[2] = C3Vector(w, h, 0.0f);
    s_vertices[3] = C3Vector(w, 0.0f, 0.0f);
    // Half a texel, 0.5 / 1024 = 0.00049 for the large texture. Both ends move by it, so the span
    // stays uvMax. The width serves both axes, which fits the square textures used here.
    const float half = textureSize.x > 0 ? 0.5f / float(textureSize.x) : 0.0f;
    const C2Vector t0(half, half), t1(uvMax.x + half, uvMax.y + half);
    // The vertical coordinate runs against the vertex y: the bottom corners take the larger value.
    s_uvs[0] = C2Vector(t0.x, t1.y);
    s_uvs[1] = C2Vector(t0.x, t0.y);
    s_uvs[2] = C2Vector(t1.x, t0.y);
    s_uvs[3] = C2Vector(t1.x, t1.y);
    vertices = s_vertices;
    uvs = s_uvs;
    indices = s_indices;
}

/// The death effect: a tinted copy of the world over the screen, and, where
/// the device makes mipmaps, a glow from a small copy sampled twice.
void CGWorldFrame::FFXC_Death(int* query) {
    // The query returns before any drawing, so SetFFXCallback can ask outside a frame's render.
    if (query != nullptr) {
        *query = ShaderValid(psMidtoneMap) && ShaderValid(psGlow) ? 1 : 0;
        return;
    }
    if (ffxTex1024 == nullptr) {
        return;
    }
    float width = 0.0f, height = 0.0f;
    WindowSize(&width, &height);
    const C2iVector screen = Size(int32_t(width), int32_t(height));
    const C2Vector uvMax(std::min(width / float(kBig), 1.0f), std::min(height / float(kBig), 1.0f));
    const C3Vector* vertices = nullptr;
    const C2Vector* uvs = nullptr;
    const uint16_t* indices = nullptr;
    const CImVector color{kWhiteHalf};

    SetupScreenRender(screen, Size(kBig, kBig), uvMax, vertices, uvs, indices);
    GxRsSet(GxRs_Texture0, static_cast<void*>(ffxTex1024));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(psMidtoneMap));
    GxRsSet(GxRs_BlendingMode, int32_t(3));
    if (psMidtoneMap != nullptr && pspMidtoneColor != nullptr) {
        psMidtoneMap->SetParam(pspMidtoneColor, C4Vector(83.0f / 255.0f, 147.0f / 255.0f, 168.0f / 255.0f, 0.0f));
    }
    DrawScreenQuad(vertices, uvs, indices, &color, false);
    PopScreenRender();

    // The glow needs the small texture's mipmaps for its blur; without them the effect ends with
    // the tinted copy.
    if (GxCaps().m_generateMipMaps == 0 || ffxTex256 == nullptr) {
        return;
    }
    GxDevSetRenderTarget(GxBuffer_Color, ffxTex256, 0);
    // The quad covers 256 by 256 units, but uvMax still picks out the part of the large texture
    // that holds the world.
    SetupScreenRender(Size(kSmall, kSmall), Size(kSmall, kSmall), uvMax, vertices, uvs, indices);
    GxRsSet(GxRs_Texture0, static_cast<void*>(ffxTex1024));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(psMidtoneMap));
    DrawScreenQuad(vertices, uvs, indices, nullptr, false);
    PopScreenRender();
    // Back to the screen before the small texture is sampled, as a texture must not be read while
    // it is the render target.
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);

    // The small copy fills its whole texture, hence 1.0 here instead of the window's share.
    SetupScreenRender(screen, Size(kSmall, kSmall), C2Vector(1.0f, 1.0f), vertices, uvs, indices);
    GxRsSet(GxRs_Texture0, static_cast<void*>(ffxTex256));
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(ffxTex256));
    // The bias picks smaller mipmaps for a wide blur. On a 1024-pixel square screen the 256
    // texture is magnified four times, level -2, and adding 5 gives level 3, 32 texels wide.
    GxRsSet(GxRs_TexLodBias0, 5.0f);
    GxRsSet(EGxRenderState(GxRs_TexLodBias0 + 1), 5.0f);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(psGlow));
    GxRsSet(GxRs_BlendingMode, int32_t(3));
    GxXformIdentity(GxXform_Tex0);
    // 1/128 is two texels of 256. The second stage shifts the opposite way, so the samples lie
    // four texels apart on each axis.
    GxXformTranslate(GxXform_Tex0, C3Vector(1.0f / 128.0f, 1.0f / 128.0f, 0.0f));
    GxXformIdentity(EGxXform(GxXform_Tex0 + 1));
    GxXformTranslate(EGxXform(GxXform_Tex0 + 1), C3Vector(-1.0f / 128.0f, -1.0f / 128.0f, 0.0f));
    GxRsSet(GxRs_TexTransform0, int32_t(1));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(1));
    DrawScreenQuad(vertices, uvs, indices, &color, true);
    // Reset by hand, because the render state pop doesn't cover transforms and later textured
    // drawing would inherit the shift.
    GxXformIdentity(GxXform_Tex0);
    GxXformIdentity(EGxXform(GxXform_Tex0 + 1));
    PopScreenRender();
}

/// After the world render: back to the screen, where the effect draws.
void CGWorldFrame::FinishFFX() {
    // The target and the full viewport come back first, since the effect reads the large texture
    // and draws over the whole screen.
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    if (ffxCallback != nullptr) {
        ffxCallback(nullptr);
    }
}
