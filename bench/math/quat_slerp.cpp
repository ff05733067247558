// C4Quaternion::Slerp against the textbook formula (arc cosine of the dot
// product, three sines) written out here, over the same 1,000,000 pairs.

#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "math/Math.h"

namespace {

using NVeltrax::C4Quaternion;

constexpr size_t kPairs = 1000000;

struct Data {
    std::vector<C4Quaternion> a, b, out;
    std::vector<float> t;
};

// Each component takes one step of the generator: the top 24 bits, which a float holds exactly,
// scaled to [0, 1) and shifted to [-0.5, 0.5). The seed is passed by reference, so the next call
// carries on the sequence instead of repeating it.
C4Quaternion RandomUnit(uint32_t& seed) {
    float c[4];
    float n = 0.0f;
    for (float& v : c) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
        n += v * v;
    }
    n = std::sqrt(n);
    return C4Quaternion(c[0] / n, c[1] / n, c[2] / n, c[3] / n);
}

const Data& Pairs() {
    static const Data data = [] {
        Data d;
        uint32_t seed = 99;
        for (size_t i = 0; i < kPairs; ++i) {
            d.a.push_back(RandomUnit(seed));
            d.b.push_back(RandomUnit(seed));
            seed = seed * 1664525u + 1013904223u;
            d.t.push_back(float(seed >> 8) * (1.0f / 16777216.0f));
        }
        // Sized here so that the timed loops only overwrite elements and never allocate.
        d.out.resize(kPairs);
        return d;
    }();
    return data;
}

// The direct formula: the shorter arc, a's weight sin((1-t)θ)/sin θ and b's sin(tθ)/sin θ.
C4Quaternion DirectSlerp(float t, const C4Quaternion& a, const C4Quaternion& b) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot product is flipped and b's weight takes
    // the sign. With c = -0.5 and t = 0.5, theta is 60 degrees and the weights are 0.577 and
    // -0.577.
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    // Below about 0.001 radians the sine nears zero and the divisions would break down, so a is
    // returned whatever t is.
    if (c > 0.9999995f) {
        return a;
    }
    float theta = std::acos(c);
    float s = std::sin(theta);
    float k0 = std::sin((1.0f - t) * theta) / s;
    float k1 = sign * std::sin(t * theta) / s;
    return C4Quaternion(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
}

void SlerpOurs(benchmark::State& state) {
    Data& d = const_cast<Data&>(Pairs());
    for (auto _ : state) {
        for (size_t i = 0; i < kPairs; ++i) {
            d.out[i] = C4Quaternion::Slerp(d.t[i], d.a[i], d.b[i]);
        }
        benchmark::DoNotOptimize(d.out.data());
        // Makes the compiler treat the results as read, so the stores of each turn can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPairs));
}

void SlerpReference(benchmark::State& state) {
    Data& d = const_cast<Data&>(Pairs());
    for (auto _ : state) {
        for (size_t i = 0; i < kPairs; ++i) {
            d.out[i] = DirectSlerp(d.t[i], d.a[i], d.b[i]);
        }
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPairs));
}

CLIENT_BENCH_PAIR("math/quat_slerp", 1.2, SlerpOurs, SlerpReference);

}  // namespace
