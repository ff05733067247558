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

// Gives the rest bonus shown in rest state 1; false otherwise or without row 1.
bool RestGetXPExhaustion(int32_t restState, int32_t restBonus, float* xp) {
    const ExhaustionRec* rec = g_exhaustionDB.GetRecord(1);
    if (restState != 1 || rec == nullptr) {
        return false;
    }
    *xp = rec->m_XPMultiplier * static_cast<float>(restBonus);
    return true;
}

// Strict comparisons, so on equal multipliers the later row stays.
RestStatePoses RestFindPoses() {
    RestStatePoses poses;
    float largest = 0.0f;
    float smallest = 0.0f;
    for (int32_t r = g_exhaustionDB.GetNumRecords() - 1; r >= 0 && r < 32; --r) {
        const ExhaustionRec* rec = g_exhaustionDB.GetRecordByIndex(r);
        if (poses.largestID < 0 || rec->m_XPMultiplier > largest) {
            largest = rec->m_XPMultiplier;
            poses.largestID = rec->m_ID;
        }
        if (poses.smallestID < 0 || rec->m_XPMultiplier < smallest) {
            smallest = rec->m_XPMultiplier;
            poses.smallestID = rec->m_ID;
        }
    }
    return poses;
}
