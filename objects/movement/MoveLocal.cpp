// The movement state machine's state changes: starts and stops (pending
// while in the air), facing and pitch, swimming, collision on and off,
// speeds, hover, teleport, and the heading and speed every change relies on.

#include <cmath>

#include "objects/movement/MoveInternal.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"

using namespace NVeltrax;

namespace {

constexpr float kTwoPi = 6.2831855f;
// Facing and pitch changes smaller than this count as no change, so float noise neither logs nor
// moves the anchor.
constexpr float kAngleEps = 9.5367432e-07f;
constexpr float kSpeedEps = 2.3841858e-07f;
// One over the square root of two: the sum of two perpendicular unit vectors, scaled by this, is
// again of unit length.
constexpr float kDiagonal = 0.70710677f;
// In radians, about 37 degrees below level.
constexpr float kWaterWalkSinkPitch = -0.6457718f;
// Negative is upward, so a jump out of the water starts faster than one from the ground.
constexpr float kJumpVelocitySwim = -9.0967484f;
constexpr float kJumpVelocity = -7.9555473f;
constexpr float kRadToDeg = 57.29578f;

}  // namespace

// ---------------------------------------------------------------------------
// Helpers every change uses

/// The current place becomes the anchor the motion is plotted from.
void CMovement::UpdateAnchors() {
    m_anchorPosition = m_position;
    m_anchorFacing = m_facing;
    m_anchorPitch = m_pitch;
    // The time moved is counted from the anchor, so the two are reset together; keeping the old
    // time would plot motion already made a second time.
    m_timeMoved = 0;
    if (MoveLogging()) {
        MovementFallLogWrite("0x%016llX: setting move start time\n", MoveLogGuid(m_owner));
        MovementLogWrite("0x%016llX: Updating Anchors, position(%g,%g) facing(%g degrees)\n", MoveLogGuid(m_owner),
                         double(m_anchorPosition.x), double(m_anchorPosition.y), double(m_anchorFacing * kRadToDeg));
    }
    // Comes last because CalcDirection reads the anchor facing and pitch set above. It also reads
    // the moving bits, so callers change those before they call UpdateAnchors.
    CalcDirection();
}

void CMovement::RefreshCurrentSpeed() {
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    m_currentSpeed = CalcCurrentSpeed();
    // Dropping the air start bit ends the one exception to the rule that a fall keeps its speed
    // and direction. From here until landing, CalcCurrentSpeed returns the stored speed and
    // CalcDirection returns early.
    m_moveFlags &= ~uint32_t(MOVEFLAG_SPEED_DIRTY | MOVEFLAG_AIR_MOVE_START);
}

// Bit 0x4 marks a spline as finished. EndSpline sets it and leaves the object in place, so a
// non-null m_spline alone does not mean the mover is following one.
bool CMovement::IsSplineActive() const { return m_spline != nullptr && !(m_spline->flags & 0x4); }

bool CMovement::IsBankingSpline() const { return IsSplineActive() && (m_spline->flags & 0x200); }

void CMovement::EndSpline() {
    if (IsSplineActive()) {
        m_spline->flags |= 0x4;
    }
}

// True means a new fall began in this call, which is what callers test before they join the movers
// list or report the fall. A mover already falling gets false, so its fall is not restarted.
bool CMovement::StartFallIfPossible() {
    if (IsBankingSpline() || (m_moveFlags & (MOVEFLAG_SWIMMING | MOVEFLAG_FALLING | MOVEFLAG_NO_COLLISION))) {
        return false;
    }
    StartFalling();
    return true;
}

void CMovement::JoinMovers() {
    CMovementGlobals* g = MovementGetGlobals();
    // The link test makes a repeated call harmless: a mover already in a list keeps its place
    // there.
    if (g != nullptr && !m_moverLink.IsLinked()) {
        g->movers.LinkNode(this, LINK_BEFORE, nullptr);
    }
}

/// A unit whose UNIT_FIELD_FLAGS has 0x8 is moved by a player.
bool CMovement::IsPlayerControlled() const { return m_owner != 0 && MovementUnitPlayerControlled(m_owner); }

// ---------------------------------------------------------------------------
// Starts and stops

