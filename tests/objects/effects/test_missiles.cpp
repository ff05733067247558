// Missiles over our own spell tables: a caster's requests wait for the
// release of its cast, a launched missile flies straight at its speed
// (positions against the closed form), homes in on a target that moves,
// turning with it on each frame it has moved, arrives at once without a speed, and on arrival plays the impact kit or
// the target's dodge, block or wound.

#include <gtest/gtest.h>

#include <cmath>

#include "objects/SpellEffectsFixture.h"

using namespace spellfx_test;

namespace {

constexpr float kEps = 1e-3f;

class Missiles : public SpellEffectsSuite {
protected:
    void SetUp() override {
        SpellEffectsSuite::SetUp();
        PlaceAt(m_mage, C3Vector(0.0f, 0.0f, 0.0f));
        PlaceAt(m_target, C3Vector(10.0f, 0.0f, 0.0f));
    }
    static void PlaceAt(CGUnit_C* unit, const C3Vector& p) { unit->m_move.m_position = p; }
    // A frost bolt from the mage to the target, released from `start`.
    void Launch(float speed, const C3Vector& start, bool hit = true, MISS_REASON reason = MISS_NONE,
                int32_t visual = kBoltVisual) {
        ASSERT_NE(m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), speed, 0, 0, g_spellVisualDB.GetRecord(visual),
                                                  hit, reason, kFrostBolt),
                  nullptr);
        m_mage->CheckPendingMissileRelease(&start);
    }
    void Frame() { RenderMissiles(&m_camera, &m_cameraTarget); }
    MISSILEINFO Missile(uint32_t index = 0) {
        MISSILEINFO info{};
        EXPECT_TRUE(UnitEffectGetMissile(index, &info));
        return info;
    }

    C3Vector m_camera = C3Vector(-20.0f, 0.0f, 10.0f);
    C3Vector m_cameraTarget = C3Vector(0.0f, 0.0f, 0.0f);
};

void ExpectNear(const C3Vector& a, const C3Vector& b) {
    EXPECT_NEAR(a.x, b.x, kEps);
    EXPECT_NEAR(a.y, b.y, kEps);
    EXPECT_NEAR(a.z, b.z, kEps);
}

