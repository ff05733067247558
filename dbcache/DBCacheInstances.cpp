// The eleven caches, their reply handlers, their place in the client's
// start-up and shutdown, and the resend of queries after a reconnect.

#include "dbcache/DBCache.h"

#include "db/ClientDB.h"
#include "dbcache/DBCacheNet.h"

DBCache<CreatureStats_C, int32_t, HASHKEY_INT> g_creatureDBCache(QFourCC("ZMOB"), "creaturecache.zdb",
                                                                 DBCACHE_MSG_CREATURE_QUERY, 0, true, true);
DBCache<GameObjectStats_C, int32_t, HASHKEY_INT> g_gameObjectDBCache(QFourCC("ZGOB"), "gameobjectcache.zdb",
                                                                     DBCACHE_MSG_GAMEOBJECT_QUERY, 0, true, true);
DBCache<ItemStats_C, int32_t, HASHKEY_INT> g_itemDBCache(QFourCC("ZIDB"), "itemcache.zdb", DBCACHE_MSG_ITEM_QUERY,
                                                         DBCACHE_MSG_ITEM_QUERY_MULTIPLE, true, true);
DBCache<NPCText, int32_t, HASHKEY_INT> g_npcTextDBCache(QFourCC("ZNPC"), "npccache.zdb", DBCACHE_MSG_NPCTEXT_QUERY, 0,
                                                        true, true);
DBCache<NameCache, uint64_t, CHashKeyGUID> g_nameDBCache(QFourCC("ZNAM"), "namecache.zdb", DBCACHE_MSG_NAME_QUERY, 0,
                                                         false, false);
DBCache<GuildStats_C, int32_t, HASHKEY_INT> g_guildInfoCache(QFourCC("ZGLD"), "guildcache.zdb", DBCACHE_MSG_GUILD_QUERY,
                                                             0, false, false);
DBCache<QuestCache, int32_t, HASHKEY_INT> g_questDBCache(QFourCC("ZQST"), "questcache.zdb", DBCACHE_MSG_QUEST_QUERY, 0,
                                                         false, true);
DBCache<PageTextCache_C, int32_t, HASHKEY_INT> g_pageTextCache(QFourCC("ZPTX"), "pagetextcache.zdb",
                                                               DBCACHE_MSG_PAGETEXT_QUERY, 0, true, true);
DBCache<PetNameCache, int32_t, HASHKEY_INT> g_petNameCache(QFourCC("ZPNM"), "petnamecache.zdb",
                                                           DBCACHE_MSG_PETNAME_QUERY, 0, true, false);
DBCache<CGPetition, int32_t, HASHKEY_INT> g_petitionCache(QFourCC("ZPTN"), "petitioncache.zdb",
                                                          DBCACHE_MSG_PETITION_QUERY, 0, true, false);
// The file name is spelled so: installs already hold it under this name.
DBCache<ItemTextCache_C, int32_t, HASHKEY_INT> g_itemTextDBCache(QFourCC("ZITX"), "itemtextcaxhe.zdb",
                                                                 DBCACHE_MSG_ITEMTEXT_QUERY, 0, true, true);

