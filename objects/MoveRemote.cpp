// Remote movement events: the server's report of how a unit this client
// does not move changes its motion. Each operation applies the received
// status record, then carries out its one change; and the catch-up of a
// record that arrived late.

#include <cmath>

#include "objects/MoveInternal.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr float kJumpVelocity = -7.9555473f;
constexpr float kSwimJumpVelocity = -9.096748f;
// The height of a mover's collision volume until units carry their own.
constexpr float kCollisionHeight = 2.0277779f;

unsigned long long Guid(const CMovementData& m) {
    return (unsigned long long)m.m_owner;
}

float Degrees(float radians) {
    return radians * 57.29578f;
}

bool Finite(float v) {
    return std::isfinite(v);
}

void StartJump(CMovementData& m) {
    MovementLogWrite("0x%016llX: Jump started from (%g,%g,%g) (%g)\n", Guid(m), double(m.m_position.x),
                     double(m.m_position.y), double(m.m_position.z), double(m.m_facing));
    // Read this before StartFalling, which clears MOVEFLAG_SWIMMING; read afterwards, a jump out
    // of water would get the ground velocity.
    bool swimming = m.m_moveFlags & MOVEFLAG_SWIMMING;
    m.StartFalling();
    m.m_jumpVelocity = swimming ? kSwimJumpVelocity : kJumpVelocity;
}

