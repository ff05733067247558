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
