#ifndef GAMEUI_PANELS_PANELS_H
#define GAMEUI_PANELS_PANELS_H

// The game panels: the native side of the interface's service windows (loot,
// merchant, bank, item text, gossip, the quest giver's dialog and the quest
// log). Each panel is one
// all-static class that keeps what the world server sent for its window,
// fires the window's script events and offers script functions that read
// that state and send the player's requests. The panels share one
// interaction target with its distance rule: at most one NPC or object
// window is open, and it closes when its owner vanishes, is disabled or
// moves out of reach.
//
// The game interface core drives the panels through the entry points below,
// in its start, world entry, world leaving and shutdown order; the objects'
// upward calls reach them through the GAMEUIIMPORTS entries that
// PanelsFillImports sets. Everything runs on the main thread.

#include <cstdint>

class CDataStore;
class CGObject_C;
struct GAMEUIIMPORTS;
struct lua_State;
struct VendorItem;

//                      interface: the imports
// The entries of the objects' upward table that the panels serve.
void PanelsFillImports(GAMEUIIMPORTS& imports);

//                      interface: the interaction target
// Squared reach of an NPC or object window, and of a trade partner.
constexpr float PANEL_INTERACT_DIST_SQ = 30.8642f;
constexpr float PANEL_TRADE_DIST_SQ = 123.4568f;
// Setting a target closes the open interaction first; a squared distance of
// 0 or less is never checked.
void PanelsSetInteractTarget(uint64_t guid, float maxDistSq);
// Closes the interaction only when the GUID is the current target.
void PanelsClearInteractTarget(uint64_t guid);
// Closes the window whose owner is the target, then forgets the target.
void PanelsCloseInteraction();
// The world frame's layer update: closes the interaction when its object is
// gone or disabled, the active player is missing, or (for anything but an
// item) the squared distance is greater than the stored one.
void PanelsUpdateInteractTarget();
uint64_t PanelsInteractTarget();
float PanelsInteractMaxDist();
// The game interface core's close of its interaction: the window whose
// owner was the target (the target is already 0).
void PanelsCloseWindowsOf(uint64_t old);

//                      interface: money
constexpr int32_t MAX_CURRENCY_TYPES = 3;  // copper, silver, gold
void LootInitialize();
void LootDestroy();
int32_t CurrencyTotal(const int32_t coins[MAX_CURRENCY_TYPES]);
void CurrencyBreakdown(int32_t copper, int32_t coins[MAX_CURRENCY_TYPES]);
// The global string key of a denomination; "ERROR_CAPS" outside 0 to 2.
const char* CurrencyAbbreviation(int32_t denomination);

//                      interface: the panels
// The loot window: coins and up to 16 items of a corpse, object or item.
class CGLootInfo {
public:
    static constexpr uint32_t MAX_LOOT = 16;
    struct Entry {
        int32_t pending;
        uint32_t itemId;
        uint32_t displayId;
        uint32_t quantity;
        int32_t seed;
        uint32_t randomPropertiesId;
        uint8_t serverSlot;
    };

    static void InitializeGame();
    static void LeaveWorld();
    // Opens on an object (null GUID: closes); the items come from the
    // player's loot table.
    static void SetObject(uint64_t object, uint32_t copper, uint32_t lootType);
    static void ClearSlot(uint32_t serverSlot);
    static void CoinsCleared();
    // A pick by window slot from 0 (a click), or the confirmation of a
    // bind-on-pickup entry by entry index.
    static void LootSlot(uint32_t slot, bool confirmed);
    // The interface core's close: release sends the release message; with
    // the item flag an item's loot stays open.
    static void CloseLoot(int release, int itemFlag);
    static uint64_t Object() { return m_object; }
    static int32_t Coins() { return m_coins; }
    static int32_t ConfirmationSlot() { return m_confirmationSlot; }
    static const Entry* EntryAt(uint32_t slot);  // by window slot from 0
    static uint32_t GetLootItem(uint32_t slot);
    static int32_t GetLootSeed(uint32_t slot);
    static uint32_t GetLootRandomPropertiesID(uint32_t slot);
    // The icon path (null: none) and the text of a window slot from 0.
    static const char* GetLootSlotTexture(uint32_t slot);
    static void GetLootSlotText(char* out, uint32_t size, uint32_t slot);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void CloseCheck();
    static void ItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void Pick(uint32_t entry);
    static int Script_SetLootPortrait(lua_State* L);
    static int Script_GetNumLootItems(lua_State* L);
    static int Script_GetLootSlotInfo(lua_State* L);
    static int Script_GetLootSlotLink(lua_State* L);
    static int Script_LootSlotIsItem(lua_State* L);
    static int Script_LootSlotIsCoin(lua_State* L);
    static int Script_LootSlot(lua_State* L);
    static int Script_CloseLoot(lua_State* L);
    static int Script_IsFishingLoot(lua_State* L);

