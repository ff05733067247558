// What a player holds, sent in update messages and drawn on the offscreen
// device: a drawn bow shows the quiver worn in a bag slot (and nothing for
// other ranged poses or a quiver left in the backpack); the weapon in a hand
// gets a trail once the attachments have loaded, the trail goes with the
// item and with the player leaving range, and a spell kit's trail
// procedure makes it paint the band the weapon swept between two frames (a
// stated share of the band's pixels must differ from the same frames
// without the kit). A creature's blade goes to its back and out with the
// sheathe flag and leaves the hand with the disarm flag unless it is on the
// back; an animation's weapon flags put the blade on its sheath and draw
// it again; a sheathed item whose type has no sheath stays in the hand. The
// guild's design goes on a worn guild tabard only, and only a guild tabard
// is worn on the appearance. A disarmed player holds
// no main-hand weapon, and an unchanged slot only tells the console.

#include <gtest/gtest.h>

#include "objects/CharFixture.h"
#include "objects/GameUIRecorder.h"
#include "objects/UnitFrame.h"
#include "base/ConsoleOutput.h"
#include "dbcache/DBCache.h"
#include "model/particles/WeaponTrails.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using namespace chartest;
using namespace unitframe;
using objwrite::Field;

constexpr int32_t kBladeDisplay = 791, kQuiverDisplay = 792, kPlainTabardDisplay = 793;
constexpr int32_t kBladeEntry = 7901, kBowEntry = 7902, kQuiverEntry = 7903, kTabardEntry = 7904, kShirtEntry = 7905,
                  kPlainTabardEntry = 7906, kGreatBladeEntry = 7907;
constexpr int32_t kGuild = 41;
// The hand's attachment point sits right of the body quad; the blade is a
// bar 100 units long from there.
constexpr float kHandX = 300.0f, kHandY = 128.0f;
// The band the blade sweeps from the first frame to the second (the player
// placed 150 lower, then where the quad goes): the blade's middle runs from
// 150 to 300 up the window at x 572 to 672. Window rows from the top, clear
// of the body and of the blade's last place.
constexpr Region kBand = {kQuadX + 308, 600 - 290, kQuadX + 388, 600 - 170};
constexpr double kBandShare = 0.5;

std::string Bar(uint32_t replaceable, float length, float width) {
    const std::string l = std::to_string(length), w = std::to_string(width);
    return "version 800\nmodel Bar\nbounds 60 0 0 0 " + l + " " + w +
           " 1\n"
           "sequence Stand 0 1000 radius=60 min=0,0,0 max=" +
           l + "," + w +
           ",1\n"
           "texture " +
           std::to_string(replaceable) +
           " - 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n"
           "geoset material=0 group=0 radius=60 min=0,0,0 max=" +
           l + "," + w +
           ",1\n"
           "vertex 0 0 0 n=0,0,1 uv=0,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex " +
           l +
           " 0 0 n=0,0,1 uv=1,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 0 " +
           w +
           " 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
           "vertex " +
           l + " " + w +
           " 0 n=0,0,1 uv=1,0 w=255,0,0,0 b=0,0,0,0\n"
           "batch 3 0 1 2 2 1 3\nbone Root geoset=0\npivot 0 0 0\n";
}

uint32_t FakeTimerSet(uint32_t, int (*)(const void*, void*), void*) { return 1; }
void FakeTimerKill(uint32_t) {}

