// Ground movement: the motion plotted from the anchor, its sanity check,
// the split of a move into ground, fall and swim sub-moves, and the ground
// move itself (sliding, climbing, stepping up, following the ground,
// starting falls at edges).

#include <cmath>

#include "objects/movement/MoveCollide.h"
#include "objects/movement/MoveInternal.h"
#include "objects/movement/Movement.h"

using namespace NVeltrax;
using namespace movecollide;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// Adds 1/36 of a unit to the downward ground probe, so that even a sweep that moved nothing still
// looks a little below the feet.
constexpr float kProbeExtra = 0.027777778f;
constexpr float kCos10 = 0.9848077f;
constexpr float kMovingTurnScale = 0.75f;
// Held as a square (60 * 60), so CheckInvalidMove can compare squared distances and needs a root
// only for its log text.
constexpr float kMaxSquaredSpeed = 3600.0f;
// Contacts in a row that each use up no more than about a millisecond before TraceSurface gives
// the move up; this bounds its loop in corners.
constexpr uint32_t kMaxBumps = 5;

}  // namespace

// ---------------------------------------------------------------------------
// Plotting

/// Where the mover should be after timeMoved ms from its anchor; 0 when it
/// only turns or pitches in place (or nothing moved).
int CMovement::PlotUnitMovement(uint32_t timeMoved, C3Vector* offset) {
    if (offset == nullptr || timeMoved == 0) {
        return 0;
    }
    float t = float(timeMoved) / 1000.0f;
    // One bit per kind of motion: 1 forward or backward, 2 turning, 4 strafing, 8 pitching. The
    // sum picks the curve below, so 9 is forward with pitch and 11 adds a turn.
    uint32_t shape = 0;
    bool slowed = m_moveFlags & (0xF | MOVEFLAG_FALLING);
    float turnRate = 0.0f;
    if (m_moveFlags & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT)) {
        turnRate = (m_moveFlags & MOVEFLAG_TURN_LEFT) ? m_turnRate : -m_turnRate;
        if (slowed) {
            turnRate *= kMovingTurnScale;
        }
        // fmod keeps the sign of its first argument, so a right turn past zero needs the wrap
        // below: 0.5 turned by -1 gives -0.5, stored as about 5.783. Facing is worked out from the
        // anchor, not from the last step, so rounding does not pile up over steps.
        float f = std::fmod(m_anchorFacing + turnRate * t, kTwoPi);
        if (f < 0.0f) {
            f += kTwoPi;
        }
        m_facing = f;
        MovementLogWrite("0x%016llX: Turning for %g secs, from (%g) to (%g)\n", MoveLogGuid(m_owner), double(t),
                         double(m_anchorFacing), double(m_facing));
        // A falling mover still changes its facing, but the turn does not enter the shape, so its
        // plotted path is not bent into an arc.
        if (!(m_moveFlags & MOVEFLAG_FALLING)) {
            shape |= 2;
        }
    }
    if (m_moveFlags & (MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN)) {
        float rate = (m_moveFlags & MOVEFLAG_PITCH_UP) ? m_turnRate : -m_turnRate;
        if (slowed) {
            rate *= kMovingTurnScale;
        }
        // Pitch stops at straight up or straight down instead of wrapping as the facing does.
        m_pitch = std::fmin(std::fmax(m_anchorPitch + rate * t, -kHalfPi), kHalfPi);
        MovementLogWrite("0x%016llX: Pitching for %g secs, from (%g) to (%g)\n", MoveLogGuid(m_owner), double(t),
                         double(m_anchorPitch), double(m_pitch));
        shape |= 8;
    }
    if (m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) {
        shape |= 1;
    }
    if (m_moveFlags & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) {
        shape |= 4;
    }
    MovementLogWrite("0x%016llX: Plotting move for %u ms\n", MoveLogGuid(m_owner), timeMoved);
    // Shape 0 returns 1 with the offset unwritten, so the caller has to zero it first, as
    // ApplyMovement does. A mover that falls without moving keys comes this way and still has its
    // step simulated. Turning or pitching in place returns 0, which ends the step before any
    // collision work.
    switch (shape) {
        case 0: return 1;
        case 2:
        case 8:
        case 10: return 0;
        default: break;
    }
    // A swimmer pitching while it moves follows a vertical circle, and a
    // spiral when it also turns.
    if (shape == 9 || shape == 13) {
        PlotVertCircularPosition(t, *offset);
        return 1;
    }
    if (shape == 11 || shape == 15) {
        PlotSpiralPosition(t, *offset);
        return 1;
    }
    float speed = GetCurrentSpeed();
    // The arc divides by the turn rate, so a rate near zero is plotted as a straight line.
    bool arc = (shape & 2) && std::fabs(turnRate) >= kEps22;
    if (!arc) {
        *offset = m_direction * (t * speed);
        MovementLogWrite("0x%016llX: Want to move (%g,%g,%g) straight for %g secs\n", MoveLogGuid(m_owner),
                         double(offset->x), double(offset->y), double(offset->z), double(t));
        return 1;
    }
    // The radius carries the sign of the turn, which puts the circle's centre on the left or the
    // right. With speed 7, rate 2 and 0.5 s, the radius is 3.5 and theta is 1: a level mover
    // heading along +x goes about 2.945 ahead and 1.609 to the left. With rate -2 the sideways
    // part becomes -1.609.
    float radius = speed / turnRate;
    float theta = turnRate * t;
    float a = radius * (1.0f - std::cos(theta));
    float rs = radius * std::sin(theta);
    float dx = m_direction2d.x, dy = m_direction2d.y;
    *offset = C3Vector(m_cosPitch * (rs * dx - a * dy), m_cosPitch * (rs * dy + a * dx), t * m_sinPitch * speed);
    MovementLogWrite("0x%016llX: Want to move (%g,%g,%g) arcing for %g secs\n", MoveLogGuid(m_owner),
                     double(offset->x), double(offset->y), double(offset->z), double(t));
    return 1;
}

