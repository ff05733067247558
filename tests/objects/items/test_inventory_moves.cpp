// Inventory moves reach our world server byte for byte: equipping an item
// from a bag's slot or the cursor's item (by position, without a container,
// ammunition by id), swaps within the player and between bags, placing an
// item that has no container, a move that names an unknown bag (nothing
// sent), an equip that binds (asked first, sent once confirmed), the item
// right click, and the uses the player hands on (quests, loot, presents and
// charters).

#include "objects/GameUIRecorder.h"
#include "objects/WorldGameFixture.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "tools/objwrite/ObjWriter.h"

using nettest::Bytes;

namespace {

// The item guids differ only in their low bytes and share the high byte 0x40, so a guid in an
// expected message reads as its low bytes first and 0x40 last: kLoose becomes 05 02 00 00 00 00 00
// 40.
constexpr uint64_t kHero = 0x0000000000002B21ull;
constexpr uint64_t kPouch = 0x4000000000000201ull, kGem = 0x4000000000000202ull, kSword = 0x4000000000000203ull,
                   kArrows = 0x4000000000000204ull, kLoose = 0x4000000000000205ull, kBoots = 0x4000000000000206ull,
                   kStrangeBag = 0x4000000000000299ull;
constexpr int32_t kPouchEntry = 7101, kGemEntry = 7102, kSwordEntry = 7103, kArrowEntry = 7104, kBootsEntry = 7105;

// A guid fills two 32-bit fields, low half first. kGem at index 0 gives 0x202 at index 0 and
// 0x40000000 at index 1, so a caller filling an array of guids must step the index by two.
std::vector<objwrite::Field> Guid(const char* name, uint64_t guid, uint32_t index = 0) {
    return {{name, uint32_t(guid), index}, {name, uint32_t(guid >> 32), index + 1}};
}

// The slot count decides what is created. The default of -1 makes a plain item and ignores the
// contents; zero or more makes a container with type 0x7, a slot count and the guids it holds. A
// container of 0 leaves the item in nothing.
void WriteItem(objwrite::UpdateWriter& w, uint64_t guid, int32_t entry, uint64_t container, int32_t slots = -1,
               std::vector<uint64_t> contents = {}) {
    std::vector<objwrite::Field> f = Guid("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", slots >= 0 ? 0x7u : 0x3u});
    f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(entry)});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    for (const auto& o : Guid("ITEM_FIELD_OWNER", kHero)) {
        f.push_back(o);
    }
    for (const auto& o : Guid("ITEM_FIELD_CONTAINED", container)) {
        f.push_back(o);
    }
    f.push_back({"ITEM_FIELD_STACK_COUNT", 1});
    if (slots >= 0) {
        f.push_back({"CONTAINER_FIELD_NUM_SLOTS", uint32_t(slots)});
        for (size_t i = 0; i < contents.size(); ++i) {
            // Slot i starts at field 2 * i because each guid takes two, so the second item would
            // land on indexes 2 and 3.
            for (const auto& o : Guid("CONTAINER_FIELD_SLOT_1", contents[i], uint32_t(2 * i))) {
                f.push_back(o);
            }
        }
    }
    w.Create(slots >= 0 ? ID_CONTAINER : ID_ITEM, guid, objwrite::Movement{}, f);
}

// Puts an item record straight into the cache under its entry. The class and race masks are -1,
// which sets every bit, so neither narrows who may use the item.
void Record(int32_t entry, int32_t cls, int32_t inventoryType, int32_t bonding) {
    ItemStats_C rec{};
    rec.m_classID = cls;
    rec.m_inventoryType = inventoryType;
    rec.m_bonding = bonding;
    rec.m_allowableClass = -1;
    rec.m_allowableRace = -1;
    rec.m_name[0] = DBCacheDupString("Thing");
    g_itemDBCache.AddItem(std::move(rec), entry);
}

// The interface's cursor, as the inventory panels would set it.
struct Cursor {
    uint32_t kind = CURSOR_EMPTY;
    uint64_t item = 0, container = 0;
    int32_t slot = 0, id = 0;
};
// Kept at namespace scope because the import callbacks below capture nothing and can reach the
// cursor only through shared state.
Cursor s_cursor;

class InventoryMoves : public worldgame::WorldGame {
protected:
    // Call this after Connect and before the character login, as both tests do; StopGame then ends
    // the item and inventory code before the objects, and empties the record cache last.
    void StartGame() {
        StartObjects("invmoves_move.txt");
        CGItem_C::Initialize();
    }
    void StopGame() {
        CGItem_C::Shutdown();
        CGPlayer_C::InventoryMovesShutdown();
        StopObjects();
        g_itemDBCache.Clear();
    }
};