// A stop with a status record, for the forward/backward or the strafe bits.
int RemoteStop(CMovementData& m, uint32_t time, const CMovementStatus& s, uint32_t kind, bool strafe) {
    const uint32_t bits = strafe ? (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)
                                 : (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    // These masks are the queued starts of the same axis, which StartMove and StartStrafe set when
    // a start arrives during a fall.
    const uint32_t pendingStarts = strafe ? 0xC0000u : 0x30000u;
    const uint32_t other = strafe ? (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)
                                  : (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
    // The flags are kept from before the record, because the record may already show the mover
    // stopped and the test below needs to know what it was doing until now.
    uint32_t old = m.m_moveFlags;
    if (!m.ApplyRemote(time, s, kind)) {
        return 0;
    }
    int result;
    // Three cases: a mover that was not moving on this axis counts as stopped only if a start was
    // queued; a falling one keeps its motion and yields 0; otherwise the stop is carried out here.
    // The bits are cleared before the speed and the anchors are refreshed, since both are worked
    // out from the flags.
    if (!(old & bits)) {
        result = (old & pendingStarts) != 0;
    } else if (m.m_moveFlags & MOVEFLAG_FALLING) {
        result = 0;
    } else {
        MovementBothLogWrite(strafe ? "0x%016llX: Strafe stop at (%g,%g,%g), (%g degrees)\n"
                                    : "0x%016llX: Move stop at (%g,%g,%g), (%g degrees)\n",
                             Guid(m), double(m.m_position.x), double(m.m_position.y),
                             double(m.m_position.z), double(Degrees(m.m_facing)));
        m.m_moveFlags &= ~(bits | (strafe ? uint32_t(MOVEFLAG_PENDING_STRAFE_STOP)
                                          : uint32_t(MOVEFLAG_PENDING_STOP)));
        m.RefreshCurrentSpeed();
        m.UpdateAnchors();
        if (!strafe && m.IsSplineMover()) {
            m.m_spline->flags |= 0x4;
        }
        result = 1;
    }
    // The result is 1 only when this axis stopped and the other one is idle too. A mover running
    // forward and strafing left that gets a strafe stop loses the strafe bit but still returns 0,
    // because it goes on running.
    if (result == 0 || (m.m_moveFlags & other)) {
        return 0;
    }
    if (m.m_moveFlags & MOVEFLAG_MOTION_MASK) {
        return 1;
    }
    m.LeaveMoversAtRest();
    return 1;
}

// A speed change: a valid value is a number away from 0.
int ChangeSpeed(CMovementData& m, float& dest, float value, const char* name, bool dirty) {
    // The finite test comes first because comparisons with NaN are false, so a NaN would pass the
    // epsilon test. A negative value is accepted if it is far enough from 0.
    if (!Finite(value) || std::fabs(value) < kMoveSpeedEpsilon) {
        MovementLogWrite("0x%016llX: Ignoring a %s of (%g)\n", Guid(m), name, double(value));
        return 0;
    }
    // An unchanged value leaves the anchors alone, so the time moved is not restarted for nothing.
    if (std::fabs(value - dest) < kMoveSpeedEpsilon) {
        return 0;
    }
    MovementLogWrite("0x%016llX: Changing %s from (%g) to (%g)\n", Guid(m), name, double(dest),
                     double(value));
    dest = value;
    // Run, walk and swim speeds feed CalcCurrentSpeed, so the stored speed must be worked out
    // again. The turn rate does not, and its caller passes false.
    if (dirty) {
        m.m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    }
    // New anchors close the stretch covered at the old speed; without them the time already moved
    // would be multiplied by the new one.
    m.UpdateAnchors();
    return 1;
}

}  // namespace

/// Applies the record; without a queue of its own a record that stands for
/// a later pass is applied now.
int CMovementData::ApplyRemote(uint32_t time, const CMovementStatus& s, uint32_t /*kind*/) {
    int32_t delta = 0;
    // The second call, with true, is made only if the first one returns zero. The method returns 1
    // on both paths, and the kind number the callers pass has no effect here.
    if (!UpdateStatusInternal(time, s, &delta, false)) {
        UpdateStatusInternal(time, s, &delta, true);
    }
    SetIdleUpdates();
    return 1;
}

/// Puts a mover whose record arrived late where it has got to since, along
/// its direction at its current speed (at most 60 yards a second).
void CMovementData::CatchUpLateRecord() {
    // A mover on a spline takes its place from the path, not from anchor and direction, and with
    // no time moved there is nothing to catch up.
    if (IsSplineMover() || m_timeMoved == 0) {
        return;
    }
    float speed = GetCurrentSpeed();
    if (!Finite(speed) || speed < 0.0f) {
        return;
    }
    if (speed > kMoveCatchUpLimit) {
        MovementLogWrite("0x%016llX: Catch-up speed (%g) above the limit\n", Guid(*this), double(speed));
        speed = kMoveCatchUpLimit;
    }
    // The place is worked out from the anchor, not from m_position, so a repeated call with the
    // same time does not add the distance twice. Time is in milliseconds: at speed 7 and 500 ms
    // the mover lands 3.5 yards from the anchor. The result is clamped to the map before it is
    // stored.
    C3Vector to = m_anchorPosition + m_direction * (speed * float(m_timeMoved) * 0.001f);
    MovementClampToMap(to);
    m_position = to;
}

void CMovementData::OnMoveStart(uint32_t time, const CMovementStatus& s, bool forward) {
    // StartMove runs after the record, so it sees the reported state. It returns 0 when the start
    // has to wait for the end of a fall, and then the mover is not added to the list here.
    if (ApplyRemote(time, s, forward ? 0 : 1) && StartMove(forward ? 1 : 0)) {
        JoinMovers();
    }
}

int CMovementData::OnMoveStop(uint32_t time, const CMovementStatus& s) {
    return RemoteStop(*this, time, s, 2, false);
}

void CMovementData::OnStrafeStart(uint32_t time, const CMovementStatus& s, bool left) {
    if (ApplyRemote(time, s, left ? 3 : 4) && StartStrafe(left ? 1 : 0)) {
        JoinMovers();
    }
}

int CMovementData::OnStrafeStop(uint32_t time, const CMovementStatus& s) {
    return RemoteStop(*this, time, s, 5, true);
}

int CMovementData::OnJump(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 7)) {
        return 0;
    }
    CMovementGlobals* globals = MovementGetGlobals();
    // The checks see the flags as the record left them. A mover that already falls or hovers
    // cannot jump, and a swimmer can do so only near the surface. On refusal the record stays
    // applied and the result is 0.
    if ((globals != nullptr && globals->ignoreObstacles) || IsSplineFlyer() ||
        (m_moveFlags & (MOVEFLAG_HOVER | MOVEFLAG_FALLING)) ||
        ((m_moveFlags & MOVEFLAG_SWIMMING) && !CloseToWaterSurface())) {
        return 0;
    }
    StartJump(*this);
    JoinMovers();
    return 1;
}

int CMovementData::OnTurnStart(uint32_t time, const CMovementStatus& s, bool left) {
    if (!ApplyRemote(time, s, left ? 8 : 9)) {
        return 0;
    }
    MovementLogWrite("0x%016llX: Turn start %s from (%g,%g,%g), (%g)\n", Guid(*this),
                     left ? "left" : "right", double(m_position.x), double(m_position.y),
                     double(m_position.z), double(m_facing));
    // Both turn bits are cleared first so that a change from left to right never leaves the two
    // set together.
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
    m_moveFlags |= left ? MOVEFLAG_TURN_LEFT : MOVEFLAG_TURN_RIGHT;
    UpdateAnchors();
    JoinMovers();
    return 1;
}

