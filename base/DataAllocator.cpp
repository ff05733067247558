#include "base/DataAllocator.h"

#include <cinttypes>
#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/Thread.h"

namespace {

constexpr uint32_t kLinkBytes = sizeof(void*);

/// Rounds up to a multiple of 8, the strictest alignment of the pooled types.
uint32_t AlignRecord(uint32_t size) { return (size + 7u) & ~7u; }

}  // namespace

// ---------------------------------------------------------------------------
// CDataAllocator

/// A pool of records of `recordSize` bytes (at least 4), `recordsPerBlock`
/// (at least 1) per block; allocates nothing yet.
CDataAllocator::CDataAllocator(uint32_t recordSize, uint32_t recordsPerBlock)
    : m_recordSize(recordSize < 4 ? 4 : recordSize),
      m_recordsPerBlock(recordsPerBlock == 0 ? 1 : recordsPerBlock),
      m_dataUsed(0),
      m_stride(AlignRecord(m_recordSize < kLinkBytes ? kLinkBytes : m_recordSize)),
      m_blocks(nullptr),
      m_free(nullptr) {}

CDataAllocator::~CDataAllocator() {}

/// Hands out a record (zero-filled when `zero` is set); allocates a block
/// tagged with the caller's file and line when no record is free.
void* CDataAllocator::GetData(int zero, const char* file, int line) {
    if (m_free == nullptr) {
        if (file == nullptr || m_recordsPerBlock == 1) {
            file = "CDataAllocator";
            line = 156;
        }
        uint64_t bytes = uint64_t(kLinkBytes) + uint64_t(m_stride) * m_recordsPerBlock;
        if (bytes > UINT32_MAX) {
            QErrPrepareAppFatal(file, line);
            QErrDisplayAppFatal("Out of memory! Trying to allocate %" PRIu64 " bytes.", bytes);
            return nullptr;
        }
        char* block = static_cast<char*>(QMemAlloc(static_cast<uint32_t>(bytes), file, line, 0));
        if (block == nullptr) {
            return nullptr;
        }
        std::memcpy(block, &m_blocks, sizeof m_blocks);
        m_blocks = block;
        // Thread the records in address order, ahead of what is free.
        char* first = block + kLinkBytes;
        for (uint32_t i = 0; i < m_recordsPerBlock; ++i) {
            FreeRecord* rec = reinterpret_cast<FreeRecord*>(first + size_t(i) * m_stride);
            rec->next =
                i + 1 < m_recordsPerBlock ? reinterpret_cast<FreeRecord*>(first + size_t(i + 1) * m_stride) : m_free;
        }
        m_free = reinterpret_cast<FreeRecord*>(first);
    }
    FreeRecord* rec = m_free;
    m_free = rec->next;
    ++m_dataUsed;
    if (zero) {
        std::memset(rec, 0, m_recordSize);
    }
    return rec;
}

/// Takes a record back; it is the next one handed out.
void CDataAllocator::PutData(void* record, const char* /*file*/, int /*line*/) {
    if (m_dataUsed == 0) {
        QErrDisplayError(QERR_ASSERTION, "CDataAllocator", 205, "m_dataUsed > 0", false, 1);
        return;
    }
    if (record == nullptr) {
        return;
    }
    FreeRecord* rec = static_cast<FreeRecord*>(record);
    rec->next = m_free;
    m_free = rec;
    --m_dataUsed;
}

/// Reports records still out as a recoverable leak, then frees every block.
void CDataAllocator::Clear(const char* file, int line) {
    if (m_dataUsed != 0) {
        QErrDisplayErrorFmt(QERR_RESOURCE_LEAK, "CDataAllocator", 108, true, 0,
                            "CDataAllocator@0x%08" PRIxPTR ": leaked %u: %s(%d) [%u][%u]",
                            reinterpret_cast<uintptr_t>(this), m_dataUsed, file != nullptr ? file : "CDataAllocator",
                            file != nullptr ? line : 115, m_recordsPerBlock, m_recordSize);
    }
    while (m_blocks != nullptr) {
        void* next;
        std::memcpy(&next, m_blocks, sizeof next);
        QMemFree(m_blocks, file, file != nullptr ? line : 130, 0);
        m_blocks = next;
    }
    m_dataUsed = 0;
    m_free = nullptr;
}

/// Bytes of each record.
uint32_t CDataAllocator::RecordSize() const { return m_recordSize; }

/// Records carved from each block.
uint32_t CDataAllocator::RecordsPerBlock() const { return m_recordsPerBlock; }

/// Records handed out and not given back.
uint32_t CDataAllocator::DataUsed() const { return m_dataUsed; }

// ---------------------------------------------------------------------------
// CDataRecycler

/// A recycler that keeps at most `maxCount` blocks (at least 1), tracking
/// them in chunks of the smaller of the two counts.
CDataRecycler::CDataRecycler(uint32_t entriesPerChunk, uint32_t maxCount)
    : m_available(static_cast<int32_t>(maxCount == 0 ? 1 : (maxCount > INT32_MAX ? INT32_MAX : maxCount))),
      m_entriesPerChunk(0),
      m_chunks(nullptr),
      m_recycled(nullptr),
      m_freeEntries(nullptr) {
    uint32_t perChunk = entriesPerChunk == 0 ? 1 : entriesPerChunk;
    uint32_t most = maxCount == 0 ? 1 : maxCount;
    m_entriesPerChunk = perChunk < most ? perChunk : most;
}

