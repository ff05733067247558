// The world server's answers to a cast, over loopback: a bolt cast at the
// boar starts (the casting bar hears its name and time), goes (its missile
// is fired, its cooldown waits on hold), ends with its result
// (the casting bar stops), and the cooldown runs from the server's event;
// a failed cast's reason is shown. Then each answer on its own: the cast
// result's optional parameters, channels, delays, and malformed messages
// that change nothing.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/ObjectHeap.h"
#include "SpellWorld.h"

using namespace spelltest;

namespace {

enum : int32_t { kBolt = 201, kFollow = 202, kChannel = 203, kShot = 204, kSeeker = 205, kFacer = 206, kMissing = 999 };
constexpr uint32_t kCastMs = 1500, kRecoveryMs = 6000;

void LoadSpells() {
    SpellRec bolt = Spell(kBolt);
    bolt.m_Targets = 0x2;
    bolt.m_Speed = 20.0f;
    bolt.m_SpellVisualID = 1;
    bolt.m_RecoveryTime = int32_t(kRecoveryMs);
    bolt.m_Attributes = 0x02000000;  // the cooldown waits for the server's event
    SpellRec follow = Spell(kFollow);
    follow.m_ModalNextSpell = kBolt;
    SpellRec channel = Spell(kChannel);
    channel.m_AttributesEx = 0x20000000;
    channel.m_Attributes = 0x10;  // an ability
    SpellRec shot = Spell(kShot);
    shot.m_Attributes = 0x2;  // a ranged attack: no casting bar
    SpellRec seeker = bolt;  // its missiles seek the units even with a point
    seeker.m_ID = kSeeker;
    seeker.m_SpellVisualID = 2;
    std::string error;
    SpellRec facer = Spell(kFacer);  // turns its caster to the target
    facer.m_Attributes = 0x00400000;
    DBCReloadTable(g_spellDB, {bolt, follow, channel, shot, seeker, facer}, &error);
    SpellVisualRec visual{};
    visual.m_ID = 1;
    visual.m_HasMissile = 1;
    visual.m_ImpactKit = 1;
    SpellVisualRec seeking = visual;
    seeking.m_ID = 2;
    seeking.m_Flags = 0x1;
    DBCReloadTable(g_spellVisualDB, {visual, seeking}, &error);
    SpellVisualKitRec kit{};
    kit.m_ID = 1;
    DBCReloadTable(g_spellVisualKitDB, {kit}, &error);
}

Bytes Fields(std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b = Le(0, values);
    return Bytes(b.begin() + 4, b.end());
}

Bytes Msg(uint32_t id, std::initializer_list<std::pair<uint64_t, int>> values) {
    return nettest::ServerMsg(uint16_t(id), Fields(values));
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SpellMessages : public SpellWorld {};

TEST_F(SpellMessages, ABoltAtTheBoarStartsGoesAndCoolsDown) {
    LoadSpells();
    std::map<uint32_t, std::vector<Bytes>> replies;
    replies[CMSG_CAST_SPELL] = {
        Msg(SMSG_SPELL_START, {{kHero, 8}, {kHero, 8}, {kBolt, 4}, {0, 2}, {kCastMs, 4}, {0x2, 2}, {kBoar, 8}}),
        Msg(SMSG_SPELL_GO,
            {{kHero, 8}, {kHero, 8}, {kBolt, 4}, {0, 2}, {1, 1}, {kBoar, 8}, {0, 1}, {0x2, 2}, {kBoar, 8}}),
        Msg(SMSG_CAST_RESULT, {{kBolt, 4}, {0, 1}}),
    };
    // A cancelled aura has the server start the held cooldown and refuse
    // another cast as out of range.
    replies[CMSG_CANCEL_AURA] = {
        Msg(SMSG_COOLDOWN_EVENT, {{kBolt, 4}, {kHero, 8}}),
        Msg(SMSG_CAST_RESULT, {{kFollow, 4}, {2, 1}, {SPELL_FAILED_OUT_OF_RANGE, 1}}),
    };
    Enter(replies);
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;

    ASSERT_EQ(Spell_C_CastSpell(kBolt, nullptr, kBoar), 1);
    EXPECT_EQ(Spell_C_GetModalSpell(), kBolt);
    ASSERT_TRUE(Pump([&] { return Has(ui.lines, "event 308"); }));
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"event 307 Ember Bolt,1500", "event 308"}));
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);

    // On hold until the server's event: shown as not yet running.
    uint32_t duration = 0, start = 0;
    int enabled = 1;
    EXPECT_TRUE(Spell_C_GetSpellCooldown(kBolt, SPELL_HISTORY_PLAYER, &duration, &start, &enabled));
    EXPECT_EQ(duration, 1u);
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(Spell_C_NeedsCooldownEvent(g_spellDB.GetRecord(kBolt), SPELL_HISTORY_PLAYER));

    const uint32_t before = OsGetAsyncTimeMsPrecise();
    Spell_C_CancelAura(kChannel);
    ASSERT_TRUE(Pump([&] { return Has(ui.lines, "error 294 SPELL_FAILED_OUT_OF_RANGE"); }));
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}));
    EXPECT_TRUE(Spell_C_GetSpellCooldown(kBolt, SPELL_HISTORY_PLAYER, &duration, &start, &enabled));
    EXPECT_EQ(duration, kRecoveryMs);
    EXPECT_EQ(enabled, 1);
    EXPECT_GE(int32_t(start - before), 0);
    EXPECT_FALSE(Spell_C_NeedsCooldownEvent(g_spellDB.GetRecord(kBolt), SPELL_HISTORY_PLAYER));
    Leave();
}

