// Items, containers and item use over the object manager, from update
// messages of our own writer and our own item records: binding, names,
// icons, timers across the clock's wrap, owners waiting for records, bag
// searches and counts, the inventory result errors, the slots an item fits,
// using items with the bind confirmation, and item times that come before
// their items.

#include "objects/ItemWorld.h"

using namespace itemtest;

namespace {

constexpr uint64_t kSword = 0x4000000000000101ull, kPouch = 0x4000000000000102ull, kGem = 0x4000000000000103ull,
                   kArrows = 0x4000000000000104ull, kBanked = 0x4000000000000105ull, kLoose = 0x4000000000000106ull,
                   kArrowsInPouch = 0x4000000000000107ull;
constexpr int32_t kSwordEntry = 7001, kPouchEntry = 7002, kGemEntry = 7003, kArrowEntry = 7004;

class Items : public ItemWorld {
protected:
    // The hero: a sword worn in the main hand, a pouch in bag slot 19
    // holding a gem and arrows, arrows in the backpack, a gem in the bank.
    void MakeHeroWithBags(std::vector<objwrite::Field> heroFields = {}) {
        Record({kSwordEntry, 2, 7, 13, "Glimmerfang"});
        Record({kPouchEntry, 1, 0, 18, "Reedwoven Pouch"}).m_containerSlots = 4;
        Record({kGemEntry, 7, 0, 0, "Mirefire Shard"}).m_stackable = 20;
        Record({kArrowEntry, 6, 2, 24, "Thornbarb Arrow"});
        objwrite::UpdateWriter w;
        WriteItem(w, kSword, kSwordEntry, kHero, kHero);
        WriteItem(w, kGem, kGemEntry, kHero, kPouch, {{"ITEM_FIELD_STACK_COUNT", 5}});
        WriteItem(w, kArrowsInPouch, kArrowEntry, kHero, kPouch, {{"ITEM_FIELD_STACK_COUNT", 50}});
        WriteItem(w, kPouch, kPouchEntry, kHero, kHero, {}, 4, {kGem, 0, kArrowsInPouch});
        WriteItem(w, kArrows, kArrowEntry, kHero, kHero,
                  {{"ITEM_FIELD_STACK_COUNT", 200}, {"ITEM_FIELD_FLAGS", ITEMFLAG_AMMO_SEARCH}});
        WriteItem(w, kBanked, kGemEntry, kHero, kHero, {{"ITEM_FIELD_STACK_COUNT", 3}});
        WritePlayer(w, kHero, {{15, kSword}, {19, kPouch}, {23, kArrows}, {39, kBanked}}, heroFields);
        Apply(w);
        ASSERT_NE(Hero(), nullptr);
        ASSERT_NE(Item(kPouch), nullptr);
    }
};

// An item that leaves range is let go everywhere the interface shows it:
// the loot window closes, its spell is cancelled as an error, the cursor
// and the item text let it go, in that order.
TEST_F(Items, AnItemLeavingRangeIsLetGoByTheInterface) {
    MakeHeroWithBags();
    GameUIRecorder ui;
    ui.lootObject = kGem;
    ui.castItem = kGem;
    ui.cursorItem = kGem;
    ui.itemTextItem = kGem;
    OutOfRange(kGem);
    std::vector<std::string> seen;
    for (const std::string& line : ui.lines) {
        if (line.rfind("closeLoot", 0) == 0 || line.rfind("cancelSpell", 0) == 0 || line.rfind("clearCursor", 0) == 0 ||
            line.rfind("setItemText", 0) == 0) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"closeLoot 1 0", "cancelSpell 1 0 19", "clearCursor 1", "setItemText 0 0"}));
    // Another item leaving range touches none of them.
    ui.lines.clear();
    OutOfRange(kArrows);
    for (const std::string& line : ui.lines) {
        EXPECT_NE(line.rfind("closeLoot", 0), 0u) << line;
        EXPECT_NE(line.rfind("cancelSpell", 0), 0u) << line;
    }
}

// A new stack count of a stackable item of the active player unlocks every
// item of its entry, those in the bank included, and says so.
TEST_F(Items, AStackCountChangeUnlocksTheEntryBankIncluded) {
    MakeHeroWithBags();
    Item(kGem)->m_lockFlags |= 1;
    Item(kBanked)->m_lockFlags |= 1;
    GameUIRecorder ui;
    objwrite::UpdateWriter w;
    w.Values(ID_ITEM, kGem, {{"ITEM_FIELD_STACK_COUNT", 6}});
    Apply(w);
    EXPECT_EQ(Item(kGem)->m_lockFlags & 1, 0u);
    EXPECT_EQ(Item(kBanked)->m_lockFlags & 1, 0u);
}

TEST_F(Items, BindingFollowsTheFlagsAndTheEnchantments) {
    SpellItemEnchantmentRec binds{}, plain{};
    binds.m_ID = 31;
    binds.m_Flags = 0x1;
    plain.m_ID = 32;
    Reload(g_spellItemEnchantmentDB, {binds, plain});
    Record({kSwordEntry});
    struct Case {
        uint32_t flags;
        uint32_t enchantment;
        bool bound;
    };
    const Case cases[] = {
        {0, 0, false},
        {ITEMFLAG_BOUND, 0, true},
        {ITEMFLAG_BOUND | ITEMFLAG_NO_ENCHANT_BIND, 0, true},
        {0, 31, true},
        {ITEMFLAG_NO_ENCHANT_BIND, 31, false},
        {0, 32, false},
        {0, 99, false},
    };
    uint64_t guid = 0x4000000000000900ull;
    for (const Case& c : cases) {
        objwrite::UpdateWriter w;
        // The binding enchantment sits in the last of the seven slots.
        WriteItem(w, ++guid, kSwordEntry, kOther, kOther,
                  {{"ITEM_FIELD_FLAGS", c.flags}, {"ITEM_FIELD_ENCHANTMENT", c.enchantment, 18}});
        Apply(w);
        ASSERT_NE(Item(guid), nullptr);
        EXPECT_EQ(Item(guid)->IsBound(), c.bound) << c.flags << "/" << c.enchantment;
    }
}

