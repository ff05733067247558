// The movement idle pass: every mover with queued events or in motion is
// simulated from the previous pass to now, its events applied at their
// times and reported to the unit, and the state changes the physics caused
// (landing, falling, leaving the water) reported after every step.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/ConsoleOutput.h"
#include "events/Events.h"
#include "objects/GameUI.h"
#include "objects/movement/MoveCollide.h"
#include "objects/movement/MoveInternal.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "world/World.h"

using namespace NVeltrax;
using namespace movecollide;

namespace {

constexpr uint32_t kMaxStepMs = 250;
constexpr float kWorldExtent = 17066.666f;
constexpr float kWorldMargin = 2.0f;
constexpr float kLowestZ = -500.0f;

/// A coordinate that is not a number, or outside the map's margin (or below
/// its floor): each comparison below fails for a value that is not a number.
bool BogusPosition(const C3Vector& p) {
    return !(p.x - kWorldMargin >= -kWorldExtent && p.x + kWorldMargin <= kWorldExtent &&
             p.y - kWorldMargin >= -kWorldExtent && p.y + kWorldMargin <= kWorldExtent && p.z >= kLowestZ);
}

/// A server path that is still running, and one whose mover banks along it
/// (the member questions, asked here without a call on every step).
bool SplineRunning(const CMovement& m) { return m.m_spline != nullptr && !(m.m_spline->flags & 0x4); }
bool SplineBanking(const CMovement& m) { return m.m_spline != nullptr && (m.m_spline->flags & 0x204) == 0x200; }

/// Whether the unit of a GUID is the active mover and moved by a player.
bool IsActivePlayerControlled(const CMovement& m) {
    return m.m_owner != 0 && m.m_owner == MovementActiveMover() && m.IsPlayerControlled();
}

// The pass walks movers that lie in large objects far apart, their paths
// in blocks of their own, and ends each mover's part in its unit (four
// lines of its class and one of its field words): in a full world each is a
// miss. While it steps one mover it asks for the lines of movers further
// on, each stage reading what the one before asked for movers earlier.

/// Every line the bytes of a record touch: a record that does not start on
/// a line touches one more than its size in lines.
void PrefetchLines(const void* record, size_t bytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(record) & ~uintptr_t(63);
    const uintptr_t end = reinterpret_cast<uintptr_t>(record) + bytes;
    for (uintptr_t line = first; line < end; line += 64) {
        ObjPrefetch(reinterpret_cast<const void*>(line));
    }
}

/// The bytes of a mover's record that a pass reads: those before its
/// passenger link.
size_t PassBytes(const CMovement* m) {
    return size_t(reinterpret_cast<const char*>(&m->m_passengerLink) - reinterpret_cast<const char*>(m));
}

/// The mover's own state (three movers ahead, or further while the walk
/// follows the last pass's order).
void PrefetchMoverState(const CMovement& m) { PrefetchLines(&m, PassBytes(&m)); }

// Each stage above reads what the one before asked for: the list's links
// let the walk ask only three movers ahead, one fetch a mover, which in a
// full world is shorter than a fetch takes. The order of the last pass,
// kept beside the list, names the movers further on without reading them;
// while the walk meets the movers it names (those that stopped since are
// stepped over, those that started come at the end), their state is asked
// for this many movers ahead, and the two stages that read it come a
// mover apart each: what the state points at three movers ahead, what
// that points at one ahead.
constexpr size_t kOrderAhead = 12;
constexpr int kBlocksAhead = 3;
// Movers that left the list since the last pass, looked past at one step.
constexpr size_t kOrderResync = 4;
// Movers below which the order is not followed: their lines stay in the
// cache from pass to pass.
constexpr size_t kOrderFrom = 1024;
// Movers (by the last pass) below which nothing is asked for ahead: all
// their lines (under a kilobyte a mover) stay in a core's own cache, where
// the requests only cost the walk their time.
constexpr size_t kPrefetchFrom = 512;

/// Follows the walk through the last pass's order: `at` is where mover `m`
/// stood in it (moved past the movers that have left). False once the walk
/// leaves the order.
bool FollowOrder(const std::vector<CMovement*>& order, size_t& at, const CMovement* m) {
    for (size_t skip = 0; skip <= kOrderResync && at + skip < order.size(); ++skip) {
        if (order[at + skip] == m) {
            at += skip;
            return true;
        }
    }
    return false;
}

/// What the state points at: the unit's GUID, the unit's own lines and the
/// head of the path (two ahead, or three while the walk follows the order).
void PrefetchMoverBlocks(const CMovement& m) {
    ObjPrefetch(&m.m_owner);
    if (m.m_unit != nullptr) {
        OnUnitMoveUpdatePrefetch(m.m_unit, 0);
    }
    if (const CMoveSpline* spline = m.m_spline) {
        PrefetchLines(spline, CMoveSpline::HotBytes());
    }
}

/// What those point at: the unit's field words (or, for a mover that does
/// not know its unit, the unit's index slot), for the next mover.
void PrefetchMoverLookups(const CMovement& m) {
    if (m.m_unit != nullptr) {
        OnUnitMoveUpdatePrefetch(m.m_unit, 1);
    } else {
        ClntObjMgrPrefetch(m.m_owner);
    }
}

}  // namespace

