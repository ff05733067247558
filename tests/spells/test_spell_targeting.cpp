// Targeting mode over our world server, by kind of target: a game object
// whose lock answers to the spell against one it does not, terrain points,
// a corpse, an item, the trading partner's item, and the placement model's
// facing turned by the housing rotation.

#include <gtest/gtest.h>

#include <cstring>

#include "SpellWorld.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"

using namespace spelltest;

namespace {

enum : int32_t {
    kOpen = 201,     // opens locks of lock type 5
    kPoints = 202,   // a source, then a destination point
    kRaise = 203,    // a corpse
    kEnchant = 204,  // an item
    kHousing = 205,  // places a house piece
    kPick = 206,     // opens by its second effect, of kind 59
    kUnitClickFirst = 210,
};

// A unit clicked while a spell waits for one: its life and flags against
// the kinds the spell takes.
struct UnitClick {
    const char* what;
    uint32_t targets;     // column 9
    uint32_t attrExB;     // third attributes
    uint64_t unit;
    bool dead;
    uint32_t unitFlags;
    uint32_t petNumber;
    bool taken;
    uint16_t left;        // the kinds still wanted afterwards
};
const UnitClick kUnitClicks[] = {
    {"a living unit, any unit", 0x0002, 0, kWarden, false, 0, 0, true, 0},
    {"a dead unit, any unit", 0x0002, 0, kWarden, true, 0, 0, false, 0x0002},
    {"a dead unit, any unit, dead allowed", 0x0002, 0x1, kWarden, true, 0, 0, true, 0},
    {"a unit of flag 0x100, any unit", 0x0002, 0, kWarden, false, 0x100, 0, false, 0x0002},
    {"a unit of flag 0x100, a friend", 0x0100, 0, kWarden, false, 0x100, 0, true, 0},
    {"a living unit, a dead friend", 0x0500, 0, kWarden, false, 0, 0, false, 0x0500},
    {"a dead unit, a dead friend", 0x0500, 0, kWarden, true, 0, 0, true, 0},
    {"a living unit, any unit or corpse", 0x8002, 0, kWarden, false, 0, 0, true, 0x8000},
    {"a dead unit, any unit or corpse", 0x8002, 0, kWarden, true, 0, 0, true, 0},
    {"a dead creature, a corpse", 0x8000, 0, kWarden, true, 0, 0, false, 0x8000},
    {"a dead pet, a corpse", 0x8000, 0, kWarden, true, 0, 7, true, 0},
};
constexpr uint64_t kChest = 0xF110000000004A20ull;  // lock row 34, 3 yards west
constexpr uint64_t kStone = 0xF110000000004A21ull;  // no lock, 3 yards south
constexpr uint64_t kBody = 0xF101000000004A22ull;   // a settler's corpse
constexpr uint64_t kClaimedBody = 0xF101000000004A23ull;
constexpr uint64_t kRing = 0x4000000000004A24ull;
constexpr int32_t kChestEntry = 7100, kStoneEntry = 7101;

void LoadTables() {
    std::string error;
    SpellRec open = Spell(kOpen);
    open.m_Targets = 0x800;
    open.m_Effect[0] = 33;
    open.m_EffectMiscValue[0] = 5;
    SpellRec points = Spell(kPoints);
    points.m_Targets = 0x60;
    SpellRec raise = Spell(kRaise);
    raise.m_Targets = 0x8000;
    SpellRec enchant = Spell(kEnchant);
    enchant.m_Targets = 0x10;
    SpellRec housing = Spell(kHousing);
    housing.m_Targets = 0x40;
    housing.m_Effect[1] = 81;
    housing.m_EffectMiscValue[1] = 7199;
    SpellRec pick = Spell(kPick);
    pick.m_Targets = 0x800;
    pick.m_Effect[1] = 59;
    std::vector<SpellRec> spells = {open, points, raise, enchant, housing, pick};
    for (const UnitClick& row : kUnitClicks) {
        SpellRec s = Spell(kUnitClickFirst + int32_t(&row - kUnitClicks));
        s.m_Targets = row.targets;
        s.m_AttributesExB = row.attrExB;
        spells.push_back(s);
    }
    SpellRec others = Spell(kUnitClickFirst + 21);  // never on its own caster
    others.m_Targets = 0x0002;
    others.m_AttributesEx = 0x00080000;
    spells.push_back(others);
    SpellRec anyone = Spell(kUnitClickFirst + 22);
    anyone.m_Targets = 0x0002;
    spells.push_back(anyone);
    SpellRec beasts = Spell(kUnitClickFirst + 20);
    beasts.m_Targets = 0x0002;
    beasts.m_TargetCreatureType = 0x1;
    spells.push_back(beasts);
    DBCReloadTable(g_spellDB, spells, &error);
    LockRec lock{};
    lock.m_ID = 34;
    lock.m_Type[0] = 2;
    lock.m_Index[0] = 5;
    lock.m_Action[0] = 3;
    DBCReloadTable(g_lockDB, {lock}, &error);
}

// A game-object record of the cache: type 3 (a chest) with its lock row.
void ObjectRecord(int32_t entry, int32_t lock) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    u32(3);
    u32(0);
    for (int i = 0; i < 4; ++i) {
        b.insert(b.end(), {'B', 'o', 'x', '\0'});
    }
    for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
        u32(i == 0 ? uint32_t(lock) : 0u);
    }
    CDataStore store(b.data(), uint32_t(b.size()));
    GameObjectStats_C rec;
    rec.Unpack(store);
    g_gameObjectDBCache.AddItem(std::move(rec), entry);
}

