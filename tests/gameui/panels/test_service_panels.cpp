// The mailbox, auction house, talent, pet and stable panels over loopback:
// a test interface at our world server sends a mail with an item and money
// to another character who reads and empties it; puts an item up for
// auction, finds another, bids on it and wins it; reads its talents, its
// pet bar and its stable. The requests arrive byte for byte, and the
// server's lists reach the scripts through the panels.

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "../PanelRoad.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/models/Models.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "objects/effects/UnitSpellChecks.h"
#include "tools/dbc/DBCImage.h"
#include "ui/CSimpleTop.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000002E01ull;
constexpr uint64_t kAnsel = 0x0000000000002E02ull;  // the mail's recipient
constexpr uint64_t kRook = 0x0000000000002E03ull;   // on the ignore list
constexpr uint64_t kMailbox = 0xF110000000002E10ull;
constexpr uint64_t kAuctioneer = 0xF130000000002E11ull;
constexpr uint64_t kStableMaster = 0xF130000000002E12ull;
constexpr uint64_t kPet = 0xF140000000002E13ull;
constexpr uint32_t kPetCreature = 103;
constexpr uint64_t kKnifeItem = 0x4000000000002E20ull;  // in backpack slot 23
constexpr uint64_t kBoundItem = 0x4000000000002E21ull;  // soulbound
constexpr uint64_t kLanternItem = 0x4000000000002E22ull;  // in backpack slot 24
constexpr uint32_t kKnife = 9101;
constexpr uint32_t kLantern = 9102;
constexpr uint32_t kPaper = 9201;
constexpr uint32_t kSlate = 9301;  // named in lower case
constexpr uint32_t kHeroMoney = 5000;

using objwrite::Field;

std::vector<Field> Unit(uint64_t guid, uint32_t type) {
    std::vector<Field> f = objwrite::Base(guid, type);
    f.push_back({"UNIT_FIELD_HEALTH", 100});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    return f;
}

// The hero (a level 12 class 3 of race 2, with money, a knife in the pack
// and a pet out), the pet, and the auctioneer and stable master.
Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<Field> hero = Unit(kHero, 25);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    hero.push_back({"UNIT_FIELD_BYTES_0", 0x00000302});
    hero.push_back({"PLAYER_FIELD_COINAGE", kHeroMoney});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kKnifeItem), 46});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kKnifeItem >> 32), 47});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLanternItem), 48});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLanternItem >> 32), 49});
    auto summon = objwrite::GuidField("UNIT_FIELD_SUMMON", kPet);
    hero.insert(hero.end(), summon.begin(), summon.end());
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    std::vector<Field> pet = Unit(kPet, 9);
    pet.push_back({"UNIT_FIELD_FLAGS", 0x30});
    auto owner = objwrite::GuidField("UNIT_FIELD_SUMMONEDBY", kHero);
    pet.insert(pet.end(), owner.begin(), owner.end());
    w.Create(3, kPet, objwrite::Movement{}, pet);
    w.Create(3, kAuctioneer, objwrite::Movement{}, Unit(kAuctioneer, 9));
    w.Create(3, kStableMaster, objwrite::Movement{}, Unit(kStableMaster, 9));
    for (auto [guid, entry] : {std::pair{kKnifeItem, kKnife}, std::pair{kLanternItem, kLantern}}) {
        std::vector<Field> item = objwrite::Base(guid, 3, {{"OBJECT_FIELD_ENTRY", entry}});
        item.push_back({"ITEM_FIELD_STACK_COUNT", 1});
        auto holder = objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero);
        item.insert(item.end(), holder.begin(), holder.end());
        auto itemOwner = objwrite::GuidField("ITEM_FIELD_OWNER", kHero);
        item.insert(item.end(), itemOwner.begin(), itemOwner.end());
        w.Create(1, guid, objwrite::Movement{}, item);
    }
    std::vector<Field> bound = objwrite::Base(kBoundItem, 3, {{"OBJECT_FIELD_ENTRY", kLantern}});
    bound.push_back({"ITEM_FIELD_FLAGS", 0x10000});
    w.Create(1, kBoundItem, objwrite::Movement{}, bound);
    return ServerMsg(169, w.Update());
}

void CacheRecords() {
    for (auto [id, name, price] : {std::tuple{kKnife, "Reed Knife", 200}, std::tuple{kLantern, "Marsh Lantern", 90},
                                   std::tuple{kPaper, "Plain Paper", 10}}) {
        ItemStats_C record{};
        record.m_name[0] = DBCacheDupString(name);
        record.m_quality = 2;
        record.m_inventoryType = 1;
        record.m_sellPrice = price;
        record.m_buyPrice = price * 4;
        record.m_requiredLevel = id == kLantern ? 10 : 5;
        g_itemDBCache.AddItem(std::move(record), int32_t(id));
    }
    NameCache name{};
    QStrCopy(name.m_name, "Tamsin", sizeof name.m_name);
    name.m_guid = kHero;
    g_nameDBCache.AddItem(name, kHero);
}

DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& t : s.m_text) {
        t = text;
    }
    return s;
}

// The tables the panels read: stationery, packages, auction houses, the
// talent tabs and talents with their spells, and the stable prices.
void LoadTables() {
    ASSERT_TRUE(DBCReloadTable(g_stationeryDB, {StationeryRec{1, int32_t(kPaper), "Paper\\Plain", 1}}));
    ASSERT_TRUE(DBCReloadTable(g_packageDB, {PackageRec{1, "INV_Box", 25, Loc("Box")}}));
    ASSERT_TRUE(DBCReloadTable(g_auctionHouseDB, {AuctionHouseRec{1, 0, 5, 0, Loc("Reedmarket")}}));
    ASSERT_TRUE(DBCReloadTable(g_spellIconDB, {SpellIconRec{1, "Icons\\Claw"}, SpellIconRec{2, "Icons\\Tab"}}));
    std::vector<SpellRec> spells;
    for (int32_t id = 801; id <= 806; ++id) {
        SpellRec s{};
        s.m_ID = id;
        s.m_SpellIconID = 1;
        // Rank 4 of the claws is named apart: a talent shows the name of
        // the rank the player knows.
        s.m_Name = Loc(id == 804 ? "Keener Claws" : id <= 805 ? "Keen Claws" : "Bite");
        s.m_NameSubtext = Loc("Rank");
        spells.push_back(s);
    }
    SpellRec rake{};  // the one rank of a talent that has only a ninth
    rake.m_ID = 809;
    rake.m_SpellIconID = 1;
    rake.m_Name = Loc("Rake");
    spells.push_back(rake);
    SpellRec hide{};  // a passive pet spell
    hide.m_ID = 808;
    hide.m_Attributes = 0x40;
    hide.m_Name = Loc("Thick Hide");
    hide.m_NameSubtext = Loc("Passive");
    spells.push_back(hide);
    ASSERT_TRUE(DBCReloadTable(g_spellDB, spells));
    // Tab 41 for every race and class, tab 42 for class 1 only; a row of
    // tab 42 splits tab 41's rows, and only tab 41's last run counts.
    ASSERT_TRUE(DBCReloadTable(g_talentTabDB, {TalentTabRec{41, Loc("Ferocity"), 2, 0, 0, 0, "Tabs\\Ferocity"},
                                               TalentTabRec{42, Loc("Warding"), 2, 0, 0x1, 0, "Tabs\\Warding"}}));
    TalentRec claws{};
    claws.m_ID = 501;
    claws.m_TabID = 41;
    claws.m_TierID = 0;
    claws.m_ColumnIndex = 2;
    for (int i = 0; i < 5; ++i) {
        claws.m_SpellRank[i] = 801 + i;
    }
    TalentRec bite{};
    bite.m_ID = 502;
    bite.m_TabID = 41;
    bite.m_TierID = 1;
    bite.m_ColumnIndex = 0;
    bite.m_SpellRank[0] = 806;
    bite.m_PrereqTalent[0] = 501;
    bite.m_PrereqRank[0] = 2;
    // The rake's first rank is empty: asking for it stops there, though its
    // ninth is known.
    bite.m_PrereqTalent[1] = 503;
    bite.m_PrereqRank[1] = 0;
    bite.m_Flags = 1;
    TalentRec rakeTalent{};
    rakeTalent.m_ID = 503;
    rakeTalent.m_TabID = 41;
    rakeTalent.m_TierID = 2;
    rakeTalent.m_ColumnIndex = 1;
    rakeTalent.m_SpellRank[8] = 809;
    TalentRec early{};
    early.m_ID = 499;
    early.m_TabID = 41;
    TalentRec split{};
    split.m_ID = 500;
    split.m_TabID = 42;
    ASSERT_TRUE(DBCReloadTable(g_talentDB, {early, split, claws, bite, rakeTalent}));
    ASSERT_TRUE(DBCReloadTable(g_stableSlotPricesDB, {StableSlotPricesRec{1, 500}, StableSlotPricesRec{2, 900}, StableSlotPricesRec{3, 1300}}));
}

