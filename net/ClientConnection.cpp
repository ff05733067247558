/*
 * Drives a game client's link from login to logout: realm list, connection, proof of the account,
 * then character and logout requests. One operation slot (m_statusOp, m_statusCode,
 * m_statusResult, m_statusComplete) is opened by BeginOp and closed by CompleteOp when a reply or
 * link event arrives, so a new operation replaces the one before it. Connect leads through
 * RealmEnumCallback, a queued event, HandlePrivate and HandleRealms to NetClient::Connect. Server
 * messages enter at MessageHandler, which Initialize registers, and s_handlers picks the method.
 * An authentication reply that comes early is held until AccountLogin.
 */
#include "net/ClientConnection.h"

#include <cstring>
#include <string.h>

#include "events/Events.h"
#include "math/Random.h"
#include "net/AccountData.h"
#include "net/ClientServices.h"
#include "net/Login.h"
#include "net/NetImports.h"
#include "net/Sha1.h"

namespace {

// The position of a string is its status code, and the methods below pass these codes as plain
// numbers: 4 is RESPONSE_FAILED_TO_CONNECT, 12 is AUTH_OK, 27 is AUTH_WAIT_QUEUE, 49 is
// CHAR_LOGIN_SUCCESS. Inserting or moving an entry shifts the meaning of the numbers after it.
const char* const kStatusTokens[NUM_STATUS_CODES] = {
    "RESPONSE_SUCCESS",
    "RESPONSE_FAILURE",
    "RESPONSE_CANCELLED",
    "RESPONSE_DISCONNECTED",
    "RESPONSE_FAILED_TO_CONNECT",
    "RESPONSE_CONNECTED",
    "RESPONSE_VERSION_MISMATCH",
    "CSTATUS_CONNECTING",
    "CSTATUS_NEGOTIATING_SECURITY",
    "CSTATUS_NEGOTIATION_COMPLETE",
    "CSTATUS_NEGOTIATION_FAILED",
    "CSTATUS_AUTHENTICATING",
    "AUTH_OK",
    "AUTH_FAILED",
    "AUTH_REJECT",
    "AUTH_BAD_SERVER_PROOF",
    "AUTH_UNAVAILABLE",
    "AUTH_SYSTEM_ERROR",
    "AUTH_BILLING_ERROR",
    "AUTH_BILLING_EXPIRED",
    "AUTH_VERSION_MISMATCH",
    "AUTH_UNKNOWN_ACCOUNT",
    "AUTH_INCORRECT_PASSWORD",
    "AUTH_SESSION_EXPIRED",
    "AUTH_SERVER_SHUTTING_DOWN",
    "AUTH_ALREADY_LOGGING_IN",
    "AUTH_LOGIN_SERVER_NOT_FOUND",
    "AUTH_WAIT_QUEUE",
    "REALM_LIST_IN_PROGRESS",
    "REALM_LIST_SUCCESS",
    "REALM_LIST_FAILED",
    "REALM_LIST_INVALID",
    "REALM_LIST_REALM_NOT_FOUND",
    "ACCOUNT_CREATE_IN_PROGRESS",
    "ACCOUNT_CREATE_SUCCESS",
    "ACCOUNT_CREATE_FAILED",
    "CHAR_LIST_RETRIEVING",
    "CHAR_LIST_RETRIEVED",
    "CHAR_LIST_FAILED",
    "CHAR_CREATE_IN_PROGRESS",
    "CHAR_CREATE_SUCCESS",
    "CHAR_CREATE_ERROR",
    "CHAR_CREATE_FAILED",
    "CHAR_CREATE_NAME_IN_USE",
    "CHAR_CREATE_DISABLED",
    "CHAR_DELETE_IN_PROGRESS",
    "CHAR_DELETE_SUCCESS",
    "CHAR_DELETE_FAILED",
    "CHAR_LOGIN_IN_PROGRESS",
    "CHAR_LOGIN_SUCCESS",
    "CHAR_LOGIN_NO_WORLD",
    "CHAR_LOGIN_DUPLICATE_CHARACTER",
    "CHAR_LOGIN_NO_INSTANCES",
    "CHAR_LOGIN_FAILED",
    "CHAR_LOGIN_DISABLED",
    "CHAR_NAME_NO_NAME",
    "CHAR_NAME_TOO_SHORT",
    "CHAR_NAME_TOO_LONG",
    "CHAR_NAME_INVALID_CHARACTER",
    "CHAR_NAME_MIXED_LANGUAGES",
    "CHAR_NAME_PROFANE",
    "CHAR_NAME_RESERVED",
    "CHAR_NAME_FAILURE",
    "CHAR_NAME_SUCCESS",
};

// Indexed by ZYNCS_OPS value, so the order must follow that enum. LogStatus takes COP_WAIT_QUEUE
// as the last valid index; an operation added after it needs both a name here and a wider check
// there.
const char* const kOpNames[] = {
    "COP_NONE",
    "COP_INIT",
    "COP_CONNECT",
    "COP_AUTHENTICATE",
    "COP_CREATE_ACCOUNT",
    "COP_CREATE_CHARACTER",
    "COP_GET_CHARACTERS",
    "COP_DELETE_CHARACTER",
    "COP_LOGIN_CHARACTER",
    "COP_GET_REALMS",
    "COP_WAIT_QUEUE",
};

// Notes unread bytes on the console and nothing more; the callers go on handling the message.
void ReportTrailing(CDataStore* msg) {
    if (!msg->IsRead()) {
        ConsolePrintf("msg->IsRead()");
    }
}

}  // namespace

