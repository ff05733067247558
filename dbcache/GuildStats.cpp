// The guild record's packed form and its rank names.

#include "dbcache/GuildStats.h"

#include <cstring>

#include "base/Quarn.h"

/// Id, name, ten rank names, five tabard values.
void GuildStats::Pack(CDataStore& msg) const {
    msg.Put(m_guildId).PutString(m_name);
    for (const auto& rank : m_rankNames) {
        msg.PutString(rank);
    }
    int32_t values[GUILD_TABARD_VALUES];
    GetTabard(values);
    for (int32_t v : values) {
        msg.Put(static_cast<uint32_t>(v));
    }
}

/// Bounded copy into rank 0 to 9.
bool GuildStats::SetRankName(int32_t rank, const char* name) {
    if (rank < 0 || rank >= static_cast<int32_t>(GUILD_NUM_RANKS) || name == nullptr) {
        return false;
    }
    QStrCopy(m_rankNames[rank], name, sizeof(m_rankNames[rank]));
    return true;
}

/// Emblem style and colour, border style and colour, background colour.
void GuildStats::GetTabard(int32_t values[GUILD_TABARD_VALUES]) const {
    values[0] = m_emblemStyle;
    values[1] = m_emblemColor;
    values[2] = m_borderStyle;
    values[3] = m_borderColor;
    values[4] = m_backgroundColor;
}

/// Reads the packed form with the name and rank bounds of the record.
void GuildStats_C::Unpack(CDataStore& msg) {
    msg.Get(m_guildId).GetString(m_name, sizeof(m_name));
    for (auto& rank : m_rankNames) {
        msg.GetString(rank, sizeof(rank));
    }
    msg.Get(m_emblemStyle).Get(m_emblemColor).Get(m_borderStyle).Get(m_borderColor).Get(m_backgroundColor);
}

/// Empty texts, id 0, every tabard value -1.
void GuildStats_C::Preset() {
    std::memset(static_cast<GuildStats*>(this), 0, sizeof(GuildStats));
    m_emblemStyle = m_emblemColor = m_borderStyle = m_borderColor = m_backgroundColor = -1;
}