/// A plotted move faster than 60 units per second (or any distance in no
/// time) is not taken: the mover is put back on the map where it is.
int CMovement::CheckInvalidMove(const C3Vector& offset, uint32_t time) {
    if (IsSplineActive()) {
        return 1;
    }
    // The distance tested is what is still to be covered from the present position, not the whole
    // offset from the anchor. Out of the water only its horizontal part counts, because
    // RequestMove drops the height there too.
    C3Vector request = m_anchorPosition + offset - m_position;
    float q = (m_moveFlags & MOVEFLAG_SWIMMING) ? request.SquaredMag() : request.x * request.x + request.y * request.y;
    // Tested first, because a value that is not a number fails each comparison below and would end
    // up in the log as a speed.
    if (!std::isfinite(q)) {
        MovementFixOutOfBoundsUnit(m_owner);
        return 0;
    }
    if (time == 0) {
        if (q < kEps20) {
            return 1;
        }
        MovementBothLogWrite(
            "0x%016llX: Tried moving bogus distance (%g) in zero time, from (%g,%g,%g), "
            "teleporting\n",
            MoveLogGuid(m_owner), double(std::sqrt(q)), double(m_position.x), double(m_position.y),
            double(m_position.z));
        MovementFixOutOfBoundsUnit(m_owner);
        return 0;
    }
    float s = float(time) / 1000.0f;
    // The limit itself passes: 30 units in 0.5 s gives 900 / 0.25 = 3600 and is taken, while 31
    // units gives 3844 and is refused. A refusal returns 0, and ApplyMovement then leaves the step
    // without moving.
    if (q / (s * s) <= kMaxSquaredSpeed) {
        return 1;
    }
    MovementBothLogWrite("0x%016llX: Tried moving bogus speed (%g), from (%g,%g,%g), teleporting\n",
                         MoveLogGuid(m_owner), double(std::sqrt(q) / s), double(m_position.x), double(m_position.y),
                         double(m_position.z));
    MovementFixOutOfBoundsUnit(m_owner);
    return 0;
}

