#ifndef NET_NETADDR_H
#define NET_NETADDR_H

// IPv4 address records and host lookup. NETADDR keeps the 16-byte BSD socket
// address layout that the protocol code was written against (length byte,
// family byte, port and address in network order, 8 zero bytes); it is
// converted field by field to and from the host's socket addresses, never
// cast.

#include <cstdint>

#include "base/Quarn.h"  // NETADDR and OsNetAddrMake

// NETADDR bytes: 0 length (untouched), 1 family 2, 2-3 port and 4-7 address in
// network order, 8-15 zero.

// The peer's address, then the local one.
struct NETCONNADDR {
    NETADDR peer;
    NETADDR self;
};
static_assert(sizeof(NETCONNADDR) == 32);

// Receives the addresses of a lookup (null and 0 when there are none); it
// must copy what it keeps.
using OSNETHOSTCALLBACK = void (*)(const NETADDR* addrs, uint32_t count, void* param);

//                      interface
// "%d.%d.%d.%d:%u", octets in wire order and the port in host order.
char* OsNetAddrToStr(const NETADDR* addr, char* buffer, uint32_t size);
// The address as a 32-bit value in network order (first octet in the lowest
// byte); the port, also in network order, through the optional pointer.
uint32_t OsNetAddrGetAddress(const NETADDR* addr, uint16_t* portNet);
// Looks the host up on the calling thread and calls back exactly once with
// its IPv4 addresses (port in host order); returns 1.
int OsNetGetHostAddrs(const char* host, uint16_t port, OSNETHOSTCALLBACK callback, void* param);
// The operating-system layer's start and stop; it keeps no threads of its own.
int OsNetInitialize(unsigned long, unsigned long);
int OsNetDestroy(unsigned long);

// Converts between host and network order for 16-bit ports.
uint16_t OsNetPortToNet(uint16_t port);
uint16_t OsNetPortFromNet(uint16_t portNet);

#endif
