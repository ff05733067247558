// The unit side of local movement: the hooks the input control calls on
// the active mover, the movement messages with their shared send-time guard
// and the 500 ms heartbeat, the animation choice of an applied move event,
// the landing prediction, and swimming from the liquid depth.

#include <cmath>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kHeartBeatMs = 500;
constexpr float kResendAngle = 0.1f;
constexpr float kSoftFall = 13.0f;
constexpr float kDeadlyFall = 70.0f;
constexpr float kFallSpan = 57.0f;

// Animation ids of the movement animations.
enum : int32_t {
    ANIM_STAND = 0,
    ANIM_DEATH = 1,
    ANIM_STOP = 3,
    ANIM_WALK = 4,
    ANIM_RUN = 5,
    ANIM_DEAD = 6,
    ANIM_WALK_BACKWARDS = 13,
    ANIM_JUMP_START = 37,
    ANIM_JUMP_END = 39,
    ANIM_FALL = 40,
    ANIM_SWIM_IDLE = 41,
    ANIM_SWIM = 42,
    ANIM_SWIM_LEFT = 43,
    ANIM_SWIM_RIGHT = 44,
    ANIM_SWIM_BACKWARDS = 45,
    ANIM_DROWN = 131,
    ANIM_DROWNED = 132,
    ANIM_SPRINT = 143,
};

// A remote unit's teleport, which also lifts the death pose.
// Unit sound kinds of a landing, and the falling kind of environmental damage.
constexpr uint32_t kSoundHardLand = 2;
constexpr uint32_t kSoundLand = 15;
constexpr uint32_t kEnvironmentalFalling = 2;
// The key bones a strafing body twists: root, spine and head.
constexpr uint32_t kStrafeRootBone = 26;
constexpr uint32_t kStrafeSpineBone = 4;
constexpr uint32_t kStrafeHeadBone = 6;
// The ripple of a splash into or out of water.
constexpr int32_t kRippleSplash = 201;

// The heartbeat timer and the time of the last movement message sent (one
// for the whole client).
uint32_t s_heartBeatTimer = 0;
uint32_t s_lastMoveSendTime = 0;
bool s_lastMoveSendTimeSet = false;

void KillHeartBeat() {
    if (s_heartBeatTimer != 0) {
        EventKillTimer(s_heartBeatTimer, CGUnit_C::MoveHeartBeatHandler, "MoveHeartBeatHandler");
        s_heartBeatTimer = 0;
    }
}

void StartHeartBeat() { s_heartBeatTimer = EventSetTimer(kHeartBeatMs, CGUnit_C::MoveHeartBeatHandler, nullptr); }

/// The heartbeat runs exactly while the mover is in motion.
void RestartHeartBeat(const CMovement& m) {
    KillHeartBeat();
    if (m.m_moveFlags & MOVEFLAG_MOTION_MASK) {
        StartHeartBeat();
    }
}

int32_t Health(const CGUnit_C& u) { return int32_t(u.GetUnitField(UNIT_FIELD_HEALTH)); }

}  // namespace

// ---------------------------------------------------------------------------
// Sending

/// Movement messages never go back in time: an earlier time is sent as the
/// last one.
uint32_t CGUnit_C::GuardMoveSendTime(uint32_t t) {
    if (!s_lastMoveSendTimeSet) {
        s_lastMoveSendTime = t;
        s_lastMoveSendTimeSet = true;
    }
    if (int32_t(t - s_lastMoveSendTime) < 0) {
        t = s_lastMoveSendTime;
    }
    s_lastMoveSendTime = t;
    return t;
}

uint32_t CGUnit_C::HeartBeatTimer() { return s_heartBeatTimer; }

void CGUnit_C::StopHeartBeat() { KillHeartBeat(); }

