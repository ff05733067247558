// The spell book: what the player has learned, in a spell list and an
// ability list of 1024 slots each (the server keeps each spell's position)
// and the pet's list; the known-spell bits, the language, unlock, skinning,
// stuck and duel spells and the shapeshift forms other modules ask for.

#include <algorithm>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "gameui/chat/Chat.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace actions;

namespace {

constexpr uint32_t CMSG_SET_SPELL_POSITION = 0x12B;
constexpr uint32_t CMSG_PET_ACTION = 0x173;
constexpr uint32_t kLearnTutorial = 14;
constexpr uint32_t kListCount = 3;

struct BOOKSTATE {
    int32_t m_knowsPetSpells = 0;
    int32_t m_knowsSpells = 0;  // entries of the spell list
    UI_SPELL_TYPE m_selectedType = UI_SPELL_TYPE_SPELL;
    std::vector<int32_t> m_shapeshiftForms;  // in learning order
    std::vector<int32_t> m_unlockSpells;
    std::vector<int32_t> m_languageSpells;  // by language id
    int32_t m_skinningSpell = 0;
    int32_t m_stuckSpell = 0;
    int32_t m_duelSpell = 0;
    int32_t m_petSpells[MAXIMUM_LEARNED_SPELLS] = {};
    int32_t m_knownAbilities[MAXIMUM_LEARNED_SPELLS] = {};
    int32_t m_knownSpells[MAXIMUM_LEARNED_SPELLS] = {};
    std::vector<uint32_t> m_knownSpellBits;  // one bit per spell id
    uint32_t bitCount = 0;
    int32_t m_selectedSlot = -1;
};
BOOKSTATE s_book;

int32_t* ListOf(UI_SPELL_TYPE type) {
    switch (type) {
        case UI_SPELL_TYPE_SPELL: return s_book.m_knownSpells;
        case UI_SPELL_TYPE_ABILITY: return s_book.m_knownAbilities;
        case UI_SPELL_TYPE_PET: return s_book.m_petSpells;
        default: return nullptr;
    }
}

bool IsAbility(const SpellRec* rec) { return (rec->m_Attributes & SPELLATTR_ABILITY) != 0; }

bool InBits(int32_t spell) { return spell > 0 && uint32_t(spell) < s_book.bitCount; }

void RemoveLast(std::vector<int32_t>& list, int32_t spell, bool* removed) {
    auto last = std::find(list.rbegin(), list.rend(), spell);
    if (last != list.rend()) {
        list.erase(std::next(last).base());
        *removed = true;
    }
}

/// A form spell has a shapeshift aura or says so in its flags, unless its
/// flags keep it off the stance bar.
bool IsFormSpell(const SpellRec* rec) {
    if (rec->m_AttributesExB & 0x2u) {
        return false;
    }
    if (rec->m_AttributesExB & 0x10u) {
        return true;
    }
    return std::find(rec->m_EffectAura, rec->m_EffectAura + 3, AURA_SHAPESHIFT) != rec->m_EffectAura + 3;
}

/// The first slot (the spell list before the ability list at each slot)
/// that holds the spell; false when none does.
bool FindInBook(int32_t spell, uint32_t* slot, UI_SPELL_TYPE* type) {
    for (uint32_t i = 0; i < MAXIMUM_LEARNED_SPELLS; ++i) {
        for (UI_SPELL_TYPE t : {UI_SPELL_TYPE_SPELL, UI_SPELL_TYPE_ABILITY}) {
            if (ListOf(UI_SPELL_TYPE(t))[i] == spell) {
                *slot = i;
                *type = t;
                return true;
            }
        }
    }
    return false;
}

int32_t BookPosition(uint32_t slot, UI_SPELL_TYPE type) {
    return type == UI_SPELL_TYPE_ABILITY ? -int32_t(slot + 1) : int32_t(slot + 1);
}

void PlayBookSound(UI_SPELL_TYPE type, bool pickup) {
    if (type == UI_SPELL_TYPE_ABILITY) {
        PlayInterfaceSound(pickup ? "igAbilityIconPickup" : "igAbilityIconDrop");
    } else {
        PlayInterfaceSound(pickup ? "igSpellBookSpellIconPickup" : "igSpellBookSpellIconDrop");
    }
}

int32_t CursorSpellHeld(UICURSORTYPE* kind) {
    const CURSORCONTENTS& c = CursorContents();
    *kind = c.type;
    return c.type == UICURSOR_SPELL || c.type == UICURSOR_PETSPELL ? c.spell : 0;
}

}  // namespace

