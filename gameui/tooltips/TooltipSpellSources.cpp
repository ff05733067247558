// What the spell tooltip's script methods read of the player: the spell
// book, the buff bar, the talent panel and the craft window, each asked of
// the module that keeps it.

#include "db/ClientDB.h"
#include "gameui/actions/Actions.h"
#include "gameui/tooltips/TooltipSpellInternal.h"
#include "gameui/panels/character/CharacterSeam.h"
#include "gameui/panels/skills/SkillSeam.h"

namespace spelltip {

int32_t BookSpell(uint32_t index, SPELLBOOK book) {
    const UI_SPELL_TYPE type = book == SPELLBOOK_PET       ? UI_SPELL_TYPE_PET
                               : book == SPELLBOOK_ABILITY ? UI_SPELL_TYPE_ABILITY
                                                           : UI_SPELL_TYPE_SPELL;
    return CGSpellBook::GetSpell(index, type);
}

bool BuffByIndex(uint32_t index, BUFFENTRY* entry) {
    const CGBuffDesc* buff = index < NUM_BUFF_ENTRIES ? CGBuffBar::GetBuffByIndex(int32_t(index)) : nullptr;
    if (buff == nullptr || buff->m_auraIndex < 0 || buff->m_spellID <= 0) {
        return false;
    }
    entry->spell = buff->m_spellID;
    entry->casterLevel = buff->m_level;
    entry->count = buff->m_applications;
    entry->effectMask = buff->m_auraFlags;
    entry->timeKnown = buff->m_untilCancelled == 0;
    entry->timeLeft = int32_t(CGBuffBar::GetBuffTimeLeftByIndex(int32_t(index)));
    return true;
}

const TalentRec* TalentAt(uint32_t tab, uint32_t index) { return CharacterTalentAt(tab, index); }

uint32_t TalentPointsSpent(int32_t tabId) { return CharacterTalentPointsSpent(tabId); }

int32_t CraftSpell(uint32_t index) { return SkillsCraftSpell(index); }

}  // namespace spelltip
