// The container templates against the standard library doing the same work:
// looking up string keys in TQHashTable against std::unordered_map, and
// appending records to a reserved TQGrowableArray against std::vector.
// Beside the limit, the peer a user would otherwise pick for our keys:
// std::unordered_map with a hash and an equality that fold letter case and
// slashes as the table's keys do.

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
        const char* parts[] = {"Interface", "FrameXML",        "world/maps",           "Creature",
                               "Textures",  "Sound\\Ambience", "character/Human/Male", "Spells",
                               "UI-Panel"};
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

// Folds a-z up and '/' to '\\', as the client's path keys do.
inline unsigned char FoldKeyChar(unsigned char c) {
    c = static_cast<unsigned char>(c - ((static_cast<unsigned char>(c - 'a') < 26u) ? 32u : 0u));
    return c == '/' ? static_cast<unsigned char>('\\') : c;
}

// FNV-1a over the folded bytes.
struct FoldingHash {
    size_t operator()(const std::string& key) const {
        uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : key) {
            h = (h ^ FoldKeyChar(c)) * 0x100000001B3ull;
        }
        return static_cast<size_t>(h);
    }
};

struct FoldingEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (FoldKeyChar(static_cast<unsigned char>(a[i])) != FoldKeyChar(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    }
};

void HashPeer(benchmark::State& state) {
    const auto& keys = Keys();
    std::unordered_map<std::string, uint32_t, FoldingHash, FoldingEqual> map;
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

// The limit: no folding, so it does less than the table must; a note only.
CLIENT_BENCH_NOTE_PAIR("base/hash_lookup", HashOurs, HashReference);
CLIENT_BENCH_PAIR("base/hash_lookup_peer", 1.0, HashOurs, HashPeer);
CLIENT_BENCH_PAIR("base/growable_append", 1.5, AppendOurs, AppendReference);
