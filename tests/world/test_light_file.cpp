// The map light file: files our writer makes (and damages) read into a
// light group, the conversion to world units, and track sampling.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "tools/litwrite/LitWriter.h"
#include "ConsoleEnd.h"
#include "world/World.h"

namespace {

class LightFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::make_unique<testsupport::TempFolder>("lightfile");
        ASSERT_FALSE(m_dir->Path().empty());
        QFile::SetBasePath((m_dir->Path() + "/").c_str());
    }
    void TearDown() override {
        QFile::Destroy();
        QRegDestroy();
        m_dir.reset();
    }
    // Writes `bytes` as the test's light file and loads it into `group`.
    int Load(const std::vector<uint8_t>& bytes, LightGroup& group) {
        testsupport::WriteBytes(m_dir->Path() + "/lights.lit", std::string(bytes.begin(), bytes.end()));
        QFile::RebuildHash();
        return LoadLightsAndFog("lights.lit", group);
    }
    std::unique_ptr<testsupport::TempFolder> m_dir;
};

// A light whose every block carries `keys` keys on every track.
LitLight MakeLight(const char* name, uint32_t keys, uint32_t colorBase) {
    LitLight l;
    l.name = name;
    for (LitBlock& b : l.blocks) {
        for (uint32_t t = 0; t < LIT_TRACKS; ++t) {
            for (uint32_t k = 0; k < keys; ++k) {
                b.tracks[t].push_back(LitKey{k * 600, colorBase + t * 16 + k});
            }
        }
        for (uint32_t k = 0; k < keys; ++k) {
            b.fogEnd.push_back(3600.0f * float(k + 1));
            b.fogStartScalar.push_back(0.25f);
            for (auto& set : b.sky) {
                set.push_back(0.1f * float(k));
            }
        }
        b.skyDarkening = 3;
    }
    return l;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = uint8_t(v >> (8 * i));
    }
}

LightGroup Previous() {
    LightGroup group;
    group.lights.resize(5);
    group.lights[4].items[0].tracks[0].push_back(LightKey{1, CImVector(0xFF123456u)});
    return group;
}

TEST_F(LightFile, DamagedFilesAreRefusedAndLeaveTheGroupEmpty) {
    std::vector<LitLight> two = {MakeLight("Global", 4, 0x102030), MakeLight("Area", 2, 0x405060)};
    const std::vector<uint8_t> good = LitWrite(two);
    ASSERT_EQ(good.size(), 8u + 2 * 64 + 8 * 5456);
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        int result;
        size_t lights;
    } cases[] = {
        {"whole file", [](std::vector<uint8_t>&) {}, 1, 2},
        {"no lights",
         [](std::vector<uint8_t>& b) {
             b.resize(8);
             PutU32(b, 4, 0);
         },
         1, 0},
        {"wrong version", [](std::vector<uint8_t>& b) { PutU32(b, 0, 0x80000003u); }, 0, 0},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, 0, 0},
        {"header cut", [](std::vector<uint8_t>& b) { b.resize(6); }, 0, 0},
        {"last block missing", [](std::vector<uint8_t>& b) { b.resize(LitBlockOffset(2, 1, 3)); }, 0, 0},
        {"last block cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, 0, 0},
        {"a byte past the end", [](std::vector<uint8_t>& b) { b.push_back(0); }, 0, 0},
        {"count above the file", [](std::vector<uint8_t>& b) { PutU32(b, 4, 3); }, 0, 0},
        // A count no file could hold: refused from the size before anything is made.
        {"huge count", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0xFFFFFFFFu); }, 0, 0},
        {"33 keys in a track", [](std::vector<uint8_t>& b) { PutU32(b, LitBlockOffset(2, 1, 2) + 4 * 5, 33); }, 0, 0},
        {"32 keys in a track", [](std::vector<uint8_t>& b) { PutU32(b, LitBlockOffset(2, 1, 2) + 4 * 5, 32); }, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        LightGroup group = Previous();
        EXPECT_EQ(Load(bytes, group), c.result);
        EXPECT_EQ(group.lights.size(), c.lights);
    }
}

