// Vendor and loot answers as a server sends them: the vendor list and loot
// slots the player keeps, what the merchant and loot panels are told, and
// the bounds on every count and slot the server names.

#include "PlayerMsgFixture.h"

using namespace playermsg;

namespace {

constexpr uint64_t kVendor = 0xF130000000000601ull;
constexpr uint64_t kOtherVendor = 0xF130000000000602ull;
constexpr uint64_t kBoar = 0xF130000000000701ull;
// The sell test expects this guid in decimal: 0x4000000000000801 is 4611686018427387904 + 2049 =
// 4611686018427389953. Merchant and loot lines print their guids in hexadecimal instead.
constexpr uint64_t kItem = 0x4000000000000801ull;
constexpr uint64_t kStranger = 0x0000000000000777ull;

// One vendor entry is seven 4-byte fields, 28 bytes. The display id is the item id plus 100, so a
// handler that swapped the two would be caught.
Msg& VendorEntry(Msg& m, uint32_t slot, uint32_t item, int32_t available, int32_t price) {
    return m.U32(slot).U32(item).U32(item + 100).I32(available).I32(price).I32(0).I32(1);
}

// count is what the header announces and written is how many entries really follow, so a test can
// send a list shorter than it claims. Slots start at 1 because slot 0 marks an unused entry in the
// buffer. With i = 1 the entry is slot 2, item 9001, display 9101, price 20.
Msg VendorList(uint64_t vendor, uint32_t count, uint32_t written) {
    Msg m;
    m.U64(vendor).U8(uint8_t(count));
    for (uint32_t i = 0; i < written; ++i) {
        VendorEntry(m, i + 1, 9000 + i, 5, 10 * int32_t(i + 1));
    }
    return m;
}

// One loot entry takes 21 bytes: the slot byte and five 4-byte fields. Quantity 2 and seed -3 are
// fixed, and the negative seed shows that it is kept as a signed value.
Msg& LootEntry(Msg& m, uint8_t slot, uint32_t item) {
    return m.U8(slot).U32(item).U32(2).U32(item + 100).I32(-3).U32(0);
}

class PlayerLoot : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        m_ui->texts["GOLD"] = "Gold";
        m_ui->texts["SILVER"] = "Silver";
        m_ui->texts["COPPER"] = "Copper";
        m_ui->texts["LOOT_MONEY_SPLIT"] = "You loot %s";
        m_ui->texts["SPLIT_MONEY_SPLIT"] = "%s shares %s, you get %s";
        m_ui->texts["SPLIT_MONEY_SPLIT_SELF"] = "You share %s";
    }
};

TEST_F(PlayerLoot, VendorListFillsTheBufferAndOpensTheMerchant) {
    Deliver(OnVendorEvent, 413, VendorList(kVendor, 2, 2));
    EXPECT_EQ(Take(), std::vector<std::string>{"merchant f130000000000601 2"});
    EXPECT_EQ(PlayerLastVendorListReceived(), kVendor);
    const VendorItem* items = PlayerVendorItems();
    EXPECT_EQ(items[1].slot, 2u);
    EXPECT_EQ(items[1].itemId, 9001u);
    EXPECT_EQ(items[1].displayId, 9101u);
    EXPECT_EQ(items[1].price, 20);
    EXPECT_EQ(items[2].slot, 0u);

    // Empty lists: reason 0 opens an empty merchant, the others only talk.
    struct Empty {
        uint8_t reason;
        std::vector<std::string> console, ui;
    };
    const Empty empties[] = {
        {0, {"Vendor has no inventory"}, {"merchant f130000000000601 0"}},
        {1, {"I don't think he likes you very much"}, {}},
        {4, {"You can't shop while dead."}, {}},
        {9, {}, {}},
    };
    for (const Empty& e : empties) {
        SCOPED_TRACE(int(e.reason));
        // When the count is 0 one more byte follows, the reason. Nothing may remain even for
        // reason 9, which shows nothing.
        Delivery d = Deliver(OnVendorEvent, 413, Msg().U64(kVendor).U8(0).U8(e.reason));
        EXPECT_EQ(d.remaining, 0u);
        EXPECT_EQ(TakeConsole(), e.console);
        EXPECT_EQ(Take(), e.ui);
        EXPECT_EQ(PlayerVendorItems()[0].slot, 0u);
    }
}