int CMovementData::OnTurnStop(uint32_t time, const CMovementStatus& s) {
    uint32_t old = m_moveFlags;
    if (!ApplyRemote(time, s, 10)) {
        return 0;
    }
    int result = 0;
    // Old and new flags are combined because the record may have cleared the turn bits already;
    // looking at the new ones alone would miss that the mover had been turning and skip the fresh
    // anchors.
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

int CMovementData::OnPitchStart(uint32_t time, const CMovementStatus& s, bool up) {
    if (!ApplyRemote(time, s, up ? 11 : 12)) {
        return 0;
    }
    // Pitch has an effect only in water, as CalcDirection ignores it elsewhere. A mover out of
    // water gets no pitch bit but still joins the list and returns 1.
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        MovementLogWrite("0x%016llX: Pitch start %s from (%g,%g,%g), (%g)\n", Guid(*this),
                         up ? "up" : "down", double(m_position.x), double(m_position.y),
                         double(m_position.z), double(m_pitch));
        m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
        m_moveFlags |= up ? MOVEFLAG_PITCH_UP : MOVEFLAG_PITCH_DOWN;
        UpdateAnchors();
    }
    JoinMovers();
    return 1;
}

int CMovementData::OnPitchStop(uint32_t time, const CMovementStatus& s) {
    uint32_t old = m_moveFlags;
    if (!ApplyRemote(time, s, 13)) {
        return 0;
    }
    int result = 0;
    // Swimming is judged after the record, while the pitch bits count from before or after it, for
    // the same reason as in OnTurnStop.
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

void CMovementData::OnSetRunMode(uint32_t time, const CMovementStatus& s, bool run) {
    if (!ApplyRemote(time, s, run ? 14 : 15)) {
        return;
    }
    if (run) {
        m_moveFlags &= ~uint32_t(MOVEFLAG_WALK_MODE);
    } else {
        m_moveFlags |= MOVEFLAG_WALK_MODE;
    }
    // UpdateAnchors does not recompute the speed, so the flag makes the next GetCurrentSpeed
    // choose between walk and run.
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    MovementLogWrite("0x%016llX: Switching to %s mode\n", Guid(*this),
                     (m_moveFlags & MOVEFLAG_WALK_MODE) ? "walk" : "run");
}

void CMovementData::OnSetFacing(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 16)) {
        return;
    }
    float transportFacing = MovementTransportFacing(m_transport);
    // The facing is normalized in world terms and then brought back to the transport's frame.
    // MovementTransportFacing gives 0 at present, so this amounts to wrapping m_facing: 6.3
    // becomes about 0.0168, and an angle already in range stays as it is.
    float f = MoveNormalizeFacing(MoveNormalizeFacing(m_facing + transportFacing) - transportFacing);
    if (std::fabs(f - m_facing) >= kMoveFacingEpsilon) {
        MovementBothLogWrite(
            "0x%016llX: Set Facing at (%g,%g,%g), (%g degrees), changed facing to (%g degrees)\n",
            Guid(*this), double(m_position.x), double(m_position.y), double(m_position.z),
            double(Degrees(m_facing)), double(Degrees(f)));
        m_facing = f;
        // During a fall the anchors stay put, since resetting them would move the start of the
        // flight and zero its elapsed time.
        if (!(m_moveFlags & MOVEFLAG_FALLING)) {
            UpdateAnchors();
        }
    }
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
    LeaveMoversAtRest();
}

void CMovementData::OnSetPitch(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 18)) {
        return;
    }
    m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
    LeaveMoversAtRest();
}

void CMovementData::OnSwimStart(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 19)) {
        return;
    }
    MovementBothLogWrite("0x%016llX: Swim start from (%g,%g,%g), (%g)\n", Guid(*this),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing));
    // Swimming is set before StopFalling, so that the anchors it refreshes get a direction with
    // the pitch in it; while the mover still falls, the first UpdateAnchors normally leaves the
    // direction alone. Pending actions come after the fall has ended, because StartMove would
    // otherwise queue them again.
    m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
    m_moveFlags |= MOVEFLAG_SWIMMING | MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    StopFalling();
    HandlePendingActions();
    LeaveMoversAtRest();
}

void CMovementData::OnSwimStop(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 20)) {
        return;
    }
    StopSwim();
    JoinMovers();
}

void CMovementData::EnableCollision(uint32_t time, const CMovementStatus& s) {
    // One event serves both directions: the record's flag says whether collision goes off (23) or
    // on (22), and CollisionStateChanged then acts on the mover's own flags.
    if (!ApplyRemote(time, s, (s.flags & MOVEFLAG_NO_COLLISION) ? 23 : 22)) {
        return;
    }
    UpdateAnchors();
    CollisionStateChanged();
}

int CMovementData::OnRunSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return ApplyRemote(time, s, 24) ? ChangeSpeed(*this, m_runSpeed, speed, "run speed", true) : 0;
}