// Turns an offset from the anchor into a new position. Movers that do not collide are placed
// directly; for the others the offset becomes a displacement from where they stand and goes to
// CollideRequestMove.
void CMovement::RequestMove(uint32_t simTime, const C3Vector& offset) {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return;
    }
    if (g->ignoreObstacles) {
        m_position = m_anchorPosition + offset;
        return;
    }
    if ((m_moveFlags & MOVEFLAG_NO_COLLISION) || IsBankingSpline()) {
        m_position = m_anchorPosition + offset;
        if (m_jumpVelocity != 0.0f) {
            m_timeFallen += simTime;
            // A negative m_jumpVelocity points up, so the minus sign makes the rise positive. At
            // -8 the mover has risen 1 unit after 250 ms; past that the rise is held at 1 and the
            // fall is ended.
            float rise = -m_jumpVelocity * 0.5f * float(m_timeFallen) / 1000.0f;
            if (rise > 1.0f) {
                rise = 1.0f;
                StopFalling();
            }
            m_position.z = m_fallStartElevation + rise;
        }
        return;
    }
    C3Vector request = m_anchorPosition + offset - m_position;
    if (!(m_moveFlags & MOVEFLAG_SWIMMING)) {
        // The plot's height is dropped out of the water: ground following and the fall code set
        // the height there.
        request.z = 0.0f;
    }
    CollideRequestMove(g->lastUpdateTime, simTime, request);
}

/// The move as sub-moves, each a swim, a fall or a ground move by the state
/// it starts in.
void CMovement::CollideRequestMove(uint32_t time, uint32_t elapsed, const C3Vector& request) {
    if (MoveLogging()) {
        MovementFallLogWrite(
            "0x%016llX: ****| Received new move request: elapsed (%u), requested vector "
            "(%g,%g,%g)\n",
            MoveLogGuid(m_owner), elapsed, double(request.x), double(request.y), double(request.z));
    }
    // Leaves before the division by elapsed below.
    if (elapsed == 0) {
        return;
    }
    float length = request.Mag();
    if (MoveLogging() && !(m_moveFlags & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT))) {
        MovementFallLogWrite("0x%016llX: requested move (%g), should be (%g) for (%u ms)\n", MoveLogGuid(m_owner),
                             double(length), double(GetCurrentSpeed() * float(elapsed) / 1000.0f), elapsed);
    }
    // A request of almost no length cannot be normalized and gets straight down instead. Its
    // horizontal part is then zero, so a fall or a ground move gets no sideways direction.
    C3Vector direction = std::fabs(length) < kEps20 ? C3Vector(0.0f, 0.0f, -1.0f) : request / length;
    float speed = length / (float(elapsed) / 1000.0f);
    uint32_t used = 0;
    // Each round handles the time that is left and takes its distance in proportion. If a request
    // of 0.7 units in 100 ms has used 60 ms, the next round gets 40 ms and 0.28 units. A sub-move
    // may use 0 ms, but then it must have changed the state, or the loop would repeat the same
    // choice.
    while (used < elapsed) {
        uint32_t remaining = elapsed - used;
        float distance = float(remaining) / 1000.0f * speed;
        // Run again for each sub-move, since the position and the state may have changed. When it
        // fails, the rest of the time is dropped.
        if (!GetMoveFacets(distance, time + used, remaining, direction)) {
            break;
        }
        if (MoveLogging()) {
            MovementFallLogWrite("0x%016llX: lastUpdateTime (0x%08X), timeUsed (%d)\n", MoveLogGuid(m_owner), time,
                                 int(used));
        }
        uint32_t consumed;
        // Swimming is tested before falling, so a mover with both flags swims.
        if (m_moveFlags & MOVEFLAG_SWIMMING) {
            consumed = Swim(time + used, remaining, distance, direction);
        } else if (m_moveFlags & MOVEFLAG_FALLING) {
            consumed = Fall(time + used, remaining, distance, C2Vector(direction.x, direction.y));
        } else {
            consumed = TraceSurface(time + used, remaining, distance, C2Vector(direction.x, direction.y));
        }
        if (MoveLogging()) {
            MovementFallLogWrite("0x%016llX: move consumed (%d) ms\n", MoveLogGuid(m_owner), int(consumed));
        }
        used += consumed;
    }
    // Runs after the last sub-move, because it reads the final position and the current facet set.
    SetOrientation();
    if (MoveLogging()) {
        MovementFallLogWrite("0x%016llX: ****| Completed move request\n", MoveLogGuid(m_owner));
    }
}

