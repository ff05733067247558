// Sequence orderings, variations and their random choice through the rand
// seam, sequence control (footstep phase, split bodies, locks, replays) and
// the time advance with its finished reports.

#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "model/anim/MatrixStack.h"

using namespace NVeltrax;
using animtest::Seq;

namespace {

int g_randValue = 0;
int FixedRand() { return g_randValue; }

uint32_t g_now = 0xFFFFFF00u;  // just below the wrap
uint32_t Now() { return g_now; }

std::vector<uint32_t> g_finished;
int OnFinished(uint32_t id, void*) {
    g_finished.push_back(id);
    return 1;
}

}  // namespace

TEST(AnimSequences, NamedOrderingGroupsVariationsAndSharesFrequencies) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 100, 0, "Walk"), Seq(200, 300, 0, "Stand Variation 1"),
                                           Seq(400, 500, 0, "Stand"), Seq(600, 700, 0, "Stand Variation 2")},
                                          {-1});
    rig.data->seq[1].frequency = 0x20000000;
    static const char* const names[] = {"stand", "Walk", "Fly"};
    AnimSetSequenceOrdering(rig.handle, names, 3);
    const CSeqOrdering* order = AnimOrdering(*rig.unique, *rig.data);
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->variations.Count(), 3u);
    const CVariations& stand = order->variations[0];
    EXPECT_EQ(stand.primary, 2);  // the shorter name displaces the earlier one
    ASSERT_EQ(stand.variations.Count(), 2u);
    EXPECT_EQ(stand.variations[0], 1);
    EXPECT_EQ(stand.variations[1], 3);
    EXPECT_EQ(order->variations[1].primary, 0);
    EXPECT_EQ(order->variations[2].primary, 255);
    EXPECT_FALSE(AnimHasSequenceId(rig.handle, 2));
    EXPECT_EQ(order->indexToId[3], 0);
    // Sum 0x20000000 with one zero: the primary and the zero share the rest.
    uint32_t share = (0x7FFFFFFFu - 0x20000000u) / 2;
    EXPECT_EQ(uint32_t(rig.data->seq[2].frequency), share);
    EXPECT_EQ(uint32_t(rig.data->seq[3].frequency), share);
    // The same list again reuses the ordering; another id without a sequence fails.
    uint32_t count = rig.data->seqOrder.Count();
    AnimSetSequenceOrdering(rig.handle, names, 3);
    EXPECT_EQ(rig.data->seqOrder.Count(), count);
    EXPECT_EQ(AnimSetSequence(rig.handle, 2, 0), 0);
    EXPECT_EQ(QErrGetLastError(), 1u);
    // Again, the primary takes what the variations leave.
    int pf = rig.data->seq[2].frequency;
    EXPECT_EQ(uint32_t(pf), 0x7FFFFFFFu - 0x20000000u - share);
    // The random choice walks the shares with the seam's value.
    AnimSetRandomFunction(FixedRand);
    struct {
        int r;
        uint8_t seq;
    } picks[] = {{0, 2}, {pf - 1, 2}, {pf, 1}, {pf + 0x20000000, 3}};
    for (const auto& p : picks) {
        g_randValue = p.r;
        EXPECT_EQ(PickRandomSequence(stand, rig.data->seq), p.seq) << p.r;
    }
    AnimSetRandomFunction(nullptr);
    rig.Close();
}

