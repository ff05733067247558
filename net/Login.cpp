/*
 * Answers the callbacks of a ClientLink during a logon: Login with a typed password, RealmList
 * with the session key which that logon left. Login holds the password only until LogonNewSession
 * has run, stores key and proof value on success, and GetLoginData copies them out in the form
 * RealmListBegin takes. Both classes turn link callbacks into UpdateStatus reports. Login guards
 * its credentials and results with m_lock, while all queries share one global lock with
 * RealmListOrphan. Credentials must be set before Logon, and a RealmList deletes itself when its
 * link ends, so nobody else may keep or delete it.
 */
#include "net/Login.h"

#include <string.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "net/ClientConnection.h"
#include "net/ClientServices.h"
#include "net/NetImports.h"

namespace {

// Three letters leave the top byte zero: the value is 0x005A796E.
constexpr uint32_t kGameCode = uint32_t('Z') << 16 | uint32_t('y') << 8 | uint32_t('n');
constexpr uint32_t kLocaleEnUS = uint32_t('e') << 24 | uint32_t('n') << 16 | uint32_t('U') << 8 | uint32_t('S');

// The client's locale code packed first letter most significant, at most 4 letters.
uint32_t LogonLocale() {
    // A missing hook, a null result and an empty string all fall back to enUS. A code shorter than
    // four letters ends up in the low bytes: "deDE" gives 0x64654445, "de" gives 0x00006465.
    const char* code = NetImports().localeCode != nullptr ? NetImports().localeCode() : nullptr;
    if (code == nullptr || code[0] == '\0') {
        return kLocaleEnUS;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4 && code[i] != '\0'; ++i) {
        // The cast to uint8_t keeps a char above 127 from sign-extending over the letters already
        // packed.
        value = value << 8 | uint8_t(code[i]);
    }
    return value;
}

// Indexed by the LOGIN_STATE value, so the order must follow the enum, 0 to 12. LoginStateName
// checks against the last enumerator and not the array size; a state added to the enum needs its
// name here at the same position.
const char* const kStateNames[] = {
    "LOGIN_STATE_INITIALIZED",   "LOGIN_STATE_CONNECTING",   "LOGIN_STATE_HANDSHAKING",    "LOGIN_STATE_AUTHENTICATING",
    "LOGIN_STATE_AUTHENTICATED", "LOGIN_STATE_FAILED",       "LOGIN_STATE_PATCH_REQUIRED", "LOGIN_STATE_CHECKSUM",
    "LOGIN_STATE_CONNECTED",     "LOGIN_STATE_DISCONNECTED", "REALM_LIST_CONNECTED",       "REALM_LIST_DISCONNECTED",
    "REALM_LIST_CANTCONNECT",
};

// Indexed by the LOGIN_RESULT value, 0 to 15, under the same rule as the state names.
const char* const kResultNames[] = {
    "LOGIN_OK",
    "LOGIN_INVALID_CHALLENGE_MESSAGE",
    "LOGIN_SRP_ERROR",
    "LOGIN_INVALID_PROOF_MESSAGE",
    "LOGIN_BAD_SERVER_PROOF",
    "LOGIN_INVALID_RECODE_MESSAGE",
    "LOGIN_BAD_SERVER_RECODE_PROOF",
    "LOGIN_UNKNOWN_ACCOUNT",
    "LOGIN_INCORRECT_PASSWORD",
    "LOGIN_FAILED",
    "LOGIN_SERVER_DOWN",
    "LOGIN_BANNED",
    "LOGIN_BADVERSION",
    "LOGIN_ALREADYONLINE",
    "LOGIN_NOTIME",
    "LOGIN_DBBUSY",
};

class RealmList;

// The live realm-list queries, so that a connection that goes away first can
// cut them loose; the lock also keeps a report and that cut apart.
struct RealmQueries {
    // Guards the list and also each query's m_connection, m_loginResponse and m_link once the
    // query is listed.
    QCritSect lock;
    std::vector<RealmList*> live;
};
RealmQueries& Queries() {
    // Allocated once and never freed, so no static destructor can take the lock away from a link
    // thread still running at program exit.
    static RealmQueries* queries = new RealmQueries();
    return *queries;
}

// The realm-list query: owns itself and its link, and goes when the link closes.
class RealmList : public Herald::ClientResponse {
public:
    RealmList(ClientConnection* connection, const LoginData& data, LoginResponse* response)
        : m_connection(connection), m_link(nullptr), m_done(false), m_loginResponse(response) {
        m_loginData = data;
        m_link = new (__FILE__, __LINE__) Herald::ClientLink(this);
        // The query is listed only after its link exists, so an Orphan that finds it can already
        // ask the link to close.
        QCritSectLock locked(Queries().lock);
        Queries().live.push_back(this);
    }
    ~RealmList() override {
        {
            // Leaving the list under the lock keeps RealmListOrphan from reaching a query that is
            // being destroyed.
            QCritSectLock locked(Queries().lock);
            std::erase(Queries().live, this);
        }
        explicit_bzero(&m_loginData, sizeof m_loginData);
    }

