// The local player's combat mode: the fights it refuses, entering once
// (one PLAYER_ENTER_COMBAT however often the target changes), the timer
// that fires at once, leaving with its tutorials, sheathing; the attack
// break that stops the auto-attack once a swing was reported and the
// target is out of reach; the refusals shown as game errors, once per
// combat mode or every time; sitting down, which leaves combat mode and the
// loot window.

#include <algorithm>

#include "db/DbTestUtil.h"
#include "objects/CombatWorld.h"
#include "objects/UnitAnimFixture.h"
#include "objects/player/PlayerServices.h"

using namespace combattest;

namespace {

class PlayerCombat : public CombatWorld {};

TEST_F(PlayerCombat, FightsTheModeRefuses) {
    struct Case {
        const char* what;
        uint64_t target;
        std::vector<Field> hero;
        std::vector<Field> boar;
    };
    const Case cases[] = {
        {"a target that names nothing", kGone, {}, {}},
        {"a target the player may not attack", kWard, {}, {}},
        {"a dead target", kBoar, {}, {{"UNIT_FIELD_HEALTH", 0}}},
        {"while mounted", kBoar, {{"UNIT_FIELD_MOUNTDISPLAYID", 21}}, {}},
        {"while dead", kBoar, {{"UNIT_FIELD_HEALTH", 0}}, {}},
        {"while pacified", kBoar, {{"UNIT_FIELD_FLAGS", 0x8 | 0x20000}}, {}},
        {"while stunned", kBoar, {{"UNIT_FIELD_FLAGS", 0x8 | 0x40000}}, {}},
    };
    for (const Case& c : cases) {
        Change(kHero, 4, c.hero.empty() ? std::vector<Field>{{"UNIT_FIELD_HEALTH", 100}} : c.hero);
        Change(kBoar, 3, c.boar.empty() ? std::vector<Field>{{"UNIT_FIELD_HEALTH", 100}} : c.boar);
        m_ui.lines.clear();
        Hero()->CombatModeEnter(c.target);
        EXPECT_FALSE(CGPlayer_C::IsInCombatMode()) << c.what;
        EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u) << c.what;
        EXPECT_TRUE(m_ui.Matching("event 170").empty()) << c.what;
        Change(kHero, 4, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MOUNTDISPLAYID", 0}, {"UNIT_FIELD_FLAGS", 0x8}});
    }
    // A refused fight while in combat mode leaves it (the flags that forbid
    // fighting at all leave it alone).
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 100}});
    Hero()->CombatModeEnter(kBoar);
    ASSERT_TRUE(CGPlayer_C::IsInCombatMode());
    m_ui.lines.clear();
    Hero()->CombatModeEnter(kWard);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("event 171").size(), 1u);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u);
}

// A right click on a foe the player may fight starts the fight; sitting,
// it is refused with a game error.
TEST_F(PlayerCombat, ARightClickOnAFoeStartsTheFight) {
    Hero()->m_localStandState = 1;
    Unit(kBoar)->OnRightClick();
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("error 223").size(), 1u);
    Hero()->m_localStandState = 0;
    Unit(kBoar)->OnRightClick();
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kBoar);
}

// While the player fights its locked target, the target carries the mark
// and its red pulses: the green channel runs between 0 and 128 and back
// each half second; out of the fight the mark goes.
TEST_F(PlayerCombat, TheLockedTargetPulsesWhileFought) {
    CGUnit_C* boar = Unit(kBoar);
    ASSERT_NE(boar, nullptr);
    m_ui.locked = kBoar;
    Hero()->CombatModeEnter(kBoar);
    ASSERT_TRUE(CGPlayer_C::IsInCombatMode());
    // The pulse is shared by all units: each run starts well after the last
    // turn an earlier run left.
    static uint32_t s_runs = 0;
    s_now += ++s_runs * 0x00100000u;
    uint32_t low = 255, high = 0;
    for (int step = 0; step < 30; ++step) {
        boar->PreAnimate();
        EXPECT_TRUE(boar->m_displayFlags & UNITSTATE_LOCKED_TARGET);
        const uint32_t green = (CGUnit_C::LockedTargetColor() >> 8) & 0xFF;
        EXPECT_LE(green, 128u);
        low = std::min(low, green);
        high = std::max(high, green);
        Advance(50);
    }
    EXPECT_LE(low, 13u);
    EXPECT_GE(high, 115u);
    m_ui.locked = 0;
    boar->PreAnimate();
    EXPECT_FALSE(boar->m_displayFlags & UNITSTATE_LOCKED_TARGET);
}

