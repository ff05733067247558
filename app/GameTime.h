#ifndef APP_GAMETIME_H
#define APP_GAMETIME_H

// The game world's calendar time, set and paced by the world server.
//
// ZynTime is a calendar value whose fields may each be "any" (-1); its
// packed 32-bit wire form (bit 0 least significant): minute 0-5, hour 6-10,
// weekday 11-13, monthday 14-19, month 20-23, year 24-28, flags 29-30, bit
// 31 zero; a field of all ones is "any". CGameTime is the clock: it advances
// on every idle pass at the server's speed (game minutes per real second),
// ticks minute by minute, and absorbs a server time behind its own by
// holding instead of running backwards.
//
// Values from the server are checked before they reach the clock: a field
// the packed form can hold but a time cannot (minute 60-62, hour 24-30,
// monthday 32-62, month 12-14) makes the message malformed, as does a time
// without an hour or minute for the messages that set the clock.

#include <cstdint>

#include "base/Quarn.h"

class CDataStore;
struct EVENT_DATA_IDLE;

class ZynTime {
public:
    //                  interface
    ZynTime();
    static void ZynEncodeTime(uint32_t& packed, int minute, int hour, int weekday, int monthday, int month, int year,
                              int flags);
    static void ZynDecodeTime(uint32_t packed, ZynTime* time);
    static void ZynDecodeTime(uint32_t packed, int* minute, int* hour, int* weekday, int* monthday, int* month,
                              int* year, int* flags);
    // True when every field is "any" or inside its range (flags not looked at).
    static bool ZynIsValidTime(const ZynTime& time);
    static void ZynGetTimeString(const ZynTime* time, char* buffer, uint32_t size);
    bool operator==(const ZynTime& other) const;
    bool operator<(const ZynTime& other) const;
    bool operator>(const ZynTime& other) const;
    bool InRange(const ZynTime& start, const ZynTime& end) const;
    int GetHourAndMinutes() const;
    void SetHourAndMinutes(int minutes);
    int GetDaysSinceEpoch() const;
    void SetDaysSinceEpoch(int days);

    int32_t m_minute;
    int32_t m_hour;
    int32_t m_weekday;
    int32_t m_monthday;
    int32_t m_month;
    int32_t m_year;
    int32_t m_flags;
};

class CGameTime;
using GAMETIMECALLBACK = void (*)(CGameTime* clock, void* param);

// The callbacks of one minute of the day.
struct TIMESTAMPSTRUCT : TQHashObject<TIMESTAMPSTRUCT, HASHKEY_NONE> {
    struct TIMECALLBACK : TQLinkedNode<TIMECALLBACK> {
        GAMETIMECALLBACK callback;
        void* param;
    };
    int32_t minute;
    TQList<TIMECALLBACK> callbacks;
};

class CGameTime {
public:
    static constexpr float kMinMinutesPerSecond = 0.016666668f;
    static constexpr float kMaxMinutesPerSecond = 60.0f;

    //                  interface
    CGameTime();
    ~CGameTime();
    void GameTimeUpdate(float elapsedSeconds);
    void TickMinute();
    void GameTimeSetTime(const ZynTime& time);
    void GameTimeSync(const ZynTime& serverTime, bool force);
    float GameTimeSetMinutesPerSecond(float minutesPerSecond);
    float GameTimeGetDayProgression() const;
    void PerformCallbacks(int minute);
    // Adds a callback for a minute of the day (0-1439).
    void AddCallback(int minute, GAMETIMECALLBACK callback, void* param);
    // Empties the callback table.
    void Destroy();
    // Replaces the millisecond clock (tests); null restores OsGetAsyncTimeMsPrecise.
    void SetClock(uint32_t (*clock)());

    const ZynTime& Time() const { return m_time; }
    uint32_t MinutesTicked() const { return m_minutesTicked; }
    float MinutesPerSecond() const { return m_minutesPerSecond; }
    float MinutesThisTick() const { return m_gameMinutesThisTick; }
    uint32_t HoldMinutes() const { return m_holdMinutes; }

private:
    uint32_t Now() const;

    ZynTime m_time;
    uint32_t m_minutesTicked;
    float m_minutesPerSecond;
    float m_gameMinutesThisTick;
    uint32_t m_holdMinutes;
    uint32_t m_lastTickMs;
    float m_lastTickMinute;
    TQHashTable<TIMESTAMPSTRUCT, HASHKEY_NONE> m_callbacks;
    uint32_t (*m_clock)();
};

// The client's clock.
extern CGameTime g_gameTime;

// World-server messages of the game clock.
enum : uint32_t {
    SMSG_NEW_TIME_SPEED = 66,
    SMSG_GAME_TIME_UPDATE = 67,
    SMSG_NEW_GAME_TIME = 69,
    SMSG_NEW_GAME_SPEED = 71,
    SMSG_SERVER_TIME = 73,
};

// The five handlers, in the connection's handler form (MESSAGE_HANDLER): the
// store is positioned after the server message's 16-bit id and is read to
// its end. 1 when handled; 0, with a console line, for a malformed message.
int ReceiveNewTimeSpeed(void* param, uint32_t id, uint32_t time, CDataStore* msg);
int ReceiveGameTimeUpdate(void* param, uint32_t id, uint32_t time, CDataStore* msg);
int ReceiveNewGameTime(void* param, uint32_t id, uint32_t time, CDataStore* msg);
int ReceiveNewGameSpeed(void* param, uint32_t id, uint32_t time, CDataStore* msg);
int ReceiveServerTime(void* param, uint32_t id, uint32_t time, CDataStore* msg);
// Enters the game: the five handlers go on the current connection.
void ClientInitializeGameTime();
// Leaves the game: the five handlers come off the current connection and
// the clock's callback table is emptied.
void ClientDestroyGameTime();
// Idle handler: advances the clock by the idle event's elapsed seconds; returns 1.
int ClientGameTimeTickHandler(const void* data, void* param);

#endif