// The login and character messages this connection answers, in the order
// they are registered.
const ClientConnection::HANDLERROW ClientConnection::s_handlers[] = {
    {SMSG_AUTH_CHALLENGE, &ClientConnection::HandleAuthChallenge},
    {SMSG_AUTH_RESPONSE, &ClientConnection::HandleAuthResponse},
    {SMSG_CHAR_ENUM, &ClientConnection::HandleCharEnum},
    {SMSG_CHAR_CREATE, &ClientConnection::HandleCharCreate},
    {SMSG_CHARACTER_LOGIN_FAILED, &ClientConnection::HandleCharacterLoginFailed},
    {SMSG_LOGOUT_COMPLETE, &ClientConnection::HandleLogoutComplete},
    {SMSG_LOGOUT_CANCEL_ACK, &ClientConnection::HandleLogoutCancelAck},
    {SMSG_LOGOUT_RESPONSE, &ClientConnection::HandleLogoutResponse},
    {SMSG_CHAR_DELETE, &ClientConnection::HandleCharDelete},
};

// Yields null for a code outside the table, so callers must check before printing the result.
const char* ClientStatusToken(uint32_t code) { return code < NUM_STATUS_CODES ? kStatusTokens[code] : nullptr; }

// The status starts out complete, meaning no operation is open. Initialize then has nothing to
// close, and the assertion in Connect can hold.
ClientConnection::ClientConnection()
    : m_initialized(0),
      m_connected(0),
      m_worldRequested(0),
      m_statusComplete(1),
      m_statusResult(0),
      m_statusOp(COP_NONE),
      m_statusCode(0),
      m_inGame(0),
      m_quitAfterLogout(false),
      m_loggingOut(false),
      m_realmIndex(0),
      m_queuePosition(0),
      m_heldAuthCode(0),
      m_heldAuthQueued(false),
      m_heldAuthPosition(0) {
    std::memset(&m_loginData, 0, sizeof m_loginData);
    m_characterName[0] = 0;
}

// Destroy returns at once if the connection is not initialized, so the lists are cleared here too.
// It also leaves the login data in place, which is wiped here, with explicit_bzero so that the
// compiler cannot drop the write as useless.
ClientConnection::~ClientConnection() {
    ClientConnection::Destroy();
    m_characters.Clear();
    m_realms.Clear();
    explicit_bzero(&m_loginData, sizeof m_loginData);
}

int ClientConnection::Initialize(const LoginData* loginData) {
    // An operation still open is failed with code 1 before m_statusOp changes, so the log names
    // the operation that was really cut off.
    if (!m_statusComplete) {
        CompleteOp(1, false);
    }
    m_statusOp = COP_INIT;
    // The base client is set up once; a repeated call skips this and just refreshes the status,
    // handlers and login data. On failure the operation goes back to COP_NONE and no handler is
    // registered.
    if (!m_initialized && !NetClient::Initialize()) {
        m_statusOp = COP_NONE;
        return 0;
    }
    m_statusCode = 0;
    m_statusResult = 1;
    m_statusComplete = 1;
    m_initialized = 1;
    for (const HANDLERROW& row : s_handlers) {
        // A message id that already has a handler keeps it. The `this` passed here comes back as
        // `param` in MessageHandler.
        if (!HasMessageHandler(row.id)) {
            SetMessageHandler(row.id, MessageHandler, this);
        }
    }
    LoginData empty = {};
    // Without login data the stored copy is overwritten with zeros, so nothing from an earlier
    // login stays behind.
    SetLoginData(loginData ? *loginData : empty);
    return 1;
}

