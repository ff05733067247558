// The sky: the dome's and the cloud dome's rings and strips, the cloud
// texture's level of detail and the sky's console controls, the glares'
// fades by time of day, clouds, switches and the camera's aim, and the
// stars' fade.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "events/Events.h"
#include "world/DNClouds.h"
#include "world/World.h"

namespace {

std::vector<std::string> s_lines;

class Sky : public testing::Test {
protected:
    void SetUp() override {
        DayNightInitialize(nullptr);
        s_lines.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_lines.push_back(text); });
    }
    void TearDown() override {
        ConsoleSetOutput(nullptr);
        DayNightDestroy();
    }
    static void TearDownTestSuite() {
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
    static std::string Run(const char* line, int* result = nullptr) {
        s_lines.clear();
        int r = ConsoleCommandExecute(line, 0);
        if (result != nullptr) {
            *result = r;
        }
        return s_lines.empty() ? "" : s_lines.back();
    }
};

}  // namespace

TEST_F(Sky, DomeRingsAndStrips) {
    const DNSky& sky = DayNightSky();
    const float h = std::cos(3.1415927f * 0.25f);
    ASSERT_EQ(sky.m_numVerts, 122u);
    ASSERT_EQ(sky.m_numIndices, 300u);
    EXPECT_NEAR(sky.m_verts[0].z, 1.0f - h, 1e-5f);  // the zenith
    for (uint32_t i = DNSky::RingStart(5); i < DNSky::RingStart(6); ++i) {
        EXPECT_NEAR(sky.m_verts[i].z, 0.0f, 1e-5f) << i;  // the horizon ring
    }
    EXPECT_NEAR(sky.m_verts[121].z, -1.0f - h, 1e-5f);  // the nadir
    // Segment 6 of a ring is a quarter turn: x = sin b, y = cos b.
    const C3Vector& q = sky.m_verts[DNSky::RingStart(5) + 6];
    EXPECT_NEAR(q.x, std::sin(3.1415927f * 0.25f), 1e-5f);
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
    const std::vector<uint16_t> head(sky.m_indices.begin(), sky.m_indices.begin() + 6);
    EXPECT_EQ(head, (std::vector<uint16_t>{0, 1, 0, 2, 0, 3}));
    EXPECT_EQ(sky.m_indices[48], 0u);
    EXPECT_EQ(sky.m_indices[49], 1u);     // the first strip closes its ring
    EXPECT_EQ(sky.m_indices[299], 121u);  // the last strip ends at the nadir
}

TEST_F(Sky, CloudDomeAndAlphaCurve) {
    const DNClouds& clouds = DayNightClouds();
    EXPECT_EQ(clouds.m_numVerts, 177u);
    EXPECT_EQ(clouds.m_numIndices, 374u);
    EXPECT_EQ(clouds.m_colors[1 + 8 * 16].value >> 24, 128u);  // ring 9
    EXPECT_EQ(clouds.m_colors[1 + 9 * 16].value >> 24, 0u);    // ring 10
    EXPECT_EQ(clouds.m_colors[1 + 10 * 16].value >> 24, 0u);   // ring 11
    for (uint32_t s = 0; s < 16; ++s) {
        const C2Vector& t = clouds.m_texCoords[1 + 10 * 16 + s];
        EXPECT_NEAR(std::hypot(t.x - 0.5f, t.y - 0.5f), 0.5f, 1e-5f) << s;
        // The texture's u follows the dome's x, as WorldToTexture maps it.
        const C3Vector& v = clouds.m_verts[1 + 10 * 16 + s];
        EXPECT_NEAR((t.x - 0.5f) * 2.0f, v.x / std::hypot(v.x, v.y), 1e-4f) << s;
    }
    // Default density 0.6: coverage 102, the curve from 0 up toward 255.
    EXPECT_EQ(clouds.m_coverage, 102u);
    EXPECT_EQ(clouds.m_alphaCurve[0], 0u);
    EXPECT_EQ(clouds.m_alphaCurve[255], uint8_t(255.0f - 255.0f * std::pow(0.96f, 255.0f * 153.0f / 256.0f)));
    EXPECT_EQ(clouds.m_layers, 1u);
}

