// The bag windows over loopback: the containers answer their slots as the
// scripts number them, follow the bag the server puts into a bag slot and
// the items moved into its slots, and move items through the cursor (pick
// up, swap, split, sell while a vendor is open, buy a vendor's row into a
// chosen slot); the requests arrive byte for byte at our world server.

#include <algorithm>
#include <set>

#include "../../PanelRoad.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/commerce/Commerce.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000003401ull;
constexpr uint64_t kVendor = 0xF130000000003410ull;
constexpr uint64_t kHerbs = 0x4000000000003420ull;    // backpack slot 23, a stack of 5
constexpr uint64_t kSatchel = 0x4000000000003421ull;  // bag slot 19, four slots
constexpr uint64_t kGem = 0x4000000000003422ull;      // the satchel's first slot
constexpr uint64_t kPouch = 0x4000000000003423ull;    // carried nowhere yet
constexpr uint64_t kCoin = 0x4000000000003424ull;     // dropped into the pouch
constexpr uint64_t kBanked = 0x4000000000003426ull;   // the bank's first slot, 39
constexpr uint32_t kHerb = 9501;
constexpr uint32_t kBag = 9502;
constexpr uint32_t kGemId = 9503;
constexpr uint32_t kSmallBag = 9504;
constexpr uint32_t kBread = 9505;  // the vendor's row
// Requests of our own that the server answers with a change of the bags.
constexpr uint32_t kSwapBagRequest = 1001;
constexpr uint32_t kFillPouchRequest = 1002;
constexpr uint32_t kOpenRequest = 1003;
constexpr uint32_t kLateBagRequest = 1004;
constexpr uint32_t kBankStackRequest = 1005;
constexpr uint64_t kLateBag = 0x4000000000003425ull;  // put into the empty bag slot 20

using objwrite::Field;

std::vector<Field> Item(uint64_t guid, uint32_t type, uint32_t entry, uint64_t holder, uint32_t count) {
    std::vector<Field> f = objwrite::Base(guid, type, {{"OBJECT_FIELD_ENTRY", entry}});
    f.push_back({"ITEM_FIELD_STACK_COUNT", count});
    auto in = objwrite::GuidField("ITEM_FIELD_CONTAINED", holder);
    f.insert(f.end(), in.begin(), in.end());
    auto owner = objwrite::GuidField("ITEM_FIELD_OWNER", kHero);
    f.insert(f.end(), owner.begin(), owner.end());
    return f;
}

std::vector<Field> Bag(uint64_t guid, uint32_t entry, uint32_t slots, uint64_t first) {
    std::vector<Field> f = Item(guid, 7, entry, kHero, 1);
    f.push_back({"CONTAINER_FIELD_NUM_SLOTS", slots});
    f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(first), 0});
    f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(first >> 32), 1});
    return f;
}

Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<Field> hero = objwrite::Base(kHero, 25);
    hero.push_back({"UNIT_FIELD_HEALTH", 100});
    hero.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    for (auto [guid, slot] : {std::pair{kHerbs, 23u}, std::pair{kSatchel, 19u}, std::pair{kBanked, 39u}}) {
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
    }
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    std::vector<Field> vendor = objwrite::Base(kVendor, 9);
    vendor.push_back({"UNIT_FIELD_HEALTH", 100});
    vendor.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    objwrite::Movement near;
    near.x = 2.0f;
    w.Create(3, kVendor, near, vendor);
    w.Create(1, kHerbs, objwrite::Movement{}, Item(kHerbs, 3, kHerb, kHero, 5));
    w.Create(2, kSatchel, objwrite::Movement{}, Bag(kSatchel, kBag, 4, kGem));
    w.Create(2, kPouch, objwrite::Movement{}, Bag(kPouch, kSmallBag, 2, 0));
    w.Create(1, kGem, objwrite::Movement{}, Item(kGem, 3, kGemId, kSatchel, 1));
    w.Create(1, kCoin, objwrite::Movement{}, Item(kCoin, 3, kGemId, kPouch, 1));
    w.Create(1, kBanked, objwrite::Movement{}, Item(kBanked, 3, kGemId, kHero, 1));
    return ServerMsg(169, w.Update());
}

