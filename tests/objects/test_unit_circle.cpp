// A creature standing on the fixture map's hill, drawn headless: while it is
// the locked target its selection circle lies on the ground under it, in
// the colour of its state (green for a living friend, red while it is the
// locked combat target, grey once dead), as wide as half its bounding radius
// times its scale. Each region must change by a stated amount over the same
// frame without the circle; no circle changes anything when the unit is
// not the target.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/IModel.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "world/WorldFixture.h"

using namespace world_test;

namespace {

constexpr uint64_t kBeast = 0xF130000000000D41ull;
// The mean rise of a lit channel over the circle's middle, what an unlit
// channel may rise at most, and what no circle may change anywhere.
constexpr double kCircleRise = 20.0;
constexpr double kUnlit = 3.0;
constexpr double kUnchanged = 0.5;

uint64_t s_locked = 0;

// The window pixels read back, rows from the top.
std::vector<uint32_t> Capture() {
    CiRect rect(0, 0, 600, 800);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    std::vector<uint32_t> out(800 * 600, 0);
    for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
        out[i] = pixels[i].value;
    }
    return out;
}

// The mean rise of one channel (shift 16 red, 8 green, 0 blue) of b over a
// inside a box of window pixels.
double MeanRise(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int shift, int x0, int y0, int x1,
                int y1) {
    double total = 0.0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, 600); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, 800); ++x) {
            total += double(int((b[size_t(y * 800 + x)] >> shift) & 0xFF) -
                            int((a[size_t(y * 800 + x)] >> shift) & 0xFF));
            ++n;
        }
    }
    return n > 0 ? total / n : 0.0;
}

class UnitCircle : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        // The circle texture: a white disc on black (black adds nothing),
        // so the ground beyond the box stays as it was.
        ZtxImage circle;
        circle.width = circle.height = 32;
        circle.argb.assign(32 * 32, 0xFF000000u);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 14 * 14) {
                    circle.argb[size_t(y * 32 + x)] = 0xFFFFFFFFu;
                }
            }
        }
        ZtxWriteOptions options;
        std::filesystem::create_directories(DataPath("Textures"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/UnitSelectTexture.ztx"), ZtxWrite(circle, options)));
        QFile::RebuildHash();
        ObjectAllocInitialize();
    }
};

