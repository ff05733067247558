// What the action bar, the spell book and the buff bar share: their events,
// the hardware-event rule for actions on the player's behalf, spell icons,
// forms and toggled auras, the spell requirements both bars test, and the
// seams to the macro table and the panels.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

ACTIONBARMACROS s_macros;
ACTIONSPANELS s_panels;

bool EventStands(uint32_t slot) { return FrameScript_HasContext() && slot < FrameScript_GetEventCount(); }

}  // namespace

void ActionBarSetMacros(const ACTIONBARMACROS* macros) { s_macros = macros != nullptr ? *macros : ACTIONBARMACROS(); }

void ActionsSetPanels(const ACTIONSPANELS* panels) { s_panels = panels != nullptr ? *panels : ACTIONSPANELS(); }

/// The pet bar's pet, or the player's charmed or summoned unit.
uint64_t ActionsPetGuid() {
    if (s_panels.pet != nullptr) {
        return s_panels.pet();
    }
    CGUnit_C* player = ActivePlayerUnit();
    if (player == nullptr) {
        return 0;
    }
    uint64_t charm = player->GetUnitGUID(UNIT_FIELD_CHARM);
    return charm != 0 ? charm : player->GetUnitGUID(UNIT_FIELD_SUMMON);
}

/// Actions on the player's behalf run only inside a key binding or a
/// mouse press on a button; a script of any other handler cannot act.
bool ActionsInHardwareEvent() {
    CGUIBindings* bindings = CGUIBindings::GetActive();
    return (bindings != nullptr && bindings->m_executingKey != 0) || CSimpleButton::HandlingPress() != 0;
}

const char* ActionsSpellIcon(int32_t spell, bool toggled) {
    const SpellRec* rec = actions::SpellOf(spell);
    if (rec == nullptr) {
        return nullptr;
    }
    const SpellIconRec* icon = g_spellIconDB.GetRecord(toggled ? rec->m_ActiveIconID : rec->m_SpellIconID);
    return icon != nullptr ? icon->m_TextureFilename : nullptr;
}

/// A spell with a toggled icon is toggled while its aura sits in one of
/// the player's first 40 aura slots with the cancel bit set.
bool ActionsAuraToggled(int32_t spell) {
    CGUnit_C* player = ActivePlayerUnit();
    const SpellRec* rec = actions::SpellOf(spell);
    if (player == nullptr || rec == nullptr || rec->m_ActiveIconID == 0) {
        return false;
    }
    for (uint32_t slot = 0; slot < actions::kToggleAuraSlots; ++slot) {
        if (int32_t(player->GetUnitField(UNIT_FIELD_AURA + slot)) == spell && (actions::AuraFlags(player, slot) & 1)) {
            return true;
        }
    }
    return false;
}

/// The misc value of the spell's first shapeshift aura effect.
int32_t ActionsSpellForm(int32_t spell) {
    const SpellRec* rec = actions::SpellOf(spell);
    if (rec == nullptr) {
        return 0;
    }
    for (uint32_t n = 0; n < 3; ++n) {
        if (rec->m_EffectAura[n] == actions::AURA_SHAPESHIFT) {
            return rec->m_EffectMiscValue[n];
        }
    }
    return 0;
}

int32_t ActionsPlayerForm() {
    CGUnit_C* player = ActivePlayerUnit();
    return player != nullptr ? actions::UnitForm(player) : 0;
}