// Of two names of one length the earlier sequence stays primary; a draw past
// every share takes the last variation; an empty list keeps the ordering;
// object and camera names translate to indices, unmatched ones to none.
TEST(AnimSequences, EqualNamesEmptyListsObjectAndCameraNames) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 100, 0, "Spell A"), Seq(200, 300, 0, "Spell B")}, {-1, -1},
                                          [](CAnimData& d) {
                                              QStrCopy(d.bones[0].name, "Head", sizeof d.bones[0].name);
                                              QStrCopy(d.bones[1].name, "Hand", sizeof d.bones[1].name);
                                              d.cameras.SetCount(2);
                                              QStrCopy(d.cameras[0].name, "Portrait", sizeof d.cameras[0].name);
                                              QStrCopy(d.cameras[1].name, "Paperdoll", sizeof d.cameras[1].name);
                                          });
    static const char* const names[] = {"spell"};
    AnimSetSequenceOrdering(rig.handle, names, 1);
    const CSeqOrdering* order = AnimOrdering(*rig.unique, *rig.data);
    ASSERT_NE(order, nullptr);
    const CVariations& spell = order->variations[0];
    EXPECT_EQ(spell.primary, 0);
    ASSERT_EQ(spell.variations.Count(), 1u);
    EXPECT_EQ(spell.variations[0], 1);
    // The two shares of 0x3FFFFFFF leave the largest draw to the variation.
    AnimSetRandomFunction(FixedRand);
    g_randValue = 0x7FFFFFFF;
    EXPECT_EQ(PickRandomSequence(spell, rig.data->seq), 1);
    AnimSetRandomFunction(nullptr);
    uint8_t orderIndex = rig.unique->orderIndex;
    static const char* const other[] = {"Spell B"};
    AnimSetSequenceOrdering(rig.handle, other, 0);
    EXPECT_EQ(rig.unique->orderIndex, orderIndex);
    static const char* const bones[] = {"hand", "Tail", "head"};
    AnimSetObjectOrdering(rig.handle, bones, 3);
    ASSERT_EQ(rig.data->objectOrder.Count(), 3u);
    EXPECT_EQ(rig.data->objectOrder[0], 1u);
    EXPECT_EQ(rig.data->objectOrder[1], 0xFFFFFFFFu);
    EXPECT_EQ(rig.data->objectOrder[2], 0u);
    static const char* const cameras[] = {"paperdoll", "Portrait", "Far"};
    TQFixedArray<uint32_t> cameraOrder;
    AnimSetCameraOrdering(rig.handle, cameras, 3, cameraOrder);
    ASSERT_EQ(cameraOrder.Count(), 3u);
    EXPECT_EQ(cameraOrder[0], 1u);
    EXPECT_EQ(cameraOrder[1], 0u);
    EXPECT_EQ(cameraOrder[2], 0xFFFFFFFFu);
    rig.Close();
}

TEST(AnimSequences, FootstepPhaseSplitBodiesLocksAndReplays) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, SEQ_FOOTSTEP, "Walk"), Seq(2000, 2500, SEQ_FOOTSTEP, "Run"),
                                           Seq(3000, 3100, SEQ_NON_LOOPING, "Wave")},
                                          {-1, 0, 1});
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    // An eighth of Walk is 62.5 ms of Run: the half rounds away from zero.
    rig.unique->seqInfo[0].time = 125;
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    EXPECT_EQ(rig.unique->seqInfo[1].time, 2063);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    rig.unique->seqInfo[0].time = 400;  // 40 % of Walk
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    EXPECT_EQ(rig.unique->seqInfo[1].time, 2200);  // 40 % of Run
    EXPECT_EQ(rig.unique->seqInfo[1].useCount, 3u);
    // The upper body waves; a later whole-model change leaves it alone.
    ASSERT_EQ(AnimSetSequence(rig.handle, 2, 1, 0), 1);
    EXPECT_EQ(rig.unique->status[1]->base.seqIndex, 2);
    EXPECT_EQ(rig.unique->status[2]->base.seqIndex, 2);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    EXPECT_EQ(rig.unique->status[0]->base.seqIndex, 0);
    EXPECT_EQ(rig.unique->status[1]->base.seqIndex, 2);
    // A locked object keeps its sequence even through a reset.
    ASSERT_EQ(AnimLockObjectSequence(rig.handle, 1, 1), 1);
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, SEQ_SET_RESET), 1);
    EXPECT_EQ(rig.unique->status[1]->base.seqIndex, 2);
    EXPECT_EQ(rig.unique->status[0]->base.seqIndex, 1);
    EXPECT_EQ(AnimSetSequence(rig.handle, 0, 7, 0), 0);  // no such object
    EXPECT_EQ(QErrGetLastError(), 2u);
    // Replays between 0 and 3 (3 never drawn) come from the seam.
    rig.data->seq[2].replayMax = 3;
    AnimSetRandomFunction(FixedRand);
    for (int r : {0, 4, 8, 12}) {
        g_randValue = r;
        AnimLockObjectSequence(rig.handle, 1, 0);
        AnimSetSequence(rig.handle, 2, SEQ_SET_RESET);
        EXPECT_EQ(rig.unique->seqInfo[2].replaysLeft, uint32_t((r >> 2) % 3)) << r;
    }
    // A file's extreme range wraps as 32-bit signed sums do, without
    // overflowing (the sanitizer build sees an overflow).
    rig.data->seq[2].replayMin = 0x7FFFFFF0u;
    rig.data->seq[2].replayMax = 0x7FFFFFFFu;
    g_randValue = 0x7FFFFFFF;
    AnimLockObjectSequence(rig.handle, 1, 0);
    AnimSetSequence(rig.handle, 2, SEQ_SET_RESET);
    EXPECT_EQ(rig.unique->seqInfo[2].replaysLeft, (0x7FFFFFF0u + uint32_t(0x1FFFFFFF % 15)) & 0x7FFFu);
    rig.data->seq[2].replayMin = 0x7FFFFFF0u;
    rig.data->seq[2].replayMax = 0x80000010u;  // the range itself overflows
    AnimSetSequence(rig.handle, 2, SEQ_SET_RESET);
    EXPECT_EQ(rig.unique->seqInfo[2].replaysLeft, (0x7FFFFFF0u + uint32_t(0x1FFFFFFF % 32)) & 0x7FFFu);
    AnimSetRandomFunction(nullptr);
    rig.Close();
}

