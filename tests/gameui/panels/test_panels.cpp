// The panel framework and the loot and vendor windows at their edges: the
// world entry and leaving run once each, the interaction target keeps its
// window at exactly its reach and closes it one step beyond, never measures
// an item, and closes when its object is gone; money splits into its coins;
// loot waits for every missing record before it shows; a vendor list holds
// its capacity, and purchases are clamped to one message's count.

#include <algorithm>
#include <map>
#include <set>

#include "../PanelRoad.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/GameUIInternal.h"
#include "gameui/chat/ChatInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/character/LootButton.h"
#include "gameui/panels/groups/PanelPetition.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "worldframe/maps/TaxiMap.h"
#include "ui/CSimpleTexture.h"
#include "ui/CSimpleTop.h"
#include "tools/dbc/DBCImage.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000002E01ull;
constexpr uint64_t kVendor = 0xF130000000002E10ull;
constexpr uint64_t kBoar = 0xF130000000002E11ull;
constexpr uint32_t kBankMarker = 1009;  // a request of our own the server only records
constexpr uint64_t kPack = 0x4000000000002E20ull;
constexpr uint64_t kSign = 0xF110000000002E30ull;  // a text game object beside the vendor
constexpr uint64_t kLetter = 0x4000000000002E21ull;  // unread, in backpack slot 23
constexpr uint64_t kAlly = 0x0000000000002E02ull;
constexpr uint32_t kShareRequest = 1000;
constexpr uint32_t kHorn = 7101;
constexpr uint32_t kFang = 7102;

Bytes World() {
    objwrite::UpdateWriter w;
    auto unit = [](uint64_t guid, uint32_t type, uint32_t health) {
        std::vector<objwrite::Field> f = objwrite::Base(guid, type);
        f.push_back({"UNIT_FIELD_HEALTH", health});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
        f.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)});
        return f;
    };
    objwrite::Movement here, vendor, boar;
    vendor.x = 2.0f;
    boar.x = 3.0f;
    std::vector<objwrite::Field> hero = unit(kHero, 25, 100);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    hero.push_back({"PLAYER_BYTES_2", 0x100});  // one bank bag slot bought
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLetter), 46});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLetter >> 32), 47});
    w.Create(4, kHero, here, hero, 1);
    w.Create(3, kVendor, vendor, unit(kVendor, 9, 100));
    std::vector<objwrite::Field> dead = unit(kBoar, 9, 0);
    dead.push_back({"UNIT_DYNAMIC_FLAGS", 0x1});
    w.Create(3, kBoar, boar, dead);
    // A book read before: its pages show without asking the server.
    std::vector<objwrite::Field> pack =
        objwrite::Base(kPack, 3, {{"OBJECT_FIELD_ENTRY", 8001}, {"ITEM_FIELD_FLAGS", 2}});
    auto holder = objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero);
    pack.insert(pack.end(), holder.begin(), holder.end());
    w.Create(1, kPack, here, pack);
    std::vector<objwrite::Field> letter =
        objwrite::Base(kLetter, 3, {{"OBJECT_FIELD_ENTRY", 8002}, {"ITEM_FIELD_STACK_COUNT", 1}});
    letter.insert(letter.end(), holder.begin(), holder.end());
    w.Create(1, kLetter, here, letter);
    std::vector<objwrite::Field> sign = objwrite::GuidField("OBJECT_FIELD_GUID", kSign);
    sign.push_back({"OBJECT_FIELD_TYPE", 0x21});
    sign.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    sign.push_back({"GAMEOBJECT_TYPE_ID", GAMEOBJECT_TYPE_TEXT});
    sign.push_back({"GAMEOBJECT_STATE", 1});
    sign.push_back({"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3});
    w.Create(5, kSign, vendor, sign);
    return ServerMsg(169, w.Update());
}

// A page of 18 options and 9 quests: the tables keep 16 and 7, and the
// rest of the message is read past.
Bytes GossipPage() {
    Bytes b = Le({{kVendor, 8}, {31, 4}, {18, 4}});
    for (uint32_t i = 0; i < 18; ++i) {
        Append(b, Le({{100 - i, 4}, {i % 13, 4}}));
        AppendText(b, ("Option " + std::to_string(i + 1)).c_str());
    }
    Append(b, Le({{9, 4}}));
    const uint32_t statuses[9] = {3, 0, 5, 4, 2, 2, 2, 2, 2};
    for (uint32_t i = 0; i < 9; ++i) {
        Append(b, Le({{600 + i, 4}, {statuses[i], 4}, {i + 1, 4}}));
        AppendText(b, ("Quest " + std::to_string(i + 1)).c_str());
    }
    return ServerMsg(379, b);
}

class Panels : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        WorldServerConfig wc;
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        // Two items whose records the client does not have yet, one twice.
        Bytes loot = Le({{kBoar, 8}, {1, 1}, {0, 4}, {3, 1}});
        Append(loot, Le({{1, 1}, {kHorn, 4}, {1, 4}, {1, 4}, {0, 4}, {0, 4}}));
        Append(loot, Le({{2, 1}, {kFang, 4}, {1, 4}, {1, 4}, {0, 4}, {0, 4}}));
        Append(loot, Le({{5, 1}, {kFang, 4}, {1, 4}, {1, 4}, {0, 4}, {0, 4}}));
        wc.replies[347] = {ServerMsg(350, loot)};
        wc.replies[377] = {GossipPage()};
        // A marker request of our own that the server answers with a quest
        // another player shares.
        {
            Bytes share = Le({{808, 4}});
            AppendText(share, "Eel Traps");
            Append(share, Le({{kAlly, 8}}));
            wc.replies[kShareRequest] = {ServerMsg(410, share)};
        }
        wc.replies[173] = {ServerMsg(175, Le({{kLetter, 8}, {1, 1}, {2500, 4}}))};
        wc.replies[437] = {ServerMsg(438, Le({{kVendor, 8}}))};
        Connect(std::move(wc));
        StartInterface();
        StartGame();
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(UntilThat("the pack and the boar", [] { return OBJECT_PTR(kPack) != nullptr && OBJECT_PTR(kBoar) != nullptr; }));
        CGUnit_C::m_activeMover = kHero;
        EnterWorld();
        Take();
    }
    void TearDown() override {
        LeaveWorld();
        StopGame();
        StopInterface();
        PanelRoad::TearDown();
    }
    static void OpenVendor(uint32_t rows = 3) {
        std::vector<VendorItem> list(rows);
        for (uint32_t i = 0; i < rows; ++i) {
            list[i] = VendorItem{i + 1, 9001 + i, 0, 5, 10, 0, 1};
        }
        CGMerchantInfo::SetMerchant(kVendor, list.data(), rows);
    }
};

