// The skill panel: the player's skill lines under one header per category,
// a plan of skill-ups paid with skill points that is sent only when the
// player accepts it, buying the next step of a skill, and abandoning one.

#include <cstdlib>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/panels/skills/Skills.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::CheckIndex;
using panelinternal::Signal;

namespace {

// Each id is written as the first 32-bit value of its message. The unlearn and tier messages carry
// just a skill line after it, while the skill-up message carries a count and then that many pairs.
enum : uint32_t { CMSG_UNLEARN_SKILL = 512, CMSG_BUY_SKILL_TIER = 541, CMSG_ACCEPT_SKILL_UPS = 542 };

// One row of the list, either a category header or a skill. A rebuild overwrites the whole record,
// so a value added here must be given in both initialisers in UpdateAllSkillLines.
struct SkillLineInfo {
    int32_t skillLine;  // 0: a header row
    int32_t category;
    // Recomputed on every filter pass, and the first key of the row sort, so hidden rows end up
    // behind all the shown ones.
    int32_t visible;
    int32_t unlearned;
    // Skill-ups planned for this row but not yet sent. The cost of these ups is held in
    // m_pointsSpent, so the two have to change together.
    uint32_t pending;
};

struct SkillTypeInfo {
    int32_t category;
    // Derived from m_collapseFilter on every filter pass. A change made only here is lost at the
    // next pass, so collapse and expand edit the mask instead.
    int32_t collapsed;
};

// State shared by the class methods and the script functions. UpdateAllSkillLines fills the rows
// and categories from the player's entries, FilterAndSortSkills hides and orders them, and the
// scripts then address rows by 1-based position. The vectors hold pointers so that sorting swaps
// pointers and the records are reused. Only the first m_numSkills rows and m_numSkillTypes
// categories are live, so loops must stop at these counts and not at the vector sizes.
struct SkillState {
    std::vector<SkillLineInfo*> m_skillLines;  // sized once at the game start
    uint32_t m_numSkills = 0;
    // Number of shown rows. After the sort they are exactly the first m_filteredSkills entries,
    // which lets the scripts walk the shown list without testing each row.
    uint32_t m_filteredSkills = 0;
    std::vector<SkillTypeInfo*> m_skillTypes;
    uint32_t m_numSkillTypes = 0;
    // One bit per position in m_skillTypes, where a set bit means expanded. Bits belong to
    // positions and not to category ids, so they keep their meaning only while the category order
    // stays the same.
    uint32_t m_collapseFilter = 0xFFFFFFFFu;
    int32_t m_pointsSpent = 0;
    // A skill line id and not a row position, so the selection survives sorting and rebuilding; 0
    // means nothing is selected.
    int32_t m_selectedSkillID = 0;
};
SkillState s_s;

const SkillLineCategoryRec* CategoryRecord(int32_t id) { return g_skillLineCategoryDB.GetRecord(id); }

// qsort hands over the addresses of array elements, and the elements are pointers themselves,
// hence the double indirection. A category without a record sorts as index 0.
int QSortSkillTypes(const void* pa, const void* pb) {
    const SkillTypeInfo* a = *static_cast<SkillTypeInfo* const*>(pa);
    const SkillTypeInfo* b = *static_cast<SkillTypeInfo* const*>(pb);
    const SkillLineCategoryRec* ra = CategoryRecord(a->category);
    const SkillLineCategoryRec* rb = CategoryRecord(b->category);
    const int32_t oa = ra != nullptr ? ra->m_SortIndex : 0, ob = rb != nullptr ? rb->m_SortIndex : 0;
    if (oa != ob) {
        return oa < ob ? -1 : 1;
    }
    // Equal sort indexes fall back to the record address instead of returning 0. This gives the
    // same order at every later sort, and the collapse bits, which go by position, depend on that.
    return a < b ? -1 : 1;
}

// Position of the last sorted category with the id; 0 when none.
uint32_t CategoryPosition(int32_t category) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < s_s.m_numSkillTypes; ++i) {
        if (s_s.m_skillTypes[i]->category == category) {
            found = i;
        }
    }
    return found;
}