    // The connection is going, or a new query replaces this one: no report
    // reaches it any more, no logon is tried again, and the link closes at
    // its timer's next tick. The caller holds the queries' lock; the link's
    // own lock is not taken here (its callbacks hold it while they report).
    void Orphan() {
        m_connection = nullptr;
        m_loginResponse = nullptr;
        m_done = true;
        // The link is null here once TakeLink has detached it, when the query is already on its
        // way out.
        if (m_link != nullptr) {
            m_link->RequestClose();
        }
    }
    ClientConnection* Connection() const { return m_connection; }

    // Connects the link; false when it has no timer thread to log on with.
    bool Start(const char* host) {
        if (!m_link->Running()) {
            return false;
        }
        m_link->Connect(host);
        return true;
    }

    // A query that could not start ends at once, as a refused connect does.
    void Abandon() {
        // Reports first, because both objects are gone afterwards. The link never ran its timer,
        // so this happens on the caller's thread and not inside a link callback.
        Report(REALM_LIST_CANTCONNECT, nullptr);
        Notify(REALMENUM_CLOSED, nullptr);
        delete TakeLink();
        delete this;
    }

    bool Connected(const NETADDR& peer) override {
        char text[32];
        OsNetAddrToStr(&peer, text, sizeof text);
        Report(REALM_LIST_CONNECTED, text);
        return !m_done;  // a query replaced meanwhile closes at once
    }
    bool Disconnected() override {
        Report(REALM_LIST_DISCONNECTED, nullptr);
        // m_done means the connection has already had its answer, a list or a refusal, or has been
        // cut loose. Only a query that ended without one sends REALMENUM_CLOSED.
        if (!m_done) {
            Notify(REALMENUM_CLOSED, nullptr);
        }
        // The link runs this from its own callback and touches nothing after it.
        Herald::ClientLink* link = TakeLink();
        delete this;
        delete link;
        return false;
    }
    bool CantConnect() override {
        Report(REALM_LIST_CANTCONNECT, nullptr);
        // Disconnected deletes this query, so no member may be touched after it. The response
        // hears two states, REALM_LIST_CANTCONNECT and then REALM_LIST_DISCONNECTED.
        return Disconnected();
    }
    void GetLogonMethod() override {
        if (m_done) {
            return;
        }
        Herald::ClientLink::Logon logon;
        // The logon holds pointers into m_loginData, not copies; the credential is the full
        // 40-byte key.
        LoginFillLogon(&logon, m_loginData.accountName, m_loginData.sessionKey, sizeof m_loginData.sessionKey);
        m_link->LogonStoredSession(logon);
    }
    void GetVersionProof(const uint8_t challenge[16]) override {
        uint8_t proof[20];
        ClientServices_ComputeVersionProof(challenge, proof);
        m_link->ProveVersion(proof);
    }
    void GetFileStatus(const char*, uint64_t, const uint8_t*) override {}
    void FileData(const uint8_t*, uint32_t) override {}
    void LogonResult(uint8_t result, const uint8_t*, uint32_t) override {
        if (result == 0) {
            m_link->GetRealmList();
            return;
        }
        // Every failure ends the query: no endless retries of the reconnect.
        m_done = true;
        int32_t kind = result == 9    ? REALMENUM_RESULT_9
                       : result == 10 ? REALMENUM_RESULT_10
                                      : REALMENUM_SESSION_REFUSED;
        Notify(kind, nullptr);
        m_link->Disconnect();
    }
    void RealmListResult(CDataStore* store) override {
        // A null or non-final store leaves m_done false, so the connection hears REALMENUM_CLOSED
        // when the link goes down instead of a partial list.
        if (store && store->IsFinal()) {
            Notify(REALMENUM_LIST, store);
            m_done = true;
        }
        m_link->Disconnect();
    }

private:
    // Detaches the link under the queries' lock, which Orphan reads it under.
    Herald::ClientLink* TakeLink() {
        QCritSectLock locked(Queries().lock);
        Herald::ClientLink* link = m_link;
        m_link = nullptr;
        return link;
    }
    void Notify(int32_t kind, CDataStore* store) {
        // The lock is held through the callback, so RealmListOrphan waits for a report running on
        // another thread, and after it returns no new one can reach the connection.
        QCritSectLock locked(Queries().lock);
        if (m_connection) {
            m_connection->RealmEnumCallback(kind, store);
        }
    }
    void Report(LOGIN_STATE state, const char* text) {
        QCritSectLock locked(Queries().lock);
        if (m_loginResponse) {
            // The result is LOGIN_OK even for a failed connect; the state alone tells the outcome
            // of a query.
            m_loginResponse->UpdateStatus(state, LOGIN_OK, text);
        }
    }