namespace {

struct ReplyHandler {
    uint32_t msgId;
    DBCACHEMSGHANDLER handler;
};

// Registered in this order, cleared in the same order.
const ReplyHandler kReplyHandlers[] = {
    {DBCACHE_MSG_CREATURE_REPLY, ReceiveCreature}, {DBCACHE_MSG_GAMEOBJECT_REPLY, ReceiveGameObject},
    {DBCACHE_MSG_ITEM_REPLY, ReceiveSingleItem},   {DBCACHE_MSG_ITEM_REPLY_MULTIPLE, ReceiveMultipleItems},
    {DBCACHE_MSG_NPCTEXT_REPLY, ReceiveNPCText},   {DBCACHE_MSG_NAME_REPLY, ReceiveName},
    {DBCACHE_MSG_GUILD_REPLY, ReceiveGuildInfo},   {DBCACHE_MSG_QUEST_REPLY, ReceiveQuest},
    {DBCACHE_MSG_PAGETEXT_REPLY, ReceivePageText}, {DBCACHE_MSG_PETNAME_REPLY, ReceivePetName},
    {DBCACHE_MSG_PETITION_REPLY, ReceivePetition}, {DBCACHE_MSG_ITEMTEXT_REPLY, ReceiveItemText},
};

// Whether the world connection was up at the last update.
bool s_wasConnected = false;

// Runs `op` on every cache in construction order.
template <class Op>
void EachCache(Op op) {
    op(g_creatureDBCache);
    op(g_gameObjectDBCache);
    op(g_itemDBCache);
    op(g_npcTextDBCache);
    op(g_nameDBCache);
    op(g_guildInfoCache);
    op(g_questDBCache);
    op(g_pageTextCache);
    op(g_petNameCache);
    op(g_petitionCache);
    op(g_itemTextDBCache);
}

// The race and sex a name reply may carry: sex below UNITSEX_LAST, a race of
// 1 or more and, once the race table is loaded, no larger than its largest id.
bool ValidRaceAndSex(uint32_t race, uint32_t sex) {
    if (sex >= UNITSEX_LAST || race == 0) {
        return false;
    }
    return !g_chrRacesDB.IsLoaded() || race <= static_cast<uint32_t>(g_chrRacesDB.GetMaxID());
}

}  // namespace

/// Registers the twelve reply handlers with a null parameter.
void DBCache_RegisterHandlers() {
    for (const ReplyHandler& h : kReplyHandlers) {
        DBCacheSetMessageHandler(h.msgId, h.handler);
    }
}

/// Loads the caches in construction order; those without a file load nothing.
void DBCache_Initialize() {
    EachCache([](auto& cache) { cache.Load(); });
    s_wasConnected = DBCacheIsConnected();
}

/// Removes the twelve reply handlers.
void DBCache_ClearHandlers() {
    for (const ReplyHandler& h : kReplyHandlers) {
        DBCacheClearMessageHandler(h.msgId);
    }
}

/// Writes the seven cache files, item text first and creature last. A file
/// that cannot be written is reported and skipped; the caches stay filled.
void DBCache_Destroy() {
    g_itemTextDBCache.Save();
    g_petitionCache.Save();
    g_petNameCache.Save();
    g_pageTextCache.Save();
    g_questDBCache.Save();
    g_guildInfoCache.Save();
    g_nameDBCache.Save();
    g_npcTextDBCache.Save();
    g_itemDBCache.Save();
    g_gameObjectDBCache.Save();
    g_creatureDBCache.Save();
}

/// On the cache timer: when the world connection went, pending queries are
/// marked undelivered; when one is there again, they are sent again.
void DBCache_Update() {
    bool connected = DBCacheIsConnected();
    if (connected == s_wasConnected) {
        return;
    }
    s_wasConnected = connected;
    if (connected) {
        EachCache([](auto& cache) { cache.ResendPending(); });
    } else {
        EachCache([](auto& cache) { cache.ForgetQueries(); });
    }
}

/// Message 97: one creature record.
int ReceiveCreature(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_creatureDBCache.AddItems(*msg, true);
    return 1;
}

/// Message 95: one game-object record.
int ReceiveGameObject(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_gameObjectDBCache.AddItems(*msg, true);
    return 1;
}

/// Message 88: one item record.
int ReceiveSingleItem(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_itemDBCache.AddItems(*msg, true);
    return 1;
}

/// Message 89: a u8 count of item groups.
int ReceiveMultipleItems(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_itemDBCache.AddItems(*msg, false);
    return 1;
}

/// Message 382: one NPC text.
int ReceiveNPCText(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_npcTextDBCache.AddItems(*msg, true);
    return 1;
}

