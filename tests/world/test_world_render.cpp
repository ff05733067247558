// Headless frames of the fixture map from three cameras (noon over the
// hill, dusk over the water, under the ocean) against stored reference
// images within a tolerance; the passes run in the scene's fixed order and
// every render-state push is popped. WORLD_UPDATE_REFERENCES=1 rewrites the
// references (tests/world/data).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "world/DNClouds.h"
#include "tools/litwrite/LitWriter.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/ztx/ZtxWriter.h"

using namespace world_test;

namespace {

bool g_modelsUp = false;  // the model library, started by the rock's frame

constexpr int kScale = 4;  // references are stored at a quarter of the window
constexpr int kRefW = 800 / kScale, kRefH = 600 / kScale;
constexpr uint32_t kFrameSeed = 0x5EA5EED;

// A day of four keys (midnight, 6:00, noon, 18:00) for every track.
LightGroup FixtureLights() {
    LightGroup group;
    group.lights.resize(1);
    LightDataItem& item = group.lights[0].items[0];
    const int32_t times[4] = {0, 720, 1440, 2160};
    struct Track {
        uint32_t colors[4];
    } tracks[18] = {
        {{0xFF202040u, 0xFFC08060u, 0xFFFFFFF0u, 0xFFD07050u}},  // direct
        {{0xFF101830u, 0xFF504040u, 0xFF707070u, 0xFF503830u}},  // ambient
        {{0xFF000010u, 0xFF304880u, 0xFF2060C0u, 0xFF302860u}},  // sky top
        {{0xFF000018u, 0xFF5070A0u, 0xFF4080D0u, 0xFF503870u}},
        {{0xFF000020u, 0xFF8090B0u, 0xFF60A0E0u, 0xFF804880u}},
        {{0xFF080828u, 0xFFB0A0A0u, 0xFF80B8E8u, 0xFFC06070u}},
        {{0xFF101030u, 0xFFD0B090u, 0xFFA0C8F0u, 0xFFE08060u}},  // horizon band
        {{0xFF101028u, 0xFFC0B0A0u, 0xFFB0C8E0u, 0xFFD07860u}},  // fog
        {{0xFF606060u, 0xFF808080u, 0xFFA0A0A0u, 0xFF808080u}},  // shadow
    };
    for (uint32_t t = 0; t < 18; ++t) {
        for (uint32_t k = 0; k < 4; ++k) {
            // Water colours (tracks 14 to 17): river shallow, deep, ocean shallow, deep.
            static const uint32_t kWater[4] = {0xFF4080A0u, 0xFF103050u, 0xFF3070A0u, 0xFF082040u};
            uint32_t c = t < 9 ? tracks[t].colors[k] : t >= 14 ? kWater[t - 14] : 0xFFFFFFFFu;
            item.tracks[t].push_back(LightKey{times[k], CImVector(c)});
        }
    }
    for (float fogEnd : {250.0f, 400.0f, 600.0f, 350.0f}) {
        item.fogValues.push_back(C2Vector(fogEnd, 0.4f));
    }
    // Under water: a short fog of murky teal and a dimmer light.
    LightDataItem& water = group.lights[0].items[2];
    water = item;
    for (LightKey& key : water.tracks[7]) {
        key.color = CImVector(0xFF1E4A5Au);
    }
    for (uint32_t t : {0u, 1u}) {
        for (LightKey& key : water.tracks[t]) {
            key.color = CImVector(0xFF305050u);
        }
    }
    for (C2Vector& v : water.fogValues) {
        v = C2Vector(60.0f, 0.1f);
    }
    return group;
}

struct Image {
    std::vector<uint8_t> rgb;  // kRefW x kRefH, top row first
};

Image Capture() {
    CiRect rect(0, 0, 600, 800);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    Image image;
    image.rgb.resize(size_t(kRefW) * kRefH * 3);
    if (pixels.Count() != 800u * 600u) {
        return image;
    }
    for (int y = 0; y < kRefH; ++y) {
        for (int x = 0; x < kRefW; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    uint32_t v = pixels[uint32_t((y * kScale + dy) * 800 + x * kScale + dx)].value;
                    sum[0] += (v >> 16) & 0xFF;
                    sum[1] += (v >> 8) & 0xFF;
                    sum[2] += v & 0xFF;
                }
            }
            for (int c = 0; c < 3; ++c) {
                image.rgb[size_t(y * kRefW + x) * 3 + c] = uint8_t(sum[c] / (kScale * kScale));
            }
        }
    }
    return image;
}

std::string RefPath(const std::string& name) {
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/world/data/" + name + ".rgb";
}

