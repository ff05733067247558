#ifndef BASE_OBJECTHEAP_H
#define BASE_OBJECTHEAP_H

// Typed heaps of fixed-size objects addressed by 32-bit memory handles.
//
// Each heap is added once with an object size, a number of objects per block
// and a name, and gets a heap id (0, 1, 2 ... in order). An object's handle is
// block number x objects per block + slot; it does not carry the heap id, so
// callers keep that themselves. Blocks are allocated once and never move, so
// the pointer ObjectPtr returns stays good until the object is freed. Objects
// are filled with 0xEE when handed out and with 0xDD when freed.
//
// A new object goes to the non-full block holding the most objects, ties
// to the lowest block number, so that objects gather in few blocks. Until
// the next free, the block that served the last new object still is that
// block while it has room: a run of new objects takes it without asking
// the buckets the blocks are kept in.
//
// A heap's first blocks come from the general heap. Once its blocks hold
// 2 MB, each further block is carved from a region: a run of whole 2 MB
// pages mapped at once and asked to be backed by large pages, in which the
// blocks lie one after another. A pass over many objects then misses the
// address translation once per 2 MB instead of once per 4 KB page, and a
// small heap still takes no more memory than its blocks.
//
// One recursive critical section guards every heap. Argument errors (a null
// handle pointer, a heap id, block or slot out of range, a free from an empty
// block, an object size of 0) are fatal.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Thread.h"
#include "base/containers/Array.h"

// One block of a heap.
class CObjectHeap {
public:
    CObjectHeap();
    void* Ptr(uint32_t slot, uint32_t objectSize, uint32_t objectsPerBlock) const;
    void Delete(uint32_t slot, uint32_t objectSize, uint32_t objectsPerBlock);

    unsigned char* m_obj;  // objects, then the free stack of slot numbers
    uint32_t* m_stack;     // entries from m_allocated on are the free slots
    uint32_t m_allocated;  // objects in use
    uint32_t m_bytes;      // objects per block x object size
    bool m_inRegion;       // the memory lies in one of the heap's regions
};

// One heap: its blocks and their shape.
class CObjectHeapList {
public:
    CObjectHeapList();
    CObjectHeapList(CObjectHeapList& source);  // takes over the source's blocks
    ~CObjectHeapList();
    CObjectHeapList& operator=(const CObjectHeapList&) = delete;
    bool New(uint32_t* handle);
    void Delete(uint32_t handle);
    void* Ptr(uint32_t handle);
    uint32_t BlocksAllocated() const;  // objects in use
    void FreeBlocks();

    TQGrowableArray<CObjectHeap> m_blocks;
    uint32_t m_objectSize;
    uint32_t m_objectsPerBlock;
    int32_t m_fullBlocks;
    char m_name[80];

private:
    // The blocks with room, in buckets by how many objects they hold: the
    // fullest block with room is found without a walk over the blocks.
    // Row f of m_byFill has bit b set while block b holds f objects (f below
    // objects per block); bit f of m_fillRows is set while row f has a bit.
    void FileBlock(uint32_t blockNo, uint32_t fill);
    void UnfileBlock(uint32_t blockNo, uint32_t fill);
    bool FullestWithRoom(uint32_t* blockNo) const;
    void WidenRows(uint32_t blocks);
    // Memory for a new block of `bytes` bytes: from the general heap, or
    // from a region once the heap is large (see above); null when none.
    unsigned char* BlockMemory(uint64_t bytes, bool* inRegion);

    // The mapped regions blocks are carved from, and how much of the last
    // one is used.
    struct Region {
        unsigned char* base;
        size_t bytes;
    };
    std::vector<Region> m_regions;
    size_t m_regionUsed = 0;

    std::vector<uint64_t> m_byFill;
    std::vector<uint64_t> m_fillRows;
    uint32_t m_rowWords = 0;
    // The block that served the last New while it has room and no object
    // was freed since (kNoBlock when none): it stays out of the rows, and
    // the next New takes it. A free files it back first.
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    void FileHotBlock();
    uint32_t m_hot = kNoBlock;
};

struct OBJALLOCGLOBALS {
    QCritSect critSect;
    TQGrowableArray<CObjectHeapList> objects;  // indexed by heap id
};

// Receives one line of the usage report (without a line end).
using OBJHEAPUSAGEPROC = void (*)(const char* line, void* context);

constexpr uint32_t OBJECTHEAP_DEFAULT_PER_BLOCK = 1024;

//                      interface
void ObjectAllocInitialize();
void ObjectAllocDestroy();
uint32_t ObjectAllocAddHeap(uint32_t objectSize, uint32_t objectsPerBlock, const char* name);
bool ObjectAlloc(uint32_t heapId, uint32_t* memHandle);
void* ObjectPtr(uint32_t heapId, uint32_t memHandle);
void ObjectFree(uint32_t heapId, uint32_t memHandle);
OBJALLOCGLOBALS* GetObjAllocGlobals();  // enters the allocator's lock
void ReleaseObjAllocGlobals();          // leaves it
// The usage report, line by line: the console's form (with the percentage)
// or the debug output's. The "HeapUsage" console command prints the former.
void ObjectHeapUsageReport(bool consoleForm, OBJHEAPUSAGEPROC emit, void* context);
void OutputDebugHeapUsage();
// Memory for a table that grows with the objects (an index over them):
// `bytes` rounded up to whole large pages, zero, on a large-page boundary
// and backed by large pages where the system has them, as the heaps'
// regions are; null when none can be mapped. Given back with the same size.
constexpr size_t OBJECTALLOC_LARGE_PAGE = size_t(2) << 20;
void* ObjectAllocMapTable(size_t bytes);
void ObjectAllocUnmapTable(void* memory, size_t bytes);

#endif
