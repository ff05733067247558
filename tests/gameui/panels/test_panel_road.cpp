// The panels over loopback: a test interface at our world server buys,
// sells and buys back at a vendor, takes a quest through the giver's
// dialog, loots the creature the quest wants (confirming its bind-on-pickup
// item), and hands the quest in while the quest log follows; the requests
// arrive byte for byte.

#include <algorithm>
#include <mutex>
#include <set>

#include "../PanelRoad.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "dbcache/DBCacheRecord.h"

using namespace nettest;
using namespace panelroad;

namespace {

// The scripted replies and the expected requests are both built from these ids, so changing one
// changes both sides of a comparison together. Ids also appear as literal text in the expected
// links (item:9001, item:7002), which have to be changed by hand.
constexpr uint64_t kHero = 0x0000000000002D01ull;
constexpr uint64_t kVendor = 0xF130000000002D10ull;
constexpr uint64_t kBoar = 0xF130000000002D11ull;
constexpr uint64_t kGiver = 0xF130000000002D12ull;
constexpr uint64_t kPack = 0x4000000000002D20ull;  // in backpack slot 23
constexpr uint32_t kQuest = 501;
constexpr uint32_t kTusk = 7001;  // binds when picked up
constexpr uint32_t kHide = 7002;
constexpr uint32_t kBread = 9001;  // sold by the vendor
constexpr uint32_t kKnife = 9101;  // the pack item, bought back

using objwrite::Field;

// Builds on the base fields and leaves maximum health at 100, so the health argument alone decides
// between a living unit (100) and a corpse (0). Update fields are 32-bit words, which is why the
// reach goes in as the bit pattern of a float.
std::vector<Field> Unit(uint64_t guid, uint32_t type, uint32_t health) {
    std::vector<Field> f = objwrite::Base(guid, type);
    f.push_back({"UNIT_FIELD_HEALTH", health});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    f.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)});
    return f;
}

objwrite::Movement At(float x, float y) {
    objwrite::Movement m;
    m.x = x;
    m.y = y;
    return m;
}

// Packs all five objects into one update message, sent as the answer to request 61, so the test
// can wait for objects from it and then use the rest.
Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<Field> hero = Unit(kHero, 25, 100);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    // A slot holds a 64-bit id spread over two 32-bit words, so backpack slot 23 starts at word 23
    // * 2 = 46. The low half goes there and the high half in word 47; with either missing the slot
    // would not name the pack item.
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kPack), 46});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kPack >> 32), 47});
    w.Create(4, kHero, At(0, 0), hero, 1);
    w.Create(3, kVendor, At(2, 0), Unit(kVendor, 9, 100));
    // Zero health and the dynamic flag make this a corpse that can be looted from the start; no
    // fight takes place in the test.
    std::vector<Field> boar = Unit(kBoar, 9, 0);
    boar.push_back({"UNIT_DYNAMIC_FLAGS", 0x1});
    w.Create(3, kBoar, At(3, 0), boar);
    w.Create(3, kGiver, At(1, 1), Unit(kGiver, 9, 100));
    std::vector<Field> pack = objwrite::Base(kPack, 3);
    // The link runs both ways: the hero's slot names the item, and the item names the hero as its
    // holder.
    auto holder = objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero);
    pack.insert(pack.end(), holder.begin(), holder.end());
    w.Create(1, kPack, At(0, 0), pack);
    return ServerMsg(169, w.Update());
}

// Rewrites the first two words of the hero's first quest log entry. The test walks it through
// (501, 0) on accepting, (501, 1) once the kill counts, which turns the objective from 0/1 to 1/1,
// and (0, 0) to empty the entry.
Bytes QuestLogSlot(uint32_t quest, uint32_t state) {
    objwrite::UpdateWriter w;
    w.Values(4, kHero, {{"PLAYER_QUEST_LOG_1_1", quest, 0}, {"PLAYER_QUEST_LOG_1_1", state, 1}});
    return ServerMsg(169, w.Update());
}

// After the vendor id and a one-byte row count come rows of seven 32-bit words. In the bread row
// the fourth word, 5, is the number available and the fifth, 25, the price, as the logged "25 1 5
// 1" shows. The count byte must match the rows appended.
Bytes VendorList(bool withKnife) {
    Bytes list = Le({{kVendor, 8}, {withKnife ? 2u : 1u, 1}});
    Append(list, Le({{1, 4}, {kBread, 4}, {301, 4}, {5, 4}, {25, 4}, {0, 4}, {1, 4}}));
    if (withKnife) {
        Append(list, Le({{2, 4}, {kKnife, 4}, {302, 4}, {1, 4}, {40, 4}, {0, 4}, {1, 4}}));
    }
    return ServerMsg(413, list);
}

