#include "base/os/Time.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Error.h"
#include "base/Thread.h"

namespace {

/// Microseconds of CLOCK_MONOTONIC.
uint64_t SystemMonotonicUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000ull;
}

/// Milliseconds of CLOCK_MONOTONIC_COARSE: the same clock as of its last tick.
uint64_t SystemMonotonicCoarseMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

/// Microseconds of the wall clock since 1970 UTC.
int64_t SystemWallUs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000ll + ts.tv_nsec / 1000;
}

OSMONOTONICSOURCE s_monotonic = nullptr;  // null: the system's clock
OSWALLSOURCE s_wall = nullptr;

/// Seconds east of GMT of the system time zone at start-up.
int64_t ReadTimeZoneOffset() {
    tzset();
    time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

// Read once during static initialisation; a daylight-saving change while
// the program runs is not followed.
const int64_t s_timeZoneOffset = ReadTimeZoneOffset();

// Cached wall clock of OsGetTime: the seconds in the high word and the
// millisecond reading they were taken at in the low word, so that a reader
// without the lock takes both in one atomic load. Written under the lock.
QInitCritSect s_timeCrit;
uint64_t s_cached;
bool s_cacheValid;

// The cached seconds when they are less than 500 ms old at `now`.
bool FreshCachedTime(uint32_t now, uint32_t* seconds) {
    if (!__atomic_load_n(&s_cacheValid, __ATOMIC_ACQUIRE)) {
        return false;
    }
    const uint64_t cached = __atomic_load_n(&s_cached, __ATOMIC_ACQUIRE);
    if (OsTimeMsElapsed(static_cast<uint32_t>(cached), now) >= 500) {
        return false;
    }
    *seconds = static_cast<uint32_t>(cached >> 32);
    return true;
}

int s_sleepInBackground = 1;
uint32_t s_backgroundSleepMs = 0;

uint64_t s_clocksPerSecond;  // 0 until first asked

/// The timing source in microseconds.
uint64_t MonotonicUs() {
    OSMONOTONICSOURCE source = __atomic_load_n(&s_monotonic, __ATOMIC_ACQUIRE);
    return source != nullptr ? source() : SystemMonotonicUs();
}

/// The wall clock in microseconds since 1970.
int64_t WallUs() {
    OSWALLSOURCE source = __atomic_load_n(&s_wall, __ATOMIC_ACQUIRE);
    return source != nullptr ? source() : SystemWallUs();
}

/// The wall clock as a file time.
OSFILETIME WallFileTime() {
    int64_t us = WallUs();
    return static_cast<OSFILETIME>(us * 10 + static_cast<int64_t>(OSFILETIME_UNIX_EPOCH));
}

/// Breaks a file time down as UTC.
void BreakDown(OSFILETIME fileTime, OSSYSTEMTIME* out) {
    int64_t rel = static_cast<int64_t>(fileTime - OSFILETIME_UNIX_EPOCH);
    int64_t secs = rel / static_cast<int64_t>(OSFILETIME_PER_SECOND);
    int64_t rem = rel % static_cast<int64_t>(OSFILETIME_PER_SECOND);
    if (rem < 0) {
        rem += static_cast<int64_t>(OSFILETIME_PER_SECOND);
        secs -= 1;
    }
    time_t t = static_cast<time_t>(secs);
    tm parts;
    std::memset(&parts, 0, sizeof parts);
    gmtime_r(&t, &parts);
    out->wYear = static_cast<uint16_t>(parts.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    out->wDay = static_cast<uint16_t>(parts.tm_mday);
    out->wHour = static_cast<uint16_t>(parts.tm_hour);
    out->wMinute = static_cast<uint16_t>(parts.tm_min);
    out->wSecond = static_cast<uint16_t>(parts.tm_sec);
    out->wMilliseconds = static_cast<uint16_t>(rem / 10000);
}

/// Splits a 64-bit value into halves.
void Split(uint64_t v, uint32_t* hi, uint32_t* lo) {
    *hi = static_cast<uint32_t>(v >> 32);
    *lo = static_cast<uint32_t>(v);
}

/// The processor clock in Hz from the kernel, or 0 when it does not say.
uint64_t ReadProcessorHz() {
    if (FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r")) {
        unsigned long long khz = 0;
        int got = std::fscanf(f, "%llu", &khz);
        std::fclose(f);
        if (got == 1 && khz > 0) {
            return khz * 1000ull;
        }
    }
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char line[256];
        double mhz = 0;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "cpu MHz", 7) == 0) {
                const char* colon = std::strchr(line, ':');
                if (colon != nullptr) {
                    mhz = std::strtod(colon + 1, nullptr);
                }
                break;
            }
        }
        std::fclose(f);
        if (mhz > 0 && mhz < 1e7) {
            return static_cast<uint64_t>(mhz) * 1000000ull;
        }
    }
    return 0;
}

}  // namespace

/// The monotonic microsecond clock as two halves.
void RawMicroseconds(uint32_t* hi, uint32_t* lo) { Split(MonotonicUs(), hi, lo); }

/// The monotonic millisecond clock (same source) as two halves.
void RawMilliseconds(uint32_t* hi, uint32_t* lo) { Split(MonotonicUs() / 1000ull, hi, lo); }

/// The monotonic microsecond clock as two halves.
void FastMicroseconds(uint32_t* hi, uint32_t* lo) { RawMicroseconds(hi, lo); }

/// The monotonic millisecond clock as two halves.
void FastMilliseconds(uint32_t* hi, uint32_t* lo) { RawMilliseconds(hi, lo); }

/// The microsecond clock, high word first.
void FPMicroseconds(UnsignedWide* out) { FastMicroseconds(&out->hi, &out->lo); }

