// Facing and tracking: the smoothed facing of the units this client does
// not move, and the one tracker that turns the active mover toward a target
// and walks it there (follow, combat, a ground spot, an NPC, a corpse, a
// spell's object or place, a game object), with the actions it leaves for
// the modules above when it arrives.

#include <cmath>

#include "events/Events.h"
#include "objects/movement/MoveShared.h"
#include "objects/gameobj/GameObj.h"
#include "objects/GameUI.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

constexpr float kPi = 3.1415927f;
// Records that the mover was running, not walking, when the track began, so that ending the track
// can put that mode back.
constexpr uint32_t kTrackRan = 0x1;
constexpr uint32_t kTrackBusy = 0x2;
constexpr float kInteractReachSq = 30.8642f;
constexpr uint32_t ERR_AUTOFOLLOW_TOO_FAR = 283;
constexpr uint32_t ERR_TOOBUSYTOFOLLOW = 297;
constexpr uint32_t kEventAutofollowBegin = 339;
constexpr uint32_t kEventAutofollowEnd = 340;
constexpr uint32_t kStandSleep = 3;

// One tracker serves the whole client. The fields above the pending ones describe the running
// track. The pending ones hold work left by an arrival, and they outlive the track because
// ClearTrackingTarget does not touch them.
struct Tracker {
    int32_t type = CGUnit_C::TRACK_NONE;
    uint64_t guid = 0;
    uint64_t item = 0;
    int32_t spell = 0;
    float range = 0.0f;
    C3Vector pos;
    uint32_t turnTime = 0;
    C3Vector lastPos;
    uint32_t flags = 0;
    // The time before which a new moving track is refused. Zero means no lockout, so a computed
    // time must not be zero.
    uint32_t nextTime = 0;
    // What arrival left to do.
    uint64_t pendingLoot = 0;
    uint64_t pendingCastTarget = 0;
    uint64_t pendingCastItem = 0;
    int32_t pendingCastSpell = 0;
    int32_t pendingTrackSpell = 0;
    uint64_t pendingGameObject = 0;
};
Tracker s_track;

bool KindMoves(int32_t kind) { return kind >= CGUnit_C::TRACK_FOLLOW && kind <= CGUnit_C::TRACK_GAMEOBJECT; }

bool KindStuckCheck(int32_t kind) { return kind >= CGUnit_C::TRACK_COMBAT && kind <= CGUnit_C::TRACK_GAMEOBJECT; }

// The distance at which a moving track is given up. ValidateTrackingTarget tests it on each step,
// so a follow ends once its target is 30 yards away or more.
float KindRange(int32_t kind) {
    switch (kind) {
        case CGUnit_C::TRACK_FOLLOW: return 30.0f;
        case CGUnit_C::TRACK_POSITION: return 2000.0f;
        default: return 80.0f;
    }
}

CGObject_C* ObjectOf(uint64_t guid) { return guid != 0 ? OBJECT_PTR(guid) : nullptr; }

bool Alive(const CGUnit_C* u) { return int32_t(u->GetUnitField(UNIT_FIELD_HEALTH)) > 0; }

// The squared distance at which the mover has arrived: a fight and a
// corpse are reached at the player's own combat and loot reach to them.
float KindReachSq(int32_t kind) {
    switch (kind) {
        // These are squared distances: 9.0 stops a follow at 3 yards, and the 0.25 of a ground
        // spot stops at half a yard.
        case CGUnit_C::TRACK_FOLLOW: return 9.0f;
        case CGUnit_C::TRACK_COMBAT:
        case CGUnit_C::TRACK_LOOT: {
            const CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer());
            // Without a player object the reach is zero, so only an exact match of places counts
            // as arrival.
            return player != nullptr ? player->PlayerReachSq(kind == CGUnit_C::TRACK_LOOT, s_track.guid) : 0.0f;
        }
        case CGUnit_C::TRACK_POSITION: return 0.25f;
        case CGUnit_C::TRACK_INTERACT: return kInteractReachSq;
        default: {
            // Stops a tenth inside the given range, so the mover does not halt on its very edge. A
            // range of 30 gives 27, squared 729.
            float r = 0.9f * s_track.range;
            return r * r;
        }
    }
}