class UnitEquipment : public CharSuite {
protected:
    static void SetUpTestSuite() {
        CharSuite::SetUpTestSuite();
        const std::string d = s_dir->Path() + "/";
        // The character quad with its hands, quiver and sheath points.
        std::string points;
        for (int id : {1, 2, 26, 28, 30, 31, 35}) {
            const float x = id == 1 ? kHandX : 20.0f * float(id);
            points += "attachment Point" + std::to_string(id) + " id=" + std::to_string(id) + " parent=Root\npivot " +
                      std::to_string(x) + " " + std::to_string(kHandY) + " 0\n";
        }
        PutModel(d, "Character/Fenwalker/Male.mdx", QuadModel(1) + points);
        PutModel(d, "Item/ObjectComponents/Weapon/Blade.mdx", Bar(2, 100.0f, 10.0f));
        PutModel(d, "Item/ObjectComponents/Quiver/Quiver.mdx", Bar(2, 20.0f, 40.0f));
        Put(d, "Item/ObjectComponents/Weapon/BladeSkin.ztx", Image(16, 16, 50, false), 0);
        Put(d, "Item/ObjectComponents/Quiver/QuiverSkin.ztx", Image(16, 16, 51, false), 0);
        Put(d, "Textures/GuildEmblems/Background_12_TU_U.ztx", Image(16, 16, 52, false), 0);
        QFile::RebuildHash();
    }
    void SetUp() override {
        CharSuite::SetUp();
        WeaponTrailSetTimerFunctions(FakeTimerSet, FakeTimerKill);
        m_mgr = StartFrameObjects("unitequipment_move.txt");
        CGPlayer_C::Initialize();
        CGItem_C::Initialize();
        ItemDisplayInfoRec blade = Item(kBladeDisplay, {}), quiver = Item(kQuiverDisplay, {});
        blade.m_ModelName[0] = "Blade.mdx";
        blade.m_ModelTexture[0] = "BladeSkin";
        quiver.m_ModelName[0] = "Quiver.mdx";
        quiver.m_ModelTexture[0] = "QuiverSkin";
        // A tabard of torso images without the guild design's flag.
        const ItemDisplayInfoRec plain = Item(kPlainTabardDisplay, {"", "", "", "Shirt", "Shirt"});
        Reload(g_itemDisplayInfoDB, {blade, quiver, GuildTabard(), plain});
        auto record = [](int32_t entry, int32_t cls, int32_t subclass, int32_t inventoryType, int32_t display) {
            ItemStats_C rec{};
            rec.m_classID = cls;
            rec.m_subClassID = subclass;
            rec.m_inventoryType = inventoryType;
            rec.m_displayInfoID = display;
            g_itemDBCache.AddItem(std::move(rec), entry);
        };
        record(kBladeEntry, 2, 7, 13, kBladeDisplay);
        record(kBowEntry, 2, 2, 15, kBladeDisplay);
        record(kQuiverEntry, 11, 2, 18, kQuiverDisplay);
        record(kTabardEntry, 4, 0, 19, kTabard);
        record(kShirtEntry, 4, 0, 4, kTabard);  // the tabard's look on a shirt
        record(kPlainTabardEntry, 4, 0, 19, kPlainTabardDisplay);
        record(kGreatBladeEntry, 2, 8, 17, kBladeDisplay);
    }
    void TearDown() override {
        CGItem_C::Shutdown();
        CGPlayer_C::Shutdown();
        StopFrameObjects(m_mgr);
        g_itemDBCache.Clear();
        g_guildInfoCache.Clear();
        LoadTables();
        WeaponTrailSetTimerFunctions(nullptr, nullptr);
    }
    static void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // A player of our race holding item entries in inventory slots; the
    // items get GUIDs after the player's.
    static CGPlayer_C* MakePlayer(uint64_t guid, std::vector<std::pair<int32_t, int32_t>> held,
                                  std::vector<Field> fields = {}, bool active = false) {
        objwrite::UpdateWriter w;
        fields.insert(fields.end(), {{"UNIT_FIELD_HEALTH", 100},
                                     {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                                     {"UNIT_FIELD_BYTES_0", uint32_t(kRace)}});
        uint64_t item = 0x4000000000000000ull | (guid << 8);
        for (const auto& [slot, entry] : held) {
            ++item;
            std::vector<Field> f = objwrite::GuidField("ITEM_FIELD_OWNER", guid);
            f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(entry)});
            w.Create(ID_ITEM, item, objwrite::Movement{}, Base(item, 0x3, f));
            for (const Field& s : SlotField(slot, item)) {
                fields.push_back(s);
            }
        }
        w.Create(ID_PLAYER, guid, objwrite::Movement{}, Base(guid, 0x19, fields), active ? 1 : 0);
        Apply(w);
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        EXPECT_NE(object, nullptr);
        CGPlayer_C* player = object != nullptr ? static_cast<CGPlayer_C*>(object) : nullptr;
        if (player != nullptr && player->m_model != nullptr) {
            ModelWaitForLoad(player->m_model, 1);
        }
        return player;
    }
    static uint32_t Linked(HMODEL__* model, uint32_t link) {
        uint32_t n = 0;
        return ModelGetNumLinkedAtPoint(model, link, &n) ? n : 0;
    }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(UnitEquipment, ADrawnBowShowsTheQuiverWornInABagSlot) {
    struct Case {
        int32_t anim;
        int32_t quiverSlot;
        bool shown;
    };
    const Case cases[] = {{109, 19, true}, {46, 22, true}, {105, 20, true}, {110, 19, false}, {109, 23, false}};
    uint64_t guid = 0x0000000000000A01ull;
    for (const Case& c : cases) {
        CGPlayer_C* hero = MakePlayer(guid++, {{17, kBowEntry}, {c.quiverSlot, kQuiverEntry}});
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->GetCharComponent(), nullptr);
        hero->m_currentAnims[1] = c.anim;
        hero->ShowRangedEquipment(hero->m_model);
        EXPECT_EQ(Linked(hero->m_model, LINK_QUIVER), c.shown ? 1u : 0u) << c.anim << " slot " << c.quiverSlot;
        EXPECT_EQ(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_QUIVER) != nullptr, c.shown) << c.anim;
        hero->ClearRangedEquipment();
        EXPECT_EQ(Linked(hero->m_model, LINK_QUIVER), 0u) << c.anim;
    }
}