TEST_F(Missiles, AMissileFliesStraightAtItsSpeedAndPlaysTheImpactOnArrival) {
    Launch(20.0f, C3Vector(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(UnitEffectMissileCount(), 1u);
    EXPECT_EQ(m_mage->m_missiles.Count(), 0u);
    EXPECT_EQ(Missile().flightTime, 500u);  // 10 yards at 20 a second
    EXPECT_NE(Missile().model, nullptr);    // the visual's own bolt model
    EXPECT_EQ(s_sounds, (std::vector<SOUNDASKED>{}));
    for (uint32_t t : {100u, 250u, 499u}) {
        SCOPED_TRACE(t);
        s_now += t - (t == 100u ? 0u : t == 250u ? 100u : 250u);
        Frame();
        ASSERT_EQ(UnitEffectMissileCount(), 1u);
        ExpectNear(Missile().position, C3Vector(10.0f * float(t) / 500.0f, 0.0f, 0.0f));
        EXPECT_NEAR(Missile().facing, 0.0f, kEps);
        EXPECT_TRUE(s_effects.empty());
    }
    s_now += 1;
    Frame();
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    std::vector<EFFECTASKED> impact = {{kTarget, kFxSpark, UNITEFFECT_ATTACHHEAD, 0, true, EffectFile(kFxSpark)},
                                       {kTarget, kFxChest, UNITEFFECT_ATTACHCHEST, 0, true, EffectFile(kFxChest)},
                                       {kTarget, kFxBase, UNITEFFECT_ATTACHBASE, 0, true, EffectFile(kFxBase)},
                                       {kTarget, kFxWorld, UNITEFFECT_ATTACHNONE, 0, true, EffectFile(kFxWorld)}};
    EXPECT_EQ(s_effects, impact);
    EXPECT_EQ(m_target->m_currentAnims[0], 9);  // the kit's own CombatWound
}

TEST_F(Missiles, AMissileHomesInOnATargetThatMovesAndClimbsWithItsPitch) {
    Launch(20.0f, C3Vector(0.0f, 0.0f, 0.0f));
    s_now += 250;
    PlaceAt(m_target, C3Vector(10.0f, 10.0f, 10.0f));
    Frame();
    // Halfway through the flight toward where the target is now.
    ExpectNear(Missile().position, C3Vector(5.0f, 5.0f, 5.0f));
    EXPECT_NEAR(Missile().facing, 0.7853982f, kEps);
    EXPECT_NEAR(Missile().pitch, -std::atan2(10.0f, std::sqrt(300.0f)), kEps);
    // The flight time stays what the launch gave it: the target is reached at 500 ms.
    s_now += 250;
    Frame();
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    EXPECT_FALSE(s_effects.empty());
}

// A missile in flight turns and climbs with its target on each frame the
// target has moved, and keeps its heading while the target stays.
TEST_F(Missiles, AMissileInFlightTurnsWheneverItsTargetMoves) {
    Launch(20.0f, C3Vector(0.0f, 0.0f, 0.0f));
    struct Step {
        const char* name;
        C3Vector target;
        float facing, pitch;
    } steps[] = {
        {"straight at first", C3Vector(10.0f, 0.0f, 0.0f), 0.0f, 0.0f},
        {"the target steps aside", C3Vector(10.0f, 10.0f, 0.0f), 0.7853982f, 0.0f},
        {"it stays there", C3Vector(10.0f, 10.0f, 0.0f), 0.7853982f, 0.0f},
        {"it climbs", C3Vector(10.0f, 10.0f, 10.0f), 0.7853982f, -std::atan2(10.0f, std::sqrt(300.0f))},
        {"it comes back down ahead", C3Vector(10.0f, 0.0f, 0.0f), 0.0f, 0.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        s_now += 50;
        PlaceAt(m_target, step.target);
        Frame();
        ASSERT_EQ(UnitEffectMissileCount(), 1u);
        EXPECT_NEAR(Missile().facing, step.facing, kEps);
        EXPECT_NEAR(Missile().pitch, step.pitch, kEps);
    }
}

TEST_F(Missiles, WithoutSpeedOrDistanceAMissileArrivesAtOnce) {
    struct Case {
        const char* name;
        float speed;
        C3Vector start;
    };
    const Case cases[] = {
        {"speed 0", 0.0f, C3Vector(0.0f, 0.0f, 0.0f)},
        {"negative speed", -5.0f, C3Vector(0.0f, 0.0f, 0.0f)},
        {"not a number", std::nanf(""), C3Vector(0.0f, 0.0f, 0.0f)},
        {"at its target", 20.0f, C3Vector(10.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_effects.clear();
        Launch(c.speed, c.start);
        ASSERT_EQ(UnitEffectMissileCount(), 1u);
        EXPECT_EQ(Missile().flightTime, 0u);
        Frame();  // no time has passed
        EXPECT_EQ(UnitEffectMissileCount(), 0u);
        EXPECT_EQ(s_effects.size(), 4u);
    }
}

TEST_F(Missiles, AMissedMissileMakesItsTargetDodgeBlockOrNothing) {
    struct Case {
        const char* name;
        bool hit;
        MISS_REASON reason;
        bool offHand;
        int32_t visual;
        int32_t anim;    // the target's animation after the arrival
        size_t effects;  // impact effects played
    };
    const Case cases[] = {
        {"dodged", false, MISS_DODGE, false, kBoltVisual, 30, 4},
        {"blocked without a shield", false, MISS_BLOCK, false, kBoltVisual, 30, 4},
        {"blocked with a shield", false, MISS_BLOCK, true, kBoltVisual, 24, 4},
        {"missed", false, MISS_MISS, false, kBoltVisual, 0, 0},
        {"resisted", false, MISS_RESIST, false, kBoltVisual, 9, 4},  // no reaction: the kit animates
        {"hit, kit without animation", true, MISS_NONE, false, kBowVisual, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_target->SetObjectModel(nullptr);
        WearRig(m_target, "Creature\\Caster\\Caster.mdx");
        m_target->m_currentAnims[0] = 0;
        Hold(m_target, 1, c.offHand ? 56 : 0, 4, 6, 14);
        s_effects.clear();
        Launch(0.0f, C3Vector(0.0f, 0.0f, 0.0f), c.hit, c.reason, c.visual);
        Frame();
        ASSERT_EQ(UnitEffectMissileCount(), 0u);
        EXPECT_EQ(m_target->m_currentAnims[0], c.anim);
        EXPECT_EQ(s_effects.size(), c.effects);
    }
}

TEST_F(Missiles, RequestsWaitForTheCastsReleaseAndLeaveFromIt) {
    m_mage->m_objectHeight = 2.0f;
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(kBoltVisual);
    m_mage->PlayCastVisual(true, kFrostBolt, Kit(kBoltPrecast));
    ASSERT_TRUE(m_mage->IsPlayingCastAnim());
    m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE, kFrostBolt);
    m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE, kFrostBolt);
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    // The cast's impact event releases both from the event's position.
    m_mage->HandleAnimEvent("$CAH", C3Vector(0.0f, 0.0f, 2.0f), 0);
    ASSERT_EQ(UnitEffectMissileCount(), 2u);
    ExpectNear(Missile(0).position, C3Vector(0.0f, 0.0f, 2.0f));
    ExpectNear(Missile(1).position, C3Vector(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(m_mage->m_missiles.Count(), 0u);
    // A release without a position, on a model without the hand's event
    // object, leaves from three quarters of the caster's height.
    m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE, kFrostBolt);
    m_mage->CheckPendingMissileRelease(nullptr);
    ASSERT_EQ(UnitEffectMissileCount(), 3u);
    ExpectNear(Missile(2).position, C3Vector(0.0f, 0.0f, 1.5f));
    // The unit-effects shutdown frees whatever flies.
    UnitEffectsShutdown();
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
}

// What waits for the caster's next sequence goes at its next animation
// change: a stored missile leaves, and a release sound waiting on its own
// plays once.
TEST_F(Missiles, TheNextAnimationChangeReleasesWhatWaitsForIt) {
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(kBoltVisual);
    m_mage->StoreSpellMissileEffect(kTarget, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE, kFrostBolt);
    ASSERT_EQ(UnitEffectMissileCount(), 0u);
    ASSERT_EQ(m_mage->PlayAnimation(4), 1);
    EXPECT_EQ(UnitEffectMissileCount(), 1u);
    EXPECT_EQ(m_mage->m_missiles.Count(), 0u);
    s_sounds.clear();
    m_mage->m_pendingMissileSound = 77;
    ASSERT_EQ(m_mage->PlayAnimation(5), 1);
    EXPECT_EQ(s_sounds, (std::vector<SOUNDASKED>{{"once", 77}}));
    ASSERT_EQ(m_mage->PlayAnimation(4), 1);
    EXPECT_EQ(s_sounds.size(), 1u);
}

TEST_F(Missiles, AMissileWhoseTargetHasGoneIsNotLaunchedOrArrivesWithoutReaction) {
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(kBoltVisual);
    m_mage->StoreSpellMissileEffect(0xF1300000DEADBEEFull, C3Vector(), 20.0f, 0, 0, visual, true, MISS_NONE,
                                    kFrostBolt);
    const C3Vector start(0.0f, 0.0f, 0.0f);
    m_mage->CheckPendingMissileRelease(&start);
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    // Launched at the target, which then leaves.
    Launch(20.0f, start);
    objwrite::UpdateWriter w;
    w.OutOfRange({kTarget});
    Apply(w.Update());
    s_now += 600;
    Frame();
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    EXPECT_TRUE(s_effects.empty());
}

}  // namespace