TEST_F(LightFile, RecordsAndBlocksReadAsWritten) {
    LitLight global = MakeLight("Global", 4, 0x102030);
    LitLight area = MakeLight("Area\xE9-\x01x", 0, 0);
    area.cell[0] = -7;
    area.cell[1] = 9;
    area.lightId = 4242;
    area.position[0] = 36.0f;
    area.position[1] = 72.0f;
    area.position[2] = 108.0f;
    area.innerRadius = 360.0f;
    area.outerRadius = 720.0f;
    // Track 7 of three keys: three fog keys from the first three entries,
    // whatever the rest hold; track 9 of two keys: two sky keys.
    LitBlock& b = area.blocks[0];
    b.tracks[7] = {{0, 0x112233}, {100, 0x445566}, {2000, 0x778899}};
    b.fogEnd = {36000.0f, 720.0f, 1080.0f, 9.0f, 9.0f};
    b.fogStartScalar = {0.5f, 0.25f, 0.75f, 9.0f, 9.0f};
    b.tracks[9] = {{5, 0xABCDEF}, {6, 0x010203}};
    b.sky[1] = {0.3f, 0.9f, 0.7f};
    b.skyDarkening = -2;
    b.reserved = 0xDEADBEEFu;
    std::vector<uint8_t> bytes = LitWrite({global, area});
    // The unused fourth byte of a colour is ignored: every colour is opaque.
    bytes[LitBlockOffset(2, 1, 0) + 72 + 256 * 7 + 4 + 3] = 0x5A;

    LightGroup group = Previous();
    ASSERT_EQ(Load(bytes, group), 1);
    ASSERT_EQ(group.lights.size(), 2u);
    const LightData& l = group.lights[1];
    EXPECT_EQ(l.cell[0], -7);
    EXPECT_EQ(l.cell[1], 9);
    EXPECT_EQ(l.lightId, 4242u);
    EXPECT_EQ(std::memcmp(l.name, "Area\xE9-\x01x\0", 9), 0);
    const LightDataItem& item = l.items[0];
    ASSERT_EQ(item.tracks[7].size(), 3u);
    EXPECT_EQ(item.tracks[7][0].color.value, 0xFF112233u);
    EXPECT_EQ(item.tracks[7][2].time, 2000);
    EXPECT_EQ(item.tracks[7][2].color.value, 0xFF778899u);
    ASSERT_EQ(item.fogValues.size(), 3u);
    EXPECT_EQ(item.fogValues[2].x, 1080.0f);
    EXPECT_EQ(item.fogValues[2].y, 0.75f);
    ASSERT_EQ(item.sunValues.size(), 2u);
    EXPECT_EQ(item.sunValues[1].y, 0.9f);
    EXPECT_TRUE(item.tracks[0].empty());
    EXPECT_EQ(item.skyDarkening, -2);
    EXPECT_EQ(item.reserved, 0xDEADBEEFu);
    EXPECT_EQ(group.lights[0].items[3].tracks[17].size(), 4u);

    // Fewer lights than the last map: the kept slot is overwritten whole.
    LightGroup& kept = group;
    ASSERT_EQ(Load(LitWrite({MakeLight("Only", 1, 0x0A0B0C)}), kept), 1);
    ASSERT_EQ(kept.lights.size(), 1u);
    EXPECT_STREQ(kept.lights[0].name, "Only");
    for (const LightDataItem& it : kept.lights[0].items) {
        for (const auto& track : it.tracks) {
            EXPECT_EQ(track.size(), 1u);
        }
        EXPECT_EQ(it.fogValues.size(), 1u);
        EXPECT_EQ(it.sunValues.size(), 1u);
    }

    // Outdoors the area light is moved to world axes and units; light 0's
    // position stays; fog ends of every light shrink by 36.
    for (bool dungeon : {false, true}) {
        SCOPED_TRACE(dungeon ? "dungeon" : "outdoors");
        LightGroup world;
        ASSERT_EQ(Load(LitWrite({global, area}), world), 1);
        world.lights[0].position = C3Vector(5.0f, 6.0f, 7.0f);
        ResetLightPos(world, dungeon);
        const float o = dungeon ? 0.0f : 17066.666f;
        const LightData& a = world.lights[1];
        EXPECT_NEAR(a.position.x, o - 3.0f, 0.01f);
        EXPECT_NEAR(a.position.y, o - 1.0f, 0.01f);
        EXPECT_NEAR(a.position.z, 2.0f, 1e-4f);
        EXPECT_NEAR(a.innerRadius, 10.0f, 1e-4f);
        EXPECT_NEAR(a.outerRadius, 20.0f, 1e-4f);
        EXPECT_NEAR(a.items[0].fogValues[0].x, 1000.0f, 0.01f);
        EXPECT_EQ(a.items[0].fogValues[0].y, 0.5f);
        EXPECT_EQ(world.lights[0].position.x, 5.0f);
        EXPECT_NEAR(world.lights[0].items[0].fogValues[0].x, 100.0f, 1e-3f);
    }
}