// Takes the connection down in dependency order: realm list and account data, handlers, open
// operation, game, link, lists, base client. m_initialized is cleared last, and the test at the
// top turns a second call, such as the destructor's, into a no-op.
void ClientConnection::Destroy() {
    if (!m_initialized) {
        return;
    }
    RealmListOrphan(this);
    // Account data is released just when this connection asked for the world and is the current
    // one. The test needs m_worldRequested, so it has to run before that flag is cleared below.
    if (m_worldRequested && ClientServices_GetCurrent() == this) {
        AccountDataDestroy();
    }
    for (const HANDLERROW& row : s_handlers) {
        ClearMessageHandler(row.id);
    }
    if (!m_statusComplete) {
        CompleteOp(1, false);
    }
    if (m_worldRequested) {
        if (m_inGame) {
            CompleteOp(49, true);
            m_inGame = 0;
        }
        m_worldRequested = 0;
        if (NetImports().destroyGame) {
            NetImports().destroyGame(0, 0, 0);
        }
    }
    if (m_connected) {
        NetClient::Disconnect();
        m_connected = 0;
    }
    m_characters.Clear();
    m_realms.Clear();
    NetClient::Destroy();
    m_loggingOut = false;
    m_initialized = 0;
}

void ClientConnection::SetLoginData(const LoginData& data) {
    QCritSectLock locked(m_loginDataLock);
    explicit_bzero(&m_loginData, sizeof m_loginData);
    m_loginData = data;
    // Forces a terminator into the last byte, because HandleAuthChallenge runs strlen over the
    // account name.
    m_loginData.accountName[sizeof m_loginData.accountName - 1] = 0;
}

// Hands out a full copy taken under the lock, so callers can work on it without holding the lock.
// The copy includes the session key; Connect and HandleAuthChallenge wipe theirs after use.
void ClientConnection::GetLoginData(LoginData* out) {
    QCritSectLock locked(m_loginDataLock);
    *out = m_loginData;
}

// Gives null past the end. The pointer leads into m_realms, so it must not be kept across Connect,
// HandleRealms or Destroy, which clear that list.
const REALM_INFO* ClientConnection::Realm(uint32_t index) const {
    return index < m_realms.Count() ? &m_realms[index] : nullptr;
}

// Same rule as Realm: null past the end, and the pointer does not outlive the next clearing of
// m_characters, which GetCharacterList does even before it sends its request.
const CHARACTER_INFO* ClientConnection::Character(uint32_t index) const {
    return index < m_characters.Count() ? &m_characters[index] : nullptr;
}

// --- status -----------------------------------------------------------------

void ClientConnection::LogStatus(bool initiating, ZYNCS_OPS op, uint32_t code, bool result) {
    char opText[16];
    // An operation outside the name table is logged as its number instead of being used as an
    // index.
    const char* opName = (op >= 0 && op <= COP_WAIT_QUEUE) ? kOpNames[op] : nullptr;
    if (!opName) {
        QStrPrintf(opText, sizeof opText, "%d", int(op));
        opName = opText;
    }
    char codeText[16];
    // Names are used up to code 32; higher codes appear as numbers. A finished character list is
    // therefore logged as code=37, not as CHAR_LIST_RETRIEVED.
    const char* codeName = code <= 32 ? kStatusTokens[code] : nullptr;
    if (!codeName) {
        QStrPrintf(codeText, sizeof codeText, "%d", int(code));
        codeName = codeText;
    }
    char line[160];
    QStrPrintf(line, sizeof line, "ClientConnection %s: %s code=%s %s", initiating ? "Initiating" : "Completed", opName,
               codeName, initiating ? "" : (result ? "result=TRUE" : "result=FALSE"));
    if (NetImports().logConnectionStatus) {
        NetImports().logConnectionStatus(line);
    } else {
        ConsolePrintf("%s", line);
    }
}

// Opens an operation. m_statusResult still holds the outcome of the previous one, so it has
// meaning for this operation only once m_statusComplete is 1 again.
void ClientConnection::BeginOp(ZYNCS_OPS op, uint32_t code) {
    m_statusOp = op;
    m_statusCode = code;
    m_statusComplete = 0;
    LogStatus(true, op, code, false);
}

