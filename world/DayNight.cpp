// Day and night lighting: the current light from the map's lights at the
// time of day, the light and fog colours derived from it, the sun
// direction, and the sky dome.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "gx/Gx.h"
#include "map/MapDefs.h"
#include "textures/Textures.h"
#include "world/DNClouds.h"
#include "world/DNSky.h"
#include "world/DNSun.h"
#include "world/DayNight.h"
#include "world/World.h"

// A sky model that replaces the sky (a building's skybox, the ghost's sky),
// one per name, kept until the day and night system ends.
struct DNOverrideSky {
    std::string name;
    HMODEL__* model = nullptr;
};

namespace {

DNInfo s_info;
// The fixed lights inside magma and slime, set by every start-up.
CurrentLight s_magmaLight, s_slimeLight;
LightGroup s_lights;
float s_fogFxDuration = 0.0f, s_fogFxStartTime = 0.0f, s_fogFxEndTime = 0.0f, s_fogFxLerp = 0.0f;
CImVector s_fogFxColor;
uint32_t s_camLiquid = 15;
bool s_initialized = false;

const C2Vector kNightTable[4] = {{0.25f, 1.0f}, {7.0f / 24.0f, 0.0f}, {20.5f / 24.0f, 0.0f}, {21.5f / 24.0f, 1.0f}};
uint32_t Ch(CImVector c, int shift) { return (c.value >> shift) & 0xFF; }

CImVector Make(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return CImVector((a << 24) | (r << 16) | (g << 8) | b);
}

// InterpColor's body, inlined where the sky pass calls it per vertex.
inline CImVector LerpColor(CImVector a, CImVector b, float t) {
    if (t == 0.0f) {
        return CImVector(a.value | 0xFF000000u);  // each channel floor(a) = a
    }
    auto ch = [&](int shift) {
        float ca = float(Ch(a, shift));
        float v = ca + (float(Ch(b, shift)) - ca) * t;
        // floor and clamp to 0..255 (a NaN weight gives 0).
        if (!(v > 0.0f)) {
            return 0u;
        }
        if (v >= 255.0f) {
            return 255u;
        }
        return uint32_t(v);
    };
    return Make(255, ch(16), ch(8), ch(0));
}

// The key segment of a track that holds a time: key `first` to key `next`
// (the last key wraps to the first), the time's offset into it and its
// length in half-minutes, the day's wrap added.
struct KeySegment {
    size_t first = 0;
    size_t next = 0;
    int64_t offset = 0;
    int64_t span = 0;
};

// Whether the segment from key i holds the time. Key times come from the
// map's file unchecked: the arithmetic is in 64 bits so that no stored time
// can overflow it.
bool SegmentHolds(const std::vector<LightKey>& keys, size_t i, int64_t time, KeySegment* seg) {
    const size_t n = keys.size();
    const size_t j = i + 1 < n ? i + 1 : 0;
    int64_t t0 = keys[i].time, t1 = keys[j].time, T = time;
    if (t1 > t0) {
        if (T < t0 || T > t1) {
            return false;
        }
    } else {
        if (t1 < T && T < t0) {
            return false;
        }
        t1 += DN_DAY_STEPS;
        if (T < t0) {
            T += DN_DAY_STEPS;
        }
    }
    *seg = KeySegment{i, j, T - t0, t1 - t0};
    return true;
}

// Of two segments that hold the time (it falls on a key) the later one's
// value stands: searched from the end, the first match is it.
bool FindSegment(const std::vector<LightKey>& keys, int64_t time, KeySegment* seg) {
    for (size_t i = keys.size(); i-- > 0;) {
        if (SegmentHolds(keys, i, time, seg)) {
            return true;
        }
    }
    return false;
}

// Whether the keys' times strictly increase: their segments then meet
// only at the keys, and the day's wrap is the last one's.
bool KeysIncrease(const std::vector<LightKey>& keys) {
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].time <= keys[i - 1].time) {
            return false;
        }
    }
    return true;
}

// FindSegment's answer for keys of increasing times: the wrapping segment
// at or outside the first and last keys, else the last key at or before the
// time. `hint` is the segment found last: the time moves forward, so it
// mostly still holds.
bool FindIncreasingSegment(const std::vector<LightKey>& keys, int64_t time, uint32_t* hint, KeySegment* seg) {
    const size_t n = keys.size();
    if (n == 0) {
        return false;
    }
    size_t i = n - 1;
    if (time > keys[0].time && time < keys[n - 1].time) {
        i = *hint;
        if (i >= n - 1 || time < keys[i].time || time >= keys[i + 1].time) {
            i = 0;
            while (keys[i + 1].time <= time) {
                ++i;
            }
            *hint = uint32_t(i);
        }
    }
    // SegmentHolds' segment, which holds the time without its tests.
    const int64_t t0 = keys[i].time;
    if (i + 1 < n) {
        *seg = KeySegment{i, i + 1, time - t0, int64_t(keys[i + 1].time) - t0};
    } else {
        *seg =
            KeySegment{i, 0, (time < t0 ? time + DN_DAY_STEPS : time) - t0, int64_t(keys[0].time) + DN_DAY_STEPS - t0};
    }
    return true;
}

// Division by a segment's length as a multiply and a shift, exact for
// every numerator below 2^31: with l = ceil(log2 span) and
// m = ceil(2^(31 + l) / span), floor(x / span) = (x m) >> (31 + l).
struct SpanDivisor {
    int64_t span = 0;  // none yet
    uint64_t magic = 0;
    uint32_t shift = 0;

    void Set(int64_t s) {
        span = s;
        shift = 31 + uint32_t(std::bit_width(uint64_t(s - 1)));
        magic = ((uint64_t(1) << shift) + uint64_t(s) - 1) / uint64_t(s);
    }
    uint32_t Quotient(uint32_t x) const { return uint32_t((uint64_t(x) * magic) >> shift); }
};

