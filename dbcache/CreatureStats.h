#ifndef DBCACHE_CREATURESTATS_H
#define DBCACHE_CREATURESTATS_H

// The creature record: names in four count forms, title, flags and the ids
// of type, family, classification, pet personality and display. The reply
// and the cache file share one packed form: five strings (each at most 255
// characters), then the u32 flags and five int32.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t CREATURE_FLAG_GHOST_INTERACT = 0x00200000u;

class CreatureStats {
public:
    static constexpr uint32_t kFileRecordSize = 44;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const;

    char* m_name[4] = {};       // count forms; form 0 is the unit's name
    char* m_subName = nullptr;  // title under the name
    uint32_t m_flags;
    int32_t m_type;
    int32_t m_family;
    int32_t m_classification;
    int32_t m_petPersonality;
    int32_t m_displayId;
};

class CreatureStats_C : public CreatureStats {
public:
    //                  interface
    CreatureStats_C() = default;
    ~CreatureStats_C();
    CreatureStats_C(const CreatureStats_C&) = delete;
    CreatureStats_C& operator=(const CreatureStats_C&) = delete;
    CreatureStats_C& operator=(CreatureStats_C&& other) noexcept;
    // Reads the packed form into this record; every name form is set (an
    // empty form after the first repeats the one before it) and strings the
    // record held before are freed.
    void Unpack(CDataStore& msg);
};

#endif