// Runs a movement hook of the tracker itself, which must not end the tracking.
template <class F>
void Busy(F f) {
    s_track.flags |= kTrackBusy;
    f();
    s_track.flags &= ~kTrackBusy;
}

// The tracker's own turn of the mover; a sleeping mover stands up for it.
void TurnMover(CGUnit_C& unit, uint32_t now, float facing) {
    Busy([&] {
        unit.OnMovementInitiated(true, true);
        unit.m_move.OnSetFacingLocal(now, facing);
        if (unit.GetStandState() == kStandSleep) {
            unit.ChangeStandState(0);
        }
    });
}

// The signed difference keeps the test right when the millisecond clock wraps. With now at
// 0xFFFFFFF0 and a lockout of 50 ms, nextTime is 0x22 and the difference is -50, still locked.
bool LockedOut(uint32_t now) { return s_track.nextTime != 0 && int32_t(now - s_track.nextTime) < 0; }

float SquaredDistance(const C3Vector& a, const C3Vector& b) { return (a - b).SquaredMag(); }

// The shared start of a new track: the run or walk of a track that runs is
// kept, the old track ends, a goal beyond the reach is refused with its error,
// and the new track starts from here and now.
bool StartTrack(CGUnit_C& unit, uint32_t now, const C3Vector& goal, float reach) {
    // Must be read before the old track ends, because ClearTrackingTarget zeroes the flags. For a
    // running track the stored bit is used instead of the mover's present mode.
    const bool run =
        unit.IsAutoTracking() ? (s_track.flags & kTrackRan) != 0 : !(unit.m_move.m_moveFlags & MOVEFLAG_WALK_MODE);
    unit.ClearTrackingTarget(false, true);
    // The old track is already gone at this point, so a refused goal leaves the unit with no track
    // at all.
    if (SquaredDistance(unit.GetPosition(), goal) > reach * reach) {
        GameUIDisplayError(ERR_AUTOFOLLOW_TOO_FAR);
        return false;
    }
    // Callers fill in the guid, place, spell, range and type only after this returns true. Until
    // the type is set, the step code sees no track.
    s_track.turnTime = now;
    s_track.lastPos = unit.GetPosition();
    s_track.flags = run ? kTrackRan : 0;
    return true;
}

}  // namespace

int32_t CGUnit_C::TrackType() { return s_track.type; }

C3Vector CGUnit_C::TrackPosition() { return s_track.pos; }

bool CGUnit_C::TrackerBusy() { return s_track.flags & kTrackBusy; }

// Drops the pending arrival work and the lockout along with the track. It does not stop the mover
// or signal the end of a follow.
void CGUnit_C::ResetTracker() { s_track = Tracker(); }

int32_t CGUnit_C::TrackSpell() { return s_track.spell; }

// Zeroing the spell is enough to cancel the cast, since HandlePendingTrackEvents looks at the
// stored item and target only when the spell is not zero.
void CGUnit_C::ClearPendingTrackCast() { s_track.pendingCastSpell = 0; }

bool CGUnit_C::CanAutoInteract() {
    // Looked up on each call, so a changed setting counts at once. A variable that does not exist
    // counts as off.
    CVar* v = CVar::Lookup("AutoInteract");
    return v != nullptr && v->GetInt() != 0;
}

// ---------------------------------------------------------------------------
// Smoothed facing

