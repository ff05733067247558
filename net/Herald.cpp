/*
 * Speaks the client side of the login protocol over a ZynConnection. The owner's calls pack and
 * send messages, WCDataReady collects the replies in m_recv, and Process hands each command to a
 * handler that reports to the ClientResponse. m_state says how far the logon has come and m_expect
 * which replies are welcome; an unawaited command ends the connection. A timer thread runs Call,
 * which asks the response for a logon while the link is connected. m_lock guards the state shared
 * by these threads and must be re-entrant, since calls that hold it call others that take it.
 */
#include "net/Herald.h"

#include <md5.h>
#include <string.h>

#include <cstring>

#include "math/Math.h"

namespace Herald {

namespace {

uint16_t s_port = LOGIN_PORT;
// Zero means no fixed seed, and ChooseAddress then seeds from the clock.
std::atomic<uint32_t> s_addressSeed{0};

// The protocol's log hooks write nothing in this client; received bytes may
// hold proofs and keys, so they never reach a log.
void ZLog(const char*, unsigned) {}

// Codes up to 12 pass unchanged; 13 and above become RESULT_OTHER, so the response isn't handed a
// larger code straight from the wire.
uint8_t MapResult(uint8_t result) { return result > 12 ? uint8_t(RESULT_OTHER) : result; }

// A patch name from the server: one plain file name, nothing that walks.
bool BareFileName(const char* name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (!name[0] || std::strstr(name, "..")) {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
            return false;
        }
    }
    return true;
}

}  // namespace

// True keeps the new connection; false makes WCConnected disconnect it.
bool ClientResponse::Connected(const NETADDR&) { return true; }
// True here, as in CantConnect, makes the link delete itself after the end of its connection. A
// response that keeps these defaults needs a link created with new and must not use it afterwards.
bool ClientResponse::Disconnected() { return true; }
bool ClientResponse::CantConnect() { return true; }
// Asked at each timer tick while authenticated; false closes the connection.
bool ClientResponse::OnlineIdle() { return true; }
void ClientResponse::RealmListResult(CDataStore*) {}

// Port 0 restores LOGIN_PORT.
void ClientLink::SetPortForTests(uint16_t port) { s_port = port ? port : LOGIN_PORT; }

// Picks one of count addresses by remainder, so a draw of 7 among 3 gives index 1. A count of zero
// returns 0 instead of dividing by it. With a fixed seed the choice repeats.
uint32_t ClientLink::ChooseAddress(uint32_t count) {
    uint32_t fixed = s_addressSeed.load();
    NVeltrax::CRndSeed seed(fixed != 0 ? fixed : OsGetTime());
    return count != 0 ? NVeltrax::CRandom::uint32_(seed) % count : 0;
}

void ClientLink::SetAddressSeedForTests(uint32_t seed) { s_addressSeed.store(seed); }

ClientLink::ClientLink(ClientResponse* response)
    : m_proofValue(0),
      m_localAddress(0),
      m_state(STATE_DISCONNECTED),
      m_expect(0),
      m_conn(nullptr),
      m_response(response),
      m_xferLeft(0),
      m_timerRunning(false) {
    m_accountName[0] = 0;
    std::memset(m_serverChallenge, 0, sizeof m_serverChallenge);
    std::memset(m_sessionKey, 0, sizeof m_sessionKey);
    // Started last, because the new thread may enter Call at once and needs the other members
    // ready. If the thread can't be created, the false result tells the destructor not to wait for
    // it.
    m_timerRunning = QThread::Create(TimerProc, this, &m_timerThread, "HeraldTimerEvt");
}

// Waits for the timer thread to end, so it must not run on that thread or under m_lock, which Call
// needs to finish. The connection is dropped next, and the key and SRP state are wiped after that,
// when no callback can still be using them.
ClientLink::~ClientLink() {
    if (bool* gone = m_goneFlag.load()) {
        // Only a deletion from inside HearEnd on the same thread sets the flag. On another thread,
        // HearEnd is still running normally and DropConnection waits for it.
        if (m_goneThread.load() == QGetCurrentThreadId()) {
            *gone = true;
        }
    }
    if (m_timerRunning) {
        m_timerStop.Set();
        m_timerThread.Wait(QINFINITE);
        m_timerRunning = false;
    }
    DropConnection();
    explicit_bzero(m_sessionKey, sizeof m_sessionKey);
    m_srp.Wipe();
}

