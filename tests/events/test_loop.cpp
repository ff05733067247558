// The main loop end to end with a fake clock and a fake input source: one
// interactive context with a handler on every event id, timers, key, mouse,
// relative-mode and input-method input, posted messages, a refused quit and
// a close requested from inside a timer. The clock starts just below the
// 32-bit wrap and crosses it during the run.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "events/EvtContext.h"
#include "events/Events.h"

namespace {

constexpr uint32_t kStart = 0xFFFFFFFFu - 20;  // T = 21 is clock value 0

uint32_t g_now = kStart;
std::vector<std::string> g_trace;
bool g_badWait = false;

struct Batch {
    uint32_t at;  // ms since kStart
    std::function<void()> post;
};
std::vector<Batch> g_batches;
size_t g_nextBatch = 0;

uint32_t T() { return g_now - kStart; }

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_trace.push_back(line);
}

uint32_t FakeClock() { return g_now; }

void FakeWait(uint32_t ms) {
    if (ms == QINFINITE) {
        g_badWait = true;
        return;
    }
    g_now += ms;
}

// One "system event" per pump: the next batch that is due.
bool FakePump(uint32_t, void*) {
    if (g_nextBatch < g_batches.size() && static_cast<int32_t>(T() - g_batches[g_nextBatch].at) >= 0) {
        g_batches[g_nextBatch++].post();
        return true;
    }
    return false;
}
void FakeMouseMode(OS_MOUSE_MODE mode, void*) { Trace("os-mode %u", mode); }
void FakeWarp(int x, int y, void*) { Trace("warp %d,%d", x, y); }
void FakeWindowSize(int* w, int* h, void*) {
    *w = 800;
    *h = 600;
}

int RefuseClose(void*) {
    Trace("confirm");
    return 0;
}

int OnTimer(const void* data, void* param) {
    const EVENT_DATA_IDLE* d = static_cast<const EVENT_DATA_IDLE*>(data);
    uint32_t which = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
    Trace("timer%u @%u iv=%.3f t=%u", which, T(), d->elapsedSec, d->time - kStart);
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context = LockCurrentContext(&token);
    if (which == 0) {
        IEvtQueuePostMessage(context, 20, nullptr, 0);
    } else if (which == 30) {
        IEvtQueuePostMessage(context, 21, nullptr, 0);
        EventPostClose();
    }
    UnlockContext(token);
    return 1;
}

// The trace handler of every event id; the parameter is the id.
int OnEvent(const void* data, void* param) {
    EVENTID id = static_cast<EVENTID>(reinterpret_cast<uintptr_t>(param));
    switch (id) {
        case EVENT_ID_CHAR: {
            const EVENT_DATA_CHAR* d = static_cast<const EVENT_DATA_CHAR*>(data);
            Trace("1 ch=%d mod=%u", d->ch, d->metaKeyState);
            break;
        }
        case EVENT_ID_KEYDOWN: {
            const EVENT_DATA_KEY* d = static_cast<const EVENT_DATA_KEY*>(data);
            Trace("8 key=%d mod=%u t=%u held=%d", d->key, d->metaKeyState, d->time - kStart, EventIsKeyDown(d->key));
            break;
        }
        case EVENT_ID_MOUSEDOWN:
        case EVENT_ID_MOUSEUP:
        case EVENT_ID_MOUSEMOVE_RELATIVE:
        case EVENT_ID_MOUSEMODE_CHANGED: {
            const EVENT_DATA_MOUSE* d = static_cast<const EVENT_DATA_MOUSE*>(data);
            Trace("%d mode=%u b=%u held=%u flags=%u x=%.5f y=%.5f", id, d->mode, d->button, d->buttonState, d->flags,
                  d->x, d->y);
            if (id == EVENT_ID_MOUSEDOWN && d->button == MOUSE_BUTTON_RIGHT) {
                EventSetMouseMode(MOUSE_MODE_RELATIVE, MOUSE_BUTTON_RIGHT);
            }
            break;
        }
        case EVENT_ID_IME: {
            const EVENT_DATA_IME* d = static_cast<const EVENT_DATA_IME*>(data);
            Trace("27 a=%d m=%d", d->action, d->param2);
            break;
        }
        case EVENT_ID_IDLE: {
            const EVENT_DATA_IDLE* d = static_cast<const EVENT_DATA_IDLE*>(data);
            Trace("5 @%u dt=%.3f", T(), d->elapsedSec);
            break;
        }
        case EVENT_ID_CLOSE: {
            Trace("3 @%u", T());
            int32_t token = INSTANCEID_NO_LOCK;
            IEvtQueuePostMessage(LockCurrentContext(&token), 22, nullptr, 0);
            UnlockContext(token);
            break;
        }
        default: Trace("%d @%u", id, T()); break;
    }
    return 1;
}

