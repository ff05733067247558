// The trade-skill window: the recipes the player knows in one skill line,
// under one header per sub-class of the item each creates, with the slot
// and sub-class filters, collapsible headers, difficulty, the number the
// player can make, and making one (an ordinary spell cast).

#include <cstdlib>
#include <vector>

#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/tooltips/Tooltip.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/panels/skills/Skills.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::CheckIndex;
using panelinternal::Signal;

namespace {

// One row of the window, either a recipe or a group header. Records are reused between refreshes,
// and a header gets only its spell, class and sub-class written, so test spell before reading the
// other fields.
struct TradeSkillInfo {
    int32_t spell;  // -1: a header row
    int32_t difficulty;
    int32_t itemClass;
    int32_t itemSubClass;
    // Bits numbered as in kSlotKeys. Tested only for recipes; a header's value is not set.
    uint32_t slotMask;
    int32_t itemLevel;
    int32_t numAvailable;
    int32_t visible;
};

// One group of recipes. Its position in m_subClasses is also its bit number in the sub-class and
// collapse masks, so the flags here carry a group's state while positions are changing, and the
// masks carry it between refreshes.
struct TradeSkillSubClassInfo {
    int32_t itemClass;
    int32_t itemSubClass;
    // Recipes that pass the slot filter, including those hidden by collapsing. At 0 the header is
    // hidden as well.
    uint32_t count;
    int32_t filter;
    int32_t collapsed;
};

struct TradeSkillState {
    int32_t m_skillLine = 0;
    // The line opened last. It survives closing the window, which is how reopening the same line
    // keeps the slot filter and the selection.
    int32_t lastSkillLine = 0;
    std::vector<TradeSkillInfo*> m_skills;
    // The vector can hold more records than are in use. Only the first m_numSkills are current, so
    // loops must run to this count and not to the vector's size.
    uint32_t m_numSkills = 0;
    // Visible rows, headers included. This is the row count that scripts are given.
    uint32_t m_filteredSkills = 0;
    std::vector<TradeSkillSubClassInfo*> m_subClasses;
    uint32_t m_numSubClasses = 0;
    int32_t m_currentSelection = 0;
    // Created items whose records are still awaited. While it is nonzero the rows are recipes
    // only, with no headers yet.
    uint32_t m_itemsPending = 0;
    uint32_t m_availableSlots = 0;
    uint32_t m_subClassFilter = 0xFFFFFFFFu;
    uint32_t m_invTypeFilter = 0xFFFFFFFFu;
    // A set bit means that the group is expanded, the opposite sense of the collapsed flag in the
    // group record.
    uint32_t m_collapseFilter = 0xFFFFFFFFu;
};
TradeSkillState s_ts;

const char* const kDifficulties[4] = {"optimal", "medium", "easy", "trivial"};
constexpr uint32_t kSlotBits = 24;
// Indexed by bit number of a slot mask. Some names appear more than once, and SlotMask picks a
// single bit for rings, trinkets and bags so that each is offered once as a filter.
const char* const kSlotKeys[kSlotBits] = {
    "HEADSLOT",     "NECKSLOT",     "SHOULDERSLOT", "SHIRTSLOT",    "CHESTSLOT",         "WAISTSLOT",
    "LEGSSLOT",     "FEETSLOT",     "WRISTSLOT",    "HANDSSLOT",    "FINGER0SLOT",       "FINGER1SLOT",
    "TRINKETSLOT",  "TRINKETSLOT",  "BACKSLOT",     "MAINHANDSLOT", "SECONDARYHANDSLOT", "RANGEDSLOT",
    "TABARDSLOT",   "BAGSLOT",      "BAGSLOT",      "BAGSLOT",      "BAGSLOT",           "NONEQUIPSLOT",
};

const char* GroupName(const TradeSkillSubClassInfo& g) { return SubClassName(FindSubClass(g.itemClass, g.itemSubClass)); }

// The position is valid only until the groups are sorted or rebuilt. A result of -1 means that no
// group exists for the pair, and callers check it before indexing.
int32_t GroupPosition(int32_t itemClass, int32_t subClass) {
    for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
        if (s_ts.m_subClasses[i]->itemClass == itemClass && s_ts.m_subClasses[i]->itemSubClass == subClass) {
            return int32_t(i);
        }
    }
    return -1;
}

