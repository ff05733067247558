#ifndef OBJECTS_MOVEQUEUE_H
#define OBJECTS_MOVEQUEUE_H

// Move events: a change of a mover's movement, stamped with the time at
// which it takes effect and queued on the mover until the movement idle
// pass has simulated the mover up to that time.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "objects/ObjMessages.h"

enum PMOVE_EVT : int32_t {
    PMOVE_EVT_START_FORWARD = 0,
    PMOVE_EVT_START_BACKWARD = 1,
    PMOVE_EVT_STOP = 2,
    PMOVE_EVT_START_STRAFE_LEFT = 3,
    PMOVE_EVT_START_STRAFE_RIGHT = 4,
    PMOVE_EVT_STOP_STRAFE = 5,
    PMOVE_EVT_FALL = 6,
    PMOVE_EVT_JUMP = 7,
    PMOVE_EVT_START_TURN_LEFT = 8,
    PMOVE_EVT_START_TURN_RIGHT = 9,
    PMOVE_EVT_STOP_TURN = 10,
    PMOVE_EVT_START_PITCH_UP = 11,
    PMOVE_EVT_START_PITCH_DOWN = 12,
    PMOVE_EVT_STOP_PITCH = 13,
    PMOVE_EVT_SET_RUN_MODE = 14,
    PMOVE_EVT_SET_WALK_MODE = 15,
    PMOVE_EVT_SET_FACING = 16,
    PMOVE_EVT_SET_RAW_FACING = 17,
    PMOVE_EVT_SET_PITCH = 18,
    PMOVE_EVT_START_SWIM = 19,
    PMOVE_EVT_STOP_SWIM = 20,
    PMOVE_EVT_TOGGLE_COLLISION = 21,
    PMOVE_EVT_ENABLE_COLLISION = 22,
    PMOVE_EVT_DISABLE_COLLISION = 23,
    PMOVE_EVT_RUN_SPEED = 24,
    PMOVE_EVT_RUN_BACK_SPEED = 25,
    PMOVE_EVT_WALK_SPEED = 26,
    PMOVE_EVT_SWIM_SPEED = 27,
    PMOVE_EVT_SWIM_BACK_SPEED = 28,
    PMOVE_EVT_TURN_RATE = 29,
    PMOVE_EVT_LAUNCH = 30,
    PMOVE_EVT_FEATHER_FALL_ON = 31,
    PMOVE_EVT_FEATHER_FALL_OFF = 32,
    PMOVE_EVT_HOVER_ON = 33,
    PMOVE_EVT_HOVER_OFF = 34,
    PMOVE_EVT_HEARTBEAT = 35,
    PMOVE_EVT_TELEPORT = 36,
    NUM_PMOVE_EVTS = 37,
};

// Movement log lines begin with the mover's GUID as "0x%016llX: ".
inline unsigned long long MoveLogGuid(uint64_t guid) { return (unsigned long long)guid; }

// One queued event; only the fields its creator wrote are meaningful.
struct CPlayerMoveEvent {
    TQLink<CPlayerMoveEvent> m_link;
    uint32_t time = 0;
    int32_t kind = 0;
    NVeltrax::C3Vector position;
    float facing = 0.0f;
    float pitch = 0.0f;
    uint64_t transport = 0;
    uint32_t flags = 0;
    float value = 0.0f;  // a speed or rate; x of a launch direction
    float directionY = 0.0f;
    float horizontalSpeed = 0.0f;
    float verticalSpeed = 0.0f;
    uint8_t hasStatus = 0;
};

// A mover never holds more queued events than this; a flood beyond it is
// dropped (with a log line) instead of growing without end.
constexpr uint32_t MOVE_QUEUE_MAX_EVENTS = 256;
// Spent events kept for reuse by the movement module; the rest are freed.
constexpr uint32_t MOVE_EVENT_POOL_MAX = 1024;

// A mover's events ordered by time, earliest first; equal times keep the
// order in which they were queued, and times compare modulo 2^32.
class CPlayerMoveQueue {
public:
    //                  interface
    CPlayerMoveQueue() = default;
    ~CPlayerMoveQueue();
    CPlayerMoveQueue(const CPlayerMoveQueue&) = delete;
    CPlayerMoveQueue& operator=(const CPlayerMoveQueue&) = delete;
    // Takes the event; false (the event back in the pool) when the queue is full.
    bool Enqueue(CPlayerMoveEvent* event);
    // Unlinks the head into the pool and returns it; it stays readable until
    // the next event is made, even when the pool is full. Null when empty,
    // or without a movement module (the event is freed then).
    CPlayerMoveEvent* Dequeue();
    // Every queued event back to the pool (freed without a movement module).
    void DiscardAll();
    CPlayerMoveEvent* Head() const { return m_list.Head(); }
    CPlayerMoveEvent* Next(const CPlayerMoveEvent* e) const { return m_list.Next(e); }
    bool HasEntries() const { return m_list.Head() != nullptr; }
    uint32_t Count() const { return m_count; }

private:
    TQList<CPlayerMoveEvent> m_list;
    uint32_t m_count = 0;
};

// The pool of spent events of the current movement module: an event to fill
// (zeroed; never null), and the return of a spent one.
CPlayerMoveEvent* MoveEventAlloc();
void MoveEventFree(CPlayerMoveEvent* event);
// Frees every pooled event (the module ends).
void MoveEventPoolDestroy();

#endif
