// The world link: frame headers both ways, a server that writes one byte at
// a time, large frames, the dispatch rules, the keep-alive ping and every way
// a connect can fail.

#include <thread>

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

// A stream of many frames of every size, a pong and one frame larger than a
// read buffer among them, written at once: the reads are large enough for
// the queue to keep their buffers, the frame cut at each buffer's end is
// carried into the next, and every message arrives whole and in order.
TEST_F(World, AStreamOfManyFramesArrivesWholeAndInOrder) {
    constexpr uint32_t kMessages = 20000;
    std::vector<Bytes> want;
    Bytes stream;
    for (uint32_t i = 0; i < kMessages; ++i) {
        Bytes fields;
        PutU32(fields, i);
        fields.insert(fields.end(), i % 37, uint8_t(i));
        if (i == kMessages / 2) {
            fields.insert(fields.end(), 100000, 0x5A);  // larger than a read buffer
        }
        want.push_back(fields);
        Bytes f = Frame(ServerMsg(12, fields));
        stream.insert(stream.end(), f.begin(), f.end());
        if (i == kMessages / 3) {
            Bytes pong = Frame(ServerMsg(475, Bytes{0, 0, 0, 0, 0, 0}));
            stream.insert(stream.end(), pong.begin(), pong.end());
        }
    }
    WorldServerConfig wc;
    wc.onConnect = {stream};
    WorldServer world(wc);
    Seen seen;
    ASSERT_TRUE(ConnectTo(world, [&] { m_client.SetMessageHandler(12, Record, &seen); }));
    ASSERT_TRUE(PumpClient([&] { return seen.messages.size() >= kMessages; }, 30000));
    ASSERT_EQ(seen.messages.size(), size_t(kMessages));
    for (uint32_t i = 0; i < kMessages; ++i) {
        ASSERT_EQ(seen.messages[i].second, want[i]) << "message " << i;
    }
    // The pong was measured on the reading thread (its sequence is not the
    // client's, which pinged while connecting).
    EXPECT_TRUE(ConsoleSaid("Received pong with old sequence"));
    EXPECT_FALSE(ConsoleSaid("Message ID 12"));
}

// A read buffer with enough frames in it is kept by the queue, which hands
// back one that starts with the partial frame left over; once the poll has
// dispatched the kept buffer's frames, a later read gets it back. A short
// read is copied from and its buffer stays with the reader.
TEST_F(World, AKeptReadBufferComesBackForALaterRead) {
    ASSERT_EQ(m_client.Initialize(), 1);
    Seen seen;
    m_client.SetMessageHandler(12, Record, &seen);
    m_client.ForceStateForTests(NS_CONNECTED);
    constexpr uint32_t kSize = 65536;
    // Fills a buffer with numbered messages up to `bytes`, after the frame
    // cut at the end of the last one (made whole by the caller), then the
    // first half of one more; returns the bytes held and, in `complete`,
    // those of whole frames.
    uint32_t next = 0;
    Bytes cut;
    auto fill = [&](uint8_t* buffer, uint32_t bytes, uint32_t* complete) {
        uint32_t held = 0;
        if (!cut.empty()) {
            held = uint32_t(cut.size());
            ++next;
        }
        Bytes f;
        for (;;) {
            Bytes fields;
            PutU32(fields, next);
            f = Frame(ServerMsg(12, fields));
            if (held + f.size() > bytes) {
                break;
            }
            std::memcpy(buffer + held, f.data(), f.size());
            held += uint32_t(f.size());
            ++next;
        }
        *complete = held;
        std::memcpy(buffer + held, f.data(), f.size() / 2);
        cut = f;
        return held + uint32_t(f.size() / 2);
    };
    uint8_t* first = static_cast<uint8_t*>(QALLOC(kSize));
    std::memset(first, 0x77, kSize);  // tells it from a new buffer at the same address
    uint8_t* buffer = first;
    uint32_t alloc = kSize;
    uint32_t complete = 0;
    uint32_t held = fill(buffer, 30000, &complete);
    EXPECT_EQ(m_client.WCMessagesReadyInBuffer(nullptr, 0, &buffer, &alloc, held), complete);
    ASSERT_NE(buffer, first);
    EXPECT_GE(alloc, kSize);
    EXPECT_EQ(0, std::memcmp(buffer, cut.data(), cut.size() / 2));
    m_client.PollEventQueue();
    EXPECT_EQ(seen.messages.size(), size_t(next));

    // The rest of the cut frame completes it at the front of the new buffer.
    std::memcpy(buffer + cut.size() / 2, cut.data() + cut.size() / 2, cut.size() - cut.size() / 2);
    held = fill(buffer, 30000, &complete);
    EXPECT_EQ(m_client.WCMessagesReadyInBuffer(nullptr, 0, &buffer, &alloc, held), complete);
    ASSERT_EQ(buffer, first);
    EXPECT_EQ(buffer[kSize - 1], 0x77);
    m_client.PollEventQueue();
    EXPECT_EQ(seen.messages.size(), size_t(next));

    // A short read: its frames are copied out, the buffer stays.
    std::memcpy(buffer + cut.size() / 2, cut.data() + cut.size() / 2, cut.size() - cut.size() / 2);
    held = fill(buffer, 200, &complete);
    EXPECT_EQ(m_client.WCMessagesReadyInBuffer(nullptr, 0, &buffer, &alloc, held), complete);
    EXPECT_EQ(buffer, first);
    m_client.PollEventQueue();
    ASSERT_EQ(seen.messages.size(), size_t(next));
    for (uint32_t i = 0; i < next; ++i) {
        Bytes fields;
        PutU32(fields, i);
        ASSERT_EQ(seen.messages[i].second, fields) << "message " << i;
    }
    QFREE(buffer);
}

