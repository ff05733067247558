// A unit's casting visuals and impact kits over our own spell tables: the
// precast and cast kits put their effects on the caster's attach points,
// play the kit's animation and sound (a looping precast hum until the cast
// ends), the end of a cast takes them away or lets the animation finish,
// the special swings fit the weapon, the ranged weapon lends its visual;
// an impact kit waits on its caster until the caster's impact event (or a
// sequence change) and then plays on the victim.

#include <gtest/gtest.h>

#include "events/EngineFixture.h"
#include "objects/SpellEffectsFixture.h"

using namespace spellfx_test;

namespace {

class UnitCast : public SpellEffectsSuite {};

std::vector<EFFECTASKED> EffectsOf(uint64_t guid) {
    std::vector<EFFECTASKED> out;
    for (const EFFECTASKED& e : s_effects) {
        if (e.guid == guid) {
            out.push_back(e);
        }
    }
    return out;
}

TEST_F(UnitCast, KitsPutTheirEffectsOnTheAttachPointsWithAnimationAndSound) {
    struct Case {
        bool precast;
        int32_t kit;
        std::vector<EFFECTASKED> effects;
        std::vector<SOUNDASKED> sounds;
        int32_t anim;
        int32_t castAnim;
    };
    auto fx = [](int32_t id, uint32_t point, bool removeAtEnd) {
        return EFFECTASKED{kMage, id, point, kFrostBolt, removeAtEnd, EffectFile(id)};
    };
    const Case cases[] = {
        // The precast kit: every column in its order, staying until the cast ends;
        // the looping hum takes a shared slot.
        {true,
         kBoltPrecast,
         {fx(kFxHead, UNITEFFECT_ATTACHHEAD, false), fx(kFxLeft, UNITEFFECT_ATTACHLEFTHAND, false),
          fx(kFxRight, UNITEFFECT_ATTACHRIGHTHAND, false), fx(kFxBase, UNITEFFECT_ATTACHBASE, false),
          fx(kFxWorld, UNITEFFECT_ATTACHNONE, false), fx(kFxBreath, UNITEFFECT_ATTACHBREATH, false),
          fx(kFxChest, UNITEFFECT_ATTACHCHEST, false), fx(kFxSeven, 7, false), fx(kFxEight, 8, false),
          fx(kFxNine, 9, false)},
         {{"loop", kHumSound}},
         32,
         32},
        // The cast kit when the spell goes off: its effect goes with its sequence,
        // the crack plays once, and no cast animation is remembered.
        {false, kBoltCast, {fx(kFxRight, UNITEFFECT_ATTACHRIGHTHAND, true)}, {{"once", kCrackSound}}, 53, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kit);
        s_effects.clear();
        s_sounds.clear();
        s_procKits.clear();
        m_mage->m_castAnim = -1;
        m_mage->PlayCastVisual(c.precast, kFrostBolt, Kit(c.kit));
        EXPECT_EQ(EffectsOf(kMage), c.effects);
        EXPECT_EQ(s_sounds, c.sounds);
        EXPECT_EQ(s_procKits, std::vector<int32_t>{c.kit});
        EXPECT_EQ(m_mage->m_currentAnims[0], c.anim);
        EXPECT_EQ(m_mage->m_castAnim, c.castAnim);
    }
    EXPECT_EQ(s_effects[0].model, "Spells\\Frost_HandR.mdx");
    // A missing kit plays nothing.
    s_effects.clear();
    m_mage->PlayCastVisual(true, kFrostBolt, nullptr);
    EXPECT_TRUE(s_effects.empty());
}

TEST_F(UnitCast, TheEndOfACastTakesItsVisualsAwayUnlessItsAnimationMayFinish) {
    struct Case {
        int32_t spell;
        uint8_t reason;
        bool held;  // the cast animation keeps playing
        bool stillChannelKit = false;  // the channel kit has no animation (-1)
    };
    const Case cases[] = {
        {kFrostBolt, 0, true},          // completed, the spell lets it finish, its channel kit animates
        {kFrostBolt, 1, false},         // interrupted
        {kBlessing, 0, false},          // completed, but the spell does not let it finish
        {kFrostBolt, 0, false, true},   // completed and let finish, but the channel kit does not animate
    };
    auto* channel = const_cast<SpellVisualKitRec*>(g_spellVisualKitDB.GetRecord(
        g_spellVisualDB.GetRecord(g_spellDB.GetRecord(kFrostBolt)->m_SpellVisualID)->m_ChannelKit));
    ASSERT_NE(channel, nullptr);
    const int32_t channelAnim = channel->m_AnimID;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell * 10 + c.reason);
        channel->m_AnimID = c.stillChannelKit ? -1 : channelAnim;
        m_mage->StartSpellFizzleTimer(c.spell, 2500);
        m_mage->PlayCastVisual(true, c.spell, Kit(kBoltPrecast));
        ASSERT_EQ(m_mage->m_castingSpell, c.spell);
        ASSERT_TRUE(m_mage->IsPlayingCastAnim());
        const int32_t hum = m_mage->m_loopedSoundHandle;
        ASSERT_NE(hum, 0);
        s_sounds.clear();
        s_precastCleared.clear();
        // Another spell's stop changes nothing.
        m_mage->StopSpellFizzleTimer(c.spell + 1000, c.reason);
        EXPECT_EQ(m_mage->m_castingSpell, c.spell);
        m_mage->StopSpellFizzleTimer(c.spell, c.reason);
        EXPECT_EQ(m_mage->m_castingSpell, 0);
        EXPECT_EQ(s_sounds, (std::vector<SOUNDASKED>{{"unloop", hum}}));
        EXPECT_EQ(s_precastCleared, (std::vector<std::pair<uint64_t, int32_t>>{{kMage, c.spell}}));
        EXPECT_EQ(m_mage->IsPlayingCastAnim(), c.held);
        EXPECT_EQ(m_mage->m_castAnim, c.held ? 32 : -1);
        if (!c.held) {
            EXPECT_EQ(m_mage->m_currentAnims[0], 0);  // back to its movement animation
        }
        m_mage->SetCastingSpell(0, false);
        m_mage->m_castAnim = -1;
        m_mage->PlayMovementAnim();
    }
    channel->m_AnimID = channelAnim;
}