TEST_F(PlayerCombat, EnterOnceTimerAndLeave) {
    Hero()->CombatModeEnter(kBoar);
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kBoar);
    EXPECT_EQ(m_ui.Matching("event 170").size(), 1u);
    EXPECT_EQ(m_ui.Matching("tutorial 5").size(), 1u);
    const uint32_t timer = CGPlayer_C::CombatModeTimer();
    EXPECT_NE(timer, 0u);

    // A new target: no second event, the same timer, the error latches cleared.
    Melee(324, objwrite::AttackPairBytes(kHero, kBoar));
    Hero()->CombatModeEnter(kWolf);
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kWolf);
    EXPECT_EQ(m_ui.Matching("event 170").size(), 1u);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), timer);
    Melee(324, objwrite::AttackPairBytes(kHero, kWolf));
    EXPECT_EQ(m_ui.Matching("error 208").size(), 2u);

    // The timer fires at once: the unit's work asks to attack the locked
    // target and runs the timer again, every 500 ms.
    m_ui.locked = kWolf;
    Advance(0);
    EXPECT_EQ(Hero()->m_combat.IsAttacking(), kWolf);
    EXPECT_EQ(Hero()->m_combat.attackSent, 1u);
    const uint32_t later = CGPlayer_C::CombatModeTimer();
    EXPECT_NE(later, 0u);
    EXPECT_NEAR(EventGetRemainingTime(later), 0.5f, 0.002f);
    Hero()->ResetCombatModeTimer(true);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), later);  // a running timer is left alone
    Advance(499);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), later);
    EXPECT_NEAR(EventGetRemainingTime(later), 0.001f, 0.0005f);
    Advance(2);
    EXPECT_NE(CGPlayer_C::CombatModeTimer(), 0u);
    EXPECT_NEAR(EventGetRemainingTime(CGPlayer_C::CombatModeTimer()), 0.5f, 0.002f);
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());

    // Leaving: one PLAYER_LEAVE_COMBAT; the tutorials of low health and
    // low mana; the auto-attack asked to stop; leaving again says nothing.
    Change(kHero, 4, {{"UNIT_FIELD_HEALTH", 40}, {"UNIT_FIELD_POWER1", 30}});
    m_ui.lines.clear();
    Hero()->CombatModeLeave();
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u);
    EXPECT_EQ(Hero()->m_combat.attackStopSent, 1u);
    EXPECT_EQ(m_ui.lines, (std::vector<std::string>{"tutorial 10", "tutorial 11", "cancelCombatSpell", "event 171"}));
    m_ui.lines.clear();
    Hero()->CombatModeLeave();
    EXPECT_EQ(m_ui.lines, (std::vector<std::string>{"cancelCombatSpell"}));
    // The killed timer does not fire.
    Advance(1000);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u);
    // Without a locked target the timer's work leaves combat mode.
    Change(kHero, 4, {{"UNIT_FIELD_HEALTH", 100}});
    Hero()->CombatModeEnter(kBoar);
    m_ui.locked = 0;
    m_ui.lines.clear();
    Advance(0);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("event 171").size(), 1u);
}

// The layers above fill the unit effects' imports after the player module
// started: the combat-mode timer still ends combat mode and still runs
// again, since the player's combat mode is not theirs to fill.
TEST_F(PlayerCombat, ImportsFromAboveLeaveTheCombatModeAlone) {
    UNITEFFECTIMPORTS fromAbove;
    fromAbove.spellInitiatesCombat = [](const SpellRec*) { return true; };
    UnitEffectSetImports(&fromAbove);
    Hero()->CombatModeEnter(kBoar);
    m_ui.locked = kBoar;
    Advance(0);
    EXPECT_NE(CGPlayer_C::CombatModeTimer(), 0u);
    m_ui.locked = 0;
    m_ui.lines.clear();
    Advance(500);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("event 171").size(), 1u);
    UnitEffectSetImports(nullptr);
}

