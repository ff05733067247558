// A corpse lying on the fixture map's hill, drawn headless: while it is the
// locked target its grey selection circle lies on the ground under it (the
// region at its feet must brighten by a stated amount over the same frame
// without the circle); it draws none when it is not the target or while
// "ObjectSelectionCircle" is 0, and the sky never changes.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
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

constexpr uint64_t kBody = 0xF000000000000C01ull;
// The mean channel rise over the circle's middle, and what no circle may
// change anywhere.
constexpr double kCircleRise = 20.0;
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

// The mean rise of the channels of b over a inside a box of window pixels.
double MeanRise(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1) {
    double total = 0.0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, 600); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, 800); ++x) {
            for (int c = 0; c < 24; c += 8) {
                total += double(int((b[size_t(y * 800 + x)] >> c) & 0xFF) - int((a[size_t(y * 800 + x)] >> c) & 0xFF));
                ++n;
            }
        }
    }
    return n > 0 ? total / n : 0.0;
}

class CorpseCircle : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        // The circle texture: opaque white.
        ZtxImage circle;
        circle.width = circle.height = 32;
        circle.argb.assign(32 * 32, 0xFFFFFFFFu);
        ZtxWriteOptions options;
        std::filesystem::create_directories(DataPath("Textures"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/UnitSelectTexture.ztx"), ZtxWrite(circle, options)));
        QFile::RebuildHash();
        ObjectAllocInitialize();
    }
};

TEST_F(CorpseCircle, TheLockedTargetsCircleLiesUnderIt) {
    ClntObjMgrInitializeShared();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
    ClntObjMgrSetCurrent(mgr);
    MovementInitialize("corpsecircle_move.txt");
    CGObject_C::Initialize();
    CGCorpse_C::Initialize();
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
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kBody);
    f.push_back({"OBJECT_FIELD_TYPE", 0x81});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"CORPSE_FIELD_FLAGS", CORPSE_CLAIMED});  // bones: no appearance
    w.Create(ID_CORPSE, kBody, at, f);
    const objwrite::Bytes message = w.Update();
    CDataStore store(message.data(), uint32_t(message.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    auto* body = static_cast<CGCorpse_C*>(OBJECT_PTR(kBody));
    ASSERT_NE(body, nullptr);
    // Bones whose bounding sphere has a radius of 4.
    const CAaBox bones(C3Vector(-2.0f, -2.0f, 0.0f), C3Vector(2.0f, 2.0f, 4.0f * std::sqrt(2.0f)));
    body->SetObjectModel(ModelCreateBox(bones, nullptr, 0));
    ASSERT_EQ(body->UpdateModelLoadStatus(), 1);
    EXPECT_NEAR(body->m_selectionRadius, 2.0f, 0.05f);

    CWorld::Render();
    for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        usleep(2000);
    }
    // One frame; the body's per-frame pass after the world draws its circle.
    auto draw = [&](uint64_t locked, const char* circle) {
        s_locked = locked;
        CVar::Lookup("ObjectSelectionCircle")->Set(circle, true, false, false);
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        GxSceneClear(3);
        CWorld::SetEnvironment();
        CWorld::Render();
        body->PreAnimate();
        return Capture();
    };
    const std::vector<uint32_t> bare = draw(0, "1");
    C2Vector feet;
    ASSERT_TRUE(WorldTextScreenCoordinates(target, feet));
    const int fx = int(feet.x * 800.0f), fy = int((1.0f - feet.y) * 600.0f);
    ASSERT_TRUE(fx > 40 && fx < 760 && fy > 40 && fy < 560) << fx << "," << fy;
    struct Case { const char* what; uint64_t locked; const char* cvar; bool circle; };
    const Case cases[] = {{"the locked target", kBody, "1", true},
                          {"another target", 0xF000000000000C02ull, "1", false},
                          {"circles switched off", kBody, "0", false}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> frame = draw(c.locked, c.cvar);
        const double rise = MeanRise(bare, frame, fx - 12, fy - 6, fx + 12, fy + 6);
        if (c.circle) {
            EXPECT_GT(rise, kCircleRise) << c.what;
        } else {
            EXPECT_LT(std::fabs(rise), kUnchanged) << c.what;
        }
        EXPECT_LT(std::fabs(MeanRise(bare, frame, 0, 0, 800, 40)), kUnchanged) << c.what << ": the sky";
    }
    GameUISetImports(nullptr);
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    CGCorpse_C::Shutdown();
    CGObject_C::Shutdown();
    MovementDestroy();
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(mgr);
    ClntObjMgrDestroyShared();
}

}  // namespace