void CGUnit_C::SendMovementUpdate(uint32_t time, uint32_t msgId) {
    if (msgId >= MSG_MOVE_MAX_ID || msgId == MSG_NULL_ACTION) {
        return;
    }
    m_lastSentFacing = GetFacing();
    m_lastSentPitch = m_move.m_pitch;
    CMovementStatus status;
    m_move.GetMoveStatus(GuardMoveSendTime(time), status);
    CDataStore msg;
    msg.Put(msgId);
    msg << status;
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// The heartbeat: the active mover's status as message 236, every 500 ms,
/// stamped with the system's millisecond clock.
int CGUnit_C::MoveHeartBeatHandler(const void*, void*) {
    if (CGUnit_C* u = UnitFromGUID(m_activeMover)) {
        u->SendMovementUpdate(OsGetAsyncTimeMsPrecise(), MSG_MOVE_HEARTBEAT);
        SysMsgAdd("MOVEMENT|Movement heartbeat", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
    }
    StartHeartBeat();
    return 1;
}

/// Message 616 always; the heartbeat follows the new mover's motion.
void CGUnit_C::SetActiveMover(uint64_t guid) {
    CDataStore msg;
    msg.Put(uint32_t(MSG_SET_ACTIVE_MOVER)).Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
    if (guid == m_activeMover) {
        return;
    }
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    // The old mover's walk to a target ends with its control, and the held
    // keys let go of it.
    if (CGUnit_C* old = UnitFromGUID(m_activeMover)) {
        if (old->IsAutoTracking()) {
            old->ClearTrackingTarget(false, false);
        }
        GameUIInputUpdatePlayer(now, 0);
    }
    m_activeMover = guid;
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        GameUIInputUpdatePlayer(now, 1);
        RestartHeartBeat(u->m_move);
    }
}

bool CGUnit_C::IsActivePlayer() const { return m_frameGUID != 0 && m_frameGUID == ClntObjMgrGetActivePlayer(); }

/// This client moves the unit: the active player uncharmed, unlocked and
/// connected, or a unit it possesses.
bool CGUnit_C::IsClientControlled() const {
    if (IsPossessed() && GetOwnerGUID() != 0 && GetOwnerGUID() == ClntObjMgrGetActivePlayer()) {
        if (IsActivePlayer()) {
            return false;
        }
        CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer());
        return player != nullptr && player->IsClientControlled();
    }
    return IsActivePlayer() && GetCharmedBy() == 0 && !IsClientLocked() && !IsDisconnected();
}

namespace {

/// A message of the mover's status at a (guarded) time followed by a value.
void SendStatusAndValue(const CMovement& m, uint32_t id, uint32_t time, float value) {
    CMovementStatus status;
    m.GetMoveStatus(CGUnit_C::GuardMoveSendTime(time), status);
    CDataStore msg;
    msg.Put(id);
    msg << status;
    msg.Put(value);
    msg.Finalize();
    ClientServices_Send(&msg);
}

}  // namespace

void CGUnit_C::OnTurnRateChangeCheat(uint32_t time, float rate) {
    m_move.OnTurnRateChange(rate);
    SendStatusAndValue(m_move, MSG_MOVE_TURN_RATE_CHEAT, time, rate);
}

void CGUnit_C::OnAllSpeedChangeCheat(uint32_t time, float speed) {
    m_move.OnRunSpeedChange(speed);
    m_move.OnWalkSpeedChange(speed);
    m_move.OnSwimSpeedChange(speed);
    // The stride follows the new speed.
    PlayMovementAnim();
    SendStatusAndValue(m_move, MSG_MOVE_ALL_SPEED_CHEAT, time, speed);
}

// ---------------------------------------------------------------------------
// The hooks of the input control

/// What every local move does first; tracking and loot join with their modules.
void CGUnit_C::OnMovementInitiated(bool cancelTracking, bool facingOnly) {
    // A move of the player's own ends the tracking (not the tracker's moves).
    if (cancelTracking && GetGUID() == m_activeMover && TrackType() != TRACK_NONE && !TrackerBusy()) {
        // A spell walking to its object or place is given up with the walk.
        const int32_t kind = TrackType();
        if ((kind == 7 || kind == 8 || kind == 9) && CanAutoInteract()) {
            GameUICancelSpell(1, 0, 5);
        }
        ClearTrackingTarget(false, false);
    }
    if (!facingOnly) {
        if (IsActivePlayer() && IsLooting()) {
            GameUICloseLoot(1, 1);
        }
        // The next ripple comes at once.
        m_nextRippleTime = 0;
    }
}

