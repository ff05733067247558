#ifndef BASE_THREAD_H
#define BASE_THREAD_H

// Threads and synchronisation objects of the client, on POSIX threads.
//
// Waitable objects follow one contract: Wait(ms) returns QWAIT_OBJECT_0 (0)
// when the object was signalled, QWAIT_TIMEOUT (258) when the time ran out
// and QWAIT_FAILED (0xFFFFFFFF) when the underlying lock or wait failed;
// QINFINITE (0xFFFFFFFF) as the timeout waits without limit. Every timed wait
// runs on CLOCK_MONOTONIC, so a change of the wall clock never shortens or
// stretches it.
//
// Every thread of the program is started through QCreateThread, which keeps
// a table of at most 256 named threads.

#include <cstdint>

// Room for the system's lock objects inside the classes below, so that this
// header need not bring in the system's thread header (Thread.cpp checks
// that each lock fits its room).
struct alignas(16) QMutexStorage {
    unsigned char bytes[64];
};
struct alignas(16) QRWLockStorage {
    unsigned char bytes[64];
};
struct alignas(16) QCondStorage {
    unsigned char bytes[64];
};

enum : uint32_t {
    QWAIT_OBJECT_0 = 0,          // the object was signalled
    QWAIT_TIMEOUT = 258,         // the timeout passed first
    QWAIT_FAILED = 0xFFFFFFFFu,  // the lock or the wait failed
    QINFINITE = 0xFFFFFFFFu,     // timeout: wait without limit
};

// Kinds of waitable object (QSyncObject::m_type). 3 is reserved.
enum : uint32_t {
    QSYNC_NONE = 0,  // not created
    QSYNC_MANUAL_EVENT = 1,
    QSYNC_AUTO_EVENT = 2,
    QSYNC_SEMAPHORE = 4,
    QSYNC_THREAD = 5,
};

constexpr uint32_t QTHREAD_MAX_THREADS = 256;
constexpr uint32_t QTHREAD_NAME_CHARS = 15;  // longer names are cut

// The body of a thread; its result is ignored.
using QTHREADPROC = uint32_t (*)(void* arg);

// Recursive mutex: the holder may enter again, and leaves as often.
class QCritSect {
public:
    QCritSect();
    ~QCritSect();
    void Enter();
    void Leave();
    bool TryEnter();

    QCritSect(const QCritSect&) = delete;
    QCritSect& operator=(const QCritSect&) = delete;

private:
    QMutexStorage m_mutex;
};

// Plain (non-recursive) mutex; entering it twice from one thread deadlocks.
class CCritSect {
public:
    CCritSect();
    ~CCritSect();
    void Enter();
    void Leave();

    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

private:
    QMutexStorage m_mutex;
};

// A recursive critical section for statics: all-zero storage is a valid
// unlocked object, and the mutex is made by the first Enter. It is never
// destroyed, so it may be used during static destruction.
struct QInitCritSect {
    bool Enter();  // true only on the call that created the mutex
    void Leave();

    volatile int32_t m_spin;  // 0 free, 1 taken while the mutex is made
    QMutexStorage* m_mutex;   // null until the first Enter
    QMutexStorage m_storage;
};

// Reader-writer lock: many readers or one writer.
class CQRWLock {
public:
    CQRWLock();
    ~CQRWLock();
    void Enter(int exclusive);  // non-zero: write lock; 0: read lock
    void Leave(int exclusive);  // releases either kind

    CQRWLock(const CQRWLock&) = delete;
    CQRWLock& operator=(const CQRWLock&) = delete;

private:
    QRWLockStorage m_lock;
};

// Holds a critical section (QCritSect, CCritSect, QInitCritSect) from its
// construction to the end of its scope, on every way out of it.
template <class LOCK>
class TQScopedLock {
public:
    explicit TQScopedLock(LOCK& lock) : m_lock(lock) { m_lock.Enter(); }
    ~TQScopedLock() { m_lock.Leave(); }