// ---------------------------------------------------------------------------
// The ground move

namespace {

enum FacetClass { CLASS_WALKABLE, CLASS_BLOCKING };

/// The class of a facet hit on the ground; clears the step-up state where
/// the rules say.
FacetClass Classify(CMovement& m, float nz) {
    if (m.IsWalkable(nz)) {
        m.m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
        return CLASS_WALKABLE;
    }
    if (nz >= 0.0f) {
        // While stepping up, a face too steep to walk on counts as walkable, so the mover is
        // pushed up along it and not out from it.
        return (m.m_moveFlags & MOVEFLAG_STEPPING_UP) ? CLASS_WALKABLE : CLASS_BLOCKING;
    }
    m.m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
    // An overhang ends the step-up. One that is nearly level counts as walkable, and since its
    // normal points down, the vertical push comes out negative and slides the mover under it.
    return -nz > kWalkablePlayer ? CLASS_WALKABLE : CLASS_BLOCKING;
}

/// The free distance of a sweep of the volume.
float Sweep(const CMovement& m, const C3Vector& dir, float distance, uint32_t* hit, C4Plane* touching,
            uint32_t* count) {
    // The hit index starts as the facet count, which stands for "nothing hit"; Hit tests for
    // exactly that.
    CWFacetData& facets = MovementMoveFacets();
    *hit = facets.facets.Count();
    return m.DistanceToMove(facets, dir, distance, hit, touching, count);
}

bool Hit(uint32_t hit) { return hit < MovementMoveFacets().facets.Count(); }

// Valid only after Hit has said yes for the same index, since the "nothing hit" value lies one
// past the end.
const CFacet& Facet(uint32_t hit) { return MovementMoveFacets().facets[hit]; }

}  // namespace