TEST_F(Panels, WorldEntryAndLeavingRunOnce) {
    OpenVendor();
    EnterWorld();  // already in the world: the open window stays
    EXPECT_EQ(CGMerchantInfo::Merchant(), kVendor);
    LeaveWorld();
    LeaveWorld();
    EXPECT_FALSE(CGGameUI::IsInWorld());
    // Leaving closes the trainer and battlefield windows too, open or not,
    // in the interface's leaving order: the trainer before the vendor.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"MERCHANT_SHOW", "TRAINER_CLOSED", "MERCHANT_CLOSED", "BATTLEFIELDS_CLOSED"}));
    EnterWorld();
    EXPECT_TRUE(CGGameUI::IsInWorld());
}

TEST_F(Panels, InteractionKeepsItsWindowAtExactlyItsReach) {
    struct Case {
        const char* what;
        uint64_t target;
        float reachSq;  // the vendor stands 2 away: 4 is exactly its reach
        bool staysOpen;
    };
    const Case cases[] = {
        {"exactly at the reach", kVendor, 4.0f, true},
        {"a step beyond", kVendor, 3.99f, false},
        {"no reach kept", kVendor, 0.0f, true},
    };
    for (const Case& c : cases) {
        PanelsSetInteractTarget(c.target, c.reachSq);
        PanelsUpdateInteractTarget();
        EXPECT_EQ(PanelsInteractTarget() != 0, c.staysOpen) << c.what;
        PanelsCloseInteraction();
    }
    // The vendor's window is the interface's one interaction: beyond its
    // reach the world frame's check closes it.
    OpenVendor();
    EXPECT_EQ(CGGameUI::GetInteractTarget(), kVendor);
    EXPECT_EQ(PanelsInteractMaxDist(), PANEL_INTERACT_DIST_SQ);
    CGObject_C* vendor = OBJECT_PTR(kVendor);
    const float x = static_cast<CGUnit_C*>(vendor)->m_move.m_position.x;
    static_cast<CGUnit_C*>(vendor)->m_move.m_position.x = 5.6f;
    CGGameUI::UpdateInteractTarget();
    EXPECT_EQ(CGMerchantInfo::Merchant(), 0u);
    EXPECT_EQ(CGGameUI::GetInteractTarget(), 0u);
    static_cast<CGUnit_C*>(vendor)->m_move.m_position.x = x;
    // Closing the interface's interaction closes the window too.
    OpenVendor();
    CGGameUI::CloseInteraction();
    EXPECT_EQ(CGMerchantInfo::Merchant(), 0u);
    // Another target closes the window; an item is never measured, and a
    // vanished object closes its interaction.
    OpenVendor();
    PanelsSetInteractTarget(kPack, 4.0f);
    EXPECT_EQ(CGMerchantInfo::Merchant(), 0u);
    auto* self = static_cast<CGUnit_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer()));
    ASSERT_NE(self, nullptr);
    const float selfX = self->m_move.m_position.x;
    self->m_move.m_position.x += 100.0f;  // far from anywhere the item could be reckoned
    PanelsUpdateInteractTarget();
    self->m_move.m_position.x = selfX;
    EXPECT_EQ(PanelsInteractTarget(), kPack);
    PanelsSetInteractTarget(0xF130000000009999ull, 100.0f);
    PanelsUpdateInteractTarget();
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    // A game object's own interaction starts with its window's and ends
    // when that closes: a sign turns to its open state and back.
    PanelsSetInteractTarget(kSign, 4.0f);
    auto* sign = static_cast<CGGameObject_C*>(OBJECT_PTR(kSign));
    ASSERT_NE(sign, nullptr);
    auto* kind = dynamic_cast<CGGameObject_C_TypeAnimated*>(sign->m_baseObj);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->m_animState, 2u);
    PanelsCloseInteraction();
    EXPECT_EQ(kind->m_animState, 4u);
    // The scripts' distance question: smaller than the index's reach, not
    // equal to it; an index outside 1 to 4 is no answer.
    CGGameUI::Target(kVendor, 0);
    auto* vendorUnit = static_cast<CGUnit_C*>(OBJECT_PTR(kVendor));
    const C3Vector vendorAt = vendorUnit->m_move.m_position;
    vendorUnit->m_move.m_position = self->m_move.m_position;
    vendorUnit->m_move.m_position.x += 10.0f;  // squared distance 100, the reach of index 3
    Log().clear();
    Run("for _, i in ipairs({1, 2, 3, 4, 5, 0, 4.5}) do Log(i, CheckInteractDistance('target', i)) end");
    EXPECT_EQ(Log(), (std::vector<std::string>{"1", "2 1", "3", "4 1", "5", "0", "4.5 1"}));
    vendorUnit->m_move.m_position = vendorAt;
    Log().clear();
    Run("Log(CheckInteractDistance('target', 1), CheckInteractDistance('mouseover', 1))");
    EXPECT_EQ(Log(), std::vector<std::string>{"1"});
    CGGameUI::Target(0, 0);
    // A flight map open on the target closes with the interaction.
    PanelsSetInteractTarget(kVendor, 4.0f);
    CGTaxiMap::m_unit = kVendor;
    PanelsCloseInteraction();
    EXPECT_EQ(CGTaxiMap::m_unit, 0u);
}

TEST_F(Panels, MoneySplitsIntoItsCoins) {
    struct Case {
        int32_t copper;
        int32_t coins[3];
    };
    for (const Case& c : {Case{12345, {45, 23, 1}}, Case{99, {99, 0, 0}}, Case{10000, {0, 0, 1}}, Case{0, {0, 0, 0}}}) {
        int32_t coins[3] = {-1, -1, -1};
        CurrencyBreakdown(c.copper, coins);
        EXPECT_EQ(std::vector<int32_t>(coins, coins + 3), std::vector<int32_t>(c.coins, c.coins + 3)) << c.copper;
        EXPECT_EQ(CurrencyTotal(coins), c.copper);
    }
    EXPECT_STREQ(CurrencyAbbreviation(0), "COPPER");
    EXPECT_STREQ(CurrencyAbbreviation(2), "GOLD");
    EXPECT_STREQ(CurrencyAbbreviation(3), "ERROR_CAPS");
    EXPECT_STREQ(CurrencyAbbreviation(-1), "ERROR_CAPS");
}