void CGUnit_C::UpdateSmoothFacing(uint32_t now) {
    float f = m_move.GetFacing();
    if (GetGUID() == m_activeMover && IsClientControlled()) {
        m_smoothFacing = f;
        // The body turns at once while the mover turns or the camera turns
        // it; the time it stopped lets the body catch up afterwards.
        const bool turning = (m_move.m_moveFlags & 0x30) != 0;
        if (turning || GameUICameraCanTurnPlayer()) {
            m_renderFlags |= 0x1;
        } else {
            m_renderFlags &= ~0x1u;
            m_turnStopTime = now;
        }
        if (turning || GameUIMouseDragMoving()) {
            m_renderFlags |= 0x2;
        } else {
            m_renderFlags &= ~0x2u;
        }
        return;
    }
    float t = f;
    // Standing by its own stand state, which a local change sets ahead of the field.
    bool idle = (m_move.m_moveFlags & 0xF) == 0 && GetStandState() == 0 &&
                m_unit[UNIT_NPC_EMOTESTATE] == 0 && !(m_unit[UNIT_FIELD_FLAGS] & 0x40000);
    if (idle && (m_displayFlags & UNITSTATE_TURN_TO_VICTIM)) {
        t = m_attackStopFacing;
    } else if (idle && FacesTargetWhenIdle()) {
        // Its target, else the corpse it loots, else the player talking to it.
        uint64_t guid = GetUnitGUID(UNIT_FIELD_TARGET);
        if (guid == 0) {
            guid = UnitBeingLooted();
        }
        if (guid == 0 && GetGUID() == GameUIInteractTarget()) {
            guid = ClntObjMgrGetActivePlayer();
        }
        CGObject_C* target = ObjectOf(guid);
        if (target != nullptr && target != this) {
            // In the frame the facing is kept in: the raw places of units.
            const C3Vector at =
                target->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(target)->m_move.GetPosition() : target->GetPosition();
            const C3Vector here = m_move.GetPosition();
            if ((at.x - here.x) * (at.x - here.x) + (at.y - here.y) * (at.y - here.y) >= kMoveFacingEpsilon) {
                t = MovementFacingTo(here, at);
            }
        }
    }
    // The difference is brought into the half turn either side of zero, so the body turns the
    // short way. From 6.2 to 0.1 the raw difference is -6.1, which becomes about 0.18 and passes
    // through zero.
    float d = t - m_smoothFacing;
    if (std::fabs(d) <= 0.01f) {
        m_facingDeltas[0] = 0.0f;
        m_smoothFacing = t;
        return;
    }
    if (d > kPi) {
        d -= kMoveTwoPi;
    } else if (d < -kPi) {
        d += kMoveTwoPi;
    }
    // A change of turning direction drops the history, otherwise differences of the opposite sign
    // would drag on the mean.
    if ((d > 0.0f) != (m_facingDeltas[0] > 0.0f)) {
        m_facingDeltas[0] = 0.0f;
    }
    float step = d;
    // A zero newest entry marks an empty history. Filling all four entries makes the first step
    // the full difference: a gap of 1.0 turns the body by 0.5 on this call.
    if (m_facingDeltas[0] == 0.0f) {
        for (float& e : m_facingDeltas) {
            e = d;
        }
    } else {
        m_facingDeltas[3] = m_facingDeltas[2];
        m_facingDeltas[2] = m_facingDeltas[1];
        m_facingDeltas[1] = m_facingDeltas[0];
        m_facingDeltas[0] = d;
        float mean = 0.25f * (m_facingDeltas[0] + m_facingDeltas[1] + m_facingDeltas[2] + m_facingDeltas[3]);
        // The step never exceeds the remaining difference, so a mean of older, larger gaps cannot
        // overshoot. With 1.0 after three entries of 0.2 the mean is 0.4, and the body turns by
        // 0.2.
        step = d > 0.0f ? std::fmin(d, mean) : std::fmax(d, mean);
    }
    m_smoothFacing = MoveWrapFacing(m_smoothFacing + 0.5f * step);
    if (m_smoothFacing >= kMoveTwoPi) {
        m_smoothFacing -= kMoveTwoPi;
    }
}

