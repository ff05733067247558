// Day and night: light, fog and sky colours at chosen game times against
// values worked by hand from the interpolation rules, under water and in
// an eclipse; the interpolation tables.

#include "ConsoleEnd.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace

TEST(DayNight, ColoursAtChosenTimesFollowTheTracks) {
    LightGroup lights = TwoKeyLight();
    DayNightInitialize(&lights);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = 1000.0f;
    DayNightSetCameraLiquid(15);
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
    // A full eclipse takes the eclipse colour.
    DayNightSetCameraLiquid(15);
    DayNightSetEclipse(CImVector(0xFF123456u), 1.0f);
    DayNightUpdateLighting();
    EXPECT_EQ(dn->worldFogColor.value & 0x00FFFFFFu, 0x123456u);
    EXPECT_EQ(dn->directColor.value & 0x00FFFFFFu, 0x123456u);
    // No light at all: white, and the fog end clipped to the far clip.
    DayNightInitialize(nullptr);
    dn->farClip = 500.0f;
    DayNightUpdateLighting();
    EXPECT_EQ(dn->directColor.value & 0x00FFFFFFu, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(dn->worldFogEnd, 500.0f);
    EXPECT_FLOAT_EQ(dn->worldFogStart, 250.0f);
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
