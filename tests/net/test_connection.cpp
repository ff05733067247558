// The connection layer on its own: what each way a link starts or ends
// reports, on which thread, exactly once; sends outside a connected link;
// a reused connection starting clean; a socket that cannot be made; a stop
// while a link is busy.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "NetTestServers.h"
#include "TestSupport.h"
#include "base/Quarn.h"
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
    void WCConnected(ZynConnection*, ZynConnection*, uint32_t, const NETCONNADDR*) override {
        ++connected;
    }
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
        if (done()) return true;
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
    TcpServer quiet([](int fd) { uint8_t b; ReadExact(fd, &b, 1); });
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
    std::lock_guard<std::mutex> g(m_rec.lock);
    EXPECT_EQ(m_rec.frames, std::vector<Bytes>{(Bytes{7, 0, 1})});
    EXPECT_EQ(m_conn->ReadBytes(), 0);
}

TEST(ConnectionLimits, SocketThatCannotBeMadeIsACantConnect) {
    testsupport::ChildRun run = testsupport::RunInChild([] {
        ZynConnection::InitOsNet(nullptr, nullptr, 1, true);
        Recorder rec;
        TcpServer server([](int) {});  // a connect would succeed
        // No descriptor left for a socket.
        std::vector<int> fds;
        rlimit lim = {64, 64};
        setrlimit(RLIMIT_NOFILE, &lim);
        for (;;) {
            int fd = dup(0);
            if (fd < 0) break;
            fds.push_back(fd);
        }
        ZynConnection* conn = ZynConnection::Create(&rec, __FILE__, __LINE__);
        conn->Connect(Loopback(), server.Port(), -1);  // the socket is made here, or not
        for (int fd : fds) close(fd);
        bool reported = WaitFor([&] { return rec.cantConnect == 1; }) &&
                        conn->GetState() == ZYNC_CONNECT_FAILED && rec.connected == 0;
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

}  // namespace
