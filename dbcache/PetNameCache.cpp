// The pet-name record's packed form.

#include "dbcache/PetNameCache.h"

/// Pet number, name, timestamp.
void PetNameCache::Pack(CDataStore& msg) const { msg.Put(m_petNumber).PutString(m_name).Put(m_timestamp); }

/// Reads the packed form with a 48-byte bound on the name.
void PetNameCache::Unpack(CDataStore& msg) { msg.Get(m_petNumber).GetString(m_name, sizeof(m_name)).Get(m_timestamp); }