TEST_F(Panels, LootShowsOnceEveryMissingRecordArrived) {
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    CGUnit_C* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    boar->m_animFlags |= 0x8;
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    hero->m_move.m_moveFlags = 0;
    hero->LootUnit(kBoar, 1);
    ASSERT_TRUE(UntilThat("the boar's loot", [] { return CGLootInfo::Object() == kBoar; }));
    // A window without coins numbers its items from 1; unknown records
    // cannot be picked yet.
    Run("Log(GetNumLootItems(), LootSlotIsCoin(1), LootSlotIsItem(1), LootSlotIsItem(4))");
    CGLootInfo::LootSlot(0, false);
    ItemStats_C horn{};
    horn.m_name[0] = DBCacheDupString("Marsh Horn");
    g_itemDBCache.AddItem(std::move(horn), int32_t(kHorn));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "LOOT_OPENED"), 0);
    ItemStats_C fang{};
    fang.m_name[0] = DBCacheDupString("Marsh Fang");
    g_itemDBCache.AddItem(std::move(fang), int32_t(kFang));
    Run("Log(GetLootSlotInfo(3))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"3 1", "LOOT_OPENED", "INV_Misc_QuestionMark Marsh Fang 1 -1"}));
    EXPECT_TRUE(Sent({262}).empty());
    // A new loot replaces the open one, which closes first.
    CGLootInfo::SetObject(kBoar, 5, 3);
    Run("Log(GetNumLootItems(), IsFishingLoot())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"LOOT_CLOSED", "LOOT_OPENED", "4 1"}));
}

// Closing the loot deselects a looted unit without health, not a ghost
// that has some.
TEST_F(Panels, ClosingLootDeselectsOnlyAUnitWithoutHealth) {
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    const uint32_t bytes2 = hero->m_playerData[PLAYER_BYTES_2];
    hero->m_playerData[PLAYER_BYTES_2] = bytes2 | 0x10;
    ASSERT_TRUE(hero->IsDeadOrGhost());
    for (auto [looted, kept] : {std::pair{kBoar, false}, std::pair{kHero, true}}) {
        SCOPED_TRACE(looted);
        gameui::State().m_lockedTarget = looted;
        CGLootInfo::SetObject(looted, 5, 1);
        Run("CloseLoot()");
        EXPECT_EQ(CGLootInfo::Object(), 0u);
        EXPECT_EQ(gameui::State().m_lockedTarget, kept ? looted : 0u);
    }
    hero->m_playerData[PLAYER_BYTES_2] = bytes2;
    gameui::State().m_lockedTarget = 0;
    // An item's loot asked to stay open when the player leaves it (the
    // keep flag) stays, but the player's pending loot is forgotten; closed
    // for good, it also takes a loot slot off the cursor.
    CGLootInfo::SetObject(kPack, 5, 1);
    hero->m_lootSource = kPack;
    CGLootInfo::CloseLoot(1, 1);
    EXPECT_EQ(CGLootInfo::Object(), kPack);
    EXPECT_EQ(hero->m_lootSource, 0u);
    CursorSetVirtualItem(8001, 0, 1, UICURSOR_LOOTITEM);
    ASSERT_EQ(CursorContents().type, UICURSOR_LOOTITEM);
    CGLootInfo::CloseLoot(1, 0);
    EXPECT_EQ(CGLootInfo::Object(), 0u);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
}

TEST_F(Panels, LootSlotsShowTheirCoinsAndTheSlotButtonsPickThem) {
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    CGUnit_C* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    boar->m_animFlags |= 0x8;
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    hero->m_move.m_moveFlags = 0;
    hero->LootUnit(kBoar, 1);
    ASSERT_TRUE(UntilThat("the boar's loot", [] { return CGLootInfo::Object() == kBoar; }));
    for (uint32_t id : {kHorn, kFang}) {
        ItemStats_C record{};
        record.m_name[0] = DBCacheDupString(id == kHorn ? "Marsh Horn" : "Marsh Fang");
        g_itemDBCache.AddItem(std::move(record), int32_t(id));
    }
    // The same items with 1 gold 23 silver 45 copper before them.
    CGLootInfo::SetObject(kBoar, 12345, 1);
    CSimpleFrame* frame = new CSimpleFrame(nullptr);
    CSimpleTexture* portrait = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
    portrait->RegisterScriptObject("LootPortrait");
    auto* button = static_cast<CLootButton*>(CLootButton::Create(frame));
    button->RegisterScriptObject("LootSlotButton");
    Run("Log(GetLootSlotInfo(1)) Log(SetLootPortrait(LootPortrait)) LootSlotButton:SetSlot(1)");
    EXPECT_STREQ(CGLootInfo::GetLootSlotTexture(0), "INV_Misc_Coin_01");
    EXPECT_STREQ(CGLootInfo::GetLootSlotTexture(4), nullptr);
    // A click that a script asks for picks nothing; the player's click
    // takes the coins, and the emptied coin slot has no icon or text.
    button->OnClick(0x100, 1);
    EXPECT_EQ(CGLootInfo::Coins(), 12345);
    button->OnClick(0x100, 0);
    EXPECT_EQ(CGLootInfo::GetLootSlotTexture(0), nullptr);
    char text[64] = "x";
    CGLootInfo::GetLootSlotText(text, sizeof text, 0);
    EXPECT_STREQ(text, "");
    Run("LootSlotButton:SetSlot(3)");
    button->OnClick(0x100, 0);
    // A slot far outside the window saturates and picks nothing.
    Run("LootSlotButton:SetSlot(-3e9)");
    EXPECT_EQ(button->Slot(), INT32_MIN);
    button->OnClick(0x100, 0);
    Run("LootSlotButton:SetSlot()");
    // Closing forgets the corpse as the target, and the portrait goes.
    gameui::State().m_lockedTarget = kBoar;
    Run("CloseLoot() Log(tostring(SetLootPortrait(LootPortrait)))");
    EXPECT_EQ(gameui::State().m_lockedTarget, 0u);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"LOOT_OPENED", "LOOT_CLOSED", "LOOT_OPENED",
                                        "INV_Misc_Coin_01 1 GOLD\n23 SILVER\n45 COPPER 0 0", "1", "LOOT_SLOT_CLEARED 1",
                                        "script error Usage: SetSlot(index)", "LOOT_CLOSED", "nil"}));
    ASSERT_GE(WaitSent({348, 262, 349}, 3).size(), 3u);
    EXPECT_EQ(Sent({348, 262, 349}),
              (std::vector<Bytes>{Request(348), Request(262, {2}), Request(349, Le({{kBoar, 8}}))}));
    button->UnregisterScriptObject("LootSlotButton");
    portrait->UnregisterScriptObject("LootPortrait");
    delete frame;
}

