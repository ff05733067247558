// Smart screen rectangles: where a label goes among the labels placed before
// it (search directions chosen by the borders it touches), labels that never
// overlap, the labels no search is made for, the grids' clearing and the
// viewable size following the window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

// A rectangle by its top, left, bottom and right.
CRect TLBR(float t, float l, float b, float r) { return CRect(b, l, t, r); }

bool Overlap(const CRect& a, const CRect& b) {
    constexpr float e = 1e-5f;
    return a.minx < b.maxx - e && a.maxx > b.minx + e && a.miny < b.maxy - e && a.maxy > b.miny + e;
}

class SmartRectTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_widthPixels = 1024;
        g_heightPixels = 768;
        SmartScreenRectClearAllGrids();
    }
    void TearDown() override {
        SmartScreenRectShutdown();
        g_widthPixels = 0;
        g_heightPixels = 0;
    }
};

}  // namespace

// The screen is 0.8 x 0.6 at 4:3. Each case marks its earlier labels, then
// places one more and expects its place.
TEST_F(SmartRectTest, LabelsMoveToTheNearestFreePlaceInTheirBordersPattern) {
    struct Case {
        const char* name;
        std::vector<CRect> before;
        CRect asked;
        CRect expected;
    } cases[] = {
        {"empty grid: where asked", {}, TLBR(0.3f, 0.3f, 0.28f, 0.4f), TLBR(0.3f, 0.3f, 0.28f, 0.4f)},
        {"identical label moves up by its height",
         {TLBR(0.3f, 0.3f, 0.28f, 0.4f)},
         TLBR(0.3f, 0.3f, 0.28f, 0.4f),
         TLBR(0.32f, 0.3f, 0.30f, 0.4f)},
        {"up blocked too: right comes next",
         {TLBR(0.3f, 0.3f, 0.28f, 0.4f), TLBR(0.32f, 0.3f, 0.3f, 0.4f)},
         TLBR(0.3f, 0.3f, 0.28f, 0.4f),
         TLBR(0.3f, 0.4f, 0.28f, 0.5f)},
        {"touching the bottom: left first, never down",
         {TLBR(0.02f, 0.3f, 0.0f, 0.4f)},
         TLBR(0.02f, 0.3f, 0.0f, 0.4f),
         TLBR(0.03875f, 0.2f, 0.01875f, 0.3f)},
        {"touching the top: left, then down",
         {TLBR(0.5625f, 0.3f, 0.5425f, 0.4f)},
         TLBR(0.59f, 0.3f, 0.57f, 0.4f),
         TLBR(0.5625f, 0.2f, 0.5425f, 0.3f)},
        {"past the right edge: clipped, then up, right (off the screen, not tested), down",
         {TLBR(0.3f, 0.7f, 0.28f, 0.8f), TLBR(0.32f, 0.7f, 0.3f, 0.8f)},
         TLBR(0.3f, 0.75f, 0.28f, 0.85f),
         TLBR(0.28f, 0.7f, 0.26f, 0.8f)},
        {"off the left edge: pulled inside", {}, TLBR(0.3f, -0.05f, 0.28f, 0.05f), TLBR(0.3f, 0.0f, 0.28f, 0.1f)},
    };
    for (const Case& c : cases) {
        SmartScreenRectClearAllGrids();
        for (const CRect& r : c.before) {
            CRect placed = r;
            ASSERT_TRUE(SmartScreenRectGridPos(SRECTGRID_WORLDTEXT, placed)) << c.name;
        }
        CRect rect = c.asked;
        ASSERT_TRUE(SmartScreenRectGridPos(SRECTGRID_WORLDTEXT, rect)) << c.name;
        EXPECT_NEAR(rect.maxy, c.expected.maxy, 1e-5f) << c.name;
        EXPECT_NEAR(rect.minx, c.expected.minx, 1e-5f) << c.name;
        EXPECT_NEAR(rect.miny, c.expected.miny, 1e-5f) << c.name;
        EXPECT_NEAR(rect.maxx, c.expected.maxx, 1e-5f) << c.name;
        const GRIDRECTLIST& grid = SmartScreenRectGrid(SRECTGRID_WORLDTEXT);
        ASSERT_EQ(grid.Count(), c.before.size() + 1) << c.name;
        EXPECT_NEAR(grid[grid.Count() - 1].maxy, c.expected.maxy, 1e-5f) << c.name << ": marked";
        EXPECT_EQ(SmartScreenRectGrid(SRECTGRID_NAMEPLATES).Count(), 0u) << c.name << ": grids apart";
    }
}

