// The game calendar time: the packed wire form, comparisons and ranges, the
// clock that advances at the server's speed, and the server's time messages.

#include "app/GameTime.h"

#include <time.h>

#include <cstring>

#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "world/World.h"

CGameTime g_gameTime;

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kSecondsPerDay = 86400;
constexpr int kYearBase = 2000;
constexpr int kMaxYear = (1 << 5) - 1;

const char* const kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Bit place and width of each packed field.
struct FIELD {
    uint32_t shift;
    uint32_t width;
};
constexpr FIELD kMinute = {0, 6};
constexpr FIELD kHour = {6, 5};
constexpr FIELD kWeekday = {11, 3};
constexpr FIELD kMonthday = {14, 6};
constexpr FIELD kMonth = {20, 4};
constexpr FIELD kYear = {24, 5};
constexpr FIELD kFlags = {29, 2};

uint32_t Mask(FIELD f) { return QShl32(1, f.width) - 1; }

uint32_t Pack(FIELD f, int value) { return QShl32(static_cast<uint32_t>(value) & Mask(f), f.shift); }

int Unpack(uint32_t packed, FIELD f) {
    uint32_t value = QShr32(packed, f.shift) & Mask(f);
    return value == Mask(f) ? -1 : static_cast<int>(value);
}

void TimeAssert(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, "ZynTime", line, expression, false, 1);
}

// The encoding's rules, one assertion each; true when all hold.
bool CheckFields(int minute, int hour, int weekday, int monthday, int month, int year) {
    struct RULE {
        bool ok;
        const char* text;
    };
    const RULE rules[] = {
        {minute == -1 || (minute >= 0 && minute < 60), "minute == -1 || (minute >= 0 && minute < 60)"},
        {hour == -1 || (hour >= 0 && hour < 24), "hour == -1 || (hour >= 0 && hour < 24)"},
        {weekday == -1 || (weekday >= 0 && weekday < 7), "weekday == -1 || (weekday >= 0 && weekday < 7)"},
        {monthday == -1 || (monthday >= 0 && monthday < 32), "monthday == -1 || (monthday >= 0 && monthday < 32)"},
        {month == -1 || (month >= 0 && month < 12), "month == -1 || (month >= 0 && month < 12)"},
        {year == -1 || (year >= 0 && year <= kMaxYear), "year == -1 || year >= 0 && year <= ((1<<5)-1)"},
    };
    bool all = true;
    for (const RULE& rule : rules) {
        if (!rule.ok) {
            TimeAssert(rule.text, __LINE__);
            all = false;
        }
    }
    return all;
}

// The fields in comparison order: year, month, monthday, weekday, hour, minute.
void OrderedFields(const ZynTime& t, int32_t out[6]) {
    out[0] = t.m_year;
    out[1] = t.m_month;
    out[2] = t.m_monthday;
    out[3] = t.m_weekday;
    out[4] = t.m_hour;
    out[5] = t.m_minute;
}

