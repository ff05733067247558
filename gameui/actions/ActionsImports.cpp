// The entries of the objects' and the spells' imports that the action
// bar, the spell book and the buff bar answer. Each entry that other
// modules share (the refreshes) hands on what it does not answer to the
// entry it replaced.

#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"

namespace {

void (*s_nextRefresh)(uint32_t what, int32_t arg) = nullptr;
void (*s_nextItemPanel)(uint32_t panel, uint64_t guid, int32_t entry) = nullptr;
void (*s_nextSpellRefresh)(uint32_t what) = nullptr;

void Refresh(uint32_t what, int32_t arg) {
    switch (what) {
        case GAMEUIREFRESH_SPELLBOOK: CGSpellBook::UpdateSpells(); break;
        case GAMEUIREFRESH_SPELLBOOK_SELECTION: CGSpellBook::UpdateSelection(); break;
        case GAMEUIREFRESH_ACTIONBAR_SELECTION: CGActionBar::UpdateSelection(); break;
        case GAMEUIREFRESH_ACTIONBAR_BONUS: CGActionBar::UpdateBonusBar(); break;
        default:
            if (s_nextRefresh != nullptr) {
                s_nextRefresh(what, arg);
            }
            break;
    }
}

void RefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (panel == ITEMPANEL_ACTIONBAR_ITEM) {
        CGActionBar::UpdateItem(entry);
    } else if (s_nextItemPanel != nullptr) {
        s_nextItemPanel(panel, guid, entry);
    }
}

void SpellRefresh(uint32_t what) {
    if (what & SPELLREFRESH_COOLDOWNS) {
        CGActionBar::UpdateCooldowns();
        CGSpellBook::UpdateCooldowns();
    }
    if (what & SPELLREFRESH_USABLE) {
        CGActionBar::UpdateUsable();
        CGSpellBook::UpdateUsable();
    }
    if (s_nextSpellRefresh != nullptr) {
        s_nextSpellRefresh(what);
    }
}

}  // namespace

/// The spell book's, the action bar's and the buff bar's entries.
void ActionsFillImports(GAMEUIIMPORTS& imports) {
    imports.spellBookAddKnownSpell = [](int32_t spell, int32_t position, int announce) {
        CGSpellBook::AddKnownSpell(spell, position, announce, 0);
    };
    imports.spellBookDelKnownSpell = [](int32_t spell) { CGSpellBook::DelKnownSpell(spell, 0); };
    imports.spellBookReplaceSpell = CGSpellBook::ReplaceSpell;
    imports.spellBookClearSpells = CGSpellBook::ClearSpells;
    imports.spellBookClearPetSpells = CGSpellBook::ClearPetSpells;
    imports.spellBookAddPetSpell = CGSpellBook::AddPetSpell;
    imports.spellBookSetKnowsPetSpells = CGSpellBook::SetKnowsPetSpells;
    imports.actionBarSetAction = [](uint32_t slot, uint32_t value) { CGActionBar::SetAction(slot, value, 0); };
    imports.actionBarReplaceSpell = CGActionBar::ReplaceSpell;
    imports.actionBarRemoveSpell = CGActionBar::RemoveSpell;
    imports.updateBuffDuration = [](uint32_t slot, int32_t duration) {
        CGBuffBar::UpdateDuration(slot, duration > 0 ? uint32_t(duration) : 0u);
    };
    imports.unlockSpells = CGSpellBook::UnlockSpells;
    imports.languageSpells = CGSpellBook::LanguageSpells;
    s_nextRefresh = imports.refresh != Refresh ? imports.refresh : s_nextRefresh;
    imports.refresh = Refresh;
    s_nextItemPanel = imports.refreshItemPanel != RefreshItemPanel ? imports.refreshItemPanel : s_nextItemPanel;
    imports.refreshItemPanel = RefreshItemPanel;
}

/// The refreshes of the bars and the book, and the pet they cast for.
void ActionsFillSpellImports(SPELLUIIMPORTS& imports) {
    s_nextSpellRefresh = imports.refresh != SpellRefresh ? imports.refresh : s_nextSpellRefresh;
    imports.refresh = SpellRefresh;
    if (imports.petGuid == nullptr) {
        imports.petGuid = ActionsPetGuid;
    }
}
