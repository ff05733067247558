// The whole road over loopback against our own servers: logon with SRP6,
// the reconnect logon, the realm list, the redirect, the world server's
// authentication with a wait queue, characters, entering the world and
// logging out; the exact bytes the client sends on the way.

#include "NetFixture.h"
#include "NetTestServers.h"
#include "RoadServers.h"

#include <algorithm>
#include <functional>

using namespace nettest;

namespace {

const std::string kLongName = std::string(47, 'q');

class Road : public NetFixture {
protected:
    // A first logon of "player"/"secret" typed in lower case. The reports of
    // an earlier logon are dropped first, or its end would pass for this one's
    // and the realm list would be asked with the old session key.
    void LogOn(LoginServer& login) {
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_reports.clear();
        }
        Herald::ClientLink::SetPortForTests(login.Port());
        ClientServices_Logon("player", "secret");
        ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_DISCONNECTED); }));
    }
};

TEST_F(Road, LogonRealmsWorldCharactersAndLogout) {
    WorldServerConfig wc;
    wc.queuePosition = 5;
    wc.characters = {{0x0102030405060708ull, kLongName, 60}, {77, "Second", 3}};
    WorldServer theWorld(wc);
    RedirectServer theRedirect("127.0.0.1:" + std::to_string(theWorld.Port()));
    LoginServerConfig lc;
    lc.realms = {RealmEntry{0, 0, "Other", "127.0.0.1:1", 0},
                 RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(theRedirect.Port()), 0}};
    LoginServer theLogin(lc);
    theWorld.SetKeyFrom(&theLogin.State());

    // Logon: the states in order, M1 and M2 checked, the 40-byte K agreed.
    LogOn(theLogin);
    std::vector<int32_t> want = {LOGIN_STATE_CONNECTING, LOGIN_STATE_CONNECTED,     LOGIN_STATE_AUTHENTICATING,
                                 LOGIN_STATE_CHECKSUM,   LOGIN_STATE_AUTHENTICATED, LOGIN_STATE_DISCONNECTED};
    EXPECT_EQ(ReportedStates(), want);
    {
        std::lock_guard<std::mutex> g(theLogin.State().lock);
        EXPECT_TRUE(theLogin.State().m1Matched);
        ASSERT_EQ(theLogin.State().sessionKey.size(), 40u);
    }
    LoginData data;
    ClientServices_GetCurrent()->GetLoginData(&data);
    EXPECT_EQ(Bytes(data.sessionKey, data.sessionKey + 40), theLogin.State().sessionKey);
    EXPECT_EQ(data.proofValue, 0x1234ABCDu);
    EXPECT_STREQ(data.accountName, "player");  // as typed
    EXPECT_STREQ(ClientServices_GetAccountName(), "player");

    // The logon challenge as sent: layout, codes and the upper-cased account.
    Bytes challenge = theLogin.State().received.at(0);
    ASSERT_EQ(challenge.size(), 4u + 30 + 6);
    EXPECT_EQ(challenge[0], 0x00);
    EXPECT_EQ(GetU16(challenge.data() + 2), 36);
    EXPECT_EQ(Bytes(challenge.begin() + 4, challenge.begin() + 8), (Bytes{'n', 'y', 'Z', 0}));
    EXPECT_EQ(Bytes(challenge.begin() + 8, challenge.begin() + 13), (Bytes{0, 9, 1, 0xE2, 0x0E}));
    EXPECT_EQ(GetU32(challenge.data() + 13), 0x00505043u);
    EXPECT_EQ(GetU32(challenge.data() + 17), 0x004F5358u);
    EXPECT_EQ(Bytes(challenge.begin() + 21, challenge.begin() + 25), (Bytes{'S', 'U', 'n', 'e'}));
    EXPECT_EQ(Bytes(challenge.begin() + 29, challenge.begin() + 33), (Bytes{1, 0, 0, 127}));
    EXPECT_EQ(challenge[33], 6);
    EXPECT_EQ(std::string(challenge.begin() + 34, challenge.end()), "PLAYER");
    // Neither the password nor the key appears in any captured line.
    for (const std::string& line : s_console) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
        EXPECT_EQ(line.find("secret"), std::string::npos);
    }

    // Connect: reconnect logon with R1/R2, the realm list, the realm by name
    // in another case, the redirect, the framed link.
    ClientServices_SelectRealm("test REALM", 0);
    ClientServices_Connect();
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
    ClientConnection* c = ClientServices_GetCurrent();
    EXPECT_EQ(c->StatusCode(), 5u);
    EXPECT_TRUE(ClientServices_IsConnected());
    EXPECT_TRUE(theLogin.State().r2Matched);
    EXPECT_EQ(ClientServices_GetRealmListCount(), 2);
    EXPECT_STREQ(ClientServices_GetSelectedRealm()->name, "Test Realm");
    EXPECT_EQ(ClientServices_GetRealmInfoByIndex(2), nullptr);

    // Authentication: 490, 491 with the digest, 492 with a queue position, then success.
    ClientServices_AccountLogin("player", "x", 0, 0);
    ASSERT_TRUE(Pump([&] { return OpDone(COP_WAIT_QUEUE); }));
    EXPECT_TRUE(c->StatusResult());
    EXPECT_EQ(c->StatusCode(), 12u);
    EXPECT_EQ(s_queue, std::vector<uint32_t>{5});
    {
        std::lock_guard<std::mutex> g(theWorld.State().lock);
        EXPECT_TRUE(theWorld.State().digestMatched);
        const Bytes& auth = theWorld.State().received.at(0);
        Bytes head;
        PutU32(head, 491);
        PutU32(head, 3810);
        PutU32(head, 0x1234ABCD);
        PutStr(head, "player");
        ASSERT_EQ(auth.size(), head.size() + 24);
        EXPECT_EQ(Bytes(auth.begin(), auth.begin() + long(head.size())), head);
    }

    // Characters: the list with a 47-character name, create, delete.
    ClientServices_GetCharacterList();
    ASSERT_TRUE(Pump([] { return OpDone(COP_GET_CHARACTERS); }));
    EXPECT_EQ(c->StatusCode(), 37u);
    ASSERT_EQ(c->CharacterCount(), 2u);
    const CHARACTER_INFO* first = c->Character(0);
    EXPECT_EQ(first->guid, 0x0102030405060708ull);
    EXPECT_EQ(std::string(first->name), kLongName);
    EXPECT_EQ(first->level, 60);
    EXPECT_EQ(first->map, 1u);
    EXPECT_EQ(first->zone, 12u);
    EXPECT_EQ(first->itemDisplay[4], 777u);
    EXPECT_EQ(first->inventoryType[4], 5u);
    EXPECT_FLOAT_EQ(first->position[2], 30.25f);

    CHARACTER_CREATE_INFO info = {};
    QStrCopy(info.name, "Newcomer", sizeof info.name);
    info.race = 2;
    ClientServices_CharacterCreate(info);
    ASSERT_TRUE(Pump([] { return OpDone(COP_CREATE_CHARACTER); }));
    EXPECT_EQ(c->StatusCode(), 40u);
    EXPECT_TRUE(c->StatusResult());
    ClientServices_CharacterDelete(77);
    ASSERT_TRUE(Pump([] { return OpDone(COP_DELETE_CHARACTER); }));
    EXPECT_EQ(c->StatusCode(), 46u);

    // Enter the world and log out.
    ClientServices_CharacterLogin(0x0102030405060708ull, 0, nullptr);
    EXPECT_STREQ(ClientServices_GetCharacterName(), kLongName.c_str());
    ClientServices_CharacterSetInGame(1);
    EXPECT_TRUE(ClientServices_CharacterIsInGame());
    ClientServices_CharacterLogout(false);
    EXPECT_TRUE(ClientServices_CharacterLoggingOut());
    ASSERT_TRUE(Pump([] { return !ClientServices_CharacterIsInGame(); }));
    EXPECT_FALSE(ClientServices_CharacterLoggingOut());
    EXPECT_EQ(s_events, std::vector<std::string>{"PLAYER_CAMPING"});

    // The requests as the world server saw them.
    {
        std::lock_guard<std::mutex> g(theWorld.State().lock);
        std::vector<uint32_t> ids;
        for (const Bytes& p : theWorld.State().received) {
            ids.push_back(GetU32(p.data()));
        }
        EXPECT_EQ(ids, (std::vector<uint32_t>{491, 55, 54, 56, 61, 75}));
        Bytes create = theWorld.State().received.at(2);
        Bytes want;
        PutU32(want, 54);
        PutStr(want, "Newcomer");
        PutBytes(want, "\x02\0\0\0\0\0\0\0\0", 9);
        EXPECT_EQ(create, want);
    }

    // Every status change in order.
    std::vector<std::string> lines = StatusLines();
    std::vector<std::string> expected = {
        "ClientConnection Initiating: COP_CONNECT code=CSTATUS_CONNECTING ",
        "ClientConnection Completed: COP_CONNECT code=RESPONSE_CONNECTED result=TRUE",
        "ClientConnection Initiating: COP_AUTHENTICATE code=CSTATUS_AUTHENTICATING ",
        "ClientConnection Initiating: COP_WAIT_QUEUE code=AUTH_WAIT_QUEUE ",
        "ClientConnection Completed: COP_WAIT_QUEUE code=AUTH_OK result=TRUE",
        "ClientConnection Initiating: COP_GET_CHARACTERS code=36 ",
        "ClientConnection Completed: COP_GET_CHARACTERS code=37 result=TRUE",
        "ClientConnection Initiating: COP_CREATE_CHARACTER code=39 ",
        "ClientConnection Completed: COP_CREATE_CHARACTER code=40 result=TRUE",
        "ClientConnection Initiating: COP_DELETE_CHARACTER code=45 ",
        "ClientConnection Completed: COP_DELETE_CHARACTER code=46 result=TRUE",
        "ClientConnection Initiating: COP_LOGIN_CHARACTER code=48 ",
        "ClientConnection Completed: COP_LOGIN_CHARACTER code=49 result=TRUE",
        "ClientConnection Completed: COP_LOGIN_CHARACTER code=49 result=TRUE",
    };
    EXPECT_EQ(lines, expected);
}