// The keys in order are shown before hidden, category position, header before skills, learned
// before unlearned, then display name. The category positions are read from m_skillTypes, so that
// array has to be sorted first.
int QSortSkillLines(const void* pa, const void* pb) {
    const SkillLineInfo* a = *static_cast<SkillLineInfo* const*>(pa);
    const SkillLineInfo* b = *static_cast<SkillLineInfo* const*>(pb);
    if (a->visible == 0 || b->visible == 0) {
        // Two hidden rows compare as equal, so their order behind the shown rows is left to qsort.
        return a->visible == b->visible ? 0 : (a->visible != 0 ? -1 : 1);
    }
    const uint32_t ca = CategoryPosition(a->category), cb = CategoryPosition(b->category);
    if (ca != cb) {
        return ca < cb ? -1 : 1;
    }
    if ((a->skillLine == 0) != (b->skillLine == 0)) {
        return a->skillLine == 0 ? -1 : 1;
    }
    if (a->unlearned != b->unlearned) {
        return a->unlearned != 0 ? 1 : -1;
    }
    const SkillLineRec* la = g_skillLineDB.GetRecord(a->skillLine);
    const SkillLineRec* lb = g_skillLineDB.GetRecord(b->skillLine);
    return la != nullptr && lb != nullptr ? QStrCmpI(la->m_DisplayName.Get(), lb->m_DisplayName.Get()) : 0;
}

const SkillRaceClassInfoRec* RaceClassInfo(const CGPlayer_C* player, int32_t skillLine) {
    return SpellTableLookupInfo(PlayerRace(player), PlayerClass(player), skillLine);
}

int32_t Points(const CGPlayer_C* player) { return int32_t(player->GetPlayerField(PLAYER_CHARACTER_POINTS2)); }

// The cost of the next step: asked only when the skill allows buying one.
int32_t StepCost(const SkillRaceClassInfoRec* info, const SkillEntry& skill) {
    // One of the two flag bits allows a purchase at any step, the other only while the step is
    // still 0. In all other cases the result is 0, which callers take as nothing to buy: the
    // script gets nil and no message is sent.
    if ((info->m_Flags & 0x8) != 0 || ((info->m_Flags & 0x4) != 0 && skill.step == 0)) {
        return SpellTableGetSkillLineStepCost(info, skill.step);
    }
    return 0;
}

// Turns the 1-based script index into a row, or null when it is 0 or beyond the list. The limit is
// m_numSkills, so positions of hidden rows are accepted too.
SkillLineInfo* RowAt(lua_State* L, const char* usage) {
    const uint32_t index = CheckIndex(L, 1, usage);
    return index >= 1 && index <= s_s.m_numSkills ? s_s.m_skillLines[index - 1] : nullptr;
}

void Send(uint32_t id, int32_t skillLine) {
    CDataStore msg;
    msg.Put(id).Put(uint32_t(skillLine));
    msg.Finalize();
    ClientServices_Send(&msg);
}

}  // namespace

void CGSkillInfo::InitializeGame() {
    const uint32_t categories = uint32_t(g_skillLineCategoryDB.GetNumRecords());
    while (s_s.m_skillTypes.size() < categories) {
        s_s.m_skillTypes.push_back(new SkillTypeInfo{0, 0});
    }
    // Room for the worst case, one row for each player entry and one header for each category: 10
    // categories give 10 + 128 = 138 rows. Both loops only add what is lacking, so a repeated call
    // keeps the existing records.
    while (s_s.m_skillLines.size() < categories + SKILL_ENTRIES) {
        s_s.m_skillLines.push_back(new SkillLineInfo{0, 0, 1, 0, 0});
    }
    s_s.m_selectedSkillID = 0;
    s_s.m_filteredSkills = 0;
    s_s.m_numSkillTypes = 0;
    s_s.m_numSkills = 0;
    s_s.m_pointsSpent = 0;
    s_s.m_collapseFilter = 0xFFFFFFFFu;
}

void CGSkillInfo::EnterWorld() { UpdateAllSkillLines(); }

// The records are owned by the two vectors and freed here. The counts must go to zero with them,
// because row lookups and loops trust the counts and would otherwise index into empty vectors.
void CGSkillInfo::ShutdownGame() {
    for (SkillLineInfo*& r : s_s.m_skillLines) {
        delete r;
    }
    for (SkillTypeInfo*& c : s_s.m_skillTypes) {
        delete c;
    }
    s_s.m_skillLines.clear();
    s_s.m_skillTypes.clear();
    s_s.m_numSkills = 0;
    s_s.m_numSkillTypes = 0;
    s_s.m_filteredSkills = 0;
}

uint32_t CGSkillInfo::NumSkills() { return s_s.m_numSkills; }

