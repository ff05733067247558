#ifndef DBCACHE_NAMECACHE_H
#define DBCACHE_NAMECACHE_H

// The name record of a player GUID (name, race, sex, class). Packed form:
// u64 GUID, the name (at most 47 characters), u32 race, sex and class, u8
// spare byte.

#include <cstdint>

#include "base/Quarn.h"
#include "net/CDataStore.h"

constexpr uint32_t UNITSEX_LAST = 3;  // 0 male, 1 female, 2 none
constexpr uint32_t NAMECACHE_NAME_BYTES = 48;

class NameCache {
public:
    static constexpr uint32_t kFileRecordSize = 72;
    static constexpr uint32_t kFileVersion = 4;

    //                  interface
    void Pack(CDataStore& msg) const;
    void Unpack(CDataStore& msg);

    char m_name[NAMECACHE_NAME_BYTES];
    uint64_t m_guid;
    uint32_t m_race;
    uint32_t m_sex;
    uint8_t m_spareByte;
    uint32_t m_class;
};

#endif
