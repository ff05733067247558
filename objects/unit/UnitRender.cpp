// How a unit is drawn: its world matrix (standing, lying dead or pitched
// while swimming), the body facing with the spine and head turning ahead
// of the feet, the vertex tint of flashes, the selection circle's colour and
// the drawn-frame bookkeeping.

#include <cmath>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr float kZeroAngle = 2.384185791015625e-07f;
constexpr float kSpineLimit = 0.6981317f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kSpineLow = 4;
constexpr uint32_t kHead = 6;

// A face direction of magnitude `angle` turned to the side of `sign`.
C3Vector FaceDirection(float angle, float sign) {
    const float theta = sign < 0.0f ? -angle : angle;
    return C3Vector(std::cos(theta), std::sin(theta), 0.0f);
}

uint8_t Channel(uint32_t colour, int shift) { return uint8_t(colour >> shift); }

}  // namespace

/// The placement of the unit's model this frame.
void CGUnit_C::GetWorldMatrix(C44Matrix* out) {
    const int32_t body = m_currentAnims[0];
    const C3Vector position = GetPosition();
    const C3Vector normal = GetGroundNormal();
    const float facing = GetRenderFacing();
    const float scale = GetCurrentRenderScale();
    float completion = -1.0f;
    if (body == 1 || body == 6 || body == 131 || body == 132 || body == 99) {
        completion = m_model != nullptr ? ModelGetPrimarySequenceCompletion(m_model) : 1.0f;
    } else if (m_move.IsBankingSpline()) {
        // A server path that banks stands the body upright, swimming or not.
        completion = 1.0f;
    } else if (body == 100) {
        completion = 1.0f;
    } else if (body == 101) {
        completion = 1.0f - (m_model != nullptr ? ModelGetPrimarySequenceCompletion(m_model) : 0.0f);
    }
    if (completion >= 0.0f && m_model != nullptr &&
        ModelForceStandingMatrix(m_model, position, normal, facing, scale, 2, completion, out)) {
        return;
    }
    const uint32_t flags = m_move.m_moveFlags;
    if ((flags & 0x100000) && (flags & 0x1)) {
        C44Matrix m;
        m.Translate(position);
        m.Rotate(facing - kTwoPi, C3Vector(0.0f, 0.0f, 1.0f), true);
        m.Rotate(kTwoPi - m_move.m_pitch, C3Vector(0.0f, 1.0f, 0.0f), true);
        m.Scale(scale);
        *out = m;
        return;
    }
    if (m_model == nullptr || !ModelGetStandingMatrix(m_model, position, normal, facing, scale, out)) {
        C44Matrix m;
        m.Translate(position);
        m.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
        m.Scale(scale);
        *out = m;
    }
}

/// The camera that follows the unit turns its smooth facing itself, once a
/// frame; a second step here would turn it twice as fast.
void CGUnit_C::UpdateRenderFacing(uint32_t now) {
    uint64_t followed = 0;
    if (!GameUIActiveCamera(&followed) || followed != GetGUID()) {
        UpdateSmoothFacing(now);
    }
    UpdateDisplayFacing(now);
    SetAnimated(1);
}

