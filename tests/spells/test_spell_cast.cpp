// Cast requests over our world server: a table of requests (the spell's
// columns, the hero's state, the target given) -> what the request
// returns, the messages the world server receives and what the interface
// is told; then targeting mode with its clicks, a text target, and the
// target block read back.

#include <gtest/gtest.h>

#include <functional>

#include "base/ObjectHeap.h"
#include "SpellWorld.h"

using namespace spelltest;

namespace {

// The ids are fixed by hand, and the rows of kImplicitRows take a run of their own from
// kImplicitFirst up, 120 to 129 for ten rows. A new single spell must stay out of that run, or two
// rows of the table would share an id. kUnknown is never loaded, so a request for it finds no row.
enum : int32_t {
    kInstant = 101,
    kNever = 102,
    kRepeat = 103,
    kCraft = 104,
    kUnitTarget = 106,
    kEnemy = 107,
    kRanged = 108,
    kCombo = 109,
    kMainHand = 110,
    kText = 111,
    kTooClose = 112,
    kWhileDead = 113,
    kFriend = 114,
    kReagent = 115,
    kNextSwing = 116,
    kAnyObject = 117,
    kFarSight = 118,
    kFarSightAura = 119,
    kImplicitFirst = 120,
    kUnknown = 999,
};

// The needed-targets mask a spell starts with, from its target mask and the
// implicit target A of its first effect.
struct ImplicitRow {
    // Wider than the 16-bit mask it leads to, because a column can hold higher bits: the last row
    // starts from 0x10008 and expects 0x0008, with the high bit gone.
    uint32_t column9;
    int32_t targetA;
    uint16_t needed;
};
// (Target A 5 is the pet, which the unit checks ask for before this.)
const ImplicitRow kImplicitRows[] = {
    {0x0402, 1, 0x0002},  {0x0400, 1, 0x0000},  {0x0000, 23, 0x0800},
    {0x0000, 25, 0x0002}, {0x0000, 26, 0x4000}, {0x0000, 35, 0x0008}, {0x0000, 45, 0x0100},
    {0x0002, 16, 0x0002}, {0x0002, 99, 0x0002}, {0x10008, 0, 0x0008},
};

// Fills the spell table with one row for each behaviour under test. A row differs from the plain
// spell only in the columns its case needs, so a changed result points to those columns.
void LoadSpells() {
    std::vector<SpellRec> spells;
    // Starts from the plain spell and lets SET change it. The default range reaches 30 yards: the
    // boar at 10 and the warden at 5 are within it, the far boar at 80 is not.
    auto add = [&](int32_t id, const std::function<void(SpellRec&)>& set, uint32_t range = kRangeNear) {
        SpellRec s = Spell(id, range);
        set(s);
        spells.push_back(s);
    };
    add(kInstant, [](SpellRec&) {});
    add(kNever, [](SpellRec& s) { s.m_Attributes = 0x40; });
    add(kRepeat, [](SpellRec& s) { s.m_AttributesExB = 0x20; });
    // The effect's misc value is what the interface is given when the craft window opens: 3 here
    // becomes the line "craft 3" in the request table.
    add(kCraft, [](SpellRec& s) {
        s.m_Effect[0] = 47;
        s.m_EffectMiscValue[0] = 3;
    });
    add(kUnitTarget, [](SpellRec& s) { s.m_Targets = 0x2; });
    add(kEnemy, [](SpellRec& s) { s.m_ImplicitTargetA[0] = 6; });
    add(kRanged, [](SpellRec& s) { s.m_Attributes = 0x2; });
    add(kCombo, [](SpellRec& s) { s.m_AttributesEx = 0x00100000; });
    add(kMainHand, [](SpellRec& s) {
        s.m_Attributes = 0x200;
        s.m_Targets = 0x10;
    });
    add(kText, [](SpellRec& s) { s.m_Targets = 0x2000; });
    // The one row with a minimum range, 20 to 40 yards. The boar stands at 10, so it is refused as
    // too close although it is a proper enemy.
    add(
        kTooClose, [](SpellRec& s) { s.m_ImplicitTargetA[0] = 6; }, kRangeMinimum);
    add(kWhileDead, [](SpellRec& s) { s.m_Attributes = 0x00800000; });
    add(kFriend, [](SpellRec& s) { s.m_ImplicitTargetA[0] = 21; });
    add(kNextSwing, [](SpellRec& s) { s.m_Attributes = 0x4; });
    add(kAnyObject, [](SpellRec& s) { s.m_ImplicitTargetA[0] = 25; });
    add(kFarSight, [](SpellRec& s) { s.m_AttributesEx = 0x2000; });
    add(kFarSightAura, [](SpellRec& s) { s.m_AttributesEx = 0x2004; });
    // The hero's update creates no items, so even a single one of this reagent is missing.
    add(kReagent, [](SpellRec& s) {
        s.m_Reagent[0] = 4501;
        s.m_ReagentCount[0] = 1;
    });
    // The loop must go by reference: the id comes from the row's place in the array, which the
    // address of a copy would not give. The row {0x0002, 16, 0x0002} has index 7 and so becomes
    // spell 127.
    for (const ImplicitRow& row : kImplicitRows) {
        // Holding the row by reference is sound because add runs the function before it returns
        // and does not keep it.
        add(kImplicitFirst + int32_t(&row - kImplicitRows), [&row](SpellRec& s) {
            s.m_Targets = row.column9;
            s.m_ImplicitTargetA[0] = row.targetA;
        });
    }
    std::string error;
    DBCReloadTable(g_spellDB, spells, &error);
}

// The bytes expected of a cast request: message id, spell, 16-bit target flags and, where the
// flags ask for it, the target's guid. Cast(kInstant, 0) is 4 + 4 + 2 = 10 bytes, Cast(kEnemy,
// 0x2, kBoar) is 18. A text target is not covered here; its test appends the text itself.
Bytes Cast(int32_t spell, uint16_t flags, uint64_t unit = 0) {
    // The mask joins 0x8000, 0x0800 and 0x0002, each of which is followed by one 8-byte guid.
    if (flags & 0x8802) {
        return Le(CMSG_CAST_SPELL, {{uint32_t(spell), 4}, {flags, 2}, {unit, 8}});
    }
    return Le(CMSG_CAST_SPELL, {{uint32_t(spell), 4}, {flags, 2}});
}

Bytes Cancel(int32_t spell) { return Le(CMSG_CANCEL_CAST, {{uint32_t(spell), 4}}); }

class SpellCastRequests : public SpellWorld {};

// Runs every row first and compares afterwards, since the messages reach the server on their own
// time. Return values and interface lines are kept per row; the messages are sorted into rows
// later by the numbered markers sent between them.
TEST_F(SpellCastRequests, EachStepSendsOrRefusesWithItsReason) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    CGPlayer_C* hero = Hero();

