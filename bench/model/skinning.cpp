// Skinning 20,000 vertices of four-bone weights against a plain loop doing
// the same weighted matrix products per vertex, and the skinning rate beside
// the memcpy rate of the same output bytes.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "model/scene/Skinning.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kVertices = 20000;
constexpr uint32_t kBones = 32;

struct Data {
    std::vector<ModelVertex> vertices;
    std::vector<C44Matrix> bones;
    std::vector<CGxVertexPNT0> out;
    std::vector<CGxVertexPNT0> copySource;
};

Data& Get() {
    static Data d = [] {
        Data r;
        r.vertices.resize(kVertices);
        r.bones.resize(kBones);
        r.out.resize(kVertices);
        r.copySource.resize(kVertices);
        for (uint32_t b = 0; b < kBones; ++b) {
            r.bones[b].Rotate(0.05f * float(b), C3Vector(0, 0, 1), true);
            r.bones[b].Translate(C3Vector(float(b), 0.5f, 0.25f));
        }
        uint32_t seed = 99;
        for (uint32_t i = 0; i < kVertices; ++i) {
            ModelVertex& v = r.vertices[i];
            // Unsigned arithmetic wraps, and the fixed start value gives the same vertices on each
            // run. The top two bytes become x and y, each 0 to 255, while z cycles through 0 to 6.
            seed = seed * 1664525u + 1013904223u;
            v.position = C3Vector(float(seed >> 24), float((seed >> 16) & 0xFF), float(i % 7));
            v.normal = C3Vector(0, 0, 1);
            // Runs of equal weights, as meshes have them, of one to four bones.
            uint32_t run = i / 4;
            // Vertices 0 to 3 use one bone, 4 to 7 two, and so on up to four; vertex 16 starts
            // again at one.
            uint32_t nb = 1 + run % 4;
            uint8_t w[4] = {0, 0, 0, 0};
            uint32_t left = 255;
            for (uint32_t k = 0; k < nb; ++k) {
                // Each bone but the last takes half of what is left, rounded down, and the last
                // takes the rest, so the weights sum to exactly 255. Three bones get 127, 64 and
                // 64.
                w[k] = uint8_t(k + 1 == nb ? left : left / 2);
                left -= w[k];
            }
            std::memcpy(v.weights, w, 4);
            for (uint32_t k = 0; k < 4; ++k) {
                // All four slots get an index below kBones, even those of zero weight. It depends
                // on run, not i, so four neighbours share bones as well as weights: run 1 gives 3,
                // 8, 13, 18.
                v.bones[k] = uint8_t((run * 3 + k * 5) % kBones);
            }
            v.texCoords[0] = C2Vector(0.5f, 0.25f);
        }
        return r;
    }();
    return d;
}

void Ours(benchmark::State& state) {
    Data& d = Get();
    SkinSetBoneLimit(kBones);
    for (auto _ : state) {
        SkinVerticesPNT0_cpp(kVertices, d.vertices.data(), d.bones.data(), d.out.data());
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// The same blend matrix per vertex (no reuse of equal neighbours), then the
// point and normal products.
void Reference(benchmark::State& state) {
    Data& d = Get();
    std::vector<CGxVertexPNT0> out(kVertices);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kVertices; ++i) {
            const ModelVertex& v = d.vertices[i];
            float m[16] = {};
            for (uint32_t k = 0; k < 4; ++k) {
                // The weights are packed from the front, so the first zero ends the list. Slot 0
                // is exempt from the test and is always blended.
                if (k > 0 && v.weights[k] == 0) {
                    break;
                }
                float w = float(v.weights[k]) * (1.0f / 255.0f);
                // Reads the matrix as 16 floats in a row from m00, so it depends on the members
                // lying in that order without gaps.
                const float* b = &d.bones[v.bones[k]].m00;
                for (int e = 0; e < 16; ++e) {
                    m[e] += b[e] * w;
                }
            }
            const C3Vector& p = v.position;
            const C3Vector& n = v.normal;
            // The point is a row vector, so the translation sits in m[12] to m[14]. The normal
            // below leaves those out, and is not rescaled to unit length after blending.
            out[i].p =
                C3Vector(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                         p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
            out[i].n = C3Vector(n.x * m[0] + n.y * m[4] + n.z * m[8], n.x * m[1] + n.y * m[5] + n.z * m[9],
                                n.x * m[2] + n.y * m[6] + n.z * m[10]);
            out[i].t0 = v.texCoords[0];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    // The rates, once: skinned vertices and the memcpy of as many bytes.
    static bool s_noted = false;
    // The benchmark library may call this function several times while it settles on an iteration
    // count; the flag keeps this measurement to one. It runs after the timed loop, so it does not
    // count towards the benchmark's time.
    if (!s_noted) {
        s_noted = true;
        using Clock = std::chrono::steady_clock;
        const int reps = 200;
        auto t0 = Clock::now();
        for (int r = 0; r < reps; ++r) {
            SkinVerticesPNT0_cpp(kVertices, d.vertices.data(), d.bones.data(), d.out.data());
            benchmark::DoNotOptimize(d.out.data());
        }
        auto t1 = Clock::now();
        for (int r = 0; r < reps; ++r) {
            std::memcpy(d.out.data(), d.copySource.data(), kVertices * sizeof(CGxVertexPNT0));
            benchmark::DoNotOptimize(d.out.data());
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        double skin = std::chrono::duration<double>(t1 - t0).count();
        double copy = std::chrono::duration<double>(t2 - t1).count();
        char text[160];
        // The product reps * kVertices is 4,000,000, computed in 32-bit unsigned before the
        // division makes it a double. A skinning time of 0.02 s prints 200.0.
        std::snprintf(text, sizeof text, "%.1f M vertices/s skinned; memcpy of the same bytes %.1f M vertices/s",
                      reps * kVertices / skin / 1e6, reps * kVertices / copy / 1e6);
        ClientBenchNote("model/skinning_rate", text);
    }
}

CLIENT_BENCH_PAIR("model/skinning", 1.2, Ours, Reference);

}  // namespace