TEST_F(Items, FullNamesTakeTheSuffixThroughTheTemplate) {
    Record({kSwordEntry, 2, 7, 13, "Glimmerfang"});
    ItemRandomPropertiesRec marsh{}, blank{};
    marsh.m_ID = 5;
    blank.m_ID = 6;
    for (auto& t : marsh.m_Suffix.m_text) {
        t = "of the Marsh";
    }
    for (auto& t : blank.m_Suffix.m_text) {
        t = "";
    }
    Reload(g_itemRandomPropertiesDB, {marsh, blank});
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.getText = [](const char* key) -> const char* {
        return std::string(key) == "ITEM_SUFFIX_TEMPLATE" ? "%s %s %d" : key;
    };
    GameUISetImports(&imports);
    struct Case {
        int32_t props;
        const char* name;
        uint32_t size;
    };
    // A template that asks for more than it is given keeps its text safe.
    const Case cases[] = {{0, "Glimmerfang", 64},
                          {6, "Glimmerfang", 64},
                          {99, "Glimmerfang", 64},
                          {5, "Glimmerfang of the Marsh", 64},
                          {0, "Glim", 5}};
    for (const Case& c : cases) {
        char buffer[64] = "junk";
        CGItem_C::GetFullItemName(buffer, c.size, kSwordEntry, c.props);
        EXPECT_EQ(std::string(buffer).rfind(c.name, 0), 0u) << c.props << ": " << buffer;
        if (c.props == 5) {
            EXPECT_EQ(std::string(buffer).find("%d"), std::string::npos) << buffer;
        }
    }
    char none[16] = "junk";
    CGItem_C::GetFullItemName(none, sizeof none, 4242, 0);
    EXPECT_STREQ(none, "");
}

TEST_F(Items, IconsAreCachedWithTheAlternateExtension) {
    ItemDisplayInfoRec tga{}, plain{}, empty{};
    tga.m_ID = 41;
    tga.m_InventoryIcon = "INV_Reed_Pouch.tga";
    plain.m_ID = 42;
    plain.m_InventoryIcon = "INV_Mire_Shard";
    empty.m_ID = 43;
    empty.m_InventoryIcon = "";
    Reload(g_itemDisplayInfoDB, {tga, plain, empty});
    const char* first = CGItem_C::GetInventoryArt(41);
    EXPECT_STREQ(first, "INV_Reed_Pouch.ZTX");
    EXPECT_EQ(CGItem_C::GetInventoryArt(41), first);
    EXPECT_STREQ(CGItem_C::GetInventoryArt(42), "INV_Mire_Shard");
    EXPECT_STREQ(CGItem_C::GetInventoryArt(43), "INV_Misc_QuestionMark");
    EXPECT_STREQ(CGItem_C::GetInventoryArt(44), "INV_Misc_QuestionMark");
    EXPECT_TRUE(Said("NOINVENTORYICON|43"));
    EXPECT_TRUE(Said("NOINVENTORYICON|44"));
}

TEST_F(Items, TimersCountDownAcrossTheClockWrap) {
    Record({kSwordEntry});
    objwrite::UpdateWriter w;
    WriteItem(w, kSword, kSwordEntry, kOther, kOther);
    Apply(w);
    CGItem_C* item = Item(kSword);
    ASSERT_NE(item, nullptr);
    item->UpdateExpirationTime(30);
    item->UpdateEnchantmentTime(6, 10);
    item->UpdateEnchantmentTime(7, 10);  // no such slot
    EXPECT_EQ(item->GetExpirationTimeLeft(), 30000u);
    Now() += 10000;  // past the wrap
    EXPECT_EQ(item->GetExpirationTimeLeft(), 20000u);
    EXPECT_EQ(item->GetEnchantmentTimeLeft(6), 0u);
    EXPECT_EQ(item->GetEnchantmentTimeLeft(7), 0u);
    Now() += 20000;
    EXPECT_EQ(item->GetExpirationTimeLeft(), 0u);
    item->UpdateExpirationTime(0);
    EXPECT_EQ(item->m_expirationTime, 0u);
    // A duration past what the clock can compare is cut, never wrapped into the past.
    item->UpdateExpirationTime(0xFFFFFFFFu);
    EXPECT_GT(item->GetExpirationTimeLeft(), 2000000000u);
}

