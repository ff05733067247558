#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "base/os/Time.h"

namespace {

// A hand-driven clock for the timing source, in microseconds.
uint64_t g_fakeUs;
uint64_t FakeMonotonic() { return g_fakeUs; }

int64_t g_fakeWallUs;
int64_t FakeWall() { return g_fakeWallUs; }

class FakeClocks : public testing::Test {
protected:
    void SetUp() override {
        OsTimeSetMonotonicSource(FakeMonotonic);
        OsTimeSetWallSource(FakeWall);
    }
    void TearDown() override {
        OsTimeSetMonotonicSource(nullptr);
        OsTimeSetWallSource(nullptr);
    }
};

}  // namespace

TEST_F(FakeClocks, MillisecondCounterWrapsAndIsComparedByDifference) {
    g_fakeUs = (uint64_t(0xFFFFFFFFu) - 4) * 1000;  // 5 ms below the wrap
    uint32_t before = OsGetAsyncTimeMsPrecise();
    EXPECT_EQ(before, 0xFFFFFFFBu);
    g_fakeUs += 10 * 1000 + 999;  // 10.999 ms later
    uint32_t after = OsGetAsyncTimeMsPrecise();
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(OsGetAsyncTimeMs(), after);
    EXPECT_EQ(OsGetAsyncTimeMsCoarse(), after);
    EXPECT_EQ(OsTimeMsElapsed(before, after), 10u);
    EXPECT_TRUE(OsTimeMsBefore(before, after));
    EXPECT_FALSE(OsTimeMsBefore(after, before));
    EXPECT_FALSE(OsTimeMsBefore(after, after));

    // Milliseconds and microseconds come from the one source, in two halves.
    uint32_t hi = 0;
    uint32_t lo = 0;
    FastMilliseconds(&hi, &lo);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(lo, 5u);
    FastMicroseconds(&hi, &lo);
    EXPECT_EQ((uint64_t(hi) << 32) | lo, g_fakeUs);
    UnsignedWide wide;
    FPMicroseconds(&wide);
    EXPECT_EQ(wide.hi, hi);
    EXPECT_EQ(wide.lo, lo);
    EXPECT_EQ(OsGetAsyncTimeClocks(), g_fakeUs);
}

TEST_F(FakeClocks, WallClockIsCachedFor500Ms) {
    g_fakeUs = (uint64_t(0xFFFFFFFFu) - 200) * 1000;  // the cache must survive the wrap
    g_fakeWallUs = 1000000000ll * 1000000 + 900000;   // 0.1 s before a new second
    EXPECT_EQ(OsGetTime(), 1000000000u);
    g_fakeUs += 100 * 1000;
    g_fakeWallUs += 200000;  // the system clock is in the next second
    long out = 0;
    EXPECT_EQ(OsGetTime(&out), 1000000000u);
    EXPECT_EQ(out, 1000000000);
    g_fakeUs += 399 * 1000;  // 499 ms after the refresh
    EXPECT_EQ(OsGetTime(), 1000000000u);
    g_fakeUs += 1000;  // 500 ms
    EXPECT_EQ(OsGetTime(), 1000000001u);
    EXPECT_EQ(OsGetTime(nullptr), 1000000001u);
}

namespace {

// Each thread's own reading of the timing source, and a wall clock that
// holds its caller until released.
thread_local uint64_t t_threadUs;
uint64_t ThreadMonotonic() { return t_threadUs; }

std::mutex g_wallLock;
std::condition_variable g_wallCv;
bool g_wallEntered = false;
bool g_wallRelease = true;
int64_t HeldWall() {
    std::unique_lock<std::mutex> lock(g_wallLock);
    g_wallEntered = true;
    g_wallCv.notify_all();
    g_wallCv.wait(lock, [] { return g_wallRelease; });
    return 2000000000ll * 1000000;
}

}  // namespace

// A reader that finds the cached value fresh takes no lock: it is answered
// while another thread, its clock 600 ms on, refreshes the value under the
// lock and is held inside the wall clock.
TEST(WallClockCache, AFreshValueIsReadWhileARefreshHoldsTheLock) {
    OsTimeSetMonotonicSource(ThreadMonotonic);
    OsTimeSetWallSource(HeldWall);
    t_threadUs = 1000 * 1000;
    EXPECT_EQ(OsGetTime(), 2000000000u);  // cached at 1000 ms
    {
        std::lock_guard<std::mutex> lock(g_wallLock);
        g_wallEntered = false;
        g_wallRelease = false;
    }
    std::thread refresher([] {
        t_threadUs = 1600 * 1000;
        OsGetTime();
    });
    {
        std::unique_lock<std::mutex> lock(g_wallLock);
        g_wallCv.wait(lock, [] { return g_wallEntered; });
    }
    std::future<uint32_t> fresh = std::async(std::launch::async, [] {
        t_threadUs = 1100 * 1000;  // 100 ms after the cached reading
        return OsGetTime();
    });
    const bool answered = fresh.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(g_wallLock);
        g_wallRelease = true;
    }
    g_wallCv.notify_all();
    refresher.join();
    EXPECT_TRUE(answered) << "the fresh reader waited for the refresh's lock";
    EXPECT_EQ(fresh.get(), 2000000000u);
    OsTimeSetMonotonicSource(nullptr);
    OsTimeSetWallSource(nullptr);
}

