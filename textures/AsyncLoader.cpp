// The asynchronous file loader: its thread, its queue and the main thread's
// poll, wait, progress and teardown around it.

#include "textures/AsyncLoader.h"

#include <atomic>
#include <cstdlib>

#include "archive/Archive.h"
#include "events/Events.h"

namespace {

constexpr uint32_t kPollBudgetMs = 20;
constexpr uint32_t kThreadWakeMs = 500;
constexpr uint32_t kMaxHandlers = 64;

ASYNCOBJECTLIST s_asyncFileReadList;
ASYNCOBJECTLIST s_asyncFinishedList;
ASYNCOBJECTLIST s_asyncFreeList;
CAsyncObject* s_asyncCurrentObject = nullptr;
CAsyncObject* s_asyncWaitObject = nullptr;
int s_waiting = 0;
QCritSect s_asyncCritSect;
QEvent s_wakeEvent(0, 0);
QEvent s_stopEvent(1, 0);
QThread* s_thread = nullptr;
HPROPCONTEXT s_propContext = nullptr;
ASYNCPOLLHANDLER s_pollHandlers[kMaxHandlers];
uint32_t s_pollHandlerCount = 0;
ASYNCSTATUSHANDLER s_statusHandlers[kMaxHandlers];
uint32_t s_statusHandlerCount = 0;
int32_t s_asyncLoadCount = 0;
ASYNCPROGRESSCALLBACK s_progressCallback = nullptr;
void* s_progressParam = nullptr;

// Test hooks: a held thread takes a queued read only against a permit.
std::atomic<int> s_holdThread{0};
std::atomic<int> s_readPermits{0};
std::atomic<uint32_t> s_readsDone{0};

// Assertion of the loader: the expression's text, this file and the line.
void Check(bool ok, const char* expr, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, line, expr, false, 1);
    }
}
#define ASYNC_CHECK(expr) Check((expr) ? true : false, #expr, __LINE__)

// Unlinks an object from whichever list holds it (queue, finished, free or an owner's).
void UnlinkObject(CAsyncObject* object) {
    if (object->link.IsLinked()) {
        object->link.Unlink();
    }
}

// Stops the loader thread and waits for it to end.
void StopThread() {
    if (s_thread != nullptr) {
        s_stopEvent.Set();
        s_wakeEvent.Set();
        s_thread->Wait(QINFINITE);
        delete s_thread;
        s_thread = nullptr;
    }
}

// A program that ends without AsyncFileReadDestroy must still stop the
// thread before this file's events are destroyed: a thread waiting on an
// event whose destructor runs holds the exit up for ever. Exit calls a
// handler registered after those objects were made before it destroys them.
void StopThreadAtExit() { StopThread(); }

bool IsBusyLocked() {
    return s_asyncCurrentObject != nullptr || s_asyncFileReadList.Head() != nullptr ||
           s_asyncFinishedList.Head() != nullptr;
}

}  // namespace

/// Starts the loader thread and registers its poll handler on the current context.
void AsyncFileReadInitialize() {
    EventRegisterEx(EVENT_ID_POLL, AsyncFileReadPollHandler, nullptr, 0.0f);
    s_asyncCritSect.Enter();
    s_asyncCurrentObject = nullptr;
    s_asyncWaitObject = nullptr;
    s_asyncCritSect.Leave();
    s_progressCallback = nullptr;
    s_progressParam = nullptr;
    s_propContext = PropGetSelectedContext();
    s_stopEvent.Reset();
    static const bool s_stopsAtExit = std::atexit(StopThreadAtExit) == 0;
    (void)s_stopsAtExit;
    QASSERT(s_thread == nullptr);
    s_thread = new QThread();
    QCreateThread(AsyncFileReadThread, nullptr, nullptr, s_thread, "AsyncFileLoader");
}