// The colour at the segment's offset. With a divisor (a track the lighting
// keeps) an offset inside the segment takes its multiply in place of the
// three divisions.
CImVector SegmentColor(const std::vector<LightKey>& keys, const KeySegment& seg, SpanDivisor* divisor) {
    const uint32_t a = keys[seg.first].color.value, b = keys[seg.next].color.value;
    const int64_t d = seg.offset, span = seg.span;
    if (span == 0 || a == b) {
        return CImVector(a | 0xFF000000u);
    }
    // Inside a segment of at most 2^23 steps d x 255 stays below 2^31. Key
    // times from the file can put the time outside its segment (a
    // wrapping segment of a negative length): those take 64 bits, clamped.
    const bool inside = span > 0 && span <= INT32_MAX / 256 && d >= 0 && d <= span;
    if (inside && divisor != nullptr) {
        if (divisor->span != span) {
            divisor->Set(span);
        }
        // The quotient of a negative difference is truncated toward zero
        // as the division's.
        auto ch = [&](int shift) {
            int32_t c0 = int32_t((a >> shift) & 0xFF), c1 = int32_t((b >> shift) & 0xFF);
            int32_t q = int32_t(divisor->Quotient(uint32_t(d) * uint32_t(c1 >= c0 ? c1 - c0 : c0 - c1)));
            return uint32_t(c1 >= c0 ? c0 + q : c0 - q);
        };
        return Make(255, ch(16), ch(8), ch(0));
    }
    if (inside) {
        int32_t di = int32_t(d), si = int32_t(span);
        auto ch = [&](int shift) {
            int32_t c0 = int32_t((a >> shift) & 0xFF), c1 = int32_t((b >> shift) & 0xFF);
            return uint32_t(c0 + di * (c1 - c0) / si);
        };
        return Make(255, ch(16), ch(8), ch(0));
    }
    auto ch = [&](int shift) {
        int64_t c0 = int64_t((a >> shift) & 0xFF), c1 = int64_t((b >> shift) & 0xFF);
        return uint32_t(std::clamp<int64_t>(c0 + d * (c1 - c0) / span, 0, 255));
    };
    return Make(255, ch(16), ch(8), ch(0));
}

// Rows 18 and 19 (fog end and start) at the key times of track 7, rows 20
// to 23 (the sun values) at those of track 9; 0 without the values.
float SegmentValue(const LightDataItem& item, uint32_t row, const KeySegment& seg) {
    const size_t i = seg.first, j = seg.next;
    float a0 = 0.0f, a1 = 0.0f;
    if (row < 20 && i < item.fogValues.size() && j < item.fogValues.size()) {
        a0 = row == 18 ? item.fogValues[i].x : item.fogValues[i].y;
        a1 = row == 18 ? item.fogValues[j].x : item.fogValues[j].y;
    } else if (row >= 20 && row <= 23 && i < item.sunValues.size() && j < item.sunValues.size()) {
        const float* v0 = &item.sunValues[i].x;
        const float* v1 = &item.sunValues[j].x;
        a0 = v0[row - 20];
        a1 = v1[row - 20];
    }
    return seg.span != 0 ? a0 + float(seg.offset) * (a1 - a0) / float(seg.span) : a0;
}

// What the lighting keeps of a light block of the map's group between
// frames (the group does not change while it is the map's): whether each
// track's key times increase, its last segment, and the values sampled at
// the last time, which most frames share.
struct TrackPlan {
    bool increasing[DN_TRACKS] = {};
    uint32_t hint[DN_TRACKS] = {};
    SpanDivisor divisor[DN_TRACKS];
    int64_t time = INT64_MIN;    // of the values below; none yet
    bool found[DN_TRACKS] = {};  // a track without keys leaves its colour
    CImVector color[DN_TRACKS];
    float fogEnd = 0.0f, fogStartScalar = 0.0f, cloudDensity = 0.0f;
};
// Four blocks a light, in the order of s_lights.
std::vector<TrackPlan> s_plans;

void PlanTracks() {
    s_plans.assign(s_lights.lights.size() * 4, TrackPlan());
    for (size_t l = 0; l < s_lights.lights.size(); ++l) {
        for (size_t b = 0; b < 4; ++b) {
            for (uint32_t t = 0; t < DN_TRACKS; ++t) {
                s_plans[l * 4 + b].increasing[t] = KeysIncrease(s_lights.lights[l].items[b].tracks[t]);
            }
        }
    }
}

// The plan of block b of light l of the map's group.
TrackPlan* PlanOf(size_t l, size_t b) { return l * 4 + b < s_plans.size() ? &s_plans[l * 4 + b] : nullptr; }

// CalcLightColors, each track searched once: the fog rows take track 7's
// segment and the cloud density track 9's. A block of the map's group has
// its plan; other lights (an override) are searched in full.
void SampleLight(int32_t time, CurrentLight& out, const LightDataItem& item, TrackPlan* plan) {
    CImVector* const color[DN_TRACKS] = {
        &out.directColor,        &out.ambientColor,      &out.skyColors[0],      &out.skyColors[1],
        &out.skyColors[2],       &out.skyColors[3],      &out.skyColors[4],      &out.skyColors[5],
        &out.shadowOpacityColor, &out.sunCloudColors[0], &out.sunCloudColors[1], &out.sunCloudColors[2],
        &out.sunCloudColors[3],  &out.sunCloudColors[4], &out.waterColors[0],    &out.waterColors[1],
        &out.waterColors[2],     &out.waterColors[3],
    };
    out.skyDarkening = float(item.skyDarkening);
    if (plan != nullptr && plan->time == time) {
        for (uint32_t t = 0; t < DN_TRACKS; ++t) {
            if (plan->found[t]) {
                *color[t] = plan->color[t];
            }
        }
        if (plan->found[7]) {
            out.fogEnd = plan->fogEnd;
            out.fogStartScalar = plan->fogStartScalar;
        }
        if (plan->found[9]) {
            out.skyValues[1] = plan->cloudDensity;
        }
        return;
    }
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        const std::vector<LightKey>& keys = item.tracks[t];
        KeySegment seg;
        bool found = plan != nullptr && plan->increasing[t] ? FindIncreasingSegment(keys, time, &plan->hint[t], &seg)
                                                            : FindSegment(keys, time, &seg);
        if (plan != nullptr) {
            plan->found[t] = found;
        }
        if (!found) {
            continue;
        }
        *color[t] = SegmentColor(keys, seg, plan != nullptr ? &plan->divisor[t] : nullptr);
        if (t == 7) {
            out.fogEnd = SegmentValue(item, 18, seg);
            out.fogStartScalar = SegmentValue(item, 19, seg);
        } else if (t == 9) {
            out.skyValues[1] = SegmentValue(item, 21, seg);
        }
    }
    if (plan != nullptr) {
        plan->time = time;
        for (uint32_t t = 0; t < DN_TRACKS; ++t) {
            plan->color[t] = *color[t];
        }
        plan->fogEnd = out.fogEnd;
        plan->fogStartScalar = out.fogStartScalar;
        plan->cloudDensity = out.skyValues[1];
    }
}

