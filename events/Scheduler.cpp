// Event contexts and the scheduler. Each scheduler slot has one EvtThread
// with a queue of its contexts ordered by due time; one or more threads run
// the loop for a slot. A pass takes the context due first, waits until it is
// due (or the slot is woken) and, when due, dispatches its events in a fixed
// order; then the context goes back with its next due time.
//
// Lock order: the thread-list lock, a slot's critical section, an id-table
// stripe, the context's critical section. No lock is held while a handler
// runs, except the stripe a public operation holds shared on its own context.

#include <atomic>
#include <cstring>

#include "events/EvtContext.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Offsets of the queue entries inside their objects (the types have no
// virtual bases, so the offsets are fixed).
constexpr int32_t kContextLinkOffset = static_cast<int32_t>(offsetof(EvtContext, m_schedNextWakeTime));
#pragma GCC diagnostic pop

// A slot's wake event. A zero-time test of a plain event still sleeps in the
// kernel for the timer slack (tens of microseconds), and the loop tests with
// zero waits on every pass that is due at once; the pending flag answers
// those without a system call.
class EvtWakeEvent {
public:
    EvtWakeEvent() : m_event(0, 0) {}
    void Set() {
        m_pending.store(true, std::memory_order_release);
        m_event.Set();
    }
    // 0 when woken, 258 when the time ran out.
    uint32_t Wait(uint32_t ms) {
        if (ms == 0) {
            if (!m_pending.exchange(false, std::memory_order_acq_rel)) {
                return QWAIT_TIMEOUT;
            }
            m_event.Wait(0);  // consume the set that goes with the flag
            return QWAIT_OBJECT_0;
        }
        uint32_t result = m_event.Wait(ms);
        if (result == QWAIT_OBJECT_0) {
            m_pending.store(false, std::memory_order_release);
        }
        return result;
    }

private:
    QEvent m_event;
    std::atomic<bool> m_pending{false};
};

struct EvtThread {
    EvtThread() : m_contextQueue(kContextLinkOffset) {}

    TQLink<EvtThread> m_link;
    uint32_t m_slot = 0;
    uint32_t m_users = 0;
    uint32_t m_load = 0;
    uint32_t m_avgWeight = 0;
    uint32_t m_contextCount = 0;
    uint32_t m_handoffCredit = 0;
    EvtWakeEvent m_wakeEvent;
    TQPriorityQueue<EvtContext> m_contextQueue;
};

uint32_t s_threadSlotCount = 0;
QCritSect* s_slotCritSects = nullptr;
EvtThread** s_slots = nullptr;
volatile int32_t s_busy = -1;
TQGrowableArray<QThread*> s_extraThreads;
volatile int32_t s_interactiveCount = 0;
uint32_t s_mainSlot = 0;
int s_schedPriority = 0;
int s_netPumpMode = 0;
EVENTCLOCK s_clock = nullptr;
EVENTWAITHOOK s_waitHook = nullptr;

TQList<EvtThread>& ThreadList() {
    static TQList<EvtThread> s_threadList;
    return s_threadList;
}
QCritSect& ThreadListLock() {
    static QCritSect s_lock;
    return s_lock;
}
QEvent& StartEvent() {
    static QEvent s_event(1, 0);
    return s_event;
}
// The stop event: set once to end every loop, never reset while the engine
// lives. Loops test it at the start of every pass, so it is a flag.
std::atomic<bool> s_stopRequested{false};

void AssertFailed(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, "EvtSched", line, expression, false, 1);
}

// The network pump of platforms that have one; returns at once here.
void OsNetPump(uint32_t) {}

// Sets the wake event of every occupied slot.
void WakeAllSlots() {
    ThreadListLock().Enter();
    for (EvtThread* t = ThreadList().Head(); t != nullptr; t = ThreadList().Next(t)) {
        t->m_wakeEvent.Set();
    }
    ThreadListLock().Leave();
}

// Sets the stop event and wakes every slot.
void StopEngine() {
    s_stopRequested.store(true, std::memory_order_release);
    if (!s_netPumpMode) {
        WakeAllSlots();
    }
}

