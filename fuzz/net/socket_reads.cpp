// Fuzzes the connection's receive loop over a socket: byte 0 picks the link
// type (framed or raw) and whether the owner keeps each read buffer whole,
// handing back one of a size the byte also picks, and byte 1 the size of the
// pieces the peer writes;
// the rest is what the peer sends before it closes. A framed link must hand
// over exactly the complete frames of the stream, in order, however the
// bytes were cut; a raw link exactly the bytes; either reports the close.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/NetClient.h"

namespace {

class Collector : public ZynConnectionResponse {
public:
    // Takes the frames as the default does; a keeping owner then gives a
    // buffer of its own in exchange, `spare` bytes larger than the rest.
    uint32_t WCMessagesReadyInBuffer(ZynConnection* conn, uint32_t time, uint8_t** buffer, uint32_t* alloc,
                                     uint32_t held) override {
        uint32_t taken = WCMessagesReady(conn, time, *buffer, held);
        if (keep) {
            uint32_t rest = held - taken;
            uint8_t* next = static_cast<uint8_t*>(QALLOC(rest + spare));
            std::memcpy(next, *buffer + taken, rest);
            QFREE(*buffer);
            *buffer = next;
            *alloc = rest + spare;
        }
        return taken;
    }
    void WCMessageReady(ZynConnection*, uint32_t, CDataStore* msg) override {
        uint32_t n = msg->Remaining();
        const void* bytes = nullptr;
        msg->GetDataInSitu(bytes, n);
        frames.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    }
    void WCConnected(ZynConnection*, ZynConnection*, uint32_t, const NETCONNADDR*) override {}
    void WCCantConnect(ZynConnection*, uint32_t, const NETCONNADDR*) override {}
    void WCDisconnected(ZynConnection*, uint32_t, const NETCONNADDR*) override { ++closes; }
    void WCDataReady(ZynConnection*, uint32_t, const uint8_t* bytes, uint32_t count) override {
        raw.insert(raw.end(), bytes, bytes + count);
    }

    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> raw;
    int closes = 0;
    bool keep = false;
    uint32_t spare = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) {
        return 0;
    }
    bool framed = (data[0] & 1) == 0;
    size_t piece = size_t(data[1]) * 61 + 1;
    const uint8_t* stream = data + 2;
    size_t length = size - 2;
    if (length > piece * 512) {
        length = piece * 512;  // at most 512 writes an input
    }

    Collector collector;
    collector.keep = (data[0] & 2) != 0;
    collector.spare = uint32_t(data[0] >> 2) * 97 + 1;
    ZynConnection* conn =
        ZynConnection::CreateOnSocketForTests(&collector, framed ? ZYNC_TYPE_MESSAGE : ZYNC_TYPE_STREAM, fds[0]);
    size_t sent = 0;
    while (sent < length) {
        size_t n = length - sent < piece ? length - sent : piece;
        ssize_t w = write(fds[1], stream + sent, n);
        if (w > 0) {
            sent += size_t(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            std::abort();
        }
        conn->ReadForTests();
    }
    close(fds[1]);
    conn->ReadForTests();
    if (collector.closes != 1 || conn->HasSocket()) {
        std::abort();
    }

    if (framed) {
        size_t pos = 0, count = 0;
        uint32_t headerLen = 0, payload = 0;
        while (ZynFrameAt(stream + pos, uint32_t(length - pos), &headerLen, &payload) == ZYNFRAME_COMPLETE) {
            if (count >= collector.frames.size() || collector.frames[count].size() != payload ||
                (payload && std::memcmp(collector.frames[count].data(), stream + pos + headerLen, payload) != 0)) {
                std::abort();
            }
            pos += headerLen + payload;
            ++count;
        }
        if (count != collector.frames.size()) {
            std::abort();
        }
    } else if (collector.raw.size() != length || (length && std::memcmp(collector.raw.data(), stream, length) != 0)) {
        std::abort();
    }
    conn->SetResponse(nullptr);
    conn->Release();
    return 0;
}