// The login screens ask for the authentication a frame or more after the
// connect completes; by then the server's reply (and any wait-queue reply
// before it) has arrived. It is held and given to them when they ask.
TEST_F(Road, AccountLoginSeveralPollsAfterTheConnect) {
    for (uint32_t queue : {0u, 5u}) {
        SCOPED_TRACE(queue);
        WorldServerConfig wc;
        wc.queuePosition = queue;
        WorldServer theWorld(wc);
        RedirectServer theRedirect("127.0.0.1:" + std::to_string(theWorld.Port()));
        LoginServerConfig lc;
        lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(theRedirect.Port()), 0}};
        LoginServer theLogin(lc);
        theWorld.SetKeyFrom(&theLogin.State());
        s_queue.clear();
        LogOn(theLogin);
        ClientServices_SelectRealm("Test Realm", 0);
        ClientServices_Connect();
        ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
        ClientConnection* c = ClientServices_GetCurrent();
        // The final reply is in before the screens ask; the connect's
        // status stands meanwhile.
        ASSERT_TRUE(Pump([c] { return c->HeldAuthCode() == 12; }));
        for (int poll = 0; poll < 5; ++poll) {
            ClientServices_PollEventQueue();
        }
        EXPECT_TRUE(OpDone(COP_CONNECT));
        EXPECT_EQ(c->StatusCode(), 5u);
        EXPECT_TRUE(s_queue.empty());

        ClientServices_AccountLogin("player", "", 0, 0);
        ZYNCS_OPS want = queue ? COP_WAIT_QUEUE : COP_AUTHENTICATE;
        ASSERT_TRUE(Pump([want] { return OpDone(want); }));
        EXPECT_TRUE(c->StatusResult());
        EXPECT_EQ(c->StatusCode(), 12u);
        EXPECT_EQ(c->HeldAuthCode(), 0u);
        EXPECT_EQ(s_queue, queue ? std::vector<uint32_t>{queue} : std::vector<uint32_t>{});

        // The session goes on as usual.
        ClientServices_GetCharacterList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_CHARACTERS); }));
        EXPECT_EQ(c->StatusCode(), 37u);
        ClientServices_Disconnect();
        ASSERT_TRUE(Pump([] { return !ClientServices_IsConnected(); }));
    }
}