namespace {

// The bits of one axis of motion: forward/backward, or strafe left/right.
struct MotionAxis {
    // The first and second members pair with names[0] and names[1]; the order must match in both
    // tables below, since StartAxis picks the bit and the logged name by the same choice.
    uint32_t first, second;  // forward / left, backward / right
    uint32_t pendingFirst, pendingSecond;
    uint32_t pendingStop;
    const char* what;  // "Move" or "Strafe"
    const char* names[2];
};

const MotionAxis kMoveAxis = {MOVEFLAG_FORWARD,          MOVEFLAG_BACKWARD,     MOVEFLAG_PENDING_FORWARD,
                              MOVEFLAG_PENDING_BACKWARD, MOVEFLAG_PENDING_STOP, "Move",
                              {"forward", "backward"}};
const MotionAxis kStrafeAxis = {MOVEFLAG_STRAFE_LEFT,
                                MOVEFLAG_STRAFE_RIGHT,
                                MOVEFLAG_PENDING_STRAFE_LEFT,
                                MOVEFLAG_PENDING_STRAFE_RIGHT,
                                MOVEFLAG_PENDING_STRAFE_STOP,
                                "Strafe",
                                {"left", "right"}};

/// Starts one axis; in the air a mover already moving only records the start.
int StartAxis(CMovement& m, const MotionAxis& a, bool first) {
    // The newest order on an axis replaces whatever was waiting on it, so at most one pending bit
    // per axis survives a start.
    m.m_moveFlags &= ~(a.pendingStop | a.pendingFirst | a.pendingSecond);
    const char* name = a.names[first ? 0 : 1];
    if (m.m_moveFlags & MOVEFLAG_FALLING) {
        // Motion on either axis counts here. Someone who jumps while running forward and then asks
        // for backward gets the pending backward bit and a return of 0, and the flight goes on
        // unchanged.
        if (m.m_moveFlags & 0xF) {
            uint32_t on = first ? a.first : a.second;
            // Already moving this way, so nothing needs recording: clearing the pending stop above
            // is enough to let the motion go on after the landing.
            if (!(m.m_moveFlags & on)) {
                m.m_moveFlags |= first ? a.pendingFirst : a.pendingSecond;
            }
            MovementLogWrite("0x%016llX: %s start %s is pending\n", MoveLogGuid(m.m_owner), a.what, name);
            return 0;
        }
        // A mover with no motion may start in mid-air at once. This bit lets CalcDirection and
        // CalcCurrentSpeed work out new values despite the fall, and limits the speed to the
        // lesser of run and walk.
        m.m_moveFlags |= MOVEFLAG_AIR_MOVE_START;
    }
    MovementBothLogWrite("0x%016llX: %s start %s from (%g,%g,%g), (%g)\n", MoveLogGuid(m.m_owner), a.what, name,
                         double(m.m_position.x), double(m.m_position.y), double(m.m_position.z), double(m.m_facing));
    // Setting one bit clears its opposite in the same step, so a start cannot leave both ends of
    // an axis set.
    m.m_moveFlags = (m.m_moveFlags | (first ? a.first : a.second)) & ~(first ? a.second : a.first);
    // The speed is worked out at the next GetCurrentSpeed, which also clears the air start bit.
    // UpdateAnchors must run before that, while the bit still allows a new direction in the air.
    m.m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    m.UpdateAnchors();
    return 1;
}

/// Stops one axis; in the air the stop waits for the landing. 1 when
/// something changed now.
int StopAxis(CMovement& m, const MotionAxis& a) {
    if (!(m.m_moveFlags & (a.first | a.second))) {
        // Not moving on this axis, but a start was waiting for the landing: cancelling it counts
        // as a change, so the result is 1.
        if (m.m_moveFlags & (a.pendingFirst | a.pendingSecond)) {
            m.m_moveFlags &= ~(a.pendingFirst | a.pendingSecond);
            return 1;
        }
        return 0;
    }
    // A stop in the middle of a step up turns the step into a fall first, so that the test below
    // judges the state after that change.
    if (m.m_moveFlags & MOVEFLAG_STEPPING_UP) {
        m.m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
        m.StartFalling();
    }
    if (m.m_moveFlags & MOVEFLAG_FALLING) {
        MovementLogWrite("0x%016llX: %s stop is pending\n", MoveLogGuid(m.m_owner), a.what);
        m.m_moveFlags &= ~(a.pendingFirst | a.pendingSecond);
        m.m_moveFlags |= a.pendingStop;
        return 0;
    }
    // The axis is recognised by address, so callers must pass kMoveAxis itself; a copy with equal
    // contents would be stopped as a strafe.
    if (&a == &kMoveAxis) {
        m.ForceStopMove();
    } else {
        m.ForceStopStrafe();
    }
    return 1;
}

}  // namespace

