#include "db/DBSocial.h"

#include <cmath>

#include "base/Quarn.h"
#include "db/DBClient.h"

// Returns whether the multiplier is neither 0 nor 1 (within 2^-22).
bool RestMultiplierShowsBonus(float multiplier) {
    const float epsilon = 1.0f / 4194304.0f;  // 2^-22
    return std::fabs(multiplier) >= epsilon && std::fabs(multiplier - 1.0f) >= epsilon;
}

// The rest state picks one of five keys; any other state gets the plain line.
const char* RestKillLineKey(int32_t restState, bool showsBonus, bool hasVictimName) {
    static const char* const keys[5] = {
        "COMBATLOG_XPGAIN_EXHAUSTION1", "COMBATLOG_XPGAIN_EXHAUSTION2", "COMBATLOG_XPGAIN_EXHAUSTION3",
        "COMBATLOG_XPGAIN_EXHAUSTION4", "COMBATLOG_XPGAIN_EXHAUSTION5",
    };
    if (showsBonus && restState >= 1 && restState <= 5) {
        return keys[restState - 1];
    }
    return hasVictimName ? "COMBATLOG_XPGAIN_FIRSTPERSON" : "COMBATLOG_XPGAIN_FIRSTPERSON_UNNAMED";
}
