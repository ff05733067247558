#ifndef BASE_DATAALLOCATOR_H
#define BASE_DATAALLOCATOR_H

// Three small memory facilities:
// - CDataAllocator: a pool of fixed-size records carved from blocks; no lock
//   (one thread, or the owner's lock). Owners empty it with Clear at
//   shutdown, which reports records still out as a leak (0x8510007E,
//   recoverable) and frees every block.
// - CDataRecycler: a lock-free, bounded stack of freed variable-size blocks
//   with overridable allocation hooks. Over its life it keeps at most its
//   maximum count of blocks and frees every block offered after that.
// - BigBuffer: the digit store of the big numbers: 32-bit words with a
//   leading offset of words not counted.

#include <cstdint>

#include "base/containers/Array.h"

class CDataAllocator {
public:
    CDataAllocator(uint32_t recordSize, uint32_t recordsPerBlock);
    ~CDataAllocator();  // frees nothing: owners call Clear first
    void* GetData(int zero, const char* file, int line);
    void PutData(void* record, const char* file, int line);
    void Clear(const char* file, int line);
    uint32_t RecordSize() const;       // at least 4
    uint32_t RecordsPerBlock() const;  // at least 1
    uint32_t DataUsed() const;         // records handed out and not returned

    CDataAllocator(const CDataAllocator&) = delete;
    CDataAllocator& operator=(const CDataAllocator&) = delete;

private:
    struct FreeRecord {
        FreeRecord* next;
    };

    uint32_t m_recordSize;
    uint32_t m_recordsPerBlock;
    uint32_t m_dataUsed;
    uint32_t m_stride;   // bytes between records: room for a free-list link, aligned
    void* m_blocks;      // newest first; a block's first word points to the next
    FreeRecord* m_free;  // the last returned record is handed out next
};

class CDataRecycler {
public:
    CDataRecycler(uint32_t entriesPerChunk, uint32_t maxCount);
    virtual ~CDataRecycler();  // frees nothing: owners call Clear first
    void PutData(void* block, uint32_t size, const char* file, int line);
    virtual void Clear();
    virtual void* AllocData(uint32_t size, uint32_t* sizeOut, const char* file, int line);
    virtual void* ReallocData(void* block, uint32_t size, uint32_t* sizeOut, const char* file, int line);
    virtual void FreeData(void* block, const char* file, int line);

    CDataRecycler(const CDataRecycler&) = delete;
    CDataRecycler& operator=(const CDataRecycler&) = delete;

private:
    // Tracks one kept block.
    struct Entry {
        Entry* next;
        void* block;
        uint32_t size;
    };

    Entry* PopEntry(void* volatile* stack);
    void PushChain(void* volatile* stack, Entry* first, Entry* last);

    volatile int32_t m_available;  // blocks it may still keep
    uint32_t m_entriesPerChunk;
    void* volatile m_chunks;       // newest first, linked through each chunk's first word
    void* volatile m_recycled;     // Entry stack of kept blocks
    void* volatile m_freeEntries;  // Entry stack of spare entries
};

// Digits are m_digits[m_offset] upwards; big-number code works on both
// members directly.
class BigBuffer {
public:
    BigBuffer();
    ~BigBuffer();
    void GrowToFit(uint32_t index);  // makes word index + offset exist, new words 0
    uint32_t Count() const;          // words from the offset on

    TQGrowableArray<uint32_t> m_digits;
    uint32_t m_offset;
};

#endif