TEST_F(Items, TheOwnerWaitsForEveryRecordWhateverTheAnswer) {
    objwrite::UpdateWriter w;
    WriteItem(w, kSword, kSwordEntry, kHero, kHero);
    WriteItem(w, kGem, kGemEntry, kHero, kHero);
    WriteItem(w, kPouch, kPouchEntry, kHero, kHero);
    WritePlayer(w, kHero, {{15, kSword}, {23, kGem}, {24, kPouch}});
    Apply(w);
    CGPlayer_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_pendingItemLoads, 3);
    EXPECT_EQ(hero->m_readyToDraw, 0);
    EXPECT_FALSE(hero->IsReadyToDraw());
    // A record that comes, one the server does not have, one whose item left first.
    Record({kSwordEntry, 2, 7, 13, "Glimmerfang"});
    EXPECT_EQ(hero->m_pendingItemLoads, 2);
    {
        const uint32_t id = uint32_t(kGemEntry) | 0x80000000u;
        uint8_t reply[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
        CDataStore msg(reply, 4);
        ReceiveSingleItem(nullptr, DBCACHE_MSG_ITEM_REPLY, 0, &msg);
    }
    EXPECT_EQ(hero->m_pendingItemLoads, 1);
    objwrite::Bytes d = objwrite::UpdateWriter::Destroy(kPouch);
    CDataStore store(d.data(), uint32_t(d.size()));
    OnObjectDestroy(nullptr, 170, Now(), &store);
    Record({kPouchEntry});
    EXPECT_EQ(hero->m_pendingItemLoads, 0);
    EXPECT_EQ(hero->m_readyToDraw, 1);
    EXPECT_TRUE(hero->IsReadyToDraw());
    // Once drawn, a later wait does not hide the player again.
    hero->m_pendingItemLoads = 1;
    EXPECT_TRUE(hero->IsReadyToDraw());
    hero->m_pendingItemLoads = 0;
}

// A new main-hand weapon: the trade-skill, craft and action-bar panels
// refresh for the old and the new item, the attack event fires with the
// spell book's refresh, the look changes; the inventory handlers run
// before the lower-priority handlers of the same slot.
TEST_F(Items, AWeaponChangeRefreshesTheAttackAndThePanelsFirst) {
    Record({kSwordEntry, 2, 7, 13, "Glimmerfang"});
    Record({kGemEntry, 2, 7, 13, "Mirefire Club"});
    constexpr uint64_t kClub = 0x4000000000000182ull;
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kSword, kSwordEntry, kHero, kHero);
        WriteItem(w, kClub, kGemEntry, kHero, kHero);
        WritePlayer(w, kHero, {{15, kSword}});
        Apply(w);
    }
    ASSERT_NE(Hero(), nullptr);
    static std::vector<std::string>* s_lines = nullptr;
    const uint32_t mainHand = 4 * (PLAYER_FIELD_INV_SLOT_HEAD + 2 * 15);
    const MIRRORHANDLER probe = [](uint64_t, uint32_t, uint32_t, const void*, void*) {
        s_lines->push_back("probe");
        return 1;
    };
    PlayerEquipmentShutdown();
    ClntObjMgrSetTypeMirrorHandler(ID_PLAYER, mainHand, 8, probe, nullptr, HANDLER_PRIORITY_LOW);
    PlayerEquipmentInitialize();
    GameUIRecorder ui;
    s_lines = &ui.lines;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.refreshItemPanel = [](uint32_t panel, uint64_t, int32_t entry) {
        s_lines->push_back("panel " + std::to_string(panel) + " " + std::to_string(entry));
    };
    imports.unitModelUpdate = [](uint64_t) { s_lines->push_back("model"); };
    GameUISetImports(&imports);
    {
        objwrite::UpdateWriter w;
        w.Values(ID_PLAYER, kHero, SlotFields("PLAYER_FIELD_INV_SLOT_HEAD", 15, kClub));
        Apply(w);
    }
    ClntObjMgrUnsetTypeMirrorHandler(ID_PLAYER, mainHand, probe, nullptr);
    std::vector<std::string> seen;
    for (const std::string& line : ui.lines) {
        if (line.rfind("panel", 0) == 0 || line.rfind("event 302", 0) == 0 || line == "refresh 5,0" ||
            line == "model" || line == "probe") {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"panel 0 0", "panel 1 0", "panel 2 " + std::to_string(kSwordEntry),
                                              "panel 2 " + std::to_string(kGemEntry), "event 302 player",
                                              "refresh 5,0", "probe"}));
    s_lines = nullptr;
}

// The chest armour's material gives the player's impact kind, its foley
// sound and the item it defends with; no chest item, a chest item that is no armour, or a
// material the data lacks give the plain kind and no sound.
TEST_F(Items, TheChestArmourGivesTheImpactAndTheFoley) {
    constexpr uint64_t kVest = 0x4000000000000181ull;
    constexpr int32_t kVestEntry = 7081;
    MaterialRec chain{}, plate{}, cloth{};
    chain.m_ID = 2;
    chain.m_Flags = 0x4;
    plate.m_ID = 3;
    plate.m_Flags = 0x6;
    cloth.m_ID = 4;
    Reload(g_materialDB, {chain, plate, cloth});
    static std::vector<int32_t> s_foley;
    s_foley.clear();
    UNITSOUNDCALLS calls = UnitSoundCalls();
    calls.playFoley = [](int32_t material, const NVeltrax::C3Vector&) { s_foley.push_back(material); };
    UnitSoundSetCalls(&calls);
    {
        objwrite::UpdateWriter w;
        WritePlayer(w, kHero, {});
        Apply(w);
    }
    ASSERT_NE(Hero(), nullptr);
    Hero()->PlayFoleySound();
    EXPECT_EQ(Hero()->GetImpactType(), 0u);
    EXPECT_TRUE(s_foley.empty());
    EXPECT_EQ(Hero()->GetDefendingItem(), nullptr);
    struct Case {
        int32_t cls;
        int32_t material;
        uint32_t impact;
    } cases[] = {{4, 2, 1}, {4, 3, 2}, {4, 4, 0}, {4, 9, 0}, {2, 3, 0}};
    int32_t entry = kVestEntry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        ItemStats_C& rec = Record({entry, c.cls, 0, 5, "Vest"});
        rec.m_material = c.material;
        objwrite::UpdateWriter w;
        WriteItem(w, kVest + uint64_t(entry - kVestEntry), entry, kHero, kHero);
        w.Values(ID_PLAYER, kHero, SlotFields("PLAYER_FIELD_INV_SLOT_HEAD", 4, kVest + uint64_t(entry - kVestEntry)));
        Apply(w);
        ++entry;
        EXPECT_EQ(Hero()->GetImpactType(), c.impact);
        // the chest item defends: class, subclass and material
        const uint32_t* defending = Hero()->GetDefendingItem();
        ASSERT_NE(defending, nullptr);
        EXPECT_EQ(defending[0] & 0xFFFFFF, uint32_t(c.cls) | uint32_t(c.material) << 16);
        s_foley.clear();
        Hero()->PlayFoleySound();
        EXPECT_EQ(s_foley, std::vector<int32_t>{c.material});
    }
    UnitSoundSetCalls(nullptr);
    g_materialDB.Free();
}

