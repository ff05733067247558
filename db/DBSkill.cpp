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