CDataRecycler::~CDataRecycler() {}

/// Pops the head of an entry stack; null when it is empty.
CDataRecycler::Entry* CDataRecycler::PopEntry(void* volatile* stack) {
    for (;;) {
        Entry* head = static_cast<Entry*>(__atomic_load_n(stack, __ATOMIC_ACQUIRE));
        if (head == nullptr) {
            return nullptr;
        }
        // Entries never return to a stack they left while other threads pop
        // it, and their chunks live until Clear, so the head stays readable.
        Entry* next = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);
        if (QInterlockedCompareExchangePointer(stack, next, head) == head) {
            return head;
        }
    }
}

/// Pushes the chain first..last (already linked) on an entry stack.
void CDataRecycler::PushChain(void* volatile* stack, Entry* first, Entry* last) {
    for (;;) {
        void* head = __atomic_load_n(stack, __ATOMIC_ACQUIRE);
        __atomic_store_n(&last->next, static_cast<Entry*>(head), __ATOMIC_RELEASE);
        if (QInterlockedCompareExchangePointer(stack, first, head) == head) {
            return;
        }
    }
}

/// Keeps a freed block for reuse while the recycler may still take blocks;
/// otherwise frees it through FreeData. Safe on several threads at once.
void CDataRecycler::PutData(void* block, uint32_t size, const char* file, int line) {
    if (QInterlockedDecrement(&m_available) < 0) {
        QInterlockedIncrement(&m_available);
        FreeData(block, file, line);
        return;
    }
    Entry* entry = PopEntry(&m_freeEntries);
    while (entry == nullptr) {
        uint32_t bytes = kLinkBytes + m_entriesPerChunk * static_cast<uint32_t>(sizeof(Entry));
        char* chunk = static_cast<char*>(QMemAlloc(bytes, "CDataRecycler", 96, 0));
        if (chunk == nullptr) {
            FreeData(block, file, line);
            return;
        }
        for (;;) {
            void* head = __atomic_load_n(&m_chunks, __ATOMIC_ACQUIRE);
            std::memcpy(chunk, &head, sizeof head);
            if (QInterlockedCompareExchangePointer(&m_chunks, chunk, head) == head) {
                break;
            }
        }
        Entry* entries = reinterpret_cast<Entry*>(chunk + kLinkBytes);
        for (uint32_t i = 0; i + 1 < m_entriesPerChunk; ++i) {
            entries[i].next = &entries[i + 1];
        }
        PushChain(&m_freeEntries, &entries[0], &entries[m_entriesPerChunk - 1]);
        entry = PopEntry(&m_freeEntries);
    }
    entry->block = block;
    entry->size = size;
    PushChain(&m_recycled, entry, entry);
}

/// Frees every kept block through FreeData and every tracking chunk. The
/// count of blocks it may still keep is not restored.
void CDataRecycler::Clear() {
    while (Entry* entry = PopEntry(&m_recycled)) {
        FreeData(entry->block, nullptr, 0);
    }
    __atomic_store_n(&m_freeEntries, nullptr, __ATOMIC_RELEASE);
    for (;;) {
        void* chunk = __atomic_load_n(&m_chunks, __ATOMIC_ACQUIRE);
        if (chunk == nullptr) {
            break;
        }
        void* next;
        std::memcpy(&next, chunk, sizeof next);
        if (QInterlockedCompareExchangePointer(&m_chunks, next, chunk) == chunk) {
            QMemFree(chunk, "CDataRecycler", 0, 0);
        }
    }
}

/// A new block of `size` bytes; stores the size through `sizeOut` when given.
void* CDataRecycler::AllocData(uint32_t size, uint32_t* sizeOut, const char* file, int line) {
    void* block = QMemAlloc(size, file, line, 0);
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    return block;
}

/// Moves a block to `size` bytes; stores the size through `sizeOut` when given.
void* CDataRecycler::ReallocData(void* block, uint32_t size, uint32_t* sizeOut, const char* file, int line) {
    void* moved = QMemReAlloc(block, size, file, line, 0);
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    return moved;
}

/// Returns a block to the heap.
void CDataRecycler::FreeData(void* block, const char* file, int line) {
    if (block != nullptr) {
        QMemFree(block, file, line, 0);
    }
}

// ---------------------------------------------------------------------------
// BigBuffer

/// No words, offset 0.
BigBuffer::BigBuffer() : m_offset(0) {}

/// The array frees its words.
BigBuffer::~BigBuffer() {}

/// Makes word `index` + offset exist; the words added are 0.
void BigBuffer::GrowToFit(uint32_t index) {
    uint64_t wanted = uint64_t(index) + m_offset;
    if (wanted < m_digits.Count() || wanted >= UINT32_MAX) {
        return;
    }
    m_digits.GrowToFit(static_cast<uint32_t>(wanted), 1);
}

/// Words from the offset on.
uint32_t BigBuffer::Count() const { return m_digits.Count() - m_offset; }