// Orders groups by item class and then by name, ignoring case. qsort passes pointers to the
// array's elements, which are pointers themselves, hence the double indirection.
int QSortSubClasses(const void* pa, const void* pb) {
    const TradeSkillSubClassInfo* a = *static_cast<TradeSkillSubClassInfo* const*>(pa);
    const TradeSkillSubClassInfo* b = *static_cast<TradeSkillSubClassInfo* const*>(pb);
    if (a->itemClass != b->itemClass) {
        return a->itemClass < b->itemClass ? -1 : 1;
    }
    if (FindSubClass(a->itemClass, a->itemSubClass) == nullptr ||
        FindSubClass(b->itemClass, b->itemSubClass) == nullptr) {
        return 0;
    }
    const char* na = GroupName(*a);
    const char* nb = GroupName(*b);
    return na != nullptr && nb != nullptr ? QStrCmpI(na, nb) : 0;
}

// Tells the shared row comparison where a row's group stands and whether the row is shown. It
// reads the current order of m_subClasses and the visible flags, so both must be settled before
// the rows are sorted. A row without a group counts as shown, at position 0.
void Placement(const TradeSkillInfo* r, int32_t* position, bool* shown) {
    const int32_t p = GroupPosition(r->itemClass, r->itemSubClass);
    *position = p < 0 ? 0 : p;
    *shown = p < 0 || (r->visible != 0 && s_ts.m_subClasses[uint32_t(p)]->filter != 0);
}

// Two recipes of one group: the easier to learn from first, then the
// higher item level, then by name.
int CompareRecipes(const TradeSkillInfo& a, const TradeSkillInfo& b, const SpellRec& ra, const SpellRec& rb) {
    if (a.difficulty != b.difficulty) {
        return a.difficulty < b.difficulty ? -1 : 1;
    }
    if (a.itemLevel != b.itemLevel) {
        return a.itemLevel > b.itemLevel ? -1 : 1;
    }
    return QStrCmpI(ra.m_Name.Get(), rb.m_Name.Get());
}

int QSortSkills(const void* pa, const void* pb) {
    return CompareGroupedRows(*static_cast<TradeSkillInfo* const*>(pa), *static_cast<TradeSkillInfo* const*>(pb),
                              Placement, CompareRecipes);
}

// Types 18, 11 and 12 are given one fixed bit each: 0x80000 is bit 19 (BAGSLOT), 0x400 bit 10
// (FINGER0SLOT) and 0x1000 bit 12 (TRINKETSLOT). Other types use the shared table. A type that
// yields no bit falls to bit 23, NONEQUIPSLOT, so each recipe matches at least one slot filter.
uint32_t SlotMask(int32_t inventoryType) {
    uint32_t mask = 0;
    if (inventoryType == 18) {
        mask = 0x80000;
    } else if (inventoryType == 11) {
        mask = 0x400;
    } else if (inventoryType == 12) {
        mask = 0x1000;
    } else if (inventoryType >= 0 && uint32_t(inventoryType) < NUM_INVENTORY_TYPES) {
        mask = g_ITEMTYPEARRAY[inventoryType];
    }
    return mask != 0 ? mask : 0x800000;
}

// Counts down the records that RefreshList is waiting for. When the last one arrives the list is
// rebuilt from the start, this time with the items at hand.
void TradeSkillListItemCallback(int32_t, const uint64_t&, void*, bool found) {
    if (!found) {
        return;
    }
    if (s_ts.m_itemsPending != 0) {
        --s_ts.m_itemsPending;
    }
    if (s_ts.m_itemsPending == 0) {
        CGTradeSkillInfo::RefreshList(1);
    }
}

// Used by single queries for an icon, stats, reagents or tools. The groups are kept, since only
// the displayed details have changed.
void TradeSkillItemCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        CGTradeSkillInfo::RefreshList(0);
    }
}

// Withdraws the list callbacks using the spells still held in the rows, so it must run before
// m_numSkills is reset or the records are freed. Callbacks left in place would count down for a
// list that is no longer being built.
void CancelPending() {
    if (s_ts.m_itemsPending == 0) {
        return;
    }
    for (uint32_t i = 0; i < s_ts.m_numSkills; ++i) {
        const SpellRec* spell = RowSpell(s_ts.m_skills[i]->spell);
        if (spell != nullptr && spell->m_EffectItemType[0] != 0) {
            g_itemDBCache.CancelCallback(spell->m_EffectItemType[0], TradeSkillListItemCallback, nullptr);
        }
    }
    s_ts.m_itemsPending = 0;
}

TradeSkillInfo* RowAt(lua_State* L, const char* usage) { return RowOfIndex(L, usage, s_ts.m_skills, s_ts.m_numSkills); }

const SpellRec* RecipeAt(lua_State* L, const char* usage) {
    const TradeSkillInfo* row = RowAt(L, usage);
    return row != nullptr ? RowSpell(row->spell) : nullptr;
}