TEST_F(LightFile, MissingFileLeavesTheGroupEmpty) {
    LightGroup group = Previous();
    EXPECT_EQ(LoadLightsAndFog("World\\Maps\\Nowhere\\lights.lit", group), 0);
    EXPECT_TRUE(group.lights.empty());
}

// Track sampling: keys of one track, a time of day, the value it yields
// (red channel; fog end for the float track).
TEST(LightTrack, SamplingFollowsTheKeysAcrossMidnight) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint8_t>> keys;
        int32_t time;
        int red;  // -1: the field is left as it was
    } cases[] = {
        {"single key anywhere", {{0, 80}}, 2000, 80},
        {"single key late", {{1440, 80}}, 100, 80},
        {"no keys", {}, 1000, -1},
        {"on the first key", {{0, 0}, {1440, 200}}, 0, 0},
        {"between keys", {{0, 0}, {1440, 200}}, 720, 100},
        {"on the second key", {{0, 0}, {1440, 200}}, 1440, 200},
        {"back to the first", {{0, 0}, {1440, 200}}, 2160, 100},
        {"wrap before midnight", {{720, 100}, {2160, 40}}, 2520, 55},
        {"wrap after midnight", {{720, 100}, {2160, 40}}, 360, 85},
        {"three keys", {{0, 10}, {1000, 110}, {2000, 10}}, 1500, 60},
        {"last minute", {{0, 0}, {2879, 255}}, 2879, 255},
        // Stored times are taken as they are: one far outside the day must
        // neither overflow nor leave the colour range.
        {"time far outside the day", {{INT32_MIN, 10}, {0, 20}}, 0, 20},
        {"time far past the day", {{0, 10}, {INT32_MAX, 250}}, 1440, 10},
        // A key far along: the wrap back to the first key has a negative
        // length, and the first key's own time still gives its colour.
        {"on a key, the other far along", {{0, 10}, {INT32_MAX / 2, 250}}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightDataItem item;
        for (auto [time, red] : c.keys) {
            item.tracks[3].push_back(LightKey{time, CImVector(0xFF000000u | (uint32_t(red) << 16) | 0x07)});
            item.tracks[7].push_back(LightKey{time, CImVector(0xFF000000u)});
            item.fogValues.push_back(C2Vector(float(red), 0.5f));
        }
        CImVector color(0xFF0000EEu);
        CalcIndividualLightColor(c.time, 3, item, &color, nullptr);
        float fogEnd = -1.0f;
        CalcIndividualLightColor(c.time, 18, item, nullptr, &fogEnd);
        if (c.red < 0) {
            EXPECT_EQ(color.value, 0xFF0000EEu);
            EXPECT_EQ(fogEnd, -1.0f);
            continue;
        }
        EXPECT_EQ(color.r(), c.red);
        EXPECT_EQ(color.b(), 7);
        EXPECT_EQ(color.a(), 255);
        EXPECT_NEAR(fogEnd, float(c.red), 1.0f);
    }
}

