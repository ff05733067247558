// The state changes every movement road relies on: anchors, direction and
// current speed, starting and stopping moves and strafes, falls starting and
// ending, pending actions carried out, teleport, swim stop and the collision
// state; and the helpers the movement files share.

#include <cmath>

#include "objects/MoveInternal.h"
#include "objects/ObjMgr.h"
#include "objects/Object_C.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

// One over the square root of two. Forward and sideways are perpendicular unit vectors, so their
// sum is 1.414 long; this factor brings it back to 1 and keeps diagonal movement from being
// faster.
constexpr float kDiagonal = 0.70710677f;

unsigned long long Guid(const CMovementData& m) {
    return (unsigned long long)m.m_owner;
}

float Degrees(float radians) {
    return radians * 57.29578f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

float MoveWrapFacing(float facing) {
    // A facing that is not a number becomes 0, so that it cannot spread into later angles.
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    // At most one turn is added or removed, which suits an angle that has just left the range: 7
    // becomes about 0.717 and -0.5 about 5.783. A value of 20 would still be about 13.7, so
    // arbitrary input belongs in MoveNormalizeFacing. Exactly two pi is left as it is.
    if (facing > kMoveTwoPi) {
        facing -= kMoveTwoPi;
    } else if (facing < 0.0f) {
        facing += kMoveTwoPi;
    }
    return facing;
}

float MoveNormalizeFacing(float facing) {
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    // Unlike MoveWrapFacing this takes any number of turns. The remainder keeps the sign of its
    // input, so -7 gives about -0.717 and one added turn makes it 5.566.
    facing = std::fmod(facing, kMoveTwoPi);
    if (facing < 0.0f) {
        facing += kMoveTwoPi;
    }
    // A tiny negative remainder such as -1e-9 rounds to exactly two pi when the turn is added;
    // this returns 0 instead, so the result stays below two pi.
    return facing >= kMoveTwoPi ? 0.0f : facing;
}

bool MoveSplinePathUsable(const C3Vector* points, uint32_t count) {
    if (count < 4) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!MovePlaceUsable(points[i])) {
            return false;
        }
    }
    // The stretches between the inner points must have some length. With five points the pairs 1-2
    // and 2-3 are checked; the first and last points may coincide with their neighbours.
    for (uint32_t i = 1; i + 3 <= count; ++i) {
        if (!CMath::fnotequal_((points[i + 1] - points[i]).SquaredMag(), 0.0f)) {
            return false;
        }
    }
    return true;
}

float MovementFacingTo(const C3Vector& from, const C3Vector& to) {
    float dx = to.x - from.x;
    float dy = to.y - from.y;
    // Two places that nearly coincide in x and y have no meaningful direction, so the answer is 0.
    // Height plays no part. A target straight along negative y gives -1.571 from atan2, normalized
    // to 4.712.
    if (std::fabs(dx) < kMoveFacingEpsilon && std::fabs(dy) < kMoveFacingEpsilon) {
        return 0.0f;
    }
    return MoveNormalizeFacing(std::atan2(dy, dx));
}

bool MovementObjectPosition(uint64_t guid, C3Vector& out) {
    // Without a current object manager there is nothing to look the GUID up in, so this is settled
    // before the call.
    if (guid == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return false;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr) {
        return false;
    }
    // The output is written before the position is checked, so a caller must go by the return
    // value and not by whether the vector changed.
    out = object->GetPosition();
    return MovePlaceUsable(out);
}

/// No game object carries passengers yet: every GUID names no transport.
bool MovementTransportFrame(uint64_t /*transport*/, C44Matrix& frame, float& facing) {
    // Both outputs are filled in although the answer is false, which lets MovementTransportFacing
    // use the facing without looking at the result.
    frame = C44Matrix();
    facing = 0.0f;
    return false;
}

float MovementTransportFacing(uint64_t transport) {
    C44Matrix frame;
    float facing = 0.0f;
    MovementTransportFrame(transport, frame, facing);
    return facing;
}

void MovementClampToMap(C3Vector& position) {
    CWorld::ClampToMap(position);
}


// ---------------------------------------------------------------------------
// Anchors, direction, speed

