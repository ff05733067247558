// Unit animation selection: the fallback chain from a requested animation
// to one the model has, the arbitration by priority on the four anim bones,
// the whole-body play of models without split bodies, the mount's own
// animations, the locomotion and idle choice from the movement state, and
// the per-frame work before the model animates.

#include <cmath>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/ObjectFade.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"

using namespace NVeltrax;

namespace {

// The fallback chain: the next id to try for a model that lacks one, and
// whether that next id ends the walk even when the model lacks it too.
struct FallbackLink {
    uint8_t from;
    uint8_t to;
    bool final;
};
constexpr FallbackLink kFallbacks[] = {
    {3, 0, true},    {8, 0, true},     {25, 0, true},    {26, 0, true},    {27, 0, true},   {28, 0, true},
    {31, 0, true},   {39, 0, true},    {40, 0, true},    {120, 0, true},   {9, 8, false},   {20, 8, false},
    {21, 8, false},  {22, 8, false},   {23, 8, false},   {24, 8, false},   {30, 8, false},  {36, 8, false},
    {10, 9, false},  {17, 16, true},   {32, 16, true},   {55, 16, true},   {88, 16, true},  {95, 16, true},
    {107, 16, true}, {18, 17, false},  {57, 17, false},  {85, 17, false},  {19, 18, false}, {58, 18, false},
    {86, 19, false}, {33, 32, false},  {54, 33, false},  {53, 54, false},  {51, 52, false}, {124, 52, false},
    {52, 31, false}, {125, 31, false}, {59, 87, false},  {117, 87, false}, {87, 88, false}, {118, 57, false},
    {119, 4, true},  {136, 62, false}, {137, 14, false}, {138, 63, false},
};
// No chain of the table is longer than five links.
constexpr int kFallbackGuard = 12;

const FallbackLink* FindFallback(uint32_t id) {
    for (const FallbackLink& link : kFallbacks) {
        if (link.from == id) {
            return &link;
        }
    }
    return nullptr;
}

bool IsAnyOf(uint32_t id, std::initializer_list<uint32_t> ids) {
    for (uint32_t candidate : ids) {
        if (id == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

/// The id a request stands for: an id outside the animation table plays
/// "Stand" (the server and data files name these ids).
static uint32_t InTable(uint32_t anim) {
    int32_t records = g_animationDataDB.GetNumRecords();
    return (anim > MAXID_ANIMATIONDATAENUM || int64_t(anim) >= int64_t(records)) ? 0 : anim;
}

/// The id an entry of m_currentAnims holds (always a valid id).
static uint32_t Current(const int32_t* anims, int bone) {
    int32_t id = anims[bone];
    return IsAnimationId(id) ? uint32_t(id) : 0;
}

/// Whether the root animation stops the unit's own movement input.
bool CGUnit_C::AnimSuppressesMovement() const {
    return IsAnimationId(m_currentAnims[0]) &&
           (UnitAnimRecord(uint32_t(m_currentAnims[0])).m_Flags & 0x80);
}

/// The input control applies the active mover's keys again (its root
/// animation's suppression changed).
void UnitAnimSuppressionChanged() { GameUIInputUpdatePlayer(OsGetAsyncTimeMsPrecise(), 1); }

/// The stand state: the local one while it waits for the server, else the
/// field's; a state the client does not know is standing.
uint32_t CGUnit_C::GetStandState() const {
    uint32_t state = m_localStandState != -1 ? uint32_t(m_localStandState) : FieldByte(m_unit, UNIT_FIELD_BYTES_1, 0);
    return state < UNIT_NUMSTANDSTATES ? state : 0;
}

bool CGUnit_C::IsDeadOrGhost() const {
    return int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0 || IsGhost();
}

/// While mounted, the rider's model; else the object's model. A handle of
/// the caller's own (null without a model).
HMODEL__* CGUnit_C::GetCharacterModel() {
    HMODEL__* model = (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) ? m_tempCharModel : m_model;
    return model != nullptr ? reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)))
                            : nullptr;
}

HMODEL__* CGUnit_C::DuplicateCharacterModel(uint32_t options) {
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return nullptr;
    }
    HMODEL__* copy = ModelDuplicate(model, options);
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    return copy;
}