void CGUnit_C::SetSmoothFacing(float facing) {
    // A facing set outright also clears the history, so the next smoothing starts afresh instead
    // of averaging in differences from the old facing.
    m_smoothFacing = MoveNormalizeFacing(facing);
    for (float& e : m_facingDeltas) {
        e = 0.0f;
    }
}

/// A facing of the transport's frame in the world's: the transport's facing
/// added while the unit rides one the client knows.
float CGUnit_C::WorldFacing(float local) const {
    if (m_move.m_transport == 0) {
        return local;
    }
    // One correction is enough while both facings lie within a single turn. For example 5.0 plus
    // 2.0 gives 7.0, returned as about 0.72.
    float f = local + MovementGetTransportFacing(m_move.m_transport);
    if (f > kMoveTwoPi) {
        f -= kMoveTwoPi;
    } else if (f < 0.0f) {
        f += kMoveTwoPi;
    }
    return f;
}

float CGUnit_C::GetSmoothFacing() const { return WorldFacing(m_smoothFacing); }

float CGUnit_C::GetDisplayFacing() const { return WorldFacing(m_displayFacing); }

// ---------------------------------------------------------------------------
// The tracker

bool CGUnit_C::SetTrackingTarget(uint64_t guid, int32_t kind) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    if (kind < 0 || kind >= TRACKTYPE_NUMTRACKTYPES || guid == 0 || !Alive(this) || guid == GetGUID() ||
        !IsClientControlled()) {
        return false;
    }
    if (KindMoves(s_track.type) && LockedOut(now)) {
        return false;
    }
    CGUnit_C* target = UnitFromGUID(guid);
    if (target == nullptr || (kind != TRACK_LOOT && !Alive(target))) {
        return false;
    }
    if (kind == TRACK_FOLLOW && m_unit[UNIT_CHANNEL_SPELL] != 0) {
        GameUIDisplayError(ERR_TOOBUSYTOFOLLOW);
        return false;
    }
    // A kind that only turns has no distance limit. The squared infinity in StartTrack is never
    // exceeded, so no error is shown for it.
    const float reach = KindMoves(kind) ? KindRange(kind) : INFINITY;
    if (!StartTrack(*this, now, target->GetPosition(), reach)) {
        return false;
    }
    if (kind == TRACK_FOLLOW) {
        // Signalled after StartTrack, which ends the old track. When one follow replaces another,
        // the end event of the first therefore comes before the begin event of the second.
        GameUISignalEvent(kEventAutofollowBegin, "%s", target->GetUnitName());
    }
    s_track.guid = guid;
    s_track.type = kind;
    return true;
}

bool CGUnit_C::SetTrackingSpellObject(uint64_t guid, float range, int32_t spell, uint64_t item, int32_t kind) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    CGObject_C* target = ObjectOf(guid);
    // The finite test matters because a NaN passes the negative test. The range is later squared
    // into the arrival distance, where a NaN would make each comparison false and the mover would
    // never arrive.
    if (!CanAutoInteract() || target == nullptr || !Alive(this) || guid == ClntObjMgrGetActivePlayer() ||
        !IsClientControlled() || (kind != TRACK_SPELL_RANGE && kind != TRACK_SPELL_OBJECT) || !std::isfinite(range) ||
        range < 0.0f || LockedOut(now)) {
        return false;
    }
    if (!StartTrack(*this, now, target->GetPosition(), 80.0f)) {
        return false;
    }
    s_track.guid = guid;
    s_track.item = item;
    s_track.spell = spell;
    s_track.range = range;
    s_track.type = kind;
    return true;
}

/// Walks the unit to a game object to use it once within `range`: only with
/// "AutoInteract" on, for a living client-controlled unit past its lockout,
/// and at most 80 yards away.
bool CGUnit_C::SetTrackingGameObj(uint64_t guid, float range) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    CGObject_C* target = ObjectOf(guid);
    if (!CanAutoInteract() || target == nullptr || !target->IsA(TYPE_GAMEOBJECT) || !Alive(this) ||
        !IsClientControlled() || !std::isfinite(range) || range < 0.0f || LockedOut(now)) {
        return false;
    }
    if (!StartTrack(*this, now, target->GetPosition(), 80.0f)) {
        return false;
    }
    s_track.guid = guid;
    s_track.range = range;
    s_track.type = TRACK_GAMEOBJECT;
    return true;
}