    ClientConnection* m_connection;
    LoginData m_loginData;
    Herald::ClientLink* m_link;
    // Atomic because Orphan may set it from another thread while the link's callbacks read it
    // without the queries' lock.
    std::atomic<bool> m_done;
    LoginResponse* m_loginResponse;
};

}  // namespace

const char* LoginStateName(int32_t state) {
    return state >= 0 && state <= REALM_LIST_CANTCONNECT ? kStateNames[state] : nullptr;
}

const char* LoginResultName(int32_t result) {
    return result >= 0 && result <= LOGIN_DBBUSY ? kResultNames[result] : nullptr;
}

void LoginFillLogon(Herald::ClientLink::Logon* logon, const char* account, const uint8_t* credential,
                    uint32_t credentialLen) {
    // Account and credential are stored as pointers, so the caller's buffers must outlive the use
    // of the logon. Logon has no default values and the callers here pass it uninitialised, so a
    // field added to it must be set here too.
    logon->account = account;
    logon->credential = credential;
    logon->credentialLen = credentialLen;
    logon->gameCode = kGameCode;
    logon->platform = OsGetProcessorId();
    logon->osId = OsGetOsId();
    logon->versionMajor = 0;
    logon->versionMinor = 9;
    logon->versionPatch = 1;
    logon->build = uint16_t(CLIENT_BUILD);
    logon->locale = LogonLocale();
    logon->timeZoneBias = OsGetTimeZone();
}

void RealmListOrphan(ClientConnection* connection) {
    QCritSectLock locked(Queries().lock);
    // Orphan leaves the list unchanged, which keeps this loop's iterators valid; each query
    // removes itself later in its destructor. One already cut loose has a null connection and no
    // longer matches.
    for (RealmList* query : Queries().live) {
        if (query->Connection() == connection) {
            query->Orphan();
        }
    }
}

void RealmListBegin(ClientConnection* connection, const LoginData& loginData, LoginResponse* response,
                    const char* host) {
    // A new query replaces the one pending, so a server that never answers
    // holds one link at most.
    RealmListOrphan(connection);
    RealmList* query = new (__FILE__, __LINE__) RealmList(connection, loginData, response);
    // After a successful Start the query belongs to its callbacks and may already be deleted, so
    // the pointer is not used again on that path.
    if (!query->Start(host)) {
        query->Abandon();
    }
}

// --- Login ------------------------------------------------------------------

Login::Login(LoginResponse* response)
    : m_online(false),
      m_connected(false),
      m_password(nullptr),
      m_passwordLen(0),
      m_proofValue(0),
      m_patchSize(0),
      m_link(nullptr),
      m_loginResponse(response) {
    m_accountName[0] = 0;
    m_patchName[0] = 0;
    std::memset(m_sessionKey, 0, sizeof m_sessionKey);
    std::memset(m_patchMD5, 0, sizeof m_patchMD5);
    std::memset(m_versionChallenge, 0, sizeof m_versionChallenge);
    // Created last, since the link receives this object as its response and must find the other
    // fields set.
    m_link = new (__FILE__, __LINE__) Herald::ClientLink(this);
}

