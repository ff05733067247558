// The quests room of the game panels: the quest log, the quest giver's and
// the gossip dialogs and the reading window. This room alone changes their
// state; another room asks them through quests/QuestSeam.h.
#pragma once

#include <cstdint>

class CDataStore;
class CGObject_C;
struct lua_State;

// What the room's script functions push: a reward spell's icon and name
// (nil, nil without a spell record), and the name of the page material
// behind an item's or a game object's text (nil without one).
int QuestsPushRewardSpell(lua_State* L, int32_t spellId);
int QuestsPushPageMaterial(lua_State* L, CGObject_C* object);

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
    static void ItemTextCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void ItemTextCreatorCallback(int32_t id, const uint64_t& guid, void* param, bool found);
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
    static void GossipTextCallback(int32_t id, const uint64_t& guid, void* param, bool found);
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
