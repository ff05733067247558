#ifndef DB_DBSPELLVISUAL_H
#define DB_DBSPELLVISUAL_H

// Record logic of the spell visuals: the aura-type table built from
// SpellAuraNames.

#include <cstdint>

#include "db/DBRecords.h"

constexpr int32_t NUM_SPELL_AURA_TYPES = 131;

// One SpellAuraNames row per aura type 0 to 130.
class SpellAuraNameTable {
public:
    //                  interface
    // Fills the table from the rows (last to first; types of 131 or more and
    // negative types are skipped); false with the report text on a type given
    // twice or missing (the table is then empty).
    bool Build(char* error, uint32_t errorSize);
    // The row of an aura type, or null outside 0..130 or before Build.
    const SpellAuraNamesRec* Get(int32_t auraType) const;

private:
    void Clear();

    const SpellAuraNamesRec* m_names[NUM_SPELL_AURA_TYPES] = {};
};

//                      interface

#endif