// The status word decides which list the quest lands in: 2 puts it among the available quests, 4
// among the active ones. The word after it is the quest level that GetAvailableLevel reports.
Bytes Greeting(uint32_t status) {
    Bytes b = Le({{kGiver, 8}});
    AppendText(b, "Mind the reeds.");
    Append(b, Le({{0, 4}, {0, 4}, {1, 1}, {kQuest, 4}, {status, 4}, {4, 4}}));
    AppendText(b, "Boars in the Reeds");
    return ServerMsg(387, b);
}

// The $B in the text must come out as a line break in what GetQuestText returns. The 120 is the
// reward money.
Bytes Details() {
    Bytes b = Le({{kGiver, 8}, {kQuest, 4}});
    AppendText(b, "Boars in the Reeds");
    AppendText(b, "The boars trample the reed beds.$BAct now.");  // speaks to the player
    AppendText(b, "Slay a boar.");
    Append(b, Le({{0, 4}, {0, 4}, {0, 4}, {120, 4}, {0, 4}, {0, 4}}));
    return ServerMsg(390, b);
}

// No fixed rewards, then two to choose from: one hide and two breads. The bread stands second, so
// the script picks it as choice 2 while the request carries index 1.
Bytes OfferReward() {
    Bytes b = Le({{kGiver, 8}, {kQuest, 4}});
    AppendText(b, "Boars in the Reeds");
    AppendText(b, "The reeds thank you.");
    Append(b, Le({{0, 4}, {0, 4}, {2, 4}, {kHide, 4}, {1, 4}, {303, 4}, {kBread, 4}, {2, 4}, {301, 4}}));
    Append(b, Le({{0, 4}, {120, 4}, {0, 4}}));
    return ServerMsg(395, b);
}

// Fills the item and quest caches directly, so names, bonding and quest texts are there before a
// panel asks for them. Only the tusk has a bonding value, and that is what makes its pickup ask
// first.
void CacheRecords() {
    for (auto [id, name, bonding] : {std::tuple{kTusk, "Cracked Tusk", 1}, std::tuple{kHide, "Reed Boar Hide", 0},
                                     std::tuple{kBread, "Marsh Bread", 0}, std::tuple{kKnife, "Reed Knife", 0}}) {
        ItemStats_C record{};
        record.m_name[0] = DBCacheDupString(name);
        record.m_quality = 1;
        record.m_inventoryType = 1;
        record.m_bonding = bonding;
        g_itemDBCache.AddItem(std::move(record), int32_t(id));
    }
    QuestCache quest{};
    quest.m_questId = kQuest;
    quest.m_level = 4;
    QStrCopy(quest.m_title, "Boars in the Reeds", sizeof quest.m_title);
    // No creature record for 77 is added here, so the objective line is expected without a name.
    quest.m_objectiveTargets[0] = 77;
    quest.m_objectiveTargetCounts[0] = 1;
    quest.m_money = 120;
    quest.m_flags = 8;  // may be shared
    // The quest log takes its rewards from this record and the hand-in dialog takes them from the
    // server's message. That is why the log reports one fixed reward and two choices, while the
    // dialog's message lists choices alone.
    quest.m_rewardItems[0] = kHide;
    quest.m_rewardItemCounts[0] = 1;
    quest.m_choiceItems[0] = kHide;
    quest.m_choiceItems[1] = kBread;
    g_questDBCache.AddItem(quest, int32_t(kQuest));
}

class PanelWalk : public PanelRoad {};