/// Every rebuild drops the plan of skill-ups and expands every category.
void CGSkillInfo::UpdateAllSkillLines() {
    const CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    s_s.m_filteredSkills = 0;
    s_s.m_numSkills = 0;
    s_s.m_numSkillTypes = 0;
    s_s.m_pointsSpent = 0;
    s_s.m_collapseFilter = 0xFFFFFFFFu;
    const int32_t level = int32_t(player->GetUnitField(UNIT_FIELD_LEVEL));
    for (uint32_t k = 0; k < SKILL_ENTRIES; ++k) {
        const SkillEntry e = PlayerSkillAt(player, k);
        // An id of 0 marks an empty entry. Entries may have gaps, so the scan goes on to the end
        // instead of stopping here.
        if (e.id == 0) {
            continue;
        }
        const SkillLineRec* line = g_skillLineDB.GetRecord(e.id);
        // The lookup by race and class is made only when the skill line has a record. A non-null
        // info therefore implies a non-null line, which the next condition relies on when it reads
        // the category.
        const SkillRaceClassInfoRec* info = line != nullptr ? RaceClassInfo(player, e.id) : nullptr;
        if (info == nullptr || CategoryRecord(line->m_CategoryID) == nullptr || (info->m_Flags & 0x2) != 0) {
            continue;
        }
        // A skill at rank 0 is listed only with flag 0x1, or with flag 0x4 once the player has
        // reached the minimum level. With 0x4 alone and a minimum of 20, it is skipped at level 19
        // and listed as unlearned at level 20.
        if (e.rank == 0 && (info->m_Flags & 0x1) == 0 && !((info->m_Flags & 0x4) != 0 && level >= info->m_MinLevel)) {
            continue;
        }
        // A category gets its header row and its type record when its first listed skill turns up,
        // so categories without listed skills never appear.
        bool known = false;
        for (uint32_t c = 0; c < s_s.m_numSkillTypes; ++c) {
            known = known || s_s.m_skillTypes[c]->category == line->m_CategoryID;
        }
        // The rows hold one header per category: room for both is there
        // unless the category table changed since the game start.
        if (s_s.m_numSkills + (known ? 1 : 2) > s_s.m_skillLines.size() || (!known && s_s.m_numSkillTypes >= s_s.m_skillTypes.size())) {
            continue;
        }
        *s_s.m_skillLines[s_s.m_numSkills++] = SkillLineInfo{e.id, line->m_CategoryID, 1, e.rank == 0 ? 1 : 0, 0};
        if (!known) {
            *s_s.m_skillTypes[s_s.m_numSkillTypes++] = SkillTypeInfo{line->m_CategoryID, 0};
            *s_s.m_skillLines[s_s.m_numSkills++] = SkillLineInfo{0, line->m_CategoryID, 1, 0, 0};
        }
    }
    // Rows have been appended in entry order up to here, with headers behind their first skill.
    // This call puts them in display order, sets the shown count and signals the change.
    FilterAndSortSkills();
}

// Needs to run after every change to the mask or the rows. It reads the collapse bits, marks and
// counts the rows, sorts the categories, sorts the rows, and signals last, when the list is
// consistent again.
void CGSkillInfo::FilterAndSortSkills() {
    s_s.m_filteredSkills = s_s.m_numSkills;
    // Done before the sort, since the bits refer to the current positions. After a rebuild the
    // categories are still unsorted, but then every bit is set and the order makes no difference.
    for (uint32_t i = 0; i < s_s.m_numSkillTypes; ++i) {
        s_s.m_skillTypes[i]->collapsed = MaskBit(s_s.m_collapseFilter, i) ? 0 : 1;
    }
    for (uint32_t r = 0; r < s_s.m_numSkills; ++r) {
        SkillLineInfo& row = *s_s.m_skillLines[r];
        row.visible = 1;
        // Headers stay shown even when their category is collapsed, otherwise there would be no
        // row left to expand it from.
        if (row.skillLine == 0) {
            continue;
        }
        for (uint32_t c = 0; c < s_s.m_numSkillTypes; ++c) {
            if (s_s.m_skillTypes[c]->category == row.category) {
                row.visible = s_s.m_skillTypes[c]->collapsed != 0 ? 0 : 1;
                break;
            }
        }
        if (row.visible == 0) {
            // With 3 headers and 12 skills, collapsing a category of 5 skills leaves 15 - 5 = 10
            // shown rows.
            --s_s.m_filteredSkills;
        }
    }
    // The categories come first because the row comparison looks up category positions in this
    // array.
    if (s_s.m_numSkillTypes > 1) {
        std::qsort(s_s.m_skillTypes.data(), s_s.m_numSkillTypes, sizeof(SkillTypeInfo*), QSortSkillTypes);
    }
    if (s_s.m_numSkills > 1) {
        std::qsort(s_s.m_skillLines.data(), s_s.m_numSkills, sizeof(SkillLineInfo*), QSortSkillLines);
    }
    Signal(EVENT_SKILL_LINES_CHANGED);
}