/// Turns the body toward the smooth facing; the spine and head take what
/// the feet have not turned yet, within their limits. The turn allowance of
/// the time since the turn stopped is taken off once.
void CGUnit_C::UpdateDisplayFacing(uint32_t now) {
    const uint32_t mf = m_move.m_moveFlags;
    float delta = m_smoothFacing - m_displayFacing;
    if (mf & (0x4 | 0x8)) {
        m_displayFacing = m_smoothFacing;
        return;
    }
    const bool mounted = m_unit[UNIT_FIELD_MOUNTDISPLAYID] > 0;
    const int32_t bodyAnim = mounted ? m_mountAnim : m_currentAnims[0];
    if ((mf & (0x1 | 0x2 | 0x1000)) || std::fabs(delta) < kZeroAngle) {
        if (m_model != nullptr) {
            ModelRemoveObjectFaceDir(m_model, kSpineLow);
            ModelRemoveObjectFaceDir(m_model, kHead);
        }
        m_displayFacing = m_smoothFacing;
        if ((bodyAnim == 11 || bodyAnim == 12) && m_model != nullptr) {
            PlayAnimation(3, ANIMBONE_ANY);
        }
        return;
    }
    const bool dead = int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0;
    // Attacking, or the active player in combat mode, faces at once.
    if (dead || IsInMelee() || m_castingSpell != 0 || m_unit[UNIT_CHANNEL_SPELL] != 0 || (mf & 0x100000)) {
        m_displayFacing = m_smoothFacing;
        return;
    }
    if (delta > kPi) {
        delta -= kTwoPi;
    } else if (delta < -kPi) {
        delta += kTwoPi;
    }
    const float a = std::fabs(delta);
    float w = 0.0f;
    if (!(m_renderFlags & 0x1)) {
        w = float(now - m_turnStopTime) * 0.001f * m_move.m_turnRate * 2.0f;
        if (!(w < a)) {
            w = a;
        }
    }
    float r = a - w;
    float u = 0.0f;
    if (std::fabs(r) < kZeroAngle) {
        if (m_model != nullptr) {
            ModelRemoveObjectFaceDir(m_model, kSpineLow);
            ModelRemoveObjectFaceDir(m_model, kHead);
        }
    } else {
        // The mover walking toward a target turns with its spine alone.
        const bool tracking = IsAutoTracking();
        const float share = tracking ? 1.0f : 0.25f;
        const float headLimit = tracking ? 0.0f : kSpineLimit;
        const float spine = std::fmin(share * r, kSpineLimit);
        if (m_model != nullptr && ModelApplyObjectFaceDir(m_model, kSpineLow, FaceDirection(spine, delta))) {
            u = spine;
        }
        // The head is set even with no share, so a turn it took earlier
        // does not stay on it.
        const float head = std::fmax(0.0f, std::fmin(r - u, headLimit));
        if (m_model != nullptr && ModelApplyObjectFaceDir(m_model, kHead, FaceDirection(head, delta))) {
            u += head;
        }
        r -= u;
    }
    if (!(mf & 0x100000) && m_model != nullptr) {
        const uint32_t flags = GetUnitFlags();
        int32_t stand = m_localStandState != -1 ? m_localStandState : FieldByte(m_unit, UNIT_FIELD_BYTES_1, 0);
        uint64_t looted = UnitBeingLooted();
        const bool mayShuffle = (m_combat.attackTarget == 0 || (flags & (0x20000 | 0x40000 | 0x400000 | 0x800000))) &&
                                looted == 0 && stand == 0;
        if (mayShuffle) {
            const bool shuffle =
                (m_renderFlags & 0x2) ? r > kZeroAngle : (!(m_renderFlags & 0x1) && std::fabs(w) >= kZeroAngle);
            const int32_t wanted = delta < 0.0f ? 12 : 11;
            if (shuffle && bodyAnim != wanted) {
                PlayAnimation(uint32_t(wanted), ANIMBONE_ANY);
            } else if (!shuffle && (bodyAnim == 11 || bodyAnim == 12)) {
                PlayAnimation(3, ANIMBONE_ANY);
            }
        }
    }
    m_displayFacing = delta < 0.0f ? m_smoothFacing + u : m_smoothFacing - u;
}