TEST_F(UnitCast, ASecondCastEndsTheFirstAndTheFizzleTimerEndsACast) {
    m_mage->StartSpellFizzleTimer(kFrostBolt, 2500);
    m_mage->PlayCastVisual(true, kFrostBolt, Kit(kBoltPrecast));
    const int32_t hum = m_mage->m_loopedSoundHandle;
    s_sounds.clear();
    m_mage->StartSpellFizzleTimer(kBlessing, 1500);
    EXPECT_EQ(m_mage->m_castingSpell, kBlessing);
    EXPECT_EQ(s_sounds, (std::vector<SOUNDASKED>{{"unloop", hum}}));
    EXPECT_EQ(s_precastCleared, (std::vector<std::pair<uint64_t, int32_t>>{{kMage, kFrostBolt}}));
    EXPECT_EQ(m_mage->m_castAnim, -1);
    EXPECT_FALSE(m_mage->IsPlayingCastAnim());

    // Setting the spell that shows already does nothing, not even stop its sound.
    m_mage->PlaySpellLoopedSound(kHumSound, kBlessing);
    s_sounds.clear();
    m_mage->SetCastingSpell(kBlessing, false);
    EXPECT_TRUE(s_sounds.empty());

    // The timer fires without the server ever ending the cast.
    EXPECT_EQ(CGUnit_C::SpellFizzleTimer(nullptr, m_mage), 1);
    EXPECT_EQ(m_mage->m_castingSpell, 0);
    EXPECT_EQ(m_mage->m_spellFizzleTimer, 0u);
    EXPECT_EQ(CGUnit_C::SpellFizzleTimer(nullptr, nullptr), 1);
}

// A delayed cast pushes the fizzle timer back by the delay on what it had
// left; a delay of 0, or no timer, leaves it as it is. The clock runs just
// below its wrap.
TEST_F(UnitCast, ADelayPushesTheFizzleTimerBack) {
    FakeClockEngine engine;
    engine.Start(0xFFFFF000u);
    m_mage->SpellDelayed(500);
    EXPECT_EQ(m_mage->m_spellFizzleTimer, 0u);
    m_mage->StartSpellFizzleTimer(kFrostBolt, 2500);
    ASSERT_NE(m_mage->m_spellFizzleTimer, 0u);
    FakeClockEngine::s_now += 1000;
    const uint32_t timer = m_mage->m_spellFizzleTimer;
    m_mage->SpellDelayed(0);
    EXPECT_EQ(m_mage->m_spellFizzleTimer, timer);
    EXPECT_NEAR(EventGetRemainingTime(m_mage->m_spellFizzleTimer), 1.5f, 0.0015f);
    m_mage->SpellDelayed(500);
    ASSERT_NE(m_mage->m_spellFizzleTimer, 0u);
    EXPECT_NEAR(EventGetRemainingTime(m_mage->m_spellFizzleTimer), 2.0f, 0.0015f);
    m_mage->CancelSpellFizzleTimer();
    engine.Stop();
}

