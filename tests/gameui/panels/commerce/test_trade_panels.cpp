// The trade window and the paper doll over loopback: a test interface at
// our world server asks another player to trade, offers a knife and money,
// sees the partner's offer, and both accept; the requests arrive byte for
// byte. The trade statuses of a table of server messages reach the panel's
// state, the scripts and the answers the client gives by itself. The
// paper doll moves the ammunition, bags and items through the cursor.

#include <algorithm>
#include <mutex>
#include <set>

#include "../../PanelRoad.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/character/PanelCharacter.h"
#include "gameui/panels/groups/PanelPetition.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/framework/Framework.h"
#include "objects/player/PlayerServices.h"
#include "tools/dbc/DBCImage.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000003101ull;
constexpr uint64_t kWren = 0x0000000000003102ull;  // the trade partner
constexpr uint64_t kKnifeItem = 0x4000000000003120ull;  // backpack slot 23
constexpr uint64_t kBoundItem = 0x4000000000003121ull;  // backpack slot 24, soulbound
constexpr uint32_t kKnife = 9401;
constexpr uint32_t kLantern = 9402;
constexpr uint64_t kArrowsA = 0x4000000000003122ull;  // backpack slot 25
constexpr uint64_t kArrowsB = 0x4000000000003123ull;  // backpack slot 26
constexpr uint64_t kSatchel = 0x4000000000003124ull;  // bag slot 19
constexpr uint64_t kPouch = 0x4000000000003125ull;    // bag slot 20
constexpr uint64_t kRegistrar = 0xF130000000003130ull;
constexpr uint64_t kCharter = 0x4000000000003131ull;
constexpr uint64_t kAnsel = 0x0000000000003103ull;  // signed the charter
constexpr uint32_t kArrow = 9403;
constexpr uint32_t kBag = 9404;
constexpr uint32_t kHeroMoney = 5000;

using objwrite::Field;

std::vector<Field> Unit(uint64_t guid, uint32_t type) {
    std::vector<Field> f = objwrite::Base(guid, type);
    f.push_back({"UNIT_FIELD_HEALTH", 100});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    return f;
}

std::vector<Field> Item(uint64_t guid, uint32_t entry, uint32_t flags) {
    std::vector<Field> f = objwrite::Base(guid, 3, {{"OBJECT_FIELD_ENTRY", entry}});
    f.push_back({"ITEM_FIELD_STACK_COUNT", 1});
    f.push_back({"ITEM_FIELD_FLAGS", flags});
    auto holder = objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero);
    f.insert(f.end(), holder.begin(), holder.end());
    auto owner = objwrite::GuidField("ITEM_FIELD_OWNER", kHero);
    f.insert(f.end(), owner.begin(), owner.end());
    return f;
}

// The hero with money, a knife and a soulbound lantern in the pack, and
// the partner standing by.
Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<Field> hero = Unit(kHero, 25);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    hero.push_back({"PLAYER_FIELD_COINAGE", kHeroMoney});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kKnifeItem), 46});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kKnifeItem >> 32), 47});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBoundItem), 48});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBoundItem >> 32), 49});
    for (auto [guid, slot] : {std::pair{kArrowsA, 25u}, std::pair{kArrowsB, 26u}, std::pair{kSatchel, 19u},
                              std::pair{kPouch, 20u}}) {
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
    }
    hero.push_back({"PLAYER_AMMO_ID", kArrow});
    hero.push_back({"PLAYER_CHARACTER_POINTS1", 5});
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    for (auto [guid, count] : {std::pair{kArrowsA, 120u}, std::pair{kArrowsB, 80u}}) {
        std::vector<Field> arrows = Item(guid, kArrow, 0);
        arrows.push_back({"ITEM_FIELD_STACK_COUNT", count});
        w.Create(1, guid, objwrite::Movement{}, arrows);
    }
    for (uint64_t guid : {kSatchel, kPouch}) {
        std::vector<Field> bag = objwrite::Base(guid, 7, {{"OBJECT_FIELD_ENTRY", kBag}});
        std::vector<Field> item = Item(guid, kBag, 0);
        bag.insert(bag.end(), item.begin() + long(objwrite::Base(guid, 3).size()) + 1, item.end());
        bag.push_back({"CONTAINER_FIELD_NUM_SLOTS", 4});
        w.Create(2, guid, objwrite::Movement{}, bag);
    }
    w.Create(4, kWren, objwrite::Movement{}, Unit(kWren, 25));
    std::vector<Field> registrar = Unit(kRegistrar, 9);
    registrar.push_back({"UNIT_NPC_FLAGS", 0x300});
    w.Create(3, kRegistrar, objwrite::Movement{}, registrar);
    w.Create(1, kKnifeItem, objwrite::Movement{}, Item(kKnifeItem, kKnife, 0));
    w.Create(1, kBoundItem, objwrite::Movement{}, Item(kBoundItem, kLantern, 0x10000));
    return ServerMsg(169, w.Update());
}

