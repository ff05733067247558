// The vertical side of a simulated mover: the fall model, the fall
// sub-move through the facets until the mover lands, the swim sub-move
// under the liquid surface, and the launch of a knock-back.

#include <cmath>

#include "objects/movement/MoveCollide.h"
#include "objects/movement/Movement.h"

using namespace NVeltrax;
using namespace movecollide;

namespace {

// Twice kGravity, for the v*v / 2g rise of a jump in GetDistanceFallen. The two have to change
// together, or the rise no longer matches the arc that the fall follows.
constexpr float kTwoG = 38.582207f;
constexpr float kFallenFarDrop = 0.11111111f;
constexpr uint32_t kFallenFarMs = 500;
// Shared by the fall and swim loops as the limit on passes in a row that use up almost no time, so
// that a mover wedged between facets can't keep either loop running.
constexpr uint32_t kMaxBumps = 5;

float Terminal(uint32_t flags) { return (flags & MOVEFLAG_FEATHER_FALL) ? kFeatherFallVelocity : kTerminalVelocity; }

}  // namespace

// ---------------------------------------------------------------------------
// The fall state

void CMovement::StartFalling() {
    // The jump velocity is left alone here, so a caller that wants an arc sets m_jumpVelocity
    // itself, as Launch does after this call. Time and start elevation are reset together because
    // Fall works out the height from both.
    UpdateAnchors();
    m_moveFlags = (m_moveFlags | MOVEFLAG_FALLING) & ~uint32_t(MOVEFLAG_SWIMMING);
    m_timeFallen = 0;
    m_fallStartElevation = m_position.z;
    MovementFallLogWrite("0x%016llX: Started to fall from (%g elevation)\n", MoveLogGuid(m_owner),
                         double(m_position.z));
}

void CMovement::StopFalling() {
    // A mover that isn't falling is left untouched, so a second call neither logs another landing
    // nor clears the jump velocity. m_timeFallen and m_fallStartElevation keep their values after
    // a landing.
    if (!(m_moveFlags & MOVEFLAG_FALLING)) {
        return;
    }
    MovementBothLogWrite("0x%016llX: Landed (%g)\n", MoveLogGuid(m_owner), double(m_position.z));
    m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING | MOVEFLAG_FALLING_FAR);
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    m_jumpVelocity = 0.0f;
    UpdateAnchors();
}

float CMovement::GetCurrentFallVelocity() const {
    float terminal = Terminal(m_moveFlags);
    // Velocity is positive downwards, so a jump starts negative. With -8 at the start, 500 ms
    // gives -8 + 9.65 = 1.65, already past the top of the arc. The inner clamp limits the start
    // velocity and the outer one the result, at 7 under feather fall and about 60.1 otherwise.
    return std::fmin(std::fmin(m_jumpVelocity, terminal) + kGravity * float(m_timeFallen) / 1000.0f, terminal);
}

float CMovement::CalcFallStartElevation(uint32_t ms) const {
    float terminal = Terminal(m_moveFlags);
    // Fall run backwards: it sets height to start minus drop, so adding the drop of ms
    // milliseconds to the present height gives the start that would have brought the mover here.
    return m_position.z + FallDrop(std::fmin(m_jumpVelocity, terminal), terminal, float(ms) / 1000.0f);
}

/// The height fallen below the start, with the rise of a jump added.
float CMovement::GetDistanceFallen() const {
    float d = m_fallStartElevation - m_position.z;
    // Only an upward start velocity adds a rise, and the sign has to be tested first because
    // squaring loses it. A jump at -8 rises 64 / 38.58 = 1.66, so landing at the starting height
    // counts as 1.66 fallen.
    if (m_jumpVelocity < -kEps22) {
        d += m_jumpVelocity * m_jumpVelocity / kTwoG;
    }
    return std::fmax(d, 0.0f);
}

