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
    auto item = [&w](uint64_t guid, uint32_t entry, uint64_t holder, std::vector<Field> more) {
        std::vector<Field> f = objwrite::Base(guid, more.empty() ? 3 : 7, {{"OBJECT_FIELD_ENTRY", entry}});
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
    item(kStone, kStoneEntry, kSack, {});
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
    }
    Mark(n++);
    const std::vector<std::vector<Bytes>> groups = Groups(n);
    ASSERT_EQ(groups.size(), size_t(n) + 1);
    EXPECT_EQ(groups[1], (std::vector<Bytes>{Le(CMSG_USE_ITEM, {{255, 1}, {23, 1}, {0, 1}, {0, 2}})}));
    EXPECT_EQ(groups[2], (std::vector<Bytes>{Le(CMSG_USE_ITEM, {{19, 1}, {2, 1}, {1, 1}, {0, 2}})}));
    g_itemDBCache.Clear();
    Leave();
}

}  // namespace
