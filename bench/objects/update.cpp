// Applying object updates: one message that creates 1,000 units and one that
// changes ten fields on each of them, and the lookup of an object by GUID
// among 10,000 live objects against a standard hash map of the same GUIDs.
//
// The references do the work of a plain object store: the creation reads
// the same blocks, allocates each record (class, field block, saved
// values), copies the words, builds the same unit class in it, files it in
// a standard hash map and runs each unit's PostInit; the change does what
// every apply of a change message must: it checks the whole message before
// it changes anything (a message from the server that does not hold
// together changes nothing), then looks each object up there, keeps the
// previous values of the watched fields and copies the words, and only
// once the whole message is applied (a handler may read any object the
// message changed) calls, through its registration, the field-change
// handler of every watched field of each block's mask whose value changed.
// The units' displays have records, so neither side writes a console line
// per unit.

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "BenchObjects.h"
#include "BenchRatio.h"
#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint32_t kUnits = 1000;
constexpr uint32_t kLookups = 10000;
constexpr uint32_t kDisplays = 8;
constexpr int32_t kFirstDisplay = 40;
constexpr uint32_t kTime = 1000;

uint64_t UnitGuid(uint32_t i) {
    // An odd multiplier is a bijection on 32 bits: every GUID differs.
    return 0xF130000000000000ull | uint32_t((i + 1) * 0x9E3779B1u);
}

std::vector<objwrite::Field> UnitFields(uint64_t guid, uint32_t i) {
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", 9});
    f.push_back({"OBJECT_FIELD_ENTRY", 300 + i});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    const char* names[] = {"UNIT_FIELD_HEALTH",          "UNIT_FIELD_MAXHEALTH",   "UNIT_FIELD_LEVEL",
                           "UNIT_FIELD_FACTIONTEMPLATE", "UNIT_FIELD_FLAGS",       "UNIT_FIELD_BYTES_0",
                           "UNIT_FIELD_BYTES_1",         "UNIT_NPC_FLAGS",         "UNIT_FIELD_BASEATTACKTIME",
                           "UNIT_FIELD_BOUNDINGRADIUS",  "UNIT_FIELD_COMBATREACH", "UNIT_FIELD_MINDAMAGE",
                           "UNIT_FIELD_MAXDAMAGE"};
    uint32_t v = 10;
    for (const char* n : names) {
        f.push_back({n, v++ + i});
    }
    f.push_back({"UNIT_FIELD_DISPLAYID", uint32_t(kFirstDisplay) + i % kDisplays});
    return f;
}

// Ten changes; `round` moves every value, so each message changes them all.
std::vector<objwrite::Field> Changes(uint32_t round) {
    return {
        {"UNIT_FIELD_HEALTH", 5 + round},   {"UNIT_FIELD_POWER1", 6 + round},   {"UNIT_FIELD_POWER2", 7 + round},
        {"UNIT_FIELD_LEVEL", 8 + round},    {"UNIT_FIELD_FLAGS", 9 + round},    {"UNIT_FIELD_AURA", 10 + round},
        {"UNIT_FIELD_BYTES_1", 11 + round}, {"UNIT_DYNAMIC_FLAGS", 12 + round}, {"UNIT_NPC_FLAGS", 13 + round},
        {"UNIT_FIELD_STAT0", 14 + round},
    };
}

// The fields both sides watch with a handler.
constexpr uint32_t kWatched[] = {UNIT_FIELD_HEALTH, UNIT_FIELD_LEVEL, UNIT_FIELD_FLAGS};

std::vector<uint8_t> CreateMessage(uint32_t units = kUnits) {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < units; ++i) {
        objwrite::Movement m;
        m.x = float(i);
        w.Create(3, UnitGuid(i), m, UnitFields(UnitGuid(i), i));
    }
    return w.Update();
}

