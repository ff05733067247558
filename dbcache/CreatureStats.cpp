// The creature record's packed form.

#include "dbcache/CreatureStats.h"

#include "dbcache/DBCacheRecord.h"

namespace {

constexpr uint32_t kStringBytes = 256;

}  // namespace

/// Writes the five strings whole, then the six numbers.
void CreatureStats::Pack(CDataStore& msg) const {
    for (const char* name : m_name) {
        DBCachePutString(msg, name);
    }
    DBCachePutString(msg, m_subName);
    msg.Put(m_flags).Put(m_type).Put(m_family).Put(m_classification).Put(m_petPersonality).Put(m_displayId);
}

CreatureStats_C::~CreatureStats_C() {
    for (char*& name : m_name) {
        DBCacheFreeString(name);
    }
    DBCacheFreeString(m_subName);
}

/// Takes the other record's strings and numbers; the other is left empty.
CreatureStats_C& CreatureStats_C::operator=(CreatureStats_C&& other) noexcept {
    for (int i = 0; i < 4; ++i) {
        DBCacheMoveString(m_name[i], other.m_name[i]);
    }
    DBCacheMoveString(m_subName, other.m_subName);
    m_flags = other.m_flags;
    m_type = other.m_type;
    m_family = other.m_family;
    m_classification = other.m_classification;
    m_petPersonality = other.m_petPersonality;
    m_displayId = other.m_displayId;
    return *this;
}

/// Reads the packed form with a 256-byte bound per string.
void CreatureStats_C::Unpack(CDataStore& msg) {
    char text[kStringBytes];
    for (int i = 0; i < 4; ++i) {
        msg.GetString(text, sizeof(text));
        DBCacheFreeString(m_name[i]);
        m_name[i] = DBCacheDupString(i == 0 || text[0] != '\0' ? text : m_name[i - 1]);
    }
    msg.GetString(text, sizeof(text));
    DBCacheFreeString(m_subName);
    m_subName = DBCacheDupString(text);
    msg.Get(m_flags).Get(m_type).Get(m_family).Get(m_classification).Get(m_petPersonality).Get(m_displayId);
}
