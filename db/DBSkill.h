#ifndef DB_DBSKILL_H
#define DB_DBSKILL_H

// Race and class rules of skill lines and their abilities.

#include <cstdint>

#include "db/DBRecords.h"

//                      interface
// Whether an ability row applies to a race and class (masks inverted on request).
bool SkillAbilityAdmits(const SkillLineAbilityRec& ability, int32_t race, int32_t playerClass);

#endif