class WorldRender : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        s_lights = new LightGroup(FixtureLights());
    }
    static void TearDownTestSuite() {
        delete s_lights;
        if (g_modelsUp) {
            CWorld::Destroy();  // its models go before the model library
            ModelDestroy();
            g_modelsUp = false;
        }
        WorldSuite::TearDownTestSuite();
    }

    // Loads around the eye and draws one settled frame at the day time.
    static inline uint32_t s_liquidBufsLent = 0;
    // `before` runs ahead of the captured frame, which then lasts `tick`.
    // `midway` runs between the captured frame's update and its drawing.
    static Image Draw(const C3Vector& eye, const C3Vector& target, float dayProgression, void (*before)() = nullptr,
                      float tick = 0.0f, void (*after)() = nullptr, void (*midway)() = nullptr) {
        // The specks under water are placed by the game's generator.
        g_rndSeed.SetSeed(kFrameSeed);
        EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, target, s_lights));
        uint32_t now = 5000;
        // The game clock sets the time: a full day-and-night update.
        DayNightGetInfo()->dayProgression = dayProgression;
        CWorld::UpdateDayNight(1, &eye);
        for (int i = 0; i < 3; ++i) {
            DayNightGetInfo()->dayProgression = dayProgression;
            Frame(eye, target, 0.0f, now);
            AsyncFileReadWaitAll();
        }
        // Textures load asynchronously (the liquids' frames on their first
        // draw): draw once, then wait for every device texture.
        CWorld::Render();
        CWorld::RenderFootprints();
        CWorld::RenderAlpha();
        CWorld::RenderAlphaWater();
        ModelRenderSceneTransparent(nullptr);  // what the frame queued there
        for (int i = 0; i < 1000; ++i) {
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
            bool loaded = false;
            MapGetLiquidTexture(1, &loaded);
            bool riverLoaded = false;
            MapGetLiquidTexture(4, &riverLoaded);
            if (TextureAllLoaded() && loaded && riverLoaded) {
                break;
            }
            usleep(2000);
        }
        EXPECT_TRUE(TextureAllLoaded());
        if (before != nullptr) {
            before();
        }
        DayNightGetInfo()->dayProgression = dayProgression;
        Frame(eye, target, tick, now);
        if (midway != nullptr) {
            midway();
        }
        GxRsSet(GxRs_Fogging, 1);
        CWorld::SetEnvironment();
        {
            // The device's fog is the day and night's.
            const DNInfo* dn = DayNightGetInfo();
            float start = 0.0f, end = 0.0f;
            CImVector color;
            GxRsGet(GxRs_FogStart, start);
            GxRsGet(GxRs_FogEnd, end);
            GxRsGet(GxRs_FogColor, color);
            EXPECT_EQ(start, dn->worldFogStart);
            EXPECT_EQ(end, dn->worldFogEnd);
            EXPECT_EQ(color.value, dn->worldFogColor.value);
        }
        s_passes.clear();
        s_balanced = true;
        uint32_t depth = GxRsStackOffset();
        CWorldScene::passObserver = [](const char* pass) { s_passes.push_back(pass); };
        CWorld::Render();
        CWorld::RenderFootprints();
        CWorld::RenderAlpha();
        CWorld::RenderAlphaWater();
        CWorldScene::passObserver = nullptr;
        if (after != nullptr) {
            after();
        }
        s_liquidBufsLent = CChunkLiquid::BufCount() - CChunkLiquid::FreeBufCount();
        EXPECT_EQ(GxRsStackOffset(), depth);
        Image image = Capture();
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        return image;
    }

    static void Compare(const std::string& name, const Image& image) {
        // A copy for looking at the frame.
        std::vector<uint32_t> argb;
        for (size_t i = 0; i < image.rgb.size(); i += 3) {
            argb.push_back(0xFF000000u | uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 |
                           image.rgb[i + 2]);
        }
        if (const char* dir = std::getenv("WORLD_RENDER_OUT")) {
            WriteFileBytes(std::string(dir) + "/" + name + ".png", PngEncode(kRefW, kRefH, argb));
        }
        const char* update = std::getenv("WORLD_UPDATE_REFERENCES");
        if (update != nullptr && update[0] == '1') {
            std::ofstream out(RefPath(name), std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
            return;
        }
        std::vector<uint8_t> ref;
        ASSERT_TRUE(ReadFileBytes(RefPath(name), ref)) << RefPath(name);
        ASSERT_EQ(ref.size(), image.rgb.size());
        double total = 0.0;
        size_t far = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            int d = std::abs(int(ref[i]) - int(image.rgb[i]));
            total += d;
            far += d > 48 ? 1 : 0;
        }
        EXPECT_LT(total / double(ref.size()), 4.0) << name;
        EXPECT_LT(double(far) / double(ref.size()), 0.02) << name;
        // The reference against itself moved by one pixel: the frame must lie
        // much nearer the reference than that, so a frame off by a pixel
        // fails (and the reference must have detail enough to tell).
        double shift = std::min(ShiftedDiff(ref, 1, 0), ShiftedDiff(ref, 0, 1));
        EXPECT_GT(shift, 0.1) << name << ": the reference cannot tell a one-pixel shift";
        EXPECT_LT(total / double(ref.size()), shift / 2.0) << name << ": off by about a pixel";
    }

    // Mean channel difference of an image and itself moved by (dx, dy).
    static double ShiftedDiff(const std::vector<uint8_t>& rgb, int dx, int dy) {
        double total = 0.0;
        size_t n = 0;
        for (int y = 0; y + dy < kRefH; ++y) {
            for (int x = 0; x + dx < kRefW; ++x) {
                for (int c = 0; c < 3; ++c) {
                    total += std::abs(int(rgb[size_t(y * kRefW + x) * 3 + c]) -
                                      int(rgb[size_t((y + dy) * kRefW + x + dx) * 3 + c]));
                    ++n;
                }
            }
        }
        return n ? total / double(n) : 0.0;
    }

    // A rectangle of the stored frame size, [x0, x1) x [y0, y1).
    struct Region {
        int x0, y0, x1, y1;
    };
    // Mean channel difference of two frames over a region.
    static double RegionDiff(const Image& a, const Image& b, Region r) {
        double total = 0.0;
        size_t n = 0;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                for (int c = 0; c < 3; ++c) {
                    size_t i = size_t(y * kRefW + x) * 3 + c;
                    total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
                    ++n;
                }
            }
        }
        return n ? total / double(n) : 0.0;
    }
    // Mean of one channel (0 red, 1 green, 2 blue) over a region.
    static double RegionMean(const Image& a, Region r, int channel) {
        double total = 0.0;
        size_t n = 0;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                total += a.rgb[size_t(y * kRefW + x) * 3 + channel];
                ++n;
            }
        }
        return n ? total / double(n) : 0.0;
    }
    // The brightness (sum of the channels' means) of a region.
    static double RegionBrightness(const Image& a, Region r) {
        return RegionMean(a, r, 0) + RegionMean(a, r, 1) + RegionMean(a, r, 2);
    }

    static LightGroup* s_lights;
    static std::vector<std::string> s_passes;
    static bool s_balanced;
};

LightGroup* WorldRender::s_lights = nullptr;
std::vector<std::string> WorldRender::s_passes;
bool WorldRender::s_balanced = true;

}  // namespace

TEST_F(WorldRender, NoonOverTheHill) {
    Image image = Draw(C3Vector(16700.0f, 16690.0f, 140.0f), C3Vector(16533.0f, 16533.0f, 60.0f), 0.5f);
    Compare("noon_hill", image);
    const std::vector<std::string> order = {"cull",    "sky",     "horizon", "chunks", "mapobjs", "magma",
                                            "doodads", "objects", "details", "ocean",  "river"};
    EXPECT_EQ(s_passes, order);
    EXPECT_GT(CWorldScene::nChunksRendered, 20u);
}

TEST_F(WorldRender, DuskOverTheWater) {
    Image image = Draw(C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f), 0.79f);
    // The river and ocean in view draw from the pooled liquid buffers.
    EXPECT_GT(s_liquidBufsLent, 0u);
    Compare("dusk_water", image);
}

// Asked for with the loaded place's view, the animated textures of the
// ocean about the dusk camera load with the map: once the reads are in,
// every frame of the ocean's kind has its device texture before the water
// is first drawn.
TEST_F(WorldRender, TheLoadedPlacesLiquidsHaveTheirTexturesBeforeTheFirstDraw) {
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, C3Vector(17040.0f, 16780.0f, 12.0f), s_lights));
    ASSERT_NE(CMap::chunkLiquidList.Head(), nullptr);
    ASSERT_EQ(CMap::chunkLiquidList.Head()->kind, LQ_OCEAN);
    CWorld::RequestViewTextures();
    AsyncFileReadWaitAll();
    bool loaded = false;
    EXPECT_NE(MapGetLiquidTexture(1, &loaded), nullptr);
    EXPECT_TRUE(loaded);
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
}