void CacheRecords() {
    for (auto [id, name] : {std::pair{kKnife, "Reed Knife"}, std::pair{kLantern, "Marsh Lantern"},
                            std::pair{kArrow, "Reed Arrow"}, std::pair{kBag, "Reed Satchel"}}) {
        ItemStats_C record{};
        record.m_classID = id == kArrow ? 6 : (id == kBag ? 1 : 2);
        record.m_name[0] = DBCacheDupString(name);
        record.m_quality = 2;
        record.m_inventoryType = id == kArrow ? 0 : 1;  // no inventory type: no quality to show
        record.m_bonding = id == kLantern ? 1 : 0;
        g_itemDBCache.AddItem(std::move(record), int32_t(id));
    }
    for (auto [guid, text] : {std::pair{kHero, "Tamsin"}, std::pair{kWren, "Wren"}, std::pair{kAnsel, "Ansel"}}) {
        NameCache name{};
        QStrCopy(name.m_name, text, sizeof name.m_name);
        name.m_guid = guid;
        g_nameDBCache.AddItem(name, guid);
    }
}

// Message 286 with a status and its extra fields.
Bytes Status(uint32_t status, const Bytes& extra = {}) {
    Bytes b = Le({{status, 4}});
    Append(b, extra);
    return ServerMsg(286, b);
}

// The body of message 287: one side's offer with its items (slot, id, count).
Bytes OfferBody(uint8_t side, uint32_t stateIndex, uint32_t copper,
            std::initializer_list<std::tuple<uint8_t, uint32_t, uint32_t>> items) {
    Bytes b = Le({{side, 1}, {stateIndex, 4}, {copper, 4}, {0, 4}});
    for (auto [slot, id, count] : items) {
        Append(b, Le({{slot, 1}, {id, 4}, {1, 4}, {count, 4}, {0, 4}, {0, 8}, {0, 4}, {0, 8}, {0, 4}, {0, 4}, {0, 4}}));
    }
    return b;
}

Bytes Offer(uint8_t side, uint32_t stateIndex, uint32_t copper,
            std::initializer_list<std::tuple<uint8_t, uint32_t, uint32_t>> items) {
    return ServerMsg(287, OfferBody(side, stateIndex, copper, items));
}

// A server message straight into its handler, as the network poll hands it.
void Deliver(uint32_t id, const Bytes& body) {
    CDataStore msg(body.data(), uint32_t(body.size()));
    if (id == 286) {
        TradeStatusHandler(nullptr, id, 0, &msg);
    } else {
        TradeExtendedStatusHandler(nullptr, id, 0, &msg);
    }
}

const std::set<uint32_t> kTradeIds = {276, 277, 278, 279, 280, 281, 282, 283, 284, 285};
uint64_t s_ignored = 0;

