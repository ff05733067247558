// C44Matrix products against a plain nested-loop 4x4 multiply: a million
// products a turn, 1,000 rounds over the same 1,024 pairs of matrices. The
// pairs (192 KB with their results) stay in the core's cache, so that the
// multiply is timed and not the memory bus: a million distinct pairs stream
// 192 MB a turn and both sides then wait on memory alike, whatever their
// arithmetic. The sides take turns five times each and the medians are
// compared.

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "math/Math.h"

namespace {

using NVeltrax::C44Matrix;

constexpr size_t kPairs = 1024;
constexpr size_t kRounds = 1000;

struct PlainMatrix {
    float m[16];
};

struct Data {
    std::vector<C44Matrix> a, b, out;
    std::vector<PlainMatrix> pa, pb, pout;
};

const Data& Pairs() {
    static const Data data = [] {
        Data d;
        d.a.resize(kPairs);
        d.b.resize(kPairs);
        d.out.resize(kPairs);
        d.pa.resize(kPairs);
        d.pb.resize(kPairs);
        d.pout.resize(kPairs);
        uint32_t seed = 77;
        for (size_t i = 0; i < kPairs; ++i) {
            float* fa = &d.a[i].m00;
            float* fb = &d.b[i].m00;
            for (int k = 0; k < 16; ++k) {
                seed = seed * 1664525u + 1013904223u;
                fa[k] = float(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
                seed = seed * 1664525u + 1013904223u;
                fb[k] = float(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
            }
            std::memcpy(d.pa[i].m, fa, 64);
            std::memcpy(d.pb[i].m, fb, 64);
        }
        return d;
    }();
    return data;
}

void MultiplyOurs(benchmark::State& state) {
    Data& d = const_cast<Data&>(Pairs());
    for (auto _ : state) {
        for (size_t round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < kPairs; ++i) {
                d.out[i] = d.a[i] * d.b[i];
            }
            benchmark::DoNotOptimize(d.out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPairs * kRounds));
}

void MultiplyReference(benchmark::State& state) {
    Data& d = const_cast<Data&>(Pairs());
    for (auto _ : state) {
        for (size_t round = 0; round < kRounds; ++round) {
            for (size_t n = 0; n < kPairs; ++n) {
                const float* a = d.pa[n].m;
                const float* b = d.pb[n].m;
                float* r = d.pout[n].m;
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        float s = 0.0f;
                        for (int k = 0; k < 4; ++k) {
                            s += a[i * 4 + k] * b[k * 4 + j];
                        }
                        r[i * 4 + j] = s;
                    }
                }
            }
            benchmark::DoNotOptimize(d.pout.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPairs * kRounds));
}

CLIENT_BENCH_PAIR_MEDIAN("math/mat44_multiply", 1.0, 5, MultiplyOurs, MultiplyReference);

}  // namespace
