// The script state's memory pool. The language's collector is kept stopped;
// the host runs full collections when the count of bytes in use reaches the
// threshold this module computes after every cycle.

#include "ui/ScriptPool.h"

#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/FrameScriptHost.h"

const uint32_t kFrameScriptBlockSizes[FRAMESCRIPT_POOL_CLASSES] = {16, 32, 64, 80, 160};

namespace {

constexpr uint32_t kChunkTarget = 131072;
// No single script request may take more than this: a script asking for a
// string of gigabytes gets the language's memory error instead.
constexpr size_t kLargestRequest = 64u * 1024u * 1024u;
// Nor may a script grow the state as a whole past this.
constexpr size_t kLargestState = 512u * 1024u * 1024u;

// The first class whose blocks hold `size` bytes at or after `first`, or -1.
int ClassFor(size_t size, int first = 0) {
    for (int i = first; i < int(FRAMESCRIPT_POOL_CLASSES); ++i) {
        if (size <= kFrameScriptBlockSizes[i]) {
            return i;
        }
    }
    return -1;
}

void MakePools(SCRIPTPOOL* pool) {
    pool->table = new MEMPOOLTABLE();
    pool->pools = pool->table->pool;
    for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
        MemPool& p = pool->pools[i];
        QASSERT(p.m_memchunks.size() == 0);
        p.blockSize = kFrameScriptBlockSizes[i];
        p.blocksPerChunk = kChunkTarget / p.blockSize;
        p.chunkBytes = p.blockSize * p.blocksPerChunk;
    }
}

// The pool and chunk that hold a block; the class of `hint` is searched first.
bool FindChunk(SCRIPTPOOL* pool, const void* block, size_t hint, int* outClass, MemChunk** outChunk) {
    int first = ClassFor(hint);
    if (first >= 0) {
        for (MemChunk* chunk : pool->pools[first].m_memchunks) {
            if (chunk->Contains(block)) {
                *outClass = first;
                *outChunk = chunk;
                return true;
            }
        }
    }
    for (int i = 0; i < int(FRAMESCRIPT_POOL_CLASSES); ++i) {
        if (i == first) {
            continue;
        }
        for (MemChunk* chunk : pool->pools[i].m_memchunks) {
            if (chunk->Contains(block)) {
                *outClass = i;
                *outChunk = chunk;
                return true;
            }
        }
    }
    return false;
}

void* AllocFromClass(SCRIPTPOOL* pool, int cls) {
    MemPool& p = pool->pools[cls];
    for (MemChunk* chunk : p.m_memchunks) {
        if (void* block = chunk->MemAlloc()) {
            return block;
        }
    }
    MemChunk* chunk = new MemChunk(p.blockSize, p.chunkBytes);
    p.m_memchunks.push_back(chunk);
    return chunk->MemAlloc();
}

}  // namespace

/// Builds a chunk of chunkBytes / blockSize blocks, all on the free list in
/// address order.
MemChunk::MemChunk(uint32_t size, uint32_t chunkBytes) {
    uint32_t blocks = chunkBytes / size;
    blockSize = size;
    bytes = size * blocks;
    base = static_cast<char*>(QMemAlloc(bytes, __FILE__, __LINE__, 0));
    for (uint32_t i = 0; i < blocks; ++i) {
        void* next = (i + 1 < blocks) ? base + size_t(i + 1) * size : nullptr;
        std::memcpy(base + size_t(i) * size, &next, sizeof next);
    }
    freeList = blocks > 0 ? base : nullptr;
    freeCount = int32_t(blocks);
}

MemChunk::~MemChunk() { QMemFree(base, __FILE__, __LINE__, 0); }

/// Takes the first free block, or null when the chunk is full.
void* MemChunk::MemAlloc() {
    if (freeList == nullptr) {
        return nullptr;
    }
    void* block = freeList;
    std::memcpy(&freeList, block, sizeof freeList);
    --freeCount;
    return block;
}

/// True when the block lies in the chunk's memory.
bool MemChunk::Contains(const void* block) const {
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    uintptr_t start = reinterpret_cast<uintptr_t>(base);
    return b >= start && b < start + bytes;
}

/// Puts a block at the head of the free list.
void MemChunk::Free(void* block) {
    std::memcpy(block, &freeList, sizeof freeList);
    freeList = block;
    ++freeCount;
}