// The timer holds the unit: leaving range and dying take it away (the
// unit's destructor does too).
TEST_F(UnitCast, LeavingRangeOrDyingCancelsTheFizzleTimer) {
    constexpr uint32_t kPendingTimer = 77;
    m_mage->m_spellFizzleTimer = kPendingTimer;
    m_mage->Disable();
    EXPECT_EQ(m_mage->m_spellFizzleTimer, 0u);
    m_target->m_spellFizzleTimer = kPendingTimer;
    MirrorHandlerInitialize();
    objwrite::UpdateWriter w;
    w.Values(3, kTarget, {{"UNIT_FIELD_HEALTH", 0}});
    Apply(w.Update());
    MirrorHandlerShutdown();
    EXPECT_EQ(m_target->m_spellFizzleTimer, 0u);
}

TEST_F(UnitCast, TheLoopingSoundStopsOnlyForItsOwnSpellOrAnyWithMinusOne) {
    struct Case {
        int32_t killed;
        bool stops;
    };
    for (const Case& c : {Case{kFrostBolt, true}, Case{kBlessing, false}, Case{-1, true}}) {
        SCOPED_TRACE(c.killed);
        m_mage->PlaySpellLoopedSound(kHumSound, kFrostBolt);
        const int32_t handle = m_mage->m_loopedSoundHandle;
        s_sounds.clear();
        m_mage->KillSpellLoopedSound(c.killed);
        EXPECT_EQ(m_mage->m_loopedSoundHandle != 0, !c.stops);
        EXPECT_EQ(s_sounds.size(), c.stops ? 1u : 0u);
        m_mage->KillSpellLoopedSound(-1);
        (void)handle;
    }
    // A sound entry without a row takes no slot.
    s_sounds.clear();
    m_mage->PlaySpellLoopedSound(9999, kFrostBolt);
    EXPECT_EQ(m_mage->m_loopedSoundHandle, 0);
    EXPECT_TRUE(s_sounds.empty());
}

