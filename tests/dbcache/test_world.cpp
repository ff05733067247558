// The caches against our own world server over loopback, after the whole
// road of logon, realm list, redirect and authentication: the queries as the
// server receives them and the replies through the client's message
// dispatch, read exactly to their end.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "DBCacheTestUtil.h"
#include "net/NetFixture.h"
#include "net/NetTestServers.h"

namespace {

using dbtest::Body;
using nettest::Bytes;

// Runs the caches against a live session: requests go out through the client, the world server
// logs them, and hand-built replies come back through the message dispatch. A test calls Enter to
// bring the session up, asks a cache for a record, and uses WaitQueries to see the query arrive
// before Reply answers it. The callback Record then appends to s_calls, which the test pumps for
// and compares. The caches and s_calls outlive a single test, so the fixture resets them around
// each one.
struct Call {
    int32_t id;
    uint64_t guid;
    bool found;
    bool operator==(const Call& o) const { return id == o.id && guid == o.guid && found == o.found; }
};
std::vector<Call> s_calls;

void Record(int32_t id, const uint64_t& guid, void*, bool found) { s_calls.push_back({id, guid, found}); }

// Keeps logon and other traffic out of Queries, so counts and indexes in the tests refer to cache
// queries alone. A query whose id is not listed here would never be counted by WaitQueries.
bool IsCacheQuery(uint32_t id) {
    for (uint32_t q : {80u, 82u, 84u, 86u, 90u, 92u, 94u, 96u, 381u, 452u, 577u}) {
        if (id == q) {
            return true;
        }
    }
    return false;
}

class World : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The caches are globals and may hold records or waiting requests from an earlier test, so
        // they are emptied before the handlers go in. s_calls is cleared last, which also drops
        // anything recorded during the reset.
        dbtest::ResetCaches();
        DBCache_RegisterHandlers();
        s_calls.clear();
    }
    void TearDown() override {
        DBCache_ClearHandlers();
        dbtest::ResetCaches();
        NetFixture::TearDown();
    }

    // Logs on, connects to the realm and authenticates on its world server.
    void Enter() {
        // The servers are built from the far end back, because each address needs a port that
        // already exists: the world port goes into the redirect server, and the redirect port into
        // the realm entry the login server hands out. The ASSERT macros used further down return
        // from the function, which is why this helper is void.
        m_world = std::make_unique<nettest::WorldServer>(nettest::WorldServerConfig{});
        // Remembers the connection a message came in on; Reply needs this descriptor to send
        // anything back.
        m_world->State().extra = [this](int fd, const Bytes&) {
            m_fd = fd;
            return true;
        };
        m_redirect = std::make_unique<nettest::RedirectServer>("127.0.0.1:" + std::to_string(m_world->Port()));
        nettest::LoginServerConfig lc;
        lc.realms = {nettest::RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(m_redirect->Port()), 0}};
        m_login = std::make_unique<nettest::LoginServer>(lc);
        // Possible only once m_login exists, and done before the logon so that the world server
        // can take its key from the login server's state.
        m_world->SetKeyFrom(&m_login->State());
        Herald::ClientLink::SetPortForTests(m_login->Port());
        ClientServices_Logon("player", "secret");
        ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_DISCONNECTED); }));
        ClientServices_SelectRealm("Test Realm", 0);
        ClientServices_Connect();
        ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
        ClientServices_AccountLogin("player", "x", 0, 0);
        ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
        ASSERT_TRUE(ClientServices_IsConnected());
    }

    // The cache queries the world server has received, in order.
    std::vector<Bytes> Queries() {
        // The received messages are shared with the server, so they are copied under its lock and
        // the caller can inspect the result without holding it. Messages shorter than four bytes
        // are skipped because they cannot hold the 32-bit id.
        std::lock_guard<std::mutex> g(m_world->State().lock);
        std::vector<Bytes> out;
        for (const Bytes& p : m_world->State().received) {
            if (p.size() >= 4 && IsCacheQuery(nettest::GetU32(p.data()))) {
                out.push_back(p);
            }
        }
        return out;
    }
    // The count is the total since Enter, not since the last wait: after WaitQueries(1), one more
    // query is awaited with 2. Surplus queries also end the wait, so a test that cares compares
    // the exact number itself.
    bool WaitQueries(size_t count) {
        return Pump([&] { return Queries().size() >= count; });
    }
    // Builds the expected message with a 32-bit id in front, unlike server messages, whose id is
    // 16 bits in Reply.
    static Bytes Query(uint32_t id, const std::vector<uint8_t>& fields) {
        Bytes b;
        nettest::PutU32(b, id);
        b.insert(b.end(), fields.begin(), fields.end());
        return b;
    }
    // Sends a reply once the server has a connection to send it on.
    void Reply(uint16_t id, const Body& body) {
        ASSERT_TRUE(Pump([&] { return m_fd.load() >= 0; }));
        ASSERT_TRUE(m_world->Send(m_fd, nettest::ServerMsg(id, Bytes(body.Bytes().begin(), body.Bytes().end()))));
    }
    // Checks for the absence of a complaint about the message length, so it means something only
    // after the reply has been dispatched, that is, after the pump for its callbacks.
    void ExpectReadExactly() { EXPECT_FALSE(ConsoleSaid("Message ID")); }

    std::unique_ptr<nettest::WorldServer> m_world;
    std::unique_ptr<nettest::RedirectServer> m_redirect;
    std::unique_ptr<nettest::LoginServer> m_login;
    // -1 stands for no known connection. Zero is a valid descriptor, hence the test for >= 0 in
    // Reply.
    std::atomic<int> m_fd{-1};
};

