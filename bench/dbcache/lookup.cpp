// GetRecord hits of the item cache against std::unordered_map lookups of the
// same ids in the same order: 200,000 cached items, the id order shuffled.

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "dbcache/DBCache.h"

namespace {

// Both sides walk one shuffled id list and sum a field through the record pointers, so they differ
// only in how an id becomes a pointer. Data() fills the global cache, the map and the list once,
// for whichever side runs first.
constexpr uint32_t kItems = 200000;

struct Set {
    std::vector<int32_t> order;
    std::unordered_map<int32_t, const ItemStats_C*> map;
};

const Set& Data() {
    static const Set set = [] {
        Set s;
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < kItems; ++i) {
            // Each i draws from its own block of seven, 1 to 7 for i = 0 and 8 to 14 for i = 1, so
            // ids never repeat but leave uneven gaps.
            int32_t id = int32_t(1 + i * 7 + (rng() % 7));
            ItemStats_C item{};
            item.m_classID = int32_t(i);
            g_itemDBCache.AddItem(std::move(item), id);
            s.order.push_back(id);
        }
        // Pointers are taken after the last AddItem, so no insertion here follows them.
        for (int32_t id : s.order) {
            s.map.emplace(id, g_itemDBCache.GetRecord(id));
        }
        std::shuffle(s.order.begin(), s.order.end(), rng);
        return s;
    }();
    return set;
}

void Ours(benchmark::State& state) {
    const Set& s = Data();
    for (auto _ : state) {
        // The class ids sum to 19,999,900,000, too large for 32 bits.
        int64_t sum = 0;
        for (int32_t id : s.order) {
            sum += g_itemDBCache.GetRecord(id)->m_classID;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void Reference(benchmark::State& state) {
    const Set& s = Data();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t id : s.order) {
            // Dereferenced unchecked: every id in the order was also put in the map.
            sum += s.map.find(id)->second->m_classID;
        }
        benchmark::DoNotOptimize(sum);
    }
}

CLIENT_BENCH_PAIR("dbcache/GetRecord", 1.5, Ours, Reference);

}  // namespace
