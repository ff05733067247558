// Clouds: the density threshold against the alpha curve, the band of rows
// rebuilt per update with the 0.1 s timer and the noise stepping on when
// the bands wrap, the dome's rings, the ray to the dome and its texel.

#include "world/DNClouds.h"
#include "ConsoleEnd.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Clouds, DensityThresholdAndAlphaCurve) {
    DayNightInitialize(nullptr);
    DNClouds& clouds = DayNightClouds();
    struct Case {
        float density;
        uint8_t threshold;
    } cases[] = {{0.0f, 255}, {1.0f, 0}, {0.25f, 191}};
    for (const Case& c : cases) {
        clouds.m_densityOverride = 1.0f;  // the curve of density 1: exponent i x 255 / 256
        clouds.ComputeAlphaCurve();
        float e = 10.0f * 255.0f / 256.0f;
        EXPECT_EQ(clouds.m_alphaCurve[10], uint8_t(255.0f * (1.0f - std::pow(0.96f, e))));
        clouds.m_densityOverride = 0.0f;
        DayNightGetInfo()->light.skyValues[1] = c.density;
        clouds.Update(true);
        EXPECT_EQ(clouds.m_coverage, c.threshold) << c.density;
        --clouds.m_noiseTime;  // the full pass wrapped and stepped the noise on
        uint32_t clear = 0;
        for (uint32_t row = 0; row < clouds.m_texSize; row += 5) {
            for (uint32_t col = 0; col < clouds.m_texSize; col += 3) {
                float sum = clouds.m_work0[row * clouds.m_texSize + col];
                EXPECT_NEAR(sum, clouds.NoiseSum(col, row), 1e-5f);
                EXPECT_LE(std::fabs(sum), 1.875f);
                int32_t a = int32_t(std::clamp(64.0f * sum + 128.0f, 0.0f, 255.999f));
                int32_t d = a - int32_t(c.threshold);
                uint8_t alpha = clouds.m_density[row * clouds.m_texSize + col];
                EXPECT_EQ(alpha, d < 0 ? 0 : clouds.m_alphaCurve[d]);
                EXPECT_EQ(clouds.m_texels[row * clouds.m_texSize + col].value >> 24, alpha);
                clear += alpha == 0 ? 1 : 0;
            }
        }
        ++clouds.m_noiseTime;
        if (c.threshold == 255) {
            EXPECT_GT(clear, 0u);
        }
    }
    DayNightGetInfo()->light.skyValues[1] = 0.0f;
}

TEST(Clouds, BandsFollowTheTimerAndTheNoiseStepsOnAtTheWrap) {
    DayNightInitialize(nullptr);
    DNClouds& clouds = DayNightClouds();
    DNInfo* dn = DayNightGetInfo();
    ASSERT_EQ(clouds.m_texSize, 128u);
    EXPECT_EQ(clouds.m_updateRow, 0u);
    dn->frameSeconds = 0.05f;
    clouds.Update(false);  // the timer starts out spent: the first band
    EXPECT_EQ(clouds.m_updateRow, 32u);
    clouds.Update(false);  // 0.05 s later: nothing
    EXPECT_EQ(clouds.m_updateRow, 32u);
    clouds.Update(false);  // 0.1 s: the next band
    EXPECT_EQ(clouds.m_updateRow, 64u);
    uint16_t time = clouds.m_noiseTime;
    dn->frameSeconds = 0.2f;
    clouds.Update(false);
    clouds.Update(false);
    EXPECT_EQ(clouds.m_updateRow, 0u);
    EXPECT_EQ(clouds.m_noiseTime, uint16_t(time + 1));
    // A complete rebuild does every row at once and leaves the band size.
    clouds.Update(true);
    EXPECT_EQ(clouds.m_updateRow, 0u);
    EXPECT_EQ(clouds.m_noiseTime, uint16_t(time + 2));
    EXPECT_EQ(clouds.m_rowsPerUpdate, 32u);
}

TEST(Clouds, DomeRayAndTexel) {
    DayNightInitialize(nullptr);
    DNClouds& clouds = DayNightClouds();
    EXPECT_EQ(clouds.m_numVerts, 177u);
    EXPECT_EQ(clouds.m_numIndices, 374u);
    const float c45 = std::sqrt(0.5f);
    EXPECT_NEAR(clouds.m_verts[0].z, 1.0f - c45, 1e-5f);
    for (uint32_t i = 0; i < clouds.m_numVerts; ++i) {
        C3Vector p = clouds.m_verts[i];
        EXPECT_NEAR(p.x * p.x + p.y * p.y + (p.z + c45) * (p.z + c45), 1.0f, 1e-5f);
        EXPECT_GE(p.z, -1e-5f);  // above the horizon
    }
    EXPECT_EQ(clouds.m_colors[1 + 8 * 16].value >> 24, 128u);  // ring 9
    EXPECT_EQ(clouds.m_colors[1 + 9 * 16].value >> 24, 0u);    // ring 10
    EXPECT_FLOAT_EQ(clouds.m_texCoords[1 + 10 * 16].y, 0.5f + 11.0f / 22.0f);

    DayNightGetInfo()->cameraPos = C3Vector(100.0f, 200.0f, 30.0f);
    // Straight up meets the dome at its pole, the texture's centre.
    C3Vector up = clouds.Collide(C3Vector(0, 0, 0), C3Vector(0.0f, 0.0f, 2.0f));
    EXPECT_NEAR(up.z - 30.0f, 1.0f - c45, 1e-5f);
    C2Vector t = clouds.WorldToTexture(up);
    EXPECT_NEAR(t.x, 64.0f, 1e-3f);
    EXPECT_NEAR(t.y, 64.0f, 1e-3f);
    // Toward the horizon the ray meets the dome's rim, the texture's edge.
    C3Vector rim = clouds.Collide(C3Vector(0, 0, 0), C3Vector(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(rim.x - 100.0f, c45, 1e-4f);
    t = clouds.WorldToTexture(rim);
    EXPECT_NEAR(t.x, 128.0f, 1e-2f);
    EXPECT_NEAR(t.y, 64.0f, 1e-3f);
    DayNightGetInfo()->cameraPos = C3Vector(0.0f, 0.0f, 0.0f);
}

}  // namespace