// Only the open line is cleared. Rows and lastSkillLine stay, and the next RefreshList finds no
// line and empties the list. The close event is sent even if no line was open.
void Close() {
    s_ts.m_skillLine = 0;
    Signal(EVENT_TRADE_SKILL_CLOSE);
}

}  // namespace

// Resets counts but keeps the allocated records for reuse. With lastSkillLine at 0, the next line
// opened differs from it, so SetSkillLine starts with fresh filters.
void CGTradeSkillInfo::EnterWorld() {
    s_ts.m_skillLine = 0;
    s_ts.m_currentSelection = 0;
    s_ts.m_numSkills = 0;
    s_ts.m_filteredSkills = 0;
    s_ts.m_numSubClasses = 0;
    s_ts.lastSkillLine = 0;
}

void CGTradeSkillInfo::LeaveWorld() { CancelPending(); }

void CGTradeSkillInfo::ShutdownGame() {
    // Cancelling comes first because it reads the rows that are freed next. The counts go to 0
    // afterwards so that no loop runs over freed records.
    CancelPending();
    FreeRecords(s_ts.m_skills);
    FreeRecords(s_ts.m_subClasses);
    s_ts.m_numSkills = 0;
    s_ts.m_filteredSkills = 0;
    s_ts.m_numSubClasses = 0;
}

int32_t CGTradeSkillInfo::SkillLine() { return s_ts.m_skillLine; }
uint32_t CGTradeSkillInfo::NumSkills() { return s_ts.m_numSkills; }

// The index here is 0-based, unlike the row numbers of the script functions. Headers and indices
// past the end give 0.
int32_t CGTradeSkillInfo::SkillSpell(uint32_t index) {
    return index < s_ts.m_numSkills && s_ts.m_skills[index]->spell > 0 ? s_ts.m_skills[index]->spell : 0;
}

/// Casting the open line's spell again closes it; another line resets the
/// filters and the selection.
void CGTradeSkillInfo::SetSkillLine(int32_t skillLine) {
    CancelPending();
    if (skillLine == s_ts.m_skillLine) {
        Close();
        return;
    }
    // An unknown line leaves the open one as it is, though its pending item callbacks have already
    // been cancelled above.
    if (g_skillLineDB.GetRecord(skillLine) == nullptr) {
        return;
    }
    s_ts.m_skillLine = skillLine;
    if (skillLine != s_ts.lastSkillLine) {
        s_ts.m_subClassFilter = s_ts.m_invTypeFilter = s_ts.m_collapseFilter = 0xFFFFFFFFu;
        // RefreshList only adds bits to m_availableSlots, so the slots of the previous line would
        // stay on offer if they were not cleared here.
        s_ts.m_availableSlots = 0;
        s_ts.m_currentSelection = 0;
    }
    RefreshList(1);
    s_ts.lastSkillLine = skillLine;
    // The rows are counted before their items are known, so the show event can go out while
    // records are still awaited. The update event then comes from the refresh that completes the
    // list.
    if (s_ts.m_numSkills != 0) {
        Signal(EVENT_TRADE_SKILL_SHOW);
    }
}

