// What a cast needs in the bags and on the body, over a hero of our own
// with two stacks of a reagent, a tool, a sword in the off hand and a bow
// without chosen ammunition: each check's answer and the report it shows.

#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <string>

#include "base/ObjectHeap.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

#include "SpellReports.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint64_t kHero = 0x0000000000006C01ull;
// Each item guid has bits in both its 32-bit halves, so an inventory slot names the item only when
// both words are written.
constexpr uint64_t kDustA = 0x4000000000006C10ull, kDustB = 0x4000000000006C11ull;
constexpr uint64_t kTinder = 0x4000000000006C12ull, kSword = 0x4000000000006C13ull, kBow = 0x4000000000006C14ull;
constexpr int32_t kDust = 501, kTinderBox = 601, kSaltFlask = 602, kSwordEntry = 701, kBowEntry = 702;

std::vector<std::string> s_lines;
// Only these two reports get a text with a place for the item's name. The expected lines show the
// others by their bare key, as in "error 296 SPELL_FAILED_NEED_AMMO".
std::map<std::string, std::string> s_texts = {{"SPELL_FAILED_REAGENTS", "Needs %s"},
                                              {"SPELL_FAILED_TOTEMS", "Needs the tool %s"}};

// The name ends up in the expected messages; class and subclass are what a spell's worn-item
// demand is matched against. Only the bow passes an ammoType.
void AddStats(int32_t entry, const char* name, int32_t itemClass, int32_t subclass, int32_t ammoType = 0) {
    ItemStats_C s{};
    s.m_name[0] = DBCacheDupString(name);
    s.m_classID = itemClass;
    s.m_subClassID = subclass;
    s.m_ammoType = ammoType;
    g_itemDBCache.AddItem(std::move(s), entry);
}

std::vector<objwrite::Field> Item(uint64_t guid, int32_t entry, uint32_t count) {
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", 3});
    f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(entry)});
    f.push_back({"ITEM_FIELD_STACK_COUNT", count});
    // Owner and container are both the hero, so the item lies directly in one of the hero's slots
    // and not inside a bag object.
    for (const objwrite::Field& g : objwrite::GuidField("ITEM_FIELD_OWNER", kHero)) {
        f.push_back(g);
    }
    for (const objwrite::Field& g : objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero)) {
        f.push_back(g);
    }
    return f;
}

