// The loading screen's progress from its three loaders, and the wait
// queue's estimate from the positions the world server reports.

#include "GlueFixture.h"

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

}  // namespace