TEST_F(InventoryMoves, RequestsReachTheServerByteForByte) {
    Record(kPouchEntry, 1, 18, 0);
    Record(kGemEntry, 7, 0, 0);
    Record(kSwordEntry, 2, 13, 0);
    Record(kArrowEntry, 6, 24, 0);
    // The only record with a nonzero bonding value, which is what makes the later swap of the
    // boots ask before it sends.
    Record(kBootsEntry, 4, 8, 2);
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kGem, kGemEntry, kPouch);
        WriteItem(w, kPouch, kPouchEntry, kHero, 4, {kGem});
        WriteItem(w, kSword, kSwordEntry, kHero);
        WriteItem(w, kArrows, kArrowEntry, kHero);
        WriteItem(w, kBoots, kBootsEntry, kHero);
        WriteItem(w, kLoose, kGemEntry, 0);
        // This bag exists as an object but sits in none of the hero's slots, so it tests a known
        // container that the player does not hold.
        WriteItem(w, kStrangeBag, kPouchEntry, 0, 4);
        std::vector<objwrite::Field> f = Guid("OBJECT_FIELD_GUID", kHero);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        f.push_back({"UNIT_FIELD_LEVEL", 10});
        // Slot 19 holds the pouch and becomes the bag byte of the messages; the other three lie
        // directly on the player. The field index is doubled for the two halves of a guid, so slot
        // 19 fills indexes 38 and 39.
        for (auto [slot, item] :
             std::vector<std::pair<uint32_t, uint64_t>>{{19, kPouch}, {23, kSword}, {24, kBoots}, {25, kArrows}}) {
            for (const auto& o : Guid("PLAYER_FIELD_INV_SLOT_HEAD", item, 2 * slot)) {
                f.push_back(o);
            }
        }
        w.Create(ID_PLAYER, kHero, objwrite::Movement{}, f, 1);
        Connect(kHero, "Tamsin", w.Update());
    }
    // A fatal assertion inside a helper returns only from that helper, so the test has to check
    // for it before going on.
    ASSERT_FALSE(HasFatalFailure());
    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    // Seven items and the hero make eight objects; the moves below look them up by guid, so all
    // must have arrived first.
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 8; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);

    GameUIRecorder ui;
    // Starts from the recorder's imports and replaces just the cursor callbacks, so events are
    // still recorded while the cursor is read from s_cursor.
    GAMEUIIMPORTS imports = GameUIImports();
    imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t* slot, int32_t* id) {
        *item = s_cursor.item;
        *container = s_cursor.container;
        *slot = s_cursor.slot;
        *id = s_cursor.id;
        return s_cursor.kind;
    };
    imports.clearCursor = [](int) { s_cursor = Cursor{}; };
    imports.setCursorItem = [](uint64_t item, uint64_t container, int32_t slot, int) {
        s_cursor = Cursor{CURSOR_ITEM, item, container, slot, 0};
    };
    GameUISetImports(&imports);
    auto cursor = [](uint64_t item, uint64_t container, int32_t slot) {
        s_cursor = Cursor{CURSOR_ITEM, item, container, slot, 0};
    };
    hero->AutoEquipItem(kPouch, 0, 0);                 // 264: the gem from the pouch's slot 0
    hero->AutoEquipItem(kPouch, 3, 0);                 // an empty slot: nothing
    hero->AutoEquipItem(0x4000000000000277ull, 0, 0);  // an unknown container: nothing
    cursor(kGem, kPouch, 0);
    hero->AutoEquipCursorItem(0);  // 264: pouch in slot 19, its slot 0
    cursor(kArrows, kHero, 25);
    hero->AutoEquipCursorItem(0);  // 614: ammunition by id
    cursor(kLoose, 0, 0);
    hero->AutoEquipCursorItem(0);  // 260: no container
    s_cursor = Cursor{CURSOR_VIRTUAL_ITEM, 0, 0, 0, 4242};
    hero->AutoEquipCursorItem(0);  // 614: a virtual item
    // The cursor reports slot 15, the same slot the next call names as the sword's destination,
    // although the update placed the sword in slot 23.
    cursor(kSword, kHero, 15);
    hero->AutoEquipCursorItem(0);                         // worn already: nothing
    hero->SwapItems(kSword, kHero, 23, kHero, 15, 0);     // 267
    hero->SwapItems(kGem, kPouch, 0, kHero, 26, 0);       // 266: backpack slot 26 of the player
    hero->SwapItems(kLoose, 0, 0, kPouch, 1, 0);          // 269
    hero->SwapItems(kGem, kPouch, 0, kStrangeBag, 2, 0);  // a bag the player does not hold: nothing
    hero->SwapItems(kBoots, kHero, 24, kHero, 7, 0);      // binds when equipped: asked first
    EXPECT_EQ(ui.Matching("event"), (std::vector<std::string>{"event 259 0"}));
    // The swap of the boots must not have sent anything itself: if it had, this confirmation would
    // add a second 267 with slots 24 and 7 to the list.
    CGPlayer_C::ClearPendingEquip(0, 1);                       // 267 once confirmed
    static_cast<CGItem_C*>(OBJECT_PTR(kGem))->OnRightClick();  // 261
    // Each message starts with its number as four little-endian bytes, so 264 is 08 01 00 00. Bag
    // byte 255 means the player's own slots. 267 gives source then destination, while 266 gives
    // the destination pair first: 255, 26, then 19, 0. The ammunition entry 7104 is 0x1BC0, sent
    // as C0 1B. A message from one of the calls marked "nothing" would push the later ones out of
    // place.
    const std::vector<Bytes> want = {
        {0x08, 0x01, 0, 0, 19, 0},
        {0x08, 0x01, 0, 0, 19, 0},
        {0x66, 0x02, 0, 0, 0xC0, 0x1B, 0, 0},
        {0x04, 0x01, 0, 0, 0x05, 0x02, 0, 0, 0, 0, 0, 0x40},
        {0x66, 0x02, 0, 0, 0x92, 0x10, 0, 0},
        {0x0B, 0x01, 0, 0, 23, 15},
        {0x0A, 0x01, 0, 0, 255, 26, 19, 0},
        {0x0D, 0x01, 0, 0, 0x05, 0x02, 0, 0, 0, 0, 0, 0x40, 19, 1},
        {0x0B, 0x01, 0, 0, 24, 7},
        {0x05, 0x01, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0, 0x40},
    };
    EXPECT_EQ(WaitSent({260, 261, 264, 266, 267, 269, 614}, want.size()), want);
    StopGame();
    ClientServices_Disconnect();
}