bool CGUnit_C::SetTrackingSpellPos(int32_t spell, const C3Vector& pos, float range) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    // Unlike the spell object and game object tracks, this one does not ask for "AutoInteract".
    // The goal is a fixed place, so the guid stays zero and no target can vanish on the way.
    if (!Alive(this) || !IsClientControlled() || LockedOut(now) || !MovePlaceUsable(pos) || !std::isfinite(range) ||
        range < 0.0f) {
        return false;
    }
    if (!StartTrack(*this, now, pos, 80.0f)) {
        return false;
    }
    s_track.spell = spell;
    s_track.range = range;
    s_track.pos = pos;
    s_track.type = TRACK_SPELL_POSITION;
    return true;
}

bool CGUnit_C::SetTrackingPosition(const C3Vector& pos) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    if (!CanAutoInteract() || LockedOut(now) || !MovePlaceUsable(pos)) {
        return false;
    }
    if (!StartTrack(*this, now, pos, 2000.0f)) {
        return false;
    }
    s_track.pos = pos;
    s_track.type = TRACK_POSITION;
    return true;
}

// Ends the track of the active mover: restores its run mode, turns it to the target if asked,
// stops a walk and sets the lockout. The flags and guid are read along the way, so they are reset
// last.
void CGUnit_C::ClearTrackingTarget(bool face, bool noLockout) {
    if (GetGUID() != m_activeMover || s_track.type == TRACK_NONE) {
        return;
    }
    uint32_t now = OsGetAsyncTimeMsPrecise();
    int32_t kind = s_track.type;
    if (kind == TRACK_FOLLOW) {
        if (CGUnit_C* followed = UnitFromGUID(s_track.guid)) {
            GameUISignalEvent(kEventAutofollowEnd, "%s", followed->GetUnitName());
        }
    }
    m_move.OnSetRunModeLocal(now, (s_track.flags & kTrackRan) ? 1 : 0);
    CGObject_C* target = kind == TRACK_POSITION || kind == TRACK_SPELL_POSITION ? nullptr : ObjectOf(s_track.guid);
    if (face && target != nullptr) {
        C3Vector here = GetPosition();
        C3Vector at = target->GetPosition();
        if ((at - here).SquaredMag() >= kMoveFacingEpsilon) {
            TurnMover(*this, now, MovementFacingTo(here, at));
        }
    }
    if (KindMoves(kind)) {
        Busy([&] { m_move.OnMoveStopLocal(now); });
    }
    // Replacing a track passes noLockout, so the new one is not delayed by the end of the old.
    // Otherwise a moving track blocks new ones for 50 ms.
    if (noLockout || !KindMoves(kind)) {
        s_track.nextTime = 0;
    } else {
        s_track.nextTime = now + 50;
        // If the sum wraps to exactly zero it would read as no lockout, so it is moved to 1.
        if (s_track.nextTime == 0) {
            s_track.nextTime = 1;
        }
    }
    s_track.guid = 0;
    s_track.flags = 0;
    s_track.spell = 0;
    s_track.type = TRACK_NONE;
}

bool CGUnit_C::IsTracking(uint32_t kindMask) const {
    // Each kind has its own bit in the mask: kind 3 tests 0x8. The bounds keep the shift defined
    // for a type outside 0 to 31.
    return IsActivePlayer() && s_track.type >= 0 && s_track.type < 32 && ((kindMask >> s_track.type) & 1);
}

bool CGUnit_C::IsAutoTracking() const {
    // The zero test keeps a unit without a GUID from matching an active mover that is not set.
    return GetGUID() != 0 && GetGUID() == m_activeMover && s_track.type != TRACK_NONE;
}