TEST(AnimSequences, AdvanceWrapsHoldsAndReportsOnce) {
    AnimSetClockFunction(Now);
    AnimInitialize();
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Loop"), Seq(2000, 3000, SEQ_NON_LOOPING, "Once")}, {-1});
    AnimSetSeqFinishedHandler(rig.handle, OnFinished, nullptr);
    struct Case {
        uint32_t seq;
        int32_t start;
        float scale;
        uint32_t step;
        int32_t after;
        size_t reports;
    } cases[] = {
        {0, 900, 1.0f, 200, 100, 1},    // a loop wraps and reports
        {0, 100, -1.0f, 200, 900, 1},   // backward through the start
        {1, 2900, 1.0f, 200, 3000, 1},  // a one-shot holds its end
    };
    uint32_t stamp = 10;
    for (const Case& c : cases) {
        g_finished.clear();
        AnimSetSequence(rig.handle, c.seq, 0);
        rig.unique->seqInfo[c.seq].time = c.start;
        AnimSetTimeScale(rig.handle, c.scale);
        AnimAdvanceTime(rig.handle, ++stamp);  // reads the clock: no time yet
        g_now += c.step;                       // across the 32-bit wrap on the first case
        AnimAdvanceTime(rig.handle, ++stamp);
        EXPECT_EQ(rig.unique->seqInfo[c.seq].time, c.after) << c.start;
        EXPECT_EQ(g_finished.size(), c.reports) << c.start;
    }
    // Held at its end, the one-shot does not report again.
    g_now += 200;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(g_finished.size(), 1u);
    EXPECT_EQ(rig.unique->seqInfo[1].time, 3000);
    // A paused instance keeps its time; two instances of one stamp move alike.
    AnimPauseTime(rig.handle, 1);
    AnimSetSequence(rig.handle, 0, 0);
    int32_t before = rig.unique->seqInfo[0].time;
    g_now += 50;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(rig.unique->seqInfo[0].time, before);
    // The clock is read once a frame: every advance of the frame's stamp
    // moves on by the frame's elapsed time, however the clock moved since.
    AnimPauseTime(rig.handle, 0);
    g_now += 40;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(rig.unique->seqInfo[0].time, before + 40);
    g_now += 30;
    AnimAdvanceTime(rig.handle, stamp);
    EXPECT_EQ(rig.unique->seqInfo[0].time, before + 80) << "the same frame";
    rig.Close();
    AnimSetClockFunction(nullptr);
}

