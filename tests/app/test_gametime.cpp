// The game clock: packed time, comparisons and ranges, ticking and holding,
// syncs across midnight, and the server's time messages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/Client.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "world/World.h"

namespace {

// Checks packed time, the clock and the message handlers by building times with small helpers and
// comparing fields, counters or the printed text. The helpers chain: a time is packed into a word,
// words become message bytes, and the bytes go straight to a handler without a connection. The
// clock tests run on a fake millisecond counter, and console output is captured in a list so that
// the handlers' replies can be compared. The message tests act on the global clock, while the
// others use a clock of their own.
ZynTime Clock(int hour, int minute) {
    ZynTime t;
    t.m_hour = hour;
    t.m_minute = minute;
    return t;
}

// Month and day of month count from 0, the weekday from Sunday as 0, and the year from 2000:
// Date(4, 2, 1, 2, 14, 5) is Tuesday 2 March 2004, 14:05. A weekday of -1 leaves it open.
ZynTime Date(int year, int month, int monthday, int weekday, int hour, int minute) {
    ZynTime t = Clock(hour, minute);
    t.m_year = year;
    t.m_month = month;
    t.m_monthday = monthday;
    t.m_weekday = weekday;
    return t;
}

// Fields left at -1 are packed with all their bits set, which is how "any" travels in a message.
uint32_t Encode(const ZynTime& t) {
    uint32_t packed = 0;
    ZynTime::ZynEncodeTime(packed, t.m_minute, t.m_hour, t.m_weekday, t.m_monthday, t.m_month, t.m_year, t.m_flags);
    return packed;
}

std::string Text(const ZynTime& t) {
    char buffer[64];
    ZynTime::ZynGetTimeString(&t, buffer, sizeof buffer);
    return buffer;
}

// A server message of the game clock: the 16-bit id, then the u32 and float
// fields.
std::vector<uint8_t> Message(uint32_t id, std::vector<uint32_t> words) {
    // Two bytes for the id and four for each word, so a message with one field is 6 bytes long and
    // one with two fields is 10.
    std::vector<uint8_t> bytes(2 + 4 * words.size());
    QStoreU16(bytes.data(), static_cast<uint16_t>(id));
    for (size_t i = 0; i < words.size(); ++i) {
        QStoreU32(bytes.data() + 2 + 4 * i, words[i]);
    }
    return bytes;
}

// Hands a message to a handler as the connection does: the store past the id.
int Deliver(MESSAGE_HANDLER handler, uint32_t id, const std::vector<uint8_t>& bytes) {
    // The store starts at the id, so reading it first moves the read position to 2. The handlers'
    // own read counts therefore include these two bytes.
    CDataStore msg(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint16_t skipped = 0;
    msg.Get(skipped);
    return handler(nullptr, id, 0, &msg);
}

// Copies the bits unchanged, so that a float field can go through the word list of Message.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::vector<std::string> s_console;
void CaptureConsole(const char* text, COLOR_T) { s_console.push_back(text); }

// The counter and its function are static because the clocks take a plain function pointer. Tests
// move time by changing s_now, so no test has to wait.
class GameTimeTest : public testing::Test {
protected:
    static inline uint32_t s_now = 0;
    static uint32_t FakeClock() { return s_now; }

    void SetUp() override {
        // 4,096 ms before the 32-bit counter returns to 0, so a test that advances it by more than
        // that also covers the wrap.
        s_now = 0xFFFFF000u;  // just below the wrap
        m_clock.SetClock(FakeClock);
        g_gameTime.SetClock(FakeClock);
        s_console.clear();
        ConsoleSetOutput(CaptureConsole);
    }
    // The global clock and the console outlive the fixture, so both are taken off the test's
    // functions here.
    void TearDown() override {
        ConsoleSetOutput(nullptr);
        g_gameTime.SetClock(nullptr);
    }

    CGameTime m_clock;
};

TEST(ZynTimeTest, PackedFormRoundTrips) {
    ZynTime fiveThirty = Clock(5, 30);
    // Minute 30 sits in the low six bits and hour 5 in the five above them. The date fields are
    // all ones, and the flags and bit 31 are zero.
    EXPECT_EQ(Encode(fiveThirty), 0x1FFFF95Eu);

    ZynTime decoded;
    ZynTime::ZynDecodeTime(0x1FFFF95Eu, &decoded);
    EXPECT_EQ(decoded.m_minute, 30);
    EXPECT_EQ(decoded.m_hour, 5);
    EXPECT_EQ(decoded.m_weekday, -1);
    EXPECT_EQ(decoded.m_monthday, -1);
    EXPECT_EQ(decoded.m_month, -1);
    EXPECT_EQ(decoded.m_year, -1);
    EXPECT_EQ(decoded.m_flags, 0);

    // Every field at its largest value, flags 2, bit 31 clear.
    ZynTime full = Date(30, 11, 31, 6, 23, 59);
    full.m_flags = 2;
    uint32_t packed = Encode(full);
    // The layout from bit 0 up: minute at 0, hour at 6, weekday at 11, day of month at 14, month
    // at 20, year at 24 and flags at 29.
    EXPECT_EQ(packed, 59u | 23u << 6 | 6u << 11 | 31u << 14 | 11u << 20 | 30u << 24 | 2u << 29);
    int fields[7];
    // The second form of decoding writes to separate integers, and the flags pointer may be null
    // when they are not wanted.
    ZynTime::ZynDecodeTime(packed, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], nullptr);
    EXPECT_EQ(fields[0], 59);
    EXPECT_EQ(fields[3], 31);
    EXPECT_EQ(fields[5], 30);
}

// The text adds 1 to month and day and 2000 to the year, and pads only the minute. A time whose
// fields are all zero prints as "Not Set", not as midnight on 1 January 2000.
TEST(ZynTimeTest, TimeText) {
    EXPECT_EQ(Text(Date(4, 2, 1, 2, 14, 5)), "3/2/2004 (Tue) 14:05");
    EXPECT_EQ(Text(Clock(5, 30)), "A/A/A (Any) 5:30");
    ZynTime zero;
    ZynTime::ZynDecodeTime(0, &zero);
    EXPECT_EQ(Text(zero), "Not Set");
}

TEST(ZynTimeTest, ComparisonsSkipAnyFields) {
    EXPECT_FALSE(Clock(0, 30) == Clock(5, 30));  // midnight compares as an hour
    EXPECT_TRUE(Clock(0, 30) < Clock(5, 30));
    EXPECT_TRUE(Date(4, 2, 1, 2, 14, 5) == Clock(14, 5));  // the date is "any" on one side
    EXPECT_FALSE(Clock(14, 5) < Clock(14, 5));
    EXPECT_FALSE(Clock(14, 5) > Clock(14, 5));
    // All the lower fields are smaller on the left, so the result is right only if the year is
    // compared before them.
    EXPECT_TRUE(Date(5, 0, 0, -1, 0, 0) > Date(4, 11, 30, -1, 23, 59));  // year decides first
}

TEST(ZynTimeTest, InRangeExcludesTheEndAndWrapsPastMidnight) {
    struct Case {
        ZynTime start, end, time;
        bool inside;
    };
    // The first four cases have the start before the end, so a time must be at or after 5:30 and
    // before 21:00. In the last four the start is later than the end, and a time is inside when it
    // meets either bound: 23:00 is after the start, 2:00 is before the end, and 12:00 is neither.
    const Case cases[] = {
        {Clock(5, 30), Clock(21, 0), Clock(5, 29), false}, {Clock(5, 30), Clock(21, 0), Clock(5, 30), true},
        {Clock(5, 30), Clock(21, 0), Clock(20, 59), true}, {Clock(5, 30), Clock(21, 0), Clock(21, 0), false},
        {Clock(21, 0), Clock(5, 30), Clock(23, 0), true},  {Clock(21, 0), Clock(5, 30), Clock(2, 0), true},
        {Clock(21, 0), Clock(5, 30), Clock(12, 0), false}, {Clock(21, 0), Clock(5, 30), Clock(5, 30), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.time.InRange(c.start, c.end), c.inside)
            << Text(c.time) << " in " << Text(c.start) << " .. " << Text(c.end);
    }
}

// Days since the epoch and back give the same date in zones on both sides
// of UTC (east of it a date's local midnight lies on the previous UTC day).
TEST(ZynTimeTest, DaysSinceEpochRoundTripsInEveryZone) {
    const char* saved = std::getenv("TZ");
    // The value is copied before the loop because setenv may invalidate the text that getenv
    // returned.
    std::string restore = saved != nullptr ? saved : "";
    // In this POSIX notation the number is what must be added to local time to reach UTC, so JST-9
    // lies nine hours east and EST5EDT five hours west.
    for (const char* zone : {"UTC0", "JST-9", "EST5EDT", "NZST-12"}) {
        setenv("TZ", zone, 1);
        tzset();
        ZynTime date = Date(4, 1, 28, 0, 12, 0);  // 29 February 2004, a Sunday
        int days = date.GetDaysSinceEpoch();
        // 34 years of 365 days are 12,410, the leap days of 1972 to 2000 add 8, and 31 days of
        // January and 28 of February bring it to 12,477.
        EXPECT_EQ(days, 12477) << zone;
        ZynTime back;
        // One day on crosses the end of a leap February, so month, day and weekday must all come
        // from the day count: Monday 1 March.
        back.SetDaysSinceEpoch(days + 1);
        EXPECT_EQ(back.m_month, 2) << zone;
        EXPECT_EQ(back.m_monthday, 0) << zone;
        EXPECT_EQ(back.m_weekday, 1) << zone;
        EXPECT_EQ(back.m_year, 4) << zone;
    }
    if (saved != nullptr) {
        setenv("TZ", restore.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(GameTimeTest, TickAtMidnightCarriesTheDate) {
    m_clock.GameTimeSetTime(Date(4, 11, 30, 5, 23, 59));  // Friday 31 December 2004
    m_clock.TickMinute();
    const ZynTime& t = m_clock.Time();
    EXPECT_EQ(Text(t), "1/1/2005 (Sat) 0:00");
}

TEST_F(GameTimeTest, UpdateTicksWholeMinutesAndKeepsTheFraction) {
    // Setting the time comes before the counter is read, so the difference below holds only the
    // ticks of the update.
    m_clock.GameTimeSetTime(Clock(10, 0));
    m_clock.GameTimeSetMinutesPerSecond(2.0f);
    uint32_t ticked = m_clock.MinutesTicked();
    m_clock.GameTimeUpdate(1.25f);  // 2.5 game minutes
    EXPECT_EQ(m_clock.MinutesTicked() - ticked, 2u);
    EXPECT_EQ(m_clock.Time().GetHourAndMinutes(), 10 * 60 + 2);
    EXPECT_FLOAT_EQ(m_clock.MinutesThisTick(), 0.5f);
}

TEST_F(GameTimeTest, ServerBehindIsHeldNotRunBackwards) {
    m_clock.GameTimeSetTime(Clock(10, 5));
    m_clock.GameTimeSetMinutesPerSecond(1.0f);
    // The server is three minutes behind, so the clock keeps showing 10:05 and notes three minutes
    // to hold. Each game minute that passes then uses up one of them instead of ticking, and the
    // fourth update is the first to move the clock, to 10:06.
    m_clock.GameTimeSync(Clock(10, 2), false);
    EXPECT_EQ(m_clock.HoldMinutes(), 3u);
    EXPECT_EQ(m_clock.Time().GetHourAndMinutes(), 10 * 60 + 5);
    uint32_t ticked = m_clock.MinutesTicked();
    for (int i = 0; i < 3; ++i) {
        m_clock.GameTimeUpdate(1.0f);
        EXPECT_EQ(m_clock.Time().GetHourAndMinutes(), 10 * 60 + 5);
    }
    EXPECT_EQ(m_clock.MinutesTicked(), ticked);
    EXPECT_EQ(m_clock.HoldMinutes(), 0u);
    m_clock.GameTimeUpdate(1.0f);
    EXPECT_EQ(m_clock.Time().GetHourAndMinutes(), 10 * 60 + 6);
}

// The forward distance is taken modulo 1,440 minutes. Up to 720 it is ticked off at once; beyond
// that the rest of the day becomes the hold. From 12:00 to 0:01 is 721 forward, so the clock holds
// for 1,440 - 721 = 719.
TEST_F(GameTimeTest, SyncTakesTheShortWayAcrossMidnight) {
    struct Case {
        ZynTime clock, server;
        uint32_t ticks, hold;
        const char* shown;
    };
    const Case cases[] = {
        // Server just after midnight: two ticks forward, no hold of 1,438.
        {Date(4, 11, 30, 5, 23, 59), Date(5, 0, 0, 6, 0, 1), 2, 0, "1/1/2005 (Sat) 0:01"},
        // Server just before midnight: a hold of two, no 1,438 ticks; the
        // clock keeps its own minute on its own (next) day.
        {Date(5, 0, 0, 6, 0, 1), Date(4, 11, 30, 5, 23, 59), 0, 2, "1/1/2005 (Sat) 0:01"},
        {Clock(10, 0), Clock(10, 30), 30, 0, "A/A/A (Any) 10:30"},
        {Clock(10, 0), Clock(10, 0), 0, 0, "A/A/A (Any) 10:00"},
        // Half a day either way goes forward.
        {Clock(0, 0), Clock(12, 0), 720, 0, "A/A/A (Any) 12:00"},
        {Clock(12, 0), Clock(0, 1), 0, 719, "A/A/A (Any) 12:00"},
    };
    for (const Case& c : cases) {
        // A fresh clock for each case, so that a hold left by one cannot affect the next.
        CGameTime clock;
        clock.SetClock(FakeClock);
        clock.GameTimeSetTime(c.clock);
        uint32_t before = clock.MinutesTicked();
        clock.GameTimeSync(c.server, false);
        EXPECT_EQ(clock.MinutesTicked() - before, c.ticks) << Text(c.clock) << " -> " << Text(c.server);
        EXPECT_EQ(clock.HoldMinutes(), c.hold) << Text(c.clock) << " -> " << Text(c.server);
        EXPECT_EQ(Text(clock.Time()), c.shown);
    }
}

TEST_F(GameTimeTest, ForcedSyncTicksForwardEvenWhenBehind) {
    m_clock.GameTimeSetTime(Clock(10, 5));
    uint32_t before = m_clock.MinutesTicked();
    m_clock.GameTimeSync(Clock(10, 2), true);
    // Three minutes back is 1,440 - 3 = 1,437 minutes forward, and a forced sync ticks them all
    // rather than holding.
    EXPECT_EQ(m_clock.MinutesTicked() - before, 1437u);
    EXPECT_EQ(m_clock.HoldMinutes(), 0u);
    EXPECT_EQ(m_clock.Time().GetHourAndMinutes(), 10 * 60 + 2);
}

// The setter returns the speed it replaces, so each call also shows the one before: first the
// default of 1/60 game minute per second, which is real time, then the upper limit of 60. A speed
// of 0 is raised to 1/60, so the clock cannot be stopped this way.
TEST_F(GameTimeTest, SpeedIsClamped) {
    EXPECT_FLOAT_EQ(m_clock.GameTimeSetMinutesPerSecond(120.0f), 0.016666668f);
    EXPECT_FLOAT_EQ(m_clock.MinutesPerSecond(), 60.0f);
    EXPECT_FLOAT_EQ(m_clock.GameTimeSetMinutesPerSecond(0.0f), 60.0f);
    EXPECT_FLOAT_EQ(m_clock.MinutesPerSecond(), 0.016666668f);
}

TEST_F(GameTimeTest, DayProgressionAdvancesBetweenTicks) {
    m_clock.GameTimeSetMinutesPerSecond(1.0f);
    m_clock.GameTimeSetTime(Clock(12, 0));
    EXPECT_FLOAT_EQ(m_clock.GameTimeGetDayProgression(), 0.5f);
    // No update runs here, so the progression must be worked from the counter itself. The minute
    // of the day goes from 720 to 780 although the counter's value has become smaller.
    s_now += 60000;  // one real minute across the 32-bit wrap: 60 game minutes
    EXPECT_FLOAT_EQ(m_clock.GameTimeGetDayProgression(), 780.0f / 1440.0f);
}

TEST_F(GameTimeTest, CallbacksRunOnTheirMinute) {
    static int s_calls = 0;
    static int s_one = 1;
    // Statics keep their value when the test is repeated in one process, so the count starts again
    // here.
    s_calls = 0;
    // A callback is filed under its minute of the day, here 601 for 10:01, and gets back the
    // pointer it was registered with.
    m_clock.AddCallback(
        10 * 60 + 1, [](CGameTime*, void* p) { s_calls += *static_cast<int*>(p); }, &s_one);
    m_clock.GameTimeSetTime(Clock(10, 0));
    EXPECT_EQ(s_calls, 0);
    m_clock.TickMinute();
    EXPECT_EQ(s_calls, 1);
    m_clock.GameTimeSetTime(Clock(10, 1));  // setting runs the minute's callbacks too
    EXPECT_EQ(s_calls, 2);
    // Destroying the clock drops its callbacks, but its time can still be set afterwards.
    m_clock.Destroy();
    m_clock.GameTimeSetTime(Clock(10, 1));
    EXPECT_EQ(s_calls, 2);
}

TEST_F(GameTimeTest, MessagesSetAndSyncTheClock) {
    // The day and night must exist before the message arrives, since the handler brings it up to
    // date within the same call.
    DayNightInitialize(nullptr);
    s_console.clear();  // what the sky's controls said
    std::vector<uint8_t> set = Message(SMSG_NEW_TIME_SPEED, {Encode(Date(4, 2, 1, 2, 14, 5)), FloatBits(0.5f)});
    EXPECT_EQ(Deliver(ReceiveNewTimeSpeed, SMSG_NEW_TIME_SPEED, set), 1);
    EXPECT_EQ(Text(g_gameTime.Time()), "3/2/2004 (Tue) 14:05");
    // The day and night follows at once: the time in its record, and the
    // sun's direction worked from it.
    const DNInfo* dn = DayNightGetInfo();
    EXPECT_EQ(dn->hourMinutes, 14 * 60 + 5);
    EXPECT_NEAR(dn->dayProgression, (14.0f * 60.0f + 5.0f) / 1440.0f, 1e-4f);
    // The exact comparison works because a float holds whole numbers of this size, here 12,479,
    // without rounding.
    EXPECT_EQ(dn->dayCount, float(g_gameTime.Time().GetDaysSinceEpoch()));
    EXPECT_NEAR(dn->sunDir.Mag(), 1.0f, 1e-4f);
    DayNightDestroy();
    CVar::Destroy();  // the sky's controls
    ConsoleCommandDestroy();
    EXPECT_FLOAT_EQ(g_gameTime.MinutesPerSecond(), 0.5f);
    ASSERT_EQ(s_console.size(), 2u);
    EXPECT_EQ(s_console[0], "Time set to 3/2/2004 (Tue) 14:05");

    std::vector<uint8_t> update = Message(SMSG_GAME_TIME_UPDATE, {Encode(Date(4, 2, 1, 2, 14, 9))});
    EXPECT_EQ(Deliver(ReceiveGameTimeUpdate, SMSG_GAME_TIME_UPDATE, update), 1);
    // Four minutes ahead is a forward sync, so the new time shows at once without an update.
    EXPECT_EQ(g_gameTime.Time().GetHourAndMinutes(), 14 * 60 + 9);

    std::vector<uint8_t> server = Message(SMSG_SERVER_TIME, {Encode(Clock(1, 2))});
    EXPECT_EQ(Deliver(ReceiveServerTime, SMSG_SERVER_TIME, server), 1);
    EXPECT_EQ(s_console.back(), "Server game time is A/A/A (Any) 1:02");
    // The server time message only prints; the clock stays at 14:09 and does not go to 1:02.
    EXPECT_EQ(g_gameTime.Time().GetHourAndMinutes(), 14 * 60 + 9);
}

// Values the packed form can hold but a time cannot, a clock-setting time
// without an hour or minute, and messages not read exactly to their end are
// all dropped as malformed: reported, the clock unchanged, never an assertion.
TEST_F(GameTimeTest, MalformedMessagesAreDropped) {
    g_gameTime.GameTimeSetTime(Clock(8, 0));
    const uint32_t good = Encode(Clock(9, 0));
    // Each bad value replaces one field of a good time and leaves the rest intact. 62 and 14 are
    // the largest values below the all-ones "any" of their fields, so a check for "any" alone
    // would let them through.
    const uint32_t minute60 = (good & ~0x3Fu) | 60u;
    const uint32_t hour24 = (good & ~(0x1Fu << 6)) | 24u << 6;
    const uint32_t monthday32 = (good & ~(0x3Fu << 14)) | 32u << 14;
    const uint32_t monthday62 = (good & ~(0x3Fu << 14)) | 62u << 14;
    const uint32_t month12 = (good & ~(0xFu << 20)) | 12u << 20;
    const uint32_t month14 = (good & ~(0xFu << 20)) | 14u << 20;
    // All ones is a valid "any" hour in the packed form, but a clock cannot be set from it.
    const uint32_t anyHour = good | 0x1Fu << 6;
    struct Case {
        MESSAGE_HANDLER handler;
        uint32_t id;
        std::vector<uint8_t> message;
        // Bytes read when the message is refused, the id's two included. A speed message with a
        // bad minute still reads 10, as both fields are taken before the time is judged. A field
        // that does not fit whole is not counted: one byte where a float belongs leaves the count
        // at 2.
        int read;
    };
    std::vector<Case> cases = {
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {minute60}), 6},
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {hour24}), 6},
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {monthday32}), 6},
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {monthday62}), 6},
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {month12}), 6},
        {ReceiveGameTimeUpdate, SMSG_GAME_TIME_UPDATE, Message(SMSG_GAME_TIME_UPDATE, {month14}), 6},
        {ReceiveGameTimeUpdate, SMSG_GAME_TIME_UPDATE, Message(SMSG_GAME_TIME_UPDATE, {anyHour}), 6},
        {ReceiveServerTime, SMSG_SERVER_TIME, Message(SMSG_SERVER_TIME, {hour24}), 6},
        {ReceiveNewTimeSpeed, SMSG_NEW_TIME_SPEED, Message(SMSG_NEW_TIME_SPEED, {minute60, FloatBits(1.0f)}), 10},
        {ReceiveNewGameTime, SMSG_NEW_GAME_TIME, Message(SMSG_NEW_GAME_TIME, {good, 0}), 6},
        {ReceiveNewTimeSpeed, SMSG_NEW_TIME_SPEED, Message(SMSG_NEW_TIME_SPEED, {good}), 6},
        {ReceiveNewGameSpeed, SMSG_NEW_GAME_SPEED, Message(SMSG_NEW_GAME_SPEED, {}), 2},
        {ReceiveNewGameSpeed, SMSG_NEW_GAME_SPEED, {71, 0, 0x80}, 2},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        s_console.clear();
        EXPECT_EQ(Deliver(c.handler, c.id, c.message), 0) << "case " << i;
        ASSERT_EQ(s_console.size(), 1u) << "case " << i;
        char expected[128];
        std::snprintf(expected, sizeof expected, "Malformed message recieved: Id = %u, Len = %zu, Read = %d\n", c.id,
                      c.message.size(), c.read);
        EXPECT_EQ(s_console[0], expected) << "case " << i;
        // The good time is 9:00 and the clock stands at 8:00, so a message applied in spite of its
        // fault would show here.
        EXPECT_EQ(g_gameTime.Time().GetHourAndMinutes(), 8 * 60) << "case " << i;
        EXPECT_EQ(g_gameTime.HoldMinutes(), 0u) << "case " << i;
    }
}

}  // namespace