/// Stops the thread, drops finished reads (their cancel callbacks run) and
/// frees every recycled object. Only valid once nothing is queued or read.
/// A dropped read is only unlinked: its owner still holds the object and
/// releases it later, so freeing it here would leave the owner a dangling one.
void AsyncFileReadDestroy() {
    StopThread();
    for (;;) {
        s_asyncCritSect.Enter();
        CAsyncObject* object = s_asyncFinishedList.Head();
        if (object != nullptr) {
            UnlinkObject(object);
        }
        s_asyncCritSect.Leave();
        if (object == nullptr) {
            break;
        }
        if (object->userCancelCallback) {
            object->userCancelCallback(object->userArg);
        }
    }
    s_asyncCritSect.Enter();
    while (CAsyncObject* object = s_asyncFreeList.Head()) {
        UnlinkObject(object);
        delete object;
    }
    ASYNC_CHECK(s_asyncFileReadList.Head() == 0);
    ASYNC_CHECK(s_asyncCurrentObject == 0);
    s_asyncCritSect.Leave();
    s_pollHandlerCount = 0;
    s_statusHandlerCount = 0;
    s_progressCallback = nullptr;
    s_progressParam = nullptr;
    EventUnregisterEx(EVENT_ID_POLL, AsyncFileReadPollHandler, nullptr, EVENT_MATCH_ALL);
}

/// A cleared object from the free list, or a new one; never null.
CAsyncObject* AsyncFileReadCreateObject() {
    s_asyncCritSect.Enter();
    CAsyncObject* object = s_asyncFreeList.Head();
    if (object != nullptr) {
        UnlinkObject(object);
    }
    s_asyncCritSect.Leave();
    if (object == nullptr) {
        object = new CAsyncObject();
    }
    object->file = nullptr;
    object->offset = 0;
    object->buffer = nullptr;
    object->size = 0;
    object->userArg = nullptr;
    object->userPostloadCallback = nullptr;
    object->userCancelCallback = nullptr;
    object->lock = nullptr;
    object->isLoaded = 0;
    object->isQueueable = 1;
    object->bytesRead = 0;
    return object;
}

/// Releases an object to the free list, cancelling a queued read and dropping
/// a finished one; waits (1 ms sleeps) while the thread is reading it.
void AsyncFileReadDestroyObject(CAsyncObject* object) {
    ASYNC_CHECK(object);
    s_asyncCritSect.Enter();
    while (object == s_asyncCurrentObject) {
        s_asyncCritSect.Leave();
        OsSleep(1);
        s_asyncCritSect.Enter();
    }
    if (object == s_asyncWaitObject) {
        s_asyncWaitObject = nullptr;
    }
    UnlinkObject(object);
    s_asyncFreeList.LinkNode(object, LINK_AFTER, nullptr);
    s_asyncCritSect.Leave();
}

/// Queues a filled object: at the head when it is awaited, else at the tail.
void AsyncFileReadObject(CAsyncObject* object) {
    ASYNC_CHECK(object);
    ASYNC_CHECK(!object->isLoaded);
    ASYNC_CHECK(object->file);
    ASYNC_CHECK(object->buffer);
    ASYNC_CHECK(object->size);
    ASYNC_CHECK(object->userPostloadCallback);
    s_asyncCritSect.Enter();
    UnlinkObject(object);
    if (object == s_asyncWaitObject && object->isQueueable == 1) {
        s_asyncFileReadList.LinkNode(object, LINK_AFTER, nullptr);
    } else {
        s_asyncFileReadList.LinkNode(object, LINK_BEFORE, nullptr);
    }
    s_asyncCritSect.Leave();
    s_wakeEvent.Set();
}