// A crowd asked at one point, and at points spread over the screen (name
// plates hang from their top centre): no two overlap and all stay on the
// screen. (The search's step limit is the number of label-sized cells; a
// crowd far larger than a dozen at one point runs out of steps, and the
// last labels then stay where they were asked.)
TEST_F(SmartRectTest, ACrowdOfLabelsNeverOverlaps) {
    struct Case {
        const char* name;
        float spread;
        int count;
    } cases[] = {{"one point", 0.0f, 12}, {"spread", 0.37f, 30}};
    for (const Case& c : cases) {
        SmartScreenRectClearAllGrids();
        std::vector<CRect> placed;
        for (int i = 0; i < c.count; ++i) {
            const float x = 0.4f + c.spread * std::sin(float(i) * 1.7f);
            const float y = 0.35f + c.spread * 0.6f * std::cos(float(i) * 2.3f);
            C2Vector top;
            ASSERT_TRUE(SmartScreenRectGetGridPos(SRECTGRID_NAMEPLATES, 0.12f, 0.03f, C2Vector(x, y), top));
            placed.push_back(TLBR(top.y, top.x - 0.06f, top.y - 0.03f, top.x + 0.06f));
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            const CRect& a = placed[i];
            EXPECT_GE(a.minx, -1e-5f) << c.name << " " << i;
            EXPECT_LE(a.maxx, 0.8f + 1e-5f) << c.name << " " << i;
            EXPECT_GE(a.miny, -1e-5f) << c.name << " " << i;
            EXPECT_LE(a.maxy, 0.6f + 1e-5f) << c.name << " " << i;
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(Overlap(a, placed[j])) << c.name << ": " << i << " over " << j;
            }
        }
    }
}

// Labels no search is made for stay where they were asked and take no place:
// no size (the step limit would have no bound), larger than the room between
// the borders, not a number, an unknown grid.
TEST_F(SmartRectTest, LabelsWithoutASearchStayAndAreNotMarked) {
    struct Case {
        const char* name;
        uint32_t grid;
        CRect rect;
    } cases[] = {
        {"narrower than 1e-4", 1, TLBR(0.3f, 0.3f, 0.28f, 0.30005f)},
        {"lower than 1e-4", 1, TLBR(0.3f, 0.3f, 0.29995f, 0.4f)},
        {"as wide as the screen", 1, TLBR(0.3f, 0.0f, 0.28f, 0.8f)},
        {"as high as the room between the borders", 1, TLBR(0.6f, 0.3f, 0.05625f, 0.4f)},
        {"not a number", 1, TLBR(NAN, 0.3f, 0.28f, 0.4f)},
        {"grid 2", 2, TLBR(0.3f, 0.3f, 0.28f, 0.4f)},
    };
    for (const Case& c : cases) {
        CRect rect = c.rect;
        EXPECT_FALSE(SmartScreenRectGridPos(c.grid, rect)) << c.name;
        EXPECT_EQ(std::memcmp(&rect, &c.rect, sizeof rect), 0) << c.name;
        EXPECT_EQ(SmartScreenRectGrid(0).Count() + SmartScreenRectGrid(1).Count(), 0u) << c.name;
    }
    C2Vector out;
    EXPECT_FALSE(SmartScreenRectGetGridPos(0, 0.00001f, 0.03f, C2Vector(0.4f, 0.3f), out));
    EXPECT_EQ(out.x, 0.4f);
}

// Clearing an unknown grid does nothing; shutdown frees both grids.
TEST_F(SmartRectTest, ClearingAndShutdown) {
    for (uint32_t g = 0; g < NUM_SRECTGRIDS; ++g) {
        for (int i = 0; i < 20; ++i) {
            C2Vector out;
            ASSERT_TRUE(SmartScreenRectGetGridPos(g, 0.03f, 0.02f, C2Vector(0.4f, 0.3f), out));
        }
        EXPECT_EQ(SmartScreenRectGrid(g).Count(), 20u);
    }
    for (int32_t grid : {2, 5, -1}) {
        SmartScreenRectClearGrid(grid);
        EXPECT_EQ(SmartScreenRectGrid(0).Count(), 20u) << grid;
        EXPECT_EQ(SmartScreenRectGrid(1).Count(), 20u) << grid;
    }
    SmartScreenRectClearGrid(0);
    EXPECT_EQ(SmartScreenRectGrid(0).Count(), 0u);
    EXPECT_EQ(SmartScreenRectGrid(1).Count(), 20u);
    SmartScreenRectShutdown();
    for (uint32_t g = 0; g < NUM_SRECTGRIDS; ++g) {
        EXPECT_EQ(SmartScreenRectGrid(g).Count(), 0u);
        EXPECT_EQ(SmartScreenRectGrid(g).Ptr(), nullptr);
    }
}

// A window made wider makes room for a label that did not fit before.
TEST_F(SmartRectTest, ViewableSizeFollowsTheWindow) {
    CRect wide = TLBR(0.3f, 0.01f, 0.28f, 0.84f);
    CRect rect = wide;
    EXPECT_FALSE(SmartScreenRectGridPos(1, rect));
    EXPECT_NEAR(SmartScreenRectViewableSize().x, 0.8f, 1e-5f);
    g_widthPixels = 1600;
    g_heightPixels = 900;
    EXPECT_NEAR(SmartScreenRectViewableSize().x, float(16.0 / std::sqrt(16.0 * 16.0 + 81.0)), 1e-5f);
    EXPECT_NEAR(SmartScreenRectViewableSize().y, float(9.0 / std::sqrt(16.0 * 16.0 + 81.0)) - 0.0375f - 0.01875f,
                1e-5f);
    rect = wide;
    EXPECT_TRUE(SmartScreenRectGridPos(1, rect));
    EXPECT_EQ(SmartScreenRectGrid(1).Count(), 1u);
}