/// Waits for every created item's record before it lists anything.
void CGTradeSkillInfo::RefreshList(int32_t rebuild) {
    CancelPending();
    struct Remembered {
        int32_t itemClass, itemSubClass, filter, collapsed;
    };
    // Filter and collapse states are remembered by class and sub-class and not by mask bit,
    // because a new group can shift positions. If a collapsed group moves from position 1 to 2,
    // its cleared bit must move from bit 1 to bit 2.
    std::vector<Remembered> remembered;
    s_ts.m_numSkills = 0;
    if (rebuild == 1) {
        for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
            const TradeSkillSubClassInfo& g = *s_ts.m_subClasses[i];
            remembered.push_back({g.itemClass, g.itemSubClass, g.filter, g.collapsed});
        }
        s_ts.m_numSubClasses = 0;
        s_ts.m_subClassFilter = 0xFFFFFFFFu;
        s_ts.m_collapseFilter = 0xFFFFFFFFu;
    }
    const CGPlayer_C* player = ActivePlayer();
    const std::vector<int32_t>* spells =
        s_ts.m_skillLine != 0 && player != nullptr ? player->GetTradeSkills(s_ts.m_skillLine) : nullptr;
    if (spells == nullptr) {
        return;
    }
    EnsureRecords(s_ts.m_skills, uint32_t(spells->size()));
    s_ts.m_numSkills = uint32_t(spells->size());
    for (uint32_t i = 0; i < s_ts.m_numSkills; ++i) {
        TradeSkillInfo& row = *s_ts.m_skills[i];
        row.spell = (*spells)[i];
        row.difficulty = 0;
        const SkillLineAbilityRec* ability =
            SpellTableLookupAbility(PlayerRace(player), PlayerClass(player), uint32_t(row.spell));
        if (ability != nullptr) {
            row.difficulty = Difficulty(ability->m_TrivialSkillLineRankHigh, ability->m_TrivialSkillLineRankLow,
                                        player->GetSkillRank(ability->m_SkillLine));
        }
        const SpellRec* spell = RowSpell(row.spell);
        if (spell == nullptr) {
            row.numAvailable = 0;
            continue;
        }
        row.numAvailable = NumAvailable(*spell);
        const ItemStats_C* item = g_itemDBCache.GetRecord(spell->m_EffectItemType[0], RecipeQuery(row.spell),
                                                          TradeSkillListItemCallback, nullptr);
        if (item == nullptr) {
            // The loop continues after a miss so that the remaining items are requested in the
            // same pass instead of one per refresh.
            ++s_ts.m_itemsPending;
            continue;
        }
        // Once a record is missing this pass cannot finish, so later rows are not filled in. The
        // loop only has to request their items.
        if (s_ts.m_itemsPending != 0) {
            continue;
        }
        if (rebuild == 1 && GroupPosition(item->m_classID, item->m_subClassID) < 0) {
            // A new group starts with count 0, filter on and not collapsed. States remembered from
            // before are put over these defaults below.
            EnsureRecords(s_ts.m_subClasses, s_ts.m_numSubClasses + 1);
            *s_ts.m_subClasses[s_ts.m_numSubClasses++] = TradeSkillSubClassInfo{item->m_classID, item->m_subClassID, 0, 1, 0};
        }
        row.itemClass = item->m_classID;
        row.itemSubClass = item->m_subClassID;
        row.itemLevel = item->m_itemLevel;
        row.slotMask = SlotMask(item->m_inventoryType);
        s_ts.m_availableSlots |= row.slotMask;
    }
    if (s_ts.m_itemsPending != 0) {
        return;
    }
    if (rebuild == 1) {
        for (const Remembered& r : remembered) {
            const int32_t p = GroupPosition(r.itemClass, r.itemSubClass);
            if (p >= 0) {
                s_ts.m_subClasses[uint32_t(p)]->filter = r.filter;
                s_ts.m_subClasses[uint32_t(p)]->collapsed = r.collapsed;
            }
        }
    }
    // Headers are appended behind the recipes, one per group, and the sort moves each to its
    // place. Ten recipes in three groups make 13 rows.
    EnsureRecords(s_ts.m_skills, s_ts.m_numSkills + s_ts.m_numSubClasses);
    for (uint32_t g = 0; g < s_ts.m_numSubClasses; ++g) {
        TradeSkillInfo& header = *s_ts.m_skills[s_ts.m_numSkills + g];
        header.spell = -1;
        header.itemClass = s_ts.m_subClasses[g]->itemClass;
        header.itemSubClass = s_ts.m_subClasses[g]->itemSubClass;
    }
    s_ts.m_numSkills += s_ts.m_numSubClasses;
    // The argument 0 makes the pass use the flags in the group records. The masks cannot be read
    // yet, as their bits refer to positions that are fixed only by the sort inside this call.
    FilterAndSortSkills(0);
    // The groups are now in final order, so the flags can be turned back into mask bits. Only
    // cleared bits need writing, because a rebuild set both masks to all ones.
    for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
        if (s_ts.m_subClasses[i]->filter == 0) {
            s_ts.m_subClassFilter = MaskSet(s_ts.m_subClassFilter, i, false);
        }
        if (s_ts.m_subClasses[i]->collapsed != 0) {
            s_ts.m_collapseFilter = MaskSet(s_ts.m_collapseFilter, i, false);
        }
    }
    Signal(EVENT_TRADE_SKILL_UPDATE);
}