// A details page of a quest giver, straight into the player's handler.
void QuestDetails(uint64_t giver, int32_t money, uint32_t spell) {
    Bytes b = Le({{giver, 8}, {812, 4}});
    AppendText(b, "Letters by the Reeds");
    AppendText(b, "Carry this letter, $N.");
    AppendText(b, "Deliver it.");
    Append(b, Le({{0, 4}, {0, 4}, {0, 4}, {uint32_t(money), 4}, {spell, 4}, {0, 4}}));
    CDataStore msg(b.data(), uint32_t(b.size()));
    OnQuestGiverEvent(nullptr, 390, 0, &msg);
}

DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& t : s.m_text) {
        t = text;
    }
    return s;
}

TEST_F(Panels, QuestPagesTellTheirSpellTheirMaterialAndWhatTheyCost) {
    ASSERT_TRUE(DBCReloadTable(g_spellIconDB, {SpellIconRec{3, "Icons\\Reed"}}));
    SpellRec ward{};
    ward.m_ID = 901;
    ward.m_SpellIconID = 3;
    ward.m_Name = Loc("Reed Ward");
    ASSERT_TRUE(DBCReloadTable(g_spellDB, {ward}));
    ASSERT_TRUE(DBCReloadTable(g_pageTextMaterialDB, {PageTextMaterialRec{2, "Parchment"}}));
    ItemStats_C letter{};
    letter.m_name[0] = DBCacheDupString("Damp Letter");
    letter.m_pageMaterial = 2;
    g_itemDBCache.AddItem(std::move(letter), 8002);
    // The letter in the bags offers the quest: its page is parchment; a
    // negative money is what the quest costs.
    QuestDetails(kLetter, -250, 901);
    Run("Log(GetRewardSpell()) Log(GetQuestBackgroundMaterial()) Log(GetRewardMoney(), GetQuestMoneyToGet())");
    // The vendor's page has no material and its unknown spell shows nothing.
    QuestDetails(kVendor, 300, 77);
    Run("Log(Count(GetRewardSpell()), tostring(GetRewardSpell()), tostring(GetQuestBackgroundMaterial()))"
        "Log(GetRewardMoney(), GetQuestMoneyToGet())");
    // The server's refusal closes the dialog and ends the interaction with
    // its giver.
    EXPECT_EQ(PanelsInteractTarget(), kVendor);
    const Bytes refused = Le({{5, 4}});
    CDataStore refusal(refused.data(), uint32_t(refused.size()));
    OnQuestGiverEvent(nullptr, 397, 0, &refusal);
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    // Declining the item's quest closes the dialog without asking anyone;
    // its page's texts stay readable, but it takes no answer any more.
    QuestDetails(kLetter, 0, 0);
    Run("DeclineQuest() Log(GetTitleText(), GetQuestText(), GetObjectiveText()) AcceptQuest()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"QUEST_DETAIL", "Icons\\Reed Reed Ward", "Parchment", "0 250",
                                                "QUEST_FINISHED", "QUEST_DETAIL", "2 nil nil", "300 0",
                                                "QUEST_FINISHED", "QUEST_DETAIL", "QUEST_FINISHED",
                                                "Letters by the Reeds Carry this letter, Unknown Being. Deliver it."}));
    EXPECT_TRUE(Sent({377, 386, 391, 628}).empty());
    g_spellIconDB.Free();
    g_spellDB.Free();
    g_pageTextMaterialDB.Free();
}

TEST_F(Panels, VendorListHoldsItsCapacityAndPurchasesOneMessageCount) {
    OpenVendor(200);
    Run("Log(GetMerchantNumItems(), GetMerchantItemInfo(129))");
    CGMerchantInfo::UpdateItemQuantity(kVendor, 777, 1);  // no such row: still an update
    CGMerchantInfo::UpdateItemQuantity(0x1234, 1, 1);    // another vendor: nothing
    Run("BuyMerchantItem(3, 300) BuyMerchantItem(3, 0) BuyMerchantItem(3, -4) BuyMerchantItem(500)");
    Run("BuyMerchantItem()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"MERCHANT_SHOW", "128 0 1 0 1", "MERCHANT_UPDATE", "clearCursor 1",
                                                "clearCursor 1", "clearCursor 1", "clearCursor 1",
                                                "script error Usage: BuyMerchantItem(index)"}));
    ASSERT_GE(WaitSent({416}, 3).size(), 3u);
    EXPECT_EQ(Sent({416}), (std::vector<Bytes>{Request(416, Le({{kVendor, 8}, {9003, 4}, {255, 1}, {1, 1}})),
                                               Request(416, Le({{kVendor, 8}, {9003, 4}, {1, 1}, {1, 1}})),
                                               Request(416, Le({{kVendor, 8}, {9003, 4}, {1, 1}, {1, 1}}))}));
}

