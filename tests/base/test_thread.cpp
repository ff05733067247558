#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Library.h"
#include "base/Thread.h"
#include "platform/Platform.h"

// Waits in these tests either must succeed (and get a generous limit so a
// slow machine never fails them) or must time out (and get a short one).
namespace {

using testsupport::EndsFatally;

constexpr uint32_t kLong = 10000;

struct Waiter {
    QSyncObject* object;
    volatile int32_t woken;
    uint32_t timeout;
};

uint32_t WaitProc(void* arg) {
    Waiter* w = static_cast<Waiter*>(arg);
    if (w->object->Wait(w->timeout) == QWAIT_OBJECT_0) {
        QInterlockedIncrement(&w->woken);
    }
    return 0;
}

}  // namespace

TEST(Event, WaitResultsAndResetKinds) {
    QEvent autoEvent(0, 0);
    EXPECT_EQ(autoEvent.Wait(0), QWAIT_TIMEOUT);
    EXPECT_EQ(autoEvent.Set(), 1);
    EXPECT_EQ(autoEvent.Wait(0), QWAIT_OBJECT_0);
    EXPECT_EQ(autoEvent.Wait(0), QWAIT_TIMEOUT);  // consumed by the wait

    QEvent manual(1, 1);
    EXPECT_EQ(manual.Wait(0), QWAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(QINFINITE), QWAIT_OBJECT_0);  // stays set
    EXPECT_EQ(manual.Reset(), 1);
    EXPECT_EQ(manual.Wait(20), QWAIT_TIMEOUT);
    EXPECT_TRUE(manual.Valid());
}

TEST(Event, SettingAManualResetEventWakesEveryWaiter) {
    QEvent gate(1, 0);
    QSemaphore ready(0, 16);
    struct Arg {
        QEvent* gate;
        QSemaphore* ready;
        uint32_t timeout;
        volatile int32_t* woken;
    };
    volatile int32_t woken = 0;
    auto proc = [](void* p) -> uint32_t {
        Arg* a = static_cast<Arg*>(p);
        a->ready->Signal(1);
        if (a->gate->Wait(a->timeout) == QWAIT_OBJECT_0) {
            QInterlockedIncrement(a->woken);
        }
        return 0;
    };
    // Both kinds of wait: without limit and with a (long) deadline.
    constexpr int kWaiters = 4;
    Arg args[kWaiters];
    QThread threads[kWaiters];
    for (int i = 0; i < kWaiters; ++i) {
        args[i] = Arg{&gate, &ready, i % 2 ? QINFINITE : kLong, &woken};
        ASSERT_TRUE(QThread::Create(proc, &args[i], &threads[i], "waiter"));
    }
    for (int i = 0; i < kWaiters; ++i) {
        ASSERT_EQ(ready.Wait(kLong), QWAIT_OBJECT_0);
    }
    usleep(50000);  // let them reach the condition wait, so one Set must wake them all
    gate.Set();
    for (QThread& t : threads) {
        EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    }
    EXPECT_EQ(woken, kWaiters);
}

