// The spell book's script functions (the book's slots, the shapeshift
// forms, casting by name) and the spell targeting functions of the spell
// code's table.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace actions;

namespace {

// Gives Lua scripts the spell book, the shapeshift forms, casting by name and spell targeting. The
// handlers keep no state of their own: they check the arguments, turn 1-based script numbers into
// 0-based slots or indexes, ask CGSpellBook or the Spell_C functions, and return how many values
// they pushed. Slot arguments pass through BookSlot and GetSlotFromLua, form arguments through
// FormIndex. Two tables, one for the book and one for targeting, are registered and unregistered
// separately by the functions at the end.
constexpr uint32_t kNameChars = 256;

// Empty text counts as no text and becomes nil. Exactly one value is pushed on either path, so a
// handler can return this result as its own count.
int PushText(lua_State* L, const char* text) {
    if (text != nullptr && text[0] != 0) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

/// The book slot of arguments 1 and 2, or a script error naming the
/// function.
void BookSlot(lua_State* L, const char* function, uint32_t* slot, UI_SPELL_TYPE* type) {
    // luaL_error does not return, so callers use slot and type without a check of their own.
    if (!CGSpellBook::GetSlotFromLua(L, slot, type)) {
        luaL_error(L, "Invalid spell slot in %s", function);
    }
}

int Script_GetSpellTexture(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "GetSpellTexture", &slot, &type);
    const int32_t spell = CGSpellBook::GetSpell(slot, type);
    if (spell == 0) {
        lua_pushnil(L);
        return 1;
    }
    // The attack spell shows the texture the action bar supplies instead of its own icon.
    return PushText(L,
                    IsAttackSpell(SpellOf(spell)) ? CGActionBar::GetAttackTexture() : ActionsSpellIcon(spell, false));
}

int Script_GetSpellName(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "GetSpellName", &slot, &type);
    const SpellRec* rec = SpellOf(CGSpellBook::GetSpell(slot, type));
    if (rec == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    // Missing text is pushed as an empty string, so two strings mean a spell was found and two
    // nils mean the slot gave no record.
    lua_pushstring(L, rec->m_Name.Get() != nullptr ? rec->m_Name.Get() : "");
    lua_pushstring(L, rec->m_NameSubtext.Get() != nullptr ? rec->m_NameSubtext.Get() : "");
    return 2;
}

int Script_GetSpellCooldown(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "GetSpellCooldown", &slot, &type);
    uint32_t start = 0;
    uint32_t duration = 0;
    int enabled = 0;
    // Pet spells are looked up in the pet's own history. Mind the order: this call fills duration
    // before start, while PushCooldown takes start before duration.
    const bool found = Spell_C_GetSpellCooldown(CGSpellBook::GetSpell(slot, type),
                                                type == UI_SPELL_TYPE_PET ? SPELL_HISTORY_PET : SPELL_HISTORY_PLAYER,
                                                &duration, &start, &enabled);
    return PushCooldown(L, found, start, duration, enabled);
}

int Script_PickupSpell(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "PickupSpell", &slot, &type);
    CGSpellBook::PickupSpell(slot, type);
    return 0;
}

int Script_CastSpell(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "CastSpell", &slot, &type);
    // The book drops a held spell into the slot instead of casting, and ignores calls outside a
    // hardware event; the script gets no result in either case.
    CGSpellBook::CastSpell(slot, type);
    return 0;
}

int Script_IsCurrentCast(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "IsCurrentCast", &slot, &type);
    // True for more than a cast in progress: IsSelectedSlot also accepts an open trade skill and
    // the form the player is in.
    return FrameScript_PushFlag(L, CGSpellBook::IsSelectedSlot(slot, type) != 0);
}

int Script_UpdateSpells(lua_State*) {
    // Only raises the changed event; no slot is altered.
    CGSpellBook::UpdateSpells();
    return 0;
}

// The count covers the spell list alone, so a player who has only abilities gets a false flag.
int Script_PlayerHasSpells(lua_State* L) { return FrameScript_PushFlag(L, CGSpellBook::NumKnownSpells() != 0); }

/// The pet type text of the player's class ("PET" without the player or
/// its class record).
int Script_HasPetSpells(lua_State* L) {
    // This asks the flag, not the list: AddPetSpell sets it even for a hidden spell that takes no
    // slot.
    if (!CGSpellBook::KnowsPetSpells()) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    lua_pushnumber(L, 1);
    const char* kind = "PET";
    if (CGUnit_C* player = ActivePlayerUnit()) {
        // The class id is the second-lowest byte of the field: 0x00010903 shifted right by 8 and
        // masked gives 9.
        const ChrClassesRec* klass =
            g_chrClassesDB.GetRecord(int32_t((player->GetUnitField(UNIT_FIELD_BYTES_0) >> 8) & 0xFFu));
        if (klass != nullptr && klass->m_PetNameToken != nullptr) {
            kind = klass->m_PetNameToken;
        }
    }
    lua_pushstring(L, kind);
    return 2;
}

