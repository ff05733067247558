// The game-object record's packed form.

#include "dbcache/GameObjectStats.h"

#include "dbcache/DBCacheRecord.h"

namespace {

constexpr uint32_t kStringBytes = 256;

}  // namespace

/// Type, display id, the four names whole, the ten values.
void GameObjectStats::Pack(CDataStore& msg) const {
    msg.Put(m_typeId).Put(m_displayId);
    for (const char* name : m_name) {
        DBCachePutString(msg, name);
    }
    for (int32_t value : m_data) {
        msg.Put(value);
    }
}

/// m_data[index] for 0 to 9, else 0.
int32_t GameObjectStats::GetDataValue(uint32_t index) const { return index < GAMEOBJECT_NUM_DATA ? m_data[index] : 0; }

GameObjectStats_C::~GameObjectStats_C() {
    for (char*& name : m_name) {
        DBCacheFreeString(name);
    }
}

/// Takes the other record's strings and numbers; the other is left empty.
GameObjectStats_C& GameObjectStats_C::operator=(GameObjectStats_C&& other) noexcept {
    m_typeId = other.m_typeId;
    m_displayId = other.m_displayId;
    for (int i = 0; i < 4; ++i) {
        DBCacheMoveString(m_name[i], other.m_name[i]);
    }
    for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
        m_data[i] = other.m_data[i];
    }
    return *this;
}

/// Reads the packed form with a 256-byte bound per string.
void GameObjectStats_C::Unpack(CDataStore& msg) {
    msg.Get(m_typeId).Get(m_displayId);
    char text[kStringBytes];
    for (int i = 0; i < 4; ++i) {
        msg.GetString(text, sizeof(text));
        DBCacheFreeString(m_name[i]);
        m_name[i] = DBCacheDupString(i == 0 || text[0] != '\0' ? text : m_name[i - 1]);
    }
    for (int32_t& value : m_data) {
        msg.Get(value);
    }
}
