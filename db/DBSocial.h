#ifndef DB_DBSOCIAL_H
#define DB_DBSOCIAL_H

// Record rules of pets, rest states and quest-log headings.

#include <cstdint>

#include "db/DBRecords.h"

// Result of the pet happiness rule.
struct PetHappiness {
    int32_t level;  // 0 to 3
    float percent;  // the level's scale x 100 (100 at level 0)
    float factor;   // the level's second value (0 at level 0)
};

//                      interface
// The personality row of a pet, or row 1 when it has none (null without both).
const PetPersonalityRec* PetPersonalityOrDefault(int32_t personality);
// Happiness level and values of a pet; false without a personality row.
bool PetGetHappiness(int32_t personality, int32_t happiness, PetHappiness* out);
// Whether an experience multiplier differs from 0 and from 1 by at least
// 2^-22 (the kill line then names the rest bonus).
bool RestMultiplierShowsBonus(float multiplier);
// Text key of the kill line for a rest state: "COMBATLOG_XPGAIN_EXHAUSTION1"
// to "...5" for states 1 to 5 with a bonus, else the plain first-person key
// (its unnamed form without a victim name).
const char* RestKillLineKey(int32_t restState, bool showsBonus, bool hasVictimName);
// Name of a quest-log heading: QuestSort row -value below 0, AreaTable row
// above 0, the fixed text for 0; null without a row.
const char* QuestHeadingName(int32_t heading);

#endif