TEST_F(UnitCast, TheSpecialSwingsFitTheWeaponInTheMainHand) {
    HMODEL__* sword = ObjectModelCreate("Creature\\Whole\\Whole.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING);
    ASSERT_NE(sword, nullptr);
    struct Case {
        bool item;
        uint8_t inventoryType;
        bool linked;
        int32_t anim;
    };
    const Case cases[] = {
        {false, 0, false, 118},  // empty hands: SpecialUnarmed
        {true, 17, false, 118},  // an item with nothing on the hand's link point
        {true, 17, true, 58},    // a two-handed item in the hand: Special2H
        {true, 13, true, 57},    // any other: Special1H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim * 100 + c.inventoryType);
        Hold(m_mage, 0, c.item ? 77 : 0, 2, 1, c.inventoryType);
        ModelClearLink(m_mage->m_model, 1);
        if (c.linked) {
            ASSERT_TRUE(ModelAddLink(m_mage->m_model, 1, sword, 1.0f));
        }
        m_mage->m_castAnim = -1;
        m_mage->PlayCastAnim(true, Kit(kSpecialKit));
        EXPECT_EQ(m_mage->m_currentAnims[0], c.anim);
        EXPECT_EQ(m_mage->m_castAnim, c.anim);
    }
    ModelClearLink(m_mage->m_model, 1);
    HandleClose(reinterpret_cast<HOBJECT__*>(sword));
    // A kit without an animation the units can play (-1) plays none.
    const int32_t before = m_mage->m_currentAnims[0];
    m_mage->m_castAnim = -1;
    m_mage->PlayCastAnim(true, Kit(kBlessKit));
    EXPECT_EQ(m_mage->m_castAnim, -1);
    EXPECT_EQ(m_mage->m_currentAnims[0], before);
}

TEST_F(UnitCast, TheRangedWeaponLendsItsVisualToTheColumnsASpellLeavesEmpty) {
    ItemDisplayInfoRec bow{};
    bow.m_ID = 640;
    bow.m_SpellVisualID = kBowVisual;
    Reload(g_itemDisplayInfoDB, {bow});
    SpellVisualRec out{};
    // The spell with neither a visual of its own nor a ranged weapon has none.
    EXPECT_EQ(m_mage->GetAppropriateSpellVisual(g_spellDB.GetRecord(kArcaneShot), out), nullptr);
    Hold(m_mage, 2, 640, 2, 2, 15);
    // The weapon's visual also lends its sound column (14).
    auto* bowVisual =
        const_cast<SpellVisualRec*>(g_spellVisualDB.GetRecord(g_itemDisplayInfoDB.GetRecord(640)->m_SpellVisualID));
    ASSERT_NE(bowVisual, nullptr);
    const int32_t bowSound = bowVisual->m_Column15;
    bowVisual->m_Column15 = 77;
    const SpellVisualRec* v = m_mage->GetAppropriateSpellVisual(g_spellDB.GetRecord(kArcaneShot), out);
    EXPECT_EQ(out.m_Column15, 77);
    bowVisual->m_Column15 = bowSound;
    ASSERT_EQ(v, &out);
    EXPECT_EQ(out.m_PrecastKit, kBoltPrecast);
    EXPECT_EQ(out.m_ImpactKit, kBowImpact);
    EXPECT_EQ(out.m_HasMissile, 1);
    EXPECT_EQ(out.m_MissileModel, kFxBolt);
    EXPECT_EQ(out.m_MissileDestinationAttachment, 2);
    // A spell without the weapon bit keeps its own visual whole.
    v = m_mage->GetAppropriateSpellVisual(g_spellDB.GetRecord(kBlessing), out);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(out.m_ID, kBlessVisual);
    EXPECT_EQ(out.m_PrecastKit, 0);
    EXPECT_EQ(m_mage->GetAppropriateSpellVisual(nullptr, out), nullptr);
    g_itemDisplayInfoDB.Free();
}

// ---- impact kits ----

class UnitImpact : public SpellEffectsSuite {};

std::vector<EFFECTASKED> ImpactOn(uint64_t guid) {
    return {EFFECTASKED{guid, kFxSpark, UNITEFFECT_ATTACHHEAD, 0, true, EffectFile(kFxSpark)},
            EFFECTASKED{guid, kFxChest, UNITEFFECT_ATTACHCHEST, 0, true, EffectFile(kFxChest)},
            EFFECTASKED{guid, kFxBase, UNITEFFECT_ATTACHBASE, 0, true, EffectFile(kFxBase)},
            EFFECTASKED{guid, kFxWorld, UNITEFFECT_ATTACHNONE, 0, true, EffectFile(kFxWorld)}};
}

TEST_F(UnitImpact, TheImpactWaitsForTheCastersImpactEventAndPlaysOnce) {
    m_mage->SetImpactKitEffect(kFrostBolt, m_target, Kit(kBoltImpact), 0);
    EXPECT_TRUE(s_effects.empty());
    EXPECT_EQ(m_target->m_currentAnims[0], 0);
    EXPECT_TRUE(s_sounds.empty());
    // An event that is no impact leaves it waiting.
    m_mage->HandleAnimEvent("$BWP", C3Vector(), 0);
    EXPECT_TRUE(s_effects.empty());
    m_mage->HandleAnimEvent("$CAH", C3Vector(1.0f, 2.0f, 3.0f), 0);
    EXPECT_EQ(s_effects, ImpactOn(kTarget));
    EXPECT_EQ(m_target->m_currentAnims[0], 9);  // the kit's CombatWound
    EXPECT_EQ(s_sounds, (std::vector<SOUNDASKED>{{"once", kCrackSound}}));
    EXPECT_EQ(s_procKits, std::vector<int32_t>{kBoltImpact});
    s_effects.clear();
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_TRUE(s_effects.empty());
}

// A kit played without its animation leaves the unit's pose alone; one of
// no spell adds no proc effects; the kit's camera shake comes at the unit.
TEST_F(UnitImpact, AKitPlaysItsShakeAndOnlyTheAnimationAndProcsAskedFor) {
    static std::vector<std::pair<uint32_t, C3Vector>> s_shakes;
    s_shakes.clear();
    UNITEFFECTSPELLIMPORTS imports;
    imports.playCameraShake = [](uint32_t id, const C3Vector& at) { s_shakes.push_back({id, at}); };
    UnitEffectSetSpellImports(&imports);
    SpellVisualKitRec kit = *Kit(kBoltImpact);
    kit.m_ShakeID = 44;
    m_target->PlayImpactKit(0, &kit, false);
    UnitEffectSetSpellImports(nullptr);
    EXPECT_EQ(s_effects, ImpactOn(kTarget));
    EXPECT_EQ(m_target->m_currentAnims[0], 0);
    EXPECT_TRUE(s_procKits.empty());
    ASSERT_EQ(s_shakes.size(), 1u);
    EXPECT_EQ(s_shakes[0].first, 44u);
    EXPECT_FLOAT_EQ(s_shakes[0].second.x, m_target->GetPosition().x);
    EXPECT_FLOAT_EQ(s_shakes[0].second.y, m_target->GetPosition().y);
}

TEST_F(UnitImpact, AHeldImpactPlaysAtEachReleaseMoment) {
    struct Case {
        const char* name;
        void (*release)(CGUnit_C* caster);
    };
    const Case cases[] = {
        {"impact event", [](CGUnit_C* c) { c->HandleAnimEvent("$CAH", C3Vector(), 0); }},
        {"hand impact event", [](CGUnit_C* c) { c->HandleAnimEvent("$AH2", C3Vector(), 0); }},
        {"sequence change", [](CGUnit_C* c) { c->PlayAnimation(55); }},
        {"disable", [](CGUnit_C* c) { c->CheckPendingImpactKit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_effects.clear();
        m_mage->SetImpactKitEffect(kFrostBolt, m_target, Kit(kBoltImpact), 0);
        ASSERT_TRUE(s_effects.empty());
        c.release(m_mage);
        EXPECT_EQ(s_effects, ImpactOn(kTarget));
    }
    // Played at once when asked so; never for a spell that changes the caster's shape.
    s_effects.clear();
    m_mage->SetImpactKitEffect(kFrostBolt, m_target, Kit(kBoltImpact), 1);
    EXPECT_EQ(s_effects, ImpactOn(kTarget));
    s_effects.clear();
    m_mage->SetImpactKitEffect(kBearForm, m_target, Kit(kBoltImpact), 1);
    m_mage->SetImpactKitEffect(kBearForm, m_target, Kit(kBoltImpact), 0);
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_TRUE(s_effects.empty());
}

TEST_F(UnitImpact, ProcKitsWaitForTheSequenceChangeThenForTheImpact) {
    m_mage->SetProcImpactKitEffect(kFrostBolt, kTarget, Kit(kBoltImpact));
    m_mage->SetProcImpactKitEffect(kFrostBolt, 0xF1300000DEADBEEFull, Kit(kBoltImpact));  // gone: skipped
    m_mage->PlayAnimation(55);
    EXPECT_TRUE(s_effects.empty());
    EXPECT_EQ(m_mage->m_deferredProcImpacts.Count(), 0u);
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_EQ(s_effects, ImpactOn(kTarget));
}

TEST_F(UnitImpact, FreedImpactsNeverPlayAndTheVictimsReactionsFitTheirGear) {
    m_mage->SetImpactKitEffect(kFrostBolt, m_target, Kit(kBoltImpact), 0);
    m_mage->FreePendingImpactKit();
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_TRUE(s_effects.empty());

    // A parry shows as a deflection without a shown weapon; a block without an off-hand item.
    EXPECT_EQ(m_target->AdjustVictimState(MISS_PARRY), MISS_DEFLECT);
    EXPECT_EQ(m_target->AdjustVictimState(MISS_BLOCK), MISS_DEFLECT);
    EXPECT_EQ(m_target->AdjustVictimState(MISS_DODGE), MISS_DODGE);
    Hold(m_target, 0, 55, 2, 7, 13);
    Hold(m_target, 1, 56, 4, 6, 14);
    EXPECT_EQ(m_target->AdjustVictimState(MISS_PARRY), MISS_PARRY);
    EXPECT_EQ(m_target->AdjustVictimState(MISS_BLOCK), MISS_BLOCK);
    m_target->PlayParryAnim();
    EXPECT_EQ(m_target->m_currentAnims[0], 21);  // a one-handed sword: Parry1H
    // The parry follows the main hand's subclass; a subclass of no parry plays nothing.
    const std::pair<uint8_t, int32_t> parries[] = {
        {0, 21},  {4, 21},  {7, 21}, {11, 21}, {14, 21}, {15, 21}, {1, 22}, {5, 22},
        {8, 22},  {12, 22}, {6, 23}, {10, 23}, {17, 23}, {2, 0},   {3, 0},  {13, 0},
    };
    for (const auto& [subclass, anim] : parries) {
        Hold(m_target, 0, 55, 2, subclass, 13);
        for (int32_t& a : m_target->m_currentAnims) {
            a = 0;
        }
        m_target->PlayParryAnim();
        EXPECT_EQ(m_target->m_currentAnims[0], anim) << int(subclass);
    }
    Hold(m_target, 0, 55, 2, 7, 13);
    // A wound while not in melee is StandWound, in melee CombatWound.
    m_target->PlayWoundAnim();
    EXPECT_EQ(m_target->m_currentAnims[0], 8);
    m_target->m_combat.attackTarget = kMage;
    m_target->PlayWoundAnim();
    EXPECT_EQ(m_target->m_currentAnims[0], 9);
    // A dead unit falls (Death); one lying dead stays.
    m_target->m_unit[UNIT_FIELD_HEALTH] = 0;
    for (const auto& [from, want] : {std::pair<int32_t, int32_t>{0, 1}, {6, 6}}) {
        for (int32_t& a : m_target->m_currentAnims) {
            a = from;
        }
        m_target->PlayWoundAnim();
        EXPECT_EQ(m_target->m_currentAnims[0], want) << from;
    }
}

// ---- the storage of spell effects ----

class UnitSpellStorage : public SpellEffectsSuite {};

TEST_F(UnitSpellStorage, HardcodedEffectsAreFoundByNameAndTheLaterRowWins) {
    std::vector<SpellVisualEffectNameRec> rows;
    const std::pair<int32_t, const char*> names[] = {
        {60, "HARDCODED Loot Art"},
        {61, "HARDCODED Unit Level Up"},
        {62, "HARDCODED Loot Art"},
        {63, "hardcoded mount poof"},  // the match is exact
    };
    for (const auto& [id, name] : names) {
        SpellVisualEffectNameRec r{};
        r.m_ID = id;
        r.m_Name = name;
        r.m_FileName = "Spells\\Sparkle.mdx";
        rows.push_back(r);
    }
    Reload(g_spellVisualEffectNameDB, rows);
    UnitEffectsInitialize();
    ASSERT_NE(UnitEffectRecord(4), nullptr);
    EXPECT_EQ(UnitEffectRecord(4)->m_ID, 62);
    ASSERT_NE(UnitEffectRecord(5), nullptr);
    EXPECT_EQ(UnitEffectRecord(5)->m_ID, 61);
    EXPECT_EQ(UnitEffectRecord(6), nullptr);
    EXPECT_EQ(UnitEffectRecord(12), nullptr);
    EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECT_ATTACHCHEST), 34);
    EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECT_ATTACHNONE), -1);
    EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(11)), 15);
}