    TQScopedLock(const TQScopedLock&) = delete;
    TQScopedLock& operator=(const TQScopedLock&) = delete;

private:
    LOCK& m_lock;
};
using QCritSectLock = TQScopedLock<QCritSect>;
using CCritSectLock = TQScopedLock<CCritSect>;

// The other side of a scoped lock: leaves a held critical section for the
// rest of its scope (a callback that must run unlocked) and enters it again
// on every way out.
template <class LOCK>
class TQScopedUnlock {
public:
    explicit TQScopedUnlock(LOCK& lock) : m_lock(lock) { m_lock.Leave(); }
    ~TQScopedUnlock() { m_lock.Enter(); }

    TQScopedUnlock(const TQScopedUnlock&) = delete;
    TQScopedUnlock& operator=(const TQScopedUnlock&) = delete;

private:
    LOCK& m_lock;
};
using QCritSectUnlock = TQScopedUnlock<QCritSect>;
using CCritSectUnlock = TQScopedUnlock<CCritSect>;

// Base of every waitable object.
class QSyncObject {
public:
    QSyncObject();
    ~QSyncObject();
    bool Valid() const;          // type is 1 to 5
    void Close();                // does nothing; the destructor frees
    uint32_t Wait(uint32_t ms);  // 0 signalled, 258 timeout, 0xFFFFFFFF failure

    QSyncObject(const QSyncObject&) = delete;
    QSyncObject& operator=(const QSyncObject&) = delete;

protected:
    friend class Q_Thread;
    void MarkSignalled();  // state 1, wakes every waiter

    uint32_t m_type;
    uint32_t m_state;      // events and threads: 0 or 1; semaphores: the count
    uint32_t m_maximum;    // semaphores: the largest count
    QMutexStorage m_lock;  // guards type and state
    QCondStorage m_cond;   // waiters sleep here (monotonic clock)
};

// Manual-reset events stay set until Reset and release every waiter;
// automatic-reset events release one waiter and reset themselves.
class QEvent : public QSyncObject {
public:
    QEvent(int manualReset, int initialState);
    int Set();    // returns 1
    int Reset();  // returns 1
};

class QSemaphore : public QSyncObject {
public:
    QSemaphore(uint32_t initialCount, uint32_t maximumCount);
    int Signal(uint32_t count);  // 0 (and no change) past the maximum, else 1
};

// A thread object is signalled once, when its thread's function returns, so
// Wait joins the thread. It must outlive its thread.
class QThread : public QSyncObject {
public:
    QThread();
    static bool Create(QTHREADPROC proc, void* arg, QThread* thread, const char* name);
};

// One row of the thread table, as QThreadGetTable copies it out.
struct QTHREADINFO {
    uint32_t id;  // table id (not the OS thread id)
    uint32_t processId;
    char name[QTHREAD_NAME_CHARS + 1];
};

//                      interface
// Starts a thread through the thread table and returns its table id (the
// first started thread gets 1; "main" is 0). Returns 0 when no thread could
// be started; a full table sets the last error QERR_TOO_MANY_THREADS. idOut
// is left untouched.
uint32_t QCreateThread(QTHREADPROC proc, void* arg, uint32_t* idOut, QThread* thread, const char* name);
// Copies up to maxCount rows of the thread table; returns the number of rows in it.
uint32_t QThreadGetTable(QTHREADINFO* rows, uint32_t maxCount);
void QClearFP(int);
uint32_t QGetCurrentThreadId();
int QGetCurrentThreadPriority();
void QSetCurrentThreadPriority(int priority);
// Waits on exactly one object (a count above 1 is fatal, 0 fails).
uint32_t WaitMultiplePtr(uint32_t count, QSyncObject** objects, int waitAll, uint32_t ms);

int32_t QInterlockedIncrement(volatile int32_t* value);
int32_t QInterlockedDecrement(volatile int32_t* value);
int32_t QInterlockedExchange(volatile int32_t* value, int32_t newValue);
int32_t QInterlockedExchangeAdd(volatile int32_t* value, int32_t addend);
void* QInterlockedCompareExchangePointer(void* volatile* target, void* newValue, void* comparand);

#endif
