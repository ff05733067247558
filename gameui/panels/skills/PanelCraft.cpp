// The craft window: the spells of one craft kind (teaching the pet,
// disguises, enchantments) grouped by skill line, with collapsible headers,
// difficulty, the number the player can cast from the reagents carried, and
// casting. The list is rebuilt whole on every refresh.

#include <cstdlib>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/chat/Chat.h"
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

// Keeps one shared state, s_c, that the C++ entry points and the script functions both work on.
// SetCraftType picks the kind and calls RefreshList, which turns the player's craft spells into
// rows, adds a header per skill line and hands over to FilterAndSortSkills for collapsing,
// counting and order. Script functions then read rows by index, so an index holds only until the
// next sort. Collapsing a header changes the mask and repeats the filter and sort without
// rebuilding the rows.
enum : int32_t { EFFECT_LEARN_SPELL = 36, EFFECT_LEARN_PET_SPELL = 57, TARGET_PET = 5 };

// One row of the window. A header row uses only spell and skillLine; a spell without an ability
// record has skillLine 0 and is grouped under that.
struct CraftInfo {
    int32_t spell;  // -1: a header row
    int32_t skillLine;
    int32_t numAvailable;
    int32_t type;  // 0 none, 1 to 4 the difficulties, 5 used
};

// One group of rows. FilterAndSortSkills fills count, the group's spells without its header, and
// collapsed, a copy of the group's bit in the collapse mask.
struct CraftSkillLineInfo {
    int32_t skillLine;
    uint32_t count;
    int32_t collapsed;
};

// The craft kinds: 0 no window, 1 teaching the pet, 2 disguises, 3 enchantments.
using SPELL_CAST_UI_TYPE = int32_t;

struct CraftState {
    SPELL_CAST_UI_TYPE m_craftType = 0;
    // A pool of row records: only the first m_numSkills are live, and later ones may hold
    // leftovers of a longer list. m_skillLines pairs with m_numSkillLines the same way.
    std::vector<CraftInfo*> m_skills;
    uint32_t m_numSkills = 0;
    // Rows left after the spells of collapsed groups are taken off; this is the count scripts see,
    // while m_numSkills also includes the hidden ones.
    uint32_t m_filteredSkills = 0;
    std::vector<CraftSkillLineInfo*> m_skillLines;
    uint32_t m_numSkillLines = 0;
    // A spell id, not a row position, so the selection survives re-sorting; 0 when a window opens.
    int32_t m_currentSelection = 0;
    // Bit i set means the group at position i is expanded, so all ones opens everything;
    // 0xFFFFFFFD would collapse group 1 alone.
    uint32_t m_collapseFilter = 0xFFFFFFFFu;
};
CraftState s_c;

// Indexed by CraftInfo::type, so the order must match its values 0 to 5.
const char* const kTypes[6] = {"none", "optimal", "medium", "easy", "trivial", "used"};
const char* const kTokens[4] = {"USE", "TRAIN", "DISGUISE", "ENSCRIBE"};

// The group's place among the live skill lines, or -1. It is also the group's bit number in the
// collapse mask. With a single skill line no groups are kept, so the answer is -1 for every row.
int32_t GroupPosition(int32_t skillLine) {
    for (uint32_t i = 0; i < s_c.m_numSkillLines; ++i) {
        if (s_c.m_skillLines[i]->skillLine == skillLine) {
            return int32_t(i);
        }
    }
    return -1;
}

// qsort passes pointers to the array's elements, which are pointers themselves, hence the double
// indirection. Lines without a record compare as equal.
int QSortSkillLines(const void* pa, const void* pb) {
    const CraftSkillLineInfo* a = *static_cast<CraftSkillLineInfo* const*>(pa);
    const CraftSkillLineInfo* b = *static_cast<CraftSkillLineInfo* const*>(pb);
    if (a->skillLine == b->skillLine) {
        return 0;
    }
    const SkillLineRec* la = g_skillLineDB.GetRecord(a->skillLine);
    const SkillLineRec* lb = g_skillLineDB.GetRecord(b->skillLine);
    return la != nullptr && lb != nullptr ? QStrCmpI(la->m_DisplayName.Get(), lb->m_DisplayName.Get()) : 0;
}

