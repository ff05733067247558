#ifndef BASE_OS_TIME_H
#define BASE_OS_TIME_H

// The client's clocks. Timing readings (microseconds, milliseconds) come from
// one monotonic source; wall-clock readings from the system clock. The 32-bit
// millisecond counter wraps after about 49.7 days: compare its values by
// difference (OsTimeMsElapsed, OsTimeMsBefore), never with '<'.
//
// Tests and the event engine's tests replace either source with their own
// function to start the clocks just below a wrap or to step them by hand.

#include <cstdint>

// 100-nanosecond intervals since 1 January 1601 UTC.
using OSFILETIME = uint64_t;

constexpr uint64_t OSFILETIME_UNIX_EPOCH = 116444736000000000ull;  // 1 January 1970
constexpr uint64_t OSFILETIME_PER_SECOND = 10000000ull;

struct OSSYSTEMTIME {
    uint16_t wYear;       // full year, e.g. 2004
    uint16_t wMonth;      // 1-12
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;        // 1-31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// A 64-bit value as two halves, high word first.
struct UnsignedWide {
    uint32_t hi;
    uint32_t lo;
};

// Replacement clock sources; a null source restores the system's.
using OSMONOTONICSOURCE = uint64_t (*)();  // microseconds, any origin
using OSWALLSOURCE = int64_t (*)();        // microseconds since 1970 UTC

//                      interface
void FastMicroseconds(uint32_t* hi, uint32_t* lo);
void FastMilliseconds(uint32_t* hi, uint32_t* lo);
void RawMicroseconds(uint32_t* hi, uint32_t* lo);
void RawMilliseconds(uint32_t* hi, uint32_t* lo);
void FPMicroseconds(UnsignedWide* out);
int InitFastTiming();
uint32_t OsGetAsyncTimeMsPrecise();
uint32_t OsGetAsyncTimeMs();
// The same counter as of the system clock's last tick (a few milliseconds
// behind, never ahead) at a fraction of the cost, for limits checked often.
uint32_t OsGetAsyncTimeMsCoarse();
uint64_t OsGetAsyncTimeClocks();
uint64_t OsGetAsyncClocksPerSecond();
uint32_t OsGetTime();
uint32_t OsGetTime(long* out);
void OsGetSystemTime(OSSYSTEMTIME* sysTime);
void OsGetLocalTime(OSSYSTEMTIME* localSysTime);
void OsFileTimeToSystemTime(const OSFILETIME* fileTime, OSSYSTEMTIME* sysTime);
int32_t OsGetTimeZone();
int OsGetTimeStamp(char* buffer, uint32_t size);
void OsSleep(uint32_t ms);
void OsSetSleepInBackground(int sleep);
int OsSleepInBackground();
void OsSetBackgroundSleepMs(uint32_t ms);
uint32_t OsGetBackgroundSleepMs();

// Wrapping arithmetic on the 32-bit millisecond counter.
inline uint32_t OsTimeMsElapsed(uint32_t from, uint32_t to);  // to - from, modulo 2^32
inline bool OsTimeMsBefore(uint32_t a, uint32_t b);           // a comes before b (within 2^31)

// Test seams.
void OsTimeSetMonotonicSource(OSMONOTONICSOURCE source);
void OsTimeSetWallSource(OSWALLSOURCE source);

// ---------------------------------------------------------------------------

/// Milliseconds from `from` to `to` on the wrapping counter.
inline uint32_t OsTimeMsElapsed(uint32_t from, uint32_t to) { return to - from; }

/// True when `a` is earlier than `b`, taking the shorter way round the wrap.
inline bool OsTimeMsBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

#endif