void CMovementData::UpdateAnchors() {
    // Anchors and m_timeMoved belong together: a place on the way is the anchor plus direction
    // times speed times the time moved. Anything that changes speed, direction or position must
    // restart all of them, or the old stretch is counted again with new values.
    m_anchorPosition = m_position;
    m_anchorFacing = m_facing;
    m_anchorPitch = m_pitch;
    m_timeMoved = 0;
    MovementFallLogWrite("0x%016llX: setting move start time\n", Guid(*this));
    MovementLogWrite("0x%016llX: Updating Anchors, position(%g,%g) facing(%g degrees)\n", Guid(*this),
                     double(m_anchorPosition.x), double(m_anchorPosition.y),
                     double(Degrees(m_anchorFacing)));
    // This comes last because the direction is worked out from the anchor facing and pitch just
    // stored.
    CalcDirection();
}

void CMovementData::CalcDirection() {
    // A mover in the air keeps the direction it took off with, whatever its facing does. The
    // exception is a move begun in mid-air from standstill, which StartMove and StartStrafe mark.
    if ((m_moveFlags & MOVEFLAG_FALLING) && !(m_moveFlags & MOVEFLAG_AIR_MOVE_START)) {
        return;
    }
    float f = m_anchorFacing;
    float cf = std::cos(f);
    float sf = std::sin(f);
    m_direction2d = C2Vector(cf, sf);
    float p = m_anchorPitch;
    // Pitch tilts the direction only in water. At facing 0 and pitch 0.5 the result is about
    // (0.878, 0, 0.479), still of length 1.
    if ((m_moveFlags & MOVEFLAG_SWIMMING) && std::fabs(p) >= kMoveFacingEpsilon) {
        m_sinPitch = std::sin(p);
        m_cosPitch = std::cos(p);
        m_direction = C3Vector(m_cosPitch * cf, m_cosPitch * sf, m_sinPitch);
    } else {
        m_direction = C3Vector(cf, sf, 0.0f);
        m_sinPitch = 0.0f;
        m_cosPitch = 1.0f;
    }
    bool moving = m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    bool strafing = m_moveFlags & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
    bool backward = m_moveFlags & MOVEFLAG_BACKWARD;
    // Left is the facing turned a quarter turn: at facing 0 it is (0, 1) and right is (0, -1). The
    // side vector has no height, so strafing ignores pitch.
    C2Vector side = (m_moveFlags & MOVEFLAG_STRAFE_LEFT) ? C2Vector(-sf, cf) : C2Vector(sf, -cf);
    // At facing 0 and level pitch, forward and left together give (0.707, 0.707). Moving backward
    // reverses the tilted vector too, so a swimmer looking up sinks as it backs away. With no
    // direction bit set, the direction remains the facing.
    if (moving && strafing) {
        C3Vector forward = backward ? m_direction * -1.0f : m_direction;
        C2Vector forward2 = backward ? m_direction2d * -1.0f : m_direction2d;
        m_direction = (forward + C3Vector(side.x, side.y, 0.0f)) * kDiagonal;
        m_direction2d = C2Vector(forward2.x + side.x, forward2.y + side.y) * kDiagonal;
    } else if (moving) {
        if (backward) {
            m_direction = m_direction * -1.0f;
            m_direction2d = m_direction2d * -1.0f;
        }
    } else if (strafing) {
        m_direction2d = side;
        m_direction = C3Vector(side.x, side.y, 0.0f);
    }
    MovementLogWrite("0x%016llX: calc direction (%g,%g,%g) (%g,%g)\n", Guid(*this),
                     double(m_direction.x), double(m_direction.y), double(m_direction.z),
                     double(m_direction2d.x), double(m_direction2d.y));
}