TEST(Event, AnAutomaticEventReleasesOneWaiterPerSet) {
    QEvent ev(0, 0);
    Waiter w{&ev, 0, QINFINITE};
    QThread a;
    QThread b;
    ASSERT_TRUE(QThread::Create(WaitProc, &w, &a, "a"));
    ASSERT_TRUE(QThread::Create(WaitProc, &w, &b, "b"));
    // Whether or not the waiters are already asleep, one Set lets exactly
    // one of them through.
    ev.Set();
    QSyncObject* first = nullptr;
    while (first == nullptr) {
        if (a.Wait(1) == QWAIT_OBJECT_0) {
            first = &a;
        } else if (b.Wait(1) == QWAIT_OBJECT_0) {
            first = &b;
        }
    }
    QSyncObject* second = first == &a ? static_cast<QSyncObject*>(&b) : &a;
    EXPECT_EQ(second->Wait(50), QWAIT_TIMEOUT);
    EXPECT_EQ(w.woken, 1);
    ev.Set();
    EXPECT_EQ(second->Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(w.woken, 2);
}

TEST(Semaphore, CountsUpToItsMaximum) {
    QSemaphore sem(0, 2);
    EXPECT_EQ(sem.Signal(3), 0);
    EXPECT_EQ(sem.Wait(0), QWAIT_TIMEOUT);  // the refused Signal added nothing
    EXPECT_EQ(sem.Signal(2), 1);
    EXPECT_EQ(sem.Signal(1), 0);  // full
    EXPECT_EQ(sem.Wait(0), QWAIT_OBJECT_0);
    EXPECT_EQ(sem.Wait(QINFINITE), QWAIT_OBJECT_0);
    EXPECT_EQ(sem.Wait(10), QWAIT_TIMEOUT);

    QSemaphore big(0xFFFFFFF0u, 0xFFFFFFFFu);
    EXPECT_EQ(big.Signal(0x20), 0);  // no wrap past the maximum
    EXPECT_EQ(big.Signal(0x0F), 1);
}

TEST(Semaphore, ASignalOfSeveralReleasesAsManyWaiters) {
    QSemaphore sem(0, 8);
    Waiter w{&sem, 0, kLong};
    QThread threads[3];
    for (QThread& t : threads) {
        ASSERT_TRUE(QThread::Create(WaitProc, &w, &t, "sem"));
    }
    EXPECT_EQ(sem.Signal(3), 1);
    for (QThread& t : threads) {
        EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    }
    EXPECT_EQ(w.woken, 3);
    EXPECT_EQ(sem.Wait(0), QWAIT_TIMEOUT);
}

TEST(SyncObject, ObjectsOfNoKindFailInsteadOfHanging) {
    QThread never;  // never started
    EXPECT_FALSE(never.Valid());
    EXPECT_EQ(never.Wait(QINFINITE), QWAIT_FAILED);
    EXPECT_EQ(never.Wait(0), QWAIT_FAILED);
}

TEST(SyncObject, WaitMultipleTakesExactlyOneObject) {
    QEvent ev(1, 1);
    QSyncObject* list[2] = {&ev, &ev};
    EXPECT_EQ(WaitMultiplePtr(0, list, 0, 0), QWAIT_FAILED);
    EXPECT_EQ(WaitMultiplePtr(1, list, 1, 0), QWAIT_OBJECT_0);
    ev.Reset();
    EXPECT_EQ(WaitMultiplePtr(1, list, 0, 0), QWAIT_TIMEOUT);
    EXPECT_EXIT(WaitMultiplePtr(2, list, 0, 0), EndsFatally, "\"count <= 1\", count = 2 \\(0x00000002\\)");
    // A count whose four bytes are printable is also shown as characters.
    EXPECT_EXIT(WaitMultiplePtr(0x41424344u, list, 0, 0), EndsFatally, "0x41424344, 'ABCD'");
}

namespace {
uint32_t HoldUntilSet(void* arg) {
    static_cast<QEvent*>(arg)->Wait(QINFINITE);
    return 0;
}
uint32_t Nothing(void*) { return 7; }
}  // namespace

TEST(ThreadTable, MainComesFirstAndNamesAreCutTo15Characters) {
    QEvent release(1, 0);
    QThread t;
    ASSERT_TRUE(QThread::Create(HoldUntilSet, &release, &t, "ABCDEFGHIJKLMNOPQRST"));
    QTHREADINFO rows[QTHREAD_MAX_THREADS];
    uint32_t n = QThreadGetTable(rows, QTHREAD_MAX_THREADS);
    ASSERT_GE(n, 3u);
    EXPECT_STREQ(rows[0].name, "main");
    EXPECT_EQ(rows[0].id, 0u);
    EXPECT_STREQ(rows[1].name, "CdThreadProc");
    EXPECT_STREQ(rows[n - 1].name, "ABCDEFGHIJKLMNO");
    EXPECT_GE(rows[n - 1].id, 1u);

    release.Set();
    EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(t.Wait(QINFINITE), QWAIT_OBJECT_0);  // joins again and again
    EXPECT_EQ(QThreadGetTable(nullptr, 0), n - 1);
}

TEST(ThreadTable, IdsGrowAndTheOsNameIsSet) {
    // In a fresh process the first started thread gets id 1 ("main" has 0).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(QCreateThread(Nothing, nullptr, nullptr, nullptr, "x") == 1 ? 0 : 1),
                testing::ExitedWithCode(0), "");
    // "CdThreadProc" takes its id from option 8 (that of option 9); it stays
    // when the first thread, which has the same id, ends.
    EXPECT_EXIT(
        {
            uint32_t on = 1;
            QuarnSetOption(QOPT_ARCHIVE_FLAG, &on, sizeof on);
            QThread one;
            bool started = QThread::Create(Nothing, nullptr, &one, "one");
            one.Wait(QINFINITE);
            QTHREADINFO table[4];
            uint32_t count = QThreadGetTable(table, 4);
            bool kept = count == 2 && std::strcmp(table[1].name, "CdThreadProc") == 0 && table[1].id == 1;
            std::exit(started && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    QThread t;
    uint32_t first = QCreateThread(Nothing, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, 0u);
    QEvent release(1, 0);
    ASSERT_TRUE(QThread::Create(HoldUntilSet, &release, &t, "second"));
    QTHREADINFO rows[QTHREAD_MAX_THREADS];
    uint32_t n = QThreadGetTable(rows, QTHREAD_MAX_THREADS);
    EXPECT_EQ(rows[n - 1].id, first + 1);
    EXPECT_STREQ(rows[n - 1].name, "second");
    release.Set();
    EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);

    struct NameProbe {
        char name[32];
        QEvent done{1, 0};
    } probe{};
    auto readName = [](void* arg) -> uint32_t {
        NameProbe* p = static_cast<NameProbe*>(arg);
        pthread_getname_np(pthread_self(), p->name, sizeof p->name);
        p->done.Set();
        return 0;
    };
    QThread named;
    ASSERT_TRUE(QThread::Create(readName, &probe, &named, "EvtSched#12345678"));
    EXPECT_EQ(named.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_STREQ(probe.name, "EvtSched#123456");
}

// A full table refuses the 257th thread with an error its caller sees, and
// the program goes on: the refused object is no thread to wait for, and a
// row freed takes a thread again.
TEST(ThreadTable, The257thThreadIsRefusedAndTheProgramGoesOn) {
    EXPECT_EXIT(
        {
            QEvent release(1, 0);
            while (QThreadGetTable(nullptr, 0) < QTHREAD_MAX_THREADS) {
                if (QCreateThread(HoldUntilSet, &release, nullptr, nullptr, "held") == 0) {
                    std::exit(3);  // the machine refused a thread: not the fault tested
                }
            }
            QErrSetLastError(0);
            QThread refused;
            if (QThread::Create(HoldUntilSet, &release, &refused, "one too many")) {
                std::exit(4);
            }
            if (QErrGetLastError() != QERR_TOO_MANY_THREADS || refused.Wait(0) != QWAIT_FAILED) {
                std::exit(5);
            }
            release.Set();
            while (QThreadGetTable(nullptr, 0) >= QTHREAD_MAX_THREADS) {
                sched_yield();
            }
            QThread again;
            const bool started = QThread::Create(Nothing, nullptr, &again, "again");
            std::exit(started && again.Wait(kLong) == QWAIT_OBJECT_0 ? 0 : 6);
        },
        testing::ExitedWithCode(0), "");
}

// Every started thread reports a fault on an alternate stack of its own, as
// large as the CPU's signal frame plus the report's room, whatever small
// stack the thread had before (a sanitizer gives each thread one).
TEST(ThreadTable, EveryStartedThreadHasASignalStackTheCrashReportFitsIn) {
    EXPECT_GE(PlatformSignalStackSize(), getauxval(AT_MINSIGSTKSZ) + 256 * 1024);

    // All held alive at once, so each has its stack while the others do.
    static QEvent release(1, 0);
    release.Reset();
    struct Probe {
        stack_t stack;
        QEvent done{1, 0};
    };
    std::vector<Probe> probes(3);
    std::vector<QThread> threads(probes.size());
    auto readStack = [](void* arg) -> uint32_t {
        Probe* p = static_cast<Probe*>(arg);
        sigaltstack(nullptr, &p->stack);
        p->done.Set();
        release.Wait(QINFINITE);
        return 0;
    };
    for (size_t i = 0; i < probes.size(); ++i) {
        ASSERT_TRUE(QThread::Create(readStack, &probes[i], &threads[i], "stackprobe"));
    }
    for (size_t i = 0; i < probes.size(); ++i) {
        ASSERT_EQ(probes[i].done.Wait(kLong), QWAIT_OBJECT_0);
    }
    release.Set();
    for (size_t i = 0; i < probes.size(); ++i) {
        ASSERT_EQ(threads[i].Wait(kLong), QWAIT_OBJECT_0);
        EXPECT_FALSE(probes[i].stack.ss_flags & SS_DISABLE);
        EXPECT_GE(probes[i].stack.ss_size, PlatformSignalStackSize());
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(probes[i].stack.ss_sp, probes[j].stack.ss_sp);
        }
    }

    // A thread holding a small stack gets the large one and, detached, its
    // own back (so whoever installed it frees what it made).
    auto swapOnThread = [](void* arg) -> void* {
        bool* ok = static_cast<bool*>(arg);
        static char small[32 * 1024];
        stack_t mine{};
        mine.ss_sp = small;
        mine.ss_size = sizeof small;
        stack_t given{};
        sigaltstack(&mine, &given);
        PLATFORMSIGNALSTACK attached;
        stack_t during{};
        stack_t after{};
        bool made = PlatformAttachSignalStack(&attached);
        sigaltstack(nullptr, &during);
        PlatformDetachSignalStack(&attached);
        sigaltstack(nullptr, &after);
        *ok = made && during.ss_size >= PlatformSignalStackSize() && during.ss_sp != small && after.ss_sp == small &&
              after.ss_size == sizeof small && attached.base == nullptr;
        sigaltstack(&given, nullptr);  // the thread's own stack, for its exit
        return nullptr;
    };
    bool swapped = false;
    pthread_t raw;
    ASSERT_EQ(pthread_create(&raw, nullptr, swapOnThread, &swapped), 0);
    pthread_join(raw, nullptr);
    EXPECT_TRUE(swapped);
}

TEST(CritSect, IsRecursiveAndExcludesOtherThreads) {
    struct Shared {
        QCritSect crit;
        volatile int32_t taken = -1;
    } s;
    s.crit.Enter();
    s.crit.Enter();
    EXPECT_TRUE(s.crit.TryEnter());
    auto tryFromOther = [](void* arg) -> uint32_t {
        Shared* sh = static_cast<Shared*>(arg);
        bool got = sh->crit.TryEnter();
        if (got) {
            sh->crit.Leave();
        }
        QInterlockedExchange(&sh->taken, got ? 1 : 0);
        return 0;
    };
    QThread t;
    ASSERT_TRUE(QThread::Create(tryFromOther, &s, &t, "other"));
    ASSERT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(s.taken, 0);
    s.crit.Leave();
    s.crit.Leave();
    s.crit.Leave();
    ASSERT_TRUE(QThread::Create(tryFromOther, &s, &t, "other"));
    ASSERT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(s.taken, 1);
}

// A scoped unlock leaves a held section for its scope and takes it back on
// the way out, also when the scope is left early.
TEST(CritSect, ScopedUnlockLeavesForItsScopeAndEntersAgain) {
    struct Shared {
        QCritSect crit;
        volatile int32_t taken = -1;
    } s;
    auto tryFromOther = [](void* arg) -> uint32_t {
        Shared* sh = static_cast<Shared*>(arg);
        bool got = sh->crit.TryEnter();
        if (got) {
            sh->crit.Leave();
        }
        QInterlockedExchange(&sh->taken, got ? 1 : 0);
        return 0;
    };
    auto probe = [&]() {
        QThread t;
        EXPECT_TRUE(QThread::Create(tryFromOther, &s, &t, "other"));
        EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
        return s.taken;
    };
    {
        QCritSectLock locked(s.crit);
        for (int pass = 0; pass < 2; ++pass) {
            QCritSectUnlock unlocked(s.crit);
            EXPECT_EQ(probe(), 1);  // free while unlocked
            if (pass == 0) {
                continue;  // an early way out of the scope
            }
        }
        EXPECT_EQ(probe(), 0);  // held again after the scope
    }
    EXPECT_EQ(probe(), 1);
}

TEST(CritSect, InitCritSectIsMadeByItsFirstEnterOnly) {
    // Fresh all-zero storage on every run, as a static has before its first use
    // (a static of the test itself would be made already on a repeated run).
    QInitCritSect crit{};
    EXPECT_TRUE(crit.Enter());
    EXPECT_FALSE(crit.Enter());  // recursive, and already made
    crit.Leave();
    crit.Leave();
    EXPECT_FALSE(crit.Enter());
    crit.Leave();
}

TEST(RWLock, ReadersShareAndAWriterWaitsForThemAll) {
    struct Shared {
        CQRWLock lock;
        QEvent writerIn{1, 0};
        QSemaphore readersIn{0, 8};
    } s;
    auto reader = [](void* arg) -> uint32_t {
        Shared* sh = static_cast<Shared*>(arg);
        sh->lock.Enter(0);
        sh->readersIn.Signal(1);
        sh->lock.Leave(0);
        return 0;
    };
    auto writer = [](void* arg) -> uint32_t {
        Shared* sh = static_cast<Shared*>(arg);
        sh->lock.Enter(1);
        sh->writerIn.Set();
        sh->lock.Leave(1);
        return 0;
    };
    s.lock.Enter(0);  // this thread reads; others may read alongside
    QThread r;
    ASSERT_TRUE(QThread::Create(reader, &s, &r, "reader"));
    EXPECT_EQ(s.readersIn.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(r.Wait(kLong), QWAIT_OBJECT_0);

    QThread w;
    ASSERT_TRUE(QThread::Create(writer, &s, &w, "writer"));
    EXPECT_EQ(s.writerIn.Wait(50), QWAIT_TIMEOUT);  // held off by our read lock
    s.lock.Leave(0);
    EXPECT_EQ(s.writerIn.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_EQ(w.Wait(kLong), QWAIT_OBJECT_0);
}

TEST(Interlocked, ResultsOfEachOperation) {
    volatile int32_t v = 5;
    EXPECT_EQ(QInterlockedIncrement(&v), 6);
    EXPECT_EQ(QInterlockedDecrement(&v), 5);
    EXPECT_EQ(QInterlockedExchange(&v, 40), 5);
    EXPECT_EQ(QInterlockedExchangeAdd(&v, 2), 40);
    EXPECT_EQ(v, 42);
    v = INT32_MAX;
    EXPECT_EQ(QInterlockedIncrement(&v), INT32_MIN);  // wraps, no trap

    int a = 0;
    int b = 0;
    void* volatile slot = &a;
    EXPECT_EQ(QInterlockedCompareExchangePointer(&slot, &b, &b), &a);  // comparand differs
    EXPECT_EQ(slot, &a);
    EXPECT_EQ(QInterlockedCompareExchangePointer(&slot, &b, &a), &a);
    EXPECT_EQ(slot, &b);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
    struct Shared {
        volatile int32_t count = 0;
    } s;
    auto bump = [](void* arg) -> uint32_t {
        Shared* sh = static_cast<Shared*>(arg);
        for (int i = 0; i < 10000; ++i) {
            QInterlockedIncrement(&sh->count);
        }
        return 0;
    };
    QThread threads[4];
    for (QThread& t : threads) {
        ASSERT_TRUE(QThread::Create(bump, &s, &t, "bump"));
    }
    for (QThread& t : threads) {
        EXPECT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    }
    EXPECT_EQ(s.count, 40000);
}

TEST(ThreadId, DiffersBetweenThreads) {
    struct Shared {
        uint32_t id = 0;
    } s;
    auto read = [](void* arg) -> uint32_t {
        static_cast<Shared*>(arg)->id = QGetCurrentThreadId();
        return 0;
    };
    QThread t;
    ASSERT_TRUE(QThread::Create(read, &s, &t, "id"));
    ASSERT_EQ(t.Wait(kLong), QWAIT_OBJECT_0);
    EXPECT_NE(s.id, 0u);
    EXPECT_NE(s.id, QGetCurrentThreadId());
    EXPECT_EQ(QGetCurrentThreadId(), QGetCurrentThreadId());
}