/// The top of the mover is within 1/36 of the liquid surface, or above it;
/// both are world heights, on a transport too.
bool MovementCloseToWaterSurface(const CMovement& m) {
    float level = 0.0f;
    if (!MovementUnitLiquidLevel(m.m_owner, &level)) {
        return false;
    }
    return level - m.GetWorldPosition().z - m.m_collisionHeight < 0.027777778f;
}

/// A mover found off the map keeps its place; when it is the active
/// player and dead, the interface binds the active player again (its
/// release puts it somewhere). Coordinates that are not numbers are the one
/// repair: they would reach every world query and the drawing, so they
/// become 0 and the mover rests.
void MovementFixOutOfBoundsUnit(uint64_t guid) {
    CMovement* unit = guid != 0 ? MovementOfUnit(guid) : nullptr;
    if (unit == nullptr) {
        return;
    }
    CMovement& m = *unit;
    C3Vector& p = m.m_position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        for (float* v : {&p.x, &p.y, &p.z}) {
            *v = std::isfinite(*v) ? *v : 0.0f;
        }
        MovementBothLogWrite("0x%016llX: position not a number, put at (%g,%g,%g)\n", MoveLogGuid(guid),
                             double(p.x), double(p.y), double(p.z));
        m.m_moveFlags &= ~uint32_t(MOVEFLAG_MOTION_MASK | MOVEFLAG_FALLING_FAR | 0x000FC000);
        m.m_jumpVelocity = 0.0f;
        m.m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
        m.UpdateAnchors();
    }
    if (guid == ClntObjMgrGetActivePlayer() && MovementUnitDeathShown(guid)) {
        GameUIUpdateActivePlayer();
    }
}

/// The idle handler: transports, then every mover, from the previous pass to now.
int MovementIdleMoveUnits(const void*, void*) {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr || !g->initialized) {
        return 1;
    }
    uint32_t now = EventGetTime();
    int32_t elapsed = int32_t(now - g->lastUpdateTime);
    if (elapsed <= 0) {
        return 1;
    }
    MovementMoveTransports(now, float(elapsed) / 1000.0f);
    if (g->movers.Head() != nullptr) {
        CMovement::MoveUnits(now, g->lastUpdateTime);
    }
    g->currUpdateTime = now;
    g->lastUpdateTime = now;
    return 1;
}

