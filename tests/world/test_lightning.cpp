// Lightning bolts: the stroke's point count from the bolt's length and
// segment length (with its bounds), reuse of freed ids as a separate flag,
// the scrolling texture, the tips closed to a point, and a headless frame
// where a bolt is drawn.

#include <gtest/gtest.h>

#include <cmath>

#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "world/World.h"

namespace {

uint32_t PointsOf(float length, float segment) {
    CLightningManager mgr;
    uint32_t id = mgr.Add(C3Vector(), C3Vector(length, 0.0f, 0.0f), segment, 1.0f, CImVector(0xFFFFFFFFu), 0.1f, 0.0f,
                          0.0f, nullptr, nullptr, nullptr);
    mgr.SetBoltVisible(id, true);
    mgr.Update(0.016f);
    return mgr.Bolt(id)->PointCount();
}

}  // namespace

TEST(Lightning, PointCountFollowsLengthWithinBounds) {
    struct Case {
        const char* name;
        float length;
        float segment;
        uint32_t points;
    } cases[] = {
        {"length 0: source, one middle point, destination", 0.0f, 1.0f, 3},
        {"10 yards of 1-yard segments", 10.0f, 1.0f, 13},
        {"10 yards of 4-yard segments", 10.0f, 4.0f, 5},
        {"a new bolt's -2 segment counts as the shortest", 0.05f, -2.0f, 8},
        {"segments shorter than 0.01 are 0.01 long", 0.1f, 0.0001f, 13},
        {"a segment that is not a number", 0.1f, NAN, 13},
        {"never more than 32,766 points", 1.0e6f, 0.01f, LIGHTNING_MAX_POINTS},
        {"an end point at infinity: no stroke", INFINITY, 1.0f, 0},
        {"an end point that is not a number: no stroke", NAN, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointsOf(c.length, c.segment), c.points);
    }
}

TEST(Lightning, StrokeEndsOnItsPointsAndWandersOnlyInside) {
    LightningSeed(0);
    CLightningManager mgr;
    const C3Vector from(1.0f, 2.0f, 3.0f), to(11.0f, 2.0f, 3.0f);
    uint32_t id = mgr.Add(from, to, 1.0f, 1.0f, CImVector(0xFFFFFFFFu), 0.05f, 0.5f, 7.0f, nullptr, nullptr, nullptr);
    CLightning* bolt = mgr.Bolt(id);
    // Hidden bolts neither build nor move.
    mgr.Update(0.1f);
    EXPECT_EQ(bolt->PointCount(), 0u);
    mgr.SetBoltVisible(id, true);
    mgr.Update(0.2f);
    ASSERT_EQ(bolt->PointCount(), 13u);
    EXPECT_EQ(bolt->Point(0).x, from.x);
    EXPECT_EQ(bolt->Point(12).x, to.x);
    for (uint32_t i = 1; i < 12; ++i) {
        const C3Vector straight = from + (to - from) * (float(i) / 12.0f);
        EXPECT_LE((bolt->Point(i) - straight).Mag(), 10.0f * 0.05f * std::sqrt(3.0f) + 1e-4f) << i;
    }
    // Tips narrow to a point in the texture; the inside runs 0 to 1 along the bolt.
    EXPECT_EQ(bolt->TexCoord(0).y, 0.5f);
    EXPECT_EQ(bolt->TexCoord(1).y, 0.5f);
    EXPECT_EQ(bolt->TexCoord(25).x, 1.0f);
    EXPECT_NEAR(bolt->TexCoord(12).x, 0.5f, 1e-6f);
    EXPECT_EQ(bolt->TexCoord(13).y, 1.0f);
    // The texture time wraps at its period; a period of 0 never scrolls.
    EXPECT_NEAR(bolt->Time(), 0.2f, 1e-6f);
    mgr.Update(0.4f);
    EXPECT_NEAR(bolt->Time(), 0.1f, 1e-5f);
    uint32_t still = mgr.Add(from, to, 1.0f, 1.0f, CImVector(), 0.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr);
    mgr.SetBoltVisible(still, true);
    mgr.Update(0.3f);
    EXPECT_EQ(mgr.Bolt(still)->Time(), 0.0f);
    // Moving rebuilds the stroke on the new end point.
    const C3Vector further(21.0f, 2.0f, 3.0f);
    EXPECT_TRUE(mgr.Move(id, nullptr, &further));
    mgr.Update(0.0f);
    EXPECT_EQ(bolt->PointCount(), 23u);
    EXPECT_EQ(bolt->Point(22).x, 21.0f);
    EXPECT_FALSE(mgr.Move(id, nullptr, nullptr));
}