namespace actions {

void Signal(uint32_t slot) {
    if (EventStands(slot)) {
        FrameScript_SignalEvent(slot);
    }
}

void SignalNumber(uint32_t slot, int32_t value) {
    if (EventStands(slot)) {
        FrameScript_SignalEvent(slot, "%d", value);
    }
}

const SpellRec* SpellOf(int32_t spell) { return spell > 0 ? g_spellDB.GetRecord(spell) : nullptr; }

bool IsAttackSpell(const SpellRec* rec) { return rec != nullptr && rec->m_Effect[0] == EFFECT_ATTACK; }

uint8_t AuraFlags(const CGUnit_C* unit, uint32_t slot) {
    if (slot >= kAuraSlots) {
        return 0;
    }
    const uint32_t byte = slot / 2;
    const uint32_t bits = (unit->GetUnitField(UNIT_FIELD_AURAFLAGS + byte / 4) >> (8 * (byte % 4))) & 0xFFu;
    return uint8_t((slot & 1) != 0 ? bits >> 4 : bits & 0xFu);
}

int32_t UnitForm(const CGUnit_C* unit) { return int32_t((unit->GetUnitField(UNIT_FIELD_BYTES_1) >> 16) & 0xFFu); }

int32_t OpenTradeSkillLine() { return s_panels.tradeSkillLine != nullptr ? s_panels.tradeSkillLine() : 0; }

int32_t OpenCraftType() { return s_panels.craftType != nullptr ? s_panels.craftType() : 0; }

bool TradeSkillIsOpen(const CGPlayer_C* player, const SpellRec* rec) {
    if (rec->m_Effect[0] != EFFECT_TRADE_SKILL) {
        return false;
    }
    if (rec->m_EffectMiscValue[0] != 0) {
        return rec->m_EffectMiscValue[0] == OpenCraftType();
    }
    const uint32_t bytes0 = player->GetUnitField(UNIT_FIELD_BYTES_0);
    const SkillLineAbilityRec* ability =
        SpellTableLookupAbility(bytes0 & 0xFFu, (bytes0 >> 8) & 0xFFu, uint32_t(rec->m_ID));
    return ability != nullptr && ability->m_SkillLine != 0 && ability->m_SkillLine == OpenTradeSkillLine();
}

/// A state value n needs bit n - 1 of the aura state; a value past the 32
/// bits can never be met.
static bool HasAuraState(const CGUnit_C* unit, int32_t state) {
    if (unit == nullptr || state <= 0 || state > 32) {
        return false;
    }
    return (unit->GetUnitField(UNIT_FIELD_AURASTATE) & (1u << (state - 1))) != 0;
}

bool AuraStatesPass(const CGPlayer_C* player, const SpellRec* rec) {
    if (rec->m_CasterAuraState != 0 && !HasAuraState(player, rec->m_CasterAuraState)) {
        return false;
    }
    if (rec->m_TargetAuraState != 0 && rec->m_ImplicitTargetA[0] == 6 &&
        !HasAuraState(UnitOf(CGGameUI::GetLockedTarget()), rec->m_TargetAuraState)) {
        return false;
    }
    return true;
}

/// Health for power type -2, else the power field of the type; a type the
/// unit has no field for holds nothing.
bool PowerSuffices(const CGPlayer_C* player, const SpellRec* rec) {
    int64_t have = 0;
    if (rec->m_PowerType == -2) {
        have = player->GetUnitField(UNIT_FIELD_HEALTH);
    } else if (rec->m_PowerType >= 0 && rec->m_PowerType < 5) {
        have = player->GetUnitField(UNIT_FIELD_POWER1 + uint32_t(rec->m_PowerType));
    }
    return have >= int64_t(Spell_C_GetManaCost(rec->m_ID, 0));
}

void SendSlotMessage(uint32_t id, uint8_t slot, int32_t value) {
    CDataStore msg;
    msg.Put(id);
    msg.Put(slot);
    msg.Put(value);
    msg.Finalize();
    ClientServices_Send(&msg);
}

int PushCooldown(lua_State* L, bool found, uint32_t start, uint32_t duration, int enabled) {
    lua_pushnumber(L, found ? double(start) / 1000.0 : 0.0);
    lua_pushnumber(L, found ? double(duration) / 1000.0 : 0.0);
    lua_pushnumber(L, enabled);
    return 3;
}

const ACTIONBARMACROS& Macros() { return s_macros; }

}  // namespace actions