// Tells CompareGroupedRows where a row's group stands and whether the row is visible. Headers stay
// visible when their group is collapsed; a row without a group counts as position 0 and visible,
// which is the case of a list without headers.
void Placement(const CraftInfo* r, int32_t* position, bool* shown) {
    const int32_t p = GroupPosition(r->skillLine);
    *position = p < 0 ? 0 : p;
    *shown = p < 0 || r->spell == -1 || s_c.m_skillLines[uint32_t(p)]->collapsed == 0;
}

// Two spells of one group: by type ("none" first, "used" last), then by
// name, for the pet's window by sub-text first.
template <bool kSubTextFirst>
int CompareSpells(const CraftInfo& a, const CraftInfo& b, const SpellRec& ra, const SpellRec& rb) {
    if (a.type != b.type) {
        return a.type < b.type ? -1 : 1;
    }
    if (kSubTextFirst) {
        if (int c = QStrCmpI(ra.m_NameSubtext.Get(), rb.m_NameSubtext.Get())) {
            return c;
        }
    }
    return QStrCmpI(ra.m_Name.Get(), rb.m_Name.Get());
}

int QSortSkills(const void* pa, const void* pb) {
    return CompareGroupedRows(*static_cast<CraftInfo* const*>(pa), *static_cast<CraftInfo* const*>(pb), Placement,
                              CompareSpells<false>);
}

int QSortPetSkills(const void* pa, const void* pb) {
    return CompareGroupedRows(*static_cast<CraftInfo* const*>(pa), *static_cast<CraftInfo* const*>(pb), Placement,
                              CompareSpells<true>);
}

// A reagent's item record arrived: the list is rebuilt, and its update event lets scripts ask for
// the reagent again. If the window has been closed meanwhile, the refresh only empties the list.
void CraftReagentItemCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        CGCraftInfo::RefreshList();
    }
}

CraftInfo* RowAt(lua_State* L, const char* usage) { return RowOfIndex(L, usage, s_c.m_skills, s_c.m_numSkills); }

const SpellRec* SpellAt(lua_State* L, const char* usage) {
    const CraftInfo* row = RowAt(L, usage);
    return row != nullptr ? RowSpell(row->spell) : nullptr;
}

// Whether the unit the first teaching effect aims at knows what it teaches.
bool TaughtAlready(const SpellRec& spell, const CGPlayer_C* player) {
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell.m_Effect[e] != EFFECT_LEARN_SPELL) {
            continue;
        }
        // Either implicit target naming the pet is enough to ask the summoned unit instead of the
        // player; without such a unit the spell counts as not known.
        const bool toPet = spell.m_ImplicitTargetA[e] == TARGET_PET || spell.m_ImplicitTargetB[e] == TARGET_PET;
        const CGUnit_C* unit = toPet ? UnitOf(player->GetUnitGUID(UNIT_FIELD_SUMMON)) : player;
        // Returns inside the loop on purpose: the first EFFECT_LEARN_SPELL decides, and later
        // effects are not looked at.
        return unit != nullptr && unit->IsSpellKnown(spell.m_EffectTriggerSpell[e]);
    }
    return false;
}

}  // namespace

// Only the counts go to zero; the row and group records stay allocated for the next list and are
// freed in ShutdownGame.
void CGCraftInfo::EnterWorld() {
    s_c.m_craftType = 0;
    s_c.m_currentSelection = 0;
    s_c.m_numSkills = 0;
    s_c.m_numSkillLines = 0;
    s_c.m_filteredSkills = 0;
}

