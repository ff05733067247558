// Remote movement events: the server's report of how a unit this client
// does not move changes its motion. Each operation applies the received
// status record, then carries out its one change; and the catch-up of a
// record that arrived late.

#include <cmath>

#include "objects/movement/MoveInternal.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

unsigned long long Guid(const CMovement& m) { return (unsigned long long)m.m_owner; }

// The factor is 180 / pi, so 1.5708 radians comes out as about 90. The result is used for log
// lines; the mover's own angles stay in radians.
float Degrees(float radians) { return radians * 57.29578f; }

bool Finite(float v) { return std::isfinite(v); }

// A stop with a status record, for the forward/backward or the strafe bits.
int RemoteStop(CMovement& m, uint32_t time, const CMovementStatus& s, uint32_t kind, bool strafe) {
    // The two bits this stop ends. The opposite pair goes into other further down, so one body
    // serves both axes.
    const uint32_t bits =
        strafe ? (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT) : (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    const uint32_t pendingStarts = strafe ? 0xC0000u : 0x30000u;
    const uint32_t other =
        strafe ? (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD) : (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
    // Taken before the record is applied, because the test below asks what the mover was doing
    // until now, and applying the record may change m_moveFlags.
    uint32_t old = m.m_moveFlags;
    // A 0 means the stop did not take effect now. It went to the queue under this kind, so no flag
    // may be touched here ahead of the events before it.
    if (!m.UpdateStatus(time, s, int32_t(kind), 0.0f)) {
        return 0;
    }
    int result;
    // A mover that was not moving on this axis has nothing to clear or log. The stop still counts
    // if a start was pending in the old flags.
    if (!(old & bits)) {
        result = (old & pendingStarts) != 0;
    } else if (m.m_moveFlags & MOVEFLAG_FALLING) {
        result = 0;
    } else {
        MovementBothLogWrite(strafe ? "0x%016llX: Strafe stop at (%g,%g,%g), (%g degrees)\n"
                                    : "0x%016llX: Move stop at (%g,%g,%g), (%g degrees)\n",
                             Guid(m), double(m.m_position.x), double(m.m_position.y), double(m.m_position.z),
                             double(Degrees(m.m_facing)));
        // The direction bits go together with the matching pending stop, which this stop has now
        // fulfilled. Speed and anchors are refreshed afterwards, so that they are worked out from
        // the flags without these bits.
        m.m_moveFlags &= ~(bits | (strafe ? uint32_t(MOVEFLAG_PENDING_STRAFE_STOP) : uint32_t(MOVEFLAG_PENDING_STOP)));
        m.RefreshCurrentSpeed();
        m.UpdateAnchors();
        if (!strafe && m.IsSplineActive()) {
            m.m_spline->flags |= 0x4;
        }
        result = 1;
    }
    // The result tells whether the mover came to a stop, not whether the message was applied. With
    // forward and strafe left both set, a strafe stop clears the strafe bit, but forward is still
    // set and the answer is 0.
    if (result == 0 || (m.m_moveFlags & other)) {
        return 0;
    }
    // Some other motion, outside the two axes, is still going on: the stop counts, but the mover
    // is not offered for removal from the movers.
    if (m.m_moveFlags & MOVEFLAG_MOTION_MASK) {
        return 1;
    }
    m.LeaveMoversAtRest();
    return 1;
}

// A speed change: a valid value is a number away from 0; an invalid one
// changes nothing, not even the record.
int SpeedChange(CMovement& m, uint32_t time, const CMovementStatus& s, int32_t kind, bool (CMovement::*change)(float),
                float value, const char* name) {
    // The finite test has to be there as well: a NaN compares false with the epsilon and would get
    // through the second test alone. Checking before UpdateStatus keeps a bad value out of the
    // queue too.
    if (!Finite(value) || std::fabs(value) < kMoveSpeedEpsilon) {
        MovementLogWrite("0x%016llX: Ignoring a %s of (%g)\n", Guid(m), name, double(value));
        return 0;
    }
    // The order matters: the change is made only once the record has been applied. If the record
    // was queued, the value travels in the event and the result is 0; it is also 0 when the change
    // function returns false.
    return m.UpdateStatus(time, s, kind, value) && (m.*change)(value) ? 1 : 0;
}

}  // namespace

/// Applies the record when it is due, or queues it with the change (it is
/// replayed by the movement pass at the time it stands for); 1 when applied.
int CMovement::UpdateStatus(uint32_t time, const CMovementStatus& s, int32_t kind, float value) {
    // Stays 0 when events are already waiting, since the check below then skips
    // UpdateStatusInternal and the new event keeps the time it came with.
    int32_t delta = 0;
    // Events wait behind the ones already queued, in order.
    if (!m_moveQueue.HasEntries() && UpdateStatusInternal(time, s, &delta, false)) {
        SetIdleUpdates();
        return 1;
    }
    // The subtraction wraps modulo 2^32, so a negative delta moves the event later: time 1000 with
    // delta -50 gives 1050. The event copies what it needs from s, so s need not outlive the call.
    // The 0 returned also covers a full queue, where the event is dropped with a log line.
    AddPlayerMoveEvent(time - uint32_t(delta), kind, value, &s);
    return 0;
}

int CMovement::UpdateStatus(uint32_t time, const CMovementStatus& s, int32_t kind, const C2Vector& dir, float xySpeed,
                            float zSpeed) {
    int32_t delta = 0;
    if (!m_moveQueue.HasEntries() && UpdateStatusInternal(time, s, &delta, false)) {
        SetIdleUpdates();
        return 1;
    }
    // The caller passes the vertical speed counting upward and the event holds it counting
    // downward, as OnLaunchLocal stores it: 8 is queued as -8.
    AddPlayerMoveEvent(time - uint32_t(delta), kind, dir, xySpeed, -zSpeed, &s);
    return 0;
}

/// Moves a mover whose record arrived late on to where it has got to
/// since, along its own plot and with collision. The server sets the speed:
/// the catch-up goes no farther than 60 yards a second allows.
void CMovement::CatchUpLateRecord() {
    // The zero test also protects the division by m_timeMoved in the log line below.
    if (IsSplineActive() || m_timeMoved == 0) {
        return;
    }
    C3Vector offset;
    if (!PlotUnitMovement(m_timeMoved, &offset)) {
        return;
    }
    // m_timeMoved is in milliseconds. At 60 yards a second, 250 ms allow 15 yards.
    const float reach = kMoveCatchUpLimit * float(m_timeMoved) * 0.001f;
    const float length = offset.Mag();
    // A NaN length would compare false with the reach and go on to RequestMove unchecked.
    if (!Finite(length)) {
        return;
    }
    if (length > reach) {
        MovementLogWrite("0x%016llX: Catch-up speed (%g) above the limit\n", Guid(*this),
                         double(length * 1000.0f / float(m_timeMoved)));
        // Scaling the whole vector shortens the move but keeps its direction: 20 yards against a
        // reach of 15 is multiplied by 0.75.
        offset = offset * (reach / length);
    }
    RequestMove(m_timeMoved, offset);
}

void CMovement::OnMoveStart(uint32_t time, const CMovementStatus& s, bool forward) {
    // The bare numbers passed as kinds in these handlers are PMOVE_EVT values, here START_FORWARD
    // and START_BACKWARD, and must change with that enum. When the record is queued instead,
    // queuing the event already puts the mover among the movers.
    if (UpdateStatus(time, s, forward ? 0 : 1, 0.0f) && StartMove(forward ? 1 : 0)) {
        JoinMovers();
    }
}

// The kind and the last argument must name the same axis: 2 is PMOVE_EVT_STOP with the forward and
// backward bits, 5 is PMOVE_EVT_STOP_STRAFE with the strafe bits.
int CMovement::OnMoveStop(uint32_t time, const CMovementStatus& s) { return RemoteStop(*this, time, s, 2, false); }

void CMovement::OnStrafeStart(uint32_t time, const CMovementStatus& s, bool left) {
    if (UpdateStatus(time, s, left ? 3 : 4, 0.0f) && StartStrafe(left ? 1 : 0)) {
        JoinMovers();
    }
}

int CMovement::OnStrafeStop(uint32_t time, const CMovementStatus& s) { return RemoteStop(*this, time, s, 5, true); }

int CMovement::OnJump(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, 7, 0.0f)) {
        return 0;
    }
    CMovementGlobals* globals = MovementGetGlobals();
    // These tests come after the record, so they see the flags it brought. A refused jump returns
    // 0, yet the record stays applied. A swimmer may jump only close to the surface.
    if ((globals != nullptr && globals->ignoreObstacles) || IsBankingSpline() ||
        (m_moveFlags & (MOVEFLAG_HOVER | MOVEFLAG_FALLING)) ||
        ((m_moveFlags & MOVEFLAG_SWIMMING) && !MovementCloseToWaterSurface(*this))) {
        return 0;
    }
    Jump();
    JoinMovers();
    return 1;
}