// Takes the calling thread into the free slot, or the one with the fewest
// users; returns the slot index.
uint32_t InitializeSchedulerThread() {
    QInterlockedIncrement(&s_busy);
    ThreadListLock().Enter();
    uint32_t chosen = 0;
    uint32_t fewest = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < s_threadSlotCount; ++i) {
        if (s_slots[i] == nullptr) {
            chosen = i;
            break;
        }
        if (s_slots[i]->m_users < fewest) {
            fewest = s_slots[i]->m_users;
            chosen = i;
        }
    }
    if (s_slots[chosen] == nullptr) {
        void* memory = QMemAlloc(sizeof(EvtThread), "", -2, QMEM_ZERO);
        EvtThread* thread = new (memory) EvtThread();
        ThreadList().LinkNode(thread, LINK_BEFORE, nullptr);
        thread->m_slot = chosen;
        s_slotCritSects[chosen].Enter();
        s_slots[chosen] = thread;
        s_slotCritSects[chosen].Leave();
    }
    ++s_slots[chosen]->m_users;
    ThreadListLock().Leave();
    QInterlockedDecrement(&s_busy);
    return chosen;
}

// The context due first in a slot's queue, taken out; null when none.
EvtContext* GetNextContext(uint32_t slot) {
    s_slotCritSects[slot].Enter();
    EvtThread* thread = s_slots[slot];
    EvtContext* context = nullptr;
    if (thread == nullptr) {
        AssertFailed("thread", __LINE__);
    } else {
        context = thread->m_contextQueue.Dequeue();
    }
    s_slotCritSects[slot].Leave();
    return context;
}

// Queues a context on the least loaded slot, due now; 0 (and the context
// deleted) when no slot exists.
uint32_t AttachContextToThread(EvtContext* context) {
    QInterlockedIncrement(&s_busy);
    ThreadListLock().Enter();
    EvtThread* best = nullptr;
    for (EvtThread* t = ThreadList().Head(); t != nullptr; t = ThreadList().Next(t)) {
        if (best == nullptr || t->m_load < best->m_load) {
            best = t;
        }
    }
    uint32_t id = 0;
    if (best == nullptr) {
        if (context->m_schedFlags & EVT_SCHED_INTERACTIVE) {
            QInterlockedDecrement(&s_interactiveCount);
        }
        delete context;
    } else {
        id = EvtContext::s_idTable.Insert(context);
        context->m_schedNextWakeTime.Set(EventGetTime());
        s_slotCritSects[best->m_slot].Enter();
        best->m_contextQueue.Enqueue(context);
        s_slotCritSects[best->m_slot].Leave();
        best->m_wakeEvent.Set();
        best->m_load += context->m_schedWeight;
        ++best->m_contextCount;
        best->m_avgWeight = best->m_load / best->m_contextCount;
    }
    ThreadListLock().Leave();
    QInterlockedDecrement(&s_busy);
    return id;
}

// Puts a context back with its due time, moving it to a less loaded slot
// while the slot has hand-off credit and no other bookkeeping runs.
void PutContext(uint32_t slot, EvtContext* context, uint32_t due) {
    context->m_schedNextWakeTime.Set(due);
    bool moved = false;
    if (QInterlockedIncrement(&s_busy) == 0) {
        ThreadListLock().Enter();
        EvtThread* thread = s_slots[slot];
        uint32_t weight = context->m_schedWeight;
        if (thread == nullptr) {
            AssertFailed("thread", __LINE__);
        } else if (thread->m_handoffCredit != 0) {
            EvtThread* best = thread;
            uint32_t bestLoad = thread->m_load;
            for (EvtThread* u = ThreadList().Head(); u != nullptr; u = ThreadList().Next(u)) {
                if (u != thread && u->m_load + weight < bestLoad) {
                    best = u;
                    bestLoad = u->m_load + weight;
                }
            }
            if (best == thread) {
                if (weight <= thread->m_avgWeight) {
                    thread->m_handoffCredit = 0;
                }
            } else {
                thread->m_load -= weight;
                if (thread->m_contextCount <= 1) {
                    AssertFailed("thread->m_contextCount", __LINE__);
                }
                --thread->m_contextCount;
                thread->m_avgWeight = thread->m_contextCount ? thread->m_load / thread->m_contextCount : 0;
                best->m_load = bestLoad;
                ++best->m_contextCount;
                best->m_avgWeight = bestLoad / best->m_contextCount;
                if (thread->m_handoffCredit > 0) {
                    --thread->m_handoffCredit;
                }
                s_slotCritSects[best->m_slot].Enter();
                best->m_contextQueue.Enqueue(context);
                s_slotCritSects[best->m_slot].Leave();
                best->m_wakeEvent.Set();
                moved = true;
            }
        }
        ThreadListLock().Leave();
    }
    QInterlockedDecrement(&s_busy);
    if (!moved) {
        s_slotCritSects[slot].Enter();
        if (s_slots[slot] == nullptr) {
            AssertFailed("thread", __LINE__);
        } else {
            s_slots[slot]->m_contextQueue.Enqueue(context);
        }
        s_slotCritSects[slot].Leave();
    }
}