TEST_F(UnitSpellStorage, MissileRequestsCopyTheVisualAndStayBounded) {
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(kBoltVisual);
    MISSILESTRUCT* m = m_mage->StoreSpellMissileEffect(kTarget, C3Vector(1.0f, 2.0f, 3.0f), 20.0f, 0, 0, visual, false,
                                                       MISS_DODGE, kFrostBolt);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->source, m_mage);
    EXPECT_EQ(m->missileModel, kFxBolt);
    EXPECT_EQ(m->impactKit, kBoltImpact);
    EXPECT_EQ(m->loopingSound, kWhistleSound);
    EXPECT_EQ(m->missReason, MISS_DODGE);
    EXPECT_EQ(m->hit, 0);
    // Without a visual nothing is stored.
    EXPECT_EQ(m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, nullptr, true, MISS_NONE, 1), nullptr);
    while (m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE, 1)) {
    }
    EXPECT_EQ(m_mage->m_missiles.Count(), 256u);
    m_mage->m_missiles.Clear();
}

TEST_F(UnitSpellStorage, ChainTargetsAreReplacedWholeAndTheSpellKept) {
    const uint64_t targets[] = {11, 12, 13};
    m_mage->MaybeSaveChainSpellTargets(kFrostBolt, targets, 3);
    ASSERT_EQ(m_mage->m_chainSpellTargets.Count(), 3u);
    EXPECT_EQ(m_mage->m_chainSpellTargets[2], 13u);
    m_mage->MaybeSaveChainSpellTargets(kBlessing, targets, 0);
    EXPECT_EQ(m_mage->m_chainSpellTargets.Count(), 0u);
    EXPECT_EQ(m_mage->m_chainSpell, kBlessing);
}

