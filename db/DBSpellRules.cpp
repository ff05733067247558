#include "db/DBSpellRules.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

// Display divisor of a power type: 10 rage, 1000 happiness, else 1.
uint32_t Spell_C_GetPowerDisplayMod(int32_t powerType) { return powerType == 1 ? 10u : powerType == 4 ? 1000u : 1u; }

// The form rules: may the spell be cast in form `form` (0 none)?
SPELLFORMRESULT SpellCheckForm(const SpellRec& spell, int32_t form) {
    const SpellShapeshiftFormRec* rec = form != 0 ? g_spellShapeshiftFormDB.GetRecord(form) : nullptr;
    const bool trueForm = form != 0 && !(rec != nullptr && (rec->m_Flags & 0x1));
    const bool listed = form > 0 && (spell.m_ShapeshiftMask & QBit32(static_cast<uint32_t>(form - 1)));
    if (spell.m_ShapeshiftMask != 0 && !listed) {
        if (!((spell.m_AttributesExB & 0x80000) && !trueForm)) {
            return SPELLFORM_ONLY_SHAPESHIFT;
        }
        return SPELLFORM_OK;
    }
    if (trueForm && !listed && (spell.m_Attributes & 0x10000)) {
        return SPELLFORM_NOT_SHAPESHIFT;
    }
    return SPELLFORM_OK;
}

// Walks the rows from the last to the first, so the earliest row of a
// subclass is the one kept.
void SpellBuildWeaponSkillTable(uint32_t numWeaponSubclasses, std::vector<const SpellRec*>* table) {
    table->assign(numWeaponSubclasses, nullptr);
    for (int32_t r = g_spellDB.GetNumRecords() - 1; r >= 0; --r) {
        const SpellRec* spell = g_spellDB.GetRecordByIndex(r);
        const uint32_t mask = spell->m_EquippedItemSubclassMask;
        if ((spell->m_Attributes & 0x40) == 0 || spell->m_EquippedItemClass != 2 || mask == 0 ||
            (mask & (mask - 1)) != 0) {
            continue;
        }
        const uint32_t subclass = static_cast<uint32_t>(__builtin_ctz(mask));
        if (subclass < numWeaponSubclasses) {
            (*table)[subclass] = spell;
        }
    }
}