uint32_t ClientLink::TimerProc(void* arg) {
    ClientLink* link = static_cast<ClientLink*>(arg);
    // The wait is both the 100 ms tick and the stop signal: a timeout runs Call, and setting the
    // event ends the loop.
    while (link->m_timerStop.Wait(100) == QWAIT_TIMEOUT) {
        link->Call();
    }
    return 0;
}

ClientLink::State ClientLink::GetState() {
    QCritSectLock locked(m_lock);
    return m_state;
}

void ClientLink::SetState(State state) {
    QCritSectLock locked(m_lock);
    m_state = state;
}

// State and expectations change under one lock, so no thread that takes the lock sees the new
// state with the old flags. SetState, by contrast, leaves m_expect as it is.
void ClientLink::EnterState(State state) {
    QCritSectLock locked(m_lock);
    m_state = state;
    m_expect = 0;
}

// The server's 16 version bytes sit inside the receive buffer; the owner gets its own copy.
void ClientLink::AskVersionProof(const void* version) {
    uint8_t challenge[16];
    std::memcpy(challenge, version, 16);
    m_response->GetVersionProof(challenge);
}

void ClientLink::SetExpect(uint32_t expect) {
    QCritSectLock locked(m_lock);
    m_expect = expect;
}

void ClientLink::ClearExpect(uint32_t expect) {
    QCritSectLock locked(m_lock);
    m_expect &= ~expect;
}

// The link's reference passes to the caller, who must release it. Taking and clearing are one
// locked step, so a second caller gets null and the connection isn't released twice.
ZynConnection* ClientLink::TakeConnection() {
    QCritSectLock locked(m_lock);
    ZynConnection* conn = m_conn;
    m_conn = nullptr;
    return conn;
}

void ClientLink::ForceStateForTests(State state, uint32_t expectFlags) {
    QCritSectLock locked(m_lock);
    m_state = state;
    m_expect = expectFlags;
    // The largest count keeps CmdXferData from refusing blocks when no CMD_XFER_INITIATE has set a
    // size.
    m_xferLeft = ~uint64_t(0);
}

void ClientLink::Call() {
    QCritSectLock locked(m_lock);
    if (m_closeRequested.load()) {
        // Again at every tick: a connection still being made closes once it is up.
        Disconnect();
        return;
    }
    // The question is repeated at each tick until a logon call moves the state on. Fail sets the
    // state back to connected, so a refused logon leads to a new question. The response is called
    // with m_lock held.
    if (m_state == STATE_CONNECTED) {
        m_response->GetLogonMethod();
    } else if (m_state == STATE_AUTHENTICATED) {
        if (!m_response->OnlineIdle()) {
            Disconnect();
        }
    }
}

// --- the owner's operations ---------------------------------------------------

void ClientLink::Connect(const char* host) {
    ZynConnection* conn;
    {
        QCritSectLock locked(m_lock);
        if (m_state != STATE_DISCONNECTED) {
            return;
        }
        // Leaving STATE_DISCONNECTED under the lock makes a second Connect return without creating
        // another connection.
        m_state = STATE_RESOLVING;
        m_expect = 0;
        m_conn = ZynConnection::Create(this, __FILE__, __LINE__);
        m_conn->SetType(ZYNC_TYPE_STREAM);
        m_conn->SetAddressChoice(ChooseAddress);
        conn = m_conn;
        // The call below runs outside the lock, where another thread may take and release m_conn;
        // this extra reference keeps the object alive until it returns.
        conn->AddRef();
    }
    // The lookup runs on the connection layer's resolver; an unknown host
    // comes back as WCCantConnect.
    conn->Connect(host ? host : "", s_port, 5000);
    conn->Release();
}

// Only asks for the close. m_conn keeps its reference, which is given up in DropConnection.
void ClientLink::Disconnect() {
    QCritSectLock locked(m_lock);
    if (m_conn) {
        m_conn->Disconnect();
    }
}