TEST_F(UnitSpellStorage, TheRangedStandPoseFollowsTheRangedWeapon) {
    struct Case {
        uint8_t subclass;
        int32_t anim;
    };
    for (const Case& c : {Case{2, 29}, Case{3, 48}, Case{16, 111}}) {
        SCOPED_TRACE(c.subclass);
        Hold(m_mage, 2, 90, 2, c.subclass, 15);
        m_mage->SetRangedStandAnim();
        EXPECT_EQ(m_mage->m_rangedStandAnim, c.anim);
        EXPECT_EQ(m_mage->m_rangedStandTime, s_now + 5000);
        // Again with the same weapon: only the deadline moves.
        s_now += 100;
        m_mage->SetRangedStandAnim();
        EXPECT_EQ(m_mage->m_rangedStandTime, s_now + 5000);
        EXPECT_EQ(m_mage->m_rangedStandAnim, c.anim);
    }
    Hold(m_mage, 2, 0, 0, 0, 0);
    m_mage->SetRangedStandAnim();
    EXPECT_EQ(m_mage->m_rangedStandAnim, -1);
    EXPECT_EQ(m_mage->m_rangedStandTime, 0u);
}

}  // namespace

namespace {

TEST_F(UnitSpellStorage, APreloadFollowsTriggeredSpellsOnceEachAndFourLevelsAtMost) {
    std::vector<SpellRec> spells;
    auto spell = [&](int32_t id, int32_t effect, int32_t aura, int32_t next) {
        SpellRec r{};
        r.m_ID = id;
        r.m_SpellVisualID = kBoltVisual;
        r.m_Effect[1] = effect;
        r.m_EffectAura[1] = aura;
        r.m_EffectMiscValue[1] = next;
        spells.push_back(r);
    };
    // A chain of seven trigger spells (effects 64, 32 and a periodic aura).
    for (int32_t i = 0; i < 7; ++i) {
        const int32_t kinds[3][2] = {{64, 0}, {32, 0}, {6, 23}};
        spell(8000 + i, kinds[i % 3][0], kinds[i % 3][1], 8001 + i);
    }
    spell(8100, 64, 0, 8101);  // a ring of two
    spell(8101, 32, 0, 8100);
    spell(8200, 64, 0, 8200);  // a spell that names itself
    spell(8300, 6, 22, 8000);  // another aura names nothing to follow
    Reload(g_spellDB, spells);
    struct Case {
        int32_t spell;
        uint32_t loaded;
    };
    for (const Case& c : {Case{8000, 4}, Case{8100, 2}, Case{8200, 1}, Case{8300, 1}, Case{9999, 0}}) {
        SCOPED_TRACE(c.spell);
        EXPECT_EQ(UnitEffectPreloadSpellEffects(c.spell), c.loaded);
    }
}

}  // namespace

