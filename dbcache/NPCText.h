#ifndef DBCACHE_NPCTEXT_H
#define DBCACHE_NPCTEXT_H

// The NPC-text record: eight weighted options, each with a text for male
// (or sexless) and one for female speakers, a language and three emotes.
// Packed form per option: float weight, two strings (at most 1023
// characters each), int32 language, three (int32 delay, int32 emote) pairs.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t NPCTEXT_OPTIONS = 8;
constexpr uint32_t NPCTEXT_EMOTES = 3;

class NPCText {
public:
    static constexpr uint32_t kFileRecordSize = 320;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    NPCText() = default;
    ~NPCText();
    NPCText(const NPCText&) = delete;
    NPCText& operator=(const NPCText&) = delete;
    NPCText& operator=(NPCText&& other) noexcept;
    void Pack(CDataStore& msg) const;
    // Reads the packed form; an empty text is kept as none, and texts the
    // record held before are freed.
    void Unpack(CDataStore& msg);

    float m_probability[NPCTEXT_OPTIONS];
    char* m_text[NPCTEXT_OPTIONS][2] = {};  // null for none
    int32_t m_language[NPCTEXT_OPTIONS];
    int32_t m_emoteDelay[NPCTEXT_OPTIONS][NPCTEXT_EMOTES];
    int32_t m_emote[NPCTEXT_OPTIONS][NPCTEXT_EMOTES];
};

#endif
