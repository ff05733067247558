// The character room's answers to the other rooms.

#include "db/ClientDB.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/character/CharacterSeam.h"

// Hands most calls straight to the info classes of the character room, so callers get answers
// without seeing the state behind them. Only the two talent lookups do work of their own, on the
// talent tabs.
uint64_t CharacterBag(int32_t index) { return CGContainerInfo::GetContainer(index); }

uint32_t CharacterLootItem(uint32_t slot) { return CGLootInfo::GetLootItem(slot); }

uint32_t CharacterLootRandomProperties(uint32_t slot) { return CGLootInfo::GetLootRandomPropertiesID(slot); }

uint64_t CharacterLootSource() { return CGLootInfo::Object(); }

const TalentRec* CharacterTalentAt(uint32_t tab, uint32_t index) {
    const CGTalentInfo::TalentTabInfo* info = CGTalentInfo::Tab(tab);
    // A negative first row marks a tab without talents. With first row 40 and 20 talents, index 19
    // reads record 59 and index 20 gives null.
    if (info == nullptr || info->firstTalentRow < 0 || index >= info->numTalents) {
        return nullptr;
    }
    return g_talentDB.GetRecordByIndex(info->firstTalentRow + int32_t(index));
}

uint32_t CharacterTalentPointsSpent(int32_t tabId) {
    for (uint32_t i = 0; i < CGTalentInfo::NumTabs(); ++i) {
        const CGTalentInfo::TalentTabInfo* info = CGTalentInfo::Tab(i);
        // The id is matched against each tab's own tabId, not its position.
        if (info != nullptr && int32_t(info->tabId) == tabId) {
            return info->pointsSpent;
        }
    }
    return 0;
}

int32_t CharacterFactionStanding(int32_t factionId) { return CGReputationInfo::GetFactionStanding(factionId); }

void CharacterPetGridShow() { CGPetInfo::ShowGrid(); }

void CharacterPetGridHide() { CGPetInfo::HideGrid(); }