// -1, 0 or 1 by the first field set on both sides that differs.
int Compare(const ZynTime& a, const ZynTime& b) {
    int32_t x[6];
    int32_t y[6];
    OrderedFields(a, x);
    OrderedFields(b, y);
    for (int i = 0; i < 6; ++i) {
        if (x[i] < 0 || y[i] < 0 || x[i] == y[i]) {
            continue;
        }
        return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// "%i" of value + offset, or "A" for "any".
void FieldText(char* buffer, uint32_t size, int value, int offset, const char* format) {
    if (value < 0) {
        QStrCopy(buffer, "A", size);
    } else {
        QStrPrintf(buffer, size, format, value + offset);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// ZynTime

/// Every field "any", flags 0.
ZynTime::ZynTime() : m_minute(-1), m_hour(-1), m_weekday(-1), m_monthday(-1), m_month(-1), m_year(-1), m_flags(0) {}

/// Packs the fields; each must be -1 or in its range, flags 0 to 3.
void ZynTime::ZynEncodeTime(uint32_t& packed, int minute, int hour, int weekday, int monthday, int month, int year,
                            int flags) {
    CheckFields(minute, hour, weekday, monthday, month, year);
    if (!(flags >= 0 && flags <= (1 << 2) - 1)) {
        TimeAssert("flags >= 0 && flags <= ((1<<2)-1)", __LINE__);
    }
    packed = Pack(kMinute, minute) | Pack(kHour, hour) | Pack(kWeekday, weekday) | Pack(kMonthday, monthday) |
             Pack(kMonth, month) | Pack(kYear, year) | Pack(kFlags, flags);
}

/// Unpacks into a time; an all-ones field becomes -1.
void ZynTime::ZynDecodeTime(uint32_t packed, ZynTime* time) {
    if (time == nullptr) {
        return;
    }
    ZynDecodeTime(packed, &time->m_minute, &time->m_hour, &time->m_weekday, &time->m_monthday, &time->m_month,
                  &time->m_year, &time->m_flags);
}

/// Unpacks into separate fields; null pointers are skipped.
void ZynTime::ZynDecodeTime(uint32_t packed, int* minute, int* hour, int* weekday, int* monthday, int* month, int* year,
                            int* flags) {
    int* outs[] = {minute, hour, weekday, monthday, month, year, flags};
    const FIELD fields[] = {kMinute, kHour, kWeekday, kMonthday, kMonth, kYear, kFlags};
    for (int i = 0; i < 7; ++i) {
        if (outs[i] != nullptr) {
            *outs[i] = Unpack(packed, fields[i]);
        }
    }
}

/// True when each field is "any" or inside its range.
bool ZynTime::ZynIsValidTime(const ZynTime& t) {
    auto fits = [](int v, int limit) { return v == -1 || (v >= 0 && v < limit); };
    return fits(t.m_minute, 60) && fits(t.m_hour, 24) && fits(t.m_weekday, 7) && fits(t.m_monthday, 32) &&
           fits(t.m_month, 12) && fits(t.m_year, kMaxYear + 1);
}

/// "M/D/YYYY (Www) H:MM", "A" for an "any" field, "Not Set" for all zeros.
void ZynTime::ZynGetTimeString(const ZynTime* time, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[0] = '\0';
    if (time == nullptr ||
        !CheckFields(time->m_minute, time->m_hour, time->m_weekday, time->m_monthday, time->m_month, time->m_year)) {
        return;
    }
    if (time->m_minute == 0 && time->m_hour == 0 && time->m_weekday == 0 && time->m_monthday == 0 &&
        time->m_month == 0 && time->m_year == 0 && time->m_flags == 0) {
        QStrCopy(buffer, "Not Set", size);
        return;
    }
    char month[16], day[16], year[16], hour[16], minute[16];
    FieldText(month, sizeof month, time->m_month, 1, "%i");
    FieldText(day, sizeof day, time->m_monthday, 1, "%i");
    FieldText(year, sizeof year, time->m_year, kYearBase, "%i");
    FieldText(hour, sizeof hour, time->m_hour, 0, "%i");
    FieldText(minute, sizeof minute, time->m_minute, 0, "%2.2i");
    const char* weekday = time->m_weekday < 0 ? "Any" : kWeekdayNames[time->m_weekday];
    QStrPrintf(buffer, size, "%s/%s/%s (%s) %s:%s", month, day, year, weekday, hour, minute);
}

/// Equal when no field set on both sides differs.
bool ZynTime::operator==(const ZynTime& other) const { return Compare(*this, other) == 0; }

/// Earlier by the first field set on both sides that differs.
bool ZynTime::operator<(const ZynTime& other) const { return Compare(*this, other) < 0; }

/// Later by the first field set on both sides that differs.
bool ZynTime::operator>(const ZynTime& other) const { return Compare(*this, other) > 0; }

/// In [start, end); a range whose start is after its end wraps past midnight.
bool ZynTime::InRange(const ZynTime& start, const ZynTime& end) const {
    bool fromStart = *this == start || *this > start;
    if (start == end || start < end) {
        return fromStart && *this < end;
    }
    return fromStart || *this < end;
}

/// Minutes of the day; 0 when the hour or the minute is "any".
int ZynTime::GetHourAndMinutes() const {
    if (m_hour < 0 || m_minute < 0) {
        return 0;
    }
    return m_hour * 60 + m_minute;
}

/// Sets hour and minute from minutes of the day.
void ZynTime::SetHourAndMinutes(int minutes) {
    m_hour = minutes / 60;
    m_minute = minutes % 60;
}

/// Days since 1970 of the date; 0 when the date is incomplete. The day
/// number of a calendar date, the same in every time zone (a local-time
/// conversion would put the date on the neighbouring day far from UTC).
int ZynTime::GetDaysSinceEpoch() const {
    if (m_year < 0 || m_month < 0 || m_monthday < 0) {
        return 0;
    }
    struct tm date;
    std::memset(&date, 0, sizeof date);
    date.tm_year = m_year + kYearBase - 1900;
    date.tm_mon = m_month;
    date.tm_mday = m_monthday + 1;
    date.tm_hour = 12;
    time_t seconds = timegm(&date);
    if (seconds == static_cast<time_t>(-1)) {
        return 0;
    }
    return static_cast<int>(seconds / kSecondsPerDay);
}

/// Sets the date and weekday of a day number. A date outside the years the
/// time can hold leaves the time unchanged.
void ZynTime::SetDaysSinceEpoch(int days) {
    time_t seconds = static_cast<time_t>(days) * kSecondsPerDay + kSecondsPerDay / 2;
    struct tm date;
    if (gmtime_r(&seconds, &date) == nullptr) {
        return;
    }
    int year = date.tm_year + 1900 - kYearBase;
    if (year < 0 || year > kMaxYear) {
        return;
    }
    m_year = year;
    m_month = date.tm_mon;
    m_monthday = date.tm_mday - 1;
    m_weekday = date.tm_wday;
}

// ---------------------------------------------------------------------------
// CGameTime

/// One game minute per real minute, the time not set.
CGameTime::CGameTime()
    : m_minutesTicked(0),
      m_minutesPerSecond(kMinMinutesPerSecond),
      m_gameMinutesThisTick(0.0f),
      m_holdMinutes(0),
      m_lastTickMs(0),
      m_lastTickMinute(0.0f),
      m_clock(nullptr) {}

/// Frees the callback table.
CGameTime::~CGameTime() { Destroy(); }

uint32_t CGameTime::Now() const { return m_clock != nullptr ? m_clock() : OsGetAsyncTimeMsPrecise(); }

/// Replaces the millisecond clock; null restores the system's.
void CGameTime::SetClock(uint32_t (*clock)()) { m_clock = clock; }

/// Advances by the game minutes of `elapsedSeconds`, absorbing held minutes
/// first, then ticking each whole minute.
void CGameTime::GameTimeUpdate(float elapsedSeconds) {
    m_gameMinutesThisTick += m_minutesPerSecond * elapsedSeconds;
    if (m_holdMinutes != 0 && m_gameMinutesThisTick >= 1.0f) {
        uint32_t whole = QSaturate<uint32_t>(m_gameMinutesThisTick);
        uint32_t absorbed = whole < m_holdMinutes ? whole : m_holdMinutes;
        m_holdMinutes -= absorbed;
        m_gameMinutesThisTick -= static_cast<float>(absorbed);
        if (!(m_gameMinutesThisTick >= 0.0f)) {
            TimeAssert("m_gameMinutesThisTick >= 0.0f", __LINE__);
        }
    }
    while (m_gameMinutesThisTick >= 1.0f) {
        m_gameMinutesThisTick -= 1.0f;
        TickMinute();
    }
}

/// One game minute: carries into the next day at midnight (when the date is
/// set), runs that minute's callbacks.
void CGameTime::TickMinute() {
    int m = (m_time.GetHourAndMinutes() + 1) % kMinutesPerDay;
    m_time.SetHourAndMinutes(m);
    if (m == 0) {
        int days = m_time.GetDaysSinceEpoch();
        if (days != 0) {
            m_time.SetDaysSinceEpoch(days + 1);
        }
    }
    ++m_minutesTicked;
    PerformCallbacks(m);
    m_lastTickMs = Now();
    m_lastTickMinute = static_cast<float>(m) + m_gameMinutesThisTick;
}

/// Sets the clock to `time` through one tick from the minute before, so
/// that minute's callbacks run; the date is `time`'s.
void CGameTime::GameTimeSetTime(const ZynTime& time) {
    m_time = time;
    int m = m_time.GetHourAndMinutes();
    m_time.SetHourAndMinutes((m + kMinutesPerDay - 1) % kMinutesPerDay);
    TickMinute();
    m_time.m_weekday = time.m_weekday;
    m_time.m_monthday = time.m_monthday;
    m_time.m_month = time.m_month;
    m_time.m_year = time.m_year;
    m_time.m_flags = time.m_flags;
}

/// Moves towards the server's time: forward by ticking when the server is
/// ahead, by holding when it is behind. The difference is taken across
/// midnight in (-720, 720] minutes, so a sync just around midnight neither
/// holds nor races through a whole day.
void CGameTime::GameTimeSync(const ZynTime& serverTime, bool force) {
    int e = serverTime.GetHourAndMinutes();
    int f = m_time.GetHourAndMinutes();
    int d = ((e - f) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;  // 0 .. 1439
    if (d > kMinutesPerDay / 2) {
        d -= kMinutesPerDay;  // -719 .. 720
    }
    uint32_t hold = 0;
    if (force || d > 0) {
        int ticks = (d + kMinutesPerDay) % kMinutesPerDay;
        for (int i = 0; i < ticks; ++i) {
            TickMinute();
        }
    } else {
        hold = static_cast<uint32_t>(-d);
    }
    m_time = serverTime;
    if (hold != 0) {
        m_holdMinutes += hold;
        int shown = e + static_cast<int>(hold);
        m_time.SetHourAndMinutes(shown % kMinutesPerDay);
        int days = m_time.GetDaysSinceEpoch();
        if (shown >= kMinutesPerDay && days != 0) {
            m_time.SetDaysSinceEpoch(days + 1);  // the clock's minute is on the next day
        }
    }
}

/// Sets the speed, clamped to one game minute per real minute .. 60 per
/// second; returns the previous speed.
float CGameTime::GameTimeSetMinutesPerSecond(float minutesPerSecond) {
    float previous = m_minutesPerSecond;
    float v = minutesPerSecond;
    if (!(v >= kMinMinutesPerSecond)) {
        v = kMinMinutesPerSecond;  // also for NaN
    } else if (v > kMaxMinutesPerSecond) {
        v = kMaxMinutesPerSecond;
    }
    m_minutesPerSecond = v;
    return previous;
}

/// The fraction of the game day reached now, 0 to below 1.
float CGameTime::GameTimeGetDayProgression() const {
    uint32_t elapsedMs = OsTimeMsElapsed(m_lastTickMs, Now());
    float x = static_cast<float>(elapsedMs) / 1000.0f * m_minutesPerSecond + m_lastTickMinute;
    while (x > static_cast<float>(kMinutesPerDay)) {
        x -= static_cast<float>(kMinutesPerDay);
    }
    return x / static_cast<float>(kMinutesPerDay);
}

/// Calls the callbacks of minute `minute` in order; they stay registered.
void CGameTime::PerformCallbacks(int minute) {
    TIMESTAMPSTRUCT* node = m_callbacks.Ptr(static_cast<uint32_t>(minute), HASHKEY_NONE());
    if (node == nullptr) {
        return;
    }
    for (TIMESTAMPSTRUCT::TIMECALLBACK* curr = node->callbacks.Head(); curr != nullptr;
         curr = node->callbacks.Next(curr)) {
        if (curr->callback == nullptr) {
            TimeAssert("curr->callback", __LINE__);
            continue;
        }
        curr->callback(this, curr->param);
    }
}

/// Adds a callback to a minute of the day; later ones run after earlier ones.
void CGameTime::AddCallback(int minute, GAMETIMECALLBACK callback, void* param) {
    if (minute < 0 || minute >= kMinutesPerDay) {
        return;
    }
    TIMESTAMPSTRUCT* node = m_callbacks.Ptr(static_cast<uint32_t>(minute), HASHKEY_NONE());
    if (node == nullptr) {
        node = m_callbacks.New(static_cast<uint32_t>(minute), HASHKEY_NONE());
        if (node == nullptr) {
            return;
        }
        node->minute = minute;
    }
    TIMESTAMPSTRUCT::TIMECALLBACK* entry = node->callbacks.NewNode(LINK_BEFORE, 0, 0);
    if (entry != nullptr) {
        entry->callback = callback;
        entry->param = param;
    }
}

/// Empties the callback table and each minute's list.
void CGameTime::Destroy() {
    for (TIMESTAMPSTRUCT* node = m_callbacks.Head(); node != nullptr; node = m_callbacks.Next(node)) {
        node->callbacks.Clear();
    }
    m_callbacks.Clear();
}

// ---------------------------------------------------------------------------
// World-server messages

namespace {

// A message read after its id through the connection's store. `read` is the
// end of the last value read whole: a value cut off by the end is left
// unread and the store overrun.
struct MessageReader {
    CDataStore* msg;
    uint32_t read;

    template <typename T>
    bool Get(T* value) {
        if (msg == nullptr || !msg->IsFinal() || msg->IsOverrun()) {
            return false;
        }
        msg->Get(*value);
        if (msg->IsOverrun()) {
            return false;
        }
        read = msg->Tell();
        return true;
    }
    // A packed time; one cut off decodes as packed 0.
    bool Get(ZynTime* value) {
        uint32_t packed = 0;
        bool got = Get(&packed);
        ZynTime::ZynDecodeTime(packed, value);
        return got;
    }
    bool IsRead() const { return msg != nullptr && msg->IsFinal() && !msg->IsOverrun() && msg->IsRead(); }
    uint32_t Size() const { return msg != nullptr ? msg->Size() : 0; }
};

MessageReader OpenMessage(CDataStore* msg) {
    return MessageReader{msg, msg != nullptr && msg->IsFinal() && !msg->IsOverrun() ? msg->Tell() : 0};
}

int Malformed(uint32_t id, const MessageReader& reader) {
    ConsolePrintf("Malformed message recieved: Id = %d, Len = %d, Read = %d\n", static_cast<int>(id),
                  static_cast<int>(reader.Size()), static_cast<int>(reader.read));
    return 0;
}

// A time the clock can be set to: every field in range, hour and minute set.
bool IsSettableTime(const ZynTime& t) { return ZynTime::ZynIsValidTime(t) && t.m_hour >= 0 && t.m_minute >= 0; }

void AnnounceTime(const char* format, const ZynTime& t) {
    char text[64];
    ZynTime::ZynGetTimeString(&t, text, sizeof text);
    ConsolePrintf(format, text);
}

// Sets the clock, and the day and night at once: the information record
// takes the clock's minute of the day, day progression and days since the
// epoch, and the world recomputes its light, fog and sky from them.
void SetClockTime(const ZynTime& t) {
    g_gameTime.GameTimeSetTime(t);
    DNInfo* dn = DayNightGetInfo();
    const ZynTime& now = g_gameTime.Time();
    dn->hourMinutes = now.GetHourAndMinutes();
    dn->dayProgression = g_gameTime.GameTimeGetDayProgression();
    dn->dayCount = static_cast<float>(now.GetDaysSinceEpoch());
    CWorld::UpdateDayNight(1, nullptr);
    AnnounceTime("Time set to %s", t);
}

void SetClockSpeed(float minutesPerSecond) {
    float previous = g_gameTime.GameTimeSetMinutesPerSecond(minutesPerSecond);
    ConsolePrintf("Gamespeed set from %.03f to %.03f", static_cast<double>(previous),
                  static_cast<double>(minutesPerSecond));
}

struct HANDLERROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
const HANDLERROW kHandlers[] = {
    {SMSG_NEW_TIME_SPEED, ReceiveNewTimeSpeed}, {SMSG_GAME_TIME_UPDATE, ReceiveGameTimeUpdate},
    {SMSG_NEW_GAME_TIME, ReceiveNewGameTime},   {SMSG_NEW_GAME_SPEED, ReceiveNewGameSpeed},
    {SMSG_SERVER_TIME, ReceiveServerTime},
};

}  // namespace

/// 66: packed time and speed; sets both.
int ReceiveNewTimeSpeed(void*, uint32_t id, uint32_t, CDataStore* msg) {
    MessageReader reader = OpenMessage(msg);
    ZynTime t;
    float speed = 0.0f;
    reader.Get(&t);
    reader.Get(&speed);
    if (!reader.IsRead() || !IsSettableTime(t)) {
        return Malformed(id, reader);
    }
    SetClockTime(t);
    SetClockSpeed(speed);
    return 1;
}

/// 67: packed time; syncs without force.
int ReceiveGameTimeUpdate(void*, uint32_t id, uint32_t, CDataStore* msg) {
    MessageReader reader = OpenMessage(msg);
    ZynTime t;
    reader.Get(&t);
    if (!reader.IsRead() || !IsSettableTime(t)) {
        return Malformed(id, reader);
    }
    g_gameTime.GameTimeSync(t, false);
    return 1;
}

/// 69: packed time; sets it.
int ReceiveNewGameTime(void*, uint32_t id, uint32_t, CDataStore* msg) {
    MessageReader reader = OpenMessage(msg);
    ZynTime t;
    reader.Get(&t);
    if (!reader.IsRead() || !IsSettableTime(t)) {
        return Malformed(id, reader);
    }
    SetClockTime(t);
    return 1;
}

/// 71: speed; sets it.
int ReceiveNewGameSpeed(void*, uint32_t id, uint32_t, CDataStore* msg) {
    MessageReader reader = OpenMessage(msg);
    float speed = 0.0f;
    reader.Get(&speed);
    if (!reader.IsRead()) {
        return Malformed(id, reader);
    }
    SetClockSpeed(speed);
    return 1;
}

/// 73: packed time; shown on the console, the clock unchanged.
int ReceiveServerTime(void*, uint32_t id, uint32_t, CDataStore* msg) {
    MessageReader reader = OpenMessage(msg);
    ZynTime t;
    reader.Get(&t);
    if (!reader.IsRead() || !ZynTime::ZynIsValidTime(t)) {
        return Malformed(id, reader);
    }
    AnnounceTime("Server game time is %s", t);
    return 1;
}

/// Enters the game: the connection hands the five messages to the clock.
void ClientInitializeGameTime() {
    for (const HANDLERROW& row : kHandlers) {
        ClientServices_SetMessageHandler(row.id, row.handler, nullptr);
    }
}

/// Leaves the game: the messages come off the connection, the clock's
/// callbacks go.
void ClientDestroyGameTime() {
    if (ClientServices_GetCurrent() != nullptr) {
        for (const HANDLERROW& row : kHandlers) {
            ClientServices_ClearMessageHandler(row.id);
        }
    }
    g_gameTime.Destroy();
}

/// Idle handler: the clock advances by the idle event's elapsed seconds.
int ClientGameTimeTickHandler(const void* data, void* /*param*/) {
    if (data != nullptr) {
        g_gameTime.GameTimeUpdate(static_cast<const EVENT_DATA_IDLE*>(data)->elapsedSec);
    }
    return 1;
}
