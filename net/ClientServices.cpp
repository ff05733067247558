/*
 * Ties the login object, the world connection and the console variables behind plain functions
 * that share one static state, s_services. Log-on reports arrive on other threads, wait in a
 * locked queue in the adapter, and are handled when the main thread calls
 * ClientServices_PollEventQueue. An authenticated report also moves the login data from the login
 * object into the connection, which later uses it towards the world server. Requests act on the
 * current connection and return at once, and their outcome is read by polling the status.
 * ClientServices_Initialize must run before the calls that go through Current(), which asserts
 * that a connection is set.
 */
#include "net/ClientServices.h"

#include <string.h>

#include <cstring>
#include <vector>

#include "events/Events.h"
#include "net/Login.h"
#include "net/NetImports.h"
#include "net/Sha1.h"
#include "net/WorldClient.h"

namespace {

// The login object reports from network and timer threads; its reports and
// the login data it yields wait here, under a lock, for the main thread.
class LoginResponseAdapter : public LoginResponse {
public:
    void UpdateStatus(LOGIN_STATE state, LOGIN_RESULT result, const char* text) override;
    void FileData(const uint8_t* bytes, uint32_t count) override;
    void Drain();

private:
    // Reports own a copy of their text, because the caller's pointer need not outlive the
    // UpdateStatus call that passed it.
    struct Report {
        int32_t state;
        int32_t result;
        char text[64];
    };
    // Guards m_reports, which UpdateStatus fills and Drain empties on different threads.
    QCritSect m_lock;
    std::vector<Report> m_reports;
};

struct ServicesState {
    // The connection created and deleted here. The pointer below is the one that requests use;
    // ClientServices_SetCurrent can point it elsewhere, and a connection set that way is not
    // deleted by ClientServices_Destroy.
    ClientConnection* clientConnection = nullptr;
    ClientConnection* current = nullptr;
    Login* login = nullptr;
    LoginResponseAdapter* adapter = nullptr;
    char accountName[64] = {};
    // Tells a name that was never set from one that was set, so that ClientServices_GetAccountName
    // can answer null.
    bool accountKnown = false;
    VERSIONPROOFPROVIDER versionProof = nullptr;
    // Static storage, because ClientServices_PollStatus hands out a pointer into it that must
    // outlive the call.
    char statusText[256] = {};
    bool registeredLogout = false;
    REPORTGAMELINES reportGameLines = nullptr;
};
ServicesState s_services;

constexpr const char* kDefaultRealmList = "127.0.0.1";

// A SHA-1 digest is 20 bytes long, so it fills the proof exactly.
void DefaultVersionProof(const uint8_t challenge[16], uint8_t proof[20]) { SHA1_Digest(challenge, 16, proof); }

// The variable is registered before the script runs, so that a realmList setting in the script
// finds it and can replace the default. The script runs only on the call that registers the
// variable; later calls return the existing one and keep a value changed since.
CVar* EnsureRealmListVar() {
    CVar* var = CVar::LookupRegistered("realmList");
    if (!var) {
        var = CVar::Register("realmList", "Address of realm list server", 0, kDefaultRealmList, nullptr, CATEGORY_NET,
                             false, nullptr);
        ConsoleCommandExecute("run realmlist.xvr", 0);
    }
    return var;
}

void EnsureRealmNameVar() {
    if (!CVar::LookupRegistered("realmName")) {
        CVar::Register("realmName", "Last realm connected to", CVAR_ARCHIVE, "No Server Selected", nullptr,
                       CATEGORY_NET, false, nullptr);
    }
}

// Called off the main thread, so it only records the report. A null text becomes an empty one, and
// a long one is cut to fit the record.
void LoginResponseAdapter::UpdateStatus(LOGIN_STATE state, LOGIN_RESULT result, const char* text) {
    Report r;
    r.state = state;
    r.result = result;
    QStrCopy(r.text, text ? text : "", sizeof r.text);
    {
        QCritSectLock locked(m_lock);
        m_reports.push_back(r);
    }
    // Signalled once the report is in the queue and the lock is released, so that a main thread
    // woken from ClientServices_WaitForEvents finds it there and need not wait for the lock.
    NetSignalEventsQueued();
}

// Bypasses the report queue, so the installed hook runs on the calling thread. Without a hook the
// bytes are dropped.
void LoginResponseAdapter::FileData(const uint8_t* bytes, uint32_t count) {
    // Patch data is written by the download on this (network) thread.
    if (NetImports().patchDownloadFeed) {
        NetImports().patchDownloadFeed(bytes, count);
    }
}

void LoginResponseAdapter::Drain() {
    // The queue is swapped out under the lock and handled after the lock is released. A hook may
    // therefore cause new reports without blocking on this lock, and they wait for the next drain.
    std::vector<Report> reports;
    {
        QCritSectLock locked(m_lock);
        reports.swap(m_reports);
    }
    for (const Report& r : reports) {
        // The login data is stored in the connection before the report is passed on, so that a
        // screen that reacts to the authenticated state by asking for realms already has it. The
        // login object is tested because ClientServices_GetRealmList can create the adapter
        // without one.
        if (r.state == LOGIN_STATE_AUTHENTICATED && s_services.login && s_services.clientConnection) {
            LoginData data;
            s_services.login->GetLoginData(&data);
            s_services.clientConnection->SetLoginData(data);
            ClientServices_SetAccountName(data.accountName);
            // The copy holds log-on secrets, so it is wiped from the stack. explicit_bzero is used
            // because a plain memset before the end of a scope may be optimised away.
            explicit_bzero(&data, sizeof data);
        }
        if (NetImports().loginServerResult) {
            // The text points into the local list and is valid only during the call; a hook that
            // needs it later must copy it.
            NetImports().loginServerResult(r.state, r.result, r.text);
        } else {
            // Without a hook the report goes to the console. A state or result without a name is
            // shown as its number.
            const char* state = LoginStateName(r.state);
            const char* result = LoginResultName(r.result);
            char stateText[16], resultText[16];
            if (!state) {
                QStrPrintf(stateText, sizeof stateText, "%d", int(r.state));
                state = stateText;
            }
            if (!result) {
                QStrPrintf(resultText, sizeof resultText, "%d", int(r.result));
                result = resultText;
            }
            ConsolePrintf("HERALD: state: %s result: %s %s", state, result, r.text);
        }
    }
}

ClientConnection* Current() {
    QASSERT(s_services.current);
    return s_services.current;
}

}  // namespace

