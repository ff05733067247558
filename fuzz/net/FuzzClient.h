// The client connection of a fuzz run: the client services started once over
// an empty login, and everything they made taken down at exit, so that only
// real leaks show.
#pragma once

#include <cstdlib>

#include "events/Events.h"
#include "net/NetClient.h"

inline ClientConnection* FuzzClientConnection() {
    static ClientConnection* client = [] {
        ConsoleCommandInitialize();
        ClientServices_Initialize(nullptr);
        std::atexit([] {
            ClientServices_Destroy();
            CVar::Destroy();
            ConsoleCommandDestroy();
        });
        return ClientServices_GetCurrent();
    }();
    return client;
}