// Counts the recipes per group, marks the visible rows, then sorts groups and rows. With reload 1
// the masks are first copied into the group flags, which is needed after a script has changed a
// mask. With 0 the flags are taken as they stand.
void CGTradeSkillInfo::FilterAndSortSkills(int32_t reload) {
    s_ts.m_filteredSkills = s_ts.m_numSkills;
    for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
        TradeSkillSubClassInfo& g = *s_ts.m_subClasses[i];
        g.count = 0;
        if (reload == 1) {
            g.filter = MaskBit(s_ts.m_subClassFilter, i) ? 1 : 0;
            g.collapsed = MaskBit(s_ts.m_collapseFilter, i) ? 0 : 1;
        }
    }
    // The counts must be complete before visibility is decided, since a header depends on its
    // group's total. Headers themselves are not counted.
    for (uint32_t r = 0; r < s_ts.m_numSkills; ++r) {
        const TradeSkillInfo& row = *s_ts.m_skills[r];
        const int32_t p = row.spell >= 0 ? GroupPosition(row.itemClass, row.itemSubClass) : -1;
        if (p >= 0 && (row.slotMask & s_ts.m_invTypeFilter) != 0) {
            ++s_ts.m_subClasses[uint32_t(p)]->count;
        }
    }
    for (uint32_t r = 0; r < s_ts.m_numSkills; ++r) {
        TradeSkillInfo& row = *s_ts.m_skills[r];
        bool visible = true;
        if (row.spell >= 0 && (row.slotMask & s_ts.m_invTypeFilter) == 0) {
            visible = false;
        } else if (s_ts.m_numSubClasses > 0) {
            const int32_t p = GroupPosition(row.itemClass, row.itemSubClass);
            const TradeSkillSubClassInfo& g = *s_ts.m_subClasses[p < 0 ? 0 : uint32_t(p)];
            // A header needs its group's filter on and at least one recipe that passes the slot
            // filter. A recipe also needs the group to be expanded. With 10 recipes and 2 headers,
            // collapsing a group of 4 leaves 12 - 4 = 8 visible rows, its header among them.
            visible = g.filter != 0 && g.count != 0 && !(row.spell >= 0 && g.collapsed != 0);
        }
        row.visible = visible ? 1 : 0;
        if (!visible) {
            --s_ts.m_filteredSkills;
        }
    }
    // Groups are sorted before rows, because Placement takes a row's position from the order of
    // the groups.
    if (s_ts.m_numSubClasses > 1) {
        std::qsort(s_ts.m_subClasses.data(), s_ts.m_numSubClasses, sizeof(TradeSkillSubClassInfo*), QSortSubClasses);
    }
    if (s_ts.m_numSkills > 1) {
        std::qsort(s_ts.m_skills.data(), s_ts.m_numSkills, sizeof(TradeSkillInfo*), QSortSkills);
    }
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

// To be called after each change of a mask. It copies the masks into the groups and sends the
// update event without asking the item cache again.
void Updated() {
    CGTradeSkillInfo::FilterAndSortSkills(1);
    Signal(EVENT_TRADE_SKILL_UPDATE);
}

int Script_CloseTradeSkill(lua_State*) {
    Close();
    return 0;
}

int Script_GetNumTradeSkills(lua_State* L) {
    lua_pushnumber(L, s_ts.m_filteredSkills);
    return 1;
}

// Returns name, kind, number and expanded flag. The kind is "header" for a group and a difficulty
// name for a recipe, whose fourth value is nil. A bad index, an unknown spell or a group without a
// name gives nil, nil, 0, nil, so there are four results in each case.
int Script_GetTradeSkillInfo(lua_State* L) {
    const TradeSkillInfo* row = RowAt(L, "Usage: GetTradeSkillInfo(index)");
    if (row != nullptr && row->spell == -1) {
        const int32_t p = GroupPosition(row->itemClass, row->itemSubClass);
        const char* name = p >= 0 ? GroupName(*s_ts.m_subClasses[uint32_t(p)]) : nullptr;
        if (name != nullptr) {
            lua_pushstring(L, name);
            lua_pushstring(L, "header");
            lua_pushnumber(L, 0);
            FrameScript_PushFlag(L, MaskBit(s_ts.m_collapseFilter, uint32_t(p)));
            return 4;
        }
    } else if (const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr) {
        lua_pushstring(L, spell->m_Name.Get());
        lua_pushstring(L, kDifficulties[row->difficulty & 3]);
        lua_pushnumber(L, row->numAvailable);
        lua_pushnil(L);
        return 4;
    }
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushnumber(L, 0);
    lua_pushnil(L);
    return 4;
}

int Script_SelectTradeSkill(lua_State* L) {
    // What is stored is the selected recipe's spell and not its row number, so the selection still
    // finds its recipe after the rows have been sorted again.
    s_ts.m_currentSelection = SelectionOf(RowAt(L, "Usage: SelectTradeSkill(index)"));
    return 0;
}

int Script_GetTradeSkillSelectionIndex(lua_State* L) {
    lua_pushnumber(L, IndexOfSpell(s_ts.m_skills, s_ts.m_numSkills, s_ts.m_currentSelection));
    return 1;
}