void CGUnit_C::OnMoveStartLocal(uint32_t time, int forward) {
    OnMovementInitiated(true, false);
    if (m_move.m_moveFlags & (MOVEFLAG_IMMOBILIZED | MOVEFLAG_ROOT)) {
        MovementLogWrite("0x%016llX: Immobilized\n", MoveLogGuid(GetGUID()));
        return;
    }
    m_move.OnMoveStartLocal(time, forward);
}

void CGUnit_C::OnMoveStopLocal(uint32_t time) { m_move.OnMoveStopLocal(time); }

void CGUnit_C::OnStrafeStartLocal(uint32_t time, int left) {
    if (IsMounted()) {
        return;
    }
    OnMovementInitiated(true, false);
    if (m_move.m_moveFlags & (MOVEFLAG_IMMOBILIZED | MOVEFLAG_ROOT)) {
        MovementLogWrite("0x%016llX: Immobilized\n", MoveLogGuid(GetGUID()));
        return;
    }
    m_move.OnStrafeStartLocal(time, left);
}

void CGUnit_C::OnStrafeStopLocal(uint32_t time) {
    if (!IsMounted()) {
        m_move.OnStrafeStopLocal(time);
    }
}

void CGUnit_C::OnTurnStartLocal(uint32_t time, int left) {
    // A channel that keeps facing its target ends when the player turns away
    // from a target it walks to; the cancel names no spell (0: the player's
    // channel, whichever it is by now).
    const SpellRec* channel = g_spellDB.GetRecord(int32_t(m_unit[UNIT_CHANNEL_SPELL]));
    if (channel != nullptr && (uint32_t(channel->m_AttributesEx) & 0x4000) && IsAutoTracking()) {
        GameUICancelChannelSpell(0);
    }
    OnMovementInitiated(true, false);
    if (GetUnitFlags() & 0x40000) {
        MovementLogWrite("0x%016llX: Stunned\n", MoveLogGuid(GetGUID()));
        return;
    }
    m_move.OnTurnStartLocal(time, left);
}

void CGUnit_C::OnTurnStopLocal(uint32_t time) { m_move.OnTurnStopLocal(time); }
void CGUnit_C::OnPitchStartLocal(uint32_t time, int up) { m_move.OnPitchStartLocal(time, up); }
void CGUnit_C::OnPitchStopLocal(uint32_t time) { m_move.OnPitchStopLocal(time); }
void CGUnit_C::OnSetPitchLocal(uint32_t time, float pitch) { m_move.OnSetPitchLocal(time, pitch); }

void CGUnit_C::OnSetRawFacingLocal(uint32_t time, float facing) {
    OnMovementInitiated(true, true);
    m_move.OnSetRawFacingLocal(time, facing);
    // Turning wakes a sleeping unit.
    if (GetStandState() == 3) {
        ChangeStandState(0);
    }
}

/// The jump key: a mounted unit standing still asks for its mount's
/// special animation instead.
void CGUnit_C::OnJumpLocal(uint32_t time) {
    OnMovementInitiated(false, false);
    if (m_move.m_moveFlags & (MOVEFLAG_IMMOBILIZED | MOVEFLAG_ROOT)) {
        MovementLogWrite("0x%016llX: Immobilized\n", MoveLogGuid(GetGUID()));
        return;
    }
    if (!IsMounted() || (m_move.m_moveFlags & 0xF)) {
        m_move.OnJumpLocal(time);
        return;
    }
    if (m_move.m_moveFlags & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT)) {
        return;
    }
    // The water at the unit's world place, against its world height (a
    // passenger's own place is in its transport's frame).
    uint32_t type = 0;
    float level = 0.0f;
    if (QueryUnitLiquid(&type, &level) && level - GetPosition().z > 0.5f * m_move.m_collisionHeight) {
        return;
    }
    if (IsActivePlayer()) {
        OnSpecialMountAnim();
    }
    CDataStore msg;
    msg.Put(uint32_t(MSG_MOUNT_SPECIAL_ANIM)).Put(GetGUID());
    msg.Finalize();
    ClientServices_Send(&msg);
}

