// Event timers: one-shot timers per context, fired at the context's first
// due pass at or after their due time. Ids are small integers, the last
// freed reused first. A killed timer stays in the heap, dead, until it
// reaches the front, so killing never searches.

#include "events/EvtContext.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kTimerLinkOffset = static_cast<int32_t>(offsetof(EvtTimer, m_due));
#pragma GCC diagnostic pop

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
        EvtTimer* first = static_cast<EvtTimer*>(queue.Ptr()[0]);
        if (first->IsLive()) {
            break;
        }
        queue.Dequeue();
        context->m_timerIdTable.Free(first->m_id);
    }
}

}  // namespace

EvtTimerQueue::EvtTimerQueue() : CQBasePriorityQueue(kTimerLinkOffset) {}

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
uint32_t IEvtTimerSet(EvtContext* context, uint32_t ms, EVENTHANDLER handler, void* param,
                      EVENTGUIDHANDLER guidHandler, uint64_t value, void* guidParam) {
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
    timer->m_due.Set(EventGetTime() + ms);
    timer->m_id = id;
    timer->m_interval = static_cast<float>(ms) / 1000.0f;
    timer->m_handler = handler;
    timer->m_param = param;
    timer->m_guidHandler = guidHandler;
    timer->m_guidValue = value;
    timer->m_guidParam = guidParam;
    context->m_timerQueue.Enqueue(timer);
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
        EvtTimer* timer = static_cast<EvtTimer*>(queue.Ptr()[0]);
        if (!timer->IsLive()) {
            queue.Dequeue();
            context->m_timerIdTable.Free(timer->m_id);
            continue;
        }
        if (static_cast<int32_t>(timer->m_due.Time() - now) > 0) {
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
        EvtTimer* first = static_cast<EvtTimer*>(context->m_timerQueue.Ptr()[0]);
        int32_t until = static_cast<int32_t>(first->m_due.Time() - now);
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
        int32_t until = static_cast<int32_t>(timer->m_due.Time() - EventGetTime());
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
    return WithCurrentContext<uint32_t>(0, [&](EvtContext* context) {
        return IEvtTimerSet(context, ms, handler, param, nullptr, 0, nullptr);
    });
}

/// Sets a timer whose handler gets a 64-bit value.
uint32_t EventSetTimer(uint32_t ms, EVENTGUIDHANDLER handler, uint64_t value, void* param) {
    return WithCurrentContext<uint32_t>(0, [&](EvtContext* context) {
        return IEvtTimerSet(context, ms, nullptr, nullptr, handler, value, param);
    });
}

/// Kills a timer of the current context.
void EventKillTimer(uint32_t timerId, EVENTHANDLER handler, const char* handlerName) {
    InCurrentContext([&](EvtContext* context) { IEvtTimerKill(context, timerId, handler, handlerName); });
}

/// Seconds until a timer of the current context fires.
float EventGetRemainingTime(uint32_t timerId) {
    return WithCurrentContext(
        0.0f, [&](EvtContext* context) { return IEvtTimerGetRemaining(context, timerId); });
}