// Ripples of both textures on the ocean in front of the dusk camera: drawn
// after the water, additive, over the ocean's triangles only.
TEST_F(WorldRender, RipplesOnTheOcean) {
    static const C3Vector kAt[3] = {C3Vector(16990.0f, 16800.0f, 0.0f), C3Vector(17000.0f, 16770.0f, 0.0f),
                                    C3Vector(17010.0f, 16830.0f, 0.0f)};
    Image image = Draw(
        C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f), 0.79f,
        [] {
            for (uint32_t i = 0; i < 3; ++i) {
                float level = 0.0f;
                C3Vector p = kAt[i];
                p.z = -1000.0f;
                uint32_t type = 15;
                C3Vector flow;
                ASSERT_TRUE(CWorld::QueryLiquidStatus(p, type, level, flow));
                p.z = level;
                CWorld::WaterRipple(p, 0.3f * float(i), 6.0f + 2.0f * float(i), 4.0f, 1.0f, 1.0f, 0.0f, int32_t(i == 2),
                                    int32_t(i == 0));
            }
            EXPECT_EQ(MapRippleLiveCount(), 3u);
        },
        0.5f);
    Compare("ripples_ocean", image);
    EXPECT_EQ(MapRippleLiveCount(), 0u);  // the unload cleared them
    // The same frame without ripples: the band of ocean where they lie must
    // be lighter by a clear amount (they are added to the water).
    Image plain = Draw(C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f), 0.79f, nullptr, 0.5f);
    const Region ripples{50, 93, 150, 108};
    EXPECT_GT(RegionBrightness(image, ripples) - RegionBrightness(plain, ripples), 25.0);
}

// Half cloud cover over the water at noon: the dome cap drawn after the
// sun and moons, fading into the sky toward the horizon.
TEST_F(WorldRender, CloudsAtNoon) {
    Image image = Draw(C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 40.0f), 0.5f, [] {
        DayNightClouds().m_densityOverride = 0.5f;
        // The noise's clock steps on over every frame drawn
        // before: this frame starts from one fixed step.
        DayNightClouds().m_noiseTime = 5;
        DayNightForceFullUpdate();
    });
    DayNightClouds().m_densityOverride = 0.0f;  // the clouds follow the light data again
    Compare("clouds_noon", image);
}

// The star model through the model imports: created once with sequence 0
// and material disables 128, faded by the time of day, drawn with its alpha
// between the dome and the planets only from alpha 2 up, closed at the end.
namespace stars_test {
HMODEL__* const kStars = reinterpret_cast<HMODEL__*>(0x5717);
std::string s_created;
std::vector<uint32_t> s_alphas;
uint32_t s_renders = 0, s_closed = 0, s_disables = 0;
}  // namespace stars_test

TEST_F(WorldRender, StarsFadeInAtNightThroughTheModelImports) {
    using namespace stars_test;
    s_created.clear();
    s_renders = s_closed = s_disables = 0;
    MAPMODELFUNCS funcs = MapModelFuncs();
    funcs.ModelCreate = [](const char* path, const CModelCreate*, CStatus*) {
        s_created = path;
        return kStars;
    };
    funcs.ModelSetMaterialDisables = [](HMODEL__*, uint32_t off, uint32_t, int) { s_disables = off; };
    funcs.ModelSetVertexAlpha = [](HMODEL__* m, float a, int32_t blend, int) {
        EXPECT_EQ(m, kStars);
        EXPECT_EQ(blend, int32_t(GxBlend_Alpha));
        s_alphas.push_back(uint32_t(std::lrint(a * 255.0f)));
    };
    funcs.ModelRender = [](HMODEL__*, CStatus*, uint32_t) {
        ++s_renders;
        return 1;
    };
    funcs.ModelSetSequence = [](HMODEL__*, uint32_t, uint32_t) { return 1; };
    funcs.ModelAdvanceTime = [](HMODEL__*) { return 1; };
    funcs.ModelAnimate = [](HMODEL__*, const C44Matrix&, float, const C3Vector&, const C3Vector&, uint32_t) {};
    funcs.ModelClose = [](HMODEL__* m) { s_closed += m == kStars ? 1 : 0; };
    MapSetModelFuncs(&funcs);
    DayNightDestroy();
    DayNightInitialize(s_lights);
    EXPECT_EQ(s_created, "Environments\\Stars\\stars.mdl");
    EXPECT_EQ(s_disables, 128u);
    SetCamera(C3Vector(0, 0, 0), C3Vector(1, 0, 0.5f));
    struct Case {
        float day;
        uint32_t alpha;
        bool drawn;
    } cases[] = {{0.0f, 255, true}, {0.15625f, 128, true}, {0.5f, 1, false}, {0.96875f, 128, true}};
    for (const Case& c : cases) {
        DayNightGetInfo()->dayProgression = c.day;
        DayNightUpdateLighting();
        EXPECT_EQ(DayNightStarAlpha(), c.alpha) << c.day;
        s_alphas.clear();
        s_renders = 0;
        DayNightRenderSky();
        EXPECT_EQ(s_renders, c.drawn ? 1u : 0u) << c.day;
        if (c.drawn) {
            EXPECT_EQ(s_alphas, std::vector<uint32_t>{c.alpha});
        }
    }
    DayNightDestroy();
    EXPECT_EQ(s_closed, 1u);
    MapSetModelFuncs(nullptr);
}

// A sky model in place of the sky: made once per name (case ignored) with
// sequence 0 and material disables 128, drawn instead of the dome, stars
// and planets, ended by its clock or by a null name; with master switch 9
// off the sky first clears to black.
namespace override_sky_test {
HMODEL__* const kBubble = reinterpret_cast<HMODEL__*>(0xB0B);
HMODEL__* const kOther = reinterpret_cast<HMODEL__*>(0x0B0);
uint32_t s_created = 0, s_renders = 0, s_sequence = 99, s_disables = 0;
int s_advance = 1;
}  // namespace override_sky_test