// The main thread can sleep until the link has something for it: each log-on
// report, each link event and each run of world messages wakes a wait, so a
// loop that only waits and polls gets through the logon, the connect, the
// authentication and the character list.
TEST_F(Road, TheMainThreadsWaitWakesForEachReportLinkEventAndMessage) {
    RoadServers road(WorldServerConfig{});
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_reports.clear();
    }
    Herald::ClientLink::SetPortForTests(road.login.Port());
    // Waits and polls until `done`; false when a wait ran out first.
    auto waitFor = [](const std::function<bool()>& done) {
        ClientServices_PollEventQueue();
        while (!done()) {
            if (!ClientServices_WaitForEvents(30000)) {
                return false;
            }
            ClientServices_PollEventQueue();
        }
        return true;
    };
    ClientServices_Logon("player", "secret");
    ASSERT_TRUE(waitFor([] { return Reported(LOGIN_STATE_DISCONNECTED); }));
    ClientServices_SelectRealm("Test Realm", 0);
    ClientServices_Connect();
    ASSERT_TRUE(waitFor([] { return OpDone(COP_CONNECT); }));
    ClientServices_AccountLogin("player", "", 0, 0);
    ASSERT_TRUE(waitFor([] { return OpDone(COP_AUTHENTICATE); }));
    ClientServices_GetCharacterList();
    ASSERT_TRUE(waitFor([] { return OpDone(COP_GET_CHARACTERS); }));
    ClientServices_Disconnect();
    ASSERT_TRUE(Pump([] { return !ClientServices_IsConnected(); }));
}

