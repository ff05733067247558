// The caches' use of the client services.

#include "dbcache/DBCacheNet.h"

#include "dbcache/DBCacheTemplate.h"
#include "net/ClientServices.h"

/// Hands the query to the current connection; true when it was connected.
bool DBCacheSendQuery(CDataStore& msg) {
    bool connected = ClientServices_IsConnected();
    ClientServices_Send(&msg);
    return connected;
}

/// Registers a reply handler with a null parameter.
void DBCacheSetMessageHandler(uint32_t msgId, DBCACHEMSGHANDLER handler) {
    ClientServices_SetMessageHandler(msgId, handler, nullptr);
}

void DBCacheClearMessageHandler(uint32_t msgId) {
    ClientServices_ClearMessageHandler(msgId);
}

bool DBCacheIsConnected() {
    return ClientServices_IsConnected();
}
