// The melee combat messages as our world server writes them: the attack
// round read part by part (five parts kept, the rest read past, the
// extension block, rounds refused as malformed), the victim states a
// victim can show, the attacker's swing by weapon, and each message's
// effect on the units: melee state, the saved round, the victim's
// reaction flag, the player's target and the environmental damage shown.

#include "objects/GameUIRecorder.h"
#include "objects/UnitAnimFixture.h"
#include "tools/objwrite/CombatWriter.h"

using namespace unitanim_test;

namespace {

constexpr uint64_t kHero = 0x0000000000000611ull;
constexpr uint64_t kWolf = 0xF130000000000622ull;
constexpr uint64_t kGone = 0xF130000000000699ull;

using objwrite::AttackRound;
using objwrite::Bytes;

// Virtual item entry words of a hand: class, subclass, inventory type.
uint32_t ItemWord(uint32_t itemClass, uint32_t subclass, uint32_t inventoryType = 0) {
    return itemClass | subclass << 8 | inventoryType << 24;
}

class MeleeMessages : public UnitAnimSuite {
protected:
    void SetUp() override {
        UnitAnimSuite::SetUp();
        m_hero = MakeAt(kHero, 4, 0.0f, 10.0f, {}, 1);
        m_boar = Make(kBoar, 3, "Creature\\Split\\Split.mdx");
        m_wolf = MakeAt(kWolf, 3, 3.0f, 0.0f, {});
        ASSERT_NE(m_hero, nullptr);
        ASSERT_NE(m_boar, nullptr);
        ASSERT_NE(m_wolf, nullptr);
    }
    CGUnit_C* MakeAt(uint64_t guid, uint32_t typeId, float x, float y, std::vector<Field> more,
                     uint32_t createFlags = 0) {
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        objwrite::UpdateWriter w;
        w.Create(typeId, guid, at, Base(guid, typeId == 4 ? 25 : 9, more), createFlags);
        Apply(w.Update());
        return Unit(guid);
    }
    // Arms the wolf: each hand's display id and item entry.
    void Arm(uint32_t mainDisplay, uint32_t mainItem, uint32_t offDisplay, uint32_t offItem, uint32_t flags = 0) {
        objwrite::UpdateWriter w;
        w.Values(3, kWolf,
                 {{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", mainDisplay, 0},
                  {"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", offDisplay, 1},
                  {"UNIT_VIRTUAL_ITEM_INFO", mainItem, 0},
                  {"UNIT_VIRTUAL_ITEM_INFO", offItem, 2},
                  {"UNIT_FIELD_FLAGS", flags}});
        Apply(w.Update());
    }
    static int Send(uint32_t id, const Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        return OnUnitCombatEvent(nullptr, id, 1000, &store);
    }
    static bool Unpack(const Bytes& body, ATTACKROUNDINFO* round) {
        CDataStore store(body.data(), uint32_t(body.size()));
        return round->Unpack(store);
    }

    GameUIRecorder m_ui;
    CGUnit_C* m_hero = nullptr;
    CGUnit_C* m_boar = nullptr;
    CGUnit_C* m_wolf = nullptr;
};

AttackRound Round(uint64_t attacker, uint64_t victim, uint32_t hitInfo, int32_t damage, uint32_t state) {
    AttackRound r;
    r.attacker = attacker;
    r.victim = victim;
    r.hitInfo = hitInfo;
    r.totalDamage = damage;
    r.victimState = state;
    r.parts = {{0, float(damage), damage, 0}};
    return r;
}

TEST_F(MeleeMessages, RoundsReadPartByPart) {
    // Seven parts: the first five are kept, two are read past, and the
    // fields after them still land where they belong.
    AttackRound seven = Round(kWolf, kHero, 0x2, 70, 1);
    seven.parts.clear();
    for (int i = 0; i < 7; ++i) {
        seven.parts.push_back({i, float(10 * i), 10 * i, i});
    }
    seven.stateValues[1] = 4;
    seven.blocked = 6;
    ATTACKROUNDINFO round;
    ASSERT_TRUE(Unpack(objwrite::AttackRoundBytes(seven), &round));
    for (uint32_t i = 0; i < ATTACKROUND_PARTS; ++i) {
        EXPECT_EQ(round.school[i], int32_t(i));
        EXPECT_EQ(round.damageWhole[i], int32_t(10 * i));
        EXPECT_FLOAT_EQ(round.damage[i], float(10 * i));
        EXPECT_EQ(round.absorbed[i], int32_t(i));
    }
    EXPECT_EQ(round.newVictimState, 1u);
    EXPECT_EQ(round.stateValues[1], 4u);
    EXPECT_EQ(round.blocked, 6);

    // One part: the others keep school -1; the extension block follows 0x2000.
    AttackRound extended = Round(kWolf, kHero, 0x2000, 12, 1);
    extended.extension = 9;
    extended.outcome[7] = 0.75f;
    extended.minMax[0] = 10.0f;
    extended.minMax[1] = 14.0f;
    extended.multiplier = 1.5f;
    extended.roundNumber = 33;
    ATTACKROUNDINFO ext;
    ASSERT_TRUE(Unpack(objwrite::AttackRoundBytes(extended), &ext));
    EXPECT_EQ(ext.school[1], -1);
    EXPECT_EQ(ext.extension, 9u);
    EXPECT_FLOAT_EQ(ext.outcome[7], 0.75f);
    EXPECT_FLOAT_EQ(ext.minimum[0], 10.0f);
    EXPECT_FLOAT_EQ(ext.maximum[0], 14.0f);
    EXPECT_FLOAT_EQ(ext.multiplier, 1.5f);
    EXPECT_EQ(ext.roundNumber, 33u);

    // Rounds no unit can have swung are refused.
    struct Bad {
        const char* what;
        Bytes body;
    };
    Bytes cut = objwrite::AttackRoundBytes(Round(kWolf, kHero, 0, 5, 1));
    cut.pop_back();
    AttackRound lying = Round(kWolf, kHero, 0, 5, 1);
    lying.countOverride = 3;
    // Hit info 0x2000 (bit 5 of its second byte) without the block it announces.
    Bytes noExtension = objwrite::AttackRoundBytes(Round(kWolf, kHero, 0, 5, 1));
    noExtension[1] |= 0x20;
    const Bad bad[] = {
        {"cut short", cut},
        {"more parts announced than sent", objwrite::AttackRoundBytes(lying)},
        {"its own victim", objwrite::AttackRoundBytes(Round(kWolf, kWolf, 0, 5, 1))},
        {"no victim", objwrite::AttackRoundBytes(Round(kWolf, 0, 0, 5, 1))},
        {"no attacker", objwrite::AttackRoundBytes(Round(0, kHero, 0, 5, 1))},
        {"extension missing", noExtension},
    };
    for (const Bad& b : bad) {
        ATTACKROUNDINFO r;
        EXPECT_FALSE(Unpack(b.body, &r)) << b.what;
    }
}

TEST_F(MeleeMessages, VictimStatesTheVictimCanShow) {
    const uint32_t sword = ItemWord(2, 7);
    const uint32_t shield = ItemWord(4, 6);
    struct Case {
        const char* what;
        uint32_t mainDisplay, mainItem, offDisplay, offItem, flags;
        uint32_t state;
        int32_t damage, blocked;
        uint32_t expected;
    };
    const Case cases[] = {
        {"parry with a drawn sword", 40, sword, 0, 0, 0, 3, 10, 0, 3},
        {"parry with a sheathed sword", 40, sword, 0, 0, 0x40000000, 3, 10, 0, 8},
        {"parry unarmed", 0, 0, 0, 0, 0, 3, 10, 0, 8},
        {"parry with a non-weapon in hand", 40, ItemWord(4, 0), 0, 0, 0, 3, 10, 0, 8},
        {"full block with a shield", 40, sword, 41, shield, 0, 1, 0, 7, 5},
        {"full block without an off hand", 40, sword, 0, 0, 0, 1, 0, 7, 8},
        {"partial block keeps its state", 40, sword, 0, 0, 0, 1, 3, 7, 1},
        {"a plain hit", 0, 0, 0, 0, 0, 1, 10, 0, 1},
    };
    for (const Case& c : cases) {
        Arm(c.mainDisplay, c.mainItem, c.offDisplay, c.offItem, c.flags);
        AttackRound r = Round(kHero, kWolf, 0, c.damage, c.state);
        r.blocked = c.blocked;
        ATTACKROUNDINFO round;
        ASSERT_TRUE(Unpack(objwrite::AttackRoundBytes(r), &round)) << c.what;
        EXPECT_EQ(round.newVictimState, c.expected) << c.what;
    }
}

TEST_F(MeleeMessages, SwingAnimationByWeapon) {
    struct Case {
        const char* what;
        uint32_t mainDisplay, mainItem, offDisplay, offItem;
        uint32_t hitInfo;
        int32_t damage;
        int32_t anim;
    };
    const Case cases[] = {
        {"unarmed", 0, 0, 0, 0, 0, 5, 16},
        {"one-handed sword", 40, ItemWord(2, 7), 0, 0, 0, 5, 17},
        {"two-handed axe", 40, ItemWord(2, 1), 0, 0, 0, 5, 18},
        {"polearm", 40, ItemWord(2, 6), 0, 0, 0, 5, 19},
        {"fist weapon", 40, ItemWord(2, 13), 0, 0, 0, 5, 16},
        {"dagger", 40, ItemWord(2, 15), 0, 0, 0, 5, 85},
        {"subclass 17 held as a one-hander", 40, ItemWord(2, 17, 21), 0, 0, 0, 5, 17},
        {"subclass 17 held as a two-hander", 40, ItemWord(2, 17, 17), 0, 0, 0, 5, 19},
        {"subclass 17 of another type", 40, ItemWord(2, 17, 13), 0, 0, 0, 5, -1},
        {"a bow swings nothing", 40, ItemWord(2, 2), 0, 0, 0, 5, -1},
        {"off hand, dagger", 40, ItemWord(2, 7), 41, ItemWord(2, 15), 0x200, 5, 88},
        {"off hand, sword", 40, ItemWord(2, 7), 41, ItemWord(2, 7), 0x200, 5, 87},
        {"off hand, shield", 40, ItemWord(2, 7), 41, ItemWord(4, 6), 0x200, 5, 117},
        {"off hand without damage", 40, ItemWord(2, 7), 41, ItemWord(2, 7), 0x200, 0, -1},
        {"no swing asked", 40, ItemWord(2, 7), 0, 0, 0x1000, 5, -1},
    };
    for (const Case& c : cases) {
        Arm(c.mainDisplay, c.mainItem, c.offDisplay, c.offItem);
        ATTACKROUNDINFO round;
        round.attacker = kWolf;
        round.victim = kHero;
        round.hitInfo = c.hitInfo;
        round.totalDamage = c.damage;
        EXPECT_EQ(m_wolf->GetCombatSwingAnim(round), c.anim) << c.what;
    }
    // A dead attacker swings nothing.
    objwrite::UpdateWriter w;
    w.Values(3, kWolf, {{"UNIT_FIELD_HEALTH", 0}});
    Apply(w.Update());
    ATTACKROUNDINFO round;
    round.totalDamage = 5;
    EXPECT_EQ(m_wolf->GetCombatSwingAnim(round), -1);
}

// The attacker's swing sound comes with every round that swings, also
// from a weapon that has no swing animation of its own; a round that
// swings nothing sounds nothing.
TEST_F(MeleeMessages, EverySwingSounds) {
    static std::vector<int32_t> s_played;
    static const UNITSOUNDCALLS kCalls = {
        [](SOUNDCATEGORIES, int32_t id, const C3Vector&, int32_t, float) {
            s_played.push_back(id);
            return true;
        },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    CreatureSoundDataRec sounds{};
    sounds.m_SoundAttackCriticalID = 91;
    m_wolf->m_soundData = &sounds;
    WearRig(m_wolf, "Creature\\Split\\Split.mdx");
    UnitSoundSetCalls(&kCalls);
    s_now += 100000;  // past the waits a run before this one left
    struct Case {
        const char* what;
        uint32_t mainItem;
        uint32_t hitInfo;
        uint32_t health;
        int32_t anim;  // the swing played, -1 none
        bool sounds;
    };
    const Case cases[] = {
        {"unarmed", 0, 0x8, 100, 16, true},
        {"a bow", ItemWord(2, 2), 0x8, 100, -1, true},
        {"a gun", ItemWord(2, 3), 0x8, 100, -1, true},
        {"a thrown weapon", ItemWord(2, 16), 0x8, 100, -1, true},
        {"no swing asked", ItemWord(2, 2), 0x8 | 0x1000, 100, -1, false},
        {"a dead attacker", ItemWord(2, 2), 0x8, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arm(40, c.mainItem, 0, 0);
        m_wolf->m_unit[UNIT_FIELD_HEALTH] = c.health;
        const std::vector<int32_t> before = Anims(m_wolf);
        s_played.clear();
        s_now += 100;
        ATTACKROUNDINFO round;
        round.attacker = kWolf;
        round.victim = kHero;
        round.hitInfo = c.hitInfo;
        round.totalDamage = 5;
        m_wolf->PlayCombatAnim(round);
        if (c.anim < 0) {
            EXPECT_EQ(Anims(m_wolf), before);
        } else {
            EXPECT_EQ(m_wolf->m_currentAnims[1], c.anim);
        }
        EXPECT_EQ(s_played, c.sounds ? std::vector<int32_t>{91} : std::vector<int32_t>{});
    }
    UnitSoundSetCalls(nullptr);
    m_wolf->m_soundData = nullptr;
}

TEST_F(MeleeMessages, MessagesChangeTheUnits) {
    // Attack start: the victim stored, the request answered.
    m_boar->m_combat.attackSent = 1;
    EXPECT_EQ(Send(321, objwrite::AttackPairBytes(kBoar, kHero)), 1);
    EXPECT_EQ(m_boar->m_combat.IsAttacking(), kHero);
    EXPECT_EQ(m_boar->m_combat.attackSent, 0u);
    EXPECT_EQ(m_boar->m_combatStandAnim, 25) << "the unarmed ready stance";
    // A start without a victim changes nothing.
    EXPECT_EQ(Send(321, objwrite::AttackPairBytes(kWolf, 0)), 1);
    EXPECT_EQ(m_wolf->m_combat.IsAttacking(), 0u);

    // A round of the boar on the player: its swing (the rig's
    // AttackUnarmed), the round kept for the victim's reaction, the
    // player's impact sound due, and the boar as the player's target.
    AttackRound hit = Round(kBoar, kHero, 0x2, 14, 1);
    EXPECT_EQ(Send(328, objwrite::AttackRoundBytes(hit)), 0);
    EXPECT_EQ(Anims(m_boar), (std::vector<int32_t>{0, 16, 16, 16}));
    EXPECT_TRUE(m_boar->m_displayFlags & UNITSTATE_ROUND_SAVED);
    EXPECT_EQ(m_boar->m_attackRound.victim, kHero);
    EXPECT_EQ(m_boar->m_attackRound.totalDamage, 14);
    EXPECT_TRUE(m_hero->m_displayFlags & UNITSTATE_IMPACT_SOUND_DUE);
    EXPECT_EQ(m_ui.locked, kBoar);

    // The reaction byte of each victim state (with hit info 0x2); the
    // unarmed wolf's parry (3) is a deflection (8), which reacts.
    const bool reacts[NUM_VICTIMSTATES] = {false, true, false, true, true, true, false, false, true};
    for (uint32_t state = 0; state < NUM_VICTIMSTATES; ++state) {
        m_wolf->m_displayFlags &= ~uint32_t(UNITSTATE_IMPACT_SOUND_DUE);
        Send(328, objwrite::AttackRoundBytes(Round(kBoar, kWolf, 0x2, 0, state)));
        EXPECT_EQ((m_wolf->m_displayFlags & UNITSTATE_IMPACT_SOUND_DUE) != 0, reacts[state]) << state;
    }
    // Without 0x2 no state reacts.
    m_wolf->m_displayFlags &= ~uint32_t(UNITSTATE_IMPACT_SOUND_DUE);
    Send(328, objwrite::AttackRoundBytes(Round(kBoar, kWolf, 0, 9, 1)));
    EXPECT_FALSE(m_wolf->m_displayFlags & UNITSTATE_IMPACT_SOUND_DUE);

    // A locked target is kept when another unit strikes the player.
    m_ui.locked = kWolf;
    Send(328, objwrite::AttackRoundBytes(Round(kBoar, kHero, 0x2, 3, 1)));
    EXPECT_EQ(m_ui.locked, kWolf);

    // A round whose victim is gone ends the attacker's melee state.
    m_boar->m_combat.attackSent = 1;
    Send(328, objwrite::AttackRoundBytes(Round(kBoar, kGone, 0, 3, 1)));
    EXPECT_EQ(m_boar->m_combat.IsAttacking(), 0u);
    EXPECT_EQ(m_boar->m_combat.attackSent, 0u);

    // A round naming the attacker as its own victim is skipped whole.
    m_boar->m_displayFlags &= ~uint32_t(UNITSTATE_ROUND_SAVED);
    Send(328, objwrite::AttackRoundBytes(Round(kBoar, kBoar, 0x2, 3, 1)));
    EXPECT_FALSE(m_boar->m_displayFlags & UNITSTATE_ROUND_SAVED);

    // Attack stop with the turn flag: the wolf at (3, 0) turns toward the
    // player at (0, 10); without the flag it keeps its facing.
    Send(321, objwrite::AttackPairBytes(kWolf, kHero));
    m_wolf->m_combat.attackStopSent = 1;
    EXPECT_EQ(Send(322, objwrite::AttackStopBytes(kWolf, kHero, 1)), 1);
    EXPECT_EQ(m_wolf->m_combat.IsAttacking(), 0u);
    EXPECT_EQ(m_wolf->m_combat.attackStopSent, 0u);
    EXPECT_TRUE(m_wolf->m_displayFlags & UNITSTATE_TURN_TO_VICTIM);
    EXPECT_NEAR(m_wolf->m_attackStopFacing, std::atan2(10.0f, -3.0f), 1e-4f);
    m_boar->m_displayFlags &= ~uint32_t(UNITSTATE_TURN_TO_VICTIM);
    Send(321, objwrite::AttackPairBytes(kBoar, kHero));
    Send(322, objwrite::AttackStopBytes(kBoar, kHero, 0));
    EXPECT_EQ(m_boar->m_combat.IsAttacking(), 0u);
    EXPECT_FALSE(m_boar->m_displayFlags & UNITSTATE_TURN_TO_VICTIM);

    // Environmental damage reaches the player's portrait only; an unknown
    // type is refused.
    EXPECT_EQ(Send(506, objwrite::EnvironmentalDamageBytes(kHero, 2, 40)), 1);
    EXPECT_EQ(Send(506, objwrite::EnvironmentalDamageBytes(kWolf, 1, 40)), 1);
    EXPECT_EQ(Send(506, objwrite::EnvironmentalDamageBytes(kHero, 6, 40)), 1);
    EXPECT_EQ(m_ui.Matching("envdmg"), std::vector<std::string>{"envdmg 2 40"});
}

}  // namespace