// Setting a sequence resets its time scale unless asked to keep it (then the
// next advance adds nothing); a one-shot sequence with replays starts again
// at its start and reports only after the last; completion is clamped.
TEST(AnimSequences, TimeScalesReplaysAndCompletion) {
    AnimSetClockFunction(Now);
    AnimInitialize();
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Loop"), Seq(2000, 2400, SEQ_NON_LOOPING, "Once")}, {-1});
    AnimSetSeqFinishedHandler(rig.handle, OnFinished, nullptr);
    g_finished.clear();
    uint32_t stamp = 100;
    AnimAdvanceTime(rig.handle, ++stamp);
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    AnimSetTimeScale(rig.handle, 2.0f);
    rig.unique->seqInfo[1].time = 2100;  // mid-run: setting it again restarts it
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    EXPECT_FLOAT_EQ(rig.unique->seqInfo[1].timeScale, 1.0f);
    AnimSetTimeScale(rig.handle, 2.0f);
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, SEQ_SET_KEEP_SCALE), 1);
    EXPECT_FLOAT_EQ(rig.unique->seqInfo[1].timeScale, 2.0f);
    g_now += 100;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(rig.unique->seqInfo[1].time, 2000);  // the skipped advance
    AnimSetTimeScale(rig.handle, 1.0f);
    rig.data->seq[1].replayMin = 2;
    rig.data->seq[1].replayMax = 2;
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    ASSERT_EQ(rig.unique->seqInfo[1].replaysLeft, 2u);
    // Steps of 250 ms over a 400 ms run: the end is reached on every second
    // step; two replays start again at the start, the third end reports.
    const struct {
        int32_t time;
        size_t reports;
    } steps[] = {{2250, 0}, {2000, 0}, {2250, 0}, {2000, 0}, {2250, 0}, {2400, 1}, {2400, 1}};
    for (const auto& s : steps) {
        g_now += 250;
        AnimAdvanceTime(rig.handle, ++stamp);
        EXPECT_EQ(rig.unique->seqInfo[1].time, s.time);
        EXPECT_EQ(g_finished.size(), s.reports);
    }
    rig.unique->seqInfo[1].time = 2200;
    EXPECT_FLOAT_EQ(AnimGetPrimarySequenceCompletion(rig.handle), 0.5f);
    rig.unique->seqInfo[1].time = 2900;
    EXPECT_FLOAT_EQ(AnimGetPrimarySequenceCompletion(rig.handle), 1.0f);
    rig.unique->seqInfo[1].time = 1500;
    EXPECT_FLOAT_EQ(AnimGetPrimarySequenceCompletion(rig.handle), 0.0f);
    rig.Close();
    AnimSetClockFunction(nullptr);
}

// Billboard flags alone make a bone move, so the data animates.
TEST(AnimSequences, ABillboardedBoneMovesWithoutKeys) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1}, [](CAnimData& d) { d.bones[0].flags = 0x10; });
    EXPECT_TRUE(rig.data->Moves());
    EXPECT_TRUE(rig.data->Animates());
    rig.Close();
    animtest::Rig still = animtest::MakeRig({Seq(0, 1000)}, {-1});
    EXPECT_FALSE(still.data->Moves());
    EXPECT_FALSE(still.data->Animates());
    still.Close();
}

