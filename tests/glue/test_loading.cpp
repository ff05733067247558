// The loading screen's progress from its three loaders, and the wait
// queue's estimate from the positions the world server reports.

#include "GlueFixture.h"

#include "db/ClientDB.h"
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