std::vector<uint8_t> ChangeMessage(uint32_t round, uint32_t units = kUnits) {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < units; ++i) {
        w.Values(3, UnitGuid(i), Changes(round));
    }
    return w.Update();
}

// Display records for the units' display ids; their model data names no
// file (the models' own cost is the model benchmarks').
void LoadDisplays() {
    static bool once = [] {
        CreatureModelDataRec model{};
        model.m_ID = 1;
        model.m_ModelName = "";
        DBCReloadTable(g_creatureModelDataDB, {model});
        std::vector<CreatureDisplayInfoRec> displays;
        for (uint32_t d = 0; d < kDisplays; ++d) {
            CreatureDisplayInfoRec r{};
            r.m_ID = kFirstDisplay + int32_t(d);
            r.m_ModelID = 1;
            r.m_SizeClass = -1;
            r.m_CreatureModelAlpha = 255;
            displays.push_back(r);
        }
        DBCReloadTable(g_creatureDisplayInfoDB, displays);
        return true;
    }();
    (void)once;
}

uint32_t s_handled = 0;

int CountChange(uint64_t, uint32_t, uint32_t, const void*, void*) {
    ++s_handled;
    return 1;
}

struct Manager : BenchObjectManager {
    Manager() : BenchObjectManager("bench_move.txt") {
        LoadDisplays();
        for (uint32_t field : kWatched) {
            ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * field, 4, CountChange, nullptr, HANDLER_PRIORITY_LOW);
        }
    }
    ~Manager() {
        for (uint32_t field : kWatched) {
            ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * field, CountChange, nullptr);
        }
    }
};

constexpr uint32_t Align8(uint32_t n) { return (n + 7u) & ~7u; }

// The plain object store of the references.
struct Plain {
    struct Record {
        CGUnit_C* unit;
        uint32_t* fields;
        uint32_t* saved;
    };
    std::unordered_map<uint64_t, Record> objects;
    std::vector<std::pair<CGUnit_C*, CClientObjCreate>> created;
    const uint32_t fieldCount = ObjectFieldCount(ObjectTypeMask(ID_UNIT), false);
    const uint32_t savedCount = ObjectSavedCount(ID_UNIT, false);
    const uint32_t recordSize = Align8(sizeof(CGUnit_C)) + Align8(4 * (fieldCount + savedCount));

    ~Plain() { Clear(); }

    void Clear() {
        for (auto& [guid, r] : objects) {
            r.unit->~CGUnit_C();
            ::operator delete(static_cast<void*>(r.unit));
        }
        objects.clear();
        created.clear();
    }