// Opens the operation first and then checks the link, so a refusal is visible in the status as
// well. Deleting a character without a link opens with 45, completes at once with 4 and returns
// false; the caller then sends nothing.
bool ClientConnection::BeginRequest(ZYNCS_OPS op, uint32_t code) {
    BeginOp(op, code);
    if (!m_connected) {
        CompleteOp(4, false);
        return false;
    }
    return true;
}

// Closes the slot but leaves m_statusOp as it is. HandleAuthResponse depends on this: after a
// finished connect the operation is still COP_CONNECT until another one begins.
void ClientConnection::CompleteOp(uint32_t code, bool success) {
    m_statusResult = success ? 1 : 0;
    m_statusCode = code;
    m_statusComplete = 1;
    LogStatus(false, m_statusOp, code, success);
}

// Sets nothing but the flag: code and result keep their earlier values and no log line is written.
void ClientConnection::MarkCompleteSilently() { m_statusComplete = 1; }

// --- connecting -------------------------------------------------------------

void ClientConnection::Disconnect() {
    NetClient::Disconnect();
    // Cleared at once, without waiting for HandleDisconnect, so requests made in between are
    // refused by BeginRequest.
    m_connected = 0;
}

// Starts the realm list request and returns with the operation open. It ends later, in
// HandleRealms or HandlePrivate if the list fails, or in HandleConnect or HandleCantConnect once a
// realm address has been tried.
void ClientConnection::Connect(LoginResponse* response) {
    // The caller must let the previous operation finish, since BeginOp would overwrite it.
    QASSERT(m_statusComplete == 1);
    BeginOp(COP_CONNECT, 7);
    if (m_connected) {
        CompleteOp(5, true);
        return;
    }
    // A reply held from an earlier link must not answer the login on the new one. The early return
    // above keeps it, because there the link is the same.
    ForgetHeldAuth();
    m_realms.Clear();
    m_realmIndex = 0;
    LoginData data;
    GetLoginData(&data);
    CVar* var = CVar::LookupRegistered("realmList");
    RealmListBegin(this, data, response, var ? var->GetString() : "");
    explicit_bzero(&data, sizeof data);
}

void ClientConnection::RealmEnumCallback(int32_t kind, CDataStore* store) {
    // The list is parsed where it is used, on the main thread.
    uint32_t count = store && store->IsFinal() ? store->Remaining() : 0;
    const void* bytes = nullptr;
    if (count) {
        store->GetDataInSitu(bytes, count);
    }
    // The event is four bytes of kind, one byte telling whether a store came with it, then the
    // payload: 40 payload bytes make an event of 45. HandlePrivate reads the same layout, so the
    // two must change together.
    uint8_t* event = static_cast<uint8_t*>(QALLOC(5 + count));
    QStoreU32(event, uint32_t(kind));
    event[4] = store ? 1 : 0;
    if (count) {
        std::memcpy(event + 5, bytes, count);
    }
    AddEvent(NETEVENT_PRIVATE, event, 5 + count);
    QFREE(event);
}

// Undoes the packing of RealmEnumCallback. A list goes on to HandleRealms, a refused session ends
// the operation with 23, and anything else, including a list kind without a store, ends it with
// 30. Events shorter than the five-byte header are ignored.
int ClientConnection::HandlePrivate(const uint8_t* bytes, uint32_t count) {
    if (count >= 5) {
        int32_t kind = int32_t(QLoadU32(bytes));
        bool hasStore = bytes[4] != 0;
        if (kind == REALMENUM_LIST && hasStore) {
            HandleRealms(bytes + 5, count - 5);
        } else if (kind == REALMENUM_SESSION_REFUSED) {
            CompleteOp(23, false);
        } else {
            CompleteOp(30, false);
        }
    }
    return 1;
}