int CMovement::OnTurnStart(uint32_t time, const CMovementStatus& s, bool left) {
    if (!UpdateStatus(time, s, left ? 8 : 9, 0.0f)) {
        return 0;
    }
    MovementLogWrite("0x%016llX: Turn start %s from (%g,%g,%g), (%g)\n", Guid(*this), left ? "left" : "right",
                     double(m_position.x), double(m_position.y), double(m_position.z), double(m_facing));
    // Both bits are cleared first, so a change from left to right never leaves the two set
    // together.
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
    m_moveFlags |= left ? MOVEFLAG_TURN_LEFT : MOVEFLAG_TURN_RIGHT;
    UpdateAnchors();
    JoinMovers();
    return 1;
}

int CMovement::OnTurnStop(uint32_t time, const CMovementStatus& s) {
    uint32_t old = m_moveFlags;
    if (!UpdateStatus(time, s, 10, 0.0f)) {
        return 0;
    }
    int result = 0;
    // The record may already come without the turn bits, so the old flags are looked at too.
    // Otherwise a turn that the record itself ended would be neither logged nor reported.
    if ((m_moveFlags | old) & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT)) {
        MovementLogWrite("0x%016llX: Turn stop at (%g,%g,%g), (%g)\n", Guid(*this), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_facing));
        m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
        UpdateAnchors();
        result = 1;
    }
    LeaveMoversAtRest();
    return result;
}