std::vector<Field> Base(uint64_t guid, uint32_t type, std::vector<Field> more) {
    std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", type});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// The targets, made as the server's update message makes them.
void PlaceTargets() {
    objwrite::UpdateWriter w;
    w.Create(ID_GAMEOBJECT, kChest, At(-3, 0),
             Base(kChest, 0x21,
                  {{"OBJECT_FIELD_ENTRY", uint32_t(kChestEntry)}, {"GAMEOBJECT_TYPE_ID", 3}, {"GAMEOBJECT_STATE", 1}}));
    w.Create(ID_GAMEOBJECT, kStone, At(0, -3),
             Base(kStone, 0x21,
                  {{"OBJECT_FIELD_ENTRY", uint32_t(kStoneEntry)}, {"GAMEOBJECT_TYPE_ID", 3}, {"GAMEOBJECT_STATE", 1}}));
    w.Create(ID_CORPSE, kBody, At(2, 2), Base(kBody, 0x81, {{"CORPSE_FIELD_BYTES_1", 1u << 8}}));
    w.Create(ID_CORPSE, kClaimedBody, At(2, 3),
             Base(kClaimedBody, 0x81, {{"CORPSE_FIELD_BYTES_1", 1u << 8}, {"CORPSE_FIELD_FLAGS", 1}}));
    w.Create(ID_ITEM, kRing, objwrite::Movement{}, Base(kRing, 0x3, {{"OBJECT_FIELD_ENTRY", 4600}}));
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(bits >> (8 * i)));
        }
    }
    return b;
}

class SpellTargeting : public SpellWorld {};

