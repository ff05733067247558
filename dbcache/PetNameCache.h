#ifndef DBCACHE_PETNAMECACHE_H
#define DBCACHE_PETNAMECACHE_H

// The pet-name record: a pet number's name and the timestamp it belongs to.
// Packed form (the reply's too): u32 pet number, the name (at most 47
// characters), u32 timestamp.

#include <cstdint>

#include "net/CDataStore.h"

class PetNameCache {
public:
    static constexpr uint32_t kFileRecordSize = 56;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const;
    void Unpack(CDataStore& msg);

    char m_name[48];
    uint32_t m_petNumber;
    uint32_t m_timestamp;
};

#endif