/// The id to play for a request on a model: a unit that keeps its requests
/// plays them as asked (but "Stop"); others walk the fallback chain while
/// the model lacks the id.
uint32_t CGUnit_C::GetFallbackAnim(HMODEL__* model, uint32_t anim) const {
    // A model that has the id plays it either way: asked first, it spares
    // the usual request the question of the unit's kind.
    if (ModelHasSequenceId(model, anim) || (anim != 3 && KeepsRequestedAnim())) {
        return anim;
    }
    uint32_t id = anim;
    for (int pass = 0; pass < kFallbackGuard && !ModelHasSequenceId(model, id); ++pass) {
        const FallbackLink* link = FindFallback(id);
        if (link == nullptr) {
            break;
        }
        id = link->to;
        if (link->final) {
            break;
        }
    }
    return id;
}

/// The main entry: a request for an animation on an anim bone.
int CGUnit_C::PlayAnimation(uint32_t anim, int bone) {
    anim = InTable(anim);
    if (bone < ANIMBONE_ROOT || bone > ANIMBONE_ANY) {
        bone = ANIMBONE_ANY;
    }
    const AnimationDataRec& requested = UnitAnimRecord(anim);
    // The mount plays it (a mount display that gave no mount model has none).
    const CreatureModelDataRec* mountData =
        (IsMounted() && (requested.m_Flags & 0x01) && (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL))
            ? UnitMountModelData(*this)
            : nullptr;
    if (mountData != nullptr) {
        uint32_t id = GetFallbackAnim(m_model, anim);
        ObjectModelSetSequence(m_model, id, 0, mountData->m_ModelName);
        m_mountAnim = int32_t(id);
        return 0;
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return 0;
    }
    uint32_t result = GetFallbackAnim(model, anim);
    const AnimationDataRec& played = result == anim ? requested : UnitAnimRecord(result);
    int priority = requested.m_Priority;
    if (!ModelAnimHasObjectId(model, kSpineLow)) {
        int set = SetWholeBodyAnim(model, result, priority);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        return set;
    }
    UnitAnimSnapshotSuppression(*this);
    int wanted = bone == ANIMBONE_ANY ? UnitAnimBone(played) : bone;
    const AnimationDataRec& holding = UnitAnimRecord(Current(m_currentAnims, wanted));
    if (UnitAnimBone(holding) == wanted && holding.m_Priority > priority) {
        if (!(played.m_QueueFlags & 0x04)) {
            m_queuedAnim = int32_t(result);
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        return 0;
    }
    int match = -1;
    int first = bone == ANIMBONE_ANY ? 0 : bone;
    int last = bone == ANIMBONE_ANY ? 3 : bone;
    for (int i = first; i <= last; ++i) {
        uint32_t cur = Current(m_currentAnims, i);
        const AnimationDataRec& c = UnitAnimRecord(cur);
        int owner = (cur == 89 || cur == 90) ? i : UnitAnimBone(c);
        bool keep =
            c.m_Priority == 500 || (c.m_Priority != 0 && owner == i && (owner != wanted || priority < c.m_Priority));
        if (keep) {
            if (i == ANIMBONE_UPPER && wanted != ANIMBONE_ARM_R && wanted != ANIMBONE_ARM_L) {
                break;  // the arms follow the upper body
            }
            continue;
        }
        if (owner == wanted && (c.m_Flags & 0x20) && !(played.m_QueueFlags & 0x08)) {
            // Not cut off: it hurries to its end and the request waits.
            m_queuedAnim = int32_t(result);
            ModelSetObjectTimeScale(model, kKeyBones[i], 2.0f, 0);
            continue;
        }
        if (i == ANIMBONE_ROOT) {
            ObjectModelLockObjectSequence(model, kSpineLow, 1);
            int set = ObjectModelSetSequence(model, result, 0, nullptr);
            ObjectModelLockObjectSequence(model, kSpineLow, 0);
            if (set) {
                match = 0;
                m_currentAnims[0] = int32_t(result);
            }
        } else {
            SetBoneAnimation(model, i, result, &match);
        }
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    UpdateWeaponVisibility();
    UnitAnimSuppressionNotice(*this);
    if (match != -1) {
        OnSequenceChanged(result);
    }
    return match != -1 ? 1 : 0;
}

/// Plays or matches one of bones 1 to 3: the first bone set in a request
/// plays the sequence, later ones follow it.
int CGUnit_C::SetBoneAnimation(HMODEL__* model, int bone, uint32_t anim, int* matchBone) {
    if (bone <= ANIMBONE_ROOT || bone > ANIMBONE_ARM_L) {
        return 0;
    }
    int set;
    if (*matchBone == -1) {
        set = ObjectModelSetBoneSequence(model, anim, kKeyBones[bone], 0, nullptr);
        if (set) {
            *matchBone = bone;
        }
    } else if (*matchBone == 0) {
        set = ModelMatchPrimarySequence(model, kKeyBones[bone], 0);
    } else {
        set = ModelMatchSequence(model, kKeyBones[bone], kKeyBones[*matchBone], 0);
    }
    if (set) {
        m_currentAnims[bone] = int32_t(anim);
        return 1;
    }
    return 0;
}

/// The whole-body play of a model without split bodies.
int CGUnit_C::SetWholeBodyAnim(HMODEL__* model, uint32_t anim, int priority) {
    const AnimationDataRec& c = UnitAnimRecord(Current(m_currentAnims, 0));
    const AnimationDataRec& n = UnitAnimRecord(anim);
    if (priority < c.m_Priority) {
        if (!(n.m_QueueFlags & 0x04)) {
            m_queuedAnim = int32_t(anim);
        }
        return 0;
    }
    if ((c.m_Flags & 0x20) && !(n.m_QueueFlags & 0x08)) {
        ModelSetTimeScale(model, 2.0f, 0);
        m_queuedAnim = int32_t(anim);
        return 0;
    }
    if (!ObjectModelSetSequence(model, anim, 0, nullptr)) {
        return 0;
    }
    UnitAnimSnapshotSuppression(*this);
    for (int i = 0; i < 4; ++i) {
        m_currentAnims[i] = int32_t(anim);
    }
    OnSequenceChanged(anim);
    UpdateWeaponVisibility();
    UnitAnimSuppressionNotice(*this);
    return 1;
}

/// The playback speed of an animation that follows the ground speed.
void UnitAnimScaleToGroundSpeed(CGUnit_C& unit) {
    int32_t id = unit.IsMounted() ? unit.m_mountAnim : unit.m_currentAnims[0];
    if (!IsAnimationId(id) || !(UnitAnimRecord(uint32_t(id)).m_Flags & 0x40) ||
        unit.m_model == nullptr) {
        return;
    }
    float factor = 1.0f;
    uint32_t flags = unit.m_move.m_moveFlags;
    if ((flags & 0xF) && !(flags & MOVEFLAG_FALLING)) {
        float moveSpeed = 0.0f;
        ModelGetSequenceMoveSpeed(unit.m_model, Current(unit.m_currentAnims, 0), &moveSpeed);
        float magnitude = std::fabs(moveSpeed);
        if (magnitude >= 2.384185791015625e-07f) {
            factor = unit.m_move.GetCurrentSpeed() / (UnitModelScale(unit) * magnitude);
        }
    }
    if (factor != 1.0f && std::isfinite(factor)) {
        ModelSetTimeScale(unit.m_model, factor, 0);
    }
}

/// The render scale of a unit's model; a scale of 0 or less (or not a
/// number) counts as 1.
float UnitModelScale(const CGUnit_C& unit) {
    float scale = unit.GetCurrentRenderScale();
    return (std::isfinite(scale) && scale > 0.0f) ? scale : 1.0f;
}

/// Follow-ups of a sequence that just started.
void CGUnit_C::OnSequenceChanged(uint32_t anim) {
    // What waited for the end of the old sequence plays now; most changes
    // find nothing waiting, which the unit's own lines tell.
    if (m_pendingImpacts.Head() != nullptr) {
        CheckPendingImpactKit();
    }
    if (m_deferredProcImpacts.Count() != 0) {
        CheckProcImpactKitEffects();
    }
    if (m_pendingMissileSound != 0 || m_pendingMissileShake != 0 || m_missiles.Count() != 0) {
        CheckPendingMissileRelease(nullptr);
    }
    if (IsActivePlayer()) {
        ProcessDeferredSpellFeedback();
    }
    UnitAnimScaleToGroundSpeed(*this);
    uint32_t duration = 0;
    if (anim == uint32_t(ANIM_LOAD_BOW) && m_model != nullptr &&
        ModelGetSequenceDuration(m_model, uint32_t(ANIM_LOAD_BOW), &duration)) {
        m_loadBowDuration = duration;
        m_loadBowStart = EventGetTime();
        m_displayFlags &= ~uint32_t(UNITSTATE_BOW_DRAWN);
    } else {
        m_loadBowStart = 0xFFFFFFFFu;
        m_loadBowDuration = 0;
    }
}

/// The locomotion or idle animation of the movement state.
void CGUnit_C::PlayMovementAnim() {
    uint32_t flags = m_move.m_moveFlags;
    bool moving = flags & 0xF;
    bool stealthed = FieldByte(m_unit, UNIT_FIELD_BYTES_1, 3) & 0x02;
    if (flags & MOVEFLAG_SWIMMING) {
        if (flags & MOVEFLAG_BACKWARD) {
            PlayAnimation(45);
        } else if (moving && (flags & MOVEFLAG_STRAFE_LEFT)) {
            PlayAnimation(43);
        } else if (moving && (flags & MOVEFLAG_STRAFE_RIGHT)) {
            PlayAnimation(44);
        } else {
            PlayAnimation(moving ? 42 : 41);
        }
        return;
    }
    if ((flags & MOVEFLAG_FALLING) && m_move.m_jumpVelocity != 0.0f) {
        PlayAnimation(40);
        return;
    }
    if (flags & MOVEFLAG_BACKWARD) {
        PlayAnimation(13);
        return;
    }
    if (flags & MOVEFLAG_FALLING_FAR) {
        PlayAnimation(40);
        return;
    }
    if (moving) {
        if (stealthed) {
            PlayAnimation(119);
        } else if (m_move.m_spline != nullptr && (m_move.m_spline->flags & 0x200) && !(m_move.m_spline->flags & 0x4)) {
            PlayAnimation(135);
        } else if (flags & MOVEFLAG_WALK_MODE) {
            PlayAnimation(4);
        } else if (m_move.GetCurrentSpeed() >= 12.0f && !IsMounted() && m_model != nullptr &&
                   ModelHasSequenceId(m_model, 143)) {
            PlayAnimation(143);
        } else {
            PlayAnimation(5);
        }
        return;
    }
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0) {
        return;
    }
    if (GetStandState() != 0) {
        PlaySitStandStateAnim();
        return;
    }
    uint32_t emoteState = m_unit[UNIT_NPC_EMOTESTATE];
    if (emoteState != 0 && !IsMounted()) {
        if (const EmotesRec* emote = g_emotesDB.GetRecord(int32_t(emoteState))) {
            PlayAnimation(uint32_t(emote->m_AnimID));
        }
        return;
    }
    if (stealthed) {
        PlayAnimation(120);
        return;
    }
    PlayStandAnimation();
}

/// The idle animation: the combat stand, a ranged idle still due, or "Stand".
void CGUnit_C::PlayStandAnimation() {
    if (m_combatStandAnim != -1) {
        PlayAnimation(uint32_t(m_combatStandAnim));
        m_rangedStandTime = 0;
    } else if (m_rangedStandTime != 0 && int32_t(EventGetTime() - m_rangedStandTime) < 0 && m_rangedStandAnim >= 0 &&
               IsAnimationId(m_rangedStandAnim)) {
        PlayAnimation(uint32_t(m_rangedStandAnim));
    } else {
        PlayAnimation(0);
    }
}

/// Bones holding the id go back to "Stand" in the record only.
bool CGUnit_C::ClearAnimation(uint32_t anim) {
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (m_currentAnims[i] == int32_t(anim)) {
            m_currentAnims[i] = 0;
            any = true;
        }
    }
    return any;
}

