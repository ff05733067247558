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

int s_sink = 0;

int Handler(const void*, void* param) {
    s_sink += static_cast<int>(reinterpret_cast<intptr_t>(param));
    return 1;
}

void Ours(benchmark::State& state) {
    HEVENTCONTEXT handle = nullptr;
    EvtContext* context = StartCurrentContext(1, &handle);
    for (intptr_t i = 0; i < kHandlers; ++i) {
        EventRegisterEx(EVENT_ID_POLL, Handler, reinterpret_cast<void*>(i), 0.0f);
    }
    for (auto _ : state) {
        IEvtQueueDispatch(context, EVENT_ID_POLL, nullptr);
    }
    benchmark::DoNotOptimize(s_sink);
    PropSelectContext(nullptr);
    EventPostCloseEx(handle);
    EventDoMessageLoop();
    EventDestroy();
}

void Reference(benchmark::State& state) {
    std::vector<std::function<int(const void*, void*)>> handlers;
    for (int i = 0; i < kHandlers; ++i) {
        handlers.push_back(Handler);
    }
    for (auto _ : state) {
        for (int i = 0; i < kHandlers; ++i) {
            if (handlers[i](nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(i))) == 0) {
                break;
            }
        }
    }
    benchmark::DoNotOptimize(s_sink);
}

CLIENT_BENCH_PAIR("events/dispatch", 2.0, Ours, Reference);

}  // namespace
