#include "db/DBSpellVisual.h"

#include <cmath>

#include "base/Quarn.h"
#include "db/DBClient.h"

// Empties the table: every aura type finds no row.
void SpellAuraNameTable::Clear() {
    for (int32_t i = 0; i < NUM_SPELL_AURA_TYPES; ++i) {
        m_names[i] = nullptr;
    }
}

// Enters every row at its aura type; each type 0..130 must have exactly one row.
bool SpellAuraNameTable::Build(char* error, uint32_t errorSize) {
    Clear();
    for (int32_t r = g_spellAuraNamesDB.GetNumRecords() - 1; r >= 0; --r) {
        const SpellAuraNamesRec* rec = g_spellAuraNamesDB.GetRecordByIndex(r);
        const int32_t type = rec->m_EnumID;
        if (type < 0 || type >= NUM_SPELL_AURA_TYPES) {
            continue;
        }
        if (m_names[type] != nullptr) {
            QStrCopy(error, "!s_auraNames[enumID]", errorSize);
            Clear();
            return false;
        }
        m_names[type] = rec;
    }
    for (int32_t i = 0; i < NUM_SPELL_AURA_TYPES; ++i) {
        if (m_names[i] == nullptr) {
            QStrCopy(error, "s_auraNames[i]", errorSize);
            Clear();
            return false;
        }
    }
    return true;
}

// Returns the row of an aura type; null outside 0..130.
const SpellAuraNamesRec* SpellAuraNameTable::Get(int32_t auraType) const {
    if (auraType < 0 || auraType >= NUM_SPELL_AURA_TYPES) {
        return nullptr;
    }
    return m_names[auraType];
}