int CMovement::OnPitchStart(uint32_t time, const CMovementStatus& s, bool up) {
    if (!UpdateStatus(time, s, up ? 11 : 12, 0.0f)) {
        return 0;
    }
    // Out of the water the pitch bits are left alone, but the mover still joins the movers and the
    // call returns 1.
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        MovementLogWrite("0x%016llX: Pitch start %s from (%g,%g,%g), (%g)\n", Guid(*this), up ? "up" : "down",
                         double(m_position.x), double(m_position.y), double(m_position.z), double(m_pitch));
        m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
        m_moveFlags |= up ? MOVEFLAG_PITCH_UP : MOVEFLAG_PITCH_DOWN;
        UpdateAnchors();
    }
    JoinMovers();
    return 1;
}

int CMovement::OnPitchStop(uint32_t time, const CMovementStatus& s) {
    uint32_t old = m_moveFlags;
    if (!UpdateStatus(time, s, 13, 0.0f)) {
        return 0;
    }
    int result = 0;
    // Swimming is judged by the flags after the record, while a pitch bit counts from before or
    // after it.
    if ((m_moveFlags & MOVEFLAG_SWIMMING) && ((m_moveFlags | old) & (MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN))) {
        MovementLogWrite("0x%016llX: Pitch stop at (%g,%g,%g), (%g)\n", Guid(*this), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_pitch));
        m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
        UpdateAnchors();
        result = 1;
    }
    LeaveMoversAtRest();
    return result;
}

