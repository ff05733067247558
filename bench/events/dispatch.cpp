// One dispatch pass over the handlers of an event id with 8 handlers
// registered, as the scheduler makes for each event of a due pass, against
// calling the same 8 functions directly through std::function. Ours keeps
// what makes a dispatch safe: the held-key update, the current-context
// check, and the cursor that lets handlers change the list while it runs.

#include <functional>
#include <vector>

#include "BenchContext.h"
#include "BenchRatio.h"
#include "events/EvtContext.h"
#include "events/Events.h"

namespace {

constexpr int kHandlers = 8;
// Dispatch passes per timed step: a few tens of microseconds, long against
// the clock's own cost and short against another process's time slice.
constexpr int kPassesPerStep = 2000;

int s_sink = 0;

int Handler(const void*, void* param) {
    s_sink += static_cast<int>(reinterpret_cast<intptr_t>(param));
    return 1;
}

// The engine with one current context and the 8 registrations, kept for
// the whole run and torn down at exit, before the engine's own statics.
struct OursSetup {
    OursSetup() {
        context = StartCurrentContext(1, &handle);
        for (intptr_t i = 0; i < kHandlers; ++i) {
            EventRegisterEx(EVENT_ID_POLL, Handler, reinterpret_cast<void*>(i), 0.0f);
        }
    }
    ~OursSetup() {
        PropSelectContext(nullptr);
        EventPostCloseEx(handle);
        EventDoMessageLoop();
        EventDestroy();
    }
    HEVENTCONTEXT handle = nullptr;
    EvtContext* context = nullptr;
};

void Ours(int) {
    static OursSetup s_setup;
    for (int pass = 0; pass < kPassesPerStep; ++pass) {
        IEvtQueueDispatch(s_setup.context, EVENT_ID_POLL, nullptr);
    }
    benchmark::DoNotOptimize(s_sink);
}

void Reference(int) {
    static const std::vector<std::function<int(const void*, void*)>> s_handlers(kHandlers, Handler);
    for (int pass = 0; pass < kPassesPerStep; ++pass) {
        for (int i = 0; i < kHandlers; ++i) {
            if (s_handlers[i](nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(i))) == 0) {
                break;
            }
        }
    }
    benchmark::DoNotOptimize(s_sink);
}

}  // namespace

// The two sides take turns a step of 2,000 passes at a time, each timed on
// the process's CPU, and the ratio is the median over the steps: one long
// run of each side, a few nanoseconds a pass, moved with whatever else the
// machine ran.
CLIENT_BENCH_PAIR_INTERLEAVED("events/dispatch", 2.0, 200, 5, Ours, Reference, BenchClock::ProcessCpu);
