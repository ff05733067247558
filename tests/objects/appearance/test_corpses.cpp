// Corpses and dynamic objects sent in update messages, on the offscreen
// device: a corpse wears its player's appearance and items (its torso must
// differ from a bare corpse's by a stated share of pixels), lies along the
// ground's slope (the top of the body leaves its upright place), becomes
// bones once claimed and is told to the interface while it is the active
// player's; a dynamic object's area model is scaled over the area's radius,
// starts its shards, and reports unknown model events.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/CharFixture.h"
#include "objects/GameUIRecorder.h"
#include "objects/UnitFrame.h"
#include "dbcache/DBCache.h"
#include "screen/Screen.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

namespace {

using namespace chartest;
using namespace unitframe;
using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000000511ull;
constexpr uint64_t kOtherPlayer = 0x0000000000000512ull;
constexpr uint64_t kBody = 0xF000000000000601ull, kBareBody = 0xF000000000000602ull, kOtherBody = 0xF000000000000603ull;
constexpr uint64_t kPool = 0xF100000000000701ull, kSight = 0xF100000000000702ull;
// The band at the body's far edge from its feet: the upright quad covers it,
// the one laid on a slope of 0.8 leaves it.
constexpr Region kFarBand = {kQuadX + 16, kQuadY + 220, kQuadX + 240, kQuadY + 252};
constexpr double kFarShare = 0.5;

std::vector<std::string> s_calls;

class Corpses : public CharSuite {
protected:
    void SetUp() override {
        CharSuite::SetUp();
        m_mgr = StartFrameObjects("corpses_move.txt");
        CGCorpse_C::Initialize();
        CGDynamicObject_C::Initialize();
        s_calls.clear();
        ChrRacesRec race{};
        race.m_ID = kRace;
        race.m_ClientPrefix = "Fw";
        race.m_MaleDisplayID = kPlayerDisplay;
        race.m_ClientFileString = "Fenwalker";
        Reload(g_chrRacesDB, {race});
    }
    void TearDown() override {
        CGCorpse_C::Shutdown();
        StopFrameObjects(m_mgr);
        g_spellDB.Free();
        g_spellVisualDB.Free();
        g_spellVisualEffectNameDB.Free();
        g_spellVisualKitDB.Free();
        LoadTables();
    }
    static void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // A corpse of our race lying where the quad is drawn, owned by `owner`,
    // wearing the unit frame's six items when dressed.
    static CGCorpse_C* MakeCorpse(uint64_t guid, uint64_t owner, bool dressed) {
        std::vector<Field> f = objwrite::GuidField("CORPSE_FIELD_OWNER", owner);
        f.push_back({"CORPSE_FIELD_DISPLAY_ID", uint32_t(kPlayerDisplay)});
        f.push_back({"CORPSE_FIELD_BYTES_1", uint32_t(kRace) << 8});
        if (dressed) {
            for (const Worn& w : kDressed) {
                f.push_back({"CORPSE_FIELD_ITEM", uint32_t(w.display), uint32_t(w.slot)});
            }
        }
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = float(kQuadX);
        at.y = float(600 - kQuadY - 256);
        at.z = 0.5f;
        w.Create(ID_CORPSE, guid, at, Base(guid, 0x81, f));
        Apply(w);
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return object != nullptr && object->IsA(TYPE_CORPSE) ? static_cast<CGCorpse_C*>(object) : nullptr;
    }
    static void MakeHero() {
        objwrite::UpdateWriter w;
        w.Create(ID_PLAYER, kHero, objwrite::Movement{}, Base(kHero, 0x19, {{"UNIT_FIELD_HEALTH", 0}}), 1);
        Apply(w);
    }
    static Frame DrawCorpse(CGCorpse_C* corpse) {
        C44Matrix placement;
        corpse->GetWorldMatrix(&placement);
        return DrawModel(corpse->m_model, corpse->m_charComponent, placement);
    }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(Corpses, TheBodyWearsItsItemsAndLiesAlongTheSlope) {
    CGCorpse_C* body = MakeCorpse(kBody, kOtherPlayer, true);
    CGCorpse_C* bare = MakeCorpse(kBareBody, kOtherPlayer, false);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(body->GetModelFileName(), "Character\\Fenwalker\\Male.mdx");
    ASSERT_NE(body->m_charComponent, nullptr);
    EXPECT_TRUE(body->CanHighlight());
    const Frame dressed = DrawCorpse(body);
    const Frame plain = DrawCorpse(bare);
    EXPECT_GE(Differing(dressed, plain, kTorso), uint32_t(kTorsoShare * kTorsoPixels));
    // Flat ground keeps the body upright; a slope lays it along the normal.
    EXPECT_EQ(body->GetGroundNormal().z, 1.0f);
    body->m_groundNormal = C3Vector(0.0f, 0.6f, 0.8f);
    const Frame laid = DrawCorpse(body);
    const double band = double((kFarBand.x1 - kFarBand.x0) * (kFarBand.y1 - kFarBand.y0));
    EXPECT_GE(Differing(dressed, laid, kFarBand), uint32_t(kFarShare * band));
}

TEST_F(Corpses, AClaimedBodyBecomesBonesOfItsRaceAndSex) {
    CGCorpse_C* body = MakeCorpse(kBody, kOtherPlayer, true);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->m_charComponent, nullptr);
    static HMODEL__* s_bodyModel;
    s_bodyModel = body->m_model;
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.registerFadeoutModel = [](uint64_t object, HMODEL__* model, uint8_t alpha) {
        s_calls.push_back("fade " + std::to_string(object & 0xFFF) + (model == s_bodyModel ? " body " : " other ") +
                          std::to_string(alpha));
    };
    GameUISetImports(&imports);
    objwrite::UpdateWriter w;
    w.Values(ID_CORPSE, kBody,
             {{"CORPSE_FIELD_FLAGS", CORPSE_CLAIMED}, {"CORPSE_FIELD_BYTES_1", uint32_t(kRace) << 8 | 1u << 16}});
    Apply(w);
    EXPECT_EQ(body->m_charComponent, nullptr);
    EXPECT_FALSE(body->CanHighlight());
    // The body fades out through the world frame from where it is (no frame
    // has faded it in yet); the bones take its place.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"fade 1537 body 0"}));
    EXPECT_NE(body->m_model, s_bodyModel);
    EXPECT_STREQ(body->GetModelFileName(),
                 "World\\Generic\\PassiveDoodads\\DeathSkeletons\\FenwalkerFemaleDeathSkeleton.mdx");
    // A sex past the named ones is "no sex"; a race without a row has no bones.
    body->m_block[CORPSE_FIELD_BYTES_1] = uint32_t(kRace) << 8 | 7u << 16;
    EXPECT_STREQ(body->GetModelFileName(),
                 "World\\Generic\\PassiveDoodads\\DeathSkeletons\\FenwalkerNOSEXDeathSkeleton.mdx");
    body->m_block[CORPSE_FIELD_BYTES_1] = 99u << 8;
    EXPECT_STREQ(body->GetModelFileName(), "NoName");
    // A corpse made claimed gets no appearance.
    objwrite::UpdateWriter bones;
    bones.Create(ID_CORPSE, kOtherBody, objwrite::Movement{},
                 Base(kOtherBody, 0x81, {{"CORPSE_FIELD_BYTES_1", uint32_t(kRace) << 8}, {"CORPSE_FIELD_FLAGS", 1}}));
    Apply(bones);
    CGCorpse_C* other = static_cast<CGCorpse_C*>(ClntObjMgrObjectPtr(kOtherBody, __FILE__, __LINE__));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_charComponent, nullptr);
}

