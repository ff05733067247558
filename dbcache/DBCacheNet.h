#ifndef DBCACHE_DBCACHENET_H
#define DBCACHE_DBCACHENET_H

// What the caches use of the client services: sending a query, the reply
// handlers' registration and whether a world connection is up.

#include <cstdint>

class CDataStore;

using DBCACHEMSGHANDLER = int (*)(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

//                      interface
void    DBCacheSetMessageHandler(uint32_t msgId, DBCACHEMSGHANDLER handler);
void    DBCacheClearMessageHandler(uint32_t msgId);
bool    DBCacheIsConnected();

#endif