int Script_GetTradeSkillCooldown(lua_State* L) {
    const TradeSkillInfo* row = RowAt(L, "Usage: GetTradeSkillCooldown(index)");
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    if (row != nullptr && row->spell > 0 &&
        Spell_C_GetSpellCooldown(row->spell, SPELL_HISTORY_PLAYER, &duration, &start, &enabled) && duration != 0) {
        // The unsigned sum may wrap together with the millisecond clock, and the signed difference
        // still comes out right. A start of 0xFFFFFF00 plus 1000 wraps to 744, and at clock 244
        // that leaves 500 ms, returned as 0.5 seconds.
        const int32_t left = int32_t(start + duration - OsGetAsyncTimeMs());
        if (left > 0) {
            lua_pushnumber(L, double(left) / 1000.0);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int Script_GetTradeSkillIcon(lua_State* L) {
    const SpellRec* spell = RecipeAt(L, "Usage: GetTradeSkillIcon(index)");
    const int32_t made = spell != nullptr ? spell->m_EffectItemType[0] : 0;
    const int32_t query = spell != nullptr ? spell->m_ID : 0;
    // A null item here can mean a header, a recipe that makes no item, or a record still on its
    // way. The icon is nil in each case, and the callback refreshes the list if the record
    // arrives.
    return PushItemIcon(L, spell != nullptr ? RecipeItem(made, RecipeQuery(query), TradeSkillItemCallback) : nullptr);
}

int Script_GetTradeSkillNumMade(lua_State* L) {
    const SpellRec* spell = RecipeAt(L, "Usage: GetTradeSkillNumMade(index)");
    // Both bounds start at 1 and are raised to at least 1 below, so a header or a spell with
    // smaller points reports one item made.
    int32_t lo = 1, hi = 1;
    if (spell != nullptr) {
        Spell_C_GetMinMaxPoints(spell, 0, lo, hi, 0, 0, 0);
    }
    lua_pushnumber(L, lo < 1 ? 1 : lo);
    lua_pushnumber(L, hi < 1 ? 1 : hi);
    return 2;
}

int Script_GetTradeSkillLine(lua_State* L) {
    const SkillLineRec* line = g_skillLineDB.GetRecord(s_ts.m_skillLine);
    lua_pushstring(L, line != nullptr ? line->m_DisplayName.Get() : "UNKNOWN");
    return 1;
}

int Script_GetTradeSkillItemStats(lua_State* L) {
    const SpellRec* spell = RecipeAt(L, "Usage: GetTradeSkillItemStats(index)");
    const int32_t made = spell != nullptr ? spell->m_EffectItemType[0] : 0;
    const ItemStats_C* item =
        spell != nullptr ? RecipeItem(made, RecipeQuery(spell->m_ID), TradeSkillItemCallback) : nullptr;
    // The number of results varies with the item, and is 0 while its record is missing.
    return item != nullptr ? PushItemStatLines(L, *item) : 0;
}

int Script_GetTradeSkillItemLink(lua_State* L) {
    const SpellRec* spell = RecipeAt(L, "Usage: GetTradeSkillItemLink(index)");
    const int32_t made = spell != nullptr ? spell->m_EffectItemType[0] : 0;
    // No callback is passed, so asking for a link does not cause a list refresh by itself. Without
    // the record there is no result at all.
    const ItemStats_C* item = spell != nullptr ? RecipeItem(made, RecipeQuery(spell->m_ID), nullptr) : nullptr;
    if (item == nullptr) {
        return 0;
    }
    char name[256];
    CGItem_C::GetFullItemName(name, sizeof name, spell->m_EffectItemType[0], 0);
    lua_pushstring(L, CGTooltip::GetItemHyperlinkString(spell->m_EffectItemType[0], uint32_t(item->m_quality), 0, 0, 0,
                                                         name));
    return 1;
}

int Script_GetTradeSkillNumReagents(lua_State* L) {
    lua_pushnumber(L, NumReagents(RecipeAt(L, "Usage: GetTradeSkillNumReagents(index)")));
    return 1;
}

int Script_GetTradeSkillReagentInfo(lua_State* L) {
    const char* usage = "Usage: GetTradeSkillReagentInfo(index, reagentIndex)";
    const SpellRec* spell = RecipeAt(L, usage);
    return PushReagentInfo(L, spell, CheckIndex(L, 2, usage), TradeSkillItemCallback);
}

int Script_GetTradeSkillTools(lua_State* L) {
    return PushTools(L, RecipeAt(L, "Usage: GetTradeSkillTools(index)"), TradeSkillItemCallback);
}

int Script_GetTradeSkillSubClasses(lua_State* L) {
    int results = 0;
    for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
        if (const char* name = GroupName(*s_ts.m_subClasses[i])) {
            lua_pushstring(L, name);
            ++results;
        }
    }
    return results;
}

int Script_GetTradeSkillInvSlots(lua_State* L) {
    int results = 0;
    for (uint32_t bit = 0; bit < kSlotBits; ++bit) {
        if (MaskBit(s_ts.m_availableSlots, bit)) {
            lua_pushstring(L, KeyText(kSlotKeys[bit]));
            ++results;
        }
    }
    return results;
}

// The bit of the n-th (1-based) slot listed, or -1.
int32_t NthSlotBit(uint32_t n) {
    for (uint32_t bit = 0; bit < kSlotBits; ++bit) {
        // With bits 4, 15 and 23 available and n = 2, bit 4 lowers n to 1 and bit 15 lowers it to
        // 0, so 15 is returned. The decrement happens only on available bits.
        if (MaskBit(s_ts.m_availableSlots, bit) && --n == 0) {
            return int32_t(bit);
        }
    }
    return -1;
}

// Reads the script's second and third arguments. Off clears this bit and leaves the others, on
// with a nonzero third argument leaves this bit as the only one set, and plain on adds it to the
// rest.
void ApplyOnOff(lua_State* L, uint32_t* mask, uint32_t bit, const char* missing) {
    if (!lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", missing);
    }
    if (lua_tonumber(L, 2) == 0) {
        *mask = MaskSet(*mask, bit, false);
    } else if (lua_isnumber(L, 3) && lua_tonumber(L, 3) != 0) {
        *mask = MaskOnly(bit);
    } else {
        *mask = MaskSet(*mask, bit, true);
    }
}

int Script_SetTradeSkillSubClassFilter(lua_State* L) {
    if (!lua_isnumber(L, 1) && !lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetTradeSkillSubClassFilter(index [, on\\off, exclusive])");
    }
    const double index = lua_tonumber(L, 1);
    // Index 0 means all groups. Lua converts a string that is not a number to 0, so such a string
    // also turns every group on.
    if (index < 1.0) {
        s_ts.m_subClassFilter = 0xFFFFFFFFu;
    } else {
        uint32_t i = 0;
        if (!FrameScript_ToIndex(index, s_ts.m_numSubClasses, &i)) {
            FrameScript_DisplayError(L, "Bad sub class in SetTradeSkillSubClassFilter");
        }
        // Script indices start at 1 and mask bits at 0, hence i - 1.
        ApplyOnOff(L, &s_ts.m_subClassFilter, i - 1, "Missing on//off parameter in SetTradeSkillSubClassFilter");
    }
    Updated();
    return 0;
}

int Script_GetTradeSkillSubClassFilter(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetTradeSkillSubClassFilter(index)");
    }
    const double index = lua_tonumber(L, 1);
    if (index < 1.0) {
        // Only the bits of existing groups are tested, so bits beyond them cannot affect the
        // answer. With no groups the result is true.
        bool all = true;
        for (uint32_t i = 0; i < s_ts.m_numSubClasses; ++i) {
            all = all && MaskBit(s_ts.m_subClassFilter, i);
        }
        return FrameScript_PushFlag(L, all);
    }
    uint32_t i = 0;
    if (!FrameScript_ToIndex(index, s_ts.m_numSubClasses, &i)) {
        FrameScript_DisplayError(L, "Bad sub class in GetTradeSkillSubClassFilter");
    }
    return FrameScript_PushFlag(L, MaskBit(s_ts.m_subClassFilter, i - 1));
}

int Script_SetTradeSkillInvSlotFilter(lua_State* L) {
    if (!lua_isnumber(L, 1) && !lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetTradeSkillInvSlotFilter(index [, on\\off, exclusive])");
    }
    const double index = lua_tonumber(L, 1);
    if (index < 1.0) {
        s_ts.m_invTypeFilter = 0xFFFFFFFFu;
    } else {
        const int32_t bit = NthSlotBit(panelinternal::ToUnsigned(index));
        if (bit < 0) {
            FrameScript_DisplayError(L, "Bad inv slot in SetTradeSkillInvSlotFilter");
        }
        ApplyOnOff(L, &s_ts.m_invTypeFilter, uint32_t(bit), "Missing on//off parameter in SetTradeSkillInvSlotFilter");
    }
    Updated();
    return 0;
}

int Script_GetTradeSkillInvSlotFilter(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetTradeSkillInvSlotFilter(index)");
    }
    const double index = lua_tonumber(L, 1);
    if (index < 1.0) {
        // Only the slots on offer are compared. A slot switched off that none of the recipes uses
        // does not stop this from reporting that all are on.
        return FrameScript_PushFlag(L, (s_ts.m_availableSlots & s_ts.m_invTypeFilter) == s_ts.m_availableSlots);
    }
    const int32_t bit = NthSlotBit(panelinternal::ToUnsigned(index));
    if (bit < 0) {
        FrameScript_DisplayError(L, "Bad inv type in GetTradeSkillInvSlotFilter");
    }
    return FrameScript_PushFlag(L, MaskBit(s_ts.m_invTypeFilter, uint32_t(bit)));
}