TEST_F(Corpses, TheActivePlayersBodyIsToldToTheInterface) {
    MakeHero();
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.setActiveCorpse = [](uint64_t corpse) { s_calls.push_back("corpse " + std::to_string(corpse & 0xFFF)); };
    GameUISetImports(&imports);
    ASSERT_NE(MakeCorpse(kBody, kHero, false), nullptr);
    ASSERT_NE(MakeCorpse(kOtherBody, kOtherPlayer, false), nullptr);
    objwrite::UpdateWriter away;
    away.OutOfRange({kBody});
    Apply(away);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"corpse 1537", "corpse 0"}));
    // Back in range, it is told again.
    objwrite::UpdateWriter back;
    back.Near({kBody});
    Apply(back);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"corpse 1537", "corpse 0", "corpse 1537"}));
}

// Whether a corpse is drawn: never when it is only updated (and then it is
// not marked drawn), when seen once its body's texture is ready, and never
// as bones under water.
TEST_F(Corpses, ABodyIsDrawnOnlyWhenSeenAndNotAsBonesUnderWater) {
    CGCorpse_C* body = MakeCorpse(kBody, kOtherPlayer, true);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->m_charComponent, nullptr);
    ModelWaitForLoad(body->m_model, 1);
    ASSERT_EQ(body->m_charComponent->RenderPrep(1), 1);
    body->m_objectFlags |= OBJFLAG_RENDERED;
    EXPECT_FALSE(body->ShouldRender(2));
    EXPECT_FALSE(body->m_objectFlags & OBJFLAG_RENDERED);
    EXPECT_TRUE(body->ShouldRender(1));
    EXPECT_TRUE(body->m_objectFlags & OBJFLAG_RENDERED);
    objwrite::UpdateWriter w;
    w.Create(ID_CORPSE, kOtherBody, objwrite::Movement{},
             Base(kOtherBody, 0x81, {{"CORPSE_FIELD_BYTES_1", uint32_t(kRace) << 8}, {"CORPSE_FIELD_FLAGS", 1}}));
    Apply(w);
    auto* bones = static_cast<CGCorpse_C*>(ClntObjMgrObjectPtr(kOtherBody, __FILE__, __LINE__));
    ASSERT_NE(bones, nullptr);
    ASSERT_EQ(bones->m_charComponent, nullptr);
    EXPECT_TRUE(bones->ShouldRender(1));
    bones->m_submerged = 1;
    EXPECT_FALSE(bones->ShouldRender(1));
}

