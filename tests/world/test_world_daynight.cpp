// Day and night: light, fog and sky colours at chosen game times against
// values worked by hand from the interpolation rules, under water and in
// an eclipse; the interpolation tables.

#include "ConsoleEnd.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// A light whose tracks run through two keys (6:00 and 18:00), so values
// between them are linear in time and wrap over midnight.
LightGroup TwoKeyLight() {
    LightGroup group;
    group.lights.resize(1);
    LightDataItem& item = group.lights[0].items[0];
    for (uint32_t t = 0; t < 18; ++t) {
        item.tracks[t].push_back(LightKey{720, CImVector(0xFF000000u | (t * 10u))});
        item.tracks[t].push_back(LightKey{2160, CImVector(0xFFC08040u | (t * 10u))});
    }
    item.tracks[1] = {LightKey{720, CImVector(0xFF303030u)}, LightKey{2160, CImVector(0xFF909090u)}};
    item.tracks[8] = {LightKey{1440, CImVector(0xFF990000u)}};           // one key: constant
    item.fogValues = {C2Vector(100.0f, 0.5f), C2Vector(300.0f, 0.25f)};  // at the keys of track 7
    item.skyDarkening = 0;
    group.lights[0].items[2] = item;
    return group;
}

uint32_t Ch(CImVector c, int shift) { return (c.value >> shift) & 0xFF; }

// The lighting started with a map's lights, the camera in the open air.
DNInfo* StartLighting(const LightGroup& lights, float farClip) {
    DayNightInitialize(&lights);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = farClip;
    DayNightSetCameraLiquid(15);
    return dn;
}

}  // namespace

TEST(DayNight, ColoursAtChosenTimesFollowTheTracks) {
    LightGroup lights = TwoKeyLight();
    DNInfo* dn = StartLighting(lights, 1000.0f);
    struct Case {
        float progression;
        uint32_t directRed;  // 0xC0 * d / span of track 0's red channel
        uint32_t ambient;    // track 1, every channel
        float fogEnd;
        float nightFactor;
    } cases[] = {
        {0.25f, 0x00, 0x30, 100.0f, 1.0f},  // 6:00, the first key
        {0.5f, 0x60, 0x60, 200.0f, 0.0f},   // noon, halfway
        {0.75f, 0xC0, 0x90, 300.0f, 0.0f},  // 18:00, the second key
        {0.0f, 0x60, 0x60, 200.0f, 1.0f},   // midnight, halfway through the wrap
        {1.0f, 0x60, 0x60, 200.0f, 1.0f},   // index 2880 wraps as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progression);
        dn->dayProgression = c.progression;
        DayNightUpdateLighting();
        EXPECT_EQ(Ch(dn->directColor, 16), c.directRed);
        EXPECT_EQ(Ch(dn->ambientColor, 8), c.ambient);
        EXPECT_FLOAT_EQ(dn->worldFogEnd, c.fogEnd);
        EXPECT_NEAR(dn->nightGlow, c.nightFactor, 1e-5f);
        // Shadow: a third of the ambient colour, opacity from track 8's red.
        EXPECT_EQ(Ch(dn->shadowColor, 24), 0x99u);
        EXPECT_EQ(Ch(dn->shadowColor, 16), (c.ambient * 85 + 255) / 256);
        // The window light of buildings: the average of direct and ambient
        // (no alpha), and that brightened by 16 (opaque).
        const uint32_t average = (c.directRed + c.ambient) / 2;
        EXPECT_EQ(dn->averageColor.value >> 16, average);
        EXPECT_EQ(dn->brightColor.value >> 16, 0xFF00u | (average + 16));
        // The fog colour is track 7 (its blue channel carries 7 x 10).
        EXPECT_EQ(Ch(dn->worldFogColor, 0), (Ch(dn->worldFogColor, 0) & 0xC0) | 70u);
    }
    // Noon fog start is the fog end times the interpolated scalar.
    dn->dayProgression = 0.5f;
    DayNightUpdateLighting();
    EXPECT_FLOAT_EQ(dn->worldFogStart, 200.0f * 0.375f);
    // The fog end never passes the far clip.
    dn->farClip = 150.0f;
    DayNightUpdateLighting();
    EXPECT_FLOAT_EQ(dn->worldFogEnd, 150.0f);
}

