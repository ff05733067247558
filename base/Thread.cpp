#include "base/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/Error.h"
#include "base/Library.h"
#include "platform/Platform.h"
#include "base/Memory.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(QMutexStorage) && alignof(pthread_mutex_t) <= alignof(QMutexStorage));
static_assert(sizeof(pthread_rwlock_t) <= sizeof(QRWLockStorage) &&
              alignof(pthread_rwlock_t) <= alignof(QRWLockStorage));
static_assert(sizeof(pthread_cond_t) <= sizeof(QCondStorage) && alignof(pthread_cond_t) <= alignof(QCondStorage));

// The system's lock in the room kept for it.
pthread_mutex_t* P(QMutexStorage& room) { return reinterpret_cast<pthread_mutex_t*>(room.bytes); }
pthread_rwlock_t* P(QRWLockStorage& room) { return reinterpret_cast<pthread_rwlock_t*>(room.bytes); }
pthread_cond_t* P(QCondStorage& room) { return reinterpret_cast<pthread_cond_t*>(room.bytes); }

// One row of the thread table. Permanent rows ("main", "CdThreadProc") are
// never matched by a thread's start or end, so an id they share with a
// started thread cannot make that thread's end remove them.
struct ThreadEntry {
    uint32_t reserved;  // always 0
    uint32_t inUse;
    uint32_t id;
    char name[QTHREAD_NAME_CHARS + 1];
    uint32_t processId;
    bool permanent;
};

ThreadEntry s_threads[QTHREAD_MAX_THREADS];
uint32_t s_numthreads;
uint32_t s_threadID;
// The table lock; held while a thread starts, so the new thread always
// finds its row. Not recursive.
pthread_mutex_t s_threadCrit = PTHREAD_MUTEX_INITIALIZER;

// What a new thread needs; allocated by the creator, freed by the thread.
struct LaunchRecord {
    QTHREADPROC proc;
    void* arg;
    uint32_t id;
    QThread* thread;
    char name[QTHREAD_NAME_CHARS + 1];
};

/// Copies `name` cut to 15 characters; null gives the empty name.
void CopyThreadName(char* dest, const char* name) {
    dest[0] = '\0';
    if (name != nullptr) {
        std::strncpy(dest, name, QTHREAD_NAME_CHARS);
        dest[QTHREAD_NAME_CHARS] = '\0';
    }
}

/// Appends a row to the table; the caller holds the table lock and has
/// checked that there is room.
void AppendEntry(uint32_t id, const char* name, bool permanent) {
    ThreadEntry& e = s_threads[s_numthreads++];
    e.reserved = 0;
    e.inUse = 1;
    e.id = id;
    CopyThreadName(e.name, name);
    e.processId = 0;
    e.permanent = permanent;
}

/// Removes the started thread's row with `id`, packing the rows behind it.
void RemoveEntry(uint32_t id) {
    for (uint32_t i = 0; i < s_numthreads;) {
        if (s_threads[i].inUse && !s_threads[i].permanent && s_threads[i].id == id) {
            std::memmove(&s_threads[i], &s_threads[i + 1], (s_numthreads - i - 1) * sizeof(ThreadEntry));
            --s_numthreads;
            std::memset(&s_threads[s_numthreads], 0, sizeof(ThreadEntry));
        } else {
            ++i;
        }
    }
}

/// Makes a condition variable whose timed waits run on the monotonic clock.
void InitMonotonicCond(pthread_cond_t* cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
}

/// Makes a mutex that its holder may lock again.
void InitRecursiveMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

/// The monotonic time `ms` milliseconds from now.
timespec DeadlineAfter(uint32_t ms) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_nsec -= 1000000000L;
        ts.tv_sec += 1;
    }
    return ts;
}

}  // namespace

// The body every started thread runs.
class Q_Thread {
public:
    static void* s_QLaunchThread(void* param);
    static void Prepare(QThread* thread);
};

/// Makes `thread` an unsignalled thread object before its thread starts, so
/// a thread started by QCreateThread directly can be joined as well.
void Q_Thread::Prepare(QThread* thread) {
    pthread_mutex_lock(P(thread->m_lock));
    thread->m_type = QSYNC_THREAD;
    thread->m_maximum = 0;
    thread->m_state = 0;
    pthread_mutex_unlock(P(thread->m_lock));
}