Login::~Login() {
    // The link goes first, while the lock and the password its callbacks use still exist.
    delete m_link;
    m_link = nullptr;
    WipePassword();
    explicit_bzero(m_sessionKey, sizeof m_sessionKey);
}

void Login::WipePassword() {
    QCritSectLock locked(m_lock);
    if (m_password) {
        // The length excludes the terminator, hence the one extra byte. The text is cleared before
        // the memory is freed, and the null pointer afterwards makes a repeated call do nothing.
        explicit_bzero(m_password, m_passwordLen + 1);
        QFREE(m_password);
        m_password = nullptr;
        m_passwordLen = 0;
    }
}

void Login::SetLogonCreds(const char* account, const char* password) {
    WipePassword();
    QCritSectLock locked(m_lock);
    QStrCopy(m_accountName, account ? account : "", sizeof m_accountName);
    size_t len = password ? std::strlen(password) : 0;
    m_passwordLen = uint32_t(len);
    // A null or empty password still gets a one-byte buffer. That matters because GetLogonMethod
    // takes a null m_password as "no credentials" and sends nothing, while an empty one is sent
    // with length 0.
    m_password = static_cast<char*>(QALLOC(m_passwordLen + 1));
    // memcpy must not be given a null source, even for zero bytes.
    if (len) {
        std::memcpy(m_password, password, len);
    }
    m_password[len] = 0;
}

void Login::Report(LOGIN_STATE state, LOGIN_RESULT result, const char* text) {
    if (m_loginResponse) {
        m_loginResponse->UpdateStatus(state, result, text);
    }
}

void Login::Logon(const char* host) {
    // m_connected changes only in the link's callbacks. This call just starts the connect; the
    // outcome arrives through UpdateStatus.
    if (m_connected) {
        return;
    }
    if (!m_link->Running()) {
        // No timer thread (the thread table was full): the link would never log on.
        Report(LOGIN_STATE_FAILED, LOGIN_FAILED, nullptr);
        return;
    }
    Report(LOGIN_STATE_CONNECTING, LOGIN_OK, nullptr);
    m_link->Connect(host && *host ? host : "127.0.0.1");
}

void Login::Logoff() {
    if (m_connected) {
        m_link->Disconnect();
    }
}

void Login::FileAccept(bool accept, uint64_t offset) { m_link->FileStatus(accept, offset); }

void Login::FileComplete(bool) { m_link->FileComplete(); }

void Login::GetLoginData(LoginData* out) {
    QCritSectLock locked(m_lock);
    std::memset(out, 0, sizeof *out);
    // The name as the player typed it; only the login link's own messages
    // carry it upper-cased.
    QStrCopy(out->accountName, m_accountName, sizeof out->accountName);
    out->proofValue = m_proofValue;
    // LogonResult writes key and proof value under one hold of the same lock, so this copy never
    // pairs the key of one logon with the proof of another. Before any success both are zero.
    std::memcpy(out->sessionKey, m_sessionKey, sizeof out->sessionKey);
}

uint64_t Login::PatchSize() {
    QCritSectLock locked(m_lock);
    uint64_t v = m_patchSize;
    return v;
}

const char* Login::PatchName() { return m_patchName; }

const uint8_t* Login::PatchMD5() { return m_patchMD5; }

bool Login::Connected(const NETADDR& peer) {
    // Set before the report, so a receiver that calls Logoff from UpdateStatus already finds the
    // link connected.
    m_connected = true;
    char text[32];
    OsNetAddrToStr(&peer, text, sizeof text);
    Report(LOGIN_STATE_CONNECTED, LOGIN_OK, text);
    return true;
}