int OnInitialize(const void*, void*) {
    Trace("init @%u", T());
    for (EVENTID id = 0; id < EVENTIDS; ++id) {
        EventRegisterEx(id, OnEvent, reinterpret_cast<void*>(static_cast<uintptr_t>(id)), 0.0f);
    }
    EventSetTimer(30, OnTimer, reinterpret_cast<void*>(30));
    EventSetTimer(10, OnTimer, reinterpret_cast<void*>(10));
    EventSetTimer(0, OnTimer, reinterpret_cast<void*>(0));
    EVENTRECT rect = {0.25f, 0.25f, 0.75f, 0.75f};  // pixels: rows 150..450, columns 200..600
    EventSetMouseBoundingRect(&rect);
    EventSetConfirmCloseCallback(RefuseClose, nullptr);
    OsIMEEnable(1);
    return 1;
}

int OnDestroy(const void*, void*) {
    Trace("destroy @%u", T());
    return 1;
}

TEST(EventLoop, OneInteractiveContextRunsItsWholeLifeInOrder) {
    g_batches = {
        {0, [] { OsInputPostEvent(OS_INPUT_KEY_DOWN, KEY_LSHIFT, 0, 0, 0); }},
        {0,
         [] {
             OsInputPostEvent(OS_INPUT_KEY_DOWN, KEY_A, 0, 0, 0);
             OsInputPostEvent(OS_INPUT_CHAR, 'A', 1, 0, 0);
         }},
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_DOWN, MOUSE_BUTTON_LEFT, 400, 300, 0); }},
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_DOWN, MOUSE_BUTTON_RIGHT, 600, 100, 0); }},
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_MOVE_RELATIVE, 0, 5, -3, 0); }},
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_UP, MOUSE_BUTTON_RIGHT, 600, 100, 0); }},
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_UP, MOUSE_BUTTON_LEFT, 400, 300, 0); }},
        {10, [] { IOsIMETextEditing("\xE3\x81\x8B", 0, 1); }},
        {10, [] { IOsIMETextInput("\xE6\x97\xA5"); }},
        // The window lost the mouse with a button down: the engine makes up
        // its release.
        {10, [] { OsInputPostEvent(OS_INPUT_MOUSE_DOWN, MOUSE_BUTTON_LEFT, 400, 300, 0); }},
        {10, [] { OsInputPostEvent(OS_INPUT_CAPTURE_CHANGED, 0, 400, 300, 0); }},
        // A focus change forgets the held modifiers: the next key has none.
        {10,
         [] {
             OsInputPostEvent(OS_INPUT_FOCUS, 0, 0, 0, 0);
             OsInputPostEvent(OS_INPUT_KEY_DOWN, KEY_A, 0, 0, 0);
         }},
        {30, [] { OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0); }},
    };
    g_nextBatch = 0;
    g_trace.clear();
    g_now = kStart;
    static const OSINPUTSOURCE source = {FakePump, FakeMouseMode, FakeWarp, FakeWindowSize, nullptr, nullptr};
    OsInputSetSource(&source);
    EventSetClock(FakeClock);
    EventSetWaitHook(FakeWait);

    // Start-up order: the input method after the engine. Its pending mask is
    // the start-up's to clear (this trace leaves every flag unread).
    EventInitialize(1, 0);
    OsIMEInitialize();
    HEVENTCONTEXT context = EventCreateContextEx(1, OnInitialize, OnDestroy, 1000, 0);
    ASSERT_NE(context, nullptr);
    EventDoMessageLoop();
    OsIMEDestroy();
    EventDestroy();

    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);
    OsIMEEnable(0);

    // The new context is due at once: its first pass, woken by its own
    // attach, is its first due pass (not one an idle period later). Times are
    // ms since the start; the clock wraps at T = 21.
    const std::vector<std::string> expected = {
        "init @0",
        "7 @0",
        "timer0 @0 iv=0.000 t=0",
        "8 key=0 mod=1 t=0 held=1",
        "8 key=65 mod=1 t=0 held=1",
        "1 ch=65 mod=1",
        "6 @0",
        "20 @0",
        "5 @0 dt=0.000",
        "17 @0",
        "timer10 @10 iv=0.010 t=10",
        "11 mode=0 b=1 held=1 flags=0 x=0.50000 y=0.50000",
        "warp 599,151",
        "11 mode=0 b=4 held=5 flags=0 x=0.74875 y=0.74833",
        "os-mode 1",
        "15 mode=1 b=0 held=5 flags=2 x=0.00000 y=0.00000",
        "13 mode=1 b=0 held=5 flags=2 x=5.00000 y=-3.00000",
        "14 mode=1 b=4 held=1 flags=2 x=0.74875 y=0.74833",
        "os-mode 0",
        "15 mode=0 b=0 held=1 flags=0 x=0.00000 y=0.00000",
        "14 mode=0 b=1 held=0 flags=0 x=0.50000 y=0.50000",
        "27 a=1 m=0",
        "27 a=2 m=3",
        "27 a=2 m=4",
        "27 a=6 m=0",
        "11 mode=0 b=1 held=1 flags=0 x=0.50000 y=0.50000",
        "14 mode=0 b=1 held=0 flags=1 x=0.50000 y=0.50000",
        "2 @10",
        "8 key=65 mod=0 t=10 held=1",
        "6 @10",
        "5 @10 dt=0.010",
        "17 @10",
        "timer30 @30 iv=0.030 t=30",
        "confirm",
        "21 @30",
        "3 @30",
        "22 @30",
        "destroy @30",
        "4 @30",
    };
    EXPECT_EQ(g_trace, expected);
    EXPECT_FALSE(g_badWait);
    EXPECT_EQ(g_nextBatch, g_batches.size());
}