namespace {

/// A fall without vertical velocity that lasted 500 ms, or a jump that went
/// 1/9 below its start, has become a real fall.
void ApplyFallenFar(CMovement& m) {
    // Feather fall never turns into a far fall here, and a fall already marked is skipped, so the
    // log line appears once until StopFalling clears the flag.
    if (m.m_moveFlags & (MOVEFLAG_FEATHER_FALL | MOVEFLAG_FALLING_FAR)) {
        return;
    }
    bool far = std::fabs(m.m_jumpVelocity) < kEps22 ? m.m_timeFallen >= kFallenFarMs
                                                    : m.m_fallStartElevation - m.m_position.z >= kFallenFarDrop;
    if (far) {
        m.m_moveFlags |= MOVEFLAG_FALLING_FAR;
        MovementFallLogWrite("0x%016llX: Fallen far\n", MoveLogGuid(m.m_owner));
    }
}

/// Moves and strafes asked for in the air, in the order stop, unstrafe,
/// move start, strafe start.
void RunPendingActions(CMovement& m) {
    // The requests are read from a copy, so whatever the calls below do to m_moveFlags can't
    // change which of them run. Stops come before starts, so a stop and a new move that are both
    // waiting end with the mover moving.
    uint32_t f = m.m_moveFlags;
    if (f & MOVEFLAG_PENDING_STOP) {
        MovementBothLogWrite("0x%016llX: Executing pending stop at (%g,%g,%g)\n", MoveLogGuid(m.m_owner),
                             double(m.m_position.x), double(m.m_position.y), double(m.m_position.z));
        m.ForceStopMove();
    }
    if (f & MOVEFLAG_PENDING_STRAFE_STOP) {
        MovementBothLogWrite("0x%016llX: Executing pending unstrafe at (%g,%g,%g)\n", MoveLogGuid(m.m_owner),
                             double(m.m_position.x), double(m.m_position.y), double(m.m_position.z));
        m.ForceStopStrafe();
    }
    if (f & (MOVEFLAG_PENDING_FORWARD | MOVEFLAG_PENDING_BACKWARD)) {
        MovementBothLogWrite("0x%016llX: Executing pending move start at (%g,%g,%g)\n", MoveLogGuid(m.m_owner),
                             double(m.m_position.x), double(m.m_position.y), double(m.m_position.z));
        // Forward wins if both directions are waiting, as left does for the strafes below.
        m.StartMove((f & MOVEFLAG_PENDING_FORWARD) ? 1 : 0);
    }
    if (f & (MOVEFLAG_PENDING_STRAFE_LEFT | MOVEFLAG_PENDING_STRAFE_RIGHT)) {
        MovementBothLogWrite("0x%016llX: Executing pending strafe start at (%g,%g,%g)\n", MoveLogGuid(m.m_owner),
                             double(m.m_position.x), double(m.m_position.y), double(m.m_position.z));
        m.StartStrafe((f & MOVEFLAG_PENDING_STRAFE_LEFT) ? 1 : 0);
    }
    // Cleared after all the calls, so each request runs once.
    m.m_moveFlags &= ~uint32_t(0x000FC000);
}

}  // namespace

/// The pending actions when swimming starts or collision changes; the bits
/// of 0x100F that changed.
uint32_t CMovement::HandlePendingActions() {
    uint32_t before = m_moveFlags;
    RunPendingActions(*this);
    // The exclusive or reports bits that were set as well as bits that were cleared. A bit that
    // was changed and changed back during the run doesn't show.
    return (before ^ m_moveFlags) & 0x100F;
}

// ---------------------------------------------------------------------------
// The fall sub-move