// The sky dome's colours: the zenith from the top colour, rings 1 to 4
// between their own colour and a darkened band by the fade around the dome
// (brightest a quarter turn from the camera's heading), the horizon ring
// and the nadir in the fog colour.
void SetSkyColors() {
    CurrentLight& cl = s_info.light;
    DNSky& dome = DayNightSky();
    if (dome.m_colors.size() < DNSky::MAX_VERTS) {
        return;
    }
    float dark = InterpTable(DNSky::m_darkTable, 6, s_info.dayProgression) * cl.skyDarkening;
    if (s_fogFxDuration != 0.0f) {
        uint32_t a = uint32_t(std::clamp(255.0f * (1.0f - s_fogFxLerp), 0.0f, 255.999f));
        for (uint32_t i = 2; i <= 7; ++i) {
            cl.Track(i) = DNBlend8(cl.Track(i), s_fogFxColor, a);
        }
    }
    CImVector sky[6];
    for (uint32_t i = 0; i < 6; ++i) {
        sky[i] = cl.Track(i + 2);
    }
    // Read once: stores into the dome's colours may alias the record.
    const uint8_t eclipseAmount = s_info.eclipseAmount;
    const CImVector eclipseColor = s_info.eclipseColor;
    auto eclipse = [eclipseAmount, eclipseColor](CImVector c) {
        return eclipseAmount != 0 ? DNBlend8(c, eclipseColor, eclipseAmount) : c;
    };
    // The fades are the same on every ring and change only when the
    // heading does.
    // Each segment's side of the fade (1: past the band, toward the ring's
    // dark colour; 0: toward the band from the ring's own colour) and its
    // gain, which the darkening makes its weight.
    static float s_past[DNSky::SEGMENTS];
    static float s_gain[DNSky::SEGMENTS];
    static float s_fadeYaw = -1.0f;
    static bool s_fadeFinite = true;
    if (s_info.cameraYaw != s_fadeYaw) {
        s_fadeYaw = s_info.cameraYaw;
        s_fadeFinite = true;
        // The fade coordinate starts a quarter turn past the heading and
        // falls by 1/24 a segment, wrapping below 0.
        float e = 0.25f + s_info.cameraYaw / 6.2831855f;
        if (e > 1.0f) {
            e -= 1.0f;
        }
        for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s, e -= 1.0f / float(DNSky::SEGMENTS)) {
            if (e < 0.0f) {
                e += 1.0f;
            }
            const float f = InterpTable(DNSky::m_fadeTable, 6, e);
            s_fadeFinite = s_fadeFinite && std::isfinite(f);
            const bool past = !(f >= 0.0f);
            s_past[s] = past ? 1.0f : 0.0f;
            s_gain[s] = past ? -f : 1.0f - f;
        }
    }
    // Without darkening every weight below is 0 and each ring takes its
    // own colour, whatever the heading.
    const bool flat = dark == 0.0f && s_fadeFinite;
    // The colours hold while what they are made of does: most frames move
    // the time by less than a key's step, and the darkening is 0 for most
    // of the day.
    static uint32_t s_made[11];
    static bool s_madeValid = false;
    uint32_t made[11];
    for (uint32_t i = 0; i < 6; ++i) {
        made[i] = sky[i].value;
    }
    made[6] = flat ? 0u : std::bit_cast<uint32_t>(dark);
    made[7] = flat ? 0u : std::bit_cast<uint32_t>(s_info.cameraYaw);
    made[8] = eclipseAmount;
    made[9] = eclipseAmount != 0 ? eclipseColor.value : 0u;
    made[10] = dome.m_generation;
    if (s_madeValid && std::memcmp(made, s_made, sizeof made) == 0) {
        return;
    }
    std::memcpy(s_made, made, sizeof made);
    s_madeValid = true;
    dome.m_colors[0] = DarkenColor(sky[0], 1.0f);
    const CImVector horizon = eclipse(cl.Track(7));
    std::fill(dome.m_colors.begin() + DNSky::RingStart(5), dome.m_colors.begin() + dome.m_numVerts, horizon);
    if (flat) {
        for (uint32_t r = 1; r <= 4; ++r) {
            auto ring = dome.m_colors.begin() + DNSky::RingStart(r);
            std::fill(ring, ring + DNSky::SEGMENTS, eclipse(CImVector(sky[r].value | 0xFF000000u)));
        }
        return;
    }
    CImVector band[5];
    for (uint32_t k = 0; k < 5; ++k) {
        band[k] = LerpColor(sky[k + 1], sky[1], dark);
    }
    float weight[DNSky::SEGMENTS];
    int32_t outside = 0;  // a weight out of 0..1 (or NaN), without a branch a segment
    for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
        const float w = s_gain[s] * dark;
        weight[s] = w;
        outside |= int32_t(!(w >= 0.0f)) | int32_t(!(w <= 1.0f));
    }
    const bool unitWeights = outside == 0;
    for (uint32_t r = 1; r <= 4; ++r) {
        uint16_t start = DNSky::RingStart(r);
        // The colour toward which the fade below zero goes, once per ring.
        CImVector u = LerpColor(band[r - 1], sky[0], 0.7f * dark);
        // The two blends as start and difference per channel, so the loop
        // below is LerpColor's arithmetic without its branches.
        float from[2][3], delta[2][3];
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            from[0][c] = float(Ch(sky[r], shift));
            delta[0][c] = float(Ch(band[r - 1], shift)) - from[0][c];
            from[1][c] = float(Ch(band[r - 1], shift));
            delta[1][c] = float(Ch(u, shift)) - from[1][c];
        }
        // A weight in 0..1 keeps every blend between its two channel values
        // (0..255), so the clamp of LerpColor can go; other weights (a
        // light file's odd darkening, NaN) take it. The loops are plain
        // arrays of the segments, for the compiler's vector code.
        // A segment's start and step are its side's, picked by the side's
        // 0 or 1: the channel values are whole numbers, so the picks are
        // exact.
        int32_t q[3][DNSky::SEGMENTS];
        for (int c = 0; c < 3; ++c) {
            const float fromStep = from[1][c] - from[0][c], deltaStep = delta[1][c] - delta[0][c];
            float start[DNSky::SEGMENTS], step[DNSky::SEGMENTS];
            for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
                start[s] = from[0][c] + s_past[s] * fromStep;
                step[s] = delta[0][c] + s_past[s] * deltaStep;
            }
            if (unitWeights) {
                for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
                    q[c][s] = int32_t(start[s] + step[s] * weight[s]);
                }
            } else {
                for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
                    const float v = start[s] + step[s] * weight[s];
                    q[c][s] = int32_t(!(v > 0.0f) ? 0.0f : v >= 255.0f ? 255.0f : v);
                }
            }
        }
        CImVector* ring = dome.m_colors.data() + start;
        for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
            ring[s].value = 0xFF000000u | uint32_t(q[0][s]) << 16 | uint32_t(q[1][s]) << 8 | uint32_t(q[2][s]);
        }
        if (eclipseAmount != 0) {
            for (uint32_t s = 0; s < DNSky::SEGMENTS; ++s) {
                ring[s] = eclipse(ring[s]);
            }
        }
    }
}

