#ifndef TESTS_OBJECTS_ABILITYROWS_H
#define TESTS_OBJECTS_ABILITYROWS_H

// The spell table's ability rows as the spells module hands them to the
// units, for tests below the spells: the first row of the spell that admits
// the race and class (of the skill line and the spell, for a pet) in the
// fixture's table, by the tables' own rule. Every
// question is kept, so a test sees the race and class it was asked for.

#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "objects/Objects.h"

namespace abilityrows {

inline std::vector<std::string>& Asked() {
    static std::vector<std::string> s_asked;
    return s_asked;
}

inline const SkillLineAbilityRec* Ability(uint32_t race, uint32_t classId, uint32_t spell) {
    Asked().push_back("ability " + std::to_string(race) + " " + std::to_string(classId) + " " + std::to_string(spell));
    for (int32_t i = 0; i < g_skillLineAbilityDB.GetNumRecords(); ++i) {
        const SkillLineAbilityRec* row = g_skillLineAbilityDB.GetRecordByIndex(i);
        if (uint32_t(row->m_Spell) == spell && SkillAbilityAdmits(*row, int32_t(race), int32_t(classId))) {
            return row;
        }
    }
    return nullptr;
}

inline const SkillLineAbilityRec* PetAbility(int32_t skillLine, uint32_t spell) {
    Asked().push_back("pet " + std::to_string(skillLine) + " " + std::to_string(spell));
    for (int32_t i = 0; i < g_skillLineAbilityDB.GetNumRecords(); ++i) {
        const SkillLineAbilityRec* row = g_skillLineAbilityDB.GetRecordByIndex(i);
        if (row->m_SkillLine == skillLine && uint32_t(row->m_Spell) == spell) {
            return row;
        }
    }
    return nullptr;
}

// Adds the two entries to a table the test fills.
inline UNITSPELLIMPORTS& With(UNITSPELLIMPORTS& imports) {
    imports.ability = Ability;
    imports.petAbility = PetAbility;
    Asked().clear();
    return imports;
}

// Sets a table of only the two entries.
inline void Set() {
    UNITSPELLIMPORTS imports;
    UnitSpellSetImports(&With(imports));
}

}  // namespace abilityrows

#endif