// Takes a context about to be destroyed off its slot's load and gives the
// slots loaded more than this one by an average context hand-off credit.
void DetachContextFromThread(uint32_t slot, EvtContext* context) {
    QInterlockedIncrement(&s_busy);
    ThreadListLock().Enter();
    EvtThread* thread = s_slots[slot];
    if (thread != nullptr) {
        thread->m_load -= context->m_schedWeight;
        --thread->m_contextCount;
        thread->m_avgWeight = thread->m_contextCount ? thread->m_load / thread->m_contextCount : 0;
        for (EvtThread* u = ThreadList().Head(); u != nullptr; u = ThreadList().Next(u)) {
            if (u == thread || u->m_avgWeight == 0 || u->m_load < thread->m_load + u->m_avgWeight) {
                continue;
            }
            uint32_t credit = u->m_handoffCredit + (u->m_load - thread->m_load) / u->m_avgWeight;
            u->m_handoffCredit = credit < u->m_contextCount ? credit : u->m_contextCount;
        }
    }
    ThreadListLock().Leave();
    QInterlockedDecrement(&s_busy);
}

void Dispatch(EvtContext* context, EVENTID id, const void* data) { IEvtQueueDispatch(context, id, data); }

// Sends the initialise event once.
void SendInitialize(EvtContext* context) {
    if (!(context->m_schedFlags & EVT_SCHED_INITIALIZED)) {
        context->m_schedFlags |= EVT_SCHED_INITIALIZED;
        context->m_schedLastIdle = EventGetTime();
        Dispatch(context, EVENT_ID_INITIALIZE, nullptr);
    }
}

// Close event, remaining messages, destroy event, then the context is
// deleted. Runs on the context's thread, its property context selected.
void SynthesizeDestroy(EvtContext* context) {
    SendInitialize(context);
    if (!context->SchedGetClosed()) {
        AssertFailed("context->SchedGetClosed()", __LINE__);
    }
    if (context->m_schedFlags & EVT_SCHED_INTERACTIVE) {
        if (QInterlockedDecrement(&s_interactiveCount) == 0) {
            StopEngine();
        }
    }
    Dispatch(context, EVENT_ID_CLOSE, nullptr);
    context->m_critsect.Enter();
    context->m_schedClosing = EVT_CLOSED;
    context->m_critsect.Leave();
    IEvtQueueDispatchAll(context);
    Dispatch(context, EVENT_ID_DESTROY, nullptr);
    PropSelectContext(nullptr);
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext::s_idTable.Lock(context->Id(), 1, &token);
    delete context;
    EvtContext::s_idTable.Unlock(token);
}

