// The receive path: 100,000 small framed messages (a 2-byte header, a 16-bit
// id and 4 bytes) from a loopback server through the connection layer, the
// event queue and the dispatch to their handler on the calling thread,
// against a plain blocking recv loop reading the same bytes from the same
// kind of server, finding the same frames and calling the same kind of
// handler through a table by id, with a bounded reader that must be read to
// its end. Each side has a server thread of its own (see Turns). Both wait
// alike for bytes to come: the reference blocked in recv, ours on the wake
// the network thread gives as it queues messages.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "net/NetClient.h"

namespace {

constexpr uint32_t kMessages = 100000;
constexpr uint16_t kId = 100;
constexpr uint32_t kGoBytes = 6;

std::vector<uint8_t> Stream() {
    std::vector<uint8_t> b;
    b.reserve(kMessages * 8);
    for (uint32_t i = 0; i < kMessages; ++i) {
        uint8_t f[8] = {0, 6, uint8_t(kId), uint8_t(kId >> 8), uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 0};
        b.insert(b.end(), f, f + 8);
    }
    return b;
}

// A listening socket on 127.0.0.1 with an ephemeral port, which lands in `port`.
int ListenLoopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    listen(fd, 4);
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    port = ntohs(sin.sin_port);
    return fd;
}

// Serves one client: each go message it receives (kGoBytes bytes: a framed
// 4-byte message) asks for the whole stream once, so that every iteration of
// either side reads exactly the bytes of one stream.
class StreamServer {
public:
    StreamServer() : m_stream(Stream()) {
        m_listen = ListenLoopback(m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamServer() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_client >= 0) {
            shutdown(m_client, SHUT_RDWR);
        }
        m_thread.join();
        if (m_client >= 0) {
            close(m_client);
        }
    }
    uint16_t Port() const { return m_port; }
    size_t Bytes() const { return m_stream.size(); }

private:
    void Run() {
        for (;;) {
            pollfd p = {m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                if (m_stop) {
                    return;
                }
                continue;
            }
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_client = fd;
            uint8_t buf[64];
            uint32_t pending = 0;
            for (;;) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                pending += uint32_t(n);
                for (; pending >= kGoBytes; pending -= kGoBytes) {
                    size_t off = 0;
                    while (off < m_stream.size()) {
                        ssize_t w = send(fd, m_stream.data() + off, m_stream.size() - off, MSG_NOSIGNAL);
                        if (w <= 0) {
                            return;
                        }
                        off += size_t(w);
                    }
                }
            }
        }
    }

    std::vector<uint8_t> m_stream;
    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

uint32_t s_handled = 0;

int Handler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t v = 0;
    msg->Get(v);
    ++s_handled;
    return 1;
}