// Sweeps along the heading and, at each contact, bends the rest of the move along the facet or
// tries a step-up. Once a sweep runs free it drops the mover to the ground. The answer is simTime,
// even when the move stopped early, or 0 when there are no facets at all.
uint32_t CMovement::TraceSurface(uint32_t, uint32_t simTime, float distance, const C2Vector& direction) {
    // A mover with no distance to cover uses up its time here, with no ground probe and so no
    // fall.
    if (std::fabs(distance) < kEps20) {
        return simTime;
    }
    if (MovementMoveFacets().facets.Count() == 0) {
        // Nothing is around to stand on. No time is used, so CollideRequestMove chooses the
        // sub-move again by the new state.
        StartFalling();
        return 0;
    }
    if (MoveLogging()) {
        MovementFallLogWrite(
            "0x%016llX: ====| Starting new move: from (%.7g,%.7g,%.7g), want to move (%g) in (%g,%g) "
            "direction, for (%u) ms\n",
            MoveLogGuid(m_owner), double(m_position.x), double(m_position.y), double(m_position.z), double(distance),
            double(direction.x), double(direction.y), simTime);
    }
    const C3Vector start = m_position;
    C3Vector dir(direction.x, direction.y, 0.0f);
    float remaining = distance, used = 0.0f;
    uint32_t bumps = 0, hit = 0, count = 0;
    bool blocked = false, fall = false, freeMove = false;
    C4Plane touching[7];
    bool hover = m_moveFlags & MOVEFLAG_HOVER;
    for (;;) {
        float moved = Sweep(*this, dir, remaining, &hit, touching, &count);
        m_position += dir * moved;
        if (MoveLogging()) {
            MovementFallLogWrite(
                "0x%016llX: Wanted to move (%g) in (%g,%g,%g) direction, actually moved (%g) to (%g,%g,%g)\n",
                MoveLogGuid(m_owner), double(remaining), double(dir.x), double(dir.y), double(dir.z), double(moved),
                double(m_position.x), double(m_position.y), double(m_position.z));
        }
        if (!Hit(hit)) {
            // The probe grows with the distance just moved, so a mover going downhill still meets
            // the slope. Hovering adds the unit it floats above the ground, and stepping up adds
            // the height it may have been lifted.
            float probe = moved * kPyramidSlope + kProbeExtra + (hover ? 1.0f : 0.0f) +
                          ((m_moveFlags & MOVEFLAG_STEPPING_UP) ? m_collisionScale : 0.0f);
            uint32_t downCount = 0;
            float down = Sweep(*this, C3Vector(0.0f, 0.0f, -1.0f), probe, &hit, touching, &downCount);
            // The transport test further down reads touching together with count, so both must
            // come from this sweep.
            count = downCount;
            if (Hit(hit) && Facet(hit).plane.n.z > kWalkablePlayer) {
                m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
            }
            freeMove = !Hit(hit);
            if (hover) {
                // A hovering mover stays one unit up: ground found 1.5 below lowers it by 0.5, and
                // ground nearer than 1 does not lower it.
                down = std::fmax(down - 1.0f, 0.0f);
            }
            m_position.z -= down;
            if (MoveLogging()) {
                MovementFallLogWrite("0x%016llX: Moved (%g) to touch ground at (%g,%g,%g)\n", MoveLogGuid(m_owner),
                                     double(down), double(m_position.x), double(m_position.y), double(m_position.z));
            }
            break;
        }
        // Time goes with the share of the distance covered: 0.35 of 0.7 units with 100 ms left
        // costs 50 ms. It must be computed before the distance is reduced on the next line.
        float dt = moved / remaining * (float(simTime) - used);
        remaining -= moved;
        // A contact that took about a millisecond or more starts the count again; only contacts
        // with almost no progress add up.
        if (dt + kEps20 > 1.0f) {
            bumps = 1;
        } else if (++bumps > kMaxBumps) {
            MovementFallLogWrite("0x%016llX: Too many simultaneous bumps, stopping move\n", MoveLogGuid(m_owner));
            blocked = true;
            break;
        }
        used += dt;
        if (float(simTime) - used < 1.0f) {
            MovementFallLogWrite("0x%016llX: consumed sufficient time, stopping move\n", MoveLogGuid(m_owner));
            break;
        }
        C3Vector push;
        if (Classify(*this, Facet(hit).plane.n.z) == CLASS_WALKABLE) {
            push = CalcRunWalkWalkableObstaclePush(dir, remaining, hit);
        } else {
            // Stays set even when the step-up succeeds, so any meeting with a blocking facet makes
            // the mover take new anchors at the end.
            blocked = true;
            if (AttemptStepUp(direction)) {
                continue;
            }
            push = CalcRunWalkBlockingObstaclePush(dir, remaining, hit);
        }
        // The push cancels the part of the move that runs into the facet, so the new direction
        // lies along it. The length may grow or shrink, but the same time is left for it. Walking
        // 0.5 straight into a vertical wall leaves a zero vector and stops the move below.
        C3Vector v = dir * remaining + push;
        remaining = v.Mag();
        if (remaining < kEps22) {
            MovementFallLogWrite("0x%016llX: Unable to bump free of obstacles, stopping move\n", MoveLogGuid(m_owner));
            blocked = true;
            break;
        }
        dir = v / remaining;
        if ((m_moveFlags & MOVEFLAG_STEPPING_UP) && !IsWalkable(Facet(hit).plane.n.z) && v.z > kEps20 &&
            m_position.z + v.z > m_stepUpStartElevation + m_collisionScale) {
            // Shortens the climb to end at the step's top. Starting at 10 with m_collisionScale 2,
            // a mover at 11.5 that would rise 1 more keeps half the move. At the top nothing is
            // left, so the step is cancelled and a fall begins.
            remaining *= (m_stepUpStartElevation + m_collisionScale - m_position.z) / v.z;
            if (std::fabs(remaining) < kEps20) {
                MovementFallLogWrite("0x%016llX: Failed to reach walkable surface, cancelling step up\n",
                                     MoveLogGuid(m_owner));
                fall = true;
                m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
                break;
            }
        }
    }
    if (MoveLogging()) {
        MovementFallLogWrite("0x%016llX: ====| Moved (%g) ms, (%g,%g,%g) to (%g,%g,%g)\n", MoveLogGuid(m_owner),
                             double(used), double(start.x), double(start.y), double(start.z), double(m_position.x),
                             double(m_position.y), double(m_position.z));
    }
    if (freeMove || fall) {
        StartFalling();
        // The whole slice counts as used; the fall itself is simulated from the next step on.
        return simTime;
    }
    // The transport underfoot: a walkable facet of a game object under the
    // pyramid's apex, met by a pyramid face in the last sweep. Anything else
    // leaves the transport once the mover is no longer inside it.
    uint64_t underfoot = 0;
    // Hit has to come first, since Facet may not be read without it. The index is also checked
    // against the GUID list, whose length is checked apart from the facets'.
    if (Hit(hit) && hit < MovementMoveFacets().guids.Count() && IsWalkable(Facet(hit).plane.n.z) &&
        WalkableFacetEnclosesPoint(hit, m_position)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (IsPyramidFace(touching[i])) {
                underfoot = MovementMoveFacets().guids[hit];
                break;
            }
        }
    }
    if (blocked) {
        // The move did not reach its plotted place, so the plot starts again from where the mover
        // is.
        UpdateAnchors();
    } else if (hover) {
        // Lifts a hovering mover towards one unit of clearance at 7 units per second: with 0.6
        // below it and 100 ms, it rises 0.4, not 0.7. The upward sweep keeps it under a ceiling.
        // These sweeps overwrite hit and touching, which is why the transport was settled before.
        uint32_t c2 = 0;
        float d = Sweep(*this, C3Vector(0.0f, 0.0f, -1.0f), 1.0f, &hit, touching, &c2);
        if (d < 1.0f) {
            float rise = std::fmin(std::fmax(7.0f * float(simTime) / 1000.0f, 0.0f), 1.0f - d);
            m_position.z += Sweep(*this, C3Vector(0.0f, 0.0f, 1.0f), rise, &hit, touching, &c2);
        }
    }
    SetTransport(underfoot);
    return simTime;
}