TEST_F(SpellTargeting, EachKindTakesOnlyWhatFitsAndSendsItsBlock) {
    LoadTables();
    ObjectRecord(kChestEntry, 34);
    ObjectRecord(kStoneEntry, 0);
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    PlaceTargets();
    ASSERT_NE(OBJECT_PTR(kChest), nullptr);
    ASSERT_NE(OBJECT_PTR(kBody), nullptr);
    ASSERT_NE(OBJECT_PTR(kRing), nullptr);
    SpellUI ui;

    // Only the object whose lock answers to the spell is offered.
    ASSERT_EQ(Spell_C_CastSpell(kOpen, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_CanTargetObjects());
    EXPECT_TRUE(Spell_C_CanTargetObject(OBJECT_PTR(kChest)));
    EXPECT_FALSE(Spell_C_CanTargetObject(OBJECT_PTR(kStone)));
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kChest, true));
    EXPECT_FALSE(Spell_C_HandleSpriteRay(kStone, false));
    EXPECT_FALSE(Spell_C_HandleSpriteRay(kBoar, false));
    EXPECT_TRUE(Spell_C_HandleSpriteClick(OBJECT_PTR(kChest)));
    EXPECT_FALSE(Spell_C_IsTargeting());
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Mark(0);

    // Terrain: in reach by ray; a click fills the source, the next the
    // destination, and the cast goes with both.
    ASSERT_EQ(Spell_C_CastSpell(kPoints, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_CanTargetTerrain());
    EXPECT_TRUE(Spell_C_HandleTerrainRay({20, 0, 0}, true));
    EXPECT_FALSE(Spell_C_HandleTerrainRay({40, 0, 0}, true));
    EXPECT_FALSE(Spell_C_HandleSpriteClick(OBJECT_PTR(kChest)));
    EXPECT_TRUE(Spell_C_HandleTerrainClick({1.5f, 2, 0}));
    EXPECT_TRUE(Spell_C_IsTargeting());
    EXPECT_FALSE(Spell_C_HandleTerrainRay({40, 0, 0}, true));
    EXPECT_TRUE(Spell_C_HandleTerrainClick({-4, 0.5f, 1}));
    EXPECT_FALSE(Spell_C_IsTargeting());
    EXPECT_FALSE(Spell_C_HandleTerrainRay({2, 0, 0}, false));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Mark(1);

    // A corpse: not a claimed one, nor a living unit.
    ASSERT_EQ(Spell_C_CastSpell(kRaise, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_CanTargetCorpses());
    EXPECT_TRUE(Spell_C_CanTargetCorpse(OBJECT_PTR(kBody)));
    EXPECT_FALSE(Spell_C_CanTargetCorpse(OBJECT_PTR(kClaimedBody)));
    EXPECT_FALSE(Spell_C_CanTargetCorpse(OBJECT_PTR(kChest)));
    EXPECT_FALSE(Spell_C_HandleSpriteClick(OBJECT_PTR(kClaimedBody)));
    EXPECT_FALSE(Spell_C_HandleSpriteClick(OBJECT_PTR(kWarden)));
    EXPECT_TRUE(Spell_C_HandleSpriteClick(OBJECT_PTR(kBody)));
    EXPECT_FALSE(Spell_C_IsTargeting());
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Mark(2);

    // An item by click; then the trading partner's item, as slot 6 and
    // silently, only while the partner offers one.
    ASSERT_EQ(Spell_C_CastSpell(kEnchant, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_CanTargetItems());
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kRing, false));
    EXPECT_FALSE(Spell_C_HandleSpriteClick(OBJECT_PTR(kChest)));
    EXPECT_TRUE(Spell_C_HandleSpriteClick(OBJECT_PTR(kRing)));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    ASSERT_EQ(Spell_C_CastSpell(kEnchant, nullptr, 0), 1);
    EXPECT_FALSE(Spell_C_TargetTradeItem());
    EXPECT_TRUE(Spell_C_IsTargeting());
    ui.tradeItem = true;
    EXPECT_TRUE(Spell_C_TargetTradeItem());
    EXPECT_FALSE(Spell_C_IsTargeting());
    EXPECT_FALSE(Spell_C_IsModal());
    Mark(3);

    // The hero's opening spell going off at the chest starts its loot; a
    // spell that opens nothing does not.
    auto go = [](int32_t spell) {
        const Bytes fields = Le(0, {{kHero, 8}, {kHero, 8}, {uint32_t(spell), 4}, {0, 2}, {1, 1}, {kChest, 8}, {0, 1},
                                    {0x800, 2}, {kChest, 8}});
        CDataStore msg(fields.data() + 4, uint32_t(fields.size() - 4));
        EXPECT_EQ(Spell_C_HandleMessage(SMSG_SPELL_GO, OsGetAsyncTimeMsPrecise(), &msg), 1);
    };
    go(kPoints);
    EXPECT_EQ(Hero()->m_lootSource, 0u);
    go(kOpen);
    EXPECT_EQ(Hero()->m_lootSource, kChest);
    Hero()->m_lootSource = 0;
    go(kPick);
    EXPECT_EQ(Hero()->m_lootSource, kChest);

    const std::vector<std::vector<Bytes>> groups = Groups(4);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0], (std::vector<Bytes>{Le(CMSG_CAST_SPELL, {{kOpen, 4}, {0x800, 2}, {kChest, 8}})}));
    Bytes points = Le(CMSG_CAST_SPELL, {{kPoints, 4}, {0x60, 2}});
    const Bytes where = Floats({1.5f, 2, 0, -4, 0.5f, 1});
    points.insert(points.end(), where.begin(), where.end());
    EXPECT_EQ(groups[1], (std::vector<Bytes>{points}));
    EXPECT_EQ(groups[2], (std::vector<Bytes>{Le(CMSG_CAST_SPELL, {{kRaise, 4}, {0x8000, 2}, {kBody, 8}})}));
    EXPECT_EQ(groups[3], (std::vector<Bytes>{Le(CMSG_CAST_SPELL, {{kEnchant, 4}, {0x10, 2}, {kRing, 8}}),
                                             Le(CMSG_CAST_SPELL, {{kEnchant, 4}, {0x1000, 2}, {6, 8}})}));
    Leave();
}