// --- set-up -----------------------------------------------------------------

int ClientServices_Initialize(const LoginData* loginData) {
    if (!s_services.clientConnection) {
        s_services.clientConnection = new (__FILE__, __LINE__) ClientConnection();
    }
    QASSERT(s_services.clientConnection);
    // Null login data is replaced by a zeroed record, so the connection is given a valid pointer
    // either way.
    LoginData empty = {};
    int ok = s_services.clientConnection->Initialize(loginData ? loginData : &empty);
    // A repeated call keeps the same connection object, initialises it again and makes it current,
    // undoing an earlier ClientServices_SetCurrent.
    s_services.current = s_services.clientConnection;
    if (!s_services.registeredLogout) {
        ConsoleCommandRegister("logout", ConsoleCommand_Logout, CATEGORY_DEFAULT, "Logs the character out");
        s_services.registeredLogout = true;
    }
    EnsureRealmNameVar();
    EnsureRealmListVar();
    return ok;
}

void ClientServices_Destroy() {
    if (s_services.registeredLogout) {
        ConsoleCommandUnregister("logout");
        s_services.registeredLogout = false;
    }
    // The login link goes first: its network callbacks report to the adapter.
    delete s_services.login;
    s_services.login = nullptr;
    delete s_services.clientConnection;
    s_services.clientConnection = nullptr;
    s_services.current = nullptr;
    delete s_services.adapter;
    s_services.adapter = nullptr;
    // The account name is forgotten with the session. The version proof provider and the game
    // lines hook are left installed and serve the next session too.
    s_services.accountKnown = false;
    s_services.accountName[0] = 0;
}

