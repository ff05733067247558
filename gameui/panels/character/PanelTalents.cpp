// The talent panel: the tabs of the player's race and class with their runs
// of Talent rows, the ranks the player's known spells give, and the request
// to learn the next rank.

#include "db/ClientDB.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/character/Character.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

// Builds the talent tabs for the player's race and class and answers the talent window's script
// calls from them. EnterWorld picks the tabs and finds their rows in the talent table;
// ShutdownGame frees them and lets the next game build anew. Ranks are not stored but worked out
// from the spells the player knows, while the points per tab are a kept sum that UpdateSpentPoints
// refreshes. Scripts pass one-based tab and talent indexes, which become table rows, and learning
// sends a request without changing anything here.
int32_t CGTalentInfo::m_initialized = 0;
// Owns its entries: EnterWorld allocates them and ShutdownGame deletes them.
std::vector<CGTalentInfo::TalentTabInfo*> CGTalentInfo::m_talentTabs;

namespace {

constexpr uint32_t CMSG_LEARN_TALENT = 591;
constexpr uint32_t kMaxRanks = 9;

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Race is the lowest byte of the field and class the next one: 0x0401 gives race 1 and class 4.
// Both masks must admit the player.
bool Applies(const TalentTabRec& tab, const CGPlayer_C& player) {
    const uint32_t bytes = player.GetUnitField(UNIT_FIELD_BYTES_0);
    return ClientDBMaskAdmits(tab.m_RaceMask, int32_t(bytes & 0xFF)) &&
           ClientDBMaskAdmits(tab.m_ClassMask, int32_t((bytes >> 8) & 0xFF));
}

uint32_t MaxRank(const TalentRec& t) {
    // Searching from the top finds the last filled rank, so three spells followed by zeros give 3,
    // and a row of zeros gives 0.
    for (uint32_t r = kMaxRanks; r > 0; --r) {
        if (t.m_SpellRank[r - 1] != 0) {
            return r;
        }
    }
    return 0;
}

// The highest known rank wins, so a player who knows just the third spell is at rank 3 without
// knowing the earlier two. The zero test keeps empty ranks out of the spell lookup.
uint32_t CurrentRank(const TalentRec& t, const CGPlayer_C& player) {
    for (uint32_t r = kMaxRanks; r > 0; --r) {
        if (t.m_SpellRank[r - 1] != 0 && player.IsSpellKnown(t.m_SpellRank[r - 1])) {
            return r;
        }
    }
    return 0;
}

const char* IconTexture(int32_t iconId) {
    const SpellIconRec* icon = g_spellIconDB.GetRecord(iconId);
    return icon != nullptr ? icon->m_TextureFilename : nullptr;
}

}  // namespace

const CGTalentInfo::TalentTabInfo* CGTalentInfo::Tab(uint32_t index) {
    return index < m_talentTabs.size() ? m_talentTabs[index] : nullptr;
}

/// Built once a game, for the race and class of the player then active.
void CGTalentInfo::EnterWorld() {
    if (m_initialized != 0) {
        return;
    }
    m_initialized = 1;
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    for (int32_t i = 0; i < g_talentTabDB.GetNumRecords(); ++i) {
        const TalentTabRec* tab = g_talentTabDB.GetRecordByIndex(i);
        if (tab != nullptr && Applies(*tab, *player)) {
            // The -1 is firstTalentRow; a tab for which no rows are found keeps it, along with 0
            // talents, and TalentArg then refuses it.
            m_talentTabs.push_back(new TalentTabInfo{uint32_t(tab->m_ID), 0, 0, -1});
        }
    }
    // A tab's talents are its last run of consecutive rows.
    TalentTabInfo* current = nullptr;
    // Without this flag a first row with tab id 0 would equal previousTab's start value and be
    // taken for the continuation of a run.
    bool started = false;
    int32_t previousTab = 0;
    for (int32_t i = 0; i < g_talentDB.GetNumRecords(); ++i) {
        const TalentRec* row = g_talentDB.GetRecordByIndex(i);
        if (row == nullptr) {
            continue;
        }
        if (started && row->m_TabID == previousTab) {
            if (current != nullptr) {
                ++current->numTalents;
            }
        } else {
            // Stays null for a run whose tab is not in the player's list, so the rest of that run
            // is passed over.
            current = nullptr;
            for (TalentTabInfo* tab : m_talentTabs) {
                if (int32_t(tab->tabId) == row->m_TabID) {
                    current = tab;
                    // A later run for the same tab overwrites the earlier one: rows with tab ids
                    // 1, 1, 2, 1 leave tab 1 with firstTalentRow 3 and numTalents 1.
                    tab->firstTalentRow = i;
                    tab->numTalents = 1;
                    break;
                }
            }
        }
        started = true;
        previousTab = row->m_TabID;
    }
    UpdateSpentPoints();
}

