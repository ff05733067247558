// Loading a 20,000-record item cache file and freeing it against a plain
// loop that reads the same file, parses the same records into structs with
// std::string fields and frees them. The time of the file read alone is
// printed beside the ratio, and the load's time per record at 5,000 and
// 200,000 records with its growth against the plain parser's, all on the
// process's CPU.

#include <unistd.h>

#include <chrono>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"
#include "dbcache/DBCache.h"

namespace {

constexpr uint32_t kItems = 20000;

const char* const kNames[] = {"Stitched Reedcloth Boots", "Heavy Fenbronze Gauntlet", "Notched Reed Blade",
                              "Tonic of the Heron",       "Reedcloth Bandage",        "Lowmarsh Breastplate",
                              "Staff of the Ferryman",    "Marshguard Champion's Axe"};

// A packed item as the server sends it: one name, a description on every
// fourth item, numbers that vary.
CDataStore& PutItem(CDataStore& msg, uint32_t i) {
    char name[64];
    QStrPrintf(name, sizeof(name), "%s %u", kNames[i % 8], i);
    msg.Put(int32_t(i % 16)).Put(int32_t(i % 5)).PutString(name).PutString("").PutString("").PutString("");
    for (uint32_t k = 0; k < 15 + 20 + 15 + 7 + 3 + 30 + 1; ++k) {
        msg.Put(int32_t((i * 31 + k) % 97));
    }
    msg.PutString(i % 4 == 0 ? "Woven by the reed-cutters of the lower fen." : "");
    for (uint32_t k = 0; k < 9; ++k) {
        msg.Put(int32_t(k));
    }
    return msg;
}

// A folder holding a saved cache of `items` records; one per size, made
// once. The cache's files go where the executable path points.
std::string Folder(uint32_t items) {
    static std::map<uint32_t, std::string> s_folders;
    auto it = s_folders.find(items);
    if (it == s_folders.end()) {
        std::string made = ClientBenchTempFolder("dbcachebench");
        OsSetExePath(made.c_str());
        for (uint32_t i = 0; i < items; ++i) {
            CDataStore reply;
            reply.Put(uint32_t(100 + i));
            PutItem(reply, i).Finalize();
            g_itemDBCache.AddItems(reply, true);
        }
        g_itemDBCache.Save();
        g_itemDBCache.Clear();
        it = s_folders.emplace(items, made).first;
    }
    OsSetExePath(it->second.c_str());
    return it->second;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        bytes.resize(got);
        std::fclose(f);
    }
    return bytes;
}

struct PlainItem {
    int32_t key;
    int32_t numbers[2 + 15 + 20 + 15 + 7 + 3 + 30 + 1 + 9];
    std::string names[4];
    std::string description;
};

// Parses one zero-terminated string at p (bounded by end).
const uint8_t* ParseString(const uint8_t* p, const uint8_t* end, std::string& out) {
    const void* zero = std::memchr(p, 0, size_t(end - p));
    if (zero == nullptr) {
        return end;
    }
    const uint8_t* z = static_cast<const uint8_t*>(zero);
    out.assign(reinterpret_cast<const char*>(p), size_t(z - p));
    return z + 1;
}

