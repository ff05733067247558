// The ground decals under a unit drawn with the sample install's own
// textures (Data\misc.KAF): the blob shadow darkens the ground at the feet
// and lights none of it, and the locked target's circle is a ring in the
// unit's colour, the ground at the feet left as it was. A texture the
// client cannot load stands in as opaque pure green, which fails both.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects/CircleFixture.h"

using namespace circle_test;

namespace {

constexpr uint64_t kBeast = 0xF130000000000D43ull;

class SampleDecals : public CircleSuite {
protected:
    // The world over the fixture map, with the install's archive of
    // textures instead of the circle suite's own circle.
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        const char* bin = std::getenv("CLIENT_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        const std::string misc = std::string(bin) + "/app/Data/misc.KAF";
        ASSERT_TRUE(QFile::OpenArchive(misc.c_str(), 0, 0, &s_misc)) << misc;
        ObjectAllocInitialize();
    }
    static void TearDownTestSuite() {
        if (s_misc != nullptr) {
            QFile::CloseArchive(s_misc);
            s_misc = nullptr;
        }
        WorldSuite::TearDownTestSuite();
    }
    // One frame of the world, then the unit's circle pass and, when asked,
    // its blob shadow.
    static std::vector<uint32_t> DrawWith(const C3Vector& eye, const C3Vector& target, CGUnit_C* unit, bool shadow) {
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        GxSceneClear(3);
        CWorld::SetEnvironment();
        // The world scene casts the blob as it draws the unit's entity.
        ConsoleCommand_ShadowLOD("shadowLOD", shadow ? "1" : "0");
        CWorld::Render();
        unit->PreAnimate();
        CiRect rect(0, 0, 600, 800);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        std::vector<uint32_t> out(800 * 600, 0);
        for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
            out[i] = pixels[i].value;
        }
        return out;
    }