TEST_F(SpellMessages, EachAnswerOnItsOwn) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    auto run = [](uint32_t id, const Bytes& fields) {
        CDataStore msg(fields.data(), uint32_t(fields.size()));
        EXPECT_EQ(Spell_C_HandleMessage(id, OsGetAsyncTimeMsPrecise(), &msg), 1);
    };
    struct Case {
        const char* what;
        uint32_t id;
        Bytes fields;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a success while nothing is modal stops the bar",
         SMSG_CAST_RESULT,
         Fields({{kBolt, 4}, {0, 1}}),
         {"event 308"}},
        {"a reagent failure waits for the item name",
         SMSG_CAST_RESULT,
         Fields({{kBolt, 4}, {2, 1}, {SPELL_FAILED_REAGENTS, 1}}),
         {"event 359"}},
        {"a failure with bytes after its parameters is dropped",
         SMSG_CAST_RESULT,
         Fields({{kBolt, 4}, {2, 1}, {SPELL_FAILED_ERROR, 1}, {1, 4}, {2, 4}, {3, 1}}),
         {}},
        {"a failure with both parameters",
         SMSG_CAST_RESULT,
         Fields({{kMissing, 4}, {2, 1}, {SPELL_FAILED_ERROR, 1}, {1, 4}, {2, 4}}),
         {"event 359", "error 38 SPELL_FAILED_ERROR", "event 309"}},
        {"the hero's cast starts the casting bar",
         SMSG_SPELL_START,
         Fields({{kHero, 8}, {kHero, 8}, {kBolt, 4}, {0, 2}, {kCastMs, 4}, {0, 2}}),
         {"event 307 Ember Bolt,1500"}},
        {"the hero's ranged attack starts no casting bar",
         SMSG_SPELL_START,
         Fields({{kHero, 8}, {kHero, 8}, {kShot, 4}, {0, 2}, {kCastMs, 4}, {0, 2}}),
         {}},
        {"a failure of a spell without a record",
         SMSG_CAST_RESULT,
         Fields({{kMissing, 4}, {2, 1}, {SPELL_FAILED_ERROR, 1}}),
         {"event 359", "error 38 SPELL_FAILED_ERROR", "event 309"}},
        {"a reason past the table",
         SMSG_CAST_RESULT,
         Fields({{kMissing, 4}, {2, 1}, {200, 1}}),
         {"event 359", "error 38 SPELL_FAILED_UNKNOWN", "event 309"}},
        {"a channel with its own name",
         SMSG_CHANNEL_START,
         Fields({{kChannel, 4}, {3000, 4}}),
         {"event 312 3000,Ember Bolt"}},
        {"a channel of another spell",
         SMSG_CHANNEL_START,
         Fields({{kBolt, 4}, {3000, 4}}),
         {"event 312 3000,CHANNELING"}},
        {"a channel of no time", SMSG_CHANNEL_START, Fields({{kChannel, 4}, {0, 4}}), {}},
        {"a channel update", SMSG_CHANNEL_UPDATE, Fields({{1200, 4}}), {"event 313 1200"}},
        {"the hero's cast delayed", SMSG_SPELL_DELAYED, Fields({{kHero, 8}, {250, 4}}), {"event 311 250"}},
        {"another's cast delayed", SMSG_SPELL_DELAYED, Fields({{kBoar, 8}, {250, 4}}), {}},
        {"a spell start cut short", SMSG_SPELL_START, Fields({{kBoar, 8}, {kBoar, 8}, {kBolt, 4}, {0, 2}}), {}},
        {"a spell go with more bytes than it says",
         SMSG_SPELL_GO,
         Fields({{kBoar, 8}, {kBoar, 8}, {kBolt, 4}, {0, 2}, {0, 1}, {0, 1}, {0, 2}, {7, 1}}),
         {}},
        {"a visual kit on an object that is no unit", SMSG_PLAY_SPELL_VISUAL_KIT, Fields({{0x99, 8}, {1, 4}}), {}},
        {"a pet-tame reason past the table",
         SMSG_PET_TAME_FAILURE,
         Fields({{12, 1}}),
         {"error 229 PETTAME_UNKNOWNERROR"}},
        {"a pet failure of a known spell",
         SMSG_PET_CAST_FAILED,
         Fields({{kBolt, 4}, {0, 1}, {SPELL_FAILED_OUT_OF_RANGE, 1}}),
         {"error 319"}},
        {"a pet failure when dead",
         SMSG_PET_CAST_FAILED,
         Fields({{kBolt, 4}, {0, 1}, {SPELL_FAILED_CASTER_DEAD, 1}}),
         {"error 321"}},
        {"a pet failure not behind", SMSG_PET_CAST_FAILED, Fields({{kBolt, 4}, {0, 1}, {40, 1}}), {"error 320"}},
        {"a pet spell not ready",
         SMSG_PET_CAST_FAILED,
         Fields({{kBolt, 4}, {0, 1}, {SPELL_FAILED_NOT_READY, 1}}),
         {"error 42"}},
        {"a pet ability not ready",
         SMSG_PET_CAST_FAILED,
         Fields({{kChannel, 4}, {0, 1}, {SPELL_FAILED_NOT_READY, 1}}),
         {"error 43"}},
        {"a pet failure of another reason",
         SMSG_PET_CAST_FAILED,
         Fields({{kBolt, 4}, {0, 1}, {60, 1}}),
         {"error 38 SPELL_FAILED_NO_PET"}},
        {"a pet failure of an unknown spell",
         SMSG_PET_CAST_FAILED,
         Fields({{kMissing, 4}, {0, 1}, {SPELL_FAILED_OUT_OF_RANGE, 1}}),
         {}},
    };
    for (const Case& c : cases) {
        ui.Take();
        run(c.id, c.fields);
        EXPECT_EQ(ui.Take(), c.lines) << c.what;
    }

    // The hero's own start of a facing spell at the boar turns the hero to
    // it; a spell that does not face turns nothing.
    ui.locked = kBoar;
    for (int32_t spell : {kBolt, kFacer}) {
        CGUnit_C::ResetTracker();
        run(SMSG_SPELL_START, Fields({{kHero, 8}, {kHero, 8}, {uint32_t(spell), 4}, {0, 2}, {0, 4}, {0x2, 2}, {kBoar, 8}}));
        EXPECT_EQ(CGUnit_C::TrackType(), spell == kFacer ? CGUnit_C::TRACK_CAST : CGUnit_C::TRACK_NONE) << spell;
    }
    CGUnit_C::ResetTracker();
    // A hostile boar starting a cast at the hero becomes the hero's target.
    ui.locked = 0;
    run(SMSG_SPELL_START, Fields({{kBoar, 8}, {kBoar, 8}, {kBolt, 4}, {0, 2}, {kCastMs, 4}, {0x2, 2}, {kHero, 8}}));
    EXPECT_EQ(ui.locked, kBoar);
    // Not when the hero has a target already, nor from a friend.
    ui.locked = kWarden;
    run(SMSG_SPELL_START, Fields({{kBoar, 8}, {kBoar, 8}, {kBolt, 4}, {0, 2}, {kCastMs, 4}, {0x2, 2}, {kHero, 8}}));
    EXPECT_EQ(ui.locked, kWarden);
    ui.locked = 0;
    run(SMSG_SPELL_START,
        Fields({{kWarden, 8}, {kWarden, 8}, {kBolt, 4}, {0, 2}, {kCastMs, 4}, {0x2, 2}, {kHero, 8}}));
    EXPECT_EQ(ui.locked, 0u);
    ui.locked = kBoar;
    // A hit's missile flies to each unit target; a cast that also has a
    // point, without the visual's unit flag, sends one missile to the point.
    CGPlayer_C* hero = Hero();
    SpellCast atBoar;
    atBoar.targetFlags = 0x2;
    atBoar.unitTarget = kBoar;
    const uint64_t hits[] = {kBoar};
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kBolt), atBoar, hero, hits, 1, 0, 0, 0);
    ASSERT_EQ(hero->m_missiles.Count(), 1u);
    EXPECT_EQ(hero->m_missiles[0].target, kBoar);
    EXPECT_EQ(hero->m_missiles[0].hit, 1);
    EXPECT_EQ(hero->m_missiles[0].speed, 20.0f);
    SpellCast both = atBoar;
    both.targetFlags |= 0x40;
    both.destination = {4.0f, 4.0f, 0.0f};
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kBolt), both, hero, hits, 1, 0, 0, 0x10);
    ASSERT_EQ(hero->m_missiles.Count(), 2u);
    EXPECT_EQ(hero->m_missiles[1].target, 0u);
    EXPECT_EQ(hero->m_missiles[1].destination.x, 4.0f);
    hero->m_missiles.Clear();
    // With visual flag 0x1 the missile seeks the unit all the same; a source
    // point alone takes one; a game-object kind of target takes the unit's.
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kSeeker), both, hero, hits, 1, 0, 0, 0x10);
    SpellCast atSource;
    atSource.targetFlags = 0x20;
    atSource.source = {-3.0f, 1.0f, 0.0f};
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kBolt), atSource, hero, hits, 1, 0, 0, 0x10);
    SpellCast atObject;
    atObject.targetFlags = 0x800;
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kBolt), atObject, hero, hits, 1, 0, 0, 0x10);
    // A miss flies as a miss, with its reason.
    MISS_REASON reasons[] = {MISS_REASON(2)};
    SpellVisualsHandleSpellStartMisses(g_spellDB.GetRecord(kBolt), atBoar, hero, hits, reasons, 1, 0, 0, 0x10);
    ASSERT_EQ(hero->m_missiles.Count(), 4u);
    EXPECT_EQ(hero->m_missiles[0].target, kBoar);
    EXPECT_EQ(hero->m_missiles[1].target, 0u);
    EXPECT_EQ(hero->m_missiles[1].destination.x, -3.0f);
    EXPECT_EQ(hero->m_missiles[2].target, kBoar);
    EXPECT_EQ(hero->m_missiles[3].target, kBoar);
    EXPECT_EQ(hero->m_missiles[3].hit, 0);
    EXPECT_EQ(int(hero->m_missiles[3].missReason), int(reasons[0]));
    hero->m_missiles.Clear();

    // Another spell's success while one is modal leaves the casting bar.
    ASSERT_EQ(Spell_C_CastSpell(kBolt, nullptr, kBoar), 1);
    ui.Take();
    run(SMSG_CAST_RESULT, Fields({{kChannel, 4}, {0, 1}}));
    EXPECT_EQ(ui.Take(), std::vector<std::string>{});
    // A walk cut short ends the modal spell but leaves its cast visuals
    // running; any other cancel ends them.
    EXPECT_EQ(hero->m_castingSpell, kBolt);
    Spell_C_CancelSpell(true, false, 5);  // the walk into range was cut short
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);
    EXPECT_EQ(hero->m_castingSpell, kBolt);
    ASSERT_EQ(Spell_C_CastSpell(kBolt, nullptr, kBoar), 1);
    Spell_C_CancelSpell(true, false, SPELL_FAILED_ERROR);
    EXPECT_EQ(hero->m_castingSpell, 0);
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);

    // A follow-up spell is asked for at once after its first spell's result.
    ASSERT_EQ(Spell_C_CastSpell(kFollow, nullptr, 0), 1);
    ui.Take();
    run(SMSG_CAST_RESULT, Fields({{kFollow, 4}, {0, 1}}));
    EXPECT_EQ(Spell_C_GetModalSpell(), kBolt);
    EXPECT_EQ(Spell_C_GetCurrentTarget(), kBoar);
    Leave();
}

