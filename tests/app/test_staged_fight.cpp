// A fight staged by our own world server in one run: the player's melee
// round on a boar (its reaction and text held until the player's blow
// lands), a bolt that flies as a missile and shows its impact only where it
// arrives, the server's damage line of the bolt, an aura gained and lost,
// and the boar's death. The unit states, the effects created, the floating
// texts over the boar and the combat log's lines are checked as they come.

#include "../events/EngineFixture.h"
#include "FightRoad.h"
#include "../objects/GameUIRecorder.h"
#include "../objects/SpellEffectsFixture.h"

#include "app/ClientGame.h"
#include "events/EvtContext.h"
#include "textures/TextureCache.h"
#include "tools/objwrite/CombatWriter.h"

using namespace nettest;
using namespace spellfx_test;

namespace {

constexpr uint64_t kHero = 0x0000000000002D11ull;
constexpr uint64_t kBoar = 0xF130000000002D22ull;
// What the client sends to have our server stage each part of the fight.
constexpr uint32_t kSwing = 602, kBoltLands = 603, kCurse = 604, kCurseEnds = 605, kKill = 609;
constexpr int32_t kCurseSpell = kBlessing;  // an aura in slot 33 (a harmful slot)
constexpr uint32_t kCurseSlot = 33;

Bytes Values(uint64_t guid, std::vector<objwrite::Field> fields) {
    objwrite::UpdateWriter w;
    w.Values(3, guid, fields);
    return w.Update();
}

// The texts over a unit's head, each as "<kind> <text>", and their end.
std::vector<std::string> TextsOver(CGUnit_C* unit) {
    std::vector<std::string> out;
    for (HWORLDTEXT__*& handle : PlayerNameRecord(unit->m_playerName)->m_worldText) {
        if (const WORLDTEXTSTRING* t = WorldTextObject(handle)) {
            out.push_back(std::to_string(t->type) + " " + t->text);
            HandleClose(reinterpret_cast<HOBJECT__*>(handle));
            handle = nullptr;
        }
    }
    return out;
}

constexpr uint32_t Code(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

class StagedFight : public WorldRoad, protected FakeClockEngine {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        Start(0xFFFFF000u);  // the fight crosses the clock's wrap
        m_data = new testsupport::TempFolder("stagedfight");
        const std::string root = m_data->Path() + "/";
        WriteRigs(root);
        WriteCasterRig(root);
        QFile::SetBasePath(root.c_str());
        QFile::RebuildHash();
        ModelInitialize();
        AsyncFileReadInitialize();  // effect and missile models load in the background
    }
    void TearDown() override {
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
        AsyncFileReadDestroy();
        ModelDestroy();
        // The device textures the game's end parked for reuse (the flight
        // map's picture among them) go with the texture cache.
        TextureCacheDestroy();
        QFile::Destroy();
        delete m_data;
        Stop();
        WorldRoad::TearDown();
    }
    // Asks for a part of the fight and waits until it has shown.
    void Stage(uint32_t id, const std::function<bool()>& arrived) {
        Ask(id);
        ASSERT_TRUE(Pump(arrived));
    }
    // Our curse: the blessing of our tables made an aura whose state kit
    // shows at the base; the names the log's lines need (the bolt's, the
    // curse's, frost's). The loaded records are changed in place (their
    // strings live in the tables).
    static void AddCurse() {
        auto* curse = const_cast<SpellRec*>(g_spellDB.GetRecord(kCurseSpell));
        auto* frostBolt = const_cast<SpellRec*>(g_spellDB.GetRecord(kFrostBolt));
        auto* visual = const_cast<SpellVisualRec*>(g_spellVisualDB.GetRecord(curse->m_SpellVisualID));
        curse->m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Mirewither";
        curse->m_VisualPriority = 3;
        frostBolt->m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Rimebolt";
        visual->m_StateKit = kBlessKit;
        ResistancesRec frost{};
        frost.m_ID = 4;
        frost.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Frost";
        Reload(g_resistancesDB, {frost});
    }

    testsupport::TempFolder* m_data = nullptr;
    modeltest::RecordingDevice m_device;
};

TEST_F(StagedFight, SwingBoltCurseAndKill) {
    WorldServerConfig wc = FightWorld(kHero, "Brannoc", 9, kBoar);
    const objwrite::AttackRound round = RoadRound(kHero, kBoar, 31);
    const objwrite::SpellDamage bolt = RoadSpellDamage(kHero, kBoar, kFrostBolt, 44, 4);
    wc.replies[kSwing] = {ServerMsg(321, objwrite::AttackPairBytes(kHero, kBoar)),
                          ServerMsg(328, objwrite::AttackRoundBytes(round))};
    wc.replies[kBoltLands] = {ServerMsg(590, objwrite::SpellDamageBytes(bolt))};
    wc.replies[kCurse] = {ServerMsg(169, Values(kBoar, {{"UNIT_FIELD_AURA", uint32_t(kCurseSpell), kCurseSlot}}))};
    wc.replies[kCurseEnds] = {ServerMsg(169, Values(kBoar, {{"UNIT_FIELD_AURA", 0, kCurseSlot}}))};
    wc.replies[kKill] = {ServerMsg(322, objwrite::AttackStopBytes(kHero, kBoar, 0)),
                         ServerMsg(169, Values(kBoar, {{"UNIT_FIELD_HEALTH", 0}}))};
    RoadServers road(wc);
    m_world = &road.world;

    ASSERT_NE(EnterGame(road), nullptr);
    // Our tables, the recorders of the effects and sounds, the interface's stand-in.
    LoadAnimTables();
    LoadSpellTables();
    AddCurse();
    UnitSoundSetCalls(&kSoundRecorder);
    const UNITEFFECTCALLS calls = EffectRecorder();
    UnitEffectSetCalls(&calls);
    s_effects.clear();
    GameUIRecorder ui;
    RoadTextsAsKeys();
    ASSERT_TRUE(LogIn(kHero, 2));
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(boar, nullptr);
    for (CGUnit_C* u : {static_cast<CGUnit_C*>(hero), boar}) {
        WearRig(u, "Creature\\Caster\\Caster.mdx");
        ASSERT_EQ(u->UpdateModelLoadStatus(), 1);
        ASSERT_NE(u->m_playerName, nullptr);
    }
    ui.lines.clear();

    // The swing: the boar's reaction and the number over it wait for the
    // player's blow; the round is logged at once.
    Stage(kSwing, [&] { return (hero->m_displayFlags & UNITSTATE_ROUND_SAVED) != 0; });
    EXPECT_EQ(hero->m_combat.IsAttacking(), kBoar);
    EXPECT_TRUE(hero->m_displayFlags & UNITSTATE_ROUND_SAVED);
    EXPECT_EQ(hero->m_attackRound.totalDamage, 31);
    EXPECT_TRUE(TextsOver(boar).empty());
    EXPECT_TRUE(ui.Matching("round").empty());
    EXPECT_EQ(ui.Matching("chat"), std::vector<std::string>{"chat 27 COMBATHITSELFOTHER"});
    hero->HandleCombatAnimEvent("$CAH", Code("$CAH"), hero->GetPosition(), 0);
    EXPECT_FALSE(hero->m_displayFlags & UNITSTATE_ROUND_SAVED);
    EXPECT_EQ(Anims(boar)[1], 8) << "the boar's wound";
    EXPECT_EQ(ui.Matching("round"), std::vector<std::string>{"round f130000000002d22 1 31"});
    EXPECT_EQ(TextsOver(boar), std::vector<std::string>{"0 31"});

    // The bolt: cast, released at the blow, in flight; its impact shows on
    // the boar when it arrives, not before.
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(kBoltVisual);
    hero->PlayCastVisual(false, kFrostBolt, g_spellVisualKitDB.GetRecord(kBoltCast));
    ASSERT_NE(
        hero->StoreSpellMissileEffect(kBoar, boar->GetPosition(), 20.0f, 0, 0, visual, true, MISS_NONE, kFrostBolt),
        nullptr);
    s_effects.clear();
    hero->HandleCombatAnimEvent("$CAH", Code("$CAH"), hero->GetPosition(), 0);
    ASSERT_EQ(UnitEffectMissileCount(), 1u);
    const C3Vector camera(-10.0f, 0.0f, 5.0f), target(0.0f, 0.0f, 0.0f);
    RenderMissiles(&camera, &target);
    for (const EFFECTASKED& e : s_effects) {
        EXPECT_NE(e.guid, kBoar) << "no impact while the bolt flies";
    }
    s_now += 3000;  // 3 yards at 20 a second
    RenderMissiles(&camera, &target);
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    std::vector<EFFECTASKED> impact;
    for (const EFFECTASKED& e : s_effects) {
        if (e.guid == kBoar) {
            impact.push_back(e);
        }
    }
    const std::vector<EFFECTASKED> expected = {
        {kBoar, kFxSpark, UNITEFFECT_ATTACHHEAD, 0, true, "Spells\\Frost_Spark.mdx"},
        {kBoar, kFxChest, UNITEFFECT_ATTACHCHEST, 0, true, "Spells\\Frost_Chest.mdx"},
        {kBoar, kFxBase, UNITEFFECT_ATTACHBASE, 0, true, "Spells\\Frost_Base.mdx"},
        {kBoar, kFxWorld, UNITEFFECT_ATTACHNONE, 0, true, "Spells\\Frost_Ground.mdx"},
    };
    EXPECT_EQ(impact.size(), expected.size());
    EXPECT_TRUE(impact == expected);
    // The server's line of the bolt's damage: the number in the spell's colour.
    ui.lines.clear();
    Stage(kBoltLands, [&] { return !ui.Matching("chat").empty(); });
    EXPECT_EQ(TextsOver(boar), std::vector<std::string>{"0 44"});
    EXPECT_EQ(ui.Matching("chat"), std::vector<std::string>{"chat 45 SPELLLOGSELFOTHER"});

    // The curse comes and goes: its kit on the boar and the log's lines.
    ui.lines.clear();
    Stage(kCurse, [&] { return boar->AuraKit(kCurseSlot) != nullptr; });
    Stage(kCurseEnds, [&] { return boar->AuraKit(kCurseSlot) == nullptr; });
    EXPECT_EQ(ui.Matching("chat"),
              (std::vector<std::string>{"chat 60 AURAADDEDOTHERHARMFUL", "chat 66 AURAREMOVEDOTHER"}));

    // The kill: the boar falls, its death is logged, the fight ends.
    ui.lines.clear();
    Stage(kKill, [&] { return int32_t(boar->GetUnitField(UNIT_FIELD_HEALTH)) == 0; });
    EXPECT_EQ(hero->m_combat.IsAttacking(), 0u);
    EXPECT_EQ(Anims(boar)[0], 1) << "Death";
    EXPECT_EQ(ui.Matching("chat"), std::vector<std::string>{"chat 44 UNITDIESOTHER"});

    ClientDestroyGame(0, 0, 0);
    UnitEffectSetCalls(nullptr);
    UnitSoundSetCalls(nullptr);
    FreeSpellTables();
    g_resistancesDB.Free();
    ClientServices_Disconnect();
    m_world = nullptr;
}

}  // namespace
