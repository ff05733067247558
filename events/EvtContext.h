#ifndef EVENTS_EVTCONTEXT_H
#define EVENTS_EVTCONTEXT_H

// The records of the event engine shared by its modules in events/: the
// event context, its handler, message, held-key and timer records, and the
// internal operations of the scheduler, the dispatch, the timers and the
// input step. Every internal operation on a context runs on the thread that
// runs the context (checked by IsCurrentContext).

#include <cstddef>
#include <cstdint>

#include "base/Quarn.h"
#include "events/Events.h"
#include "events/PropertyInternal.h"

// A handler registration. The registrations of an event id sit in one
// array in calling order.
struct EvtHandler {
    EVENTHANDLER m_handler;
    void* m_param;
    float m_priority;
};

// A dispatch in progress on a context: the index of the next registration
// it calls. A registration inserted or removed in front of that place moves
// the index with it, so the walk goes on exactly where it was, as a cursor
// kept in the list would.
struct EvtDispatchFrame {
    EvtDispatchFrame* m_outer;  // the dispatch this one runs inside, or null
    EVENTID m_id;
    uint32_t m_next;
};

// A posted message: its total size, its link, its id and its data record.
struct EvtMessage {
    uint32_t m_size;
    TQLink<EvtMessage> m_link;
    EVENTID m_id;
    void* Data() { return this + 1; }
};

struct EvtKeyDown {
    TQLink<EvtKeyDown> m_link;
    KEY m_key;
};

// One timer record per timer id; a killed timer (both handlers null) stays
// queued until it reaches the front. The queue holds the due time and the id
// itself; the record keeps a copy of the due time for the remaining-time query.
struct EvtTimer {
    uint32_t m_id;
    uint32_t m_due;
    float m_interval;
    EVENTHANDLER m_handler;
    void* m_param;
    EVENTGUIDHANDLER m_guidHandler;
    uint64_t m_guidValue;
    void* m_guidParam;
    bool IsLive() const { return m_handler != nullptr || m_guidHandler != nullptr; }
};

// Timer ids: small integers, the last freed reused first; element 0 unused.
class EvtIdTable {
public:
    //                  interface
    uint32_t Alloc();
    void Free(uint32_t id);

    TQGrowableArray<EvtTimer*> m_allocArray;
    TQGrowableArray<uint32_t> m_freeIds;
};

// A queued timer: its due time and its id, held in the heap itself so that
// ordering reads neither records nor calls a comparison through a pointer.
struct EvtTimerEntry {
    uint32_t m_due;
    uint32_t m_id;
};

// The timer heap: element 0 is due first; the children of position i are at
// 2i + 1 and 2i + 2. Due times compare by their signed difference (wrap-safe).
// A new timer never climbs past an equal due time, and between equal children
// a sift takes the second, so timers with one due time come out in the order
// the queue's general form gives them.
class EvtTimerQueue {
public:
    //                  interface
    uint32_t Count() const { return m_heap.Count(); }
    const EvtTimerEntry& Front() const { return m_heap.Ptr()[0]; }
    void Enqueue(uint32_t due, uint32_t id);
    void Dequeue();

private:
    TQGrowableArray<EvtTimerEntry> m_heap;
};

enum : uint32_t {
    EVT_SCHED_INITIALIZED = 1,  // the initialise event was sent
    EVT_SCHED_INTERACTIVE = 2,  // owns input and painting
    EVT_SCHED_PAINT = 4,        // a paint is pending
};

enum : int32_t { EVT_OPEN = 0, EVT_CLOSING = 1, EVT_CLOSED = 2 };

class EvtContext : public TSingletonInstanceId<EvtContext, 8> {
public:
    //                  interface
    EvtContext(int interactive, uint32_t idleTime, void* callContext);
    ~EvtContext() override;
    // Id(), inline for the current-context check of every operation.
    uint32_t ContextId() const { return m_id; }
    bool SchedGetClosed();  // a close was requested and not carried out
    bool RequestClose();    // closing when open; true when it changed
    int32_t ClosingState();

    QCritSect m_critsect;
    int32_t m_schedClosing;
    TQTimerPriority<uint32_t> m_schedNextWakeTime;
    uint32_t m_schedLastIdle;
    uint32_t m_schedFlags;
    uint32_t m_schedIdleTime;
    uint32_t m_schedWeight;
    TQGrowableArray<EvtHandler> m_queueHandlerList[EVENTIDS];
    TQExplicitList<EvtMessage, 8> m_queueMessageList;
    uint32_t m_queueSyncButtonState;
    TQExplicitList<EvtKeyDown, 0> m_queueSyncKeyDownList;
    EvtIdTable m_timerIdTable;
    EvtTimerQueue m_timerQueue;
    HPROPCONTEXT m_propContext;
    void* m_callContext;
    EvtDispatchFrame* m_dispatchFrames;  // innermost first
};