    static uint32_t U32(const uint8_t*& p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    static uint64_t U64(const uint8_t*& p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    }

    // Copies a values part into a field block: every set bit one word.
    static void Copy(const uint8_t*& p, uint32_t* block, uint32_t count) {
        uint8_t words = *p++;
        uint32_t mask[27];
        std::memcpy(mask, p, 4 * size_t(words));
        p += 4 * words;
        for (uint32_t w = 0; w < words; ++w) {
            for (uint32_t bits = mask[w]; bits != 0; bits &= bits - 1) {
                uint32_t j = 32 * w + uint32_t(__builtin_ctz(bits));
                uint32_t v = U32(p);
                if (j < count) {
                    block[j] = v;
                }
            }
        }
    }

    void Create(const std::vector<uint8_t>& m) {
        const uint8_t* p = m.data();
        const uint8_t* end = p + m.size();
        uint32_t count = U32(p);
        ++p;
        for (uint32_t i = 0; i < count; ++i) {
            ++p;  // the block type: a create
            uint64_t guid = U64(p);
            ++p;  // the type id: a unit
            CClientObjCreate create;
            CDataStore view(p, uint32_t(end - p));
            view >> create.move;
            p += view.Tell();
            create.flags = U32(p);
            create.unused1 = U32(p);
            create.unused2 = U32(p);
            create.attackTarget = U64(p);
            uint8_t* record = static_cast<uint8_t*>(::operator new(recordSize));
            CGObjectStorage storage;
            storage.typeId = ID_UNIT;
            storage.guid = guid;
            storage.fields = reinterpret_cast<uint32_t*>(record + Align8(sizeof(CGUnit_C)));
            storage.saved = storage.fields + fieldCount;
            std::memset(storage.fields, 0, 4 * size_t(fieldCount));
            Copy(p, storage.fields, fieldCount);
            std::memcpy(storage.saved, storage.fields, 4 * size_t(savedCount));
            CGUnit_C* unit = new (record) CGUnit_C(kTime, &create, storage);
            objects.emplace(guid, Record{unit, storage.fields, storage.saved});
            created.emplace_back(unit, create);
        }
        for (auto& [unit, create] : created) {
            unit->PostInit(kTime, create);
        }
    }

    // The registered field-change handlers: a word of the field block, its
    // saved slot, and the handler with its parameter.
    struct Watch {
        uint32_t word;
        uint32_t slot;
        MIRRORHANDLER handler;
        void* param;
    };
    std::vector<Watch> watches;
    // Per values block of the message being applied: its object and mask.
    struct Applied {
        uint64_t guid;
        Record* record;
        const uint8_t* mask;
    };
    std::vector<Applied> applied;

    void AddWatch(uint32_t field, MIRRORHANDLER handler) {
        const uint32_t word = BlockStartWord(ID_UNIT) + field;
        watches.push_back({word, GetSavedDataOffset(ID_UNIT, 4 * word) / 4, handler, nullptr});
    }

    // Set bits of a mask word, inline (the library's count is a call on the
    // baseline processor the build targets).
    static uint32_t Bits(uint32_t v) {
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
    }

    // The whole-message check: every block of the message within its bytes.
    static bool Check(const std::vector<uint8_t>& m) {
        const uint8_t* p = m.data();
        const uint8_t* end = p + m.size();
        if (end - p < 5) {
            return false;
        }
        uint32_t count = U32(p);
        ++p;
        for (uint32_t i = 0; i < count; ++i) {
            if (end - p < 10 || *p != 0) {
                return false;  // cut off, or not a values block
            }
            p += 9;
            uint32_t words = *p++;
            if (words > 27 || size_t(end - p) < 4 * size_t(words)) {
                return false;
            }
            uint32_t bits = 0;
            for (uint32_t w = 0; w < words; ++w) {
                bits += Bits(U32(p));
            }
            if (size_t(end - p) < 4 * size_t(bits)) {
                return false;
            }
            p += 4 * size_t(bits);
        }
        return true;
    }

    void Change(const std::vector<uint8_t>& m) {
        if (!Check(m)) {
            return;
        }
        const uint8_t* p = m.data();
        uint32_t count = U32(p);
        ++p;
        applied.clear();
        for (uint32_t i = 0; i < count; ++i) {
            ++p;
            uint64_t guid = U64(p);
            auto it = objects.find(guid);
            if (it == objects.end()) {
                Copy(p, nullptr, 0);
                continue;
            }
            Record& r = it->second;
            for (const Watch& w : watches) {
                r.saved[w.slot] = r.fields[w.word];
            }
            applied.push_back({guid, &r, p});
            Copy(p, r.fields, fieldCount);
        }
        for (const Applied& a : applied) {
            const uint32_t words = *a.mask;
            for (const Watch& w : watches) {
                if (w.word / 32 < words && (QLoadU32(a.mask + 1 + 4 * (w.word / 32)) >> (w.word % 32) & 1u) &&
                    a.record->fields[w.word] != a.record->saved[w.slot]) {
                    w.handler(a.guid, 4 * (w.word - BlockStartWord(ID_UNIT)), 4, &a.record->saved[w.slot], w.param);
                }
            }
        }
    }
};

const std::vector<uint8_t>& Creates() {
    static const std::vector<uint8_t> m = CreateMessage();
    return m;
}
const std::vector<uint8_t>& ChangeRound(uint32_t round) {
    static const std::vector<uint8_t> m[2] = {ChangeMessage(0), ChangeMessage(1)};
    return m[round & 1];
}

void CreateOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Manager* manager = new Manager;
        state.ResumeTiming();
        manager->Apply(Creates(), kTime);
        state.PauseTiming();
        delete manager;
        state.ResumeTiming();
    }
}

