#ifndef DB_DBTALENT_H
#define DB_DBTALENT_H

// Talent tabs of a player, the talents of a tab, ranks, points and
// prerequisites.

#include <cstdint>
#include <vector>

#include "db/DBRecords.h"

// Whether the player knows (or, for prerequisites, has superseded) a spell.
using TalentKnowsSpell = bool (*)(int32_t spellID, void* param);

// One of the player's tabs: the run of Talent rows that belongs to it.
struct TalentTabEntry {
    const TalentTabRec* tab;
    int32_t firstRow;  // -1 when the tab has no talents
    int32_t numTalents;
};

//                      interface
// The player's tabs in row order, each with its (last) run of talent rows.
std::vector<TalentTabEntry> TalentTabsForPlayer(int32_t race, int32_t playerClass);
// Index 0..8 of the highest known rank, or -1 when none is known.
int32_t TalentKnownRankIndex(const TalentRec& talent, TalentKnowsSpell knows, void* param);
// Highest non-zero rank slot + 1.
int32_t TalentMaxRank(const TalentRec& talent);
// Sum of (known rank index + 1) over the tab's talents.
int32_t TalentPointsSpent(const TalentTabEntry& tab, TalentKnowsSpell knows, void* param);
// Whether prerequisite slot 0..2 is met (true for an empty or dangling slot).
bool TalentPrereqMet(const TalentRec& talent, uint32_t slot, TalentKnowsSpell knows, void* param);

#endif