void CMovement::MoveUnits(uint32_t now, uint32_t last) {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr || g->movers.Head() == nullptr) {
        return;
    }
    MovementFallLogWrite("___IDLE EVENT: timeNow(0x%X)\n", now);
    // This pass's order is written over the last one's as the walk goes: an
    // entry is written only once the walk has passed where it is read.
    std::vector<CMovement*>& order = g->passOrder;
    bool following = order.size() >= kOrderFrom;
    const bool prefetching = order.size() >= kPrefetchFrom;
    size_t at = 0;
    size_t walked = 0;
    CMovement* next = nullptr;
    for (CMovement* m = g->movers.Head(); m != nullptr; m = next) {
        next = g->movers.Next(m);
        if (following && (following = FollowOrder(order, at, m))) {
            if (at + kOrderAhead < order.size()) {
                PrefetchLines(order[at + kOrderAhead], PassBytes(order[at + kOrderAhead]));
            }
            ++at;
        }
        if (walked < order.size()) {
            order[walked] = m;
        } else {
            order.push_back(m);
        }
        ++walked;
        if (next != nullptr && following) {
            // The state of these came with the order.
            PrefetchMoverLookups(*next);
            CMovement* ahead = next;
            for (int k = 1; k < kBlocksAhead && ahead != nullptr; ++k) {
                ahead = g->movers.Next(ahead);
            }
            if (ahead != nullptr) {
                PrefetchMoverBlocks(*ahead);
            }
        } else if (next != nullptr && prefetching) {
            PrefetchMoverLookups(*next);
            if (CMovement* second = g->movers.Next(next)) {
                PrefetchMoverBlocks(*second);
                if (CMovement* third = g->movers.Next(second)) {
                    PrefetchMoverState(*third);
                }
            }
        }
        if (m->m_moveFlags & MOVEFLAG_AWAITING_LOAD) {
            while (m->m_moveQueue.HasEntries()) {
                m->FlushMoveEvent();
            }
            continue;
        }
        if (m->MoveLocalPlayer(now, last)) {
            m->m_moverLink.Unlink();
        }
    }
    order.resize(walked);
    MovementFallLogWrite("___END IDLE EVENT\n");
}

/// Simulates the mover step by step up to each due event; 1 when it has
/// nothing left to do.
int CMovement::MoveLocalPlayer(uint32_t now, uint32_t last) {
    CMovementGlobals* g = MovementGetGlobals();
    uint32_t elapsed = now - last;
    if (g == nullptr) {
        return 0;
    }
    if (elapsed == 0) {
        DisplayAssertion("elapsedMS > 0", __FILE__, __LINE__);
        return 0;
    }
    if (MoveLogging()) {
        MovementFallLogWrite("0x%016llX: current time(0x%08X) last update(0x%08X) time elapsed(%u)\n",
                             MoveLogGuid(m_owner), now, last, elapsed);
    }
    uint32_t t = last, used = 0;
    while (used < elapsed) {
        uint32_t step = elapsed - used;
        if (CPlayerMoveEvent* e = m_moveQueue.Head()) {
            uint32_t untilEvent = e->time - t;
            if (untilEvent < step) {
                step = untilEvent;
            }
            if (MoveLogging()) {
                MovementFallLogWrite("0x%016llX: first event time(0x%08X), time to consume(%u)\n",
                                     MoveLogGuid(m_owner), e->time, step);
            }
        } else if (MoveLogging()) {
            MovementFallLogWrite("0x%016llX: no events, consuming(%u)\n", MoveLogGuid(m_owner), step);
        }
        if (MoveLogging()) {
            MovementFallLogWrite(
                "0x%016llX: update time(0x%08X) last update(0x%08X) moving for (%u) ms, falling for (%u) ms, time "
                "used(%u)\n",
                MoveLogGuid(m_owner), t + step, last, m_timeMoved, m_timeFallen, used);
        }
        g->currUpdateTime = t + step;
        if ((m_moveFlags & MOVEFLAG_MOTION_MASK) && step > 0) {
            ApplyMovement(t + step, step, g);
        }
        used += step;
        t = last + used;
        // With nothing queued only the motion keeps the mover going.
        bool more = m_moveQueue.HasEntries() ? UpdatePlayerMovement(t) != 0 : (m_moveFlags & MOVEFLAG_MOTION_MASK) != 0;
        if (!more) {
            if (MoveLogging()) {
                MovementFallLogWrite("0x%016llX: No more movement and player not in motion\n", MoveLogGuid(m_owner));
            }
            break;
        }
    }
    if (m_unit != nullptr) {
        OnUnitMoveUpdate(m_unit, now);
    } else {
        OnMoveUpdate(m_owner, now);
    }
    if (std::isnan(m_position.x) || std::isnan(m_position.y) || std::isnan(m_position.z)) {
        ConsoleWrite("Mover at invalid position", DEFAULT_COLOR);
        MovementFixOutOfBoundsUnit(m_owner);
    }
    return !(m_moveFlags & MOVEFLAG_MOTION_MASK) && !m_moveQueue.HasEntries();
}

