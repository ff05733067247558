// The day and night's per-frame update (the colour pass from the global
// light's 18 colour tracks and its fog, the sun direction, the sky dome's
// colours, the discs and the glares; the cloud layer hidden, as
// "SkyCloudLayers 0" leaves it) against a plain loop doing the same work
// at the same times of day, with nothing kept between frames: the 18
// tracks of four keys searched and sampled with the fog rows, the light,
// shadow and fog colours, the building fog query, the sky dome's 168
// vertex colours (the fades around the dome from the camera's heading),
// the sun's direction, the three discs' directions, sizes and colours, the
// two glares' intensity, line of sight, size and alpha, the stars' fade and
// the night glow.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "world/DNClouds.h"
#include "world/DNSky.h"
#include "world/DNSun.h"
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

// A plain table lookup: (x, value) pairs sorted by x, cyclic.
float Table(const C2Vector* table, uint32_t count, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t i = 0;
    while (i < count && table[i].x < t) {
        ++i;
    }
    i %= count;
    uint32_t prev = (i + count - 1) % count;
    float span = table[i].x - table[prev].x, u = t - table[prev].x;
    if (std::fabs(span) < 0.001f) {
        return table[prev].y;
    }
    span += span < 0.0f ? 1.0f : 0.0f;
    u += u < 0.0f ? 1.0f : 0.0f;
    return table[prev].y + (table[i].y - table[prev].y) * u / span;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// The channels of a and b blended by t (floored, clamped), alpha 255.
uint32_t Lerp(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        float ca = float(Channel(a, shift));
        float v = std::clamp(ca + (float(Channel(b, shift)) - ca) * t, 0.0f, 255.0f);
        out |= uint32_t(v) << shift;
    }
    return out;
}

// One track sampled plainly: the key segment around the time, linearly;
// the segment's first key, offset and length for the fog rows.
uint32_t SampleTrack(const std::vector<LightKey>& keys, int32_t time, size_t* first, int32_t* offset, int32_t* length) {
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
        *first = i;
        *offset = t - t0;
        *length = t1 - t0;
        return out;
    }
    return 0;
}