void CGTalentInfo::UpdateSpentPoints() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    for (TalentTabInfo* tab : m_talentTabs) {
        // Starting from 0 lets the method run again without adding to the old sum. A talent adds
        // its current rank, so ranks 3 and 2 make 5 points.
        tab->pointsSpent = 0;
        for (uint32_t i = 0; i < tab->numTalents; ++i) {
            if (const TalentRec* t = g_talentDB.GetRecordByIndex(tab->firstTalentRow + int32_t(i))) {
                tab->pointsSpent += CurrentRank(*t, *player);
            }
        }
    }
}

void CGTalentInfo::ShutdownGame() {
    for (TalentTabInfo* tab : m_talentTabs) {
        delete tab;
    }
    m_talentTabs.clear();
    m_initialized = 0;
}

// ---------------------------------------------------------------------------
// Script functions

struct TalentScript {
    using T = CGTalentInfo;

    static const T::TalentTabInfo* TabArg(lua_State* L, int position, const char* usage) {
        const uint32_t index = CheckIndex(L, position, usage);
        return index >= 1 ? T::Tab(index - 1) : nullptr;
    }
    static const TalentRec* TalentArg(lua_State* L, const char* usage) {
        const T::TalentTabInfo* tab = TabArg(L, 1, usage);
        const uint32_t index = CheckIndex(L, 2, usage);
        if (tab == nullptr || index < 1 || index > tab->numTalents || tab->firstTalentRow < 0) {
            return nullptr;
        }
        // Talents are numbered in table order from the start of the tab's run: with firstTalentRow
        // 40, talent 3 is row 42.
        return g_talentDB.GetRecordByIndex(tab->firstTalentRow + int32_t(index - 1));
    }