// The server's cancel (332, through the player's message table) ends
// combat mode.
TEST_F(PlayerCombat, TheServerCancelsCombat) {
    uint32_t count = 0;
    const OBJMESSAGEROW* rows = PlayerMessageTable(&count);
    MESSAGE_HANDLER cancel = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i].id == 332) {
            cancel = rows[i].handler;
        }
    }
    ASSERT_NE(cancel, nullptr);
    Hero()->CombatModeEnter(kBoar);
    ASSERT_TRUE(CGPlayer_C::IsInCombatMode());
    m_ui.lines.clear();
    CDataStore empty;
    EXPECT_EQ(cancel(nullptr, 332, 1000, &empty), 1);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("event 171").size(), 1u);
}

// Combat and the spells: entering combat mode ends a cast that combat
// interrupts (only as the fight starts) and stops the auto-repeating spell
// (each time); leaving drops the spell waiting for the next swing.
TEST_F(PlayerCombat, CombatModeEndsTheCastsCombatInterrupts) {
    SpellRec interrupted{};
    interrupted.m_ID = 77;
    interrupted.m_Attributes = 0x2;
    SpellRec steady{};
    steady.m_ID = 78;
    Reload(g_spellDB, {interrupted, steady});
    const struct {
        int32_t casting;
        size_t cancels;
    } cases[] = {{0, 0}, {78, 0}, {77, 1}};
    for (const auto& c : cases) {
        Hero()->m_castingSpell = c.casting;
        m_ui.lines.clear();
        Hero()->CombatModeEnter(kBoar);
        EXPECT_EQ(m_ui.Matching("cancelSpell 1 1 19").size(), c.cancels) << c.casting;
        EXPECT_EQ(m_ui.Matching("cancelAutoRepeat").size(), 1u) << c.casting;
        // Already fighting: the cast goes on, the auto-repeat stops again.
        m_ui.lines.clear();
        Hero()->CombatModeEnter(kWolf);
        EXPECT_TRUE(m_ui.Matching("cancelSpell").empty()) << c.casting;
        EXPECT_EQ(m_ui.Matching("cancelAutoRepeat").size(), 1u) << c.casting;
        m_ui.lines.clear();
        Hero()->CombatModeLeave();
        EXPECT_EQ(m_ui.Matching("cancelCombatSpell").size(), 1u) << c.casting;
        Hero()->m_castingSpell = 0;
    }
    g_spellDB.Free();
}

// The combat-mode timer keeps the auto-attack in step: mounting or the
// target's death leaves combat mode and stops the attack; a cast or a
// channel that forbids melee stops the attack and keeps the mode; while
// such a cast runs no attack start is asked for.
TEST_F(PlayerCombat, TheTimerStopsTheAttackWhenTheFightCannotGoOn) {
    SpellRec noMelee{};
    noMelee.m_ID = 81;
    noMelee.m_InterruptFlags = 0x8;
    SpellRec channelNoMelee{};
    channelNoMelee.m_ID = 82;
    channelNoMelee.m_ChannelInterruptFlags = 0x4;
    Reload(g_spellDB, {noMelee, channelNoMelee});
    const struct {
        const char* what;
        std::vector<Field> hero;
        std::vector<Field> boar;
        int32_t casting;
        bool staysInCombat;
    } cases[] = {
        {"mounted", {{"UNIT_FIELD_MOUNTDISPLAYID", 21}}, {}, 0, false},
        {"the target died", {}, {{"UNIT_FIELD_HEALTH", 0}}, 0, false},
        {"a cast forbidding melee", {}, {}, 81, true},
        {"a channel forbidding melee", {{"UNIT_CHANNEL_SPELL", 82}}, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hero()->CombatModeEnter(kBoar);
        m_ui.locked = kBoar;
        Advance(0);
        ASSERT_EQ(Hero()->m_combat.IsAttacking(), kBoar);
        ASSERT_EQ(Hero()->m_combat.attackStopSent, 0u);
        if (!c.hero.empty()) {
            Change(kHero, 4, c.hero);
        }
        if (!c.boar.empty()) {
            Change(kBoar, 3, c.boar);
        }
        Hero()->m_castingSpell = c.casting;
        Advance(501);
        EXPECT_EQ(CGPlayer_C::IsInCombatMode(), c.staysInCombat);
        EXPECT_EQ(Hero()->m_combat.attackStopSent, 1u);
        EXPECT_EQ(CGPlayer_C::CombatModeTimer() != 0, c.staysInCombat);
        Hero()->CombatModeLeave();
        Hero()->m_castingSpell = 0;
        Hero()->m_combat = CCombat();
        Change(kHero, 4, {{"UNIT_FIELD_MOUNTDISPLAYID", 0}, {"UNIT_CHANNEL_SPELL", 0}});
        Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 100}});
    }
    Hero()->m_castingSpell = 81;
    Hero()->AttackUnit(Unit(kBoar));
    EXPECT_EQ(Hero()->m_combat.IsAttacking(), 0u);
    EXPECT_EQ(Hero()->m_combat.attackSent, 0u);
    Hero()->m_castingSpell = 0;
    g_spellDB.Free();
}