int CMovement::StartMove(int forward) { return StartAxis(*this, kMoveAxis, forward != 0); }

int CMovement::StartStrafe(int left) { return StartAxis(*this, kStrafeAxis, left != 0); }

int CMovement::StopMove() { return StopAxis(*this, kMoveAxis); }

int CMovement::StopStrafe() { return StopAxis(*this, kStrafeAxis); }

// Stops at once, without StopAxis's wait for the landing. Unlike the strafe version it also ends a
// running spline. Pending starts are left as they are.
void CMovement::ForceStopMove() {
    MovementBothLogWrite("0x%016llX: Move stop at (%g,%g,%g), (%g degrees)\n", MoveLogGuid(m_owner),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing * kRadToDeg));
    m_moveFlags &= ~uint32_t(MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD | MOVEFLAG_PENDING_STOP);
    // Needs the bits cleared first: with no strafe held and no fall in progress, the speed then
    // comes out as zero.
    RefreshCurrentSpeed();
    UpdateAnchors();
    EndSpline();
}

void CMovement::ForceStopStrafe() {
    MovementBothLogWrite("0x%016llX: Strafe stop at (%g,%g,%g), (%g degrees)\n", MoveLogGuid(m_owner),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing * kRadToDeg));
    m_moveFlags &= ~uint32_t(MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT | MOVEFLAG_PENDING_STRAFE_STOP);
    RefreshCurrentSpeed();
    UpdateAnchors();
}

// ---------------------------------------------------------------------------
// Facing, pitch and swimming

/// A world facing (made transport-relative on a transport) wrapped once into
/// [0, 2 pi].
void CMovement::SetFacing(float facing) {
    if (m_transport != 0) {
        facing -= MovementGetTransportFacing(m_transport);
    }
    // One wrap is enough for a difference of two angles that both lie within one turn. A world
    // facing of 1.0 on a transport facing 2.0 gives -1.0, stored as about 5.283.
    if (facing > kTwoPi) {
        facing -= kTwoPi;
    } else if (facing < 0.0f) {
        facing += kTwoPi;
    }
    SetRawFacing(facing);
}

/// Takes the facing as it is.
void CMovement::SetRawFacing(float facing) {
    // A facing that is not finite, or is practically the old one, leaves m_facing and the anchor
    // alone; the turn bits at the end are cleared in either case.
    if (std::isfinite(facing) && std::fabs(facing - m_facing) >= kAngleEps) {
        MovementBothLogWrite("0x%016llX: Set Facing at (%g,%g,%g), (%g degrees), changed facing to (%g degrees)\n",
                             MoveLogGuid(m_owner), double(m_position.x), double(m_position.y), double(m_position.z),
                             double(m_facing * kRadToDeg), double(facing * kRadToDeg));
        m_facing = facing;
        // A falling mover turns its body but keeps its path: re-anchoring here would reset the
        // time moved in the middle of the flight.
        if (!(m_moveFlags & MOVEFLAG_FALLING)) {
            UpdateAnchors();
        }
    }
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
}

/// Looking down far enough sinks a water walker standing still.
void CMovement::SetPitch(float pitch) {
    if (std::isfinite(pitch) && std::fabs(pitch - m_pitch) >= kAngleEps) {
        MovementBothLogWrite("0x%016llX: Set Pitch at (%g,%g,%g), (%g degrees), changed facing to (%g degrees)\n",
                             MoveLogGuid(m_owner), double(m_position.x), double(m_position.y), double(m_position.z),
                             double(m_pitch * kRadToDeg), double(pitch * kRadToDeg));
        m_pitch = pitch;
        // Pitch steers the motion of a swimmer alone, as CalcDirection shows, so other movers need
        // no new anchor for it.
        if (m_moveFlags & MOVEFLAG_SWIMMING) {
            // The sink limit is a negative angle and lower means further down: a pitch of -0.70
            // starts the fall, one of -0.52 does not.
            UpdateAnchors();
        } else if ((m_moveFlags & MOVEFLAG_WATER_WALK) && !(m_moveFlags & 0x100F) && pitch <= kWaterWalkSinkPitch) {
            StartFalling();
        }
    }
    m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
}

