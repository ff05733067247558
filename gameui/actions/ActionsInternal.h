#ifndef GAMEUI_ACTIONS_ACTIONSINTERNAL_H
#define GAMEUI_ACTIONS_ACTIONSINTERNAL_H

// What the action bar, the spell book and the buff bar share, for the
// files of gameui/actions/ alone.

#include <cstdint>

#include "gameui/actions/Actions.h"

struct lua_State;
struct SpellRec;
class CGPlayer_C;
class CGUnit_C;

namespace actions {

// The script events these modules fire.
enum : uint32_t {
    EVENT_PLAYER_AURAS_CHANGED = 169,
    EVENT_ACTIONBAR_SHOWGRID = 187,
    EVENT_ACTIONBAR_HIDEGRID = 188,
    EVENT_ACTIONBAR_PAGE_CHANGED = 189,
    EVENT_ACTIONBAR_SLOT_CHANGED = 190,
    EVENT_ACTIONBAR_UPDATE_STATE = 191,
    EVENT_ACTIONBAR_UPDATE_USABLE = 192,
    EVENT_ACTIONBAR_UPDATE_COOLDOWN = 193,
    EVENT_UPDATE_BONUS_ACTIONBAR = 194,
    EVENT_SPELLS_CHANGED = 232,
    EVENT_CURRENT_SPELL_CAST_CHANGED = 233,
    EVENT_SPELL_UPDATE_COOLDOWN = 234,
    EVENT_SPELL_UPDATE_USABLE = 235,
    EVENT_UPDATE_SHAPESHIFT_FORMS = 359,
};

// Spell columns read here.
enum : int32_t {
    EFFECT_UNLOCK = 33,
    EFFECT_LANGUAGE = 39,
    EFFECT_TRADE_SKILL = 47,
    EFFECT_ATTACK = 78,
    EFFECT_DUEL = 83,
    EFFECT_STUCK = 84,
    EFFECT_SKINNING = 95,
    AURA_SHAPESHIFT = 36,
};
enum : uint32_t {
    SPELLATTR_ABILITY = 0x10,
    SPELLATTR_RECIPE = 0x20,
    SPELLATTR_PASSIVE = 0x40,
    SPELLATTR_HIDDEN = 0x80,
};
constexpr uint32_t kToggleAuraSlots = 40;
constexpr uint32_t kAuraSlots = 56;

// Fires an event of the game's table (nothing without a script host).
void Signal(uint32_t slot);
void SignalNumber(uint32_t slot, int32_t value);

const SpellRec* SpellOf(int32_t spell);
bool IsAttackSpell(const SpellRec* rec);
// The 4 flag bits of an aura slot of the unit.
uint8_t AuraFlags(const CGUnit_C* unit, uint32_t slot);
// The unit's shapeshift form (byte 2 of its bytes 1).
int32_t UnitForm(const CGUnit_C* unit);
// The player's open trade-skill line, open craft kind.
int32_t OpenTradeSkillLine();
int32_t OpenCraftType();
// The trade-skill test both modules make: the spell opens the window that
// is open now.
bool TradeSkillIsOpen(const CGPlayer_C* player, const SpellRec* rec);
// The spell's caster and target aura-state tests (true when they pass).
bool AuraStatesPass(const CGPlayer_C* player, const SpellRec* rec);
// The power the spell costs is at hand.
bool PowerSuffices(const CGPlayer_C* player, const SpellRec* rec);
// Sends a message id with an 8-bit slot and a 32-bit value.
void SendSlotMessage(uint32_t id, uint8_t slot, int32_t value);
// The cooldown of a spell or item as script results (seconds).
int PushCooldown(lua_State* L, bool found, uint32_t start, uint32_t duration, int enabled);
const ACTIONBARMACROS& Macros();

}  // namespace actions

#endif
