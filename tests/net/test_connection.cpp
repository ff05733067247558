// The connection layer on its own: what each way a link starts or ends
// reports, on which thread, exactly once; sends outside a connected link;
// a reused connection starting clean; a socket that cannot be made; a stop
// while a link is busy.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "NetTestServers.h"
#include "TestSupport.h"
#include "base/Quarn.h"
#include "math/Math.h"
#include "net/Herald.h"
#include "net/NetClient.h"

using namespace nettest;

namespace {

class Recorder : public ZynConnectionResponse {
public:
    void WCMessageReady(ZynConnection*, uint32_t, CDataStore* msg) override {
        std::lock_guard<std::mutex> g(lock);
        Bytes b(msg->Remaining());
        msg->GetArray(b.data(), uint32_t(b.size()));
        frames.push_back(b);
    }
    void WCConnected(ZynConnection*, ZynConnection*, uint32_t, const NETCONNADDR*) override { ++connected; }
    void WCCantConnect(ZynConnection*, uint32_t, const NETCONNADDR*) override { ++cantConnect; }
    void WCDisconnected(ZynConnection*, uint32_t, const NETCONNADDR*) override {
        disconnectThread = QGetCurrentThreadId();
        ++disconnected;
    }
    std::mutex lock;
    std::vector<Bytes> frames;
    std::atomic<int> connected{0}, cantConnect{0}, disconnected{0};
    std::atomic<uint32_t> disconnectThread{0};
};

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

uint32_t Loopback() {
    uint32_t a = 0;
    uint8_t b[4] = {127, 0, 0, 1};
    std::memcpy(&a, b, 4);
    return a;
}

class Connection : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZynConnection::InitOsNet(nullptr, nullptr, 1, true), 1); }
    void TearDown() override {
        if (m_conn) {
            m_conn->SetResponse(nullptr);
            m_conn->Release();
        }
        ZynConnection::DestroyOsNet();
    }
    // Connects by name `times` times to an answer of three addresses of
    // which only the one at `listening` takes connects; each must reach it.
    void ConnectsReachTheListeningAddress(uint32_t listening, int times) {
        std::atomic<int> accepted{0};
        TcpServer server([&](int fd) {
            ++accepted;
            uint8_t b;
            ReadExact(fd, &b, 1);
        });
        uint32_t refusing = Loopback();
        reinterpret_cast<uint8_t*>(&refusing)[3] = 2;  // 127.0.0.2: nothing listens there
        uint32_t addrs[] = {refusing, refusing, refusing};
        addrs[listening] = Loopback();
        for (int i = 1; i <= times; ++i) {
            m_conn->ConnectResolvedForTests(addrs, 3, server.Port());
            ASSERT_TRUE(WaitFor([&] { return m_rec.connected == i || m_rec.cantConnect != 0; }));
            EXPECT_EQ(m_rec.cantConnect, 0);
            ASSERT_TRUE(WaitFor([&] { return accepted == i; }));
        }
    }
    ZynConnection* m_conn = nullptr;
    Recorder m_rec;
};

