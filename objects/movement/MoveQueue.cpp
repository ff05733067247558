// Move events: the pool of spent events, the time-ordered queue of a mover,
// the six creators and the local entry points that queue the player's
// actions.

#include <cstring>

#include "objects/movement/Movement.h"

using namespace NVeltrax;

// ---------------------------------------------------------------------------
// The pool

/// A zeroed event: the head of the pool, or a new one.
CPlayerMoveEvent* MoveEventAlloc() {
    CMovementGlobals* g = MovementGetGlobals();
    CPlayerMoveEvent* e = g != nullptr ? g->moveEvents.Head() : nullptr;
    if (e == nullptr) {
        return new CPlayerMoveEvent;
    }
    g->moveEvents.UnlinkNode(e);
    --g->pooledEvents;
    *e = CPlayerMoveEvent();
    return e;
}

/// A spent event goes to the head of the pool; without a module it is
/// freed. A full pool frees its oldest event instead of the new one, so
/// the event just spent stays readable until the next one is made.
void MoveEventFree(CPlayerMoveEvent* e) {
    e->m_link.Unlink();
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        delete e;
        return;
    }
    if (g->pooledEvents >= MOVE_EVENT_POOL_MAX) {
        if (CPlayerMoveEvent* oldest = g->moveEvents.Tail()) {
            g->moveEvents.UnlinkNode(oldest);
            delete oldest;
            --g->pooledEvents;
        }
    }
    g->moveEvents.LinkNode(e, LINK_AFTER, nullptr);
    ++g->pooledEvents;
}

void MoveEventPoolDestroy() {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return;
    }
    while (CPlayerMoveEvent* e = g->moveEvents.Head()) {
        g->moveEvents.UnlinkNode(e);
        delete e;
    }
    g->pooledEvents = 0;
}

// ---------------------------------------------------------------------------
// CPlayerMoveQueue

CPlayerMoveQueue::~CPlayerMoveQueue() { DiscardAll(); }

/// Inserts before the first event whose time is later (signed 32-bit
/// difference), so equal times keep their order.
bool CPlayerMoveQueue::Enqueue(CPlayerMoveEvent* event) {
    if (m_count >= MOVE_QUEUE_MAX_EVENTS) {
        MoveEventFree(event);
        return false;
    }
    CPlayerMoveEvent* at = m_list.Head();
    while (at != nullptr && int32_t(event->time - at->time) >= 0) {
        at = m_list.Next(at);
    }
    m_list.LinkNode(event, LINK_BEFORE, at);
    ++m_count;
    return true;
}

CPlayerMoveEvent* CPlayerMoveQueue::Dequeue() {
    CPlayerMoveEvent* e = m_list.Head();
    if (e == nullptr) {
        return nullptr;
    }
    --m_count;
    MoveEventFree(e);
    // Without a module the event was freed: nothing is left to read.
    return MovementGetGlobals() != nullptr ? e : nullptr;
}

void CPlayerMoveQueue::DiscardAll() {
    while (CPlayerMoveEvent* e = m_list.Head()) {
        MoveEventFree(e);
    }
    m_count = 0;
}

// ---------------------------------------------------------------------------
// The creators

namespace {

constexpr uint64_t kNoGuid = 0;

/// A new event of a kind at a time; null (nothing queued) for a kind out of
/// range.
CPlayerMoveEvent* NewEvent(const CMovement& m, uint32_t time, int32_t kind) {
    if (uint32_t(kind) >= NUM_PMOVE_EVTS) {
        m.DisplayAssertion("uint(eventType) < NUM_PMOVE_EVTS", __FILE__, __LINE__);
        return nullptr;
    }
    CPlayerMoveEvent* e = MoveEventAlloc();
    e->time = time;
    e->kind = kind;
    e->hasStatus = 0;
    return e;
}

void TakeStatus(CPlayerMoveEvent* e, const CMovementStatus* s) {
    if (s == nullptr) {
        return;
    }
    e->transport = s->transport;
    e->flags = s->flags & MOVEFLAG_RECEIVE_MASK;
    if (s->transport != kNoGuid) {
        e->position = s->transportPosition;
        e->facing = s->transportFacing;
    } else {
        e->position = s->position;
        e->facing = s->facing;
    }
    e->pitch = s->pitch;
    e->hasStatus = 1;
}

/// Queues the event on the mover and puts the mover in the movers list.
void Queue(CMovement& m, CPlayerMoveEvent* e) {
    if (e == nullptr) {
        return;
    }
    if (!m.m_moveQueue.Enqueue(e)) {
        MovementBothLogWrite("0x%016llX: move queue full, event dropped\n", (unsigned long long)m.m_owner);
        return;
    }
    m.JoinMovers();
}

}  // namespace

void CMovement::AddPlayerMoveEvent(uint32_t time, int32_t kind) { Queue(*this, NewEvent(*this, time, kind)); }

void CMovement::AddPlayerMoveEventFacing(uint32_t time, int32_t kind, float facing) {
    CPlayerMoveEvent* e = NewEvent(*this, time, kind);
    if (e != nullptr) {
        e->facing = facing;
    }
    Queue(*this, e);
}

void CMovement::AddPlayerMoveEventPitch(uint32_t time, int32_t kind, float pitch) {
    CPlayerMoveEvent* e = NewEvent(*this, time, kind);
    if (e != nullptr) {
        e->pitch = pitch;
    }
    Queue(*this, e);
}

void CMovement::AddPlayerMoveEvent(uint32_t time, int32_t kind, float value, const CMovementStatus* status) {
    CPlayerMoveEvent* e = NewEvent(*this, time, kind);
    if (e != nullptr) {
        e->value = value;
        TakeStatus(e, status);
    }
    Queue(*this, e);
}