// Returns the previous connection so that the caller can put it back. After a null, calls that go
// through Current() assert until a connection is set again.
ClientConnection* ClientServices_SetCurrent(ClientConnection* connection) {
    ClientConnection* previous = s_services.current;
    s_services.current = connection;
    return previous;
}

ClientConnection* ClientServices_GetCurrent() { return s_services.current; }

void ClientServices_SetVersionProofProvider(VERSIONPROOFPROVIDER provider) { s_services.versionProof = provider; }

void ClientServices_ComputeVersionProof(const uint8_t challenge[16], uint8_t proof[20]) {
    (s_services.versionProof ? s_services.versionProof : DefaultVersionProof)(challenge, proof);
}

// --- login server -----------------------------------------------------------

int ClientServices_Logon(const char* account, const char* password) {
    // The adapter must exist first, since the login object is constructed with it. Both are kept
    // and used again by later log-ons.
    if (!s_services.adapter) {
        s_services.adapter = new (__FILE__, __LINE__) LoginResponseAdapter();
    }
    if (!s_services.login) {
        s_services.login = new (__FILE__, __LINE__) Login(s_services.adapter);
    }
    s_services.login->SetLogonCreds(account, password);
    CVar* var = EnsureRealmListVar();
    s_services.login->Logon(var ? var->GetString() : nullptr);
    // Says only that the log-on was asked for; its outcome comes through the adapter's reports.
    return 1;
}

void ClientServices_Logoff() {
    if (s_services.login) {
        s_services.login->Logoff();
    }
}

bool ClientServices_IsLoggedOn() { return s_services.login && s_services.login->IsConnected(); }

int ClientServices_GetRealmList() {
    ClientConnection* c = Current();
    // The operation is opened before the request starts, so that an answer, however quick, finds
    // it under way.
    c->BeginOp(COP_GET_REALMS, 28);
    if (!s_services.adapter) {
        s_services.adapter = new (__FILE__, __LINE__) LoginResponseAdapter();
    }
    LoginData data;
    c->GetLoginData(&data);
    CVar* var = EnsureRealmListVar();
    RealmListBegin(c, data, s_services.adapter, var ? var->GetString() : "");
    // Wipes this function's copy of the log-on secrets; the connection keeps its own.
    explicit_bzero(&data, sizeof data);
    return 1;
}

int ClientServices_GetRealmListCount() { return s_services.current ? int(s_services.current->RealmCount()) : 0; }

const REALM_INFO* ClientServices_GetRealmInfoByIndex(int index) {
    // Negative values are refused before the cast, which would turn -1 into 4294967295.
    if (!s_services.current || index < 0) {
        return nullptr;
    }
    return s_services.current->Realm(uint32_t(index));
}

const REALM_INFO* ClientServices_GetSelectedRealm() {
    if (!s_services.current) {
        return nullptr;
    }
    return s_services.current->Realm(s_services.current->RealmIndex());
}

const char* ClientServices_GetSelectedRealmName() {
    CVar* var = CVar::LookupRegistered("realmName");
    return var ? var->GetString() : "";
}

int ClientServices_SelectRealm(const char* name, int) {
    EnsureRealmNameVar();
    CVar* var = CVar::LookupRegistered("realmName");
    // The choice is kept in the realmName variable, by which the connection finds its realm. A
    // null name leaves the earlier choice in place.
    if (var && name) {
        var->Set(name, true, false, false);
    }
    return 1;
}

// --- patch transfer -----------------------------------------------------------

void ClientServices_PatchAccept(bool accept, uint64_t offset) {
    if (s_services.login) {
        s_services.login->FileAccept(accept, offset);
    }
}

void ClientServices_PatchComplete(bool flag) {
    if (s_services.login) {
        s_services.login->FileComplete(flag);
    }
}

uint64_t ClientServices_GetPatchLength() { return s_services.login ? s_services.login->PatchSize() : 0; }

const char* ClientServices_GetPatchFilename() { return s_services.login ? s_services.login->PatchName() : ""; }