std::vector<DNOverrideSky*>& OverrideSkies() {
    static std::vector<DNOverrideSky*> s_skies;
    return s_skies;
}

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x == '/') {
            x = '\\';
        }
        if (y == '/') {
            y = '\\';
        }
        if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y))) {
            return false;
        }
    }
    return true;
}

// The override sky's model for one frame; false when its time has ended
// (the sky then stops being the override).
bool RenderOverrideSky(DNOverrideSky* sky) {
    const MAPMODELFUNCS& m = MapModelFuncs();
    if (sky->model == nullptr) {
        return true;
    }
    if (m.ModelAdvanceTime(sky->model) == 0) {
        return false;
    }
    m.ModelAnimate(sky->model, NVeltrax::C44Matrix(), 1.0f, C3Vector(), C3Vector(), 0xFFFFFFFFu);
    m.ModelRender(sky->model, nullptr, 0);
    return true;
}

void RenderStars() {
    const DNStars& stars = DayNightStars();
    if (stars.m_alpha < 2 || stars.m_model == nullptr) {
        return;
    }
    const MAPMODELFUNCS& m = MapModelFuncs();
    m.ModelSetVertexAlpha(stars.m_model, stars.m_alpha / 255.0f, GxBlend_Alpha, 1);
    m.ModelAdvanceTime(stars.m_model);
    m.ModelAnimate(stars.m_model, NVeltrax::C44Matrix(), 1.0f, C3Vector(), C3Vector(), 0xFFFFFFFFu);
    m.ModelRender(stars.m_model, nullptr, 0);
}
constexpr float kDeg = 3.1415927f / 180.0f;

// A sky body's last angles and direction: a body holds its height for
// hours of the day.
struct DirectionMemo {
    struct Angle {
        bool known = false;
        uint32_t bits = 0;
        float sin = 0.0f, cos = 0.0f;
    };
    Angle phi, theta;
    bool known = false;  // d is of the angles' last values
    C3Vector d;
};

// An angle's sine and cosine, worked again only when it moves: the second
// moon's heading moves every frame while its height holds.
void SinCos(float a, DirectionMemo::Angle* memo, bool* moved) {
    const uint32_t bits = std::bit_cast<uint32_t>(a);
    if (memo->known && memo->bits == bits) {
        return;
    }
    *memo = DirectionMemo::Angle{true, bits, std::sin(a), std::cos(a)};
    *moved = true;
}

C3Vector Direction(float phi, float theta, DirectionMemo* memo) {
    bool moved = !memo->known;
    SinCos(phi, &memo->phi, &moved);
    SinCos(theta, &memo->theta, &moved);
    if (moved) {
        const DirectionMemo::Angle &p = memo->phi, &t = memo->theta;
        memo->d = C3Vector(p.sin * t.cos, p.sin * t.sin, p.cos);
        memo->d.Normalize();
        memo->known = true;
    }
    return memo->d;
}

// The sun, the moon and the second moon.
DirectionMemo s_bodyDirection[3];

void SetPlanets() {
    float p = s_info.dayProgression;
    s_info.skyObjectScale = (10.0f + s_info.nearDistance) / 10.0f;
    const C2Vector sunPhi[5] = {
        {0.2291667f, 100.0f}, {0.4965278f, 5.0f}, {0.5f, 5.0f}, {0.5034722f, 5.0f}, {0.8958333f, 100.0f}};
    const C2Vector sunSize[4] = {{0.25f, 2.0f}, {0.28125f, 1.0f}, {0.84375f, 1.0f}, {0.875f, 2.0f}};
    const C2Vector moonPhi[5] = {
        {0.0f, 35.0f}, {0.0034722f, 35.0f}, {0.1666667f, 100.0f}, {0.9166667f, 100.0f}, {0.9965278f, 35.0f}};
    const C2Vector moonSize[4] = {{0.0416667f, 1.0f}, {0.1666667f, 1.5f}, {0.9166667f, 1.5f}, {0.9993056f, 1.0f}};
    const C2Vector moon2Theta[3] = {{0.0f, 135.0f}, {1.0f / 6.0f, 150.0f}, {11.0f / 12.0f, 165.0f}};
    DNPlanet& sun = DayNightPlanets()[0];
    sun.m_position =
        s_info.cameraPos + Direction(InterpTable(sunPhi, 5, p) * kDeg, 45.0f * kDeg, &s_bodyDirection[0]) * 12.0f;
    sun.m_size = s_info.skyObjectScale * sun.m_baseSize * InterpTable(sunSize, 4, p);
    DNPlanet& moon = DayNightPlanets()[1];
    moon.m_position =
        s_info.cameraPos + Direction(InterpTable(moonPhi, 5, p) * kDeg, 45.0f * kDeg, &s_bodyDirection[1]) * 12.0f;
    moon.m_size = s_info.skyObjectScale * moon.m_baseSize * InterpTable(moonSize, 4, p);
    // The second moon's phase in steps of 1/65536 day.
    DNPlanet& moon2 = DayNightPlanets()[2];
    double days = double(s_info.dayCount);
    double n = std::floor(65536.0 * p) + std::floor(65536.0 * days);
    double m = std::floor(65536.0 * std::floor((days + p) / moon2.m_cycleDays) * moon2.m_cycleDays);
    float h = float((n - std::min(m, n)) / 65536.0 / moon2.m_cycleDays);
    h -= std::floor(h);
    moon2.m_position =
        s_info.cameraPos +
        Direction(InterpTable(moonPhi, 5, h) * kDeg, InterpTable(moon2Theta, 3, h) * kDeg, &s_bodyDirection[2]) * 12.0f;
    moon2.m_size = s_info.skyObjectScale * moon2.m_baseSize * InterpTable(moonSize, 4, h);
    // The glares over the sun and the first moon, in the sun's colour; the
    // moon glare's size range is the moon's.
    DNSunGlare& sunGlare = DayNightSunGlare();
    DNMoonGlare& moonGlare = DayNightMoonGlare();
    sunGlare.m_position = sun.m_position;
    moonGlare.m_position = moon.m_position;
    for (DNGlare* g : {static_cast<DNGlare*>(&sunGlare), static_cast<DNGlare*>(&moonGlare)}) {
        g->m_color = CImVector((g->m_color.value & 0xFF000000u) | (s_info.light.sunCloudColors[0].value & 0x00FFFFFFu));
    }
    moonGlare.m_sizeMin = moonGlare.m_sizeMax = moon.m_size * s_info.skyObjectScale;
    sunGlare.Update(s_info.frameSeconds);
    moonGlare.Update(s_info.frameSeconds);
}

