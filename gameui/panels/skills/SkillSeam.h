// What the skills room shows the other rooms, and the one change it takes
// from them: the recipes of the open trade-skill and craft windows, the
// open trainer and its kind; the bags' contents changed. The room's state
// stays in Skills.h, which no other room includes.
#pragma once

#include <cstdint>

// The rows of the trade-skill and the craft window and the recipe spell of
// row index from 0 (0: a header or none).
uint32_t SkillsTradeSkillCount();
int32_t SkillsTradeSkillSpell(uint32_t index);
uint32_t SkillsCraftCount();
int32_t SkillsCraftSpell(uint32_t index);
// The reagents carried changed: both recipe windows count them again.
void SkillsRefreshRecipes();
// The open trainer (0: none) and its kind.
uint64_t SkillsTrainer();
int32_t SkillsTrainerType();