void CMovement::StartSwim() {
    MovementBothLogWrite("0x%016llX: Swim start from (%g,%g,%g), (%g)\n", MoveLogGuid(m_owner), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
    // The swimming bit is set before the calls below, so each of them already sees a swimmer.
    m_moveFlags |= MOVEFLAG_SWIMMING | MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    StopFalling();
    // Entering the water ends the fall much as a landing does, so starts and stops that waited in
    // the air are dealt with now.
    HandlePendingActions();
}

void CMovement::StopSwim() {
    MovementBothLogWrite("0x%016llX: Swim stop from (%g,%g,%g), (%g)\n", MoveLogGuid(m_owner), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_SWIMMING | MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
    // The anchor's pitch is levelled by hand, because the branch that starts a fall makes no call
    // to UpdateAnchors here.
    m_anchorPitch = m_pitch = 0.0f;
    // Must come after the swimming bit is cleared, so that a land speed is chosen, and before
    // StartFalling, because CalcCurrentSpeed hands back the stored speed during a fall.
    RefreshCurrentSpeed();
    CMovementGlobals* g = MovementGetGlobals();
    if (g != nullptr && g->ignoreObstacles) {
        UpdateAnchors();
    } else {
        StartFalling();
    }
}

// ---------------------------------------------------------------------------
// Collision on and off

void CMovement::ToggleCollision(uint32_t time) {
    // Anchors the motion before the bit flips, so what follows is plotted from the place where
    // collision changed.
    UpdateAnchors();
    m_moveFlags ^= MOVEFLAG_NO_COLLISION;
    CollisionStateChangedLocal(time);
}

// Sets a given state instead of flipping it, and takes the CollisionStateChanged path, which makes
// no OnCollideFalling call of its own. The follow-up runs even when the bit already had the wanted
// value.
void CMovement::EnableCollision(int enable) {
    UpdateAnchors();
    if (enable) {
        m_moveFlags &= ~uint32_t(MOVEFLAG_NO_COLLISION);
    } else {
        m_moveFlags |= MOVEFLAG_NO_COLLISION;
    }
    CollisionStateChanged();
}

namespace {

/// Collision off (or a banking spline): the fall ends, pending actions run
/// and the change is reported; a mover left at rest (by `restMask`) with no
/// queued events leaves the movers list.
void CollisionOff(CMovement& m, uint32_t time, uint32_t restMask) {
    // Saved before anything changes, so the handlers are given the flags as they stood before the
    // fall ended and the pending actions ran.
    uint32_t before = m.m_moveFlags;
    m.StopFalling();
    m.HandlePendingActions();
    m.CallMoveEventHandlers(time, before, 0);
    // Tested after the pending actions, since those may have set the mover going again. Queued
    // events also keep it in the list.
    if (!(m.m_moveFlags & restMask) && !m.m_moveQueue.HasEntries()) {
        m.m_moverLink.Unlink();
    }
}

}  // namespace

void CMovement::CollisionStateChangedLocal(uint32_t time) {
    CMovementGlobals* g = MovementGetGlobals();
    bool ignore = g != nullptr && g->ignoreObstacles;
    if (!(m_moveFlags & MOVEFLAG_NO_COLLISION) && !IsBankingSpline()) {
        // The order of the two tests matters: with obstacles ignored the fall is still started,
        // and just the joining and the collision step are skipped.
        if (StartFallIfPossible() && !ignore) {
            JoinMovers();
            OnCollideFalling(m_owner, time);
        }
    } else if (!ignore) {
        CollisionOff(*this, time, 0xF);
    }
}

void CMovement::CollisionStateChanged() {
    CMovementGlobals* g = MovementGetGlobals();
    if (!(m_moveFlags & MOVEFLAG_NO_COLLISION) && !IsBankingSpline()) {
        OnFall();
    } else if (!(g != nullptr && g->ignoreObstacles)) {
        // No time is passed in on this path, so the last update time stands in, or 0 when there
        // are no globals.
        CollisionOff(*this, g != nullptr ? g->lastUpdateTime : 0u, MOVEFLAG_MOTION_MASK);
    }
}

void CMovement::OnFall() {
    CMovementGlobals* g = MovementGetGlobals();
    if (StartFallIfPossible() && !(g != nullptr && g->ignoreObstacles)) {
        JoinMovers();
    }
}

// ---------------------------------------------------------------------------
// Speeds

namespace {

/// A new speed or rate; 0 (or not a number) is malformed and ignored.
bool ChangeSpeed(CMovement& m, float& dest, float value, const char* what, bool dirty) {
    if (!std::isfinite(value) || std::fabs(value) < kSpeedEps) {
        MovementBothLogWrite("0x%016llX: ignoring %s of (%g)\n", MoveLogGuid(m.m_owner), what, double(value));
        return false;
    }
    if (std::fabs(value - dest) < kSpeedEps) {
        return false;
    }
    MovementLogWrite("0x%016llX: Changing %s from (%g) to (%g)\n", MoveLogGuid(m.m_owner), what, double(dest),
                     double(value));
    dest = value;
    if (dirty) {
        m.m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    }
    // The distance covered so far belongs to the old speed. Without a new anchor the whole stretch
    // since the last one would be plotted at the new speed.
    m.UpdateAnchors();
    return true;
}

}  // namespace

bool CMovement::ChangeRunSpeed(float v) { return ChangeSpeed(*this, m_runSpeed, v, "run speed", true); }
bool CMovement::ChangeRunBackSpeed(float v) {
    return ChangeSpeed(*this, m_runBackSpeed, v, "run backwards speed", true);
}
bool CMovement::ChangeWalkSpeed(float v) { return ChangeSpeed(*this, m_walkSpeed, v, "walk speed", true); }
bool CMovement::ChangeSwimSpeed(float v) { return ChangeSpeed(*this, m_swimSpeed, v, "swim speed", true); }
bool CMovement::ChangeSwimBackSpeed(float v) {
    return ChangeSpeed(*this, m_swimBackSpeed, v, "swim backwards speed", true);
}
// The turn rate plays no part in CalcCurrentSpeed, so the speed is not marked dirty.
bool CMovement::ChangeTurnRate(float v) { return ChangeSpeed(*this, m_turnRate, v, "turn rate", false); }

// ---------------------------------------------------------------------------
// Jump, hover, feather fall and teleport

/// A jump from the ground or the water's surface.
void CMovement::Jump() {
    MovementBothLogWrite("0x%016llX: Jump started from (%g,%g,%g) (%g)\n", MoveLogGuid(m_owner), double(m_position.x),
                         double(m_position.y), double(m_position.z), double(m_facing));
    // Read before StartFalling, so the choice of velocity rests on the state the jump began in.
    bool swimming = m_moveFlags & MOVEFLAG_SWIMMING;
    StartFalling();
    // Set after StartFalling so that the jump's velocity is the last one written. Jump does not
    // test for a fall in progress; Hover does so before calling it.
    m_jumpVelocity = swimming ? kJumpVelocitySwim : kJumpVelocity;
}

void CMovement::Hover(uint32_t time, int on) {
    CMovementGlobals* g = MovementGetGlobals();
    bool ignore = g != nullptr && g->ignoreObstacles;
    if (on) {
        // Hovering starts with a jump, for a swimmer only at the surface.
        if (!ignore && !IsBankingSpline() && !(m_moveFlags & (MOVEFLAG_HOVER | MOVEFLAG_FALLING)) &&
            (!(m_moveFlags & MOVEFLAG_SWIMMING) || MovementCloseToWaterSurface(*this))) {
            Jump();
        }
        // The bit is set even when no jump was made, for instance for a mover already in the air
        // or a swimmer below the surface.
        m_moveFlags |= MOVEFLAG_HOVER;
    } else {
        if (StartFallIfPossible() && !ignore) {
            OnCollideFalling(m_owner, time);
        }
        m_moveFlags &= ~uint32_t(MOVEFLAG_HOVER);
    }
}

/// Feather fall on or off; in the air the fall restarts from here with the
/// velocity it has now.
void CMovement::SetFeatherFall(int on) {
    if (m_moveFlags & MOVEFLAG_FALLING) {
        MovementBothLogWrite("0x%016llX: %s feather fall (%g)\n", MoveLogGuid(m_owner), on ? "setting" : "unsetting",
                             double(m_position.z));
        m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING_FAR);
        // Taken while the fall time and the feather fall bit still describe the old fall.
        // Velocity, time and start height then change together, so the new fall carries on without
        // a jolt.
        m_jumpVelocity = GetCurrentFallVelocity();
        m_timeFallen = 0;
        m_fallStartElevation = m_position.z;
    }
    if (on) {
        m_moveFlags |= MOVEFLAG_FEATHER_FALL;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_FEATHER_FALL);
    }
    if (m_moveFlags & MOVEFLAG_FALLING) {
        OnCollideFalling(m_owner, MovementGetGlobals() ? MovementGetGlobals()->currUpdateTime : 0u);
    }
}

