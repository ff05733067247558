// Fuzzes the movement records: the move update reader and its skip reader
// must agree on every input, and the status record reads and writes back.

#include <cstdint>
#include <cstdlib>

#include "net/NetClient.h"
#include "objects/Objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStore read(data, uint32_t(size));
    CClientMoveUpdate update;
    read >> update;
    CDataStore skip(data, uint32_t(size));
    bool skipped = CClientMoveUpdate::Skip(&skip);
    if (skipped != !read.IsOverrun() || (skipped && skip.Tell() != read.Tell())) {
        std::abort();
    }
    CDataStore status(data, uint32_t(size));
    CMovementStatus s;
    status >> s;
    CDataStore out;
    out << s;
    return 0;
}