TEST_F(Panels, BankOpensAfterTheVendorClosesAndBuysASlot) {
    OpenVendor();
    CDataStore talk;
    talk.Put(uint32_t(437)).Put(kVendor);
    talk.Finalize();
    ClientServices_Send(&talk);
    ASSERT_TRUE(Pump([] { return CGBankInfo::Banker() == kVendor; }));
    // Without control nothing is bought, whatever the unit's flags allow
    // the cursor.
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    const uint32_t flags = hero->m_unit[UNIT_FIELD_FLAGS];
    hero->m_unit[UNIT_FIELD_FLAGS] = flags | 0x100000u;
    gameui::State().m_hasControl = 0;
    Run("PurchaseSlot()");
    gameui::State().m_hasControl = 1;
    hero->m_unit[UNIT_FIELD_FLAGS] = flags;
    Run("Log(GetNumBankSlots()) Log(BankButtonIDToInvSlotID(1), BankButtonIDToInvSlotID(1, 1)) PurchaseSlot()");
    // With all six slots bought nothing more is bought; the price asked is
    // the one of the slot after those owned.
    ASSERT_TRUE(DBCReloadTable(g_bankBagSlotPricesDB, {BankBagSlotPricesRec{6, 900}, BankBagSlotPricesRec{7, 1200}}));
    const uint32_t bytes2 = hero->m_playerData[PLAYER_BYTES_2];
    hero->m_playerData[PLAYER_BYTES_2] = (bytes2 & ~0xFF00u) | 0x600u;
    Run("Log(GetNumBankSlots()) Log(GetBankSlotCost()) PurchaseSlot()");
    hero->m_playerData[PLAYER_BYTES_2] = bytes2;
    g_bankBagSlotPricesDB.Free();
    Run("CloseBankFrame() PurchaseSlot()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"MERCHANT_SHOW", "MERCHANT_CLOSED", "BANKFRAME_OPENED", "1", "40 60",
                                                "6 1", "1200", "BANKFRAME_CLOSED"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    // A marker sent last: once it arrived, so did every purchase before it.
    CDataStore marker;
    marker.Put(uint32_t(kBankMarker));
    marker.Finalize();
    ClientServices_Send(&marker);
    ASSERT_GE(WaitSent({kBankMarker}, 1).size(), 1u);
    EXPECT_EQ(Sent({439}), std::vector<Bytes>{Request(439, Le({{kVendor, 8}}))});
}

TEST_F(Panels, BookTurnsItsPagesAndClosesWhenUsedAgain) {
    ItemStats_C book{};
    book.m_name[0] = DBCacheDupString("Reed Almanac");
    book.m_pageText = 11;
    g_itemDBCache.AddItem(std::move(book), 8001);
    for (auto [id, next, text] :
         {std::tuple{11, 12, "Spring."}, std::tuple{12, 13, "Summer."}, std::tuple{13, 0, "Autumn."}}) {
        PageTextCache_C page{};
        QStrCopy(page.m_text, text, sizeof page.m_text);
        page.m_nextPage = next;
        g_pageTextCache.AddItem(std::move(page), id);
    }
    CGItemText::SetItem(kPack, 0);
    Run("Log(ItemTextGetItem(), ItemTextGetPage(), ItemTextGetText(), ItemTextHasNextPage()) ItemTextPrevPage()"
        "ItemTextNextPage() ItemTextNextPage() Log(ItemTextGetPage(), ItemTextGetText(), ItemTextHasNextPage())"
        "ItemTextNextPage() ItemTextPrevPage() Log(ItemTextGetPage(), ItemTextGetText())");
    // Far from everything: an item is never out of reach.
    PanelsUpdateInteractTarget();
    EXPECT_EQ(PanelsInteractTarget(), kPack);
    CGItemText::SetItem(kPack, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ITEM_TEXT_BEGIN", "ITEM_TEXT_READY", "Reed Almanac 1 Spring. 1",
                                                "ITEM_TEXT_READY", "ITEM_TEXT_READY", "3 Autumn.", "ITEM_TEXT_READY",
                                                "2 Summer.", "ITEM_TEXT_CLOSED"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    EXPECT_TRUE(Sent({173}).empty());
    g_pageTextCache.Clear();
}

TEST_F(Panels, BookNamesItsWriterAndItsPaperOnceTheNameArrives) {
    ASSERT_TRUE(DBCReloadTable(g_pageTextMaterialDB, {PageTextMaterialRec{4, "Bronze"}}));
    ItemStats_C book{};
    book.m_name[0] = DBCacheDupString("Reed Almanac");
    book.m_pageText = 31;
    book.m_pageMaterial = 4;
    g_itemDBCache.AddItem(std::move(book), 8001);
    PageTextCache_C page{};
    QStrCopy(page.m_text, "Spring.", sizeof page.m_text);
    g_pageTextCache.AddItem(std::move(page), 31);
    CGItem_C* item = static_cast<CGItem_C*>(OBJECT_PTR(kPack));
    item->m_block[ITEM_FIELD_CREATOR] = uint32_t(kAlly);
    item->m_block[ITEM_FIELD_CREATOR + 1] = uint32_t(kAlly >> 32);
    CGItemText::SetItem(kPack, 0);
    Run("Log(tostring(ItemTextGetCreator()), ItemTextGetMaterial())");
    // The writer's name comes: the window shows again and names him.
    NameCache ally = {};
    QStrCopy(ally.m_name, "Orlen", sizeof ally.m_name);
    g_nameDBCache.AddItem(ally, kAlly);
    Run("Log(ItemTextGetCreator(), ItemTextGetText()) CloseItemText() Log(tostring(ItemTextGetMaterial()))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"ITEM_TEXT_BEGIN", "ITEM_TEXT_READY", "nil Bronze", "ITEM_TEXT_BEGIN",
                                                "ITEM_TEXT_READY", "Orlen Spring.", "ITEM_TEXT_CLOSED", "nil"}));
    item->m_block[ITEM_FIELD_CREATOR] = 0;
    item->m_block[ITEM_FIELD_CREATOR + 1] = 0;
    g_nameDBCache.Clear();
    g_pageTextCache.Clear();
    g_pageTextMaterialDB.Free();
}

TEST_F(Panels, ALetterWithItsOwnTextShowsItAsWrittenAndNeverPages) {
    ItemStats_C letter{};
    letter.m_name[0] = DBCacheDupString("Damp Letter");
    g_itemDBCache.AddItem(std::move(letter), 8002);
    ItemTextCache_C text{};
    QStrCopy(text.m_text, "Dear $N, the reeds are 100% green.", sizeof text.m_text);
    g_itemTextDBCache.AddItem(std::move(text), 44);
    CGItem_C* item = static_cast<CGItem_C*>(OBJECT_PTR(kLetter));
    item->m_block[ITEM_FIELD_ITEM_TEXT_ID] = 44;
    // A player's own words: no variable of the reader is filled in.
    CGItemText::SetItem(kLetter, 0);
    Run("Log(ItemTextGetText(), tostring(ItemTextHasNextPage())) ItemTextNextPage() Log(ItemTextGetPage())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"ITEM_TEXT_BEGIN", "ITEM_TEXT_READY",
                                                "Dear $N, the reeds are 100% green. nil", "1"}));
    EXPECT_TRUE(Sent({173}).empty());
    item->m_block[ITEM_FIELD_ITEM_TEXT_ID] = 0;
    CGItemText::SetItem(0, 0);
    g_itemTextDBCache.Clear();
}