TEST(Lightning, FreedIdsAreReusedAndBadIdsRefused) {
    CLightningManager mgr;
    uint32_t ids[5];
    for (uint32_t& id : ids) {
        id = mgr.Add(C3Vector(), C3Vector(1.0f, 0.0f, 0.0f), 1.0f, 1.0f, CImVector(), 0.0f, 0.0f, 0.0f, nullptr,
                     nullptr, nullptr);
    }
    EXPECT_EQ(ids[3], 3u);
    CLightning* third = mgr.Bolt(3);
    EXPECT_TRUE(mgr.Remove(3));
    EXPECT_EQ(mgr.Bolt(3), nullptr);
    EXPECT_FALSE(mgr.Remove(3));  // twice
    EXPECT_FALSE(mgr.Remove(CLightningManager::BADBOLT));
    EXPECT_FALSE(mgr.Remove(99));
    const C3Vector p(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(mgr.Move(3, &p, nullptr));
    mgr.SetBoltVisible(3, true);  // ignored
    mgr.SetBoltVisible(CLightningManager::BADBOLT, true);
    // The slot's object is reused as it was: the same bolt, the same id.
    EXPECT_EQ(mgr.Add(C3Vector(), p, 1.0f, 1.0f, CImVector(), 0.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr), 3u);
    EXPECT_EQ(mgr.Bolt(3), third);
    EXPECT_EQ(mgr.SlotCount(), 5u);
}

class LightningFrame : public GxDeviceTest {
protected:
    static void TearDownTestSuite() {
        QRegDestroy();  // the device reads its settings from the preferences
        GxDeviceTest::TearDownTestSuite();
    }
};

namespace {

// The callback moves the far end before each render.
void PullEnd(void* param, uint32_t, C3Vector*, C3Vector* destination) { *destination = *static_cast<C3Vector*>(param); }

// Lit pixels of the row band around y = 300 (from the top).
int LitPixels() {
    CiRect rect(280, 0, 320, 800);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    int lit = 0;
    for (uint32_t i = 0; i < pixels.Count(); ++i) {
        if ((pixels[i].value & 0x00FFFFFFu) != 0) {
            ++lit;
        }
    }
    return lit;
}

}  // namespace

// The world's pass draws every visible bolt as a blended ribbon: the band
// it crosses lights up, and a hidden bolt draws nothing.
TEST_F(LightningFrame, BoltIsDrawnAcrossTheFrame) {
    LightningSeed(0);
    C3Vector end(700.0f, 300.0f, 0.5f);
    uint32_t id = LightningManager().Add(C3Vector(100.0f, 300.0f, 0.5f), end, 20.0f, 4.0f, CImVector(0xFFFFFFFFu), 0.0f,
                                         0.0f, 0.0f, nullptr, PullEnd, &end);
    LightningUpdate(0.016f);
    LightningRender(C3Vector());
    EXPECT_EQ(LitPixels(), 0);  // hidden
    GxSceneClear(3);
    LightningManager().SetBoltVisible(id, true);
    LightningUpdate(0.016f);
    LightningRender(C3Vector());
    const int drawn = LitPixels();
    // 600 pixels long and 8 wide, less the two tips: well over 3,000 pixels.
    EXPECT_GT(drawn, 3000);
    EXPECT_LT(drawn, 600 * 12);
    // The pixel in the middle of the bolt is lit, one far outside is not.
    EXPECT_NE(Pixel(400, 300) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(Pixel(400, 200) & 0x00FFFFFFu, 0u);
    // The callback pulled the far end in: the next frame stops at 400.
    GxSceneClear(3);
    end = C3Vector(400.0f, 300.0f, 0.5f);
    LightningRender(C3Vector());
    LightningUpdate(0.016f);
    GxSceneClear(3);
    LightningRender(C3Vector());
    EXPECT_EQ(Pixel(600, 300) & 0x00FFFFFFu, 0u);
    EXPECT_NE(Pixel(250, 300) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(GxRsStackOffset(), 0u);
    LightningShutdown();
}