TEST_F(Items, SearchesChooseTheirSlotsAndLookOneLevelIntoBags) {
    MakeHeroWithBags();
    // Items are never drawn: only the hero is visible.
    EXPECT_EQ(ClntObjMgrVisibleCount(), 1u);
    const CGBag_C& bag = Hero()->m_inventory;
    uint64_t where = 0;
    int32_t slot = -1;
    // Flags 0: equipment, bags and backpack, and into the bags; not the bank.
    EXPECT_EQ(bag.FindItem([](const CGItem_C* i, void*) { return int(i->GetEntryID() == kGemEntry); }, nullptr, where,
                           slot, 0),
              Item(kGem));
    EXPECT_EQ(where, kPouch);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(bag.FindItemOfType(kGemEntry, BAGSEARCH_NO_CONTAINERS), nullptr);
    // The bank flag alone keeps the default ranges too.
    EXPECT_EQ(bag.FindItemOfType(kGemEntry, BAGSEARCH_BANK | BAGSEARCH_NO_CONTAINERS), Item(kBanked));
    struct Count {
        int32_t id;
        uint32_t flags;
        int32_t count;
    };
    const Count counts[] = {{kGemEntry, 0, 5},
                            {kGemEntry, BAGSEARCH_BANK, 8},
                            {kGemEntry, 0x7 | BAGSEARCH_BANK, 8},
                            {-1, 0, 1 + 1 + 5 + 50 + 200},
                            {kArrowEntry, BAGSEARCH_PACK | BAGSEARCH_NO_CONTAINERS, 200},
                            {-1, BAGSEARCH_EQUIPMENT, 1}};
    for (const Count& c : counts) {
        EXPECT_EQ(bag.GetItemTypeCount(c.id, c.flags), c.count) << c.id << "/" << c.flags;
    }
    EXPECT_EQ(bag.FindItemOfClass(2, 1 << 7, 0), Item(kSword));
    EXPECT_EQ(bag.FindItemOfClass(2, 1 << 8, 0), nullptr);
    // With the charged flag only items whose first spell has charges count
    // (a bag without charges is passed over with its contents).
    Item(kArrows)->m_block[ITEM_FIELD_SPELL_CHARGES] = 3;
    Item(kGem)->m_block[ITEM_FIELD_SPELL_CHARGES] = 3;
    EXPECT_EQ(bag.GetItemTypeCount(-1, BAGSEARCH_CHARGED), 200);
    EXPECT_EQ(bag.FindItemOfType(kSwordEntry, BAGSEARCH_CHARGED), nullptr);
    Item(kArrows)->m_block[ITEM_FIELD_SPELL_CHARGES] = 0;
    Item(kGem)->m_block[ITEM_FIELD_SPELL_CHARGES] = 0;
    // Unlocking with the bank flag reaches the bank too.
    for (uint64_t g : {kGem, kBanked}) {
        Item(g)->SetLocked(true);
    }
    bag.UnlockItemsOfType(kGemEntry, 0);
    EXPECT_FALSE(Item(kGem)->IsLocked());
    EXPECT_TRUE(Item(kBanked)->IsLocked());
    bag.UnlockItemsOfType(kGemEntry, BAGSEARCH_BANK);
    EXPECT_FALSE(Item(kBanked)->IsLocked());
    // The ammunition search: the pouch's arrows lack the flag, the backpack's have it.
    FINDAMMOPARAM ammo;
    ammo.subclass = 2;
    ammo.flagged = 1;
    EXPECT_NE(bag.FindItem(FindAmmoCallback, &ammo, 0), nullptr);
    EXPECT_EQ(ammo.found, Item(kArrows));
    ammo = FINDAMMOPARAM{2, 0, 0, nullptr};
    EXPECT_NE(bag.FindItem(FindAmmoCallback, &ammo, 0), nullptr);
    EXPECT_EQ(ammo.found, Item(kArrowsInPouch));
    // Bank slots answer only while a banker is open.
    EXPECT_EQ(bag.GetItemPointer(39), nullptr);
    EXPECT_EQ(bag.GetItemPointer(-1), nullptr);
    EXPECT_EQ(bag.GetItemPointer(69), nullptr);
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.banker = [] { return uint64_t(0xF130000000000777ull); };
    GameUISetImports(&imports);
    EXPECT_EQ(bag.GetItemPointer(39), Item(kBanked));
    EXPECT_EQ(bag.GetItemPointer(23), Item(kArrows));
}

// A bag that comes back into range brings the items of its slots back.
TEST_F(Items, ABagComingBackBringsItsContentsBack) {
    MakeHeroWithBags();
    objwrite::UpdateWriter gone;
    gone.OutOfRange({kPouch, kGem, kArrowsInPouch});
    Apply(gone);
    ASSERT_EQ(Item(kGem), nullptr);
    objwrite::UpdateWriter back;
    back.Near({kPouch});
    Apply(back);
    ASSERT_NE(Item(kPouch), nullptr);
    EXPECT_NE(Item(kGem), nullptr);
    EXPECT_NE(Item(kArrowsInPouch), nullptr);
}