TEST_F(WorldRender, OverrideSkyAndTheBlackClear) {
    using namespace override_sky_test;
    s_created = s_renders = s_disables = 0;
    s_sequence = 99;
    s_advance = 1;
    MAPMODELFUNCS funcs = MapModelFuncs();
    funcs.ModelCreate = [](const char* path, const CModelCreate*, CStatus*) {
        if (std::string(path) != "Environments\\Sky\\Bubble.mdx") {
            return kOther;  // the stars
        }
        ++s_created;
        return kBubble;
    };
    funcs.ModelSetSequence = [](HMODEL__* m, uint32_t seq, uint32_t) {
        if (m == kBubble) {
            s_sequence = seq;
        }
        return 1;
    };
    funcs.ModelSetMaterialDisables = [](HMODEL__* m, uint32_t off, uint32_t, int) {
        if (m == kBubble) {
            s_disables = off;
        }
    };
    funcs.ModelAdvanceTime = [](HMODEL__*) { return s_advance; };
    funcs.ModelAnimate = [](HMODEL__*, const C44Matrix&, float, const C3Vector&, const C3Vector&, uint32_t) {};
    funcs.ModelRender = [](HMODEL__* m, CStatus*, uint32_t) {
        s_renders += m == kBubble ? 1 : 0;
        return 1;
    };
    funcs.ModelSetVertexAlpha = [](HMODEL__*, float, int32_t, int) {};
    funcs.ModelClose = [](HMODEL__*) {};
    MapSetModelFuncs(&funcs);
    DayNightDestroy();
    DayNightInitialize(s_lights);
    SetCamera(C3Vector(0, 0, 0), C3Vector(1, 0, 0.5f));
    DayNightGetInfo()->dayProgression = 0.5f;
    DayNightUpdateLighting();
    void* sky = DayNightSetOverrideSky("Environments\\Sky\\Bubble.mdx");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(DayNightSetOverrideSky("environments/sky/BUBBLE.MDX"), sky);
    EXPECT_EQ(s_created, 1u);
    EXPECT_EQ(s_sequence, 0u);
    EXPECT_EQ(s_disables, 128u);
    EXPECT_EQ(DayNightGetInfo()->overrideSky, sky);

    // The override model draws nothing here: what the frame shows is the clear.
    auto centre = [] {
        CiRect rect(0, 0, 600, 800);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        return pixels.Count() == 800u * 600u ? pixels[300 * 800 + 400].value & 0xFFFFFFu : 0x123456u;
    };
    GxSceneSetClearColor(CImVector(0xFFFF0000u));
    GxSceneClear(3);
    DayNightRenderSky();
    EXPECT_EQ(s_renders, 1u);
    EXPECT_EQ(centre(), 0xFF0000u) << "the override sky, not the dome";
    GxMasterEnableSet(GxMasterEnable_PolygonFill, 0);
    GxSceneSetClearColor(CImVector(0xFFFF0000u));
    GxSceneClear(3);
    DayNightRenderSky();
    GxMasterEnableSet(GxMasterEnable_PolygonFill, 1);
    EXPECT_EQ(centre(), 0x000000u) << "switch 9 off: cleared to black first";

    s_advance = 0;  // the sky's clock has ended
    DayNightRenderSky();
    EXPECT_EQ(DayNightGetInfo()->overrideSky, nullptr);
    s_advance = 1;
    DayNightSetOverrideSky("Environments\\Sky\\Bubble.mdx");
    EXPECT_EQ(s_created, 1u);
    EXPECT_EQ(DayNightSetOverrideSky(nullptr), nullptr);
    s_renders = 0;
    DayNightRenderSky();
    EXPECT_EQ(s_renders, 0u);
    DayNightDestroy();
    MapSetModelFuncs(nullptr);
    DayNightInitialize(s_lights);
}

// A decal on the hill's flank at noon: the fade texture's ramp toward the
// box's top and bottom, the states and transforms as they were; a box over
// empty air draws nothing.
TEST_F(WorldRender, DecalOnTheHill) {
    Image image =
        Draw(C3Vector(16700.0f, 16690.0f, 140.0f), C3Vector(16533.0f, 16533.0f, 60.0f), 0.5f, nullptr, 0.0f, [] {
            CStatus status;
            HTEXTURE__* tex = TextureCreate("Textures\\sunCenter.ztx", TextureDefaultFlags(), &status, 0);
            uint32_t depth = GxRsStackOffset();
            GxRsPush();
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
            GxRsSet(GxRs_Lighting, 0);
            GxRsSet(GxRs_DepthWrite, 0);
            GxRsSet(GxRs_Texture0, static_cast<void*>(TextureGetGxTex(tex, 1, nullptr)));
            float z = 0.0f;
            ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(16600.0f, 16600.0f, 0.0f), &z, nullptr));
            CAaBox box(C3Vector(16580.0f, 16580.0f, z - 15.0f), C3Vector(16620.0f, 16620.0f, z + 15.0f));
            ProjectTex2d(box, CImVector(0xFFFF4040u), nullptr, 0.5f, 0x100);
            EXPECT_GT(ProjectTexLastBatches(), 0u);
            CAaBox air(C3Vector(16580.0f, 16580.0f, z + 500.0f), C3Vector(16620.0f, 16620.0f, z + 520.0f));
            ProjectTex2d(air, CImVector(0xFFFF4040u), nullptr, 0.5f, 0x100);
            EXPECT_EQ(ProjectTexLastBatches(), 0u);
            GxRsPop();
            EXPECT_EQ(GxRsStackOffset(), depth);
            HandleClose(reinterpret_cast<HOBJECT__*>(tex));
        });
    Compare("decal_hill", image);
}

// Under the river the camera is in the world's liquid by its kind: water
// (0), not the river tile's own number; above the surface, in none.
TEST_F(WorldRender, UnderTheRiverTheCameraIsInWater) {
    const C3Vector under(16750.0f, 16318.0f, 17.0f), ahead(16750.0f, 16400.0f, 17.0f);
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, ahead, s_lights));
    for (int i = 0; i < 3; ++i) {
        Frame(under, ahead, 0.0f, 5000);
        AsyncFileReadWaitAll();
    }
    EXPECT_EQ(CWorldScene::camLiquid, 0u);
    const C3Vector above(16750.0f, 16318.0f, 22.0f);
    Frame(above, ahead + C3Vector(0.0f, 0.0f, 5.0f), 0.0f, 5000);
    EXPECT_EQ(CWorldScene::camLiquid, 15u);
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
}

