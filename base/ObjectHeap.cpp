#include "base/ObjectHeap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/Library.h"
#include "base/Memory.h"

namespace {

/// The allocator's globals, made on first use and kept for the life of the
/// process so that owners may free objects from their own static destructors.
OBJALLOCGLOBALS* Globals() {
    static OBJALLOCGLOBALS* s_globals = new OBJALLOCGLOBALS;
    return s_globals;
}

/// Bytes of the objects of a block, rounded up so the free stack behind
/// them is 32-bit aligned.
uint64_t ObjectArea(uint32_t objectSize, uint32_t objectsPerBlock) {
    return (uint64_t(objectSize) * objectsPerBlock + 3u) & ~uint64_t(3);
}

/// Asks for the lines of the object the next New of a block most likely
/// hands out (its next free slot), to be written: the caller builds the
/// object just handed out meanwhile. Freed slots come back in whatever order
/// their owners freed them, so a run of New calls walks its block in no
/// order the processor foresees.
void PrefetchForFill(const unsigned char* object, uint32_t bytes) {
    for (uint32_t at = 0; at < bytes; at += 64) {
        __builtin_prefetch(object + at, 1, 2);
    }
}

// Blocks come from regions once a heap's blocks hold this many bytes; a
// region is at least this many large pages.
constexpr uint64_t kLargePage = OBJECTALLOC_LARGE_PAGE;
constexpr uint64_t kRegionFrom = kLargePage;
constexpr uint64_t kRegionPages = 8;
// Blocks in a region start on a cache line.
constexpr uint64_t kBlockAlign = 64;

/// Maps `bytes` (a multiple of the large page) at an address aligned to the
/// large page, asked to be backed by large pages; null when the system
/// gives none. The pages are zero and are taken from the system only when
/// first touched.
unsigned char* MapRegion(size_t bytes) {
    const size_t span = bytes + kLargePage;
    void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    if (aligned != start) {
        munmap(at, aligned - start);
    }
    const uintptr_t end = aligned + bytes;
    if (start + span != end) {
        munmap(reinterpret_cast<void*>(end), start + span - end);
    }
    // Only advice: where large pages are off the region is ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}

/// A fatal index report for a heap id or block number out of range.
void ReportIndex(int line, uint32_t index, uint32_t count) {
    QErrDisplayErrorFmt(QERR_INDEX_RANGE, "ObjectAlloc", line, false, 1, "index (0x%08X), array size (0x%08X)", index,
                        count);
}

/// A fatal assertion of the heap code.
void ReportAssert(int line, const char* expression) {
    QErrDisplayError(QERR_ASSERTION, "ObjectAlloc", line, expression, false, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// CObjectHeap

/// A block with no memory yet.
CObjectHeap::CObjectHeap() : m_obj(nullptr), m_stack(nullptr), m_allocated(0), m_bytes(0), m_inRegion(false) {}

/// The object in `slot`, after the fatal checks of the slot; null when a
/// check's report returns.
void* CObjectHeap::Ptr(uint32_t slot, uint32_t objectSize, uint32_t objectsPerBlock) const {
    if (m_obj == nullptr) {
        ReportAssert(196, "m_obj != 0");
        return nullptr;
    }
    if (slot >= objectsPerBlock) {
        ReportAssert(197, "(index < heapObjects)");
        return nullptr;
    }
    if (uint64_t(slot) * objectSize >= m_bytes) {
        QErrDisplayErrorFmt(QERR_ASSERTION, "ObjectAlloc", 201, false, 1,
                            "CObjectHeap::Ptr(): index(%u), objSize(%u), m_bytes(%u)", slot, objectSize, m_bytes);
        return nullptr;
    }
    return m_obj + size_t(slot) * objectSize;
}

/// Frees `slot`: fills it with 0xDD and makes it the next slot handed out.
void CObjectHeap::Delete(uint32_t slot, uint32_t objectSize, uint32_t objectsPerBlock) {
    if (m_obj == nullptr) {
        ReportAssert(182, "m_obj != 0");
        return;
    }
    if (slot >= objectsPerBlock) {
        ReportAssert(183, "(index < heapObjects)");
        return;
    }
    if (m_allocated == 0) {
        ReportAssert(185, "m_allocated");
        return;
    }
    void* object = Ptr(slot, objectSize, objectsPerBlock);
    if (object == nullptr) {
        return;
    }
    std::memset(object, 0xDD, objectSize);
    --m_allocated;
    m_stack[m_allocated] = slot;
}

// ---------------------------------------------------------------------------
// CObjectHeapList

/// A heap with no blocks and no shape yet.
CObjectHeapList::CObjectHeapList() : m_objectSize(0), m_objectsPerBlock(OBJECTHEAP_DEFAULT_PER_BLOCK), m_fullBlocks(0) {
    m_name[0] = '\0';
}

/// Takes over the source's blocks, so that block memory never moves when
/// the list of heaps grows; the source is left without blocks.
CObjectHeapList::CObjectHeapList(CObjectHeapList& source)
    : m_objectSize(source.m_objectSize),
      m_objectsPerBlock(source.m_objectsPerBlock),
      m_fullBlocks(source.m_fullBlocks) {
    std::memcpy(m_name, source.m_name, sizeof m_name);
    m_blocks.Set(source.m_blocks.Count(), source.m_blocks.Ptr());
    m_byFill.swap(source.m_byFill);
    m_fillRows.swap(source.m_fillRows);
    m_rowWords = source.m_rowWords;
    m_hot = source.m_hot;
    source.m_hot = kNoBlock;
    m_regions.swap(source.m_regions);
    m_regionUsed = source.m_regionUsed;
    source.m_regionUsed = 0;
    source.m_blocks.Clear();
    source.m_fullBlocks = 0;
    source.m_rowWords = 0;
}

/// Frees the blocks this heap still owns.
CObjectHeapList::~CObjectHeapList() { FreeBlocks(); }

/// Frees every block's memory and forgets the blocks.
void CObjectHeapList::FreeBlocks() {
    for (uint32_t i = 0; i < m_blocks.Count(); ++i) {
        if (m_blocks[i].m_obj != nullptr && !m_blocks[i].m_inRegion) {
            QMemFree(m_blocks[i].m_obj, m_name, 0, 0);
        }
    }
    for (const Region& region : m_regions) {
        munmap(region.base, region.bytes);
    }
    m_regions.clear();
    m_regionUsed = 0;
    m_blocks.Clear();
    m_fullBlocks = 0;
    m_byFill.clear();
    m_fillRows.clear();
    m_rowWords = 0;
    m_hot = kNoBlock;
}

/// Makes room in every fill row for `blocks` blocks.
void CObjectHeapList::WidenRows(uint32_t blocks) {
    uint32_t words = m_rowWords == 0 ? 1 : m_rowWords;
    while (uint64_t(words) * 64 < blocks) {
        words *= 2;
    }
    if (words == m_rowWords && !m_byFill.empty()) {
        return;
    }
    std::vector<uint64_t> rows(size_t(m_objectsPerBlock) * words, 0);
    for (uint32_t f = 0; f < m_objectsPerBlock && m_rowWords != 0; ++f) {
        std::memcpy(&rows[size_t(f) * words], &m_byFill[size_t(f) * m_rowWords], 8 * size_t(m_rowWords));
    }
    m_byFill.swap(rows);
    m_rowWords = words;
    m_fillRows.resize((size_t(m_objectsPerBlock) + 63) / 64, 0);
}

/// Memory for a new block: the general heap's while the heap's blocks hold
/// less than kRegionFrom bytes (or when no region can be mapped), else the
/// next bytes of the last region, a new region when they do not fit.
unsigned char* CObjectHeapList::BlockMemory(uint64_t bytes, bool* inRegion) {
    *inRegion = false;
    // The new block is already counted.
    const uint64_t held = uint64_t(m_blocks.Count() - 1) * bytes;
    if (held >= kRegionFrom) {
        const uint64_t step = (bytes + kBlockAlign - 1) & ~(kBlockAlign - 1);
        if (m_regions.empty() || m_regionUsed + step > m_regions.back().bytes) {
            const uint64_t size = std::max(kRegionPages * kLargePage, (step + kLargePage - 1) & ~(kLargePage - 1));
            if (unsigned char* base = MapRegion(size_t(size))) {
                m_regions.push_back({base, size_t(size)});
                m_regionUsed = 0;
            }
        }
        if (!m_regions.empty() && m_regionUsed + step <= m_regions.back().bytes) {
            unsigned char* memory = m_regions.back().base + m_regionUsed;
            m_regionUsed += step;
            *inRegion = true;
            return memory;
        }
    }
    return static_cast<unsigned char*>(QMemAlloc(static_cast<uint32_t>(bytes), m_name, 0, 0));
}

/// Files a block with room under the count of objects it holds.
void CObjectHeapList::FileBlock(uint32_t blockNo, uint32_t fill) {
    if (fill >= m_objectsPerBlock) {
        return;  // a full block is in no row
    }
    m_byFill[size_t(fill) * m_rowWords + blockNo / 64] |= uint64_t(1) << (blockNo % 64);
    m_fillRows[fill / 64] |= uint64_t(1) << (fill % 64);
}

/// Takes a block out of the row of its count.
void CObjectHeapList::UnfileBlock(uint32_t blockNo, uint32_t fill) {
    if (fill >= m_objectsPerBlock) {
        return;
    }
    uint64_t* row = &m_byFill[size_t(fill) * m_rowWords];
    row[blockNo / 64] &= ~(uint64_t(1) << (blockNo % 64));
    for (uint32_t w = 0; w < m_rowWords; ++w) {
        if (row[w] != 0) {
            return;
        }
    }
    m_fillRows[fill / 64] &= ~(uint64_t(1) << (fill % 64));
}

/// Files the hot block back under its count; no block is hot after.
void CObjectHeapList::FileHotBlock() {
    if (m_hot != kNoBlock) {
        FileBlock(m_hot, m_blocks[m_hot].m_allocated);
        m_hot = kNoBlock;
    }
}

/// The non-full block holding the most objects, the lowest of equals;
/// false when every block is full.
bool CObjectHeapList::FullestWithRoom(uint32_t* blockNo) const {
    for (size_t w = m_fillRows.size(); w-- > 0;) {
        if (m_fillRows[w] == 0) {
            continue;
        }
        uint32_t fill = uint32_t(w * 64) + 63u - uint32_t(__builtin_clzll(m_fillRows[w]));
        const uint64_t* row = &m_byFill[size_t(fill) * m_rowWords];
        for (uint32_t b = 0; b < m_rowWords; ++b) {
            if (row[b] != 0) {
                *blockNo = b * 64 + uint32_t(__builtin_ctzll(row[b]));
                return true;
            }
        }
    }
    return false;
}

/// Hands out an object from the fullest block that has room, the lowest of
/// equals (a new block when all are full); fills it with 0xEE. False when
/// there is no room.
bool CObjectHeapList::New(uint32_t* handle) {
    if (handle == nullptr) {
        ReportAssert(__LINE__, "index");
        return false;
    }
    uint32_t blockNo = m_hot;
    if (blockNo != kNoBlock) {
        // Fuller than every other block with room since it was chosen.
    } else if (m_blocks.Count() == static_cast<uint32_t>(m_fullBlocks)) {
        // Handles are 32-bit: a block whose last handle would not fit is refused.
        if ((uint64_t(m_blocks.Count()) + 1) * m_objectsPerBlock > 0x100000000ull) {
            return false;
        }
        uint64_t area = ObjectArea(m_objectSize, m_objectsPerBlock);
        uint64_t bytes = area + uint64_t(m_objectsPerBlock) * 4u;
        if (bytes > UINT32_MAX) {
            QErrPrepareAppFatal(m_name, 0);
            QErrDisplayAppFatal("Out of memory! Trying to allocate %u bytes.", 0xFFFFFFFFu);
            return false;
        }
        CObjectHeap* block = m_blocks.New();
        if (block == nullptr) {
            return false;
        }
        if (block->m_obj != nullptr) {
            ReportAssert(__LINE__, "m_obj == 0");
            return false;
        }
        block->m_obj = BlockMemory(bytes, &block->m_inRegion);
        if (block->m_obj == nullptr) {
            m_blocks.SetCount(m_blocks.Count() - 1);
            return false;
        }
        block->m_stack = reinterpret_cast<uint32_t*>(block->m_obj + area);
        for (uint32_t i = 0; i < m_objectsPerBlock; ++i) {
            block->m_stack[i] = i;
        }
        block->m_allocated = 0;
        block->m_bytes = m_objectSize * m_objectsPerBlock;
        blockNo = m_blocks.Count() - 1;
        WidenRows(m_blocks.Count());
    } else if (FullestWithRoom(&blockNo)) {
        UnfileBlock(blockNo, m_blocks[blockNo].m_allocated);
    } else {
        ReportAssert(__LINE__, "a block with room");
        return false;
    }
    CObjectHeap& block = m_blocks[blockNo];
    if (block.m_allocated >= m_objectsPerBlock) {
        return false;
    }
    uint32_t slot = block.m_stack[block.m_allocated];
    void* object = block.Ptr(slot, m_objectSize, m_objectsPerBlock);
    if (object == nullptr) {
        if (m_hot == kNoBlock) {
            FileBlock(blockNo, block.m_allocated);
        }
        return false;
    }
    ++block.m_allocated;
    std::memset(object, 0xEE, m_objectSize);
    *handle = blockNo * m_objectsPerBlock + slot;
    if (block.m_allocated == m_objectsPerBlock) {
        ++m_fullBlocks;
        m_hot = kNoBlock;  // a full block is in no row
    } else {
        m_hot = blockNo;
        PrefetchForFill(block.m_obj + size_t(block.m_stack[block.m_allocated]) * m_objectSize, m_objectSize);
    }
    return true;
}

/// The object of `handle`; null (after a fatal report) when out of range.
void* CObjectHeapList::Ptr(uint32_t handle) {
    uint32_t blockNo = handle / m_objectsPerBlock;
    if (blockNo >= m_blocks.Count()) {
        ReportIndex(__LINE__, blockNo, m_blocks.Count());
        return nullptr;
    }
    return m_blocks[blockNo].Ptr(handle % m_objectsPerBlock, m_objectSize, m_objectsPerBlock);
}

/// Frees the object of `handle`.
void CObjectHeapList::Delete(uint32_t handle) {
    uint32_t blockNo = handle / m_objectsPerBlock;
    if (blockNo >= m_blocks.Count()) {
        ReportIndex(__LINE__, blockNo, m_blocks.Count());
        return;
    }
    // Another block may now come first, or this one tie with a lower one.
    FileHotBlock();
    CObjectHeap& block = m_blocks[blockNo];
    uint32_t before = block.m_allocated;
    block.Delete(handle % m_objectsPerBlock, m_objectSize, m_objectsPerBlock);
    if (block.m_allocated != before) {
        if (before == m_objectsPerBlock) {
            --m_fullBlocks;
        }
        UnfileBlock(blockNo, before);
        FileBlock(blockNo, block.m_allocated);
    }
}

/// Objects in use over all blocks.
uint32_t CObjectHeapList::BlocksAllocated() const {
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_blocks.Count(); ++i) {
        total += m_blocks[i].m_allocated;
    }
    return total;
}

// ---------------------------------------------------------------------------
// The allocator

/// Nothing to start: the globals are made on first use.
void ObjectAllocInitialize() { Globals(); }

/// Dumps the usage to the debug output, then frees every heap.
void ObjectAllocDestroy() {
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    OutputDebugHeapUsage();
    for (uint32_t i = 0; i < g->objects.Count(); ++i) {
        g->objects[i].FreeBlocks();
    }
    g->objects.Clear();
    ReleaseObjAllocGlobals();
}

/// Adds a heap and returns its id; an object size of 0 is fatal.
uint32_t ObjectAllocAddHeap(uint32_t objectSize, uint32_t objectsPerBlock, const char* name) {
    if (objectSize == 0) {
        ReportAssert(303, "objectSize > 0");
        return 0;
    }
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    uint32_t id = g->objects.Count();
    CObjectHeapList* heap = g->objects.New();
    if (heap != nullptr) {
        heap->m_objectSize = objectSize;
        heap->m_objectsPerBlock = objectsPerBlock == 0 ? OBJECTHEAP_DEFAULT_PER_BLOCK : objectsPerBlock;
        std::snprintf(heap->m_name, sizeof heap->m_name, "%s", name != nullptr ? name : "");
    }
    ReleaseObjAllocGlobals();
    return id;
}

/// Hands out an object of heap `heapId`; true with its handle (0 first).
bool ObjectAlloc(uint32_t heapId, uint32_t* memHandle) {
    if (memHandle == nullptr) {
        ReportAssert(__LINE__, "memHandle");
        return false;
    }
    *memHandle = 0;
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    bool ok = false;
    if (heapId >= g->objects.Count()) {
        ReportAssert(__LINE__, "heapId < globals->objects.Count()");
    } else {
        ok = g->objects[heapId].New(memHandle);
    }
    ReleaseObjAllocGlobals();
    return ok;
}

/// The object of a handle of heap `heapId`.
void* ObjectPtr(uint32_t heapId, uint32_t memHandle) {
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    void* object = nullptr;
    if (heapId >= g->objects.Count()) {
        ReportIndex(__LINE__, heapId, g->objects.Count());
    } else {
        object = g->objects[heapId].Ptr(memHandle);
    }
    ReleaseObjAllocGlobals();
    return object;
}

/// Returns an object to its block; the block hands that slot out next.
void ObjectFree(uint32_t heapId, uint32_t memHandle) {
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    if (heapId >= g->objects.Count()) {
        ReportIndex(__LINE__, heapId, g->objects.Count());
    } else {
        g->objects[heapId].Delete(memHandle);
    }
    ReleaseObjAllocGlobals();
}

/// Enters the allocator's lock and returns its globals.
OBJALLOCGLOBALS* GetObjAllocGlobals() {
    OBJALLOCGLOBALS* g = Globals();
    g->critSect.Enter();
    return g;
}

/// Leaves the allocator's lock.
void ReleaseObjAllocGlobals() { Globals()->critSect.Leave(); }

/// Writes the usage report line by line; the console form adds each heap's
/// percentage of objects in use.
void ObjectHeapUsageReport(bool consoleForm, OBJHEAPUSAGEPROC emit, void* context) {
    if (emit == nullptr) {
        return;
    }
    OBJALLOCGLOBALS* g = GetObjAllocGlobals();
    char line[256];
    std::snprintf(line, sizeof line, "%u Heaps in use:", g->objects.Count());
    emit(line, context);
    uint64_t objectBytes = 0;
    uint64_t allocatedBytes = 0;
    for (uint32_t i = 0; i < g->objects.Count(); ++i) {
        const CObjectHeapList& heap = g->objects[i];
        uint32_t blocks = heap.m_blocks.Count();
        uint32_t inUse = heap.BlocksAllocated();
        uint64_t capacity = uint64_t(blocks) * heap.m_objectsPerBlock;
        uint32_t blockBytes = heap.m_objectsPerBlock * heap.m_objectSize;
        if (consoleForm) {
            uint64_t divisor = capacity == 0 ? 1 : capacity;
            std::snprintf(line, sizeof line,
                          "    \"%s\" %u blocks, %u objs per block (%u bytes per block): %u objs "
                          "allocated (%d%%)",
                          heap.m_name, blocks, heap.m_objectsPerBlock, blockBytes, inUse,
                          static_cast<int>(uint64_t(inUse) * 100 / divisor));
        } else {
            std::snprintf(line, sizeof line,
                          "    \"%s\" %u blocks, %u objs per block (%u bytes per block): %u objs "
                          "allocated",
                          heap.m_name, blocks, heap.m_objectsPerBlock, blockBytes, inUse);
        }
        emit(line, context);
        objectBytes += uint64_t(heap.m_objectSize) * inUse;
        allocatedBytes += capacity * heap.m_objectSize;
    }
    std::snprintf(line, sizeof line, "%u total object bytes used, %u bytes allocated for heaps",
                  static_cast<uint32_t>(objectBytes), static_cast<uint32_t>(allocatedBytes));
    emit(line, context);
    ReleaseObjAllocGlobals();
}

/// Prints the usage report to the debug output.
void OutputDebugHeapUsage() {
    ObjectHeapUsageReport(
        false, [](const char* text, void*) { QOutputDebugString("%s\n", text); }, nullptr);
}

/// A large-page mapping of `bytes` rounded up to whole large pages.
void* ObjectAllocMapTable(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX / 2) {
        return nullptr;
    }
    return MapRegion((bytes + kLargePage - 1) & ~size_t(kLargePage - 1));
}

void ObjectAllocUnmapTable(void* memory, size_t bytes) {
    if (memory != nullptr) {
        munmap(memory, (bytes + kLargePage - 1) & ~size_t(kLargePage - 1));
    }
}
