#ifndef DB_DBSPELLRULES_H
#define DB_DBSPELLRULES_H

// The spell rules that read only the rows: the form rules and the power
// types' display divisors. The weapon skill spells are the player's own;
// the values that take the caster and the spell modifiers (level, cost,
// cast time, duration, range, radius, effect points) are the spell code's,
// and the description tokens the chat text parser's.

#include <cstdint>

#include "db/DBRecords.h"

constexpr uint32_t MAX_SPELL_MODIFIER = 19;
constexpr uint32_t NUM_SPELL_MODIFIER_GROUPS = 32;

// Spell modifier indexes the rules apply.
enum SPELLMOD : uint32_t {
    SPELLMOD_DAMAGE = 0,
    SPELLMOD_DURATION = 1,
    SPELLMOD_TEXT_N = 4,
    SPELLMOD_RANGE = 5,
    SPELLMOD_RADIUS = 6,
    SPELLMOD_ALL_POINTS = 8,
    SPELLMOD_CAST_TIME = 10,
    SPELLMOD_COOLDOWN = 11,
    SPELLMOD_PERIODIC = 12,
    SPELLMOD_COST = 14,
    SPELLMOD_TEXT_X = 17,
    SPELLMOD_TEXT_H = 18,
};

// Result of the form rules.
enum SPELLFORMRESULT : uint32_t {
    SPELLFORM_OK = 0,
    SPELLFORM_ONLY_SHAPESHIFT = 1,  // "SPELL_FAILED_ONLY_SHAPESHIFT"
    SPELLFORM_NOT_SHAPESHIFT = 2,   // "SPELL_FAILED_NOT_SHAPESHIFT"
};

//                      interface
// The display divisor of a power type's amounts: 10 for rage, 1000 for
// happiness, 1 for every other.
uint32_t Spell_C_GetPowerDisplayMod(int32_t powerType);
SPELLFORMRESULT SpellCheckForm(const SpellRec& spell, int32_t form);

#endif