/// There is one timing source here, so there is nothing to choose; returns 1.
int InitFastTiming() { return 1; }

/// The low 32 bits of the millisecond clock; wraps after 2^32 ms.
uint32_t OsGetAsyncTimeMsPrecise() { return static_cast<uint32_t>(MonotonicUs() / 1000ull); }

/// The same reading as OsGetAsyncTimeMsPrecise.
uint32_t OsGetAsyncTimeMs() { return OsGetAsyncTimeMsPrecise(); }

/// The millisecond counter as of the system clock's last tick.
uint32_t OsGetAsyncTimeMsCoarse() {
    OSMONOTONICSOURCE source = __atomic_load_n(&s_monotonic, __ATOMIC_ACQUIRE);
    return static_cast<uint32_t>(source != nullptr ? source() / 1000ull : SystemMonotonicCoarseMs());
}

/// The microsecond clock.
uint64_t OsGetAsyncTimeClocks() { return MonotonicUs(); }

/// The processor clock rate in Hz (1,000,000 when the system does not tell),
/// read once.
uint64_t OsGetAsyncClocksPerSecond() {
    uint64_t hz = __atomic_load_n(&s_clocksPerSecond, __ATOMIC_ACQUIRE);
    if (hz == 0) {
        hz = ReadProcessorHz();
        if (hz == 0) {
            hz = 1000000ull;
        }
        __atomic_store_n(&s_clocksPerSecond, hz, __ATOMIC_RELEASE);
    }
    return hz;
}

/// Seconds since 1970, read from the system at most once per 500 ms. A
/// fresh cached value is read without the lock; a stale one is refreshed
/// under it, after a second look (another thread may have refreshed it).
uint32_t OsGetTime() {
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    uint32_t seconds = 0;
    if (FreshCachedTime(now, &seconds)) {
        return seconds;
    }
    TQScopedLock<decltype(s_timeCrit)> lock(s_timeCrit);
    if (FreshCachedTime(now, &seconds)) {
        return seconds;
    }
    seconds = static_cast<uint32_t>(WallUs() / 1000000);
    __atomic_store_n(&s_cached, (uint64_t(seconds) << 32) | now, __ATOMIC_RELEASE);
    __atomic_store_n(&s_cacheValid, true, __ATOMIC_RELEASE);
    return seconds;
}

/// OsGetTime, also stored through `out` when it is not null.
uint32_t OsGetTime(long* out) {
    uint32_t t = OsGetTime();
    if (out != nullptr) {
        *out = static_cast<long>(t);
    }
    return t;
}

/// The current UTC time.
void OsGetSystemTime(OSSYSTEMTIME* sysTime) {
    QARGCHECK(sysTime != nullptr, "Time", __LINE__, "sysTime", );
    BreakDown(WallFileTime(), sysTime);
}

/// The current local time, by the time-zone offset read at start-up.
void OsGetLocalTime(OSSYSTEMTIME* localSysTime) {
    QARGCHECK(localSysTime != nullptr, "Time", __LINE__, "localSysTime", );
    int64_t shifted =
        static_cast<int64_t>(WallFileTime()) + s_timeZoneOffset * static_cast<int64_t>(OSFILETIME_PER_SECOND);
    BreakDown(static_cast<OSFILETIME>(shifted), localSysTime);
}

/// Breaks a file time down as UTC.
void OsFileTimeToSystemTime(const OSFILETIME* fileTime, OSSYSTEMTIME* sysTime) {
    QARGCHECK(fileTime != nullptr, "Time", __LINE__, "fileTime", );
    QARGCHECK(sysTime != nullptr, "Time", __LINE__, "sysTime", );
    BreakDown(*fileTime, sysTime);
}

/// Minutes east of GMT at start-up.
int32_t OsGetTimeZone() { return static_cast<int32_t>(s_timeZoneOffset / 60); }

/// The local time as "%m%d%y_%H%M%S"; returns the characters written (0 when
/// the buffer is too small).
int OsGetTimeStamp(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    int64_t secs = WallUs() / 1000000 + s_timeZoneOffset;
    time_t t = static_cast<time_t>(secs);
    tm parts;
    std::memset(&parts, 0, sizeof parts);
    gmtime_r(&t, &parts);
    size_t n = std::strftime(buffer, size, "%m%d%y_%H%M%S", &parts);
    if (n == 0) {
        buffer[0] = '\0';
    }
    return static_cast<int>(n);
}

/// Sleeps for `ms` milliseconds.
void OsSleep(uint32_t ms) {
    timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

/// Sets whether the program sleeps while it is not the front application.
void OsSetSleepInBackground(int sleep) { s_sleepInBackground = sleep; }

/// Whether the program sleeps while in the background.
int OsSleepInBackground() { return s_sleepInBackground; }

/// Sets the sleep per input pass while in the background.
void OsSetBackgroundSleepMs(uint32_t ms) { s_backgroundSleepMs = ms; }

/// The sleep per input pass while in the background.
uint32_t OsGetBackgroundSleepMs() { return s_backgroundSleepMs; }

/// Replaces the timing source (microseconds); null restores CLOCK_MONOTONIC.
void OsTimeSetMonotonicSource(OSMONOTONICSOURCE source) { __atomic_store_n(&s_monotonic, source, __ATOMIC_RELEASE); }

/// Replaces the wall clock (microseconds since 1970); null restores the
/// system's, and the OsGetTime cache is dropped either way.
void OsTimeSetWallSource(OSWALLSOURCE source) {
    __atomic_store_n(&s_wall, source, __ATOMIC_RELEASE);
    TQScopedLock<decltype(s_timeCrit)> lock(s_timeCrit);
    __atomic_store_n(&s_cacheValid, false, __ATOMIC_RELEASE);
}