// A direction from its polar angle and heading, made unit.
C3Vector Toward(float phi, float theta) {
    C3Vector d(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
    d.Normalize();
    return d;
}

// What the plain update writes: the outputs ours writes into DNInfo, the
// dome, the discs and the glares.
struct PlainSky {
    uint32_t colors[DN_TRACKS] = {};
    float fogEnd = 0.0f, fogStart = 0.0f, worldFogEnd = 0.0f, worldFogStart = 0.0f;
    uint32_t shadow = 0, average = 0, bright = 0;
    float ambient[4] = {};
    bool inBuildingFog = false;
    uint32_t dome[DNSky::MAX_VERTS] = {};
    C3Vector sunDir;
    C3Vector discPos[3];
    float discSize[3] = {};
    uint32_t discColor[3] = {};
    float glareIntensity[2] = {};
    float glareSize[2] = {};
    uint32_t glareColor[2] = {};
    uint8_t starAlpha = 0;
    float nightGlow = 0.0f;
};

constexpr float kDegree = 3.1415927f / 180.0f;

void PlainUpdate(const LightDataItem& item, float day, float dayCount, const C3Vector& cameraPos,
                 const C3Vector& cameraDir, float farClip, float frameSeconds, PlainSky* out) {
    // The tracks, with the fog rows at track 7's segment.
    const int32_t time = int32_t(day * float(DN_DAY_STEPS));
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        size_t first = 0;
        int32_t offset = 0, length = 0;
        out->colors[t] = SampleTrack(item.tracks[t], time, &first, &offset, &length);
        if (t == 7 && first < item.fogValues.size()) {
            const C2Vector& a = item.fogValues[first];
            const C2Vector& b = item.fogValues[(first + 1) % item.fogValues.size()];
            const float u = length != 0 ? float(offset) / float(length) : 0.0f;
            out->fogEnd = a.x + (b.x - a.x) * u;
            out->fogStart = a.y + (b.y - a.y) * u;
        }
    }
    // The light's colours: shadow, average, bright and the ambient's pale
    // float form.
    const uint32_t direct = out->colors[0], amb = out->colors[1];
    out->shadow = Channel(out->colors[8], 16) << 24;
    uint32_t average = 0, bright = 0xFF000000u;
    float rgb[3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        out->shadow |= ((Channel(amb, shift) * 85 + 255) / 256) << shift;
        const uint32_t mean = (Channel(direct, shift) + Channel(amb, shift)) / 2;
        average |= mean << shift;
        bright |= std::min(255u, mean + 16) << shift;
        rgb[c] = float(Channel(amb, shift)) / 255.0f;
    }
    out->average = average;
    out->bright = bright;
    const float high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
    const float paler = (high > 0.0f ? (high - low) / high : 0.0f) * 0.33f, value = std::min(1.0f, high * 1.25f);
    for (int c = 0; c < 3; ++c) {
        out->ambient[c] = value * (1.0f - paler * (high > low ? (high - rgb[c]) / (high - low) : 0.0f));
    }
    out->ambient[3] = 1.0f;
    // The fog, and the building the camera may stand in.
    out->worldFogEnd = std::min(out->fogEnd, farClip > 0.0f ? farClip : out->fogEnd);
    out->worldFogStart = out->worldFogEnd * out->fogStart;
    SMOFog::Fogs fogs;
    float inside = 0.0f;
    out->inBuildingFog = CWorld::QueryMapObjFog(nullptr, fogs, inside);
    // The dome: the zenith, rings 1 to 4 faded around the dome from the
    // camera's heading toward a darkened band, the horizon and the nadir.
    const uint32_t* sky = &out->colors[2];
    const float dark = Table(DNSky::m_darkTable, 6, day) * float(item.skyDarkening);
    float yaw = std::atan2(cameraDir.y, cameraDir.x);
    yaw += yaw < 0.0f ? 6.2831855f : 0.0f;
    float fade[DNSky::SEGMENTS];
    for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
        float e = yaw / 6.2831855f + float(s) / float(DNSky::SEGMENTS);
        fade[s] = Table(DNSky::m_fadeTable, 6, e - std::floor(e));
    }
    out->dome[0] = sky[0] | 0xFF000000u;
    for (uint32_t r = 1; r <= 4; ++r) {
        const uint32_t band = Lerp(sky[r], sky[1], dark);
        const uint32_t beyond = Lerp(band, sky[0], 0.7f * dark);
        for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
            const float f = fade[s];
            out->dome[DNSky::RingStart(r) + s] =
                f >= 0.0f ? Lerp(sky[r], band, (1.0f - f) * dark) : Lerp(band, beyond, -f * dark);
        }
    }
    for (uint32_t v = DNSky::RingStart(5); v < DNSky::MAX_VERTS; ++v) {
        out->dome[v] = sky[5];
    }
    // The sun's light direction.
    const C2Vector sunLight[4] = {{0.0f, 127.0f}, {0.25f, 110.0f}, {0.5f, 127.0f}, {0.75f, 110.0f}};
    out->sunDir = Toward(Table(sunLight, 4, day) * kDegree, 225.0f * kDegree);
    // The discs: the sun and the moon by the time of day, the second moon
    // by its phase.
    const C2Vector sunPhi[5] = {
        {0.2291667f, 100.0f}, {0.4965278f, 5.0f}, {0.5f, 5.0f}, {0.5034722f, 5.0f}, {0.8958333f, 100.0f}};
    const C2Vector sunSize[4] = {{0.25f, 2.0f}, {0.28125f, 1.0f}, {0.84375f, 1.0f}, {0.875f, 2.0f}};
    const C2Vector moonPhi[5] = {
        {0.0f, 35.0f}, {0.0034722f, 35.0f}, {0.1666667f, 100.0f}, {0.9166667f, 100.0f}, {0.9965278f, 35.0f}};
    const C2Vector moonSize[4] = {{0.0416667f, 1.0f}, {0.1666667f, 1.5f}, {0.9166667f, 1.5f}, {0.9993056f, 1.0f}};
    const C2Vector moon2Theta[3] = {{0.0f, 135.0f}, {1.0f / 6.0f, 150.0f}, {11.0f / 12.0f, 165.0f}};
    const float scale = 1.0f;  // the near distance is 0
    const float cycle = 1.7f;
    double n = std::floor(65536.0 * day) + std::floor(65536.0 * double(dayCount));
    double m = std::floor(65536.0 * std::floor((double(dayCount) + day) / cycle) * cycle);
    float phase = float((n - std::min(m, n)) / 65536.0 / cycle);
    phase -= std::floor(phase);
    out->discPos[0] = cameraPos + Toward(Table(sunPhi, 5, day) * kDegree, 45.0f * kDegree) * 12.0f;
    out->discSize[0] = scale * Table(sunSize, 4, day);
    out->discPos[1] = cameraPos + Toward(Table(moonPhi, 5, day) * kDegree, 45.0f * kDegree) * 12.0f;
    out->discSize[1] = scale * 1.75f * Table(moonSize, 4, day);
    out->discPos[2] =
        cameraPos + Toward(Table(moonPhi, 5, phase) * kDegree, Table(moon2Theta, 3, phase) * kDegree) * 12.0f;
    out->discSize[2] = scale * Table(moonSize, 4, phase);
    for (uint32_t& color : out->discColor) {
        color = out->colors[9];
    }
    // The glares over the sun and the moon: no clouds in front, the time
    // of day's strength, the line of sight, then size and alpha by how
    // directly the camera looks.
    const C2Vector glareDay[2][4] = {{{0.2708333f, 0.0f}, {0.3125f, 1.0f}, {0.8125f, 1.0f}, {0.875f, 0.0f}},
                                     {{0.0833333f, 1.0f}, {0.1354167f, 0.0f}, {0.9479167f, 0.0f}, {0.9993056f, 1.0f}}};
    const float glareScale[2] = {1.0f, 2.0f}, alphaMin[2] = {0.5f, 0.1f};
    const float sizeMin[2] = {0.5f, out->discSize[1] * scale}, sizeMax[2] = {6.0f, out->discSize[1] * scale};
    const float cloudFade[2] = {1.0f, 0.0f};  // the moon's glare shows only behind clouds
    for (int g = 0; g < 2; ++g) {
        C3Vector d = out->discPos[g] - cameraPos;
        d.Normalize();
        float target = cloudFade[g] * Table(glareDay[g], 4, day);
        if (target != 0.0f) {
            C3Vector start = cameraPos + d * 0.5f, end = cameraPos + d * farClip, hit;
            float distance = 1.0f;
            if (CWorld::Intersect(&start, &end, 0.0f, &hit, &distance, 0x112)) {
                target = 0.0f;
            }
        }
        float& intensity = out->glareIntensity[g];
        const float step = frameSeconds;
        intensity = intensity < target ? std::min(intensity + step, target) : std::max(intensity - step, target);
        const float c = d.x * cameraDir.x + d.y * cameraDir.y + d.z * cameraDir.z;
        const float a = (std::max(c, 0.7f) - 0.7f) / 0.3f;
        out->glareSize[g] = scale * glareScale[g] * (sizeMin[g] + a * (sizeMax[g] - sizeMin[g]));
        const float alpha = std::clamp(255.0f * intensity * (alphaMin[g] + a * (1.0f - alphaMin[g])), 0.0f, 255.0f);
        out->glareColor[g] = uint32_t(alpha) << 24 | (out->colors[9] & 0x00FFFFFFu);
    }
    out->starAlpha = uint8_t(254.0f * Table(DNStars::m_fadeTable, 4, day) + 1.0f);
    const C2Vector night[4] = {{0.25f, 1.0f}, {7.0f / 24.0f, 0.0f}, {20.5f / 24.0f, 0.0f}, {21.5f / 24.0f, 1.0f}};
    out->nightGlow = Table(night, 4, day);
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
    const C3Vector cameraPos, cameraDir(1.0f, 0.0f, 0.0f);
    PlainSky sky;
    uint64_t i = 0;
    for (auto _ : state) {
        PlainUpdate(item, DayAt(i++), 0.0f, cameraPos, cameraDir, 500.0f, 1.0f / 60.0f, &sky);
        benchmark::DoNotOptimize(&sky);
        benchmark::ClobberMemory();
    }
}

CLIENT_BENCH_PAIR_MEDIAN("world/daynight_update", 1.5, 5, Ours, Reference);

}  // namespace