// `passes` messages that each create the objects of `m` in a new manager.
void CreateObjects(benchmark::State& state, const std::vector<uint8_t>& m, uint32_t count, uint32_t passes) {
    for (auto _ : state) {
        for (uint32_t pass = 0; pass < passes; ++pass) {
            state.PauseTiming();
            Manager* manager = new Manager;
            state.ResumeTiming();
            manager->Apply(m, kTime);
            state.PauseTiming();
            bool made = ClntObjMgrActiveCount() == count;
            delete manager;
            state.ResumeTiming();
            if (!made) {
                state.SkipWithError("the objects were not made");
                return;
            }
        }
    }
}

void CreateReference(benchmark::State& state) {
    Manager manager;  // the same objects layer, current, with no objects of its own
    Plain plain;
    for (auto _ : state) {
        plain.Create(Creates());
        state.PauseTiming();
        plain.Clear();
        state.ResumeTiming();
    }
}

void ChangeOurs(benchmark::State& state) {
    Manager manager;
    manager.Apply(Creates(), kTime);
    ChangeRound(0);  // both messages made before the timing starts
    uint32_t round = 0;
    s_handled = 0;
    for (auto _ : state) {
        manager.Apply(ChangeRound(round++), kTime);
    }
    if (s_handled != round * kUnits * std::size(kWatched)) {
        state.SkipWithError("the handlers missed changes");
    }
}

void ChangeReference(benchmark::State& state) {
    Manager manager;
    Plain plain;
    for (uint32_t field : kWatched) {
        plain.AddWatch(field, CountChange);
    }
    plain.applied.reserve(kUnits);
    plain.Create(Creates());
    ChangeRound(0);
    uint32_t round = 0;
    s_handled = 0;
    for (auto _ : state) {
        plain.Change(ChangeRound(round++));
    }
    if (s_handled != round * kUnits * std::size(kWatched)) {
        state.SkipWithError("the handlers missed changes");
    }
}

// `passes` changes of ten fields of each of `count` units per iteration.
void ChangeObjects(benchmark::State& state, uint32_t count, uint32_t passes) {
    Manager manager;
    manager.Apply(CreateMessage(count), kTime);
    if (ClntObjMgrActiveCount() != count) {
        state.SkipWithError("the units were not made");
        return;
    }
    const std::vector<uint8_t> rounds[2] = {ChangeMessage(0, count), ChangeMessage(1, count)};
    uint32_t round = 0;
    s_handled = 0;
    for (auto _ : state) {
        for (uint32_t pass = 0; pass < passes; ++pass) {
            manager.Apply(rounds[round++ & 1], kTime);
        }
    }
    if (s_handled != uint64_t(round) * count * std::size(kWatched)) {
        state.SkipWithError("the handlers missed changes");
    }
}

// Lookups of every live GUID among `count` in a shuffled order (7919 is a
// prime, so the step visits every one).
std::vector<uint64_t> LookupOrder(uint32_t count) {
    std::vector<uint64_t> guids;
    for (uint32_t i = 0; i < count; ++i) {
        guids.push_back(UnitGuid(uint32_t((uint64_t(i) * 7919u) % count)));
    }
    return guids;
}

// Makes `count` bare items in the manager; false when they were not made.
bool MakeItems(Manager& manager, uint32_t count) {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < count; ++i) {
        w.Create(ID_ITEM, UnitGuid(i), objwrite::Movement{}, {});
    }
    manager.Apply(w.Update());
    return ClntObjMgrActiveCount() == count;
}