// The pouch goes into bag slot 19 in place of the satchel.
Bytes SwapBag() {
    objwrite::UpdateWriter w;
    w.Values(4, kHero,
             {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kPouch), 38},
              {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kPouch >> 32), 39}});
    return ServerMsg(169, w.Update());
}

Bytes FillPouch() {
    objwrite::UpdateWriter w;
    w.Values(2, kPouch,
             {{"CONTAINER_FIELD_SLOT_1", uint32_t(kCoin), 2}, {"CONTAINER_FIELD_SLOT_1", uint32_t(kCoin >> 32), 3}});
    return ServerMsg(169, w.Update());
}

// The empty bag slot 20 takes a new bag.
Bytes LateBag() {
    objwrite::UpdateWriter w;
    w.Values(4, kHero,
             {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLateBag), 40},
              {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kLateBag >> 32), 41}});
    w.Create(2, kLateBag, objwrite::Movement{}, Bag(kLateBag, kSmallBag, 2, 0));
    return ServerMsg(169, w.Update());
}

Bytes FillLateBag() {
    objwrite::UpdateWriter w;
    w.Values(2, kLateBag,
             {{"CONTAINER_FIELD_SLOT_1", uint32_t(kCoin), 0}, {"CONTAINER_FIELD_SLOT_1", uint32_t(kCoin >> 32), 1}});
    return ServerMsg(169, w.Update());
}

void CacheRecords() {
    for (auto [id, name, quality] :
         {std::tuple{kHerb, "Marsh Herb", 1}, std::tuple{kBag, "Reed Satchel", 1}, std::tuple{kGemId, "Pond Pearl", 3},
          std::tuple{kSmallBag, "Eel Pouch", 1}, std::tuple{kBread, "Marsh Bread", 1}}) {
        ItemStats_C record{};
        record.m_name[0] = DBCacheDupString(name);
        record.m_quality = quality;
        record.m_inventoryType = id == kHerb ? 0 : 1;
        record.m_pageText = id == kGemId ? 3 : 0;
        record.m_classID = id == kBag || id == kSmallBag ? 1 : 7;
        g_itemDBCache.AddItem(std::move(record), int32_t(id));
    }
}

class BagRoad : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        WorldServerConfig wc;
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        wc.replies[kSwapBagRequest] = {SwapBag()};
        wc.replies[kFillPouchRequest] = {FillPouch()};
        wc.replies[kOpenRequest] = {ServerMsg(273, Le({{kHero, 8}})), ServerMsg(273, Le({{kPouch, 8}}))};
        wc.replies[kLateBagRequest] = {LateBag(), FillLateBag()};
        {
            // The bank's item grows to a stack of two.
            objwrite::UpdateWriter w;
            w.Values(1, kBanked, {{"ITEM_FIELD_STACK_COUNT", 2}});
            wc.replies[kBankStackRequest] = {ServerMsg(169, w.Update())};
        }
        Connect(std::move(wc));
        StartInterface();
        CacheRecords();
        StartGame();
        // The items' own field handlers, as the game's start installs them.
        CGItem_C::Initialize();
        // The bag events alone reach the watcher, with their arguments.
        m_watcher.UnregisterAllScriptEvents();
        FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1)", "watcher");
        for (const char* name : {"BAG_OPEN", "BAG_UPDATE", "BAG_CLOSED", "MERCHANT_SHOW", "MERCHANT_CLOSED",
                                 "PLAYERBANKBAGSLOTS_CHANGED"}) {
            m_watcher.RegisterScriptEvent(name);
        }
        // The game's own cursor in place of the test's.
        GAMEUIIMPORTS imports = GameUIImports();
        imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) -> uint32_t {
            const CURSORCONTENTS& c = CursorContents();
            *item = c.item;
            *container = c.itemContainer;
            *slot = c.itemSlot;
            *itemId = int32_t(c.virtualID);
            return c.type == UICURSOR_NONE ? CURSOR_EMPTY
                                           : (c.type == UICURSOR_ITEM ? CURSOR_ITEM : CURSOR_VIRTUAL_ITEM);
        };
        imports.clearCursor = [](int unlock) { CursorClear(unlock); };
        GameUISetImports(&imports);
        Run("BACKPACK_TOOLTIP = 'Backpack'");
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kGem) != nullptr && OBJECT_PTR(kCoin) != nullptr; }));
        CGUnit_C::m_activeMover = kHero;
        gameui::State().m_hasControl = 1;
        Take();
        EnterWorld();
    }
    void TearDown() override {
        LeaveWorld();
        CursorContentsReset();
        CGItem_C::Shutdown();
        StopGame();
        StopInterface();
        gameui::State().m_hasControl = 0;
        PanelRoad::TearDown();
    }
    static void Ask(uint32_t id) {
        CDataStore msg;
        msg.Put(id);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
};