// A worn weapon's enchantment changes its visual on the model that holds it.
TEST_F(Corpses, AnEnchantedWeaponTellsTheInterfaceItsModelChanged) {
    constexpr uint64_t kBlade = 0x4000000000000801ull;
    constexpr int32_t kBladeEntry = 7801, kBladeDisplay = 781, kOwnVisualDisplay = 782;
    SpellItemEnchantmentRec glow{};
    glow.m_ID = 61;
    glow.m_ItemVisual = 71;
    Reload(g_spellItemEnchantmentDB, {glow});
    ItemVisualsRec visual{};
    visual.m_ID = 71;
    Reload(g_itemVisualsDB, {visual});
    ItemDisplayInfoRec blade = Item(kBladeDisplay, {}), own = Item(kOwnVisualDisplay, {});
    blade.m_ModelName[0] = "Blade.mdx";
    own.m_ModelName[0] = "Blade.mdx";
    own.m_ItemVisualID = 71;  // the display brings its own visual
    Reload(g_itemDisplayInfoDB, {blade, own});
    ItemStats_C rec{};
    rec.m_classID = 2;
    rec.m_inventoryType = 13;
    rec.m_displayInfoID = kBladeDisplay;
    g_itemDBCache.AddItem(std::move(rec), kBladeEntry);
    CGPlayer_C::Initialize();
    CGItem_C::Initialize();
    objwrite::UpdateWriter w;
    std::vector<Field> item = objwrite::GuidField("ITEM_FIELD_OWNER", kHero);
    item.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kBladeEntry)});
    w.Create(ID_ITEM, kBlade, objwrite::Movement{}, Base(kBlade, 0x3, item));
    std::vector<Field> hero = {{"UNIT_FIELD_HEALTH", 10},
                               {"UNIT_FIELD_DISPLAYID", uint32_t(kMossback)},
                               {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBlade), 30},
                               {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBlade >> 32), 31}};
    w.Create(ID_PLAYER, kHero, objwrite::Movement{}, Base(kHero, 0x19, hero), 1);
    Apply(w);
    CGPlayer_C* player = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_model, nullptr);
    ModelWaitForLoad(player->m_model, 1);
    HMODEL__* held = Box();
    ASSERT_EQ(ModelAddLink(player->m_model, LINK_HAND_RIGHT, held, 1.0f), 1);
    GameUIRecorder ui;
    auto enchant = [&](uint32_t id) {
        objwrite::UpdateWriter e;
        e.Values(ID_ITEM, kBlade, {{"ITEM_FIELD_ENCHANTMENT", id}});
        Apply(e);
    };
    enchant(61);
    const std::string changed = "unit 511 163";
    EXPECT_EQ(ui.Matching("unit"), (std::vector<std::string>{changed}));
    // A display with its own visual keeps it: nothing changes.
    g_itemDBCache.GetRecord(kBladeEntry)->m_displayInfoID = kOwnVisualDisplay;
    enchant(0);
    enchant(61);
    EXPECT_EQ(ui.Matching("unit").size(), 1u);
    // Sheathed weapons hang at their sheath, where nothing is attached here.
    g_itemDBCache.GetRecord(kBladeEntry)->m_displayInfoID = kBladeDisplay;
    g_itemDBCache.GetRecord(kBladeEntry)->m_sheatheType = 1;
    player->m_unit[UNIT_FIELD_FLAGS] |= 0x40000000u;
    enchant(0);
    EXPECT_EQ(ui.Matching("unit").size(), 1u);
    player->m_unit[UNIT_FIELD_FLAGS] &= ~0x40000000u;
    enchant(61);
    EXPECT_EQ(ui.Matching("unit").size(), 2u);
    HandleClose(reinterpret_cast<HOBJECT__*>(held));
    CGItem_C::Shutdown();
    CGPlayer_C::Shutdown();
    g_itemDBCache.Clear();
    g_spellItemEnchantmentDB.Free();
    g_itemVisualsDB.Free();
}

