// The loading screen's progress from its three loaders, and the wait
// queue's estimate from the positions the world server reports.

#include "GlueFixture.h"

#include "db/ClientDB.h"
#include "ui/Coordinate.h"
#include "ui/SimpleRegistry.h"
#include "math/Spline.h"
#include "tests/db/DbTestUtil.h"

using namespace gluetest;

namespace {

class GlueLoading : public GlueTest {};

TEST_F(GlueLoading, TheBarCombinesTheLoadersAndNeverTakesASmallerReport) {
    RunGlueSession([] {
        LoadingScreenEnable(1);
        EXPECT_TRUE(LoadingScreenDrawing());
        EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.0f);
        LoadingScreenWorldCallback(1.0f, nullptr);
        LoadingScreenAsyncCallback(0.5f, nullptr);
        EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.65f);
        LoadingScreenAsyncCallback(0.25f, nullptr);  // smaller: nothing changes
        EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.65f);
        // Once the interface loader reports, the bar may move back.
        LoadingScreenXMLCallback(0.2f, nullptr);
        EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.425f);
        // A new enable starts every loader from 0.
        LoadingScreenEnable(2);
        LoadingScreenAsyncCallback(1.0f, nullptr);
        EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.7f);
        EXPECT_EQ(LoadingScreenMapId(), 2);
        LoadingScreenDisable();
        EXPECT_FALSE(LoadingScreenDrawing());
    });
}

// The glue frame's middle in window pixels, where a click lands on it.
void FramePixels(const char* name, int32_t* x, int32_t* y) {
    CSimpleFrame* frame = SimpleFrameRegistryGetEntry(name, 0);
    ASSERT_NE(frame, nullptr) << name;
    CLayoutFrame::ResizeAllPending();
    CRect r;
    ASSERT_TRUE(frame->GetRect(&r));
    float nx = 0.0f, ny = 0.0f;
    DDCToNDC((r.minx + r.maxx) * 0.5f, (r.miny + r.maxy) * 0.5f, &nx, &ny);
    *x = int32_t(nx * 1024.0f + 0.5f);
    *y = int32_t((1.0f - ny) * 768.0f + 0.5f);
}

// A click into the frame, then a typed letter and a backspace, as the
// window reports them.
void ClickAndType(const char* frame, char letter) {
    int32_t x = 0, y = 0;
    FramePixels(frame, &x, &y);
    OsInputPostEvent(OS_INPUT_MOUSE_MOVE, 0, x, y, 0);
    OsInputPostEvent(OS_INPUT_MOUSE_DOWN, 1, x, y, 0);
    OsInputPostEvent(OS_INPUT_MOUSE_UP, 1, x, y, 0);
    OsInputPostEvent(OS_INPUT_CHAR, letter, 0, 0, 0);
    OsInputPostEvent(OS_INPUT_KEY_DOWN, KEY_BACKSPACE, 0, 0, 0);
    OsInputPostEvent(OS_INPUT_KEY_UP, KEY_BACKSPACE, 0, 0, 0);
    OsInputPostEvent(OS_INPUT_CHAR, letter, 0, 0, 0);
}

std::string Texts() {
    FrameScript_Execute("Seen = AccountLoginAccountEdit:GetText() .. '|' .. AccountLoginPasswordEdit:GetText()",
                        "loading test");
    const char* seen = nullptr;
    return FrameScript_GetVariable("Seen", &seen) ? seen : "?";
}

// While the loading screen is up, clicks and keys reach no glue frame: the
// log-in screen's edit boxes keep their focus and text; once it is gone
// they answer again.
TEST_F(GlueLoading, WhileTheScreenIsUpInputReachesNoFrame) {
    std::vector<std::string> seen;
    RunGlueSteps({
        [] {
            FrameScript_Execute("AccountLoginAccountEdit:SetText('ab') AccountLoginAccountEdit:SetFocus()",
                                "loading test");
            LoadingScreenEnable(1);
            ClickAndType("AccountLoginPasswordEdit", 'x');
        },
        [&] {
            seen.push_back(Texts());
            LoadingScreenDisable();
            ClickAndType("AccountLoginPasswordEdit", 'x');
        },
        [&] { seen.push_back(Texts()); },
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"ab|", "ab|x"}));
}

