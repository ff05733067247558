#ifndef NET_HERALD_H
#define NET_HERALD_H

// Herald, the account-login protocol. ClientLink is the client end: one raw
// TCP stream to a login server on port 3724, commands of a command byte and
// little-endian fields. It logs an account in with SRP6, or proves a session
// key kept from an earlier logon (the reconnect), asks for the realm list
// and carries the patch-transfer commands. Every decision belongs to its
// ClientResponse; a private timer thread "HeraldTimerEvt" ticks every 100 ms
// and asks the response how to log on once the connection is up.
//
// A server command is accepted only in the link state where the protocol
// expects it; any other command, an unknown byte, a length that lies or a
// read past the end is a protocol error that closes the link.

#include <atomic>
#include <cstdint>

#include "base/Quarn.h"
#include "net/CDataStore.h"
#include "net/Srp6.h"
#include "net/ZynConnection.h"

namespace Herald {

constexpr uint16_t LOGIN_PORT = 3724;

enum : uint8_t {
    CMD_AUTH_LOGON_CHALLENGE = 0x00,
    CMD_AUTH_LOGON_PROOF = 0x01,
    CMD_AUTH_RECONNECT_CHALLENGE = 0x02,
    CMD_AUTH_RECONNECT_PROOF = 0x03,
    CMD_REALM_LIST = 0x10,
    CMD_XFER_INITIATE = 0x30,
    CMD_XFER_DATA = 0x31,
    CMD_XFER_ACCEPT = 0x32,
    CMD_XFER_RESUME = 0x33,
    CMD_XFER_CANCEL = 0x34,
};

// What a command handler answers.
enum : int { CMD_INCOMPLETE = 0, CMD_ERROR = 1, CMD_CONSUMED = 2 };

enum : uint8_t {
    RESULT_SUCCESS = 0,
    RESULT_SRP_FAILED = 5,
    RESULT_PATCH = 10,
    RESULT_BAD_PROOF = 11,
    RESULT_OTHER = 255
};

class ClientResponse {
public:
    virtual ~ClientResponse() = default;
    virtual bool Connected(const NETADDR& peer);
    virtual bool Disconnected();
    virtual bool CantConnect();
    virtual bool OnlineIdle();
    virtual void GetLogonMethod() = 0;
    virtual void GetVersionProof(const uint8_t challenge[16]) = 0;
    virtual void GetFileStatus(const char* name, uint64_t size, const uint8_t md5[16]) = 0;
    virtual void LogonResult(uint8_t result, const uint8_t* key, uint32_t keyLen) = 0;
    virtual void FileData(const uint8_t* bytes, uint32_t count) = 0;
    virtual void RealmListResult(CDataStore* store);
};

class ClientLink : public ZynConnectionResponse {
public:
    enum State : int32_t {
        STATE_DISCONNECTED = 0,
        STATE_RESOLVING = 1,
        STATE_CONNECTED = 2,
        STATE_AUTHENTICATING = 3,
        STATE_CONNECT_VERSION = 4,
        STATE_RECONNECT_VERSION = 5,
        STATE_AUTHENTICATED = 6,
    };

    struct Logon {
        const char* account;
        const uint8_t* credential;  // the password text, or the 40-byte session key
        uint32_t credentialLen;
        uint32_t gameCode;
        uint32_t platform;
        uint32_t osId;
        uint8_t versionMajor;
        uint8_t versionMinor;
        uint8_t versionPatch;
        uint16_t build;
        uint32_t locale;
        int32_t timeZoneBias;
    };

    explicit ClientLink(ClientResponse* response);
    ~ClientLink() override;

    //                  interface
    void Connect(const char* host);
    void Disconnect();
    void LogonNewSession(const Logon& logon);
    void LogonStoredSession(const Logon& logon);
    void ProveVersion(const uint8_t proof[20]);
    void GetRealmList();
    void FileStatus(bool accept, uint64_t offset);
    void FileComplete();

    // Closes the connection from the link's timer thread at its next tick,
    // whatever the state; safe from any thread, also while a callback of the
    // link holds its lock.
    void RequestClose() { m_closeRequested.store(true); }
    // False when the timer thread could not be started (the thread table was
    // full): the link never logs on and is to be given up.
    bool Running() const { return m_timerRunning; }