class DynamicObjects : public Corpses {
protected:
    void SetUp() override {
        Corpses::SetUp();
        const std::string d = s_dir->Path() + "/";
        // The quad with a bounding radius of 2, a birth ("Stand") and a hold sequence.
        std::string pool = QuadModel(1);
        pool.replace(pool.find("bounds 182"), 10, "bounds 2");
        const std::string stand = "sequence Stand 0 1000 radius=182";
        pool.replace(pool.find(stand), stand.size(),
                     "sequence Hold 1000 2000 radius=2 min=0,0,0 max=256,256,1\nsequence Stand 0 1000 radius=2");
        // The root turns, so the model keeps its sequences.
        pool += "track rotation linear\nkey 0 0,0,0,1\nkey 1500 0,0,0.3826834,0.9238795\n";
        PutModel(d, "Spells/Mire/Pool.mdx", pool);
        QFile::RebuildHash();
        SpellRec spell{};
        spell.m_ID = 900;
        spell.m_SpellVisualID = 901;
        Reload(g_spellDB, {spell});
        SpellVisualRec visual{};
        visual.m_ID = 901;
        visual.m_HasAreaEffect = 1;
        visual.m_AreaModel = 902;
        visual.m_AreaKit = 903;
        Reload(g_spellVisualDB, {visual});
        SpellVisualEffectNameRec effect{};
        effect.m_ID = 902;
        effect.m_FileName = "Spells\\Mire\\Pool.mdx";
        Reload(g_spellVisualEffectNameDB, {effect});
        SpellVisualKitRec kit{};
        kit.m_ID = 903;
        kit.m_charProc[1] = DYNOBJ_KIT_SHARDS;
        kit.m_charParamZero[1] = 300.0f;  // a byte to the shards: cut to 255
        kit.m_charParamOne[1] = 0.25f;
        Reload(g_spellVisualKitDB, {kit});
    }
    static CGDynamicObject_C* MakeArea(uint64_t guid, uint32_t spell, uint32_t kind, float radius, uint64_t caster) {
        std::vector<Field> f = objwrite::GuidField("DYNAMICOBJECT_CASTER", caster);
        f.push_back({"DYNAMICOBJECT_BYTES", kind});
        f.push_back({"DYNAMICOBJECT_SPELLID", spell});
        f.push_back({"DYNAMICOBJECT_RADIUS", objwrite::FloatBits(radius)});
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = 10.0f;
        at.y = 20.0f;
        at.z = 3.0f;
        w.Create(ID_DYNAMICOBJECT, guid, at, Base(guid, 0x41, f));
        Apply(w);
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return object != nullptr && object->IsA(TYPE_DYNAMICOBJECT) ? static_cast<CGDynamicObject_C*>(object) : nullptr;
    }
};