    static int GetNumTalentTabs(lua_State* L) {
        lua_pushnumber(L, T::NumTabs());
        return 1;
    }
    static int GetTalentTabInfo(lua_State* L) {
        const T::TalentTabInfo* tab = TabArg(L, 1, "Usage: GetTalentTabInfo(index)");
        const TalentTabRec* row = tab != nullptr ? g_talentTabDB.GetRecord(int32_t(tab->tabId)) : nullptr;
        if (row == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            lua_pushnil(L);
            return 4;
        }
        lua_pushstring(L, row->m_Name.Get());
        if (const char* icon = IconTexture(row->m_SpellIconID)) {
            lua_pushstring(L, icon);
        } else {
            lua_pushnil(L);
        }
        // This is the sum from the last UpdateSpentPoints, unlike the rank in GetTalentInfo, which
        // is worked out on each call.
        lua_pushnumber(L, tab->pointsSpent);
        if (row->m_BackgroundFile != nullptr) {
            lua_pushstring(L, row->m_BackgroundFile);
        } else {
            lua_pushnil(L);
        }
        return 4;
    }
    static int GetNumTalents(lua_State* L) {
        const T::TalentTabInfo* tab = TabArg(L, 1, "Usage: GetNumTalents(tabIndex)");
        lua_pushnumber(L, tab != nullptr ? tab->numTalents : 0);
        return 1;
    }
    static int GetTalentInfo(lua_State* L) {
        const TalentRec* t = TalentArg(L, "Usage: GetTalentInfo(tabIndex, talentIndex)");
        CGPlayer_C* player = ActivePlayer();
        const uint32_t rank = t != nullptr && player != nullptr ? CurrentRank(*t, *player) : 0;
        // An unlearned talent is shown by its first rank's spell: ranks 0 and 1 both read entry 0,
        // and rank 3 reads entry 2.
        const SpellRec* spell =
            t != nullptr && player != nullptr ? g_spellDB.GetRecord(t->m_SpellRank[rank == 0 ? 0 : rank - 1]) : nullptr;
        if (spell == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, 0);
            lua_pushnumber(L, 0);
            lua_pushnil(L);
            return 7;
        }
        lua_pushstring(L, spell->m_Name.Get());
        if (const char* icon = IconTexture(spell->m_SpellIconID)) {
            lua_pushstring(L, icon);
        } else {
            lua_pushnil(L);
        }
        // Tier and column get 1 added for scripts, as in GetTalentPrereqs, so the two results can
        // be matched.
        lua_pushnumber(L, t->m_TierID + 1);
        lua_pushnumber(L, t->m_ColumnIndex + 1);
        lua_pushnumber(L, rank);
        lua_pushnumber(L, MaxRank(*t));
        FrameScript_PushFlag(L, (t->m_Flags & 1u) != 0);
        return 7;
    }
    /// Met when the player knows, or has outgrown, a rank from the required
    /// one up before the first rank without a spell.
    static bool PrereqMet(const TalentRec& pre, int32_t rank, const CGPlayer_C& player) {
        // The required rank is used as a zero-based entry: 2 starts the search at the third spell.
        // A negative one starts at 0, and 9 or more skips the loop and gives false.
        for (int32_t j = rank < 0 ? 0 : rank; j < int32_t(kMaxRanks); ++j) {
            const int32_t spell = pre.m_SpellRank[j];
            if (spell == 0) {
                return false;
            }
            if (player.IsSpellKnown(spell) || player.IsSpellSuperceded(spell)) {
                return true;
            }
        }
        return false;
    }
    static int GetTalentPrereqs(lua_State* L) {
        const TalentRec* t = TalentArg(L, "Usage: GetTalentPrereqs(tabIndex, talentIndex)");
        CGPlayer_C* player = ActivePlayer();
        if (t == nullptr || player == nullptr) {
            return 0;
        }
        int pushed = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const TalentRec* pre = t->m_PrereqTalent[i] != 0 ? g_talentDB.GetRecord(t->m_PrereqTalent[i]) : nullptr;
            if (pre == nullptr) {
                // A prerequisite that is unset or has no record adds nothing, so the script gets
                // 0, 3, 6 or 9 values, three for each one found.
                continue;
            }
            lua_pushnumber(L, pre->m_TierID + 1);
            lua_pushnumber(L, pre->m_ColumnIndex + 1);
            FrameScript_PushFlag(L, PrereqMet(*pre, t->m_PrereqRank[i], *player));
            pushed += 3;
        }
        return pushed;
    }
    static int LearnTalent(lua_State* L) {
        const TalentRec* t = TalentArg(L, "Usage: LearnTalent(tabIndex, talentIndex)");
        CGPlayer_C* player = ActivePlayer();
        if (t == nullptr || player == nullptr) {
            return 0;
        }
        const uint32_t rank = CurrentRank(*t, *player);
        // Stops a talent at its top rank, and also one without any spells, where both ranks are 0.
        if (rank >= MaxRank(*t)) {
            return 0;
        }
        CDataStore msg;
        // The current rank doubles as the zero-based entry of the next one: at rank 2 it sends 2,
        // the place of the third spell.
        msg.Put(CMSG_LEARN_TALENT).Put(uint32_t(t->m_ID)).Put(rank);
        msg.Finalize();
        ClientServices_Send(&msg);
        return 0;
    }

    static constexpr FrameScript_Method kRows[] = {
        {"GetNumTalentTabs", GetNumTalentTabs}, {"GetTalentTabInfo", GetTalentTabInfo},
        {"GetNumTalents", GetNumTalents},       {"GetTalentInfo", GetTalentInfo},
        {"GetTalentPrereqs", GetTalentPrereqs}, {"LearnTalent", LearnTalent},
    };
};

void CGTalentInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(TalentScript::kRows);
}

void CGTalentInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(TalentScript::kRows);
}
