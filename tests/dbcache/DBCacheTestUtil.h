#ifndef TESTS_DBCACHE_DBCACHETESTUTIL_H
#define TESTS_DBCACHE_DBCACHETESTUTIL_H

// The caches over a fresh install folder without a world server: their
// network table replaced by one that captures every query and keeps the
// registered handlers, and replies delivered to those handlers the way the
// world-server dispatch hands them over (a read-only message after its
// 16-bit id, checked for being read to its end).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "tools/zdb/ZdbWriter.h"

namespace dbtest {

// A message body under construction, little-endian.
class Body {
public:
    Body& U8(uint8_t v) {
        ZdbPutU8(m_bytes, v);
        return *this;
    }
    Body& I16(int16_t v) {
        ZdbPutU16(m_bytes, uint16_t(v));
        return *this;
    }
    Body& U32(uint32_t v) {
        ZdbPutU32(m_bytes, v);
        return *this;
    }
    Body& I32(int32_t v) {
        ZdbPutU32(m_bytes, uint32_t(v));
        return *this;
    }
    Body& U64(uint64_t v) {
        ZdbPutU64(m_bytes, v);
        return *this;
    }
    Body& F32(float v) {
        ZdbPutF32(m_bytes, v);
        return *this;
    }
    Body& Str(const std::string& s) {
        ZdbPutString(m_bytes, s);
        return *this;
    }
    Body& Raw(const std::string& s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    Body& I32s(uint32_t n, int32_t v) {
        for (uint32_t i = 0; i < n; ++i) {
            I32(v);
        }
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// One query the caches sent: its id and the bytes after it.
struct Sent {
    uint32_t id;
    std::vector<uint8_t> body;
};

// How a delivered reply was read.
enum class Read { Exactly, Under, Over, NoHandler };

std::vector<Sent>& Sends();
Read Deliver(uint32_t id, const Body& body);
void SetConnected(bool connected);
void ResetCaches();

// The bytes a query body should hold.
inline std::vector<uint8_t> QueryBody(uint32_t key, uint64_t guid) { return Body().U32(key).U64(guid).Bytes(); }

// ---------------------------------------------------------------------------
// The caches' network table of these tests: one handler table and the
// captured sends.

namespace detail {
inline MESSAGE_HANDLER s_handlers[NUM_MSG_TYPES];
inline bool s_connected = false;

inline void Send(CDataStore* msg) {
    if (!s_connected) {
        return;
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    msg->GetBufferParams(&data, &size, nullptr);
    Sends().push_back(Sent{QLoadU32(data), std::vector<uint8_t>(data + 4, data + size)});
}
inline void SetHandler(uint32_t msgId, MESSAGE_HANDLER handler, void*) { s_handlers[msgId] = handler; }
inline void ClearHandler(uint32_t msgId) { s_handlers[msgId] = nullptr; }
inline bool IsConnected() { return s_connected; }
inline const DBCACHENET kNet = {Send, SetHandler, ClearHandler, IsConnected};
}  // namespace detail

inline std::vector<Sent>& Sends() {
    static std::vector<Sent> sends;
    return sends;
}

inline Read Deliver(uint32_t id, const Body& body) {
    MESSAGE_HANDLER handler = id < NUM_MSG_TYPES ? detail::s_handlers[id] : nullptr;
    if (handler == nullptr) {
        return Read::NoHandler;
    }
    std::vector<uint8_t> bytes = body.Bytes();
    CDataStore msg;
    msg.Wrap(bytes.data(), uint32_t(bytes.size()));
    handler(nullptr, id, 0, &msg);
    if (msg.IsOverrun()) {
        return Read::Over;
    }
    return msg.IsRead() ? Read::Exactly : Read::Under;
}

inline void SetConnected(bool connected) { detail::s_connected = connected; }

inline void ResetCaches() {
    g_creatureDBCache.Clear();
    g_gameObjectDBCache.Clear();
    g_itemDBCache.Clear();
    g_npcTextDBCache.Clear();
    g_nameDBCache.Clear();
    g_guildInfoCache.Clear();
    g_questDBCache.Clear();
    g_pageTextCache.Clear();
    g_petNameCache.Clear();
    g_petitionCache.Clear();
    g_itemTextDBCache.Clear();
}


// A fixture: caches emptied, handlers registered, the install folder a fresh
// temporary folder.
class CacheFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.Path().empty());
        OsSetExePath(m_root.Path().c_str());
        ResetCaches();
        DBCacheSetNet(&detail::kNet);
        SetConnected(true);
        DBCache_RegisterHandlers();
        Sends().clear();
    }
    void TearDown() override {
        DBCache_ClearHandlers();
        ResetCaches();
        DBCacheSetNet(nullptr);
        OsSetExePath(nullptr);
    }
    std::string Path(const std::string& relative) const { return m_root.Path() + "/" + relative; }
    std::string ReadFile(const std::string& relative) const { return testsupport::ReadBytes(Path(relative)); }

    testsupport::TempFolder m_root{"dbcache"};
};

}  // namespace dbtest

#endif