/// Puts the mover at a place, at rest, and lets it settle on the ground.
void CMovement::Teleport(const C3Vector& position, float facing) {
    MovementBothLogWrite("0x%016llX: Teleporting from (%g,%g,%g) (%g) to (%g,%g,%g)\n", MoveLogGuid(m_owner),
                         double(m_position.x), double(m_position.y), double(m_position.z), double(m_facing),
                         double(position.x), double(position.y), double(position.z));
    // An unusable place is refused before anything is touched, so the mover stays where it was,
    // transport included.
    if (!MovePlaceUsable(position)) {
        return;
    }
    // A passenger leaves its transport's list too, or the transport would
    // carry it on.
    ForceSetTransport(0);
    // Measured after the transport is left and before m_position is overwritten, the last point at
    // which the old place is known.
    const float movedSq = (position - m_position).SquaredMag();
    m_position = position;
    // A facing that is not finite becomes 0. Other values are taken as they are, without the wrap
    // SetFacing makes.
    m_facing = std::isfinite(facing) ? facing : 0.0f;
    m_pitch = 0.0f;
    bool falling = m_moveFlags & MOVEFLAG_FALLING;
    // The motion bits go together with the pending stops, so no stop meant for the old place is
    // carried out at the new one.
    m_moveFlags &= ~uint32_t(0xFF | MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_STRAFE_STOP | MOVEFLAG_SWIMMING |
                             MOVEFLAG_STEPPING_UP);
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    // The old fall has to end first, because StartFallIfPossible refuses a mover that is still
    // falling and would not begin a fresh fall from the new height.
    if (falling) {
        StopFalling();
    }
    UpdateAnchors();
    EndSpline();
    CMovementGlobals* g = MovementGetGlobals();
    if (StartFallIfPossible() && !(g != nullptr && g->ignoreObstacles)) {
        JoinMovers();
    }
    MovementUpdateCameraYaw(m_owner, 0);
    // Farther than 30 yards the world around the new place is loaded at once.
    if (movedSq > 900.0f) {
        MovementUpdateWorld(m_owner, position);
    }
}