// Redirects by height alone, so the horizontal part of the move is kept. For a normal (-0.6, 0,
// 0.8) and 1 unit along +x, p is 0.6 / 0.8 = 0.75, and (1, 0, 0.75) lies in the slope.
C3Vector CMovement::CalcRunWalkWalkableObstaclePush(const C3Vector& dir, float remaining, uint32_t facet) const {
    const C3Vector& n = Facet(facet).plane.n;
    float p = remaining * -C3Vector::Dot(n, dir);
    if (std::fabs(n.z) >= kEps22) {
        p /= n.z;
    }
    // Dividing by a small n.z gives a very large push on nearly upright faces, which do come here
    // during a step-up; the limit holds it to m_collisionScale either way.
    p = std::fmin(std::fmax(p, -m_collisionScale), m_collisionScale);
    MovementFallLogWrite("0x%016llX: Pushing (%g) up to redirect off of walkable slope\n", MoveLogGuid(m_owner),
                         double(p));
    return C3Vector(0.0f, 0.0f, p);
}

// Redirects sideways only, so a steep face gives no height. For a wall with normal (-1, 0, 0) and
// 1 unit along (0.6, 0.8), the push is (-0.6, 0) and the mover slides 0.8 along the wall.
C3Vector CMovement::CalcRunWalkBlockingObstaclePush(const C3Vector& dir, float remaining, uint32_t facet) const {
    const C3Vector& n = Facet(facet).plane.n;
    float hx = n.x, hy = n.y;
    float hl = std::sqrt(hx * hx + hy * hy);
    if (hl >= kEps22) {
        hx /= hl;
        hy /= hl;
    }
    float p = remaining * -C3Vector::Dot(n, dir);
    float denom = n.x * hx + n.y * hy;
    if (std::fabs(denom) >= kEps22) {
        p /= denom;
    }
    MovementFallLogWrite("0x%016llX: Pushing (%g) out along (%g,%g) to redirect off of unwalkable slope\n",
                         MoveLogGuid(m_owner), double(p), double(hx), double(hy));
    return C3Vector(hx * p, hy * p, 0.0f);
}