void CMovement::OnSetRunMode(uint32_t time, const CMovementStatus& s, bool run) {
    if (!UpdateStatus(time, s, run ? 14 : 15, 0.0f)) {
        return;
    }
    if (run) {
        m_moveFlags &= ~uint32_t(MOVEFLAG_WALK_MODE);
    } else {
        m_moveFlags |= MOVEFLAG_WALK_MODE;
    }
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    MovementLogWrite("0x%016llX: Switching to %s mode\n", Guid(*this),
                     (m_moveFlags & MOVEFLAG_WALK_MODE) ? "walk" : "run");
}

void CMovement::OnSetFacing(uint32_t time, const CMovementStatus& s) {
    // The facing is passed as the value only for a queued event; when the record applies at once,
    // UpdateStatus does not use it.
    if (!UpdateStatus(time, s, 16, s.facing)) {
        return;
    }
    float transportFacing = MovementTransportFacing(m_transport);
    // The angle is normalized with the transport's facing added, then again relative to the
    // transport. A facing already in range comes back the same up to rounding: 1.0 on a transport
    // at 0.5 gives 1.5, then 1.0.
    float f = MoveNormalizeFacing(MoveNormalizeFacing(m_facing + transportFacing) - transportFacing);
    // The threshold keeps mere rounding from causing a log line and new anchors.
    if (std::fabs(f - m_facing) >= kMoveFacingEpsilon) {
        MovementBothLogWrite("0x%016llX: Set Facing at (%g,%g,%g), (%g degrees), changed facing to (%g degrees)\n",
                             Guid(*this), double(m_position.x), double(m_position.y), double(m_position.z),
                             double(Degrees(m_facing)), double(Degrees(f)));
        m_facing = f;
        if (!(m_moveFlags & MOVEFLAG_FALLING)) {
            UpdateAnchors();
        }
    }
    // Done even when the facing did not change: a set facing ends any turn in progress.
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
    LeaveMoversAtRest();
}

void CMovement::OnSetPitch(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, 18, s.pitch)) {
        return;
    }
    // The pitch itself arrives with the record; what is left to do here is to end a running pitch
    // change.
    m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
    LeaveMoversAtRest();
}

void CMovement::OnSwimStart(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, 19, 0.0f)) {
        return;
    }
    MovementBothLogWrite("0x%016llX: Swim start from (%g,%g,%g), (%g)\n", Guid(*this), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
    m_moveFlags |= MOVEFLAG_SWIMMING | MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    StopFalling();
    HandlePendingActions();
    // Comes last, so that it judges the mover after the fall has been stopped and the pending
    // actions have been handled.
    LeaveMoversAtRest();
}

void CMovement::OnSwimStop(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, 20, 0.0f)) {
        return;
    }
    StopSwim();
    JoinMovers();
}

void CMovement::EnableCollision(uint32_t time, const CMovementStatus& s) {
    // Serves both directions: the record's own flag picks kind 23, PMOVE_EVT_DISABLE_COLLISION, or
    // 22, PMOVE_EVT_ENABLE_COLLISION.
    if (!UpdateStatus(time, s, (s.flags & MOVEFLAG_NO_COLLISION) ? 23 : 22, 0.0f)) {
        return;
    }
    UpdateAnchors();
    CollisionStateChanged();
}

int CMovement::OnRunSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    // The speed and rate handlers from here to OnTurnRateChange differ only in the event kind, the
    // member function that makes the change and the name used in the log.
    return SpeedChange(*this, time, s, PMOVE_EVT_RUN_SPEED, &CMovement::ChangeRunSpeed, speed, "run speed");
}

int CMovement::OnRunBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return SpeedChange(*this, time, s, PMOVE_EVT_RUN_BACK_SPEED, &CMovement::ChangeRunBackSpeed, speed,
                       "run backwards speed");
}

int CMovement::OnWalkSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return SpeedChange(*this, time, s, PMOVE_EVT_WALK_SPEED, &CMovement::ChangeWalkSpeed, speed, "walk speed");
}

int CMovement::OnSwimSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return SpeedChange(*this, time, s, PMOVE_EVT_SWIM_SPEED, &CMovement::ChangeSwimSpeed, speed, "swim speed");
}

