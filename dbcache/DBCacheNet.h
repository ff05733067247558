#ifndef DBCACHE_DBCACHENET_H
#define DBCACHE_DBCACHENET_H

// What the caches use of the client services, as one table: sending a
// query, registering and clearing the reply handlers, and whether a world
// connection is up. The client services are the default; tests that drive
// the caches without a world server install their own table.

#include <cstdint>

class CDataStore;

using DBCACHEMSGHANDLER = int (*)(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

struct DBCACHENET {
    void (*send)(CDataStore* msg);
    void (*setMessageHandler)(uint32_t msgId, DBCACHEMSGHANDLER handler, void* param);
    void (*clearMessageHandler)(uint32_t msgId);
    bool (*isConnected)();
};

//                      interface
// Copies the table; null restores the client services.
void DBCacheSetNet(const DBCACHENET* net);
void DBCacheSetMessageHandler(uint32_t msgId, DBCACHEMSGHANDLER handler);
void DBCacheClearMessageHandler(uint32_t msgId);
bool DBCacheIsConnected();

#endif