class TradeRoad : public PanelRoad {
protected:
    void Enter(WorldServerConfig wc) {
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        m_road = std::make_unique<RoadServers>(std::move(wc));
        m_world = &m_road->world;
        EnterCharacterList(m_road->login.Port());
        StartInterface();
        CacheRecords();
        StartGame();
        Trade_C_Initialize();
        FrameScript_Execute("ERR_INITIATE_TRADE_S = 'You asked %s to trade.'", "harness");
        static const char* const kEvents[] = {"GUILD_REGISTRAR_SHOW", "GUILD_REGISTRAR_CLOSED", "PETITION_SHOW",
                                              "PETITION_CLOSED", "OPEN_TABARD_FRAME", "CLOSE_TABARD_FRAME",
                                              "CHARACTER_POINTS_CHANGED", "TRADE_SHOW",          "TRADE_CLOSED",      "TRADE_ACCEPT_UPDATE",
                                              "TRADE_PLAYER_ITEM_CHANGED", "TRADE_TARGET_ITEM_CHANGED",
                                              "TRADE_MONEY_CHANGED", "PLAYER_TRADE_MONEY", "TRADE_REQUEST_CANCEL"};
        // The trade events go to the watcher with their arguments.
        FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1, arg2)", "watcher");
        for (const char* name : kEvents) {
            m_watcher.RegisterScriptEvent(name);
        }
        GAMEUIIMPORTS imports = GameUIImports();
        imports.isIgnored = [](uint64_t guid) { return guid == s_ignored; };
        imports.addChatMessage = [](const char* text, uint32_t, uint64_t, uint32_t, const char*) {
            Log().push_back(std::string("chat ") + text);
        };
        GameUISetImports(&imports);
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(UntilThat("the pouch and Wren", [] { return OBJECT_PTR(kPouch) != nullptr && OBJECT_PTR(kWren) != nullptr; }));
        ASSERT_TRUE(static_cast<CGPlayer_C*>(OBJECT_PTR(kHero))->IsActivePlayer());
        EnterWorld();
        Take();
    }
    void Leave() {
        CursorClear(0);
        LeaveWorld();
        Trade_C_Destroy();
        StopGame();
        g_petitionCache.Clear();
        StopInterface();
        g_nameDBCache.Clear();
        gameui::State().m_hasControl = 0;
        s_ignored = 0;
    }
};

TEST_F(TradeRoad, AnItemAndMoneyChangeHandsWhenBothAccept) {
    // Our world server plays the partner: it opens the window on the
    // request, echoes the hero's offer, answers with the partner's own and
    // completes the trade once the hero accepts the offer it saw.
    WorldServerConfig wc;
    wc.replies[276] = {Status(2)};
    wc.replies[283] = {Offer(0, 2, 0, {{0, kKnife, 1}})};
    wc.replies[285] = {Offer(0, 3, 250, {{0, kKnife, 1}}), Offer(1, 4, 90, {{0, kLantern, 1}, {6, kLantern, 1}})};
    wc.replies[280] = {Status(4), Status(8)};
    Enter(std::move(wc));

    Trade_C_InitiateTrade(kWren, 0);
    ASSERT_TRUE(Until("TRADE_SHOW"));
    EXPECT_EQ(PanelsInteractTarget(), kWren);
    EXPECT_FLOAT_EQ(PanelsInteractMaxDist(), PANEL_TRADE_DIST_SQ);

    // A soulbound item is refused in the traded slots; the knife goes in.
    CursorSetItem(kBoundItem, kHero, 24, 0, 0);
    Run("ClickTradeButton(2)");
    CursorSetItem(kKnifeItem, kHero, 23, 1, 0);
    Run("ClickTradeButton(1) Log(GetTradePlayerItemInfo(1))");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    ASSERT_TRUE(UntilThat("the knife in the first trade slot", [] { return Trade_C_GetItem(0, 0)->itemId == kKnife; }));
    // More money than the hero has is not offered.
    Run("SetTradeMoney(99999) SetTradeMoney(250)");
    ASSERT_TRUE(Until("TRADE_MONEY_CHANGED"));
    // Taking back more than the offer takes nothing.
    Run("PickupTradeMoney(251)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    Run("Log(GetPlayerTradeMoney(), GetTargetTradeMoney()) Log(GetTradeTargetItemInfo(1))"
        "Log(GetTradeTargetItemLink(1)) Log(GetTradeTargetItemInfo(2)) AcceptTrade()");
    ASSERT_TRUE(Until("TRADE_CLOSED"));
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "chat You asked Wren to trade.", "TRADE_SHOW", "error 34", "TRADE_PLAYER_ITEM_CHANGED 1",
                          "Reed Knife INV_Misc_QuestionMark 1 2", "PLAYER_TRADE_MONEY",
                          "TRADE_TARGET_ITEM_CHANGED 1", "TRADE_TARGET_ITEM_CHANGED 7", "TRADE_MONEY_CHANGED",
                          "250 90", "Marsh Lantern INV_Misc_QuestionMark 1 2 1", "|cff1eff00|Hitem:9402:0:0:0|h[Marsh Lantern]|h|r",
                          "0 0", "TRADE_ACCEPT_UPDATE 1 0", "TRADE_ACCEPT_UPDATE 1 1", "TRADE_CLOSED", "error 185"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    EXPECT_EQ(CGTradeInfo::TradingPlayer(), 0u);

    ASSERT_GE(WaitSent(kTradeIds, 5).size(), 5u);
    EXPECT_EQ(Sent(kTradeIds), (std::vector<Bytes>{Request(276, Le({{kWren, 8}})), Request(283, Le({{0, 1}, {255, 1}, {23, 1}})),
                                                   Request(285, Le({{250, 4}})), Request(280, Le({{4, 4}})),
                                                   Request(282)}));
    Leave();
}