TEST_F(PlayerCombat, SheathingAndCombatMode) {
    // Sheathed, entering combat mode draws the weapons.
    Hero()->SetSheathed(true);
    EXPECT_EQ(Hero()->m_sheathed, 1);
    Hero()->CombatModeEnter(kBoar);
    EXPECT_EQ(Hero()->m_sheathed, 0);
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());
    // Sheathing in combat mode leaves it first.
    m_ui.lines.clear();
    Hero()->SetSheathed(true);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("event 171").size(), 1u);
    EXPECT_EQ(Hero()->m_sheathed, 1);
    // Nothing changes while mounted or casting.
    Change(kHero, 4, {{"UNIT_FIELD_MOUNTDISPLAYID", 21}});
    Hero()->SetSheathed(false);
    EXPECT_EQ(Hero()->m_sheathed, 1);
    Change(kHero, 4, {{"UNIT_FIELD_MOUNTDISPLAYID", 0}});
    Hero()->m_castingSpell = 77;
    Hero()->SetSheathed(false);
    EXPECT_EQ(Hero()->m_sheathed, 1);
    Hero()->m_castingSpell = 0;
    Hero()->SetSheathed(false);
    EXPECT_EQ(Hero()->m_sheathed, 0);
}

TEST_F(PlayerCombat, SittingDownLeavesCombatModeAndTheLoot) {
    MirrorHandlerInitialize();
    static std::vector<std::string>* s_lines = nullptr;
    s_lines = &m_ui.lines;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.inputUpdatePlayer = [](uint32_t, int allowed) {
        s_lines->push_back("inputUpdatePlayer " + std::to_string(allowed));
    };
    GameUISetImports(&imports);
    Hero()->CombatModeEnter(kBoar);
    ASSERT_TRUE(CGPlayer_C::IsInCombatMode());
    Hero()->m_lootSource = kBoar;
    m_ui.lines.clear();
    Change(kHero, 4, {{"UNIT_FIELD_BYTES_1", 1}});
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(m_ui.Matching("closeLoot 1 1").size(), 1u);
    EXPECT_EQ(m_ui.Matching("event 249").size(), 1u);  // PLAYER_SIT
    EXPECT_TRUE(m_ui.Matching("event 248").empty());
    EXPECT_TRUE(m_ui.Matching("inputUpdatePlayer").empty());
    // Standing up again changes neither; the scripts hear it and the held
    // keys move the player again.
    Hero()->m_lootSource = 0;
    Hero()->CombatModeEnter(kBoar);
    m_ui.lines.clear();
    Change(kHero, 4, {{"UNIT_FIELD_BYTES_1", 0}});
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());
    EXPECT_TRUE(m_ui.Matching("closeLoot").empty());
    EXPECT_EQ(m_ui.Matching("event 248").size(), 1u);  // PLAYER_STAND
    EXPECT_TRUE(m_ui.Matching("event 249").empty());
    EXPECT_EQ(m_ui.Matching("inputUpdatePlayer"), std::vector<std::string>{"inputUpdatePlayer 1"});
    // A looting player that sits closes the window too.
    m_ui.lines.clear();
    Change(kHero, 4, {{"UNIT_FIELD_BYTES_1", 1}, {"UNIT_FIELD_FLAGS", 0x400}});
    EXPECT_EQ(m_ui.Matching("closeLoot 1 1").size(), 1u);
    Change(kHero, 4, {{"UNIT_FIELD_BYTES_1", 0}, {"UNIT_FIELD_FLAGS", 0}});
    s_lines = nullptr;
    // The sheathe toggle draws and sheathes in turn.
    Hero()->ToggleSheathe();
    EXPECT_EQ(Hero()->m_sheathed, 1);
    Hero()->ToggleSheathe();
    EXPECT_EQ(Hero()->m_sheathed, 0);
    MirrorHandlerShutdown();
}