void FreeTables() {
    g_stationeryDB.Free();
    g_packageDB.Free();
    g_auctionHouseDB.Free();
    g_spellIconDB.Free();
    g_spellDB.Free();
    g_talentTabDB.Free();
    g_talentDB.Free();
    g_stableSlotPricesDB.Free();
    g_creatureFamilyDB.Free();
    g_itemPetFoodDB.Free();
}

// One mail record of the inbox list.
Bytes MailRecord(uint32_t mailId, uint8_t type, uint64_t sender, const char* subject, uint32_t textId, uint32_t itemId,
                 uint32_t money, uint32_t cod, uint32_t flags, float days) {
    Bytes b = Le({{mailId, 4}, {type, 1}});
    if (type == 0) {
        Append(b, Le({{sender, 8}}));
    } else if (type == 1 || type == 2) {
        Append(b, Le({{sender, 4}}));
    }
    AppendText(b, subject);
    Append(b, Le({{textId, 4},
                  {0, 4},
                  {1, 4},
                  {itemId, 4},
                  {0, 4},
                  {0, 4},
                  {0, 4},
                  {1, 1},
                  {0, 4},
                  {money, 4},
                  {cod, 4},
                  {flags, 4},
                  {objwrite::FloatBits(days), 4}}));
    return b;
}

// One 64-byte auction entry.
Bytes Auction(uint32_t auctionId, uint32_t itemId, uint64_t owner, uint32_t minBid, uint32_t increment, uint32_t buyout,
              uint32_t timeLeft, uint64_t bidder, uint32_t bid) {
    return Le({{auctionId, 4},
               {itemId, 4},
               {0, 4},
               {0, 4},
               {0, 4},
               {1, 4},
               {0, 4},
               {owner, 8},
               {minBid, 4},
               {increment, 4},
               {buyout, 4},
               {timeLeft, 4},
               {bidder, 8},
               {bid, 4}});
}

Bytes AuctionList(uint32_t id, const std::vector<Bytes>& entries, uint32_t total) {
    Bytes b = Le({{entries.size(), 4}});
    for (const Bytes& e : entries) {
        Append(b, e);
    }
    Append(b, Le({{total, 4}}));
    return ServerMsg(id, b);
}

uint64_t s_ignored = 0;

class ServiceRoad : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        s_ignored = 0;
    }
    // The game ends here, not in the test's body: a failed assertion returns
    // from the body, and the next test's start must find no game running.
    void TearDown() override {
        if (m_entered) {
            Leave();
        }
        PanelRoad::TearDown();
    }
    // The test interface with the panels' events, and the world entered.
    void Enter(WorldServerConfig wc) {
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        m_road = std::make_unique<RoadServers>(std::move(wc));
        m_world = &m_road->world;
        EnterCharacterList(m_road->login.Port());
        StartInterface();
        CacheRecords();
        LoadTables();
        StartGame();
        m_entered = true;
        // The service panels' events are watched here too.
        for (const auto& [slot, name] : QuietEventSlots()) {
            m_watcher.RegisterScriptEvent(name);
        }
        GAMEUIIMPORTS imports = GameUIImports();
        imports.isIgnored = [](uint64_t guid) { return guid == s_ignored; };
        imports.lockedTarget = [] { return s_target; };
        imports.setCursorItem = [](uint64_t item, uint64_t, int32_t, int unlock) {
            s_cursor = item;
            Log().push_back("setCursorItem " + std::to_string(item != 0) + " unlock " + std::to_string(unlock));
        };
        GameUISetImports(&imports);
        Run("COD_PAYMENT = 'Payment for %s' AUCTION_WON_MAIL_SUBJECT = 'Auction won: %s %d %n'");
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kKnifeItem) != nullptr && OBJECT_PTR(kPet) != nullptr; }));
        CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
        ASSERT_TRUE(hero != nullptr && hero->IsActivePlayer());
        CGUnit_C::m_activeMover = kHero;
        EnterWorld();
        Take();
    }
    void Leave() {
        m_entered = false;
        LeaveWorld();
        StopGame();
        StopInterface();
        FreeTables();
        g_nameDBCache.Clear();
        g_itemTextDBCache.Clear();
        UnitSpellSetImports(nullptr);
        s_cursor = 0;
        s_target = 0;
    }
    // Waits until the log holds the line `times` times.
    static void Send(uint32_t id, uint64_t guid) {
        CDataStore msg;
        msg.Put(id).Put(guid);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    static inline uint64_t s_target = 0;
    bool m_entered = false;
};