TEST_F(FakeClocks, SystemTimeAtTheEpochAndLater) {
    struct Case {
        int64_t wallUs;
        uint16_t year, month, dayOfWeek, day, hour, minute, second, ms;
    };
    const Case cases[] = {
        {0, 1970, 1, 4, 1, 0, 0, 0, 0},
        // 29 February 2004 23:59:59.999, a Sunday.
        {1078099199999000ll, 2004, 2, 0, 29, 23, 59, 59, 999},
    };
    for (const Case& c : cases) {
        g_fakeWallUs = c.wallUs;
        OSSYSTEMTIME t;
        std::memset(&t, 0xFF, sizeof t);
        OsGetSystemTime(&t);
        EXPECT_EQ(t.wYear, c.year);
        EXPECT_EQ(t.wMonth, c.month);
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wHour, c.hour);
        EXPECT_EQ(t.wMinute, c.minute);
        EXPECT_EQ(t.wSecond, c.second);
        EXPECT_EQ(t.wMilliseconds, c.ms);
    }
}

TEST(Time, FileTimeBreakDown) {
    // 1 January 1601 plus the epoch offset plus 1.5 s.
    OSFILETIME ft = OSFILETIME_UNIX_EPOCH + 15000000ull;
    OSSYSTEMTIME t;
    OsFileTimeToSystemTime(&ft, &t);
    EXPECT_EQ(t.wYear, 1970);
    EXPECT_EQ(t.wSecond, 1);
    EXPECT_EQ(t.wMilliseconds, 500);
    // 1 January 1601 itself is a Monday.
    OSFILETIME origin = 0;
    OsFileTimeToSystemTime(&origin, &t);
    EXPECT_EQ(t.wYear, 1601);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wDayOfWeek, 1);
}

TEST(Time, NullArgumentsAreFatal) {
    OSFILETIME ft = 0;
    OSSYSTEMTIME t;
    EXPECT_DEATH(OsFileTimeToSystemTime(nullptr, &t), "fileTime");
    EXPECT_DEATH(OsFileTimeToSystemTime(&ft, nullptr), "sysTime");
    EXPECT_DEATH(OsGetLocalTime(nullptr), "localSysTime");
}

// The zone is read once at start-up, so these run in a fresh process (the
// threadsafe death-test style re-executes the program) with TZ set first.
TEST(Time, ZoneOffsetLocalTimeAndStampComeFromTheStartUpZone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TZ", "QQQ1", 1);  // one hour west of GMT
    EXPECT_EXIT(
        {
            if (OsGetTimeZone() != -60) {
                std::exit(2);
            }
            // 9 March 2004, 14:05:07 local is 15:05:07 UTC.
            OsTimeSetWallSource([]() -> int64_t { return 1078844707ll * 1000000; });
            char stamp[32];
            int n = OsGetTimeStamp(stamp, sizeof stamp);
            if (n != 13 || std::strcmp(stamp, "030904_140507") != 0) {
                std::exit(3);
            }
            if (OsGetTimeStamp(stamp, 5) != 0) {
                std::exit(4);
            }
            OSSYSTEMTIME local;
            OsGetLocalTime(&local);
            if (local.wHour != 14 || local.wDay != 9 || local.wMinute != 5) {
                std::exit(5);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("TZ");
}

TEST(Time, RealClocksMoveForwardTogether) {
    uint32_t ms = OsGetAsyncTimeMsPrecise();
    uint64_t us = OsGetAsyncTimeClocks();
    OsSleep(2);
    EXPECT_GE(OsTimeMsElapsed(ms, OsGetAsyncTimeMsPrecise()), 2u);
    EXPECT_GE(OsGetAsyncTimeClocks() - us, 2000u);
    // The coarse counter is the same clock, never ahead of a later reading.
    uint32_t coarse = OsGetAsyncTimeMsCoarse();
    EXPECT_FALSE(OsTimeMsBefore(OsGetAsyncTimeMsPrecise(), coarse));
    EXPECT_GE(OsGetAsyncClocksPerSecond(), 1000000u);
    EXPECT_EQ(InitFastTiming(), 1);
}

TEST(Time, BackgroundSleepSettings) {
    EXPECT_EQ(OsSleepInBackground(), 1);
    EXPECT_EQ(OsGetBackgroundSleepMs(), 0u);
    OsSetSleepInBackground(0);
    OsSetBackgroundSleepMs(25);
    EXPECT_EQ(OsSleepInBackground(), 0);
    EXPECT_EQ(OsGetBackgroundSleepMs(), 25u);
    // Back to the defaults, for the tests after this one in the same run.
    OsSetSleepInBackground(1);
    OsSetBackgroundSleepMs(0);
}