TEST_F(UnitEquipment, TheGuildDesignGoesOnAWornGuildTabardOnly) {
    GuildStats_C guild{};
    guild.Preset();
    guild.m_guildId = kGuild;
    guild.m_emblemStyle = 1;
    guild.m_emblemColor = 2;
    guild.m_borderStyle = 3;
    guild.m_borderColor = 4;
    guild.m_backgroundColor = 12;
    g_guildInfoCache.AddItem(std::move(guild), kGuild);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> held;
        bool painted;
    } cases[] = {
        {"the guild tabard worn", {{18, kTabardEntry}}, true},
        {"nothing in the tabard slot", {}, false},
        {"the tabard in the backpack", {{23, kTabardEntry}}, false},
        {"a shirt that looks like it", {{18, kShirtEntry}}, false},
        {"a tabard without the design's flag", {{18, kPlainTabardEntry}}, false},
    };
    uint64_t guid = 0x0000000000000E01ull;
    for (const Case& c : cases) {
        CGPlayer_C* hero = MakePlayer(guid++, c.held, {{"PLAYER_GUILDID", uint32_t(kGuild)}});
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->GetCharComponent(), nullptr);
        // Only a guild tabard is worn on the appearance at all.
        EXPECT_EQ(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_TABARD) != nullptr, c.painted) << c.name;
        hero->ApplyGuildTabard();
        EXPECT_EQ(hero->GetCharComponent()->SectionImage(SECTION_TU, 2) != nullptr, c.painted) << c.name;
        // The vendor's design preview ends: the worn design comes back.
        hero->GetCharComponent()->SetGuildTabardPurchase();
        hero->TurnOffGuildTabardPurchase();
        EXPECT_EQ(hero->GetCharComponent()->SectionImage(SECTION_TU, 2) != nullptr, c.painted) << c.name;
    }
}