    struct Case {
        const char* what;
        // Runs after the row's marker and after the recorder is emptied, so whatever it sends or
        // raises counts towards the row's expectations. That is why rows that first cast kInstant
        // here list that cast among their messages.
        std::function<void()> before;
        int32_t spell;
        uint64_t target;
        int result;
        std::vector<Bytes> sent;
        std::vector<std::string> lines;
    };
    auto none = [] {};
    // The order matters. The row that stops the auto-repeat relies on the row just before it
    // having started one, and a row's messages also include those sent by the reset of the row
    // after it.
    const std::vector<Case> cases = {
        {"an unknown spell", none, kUnknown, 0, 0, {}, {}},
        {"a spell never cast on request", none, kNever, 0, 0, {}, {}},
        {"an instant spell goes at once", none, kInstant, 0, 1, {Cast(kInstant, 0)}, {}},
        {"the modal spell again is declined without a report",
         [] { Spell_C_CastSpell(kInstant, nullptr, 0); },
         kInstant,
         0,
         0,
         {Cast(kInstant, 0)},
         {}},
        {"another request while one is modal",
         [] { Spell_C_CastSpell(kInstant, nullptr, 0); },
         kWhileDead,
         0,
         0,
         {Cast(kInstant, 0)},
         {"event 359", "error 38 SPELL_FAILED_SPELL_IN_PROGRESS"}},
        {"an auto-repeating spell starts", none, kRepeat, 0, 1, {Cast(kRepeat, 0)}, {"event 400"}},
        {"a second request stops the repeat and sends nothing else",
         none,
         kRepeat,
         0,
         1,
         {Le(CMSG_CANCEL_AUTO_REPEAT_SPELL, {})},
         {"event 401"}},
        {"a request while channelling cancels the channel first",
         [hero] { hero->m_unit[UNIT_CHANNEL_SPELL] = 77; },
         kInstant,
         0,
         1,
         {Le(CMSG_CANCEL_CHANNELLING, {{77, 4}}), Cast(kInstant, 0)},
         {}},
        {"a craft spell opens its window", none, kCraft, 0, 0, {}, {"craft 3"}},
        {"a craft spell while dead",
         [hero] { hero->m_unit[UNIT_FIELD_HEALTH] = 0; },
         kCraft,
         0,
         0,
         {},
         {"event 359", "error 38 SPELL_FAILED_CASTER_DEAD", "event 309"}},
        {"a spell while dead",
         [hero] { hero->m_unit[UNIT_FIELD_HEALTH] = 0; },
         kInstant,
         0,
         0,
         {},
         {"event 359", "error 38 SPELL_FAILED_CASTER_DEAD", "event 309"}},
        {"a spell castable while dead",
         [hero] { hero->m_unit[UNIT_FIELD_HEALTH] = 0; },
         kWhileDead,
         0,
         1,
         {Cast(kWhileDead, 0)},
         {}},
        // The reagent's name is asked of the item cache; the error waits for it.
        {"a spell without its reagent", none, kReagent, 0, 0, {}, {"event 359"}},
        {"a ranged spell without a ranged weapon",
         none,
         kRanged,
         0,
         0,
         {},
         {"event 359", "error 205 SPELL_FAILED_EQUIPPED_ITEM", "event 309"}},
        {"a finishing move without combo points, not a rogue",
         none,
         kCombo,
         0,
         0,
         {},
         {"event 359", "error 38 SPELL_FAILED_CASTER_AURASTATE", "event 309"}},
        {"a finishing move without combo points, a rogue",
         [hero] { hero->m_unit[UNIT_FIELD_BYTES_0] = 0x0401; },
         kCombo,
         0,
         0,
         {},
         {"event 359", "error 38 SPELL_FAILED_NO_COMBO_POINTS", "event 309"}},
        {"a selected enemy too close",
         [] { SpellUI::s_current->locked = kBoar; },
         kTooClose,
         0,
         0,
         {},
         {"event 359", "error 38 SPELL_FAILED_TOO_CLOSE", "event 309"}},
        {"a spell on cooldown",
         [] {
             // The cooldown begins at the present time, so it is still running when the request
             // follows at once. The reset before the next row clears it, or later rows that cast
             // kInstant would be refused too.
             Spell_C_History(SPELL_HISTORY_PLAYER)
                 .AddHistory(kInstant, 0, OsGetAsyncTimeMsPrecise(), 60000, 0, 0, 0, false, 0, 0);
         },
         kInstant,
         0,
         0,
         {},
         {"event 359", "error 42 SPELL_FAILED_NOT_READY", "event 309"}},
        // A spell made modal and then refused tells the server it is cancelled.
        {"a main-hand spell without a weapon",
         none,
         kMainHand,
         0,
         0,
         {Cancel(kMainHand)},
         {"event 359", "error 38 SPELL_FAILED_MAINHAND_EMPTY", "event 309"}},
        {"an enemy spell without a target",
         none,
         kEnemy,
         0,
         0,
         {Cancel(kEnemy)},
         {"event 359", "error 179 SPELL_FAILED_BAD_IMPLICIT_TARGETS", "event 309"}},
        {"an enemy spell at a friend",
         [] { SpellUI::s_current->locked = kWarden; },
         kEnemy,
         0,
         0,
         {Cancel(kEnemy)},
         {"event 359", "error 38 SPELL_FAILED_BAD_TARGETS", "event 309"}},
        {"an enemy spell at the selected enemy",
         [] { SpellUI::s_current->locked = kBoar; },
         kEnemy,
         0,
         1,
         {Cast(kEnemy, 0x2, kBoar)},
         {}},
        {"an enemy spell at an enemy out of reach",
         [] { SpellUI::s_current->locked = kFarBoar; },
         kEnemy,
         0,
         0,
         {},
         {"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}},
        {"a spell at any object, the selected one out of reach",
         [] { SpellUI::s_current->locked = kFarBoar; },
         kAnyObject,
         0,
         0,
         {},
         {"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}},
        {"a friendly spell at a friend given", none, kFriend, kWarden, 1, {Cast(kFriend, 0x2, kWarden)}, {}},
        {"a unit spell with a target given", none, kUnitTarget, kBoar, 1, {Cast(kUnitTarget, 0x2, kBoar)}, {}},
        {"a unit spell without one waits for a click", none, kUnitTarget, 0, 1, {}, {"sequence 16"}},
        {"any request while targeting",
         [] { Spell_C_CastSpell(kUnitTarget, nullptr, 0); },
         kInstant,
         0,
         0,
         {},
         {"sequence 16", "event 359", "error 38 SPELL_FAILED_SPELL_IN_PROGRESS"}},
        // An auto-repeating spell takes the hero out of the melee it was in
        // (the next row's reset stops the repeat).
        {"an auto-repeating spell leaves combat",
         [hero] {
             // The boar is selected before the attack starts. The expected lines then follow in
             // order: 170 as the attack begins, 400 as the repeat starts, 171 as the attack ends.
             SpellUI::s_current->locked = kBoar;
             hero->OnAttackIconPressed();
         },
         kRepeat,
         0,
         1,
         {Cast(kRepeat, 0), Le(CMSG_CANCEL_AUTO_REPEAT_SPELL, {})},
         {"event 170", "event 400", "event 171"}},
        // Last: the swing leaves the hero in combat.
        {"an on-next-swing spell lets another spell go, starting the attack",
         [] {
             // The on-next-swing spell is already under way when kInstant is requested. An
             // ordinary spell in its place would have the request refused as in progress, as an
             // earlier row shows; here both casts go out.
             SpellUI::s_current->locked = kBoar;
             Spell_C_CastSpell(kNextSwing, nullptr, 0);
         },
         kInstant,
         0,
         1,
         {Cast(kNextSwing, 0), Cast(kInstant, 0)},
         {"event 170"}},
    };

    std::vector<int> results;
    std::vector<std::vector<std::string>> lines;
    uint32_t n = 0;
    for (const Case& c : cases) {
        // The before steps write straight into the hero's fields, so each is put back here: alive,
        // not channelling, and race 1 with class 2. Without this the row that plays a rogue or a
        // dead hero would change the rows after it. A step that alters another field needs its
        // reset here as well.
        hero->m_unit[UNIT_FIELD_HEALTH] = 100;
        hero->m_unit[UNIT_CHANNEL_SPELL] = 0;
        hero->m_unit[UNIT_FIELD_BYTES_0] = 0x0201;
        hero->ClearTrackingTarget(false, false);
        ui.locked = 0;
        // The row is recognised by the words of its description. Rewording it would let the reset
        // stop the repeat first, and the request would then start a new one instead of ending it.
        if (std::string(c.what).find("second request") == std::string::npos) {
            Spell_C_CancelAutoRepeat();
        }
        // Cancelled this way, the spell sends the server no cancel message; otherwise one would
        // turn up in the group of the row before.
        Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
        Spell_C_ClearCooldowns();
        // The marker goes between the reset and the row's own steps, so messages of the reset fall
        // into the previous group. Emptying the recorder next drops the reset's lines in the same
        // way.
        Mark(n++);
        ui.Take();
        c.before();
        results.push_back(Spell_C_CastSpell(c.spell, nullptr, c.target));
        lines.push_back(ui.Take());
    }
    // A closing marker ends the last row's group. Groups waits until all the markers have arrived,
    // and with them everything sent earlier.
    Mark(n++);
    const std::vector<std::vector<Bytes>> groups = Groups(n);
    // For two rows there are markers 0, 1 and 2 and so four groups: before the first marker, one
    // for each row, and an empty one after the last. The check comes before the groups are
    // indexed.
    ASSERT_EQ(groups.size(), size_t(n) + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i], cases[i].result) << cases[i].what;
        // Group 0 holds what was sent before the first marker, so row i is found in group i + 1.
        EXPECT_EQ(groups[i + 1], cases[i].sent) << cases[i].what;
        EXPECT_EQ(lines[i], cases[i].lines) << cases[i].what;
    }
    Leave();
}

// Each row is asked with the boar given as its target: target A 16 never
// tries it, every other unit row takes it and sends at once.
TEST_F(SpellCastRequests, ImplicitTargetShapesTheNeededTargets) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    for (const ImplicitRow& row : kImplicitRows) {
        const int32_t spell = kImplicitFirst + int32_t(&row - kImplicitRows);
        // Both the modal spell and the targeting of the row before must end here, since a request
        // made while either goes on is refused as in progress.
        Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
        Spell_C_StopTargeting();
        // No target is given and none is selected, so the flags read afterwards are the mask the
        // spell still waits for. The row {0x0400, 1} leaves 0, which means nothing is left to ask
        // for.
        const int result = Spell_C_CastSpell(spell, nullptr, 0);
        EXPECT_EQ(result, 1) << "target A " << row.targetA;
        EXPECT_EQ(Spell_C_GetTargetingFlags(), row.needed) << "target A " << row.targetA;
    }
    Spell_C_StopTargeting();
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    // Index 7 is the row with target A 16; a row inserted above it would shift this number.
    const int32_t never = kImplicitFirst + 7;
    ASSERT_EQ(Spell_C_CastSpell(never, nullptr, kBoar), 1);
    // The request succeeds, yet the unit flag is still wanted: the boar was not taken. A spell
    // with the same mask and no target A, kUnitTarget, sends at once when given the boar.
    EXPECT_EQ(Spell_C_GetTargetingFlags(), 0x0002u);
    Spell_C_StopTargeting();
    Leave();
}

TEST_F(SpellCastRequests, TargetingTakesClicksAndTextThenSends) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;