TEST_F(TradeRoad, ClickingAPlayerWithMoneyOnTheCursorAsksForATradeThatOffersIt) {
    WorldServerConfig wc;
    wc.replies[276] = {Status(2)};
    Enter(std::move(wc));
    CursorSetMoney(50);
    EXPECT_EQ(CGGameUI::OnSpriteLeftClick(kWren, 0.0f, 0.0f), 1);
    ASSERT_TRUE(Until("TRADE_SHOW"));
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // The partner clicked again with an item: it fills the first free slot.
    CursorSetItem(kKnifeItem, kHero, 23, 1, 0);
    CGGameUI::OnSpriteLeftClick(kWren, 0.0f, 0.0f);
    EXPECT_EQ(CGTradeInfo::PlayerItem(0), kKnifeItem);
    ASSERT_GE(WaitSent(kTradeIds, 3).size(), 3u);
    EXPECT_EQ(Sent(kTradeIds), (std::vector<Bytes>{Request(276, Le({{kWren, 8}})), Request(285, Le({{50, 4}})),
                                                   Request(283, Le({{0, 1}, {255, 1}, {23, 1}}))}));
    Leave();
}

TEST_F(TradeRoad, TradeStatusesReachThePanelAndTheClientsOwnAnswers) {
    // Each row: what the server sends after the window is open (or a
    // request), what the scripts see, and the requests the client answers;
    // a row may first start a cinematic through the objects' import.
    struct Row {
        const char* name;
        bool open;
        uint64_t ignored;
        std::vector<std::pair<uint32_t, Bytes>> server;
        std::vector<std::string> log;
        std::vector<Bytes> sent;
        bool cinematic = false;
    };
    const std::vector<Row> rows = {
        {"a busy answer forgets who was asked, so the next request is agreed to", true, 0,
         {{286, Le({{0, 4}})}, {286, Le({{1, 4}, {kWren, 8}})}}, {"error 54 Wren"}, {Request(277)}},
        {"a request from a player agrees by itself", false, 0, {{286, Le({{1, 4}, {kWren, 8}})}, {286, Le({{2, 4}})}},
         {"TRADE_SHOW"}, {Request(277)}},
        {"a request from an ignored player is refused", false, kWren, {{286, Le({{1, 4}, {kWren, 8}})}}, {}, {Request(279)}},
        {"a request during a cinematic is answered busy", false, 0, {{286, Le({{1, 4}, {kWren, 8}})}}, {},
         {Request(278)}, true},
        {"a changed offer takes both acceptances back", true, 0,
         {{286, Le({{4, 4}})}, {287, Le({{1, 1}, {5, 4}, {10, 4}, {0, 4}})}},
         {"TRADE_ACCEPT_UPDATE 1 0", "TRADE_ACCEPT_UPDATE 1 1", "TRADE_ACCEPT_UPDATE 0 1", "TRADE_ACCEPT_UPDATE 0 0",
          "TRADE_MONEY_CHANGED"},
         {Request(280, Le({{1, 4}})), Request(281)}},
        {"a cancel closes the window", true, 0, {{286, Le({{3, 4}})}},
         {"TRADE_REQUEST_CANCEL", "TRADE_CLOSED", "error 184"}, {Request(282)}},
        {"a full bag of the partner fails the trade", true, 0, {{286, Le({{12, 4}, {4, 4}, {0, 1}, {0, 4}})}},
         {"error 187", "TRADE_CLOSED"}, {Request(282)}},
        {"an offer of a side beyond 1 and items past slot 7 are ignored", true, 0,
         {{287, Le({{2, 1}, {9, 4}, {77, 4}, {0, 4}})}, {287, OfferBody(1, 6, 0, {{7, kKnife, 1}, {1, kKnife, 3}})},
          {287, Le({{1, 1}, {6, 4}, {0, 4}, {0, 4}, {1, 1}, {kKnife, 4}})}},
         {"TRADE_TARGET_ITEM_CHANGED 2", "TRADE_TARGET_ITEM_CHANGED 2"}, {}},
    };
    WorldServerConfig wc;
    Enter(std::move(wc));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s_ignored = row.ignored;
        const size_t expected = row.sent.size();
        if (row.open) {
            const size_t asked = Sent(kTradeIds).size() + 1;
            Trade_C_InitiateTrade(kWren, 0);
            Deliver(286, Le({{2, 4}}));
            ASSERT_TRUE(Until("TRADE_SHOW"));
            WaitSent(kTradeIds, asked);
            Take();
        }
        const size_t before = Sent(kTradeIds).size();
        if (row.cinematic) {
            GameUIImports().startCinematic(4321);
        }
        if (row.open) {
            if (row.log.size() > 1 && row.log[0] == "TRADE_ACCEPT_UPDATE 1 0") {
                Run("AcceptTrade()");
            }
        }
        for (const auto& [id, body] : row.server) {
            Deliver(id, body);
        }
        if (!row.log.empty()) {
            ASSERT_TRUE(Until(row.log.back()));
        }
        ASSERT_GE(WaitSent(kTradeIds, before + expected).size(), before + expected);
        Pump([] { return false; }, 50);
        EXPECT_EQ(Take(), row.log);
        std::vector<Bytes> sent = Sent(kTradeIds);
        EXPECT_EQ(std::vector<Bytes>(sent.begin() + long(before), sent.end()), row.sent);
        if (CGTradeInfo::TradingPlayer() != 0) {
            const size_t closed = Sent(kTradeIds).size() + 1;
            Run("CloseTrade()");
            WaitSent(kTradeIds, closed);
            Take();
        }
    }
    Leave();
}