TEST_F(UnitEquipment, ASheathedItemWhoseTypeHasNoSheathStaysInTheHand) {
    CGPlayer_C* hero = MakePlayer(0x0000000000000C01ull, {});
    ASSERT_NE(hero, nullptr);
    const ItemDisplayInfoRec* blade = g_itemDisplayInfoDB.GetRecord(kBladeDisplay);
    ASSERT_NE(blade, nullptr);
    struct Case {
        int32_t slot, sheathe;
        bool sheathed;
        int32_t link;
    };
    const Case cases[] = {
        {INVSLOT_MAINHAND, 1, true, 26},
        {INVSLOT_MAINHAND, 2, true, 30},
        {INVSLOT_MAINHAND, 1, false, LINK_HAND_RIGHT},
        {INVSLOT_MAINHAND, 0, true, LINK_HAND_RIGHT},  // no sheath for the type
        {INVSLOT_MAINHAND, 9, true, LINK_HAND_RIGHT},  // a type past the table
        {INVSLOT_OFFHAND, 0, true, LINK_HAND_LEFT},
        {INVSLOT_OFFHAND, 1, true, 27},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCharacterComponent::AddHandItem(hero->m_model, blade, c.slot, c.sheathe, c.sheathed, false, false),
                  c.link)
            << "slot " << c.slot << " sheathe " << c.sheathe << " sheathed " << c.sheathed;
        CCharacterComponent::RemoveHandItem(hero->m_model, c.slot, c.sheathe, false);
    }
}