TEST_F(BagRoad, ContainersAnswerTheirSlotsAndFollowTheBagsTheServerMoves) {
    EXPECT_EQ(Take(), (std::vector<std::string>{"PLAYERBANKBAGSLOTS_CHANGED"}));
    Run("Log(GetContainerNumSlots(0), GetContainerNumSlots(-1), GetContainerNumSlots(1), GetContainerNumSlots(2),"
        "GetContainerNumSlots(5), GetContainerNumSlots(11))"
        "Log(ContainerIDToInventoryID(1), ContainerIDToInventoryID(4), ContainerIDToInventoryID(5),"
        "ContainerIDToInventoryID(10))"
        "Log(GetContainerItemInfo(0, 1)) Log(GetContainerItemInfo(1, 1)) Log(Count(GetContainerItemInfo(1, 2)),"
        "Count(GetContainerItemInfo(1, 5)), Count(GetContainerItemInfo(0, 0)), Count(GetContainerItemInfo(7, 1)))"
        "Log(GetContainerItemLink(1, 1)) Log(GetBagName(0), GetBagName(1), GetBagName(2))"
        "Log(GetContainerItemCooldown(1, 1)) GetContainerItemInfo(0)");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "16 24 4 0 0 0", "20 23 64 69", "INV_Misc_QuestionMark 5 -1", "INV_Misc_QuestionMark 1 3 1",
                          "0 0 0 0", "|cff0070dd|Hitem:9503:0:0:0|h[Pond Pearl]|h|r", "Backpack Reed Satchel", "0 0 0",
                          "script error Usage: GetContainerItemInfo(index, slot)"}));

    // The pouch replaces the satchel: the satchel's window closes and the
    // pouch's slots are followed at once.
    Ask(kSwapBagRequest);
    ASSERT_TRUE(Until("BAG_CLOSED 1"));
    Run("Log(GetContainerNumSlots(1), GetBagName(1))");
    // The coin the server moves into the pouch is let go there.
    CGGameUI::LockItem(kCoin);
    Ask(kFillPouchRequest);
    ASSERT_TRUE(Until("BAG_UPDATE 1"));
    EXPECT_FALSE(CGGameUI::IsItemLocked(kCoin));
    Run("Log(GetContainerItemInfo(1, 2))");
    Ask(kOpenRequest);
    ASSERT_TRUE(Until("BAG_OPEN 1"));
    EXPECT_EQ(Take(), (std::vector<std::string>{"BAG_CLOSED 1", "2 Eel Pouch", "BAG_UPDATE 1",
                                                "INV_Misc_QuestionMark 1 3 1", "BAG_OPEN 0", "BAG_OPEN 1"}));
    // A bag put into an empty bag slot is followed at once.
    Ask(kLateBagRequest);
    ASSERT_TRUE(Until("BAG_UPDATE 2"));
    Run("Log(GetContainerNumSlots(2), GetContainerItemInfo(2, 1))");
    EXPECT_EQ(Take().back(), "2 INV_Misc_QuestionMark 1 3 1");
    // A change of an item in a bank slot tells the bank's window.
    m_watcher.RegisterScriptEvent("PLAYERBANKSLOTS_CHANGED");
    Ask(kBankStackRequest);
    ASSERT_TRUE(Until("PLAYERBANKSLOTS_CHANGED player"));
    Take();
    LeaveWorld();
    EXPECT_EQ(Take(), (std::vector<std::string>{"BAG_CLOSED 1", "BAG_CLOSED 2"}));
}