// The area-light queue comes out largest distance first; of equal
// distances the later one first, so the older light is blended last.
TEST(LightQueue, LargestFirstAndTheLaterOfATieFirst) {
    LightQueue queue;
    EXPECT_TRUE(queue.Empty()) << "only the placeholder";
    const float distances[] = {5.0f, 9.0f, 9.0f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) {
        queue.Enqueue(LightQE{distances[i], i});
    }
    std::vector<int32_t> order;
    while (!queue.Empty()) {
        order.push_back(queue.Dequeue().index);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 0, 3}));

    // In the frame: two area lights at the same place, the camera inside
    // both inner radii; the older light (index 1) is blended last and wins.
    LightGroup group;
    group.lights.resize(3);
    const uint32_t colors[3] = {0xFF000000u, 0xFFFF0000u, 0xFF0000FFu};
    for (uint32_t i = 0; i < 3; ++i) {
        LightData& l = group.lights[i];
        l.position = C3Vector(100.0f, 200.0f, 10.0f);
        l.innerRadius = 10.0f;
        l.outerRadius = 20.0f;
        for (uint32_t t = 0; t < 18; ++t) {
            l.items[0].tracks[t].push_back(LightKey{0, CImVector(colors[i])});
        }
    }
    DayNightInitialize(&group);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = 1000.0f;
    dn->cameraPos = C3Vector(103.0f, 200.0f, 10.0f);
    dn->dayProgression = 0.5f;
    DayNightSetCameraLiquid(15);
    DayNightUpdateLighting();
    EXPECT_EQ(dn->light.directColor.value, 0xFFFF0000u);
    DayNightDestroy();

    // A light at a place that is not a number (a damaged file) is near
    // nothing: the frame goes on without it.
    group.lights.push_back(group.lights[2]);
    group.lights.back().position = C3Vector(std::nanf(""), 200.0f, 10.0f);
    group.lights.back().outerRadius = 1e30f;
    DayNightInitialize(&group);
    dn->farClip = 1000.0f;
    dn->cameraPos = C3Vector(103.0f, 200.0f, 10.0f);
    dn->dayProgression = 0.5f;
    DayNightUpdateLighting();
    EXPECT_EQ(dn->light.directColor.value, 0xFFFF0000u);
    DayNightDestroy();

    // Nor does a light whose inner radius is not a number: it blends with
    // no weight instead of turning every colour and the fog into nothing.
    group.lights.back() = group.lights[2];
    group.lights.back().innerRadius = std::nanf("");
    group.lights.back().outerRadius = 1e30f;
    DayNightInitialize(&group);
    dn->farClip = 1000.0f;
    dn->cameraPos = C3Vector(103.0f, 200.0f, 10.0f);
    dn->dayProgression = 0.5f;
    DayNightUpdateLighting();
    EXPECT_EQ(dn->light.directColor.value, 0xFFFF0000u);
    EXPECT_TRUE(std::isfinite(dn->light.fogEnd));
    DayNightDestroy();
}

