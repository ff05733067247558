// The world link: frame headers both ways, a server that writes one byte at
// a time, large frames, the dispatch rules, the keep-alive ping and every way
// a connect can fail.

#include "NetFixture.h"
#include "NetTestServers.h"

using namespace nettest;

namespace {

std::atomic<uint32_t> s_now{0xFFFFF000u};  // just below the wrap
uint32_t FakeClock() { return s_now.load(); }

struct Seen {
    std::vector<std::pair<uint32_t, Bytes>> messages;
    uint32_t readBytes = ~0u;  // how much the handler reads; ~0: all
};

int Record(void* param, uint32_t id, uint32_t, CDataStore* msg) {
    Seen* seen = static_cast<Seen*>(param);
    uint32_t n = seen->readBytes == ~0u ? msg->Remaining() : seen->readBytes;
    Bytes b(n);
    msg->GetArray(b.data(), n);
    seen->messages.push_back({id, b});
    return 1;
}

class World : public NetFixture {
protected:
    void TearDown() override {
        m_client.Destroy();
        NetSetClock(nullptr);
        NetFixture::TearDown();
    }
    // Connects through a redirect to the world server; true once connected.
    bool ConnectTo(WorldServer& world, const std::function<void()>& handlers = {}) {
        m_redirect = std::make_unique<RedirectServer>("127.0.0.1:" + std::to_string(world.Port()));
        EXPECT_EQ(m_client.Initialize(), 1);
        if (handlers) {
            handlers();
        }
        m_client.Connect(("127.0.0.1:" + std::to_string(m_redirect->Port())).c_str());
        return PumpClient([this] { return m_client.GetNetState() == NS_CONNECTED; });
    }
    bool PumpClient(const std::function<bool()>& done, int ms = 5000) {
        return Pump(
            [&] {
                m_client.PollEventQueue();
                return done();
            },
            ms);
    }

    NetClient m_client;
    std::unique_ptr<RedirectServer> m_redirect;
};

TEST_F(World, FrameHeadersOfWhatTheClientSends) {
    WorldServer world(WorldServerConfig{});
    ASSERT_TRUE(ConnectTo(world));
    struct Case {
        uint32_t payload;
        Bytes header;
    };
    const Case cases[] = {
        {300, {0x01, 0x2C}},
        {32767, {0x7F, 0xFF}},
        {32768, {0x80, 0x80, 0x00}},
        {40000, {0x80, 0x9C, 0x40}},
    };
    for (const Case& c : cases) {
        CDataStore msg;
        msg.Put(uint32_t(9));
        Bytes fill(c.payload - 4, 0x61);
        msg.PutArray(fill.data(), uint32_t(fill.size()));
        msg.Finalize();
        m_client.Send(&msg);
    }
    ASSERT_TRUE(PumpClient([&] {
        std::lock_guard<std::mutex> g(world.State().lock);
        // A frame's header is noted before its payload is read.
        return world.State().headers.size() == 4 && world.State().received.size() == 4;
    }));
    std::lock_guard<std::mutex> g(world.State().lock);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(world.State().headers[i], cases[i].header) << cases[i].payload;
        EXPECT_EQ(world.State().received[i].size(), cases[i].payload);
    }
}

TEST_F(World, OneByteAtATimeAndLargeFramesArriveWhole) {
    WorldServerConfig wc;
    wc.oneByteAtATime = true;
    Bytes big(40000, 0x42);
    big[0] = 0x21;  // id 33
    big[1] = 0x00;
    wc.onConnect = {Frame(ServerMsg(7, Bytes{1, 2, 3})), Frame(big), Frame(ServerMsg(8))};
    WorldServer world(wc);
    Seen seen;
    ASSERT_TRUE(ConnectTo(world, [&] {
        for (uint32_t id : {7u, 8u, 33u}) {
            m_client.SetMessageHandler(id, Record, &seen);
        }
    }));
    ASSERT_TRUE(PumpClient([&] { return seen.messages.size() == 3; }, 30000));
    EXPECT_EQ(seen.messages[0], (std::pair<uint32_t, Bytes>{7, Bytes{1, 2, 3}}));
    EXPECT_EQ(seen.messages[1].first, 33u);
    EXPECT_EQ(seen.messages[1].second, Bytes(39998, 0x42));
    EXPECT_EQ(seen.messages[2], (std::pair<uint32_t, Bytes>{8, Bytes{}}));
}

