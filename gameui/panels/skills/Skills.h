// The skills room of the game panels: the trainer window, the skill panel,
// the trade-skill and the craft windows (what they share has
// PanelSkillsInternal.h). This room alone changes their lists; another room
// asks them through skills/SkillSeam.h.
#pragma once

#include <cstdint>

struct GAMEUIIMPORTS;

// The trainer window: the services a trainer offers, grouped under one
// header row per skill line, with their status worked out from the
// player's state, two filters, collapsible groups and the buy request.
class CGClassTrainer {
public:
    struct TrainerServiceInfo {
        int32_t spell;  // -1: a header row
        int32_t skillLine;
        uint32_t moneyCost;
        int32_t pointCost1;
        int32_t pointCost2;
        uint8_t requiredLevel;
        uint32_t requiredSkillLine;
        uint32_t requiredSkillRank;
        int32_t requiredStep;
        int32_t requiredAbilities[3];
        uint8_t status;  // 0 available, 1 unavailable, 2 used, 3 hidden
        int32_t visible;
    };

    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    // Opens on a trainer (the player himself: no interaction target); 0 closes.
    static void SetTrainer(uint64_t trainer, int32_t type);
    // Fills the list from the trainer-list message and fires TRAINER_SHOW.
    static void AddServices(uint32_t count, const int32_t* spells, const uint32_t* moneyCosts,
                            const int32_t* pointCosts1, const int32_t* pointCosts2, const uint8_t* levels,
                            const uint32_t* skillLines, const uint32_t* skillRanks, const uint32_t* steps,
                            const int32_t* abilities1, const int32_t* abilities2, const int32_t* abilities3,
                            const uint8_t* statuses, const char* greeting);
    static void RefreshList();
    static void FilterAndSortServices();
    // The row at a sorted position, or null past the rows in use.
    static const TrainerServiceInfo* GetService(uint32_t index);
    static int32_t GetSkillLineFromService(int32_t spell);
    static void TrainerItemCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void TradeSkillItemCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static uint64_t Trainer();
    static int32_t TrainerType();
    static uint32_t NumServices();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The skill panel: the player's skill lines by category, a plan of
// skill-ups paid with skill points, buying steps and abandoning skills.
class CGSkillInfo {
public:
    static void InitializeGame();
    static void EnterWorld();
    static void ShutdownGame();
    static void UpdateAllSkillLines();
    static void FilterAndSortSkills();
    static void AddSkillUp(uint32_t row);
    static void RemoveSkillUp(uint32_t row);
    static uint32_t NumSkills();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The trade-skill window: the recipes of one skill line by the sub-class
// of the item each creates, with slot and sub-class filters.
class CGTradeSkillInfo {
public:
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    // Opens a skill line; the open one again closes it.
    static void SetSkillLine(int32_t skillLine);
    static void RefreshList(int32_t rebuild);
    static void FilterAndSortSkills(int32_t reload);
    static int32_t SkillLine();
    static uint32_t NumSkills();
    // The recipe spell of list entry index (from 0); 0 for a header or none.
    static int32_t SkillSpell(uint32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The craft window: the spells of one craft kind, grouped by skill line.
class CGCraftInfo {
public:
    static void EnterWorld();
    static void ShutdownGame();
    // Opens a craft kind; the open one again closes it.
    static void SetCraftType(int32_t kind);
    static void RefreshList();
    static void FilterAndSortSkills();
    static int32_t CraftType();
    static uint32_t NumSkills();
    // The recipe spell of list entry index (from 0); 0 for a header or none.
    static int32_t SkillSpell(uint32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The trainer panel's entry of the objects' upward table: it opens the
// window on the list the player's handler kept.
void PanelsSetTrainer(uint64_t trainer, int32_t type);
// Puts the panels' refreshes in front of the entries already in the table.
void PanelsChainRefresh(GAMEUIIMPORTS& imports);
