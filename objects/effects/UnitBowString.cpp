// Bow strings: while a unit loads, holds or shoots a bow, its string is a
// line between the bow's two ends, bent to the drawing hand while pulled,
// and for one second after a shot a fading, narrowing blur. Units queue the
// geometry as they are post-animated; the world frame draws the queues once
// a frame, after the emitters.

#include <algorithm>
#include <vector>

#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/unit/Unit_C.h"

namespace {

// The bow's event objects.
constexpr uint32_t EVENT_STRING_TOP = 0, EVENT_STRING_BOTTOM = 1, EVENT_PULL = 3, EVENT_HAND = 19;
constexpr uint32_t kVibrateMs = 1000;
constexpr float kVibrateAmplitude = 0.33f;
constexpr uint32_t kSpineColor = 0x7FFFFFFFu, kOuterColor = 0x00FFFFFFu, kStringColor = 0x00000000u;

// The frame's queues; they keep their storage from frame to frame.
std::vector<C3Vector> s_bowStringVerts;
std::vector<uint16_t> s_bowStringIndices;
std::vector<BOWSTRINGVIBRATE> s_bowVibrateVerts;
std::vector<uint16_t> s_bowVibrateIndices;

// The base index of the next vertices, or false when one draw of the
// device cannot take them (the frame's strings are then full).
template <class T>
bool NextBase(const std::vector<T>& verts, uint32_t adding, uint16_t* base) {
    if (verts.size() + adding > Gx_MaxVertices) {
        return false;
    }
    *base = uint16_t(verts.size());
    return true;
}

}  // namespace

/// Only the bow animations of the upper body draw anything.
void CGUnit_C::PostAnimate(const C3Vector& cameraPos) {
    if (UnitAnimIsBow(m_currentAnims[1])) {
        DrawBowString(cameraPos);
    }
}

/// Stops without a ranged weapon or either string end; the scene positions
/// (relative to the camera) go back into the unit's model space.
void CGUnit_C::DrawBowString(const C3Vector& origin) {
    HMODEL__* weapon = GetRangedWeaponModel();
    if (weapon == nullptr) {
        return;
    }
    BOWSTRINGPOINTS points;
    C3Vector top, bottom;
    if (!ModelGetEventObjectPosition(weapon, EVENT_STRING_TOP, 0, &top) ||
        !ModelGetEventObjectPosition(weapon, EVENT_STRING_BOTTOM, 0, &bottom)) {
        return;
    }
    C44Matrix world;
    GetWorldMatrix(&world);
    const C44Matrix inverse = world.AffineInverse(GetCurrentRenderScale());
    points.top = (top + origin) * inverse;
    points.bottom = (bottom + origin) * inverse;
    C3Vector pull;
    if (ModelGetEventObjectPosition(weapon, EVENT_PULL, 0, &pull)) {
        points.pull = (pull + origin) * inverse;
        points.hasPull = true;
    }
    C3Vector hand;
    if (m_model != nullptr && ModelGetEventObjectPosition(m_model, EVENT_HAND, 1, &hand)) {
        points.hand = hand;
        points.hasHand = true;
    }
    QueueBowString(world, points);
}

/// Shooting: the vibration while one runs, else a straight string. Loading:
/// only once the bow is drawn, then as holding. Holding: bent to the hand
/// when the unit's model has one.
void CGUnit_C::QueueBowString(const C44Matrix& world, const BOWSTRINGPOINTS& points) {
    bool bent = false;
    switch (m_currentAnims[1]) {
        case ANIM_ATTACK_BOW:
            if (points.hasPull && HandleBowStringVibrate(world, points.top, points.bottom, points.pull)) {
                return;
            }
            break;
        case ANIM_LOAD_BOW:
            if ((m_displayFlags & UNITSTATE_BOW_DRAWN) == 0) {
                return;
            }
            bent = points.hasHand;
            break;
        case ANIM_HOLD_BOW: bent = points.hasHand; break;
        default: return;
    }
    uint16_t b = 0;
    if (!NextBase(s_bowStringVerts, bent ? 3 : 2, &b)) {
        return;
    }
    s_bowStringVerts.push_back(points.top * world);
    s_bowStringVerts.push_back(points.bottom * world);
    if (bent) {
        s_bowStringVerts.push_back(points.hand * world);
        for (uint16_t i : {b, uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1)}) {
            s_bowStringIndices.push_back(i);
        }
    } else {
        s_bowStringIndices.push_back(b);
        s_bowStringIndices.push_back(uint16_t(b + 1));
    }
}