// The due pass: initialise (once), timers, input, poll, posted messages,
// idle and paint; a close requested on the way suppresses the later steps
// but the posted messages.
void DuePass(EvtContext* context) {
    SendInitialize(context);
    IEvtTimerDispatch(context);
    if (context->m_schedFlags & EVT_SCHED_INTERACTIVE) {
        int quit = 0;
        IEvtInputProcess(context, &quit);
        if (quit) {
            context->RequestClose();
            StopEngine();
        }
    }
    if (context->ClosingState() != EVT_CLOSING) {
        Dispatch(context, EVENT_ID_POLL, nullptr);
    }
    IEvtQueueDispatchAll(context);
    if (context->ClosingState() != EVT_CLOSING) {
        uint32_t now = EventGetTime();
        EVENT_DATA_IDLE idle;
        idle.elapsedSec = 0.001f * static_cast<float>(static_cast<int32_t>(now - context->m_schedLastIdle));
        idle.time = now;
        context->m_schedLastIdle = now;
        if (context->m_schedFlags & EVT_SCHED_INTERACTIVE) {
            context->m_schedFlags |= EVT_SCHED_PAINT;
        }
        Dispatch(context, EVENT_ID_IDLE, &idle);
    }
    if (context->ClosingState() != EVT_CLOSING && (context->m_schedFlags & EVT_SCHED_PAINT)) {
        context->m_schedFlags &= ~EVT_SCHED_PAINT;
        Dispatch(context, EVENT_ID_PAINT, nullptr);
    }
}

// Waits on a slot's wake event; with a test wait hook the hook lets time
// pass and the event is only tested.
uint32_t WaitForWake(EvtThread* thread, uint32_t waitMs) {
    if (s_waitHook != nullptr) {
        s_waitHook(waitMs);
        return thread->m_wakeEvent.Wait(0);
    }
    return thread->m_wakeEvent.Wait(waitMs);
}

// The calling scheduler thread leaves its slot; when it was the last user,
// the slot's contexts are closed and destroyed, latest-due first.
void DestroySchedulerThread(uint32_t slot) {
    TQGrowableArray<EvtContext*> collected;
    QInterlockedIncrement(&s_busy);
    ThreadListLock().Enter();
    EvtThread* thread = s_slots[slot];
    if (thread != nullptr && --thread->m_users == 0) {
        s_slotCritSects[slot].Enter();
        s_slots[slot] = nullptr;
        s_slotCritSects[slot].Leave();
        while (EvtContext* context = thread->m_contextQueue.Dequeue()) {
            collected.Add(1, &context);
        }
        ThreadList().UnlinkNode(thread);
        thread->~EvtThread();
        QMemFree(thread, "", -2, 0);
    }
    ThreadListLock().Leave();
    QInterlockedDecrement(&s_busy);
    for (uint32_t i = collected.Count(); i-- > 0;) {
        EvtContext* context = collected[i];
        context->RequestClose();
        PropSelectContext(context->m_propContext);
        PropSet(PROPERTY_EVENTCONTEXT, reinterpret_cast<void*>(static_cast<uintptr_t>(context->Id())));
        SynthesizeDestroy(context);
    }
}

// The scheduler loop of one thread; a non-null flag marks the thread that
// runs IEvtSchedulerProcess (it uses the main slot).
uint32_t SchedulerThreadProc(void* mainFlag) {
    PropSelectContext(nullptr);
    uint32_t slot = mainFlag != nullptr ? s_mainSlot : InitializeSchedulerThread();
    StartEvent().Wait(QINFINITE);
    for (;;) {
        if (QGetCurrentThreadPriority() != s_schedPriority) {
            QSetCurrentThreadPriority(s_schedPriority);
        }
        if (s_stopRequested.load(std::memory_order_acquire)) {
            break;
        }
        EvtContext* context = GetNextContext(slot);
        uint32_t wait = QINFINITE;
        uint32_t due = 0;
        if (context != nullptr) {
            due = context->m_schedNextWakeTime.Time();
            int32_t until = static_cast<int32_t>(due - EventGetTime());
            wait = until < 0 ? 0 : static_cast<uint32_t>(until);
        }
        uint32_t result = QWAIT_TIMEOUT;
        if (s_netPumpMode) {
            OsNetPump(wait == QINFINITE ? 100 : wait);
        } else if (s_slots[slot] == nullptr) {
            AssertFailed("thread", __LINE__);
        } else {
            result = WaitForWake(s_slots[slot], wait);
        }
        if (context == nullptr) {
            continue;
        }
        PropSelectContext(context->m_propContext);
        PropSet(PROPERTY_EVENTCONTEXT, reinterpret_cast<void*>(static_cast<uintptr_t>(context->Id())));
        uint32_t now = EventGetTime();
        // A wake that finds the context due anyway (a new context is due at
        // once and its own attach sets the wake) serves it now rather than
        // an idle period later; a wake to stop serves nothing.
        const bool dueAnyway = static_cast<int32_t>(now - due) >= 0 && !s_stopRequested.load(std::memory_order_acquire);
        if (result == QWAIT_TIMEOUT || dueAnyway) {
            DuePass(context);
        }
        if (context->ClosingState() == EVT_CLOSING) {
            DetachContextFromThread(slot, context);
            SynthesizeDestroy(context);
            continue;
        }
        uint32_t timer = IEvtTimerGetNextTime(context, now);
        int32_t idle = static_cast<int32_t>(context->m_schedLastIdle + context->m_schedIdleTime - now);
        uint32_t idleDelay = idle < 0 ? 0 : static_cast<uint32_t>(idle);
        uint32_t delay = timer < idleDelay ? timer : idleDelay;
        PropSelectContext(nullptr);
        PutContext(slot, context, now + delay);
    }
    DestroySchedulerThread(slot);
    return 0;
}