TEST_F(TradeRoad, ThePaperDollMovesAmmunitionBagsAndItemsThroughTheCursor) {
    WorldServerConfig wc;
    // A talent point spent: the points fall from 5 to 4.
    objwrite::UpdateWriter points;
    points.Values(4, kHero, {{"PLAYER_CHARACTER_POINTS1", 4}});
    wc.replies[614] = {ServerMsg(169, points.Update())};
    Enter(std::move(wc));
    const std::set<uint32_t> moves = {265, 266, 267, 268, 614};

    // Two stacks of arrows make the ammunition count; picking the slot up
    // clears the ammunition at the server, dropping it back sets it again.
    Run("Log(GetInventoryItemCount('player', 0), GetInventoryItemCount('player', 21))"
        "PickupInventoryItem(0) Log(CursorCanGoInSlot(0))");
    EXPECT_EQ(CursorContents().type, UICURSOR_AMMO);
    Run("PickupInventoryItem(0)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    ASSERT_TRUE(Until("CHARACTER_POINTS_CHANGED -1 0"));
    // A stack of arrows dropped on the ammunition slot becomes the
    // ammunition; the quality of an item without inventory type is -1.
    CursorSetItem(kArrowsA, kHero, 25, 1, 0);
    Run("PickupInventoryItem(0) Log(GetInventoryItemQuality('player', 21), GetInventoryItemQuality('player', 0))");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);

    // A bag taken from its slot and dropped on the next one swaps them; a
    // knife dropped on a bag slot goes into that bag; one dropped on the
    // backpack it already lies in stays.
    Run("PickupBagFromSlot(20) Log(IsInventoryItemLocked(20)) Log(PutItemInBag(21))");
    CursorClear(1);
    CursorSetItem(kKnifeItem, kHero, 23, 1, 0);
    Run("Log(PutItemInBag(21))");
    CursorSetItem(kKnifeItem, kHero, 23, 1, 0);
    Run("Log(PutItemInBackpack())");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // Thirty arrows split off a stack and dropped on a bag go into it.
    CursorSetItem(kArrowsB, kHero, 26, 1, 30);
    Run("Log(PutItemInBag(21))");
    // Bag functions take only bag slots, the others only inventory slots.
    Run("PutItemInBag(40)");
    Run("PickupBagFromSlot(5)");
    Run("PickupInventoryItem(30)");
    Run("SetInventoryPortaitTexture(nil, 'player', 1)");
    ASSERT_GE(WaitSent(moves, 6).size(), 6u);
    std::vector<std::string> log = Take();
    std::vector<std::string> shown(log.begin(), log.begin() + std::min<long>(long(log.size()), 10));
    // A plain bag counts 0 (only a quiver counts its contents); the swap
    // itself clears the cursor.
    EXPECT_EQ(shown, (std::vector<std::string>{"200 0", "1", "CHARACTER_POINTS_CHANGED -1 0", "2 -1", "1",
                                               "clearCursor 0", "1", "1", "1", "1"}));
    const std::vector<std::string> errors = {"Invalid bag slot in PutItemInBag", "Invalid bag slot in PickupBagFromSlot",
                                             "Invalid inventory slot in PickupInventoryItem",
                                             "Attempt to find 'this' in non-table object"};
    for (const std::string& error : errors) {
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find("script error") == 0 && line.find(error) != std::string::npos;
        })) << error;
    }
    EXPECT_EQ(Sent(moves), (std::vector<Bytes>{Request(614, Le({{0, 4}})), Request(614, Le({{kArrow, 4}})),
                                               Request(614, Le({{kArrow, 4}})), Request(267, Le({{19, 1}, {20, 1}})),
                                               Request(265, Le({{255, 1}, {23, 1}, {20, 1}})),
                                               Request(268, Le({{255, 1}, {26, 1}, {20, 1}, {255, 1}, {30, 1}}))}));
    // Slots by the interface's name, without regard to case: the first row
    // of that name answers.
    PaperDollItemFrameRec head{}, again{};
    head.m_SlotName = "HeadSlot";
    head.m_EmptyTexture = "Interface\\Paperdoll\\Head";
    head.m_SlotNumber = 1;
    again.m_SlotName = "headslot";
    again.m_EmptyTexture = "Interface\\Paperdoll\\Other";
    again.m_SlotNumber = 9;
    ASSERT_TRUE(DBCReloadTable(g_paperDollItemFrameDB, {head, again}));
    Run("Log(GetInventorySlotInfo('HEADSLOT'))");
    g_paperDollItemFrameDB.Free();
    EXPECT_EQ(Take(), std::vector<std::string>{"1 Interface\\Paperdoll\\Head"});
    Leave();
}

