// What the trainer, skill, trade-skill, craft, reputation, duel and
// battlefield panels share: their event slots, the active player's skill
// entries, the 32-bit group masks, the localised texts used as formats, the
// item stat lines and the reagent and tool answers. For gameui/panels/
// alone.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "base/String.h"

class CGPlayer_C;
struct GAMEUIIMPORTS;
class CGUnit_C;
class ItemStats_C;
struct SpellRec;

// The trainer panel's entry of the objects' upward table: it opens the
// window on the list the player's handler kept.
void PanelsSetTrainer(uint64_t trainer, int32_t type);
// Puts the panels' refreshes in front of the entries already in the table.
void PanelsChainRefresh(GAMEUIIMPORTS& imports);

namespace panelskills {

// Slots of the game interface's event table.
enum : uint32_t {
    EVENT_SKILL_LINES_CHANGED = 237,
    EVENT_TRAINER_SHOW = 279,
    EVENT_TRAINER_UPDATE = 280,
    EVENT_TRAINER_CLOSED = 281,
    EVENT_TRADE_SKILL_SHOW = 283,
    EVENT_TRADE_SKILL_UPDATE = 284,
    EVENT_TRADE_SKILL_CLOSE = 285,
    EVENT_CRAFT_SHOW = 332,
    EVENT_CRAFT_UPDATE = 333,
    EVENT_CRAFT_CLOSE = 334,
    EVENT_UPDATE_FACTION = 344,
    EVENT_DUEL_REQUESTED = 352,
    EVENT_DUEL_OUTOFBOUNDS = 353,
    EVENT_DUEL_INBOUNDS = 354,
    EVENT_DUEL_FINISHED = 355,
    EVENT_BATTLEFIELDS_SHOW = 388,
    EVENT_BATTLEFIELDS_CLOSED = 389,
};

// The active player, or null outside the world.
CGPlayer_C* ActivePlayer();
// The unit a GUID names, or null.
CGUnit_C* UnitOf(uint64_t guid);

// One of the player's 128 skill entries.
constexpr uint32_t SKILL_ENTRIES = 128;
struct SkillEntry {
    int32_t id;
    int32_t step;
    int32_t rank;
    int32_t maxRank;
    int32_t modifier;
    int32_t bonus;
    int32_t Current() const { return rank + bonus; }
    int32_t Maximum() const { return maxRank + bonus; }
};
SkillEntry PlayerSkillAt(const CGPlayer_C* player, uint32_t index);
// The first entry of a skill line; false (and all zero) when the player
// lacks it.
bool PlayerSkill(const CGPlayer_C* player, int32_t skillLine, SkillEntry* out);
uint32_t PlayerRace(const CGPlayer_C* player);
uint32_t PlayerClass(const CGPlayer_C* player);

// A group's bit of a 32-bit filter or collapse mask: positions of 32 and
// more have none, so they read as clear and are never set.
inline bool MaskBit(uint32_t mask, uint32_t position) { return position < 32 && ((mask >> position) & 1u) != 0; }
inline uint32_t MaskSet(uint32_t mask, uint32_t position, bool on) {
    if (position >= 32) {
        return mask;
    }
    return on ? (mask | (1u << position)) : (mask & ~(1u << position));
}
inline uint32_t MaskOnly(uint32_t position) { return position < 32 ? (1u << position) : 0u; }

// The localised text of a key formatted with the given arguments through
// the checked formatter: the text is the interface's, never a format of
// our own.
template <typename... T>
void FormatKey(char* out, uint32_t size, const char* key, const T&... args);
const char* KeyText(const char* key);
void PushStringOrNil(lua_State* L, const char* text);

// The coloured stat lines of an item for the active player; returns the
// number of strings pushed.
int PushItemStatLines(lua_State* L, const ItemStats_C& item);

// The reagent and tool answers shared by the trade-skill and craft windows.
// The item-record request of an item created or used by a recipe's spell.
const ItemStats_C* RecipeItem(int32_t itemId, void (*callback)(int32_t, const uint64_t&, void*, bool));
// How often the player can cast the spell from the reagents carried.
int32_t NumAvailable(const SpellRec& spell);
// Four results for the reagent of the 1-based position among the spell's
// non-empty reagent slots.
int PushReagentInfo(lua_State* L, const SpellRec* spell, uint32_t reagent,
                    void (*callback)(int32_t, const uint64_t&, void*, bool));
// The spell focus pair, then a pair for each tool.
int PushTools(lua_State* L, const SpellRec* spell, void (*callback)(int32_t, const uint64_t&, void*, bool));
uint32_t NumReagents(const SpellRec* spell);
// Difficulty class of a recipe from its ability thresholds: 0 below the
// lower threshold, 1 below the middle, 2 below the upper, else 3.
int32_t Difficulty(int32_t high, int32_t low, int32_t rank);

// The trainer's service texts (icon, description, step increase, spell
// statistics, effect lines and item stat lines), rows of its script table.
int TrainerScript_GetTrainerServiceIcon(lua_State* L);
int TrainerScript_GetTrainerServiceDescription(lua_State* L);
int TrainerScript_GetTrainerServiceStepIncrease(lua_State* L);
int TrainerScript_GetTrainerServiceSpellStats(lua_State* L);
int TrainerScript_GetTrainerServiceEffects(lua_State* L);
int TrainerScript_GetTrainerServiceItemStats(lua_State* L);

template <typename... T>
void FormatKey(char* out, uint32_t size, const char* key, const T&... args) {
    QStrFormatText(out, size, KeyText(key), args...);
}

}  // namespace panelskills
