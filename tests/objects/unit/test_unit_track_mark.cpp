// The place the active player walks to, drawn headless over the fixture
// map's hill: a pale ring marks it on the ground each frame while the walk
// lasts. (A suite of its own: the active player made here is not the
// business of the circle suite's other frames.)

#include <cmath>
#include <vector>

#include "objects/CircleFixture.h"
#include "tools/objwrite/ObjWriter.h"

using namespace circle_test;

namespace {

constexpr uint64_t kBeast = 0xF130000000000D41ull;
// The mean rise of a lit channel over the ring's middle, and what no ring
// may change.
constexpr double kCircleRise = 20.0;
constexpr double kUnchanged = 0.5;

class UnitCircle : public CircleSuite {};

}  // namespace

// While the active player walks to a place, a pale ring marks that place
// on the ground each frame; not while it walks nowhere, and never in the
// frame of another unit.
TEST_F(UnitCircle, TheWalkToAPlaceMarksThePlace) {
    constexpr uint64_t kHero = 0x0000000000000D43ull;
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    auto* beast = static_cast<CGUnit_C*>(PlaceBox(ID_UNIT, 0x09, kBeast, target,
                                                  {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}));
    ASSERT_NE(beast, nullptr);
    auto* hero = static_cast<CGUnit_C*>(PlaceBox(ID_PLAYER, 0x19, kHero, target,
                                                 {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}, 1));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    CGUnit_C::m_activeMover = kHero;
    CVar::Lookup("ObjectSelectionCircle")->Set("0", true, false, false);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    float z = 0.0f;
    ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(target.x - 3.0f, target.y, 0.0f), &z, nullptr));
    const C3Vector goal(target.x - 3.0f, target.y, z);
    WaitTextures();
    CGUnit_C::ResetTracker();
    const std::vector<uint32_t> bare = Draw(eye, target, hero);
    int gx = 0, gy = 0;
    ASSERT_TRUE(Pixel(goal, gx, gy));
    const struct {
        const char* what;
        bool walking;
        bool heroDraws;
        bool marked;
    } cases[] = {
        {"walking to the place", true, true, true},
        {"walking nowhere", false, true, false},
        {"another unit's frame", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGUnit_C::ResetTracker();
        if (c.walking) {
            ASSERT_TRUE(hero->SetTrackingPosition(goal));
            ASSERT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_POSITION));
        }
        const std::vector<uint32_t> frame = Draw(eye, target, c.heroDraws ? static_cast<CGObject_C*>(hero) : beast);
        for (int shift : {16, 8, 0}) {
            const double rise = MeanRise(bare, frame, shift, gx - 2, gy - 2, gx + 2, gy + 2);
            if (c.marked) {
                EXPECT_GT(rise, kCircleRise) << "channel " << shift;
            } else {
                EXPECT_LT(std::fabs(rise), kUnchanged) << "channel " << shift;
            }
        }
    }
    CGUnit_C::ResetTracker();
    CGUnit_C::m_activeMover = 0;
    autoInteract->Set("0", true, false, false);
    CVar::Lookup("ObjectSelectionCircle")->Set("1", true, false, false);
    StopObjects();
}