TEST_F(PlayerCombat, AttackBreakAfterTheFirstSwing) {
    // The server starts the player's swing at the wolf 20 yards away.
    Melee(321, objwrite::AttackPairBytes(kHero, kWolf));
    EXPECT_EQ(Hero()->m_combat.IsAttacking(), kWolf);
    const uint32_t first = CGPlayer_C::AttackBreakTimer();
    ASSERT_NE(first, 0u);
    // Before a swing is reported the attack goes on at any distance.
    Advance(501);
    EXPECT_NE(CGPlayer_C::AttackBreakTimer(), 0u);
    EXPECT_TRUE(Hero()->OnAttackBreakHandler());
    // A round of the player's: now the distance counts.
    objwrite::AttackRound round;
    round.attacker = kHero;
    round.victim = kWolf;
    round.totalDamage = 5;
    round.victimState = 1;
    Melee(328, objwrite::AttackRoundBytes(round));
    EXPECT_FALSE(Hero()->OnAttackBreakHandler());
    EXPECT_EQ(Hero()->m_combat.attackStopSent, 0u);
    Advance(501);
    EXPECT_EQ(CGPlayer_C::AttackBreakTimer(), 0u);
    EXPECT_EQ(Hero()->m_combat.attackStopSent, 1u);  // the auto-attack asked to stop

    // Against the boar 4 yards away it goes on after swings too.
    Melee(321, objwrite::AttackPairBytes(kHero, kBoar));
    round.victim = kBoar;
    Melee(328, objwrite::AttackRoundBytes(round));
    Advance(501);
    EXPECT_NE(CGPlayer_C::AttackBreakTimer(), 0u);
    // The server's stop ends the check.
    Melee(322, objwrite::AttackStopBytes(kHero, kBoar, 0));
    EXPECT_EQ(CGPlayer_C::AttackBreakTimer(), 0u);
    Advance(1000);
    EXPECT_EQ(CGPlayer_C::AttackBreakTimer(), 0u);

    // The reach is 10 yards: just inside it the attack goes on, just
    // outside it stops.
    const struct {
        uint64_t guid;
        float distance;
        bool goesOn;
    } reach[] = {{0xF130000000000731ull, 9.9f, true}, {0xF130000000000732ull, 10.1f, false}};
    for (const auto& r : reach) {
        Make(r.guid, 3, 0.0f, r.distance);
        Melee(321, objwrite::AttackPairBytes(kHero, r.guid));
        round.victim = r.guid;
        Melee(328, objwrite::AttackRoundBytes(round));
        EXPECT_EQ(Hero()->OnAttackBreakHandler(), r.goesOn) << r.distance;
        Melee(322, objwrite::AttackStopBytes(kHero, r.guid, 0));
    }
}

