// The NPC-text record's packed form.

#include "dbcache/NPCText.h"

#include "dbcache/DBCacheRecord.h"

namespace {

constexpr uint32_t kTextBytes = 1024;

}  // namespace

NPCText::~NPCText() {
    for (auto& option : m_text) {
        DBCacheFreeString(option[0]);
        DBCacheFreeString(option[1]);
    }
}

/// Takes the other record's texts and numbers; the other is left empty.
NPCText& NPCText::operator=(NPCText&& other) noexcept {
    for (uint32_t i = 0; i < NPCTEXT_OPTIONS; ++i) {
        m_probability[i] = other.m_probability[i];
        DBCacheMoveString(m_text[i][0], other.m_text[i][0]);
        DBCacheMoveString(m_text[i][1], other.m_text[i][1]);
        m_language[i] = other.m_language[i];
        for (uint32_t e = 0; e < NPCTEXT_EMOTES; ++e) {
            m_emoteDelay[i][e] = other.m_emoteDelay[i][e];
            m_emote[i][e] = other.m_emote[i][e];
        }
    }
    return *this;
}

/// Eight option groups, option 0 first; a missing text as "".
void NPCText::Pack(CDataStore& msg) const {
    for (uint32_t i = 0; i < NPCTEXT_OPTIONS; ++i) {
        msg.Put(m_probability[i]);
        DBCachePutString(msg, m_text[i][0]);
        DBCachePutString(msg, m_text[i][1]);
        msg.Put(m_language[i]);
        for (uint32_t e = 0; e < NPCTEXT_EMOTES; ++e) {
            msg.Put(m_emoteDelay[i][e]).Put(m_emote[i][e]);
        }
    }
}

/// Reads the eight option groups with a 1024-byte bound per text.
void NPCText::Unpack(CDataStore& msg) {
    char text[kTextBytes];
    for (uint32_t i = 0; i < NPCTEXT_OPTIONS; ++i) {
        msg.Get(m_probability[i]);
        for (char*& slot : m_text[i]) {
            msg.GetString(text, sizeof(text));
            DBCacheFreeString(slot);
            if (text[0] != '\0') {
                slot = DBCacheDupString(text);
            }
        }
        msg.Get(m_language[i]);
        for (uint32_t e = 0; e < NPCTEXT_EMOTES; ++e) {
            msg.Get(m_emoteDelay[i][e]).Get(m_emote[i][e]);
        }
    }
}