void CGCraftInfo::ShutdownGame() {
    FreeRecords(s_c.m_skills);
    FreeRecords(s_c.m_skillLines);
    s_c.m_numSkills = 0;
    s_c.m_numSkillLines = 0;
    s_c.m_filteredSkills = 0;
}

int32_t CGCraftInfo::CraftType() { return s_c.m_craftType; }

uint32_t CGCraftInfo::NumSkills() { return s_c.m_numSkills; }

// Gives 0 both past the list and for a header, whose spell is -1.
int32_t CGCraftInfo::SkillSpell(uint32_t index) {
    return index < s_c.m_numSkills && s_c.m_skills[index]->spell > 0 ? s_c.m_skills[index]->spell : 0;
}

void CGCraftInfo::SetCraftType(int32_t kind) {
    // Asking for the open kind again closes the window. The rows are left as they are, since the
    // next opening rebuilds them.
    if (kind == s_c.m_craftType) {
        s_c.m_craftType = 0;
        Signal(EVENT_CRAFT_CLOSE);
        return;
    }
    s_c.m_craftType = kind;
    s_c.m_currentSelection = 0;
    // The mask must be reset before RefreshList, which reads it through FilterAndSortSkills;
    // otherwise the groups of the former kind would decide what is collapsed here.
    s_c.m_collapseFilter = 0xFFFFFFFFu;
    RefreshList();
    Signal(EVENT_CRAFT_SHOW);
}

void CGCraftInfo::RefreshList() {
    s_c.m_numSkills = 0;
    s_c.m_numSkillLines = 0;
    const CGPlayer_C* player = ActivePlayer();
    // The range check comes before the cast to unsigned, so kind 0 or an unknown kind never
    // reaches GetCraftSkills and simply yields no list.
    const std::vector<int32_t>* spells = s_c.m_craftType >= 1 && s_c.m_craftType <= 3 && player != nullptr
                                             ? player->GetCraftSkills(uint32_t(s_c.m_craftType))
                                             : nullptr;
    if (spells == nullptr) {
        return;
    }
    EnsureRecords(s_c.m_skills, uint32_t(spells->size()));
    s_c.m_numSkills = uint32_t(spells->size());
    for (uint32_t i = 0; i < s_c.m_numSkills; ++i) {
        CraftInfo& row = *s_c.m_skills[i];
        row.spell = (*spells)[i];
        const SkillLineAbilityRec* ability = player->LookupAbility(row.spell);
        row.skillLine = ability != nullptr ? ability->m_SkillLine : 0;
        row.type = 0;
        // An ability without a high trivial rank has no difficulty and keeps type 0; otherwise
        // Difficulty's result is shifted by one to leave 0 for "none".
        if (ability != nullptr && ability->m_TrivialSkillLineRankHigh != 0) {
            row.type = 1 + Difficulty(ability->m_TrivialSkillLineRankHigh, ability->m_TrivialSkillLineRankLow,
                                      player->GetSkillRank(ability->m_SkillLine));
        }
        const SpellRec* spell = RowSpell(row.spell);
        row.numAvailable = spell != nullptr ? NumAvailable(*spell) : 0;
        // "Used" is given only to spells without a difficulty, so a row that has one keeps it even
        // if what it teaches is known.
        if (spell != nullptr && row.type == 0 && TaughtAlready(*spell, player)) {
            row.type = 5;
        }
        if (GroupPosition(row.skillLine) < 0) {
            EnsureRecords(s_c.m_skillLines, s_c.m_numSkillLines + 1);
            *s_c.m_skillLines[s_c.m_numSkillLines++] = CraftSkillLineInfo{row.skillLine, 0, 0};
        }
    }
    // Makes room for the headers behind the spell rows before they are written; m_numSkills still
    // counts spells alone here, so it is the index of the first header.
    EnsureRecords(s_c.m_skills, s_c.m_numSkills + s_c.m_numSkillLines);
    for (uint32_t g = 0; g < s_c.m_numSkillLines; ++g) {
        CraftInfo& header = *s_c.m_skills[s_c.m_numSkills + g];
        header.spell = -1;
        header.skillLine = s_c.m_skillLines[g]->skillLine;
    }
    // Spells of a single skill line need no header.
    if (s_c.m_numSkillLines == 1) {
        s_c.m_numSkillLines = 0;
    }
    // Five spells of two skill lines make 7 rows. Five of one line stay at 5, and the header
    // written at index 5 lies past the live rows.
    s_c.m_numSkills += s_c.m_numSkillLines;
    FilterAndSortSkills();
    Signal(EVENT_CRAFT_UPDATE);
}