TEST_F(ServiceRoad, MailWithAnItemAndMoneyReachesAnotherCharacterWhoReadsAndEmptiesIt) {
    // Our world server keeps the mail it is sent and lists it to whoever
    // asks next, with a mail of an ignored player and an auction house's.
    WorldServerConfig wc;
    std::mutex lock;
    Bytes kept;
    Enter([&] {
        wc.replies[566] = {ServerMsg(567, Le({{0, 4}, {0, 4}, {0, 4}}))};
        return wc;
    }());
    m_world->State().extra = [&](int fd, const Bytes& p) {
        const uint32_t id = GetU32(p.data());
        if (id == 568) {
            Bytes list = Le({{4, 1}});
            Append(list, MailRecord(71, 0, kRook, "Buy my reeds", 0, kLantern, 0, 0, 0, 30.0f));
            Append(list, MailRecord(74, 0, kRook, "Only words", 0, 0, 0, 0, 0, 30.0f));
            Append(list, MailRecord(72, 0, kHero, "Reed Knife", 901, kKnife, 250, 0, 0, 20.0f));
            Append(list, MailRecord(73, 2, 1, "9102:0:1", 0, 0, 0, 0, 0x8, 29.0f));
            m_world->Send(fd, ServerMsg(569, list));
        } else if (id >= 579 && id <= 584 && id != 581 && p.size() >= 16) {
            const uint32_t mailId = GetU32(p.data() + 12);
            const uint32_t command = id == 579 ? 1 : (id == 580 ? 2 : (id == 582 ? 3 : (id == 583 ? 4 : 5)));
            if (mailId != 71 && mailId != 74) {
                m_world->Send(fd, ServerMsg(567, Le({{mailId, 4}, {command, 4}, {0, 4}})));
            }
        }
        return true;
    };
    s_ignored = kRook;
    ItemTextCache_C body{};
    QStrCopy(body.m_text, "Sharp enough for reeds.", sizeof body.m_text);
    g_itemTextDBCache.AddItem(body, 901);

    // Using the mailbox opens the windows; the knife goes in with money.
    ASSERT_TRUE(GameUISetMailObject(kMailbox));
    EXPECT_EQ(PanelsInteractTarget(), kMailbox);
    // A soulbound item cannot go by mail.
    s_cursor = kBoundItem;
    Run("ClickSendMailItemButton()");
    s_cursor = kKnifeItem;
    Run("Log(GetNumStationeries(), GetStationeryInfo(1)) SelectStationery(1) SelectPackage(1)"
        "ClickSendMailItemButton() Log(GetSendMailItem()) Log(SetSendMailMoney(250), SetSendMailMoney(99999))"
        "Log(GetSendMailMoney(), GetSendMailPrice())"
        "SendMail('Ansel', 'Reed Knife') SendMail('Ansel', 'Reed Knife', 'again')");
    ASSERT_TRUE(Until("MAIL_SEND_SUCCESS", 2));
    Run("Log(GetSendMailMoney(), GetSendMailItem())");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{
                  "SEND_MAIL_MONEY_CHANGED", "SEND_MAIL_COD_CHANGED", "MAIL_SEND_SUCCESS", "MAIL_SHOW", "error 337",
                  "1 Plain Paper INV_Misc_QuestionMark 40", "setCursorItem 0 unlock 0", "MAIL_SEND_INFO_UPDATE",
                  "Reed Knife INV_Misc_QuestionMark 1 2", "SEND_MAIL_MONEY_CHANGED", "error 31", "1", "250 345",
                  // the sent knife's unlock is heard
                  "error 343", "ITEM_LOCK_CHANGED", "SEND_MAIL_MONEY_CHANGED", "SEND_MAIL_COD_CHANGED",
                  "MAIL_SEND_SUCCESS", "0 0 0"}));
    ASSERT_GE(WaitSent({566}, 1).size(), 1u);
    Bytes sent = Le({{kMailbox, 8}});
    AppendText(sent, "Ansel");
    AppendText(sent, "Reed Knife");
    AppendText(sent, "");
    Append(sent, Le({{1, 4}, {1, 4}, {kKnifeItem, 8}, {250, 4}, {0, 4}}));
    EXPECT_EQ(Sent({566}), (std::vector<Bytes>{Request(566, sent)}));
    // Money and cash on delivery together are no mail.
    s_cursor = kKnifeItem;
    Run("SelectStationery(1) ClickSendMailItemButton() SetSendMailMoney(50) SetSendMailCOD(10) "
        "Log(GetSendMailMoney(), GetSendMailCOD()) SendMail('Ansel', 'Reed Knife') ClearSendMail()");
    const std::vector<std::string> both = Take();
    EXPECT_NE(std::find(both.begin(), both.end(), "50 10"), both.end());
    EXPECT_EQ(Sent({566}).size(), 1u);

    // The recipient's inbox: the ignored player's mails never show, the one
    // with an item goes back at once and the one with nothing is deleted; the auction house's subject is formatted through the
    // checked formatter (its stray conversion yields nothing).
    Run("CheckInbox() CheckInbox()");
    ASSERT_TRUE(Until("MAIL_INBOX_UPDATE"));
    Run("Log(GetInboxNumItems()) Log(GetInboxHeaderInfo(1)) Log(GetInboxHeaderInfo(2)) Log(GetInboxText(1))"
        "Log(GetInboxItem(1)) Log(InboxItemCanDelete(1), InboxItemCanDelete(2)) CheckInbox()");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "MAIL_INBOX_UPDATE", "2",
                          "INV_Misc_QuestionMark.ztx INV_Misc_QuestionMark.ztx Tamsin Reed Knife 250 0 20 1 1",
                          "INV_Misc_QuestionMark.ztx Reedmarket Payment for Auction won: Marsh Lantern   0 0 29",
                          "MAIL_INBOX_UPDATE", "Sharp enough for reeds. Paper\\Plain 1",
                          "Reed Knife INV_Misc_QuestionMark 1 2", "1", "MAIL_INBOX_UPDATE"}));
    Run("Log(GetInboxHeaderInfo(1))");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "INV_Misc_QuestionMark.ztx INV_Misc_QuestionMark.ztx Tamsin Reed Knife 250 0 3 1 1 1"}));
    EXPECT_EQ(Sent({568}).size(), 1u);

    // Money, then the item, then the emptied mail.
    Run("TakeInboxMoney(1) TakeInboxItem(1)");
    ASSERT_TRUE(Until("MAIL_INBOX_UPDATE"));
    Run("TakeInboxItem(1) ReturnInboxItem(1)");
    ASSERT_TRUE(Until("MAIL_INBOX_UPDATE", 2));
    Run("Log(GetInboxHeaderInfo(1)) DeleteInboxItem(1)");
    ASSERT_TRUE(Until("MAIL_INBOX_UPDATE", 3));
    Run("Log(GetInboxNumItems(), GetInboxHeaderInfo(1)) CloseMail()");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"MAIL_INBOX_UPDATE", "MAIL_INBOX_UPDATE",
                                        "INV_Misc_QuestionMark.ztx Tamsin Reed Knife 0 0 3 1 1", "MAIL_INBOX_UPDATE",
                                        "1 INV_Misc_QuestionMark.ztx Reedmarket Payment for Auction won: "
                                        "Marsh Lantern   0 0 29",
                                        "MAIL_CLOSED"}));
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    const std::set<uint32_t> mailIds = {579, 580, 581, 582, 583};
    ASSERT_GE(WaitSent(mailIds, 6).size(), 6u);
    auto mail = [](uint32_t id, uint32_t mailId) { return Request(id, Le({{kMailbox, 8}, {mailId, 4}})); };
    EXPECT_EQ(Sent(mailIds),
              (std::vector<Bytes>{mail(582, 71), mail(583, 74), mail(581, 72), mail(579, 72), mail(580, 72), mail(583, 72)}));
}

// The attachment is locked in its bag from the moment it goes into the
// mail: a swap keeps the new one locked and hands the old one back to the
// cursor, and only the cleared form unlocks it. The cursor is the client's
// own here, so the locks are the bags' real ones.
TEST_F(ServiceRoad, TheMailsAttachmentStaysLockedInItsBagUntilTheFormLetsItGo) {
    Enter(WorldServerConfig{});
    GAMEUIIMPORTS imports = GameUIImports();
    GameUIFillImports();
    imports.getCursorItem = GameUIImports().getCursorItem;
    imports.setCursorItem = GameUIImports().setCursorItem;
    imports.clearCursor = GameUIImports().clearCursor;
    GameUISetImports(&imports);
    ASSERT_TRUE(GameUISetMailObject(kMailbox));
    // Knife (pack slot 1) and lantern (slot 2): locked or not, and whether
    // the cursor holds an item.
    const char* show =
        "local _, _, knife = GetContainerItemInfo(0, 1) local _, _, lantern = GetContainerItemInfo(0, 2)"
        "Log('locks', knife or 0, lantern or 0, CursorHasItem() and 'held')";
    Take();
    struct Step {
        const char* script;
        const char* seen;
    } steps[] = {
        {"PickupContainerItem(0, 1) ClickSendMailItemButton()", "locks 1 0"},
        {"PickupContainerItem(0, 2) ClickSendMailItemButton()", "locks 1 1 held"},  // the knife on the cursor
        {"PickupContainerItem(0, 1)", "locks 0 1"},                                 // and back in its slot
        {"ClickSendMailItemButton()", "locks 0 1 held"},  // the lantern lifted out of the mail
        {"ClickSendMailItemButton()", "locks 0 1"},
        {"ClearSendMail()", "locks 0 0"},
    };
    for (const Step& step : steps) {
        Run(step.script);
        Run(show);
        std::vector<std::string> seen;
        for (const std::string& line : Take()) {
            if (line.rfind("locks", 0) == 0) {
                seen.push_back(line);
            }
        }
        EXPECT_EQ(seen, std::vector<std::string>{step.seen}) << step.script;
    }
    EXPECT_EQ(CGMailInfo::SendItem(), 0u);
}

