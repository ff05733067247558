// What the character room shows the other rooms, and the changes it takes
// from them: the bags of the bag list, the loot window's items and source,
// the talents of the talent tabs, the standing with a faction; the pet bar's
// empty slots shown and hidden while the cursor holds a pet action. The
// room's state stays in Character.h, which no other room includes.
#pragma once

#include <cstdint>

struct TalentRec;

// The bag of list entry 0 to 9 (0: none, or a bank bag while the bank is
// closed).
uint64_t CharacterBag(int32_t index);
// The item and its random properties of a loot window slot from 0 (0:
// none), and the loot's source.
uint32_t CharacterLootItem(uint32_t slot);
uint32_t CharacterLootRandomProperties(uint32_t slot);
uint64_t CharacterLootSource();
// The talent of a position in a talent tab (null: none) and the points
// spent in the tab of a talent tab id (0: no such tab).
const TalentRec* CharacterTalentAt(uint32_t tab, uint32_t index);
uint32_t CharacterTalentPointsSpent(int32_t tabId);
// The player's standing with a faction.
int32_t CharacterFactionStanding(int32_t factionId);
// The pet bar's empty slots show while the cursor holds a pet action.
void CharacterPetGridShow();
void CharacterPetGridHide();