    // A unit spell waits; a click on a friend is taken and sends.
    ASSERT_EQ(Spell_C_CastSpell(kUnitTarget, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_IsTargeting());
    EXPECT_EQ(ui.cursorMode, 1);
    EXPECT_TRUE(Spell_C_CanTargetUnits());
    EXPECT_FALSE(Spell_C_CanTargetTerrain());
    // A click on nothing is refused and leaves the targeting in place, so the click on the warden
    // below can still complete it.
    EXPECT_FALSE(Spell_C_HandleSpriteClick(nullptr));
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kWarden, true));
    EXPECT_TRUE(Spell_C_HandleSpriteClick(OBJECT_PTR(kWarden)));
    EXPECT_FALSE(Spell_C_IsTargeting());
    EXPECT_EQ(ui.cursorMode, 0);
    // Clears the sent spell before the marker without telling the server, so group 0 holds the
    // cast alone.
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Mark(0);

    // A unit beyond reach that the hero cannot walk to is refused; the
    // report ends the modal spell, and the targeting goes on.
    ASSERT_EQ(Spell_C_CastSpell(kUnitTarget, nullptr, 0), 1);
    // The second argument decides whether reach counts: the far boar at 80 yards fails a range of
    // 30 when it is true and passes when it is false.
    EXPECT_FALSE(Spell_C_HandleSpriteRay(kFarBoar, true));
    EXPECT_TRUE(Spell_C_HandleSpriteRay(kFarBoar, false));
    // Drops the line raised on entering targeting mode, so that only those of the refused click
    // are compared.
    ui.Take();
    EXPECT_FALSE(Spell_C_HandleSpriteClick(OBJECT_PTR(kFarBoar)));
    EXPECT_TRUE(Spell_C_IsTargeting());
    EXPECT_EQ(Spell_C_GetCurrentTarget(), 0u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}));
    Mark(1);

    // Leaving targeting mode reports and sends nothing.
    Spell_C_StopTargeting();
    // The refused click left targeting mode on; it has to be stopped before this request, which
    // would otherwise be refused.
    ASSERT_EQ(Spell_C_CastSpell(kUnitTarget, nullptr, 0), 1);
    ui.Take();
    Spell_C_StopTargeting();
    EXPECT_FALSE(Spell_C_IsTargeting());
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"event 309"}));
    Mark(2);

    // A text-target spell waits for its text, then goes with all 128 bytes.
    ASSERT_EQ(Spell_C_CastSpell(kText, nullptr, 0), 1);
    EXPECT_TRUE(Spell_C_WaitingForStringInput());
    // A null text is refused and the spell goes on waiting, so the next call still succeeds. Once
    // a text has been taken, a further one is refused.
    EXPECT_FALSE(Spell_C_SetStringTarget(nullptr));
    EXPECT_TRUE(Spell_C_SetStringTarget("Harbour"));
    EXPECT_FALSE(Spell_C_IsTargeting());
    EXPECT_FALSE(Spell_C_SetStringTarget("again"));
    Mark(3);

    const std::vector<std::vector<Bytes>> groups = Groups(4);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0], (std::vector<Bytes>{Cast(kUnitTarget, 0x2, kWarden)}));
    EXPECT_EQ(groups[1], (std::vector<Bytes>{Le(CMSG_CANCEL_CAST, {{uint32_t(kUnitTarget), 4}})}));
    EXPECT_EQ(groups[2], std::vector<Bytes>{});
    ASSERT_EQ(groups[3].size(), 1u);
    Bytes text = Le(CMSG_CAST_SPELL, {{uint32_t(kText), 4}, {0x2000, 2}});
    const std::string harbour = "Harbour";
    text.insert(text.end(), harbour.begin(), harbour.end());
    // At this point the message is 10 bytes of header and 7 of text, 17 in all. Adding 128 - 7
    // zero bytes brings it to 138: the text field has a fixed size, whatever the length of the
    // text.
    text.resize(text.size() + SPELL_STRING_TARGET_SIZE - harbour.size(), 0);
    EXPECT_EQ(groups[3][0], text);
    Leave();
}

