// The spell table rows the spell tests start from: ids 1 to COUNT, every
// other field zero, for a test to give each the fields it checks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "db/ClientDB.h"

inline std::vector<SpellRec> SpellRows(int32_t count) {
    std::vector<SpellRec> spells;
    for (int32_t id = 1; id <= count; ++id) {
        SpellRec s{};
        s.m_ID = id;
        spells.push_back(s);
    }
    return spells;
}

// The language slot the spell tests run in; a text's other slots hold
// names of their own, so that a read of the wrong slot shows.
constexpr uint32_t kTestLanguage = 3;
inline void LocNames(DBLocString& text, const char* name) {
    static std::deque<std::string> s_names;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        s_names.push_back(slot == kTestLanguage ? std::string(name)
                                                : std::string(name) + " #" + std::to_string(slot));
        text.m_text[slot] = s_names.back().c_str();
    }
}
