#ifndef DBCACHE_NAMECACHE_H
#define DBCACHE_NAMECACHE_H

// The name record of a player GUID (name, race, sex, class) and the GUID
// hash key of the name cache. Packed form: u64 GUID, the name (at most 47
// characters), u32 race, sex and class, u8 spare byte.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t UNITSEX_LAST      = 3;  // 0 male, 1 female, 2 none
constexpr uint32_t NAMECACHE_NAME_BYTES = 48;

// One 64-bit GUID as a hash key: equal when both 32-bit words are; its hash
// value is the low word.
class CHashKeyGUID {
public:
    //                  interface
                    CHashKeyGUID() = default;
    explicit        CHashKeyGUID(uint64_t guid)
                        : m_low(static_cast<uint32_t>(guid)), m_high(static_cast<uint32_t>(guid >> 32)) {}
    bool            operator==(const CHashKeyGUID& other) const {
        return m_low == other.m_low && m_high == other.m_high;
    }
    uint64_t        GetGUID() const { return (static_cast<uint64_t>(m_high) << 32) | m_low; }

private:
    uint32_t        m_low = 0;
    uint32_t        m_high = 0;
};

class NameCache {
public:
    static constexpr uint32_t kFileRecordSize = 72;
    static constexpr uint32_t kFileVersion    = 4;

    //                  interface
    void        Pack(CDataStore& msg) const;
    void        Unpack(CDataStore& msg);

    char        m_name[NAMECACHE_NAME_BYTES];
    uint64_t    m_guid;
    uint32_t    m_race;
    uint32_t    m_sex;
    uint8_t     m_spareByte;
    uint32_t    m_class;
};

#endif