TEST_F(World, ThreeLookupsOfOneCreatureSendOneQueryAndTheReplyCallsAllThree) {
    Enter();
    // The server learns the connection's descriptor from a first message.
    g_pageTextCache.GetRecord(1, 0, Record, nullptr);
    // This page text query stays unanswered and takes index 0 in Queries(), so the creature query
    // below is the second one.
    ASSERT_TRUE(WaitQueries(1));
    s_calls.clear();
    // The lookups share the id and differ only in GUID. The single query carries the GUID of the
    // first, ending in A1, while each callback gets back its own.
    for (uint64_t guid : {0xF1300000000000A1ull, 0xF1300000000000A2ull, 0xF1300000000000A3ull}) {
        EXPECT_EQ(g_creatureDBCache.GetRecord(4417, guid, Record, nullptr), nullptr);
    }
    ASSERT_TRUE(WaitQueries(2));
    Reply(97, Body().U32(4417).Str("Fen Stalker").Str("").Str("").Str("").Str("").U32(0).I32s(5, 2));
    ASSERT_TRUE(Pump([] { return s_calls.size() == 3; }));
    EXPECT_EQ(s_calls, (std::vector<Call>{{4417, 0xF1300000000000A1ull, true},
                                          {4417, 0xF1300000000000A2ull, true},
                                          {4417, 0xF1300000000000A3ull, true}}));
    std::vector<Bytes> queries = Queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1], Query(96, dbtest::QueryBody(4417, 0xF1300000000000A1ull)));
    ASSERT_NE(g_creatureDBCache.GetRecord(4417), nullptr);
    // The first name in the reply lands at index 3, unlike the item record in the next test, whose
    // first name is at index 0.
    EXPECT_STREQ(g_creatureDBCache.GetRecord(4417)->m_name[3], "Fen Stalker");
    ExpectReadExactly();
}

TEST_F(World, AFoundAndANotFoundGroupInOneItemReply) {
    Enter();
    g_itemDBCache.GetRecord(40, 1, Record, nullptr);
    g_itemDBCache.GetRecord(41, 2, Record, nullptr);
    ASSERT_TRUE(WaitQueries(2));
    // The reply starts with the number of entries. A set top bit marks an id as not found and no
    // fields follow it: 0x80000028 denies item 40, and the next four bytes are already the id 41.
    Body reply =
        Body().U8(2).U32(40u | 0x80000000u).U32(41).I32(4).I32(0).Str("Bolt of Reedcloth").Str("").Str("").Str("");
    // 91 zero integers, an empty string and nine more zeros complete the record. Their number
    // matters, since the client must read the message exactly to its end.
    reply.I32s(15 + 20 + 15 + 7 + 3 + 30 + 1, 0).Str("").I32s(9, 0);
    Reply(89, reply);
    ASSERT_TRUE(Pump([] { return s_calls.size() == 2; }));
    EXPECT_EQ(s_calls, (std::vector<Call>{{40, 1, false}, {41, 2, true}}));
    EXPECT_EQ(Queries()[0], Query(86, dbtest::QueryBody(40, 1)));
    EXPECT_STREQ(g_itemDBCache.GetRecord(41)->m_name[0], "Bolt of Reedcloth");
    EXPECT_EQ(g_itemDBCache.GetRecord(40), nullptr);
    ExpectReadExactly();
}

TEST_F(World, ANameDenialAndATemporaryName) {
    Enter();
    const uint64_t unknown = 0x0000000000000033ull;
    const uint64_t temporary = 0x9000000000000044ull;
    g_nameDBCache.GetRecord(unknown, 5, Record, nullptr);
    g_nameDBCache.GetRecord(temporary, 6, Record, nullptr);
    ASSERT_TRUE(WaitQueries(2));
    Reply(81, Body().U64(unknown).Str("").U32(0).U32(0).U32(0));
    Reply(81, Body().U64(temporary).Str("Visitor").U32(2).U32(0).U32(1));
    ASSERT_TRUE(Pump([] { return s_calls.size() == 2; }));
    // The callback's id is the low 32 bits of the GUID, so 0x9000000000000044 is reported as 0x44.
    // The empty name in the first reply is what makes it a denial.
    EXPECT_EQ(s_calls, (std::vector<Call>{{0x33, 5, false}, {0x44, 6, true}}));
    std::vector<Bytes> queries = Queries();
    Bytes nameQuery;
    // A name query holds only the 64-bit GUID that is looked up; the extra value 5 is not sent, so
    // QueryBody does not fit here.
    nettest::PutU32(nameQuery, 80);
    nettest::PutU64(nameQuery, unknown);
    EXPECT_EQ(queries[0], nameQuery);
    EXPECT_EQ(g_nameDBCache.GetRecord(unknown), nullptr);
    ASSERT_NE(g_nameDBCache.GetRecord(temporary), nullptr);
    EXPECT_STREQ(g_nameDBCache.GetRecord(temporary)->m_name, "Visitor");
    // A later request for the denied GUID asks again.
    g_nameDBCache.GetRecord(unknown, 7, Record, nullptr);
    ASSERT_TRUE(WaitQueries(3));
    ExpectReadExactly();
}