bool Login::Disconnected() {
    Report(LOGIN_STATE_DISCONNECTED, LOGIN_OK, nullptr);
    // Unless OnlineIdle has run, the end counts as a failed logon: 255 falls to the default case
    // and reports LOGIN_STATE_FAILED with LOGIN_FAILED. After CantConnect the response thus hears
    // LOGIN_SERVER_DOWN, the disconnect, then LOGIN_FAILED.
    if (!m_online) {
        LogonResult(255, nullptr, 0);
    }
    m_online = false;
    // Cleared after the reports, so a Logon called from inside them still returns at once. The
    // password is wiped next, so another attempt needs SetLogonCreds again.
    m_connected = false;
    WipePassword();
    return false;
}

bool Login::CantConnect() {
    Report(LOGIN_STATE_FAILED, LOGIN_SERVER_DOWN, nullptr);
    return Disconnected();
}

bool Login::OnlineIdle() {
    m_online = true;
    return false;
}

void Login::GetLogonMethod() {
    {
        // Held across LogonNewSession because the logon points at m_accountName and m_password,
        // which SetLogonCreds on another thread would otherwise replace or free in the middle.
        QCritSectLock locked(m_lock);
        if (!m_password) {
            return;
        }
        Report(LOGIN_STATE_AUTHENTICATING, LOGIN_OK, nullptr);
        Herald::ClientLink::Logon logon;
        LoginFillLogon(&logon, m_accountName, reinterpret_cast<const uint8_t*>(m_password), m_passwordLen);
        m_link->LogonNewSession(logon);
    }
    // The proof no longer needs the password.
    WipePassword();
}

void Login::GetVersionProof(const uint8_t challenge[16]) {
    std::memcpy(m_versionChallenge, challenge, sizeof m_versionChallenge);
    Report(LOGIN_STATE_CHECKSUM, LOGIN_OK, nullptr);
    uint8_t proof[20];
    ClientServices_ComputeVersionProof(challenge, proof);
    m_link->ProveVersion(proof);
}

void Login::GetFileStatus(const char* name, uint64_t size, const uint8_t md5[16]) {
    {
        // The offer is stored before the report, so the receiver can read size, name and MD5 from
        // within UpdateStatus.
        QCritSectLock locked(m_lock);
        m_patchSize = size;
        QStrCopy(m_patchName, name, sizeof m_patchName);
        std::memcpy(m_patchMD5, md5, sizeof m_patchMD5);
    }
    Report(LOGIN_STATE_PATCH_REQUIRED, LOGIN_OK, nullptr);
}

void Login::LogonResult(uint8_t result, const uint8_t* key, uint32_t keyLen) {
    if (result == 0) {
        {
            QCritSectLock locked(m_lock);
            std::memset(m_sessionKey, 0, sizeof m_sessionKey);
            if (key) {
                // At most 40 bytes are taken. A shorter key leaves zeros behind it, 32 bytes for
                // example leaving the last 8 zero, and a null key leaves the whole field zero.
                std::memcpy(m_sessionKey, key, keyLen < 40 ? keyLen : 40);
            }
            m_proofValue = m_link->ProofValue();
        }
        Report(LOGIN_STATE_AUTHENTICATED, LOGIN_OK, nullptr);
        return;
    }
    LOGIN_STATE state = LOGIN_STATE_FAILED;
    int32_t reported = LOGIN_FAILED;
    switch (result) {
        case 3: reported = LOGIN_BANNED; break;
        case 4:
        case 5: reported = LOGIN_UNKNOWN_ACCOUNT; break;
        case 6: reported = LOGIN_ALREADYONLINE; break;
        case 7: reported = LOGIN_NOTIME; break;
        case 8: reported = LOGIN_DBBUSY; break;
        case 9: reported = LOGIN_BADVERSION; break;
        // A patch offer is no failure: it goes out with LOGIN_OK, so a receiver has to look at the
        // state as well as the result.
        case 10:
            state = LOGIN_STATE_PATCH_REQUIRED;
            reported = LOGIN_OK;
            break;
        // This value lies one past LOGIN_DBBUSY, so LoginResultName returns null for it.
        case 12: reported = 16; break;
        default: reported = LOGIN_FAILED; break;
    }
    Report(state, LOGIN_RESULT(reported), nullptr);
}

void Login::FileData(const uint8_t* bytes, uint32_t count) {
    // Patch bytes pass straight through; Login keeps neither a copy nor a count of them.
    if (m_loginResponse) {
        m_loginResponse->FileData(bytes, count);
    }
}