void CGUnit_C::ToggleRunModeLocal(uint32_t time) {
    m_move.OnSetRunModeLocal(time, (m_move.m_moveFlags & MOVEFLAG_WALK_MODE) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Applied move events

namespace {

bool Moving(const CMovement& m) { return m.m_moveFlags & 0xF; }

bool IsDeathPose(int32_t anim) {
    return anim == ANIM_DEATH || anim == ANIM_DEAD || anim == ANIM_DROWN || anim == ANIM_DROWNED;
}

/// The swimming animation of the mover's direction.
uint32_t SwimAnim(const CMovement& m) {
    uint32_t f = m.m_moveFlags;
    if (f & MOVEFLAG_BACKWARD) {
        return ANIM_SWIM_BACKWARDS;
    }
    if (!(f & 0xF)) {
        return ANIM_SWIM_IDLE;
    }
    if (f & MOVEFLAG_STRAFE_LEFT) {
        return ANIM_SWIM_LEFT;
    }
    if (f & MOVEFLAG_STRAFE_RIGHT) {
        return ANIM_SWIM_RIGHT;
    }
    return ANIM_SWIM;
}

}  // namespace

/// Every bone holding the root animation lets it go, so that a new
/// animation of lower priority can take its place.
void CGUnit_C::ReleaseRootAnim() {
    int32_t root = m_currentAnims[0];
    if (IsAnimationId(root)) {
        ClearAnimation(uint32_t(root));
    }
}

/// Animation, message and heartbeat of one applied event.
void CGUnit_C::ProcessLocalMoveEvent(uint32_t time, uint32_t id, int send) {
    const CMovement& m = m_move;
    if (!Moving(m) && (id == MSG_MOVE_STOP || id == MSG_MOVE_STOP_STRAFE) && Health(*this) > 0) {
        PlayAnimation(ANIM_STOP, ANIMBONE_ANY);
    }
    UpdateMovementAnimation(id);
    if (GetGUID() != m_activeMover) {
        return;
    }
    // An event kind without a message of its own sends nothing.
    if (send && id != MSG_NULL_ACTION) {
        if (id == MSG_MOVE_TELEPORT_ACK) {
            CDataStore msg;
            msg.Put(uint32_t(MSG_MOVE_TELEPORT_ACK));
            msg.Finalize();
            ClientServices_Send(&msg);
        } else if (id == MSG_MOVE_SET_FACING && std::fabs(GetFacing() - m_lastSentFacing) < kResendAngle) {
        } else if (id == MSG_MOVE_SET_PITCH && std::fabs(m.m_pitch - m_lastSentPitch) < kResendAngle) {
        } else {
            SendMovementUpdate(time, id);
        }
    }
    switch (id) {
        case MSG_MOVE_START_FORWARD:
        case MSG_MOVE_START_BACKWARD:
        case MSG_MOVE_START_STRAFE_LEFT:
        case MSG_MOVE_START_STRAFE_RIGHT:
        case MSG_MOVE_JUMP: RestartHeartBeat(m); break;
        case MSG_MOVE_STOP_SWIM:
            if (m.m_moveFlags & MOVEFLAG_FALLING) {
                RestartHeartBeat(m);
            }
            break;
        case MSG_MOVE_STOP:
        case MSG_MOVE_STOP_STRAFE:
            if (!(m.m_moveFlags & MOVEFLAG_MOTION_MASK)) {
                if (IsActivePlayer()) {
                    HandlePendingTrackEvents();
                }
                KillHeartBeat();
            }
            break;
        case MSG_MOVE_TELEPORT_ACK: {
            // Standing where the teleport put it: the unit's pose starts over,
            // and a camera that follows it starts over behind the player.
            if (GetStandState() == 0) {
                ReleaseRootAnim();
                PlayMovementAnim();
            }
            uint64_t followed = 0;
            if (GameUIActiveCamera(&followed) && followed == GetGUID()) {
                GameUISetCameraTarget(0);
            }
            break;
        }
        default: break;
    }
}

void CGUnit_C::UpdateMovementAnimation(uint32_t id) {
    // A unit flagged back to life leaves its death pose once it moves.
    if (Health(*this) > 0 && (GetUnitFlags() & 0x4000) &&
        (id == MSG_MOVE_START_FORWARD || id == MSG_MOVE_START_BACKWARD || id == MSG_MOVE_START_STRAFE_LEFT ||
         id == MSG_MOVE_START_STRAFE_RIGHT || id == MSG_MOVE_JUMP || id == MSG_MOVE_TELEPORT ||
         id == MSG_MOVE_START_SWIM)) {
        for (int32_t pose : {ANIM_DEATH, ANIM_DEAD, ANIM_DROWN, ANIM_DROWNED}) {
            ClearAnimation(uint32_t(pose));
        }
    }
    if (!(m_move.m_moveFlags & MOVEFLAG_SWIMMING)) {
        HandleMovementMessage(id);
        return;
    }
    if (id == MSG_MOVE_START_SWIM) {
        UpdateStrafeRotation();
    }
    // A swimmer that goes neither forward nor backward plays its stored
    // one-shot animation on a swim speed change, once; its follow-up waits
    // for its end.
    const bool oneShot = IsAnimationId(m_oneShotAnim) &&
                         m_oneShotAnimEnd != 0 && !(m_move.m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD));
    if (id == MSG_FORCE_SWIM_SPEED_ACK && oneShot) {
        PlayAnimation(uint32_t(m_oneShotAnim), ANIMBONE_ANY);
        m_oneShotAnimEnd = 0;
        if (IsAnimationId(m_oneShotFollowAnim)) {
            m_queuedAnim = m_oneShotFollowAnim;
        }
    } else if ((id >= MSG_MOVE_START_FORWARD && id <= MSG_MOVE_STOP_STRAFE) || id == MSG_MOVE_STOP_TURN ||
               id == MSG_MOVE_START_SWIM || id == MSG_MOVE_STOP_SWIM || id == MSG_FORCE_SWIM_SPEED_ACK) {
        PlayAnimation(SwimAnim(m_move), ANIMBONE_ANY);
    } else if (id == MSG_MOVE_KNOCK_BACK_ACK) {
        PlayAnimation(ANIM_FALL, ANIMBONE_ANY);
    }
}

void CGUnit_C::HandleMovementMessage(uint32_t id) {
    switch (id) {
        case MSG_MOVE_START_FORWARD:
        case MSG_MOVE_START_BACKWARD:
        case MSG_MOVE_STOP:
        case MSG_MOVE_START_STRAFE_LEFT:
        case MSG_MOVE_START_STRAFE_RIGHT:
        case MSG_MOVE_STOP_STRAFE:
        case MSG_MOVE_STOP_SWIM:
            UpdateStrafeRotation();
            PlayMovementAnim();
            break;
        case MSG_MOVE_JUMP:
            if (m_move.m_jumpVelocity != 0.0f) {
                UpdateStrafeRotation();
            }
            PlayAnimation(ANIM_JUMP_START, ANIMBONE_ANY);
            break;
        case MSG_MOVE_SET_RUN_MODE:
        case MSG_MOVE_SET_WALK_MODE:
            if (Health(*this) <= 0 || !Moving(m_move)) {
                break;
            }
            if (m_move.m_moveFlags & MOVEFLAG_BACKWARD) {
                if (m_currentAnims[0] != ANIM_WALK_BACKWARDS) {
                    PlayAnimation(ANIM_WALK_BACKWARDS, ANIMBONE_ANY);
                }
            } else if (id == MSG_MOVE_SET_WALK_MODE) {
                PlayAnimation(ANIM_WALK, ANIMBONE_ANY);
            } else if (!IsMounted() && m_model != nullptr && ModelHasSequenceId(m_model, ANIM_SPRINT) &&
                       m_move.GetCurrentSpeed() >= 12.0f) {
                PlayAnimation(ANIM_SPRINT, ANIMBONE_ANY);
            } else {
                PlayAnimation(ANIM_RUN, ANIMBONE_ANY);
            }
            break;
        case MSG_MOVE_START_SWIM: PlayAnimation(SwimAnim(m_move), ANIMBONE_ANY); break;
        case MSG_FORCE_RUN_SPEED_ACK: PlayMovementAnim(); break;
        case MSG_MOVE_KNOCK_BACK_ACK: PlayAnimation(ANIM_FALL, ANIMBONE_ANY); break;
        default: break;
    }
}

/// Strafing on the ground twists the body toward the direction of travel:
/// the root by 45 degrees (22.5 on a diagonal), spine and head back by half
/// of that, mirrored for the other side; anything else undoes the twist.
void CGUnit_C::UpdateStrafeRotation() {
    if (m_model == nullptr) {
        return;
    }
    uint32_t f = m_move.m_moveFlags;
    bool strafing = (f & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) && !(f & MOVEFLAG_SWIMMING) &&
                    m_move.m_jumpVelocity == 0.0f;
    if (!strafing) {
        for (uint32_t bone : {kStrafeRootBone, kStrafeSpineBone, kStrafeHeadBone}) {
            ModelRemoveObjectFaceDir(m_model, bone);
        }
        return;
    }
    bool diagonal = f & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    C3Vector root = diagonal ? C3Vector(0.9238795f, 0.3826834f, 0.0f) : C3Vector(0.70710677f, 0.70710677f, 0.0f);
    C3Vector spine = diagonal ? C3Vector(0.98078525f, -0.19509032f, 0.0f) : C3Vector(0.9238795f, -0.3826834f, 0.0f);
    if (bool(f & MOVEFLAG_STRAFE_LEFT) == bool(f & MOVEFLAG_BACKWARD)) {
        root.y = -root.y;
        spine.y = -spine.y;
    }
    ModelApplyObjectFaceDir(m_model, kStrafeRootBone, root);
    ModelApplyObjectFaceDir(m_model, kStrafeSpineBone, spine);
    ModelApplyObjectFaceDir(m_model, kStrafeHeadBone, spine);
}

void CGUnit_C::OnPendingMoveStateChange(uint32_t id, uint32_t time) {
    if (Health(*this) > 0) {
        if (!Moving(m_move) && (id == MSG_MOVE_STOP || id == MSG_MOVE_STOP_STRAFE)) {
            PlayAnimation(ANIM_STOP, ANIMBONE_ANY);
        } else {
            PlayMovementAnim();
        }
    }
    if (GetGUID() == m_activeMover) {
        SendMovementUpdate(time, id);
    }
}

void CGUnit_C::OnCollideFalling(uint32_t time) {
    if ((m_move.m_moveFlags & MOVEFLAG_FALLING_FAR) && Health(*this) > 0) {
        ReleaseRootAnim();
        PlayAnimation(ANIM_FALL, ANIMBONE_ANY);
        return;
    }
    if (GetGUID() == m_activeMover && m_move.m_jumpVelocity == 0.0f) {
        UpdateActiveMoverFallState(time, 1);
    }
}

void CGUnit_C::UpdateActiveMoverFallState(uint32_t time, int send) {
    RestartHeartBeat(m_move);
    if (send) {
        SendMovementUpdate(time, MSG_MOVE_HEARTBEAT);
        SysMsgAdd("MOVEMENT|Movement heartbeat", SYSMSG_INFO, SYSMSG_CAT_MOVEMENT);
    }
}

/// Soft: not this client's unit, feather fall, swimming, no collision, 13
/// or less, or under 70 for the dead and ghosts. Otherwise hard; at 70 or
/// more, or when floor((d - 13) / 57 x max health) reaches the health, the
/// fall is predicted to kill.
CGUnit_C::FallOutcome CGUnit_C::PredictFallLanding(float d, uint32_t moveFlags) const {
    int32_t health = Health(*this);
    bool ghost = IsGhost();
    if (!IsClientControlled() || (moveFlags & (MOVEFLAG_FEATHER_FALL | MOVEFLAG_SWIMMING | MOVEFLAG_NO_COLLISION)) ||
        d <= kSoftFall || (d < kDeadlyFall && (health <= 0 || ghost))) {
        return FALL_SOFT;
    }
    if (IsMounted()) {
        return FALL_HARD;
    }
    if (d >= kDeadlyFall) {
        return FALL_DEATH;
    }
    double damage = std::floor(double(d - kSoftFall) / double(kFallSpan) * double(GetUnitField(UNIT_FIELD_MAXHEALTH)));
    return damage >= double(health) ? FALL_DEATH : FALL_HARD;
}

void CGUnit_C::OnCollideFallLand(uint32_t time, uint32_t flagsBefore, int jumped) {
    float d = m_move.GetDistanceFallen();
    FallOutcome outcome = PredictFallLanding(d, m_move.m_moveFlags);
    bool alive = Health(*this) > 0;
    bool moving = Moving(m_move);
    bool bounced = (flagsBefore & MOVEFLAG_FALLING_FAR) || jumped;
    if (outcome == FALL_SOFT) {
        if (moving || bounced) {
            if (alive) {
                if (moving) {
                    PlayMovementAnim();
                } else {
                    PlayAnimation(ANIM_JUMP_END, ANIMBONE_ANY);
                }
            }
            PlayUnitSound(kSoundLand, 1);
        }
    } else {
        PlayUnitSound(kSoundHardLand, 1);
        if (IsMounted()) {
            if (alive && moving) {
                PlayMovementAnim();
            } else if (alive && bounced) {
                PlayAnimation(ANIM_JUMP_END, ANIMBONE_ANY);
            }
        } else if (outcome == FALL_DEATH) {
            if (!IsDeathPose(m_currentAnims[0])) {
                PlayAnimation((m_move.m_moveFlags & MOVEFLAG_SWIMMING) ? ANIM_DROWN : ANIM_DEATH, ANIMBONE_ANY);
            }
            m_queuedAnim = -1;
        } else {
            PlayEnvironmentalDamageKit(kEnvironmentalFalling);
        }
    }
    UpdateStrafeRotation();
    if (GetGUID() == m_activeMover) {
        RestartHeartBeat(m_move);
        SendMovementUpdate(time, MSG_MOVE_FALL_LAND);
    }
    if (IsActivePlayer() && (m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED)) {
        GameUIUpdateActivePlayer();
    }
}

void CGUnit_C::PlaySplashSound(const C3Vector& position) {
    SndInterfacePlaySplashSound(int32_t(m_splashSoundID), position);
}

/// Swimming starts deeper than 0.75 of the collision height and stops
/// above it.
void CGUnit_C::UpdateSwimmingStatus(uint32_t time, int inLiquid, float depth) {
    CMovement& m = m_move;
    if (m.m_moveFlags & MOVEFLAG_NO_COLLISION) {
        return;
    }
    float h = m.m_collisionHeight;
    if (m.m_moveFlags & MOVEFLAG_SWIMMING) {
        if (!inLiquid || depth < 0.75f * h) {
            m.OnSwimStopLocal(time);
        }
        return;
    }
    if (depth > 0.75f * h) {
        if (Health(*this) <= 0 && (m.m_moveFlags & MOVEFLAG_FALLING)) {
            GameUIUpdateActivePlayer();
        }
        if (!m.IsJumpingUp()) {
            m.OnSwimStartLocal(time);
        }
    }
    // Wading in or out past 0.4 of the height splashes once.
    if ((depth > 0.4f * h) != (m_lastLiquidDepth > 0.4f * h)) {
        PlaySplashSound(GetPosition());
        CreateRipple(kRippleSplash);
    }
    m_lastLiquidDepth = depth;
}

// ---------------------------------------------------------------------------
// By GUID

void ProcessLocalMoveEvent(uint32_t time, uint64_t guid, uint32_t msgId, int send) {
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        u->ProcessLocalMoveEvent(time, msgId, send);
    }
}