// A spell go's targets are kept for its chain in the message's order:
// hits first, or misses first with cast flag 0x800.
TEST_F(SpellMessages, ChainTargetsTakeMissesFirstWhenFlagged) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    for (const uint16_t flags : {uint16_t(0), uint16_t(0x800)}) {
        const Bytes fields = Fields({{kBoar, 8}, {kBoar, 8}, {kBolt, 4}, {flags, 2}, {1, 1}, {kHero, 8}, {1, 1},
                                     {1, 1}, {kWarden, 8}, {0x2, 2}, {kHero, 8}});
        CDataStore msg(fields.data(), uint32_t(fields.size()));
        EXPECT_EQ(Spell_C_HandleMessage(SMSG_SPELL_GO, OsGetAsyncTimeMsPrecise(), &msg), 1);
        const CGUnit_C* boar = Unit(kBoar);
        const std::vector<uint64_t> kept(boar->m_chainSpellTargets.Ptr(),
                                         boar->m_chainSpellTargets.Ptr() + boar->m_chainSpellTargets.Count());
        EXPECT_EQ(kept, flags != 0 ? (std::vector<uint64_t>{kWarden, kHero}) : (std::vector<uint64_t>{kHero, kWarden}))
            << flags;
    }
    Leave();
}

}  // namespace