// Needs the rows and groups already in place. It copies the mask into the groups, counts spells
// and visible rows, then sorts, so it can be repeated alone after a mask change.
void CGCraftInfo::FilterAndSortSkills() {
    s_c.m_filteredSkills = s_c.m_numSkills;
    for (uint32_t i = 0; i < s_c.m_numSkillLines; ++i) {
        s_c.m_skillLines[i]->collapsed = MaskBit(s_c.m_collapseFilter, i) ? 0 : 1;
        s_c.m_skillLines[i]->count = 0;
    }
    for (uint32_t r = 0; r < s_c.m_numSkills; ++r) {
        for (uint32_t g = 0; s_c.m_skills[r]->spell >= 0 && g < s_c.m_numSkillLines; ++g) {
            s_c.m_skillLines[g]->count += s_c.m_skillLines[g]->skillLine == s_c.m_skills[r]->skillLine ? 1 : 0;
        }
    }
    // Without groups nothing can be hidden, and the loop must not run, because the fallback to
    // group 0 below would have no live group to use.
    for (uint32_t r = 0; s_c.m_numSkillLines > 0 && r < s_c.m_numSkills; ++r) {
        const CraftInfo& row = *s_c.m_skills[r];
        const int32_t p = GroupPosition(row.skillLine);
        const CraftSkillLineInfo& g = *s_c.m_skillLines[p < 0 ? 0 : uint32_t(p)];
        // With groups of 3 and 2 spells there are 7 rows; collapsing the first takes off its 3
        // spells but not its header, leaving 4.
        if (g.count == 0 || (row.spell >= 0 && g.collapsed != 0)) {
            --s_c.m_filteredSkills;
        }
    }
    if (s_c.m_numSkillLines > 1) {
        // Groups are sorted before rows because Placement looks up each row's group position
        // during the row sort. Only pointers move, so each group keeps its count and collapsed
        // flag.
        std::qsort(s_c.m_skillLines.data(), s_c.m_numSkillLines, sizeof(CraftSkillLineInfo*), QSortSkillLines);
    }
    if (s_c.m_numSkills > 1) {
        std::qsort(s_c.m_skills.data(), s_c.m_numSkills, sizeof(CraftInfo*), s_c.m_craftType == 1 ? QSortPetSkills : QSortSkills);
    }
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_CloseCraft(lua_State*) {
    s_c.m_craftType = 0;
    Signal(EVENT_CRAFT_CLOSE);
    return 0;
}

int Script_GetCraftName(lua_State* L) {
    const CGPlayer_C* player = ActivePlayer();
    const SpellRec* spell =
        player != nullptr && s_c.m_craftType > 0 ? RowSpell(player->GetCraftSkillActivator(uint32_t(s_c.m_craftType))) : nullptr;
    PushStringOrNil(L, spell != nullptr ? spell->m_Name.Get() : nullptr);
    return 1;
}

/// A kind past the token table (spell data may name one) shows as "USE".
int Script_GetCraftButtonToken(lua_State* L) {
    lua_pushstring(L, s_c.m_craftType >= 0 && s_c.m_craftType < 4 ? kTokens[s_c.m_craftType] : kTokens[0]);
    return 1;
}

// The visible rows, not all rows, so spells in collapsed groups are left out.
int Script_GetNumCrafts(lua_State* L) {
    lua_pushnumber(L, s_c.m_filteredSkills);
    return 1;
}

// Five values for a header or a spell: name, sub-text, type, number castable and, for headers
// only, the expanded flag. A missing row or record gives four nils, and Lua fills a fifth variable
// with nil itself.
int Script_GetCraftInfo(lua_State* L) {
    const CraftInfo* row = RowAt(L, "Usage: GetCraftInfo(index)");
    if (row != nullptr && row->spell == -1) {
        const SkillLineRec* line = g_skillLineDB.GetRecord(row->skillLine);
        if (line != nullptr) {
            lua_pushstring(L, line->m_DisplayName.Get());
            lua_pushnil(L);
            lua_pushstring(L, "header");
            lua_pushnumber(L, 0);
            FrameScript_PushFlag(L, MaskBit(s_c.m_collapseFilter, uint32_t(GroupPosition(row->skillLine))));
            return 5;
        }
    } else if (const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr) {
        lua_pushstring(L, spell->m_Name.Get());
        lua_pushstring(L, spell->m_NameSubtext.Get());
        lua_pushstring(L, kTypes[row->type >= 0 && row->type < 6 ? row->type : 0]);
        lua_pushnumber(L, row->numAvailable);
        lua_pushnil(L);
        return 5;
    }
    for (int i = 0; i < 4; ++i) {
        lua_pushnil(L);
    }
    return 4;
}

// Stores the spell behind the row instead of its index; GetCraftSelectionIndex searches for it
// again, so the answer follows the spell when rows move.
int Script_SelectCraft(lua_State* L) {
    s_c.m_currentSelection = SelectionOf(RowAt(L, "Usage: SelectCraft(index)"));
    return 0;
}

int Script_GetCraftSelectionIndex(lua_State* L) {
    lua_pushnumber(L, IndexOfSpell(s_c.m_skills, s_c.m_numSkills, s_c.m_currentSelection));
    return 1;
}

int Script_GetCraftIcon(lua_State* L) {
    const SpellRec* spell = SpellAt(L, "Usage: GetCraftIcon(index)");
    const SpellIconRec* icon = spell != nullptr ? g_spellIconDB.GetRecord(spell->m_SpellIconID) : nullptr;
    PushStringOrNil(L, icon != nullptr ? icon->m_TextureFilename : nullptr);
    return 1;
}

int Script_GetCraftSkillLine(lua_State* L) {
    const CraftInfo* row = RowAt(L, "Usage: GetCraftSkillLine(index)");
    const SkillLineRec* line = row != nullptr ? g_skillLineDB.GetRecord(row->skillLine) : nullptr;
    PushStringOrNil(L, line != nullptr ? line->m_DisplayName.Get() : nullptr);
    return 1;
}

int Script_GetCraftNumReagents(lua_State* L) {
    lua_pushnumber(L, NumReagents(SpellAt(L, "Usage: GetCraftNumReagents(index)")));
    return 1;
}

int Script_GetCraftReagentInfo(lua_State* L) {
    const char* usage = "Usage: GetCraftReagentInfo(index, reagentIndex)";
    const SpellRec* spell = SpellAt(L, usage);
    return PushReagentInfo(L, spell, CheckIndex(L, 2, usage), CraftReagentItemCallback);
}

int Script_GetCraftSpellFocus(lua_State* L) {
    return PushTools(L, SpellAt(L, "Usage: GetCraftSpellFocus(index)"), CraftReagentItemCallback);
}

/// The spell's own description, else that of the spell its first teaching
/// effect teaches, with the spell text parser's values; for the pet's
/// window, and for a pet spell taught, the values are the pet's.
int Script_GetCraftDescription(lua_State* L) {
    const SpellRec* spell = SpellAt(L, "Usage: GetCraftDescription(index)");
    if (spell == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char text[1024];
    const char* own = spell->m_Description.Get();
    if (own != nullptr && own[0] != '\0') {
        SpellParserParseText(spell, text, sizeof text, s_c.m_craftType == 1, 0, false, 1, false);
        lua_pushstring(L, text);
        return 1;
    }
    // A teaching effect whose spell has no record is passed over and the next one tried; nil is
    // left only when none of the three gives a spell.
    for (uint32_t e = 0; e < 3; ++e) {
        const int32_t code = spell->m_Effect[e];
        const SpellRec* taught = code == EFFECT_LEARN_SPELL || code == EFFECT_LEARN_PET_SPELL
                                     ? RowSpell(spell->m_EffectTriggerSpell[e])
                                     : nullptr;
        if (taught != nullptr) {
            SpellParserParseText(taught, text, sizeof text, code == EFFECT_LEARN_PET_SPELL, 0, false, 1, false);
            lua_pushstring(L, text);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// Shared by both script functions; the lambda turns the chosen row into its group position, which
// is the mask bit to change.
int CollapseOrExpand(lua_State* L, bool collapse) {
    SetGroupCollapsed(L, collapse, collapse ? "Usage: CollapseCraftSkillLine(index)" : "Usage: ExpandCraftSkillLine(index)",
                      collapse ? "Bad skill line in CollapseCraftSkillLine" : "Bad skill line in ExpandCraftSkillLine",
                      &s_c.m_collapseFilter, s_c.m_skills, s_c.m_numSkills,
                      [](const CraftInfo& row) { return GroupPosition(row.skillLine); });
    // The mask alone changes nothing visible: this step carries it into the groups' flags, the
    // visible count and the row order before the update is signalled.
    CGCraftInfo::FilterAndSortSkills();
    Signal(EVENT_CRAFT_UPDATE);
    return 0;
}

int Script_CollapseCraftSkillLine(lua_State* L) { return CollapseOrExpand(L, true); }
int Script_ExpandCraftSkillLine(lua_State* L) { return CollapseOrExpand(L, false); }

// Without a row the cast is asked for spell 0; a header passes on its -1.
int Script_DoCraft(lua_State* L) {
    const CraftInfo* row = RowAt(L, "Usage: DoCraft(index)");
    CastRowSpell(row != nullptr ? row->spell : 0);
    return 0;
}

// Registering and unregistering both use this table, so an entry added here is covered by both.
const FrameScript_Method kCraftFunctions[] = {
    {"CloseCraft", Script_CloseCraft},
    {"GetCraftName", Script_GetCraftName},
    {"GetCraftButtonToken", Script_GetCraftButtonToken},
    {"GetNumCrafts", Script_GetNumCrafts},
    {"GetCraftInfo", Script_GetCraftInfo},
    {"SelectCraft", Script_SelectCraft},
    {"GetCraftSelectionIndex", Script_GetCraftSelectionIndex},
    {"GetCraftIcon", Script_GetCraftIcon},
    {"GetCraftSkillLine", Script_GetCraftSkillLine},
    {"GetCraftNumReagents", Script_GetCraftNumReagents},
    {"GetCraftReagentInfo", Script_GetCraftReagentInfo},
    {"GetCraftSpellFocus", Script_GetCraftSpellFocus},
    {"GetCraftDescription", Script_GetCraftDescription},
    {"CollapseCraftSkillLine", Script_CollapseCraftSkillLine},
    {"ExpandCraftSkillLine", Script_ExpandCraftSkillLine},
    {"DoCraft", Script_DoCraft},
};

}  // namespace

void CGCraftInfo::RegisterScriptFunctions() { FrameScript_RegisterFunctions(kCraftFunctions); }

void CGCraftInfo::UnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kCraftFunctions); }
