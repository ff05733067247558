// A corpse lying on the fixture map's hill, drawn headless: while it is the
// locked target its grey selection circle lies on the ground under it (the
// region at its feet must brighten by a stated amount over the same frame
// without the circle); it draws none when it is not the target or while
// "ObjectSelectionCircle" is 0, and the sky never changes.

#include <cmath>
#include <vector>

#include "objects/CircleFixture.h"
#include "tools/objwrite/ObjWriter.h"

using namespace circle_test;

namespace {

constexpr uint64_t kBody = 0xF000000000000C01ull;
// The mean channel rise over the circle's middle, and what no circle may
// change anywhere.
constexpr double kCircleRise = 20.0;
constexpr double kUnchanged = 0.5;

class CorpseCircle : public CircleSuite {};

TEST_F(CorpseCircle, TheLockedTargetsCircleLiesUnderIt) {
    StartObjects("corpsecircle_move.txt");
    CGCorpse_C::Initialize();

    C3Vector target, eye;
    LoadHill(target, eye);
    // Bones (no appearance) whose bounding sphere has a radius of 4.
    auto* body =
        static_cast<CGCorpse_C*>(PlaceBox(ID_CORPSE, 0x81, kBody, target, {{"CORPSE_FIELD_FLAGS", CORPSE_CLAIMED}}));
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->m_selectionRadius, 2.0f, 0.05f);

    WaitTextures();
    auto draw = [&](uint64_t locked, const char* circle) {
        s_locked = locked;
        CVar::Lookup("ObjectSelectionCircle")->Set(circle, true, false, false);
        return Draw(eye, target, body);
    };
    const std::vector<uint32_t> bare = draw(0, "1");
    int fx = 0, fy = 0;
    ASSERT_TRUE(Pixel(target, fx, fy));
    ASSERT_TRUE(fx > 40 && fx < 760 && fy > 40 && fy < 560) << fx << "," << fy;
    struct Case {
        const char* what;
        uint64_t locked;
        const char* cvar;
        bool circle;
    };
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
    CGCorpse_C::Shutdown();
    StopObjects();
}

}  // namespace
