/*
 * Decides whether a skill ability row applies to a character by testing its race mask and its
 * class mask; both must admit.
 */
#include "db/DBSkill.h"

#include "db/DBClient.h"
#include "db/DBFaction.h"

bool SkillAbilityAdmits(const SkillLineAbilityRec& ability, int32_t race, int32_t playerClass) {
    // Inverting turns a list of allowed races into a list of excluded ones: 0x1 becomes
    // 0xFFFFFFFE.
    const uint32_t raceMask = ability.m_ExcludeRace ? ~ability.m_RaceMask : ability.m_RaceMask;
    const uint32_t classMask = ability.m_ExcludeClass ? ~ability.m_ClassMask : ability.m_ClassMask;
    return ClientDBMaskAdmits(raceMask, race) && ClientDBMaskAdmits(classMask, playerClass);
}