// The connect is reported by another thread than the messages: on a busy
// machine the authentication reply can be handled before the connect's
// completion. It is held all the same, and the connect still completes.
TEST_F(Road, AnAuthenticationReplyBeforeTheConnectCompletesIsHeld) {
    // The client's operation completes from the held reply, possibly before
    // the world has read its authentication: the road stops the world before
    // the login server it reads the key from.
    RoadServers road(WorldServerConfig{});
    LogOn(road.login);
    ClientServices_SelectRealm("Test Realm", 0);
    ClientServices_Connect();
    ClientConnection* c = ClientServices_GetCurrent();
    ASSERT_EQ(c->StatusOp(), COP_CONNECT);
    ASSERT_FALSE(c->StatusComplete());
    const uint8_t reply[] = {0xEC, 0x01, 12};  // 492, code 12
    CDataStore msg(reply, sizeof reply);
    uint16_t id = 0;
    msg.Get(id);
    ClientConnection::MessageHandler(c, id, 0, &msg);
    EXPECT_EQ(c->HeldAuthCode(), 12u);
    EXPECT_FALSE(c->StatusComplete());
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
    EXPECT_EQ(c->StatusCode(), 5u);
    ClientServices_AccountLogin("player", "", 0, 0);
    ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
    EXPECT_EQ(c->StatusCode(), 12u);
    ClientServices_Disconnect();
    ASSERT_TRUE(Pump([] { return !ClientServices_IsConnected(); }));
}

// A disconnect counts at once: a connect asked for before the old link's end
// has been reported makes a new link, and that end does not undo it.
TEST_F(Road, ReconnectRightAfterDisconnect) {
    WorldServer theWorld(WorldServerConfig{});
    RedirectServer theRedirect("127.0.0.1:" + std::to_string(theWorld.Port()));
    LoginServerConfig lc;
    lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(theRedirect.Port()), 0}};
    LoginServer theLogin(lc);
    theWorld.SetKeyFrom(&theLogin.State());
    LogOn(theLogin);
    ClientServices_SelectRealm("Test Realm", 0);
    ClientServices_Connect();
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT) && ClientServices_IsConnected(); }));

    EXPECT_TRUE(ClientServices_Disconnect());
    EXPECT_FALSE(ClientServices_IsConnected());
    ClientServices_Connect();
    EXPECT_FALSE(ClientServices_GetCurrent()->StatusComplete());  // not the old link's success
    // The old link's end does not close the new connect early.
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
    EXPECT_EQ(ClientServices_GetCurrent()->StatusCode(), 5u);
    ASSERT_TRUE(Pump([] { return ClientServices_IsConnected(); }));
    EXPECT_EQ(theRedirect.Accepted(), 2);
    EXPECT_FALSE(Pump([] { return !ClientServices_IsConnected(); }, 300));
    EXPECT_EQ(ClientServices_GetCurrent()->GetNetState(), NS_CONNECTED);
}

// Both logon challenges carry the client's locale, first letter most
// significant, so the wire shows it last letter first.
TEST_F(Road, TheChallengesCarryTheClientsLocale) {
    NETIMPORTS imports = NetImports();
    imports.localeCode = [] { return "deDE"; };
    NetSetImports(&imports);
    RoadServers servers(WorldServerConfig{});
    LoginServer& theLogin = servers.login;
    LogOn(theLogin);
    ClientServices_SelectRealm("Test Realm", 0);
    ClientServices_Connect();
    ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
    std::vector<uint8_t> commands;
    {
        std::lock_guard<std::mutex> g(theLogin.State().lock);
        for (const Bytes& message : theLogin.State().received) {
            if (message.size() >= 25 && (message[0] == 0x00 || message[0] == 0x02)) {
                commands.push_back(message[0]);
                EXPECT_EQ(Bytes(message.begin() + 21, message.begin() + 25), (Bytes{'E', 'D', 'e', 'd'}))
                    << int(message[0]);
            }
        }
    }
    EXPECT_EQ(commands, (std::vector<uint8_t>{0x00, 0x02}));
}

}  // namespace
