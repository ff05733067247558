// A headless frame of the fixture map with a creature and a player on the
// hill: each carries its name above its head and its blob shadow below,
// against a stored reference, and the regions of the names and the shadows
// differ from the same frame drawn without them; the damage number of the
// player's blow rises over the creature. OBJECTS_UPDATE_REFERENCES=1
// rewrites the reference (tests/objects/data).

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "world/WorldFixture.h"

using namespace world_test;

namespace {

constexpr uint64_t kHero = 0x0000000000000007ull;
constexpr uint64_t kBoar = 0xF130000000000404ull;
constexpr int kScale = 4;
constexpr int kRefW = 800 / kScale, kRefH = 600 / kScale;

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

// Mean channel difference of two images inside a box of reference pixels
// (x0, y0 top left, exclusive ends).
double RegionDiff(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double total = 0.0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kRefH); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, kRefW); ++x) {
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t(y * kRefW + x) * 3 + c;
                total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
                ++n;
            }
        }
    }
    return n > 0 ? total / n : 0.0;
}

std::string RefPath(const std::string& name) {
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/objects/data/" + name + ".rgb";
}

using objwrite::Base;

class UnitFrame : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        // A soft dark blob, and the install's font.
        ZtxImage blob;
        blob.width = blob.height = 32;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
                const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                blob.argb.push_back(uint32_t(a * 230.0f) << 24);
            }
        }
        ZtxWriteOptions options;
        options.compression = 1;
        options.alphaDepth = 8;
        options.pixelFormat = 8;
        std::filesystem::create_directories(DataPath("Textures"));
        std::filesystem::create_directories(DataPath("Fonts"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/ShadowBlob.ztx"), ZtxWrite(blob, options)));
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", DataPath("Fonts/DejaVuSans.ttf"),
                                   std::filesystem::copy_options::overwrite_existing);
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);
        // The world started before the fonts: its texts take their fonts now.
        WorldTextShutdown();
        WorldTextInitialize();
        ObjectAllocInitialize();
    }
    static void TearDownTestSuite() {
        WorldTextShutdown();  // the texts' fonts go before the font library
        GxuFontShutdown();
        WorldSuite::TearDownTestSuite();
    }
};

}  // namespace