uint32_t ExtraSchedulerThreadProc(void*) { return SchedulerThreadProc(nullptr); }

// Pumps the network while the engine shuts down in network-pump mode.
uint32_t ShutdownThreadProc(void* param) {
    QEvent* event = static_cast<QEvent*>(param);
    if (event == nullptr) {
        AssertFailed("event", __LINE__);
        return 0;
    }
    while (event->Wait(0) != QWAIT_OBJECT_0) {
        OsNetPump(100);
    }
    return 0;
}

}  // namespace

/// Makes the context; it is open, due at once and owns a property context.
EvtContext::EvtContext(int interactive, uint32_t idleTime, void* callContext)
    : m_schedClosing(EVT_OPEN),
      m_schedLastIdle(EventGetTime()),
      m_schedFlags(interactive ? uint32_t(EVT_SCHED_INTERACTIVE) : 0u),
      m_schedIdleTime(idleTime),
      m_schedWeight(interactive ? 1000 : 1),
      m_queueSyncButtonState(0),
      m_propContext(PropCreateContext()),
      m_callContext(callContext),
      m_dispatchFrames(nullptr) {}

/// Frees handlers, messages, held keys, timers and the property context.
EvtContext::~EvtContext() {
    IEvtQueueFreeContext(this);
    IEvtTimerFreeContext(this);
    PropDeleteContext(m_propContext);
    m_propContext = nullptr;
}

/// True while a close was requested and not yet carried out.
bool EvtContext::SchedGetClosed() { return ClosingState() == EVT_CLOSING; }

/// Marks an open context closing; one already closing or closed stays so.
bool EvtContext::RequestClose() {
    m_critsect.Enter();
    bool changed = m_schedClosing == EVT_OPEN;
    if (changed) {
        m_schedClosing = EVT_CLOSING;
    }
    m_critsect.Leave();
    return changed;
}

/// The closing state, read under the context's lock.
int32_t EvtContext::ClosingState() {
    m_critsect.Enter();
    int32_t state = m_schedClosing;
    m_critsect.Leave();
    return state;
}

/// A fatal report for a null context given to an internal operation.
void EvtReportNullContext(const char* source, int line) {
    QErrPrepareAppFatal(source, line);
    QErrDisplayAppFatal("context");
    QErrSetLastError(QERR_INVALID_PARAM);
}

/// Reports a context used by a thread it is not current on.
bool EvtReportNotCurrentContext() {
    QErrDisplayError(QERR_ASSERTION, "EvtInt", __LINE__, "IsCurrentContext()", false, 1);
    return false;
}

/// The calling thread's current context, its stripe held shared.
EvtContext* LockCurrentContext(int32_t* token) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PropValue(PROPERTY_EVENTCONTEXT)));
    return EvtContext::s_idTable.Lock(id, 0, token);
}