/// Returns once the object has been read and its post-load callback has run.
void AsyncFileReadWait(CAsyncObject* object) {
    ASYNC_CHECK(object);
    ASYNC_CHECK(!s_waiting);
    ++s_waiting;
    s_asyncCritSect.Enter();
    if (object->isLoaded) {
        s_asyncCritSect.Leave();
        --s_waiting;
        return;
    }
    ASYNC_CHECK(s_asyncWaitObject == 0);
    s_asyncWaitObject = object;
    // A queued read moves to the front of the queue; one being read or read
    // already (waiting for its completion to run) is left where it is, so
    // the file is never read twice.
    bool finished = false;
    for (CAsyncObject* at = s_asyncFinishedList.Head(); at != nullptr && !finished; at = s_asyncFinishedList.Next(at)) {
        finished = at == object;
    }
    if (object != s_asyncCurrentObject && object->isQueueable == 1 && !finished) {
        UnlinkObject(object);
        s_asyncFileReadList.LinkNode(object, LINK_AFTER, nullptr);
    }
    s_asyncCritSect.Leave();
    QOutputDebugString("AsyncFileReadWait()\n");
    for (;;) {
        AsyncFileReadPollHandler(nullptr, nullptr);
        s_asyncCritSect.Enter();
        bool pending = s_asyncWaitObject != nullptr;
        s_asyncCritSect.Leave();
        if (!pending) {
            break;
        }
        OsSleep(1);
    }
    --s_waiting;
}

/// Blocks until nothing is queued, read or finished-but-unprocessed, running
/// completions and reporting progress; with nothing counted the progress
/// reported is 1 (complete), never 0 / 0.
void AsyncFileReadWaitAll() {
    QOutputDebugString("AsyncFileReadWaitAll() Enter\n");
    int32_t total = 0;
    for (uint32_t i = 0; i < s_statusHandlerCount; ++i) {
        total += s_statusHandlers[i]();
    }
    s_asyncLoadCount = total;
    for (;;) {
        s_asyncCritSect.Enter();
        bool busy = IsBusyLocked();
        s_asyncCritSect.Leave();
        if (!busy) {
            break;
        }
        AsyncFileReadPollHandler(nullptr, nullptr);
        if (s_progressCallback) {
            float fraction = 1.0f;
            if (total > 0) {
                fraction = float(total - s_asyncLoadCount) / float(total);
                fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
            }
            s_progressCallback(fraction, s_progressParam);
        }
        OsSleep(1);
    }
    s_progressCallback = nullptr;
    QOutputDebugString("AsyncFileReadWaitAll() Leave\n");
}

/// 1 while a read is current, queued, or finished with its callback not yet run.
int AsyncFileReadIsReading() {
    s_asyncCritSect.Enter();
    bool busy = IsBusyLocked();
    s_asyncCritSect.Leave();
    return busy ? 1 : 0;
}

/// Stores the progress callback of the next AsyncFileReadWaitAll.
void AsyncFileReadProgressCallback(ASYNCPROGRESSCALLBACK callback, void* param) {
    s_progressCallback = callback;
    s_progressParam = param;
}

/// Appends a poll handler unless it is already registered.
void AsyncFileReadAddPollHandler(ASYNCPOLLHANDLER handler) {
    for (uint32_t i = 0; i < s_pollHandlerCount; ++i) {
        if (s_pollHandlers[i] == handler) {
            return;
        }
    }
    QASSERT(s_pollHandlerCount < kMaxHandlers);
    s_pollHandlers[s_pollHandlerCount++] = handler;
}

/// Appends a status handler unless it is already registered.
void AsyncFileReadAddStatusHandler(ASYNCSTATUSHANDLER handler) {
    for (uint32_t i = 0; i < s_statusHandlerCount; ++i) {
        if (s_statusHandlers[i] == handler) {
            return;
        }
    }
    QASSERT(s_statusHandlerCount < kMaxHandlers);
    s_statusHandlers[s_statusHandlerCount++] = handler;
}

