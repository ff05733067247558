// Fuzzes the caches' reply handlers: byte 0 picks one of the registered
// replies and byte 1 whether a lookup of the key the reply names waits for
// it; the rest is the message after its id, handed over as the world-server
// dispatch does, the caches emptied after each. A caller told "found" finds
// the record at that moment (a later group of the same reply may take it
// away again); no waiting caller hears more than once.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "fuzz/FuzzFolder.h"
#include "net/NetClient.h"

namespace {

struct Handler {
    uint32_t id;
    DBCACHEMSGHANDLER fn;
    void* param;
};

std::vector<Handler>& Handlers() {
    static std::vector<Handler> handlers;
    return handlers;
}

void Send(CDataStore*) {}
void SetHandler(uint32_t id, DBCACHEMSGHANDLER fn, void* param) { Handlers().push_back({id, fn, param}); }
void ClearHandler(uint32_t) {}
bool Connected() { return true; }
const DBCACHENET kNet = {Send, SetHandler, ClearHandler, Connected};

int s_calls = 0;

// Whether the cache a lookup asked holds a record for the key (the lookup's
// user data).
using HASRECORD = bool (*)(int32_t key);

// A caller told "found" finds the record, at once.
void Answer(int32_t key, const uint64_t&, void* user, bool found) {
    ++s_calls;
    if (found && !reinterpret_cast<HASRECORD>(user)(key)) {
        std::abort();
    }
}

void ClearCaches() {
    g_creatureDBCache.Clear();
    g_gameObjectDBCache.Clear();
    g_itemDBCache.Clear();
    g_npcTextDBCache.Clear();
    g_nameDBCache.Clear();
    g_guildInfoCache.Clear();
    g_questDBCache.Clear();
    g_pageTextCache.Clear();
    g_petNameCache.Clear();
    g_petitionCache.Clear();
    g_itemTextDBCache.Clear();
}

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Asks `cache` for `key`; true when the lookup waits for a reply.
template <class C>
bool Ask(C& cache, int32_t key) {
    static C* s = &cache;
    HASRECORD has = [](int32_t k) { return s->GetRecord(k) != nullptr; };
    cache.GetRecord(key, 1, Answer, reinterpret_cast<void*>(has));
    return cache.IsPending(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        OsSetExePath(FuzzFolder().c_str());
        DBCacheSetNet(&kNet);
        DBCache_RegisterHandlers();
        std::atexit(ClearCaches);
        return true;
    }();
    (void)ready;
    if (size < 2 || size > (1u << 18) || Handlers().empty()) {
        return 0;
    }
    const Handler& h = Handlers()[data[0] % Handlers().size()];
    const uint8_t* body = data + 2;
    uint32_t bodyLen = uint32_t(size - 2);
    int32_t key = bodyLen >= 4 ? int32_t(Load32(body)) : 0;

    // The caches answer by the id in the reply; a lookup of that id in each
    // 32-bit keyed cache waits while the reply is handled.
    s_calls = 0;
    int waiting = 0;
    bool ask = (data[1] & 1) != 0 && key > 0;
    if (ask) {
        waiting += Ask(g_creatureDBCache, key) + Ask(g_gameObjectDBCache, key) + Ask(g_itemDBCache, key) +
                   Ask(g_npcTextDBCache, key) + Ask(g_guildInfoCache, key) + Ask(g_questDBCache, key) +
                   Ask(g_pageTextCache, key) + Ask(g_petNameCache, key) + Ask(g_petitionCache, key) +
                   Ask(g_itemTextDBCache, key);
    }
    s_calls = 0;
    CDataStore msg;
    msg.Wrap(body, bodyLen);
    h.fn(h.param, h.id, 0, &msg);
    if (s_calls > waiting) {
        std::abort();
    }
    ClearCaches();
    return 0;
}