// The ambient colour as floats, paler (saturation x 0.33) and brighter
// (value x 1.25, at most 1), each channel kept in its place between the
// lowest and the highest.
TEST(DayNight, AmbientFloatIsPalerAndBrighter) {
    struct Case {
        uint32_t ambient;
        float rgb[3];
    } cases[] = {
        {0xFF806040u, {0.627451f, 0.575686f, 0.523922f}},
        {0xFFF0F0F0u, {1.0f, 1.0f, 1.0f}},
        {0xFF000000u, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ambient);
        LightGroup lights = TwoKeyLight();
        lights.lights[0].items[0].tracks[1] = {LightKey{0, CImVector(c.ambient)}};
        DayNightInitialize(&lights);
        DayNightSetCameraLiquid(15);
        DNInfo* dn = DayNightGetInfo();
        dn->dayProgression = 0.5f;
        DayNightUpdateLighting();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(dn->ambientFloat[i], c.rgb[i], 1e-5f) << i;
        }
        EXPECT_EQ(dn->ambientFloat[3], 1.0f);
    }
}

TEST(DayNight, OceanDepthEclipseAndNoLight) {
    LightGroup lights = TwoKeyLight();
    DayNightInitialize(&lights);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = 1000.0f;
    dn->dayProgression = 0.75f;
    DayNightSetCameraLiquid(15);
    DayNightUpdateLighting();
    CImVector direct = dn->directColor;
    // 30 yards or more below the ocean: ambient and fog halved in value,
    // direct light scaled by 0.75.
    DayNightSetCameraLiquid(1);
    dn->cameraPos = C3Vector(0.0f, 0.0f, -40.0f);
    DayNightUpdateLighting();
    EXPECT_EQ(Ch(dn->ambientColor, 16), uint32_t(255.0f * (0x90 / 255.0f * 0.5f)));
    EXPECT_EQ(Ch(dn->directColor, 16), uint32_t(255.0f * (Ch(direct, 16) / 255.0f * 0.75f)));
    // At the surface nothing darkens.
    dn->cameraPos = C3Vector(0.0f, 0.0f, 0.0f);
    DayNightUpdateLighting();
    EXPECT_EQ(Ch(dn->ambientColor, 16), 0x90u);
    // No eclipse: the sun and the first moon shine in the light's track 9
    // colour. A full eclipse takes the eclipse colour, planets included
    // (their own alpha kept); the second moon is left as it was.
    DayNightSetCameraLiquid(15);
    DayNightSetEclipse(CImVector(0xFF123456u), 0.0f);
    DayNightUpdateLighting();
    const CImVector track9 = dn->light.sunCloudColors[0];
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(DayNightPlanets()[i].m_color.value, track9.value) << i;
    }
    // The amount is kept as a byte: 255 times it, rounded down.
    for (const auto& [amount, stored] : {std::pair{0.5f, 127u}, std::pair{0.25f, 63u}, std::pair{1.0f, 255u}}) {
        DayNightSetEclipse(CImVector(0xFF123456u), amount);
        EXPECT_EQ(uint32_t(DayNightGetInfo()->eclipseAmount), stored) << amount;
    }
    DayNightSetEclipse(CImVector(0xFF123456u), 1.0f);
    DayNightUpdateLighting();
    EXPECT_EQ(dn->worldFogColor.value & 0x00FFFFFFu, 0x123456u);
    EXPECT_EQ(dn->directColor.value & 0x00FFFFFFu, 0x123456u);
    EXPECT_EQ(DayNightPlanets()[0].m_color.value, (track9.value & 0xFF000000u) | 0x123456u);
    EXPECT_EQ(DayNightPlanets()[1].m_color.value, (track9.value & 0xFF000000u) | 0x123456u);
    EXPECT_EQ(DayNightPlanets()[2].m_color.value, track9.value);
    DayNightSetEclipse(CImVector(0xFF123456u), 0.0f);
    // No light at all: white, and the fog end clipped to the far clip.
    DayNightInitialize(nullptr);
    dn->farClip = 500.0f;
    DayNightUpdateLighting();
    EXPECT_EQ(dn->directColor.value & 0x00FFFFFFu, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(dn->worldFogEnd, 500.0f);
    EXPECT_FLOAT_EQ(dn->worldFogStart, 250.0f);
}

