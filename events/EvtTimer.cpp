// Event timers: one-shot timers per context, fired at the context's first
// due pass at or after their due time. Ids are small integers, the last
// freed reused first. A killed timer stays in the heap, dead, until it
// reaches the front, so killing never searches.

#include "events/EvtContext.h"

namespace {

// True when `a` is due no later than `b` on the wrapping millisecond clock.
inline bool DueFirst(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

bool CheckContext(EvtContext* context, int line) {
    if (context == nullptr) {
        EvtReportNullContext("EvtTimer", line);
        return false;
    }
    return IsCurrentContext(context);
}

// The timer record of an id, or null; an id beyond the table is reported as
// an index error.
EvtTimer* TimerOf(EvtContext* context, uint32_t id, bool* inRange) {
    auto& table = context->m_timerIdTable.m_allocArray;
    *inRange = id < table.Count();
    if (!*inRange) {
        table.CheckArrayBounds(id);
        return nullptr;
    }
    return table[id];
}

// Drops dead timers from the front of the queue, freeing their ids.
void DropDeadFront(EvtContext* context) {
    auto& queue = context->m_timerQueue;
    while (queue.Count() != 0) {
        uint32_t id = queue.Front().m_id;
        if (context->m_timerIdTable.m_allocArray.Ptr()[id]->IsLive()) {
            break;
        }
        queue.Dequeue();
        context->m_timerIdTable.Free(id);
    }
}

}  // namespace

/// Inserts a timer below every queued one with an earlier or equal due time.
void EvtTimerQueue::Enqueue(uint32_t due, uint32_t id) {
    uint32_t i = m_heap.Count();
    m_heap.SetCount(i + 1);
    EvtTimerEntry* heap = m_heap.Ptr();
    while (i > 0) {
        uint32_t parent = (i - 1) / 2;
        if (DueFirst(heap[parent].m_due, due)) {
            break;
        }
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = {due, id};
}

/// Removes the front timer: the last one sifts down from the top, taking the
/// earlier child (the second of two equal ones) until it is due first.
void EvtTimerQueue::Dequeue() {
    uint32_t n = m_heap.Count();
    if (n == 0) {
        return;
    }
    EvtTimerEntry last = m_heap.Ptr()[n - 1];
    --n;
    m_heap.SetCount(n);
    if (n == 0) {
        return;
    }
    EvtTimerEntry* heap = m_heap.Ptr();
    uint32_t i = 0;
    if (n > 1) {
        uint32_t lastParent = (n - 2) / 2;
        while (i <= lastParent) {
            uint32_t c = 2 * i + 1;
            if (c + 1 < n && DueFirst(heap[c + 1].m_due, heap[c].m_due)) {
                ++c;
            }
            if (DueFirst(last.m_due, heap[c].m_due)) {
                break;
            }
            heap[i] = heap[c];
            i = c;
        }
    }
    heap[i] = last;
}

/// A free timer id: the last freed one, else the next new one (from 1).
uint32_t EvtIdTable::Alloc() {
    uint32_t freeCount = m_freeIds.Count();
    if (freeCount != 0) {
        uint32_t id = m_freeIds[freeCount - 1];
        m_freeIds.SetCount(freeCount - 1);
        return id;
    }
    uint32_t id = m_allocArray.Count();
    if (id == 0) {
        id = 1;
    }
    uint32_t old = m_allocArray.Count();
    m_allocArray.SetCount(id + 1);
    for (uint32_t i = old; i <= id; ++i) {
        m_allocArray[i] = nullptr;
    }
    return id;
}

/// Makes an id free again; its record stays for the next timer of that id.
void EvtIdTable::Free(uint32_t id) {
    if (id == 0) {
        return;
    }
    if (id >= m_allocArray.Count()) {
        QErrDisplayError(QERR_ASSERTION, "EvtTimer", __LINE__, "id < m_allocArray.Count()", false, 1);
        return;
    }
    m_freeIds.Add(1, &id);
}

/// Sets a timer of `ms` milliseconds; its id, or 0 without a handler.
uint32_t IEvtTimerSet(EvtContext* context, uint32_t ms, EVENTHANDLER handler, void* param, EVENTGUIDHANDLER guidHandler,
                      uint64_t value, void* guidParam) {
    if (!CheckContext(context, __LINE__)) {
        return 0;
    }
    if (handler == nullptr && guidHandler == nullptr) {
        return 0;
    }
    context->m_critsect.Enter();
    uint32_t id = context->m_timerIdTable.Alloc();
    EvtTimer*& slot = context->m_timerIdTable.m_allocArray[id];
    if (slot == nullptr) {
        void* memory = QMemAlloc(sizeof(EvtTimer), "EvtTimer", __LINE__, 0);
        slot = new (memory) EvtTimer();
    }
    EvtTimer* timer = slot;
    timer->m_due = EventGetTime() + ms;
    timer->m_id = id;
    timer->m_interval = static_cast<float>(ms) / 1000.0f;
    timer->m_handler = handler;
    timer->m_param = param;
    timer->m_guidHandler = guidHandler;
    timer->m_guidValue = value;
    timer->m_guidParam = guidParam;
    context->m_timerQueue.Enqueue(timer->m_due, id);
    context->m_critsect.Leave();
    return id;
}

/// Kills a live timer (whose handler must be the given one); the dead
/// record leaves the queue when it reaches the front.
void IEvtTimerKill(EvtContext* context, uint32_t timerId, EVENTHANDLER handler, const char* name) {
    if (!CheckContext(context, __LINE__) || timerId == 0) {
        return;
    }
    context->m_critsect.Enter();
    bool inRange = false;
    EvtTimer* timer = TimerOf(context, timerId, &inRange);
    if (timer != nullptr && timer->IsLive()) {
        bool mismatch = (timer->m_handler != nullptr && timer->m_handler != handler) ||
                        (timer->m_guidHandler != nullptr &&
                         reinterpret_cast<void*>(timer->m_guidHandler) != reinterpret_cast<void*>(handler));
        if (mismatch) {
            context->m_critsect.Leave();
            QErrPrepareAppFatal("EvtTimer", __LINE__);
            QErrDisplayAppFatal("Error, attempt to kill eventID %d with mismatching handler (%s)!",
                                static_cast<int>(timerId), name ? name : "");
            return;
        }
        timer->m_handler = nullptr;
        timer->m_guidHandler = nullptr;
        DropDeadFront(context);
    }
    context->m_critsect.Leave();
}

/// Fires every timer due at the dispatch's start time, earliest first;
/// 1 when at least one fired.
int IEvtTimerDispatch(EvtContext* context) {
    if (!CheckContext(context, __LINE__)) {
        return 0;
    }
    int fired = 0;
    context->m_critsect.Enter();
    uint32_t now = EventGetTime();
    auto& queue = context->m_timerQueue;
    while (queue.Count() != 0) {
        const EvtTimerEntry front = queue.Front();
        EvtTimer* timer = context->m_timerIdTable.m_allocArray.Ptr()[front.m_id];
        if (!timer->IsLive()) {
            queue.Dequeue();
            context->m_timerIdTable.Free(front.m_id);
            continue;
        }
        if (static_cast<int32_t>(front.m_due - now) > 0) {
            break;
        }
        EVENT_DATA_IDLE record = {timer->m_interval, now};
        EVENTHANDLER handler = timer->m_handler;
        void* param = timer->m_param;
        EVENTGUIDHANDLER guidHandler = timer->m_guidHandler;
        uint64_t value = timer->m_guidValue;
        void* guidParam = timer->m_guidParam;
        queue.Dequeue();
        context->m_timerIdTable.Free(timer->m_id);
        // The record is reused by the next timer of this id: mark it dead.
        timer->m_handler = nullptr;
        timer->m_guidHandler = nullptr;
        context->m_critsect.Leave();
        if (handler != nullptr) {
            handler(&record, param);
        } else {
            guidHandler(&record, value, guidParam);
        }
        fired = 1;
        context->m_critsect.Enter();
    }
    context->m_critsect.Leave();
    return fired;
}

/// Milliseconds until the first queued timer (0 when due), 0xFFFFFFFF
/// without one; a dead timer at the front counts too.
uint32_t IEvtTimerGetNextTime(EvtContext* context, uint32_t now) {
    if (!CheckContext(context, __LINE__)) {
        return 0;
    }
    context->m_critsect.Enter();
    uint32_t result = 0xFFFFFFFFu;
    if (context->m_timerQueue.Count() != 0) {
        int32_t until = static_cast<int32_t>(context->m_timerQueue.Front().m_due - now);
        result = until < 0 ? 0 : static_cast<uint32_t>(until);
    }
    context->m_critsect.Leave();
    return result;
}

/// Seconds until a live timer fires; 0.0 for a dead, fired or unknown one.
float IEvtTimerGetRemaining(EvtContext* context, uint32_t timerId) {
    if (!CheckContext(context, __LINE__) || timerId == 0) {
        return 0.0f;
    }
    context->m_critsect.Enter();
    bool inRange = false;
    EvtTimer* timer = TimerOf(context, timerId, &inRange);
    float remaining = 0.0f;
    if (timer != nullptr && timer->IsLive()) {
        int32_t until = static_cast<int32_t>(timer->m_due - EventGetTime());
        if (until >= 1) {
            remaining = static_cast<float>(until) * 0.001f;
        }
    }
    context->m_critsect.Leave();
    return remaining;
}

/// Deletes every timer record of a context; pending timers never fire.
void IEvtTimerFreeContext(EvtContext* context) {
    auto& table = context->m_timerIdTable.m_allocArray;
    for (uint32_t i = 1; i < table.Count(); ++i) {
        EvtTimer* timer = table[i];
        if (timer == nullptr) {
            // Ids are handed out in order, so only a freshly grown tail is empty.
            continue;
        }
        timer->~EvtTimer();
        QMemFree(timer, "EvtTimer", __LINE__, 0);
        table[i] = nullptr;
    }
}

/// Sets a timer on the current context.
uint32_t EventSetTimer(uint32_t ms, EVENTHANDLER handler, void* param) {
    return WithCurrentContext<uint32_t>(
        0, [&](EvtContext* context) { return IEvtTimerSet(context, ms, handler, param, nullptr, 0, nullptr); });
}

/// Sets a timer whose handler gets a 64-bit value.
uint32_t EventSetTimer(uint32_t ms, EVENTGUIDHANDLER handler, uint64_t value, void* param) {
    return WithCurrentContext<uint32_t>(
        0, [&](EvtContext* context) { return IEvtTimerSet(context, ms, nullptr, nullptr, handler, value, param); });
}

/// Kills a timer of the current context.
void EventKillTimer(uint32_t timerId, EVENTHANDLER handler, const char* handlerName) {
    InCurrentContext([&](EvtContext* context) { IEvtTimerKill(context, timerId, handler, handlerName); });
}

/// Seconds until a timer of the current context fires.
float EventGetRemainingTime(uint32_t timerId) {
    return WithCurrentContext(0.0f, [&](EvtContext* context) { return IEvtTimerGetRemaining(context, timerId); });
}