// Words of a language the hero never learned: the page and the NPC's
// words read through it; the same page of a translated item reads as is.
TEST_F(Panels, PagesAndGossipInALanguageReadAsThePlayerUnderstandsIt) {
    ASSERT_TRUE(DBCReloadTable(g_languageWordsDB, {LanguageWordsRec{1, 7, "Grubba"}, LanguageWordsRec{2, 7, "Mok"}}));
    ChatBuildWordLists();
    ItemStats_C book{};
    book.m_name[0] = DBCacheDupString("Reed Almanac");
    book.m_pageText = 51;
    book.m_pageLanguage = 7;
    g_itemDBCache.AddItem(std::move(book), 8001);
    PageTextCache_C page{};
    QStrCopy(page.m_text, "Spring now.", sizeof page.m_text);
    g_pageTextCache.AddItem(std::move(page), 51);
    CGItem_C* item = static_cast<CGItem_C*>(OBJECT_PTR(kPack));
    item->m_block[ITEM_FIELD_FLAGS] = 0;  // not translated: read through the server
    CGItemText::SetItem(kPack, 0);
    CGItemText::DisplayText(kPack, 1);
    Run("Log(ItemTextGetText())");
    item->m_block[ITEM_FIELD_FLAGS] = 2;
    CGItemText::DisplayText(kPack, 1);
    Run("Log(ItemTextGetText())");
    CGItemText::SetItem(0, 0);
    NPCText text;
    text.m_probability[0] = 1.0f;
    text.m_text[0][0] = DBCacheDupString("Spring now.");
    text.m_language[0] = 7;
    g_npcTextDBCache.AddItem(std::move(text), 31);
    CDataStore hello;
    hello.Put(uint32_t(377)).Put(kVendor);
    hello.Finalize();
    ClientServices_Send(&hello);
    ASSERT_TRUE(Until("GOSSIP_SHOW"));
    Run("Log(GetGossipText())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"ITEM_TEXT_BEGIN", "ITEM_TEXT_READY", "Grubba mok.", "ITEM_TEXT_READY",
                                                "Spring now.", "ITEM_TEXT_CLOSED", "GOSSIP_SHOW", "Grubba mok."}));
    ChatClearWordLists();
    g_languageWordsDB.Free();
    g_pageTextCache.Clear();
    g_npcTextDBCache.Clear();
}

TEST_F(Panels, SharedQuestAsksOnceItsSharerIsKnown) {
    // The bank's answer follows the share's: once the bank is open the
    // share has been handled.
    auto share = [] {
        for (uint32_t id : {kShareRequest, 437u}) {
            CDataStore msg;
            msg.Put(id).Put(kVendor);
            msg.Finalize();
            ClientServices_Send(&msg);
        }
        ASSERT_TRUE(Pump([] { return CGBankInfo::Banker() == kVendor; }));
        CGBankInfo::SetBanker(0);
    };
    share();  // the sharer's name is not cached: nothing asks
    EXPECT_EQ(Take(), (std::vector<std::string>{"BANKFRAME_OPENED", "BANKFRAME_CLOSED"}));
    NameCache ally = {};
    QStrCopy(ally.m_name, "Orlen", sizeof ally.m_name);
    g_nameDBCache.AddItem(ally, kAlly);
    share();
    Run("ConfirmAcceptQuest() Log(GetQuestItemLink('reward', 1))");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"QUEST_ACCEPT_CONFIRM Orlen", "BANKFRAME_OPENED", "BANKFRAME_CLOSED", ""}));
    ASSERT_GE(WaitSent({409}, 1).size(), 1u);
    EXPECT_EQ(Sent({409}), std::vector<Bytes>{Request(409, Le({{808, 4}}))});
    g_nameDBCache.Clear();
}

TEST_F(Panels, UnreadLetterIsReadThroughTheServerFirst) {
    ItemStats_C letter{};
    letter.m_name[0] = DBCacheDupString("Damp Letter");
    letter.m_pageText = 21;
    g_itemDBCache.AddItem(std::move(letter), 8002);
    PageTextCache_C page{};
    QStrCopy(page.m_text, "Dear Tamsin.", sizeof page.m_text);
    g_pageTextCache.AddItem(std::move(page), 21);
    CGItemText::SetItem(kLetter, 0);
    ASSERT_TRUE(Until("ITEM_TEXT_TRANSLATION 2.5"));
    Run("Log(ItemTextGetText(), ItemTextHasNextPage())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"ITEM_TEXT_BEGIN", "ITEM_TEXT_READY", "ITEM_TEXT_TRANSLATION 2.5",
                                                "Dear Tamsin."}));
    EXPECT_EQ(Sent({173}), std::vector<Bytes>{Request(173, {255, 23})});
    g_pageTextCache.Clear();
}