// Takes the connection from the link; detaching waits for a callback running
// on another thread, so it happens outside the lock.
void ClientLink::DropConnection() {
    ZynConnection* conn = TakeConnection();
    if (conn) {
        conn->Disconnect();
        conn->SetResponse(nullptr);
        conn->Release();
    }
}

void ClientLink::DropConnection(ZynConnection* conn) {
    {
        QCritSectLock locked(m_lock);
        // The test and the clearing happen under one lock, so if another thread has already taken
        // this connection, it isn't released a second time.
        if (conn == nullptr || m_conn != conn) {
            return;
        }
        m_conn = nullptr;
    }
    conn->Disconnect();
    conn->SetResponse(nullptr);
    conn->Release();
}

// The store must be finalized before its buffer is read. Without a connection the message is
// dropped silently, and the caller isn't told.
void ClientLink::SendStore(CDataStore& store) {
    store.Finalize();
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.GetBufferParams(&data, &size, nullptr);
    QCritSectLock locked(m_lock);
    if (m_conn && size) {
        m_conn->SendRaw(data, size);
    }
}

// The upper-cased name is what the messages, the SRP start and the reconnect digests all use, so
// it has to be set before any of them. Null becomes an empty name.
void ClientLink::SetAccount(const char* account) {
    QStrCopy(m_accountName, account ? account : "", sizeof m_accountName);
    QStrUpper(m_accountName);
}

void ClientLink::PackLogon(CDataStore& store, const Logon& logon) {
    // Reserves the 16-bit length, which is filled in at the end. start is taken after it, so the
    // length counts only the bytes that follow the field.
    Space<uint16_t> size(store);
    uint32_t start = store.Size();
    store.Put(logon.gameCode)
        .Put(logon.versionMajor)
        .Put(logon.versionMinor)
        .Put(logon.versionPatch)
        .Put(logon.build)
        .Put(logon.platform)
        .Put(logon.osId)
        .Put(logon.locale)
        .Put(logon.timeZoneBias)
        .Put(m_localAddress);
    // The name goes out with a length byte and no terminator: "ABC" is 3 followed by three
    // letters.
    uint32_t len = uint32_t(std::strlen(m_accountName));
    store.Put(uint8_t(len));
    store.PutArray(reinterpret_cast<const uint8_t*>(m_accountName), len);
    size.Set(uint16_t(store.Size() - start));
}

void ClientLink::LogonNewSession(const Logon& logon) {
    QCritSectLock locked(m_lock);
    m_state = STATE_AUTHENTICATING;
    // Set before sending, so a reply that arrives at once on the worker thread is already awaited.
    m_expect = EXPECT_LOGON_CHALLENGE;
    SetAccount(logon.account);
    // The password is upper-cased in a copy that is wiped at once.
    uint32_t len = logon.credential ? logon.credentialLen : 0;
    // The extra byte leaves room for the terminator, and makes an absent password a valid empty
    // string.
    char* password = static_cast<char*>(QALLOC(len + 1));
    if (len) {
        std::memcpy(password, logon.credential, len);
    }
    password[len] = 0;
    QStrUpper(password);
    m_srp.BeginAuthentication(m_accountName, password);
    // explicit_bzero isn't optimized away, as a plain memset just before a free may be.
    explicit_bzero(password, len + 1);
    QFREE(password);
    CDataStoreCache<1024> msg;
    msg.Put(uint8_t(CMD_AUTH_LOGON_CHALLENGE)).Put(uint8_t(0));
    PackLogon(msg, logon);
    SendStore(msg);
}

void ClientLink::LogonStoredSession(const Logon& logon) {
    QCritSectLock locked(m_lock);
    m_state = STATE_AUTHENTICATING;
    m_expect = EXPECT_RECONNECT_CHALLENGE;
    SetAccount(logon.account);
    // Here the credential is the stored session key, taken as raw bytes. Clearing first means a
    // shorter credential is padded with zeros and a missing one leaves no old key behind; a longer
    // one is cut to the array.
    std::memset(m_sessionKey, 0, sizeof m_sessionKey);
    if (logon.credential) {
        std::memcpy(m_sessionKey, logon.credential,
                    logon.credentialLen < sizeof m_sessionKey ? logon.credentialLen : sizeof m_sessionKey);
    }
    CDataStoreCache<1024> msg;
    msg.Put(uint8_t(CMD_AUTH_RECONNECT_CHALLENGE)).Put(uint8_t(0));
    PackLogon(msg, logon);
    SendStore(msg);
}