// Using an item hands it to the player: a quest letter asks about its quest
// (388), a lootable box and a wrapped present are opened (172, bag and
// slot), a charter asks for its signatures (444); wrapping paper waits for
// the item to wrap and sends nothing yet.
TEST_F(InventoryMoves, ItemUsesReachTheServer) {
    constexpr uint64_t kLetter = 0x4000000000000211ull, kBox = 0x4000000000000212ull,
                       kPresent = 0x4000000000000213ull, kPaper = 0x4000000000000214ull,
                       kCharter = 0x4000000000000215ull;
    constexpr int32_t kLetterEntry = 7111, kBoxEntry = 7112, kPresentEntry = 7113, kPaperEntry = 7114,
                      kCharterEntry = 7115;
    struct Use {
        uint64_t item;
        int32_t entry;
        int32_t flags;
        int32_t quest;
    };
    // The present and the paper carry the same record flag, 0x200; only a flag on the item object,
    // set after login, tells them apart.
    const Use uses[] = {{kLetter, kLetterEntry, 0, 77},
                        {kBox, kBoxEntry, 0x4, 0},
                        {kPresent, kPresentEntry, 0x200, 0},
                        {kPaper, kPaperEntry, 0x200, 0},
                        {kCharter, kCharterEntry, 0x2000, 0}};
    for (const Use& u : uses) {
        Record(u.entry, 15, 0, 0);
        // The record is edited in place in the cache, since Record takes neither flags nor a
        // starting quest.
        ItemStats_C* rec = g_itemDBCache.GetRecord(u.entry);
        ASSERT_NE(rec, nullptr);
        rec->m_flags = u.flags;
        rec->m_startQuest = u.quest;
    }
    {
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> f = Guid("OBJECT_FIELD_GUID", kHero);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        f.push_back({"UNIT_FIELD_LEVEL", 10});
        uint32_t slot = 23;
        for (const Use& u : uses) {
            WriteItem(w, u.item, u.entry, kHero);
            // The range expression is evaluated once per item, so the slot advances by one for
            // each use and not for each half of the guid: letter 23, box 24, present 25, paper 26,
            // charter 27.
            for (const auto& o : Guid("PLAYER_FIELD_INV_SLOT_HEAD", u.item, 2 * slot++)) {
                f.push_back(o);
            }
        }
        w.Create(ID_PLAYER, kHero, objwrite::Movement{}, f, 1);
        Connect(kHero, "Tamsin", w.Update());
    }
    ASSERT_FALSE(HasFatalFailure());
    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 6; }));
    ASSERT_NE(OBJECT_PTR(kHero), nullptr);
    GameUIRecorder ui;
    // Has to be set before the loop below, or the present would be used as wrapping paper.
    static_cast<CGItem_C*>(OBJECT_PTR(kPresent))->m_block[ITEM_FIELD_FLAGS] |= ITEMFLAG_WRAPPED;
    for (const Use& u : uses) {
        CGItem_C* item = static_cast<CGItem_C*>(OBJECT_PTR(u.item));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Use(0), 0);
    }
    // The paper sends nothing, so the remembered guid is the evidence that its use was taken up.
    EXPECT_EQ(CGPlayer_C::s_giftWrapItem, kPaper);
    // The letter sends its guid and quest 77 as four bytes. The box and the present send only a
    // position, 255 with slots 24 and 25, and the charter sends its guid alone.
    const std::vector<Bytes> want = {
        {0x84, 0x01, 0, 0, 0x11, 0x02, 0, 0, 0, 0, 0, 0x40, 77, 0, 0, 0},
        {0xAC, 0, 0, 0, 255, 24},
        {0xAC, 0, 0, 0, 255, 25},
        {0xBC, 0x01, 0, 0, 0x15, 0x02, 0, 0, 0, 0, 0, 0x40},
    };
    EXPECT_EQ(WaitSent({172, 388, 444}, want.size()), want);
    // The waiting paper is held in a static member, not in the hero, so it is cancelled before the
    // objects go away.
    CGPlayer_C::CancelGiftWrap();
    StopGame();
    ClientServices_Disconnect();
}

}  // namespace