int Script_IsSpellPassive(lua_State* L) {
    uint32_t slot = 0;
    UI_SPELL_TYPE type = UI_SPELL_TYPE_SPELL;
    BookSlot(L, "IsSpellPassive", &slot, &type);
    const SpellRec* rec = SpellOf(CGSpellBook::GetSpell(slot, type));
    return FrameScript_PushFlag(L, rec != nullptr && (rec->m_Attributes & SPELLATTR_PASSIVE) != 0);
}

int Script_GetNumShapeshiftForms(lua_State* L) {
    uint32_t count = 0;
    CGSpellBook::ShapeshiftForms(&count);
    lua_pushnumber(L, count);
    return 1;
}

/// The form index of argument 1, 0-based; false outside the list. A value
/// that converts to 0 raises the usage error.
bool FormIndex(lua_State* L, const char* usage, uint32_t* index) {
    // lua_tonumber yields 0 for a value that is not a number, so this one test catches both a
    // wrong type and a literal 0, which is no valid form number.
    const double v = lua_tonumber(L, 1);
    if (v == 0.0) {
        luaL_error(L, "%s", usage);
    }
    uint32_t count = 0;
    CGSpellBook::ShapeshiftForms(&count);
    uint32_t n = 0;
    // Script indexes start at 1, so with three forms the value 2 becomes index 1. On failure index
    // is left untouched.
    if (!FrameScript_ToIndex(v, count, &n)) {
        return false;
    }
    *index = n - 1;
    return true;
}

// Form n owns bit n - 1, so form 5 tests 0x10. The range check comes first because a shift below 0
// or above 31 is undefined; form 0, no form, never matches.
bool HasFormBit(uint32_t mask, int32_t form) { return form >= 1 && form <= 32 && (mask & (1u << (form - 1))) != 0; }

/// Whether the player may take the form now (its reagents, equipment,
/// stance, stealth, combat, aura states, cooldown and power).
bool FormCastable(CGPlayer_C* player, const SpellRec* rec) {
    const int32_t form = UnitForm(player);
    if (!Spell_C_HaveSpellTokens(player, rec, false) || !Spell_C_HaveEquippedSpellItems(player, rec, false)) {
        return false;
    }
    // Either flag is enough to require a nonzero low byte in the player's field.
    if ((rec->m_AttributesEx & (0x00100000u | 0x00400000u)) &&
        (player->GetPlayerField(PLAYER_FIELD_BYTES) & 0xFFu) == 0) {
        return false;
    }
    // A nonzero mask lists the forms the spell may be used from, so a player in no form fails
    // here.
    if (rec->m_ShapeshiftMask != 0 && !HasFormBit(rec->m_ShapeshiftMask, form)) {
        return false;
    }
    // After the test above this matters only for a mask of 0: the flagged spell is then refused in
    // every form but allowed in none.
    if ((rec->m_Attributes & 0x00010000u) && form != 0 && !HasFormBit(rec->m_ShapeshiftMask, form)) {
        return false;
    }
    if ((rec->m_Attributes & 0x00020000u) && !((player->GetUnitField(UNIT_FIELD_BYTES_1) >> 24) & 0x02u)) {
        return false;
    }
    if ((rec->m_Attributes & 0x10000000u) && (player->GetUnitField(UNIT_FIELD_FLAGS) & 0x00080000u)) {
        return false;
    }
    if (!AuraStatesPass(player, rec)) {
        return false;
    }
    // Only spells with this flag are asked about a cooldown event; running times are reported by
    // GetShapeshiftFormCooldown.
    if ((rec->m_Attributes & 0x02000000u) && Spell_C_NeedsCooldownEvent(rec, SPELL_HISTORY_PLAYER)) {
        return false;
    }
    return PowerSuffices(player, rec);
}

int Script_GetShapeshiftFormInfo(lua_State* L) {
    uint32_t index = 0;
    const bool inList = FormIndex(L, "Usage: GetShapeshiftFormInfo(index)", &index);
    uint32_t count = 0;
    const int32_t* forms = CGSpellBook::ShapeshiftForms(&count);
    CGPlayer_C* player = ActivePlayer();
    // The list is read only when the index was accepted, since with no forms learned there is no
    // element to read.
    const SpellRec* rec = inList ? SpellOf(forms[index]) : nullptr;
    if (player == nullptr || rec == nullptr) {
        for (int i = 0; i < 4; ++i) {
            lua_pushnil(L);
        }
        return 4;
    }
    const int32_t form = ActionsSpellForm(rec->m_ID);
    bool active = false;
    // A spell that makes a form is active when the player is in that form. Other spells count by
    // their toggled aura, and only if they have an active icon.
    if (form != 0) {
        active = form == UnitForm(player);
    } else if (rec->m_ActiveIconID != 0) {
        active = ActionsAuraToggled(rec->m_ID);
    }
    PushText(L, ActionsSpellIcon(rec->m_ID, active && rec->m_ActiveIconID != 0));
    PushText(L, rec->m_Name.Get());
    FrameScript_PushFlag(L, active);
    // An active form is reported castable without running the checks, so the conditions for
    // entering it do not disable its entry while it is on.
    FrameScript_PushFlag(L, active || FormCastable(player, rec));
    return 4;
}