float CMovementData::CalcCurrentSpeed() const {
    // The speed in a fall stays what it was at take-off, or what Launch stored, until a move
    // started in mid-air asks for a new one.
    if ((m_moveFlags & MOVEFLAG_FALLING) && !(m_moveFlags & MOVEFLAG_AIR_MOVE_START)) {
        return m_currentSpeed;
    }
    // Without any of the four direction bits the mover has no speed, and this holds for a spline
    // mover as well.
    if (!(m_moveFlags & 0xF)) {
        MovementLogWrite("0x%016llX: Updating current speed to zero\n", Guid(*this));
        return 0.0f;
    }
    if (IsSplineMover()) {
        // Duration is in milliseconds: a path of 35 yards in 5000 ms gives 7 yards a second. A
        // duration of 0 would divide by zero, so it gives speed 0.
        float speed = m_spline->duration == 0
                          ? 0.0f
                          : m_spline->path.Length() / float(m_spline->duration) * 1000.0f;
        MovementLogWrite("0x%016llX: Updating spline mover's current speed to (%g)\n", Guid(*this),
                         double(speed));
        return speed;
    }
    bool backward = m_moveFlags & MOVEFLAG_BACKWARD;
    float speed;
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        // Going backward never makes a mover faster: the backward value counts only while it does
        // not exceed the forward one. The same rule applies to running below.
        speed = (backward && m_swimBackSpeed <= m_swimSpeed) ? m_swimBackSpeed : m_swimSpeed;
    } else if (m_moveFlags & (MOVEFLAG_WALK_MODE | MOVEFLAG_AIR_MOVE_START)) {
        // Walking, or a move begun in mid-air, takes the smaller of the two speeds. With run 7 and
        // walk 2.5 that is 2.5; if the run speed has been cut to 2, it is 2.
        speed = m_runSpeed < m_walkSpeed ? m_runSpeed : m_walkSpeed;
    } else {
        speed = (backward && m_runBackSpeed <= m_runSpeed) ? m_runBackSpeed : m_runSpeed;
    }
    MovementLogWrite("0x%016llX: Updating current speed to (%g)\n", Guid(*this), double(speed));
    return speed;
}

float CMovementData::GetCurrentSpeed() {
    // The speed is worked out on demand, when something has marked it dirty. Clearing the air
    // start flag here ends its exception, so a falling mover then keeps both speed and direction
    // until it lands.
    if (m_moveFlags & MOVEFLAG_SPEED_DIRTY) {
        m_currentSpeed = CalcCurrentSpeed();
        m_moveFlags &= ~uint32_t(MOVEFLAG_SPEED_DIRTY | MOVEFLAG_AIR_MOVE_START);
    }
    return m_currentSpeed;
}

void CMovementData::RefreshCurrentSpeed() {
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    GetCurrentSpeed();
}

// ---------------------------------------------------------------------------
// Moves and strafes