namespace {

// The casting visuals and impacts over the one-shot module itself (no recorder).
class UnitCastEffects : public SpellEffectsSuite {
protected:
    void SetUp() override {
        SpellEffectsSuite::SetUp();
        UnitEffectSetCalls(nullptr);
        UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
        UnitEffectsInitialize();
    }
    void TearDown() override {
        UnitEffectSetModelLoadFlags(0);
        SpellEffectsSuite::TearDown();
    }
};

TEST_F(UnitCastEffects, APrecastKitHangsItsEffectsOnTheCasterUntilTheCastEnds) {
    m_mage->StartSpellFizzleTimer(kFrostBolt, 2500);
    m_mage->PlayCastVisual(true, kFrostBolt, Kit(kBoltPrecast));
    // Nine attach points on the caster's model, one effect in the world.
    EXPECT_EQ(UnitEffectAttachedCount(kMage), 9u);
    EXPECT_EQ(UnitEffectStandaloneCount(), 1u);
    m_mage->StopSpellFizzleTimer(kFrostBolt, 1);
    EXPECT_EQ(UnitEffectAttachedCount(kMage), 0u);
    // The impact waits for the caster's impact event, then hangs on the victim.
    m_mage->SetImpactKitEffect(kFrostBolt, m_target, Kit(kBoltImpact), 0);
    EXPECT_EQ(UnitEffectAttachedCount(kTarget), 0u);
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_EQ(UnitEffectAttachedCount(kTarget), 3u);  // head, chest and base
    EXPECT_EQ(UnitEffectStandaloneCount(), 2u);
}

}  // namespace