// Answers GetVersionProof, either from inside that callback or later from another thread. In any
// state other than the two version states it does nothing.
void ClientLink::ProveVersion(const uint8_t proof[20]) {
    QCritSectLock locked(m_lock);
    // EnterState cleared m_expect and sending sets the flag, so the flag shows that the proof has
    // gone out and a second call sends nothing.
    if (m_state == STATE_CONNECT_VERSION && !(m_expect & EXPECT_LOGON_PROOF)) {
        CDataStoreCache<1024> msg;
        msg.Put(uint8_t(CMD_AUTH_LOGON_PROOF));
        // The message is 1 + 32 + 20 + 20 = 73 bytes, command byte included.
        msg.PutArray(m_srp.A(), 32).PutArray(m_srp.M1(), 20).PutArray(proof, 20);
        m_expect = EXPECT_LOGON_PROOF;
        SendStore(msg);
    } else if (m_state == STATE_RECONNECT_VERSION && !(m_expect & EXPECT_RECONNECT_PROOF)) {
        uint32_t now = OsGetTime();
        // Highest byte first whatever the machine's own order: 0x01020304 becomes 01 02 03 04.
        uint8_t timeBE[4] = {uint8_t(now >> 24), uint8_t(now >> 16), uint8_t(now >> 8), uint8_t(now)};
        uint32_t accountLen = uint32_t(std::strlen(m_accountName));
        MD5_CTX md5;
        MD5Init(&md5);
        MD5Update(&md5, reinterpret_cast<const uint8_t*>(m_accountName), accountLen);
        MD5Update(&md5, timeBE, 4);
        uint8_t r1[16];
        MD5Final(r1, &md5);
        SHA1_CONTEXT sha;
        SHA1_Init(&sha);
        // The digest covers account, r1, server challenge and session key in this order. r1 is
        // sent along so the server can repeat the calculation, while the key itself stays out of
        // the message.
        SHA1_Update(&sha, m_accountName, accountLen);
        SHA1_Update(&sha, r1, 16);
        // A reconnect challenge fills only the first 16 bytes of m_serverChallenge; the logon
        // challenge uses 32.
        SHA1_Update(&sha, m_serverChallenge, 16);
        SHA1_Update(&sha, m_sessionKey, 40);
        uint8_t r2[20];
        SHA1_Final(r2, &sha);
        // The hash state has taken in the session key, so it is wiped too.
        explicit_bzero(&sha, sizeof sha);
        CDataStoreCache<1024> msg;
        msg.Put(uint8_t(CMD_AUTH_RECONNECT_PROOF));
        msg.PutArray(r1, 16).PutArray(r2, 20).PutArray(proof, 20);
        m_expect = EXPECT_RECONNECT_PROOF;
        SendStore(msg);
    }
}

void ClientLink::GetRealmList() {
    QCritSectLock locked(m_lock);
    if (m_state == STATE_AUTHENTICATED) {
        CDataStoreCache<1024> msg;
        msg.Put(uint8_t(CMD_REALM_LIST)).Put(uint32_t(0));
        // Added to the other flags rather than replacing them, so a reply already awaited stays
        // welcome.
        m_expect |= EXPECT_REALM_LIST;
        SendStore(msg);
    }
}

// Answers GetFileStatus. Offset 0 accepts the file from the start, and any other offset asks for
// the rest from there.
void ClientLink::FileStatus(bool accept, uint64_t offset) {
    CDataStoreCache<1024> msg;
    QCritSectLock locked(m_lock);
    if (!accept) {
        msg.Put(uint8_t(CMD_XFER_CANCEL));
        m_expect &= ~uint32_t(EXPECT_XFER_DATA);
    } else {
        if (offset) {
            msg.Put(uint8_t(CMD_XFER_RESUME)).Put(offset);
        } else {
            msg.Put(uint8_t(CMD_XFER_ACCEPT));
        }
        // What is left shrinks by the part already held: of 1000 bytes with offset 400, 600 may
        // still come. An offset beyond the size gives 0 instead of wrapping, and then only empty
        // blocks pass.
        m_xferLeft = offset <= m_xferLeft ? m_xferLeft - offset : 0;
        m_expect |= EXPECT_XFER_DATA;
    }
    SendStore(msg);
}

