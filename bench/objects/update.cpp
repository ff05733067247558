// Applying object updates: one message that creates 1,000 units and one that
// changes ten fields on each of them, against a plain loop that reads the
// same masks and copies the same words into preallocated blocks; and the
// lookup of an object by GUID among 10,000 live objects against a standard
// hash map of the same GUIDs.

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "BenchObjects.h"
#include "BenchRatio.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint32_t kUnits = 1000;
constexpr uint32_t kLookups = 10000;

uint64_t UnitGuid(uint32_t i) {
    // An odd multiplier is a bijection on 32 bits: every GUID differs.
    return 0xF130000000000000ull | uint32_t((i + 1) * 0x9E3779B1u);
}

std::vector<objwrite::Field> UnitFields(uint64_t guid, uint32_t i) {
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", 9});
    f.push_back({"OBJECT_FIELD_ENTRY", 300 + i});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    const char* names[] = {"UNIT_FIELD_HEALTH", "UNIT_FIELD_MAXHEALTH", "UNIT_FIELD_LEVEL",
                           "UNIT_FIELD_FACTIONTEMPLATE", "UNIT_FIELD_DISPLAYID", "UNIT_FIELD_FLAGS",
                           "UNIT_FIELD_BYTES_0", "UNIT_FIELD_BYTES_1", "UNIT_NPC_FLAGS",
                           "UNIT_FIELD_BASEATTACKTIME", "UNIT_FIELD_BOUNDINGRADIUS", "UNIT_FIELD_COMBATREACH",
                           "UNIT_FIELD_MINDAMAGE", "UNIT_FIELD_MAXDAMAGE"};
    uint32_t v = 10;
    for (const char* n : names) {
        f.push_back({n, v++ + i});
    }
    return f;
}

const std::vector<objwrite::Field> kChanges = {
    {"UNIT_FIELD_HEALTH", 5},  {"UNIT_FIELD_POWER1", 6},  {"UNIT_FIELD_POWER2", 7},
    {"UNIT_FIELD_LEVEL", 8},   {"UNIT_FIELD_FLAGS", 9},   {"UNIT_FIELD_AURA", 10},
    {"UNIT_FIELD_BYTES_1", 11}, {"UNIT_DYNAMIC_FLAGS", 12}, {"UNIT_NPC_FLAGS", 13},
    {"UNIT_FIELD_STAT0", 14},
};

std::vector<uint8_t> CreateMessage() {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < kUnits; ++i) {
        objwrite::Movement m;
        m.x = float(i);
        w.Create(3, UnitGuid(i), m, UnitFields(UnitGuid(i), i));
    }
    return w.Update();
}

std::vector<uint8_t> ChangeMessage() {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < kUnits; ++i) {
        w.Values(3, UnitGuid(i), kChanges);
    }
    return w.Update();
}

struct Manager : BenchObjectManager {
    Manager() : BenchObjectManager("bench_move.txt") {}
};

// The reference: the same masks read and the same words copied into
// preallocated blocks, one per object in message order; the movement
// record skipped by its fixed length.
struct Plain {
    std::vector<uint32_t> blocks = std::vector<uint32_t>(size_t(kUnits) * 164);

    void Apply(const std::vector<uint8_t>& m) {
        const uint8_t* p = m.data();
        uint32_t count;
        std::memcpy(&count, p, 4);
        p += 5;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t type = *p++;
            p += 8;
            if (type == 2) {
                p += 1 + 48 + 20;
            }
            uint8_t words = *p++;
            uint32_t mask[27];
            std::memcpy(mask, p, 4 * size_t(words));
            p += 4 * words;
            uint32_t* block = &blocks[size_t(i) * 164];
            for (uint32_t w = 0; w < words; ++w) {
                for (uint32_t bits = mask[w]; bits != 0; bits &= bits - 1) {
                    uint32_t j = 32 * w + uint32_t(__builtin_ctz(bits));
                    std::memcpy(&block[j < 164 ? j : 0], p, 4);
                    p += 4;
                }
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
};

const std::vector<uint8_t>& Creates() {
    static const std::vector<uint8_t> m = CreateMessage();
    return m;
}
const std::vector<uint8_t>& Changes() {
    static const std::vector<uint8_t> m = ChangeMessage();
    return m;
}

void CreateOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Manager* manager = new Manager;
        state.ResumeTiming();
        manager->Apply(Creates());
        state.PauseTiming();
        delete manager;
        state.ResumeTiming();
    }
}

void CreateReference(benchmark::State& state) {
    Plain plain;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(plain.blocks.begin(), plain.blocks.end(), 0u);
        state.ResumeTiming();
        plain.Apply(Creates());
    }
}

void ChangeOurs(benchmark::State& state) {
    Manager manager;
    manager.Apply(Creates());
    for (auto _ : state) {
        manager.Apply(Changes());
    }
}

void ChangeReference(benchmark::State& state) {
    Plain plain;
    plain.Apply(Creates());
    for (auto _ : state) {
        plain.Apply(Changes());
    }
}

// Lookups of every live GUID in a shuffled order.
std::vector<uint64_t> LookupOrder() {
    std::vector<uint64_t> guids;
    for (uint32_t i = 0; i < kLookups; ++i) {
        guids.push_back(UnitGuid((i * 7919u) % kLookups));
    }
    return guids;
}

void LookupOurs(benchmark::State& state) {
    Manager manager;
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < kLookups; ++i) {
        w.Create(1, UnitGuid(i), objwrite::Movement{}, {});
    }
    manager.Apply(w.Update());
    std::vector<uint64_t> order = LookupOrder();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint64_t g : order) {
            sum += reinterpret_cast<uintptr_t>(ClntObjMgrObjectPtr(g, __FILE__, __LINE__));
        }
        benchmark::DoNotOptimize(sum);
    }
}

void LookupReference(benchmark::State& state) {
    std::unordered_map<uint64_t, void*> map;
    static char objects[kLookups];
    for (uint32_t i = 0; i < kLookups; ++i) {
        map[UnitGuid(i)] = &objects[i];
    }
    std::vector<uint64_t> order = LookupOrder();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint64_t g : order) {
            auto it = map.find(g);
            sum += reinterpret_cast<uintptr_t>(it != map.end() ? it->second : nullptr);
        }
        benchmark::DoNotOptimize(sum);
    }
}

CLIENT_BENCH_PAIR("objects/create_1000_units", 2.0, CreateOurs, CreateReference);
CLIENT_BENCH_PAIR("objects/change_ten_fields_1000_units", 2.0, ChangeOurs, ChangeReference);
CLIENT_BENCH_PAIR("objects/lookup_10000", 1.0, LookupOurs, LookupReference);

}  // namespace
