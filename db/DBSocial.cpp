#include "db/DBSocial.h"

#include <cmath>

#include "base/Quarn.h"
#include "db/DBClient.h"

// Returns the personality row, or row 1 when it has none.
const PetPersonalityRec* PetPersonalityOrDefault(int32_t personality) {
    const PetPersonalityRec* rec = g_petPersonalityDB.GetRecord(personality);
    return rec ? rec : g_petPersonalityDB.GetRecord(1);
}

// Level 0 below the first threshold, 1 below the second, 2 below the third, else 3.
bool PetGetHappiness(int32_t personality, int32_t happiness, PetHappiness* out) {
    const PetPersonalityRec* rec = PetPersonalityOrDefault(personality);
    if (rec == nullptr) {
        return false;
    }
    int32_t level = 3;
    for (int32_t i = 0; i < 3; ++i) {
        if (happiness < rec->m_HappinessThreshold[i]) {
            level = i;
            break;
        }
    }
    out->level = level;
    if (level == 0) {
        out->percent = 100.0f;
        out->factor = 0.0f;
    } else {
        out->percent = rec->m_HappinessScale[level - 1] * 100.0f;
        out->factor = rec->m_HappinessFactor[level - 1];
    }
    return true;
}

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

// Returns the name of a quest-log heading, or null without its row.
const char* QuestHeadingName(int32_t heading) {
    if (heading == 0) {
        return "Missing header! (quest designers)";
    }
    if (heading < 0) {
        // -INT32_MIN does not exist; such a heading names no row.
        const QuestSortRec* rec = heading == INT32_MIN ? nullptr : g_questSortDB.GetRecord(-heading);
        return rec ? rec->m_SortName.Get() : nullptr;
    }
    const AreaTableRec* area = g_areaTableDB.GetRecord(heading);
    return area ? area->m_AreaName.Get() : nullptr;
}