TEST_F(Sky, CloudLevelOfDetailFromItsVariable) {
    DNClouds& clouds = DayNightClouds();
    struct Case {
        const char* value;
        uint32_t size;
        const char* said;
    } cases[] = {{"5", 256, "SkyCloudLOD set to 1"},
                 {"-3", 128, "SkyCloudLOD set to 0"},
                 {"1", 256, "SkyCloudLOD set to 1"},
                 {"0", 128, "SkyCloudLOD set to 0"}};
    for (const Case& c : cases) {
        clouds.m_rowsPerUpdate = 7;
        Run((std::string("SkyCloudLOD ") + c.value).c_str());
        EXPECT_EQ(clouds.m_texSize, c.size) << c.value;
        EXPECT_EQ(clouds.m_texMask, c.size - 1) << c.value;
        EXPECT_EQ(1u << clouds.m_texShift, c.size) << c.value;
        EXPECT_EQ(clouds.m_texels.size(), size_t(c.size) * c.size) << c.value;
        EXPECT_EQ(clouds.m_density.size(), size_t(c.size) * c.size) << c.value;
        EXPECT_EQ(clouds.m_rowWork.size(), size_t(c.size)) << c.value;
        EXPECT_EQ(clouds.m_rowsPerUpdate, 32u) << c.value;
        EXPECT_EQ(clouds.m_updateRow, 0u) << c.value;
        EXPECT_EQ(clouds.m_texels[0].value, 0xFFFFFFFFu) << c.value;
        EXPECT_EQ(std::string(s_lines.empty() ? "" : s_lines.front()), c.said) << c.value;
    }
    // A second map load keeps the variable and the commands (registered once).
    DayNightInitialize(nullptr);
    EXPECT_EQ(std::string(CVar::Lookup("SkyCloudLOD")->GetString()), "0");
    EXPECT_EQ(ConsoleCommandRegister(
                  "SkyShow", [](const char*, const char*) { return 1; }, CATEGORY_GRAPHICS, nullptr),
              0);
}

TEST_F(Sky, ConsoleControls) {
    DNClouds& clouds = DayNightClouds();
    DNInfo* dn = DayNightGetInfo();
    struct Case {
        const char* line;
        int result;
        const char* said;
    } cases[] = {
        {"SkyCloudLayers 2", 0, "CloudLayers must be in the range [0, 1]"},
        {"SkyCloudLayers", 0, "CloudLayers must be in the range [0, 1]"},
        {"SkyCloudLayers 0", 1, "CloudLayers set"},
        {"SkyCloudDensity 2", 0, "SkyCloudDensity set from override to 1.000000"},
        {"SkyCloudDensity 0.25", 0, "SkyCloudDensity set from override to 0.250000"},
        {"SkyCloudDensity cloudy", 0, "SkyCloudDensity set from data"},
        {"SkyCloudDensity nan", 0, "SkyCloudDensity set from data"},
        {"SkyCloudDensity", 0, "SkyCloudDensity set from data"},
        {"SkySunGlare", 1, "SunGlare disabled"},
        {"SkySunGlare 1", 1, "SunGlare enabled.  Don't look directly at it."},
        {"SkyShow", 1, "The sky is falling."},
        {"SkyShow 1", 1, "Sky enabled"},
    };
    for (const Case& c : cases) {
        int result = -1;
        EXPECT_EQ(Run(c.line, &result), c.said) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
        if (std::string(c.line) == "SkyCloudDensity 2") {
            EXPECT_FLOAT_EQ(clouds.m_densityOverride, 1.0f);
            EXPECT_EQ(clouds.m_coverage, 0u);
        }
        if (std::string(c.line) == "SkyCloudLayers 2") {
            EXPECT_EQ(clouds.m_layers, 1u);  // unchanged
        }
        if (std::string(c.line) == "SkySunGlare") {
            EXPECT_EQ(DayNightSunGlare().m_enabled, 0);
            EXPECT_EQ(DayNightMoonGlare().m_enabled, 0);
        }
        if (std::string(c.line) == "SkyShow") {
            EXPECT_EQ(dn->skyShown, 0);
        }
    }
    EXPECT_EQ(clouds.m_layers, 0u);
    EXPECT_FLOAT_EQ(clouds.m_densityOverride, 0.25f);  // the refusals kept it
    EXPECT_EQ(dn->skyShown, 1);
    int result = -1;
    EXPECT_EQ(Run("SkyCloudDensity 0", &result), "SkyCloudDensity set from data");
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(clouds.m_densityOverride, 0.0f);
    Run("SkyCloudLayers 1");
}