// ---------------------------------------------------------------------------
// Heading and speed

/// The direction of motion from the anchor's facing and pitch and the
/// moving bits; a fall keeps the direction it started with.
void CMovement::CalcDirection() {
    if ((m_moveFlags & MOVEFLAG_FALLING) && !(m_moveFlags & MOVEFLAG_AIR_MOVE_START)) {
        return;
    }
    float f = m_anchorFacing;
    float c = std::cos(f), s = std::sin(f);
    m_direction2d = C2Vector(c, s);
    // Out of the water the pitch is ignored and the motion is level. The 2D direction stays a flat
    // unit vector even for a diving swimmer.
    if ((m_moveFlags & MOVEFLAG_SWIMMING) && std::fabs(m_anchorPitch) >= kAngleEps) {
        m_sinPitch = std::sin(m_anchorPitch);
        m_cosPitch = std::cos(m_anchorPitch);
        m_direction = C3Vector(m_cosPitch * c, m_cosPitch * s, m_sinPitch);
    } else {
        m_direction = C3Vector(c, s, 0.0f);
        m_sinPitch = 0.0f;
        m_cosPitch = 1.0f;
    }
    bool fb = m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    bool strafe = m_moveFlags & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
    // Left is the facing turned a quarter turn counterclockwise: at facing 0 forward is (1,0),
    // left is (0,1) and right is (0,-1).
    C2Vector side = (m_moveFlags & MOVEFLAG_STRAFE_LEFT) ? C2Vector(-s, c) : C2Vector(s, -c);
    if (fb && strafe) {
        C3Vector f3 = m_direction;
        C2Vector f2 = m_direction2d;
        // Backward reverses the forward part alone; the side part keeps its sense. Backward and
        // left at facing 0 gives (-1,0) + (0,1), scaled to about (-0.707, 0.707).
        if (m_moveFlags & MOVEFLAG_BACKWARD) {
            f3 = -f3;
            f2 = -f2;
        }
        // The side vector is level but still perpendicular to a pitched forward vector, so the
        // scaled sum has unit length for swimmers too.
        m_direction = (f3 + C3Vector(side.x, side.y, 0.0f)) * kDiagonal;
        m_direction2d = C2Vector((f2.x + side.x) * kDiagonal, (f2.y + side.y) * kDiagonal);
    } else if (fb) {
        if (m_moveFlags & MOVEFLAG_BACKWARD) {
            m_direction = -m_direction;
            m_direction2d = -m_direction2d;
        }
    } else if (strafe) {
        // A pure strafe is level, even for a swimmer who looks up or down.
        m_direction2d = side;
        m_direction = C3Vector(side.x, side.y, 0.0f);
    }
    MovementLogWrite("0x%016llX: calc direction (%g,%g,%g) (%g,%g)\n", MoveLogGuid(m_owner), double(m_direction.x),
                     double(m_direction.y), double(m_direction.z), double(m_direction2d.x), double(m_direction2d.y));
}

