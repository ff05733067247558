// Aura-name rows for the interface tests. The client builds its aura-name
// table at start-up only from a full set, one row for each aura type 0 to
// 130, so the rows a test names come with a placeholder for every other
// type; the table is then built by the client's own start-up step.
#pragma once

#include <cstdint>
#include <vector>

#include "db/ClientDB.h"
#include "db/DBSpellVisual.h"

namespace auratest {

// The named rows, and a row with the token "SPELL_AURA_NONE" for each aura
// type none of them has.
inline std::vector<SpellAuraNamesRec> AllAuraRows(std::vector<SpellAuraNamesRec> named) {
    bool have[NUM_SPELL_AURA_TYPES] = {};
    for (const SpellAuraNamesRec& row : named) {
        if (row.m_EnumID >= 0 && row.m_EnumID < NUM_SPELL_AURA_TYPES) {
            have[row.m_EnumID] = true;
        }
    }
    for (int32_t type = 0; type < NUM_SPELL_AURA_TYPES; ++type) {
        if (!have[type]) {
            SpellAuraNamesRec row{};
            row.m_EnumID = type;
            row.m_TextKey = "SPELL_AURA_NONE";
            named.push_back(row);
        }
    }
    return named;
}

}  // namespace auratest