// ---- life ------------------------------------------------------------------

void CGSpellBook::InitializeGame() {
    const int32_t maxSpell = g_spellDB.GetMaxID();
    s_book.bitCount = maxSpell >= 0 ? uint32_t(maxSpell) + 1 : 0;
    s_book.m_knownSpellBits.assign((s_book.bitCount + 31) / 32, 0);
    const int32_t maxLanguage = g_languagesDB.GetMaxID();
    s_book.m_languageSpells.assign(maxLanguage >= 0 ? uint32_t(maxLanguage) + 1 : 0, 0);
    ClearSpells();
    ClearPetSpells();
}

void CGSpellBook::ShutdownGame() {
    s_book.m_knownSpellBits = std::vector<uint32_t>();
    s_book.bitCount = 0;
    s_book.m_languageSpells = std::vector<int32_t>();
}

void CGSpellBook::ClearSpells() {
    std::fill(s_book.m_knownSpellBits.begin(), s_book.m_knownSpellBits.end(), 0u);
    std::fill(std::begin(s_book.m_knownSpells), std::end(s_book.m_knownSpells), 0);
    std::fill(std::begin(s_book.m_knownAbilities), std::end(s_book.m_knownAbilities), 0);
    s_book.m_duelSpell = 0;
    s_book.m_stuckSpell = 0;
    s_book.m_skinningSpell = 0;
    std::fill(s_book.m_languageSpells.begin(), s_book.m_languageSpells.end(), 0);
    s_book.m_unlockSpells = std::vector<int32_t>();
    s_book.m_shapeshiftForms = std::vector<int32_t>();
    s_book.m_selectedSlot = -1;
    s_book.m_selectedType = UI_SPELL_TYPE_SPELL;
    s_book.m_knowsSpells = 0;
}

// ---- learning and forgetting -----------------------------------------------

