// A hostile login server and hostile world messages: truncated commands,
// commands out of state, wrong proofs, counts and lengths that lie. The
// client reports each and stays up.

#include <atomic>

#include "NetFixture.h"
#include "NetTestServers.h"

using namespace nettest;

namespace {

class Hostile : public NetFixture {};

struct LoginCase {
    const char* name;
    LoginFault fault;
    uint8_t result;       // for ChallengeResult
    int32_t state;        // the report that must come
    int32_t reported;     // with this result
    bool staysConnected;  // a failed step keeps the link open
};

TEST_F(Hostile, LoginServerMisbehaves) {
    const LoginCase cases[] = {
        {"truncated challenge, then close", LoginFault::TruncatedChallenge, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
        {"peer closes mid-command", LoginFault::CloseMidCommand, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
        {"challenge's zero byte is not 0", LoginFault::BadZeroByte, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
        {"31-byte modulus", LoginFault::ShortModulus, 0, LOGIN_STATE_FAILED, LOGIN_UNKNOWN_ACCOUNT, true},
        {"server proof does not match", LoginFault::WrongProof, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, true},
        {"reconnect proof out of state", LoginFault::ProofOutOfState, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
        {"unknown command 0x20", LoginFault::UnknownCommand, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
        {"unknown account", LoginFault::ChallengeResult, 4, LOGIN_STATE_FAILED, LOGIN_UNKNOWN_ACCOUNT, true},
        {"result 200", LoginFault::ChallengeResult, 200, LOGIN_STATE_FAILED, LOGIN_FAILED, true},
        {"result 12", LoginFault::ChallengeResult, 12, LOGIN_STATE_FAILED, 16, true},
        {"banned", LoginFault::ChallengeResult, 3, LOGIN_STATE_FAILED, LOGIN_BANNED, true},
        {"already online", LoginFault::ChallengeResult, 6, LOGIN_STATE_FAILED, LOGIN_ALREADYONLINE, true},
        {"no time", LoginFault::ChallengeResult, 7, LOGIN_STATE_FAILED, LOGIN_NOTIME, true},
        {"busy", LoginFault::ChallengeResult, 8, LOGIN_STATE_FAILED, LOGIN_DBBUSY, true},
        {"bad version", LoginFault::ChallengeResult, 9, LOGIN_STATE_FAILED, LOGIN_BADVERSION, true},
        {"result 1", LoginFault::ChallengeResult, 1, LOGIN_STATE_FAILED, LOGIN_FAILED, true},
        {"patch name with ..", LoginFault::PatchDotDot, 0, LOGIN_STATE_FAILED, LOGIN_FAILED, false},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_reports.clear();
        }
        LoginServerConfig lc;
        lc.fault = c.fault;
        lc.challengeResult = c.result;
        lc.patch = Bytes(100, 1);
        LoginServer server(lc);
        Herald::ClientLink::SetPortForTests(server.Port());
        ClientServices_Logon("player", "secret");
        ASSERT_TRUE(Pump([&] {
            std::lock_guard<std::mutex> g(s_lock);
            for (const Report& r : s_reports) {
                if (r.state == c.state && r.result == c.reported) {
                    return true;
                }
            }
            return false;
        }));
        if (c.staysConnected) {
            EXPECT_TRUE(ClientServices_IsLoggedOn());
            ClientServices_Logoff();
        }
        ASSERT_TRUE(Pump([] { return !ClientServices_IsLoggedOn() && Reported(LOGIN_STATE_DISCONNECTED); }));
        // A failed proof computation sends no proof.
        if (c.fault == LoginFault::ShortModulus) {
            std::lock_guard<std::mutex> g(server.State().lock);
            for (const Bytes& cmd : server.State().received) {
                EXPECT_NE(cmd[0], 0x01);
            }
        }
    }
}

TEST_F(Hostile, RealmListsThatLie) {
    const LoginFault faults[] = {LoginFault::RealmCountLies, LoginFault::RealmNameTooLong, LoginFault::RealmSizeLies};
    for (LoginFault fault : faults) {
        LoginServerConfig lc;
        lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:1", 0}};
        LoginServer server(lc);
        Herald::ClientLink::SetPortForTests(server.Port());
        // A good logon first, so that the reconnect has a key to prove.
        ClientServices_Logon("player", "secret");
        ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_AUTHENTICATED); }));
        LoginServerConfig bad = lc;
        bad.fault = fault;
        LoginServer liar(bad);
        {
            std::lock_guard<std::mutex> g(server.State().lock);
            std::lock_guard<std::mutex> g2(liar.State().lock);
            liar.State().sessionKey = server.State().sessionKey;
        }
        Herald::ClientLink::SetPortForTests(liar.Port());
        ASSERT_TRUE(Pump([] { return !ClientServices_IsLoggedOn(); }));
        ClientServices_GetRealmList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_REALMS); }));
        EXPECT_EQ(ClientServices_GetCurrent()->StatusCode(), 30u);
        EXPECT_FALSE(ClientServices_GetCurrent()->StatusResult());
        EXPECT_EQ(ClientServices_GetRealmListCount(), 0);
        std::lock_guard<std::mutex> g(s_lock);
        s_reports.clear();
    }
}