/// The tint of a flash, fading back to white after its time; the model is
/// told only when the colour changes.
void CGUnit_C::UpdateVertexColor(uint32_t now) {
    if (VertexColorSettled()) {
        return;
    }
    uint32_t c = 0xFFFFFFFFu;
    if (m_flashStart != 0) {
        const int32_t elapsed = int32_t(now - m_flashStart);
        if (elapsed >= 0 && uint32_t(elapsed) <= m_flashDuration) {
            c = m_flashColor;
        } else if (m_flashDuration != 0 && elapsed >= 0 && uint32_t(elapsed) - m_flashDuration <= m_flashDuration) {
            const float t = float(uint32_t(elapsed) - m_flashDuration) / float(m_flashDuration);
            const float weight = 255.0f * (1.0f - t);
            c = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                const int32_t channel = Channel(m_flashColor, shift);
                const int32_t v = 255 + int32_t(std::floor(weight * float(channel - 255) / 256.0f));
                c |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
            }
        } else {
            m_flashStart = 0;
        }
    }
    if (m_flashStart == 0) {
        c = ApplyColorProcTint(CImVector(c), now).value;
    }
    if ((c & 0xFFFFFF) == (m_lastVertexColor & 0xFFFFFF)) {
        return;
    }
    if (HMODEL__* model = GetCharacterModel()) {
        ModelSetVertexColor(model, Channel(c, 16), Channel(c, 8), Channel(c, 0), 1);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    m_lastVertexColor = c;
}

/// The selection circle's colour: the locked-target red; for units under a
/// player's control who may attack whom, then the owner rules; else the
/// reaction toward the active player, grey when dead.
int CGUnit_C::GetSelectionHighlightColor(CImVector* out) const {
    static const uint32_t kReaction[7] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF8000u, 0xFFFFFF00u,
                                          0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    if (out == nullptr) {
        return 1;
    }
    if (m_displayFlags & 0x400) {
        *out = CImVector(LockedTargetColor());
        return 1;
    }
    const CGObject_C* object = ClntObjMgrObjectPtr(ClntObjMgrGetActivePlayer(), __FILE__, __LINE__);
    const CGUnit_C* player =
        (object != nullptr && object->IsA(TYPE_UNIT)) ? static_cast<const CGUnit_C*>(object) : nullptr;
    if (player != nullptr && (GetUnitFlags() & 0x8)) {
        if (CanAttack(player)) {
            *out = CImVector(player->CanAttack(this) ? kReaction[1] : 0xFF6060FFu);
            return 1;
        }
        if (player->CanAttack(this)) {
            *out = CImVector(kReaction[3]);
            return 1;
        }
        bool ownerTest = false;
        if (!(GetUnitFlags() & 0x100)) {
            const CGObject_C* owner = ClntObjMgrObjectPtr(GetOwnerGUID(), __FILE__, __LINE__);
            const CGUnit_C* source =
                (owner != nullptr && owner->IsA(TYPE_UNIT)) ? static_cast<const CGUnit_C*>(owner) : this;
            ownerTest = (source->GetUnitFlags() & 0x1000) != 0;
        }
        uint32_t colour = kReaction[4];
        if (!ownerTest) {
            colour = (player != this && GameUIIsPartyMember(GetGUID())) ? 0xFFAAAAFFu : 0xFF6060FFu;
        }
        *out = CImVector(colour);
        return 1;
    }
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0) {
        *out = CImVector(0xFF7F7F7Fu);
        return 1;
    }
    int32_t reaction = 4;
    if (player != nullptr && player != this) {
        reaction = UnitReaction(player);
    }
    if (reaction < 0 || reaction > 6) {
        reaction = 4;
    }
    *out = CImVector(kReaction[reaction]);
    return 1;
}

/// The circle under the locked target: half the body's bounding radius
/// times the object scale, turned toward the camera.
void CGUnit_C::RenderTargetSelection() {
    const float r = m_selectionRadius * FieldFloat(m_objectData, OBJECT_FIELD_SCALE_X);
    const C3Vector p = GetPosition();
    const CAaBox box(C3Vector(p.x - r, p.y - r, p.z - 2.0f * r), C3Vector(p.x + r, p.y + r, p.z + 2.0f * r));
    CImVector colour;
    GetSelectionHighlightColor(&colour);
    C44Matrix rotation;
    BuildSelectionRotMatrix(rotation, p);
    GxRsPush();
    SetCircleRenderStates();
    ProjectTex2d(box, colour, &rotation, 0.5f, 290);
    GxRsPop();
}