// Fills in the goal and tells whether the track may go on. distSq is written only for kinds that
// move, so the caller must give it a starting value.
bool CGUnit_C::ValidateTrackingTarget(C3Vector& pos, float& distSq) const {
    int32_t kind = s_track.type;
    if (kind == TRACK_POSITION || kind == TRACK_SPELL_POSITION) {
        pos = s_track.pos;
    } else {
        CGObject_C* o = ObjectOf(s_track.guid);
        if (o == nullptr) {
            return false;
        }
        if (o->IsA(TYPE_UNIT)) {
            auto* u = static_cast<const CGUnit_C*>(o);
            if ((u->GetUnitFlags() & 0x100000) || (kind != TRACK_LOOT && !Alive(u))) {
                return false;
            }
        }
        pos = o->GetPosition();
    }
    if (!KindMoves(kind)) {
        return true;
    }
    distSq = SquaredDistance(GetPosition(), pos);
    float range = KindRange(kind);
    return distSq < range * range;
}

// One step of the tracker: check the goal, turn, then arrive, walk or halt, and last give up when
// stuck or when the goal is too steep. Returns 1 when the reach is met and handled, else 0.
int CGUnit_C::HandleFollowTarget() {
    if (!IsAutoTracking()) {
        return 0;
    }
    C3Vector pos;
    float distSq = 0.0f;
    if (!ValidateTrackingTarget(pos, distSq)) {
        ClearTrackingTarget(false, false);
        return 0;
    }
    uint32_t now = OsGetAsyncTimeMsPrecise();
    C3Vector here = GetPosition();
    float facing = m_move.GetFacing();
    // A target at the mover's own place gives no direction: nothing to turn to.
    bool hasDirection = (pos.x - here.x) * (pos.x - here.x) + (pos.y - here.y) * (pos.y - here.y) >= kMoveFacingEpsilon;
    float a = hasDirection ? MoveNormalizeFacing(MovementFacingTo(here, pos) - facing) : 0.0f;
    bool turned = false;
    if (a >= 0.001f) {
        // The turn rate is half a turn a second: 100 ms allows about 0.31 radians. The unsigned
        // subtraction stays right across a clock wrap.
        float step = std::fmod(float(uint32_t(now - s_track.turnTime)) / 1000.0f * kPi, kMoveTwoPi);
        // The angle counts one way round, so above half a turn the other way is shorter. An angle
        // of 5.0 leaves about 1.28 to turn, taken by subtracting from the facing.
        float remaining = a > kPi ? kMoveTwoPi - a : a;
        step = std::fmin(step, remaining);
        s_track.turnTime = now;
        TurnMover(*this, now, MoveNormalizeFacing(a > kPi ? facing - step : facing + step));
        turned = true;
    }
    int32_t kind = s_track.type;
    if (KindMoves(kind)) {
        // Tested before the walk is started, so a mover already within reach acts at once without
        // taking a step.
        if (distSq <= KindReachSq(kind)) {
            return HandleTrackingMoveThreshold();
        }
        bool moving = m_move.m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
        // Walks only while the goal is within about 45 degrees of the facing, measured before this
        // step's turn. Outside that it halts and turns on the spot, which avoids walking in a wide
        // arc.
        if (std::cos(a) > 0.707f && !moving) {
            Busy([&] {
                OnMovementInitiated(true, false);
                if (m_move.m_moveFlags & (MOVEFLAG_IMMOBILIZED | MOVEFLAG_ROOT)) {
                    MovementLogWrite("0x%016llX: Immobilized\n", (unsigned long long)GetGUID());
                } else {
                    m_move.OnMoveStartLocal(now, 1);
                }
            });
        } else if (std::cos(a) <= 0.707f && moving) {
            Busy([&] { m_move.OnMoveStopLocal(now); });
        }
    }
    // Gives up when the flags say the mover walks but no axis changed by 1/72 of a yard since the
    // last step. A step that turned is exempt, and so is a follow.
    if (KindStuckCheck(kind) && (m_move.m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) && !turned &&
        std::fabs(here.x - s_track.lastPos.x) < 0.013888889f && std::fabs(here.y - s_track.lastPos.y) < 0.013888889f &&
        std::fabs(here.z - s_track.lastPos.z) < 0.013888889f) {
        ClearTrackingTarget(false, false);
        return 0;
    }
    s_track.lastPos = here;
    C3Vector v = pos - here;
    float len = v.Mag();
    // Ends the track when the goal is almost straight above or below. Ten yards up and three aside
    // gives 0.958 and ends it, while four aside gives 0.928 and goes on. The length test keeps the
    // division from zero.
    if (len >= kMoveFacingEpsilon && std::fabs(v.z / len) > 0.95f) {
        ClearTrackingTarget(false, false);
    }
    return 0;
}