// What a whole-model change does beside choosing the sequence: a looping
// sequence that just wrapped plays on unless reset; keep-time keeps the
// time; blending starts only after a first primary, for the new sequence's
// blend time, and not when a wrapped loop is reset; the flat statuses
// follow the primary and are marked to restart; a one-shot set again may
// finish again; the marks of the last pass are cleared.
TEST(AnimSequences, WholeModelChangesKeepTimeBlendAndMoveTheFlatStatuses) {
    animtest::Rig rig = animtest::MakeRig(
        {Seq(0, 1000, 0, "Loop"), Seq(2000, 3000, SEQ_NON_LOOPING, "Once"), Seq(4000, 5000, 0, "Other")}, {-1, 0},
        nullptr, 1);
    rig.data->seq[1].blendTime = 200;
    rig.data->seq[2].blendTime = 333;
    CAnim* u = rig.unique;
    u->cameraStatus.SetCount(1);
    u->texAnimStatus.SetCount(1);
    u->layerStatus.SetCount(1);
    AnimEnableBlending(rig.handle, 1);
    ASSERT_EQ(u->blendStatus.Count(), 2u);
    // The first change never blends.
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    EXPECT_EQ(u->blendStatus[0].remaining, 0);
    for (CBaseStatus* flat : {&u->cameraStatus[0].base, &u->texAnimStatus[0].base, &u->geosetStatus[0].base,
                              &u->layerStatus[0].base}) {
        EXPECT_EQ(flat->seqIndex, 0);
        EXPECT_TRUE(flat->flags & STATUS_HAS_SEQ);
        EXPECT_TRUE(flat->flags & STATUS_RESTART);
    }
    EXPECT_EQ(u->seqInfo[0].useCount, 6u);  // two bones, four flat statuses
    // A loop that has just wrapped plays on; reset restarts nothing either,
    // and blends nothing.
    u->seqInfo[0].time = 100;
    u->seqInfo[0].finished = 1;
    u->blendStatus[0].remaining = 0;
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    EXPECT_EQ(u->seqInfo[0].time, 100);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, SEQ_SET_RESET), 1);
    EXPECT_EQ(u->seqInfo[0].time, 100);
    EXPECT_EQ(u->blendStatus[0].remaining, 0);
    // The one-shot blends for its own time and leaves the loop unfinished.
    u->flags |= ANIM_RESTARTS_CLEARED | ANIM_EVENT_RESTARTS_CLEARED | ANIM_RESTARTS_PARTLY_CLEARED;
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    EXPECT_EQ(u->blendStatus[0].remaining, 200);
    EXPECT_EQ(u->blendStatus[1].remaining, 200);
    EXPECT_EQ(u->seqInfo[0].finished, 0u);
    EXPECT_EQ(u->seqInfo[0].useCount, 0u);
    EXPECT_EQ(u->seqInfo[1].time, 2000);
    EXPECT_EQ(u->flags & (ANIM_RESTARTS_CLEARED | ANIM_EVENT_RESTARTS_CLEARED), 0);
    EXPECT_TRUE(u->flags & ANIM_RESTARTS_PARTLY_CLEARED);
    EXPECT_EQ(u->layerStatus[0].base.seqIndex, 1);
    // Held at its end and set again, the one-shot starts over and may finish again.
    u->seqInfo[1].time = 3000;
    u->seqInfo[1].finished = 1;
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    EXPECT_EQ(u->seqInfo[1].time, 2000);
    EXPECT_EQ(u->seqInfo[1].finished, 0u);
    // Keep-time moves the objects but not the time.
    u->seqInfo[2].time = 4500;
    ASSERT_EQ(AnimSetSequence(rig.handle, 2, SEQ_SET_KEEP_TIME), 1);
    EXPECT_EQ(u->seqInfo[2].time, 4500);
    EXPECT_EQ(u->blendStatus[0].remaining, 333);
    // A flat status on another sequence than the primary stays where it is
    // unless the change resets.
    u->geosetStatus[0].base.seqIndex = 1;
    u->geosetStatus[0].base.flags = STATUS_HAS_SEQ;
    ++u->seqInfo[1].useCount;
    --u->seqInfo[2].useCount;
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    EXPECT_EQ(u->geosetStatus[0].base.seqIndex, 1);
    EXPECT_FALSE(u->geosetStatus[0].base.flags & STATUS_RESTART);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, SEQ_SET_RESET), 1);
    EXPECT_EQ(u->geosetStatus[0].base.seqIndex, 0);
    rig.Close();
}