/// Lifts the mover over a ledge no higher than its step height when there
/// is room ahead up there.
int CMovement::AttemptStepUp(const C2Vector& direction) {
    // One step at a time: until the flag is cleared, a second ledge cannot add to the height
    // already gained.
    if (m_moveFlags & MOVEFLAG_STEPPING_UP) {
        return 0;
    }
    C3Vector start = m_position;
    MovementFallLogWrite("0x%016llX: Attempting step up\n", MoveLogGuid(m_owner));
    float reach = std::fmax(m_collisionRadius + kSkin, m_collisionScale * kTan50);
    C4Plane touching[7];
    uint32_t count = 0, hit = 0;
    float up = Sweep(*this, C3Vector(0.0f, 0.0f, 1.0f), m_collisionScale, &hit, touching, &count);
    m_position.z += up;
    C3Vector ahead3(direction.x, direction.y, 0.0f);
    uint32_t hit2 = 0;
    float ahead = Sweep(*this, ahead3, reach, &hit2, touching, &count);
    m_position += ahead3 * ahead;
    // When the raised sweep meets a walkable slope before its full reach, it is bent up that slope
    // once, and the gains are added to ahead and up.
    if (std::fabs(reach - ahead) >= kEps20 && Hit(hit2) && Classify(*this, Facet(hit2).plane.n.z) == CLASS_WALKABLE) {
        C3Vector push = CalcRunWalkWalkableObstaclePush(ahead3, reach - ahead, hit2);
        C3Vector v = ahead3 * (reach - ahead) + push;
        float vl = v.Mag();
        if (vl >= kEps22) {
            float free = Sweep(*this, v / vl, vl, &hit2, touching, &count);
            C3Vector w = v / vl * free;
            m_position += w;
            ahead += std::sqrt(w.x * w.x + w.y * w.y);
            up += w.z;
        }
    }
    // Getting no further than the mover's own radius before a hit means there is no room on top.
    bool refuse = Hit(hit2) && ahead <= m_collisionRadius;
    if (!refuse) {
        uint32_t hit3 = 0;
        m_position.z -= Sweep(*this, C3Vector(0.0f, 0.0f, -1.0f), up, &hit3, touching, &count);
        // Coming down on a face too steep to stand on is accepted only if a fall from there would
        // carry the mover past it.
        if (Hit(hit3) && Facet(hit3).plane.n.z <= kWalkablePlayer) {
            refuse = !WillPassObstacle(start);
        }
    }
    if (refuse) {
        MovementFallLogWrite("0x%016llX: Step up not allowed\n", MoveLogGuid(m_owner));
        m_position = start;
        return 0;
    }
    // Only the height is kept. TraceSurface makes the forward part itself with its remaining
    // distance, so the trial gives no free ground.
    m_position = C3Vector(start.x, start.y, start.z + up);
    m_moveFlags |= MOVEFLAG_STEPPING_UP;
    m_stepUpStartElevation = start.z;
    MovementFallLogWrite("0x%016llX: Stepping up (%g,%g,%g) high over obstacle to (%g,%g,%g)\n",
                         MoveLogGuid(m_owner), double(direction.x * ahead), double(direction.y * ahead), double(up),
                         double(m_position.x), double(m_position.y), double(m_position.z));
    return 1;
}