// The quad of a planet in its own frame, cut and faded at the horizon.
uint32_t PlanetGeometry(const DNPlanet& planet, C3Vector* pos, C2Vector* uv, CImVector* col, uint16_t* idx,
                        uint32_t* indexCount) {
    float z = planet.m_size;
    pos[0] = C3Vector(0.0f, -0.5f * z, 0.5f * z);
    pos[1] = C3Vector(0.0f, 0.5f * z, 0.5f * z);
    pos[2] = C3Vector(0.0f, -0.5f * z, -0.5f * z);
    pos[3] = C3Vector(0.0f, 0.5f * z, -0.5f * z);
    uv[0] = C2Vector(0.0f, 0.0f);
    uv[1] = C2Vector(1.0f, 0.0f);
    uv[2] = C2Vector(0.0f, 1.0f);
    uv[3] = C2Vector(1.0f, 1.0f);
    uint32_t count = 4;
    const uint16_t strip4[4] = {0, 2, 1, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        idx[i] = strip4[i];
    }
    *indexCount = 4;
    float a = planet.m_position.z - s_info.cameraPos.z;
    float top = a + pos[0].z, bottom = a + pos[2].z;
    if (top < 0.0f && bottom < 0.0f) {
        return 0;
    }
    if (!(top > 0.0f && bottom > 0.0f)) {
        float t = top / (top - bottom);
        for (uint32_t i = 2; i < 4; ++i) {
            pos[i].z = pos[0].z + t * (pos[2].z - pos[0].z);
            uv[i].y = t;
        }
    }
    float g = 0.4f * s_info.skyObjectScale;
    if (a + pos[0].z - g > 0.001f && a + pos[2].z - g < 0.001f) {
        float t = (a + pos[0].z - g) / (pos[0].z - pos[2].z);
        for (uint32_t i = 0; i < 2; ++i) {
            pos[4 + i] = C3Vector(pos[i].x, pos[i].y, pos[i].z + t * (pos[i + 2].z - pos[i].z));
            uv[4 + i] = C2Vector(uv[i].x, uv[i].y + t * (uv[i + 2].y - uv[i].y));
        }
        count = 6;
        const uint16_t strip6[8] = {0, 4, 1, 5, 5, 3, 4, 2};
        for (uint32_t i = 0; i < 8; ++i) {
            idx[i] = strip6[i];
        }
        *indexCount = 8;
    }
    for (uint32_t i = 0; i < count; ++i) {
        float hh = a + pos[i].z - g;
        uint32_t alpha = 255;
        if (hh < 0.001f) {
            alpha = uint32_t(std::clamp((g + hh) / g * 255.0f, 0.0f, 255.0f));
        }
        col[i] = CImVector((alpha << 24) | (planet.m_color.value & 0x00FFFFFFu));
    }
    return count;
}

void RenderPlanet(const DNPlanet& planet) {
    C3Vector pos[6];
    C2Vector uv[6];
    CImVector col[6];
    uint16_t idx[8];
    uint32_t indexCount = 0;
    uint32_t n = PlanetGeometry(planet, pos, uv, col, idx, &indexCount);
    if (n == 0) {
        return;
    }
    CGxTex* tex = planet.m_texture != nullptr ? TextureGetGxTex(planet.m_texture, 0, nullptr) : nullptr;
    C3Vector forward = planet.m_position - s_info.cameraPos;
    forward.Normalize();
    C3Vector side(-forward.y, forward.x, 0.0f);
    if (side.SquaredMag() < 1e-8f) {
        side = C3Vector(0.0f, 1.0f, 0.0f);
    }
    side.Normalize();
    C3Vector up = C3Vector::Cross(forward, side);
    C3Vector t = planet.m_position - s_info.cameraPos;
    C44Matrix m(forward.x, forward.y, forward.z, 0.0f, side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f, t.x, t.y,
                t.z, 1.0f);
    for (CImVector& c : col) {
        c = GxDevFormatColor2(c);
    }
    GxXformPush(GxXform_World, m);
    GxRsPush();
    DNSkyQuadStates(int32_t(GxBlend_Alpha), tex);
    GxPrimVertexPtr(n, pos, sizeof(C3Vector), nullptr, 0, col, sizeof(CImVector), uv, sizeof(C2Vector), nullptr, 0);
    GxPrimIndexPtr(indexCount, idx);
    CGxBatch batch(GxPrim_TriangleStrip, 0, indexCount, 0, n - 1);
    GxPrimRender(&batch, 1);
    GxRsPop();
    GxXformPop(GxXform_World);
}

