// The container templates against the standard library doing the same work:
// looking up string keys in TQHashTable against std::unordered_map, and
// appending records to a reserved TQGrowableArray against std::vector.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"

namespace {

// 10,000 distinct game-style names of mixed case and slash style.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        const char* parts[] = {"Interface", "FrameXML", "world/maps", "Creature", "Textures",
                               "Sound\\Ambience", "character/Human/Male", "Spells", "UI-Panel"};
        std::vector<std::string> out;
        uint32_t seed = 2024;
        for (int i = 0; i < 10000; ++i) {
            std::string k;
            int n = 1 + static_cast<int>(seed % 3);
            for (int p = 0; p < n; ++p) {
                seed = seed * 1103515245u + 12345u;
                k += parts[(seed >> 16) % 9];
                k += (seed & 0x100) ? "\\" : "/";
            }
            k += "Item" + std::to_string(i);
            out.push_back(k);
        }
        return out;
    }();
    return keys;
}

struct NamedNode : TQHashObject<NamedNode, HASHKEY_STRI> {
    uint32_t value;
};

void HashOurs(benchmark::State& state) {
    const auto& keys = Keys();
    TQHashTable<NamedNode, HASHKEY_STRI> table;
    uint32_t i = 0;
    for (const std::string& k : keys) {
        table.New(k.c_str())->value = i++;
    }
    std::vector<const char*> texts;
    for (const std::string& k : keys) {
        texts.push_back(k.c_str());
    }
    for (auto _ : state) {
        uint32_t acc = 0;
        for (const char* t : texts) {
            acc += table.Ptr(t)->value;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    table.Clear();
}

void HashReference(benchmark::State& state) {
    const auto& keys = Keys();
    std::unordered_map<std::string, uint32_t> map;
    uint32_t i = 0;
    for (const std::string& k : keys) {
        map.emplace(k, i++);
    }
    for (auto _ : state) {
        uint32_t acc = 0;
        for (const std::string& k : keys) {
            acc += map.find(k)->second;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// A record of the size the client appends most: an id and a position.
struct Record {
    uint32_t id;
    float x, y, z;
};

constexpr uint32_t kRecords = 1000000;

void AppendOurs(benchmark::State& state) {
    for (auto _ : state) {
        TQGrowableArray<Record> array;
        array.Reserve(kRecords, 0);
        for (uint32_t i = 0; i < kRecords; ++i) {
            Record r = {i, float(i), 1.0f, 2.0f};
            array.Add(1, &r);
        }
        benchmark::DoNotOptimize(array.Ptr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}

void AppendReference(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Record> vector;
        vector.reserve(kRecords);
        for (uint32_t i = 0; i < kRecords; ++i) {
            Record r = {i, float(i), 1.0f, 2.0f};
            vector.push_back(r);
        }
        benchmark::DoNotOptimize(vector.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}

}  // namespace

CLIENT_BENCH_PAIR("base/hash_lookup", 1.0, HashOurs, HashReference);
CLIENT_BENCH_PAIR("base/growable_append", 1.5, AppendOurs, AppendReference);