// After a pass the restart marks go, but a bone its geoset hides keeps its
// mark (the pass is partial) and so do the texture layers; a full reset
// zeroes the sequence states, the blends and the callbacks.
TEST(AnimSequences, RestartMarksClearAfterAPassAndAResetStartsAfresh) {
    AnimSetClockFunction(Now);
    AnimInitialize();
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Loop")}, {-1, 0}, nullptr, 1);
    CAnim* u = rig.unique;
    rig.data->bones[1].visibleGeoset = 0;
    u->cameraStatus.SetCount(1);
    u->layerStatus.SetCount(1);
    AnimEnableBlending(rig.handle, 1);
    AnimSetSeqFinishedHandler(rig.handle, OnFinished, nullptr);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    u->geosetStatus[0].base.flags &= uint8_t(~STATUS_VISIBLE);
    ISetSequenceUnchanged(u, rig.data);
    EXPECT_FALSE(u->status[0]->base.flags & STATUS_RESTART);
    EXPECT_TRUE(u->status[1]->base.flags & STATUS_RESTART);
    EXPECT_FALSE(u->cameraStatus[0].base.flags & STATUS_RESTART);
    EXPECT_FALSE(u->geosetStatus[0].base.flags & STATUS_RESTART);
    EXPECT_TRUE(u->layerStatus[0].base.flags & STATUS_RESTART);
    EXPECT_EQ(u->flags & (ANIM_RESTARTS_CLEARED | ANIM_RESTARTS_PARTLY_CLEARED), ANIM_RESTARTS_PARTLY_CLEARED);
    // Shown, the bone is cleared by the next pass that may clear again.
    u->geosetStatus[0].base.flags |= STATUS_VISIBLE;
    ISetSequenceUnchanged(u, rig.data);
    EXPECT_TRUE(u->status[1]->base.flags & STATUS_RESTART);
    u->flags &= uint8_t(~ANIM_RESTARTS_PARTLY_CLEARED);
    ISetSequenceUnchanged(u, rig.data);
    EXPECT_FALSE(u->status[1]->base.flags & STATUS_RESTART);
    EXPECT_TRUE(u->flags & ANIM_RESTARTS_CLEARED);
    // A new start marks the flat statuses again.
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, SEQ_SET_RESET), 1);
    EXPECT_TRUE(u->cameraStatus[0].base.flags & STATUS_RESTART);
    EXPECT_TRUE(u->geosetStatus[0].base.flags & STATUS_RESTART);
    // A full reset.
    u->seqInfo[0].time = 700;
    u->seqInfo[0].timeScale = 3.0f;
    u->blendStatus[1].remaining = 90;
    g_now += 1234;
    AnimResetAnimationStatus(rig.handle, 0);
    EXPECT_EQ(u->seqInfo[0].time, 0);
    EXPECT_EQ(u->seqInfo[0].useCount, 0u);
    EXPECT_FLOAT_EQ(u->seqInfo[0].timeScale, 1.0f);
    EXPECT_EQ(u->blendStatus[1].remaining, 0);
    EXPECT_EQ(u->lastTime, IAnimGetCurrTimeMs());
    EXPECT_EQ(u->seqFinishedHandler, nullptr);
    EXPECT_EQ(u->status[0]->base.flags, STATUS_RESTART);
    EXPECT_EQ(u->layerStatus[0].base.flags, STATUS_RESTART);
    rig.Close();
    AnimSetClockFunction(nullptr);
}

// An attachment shows while its own visibility is above 0 and the geoset
// animation gating it is visible.
TEST(AnimSequences, AnAttachmentShowsByItsVisibilityAndItsGeoset) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1}, [](CAnimData& d) { d.modelObjs.SetCount(2); }, 1);
    rig.data->modelObjs[0].visibleGeoset = 255;
    rig.data->modelObjs[1].visibleGeoset = 0;
    rig.unique->modelStatus.SetCount(2);
    rig.unique->geosetStatus[0].base.flags = STATUS_VISIBLE;
    EXPECT_TRUE(AnimIsAttachmentEnabled(rig.handle, 0));
    EXPECT_TRUE(AnimIsAttachmentEnabled(rig.handle, 1));
    rig.unique->geosetStatus[0].base.flags = 0;
    EXPECT_TRUE(AnimIsAttachmentEnabled(rig.handle, 0));
    EXPECT_FALSE(AnimIsAttachmentEnabled(rig.handle, 1));
    rig.unique->modelStatus[0].visibility = 0.0f;
    EXPECT_FALSE(AnimIsAttachmentEnabled(rig.handle, 0));
    rig.Close();
}

namespace {

std::vector<uint32_t> g_ownFinished;
int OwnFinished(uint32_t id, void*) {
    g_ownFinished.push_back(id);
    return 1;
}
int StopAdvance(uint32_t, void*) { return 0; }

struct EventCall {
    std::string name;
    C3Vector position;
    uint32_t ms;
};
std::vector<EventCall> g_events;
void OnEvent(const char* name, const C3Vector& position, void*, uint32_t ms) {
    g_events.push_back({name, position, ms});
}

}  // namespace