// Cancelling far sight turns the view back on the client alone; any other
// aura, a far sight one of second attribute 0x4 among them, is the server's.
// Leaving combat cancels the on-next-swing spell.
TEST_F(SpellCastRequests, CancelsOfAnAuraAndOfTheNextSwing) {
    LoadSpells();
    Enter();
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    Spell_C_CancelAura(kFarSight);
    Spell_C_CancelAura(kFarSightAura);
    Spell_C_CancelAura(kInstant);
    Mark(0);
    // Leaving combat cancels an on-next-swing spell, whether it is modal or
    // waits behind another spell (which stays modal).
    ui.locked = kBoar;
    // The boar is selected because this spell starts an attack. Modal and alone, the spell is
    // cancelled by leaving combat and no modal spell remains.
    ASSERT_EQ(Spell_C_CastSpell(kNextSwing, nullptr, 0), 1);
    Spell_C_CancelCombatSpell();
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);
    ASSERT_EQ(Spell_C_CastSpell(kNextSwing, nullptr, 0), 1);
    ASSERT_EQ(Spell_C_CastSpell(kInstant, nullptr, 0), 1);
    Spell_C_CancelCombatSpell();
    EXPECT_EQ(Spell_C_GetModalSpell(), kInstant);
    // Sends no cancel for kInstant, which is why group 1 ends with the cancel of the on-next-swing
    // spell.
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);
    Mark(1);
    const std::vector<std::vector<Bytes>> groups = Groups(2);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1], (std::vector<Bytes>{Cast(kNextSwing, 0), Cancel(kNextSwing), Cast(kNextSwing, 0),
                                             Cast(kInstant, 0), Cancel(kNextSwing)}));
    // Far sight leaves no trace here. Groups keeps only the spell messages and the marker, so
    // nothing sent while entering the world shows up either.
    EXPECT_EQ(groups[0], (std::vector<Bytes>{Le(CMSG_CANCEL_AURA, {{uint32_t(kFarSightAura), 4}}),
                                             Le(CMSG_CANCEL_AURA, {{uint32_t(kInstant), 4}})}));
    Leave();
}