// The lists' honest neighbour: outside a connect a realm list that parses is a success.
TEST_F(Hostile, ARealmQueryOutsideAConnectListsTheRealms) {
    LoginServerConfig lc;
    lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:1", 0}};
    LoginServer server(lc);
    Herald::ClientLink::SetPortForTests(server.Port());
    ClientServices_Logon("player", "secret");
    ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_AUTHENTICATED); }));
    ClientServices_Logoff();
    ASSERT_TRUE(Pump([] { return !ClientServices_IsLoggedOn(); }));
    ClientServices_GetRealmList();
    ASSERT_TRUE(Pump([] { return OpDone(COP_GET_REALMS); }));
    EXPECT_EQ(ClientServices_GetCurrent()->StatusCode(), 29u);
    EXPECT_TRUE(ClientServices_GetCurrent()->StatusResult());
    ASSERT_EQ(ClientServices_GetRealmListCount(), 1);
    EXPECT_STREQ(ClientServices_GetRealmInfoByIndex(0)->name, "Test Realm");
}

TEST_F(Hostile, RefusedReconnectEndsTheRealmQuery) {
    // Results 9 and 10 and a plain refusal each end the query once, with no retries.
    struct Case {
        uint8_t result;
        uint32_t code;
    };
    for (Case k : {Case{9, 30}, Case{10, 30}, Case{11, 23}}) {
        LoginServerConfig lc;
        lc.fault = LoginFault::ReconnectResult;
        lc.challengeResult = k.result;
        LoginServer server(lc);
        Herald::ClientLink::SetPortForTests(server.Port());
        ClientServices_GetRealmList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_REALMS); }));
        EXPECT_EQ(ClientServices_GetCurrent()->StatusCode(), k.code);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // four timer ticks
        std::lock_guard<std::mutex> g(server.State().lock);
        EXPECT_EQ(server.State().reconnects, 1) << int(k.result);
    }
}

// A login server that accepts and never answers; it counts the connections
// the client holds open.
struct SilentLoginServer {
    std::atomic<int> open{0};
    TcpServer server{[this](int fd) {
        ++open;
        char bytes[256];
        while (recv(fd, bytes, sizeof bytes, 0) > 0) {
        }
        --open;
    }};
};

// Each realm-list query replaces the one pending, which closes its link: a
// server that never answers holds one connection and one timer thread of
// the client however often the list is asked for.
TEST_F(Hostile, ASilentLoginServerHoldsOneRealmQueryAtATime) {
    SilentLoginServer silent;
    ASSERT_TRUE(silent.server.Listening());
    Herald::ClientLink::SetPortForTests(silent.server.Port());
    ClientServices_GetRealmList();
    ASSERT_TRUE(Pump([&] { return silent.open.load() == 1; }));
    const uint32_t threads = QThreadGetTable(nullptr, 0);
    for (int i = 2; i <= 60; ++i) {
        ClientServices_GetRealmList();
        ASSERT_TRUE(Pump([&] { return silent.server.Accepted() >= i && silent.open.load() == 1; })) << i;
    }
    EXPECT_TRUE(Pump([&] { return QThreadGetTable(nullptr, 0) == threads; })) << QThreadGetTable(nullptr, 0);
    EXPECT_FALSE(OpDone(COP_GET_REALMS));  // the last query still waits
    Herald::ClientLink::SetPortForTests(0);
}

// With the thread table full a login link has no timer thread: a realm-list
// query fails at once, as a refused connect does, a logon fails, and the
// client goes on.
TEST_F(Hostile, ARealmQueryWithNoThreadLeftFailsAndTheClientGoesOn) {
    SilentLoginServer silent;
    ASSERT_TRUE(silent.server.Listening());
    Herald::ClientLink::SetPortForTests(silent.server.Port());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static QEvent release(1, 0);
            auto hold = [](void*) -> uint32_t { return release.Wait(QINFINITE); };
            while (QThreadGetTable(nullptr, 0) < QTHREAD_MAX_THREADS) {
                if (QCreateThread(hold, nullptr, nullptr, nullptr, "held") == 0) {
                    std::_Exit(3);  // the machine refused a thread: not the fault tested
                }
            }
            ClientServices_GetRealmList();
            const bool listFailed =
                Pump([] { return OpDone(COP_GET_REALMS); }, 5000) && ClientServices_GetCurrent()->StatusCode() == 30;
            // A logon whose link has no timer thread fails too.
            ClientServices_Logon("player", "secret");
            const bool logonFailed = Pump([] { return Reported(LOGIN_STATE_FAILED); }, 5000);
            release.Set();
            std::_Exit(listFailed && logonFailed ? 0 : 1);  // no exit-time teardown with the held threads about
        },
        testing::ExitedWithCode(0), "");
    Herald::ClientLink::SetPortForTests(0);
}