TEST_F(ServiceRoad, AnAuctionIsPostedAndAnotherFoundBidOnAndWon) {
    WorldServerConfig wc;
    wc.replies[595] = {ServerMsg(595, Le({{kAuctioneer, 8}, {1, 4}}))};
    wc.replies[596] = {ServerMsg(601, Le({{61, 4}, {0, 4}, {0, 4}}))};
    wc.replies[599] = {AuctionList(603, {Auction(61, kKnife, kHero, 1000, 300, 1000, 28800000, 0, 0)}, 1)};
    wc.replies[598] = {AuctionList(602,
                                   {Auction(62, kLantern, kAnsel, 100, 50, 0, 7000000, 0, 0),
                                    Auction(63, kLantern, kAnsel, 300, 50, 2000, 1000000, kAnsel, 1000)},
                                   2)};
    wc.replies[600] = {ServerMsg(601, Le({{63, 4}, {2, 4}, {0, 4}}))};
    wc.replies[610] = {AuctionList(611, {Auction(63, kLantern, kAnsel, 300, 50, 2000, 1000000, kHero, 1050)}, 1)};
    // The auction ends: the hero won it.
    wc.replies[256] = {ServerMsg(604, Le({{1, 4}, {63, 4}, {kHero, 8}, {0, 4}, {kLantern, 4}, {0, 4}}))};
    Enter(std::move(wc));

    Send(595, kAuctioneer);
    ASSERT_TRUE(Until("AUCTION_HOUSE_SHOW"));
    EXPECT_EQ(PanelsInteractTarget(), kAuctioneer);
    s_cursor = kKnifeItem;
    Run("ClickAuctionSellItemButton() Log(GetAuctionSellItemInfo())"
        "Log(GetAuctionHouseDepositRate(), CalculateAuctionDeposit(480), CalculateAuctionDeposit(60))"
        "StartAuction(1000, 500, 60) StartAuction(1000, 500, 480) Log(GetAuctionSellItemInfo())");
    ASSERT_TRUE(Until("AUCTION_OWNED_LIST_UPDATE"));
    Run("Log(GetNumAuctionItems('owner')) Log(GetAuctionItemInfo('owner', 1))"
        "QueryAuctionItems('Lantern', 5, 20, 1, 2, 0, 0, 0, 2) QueryAuctionItems('again') Log(CanSendAuctionQuery())");
    ASSERT_TRUE(Until("AUCTION_ITEM_LIST_UPDATE"));
    Run("Log(GetNumAuctionItems('list')) Log(GetAuctionItemInfo('list', 1)) Log(GetAuctionItemTimeLeft('list', 1),"
        "GetAuctionItemTimeLeft('LIST', 2)) SetSelectedAuctionItem('list', 2) Log(GetSelectedAuctionItem('list'))"
        "PlaceAuctionBid('list', 2, 299) PlaceAuctionBid('list', 2, 1000) PlaceAuctionBid('list', 2, 1049)"
        "PlaceAuctionBid('list', 2, 4000000000) PlaceAuctionBid('list', 2, 1050)");
    ASSERT_TRUE(Until("AUCTION_BIDDER_LIST_UPDATE"));
    ASSERT_TRUE(Until("error 361 Marsh Lantern"));
    Run("Log(GetNumAuctionItems('list'), GetNumAuctionItems('bidder'))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUCTION_HOUSE_SHOW",
                                                "setCursorItem 0 unlock 0",
                                                "NEW_AUCTION_UPDATE",
                                                "Reed Knife INV_Misc_QuestionMark 1 2 200",
                                                "5 40 0",
                                                "ITEM_LOCK_CHANGED",  // the posted knife's unlock
                                                "NEW_AUCTION_UPDATE",
                                                "1 -1 0",
                                                "error 359",
                                                "AUCTION_OWNED_LIST_UPDATE",
                                                "1 1",
                                                "Reed Knife INV_Misc_QuestionMark 1 2 5 1000 300 1000 0 1",
                                                "",
                                                "AUCTION_ITEM_LIST_UPDATE",
                                                "2 2",
                                                "Marsh Lantern INV_Misc_QuestionMark 1 2 10 100 50 0 0",
                                                "2 1",
                                                "2",
                                                "error 358",
                                                "error 357",
                                                "error 356",
                                                "error 31",  // a bid beyond the hero's money
                                                "error 364",
                                                "AUCTION_ITEM_LIST_UPDATE",
                                                "AUCTION_BIDDER_LIST_UPDATE",
                                                "error 361 Marsh Lantern",
                                                "AUCTION_ITEM_LIST_UPDATE",
                                                "AUCTION_BIDDER_LIST_UPDATE",
                                                "1 0 1"}));
    const std::set<uint32_t> ids = {596, 598, 599, 600, 610, 256};
    ASSERT_GE(WaitSent(ids, 6).size(), 6u);
    Bytes query = Le({{kAuctioneer, 8}, {0, 4}});
    AppendText(query, "Lantern");
    Append(query, Le({{5, 1}, {20, 1}, {1, 4}, {4, 4}, {0xFFFFFFFFu, 4}, {2, 4}, {0, 1}}));
    EXPECT_EQ(Sent(ids),
              (std::vector<Bytes>{
                  Request(596, Le({{kAuctioneer, 8}, {kKnifeItem, 8}, {1000, 4}, {300, 4}, {1000, 4}, {480, 4}})),
                  Request(599, Le({{kAuctioneer, 8}, {0, 4}})), Request(598, query),
                  Request(600, Le({{kAuctioneer, 8}, {63, 4}, {1050, 4}})),
                  Request(610, Le({{kAuctioneer, 8}, {0, 4}, {0, 4}})), Request(256, Le({{3, 4}}))}));
    Run("CloseAuctionHouse()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUCTION_HOUSE_CLOSED"}));
}

// The item cache's answer for an item it lacked.
Bytes ItemReply(uint32_t id, const char* name) {
    ItemStats_C rec{};
    rec.m_quality = 2;
    rec.m_name[0] = DBCacheDupString(name);
    CDataStore body;
    body.Put(id);
    rec.Pack(body);
    return ServerMsg(88, Bytes(body.Buffer(), body.Buffer() + body.Size()));
}

// Two auctions of one item the cache lacks: it is asked for once, and the
// list is sorted and shown when that one answer comes.
TEST_F(ServiceRoad, TwoAuctionsOfOneUnseenItemWaitForOneAnswer) {
    constexpr uint32_t kFlute = 9401;
    WorldServerConfig wc;
    wc.replies[86] = {ItemReply(kFlute, "Reed Flute")};
    Enter(std::move(wc));
    DBCache_RegisterHandlers();  // the item record the server sends reaches the cache
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    Take();
    const Bytes list = AuctionList(602,
                                   {Auction(71, kFlute, kAnsel, 10, 5, 0, 9000, 0, 0),
                                    Auction(72, kFlute, kAnsel, 10, 5, 0, 5000, 0, 0)},
                                   2);
    CDataStore msg(list.data() + 2, uint32_t(list.size() - 2));
    CGAuctionHouse::OnAuctionList(nullptr, 602, 0, &msg);
    const bool shown = Until("AUCTION_ITEM_LIST_UPDATE");
    DBCache_ClearHandlers();
    ASSERT_TRUE(shown);
    // Sorted once the record came: the same level, quality and bid, the
    // earlier end first.
    ASSERT_EQ(CGAuctionHouse::NumEntries(CGAuctionHouse::LIST_BROWSE), 2u);
    EXPECT_EQ(CGAuctionHouse::Entry(CGAuctionHouse::LIST_BROWSE, 0)->auctionId, 72u);
    EXPECT_EQ(WaitSent({86}, 1).size(), 1u);
}

// Outbid auctions go with the next bidder list request of their own house
// and are forgotten there; another house's wait for a request of that house.
TEST_F(ServiceRoad, OutbidAuctionsGoWithTheirHousesBidderListRequest) {
    Enter(WorldServerConfig{});
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    for (auto [house, auction] : {std::pair{1u, 81u}, std::pair{2u, 82u}, std::pair{1u, 83u}}) {
        const Bytes note = Le({{house, 4}, {auction, 4}, {kAnsel, 8}, {500, 4}, {kLantern, 4}, {0, 4}});
        CDataStore msg(note.data(), uint32_t(note.size()));
        CGAuctionHouse::OnBidderNotification(nullptr, 604, 0, &msg);
    }
    EXPECT_EQ(CGAuctionHouse::NumOutbid(), 3u);
    Run("GetBidderAuctionItems()");
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    Run("GetBidderAuctionItems()");
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 2);
    Run("GetBidderAuctionItems()");
    EXPECT_EQ(CGAuctionHouse::NumOutbid(), 0u);
    ASSERT_GE(WaitSent({610}, 3).size(), 3u);
    EXPECT_EQ(Sent({610}), (std::vector<Bytes>{Request(610, Le({{kAuctioneer, 8}, {0, 4}, {2, 4}, {81, 4}, {83, 4}})),
                                               Request(610, Le({{kAuctioneer, 8}, {0, 4}, {0, 4}})),
                                               Request(610, Le({{kAuctioneer, 8}, {0, 4}, {1, 4}, {82, 4}}))}));
}