// The target block: every field the flags name, in order, and nothing else;
// a block cut short is refused.
TEST(SpellTargetBlock, WritesAndReadsTheFieldsItsFlagsName) {
    SpellCast cast;
    // The three flags stand for an item, a unit and a destination. The numbers are not in the
    // order of the fields above, and the source fields stay unset because no flag names them.
    cast.targetFlags = 0x1000 | 0x0800 | 0x0040;
    cast.unitTarget = 0x1122334455667788ull;
    cast.itemTarget = 6;
    cast.destination = {1.5f, -2.0f, 3.25f};
    CDataStoreCache<256> msg;
    SpellPutCastTargets(cast, msg);
    msg.Finalize();
    // Flags of 2 bytes, two guids of 8 and three floats of 4 make 30. The item takes its full 8
    // bytes although its value is only 6.
    EXPECT_EQ(msg.Size(), 2u + 8 + 8 + 12);
    SpellCast back;
    EXPECT_TRUE(SpellGetCastTargets(back, msg));
    EXPECT_EQ(back.targetFlags, cast.targetFlags);
    EXPECT_EQ(back.unitTarget, cast.unitTarget);
    EXPECT_EQ(back.itemTarget, 6u);
    EXPECT_EQ(back.destination.z, 3.25f);

    // The first two bytes are the flags 0x2000, low byte first, which promise a text of 128 bytes.
    // Only two follow, so the read must report failure rather than accept a partial text.
    const uint8_t cut[] = {0x00, 0x20, 'a', 'b'};
    CDataStore shortBlock(cut, sizeof cut);
    SpellCast text;
    EXPECT_FALSE(SpellGetCastTargets(text, shortBlock));
}

}  // namespace