// One advance: the global sequences wrap by their duration, the emitters and
// ribbons get the step in seconds, the instance notes the clock; paused, no
// sequence moves and the step is 0; a sequence nobody plays moves only while
// kept running and then never reports; a loop reports at every wrap; a
// sequence's own handler comes before the model's; a handler answering 0
// stops the advance before the later sequences.
TEST(AnimSequences, AdvanceScalesPausesKeepsRunningAndStopsOnAHandler) {
    g_now = 5000;
    AnimSetClockFunction(Now);
    AnimInitialize();
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Loop"), Seq(2000, 3000, SEQ_NON_LOOPING, "Once"),
                                           Seq(4000, 5000, SEQ_NON_LOOPING, "Once Two")},
                                          {-1, 0}, [](CAnimData& d) {
                                              d.globalSeqDuration.SetCount(1);
                                              d.globalSeqDuration[0] = 500;
                                          });
    CAnim* u = rig.unique;
    static const char* const names[] = {"Loop", "Once"};
    AnimSetSequenceOrdering(rig.handle, names, 2);
    u->emitterStatus.SetCount(1);
    u->ribbonStatus.SetCount(1);
    u->globalSeqTime[0] = 0;
    AnimSetSeqFinishedHandler(rig.handle, OnFinished, nullptr);
    g_finished.clear();
    g_ownFinished.clear();
    uint32_t stamp = 500;
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    AnimAdvanceTime(rig.handle, ++stamp);
    g_now += 700;
    ASSERT_EQ(AnimAdvanceTime(rig.handle, ++stamp), 1);
    EXPECT_EQ(u->seqInfo[0].time, 700);
    EXPECT_EQ(u->globalSeqTime[0], 200u);
    EXPECT_FLOAT_EQ(u->emitterStatus[0].step, 0.7f);
    EXPECT_FLOAT_EQ(u->ribbonStatus[0].step, 0.7f);
    EXPECT_EQ(u->lastTime, g_now);
    AnimResetGlobalSequenceTimes(rig.handle);
    EXPECT_EQ(u->globalSeqTime[0], 0u);
    // Paused.
    AnimPauseTime(rig.handle, 1);
    g_now += 100;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(u->seqInfo[0].time, 700);
    EXPECT_EQ(u->seqInfo[0].deltaTime, 0);
    EXPECT_FLOAT_EQ(u->emitterStatus[0].step, 0.0f);
    EXPECT_EQ(u->lastTime, g_now);
    AnimPauseTime(rig.handle, 0);
    // Kept running, an unplayed one-shot moves, holds its end, and reports nothing.
    u->seqInfo[1].keepRunning = 1;
    u->seqInfo[1].time = 2900;
    u->seqInfo[0].time = 100;
    g_now += 200;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(u->seqInfo[1].time, 3000);
    EXPECT_TRUE(g_finished.empty());
    u->seqInfo[1].keepRunning = 0;
    u->seqInfo[1].time = 2100;
    // The loop reports at each of two wraps.
    for (int i = 0; i < 2; ++i) {
        u->seqInfo[0].time = 900;
        g_now += 200;
        AnimAdvanceTime(rig.handle, ++stamp);
    }
    EXPECT_EQ(g_finished, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(u->seqInfo[1].time, 2100);  // nobody plays it now
    // The id's handler is the primary's and the variation's, and comes first.
    AnimSetSeqFinishedHandler(rig.handle, 1, OwnFinished, nullptr);
    EXPECT_EQ(u->seqInfo[2].finishedHandler, OwnFinished);
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    u->seqInfo[1].time = 2900;
    g_now += 200;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(g_ownFinished, (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_finished.size(), 2u);
    // Played backward with a replay left, a one-shot starts again at its end.
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    u->seqInfo[1].replaysLeft = 1;
    AnimSetTimeScale(rig.handle, -1.0f);
    u->seqInfo[1].time = 2100;
    g_now += 200;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(u->seqInfo[1].time, 3000);
    EXPECT_EQ(u->seqInfo[1].replaysLeft, 0u);
    // The upper body plays the variation; forcing the id's time reaches it
    // when the primary is not played, and the next advance adds nothing.
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    ASSERT_EQ(AnimSetSequenceFidget(rig.handle, 1, 1, 1, 0), 1);
    ASSERT_EQ(u->status[1]->base.seqIndex, 2);
    ASSERT_EQ(AnimForceSequenceTime(rig.handle, 1, 0x7FFFFFFF), 1);
    EXPECT_EQ(u->seqInfo[2].time, 5000);
    EXPECT_EQ(u->seqInfo[2].finished, 1u);
    EXPECT_EQ(g_ownFinished.size(), 1u);  // suppressed
    int32_t loopTime = u->seqInfo[0].time;
    g_now += 100;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(u->seqInfo[0].time, loopTime);
    // The object's time scale is its sequence's.
    ASSERT_EQ(AnimSetObjectTimeScale(rig.handle, 1, 2.0f), 1);
    EXPECT_FLOAT_EQ(u->seqInfo[2].timeScale, 2.0f);
    // A handler answering 0 ends the advance: the upper body's sequence waits.
    ASSERT_EQ(AnimSetSequenceFidget(rig.handle, 1, 1, 1, 0), 1);
    u->seqInfo[2].time = 4000;
    AnimSetSeqFinishedHandler(rig.handle, StopAdvance, nullptr);
    u->seqInfo[0].time = 900;
    g_now += 200;
    EXPECT_EQ(AnimAdvanceTime(rig.handle, ++stamp), 0);
    EXPECT_EQ(u->seqInfo[2].time, 4000);
    // Forcing the primary's time calls no handler either.
    AnimSetSeqFinishedHandler(rig.handle, OnFinished, nullptr);
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, SEQ_SET_RESET), 1);
    size_t before = g_ownFinished.size();
    AnimForceCurrentSequenceTime(rig.handle, 0x7FFFFFFF);
    EXPECT_EQ(u->seqInfo[1].time, 3000);
    EXPECT_EQ(g_ownFinished.size(), before);
    // And the jump is not followed by the frame's time.
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, SEQ_SET_RESET), 1);
    AnimForceCurrentSequenceTime(rig.handle, 300);
    EXPECT_EQ(u->seqInfo[0].time, 300);
    g_now += 100;
    AnimAdvanceTime(rig.handle, ++stamp);
    EXPECT_EQ(u->seqInfo[0].time, 300);
    rig.Close();
    AnimSetClockFunction(nullptr);
}