static_assert(offsetof(EvtMessage, m_link) == 8, "message link offset of the message list");

//                      interface
// The failed assertion "IsCurrentContext()"; false.
bool EvtReportNotCurrentContext();
// True when the context may be used by the calling thread (its id is 0 or
// the thread's current context); otherwise a failed assertion.
inline bool IsCurrentContext(EvtContext* context) {
    const uint32_t id = context->ContextId();
    if (id == 0 || id == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PropValue(PROPERTY_EVENTCONTEXT)))) {
        return true;
    }
    return EvtReportNotCurrentContext();
}
// The calling thread's current context with its id-table stripe held
// shared; null (and nothing held) without one. Release with Unlock.
EvtContext* LockCurrentContext(int32_t* token);
void UnlockContext(int32_t token);
HEVENTCONTEXT ContextHandle(uint32_t id);

// Calls `body` with the calling thread's current context locked as above
// and returns what it returns; `fallback` (body not called) without one.
template <class R, class F>
R WithCurrentContext(R fallback, F&& body) {
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context = LockCurrentContext(&token);
    R result = context != nullptr ? body(context) : fallback;
    UnlockContext(token);
    return result;
}

// The same for a `body` with no result: nothing is called without a context.
template <class F>
void InCurrentContext(F&& body) {
    WithCurrentContext(false, [&](EvtContext* context) {
        body(context);
        return true;
    });
}

// Scheduler (Scheduler.cpp)
void IEvtSchedulerInitialize(uint32_t threadCount, int netPumpMode);
HEVENTCONTEXT IEvtSchedulerCreateContext(int interactive, EVENTHANDLER initializeHandler, EVENTHANDLER destroyHandler,
                                         uint32_t idleTimeMs, uint32_t debugFlags);
void IEvtSchedulerProcess();
void IEvtSchedulerShutdown();
void IEvtSchedulerDestroy();
int IEvtSchedulerIsContextInteractive(EvtContext* context);

// Handlers and dispatch (EvtQueue.cpp)
void IEvtQueueInitialize();
void IEvtQueueDestroy();
void IEvtQueueRegister(EvtContext* context, EVENTID id, EVENTHANDLER handler, void* param, float priority);
void IEvtQueueUnregister(EvtContext* context, EVENTID id, EVENTHANDLER handler, void* param, uint32_t matchFlags);
void IEvtQueueDispatch(EvtContext* context, EVENTID id, const void* data);
void IEvtQueueDispatchAll(EvtContext* context);
void UpdateSyncState(EvtContext* context, EVENTID& id, const void* data);
void UpdateSyncKeyState(EvtContext* context, KEY key, EVENTID& id);
int IEvtQueueCheckSyncKeyState(EvtContext* context, KEY key);
// Appends a message (a copy of `bytes` bytes of data) to the context's list;
// it is dispatched at the context's next due pass.
void IEvtQueuePostMessage(EvtContext* context, EVENTID id, const void* data, uint32_t bytes);
// Frees every handler, message and held-key record of a context.
void IEvtQueueFreeContext(EvtContext* context);

// Timers (EvtTimer.cpp)
uint32_t IEvtTimerSet(EvtContext* context, uint32_t ms, EVENTHANDLER handler, void* param, EVENTGUIDHANDLER guidHandler,
                      uint64_t value, void* guidParam);
void IEvtTimerKill(EvtContext* context, uint32_t timerId, EVENTHANDLER handler, const char* name);
int IEvtTimerDispatch(EvtContext* context);
uint32_t IEvtTimerGetNextTime(EvtContext* context, uint32_t now);
float IEvtTimerGetRemaining(EvtContext* context, uint32_t timerId);
void IEvtTimerFreeContext(EvtContext* context);

// Input (EvtInput.cpp)
void IEvtInputInitialize();
void IEvtInputDestroy();
int IEvtInputProcess(EvtContext* context, int* quit);
void ProcessInput(EvtContext* context, OSINPUT kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int* quit);
void IEvtInputSetMouseMode(EvtContext* context, MOUSEMODE mode, uint32_t buttons);

// Reports a null context given to an internal operation (fatal "context",
// last error 87).
void EvtReportNullContext(const char* source, int line);

#endif
