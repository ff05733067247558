#ifndef DB_DBSOCIAL_H
#define DB_DBSOCIAL_H

// Record rules of rest states.

#include <cstdint>

#include "db/DBRecords.h"

// The ids of the rest states the character-selection scene poses.
struct RestStatePoses {
    int32_t largestID = -1;  // -1 when none
    int32_t smallestID = -1;
};

//                      interface
// Whether an experience multiplier differs from 0 and from 1 by at least
// 2^-22 (the kill line then names the rest bonus).
bool RestMultiplierShowsBonus(float multiplier);
// Text key of the kill line for a rest state: "COMBATLOG_XPGAIN_EXHAUSTION1"
// to "...5" for states 1 to 5 with a bonus, else the plain first-person key
// (its unnamed form without a victim name).
const char* RestKillLineKey(int32_t restState, bool showsBonus, bool hasVictimName);
// Rest bonus experience shown while in rest state 1 (row 1's multiplier x
// the bonus field); false otherwise.
bool RestGetXPExhaustion(int32_t restState, int32_t restBonus, float* xp);
// Rows of the largest and smallest multiplier, walking from the last row to
// the first while the row index is below 32.
RestStatePoses RestFindPoses();

#endif
