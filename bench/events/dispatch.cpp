// One scheduler pass of an interactive context with 8 handlers on each event
// id against calling the same handlers directly through std::function. A
// pass dispatches poll, idle and paint, so both sides make 24 handler calls
// per iteration; ours adds what a pass costs: taking the context from its
// slot's queue, selecting its property context, reading the clock, the
// timer and input steps, and putting it back with its next due time.

#include <functional>
#include <vector>

#include "BenchRatio.h"
#include "events/Events.h"

namespace {

constexpr int kHandlers = 8;
constexpr EVENTID kIds[] = {EVENT_ID_POLL, EVENT_ID_IDLE, EVENT_ID_PAINT};

uint32_t          s_now = 0;
int               s_sink = 0;
benchmark::State* s_state = nullptr;

uint32_t Clock() { return s_now; }
void Wait(uint32_t ms) { s_now += ms == 0xFFFFFFFFu ? 0 : ms; }
bool Pump(uint32_t, void*) { return false; }

int Handler(const void*, void* param) {
    s_sink += static_cast<int>(reinterpret_cast<intptr_t>(param));
    return 1;
}

// The benchmark's own step: one iteration per pass, then the context closes.
int Step(const void*, void*) {
    if (!s_state->KeepRunning()) {
        EventPostClose();
    }
    return 1;
}

int Initialize(const void*, void*) {
    for (EVENTID id : kIds) {
        for (intptr_t i = 0; i < kHandlers; ++i) {
            EventRegisterEx(id, Handler, reinterpret_cast<void*>(i), 0.0f);
        }
    }
    EventRegisterEx(EVENT_ID_IDLE, Step, nullptr, -1.0f);
    return 1;
}

void Ours(benchmark::State& state) {
    static const OSINPUTSOURCE source = {Pump, nullptr, nullptr, nullptr, nullptr, nullptr};
    s_state = &state;
    OsInputSetSource(&source);
    EventSetClock(Clock);
    EventSetWaitHook(Wait);
    EventInitialize(1, 0);
    EventCreateContextEx(1, Initialize, nullptr, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);
    benchmark::DoNotOptimize(s_sink);
}

void Reference(benchmark::State& state) {
    std::vector<std::function<int(const void*, void*)>> handlers[3];
    std::vector<void*> params;
    for (auto& list : handlers) {
        for (int i = 0; i < kHandlers; ++i) {
            list.push_back(Handler);
        }
    }
    for (auto _ : state) {
        for (auto& list : handlers) {
            for (int i = 0; i < kHandlers; ++i) {
                if (list[i](nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(i))) == 0) {
                    break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(s_sink);
}

CLIENT_BENCH_PAIR("events/dispatch", 2.0, Ours, Reference);

}  // namespace