// In magma or slime a fixed light replaces the map's: its colours, and a
// fog whose negative start scalar puts the fog's start behind the camera.
TEST(DayNight, MagmaAndSlimeHaveTheirOwnFixedLights) {
    LightGroup lights = TwoKeyLight();
    DNInfo* dn = StartLighting(lights, 1000.0f);
    dn->dayProgression = 0.5f;
    struct Case {
        uint32_t status;
        uint32_t direct, ambient, fog;
        float fogEnd, fogStart;
    } cases[] = {
        {2, 0xFFFF5500u, 0xFF6F2000u, 0xFFC83400u, 27.0f, -54.0f},  // magma
        {3, 0xFF4E9314u, 0xFF006000u, 0xFF00FF00u, 50.0f, -50.0f},  // slime
        {6, 0xFFFF5500u, 0xFF6F2000u, 0xFFC83400u, 27.0f, -54.0f},  // kind from the low two bits
    };
    for (const Case& c : cases) {
        DayNightSetCameraLiquid(c.status);
        DayNightUpdateLighting();
        EXPECT_EQ(dn->directColor.value, c.direct) << c.status;
        EXPECT_EQ(dn->ambientColor.value, c.ambient) << c.status;
        EXPECT_EQ(dn->worldFogColor.value, c.fog) << c.status;
        EXPECT_FLOAT_EQ(dn->worldFogEnd, c.fogEnd) << c.status;
        EXPECT_FLOAT_EQ(dn->worldFogStart, c.fogStart) << c.status;
        // A third of the ambient colour, at the opacity of the shadow track.
        EXPECT_EQ(dn->shadowColor.value >> 24, 0x80u) << c.status;
    }
    DayNightSetCameraLiquid(15);
}