TEST_F(PlayerCombat, RefusalsAndBlows) {
    struct Case {
        uint32_t id;
        const char* line;  // the game error shown, or none
    };
    // Position and facing errors once per combat mode, not standing every time.
    Hero()->CombatModeEnter(kBoar);
    const Case cases[] = {{323, "error 209"}, {323, nullptr},     {324, "error 208"},
                          {324, nullptr},     {325, "error 223"}, {325, "error 223"}};
    for (const Case& c : cases) {
        m_ui.lines.clear();
        Melee(c.id, objwrite::AttackPairBytes(kHero, kBoar));
        EXPECT_EQ(m_ui.Matching("error"), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
            << c.id;
    }
    // Another attacker's refusals are not the player's.
    m_ui.lines.clear();
    Melee(325, objwrite::AttackPairBytes(kBoar, kHero));
    EXPECT_TRUE(m_ui.lines.empty());
    // A bad target ends combat mode, by either id.
    for (uint32_t id : {326u, 327u}) {
        Hero()->CombatModeEnter(kBoar);
        Melee(id, objwrite::AttackPairBytes(kHero, kBoar));
        EXPECT_FALSE(CGPlayer_C::IsInCombatMode()) << id;
    }
    // Struck by an unseen attacker the player targets it; a miss does not.
    m_ui.locked = 0;
    Hero()->UnitHit(VICTIMSTATE_MISS, kWolf);
    EXPECT_EQ(m_ui.locked, 0u);
    Hero()->UnitHit(VICTIMSTATE_DODGE, kWolf);
    EXPECT_EQ(m_ui.locked, kWolf);
}

// A bot's client runs no attack break.
class BotCombat : public CombatWorld {
protected:
    void SetUp() override {
        m_playerType = PLAYER_BOT;
        CombatWorld::SetUp();
    }
};

TEST_F(BotCombat, NoAttackBreak) {
    Melee(321, objwrite::AttackPairBytes(kHero, kWolf));
    EXPECT_EQ(Hero()->m_combat.IsAttacking(), kWolf);
    EXPECT_EQ(CGPlayer_C::AttackBreakTimer(), 0u);
}

}  // namespace

namespace {

// The combat world with the animation rigs on disk, for a hero that wears
// one with a spine to turn.
class PlayerCombatRigged : public PlayerCombat {
protected:
    static void SetUpTestSuite() {
        PlayerCombat::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("playercombat");
        const std::string root = s_dir->Path() + "/";
        unitanim_test::WriteRigs(root);
        QFile::SetBasePath(root.c_str());
        QFile::RebuildHash();
    }
    static void TearDownTestSuite() {
        QFile::Destroy();
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ModelInitialize();
        unitanim_test::LoadAnimTables();
        PlayerCombat::SetUp();
    }
    void TearDown() override {
        PlayerCombat::TearDown();
        ModelDestroy();
        g_animationDataDB.Free();
    }
    static inline testsupport::TempFolder* s_dir = nullptr;
    modeltest::RecordingDevice m_device;
};

// Turning in place, the hero's spine takes a quarter of the turn ahead of
// its body; in combat mode, attacking or not, the body faces at once.
TEST_F(PlayerCombatRigged, CombatModeTurnsTheBodyAtOnce) {
    constexpr float kDeg = 3.14159265f / 180.0f;
    CGPlayer_C* hero = Hero();
    unitanim_test::WearRig(hero, "Creature\\Split\\Split.mdx");
    ModelAnimate(hero->m_model, NVeltrax::C44Matrix(), 1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector(0, 1, 0),
                 0xFFFFFFFFu);
    for (bool fighting : {false, true}) {
        SCOPED_TRACE(fighting ? "in combat mode" : "out of it");
        if (fighting) {
            hero->CombatModeEnter(kBoar);
            ASSERT_TRUE(CGPlayer_C::IsInCombatMode());
        }
        hero->m_combat.attackTarget = 0;
        hero->m_move.m_moveFlags = 0;
        hero->m_renderFlags = 0x1;
        hero->m_turnStopTime = 0;
        hero->m_smoothFacing = 1.0f + 30 * kDeg;
        hero->m_displayFacing = 1.0f;
        hero->UpdateDisplayFacing(5000);
        EXPECT_NEAR(hero->m_smoothFacing - hero->m_displayFacing, fighting ? 0.0f : 7.5f * kDeg, 1e-4f);
    }
}

}  // namespace
