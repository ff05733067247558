#ifndef ARCHIVE_IOUNITS_H
#define ARCHIVE_IOUNITS_H

// The archive file system's IO units over the base library's chain: the
// ARC4 stream-cipher unit and the block-alignment unit with its small cache
// of whole blocks. Chains are built with IOUnit_Create (base/IOUnit.h); the
// creators IOUnitMake below let it build them from these parameter records.

#include <cstdint>

#include "base/Quarn.h"

// ARC4 cipher state: the permutation and the two indexes.
struct QARC4Key {
    uint8_t state[256];
    uint8_t x;
    uint8_t y;
};

struct IOARC4Param {
    const void* key;
    uint32_t keyLength;
    uint32_t maxWrite;  // largest write the unit accepts
};

struct IOAlignParam {
    int64_t alignOffset;  // blocks start at alignOffset mod blockSize
    uint32_t blockSize;
    uint32_t cacheEntries;
    bool wholeMiddle;  // whole-block middles in one request
};

//                      interface
// Standard ARC4 key schedule; a null key or a zero length is a fatal
// argument check ("data", last error 87).
void QARC4PrepareKey(const void* key, uint32_t length, QARC4Key* out);
// XORs exactly `length` bytes of keystream over the buffer, starting from
// `in` and leaving the advanced state in `out` (which may be `in`).
void QARC4ProcessBuffer(void* buffer, uint32_t length, const QARC4Key* in, QARC4Key* out);

// Reads are deciphered with a fresh copy of the prepared key each time, so
// data must be read in the same pieces in which it was written.
class IOARC4Unit : public IOUnit {
public:
    //                  interface
    static IOARC4Unit* Create(const IOARC4Param& param, IOUnit* below);
    ~IOARC4Unit() override;
    bool Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) override;
    bool Write(const void* data, int64_t offset, uint32_t bytes) override;
    bool Flush() override;
    bool GetFileSize(int64_t* size) override;
    bool SetFileSize(int64_t size) override;
    uintptr_t Win32Handle() override;

private:
    IOARC4Unit(const IOARC4Param& param, IOUnit* below);

    QARC4Key m_key;
    uint32_t m_maxWrite;
    uint8_t* m_scratch;
};

// Turns any read or write into whole blocks: head and tail pieces go through
// a cache of whole blocks (most recently used first), whole-block middles go
// straight between the caller and the unit below.
class IOAlignUnit : public IOUnit {
public:
    struct IOCacheEntry {
        int64_t offset;  // block offset; -1 for an empty entry
        bool dirty;
        uint8_t* block;
    };

    //                  interface
    static IOAlignUnit* Create(const IOAlignParam& param, IOUnit* below);
    ~IOAlignUnit() override;
    bool Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) override;
    bool Write(const void* data, int64_t offset, uint32_t bytes) override;
    bool Flush() override;
    bool GetFileSize(int64_t* size) override;
    bool SetFileSize(int64_t size) override;
    uintptr_t Win32Handle() override;

private:
    IOAlignUnit(const IOAlignParam& param, int64_t fileSize, IOUnit* below);
    int64_t BlockStart(int64_t offset) const;
    uint8_t* GetCachedBlock(int64_t blockOffset, bool markDirty);
    bool CleanCacheEntry(uint32_t index);
    void InvalidateCacheEntry(uint32_t index);
    void MoveCacheEntryToHead(uint32_t index);
    void DumpCacheState() const;

    int64_t m_origin;
    uint32_t m_blockSize;
    bool m_wholeMiddle;
    int64_t m_fileSize;
    uint32_t m_entryCount;
    IOCacheEntry* m_entries;
    uint8_t* m_blocks;
};

// Creators for IOUnit_Create.
IOUnit* IOUnitMake(const IOARC4Param& param, IOUnit* below);
IOUnit* IOUnitMake(const IOAlignParam& param, IOUnit* below);

#endif