int CMovement::OnSwimBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return SpeedChange(*this, time, s, PMOVE_EVT_SWIM_BACK_SPEED, &CMovement::ChangeSwimBackSpeed, speed,
                       "swim backwards speed");
}

int CMovement::OnTurnRateChange(uint32_t time, const CMovementStatus& s, float rate) {
    return SpeedChange(*this, time, s, PMOVE_EVT_TURN_RATE, &CMovement::ChangeTurnRate, rate, "turn rate");
}

/// A launch: the mover flies along the direction and stops where it lands.
void CMovement::OnLaunch(uint32_t time, const CMovementStatus& s, const C2Vector& dir, float xySpeed, float zSpeed) {
    CMovementGlobals* globals = MovementGetGlobals();
    // A launch while obstacles are ignored, of a mover on a flying path, or
    // with values that are not numbers is malformed: the record alone applies.
    if ((globals != nullptr && globals->ignoreObstacles) || IsBankingSpline() ||
        !MoveLaunchUsable(dir, xySpeed, zSpeed)) {
        MovementLogWrite("0x%016llX: Ignoring a launch\n", Guid(*this));
        // This takes the ordinary path, so the record may still be queued, then as a heartbeat
        // that carries none of the launch values.
        OnHeartBeat(time, s);
        return;
    }
    // The message's vertical speed counts upward, as the knockback's does
    // (a velocity counts downward): applied now or replayed, it is negated.
    if (UpdateStatus(time, s, PMOVE_EVT_LAUNCH, dir, xySpeed, zSpeed)) {
        // UpdateStatus was given zSpeed as received because it negates the value itself when it
        // queues. Negating it in that call as well would turn a replayed launch upside down.
        Launch(dir, xySpeed, -zSpeed);
        JoinMovers();
    }
}

void CMovement::OnHover(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, (s.flags & MOVEFLAG_HOVER) ? 33 : 34, 0.0f)) {
        return;
    }
    if (s.flags & MOVEFLAG_HOVER) {
        Jump();
    } else {
        StartFalling();
    }
    JoinMovers();
    // The flag is written last, so it holds the requested state whatever the calls above did to
    // m_moveFlags.
    if (s.flags & MOVEFLAG_HOVER) {
        m_moveFlags |= MOVEFLAG_HOVER;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_HOVER);
    }
}

// A heartbeat brings no change of its own, so the result is simply 1 for applied and 0 for not
// applied now.
int CMovement::OnHeartBeat(uint32_t time, const CMovementStatus& s) { return UpdateStatus(time, s, 35, 0.0f); }

int CMovement::OnTeleport(uint32_t time, const CMovementStatus& s) {
    if (!UpdateStatus(time, s, 36, 0.0f)) {
        return 0;
    }
    Teleport(s.position, s.facing);
    LeaveMoversAtRest();
    return 1;
}

/// Roots the mover: a falling one keeps falling and stops when it lands.
void CMovement::Root() {
    // Waiting events are applied before the root. One left in the queue would be replayed
    // afterwards and could set the mover moving again. The loop relies on each flush taking an
    // event off the queue.
    while (m_moveQueue.HasEntries()) {
        FlushMoveEvent();
    }
    m_moveFlags |= MOVEFLAG_ROOT;
    if (m_moveFlags & MOVEFLAG_FALLING) {
        // In the air the directions are not stopped at once; each axis in use gets its pending
        // stop instead.
        if (m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) {
            m_moveFlags |= MOVEFLAG_PENDING_STOP;
        }
        if (m_moveFlags & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) {
            m_moveFlags |= MOVEFLAG_PENDING_STRAFE_STOP;
        }
        // The F0000 part covers both pendingStarts masks of RemoteStop (30000 and C0000), so no
        // pending start outlasts the root.
        m_moveFlags &= ~uint32_t(0xF00F0);
        return;
    }
    m_moveFlags &= 0xFFF03F00u;
    // Only a mover that is not falling gets here. A falling one has returned above and stays
    // linked, so that its fall can go on.
    m_moverLink.Unlink();
}