TEST_F(World, QuestRewardsAreCompactedInTheFileOfTheNextRun) {
    Enter();
    g_questDBCache.GetRecord(60, 0, Record, nullptr);
    ASSERT_TRUE(WaitQueries(1));
    Body reply = Body().I32(60).I32s(13, 0);
    // Four pairs of item and count: (0,5), (7,2), (0,5), (9,3). The empty slots carry a count on
    // purpose, so that a count left behind by compaction would show.
    for (int32_t v : {0, 5, 7, 2, 0, 5, 9, 3}) {
        reply.I32(v);
    }
    reply.I32s(12, 0).I32(0).F32(2.5f).F32(-1.0f).I32(1).Str("Rewards").Str("One").Str("Two").Str("");
    reply.I32s(16, 0).Str("").Str("").Str("").Str("");
    Reply(93, reply);
    ASSERT_TRUE(Pump([] { return s_calls.size() == 1; }));
    const QuestCache* quest = g_questDBCache.GetRecord(60);
    ASSERT_NE(quest, nullptr);
    // In the running client the gap is kept: item 7 is still in the second slot.
    EXPECT_EQ(quest->m_rewardItems[1], 7);
    // Emptying the caches between Destroy and Initialize means the record found afterwards came
    // from the file. The pointer from before must not be used past this point, so the record is
    // looked up again.
    DBCache_Destroy();
    dbtest::ResetCaches();
    DBCache_Initialize();
    quest = g_questDBCache.GetRecord(60);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(std::vector<int32_t>(quest->m_rewardItems, quest->m_rewardItems + 4), (std::vector<int32_t>{7, 9, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(quest->m_rewardItemCounts, quest->m_rewardItemCounts + 4),
              (std::vector<int32_t>{2, 3, 0, 0}));
    EXPECT_FLOAT_EQ(quest->m_poiX, 2.5f);
    ExpectReadExactly();
}

TEST_F(World, AQueryAskedBeforeTheWorldConnectionIsSentOnceItIsUp) {
    DBCache_Initialize();
    g_pageTextCache.GetRecord(5, 0x77, Record, nullptr);
    Enter();
    // Connecting does not send the waiting request by itself; it takes the update that follows.
    EXPECT_TRUE(Queries().empty());
    DBCache_Update();  // the cache timer after the connection came up
    ASSERT_TRUE(WaitQueries(1));
    EXPECT_EQ(Queries()[0], Query(90, dbtest::QueryBody(5, 0x77)));
    Reply(91, Body().U32(5).Str("At last").I32(0));
    ASSERT_TRUE(Pump([] { return s_calls.size() == 1; }));
    EXPECT_EQ(s_calls[0], (Call{5, 0x77, true}));
}

TEST_F(World, PendingQueriesAreSentAgainOnTheNextConnection) {
    Enter();
    DBCache_Initialize();
    g_itemTextDBCache.GetRecord(412, 0x55, Record, nullptr);
    ASSERT_TRUE(WaitQueries(1));
    // The link goes before the reply; the cache timer sees it go.
    ASSERT_TRUE(ClientServices_Disconnect());
    ASSERT_TRUE(Pump([] { return !ClientServices_IsConnected(); }));
    DBCache_Update();
    // The realm chosen in Enter still holds, so no second logon or realm selection is needed.
    ClientServices_Connect();
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
    // Forgets the old connection before the new login, so that Reply waits for a descriptor from
    // the new one.
    m_fd = -1;
    ClientServices_AccountLogin("player", "x", 0, 0);
    ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
    DBCache_Update();  // and the connection that came back
    // The same world server serves both connections and its log spans them: index 0 is the query
    // sent before the break, index 1 the repeat.
    ASSERT_TRUE(WaitQueries(2));
    std::vector<Bytes> queries = Queries();
    EXPECT_EQ(queries[1], queries[0]);
    EXPECT_EQ(queries[1], Query(577, dbtest::QueryBody(412, 0x55)));
    Reply(578, Body().U32(412).Str("Dear friend"));
    ASSERT_TRUE(Pump([] { return s_calls.size() == 1; }));
    EXPECT_EQ(s_calls[0], (Call{412, 0x55, true}));
    // Nothing more once answered.
    DBCache_Update();
    EXPECT_EQ(Queries().size(), 2u);
}

}  // namespace