// Several contexts on one slot, each named by a letter in the trace.
// A: interactive, idle period 10, a timer at 3 ms and a close at 30 ms;
// B: background with idle period 0, closes itself on its second idle;
// C: closed by A as soon as it is made; D: made while A waits (the wake comes
// before A is due) and closes itself at once; E: made by A's destroy handler
// after the stop, so it never has a pass.
uint32_t g_bIdles = 0;
bool g_wokeEarly = false;

// A traced event of a context; the parameter is its letter and the id.
void* EventTag(char letter, EVENTID id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(letter) << 8 | id); }
int OnSlotEvent(const void*, void* param) {
    const uintptr_t tag = reinterpret_cast<uintptr_t>(param);
    Trace("%c %u @%u", static_cast<char>(tag >> 8), static_cast<unsigned>(tag & 0xFF), T());
    if (tag == reinterpret_cast<uintptr_t>(EventTag('A', EVENT_ID_PAINT)) && T() == 0) {
        ++g_now;  // the first paint takes 1 ms: B, made before it, starts late
    }
    return 1;
}
int OnIdleB(const void* data, void*) {
    Trace("B 5 @%u dt=%.3f", T(), static_cast<const EVENT_DATA_IDLE*>(data)->elapsedSec);
    if (++g_bIdles == 2) {
        EventPostClose();
    }
    return 1;
}
void OnInitLetter(char letter);
void OnDestroyLetter(char letter);

// Initialise and destroy handlers take no parameter, so each context has
// its own pair that names it.
#define SLOT_HANDLERS(L)                   \
    int OnInit##L(const void*, void*) {    \
        OnInitLetter(#L[0]);               \
        return 1;                          \
    }                                      \
    int OnDestroy##L(const void*, void*) { \
        OnDestroyLetter(#L[0]);            \
        return 1;                          \
    }
SLOT_HANDLERS(A)
SLOT_HANDLERS(B)
SLOT_HANDLERS(C)
SLOT_HANDLERS(D)
SLOT_HANDLERS(E)
#undef SLOT_HANDLERS

int OnTimerA(const void*, void* param) {
    const uint32_t which = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
    Trace("A timer%u @%u", which, T());
    if (which == 3) {
        EventPostCloseEx(EventCreateContextEx(0, OnInitC, OnDestroyC, 10, 0));
    } else {
        EventPostClose();
    }
    return 1;
}

void OnInitLetter(char letter) {
    Trace("%c 7 @%u", letter, T());
    switch (letter) {
        case 'A':
            for (EVENTID id : {EVENT_ID_IDLE, EVENT_ID_PAINT, EVENT_ID_CLOSE}) {
                EventRegisterEx(id, OnSlotEvent, EventTag('A', id), 0.0f);
            }
            EventSetTimer(3, OnTimerA, reinterpret_cast<void*>(3));
            EventSetTimer(30, OnTimerA, reinterpret_cast<void*>(30));
            EventCreateContextEx(0, OnInitB, OnDestroyB, 0, 0);
            break;
        case 'B': EventRegisterEx(EVENT_ID_IDLE, OnIdleB, nullptr, 0.0f); break;
        case 'D': EventPostClose(); break;
        default: EventRegisterEx(EVENT_ID_CLOSE, OnSlotEvent, EventTag(letter, EVENT_ID_CLOSE), 0.0f); break;
    }
}
void OnDestroyLetter(char letter) {
    Trace("%c 4 @%u", letter, T());
    if (letter == 'A') {
        EventCreateContextEx(0, OnInitE, OnDestroyE, 10, 0);
    }
}