int CMovementData::StartMove(int forward) {
    // A new start cancels a stop or start still waiting on this axis. A mover that was launched
    // therefore loses its pending stop if it gets a forward start in flight, and goes on moving
    // after the landing.
    m_moveFlags &= ~uint32_t(MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_FORWARD | MOVEFLAG_PENDING_BACKWARD);
    const char* dir = forward ? "forward" : "backward";
    if (m_moveFlags & MOVEFLAG_FALLING) {
        // A mover already moving through the air cannot change course, so the start is queued for
        // the ground and 0 is returned. A start in the direction it already has needs no queueing.
        // Falling forward, a backward start sets MOVEFLAG_PENDING_BACKWARD and leaves the flight
        // alone.
        if (m_moveFlags & 0xF) {
            if (forward && !(m_moveFlags & MOVEFLAG_FORWARD)) {
                m_moveFlags |= MOVEFLAG_PENDING_FORWARD;
            } else if (!forward && !(m_moveFlags & MOVEFLAG_BACKWARD)) {
                m_moveFlags |= MOVEFLAG_PENDING_BACKWARD;
            }
            MovementLogWrite("0x%016llX: Move start %s is pending\n", Guid(*this), dir);
            return 0;
        }
        // From standstill in mid-air the start takes effect at once. The flag must be set before
        // UpdateAnchors, or CalcDirection would keep the old direction.
        m_moveFlags |= MOVEFLAG_AIR_MOVE_START;
    }
    MovementBothLogWrite("0x%016llX: Move start %s from (%g,%g,%g), (%g)\n", Guid(*this), dir,
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
    m_moveFlags |= (forward ? MOVEFLAG_FORWARD : MOVEFLAG_BACKWARD) | MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    return 1;
}

int CMovementData::StartStrafe(int left) {
    m_moveFlags &= ~uint32_t(MOVEFLAG_PENDING_STRAFE_STOP | MOVEFLAG_PENDING_STRAFE_LEFT |
                             MOVEFLAG_PENDING_STRAFE_RIGHT);
    const char* side = left ? "left" : "right";
    if (m_moveFlags & MOVEFLAG_FALLING) {
        // The same rules as in StartMove, for the sideways axis: with any direction bit set during
        // a fall, the strafe waits for the ground.
        if (m_moveFlags & 0xF) {
            if (left && !(m_moveFlags & MOVEFLAG_STRAFE_LEFT)) {
                m_moveFlags |= MOVEFLAG_PENDING_STRAFE_LEFT;
            } else if (!left && !(m_moveFlags & MOVEFLAG_STRAFE_RIGHT)) {
                m_moveFlags |= MOVEFLAG_PENDING_STRAFE_RIGHT;
            }
            MovementLogWrite("0x%016llX: Strafe start %s is pending\n", Guid(*this), side);
            return 0;
        }
        m_moveFlags |= MOVEFLAG_AIR_MOVE_START;
    }
    MovementBothLogWrite("0x%016llX: Strafe start %s from (%g,%g,%g), (%g)\n", Guid(*this), side,
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
    m_moveFlags |= (left ? MOVEFLAG_STRAFE_LEFT : MOVEFLAG_STRAFE_RIGHT) | MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    return 1;
}

void CMovementData::ForceStopMove() {
    MovementBothLogWrite("0x%016llX: Move stop at (%g,%g,%g), (%g degrees)\n", Guid(*this),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(Degrees(m_facing)));
    // Only the forward and backward axis ends here; a strafe goes on. The bits go first so that
    // the speed and direction worked out next are those of the remaining motion.
    m_moveFlags &= ~uint32_t(MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD | MOVEFLAG_PENDING_STOP);
    RefreshCurrentSpeed();
    UpdateAnchors();
    if (IsSplineMover()) {
        m_spline->flags |= 0x4;
    }
}

void CMovementData::ForceStopStrafe() {
    MovementBothLogWrite("0x%016llX: Strafe stop at (%g,%g,%g), (%g degrees)\n", Guid(*this),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(Degrees(m_facing)));
    m_moveFlags &= ~uint32_t(MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT | MOVEFLAG_PENDING_STRAFE_STOP);
    RefreshCurrentSpeed();
    UpdateAnchors();
}

// ---------------------------------------------------------------------------
// Falls

void CMovementData::StartFalling() {
    // The anchors are taken before MOVEFLAG_FALLING is set, because afterwards CalcDirection would
    // return early and the flight could start with an outdated direction.
    UpdateAnchors();
    m_moveFlags |= MOVEFLAG_FALLING;
    m_moveFlags &= ~uint32_t(MOVEFLAG_SWIMMING);
    // The vertical speed is left alone here; StartJump and Launch store theirs after this call.
    m_timeFallen = 0;
    m_fallStartElevation = m_position.z;
    MovementFallLogWrite("0x%016llX: Started to fall from (%g elevation)\n", Guid(*this),
                         double(m_position.z));
}

void CMovementData::StopFalling() {
    if (!(m_moveFlags & MOVEFLAG_FALLING)) {
        return;
    }
    MovementBothLogWrite("0x%016llX: Landed (%g)\n", Guid(*this), double(m_position.z));
    // The flag is cleared before UpdateAnchors so that the direction follows the facing again.
    // Queued starts and stops are not carried out here: a caller that wants them must call
    // HandlePendingActions next.
    m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING | MOVEFLAG_FALLING_FAR);
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    m_jumpVelocity = 0.0f;
    UpdateAnchors();
}

/// The height the fall would have started from to be at the current height
/// after the time fallen (gravity 19.291103, terminal velocity 60.148 or 7
/// with feather fall).
void CMovementData::CalcFallStartElevation() {
    float vmax = (m_moveFlags & MOVEFLAG_FEATHER_FALL) ? 7.0f : 60.148f;
    // Limiting the start speed keeps the time to terminal velocity from becoming negative.
    float v0 = m_jumpVelocity < vmax ? m_jumpVelocity : vmax;
    float t = float(m_timeFallen) * 0.001f;
    constexpr float g = 19.291103f;
    float tMax = (vmax - v0) / g;
    float drop;
    // Up to terminal velocity the drop is that of steady acceleration, beyond it the rest is
    // covered at constant speed. From rest, one second drops 9.65 yards, so a mover at height 50
    // started at 59.65. With feather fall the limit is reached after 0.363 seconds, and the same
    // second drops only 5.73.
    if (t <= tMax) {
        drop = v0 * t + 0.5f * g * t * t;
    } else {
        drop = v0 * tMax + 0.5f * g * tMax * tMax + vmax * (t - tMax);
    }
    m_fallStartElevation = m_position.z + drop;
}

/// Starts a fall when the mover can fall, and joins the movers list.
void CMovementData::OnFall() {
    if (IsSplineFlyer() || (m_moveFlags & (MOVEFLAG_SWIMMING | MOVEFLAG_FALLING | MOVEFLAG_NO_COLLISION))) {
        return;
    }
    StartFalling();
    CMovementGlobals* globals = MovementGetGlobals();
    // While obstacles are ignored the mover is marked as falling but is not put on the movers list
    // here.
    if (globals == nullptr || !globals->ignoreObstacles) {
        JoinMovers();
    }
}

/// Carries out the stops and starts that waited for the ground.
uint32_t CMovementData::HandlePendingActions() {
    uint32_t before = m_moveFlags & 0x100F;
    // This copy is needed because the calls below clear pending bits in m_moveFlags, and a stop or
    // start waiting behind another could be lost. The mover must no longer be falling when this
    // runs; otherwise a start could be queued again and then wiped by the final mask.
    uint32_t pending = m_moveFlags;
    if (pending & MOVEFLAG_PENDING_STOP) {
        MovementBothLogWrite("0x%016llX: Executing pending stop at (%g,%g,%g)\n", Guid(*this),
                             double(m_position.x), double(m_position.y), double(m_position.z));
        ForceStopMove();
    }
    if (pending & MOVEFLAG_PENDING_STRAFE_STOP) {
        MovementBothLogWrite("0x%016llX: Executing pending unstrafe at (%g,%g,%g)\n", Guid(*this),
                             double(m_position.x), double(m_position.y), double(m_position.z));
        ForceStopStrafe();
    }
    // Starts follow stops, so a mover that was told to stop and then to go the other way ends up
    // moving.
    if (pending & (MOVEFLAG_PENDING_FORWARD | MOVEFLAG_PENDING_BACKWARD)) {
        MovementBothLogWrite("0x%016llX: Executing pending move start at (%g,%g,%g)\n", Guid(*this),
                             double(m_position.x), double(m_position.y), double(m_position.z));
        StartMove((pending & MOVEFLAG_PENDING_FORWARD) ? 1 : 0);
    }
    if (pending & (MOVEFLAG_PENDING_STRAFE_LEFT | MOVEFLAG_PENDING_STRAFE_RIGHT)) {
        MovementBothLogWrite("0x%016llX: Executing pending strafe start at (%g,%g,%g)\n", Guid(*this),
                             double(m_position.x), double(m_position.y), double(m_position.z));
        StartStrafe((pending & MOVEFLAG_PENDING_STRAFE_LEFT) ? 1 : 0);
    }
    m_moveFlags &= ~uint32_t(0x000FC000);
    // The result holds the bits of the mask 0x100F that differ from before. A pending stop of a
    // mover running forward returns the forward bit; if a forward start followed the stop, that
    // bit is unchanged and does not show.
    return before ^ (m_moveFlags & 0x100F);
}

// ---------------------------------------------------------------------------
// Teleport, swimming, collision

void CMovementData::Teleport(const C3Vector& position, float facing) {
    C3Vector to = position;
    // An unusable target changes nothing at all, not even the transport or the motion flags.
    if (!MovePlaceUsable(to)) {
        return;
    }
    MovementClampToMap(to);
    MovementBothLogWrite("0x%016llX: Teleporting from (%g,%g,%g) (%g) to (%g,%g,%g)\n", Guid(*this),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing), double(to.x), double(to.y), double(to.z));
    m_transport = 0;
    bool wasFalling = m_moveFlags & MOVEFLAG_FALLING;
    // The new place must be stored before StopFalling and UpdateAnchors, which take their anchors
    // from m_position.
    m_position = to;
    m_facing = MoveNormalizeFacing(facing);
    m_pitch = 0.0f;
    m_moveFlags &= ~uint32_t(0xFF | MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_STRAFE_STOP |
                             MOVEFLAG_SWIMMING | MOVEFLAG_STEPPING_UP);
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    // The old fall has to end first, since OnFall at the end refuses a mover that is still
    // falling. The new fall then starts at the new height with no time fallen.
    if (wasFalling) {
        StopFalling();
    }
    UpdateAnchors();
    if (IsSplineMover()) {
        m_spline->flags |= 0x4;
    }
    OnFall();
}