/// One movement step of at most 250 ms.
void CMovement::ApplyMovement(uint32_t time, uint32_t ms, CMovementGlobals* g) {
    if (BogusPosition(m_position)) {
        MovementBothLogWrite("0x%016llX: Bogus position (%g,%g,%g), teleporting\n", MoveLogGuid(m_owner),
                             double(m_position.x), double(m_position.y), double(m_position.z));
        MovementFixOutOfBoundsUnit(m_owner);
        return;
    }
    if (ms > kMaxStepMs) {
        ms = kMaxStepMs;
    }
    m_timeMoved += ms;
    C3Vector target(0.0f, 0.0f, 0.0f);
    // A server path moves its mover along the path's own plot; its plot is
    // never refused as too fast.
    bool onSpline = SplineRunning(*this);
    if (onSpline ? !PlotUnitSplineMovement(time, &target) : !PlotUnitMovement(m_timeMoved, &target)) {
        return;
    }
    C3Vector expected = m_anchorPosition + target;
    if (!CheckInvalidMove(target, m_timeMoved)) {
        return;
    }
    uint32_t before = m_moveFlags;
    int hadJump = m_jumpVelocity != 0.0f;
    const C3Vector from = m_position;
    // A banking path neither collides nor climbs: the mover is where the
    // path puts it (RequestMove's own answer for it), and that place needs
    // no check against itself.
    const bool placed = g != nullptr && !hadJump && SplineBanking(*this);
    if (placed) {
        m_position = expected;
    } else {
        RequestMove(ms, target);
    }
    const C3Vector reached = placed ? expected : m_position;
    if (BogusPosition(reached)) {
        MovementBothLogWrite("0x%016llX: Bogus position (%g,%g,%g), teleporting\n", MoveLogGuid(m_owner),
                             double(reached.x), double(reached.y), double(reached.z));
        MovementFixOutOfBoundsUnit(m_owner);
        return;
    }
    if (onSpline && !placed && (reached - expected).SquaredMag() > 9.0f) {
        m_position = expected;
        if (m_moveFlags & MOVEFLAG_FALLING) {
            m_fallStartElevation = CalcFallStartElevation(m_timeFallen);
        }
        MovementFallLogWrite("0x%016llX: %g away from path, forcing to (%.7g,%.7g,%.7g)\n", MoveLogGuid(m_owner),
                             double((m_position - expected).Mag()), double(expected.x), double(expected.y),
                             double(expected.z));
    }
    // Only a changed state or a path that has run out has anything to report.
    if (m_moveFlags != before || (m_spline != nullptr && (m_spline->flags & 0x1))) {
        CallMoveEventHandlers(g != nullptr ? g->currUpdateTime : 0u, before, hadJump);
    }
    if (MoveLogging()) {
        MovementLogWrite("0x%016llX: Moving for %u ms, (%g,%g) from (%g,%g) to (%g,%g)\n", MoveLogGuid(m_owner), ms,
                         double(target.x), double(target.y), double(from.x), double(from.y), double(m_position.x),
                         double(m_position.y));
        if (m_moveFlags & MOVEFLAG_FALLING) {
            MovementFallLogWrite("0x%016llX: Falling %u ms, %g from %g to %g\n", MoveLogGuid(m_owner), ms,
                                 double(from.z - m_position.z), double(from.z), double(m_position.z));
        }
    }
    if (SplineBanking(*this)) {
        UpdateAnchors();
    }
}

