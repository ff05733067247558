// The page-text record's packed form.

#include "dbcache/PageTextCache.h"

/// The text and its terminator, then the next page id.
void PageTextCache::Pack(CDataStore& msg) const { msg.PutString(m_text).Put(m_nextPage); }

/// Reads the text (1024-byte bound) and the next page id.
void PageTextCache_C::Unpack(CDataStore& msg) { msg.GetString(m_text, sizeof(m_text)).Get(m_nextPage); }
