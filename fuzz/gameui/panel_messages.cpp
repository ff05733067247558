// Fuzzes the panels behind the vendor list, the loot list, the quest
// dialog, the gossip and the server time messages: the input is a run of messages, each a row (one byte), a
// little-endian length (two bytes) and that many body bytes. A message row
// goes through the player's handler, whose answers open, fill and close the
// panels; the other rows let the interface's scripts read every panel entry
// and pick, buy, confirm, accept and close with numbers from the body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../objects/FuzzWorld.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint64_t kHero = 0x11;

struct ROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
const ROW kRows[] = {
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
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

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

void StartInterface() {
    FrameScript_Initialize();
    // Every slot named: the panels and what they call fire events of every
    // kind (the interface core's too).
    std::vector<const char*> names(458, "PANEL_EVENT");
    FrameScript_CreateEvents(names.data(), uint32_t(names.size()));
    FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
    FrameScript_Execute("QUEST_MONSTERS_KILLED = '%s %d/%d %n' QUEST_ITEMS_NEEDED = '%d %s' COPPER = '%s'", "fuzz");
    PanelsRegisterScriptFunctions();
    GAMEUIIMPORTS imports;
    PanelsFillImports(imports);
    GameUISetImports(&imports);
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        StartInterface();
        std::atexit([] {
            PanelsUnregisterScriptFunctions();
            GameUISetImports(nullptr);
            FrameScript_CreateEvents(nullptr, 0);
            FrameScript_Destroy();
            QFile::Destroy();
        });
        return true;
    }();
    (void)once;
    CGPlayer_C::Initialize();
    CacheRecords();
    // The game start's panel state; its message handlers need a connection,
    // and the harness calls the handlers itself.
    CGLootInfo::InitializeGame();
    CGQuestLog::ResetGameState();
    LootInitialize();
    PanelsEnterWorld();
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    if (hero != nullptr) {
        for (uint32_t i = 0; i < 3; ++i) {
            hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 3 * i] = i + 1;
            hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 3 * i + 1] = size > i ? data[i] * 0x01010101u : 0;
        }
        CGQuestLog::Update();
    }
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at];
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick % (kRowCount + 2) < kRowCount) {
            const ROW& row = kRows[pick % (kRowCount + 2)];
            CDataStore msg(data + at, length);
            row.handler(nullptr, row.id, 1000, &msg);
        } else if (length >= 2) {
            char script[sizeof kReads + 64];
            std::snprintf(script, sizeof script, "local f = function(...) %s end f(%d, %d)", kReads, int(data[at]),
                          int(int8_t(data[at + 1])));
            FrameScript_Execute(script, "fuzz");
            CGLootInfo::LootSlot(data[at + 1] % 20, false);
            PanelsUpdateInteractTarget();
        }
        at += length;
    }
    PanelsLeaveWorld();
    LootDestroy();
    CGPlayer_C::Shutdown();
    CGUnit_C::ResetTracker();
    g_questDBCache.Clear();
    g_itemDBCache.Clear();
    g_creatureDBCache.Clear();
    g_gameObjectDBCache.Clear();
    g_npcTextDBCache.Clear();
    return 0;
}