void ClientLink::FileComplete() {
    CDataStoreCache<1024> msg;
    QCritSectLock locked(m_lock);
    msg.Put(uint8_t(CMD_XFER_CANCEL));
    // A data command that arrives after this is no longer expected, and Process treats it as an
    // error.
    m_expect &= ~uint32_t(EXPECT_XFER_DATA);
    SendStore(msg);
}

// --- connection callbacks (worker thread) -------------------------------------

void ClientLink::WCMessageReady(ZynConnection*, uint32_t, CDataStore*) {}

void ClientLink::WCConnected(ZynConnection*, ZynConnection*, uint32_t, const NETCONNADDR* addr) {
    bool keep;
    {
        QCritSectLock locked(m_lock);
        m_state = STATE_CONNECTED;
        m_expect = 0;
        keep = m_response->Connected(addr->peer);
        // The four bytes from offset 4 are joined with the first one highest, so 10, 0, 0, 5
        // become 0x0A000005. PackLogon sends this value; holding the lock until it is set keeps
        // the timer's Call from asking for a logon too early.
        const uint8_t* self = addr->self.bytes + 4;
        m_localAddress = uint32_t(self[0]) << 24 | uint32_t(self[1]) << 16 | uint32_t(self[2]) << 8 | self[3];
    }
    if (!keep) {
        Disconnect();
    }
}

// The connection stays the link's own while its response hears of the
// end: a link destroyed on another thread meanwhile takes the connection
// and so waits for this callback to return before it goes. A response may
// also delete the link itself, on this thread: the link is then left
// alone. A connection the response made anew is kept.
bool ClientLink::HearEnd(bool (ClientResponse::*end)(), bool* done) {
    bool gone = false;
    // The thread is stored before the flag because the destructor reads the flag first and then
    // compares the thread.
    m_goneThread = QGetCurrentThreadId();
    m_goneFlag = &gone;
    *done = (m_response->*end)();
    // The link is already destroyed here, so no member may be touched. gone and done live on the
    // stack and stay readable.
    if (gone) {
        return false;
    }
    // gone is about to leave scope; a pointer left behind would have the destructor write to a
    // dead stack slot.
    m_goneFlag = nullptr;
    return true;
}

void ClientLink::WCCantConnect(ZynConnection* conn, uint32_t, const NETCONNADDR*) {
    // State and buffer are cleared before the response hears of the failure, so it may call
    // Connect from inside the callback: Connect requires STATE_DISCONNECTED, and old bytes mustn't
    // precede the new stream.
    EnterState(STATE_DISCONNECTED);
    m_recv.Reset();
    bool done = false;
    if (!HearEnd(&ClientResponse::CantConnect, &done)) {
        return;
    }
    // Comes before the deletion and passes conn, so only the connection that ended is dropped.
    DropConnection(conn);
    if (done) {
        delete this;
    }
}

void ClientLink::WCDisconnected(ZynConnection* conn, uint32_t, const NETCONNADDR*) {
    EnterState(STATE_DISCONNECTED);
    m_recv.Reset();
    bool done = false;
    // False means the response deleted the link during the callback, so the return must not touch
    // any member.
    if (!HearEnd(&ClientResponse::Disconnected, &done)) {
        return;
    }
    DropConnection(conn);
    if (done) {
        delete this;
    }
}