TEST_F(UnitEquipment, ACreaturesBladeFollowsItsSheatheAndDisarmFlags) {
    constexpr uint64_t kGuard = 0xF130000000000D01ull;
    MirrorHandlerInitialize();
    objwrite::UpdateWriter w;
    w.Create(ID_UNIT, kGuard, objwrite::Movement{},
             Base(kGuard, 0x9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)}}));
    Apply(w);
    CGUnit_C* guard = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kGuard, __FILE__, __LINE__));
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->m_model, nullptr);
    ModelWaitForLoad(guard->m_model, 1);
    auto change = [&](std::vector<Field> fields) {
        objwrite::UpdateWriter u;
        u.Values(ID_UNIT, kGuard, fields);
        Apply(u);
    };
    auto where = [&] { return std::pair{Linked(guard->m_model, LINK_HAND_RIGHT), Linked(guard->m_model, 26)}; };
    // A one-handed blade (class 2, subclass 7, inventory type 13) worn at
    // the back (sheathe type 1) when sheathed.
    change({{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", uint32_t(kBladeDisplay), 0},
            {"UNIT_VIRTUAL_ITEM_INFO", 0x0D000702u, 0},
            {"UNIT_VIRTUAL_ITEM_INFO", 1, 1}});
    EXPECT_EQ(where(), std::pair(1u, 0u)) << "drawn";
    // The sheathe flag starts the sheathe animation, whose event moves the
    // blade (the event is played here).
    change({{"UNIT_FIELD_FLAGS", 0x40000000u}});
    EXPECT_EQ(guard->m_sheathed, 1);
    guard->UpdateHandItem(0, true);
    EXPECT_EQ(where(), std::pair(0u, 1u)) << "sheathed";
    change({{"UNIT_FIELD_FLAGS", 0x40000000u | 0x200000u}});
    EXPECT_EQ(where(), std::pair(0u, 1u)) << "disarmed while sheathed: still on the back";
    change({{"UNIT_FIELD_FLAGS", 0}});
    EXPECT_EQ(guard->m_sheathed, 0);
    guard->UpdateHandItem(0, true);
    EXPECT_EQ(where(), std::pair(1u, 0u)) << "drawn again";
    change({{"UNIT_FIELD_FLAGS", 0x200000u}});
    EXPECT_EQ(where(), std::pair(0u, 0u)) << "disarmed";
    change({{"UNIT_FIELD_FLAGS", 0}});
    EXPECT_EQ(where(), std::pair(1u, 0u)) << "armed again";
    // A second blade in the off hand stays there while the disarm takes the
    // main-hand weapon; with no weapon in the main hand the disarm takes the
    // off hand's.
    change({{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", uint32_t(kBladeDisplay), 1},
            {"UNIT_VIRTUAL_ITEM_INFO", 0x0D000702u, 2},
            {"UNIT_VIRTUAL_ITEM_INFO", 1, 3}});
    ASSERT_EQ(Linked(guard->m_model, LINK_HAND_LEFT), 1u);
    change({{"UNIT_FIELD_FLAGS", 0x200000u}});
    EXPECT_EQ(Linked(guard->m_model, LINK_HAND_RIGHT), 0u);
    EXPECT_EQ(Linked(guard->m_model, LINK_HAND_LEFT), 1u) << "beside a disarmed main-hand weapon";
    change({{"UNIT_FIELD_FLAGS", 0}});
    change({{"UNIT_VIRTUAL_ITEM_INFO", 0x17000004u, 0}});  // a held piece of armour, no weapon
    change({{"UNIT_FIELD_FLAGS", 0x200000u}});
    EXPECT_EQ(Linked(guard->m_model, LINK_HAND_LEFT), 0u) << "disarmed with no main-hand weapon";
    MirrorHandlerShutdown();
}

// The whole body's animation moves the hand items by its weapon flags: one
// with 0x10 puts the drawn blade on its sheath, one with none leaves it
// there, one with 0x20 draws it again; the unit's own sheathe flag keeps
// it on the sheath whatever the animation.
TEST_F(UnitEquipment, AnAnimationsWeaponFlagsSheatheAndDrawTheHandItems) {
    constexpr uint64_t kGuard = 0xF130000000000D02ull;
    constexpr int32_t kEat = 61, kStand = 0, kSwing = 17;
    std::vector<AnimationDataRec> anims;
    for (const auto& [id, weaponFlags] : {std::pair{kStand, 0u}, std::pair{kSwing, 0x20u}, std::pair{kEat, 0x10u}}) {
        AnimationDataRec r{};
        r.m_ID = id;
        r.m_Name = g_AnimationDataStrings[id];
        r.m_WeaponFlags = weaponFlags;
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);
    MirrorHandlerInitialize();
    objwrite::UpdateWriter w;
    w.Create(ID_UNIT, kGuard, objwrite::Movement{},
             Base(kGuard, 0x9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)}}));
    Apply(w);
    CGUnit_C* guard = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kGuard, __FILE__, __LINE__));
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->m_model, nullptr);
    ModelWaitForLoad(guard->m_model, 1);
    auto change = [&](std::vector<Field> fields) {
        objwrite::UpdateWriter u;
        u.Values(ID_UNIT, kGuard, fields);
        Apply(u);
    };
    // The one-handed blade, worn at the back (sheathe type 1) when sheathed.
    change({{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", uint32_t(kBladeDisplay), 0},
            {"UNIT_VIRTUAL_ITEM_INFO", 0x0D000702u, 0},
            {"UNIT_VIRTUAL_ITEM_INFO", 1, 1}});
    auto where = [&] { return std::pair{Linked(guard->m_model, LINK_HAND_RIGHT), Linked(guard->m_model, 26)}; };
    auto play = [&](int32_t anim) {
        guard->m_currentAnims[1] = anim;
        guard->UpdateWeaponVisibility();
    };
    const std::pair<uint32_t, uint32_t> kInHand = {1u, 0u}, kOnTheBack = {0u, 1u};
    struct Step {
        int32_t anim;
        std::pair<uint32_t, uint32_t> at;
    };
    for (const Step& step : {Step{kStand, kInHand}, Step{kEat, kOnTheBack}, Step{kStand, kOnTheBack},
                             Step{kSwing, kInHand}, Step{kStand, kInHand}}) {
        play(step.anim);
        EXPECT_EQ(where(), step.at) << "after animation " << step.anim;
    }
    // Sheathed by the flag, the blade stays on the back through a swing.
    change({{"UNIT_FIELD_FLAGS", 0x40000000u}});
    guard->UpdateHandItem(0, true);
    play(kEat);
    play(kSwing);
    EXPECT_EQ(where(), kOnTheBack) << "a swing while sheathed";
    MirrorHandlerShutdown();
    Reload(g_animationDataDB, {});
}