uint32_t CMovement::Fall(uint32_t time, uint32_t simTime, float distance, const C2Vector& direction) {
    // A passenger that has left its transport's inside goes on in the world
    // with the next sub-move.
    if (LeaveTransportForWorld()) {
        return 0;
    }
    if (simTime == 0) {
        return 0;
    }
    MovementFallLogWrite(
        "0x%016llX: ====| Starting new fall: from (%.7g,%.7g,%.7g), time to move (%u), time "
        "fallen so far (%d)\n",
        MoveLogGuid(m_owner), double(m_position.x), double(m_position.y), double(m_position.z), simTime,
        int(m_timeFallen));
    float terminal = Terminal(m_moveFlags);
    // The target height comes from the start of the fall and the whole time fallen, not from the
    // last step, so many short sub-moves don't add up rounding errors. With a start at 100, a
    // total drop of 5 and the mover now at 98, the target is 95 and drop is 3. While a jump still
    // rises, drop is negative and the step goes up.
    float from = (m_moveFlags & MOVEFLAG_FALLING) ? m_fallStartElevation : m_position.z;
    float target =
        from - FallDrop(std::fmin(m_jumpVelocity, terminal), terminal, float(m_timeFallen + simTime) / 1000.0f);
    float drop = m_position.z - target;
    C3Vector step(direction.x * distance, direction.y * distance, -drop);
    // Near the top of an arc the step can be almost nothing. The time still has to count, or the
    // next sub-move would compute the same tiny step again.
    if (step.Mag() < kEps22) {
        m_timeFallen += simTime;
        return simTime;
    }
    uint32_t consumed;
    if (MovementMoveFacets().facets.Count() != 0) {
        consumed = FallDown(time, simTime, drop, 1);
    } else {
        m_position += step;
        m_timeFallen += simTime;
        ApplyFallenFar(*this);
        MovementFallLogWrite("0x%016llX: No facets to obstruct, falling full distance\n", MoveLogGuid(m_owner));
        consumed = simTime;
    }
    MovementFallLogWrite("0x%016llX: ====| Fell (%u) ms to (%g,%g,%g)\n", MoveLogGuid(m_owner), consumed,
                         double(m_position.x), double(m_position.y), double(m_position.z));
    // Only a hovering mover that has landed in this sub-move is lifted. The downward probe finds
    // the room d below it, and the rise is 7 units a second up to a gap of 1. With d = 0.25, 50 ms
    // gives 0.35, while 200 ms would give 1.4 and is cut to 0.75. The rise is swept as well, so a
    // low ceiling can shorten it.
    if ((m_moveFlags & MOVEFLAG_HOVER) && !(m_moveFlags & MOVEFLAG_FALLING)) {
        uint32_t hit = MovementMoveFacets().facets.Count();
        C4Plane touching[7];
        uint32_t count = 0;
        float d = DistanceToMove(MovementMoveFacets(), C3Vector(0, 0, -1), 1.0f, &hit, touching, &count);
        if (d < 1.0f) {
            float rise = std::fmin(std::fmax(7.0f * float(simTime) / 1000.0f, 0.0f), 1.0f - d);
            m_position.z += DistanceToMove(MovementMoveFacets(), C3Vector(0, 0, 1), rise, &hit, touching, &count);
        }
    }
    m_groundNormal = C3Vector(0.0f, 0.0f, 1.0f);
    return consumed;
}