// A world client connected to a server that first acts as its own redirect.
class RedirectingServer {
public:
    explicit RedirectingServer(uint16_t worldPort) : m_text("127.0.0.1:" + std::to_string(worldPort)) {
        m_listen = ListenLoopback(m_port);
        m_thread = std::thread([this] {
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd >= 0) {
                send(fd, m_text.data(), m_text.size(), MSG_NOSIGNAL);
                close(fd);
            }
        });
    }
    ~RedirectingServer() {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    std::string m_text;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// Our side: a world client connected through its redirect to a server of
// its own, reading one stream per pass.
class OurSide {
public:
    OurSide() : m_redirect(m_server.Port()) {
        m_client.Initialize();
        m_client.SetMessageHandler(kId, Handler, nullptr);
        m_client.Connect(("127.0.0.1:" + std::to_string(m_redirect.Port())).c_str());
        while (m_client.GetNetState() != NS_CONNECTED) {
            m_client.PollEventQueue();
            OsSleep(1);
        }
    }
    ~OurSide() { m_client.Destroy(); }

    void Pass() {
        s_handled = 0;
        CDataStoreCache<16> go;
        go.Put(uint32_t(1));
        go.Finalize();
        m_client.Send(&go);
        while (s_handled < kMessages) {
            uint32_t before = s_handled;
            m_client.PollEventQueue();
            // A poll that found nothing waits for the network thread to
            // queue more, as the reference's recv blocks for more bytes:
            // spinning would charge this side a core's time while it waits.
            if (s_handled == before) {
                NetWaitEventsQueued(100);
            }
        }
    }

private:
    StreamServer m_server;
    RedirectingServer m_redirect;
    NetClient m_client;
};

// The reference's reader: the bytes of one message, read in order, with
// reads past the end refused.
struct PlainReader {
    const uint8_t* at;
    const uint8_t* end;
    bool overrun = false;
    bool Get(uint32_t& v) {
        if (end - at < 4) {
            overrun = true;
            return false;
        }
        std::memcpy(&v, at, 4);
        at += 4;
        return true;
    }
};
using PlainHandler = int (*)(void* param, uint32_t id, PlainReader& reader);

uint32_t s_plainHandled = 0;

int PlainHandle(void*, uint32_t, PlainReader& reader) {
    uint32_t v = 0;
    reader.Get(v);
    ++s_plainHandled;
    return 1;
}

// Calls the handler of each complete frame at the front of bytes; returns
// the bytes those frames span.
size_t PlainDispatch(const uint8_t* bytes, size_t held, PlainHandler const* handlers, void* const* params,
                     uint32_t handlerCount, uint32_t& unread) {
    size_t pos = 0;
    while (held - pos >= 2) {
        const uint8_t* f = bytes + pos;
        size_t header = (f[0] & 0x80) ? 3 : 2;
        if (held - pos < header) {
            break;
        }
        size_t length =
            header == 3 ? (size_t(f[0] & 0x7F) << 16 | size_t(f[1]) << 8 | f[2]) : (size_t(f[0] & 0x7F) << 8 | f[1]);
        if (held - pos - header < length) {
            break;
        }
        const uint8_t* payload = f + header;
        pos += header + length;
        if (length < 2) {
            continue;
        }
        uint32_t id = uint32_t(payload[0]) | uint32_t(payload[1]) << 8;
        if (id >= handlerCount || handlers[id] == nullptr) {
            continue;
        }
        PlainReader reader{payload + 2, payload + length};
        handlers[id](params[id], id, reader);
        if (reader.overrun || reader.at != reader.end) {
            ++unread;
        }
    }
    return pos;
}

// The reference: a plain blocking socket on a server of its own, reading
// one stream per pass.
class ReferenceSide {
public:
    ReferenceSide() : m_buf(65536), m_handlers(NUM_MSG_TYPES, nullptr), m_params(NUM_MSG_TYPES, nullptr) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sin.sin_port = htons(m_server.Port());
        connect(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A handler table of the client's size, filled at run time.
        m_handlers[kId] = PlainHandle;
        benchmark::DoNotOptimize(m_handlers.data());
    }
    ~ReferenceSide() {
        benchmark::DoNotOptimize(m_unread);
        close(m_fd);
    }

    // False when the stream lost messages.
    bool Pass() {
        s_plainHandled = 0;
        uint8_t go[kGoBytes] = {0, 4, 1, 0, 0, 0};
        send(m_fd, go, sizeof go, MSG_NOSIGNAL);
        size_t held = 0;
        while (s_plainHandled < kMessages) {
            ssize_t n = recv(m_fd, m_buf.data() + held, m_buf.size() - held, 0);
            if (n <= 0) {
                break;
            }
            held += size_t(n);
            size_t used = PlainDispatch(m_buf.data(), held, m_handlers.data(), m_params.data(),
                                        uint32_t(m_handlers.size()), m_unread);
            std::memmove(m_buf.data(), m_buf.data() + used, held - used);
            held -= used;
        }
        return s_plainHandled == kMessages;
    }

private:
    StreamServer m_server;
    int m_fd = -1;
    std::vector<uint8_t> m_buf;
    std::vector<PlainHandler> m_handlers;
    std::vector<void*> m_params;
    uint32_t m_unread = 0;
};

// A pass of either side is about a millisecond, and a loaded machine moved
// whole runs of one side by half: both sides stay connected side by side
// and take turns a pass at a time, which goes first alternating, each pass
// timed on the process's CPU (every thread of it: our side's reading thread
// works for it, and counts); the ratio is the median over the turns.
constexpr int kTurns = 500;

void Turns(benchmark::State& state) {
    OurSide ours;
    ReferenceSide reference;
    // Untimed: both connections' first streams.
    ours.Pass();
    if (!reference.Pass()) {
        state.SkipWithError("the reference lost messages");
        return;
    }
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < kTurns; ++step, ++turn) {
            const double ratio = ClientBenchTurn(turn, BenchClock::ProcessCpu, [&](int side) {
                if (side == 0) {
                    ours.Pass();
                    return true;
                }
                return reference.Pass();
            });
            if (ratio < 0.0) {
                state.SkipWithError("the reference lost messages");
                return;
            }
            if (ratio > 0.0) {
                ratios.push_back(ratio);
            }
        }
    }
    ClientBenchReport("net/receive_100k", ClientBenchMedian(ratios), 2.0);
}

BENCHMARK(Turns)->Name("net/receive_100k/turns")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