// A creature's two-handed main-hand weapon (subclass 8) leaves its off hand
// empty and a one-handed one (subclass 7) does not; a player's off hand
// holds what it wears whatever the main hand holds.
TEST_F(UnitEquipment, OnlyACreaturesTwoHandedWeaponEmptiesTheOffHand) {
    MirrorHandlerInitialize();
    struct Case {
        const char* what;
        uint32_t mainSubclass;
        uint32_t offHeld;
    };
    const Case cases[] = {{"one-handed axe", 0, 1},      {"two-handed axe", 1, 0},   {"one-handed mace", 4, 1},
                          {"two-handed mace", 5, 0},     {"polearm", 6, 0},          {"one-handed sword", 7, 1},
                          {"two-handed sword", 8, 0},    {"staff", 10, 0},           {"two-handed exotic", 12, 0},
                          {"spear", 17, 0},              {"two-handed tool", 20, 0},    {"dagger", 15, 1}};
    uint64_t guid = 0xF130000000000E01ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        objwrite::UpdateWriter w;
        w.Create(ID_UNIT, guid, objwrite::Movement{},
                 Base(guid, 0x9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)}}));
        Apply(w);
        CGUnit_C* guard = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid++, __FILE__, __LINE__));
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(guard->m_model, nullptr);
        ModelWaitForLoad(guard->m_model, 1);
        objwrite::UpdateWriter u;
        u.Values(ID_UNIT, guard->GetGUID(),
                 {{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", uint32_t(kBladeDisplay), 0},
                  {"UNIT_VIRTUAL_ITEM_INFO", 0x11000002u | (c.mainSubclass << 8), 0},
                  {"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", uint32_t(kBladeDisplay), 1},
                  {"UNIT_VIRTUAL_ITEM_INFO", 0x0D000702u, 2}});
        Apply(u);
        CCharacterComponent::ClearHand(guard->m_model, 1);
        ASSERT_EQ(Linked(guard->m_model, LINK_HAND_LEFT), 0u);
        guard->UpdateHandItem(1, false);
        EXPECT_EQ(Linked(guard->m_model, LINK_HAND_LEFT), c.offHeld);
    }
    CGPlayer_C* hero = MakePlayer(0x0000000000000E11ull, {{15, kGreatBladeEntry}, {16, kBladeEntry}});
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->m_model, nullptr);
    CCharacterComponent::ClearHand(hero->m_model, 1);
    ASSERT_EQ(Linked(hero->m_model, LINK_HAND_LEFT), 0u);
    hero->UpdateHandItem(1, false);
    EXPECT_EQ(Linked(hero->m_model, LINK_HAND_LEFT), 1u);
    MirrorHandlerShutdown();
}

TEST_F(UnitEquipment, TheHeldWeaponGetsATrailThatIsDrawn) {
    constexpr uint64_t kHero = 0x0000000000000B01ull;
    CGPlayer_C* hero = MakePlayer(kHero, {{15, kBladeEntry}});
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(Linked(hero->m_model, 1), 1u);
    hero->UpdateAttachmentLoadStatus();
    ASSERT_NE(hero->m_weaponTrails[0], nullptr);
    EXPECT_EQ(hero->m_weaponTrails[1], nullptr);
    WTOBJECT* trail = reinterpret_cast<WTOBJECT*>(hero->m_weaponTrails[0]);
    EXPECT_GT(trail->tip.x - trail->base.x, 50.0f);

    // A channelled kit whose procedure draws the weapon trails (colour
    // 0xFF2020, fade 1 a frame, a minute, opaque).
    SpellVisualKitRec kit{};
    kit.m_charProc[0] = SPELL_PROCEDURE_WEAPONTRAIL;
    kit.m_charParamZero[0] = float(0xFF2020);
    kit.m_charParamOne[0] = 1.0f;
    kit.m_charParamTwo[0] = 60000.0f;
    kit.m_charParamThree[0] = 255.0f;
    // Three frames with the player moved up 150 between them: the second
    // and third show what the blade swept since the first.
    auto sweep = [&](bool drawing) {
        if (drawing) {
            hero->AddSpellProcAuraEffect(-1, &kit);
        }
        Frame last;
        for (int step = 0; step < 3; ++step) {
            C44Matrix placement = QuadPlacement();
            placement.Translate(C3Vector(0.0f, float(150 * (step - 1)), 0.0f));
            last = DrawModel(hero->m_model, hero->GetCharComponent(), placement);
        }
        return last;
    };
    const Frame plain = sweep(false);
    const Frame swept = sweep(true);
    hero->RemoveSpellProcAuraEffect(-1);
    EXPECT_EQ(trail->flags & WTOBJECT::DRAWING, 0u);  // the kit's end stops the drawing
    const double bandPixels = double((kBand.x1 - kBand.x0) * (kBand.y1 - kBand.y0));
    EXPECT_GE(Differing(swept, plain, kBand), uint32_t(kBandShare * bandPixels));

    // The server takes the blade away: its trail goes; out of range, none stay.
    objwrite::UpdateWriter w;
    w.Values(ID_PLAYER, kHero, SlotField(15, 0));
    Apply(w);
    EXPECT_EQ(hero->m_weaponTrails[0], nullptr);
    CGPlayer_C* other = MakePlayer(0x0000000000000B02ull, {{15, kBladeEntry}});
    ASSERT_NE(other, nullptr);
    other->UpdateAttachmentLoadStatus();
    ASSERT_NE(other->m_weaponTrails[0], nullptr);
    other->Disable();
    EXPECT_EQ(other->m_weaponTrails[0], nullptr);
    other->Reenable();
    EXPECT_EQ(other->UpdateAttachmentLoadStatus(), 1);
    EXPECT_NE(other->m_weaponTrails[0], nullptr);
}

}  // namespace

