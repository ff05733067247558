// QMemAlloc + QMemFree (with their 0xCD and 0xDD fills) against malloc,
// a 0xCD fill of the requested size, a 0xDD fill of the released block's
// whole usable size (as the heap reports it, as QMemFree must fill it) and
// free of the same sizes: the price of the allocator's checks and calls
// over the bare heap.

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"

namespace {

// Sizes of the small records, strings and buffers the client allocates:
// mostly under 256 bytes, a few up to 4 KiB.
const std::vector<uint32_t>& Sizes() {
    static const std::vector<uint32_t> sizes = [] {
        std::vector<uint32_t> out;
        uint32_t seed = 7;
        for (int i = 0; i < 256; ++i) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = seed >> 16;
            out.push_back((r % 8 == 0) ? 256 + r % 3840 : 8 + r % 248);
        }
        return out;
    }();
    return sizes;
}

// The blocks of one step.
std::vector<void*>& Blocks() {
    static std::vector<void*> blocks(Sizes().size());
    return blocks;
}

// One step: every size allocated, then every block freed.
void Ours(int) {
    const auto& sizes = Sizes();
    std::vector<void*>& blocks = Blocks();
    for (size_t i = 0; i < sizes.size(); ++i) {
        blocks[i] = QMemAlloc(sizes[i], __FILE__, __LINE__, 0);
    }
    benchmark::ClobberMemory();
    for (void* block : blocks) {
        QMemFree(block, __FILE__, __LINE__, 0);
    }
}

void Reference(int) {
    const auto& sizes = Sizes();
    std::vector<void*>& blocks = Blocks();
    for (size_t i = 0; i < sizes.size(); ++i) {
        blocks[i] = std::malloc(sizes[i]);
        std::memset(blocks[i], 0xCD, sizes[i]);
    }
    benchmark::ClobberMemory();
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::memset(blocks[i], 0xDD, malloc_usable_size(blocks[i]));
        benchmark::DoNotOptimize(blocks[i]);
        std::free(blocks[i]);
    }
}

}  // namespace

// A step is some 20-40 us: the two sides take turns step by step, each step
// timed on the process's CPU, so that a load that comes and goes (other
// builds on the machine) weighs on neither.
CLIENT_BENCH_PAIR_INTERLEAVED("base/mem_alloc_free", 1.2, 2000, 4, Ours, Reference, BenchClock::ProcessCpu);