// `passes` lookups of each of `count` live objects per iteration.
void LookupObjects(benchmark::State& state, uint32_t count, uint32_t passes) {
    Manager manager;
    if (!MakeItems(manager, count)) {
        state.SkipWithError("the objects were not made");
        return;
    }
    std::vector<uint64_t> order = LookupOrder(count);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint32_t pass = 0; pass < passes; ++pass) {
            for (uint64_t g : order) {
                sum += reinterpret_cast<uintptr_t>(ClntObjMgrObjectPtr(g, __FILE__, __LINE__));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void LookupOurs(benchmark::State& state) { LookupObjects(state, kLookups, 1); }

void LookupReference(benchmark::State& state) {
    std::unordered_map<uint64_t, void*> map;
    static char objects[kLookups];
    for (uint32_t i = 0; i < kLookups; ++i) {
        map[UnitGuid(i)] = &objects[i];
    }
    std::vector<uint64_t> order = LookupOrder(kLookups);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint64_t g : order) {
            auto it = map.find(g);
            sum += reinterpret_cast<uintptr_t>(it != map.end() ? it->second : nullptr);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// A standard hash map of the first `count` GUIDs, each to an object of its own.
std::unordered_map<uint64_t, void*> PeerMap(uint32_t count, std::vector<char>* objects) {
    std::unordered_map<uint64_t, void*> map;
    objects->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        map[UnitGuid(i)] = &(*objects)[i];
    }
    return map;
}

// Seconds of process CPU for `passes` lookups of every GUID of `order`
// through `find`, after untimed warming passes. Both sides of the growth
// warm the same way: a table just made, or last read before another's
// turn, is still coming into the caches for the first passes (ours'
// 100,000 took 1.7, 1.2, 0.9 and 0.7 ms in its first four), and a world's
// lookups run on a table in steady use.
template <class Find>
double TimeLookups(const std::vector<uint64_t>& order, uint32_t passes, Find find) {
    constexpr uint32_t kWarmPasses = 4;
    uintptr_t sum = 0;
    double start = 0.0;
    for (uint32_t pass = 0; pass < kWarmPasses + passes; ++pass) {
        if (pass == kWarmPasses) {
            start = ClientBenchSeconds(BenchClock::ProcessCpu);
        }
        for (uint64_t g : order) {
            sum += reinterpret_cast<uintptr_t>(find(g));
        }
    }
    benchmark::DoNotOptimize(sum);
    return ClientBenchSeconds(BenchClock::ProcessCpu) - start;
}

// The standard map's lookups of `order`, in a map of its GUIDs made anew
// as ours is: where a table's nodes land in memory moves its lookups past
// the caches, and a map made once would carry one layout into every turn.
double TimePeerLookups(const std::vector<uint64_t>& order, uint32_t passes) {
    std::vector<char> objects;
    const auto map = PeerMap(uint32_t(order.size()), &objects);
    return TimeLookups(order, passes, [&map](uint64_t g) {
        auto it = map.find(g);
        return it != map.end() ? it->second : nullptr;
    });
}

// Ours through the guarded lookup, of every one of `count` live objects; -1
// when the objects were not made.
double TimeOurLookups(uint32_t count, uint32_t passes) {
    Manager manager;
    if (!MakeItems(manager, count)) {
        return -1.0;
    }
    return TimeLookups(LookupOrder(count), passes,
                       [](uint64_t g) { return ClntObjMgrObjectPtr(g, __FILE__, __LINE__); });
}

// The growth of a lookup's cost from 10,000 to 100,000 live objects, ours
// over a standard hash map's on the same GUIDs in the same order, each
// growth the time of passes of 100,000 lookups among 100,000 over that of
// ten times as many passes of 10,000 among 10,000, each timed after the
// same warming passes. Past the caches every hash table slows, so the
// judged figure is how much more ours slows than the peer's. Each turn
// makes both sides' tables anew and times all four spans on process CPU,
// ours and the peer's in alternating order; the line is the median over
// the turns. The standard map was made once for every turn, so one layout
// of its nodes held for a whole run (its 100,000 took 7.2 ms in every turn
// of one run and 8.6 ms in every turn of the next) and the median moved
// with it. Each span is five passes of 100,000 or fifty of 10,000: one
// pass of ours, a third of a millisecond, was short against what another
// process's use of the shared cache takes from it.
void LookupGrowthTurns(benchmark::State& state) {
    constexpr int kTurns = 9;
    constexpr uint32_t kBigPasses = 5, kSmallPasses = 10 * kBigPasses;
    const std::vector<uint64_t> bigOrder = LookupOrder(10 * kLookups), smallOrder = LookupOrder(kLookups);
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            double ours[2] = {0, 0}, peer[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                if ((turn + k) % 2 == 0) {
                    ours[0] = TimeOurLookups(10 * kLookups, kBigPasses);
                    ours[1] = TimeOurLookups(kLookups, kSmallPasses);
                } else {
                    peer[0] = TimePeerLookups(bigOrder, kBigPasses);
                    peer[1] = TimePeerLookups(smallOrder, kSmallPasses);
                }
            }
            if (ours[0] < 0 || ours[1] < 0) {
                state.SkipWithError("the objects were not made");
                ClientBenchFailed("objects/lookup_scaling", 1.0, "the objects were not made");
                return;
            }
            if (ours[1] > 0 && peer[0] > 0 && peer[1] > 0) {
                ratios.push_back((ours[0] / ours[1]) / (peer[0] / peer[1]));
            }
        }
    }
    ClientBenchReport("objects/lookup_scaling", ClientBenchMedian(ratios), 1.0);
}