TEST_F(TradeRoad, TheRegistrarSellsACharterAndAPetitionIsShownSignedAndDeclined) {
    WorldServerConfig wc;
    Enter(std::move(wc));
    auto deliver = [](uint32_t id, const Bytes& body) {
        CDataStore msg(body.data(), uint32_t(body.size()));
        OnNpcPetitionEvent(nullptr, id, 0, &msg);
    };
    CGPetition charter{};
    charter.m_petitionID = 77;
    charter.m_creatorGUID = kWren;
    QStrCopy(charter.m_title, "Reed Wardens", sizeof charter.m_title);
    QStrCopy(charter.m_text, "Keepers of the marsh.", sizeof charter.m_text);
    charter.m_values[0] = 1;
    charter.m_values[2] = 2;
    g_petitionCache.AddItem(charter, 77);
    const std::set<uint32_t> ids = {443, 446, 448};

    // The registrar's list opens its window; a name of 25 letters is
    // refused, one with a space is bought under the offer's index.
    deliver(442, Le({{kRegistrar, 8}, {1, 1}, {5, 4}, {0, 4}, {0, 4}, {1000, 4}, {1, 4}}));
    EXPECT_EQ(PanelsInteractTarget(), kRegistrar);
    Run("Log(GetGuildCharterCost()) Log(BuyGuildCharter('Abcdefghijklmnopqrstuvwxy'))"
        "Log(BuyGuildCharter('Reed Wardens')) CloseGuildRegistrar()");
    EXPECT_EQ(PanelsInteractTarget(), 0u);

    // A charter with one signer shows once its record and names are here;
    // it can be signed (below its two signatures), and closing it unsigned
    // declines it. One from an ignored creator changes nothing.
    const Bytes signatures = Le({{kCharter, 8}, {kWren, 8}, {77, 4}, {1, 1}, {kAnsel, 8}, {0, 4}});
    deliver(445, signatures);
    Run("Log(GetPetitionInfo()) Log(GetNumPetitionNames(), GetPetitionNameInfo(1), GetPetitionNameInfo(2))"
        "Log(CanSignPetition()) ClosePetition()");
    s_ignored = kWren;
    deliver(445, signatures);
    Run("Log(GetNumPetitionNames())");
    s_ignored = 0;
    deliver(445, signatures);
    Run("SignPetition() ClosePetition()");
    // A charter that has its two signatures takes no more.
    deliver(445, Le({{kCharter, 8}, {kWren, 8}, {77, 4}, {2, 1}, {kAnsel, 8}, {0, 4}, {kWren, 8}, {0, 4}}));
    Run("Log(tostring(CanSignPetition())) ClosePetition()");

    // The tabard designer opens on its vendor and tells its price.
    GameUIOpenTabardFrame(kRegistrar);
    EXPECT_EQ(PanelsInteractTarget(), kRegistrar);
    Run("Log(GetTabardCreationCost()) CloseTabardCreation()");
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"GUILD_REGISTRAR_SHOW", "1000", "error 107", "", "1",
                                                "GUILD_REGISTRAR_CLOSED", "PETITION_SHOW",
                                                "charter Reed Wardens Keepers of the marsh. 2 Wren",
                                                "1 Ansel", "1", "PETITION_CLOSED", "0", "PETITION_SHOW",
                                                "PETITION_CLOSED", "PETITION_SHOW", "nil", "PETITION_CLOSED",
                                                "OPEN_TABARD_FRAME", "100000",
                                                "CLOSE_TABARD_FRAME"}));
    ASSERT_GE(WaitSent(ids, 4).size(), 4u);
    Bytes bought = Le({{kRegistrar, 8}, {0, 4}, {0, 8}});
    AppendText(bought, "Reed Wardens");
    AppendText(bought, "");
    for (int i = 0; i < 8; ++i) {
        Append(bought, Le({{0, 4}}));
    }
    Append(bought, Le({{0, 2}, {0, 4}, {0, 4}, {0, 4}, {5, 4}}));
    EXPECT_EQ(Sent(ids), (std::vector<Bytes>{Request(443, bought), Request(448, Le({{kCharter, 8}})),
                                             Request(446, Le({{kCharter, 8}, {1, 1}})),
                                             Request(448, Le({{kCharter, 8}}))}));
    Leave();
}

}  // namespace
