// Fuzzes the debug tools' world-server answers: the input is a run of
// steps, each a row (one byte), a length (two bytes) and that many body
// bytes. Even rows hand the body to the lookup results (message 3), odd
// rows to the AI state lines (message 47), as the connection does after
// the message's id. Neither may read past the body nor end the client.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/Client.h"
#include "app/ClientGame.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        ConsoleSetOutput([](const char*, COLOR_T) {});
        std::atexit(QRegDestroy);  // the debug output's switch reads the registry once
        return true;
    }();
    (void)once;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t row = data[at];
        size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
        at += 3;
        if (length > size - at) {
            length = size - at;
        }
        // The body alone, in a block of its own, so a read past it is seen.
        std::vector<uint8_t> body(data + at, data + at + length);
        CDataStore msg(body.data(), uint32_t(body.size()));
        const int handled = (row & 1) == 0 ? LookupResultsHandler(nullptr, 3, 0, &msg)
                                           : DebugAIStateHandler(nullptr, 47, 0, &msg);
        if (handled != 1 || msg.Tell() > body.size() + 1) {
            std::abort();
        }
        at += length;
    }
    return 0;
}