TEST(DayNight, InterpolationTablesAndBlends) {
    const C2Vector table[4] = {{0.25f, 1.0f}, {7.0f / 24.0f, 0.0f}, {20.5f / 24.0f, 0.0f}, {21.5f / 24.0f, 1.0f}};
    struct Case {
        float t, value;
    } cases[] = {{0.25f, 1.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}, {0.27083333f, 0.5f}, {0.875f, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(InterpTable(table, 4, c.t), c.value, 1e-4f) << c.t;
    }
    EXPECT_EQ(InterpColor(CImVector(0xFF000000u), CImVector(0xFFFF8040u), 0.5f).value, 0xFF7F4020u);
    EXPECT_EQ(DNBlend8(CImVector(0x80102030u), CImVector(0xFFFFFFFFu), 255).value, 0x80FFFFFFu);
    EXPECT_EQ(DNBlend8(CImVector(0x80000000u), CImVector(0xFF000100u), 128).value, 0x80000000u);
    EXPECT_EQ(DNBlend8(CImVector(0x80000000u), CImVector(0xFF640000u), 128).value, 0x80320000u);
}

// The sun stands 5 degrees from the zenith at noon and below the horizon
// plane at 21:30, 12 yards from the camera.
TEST(DayNight, SunAndMoonPositions) {
    DayNightInitialize(nullptr);
    DNInfo* dn = DayNightGetInfo();
    dn->cameraPos = C3Vector(100.0f, 200.0f, 30.0f);
    struct Case {
        float progression;
        uint32_t planet;
        float height;  // above the camera
    } cases[] = {
        {0.5f, 0, 12.0f * std::cos(5.0f * 3.1415927f / 180.0f)},
        {0.8958333f, 0, 12.0f * std::cos(100.0f * 3.1415927f / 180.0f)},
        {0.0f, 1, 12.0f * std::cos(35.0f * 3.1415927f / 180.0f)},
    };
    for (const Case& c : cases) {
        dn->dayProgression = c.progression;
        DayNightUpdateLighting();
        float size = 0.0f;
        C3Vector p = DayNightPlanetPosition(c.planet, &size);
        EXPECT_NEAR(p.z - 30.0f, c.height, 1e-3f) << c.progression;
        EXPECT_NEAR((p - dn->cameraPos).Mag(), 12.0f, 1e-3f);
        EXPECT_GT(size, 0.0f);
    }
}

namespace {

// Tracks of every shape a light file may hold, for the lighting's kept
// segments against a full search of the keys.
LightGroup AssortedTracks() {
    LightGroup group;
    group.lights.resize(1);
    LightDataItem& item = group.lights[0].items[0];
    auto keys = [](std::initializer_list<std::pair<int32_t, uint32_t>> list) {
        std::vector<LightKey> out;
        for (const auto& [time, rgb] : list) {
            out.push_back(LightKey{time, CImVector(0xFF000000u | rgb)});
        }
        return out;
    };
    item.tracks[0] = keys({{0, 0x102030}, {720, 0xF0E0D0}, {1440, 0x00FF00}, {2160, 0x0000FF}});
    item.tracks[1] = keys({{300, 0xFF0000}, {1000, 0x00FF80}, {2500, 0x8080FF}});   // wraps from 2500 to 300
    item.tracks[2] = keys({{1200, 0x445566}});                                      // one key: constant
    item.tracks[3] = keys({{2000, 0xFF00FF}, {100, 0x00FFFF}, {900, 0x112233}});    // out of order
    item.tracks[4] = keys({{500, 0x202020}, {500, 0xE0E0E0}, {1800, 0x606060}});    // two keys at one time
    item.tracks[5] = keys({{-100, 0x000000}, {1000, 0xFFFFFF}, {3000, 0x808080}});  // times off the day
    // tracks[6] has no keys: its colour stays what it was.
    item.tracks[7] = keys({{200, 0x0A141E}, {1300, 0xC8B4A0}, {2600, 0x5A6E82}});
    item.tracks[8] = keys({{0, 0x000000}, {5000000, 0xFFFFFF}});               // a long segment
    item.tracks[9] = keys({{0, 0xFFFFFF}, {INT32_MAX / 2, 0x000000}});         // longer than 32-bit arithmetic
    item.tracks[10] = keys({{0, 0x123456}, {1, 0xFEDCBA}, {2879, 0x00FF00}});  // one-step segment
    item.tracks[11] = keys({{0, 0x000000}, {3, 0x030303}, {1500, 0xFFFFFF}});  // thirds of whole steps
    for (uint32_t t = 12; t < DN_TRACKS; ++t) {
        item.tracks[t] = keys({{400 + 60 * int32_t(t), 0x010101u * t}, {2000 + 20 * int32_t(t), 0xFFFFFFu - t}});
    }
    // Values whose blends round: a key's value from either side of it differs.
    item.fogValues = {C2Vector(700.7f, 0.123f), C2Vector(100.3f, 0.789f), C2Vector(0.7f, 0.456f)};
    item.sunValues = {NVeltrax::C4Vector(1.0f, 0.2f, 0.0f, 1.0f), NVeltrax::C4Vector(1.0f, 0.9f, 0.0f, 1.0f)};
    return group;
}

}  // namespace

// The lighting keeps each track's segment and the samples of an unchanged
// time between frames; whatever the times do (forward step by step, on a
// key, the same time again, back, across midnight) it gives what a full
// search of the keys gives.
TEST(DayNight, KeptSegmentsGiveWhatAFullSearchGives) {
    LightGroup lights = AssortedTracks();
    DNInfo* dn = StartLighting(lights, 1e6f);
    const LightDataItem& item = lights.lights[0].items[0];
    std::vector<float> days;
    // A step a frame for the first half of the day, seven after.
    for (int32_t t = 0; t < DN_DAY_STEPS; t += t < DN_DAY_STEPS / 2 ? 1 : 7) {
        days.push_back((float(t) + 0.5f) / float(DN_DAY_STEPS));
    }
    for (int32_t t : {0, 1, 2, 100, 200, 300, 500, 720, 900, 1000, 1300, 1440, 2160, 2500, 2600, 2879}) {
        days.push_back((float(t) + 0.5f) / float(DN_DAY_STEPS));  // on each key
        days.push_back((float(t) + 0.5f) / float(DN_DAY_STEPS));  // and again
    }
    for (float p : {0.9f, 0.1f, 0.99f, 0.0f, 0.5f, 0.2f, 1.0f, 0.3f}) {
        days.push_back(p);  // jumps both ways
    }
    // From one segment of track 0 to the next, one step further into it.
    days.push_back(100.5f / float(DN_DAY_STEPS));
    days.push_back(821.5f / float(DN_DAY_STEPS));
    for (float p : days) {
        const int32_t time = int32_t(p * float(DN_DAY_STEPS));
        SCOPED_TRACE(time);
        CurrentLight expected = dn->light;
        CalcLightColors(time, expected, item);
        dn->dayProgression = p;
        DayNightUpdateLighting();
        for (uint32_t t = 0; t < DN_TRACKS; ++t) {
            EXPECT_EQ(dn->light.Track(t).value, expected.Track(t).value) << "track " << t;
        }
        EXPECT_EQ(dn->light.fogEnd, expected.fogEnd);
        EXPECT_EQ(dn->light.fogStartScalar, expected.fogStartScalar);
        EXPECT_EQ(dn->light.skyValues[1], expected.skyValues[1]);
    }
    DayNightDestroy();
}

// The sky dome keeps its colours while what they are made of holds; a
// turn of the camera at dawn, an eclipse, a new time or a dome built again
// each make them anew, as a dome coloured for the first time would be.
TEST(DayNight, KeptSkyColoursMatchColoursMadeAnew) {
    LightGroup lights;
    lights.lights.resize(1);
    LightDataItem& item = lights.lights[0].items[0];
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        item.tracks[t] = {LightKey{0, CImVector(0xFF000000u | (0x3A1F07u * (t + 1) & 0xFFFFFFu))},
                          LightKey{1440, CImVector(0xFF000000u | (0x0B52C9u * (t + 3) & 0xFFFFFFu))}};
    }
    item.fogValues = {C2Vector(300.0f, 0.3f), C2Vector(500.0f, 0.6f)};
    item.skyDarkening = 1;
    DNInfo* dn = StartLighting(lights, 1000.0f);
    const C3Vector east(1.0f, 0.0f, 0.0f), north(0.0f, 1.0f, 0.0f);
    struct Frame {
        float progression;
        C3Vector facing;
        float eclipse;
        bool changes;  // the dome differs from the frame before
    } frames[] = {
        {0.2f, east, 0.0f, true},   // dawn: the sky darkens in its band
        {0.2f, east, 0.0f, false},  // the same frame again
        {0.2f, north, 0.0f, true},  // only the camera turns
        {0.2f, north, 0.6f, true},  // only an eclipse begins
        {0.2f, north, 0.0f, true},  // and ends
        {0.5f, north, 0.0f, true},  // noon: no darkening
        {0.5f, east, 0.0f, false},  // a turn at noon changes nothing
        {0.9f, east, 0.0f, true},   // dusk
        {0.2f, east, 0.0f, true},   // back to the first frame
    };
    std::vector<CImVector> before;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.progression);
        dn->dayProgression = f.progression;
        dn->cameraDir = f.facing;
        DayNightSetEclipse(CImVector(0xFF204080u), f.eclipse);
        DayNightUpdateLighting();
        const std::vector<CImVector> kept = DayNightSky().m_colors;
        if (!before.empty()) {
            EXPECT_EQ(kept != before, f.changes);
        }
        before = kept;
        DayNightSky().GenSphere(1.0f);  // a dome without colours
        DayNightUpdateLighting();
        const std::vector<CImVector>& made = DayNightSky().m_colors;
        ASSERT_EQ(kept.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(kept[i].value, made[i].value) << "vertex " << i;
        }
    }
    DayNightDestroy();
}

