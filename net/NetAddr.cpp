/*
 * Reads and prints 16-byte IPv4 address records and turns a host name into a list of them. A
 * lookup runs from PlatResolveIPv4 through OsNetAddrMake, which is given a port already put in
 * network order, to the caller's callback. Multi-byte fields move by single bytes or memcpy, so
 * the record needs no alignment.
 */
#include "net/NetAddr.h"

#include <cstring>

#include "base/Quarn.h"
#include "platform/Platform.h"

namespace {
constexpr uint32_t kMaxHostAddrs = 32;
}

uint16_t OsNetPortToNet(uint16_t port) {
    // Port 0x1234 is stored as bytes 12 34 whatever the host's own byte order.
    uint8_t b[2] = {uint8_t(port >> 8), uint8_t(port)};
    uint16_t v;
    std::memcpy(&v, b, 2);
    return v;
}

uint16_t OsNetPortFromNet(uint16_t portNet) {
    uint8_t b[2];
    std::memcpy(b, &portNet, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

char* OsNetAddrToStr(const NETADDR* addr, char* buffer, uint32_t size) {
    const uint8_t* b = addr->bytes;
    unsigned port = unsigned(b[2]) << 8 | b[3];
    QStrPrintf(buffer, size, "%d.%d.%d.%d:%u", b[4], b[5], b[6], b[7], port);
    return buffer;
}

uint32_t OsNetAddrGetAddress(const NETADDR* addr, uint16_t* portNet) {
    uint32_t a;
    std::memcpy(&a, addr->bytes + 4, 4);
    if (portNet) {
        std::memcpy(portNet, addr->bytes + 2, 2);
    }
    return a;
}

int OsNetGetHostAddrs(const char* host, uint16_t port, OSNETHOSTCALLBACK callback, void* param) {
    uint32_t found[kMaxHostAddrs];
    uint32_t count = PlatResolveIPv4(host, found, kMaxHostAddrs);
    if (count == 0) {
        callback(nullptr, 0, param);
        return 1;
    }
    // These records live on the stack, so the callback's pointer is valid only until it returns.
    NETADDR addrs[kMaxHostAddrs];
    std::memset(addrs, 0, sizeof addrs);
    for (uint32_t i = 0; i < count; ++i) {
        OsNetAddrMake(found[i], OsNetPortToNet(port), &addrs[i]);
    }
    callback(addrs, count, param);
    return 1;
}

int OsNetInitialize(unsigned long, unsigned long) { return 1; }

int OsNetDestroy(unsigned long) { return 0; }