TEST_F(DynamicObjects, TheAreaModelCoversTheRadius) {
    GameUIRecorder ui;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.createShardVisual = [](const float p[3], float radius, int32_t spell, uint8_t kind, float param) -> void* {
        char text[96];
        std::snprintf(text, sizeof text, "shards %g,%g,%g r%g s%d k%d p%g", p[0], p[1], p[2], radius, spell, kind,
                      param);
        s_calls.push_back(text);
        return &s_calls;
    };
    imports.destroyShardVisual = [](void*) { s_calls.push_back("shards gone"); };
    GameUISetImports(&imports);
    struct Case {
        uint64_t guid;
        uint32_t kind;
        float radius;
        float scale;
    };
    const Case cases[] = {
        {kPool, 0, 8.0f, 4.0f}, {kSight, 1, 8.0f, 1.0f}, {kPool + 5, 2, 8.0f, 1.0f}, {kPool + 6, 0, 1.0f, 0.5f}};
    for (const Case& c : cases) {
        CGDynamicObject_C* area = MakeArea(c.guid, 900, c.kind, c.radius, kOtherPlayer);
        ASSERT_NE(area, nullptr);
        ASSERT_NE(area->m_model, nullptr);
        ModelWaitForLoad(area->m_model, 1);
        EXPECT_EQ(area->UpdateModelLoadStatus(), 1);
        EXPECT_FLOAT_EQ(area->GetScale(), c.scale) << c.kind << "/" << c.radius;
        EXPECT_TRUE(area->m_hasStand);
        EXPECT_TRUE(area->m_hasHold);
        EXPECT_EQ(area->GetPosition().y, 20.0f);
    }
    ASSERT_FALSE(s_calls.empty());
    EXPECT_EQ(s_calls[0], "shards 10,20,3 r8 s900 k255 p0.25");
    // Leaving range ends the shards; coming back starts them again.
    s_calls.clear();
    objwrite::UpdateWriter away;
    away.OutOfRange({kPool});
    Apply(away);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"shards gone"}));
    // Model events other than the shake and the sound are reported.
    CGDynamicObject_C::AnimEventCallback("$XYZ", C3Vector(), nullptr, 0);
    CGDynamicObject_C::AnimEventCallback("$S", C3Vector(), nullptr, 0);
}

// The area stands where its model stands, at the render scale the radius
// gave times the scale modifier.
TEST_F(DynamicObjects, TheAreaStandsAtTheScaleOfItsRadius) {
    CGDynamicObject_C* area = MakeArea(kPool, 900, 0, 8.0f, kOtherPlayer);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->m_model, nullptr);
    ModelWaitForLoad(area->m_model, 1);
    ASSERT_EQ(area->UpdateModelLoadStatus(), 1);
    ASSERT_FLOAT_EQ(area->m_renderScale, 4.0f);
    area->m_scaleModifier = 1.5f;
    C44Matrix m;
    area->GetWorldMatrix(&m);
    EXPECT_NEAR(std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02), 6.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt(m.m20 * m.m20 + m.m21 * m.m21 + m.m22 * m.m22), 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(m.m30, 10.0f);
    EXPECT_FLOAT_EQ(m.m31, 20.0f);
    EXPECT_FLOAT_EQ(m.m32, 3.0f);

}

// The load flags of an object's model: the fixed ones, the name lists of
// its type, and the world's texture switches (anisotropy with its level
// first, else linear mipmaps).
TEST(ObjectModels, LoadFlagsFollowTheTypeAndTheWorldsTextureSwitches) {
    const uint32_t enables = CWorld::enables;
    const uint32_t level = CWorld::texMaxAnisotropyLog2;
    struct Case {
        uint32_t type, flags, enables, anisotropy, load;
    };
    const Case cases[] = {
        {TYPE_GAMEOBJECT | TYPE_OBJECT, 0, 0, 0, 0x202A},
        {TYPE_DYNAMICOBJECT | TYPE_OBJECT, 0x1, 0, 0, 0x202B},
        {TYPE_UNIT | TYPE_OBJECT, 0, 0, 0, 0x206E},
        {TYPE_GAMEOBJECT | TYPE_OBJECT, 0, 0x00800000u, 0, 0x302A},
        {TYPE_GAMEOBJECT | TYPE_OBJECT, 0, 0x80800000u, 3, 0x202A + 0x10000 + (3u << 17)},
        {TYPE_UNIT | TYPE_OBJECT, 0, 0x80000000u, 2, 0x206E + 0x10000 + (2u << 17)},
    };
    for (const Case& c : cases) {
        CWorld::enables = c.enables;
        CWorld::texMaxAnisotropyLog2 = c.anisotropy;
        EXPECT_EQ(ObjectModelLoadFlags(c.type, c.flags), c.load) << std::hex << c.type << " " << c.enables;
    }
    CWorld::enables = enables;
    CWorld::texMaxAnisotropyLog2 = level;
}