TEST_F(Items, BagsThatHoldEachOtherAreSearchedOnce) {
    Record({kPouchEntry, 1, 0, 18, "Reedwoven Pouch"});
    objwrite::UpdateWriter w;
    // Two bags the server made hold each other, and a container claiming 300 slots.
    WriteItem(w, kPouch, kPouchEntry, kHero, kHero, {}, 2, {kLoose});
    WriteItem(w, kLoose, kPouchEntry, kHero, kPouch, {}, 300, {kPouch});
    WritePlayer(w, kHero, {{19, kPouch}});
    Apply(w);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(static_cast<CGContainer_C*>(Item(kLoose))->NumSlots(), MAX_CONTAINER_SLOTS);
    EXPECT_EQ(Hero()->m_inventory.FindItemOfType(12345, 0), nullptr);
    FINDAMMOPARAM ammo;
    EXPECT_EQ(Hero()->m_inventory.FindItem(FindAmmoCallback, &ammo, 0), nullptr);
    EXPECT_EQ(Hero()->m_inventory.GetItemTypeCount(-1, 0), 2);
}

TEST_F(Items, CountsOfHugeStacksAndChargesStopAtTheLargestCount) {
    Record({kGemEntry});
    objwrite::UpdateWriter w;
    for (uint64_t g : {kGem, kLoose}) {
        WriteItem(w, g, kGemEntry, kHero, kHero,
                  {{"ITEM_FIELD_STACK_COUNT", 0xF0000000u}, {"ITEM_FIELD_SPELL_CHARGES", 0x80000000u}});
    }
    WritePlayer(w, kHero, {{23, kGem}, {24, kLoose}});
    Apply(w);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(Hero()->m_inventory.GetItemTypeCount(kGemEntry, 0), INT32_MAX);
    EXPECT_EQ(Hero()->m_inventory.GetItemTypeCharges(kGemEntry, 0), INT32_MAX);
}