/// Keeps the drawn-this-frame bit of the previous frame.
void CGUnit_C::CheckRendering() {
    // Drawn in the frame before the last, not in the last: what waits for
    // the unit's animation events would wait for ever.
    // A plate goes with the drawing, when plates are hidden, and at death.
    if ((m_renderFlags & 0x30) == 0x20) {
        CheckPendingVictimFeedback();
        CheckPendingImpactKit();
        CheckPendingMissileRelease(nullptr);
        NamePlateRelease();
    } else if (!NamePlatesShown() || int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0) {
        NamePlateRelease();
    }
    m_renderFlags = (m_renderFlags & ~0x20u) | ((m_renderFlags & 0x10) ? 0x20u : 0u);
    m_renderFlags &= ~0x10u;
}

/// A unit whose body texture waits for its images is not drawn.
bool CGUnit_C::ShouldRender(uint32_t flags) {
    CCharacterComponent* component = GetCharComponent();
    if ((flags & 0x1) && component != nullptr && !component->RenderPrep(0)) {
        return false;
    }
    return CGObject_C::ShouldRender(flags);
}

namespace {

// The locked target's pulse, shared by every unit (only one is locked).
struct LockedPulse {
    uint32_t color = 0xFFFF0000u;
    uint32_t lastToggle = 0;
    bool phase = false;
};
LockedPulse s_pulse;

constexpr uint32_t kPulseMs = 500;

}  // namespace

uint32_t CGUnit_C::LockedTargetColor() { return s_pulse.color; }

/// While the player fights its locked target, the target's red pulses its
/// green channel every half second; the name follows the colour.
void CGUnit_C::UpdateLockedTargetPulse(uint32_t now) {
    // The player is looked up for the locked target alone, not for every unit drawn.
    const bool locked = GetGUID() != 0 && GameUILockedTarget() == GetGUID();
    const CGObject_C* object = locked ? ClntObjMgrObjectPtr(ClntObjMgrGetActivePlayer(), __FILE__, __LINE__) : nullptr;
    const bool fighting =
        object != nullptr && object->IsA(TYPE_UNIT) && static_cast<const CGUnit_C*>(object)->CombatModeOn();
    if (locked && fighting) {
        m_displayFlags |= UNITSTATE_LOCKED_TARGET;
        if (int32_t(now - s_pulse.lastToggle - kPulseMs) >= 0) {
            s_pulse.phase = !s_pulse.phase;
            s_pulse.lastToggle = now;
        }
        float t = float(int32_t(s_pulse.lastToggle + kPulseMs - now)) / float(kPulseMs);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const uint32_t green = uint32_t(int32_t(128.0f * (s_pulse.phase ? 1.0f - t : t))) & 0xFF;
        s_pulse.color = (s_pulse.color & ~0xFF00u) | (green << 8);
        UpdateUnitNameColor();
    } else if (m_displayFlags & UNITSTATE_LOCKED_TARGET) {
        m_displayFlags &= ~uint32_t(UNITSTATE_LOCKED_TARGET);
        UpdateUnitNameColor();
    }
}

/// The ground circle under the place the player walks to, breathing
/// between half and three quarters of a yard twice a second.
void CGUnit_C::UpdateAutoTrackCursor(uint32_t now) {
    const int32_t kind = TrackType();
    if (kind != 4 && kind != 9) {
        return;
    }
    constexpr float kTwoPiF = 6.2831855f;
    const float r =
        0.5f + 0.5f * (1.0f + std::sin(kTwoPiF * float(now % kPulseMs) / float(kPulseMs))) * (0.75f - 0.5f);
    const C3Vector p = TrackPosition();
    const CAaBox box(C3Vector(p.x - r, p.y - r, p.z - 2.0f * r), C3Vector(p.x + r, p.y + r, p.z + 2.0f * r));
    C44Matrix rotation;
    BuildSelectionRotMatrix(rotation, p);
    GxRsPush();
    SetCircleRenderStates();
    ProjectTex2d(box, CImVector(0xFFFFFF7Fu), &rotation, 0.5f, 290);
    GxRsPop();
}