void ClientConnection::HandleRealms(const uint8_t* bytes, uint32_t count) {
    CDataStore store;
    store.Wrap(bytes, count);
    uint8_t realmCount = 0;
    store.Get(realmCount);
    m_realms.Clear();
    if (!store.IsOverrun()) {
        m_realms.SetCount(realmCount);
        // The count byte comes from the reply, up to 255, so the loop also stops at the first read
        // past the end. Entries not reached are dropped by the check below.
        for (uint32_t i = 0; i < realmCount && !store.IsOverrun(); ++i) {
            REALM_INFO& r = m_realms[i];
            std::memset(&r, 0, sizeof r);
            r.index = i;
            store.Get(r.type).Get(r.flags);
            store.GetString(r.name, sizeof r.name);
            store.GetString(r.address, sizeof r.address);
            store.Get(r.value);
        }
    }
    // The list is taken whole or not at all: a cut-off entry or leftover bytes empty it and end
    // the operation with 31.
    if (store.IsOverrun() || !store.IsRead()) {
        m_realms.Clear();
        CompleteOp(31, false);
        return;
    }
    // Outside a connect the list is itself the result, so the operation succeeds with 29 and no
    // realm is contacted.
    if (m_statusOp != COP_CONNECT) {
        CompleteOp(29, true);
        return;
    }
    CVar* var = CVar::LookupRegistered("realmName");
    const char* wanted = var ? var->GetString() : "";
    for (uint32_t i = 0; i < m_realms.Count(); ++i) {
        // The name is compared without regard to case and the first match wins. The operation
        // stays open after the return, since the outcome of this connection attempt closes it.
        // Without a match it fails with 32.
        if (QStrCmpI(m_realms[i].name, wanted) == 0) {
            m_realmIndex = i;
            NetClient::Connect(m_realms[i].address);
            return;
        }
    }
    CompleteOp(32, false);
}

int ClientConnection::HandleConnect() {
    CompleteOp(5, true);
    m_connected = 1;
    return NetClient::HandleConnect();
}

int ClientConnection::HandleCantConnect() {
    CompleteOp(4, false);
    m_connected = 0;
    return NetClient::HandleCantConnect();
}

int ClientConnection::HandleDisconnect() {
    // A link end while the world link is neither up nor closing belongs to
    // no current link (the world client ignores it as well).
    NETSTATE state = GetNetState();
    if (state != NS_CONNECTED && state != NS_DISCONNECTING) {
        return 1;
    }
    // The end of a link the client asked to close, arriving after a new
    // connect has begun: that connect keeps its open status.
    bool connectPending = state == NS_DISCONNECTING && m_statusOp == COP_CONNECT && !m_statusComplete;
    if (!connectPending) {
        MarkCompleteSilently();
    }
    m_connected = 0;
    m_loggingOut = false;
    ForgetHeldAuth();
    NetClient::HandleDisconnect();
    if (NetImports().netDisconnectHandler) {
        NetImports().netDisconnectHandler(this);
    }
    return 1;
}

// --- messages ---------------------------------------------------------------


int ClientConnection::MessageHandler(void* param, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(param);
    ClientConnection* c = static_cast<ClientConnection*>(param);
    // Finds the method by a linear search over the same table that Initialize registers from, so
    // one new row there covers registration, dispatch and removal. An id without a row returns 0.
    for (const HANDLERROW& row : s_handlers) {
        if (row.id == msgId) {
            (c->*row.handle)(msg);
            return 1;
        }
    }
    return 0;
}

void ClientConnection::HandleAuthChallenge(CDataStore* msg) {
    uint32_t serverSeed = 0;
    msg->Get(serverSeed);
    if (msg->IsOverrun()) {
        ConsolePrintf("Authentication challenge too short; ignored");
        return;
    }
    uint32_t clientSeed = g_rndSeed.Next();
    LoginData data;
    GetLoginData(&data);
    // Twelve bytes: four zeros, then the client seed at offset 4 and the server seed at offset 8.
    // The server has to hash the same layout to reach the same digest.
    uint8_t seeds[12] = {};
    QStoreU32(seeds + 4, clientSeed);
    QStoreU32(seeds + 8, serverSeed);
    SHA1_CONTEXT sha;
    SHA1_Init(&sha);
    // The digest covers the name without its terminator, the seeds, then the session key. A
    // five-letter name adds 5 bytes, followed by the 12 seed bytes. Changing the order or a length
    // changes the digest.
    SHA1_Update(&sha, data.accountName, uint32_t(std::strlen(data.accountName)));
    SHA1_Update(&sha, seeds, sizeof seeds);
    SHA1_Update(&sha, data.sessionKey, sizeof data.sessionKey);
    uint8_t digest[20];
    SHA1_Final(digest, &sha);
    ZDataStore out;
    out.Put(uint32_t(CMSG_AUTH_SESSION)).Put(CLIENT_BUILD).Put(data.proofValue);
    out.PutString(data.accountName);
    // The client seed travels in the message because the server cannot otherwise know this input
    // of the digest.
    out.Put(clientSeed);
    out.PutArray(digest, sizeof digest);
    out.Finalize();
    explicit_bzero(&data, sizeof data);
    explicit_bzero(&sha, sizeof sha);
    Send(&out);
}

