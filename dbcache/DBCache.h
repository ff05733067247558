#ifndef DBCACHE_DBCACHE_H
#define DBCACHE_DBCACHE_H

// The server-data caches: eleven caches of records the world server sends on
// request, their reply handlers, their start-up and their files. Code outside
// dbcache/ includes this header only.
//
// Start-up (the client's initialise step, after the client services):
// DBCache_RegisterHandlers, then DBCache_Initialize (the seven files load).
// Shutdown: DBCache_ClearHandlers, then DBCache_Destroy, which writes the
// seven files; the caches stay filled until the process ends. The 250 ms
// cache timer calls DBCache_Update, which sends pending queries again once
// a world connection exists after one was missing.

#include <cstdint>

#include "dbcache/CGPetition.h"
#include "dbcache/CreatureStats.h"
#include "dbcache/DBCacheNet.h"
#include "dbcache/DBCacheTemplate.h"
#include "dbcache/GameObjectStats.h"
#include "dbcache/GuildStats.h"
#include "dbcache/ItemStats.h"
#include "dbcache/ItemTextCache.h"
#include "dbcache/NameCache.h"
#include "dbcache/NPCText.h"
#include "dbcache/PageTextCache.h"
#include "dbcache/PetNameCache.h"
#include "dbcache/QuestCache.h"

// A file tag's four characters, the first in the most significant byte.
// Query and reply message ids.
enum : uint32_t {
    DBCACHE_MSG_NAME_QUERY = 80,
    DBCACHE_MSG_NAME_REPLY = 81,
    DBCACHE_MSG_PETNAME_QUERY = 82,
    DBCACHE_MSG_PETNAME_REPLY = 83,
    DBCACHE_MSG_GUILD_QUERY = 84,
    DBCACHE_MSG_GUILD_REPLY = 85,
    DBCACHE_MSG_ITEM_QUERY = 86,
    DBCACHE_MSG_ITEM_QUERY_MULTIPLE = 87,
    DBCACHE_MSG_ITEM_REPLY = 88,
    DBCACHE_MSG_ITEM_REPLY_MULTIPLE = 89,
    DBCACHE_MSG_PAGETEXT_QUERY = 90,
    DBCACHE_MSG_PAGETEXT_REPLY = 91,
    DBCACHE_MSG_QUEST_QUERY = 92,
    DBCACHE_MSG_QUEST_REPLY = 93,
    DBCACHE_MSG_GAMEOBJECT_QUERY = 94,
    DBCACHE_MSG_GAMEOBJECT_REPLY = 95,
    DBCACHE_MSG_CREATURE_QUERY = 96,
    DBCACHE_MSG_CREATURE_REPLY = 97,
    DBCACHE_MSG_NPCTEXT_QUERY = 381,
    DBCACHE_MSG_NPCTEXT_REPLY = 382,
    DBCACHE_MSG_PETITION_QUERY = 452,
    DBCACHE_MSG_PETITION_REPLY = 453,
    DBCACHE_MSG_ITEMTEXT_QUERY = 577,
    DBCACHE_MSG_ITEMTEXT_REPLY = 578,
};

// The eleven caches, in construction (and load) order.
extern DBCache<CreatureStats_C, int32_t, HASHKEY_INT> g_creatureDBCache;
extern DBCache<GameObjectStats_C, int32_t, HASHKEY_INT> g_gameObjectDBCache;
extern DBCache<ItemStats_C, int32_t, HASHKEY_INT> g_itemDBCache;
extern DBCache<NPCText, int32_t, HASHKEY_INT> g_npcTextDBCache;
extern DBCache<NameCache, uint64_t, CHashKeyGUID> g_nameDBCache;
extern DBCache<GuildStats_C, int32_t, HASHKEY_INT> g_guildInfoCache;
extern DBCache<QuestCache, int32_t, HASHKEY_INT> g_questDBCache;
extern DBCache<PageTextCache_C, int32_t, HASHKEY_INT> g_pageTextCache;
extern DBCache<PetNameCache, int32_t, HASHKEY_INT> g_petNameCache;
extern DBCache<CGPetition, int32_t, HASHKEY_INT> g_petitionCache;
extern DBCache<ItemTextCache_C, int32_t, HASHKEY_INT> g_itemTextDBCache;

//                      interface
void DBCache_RegisterHandlers();
void DBCache_Initialize();
void DBCache_ClearHandlers();
void DBCache_Destroy();
void DBCache_Update();

// The reply handlers (message-handler form: parameter, id, time, message).
int ReceiveCreature(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveGameObject(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveSingleItem(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveMultipleItems(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveNPCText(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveName(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveGuildInfo(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveQuest(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceivePageText(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceivePetName(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceivePetition(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReceiveItemText(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The tabard design of a guild: true with the five values when the record
// is there and none of them is -1; otherwise false with all five -1 (asking
// the cache with the GUID and callback when the record is missing).
bool GuildGetGuildTabard(const uint64_t& guid, int32_t guildId, DBCACHECALLBACKFN callback,
                         int32_t values[GUILD_TABARD_VALUES]);

#endif
