// Fuzzes the world frame reader and the dispatch behind it: the input is the
// server's byte stream as one read holds it; the network event queue takes
// the complete frames at its front (cut by the reader's header rule), and
// the poll dispatches them to the client connection's message handlers
// (authentication, characters, logout) as the main thread does.

#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <vector>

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

    // The input repeated into a read buffer large enough for the queue to
    // keep it: the same frames are taken, and a buffer handed back in its
    // place starts with the bytes past them (one left with the reader still
    // holds them where they were).
    if (size == 0) {
        return 0;
    }
    constexpr uint32_t kKept = 20000;
    const uint32_t held = uint32_t((kKept + size - 1) / size * size);
    uint32_t alloc = held < 65536 ? 65536 : held + 1;
    uint8_t* buffer = static_cast<uint8_t*>(QALLOC(alloc));
    for (uint32_t at = 0; at < held; at += uint32_t(size)) {
        std::memcpy(buffer + at, data, size);
    }
    pos = 0;
    while (pos < held) {
        uint32_t headerLen = 0, payload = 0;
        if (ZynFrameAt(buffer + pos, held - pos, &headerLen, &payload) != ZYNFRAME_COMPLETE) {
            break;
        }
        pos += headerLen + payload;
    }
    const std::vector<uint8_t> rest(buffer + pos, buffer + held);
    client->ForceStateForTests(NS_CONNECTED);
    const uint8_t* given = buffer;
    if (client->WCMessagesReadyInBuffer(nullptr, 0, &buffer, &alloc, held) != pos || alloc <= rest.size()) {
        std::abort();
    }
    const uint8_t* restNow = buffer == given ? buffer + pos : buffer;
    if (!rest.empty() && std::memcmp(restNow, rest.data(), rest.size()) != 0) {
        std::abort();
    }
    client->PollEventQueue();
    QFREE(buffer);
    return 0;
}