TEST_F(World, DispatchRules) {
    WorldServerConfig wc;
    wc.onConnect = {Frame(ServerMsg(11, Bytes{1, 2, 3, 4})),   // no handler: dropped
                    Frame(ServerMsg(634, Bytes{9})),           // out of range: reported
                    Frame(ServerMsg(633, Bytes{5, 6, 7, 8})),  // last id: dispatched, read short
                    Frame(Bytes{0x01}),                        // no room for an id
                    Frame(ServerMsg(12, Bytes{1, 2}))};
    WorldServer world(wc);
    Seen seen, shortRead;
    shortRead.readBytes = 2;
    ASSERT_TRUE(ConnectTo(world, [&] {
        m_client.SetMessageHandler(633, Record, &shortRead);
        m_client.SetMessageHandler(12, Record, &seen);
    }));
    ASSERT_TRUE(PumpClient([&] { return seen.messages.size() == 1; }));
    EXPECT_EQ(shortRead.messages.size(), 1u);
    EXPECT_TRUE(ConsoleSaid("Message ID 633 under read"));
    EXPECT_TRUE(ConsoleSaid("id < NUM_MSG_TYPES"));
    EXPECT_FALSE(ConsoleSaid("Message ID 11"));
    EXPECT_EQ(seen.messages[0].second, (Bytes{1, 2}));
}

// A read hands the queue every byte held: it takes the complete frames at the
// front (the pong among them measured at once), leaves the partial one, and
// the poll dispatches the rest in order.
TEST_F(World, AReadQueuesTheCompleteFramesAtItsFront) {
    ASSERT_EQ(m_client.Initialize(), 1);
    Seen seen;
    m_client.SetMessageHandler(12, Record, &seen);
    m_client.ForceStateForTests(NS_CONNECTED);
    Bytes held;
    for (const Bytes& f : {Frame(ServerMsg(12, Bytes{1})), Frame(ServerMsg(475, Bytes{0, 0, 0, 0, 0, 0})),
                           Frame(ServerMsg(12, Bytes{2, 3}))}) {
        held.insert(held.end(), f.begin(), f.end());
    }
    const uint32_t complete = uint32_t(held.size());
    Bytes partial = Frame(ServerMsg(12, Bytes{4, 5, 6}));
    held.insert(held.end(), partial.begin(), partial.end() - 1);
    EXPECT_EQ(m_client.WCMessagesReady(nullptr, 0, held.data(), uint32_t(held.size())), complete);
    EXPECT_EQ(m_client.WCMessagesReady(nullptr, 0, held.data(), 1), 0u);
    EXPECT_EQ(m_client.GetLatencySampleCount(), 1u);
    m_client.PollEventQueue();
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0].second, (Bytes{1}));
    EXPECT_EQ(seen.messages[1].second, (Bytes{2, 3}));
}

// The messages of a run share nothing through their stores: a handler that
// reads past its end and then rewrites its store as one it owns leaves the
// next message whole, read from its own first byte.
int Scribble(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t past = 0;
    msg->Get(past);
    msg->Reset();
    for (uint32_t i = 0; i < 1000; ++i) {
        msg->Put(i);
    }
    msg->Finalize();
    return 1;
}

TEST_F(World, AHandlerThatSpoilsItsStoreLeavesTheNextMessageWhole) {
    ASSERT_EQ(m_client.Initialize(), 1);
    Seen seen;
    m_client.SetMessageHandler(13, Scribble, nullptr);
    m_client.SetMessageHandler(12, Record, &seen);
    m_client.ForceStateForTests(NS_CONNECTED);
    Bytes held;
    for (const Bytes& f : {Frame(ServerMsg(13, Bytes{1})), Frame(ServerMsg(12, Bytes{7, 8, 9})),
                           Frame(ServerMsg(13, Bytes{})), Frame(ServerMsg(12, Bytes{4}))}) {
        held.insert(held.end(), f.begin(), f.end());
    }
    EXPECT_EQ(m_client.WCMessagesReady(nullptr, 0, held.data(), uint32_t(held.size())), uint32_t(held.size()));
    m_client.PollEventQueue();
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0].second, (Bytes{7, 8, 9}));
    EXPECT_EQ(seen.messages[1].second, (Bytes{4}));
    EXPECT_FALSE(ConsoleSaid("Message ID 12"));
}