/// Records the process id in the thread's row, runs its function, removes
/// the row and then signals the thread object.
void* Q_Thread::s_QLaunchThread(void* param) {
    LaunchRecord* record = static_cast<LaunchRecord*>(param);
    QClearFP(1);
    if (record->name[0] != '\0') {
        pthread_setname_np(pthread_self(), record->name);
    }

    pthread_mutex_lock(&s_threadCrit);
    for (uint32_t i = 0; i < s_numthreads; ++i) {
        if (s_threads[i].inUse && !s_threads[i].permanent && s_threads[i].id == record->id) {
            s_threads[i].processId = static_cast<uint32_t>(getpid());
            break;
        }
    }
    pthread_mutex_unlock(&s_threadCrit);

    // A fault on this thread is reported on a stack the report fits in,
    // not on the small one a sanitizer may have given the thread.
    PLATFORMSIGNALSTACK signalStack;
    PlatformAttachSignalStack(&signalStack);
    record->proc(record->arg);
    PlatformDetachSignalStack(&signalStack);

    pthread_mutex_lock(&s_threadCrit);
    RemoveEntry(record->id);
    pthread_mutex_unlock(&s_threadCrit);

    // The record goes first: once the object is signalled its joiner may go
    // on (free the object, fork the process), so after that the thread
    // touches nothing of its own any more.
    QThread* thread = record->thread;
    QMemFree(record, __FILE__, __LINE__, 0);
    if (thread != nullptr) {
        thread->MarkSignalled();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Threads

/// Starts `proc(arg)` on a new detached thread with a row in the thread
/// table; returns its table id, or 0 when the thread could not be started
/// (a full table also sets the last error QERR_TOO_MANY_THREADS).
uint32_t QCreateThread(QTHREADPROC proc, void* arg, uint32_t* /*idOut*/, QThread* thread, const char* name) {
    pthread_mutex_lock(&s_threadCrit);
    if (s_numthreads == 0) {
        AppendEntry(s_threadID++, "main", true);
        uint32_t option[2] = {0, 0};
        uint32_t size = sizeof option;
        if (QuarnGetOption(QOPT_THREAD_ARCHIVE, option, &size)) {
            AppendEntry(option[0], "CdThreadProc", true);
        }
    }
    if (s_numthreads >= QTHREAD_MAX_THREADS) {
        // A full table refuses the thread; its caller goes on without it.
        pthread_mutex_unlock(&s_threadCrit);
        QErrSetLastError(QERR_TOO_MANY_THREADS);
        return 0;
    }
    uint32_t id = s_threadID++;

    LaunchRecord* record = static_cast<LaunchRecord*>(QMemAlloc(sizeof(LaunchRecord), __FILE__, __LINE__, QMEM_ZERO));
    record->proc = proc;
    record->arg = arg;
    record->id = id;
    record->thread = thread;
    CopyThreadName(record->name, name);
    if (thread != nullptr) {
        Q_Thread::Prepare(thread);
    }
    AppendEntry(id, name, false);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, &Q_Thread::s_QLaunchThread, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        RemoveEntry(id);
        pthread_mutex_unlock(&s_threadCrit);
        QMemFree(record, __FILE__, __LINE__, 0);
        return 0;
    }
    pthread_mutex_unlock(&s_threadCrit);
    return id;
}

/// Copies up to `maxCount` rows of the thread table; returns how many it holds.
uint32_t QThreadGetTable(QTHREADINFO* rows, uint32_t maxCount) {
    pthread_mutex_lock(&s_threadCrit);
    uint32_t count = s_numthreads;
    for (uint32_t i = 0; i < count && i < maxCount && rows != nullptr; ++i) {
        rows[i].id = s_threads[i].id;
        rows[i].processId = s_threads[i].processId;
        std::memcpy(rows[i].name, s_threads[i].name, sizeof rows[i].name);
    }
    pthread_mutex_unlock(&s_threadCrit);
    return count;
}

/// Makes `thread` a thread object and starts `proc(arg)`; true when started.
bool QThread::Create(QTHREADPROC proc, void* arg, QThread* thread, const char* name) {
    return QCreateThread(proc, arg, nullptr, thread, name) != 0;
}

/// A thread object that has not been started yet (not valid to wait on).
QThread::QThread() {}

/// The floating-point state needs no reset on this platform.
void QClearFP(int) {}

/// The caller's OS thread id, unique among the live threads of the process.
uint32_t QGetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

/// Thread priorities are not used; always 0.
int QGetCurrentThreadPriority() { return 0; }

/// Thread priorities are not used.
void QSetCurrentThreadPriority(int) {}

// ---------------------------------------------------------------------------
// Critical sections

/// A recursive mutex.
QCritSect::QCritSect() { InitRecursiveMutex(P(m_mutex)); }

QCritSect::~QCritSect() { pthread_mutex_destroy(P(m_mutex)); }

/// Blocks until the section is held by the caller.
void QCritSect::Enter() { pthread_mutex_lock(P(m_mutex)); }

/// Releases one Enter.
void QCritSect::Leave() { pthread_mutex_unlock(P(m_mutex)); }

/// Takes the section if it can without waiting; true when taken.
bool QCritSect::TryEnter() { return pthread_mutex_trylock(P(m_mutex)) == 0; }

/// A plain mutex.
CCritSect::CCritSect() { pthread_mutex_init(P(m_mutex), nullptr); }

CCritSect::~CCritSect() { pthread_mutex_destroy(P(m_mutex)); }

/// Blocks until the mutex is held; the holder may not enter again.
void CCritSect::Enter() { pthread_mutex_lock(P(m_mutex)); }

/// Releases the mutex.
void CCritSect::Leave() { pthread_mutex_unlock(P(m_mutex)); }

/// Locks the section, making its recursive mutex on first use; true only on
/// the call that made it.
bool QInitCritSect::Enter() {
    bool created = false;
    if (__atomic_load_n(&m_mutex, __ATOMIC_ACQUIRE) == nullptr) {
        while (QInterlockedExchange(&m_spin, 1) != 0) {
            sched_yield();
        }
        if (__atomic_load_n(&m_mutex, __ATOMIC_ACQUIRE) == nullptr) {
            InitRecursiveMutex(P(m_storage));
            __atomic_store_n(&m_mutex, &m_storage, __ATOMIC_RELEASE);
            created = true;
        }
        QInterlockedExchange(&m_spin, 0);
    }
    pthread_mutex_lock(P(*m_mutex));
    return created;
}

/// Releases one Enter.
void QInitCritSect::Leave() { pthread_mutex_unlock(P(*m_mutex)); }

/// A reader-writer lock.
CQRWLock::CQRWLock() { pthread_rwlock_init(P(m_lock), nullptr); }

CQRWLock::~CQRWLock() { pthread_rwlock_destroy(P(m_lock)); }

/// Takes the write lock when `exclusive` is non-zero, else a read lock.
void CQRWLock::Enter(int exclusive) {
    if (exclusive) {
        pthread_rwlock_wrlock(P(m_lock));
    } else {
        pthread_rwlock_rdlock(P(m_lock));
    }
}

/// Releases the lock the caller holds, of either kind.
void CQRWLock::Leave(int) { pthread_rwlock_unlock(P(m_lock)); }

// ---------------------------------------------------------------------------
// Sync objects

/// An object of no kind yet; derived constructors set type and state.
QSyncObject::QSyncObject() : m_type(QSYNC_NONE), m_state(0), m_maximum(0) {
    pthread_mutex_init(P(m_lock), nullptr);
    InitMonotonicCond(P(m_cond));
}

QSyncObject::~QSyncObject() {
    pthread_cond_destroy(P(m_cond));
    pthread_mutex_destroy(P(m_lock));
}

/// True for the kinds of object that can be waited on.
bool QSyncObject::Valid() const { return m_type >= QSYNC_MANUAL_EVENT && m_type <= QSYNC_THREAD; }

/// Nothing to release before the destructor.
void QSyncObject::Close() {}

/// Waits up to `ms` milliseconds (QINFINITE: no limit) for the object to be
/// signalled and consumes the signal as its kind says: 0 when signalled, 258
/// on timeout, 0xFFFFFFFF on failure (including an object of no kind).
uint32_t QSyncObject::Wait(uint32_t ms) {
    if (ms == QINFINITE) {
        if (pthread_mutex_lock(P(m_lock)) != 0) {
            return QWAIT_FAILED;
        }
        while (Valid() && m_state == 0) {
            if (pthread_cond_wait(P(m_cond), P(m_lock)) != 0) {
                pthread_mutex_unlock(P(m_lock));
                return QWAIT_FAILED;
            }
        }
    } else {
        timespec deadline = DeadlineAfter(ms);
        int rc = pthread_mutex_clocklock(P(m_lock), CLOCK_MONOTONIC, &deadline);
        if (rc == ETIMEDOUT) {
            return QWAIT_TIMEOUT;
        }
        if (rc != 0) {
            return QWAIT_FAILED;
        }
        while (Valid() && m_state == 0) {
            rc = pthread_cond_timedwait(P(m_cond), P(m_lock), &deadline);
            if (rc == ETIMEDOUT && m_state == 0) {
                pthread_mutex_unlock(P(m_lock));
                return QWAIT_TIMEOUT;
            }
            if (rc != 0 && rc != ETIMEDOUT) {
                pthread_mutex_unlock(P(m_lock));
                return QWAIT_FAILED;
            }
        }
    }
    if (!Valid()) {
        pthread_mutex_unlock(P(m_lock));
        return QWAIT_FAILED;
    }
    if (m_type == QSYNC_AUTO_EVENT) {
        m_state = 0;
    } else if (m_type == QSYNC_SEMAPHORE) {
        m_state -= 1;
    }
    pthread_mutex_unlock(P(m_lock));
    return QWAIT_OBJECT_0;
}

/// Sets the state to 1 and wakes every waiter. Used at a thread's end; the
/// wake happens under the lock, so a joiner that then destroys the object
/// cannot race the wake.
void QSyncObject::MarkSignalled() {
    pthread_mutex_lock(P(m_lock));
    m_state = 1;
    pthread_cond_broadcast(P(m_cond));
    pthread_mutex_unlock(P(m_lock));
}

/// A manual-reset (non-zero first argument) or automatic-reset event.
QEvent::QEvent(int manualReset, int initialState) {
    m_type = manualReset ? QSYNC_MANUAL_EVENT : QSYNC_AUTO_EVENT;
    m_state = static_cast<uint32_t>(initialState);
}

/// Signals the event: a manual-reset event releases every waiter, an
/// automatic-reset event one. Returns 1.
int QEvent::Set() {
    pthread_mutex_lock(P(m_lock));
    m_state = 1;
    if (m_type == QSYNC_MANUAL_EVENT) {
        pthread_cond_broadcast(P(m_cond));
    } else {
        pthread_cond_signal(P(m_cond));
    }
    pthread_mutex_unlock(P(m_lock));
    return 1;
}

/// Clears the event. Returns 1.
int QEvent::Reset() {
    pthread_mutex_lock(P(m_lock));
    m_state = 0;
    pthread_mutex_unlock(P(m_lock));
    return 1;
}

/// A counting semaphore.
QSemaphore::QSemaphore(uint32_t initialCount, uint32_t maximumCount) {
    m_type = QSYNC_SEMAPHORE;
    m_state = initialCount;
    m_maximum = maximumCount;
}

/// Adds `count` to the count; returns 0 and changes nothing when that would
/// pass the maximum, else 1.
int QSemaphore::Signal(uint32_t count) {
    pthread_mutex_lock(P(m_lock));
    if (count > m_maximum || m_state > m_maximum - count) {
        pthread_mutex_unlock(P(m_lock));
        return 0;
    }
    m_state += count;
    if (count < 2) {
        pthread_cond_signal(P(m_cond));
    } else {
        pthread_cond_broadcast(P(m_cond));
    }
    pthread_mutex_unlock(P(m_lock));
    return 1;
}

/// Waits on the one object of `objects`; more than one is a fatal
/// assertion, none (or a null array) fails at once.
uint32_t WaitMultiplePtr(uint32_t count, QSyncObject** objects, int /*waitAll*/, uint32_t ms) {
    if (count > 1) {
        QErrValueCheckFailed(__FILE__, __LINE__, "count <= 1", "count", static_cast<int32_t>(count));
        return QWAIT_FAILED;
    }
    if (count == 0 || objects == nullptr || objects[0] == nullptr) {
        return QWAIT_FAILED;
    }
    return objects[0]->Wait(ms);
}

// ---------------------------------------------------------------------------
// Interlocked operations: sequentially consistent atomics. They are atomic
// with respect to each other, as callers require; a plain access of the same
// word elsewhere is not synchronised.

/// Adds 1; returns the new value.
int32_t QInterlockedIncrement(volatile int32_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

/// Subtracts 1; returns the new value.
int32_t QInterlockedDecrement(volatile int32_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

/// Stores `newValue`; returns the old value.
int32_t QInterlockedExchange(volatile int32_t* value, int32_t newValue) {
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}

/// Adds `addend`; returns the old value.
int32_t QInterlockedExchangeAdd(volatile int32_t* value, int32_t addend) {
    return __atomic_fetch_add(value, addend, __ATOMIC_SEQ_CST);
}

/// Stores `newValue` only when the target holds `comparand`; returns the old value.
void* QInterlockedCompareExchangePointer(void* volatile* target, void* newValue, void* comparand) {
    void* expected = comparand;
    __atomic_compare_exchange_n(target, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}
