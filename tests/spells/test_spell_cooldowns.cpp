// The server's cooldown messages over our world server's objects, each
// through the module's own dispatch: a spell's cooldown for the hero (with
// the weapon speeds its category asks for), for the pet and for a stranger;
// an item's cooldown; the cooldown cheat; and a pet's confirmed cast, which
// goes into the pet's history. Then the use of an item, which names where
// the item sits: its container's slot (255 for the hero's own), its slot in
// that container and which of its spells.

#include <gtest/gtest.h>

#include "SpellWorld.h"
#include "dbcache/DBCache.h"

using namespace spelltest;

namespace {

enum : int32_t { kSwing = 401, kShot = 402, kCharmSpell = 403, kSecondSpell = 404 };
constexpr int32_t kWeaponCategory = 20;
constexpr uint64_t kBlade = 0x4000000000004B01ull;  // main hand, 2.5 s
constexpr uint64_t kBow = 0x4000000000004B02ull;    // ranged slot, 3 s
constexpr uint64_t kCharm = 0x4000000000004B03ull;  // backpack, casts the charm spell
constexpr uint64_t kSack = 0x4000000000004B04ull;   // bag slot 19, four slots
constexpr uint64_t kStone = 0x4000000000004B05ull;  // the sack's third slot, its second spell
constexpr uint64_t kPet = 0xF140000000004B10ull;    // summoned by the hero
constexpr uint32_t kBladeEntry = 9701, kBowEntry = 9702, kCharmEntry = 9703, kSackEntry = 9704, kStoneEntry = 9705;

void LoadTables() {
    std::string error;
    SpellRec swing = Spell(kSwing);
    swing.m_RecoveryTime = 1500;
    swing.m_Category = kWeaponCategory;
    swing.m_CategoryRecoveryTime = 3000;
    SpellRec shot = Spell(kShot);
    shot.m_Attributes = 0x2;
    shot.m_Category = kWeaponCategory + 1;
    shot.m_CategoryRecoveryTime = 1000;
    SpellRec charm = Spell(kCharmSpell);
    charm.m_RecoveryTime = 5000;
    DBCReloadTable(g_spellDB, {swing, shot, charm, Spell(kSecondSpell)}, &error);
    SpellCategoryRec weapon{};
    weapon.m_ID = kWeaponCategory;
    weapon.m_Flags = 0x1;
    DBCReloadTable(g_spellCategoryDB, {weapon}, &error);
    auto item = [](uint32_t entry, int32_t delay, int32_t spell, uint32_t index = 0) {
        ItemStats_C rec{};
        rec.m_delay = delay;
        rec.m_spellID[index] = spell;
        g_itemDBCache.AddItem(std::move(rec), int32_t(entry));
    };
    item(kBladeEntry, 2500, 0);
    item(kBowEntry, 3000, 0);
    item(kCharmEntry, 0, kCharmSpell);
    item(kSackEntry, 0, 0);
    item(kStoneEntry, 0, kSecondSpell, 1);
}

// The hero's gear and pet, as the server's update message brings them.
void PlaceGear() {
    objwrite::UpdateWriter w;
    std::vector<Field> slots;
    auto item = [&w](uint64_t guid, uint32_t entry, uint64_t holder, std::vector<Field> more, uint32_t flags = 0) {
        std::vector<Field> f = objwrite::Base(guid, more.empty() ? 3 : 7, {{"OBJECT_FIELD_ENTRY", entry}});
        if (flags != 0) {
            f.push_back({"ITEM_FIELD_FLAGS", flags});
        }
        for (auto [name, who] : {std::pair{"ITEM_FIELD_CONTAINED", holder}, std::pair{"ITEM_FIELD_OWNER", kHero}}) {
            for (const Field& c : objwrite::GuidField(name, who)) {
                f.push_back(c);
            }
        }
        f.insert(f.end(), more.begin(), more.end());
        w.Create(more.empty() ? 1 : 2, guid, objwrite::Movement{}, f);
    };
    for (auto [guid, slot] :
         {std::pair{kBlade, 15u}, std::pair{kBow, 17u}, std::pair{kSack, 19u}, std::pair{kCharm, 23u}}) {
        slots.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
        slots.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
    }
    item(kBlade, kBladeEntry, kHero, {});
    item(kBow, kBowEntry, kHero, {});
    item(kCharm, kCharmEntry, kHero, {});
    item(kSack, kSackEntry, kHero,
         {{"CONTAINER_FIELD_NUM_SLOTS", 4},
          {"CONTAINER_FIELD_SLOT_1", uint32_t(kStone), 4},
          {"CONTAINER_FIELD_SLOT_1", uint32_t(kStone >> 32), 5}});
    item(kStone, kStoneEntry, kSack, {}, 0x00400000);  // its use shows as in progress
    w.Values(4, kHero, slots);
    std::vector<Field> pet = UnitFields(kPet, 9, kTplSettler);
    for (const Field& c : objwrite::GuidField("UNIT_FIELD_SUMMONEDBY", kHero)) {
        pet.push_back(c);
    }
    w.Create(3, kPet, At(2, 2), pet);
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
}

class SpellCooldowns : public SpellWorld {
protected:
    static void Run(uint32_t id, std::initializer_list<std::pair<uint64_t, int>> values) {
        const Bytes b = Le(0, values);
        CDataStore msg(b.data() + 4, uint32_t(b.size() - 4));
        EXPECT_EQ(Spell_C_HandleMessage(id, OsGetAsyncTimeMsPrecise(), &msg), 1);
    }
    // The duration a history shows for a spell, 0 when none runs.
    static uint32_t Shown(int32_t spell, uint32_t history) {
        uint32_t duration = 0, start = 0;
        int enabled = 0;
        return Spell_C_GetSpellCooldown(spell, history, &duration, &start, &enabled) ? duration : 0;
    }
};

TEST_F(SpellCooldowns, EachMessageFillsItsHistoryAndRefreshesItsWindows) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    PlaceGear();
    ASSERT_NE(OBJECT_PTR(kPet), nullptr);
    SpellUI ui;
    SPELLUIIMPORTS imports = SpellUIImports();
    imports.petGuid = [] { return kPet; };
    SpellUISetImports(&imports);