// Sweeps the step, and after each contact sweeps what is left of it plus a push, until the time is
// used up, the mover lands or the rest of the step is negligible. The result is the time consumed.
// On a landing it can be less than simTime, which leaves the remainder to the caller.
uint32_t CMovement::FallDown(uint32_t, uint32_t simTime, float drop, int commit) {
    // This has to come before the step is built, because the step takes its horizontal part from
    // the speed and m_direction2d.
    if (m_jumpVelocity != 0.0f && (m_moveFlags & 0xF) && m_currentSpeed < std::fmin(m_walkSpeed, m_runSpeed)) {
        m_moveFlags |= MOVEFLAG_SPEED_DIRTY | MOVEFLAG_AIR_MOVE_START;
        CalcDirection();
    }
    float along = float(simTime) / 1000.0f * GetCurrentSpeed();
    C3Vector step(m_direction2d.x * along, m_direction2d.y * along, -drop);
    float length = step.Mag();
    uint32_t used = 0, bumps = 0, consumed = simTime;
    bool turned = false;
    uint64_t transport = 0;
    if (length >= kEps20) {
        consumed = 0;
        for (;;) {
            MovementFallLogWrite("0x%016llX: Trying to move (%g,%g,%g) (%g distance)\n", MoveLogGuid(m_owner),
                                 double(step.x), double(step.y), double(step.z), double(length));
            // Kept before the sweep because TryFallingDown shortens step in place, while the rest
            // of the move needs the original direction.
            C3Vector dir = step / length;
            C2Vector push;
            float fraction = TryFallingDown(&step, &push, &transport);
            MovementFallLogWrite("0x%016llX: Moved (%g,%g,%g) (%g%% of intended) from (%.7g,%.7g,%.7g) to ",
                                 MoveLogGuid(m_owner), double(step.x), double(step.y), double(step.z),
                                 double(fraction * 100.0f), double(m_position.x), double(m_position.y),
                                 double(m_position.z));
            m_position += step;
            MovementFallLogWrite("(%.7g,%.7g,%.7g)\n", double(m_position.x), double(m_position.y),
                                 double(m_position.z));
            // The fraction applies to the time still left, not to the whole sub-move. With 100 ms,
            // a first fraction of 0.4 uses 40 ms and a second of 0.5 uses 30 of the remaining 60.
            uint32_t ms = uint32_t(std::lrint(float(simTime - used) * fraction));
            if (ms == 0) {
                // A pass that rounds to 0 ms is a bump. Too many in a row end the fall through
                // StopFalling, and the flag test just below then leaves the loop. Any pass that
                // uses time starts the count again at 1.
                if (++bumps > kMaxBumps) {
                    MovementFallLogWrite("0x%016llX: To many simultaneous bumps, stopping fall\n",
                                         MoveLogGuid(m_owner));
                    StopFalling();
                }
            } else {
                used += ms;
                bumps = 1;
            }
            // TryFallingDown clears the flag when it finds ground, so landing and giving up on
            // bumps both leave here with only the time used so far.
            if (!(m_moveFlags & MOVEFLAG_FALLING)) {
                consumed = used;
                break;
            }
            if (used >= simTime) {
                consumed = simTime;
                break;
            }
            // The push is purely horizontal, so the vertical part of the remaining move is kept
            // and the mover slides off the obstacle while it goes on dropping.
            step = dir * (length * (1.0f - fraction)) + C3Vector(push.x, push.y, 0.0f);
            turned = true;
            C2Vector hv(step.x, step.y);
            float hl = std::sqrt(hv.x * hv.x + hv.y * hv.y);
            if (hl >= kEps20) {
                hv = C2Vector(hv.x / hl, hv.y / hl);
                // The speed keeps only its share along the new heading, so the old m_direction2d
                // must still be in place here. At speed 7, a turn of 60 degrees leaves 3.5, and a
                // turn of 90 degrees or more leaves 0.
                m_currentSpeed = std::fmax(m_currentSpeed * (m_direction2d.x * hv.x + m_direction2d.y * hv.y), 0.0f);
            } else {
                m_currentSpeed = 0.0f;
            }
            m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
            m_direction2d = hv;
            length = step.Mag();
            if (length < kEps20) {
                consumed = simTime;
                break;
            }
        }
    }
    // Only the steps below depend on commit. Position, direction and speed have already been
    // written by the loop.
    if (!commit) {
        return consumed;
    }
    // StopFalling doesn't reset the time, so after a landing m_timeFallen includes this last
    // stretch.
    m_timeFallen += consumed;
    // Landed on a transport's deck: the mover rides it from here.
    if (transport != 0) {
        SetTransport(transport);
    }
    if (!(m_moveFlags & MOVEFLAG_FALLING)) {
        // Requests held back in the air run at the landing. This is where the pending stop set by
        // Launch ends the forward motion of a knock-back.
        RunPendingActions(*this);
        return consumed;
    }
    ApplyFallenFar(*this);
    if (turned) {
        UpdateAnchors();
    }
    return consumed;
}