namespace {

// The blade a player's hand takes shows its enchantment where it went: the
// item at that link is refreshed and the interface hears the model change.
TEST_F(UnitEquipment, APlayersHandItemShowsItsEnchantmentAtItsLink) {
    CGPlayer_C* hero = MakePlayer(0x0000000000000F01ull, {{15, kBladeEntry}});
    ASSERT_NE(hero, nullptr);
    GameUIRecorder ui;
    hero->UpdateHandItem(0, false);
    EXPECT_EQ(Linked(hero->m_model, LINK_HAND_RIGHT), 1u);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"unit f01 163"}));  // the model-changed unit event
    // An empty off hand takes nothing and tells nothing.
    ui.lines.clear();
    hero->UpdateHandItem(1, false);
    EXPECT_TRUE(ui.lines.empty());
}

}  // namespace

namespace {

// While disarmed, a player's main-hand weapon is neither answered nor held;
// an off-hand weapon hides only while the main hand holds no weapon;
// forcing answers both.
TEST_F(UnitEquipment, ADisarmedPlayerHoldsNoMainHandWeapon) {
    constexpr uint32_t kDisarmed = 0x200000;
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> held;
        uint32_t flags;
        bool main, off;     // answered unforced
        uint32_t mainHeld;  // models in the right hand
    } cases[] = {
        {"armed", {{15, kBladeEntry}, {16, kBladeEntry}}, 0, true, true, 1},
        {"disarmed, two blades", {{15, kBladeEntry}, {16, kBladeEntry}}, kDisarmed, false, true, 0},
        {"disarmed, a blade in the off hand only", {{16, kBladeEntry}}, kDisarmed, false, false, 0},
        {"disarmed, a shirt in the main hand", {{15, kShirtEntry}, {16, kBladeEntry}}, kDisarmed, true, false, 1},
    };
    uint64_t guid = 0x0000000000001101ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGPlayer_C* hero = MakePlayer(guid++, c.held, {{"UNIT_FIELD_FLAGS", c.flags}});
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->m_model, nullptr);
        EXPECT_EQ(hero->GetVirtualItem(0, false) != nullptr, c.main);
        EXPECT_EQ(hero->GetVirtualItem(1, false) != nullptr, c.off);
        EXPECT_EQ(hero->GetVirtualItem(0, true) != nullptr, c.held.size() == 2);
        EXPECT_NE(hero->GetVirtualItem(1, true), nullptr);
        hero->EquipAllItems();
        EXPECT_EQ(Linked(hero->m_model, LINK_HAND_RIGHT), c.mainHeld);
    }
}

