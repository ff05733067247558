#ifndef GAMEUI_TOOLTIPS_TOOLTIPSPELLINTERNAL_H
#define GAMEUI_TOOLTIPS_TOOLTIPSPELLINTERNAL_H

// What the spell tooltip and the effect descriptions share, for
// gameui/tooltips/ alone.

#include <cstdint>

#include "gameui/tooltips/TooltipInternal.h"

struct DBLocString;
struct TalentRec;

namespace spelltip {

// The cache records the spell tooltip and its effect descriptions asked
// for and do not have yet; the tooltip is rebuilt when the last arrives.
uint32_t& Outstanding();

// The requester GUID of a spell's cache lookups: the callbacks compare its
// low word with the spell the tooltip shows.
constexpr uint64_t QueryGUID(int32_t spell) { return (uint64_t(0xB0000000u) << 32) | uint32_t(spell); }

// A localised column, "" for a slot without text.
const char* Loc(const DBLocString& s);

// What the script methods read of the player's spell book, buff bar,
// talents and craft window (TooltipSpellSources.cpp).
enum SPELLBOOK : uint32_t { SPELLBOOK_SPELL = 0, SPELLBOOK_ABILITY = 1, SPELLBOOK_PET = 2 };
// The spell in a book slot (0-based), 0 for none.
int32_t BookSpell(uint32_t index, SPELLBOOK book);
struct BUFFENTRY {
    int32_t spell = 0;
    uint32_t casterLevel = 0;
    uint32_t count = 0;  // application count, 1 for a single one
    uint32_t effectMask = 0;
    bool timeKnown = false;  // timed: the time left below counts
    int32_t timeLeft = 0;    // milliseconds
};
// The player's buff bar entry (0-based); false for an empty one.
bool BuffByIndex(uint32_t index, BUFFENTRY* entry);
// The talent of a tab (both 0-based) of the player's class, or null.
const TalentRec* TalentAt(uint32_t tab, uint32_t index);
// The points the player spent in a talent tab.
uint32_t TalentPointsSpent(int32_t tabId);
// The craft window's recipe spell (0-based), 0 when there is none.
int32_t CraftSpell(uint32_t index);

}  // namespace spelltip

#endif