void SetDirection() {
    const C2Vector phiT[4] = {{0.0f, 127.0f}, {0.25f, 110.0f}, {0.5f, 127.0f}, {0.75f, 110.0f}};
    float phi = InterpTable(phiT, 4, s_info.dayProgression) * 3.1415927f / 180.0f;
    float theta = 225.0f * 3.1415927f / 180.0f;
    s_info.sunDir = C3Vector(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
}

void DoAreaLights(bool underwater) {
    if (s_lights.lights.size() <= 1) {
        return;  // the global light alone
    }
    static LightQueue queue;  // empty between frames; keeps its storage
    for (uint32_t i = 1; i < s_lights.lights.size(); ++i) {
        const LightData& l = s_lights.lights[i];
        // A place that is not a number (a damaged file, a lost camera) is
        // near nothing.
        const C3Vector delta = s_info.cameraPos - l.position;
        if (!(delta.SquaredMag() >= 0.0f)) {
            continue;
        }
        const float d = delta.Mag();
        if (d < l.outerRadius) {
            queue.Enqueue(LightQE{d, int32_t(i)});
        }
    }
    // Farthest first, so the nearest light is blended last.
    int32_t t = int32_t(s_info.dayProgression * float(DN_DAY_STEPS));
    while (!queue.Empty()) {
        LightQE q = queue.Dequeue();
        const LightData& l = s_lights.lights[size_t(q.index)];
        CurrentLight tmp = s_info.light;
        SampleLight(t, tmp, l.items[underwater ? 2 : 0], PlanOf(size_t(q.index), underwater ? 2 : 0));
        float w =
            q.distance <= l.innerRadius ? 1.0f : 1.0f - (q.distance - l.innerRadius) / (l.outerRadius - l.innerRadius);
        // An inner radius that is not a number (a damaged file) gives no
        // weight, not a blend that blackens every colour.
        if (!(w >= 0.0f)) {
            continue;
        }
        w = std::min(w, 1.0f);
        CurrentLight& cur = s_info.light;
        for (uint32_t i = 0; i < DN_TRACKS; ++i) {
            cur.Track(i) = InterpColor(cur.Track(i), tmp.Track(i), w);
        }
        cur.fogEnd += (tmp.fogEnd - cur.fogEnd) * w;
        cur.fogStartScalar += (tmp.fogStartScalar - cur.fogStartScalar) * w;
        cur.skyDarkening += (tmp.skyDarkening - cur.skyDarkening) * w;
        cur.skyValues[1] += (tmp.skyValues[1] - cur.skyValues[1]) * w;
    }
}

// The fog of the building the camera stands in: its fog record (the under
// water one under water) blended in by the fraction the query gives; magma
// and slime keep the liquid's fog. Outside every building's fog the values
// keep what they were.
void SetMapObjFog(uint32_t status, float startScalar) {
    SMOFog::Fogs fogs;
    float f = 0.0f;
    s_info.inMapObjFog = CWorld::QueryMapObjFog(nullptr, fogs, f) ? 1 : 0;
    if (!s_info.inMapObjFog) {
        return;
    }
    uint32_t kind = status == 15 ? 15 : status & 3;
    if (kind == 2 || kind == 3) {
        s_info.mapObjFogColor = s_info.worldFogColor;
        s_info.mapObjFogStart = s_info.worldFogStart;
        s_info.mapObjFogEnd = s_info.worldFogEnd;
        return;
    }
    const SMOFog::Fog& fog = fogs.fog[kind <= 1 ? 1 : 0];
    f = std::clamp(f, 0.0f, 1.0f);
    float recordEnd = s_info.farClip > 0.0f ? std::min(fog.end, s_info.farClip) : fog.end;
    s_info.mapObjFogEnd = s_info.worldFogEnd + f * (recordEnd - s_info.worldFogEnd);
    s_info.mapObjFogStart = s_info.mapObjFogEnd * (startScalar + f * (fog.startScalar - startScalar));
    uint32_t a = uint32_t(std::clamp(255.0f * f, 0.0f, 255.999f));
    s_info.mapObjFogColor = DNBlend8(s_info.mapObjFogColor, fog.color, a);
}

// The ambient colour paler and brighter: its saturation x 0.33 and its
// value x 1.25 (at most 1), as floats with alpha 1.
void AmbientFloat(CImVector c, float* out) {
    float r = float(Ch(c, 16)) / 255.0f, g = float(Ch(c, 8)) / 255.0f, b = float(Ch(c, 0)) / 255.0f;
    float v = std::max({r, g, b});
    float lo = std::min({r, g, b});
    float sat = v > 0.0f ? (v - lo) / v : 0.0f;
    float v2 = std::min(1.0f, v * 1.25f);
    float sat2 = sat * 0.33f;
    // Each channel keeps its place between the lowest and the highest.
    auto channel = [&](float x) {
        float t = v > lo ? (v - x) / (v - lo) : 0.0f;  // 0 at the top, 1 at the bottom
        return v2 * (1.0f - sat2 * t);
    };
    out[0] = channel(r);
    out[1] = channel(g);
    out[2] = channel(b);
    out[3] = 1.0f;
}

void SetColors() {
    uint32_t status = s_camLiquid;
    bool underwater = status != 15 && (status & 3) <= 1;
    const LightData* light = s_info.overrideLight != nullptr
                                 ? s_info.overrideLight
                                 : (s_lights.lights.empty() ? nullptr : &s_lights.lights[0]);
    CurrentLight& cl = s_info.light;
    if (light == nullptr) {
        std::memset(static_cast<void*>(&cl), 0xFF, sizeof cl);
        cl.fogEnd = 1e10f;
        cl.fogStartScalar = 0.5f;
        cl.skyDarkening = cl.skyValues[0] = cl.skyValues[1] = cl.skyValues[2] = cl.skyValues[3] = 0.0f;
    } else if (status == 15 || underwater) {
        int32_t t = int32_t(s_info.dayProgression * float(DN_DAY_STEPS));
        TrackPlan* plan = s_info.overrideLight == nullptr ? PlanOf(0, underwater ? 2 : 0) : nullptr;
        SampleLight(t, cl, light->items[underwater ? 2 : 0], plan);
        if (s_info.overrideLight == nullptr) {
            DoAreaLights(underwater);
        }
    } else if ((status & 3) == 2) {
        cl = s_magmaLight;
    } else if ((status & 3) == 3) {
        cl = s_slimeLight;
    }
    // Light colours.
    s_info.directColor = cl.directColor;
    s_info.ambientColor = cl.ambientColor;
    CImVector amb = cl.ambientColor;
    s_info.shadowColor = Make(Ch(cl.shadowOpacityColor, 16), (Ch(amb, 16) * 85 + 255) / 256,
                              (Ch(amb, 8) * 85 + 255) / 256, (Ch(amb, 0) * 85 + 255) / 256);
    uint32_t ar = (Ch(cl.directColor, 16) + Ch(amb, 16)) / 2, ag = (Ch(cl.directColor, 8) + Ch(amb, 8)) / 2,
             ab = (Ch(cl.directColor, 0) + Ch(amb, 0)) / 2;
    s_info.averageColor = Make(0, ar, ag, ab);
    s_info.brightColor = Make(255, std::min(255u, ar + 16), std::min(255u, ag + 16), std::min(255u, ab + 16));
    // Its float form changes only with the colour.
    static bool s_ambientKnown = false;
    static CImVector s_ambient;
    static float s_ambientFloat[4];
    if (!s_ambientKnown || s_ambient.value != amb.value) {
        AmbientFloat(amb, s_ambientFloat);
        s_ambient = amb;
        s_ambientKnown = true;
    }
    std::memcpy(s_info.ambientFloat, s_ambientFloat, sizeof s_ambientFloat);
    // Fog.
    s_info.worldFogEnd = std::min(cl.fogEnd, s_info.farClip > 0.0f ? s_info.farClip : cl.fogEnd);
    s_info.worldFogStart = s_info.worldFogEnd * cl.fogStartScalar;
    s_info.worldFogColor = cl.Track(7);
    SetMapObjFog(status, cl.fogStartScalar);
    if (s_fogFxDuration != 0.0f) {
        if (s_info.clockSeconds > s_fogFxEndTime) {
            s_fogFxDuration = 0.0f;
        } else {
            float f =
                std::clamp(std::exp(-5.0f * (s_info.clockSeconds - s_fogFxStartTime) / s_fogFxDuration), 0.0f, 1.0f);
            float k = 1.0f - f;
            s_fogFxLerp = k;
            s_info.worldFogStart *= k;
            s_info.worldFogEnd *= k;
            uint32_t a = uint32_t(std::clamp(255.0f * (1.0f - k), 0.0f, 255.999f));
            s_info.worldFogColor = DNBlend8(s_info.worldFogColor, s_fogFxColor, a);
            // The building's fog closes in the same way.
            s_info.mapObjFogStart *= k;
            s_info.mapObjFogEnd *= k;
            s_info.mapObjFogColor = DNBlend8(s_info.mapObjFogColor, s_fogFxColor, a);
        }
    }
    if (underwater) {
        float b = 1.0f;
        if (status == 1) {
            b = 1.0f + std::max(s_info.cameraPos.z, -30.0f) / 30.0f;
        }
        s_info.worldFogColor = DarkenColor(s_info.worldFogColor, 0.5f + 0.5f * b);
        s_info.ambientColor = DarkenColor(s_info.ambientColor, 0.5f + 0.5f * b);
        s_info.directColor = DarkenColor(s_info.directColor, 0.75f + 0.25f * b);
    }
    SetSkyColors();
    DNPlanet* planets = DayNightPlanets();
    for (uint32_t i = 0; i < 3; ++i) {
        planets[i].m_color = s_info.light.sunCloudColors[0];
    }
    if (s_info.eclipseAmount != 0) {
        const uint8_t a = s_info.eclipseAmount;
        s_info.worldFogColor = DNBlend8(s_info.worldFogColor, s_info.eclipseColor, a);
        s_info.ambientColor = DNBlend8(s_info.ambientColor, s_info.eclipseColor, a);
        s_info.directColor = DNBlend8(s_info.directColor, s_info.eclipseColor, a);
        // The sun and the first moon darken with the sky they stand in.
        planets[0].m_color = DNBlend8(planets[0].m_color, s_info.eclipseColor, a);
        planets[1].m_color = DNBlend8(planets[1].m_color, s_info.eclipseColor, a);
    }
    s_info.nightGlow = InterpTable(kNightTable, 4, s_info.dayProgression);
}

}  // namespace