namespace {

// ---- the victim's reaction to a melee round ----

class UnitVictim : public SpellEffectsSuite {
protected:
    ATTACKROUNDINFO Round(uint32_t hitInfo, uint32_t state) const {
        ATTACKROUNDINFO r;
        r.attacker = kMage;
        r.victim = kTarget;
        r.hitInfo = hitInfo;
        r.totalDamage = 7;
        r.newVictimState = state;
        return r;
    }
};

TEST_F(UnitVictim, TheVictimReactsAtTheAttackersImpactEventOnce) {
    struct Case {
        const char* name;
        uint32_t hitInfo;
        uint32_t state;
        bool inMelee;
        const char* events;  // the attacker's events, in order
        int32_t anim;        // the victim's animation after them
    };
    const Case cases[] = {
        {"wound", 0x2, 1, false, "$CAH", 8},           // StandWound
        {"wound in melee", 0x2, 1, true, "$CAH", 9},   // CombatWound
        {"critical", 0x2 | 0x8, 1, true, "$AH1", 10},  // CombatCritical
        {"no reaction", 0x0, 1, true, "$CAH", 0},
        {"dodge", 0x2, 2, true, "$CPP$CAH", 30},  // the dodge, and no wound after it
        {"parry", 0x2, 3, true, "$CPP$CAH", 21},  // a one-handed sword parries
        {"block", 0x2, 5, true, "$CPP$CAH", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_target->SetObjectModel(nullptr);
        WearRig(m_target, "Creature\\Caster\\Caster.mdx");
        m_target->m_currentAnims[0] = 0;
        m_target->m_combat.attackTarget = c.inMelee ? kMage : 0;
        Hold(m_target, 0, 55, 2, 7, 13);
        const ATTACKROUNDINFO round = Round(c.hitInfo, c.state);
        m_mage->SaveAttackRoundInfo(&round);
        EXPECT_EQ(m_target->m_currentAnims[0], 0);  // held until the blow lands
        for (const char* e = c.events; *e != 0; e += 4) {
            const std::string code(e, 4);
            m_mage->HandleAnimEvent(code.c_str(), C3Vector(), 0);
        }
        EXPECT_EQ(m_target->m_currentAnims[0], c.anim);
        EXPECT_EQ(m_mage->m_displayFlags & UNITSTATE_ROUND_SAVED, 0u);
    }
}

TEST_F(UnitVictim, ANewRoundPlaysTheWaitingOneFirst) {
    m_target->m_combat.attackTarget = kMage;
    const ATTACKROUNDINFO first = Round(0x2, 1), second = Round(0x2 | 0x8, 1);
    m_mage->SaveAttackRoundInfo(&first);
    m_mage->SaveAttackRoundInfo(&second);
    EXPECT_EQ(m_target->m_currentAnims[0], 9);  // the first round's wound
    m_mage->HandleAnimEvent("$CAH", C3Vector(), 0);
    EXPECT_EQ(m_target->m_currentAnims[0], 10);
    // A round whose victim is the attacker plays nothing.
    ATTACKROUNDINFO self = Round(0x2, 1);
    self.victim = kMage;
    m_mage->PlayAnimation(0);
    m_mage->SaveAttackRoundInfo(&self);
    m_mage->CheckPendingVictimFeedback();
    EXPECT_NE(m_mage->m_currentAnims[0], 8);
}


// "$AH0" to "$AH3" hand the victim the attacker's custom attack sound of
// that number, to play with the blow.
TEST_F(UnitVictim, TheHandEventsPickTheCustomAttackSound) {
    CreatureSoundDataRec sounds{};
    for (int n = 0; n < 4; ++n) {
        sounds.m_SoundEventID[n] = 100 + n;
        sounds.m_CustomAttackSoundID[n] = 200 + n;
    }
    const void* before = m_mage->m_soundData;
    m_mage->m_soundData = &sounds;
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        m_target->m_customAttackSound = 0xFFFFFFFFu;
        const ATTACKROUNDINFO round = Round(0x0, 1);  // no reaction: the sound waits
        m_mage->SaveAttackRoundInfo(&round);
        const std::string code = "$AH" + std::to_string(n);
        m_mage->HandleAnimEvent(code.c_str(), C3Vector(), 0);
        EXPECT_EQ(m_target->m_customAttackSound, uint32_t(200 + n));
    }
    m_mage->m_soundData = before;
}

}  // namespace