// Lets time pass, except that the wait that would carry the clock past 20
// stops there and makes D, which wakes the slot before its context is due.
void WaitWithWake(uint32_t ms) {
    if (ms == QINFINITE) {
        g_badWait = true;
        return;
    }
    if (!g_wokeEarly && T() < 20 && T() + ms > 20) {
        g_wokeEarly = true;
        g_now = kStart + 20;
        EventCreateContextEx(0, OnInitD, OnDestroyD, 10, 0);
        return;
    }
    g_now += ms;
}

TEST(EventLoop, ContextsSharingASlotEachKeepTheirOwnLife) {
    g_batches.clear();
    g_nextBatch = 0;
    g_trace.clear();
    g_badWait = false;
    g_bIdles = 0;
    g_wokeEarly = false;
    g_now = kStart;
    static const OSINPUTSOURCE source = {FakePump, nullptr, nullptr, FakeWindowSize, nullptr, nullptr};
    OsInputSetSource(&source);
    EventSetClock(FakeClock);
    EventSetWaitHook(WaitWithWake);
    EventInitialize(1, 0);
    ASSERT_NE(EventCreateContextEx(1, OnInitA, OnDestroyA, 10, 0), nullptr);
    EventDoMessageLoop();
    EventDestroy();
    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);

    const std::vector<std::string> expected = {
        // Every due pass of A has an idle and a paint event, the timer's too.
        "A 7 @0",
        "A 5 @0",
        "A 17 @0",
        // Idle period 0 counts as 1 ms, and the first idle counts from the
        // initialise event; closing a background context leaves the loop
        // running.
        "B 7 @1",
        "B 5 @1 dt=0.000",
        "B 5 @2 dt=0.001",
        "B 4 @2",
        // A is due at its timer (3 ms), before its idle period ends.
        "A timer3 @3",
        "A 5 @3",
        "A 17 @3",
        // Closed before its first pass: initialise, close, destroy.
        "C 7 @3",
        "C 3 @3",
        "C 4 @3",
        // The next idle period: 3 + 10.
        "A 5 @13",
        "A 17 @13",
        // The wake at 20 finds A not due: nothing for A, which stays due at
        // 13 + 10; D is served.
        "D 7 @20",
        "D 4 @20",
        "A 5 @23",
        "A 17 @23",
        // The close from the timer suppresses idle and paint.
        "A timer30 @30",
        "A 3 @30",
        "A 4 @30",
        // E never had a pass: its slot's end still sends initialise first.
        "E 7 @30",
        "E 3 @30",
        "E 4 @30",
    };
    EXPECT_EQ(g_trace, expected);
    EXPECT_TRUE(g_wokeEarly);
    EXPECT_FALSE(g_badWait);
}

// A stop that comes while the loop waits for a due context (another
// thread asks the engine to stop) serves that context no further pass: it is
// closed and destroyed when the slot ends.
int OnInitS(const void*, void*) {
    Trace("S 7 @%u", T());
    for (EVENTID id : {EVENT_ID_IDLE, EVENT_ID_CLOSE, EVENT_ID_DESTROY}) {
        EventRegisterEx(id, OnSlotEvent, EventTag('S', id), 0.0f);
    }
    return 1;
}
void WaitThenStop(uint32_t ms) {
    if (ms == QINFINITE) {
        g_badWait = true;
        return;
    }
    g_now += ms;
    if (T() >= 10) {
        EventInitiateShutdown();
    }
}

TEST(EventLoop, AStopWhileTheLoopWaitsServesNoFurtherPass) {
    g_trace.clear();
    g_badWait = false;
    g_now = kStart;
    static const OSINPUTSOURCE source = {FakePump, nullptr, nullptr, FakeWindowSize, nullptr, nullptr};
    g_batches.clear();
    g_nextBatch = 0;
    OsInputSetSource(&source);
    EventSetClock(FakeClock);
    EventSetWaitHook(WaitThenStop);
    EventInitialize(1, 0);
    ASSERT_NE(EventCreateContextEx(1, OnInitS, nullptr, 10, 0), nullptr);
    EventDoMessageLoop();
    EventDestroy();
    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);

    const std::vector<std::string> expected = {"S 7 @0", "S 5 @0", "S 3 @10", "S 4 @10"};
    EXPECT_EQ(g_trace, expected);
    EXPECT_FALSE(g_badWait);
}

}  // namespace