    static uint64_t m_object;
    static int32_t m_coins;  // -1: taken
    static int32_t m_lootType;
    static Entry m_loot[MAX_LOOT];
    static int32_t m_itemsPending;
    static int32_t m_confirmationSlot;
};

// The vendor window: up to 128 rows with prices, stack sizes and stock.
class CGMerchantInfo {
public:
    static constexpr uint32_t MAX_ITEMS = 128;

    static void EnterWorld();
    static void LeaveWorld();
    static void SetMerchant(uint64_t vendor, const VendorItem* rows, uint32_t count);
    static void UpdateItemQuantity(uint64_t vendor, uint32_t rowId, int32_t available);
    static void CloseMerchant();
    static uint64_t Merchant() { return m_merchant; }
    static int32_t ItemCount() { return m_itemCount; }
    // The item id of list entry 0 .. ItemCount() - 1 (0 for none).
    static int32_t GetItemID(int32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void ItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static const VendorItem* Row(lua_State* L, const char* usage);
    static int Script_CloseMerchant(lua_State* L);
    static int Script_GetMerchantNumItems(lua_State* L);
    static int Script_GetMerchantItemInfo(lua_State* L);
    static int Script_GetMerchantItemLink(lua_State* L);
    static int Script_GetMerchantItemMaxStack(lua_State* L);
    static int Script_PickupMerchantItem(lua_State* L);
    static int Script_BuyMerchantItem(lua_State* L);
    static int Script_ShowMerchantSellCursor(lua_State* L);

    static uint64_t m_merchant;
    static int32_t m_itemCount;
    static int32_t m_callbackCount;
};

// The bag windows: the backpack (container 0), the bank's own slots (-1),
// the worn bags (1 to 4) and the bank bags (5 to 10, reachable only while
// the bank is open). Script slots count from 1.
class CGContainerInfo {
public:
    static constexpr uint32_t NUM_CONTAINERS = 10;

    static void EnterWorld();
    static void LeaveWorld();
    // Follows the bags now in the bag and bank bag slots.
    static void UpdateContainers();
    // An item's count, enchantments or record changed; a container's
    // contents changed; item cooldowns changed.
    static void UpdateItem(uint64_t item);
    static void UpdateContents(uint64_t container);
    static void UpdateCooldowns();
    // The server opened a container of the player (the player: the backpack).
    static void OpenContainer(uint64_t container);
    // The bag of list entry 0 to 9 (0 for a bank bag while the bank is closed).
    static uint64_t GetContainer(int32_t index);
    static uint64_t GetContainerGUIDAt(uint32_t index);
    // The cursor rules of a container slot (container id, slot from 1).
    static void PickupItem(int32_t id, uint32_t slot);
    static void SplitItem(int32_t id, uint32_t slot, uint32_t amount);
    static void UseItem(int32_t id, uint32_t slot);
    static int InvUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int UpdateInvContents(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int UpdateContainerContents(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                       void* param);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void RemoveBagHandlers(uint64_t bag);
    static void SlotChanged(int32_t containerId, uint64_t now, const void* previous);

    static uint64_t m_containers[NUM_CONTAINERS];
};
// Chains the objects' item refreshes and the container opening to the bags.
void PanelsChainContainers(GAMEUIIMPORTS& imports);

// The bank window: the banker's bag slots and their purchase.
class CGBankInfo {
public:
    static void EnterWorld();
    static int BankUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static void LeaveWorld();
    // Opens on a banker; 0 closes.
    static void SetBanker(uint64_t banker);
    static uint64_t Banker() { return m_banker; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void WalkScriptFunctions(bool registering);
    static int Script_BankButtonIDToInvSlotID(lua_State* L);
    static int Script_GetNumBankSlots(lua_State* L);
    static int Script_GetBankSlotCost(lua_State* L);
    static int Script_PurchaseSlot(lua_State* L);
    static int Script_CloseBankFrame(lua_State* L);

    static uint64_t m_banker;
};

// The reading window: an item's text or the pages of an item or object.
class CGItemText {
public:
    static constexpr uint32_t TEXT_SIZE = 2000;