TEST_F(Items, InventoryResultsShowTheirGameErrors) {
    struct Case {
        uint32_t result;
        uint32_t error;
    };
    // 372 none; 6 ERR_BAG_FULL; 145 ERR_MUST_EQUIP_ITEM never comes from a result.
    const Case cases[] = {{0, 372},  {1, 1},    {3, 5},    {4, 6},   {9, 3},    {12, 26},
                          {13, 147}, {22, 17},  {24, 115}, {35, 25}, {39, 266}, {47, 281},
                          {48, 0},   {55, 328}, {56, 346}, {57, 6},  {255, 6},  {0xFFFFFFFFu, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(CGBag_C::GetGameError(c.result), c.error) << c.result;
    }
}

TEST_F(Items, SlotsAnItemFits) {
    struct Case {
        int32_t type;
        int32_t cls;
        uint32_t slot;
        bool fits;
    };
    const Case cases[] = {
        {18, 1, 22, true},  {18, 1, 18, false}, {13, 2, 15, true},          {13, 2, 16, true},
        {13, 2, 17, false}, {1, 4, 0, true},    {1, 4, 1, false},           {0, 4, 0, false},
        {27, 4, 5, false},  {28, 4, 0, false},  {200, 4, 15, false},        {-3, 4, 2, false},
        {5, 4, 30, true},   {0, 4, 23, true},   {24, 6, 0xFFFFFFFFu, true}, {24, 4, 0xFFFFFFFFu, false},
    };
    uint64_t guid = 0x4000000000000A00ull;
    int32_t entry = 8000;
    for (const Case& c : cases) {
        Record({++entry, c.cls, 0, c.type});
        objwrite::UpdateWriter w;
        WriteItem(w, ++guid, entry, kOther, kOther);
        Apply(w);
        ASSERT_NE(Item(guid), nullptr);
        EXPECT_EQ(Item(guid)->CanGoInSlot(c.slot), c.fits) << c.type << " in " << c.slot;
    }
}

TEST_F(Items, TheSlotCheckKeepsFullBagsInBagSlots) {
    MakeHeroWithBags();
    constexpr uint64_t kEmptySack = 0x4000000000000B01ull;
    objwrite::UpdateWriter w;
    WriteItem(w, kEmptySack, kPouchEntry, kHero, kHero, {}, 4);
    Apply(w);
    struct Case {
        uint64_t item;
        uint32_t slot;
        bool valid;
    };
    const Case cases[] = {
        {kPouch, 19, true},  {kPouch, 22, true},     {kPouch, 64, true},     {kPouch, 23, false},
        {kPouch, 40, false}, {kEmptySack, 23, true}, {kEmptySack, 20, true}, {kEmptySack, 3, false},
        {kSword, 15, true},  {kSword, 0, false},     {kSword, 30, true},     {0x4000000000000BFFull, 15, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hero()->ValidateSlot(c.slot, c.item), c.valid) << std::hex << c.item << std::dec << " in " << c.slot;
    }
}

TEST_F(Items, UsableItemsNeedTheLevelClassRaceProficiencyAndSkill) {
    // A level 10 hero of race 2 and class 3 with 40 + 3 + 2 points of skill 186.
    MakeHeroWithBags({{"UNIT_FIELD_BYTES_0", 0x0302},
                      {"PLAYER_SKILL_INFO_1_1", 186, 0},
                      {"PLAYER_SKILL_INFO_1_1", 40, 1},
                      {"PLAYER_SKILL_INFO_1_1", 0x00020003, 2}});
    struct Case {
        int32_t level, classes, races, cls, subclass;
        uint32_t mask;  // the proficiency of the item's class (0: none sent)
        int32_t skill, rank;
        uint32_t error;
    };
    const Case cases[] = {
        {10, -1, -1, 2, 7, 0, 0, 0, 372},       // nothing asked
        {11, -1, -1, 2, 7, 0, 0, 0, 1},         // too low a level
        {0, ~0x4, -1, 2, 7, 0, 0, 0, 3},        // not for class 3
        {0, -1, ~0x2, 2, 7, 0, 0, 0, 3},        // not for race 2
        {0, -1, -1, 2, 7, 0x10, 0, 0, 4},       // swords known, not this subclass
        {0, -1, -1, 2, 7, 0x90, 0, 0, 372},     // the subclass is known
        {0, -1, -1, 4, 40, 0x1, 0, 0, 4},       // a subclass beyond the mask's bits
        {0, -1, -1, 16, 7, 0x10, 0, 0, 372},    // a class without a mask
        {0, -1, -1, 2, 7, 0x90, 186, 45, 372},  // rank, modifier and bonus reach it
        {0, -1, -1, 2, 7, 0x90, 186, 46, 144},  // one point short
        {0, -1, -1, 2, 7, 0x90, 187, 1, 144},   // a skill the hero lacks
    };
    for (const Case& c : cases) {
        ItemStats_C rec{};
        rec.m_requiredLevel = c.level;
        rec.m_allowableClass = c.classes;
        rec.m_allowableRace = c.races;
        rec.m_classID = c.cls;
        rec.m_subClassID = c.subclass;
        rec.m_requiredSkill = c.skill;
        rec.m_requiredSkillRank = c.rank;
        PlayerSetProficiency(uint32_t(c.cls), c.mask);
        uint32_t error = 0;
        EXPECT_EQ(Hero()->CanUseItem(&rec, error), c.error == 372 ? 1 : 0) << c.cls << "/" << c.subclass;
        EXPECT_EQ(error, c.error) << c.cls << "/" << c.subclass << " level " << c.level;
        for (uint32_t k = 0; k < 16; ++k) {
            PlayerSetProficiency(k, 0);
        }
    }
    uint32_t error = 0;
    EXPECT_EQ(Hero()->CanUseItem(nullptr, error), 0);
    EXPECT_EQ(error, 17u);
}

// The spell casts of item use, and the actions handed to the player.
std::vector<std::string> s_casts;

TEST_F(Items, UsingAnItemAsksBeforeItBindsAndChecksItsSlot) {
    MakeHeroWithBags();
    ItemStats_C& sword = *g_itemDBCache.GetRecord(kSwordEntry);
    sword.m_spellID[1] = 880;
    sword.m_spellTrigger[0] = 1;
    sword.m_spellID[0] = 870;  // not on use
    sword.m_bonding = 3;
    ItemStats_C& gem = *g_itemDBCache.GetRecord(kGemEntry);
    gem.m_spellID[0] = 881;
    gem.m_inventoryType = 12;  // equippable, but in a bag
    s_casts.clear();
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.castSpell = [](int32_t spell, uint64_t item, uint64_t) {
        s_casts.push_back(std::to_string(spell) + "@" + std::to_string(item & 0xFFF));
        return 1;
    };
    GameUISetImports(&imports);
    CGItem_C* item = Item(kSword);
    EXPECT_EQ(item->GetUseSpell(), 880);
    // Unbound: asked first; the confirmation casts.
    EXPECT_EQ(item->Use(0), 0);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"event 261"}));
    EXPECT_EQ(CGItem_C::PendingBindConfirm(), kSword);
    CGItem_C::ConfirmBindOnUse();
    EXPECT_EQ(s_casts, (std::vector<std::string>{"880@257"}));
    EXPECT_EQ(CGItem_C::PendingBindConfirm(), 0u);
    // A locked item does nothing; a bound one casts at once.
    item->SetLocked(true);
    EXPECT_EQ(item->Use(0), 0);
    item->SetLocked(false);
    item->m_block[ITEM_FIELD_FLAGS] |= ITEMFLAG_BOUND;
    EXPECT_EQ(item->Use(0), 1);
    EXPECT_EQ(s_casts.size(), 2u);
    // An equippable item in a bag must be worn first.
    ui.lines.clear();
    EXPECT_EQ(Item(kGem)->Use(0), 0);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"error 145"}));
    // A containers is never used; too low a level shows the level.
    EXPECT_EQ(Item(kPouch)->Use(0), 0);
    sword.m_requiredLevel = 40;
    ui.lines.clear();
    EXPECT_EQ(item->Use(0), 0);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"error 1 40"}));
    EXPECT_EQ(s_casts.size(), 2u);
    // A confirmation after the item left does nothing and is forgotten.
    sword.m_requiredLevel = 0;
    item->m_block[ITEM_FIELD_FLAGS] = 0;
    EXPECT_EQ(item->Use(0), 0);
    objwrite::Bytes d = objwrite::UpdateWriter::Destroy(kSword);
    CDataStore store(d.data(), uint32_t(d.size()));
    OnObjectDestroy(nullptr, 170, Now(), &store);
    CGItem_C::ConfirmBindOnUse();
    EXPECT_EQ(s_casts.size(), 2u);
    EXPECT_EQ(CGItem_C::PendingBindConfirm(), 0u);
}