// One continuous journey whose legs depend on each other: the knife can be bought back only after
// the sale, and the quest handed in only after it was accepted. Take returns the events and log
// lines gathered since the previous Take, so each block compares just its own leg, in exact order.
TEST_F(PanelWalk, VendorLootAndQuestThroughTheTestInterface) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    wc.replies[61] = {World()};
    wc.replies[412] = {VendorList(false)};
    // Row 1 now has 4 left, which the next log line shows in place of 5. Both purchases rely on
    // this one reply, so buying back the knife also raises MERCHANT_UPDATE.
    wc.replies[416] = {ServerMsg(418, Le({{kVendor, 8}, {1, 4}, {4, 4}}))};
    // One sale gets two messages: the result, then a fresh list that now holds the knife. The
    // second MERCHANT_SHOW comes from that list.
    wc.replies[414] = {ServerMsg(415, Le({{kVendor, 8}, {kPack, 8}, {0, 1}})), VendorList(true)};
    wc.replies[388] = {Details()};
    wc.replies[391] = {QuestLogSlot(kQuest, 0)};
    // The boar was slain on the way: the kill counts before its loot shows.
    Bytes loot = Le({{kBoar, 8}, {1, 1}, {50, 4}, {2, 1}});
    Append(loot, Le({{0, 1}, {kTusk, 4}, {1, 4}, {311, 4}, {0, 4}, {0, 4}}));
    // The first byte is the server's own slot number, 3 here although the hide is the third row of
    // the window. Taking it must send 3 and not the row index 2, which the gap in the numbering
    // brings out.
    Append(loot, Le({{3, 1}, {kHide, 4}, {2, 4}, {312, 4}, {0, 4}, {0, 4}}));
    wc.replies[347] = {QuestLogSlot(kQuest, 1), ServerMsg(350, loot)};
    wc.replies[348] = {ServerMsg(355)};
    wc.replies[392] = {OfferReward()};
    // The 80 and the 120 come back in the closing messages as "137 80" and "139 1 SILVER, 20
    // COPPER", since 120 copper is 1 * 100 + 20.
    Bytes complete = Le({{kQuest, 4}, {0, 4}, {80, 4}, {120, 4}, {0, 4}});
    wc.replies[396] = {ServerMsg(399, complete), QuestLogSlot(0, 0)};
    m_road = std::make_unique<RoadServers>(std::move(wc));
    m_world = &m_road->world;
    int greetings = 0;
    // The giver offers its quest, then (once taken) takes it back; each
    // loot pick clears its own slot.
    m_world->State().extra = [&](int fd, const Bytes& p) {
        // The request id fills the first four bytes and the body follows, so a loot pick needs at
        // least five bytes before its slot byte p[4] can be read and echoed back.
        const uint32_t id = GetU32(p.data());
        if (id == 386) {
            // The counter steps after the comparison: the first greeting offers the quest with
            // status 2, and later ones list it as active with status 4.
            m_world->Send(fd, Greeting(greetings++ == 0 ? 2 : 4));
        } else if (id == 262 && p.size() >= 5) {
            m_world->Send(fd, ServerMsg(352, Bytes{p[4]}));
        }
        return true;
    };
    EnterCharacterList(m_road->login.Port());

    StartInterface();
    CacheRecords();
    StartGame();
    // Supplies the format the objective line is built from. With a single space standing in for
    // the missing name, '%s slain: %d/%d' gives two spaces before "slain: 0/1".
    Run("QUEST_MONSTERS_KILLED = '%s slain: %d/%d'");
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    // Login is answered asynchronously, so the objects must be seen to exist before the casts and
    // field writes below.
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kPack) != nullptr && OBJECT_PTR(kGiver) != nullptr; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_TRUE(hero != nullptr && hero->IsActivePlayer());
    CGUnit_C::m_activeMover = kHero;
    EnterWorld();
    // Drops whatever was logged while entering the world, so the first comparison starts at
    // MERCHANT_SHOW.
    Take();
    // Sends the bare request a click on a unit would lead to: the id, then the unit's guid. The
    // message has to be finalized before it is sent.
    auto send = [](uint32_t id, uint64_t guid) {
        CDataStore msg;
        msg.Put(id).Put(guid);
        msg.Finalize();
        ClientServices_Send(&msg);
    };

    // The vendor: its list, a purchase of two, a sale from the cursor and
    // the sold knife bought back from the new list.
    send(412, kVendor);
    ASSERT_TRUE(Until("MERCHANT_SHOW"));
    EXPECT_EQ(PanelsInteractTarget(), kVendor);
    Run("Log(GetMerchantNumItems(), GetMerchantItemInfo(1)) Log(GetMerchantItemLink(1)) BuyMerchantItem(1, 2)");
    ASSERT_TRUE(Until("MERCHANT_UPDATE"));
    Run("Log(GetMerchantItemInfo(1))");
    // Puts the pack item on the cursor by hand. With an item held, PickupMerchantItem sells it
    // instead of picking up the vendor's row, and the cursor must be empty afterwards.
    s_cursor = kPack;
    Run("PickupMerchantItem(1)");
    // The number asks for the second occurrence since the last Take; without it the first
    // MERCHANT_SHOW would satisfy the wait at once and the new list might not be there yet.
    ASSERT_TRUE(Until("MERCHANT_SHOW", 2));
    EXPECT_EQ(s_cursor, 0u);
    Run("Log(GetMerchantNumItems(), GetMerchantItemInfo(2)) BuyMerchantItem(2)");
    ASSERT_TRUE(Until("MERCHANT_UPDATE", 2));
    EXPECT_EQ(Take(),
              (std::vector<std::string>{
                  "MERCHANT_SHOW", "1 Marsh Bread INV_Misc_QuestionMark 25 1 5 1",
                  "|cffffffff|Hitem:9001:0:0:0|h[Marsh Bread]|h|r", "clearCursor 1", "MERCHANT_UPDATE",
                  "Marsh Bread INV_Misc_QuestionMark 25 1 4 1", "clearCursor 0", "MERCHANT_CLOSED", "MERCHANT_SHOW",
                  "2 Reed Knife INV_Misc_QuestionMark 40 1 1 1", "clearCursor 1", "MERCHANT_UPDATE"}));
    // Events on the client do not prove that the server has recorded the requests, so the test
    // waits for the count before comparing contents and order.
    ASSERT_GE(WaitSent({414, 416}, 3).size(), 3u);
    EXPECT_EQ(Sent({414, 416}), (std::vector<Bytes>{Request(416, Le({{kVendor, 8}, {kBread, 4}, {2, 1}, {1, 1}})),
                                                    Request(414, Le({{kVendor, 8}, {kPack, 8}, {0, 1}})),
                                                    Request(416, Le({{kVendor, 8}, {kKnife, 4}, {1, 1}, {1, 1}}))}));

    // The quest giver: opening its dialog closes the vendor's window.
    send(386, kGiver);
    ASSERT_TRUE(Until("QUEST_GREETING"));
    Run("Log(GetNumAvailableQuests(), GetAvailableTitle(1), GetAvailableLevel(1)) SelectAvailableQuest(1)");
    ASSERT_TRUE(Until("QUEST_DETAIL"));
    Run("Log(GetTitleText(), GetQuestText(), GetObjectiveText(), GetRewardMoney()) AcceptQuest()");
    ASSERT_TRUE(Until("QUEST_LOG_UPDATE"));
    // The quest sits under its header; collapsing the header hides it.
    Run("Log(GetNumQuestLogEntries(), GetQuestLogTitle(1)) Log(GetQuestLogTitle(2)) SelectQuestLogEntry(2)"
        "Log(GetQuestLogSelection(), GetQuestLogLeaderBoard(1))"
        "Log(GetQuestLogRewardMoney(), GetQuestLogPushable(), GetNumQuestLogRewards(), GetNumQuestLogChoices())"
        "Log(GetQuestLogRewardInfo(1)) QuestLogPushQuest() CollapseQuestHeader(1)"
        "Log(GetNumQuestLogEntries(), GetQuestLogTitle(1)) ExpandQuestHeader(0/0) Log(GetNumQuestLogEntries())"
        "ExpandQuestHeader(0) Log(GetNumQuestLogEntries()) CollapseQuestHeader(0/0) Log(GetNumQuestLogEntries())");
    // Two entries are the header plus the quest; collapsing leaves one, with a trailing 1 marking
    // the header as collapsed. In the script 0/0 is not a number, and passing it must change
    // nothing: the count stays 1 after expanding with it and 2 after collapsing with it, with no
    // QUEST_LOG_UPDATE. A plain 0 does expand the header.
    EXPECT_EQ(
        Take(),
        (std::vector<std::string>{
            "MERCHANT_CLOSED", "QUEST_GREETING", "1 Boars in the Reeds 4", "QUEST_FINISHED", "QUEST_DETAIL",
            "Boars in the Reeds The boars trample the reed beds.\nAct now. Slay a boar. 120", "QUEST_FINISHED",
            "error 127 Boars in the Reeds", "QUEST_LOG_UPDATE", "2 Missing header! (quest designers) 0 1",
            "Boars in the Reeds 4", "2   slain: 0/1 monster", "120 1 1 2", "Reed Boar Hide INV_Misc_QuestionMark 1 1 1",
            "QUEST_LOG_UPDATE", "1 Missing header! (quest designers) 0 1 1", "1", "QUEST_LOG_UPDATE", "2", "2"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);

    // The boar: coins first, the tusk asks for a confirmation, the hide is
    // taken, and the emptied window releases the loot.
    CGUnit_C* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    boar->m_animFlags |= 0x8;
    // An end time one millisecond in the past makes the death animation already over when the
    // corpse is looted.
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    hero->m_move.m_moveFlags = 0;
    hero->LootUnit(kBoar, 1);
    ASSERT_TRUE(Until("LOOT_OPENED"));
    Run("Log(GetNumLootItems(), LootSlotIsCoin(1), LootSlotIsItem(2), LootSlotIsItem(3))"
        "Log(GetLootSlotInfo(1)) Log(GetLootSlotInfo(2)) Log(GetLootSlotLink(3))"
        "Log(GetQuestLogLeaderBoard(1))");
    // These calls count rows from 0, while LOOT_SLOT_CLEARED counts from 1: row 0 is the coins and
    // clears as 1. Row 1, the tusk, sends nothing yet and raises LOOT_BIND_CONFIRM instead.
    CGLootInfo::LootSlot(0, false);
    CGLootInfo::LootSlot(1, false);
    // The event carried 1, so only LootSlot(1) answers it. LootSlot(2) matches no pending
    // confirmation and the second LootSlot(1) finds it used up, leaving a single request for the
    // tusk.
    Run("LootSlot(2) LootSlot(1) LootSlot(1)");  // a confirmation picks once
    ASSERT_TRUE(Until("LOOT_SLOT_CLEARED 2"));
    CGLootInfo::LootSlot(2, false);
    ASSERT_TRUE(Until("LOOT_CLOSED"));
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "QUEST_LOG_UPDATE", "LOOT_OPENED", "3 1 1 1", "INV_Misc_Coin_06 50 COPPER 0 0",
                          "INV_Misc_QuestionMark Cracked Tusk 1 1", "|cffffffff|Hitem:7002:0:0:0|h[Reed Boar Hide]|h|r",
                          "  slain: 1/1 monster 1", "LOOT_SLOT_CLEARED 1", "LOOT_BIND_CONFIRM 1", "LOOT_SLOT_CLEARED 2",
                          "LOOT_SLOT_CLEARED 3", "LOOT_CLOSED"}));
    const std::set<uint32_t> lootIds = {347, 348, 262, 349};
    ASSERT_GE(WaitSent(lootIds, 5).size(), 5u);
    // The coins have a request of their own with no body. The two item picks carry server slots 0
    // and 3, and the release follows once all three rows are gone.
    EXPECT_EQ(Sent(lootIds), (std::vector<Bytes>{Request(347, Le({{kBoar, 8}})), Request(348), Request(262, {0}),
                                                 Request(262, {3}), Request(349, Le({{kBoar, 8}}))}));

    // Handing the quest in: a reward must be chosen among the two.
    send(386, kGiver);
    ASSERT_TRUE(Until("QUEST_GREETING"));
    Run("Log(GetNumActiveQuests(), GetActiveTitle(1)) SelectActiveQuest(1)");
    ASSERT_TRUE(Until("QUEST_COMPLETE"));
    Run("Log(GetRewardText(), GetNumQuestChoices(), GetQuestItemInfo('choice', 2)) GetQuestReward()");
    // A number far beyond any index must be refused with the same script error as a missing
    // choice, and neither call may send a request.
    Run("GetQuestReward(1e300)");
    Run("GetQuestReward(2)");
    ASSERT_TRUE(Until("QUEST_FINISHED", 2));  // the greeting's, then the dialog's own
    // The entry is cleared by a separate message after the completion, so the test waits for the
    // log itself to be empty and not just for the dialog to close.
    ASSERT_TRUE(UntilThat("the quest log to empty", [] { return CGQuestLog::NumEntries() == 0; }));
    Run("Log(GetNumQuestLogEntries())");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"QUEST_GREETING", "1 Boars in the Reeds", "QUEST_FINISHED", "QUEST_COMPLETE",
                                        "The reeds thank you. 2 Marsh Bread INV_Misc_QuestionMark 2 1 1",
                                        "script error Invalid reward choice in GetQuestReward([choice])",
                                        "script error Invalid reward choice in GetQuestReward([choice])",
                                        "error 128 Boars in the Reeds", "error 137 80", "error 139 1 SILVER, 20 COPPER",
                                        "error 138 Marsh Bread", "QUEST_FINISHED", "QUEST_LOG_UPDATE", "0"}));
    // Not in a party: the shareable quest is not pushed.
    EXPECT_TRUE(Sent({411}).empty());
    const std::set<uint32_t> questIds = {388, 391, 392, 396};
    ASSERT_GE(WaitSent(questIds, 4).size(), 4u);
    // A single 396 shows that the two refused calls sent nothing; its last word is 1, the
    // zero-based index of the script's choice 2.
    EXPECT_EQ(Sent(questIds),
              (std::vector<Bytes>{
                  Request(388, Le({{kGiver, 8}, {kQuest, 4}})), Request(391, Le({{kGiver, 8}, {kQuest, 4}})),
                  Request(392, Le({{kGiver, 8}, {kQuest, 4}})), Request(396, Le({{kGiver, 8}, {kQuest, 4}, {1, 4}}))}));

    // Undoes the setup in reverse: the world was entered last, after the game and the interface
    // were started.
    LeaveWorld();
    StopGame();
    StopInterface();
}

}  // namespace
