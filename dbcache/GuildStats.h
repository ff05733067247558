#ifndef DBCACHE_GUILDSTATS_H
#define DBCACHE_GUILDSTATS_H

// The guild record: name, the ten rank names and the tabard design. Packed
// form (the reply's too): u32 guild id, the name (at most 95 characters),
// ten rank names (at most 63 each), five int32 tabard values.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t GUILD_NUM_RANKS = 10;
constexpr uint32_t GUILD_TABARD_VALUES = 5;
// Choices per tabard value: emblem style, emblem colour, border style,
// border colour, background colour.
constexpr int32_t GUILD_TABARD_CHOICES[GUILD_TABARD_VALUES] = {170, 17, 6, 17, 51};

class GuildStats {
public:
    static constexpr uint32_t kFileRecordSize = 760;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const;
    // Replaces the name of a rank from 0 to 9 (bounded, always terminated);
    // false, and nothing changes, for any other index.
    bool SetRankName(int32_t rank, const char* name);
    // The five tabard values in record order.
    void GetTabard(int32_t values[GUILD_TABARD_VALUES]) const;

    uint32_t m_guildId;
    char m_name[96];
    char m_rankNames[GUILD_NUM_RANKS][64];
    int32_t m_emblemStyle;
    int32_t m_emblemColor;
    int32_t m_borderStyle;
    int32_t m_borderColor;
    int32_t m_backgroundColor;
};

class GuildStats_C : public GuildStats {
public:
    //                  interface
    void Unpack(CDataStore& msg);
    // A reply's record before it is read: no name, no ranks, no tabard (every
    // tabard value -1), so a reply cut short never leaves stray values.
    void Preset();
};

#endif