// Reads a reply's one-byte result; a reply too short for it fails operation failOp.
bool ClientConnection::ReadResultCode(CDataStore* msg, uint8_t& code, const char* what, uint32_t failOp) {
    msg->Get(code);
    if (msg->IsOverrun()) {
        ConsolePrintf("%s reply without its result; taken as a failure", what);
        CompleteOp(failOp, false);
        return false;
    }
    return true;
}

// What follows the result is not read; it is taken so the message counts as read.
static void SkipRest(CDataStore* msg) {
    const void* rest = nullptr;
    msg->GetDataInSitu(rest, msg->Remaining());
}

void ClientConnection::HandleAuthResponse(CDataStore* msg) {
    uint8_t code = 0;
    if (!ReadResultCode(msg, code, "Authentication", 13)) {
        return;
    }
    uint32_t position = 0;
    if (code == 27) {
        msg->Get(position);
        if (msg->IsOverrun()) {
            ConsolePrintf("Wait-queue reply without its position; taken as a failure");
            CompleteOp(13, false);
            return;
        }
    }
    // The reply may come before the login screens ask for the
    // authentication (they ask a frame or more after the connect): it is
    // held until they do. The connect itself is reported by another thread
    // than the messages, so on a busy machine the reply can even come
    // before the connect's completion: it is held then too.
    if (m_statusOp == COP_CONNECT) {
        if (code == 27) {
            m_heldAuthQueued = true;
            m_heldAuthPosition = position;
        }
        // A queue position and a later final code can both be held: 27 followed by 12 leaves
        // m_heldAuthQueued set and m_heldAuthCode at 12. AccountLogin then replays both in that
        // order.
        m_heldAuthCode = code;
        return;
    }
    ApplyAuthReply(code, position);
}

// A reply of the server: 27 enters the wait queue at `position`; any other
// code ends the authentication, successfully only for 12.
void ClientConnection::ApplyAuthReply(uint32_t code, uint32_t position) {
    if (code == 27) {
        m_queuePosition = position;
        // Waiting is an operation of its own and stays open. Each further 27 reopens it with the
        // new position, until another code closes it through CompleteOp.
        BeginOp(COP_WAIT_QUEUE, 27);
        if (NetImports().updateWaitQueue) {
            NetImports().updateWaitQueue(position);
        }
        return;
    }
    CompleteOp(code, code == 12);
}

void ClientConnection::ForgetHeldAuth() {
    m_heldAuthCode = 0;
    m_heldAuthQueued = false;
    m_heldAuthPosition = 0;
}

// Opens the authentication and at once applies what was held. The values are copied out and
// forgotten first, so they are used a single time. With nothing held, the operation waits for
// HandleAuthResponse.
void ClientConnection::AccountLogin() {
    BeginOp(COP_AUTHENTICATE, 11);
    uint32_t code = m_heldAuthCode;
    bool queued = m_heldAuthQueued;
    uint32_t position = m_heldAuthPosition;
    ForgetHeldAuth();
    if (queued) {
        ApplyAuthReply(27, position);
    }
    // Zero stands for nothing held, and 27 was already replayed from m_heldAuthQueued above.
    if (code != 0 && code != 27) {
        ApplyAuthReply(code, 0);
    }
}

void ClientConnection::HandleCharEnum(CDataStore* msg) {
    uint8_t count = 0;
    msg->Get(count);
    m_characters.Clear();
    m_characters.SetCount(count);
    // Stops at the first overrun, so a count larger than the records sent costs no further
    // parsing. The fields must be read in exactly this order, since the message carries no labels.
    for (uint32_t i = 0; i < count && !msg->IsOverrun(); ++i) {
        CHARACTER_INFO& c = m_characters[i];
        std::memset(&c, 0, sizeof c);
        msg->Get(c.guid);
        msg->GetString(c.name, sizeof c.name);
        msg->Get(c.race)
            .Get(c.classId)
            .Get(c.sex)
            .Get(c.skin)
            .Get(c.face)
            .Get(c.hairStyle)
            .Get(c.hairColor)
            .Get(c.facialHair)
            .Get(c.level);
        msg->Get(c.zone).Get(c.map);
        msg->Get(c.position[0]).Get(c.position[1]).Get(c.position[2]);
        msg->Get(c.guild).Get(c.flags).Get(c.state);
        msg->Get(c.petDisplay).Get(c.petLevel).Get(c.petFamily);
        for (uint32_t s = 0; s < NUM_EQUIP_SLOTS; ++s) {
            uint8_t invType = 0;
            msg->Get(c.itemDisplay[s]).Get(invType);
            c.inventoryType[s] = invType;
        }
    }
    // As with realms, a partly parsed list is not kept: it is emptied and the operation fails with
    // 38.
    if (msg->IsRead()) {
        CompleteOp(37, true);
    } else {
        m_characters.Clear();
        CompleteOp(38, false);
        // The rest of the message is not ours to complain about twice.
        const void* rest = nullptr;
        if (!msg->IsOverrun()) {
            msg->GetDataInSitu(rest, msg->Remaining());
        }
    }
}

