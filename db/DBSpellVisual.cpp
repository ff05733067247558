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

// Counts the stroke points; the division is guarded against a zero segment.
int32_t SpellChainPointCount(const SpellChainEffectsRec& rec, float length) {
    const double seg = rec.m_SegmentLength;
    double segments = 0.0;
    if (seg > 0.0 && std::isfinite(length) && length > 0.0f) {
        segments = static_cast<double>(length) / seg;
    } else if (!(seg > 0.0)) {
        segments = 1.0;  // the whole bolt is one segment
    }
    const double points = std::floor(2.0 + segments) + 1.0;
    if (!(points < SPELL_CHAIN_MAX_POINTS)) {
        return SPELL_CHAIN_MAX_POINTS;
    }
    return static_cast<int32_t>(points);
}

// Gives the start and end of bolt i, saturated to 32 bits.
void SpellChainBoltTimes(const SpellChainEffectsRec& rec, int32_t bolt, int32_t* startMs, int32_t* endMs) {
    const int64_t start = static_cast<int64_t>(bolt) * rec.m_BoltDelay;
    *startMs = QSaturate<int32_t>(static_cast<double>(start));
    *endMs = QSaturate<int32_t>(static_cast<double>(start + rec.m_BoltDuration));
}

// Returns the parallel bolts of a procedure parameter, 0 to 3.
int32_t SpellChainBoltCount(float parameter) {
    const int32_t n = QSaturate<int32_t>(parameter);
    return n < 0 ? 0 : (n > SPELL_CHAIN_MAX_BOLTS ? SPELL_CHAIN_MAX_BOLTS : n);
}

// Returns the chain-effect row of a parameter 0..255, or null.
const SpellChainEffectsRec* SpellChainEffectForParameter(float parameter) {
    const int32_t id = QSaturate<int32_t>(parameter);
    if (id < 0 || id > SPELL_CHAIN_MAX_EFFECT_ID) {
        return nullptr;
    }
    return g_spellChainEffectsDB.GetRecord(id);
}

// Returns the kit animation if the units can play it, else -1.
int32_t SpellKitAnimation(const SpellVisualKitRec& kit) {
    if (kit.m_AnimID < 0 || kit.m_AnimID > SPELL_KIT_MAX_ANIMATION) {
        return -1;
    }
    return kit.m_AnimID;
}