/// Releases what LockCurrentContext holds.
void UnlockContext(int32_t token) { EvtContext::s_idTable.Unlock(token); }

/// The handle that carries a context id.
HEVENTCONTEXT ContextHandle(uint32_t id) { return reinterpret_cast<HEVENTCONTEXT>(static_cast<uintptr_t>(id)); }

/// Sets up the slots (a power of two at least the thread count), takes the
/// main slot for the caller and starts the extra scheduler threads.
void IEvtSchedulerInitialize(uint32_t threadCount, int netPumpMode) {
    if (s_threadSlotCount != 0) {
        QErrPrepareAppFatal("EvtSched", __LINE__);
        QErrDisplayAppFatal("IEvtScheduler already initialized");
        return;
    }
    s_netPumpMode = netPumpMode;
    s_schedPriority = QGetCurrentThreadPriority();
    uint32_t count = 1;
    while (count < threadCount) {
        count <<= 1;
        if (count == 0) {
            AssertFailed("threadSlotCount", __LINE__);
            return;
        }
    }
    s_slotCritSects = new QCritSect[count];
    s_slots = static_cast<EvtThread**>(QMemAlloc(count * sizeof(EvtThread*), "EvtSched", __LINE__, QMEM_ZERO));
    StartEvent().Reset();
    s_stopRequested.store(false, std::memory_order_release);
    s_threadSlotCount = count;
    s_mainSlot = InitializeSchedulerThread();
    for (uint32_t k = threadCount - 1; k >= 1 && k < threadCount; --k) {
        QThread* thread = new QThread();
        char name[16];
        QStrPrintf(name, sizeof(name), "EvtSched#%u", k);
        if (QThread::Create(ExtraSchedulerThreadProc, nullptr, thread, name)) {
            s_extraThreads.Add(1, &thread);
        } else {
            delete thread;
        }
    }
}

/// Creates a context and queues it on the least loaded slot; its id, or 0.
HEVENTCONTEXT IEvtSchedulerCreateContext(int interactive, EVENTHANDLER initializeHandler, EVENTHANDLER destroyHandler,
                                         uint32_t idleTimeMs, uint32_t debugFlags) {
    uint32_t idle = idleTimeMs == 0 ? 1 : idleTimeMs;
    void* callContext = nullptr;
    if (debugFlags & 1) {
        char description[256];
        QStrPrintf(description, sizeof(description), "Context: interactive = %u, idleTime = %u",
                   static_cast<uint32_t>(interactive), idle);
        callContext = nullptr;  // call tracing does not exist on this platform
    }
    EvtContext* context = new EvtContext(interactive, idle, callContext);
    if (interactive) {
        QInterlockedIncrement(&s_interactiveCount);
    }
    if (initializeHandler != nullptr) {
        IEvtQueueRegister(context, EVENT_ID_INITIALIZE, initializeHandler, nullptr, 1000.0f);
    }
    if (destroyHandler != nullptr) {
        IEvtQueueRegister(context, EVENT_ID_DESTROY, destroyHandler, nullptr, 1000.0f);
    }
    return ContextHandle(AttachContextToThread(context));
}

/// Runs the scheduler loop on the calling thread until the engine stops.
void IEvtSchedulerProcess() {
    StartEvent().Set();
    SchedulerThreadProc(reinterpret_cast<void*>(1));
    s_mainSlot = 0;
}

/// Stops every scheduler loop at the start of its next pass.
void IEvtSchedulerShutdown() { StopEngine(); }

