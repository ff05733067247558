// The name record's packed form.

#include "dbcache/NameCache.h"

/// GUID, name, race, sex, class, spare byte.
void NameCache::Pack(CDataStore& msg) const {
    msg.Put(m_guid).PutString(m_name).Put(m_race).Put(m_sex).Put(m_class).Put(m_spareByte);
}

/// Reads the packed form with a 48-byte bound on the name.
void NameCache::Unpack(CDataStore& msg) {
    msg.Get(m_guid).GetString(m_name, sizeof(m_name)).Get(m_race).Get(m_sex).Get(m_class).Get(m_spareByte);
}
