/*
 * Wraps the Linux socket, poll, pipe and resolver calls so that callers see small result codes
 * instead of errno. A client connection goes from creation through a connect that may stay
 * pending, then a writable poll result and a check of the pending error, to sends and receives.
 * Listening and accepted sockets get the same non-blocking and close-on-exec flags as created
 * ones. The functions keep no connection state; the one object that outlives a call is a
 * per-thread array used for polling.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EINTR; }

sockaddr_in MakeAddr(uint32_t addrNet, uint16_t portNet) {
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_port = portNet;
    sin.sin_addr.s_addr = addrNet;
    return sin;
}

// Shared by the peer and local lookups. The outputs are written only on success, so a caller's
// values survive a false result, which also covers a socket that is not IPv4.
bool NameOf(int fd, bool peer, uint32_t* addrNet, uint16_t* portNet) {
    sockaddr_in sin;
    socklen_t len = sizeof sin;
    std::memset(&sin, 0, sizeof sin);
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&sin), &len)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    if (rc != 0 || sin.sin_family != AF_INET) {
        return false;
    }
    *addrNet = sin.sin_addr.s_addr;
    *portNet = sin.sin_port;
    return true;
}

}  // namespace

int PlatSocketCreateTcp() { return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

int PlatSocketConnect(int fd, uint32_t addrNet, uint16_t portNet) {
    sockaddr_in sin = MakeAddr(addrNet, portNet);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0) {
        return 0;
    }
    // An interrupted connect carries on in the background just like EINPROGRESS, so both count as
    // pending and must not be started again.
    return WouldBlock(errno) ? 1 : -1;
}

// Reading SO_ERROR also clears it, so a second call no longer sees the same error. After a pending
// connect turns writable, a value of 0 here means it succeeded.
bool PlatSocketPendingError(int fd, int* error) {
    socklen_t len = sizeof *error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len) == 0;
}

// Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
// acknowledged.
void PlatSocketSetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool PlatSocketPeerAddr(int fd, uint32_t* addrNet, uint16_t* portNet) { return NameOf(fd, true, addrNet, portNet); }

bool PlatSocketLocalAddr(int fd, uint32_t* addrNet, uint16_t* portNet) { return NameOf(fd, false, addrNet, portNet); }

long PlatSocketSend(int fd, const void* bytes, size_t count) {
    ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
    if (n >= 0) {
        return long(n);
    }
    return WouldBlock(errno) ? PLATSOCK_WOULDBLOCK : PLATSOCK_FAILED;
}

// The result can fall short of the total. With a 16-byte head and a 100-byte body, a return of 40
// means the whole head and 24 body bytes went out, and the caller must resume from there.
long PlatSocketSendPair(int fd, const void* head, size_t headCount, const void* body, size_t bodyCount) {
    iovec pieces[2];
    pieces[0].iov_base = const_cast<void*>(head);
    pieces[0].iov_len = headCount;
    pieces[1].iov_base = const_cast<void*>(body);
    pieces[1].iov_len = bodyCount;
    msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = pieces;
    message.msg_iovlen = bodyCount != 0 ? 2 : 1;
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n >= 0) {
        return long(n);
    }
    return WouldBlock(errno) ? PLATSOCK_WOULDBLOCK : PLATSOCK_FAILED;
}

int PlatSocketListenTcp(uint32_t addrNet, uint16_t portNet, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    // Lets the port be bound again while old connections on it linger in TIME_WAIT; it must be set
    // before bind.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin = MakeAddr(addrNet, portNet);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PlatSocketAccept(int listenFd) {
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both
        // flags are asked for again.
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

long PlatSocketRecv(int fd, void* bytes, size_t count) {
    for (;;) {
        ssize_t n = recv(fd, bytes, count, 0);
        if (n >= 0) {
            return long(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? PLATSOCK_WOULDBLOCK : PLATSOCK_FAILED;
    }
}

void PlatSocketClose(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

int PlatPoll(PLATPOLLFD* fds, uint32_t count, int timeoutMs) {
    // Kept per thread so that repeated polls reuse the storage and threads never share it.
    static thread_local std::vector<pollfd> set;
    set.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        set[i].fd = fds[i].fd;
        set[i].events =
            short(((fds[i].events & PLATPOLL_IN) ? POLLIN : 0) | ((fds[i].events & PLATPOLL_OUT) ? POLLOUT : 0));
        set[i].revents = 0;
    }
    int rc = poll(set.data(), nfds_t(count), timeoutMs);
    if (rc < 0) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        short r = set[i].revents;
        // An error or hang-up also reads as readable: the read reports it.
        uint32_t out = 0;
        // A bare POLLHUP becomes IN and ERR, 1 | 4 = 5, while POLLNVAL gives ERR alone because
        // there is no open descriptor to read.
        if (r & (POLLIN | POLLHUP | POLLERR)) {
            out |= PLATPOLL_IN;
        }
        if (r & POLLOUT) {
            out |= PLATPOLL_OUT;
        }
        if (r & (POLLERR | POLLHUP | POLLNVAL)) {
            out |= PLATPOLL_ERR;
        }
        fds[i].revents = out;
    }
    return rc;
}

// fds[0] becomes the read end and fds[1] the write end.
bool PlatWakePipeCreate(int fds[2]) { return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0; }

void PlatWakePipeSignal(int writeFd) {
    const unsigned char one = 1;
    ssize_t rc;
    do {
        rc = write(writeFd, &one, 1);
    } while (rc < 0 && errno == EINTR);
}

void PlatWakePipeDrain(int readFd) {
    unsigned char buf[64];
    // Ends when the empty pipe makes read fail with EAGAIN, so the read end must be non-blocking.
    // Several signals may collapse into one wake-up.
    while (read(readFd, buf, sizeof buf) > 0) {
    }
}

void PlatWakePipeClose(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            close(fds[i]);
            // Marking the entry closed makes a second call harmless and keeps a reused descriptor
            // number from being closed by mistake.
            fds[i] = -1;
        }
    }
}

uint32_t PlatResolveIPv4(const char* host, uint32_t* addrsNet, uint32_t max) {
    if (!host || !*host) {
        return 0;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) {
        return 0;
    }
    uint32_t count = 0;
    for (addrinfo* ai = list; ai && count < max; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        uint32_t addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        // Keeps the first of equal addresses: A, B, A yields A, B and a count of 2. Duplicates do
        // not use up max.
        bool seen = false;
        for (uint32_t i = 0; i < count; ++i) {
            seen = seen || addrsNet[i] == addr;
        }
        if (!seen) {
            addrsNet[count++] = addr;
        }
    }
    freeaddrinfo(list);
    return count;
}