void CGUnit_C::ClearRangedStandAnimation() {
    if (m_rangedStandTime == 0) {
        return;
    }
    if (IsAnimationId(m_rangedStandAnim) &&
        ClearAnimation(uint32_t(m_rangedStandAnim))) {
        PlayStandAnimation();
    }
    m_rangedStandAnim = -1;
    m_rangedStandTime = 0;
}

void CGUnit_C::OnSpecialMountAnim() { PlayAnimation(94); }

/// Per frame before the model animates: drawn this frame, the name plate,
/// the locked target's pulse, the blood splats, the tint, the base object's
/// fade and scale, the auto-track cursor, the emote queue and the ripples.
/// The locked target and the active player come asked once for the frame,
/// and a step is entered only while it has work: most units have no splat,
/// tint, fade, queued emote or ripple due in a frame.
void CGUnit_C::PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer) {
    m_renderFlags |= UNITRENDER_PRE_ANIMATED;
    if (NamePlatesShown()) {
        NamePlateUpdate();
    }
    const uint64_t guid = m_frameGUID;
    const bool locked = guid != 0 && guid == lockedTarget;
    const bool active = guid != 0 && guid == activePlayer;
    if (locked || (m_displayFlags & UNITSTATE_LOCKED_TARGET)) {
        UpdateLockedTargetPulse(now);
    }
    if (m_frameWork & UNITFRAME_BLOOD_SPLATS) {
        ExpireBloodSplats(now);
        if (m_bloodSplats.Head() == nullptr) {
            m_frameWork &= ~UNITFRAME_BLOOD_SPLATS;
        }
    }
    if (!VertexColorSettled()) {
        UpdateVertexColor(now);
    }
    if (locked || active || !EaseSettled()) {
        CGObject_C::PreAnimateAt(now, locked, active);
    }
    if (active) {
        UpdateAutoTrackCursor(now);
    }
    if (m_frameWork & UNITFRAME_EMOTES) {
        ProcessEmoteQueue();
        if (m_emoteQueue[0][1] == -1) {
            m_frameWork &= ~UNITFRAME_EMOTES;
        }
    }
    // The frame's ripple (CreateRipple of kind 0), its liquid asked here.
    uint32_t type = 0;
    float level = 0.0f;
    if (RippleDue(now) && UnitLiquidAt(GetPosition(), &type, &level)) {
        CreateRippleInLiquid(0, type, level, now);
    }
}