    struct Case {
        const char* what;
        uint32_t id;
        std::vector<std::pair<uint64_t, int>> fields;
        int32_t spell;
        uint32_t player, pet;  // the durations shown after it
        uint32_t refreshes;
    };
    const Case cases[] = {
        {"the hero's: the category waits the blade's 2.5 s per second",
         SMSG_SPELL_COOLDOWN,
         {{kSwing, 4}, {kHero, 8}, {0, 2}},
         kSwing,
         7500,
         0,
         SPELLREFRESH_COOLDOWNS},
        {"the server's own time", SMSG_SPELL_COOLDOWN, {{kSwing, 4}, {kHero, 8}, {2200, 2}}, kSwing, 2200, 0,
         SPELLREFRESH_COOLDOWNS},
        {"a ranged spell's category adds the bow's delay past half a second",
         SMSG_SPELL_COOLDOWN,
         {{kShot, 4}, {kHero, 8}, {0, 2}},
         kShot,
         3500,
         0,
         SPELLREFRESH_COOLDOWNS},
        {"the pet's", SMSG_SPELL_COOLDOWN, {{kSwing, 4}, {kPet, 8}, {0, 2}}, kSwing, 0, 7500, SPELLREFRESH_PET},
        {"a stranger's changes nothing", SMSG_SPELL_COOLDOWN, {{kSwing, 4}, {kBoar, 8}, {0, 2}}, kSwing, 0, 0, 0},
        {"the hero's confirmed cast: the category waits the blade's 2.5 s per second too",
         SMSG_SPELL_GO,
         {{kHero, 8}, {kHero, 8}, {kSwing, 4}, {0, 2}, {0, 1}, {0, 1}, {0, 2}},
         kSwing,
         7500,
         0,
         SPELLREFRESH_COOLDOWNS},
        {"the server's start of a held cooldown tells the bags too",
         SMSG_COOLDOWN_EVENT,
         {{kSwing, 4}, {kHero, 8}},
         kSwing,
         0,
         0,
         SPELLREFRESH_COOLDOWNS | SPELLREFRESH_BAGS},
        {"the pet's confirmed cast, on the table's own times",
         SMSG_SPELL_GO,
         {{kPet, 8}, {kPet, 8}, {kSwing, 4}, {0, 2}, {0, 1}, {0, 1}, {0, 2}},
         kSwing,
         0,
         3000,
         SPELLREFRESH_PET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spell_C_ClearCooldowns();
        ui.refreshes = 0;
        const Bytes b = [&] {
            Bytes out;
            for (auto [v, width] : c.fields) {
                for (int i = 0; i < width; ++i) {
                    out.push_back(uint8_t(v >> (8 * i)));
                }
            }
            return out;
        }();
        CDataStore msg(b.data(), uint32_t(b.size()));
        EXPECT_EQ(Spell_C_HandleMessage(c.id, OsGetAsyncTimeMsPrecise(), &msg), 1);
        EXPECT_EQ(Shown(c.spell, SPELL_HISTORY_PLAYER), c.player);
        EXPECT_EQ(Shown(c.spell, SPELL_HISTORY_PET), c.pet);
        EXPECT_EQ(ui.refreshes & ~uint32_t(SPELLREFRESH_USABLE), c.refreshes);
    }

    // An item's cooldown is its own 30 s, shown by the item and told to the
    // bags; the cheat clears the hero's history and tells them again.
    Spell_C_ClearCooldowns();
    ui.refreshes = 0;
    Run(SMSG_ITEM_COOLDOWN, {{kCharm, 8}, {kCharmSpell, 4}});
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    EXPECT_TRUE(Spell_C_GetItemCooldown(int32_t(kCharmEntry), &duration, &start, &enabled));
    EXPECT_EQ(duration, 30000u);
    EXPECT_EQ(ui.refreshes, uint32_t(SPELLREFRESH_COOLDOWNS | SPELLREFRESH_BAGS));
    Run(SMSG_SPELL_COOLDOWN, {{kSwing, 4}, {kPet, 8}, {0, 2}});
    ui.refreshes = 0;
    Run(SMSG_COOLDOWN_CHEAT, {{kHero, 8}});
    EXPECT_FALSE(Spell_C_GetItemCooldown(int32_t(kCharmEntry), &duration, &start, &enabled));
    EXPECT_EQ(Shown(kSwing, SPELL_HISTORY_PET), 7500u) << "the pet's history stays";
    EXPECT_EQ(ui.refreshes & uint32_t(SPELLREFRESH_BAGS), uint32_t(SPELLREFRESH_BAGS));
    Run(SMSG_COOLDOWN_CHEAT, {{kPet, 8}});
    EXPECT_EQ(Shown(kSwing, SPELL_HISTORY_PET), 0u);

    SpellUISetImports(nullptr);
    g_itemDBCache.Clear();
    Leave();
}

TEST_F(SpellCooldowns, ItemUseNamesWhereTheItemSits) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    PlaceGear();
    ASSERT_NE(OBJECT_PTR(kStone), nullptr);
    SpellUI ui;
    const std::pair<int32_t, uint64_t> uses[] = {{kCharmSpell, kCharm}, {kSecondSpell, kStone}};
    uint32_t n = 0;
    for (auto [spell, guid] : uses) {
        Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
        Mark(n++);
        EXPECT_EQ(Spell_C_CastSpell(spell, static_cast<CGItem_C*>(OBJECT_PTR(guid)), 0), 1) << spell;
        // Only an item of the in-progress flag makes its spell modal.
        EXPECT_EQ(Spell_C_GetModalSpell(), guid == kStone ? spell : 0) << spell;
        EXPECT_EQ(Spell_C_GetModalItem(), guid == kStone ? guid : 0u) << spell;
    }
    Mark(n++);
    const std::vector<std::vector<Bytes>> groups = Groups(n);
    ASSERT_EQ(groups.size(), size_t(n) + 1);
    EXPECT_EQ(groups[1], (std::vector<Bytes>{Le(CMSG_USE_ITEM, {{255, 1}, {23, 1}, {0, 1}, {0, 2}})}));
    EXPECT_EQ(groups[2], (std::vector<Bytes>{Le(CMSG_USE_ITEM, {{19, 1}, {2, 1}, {1, 1}, {0, 2}})}));
    g_itemDBCache.Clear();
    Leave();
}