TEST_F(Panels, GossipPageKeepsItsTablesAndSendsChoices) {
    // The vendor is male: the alternative with a female text only is never
    // chosen, whatever its weight.
    NPCText text;
    text.m_probability[0] = 1000.0f;
    text.m_text[0][1] = DBCacheDupString("Only for her.");
    text.m_probability[1] = 0.5f;
    text.m_text[1][0] = DBCacheDupString("Reeds grow tall here.");
    g_npcTextDBCache.AddItem(std::move(text), 31);
    CDataStore hello;
    hello.Put(uint32_t(377)).Put(kVendor);
    hello.Finalize();
    ClientServices_Send(&hello);
    ASSERT_TRUE(Until("GOSSIP_SHOW"));
    EXPECT_EQ(PanelsInteractTarget(), kVendor);
    Run("Log(GetGossipText()) Log(Count(GetGossipOptions())) Log(GetGossipActiveQuests())"
        "Log(Count(GetGossipAvailableQuests())) SelectGossipOption(1) SelectGossipOption(17)"
        "SelectGossipAvailableQuest(1)");
    EXPECT_EQ(Take(), (std::vector<std::string>{"GOSSIP_SHOW", "Reeds grow tall here.", "32", "Quest 1 1 Quest 4 4",
                                                "10", "GOSSIP_CLOSED"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    ASSERT_GE(WaitSent({378, 392}, 2).size(), 2u);
    EXPECT_EQ(Sent({378, 392}), (std::vector<Bytes>{Request(378, Le({{kVendor, 8}, {100, 4}})),
                                                    Request(392, Le({{kVendor, 8}, {601, 4}}))}));
    g_npcTextDBCache.Clear();
}

// Each opening of the page draws one text by weight among those the
// speaker has: a weight of 0 is never drawn, and a weight of 3 beside 1
// is drawn the more often (the seed is fixed, so the counts are too; the
// bounds hold for nearly every seed).
TEST_F(Panels, GossipDrawsItsTextByWeight) {
    NPCText text;
    const char* const kTexts[3] = {"Never said.", "Seldom said.", "Often said."};
    const float kWeights[3] = {0.0f, 1.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        text.m_probability[i] = kWeights[i];
        text.m_text[i][0] = DBCacheDupString(kTexts[i]);
    }
    g_npcTextDBCache.AddItem(std::move(text), 31);
    constexpr int kOpenings = 16;
    std::map<std::string, int> seen;
    for (int i = 1; i <= kOpenings; ++i) {
        CDataStore hello;
        hello.Put(uint32_t(377)).Put(kVendor);
        hello.Finalize();
        ClientServices_Send(&hello);
        ASSERT_TRUE(Until("GOSSIP_SHOW", i));
        Run("Log('text', GetGossipText())");
    }
    for (const std::string& line : Take()) {
        if (line.rfind("text ", 0) == 0) {
            ++seen[line.substr(5)];
        }
    }
    EXPECT_EQ(seen.count(kTexts[0]), 0u);
    EXPECT_GE(seen[kTexts[1]], 1);
    EXPECT_LT(seen[kTexts[1]], kOpenings / 2);
    EXPECT_EQ(seen[kTexts[1]] + seen[kTexts[2]], kOpenings);
    g_npcTextDBCache.Clear();
}

// A speaker says only the words written for its gender: a female NPC's
// alternative without her words is never drawn, and a record without any
// closes the page.
TEST_F(Panels, GossipSpeaksInTheSpeakersGenderOrNotAtAll) {
    CGUnit_C* vendor = static_cast<CGUnit_C*>(OBJECT_PTR(kVendor));
    const uint32_t bytes0 = vendor->m_unit[UNIT_FIELD_BYTES_0];
    vendor->m_unit[UNIT_FIELD_BYTES_0] = bytes0 | (1u << 16);
    auto talk = [] {
        CDataStore hello;
        hello.Put(uint32_t(377)).Put(kVendor);
        hello.Finalize();
        ClientServices_Send(&hello);
    };
    NPCText text;
    text.m_probability[0] = 1.0f;
    text.m_text[0][0] = DBCacheDupString("He speaks.");
    text.m_probability[1] = 1.0f;
    text.m_text[1][1] = DBCacheDupString("She speaks.");
    g_npcTextDBCache.AddItem(std::move(text), 31);
    talk();
    ASSERT_TRUE(Until("GOSSIP_SHOW"));
    Run("Log(GetGossipText()) CloseGossip()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"GOSSIP_SHOW", "She speaks.", "GOSSIP_CLOSED"}));
    g_npcTextDBCache.Clear();
    NPCText mute;
    mute.m_probability[0] = 1.0f;
    mute.m_text[0][0] = DBCacheDupString("He speaks.");
    g_npcTextDBCache.AddItem(std::move(mute), 31);
    talk();
    ASSERT_TRUE(Until("GOSSIP_CLOSED"));
    EXPECT_EQ(CGGossipInfo::m_gossip, 0u);
    vendor->m_unit[UNIT_FIELD_BYTES_0] = bytes0;
    g_npcTextDBCache.Clear();
}

}  // namespace

namespace {

// A new quest page, of the same giver or another, first finishes the page
// that is open (QUEST_FINISHED), as any change of target closes its window;
// the new page then has its giver as the interaction target.
TEST_F(Panels, ANewQuestPageFinishesTheOpenOneFirst) {
    QuestDetails(kVendor, 0, 0);
    Take();
    for (uint64_t giver : {kVendor, kLetter}) {
        SCOPED_TRACE(giver);
        QuestDetails(giver, 0, 0);
        std::vector<std::string> seen = Take();
        seen.erase(
            std::remove_if(seen.begin(), seen.end(), [](const std::string& l) { return l.rfind("QUEST_", 0) != 0; }),
            seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"QUEST_FINISHED", "QUEST_DETAIL"}));
        EXPECT_EQ(CGQuestInfo::Npc(), giver);
        EXPECT_EQ(PanelsInteractTarget(), giver);
    }
    PanelsCloseInteraction();
    Take();
}

// A quest page closes whichever other window its giver owned as a change
// of target would, and that window alone.
TEST_F(Panels, AQuestPageClosesEveryOtherWindowOfItsGiver) {
    struct Row {
        const char* window;
        void (*open)();
        uint64_t (*owner)();
    };
    static const PetitionVendorItem kCharter{};
    const Row rows[] = {
        {"gossip", [] { CGGossipInfo::SetGossip(kVendor); }, CGGossipInfo::Npc},
        {"merchant", [] { OpenVendor(); }, CGMerchantInfo::Merchant},
        {"bank", [] { CGBankInfo::SetBanker(kVendor); }, CGBankInfo::Banker},
        {"taxi map",
         [] {
             // The map's picture is the world frame's: only its owner here.
             PanelsSetInteractTarget(kVendor, PANEL_INTERACT_DIST_SQ);
             CGTaxiMap::m_unit = kVendor;
         },
         [] { return CGTaxiMap::m_unit; }},
        {"trainer", [] { CGClassTrainer::SetTrainer(kVendor, 0); }, CGClassTrainer::Trainer},
        {"registrar", [] { CGGuildRegistrar::SetRegistrar(kVendor, &kCharter); }, CGGuildRegistrar::Registrar},
        {"tabard designer", [] { CGTabardCreationFrame::Open(kVendor); }, CGTabardCreationFrame::Vendor},
        {"mailbox", [] { CGMailInfo::SetObject(kVendor); }, CGMailInfo::Object},
        {"auction house", [] { CGAuctionHouse::SetAuctioneer(kVendor, 1); }, CGAuctionHouse::Auctioneer},
        {"stable",
         [] {
             const Bytes list = Le({{kVendor, 8}, {0, 1}, {2, 1}});
             CDataStore msg(list.data(), uint32_t(list.size()));
             CGStableInfo::OnStableList(nullptr, 0, 0, &msg);
         },
         CGStableInfo::StableMaster},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window);
        QuestDetails(kVendor, 0, 0);
        row.open();
        ASSERT_EQ(row.owner(), kVendor);
        ASSERT_EQ(PanelsInteractTarget(), kVendor);
        Take();
        QuestDetails(kVendor, 0, 0);
        EXPECT_EQ(row.owner(), 0u);
        EXPECT_EQ(CGQuestInfo::Npc(), kVendor);
        EXPECT_EQ(PanelsInteractTarget(), kVendor);
        const std::vector<std::string> seen = Take();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "QUEST_FINISHED"), 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "QUEST_DETAIL"), 1);
        PanelsCloseInteraction();
        Take();
    }
}

}  // namespace

