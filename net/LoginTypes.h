#ifndef NET_LOGINTYPES_H
#define NET_LOGINTYPES_H

// What the login objects report, and what a logon leaves for the world
// server's authentication.

#include <cstdint>

enum LOGIN_STATE : int32_t {
    LOGIN_STATE_INITIALIZED = 0,
    LOGIN_STATE_CONNECTING = 1,
    LOGIN_STATE_HANDSHAKING = 2,
    LOGIN_STATE_AUTHENTICATING = 3,
    LOGIN_STATE_AUTHENTICATED = 4,
    LOGIN_STATE_FAILED = 5,
    LOGIN_STATE_PATCH_REQUIRED = 6,
    LOGIN_STATE_CHECKSUM = 7,
    LOGIN_STATE_CONNECTED = 8,
    LOGIN_STATE_DISCONNECTED = 9,
    REALM_LIST_CONNECTED = 10,
    REALM_LIST_DISCONNECTED = 11,
    REALM_LIST_CANTCONNECT = 12,
};

enum LOGIN_RESULT : int32_t {
    LOGIN_OK = 0,
    LOGIN_INVALID_CHALLENGE_MESSAGE = 1,
    LOGIN_SRP_ERROR = 2,
    LOGIN_INVALID_PROOF_MESSAGE = 3,
    LOGIN_BAD_SERVER_PROOF = 4,
    LOGIN_INVALID_RECODE_MESSAGE = 5,
    LOGIN_BAD_SERVER_RECODE_PROOF = 6,
    LOGIN_UNKNOWN_ACCOUNT = 7,
    LOGIN_INCORRECT_PASSWORD = 8,
    LOGIN_FAILED = 9,
    LOGIN_SERVER_DOWN = 10,
    LOGIN_BANNED = 11,
    LOGIN_BADVERSION = 12,
    LOGIN_ALREADYONLINE = 13,
    LOGIN_NOTIME = 14,
    LOGIN_DBBUSY = 15,
};

const char* LoginStateName(int32_t state);    // null when the value has no name
const char* LoginResultName(int32_t result);  // null when the value has no name

// Filled by the login adapter when an account is authenticated, read by the
// world server's authentication. The session key is a secret: it is never
// logged and is wiped when replaced.
struct LoginData {
    char accountName[64];
    uint32_t proofValue;
    uint8_t sessionKey[40];
};

class LoginResponse {
public:
    virtual ~LoginResponse() = default;
    virtual void UpdateStatus(LOGIN_STATE state, LOGIN_RESULT result, const char* text) = 0;
    virtual void FileData(const uint8_t* bytes, uint32_t count) = 0;
};

#endif