/// Message 81: GUID, name, race, sex, class. An empty name denies the GUID;
/// a reply cut after its name keeps the fields it lacks at 0, but a race or
/// sex out of range (the portraits cannot show one) is refused. GUIDs whose
/// high word has 9 in its top four bits are kept out of any file.
int ReceiveName(void*, uint32_t, uint32_t, CDataStore* msg) {
    NameCache record{};
    msg->Get(record.m_guid).GetString(record.m_name, sizeof(record.m_name));
    msg->Get(record.m_race).Get(record.m_sex).Get(record.m_class);
    uint64_t guid = record.m_guid;
    if (record.m_name[0] == '\0') {
        g_nameDBCache.DenyItem(guid);
    } else if (!ValidRaceAndSex(record.m_race, record.m_sex)) {
        g_nameDBCache.RejectItem(guid);
    } else {
        g_nameDBCache.AddItem(record, guid);
        if ((static_cast<uint32_t>(guid >> 32) & 0xF0000000u) == 0x90000000u) {
            g_nameDBCache.SetTemporary(guid);
        }
    }
    return 1;
}

/// Message 85: one guild record; an empty name denies the id. Once the name
/// is read the guild is kept: rank names past an overlong or missing one read
/// empty and the tabard keeps its preset values.
int ReceiveGuildInfo(void*, uint32_t, uint32_t, CDataStore* msg) {
    GuildStats_C record;
    record.Preset();
    record.Unpack(*msg);
    int32_t id = static_cast<int32_t>(record.m_guildId);
    if (record.m_name[0] == '\0') {
        g_guildInfoCache.DenyItem(id);
    } else {
        g_guildInfoCache.AddItem(record, id);
    }
    return 1;
}

/// Message 93: one quest record; an empty title denies the id. Once the
/// title is read the quest is kept: texts past an overlong or missing one read
/// empty and later numbers keep their initial values.
int ReceiveQuest(void*, uint32_t, uint32_t, CDataStore* msg) {
    QuestCache record;
    record.SetInitialValues();
    record.Unpack(*msg);
    if (record.m_title[0] == '\0') {
        g_questDBCache.DenyItem(record.m_questId);
    } else {
        g_questDBCache.AddItem(record, record.m_questId);
    }
    return 1;
}

/// Message 91: one page.
int ReceivePageText(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_pageTextCache.AddItems(*msg, true);
    return 1;
}

/// Message 83: pet number, name, timestamp; an empty name denies the number.
/// Once the name is read the pet is kept, as guilds and quests are: a reply
/// cut before the timestamp stores it as 0.
int ReceivePetName(void*, uint32_t, uint32_t, CDataStore* msg) {
    PetNameCache record{};
    record.Unpack(*msg);
    int32_t id = static_cast<int32_t>(record.m_petNumber);
    if (record.m_name[0] == '\0') {
        g_petNameCache.DenyItem(id);
    } else {
        g_petNameCache.AddItem(record, id);
    }
    return 1;
}

/// Message 453: one petition; an id of 0 or less denies its negation. A
/// reply cut short is kept with the fields it lacks zero or empty.
int ReceivePetition(void*, uint32_t, uint32_t, CDataStore* msg) {
    CGPetition record{};
    record.Unpack(*msg);
    int32_t id = record.m_petitionID;
    if (id <= 0) {
        // -INT32_MIN has no int32 form; no petition has that id.
        if (id != INT32_MIN) {
            g_petitionCache.DenyItem(-id);
        }
    } else {
        g_petitionCache.AddItem(record, id);
    }
    return 1;
}

/// Message 578: one item text.
int ReceiveItemText(void*, uint32_t, uint32_t, CDataStore* msg) {
    g_itemTextDBCache.AddItems(*msg, true);
    return 1;
}

/// All five values of a present design, else all -1.
bool GuildGetGuildTabard(const uint64_t& guid, int32_t guildId, DBCACHECALLBACKFN callback,
                         int32_t values[GUILD_TABARD_VALUES]) {
    for (uint32_t i = 0; i < GUILD_TABARD_VALUES; ++i) {
        values[i] = -1;
    }
    const GuildStats_C* record = g_guildInfoCache.GetRecord(guildId, guid, callback, nullptr);
    if (record == nullptr) {
        return false;
    }
    int32_t design[GUILD_TABARD_VALUES];
    record->GetTabard(design);
    for (int32_t v : design) {
        if (v == -1) {
            return false;
        }
    }
    for (uint32_t i = 0; i < GUILD_TABARD_VALUES; ++i) {
        values[i] = design[i];
    }
    return true;
}