void OnPendingMoveStateChange(uint64_t guid, uint32_t msgId, uint32_t time) {
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        u->OnPendingMoveStateChange(msgId, time);
    }
}

void OnCollideFalling(uint64_t guid, uint32_t time) {
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        u->OnCollideFalling(time);
    }
}

void OnCollideFallLand(uint64_t guid, uint32_t time, uint32_t flagsBefore, int jumped) {
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        u->OnCollideFallLand(time, flagsBefore, jumped);
    }
}

/// The end of a mover's part of the pass: its world entity follows, and the
/// active mover (and the units that swim by themselves) start and stop
/// swimming by the liquid depth.
void OnMoveUpdate(uint64_t guid, uint32_t time) {
    if (CGUnit_C* u = UnitFromGUID(guid)) {
        OnUnitMoveUpdate(u, time);
    }
}

/// Asks for the unit's lines that OnUnitMoveUpdate reads: its class's
/// (stage 0) or, once those have come, the field word behind them (1).
void OnUnitMoveUpdatePrefetch(const CGUnit_C* u, int stage) {
    if (stage == 0) {
        ObjPrefetch(u);
        ObjPrefetch(&u->m_worldObject);
        ObjPrefetch(&u->m_groundType);
        // The field words' address, which stage 1 reads.
        ObjPrefetch(&u->m_unit);
    } else {
        ObjPrefetch(&u->m_unit[UNIT_NPC_FLAGS]);
    }
}

