// Fuzzes the compressed object update (500): the size checks, the inflate
// and the update handler behind it, on a manager with a few live objects.

#include <cstdint>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    CDataStore msg(data, uint32_t(size));
    ObjectCompressedUpdateHandler(nullptr, 500, 1000, &msg);
    return 0;
}