// An event reports its name, its place through the world matrix and the
// milliseconds since its key, played backward too; a paused instance
// reports nothing, even on a restart.
TEST(AnimSequences, EventsReportNamePlaceAndTimeSinceTheirKey) {
    g_now = 9000;
    AnimSetClockFunction(Now);
    AnimInitialize();
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Loop")}, {-1}, [](CAnimData& d) {
        d.events.SetCount(1);
        QStrCopy(d.events[0].name, "SndStep", sizeof d.events[0].name);
        d.events[0].eventTrack.SetNumKeys(1, 4);
        d.events[0].eventTrack.AddKey(500);
    });
    animtest::IndexTrack(rig.data->events[0].eventTrack, *rig.data);
    rig.data->flags &= uint8_t(~FLAG_STATIC);
    CAnim* u = rig.unique;
    u->eventStatus.SetCount(1);
    u->eventStatus[0].position = C3Vector(1, 2, 3);
    AnimSetEventCallback(rig.handle, OnEvent, nullptr);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    TQFixedArray<C3Vector> pivots;
    WorldMatrixPush();
    WorldMatrixLoadIdentity();
    WorldMatrixTranslate(C3Vector(10, 0, 0));
    g_events.clear();
    uint32_t stamp = 900;
    // Paused with the restart mark and the time past the key: nothing.
    u->seqInfo[0].time = 600;
    u->eventStatus[0].base.flags = STATUS_RESTART;
    AnimPauseTime(rig.handle, 1);
    AnimAdvanceTime(rig.handle, ++stamp);
    AnimProcessEvents(rig.handle, pivots);
    EXPECT_TRUE(g_events.empty());
    AnimPauseTime(rig.handle, 0);
    u->flags &= uint8_t(~ANIM_EVENT_RESTARTS_CLEARED);
    u->eventStatus[0].base.flags = 0;
    // Forward over the key.
    u->seqInfo[0].time = 450;
    AnimAdvanceTime(rig.handle, ++stamp);
    AnimProcessEvents(rig.handle, pivots);
    g_now += 70;
    AnimAdvanceTime(rig.handle, ++stamp);
    AnimProcessEvents(rig.handle, pivots);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].name, "SndStep");
    EXPECT_FLOAT_EQ(g_events[0].position.x, 11.0f);
    EXPECT_FLOAT_EQ(g_events[0].position.z, 3.0f);
    EXPECT_EQ(g_events[0].ms, 20u);
    // Backward over it: the time since the key counts around the loop.
    AnimSetTimeScale(rig.handle, -1.0f);
    g_now += 70;
    AnimAdvanceTime(rig.handle, ++stamp);
    AnimProcessEvents(rig.handle, pivots);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].ms, 950u);
    WorldMatrixPop();
    rig.Close();
    AnimSetClockFunction(nullptr);
}
