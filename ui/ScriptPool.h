#ifndef UI_SCRIPTPOOL_H
#define UI_SCRIPTPOOL_H

// The memory pool of the script state (ui/ only): five classes of fixed-size
// blocks carved from chunks of about 128 KiB, larger requests on the heap, and
// the collection threshold that follows the pools' free space.

#include <cstddef>
#include <cstdint>
#include <vector>

struct lua_State;

struct MemChunk {
    //                  interface
    MemChunk(uint32_t blockSize, uint32_t chunkBytes);
    ~MemChunk();
    void* MemAlloc();
    bool Contains(const void* block) const;
    void Free(void* block);

    char* base;
    void* freeList;
    uint32_t bytes;
    uint32_t blockSize;
    int32_t freeCount;
};

struct MemPool {
    std::vector<MemChunk*> m_memchunks;
    uint32_t chunkBytes;
    uint32_t blockSize;
    uint32_t blocksPerChunk;
};

struct MEMPOOLTABLE {
    MemPool pool[5];
};

// One state's allocator record: the allocator's user data.
struct SCRIPTPOOL {
    MemPool* pools;       // five, made on the first pooled allocation; null until then
    MEMPOOLTABLE* table;  // owns them
    uint32_t bytesInUse;  // requested sizes, as the language counts them
    uint32_t threshold;   // the next collection starts at this count
    int32_t gcEnabled;    // the state's collection flag
    uint32_t collections;
    // Nonzero while a script's own code runs under the host's protected
    // call: only then is a request refused past the caps below, so the
    // host's own work around a run never meets a refusal (it would raise
    // outside any protected call, or unwind past the host's bookkeeping).
    int32_t scriptRunning;
    size_t stateLimit;  // the most the state may grow to while a script runs
};

//                      interface
// The language's allocation entry (lua_Alloc): accounting, then the pools.
void* luaM_irealloc(void* pool, void* block, size_t oldSize, size_t newSize);
void* luaM_reallocPool(SCRIPTPOOL* pool, void* block, size_t size);
void luaM_freePool(SCRIPTPOOL* pool);
void luaM_adjustGC(SCRIPTPOOL* pool);
SCRIPTPOOL* ScriptPoolCreate();
void ScriptPoolDestroy(SCRIPTPOOL* pool);
// Runs a full collection when the flag is set and the count reached the
// threshold, then sets the next threshold.
void ScriptPoolCheckCollect(lua_State* L, SCRIPTPOOL* pool);
void ScriptPoolCollect(lua_State* L, SCRIPTPOOL* pool);

#endif