/// The last monster move: a flyer's on its curve, as a sphere at each of its
/// points and a line along the curve; any other's on the ground, its start
/// in green, its points in red, last to first.
void CGUnit_C::RenderDebugPathing() {
    const CMoveSpline* spline = m_move.m_spline;
    if (spline != nullptr && !(spline->flags & 0x4) && (spline->flags & 0x200)) {
        RenderDebugSpline();
        return;
    }
    const auto mark = [this](const C3Vector& p, uint32_t colour) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return;
        }
        const CAaBox box(C3Vector(p.x - 0.5f, p.y - 0.5f, p.z - 1.0f), C3Vector(p.x + 0.5f, p.y + 0.5f, p.z + 1.0f));
        C44Matrix rotation;
        BuildSelectionRotMatrix(rotation, p);
        ProjectTex2d(box, CImVector(colour), &rotation, 0.5f, 290);
    };
    GxRsPush();
    SetCircleRenderStates();
    mark(m_monsterMoveStart, 0xFF00FF00u);
    for (uint32_t i = m_debugPath.Count(); i > 0; --i) {
        mark(m_debugPath[i - 1], 0xFFFF0000u);
    }
    GxRsPop();
}

/// The spheres of half a yard and the line strip, placed about the camera as
/// the world draws.
void CGUnit_C::RenderDebugSpline() {
    const DNInfo* info = DayNightGetInfo();
    const C3Vector camera = info != nullptr ? info->cameraPos : C3Vector(0.0f, 0.0f, 0.0f);
    const C3Vector view = info != nullptr ? info->cameraDir : C3Vector(1.0f, 0.0f, 0.0f);
    const uint32_t count = m_debugPath.Count();
    const uint32_t split = m_debugPathControlPoints < count ? m_debugPathControlPoints : count;
    CStatus status;
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFFFF0000u), &status);
    HMODEL__* sphere = ModelCreateSolidSphere(0.5f, texture);
    GxRsPush();
    for (uint32_t i = 0; i < split && sphere != nullptr; ++i) {
        C44Matrix placement;
        placement.Translate(m_debugPath[i] - camera);
        ModelAnimate(sphere, placement, 1.0f, camera, view, 0xFFFFFFFFu);
        ModelRender(sphere, nullptr, 0);
    }
    if (count - split >= 2) {
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
        GxRsSet(GxRs_Lighting, int32_t(0));
        GxRsSet(GxRs_Texture0, static_cast<void*>(texture != nullptr ? TextureGetGxTex(texture, 1, nullptr) : nullptr));
        C44Matrix toCamera;
        toCamera.Translate(C3Vector(0.0f, 0.0f, 0.0f) - camera);
        GxXformPush(GxXform_World, toCamera);
        const uint32_t n = count - split < 0xFFFFu ? count - split : 0xFFFFu;
        std::vector<uint16_t> indices(n);
        for (uint32_t i = 0; i < n; ++i) {
            indices[i] = uint16_t(i);
        }
        // White under the texture: the texture's colour, whatever the
        // material colour the states hold.
        const std::vector<CImVector> colours(n, CImVector(0xFFFFFFFFu));
        const std::vector<C2Vector> coords(n, C2Vector(0.5f, 0.5f));
        GxPrimLockVertexPtrs(n, &m_debugPath[split], 12, nullptr, 0, colours.data(), 4, nullptr, 0, coords.data(), 8,
                             nullptr, 0);
        GxPrimDrawElements(GxPrim_LineStrip, n, indices.data());
        GxPrimUnlockVertexPtrs();
        GxXformPop(GxXform_World);
    }
    GxRsPop();
    if (sphere != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(sphere));
    }
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
}