// Blocks may split or join commands anywhere, so bytes are gathered in m_recv, which is reopened
// for appending and finalized again for parsing. If Process fails, everything gathered is
// discarded and the connection is closed.
void ClientLink::WCDataReady(ZynConnection*, uint32_t, const uint8_t* bytes, uint32_t count) {
    if (m_recv.IsFinal()) {
        m_recv.Unfinalize();
    }
    m_recv.PutArray(bytes, count);
    m_recv.Finalize();
    uint32_t consumed = 0;
    bool ok = Process(m_recv, &consumed);
    if (!ok) {
        m_recv.Unfinalize();
        m_recv.Reset();
        Disconnect();
        return;
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    m_recv.GetBufferParams(&data, &size, nullptr);
    uint32_t left = size - consumed;
    m_recv.Unfinalize();
    if (consumed == 0) {
        return;  // nothing taken: the bytes stay where they are
    }
    // The tail needs its own copy because Reset gives up the buffer it lies in. If 100 bytes
    // arrived and the commands used 60, the last 40 become the start of the next round.
    uint8_t* rest = left ? static_cast<uint8_t*>(QALLOC(left)) : nullptr;
    if (left) {
        std::memcpy(rest, data + consumed, left);
    }
    m_recv.Reset();
    if (left) {
        m_recv.PutArray(rest, left);
        QFREE(rest);
    }
}

// --- parsing ----------------------------------------------------------------

bool ClientLink::Process(CDataStore& store, uint32_t* consumed) {
    *consumed = store.Tell();
    // consumed advances only past whole commands. A command cut short therefore ends the loop with
    // true, and its bytes, command byte included, are kept until more arrive.
    while (store.Remaining() > 0) {
        uint8_t cmd = 0;
        store.Get(cmd);
        int r;
        switch (cmd) {
            case CMD_AUTH_LOGON_CHALLENGE: r = CmdAuthLogonChallenge(store); break;
            case CMD_AUTH_LOGON_PROOF: r = CmdAuthLogonProof(store); break;
            case CMD_AUTH_RECONNECT_CHALLENGE: r = CmdAuthReconnectChallenge(store); break;
            case CMD_AUTH_RECONNECT_PROOF: r = CmdAuthReconnectProof(store); break;
            case CMD_REALM_LIST: r = CmdRealmList(store); break;
            case CMD_XFER_INITIATE: r = CmdXferInitiate(store); break;
            case CMD_XFER_DATA: r = CmdXferData(store); break;
            // An unknown command can't be skipped, since commands carry no common length field.
            default: r = CMD_ERROR; break;
        }
        if (r == CMD_INCOMPLETE) {
            return true;
        }
        if (r == CMD_ERROR) {
            ZLog("Bad command received [%02X]", cmd);
            return false;
        }
        *consumed = store.Tell();
    }
    return true;
}

// Whether the protocol awaits this command now; also clears the expectation.
#define HERALD_EXPECT(flag)         \
    do {                            \
        if (!(m_expect & (flag))) { \
            return CMD_ERROR;       \
        }                           \
    } while (0)
// Leaves the handler when the command hasn't fully arrived. It will be parsed again from its first
// byte, so a handler must not change state or call the response before its last use of this macro.
#define HERALD_NEED(n)               \
    do {                             \
        if (msg.Remaining() < (n)) { \
            return CMD_INCOMPLETE;   \
        }                            \
    } while (0)

// Returns the link to the connected state without closing it. After RESULT_PATCH the server's file
// offer is the one command still accepted. State and flags are set before the response is told, so
// it can react from inside LogonResult.
void ClientLink::Fail(uint8_t result) {
    SetState(STATE_CONNECTED);
    SetExpect(result == RESULT_PATCH ? uint32_t(EXPECT_XFER_INITIATE) : 0u);
    m_response->LogonResult(MapResult(result), nullptr, 0);
}

int ClientLink::CmdAuthLogonChallenge(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_LOGON_CHALLENGE);
    HERALD_NEED(2u);
    uint8_t zero = 0, result = 0;
    msg.Get(zero).Get(result);
    if (zero != 0) {
        return CMD_ERROR;
    }
    // A refusal ends after these two bytes, so the longer fields mustn't be waited for.
    if (result != 0) {
        Fail(result);
        return CMD_CONSUMED;
    }
    // The checks come in stages because each length is known only once the part before it has been
    // read. With gLen 1 and nLen 32 they ask for 2, 33, 2 and 80 bytes, 117 in all after the
    // command byte; the 48 below is salt plus version.
    HERALD_NEED(33u);
    const void* B = nullptr;
    uint8_t gLen = 0;
    msg.GetDataInSitu(B, 32).Get(gLen);
    HERALD_NEED(uint32_t(gLen) + 1);
    const void* g = nullptr;
    uint8_t nLen = 0;
    msg.GetDataInSitu(g, gLen).Get(nLen);
    HERALD_NEED(uint32_t(nLen) + 48);
    const void* N = nullptr;
    const void* salt = nullptr;
    const void* version = nullptr;
    msg.GetDataInSitu(N, nLen).GetDataInSitu(salt, 32).GetDataInSitu(version, 16);
    if (msg.IsOverrun()) {
        return CMD_ERROR;
    }
    std::memcpy(m_serverChallenge, B, 32);
    int rc = m_srp.CalculateProof(static_cast<const uint8_t*>(N), nLen, static_cast<const uint8_t*>(g), gLen,
                                  static_cast<const uint8_t*>(salt), 32, static_cast<const uint8_t*>(B), 32);
    if (rc != 0) {
        m_srp.Wipe();
        Fail(RESULT_SRP_FAILED);
        return CMD_CONSUMED;
    }
    // Must precede the question, since the response may call ProveVersion from inside it, and that
    // needs this state with its flag clear.
    EnterState(STATE_CONNECT_VERSION);
    AskVersionProof(version);
    return CMD_CONSUMED;
}

