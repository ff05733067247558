// The skills room's answers to the other rooms.

#include "gameui/panels/skills/SkillSeam.h"
#include "gameui/panels/skills/Skills.h"

// Forwards each call to the static methods of the trade-skill, craft and trainer windows and keeps
// no state of its own, so callers can do without the header of the window classes.
uint32_t SkillsTradeSkillCount() { return CGTradeSkillInfo::NumSkills(); }

int32_t SkillsTradeSkillSpell(uint32_t index) { return CGTradeSkillInfo::SkillSpell(index); }

uint32_t SkillsCraftCount() { return CGCraftInfo::NumSkills(); }

int32_t SkillsCraftSpell(uint32_t index) { return CGCraftInfo::SkillSpell(index); }

void SkillsRefreshRecipes() {
    CGTradeSkillInfo::RefreshList(0);
    CGCraftInfo::RefreshList();
}

uint64_t SkillsTrainer() { return CGClassTrainer::Trainer(); }

int32_t SkillsTrainerType() { return CGClassTrainer::TrainerType(); }