void ClientConnection::HandleCharCreate(CDataStore* msg) {
    uint8_t code = 0;
    if (!ReadResultCode(msg, code, "Character-create", 42)) {
        return;
    }
    SkipRest(msg);
    // The server's byte is used directly as the status code: 40 is success, while 43 fails and
    // reads as CHAR_CREATE_NAME_IN_USE.
    CompleteOp(code, code == 40);
}

void ClientConnection::HandleCharDelete(CDataStore* msg) {
    uint8_t code = 1;
    if (!ReadResultCode(msg, code, "Character-delete", 47)) {
        return;
    }
    SkipRest(msg);
    // Unlike creation, the byte here is a plain result that must be translated: 0 becomes 46 with
    // success, anything else 47 with failure.
    CompleteOp(code == 0 ? 46 : 47, code == 0);
}

// Closes the slot with 49 and leaves the in-game state; outside the game it changes nothing, so
// callers need no test.
void ClientConnection::EndInGame() {
    if (m_inGame) {
        CompleteOp(49, true);
        m_inGame = 0;
    }
}

void ClientConnection::HandleCharacterLoginFailed(CDataStore* msg) {
    uint8_t reason = 0;
    msg->Get(reason);
    bool missing = msg->IsOverrun();
    if (!missing) {
        ReportTrailing(msg);
    }
    // Must come before the final CompleteOp, or its success code 49 would overwrite the refusal.
    EndInGame();
    if (m_worldRequested && ClientServices_GetCurrent() == this) {
        AccountDataDestroy();
    }
    m_worldRequested = 0;
    // Back to the character screen, which shows the refusal until clicked.
    if (ClientServices_GetCurrent() == this && NetImports().destroyGame) {
        NetImports().destroyGame(1, 1, 1);
    }
    uint32_t code = 53;
    if (!missing) {
        // Turns the reason into a login status: 2 gives 51, CHAR_LOGIN_DUPLICATE_CHARACTER. A
        // missing or unlisted reason gives 53, the general failure.
        switch (reason) {
            case 1: code = 50; break;
            case 2: code = 51; break;
            case 3: code = 52; break;
            case 4: code = 54; break;
            default: code = 53; break;
        }
    }
    CompleteOp(code, false);
}

void ClientConnection::HandleLogoutResponse(CDataStore* msg) {
    uint8_t accepted = 0;
    msg->Get(accepted);
    if (msg->IsOverrun()) {
        // A reply without its byte counts as a refusal, so m_loggingOut is cleared and the player
        // can ask again.
        accepted = 0;
    } else {
        ReportTrailing(msg);
    }
    if (accepted) {
        if (NetImports().signalEvent) {
            NetImports().signalEvent(m_quitAfterLogout ? "PLAYER_QUITING" : "PLAYER_CAMPING");
        }
    } else {
        if (NetImports().displayError) {
            NetImports().displayError(365);
        }
        m_loggingOut = false;
    }
}

void ClientConnection::HandleLogoutComplete(CDataStore* msg) {
    ReportTrailing(msg);
    EndInGame();
    // Read m_worldRequested before it is cleared below, or the account data would stay allocated.
    if (m_worldRequested && ClientServices_GetCurrent() == this) {
        AccountDataDestroy();
    }
    m_worldRequested = 0;
    // The player comes back to the character screen, unless the program is
    // about to close.
    if (ClientServices_GetCurrent() == this && NetImports().destroyGame) {
        NetImports().destroyGame(1, m_quitAfterLogout ? 0 : 1, 0);
    }
    m_loggingOut = false;
    // Closing comes last, after the game is taken down and the flags are settled.
    if (m_quitAfterLogout) {
        ClientPostClose();
    }
}

