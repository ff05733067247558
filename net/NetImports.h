#ifndef NET_NETIMPORTS_H
#define NET_NETIMPORTS_H

// What the network needs from the layers above it (the login screens, the
// script host, the game UI, the object manager, the client shell), as one
// table handed over by whoever owns those services. Every entry may be null;
// the network then does the documented default (a console line for the
// connection log, nothing for the rest).

#include <cstdint>

class ClientConnection;

struct NETIMPORTS {
    // A connection-status line for the connection log; it never holds a secret.
    void (*logConnectionStatus)(const char* line);
    // The world link went down (CGlueMgr::NetDisconnectHandler).
    void (*netDisconnectHandler)(ClientConnection* client);
    // A login-server state change, with the state's and result's numbers and
    // an optional text (CGlueMgr::LoginServerResult).
    void (*loginServerResult)(int32_t state, int32_t result, const char* text);
    void (*updateWaitQueue)(uint32_t position);
    void (*clearQueueStats)();
    // A block of patch data for the current download (CGlueMgr::PatchDownloadFeed).
    void (*patchDownloadFeed)(const uint8_t* bytes, uint32_t count);
    // The localised text of a token, or null (FrameScript_GetText).
    const char* (*getText)(const char* token);
    // Fires a script event by name ("PLAYER_CAMPING", "PLAYER_QUITING").
    void (*signalEvent)(const char* name);
    // Shows a game error (ERR_LOGOUT_FAILED, 365).
    void (*displayError)(uint32_t errorType);
    // Leaves the game world (ClientDestroyGame).
    void (*destroyGame)(int a, int b, int c);
    // Checks a character name; 0 to 8 as the name rules define.
    int (*validateName)(const char* name);
    // The client's locale code ("enUS", "deDE", ...; at most 4 letters) that
    // the logon challenges carry; null or an empty code sends "enUS".
    const char* (*localeCode)();
    // The object manager current on the main thread, and switching it.
    void* (*objMgrGetCurrent)();
    void (*objMgrSetCurrent)(void* objMgr);
};

//                      interface
// Copies the table; null clears it.
void NetSetImports(const NETIMPORTS* imports);
const NETIMPORTS& NetImports();

#endif