const uint8_t* ClientServices_GetPatchChecksum() {
    // Lets callers read 16 bytes even when there is no login object.
    static const uint8_t none[16] = {};
    return s_services.login ? s_services.login->PatchMD5() : none;
}

// --- world server -----------------------------------------------------------

int ClientServices_Connect() {
    if (NetImports().clearQueueStats) {
        NetImports().clearQueueStats();
    }
    Current()->Connect(s_services.adapter);
    return 1;
}

// The account and password are only checked for null and not passed on, because the connection
// authenticates with the login data it already holds. The previous operation must have completed
// before this one begins.
void ClientServices_AccountLogin(const char* account, const char* password, int, uint32_t) {
    ClientConnection* c = Current();
    QASSERT(c->IsInitialized());
    QASSERT(c->StatusComplete());
    QASSERT(account);
    QASSERT(password);
    c->AccountLogin();
}

bool ClientServices_IsConnected() { return s_services.current && s_services.current->IsConnected(); }

bool ClientServices_Disconnect() {
    if (!s_services.current || !s_services.current->IsConnected()) {
        return false;
    }
    // Not connected from now on, so that a connect asked for before the
    // link's end arrives makes a new link.
    s_services.current->Disconnect();
    return true;
}

int ClientServices_GetCharacterList() { return Current()->GetCharacterList(); }

// Calls back in list order, on the caller's thread, before returning. The count is read again on
// each pass and once more for the return value.
int ClientServices_EnumerateCharacters(CHARACTERENUMPROC fcn, void* user) {
    QASSERT(fcn);
    ClientConnection* c = Current();
    for (uint32_t i = 0; i < c->CharacterCount(); ++i) {
        fcn(c->Character(i), user);
    }
    return int(c->CharacterCount());
}

int ClientServices_CharacterCreate(const CHARACTER_CREATE_INFO& info) { return Current()->CharacterCreate(info); }

int ClientServices_CharacterDelete(uint64_t guid) { return Current()->CharacterDelete(guid); }

int ClientServices_CharacterValidateName(const char* name) {
    int result = 7;  // failure when no name rules are installed
    if (NetImports().validateName) {
        result = NetImports().validateName(name ? name : "");
    }
    // Results 0 to 8 map to status codes 55 to 63, the last code there is. A result of 3 gives 58,
    // while 12 is outside the range, becomes 7 and gives 62.
    if (result < 0 || result > 8) {
        result = 7;
    }
    return result + 55;
}

// Only the guid is used; the map and position are ignored.
int ClientServices_CharacterLogin(uint64_t guid, uint32_t, const float*) { return Current()->CharacterLogin(guid); }

void ClientServices_CharacterSetInGame(int inGame) { Current()->SetInGame(inGame); }

bool ClientServices_CharacterIsInGame() { return s_services.current && s_services.current->IsInGame(); }

const char* ClientServices_GetCharacterName() {
    return s_services.current ? s_services.current->CharacterName() : nullptr;
}

int ClientServices_CharacterLogout(bool force) { return Current()->CharacterLogout(false, force); }

int ClientServices_CharacterForceLogout() { return Current()->CharacterLogout(false, true); }

int ClientServices_CharacterAbortLogout() { return Current()->CharacterAbortLogout(); }

bool ClientServices_CharacterLoggingOut() { return s_services.current && s_services.current->IsLoggingOut(); }

// The first argument asks to quit after the logout; the second leaves it unforced.
int ClientServices_Exit() { return Current()->CharacterLogout(true, false); }