// Sweeps *move from the current position, shortens it to the contact and returns the fraction
// covered, leaving it to the caller to move m_position. On a landing it calls StopFalling.
// *transport is 0 unless the mover lands on a facet that carries a guid.
float CMovement::TryFallingDown(C3Vector* move, C2Vector* push, uint64_t* transport) {
    *push = C2Vector(0.0f, 0.0f);
    float length = move->Mag();
    if (length < kEps22) {
        *transport = 0;
        return 0.0f;
    }
    CWFacetData& facets = MovementMoveFacets();
    uint32_t hit = facets.facets.Count();
    C4Plane touching[7];
    uint32_t count = 0;
    C3Vector dir = *move / length;
    float d = DistanceToMove(facets, dir, length, &hit, touching, &count);
    // The index starts at the facet count, which stands for no hit. If it is still there after the
    // sweep, *move stays whole.
    if (hit >= facets.facets.Count()) {
        *transport = 0;
        return 1.0f;
    }
    float fraction = std::fmin(std::fmax(d / length, 0.0f), 1.0f);
    *move = dir * d;
    C3Vector spot = m_position + *move;
    const CFacet& f = facets.facets[hit];
    // Landing needs a facet that is flat enough and also lies under the tip of the pyramid, which
    // is m_position. If only a sloping side brushes the rim of a flat ledge, the mover doesn't
    // land and is pushed off instead.
    if (IsWalkable(f.plane.n.z) && WalkableFacetEnclosesPoint(hit, spot)) {
        MovementFallLogWrite("0x%016llX: Found walkable surface close to apex, landing\n", MoveLogGuid(m_owner));
        StopFalling();
        *transport = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (IsPyramidFace(touching[i])) {
                *transport = facets.guids[hit];
                break;
            }
        }
        return fraction;
    }
    *transport = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A touching face whose normal points straight up is the top of the volume. The jump is
        // cut off and a new fall begins with no velocity. If the old velocity and time were kept,
        // Fall would go on following the jump's curve upwards. Returning 1 makes FallDown count
        // the whole sub-move as used.
        if (std::fabs(touching[i].n.z - 1.0f) < kEps20) {
            MovementBothLogWrite("0x%016llX: Hit ceiling (%g)\n", MoveLogGuid(m_owner), double(m_position.z));
            m_jumpVelocity = 0.0f;
            m_timeFallen = 0;
            m_fallStartElevation = m_position.z;
            m_moveFlags |= MOVEFLAG_FALLING_FAR;
            return 1.0f;
        }
    }
    if (count == 0) {
        return fraction;
    }
    *push = CalcFallObstaclePush(dir, d, length, hit, touching, count);
    MovementFallLogWrite("0x%016llX: Fall push (%g,%g) away from obstacle\n", MoveLogGuid(m_owner), double(push->x),
                         double(push->y));
    return fraction;
}

// Finds the horizontal vector that, added to the remaining move, cancels its motion into the
// normal n. With n = (0.8, 0, 0.6), a move straight down and 2 left to go, p is 2 * 0.6 = 1.2 and
// the push is 1.2 / 0.8 = 1.5 along x. The sum (1.5, 0, -2) then has no component along n.
C2Vector CMovement::CalcFallObstaclePush(const C3Vector& direction, float moved, float wanted, uint32_t facet,
                                         const C4Plane* touching, uint32_t touchingCount) {
    if (touchingCount == 0) {
        return C2Vector(0.0f, 0.0f);
    }
    const C3Vector& normal = MovementMoveFacets().facets[facet].plane.n;
    C3Vector n;
    if (normal.z > kWalkablePlayer) {
        MovementFallLogWrite("0x%016llX: Facet hit is walkable, but too far away from pyramid apex\n",
                             MoveLogGuid(m_owner));
        // A nearly level facet has almost no horizontal part in its normal, so it can't give a
        // sideways direction. The face of the volume that touched it can, and its outward normal
        // is negated to point back towards the mover.
        n = -touching[0].n;
    } else {
        MovementFallLogWrite("0x%016llX: Facet hit is too steep\n", MoveLogGuid(m_owner));
        n = GetSteepSurfacePushNormal(facet, touching, touchingCount);
    }
    C2Vector hv(n.x, n.y);
    float hl = std::sqrt(hv.x * hv.x + hv.y * hv.y);
    if (hl >= kEps22) {
        hv = C2Vector(hv.x / hl, hv.y / hl);
    }
    float p = (wanted - moved) * -C3Vector::Dot(n, direction);
    float denom = n.x * hv.x + n.y * hv.y;
    // For a vertical n, both hv and denom are close to zero. Skipping the division keeps the push
    // negligible instead of letting it blow up.
    if (std::fabs(denom) >= kEps22) {
        p /= denom;
    }
    return C2Vector(hv.x * p, hv.y * p);
}