/// Learns a spell: its bit and special roles, its form-bar entry, the
/// announcement, and a book slot (the server's position when free, else
/// the first free one, which the server is then told).
void CGSpellBook::AddKnownSpell(int32_t spell, int32_t position, int announce, int32_t replaced) {
    const SpellRec* rec = SpellOf(spell);
    if (rec == nullptr || !InBits(spell)) {
        return;
    }
    s_book.m_knownSpellBits[uint32_t(spell) / 32] |= 1u << (uint32_t(spell) % 32);
    switch (rec->m_Effect[0]) {
        case EFFECT_DUEL: s_book.m_duelSpell = spell; break;
        case EFFECT_STUCK: s_book.m_stuckSpell = spell; break;
        case EFFECT_SKINNING: s_book.m_skinningSpell = spell; break;
        case EFFECT_LANGUAGE: {
            const int32_t language = rec->m_EffectMiscValue[0];
            if (language >= 0 && uint32_t(language) < s_book.m_languageSpells.size()) {
                s_book.m_languageSpells[uint32_t(language)] = spell;
                CGChat::UpdateLanguages();
            }
            break;
        }
        case EFFECT_UNLOCK: s_book.m_unlockSpells.push_back(spell); break;
        default: break;
    }
    if (IsFormSpell(rec)) {
        std::vector<int32_t>& forms = s_book.m_shapeshiftForms;
        if (replaced != 0) {
            auto entry = std::find(forms.begin(), forms.end(), replaced);
            if (entry != forms.end()) {
                *entry = spell;
                Signal(EVENT_UPDATE_SHAPESHIFT_FORMS);
            }
        } else {
            if (std::find(forms.begin(), forms.end(), spell) == forms.end()) {
                forms.push_back(spell);
            }
            Signal(EVENT_UPDATE_SHAPESHIFT_FORMS);
        }
    }
    if (rec->m_Attributes & SPELLATTR_HIDDEN) {
        return;
    }
    if (rec->m_Attributes & SPELLATTR_RECIPE) {
        if (announce != 0) {
            CGGameUI::DisplayError(gameerror::ERR_LEARN_RECIPE_S, rec->m_Name.Get());
        }
        return;
    }
    const bool ability = IsAbility(rec);
    if (announce != 0) {
        GameUITriggerTutorial(kLearnTutorial);
        CGGameUI::DisplayError(ability ? gameerror::ERR_LEARN_ABILITY_S : gameerror::ERR_LEARN_SPELL_S,
                               rec->m_Name.Get());
    }
    if (rec->m_CastUIType >= 1) {
        return;
    }
    const UI_SPELL_TYPE type = ability ? UI_SPELL_TYPE_ABILITY : UI_SPELL_TYPE_SPELL;
    int32_t* list = ListOf(type);
    const int64_t wanted = position < 0 ? -int64_t(position) : int64_t(position);
    uint32_t slot = 0;
    bool searched = false;
    if (wanted >= 1 && wanted <= int64_t(MAXIMUM_LEARNED_SPELLS) && list[wanted - 1] <= 0) {
        slot = uint32_t(wanted - 1);
    } else {
        // Slot 0 of the ability list is kept for the melee attack.
        slot = ability && !IsAttackSpell(rec) ? 1 : 0;
        while (slot < MAXIMUM_LEARNED_SPELLS && list[slot] > 0) {
            ++slot;
        }
        if (slot >= MAXIMUM_LEARNED_SPELLS) {
            return;
        }
        searched = true;
    }
    list[slot] = spell;
    if (type == UI_SPELL_TYPE_SPELL) {
        ++s_book.m_knowsSpells;
    }
    if (announce != 0) {
        Signal(EVENT_SPELLS_CHANGED);
    }
    if (searched) {
        SendSpellSlot(slot, type);
    }
}

/// Forgets a spell: its bit, its first book slot, its language, unlock and
/// (unless kept) form-bar entries. An id outside the spell bits names no
/// spell the book could hold and is ignored.
void CGSpellBook::DelKnownSpell(int32_t spell, int keepForm) {
    if (!InBits(spell)) {
        return;
    }
    s_book.m_knownSpellBits[uint32_t(spell) / 32] &= ~(1u << (uint32_t(spell) % 32));
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    const bool cleared = FindInBook(spell, &slot, &type);
    if (cleared) {
        ListOf(UI_SPELL_TYPE(type))[slot] = 0;
        if (type == UI_SPELL_TYPE_SPELL) {
            --s_book.m_knowsSpells;
        }
    }
    for (int32_t& language : s_book.m_languageSpells) {
        if (language == spell) {
            language = 0;
        }
    }
    bool removed = false;
    RemoveLast(s_book.m_unlockSpells, spell, &removed);
    if (keepForm == 0) {
        removed = false;
        RemoveLast(s_book.m_shapeshiftForms, spell, &removed);
        if (removed) {
            Signal(EVENT_UPDATE_SHAPESHIFT_FORMS);
        }
    }
    if (cleared) {
        Signal(EVENT_SPELLS_CHANGED);
    }
}

/// A new rank takes the old rank's slot and form-bar entry.
void CGSpellBook::ReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    const bool found = FindInBook(oldSpell, &slot, &type);
    const int32_t position = found ? BookPosition(slot, type) : 0;
    DelKnownSpell(oldSpell, 1);
    AddKnownSpell(newSpell, position, 1, oldSpell);
    if (found) {
        SendSpellSlot(slot, type);
    }
}