/// The string swings about its middle toward the pull point and back,
/// narrowing over one second from a third of the pull; after the second the
/// release is forgotten.
bool CGUnit_C::HandleBowStringVibrate(const C44Matrix& world, const C3Vector& top, const C3Vector& bottom,
                                      const C3Vector& pull) {
    if (m_bowReleaseTime == BOWSTRING_NO_RELEASE) {
        return false;
    }
    const int32_t elapsed = std::max(int32_t(EventGetTime() - m_bowReleaseTime), 0);
    if (uint32_t(elapsed) > kVibrateMs) {
        m_bowReleaseTime = BOWSTRING_NO_RELEASE;
        return false;
    }
    uint16_t b = 0;
    if (!NextBase(s_bowVibrateVerts, 5, &b)) {
        return false;
    }
    const C3Vector mid = (top + bottom) * 0.5f;
    const C3Vector offset = (pull - mid) * ((1.0f - float(elapsed) / float(kVibrateMs)) * kVibrateAmplitude);
    const BOWSTRINGVIBRATE verts[5] = {
        {top * world, CImVector(kSpineColor)},
        {(mid - offset) * world, CImVector(kOuterColor)},
        {(mid + offset) * world, CImVector(kOuterColor)},
        {bottom * world, CImVector(kSpineColor)},
        {mid * world, CImVector(kSpineColor)},
    };
    s_bowVibrateVerts.insert(s_bowVibrateVerts.end(), verts, verts + 5);
    const uint16_t tris[12] = {0, 1, 4, 0, 4, 2, 4, 1, 3, 2, 4, 3};
    for (uint16_t i : tris) {
        s_bowVibrateIndices.push_back(uint16_t(b + i));
    }
    return true;
}

namespace {

// The world transform relative to the camera at `origin`, the render states
// pushed, depth tested and written; EndDraw undoes both.
void BeginDraw(const C3Vector& origin) {
    C44Matrix toCamera;
    toCamera.Translate(C3Vector(-origin.x, -origin.y, -origin.z));
    GxXformPush(GxXform_World, toCamera);
    GxRsPush();
    GxRsSet(GxRs_DepthTest, 1);
    GxRsSet(GxRs_DepthWrite, 1);
}

void EndDraw() {
    GxRsPop();
    GxXformPop(GxXform_World);
}

}  // namespace

/// All strings as lines in one draw, in black.
void CGUnit_C_RenderBowStrings(const C3Vector& origin) {
    if (s_bowStringIndices.empty()) {
        return;
    }
    BeginDraw(origin);
    const CImVector color(kStringColor);
    GxPrimLockVertexPtrs(uint32_t(s_bowStringVerts.size()), s_bowStringVerts.data(), sizeof(C3Vector), nullptr, 0,
                         &color, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    GxPrimDrawElements(GxPrim_Lines, uint32_t(s_bowStringIndices.size()), s_bowStringIndices.data());
    GxPrimUnlockVertexPtrs();
    EndDraw();
    s_bowStringVerts.clear();
    s_bowStringIndices.clear();
}

/// All vibrations as blended triangles in one draw, both faces shown.
void CGUnit_C_RenderBowStringVibrations(const C3Vector& origin) {
    if (s_bowVibrateVerts.empty()) {
        return;
    }
    BeginDraw(origin);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    const BOWSTRINGVIBRATE* v = s_bowVibrateVerts.data();
    GxPrimLockVertexPtrs(uint32_t(s_bowVibrateVerts.size()), &v->position, sizeof *v, nullptr, 0, &v->color, sizeof *v,
                         nullptr, 0, nullptr, 0, nullptr, 0);
    GxPrimDrawElements(GxPrim_Triangles, uint32_t(s_bowVibrateIndices.size()), s_bowVibrateIndices.data());
    GxPrimUnlockVertexPtrs();
    EndDraw();
    s_bowVibrateVerts.clear();
    s_bowVibrateIndices.clear();
}

const std::vector<C3Vector>& BowStringVerts() { return s_bowStringVerts; }

const std::vector<uint16_t>& BowStringIndices() { return s_bowStringIndices; }

const std::vector<BOWSTRINGVIBRATE>& BowVibrateVerts() { return s_bowVibrateVerts; }

const std::vector<uint16_t>& BowVibrateIndices() { return s_bowVibrateIndices; }