namespace {

// The greeting's quests as the scripts pick them: a quest of status 0 is
// completed at once (392), any other is asked for its details (388); a
// decline before a giver without gossip greets it again (386).
TEST_F(Panels, AGreetingsQuestsAreCompletedOrAskedForAndADeclineGreetsAgain) {
    auto greet = [] {
        Bytes b = Le({{kVendor, 8}});
        AppendText(b, "Well met.");
        Append(b, Le({{0, 4}, {0, 4}, {2, 1}, {811, 4}, {0, 4}, {3, 4}}));
        AppendText(b, "Dusty Map");
        Append(b, Le({{812, 4}, {5, 4}, {4, 4}}));
        AppendText(b, "Reed Count");
        CDataStore msg(b.data(), uint32_t(b.size()));
        OnQuestGiverEvent(nullptr, 387, 0, &msg);
    };
    greet();
    Run("Log(GetNumAvailableQuests(), GetAvailableTitle(1), GetAvailableTitle(2)) SelectAvailableQuest(1)");
    greet();
    Run("SelectAvailableQuest(2)");
    greet();
    Run("DeclineQuest()");
    const std::vector<std::string> seen = Take();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "2 Dusty Map Reed Count"), seen.end());
    // A page the server launched by itself closes on decline, asking nothing.
    {
        Bytes b = Le({{kVendor, 8}, {812, 4}});
        AppendText(b, "Letters by the Reeds");
        AppendText(b, "Have you the letter?");
        Append(b, Le({{0, 4}, {0, 4}, {1, 4}, {0, 4}, {0, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4}}));
        CDataStore msg(b.data(), uint32_t(b.size()));
        OnQuestGiverEvent(nullptr, 393, 0, &msg);
    }
    ASSERT_EQ(CGQuestInfo::Npc(), kVendor);
    Run("DeclineQuest()");
    EXPECT_EQ(CGQuestInfo::Npc(), 0u);
    ASSERT_GE(WaitSent({386, 388, 392}, 3).size(), 3u);
    EXPECT_EQ(Sent({386, 388, 392}), (std::vector<Bytes>{Request(392, Le({{kVendor, 8}, {811, 4}})),
                                                         Request(388, Le({{kVendor, 8}, {812, 4}})),
                                                         Request(386, Le({{kVendor, 8}}))}));
}

// A progress page is completable only while every one of the server's four
// completion flags is set and the bags hold as many of each item to hand in
// as the page asks (the one letter in the backpack is entry 8002).
TEST_F(Panels, AProgressPageIsCompletableOnlyWithEveryFlagTheServerSet) {
    struct Row {
        uint32_t flags[4];
        uint32_t item, count;  // the item to hand in, none for 0
        const char* completable;
    };
    const Row rows[] = {{{1, 1, 1, 1}, 0, 0, "1"},     {{0, 1, 1, 1}, 0, 0, "nil"},   {{1, 0, 1, 1}, 0, 0, "nil"},
                        {{1, 1, 0, 1}, 0, 0, "nil"},   {{1, 1, 1, 0}, 0, 0, "nil"},   {{1, 1, 1, 1}, 8002, 1, "1"},
                        {{1, 1, 1, 1}, 8002, 2, "nil"}, {{1, 1, 1, 1}, 8003, 1, "nil"}, {{0, 1, 1, 1}, 8002, 1, "nil"}};
    for (const Row& row : rows) {
        Bytes b = Le({{kVendor, 8}, {812, 4}});
        AppendText(b, "Letters by the Reeds");
        AppendText(b, "Have you the letter?");
        Append(b, Le({{0, 4}, {0, 4}, {0, 4}, {0, 4}, {row.item != 0 ? 1u : 0u, 4}}));
        if (row.item != 0) {
            Append(b, Le({{row.item, 4}, {row.count, 4}, {0, 4}}));
        }
        Append(b, Le({{row.flags[0], 4}, {row.flags[1], 4}, {row.flags[2], 4}, {row.flags[3], 4}}));
        CDataStore msg(b.data(), uint32_t(b.size()));
        OnQuestGiverEvent(nullptr, 393, 0, &msg);
        Run("Log(tostring(IsQuestCompletable()))");
        const std::vector<std::string> seen = Take();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), row.completable) << row.flags[0] << row.flags[1] << row.flags[2] << row.flags[3] << " "
                                                << row.item << " x" << row.count;
    }
}

// The combat feedback of every kind, with its arguments, once for each token
// naming the unit; kinds past the tables fire nothing.
TEST_F(Panels, CombatFeedbackOfEveryKindReachesTheUnitsTokens) {
    m_watcher.UnregisterAllScriptEvents();
    FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1, arg2, arg3, arg4, arg5)", "watcher");
    m_watcher.RegisterScriptEvent("UNIT_COMBAT");
    m_watcher.RegisterScriptEvent("UNIT_SPELLMISS");
    CGGameUI::Target(kVendor, 0);
    ASSERT_EQ(CGGameUI::GetLockedTarget(), kVendor);
    Log().clear();
    ATTACKROUNDINFO round;
    round.victim = kVendor;
    round.totalDamage = 17;
    round.school[0] = 4;
    const struct {
        uint32_t state;
        uint32_t flags;
    } rounds[] = {{1, 0x10008}, {2, 0x8}, {8, 0x180000}, {0, 0x100000}, {5, 0}, {9, 0}};
    for (const auto& r : rounds) {
        round.newVictimState = r.state;
        round.hitInfo = r.flags;
        CGGameUI::ShowCombatFeedbackAttackRoundInfo(round);
    }
    // The world's own harm falls on the player, by its kind's school.
    for (auto [kind, amount] : {std::pair{3u, 0}, std::pair{4u, 12}, std::pair{6u, 5}}) {
        CGGameUI::ShowCombatFeedbackEnvDmg(kind, amount);
    }
    CGGameUI::ShowCombatFeedback(kVendor, 9, 2, 0x40008);
    CGGameUI::ShowCombatFeedback(kVendor, 9, 2, 0x40000);
    CGGameUI::ShowHealingFeedback(kVendor, 30);
    for (uint32_t reason : {2u, 9u, 10u}) {
        CGGameUI::ShowSpellMissFeedback(kVendor, reason);
    }
    CGGameUI::ShowSpellMissFeedback(0xF130000000004C02ull, 2);  // no token names it
    EXPECT_EQ(Log(), (std::vector<std::string>{
                                    "UNIT_COMBAT target WOUND ABSORB 17 4",
                                    "UNIT_COMBAT target DODGE CRITICAL 17 4",
                                    "UNIT_COMBAT target DEFLECT GLANCING 17 4",
                                    "UNIT_COMBAT target MISS CRUSHING 17 4",
                                    "UNIT_COMBAT target WOUND  17 4",
                                    "UNIT_COMBAT player WOUND ABSORB 0 2",
                                    "UNIT_COMBAT player WOUND  12 3",
                                    "UNIT_COMBAT target WOUND CRITICAL 9 2",
                                    "UNIT_COMBAT target WOUND BLOCK 9 2",
                                    "UNIT_COMBAT target HEAL  30",
                                    "UNIT_SPELLMISS target RESIST",
                                    "UNIT_SPELLMISS target DEFLECTED",
                                }));
    CGGameUI::Target(0, 0);
}

}  // namespace