// Under the ocean, looking out to sea: the under-water light's short fog
// (6 to 60 yards) in its murky colour closes the view. The far sea floor is
// the fog colour of the frame, which is the under-water item's own (the dry
// fog is a pale blue ending at 600 yards, under which the floor stays green).
TEST_F(WorldRender, UnderTheOcean) {
    static CImVector s_fog;
    static uint32_t s_queued;
    // The world frame's transparent model pass after the world's passes:
    // the specks are one of its items.
    Image image = Draw(
        C3Vector(17050.0f, 16800.0f, -15.8f), C3Vector(17150.0f, 16800.0f, -17.7f), 0.5f,
        [] { GxRsSet(GxRs_Lighting, 1); }, 0.0f,
        [] {
            s_fog = DayNightGetInfo()->worldFogColor;
            s_queued = ModelSceneTransparentCount();
            ModelRenderSceneTransparent(nullptr);
        });
    GxRsSet(GxRs_Lighting, 0);
    EXPECT_EQ(CWorldScene::camLiquid & 3u, 1u);  // in the ocean
    Compare("under_water", image);
    // Murky teal: blue and green well above red.
    EXPECT_GT(int(s_fog.b()), int(s_fog.r()) + 40);
    EXPECT_LT(int(s_fog.r()) + int(s_fog.g()) + int(s_fog.b()), 3 * 110);
    // The band where the floor passes 60 yards is the fog colour itself.
    double far = 0.0;
    int n = 0;
    for (int y = 64; y < 84; ++y) {
        for (int x = 40; x < 160; ++x) {
            const uint8_t* p = &image.rgb[size_t(y * kRefW + x) * 3];
            far += std::abs(p[0] - s_fog.r()) + std::abs(p[1] - s_fog.g()) + std::abs(p[2] - s_fog.b());
            ++n;
        }
    }
    EXPECT_LT(far / (3.0 * n), 6.0);

    EXPECT_EQ(s_queued, 1u) << "the specks wait in the model scene";

    // The specks: the same frame with them hidden just before the drawing
    // (so nothing else of the frame changes) is darker where they float.
    Image bare = Draw(
        C3Vector(17050.0f, 16800.0f, -15.8f), C3Vector(17150.0f, 16800.0f, -17.7f), 0.5f,
        [] { GxRsSet(GxRs_Lighting, 1); }, 0.0f, [] { ModelRenderSceneTransparent(nullptr); },
        [] { CWorld::particulate->active = 0; });
    // Hidden after the world's passes but before the model scene's: the
    // world drew none of them itself.
    Image late = Draw(
        C3Vector(17050.0f, 16800.0f, -15.8f), C3Vector(17150.0f, 16800.0f, -17.7f), 0.5f,
        [] { GxRsSet(GxRs_Lighting, 1); }, 0.0f,
        [] {
            CWorld::particulate->active = 0;
            ModelRenderSceneTransparent(nullptr);
        },
        [] { CWorld::particulate->active = 1; });  // shown on entering the water only
    GxRsSet(GxRs_Lighting, 0);
    auto brighter = [](const Image& a, const Image& b, int by) {
        int n = 0;
        for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                d += int(a.rgb[i + c]) - int(b.rgb[i + c]);
            }
            n += d > by ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(brighter(image, bare, 30), 10);
    EXPECT_EQ(brighter(late, bare, 2), 0) << "no speck drawn before the model scene's pass";
}

// The fixture's hole in the terrain (the middle of chunk 5, 3 of the first
// tile), seen from above: where it opens the ground is gone and the sky
// shows through, unlike the ground around it.
namespace hole_test {
const C3Vector kEye(16950.0f - 18.0f, 16883.3f, 40.0f);
const C3Vector kAt(16950.0f, 16883.3f, 14.0f);
}  // namespace hole_test

TEST_F(WorldRender, TheTerrainHole) {
    using namespace hole_test;
    Image image = Draw(kEye, kAt, 0.5f);
    Compare("terrain_hole", image);
    // The middle of the view is the opening, the corners the ground beside
    // it (the same as the opening would be without the hole): the sky's
    // blue shows only in the opening.
    const Region hole{70, 60, 130, 105}, ground{0, 130, 40, 150};
    EXPECT_GT(RegionMean(image, hole, 2), RegionMean(image, ground, 2) + 80.0) << "the sky shows through";
    EXPECT_GT(RegionBrightness(image, hole), RegionBrightness(image, ground) + 150.0);
}

// The pixel-shader path of the terrain and the water, switched by the
// "pixelShaders" and "specular" settings at the next map load.
namespace shader_test {

void SetVar(const char* name, const char* value) {
    CVar* var = CVar::Lookup(name);
    ASSERT_NE(var, nullptr) << name;
    var->Set(value, true, false, false);
}

// Every loaded chunk's textures: the combined map on the shader paths, the
// alpha and shadow textures on the fixed path, never both.
void ExpectChunkTextures(bool shaders) {
    uint32_t seen = 0;
    for (CMapArea* area : CMap::areaTable) {
        if (area == nullptr) {
            continue;
        }
        for (CMapChunk* chunk : area->chunkTable) {
            if (chunk == nullptr) {
                continue;
            }
            ++seen;
            EXPECT_EQ(chunk->shaderGxTexture != nullptr, shaders);
            if (shaders) {
                EXPECT_EQ(chunk->shadowGxTexture, nullptr);
                for (uint32_t i = 0; i < chunk->nLayers; ++i) {
                    EXPECT_EQ(chunk->layerList[i]->gxTexture, nullptr);
                }
            }
        }
    }
    EXPECT_GT(seen, 0u);
}

// Mean channel difference of two frames.
double MeanDiff(const Image& a, const Image& b) {
    double total = 0.0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    }
    return total / double(std::max<size_t>(a.rgb.size(), 1));
}

const C3Vector kHillEye(16700.0f, 16690.0f, 140.0f);
const C3Vector kHillTarget(16533.0f, 16533.0f, 60.0f);

}  // namespace shader_test

// Noon over the hill on the shader path: every chunk has its combined map,
// the frame matches its own reference, and the per-layer programs (the
// one-pass programs made unusable) draw the same picture. The layers blend
// as on the fixed path, so the frame stays near the fixed-path reference
// too (the shadow is drawn by the programs, not by a pass of its own).
TEST_F(WorldRender, NoonOverTheHillWithPixelShaders) {
    using namespace shader_test;
    ASSERT_GE(GxCaps().m_pixelShaderTarget, 0);
    for (CGxPixelShader* s : CMap::ps_terrainx) {
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->Valid(), 0u) << "the one-pass terrain programs compile";
    }
    SetVar("pixelShaders", "1");
    Image onePass = Draw(kHillEye, kHillTarget, 0.5f, nullptr, 0.0f, [] {
        EXPECT_EQ(CMap::enableTerrainShader, 1);
        EXPECT_EQ(CMap::enableSpecularTerrain, 0);
        ExpectChunkTextures(true);
    });
    Compare("noon_hill_shader", onePass);
    uint32_t saved[4];
    for (uint32_t i = 0; i < 4; ++i) {
        saved[i] = CMap::ps_terrainx[i]->m_valid;
        CMap::ps_terrainx[i]->m_valid = 0;
    }
    Image perLayer = Draw(kHillEye, kHillTarget, 0.5f);
    for (uint32_t i = 0; i < 4; ++i) {
        CMap::ps_terrainx[i]->m_valid = saved[i];
    }
    Compare("noon_hill_shader", perLayer);
    SetVar("pixelShaders", "0");
    Image fixed = Draw(kHillEye, kHillTarget, 0.5f, nullptr, 0.0f, [] { ExpectChunkTextures(false); });
    Compare("noon_hill", fixed);
    EXPECT_LT(MeanDiff(onePass, fixed), 12.0);
}