/// The poll-event handler: wakes the thread, runs finished reads' callbacks
/// for about 20 ms (at least one when any is finished), then every registered
/// poll handler; always returns 1.
int AsyncFileReadPollHandler(const void* /*data*/, void* /*param*/) {
    s_wakeEvent.Set();
    uint32_t start = OsGetAsyncTimeMsPrecise();
    for (;;) {
        s_asyncCritSect.Enter();
        CAsyncObject* object = s_asyncFinishedList.Head();
        if (object == nullptr) {
            s_asyncCritSect.Leave();
            break;
        }
        UnlinkObject(object);
        if (object == s_asyncWaitObject) {
            s_asyncWaitObject = nullptr;
        }
        object->isLoaded = 1;
        s_asyncCritSect.Leave();
        ASYNC_CHECK(object->userPostloadCallback);
        object->userPostloadCallback(object->userArg);
        --s_asyncLoadCount;
        if (uint32_t(OsGetAsyncTimeMsPrecise() - start) > kPollBudgetMs) {
            break;
        }
    }
    for (uint32_t i = 0; i < s_pollHandlerCount; ++i) {
        s_pollHandlers[i]();
    }
    return 1;
}

/// The loader thread: reads queued objects one at a time until stopped.
uint32_t AsyncFileReadThread(void* /*arg*/) {
    PropSelectContext(s_propContext);
    for (;;) {
        if (s_stopEvent.Wait(0) == QWAIT_OBJECT_0) {
            s_wakeEvent.Set();
            return 0;
        }
        uint32_t waitResult = s_wakeEvent.Wait(kThreadWakeMs);
        if (waitResult == QWAIT_TIMEOUT) {
            continue;
        }
        ASYNC_CHECK(waitResult == QWAIT_OBJECT_0);
        for (;;) {
            if (s_holdThread.load() != 0) {
                int permits = s_readPermits.load();
                if (permits <= 0 || !s_readPermits.compare_exchange_strong(permits, permits - 1)) {
                    break;
                }
            }
            s_asyncCritSect.Enter();
            CAsyncObject* object = s_asyncFileReadList.Head();
            if (object == nullptr) {
                s_asyncCritSect.Leave();
                if (s_holdThread.load() != 0) {
                    s_readPermits.fetch_add(1);  // unused permit
                }
                break;
            }
            UnlinkObject(object);
            ASYNC_CHECK(!s_asyncCurrentObject);
            s_asyncCurrentObject = object;
            s_asyncCritSect.Leave();

            ASYNC_CHECK(!object->isLoaded);
            ASYNC_CHECK(object->file);
            ASYNC_CHECK(object->buffer);
            ASYNC_CHECK(object->size);
            ASYNC_CHECK(object->userPostloadCallback);
            if (object->lock) {
                object->lock->Enter();
            }
            QFile::SetFilePointer(object->file, object->offset, nullptr, 0);
            uint32_t bytesRead = 0;
            if (!QFile::Read(object->file, object->buffer, object->size, &bytesRead, nullptr, nullptr)) {
                bytesRead = 0;
            }
            object->bytesRead = bytesRead;
            if (object->lock) {
                object->lock->Leave();
            }

            s_asyncCritSect.Enter();
            s_asyncFinishedList.LinkNode(object, LINK_BEFORE, nullptr);
            s_asyncCurrentObject = nullptr;
            s_asyncCritSect.Leave();
            s_readsDone.fetch_add(1);
            OsSleep(1);
        }
    }
}

/// Holds (1) or frees (0) the loader thread for tests.
void AsyncFileReadHoldThreadForTest(int hold) {
    s_readPermits.store(0);
    s_holdThread.store(hold);
    s_wakeEvent.Set();
}

/// Lets a held thread read one queued object and returns once it has been
/// read; 0 when nothing was queued.
int AsyncFileReadStepForTest() {
    s_asyncCritSect.Enter();
    bool queued = s_asyncFileReadList.Head() != nullptr;
    s_asyncCritSect.Leave();
    if (!queued) {
        return 0;
    }
    uint32_t done = s_readsDone.load();
    s_readPermits.fetch_add(1);
    s_wakeEvent.Set();
    while (s_readsDone.load() == done) {
        OsSleep(1);
    }
    return 1;
}

/// The object AsyncFileReadWait is waiting for, or null (tests).
CAsyncObject* AsyncFileReadWaitObjectForTest() {
    s_asyncCritSect.Enter();
    CAsyncObject* object = s_asyncWaitObject;
    s_asyncCritSect.Leave();
    return object;
}