TEST_F(PlayerLoot, VendorCountsBeyondTheBufferAreBounded) {
    // 255 entries: the first 128 are kept, the rest read past.
    Delivery d = Deliver(OnVendorEvent, 413, VendorList(kVendor, 255, 255));
    EXPECT_EQ(d.remaining, 0u);
    EXPECT_FALSE(d.overrun);
    EXPECT_EQ(Take(), std::vector<std::string>{"merchant f130000000000601 128"});
    EXPECT_EQ(PlayerVendorItems()[127].itemId, 9127u);
    // A count the body does not hold leaves no half-read entries.
    Deliver(OnVendorEvent, 413, VendorList(kVendor, 3, 2));
    EXPECT_TRUE(Take().empty());
    // The 128 entries of the delivery before are still in the buffer when this body arrives. Zero
    // slots throughout therefore mean that the old list is gone too, along with the two entries
    // that were complete.
    for (uint32_t i = 0; i < MAX_VENDOR_ITEMS; ++i) {
        EXPECT_EQ(PlayerVendorItems()[i].slot, 0u) << i;
    }
}

TEST_F(PlayerLoot, QuantityAndBuyFailuresTouchOnlyTheCurrentList) {
    Deliver(OnVendorEvent, 413, VendorList(kVendor, 2, 2));
    Take();
    Deliver(OnVendorEvent, 418, Msg().U64(kVendor).U32(2).I32(1));
    EXPECT_EQ(PlayerVendorItems()[1].available, 1);
    // The merchant panel is told about the other vendor's slot 2, but the buffer holds kVendor's
    // list, so its entry stays at 1. Slot numbers repeat from vendor to vendor, so the guid has to
    // decide.
    Deliver(OnVendorEvent, 418, Msg().U64(kOtherVendor).U32(2).I32(9));
    EXPECT_EQ(PlayerVendorItems()[1].available, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"quantity f130000000000601 2 1", "quantity f130000000000602 2 9"}));

    struct Failure {
        uint64_t vendor;
        uint8_t reason;
        std::vector<std::string> ui;
    };
    // Reason 1 sets the slot's stock to 0 and says so before the error, but only when the failure
    // names the vendor whose list is held. Reason 7 shows the same error 29 without touching the
    // stock. Reason 6 is silent, and 0 and 200 both fall back to error 17.
    const Failure failures[] = {
        {kOtherVendor, 1, {"error 29"}}, {kVendor, 1, {"quantity f130000000000601 1 0", "error 29"}},
        {kVendor, 7, {"error 29"}},      {kVendor, 2, {"error 31"}},
        {kVendor, 4, {"error 28"}},      {kVendor, 5, {"error 30"}},
        {kVendor, 8, {"error 12"}},      {kVendor, 6, {}},
        {kVendor, 0, {"error 17"}},      {kVendor, 200, {"error 17"}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(int(f.reason));
        EXPECT_EQ(Deliver(OnVendorEvent, 419, Msg().U64(f.vendor).U32(1).U8(f.reason)).remaining, 0u);
        EXPECT_EQ(Take(), f.ui);
    }
    EXPECT_EQ(PlayerVendorItems()[0].available, 0);
    EXPECT_EQ(PlayerVendorItems()[1].available, 1);
}

TEST_F(PlayerLoot, SellAnswersShowTheirErrorAndUnlockTheItem) {
    struct Sell {
        uint8_t result;
        std::vector<std::string> ui;
    };
    // Result 0 gives neither an error nor an unlock. The other results here all unlock the item,
    // after the error where there is one; result 5 has none.
    const Sell sells[] = {
        {0, {}},
        {1, {"error 17", "unlock 4611686018427389953"}},
        {2, {"error 27", "unlock 4611686018427389953"}},
        {3, {"error 28", "unlock 4611686018427389953"}},
        {4, {"error 21", "unlock 4611686018427389953"}},
        {5, {"unlock 4611686018427389953"}},
        {6, {"error 7", "unlock 4611686018427389953"}},
    };
    for (const Sell& s : sells) {
        SCOPED_TRACE(int(s.result));
        Deliver(OnVendorEvent, 415, Msg().U64(kVendor).U64(kItem).U8(s.result));
        EXPECT_EQ(Take(), s.ui);
    }
}