// Takes a 0-based row and plans one more point, without sending anything. The plan may not pass
// the skill's maximum, nor cost more than the points the player has.
void CGSkillInfo::AddSkillUp(uint32_t r) {
    const CGPlayer_C* player = ActivePlayer();
    if (r >= s_s.m_numSkills || player == nullptr) {
        return;
    }
    SkillLineInfo& row = *s_s.m_skillLines[r];
    const SkillRaceClassInfoRec* info =
        g_skillLineDB.GetRecord(row.skillLine) != nullptr ? RaceClassInfo(player, row.skillLine) : nullptr;
    if (info == nullptr) {
        return;
    }
    SkillEntry skill;
    PlayerSkill(player, row.skillLine, &skill);
    const int32_t planned = skill.Current() + int32_t(row.pending);
    if (planned >= skill.Maximum()) {
        return;
    }
    // Costs are charged per rank, for the rank the new point would reach. With a current value of
    // 50 and 2 already pending, planned is 52 and the cost asked is that of rank 53.
    const int32_t cost = SpellTableGetSkillLineRankCost(info, planned + 1);
    // The sum is made in 64 bits so that it cannot overflow. With 5 points and 3 already planned,
    // a cost of 2 is accepted and a cost of 3 is refused.
    if (int64_t(cost) + s_s.m_pointsSpent <= int64_t(Points(player))) {
        ++row.pending;
        s_s.m_pointsSpent += cost;
        Signal(EVENT_SKILL_LINES_CHANGED);
    }
}