    State GetState();
    uint32_t ProofValue() const { return m_proofValue; }
    const char* AccountName() const { return m_accountName; }
    // The port the next Connect uses (3724; tests point it at their server).
    static void SetPortForTests(uint16_t port);
    // The login server's address among `count`: one draw of a generator
    // seeded with the time in seconds (or the seed tests set; 0 restores the
    // clock), modulo the count.
    static uint32_t ChooseAddress(uint32_t count);
    static void SetAddressSeedForTests(uint32_t seed);

    // Parses the received bytes: consumed gets the bytes of whole commands;
    // false on a protocol error. Used by WCDataReady and the fuzz target.
    bool Process(CDataStore& store, uint32_t* consumed);
    // The timer's tick.
    void Call();

    void WCMessageReady(ZynConnection* conn, uint32_t time, CDataStore* msg) override;
    void WCConnected(ZynConnection* conn, ZynConnection* accepted, uint32_t time, const NETCONNADDR* addr) override;
    void WCCantConnect(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) override;
    void WCDisconnected(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) override;
    void WCDataReady(ZynConnection* conn, uint32_t time, const uint8_t* bytes, uint32_t count) override;

    // Test and fuzz entry: puts the link into a state as if the protocol had got there.
    void ForceStateForTests(State state, uint32_t expectFlags);

private:
    enum : uint32_t {
        EXPECT_LOGON_CHALLENGE = 1,
        EXPECT_LOGON_PROOF = 2,
        EXPECT_RECONNECT_CHALLENGE = 4,
        EXPECT_RECONNECT_PROOF = 8,
        EXPECT_REALM_LIST = 16,
        EXPECT_XFER_INITIATE = 32,
        EXPECT_XFER_DATA = 64,
    };

    int CmdAuthLogonChallenge(CDataStore& msg);
    int CmdAuthLogonProof(CDataStore& msg);
    int CmdAuthReconnectChallenge(CDataStore& msg);
    int CmdAuthReconnectProof(CDataStore& msg);
    int CmdRealmList(CDataStore& msg);
    int CmdXferInitiate(CDataStore& msg);
    int CmdXferData(CDataStore& msg);
    void SendStore(CDataStore& store);
    void PackLogon(CDataStore& store, const Logon& logon);
    void SetAccount(const char* account);
    void DropConnection();
    // Drops the connection only while it is still the link's own.
    void DropConnection(ZynConnection* conn);
    // Tells the response the connection ended (CantConnect or Disconnected)
    // while the connection stays the link's own; false when the response
    // deleted the link meanwhile on this thread.
    bool HearEnd(bool (ClientResponse::*end)(), bool* done);
    void SetState(State state);
    void EnterState(State state);       // sets the state and awaits no command
    void SetExpect(uint32_t expect);    // the commands awaited, under the lock
    void ClearExpect(uint32_t expect);  // stops awaiting these commands
    ZynConnection* TakeConnection();    // detaches the connection from the link
    void AskVersionProof(const void* version);
    void Fail(uint8_t result);
    static uint32_t TimerProc(void* arg);

    uint32_t m_proofValue;
    uint32_t m_localAddress;
    State m_state;
    uint32_t m_expect;  // which server commands the protocol awaits now
    SRP6_Client m_srp;
    QCritSect m_lock;
    CDataStore m_recv;
    ZynConnection* m_conn;
    ClientResponse* m_response;
    // Set while a callback tells the response of the end: the destructor,
    // run by that response on the callback's thread, marks it.
    std::atomic<bool*> m_goneFlag{nullptr};
    std::atomic<uint32_t> m_goneThread{0};
    char m_accountName[64];
    uint8_t m_serverChallenge[32];
    uint8_t m_sessionKey[40];
    uint64_t m_xferLeft;  // bytes the current transfer may still send
    QThread m_timerThread;
    QEvent m_timerStop{1, 0};
    bool m_timerRunning;
    std::atomic<bool> m_closeRequested{false};
};

}  // namespace Herald

#endif