TEST_F(PlayerLoot, LootAnswersAreTakenOnlyForWhatWasAsked) {
    MakeUnit(kBoar);
    CGPlayer_C* hero = Player();

    // Asked, two items in slots 0 and 5.
    hero->m_lootSource = kBoar;
    Msg answer;
    answer.U64(kBoar).U8(1).U32(250).U8(2);
    LootEntry(answer, 0, 7001);
    LootEntry(answer, 5, 7002);
    EXPECT_EQ(Deliver(OnLootEvent, 350, answer).remaining, 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{"openLoot f130000000000701 250 1"});
    EXPECT_EQ(hero->m_unitBeingLooted, kBoar);
    EXPECT_EQ(CGPlayer_C::GetLootItem(5), 7002u);
    EXPECT_EQ(CGPlayer_C::GetLootItemDisplayID(5), 7102u);
    EXPECT_EQ(CGPlayer_C::GetLootItemQuantity(0), 2u);
    EXPECT_EQ(CGPlayer_C::GetLootItemSeed(0), -3);
    EXPECT_EQ(CGPlayer_C::GetLootItem(1), 0u);
    // The table has slots 0 to 15. Asking for 16 gives 0, the same as an empty slot, instead of
    // reading past the end.
    EXPECT_EQ(CGPlayer_C::GetLootItem(16), 0u);

    // Slot removals: a named slot clears; slot 16 and above are refused.
    Deliver(OnLootEvent, 352, Msg().U8(5));
    Deliver(OnLootEvent, 352, Msg().U8(16));
    Deliver(OnLootEvent, 352, Msg().U8(255));
    EXPECT_EQ(Take(), std::vector<std::string>{"clearLootSlot 5"});
    EXPECT_EQ(CGPlayer_C::GetLootItem(5), 0u);

    // Released: only for the object shown and with the flag set.
    Deliver(OnLootEvent, 351, Msg().U64(kStranger).U8(1));
    Deliver(OnLootEvent, 351, Msg().U64(kBoar).U8(0));
    EXPECT_EQ(hero->m_unitBeingLooted, kBoar);
    Deliver(OnLootEvent, 351, Msg().U64(kBoar).U8(1));
    EXPECT_EQ(hero->m_unitBeingLooted, 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{"closeLoot 0 0"});

    // Asked for another object: type 1 is refused (and the rest left unread).
    hero->m_lootSource = kStranger;
    Delivery d = Deliver(OnLootEvent, 350, Msg().U64(kBoar).U8(1).U32(5).U8(0));
    // The body is 8 + 1 + 4 + 1 = 14 bytes. Only the guid and the type are read before the
    // refusal, so the money and the count, 5 bytes, are left. The pending request ends as well,
    // although the answer was for another object.
    EXPECT_EQ(d.remaining, 5u);
    EXPECT_EQ(hero->m_lootSource, 0u);
    EXPECT_TRUE(Take().empty());
    // Not asked: types 2 to 4 with nothing pending are shown, type 5 is not.
    for (uint8_t type : {2, 3, 4, 5}) {
        hero->m_lootSource = 0;
        Deliver(OnLootEvent, 350, Msg().U64(kBoar).U8(type).U32(5).U8(0));
        EXPECT_EQ(Take(), type <= 4 ? std::vector<std::string>{"openLoot f130000000000701 5 " + std::to_string(type)}
                                    : std::vector<std::string>{})
            << int(type);
    }

    // An object that is gone.
    hero->m_unitBeingLooted = 0;
    hero->m_lootSource = kStranger;
    Deliver(OnLootEvent, 350, Msg().U64(kStranger).U8(1).U32(5).U8(0));
    EXPECT_EQ(Take(), std::vector<std::string>{"error 121"});
    EXPECT_EQ(hero->m_unitBeingLooted, 0u);
}

TEST_F(PlayerLoot, LootFailuresShowTheirErrorAndEndTheRequest) {
    const std::pair<uint8_t, const char*> failures[] = {
        {4, "error 120"}, {5, "error 122"}, {6, "error 119"}, {7, "error 121"},
        {8, "error 123"}, {9, "error 124"}, {0, "error 121"},
    };
    for (const auto& [code, line] : failures) {
        SCOPED_TRACE(int(code));
        Player()->m_lootSource = kBoar;
        // This test makes no unit: a type 0 answer is judged by its code alone. Code 0 shows the
        // same error 121 as code 7.
        Deliver(OnLootEvent, 350, Msg().U64(kBoar).U8(0).U8(code));
        EXPECT_EQ(Take(), std::vector<std::string>{line});
        EXPECT_EQ(Player()->m_lootSource, 0u);
    }
}