Bytes Msg(uint16_t id, const Bytes& fields = {}) { return ServerMsg(id, fields); }

TEST_F(Hostile, WorldMessagesThatLie) {
    struct Case {
        const char* name;
        ZYNCS_OPS op;
        Bytes message;
        uint32_t code;
    };
    Bytes oneCharacter = {1};
    PutU64(oneCharacter, 5);
    PutStr(oneCharacter, "Name");
    Bytes tooLong = {1};
    PutU64(tooLong, 5);
    PutBytes(tooLong, std::string(60, 'x').c_str(), 61);
    const Case cases[] = {
        {"empty auth reply", COP_AUTHENTICATE, Msg(492), 13},
        {"queue reply without a position", COP_AUTHENTICATE, Msg(492, {27, 1}), 13},
        {"empty create reply", COP_CREATE_CHARACTER, Msg(58), 42},
        {"empty delete reply", COP_DELETE_CHARACTER, Msg(60), 47},
        {"empty login refusal", COP_LOGIN_CHARACTER, Msg(65), 53},
        {"character count 255, one record", COP_GET_CHARACTERS, Msg(59, {255, 0, 0}), 38},
        {"record cut short", COP_GET_CHARACTERS, Msg(59, oneCharacter), 38},
        {"name without room for its end", COP_GET_CHARACTERS, Msg(59, tooLong), 38},
    };
    ClientConnection* c = ClientServices_GetCurrent();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->BeginOp(k.op, 1);
        c->DispatchForTests(k.message.data(), uint32_t(k.message.size()));
        EXPECT_TRUE(c->StatusComplete());
        EXPECT_FALSE(c->StatusResult());
        EXPECT_EQ(c->StatusCode(), k.code);
        EXPECT_EQ(c->CharacterCount(), 0u);
    }
}

// A status byte the token table does not hold is still the server's code:
// kept as it came, polled with its number for a text.
TEST_F(Hostile, StatusBytesBeyondTheTableAreKept) {
    struct Case {
        ZYNCS_OPS op;
        Bytes message;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {COP_AUTHENTICATE, Msg(492, {64}), 64, "(64)"},
        {COP_AUTHENTICATE, Msg(492, {200}), 200, "(200)"},
        {COP_CREATE_CHARACTER, Msg(58, {64}), 64, "(64)"},
        {COP_CREATE_CHARACTER, Msg(58, {255}), 255, "(255)"},
    };
    ClientConnection* c = ClientServices_GetCurrent();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        c->BeginOp(k.op, 1);
        c->DispatchForTests(k.message.data(), uint32_t(k.message.size()));
        ZYNCS_OPS op = COP_NONE;
        const char* text = nullptr;
        int result = -1;
        int code = -1;
        EXPECT_TRUE(ClientServices_PollStatus(op, text, result, code));
        EXPECT_EQ(op, k.op);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(code, int(k.code));
        EXPECT_STREQ(text, k.text);
    }
}

// A login link ended on the client's thread while the network thread tells
// its response of the peer's close waits for that callback to return: the
// response and what it owns are never used after the link has gone.
TEST_F(Hostile, AnEndedLinkWaitsForTheDisconnectItsResponseHears) {
    struct SlowEnd : Herald::ClientResponse {
        std::atomic<bool> entered{false};
        std::atomic<bool> finished{false};
        bool Disconnected() override {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            finished = true;
            return false;
        }
        bool CantConnect() override { return Disconnected(); }
        void GetLogonMethod() override {}
        void GetVersionProof(const uint8_t*) override {}
        void GetFileStatus(const char*, uint64_t, const uint8_t*) override {}
        void LogonResult(uint8_t, const uint8_t*, uint32_t) override {}
        void FileData(const uint8_t*, uint32_t) override {}
    } response;
    // The peer takes the connection and closes it at once.
    TcpServer server([](int fd) { shutdown(fd, SHUT_RDWR); });
    ASSERT_TRUE(server.Listening());
    Herald::ClientLink::SetPortForTests(server.Port());
    auto* link = new Herald::ClientLink(&response);
    link->Connect("127.0.0.1");
    for (int i = 0; i < 1000 && !response.entered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(response.entered);
    delete link;
    EXPECT_TRUE(response.finished);
    Herald::ClientLink::SetPortForTests(0);
}

}  // namespace