int ClientLink::CmdAuthLogonProof(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_LOGON_PROOF);
    HERALD_NEED(1u);
    uint8_t result = 0;
    msg.Get(result);
    if (result != 0) {
        m_srp.Wipe();
        // Here the state stays as it is and LogonResult isn't called; the response next hears of
        // the patch through GetFileStatus. Staying out of the connected state also keeps Call from
        // asking for a new logon.
        if (result == RESULT_PATCH) {
            SetExpect(EXPECT_XFER_INITIATE);
        } else {
            Fail(result);
        }
        return CMD_CONSUMED;
    }
    HERALD_NEED(24u);
    const void* M2 = nullptr;
    uint32_t value = 0;
    msg.GetDataInSitu(M2, 20).Get(value);
    if (msg.IsOverrun()) {
        return CMD_ERROR;
    }
    // The server has to prove itself as well: the logon counts as successful only once its M2
    // verifies.
    if (m_srp.VerifyServerProof(static_cast<const uint8_t*>(M2), 20) != 0) {
        m_srp.Wipe();
        Fail(RESULT_BAD_PROOF);
        return CMD_CONSUMED;
    }
    m_proofValue = value;
    // Set before LogonResult, so the response can call GetRealmList from inside it.
    EnterState(STATE_AUTHENTICATED);
    uint8_t key[40];
    // The key must be copied out before Wipe. The response gets a pointer to this local copy,
    // which is wiped on return, so it has to copy what it wants to keep.
    std::memcpy(key, m_srp.K(), sizeof key);
    m_srp.Wipe();
    m_response->LogonResult(RESULT_SUCCESS, key, sizeof key);
    explicit_bzero(key, sizeof key);
    return CMD_CONSUMED;
}

int ClientLink::CmdAuthReconnectChallenge(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_RECONNECT_CHALLENGE);
    // One unused byte, a 16-byte challenge and 16 version bytes.
    HERALD_NEED(33u);
    uint8_t unused = 0;
    const void* challenge = nullptr;
    const void* version = nullptr;
    msg.Get(unused).GetDataInSitu(challenge, 16).GetDataInSitu(version, 16);
    if (msg.IsOverrun()) {
        return CMD_ERROR;
    }
    std::memcpy(m_serverChallenge, challenge, 16);
    EnterState(STATE_RECONNECT_VERSION);
    AskVersionProof(version);
    return CMD_CONSUMED;
}

int ClientLink::CmdAuthReconnectProof(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_RECONNECT_PROOF);
    HERALD_NEED(1u);
    uint8_t result = 0;
    msg.Get(result);
    if (result != 0) {
        // A refused session key is cleared at once; a further try needs LogonStoredSession to
        // supply it again.
        explicit_bzero(m_sessionKey, sizeof m_sessionKey);
        Fail(result);
        return CMD_CONSUMED;
    }
    EnterState(STATE_AUTHENTICATED);
    uint8_t key[40];
    std::memcpy(key, m_sessionKey, sizeof key);
    // After success the link keeps no key of its own; the response receives the local copy, valid
    // only during the call.
    explicit_bzero(m_sessionKey, sizeof m_sessionKey);
    m_response->LogonResult(RESULT_SUCCESS, key, sizeof key);
    explicit_bzero(key, sizeof key);
    return CMD_CONSUMED;
}