int CollapseOrExpand(lua_State* L, bool collapse) {
    SetGroupCollapsed(L, collapse,
                      collapse ? "Usage: CollapseTradeSkillSubClass(index)" : "Usage: ExpandTradeSkillSubClass(index)",
                      collapse ? "Bad sub class in CollapseTradeSkillSubClass"
                               : "Bad skill line in ExpandTradeSkillSubClass",
                      &s_ts.m_collapseFilter, s_ts.m_skills, s_ts.m_numSkills,
                      [](const TradeSkillInfo& row) { return GroupPosition(row.itemClass, row.itemSubClass); });
    // SetGroupCollapsed is given only the mask, so the group flags and the visible rows are
    // brought in line with it here.
    Updated();
    return 0;
}

int Script_CollapseTradeSkillSubClass(lua_State* L) { return CollapseOrExpand(L, true); }
int Script_ExpandTradeSkillSubClass(lua_State* L) { return CollapseOrExpand(L, false); }

// Returns the 1-based row of the first recipe, or 0 if only headers are visible. The search stops
// at m_filteredSkills and so relies on the sort having put the visible rows first.
int Script_GetFirstTradeSkill(lua_State* L) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < s_ts.m_filteredSkills && i < s_ts.m_numSkills && found == 0; ++i) {
        found = s_ts.m_skills[i]->spell > 0 ? i + 1 : 0;
    }
    lua_pushnumber(L, found);
    return 1;
}