/// Half a second of falling from here carries the mover at least its
/// radius onward in its heading.
int CMovement::WillPassObstacle(const C3Vector& startPosition) {
    // The trial fall really moves the mover and changes its state. The heading is put back before
    // the test below reads it, and AttemptStepUp sets the position afterwards.
    C2Vector saved = m_direction2d;
    float terminal = kTerminalVelocity;
    float drop = FallDrop(std::fmin(m_jumpVelocity, terminal), terminal, 0.5f);
    StartFalling();
    FallDown(0, 500, drop, 0);
    m_direction2d = saved;
    StopFalling();
    float mx = m_position.x - startPosition.x, my = m_position.y - startPosition.y;
    float ml = std::sqrt(mx * mx + my * my);
    // The length is tested first, which also guards the division for a positive radius. With
    // heading (1, 0), a move of (0.5, 0.05) has cosine 0.995 and passes; (0.5, 0.1) has 0.981,
    // more than 10 degrees off, and fails.
    return ml >= m_collisionRadius && (mx / ml * m_direction2d.x + my / ml * m_direction2d.y) > kCos10;
}

/// The ground normal: the mean normal of the upward facets inside the
/// mover's box.
void CMovement::SetOrientation() {
    const C3Vector& p = m_position;
    float r = m_collisionRadius, h = m_collisionHeight;
    // The bottom and top first: they are the planes that most often leave
    // nothing of a facet, and whether anything is left does not depend on
    // the order.
    const C4Plane box[6] = {C4Plane(C3Vector(0, 0, -1), p.z),     C4Plane(C3Vector(0, 0, 1), -p.z - h),
                            C4Plane(C3Vector(1, 0, 0), -p.x - r), C4Plane(C3Vector(-1, 0, 0), p.x - r),
                            C4Plane(C3Vector(0, 1, 0), -p.y - r), C4Plane(C3Vector(0, -1, 0), p.y - r)};
    const CAaBox boxBounds(C3Vector(p.x - r, p.y - r, p.z), C3Vector(p.x + r, p.y + r, p.z + h));
    CWFacetData& facets = MovementMoveFacets();
    C3Vector sum(0.0f, 0.0f, 0.0f);
    uint32_t counted = 0;
    CClippedTriangle work[2];
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        const CFacet& f = facets.facets[i];
        // Leaves out facets that face down or lie within one degree of upright, so walls do not
        // tilt the result.
        if (f.plane.n.z <= 0.017452406f) {
            continue;
        }
        // A facet wholly beside the box cannot survive its clipping.
        if (!FacetMeetsBox(f, boxBounds, kSkin)) {
            continue;
        }
        // Any remaining piece counts the facet in full: the mean is not weighted by area, so a
        // sliver inside the box weighs as much as a large floor.
        if (ClipFacetByPlanes(f, box, 6, work) != nullptr) {
            sum += f.plane.n;
            ++counted;
        }
    }
    // With nothing underfoot the normal is straight up, and the zero sum is not normalized.
    if (counted == 0) {
        m_groundNormal = C3Vector(0.0f, 0.0f, 1.0f);
        return;
    }
    sum.Normalize();
    m_groundNormal = sum;
}