// One browse list of six auctions sorted by each criterion in turn (each
// moves to the front), then the same criterion again reversed.
TEST_F(ServiceRoad, TheBrowseListSortsByEachCriterion) {
    Enter(WorldServerConfig{});
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    // id, item, bid, time left, buyout, high bidder: the lantern needs level
    // 10, the knife 5, the slate none (it counts as 1); quality is 2 for all
    // but the slate's 4.
    ItemStats_C slate{};
    slate.m_name[0] = DBCacheDupString("plain slate");
    slate.m_quality = 4;
    slate.m_requiredLevel = 0;
    g_itemDBCache.AddItem(std::move(slate), int32_t(kSlate));
    const std::vector<Bytes> rows = {
        Auction(1, kLantern, kAnsel, 10, 5, 900, 5000, kAnsel, 300),
        Auction(2, kKnife, kAnsel, 10, 5, 0, 9000, 0, 0),
        Auction(3, kSlate, kAnsel, 10, 5, 100, 1000, kHero, 700),
        Auction(4, kKnife, kAnsel, 10, 5, 400, 3000, kAnsel, 100),
        Auction(5, kLantern, kAnsel, 10, 5, 0, 7000, 0, 0),
        Auction(6, kSlate, kAnsel, 10, 5, 900, 2000, 0, 0),
    };
    const Bytes list = AuctionList(602, rows, 6);
    CDataStore msg(list.data() + 2, uint32_t(list.size() - 2));
    CGAuctionHouse::OnAuctionList(nullptr, 602, 0, &msg);
    auto order = [] {
        std::string s;
        for (uint32_t i = 0; i < CGAuctionHouse::NumEntries(CGAuctionHouse::LIST_BROWSE); ++i) {
            s += std::to_string(CGAuctionHouse::Entry(CGAuctionHouse::LIST_BROWSE, i)->auctionId);
        }
        return s;
    };
    // The initial criteria: level, quality, bid, duration, buyout, status, name.
    EXPECT_EQ(order(), "632451");
    const struct {
        const char* sort;
        const char* first;
        const char* reversed;
    } cases[] = {
        {"level", "512463", "632451"},     // already first: reversed, then back
        {"quality", "632451", "245163"},   // quality 4 first, then by level
        {"bid", "256413", "314256"},       // no bid first (ties: quality reversed, level)
        {"duration", "364152", "251463"},  // earliest end first
        {"buyout", "164325", "253416"},    // highest first (ties: later end first)
        {"status", "341256", "256413"},    // the player's bid, another's, none
        {"name", "516324", "246351"},      // names without regard to case
    };
    for (const auto& c : cases) {
        Run((std::string("SortAuctionItems('list', '") + c.sort + "')").c_str());
        EXPECT_EQ(order(), c.first) << c.sort;
        EXPECT_EQ(CGAuctionHouse::Criteria(CGAuctionHouse::LIST_BROWSE)[0].type, &c - cases) << c.sort;
        Run((std::string("SortAuctionItems('list', '") + c.sort + "')").c_str());
        EXPECT_EQ(order(), c.reversed) << c.sort << " reversed";
    }
    Run("Log(IsAuctionSortReversed('list', 'name'), IsAuctionSortReversed('list', 'status'),"
        "IsAuctionSortReversed('list', 'level'), Count(IsAuctionSortReversed('list', 'sideways')))");
    // "name" answers nothing; "status" was reversed, "level" is not.
    EXPECT_EQ(Take().back(), "1 0");
}