// A slot field written again with the GUID it held only writes the console
// line: no panel, event or model change, and the item stays in the hand.
TEST_F(UnitEquipment, AnUnchangedSlotOnlyTellsTheConsole) {
    CGPlayer_C* hero = MakePlayer(0x0000000000001201ull, {{15, kBladeEntry}});
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(Linked(hero->m_model, LINK_HAND_RIGHT), 1u);
    static std::vector<std::string> s_console;
    s_console.clear();
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
    GameUIRecorder ui;
    const uint64_t blade = hero->m_inventory.GetItemGUID(15);
    ASSERT_NE(blade, 0u);
    EXPECT_EQ(hero->UpdateInventoryComponent(4 * (PLAYER_FIELD_INV_SLOT_HEAD + 2 * 15), &blade), 1);
    ConsoleSetOutput(nullptr);
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_EQ(s_console,
              std::vector<std::string>{"CGPlayer_C::UpdateInventoryComponent prevGuid == currGuid, update ignored"});
    EXPECT_EQ(Linked(hero->m_model, LINK_HAND_RIGHT), 1u);
}

}  // namespace

namespace {

// An off-hand change of the active player: the panels, the attack event
// (no spell book: that is the main hand's), the old blade off the left
// hand and the new one on it, the player's alpha, the attachments to load
// again and the interface's model; emptying the slot clears the hand and
// refreshes no alpha.
TEST_F(UnitEquipment, AnOffHandChangeRedressesTheHandAndTellsTheInterface) {
    constexpr uint64_t kHeroGuid = 0x0000000000001301ull;
    CGPlayer_C* hero = MakePlayer(kHeroGuid, {}, {}, true);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    ASSERT_NE(hero->GetCharComponent(), nullptr);
    static std::vector<std::string>* s_lines = nullptr;
    GameUIRecorder ui;
    s_lines = &ui.lines;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.refreshItemPanel = [](uint32_t panel, uint64_t, int32_t entry) {
        s_lines->push_back("panel " + std::to_string(panel) + " " + std::to_string(entry));
    };
    imports.refreshPlayerAlpha = [] { s_lines->push_back("alpha"); };
    imports.unitModelUpdate = [](uint64_t guid) { s_lines->push_back("model " + std::to_string(guid)); };
    GameUISetImports(&imports);
    auto seen = [&] {
        std::vector<std::string> out;
        for (const std::string& line : ui.lines) {
            if (line.rfind("panel", 0) == 0 || line.rfind("event 302", 0) == 0 || line.rfind("refresh 5", 0) == 0 ||
                line == "alpha" || line.rfind("model", 0) == 0) {
                out.push_back(line);
            }
        }
        ui.lines.clear();
        return out;
    };
    constexpr uint64_t kOffBlade = 0x4000000000130101ull;
    {
        objwrite::UpdateWriter w;
        std::vector<Field> f = objwrite::GuidField("ITEM_FIELD_OWNER", kHeroGuid);
        f.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kBladeEntry)});
        w.Create(ID_ITEM, kOffBlade, objwrite::Movement{}, Base(kOffBlade, 0x3, f));
        Apply(w);
    }
    hero->m_objectFlags |= OBJFLAG_ATTACHMENTS_LOADED;
    ui.lines.clear();
    {
        objwrite::UpdateWriter w;
        w.Values(ID_PLAYER, kHeroGuid, SlotField(16, kOffBlade));
        Apply(w);
    }
    const std::string model = "model " + std::to_string(kHeroGuid);
    EXPECT_EQ(seen(), (std::vector<std::string>{"panel 0 0", "panel 1 0", "panel 2 " + std::to_string(kBladeEntry),
                                                "event 302 player", "alpha", model}));
    EXPECT_EQ(Linked(hero->m_model, LINK_HAND_LEFT), 1u);
    EXPECT_EQ(hero->m_objectFlags & OBJFLAG_ATTACHMENTS_LOADED, 0u);
    {
        objwrite::UpdateWriter w;
        w.Values(ID_PLAYER, kHeroGuid, SlotField(16, 0));
        Apply(w);
    }
    EXPECT_EQ(seen(), (std::vector<std::string>{"panel 0 0", "panel 1 0", "panel 2 " + std::to_string(kBladeEntry),
                                                "event 302 player", model}));
    EXPECT_EQ(Linked(hero->m_model, LINK_HAND_LEFT), 0u);
    s_lines = nullptr;
}

}  // namespace
