// Fuzzes the zone map message: the input is message 11's body, applied to
// the one grid kept across inputs. Whatever the runs claim, the grid is
// never written past its end and the message is read to its end.

#include <cstdint>
#include <cstdlib>

#include "base/Quarn.h"
#include "net/CDataStore.h"
#include "world/World.h"

// The debug log's setting is read once, from the registry, before the
// inputs; the registry ends with the program.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOutputDebugString("%s", "");
    std::atexit(QRegDestroy);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    CDataStore msg(data, uint32_t(size));
    ReceiveZoneMap(nullptr, 11, 0, &msg);
    if (msg.Remaining() != 0) {
        std::abort();
    }
    volatile uint8_t zone = ZoneDebugZoneAt(float(size) * 37.0f - 17000.0f, 0.0f);
    (void)zone;
    return 0;
}
