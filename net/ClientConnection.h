#ifndef NET_CLIENTCONNECTION_H
#define NET_CLIENTCONNECTION_H

// ClientConnection: the session with a realm. A NetClient that finds the
// realm named by "realmName" in the login server's realm list, reaches its
// world server, authenticates with the session key of the logon, lists,
// creates and deletes characters, enters the world and logs out. Each of
// these is an operation with a status the login screens poll; every change
// is also written to the connection log.
//
// Everything runs on the main thread: the realm list, which the login link
// receives on a network thread, is queued to the event queue like a message.

#include <cstdint>

#include "base/Quarn.h"
#include "net/LoginTypes.h"
#include "net/WorldClient.h"

enum ZYNCS_OPS : int32_t {
    COP_NONE = 0,
    COP_INIT = 1,
    COP_CONNECT = 2,
    COP_AUTHENTICATE = 3,
    COP_CREATE_ACCOUNT = 4,
    COP_CREATE_CHARACTER = 5,
    COP_GET_CHARACTERS = 6,
    COP_DELETE_CHARACTER = 7,
    COP_LOGIN_CHARACTER = 8,
    COP_GET_REALMS = 9,
    COP_WAIT_QUEUE = 10,
};

constexpr uint32_t NUM_STATUS_CODES = 64;
// The status token of a code 0 to 63, or null.
const char* ClientStatusToken(uint32_t code);

// World-server message ids of the session.
enum : uint32_t {
    CMSG_CHAR_CREATE = 54,
    CMSG_CHAR_ENUM = 55,
    CMSG_CHAR_DELETE = 56,
    SMSG_CHAR_CREATE = 58,
    SMSG_CHAR_ENUM = 59,
    SMSG_CHAR_DELETE = 60,
    CMSG_PLAYER_LOGIN = 61,
    SMSG_CHARACTER_LOGIN_FAILED = 65,
    CMSG_FORCE_LOGOUT = 74,
    CMSG_LOGOUT_REQUEST = 75,
    SMSG_LOGOUT_RESPONSE = 76,
    SMSG_LOGOUT_COMPLETE = 77,
    CMSG_LOGOUT_CANCEL = 78,
    SMSG_LOGOUT_CANCEL_ACK = 79,
    CMSG_BUG = 456,
    CMSG_SCREENSHOT = 485,
    SMSG_AUTH_CHALLENGE = 490,
    CMSG_AUTH_SESSION = 491,
    SMSG_AUTH_RESPONSE = 492,
};

constexpr uint32_t CLIENT_BUILD = 3810;
constexpr uint32_t NUM_EQUIP_SLOTS = 20;

struct REALM_INFO {
    uint32_t index;
    int32_t type;
    uint8_t flags;
    char name[256];
    char address[256];  // host:port, as long as the login link allows
    uint32_t value;
};

struct CHARACTER_INFO {
    uint64_t guid;
    char name[48];
    uint32_t map;
    uint32_t zone;
    uint32_t guild;
    float position[3];
    uint32_t itemDisplay[NUM_EQUIP_SLOTS];
    uint32_t inventoryType[NUM_EQUIP_SLOTS];
    uint32_t petDisplay;
    uint32_t petLevel;
    uint32_t petFamily;
    uint32_t flags;
    uint8_t race, classId, sex, skin, face, hairStyle, hairColor, facialHair, level;
    uint8_t state;
};

struct CHARACTER_CREATE_INFO {
    char name[48];
    uint8_t race, classId, sex, skin, face, hairStyle, hairColor, facialHair;
};

// Kinds of realm-list report from the login link.
enum : int32_t {
    REALMENUM_LIST = 0,
    REALMENUM_SESSION_REFUSED = 1,
    REALMENUM_RESULT_9 = 2,
    REALMENUM_RESULT_10 = 3,
    REALMENUM_CLOSED = 4,
};

class ClientConnection : public NetClient {
public:
    ClientConnection();
    ~ClientConnection() override;

