#ifndef DB_DBSOCIAL_H
#define DB_DBSOCIAL_H

// Record rules of rest states.

#include <cstdint>

#include "db/DBRecords.h"

//                      interface
// Whether an experience multiplier differs from 0 and from 1 by at least
// 2^-22 (the kill line then names the rest bonus).
bool RestMultiplierShowsBonus(float multiplier);
// Text key of the kill line for a rest state: "COMBATLOG_XPGAIN_EXHAUSTION1"
// to "...5" for states 1 to 5 with a bonus, else the plain first-person key
// (its unnamed form without a victim name).
const char* RestKillLineKey(int32_t restState, bool showsBonus, bool hasVictimName);

#endif
