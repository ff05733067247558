#ifndef DB_DBSPELLRULES_H
#define DB_DBSPELLRULES_H

// How the client combines a spell row with the support tables into the values
// it shows and checks: level, cost, cast time, duration, range, radius, effect
// points, spell modifiers, form rules and the description tokens.

#include <cstdint>
#include <vector>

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

// Flat values and percentages of the 32 modifier groups, as the server sends them.
struct SpellModifiers {
    int32_t flat[NUM_SPELL_MODIFIER_GROUPS][MAX_SPELL_MODIFIER];
    int32_t pct[NUM_SPELL_MODIFIER_GROUPS][MAX_SPELL_MODIFIER];
};

// Result of the form rules.
enum SPELLFORMRESULT : uint32_t {
    SPELLFORM_OK = 0,
    SPELLFORM_ONLY_SHAPESHIFT = 1,  // "SPELL_FAILED_ONLY_SHAPESHIFT"
    SPELLFORM_NOT_SHAPESHIFT = 2,   // "SPELL_FAILED_NOT_SHAPESHIFT"
};

// What the melee range rule needs of caster and target.
struct SpellReach {
    float casterBoundingRadius;
    float casterCombatReach;
    bool hasTarget;
    float targetBoundingRadius;
    float targetCombatReach;
};

// The interface texts and player facts the description tokens read.
struct SpellTextContext {
    int32_t level = 0;        // effective level (SpellEffectiveLevel)
    int32_t casterLevel = 0;  // UNIT_FIELD_LEVEL, for radii
    int32_t baseMana = 0;
    int32_t bindAreaID = 0;  // area the player is bound to
    const SpellModifiers* mods = nullptr;
    // Interface text of a key ("SPELL_DURATION_SEC"), or null when missing.
    const char* (*getText)(const char* key, void* param) = nullptr;
    void* param = nullptr;
};

//                      interface
int32_t SpellEffectiveLevel(const SpellRec& spell, int32_t rank);
int32_t SpellApplyModifier(const SpellRec& spell, const SpellModifiers* mods, uint32_t index, int32_t value);
int32_t SpellGetCost(const SpellRec& spell, int32_t level, int32_t baseMana, const SpellModifiers* mods);
int32_t SpellGetCostPerSecond(const SpellRec& spell, int32_t level);
uint32_t Spell_C_GetPowerDisplayMod(int32_t powerType);
int32_t SpellGetCastTime(const SpellRec& spell, int32_t level, const SpellModifiers* mods);
int32_t SpellGetDuration(const SpellRec& spell, int32_t level, const SpellModifiers* mods);
void SpellGetRange(const SpellRec& spell, const SpellReach* reach, const SpellModifiers* mods, float* minRange,
                   float* maxRange);
float SpellGetRadius(const SpellRec& spell, int32_t casterLevel, const SpellModifiers* mods);
bool SpellIsDamageEffect(const SpellRec& spell, uint32_t slot);
void SpellGetEffectPoints(const SpellRec& spell, uint32_t slot, int32_t level, const SpellModifiers* mods,
                          int32_t* minPoints, int32_t* maxPoints);
SPELLFORMRESULT SpellCheckForm(const SpellRec& spell, int32_t form);
// Skill spell of each weapon subclass (0 .. numWeaponSubclasses - 1): the
// passive weapon spells whose subclass mask has one bit; a bit at or above
// the count is left out. The earliest row of a subclass wins.
void SpellBuildWeaponSkillTable(uint32_t numWeaponSubclasses, std::vector<const SpellRec*>* table);
// Expands the description tokens of `text` into `out`; returns its length.
uint32_t SpellParserReplaceText(const char* text, const SpellRec& spell, const SpellTextContext& context, char* out,
                                uint32_t size);

#endif