// Only a spell that wants a destination alone walks the hero toward a
// point beyond its reach; a spell with a source point too goes at once.
TEST_F(SpellTargeting, OnlyADestinationAloneWalksIntoRange) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    CVar* walk = CVar::Lookup("AutoInteract");
    if (walk == nullptr) {
        walk = CVar::Register("AutoInteract", nullptr, 0, "0", nullptr, CATEGORY_GAME, false, nullptr);
    }
    ASSERT_NE(walk, nullptr);
    walk->Set("1", true, false, false);
    ASSERT_EQ(Spell_C_CastSpell(kPoints, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_HandleTerrainClick({1, 0, 0}));
    EXPECT_TRUE(Spell_C_HandleTerrainClick({60, 0, 0}));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Mark(0);
    ASSERT_EQ(Spell_C_CastSpell(kHousing, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_HandleTerrainClick({60, 0, 0}));
    Mark(1);
    // On arrival the walk hands the spell back: another spell sends nothing.
    Spell_C_AutoTrackComplete(kPoints);
    Spell_C_AutoTrackComplete(kHousing);
    Mark(2);
    const std::vector<std::vector<Bytes>> groups = Groups(3);
    ASSERT_EQ(groups.size(), 4u);
    Bytes points = Le(CMSG_CAST_SPELL, {{kPoints, 4}, {0x60, 2}});
    const Bytes where = Floats({1, 0, 0, 60, 0, 0});
    points.insert(points.end(), where.begin(), where.end());
    EXPECT_EQ(groups[0], (std::vector<Bytes>{points}));
    EXPECT_EQ(groups[1], std::vector<Bytes>{});  // walking: sent on arrival
    Bytes housing = Le(CMSG_CAST_SPELL, {{kHousing, 4}, {0x40, 2}});
    const Bytes far = Floats({60, 0, 0});
    housing.insert(housing.end(), far.begin(), far.end());
    EXPECT_EQ(groups[2], (std::vector<Bytes>{housing}));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    walk->Set("0", true, false, false);
    Leave();
}

TEST_F(SpellTargeting, UnitClicksFollowLifeFlagsAndKind) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    for (const UnitClick& row : kUnitClicks) {
        CGUnit_C* unit = Unit(row.unit);
        unit->m_unit[UNIT_FIELD_HEALTH] = row.dead ? 0 : 100;
        unit->m_unit[UNIT_FIELD_FLAGS] = row.unitFlags;
        unit->m_unit[UNIT_FIELD_PETNUMBER] = row.petNumber;
        ASSERT_EQ(Spell_C_CastSpell(kUnitClickFirst + int32_t(&row - kUnitClicks), nullptr, 0), 1) << row.what;
        EXPECT_EQ(Spell_C_HandleSpriteClick(unit), row.taken) << row.what;
        EXPECT_EQ(Spell_C_GetTargetingFlags(), row.left) << row.what;
        EXPECT_EQ(Spell_C_GetCurrentTarget(), row.taken ? row.unit : 0u) << row.what;
        Spell_C_StopTargeting();
        Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
        unit->m_unit[UNIT_FIELD_HEALTH] = 100;
        unit->m_unit[UNIT_FIELD_FLAGS] = 0;
        unit->m_unit[UNIT_FIELD_PETNUMBER] = 0;
    }
    // A spell that may not go on its caster offers and takes the hero
    // neither by ray nor by click; another takes the hero.
    ASSERT_EQ(Spell_C_CastSpell(kUnitClickFirst + 21, nullptr, 0), 1);
    EXPECT_FALSE(Spell_C_CanTargetMe());
    EXPECT_FALSE(Spell_C_HandleSpriteRay(kHero, false));
    EXPECT_FALSE(Spell_C_HandleSpriteClick(Hero()));
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kWarden, false));
    Spell_C_StopTargeting();
    ASSERT_EQ(Spell_C_CastSpell(kUnitClickFirst + 22, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_CanTargetMe());
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kHero, false));
    EXPECT_TRUE(Spell_C_HandleSpriteClick(Hero()));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    // A spell for beasts only is offered no unit without a creature type.
    ASSERT_EQ(Spell_C_CastSpell(kUnitClickFirst + 20, nullptr, 0), 1);
    EXPECT_FALSE(Spell_C_HandleSpriteRay(kBoar, false));
    Spell_C_StopTargeting();
    Leave();
}

// A housing placement turns a quarter at a time and comes back to exactly
// zero after a full turn; another placement follows its caster's facing.
TEST_F(SpellTargeting, HousingFacingWrapsAfterAFullTurn) {
    LoadTables();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    ASSERT_EQ(Spell_C_CastSpell(kHousing, nullptr, 0), 1);
    ASSERT_TRUE(Spell_C_WorldObjectHousing());
    std::vector<float> facings = {Spell_C_WorldObjectFacing()};
    for (int i = 0; i < 4; ++i) {
        Spell_C_WorldObjectRotate();
        facings.push_back(Spell_C_WorldObjectFacing());
    }
    EXPECT_EQ(facings, (std::vector<float>{0.0f, 1.5707964f, 3.1415927f, 4.712389f, 0.0f}));
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);

    ASSERT_EQ(Spell_C_CastSpell(kPoints, nullptr, 0), 1);
    EXPECT_FALSE(Spell_C_WorldObjectHousing());
    Spell_C_WorldObjectRotate();
    EXPECT_EQ(Spell_C_WorldObjectFacing(), Hero()->GetFacing());
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Leave();
}

}  // namespace
