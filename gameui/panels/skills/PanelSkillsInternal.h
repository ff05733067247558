// What the trainer, skill, trade-skill and craft panels share: the active
// player's skill entries, the 32-bit group masks, the item stat lines and
// the reagent and tool answers (their event slots and the localised texts
// used as formats are the framework's, in PanelInternal.h). For skills/
// alone.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/String.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "ui/FrameScript.h"

class CGPlayer_C;
class CGUnit_C;
class ItemStats_C;
struct ItemSubClassRec;
struct SpellRec;

namespace panelskills {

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


// The first ItemSubClass record of a class and sub-class, or null; its
// name as lists show it (the list name, else the display name).
const ItemSubClassRec* FindSubClass(int32_t itemClass, int32_t subClass);
const char* SubClassName(const ItemSubClassRec* rec);

// The coloured stat lines of an item for the active player; returns the
// number of strings pushed.
int PushItemStatLines(lua_State* L, const ItemStats_C& item);

// The reagent and tool answers shared by the trade-skill and craft windows.
// The requester the item cache hears for an item a recipe's spell creates
// or uses: the spell id under the high word 0xB0000000.
uint64_t RecipeQuery(int32_t spell);
// The item-record request of an item created or used by a recipe's spell,
// asked as the given requester.
const ItemStats_C* RecipeItem(int32_t itemId, uint64_t query, void (*callback)(int32_t, const uint64_t&, void*, bool));
// The icon path of an item record, nil without one; one result.
int PushItemIcon(lua_State* L, const ItemStats_C* item);
// How often the player can cast the spell from the reagents carried.
int32_t NumAvailable(const SpellRec& spell);
// Four results for the reagent of the 1-based position among the spell's
// non-empty reagent slots; its record is asked as the spell's requester.
int PushReagentInfo(lua_State* L, const SpellRec* spell, uint32_t reagent,
                    void (*callback)(int32_t, const uint64_t&, void*, bool));
// The spell focus pair, then a pair for each tool.
int PushTools(lua_State* L, const SpellRec* spell, void (*callback)(int32_t, const uint64_t&, void*, bool));
uint32_t NumReagents(const SpellRec* spell);
// Difficulty class of a recipe from its ability thresholds: 0 below the
// lower threshold, 1 below the middle, 2 below the upper, else 3.
int32_t Difficulty(int32_t high, int32_t low, int32_t rank);

// The grouped lists of the trade-skill and craft windows: row and group
// records kept in vectors that only grow (every refresh reuses them), a
// header row's spell -1, and script indexes 1-based into the sorted rows.
template <class T>
void EnsureRecords(std::vector<T*>& records, uint32_t count) {
    while (records.size() < count) {
        records.push_back(new T());
    }
}
template <class T>
void FreeRecords(std::vector<T*>& records) {
    for (T* record : records) {
        delete record;
    }
    records.clear();
}
// The spell record of a row's spell; null for a header row's -1.
const SpellRec* RowSpell(int32_t spell);
// The row of the script index in argument 1 among the first `count`, or
// null; a non-number raises the usage error.
template <class Row>
Row* RowOfIndex(lua_State* L, const char* usage, const std::vector<Row*>& rows, uint32_t count) {
    const uint32_t index = panelinternal::CheckIndex(L, 1, usage);
    return index >= 1 && index <= count ? rows[index - 1] : nullptr;
}
// The selection a row gives: its spell, 0 for a header or no row.
template <class Row>
int32_t SelectionOf(const Row* row) {
    return row != nullptr && row->spell > 0 ? row->spell : 0;
}
// 1-based index of the first of `count` rows with the spell; 0 for none
// or no selection.
template <class Row>
uint32_t IndexOfSpell(const std::vector<Row*>& rows, uint32_t count, int32_t spell) {
    for (uint32_t i = 0; spell != 0 && i < count; ++i) {
        if (rows[i]->spell == spell) {
            return i + 1;
        }
    }
    return 0;
}
// Casts the spell of a recipe row; a header row or none casts nothing.
void CastRowSpell(int32_t spell);
// The order both windows share: rows that count as shown first (two that
// do not are equal), then by group position, a group's header first. Two
// recipe rows of one group are equal when either spell record is missing
// and are otherwise left to `within`. `placement` gives a row's group
// position and whether it counts as shown.
template <class Row, class Placement, class Within>
int CompareGroupedRows(const Row* a, const Row* b, Placement placement, Within within) {
    int32_t ga = 0, gb = 0;
    bool sa = false, sb = false;
    placement(a, &ga, &sa);
    placement(b, &gb, &sb);
    if (!sa || !sb) {
        return sa == sb ? 0 : (sa ? -1 : 1);
    }
    if (ga != gb) {
        return ga < gb ? -1 : 1;
    }
    if (a->spell == -1 || b->spell == -1) {
        return a->spell == -1 && b->spell != -1 ? -1 : 1;
    }
    const SpellRec* ra = RowSpell(a->spell);
    const SpellRec* rb = RowSpell(b->spell);
    return ra != nullptr && rb != nullptr ? within(*a, *b, *ra, *rb) : 0;
}
// Collapses (or expands) by a script index in argument 1: below 1 every
// group, NaN or a number beyond the rows none (`bad`), else the group of the header row at that index, whose position
// `groupOf` gives (-1: none, which raises `bad`); a non-number raises
// `usage`. The caller then filters and sorts again.
template <class Row, class GroupOf>
void SetGroupCollapsed(lua_State* L, bool collapse, const char* usage, const char* bad, uint32_t* mask,
                       const std::vector<Row*>& rows, uint32_t count, GroupOf groupOf) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    const double index = lua_tonumber(L, 1);
    if (index < 1.0) {
        *mask = collapse ? 0 : 0xFFFFFFFFu;
        return;
    }
    uint32_t i = 0;
    const Row* row = FrameScript_ToIndex(index, count, &i) ? rows[i - 1] : nullptr;
    const int32_t p = row != nullptr && row->spell == -1 ? groupOf(*row) : -1;
    if (p < 0) {
        FrameScript_DisplayError(L, "%s", bad);
    }
    *mask = MaskSet(*mask, uint32_t(p), !collapse);
}

// The trainer's service texts (icon, description, step increase, spell
// statistics, effect lines and item stat lines), rows of its script table.
int TrainerScript_GetTrainerServiceIcon(lua_State* L);
int TrainerScript_GetTrainerServiceDescription(lua_State* L);
int TrainerScript_GetTrainerServiceStepIncrease(lua_State* L);
int TrainerScript_GetTrainerServiceSpellStats(lua_State* L);
int TrainerScript_GetTrainerServiceEffects(lua_State* L);
int TrainerScript_GetTrainerServiceItemStats(lua_State* L);


}  // namespace panelskills
