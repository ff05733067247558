#include "db/DBSkill.h"

#include "db/DBClient.h"
#include "db/DBFaction.h"

const SkillRaceClassInfoRec* SkillLookupRaceClassInfo(int32_t race, int32_t playerClass, int32_t skillLine) {
    for (int32_t r = 0; r < g_skillRaceClassInfoDB.GetNumRecords(); ++r) {
        const SkillRaceClassInfoRec* rec = g_skillRaceClassInfoDB.GetRecordByIndex(r);
        if (rec->m_SkillID == skillLine && ClientDBMaskAdmits(rec->m_RaceMask, race) &&
            ClientDBMaskAdmits(rec->m_ClassMask, playerClass)) {
            return rec;
        }
    }
    return nullptr;
}

bool SkillAbilityAdmits(const SkillLineAbilityRec& ability, int32_t race, int32_t playerClass) {
    const uint32_t raceMask = ability.m_ExcludeRace ? ~ability.m_RaceMask : ability.m_RaceMask;
    const uint32_t classMask = ability.m_ExcludeClass ? ~ability.m_ClassMask : ability.m_ClassMask;
    return ClientDBMaskAdmits(raceMask, race) && ClientDBMaskAdmits(classMask, playerClass);
}

// The cost column index comes from data: only 0, 1 and 2 name a column.
int32_t SkillRankCost(const SkillLineRec& line, const SkillRaceClassInfoRec& info, int32_t rank) {
    if (line.m_SkillCostsID == 0 || rank < 1 || info.m_SkillCostIndex < 0 || info.m_SkillCostIndex > 2) {
        return 0;
    }
    int32_t seen = 0;
    for (int32_t r = 0; r < g_skillCostsDataDB.GetNumRecords(); ++r) {
        const SkillCostsDataRec* rec = g_skillCostsDataDB.GetRecordByIndex(r);
        if (rec->m_SkillCostsID != line.m_SkillCostsID) {
            if (seen > 0) {
                break;
            }
            continue;
        }
        if (++seen == rank) {
            return rec->m_Cost[info.m_SkillCostIndex];
        }
    }
    return 0;
}

int32_t SkillStepCost(const SkillRaceClassInfoRec& info, int32_t step) {
    if (info.m_SkillTierID == 0 || step < 0 || step >= 16) {
        return 0;
    }
    const SkillTiersRec* tier = g_skillTiersDB.GetRecord(info.m_SkillTierID);
    return tier ? tier->m_Cost[step] : 0;
}

namespace {

const SkillLineAbilityRec* AbilityOfSpell(int32_t spellID) {
    for (int32_t r = 0; r < g_skillLineAbilityDB.GetNumRecords(); ++r) {
        const SkillLineAbilityRec* rec = g_skillLineAbilityDB.GetRecordByIndex(r);
        if (rec->m_Spell == spellID) {
            return rec;
        }
    }
    return nullptr;
}

}  // namespace

// Follows m_SupercededBySpell; a chain that comes back on itself ends after
// as many steps as there are ability rows.
bool SkillIsSpellSuperseded(int32_t spellID, SkillKnowsSpell knows, void* param) {
    const SkillLineAbilityRec* rec = AbilityOfSpell(spellID);
    for (int32_t steps = 0; rec != nullptr && steps <= g_skillLineAbilityDB.GetNumRecords(); ++steps) {
        const int32_t next = rec->m_SupercededBySpell;
        if (next == 0 || next == spellID) {
            return false;
        }
        if (knows(next, param)) {
            return true;
        }
        rec = AbilityOfSpell(next);
    }
    return false;
}