float CMovement::CalcCurrentSpeed() const {
    if ((m_moveFlags & MOVEFLAG_FALLING) && !(m_moveFlags & MOVEFLAG_AIR_MOVE_START)) {
        return m_currentSpeed;
    }
    if (!(m_moveFlags & 0xF)) {
        MovementLogWrite("0x%016llX: Updating current speed to zero\n", MoveLogGuid(m_owner));
        return 0.0f;
    }
    // A spline with zero duration falls through to the ordinary speeds, which avoids a division by
    // zero.
    if (IsSplineActive() && m_spline->duration != 0) {
        // The factor of 1000 turns length per millisecond into length per second: a path of 21
        // yards in 3000 ms gives 7.
        const float speed = m_spline->path.Length() / float(m_spline->duration) * 1000.0f;
        MovementLogWrite("0x%016llX: Updating spline mover's current speed to (%g)\n", MoveLogGuid(m_owner),
                         double(speed));
        return speed;
    }
    bool back = m_moveFlags & MOVEFLAG_BACKWARD;
    float speed;
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        // Swimming backward is held to the forward speed, so a slowed swimmer gains nothing by
        // turning round.
        speed = (back && m_swimBackSpeed <= m_swimSpeed) ? m_swimBackSpeed : m_swimSpeed;
    } else if (m_moveFlags & (MOVEFLAG_WALK_MODE | MOVEFLAG_AIR_MOVE_START)) {
        // The walk speed is capped by the run speed: with run slowed to 2 and walk at 2.5, the
        // mover goes at 2. Backward makes no difference here.
        speed = std::fmin(m_runSpeed, m_walkSpeed);
    } else {
        // With run 7 and run back 4.5, backward gives 4.5; slow the run to 3 and backward gives 3.
        // A strafe without backward uses the full run speed.
        speed = (back && m_runBackSpeed <= m_runSpeed) ? m_runBackSpeed : m_runSpeed;
    }
    MovementLogWrite("0x%016llX: Updating current speed to (%g)\n", MoveLogGuid(m_owner), double(speed));
    return speed;
}

// Works the speed out when it is first asked for after a change. Until then m_currentSpeed may be
// stale, so read the speed through this method while the dirty bit can be set.
float CMovement::GetCurrentSpeed() {
    if (m_moveFlags & MOVEFLAG_SPEED_DIRTY) {
        m_currentSpeed = CalcCurrentSpeed();
        m_moveFlags &= ~uint32_t(MOVEFLAG_SPEED_DIRTY | MOVEFLAG_AIR_MOVE_START);
    }
    return m_currentSpeed;
}

/// True while a jump still rises (negative vertical velocity is upward).
bool CMovement::IsJumpingUp() const { return GetCurrentFallVelocity() < 0.0f; }