/// The language's single allocation entry: keeps the count of bytes in use
/// (requested sizes) and serves the request from the pools.
void* luaM_irealloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    SCRIPTPOOL* pool = static_cast<SCRIPTPOOL*>(ud);
    if (block == nullptr) {
        oldSize = 0;
    }
    if (newSize > oldSize && pool->scriptRunning != 0 &&
        (newSize > kLargestRequest || size_t(pool->bytesInUse) + (newSize - oldSize) > pool->stateLimit)) {
        return nullptr;
    }
    void* result = luaM_reallocPool(pool, block, newSize);
    if (result != nullptr || newSize == 0) {
        pool->bytesInUse = pool->bytesInUse - uint32_t(oldSize) + uint32_t(newSize);
    }
    return result;
}

/// Allocates (null block), frees (size 0) or resizes a block; a block never
/// moves to a smaller class, and heap blocks stay on the heap.
void* luaM_reallocPool(SCRIPTPOOL* pool, void* block, size_t size) {
    if (pool->pools == nullptr) {
        MakePools(pool);
    }
    if (size == 0) {
        if (block == nullptr) {
            return nullptr;
        }
        int cls = 0;
        MemChunk* chunk = nullptr;
        if (FindChunk(pool, block, 0, &cls, &chunk)) {
            chunk->Free(block);
        } else {
            QMemFree(block, __FILE__, __LINE__, 0);
        }
        return nullptr;
    }
    if (block == nullptr) {
        int cls = ClassFor(size);
        if (cls < 0) {
            return QMemAlloc(uint32_t(size), __FILE__, __LINE__, 0);
        }
        return AllocFromClass(pool, cls);
    }
    int cls = 0;
    MemChunk* chunk = nullptr;
    if (!FindChunk(pool, block, size, &cls, &chunk)) {
        return QMemReAlloc(block, uint32_t(size), __FILE__, __LINE__, 0);
    }
    if (kFrameScriptBlockSizes[cls] >= size) {
        return block;
    }
    int larger = ClassFor(size, cls + 1);
    void* moved = larger >= 0 ? AllocFromClass(pool, larger) : QMemAlloc(uint32_t(size), __FILE__, __LINE__, 0);
    std::memcpy(moved, block, kFrameScriptBlockSizes[cls]);
    chunk->Free(block);
    return moved;
}

/// Frees every chunk of every pool, last chunk first, and the pool table.
void luaM_freePool(SCRIPTPOOL* pool) {
    if (pool->pools == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
        std::vector<MemChunk*>& chunks = pool->pools[i].m_memchunks;
        while (!chunks.empty()) {
            delete chunks.back();
            chunks.pop_back();
        }
    }
    delete pool->table;
    pool->table = nullptr;
    pool->pools = nullptr;
}

/// The next threshold: the count grown by the free space of the pool with the
/// least free space, but never by less than a quarter of the count.
void luaM_adjustGC(SCRIPTPOOL* pool) {
    uint32_t room = pool->threshold - pool->bytesInUse;
    if (pool->pools != nullptr) {
        for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
            uint64_t freeBlocks = 0;
            for (const MemChunk* chunk : pool->pools[i].m_memchunks) {
                freeBlocks += uint32_t(chunk->freeCount);
            }
            uint64_t freeBytes = freeBlocks * pool->pools[i].blockSize;
            if (freeBytes < room) {
                room = uint32_t(freeBytes);
            }
        }
    } else {
        room = 0;
    }
    if (room < pool->bytesInUse / 4) {
        room = pool->bytesInUse / 4;
    }
    pool->threshold = pool->bytesInUse + room;
}

/// A new allocator record with collection enabled and the first threshold at
/// 256 KiB.
SCRIPTPOOL* ScriptPoolCreate() {
    SCRIPTPOOL* pool = new SCRIPTPOOL();
    pool->pools = nullptr;
    pool->table = nullptr;
    pool->bytesInUse = 0;
    pool->threshold = 256u * 1024u;
    pool->gcEnabled = 1;
    pool->collections = 0;
    pool->scriptRunning = 0;
    pool->stateLimit = kLargestState;
    return pool;
}

/// Frees the pools and the record (after the state closed).
void ScriptPoolDestroy(SCRIPTPOOL* pool) {
    luaM_freePool(pool);
    delete pool;
}

/// A full collection, the collector stopped again, and the next threshold.
void ScriptPoolCollect(lua_State* L, SCRIPTPOOL* pool) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    ++pool->collections;
    luaM_adjustGC(pool);
}

/// Collects when the flag is set and the count reached the threshold.
void ScriptPoolCheckCollect(lua_State* L, SCRIPTPOOL* pool) {
    if (pool->gcEnabled != 0 && pool->bytesInUse >= pool->threshold) {
        ScriptPoolCollect(L, pool);
    }
}
