#ifndef NET_CLIENTSERVICES_H
#define NET_CLIENTSERVICES_H

// The one door through which the rest of the client reaches the network:
// the login screens log on, list realms and characters, create, delete and
// enter characters and poll the status of what they asked; the game and the
// server-data caches send messages and register their message handlers. All
// of it is called on the main thread.

#include <cstdint>

#include "net/ClientConnection.h"
#include "net/LoginTypes.h"

// Builds the 20-byte executable version proof from the login server's
// 16-byte version challenge. The default provider answers SHA-1 of the
// challenge; a server that checks executables needs the real one installed.
using VERSIONPROOFPROVIDER = void (*)(const uint8_t challenge[16], uint8_t proof[20]);

// handler(record, user) of ClientServices_EnumerateCharacters.
using CHARACTERENUMPROC = void (*)(const CHARACTER_INFO* record, void* user);

//                      interface
int ClientServices_Initialize(const LoginData* loginData);
void ClientServices_Destroy();
ClientConnection* ClientServices_SetCurrent(ClientConnection* connection);
ClientConnection* ClientServices_GetCurrent();
void ClientServices_SetVersionProofProvider(VERSIONPROOFPROVIDER provider);  // null: default
void ClientServices_ComputeVersionProof(const uint8_t challenge[16], uint8_t proof[20]);

// Login server.
int ClientServices_Logon(const char* account, const char* password);
void ClientServices_Logoff();
bool ClientServices_IsLoggedOn();
int ClientServices_GetRealmList();
int ClientServices_GetRealmListCount();
const REALM_INFO* ClientServices_GetRealmInfoByIndex(int index);
const REALM_INFO* ClientServices_GetSelectedRealm();
const char* ClientServices_GetSelectedRealmName();
int ClientServices_SelectRealm(const char* name, int unused);

// Patch transfer of the login server.
void ClientServices_PatchAccept(bool accept, uint64_t offset);
void ClientServices_PatchComplete(bool flag);
uint64_t ClientServices_GetPatchLength();
const char* ClientServices_GetPatchFilename();
const uint8_t* ClientServices_GetPatchChecksum();

// World server, session and characters.
int ClientServices_Connect();
void ClientServices_AccountLogin(const char* account, const char* password, int unused, uint32_t locale);
bool ClientServices_IsConnected();
bool ClientServices_Disconnect();
int ClientServices_GetCharacterList();
int ClientServices_EnumerateCharacters(CHARACTERENUMPROC fcn, void* user);
int ClientServices_CharacterCreate(const CHARACTER_CREATE_INFO& info);
int ClientServices_CharacterDelete(uint64_t guid);
int ClientServices_CharacterValidateName(const char* name);
int ClientServices_CharacterLogin(uint64_t guid, uint32_t map, const float* position);
void ClientServices_CharacterSetInGame(int inGame);
bool ClientServices_CharacterIsInGame();
const char* ClientServices_GetCharacterName();
int ClientServices_CharacterLogout(bool force);
int ClientServices_CharacterForceLogout();
int ClientServices_CharacterAbortLogout();
bool ClientServices_CharacterLoggingOut();
int ClientServices_Exit();
// Copies the current status out; true once the operation has completed. The
// text lives in a static buffer that the next poll overwrites.
bool ClientServices_PollStatus(ZYNCS_OPS& op, const char*& text, int& result, int& code);
const char* ClientServices_GetErrorToken(int code);
void ClientServices_Cancel();
void ClientServices_Cleanup();
bool ClientServices_ValidDisconnect(ClientConnection* client);
void ClientServices_Disconnected();
void ClientServices_SetAccountName(const char* name);
const char* ClientServices_GetAccountName();

// Messages and handlers.
void ClientServices_Send(CDataStore* msg);
void ClientServices_SetMessageHandler(uint32_t msgId, MESSAGE_HANDLER handler, void* param);
void ClientServices_ClearMessageHandler(uint32_t msgId);
void ClientServices_PollEventQueue();
// Waits until a network thread has handed the main thread a link event or
// a log-on report since the last wait, or `timeoutMs` ran out; true when
// one came. A poll (ClientServices_PollEventQueue) then handles them.
bool ClientServices_WaitForEvents(uint32_t timeoutMs);
void ClientServices_GetNetStats(float& inKBps, float& outKBps, uint32_t& latencyMs);
int ClientServices_ReportScreenshot();
bool ClientServices_Report(uint32_t type, const char* text, const char* extra);
// The report's lines about the character in the world come from the game
// above the network: the hook appends them to the report (a buffer of
// `size` bytes holding a terminated text) while a character is in the world.
using REPORTGAMELINES = void (*)(char* report, uint32_t size);
void ClientServices_SetReportGameLines(REPORTGAMELINES lines);

// Asks the client's event context to close.
void ClientPostClose();
int ConsoleCommand_Logout(const char* command, const char* arguments);

#endif