// A run of frames (short and long headers) is dispatched with the client's
// object manager current for every handler and the one it replaced
// restored after.
void* s_currentObjMgr = nullptr;
std::vector<void*> s_seenObjMgr;

int RecordObjMgr(void* param, uint32_t id, uint32_t time, CDataStore* msg) {
    s_seenObjMgr.push_back(s_currentObjMgr);
    return Record(param, id, time, msg);
}

TEST_F(World, ARunIsDispatchedWithTheClientsObjectManagerBound) {
    NETIMPORTS imports = NetImports();
    NETIMPORTS saved = imports;
    imports.objMgrGetCurrent = [] { return s_currentObjMgr; };
    imports.objMgrSetCurrent = [](void* objMgr) { s_currentObjMgr = objMgr; };
    NetSetImports(&imports);
    int mine = 0, before = 0;
    s_currentObjMgr = &before;
    s_seenObjMgr.clear();
    ASSERT_EQ(m_client.Initialize(), 1);
    Seen seen;
    m_client.SetMessageHandler(12, RecordObjMgr, &seen);
    m_client.SetObjMgr(&mine);
    m_client.ForceStateForTests(NS_CONNECTED);
    Bytes held;
    for (const Bytes& f :
         {Frame(ServerMsg(12, Bytes{1})), Frame(ServerMsg(12, Bytes(40000, 7))), Frame(ServerMsg(12, Bytes{2, 3}))}) {
        held.insert(held.end(), f.begin(), f.end());
    }
    EXPECT_EQ(m_client.WCMessagesReady(nullptr, 0, held.data(), uint32_t(held.size())), held.size());
    m_client.PollEventQueue();
    ASSERT_EQ(seen.messages.size(), 3u);
    EXPECT_EQ(seen.messages[0].second, (Bytes{1}));
    EXPECT_EQ(seen.messages[1].second, Bytes(40000, 7));
    EXPECT_EQ(seen.messages[2].second, (Bytes{2, 3}));
    EXPECT_EQ(s_seenObjMgr, (std::vector<void*>{&mine, &mine, &mine}));
    EXPECT_EQ(s_currentObjMgr, &before);
    m_client.SetObjMgr(nullptr);
    NetSetImports(&saved);
}

TEST_F(World, PingAddsOneLatencySample) {
    s_now = 0xFFFFF000u;  // each run starts below the wrap, repeated or not
    NetSetClock(FakeClock);
    WorldServer world(WorldServerConfig{});
    ASSERT_TRUE(ConnectTo(world));
    float in = 0, out = 0;
    uint32_t latency = 99;
    m_client.GetNetStats(in, out, latency);
    EXPECT_EQ(latency, 0u);
    m_client.PollEventQueue();
    EXPECT_EQ(m_client.GetPingSequence(), 0u);
    s_now += 30000;  // across the 32-bit wrap
    m_client.PollEventQueue();
    EXPECT_EQ(m_client.GetPingSequence(), 1u);
    ASSERT_TRUE(PumpClient([&] { return m_client.GetLatencySampleCount() == 1; }));
    std::lock_guard<std::mutex> g(world.State().lock);
    EXPECT_EQ(world.State().pings, 1);
    Bytes ping;
    PutU32(ping, 474);
    PutU32(ping, 1);
    EXPECT_EQ(world.State().received.back(), ping);
}

TEST_F(World, ConnectFailuresAreReportedAsCantConnect) {
    TcpServer closed([](int) {});
    uint16_t deadPort = closed.Port();
    closed.Stop();
    RedirectServer noColon("127.0.0.1");
    RedirectServer badPort("127.0.0.1:99999");
    RedirectServer toDead("127.0.0.1:" + std::to_string(deadPort));
    const std::string cases[] = {
        "no-such-host.invalid:4000",                    // lookup fails
        "127.0.0.1:" + std::to_string(deadPort),        // refused
        "127.0.0.1:" + std::to_string(noColon.Port()),  // redirect without a port
        "127.0.0.1:" + std::to_string(badPort.Port()),  // port out of range
        "127.0.0.1:" + std::to_string(toDead.Port()),   // world server refuses
        "127.0.0.1:0",
    };
    ASSERT_EQ(m_client.Initialize(), 1);
    for (const std::string& host : cases) {
        m_client.Connect(host.c_str());
        EXPECT_TRUE(PumpClient([&] { return m_client.GetNetState() == NS_INITIALIZED; })) << host;
    }
}

}  // namespace