bool ClientServices_PollStatus(ZYNCS_OPS& op, const char*& text, int& result, int& code) {
    ClientConnection* c = Current();
    // These are filled in even while the operation is still running, so a caller can show
    // progress. Only the text stays empty until completion.
    op = c->StatusOp();
    result = c->StatusResult() ? 1 : 0;
    code = int(c->StatusCode());
    text = "";
    if (!c->StatusComplete()) {
        return false;
    }
    const char* token = ClientStatusToken(c->StatusCode());
    const char* localised = token && NetImports().getText ? NetImports().getText(token) : nullptr;
    if (!localised) {
        // Without a token, a text hook or a translation, the code itself is shown, for example
        // "(62)".
        QStrPrintf(s_services.statusText, sizeof s_services.statusText, "(%i)", code);
        text = s_services.statusText;
    } else if (c->StatusCode() == 27) {
        // A localised template is outside text: only its one %d is honoured.
        const char* mark = std::strstr(localised, "%d");
        // Accepts the template only if its first percent sign starts the %d and none follows.
        // "Position %d in queue" with position 12 gives "Position 12 in queue", while "%d of %d"
        // is copied unchanged.
        if (mark && !std::strchr(mark + 2, '%') && std::strchr(localised, '%') == mark) {
            char head[200];
            uint32_t headLen = uint32_t(mark - localised);
            // The size counts the terminator, so a head of 9 characters asks for 10. A head longer
            // than 199 characters is cut to fit the buffer.
            QStrCopy(head, localised, headLen + 1 < sizeof head ? headLen + 1 : sizeof head);
            QStrPrintf(s_services.statusText, sizeof s_services.statusText, "%s%u%s", head, c->QueuePosition(),
                       mark + 2);
        } else {
            QStrCopy(s_services.statusText, localised, sizeof s_services.statusText);
        }
        text = s_services.statusText;
    } else {
        text = localised;
    }
    return true;
}

const char* ClientServices_GetErrorToken(int code) {
    // Code 0 gets an empty string here, like codes out of range, although ClientStatusToken covers
    // it.
    if (code < 1 || code >= int(NUM_STATUS_CODES)) {
        return "";
    }
    return ClientStatusToken(uint32_t(code));
}

// Completes the operation as failed with code 2, so that the next status poll reports an end.
void ClientServices_Cancel() { Current()->CompleteOp(2, false); }

void ClientServices_Cleanup() {}

// Tells whether a disconnect concerns the connection in use or one that ClientServices_SetCurrent
// has since replaced.
bool ClientServices_ValidDisconnect(ClientConnection* client) {
    QASSERT(client);
    return client == s_services.current;
}

void ClientServices_Disconnected() { QASSERT(s_services.current); }

void ClientServices_SetAccountName(const char* name) {
    QASSERT(name);
    QStrCopy(s_services.accountName, name, sizeof s_services.accountName);
    s_services.accountKnown = true;
}

const char* ClientServices_GetAccountName() { return s_services.accountKnown ? s_services.accountName : nullptr; }

// --- messages ---------------------------------------------------------------

void ClientServices_Send(CDataStore* msg) {
    if (s_services.current) {
        s_services.current->Send(msg);
    }
}

void ClientServices_SetMessageHandler(uint32_t msgId, MESSAGE_HANDLER handler, void* param) {
    QASSERT(handler);
    // Registers with the connection that is current at the time of the call.
    Current()->SetMessageHandler(msgId, handler, param);
}

void ClientServices_ClearMessageHandler(uint32_t msgId) { Current()->ClearMessageHandler(msgId); }

void ClientServices_PollEventQueue() {
    // Log-on reports are handled before connection events, so that login data from a waiting
    // authenticated report is in place when those events run.
    if (s_services.adapter) {
        s_services.adapter->Drain();
    }
    if (s_services.current) {
        s_services.current->PollEventQueue();
    }
}

bool ClientServices_WaitForEvents(uint32_t timeoutMs) { return NetWaitEventsQueued(timeoutMs); }

void ClientServices_GetNetStats(float& inKBps, float& outKBps, uint32_t& latencyMs) {
    Current()->GetNetStats(inKBps, outKBps, latencyMs);
}

// The message is its id alone. Returns 1 even when there is no connection to send it on.
int ClientServices_ReportScreenshot() {
    if (s_services.current) {
        CDataStoreCache<8> msg;
        msg.Put(uint32_t(CMSG_SCREENSHOT));
        msg.Finalize();
        s_services.current->Send(&msg);
    }
    return 1;
}