// The second moon's heading follows its phase over the days (between 135
// and 165 degrees) while its height holds; it stays 12 yards out.
TEST(DayNight, TheSecondMoonTurnsWithItsPhase) {
    DayNightInitialize(nullptr);
    DNInfo* dn = DayNightGetInfo();
    dn->cameraPos = C3Vector(-50.0f, 20.0f, 5.0f);
    dn->dayProgression = 0.5f;
    std::vector<float> headings;
    // Worked from the phase rule with the period of 1.7 days: at noon of
    // day 0 the phase is 0.5 / 1.7, of day 1.5 (2 - 1.7) / 1.7, of day 3
    // (3.5 - 3.4) / 1.7, each in steps of 1/65536 day.
    const std::map<float, float> worked = {{0.0f, 152.549f}, {1.5f, 150.196f}, {3.0f, 140.294f}};
    for (float days : {0.0f, 1.5f, 3.0f, 4.5f}) {
        SCOPED_TRACE(days);
        dn->dayCount = days;
        DayNightUpdateLighting();
        float size = 0.0f;
        C3Vector d = DayNightPlanetPosition(2, &size) - dn->cameraPos;
        EXPECT_NEAR(d.Mag(), 12.0f, 1e-3f);
        float heading = std::atan2(d.y, d.x) * 180.0f / 3.1415927f;
        EXPECT_GE(heading, 135.0f - 1e-3f);
        EXPECT_LE(heading, 165.0f + 1e-3f);
        if (worked.count(days) != 0) {
            EXPECT_NEAR(heading, worked.at(days), 0.01f);
        }
        for (float h : headings) {
            EXPECT_GT(std::fabs(heading - h), 0.01f);
        }
        headings.push_back(heading);
    }
    DayNightDestroy();
}