void CMovementData::StopSwim() {
    MovementBothLogWrite("0x%016llX: Swim stop from (%g,%g,%g), (%g)\n", Guid(*this),
                         double(m_position.x), double(m_position.y), double(m_position.z),
                         double(m_facing));
    m_moveFlags &= ~uint32_t(MOVEFLAG_SWIMMING | MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
    m_anchorPitch = m_pitch = 0.0f;
    // The speed must be renewed before StartFalling. Once the mover falls, CalcCurrentSpeed hands
    // back the stored value, and the swim speed would last for the whole fall.
    RefreshCurrentSpeed();
    CMovementGlobals* globals = MovementGetGlobals();
    if (globals != nullptr && globals->ignoreObstacles) {
        UpdateAnchors();
    } else {
        StartFalling();
    }
}

void CMovementData::CollisionStateChanged() {
    // With collision on, a mover not on a flying path begins to fall, as nothing says there is
    // ground under it. Otherwise a fall in progress ends where it is, and what was waiting for the
    // ground is carried out at once.
    if (!(m_moveFlags & MOVEFLAG_NO_COLLISION) && !IsSplineFlyer()) {
        OnFall();
        return;
    }
    CMovementGlobals* globals = MovementGetGlobals();
    if (globals == nullptr || !globals->ignoreObstacles) {
        StopFalling();
        HandlePendingActions();
    }
    if (!(m_moveFlags & MOVEFLAG_MOTION_MASK)) {
        m_moverLink.Unlink();
    }
}

void CMovementData::JoinMovers() {
    CMovementGlobals* globals = MovementGetGlobals();
    // Safe to repeat: a mover already on the list keeps its place, and without globals nothing
    // happens.
    if (globals != nullptr && !m_moverLink.IsLinked()) {
        globals->movers.LinkNode(this, LINK_BEFORE, nullptr);
    }
}

void CMovementData::LeaveMoversAtRest() {
    // The decision rests on the flags alone, so callers must clear the motion that has ended
    // before calling this.
    if (!(m_moveFlags & MOVEFLAG_MOTION_MASK)) {
        m_moverLink.Unlink();
    }
}

// ---------------------------------------------------------------------------
// Forced changes of this client's own mover

namespace {

bool SpeedUsable(const CMovementData& m, float speed) {
    // Accepted magnitudes run from the epsilon up to 1000, with either sign. Infinity and NaN fail
    // the first test.
    if (std::isfinite(speed) && std::fabs(speed) >= kMoveSpeedEpsilon && std::fabs(speed) <= 1000.0f) {
        return true;
    }
    MovementLogWrite("0x%016llX: Ignoring a forced speed of (%g)\n", Guid(m), double(speed));
    return false;
}

bool ChangeSpeedLocal(CMovementData& m, float& dest, float value, const char* name) {
    // The value has passed SpeedUsable by now. False means the speed is practically the same and
    // the current stretch of movement is not restarted.
    if (std::fabs(value - dest) < kMoveSpeedEpsilon) {
        return false;
    }
    MovementLogWrite("0x%016llX: Changing %s from (%g) to (%g)\n", Guid(m), name, double(dest),
                     double(value));
    dest = value;
    m.m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    m.UpdateAnchors();
    return true;
}

}  // namespace

void CMovementData::OnRunSpeedChangeLocal(uint32_t time, float speed) {
    if (!SpeedUsable(*this, speed)) {
        return;
    }
    ChangeSpeedLocal(*this, m_runSpeed, speed, "run speed");
    // The event is reported even when the speed was already the requested one, as the result of
    // the change is not looked at. A rejected speed returns earlier and is not reported.
    MovementReportLocalEvent(m_owner, time, 227);
}

void CMovementData::OnSwimSpeedChangeLocal(uint32_t time, float speed) {
    if (!SpeedUsable(*this, speed)) {
        return;
    }
    ChangeSpeedLocal(*this, m_swimSpeed, speed, "swim speed");
    MovementReportLocalEvent(m_owner, time, 229);
}

void CMovementData::WalkOnWater(uint32_t /*time*/, bool on) {
    if (on) {
        m_moveFlags |= MOVEFLAG_WATER_WALK;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_WATER_WALK);
    }
}

