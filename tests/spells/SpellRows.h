// The spell table rows the spell tests start from: ids 1 to COUNT, every
// other field zero, for a test to give each the fields it checks.
#pragma once

#include <cstdint>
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