void CGSkillInfo::RemoveSkillUp(uint32_t r) {
    const CGPlayer_C* player = ActivePlayer();
    if (r >= s_s.m_numSkills || player == nullptr || s_s.m_skillLines[r]->pending == 0) {
        return;
    }
    SkillLineInfo& row = *s_s.m_skillLines[r];
    const SkillRaceClassInfoRec* info =
        g_skillLineDB.GetRecord(row.skillLine) != nullptr ? RaceClassInfo(player, row.skillLine) : nullptr;
    if (info == nullptr) {
        return;
    }
    SkillEntry skill;
    PlayerSkill(player, row.skillLine, &skill);
    // Must be read before pending goes down, so that it names the last rank planned. With a
    // current value of 50 and 3 pending this is rank 53, the same one AddSkillUp charged for the
    // third point.
    const int32_t cost = SpellTableGetSkillLineRankCost(info, skill.Current() + int32_t(row.pending));
    --row.pending;
    s_s.m_pointsSpent -= cost;
    Signal(EVENT_SKILL_LINES_CHANGED);
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_GetNumSkillLines(lua_State* L) {
    lua_pushnumber(L, s_s.m_filteredSkills);
    return 1;
}

// The answer when there is no usable row or player. The zeros stand where a skill row returns its
// current value, pending ups, modifier, maximum, minimum level and cost index; the other places
// are nil.
int DefaultInfo(lua_State* L) {
    for (int i = 0; i < 13; ++i) {
        if (i == 3 || i == 4 || i == 5 || i == 6 || i == 10 || i == 11) {
            lua_pushnumber(L, 0);
        } else {
            lua_pushnil(L);
        }
    }
    return 13;
}

void PushCost(lua_State* L, int32_t cost) {
    if (cost != 0) {
        lua_pushnumber(L, cost);
    } else {
        lua_pushnil(L);
    }
}

// Headers and skills share the order of results: name, header mark, expanded flag, then the
// numbers. A skill row returns nil for both the mark and the flag, which is how a script tells the
// two apart.
int Script_GetSkillLineInfo(lua_State* L) {
    const SkillLineInfo* row = RowAt(L, "Usage: GetSkillLineInfo(index)");
    const CGPlayer_C* player = ActivePlayer();
    if (row == nullptr || player == nullptr) {
        return DefaultInfo(L);
    }
    const SkillLineCategoryRec* category = CategoryRecord(row->category);
    if (row->skillLine == 0) {
        if (category == nullptr) {
            return DefaultInfo(L);
        }
        lua_pushstring(L, category->m_DisplayName.Get());
        lua_pushnumber(L, 1);
        bool expanded = true;
        for (uint32_t c = 0; c < s_s.m_numSkillTypes; ++c) {
            if (s_s.m_skillTypes[c]->category == row->category) {
                expanded = s_s.m_skillTypes[c]->collapsed == 0;
                break;
            }
        }
        FrameScript_PushFlag(L, expanded);
        for (int i = 0; i < 4; ++i) {
            lua_pushnumber(L, 0);
        }
        for (int i = 0; i < 3; ++i) {
            lua_pushnil(L);
        }
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 12;
    }
    const SkillLineRec* line = g_skillLineDB.GetRecord(row->skillLine);
    if (line == nullptr || category == nullptr) {
        return DefaultInfo(L);
    }
    SkillEntry skill;
    PlayerSkill(player, row->skillLine, &skill);
    const SkillRaceClassInfoRec* info = RaceClassInfo(player, row->skillLine);
    lua_pushstring(L, line->m_DisplayName.Get());
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushnumber(L, skill.Current());
    lua_pushnumber(L, row->pending);
    lua_pushnumber(L, skill.modifier);
    lua_pushnumber(L, skill.Maximum());
    if (info != nullptr) {
        FrameScript_PushFlag(L, skill.step != 0 && (info->m_Flags & 0x20) != 0);
        PushCost(L, StepCost(info, skill));
        // Asks for the same rank AddSkillUp would charge next, so the shown cost moves along as
        // points are planned.
        PushCost(L, SpellTableGetSkillLineRankCost(info, skill.Current() + int32_t(row->pending) + 1));
        lua_pushnumber(L, info->m_MinLevel);
        lua_pushnumber(L, info->m_SkillCostIndex + 1);
    } else {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
    }
    PushStringOrNil(L, line->m_Description.Get());
    return 13;
}

// Only a request goes out. The row stays in the list until UpdateAllSkillLines rebuilds it from
// the player's entries.
int Script_AbandonSkill(lua_State* L) {
    const SkillLineInfo* row = RowAt(L, "Usage: AbandonSkill(index)");
    if (row != nullptr) {
        Send(CMSG_UNLEARN_SKILL, row->skillLine);
    }
    return 0;
}

int CollapseOrExpand(lua_State* L, const char* usage, bool collapse) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    const double index = lua_tonumber(L, 1);
    uint32_t i = 0;
    // Any index below 1 addresses all categories at once: 0 clears the whole mask to collapse, or
    // sets every bit to expand.
    if (index < 1.0) {
        s_s.m_collapseFilter = collapse ? 0 : 0xFFFFFFFFu;
    } else {
        if (!FrameScript_ToIndex(index, s_s.m_numSkills, &i)) {
            return 0;
        }
        // The category is taken from whichever row is named, so the index of a skill row works on
        // its category as well as that of the header.
        const int32_t category = s_s.m_skillLines[i - 1]->category;
        for (uint32_t c = 0; c < s_s.m_numSkillTypes; ++c) {
            if (s_s.m_skillTypes[c]->category == category) {
                // The bit is that of the category's sorted position. Collapsing position 2 with
                // all bits set turns 0xFFFFFFFF into 0xFFFFFFFB.
                s_s.m_collapseFilter = MaskSet(s_s.m_collapseFilter, c, !collapse);
                break;
            }
        }
    }
    CGSkillInfo::FilterAndSortSkills();
    return 0;
}

int Script_CollapseSkillHeader(lua_State* L) {
    return CollapseOrExpand(L, "Usage: CollapseSkillHeader(index)", true);
}
int Script_ExpandSkillHeader(lua_State* L) { return CollapseOrExpand(L, "Usage: ExpandSkillHeader(index)", false); }

int Script_AddSkillUp(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: AddSkillUp(index)");
    // Index 0 wraps to the largest unsigned value when 1 is subtracted, and the range check in
    // AddSkillUp then rejects it. RemoveSkillUp relies on the same effect.
    CGSkillInfo::AddSkillUp(index - 1);
    return 0;
}

int Script_RemoveSkillUp(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: RemoveSkillUp(index)");
    CGSkillInfo::RemoveSkillUp(index - 1);
    return 0;
}

int Script_GetAdjustedSkillPoints(lua_State* L) {
    const CGPlayer_C* player = ActivePlayer();
    // Points left after the plan: with 10 points and 3 planned the script sees 7, although nothing
    // has been paid yet.
    lua_pushnumber(L, player != nullptr ? Points(player) - s_s.m_pointsSpent : 0);
    return 1;
}

