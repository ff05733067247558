// The caches' use of the client services.

#include "dbcache/DBCacheNet.h"

#include "dbcache/DBCacheTemplate.h"
#include "net/ClientServices.h"

namespace {

const DBCACHENET kClientServices = {
    ClientServices_Send,
    ClientServices_SetMessageHandler,
    ClientServices_ClearMessageHandler,
    ClientServices_IsConnected,
};

DBCACHENET s_net = kClientServices;

}  // namespace

/// Installs a table, or the client services for null.
void DBCacheSetNet(const DBCACHENET* net) { s_net = net != nullptr ? *net : kClientServices; }

/// Hands the query to the current connection; true when it was connected.
bool DBCacheSendQuery(CDataStore& msg) {
    bool connected = s_net.isConnected();
    s_net.send(&msg);
    return connected;
}

/// Registers a reply handler with a null parameter.
void DBCacheSetMessageHandler(uint32_t msgId, DBCACHEMSGHANDLER handler) {
    s_net.setMessageHandler(msgId, handler, nullptr);
}

void DBCacheClearMessageHandler(uint32_t msgId) { s_net.clearMessageHandler(msgId); }

bool DBCacheIsConnected() { return s_net.isConnected(); }
