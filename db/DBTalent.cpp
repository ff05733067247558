/*
 * Picks the talent tabs open to a player's race and class, ties each to its run of talent rows,
 * and works out ranks, points and prerequisites from the rank spells of a talent. What the player
 * knows comes only from the caller's callback, which gets param unchanged. Tab entries hold row
 * positions, so they only make sense while the same talent rows stay loaded.
 */
#include "db/DBTalent.h"

#include "db/DBClient.h"
#include "db/DBFaction.h"

std::vector<TalentTabEntry> TalentTabsForPlayer(int32_t race, int32_t playerClass) {
    std::vector<TalentTabEntry> tabs;
    for (int32_t r = 0; r < g_talentTabDB.GetNumRecords(); ++r) {
        const TalentTabRec* tab = g_talentTabDB.GetRecordByIndex(r);
        if (ClientDBMaskAdmits(tab->m_RaceMask, race) && ClientDBMaskAdmits(tab->m_ClassMask, playerClass)) {
            // Row -1 with a count of 0 stays in place when no talent row names the tab, and the
            // point sum then loops zero times.
            tabs.push_back(TalentTabEntry{tab, -1, 0});
        }
    }
    // Runs of consecutive rows with one tab id; a later run replaces an earlier one.
    const int32_t n = g_talentDB.GetNumRecords();
    // The loop has no step of its own: r moves to end, which is at least r + 1. Tab ids 5, 5, 7
    // give a run of 2 from row 0 and a run of 1 from row 2.
    for (int32_t r = 0; r < n;) {
        const int32_t tabID = g_talentDB.GetRecordByIndex(r)->m_TabID;
        int32_t end = r + 1;
        while (end < n && g_talentDB.GetRecordByIndex(end)->m_TabID == tabID) {
            ++end;
        }
        for (TalentTabEntry& e : tabs) {
            if (e.tab->m_ID == tabID) {
                e.firstRow = r;
                e.numTalents = end - r;
            }
        }
        r = end;
    }
    return tabs;
}

int32_t TalentKnownRankIndex(const TalentRec& talent, TalentKnowsSpell knows, void* param) {
    for (int32_t i = 8; i >= 0; --i) {
        if (talent.m_SpellRank[i] != 0 && knows(talent.m_SpellRank[i], param)) {
            return i;
        }
    }
    return -1;
}

int32_t TalentMaxRank(const TalentRec& talent) {
    for (int32_t i = 8; i >= 0; --i) {
        if (talent.m_SpellRank[i] != 0) {
            return i + 1;
        }
    }
    return 0;
}

int32_t TalentPointsSpent(const TalentTabEntry& tab, TalentKnowsSpell knows, void* param) {
    int32_t points = 0;
    for (int32_t i = 0; i < tab.numTalents; ++i) {
        const TalentRec* t = g_talentDB.GetRecordByIndex(tab.firstRow + i);
        if (t != nullptr) {
            // An unknown talent yields -1 and adds nothing; rank index 2 adds 3 points.
            points += TalentKnownRankIndex(*t, knows, param) + 1;
        }
    }
    return points;
}

// A prerequisite is met when the needed rank, or a higher one, is known; a
// rank index outside 0..8 can never be met.
bool TalentPrereqMet(const TalentRec& talent, uint32_t slot, TalentKnowsSpell knows, void* param) {
    if (slot >= 3 || talent.m_PrereqTalent[slot] == 0) {
        return true;
    }
    const TalentRec* pre = g_talentDB.GetRecord(talent.m_PrereqTalent[slot]);
    if (pre == nullptr) {
        return true;
    }
    const int32_t rank = talent.m_PrereqRank[slot];
    if (rank < 0 || rank > 8) {
        return false;
    }
    // Stops at the first empty slot, so with spells in slots 0 to 2 and a needed index of 1, only
    // slots 1 and 2 are asked about.
    for (int32_t i = rank; i < 9 && pre->m_SpellRank[i] != 0; ++i) {
        if (knows(pre->m_SpellRank[i], param)) {
            return true;
        }
    }
    return false;
}