// A disarmed player cannot use the weapon in the main hand; using an item
// whose cancellable aura is on (its flag bit 0x1) takes the aura off instead.
TEST_F(Items, DisarmedHandsAndAurasOnStopTheCast) {
    MakeHeroWithBags();
    ItemStats_C& sword = *g_itemDBCache.GetRecord(kSwordEntry);
    sword.m_spellID[1] = 880;
    sword.m_displayInfoID = 4100;  // shown in the hand: a weapon there
    s_casts.clear();
    static std::vector<int32_t> s_cancelled;
    s_cancelled.clear();
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.castSpell = [](int32_t spell, uint64_t, uint64_t) {
        s_casts.push_back(std::to_string(spell));
        return 1;
    };
    imports.cancelAura = [](int32_t spell) { s_cancelled.push_back(spell); };
    GameUISetImports(&imports);
    CGItem_C* item = Item(kSword);
    item->m_block[ITEM_FIELD_FLAGS] |= ITEMFLAG_BOUND;
    Hero()->m_unit[UNIT_FIELD_FLAGS] |= 0x00200000;
    EXPECT_EQ(item->Use(0), 0);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"error 347"}));
    Hero()->m_unit[UNIT_FIELD_FLAGS] &= ~0x00200000u;
    // The aura in slot 3 (flags byte 1, high nibble) without and with bit 0x1.
    SpellRec spell{};
    spell.m_ID = 880;
    spell.m_ActiveIconID = 1;
    Reload(g_spellDB, {spell});
    Hero()->m_unit[UNIT_FIELD_AURA + 3] = 880;
    Hero()->m_unit[UNIT_FIELD_AURAFLAGS] = 0x2000;
    EXPECT_EQ(item->Use(0), 1);
    EXPECT_EQ(s_cancelled.size(), 0u);
    Hero()->m_unit[UNIT_FIELD_AURAFLAGS] = 0x1000;
    EXPECT_EQ(item->Use(0), 0);
    EXPECT_EQ(s_cancelled, (std::vector<int32_t>{880}));
    EXPECT_EQ(s_casts.size(), 1u);
    Hero()->m_unit[UNIT_FIELD_AURA + 3] = 0;
    Hero()->m_unit[UNIT_FIELD_AURAFLAGS] = 0;
}

// In a true shapeshift form no item is used; a stance (form flags bit 0)
// or a form the tables do not know leaves the player as it is.
TEST_F(Items, ShapeshiftFormsStopItemUseButStancesDoNot) {
    MakeHeroWithBags();
    ItemStats_C& sword = *g_itemDBCache.GetRecord(kSwordEntry);
    sword.m_spellID[1] = 880;
    s_casts.clear();
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.castSpell = [](int32_t spell, uint64_t, uint64_t) {
        s_casts.push_back(std::to_string(spell));
        return 1;
    };
    GameUISetImports(&imports);
    SpellShapeshiftFormRec bear{}, stance{};
    bear.m_ID = 5;
    stance.m_ID = 17;
    stance.m_Flags = 0x1;
    Reload(g_spellShapeshiftFormDB, {bear, stance});
    CGItem_C* item = Item(kSword);
    item->m_block[ITEM_FIELD_FLAGS] |= ITEMFLAG_BOUND;
    struct Case {
        uint32_t form;
        bool used;
    } cases[] = {{0, true}, {5, false}, {17, true}, {9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        s_casts.clear();
        ui.lines.clear();
        Hero()->m_unit[UNIT_FIELD_BYTES_1] = c.form << 16;
        EXPECT_EQ(item->Use(0), c.used ? 1 : 0);
        EXPECT_EQ(s_casts.size(), c.used ? 1u : 0u);
        EXPECT_EQ(ui.lines, c.used ? std::vector<std::string>{} : std::vector<std::string>{"error 334"});
    }
    Hero()->m_unit[UNIT_FIELD_BYTES_1] = 0;
}

TEST_F(Items, UseHandsTextsLootAndGiftsOn) {
    MakeHeroWithBags();
    ItemStats_C& gem = *g_itemDBCache.GetRecord(kGemEntry);
    GameUIRecorder ui;
    s_casts.clear();
    GAMEUIIMPORTS imports = GameUIImports();
    imports.setItemText = [](uint64_t item, int32_t) { s_casts.push_back("text " + std::to_string(item & 0xFFF)); };
    GameUISetImports(&imports);
    // What the player did with the use; the messages it sends are the
    // server's to see (InventoryMoves.ItemUsesReachTheServer).
    CGPlayer_C* hero = Hero();
    auto handled = [&]() -> std::vector<std::string> {
        if (!s_casts.empty()) {
            return s_casts;
        }
        if (hero->m_lootSource == kGem) {
            return {"loot"};
        }
        if (CGPlayer_C::s_giftWrapItem == kGem) {
            return {"wrap"};
        }
        return {"sent"};
    };
    struct Case {
        int32_t flags;
        int32_t page;
        int32_t quest;
        uint32_t itemFlags;
        const char* action;
    };
    const Case cases[] = {{0x4, 0, 0, 0, "loot"},
                          {0x200, 0, 0, 0, "wrap"},
                          {0x200, 0, 0, ITEMFLAG_WRAPPED, "sent"},  // unwrapped by the server
                          {0x4, 12, 0, 0, "text 259"},
                          {0x4, 0, 77, 0, "sent"}};  // the quest asked of the server
    for (const Case& c : cases) {
        s_casts.clear();
        hero->m_lootSource = 0;
        CGPlayer_C::CancelGiftWrap();
        gem.m_flags = c.flags;
        gem.m_pageText = c.page;
        gem.m_startQuest = c.quest;
        Item(kGem)->m_block[ITEM_FIELD_FLAGS] = c.itemFlags;
        EXPECT_EQ(Item(kGem)->Use(0), 0);
        EXPECT_EQ(handled(), (std::vector<std::string>{c.action})) << c.action;
    }
    CGPlayer_C::CancelGiftWrap();
}

TEST_F(Items, TimesBeforeTheirItemWaitAndAreAppliedOnce) {
    Record({kGemEntry, 7, 0, 0, "Mirefire Shard"});
    objwrite::UpdateWriter hero;
    WritePlayer(hero, kHero, {});
    Apply(hero);
    auto send = [](uint32_t id, std::vector<uint32_t> words, uint64_t guid) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 8; ++i) {
            b.push_back(uint8_t(guid >> (8 * i)));
        }
        for (uint32_t v : words) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        }
        CDataStore msg(b.data(), uint32_t(b.size()));
        return CGPlayer_C::OnItemEvent(nullptr, id, 0, &msg);
    };
    EXPECT_EQ(send(488, {90}, kGem), 1);
    EXPECT_EQ(send(489, {2, 45}, kGem), 1);
    EXPECT_EQ(send(489, {7, 45}, kGem), 1);  // no slot 7
    EXPECT_EQ(send(489, {3}, kGem), 1);      // short
    ITEMEXPIRATION* node = CGPlayer_C::GetPendingItemExpirationNode(kGem);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->durationLeft, 90u);
    EXPECT_EQ(node->enchantmentTimeLeft[2], 45u);
    EXPECT_EQ(node->enchantmentTimeLeft[3], 0u);
    objwrite::UpdateWriter w;
    WriteItem(w, kGem, kGemEntry, kHero, kHero);
    Apply(w);
    EXPECT_EQ(Item(kGem)->GetExpirationTimeLeft(), 90000u);
    EXPECT_EQ(Item(kGem)->GetEnchantmentTimeLeft(2), 45000u);
    // The node went with its item: a fresh one starts at 0.
    EXPECT_EQ(CGPlayer_C::GetPendingItemExpirationNode(kGem)->durationLeft, 0u);
    // An existing item takes a time at once.
    EXPECT_EQ(send(488, {5}, kGem), 1);
    EXPECT_EQ(Item(kGem)->GetExpirationTimeLeft(), 5000u);
    // Times for items that never come are bounded.
    for (uint64_t g = 1; g < 2000; ++g) {
        send(488, {1}, 0x4000000000010000ull + g);
    }
    EXPECT_EQ(CGPlayer_C::GetPendingItemExpirationNode(0x4000000000020000ull), nullptr);
}