void ClientConnection::HandleLogoutCancelAck(CDataStore* msg) {
    ReportTrailing(msg);
    m_loggingOut = false;
}

// --- requests ---------------------------------------------------------------

int ClientConnection::CharacterCreate(const CHARACTER_CREATE_INFO& info) {
    if (!BeginRequest(COP_CREATE_CHARACTER, 39)) {
        return 0;
    }
    char name[sizeof info.name];
    QStrCopy(name, info.name, sizeof name);
    CDataStoreCache<128> msg;
    msg.Put(uint32_t(CMSG_CHAR_CREATE)).PutString(name);
    msg.Put(info.race)
        .Put(info.classId)
        .Put(info.sex)
        .Put(info.skin)
        .Put(info.face)
        .Put(info.hairStyle)
        .Put(info.hairColor)
        .Put(info.facialHair)
        .Put(uint8_t(0));
    msg.Finalize();
    Send(&msg);
    return 1;
}

int ClientConnection::GetCharacterList() {
    m_characters.Clear();
    if (!BeginRequest(COP_GET_CHARACTERS, 36)) {
        return 0;
    }
    CDataStoreCache<8> msg;
    msg.Put(uint32_t(CMSG_CHAR_ENUM));
    msg.Finalize();
    Send(&msg);
    return 1;
}

int ClientConnection::CharacterDelete(uint64_t guid) {
    if (!BeginRequest(COP_DELETE_CHARACTER, 45)) {
        return 0;
    }
    CDataStoreCache<16> msg;
    msg.Put(uint32_t(CMSG_CHAR_DELETE)).Put(guid);
    msg.Finalize();
    Send(&msg);
    return 1;
}

int ClientConnection::CharacterLogin(uint64_t guid) {
    if (!BeginRequest(COP_LOGIN_CHARACTER, 48)) {
        return 0;
    }
    const CHARACTER_INFO* found = nullptr;
    // Searches from the end, so the last of several equal ids wins. With three entries it visits
    // 2, 1, 0; with none the test 0 > 0 fails and the loop is skipped.
    for (uint32_t i = m_characters.Count(); i-- > 0;) {
        if (m_characters[i].guid == guid) {
            found = &m_characters[i];
            break;
        }
    }
    if (!found) {
        // The screens only offer listed characters; anything else is refused here.
        CompleteOp(53, false);
        return 0;
    }
    QStrCopy(m_characterName, found->name, sizeof m_characterName);
    CDataStoreCache<16> msg;
    msg.Put(uint32_t(CMSG_PLAYER_LOGIN)).Put(guid);
    msg.Finalize();
    Send(&msg);
    // Marks that there is a world to take down; Destroy, a failed login and a completed logout
    // look at it. The operation stays open with 48 until SetInGame or HandleCharacterLoginFailed
    // closes it.
    m_worldRequested = 1;
    return 1;
}

int ClientConnection::CharacterLogout(bool quit, bool force) {
    // Refuses a second request while one is pending, unless forced, and refuses outside the game.
    if ((m_loggingOut && !force) || !m_inGame) {
        return 0;
    }
    // A connection that is not the current one just drops its own state; no message is sent and no
    // account data is flushed.
    if (ClientServices_GetCurrent() != this) {
        EndInGame();
        m_worldRequested = 0;
        return 1;
    }
    // Flushed before the logout request goes out, while the character is still in the world.
    AccountDataFlush();
    m_quitAfterLogout = quit;
    // A forced logout leaves m_loggingOut as it was, so it does not block a later request.
    if (!force) {
        m_loggingOut = true;
    }
    CDataStoreCache<8> msg;
    msg.Put(uint32_t(force ? CMSG_FORCE_LOGOUT : CMSG_LOGOUT_REQUEST));
    msg.Finalize();
    Send(&msg);
    return 1;
}

// m_loggingOut stays set until HandleLogoutCancelAck arrives, so the logout counts as pending
// until the server confirms the cancel.
int ClientConnection::CharacterAbortLogout() {
    CDataStoreCache<8> msg;
    msg.Put(uint32_t(CMSG_LOGOUT_CANCEL));
    msg.Finalize();
    Send(&msg);
    return 1;
}

// Closes the login that CharacterLogin opened, with 49, and stores the new state, which
// CharacterLogout and EndInGame test.
void ClientConnection::SetInGame(int inGame) {
    CompleteOp(49, true);
    m_inGame = inGame;
}