int Script_DoTradeSkill(lua_State* L) {
    const TradeSkillInfo* row = RowAt(L, "Usage: DoTradeSkill(index)");
    CastRowSpell(row != nullptr ? row->spell : 0);
    return 0;
}

// Registration and removal both read this table, so a function added here is covered by both.
const FrameScript_Method kTradeSkillFunctions[] = {
    {"CloseTradeSkill", Script_CloseTradeSkill},
    {"GetNumTradeSkills", Script_GetNumTradeSkills},
    {"GetTradeSkillInfo", Script_GetTradeSkillInfo},
    {"SelectTradeSkill", Script_SelectTradeSkill},
    {"GetTradeSkillSelectionIndex", Script_GetTradeSkillSelectionIndex},
    {"GetTradeSkillCooldown", Script_GetTradeSkillCooldown},
    {"GetTradeSkillIcon", Script_GetTradeSkillIcon},
    {"GetTradeSkillNumMade", Script_GetTradeSkillNumMade},
    {"GetTradeSkillLine", Script_GetTradeSkillLine},
    {"GetTradeSkillItemStats", Script_GetTradeSkillItemStats},
    {"GetTradeSkillItemLink", Script_GetTradeSkillItemLink},
    {"GetTradeSkillNumReagents", Script_GetTradeSkillNumReagents},
    {"GetTradeSkillReagentInfo", Script_GetTradeSkillReagentInfo},
    {"GetTradeSkillTools", Script_GetTradeSkillTools},
    {"GetTradeSkillSubClasses", Script_GetTradeSkillSubClasses},
    {"GetTradeSkillInvSlots", Script_GetTradeSkillInvSlots},
    {"SetTradeSkillSubClassFilter", Script_SetTradeSkillSubClassFilter},
    {"GetTradeSkillSubClassFilter", Script_GetTradeSkillSubClassFilter},
    {"SetTradeSkillInvSlotFilter", Script_SetTradeSkillInvSlotFilter},
    {"GetTradeSkillInvSlotFilter", Script_GetTradeSkillInvSlotFilter},
    {"CollapseTradeSkillSubClass", Script_CollapseTradeSkillSubClass},
    {"ExpandTradeSkillSubClass", Script_ExpandTradeSkillSubClass},
    {"GetFirstTradeSkill", Script_GetFirstTradeSkill},
    {"DoTradeSkill", Script_DoTradeSkill},
};

}  // namespace

void CGTradeSkillInfo::RegisterScriptFunctions() { FrameScript_RegisterFunctions(kTradeSkillFunctions); }

void CGTradeSkillInfo::UnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kTradeSkillFunctions); }