// Rings 1 to 4 at dawn under a heading of 50 degrees: the fade coordinate
// starts a quarter turn past the heading and falls by 1/24 a vertex
// (wrapping below 0); each vertex blends its ring's colour toward the band
// by the fade, or past it toward the top colour where the fade is negative.
TEST(DayNight, SkyRingsFadeFromAQuarterTurnPastTheHeading) {
    LightGroup lights;
    lights.lights.resize(1);
    LightDataItem& item = lights.lights[0].items[0];
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        item.tracks[t] = {LightKey{0, CImVector(0xFF000000u | (0x3A1F07u * (t + 1) & 0xFFFFFFu))}};
    }
    item.fogValues = {C2Vector(300.0f, 0.3f)};
    item.skyDarkening = 1;
    DNInfo* dn = StartLighting(lights, 1000.0f);
    DayNightSetEclipse(CImVector(0xFF204080u), 0.0f);
    const float heading = 50.0f * 3.14159265f / 180.0f;
    dn->dayProgression = 0.2f;
    dn->cameraDir = C3Vector(std::cos(heading), std::sin(heading), 0.0f);
    DayNightUpdateLighting();
    CurrentLight& cl = dn->light;
    const float dark = InterpTable(DNSky::m_darkTable, 6, dn->dayProgression) * cl.skyDarkening;
    ASSERT_GT(dark, 0.0f);
    CImVector sky[6];
    for (uint32_t i = 0; i < 6; ++i) {
        sky[i] = cl.Track(i + 2);
    }
    const DNSky& dome = DayNightSky();
    for (uint32_t r = 1; r <= 4; ++r) {
        const CImVector band = InterpColor(sky[r], sky[1], dark);
        float e = 0.25f + dn->cameraYaw / 6.2831855f;
        if (e > 1.0f) {
            e -= 1.0f;
        }
        for (uint32_t v = 0; v < DNSky::SEGMENTS; ++v) {
            if (e < 0.0f) {
                e += 1.0f;
            }
            const float f = InterpTable(DNSky::m_fadeTable, 6, e);
            CImVector want;
            if (f >= 0.0f) {
                want = InterpColor(sky[r], band, (1.0f - f) * dark);
            } else {
                const CImVector u = InterpColor(band, sky[0], 0.7f * dark);
                want = InterpColor(band, u, -f * dark);
            }
            EXPECT_EQ(dome.m_colors[DNSky::RingStart(r) + v].value & 0xFFFFFFu, want.value & 0xFFFFFFu)
                << "ring " << r << " vertex " << v;
            e -= 1.0f / 24.0f;
        }
    }
    DayNightDestroy();
}