bool ClientServices_Report(uint32_t type, const char* text, const char* extra) {
    if (!text || !*text || !s_services.current) {
        return false;
    }
    if (!extra) {
        extra = "";
    }
    char report[4096];
    // QStrPack appends, so the buffer must hold a terminated string before the first call.
    report[0] = 0;
    auto add = [&report](const char* line) { QStrPack(report, line, sizeof report); };
    char line[64];
    QStrPack(report, text, sizeof report);
    add("\n\n\n");
    char value[256];
    uint32_t size = sizeof value;
    if (OsGetUserName(value, &size)) {
        QStrPrintf(line, sizeof line, "Username:\t%s\n", value);
        add(line);
    }
    size = sizeof value;
    if (OsGetComputerName(value, &size)) {
        QStrPrintf(line, sizeof line, "Computer:\t%s\n", value);
        add(line);
    }
    QStrPrintf(line, sizeof line, "Processors:\t%u\n", OsGetProcessorCount());
    add(line);
    int vendor = 0;
    OsGetProcessorFeaturesEx(&vendor);
    const char* vendors[] = {"Unknown", "intel", "AMD", "PPC"};
    // The vendor number is checked against the table before it is used as an index.
    QStrPrintf(line, sizeof line, "Processor vendor:\t%s\n", vendor >= 0 && vendor <= 3 ? vendors[vendor] : "Unknown");
    add(line);
    uint64_t clocks = OsGetAsyncClocksPerSecond();
    // Speeds below 990 MHz are printed in MHz, others in GHz. 733333333 becomes 733333 and prints
    // as 733.33MHz; 2400000000 becomes 2400 and prints as 2.40GHz, padded to six places.
    if (clocks < 990000000ull) {
        QStrPrintf(line, sizeof line, "Processor speed:\t%6.2f%cHz\n", double(clocks / 1000) / 1000.0, 'M');
    } else {
        QStrPrintf(line, sizeof line, "Processor speed:\t%6.2f%cHz\n", double(clocks / 1000000) / 1000.0, 'G');
    }
    add(line);
    QStrPrintf(line, sizeof line, "Memory:\t%uMB\n", OsGetPhysicalMemory() / 1048576u);
    add(line);
    OsGetVersionString(value, sizeof value);
    add("OS:\t\t");
    add(value);
    add("\n");
    add("Version:\tZyn [Release Assertions Enabled] Build 3810 (Aug 23 2004 18:07:53)\n");
    // The realm and account lines need a known account name, and the game's lines need a character
    // in the world as well.
    if (s_services.accountKnown) {
        QStrPrintf(line, sizeof line, "Realm:\t%s\n", ClientServices_GetSelectedRealmName());
        add(line);
        QStrPrintf(line, sizeof line, "Account:\t%s\n", s_services.accountName);
        add(line);
        if (s_services.reportGameLines != nullptr && s_services.current->IsInGame()) {
            s_services.reportGameLines(report, sizeof report);
        }
    }
    CDataStore msg;
    uint32_t reportLen = uint32_t(std::strlen(report));
    uint32_t extraLen = uint32_t(std::strlen(extra));
    // Each length counts the terminating zero, so "abc" is announced as 4 and an empty extra text
    // as 1.
    msg.Put(uint32_t(CMSG_BUG)).Put(type).Put(reportLen + 1).PutString(report);
    msg.Put(extraLen + 1).PutString(extra);
    msg.Finalize();
    s_services.current->Send(&msg);
    return true;
}

void ClientServices_SetReportGameLines(REPORTGAMELINES lines) { s_services.reportGameLines = lines; }

// --- entry points -----------------------------------------------------------

void ClientPostClose() { EventPostClose(); }

// Forces the logout when a character is in the world and otherwise does nothing.
int ConsoleCommand_Logout(const char*, const char*) {
    ClientConnection* c = Current();
    if (c->IsInGame()) {
        c->CharacterLogout(false, true);
    }
    return 1;
}

// Does one poll and ignores both arguments.
int PollNet(const void*, void*) {
    ClientServices_PollEventQueue();
    return 1;
}