TEST_F(PlayerLoot, LongLootAnswersKeepSixteenEntries) {
    MakeUnit(kBoar);
    Player()->m_lootSource = kBoar;
    Msg answer;
    answer.U64(kBoar).U8(1).U32(0).U8(20);
    for (uint8_t i = 0; i < 20; ++i) {
        LootEntry(answer, uint8_t(i == 3 ? 40 : i), 7100 + i);  // entry 3 names a slot past the table
    }
    Delivery d = Deliver(OnLootEvent, 350, answer);
    // Sixteen of the twenty entries are read; four of 21 bytes each are left. Entry 3 counts among
    // the sixteen although its slot 40 is refused, so the last one read is entry 15 with item
    // 7115.
    EXPECT_EQ(d.remaining, 4u * 21u);
    EXPECT_EQ(CGPlayer_C::GetLootItem(15), 7115u);
    EXPECT_EQ(CGPlayer_C::GetLootItem(3), 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{"openLoot f130000000000701 0 1"});
}

TEST_F(PlayerLoot, MoneyTextsNameTheCoins) {
    CacheName(kStranger, "Orlen");
    CacheName(kHero, "Tamsin");
    // 10000 copper make a gold and 100 make a silver, so 10203 splits into 1, 2 and 3. Parts that
    // are zero are left out, as in 20000, which reads 2 Gold, and a sum of 0 gives no line at all.
    Deliver(OnLootEvent, 353, Msg().U32(10203));
    Deliver(OnLootEvent, 353, Msg().U32(0));
    Deliver(OnLootEvent, 353, Msg().U32(7));
    Deliver(OnLootEvent, 463, Msg().U64(kStranger).U32(20000).U32(500));
    // The hero's own split takes the self template, which shows the first sum, 150, and not the
    // second.
    Deliver(OnLootEvent, 463, Msg().U64(kHero).U32(150).U32(50));
    Deliver(OnLootEvent, 463, Msg().U64(kStranger).U32(0).U32(50));
    Deliver(OnLootEvent, 463, Msg().U64(0x4444).U32(10).U32(5));  // name not cached
    Deliver(OnLootEvent, 355, Msg());
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "chat 9 You loot 1 Gold, 2 Silver, 3 Copper",
                          "chat 9 You loot 7 Copper",
                          "chat 9 Orlen shares 2 Gold, you get 5 Silver",
                          "chat 9 You share 1 Silver, 50 Copper",
                          "coinsCleared",
                      }));
    // A changed template cannot read past its values.
    m_ui->texts["LOOT_MONEY_SPLIT"] = "%s %s %d %n";
    Deliver(OnLootEvent, 353, Msg().U32(1));
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_EQ(Deliver(OnLootEvent, 354, Msg().U64(1).U8(2).U8(3).I32(4).Str("roll")).remaining, 0u);
}

TEST_F(PlayerLoot, ArrivingAtACorpseAsksForItsLoot) {
    MakeUnit(kBoar);
    CGUnit_C* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    boar->m_unit[UNIT_DYNAMIC_FLAGS] = 0x1;
    boar->m_animFlags |= 0x8;
    // An end time one millisecond in the past means that the death animation is already over when
    // the player arrives.
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    Player()->m_move.m_moveFlags = 0;
    PlayerClientInitialize();
    PlayerLootOnArrival(kBoar);
    EXPECT_EQ(Player()->m_lootSource, kBoar);
    EXPECT_EQ(Take(), std::vector<std::string>{"closeLoot 1 0"});
    // A mover in motion does not loot.
    Player()->m_lootSource = 0;
    Player()->m_move.m_moveFlags = 0x1;
    PlayerLootOnArrival(kBoar);
    EXPECT_EQ(Player()->m_lootSource, 0u);
    PlayerClientShutdown();
}

TEST_F(PlayerLoot, WithoutAnActivePlayerNothingIsTaken) {
    ClntObjMgr* empty = ClntObjMgrCreate(PLAYER_BOT, nullptr);
    // With this manager current there is no active player, and each handler must return 0 without
    // telling the interface anything.
    ClntObjMgrSetCurrent(empty);
    EXPECT_EQ(Deliver(OnVendorEvent, 413, VendorList(kVendor, 1, 1)).result, 0);
    EXPECT_EQ(Deliver(OnLootEvent, 353, Msg().U32(100)).result, 0);
    EXPECT_EQ(Deliver(OnNpcPetitionEvent, 451, Msg().I32(0)).result, 0);
    EXPECT_TRUE(Take().empty());
    // The fixture's manager must be current again before the empty one is destroyed, or the
    // current pointer would be left on a dead manager.
    ClntObjMgrSetCurrent(m_mgr);
    ClntObjMgrDestruct(empty);
}

}  // namespace