// Goes through all live rows, hidden ones included, so that no pending value outlives the reset of
// m_pointsSpent. It raises no event itself.
void ClearPlan() {
    for (uint32_t r = 0; r < s_s.m_numSkills; ++r) {
        s_s.m_skillLines[r]->pending = 0;
    }
    s_s.m_pointsSpent = 0;
}

/// Only the visible rows' plans are sent; the plan is dropped either way.
int Script_AcceptSkillUps(lua_State*) {
    if (s_s.m_pointsSpent == 0) {
        return 0;
    }
    CDataStore msg;
    // The zero holds the place of the pair count, which is known only after the loop. It lies at
    // byte offset 4, right behind the id, and is overwritten there before the message is
    // finalized.
    msg.Put(uint32_t(CMSG_ACCEPT_SKILL_UPS)).Put(uint32_t(0));
    uint32_t count = 0;
    for (uint32_t r = 0; r < s_s.m_filteredSkills && r < s_s.m_numSkills; ++r) {
        const SkillLineInfo& row = *s_s.m_skillLines[r];
        if (row.skillLine != 0 && row.pending != 0) {
            msg.Put(uint32_t(row.skillLine)).Put(row.pending);
            ++count;
        }
    }
    msg.Set(4, count);
    msg.Finalize();
    ClientServices_Send(&msg);
    ClearPlan();
    return 0;
}

int Script_CancelSkillUps(lua_State*) {
    ClearPlan();
    Signal(EVENT_SKILL_LINES_CHANGED);
    return 0;
}

int Script_BuySkillTier(lua_State* L) {
    const SkillLineInfo* row = RowAt(L, "Usage: BuySkillTier(index)");
    const CGPlayer_C* player = ActivePlayer();
    if (row == nullptr || player == nullptr || g_skillLineDB.GetRecord(row->skillLine) == nullptr) {
        return 0;
    }
    const SkillRaceClassInfoRec* info = RaceClassInfo(player, row->skillLine);
    if (info == nullptr) {
        return 0;
    }
    SkillEntry skill;
    PlayerSkill(player, row->skillLine, &skill);
    const int32_t cost = StepCost(info, skill);
    // A cost of 0 means that StepCost found no step for sale, so it must not pass as a free
    // purchase.
    if (cost != 0 && cost <= Points(player)) {
        Send(CMSG_BUY_SKILL_TIER, row->skillLine);
    }
    return 0;
}

int Script_SetSelectedSkill(lua_State* L) {
    const SkillLineInfo* row = RowAt(L, "Usage: SetSelectedSkill(index)");
    s_s.m_selectedSkillID = row != nullptr ? row->skillLine : 0;
    return 0;
}

// Finds the selected skill's present 1-based position among the shown rows. It returns 0 while the
// category is collapsed, but the id is kept, so the position comes back on expanding.
int Script_GetSelectedSkill(lua_State* L) {
    uint32_t found = 0;
    for (uint32_t r = 0; s_s.m_selectedSkillID != 0 && r < s_s.m_filteredSkills && r < s_s.m_numSkills && found == 0; ++r) {
        found = s_s.m_skillLines[r]->skillLine == s_s.m_selectedSkillID ? r + 1 : 0;
    }
    lua_pushnumber(L, found);
    return 1;
}

// Registration and unregistration both use this table, so a function added here is covered by
// both.
const FrameScript_Method kSkillFunctions[] = {
    {"GetNumSkillLines", Script_GetNumSkillLines},
    {"GetSkillLineInfo", Script_GetSkillLineInfo},
    {"AbandonSkill", Script_AbandonSkill},
    {"CollapseSkillHeader", Script_CollapseSkillHeader},
    {"ExpandSkillHeader", Script_ExpandSkillHeader},
    {"AddSkillUp", Script_AddSkillUp},
    {"RemoveSkillUp", Script_RemoveSkillUp},
    {"GetAdjustedSkillPoints", Script_GetAdjustedSkillPoints},
    {"AcceptSkillUps", Script_AcceptSkillUps},
    {"CancelSkillUps", Script_CancelSkillUps},
    {"BuySkillTier", Script_BuySkillTier},
    {"SetSelectedSkill", Script_SetSelectedSkill},
    {"GetSelectedSkill", Script_GetSelectedSkill},
};

}  // namespace

void CGSkillInfo::RegisterScriptFunctions() { FrameScript_RegisterFunctions(kSkillFunctions); }

void CGSkillInfo::UnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kSkillFunctions); }
