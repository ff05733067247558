#ifndef DB_DBSKILL_H
#define DB_DBSKILL_H

// Skill costs, race and class rules, trade-skill difficulty and the chains of
// superseding spells.

#include <cstdint>

#include "db/DBRecords.h"

// Whether the player (or the pet) knows a spell.
using SkillKnowsSpell = bool (*)(int32_t spellID, void* param);

//                      interface
// First SkillRaceClassInfo row of a skill line admitting the race and class.
const SkillRaceClassInfoRec* SkillLookupRaceClassInfo(int32_t race, int32_t playerClass, int32_t skillLine);
// Whether an ability row applies to a race and class (masks inverted on request).
bool SkillAbilityAdmits(const SkillLineAbilityRec& ability, int32_t race, int32_t playerClass);
// Cost of reaching rank r (from 1); 0 without a cost table, row or valid cost column.
int32_t SkillRankCost(const SkillLineRec& line, const SkillRaceClassInfoRec& info, int32_t rank);
// Cost of buying step s; 0 without a tier or for s of 16 or more.
int32_t SkillStepCost(const SkillRaceClassInfoRec& info, int32_t step);
// Whether a spell on the chain after `spellID` is known; stops at a cycle.
bool SkillIsSpellSuperseded(int32_t spellID, SkillKnowsSpell knows, void* param);

#endif