/// Waits for the extra threads and frees the slots.
void IEvtSchedulerDestroy() {
    if (s_threadSlotCount == 0) {
        return;
    }
    QEvent shutdownEvent(1, 0);
    TQGrowableArray<QThread*> shutdownThreads;
    if (s_netPumpMode) {
        for (uint32_t i = 0; i < OsGetProcessorCount(); ++i) {
            QThread* thread = new QThread();
            if (QThread::Create(ShutdownThreadProc, &shutdownEvent, thread, "EvtShutdown")) {
                shutdownThreads.Add(1, &thread);
            } else {
                delete thread;
            }
        }
    }
    for (uint32_t i = 0; i < s_extraThreads.Count(); ++i) {
        s_extraThreads[i]->Wait(QINFINITE);
    }
    if (shutdownThreads.Count() != 0) {
        shutdownEvent.Set();
        for (uint32_t i = 0; i < shutdownThreads.Count(); ++i) {
            shutdownThreads[i]->Wait(QINFINITE);
            delete shutdownThreads[i];
        }
    }
    if (ThreadList().Head() != nullptr) {
        AssertFailed("!s_threadList.Head()", __LINE__);
    }
    if (s_interactiveCount != 0) {
        AssertFailed("s_interactiveCount == 0", __LINE__);
    }
    for (uint32_t i = s_extraThreads.Count(); i-- > 0;) {
        delete s_extraThreads[i];
    }
    s_extraThreads.Clear();
    delete[] s_slotCritSects;
    s_slotCritSects = nullptr;
    QMemFree(s_slots, "EvtSched", __LINE__, 0);
    s_slots = nullptr;
    s_threadSlotCount = 0;
}

/// Flag 2 of the context.
int IEvtSchedulerIsContextInteractive(EvtContext* context) {
    if (context == nullptr) {
        EvtReportNullContext("EvtSched", __LINE__);
        return 0;
    }
    return (context->m_schedFlags & EVT_SCHED_INTERACTIVE) != 0 ? 1 : 0;
}

/// Starts the engine: input, then the scheduler with the thread count (0
/// taken as 1).
void EventInitialize(uint32_t threadCount, int netPumpMode) {
    IEvtQueueInitialize();
    IEvtInputInitialize();
    IEvtSchedulerInitialize(threadCount == 0 ? 1 : threadCount, netPumpMode);
}

/// Creates a context; its id, or 0 when no slot could take it.
HEVENTCONTEXT EventCreateContextEx(int interactive, EVENTHANDLER initializeHandler, EVENTHANDLER destroyHandler,
                                   uint32_t idleTimeMs, uint32_t debugFlags) {
    return IEvtSchedulerCreateContext(interactive, initializeHandler, destroyHandler, idleTimeMs, debugFlags);
}

/// Runs the main loop until the last interactive context closed or a quit
/// stopped the engine.
void EventDoMessageLoop() { IEvtSchedulerProcess(); }

/// Requests the close of the current context.
void EventPostClose() { EventPostCloseEx(nullptr); }

/// Requests the close of a context (null: the current one); it takes effect
/// at the end of the context's next pass.
void EventPostCloseEx(HEVENTCONTEXT handle) {
    uint32_t id = handle != nullptr
                      ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))
                      : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PropGet(PROPERTY_EVENTCONTEXT)));
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context = EvtContext::s_idTable.Lock(id, 0, &token);
    if (context != nullptr) {
        context->RequestClose();
    }
    EvtContext::s_idTable.Unlock(token);
}

/// Stops the engine: every loop leaves at the start of its next pass.
void EventInitiateShutdown() { IEvtSchedulerShutdown(); }

/// Tears the engine down after the loop has returned.
void EventDestroy() {
    IEvtSchedulerDestroy();
    IEvtInputDestroy();
    IEvtQueueDestroy();
}

/// 1 when the current context is interactive.
int EventIsContextInteractive() {
    return WithCurrentContext(
        0, [](EvtContext* context) { return (context->m_schedFlags & EVT_SCHED_INTERACTIVE) != 0 ? 1 : 0; });
}

/// The id of the context the calling thread runs, or null.
HEVENTCONTEXT EventGetCurrentContext() { return static_cast<HEVENTCONTEXT>(PropGet(PROPERTY_EVENTCONTEXT)); }

/// The engine's millisecond clock.
uint32_t EventGetTime() { return s_clock != nullptr ? s_clock() : OsGetAsyncTimeMsPrecise(); }

/// Installs a clock (tests); null restores the system clock.
void EventSetClock(EVENTCLOCK clock) { s_clock = clock; }

/// Installs a hook that lets time pass instead of waiting (tests).
void EventSetWaitHook(EVENTWAITHOOK hook) { s_waitHook = hook; }