void CGSpellBook::ClearPetSpells() {
    std::fill(std::begin(s_book.m_petSpells), std::end(s_book.m_petSpells), 0);
    s_book.m_knowsPetSpells = 0;
}

void CGSpellBook::AddPetSpell(int32_t spell) {
    s_book.m_knowsPetSpells = 1;
    const SpellRec* rec = SpellOf(spell);
    if (rec == nullptr || (rec->m_Attributes & SPELLATTR_HIDDEN)) {
        return;
    }
    int32_t* list = s_book.m_petSpells;
    for (uint32_t slot = 0; slot < MAXIMUM_LEARNED_SPELLS; ++slot) {
        if (list[slot] <= 0) {
            list[slot] = spell;
            return;
        }
    }
}

void CGSpellBook::SetKnowsPetSpells(int knows) { s_book.m_knowsPetSpells = knows != 0 ? 1 : 0; }

// ---- events ----------------------------------------------------------------

/// The slot of the spell being cast, or else targeted; a spell the book
/// does not hold keeps the previous selection.
void CGSpellBook::UpdateSelection() {
    int32_t spell = Spell_C_GetModalSpell();
    if (spell == 0) {
        spell = Spell_C_GetTargettingSpell();
    }
    if (spell <= 0) {
        s_book.m_selectedSlot = -1;
    } else {
        bool found = false;
        for (uint32_t slot = 0; slot < MAXIMUM_LEARNED_SPELLS && !found; ++slot) {
            for (uint32_t t = 0; t < kListCount && !found; ++t) {
                if (ListOf(UI_SPELL_TYPE(t))[slot] == spell) {
                    s_book.m_selectedSlot = int32_t(slot);
                    s_book.m_selectedType = UI_SPELL_TYPE(t);
                    found = true;
                }
            }
        }
    }
    Signal(EVENT_CURRENT_SPELL_CAST_CHANGED);
}

void CGSpellBook::UpdateCooldowns() { Signal(EVENT_SPELL_UPDATE_COOLDOWN); }
void CGSpellBook::UpdateUsable() { Signal(EVENT_SPELL_UPDATE_USABLE); }
void CGSpellBook::UpdateSpells() { Signal(EVENT_SPELLS_CHANGED); }

// ---- book slots ------------------------------------------------------------

int32_t CGSpellBook::GetSpell(uint32_t slot, UI_SPELL_TYPE type) {
    const int32_t* list = ListOf(type);
    return list != nullptr && slot < MAXIMUM_LEARNED_SPELLS && list[slot] > 0 ? list[slot] : 0;
}

/// The position of a spell or ability goes to the server; a pet's does not.
void CGSpellBook::SendSpellSlot(uint32_t slot, UI_SPELL_TYPE type) {
    const int32_t spell = GetSpell(slot, type);
    if (type == UI_SPELL_TYPE_PET || spell == 0) {
        return;
    }
    CDataStore msg;
    msg.Put(CMSG_SET_SPELL_POSITION);
    msg.Put(spell);
    msg.Put(BookPosition(slot, type));
    msg.Finalize();
    ClientServices_Send(&msg);
}

int CGSpellBook::IsToggledSpell(uint32_t slot, UI_SPELL_TYPE type) {
    const int32_t spell = GetSpell(slot, type);
    return spell != 0 && ActionsAuraToggled(spell) ? 1 : 0;
}

int CGSpellBook::IsSelectedSlot(uint32_t slot, UI_SPELL_TYPE type) {
    if (slot >= MAXIMUM_LEARNED_SPELLS || type >= kListCount) {
        return 0;
    }
    if (int32_t(slot) == s_book.m_selectedSlot && type == s_book.m_selectedType) {
        return 1;
    }
    const int32_t spell = GetSpell(slot, type);
    const SpellRec* rec = SpellOf(spell);
    if (rec == nullptr) {
        return 0;
    }
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && TradeSkillIsOpen(player, rec)) {
        return 1;
    }
    const int32_t form = ActionsSpellForm(spell);
    return form != 0 && form == ActionsPlayerForm() ? 1 : 0;
}

