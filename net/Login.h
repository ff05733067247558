#ifndef NET_LOGIN_H
#define NET_LOGIN_H

// The two answers to the login link: Login runs the first logon of an account
// with its password and carries a patch offer; RealmList logs on again with
// the stored session key, asks for the realm list and hands it to the client
// connection. Both report to a LoginResponse.

#include <atomic>
#include <cstdint>

#include "net/Herald.h"
#include "net/LoginTypes.h"

class ClientConnection;

class Login : public Herald::ClientResponse {
public:
    explicit Login(LoginResponse* response);
    ~Login() override;

    //                  interface
    void SetLogonCreds(const char* account, const char* password);
    void Logon(const char* host);
    void Logoff();
    void FileAccept(bool accept, uint64_t offset);
    void FileComplete(bool flag);
    bool IsConnected() const { return m_connected.load(); }
    bool IsOnline() const { return m_online.load(); }
    // What the last successful logon left (copied under the object's lock).
    void GetLoginData(LoginData* out);
    uint64_t PatchSize();
    const char* PatchName();
    const uint8_t* PatchMD5();
    Herald::ClientLink* Link() { return m_link; }

    bool Connected(const NETADDR& peer) override;
    bool Disconnected() override;
    bool CantConnect() override;
    bool OnlineIdle() override;
    void GetLogonMethod() override;
    void GetVersionProof(const uint8_t challenge[16]) override;
    void GetFileStatus(const char* name, uint64_t size, const uint8_t md5[16]) override;
    void LogonResult(uint8_t result, const uint8_t* key, uint32_t keyLen) override;
    void FileData(const uint8_t* bytes, uint32_t count) override;

private:
    void Report(LOGIN_STATE state, LOGIN_RESULT result, const char* text);
    void WipePassword();

    std::atomic<bool> m_online;
    std::atomic<bool> m_connected;
    char m_accountName[64];
    char* m_password;
    uint32_t m_passwordLen;
    uint8_t m_sessionKey[40];
    uint32_t m_proofValue;
    uint64_t m_patchSize;
    uint8_t m_patchMD5[16];
    char m_patchName[260];
    uint8_t m_versionChallenge[16];
    QCritSect m_lock;
    Herald::ClientLink* m_link;
    LoginResponse* m_loginResponse;
};

// Starts a realm-list query for the connection: a self-owned RealmList with
// its own link, connected to host (the "realmList" address). It replaces the
// connection's pending query, which closes and reports nothing more; a query
// whose link cannot start ends at once as a refused connect does.
void RealmListBegin(ClientConnection* connection, const LoginData& loginData, LoginResponse* response,
                    const char* host);

// Cuts the connection's running realm-list queries loose (it is going away);
// they close their links and report nothing more.
void RealmListOrphan(ClientConnection* connection);

// Fills the logon fields this client sends in every challenge.
void LoginFillLogon(Herald::ClientLink::Logon* logon, const char* account, const uint8_t* credential,
                    uint32_t credentialLen);

#endif