TEST_F(Items, EquipsThatBindAskFirstAndCancellingUnlocks) {
    MakeHeroWithBags();
    ItemStats_C& gem = *g_itemDBCache.GetRecord(kGemEntry);
    gem.m_bonding = 2;
    gem.m_allowableClass = -1;
    gem.m_allowableRace = -1;
    GameUIRecorder ui;
    static uint64_t s_cursorItem, s_cursorBag;
    static int32_t s_cursorSlot;
    s_cursorItem = kGem;
    s_cursorBag = kPouch;
    s_cursorSlot = 0;
    static std::vector<std::string> s_ui;
    s_ui.clear();
    GAMEUIIMPORTS imports = GameUIImports();
    imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t* slot, int32_t*) -> uint32_t {
        *item = s_cursorItem;
        *container = s_cursorBag;
        *slot = s_cursorSlot;
        return s_cursorItem != 0 ? CURSOR_ITEM : CURSOR_EMPTY;
    };
    imports.clearCursor = [](int unlock) {
        s_ui.push_back("clear " + std::to_string(unlock));
        s_cursorItem = 0;
    };
    imports.setCursorItem = [](uint64_t item, uint64_t container, int32_t slot, int) {
        s_cursorItem = item;
        s_cursorBag = container;
        s_cursorSlot = slot;
    };
    imports.unlockItem = [](uint64_t item) { s_ui.push_back("unlock " + std::to_string(item & 0xFFF)); };
    GameUISetImports(&imports);
    CGPlayer_C* hero = Hero();
    hero->AutoEquipCursorItem(0);
    EXPECT_EQ(ui.Matching("event"), (std::vector<std::string>{"event 260 0"}));
    EXPECT_TRUE(s_ui.empty());
    // Cancelling unlocks the item; accepting equips it without asking again.
    CGPlayer_C::ClearPendingEquip(0, 0);
    EXPECT_EQ(s_ui, (std::vector<std::string>{"unlock 259"}));
    hero->AutoEquipCursorItem(0);
    EXPECT_EQ(ui.Matching("event").size(), 2u);
    s_ui.clear();
    CGPlayer_C::ClearPendingEquip(0, 1);
    EXPECT_EQ(s_ui, (std::vector<std::string>{"clear 0"}));
    EXPECT_EQ(ui.Matching("event").size(), 2u);
    // A swap onto the body of an item whose record is missing waits for it,
    // and both waiting swaps of the entry complete with the answer.
    g_itemDBCache.Invalidate(kGemEntry);
    hero->SwapItems(kGem, kPouch, 0, kHero, 12, 0);
    hero->SwapItems(kGem, kPouch, 0, kHero, 13, 0);
    EXPECT_EQ(ui.Matching("event").size(), 2u);
    ItemStats_C& again = Record({kGemEntry, 7, 0, 12, "Mirefire Shard"});
    (void)again;
    EXPECT_EQ(ui.Matching("event").size(), 2u);  // the answer's record does not bind: both go at once
    // Already worn: only the cursor clears.
    s_cursorItem = kSword;
    s_cursorBag = kHero;
    s_cursorSlot = 15;
    s_ui.clear();
    hero->AutoEquipCursorItem(0);
    EXPECT_EQ(s_ui, (std::vector<std::string>{"clear 1"}));
}

}  // namespace