// Frames left in kept buffers that no poll dispatched go with the client.
TEST_F(World, KeptReadBuffersNeverPolledGoWithTheClient) {
    ASSERT_EQ(m_client.Initialize(), 1);
    Seen seen;
    m_client.SetMessageHandler(12, Record, &seen);
    m_client.ForceStateForTests(NS_CONNECTED);
    Bytes f = Frame(ServerMsg(12, Bytes(100, 1)));
    for (int round = 0; round < 3; ++round) {
        uint8_t* buffer = static_cast<uint8_t*>(QALLOC(65536));
        uint8_t* mine = buffer;
        uint32_t alloc = 65536;
        uint32_t held = 0;
        while (held + f.size() <= 40000) {
            std::memcpy(buffer + held, f.data(), f.size());
            held += uint32_t(f.size());
        }
        EXPECT_EQ(m_client.WCMessagesReadyInBuffer(nullptr, 0, &buffer, &alloc, held), held);
        EXPECT_NE(buffer, mine);
        QFREE(buffer);
    }
    m_client.Destroy();  // the leak check of the sanitizer build sees the rest
    EXPECT_TRUE(seen.messages.empty());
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

// The network threads see the clock a fixed step ahead of the main thread, so
// each pong's round trip is exactly that step.
std::thread::id s_mainThread;
std::atomic<uint32_t> s_workerAhead{0};
uint32_t SplitClock() {
    return s_now.load() + (std::this_thread::get_id() == s_mainThread ? 0 : s_workerAhead.load());
}

TEST_F(World, LatencyIsTheMeanOfTheLastFifteenPongs) {
    s_now = 0xFFFFF000u;
    s_workerAhead = 0;
    s_mainThread = std::this_thread::get_id();
    NetSetClock(SplitClock);
    WorldServer world(WorldServerConfig{});
    ASSERT_TRUE(ConnectTo(world));
    for (uint32_t i = 1; i <= 20; ++i) {
        s_workerAhead = 10 * i;
        s_now += 30000;
        m_client.PollEventQueue();
        ASSERT_EQ(m_client.GetPingSequence(), i);
        uint32_t first = i > 15 ? i - 14 : 1;
        uint32_t want = 5 * (first + i);  // the mean of 10*first .. 10*i
        float in = 0, out = 0;
        uint32_t latency = 0;
        ASSERT_TRUE(PumpClient([&] {
            m_client.GetNetStats(in, out, latency);
            return latency == want;
        })) << "pong " << i << " latency " << latency;
        EXPECT_EQ(m_client.GetLatencySampleCount(), i < 15 ? i : 15u);
    }
}

TEST_F(World, ConnectFailuresAreReportedAsCantConnect) {
    TcpServer closed([](int) {});
    uint16_t deadPort = closed.Port();
    closed.Stop();
    RedirectServer noColon("127.0.0.1");
    RedirectServer badPort("127.0.0.1:99999");
    RedirectServer toDead("127.0.0.1:" + std::to_string(deadPort));
    // Past 1024 bytes the redirect link is cut: the live server's port is never read.
    WorldServer live(WorldServerConfig{});
    RedirectServer tooLong("127.0.0.1:" + std::string(1100, '0') + std::to_string(live.Port()));
    const std::string cases[] = {
        "no-such-host.invalid:4000",                    // lookup fails
        "127.0.0.1:" + std::to_string(deadPort),        // refused
        "127.0.0.1:" + std::to_string(noColon.Port()),  // redirect without a port
        "127.0.0.1:" + std::to_string(badPort.Port()),  // port out of range
        "127.0.0.1:" + std::to_string(toDead.Port()),   // world server refuses
        "127.0.0.1:" + std::to_string(tooLong.Port()),  // redirect text too long
        "127.0.0.1:0",
    };
    ASSERT_EQ(m_client.Initialize(), 1);
    for (const std::string& host : cases) {
        m_client.Connect(host.c_str());
        EXPECT_TRUE(PumpClient([&] { return m_client.GetNetState() == NS_INITIALIZED; })) << host;
    }
}

}  // namespace
