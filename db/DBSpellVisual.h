#ifndef DB_DBSPELLVISUAL_H
#define DB_DBSPELLVISUAL_H

// Record logic of the spell visuals: the aura-type table built from
// SpellAuraNames, and the shape and timing of chain-lightning bolts.

#include <cstdint>

#include "db/DBRecords.h"

constexpr int32_t NUM_SPELL_AURA_TYPES = 131;
constexpr int32_t SPELL_CHAIN_MAX_BOLTS = 3;
constexpr int32_t SPELL_CHAIN_MAX_EFFECT_ID = 255;
constexpr int32_t SPELL_KIT_MAX_ANIMATION = 169;
// Upper bound of the points of one bolt's stroke, whatever the segment length.
constexpr int32_t SPELL_CHAIN_MAX_POINTS = 256;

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
// Points of a bolt of length `length`: whole part of (2 + length / segment
// length), plus 1. A segment length of 0 or less (or not a number) counts as
// the bolt's whole length; the count stays within 3..SPELL_CHAIN_MAX_POINTS.
int32_t SpellChainPointCount(const SpellChainEffectsRec& rec, float length);
// Start and end (ms) of bolt i along a chain.
void SpellChainBoltTimes(const SpellChainEffectsRec& rec, int32_t bolt, int32_t* startMs, int32_t* endMs);
// Parallel bolts asked for by a procedure parameter, clamped to 0..3.
int32_t SpellChainBoltCount(float parameter);
// The chain-effect row named by a procedure parameter (0 to 255), or null.
const SpellChainEffectsRec* SpellChainEffectForParameter(float parameter);

// A kit's animation, or -1 when it names none the units can play (170 or more).
int32_t SpellKitAnimation(const SpellVisualKitRec& kit);

#endif