// Loads and frees the whole cache; the reference frees its records too.
void LoadAndClear(benchmark::State& state, uint32_t items) {
    Folder(items);
    bool checked = false;
    for (auto _ : state) {
        g_itemDBCache.Load();
        // Counting walks every entry: once is enough.
        if (!checked && g_itemDBCache.Count() != items) {
            state.SkipWithError("the item cache did not load");
        }
        checked = true;
        g_itemDBCache.Clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

void Ours(benchmark::State& state) { LoadAndClear(state, kItems); }

// Parses every record of a cache file into plain structs, then frees them;
// returns how many there were.
size_t ParseRecords(const std::vector<uint8_t>& file) {
    std::vector<PlainItem> items;
    const uint8_t* p = file.data() + 16;
    const uint8_t* end = file.data() + file.size();
    while (end - p >= 8) {
        int32_t key = QLoadI32(p);
        uint32_t length = QLoadU32(p + 4);
        p += 8;
        if (key == 0 || uint32_t(end - p) < length) {
            break;
        }
        const uint8_t* rec = p;
        const uint8_t* recEnd = p + length;
        PlainItem& item = items.emplace_back();
        item.key = key;
        uint32_t n = 0;
        item.numbers[n++] = QLoadI32(rec);
        item.numbers[n++] = QLoadI32(rec + 4);
        rec += 8;
        for (std::string& name : item.names) {
            rec = ParseString(rec, recEnd, name);
        }
        for (uint32_t k = 0; k < 15 + 20 + 15 + 7 + 3 + 30 + 1; ++k, rec += 4) {
            item.numbers[n++] = QLoadI32(rec);
        }
        rec = ParseString(rec, recEnd, item.description);
        for (uint32_t k = 0; k < 9; ++k, rec += 4) {
            item.numbers[n++] = QLoadI32(rec);
        }
        p += length;
    }
    benchmark::DoNotOptimize(items.data());
    return items.size();
}

void Reference(benchmark::State& state) {
    const std::string path = Folder(kItems) + "/ZDB/itemcache.zdb";
    double readSeconds = 0;
    uint64_t reads = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> file = ReadWhole(path);
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++reads;
        size_t parsed = ParseRecords(file);
        if (parsed != kItems) {
            state.SkipWithError("the reference did not parse every record");
        }
        // The records were freed in ParseRecords, the file's bytes here, in
        // the timing.
    }
    static bool s_noted = false;
    if (!s_noted && reads > 0) {
        s_noted = true;
        char text[64];
        QStrPrintf(text, sizeof(text), "%.3f ms per read of the whole file", readSeconds * 1000.0 / double(reads));
        ClientBenchNote("dbcache/LoadItemCache_file_read", text);
    }
}

CLIENT_BENCH_PAIR("dbcache/LoadItemCache", 1.5, Ours, Reference);

// The load's growth from 5,000 to 200,000 records against the plain
// parser's (what the memory alone adds): each turn times ours and the plain
// parser at both sizes on the process's CPU (which side goes first
// alternates), the small size repeated to a span near the large one's; the
// line is the median over the turns of our growth over the plain parser's.
constexpr uint32_t kSizes[2] = {5000, 200000};
constexpr int kRepeats[2] = {20, 1};
constexpr int kScalingTurns = 7;

// CPU seconds per record of `repeats` runs of `work`.
template <typename F>
double PerRecordCpu(uint32_t items, int repeats, F&& work) {
    const double start = ClientBenchSeconds(BenchClock::ProcessCpu);
    for (int i = 0; i < repeats; ++i) {
        work();
    }
    return (ClientBenchSeconds(BenchClock::ProcessCpu) - start) / double(repeats) / double(items);
}

void Scaling(benchmark::State& state) {
    std::string paths[2];
    for (int size = 0; size < 2; ++size) {
        paths[size] = Folder(kSizes[size]) + "/ZDB/itemcache.zdb";
    }
    auto ours = [](int size) {
        Folder(kSizes[size]);  // the cache loads from the folder the executable path names
        g_itemDBCache.Load();
        const bool loaded = g_itemDBCache.Count() == kSizes[size];
        g_itemDBCache.Clear();
        return loaded;
    };
    auto plain = [&](int size) { return ParseRecords(ReadWhole(paths[size])) == kSizes[size]; };
    // Untimed: both at both sizes, checked once.
    for (int size = 0; size < 2; ++size) {
        if (!ours(size) || !plain(size)) {
            state.SkipWithError("a parser did not read every record");
            ClientBenchFailed("dbcache/LoadItemCache_scaling", 1.3, "a parser did not read every record");
            return;
        }
    }
    std::vector<double> growth, perRecord[2][2];
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int t = 0; t < kScalingTurns; ++t, ++turn) {
            double seconds[2][2];  // [side][size]
            for (int k = 0; k < 2; ++k) {
                const int side = int((turn + uint64_t(k)) % 2);
                for (int size = 0; size < 2; ++size) {
                    seconds[side][size] = PerRecordCpu(kSizes[size], kRepeats[size], [&] {
                        benchmark::DoNotOptimize(side == 0 ? ours(size) : plain(size));
                    });
                    perRecord[side][size].push_back(seconds[side][size]);
                }
            }
            if (seconds[0][0] > 0 && seconds[1][0] > 0 && seconds[1][1] > 0) {
                growth.push_back((seconds[0][1] / seconds[0][0]) / (seconds[1][1] / seconds[1][0]));
            }
        }
    }
    char text[160];
    QStrPrintf(text, sizeof(text),
               "%.0f ns per record at 5,000 records, %.0f ns at 200,000; the plain parser %.0f and %.0f ns",
               ClientBenchMedian(perRecord[0][0]) * 1e9, ClientBenchMedian(perRecord[0][1]) * 1e9,
               ClientBenchMedian(perRecord[1][0]) * 1e9, ClientBenchMedian(perRecord[1][1]) * 1e9);
    ClientBenchNote("dbcache/LoadItemCache_per_record", text);
    ClientBenchReport("dbcache/LoadItemCache_scaling", ClientBenchMedian(growth), 1.3);
}

BENCHMARK(Scaling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