void CMovementData::OnFeatherFallLocal(uint32_t /*time*/, bool on) {
    // Feather fall changes the terminal velocity, and the fall formula applies one limit to the
    // whole time fallen. A fall in progress is therefore restarted at the present height with no
    // time fallen, so that the new limit does not reach back to the part already covered.
    if (m_moveFlags & MOVEFLAG_FALLING) {
        MovementLogWrite("0x%016llX: %s feather fall (%g)\n", Guid(*this), on ? "setting" : "unsetting",
                         double(m_position.z));
        m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING_FAR);
        m_timeFallen = 0;
        m_fallStartElevation = m_position.z;
    }
    if (on) {
        m_moveFlags |= MOVEFLAG_FEATHER_FALL;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_FEATHER_FALL);
    }
}

void CMovementData::OnHoverLocal(uint32_t time, bool on) {
    CMovementGlobals* globals = MovementGetGlobals();
    bool ignore = globals != nullptr && globals->ignoreObstacles;
    if (on) {
        // The same conditions as in OnJump decide whether the mover hops up. If they fail, the
        // hover flag is still set and the event still reported.
        if (!ignore && !IsSplineFlyer() && !(m_moveFlags & (MOVEFLAG_HOVER | MOVEFLAG_FALLING)) &&
            (!(m_moveFlags & MOVEFLAG_SWIMMING) || CloseToWaterSurface())) {
            // As in StartJump, this has to be read before StartFalling clears the swimming flag.
            bool swimming = m_moveFlags & MOVEFLAG_SWIMMING;
            MovementLogWrite("0x%016llX: Jump started from (%g,%g,%g) (%g)\n", Guid(*this),
                             double(m_position.x), double(m_position.y), double(m_position.z),
                             double(m_facing));
            StartFalling();
            m_jumpVelocity = swimming ? -9.0967484f : -7.9555473f;
            JoinMovers();
        }
        m_moveFlags |= MOVEFLAG_HOVER;
    } else {
        OnFall();
        m_moveFlags &= ~uint32_t(MOVEFLAG_HOVER);
    }
    MovementReportLocalEvent(m_owner, time, 244);
}