int ClientLink::CmdRealmList(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_REALM_LIST);
    HERALD_NEED(2u);
    uint16_t size = 0;
    msg.Get(size);
    HERALD_NEED(uint32_t(size));
    uint32_t bodyStart = msg.Tell();
    uint32_t unused = 0;
    msg.Get(unused);
    uint32_t countPos = msg.Tell();
    uint8_t count = 0;
    msg.Get(count);
    // Entries are read here only to check their structure; the values are thrown away, and the
    // response parses the same bytes again through the view.
    for (uint32_t i = 0; i < count && !msg.IsOverrun(); ++i) {
        uint32_t type = 0, value = 0;
        uint8_t flags = 0;
        char name[256], address[256];
        msg.Get(type).Get(flags);
        msg.GetString(name, sizeof name).GetString(address, sizeof address);
        msg.Get(value);
    }
    // The entries must end exactly where size says. An empty list has size 5, four unused bytes
    // and a zero count; a different size is an error even if every read succeeded.
    if (msg.IsOverrun() || msg.Tell() - bodyStart != size) {
        return CMD_ERROR;
    }
    // Cleared before the callback, so a GetRealmList called from inside it keeps its new
    // expectation.
    ClearExpect(EXPECT_REALM_LIST);
    const uint8_t* data = nullptr;
    msg.GetBufferParams(&data, nullptr, nullptr);
    CDataStore view;
    // The view starts at the count byte and lies over the receive buffer, so the response must
    // finish with it before returning.
    view.Wrap(data + countPos, msg.Tell() - countPos);
    m_response->RealmListResult(&view);
    return CMD_CONSUMED;
}

int ClientLink::CmdXferInitiate(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_XFER_INITIATE);
    HERALD_NEED(1u);
    uint8_t n = 0;
    msg.Get(n);
    // The 24 bytes are the 64-bit size and the 16-byte MD5.
    HERALD_NEED(uint32_t(n) + 24);
    char name[256];
    const void* raw = nullptr;
    msg.GetDataInSitu(raw, n);
    if (n) {
        std::memcpy(name, raw, n);
    }
    // n is at most 255, so the terminator fits in the 256 bytes.
    name[n] = 0;
    uint64_t size = 0;
    const void* md5 = nullptr;
    msg.Get(size).GetDataInSitu(md5, 16);
    // Comparing lengths catches a zero byte inside the name: three bytes "a", 0, "b" give strlen
    // 1, not 3, and the offer is refused.
    if (msg.IsOverrun() || std::strlen(name) != n || !BareFileName(name)) {
        return CMD_ERROR;
    }
    {
        QCritSectLock locked(m_lock);
        m_expect &= ~uint32_t(EXPECT_XFER_INITIATE);
        // Set before GetFileStatus, because the response may answer with FileStatus from inside
        // it, which subtracts the resume offset from this value.
        m_xferLeft = size;
    }
    uint8_t sum[16];
    std::memcpy(sum, md5, 16);
    m_response->GetFileStatus(name, size, sum);
    return CMD_CONSUMED;
}

int ClientLink::CmdXferData(CDataStore& msg) {
    HERALD_EXPECT(EXPECT_XFER_DATA);
    HERALD_NEED(2u);
    uint16_t n = 0;
    msg.Get(n);
    HERALD_NEED(uint32_t(n));
    const void* bytes = nullptr;
    msg.GetDataInSitu(bytes, n);
    // The server can't send more than it announced: with 600 bytes left, a block of 601 is an
    // error and none of it reaches the response.
    if (msg.IsOverrun() || n > m_xferLeft) {
        return CMD_ERROR;
    }
    m_xferLeft -= n;
    // The block lies in the receive buffer, so the pointer is good only during the call. The
    // expectation stays set because more blocks follow; FileComplete or a refusing FileStatus
    // clears it.
    m_response->FileData(static_cast<const uint8_t*>(bytes), n);
    return CMD_CONSUMED;
}

#undef HERALD_EXPECT
#undef HERALD_NEED

}  // namespace Herald