// The hero's confirmed casts of a charm whose item record the cache does
// not hold yet: the cast waits in the item waiting table (a second cast of
// the same charm takes the place of the first), and when the world server
// answers the cache's query, the charm's own cooldown runs from the cast
// and the bags are told.
TEST_F(SpellCooldowns, AnItemCastWaitsForItsRecordAndCoolsDownWhenTheCacheAnswers) {
    constexpr uint64_t kLate = 0x4000000000004B06ull;
    constexpr uint32_t kLateEntry = 9706, kAnswer = 0x3F1;
    LoadTables();
    ItemStats_C record{};
    record.m_spellID[0] = kCharmSpell;
    record.m_spellCooldown[0] = 4000;
    record.m_spellCategoryCooldown[0] = -1;
    CDataStore reply;
    reply.Put(kLateEntry);
    record.Pack(reply);
    // The item query goes unanswered until the test asks for the answer.
    std::map<uint32_t, std::vector<Bytes>> replies;
    replies[kAnswer] = {nettest::ServerMsg(DBCACHE_MSG_ITEM_REPLY,
                                           Bytes(reply.Buffer(), reply.Buffer() + reply.Size()))};
    Enter(replies);
    ASSERT_FALSE(HasFatalFailure());
    DBCache_RegisterHandlers();
    {
        objwrite::UpdateWriter w;
        std::vector<Field> f = objwrite::Base(kLate, 3, {{"OBJECT_FIELD_ENTRY", kLateEntry}});
        for (const Field& c : objwrite::GuidField("ITEM_FIELD_OWNER", kHero)) {
            f.push_back(c);
        }
        w.Create(1, kLate, objwrite::Movement{}, f);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    ASSERT_NE(OBJECT_PTR(kLate), nullptr);
    ASSERT_EQ(g_itemDBCache.GetRecord(int32_t(kLateEntry)), nullptr);
    SpellUI ui;
    Spell_C_ClearCooldowns();
    const uint32_t before = OsGetAsyncTimeMsPrecise();
    for (int32_t spell : {int32_t(kSecondSpell), int32_t(kCharmSpell)}) {
        Run(SMSG_SPELL_GO, {{kLate, 8}, {kHero, 8}, {uint64_t(spell), 4}, {0, 2}, {0, 1}, {0, 1}, {0, 2}});
    }
    const uint32_t after = OsGetAsyncTimeMsPrecise();
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    EXPECT_FALSE(Spell_C_GetItemCooldown(int32_t(kLateEntry), &duration, &start, &enabled));
    EXPECT_EQ(Spell_C_History(SPELL_HISTORY_PLAYER).ActiveCount(), 0u);
    ui.refreshes = 0;

    CDataStoreCache<16> ask;
    ask.Put(kAnswer);
    ask.Finalize();
    ClientServices_Send(&ask);
    ASSERT_TRUE(Pump([] { return g_itemDBCache.GetRecord(int32_t(kLateEntry)) != nullptr; }));
    EXPECT_EQ(Spell_C_History(SPELL_HISTORY_PLAYER).ActiveCount(), 1u) << "one entry, of the later cast";
    ASSERT_TRUE(Spell_C_GetItemCooldown(int32_t(kLateEntry), &duration, &start, &enabled));
    EXPECT_EQ(duration, 4000u);
    EXPECT_GE(int32_t(start - before), 0);
    EXPECT_LE(int32_t(start - after), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(ui.refreshes & uint32_t(SPELLREFRESH_BAGS), uint32_t(SPELLREFRESH_BAGS));

    DBCache_ClearHandlers();
    g_itemDBCache.Clear();
    Leave();
}

// The hero's confirmed casts collect the histories' run-out entries at most
// every 120 s, on a clock the test sets just below its wrap. Two casts half
// the clock apart come first, so that the second one collects whatever
// time the last collection set; an entry run out stays until a cast 120 s
// after it.
TEST_F(SpellCooldowns, ConfirmedCastsCollectRunOutEntriesEveryTwoMinutes) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    static uint64_t s_micros = 0;
    auto cast = [](uint32_t at) {
        s_micros = uint64_t(at) * 1000;
        Run(SMSG_SPELL_GO, {{kHero, 8}, {kHero, 8}, {kCharmSpell, 4}, {0, 2}, {0, 1}, {0, 1}, {0, 2}});
    };
    const SpellHistory& history = Spell_C_History(SPELL_HISTORY_PLAYER);
    Spell_C_ClearCooldowns();
    OsTimeSetMonotonicSource([] { return s_micros; });
    const uint32_t t0 = 0xFFFF0000u;  // 65.5 s before the wrap
    cast(t0 - 0x80000000u);
    cast(t0);
    EXPECT_EQ(history.ActiveCount(), 1u) << "the first cast's entry was collected";
    struct Step {
        uint32_t at;     // after t0
        uint32_t count;  // entries after the cast
    };
    const Step steps[] = {
        {60000, 2},   // t0's entry has run out (5 s), but no collection yet
        {119999, 3},  // just before the two minutes
        {120000, 2},  // collected: the last cast's entry still runs, and this one
        {180000, 3},
        {240000, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        cast(t0 + step.at);
        EXPECT_EQ(history.ActiveCount(), step.count);
    }
    OsTimeSetMonotonicSource(nullptr);
    Spell_C_ClearCooldowns();
    Leave();
}

}  // namespace