void OnUnitMoveUpdate(CGUnit_C* u, uint32_t time) {
    u->UpdateWorldObject();
    // Only the movers that swim by themselves need the liquid's depth.
    if (u->GetGUID() != CGUnit_C::m_activeMover && !(u->GetUnitField(UNIT_NPC_FLAGS) & 0x1000)) {
        return;
    }
    // The water at the unit's world place, against its world height (a
    // passenger's own place is in its transport's frame).
    uint32_t type = 0;
    float level = 0.0f;
    const bool inLiquid = u->QueryUnitLiquid(&type, &level);
    const float depth = inLiquid ? level - u->GetPosition().z : 0.0f;
    u->UpdateSwimmingStatus(time, inLiquid, depth);
}

CMovement* MovementOfUnit(uint64_t guid) {
    CGUnit_C* u = UnitFromGUID(guid);
    return u != nullptr ? &u->m_move : nullptr;
}

bool MovementUnitPlayerControlled(uint64_t guid) {
    CGUnit_C* u = UnitFromGUID(guid);
    return u != nullptr && (u->GetUnitFlags() & 0x8);
}

bool MovementUnitGhost(uint64_t guid) {
    CGUnit_C* u = UnitFromGUID(guid);
    return u != nullptr && u->IsGhost();
}

bool MovementUnitDeathShown(uint64_t guid) {
    CGUnit_C* u = UnitFromGUID(guid);
    return u != nullptr && (u->m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED);
}

bool MovementUnitLiquidLevel(uint64_t guid, float* level) {
    CGUnit_C* u = UnitFromGUID(guid);
    uint32_t type = 0;
    return u != nullptr && u->QueryUnitLiquid(&type, level);
}

uint64_t MovementActiveMover() { return CGUnit_C::m_activeMover; }