/// Applies every event due by t; 0 when the queue is empty and the mover rests.
int CMovement::UpdatePlayerMovement(uint32_t t) {
    while (CPlayerMoveEvent* e = m_moveQueue.Head()) {
        if (int32_t(t - e->time) < 0) {
            break;
        }
        CPlayerMoveEvent event = *e;
        m_moveQueue.Dequeue();
        RemoveSpline(uint32_t(event.kind));
        ApplyMoveEvent(event);
        if (event.hasStatus) {
            HeartBeat(event);
        }
    }
    return m_moveQueue.HasEntries() || (m_moveFlags & MOVEFLAG_MOTION_MASK);
}

/// One event applied as its kind says, and reported with its message.
void CMovement::ApplyMoveEvent(const CPlayerMoveEvent& e) {
    CMovementGlobals* g = MovementGetGlobals();
    bool ignore = g != nullptr && g->ignoreObstacles;
    uint32_t passTime = g != nullptr ? g->currUpdateTime : 0u;
    auto report = [this](uint32_t id) { ProcessLocalMoveEvent(id, 1); };
    switch (e.kind) {
        case PMOVE_EVT_START_FORWARD:
        case PMOVE_EVT_START_BACKWARD:
            if (StartMove(e.kind == PMOVE_EVT_START_FORWARD)) {
                report(e.kind == PMOVE_EVT_START_FORWARD ? MSG_MOVE_START_FORWARD : MSG_MOVE_START_BACKWARD);
            }
            break;
        case PMOVE_EVT_STOP:
            if (StopMove()) {
                report(MSG_MOVE_STOP);
            }
            break;
        case PMOVE_EVT_START_STRAFE_LEFT:
        case PMOVE_EVT_START_STRAFE_RIGHT:
            if (StartStrafe(e.kind == PMOVE_EVT_START_STRAFE_LEFT)) {
                report(e.kind == PMOVE_EVT_START_STRAFE_LEFT ? MSG_MOVE_START_STRAFE_LEFT
                                                             : MSG_MOVE_START_STRAFE_RIGHT);
            }
            break;
        case PMOVE_EVT_STOP_STRAFE:
            if (StopStrafe()) {
                report(MSG_MOVE_STOP_STRAFE);
            }
            break;
        case PMOVE_EVT_FALL:
            if (StartFallIfPossible() && !ignore) {
                OnCollideFalling(m_owner, passTime);
            }
            break;
        case PMOVE_EVT_JUMP:
            if (!ignore && !IsBankingSpline() && !(m_moveFlags & (MOVEFLAG_HOVER | MOVEFLAG_FALLING)) &&
                (!(m_moveFlags & MOVEFLAG_SWIMMING) || MovementCloseToWaterSurface(*this))) {
                Jump();
                report(MSG_MOVE_JUMP);
            }
            break;
        case PMOVE_EVT_START_TURN_LEFT:
        case PMOVE_EVT_START_TURN_RIGHT: {
            bool left = e.kind == PMOVE_EVT_START_TURN_LEFT;
            m_moveFlags = (m_moveFlags | (left ? MOVEFLAG_TURN_LEFT : MOVEFLAG_TURN_RIGHT)) &
                          ~uint32_t(left ? MOVEFLAG_TURN_RIGHT : MOVEFLAG_TURN_LEFT);
            MovementLogWrite("0x%016llX: Turn start %s from (%g,%g,%g), (%g)\n", MoveLogGuid(m_owner),
                             left ? "left" : "right", double(m_position.x), double(m_position.y), double(m_position.z),
                             double(m_facing));
            UpdateAnchors();
            report(left ? MSG_MOVE_START_TURN_LEFT : MSG_MOVE_START_TURN_RIGHT);
            break;
        }
        case PMOVE_EVT_STOP_TURN:
            if (m_moveFlags & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT)) {
                m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
                UpdateAnchors();
            }
            report(MSG_MOVE_STOP_TURN);
            break;
        case PMOVE_EVT_START_PITCH_UP:
        case PMOVE_EVT_START_PITCH_DOWN: {
            bool up = e.kind == PMOVE_EVT_START_PITCH_UP;
            if (m_moveFlags & MOVEFLAG_SWIMMING) {
                m_moveFlags = (m_moveFlags | (up ? MOVEFLAG_PITCH_UP : MOVEFLAG_PITCH_DOWN)) &
                              ~uint32_t(up ? MOVEFLAG_PITCH_DOWN : MOVEFLAG_PITCH_UP);
                UpdateAnchors();
            }
            report(up ? MSG_MOVE_START_PITCH_UP : MSG_MOVE_START_PITCH_DOWN);
            break;
        }
        case PMOVE_EVT_STOP_PITCH:
            if ((m_moveFlags & MOVEFLAG_SWIMMING) && (m_moveFlags & (MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN))) {
                m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
                UpdateAnchors();
            }
            report(MSG_MOVE_STOP_PITCH);
            break;
        case PMOVE_EVT_SET_RUN_MODE:
        case PMOVE_EVT_SET_WALK_MODE: {
            bool walk = e.kind == PMOVE_EVT_SET_WALK_MODE;
            m_moveFlags = walk ? (m_moveFlags | MOVEFLAG_WALK_MODE) : (m_moveFlags & ~uint32_t(MOVEFLAG_WALK_MODE));
            m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
            UpdateAnchors();
            MovementLogWrite("0x%016llX: Switching to %s mode\n", MoveLogGuid(m_owner), walk ? "walk" : "run");
            report(walk ? MSG_MOVE_SET_WALK_MODE : MSG_MOVE_SET_RUN_MODE);
            break;
        }
        case PMOVE_EVT_SET_FACING:
            SetFacing(e.facing);
            report(MSG_MOVE_SET_FACING);
            break;
        case PMOVE_EVT_SET_RAW_FACING:
            SetRawFacing(e.facing);
            report(MSG_MOVE_SET_FACING);
            break;
        case PMOVE_EVT_SET_PITCH:
            SetPitch(e.pitch);
            report(MSG_MOVE_SET_PITCH);
            break;
        case PMOVE_EVT_START_SWIM:
            StartSwim();
            report(MSG_MOVE_START_SWIM);
            break;
        case PMOVE_EVT_STOP_SWIM:
            StopSwim();
            report(MSG_MOVE_STOP_SWIM);
            break;
        case PMOVE_EVT_TOGGLE_COLLISION:
            ToggleCollision(e.time);
            report(MSG_MOVE_TOGGLE_COLLISION);
            break;
        case PMOVE_EVT_ENABLE_COLLISION:
        case PMOVE_EVT_DISABLE_COLLISION:
            EnableCollision(e.kind == PMOVE_EVT_ENABLE_COLLISION);
            report(MSG_NULL_ACTION);
            break;
        case PMOVE_EVT_RUN_SPEED:
            ChangeRunSpeed(e.value);
            report(MSG_FORCE_RUN_SPEED_ACK);
            break;
        case PMOVE_EVT_RUN_BACK_SPEED:
            ChangeRunBackSpeed(e.value);
            report(MSG_NULL_ACTION);
            break;
        case PMOVE_EVT_WALK_SPEED:
            ChangeWalkSpeed(e.value);
            report(MSG_NULL_ACTION);
            break;
        case PMOVE_EVT_SWIM_SPEED:
            ChangeSwimSpeed(e.value);
            report(MSG_FORCE_SWIM_SPEED_ACK);
            break;
        case PMOVE_EVT_SWIM_BACK_SPEED:
            ChangeSwimBackSpeed(e.value);
            report(MSG_NULL_ACTION);
            break;
        case PMOVE_EVT_TURN_RATE:
            ChangeTurnRate(e.value);
            report(MSG_NULL_ACTION);
            break;
        case PMOVE_EVT_LAUNCH:
            Launch(C2Vector(e.value, e.directionY), e.horizontalSpeed, e.verticalSpeed);
            report(MSG_MOVE_KNOCK_BACK_ACK);
            break;
        case PMOVE_EVT_FEATHER_FALL_ON:
        case PMOVE_EVT_FEATHER_FALL_OFF: SetFeatherFall(e.kind == PMOVE_EVT_FEATHER_FALL_ON); break;
        case PMOVE_EVT_HOVER_ON:
        case PMOVE_EVT_HOVER_OFF:
            Hover(passTime, e.kind == PMOVE_EVT_HOVER_ON);
            report(MSG_MOVE_HOVER_ACK);
            break;
        case PMOVE_EVT_TELEPORT:
            Teleport(e.position, e.facing);
            report(MSG_MOVE_TELEPORT_ACK);
            break;
        default: break;
    }
}