DNInfo* DayNightGetInfo() { return &s_info; }

/// Builds the model for a map: the record zeroed, the map's lights, the
/// sky controls, both domes, the cloud curve, the glares, discs and stars,
/// the fixed magma and slime lights, the sky shown, the death light.
void DayNightInitialize(const LightGroup* lights) {
    s_info = DNInfo();
    s_lights = lights != nullptr ? *lights : LightGroup();
    PlanTracks();
    s_camLiquid = 15;
    // The controls exist from the first map on; later loads find them
    // registered, and the variable's callback runs again with its value
    // (making the cloud texture).
    DayNightRegisterSkyControls();
    DayNightSky().GenSphere(1.0f);
    DNClouds& clouds = DayNightClouds();
    clouds.GenSphere(1.0f);
    if (clouds.m_texels.empty()) {
        clouds.SetLOD(0, 0);  // no variable to make the texture (tools, tests)
    }
    clouds.ComputeAlphaCurve();
    clouds.m_layers = 1;
    DayNightInitSkyBodies();
    auto fixed = [](CurrentLight& l, uint32_t direct, uint32_t ambient, uint32_t fog, float fogEnd, float fogStart) {
        l = CurrentLight();
        l.directColor = CImVector(direct);
        l.ambientColor = CImVector(ambient);
        l.skyColors[5] = CImVector(fog);
        l.fogEnd = fogEnd;
        l.fogStartScalar = fogStart;
        l.shadowOpacityColor = CImVector(0xFF808080u);
    };
    fixed(s_slimeLight, 0xFF4E9314u, 0xFF006000u, 0xFF00FF00u, 50.0f, -1.0f);
    fixed(s_magmaLight, 0xFFFF5500u, 0xFF6F2000u, 0xFFC83400u, 27.0f, -2.0f);
    s_info.skyShown = 1;
    s_info.eclipseAmount = 0;
    InitDeathLight();
    // A running fog effect goes on across a map load.
    s_initialized = true;
}

/// Releases the override skies always; the cloud texture, the glare and
/// disc textures and the star model when the model was built. The light
/// group, the domes and the fixed lights stay for the next map.
void DayNightDestroy() {
    for (DNOverrideSky* sky : OverrideSkies()) {
        if (sky->model != nullptr) {
            MapModelFuncs().ModelClose(sky->model);
        }
        delete sky;
    }
    OverrideSkies().clear();
    s_info.overrideSky = nullptr;
    s_lights = LightGroup();
    s_plans.clear();
    DayNightAreaLights() = LightGroup();
    if (!s_initialized) {
        return;
    }
    DayNightClouds().Destroy();
    DayNightDestroySkyBodies();
    s_initialized = false;
}

bool DayNightIsInitialized() { return s_initialized; }

/// The sun glare, then the moon glare, when the sky shows without an
/// override sky.
void DayNightRenderGlares() {
    if (s_info.skyShown == 0 || s_info.overrideSky != nullptr) {
        return;
    }
    DayNightSunGlare().Render();
    DayNightMoonGlare().Render();
}

DNOverrideSky* DayNightSetOverrideSky(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        s_info.overrideSky = nullptr;
        return nullptr;
    }
    for (DNOverrideSky* sky : OverrideSkies()) {
        if (SameName(sky->name, name)) {
            s_info.overrideSky = sky;
            return sky;
        }
    }
    DNOverrideSky* sky = new DNOverrideSky;
    sky->name = name;
    CStatus status;
    CModelCreate create = {};
    const MAPMODELFUNCS& m = MapModelFuncs();
    sky->model = m.ModelCreate(name, &create, &status);
    if (sky->model != nullptr) {
        m.ModelSetSequence(sky->model, 0, 0);
        m.ModelSetMaterialDisables(sky->model, 128, 0, 0);
    }
    OverrideSkies().push_back(sky);
    s_info.overrideSky = sky;
    return sky;
}

void DayNightSetCameraLiquid(uint32_t status) { s_camLiquid = status; }

/// The planets' position and size (after the lighting update) for tests.
C3Vector DayNightPlanetPosition(uint32_t planet, float* size) {
    *size = DayNightPlanets()[planet % 3].m_size;
    return DayNightPlanets()[planet % 3].m_position;
}

