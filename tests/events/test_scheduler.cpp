// The scheduler with extra threads on the real clock: slots, thread names,
// contexts spread over the slots, and the shutdown that closes every context
// once the last interactive one has gone.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"

namespace {

// The counters are atomic because handlers of contexts on different slots may run on different
// threads at the same time.
struct Counts {
    std::atomic<int> initialise{0};
    std::atomic<int> idle{0};
    std::atomic<int> paint{0};
    std::atomic<int> destroy{0};
    std::atomic<int> destroyBeforeInit{0};
};
Counts g_interactive;
Counts g_background;

// Both tests share these globals with the handlers, so the counts are cleared before any context
// exists that could change them.
void Reset(Counts& counts) {
    counts.initialise = 0;
    counts.idle = 0;
    counts.paint = 0;
    counts.destroy = 0;
    counts.destroyBeforeInit = 0;
}

// The handler parameter serves only as a flag and is not dereferenced: InitInteractive registers
// with a non-null address, InitBackground with null, so one OnIdle and one OnPaint serve both
// kinds of context.
Counts& Of(void* param) { return param != nullptr ? g_interactive : g_background; }

int OnIdle(const void*, void* param) {
    ++Of(param).idle;
    return 1;
}
int OnPaint(const void*, void* param) {
    ++Of(param).paint;
    return 1;
}
// The close call names no context, so it acts on the current one, here the interactive context
// whose timer fired.
int CloseSelf(const void*, void*) {
    EventPostClose();
    return 1;
}

int InitInteractive(const void*, void*) {
    ++g_interactive.initialise;
    EXPECT_EQ(EventIsContextInteractive(), 1);
    EventRegisterEx(EVENT_ID_IDLE, OnIdle, &g_interactive, 0.0f);
    EventRegisterEx(EVENT_ID_PAINT, OnPaint, &g_interactive, 0.0f);
    // A timer fires once unless its handler sets it again, so this single 40 ms timer bounds the
    // whole test: it closes the only interactive context, and that brings on the shutdown.
    EventSetTimer(40, CloseSelf, nullptr);
    return 1;
}
int InitBackground(const void*, void*) {
    ++g_background.initialise;
    EXPECT_EQ(EventIsContextInteractive(), 0);
    EventRegisterEx(EVENT_ID_IDLE, OnIdle, nullptr, 0.0f);
    EventRegisterEx(EVENT_ID_PAINT, OnPaint, nullptr, 0.0f);
    return 1;
}
int DestroyInteractive(const void*, void*) {
    ++g_interactive.destroy;
    return 1;
}
int DestroyBackground(const void*, void*) {
    // The count compared is the total over all three background contexts, so this catches a
    // destroy that comes before the first of them has initialised.
    if (g_background.initialise == 0) {
        ++g_background.destroyBeforeInit;
    }
    ++g_background.destroy;
    return 1;
}

TEST(Scheduler, ExtraThreadsServeTheirSlotsUntilTheLastInteractiveContextCloses) {
    Reset(g_interactive);
    Reset(g_background);
    // This source never yields input, so idle, paint and timer events alone drive the contexts.
    static const OSINPUTSOURCE silent = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&silent);
    EventInitialize(3, 0);  // four slots, two extra threads

    QTHREADINFO rows[QTHREAD_MAX_THREADS];
    uint32_t count = QThreadGetTable(rows, QTHREAD_MAX_THREADS);
    std::set<std::string> names;
    // The second bound keeps the loop inside rows should the returned count exceed the array.
    for (uint32_t i = 0; i < count && i < QTHREAD_MAX_THREADS; ++i) {
        names.insert(rows[i].name);
    }
    EXPECT_EQ(names.count("EvtSched#2"), 1u);
    EXPECT_EQ(names.count("EvtSched#1"), 1u);

    EXPECT_NE(EventCreateContextEx(1, InitInteractive, DestroyInteractive, 2, 0), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(EventCreateContextEx(0, InitBackground, DestroyBackground, 0, 0), nullptr);
    }
    // The loop returns only after the shutdown, so the counts below are read when the handlers
    // have finished.
    EventDoMessageLoop();
    EventDestroy();
    OsInputSetSource(nullptr);

    EXPECT_EQ(g_interactive.initialise, 1);
    EXPECT_EQ(g_interactive.destroy, 1);
    EXPECT_GT(g_interactive.idle, 3);
    EXPECT_GT(g_interactive.paint, 3);
    EXPECT_EQ(g_background.destroy, 3);  // closed when their slots ended
    EXPECT_EQ(g_background.destroyBeforeInit, 0);
    EXPECT_EQ(g_background.paint, 0);  // never painted: not interactive
}

TEST(Scheduler, AContextCreatedWithoutSlotsIsDroppedAndAStoppedEngineLeavesAtOnce) {
    // No engine is initialised at this point, so there is no slot to take the context and the
    // result is null.
    EXPECT_EQ(EventCreateContextEx(1, InitInteractive, nullptr, 10, 0), nullptr);
    EXPECT_EQ(EventGetCurrentContext(), nullptr);
    EventPostClose();                                                     // no current context: nothing
    EventPostCloseEx(reinterpret_cast<HEVENTCONTEXT>(uintptr_t(12345)));  // no such context

    EventInitialize(1, 0);
    // The stop is requested before the loop starts, so the test ends only if the loop honours a
    // stop that is already set.
    EventInitiateShutdown();
    EventDoMessageLoop();  // the stop is already set
    EventDestroy();
}

}  // namespace