    // The hill loaded and the living beast placed on it as the locked
    // target; its textures (the shadow's too, with `shadow`) are read on a
    // first draw. Null when the beast could not be placed.
    CGUnit_C* PlaceBeast(C3Vector& target, C3Vector& eye, bool shadow) {
        LoadHill(target, eye);
        auto* beast = static_cast<CGUnit_C*>(
            PlaceBox(ID_UNIT, 0x09, kBeast, target,
                     {{"OBJECT_FIELD_ENTRY", 4417}, {"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}));
        if (beast == nullptr) {
            return nullptr;
        }
        WaitTextures();
        s_locked = kBeast;
        DrawWith(eye, target, beast, shadow);
        WaitTextures();
        return beast;
    }

    static inline QArchive* s_misc = nullptr;
};

}  // namespace

TEST_F(SampleDecals, TheShadowIsDarkAndTheCircleARingInTheUnitsColour) {
    StartObjects("sampledecals_move.txt");
    ShadowInit();
    C3Vector target, eye;
    CGUnit_C* beast = PlaceBeast(target, eye, true);
    ASSERT_NE(beast, nullptr);

    s_locked = 0;
    const std::vector<uint32_t> bare = DrawWith(eye, target, beast, false);
    const std::vector<uint32_t> shadowed = DrawWith(eye, target, beast, true);
    s_locked = kBeast;
    const std::vector<uint32_t> circled = DrawWith(eye, target, beast, false);
    s_locked = 0;

    int fx = 0, fy = 0;
    ASSERT_TRUE(Pixel(target, fx, fy));
    ASSERT_TRUE(fx > 40 && fx < 760 && fy > 40 && fy < 560) << fx << "," << fy;
    // The blob: every channel darker around the feet, green no brighter.
    const double dark = MeanRise(bare, shadowed, fx - 12, fy - 6, fx + 12, fy + 6);
    const double green = MeanRise(bare, shadowed, 8, fx - 12, fy - 6, fx + 12, fy + 6);
    EXPECT_LT(dark, -4.0) << "the shadow darkens the ground";
    EXPECT_LT(green, 0.5) << "and lights none of it";

    // The ring: lit green (a living friend) somewhere on the ground between
    // one and four yards aside, without red; the feet themselves unlit.
    double ringGreen = 0.0, ringRed = 0.0;
    for (float d = 1.0f; d <= 4.0f; d += 0.1f) {
        int rx = 0, ry = 0;
        ASSERT_TRUE(Pixel(C3Vector(target.x - d, target.y, target.z), rx, ry));
        const double g = MeanRise(bare, circled, 8, rx - 2, ry - 2, rx + 2, ry + 2);
        if (g > ringGreen) {
            ringGreen = g;
            ringRed = MeanRise(bare, circled, 16, rx - 2, ry - 2, rx + 2, ry + 2);
        }
    }
    EXPECT_GT(ringGreen, 20.0) << "the ring, green";
    EXPECT_LT(std::fabs(ringRed), 3.0) << "the ring, no red";
    EXPECT_LT(std::fabs(MeanRise(bare, circled, fx - 3, fy - 2, fx + 3, fy + 2)), 3.0) << "the middle, clear";

    ShadowDestroy();
    StopObjects();
}

// Seen from afar the install's ring is drawn a few pixels wide, so the
// texture's coarse levels would be read: the ground the decal covers
// outside the ring, in the box's corners and beyond its sides, keeps its
// own colour at every distance while the ring itself is lit.
TEST_F(SampleDecals, AFarTargetsRingLeavesTheGroundAroundItAsItWas) {
    StartObjects("sampledecals_far_move.txt");
    ShadowInit();
    C3Vector target, eye;
    CGUnit_C* beast = PlaceBeast(target, eye, false);
    ASSERT_NE(beast, nullptr);

    auto ground = [](float x, float y) {
        float z = 0.0f;
        CMap::GetTerrainHeight(C3Vector(x, y, 0.0f), &z, nullptr);
        return z;
    };
    // The box reaches 2 from the feet on each side; the ring lies at 1.7.
    const C3Vector corners[] = {C3Vector(1.7f, 1.7f, 0.0f), C3Vector(-1.7f, 1.7f, 0.0f),
                                C3Vector(1.7f, -1.7f, 0.0f), C3Vector(-1.7f, -1.7f, 0.0f)};
    const C3Vector beyond[] = {C3Vector(3.0f, 0.0f, 0.0f), C3Vector(-3.0f, 0.0f, 0.0f),
                               C3Vector(0.0f, 3.0f, 0.0f), C3Vector(0.0f, -3.0f, 0.0f)};
    for (float away : {40.0f, 60.0f}) {
        SCOPED_TRACE(away);
        const C3Vector from = target + C3Vector(away, -away * 0.5f, 1.0f + away * 0.08f);
        s_locked = 0;
        const std::vector<uint32_t> bare = DrawWith(from, target, beast, false);
        s_locked = kBeast;
        const std::vector<uint32_t> circled = DrawWith(from, target, beast, false);
        s_locked = 0;
        double ringGreen = 0.0;
        for (float d = 1.0f; d <= 2.4f; d += 0.05f) {
            int rx = 0, ry = 0;
            ASSERT_TRUE(Pixel(C3Vector(target.x, target.y - d, ground(target.x, target.y - d)), rx, ry));
            ringGreen = std::max(ringGreen, MeanRise(bare, circled, 8, rx, ry, rx + 1, ry + 1));
        }
        EXPECT_GT(ringGreen, 20.0) << "the ring, green";
        for (const C3Vector* set : {corners, beyond}) {
            for (int i = 0; i < 4; ++i) {
                const float x = target.x + set[i].x, y = target.y + set[i].y;
                int px = 0, py = 0;
                ASSERT_TRUE(Pixel(C3Vector(x, y, ground(x, y)), px, py));
                EXPECT_LT(std::fabs(MeanRise(bare, circled, 8, px, py, px + 1, py + 1)), 3.0)
                    << "ground at " << set[i].x << "," << set[i].y;
            }
        }
    }
    ShadowDestroy();
    StopObjects();
}
