// 10,000 timers set with scattered delays and fired in due order, against
// std::priority_queue doing the same: pushing (due time, id) pairs and
// popping them in order, calling the handler for each.

#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "BenchContext.h"
#include "BenchRatio.h"
#include "events/EvtContext.h"
#include "events/Events.h"

namespace {

constexpr uint32_t kTimers = 10000;

uint32_t s_now = 0xFFFF0000u;  // the run crosses the 32-bit wrap
uint32_t s_fired = 0;

uint32_t Clock() { return s_now; }

const std::vector<uint32_t>& Delays() {
    static const std::vector<uint32_t> delays = [] {
        std::vector<uint32_t> out;
        uint32_t seed = 7;
        for (uint32_t i = 0; i < kTimers; ++i) {
            seed = seed * 1103515245u + 12345u;
            out.push_back((seed >> 8) % 100000u);
        }
        return out;
    }();
    return delays;
}

int Fire(const void*, void*) {
    ++s_fired;
    return 1;
}

void Ours(benchmark::State& state) {
    EventSetClock(Clock);
    HEVENTCONTEXT handle = nullptr;
    EvtContext* context = StartCurrentContext(0, &handle);
    const std::vector<uint32_t>& delays = Delays();
    for (auto _ : state) {
        for (uint32_t delay : delays) {
            IEvtTimerSet(context, delay, Fire, nullptr, nullptr, 0, nullptr);
        }
        s_now += 100000;
        IEvtTimerDispatch(context);
    }
    benchmark::DoNotOptimize(s_fired);
    // The context is not interactive, so the loop needs a stop of its own.
    PropSelectContext(nullptr);
    EventPostCloseEx(handle);
    EventInitiateShutdown();
    EventDoMessageLoop();
    EventDestroy();
    EventSetClock(nullptr);
}

void Reference(benchmark::State& state) {
    using Entry = std::pair<uint32_t, uint32_t>;  // due time, id
    auto later = [](const Entry& a, const Entry& b) { return static_cast<int32_t>(a.first - b.first) > 0; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
    const std::vector<uint32_t>& delays = Delays();
    uint32_t now = 0xFFFF0000u;
    for (auto _ : state) {
        uint32_t id = 0;
        for (uint32_t delay : delays) {
            queue.push({now + delay, ++id});
        }
        now += 100000;
        while (!queue.empty() && static_cast<int32_t>(queue.top().first - now) <= 0) {
            queue.pop();
            Fire(nullptr, nullptr);
        }
    }
    benchmark::DoNotOptimize(s_fired);
}

CLIENT_BENCH_PAIR("events/timers", 2.0, Ours, Reference);

}  // namespace
