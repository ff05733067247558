// Fuzzes the game clock's world-server messages: the input is a run of
// steps, each a row (one byte), a length (one byte) and that many body
// bytes. Rows 0 to 4 hand the body to one of the five handlers as the
// connection does, after the message's 16-bit id; row 5 runs the idle tick
// with the body's first byte as tenths of a second. After every step the
// clock shows a time of day (or none) and a day progression from 0 to 1.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/Client.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"

namespace {

const MESSAGE_HANDLER kHandlers[] = {ReceiveNewTimeSpeed, ReceiveGameTimeUpdate, ReceiveNewGameTime,
                                     ReceiveNewGameSpeed, ReceiveServerTime};
const uint16_t kIds[] = {SMSG_NEW_TIME_SPEED, SMSG_GAME_TIME_UPDATE, SMSG_NEW_GAME_TIME, SMSG_NEW_GAME_SPEED,
                         SMSG_SERVER_TIME};

uint32_t s_now = 0;
uint32_t FuzzClock() { return s_now; }

void Check() {
    const ZynTime& t = g_gameTime.Time();
    const bool unset = t.m_hour < 0 && t.m_minute < 0;
    if (!unset && (t.m_hour < 0 || t.m_hour > 23 || t.m_minute < 0 || t.m_minute > 59)) {
        std::abort();
    }
    const float progression = g_gameTime.GameTimeGetDayProgression();
    if (!(progression >= 0.0f && progression <= 1.0f)) {
        std::abort();
    }
    const float speed = g_gameTime.MinutesPerSecond();
    if (!(speed >= CGameTime::kMinMinutesPerSecond && speed <= CGameTime::kMaxMinutesPerSecond)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        ConsoleSetOutput([](const char*, COLOR_T) {});
        g_gameTime.SetClock(FuzzClock);
        return true;
    }();
    (void)once;
    // Each input starts from a clock no server has set.
    g_gameTime.~CGameTime();
    new (&g_gameTime) CGameTime();
    g_gameTime.SetClock(FuzzClock);
    s_now = 0xFFFFF000u;  // just below the wrap
    size_t at = 0;
    while (at + 2 <= size) {
        const uint32_t row = data[at] % 6u;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        if (row < 5) {
            std::vector<uint8_t> message(2 + length);
            QStoreU16(message.data(), kIds[row]);
            for (size_t i = 0; i < length; ++i) {
                message[2 + i] = data[at + i];
            }
            CDataStore msg(message.data(), uint32_t(message.size()));
            uint16_t id = 0;
            msg.Get(id);
            kHandlers[row](nullptr, id, s_now, &msg);
        } else {
            const uint32_t tenths = length > 0 ? data[at] : 0;
            s_now += tenths * 100u;
            EVENT_DATA_IDLE idle = {};
            idle.elapsedSec = float(tenths) / 10.0f;
            ClientGameTimeTickHandler(&idle, nullptr);
        }
        at += length;
        Check();
    }
    return 0;
}