/// A knockback: the mover flies along the direction and stops on landing.
void CMovementData::OnLaunchLocal(uint32_t time, const C2Vector& dir, float xySpeed, float zSpeed) {
    CMovementGlobals* globals = MovementGetGlobals();
    // An ignored knockback changes no state and is not reported.
    if ((globals != nullptr && globals->ignoreObstacles) || IsSplineFlyer() ||
        !MoveLaunchUsable(dir, xySpeed, zSpeed)) {
        MovementLogWrite("0x%016llX: Ignoring a knockback\n", Guid(*this));
        return;
    }
    Launch(dir, xySpeed, zSpeed);
    MovementReportLocalEvent(m_owner, time, 238);
}

/// A launch: the mover flies along the direction and stops on landing.
void CMovementData::Launch(const C2Vector& dir, float xySpeed, float zSpeed) {
    // Leaving the water first levels the pitch and clears the pitching bits, which StartFalling
    // alone would not do.
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        StopSwim();
    }
    // This must precede the direction and speed below, because its UpdateAnchors works out the
    // direction from the facing and would overwrite them. Once the mover falls, later anchor
    // updates leave the launch direction alone.
    StartFalling();
    float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // The direction is brought to length 1, so that xySpeed alone sets the pace: (3, 4) becomes
    // (0.6, 0.8). One too short to normalize becomes zero, and the mover goes straight up or down.
    C2Vector d = len > kMoveFacingEpsilon ? dir * (1.0f / len) : C2Vector(0.0f, 0.0f);
    m_direction2d = d;
    m_direction = C3Vector(d.x, d.y, 0.0f);
    m_currentSpeed = xySpeed;
    // As with a jump, a negative value throws the mover upward.
    m_jumpVelocity = zSpeed;
    // The forward bit marks the mover as moving during the flight, and the pending stop ends that
    // motion when HandlePendingActions runs after the landing.
    m_moveFlags |= MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STOP;
    JoinMovers();
}

bool MoveLaunchUsable(const C2Vector& dir, float xySpeed, float zSpeed) {
    // A direction of zero length passes, because Launch handles it. Both speeds may have either
    // sign but no magnitude above 1000.
    return std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(xySpeed) &&
           std::isfinite(zSpeed) && std::fabs(xySpeed) <= 1000.0f && std::fabs(zSpeed) <= 1000.0f;
}

void CMovementData::OnTeleportLocal(uint32_t /*time*/, const C3Vector& position, float facing) {
    Teleport(position, facing);
}