    static void InitializeGame();
    static void LeaveWorld();
    static void ShutdownGame();
    // Opens on an item or object (0 closes; the same one again closes too,
    // unless refreshing after a record arrived).
    static void SetItem(uint64_t guid, int32_t refresh);
    static void DisplayText(uint64_t guid, int translate);
    static uint64_t Item() { return m_itemGUID; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

    static uint64_t m_itemGUID;
    static int32_t m_itemTextID;
    static int32_t m_currentPage;
    static char m_text[TEXT_SIZE];

private:
    static void TextCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void CreatorCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void ShowPage(CGObject_C* object, const char* text, int translate);
    static void WalkScriptFunctions(bool registering);
    static int Script_ItemTextGetItem(lua_State* L);
    static int Script_ItemTextGetCreator(lua_State* L);
    static int Script_ItemTextGetMaterial(lua_State* L);
    static int Script_ItemTextGetPage(lua_State* L);
    static int Script_ItemTextGetText(lua_State* L);
    static int Script_ItemTextHasNextPage(lua_State* L);
    static int Script_ItemTextPrevPage(lua_State* L);
    static int Script_ItemTextNextPage(lua_State* L);
    static int Script_CloseItemText(lua_State* L);
};

// The quest giver's dialog: greeting, details, progress and reward pages,
// kept by the player's quest handlers and read and answered here.
class CGQuestInfo {
public:
    static void EnterWorld();
    static void LeaveWorld();
    // Closes the dialog (the finish of a completion, refusal or close).
    static void CloseQuest();
    // A quest another player shared, to confirm; fires QUEST_ACCEPT_CONFIRM
    // with the sharer's name and the title.
    static void ConfirmAcceptQuest(int32_t questId, const char* title, uint64_t sharer);
    // The item of a "reward", "choice" or "required" row (from 0), 0 for none.
    static int32_t GetQuestItemID(const char* type, int32_t index);
    static uint64_t Npc();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void WalkScriptFunctions(bool registering);
    static int Script_CloseQuest(lua_State* L);
    static int Script_GetTitleText(lua_State* L);
    static int Script_GetGreetingText(lua_State* L);
    static int Script_GetQuestText(lua_State* L);
    static int Script_GetObjectiveText(lua_State* L);
    static int Script_GetProgressText(lua_State* L);
    static int Script_GetRewardText(lua_State* L);
    static int Script_GetNumAvailableQuests(lua_State* L);
    static int Script_GetNumActiveQuests(lua_State* L);
    static int Script_GetAvailableTitle(lua_State* L);
    static int Script_GetActiveTitle(lua_State* L);
    static int Script_GetAvailableLevel(lua_State* L);
    static int Script_GetActiveLevel(lua_State* L);
    static int Script_SelectAvailableQuest(lua_State* L);
    static int Script_SelectActiveQuest(lua_State* L);
    static int Script_AcceptQuest(lua_State* L);
    static int Script_DeclineQuest(lua_State* L);
    static int Script_IsQuestCompletable(lua_State* L);
    static int Script_CompleteQuest(lua_State* L);
    static int Script_GetQuestReward(lua_State* L);
    static int Script_GetRewardMoney(lua_State* L);
    static int Script_GetRewardSpell(lua_State* L);
    static int Script_GetQuestBackgroundMaterial(lua_State* L);
    static int Script_GetQuestMoneyToGet(lua_State* L);
    static int Script_GetNumQuestRewards(lua_State* L);
    static int Script_GetNumQuestChoices(lua_State* L);
    static int Script_GetNumQuestItems(lua_State* L);
    static int Script_GetQuestItemInfo(lua_State* L);
    static int Script_QuestChooseRewardError(lua_State* L);
    static int Script_ConfirmAcceptQuest(lua_State* L);
    static int Script_GetQuestItemLink(lua_State* L);
};

// The gossip window: an NPC's words, options and quests.
class CGGossipInfo {
public:
    static constexpr uint32_t MAX_OPTIONS = 16;
    static constexpr uint32_t MAX_QUESTS = 7;
    static constexpr uint32_t TEXT_SIZE = 2048;
    struct Option {
        char text[TEXT_SIZE];
        int32_t id;  // -1: an empty slot
        int32_t type;
    };
    struct Quest {
        int32_t questId;
        int32_t status;  // 3 and 4: in progress
        int32_t level;
        char title[64];
    };