void CMovement::AddPlayerMoveEvent(uint32_t time, int32_t kind, const C3Vector& position, float facing) {
    CPlayerMoveEvent* e = NewEvent(*this, time, kind);
    if (e != nullptr) {
        e->position = position;
        e->facing = facing;
    }
    Queue(*this, e);
}

void CMovement::AddPlayerMoveEvent(uint32_t time, int32_t kind, const C2Vector& direction, float horizontalSpeed,
                                   float verticalSpeed, const CMovementStatus* status) {
    CPlayerMoveEvent* e = NewEvent(*this, time, kind);
    if (e != nullptr) {
        e->value = direction.x;
        e->directionY = direction.y;
        e->horizontalSpeed = horizontalSpeed;
        e->verticalSpeed = verticalSpeed;
        TakeStatus(e, status);
    }
    Queue(*this, e);
}

// ---------------------------------------------------------------------------
// The local entry points

void CMovement::OnMoveStartLocal(uint32_t t, int forward) {
    AddPlayerMoveEvent(t, forward ? PMOVE_EVT_START_FORWARD : PMOVE_EVT_START_BACKWARD);
}
void CMovement::OnMoveStopLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_STOP); }
void CMovement::OnStrafeStartLocal(uint32_t t, int left) {
    AddPlayerMoveEvent(t, left ? PMOVE_EVT_START_STRAFE_LEFT : PMOVE_EVT_START_STRAFE_RIGHT);
}
void CMovement::OnStrafeStopLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_STOP_STRAFE); }
void CMovement::OnJumpLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_JUMP); }
void CMovement::OnTurnStartLocal(uint32_t t, int left) {
    AddPlayerMoveEvent(t, left ? PMOVE_EVT_START_TURN_LEFT : PMOVE_EVT_START_TURN_RIGHT);
}
void CMovement::OnTurnStopLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_STOP_TURN); }
void CMovement::OnPitchStartLocal(uint32_t t, int up) {
    AddPlayerMoveEvent(t, up ? PMOVE_EVT_START_PITCH_UP : PMOVE_EVT_START_PITCH_DOWN);
}
/// Pitching only exists under water; a stop on land is not queued.
void CMovement::OnPitchStopLocal(uint32_t t) {
    if (m_moveFlags & MOVEFLAG_SWIMMING) {
        AddPlayerMoveEvent(t, PMOVE_EVT_STOP_PITCH);
    }
}
void CMovement::OnSetRunModeLocal(uint32_t t, int run) {
    AddPlayerMoveEvent(t, run ? PMOVE_EVT_SET_RUN_MODE : PMOVE_EVT_SET_WALK_MODE);
}
void CMovement::OnSetFacingLocal(uint32_t t, float f) { AddPlayerMoveEventFacing(t, PMOVE_EVT_SET_FACING, f); }
void CMovement::OnSetRawFacingLocal(uint32_t t, float f) { AddPlayerMoveEventFacing(t, PMOVE_EVT_SET_RAW_FACING, f); }
void CMovement::OnSetPitchLocal(uint32_t t, float p) { AddPlayerMoveEventPitch(t, PMOVE_EVT_SET_PITCH, p); }
void CMovement::OnSwimStartLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_START_SWIM); }
void CMovement::OnSwimStopLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_STOP_SWIM); }
void CMovement::OnRunSpeedChangeLocal(uint32_t t, float speed) {
    AddPlayerMoveEvent(t, PMOVE_EVT_RUN_SPEED, speed, nullptr);
}
void CMovement::OnSwimSpeedChangeLocal(uint32_t t, float speed) {
    AddPlayerMoveEvent(t, PMOVE_EVT_SWIM_SPEED, speed, nullptr);
}
/// The vertical speed is stored negated: up is negative for a fall.
void CMovement::OnLaunchLocal(uint32_t t, const C2Vector& direction, float horizontalSpeed, float verticalSpeed) {
    AddPlayerMoveEvent(t, PMOVE_EVT_LAUNCH, direction, horizontalSpeed, -verticalSpeed, nullptr);
}
void CMovement::OnFeatherFallLocal(uint32_t t, int on) {
    AddPlayerMoveEvent(t, on ? PMOVE_EVT_FEATHER_FALL_ON : PMOVE_EVT_FEATHER_FALL_OFF);
}
void CMovement::OnHoverLocal(uint32_t t, int on) {
    AddPlayerMoveEvent(t, on ? PMOVE_EVT_HOVER_ON : PMOVE_EVT_HOVER_OFF);
}
void CMovement::OnTeleportLocal(uint32_t t, const C3Vector& position, float facing) {
    AddPlayerMoveEvent(t, PMOVE_EVT_TELEPORT, position, facing);
}
void CMovement::OnFallLocal(uint32_t t) { AddPlayerMoveEvent(t, PMOVE_EVT_FALL); }

/// Water walking is switched on at once; switching it off lets the mover fall.
void CMovement::WalkOnWater(uint32_t t, int on) {
    if (on) {
        m_moveFlags |= MOVEFLAG_WATER_WALK;
    } else {
        m_moveFlags &= ~uint32_t(MOVEFLAG_WATER_WALK);
        OnFallLocal(t);
    }
}

/// Hands an applied event to the unit with the time of the pass.
void CMovement::ProcessLocalMoveEvent(uint32_t msgId, int send) {
    CMovementGlobals* g = MovementGetGlobals();
    ::ProcessLocalMoveEvent(g != nullptr ? g->currUpdateTime : 0u, m_owner, msgId, send);
}