TEST_F(Connection, EachEndIsReportedOnceFromTheWorker) {
    // The peer closes: one disconnect.
    {
        TcpServer server([](int fd) { WriteAll(fd, Frame(Bytes{1, 0, 9})); });
        m_conn = ZynConnection::Create(&m_rec, __FILE__, __LINE__);
        m_conn->Connect(Loopback(), server.Port(), -1);
        ASSERT_TRUE(WaitFor([&] { return m_rec.disconnected == 1; }));
        EXPECT_EQ(m_rec.connected, 1);
        EXPECT_EQ(m_conn->GetState(), ZYNC_CLOSED);
        EXPECT_FALSE(m_conn->HasSocket());
        std::lock_guard<std::mutex> g(m_rec.lock);
        EXPECT_EQ(m_rec.frames, std::vector<Bytes>{(Bytes{1, 0, 9})});
    }
    // A refused connect: one cannot-connect, no disconnect; then Send refuses.
    TcpServer gone([](int) {});
    uint16_t port = gone.Port();
    gone.Stop();
    m_conn->Connect(Loopback(), port, -1);
    ASSERT_TRUE(WaitFor([&] { return m_rec.cantConnect == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_rec.disconnected, 1);
    CDataStore msg;
    msg.Put(uint32_t(1));
    msg.Finalize();
    EXPECT_EQ(m_conn->Send(&msg, 0), 2);
    // An unknown host: cannot-connect, never a connect to 0.0.0.0.
    m_conn->Connect("no-such-host.invalid", 80, -1);
    ASSERT_TRUE(WaitFor([&] { return m_rec.cantConnect == 2; }));
    EXPECT_EQ(m_conn->GetState(), ZYNC_CONNECT_FAILED);
    // Our own disconnect: reported by the worker, not the caller.
    TcpServer quiet([](int fd) {
        uint8_t b;
        ReadExact(fd, &b, 1);
    });
    m_conn->Connect(Loopback(), quiet.Port(), -1);
    ASSERT_TRUE(WaitFor([&] { return m_conn->GetState() == ZYNC_CONNECTED; }));
    m_conn->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return m_rec.disconnected == 2; }));
    EXPECT_NE(m_rec.disconnectThread.load(), QGetCurrentThreadId());
}

TEST_F(Connection, ReusedConnectionStartsClean) {
    // The first server sends half a frame and stays; the connection is then
    // pointed at a second one, which sends a whole frame.
    std::atomic<bool> sent{false};
    TcpServer half([&](int fd) {
        WriteAll(fd, Bytes{0x00, 0x10, 1, 2, 3});
        sent = true;
        uint8_t b;
        ReadExact(fd, &b, 1);
    });
    m_conn = ZynConnection::Create(&m_rec, __FILE__, __LINE__);
    m_conn->Connect(Loopback(), half.Port(), -1);
    ASSERT_TRUE(WaitFor([&] { return sent && m_conn->ReadBytes() == 5; }));
    TcpServer whole([](int fd) {
        WriteAll(fd, Frame(Bytes{7, 0, 1}));
        uint8_t b;
        ReadExact(fd, &b, 1);
    });
    m_conn->Connect(Loopback(), whole.Port(), -1);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(m_rec.lock);
        return !m_rec.frames.empty();
    }));
    {
        std::lock_guard<std::mutex> g(m_rec.lock);
        EXPECT_EQ(m_rec.frames, std::vector<Bytes>{(Bytes{7, 0, 1})});
    }
    // The reader lets go of the frame's bytes once the callback that took
    // them has returned, which may be just after the frame is seen.
    EXPECT_TRUE(WaitFor([&] { return m_conn->ReadBytes() == 0; }));
}

// Every frame leaves in one write, header and payload together, whatever
// its size: over a socket that keeps each write a record of its own, each
// record is one whole frame.
TEST_F(Connection, EachFrameGoesOutInOneWrite) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
    int big = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    m_conn = ZynConnection::CreateOnSocketForTests(&m_rec, ZYNC_TYPE_MESSAGE, fds[0]);
    Bytes record(200000);
    for (uint32_t size : {4u, 4097u, 32767u, 32768u, 99999u, 100000u, 150000u}) {
        SCOPED_TRACE(size);
        Bytes payload(size);
        for (uint32_t i = 0; i < size; ++i) {
            payload[i] = uint8_t(i * 7);
        }
        CDataStore msg;
        msg.PutArray(payload.data(), size);
        msg.Finalize();
        ASSERT_EQ(m_conn->Send(&msg, 0), 0);
        ssize_t n = recv(fds[1], record.data(), record.size(), 0);
        Bytes want = Frame(payload);
        ASSERT_EQ(n, ssize_t(want.size()));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), record.begin()));
    }
    close(fds[1]);
}

// A connect by name takes the first address of the answer: here the second
// one refuses, and every connect reaches the server all the same.
TEST_F(Connection, ConnectByNameTakesTheFirstAddress) {
    m_conn = ZynConnection::Create(&m_rec, __FILE__, __LINE__);
    ConnectsReachTheListeningAddress(0, 8);
}