TEST_F(Sky, GlaresFadeByTimeCloudsAndAim) {
    DNInfo* dn = DayNightGetInfo();
    DNClouds& clouds = DayNightClouds();
    DNSunGlare& sun = DayNightSunGlare();
    DNMoonGlare& moon = DayNightMoonGlare();
    dn->cameraPos = C3Vector(0.0f, 0.0f, 0.0f);
    dn->farClip = 100.0f;
    dn->skyObjectScale = 1.0f;
    // Clear sky (no density anywhere), glare straight ahead.
    std::fill(clouds.m_density.begin(), clouds.m_density.end(), uint8_t(0));
    sun.m_position = moon.m_position = C3Vector(10.0f, 0.0f, 3.0f);
    sun.m_color = moon.m_color = CImVector(0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(sun.GetCloudDensityFade(), 1.0f);
    EXPECT_FLOAT_EQ(moon.GetCloudDensityFade(), 0.0f);
    C2Vector t = clouds.WorldToTexture(sun.m_position);
    size_t texel = (uint32_t(t.x) & clouds.m_texMask) + (size_t(uint32_t(t.y) & clouds.m_texMask) << clouds.m_texShift);
    clouds.m_density[texel] = 255;
    EXPECT_FLOAT_EQ(sun.GetCloudDensityFade(), 0.0f);
    EXPECT_FLOAT_EQ(moon.GetCloudDensityFade(), 0.0f);
    clouds.m_density[texel] = 128;
    EXPECT_NEAR(moon.GetCloudDensityFade(), 1.0f, 0.01f);
    clouds.m_layers = 0;  // hidden clouds let the sun through
    EXPECT_FLOAT_EQ(sun.GetCloudDensityFade(), 1.0f);
    clouds.m_layers = 1;
    clouds.m_density[texel] = 0;

    // Time of day: the sun's factor is 1 at noon and 0 at midnight.
    struct Case {
        float day;
        float aim;       // cosine between the camera and the glare
        float size;      // expected m_size after a long update
        uint32_t alpha;  // expected alpha byte
    } cases[] = {
        {0.5f, 1.0f, 6.0f, 255},  // looked at: the largest, full alpha
        {0.5f, 0.6f, 0.5f, 127},  // looked away: the smallest, half alpha
        // Halfway between looking away (cosine 0.7) and straight at it.
        {0.5f, 0.85f, 0.5f + 0.5f * (6.0f - 0.5f), 191},
        {0.0f, 1.0f, 6.0f, 0},    // midnight: no sun glare
    };
    for (const Case& c : cases) {
        dn->dayProgression = c.day;
        float s = std::sqrt(1.0f - c.aim * c.aim);
        C3Vector toGlare(10.0f, 0.0f, 3.0f);
        toGlare.Normalize();
        // A camera facing at the given angle from the glare, in its vertical plane.
        C3Vector side = C3Vector::Cross(toGlare, C3Vector(0.0f, 1.0f, 0.0f));
        dn->cameraDir = toGlare * c.aim + side * s;
        sun.m_intensity = 0.0f;
        sun.Update(10.0f);  // long enough to reach the target
        EXPECT_NEAR(sun.m_size, c.size, 1e-4f) << c.day << " " << c.aim;
        EXPECT_EQ(sun.m_color.value >> 24, c.alpha) << c.day << " " << c.aim;
    }
    // The moon glare by day and by night.
    dn->cameraDir = C3Vector(1.0f, 0.0f, 0.0f);
    clouds.m_density[texel] = 128;
    dn->dayProgression = 0.0f;
    moon.m_intensity = 0.0f;
    moon.Update(10.0f);
    EXPECT_GT(moon.m_intensity, 0.99f);
    dn->dayProgression = 0.5f;
    moon.Update(0.25f);
    EXPECT_NEAR(moon.m_intensity, 1.0f - 1.0f / 255.0f - 0.25f, 1e-4f);  // down by its fade speed
    // Switched off: the target is 0 and nothing is drawn.
    clouds.m_density[texel] = 0;
    dn->dayProgression = 0.5f;
    sun.m_enabled = 0;
    sun.m_intensity = 1.0f;
    sun.Update(0.5f);
    EXPECT_FLOAT_EQ(sun.m_intensity, 0.5f);
    EXPECT_FALSE(sun.IsVisible());
    sun.m_enabled = 1;
    sun.Update(0.25f);
    EXPECT_FLOAT_EQ(sun.m_intensity, 0.75f);  // back up by its fade speed
    // A glare at the camera itself neither crashes nor shows.
    sun.m_position = dn->cameraPos;
    sun.Update(0.1f);
    EXPECT_FALSE(sun.IsVisible());
}

// A glare starts transparent: the sky pass's updates bring it up all the
// same once its time of day comes.
TEST_F(Sky, GlareRisesFromTransparent) {
    DNInfo* dn = DayNightGetInfo();
    DayNightClouds().m_layers = 0;
    dn->cameraPos = C3Vector(0.0f, 0.0f, 0.0f);
    dn->cameraDir = C3Vector(0.0f, 0.0f, 1.0f);
    dn->farClip = 100.0f;
    dn->frameSeconds = 0.25f;
    dn->dayProgression = 0.5f;
    ASSERT_EQ(DayNightSunGlare().m_color.value >> 24, 0u);
    for (int i = 0; i < 8; ++i) {
        DayNightUpdateLighting();
    }
    EXPECT_FLOAT_EQ(DayNightSunGlare().m_intensity, 1.0f);
    EXPECT_GT(DayNightSunGlare().m_color.value >> 24, 200u);
    EXPECT_TRUE(DayNightSunGlare().IsVisible());
}

TEST_F(Sky, StarsFadeOverTheNight) {
    DNInfo* dn = DayNightGetInfo();
    struct Case {
        float day;
        uint32_t alpha;
    } cases[] = {{0.0f, 255}, {0.125f, 255}, {0.15625f, 128}, {0.1875f, 1},
                 {0.5f, 1},   {0.9375f, 1},  {0.96875f, 128}, {1.0f, 255}};
    for (const Case& c : cases) {
        dn->dayProgression = c.day;
        DayNightUpdateLighting();
        EXPECT_EQ(DayNightStarAlpha(), c.alpha) << c.day;
    }
}
