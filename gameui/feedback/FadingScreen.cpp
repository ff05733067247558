// The fading screen: a layer over the whole screen that fades the world to
// black or back, swallowing the player's input while it exists, and calls
// back one paint after the fully black or fully clear frame was shown.

#include "gameui/GameUIInternal.h"
#include "gameui/feedback/Feedback.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "screen/GxScreen.h"

using namespace gameui;

namespace {

enum : int32_t { FADE_IDLE = 0, FADE_IN = 1, FADE_OUT = 2 };

struct FADINGSCREEN {
    bool active = false;
    bool started = false;
    bool finished = false;
    int32_t mode = FADE_IDLE;
    float duration = 0.0f;
    uint32_t startTime = 0;
    void (*callback)(void*) = nullptr;
    void* param = nullptr;
    HLAYER layer = nullptr;
    // The screen reads its next layer after a paint returns, so a layer is
    // never destroyed inside its own paint: it is retired (drawing nothing)
    // and destroyed with the next fade's start or the reset. Each layer is
    // told apart by the generation it was made with, its paint parameter.
    uintptr_t generation = 0;
    HLAYER retired = nullptr;
    uintptr_t retiredGeneration = 0;
    uintptr_t painting = 0;  // the generation whose paint runs now, 0 none
};
FADINGSCREEN s_fade;

const EVENTID kSwallowed[] = {EVENT_ID_CHAR,      EVENT_ID_KEYDOWN,   EVENT_ID_KEYUP,    EVENT_ID_KEYDOWN_REPEAT,
                              EVENT_ID_MOUSEDOWN, EVENT_ID_MOUSEUP,   EVENT_ID_MOUSEMOVE};

int Swallow(const void*, void*) { return 0; }

void DestroyRetired() {
    if (s_fade.retired != nullptr && s_fade.painting != s_fade.retiredGeneration) {
        ScrnLayerDestroy(s_fade.retired);
        s_fade.retired = nullptr;
    }
}

void RemoveLayer() {
    if (!s_fade.active) {
        return;
    }
    if (s_fade.layer != nullptr) {
        if (s_fade.painting == s_fade.generation) {
            DestroyRetired();  // an older layer: not the one painting
            s_fade.retired = s_fade.layer;
            s_fade.retiredGeneration = s_fade.generation;
        } else {
            ScrnLayerDestroy(s_fade.layer);
        }
    }
    for (EVENTID id : kSwallowed) {
        EventUnregisterEx(id, Swallow, nullptr, 0);
    }
    s_fade.layer = nullptr;
    s_fade.active = false;
}

// One black quad over the layer with the fade's alpha.
void DrawBlack(const RECTF* rect, uint8_t alpha) {
    if (!g_theGxDevicePtr || rect == nullptr) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    NVeltrax::C3Vector v[4] = {{rect->minX, rect->minY, 0.0f},
                               {rect->maxX, rect->minY, 0.0f},
                               {rect->minX, rect->maxY, 0.0f},
                               {rect->maxX, rect->maxY, 0.0f}};
    static const uint16_t indices[4] = {0, 1, 2, 3};
    CImVector color(uint32_t(alpha) << 24);
    GxPrimLockVertexPtrs(4, v, sizeof v[0], nullptr, 0, &color, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
    GxRsPop();
}

/// The alpha of this paint, and the step to the callback: the paint after
/// the final one ends the fade (and, fading in, retires the layer).
void FadingScreenStep(const RECTF* rect, const RECTF*, float) {
    uint8_t alpha = 255;
    bool final = false;
    if (s_fade.mode == FADE_IN || s_fade.mode == FADE_OUT) {
        float elapsed = 0.0f;
        if (!s_fade.started) {
            s_fade.startTime = Now();
        } else {
            elapsed = float(int32_t(Now() - s_fade.startTime)) / 1000.0f;
        }
        if (elapsed >= s_fade.duration) {
            final = true;
            alpha = s_fade.mode == FADE_OUT ? 255 : 0;
        } else {
            float x = 255.0f * elapsed / s_fade.duration;
            x = x < 0.0f ? 0.0f : (x > 255.999f ? 255.999f : x);
            alpha = s_fade.mode == FADE_OUT ? uint8_t(x) : uint8_t(255 - uint32_t(x));
        }
    }
    DrawBlack(rect, alpha);
    s_fade.started = true;
    if (s_fade.finished) {
        if (s_fade.mode == FADE_IN) {
            RemoveLayer();
        }
        s_fade.mode = FADE_IDLE;
        s_fade.finished = false;
        if (void (*callback)(void*) = s_fade.callback) {
            s_fade.callback = nullptr;
            callback(s_fade.param);
        }
    } else if (final) {
        s_fade.finished = true;
    }
}

}  // namespace

/// One paint of the fading layer (`layer`: the generation it was made with;
/// null, as a direct call passes, the current one).
void FadingScreenPaint(void* layer, const RECTF* rect, const RECTF* visible, float elapsed) {
    const uintptr_t generation = layer != nullptr ? reinterpret_cast<uintptr_t>(layer) : s_fade.generation;
    if (!s_fade.active || generation != s_fade.generation) {
        return;  // a retired layer
    }
    const uintptr_t outer = s_fade.painting;
    s_fade.painting = s_fade.generation;
    FadingScreenStep(rect, visible, elapsed);
    s_fade.painting = outer;
}

/// Fades the world to black (a layer made anew).
void EnableFadingScreen(float duration, void (*callback)(void*), void* param) {
    RemoveLayer();
    DestroyRetired();
    const RECTF whole = {0.0f, 0.0f, 1.0f, 1.0f};
    ++s_fade.generation;
    ScrnLayerCreate(&whole, 10.0f, 6u | (duration != 0.0f ? 1u : 0u), reinterpret_cast<void*>(s_fade.generation),
                    FadingScreenPaint, &s_fade.layer);
    for (EVENTID id : kSwallowed) {
        EventRegisterEx(id, Swallow, nullptr, 8.0f);
    }
    s_fade.active = true;
    s_fade.mode = FADE_OUT;
    s_fade.started = false;
    s_fade.finished = false;
    s_fade.duration = duration;
    s_fade.callback = callback;
    s_fade.param = param;
}

/// Fades back from black; nothing without a fading layer.
void DisableFadingScreen(float duration, void (*callback)(void*), void* param) {
    if (!s_fade.active) {
        return;
    }
    s_fade.duration = duration;
    s_fade.callback = callback;
    s_fade.param = param;
    s_fade.mode = FADE_IN;
    s_fade.started = false;
    s_fade.finished = false;
}

bool FadingScreenActive() { return s_fade.active; }

void FadingScreenReset() {
    RemoveLayer();
    DestroyRetired();
    const uintptr_t generation = s_fade.generation;
    const HLAYER retired = s_fade.retired;
    const uintptr_t retiredGeneration = s_fade.retiredGeneration;
    const uintptr_t painting = s_fade.painting;
    s_fade = FADINGSCREEN();
    // generations only grow, so an old layer's paint never takes a new one's
    s_fade.generation = generation;
    s_fade.retired = retired;
    s_fade.retiredGeneration = retiredGeneration;
    s_fade.painting = painting;
}