TEST_F(UnitCircle, TheLockedTargetsCircleTakesItsColourAndSize) {
    ClntObjMgrInitializeShared();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
    ClntObjMgrSetCurrent(mgr);
    MovementInitialize("unitcircle_move.txt");
    CGObject_C::Initialize();
    GAMEUIIMPORTS imports;
    imports.lockedTarget = [] { return s_locked; };
    GameUISetImports(&imports);

    C3Vector target(16600.0f, 16600.0f, 60.0f);
    EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, target, nullptr));
    C3Vector eye(16600.0f + 6.0f, 16600.0f - 4.0f, 70.0f);
    for (int i = 0; i < 3; ++i) {
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        AsyncFileReadWaitAll();
    }
    float z = 0.0f;
    ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(16600.0f, 16600.0f, 0.0f), &z, nullptr));
    target.z = z;
    eye.z = z + 8.0f;
    objwrite::UpdateWriter w;
    objwrite::Movement at;
    at.x = target.x;
    at.y = target.y;
    at.z = z;
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kBeast);
    f.push_back({"OBJECT_FIELD_TYPE", 0x09});
    f.push_back({"OBJECT_FIELD_ENTRY", 4417});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 80});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 80});
    w.Create(ID_UNIT, kBeast, at, f);
    const objwrite::Bytes message = w.Update();
    CDataStore store(message.data(), uint32_t(message.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    auto* beast = static_cast<CGUnit_C*>(OBJECT_PTR(kBeast));
    ASSERT_NE(beast, nullptr);
    // A body whose bounding sphere has a radius of 4: a circle of radius 2.
    const CAaBox body(C3Vector(-2.0f, -2.0f, 0.0f), C3Vector(2.0f, 2.0f, 4.0f * std::sqrt(2.0f)));
    beast->SetObjectModel(ModelCreateBox(body, nullptr, 0));
    ASSERT_EQ(beast->UpdateModelLoadStatus(), 1);
    EXPECT_NEAR(beast->m_selectionRadius, 2.0f, 0.05f);

    CWorld::Render();
    for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        usleep(2000);
    }
    // One frame; the unit's per-frame pass after the world draws its circle.
    auto draw = [&](uint64_t locked) {
        s_locked = locked;
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        GxSceneClear(3);
        CWorld::SetEnvironment();
        CWorld::Render();
        beast->PreAnimate();
        return Capture();
    };
    const std::vector<uint32_t> bare = draw(0);
    C2Vector feet;
    ASSERT_TRUE(WorldTextScreenCoordinates(target, feet));
    const int fx = int(feet.x * 800.0f), fy = int((1.0f - feet.y) * 600.0f);
    ASSERT_TRUE(fx > 40 && fx < 760 && fy > 40 && fy < 560) << fx << "," << fy;
    // A ground point 3 from the feet: beyond the circle of radius 2, inside
    // the one of radius 4.
    const C3Vector aside(target.x - 3.0f, target.y, z);
    C2Vector ring;
    ASSERT_TRUE(WorldTextScreenCoordinates(aside, ring));
    const int rx = int(ring.x * 800.0f), ry = int((1.0f - ring.y) * 600.0f);
    ASSERT_TRUE(std::abs(rx - fx) + std::abs(ry - fy) > 16) << rx << "," << ry;

    struct Case {
        const char* what;
        uint64_t locked;
        uint32_t health, displayFlags;
        float scale;
        bool red, green, blue;  // the channels the circle lights
        bool wide;              // it reaches the ground point aside
    };
    const Case cases[] = {
        {"a living friend", kBeast, 80, 0, 1.0f, false, true, false, false},
        {"the locked combat target", kBeast, 80, 0x400, 1.0f, true, false, false, false},
        {"a dead unit", kBeast, 0, 0, 1.0f, true, true, true, false},
        {"twice the scale", kBeast, 80, 0, 2.0f, false, true, false, true},
        {"another target", 0xF130000000000D42ull, 80, 0, 2.0f, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beast->m_unit[UNIT_FIELD_HEALTH] = c.health;
        beast->m_displayFlags = c.displayFlags;
        float scale = c.scale;
        std::memcpy(&beast->m_objectData[OBJECT_FIELD_SCALE_X], &scale, 4);
        const std::vector<uint32_t> frame = draw(c.locked);
        const struct { int shift; bool lit; } channels[] = {{16, c.red}, {8, c.green}, {0, c.blue}};
        for (const auto& ch : channels) {
            const double rise = MeanRise(bare, frame, ch.shift, fx - 12, fy - 6, fx + 12, fy + 6);
            if (ch.lit) {
                EXPECT_GT(rise, kCircleRise) << "channel " << ch.shift;
            } else {
                EXPECT_LT(std::fabs(rise), c.locked == kBeast ? kUnlit : kUnchanged) << "channel " << ch.shift;
            }
        }
        const double aside = MeanRise(bare, frame, 8, rx - 4, ry - 3, rx + 4, ry + 3);
        if (c.wide) {
            EXPECT_GT(aside, kCircleRise) << "aside";
        } else {
            EXPECT_LT(std::fabs(aside), kUnlit) << "aside";
        }
        for (int shift : {16, 8, 0}) {
            EXPECT_LT(std::fabs(MeanRise(bare, frame, shift, 0, 0, 800, 40)), kUnchanged) << "the sky";
        }
    }
    GameUISetImports(nullptr);
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    CGObject_C::Shutdown();
    MovementDestroy();
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(mgr);
    ClntObjMgrDestroyShared();
}

}  // namespace
