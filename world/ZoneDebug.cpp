// The zone debug grid and the message that fills it.

#include <cmath>
#include <cstring>

#include "base/Quarn.h"
#include "net/NetClient.h"
#include "world/World.h"
#include "world/ZoneDebug.h"

namespace {

// Keeps one byte per map cell in a static grid that message 11 fills and the lookups read.
// Initialisation zeroes the grid and registers the handler, each message writes from the first
// cell on, and the queries turn world coordinates into a row and a column. While the grid is still
// zeroed, any two positions count as being in the same zone.
constexpr uint32_t kZoneMapMsg = 11;
uint8_t s_zoneIDMap[ZONEDEBUG_CELLS][ZONEDEBUG_CELLS];

}  // namespace

void ZoneDebugInitialize() {
    std::memset(s_zoneIDMap, 0, sizeof s_zoneIDMap);
    ClientServices_SetMessageHandler(kZoneMapMsg, ReceiveZoneMap, nullptr);
}

void ZoneDebugDestroy() { ClientServices_ClearMessageHandler(kZoneMapMsg); }

/// Fills the grid from its first cell; reads every pair of the message.
int ReceiveZoneMap(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t* next = &s_zoneIDMap[0][0];
    uint8_t* const end = &s_zoneIDMap[ZONEDEBUG_CELLS - 1][ZONEDEBUG_CELLS - 1] + 1;
    // Summed in 64 bits so that large counts cannot wrap round to exactly 65536 and pass the check
    // below.
    uint64_t covered = 0;
    while (msg->Remaining() >= 5) {
        uint8_t value = 0;
        uint32_t count = 0;
        msg->Get(value).Get(count);
        covered += count;
        // With the grid full, room and n are 0: later pairs are still read and counted but write
        // nothing.
        uint32_t room = uint32_t(end - next);
        uint32_t n = count < room ? count : room;
        std::memset(next, value, n);
        next += n;
    }
    if (msg->Remaining() != 0) {
        // A pair cut short: the message is read to its end all the same.
        const void* rest = nullptr;
        msg->GetDataInSitu(rest, msg->Remaining());
        QOutputDebugString("ReceiveZoneMap: a run cut short at the message's end\n");
    }
    if (covered != uint64_t(ZONEDEBUG_CELLS) * ZONEDEBUG_CELLS) {
        QOutputDebugString(
            "ReceiveZoneMap: next == &s_zoneIDMap[256 - 1][256 - 1] + 1 failed "
            "(the runs cover %llu cells)\n",
            static_cast<unsigned long long>(covered));
    }
    return 1;
}

uint32_t ProxMapCellPos(float v) {
    if (!std::isfinite(v)) {
        return ZONEDEBUG_CELLS / 2;
    }
    // For v = 100 this is 618000 / 4800 = 128.75, so cell 128; the range is checked before the
    // cast because an out-of-range double has no defined uint32_t value.
    double cell = std::floor((36.0 * double(v) + 614400.0) / 4800.0);
    if (cell < 0.0) {
        return 0;
    }
    return cell >= double(ZONEDEBUG_CELLS) ? ZONEDEBUG_CELLS - 1 : uint32_t(cell);
}

uint8_t ZoneDebugZoneAt(float x, float y) { return s_zoneIDMap[ProxMapCellPos(x)][ProxMapCellPos(y)]; }

bool ZoneDebugIsInCurrentZone(float x, float y) {
    const C3Vector& player = DayNightGetInfo()->playerPos;
    return ZoneDebugZoneAt(x, y) == ZoneDebugZoneAt(player.x, player.y);
}