// Picks the normal to slide along from the number of volume faces in contact: one face gives that
// face reversed, three or four meet at a corner and give the facet's normal, and two meet at an
// edge, which needs the tests below. touching must hold at least one plane, which
// CalcFallObstaclePush ensures by returning early on zero.
C3Vector CMovement::GetSteepSurfacePushNormal(uint32_t facet, const C4Plane* touching, uint32_t touchingCount) {
    const C4Plane& plane = MovementMoveFacets().facets[facet].plane;
    const C3Vector& n = plane.n;
    if (touchingCount < 2 || touchingCount > 4) {
        return -touching[0].n;
    }
    if (touchingCount >= 3) {
        return n;
    }
    // The cross product of the two face normals runs along the edge they share. If it has almost
    // no length, the faces are parallel and define no edge.
    C3Vector edge = C3Vector::Cross(touching[0].n, touching[1].n);
    float len = edge.Mag();
    if (len <= 1.1920929e-07f) {
        return -touching[0].n;
    }
    edge = edge / len;
    // If the volume's edge is level or runs parallel to the facet, the facet's own normal serves.
    if (std::fabs(edge.z) < kEps20 || std::fabs(C3Vector::Dot(edge, n)) < kEps20) {
        return n;
    }
    // For an edge that isn't upright, a facet plane through one of the volume's points means that
    // a corner made the contact, not the middle of the edge.
    if (std::fabs(edge.z - 1.0f) >= kEps20 && PlaneTouchesPyramidPoint(plane)) {
        return n;
    }
    // What remains is edge against edge. The volume's edge is cut with the facet's plane, the
    // facet edge nearest to that point is found, and the cross product of the two edges gives a
    // direction perpendicular to both.
    C3Vector x = movecollide::Intersect(plane, touching[0], touching[1]);
    C3Vector e = ClosestEdgeToLine(facet, x, edge);
    C3Vector c = C3Vector::Cross(edge, e);
    float cl = c.Mag();
    if (cl < kEps22) {
        return -touching[0].n;
    }
    c = c / cl;
    // A cross product can come out either way round, so it is turned against the outward face
    // normal and the push leads away from the obstacle.
    if (C3Vector::Dot(c, touching[0].n) > 0.0f) {
        c = -c;
    }
    return c;
}

