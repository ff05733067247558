// Steps of the client's own start that leave a setting behind: the light
// manager's bucket size, and the cache-update timer, which is one-shot and
// sets itself again on every run for the life of the client context.

#include <gtest/gtest.h>

#include "app/ClientInit.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "textures/GxuUtil.h"

namespace {

TEST(ClientStart, TheLightManagerStartsWithItsBucketSize) {
    ASSERT_TRUE(ZynClientRunStep("GxuLightInitialize", true));
    EXPECT_FLOAT_EQ(GxuLightBucketSize(), 16.665f);
    GxuLightShutdown();
    QRegDestroy();  // the step's trace read its switch from the preferences
}

TEST(ClientStart, TheCacheUpdateTimerSetsItselfAgain) {
    static const OSINPUTSOURCE s_none = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&s_none);
    static uint32_t s_before = 0, s_after = 0;
    EventInitialize(1, 0);
    EventCreateContextEx(
        1,
        [](const void*, void*) {
            s_before = ClientCacheUpdateTimer();
            CacheUpdateHandler(nullptr, nullptr);
            s_after = ClientCacheUpdateTimer();
            if (s_after != 0) {
                ClientKillTimer(s_after, CacheUpdateHandler, "CacheUpdateHandler");
            }
            OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
            return 1;
        },
        [](const void*, void*) { return 1; }, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    OsInputSetSource(nullptr);
    EXPECT_NE(s_after, 0u);
    EXPECT_NE(s_after, s_before);
}

}  // namespace
