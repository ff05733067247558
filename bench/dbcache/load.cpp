// Loading a 20,000-record item cache file against a plain loop that reads
// the same file and parses the same records into structs with std::string
// fields. The time of the file read alone is printed beside the ratio.

#include <unistd.h>

#include <chrono>
#include <filesystem>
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
                              "Tonic of the Heron", "Reedcloth Bandage", "Lowmarsh Breastplate",
                              "Staff of the Ferryman", "Marshguard Champion's Axe"};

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

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/dbcachebenchXXXXXX";
        std::string made = mkdtemp(pattern);
        OsSetExePath(made.c_str());
        for (uint32_t i = 0; i < kItems; ++i) {
            CDataStore reply;
            reply.Put(uint32_t(100 + i));
            PutItem(reply, i).Finalize();
            g_itemDBCache.AddItems(reply, true);
        }
        g_itemDBCache.Save();
        g_itemDBCache.Clear();
        static char s_made[64];
        QStrCopy(s_made, made.c_str(), sizeof(s_made));
        std::atexit([] { std::filesystem::remove_all(s_made); });
        return made;
    }();
    return folder;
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
    int32_t     key;
    int32_t     numbers[2 + 15 + 20 + 15 + 7 + 3 + 30 + 1 + 9];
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

void Ours(benchmark::State& state) {
    Folder();
    for (auto _ : state) {
        g_itemDBCache.Load();
        state.PauseTiming();
        if (g_itemDBCache.Count() != kItems) {
            state.SkipWithError("the item cache did not load");
        }
        g_itemDBCache.Clear();
        state.ResumeTiming();
    }
}

void Reference(benchmark::State& state) {
    const std::string path = Folder() + "/ZDB/itemcache.zdb";
    double readSeconds = 0;
    uint64_t reads = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> file = ReadWhole(path);
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++reads;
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
        if (items.size() != kItems) {
            state.SkipWithError("the reference did not parse every record");
        }
        benchmark::DoNotOptimize(items.data());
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

}  // namespace