int Script_CastShapeshiftForm(lua_State* L) {
    uint32_t index = 0;
    if (FormIndex(L, "Usage: CastShapeshiftForm(index)", &index)) {
        CGSpellBook::CastShapeshiftForm(index);
    }
    return 0;
}

int Script_GetShapeshiftFormCooldown(lua_State* L) {
    uint32_t index = 0;
    if (!FormIndex(L, "Usage: GetShapeshiftFormCooldown(index)", &index)) {
        // Outside the list the answer is no cooldown with enabled set to 1, not an error.
        return PushCooldown(L, false, 0, 0, 1);
    }
    uint32_t count = 0;
    const int32_t* forms = CGSpellBook::ShapeshiftForms(&count);
    uint32_t start = 0;
    uint32_t duration = 0;
    int enabled = 0;
    const bool found = Spell_C_GetSpellCooldown(forms[index], SPELL_HISTORY_PLAYER, &duration, &start, &enabled);
    return PushCooldown(L, found, start, duration, enabled);
}


/// "Name(Rank)": a name alone matches any rank. Only a macro may cast by
/// name.
int Script_CastSpellByName(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: CastSpellByName(name)");
    }
    // The callback may be unset, which counts as no macro running. The refusal is silent: no cast
    // and no script error.
    if (!Macros().running || !Macros().running()) {
        return 0;
    }
    char name[kNameChars];
    char rank[kNameChars];
    ActionsSplitSpellName(lua_tostring(L, 1), name, sizeof name, rank, sizeof rank);
    // Matching is by prefix and the first hit in book order wins. An empty name, as from "(Rank
    // 1)", finds nothing and casts nothing.
    if (int32_t spell = CGSpellBook::FindSpellByName(name, rank)) {
        Spell_C_CastSpell(spell, nullptr, 0);
    }
    return 0;
}

const GAMEUISCRIPTFUNCTION kSpellBookFunctions[] = {
    {"GetSpellTexture", Script_GetSpellTexture},
    {"GetSpellName", Script_GetSpellName},
    {"GetSpellCooldown", Script_GetSpellCooldown},
    {"PickupSpell", Script_PickupSpell},
    {"CastSpell", Script_CastSpell},
    {"IsCurrentCast", Script_IsCurrentCast},
    {"UpdateSpells", Script_UpdateSpells},
    {"PlayerHasSpells", Script_PlayerHasSpells},
    {"HasPetSpells", Script_HasPetSpells},
    {"IsSpellPassive", Script_IsSpellPassive},
    {"GetNumShapeshiftForms", Script_GetNumShapeshiftForms},
    {"GetShapeshiftFormInfo", Script_GetShapeshiftFormInfo},
    {"CastShapeshiftForm", Script_CastShapeshiftForm},
    {"GetShapeshiftFormCooldown", Script_GetShapeshiftFormCooldown},
    {"CastSpellByName", Script_CastSpellByName},
};
// Adding or removing an entry must change this number too, or the build fails.
static_assert(sizeof kSpellBookFunctions / sizeof kSpellBookFunctions[0] == 15);

// ---- spell targeting ---------------------------------------------------------

int Script_SpellIsTargeting(lua_State* L) { return FrameScript_PushFlag(L, Spell_C_IsTargeting()); }

int Script_SpellCanTargetUnit(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SpellCanTargetUnit(\"unit\")");
    }
    const uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 1));
    // A guid of 0 means the name gave no unit, and the targeting code is then not asked.
    return FrameScript_PushFlag(L, guid != 0 && Spell_C_HandleSpriteRay(guid, false));
}

int Script_SpellTargetUnit(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SpellTargetUnit(\"unit\")");
    }
    const uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 1));
    if (guid != 0) {
        Spell_C_HandleSpriteClick(ObjectOf(guid));
    }
    return 0;
}

// The text a text-target spell waits for: the spell's targets are resolved
// again with it (1), or nothing waits for a text (nil).
int Script_SpellTargetText(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SpellTargetText(\"text\")");
    }
    return FrameScript_PushFlag(L, Spell_C_SetStringTarget(lua_tostring(L, 1)));
}

