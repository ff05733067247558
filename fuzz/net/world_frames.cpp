// Fuzzes the world frame reader and the dispatch behind it: the input is the
// server's byte stream as one read holds it; the network event queue takes
// the complete frames at its front (cut by the reader's header rule), and
// the poll dispatches them to the client connection's message handlers
// (authentication, characters, logout) as the main thread does.

#include <cstdint>

#include <cstdlib>

#include "fuzz/net/FuzzClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClientConnection* client = FuzzClientConnection();
    // The queue gets every byte held, as after a read, and must take exactly
    // the complete frames at the front.
    uint32_t pos = 0;
    while (pos < size) {
        uint32_t headerLen = 0, payload = 0;
        if (ZynFrameAt(data + pos, uint32_t(size - pos), &headerLen, &payload) != ZYNFRAME_COMPLETE) {
            break;
        }
        pos += headerLen + payload;
    }
    client->ForceStateForTests(NS_CONNECTED);
    if (client->WCMessagesReady(nullptr, 0, data, uint32_t(size)) != pos) {
        std::abort();
    }
    client->PollEventQueue();
    return 0;
}