// With "specular" on as well, the terrain takes the specular programs: the
// sun's highlight, weighted by each layer's gloss, brightens the slopes that
// face it. The client draws the world with lighting on (the device's default
// state), which the highlight needs; the plain shader frame of the same lit
// view is the frame without the feature.
TEST_F(WorldRender, NoonOverTheHillWithSpecularTerrain) {
    using namespace shader_test;
    const C3Vector eye(16400.0f, 16400.0f, 120.0f);
    SetVar("pixelShaders", "1");
    SetVar("specular", "1");
    Image specular = Draw(
        eye, kHillTarget, 0.5f, [] { GxRsSet(GxRs_Lighting, 1); }, 0.0f,
        [] {
            EXPECT_EQ(CMap::enableSpecularTerrain, 1);
            ExpectChunkTextures(true);
        });
    SetVar("specular", "0");
    Image plain = Draw(eye, kHillTarget, 0.5f, [] { GxRsSet(GxRs_Lighting, 1); });
    SetVar("pixelShaders", "0");
    GxRsSet(GxRs_Lighting, 0);
    Compare("noon_hill_specular", specular);
    // The highlight only adds light: the frame is brighter on the whole, and
    // clearly so on the lit ground in the lower half of the view.
    uint64_t sum = 0, plainSum = 0;
    for (size_t i = 0; i < specular.rgb.size(); ++i) {
        sum += specular.rgb[i];
        plainSum += plain.rgb[i];
    }
    EXPECT_GT(sum, plainSum);
    const Region ground{0, kRefH / 2, kRefW, kRefH};
    EXPECT_GT(RegionDiff(specular, plain, ground), 10.0);
}

// Dusk over the water with shaders and specular on: the ocean and river
// take the ocean program, which adds a glint to the fixed blend.
TEST_F(WorldRender, DuskOverTheWaterWithTheOceanProgram) {
    using namespace shader_test;
    ASSERT_NE(CMap::psOcean0_s, nullptr);
    ASSERT_NE(CMap::psOcean0_s->Valid(), 0u);
    SetVar("pixelShaders", "1");
    SetVar("specular", "1");
    Image image = Draw(C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f), 0.79f, nullptr, 0.0f,
                       [] { EXPECT_EQ(CMap::enableSpecularWater, 1); });
    SetVar("specular", "0");
    SetVar("pixelShaders", "0");
    Compare("dusk_water_shader", image);
    // The fixed-path frame of the same view: the ocean program must change
    // the band of water by a clear amount.
    Image fixed = Draw(C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f), 0.79f);
    const Region water{0, 88, 200, 106};
    EXPECT_GT(RegionDiff(image, fixed, water), 8.0);
}

// The fixture's rock (a textured 2-yard block written by the model writer)
// on the slope at noon: culled into the scene, posed by the model library
// relative to the camera and drawn by the frame's model pass after the
// opaque world, where the frame without doodads shows the ground.
namespace rock_test {
const C3Vector kRock(16900.0f, 16950.0f, 15.6f);
const C3Vector kEye = kRock + C3Vector(-14.0f, -10.0f, 7.0f);
const C3Vector kAt = kRock + C3Vector(0.0f, 0.0f, 1.0f);

std::string RockDescription() {
    std::string d =
        "version 800\n"
        "model Rock\n"
        "bounds 1.8 -1 -1 0 1 1 2\n"
        "sequence Stand 0 1000 radius=1.8 min=-1,-1,0 max=1,1,2\n"
        "texture 0 Tileset\\Fixture\\Rock.ztx 0\n"
        "material 0\n"
        "layer filter=0 texture=0\n"
        "geoset material=0 radius=1.8 min=-1,-1,0 max=1,1,2\n";
    // Six faces of four corners each: (axis, sign) and the two axes across.
    const int faces[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 1, 0}, {1, -1, 0}, {2, 1, 0}, {2, -1, 0}};
    std::string batch = "batch 3";
    for (int f = 0; f < 6; ++f) {
        int axis = faces[f][0], sign = faces[f][1];
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int k = 0; k < 4; ++k) {
            float p[3], n[3] = {0, 0, 0};
            p[axis] = float(sign);
            p[u] = (k & 1) ? 1.0f : -1.0f;
            p[v] = (k & 2) ? 1.0f : -1.0f;
            n[axis] = float(sign);
            char line[160];
            std::snprintf(line, sizeof line, "vertex %g %g %g n=%g,%g,%g uv=%d,%d b=0,0,0,0\n", p[0], p[1], p[2] + 1.0f,
                          n[0], n[1], n[2], k & 1, (k >> 1) & 1);
            d += line;
        }
        int b = 4 * f;
        char tri[64];
        std::snprintf(tri, sizeof tri, " %d %d %d %d %d %d", b, b + 1, b + 3, b, b + 3, b + 2);
        batch += tri;
    }
    d += batch + "\n";
    d += "bone Root geoset=0\npivot 0 0 0\n";
    return d;
}

}  // namespace rock_test