// The ghost's light: constant over the day in every block, a short blue
// fog, half the clouds, and the river colours left as they were.
TEST(DeathLight, ConstantLightAndTheRiversKept) {
    DayNightInitialize(nullptr);
    EXPECT_STREQ(DNDeathLight.name, "DeathLight");
    for (const LightDataItem& item : DNDeathLight.items) {
        for (int32_t time : {0, 700, 1440, 2879}) {
            SCOPED_TRACE(time);
            CurrentLight out;
            out.waterColors[0] = CImVector(0xFF112233u);
            out.waterColors[1] = CImVector(0xFF445566u);
            CalcLightColors(time, out, item);
            EXPECT_EQ(out.sunCloudColors[0].value, 0xFFE0F7FFu);
            EXPECT_EQ(out.directColor.value, 0xFF5E99C6u);
            EXPECT_EQ(out.waterColors[2].value, 0xFF1E303Eu);
            EXPECT_EQ(out.waterColors[0].value, 0xFF112233u);
            EXPECT_EQ(out.waterColors[1].value, 0xFF445566u);
            EXPECT_NEAR(out.fogEnd, 180.556f, 1e-3f);
            EXPECT_NEAR(out.fogEnd * out.fogStartScalar, 18.0556f, 1e-3f);
            EXPECT_FLOAT_EQ(out.skyValues[1], 0.5f);
        }
    }
    // Handed to the lighting in place of the map's light.
    LightGroup group;
    group.lights.resize(1);
    for (uint32_t t = 0; t < 18; ++t) {
        group.lights[0].items[0].tracks[t].push_back(LightKey{0, CImVector(0xFF808080u)});
    }
    DayNightInitialize(&group);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = 1000.0f;
    dn->dayProgression = 0.3f;
    DayNightSetCameraLiquid(15);
    DayNightUpdateLighting();
    EXPECT_EQ(dn->light.directColor.value, 0xFF808080u);
    DayNightSetOverrideLight(&DNDeathLight);
    EXPECT_EQ(dn->light.directColor.value, 0xFF5E99C6u);
    EXPECT_EQ(dn->light.skyColors[5].value, 0xFF00536Fu);
    EXPECT_EQ(dn->light.waterColors[0].value, 0xFF808080u) << "the river keeps the map's colour";
    EXPECT_NEAR(dn->worldFogEnd, 180.556f, 1e-3f);
    DayNightSetOverrideLight(nullptr);
    EXPECT_EQ(dn->light.directColor.value, 0xFF808080u);
    DayNightDestroy();
}

// A map load clears the override light, the override sky and the eclipse,
// but a running fog effect goes on; the world's forced update takes the
// camera's position and hands the shadow colour on.
TEST(DayNightStart, MapLoadClearsOverridesButNotTheFogEffect) {
    LightGroup group;
    group.lights.resize(1);
    for (uint32_t t = 0; t < 18; ++t) {
        group.lights[0].items[0].tracks[t].push_back(LightKey{0, CImVector(0xFF406080u)});
    }
    DayNightInitialize(&group);
    DayNightSetOverrideLight(&DNDeathLight);
    DayNightSetEclipse(CImVector(0xFF000000u), 0.5f);
    EXPECT_EQ(DayNightGetInfo()->eclipseAmount, 127u);
    DayNightFogFX(7.0f, CImVector(0xFFFFFFFFu));
    DayNightInitialize(&group);
    DNInfo* dn = DayNightGetInfo();
    EXPECT_EQ(dn->overrideLight, nullptr);
    EXPECT_EQ(dn->overrideSky, nullptr);
    EXPECT_EQ(dn->eclipseAmount, 0u);
    float lerp = 0.0f;
    EXPECT_TRUE(DayNightFogFxLerp(&lerp)) << "the fog effect goes on";
    DayNightFogFX(0.0f, CImVector(0xFF000000u));
    EXPECT_FALSE(DayNightFogFxLerp(&lerp));

    dn->farClip = 1000.0f;
    DayNightSetCameraLiquid(15);
    CWorld::shadowColor = CImVector(0u);
    const C3Vector at(10.0f, 20.0f, 30.0f);
    CWorld::UpdateDayNight(1, &at);
    EXPECT_EQ(dn->cameraPos.y, 20.0f);
    EXPECT_EQ(dn->light.directColor.value, 0xFF406080u);
    EXPECT_EQ(CWorld::shadowColor.value, dn->shadowColor.value);
    EXPECT_NE(CWorld::shadowColor.value, 0u);
    DayNightDestroy();
}

}  // namespace