// The pet's attack order needs a target the player can attack: without a
// target, and with the player himself as the target, it is refused with
// its error and nothing goes to the server.
TEST_F(ServiceRoad, ThePetAttacksOnlyATargetThePlayerCanAttack) {
    WorldServerConfig wc;
    Bytes petSpells = Le({{kPet, 8}, {60000, 4}, {0x101, 4}});
    for (uint32_t action : {0x07000002u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) {
        Append(petSpells, Le({{action, 4}}));
    }
    Append(petSpells, Le({{0, 1}, {0, 1}}));
    wc.replies[631] = {ServerMsg(375, petSpells)};
    Enter(std::move(wc));
    ASSERT_TRUE(Until("PET_BAR_UPDATE"));
    Take();
    // The interface's target is this road's double.
    s_target = 0;
    Run("PetAttack()");
    s_target = kHero;
    Run("PetAttack() CastPetAction(1)");
    s_target = 0;
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 148", "error 149", "error 149"}));
    // A request the server answers tells that the ones before it arrived.
    Send(624, kStableMaster);
    ASSERT_TRUE(UntilThat("the stable slot price", [&] { return !Sent({624}).empty(); }));
    EXPECT_TRUE(Sent({371}).empty());
}

TEST_F(ServiceRoad, TalentsPetBarAndStableFromTheServersMessages) {
    WorldServerConfig wc;
    // The pet's bar: a spell with autocast allowed, a spell, the attack
    // order, the follow order and the defensive mode; mode and order words.
    Bytes petSpells = Le({{kPet, 8}, {60000, 4}, {0x101, 4}});
    for (uint32_t action : {0x81000326u, 0x01000327u, 0x07000002u, 0x07000001u, 0x06000001u, 0u, 0u, 0u, 0u, 0u}) {
        Append(petSpells, Le({{action, 4}}));
    }
    Append(petSpells, Le({{0, 1}, {0, 1}}));
    wc.replies[631] = {ServerMsg(375, petSpells)};
    // The stable: the active pet listed last, after two stabled pets.
    auto stable = [](uint8_t slots) {
        Bytes stable = Le({{kStableMaster, 8}, {3, 1}, {slots, 1}});
        for (auto [number, creature, level, name, flags] :
             {std::tuple{7u, 100u, 10u, "Rex", 2u}, std::tuple{8u, 101u, 12u, "Tib", 2u},
              std::tuple{9u, 102u, 14u, "Nim", 0u}}) {
            Append(stable, Le({{number, 4}, {creature, 4}, {level, 4}}));
            AppendText(stable, name);
            Append(stable, Le({{1, 4}, {flags, 1}}));
        }
        return ServerMsg(621, stable);
    };
    wc.replies[624] = {ServerMsg(625, Bytes{10})};
    // Asked for by the test: the pet out gets its pet number and its
    // creature, and loses the number again.
    objwrite::UpdateWriter numbered;
    numbered.Values(3, kPet, {{"UNIT_FIELD_PETNUMBER", 5, 0}, {"OBJECT_FIELD_ENTRY", kPetCreature}});
    wc.replies[9100] = {ServerMsg(169, numbered.Update())};
    objwrite::UpdateWriter unnumbered;
    unnumbered.Values(3, kPet, {{"UNIT_FIELD_PETNUMBER", 0, 0}});
    wc.replies[9101] = {ServerMsg(169, unnumbered.Update())};
    Enter(std::move(wc));
    // The list asked for again after the purchase shows the second slot.
    int lists = 0;
    m_world->State().extra = [&](int fd, const Bytes& p) {
        if (GetU32(p.data()) == 621) {
            m_world->Send(fd, stable(lists++ == 0 ? 1 : 2));
        }
        return true;
    };
    ASSERT_TRUE(Until("PET_BAR_UPDATE"));
    // The pet-spells message answers the entry's request.
    EXPECT_EQ(Sent({631}), (std::vector<Bytes>{Request(631)}));

    // Talents: the hero knows ranks 1 to 3 of the claws and the rake's ninth.
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_TRUE(hero != nullptr);
    UNITSPELLIMPORTS spells = UnitSpellImports();
    spells.knownSpellBits = [](uint32_t* bits) -> const uint8_t* {
        static uint8_t known[128] = {};
        for (int32_t spell : {801, 802, 803, 809}) {
            known[spell >> 3] |= uint8_t(1u << (spell & 7));
        }
        *bits = 8 * sizeof known;
        return known;
    };
    UnitSpellSetImports(&spells);
    // The player's spell messages refresh the points (through the interface's refresh).
    CGTalentInfo::UpdateSpentPoints();
    Run("Log(GetNumTalentTabs(), GetTalentTabInfo(1)) Log(GetNumTalents(1), GetTalentInfo(1, 1))"
        "Log(GetTalentInfo(1, 2)) Log(GetTalentPrereqs(1, 2)) Log(GetTalentTabInfo(2)) Log(GetTalentInfo(1, 3))"
        "LearnTalent(1, 1) LearnTalent(1, 2) LearnTalent(1, 3) LearnTalent(1, 4)");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "PET_BAR_UPDATE", "PET_UI_CLOSE", "1 Ferocity Icons\\Tab 12 Tabs\\Ferocity",
                          "3 Keen Claws Icons\\Claw 1 3 3 5", "Bite Icons\\Claw 2 1 0 1 1", "1 3 1 3 2", "0",
                          "Rake Icons\\Claw 3 2 9 9"}));
    EXPECT_EQ(WaitSent({591}, 2),
              (std::vector<Bytes>{Request(591, Le({{501, 4}, {3, 4}})), Request(591, Le({{502, 4}, {0, 4}}))}));

    // The pet bar: the server's slots, a local order, and a drag that swaps.
    Run("Log(PetHasActionBar(), GetPetActionInfo(3)) Log(GetPetActionInfo(4)) Log(GetPetActionInfo(5))"
        "Log(GetPetActionInfo(1)) Log(GetPetActionInfo(11)) Log(PetCanBeRenamed(), PetCanBeAbandoned())"
        "PetWait() Log(GetPetActionInfo(4)) TogglePetAutocast(2) TogglePetAutocast(1) Log(GetPetActionInfo(1))"
        "PetRename('') PetRename('Fang') PetAbandon() PetDismiss()");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "1 PET_ACTION_ATTACK PET_ATTACK_TEXTURE 1", "PET_ACTION_FOLLOW PET_FOLLOW_TEXTURE 1 1",
                          "PET_MODE_DEFENSIVE PET_DEFENSIVE_TEXTURE 1 1", "Bite Rank Icons\\Claw 1", "", "1 1",
                          "PET_BAR_UPDATE", "PET_ACTION_FOLLOW PET_FOLLOW_TEXTURE 1", "PET_BAR_UPDATE",
                          "Bite Rank Icons\\Claw 1 1", "error 236", "PET_DISMISS_START 10000"}));
    CGPetInfo::SetAction(4, 0x81000326u, 1);  // the autocast spell dragged from slot 1 to slot 5
    EXPECT_EQ(CGPetInfo::Action(0), 0x06000001u);
    EXPECT_EQ(CGPetInfo::Action(4), 0x81000326u);
    // A pet spell dropped on an empty slot comes with autocast on.
    CGGameUI::OnClientControlChanged(1);  // a pet's spell needs control
    CursorSetSpell(805, 1);
    Run("PickupPetAction(6)");
    EXPECT_EQ(CGPetInfo::Action(5), 0x41000325u);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    const std::set<uint32_t> petIds = {370, 371, 372, 373};
    ASSERT_GE(WaitSent(petIds, 7).size(), 7u);
    Bytes rename = Le({{kPet, 8}});
    AppendText(rename, "Fang");
    EXPECT_EQ(Sent(petIds), (std::vector<Bytes>{
                                Request(371, Le({{kPet, 8}, {0x07000000u, 4}, {0, 8}})),
                                Request(370, Le({{kPet, 8}, {0, 4}, {0xC1000326u, 4}})), Request(373, rename),
                                Request(372, Le({{kPet, 8}})), Request(371, Le({{kPet, 8}, {0x07000003u, 4}, {0, 8}})),
                                Request(370, Le({{kPet, 8}, {0, 4}, {0x06000001u, 4}, {4, 4}, {0x81000326u, 4}})),
                                Request(370, Le({{kPet, 8}, {5, 4}, {0x41000325u, 4}}))}));
    // A spell from no slot of the bar takes no mode's and no order's slot
    // (the first holds the mode the drag moved there, the third an order).
    for (uint32_t slot : {0u, 2u}) {
        const uint32_t held = CGPetInfo::Action(slot);
        ASSERT_TRUE((held >> 24 & 0x3F) == 6 || (held >> 24 & 0x3F) == 7) << std::hex << held;
        CGPetInfo::SetAction(slot, 0x010003E7u, 1);
        EXPECT_EQ(CGPetInfo::Action(slot), held) << slot;
    }
    // A mode chosen is the current one at once; a passive spell takes no
    // slot; a spell dropped on the bar where another slot holds it moves
    // there with that slot's autocast bits; a new name is cut to 47
    // characters.
    EXPECT_EQ(Take(), (std::vector<std::string>{"PET_BAR_UPDATE", "PET_BAR_SHOWGRID", "PET_BAR_HIDEGRID",
                                                "PET_BAR_UPDATE"}));
    Run("PetPassiveMode() Log(GetPetActionInfo(1))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"PET_BAR_UPDATE", "PET_MODE_DEFENSIVE PET_DEFENSIVE_TEXTURE 1"}));
    CGPetInfo::SetAction(6, 0x01000000u | 808, 1);
    EXPECT_EQ(CGPetInfo::Action(6), 0u);
    // A spell the tables lack shows no name or icon, but its autocast bits.
    CGPetInfo::SetAction(9, 0xC10003E7u, 0);
    Run("Log(Count(GetPetActionInfo(10)), GetPetActionInfo(10))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"7 1 1"}));
    CursorSetSpell(806, 1);
    Run("PickupPetAction(8) PetRename(string.rep('a', 60))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"PET_BAR_SHOWGRID", "PET_BAR_HIDEGRID", "PET_BAR_UPDATE"}));
    EXPECT_EQ(CGPetInfo::Action(4), 0u);
    EXPECT_EQ(CGPetInfo::Action(7), 0x81000326u);
    Bytes longName = Le({{kPet, 8}});
    AppendText(longName, std::string(47, 'a').c_str());
    ASSERT_GE(WaitSent(petIds, 10).size(), 10u);
    const std::vector<Bytes> petSent = Sent(petIds);
    EXPECT_EQ(std::vector<Bytes>(petSent.begin() + 7, petSent.end()),
              (std::vector<Bytes>{Request(371, Le({{kPet, 8}, {0x06000000u, 4}, {0, 8}})),
                                  Request(370, Le({{kPet, 8}, {4, 4}, {0, 4}, {7, 4}, {0x81000326u, 4}})),
                                  Request(373, longName)}));
    // The pet out goes on the cursor once it can gain experience and its
    // creature names a family with a record; before that, asking for it
    // only empties the cursor.
    CursorSetStablePet(0, "Icons\\Hound");
    Run("PickupStablePet(0)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CreatureStats_C petCreature{};
    petCreature.m_family = 31;
    g_creatureDBCache.AddItem(std::move(petCreature), int32_t(kPetCreature));
    CreatureFamilyRec petFamily{};
    petFamily.m_ID = 31;
    petFamily.m_IconFile = "Icons\\Hound";
    ASSERT_TRUE(DBCReloadTable(g_creatureFamilyDB, {petFamily}));
    Send(9100, 0);
    ASSERT_TRUE(Pump([] { return static_cast<CGUnit_C*>(OBJECT_PTR(kPet))->CanGainXP(); }));

    // The stable: the active pet kept apart, a bought slot counted at once.
    // The listed creatures' records: Tib's and Nim's name a family, Rex's a
    // family the table lacks.
    for (auto [creature, family] : {std::pair{100, 99}, std::pair{101, 31}, std::pair{102, 31}}) {
        CreatureStats_C record{};
        record.m_family = family;
        record.m_displayId = creature + 700;
        g_creatureDBCache.AddItem(std::move(record), creature);
    }
    CreatureFamilyRec hound{};
    hound.m_ID = 31;
    hound.m_IconFile = "Icons\\Hound";
    hound.m_PetFoodMask = 0x5;  // food kinds 1 and 3
    ASSERT_TRUE(DBCReloadTable(g_creatureFamilyDB, {hound}));
    ItemPetFoodRec meat{}, fish{}, bread{};
    meat.m_ID = 1;
    meat.m_Name.m_text[0] = "Meat";
    fish.m_ID = 2;
    fish.m_Name.m_text[0] = "Fish";
    bread.m_ID = 3;
    bread.m_Name.m_text[0] = "Bread";
    ASSERT_TRUE(DBCReloadTable(g_itemPetFoodDB, {meat, fish, bread}));
    Send(621, kStableMaster);
    ASSERT_TRUE(Until("PET_STABLE_SHOW"));
    Run("Log(GetNumStablePets(), GetNumStableSlots(), GetNextStableSlotCost()) ClickStablePet(2)"
        "Log(GetSelectedStablePet()) Log(GetStablePetFoodTypes(2)) BuyStableSlot()");
    ASSERT_TRUE(Until("PET_STABLE_SHOW", 2));
    Run("Log(GetNumStableSlots()) PickupStablePet(0) ClickStablePet(2) PickupStablePet(2) ClickStablePet(0)");
    // A pet without a family record empties the cursor and is not picked up.
    Run("PickupStablePet(2)");
    EXPECT_EQ(CursorContents().type, UICURSOR_STABLEPET);
    Run("PickupStablePet(1)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    Run("ClosePetStables()");
    EXPECT_EQ(CGStableInfo::CurrentPet().petNumber, 9u);
    // A fresh list re-opens the window: the old one closes first.
    EXPECT_EQ(Take(), (std::vector<std::string>{"PET_STABLE_SHOW", "2 1 900", "2", "Meat Bread",
                                                "PET_STABLE_CLOSED", "PET_STABLE_SHOW", "2", "PET_STABLE_CLOSED"}));
    const std::set<uint32_t> stableIds = {621, 622, 623, 624, 627};
    ASSERT_GE(WaitSent(stableIds, 5).size(), 5u);
    EXPECT_EQ(
        Sent(stableIds),
        (std::vector<Bytes>{Request(621, Le({{kStableMaster, 8}})), Request(624, Le({{kStableMaster, 8}})),
                            Request(621, Le({{kStableMaster, 8}})), Request(627, Le({{kStableMaster, 8}, {8, 4}})),
                            Request(627, Le({{kStableMaster, 8}, {8, 4}}))}));

    Send(9101, 0);
    ASSERT_TRUE(Pump([] { return !static_cast<CGUnit_C*>(OBJECT_PTR(kPet))->CanGainXP(); }));
    // The model frame shows the selected pet: a stabled pet's creature, the
    // active pet's listed creature while the pet out cannot gain
    // experience, and the pet out itself once it can.
    auto* frame = static_cast<CGCharacterModelBase*>(CGCharacterModelBase::Create(nullptr));
    frame->SetFrameName("StablePetModel", nullptr);
    auto shown = [frame] { return frame->GetCreature() != nullptr ? frame->GetCreature()->m_displayId : 0; };
    Run("SetPetStablePaperdoll('StablePetModel')");
    EXPECT_EQ(shown(), 0);  // the fresh list selected none
    Run("ClickStablePet(2) SetPetStablePaperdoll('StablePetModel')");
    EXPECT_EQ(shown(), 801);
    Run("ClickStablePet(0) SetPetStablePaperdoll('StablePetModel') SetPetStablePaperdoll('NoSuchModel')");
    EXPECT_EQ(shown(), 802);
    EXPECT_EQ(frame->GetUnit(), 0u);
    Send(9100, 0);
    ASSERT_TRUE(Pump([] { return static_cast<CGUnit_C*>(OBJECT_PTR(kPet))->CanGainXP(); }));
    Run("SetPetStablePaperdoll('StablePetModel') SetPetStablePaperdoll()");
    EXPECT_EQ(frame->GetUnit(), kPet);
    EXPECT_EQ(shown(), 0);
    const std::vector<std::string> errors = Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Usage: SetPetStablePaperdoll(\"modelFrame\")"), std::string::npos) << errors.back();
    delete frame;

    // Happiness: the level is the first of the three thresholds the pet's
    // happiness is below (3 past them all) and names that level's scale and
    // factor; level 0 has none. The pet's personality has no row: row 1's.
    PetPersonalityRec mood{};
    mood.m_ID = 1;
    mood.m_HappinessThreshold[0] = 100;
    mood.m_HappinessThreshold[1] = 200;
    mood.m_HappinessThreshold[2] = 300;
    mood.m_HappinessScale[0] = 0.5f;
    mood.m_HappinessScale[1] = 1.0f;
    mood.m_HappinessScale[2] = 1.25f;
    mood.m_HappinessFactor[0] = 0.25f;
    mood.m_HappinessFactor[2] = 0.75f;
    ASSERT_TRUE(DBCReloadTable(g_petPersonalityDB, {mood}));
    auto* pet = static_cast<CGUnit_C*>(OBJECT_PTR(kPet));
    for (auto [happiness, want] : {std::pair{99, "0 100 0"}, std::pair{100, "1 50 0.25"}, std::pair{299, "2 100 0"},
                                   std::pair{300, "3 125 0.75"}, std::pair{-2147483647 - 1, "0 100 0"}}) {
        pet->m_unit[UNIT_FIELD_POWER5] = uint32_t(happiness);
        Run("Log(GetPetHappiness())");
        EXPECT_EQ(Take(), (std::vector<std::string>{want})) << happiness;
    }
    g_petPersonalityDB.Free();
    g_creatureDBCache.Clear();
}

}  // namespace

namespace {

// Stabling needs the pet out and the window open; unstabling needs no pet
// out and an index that names a stabled pet.
TEST_F(ServiceRoad, StablingNeedsAPetOutAndUnstablingNone) {
    WorldServerConfig wc;
    Bytes list = Le({{kStableMaster, 8}, {2, 1}, {2, 1}});
    for (auto [number, name] : {std::pair{7u, "Rex"}, std::pair{8u, "Tib"}}) {
        Append(list, Le({{number, 4}, {100, 4}, {10, 4}}));
        AppendText(list, name);
        Append(list, Le({{1, 4}, {2, 1}}));
    }
    wc.replies[621] = {ServerMsg(621, list)};
    // Asked for by the test: the pet goes.
    objwrite::UpdateWriter dismissed;
    dismissed.Values(4, kHero, {{"UNIT_FIELD_SUMMON", 0, 0}, {"UNIT_FIELD_SUMMON", 0, 1}});
    wc.replies[9100] = {ServerMsg(169, dismissed.Update())};
    // Asked for by the test once the window is closed: a slot bought, and
    // a refusal for want of money.
    wc.replies[9101] = {ServerMsg(625, Bytes{10}), ServerMsg(625, Bytes{1})};
    Enter(std::move(wc));
    Run("StablePet()");  // no window yet
    Send(621, kStableMaster);
    ASSERT_TRUE(Until("PET_STABLE_SHOW"));
    Run("StablePet() UnstablePet(1)");
    Send(9100, 0);
    CGUnit_C* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(UntilThat("the pet dismissed", [hero] { return hero->GetUnitGUID(UNIT_FIELD_SUMMON) == 0; }));
    Take();
    Run("StablePet() UnstablePet(3) UnstablePet(0) UnstablePet(0/0) UnstablePet(2) UnstablePet('Tib')");
    std::vector<std::string> errors;
    for (const std::string& line : Take()) {
        if (line.rfind("script error", 0) == 0) {
            errors.push_back(line);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{"script error Usage: UnstablePet(index)"});
    // The list asked for once more tells that the requests before it arrived.
    Send(621, kStableMaster);
    const std::set<uint32_t> ids = {621, 622, 623};
    ASSERT_GE(WaitSent(ids, 4).size(), 4u);
    EXPECT_EQ(Sent(ids), (std::vector<Bytes>{Request(621, Le({{kStableMaster, 8}})), Request(622, Le({{kStableMaster, 8}})),
                                             Request(623, Le({{kStableMaster, 8}, {8, 4}})),
                                             Request(621, Le({{kStableMaster, 8}}))}));
    // Both slots are bought: there is a price for a third, but no purchase.
    ASSERT_TRUE(Until("PET_STABLE_SHOW"));
    Take();
    Run("Log(GetNumStableSlots(), GetNextStableSlotCost()) BuyStableSlot() ClosePetStables()");
    // A slot bought counts at once; with the window closed nothing is asked
    // for again.
    Send(9101, 0);
    ASSERT_TRUE(Until("error 31"));
    Run("Log(GetNumStableSlots())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"2 1300", "PET_STABLE_CLOSED", "error 31", "3"}));
    EXPECT_EQ(Sent({621, 622, 623, 624}).size(), 4u);
}

// Counts the server sends are held to the message and to the panels' room.
TEST_F(ServiceRoad, ServerCountsAreBoundedByTheirMessages) {
    Enter(WorldServerConfig{});
    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    auto deliver = [](int (*handler)(void*, uint32_t, uint32_t, CDataStore*), const Bytes& frame) {
        CDataStore msg(frame.data() + 2, uint32_t(frame.size() - 2));
        handler(nullptr, GetU16(frame.data()), 0, &msg);
    };
    // 52 auctions: the first 50 are kept and the total after them is read.
    std::vector<Bytes> many;
    for (uint32_t i = 1; i <= 52; ++i) {
        many.push_back(Auction(i, kKnife, kAnsel, 10, 5, 0, 60000 + i, 0, 0));
    }
    deliver(CGAuctionHouse::OnAuctionList, AuctionList(602, many, 80));
    Run("Log(GetNumAuctionItems('list'))");
    // A count the message cannot hold leaves the list as it was.
    Bytes lying = Le({{40, 4}});
    Append(lying, Auction(99, kKnife, kAnsel, 10, 5, 0, 1000, 0, 0));
    deliver(CGAuctionHouse::OnAuctionList, ServerMsg(602, lying));
    Run("Log(GetNumAuctionItems('list'))");
    // Five mails announced, two in the message: two lines.
    CGMailInfo::SetObject(kMailbox);
    Bytes mails = Le({{5, 1}});
    Append(mails, MailRecord(1, 3, 0, "one", 0, 0, 0, 0, 0, 1.0f));
    Append(mails, MailRecord(2, 3, 0, "two", 0, 0, 0, 0, 0, 1.0f));
    deliver(CGMailInfo::OnMailListResult, ServerMsg(569, mails));
    Run("Log(GetInboxNumItems())");
    // Five stabled pets and the active one: three are kept.
    Bytes pets = Le({{kStableMaster, 8}, {6, 1}, {2, 1}});
    for (uint32_t i = 1; i <= 6; ++i) {
        Append(pets, Le({{i, 4}, {100 + i, 4}, {i, 4}}));
        AppendText(pets, "A name well past the forty-seven characters a pet name keeps");
        Append(pets, Le({{1, 4}, {i == 4 ? 0u : 2u, 1}}));
    }
    deliver(CGStableInfo::OnStableList, ServerMsg(621, pets));
    EXPECT_EQ(CGStableInfo::NumPets(), 3u);
    EXPECT_EQ(CGStableInfo::CurrentPet().petNumber, 4u);
    EXPECT_EQ(std::string(CGStableInfo::Pet(2)->name), "A name well past the forty-seven characters a p");
    std::vector<std::string> counts;
    for (const std::string& line : Take()) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            counts.push_back(line);
        }
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"50 80", "50 80", "2"}));
}

// The deposit in 64 bits: a dear stack at a high rate does not wrap.
TEST(AuctionDeposit, RateOfTheValueForEveryTwoHours) {
    const struct {
        uint32_t rate, value, runTime, deposit;
    } cases[] = {
        {5, 5000, 480, 1000},
        {5, 5000, 1440, 3000},
        {5, 5000, 120, 250},
        {5, 5000, 60, 0},
        {5, 5000, 481, 0},
        {0, 5000, 480, 0},
        {100, 4000000000u, 120, 4000000000u},
        {100, 4000000000u, 1440, 0xFFFFFFFFu},
        {15, 3000000000u, 480, 1800000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalculateAuctionDeposit(c.rate, c.value, c.runTime), c.deposit)
            << c.rate << " " << c.value << " " << c.runTime;
    }
}

}  // namespace