int Script_SpellStopTargeting(lua_State* L) {
    // The state is read before cancelling because the result tells the script whether there was
    // anything to stop.
    if (!Spell_C_IsTargeting()) {
        return FrameScript_PushFlag(L, false);
    }
    Spell_C_CancelSpell(true, true, SPELL_FAILED_ERROR);
    return FrameScript_PushFlag(L, true);
}

int Script_SpellStopCasting(lua_State* L) {
    // Only the modal spell counts here; one that is merely waiting for a target is left to
    // SpellStopTargeting.
    if (Spell_C_GetModalSpell() == 0) {
        return FrameScript_PushFlag(L, false);
    }
    Spell_C_CancelSpell(false, true, SPELL_FAILED_ERROR);
    return FrameScript_PushFlag(L, true);
}

const GAMEUISCRIPTFUNCTION kSpellFunctions[] = {
    {"SpellIsTargeting", Script_SpellIsTargeting}, {"SpellCanTargetUnit", Script_SpellCanTargetUnit},
    {"SpellTargetUnit", Script_SpellTargetUnit},   {"SpellStopTargeting", Script_SpellStopTargeting},
    {"SpellStopCasting", Script_SpellStopCasting}, {"SpellTargetText", Script_SpellTargetText},
};

}  // namespace

namespace {

// Shortens the text in place, one character at a time from the end, and stops at the first
// character not in the cut set or when the text is empty.
void TrimTrailing(char* text, const char* cut) {
    uint32_t n = QStrLen(text);
    while (n > 0 && QStrChr(cut, text[n - 1]) != nullptr) {
        text[--n] = 0;
    }
}

}  // namespace

/// "Name(Rank)" split at the first "(": the name without its trailing
/// blanks, the rank without its trailing blanks and ")"; each cut to its
/// buffer.
void ActionsSplitSpellName(const char* text, char* name, uint32_t nameSize, char* rank, uint32_t rankSize) {
    if (nameSize == 0 || rankSize == 0) {
        return;
    }
    // Both buffers become empty strings before the null check, so the caller can read them
    // whatever the text was.
    name[0] = 0;
    rank[0] = 0;
    if (text == nullptr) {
        return;
    }
    const char* open = QStrChr(text, '(');
    if (open != nullptr) {
        const uint32_t length = uint32_t(open - text);
        // The size includes the terminating zero: "Heal(Rank 2)" has length 4 and passes 5, unless
        // the buffer is smaller.
        QStrCopy(name, text, length + 1 < nameSize ? length + 1 : nameSize);
        QStrCopy(rank, open + 1, rankSize);
    } else {
        QStrCopy(name, text, nameSize);
    }
    TrimTrailing(name, " \t\r\n");
    // The closing bracket is cut here only, so "Rank 2) " ends as "Rank 2" while a name keeps its
    // own.
    TrimTrailing(rank, " \t\r\n)");
}

/// Argument 1 a number whose slot (n - 1, truncated toward zero) is 0 to
/// 1023, argument 2 the list's name ("spell", "ability", "pet", any case).
int CGSpellBook::GetSlotFromLua(lua_State* L, uint32_t* slot, UI_SPELL_TYPE* type) {
    // The slot must be a real number, so the string "3" is refused. lua_isstring also accepts a
    // number for the list name, which then matches no list below.
    if (lua_type(L, 1) != LUA_TNUMBER || !lua_isstring(L, 2)) {
        return 0;
    }
    int64_t index = 0;
    // Slot 1 gives 0 and 1024 gives 1023; 0 and 1025 fall outside and are refused. Truncation lets
    // 0.5 through as slot 0.
    if (!FrameScript_ToInteger(lua_tonumber(L, 1) - 1.0, 0, MAXIMUM_LEARNED_SPELLS - 1, &index)) {
        return 0;
    }
    const char* name = lua_tostring(L, 2);
    // The order must follow the values of UI_SPELL_TYPE, because the position found is cast
    // straight to the type.
    static const char* const kLists[] = {"spell", "ability", "pet"};
    for (uint32_t i = 0; i < 3; ++i) {
        if (QStrCmpI(name, kLists[i]) == 0) {
            *slot = uint32_t(index);
            *type = UI_SPELL_TYPE(i);
            return 1;
        }
    }
    return 0;
}

void SpellBookRegisterScriptFunctions() { FrameScript_RegisterFunctions(kSpellBookFunctions); }
// Uses the same table as registration, so exactly the names added are removed.
void SpellBookUnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kSpellBookFunctions); }
void SpellRegisterScriptFunctions() { FrameScript_RegisterFunctions(kSpellFunctions); }
void SpellUnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kSpellFunctions); }