/// The mount's model data record, or null when the mount display id names
/// no display or its display no model (the unit then has no mount).
const CreatureModelDataRec* UnitMountModelData(const CGUnit_C& unit) {
    const CreatureDisplayInfoRec* display =
        g_creatureDisplayInfoDB.GetRecord(int32_t(unit.m_unit[UNIT_FIELD_MOUNTDISPLAYID]));
    if (display == nullptr) {
        return nullptr;
    }
    const CreatureModelDataRec* modelData = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    return (modelData != nullptr && modelData->m_ModelName != nullptr && modelData->m_ModelName[0] != 0) ? modelData
                                                                                                         : nullptr;
}

int CGUnit_C::SequenceEndHandler(uint32_t anim, void* unit) {
    static_cast<CGUnit_C*>(unit)->GenericAnimEndHandler(anim);
    return 1;
}

uint32_t UnitRootAnim(const CGUnit_C& unit) { return Current(unit.m_currentAnims, 0); }

bool UnitAnimIsDeathPose(uint32_t anim) { return IsAnyOf(anim, {1, 6, 131, 132}); }

bool UnitAnimIsBow(int32_t anim) { return anim == ANIM_LOAD_BOW || anim == ANIM_HOLD_BOW || anim == ANIM_ATTACK_BOW; }

bool UnitAnimIsRanged(int32_t anim) {
    return anim >= 0 && IsAnyOf(uint32_t(anim), {46, 49, 105, 106, 107, 109, 110, 111, 112});
}
