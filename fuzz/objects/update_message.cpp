// Fuzzes the object update message (169) through the whole update handler
// on a manager that holds a few live objects: the active player, a creature,
// a game object and an item, which the input may change, move, take out of
// range and bring back. Each input starts from the same objects.

#include <cstdint>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    CDataStore msg(data, uint32_t(size));
    ObjectUpdateHandler(nullptr, 169, 1000, &msg);
    return 0;
}
