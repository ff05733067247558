// QStrHashHT against a loop that only folds and sums the same bytes: the
// cost of the lookup2 mixing on top of reading the key once.

#include <cstdint>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"

namespace {

// Game-style paths of mixed case and slash style, 10 to 90 characters.
const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = [] {
        const char* parts[] = {"Interface", "FrameXML",        "world/maps",           "Creature",
                               "Textures",  "Sound\\Ambience", "character/Human/Male", "Spells",
                               "UI-Panel"};
        std::vector<std::string> out;
        // The fixed seed makes every run build the same paths, so timings from separate runs cover
        // the same keys.
        uint32_t seed = 12345;
        for (int i = 0; i < 512; ++i) {
            std::string p;
            // Taken from the seed before it advances, giving 1 to 5 parts: 12345 % 5 is 0, so the
            // first path gets one part and becomes "world/maps/File0.blp".
            int n = 1 + static_cast<int>(seed % 5);
            for (int k = 0; k < n; ++k) {
                seed = seed * 1103515245u + 12345u;
                p += parts[(seed >> 16) % 9];
                p += (seed & 0x100) ? "\\" : "/";
            }
            p += "File" + std::to_string(i) + ".blp";
            out.push_back(p);
        }
        return out;
    }();
    return paths;
}

size_t TotalBytes() {
    size_t total = 0;
    for (const std::string& p : Paths()) {
        total += p.size();
    }
    return total;
}

void Ours(benchmark::State& state) {
    // Fetched before the timed loop, since the first call builds all 512 strings.
    const auto& paths = Paths();
    for (auto _ : state) {
        uint32_t acc = 0;
        for (const std::string& p : paths) {
            acc += QStrHashHT(p.c_str());
        }
        benchmark::DoNotOptimize(acc);
    }
    // The total leaves out terminating zeros, and both sides report the same byte count per
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

void Reference(benchmark::State& state) {
    const auto& paths = Paths();
    for (auto _ : state) {
        uint32_t acc = 0;
        for (const std::string& p : paths) {
            for (const char* s = p.c_str(); *s; ++s) {
                char c = *s;
                // Subtracting 32 turns 'a' (97) into 'A' (65); slashes stay as they are. The cast
                // makes bytes above 127 add as positive values even where char is signed.
                acc += static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c);
            }
        }
        // Using the sum keeps the compiler from dropping the loop as dead work.
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

}  // namespace

CLIENT_BENCH_PAIR("base/strhash_ht", 3.0, Ours, Reference);