// Tests the pyramid's tip at m_position and its four upper corners. With a radius of 0.5 the
// corners lie 0.5 out on each axis and about 0.925 up. A point within kSkin on either side of the
// plane counts as touching.
int CMovement::PlaneTouchesPyramidPoint(const C4Plane& plane) const {
    float r = m_collisionRadius, k = kPyramidSlope * r;
    const C3Vector points[5] = {m_position, m_position + C3Vector(r, r, k), m_position + C3Vector(-r, r, k),
                                m_position + C3Vector(r, -r, k), m_position + C3Vector(-r, -r, k)};
    for (const C3Vector& p : points) {
        if (std::fabs(plane.DistSigned(p)) < kSkin) {
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Swimming

uint32_t CMovement::Swim(uint32_t, uint32_t simTime, float distance, C3Vector direction) {
    if (LeaveTransportForWorld()) {
        return 0;
    }
    if (simTime == 0) {
        return 0;
    }
    if (std::fabs(distance) < kEps20) {
        return simTime;
    }
    CWFacetData& solid = MovementMoveFacets();
    CWFacetData& liquid = MovementLiquidFacets();
    float remaining = distance, used = 0.0f;
    uint32_t bumps = 0;
    bool hitSolid = false, turned = false;
    C4Plane touching[7];
    for (;;) {
        uint32_t count = 0;
        uint32_t hit = solid.facets.Count();
        float d = DistanceToMove(solid, direction, remaining, &hit, touching, &count);
        // Records which facet set the hit index belongs to, because CalcSwimObstaclePush looks the
        // facet up in that set.
        CWFacetData* list = &solid;
        if (hit >= solid.facets.Count()) {
            bool hitLiquid = false;
            // Solid facets take precedence. The liquid surface is swept only while nothing solid
            // has been hit in this sub-move.
            if (!hitSolid && liquid.facets.Count() != 0) {
                hit = liquid.facets.Count();
                d = DistanceToMove(liquid, direction, remaining, &hit, touching, &count);
                list = &liquid;
                hitLiquid = hit < liquid.facets.Count();
            }
            if (!hitLiquid) {
                m_position += direction * d;
                break;
            }
        } else {
            hitSolid = true;
        }
        m_position += direction * d;
        // Time is shared out by distance, so this must run before remaining is reduced. With 10 to
        // go, 4 covered and 100 ms left, dt is 40 ms.
        float dt = d / remaining * (float(simTime) - used);
        remaining -= d;
        // Progress of less than about 1 ms counts as a bump and isn't added to used.
        if (dt + kEps20 > 1.0f) {
            used += dt;
            bumps = 1;
        } else if (++bumps > kMaxBumps) {
            turned = true;
            break;
        }
        if (float(simTime) - used < 1.0f) {
            break;
        }
        // Removes the part of the move that goes into the facet. With (0.6, 0, -0.8), 5 left and a
        // level floor, the rest (3, 0, -4) plus a push of (0, 0, 4) becomes (3, 0, 0), so the
        // swimmer goes on along the floor for 3.
        C3Vector v = direction * remaining + CalcSwimObstaclePush(*list, direction, remaining, hit);
        turned = true;
        remaining = v.Mag();
        if (remaining < kEps20) {
            break;
        }
        direction = v / remaining;
    }
    MovementFallLogWrite("0x%016llX: ====| Swam for (%u) ms to (%.7g,%.7g,%.7g)\n", MoveLogGuid(m_owner), simTime,
                         double(m_position.x), double(m_position.y), double(m_position.z));
    if (turned) {
        UpdateAnchors();
    }
    return simTime;
}

// Unlike the fall push, this one follows the facet's normal in all three dimensions, since a
// swimmer may be turned up or down as well as sideways.
C3Vector CMovement::CalcSwimObstaclePush(const CWFacetData& facets, const C3Vector& direction, float remaining,
                                         uint32_t facet) const {
    const C3Vector& n = facets.facets[facet].plane.n;
    float p = remaining * -C3Vector::Dot(n, direction);
    return n * p;
}

// ---------------------------------------------------------------------------
// Launch

/// A knock-back: leaves the water, then jumps along the direction; the
/// forward motion stops at the landing.
void CMovement::Launch(const C2Vector& direction, float horizontalSpeed, float verticalVelocity) {
    CMovementGlobals* g = MovementGetGlobals();
    // The spline is read only after IsSplineActive has confirmed it. Infinite or NaN speeds are
    // refused because they would spread from here into the position.
    if ((g != nullptr && g->ignoreObstacles) || (IsSplineActive() && (m_spline->flags & 0x200)) ||
        !std::isfinite(horizontalSpeed) || !std::isfinite(verticalVelocity)) {
        MovementBothLogWrite("0x%016llX: launch refused\n", MoveLogGuid(m_owner));
        return;
    }
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        MovementBothLogWrite("0x%016llX: Swim stop from (%g,%g,%g), (%g)\n", MoveLogGuid(m_owner), double(m_position.x),
                             double(m_position.y), double(m_position.z), double(m_facing));
        // The pitch belongs to swimming, so its flags and both angles are cleared before the speed
        // is refreshed and the fall begins.
        m_moveFlags &= ~uint32_t(MOVEFLAG_SWIMMING | MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
        m_anchorPitch = m_pitch = 0.0f;
        RefreshCurrentSpeed();
        StartFalling();
    }
    // A mover already in the air starts a new arc from its present height. The velocity is set
    // afterwards and is negative for a launch upwards, as in a jump.
    StartFalling();
    m_direction2d = direction;
    m_direction = C3Vector(direction.x, direction.y, 0.0f);
    m_currentSpeed = horizontalSpeed;
    m_jumpVelocity = verticalVelocity;
    // The mover counts as moving forward through the air, and the pending stop waits until
    // FallDown runs the requests at the landing.
    m_moveFlags |= MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STOP;
}