TEST_F(DynamicObjects, ASpellWithoutAnAreaEffectGetsThePlaceholder) {
    SpellRec bare{};
    bare.m_ID = 905;
    bare.m_SpellVisualID = 906;
    SpellRec known{};
    known.m_ID = 900;
    known.m_SpellVisualID = 901;
    Reload(g_spellDB, {known, bare});
    SpellVisualRec flat{};
    flat.m_ID = 906;
    SpellVisualRec area = *g_spellVisualDB.GetRecord(901);
    Reload(g_spellVisualDB, {area, flat});
    std::vector<std::string> messages;
    chartest::CaptureSystemMessages(&messages);
    CGDynamicObject_C* none = MakeArea(kPool, 905, 0, 4.0f, kOtherPlayer);
    CGDynamicObject_C* unknown = MakeArea(kSight, 999, 0, 4.0f, kOtherPlayer);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(unknown, nullptr);
    CGDynamicObject_C::AnimEventCallback("$XYZ", C3Vector(), nullptr, 0);
    SysMsgSetCallback(nullptr);
    auto said = [&](const char* text) {
        for (const std::string& m : messages) {
            if (m.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(said("SPELLEFFECTNOAREAEFFECT|906"));
    EXPECT_TRUE(said("NOSPELLIDFOUND|999"));
    EXPECT_TRUE(said("NOOBJECTFILENAME|0|Dynamic"));
    EXPECT_TRUE(said("UNKNOWNANIMEVENT|$XYZ|CGDynamicObject_C"));
}

// A create block whose facing is infinite or whose place is not a number
// shows its object at the place and facing a movement record keeps.
TEST_F(DynamicObjects, ACreateBlockOutOfRangeShowsTheKeptPlaceAndFacing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr uint64_t kStranger = 0xF130000000000801ull;
    objwrite::UpdateWriter w;
    objwrite::Movement bad;
    bad.x = nan;
    bad.y = 4.0f;
    bad.facing = inf;
    w.Create(ID_CORPSE, kBody, bad, Base(kBody, 0x81, objwrite::GuidField("CORPSE_FIELD_OWNER", kOtherPlayer)));
    w.Create(ID_DYNAMICOBJECT, kPool, bad, Base(kPool, 0x41, objwrite::GuidField("DYNAMICOBJECT_CASTER", kHero)));
    objwrite::Movement turned;
    turned.x = 3.0f;
    turned.facing = inf;
    w.Create(ID_UNIT, kStranger, turned, Base(kStranger, 0x9, {{"UNIT_FIELD_HEALTH", 10}}));
    Apply(w);
    for (uint64_t guid : {kBody, kPool}) {
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        ASSERT_NE(object, nullptr);
        const C3Vector p = object->GetPosition();
        EXPECT_EQ(p.x, 0.0f) << std::hex << guid;
        EXPECT_EQ(p.y, 0.0f) << std::hex << guid;
        EXPECT_EQ(object->GetFacing(), 0.0f) << std::hex << guid;
    }
    CGObject_C* stranger = ClntObjMgrObjectPtr(kStranger, __FILE__, __LINE__);
    ASSERT_NE(stranger, nullptr);
    ASSERT_TRUE(stranger->IsA(TYPE_UNIT));
    EXPECT_EQ(static_cast<CGUnit_C*>(stranger)->GetDisplayFacing(), 0.0f);
    EXPECT_EQ(stranger->GetPosition().x, 3.0f);
}

}  // namespace