/// A received status: flags but the local-only bits, place, facing and pitch.
void CMovement::HeartBeat(const CPlayerMoveEvent& e) {
    // The record's flags may change what the speed is: it is computed again.
    m_moveFlags = e.flags | (m_moveFlags & MOVEFLAG_KEEP_MASK) | MOVEFLAG_SPEED_DIRTY;
    if (MovePlaceUsable(e.position)) {
        m_position = e.position;
    }
    if (std::isfinite(e.facing)) {
        m_facing = e.facing;
    }
    if (std::isfinite(e.pitch)) {
        m_pitch = e.pitch;
    }
    // A status naming another transport leaves the old one and joins the
    // new; its place is already in the new one's frame.
    if (e.transport != m_transport) {
        DropTransportOfRecord();
        if (e.transport != 0) {
            MovementAddToTransport(this, e.transport);
            m_transport = e.transport;
        }
    }
    if (m_moveFlags & MOVEFLAG_FALLING) {
        m_fallStartElevation = CalcFallStartElevation(m_timeFallen);
    }
    UpdateAnchors();
}

/// For a mover awaiting its transport: the head event, applied only when
/// it is one of the instant kinds.
void CMovement::FlushMoveEvent() {
    CPlayerMoveEvent* head = m_moveQueue.Head();
    if (head == nullptr) {
        return;
    }
    CPlayerMoveEvent e = *head;
    m_moveQueue.Dequeue();
    switch (e.kind) {
        case PMOVE_EVT_SET_RUN_MODE:
        case PMOVE_EVT_SET_WALK_MODE:
            m_moveFlags = e.kind == PMOVE_EVT_SET_WALK_MODE ? (m_moveFlags | MOVEFLAG_WALK_MODE)
                                                            : (m_moveFlags & ~uint32_t(MOVEFLAG_WALK_MODE));
            m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
            UpdateAnchors();
            break;
        case PMOVE_EVT_RUN_SPEED:
            ChangeRunSpeed(e.value);
            ProcessLocalMoveEvent(MSG_FORCE_RUN_SPEED_ACK, 1);
            break;
        case PMOVE_EVT_RUN_BACK_SPEED: ChangeRunBackSpeed(e.value); break;
        case PMOVE_EVT_WALK_SPEED: ChangeWalkSpeed(e.value); break;
        case PMOVE_EVT_SWIM_SPEED:
            ChangeSwimSpeed(e.value);
            ProcessLocalMoveEvent(MSG_FORCE_SWIM_SPEED_ACK, 1);
            break;
        case PMOVE_EVT_SWIM_BACK_SPEED: ChangeSwimBackSpeed(e.value); break;
        case PMOVE_EVT_TURN_RATE: ChangeTurnRate(e.value); break;
        case PMOVE_EVT_FEATHER_FALL_ON:
        case PMOVE_EVT_FEATHER_FALL_OFF: SetFeatherFall(e.kind == PMOVE_EVT_FEATHER_FALL_ON); break;
        case PMOVE_EVT_HOVER_ON:
        case PMOVE_EVT_HOVER_OFF: {
            CMovementGlobals* g = MovementGetGlobals();
            Hover(g != nullptr ? g->currUpdateTime : 0u, e.kind == PMOVE_EVT_HOVER_ON);
            ProcessLocalMoveEvent(MSG_MOVE_HOVER_ACK, 1);
            break;
        }
        case PMOVE_EVT_TELEPORT: ProcessLocalMoveEvent(MSG_MOVE_TELEPORT_ACK, 1); break;
        default: break;
    }
}