int CGUnit_C::HandleTrackingMoveThreshold() {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    switch (s_track.type) {
        case TRACK_FOLLOW:
        // These two only halt and keep the track, so the mover sets off again when the target
        // leaves the reach. The remaining kinds end theirs on arrival.
        case TRACK_COMBAT: Busy([&] { m_move.OnMoveStopLocal(now); }); return 1;
        case TRACK_POSITION: break;
        case TRACK_INTERACT:
            if (UnitFromGUID(s_track.guid) != nullptr) {
                PlayerInteractOnArrival(s_track.guid);
            }
            break;
        // The guid is copied to a pending slot because ClearTrackingTarget below zeroes it.
        // HandlePendingTrackEvents does the looting later, outside the tracker's step.
        case TRACK_LOOT: s_track.pendingLoot = s_track.guid; break;
        case TRACK_SPELL_RANGE:
            s_track.pendingCastTarget = s_track.guid;
            s_track.pendingCastItem = s_track.item;
            s_track.pendingCastSpell = s_track.spell;
            break;
        case TRACK_SPELL_OBJECT:
            s_track.pendingCastTarget = s_track.guid;
            s_track.pendingCastItem = s_track.item;
            s_track.pendingTrackSpell = s_track.spell;
            break;
        case TRACK_SPELL_POSITION: s_track.pendingTrackSpell = s_track.spell; break;
        case TRACK_GAMEOBJECT: s_track.pendingGameObject = s_track.guid; break;
        default: return 0;
    }
    // Comes after the switch because it wipes the guid and spell that the cases read. It also
    // turns the mover to its target, where the kind has one.
    ClearTrackingTarget(true, false);
    return 1;
}

// Carries out at most one piece of arrival work a call, in the order loot, cast, finished spell
// track, game object. Anything else that is pending waits for a later call.
void CGUnit_C::HandlePendingTrackEvents() {
    Tracker& t = s_track;
    if (t.pendingLoot != 0) {
        uint64_t guid = t.pendingLoot;
        // Each slot is emptied before its handler runs, so the same work is not repeated and a new
        // request made by the handler is not wiped afterwards.
        t.pendingLoot = 0;
        if (UnitFromGUID(guid) != nullptr) {
            PlayerLootOnArrival(guid);
        }
    } else if (t.pendingCastSpell != 0) {
        int32_t spell = t.pendingCastSpell;
        t.pendingCastSpell = 0;
        // With no hook set the cast is dropped, not kept, since its spell was already zeroed.
        if (const auto cast = UnitSpellImports().trackedCast) {
            cast(spell, t.pendingCastItem, t.pendingCastTarget);
        }
        t.pendingCastItem = t.pendingCastTarget = 0;
    } else if (t.pendingTrackSpell != 0) {
        int32_t spell = t.pendingTrackSpell;
        t.pendingTrackSpell = 0;
        if (const auto complete = UnitSpellImports().autoTrackComplete) {
            complete(spell);
        }
    } else if (t.pendingGameObject != 0) {
        uint64_t guid = t.pendingGameObject;
        t.pendingGameObject = 0;
        GameObjectUseOnArrival(guid);
    }
}