CLIENT_BENCH_PAIR("objects/create_1000_units", 2.0, CreateOurs, CreateReference);
// Our creation of 100,000 units over ten times our creation of 10,000: per
// iteration each side makes 100,000 units (the fields, movement and display
// of a unit entering the world) with their PostInit, in one message to a
// new, empty manager or in ten messages of 10,000 to one new manager each;
// making and destroying the managers is not timed.
CLIENT_BENCH_PAIR_MEDIAN(
    "objects/create_scaling", 1.2, 5,
    [](benchmark::State& s) {
        static const std::vector<uint8_t> m = CreateMessage(100 * kUnits);
        CreateObjects(s, m, 100 * kUnits, 1);
    },
    [](benchmark::State& s) {
        static const std::vector<uint8_t> m = CreateMessage(10 * kUnits);
        CreateObjects(s, m, 10 * kUnits, 10);
    });
// The two sides take turns, five times each, and the medians are compared:
// one run of each moved the ratio by half on a loaded machine.
CLIENT_BENCH_PAIR_MEDIAN("objects/change_ten_fields_1000_units", 2.0, 5, ChangeOurs, ChangeReference);
// Our change of ten fields on 100,000 units over ten times our change on
// 10,000: both sides apply a million values blocks of the same ten fields,
// every value new, with the same three watched fields calling a handler
// each (one message of 100,000 blocks, or ten of 10,000).
CLIENT_BENCH_PAIR_MEDIAN(
    "objects/change_fields_scaling", 1.2, 5, [](benchmark::State& s) { ChangeObjects(s, 100 * kUnits, 1); },
    [](benchmark::State& s) { ChangeObjects(s, 10 * kUnits, 10); });
// The two sides take turns, five times each, and the medians are compared;
// each side's work is what it was: ten thousand lookups of live GUIDs in the
// same shuffled order, ours through the guarded lookup, the reference in a
// standard hash map.
CLIENT_BENCH_PAIR_MEDIAN("objects/lookup_10000", 1.0, 5, LookupOurs, LookupReference);
BENCHMARK(LookupGrowthTurns)->Name("objects/lookup_scaling/turns")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