/// Reports what a step changed: the moving bits, a fall begun or ended,
/// the water left.
void CMovement::CallMoveEventHandlers(uint32_t time, uint32_t before, int hadJump) {
    if (IsSplineActive() && (m_spline->flags & 0x1) && (m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD))) {
        FinishSpline();
    }
    if ((m_moveFlags & 0xF) != (before & 0xF)) {
        OnPendingMoveStateChange(m_owner, GetMoveEventMsgId(before, hadJump), time);
    }
    bool fallingNow = m_moveFlags & MOVEFLAG_FALLING;
    bool fallingBefore = before & MOVEFLAG_FALLING;
    if ((fallingNow && !fallingBefore) || ((m_moveFlags & MOVEFLAG_FALLING_FAR) && !(before & MOVEFLAG_FALLING_FAR))) {
        OnCollideFalling(m_owner, time);
    } else if (!fallingNow && fallingBefore) {
        OnCollideFallLand(m_owner, time, before, hadJump);
    }
    if ((before & MOVEFLAG_SWIMMING) && !(m_moveFlags & MOVEFLAG_SWIMMING) && IsActivePlayerControlled(*this)) {
        ProcessLocalMoveEvent(MSG_MOVE_STOP_SWIM, 1);
    }
}

uint32_t CMovement::GetMoveEventMsgId(uint32_t before, int hadJump) const {
    uint32_t now = m_moveFlags;
    if ((now ^ before) & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) {
        return (now & MOVEFLAG_FORWARD)    ? MSG_MOVE_START_FORWARD
               : (now & MOVEFLAG_BACKWARD) ? MSG_MOVE_START_BACKWARD
                                           : MSG_MOVE_STOP;
    }
    if ((now ^ before) & (MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) {
        return (now & MOVEFLAG_STRAFE_LEFT)    ? MSG_MOVE_START_STRAFE_LEFT
               : (now & MOVEFLAG_STRAFE_RIGHT) ? MSG_MOVE_START_STRAFE_RIGHT
                                               : MSG_MOVE_STOP_STRAFE;
    }
    if (m_jumpVelocity != 0.0f && !hadJump) {
        return MSG_MOVE_JUMP;
    }
    if ((now ^ before) & MOVEFLAG_SWIMMING) {
        return (now & MOVEFLAG_SWIMMING) ? MSG_MOVE_START_SWIM : MSG_MOVE_STOP_SWIM;
    }
    return MSG_MOVE_STOP;
}

/// The wire status of the mover at a time: a passenger's place and facing
/// in its transport's frame, and in the world's.
void CMovement::GetMoveStatus(uint32_t time, CMovementStatus& s) const {
    s = CMovementStatus();
    s.time = time;
    s.flags = m_moveFlags & MOVEFLAG_SEND_MASK;
    s.position = m_transport != 0 ? GetWorldPosition() : m_position;
    s.facing = m_transport != 0 ? GetWorldFacing() : m_facing;
    s.transport = m_transport;
    if (m_transport != 0) {
        s.flags |= MOVEFLAG_ONTRANSPORT;
        s.transportPosition = m_position;
        s.transportFacing = m_facing;
    } else {
        s.flags &= ~uint32_t(MOVEFLAG_ONTRANSPORT);
    }
    s.pitch = m_pitch;
    s.timeFallen = m_timeFallen;
    s.jumpVelocity = m_jumpVelocity;
    s.jumpCosAngle = m_direction2d.x;
    s.jumpSinAngle = m_direction2d.y;
    s.jumpXYSpeed = m_currentSpeed;
    s.stepUpStartElevation = m_stepUpStartElevation;
}