/// Drops the held spell here (moving or swapping it within its own list)
/// or picks this slot's spell up; the cursor is emptied either way.
void CGSpellBook::PickupSpell(uint32_t slot, UI_SPELL_TYPE type) {
    int32_t* list = ListOf(type);
    if (list == nullptr || slot >= MAXIMUM_LEARNED_SPELLS) {
        return;
    }
    const int32_t here = GetSpell(slot, type);
    UICURSORTYPE kind = UICURSOR_NONE;
    const int32_t held = CursorSpellHeld(&kind);
    CursorClear(1);
    if (here != 0 && here == held) {
        PlayBookSound(type, false);
        return;
    }
    if (held > 0) {
        const SpellRec* rec = SpellOf(held);
        const bool belongs =
            rec != nullptr &&
            (type == UI_SPELL_TYPE_PET ? kind == UICURSOR_PETSPELL
                                       : kind == UICURSOR_SPELL && (type == UI_SPELL_TYPE_ABILITY) == IsAbility(rec));
        if (!belongs) {
            return;
        }
        uint32_t from = 0;
        while (from < MAXIMUM_LEARNED_SPELLS && list[from] != held) {
            ++from;
        }
        if (from >= MAXIMUM_LEARNED_SPELLS) {
            return;
        }
        list[from] = here;
        SendSpellSlot(from, type);
        Signal(EVENT_SPELLS_CHANGED);
        list[slot] = held;
        SendSpellSlot(slot, type);
        Signal(EVENT_SPELLS_CHANGED);
        PlayBookSound(type, false);
        return;
    }
    if (held == 0 && here != 0) {
        CursorSetSpell(here, type == UI_SPELL_TYPE_PET ? 1 : 0);
        PlayBookSound(type, true);
    }
}

/// Casts the slot's spell, or leaves its toggled aura, its targeting or
/// its form; a pet's spell goes to the pet as a pet action.
void CGSpellBook::CastSpell(uint32_t slot, UI_SPELL_TYPE type) {
    if (slot >= MAXIMUM_LEARNED_SPELLS || type >= kListCount || !ActionsInHardwareEvent()) {
        return;
    }
    UICURSORTYPE kind = UICURSOR_NONE;
    if (CursorSpellHeld(&kind) != 0) {
        PickupSpell(slot, type);
        return;
    }
    if (!CGGameUI::HasControl()) {
        return;
    }
    CursorClear(1);
    const int32_t spell = GetSpell(slot, type);
    if (spell == 0) {
        return;
    }
    if (IsToggledSpell(slot, type)) {
        Spell_C_CancelAura(spell);
        return;
    }
    if (spell == Spell_C_GetTargettingSpell()) {
        Spell_C_StopTargeting();
        return;
    }
    const int32_t form = ActionsSpellForm(spell);
    if (form != 0 && form == ActionsPlayerForm()) {
        if (const SpellShapeshiftFormRec* rec = g_spellShapeshiftFormDB.GetRecord(form)) {
            if ((rec->m_Flags & 0x2u) == 0) {
                Spell_C_CancelAura(spell);
            }
            return;
        }
    }
    if (type == UI_SPELL_TYPE_PET) {
        CDataStore msg;
        msg.Put(CMSG_PET_ACTION);
        msg.Put(ActionsPetGuid());
        msg.Put((uint32_t(spell) & 0xFFFFu) | 0x01000000u);
        msg.Put(CGGameUI::GetLockedTarget());
        msg.Finalize();
        ClientServices_Send(&msg);
        return;
    }
    Spell_C_CastSpell(spell, nullptr, 0);
}