TEST_F(BagRoad, ItemsMoveThroughTheCursorAndSellWhileAVendorIsOpen) {
    // Picked up, the herbs are locked on the cursor; dropped on a free slot
    // of the satchel they are swapped there and stay locked.
    Run("PickupContainerItem(0, 1)");
    EXPECT_EQ(CursorContents().item, kHerbs);
    EXPECT_TRUE(CGGameUI::IsItemLocked(kHerbs));
    Run("Log(GetContainerItemInfo(0, 1)) PickupContainerItem(1, 2)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_TRUE(CGGameUI::IsItemLocked(kHerbs));
    // A locked stack cannot be split; once the server let it go, a split of
    // 0 or more than the stack does nothing, the whole stack is no split.
    Run("SplitContainerItem(0, 1, 2)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CGGameUI::UnlockItem(kHerbs);
    Run("SplitContainerItem(0, 1, 0) SplitContainerItem(0, 1, 6)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    Run("SplitContainerItem(0, 1, 5)");
    EXPECT_EQ(CursorContents().item, kHerbs);
    EXPECT_EQ(CursorContents().stackSplit, 0u);
    CursorClear(1);
    Run("SplitContainerItem(0, 1, 2) PickupContainerItem(1, 3)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // The bank's own slots stay out of reach while the bank is closed.
    CGGameUI::UnlockItem(kHerbs);
    Run("PickupContainerItem(0, 1) PickupContainerItem(-1, 1)");
    EXPECT_EQ(CursorContents().item, kHerbs);
    // So do the bank's slots and bank bag slots of the inventory: the herbs
    // stay on the cursor, put nowhere, and the bank's item is not taken.
    Run("PickupInventoryItem(40) PickupInventoryItem(63) PickupInventoryItem(69)");
    EXPECT_EQ(CursorContents().item, kHerbs);
    CursorClear(1);
    Run("PickupInventoryItem(40)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // The ammunition held as a virtual item and dropped on a bag slot
    // leaves the cursor.
    CursorSetVirtualItem(kHerb, 0, 0, UICURSOR_AMMO);
    Run("PickupContainerItem(0, 2)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);

    // A vendor's window: using the pearl sells it, and a row taken on the
    // cursor is bought into the slot it is dropped on.
    VendorItem row{1, kBread, 0, 5, 10, 0, 1};
    CGMerchantInfo::SetMerchant(kVendor, &row, 1);
    Run("UseContainerItem(1, 1) PickupMerchantItem(1)");
    EXPECT_TRUE(CGGameUI::IsItemLocked(kGem));
    EXPECT_EQ(CursorContents().type, UICURSOR_MERCHANTITEM);
    Run("PickupContainerItem(1, 4)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // Two herbs split off the stack and dropped on the window sell two.
    Run("SplitContainerItem(0, 1, 2) PickupMerchantItem(1)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_TRUE(CGGameUI::IsItemLocked(kHerbs));
    CGGameUI::UnlockItem(kHerbs);
    // The sell cursor's animation shows over an unlocked item, the unable
    // one over a row the player cannot pay for; the scripts' reset brings
    // back the mode's, which the sell cursors never change.
    CursorInitialize();
    CursorSetCursorMode(CURSOR_POINT);
    const struct {
        const char* script;
        int32_t sequence;
    } sells[] = {
        {"ShowContainerSellCursor(0, 1)", CURSOR_BUY},
        {"ResetCursor()", CURSOR_NO_SEQUENCE},
        {"ShowInventorySellCursor(20)", CURSOR_BUY},
        {"ResetCursor()", CURSOR_NO_SEQUENCE},
        {"ShowMerchantSellCursor(1)", CURSOR_BUY + CURSOR_UNABLE},
        {"ResetCursor()", CURSOR_NO_SEQUENCE},
    };
    for (const auto& s : sells) {
        Run(s.script);
        EXPECT_EQ(CursorGetSequence(), s.sequence) << s.script;
        EXPECT_EQ(CursorGetMode(), CURSOR_POINT) << s.script;
    }
    CursorDestroy();
    // The same row clicked twice leaves the cursor empty; a row held when
    // the window closes goes with it.
    Run("PickupMerchantItem(1) PickupMerchantItem(1)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    Run("PickupMerchantItem(1)");
    EXPECT_EQ(CursorContents().type, UICURSOR_MERCHANTITEM);
    Run("UseContainerItem()");
    CGMerchantInfo::CloseMerchant();
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"PLAYERBANKBAGSLOTS_CHANGED", "INV_Misc_QuestionMark 5 1 -1", "MERCHANT_SHOW",
                                        "script error Usage: UseContainerItem(index, slot)", "MERCHANT_CLOSED"}));

    // (No equip or inventory swap went out: nothing moved into the bank.)
    const std::set<uint32_t> ids = {264, 266, 267, 268, 414, 417};
    ASSERT_GE(WaitSent(ids, 5).size(), 5u);
    EXPECT_EQ(Sent(ids),
              (std::vector<Bytes>{Request(266, {19, 1, 255, 23}), Request(268, {255, 23, 19, 2, 2}),
                                  Request(414, Le({{kVendor, 8}, {kGem, 8}, {0, 1}})),
                                  Request(417, Le({{kVendor, 8}, {kBread, 4}, {kSatchel, 8}, {3, 1}, {1, 1}})),
                                  Request(414, Le({{kVendor, 8}, {kHerbs, 8}, {2, 1}}))}));
}

// Every lock and unlock of an item is heard, also when nothing changes; an
// item that is not there takes no lock, and GUID 0 is no call at all.
TEST_F(BagRoad, LocksAreForItemsThereAndEveryCallIsHeard) {
    constexpr uint64_t kGone = 0x40000000000034FFull;
    m_watcher.RegisterScriptEvent("ITEM_LOCK_CHANGED");
    Take();
    CGGameUI::LockItem(kHerbs);
    CGGameUI::LockItem(kHerbs);
    EXPECT_TRUE(CGGameUI::IsItemLocked(kHerbs));
    CGGameUI::LockItem(kGone);
    EXPECT_FALSE(CGGameUI::IsItemLocked(kGone));
    CGGameUI::UnlockItem(kHerbs);
    CGGameUI::UnlockItem(kHerbs);
    EXPECT_FALSE(CGGameUI::IsItemLocked(kHerbs));
    CGGameUI::LockItem(0);
    CGGameUI::UnlockItem(0);
    EXPECT_EQ(Take(), std::vector<std::string>(5, "ITEM_LOCK_CHANGED"));
}

// A click on nothing: an item from a bag on the cursor asks to be destroyed
// and keeps the cursor and the target, or is refused when it cannot be;
// a right click empties the cursor; with nothing on the cursor the target
// goes.
TEST_F(BagRoad, AClickOnNothingAsksToDestroyTheItemOrClearsTheTarget) {
    m_watcher.RegisterScriptEvent("DELETE_ITEM_CONFIRM");
    m_watcher.RegisterScriptEvent("UI_ERROR_MESSAGE");
    Run("ERR_ITEM_CANT_BE_DESTROYED = 'That cannot be destroyed.'");
    CGGameUI::Target(kVendor, 0);
    ASSERT_EQ(CGGameUI::GetLockedTarget(), kVendor);
    Run("PickupContainerItem(0, 1)");
    ASSERT_EQ(CursorContents().item, kHerbs);
    Take();
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_LEFT);
    EXPECT_EQ(Take(), std::vector<std::string>{"DELETE_ITEM_CONFIRM Marsh Herb"});
    EXPECT_EQ(CursorContents().item, kHerbs);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kVendor);
    auto* herbs = static_cast<CGItem_C*>(OBJECT_PTR(kHerbs));
    ASSERT_NE(herbs, nullptr);
    uint32_t& flags = herbs->GetFields()[uint32_t(OBJECT_BLOCK_WORDS) + uint32_t(ITEM_FIELD_FLAGS)];
    flags |= 0x00200000u;
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_LEFT);
    EXPECT_EQ(Take(), std::vector<std::string>{"UI_ERROR_MESSAGE That cannot be destroyed."});
    flags &= ~0x00200000u;
    EXPECT_EQ(CursorContents().item, kHerbs);
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kVendor);
    // Anything else on the cursor is emptied by the click, the target kept.
    VendorItem row{1, kBread, 0, 5, 10, 0, 1};
    CGMerchantInfo::SetMerchant(kVendor, &row, 1);
    Run("PickupMerchantItem(1)");
    ASSERT_EQ(CursorContents().type, UICURSOR_MERCHANTITEM);
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_LEFT);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), kVendor);
    CGMerchantInfo::CloseMerchant();
    CGGameUI::HandleWorldClick(MOUSE_BUTTON_LEFT);
    EXPECT_EQ(CGGameUI::GetLockedTarget(), 0u);
}

}  // namespace