/// Nothing before the first start-up: there is no sky to light yet.
void DayNightUpdateLighting() {
    if (!s_initialized) {
        return;
    }
    // The heading of the last direction, kept while the camera does not turn.
    static bool s_dirKnown = false;
    static uint32_t s_dirBits[3] = {};
    static float s_heading = 0.0f;
    const C3Vector& f = s_info.cameraDir;
    const uint32_t dirBits[3] = {std::bit_cast<uint32_t>(f.x), std::bit_cast<uint32_t>(f.y),
                                 std::bit_cast<uint32_t>(f.z)};
    if (!s_dirKnown || std::memcmp(dirBits, s_dirBits, sizeof dirBits) != 0) {
        float heading = f.x * f.x + f.y * f.y > 0.0001f ? std::atan2(f.y, f.x) : std::atan2(f.z, f.x);
        if (heading < 0.0f) {
            heading += 6.2831855f;
        }
        s_heading = heading;
        std::memcpy(s_dirBits, dirBits, sizeof dirBits);
        s_dirKnown = true;
    }
    s_info.cameraYaw = s_heading;
    SetColors();
    SetDirection();
    SetPlanets();
    DayNightClouds().Update(false);
    float fade = InterpTable(DNStars::m_fadeTable, 4, s_info.dayProgression);
    DayNightStars().m_alpha = uint8_t(254.0f * fade + 1.0f);
}

uint8_t DayNightStarAlpha() { return DayNightStars().m_alpha; }

void DayNightForceFullUpdate() {
    if (!s_initialized) {
        return;
    }
    SetColors();
    SetDirection();
    SetPlanets();
    DayNightClouds().Update(true);
}

bool DayNightFogFxLerp(float* lerp) {
    *lerp = s_fogFxLerp;
    return s_fogFxDuration != 0.0f;
}

void DayNightSetEclipse(CImVector color, float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    s_info.eclipseColor = color;
    s_info.eclipseAmount = uint8_t(std::clamp(255.0f * amount, 0.0f, 255.999f));
}

/// Before the first map's start-up there is no sky to light yet: the light
/// is only stored.
void DayNightSetOverrideLight(const LightData* light) {
    s_info.overrideLight = light;
    if (!s_initialized) {
        return;
    }
    SetColors();
    SetDirection();
    SetPlanets();
    DayNightClouds().Update(true);
}

void DayNightFogFX(float duration, CImVector color) {
    s_fogFxDuration = duration;
    if (duration != 0.0f) {
        s_fogFxStartTime = s_info.clockSeconds;
        s_fogFxEndTime = s_fogFxStartTime + duration;
        s_fogFxColor = color;
    }
}

CImVector InterpColor(CImVector a, CImVector b, float t) { return LerpColor(a, b, t); }

CImVector DarkenColor(CImVector c, float factor) {
    C3Vector rgb(float(Ch(c, 16)) / 255.0f, float(Ch(c, 8)) / 255.0f, float(Ch(c, 0)) / 255.0f);
    float mx = std::max({rgb.x, rgb.y, rgb.z});
    // Scaling the HSV value scales every channel alike.
    float scale = mx > 0.0f ? std::min(1.0f, mx * factor) / mx : 0.0f;
    auto conv = [&](float v) { return uint32_t(std::clamp(255.0f * v * scale, 0.0f, 255.999f)); };
    return Make(255, conv(rgb.x), conv(rgb.y), conv(rgb.z));
}

CImVector DNBlend8(CImVector c, CImVector target, uint32_t a) {
    if (a == 0) {
        return c;
    }
    if (a >= 255) {
        return CImVector((c.value & 0xFF000000u) | (target.value & 0x00FFFFFFu));
    }
    auto ch = [&](int shift) {
        int32_t v = int32_t(Ch(c, shift));
        int32_t d = int32_t(Ch(target, shift)) - v;
        int32_t step = int32_t(std::floor(float(int32_t(a) * d) / 256.0f));
        return uint32_t(v + step);
    };
    return Make(Ch(c, 24), ch(16), ch(8), ch(0));
}

void CalcIndividualLightColor(int32_t time, uint32_t row, const LightDataItem& item, CImVector* color, float* value) {
    uint32_t trackNo = row < 18 ? row : (row < 20 ? 7 : 9);
    KeySegment seg;
    if (!FindSegment(item.tracks[trackNo], time, &seg)) {
        return;
    }
    if (row < 18) {
        if (color != nullptr) {
            *color = SegmentColor(item.tracks[trackNo], seg, nullptr);
        }
    } else if (value != nullptr) {
        *value = SegmentValue(item, row, seg);
    }
}

void CalcLightColors(int32_t time, CurrentLight& out, const LightDataItem& item) {
    SampleLight(time, out, item, nullptr);
}

void DayNightRenderSky() {
    if (!s_info.skyShown || s_camLiquid != 15) {
        GxSceneSetClearColor(s_info.skyShown ? s_info.worldFogColor : CImVector(0xFF000000u));
        GxSceneClear(3);
        return;
    }
    if (g_theGxDevicePtr != nullptr && !GxMasterEnable(GxMasterEnable_PolygonFill)) {
        GxSceneSetClearColor(CImVector(0xFF000000u));
        GxSceneClear(3);
    }
    if (s_info.overrideSky != nullptr) {
        if (!RenderOverrideSky(s_info.overrideSky)) {
            s_info.overrideSky = nullptr;
        }
        return;
    }
    const DNSky& dome = DayNightSky();
    const uint32_t n = dome.m_numVerts;
    if (n == 0 || n > DNSky::MAX_VERTS || dome.m_numIndices != DNSky::NUM_INDICES) {
        return;
    }
    C3Vector pos[DNSky::MAX_VERTS];
    CImVector colors[DNSky::MAX_VERTS];
    for (uint32_t i = 0; i < n; ++i) {
        pos[i] = dome.m_verts[i] * 10.0f;
        colors[i] = GxDevFormatColor2(dome.m_colors[i]);
    }
    // One strip of 50 indices between each two rings.
    CGxBatch strips[DNSky::RINGS - 1];
    for (uint32_t k = 0; k < DNSky::RINGS - 1; ++k) {
        strips[k] = CGxBatch(GxPrim_TriangleStrip, k * 50, 50, 0, uint16_t(n - 1));
    }
    GxXformPush(GxXform_World, C44Matrix());
    GxRsPush();
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_BlendingMode, int32_t(0));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxPrimVertexPtr(n, pos, sizeof(C3Vector), nullptr, 0, colors, sizeof(CImVector), nullptr, 0, nullptr, 0);
    GxPrimIndexPtr(dome.m_numIndices, dome.m_indices.data());
    for (const CGxBatch& strip : strips) {
        GxPrimRender(&strip, 1);
    }
    GxRsPop();
    GxXformPop(GxXform_World);
    RenderStars();
    for (uint32_t i = 0; i < 3; ++i) {
        RenderPlanet(DayNightPlanets()[i]);
    }
    DayNightClouds().Render();
}