TEST_F(WorldRender, RockOnTheSlope) {
    using namespace rock_test;
    MDLDATA model;
    std::string error;
    ASSERT_TRUE(MdlDescParse(RockDescription(), &model, &error)) << error;
    std::vector<uint8_t> bytes = MdlWriteBinary(model);
    const std::string dir = s_data + "World/Doodads/Fixture";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    ASSERT_TRUE(MdlWriteFile(dir + "/Rock.mdx", bytes.data(), bytes.size()));
    QFile::RebuildHash();
    if (!g_modelsUp) {
        ModelInitialize();
        g_modelsUp = true;
    }
    CWorld::enables |= WORLD_ENABLE_DOODADS;
    // What the world frame does around the world's passes: the model scene
    // placed at the camera before (doodads are posed relative to it), and
    // drawn after.
    auto placeCamera = [] { ModelScenePlaceCamera(C3Vector(), kAt - kEye); };
    auto modelPass = [] { ModelRenderSceneOpaque(nullptr); };
    Image with = Draw(kEye, kAt, 0.5f, placeCamera, 0.0f, modelPass);
    EXPECT_GE(CWorldScene::nDoodadsRendered, 1u);
    CWorld::enables &= ~uint32_t(WORLD_ENABLE_DOODADS);
    Image without = Draw(kEye, kAt, 0.5f, placeCamera, 0.0f, modelPass);
    CWorld::enables |= WORLD_ENABLE_DOODADS;
    // The rock covers a patch of the middle of the frame and nothing else.
    size_t changed = 0, changedMiddle = 0;
    for (int y = 0; y < kRefH; ++y) {
        for (int x = 0; x < kRefW; ++x) {
            size_t i = size_t(y * kRefW + x) * 3;
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                d = std::max(d, std::abs(int(with.rgb[i + c]) - int(without.rgb[i + c])));
            }
            if (d > 24) {
                ++changed;
                changedMiddle += (std::abs(x - kRefW / 2) < kRefW / 4 && std::abs(y - kRefH / 2) < kRefH / 4) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changed, size_t(kRefW * kRefH / 100));
    EXPECT_LT(changed, size_t(kRefW * kRefH / 3));
    EXPECT_GT(changedMiddle, changed * 9 / 10);
    Compare("rock_slope", with);
}

// Noon over the hill lit from the map's own light file, which our writer
// makes from the fixture's source: the world reads it where the map loads
// when no light group is given. A second file whose sun and ambient light
// are red must redden the lit ground by a clear amount.
static size_t s_areaLightCount = 0;

TEST_F(WorldRender, NoonLitFromTheMapsLightFile) {
    using namespace shader_test;
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tools/litwrite/maps/Fixture.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<LitLight> lights;
    std::string error;
    ASSERT_TRUE(LitParse(text.str(), lights, error)) << error;
    const std::string path = DataPath("World/Maps/Fixture/lights.lit");
    auto draw = [&](const std::vector<LitLight>& file) {
        EXPECT_TRUE(LitWriteFile(path, LitWrite(file)));
        QFile::RebuildHash();
        LightGroup* given = s_lights;
        s_lights = nullptr;
        // Drawn lit, as the client draws the world; the map's lights are
        // counted before the map (and its day and night) unloads.
        Image image = Draw(
            kHillEye, kHillTarget, 0.5f, [] { GxRsSet(GxRs_Lighting, 1); }, 0.0f,
            [] { s_areaLightCount = DayNightAreaLights().lights.size(); });
        GxRsSet(GxRs_Lighting, 0);
        s_lights = given;
        return image;
    };
    Image fromFile = draw(lights);
    // The noon keys of the file's direct and fog tracks.
    EXPECT_EQ(DayNightGetInfo()->light.directColor.value, 0xFFFFFFF0u);
    EXPECT_EQ(DayNightGetInfo()->light.skyColors[5].value, 0xFFB0C8E0u);
    ASSERT_EQ(s_areaLightCount, 2u);
    for (uint32_t block : {0u, 1u}) {
        lights[0].blocks[block].tracks[0] = {{0, 0xFF3010}};
        lights[0].blocks[block].tracks[1] = {{0, 0x601000}};
    }
    Image red = draw(lights);
    EXPECT_EQ(DayNightGetInfo()->light.directColor.value, 0xFFFF3010u);
    std::remove(path.c_str());
    QFile::RebuildHash();
    // Redness (red over green) of the lower half, where the hill's ground is.
    auto redness = [](const Image& image) {
        double sum = 0.0;
        size_t n = 0;
        for (int y = kRefH / 2; y < kRefH; ++y) {
            for (int x = 0; x < kRefW; ++x) {
                size_t i = size_t(y * kRefW + x) * 3;
                sum += double(image.rgb[i]) - double(image.rgb[i + 1]);
                ++n;
            }
        }
        return sum / double(n);
    };
    EXPECT_GT(redness(red) - redness(fromFile), 30.0);
}

// The fixture's own light file (our writer's, from its source) over four
// times of day, looking north-east (the azimuth of the sun and the moons)
// from the shore: each frame against its reference, and each with a check
// of its own feature: at dawn the sky dome's colour band, at noon the fog
// over the far ground, at dusk the sun disc with its glare, at midnight the
// moon disc, where they project.
namespace daytime_test {

const C3Vector kShore(16880.0f, 16880.0f, 45.0f);

// A target 100 yards from the shore toward the north-east at an elevation.
C3Vector Toward(float elevationDeg) {
    float e = elevationDeg * 3.1415927f / 180.0f;
    return kShore + C3Vector(std::cos(e) * 0.70710677f, std::cos(e) * 0.70710677f, std::sin(e)) * 100.0f;
}

// Where a sky disc projects in the stored frame (x right, y down), as the
// frame drew it: relative to the camera through the view and projection.
bool Project(const C3Vector& world, float* x, float* y) {
    C44Matrix vp;
    GxXformViewProj(vp);
    C3Vector p = world - DayNightGetInfo()->cameraPos;
    float cx = p.x * vp.m00 + p.y * vp.m10 + p.z * vp.m20 + vp.m30;
    float cy = p.x * vp.m01 + p.y * vp.m11 + p.z * vp.m21 + vp.m31;
    float w = p.x * vp.m03 + p.y * vp.m13 + p.z * vp.m23 + vp.m33;
    if (w <= 0.0f) {
        return false;
    }
    *x = (cx / w + 1.0f) * 0.5f * float(800 / 4);
    *y = (1.0f - cy / w) * 0.5f * float(600 / 4);
    return true;
}

float s_discX = 0.0f, s_discY = 0.0f;
bool s_discSeen = false;
uint32_t s_disc = 0;

}  // namespace daytime_test

TEST_F(WorldRender, FourTimesOfDayFromTheFixturesLightFile) {
    using namespace daytime_test;
    using namespace shader_test;
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tools/litwrite/maps/Fixture.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<LitLight> file;
    std::string error;
    ASSERT_TRUE(LitParse(text.str(), file, error)) << error;
    const std::string path = DataPath("World/Maps/Fixture/lights.lit");
    ASSERT_TRUE(LitWriteFile(path, LitWrite(file)));
    QFile::RebuildHash();
    LightGroup* given = s_lights;
    s_lights = nullptr;  // the map's own file

    // Dawn: the dome's band, warm at the horizon and blue above, is the sky
    // itself: hidden, the same frame shows the clear colour there.
    Image dawn = Draw(kShore, Toward(8.0f), 0.27f);
    Compare("dawn_shore", dawn);
    Image dawnNoSky =
        Draw(kShore, Toward(8.0f), 0.27f, nullptr, 0.0f, nullptr, [] { DayNightGetInfo()->skyShown = 0; });
    const Region top{0, 0, 200, 12}, band{0, 84, 70, 96};
    auto warmth = [](const Image& image, Region r) { return RegionMean(image, r, 0) - RegionMean(image, r, 2); };
    EXPECT_LT(warmth(dawn, top), -20.0);                      // blue above
    EXPECT_GT(warmth(dawn, band) - warmth(dawn, top), 25.0);  // warmer toward the horizon
    EXPECT_GT(RegionDiff(dawn, dawnNoSky, top), 30.0);

    // Noon: the fog closes over the far ground; without it (its end pushed
    // out of reach) the far ground shows its own colours.
    Image noon = Draw(kHillEye, kHillTarget, 0.5f);
    Compare("noon_fog", noon);
    Image clear = Draw(kHillEye, kHillTarget, 0.5f, nullptr, 0.0f, nullptr, [] {
        DNInfo* dn = DayNightGetInfo();
        dn->worldFogStart = dn->worldFogEnd = 1e6f;
    });
    const Region far{0, 60, 200, 80};
    EXPECT_GT(RegionDiff(noon, clear, far), 10.0);

    // Dusk and midnight: the disc where it projects; hidden (size 0) the
    // frame differs there and nearly nowhere else.
    struct DiscCase {
        const char* name;
        float day;
        float elevation;
        uint32_t disc;
    } discs[] = {{"dusk_sun", 0.79f, 12.0f, 0}, {"midnight_moon", 0.0f, 40.0f, 1}};
    for (const DiscCase& c : discs) {
        s_disc = c.disc;
        auto withGlare = [] { DayNightRenderGlares(); };
        Image shown = Draw(kShore, Toward(c.elevation), c.day, nullptr, 0.0f, withGlare, [] {
            const DNPlanet& disc = DayNightPlanets()[s_disc];
            s_discSeen = Project(disc.m_position, &s_discX, &s_discY);
        });
        Compare(c.name, shown);
        ASSERT_TRUE(s_discSeen) << c.name;
        Image hidden = Draw(kShore, Toward(c.elevation), c.day, nullptr, 0.0f, withGlare,
                            [] { DayNightPlanets()[s_disc].m_size = 0.0f; });
        int x = int(s_discX), y = int(s_discY);
        ASSERT_GE(x, 4) << c.name;
        ASSERT_LT(x, kRefW - 4) << c.name;
        ASSERT_GE(y, 4) << c.name;
        ASSERT_LT(y, kRefH - 4) << c.name;
        const Region at{x - 2, y - 2, x + 3, y + 3};
        EXPECT_GT(RegionDiff(shown, hidden, at), 20.0) << c.name << " at " << x << ", " << y;
        const Region away{x < kRefW / 2 ? kRefW - 50 : 0, 0, x < kRefW / 2 ? kRefW : 50, kRefH};
        EXPECT_LT(RegionDiff(shown, hidden, away), 1.0) << c.name;
    }
    s_lights = given;
    std::remove(path.c_str());
    QFile::RebuildHash();
}

// Liquids switched off (enable bit 0x01000000): the water passes still
// empty their lists each frame but draw nothing, so the sea in front of the
// dusk camera shows what lies under it.
TEST_F(WorldRender, LiquidsSwitchedOffStillEmptyTheirLists) {
    static bool s_emptied = false;
    const C3Vector eye(16880.0f, 16880.0f, 45.0f), at(17040.0f, 16780.0f, 12.0f);
    Image water = Draw(eye, at, 0.79f);
    Image dry = Draw(
        eye, at, 0.79f, nullptr, 0.0f,
        [] {
            s_emptied = CWorldScene::sortTable.visLiquids[LQ_OCEAN].Head() == nullptr &&
                        CWorldScene::sortTable.visLiquids[LQ_RIVER].Head() == nullptr;
            CWorld::enables |= 0x01000000u;
        },
        [] { CWorld::enables &= ~0x01000000u; });
    EXPECT_TRUE(s_emptied);
    const Region sea{40, 70, 160, 100};
    EXPECT_GT(RegionDiff(water, dry, sea), 10.0);
}

// A glare straight above the camera still has a frame to face it with (its
// side axis falls back to +x): drawn over a black clear, the middle of the
// frame lights up.
TEST_F(WorldRender, GlareStraightOverheadIsDrawn) {
    DNInfo* dn = DayNightGetInfo();
    dn->cameraPos = C3Vector(0.0f, 0.0f, 0.0f);
    SetCamera(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(0.001f, 0.0f, 1.0f));
    DNSunGlare& glare = DayNightSunGlare();
    const DNSunGlare saved = glare;
    glare.m_position = C3Vector(0.0f, 0.0f, 12.0f);
    glare.m_enabled = 1;
    glare.m_size = 6.0f;
    glare.m_color = CImVector(0xFFFFFFFFu);
    auto centre = [] {
        CiRect rect(0, 0, 600, 800);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        if (pixels.Count() != 800u * 600u) {
            return 0u;
        }
        uint32_t v = pixels[300 * 800 + 400].value;
        return ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
    };
    GxSceneSetClearColor(CImVector(0xFF000000u));
    GxSceneClear(3);
    uint32_t depth = GxRsStackOffset();
    glare.Render();
    EXPECT_EQ(GxRsStackOffset(), depth);
    EXPECT_GT(centre(), 60u);
    glare = saved;
}

// A fog effect runs on the clock of the world's frames: seven seconds
// after it started the fog is the light's own again.
TEST_F(WorldRender, TheFogEffectEndsOnTheWorldsClock) {
    const C3Vector eye(16700.0f, 16690.0f, 140.0f), target(16533.0f, 16533.0f, 60.0f);
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, target, s_lights));
    Frame(eye, target, 0.0f, 5000);
    DayNightFogFX(7.0f, CImVector(0xFFFFFFFFu));
    float lerp = 0.0f;
    struct Case {
        uint32_t now;
        bool running;
    } cases[] = {{9000, true}, {11900, true}, {12100, false}};
    for (const Case& c : cases) {
        Frame(eye, target, 0.1f, c.now);
        EXPECT_EQ(DayNightFogFxLerp(&lerp), c.running) << c.now;
    }
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
}