TEST_F(UnitFrame, NamesAboveAndShadowsBelow) {
    ClntObjMgrInitializeShared();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
    ClntObjMgrSetCurrent(mgr);
    MovementInitialize("unitframe_move.txt");
    CGUnit_C::ClientInitialize();
    PlayerNameInitialize();
    ShadowInit();
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    NameCache hero{};
    std::strcpy(hero.m_name, "Ilsa");
    hero.m_guid = kHero;
    g_nameDBCache.AddItem(hero, kHero);

    // The map around the hill, then the player and a creature a few yards
    // apart on it.
    C3Vector target(16598.0f, 16601.5f, 60.0f);
    C3Vector eye(16598.0f + 9.0f, 16601.5f - 6.0f, 70.0f);
    EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, target, nullptr));
    for (int i = 0; i < 3; ++i) {
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        AsyncFileReadWaitAll();
    }
    float z0 = 0.0f, z1 = 0.0f;
    ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(16600.0f, 16600.0f, 0.0f), &z0, nullptr));
    ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(16596.0f, 16603.0f, 0.0f), &z1, nullptr));
    target.z = z0 + 1.2f;
    eye.z = z0 + 4.0f;
    objwrite::UpdateWriter w;
    objwrite::Movement heroAt;
    heroAt.x = 16600.0f;
    heroAt.y = 16600.0f;
    heroAt.z = z0;
    objwrite::Movement boarAt;
    boarAt.x = 16596.0f;
    boarAt.y = 16603.0f;
    boarAt.z = z1;
    w.Create(4, kHero, heroAt, Base(kHero, 0x19, {{"UNIT_FIELD_HEALTH", 100}}), 1);
    w.Create(3, kBoar, boarAt, Base(kBoar, 9, {{"UNIT_FIELD_HEALTH", 100}}));
    const objwrite::Bytes message = w.Update();
    CDataStore store(message.data(), uint32_t(message.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    // The living hero's entry starts a white fog that clears over seconds of
    // the world's clock; these frames all stand at one moment.
    DayNightFogFX(0.0f, CImVector());
    CGUnit_C* units[2] = {static_cast<CGUnit_C*>(OBJECT_PTR(kHero)), static_cast<CGUnit_C*>(OBJECT_PTR(kBoar))};
    ASSERT_NE(units[0], nullptr);
    ASSERT_NE(units[1], nullptr);
    for (CGUnit_C* u : units) {
        u->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.6f, -0.6f, 0.0f), C3Vector(0.6f, 0.6f, 1.8f)), nullptr, 0));
        ASSERT_EQ(u->UpdateModelLoadStatus(), 1);
        ASSERT_NE(u->m_playerName, nullptr);
    }

    CWorld::Render();
    for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        usleep(2000);
    }
    // One frame; the names and shadows drawn when asked, as the world frame
    // draws them after the world.
    auto draw = [&](bool names, bool shadows, bool texts = false) {
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        GxSceneClear(3);
        CWorld::SetEnvironment();
        // The world scene casts the blobs as it draws the units' entities.
        ConsoleCommand_ShadowLOD("shadowLOD", shadows ? "1" : "0");
        CWorld::Render();
        PlayerNameUpdateEarly();
        for (CGUnit_C* u : units) {
            const C3Vector p = u->GetPosition();
            if (names) {
                // The model calls its custom geosets with the pivot's matrix
                // relative to the camera.
                C44Matrix pivot;
                pivot.m30 = p.x - eye.x;
                pivot.m31 = p.y - eye.y;
                pivot.m32 = p.z + 2.0f - eye.z;
                // The texts age by the time since their last update: none
                // here, however long the frame took.
                PlayerNameRecord(u->m_playerName)->m_lastUpdateMs = OsGetAsyncTimeMsPrecise();
                PlayerNameRenderCallback(u->m_model, pivot, PlayerNameRecord(u->m_playerName));
            }
        }
        if (texts) {
            PlayerNameRenderWorldText();
        }
        PlayerNameUpdateLate();
        return Capture();
    };
    // A floating text on the creature stands at its name's place (a kind
    // that never ends: the frames take wall-clock time).
    PlayerNameCreateText(units[1]->m_playerName, WORLDTEXT_NAME, "12", nullptr);

    // Each entity the scene draws as an object casts one blob a frame, in
    // the day's shadow colour, with depth writes off; one without the
    // scene-object bit casts none.
    {
        struct Projected {
            CAaBox box;
            uint32_t color, flags;
            bool turned;
            int32_t depthWrite;
        };
        static std::vector<Projected> s_projected;
        s_projected.clear();
        ProjectTexSetObserver([](const CAaBox& box, CImVector color, const C44Matrix* extra, float, uint32_t flags) {
            int32_t depthWrite = -1;
            GxRsGet(GxRs_DepthWrite, depthWrite);
            s_projected.push_back({box, color.value, flags, extra != nullptr, depthWrite});
        });
        draw(false, true);
        ASSERT_EQ(s_projected.size(), 2u);
        for (const Projected& p : s_projected) {
            EXPECT_EQ(p.flags, 0x10122u);
            EXPECT_EQ(p.depthWrite, 0);
            EXPECT_TRUE(p.turned);
            EXPECT_EQ(p.color, ShadowColor(DayNightGetInfo()->shadowColor).value);
        }
        CMapEntity* boar = units[1]->m_worldObject;
        ASSERT_NE(boar, nullptr);
        boar->state1 &= uint8_t(~0x80);
        s_projected.clear();
        draw(false, true);
        EXPECT_EQ(s_projected.size(), 1u);
        boar->state1 |= 0x80;
        ProjectTexSetObserver(nullptr);
    }
    const Image bare = draw(false, false);
    const Image full = draw(true, true);
    const Image namesOnly = draw(true, false);

    // Where each unit's head and feet land on the reference image.
    auto screen = [&](const C3Vector& p, int& x, int& y) {
        C2Vector n;
        ASSERT_TRUE(WorldTextScreenCoordinates(p, n));
        x = int(n.x * kRefW);
        y = int((1.0f - n.y) * kRefH);
    };
    for (CGUnit_C* u : units) {
        const C3Vector p = u->GetPosition();
        int hx = 0, hy = 0, fx = 0, fy = 0;
        screen(C3Vector(p.x, p.y, p.z + 2.2f), hx, hy);
        screen(p, fx, fy);
        ASSERT_TRUE(hx > 4 && hx < kRefW - 4 && hy > 2 && hy < kRefH - 2) << hx << "," << hy;
        const double name = RegionDiff(full, bare, hx - 10, hy - 6, hx + 10, hy + 3);
        const double shadow = RegionDiff(full, namesOnly, fx - 6, fy - 3, fx + 6, fy + 4);
        EXPECT_GT(name, 2.0) << std::hex << u->GetGUID() << ": the name above the head";
        EXPECT_GT(shadow, 3.0) << std::hex << u->GetGUID() << ": the shadow at the feet";
        std::printf("unit %llx: head (%d, %d) name %.2f, feet (%d, %d) shadow %.2f\n", (unsigned long long)u->GetGUID(),
                    hx, hy, name, fx, fy, shadow);
    }
    {
        HWORLDTEXT__* text = PlayerNameRecord(units[1]->m_playerName)->m_worldText[0];
        ASSERT_NE(text, nullptr);
        const C3Vector p = units[1]->GetPosition();
        C2Vector head;
        ASSERT_TRUE(WorldTextScreenCoordinates(C3Vector(p.x, p.y, p.z + 2.0f), head));
        const C2Vector size = SmartScreenRectScreenSize();
        const WORLDTEXTSTRING* t = WorldTextObject(text);
        EXPECT_NEAR(t->screen.x / size.x, head.x, 0.05f) << "over the creature";
        EXPECT_GT(t->screen.y / size.y, head.y - 0.01f) << "at or above its name pivot";
        EXPECT_LT(t->screen.y / size.y, head.y + 0.15f);
    }
    // The player's blow on the creature: its damage rises over it, drawn
    // with the world's texts (the name's own text gone first).
    {
        HWORLDTEXT__*& name = PlayerNameRecord(units[1]->m_playerName)->m_worldText[0];
        HandleClose(reinterpret_cast<HOBJECT__*>(name));
        name = nullptr;
        ATTACKROUNDINFO round;
        round.attacker = kHero;
        round.victim = kBoar;
        round.hitInfo = 0x2;
        round.totalDamage = 57;
        round.newVictimState = VICTIMSTATE_HIT;
        units[1]->ShowWorldText(&round);
        const Image plain = draw(true, false, false);
        const Image struck = draw(true, false, true);
        HWORLDTEXT__* text = PlayerNameRecord(units[1]->m_playerName)->m_worldText[0];
        ASSERT_NE(text, nullptr);
        const WORLDTEXTSTRING* t = WorldTextObject(text);
        EXPECT_STREQ(t->text, "57");
        const C2Vector size = SmartScreenRectScreenSize();
        const int tx = int(t->screen.x / size.x * kRefW), ty = int((1.0f - t->screen.y / size.y) * kRefH);
        const double number = RegionDiff(struck, plain, tx - 6, ty - 4, tx + 6, ty + 4);
        EXPECT_GT(number, 4.0) << "the damage number at (" << tx << ", " << ty << ")";
        EXPECT_LT(RegionDiff(struck, plain, 0, 0, kRefW, 20), 0.2) << "and nowhere else";
        std::printf("damage text at (%d, %d): %.2f\n", tx, ty, number);
    }
    // Names and shadows change the frame only where they are: the sky and
    // the far hills stay as they were.
    EXPECT_LT(RegionDiff(full, bare, 0, 0, kRefW, 20), 0.2);
    EXPECT_LT(RegionDiff(full, bare, 150, 100, kRefW, kRefH), 0.2);
    const char* update = std::getenv("OBJECTS_UPDATE_REFERENCES");
    if (update != nullptr && update[0] == '1') {
        std::ofstream out(RefPath("unit_frame"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(full.rgb.data()), std::streamsize(full.rgb.size()));
    } else {
        std::vector<uint8_t> ref;
        ASSERT_TRUE(ReadFileBytes(RefPath("unit_frame"), ref)) << RefPath("unit_frame");
        ASSERT_EQ(ref.size(), full.rgb.size());
        double total = 0.0;
        for (size_t i = 0; i < ref.size(); ++i) {
            total += std::abs(int(ref[i]) - int(full.rgb[i]));
        }
        EXPECT_LT(total / double(ref.size()), 3.0);
    }
    if (const char* dir = std::getenv("WORLD_RENDER_OUT")) {
        std::vector<uint32_t> argb;
        for (size_t i = 0; i < full.rgb.size(); i += 3) {
            argb.push_back(0xFF000000u | uint32_t(full.rgb[i]) << 16 | uint32_t(full.rgb[i + 1]) << 8 |
                           full.rgb[i + 2]);
        }
        WriteFileBytes(std::string(dir) + "/unit_frame.png", PngEncode(kRefW, kRefH, argb));
    }
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    ShadowDestroy();
    MovementDestroy();
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(mgr);
    ClntObjMgrDestroyShared();
    CGUnit_C::NamePlateShutdown();
    PlayerNameShutdown();
    g_nameDBCache.Clear();
}