int CMovementData::OnRunBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return ApplyRemote(time, s, 25) ? ChangeSpeed(*this, m_runBackSpeed, speed, "run backwards speed", true)
                                    : 0;
}

int CMovementData::OnWalkSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return ApplyRemote(time, s, 26) ? ChangeSpeed(*this, m_walkSpeed, speed, "walk speed", true) : 0;
}

int CMovementData::OnSwimSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return ApplyRemote(time, s, 27) ? ChangeSpeed(*this, m_swimSpeed, speed, "swim speed", true) : 0;
}

int CMovementData::OnSwimBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed) {
    return ApplyRemote(time, s, 28)
               ? ChangeSpeed(*this, m_swimBackSpeed, speed, "swim backwards speed", true)
               : 0;
}

int CMovementData::OnTurnRateChange(uint32_t time, const CMovementStatus& s, float rate) {
    return ApplyRemote(time, s, 29) ? ChangeSpeed(*this, m_turnRate, rate, "turn rate", false) : 0;
}

/// A launch: the mover flies along the direction and stops where it lands.
void CMovementData::OnLaunch(uint32_t time, const CMovementStatus& s, const C2Vector& dir,
                             float xySpeed, float zSpeed) {
    CMovementGlobals* globals = MovementGetGlobals();
    // A launch while obstacles are ignored, of a mover on a flying path, or
    // with values that are not numbers is malformed: the record alone applies.
    if ((globals != nullptr && globals->ignoreObstacles) || IsSplineFlyer() ||
        !MoveLaunchUsable(dir, xySpeed, zSpeed)) {
        MovementLogWrite("0x%016llX: Ignoring a launch\n", Guid(*this));
        ApplyRemote(time, s, 30);
        return;
    }
    // The record goes first because Launch takes the start and height of the flight from
    // m_position.
    if (ApplyRemote(time, s, 30)) {
        Launch(dir, xySpeed, zSpeed);
    }
}

void CMovementData::OnHover(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, (s.flags & MOVEFLAG_HOVER) ? 33 : 34)) {
        return;
    }
    // Switching hover on throws the mover up with the jump velocity, and switching it off starts a
    // fall. Unlike OnJump, neither branch checks whether the mover already falls.
    if (s.flags & MOVEFLAG_HOVER) {
        StartJump(*this);
    } else {
        StartFalling();
    }
    JoinMovers();
    if (s.flags & MOVEFLAG_HOVER) {
        m_moveFlags |= MOVEFLAG_HOVER;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_HOVER);
    }
}

int CMovementData::OnHeartBeat(uint32_t time, const CMovementStatus& s) {
    return ApplyRemote(time, s, 35);
}

int CMovementData::OnTeleport(uint32_t time, const CMovementStatus& s) {
    if (!ApplyRemote(time, s, 36)) {
        return 0;
    }
    // Teleport goes beyond the record: it takes the mover off its transport, levels the pitch and
    // clears its motion. It ignores an unusable position, and the result is 1 even then.
    Teleport(s.position, s.facing);
    LeaveMoversAtRest();
    return 1;
}

/// Roots the mover: a falling one keeps falling and stops when it lands.
void CMovementData::Root() {
    m_moveFlags |= MOVEFLAG_ROOT;
    if (m_moveFlags & MOVEFLAG_FALLING) {
        // In the air the direction bits stay, so the flight goes on, and each moving axis gets a
        // pending stop for HandlePendingActions to carry out.
        if (m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) {
            m_moveFlags |= MOVEFLAG_PENDING_STOP;
        }
        if (m_moveFlags & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) {
            m_moveFlags |= MOVEFLAG_PENDING_STRAFE_STOP;
        }
        // This drops bits 4 to 7 and the four queued starts in bits 16 to 19, so that nothing new
        // begins once the mover has landed.
        m_moveFlags &= ~uint32_t(0xF00F0);
        return;
    }
    // On the ground the motion in the low eight bits and everything pending in bits 14 to 19 ends
    // at once, and the mover leaves the list.
    m_moveFlags &= 0xFFF03F00u;
    m_moverLink.Unlink();
}

bool CMovementData::CloseToWaterSurface() const {
    uint32_t type = 0;
    float level = 0.0f;
    C3Vector flow;
    if (!CWorld::QueryLiquidStatus(m_position, type, level, flow)) {
        return false;
    }
    // The test asks whether the top of the collision volume is less than about 0.028 below the
    // surface. At z 10 a water level of 12.0 passes, 12.1 does not. A mover standing higher gives
    // a negative value and passes too.
    return level - m_position.z - kCollisionHeight < 0.027777778f;
}