    static void InitializeGame();
    static void ShutdownGame();
    static void LeaveWorld();
    // Opens on an NPC; 0 closes.
    static void SetGossip(uint64_t npc);
    static void SetGossipText(int32_t textId);
    static uint64_t Npc() { return m_gossip; }
    static int OnGossipMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnGossipComplete(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnGossipPOI(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

    static uint64_t m_gossip;
    static char m_gossipText[TEXT_SIZE];
    static Option m_gossipOptions[MAX_OPTIONS];
    static Quest m_gossipQuests[MAX_QUESTS + 1];  // ends at the first quest id 0

private:
    static void TextCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void WalkScriptFunctions(bool registering);
    static int Script_GetGossipText(lua_State* L);
    static int Script_GetGossipOptions(lua_State* L);
    static int Script_GetGossipAvailableQuests(lua_State* L);
    static int Script_GetGossipActiveQuests(lua_State* L);
    static int Script_SelectGossipOption(lua_State* L);
    static int Script_SelectGossipAvailableQuest(lua_State* L);
    static int Script_SelectGossipActiveQuest(lua_State* L);
    static int Script_CloseGossip(lua_State* L);
};

// The quest log: the player's quests of the player fields, with titles and
// objectives from the quest cache.
class CGQuestLog {
public:
    static constexpr uint32_t MAX_QUESTS = 20;
    static constexpr uint32_t MAX_ENTRIES = 2 * MAX_QUESTS;  // quests and their headers

    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    // What lives for the whole game back to rest: the selection, the quest
    // to abandon and the server's clock (the first half of InitializeGame,
    // which then installs the time answer's handler).
    static void ResetGameState();
    // Rebuilds the list from the player's fields and fires QUEST_LOG_UPDATE.
    static void Update();
    static uint32_t NumEntries() { return m_numQuests; }
    static uint32_t NumShown() { return m_numShownQuests; }
    // The quest id of a list entry, 0 for a header or past the list.
    static int32_t QuestAt(uint32_t index) {
        return index < m_numQuests && m_quests[index].header == 0 ? m_quests[index].questId : 0;
    }
    // Collapses (or expands) the header at a list position; any other
    // position does it to every header.
    static void CollapseHeader(uint32_t index, bool collapse);
    static int32_t SelectedQuest() { return m_selectedQuest; }
    // The server's answer to the time query (message 461).
    static int OnQueryTimeResponse(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    // Client seconds minus server seconds; 0 until the server answered.
    static int32_t ServerTimeOffset() { return m_serverTimeOffset; }
    // Whether the quest's timer had run out (its entry, not a header).
    static bool IsQuestExpiredByID(int32_t questId);
    // A quest-log slot changed: the selected quest's marker goes.
    static void ClearQuest(int32_t questId);
    // An item's count changed: the objectives that need it are asked for.
    static void UpdateQuestItem(int32_t itemId);
    // The selected quest's "reward" (0 to 3) or "choice" (0 to 5) item.
    static int32_t GetQuestItemID(const char* type, int32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    struct Entry {
        int32_t questId;  // a header's: its sort type
        uint32_t slot;    // position in the player's quest log fields
        int32_t header;
        int32_t expired;  // the timer had run out
    };
    static bool TimerRunning(const Entry& e, uint32_t now, int32_t* left);
    static void QuestSelectQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static int Script_GetQuestLogTimeLeft(lua_State* L);
    static int Script_IsCurrentQuestFailed(lua_State* L);
    static int Script_GetQuestLogItemLink(lua_State* L);
    static int Script_GetQuestLogRewardSpell(lua_State* L);
    static int Script_GetQuestTimers(lua_State* L);
    static int Script_GetQuestIndexForTimer(lua_State* L);
    static int32_t SortIndex(const Entry& e);
    static void Sort();
    static void QuestCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void WalkScriptFunctions(bool registering);
    static int Script_GetNumQuestLogEntries(lua_State* L);
    static int Script_GetQuestLogTitle(lua_State* L);
    static int Script_SelectQuestLogEntry(lua_State* L);
    static int Script_GetQuestLogSelection(lua_State* L);
    static int Script_GetQuestLogQuestText(lua_State* L);
    static int Script_GetNumQuestLeaderBoards(lua_State* L);
    static int Script_GetQuestLogLeaderBoard(lua_State* L);
    static int Script_SetAbandonQuest(lua_State* L);
    static int Script_GetAbandonQuestName(lua_State* L);
    static int Script_AbandonQuest(lua_State* L);
    static int Script_GetNumQuestLogRewards(lua_State* L);
    static int Script_GetNumQuestLogChoices(lua_State* L);
    static int Script_GetQuestLogRewardInfo(lua_State* L);
    static int Script_GetQuestLogChoiceInfo(lua_State* L);
    static int Script_GetQuestLogRewardMoney(lua_State* L);
    static int Script_GetQuestLogRequiredMoney(lua_State* L);
    static int Script_GetQuestLogPushable(lua_State* L);
    static int Script_QuestLogPushQuest(lua_State* L);
    static int Script_CollapseQuestHeader(lua_State* L);
    static int Script_ExpandQuestHeader(lua_State* L);

    static Entry m_quests[MAX_ENTRIES];
    static uint32_t m_numQuests;
    static uint32_t m_numShownQuests;
    static int32_t m_sortTypes[MAX_QUESTS];
    static uint32_t m_numSortTypes;
    static uint32_t m_collapseFilter;  // bit i set: header i expanded
    static int32_t m_selectedQuest;
    static int32_t m_abandonQuest;
    static int32_t m_serverTimeOffset;
};

// The mailbox, auction house, talents, pet bar and stable.
#include "gameui/panels/PanelServices.h"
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

// The player's standing with the factions of the 64 reputation slots.
class CGReputationInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void EnterWorld();
    static void ShutdownGame();
    static int32_t GetFactionStanding(int32_t factionId);
    static int32_t GetFactionStandingReaction(int32_t factionId);
    static bool IsAtWar(int32_t factionId);
    static void SetAtWar(int32_t factionId, bool atWar);
    static uint32_t NumFactions();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// Duels between players: the arbiter of the duel asked for or running.
class CGDuelInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void ShutdownGame();
    static uint64_t Arbiter();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The battle master's window: the battlefields it offers and joining one.
class CGBattlefieldInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    static void CloseBattlefield();
    static uint64_t BattleMaster();
    static uint32_t NumBattlefields();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

#endif
