// Fuzzes the panels behind the vendor list, the loot list, the quest
// dialog, the gossip and the server time messages, in the game interface
// the client's game start builds (see ServicePanels.h): a message row goes
// through the player's handler, whose answers open, fill and close the
// panels; the other two rows let the interface's scripts read every panel
// entry and pick, buy, confirm, accept and close with numbers from the
// body, then take a loot slot and check the interaction target's reach.

#include <cstdint>

#include "ServicePanels.h"

namespace {

constexpr uint64_t kHero = 0x11;

const fuzzpanels::ROW kRows[] = {
    {413, OnVendorEvent},
    {415, OnVendorEvent},
    {418, OnVendorEvent},
    {419, OnVendorEvent},
    {350, OnLootEvent},
    {351, OnLootEvent},
    {352, OnLootEvent},
    {353, OnLootEvent},
    {354, OnLootEvent},
    {355, OnLootEvent},
    {387, OnQuestGiverEvent},
    {390, OnQuestGiverEvent},
    {393, OnQuestGiverEvent},
    {395, OnQuestGiverEvent},
    {397, OnQuestGiverEvent},
    {399, OnQuestGiverEvent},
    {379, CGGossipInfo::OnGossipMessage},
    {380, CGGossipInfo::OnGossipComplete},
    {546, CGGossipInfo::OnGossipPOI},
    {461, CGQuestLog::OnQueryTimeResponse},
};

// Every read of the panels, then one answer chosen by the body's numbers.
const char kReads[] =
    "local a, b = ... "
    "for i = 0, 18 do GetLootSlotInfo(i) GetLootSlotLink(i) LootSlotIsItem(i) LootSlotIsCoin(i) end "
    "GetNumLootItems() IsFishingLoot() "
    "for i = 0, 130 do GetMerchantItemInfo(i) GetMerchantItemLink(i) GetMerchantItemMaxStack(i) end "
    "GetMerchantNumItems() "
    "for i = 0, 9 do GetAvailableTitle(i) GetActiveTitle(i) GetAvailableLevel(i) GetActiveLevel(i) end "
    "for _, t in ipairs({'reward', 'choice', 'required'}) do for i = 1, 6 do GetQuestItemInfo(t, i) end end "
    "GetTitleText() GetGreetingText() GetQuestText() GetObjectiveText() GetProgressText() GetRewardText() "
    "GetRewardMoney() GetQuestMoneyToGet() IsQuestCompletable() "
    "GetNumQuestLogEntries() for i = 0, 21 do GetQuestLogTitle(i) end "
    "GetGossipText() GetGossipOptions() GetGossipAvailableQuests() GetGossipActiveQuests() "
    "for i = 0, 10 do GetQuestLogLeaderBoard(i) end GetNumQuestLeaderBoards() GetQuestLogQuestText() "
    "GetQuestTimers() GetQuestIndexForTimer(b) GetQuestLogTimeLeft() IsCurrentQuestFailed() "
    "GetQuestLogItemLink('reward', b) GetQuestLogItemLink('choice', a) GetQuestLogRewardSpell() "
    "GetRewardSpell() GetQuestBackgroundMaterial() ItemTextGetCreator() ItemTextGetMaterial() "
    "for c = -2, 11 do GetContainerNumSlots(c) GetBagName(c) "
    "for s = 0, 3 do GetContainerItemInfo(c, s) GetContainerItemLink(c, s) GetContainerItemCooldown(c, s) end end "
    "local pick = a % 19 "
    "if pick == 0 then LootSlot(b) elseif pick == 1 then BuyMerchantItem(b, a) "
    "elseif pick == 2 then SelectAvailableQuest(b) elseif pick == 3 then SelectActiveQuest(b) "
    "elseif pick == 4 then AcceptQuest() elseif pick == 5 then GetQuestReward(b) "
    "elseif pick == 6 then CompleteQuest() elseif pick == 7 then DeclineQuest() "
    "elseif pick == 8 then CloseLoot(b) elseif pick == 9 then CloseMerchant() "
    "elseif pick == 10 then SelectQuestLogEntry(b) SetAbandonQuest() AbandonQuest() "
    "elseif pick == 11 then SelectGossipOption(b) elseif pick == 12 then SelectGossipAvailableQuest(b) "
    "elseif pick == 13 then SelectGossipActiveQuest(b) elseif pick == 14 then CloseGossip() "
    "elseif pick == 15 then CollapseQuestHeader(b) ExpandQuestHeader(a % 3) ConfirmAcceptQuest() "
    "elseif pick == 16 then PickupContainerItem(b % 13 - 1, a % 5) PickupMerchantItem(b) "
    "elseif pick == 17 then SplitContainerItem(b % 13 - 1, a % 5, b) UseContainerItem(a % 13 - 1, b % 5) "
    "else CloseQuest() end";

const char kTexts[] =
    "QUEST_MONSTERS_KILLED = \"%s %d/%d %n\"\nQUEST_ITEMS_NEEDED = \"%d %s\"\nCOPPER = \"%s\"\n";

void CacheRecords() {
    for (int32_t id = 1; id <= 3; ++id) {
        QuestCache q = {};
        q.m_questId = id;
        q.m_sort = id - 2;  // a category, none and an area
        q.m_level = 3 - id;
        QStrCopy(q.m_title, "%s%n", sizeof q.m_title);
        QStrCopy(q.m_eventText, id == 1 ? "done %d" : "", sizeof q.m_eventText);
        q.m_objectiveTargets[id % 4] = id == 2 ? int32_t(0x80000001u) : 1;
        q.m_objectiveTargetCounts[id % 4] = id;
        q.m_requiredItems[0] = 2;
        q.m_requiredItemCounts[0] = 3;
        g_questDBCache.AddItem(q, id);
    }
    for (int32_t id = 1; id <= 3; ++id) {
        ItemStats_C item;
        item.m_name[0] = DBCacheDupString("Reed %s");
        item.m_bonding = id;
        item.m_quality = id * 4 - 5;
        item.m_inventoryType = id - 1;
        g_itemDBCache.AddItem(std::move(item), id);
    }
    // Texts for either gender, one with no weight, one for neither.
    for (int32_t id = 1; id <= 2; ++id) {
        NPCText text;
        text.m_probability[0] = id == 1 ? 0.0f : 2.0f;
        text.m_text[0][id - 1] = DBCacheDupString("Reeds %s");
        text.m_probability[3] = 1.5f;
        text.m_text[3][0] = DBCacheDupString("Mud");
        text.m_emote[3][0] = 5;
        g_npcTextDBCache.AddItem(std::move(text), id);
    }
}

// After each read row: a loot slot taken, and the world frame's check of the
// interaction target.
void AfterReads(uint8_t, uint8_t b) {
    CGLootInfo::LootSlot(b % 20, false);
    CGGameUI::UpdateInteractTarget();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzpanels::Game game(kTexts);
    CacheRecords();
    fuzzpanels::Game::EnterWorld();
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    if (hero != nullptr) {
        for (uint32_t i = 0; i < 3; ++i) {
            hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 3 * i] = i + 1;
            hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 3 * i + 1] = size > i ? data[i] * 0x01010101u : 0;
        }
        CGQuestLog::Update();
    }
    fuzzpanels::RunSteps(data, size, kRows, 2, kReads, AfterReads);
    return 0;
}