class SpellItems : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    // Builds from the bottom up: item stats, object manager, movement, player code, then one
    // update message that creates the hero and the items.
    void SetUp() override {
        g_itemDBCache.Clear();
        AddStats(kDust, "Ember Dust", 7, 0);
        AddStats(kTinderBox, "Tinder Box", 7, 0);
        AddStats(kSaltFlask, "Salt Flask", 7, 0);
        AddStats(kSwordEntry, "Tidecutter", 2, 4);
        AddStats(kBowEntry, "Heron Bow", 2, 2, 2);
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("spell_items_move.txt");
        CGPlayer_C::Initialize();
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> hero = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        hero.push_back({"OBJECT_FIELD_TYPE", 25});
        hero.push_back({"UNIT_FIELD_HEALTH", 100});
        const std::pair<uint32_t, uint64_t> slots[] = {
            {23, kDustA}, {24, kDustB}, {25, kTinder}, {16, kSword}, {17, kBow}};
        for (auto [slot, guid] : slots) {
            // A slot's guid takes two neighbouring 32-bit fields, low word first: slot 16 fills
            // offsets 32 and 33.
            hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
            hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
        }
        // The hero's slots name items that are created only by the blocks after this one; all six
        // go into a single update.
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        w.Create(1, kDustA, objwrite::Movement{}, Item(kDustA, kDust, 3));
        w.Create(1, kDustB, objwrite::Movement{}, Item(kDustB, kDust, 2));
        w.Create(1, kTinder, objwrite::Movement{}, Item(kTinder, kTinderBox, 1));
        w.Create(1, kSword, objwrite::Movement{}, Item(kSword, kSwordEntry, 1));
        w.Create(1, kBow, objwrite::Movement{}, Item(kBow, kBowEntry, 1));
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        spellreports::Record(&s_lines, &s_texts);
    }
    // Takes the layers down in the reverse of SetUp's order: player code, movement, then the
    // object manager and its shared state.
    void TearDown() override {
        GameUISetImports(nullptr);
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        g_itemDBCache.Clear();
    }
    // The cast is unchecked and holds because SetUp creates kHero as a player. The test asserts
    // that the pointer is not null before using it.
    CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(SpellItems, ToolsThenReagentsThenTheWornItem) {
    ASSERT_NE(Hero(), nullptr);
    // The stacks of 3 and 2 add up to 5, the limit that the first two cases probe: a need of 5
    // passes and 6 fails.
    ASSERT_EQ(Hero()->m_inventory.GetItemTypeCount(kDust, 0), 5);
    struct Case {
        const char* what;
        int32_t tool, reagent, count;
        // An itemClass of -1 asks for nothing worn. The mask has one bit per subclass, so 1 << 4
        // accepts the sword (subclass 4) and 1 << 2 the bow.
        int32_t itemClass, mask, targets;
        bool report, ok;
        std::vector<std::string> lines;
        // Last and defaulted, so that only the rows about the subclass flags have to give it.
        uint32_t bowSubclassFlags = 0;  // of the bows' subclass row
    };
    // Several rows differ from a neighbour in one respect. The off-hand sword fails with no
    // targets but passes with 0x10, and the bow without ammunition passes with subclass flag 0x10
    // but not with 0x8.
    const Case cases[] = {
        {"five of a reagent over two stacks", 0, kDust, 5, -1, 0, 0, true, true, {}},
        {"six of it", 0, kDust, 6, -1, 0, 0, true, false, {"event 359", "error 204 Needs Ember Dust"}},
        {"a tool at hand, reagents short",
         kTinderBox,
         kDust,
         6,
         -1,
         0,
         0,
         true,
         false,
         {"event 359", "error 204 Needs Ember Dust"}},
        {"a missing tool comes first",
         kSaltFlask,
         kDust,
         6,
         -1,
         0,
         0,
         true,
         false,
         {"event 359", "error 203 Needs the tool Salt Flask"}},
        {"without reporting", kSaltFlask, 0, 0, -1, 0, 0, false, false, {}},
        {"a sword only in the off hand",
         0,
         0,
         0,
         2,
         1 << 4,
         0,
         true,
         false,
         {"event 359", "error 206 SPELL_FAILED_EQUIPPED_ITEM_CLASS", "event 309"}},
        {"a bow without chosen ammunition",
         0,
         0,
         0,
         2,
         1 << 2,
         0,
         true,
         false,
         {"event 359", "error 296 SPELL_FAILED_NEED_AMMO", "event 309"}},
        {"an item-target spell needs nothing worn", 0, 0, 0, 2, 1 << 4, 0x10, true, true, {}},
        {"a bow of a subclass that fires no ammunition", 0, 0, 0, 2, 1 << 2, 0, true, true, {}, 0x10},
        {"a bow of a subclass with other flags", 0, 0, 0, 2, 1 << 2, 0, false, false, {}, 0x8},
    };
    for (const Case& c : cases) {
        SpellRec spell{};
        spell.m_ID = 1;
        spell.m_Totem[0] = c.tool;
        // The reagent sits at index 3 behind three empty entries, so a check that stopped at the
        // first empty one would miss it and the cases with six would wrongly pass.
        spell.m_Reagent[3] = c.reagent;
        spell.m_ReagentCount[3] = c.count;
        spell.m_EquippedItemClass = c.itemClass;
        spell.m_EquippedItemSubclassMask = uint32_t(c.mask);
        spell.m_Targets = uint32_t(c.targets);
        std::string error;
        DBCReloadTable(g_spellDB, {spell}, &error);
        // The row's key, class 2 and subclass 2, must match the bow's stats, or the flags under
        // test would not apply to it.
        ItemSubClassRec bows{};
        bows.m_classID = 2;
        bows.m_subClassID = 2;
        bows.m_Flags = c.bowSubclassFlags;
        DBCReloadTable(g_itemSubClassDB, {bows}, &error);
        // Fetched after the reload, so the pointer belongs to this case's record.
        const SpellRec* rec = g_spellDB.GetRecord(1);
        s_lines.clear();
        // The worn items are checked only if tools and reagents pass, so a case shows the reports
        // of one failing check at most.
        const bool ok =
            Spell_C_HaveSpellTokens(Hero(), rec, c.report) && Spell_C_HaveEquippedSpellItems(Hero(), rec, c.report);
        EXPECT_EQ(ok, c.ok) << c.what;
        // Compares the whole list in order, so an empty list also demands that nothing was
        // reported.
        EXPECT_EQ(s_lines, c.lines) << c.what;
    }
}

}  // namespace