// The login link picks the address by one draw of a seeded generator: with a
// fixed seed whose draw gives index 2, every connect reaches the third address.
TEST_F(Connection, TheLoginLinksChoiceOfAddressFollowsItsSeed) {
    uint32_t seed = 0;
    for (uint32_t index = 0; index != 2;) {
        NVeltrax::CRndSeed draw(++seed);
        index = NVeltrax::CRandom::uint32_(draw) % 3;
    }
    Herald::ClientLink::SetAddressSeedForTests(seed);
    EXPECT_EQ(Herald::ClientLink::ChooseAddress(3), 2u);
    m_conn = ZynConnection::Create(&m_rec, __FILE__, __LINE__);
    m_conn->SetAddressChoice(Herald::ClientLink::ChooseAddress);
    ConnectsReachTheListeningAddress(2, 3);
    Herald::ClientLink::SetAddressSeedForTests(0);
}

// The listening road: a listening connection accepts each peer as a new
// connected link reported to its owner, which then talks on it both ways.
TEST_F(Connection, AListenerAcceptsLinksThatCarryFrames) {
    struct Acceptor : Recorder {
        void WCConnected(ZynConnection* listener, ZynConnection* conn, uint32_t, const NETCONNADDR*) override {
            std::lock_guard<std::mutex> g(lock);
            if (conn != nullptr && listener != nullptr) {
                links.push_back(conn);
            }
        }
        std::vector<ZynConnection*> links;
    } acceptor;
    m_conn = ZynConnection::Create(&acceptor, __FILE__, __LINE__);
    ASSERT_EQ(m_conn->Listen(Loopback(), 0), 1);
    EXPECT_EQ(m_conn->GetState(), ZYNC_LISTENING);
    uint16_t port = m_conn->ListenPort();
    ASSERT_NE(port, 0);

    std::vector<int> peers;
    for (int i = 0; i < 2; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = Loopback();
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
        peers.push_back(fd);
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(acceptor.lock);
        return acceptor.links.size() == 2;
    }));
    ZynConnection* link = acceptor.links[0];
    EXPECT_EQ(link->GetState(), ZYNC_CONNECTED);
    EXPECT_EQ(link->GetType(), ZYNC_TYPE_MESSAGE);
    // In on either link, out on the first.
    ASSERT_TRUE(WriteAll(peers[1], Frame(Bytes{5, 0, 1})));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(acceptor.lock);
        return acceptor.frames.size() == 1;
    }));
    EXPECT_EQ(acceptor.frames[0], (Bytes{5, 0, 1}));
    CDataStore msg;
    msg.Put(uint16_t(9));
    msg.Finalize();
    EXPECT_EQ(link->Send(&msg, 0), 0);
    timeval limit = {30, 0};  // only ends a test that would hang
    setsockopt(peers[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    uint8_t frame[4];
    ASSERT_TRUE(ReadExact(peers[0], frame, 4));
    EXPECT_EQ(Bytes(frame, frame + 4), Frame(Bytes{9, 0}));
    for (ZynConnection* c : acceptor.links) {
        c->SetResponse(nullptr);
        c->Release();
    }
    for (int fd : peers) {
        close(fd);
    }
}

TEST(ConnectionLimits, SocketThatCannotBeMadeIsACantConnect) {
    testsupport::ChildRun run = testsupport::RunInChild([] {
        ZynConnection::InitOsNet(nullptr, nullptr, 1, true);
        // In the sanitizer build the worker's first call on a recorder has
        // the recorder's type checked, and that check needs descriptors of
        // its own: a refused connection makes the first call while there
        // are descriptors to spare.
        {
            TcpServer gone([](int) {});
            const uint16_t port = gone.Port();
            gone.Stop();
            Recorder first;
            ZynConnection* refused = ZynConnection::Create(&first, __FILE__, __LINE__);
            refused->Connect(Loopback(), port, -1);
            const bool firstReported = WaitFor([&] { return first.cantConnect == 1; });
            refused->SetResponse(nullptr);
            refused->Release();
            if (!firstReported) {
                _exit(4);
            }
        }
        Recorder rec;
        TcpServer server([](int) {});  // a connect would succeed
        // No descriptor left for a socket.
        std::vector<int> fds;
        rlimit lim = {64, 64};
        setrlimit(RLIMIT_NOFILE, &lim);
        for (;;) {
            int fd = dup(0);
            if (fd < 0) {
                break;
            }
            fds.push_back(fd);
        }
        ZynConnection* conn = ZynConnection::Create(&rec, __FILE__, __LINE__);
        conn->Connect(Loopback(), server.Port(), -1);  // the socket is made here, or not
        for (int fd : fds) {
            close(fd);
        }
        bool reported = WaitFor([&] { return rec.cantConnect == 1; }) && conn->GetState() == ZYNC_CONNECT_FAILED &&
                        rec.connected == 0;
        conn->SetResponse(nullptr);
        conn->Release();
        ZynConnection::DestroyOsNet();
        _exit(reported && conn ? 0 : 3);
    });
    EXPECT_TRUE(testsupport::ExitedWith(run.status, 0)) << run.output;
}

// The layer stopped while a link is busy, again and again: no thread still
// uses the layer's objects when they are freed, and a connection handed to
// the worker just before the stop is given back (ASan sees either fault).
TEST(ConnectionLimits, StopsCleanlyWhileALinkIsBusy) {
    TcpServer chatty([](int fd) {
        Bytes f = Frame(Bytes(32, 1));
        for (int i = 0; i < 4000 && WriteAll(fd, f); ++i) {
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(ZynConnection::InitOsNet(nullptr, nullptr, 1, true), 1);
        Recorder rec;
        ZynConnection* conn = ZynConnection::Create(&rec, __FILE__, __LINE__);
        conn->Connect(Loopback(), chatty.Port(), -1);
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> g(rec.lock);
            return !rec.frames.empty();
        }));
        ZynConnection::DestroyOsNet();
        EXPECT_FALSE(ZynConnection::IsOsNetRunning());
        conn->SetResponse(nullptr);
        conn->Release();
    }
}