namespace {

uint32_t s_now = 0;

// The minute between inbox requests, the five seconds between queries and
// the ten seconds an ended auction stays, on a clock that wraps meanwhile.
TEST_F(ServiceRoad, TheInboxQueriesAndEndedAuctionsKeepTheirTimesAcrossTheClocksWrap) {
    Enter(WorldServerConfig{});
    s_now = 0xFFFFFFFFu - 3000;
    EventSetClock([] { return s_now; });
    auto deliver = [](int (*handler)(void*, uint32_t, uint32_t, CDataStore*), const Bytes& frame) {
        CDataStore msg(frame.data() + 2, uint32_t(frame.size() - 2));
        handler(nullptr, GetU16(frame.data()), 0, &msg);
    };
    CGMailInfo::SetObject(kMailbox);
    // Each request is answered at once; only the minute holds the next.
    auto check = [&] {
        Run("CheckInbox()");
        if (CGMailInfo::CommandPending()) {
            deliver(CGMailInfo::OnMailListResult, ServerMsg(569, Le({{0, 1}})));
        }
    };
    check();
    check();  // before the wrap, its time after it
    s_now += 59999;
    check();
    s_now += 1;
    check();

    CGAuctionHouse::SetAuctioneer(kAuctioneer, 1);
    deliver(CGAuctionHouse::OnAuctionList, AuctionList(602, {Auction(5, kKnife, kAnsel, 10, 5, 0, 1000, 0, 0)}, 1));
    Run("QueryAuctionItems('a') Log(CanSendAuctionQuery()) QueryAuctionItems('b')");
    s_now += 4999;
    Run("Log(CanSendAuctionQuery())");
    s_now += 1;
    Run("Log(CanSendAuctionQuery()) QueryAuctionItems('c')");
    // Ended 10 seconds ago: it stays; a moment later it goes.
    s_now += 11000 - 5000;
    Run("Log(GetAuctionItemTimeLeft('list', 1), GetNumAuctionItems('list'))");
    s_now += 1;
    Run("Log(GetAuctionItemTimeLeft('list', 1), GetNumAuctionItems('list'))");
    EventSetClock(nullptr);
    std::vector<std::string> lines;
    for (const std::string& line : Take()) {
        if (line.empty() || std::isdigit(static_cast<unsigned char>(line[0]))) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"", "", "1", "1 1 1", "1 0 1"}));
    // The last query goes out after the inbox requests: all are in by then.
    ASSERT_EQ(WaitSent({598}, 2).size(), 2u);
    EXPECT_EQ(Sent({568}).size(), 2u);
}