TEST_F(GlueLoading, TheQueueEstimateIsTheTimePerPlaceTimesThePlacesAhead) {
    CGlueMgr::ClearQueueStats();
    CGlueMgr::UpdateWaitQueue(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CGlueMgr::UpdateWaitQueue(90);
    EXPECT_EQ(CGlueMgr::m_estimatedWaitTime, 0);  // two reports give no estimate
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CGlueMgr::UpdateWaitQueue(80);
    uint32_t span = CGlueMgr::m_queueTime[0] - CGlueMgr::m_queueTime[2];
    EXPECT_EQ(CGlueMgr::m_estimatedWaitTime, int32_t((span / 20) * 80));
    // The same position again only moves the newest time.
    uint32_t oldest = CGlueMgr::m_queueTime[2];
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CGlueMgr::UpdateWaitQueue(80);
    EXPECT_EQ(CGlueMgr::m_queuePosition[2], 100u);
    EXPECT_EQ(CGlueMgr::m_queueTime[2], oldest);
    // A new connection starts without an estimate.
    CGlueMgr::ClearQueueStats();
    EXPECT_EQ(CGlueMgr::m_estimatedWaitTime, 0);
    EXPECT_EQ(CGlueMgr::m_queuePosition[0], 0u);
}

// The ship legs the start-up finds in the path nodes: a leg ends where the
// path changes map or changes path, or at a node that stops there; a leg
// still open after the last node is not kept.
TEST(GlueLoadingShips, TheLegsOfEachPath) {
    Reload(g_taxiPathDB, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    Reload(g_taxiPathNodeDB, {{10, 1, 0, 0, 0, 0, 0, 2, 0},
                              {11, 1, 1, 0, 0, 0, 0, 2, 0},
                              {12, 1, 2, 1, 0, 0, 0, 2, 0},  // another map: the leg 10-11 ends
                              {13, 1, 3, 1, 0, 0, 0, 2, 0},
                              {14, 1, 4, 1, 0, 0, 0, 2, 0},
                              {20, 2, 0, 0, 0, 0, 0, 0, 0},  // another path: the leg 13-14 ends
                              {21, 2, 1, 0, 0, 0, 0, 1, 0},  // a stop: a leg whatever is pending
                              {22, 2, 2, 0, 0, 0, 0, 2, 0}});
    LoadingScreenInitialize();
    struct Leg {
        uint32_t path, leg;
        int32_t first, last;
    };
    const Leg legs[] = {{1, 0, 10, 11}, {1, 1, 13, 14}, {2, 0, 0, 14}};
    for (const Leg& l : legs) {
        int32_t first = -1, last = -1;
        ASSERT_TRUE(LoadingScreenPathLeg(l.path, l.leg, &first, &last)) << l.path << " " << l.leg;
        EXPECT_EQ(first, l.first);
        EXPECT_EQ(last, l.last);
    }
    EXPECT_EQ(LoadingScreenPathLegCount(1), 2u);
    EXPECT_EQ(LoadingScreenPathLegCount(2), 1u);
    EXPECT_EQ(LoadingScreenPathLegCount(3), 0u);
    EXPECT_EQ(LoadingScreenPathLegCount(9), 0u);
    g_taxiPathNodeDB.Free();
    g_taxiPathDB.Free();
    LoadingScreenInitialize();
    EXPECT_EQ(LoadingScreenPathLegCount(1), 0u);
}

}  // namespace

namespace {

// A ship path over two maps: its first leg ends at node 11 on map 0, its
// second starts at node 13 on map 1; the route between them bends through
// one control point of the spline record.
void LoadShipRoute(bool withRecord) {
    Reload(g_taxiPathDB, {{1, 0, 0, 0}});
    Reload(g_taxiPathNodeDB, {{10, 1, 0, 0, 100.0f, 0, 0, 2, 0},
                              {11, 1, 1, 0, 0, 0, 0, 2, 0},
                              {12, 1, 2, 1, 0, 0, 0, 2, 0},
                              {13, 1, 3, 1, 0, 0, 0, 2, 0},
                              {14, 1, 4, 1, 0, 0, 0, 1, 0}});
    Reload(g_worldMapContinentDB, {{1, 0, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f}, {2, 1, 0, 0, 0, 0, 10.0f, 0.0f, 1.0f}});
    if (withRecord) {
        Reload(g_loadingScreenTaxiSplinesDB, {{1, 1, {0.58f}, {0.56f}, 0}});
    } else {
        Reload(g_loadingScreenTaxiSplinesDB, {});
    }
    LoadingScreenInitialize();
}

void FreeShipRoute() {
    g_loadingScreenTaxiSplinesDB.Free();
    g_worldMapContinentDB.Free();
    g_taxiPathNodeDB.Free();
    g_taxiPathDB.Free();
    LoadingScreenInitialize();
}

}  // namespace

TEST_F(GlueLoading, AShipLegShowsItsRouteOnTheWorldMap) {
    RunGlueSession([] {
        LoadShipRoute(true);
        ASSERT_TRUE(LoadingScreenShowRoute(1, 0));
        LoadingScreenEnable(-1);
        EXPECT_TRUE(LoadingScreenShowingRoute());
        EXPECT_EQ(LoadingScreenMapId(), -1);
        // The markers sit on the last node of leg 0 and the first of leg 1,
        // in world-picture units (y up).
        const float start[2] = {0.5f, 0.5f};
        const float end[2] = {0.5f + 10.0f / 62.625f, 0.5f};
        NVeltrax::C3Vector p;
        NVeltrax::C2Vector t;
        ASSERT_TRUE(LoadingScreenRouteVertex(0, &p, &t));
        EXPECT_NEAR(p.x, start[0] - 0.02f, 1e-4f);
        EXPECT_NEAR(p.y, start[1] - 0.0265f, 1e-4f);
        EXPECT_FLOAT_EQ(t.x, 0.5f);  // the start marker's sprite
        ASSERT_TRUE(LoadingScreenRouteVertex(7, &p, &t));
        EXPECT_NEAR(p.x, end[0] + 0.02f, 1e-4f);
        EXPECT_NEAR(p.y, end[1] + 0.0265f, 1e-4f);
        // One dot per 0.015 of the spline through start, control point, end.
        NVeltrax::C3Spline_CatmullRom spline;
        const NVeltrax::C3Vector pts[5] = {{start[0], start[1], 0}, {start[0], start[1], 0}, {0.58f, 0.56f, 0},
                                           {end[0], end[1], 0}, {end[0], end[1], 0}};
        spline.SetPoints(pts, 5);
        const uint32_t dots = uint32_t(spline.Length() / 0.015f);
        ASSERT_GT(dots, 2u);
        EXPECT_EQ(LoadingScreenRouteVertexCount(), 4 * dots + 12);
        // The first dot is on the start, the last on the end.
        ASSERT_TRUE(LoadingScreenRouteVertex(8, &p, &t));
        EXPECT_NEAR(p.x, start[0] - 0.01f, 1e-4f);
        EXPECT_NEAR(p.y, start[1] - 0.015f, 1e-4f);
        ASSERT_TRUE(LoadingScreenRouteVertex(8 + 4 * dots + 3, &p, &t));
        EXPECT_NEAR(p.x, end[0] + 0.01f, 1e-3f);
        EXPECT_NEAR(p.y, end[1] + 0.015f, 1e-3f);
        LoadingScreenDisable();
        EXPECT_FALSE(LoadingScreenShowingRoute());
        FreeShipRoute();
    });
}

// A spline record whose route cannot be drawn (a control point on the start,
// or two control points in one place) shows the destination instead.
TEST_F(GlueLoading, ARouteThroughOnePlaceTwiceShowsTheDestination) {
    RunGlueSession([] {
        const LoadingScreenTaxiSplinesRec records[] = {
            {1, 1, {0.5f}, {0.5f}, 0},
            {1, 1, {0.58f, 0.58f}, {0.56f, 0.56f}, 0},
        };
        for (const LoadingScreenTaxiSplinesRec& record : records) {
            LoadShipRoute(true);
            Reload(g_loadingScreenTaxiSplinesDB, {record});
            LoadingScreenInitialize();
            EXPECT_FALSE(LoadingScreenShowRoute(1, 0));
            FreeShipRoute();
        }
    });
}

// Without the path's spline record, or when the player rides no transport,
// the destination's background is shown.
TEST_F(GlueLoading, AShipWithoutARouteShowsTheDestination) {
    RunGlueSession([] {
        LoadShipRoute(false);
        EXPECT_FALSE(LoadingScreenShowRoute(1, 0));
        EXPECT_FALSE(LoadingScreenShowRoute(1, 7));
        EXPECT_FALSE(LoadingScreenShowRoute(5, 0));
        LoadShipRoute(true);
        LoadingScreenEnableShip(77, 0, 1);
        EXPECT_TRUE(LoadingScreenDrawing());
        EXPECT_FALSE(LoadingScreenShowingRoute());
        EXPECT_EQ(LoadingScreenMapId(), 1);
        LoadingScreenDisable();
        FreeShipRoute();
    });
}