    //                  interface
    int Initialize(const LoginData* loginData);
    void Destroy() override;
    void Connect(LoginResponse* response);
    // Asks the world link to close; the client counts as not connected at once.
    void Disconnect();
    // Any thread: hands a realm-list outcome to the main thread (the list
    // bytes from the count on, or none).
    void RealmEnumCallback(int32_t kind, CDataStore* store);
    int CharacterCreate(const CHARACTER_CREATE_INFO& info);
    int GetCharacterList();
    int CharacterDelete(uint64_t guid);
    int CharacterLogin(uint64_t guid);
    int CharacterLogout(bool quit, bool force);
    int CharacterAbortLogout();
    void SetInGame(int inGame);
    void BeginOp(ZYNCS_OPS op, uint32_t code);
    void CompleteOp(uint32_t code, bool success);
    void MarkCompleteSilently();
    void SetLoginData(const LoginData& data);
    void GetLoginData(LoginData* out);

    bool IsInitialized() const { return m_initialized != 0; }
    bool IsConnected() const { return m_connected != 0; }
    bool IsInGame() const { return m_inGame != 0; }
    bool IsLoggingOut() const { return m_loggingOut; }
    bool StatusComplete() const { return m_statusComplete != 0; }
    bool StatusResult() const { return m_statusResult != 0; }
    ZYNCS_OPS StatusOp() const { return m_statusOp; }
    uint32_t StatusCode() const { return m_statusCode; }
    uint32_t QueuePosition() const { return m_queuePosition; }
    // The world server's authentication reply (0 for none) that came before
    // the login screens asked for the authentication; given to them when
    // they do (AccountLogin).
    uint32_t HeldAuthCode() const { return m_heldAuthCode; }
    // Begins the authentication: a reply already held completes it at once.
    void AccountLogin();
    uint32_t RealmCount() const { return m_realms.Count(); }
    const REALM_INFO* Realm(uint32_t index) const;
    uint32_t RealmIndex() const { return m_realmIndex; }
    uint32_t CharacterCount() const { return m_characters.Count(); }
    const CHARACTER_INFO* Character(uint32_t index) const;
    const char* CharacterName() const { return m_characterName[0] ? m_characterName : nullptr; }

    static int MessageHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    struct HANDLERROW {
        uint32_t id;
        void (ClientConnection::*handle)(CDataStore* msg);
    };
    static const HANDLERROW s_handlers[];

protected:
    int HandlePrivate(const uint8_t* bytes, uint32_t count) override;
    int HandleConnect() override;
    int HandleDisconnect() override;
    int HandleCantConnect() override;

private:
    using NetClient::Initialize;  // a connection starts with its login data

    // Begins a request's operation; without a link it completes at once with
    // code 4 and the request is not sent (false).
    bool BeginRequest(ZYNCS_OPS op, uint32_t code);

    void HandleRealms(const uint8_t* bytes, uint32_t count);
    void HandleAuthChallenge(CDataStore* msg);
    bool ReadResultCode(CDataStore* msg, uint8_t& code, const char* what, uint32_t failOp);
    void HandleAuthResponse(CDataStore* msg);
    void ApplyAuthReply(uint32_t code, uint32_t position);
    void ForgetHeldAuth();
    void HandleCharEnum(CDataStore* msg);
    void HandleCharCreate(CDataStore* msg);
    void HandleCharDelete(CDataStore* msg);
    void HandleCharacterLoginFailed(CDataStore* msg);
    void HandleLogoutResponse(CDataStore* msg);
    void HandleLogoutComplete(CDataStore* msg);
    void HandleLogoutCancelAck(CDataStore* msg);
    void EndInGame();
    void LogStatus(bool initiating, ZYNCS_OPS op, uint32_t code, bool result);

    int32_t m_initialized;
    int32_t m_connected;
    int32_t m_worldRequested;
    int32_t m_statusComplete;
    int32_t m_statusResult;
    ZYNCS_OPS m_statusOp;
    uint32_t m_statusCode;
    int32_t m_inGame;
    bool m_quitAfterLogout;
    bool m_loggingOut;
    QCritSect m_loginDataLock;
    LoginData m_loginData;
    TQFixedArray<CHARACTER_INFO> m_characters;
    TQFixedArray<REALM_INFO> m_realms;
    uint32_t m_realmIndex;
    uint32_t m_queuePosition;
    uint32_t m_heldAuthCode;      // the last reply held, 0 for none
    bool m_heldAuthQueued;        // a wait-queue reply came before it
    uint32_t m_heldAuthPosition;  // that reply's queue position
    char m_characterName[48];
};

#endif