// Leaving the world closes the windows in the interface's order: the
// trainer, the pet bar, the battle master's list (closed or not), then the
// stable.
TEST_F(ServiceRoad, LeavingTheWorldClosesTheWindowsInTheInterfacesOrder) {
    Enter(WorldServerConfig());
    CGClassTrainer::SetTrainer(kHero, 0);  // the player's own: no interaction target
    Bytes pets = Le({{kStableMaster, 8}, {1, 1}, {1, 1}, {7, 4}, {100, 4}, {10, 4}});
    AppendText(pets, "Rex");
    Append(pets, Le({{1, 4}, {2, 1}}));
    const Bytes list = ServerMsg(621, pets);
    CDataStore msg(list.data() + 2, uint32_t(list.size() - 2));
    CGStableInfo::OnStableList(nullptr, 621, 0, &msg);
    EXPECT_EQ(Take(), std::vector<std::string>{"PET_STABLE_SHOW"});
    LeaveWorld();
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRAINER_CLOSED", "PET_BAR_UPDATE", "BATTLEFIELDS_CLOSED",
                                                "PET_STABLE_CLOSED"}));
}

TEST_F(ServiceRoad, ANewPetAsksAnOpenPetTrainerAgain) {
    Enter(WorldServerConfig());
    // A class trainer's window stays as it is when the pet changes.
    CGClassTrainer::SetTrainer(kStableMaster, 0);
    CGPetInfo::SetPet(kPet, 0);
    // A pet trainer's window asks for its list again, once per change.
    CGClassTrainer::SetTrainer(kStableMaster, 3);
    CGPetInfo::SetPet(0, 0);
    ASSERT_EQ(WaitSent({430}, 1).size(), 1u);
    CGClassTrainer::SetTrainer(kStableMaster, 3);
    CGPetInfo::SetPet(0, 0);
    CGPetInfo::SetPet(kPet, 0);
    ASSERT_EQ(WaitSent({430}, 2).size(), 2u);
    EXPECT_EQ(Sent({430}), (std::vector<Bytes>{Request(430, Le({{kStableMaster, 8}})),
                                               Request(430, Le({{kStableMaster, 8}}))}));
}

}  // namespace
