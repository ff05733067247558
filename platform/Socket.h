#ifndef PLATFORM_SOCKET_H
#define PLATFORM_SOCKET_H

// The client's sockets: non-blocking IPv4 TCP over the Linux socket calls,
// poll() for readiness (no descriptor-number limit), a wake-up pipe that is
// non-blocking on both ends, and host lookup through getaddrinfo. Addresses
// and ports cross this layer in network byte order, exactly as the wire and
// the 16-byte address records carry them.
//
// Reads and writes give a byte count (0 from a read: the peer closed) or one
// of the negative results below; EINTR is retried inside the layer, and a
// send never raises SIGPIPE.

#include <cstddef>
#include <cstdint>

enum : int {
    PLATSOCK_WOULDBLOCK = -1,  // nothing could move now; try when ready
    PLATSOCK_FAILED = -2,      // the socket is broken or the call failed
};

enum : uint32_t {
    PLATPOLL_IN = 1,   // readable, or a peer close to be read
    PLATPOLL_OUT = 2,  // writable, or a connect finished
    PLATPOLL_ERR = 4,  // error or hang-up reported by the socket
};

struct PLATPOLLFD {
    int fd;
    uint32_t events;   // PLATPOLL_IN / PLATPOLL_OUT wanted
    uint32_t revents;  // what happened, PLATPOLL_ERR included
};

//                      interface
// A new non-blocking, close-on-exec TCP socket, or -1.
int PlatSocketCreateTcp();
// Starts a connect: 1 pending (poll for PLATPOLL_OUT), 0 connected at once, -1 failed.
int PlatSocketConnect(int fd, uint32_t addrNet, uint16_t portNet);
// The socket's pending error (SO_ERROR) into *error; false when it cannot be read.
bool PlatSocketPendingError(int fd, int* error);
void PlatSocketSetNoDelay(int fd);
bool PlatSocketPeerAddr(int fd, uint32_t* addrNet, uint16_t* portNet);
bool PlatSocketLocalAddr(int fd, uint32_t* addrNet, uint16_t* portNet);
long PlatSocketSend(int fd, const void* bytes, size_t count);
// Sends a header and a body as one write (one system call, no copy); the
// count written of both together.
long PlatSocketSendPair(int fd, const void* head, size_t headCount, const void* body, size_t bodyCount);
// A non-blocking, close-on-exec TCP socket bound to the address and port
// (0: any port) and listening, or -1.
int PlatSocketListenTcp(uint32_t addrNet, uint16_t portNet, int backlog);
// One pending connection of a listening socket as a non-blocking,
// close-on-exec socket, or -1 when none is pending or the accept failed.
int PlatSocketAccept(int listenFd);
long PlatSocketRecv(int fd, void* bytes, size_t count);
void PlatSocketClose(int fd);

// Waits up to timeoutMs (negative: no limit); the ready count, 0 on time-out,
// -1 on failure (the sets are then not to be read).
int PlatPoll(PLATPOLLFD* fds, uint32_t count, int timeoutMs);

// A pipe whose both ends are non-blocking and close-on-exec; false on failure.
bool PlatWakePipeCreate(int fds[2]);
// Writes one byte; a full pipe already holds a pending wake-up, so that is fine.
void PlatWakePipeSignal(int writeFd);
// Reads every pending byte.
void PlatWakePipeDrain(int readFd);
void PlatWakePipeClose(int fds[2]);

// The IPv4 addresses of a host name or dotted address, in the resolver's
// order, at most max of them; returns how many (0 when it does not resolve).
uint32_t PlatResolveIPv4(const char* host, uint32_t* addrsNet, uint32_t max);

#endif
