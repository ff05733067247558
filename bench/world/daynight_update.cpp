// The day and night's per-frame update (the colour pass from the global
// light's 18 colour tracks and its fog, the sun direction, the sky dome's
// colours, the discs and the glares; the cloud layer hidden, as
// "SkyCloudLayers 0" leaves it) against a plain loop that samples the same
// 18 tracks of four keys at the same times of day, the least any update
// must do.

#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "world/DNClouds.h"
#include "world/World.h"

namespace {

// A day of four keys on each of the 18 colour tracks, with fog keys and
// the sky's darkening.
LightGroup BenchLights() {
    LightGroup group;
    group.lights.resize(1);
    LightDataItem& item = group.lights[0].items[0];
    const int32_t times[4] = {0, 720, 1440, 2160};
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t c = 0xFF000000u | ((t * 37u + k * 91u) * 0x010203u & 0x00FFFFFFu);
            item.tracks[t].push_back(LightKey{times[k], CImVector(c)});
        }
    }
    for (float fogEnd : {250.0f, 400.0f, 600.0f, 350.0f}) {
        item.fogValues.push_back(C2Vector(fogEnd, 0.4f));
    }
    item.skyDarkening = 1;  // as the fixture's light: the sky's band darkens
    return group;
}

// The time of day of frame i: a day every 4096 frames.
float DayAt(uint64_t i) { return float(i & 4095u) / 4096.0f; }

// One track sampled plainly: the key segment around the time, linearly.
uint32_t SampleTrack(const std::vector<LightKey>& keys, int32_t time) {
    size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        const LightKey& a = keys[i];
        const LightKey& b = keys[(i + 1) % n];
        int32_t t0 = a.time, t1 = b.time > a.time ? b.time : b.time + DN_DAY_STEPS;
        int32_t t = time < t0 ? time + DN_DAY_STEPS : time;
        if (t < t0 || t > t1) {
            continue;
        }
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            int32_t c0 = int32_t((a.color.value >> shift) & 0xFF), c1 = int32_t((b.color.value >> shift) & 0xFF);
            int32_t c = t1 != t0 ? c0 + (t - t0) * (c1 - c0) / (t1 - t0) : c0;
            out |= uint32_t(c) << shift;
        }
        return out;
    }
    return 0;
}

void Ours(benchmark::State& state) {
    LightGroup lights = BenchLights();
    DayNightInitialize(&lights);
    DayNightClouds().m_layers = 0;
    DNInfo* dn = DayNightGetInfo();
    dn->cameraDir = C3Vector(1.0f, 0.0f, 0.0f);
    dn->farClip = 500.0f;
    dn->frameSeconds = 1.0f / 60.0f;
    uint64_t i = 0;
    for (auto _ : state) {
        dn->dayProgression = DayAt(i++);
        DayNightUpdateLighting();
        benchmark::DoNotOptimize(dn->light.directColor.value);
    }
    DayNightDestroy();
}

void Reference(benchmark::State& state) {
    LightGroup lights = BenchLights();
    const LightDataItem& item = lights.lights[0].items[0];
    uint32_t colors[DN_TRACKS];
    uint64_t i = 0;
    for (auto _ : state) {
        int32_t time = int32_t(DayAt(i++) * float(DN_DAY_STEPS));
        for (uint32_t t = 0; t < DN_TRACKS; ++t) {
            colors[t] = SampleTrack(item.tracks[t], time);
        }
        benchmark::DoNotOptimize(colors);
    }
}

CLIENT_BENCH_PAIR_MEDIAN("world/daynight_update", 1.5, 5, Ours, Reference);

}  // namespace
