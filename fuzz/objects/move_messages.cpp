// Fuzzes the world server's movement messages (with the AI reactions, the
// special mount animations and the refused stand states) through the unit's
// handlers, on a manager that holds the active player, a creature, a game
// object and an item: the first byte picks the message id, the rest is its
// body. A run of messages (each led by its id byte and a 16-bit length)
// goes through one after another, with the movement pass run between them,
// so queued events, paths and the forced changes meet each other.

#include <cstdint>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

namespace {

const uint16_t kIds[] = {181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 197,
                         199, 202, 203, 205, 207, 209, 211, 213, 216, 217, 218, 219, 221, 222, 223, 224,
                         226, 228, 230, 232, 234, 235, 236, 237, 239, 240, 241, 242, 243, 245,
                         314, 368, 607};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    CGUnit_C::m_activeMover = 0x11;
    uint32_t now = 1000;
    size_t at = 0;
    for (int message = 0; message < 32 && at + 3 <= size; ++message) {
        uint16_t id = kIds[data[at] % kIdCount];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = size - at;
        }
        CDataStore msg(data + at, uint32_t(length));
        CGUnit_C::DispatchMovementMessage(id, now, &msg);
        at += length;
        now += 100;
        MovementIdleMoveUnits(nullptr, nullptr);
    }
    CGUnit_C::m_activeMover = 0;
    return 0;
}