/// The first spell (the spell list before the ability list at each slot)
/// whose name begins with the name and, when a rank is given, whose rank
/// text begins with it; both ignoring case.
int32_t CGSpellBook::FindSpellByName(const char* name, const char* rank) {
    if (name == nullptr || name[0] == 0) {
        return 0;
    }
    const uint32_t nameLength = QStrLen(name);
    const uint32_t rankLength = rank != nullptr ? QStrLen(rank) : 0;
    for (uint32_t slot = 0; slot < MAXIMUM_LEARNED_SPELLS; ++slot) {
        for (UI_SPELL_TYPE type : {UI_SPELL_TYPE_SPELL, UI_SPELL_TYPE_ABILITY}) {
            const SpellRec* rec = SpellOf(GetSpell(slot, type));
            if (rec == nullptr || QStrCmpI(rec->m_Name.Get(), name, nameLength) != 0) {
                continue;
            }
            if (rankLength == 0 || QStrCmpI(rec->m_NameSubtext.Get(), rank, rankLength) == 0) {
                return rec->m_ID;
            }
        }
    }
    return 0;
}

// ---- lookups ---------------------------------------------------------------

bool CGSpellBook::IsKnown(int32_t spell) {
    return InBits(spell) && (s_book.m_knownSpellBits[uint32_t(spell) / 32] & (1u << (uint32_t(spell) % 32))) != 0;
}

/// The words' bytes in memory order are the bits' bytes on our little-endian
/// targets.
const uint8_t* CGSpellBook::KnownSpellBits(uint32_t* bitCount) {
    *bitCount = s_book.m_knownSpellBits.empty() ? 0 : s_book.bitCount;
    return s_book.m_knownSpellBits.empty() ? nullptr : reinterpret_cast<const uint8_t*>(s_book.m_knownSpellBits.data());
}

const int32_t* CGSpellBook::PetSpells() { return s_book.m_petSpells; }

int32_t CGSpellBook::NumKnownSpells() { return s_book.m_knowsSpells; }
bool CGSpellBook::KnowsPetSpells() { return s_book.m_knowsPetSpells != 0; }
int32_t CGSpellBook::SkinningSpell() { return s_book.m_skinningSpell; }
int32_t CGSpellBook::StuckSpell() { return s_book.m_stuckSpell; }
int32_t CGSpellBook::DuelSpell() { return s_book.m_duelSpell; }

const int32_t* CGSpellBook::ShapeshiftForms(uint32_t* count) {
    *count = uint32_t(s_book.m_shapeshiftForms.size());
    return s_book.m_shapeshiftForms.data();
}

const int32_t* CGSpellBook::UnlockSpells(uint32_t* count) {
    *count = uint32_t(s_book.m_unlockSpells.size());
    return s_book.m_unlockSpells.data();
}

const int32_t* CGSpellBook::LanguageSpells(uint32_t* count) {
    *count = uint32_t(s_book.m_languageSpells.size());
    return s_book.m_languageSpells.data();
}

// ---- shapeshift forms ------------------------------------------------------

/// Leaves the form the spell makes (unless the form keeps the player in
/// it) or its toggled aura; else casts the spell.
void CGSpellBook::CastShapeshiftForm(uint32_t index) {
    if (index >= s_book.m_shapeshiftForms.size() || !ActionsInHardwareEvent()) {
        return;
    }
    const int32_t spell = s_book.m_shapeshiftForms[index];
    const SpellRec* rec = SpellOf(spell);
    if (ActivePlayer() == nullptr || rec == nullptr) {
        return;
    }
    const int32_t form = ActionsSpellForm(spell);
    if (form != 0) {
        const SpellShapeshiftFormRec* formRec = g_spellShapeshiftFormDB.GetRecord(form);
        if (form == ActionsPlayerForm() && formRec != nullptr) {
            if ((formRec->m_Flags & 0x2u) == 0) {
                Spell_C_CancelAura(spell);
            }
            return;
        }
    } else if (rec->m_ActiveIconID != 0 && ActionsAuraToggled(spell)) {
        Spell_C_CancelAura(spell);
        return;
    }
    Spell_C_CastSpell(spell, nullptr, 0);
}