// Addresses as the login screens show them, and the lookup's one callback.
TEST(NetAddr, TextAddressAndLookups) {
    NETADDR addr;
    std::memset(&addr, 0xEE, sizeof addr);
    const uint8_t octets[4] = {10, 1, 2, 203};
    uint32_t net = 0;
    std::memcpy(&net, octets, 4);
    OsNetAddrMake(net, OsNetPortToNet(8085), &addr);
    char text[32];
    EXPECT_STREQ(OsNetAddrToStr(&addr, text, sizeof text), "10.1.2.203:8085");
    EXPECT_EQ(addr.bytes[0], 0xEE);  // the length byte is left as it was
    EXPECT_EQ(OsNetAddrGetAddress(&addr, nullptr), net);
    uint16_t port = 0;
    EXPECT_EQ(OsNetAddrGetAddress(&addr, &port), net);
    EXPECT_EQ(port, OsNetPortToNet(8085));

    struct Seen {
        int calls = 0;
        std::vector<NETADDR> addrs;
        bool nullArray = false;
    };
    auto record = [](const NETADDR* addrs, uint32_t count, void* param) {
        Seen* seen = static_cast<Seen*>(param);
        ++seen->calls;
        seen->nullArray = addrs == nullptr;
        seen->addrs.assign(addrs, addrs + count);
    };
    Seen none;
    EXPECT_EQ(OsNetGetHostAddrs("no-such-host.invalid", 3724, record, &none), 1);
    EXPECT_EQ(none.calls, 1);
    EXPECT_TRUE(none.nullArray);
    EXPECT_TRUE(none.addrs.empty());
    Seen one;
    EXPECT_EQ(OsNetGetHostAddrs("127.0.0.1", 3724, record, &one), 1);
    EXPECT_EQ(one.calls, 1);
    ASSERT_EQ(one.addrs.size(), 1u);
    EXPECT_STREQ(OsNetAddrToStr(&one.addrs[0], text, sizeof text), "127.0.0.1:3724");
    EXPECT_EQ(one.addrs[0].bytes[1], 2);  // the IPv4 family
    for (int i = 8; i < 16; ++i) {
        EXPECT_EQ(one.addrs[0].bytes[i], 0) << i;
    }
}

}  // namespace
