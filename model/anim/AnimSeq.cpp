// Sequence control: which sequence every animated object of an instance
// plays, whole-model and split-body changes, variations, matching, locks,
// footstep phase, blending and the clearing of restart marks.

#include <cmath>

#include "model/anim/AnimApi.h"

using namespace NVeltrax;

namespace {

// Resolves sequence ids or object ids to a sequence index and moves the status records of an
// animation instance onto it. Both set forms run in a fixed order: SetPrologue decides from the
// old use counts and finished marks whether to go on, a walk moves the matching records, and
// SetEpilogue then sets the sequence's time from the updated counts. One CSetArgs, with its six
// fields filled before the walk, carries the request unchanged through the recursion. Time,
// replays and use count live per sequence in seqInfo, so objects playing the same sequence share
// one clock. The remaining functions answer queries or adjust locks, blending and marks on the
// same records.
struct CSetArgs {
    uint8_t s;
    uint8_t from;  // the previous sequence (walks without reset)
    uint32_t blend;
    bool restart;
    bool wrapped;
    bool reset;
};

// Keeps useCount equal to the number of status records that sit on a sequence. STATUS_HAS_SEQ says
// whether seqIndex has been counted yet: without it the old index is not released, and even an
// equal index is counted afresh. If three records go from sequence 2 to sequence 5, the count of 2
// falls by three and that of 5 rises by three. The caller must have checked s against seqInfo.
void MoveToSequence(CAnim* unique, CBaseStatus& base, uint8_t s) {
    if ((base.flags & STATUS_HAS_SEQ) && base.seqIndex == s) {
        return;
    }
    if ((base.flags & STATUS_HAS_SEQ) && base.seqIndex < unique->seqInfo.Count()) {
        CSeqInfo& old = unique->seqInfo[base.seqIndex];
        // The count is held at zero, since a decrement below it would leave a nonzero value and
        // the sequence would look in use.
        if (old.useCount > 0) {
            old.useCount = old.useCount - 1;
        }
    }
    QASSERT(s < uint8_t(0xff));
    CSeqInfo& info = unique->seqInfo[s];
    info.useCount = info.useCount + 1;
    base.seqIndex = s;
    base.flags |= STATUS_HAS_SEQ;
}

// Handles records outside the object hierarchy: cameras, texture animations, geosets and layers.
// Unlike the object walk it looks at no lock and starts no blend.
void SetFlat(CAnim* unique, CBaseStatus& base, const CSetArgs& a) {
    // Without reset, a record that has left the previous sequence keeps what it plays now.
    if (!a.reset && base.seqIndex != a.from) {
        return;
    }
    // This comparison needs the old seqIndex, so it must come before MoveToSequence overwrites it.
    if (a.restart || base.seqIndex != a.s) {
        base.flags |= STATUS_RESTART;
    }
    MoveToSequence(unique, base, a.s);
}

// Recurses depth first from obj. A missing status or a lock ends the walk for the whole subtree,
// while an object that merely plays something other than a.from is passed over and its children
// are still visited.
void ISetSequenceWalk(CAnim* unique, CAnimObj* obj, const CSetArgs& a) {
    if (obj->objIndex >= unique->status.Count() || unique->status[obj->objIndex] == nullptr) {
        return;
    }
    CAnimObjStatus* status = unique->status[obj->objIndex];
    CBaseStatus& base = status->base;
    if (base.flags & STATUS_LOCKED) {
        return;
    }
    if (a.reset || base.seqIndex == a.from) {
        if (a.restart || base.seqIndex != a.s) {
            base.flags |= STATUS_RESTART;
        }
        MoveToSequence(unique, base, a.s);
        // A blend starts when the object carries a restart mark, which may also be one left from
        // an earlier change. A wrapped loop starts none, and the count test covers a blendStatus
        // smaller than the object list.
        if ((unique->flags & ANIM_BLENDING) && (base.flags & STATUS_RESTART) && !a.wrapped &&
            obj->objIndex < unique->blendStatus.Count()) {
            unique->blendStatus[obj->objIndex].remaining = int32_t(a.blend);
        }
    }
    for (uint32_t i = 0; i < obj->children.Count(); ++i) {
        ISetSequenceWalk(unique, obj->children[i], a);
    }
}

// Starts at the roots, so objects are reached through their parents and a locked parent shields
// its children. The four flat lists have no parents and are handled record by record.
void SetObjectSequencesAll(CAnim* unique, CAnimData* shared, const CSetArgs& a) {
    for (uint32_t i = 0; i < shared->roots.Count(); ++i) {
        ISetSequenceWalk(unique, shared->roots[i], a);
    }
    for (uint32_t i = 0; i < unique->cameraStatus.Count(); ++i) {
        SetFlat(unique, unique->cameraStatus[i].base, a);
    }
    for (uint32_t i = 0; i < unique->texAnimStatus.Count(); ++i) {
        SetFlat(unique, unique->texAnimStatus[i].base, a);
    }
    for (uint32_t i = 0; i < unique->geosetStatus.Count(); ++i) {
        SetFlat(unique, unique->geosetStatus[i].base, a);
    }
    for (uint32_t i = 0; i < unique->layerStatus.Count(); ++i) {
        SetFlat(unique, unique->layerStatus[i].base, a);
    }
}

/// Rounds to the nearest integer, halves away from zero.
int32_t RoundAway(float v) { return int32_t(v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

// Steps 1-3 shared by both set forms: false when the call stops there.
bool SetPrologue(CAnim* unique, CAnimData* shared, uint8_t s, uint32_t flags, bool* wrapped) {
    // The index is used on both arrays later, so it must fit the instance's seqInfo and the shared
    // sequence list alike.
    if (s >= unique->seqInfo.Count() || s >= shared->seq.Count()) {
        return false;
    }
    CSeqInfo& info = unique->seqInfo[s];
    // Runs before the decision below, so the time scale or the skip flag changes even when this
    // function returns false and no object is moved.
    if (flags & SEQ_SET_KEEP_SCALE) {
        unique->flags |= ANIM_SKIP_NEXT_ADVANCE;
    } else {
        info.timeScale = 1.0f;
    }
    *wrapped = !(shared->seq[s].flags & SEQ_NON_LOOPING) && info.useCount >= 1 && info.finished;
    // A looping sequence that is in use and marked finished is left running when it is asked for
    // again. With SEQ_SET_RESET the call goes on, but the callers then leave restart off, so the
    // clock is not set back.
    return !(*wrapped && !(flags & SEQ_SET_RESET));
}

// Steps 8-10: the new time with footstep phase, replays, finished marks.
void SetEpilogue(CAnim* unique, CAnimData* shared, uint8_t s, bool havePrev, uint8_t p, bool restart) {
    const CAnimSequence& seq = shared->seq[s];
    CSeqInfo& info = unique->seqInfo[s];
    if (restart) {
        int32_t offset = 0;
        // Footstep phase carries over when both sequences have the flag. With a previous range of
        // 1000 to 2000 at time 1250 the phase is 0.25; a new range of 3000 to 3800 gives an offset
        // of 200 and a start at 3200, so the feet stay in step.
        if (havePrev && p < shared->seq.Count() && (seq.flags & SEQ_FOOTSTEP) &&
            (shared->seq[p].flags & SEQ_FOOTSTEP)) {
            const CAnimSequence& prev = shared->seq[p];
            int32_t prevLen = prev.end - prev.start;
            // An empty or reversed previous range has no usable phase and would divide by zero or
            // go negative, so the offset stays 0.
            if (prevLen > 0) {
                float phase = float(unique->seqInfo[p].time - prev.start) / float(prevLen);
                offset = RoundAway(float(seq.end - seq.start) * phase);
            }
        }
        // Written after the phase was read, because p and s can be the same sequence. Restarting a
        // footstep sequence over itself therefore keeps its position.
        info.time = seq.start + offset;
        uint32_t replays = seq.replayMin;
        if (seq.replayMax != seq.replayMin) {
            // Signed 32-bit arithmetic that wraps as the file's machine
            // did, without overflowing here: the sums go through unsigned.
            int32_t range = int32_t(seq.replayMax - seq.replayMin);
            if (range != 0) {
                // The upper limit is excluded. With replayMin 2 and replayMax 5 the range is 3, so
                // a shifted random value of 7 leaves a remainder of 1 and gives 3 replays.
                int32_t draw = (AnimRand() >> 2) % range;
                replays = seq.replayMin + uint32_t(draw);
            }
        }
        // Keeps the low 15 bits, so the stored count lies between 0 and 32767.
        info.replaysLeft = replays & 0x7FFF;
    }
    // Runs after the walk because the use counts are settled only then. A sequence nobody plays
    // loses its finished mark, so a later start is not mistaken for a wrapped loop.
    for (uint32_t i = 0; i < unique->seqInfo.Count(); ++i) {
        if (unique->seqInfo[i].useCount == 0) {
            unique->seqInfo[i].finished = 0;
        }
    }
    if (restart) {
        info.finished = 0;
    }
    // While ANIM_RESTARTS_CLEARED is set, ISetSequenceUnchanged returns at once, and the restart
    // marks just made would stay on.
    unique->flags &= uint8_t(~(ANIM_RESTARTS_CLEARED | ANIM_EVENT_RESTARTS_CLEARED));
}

// Whole-model change. The old primary is read before it is replaced, since it serves both as the
// sequence that objects must be on to follow and as the source of the footstep phase. Objects put
// on another sequence by a split-body change stay there unless SEQ_SET_RESET is given.
void SetSequence(CAnim* unique, CAnimData* shared, uint8_t s, uint32_t flags) {
    bool wrapped = false;
    if (!SetPrologue(unique, shared, s, flags, &wrapped)) {
        return;
    }
    uint8_t p = unique->primarySeq;
    bool havePrev = (unique->flags & ANIM_HAS_PRIMARY) != 0;
    unique->primarySeq = s;
    unique->flags |= ANIM_HAS_PRIMARY;
    // The first primary sequence has nothing to blend from, so its blend time is forced to 0, as
    // it is when blending is off.
    if (!havePrev || !(unique->flags & ANIM_BLENDING)) {
        flags |= SEQ_SET_NO_BLEND;
    }
    CSetArgs a;
    a.s = s;
    a.from = p;
    a.blend = (flags & SEQ_SET_NO_BLEND) ? 0 : shared->seq[s].blendTime;
    // This governs the clock and the forced restart mark. With SEQ_SET_KEEP_TIME the time stays,
    // yet an object that really changes sequence still gets its mark in the walk.
    a.restart = !wrapped && !(flags & SEQ_SET_KEEP_TIME);
    a.wrapped = wrapped;
    a.reset = (flags & SEQ_SET_RESET) != 0;
    SetObjectSequencesAll(unique, shared, a);
    SetEpilogue(unique, shared, s, havePrev, p, a.restart);
}

// Changes one object and its descendants and leaves primarySeq and the flat lists alone. The
// previous sequence is the one this object plays, so without reset its descendants follow where
// they play that same one, and parts already split off keep theirs.
void SetSplitBodySequence(CAnim* unique, CAnimData* shared, uint8_t s, uint32_t objIndex, uint32_t flags) {
    bool wrapped = false;
    if (!SetPrologue(unique, shared, s, flags, &wrapped)) {
        return;
    }
    if (!(unique->flags & ANIM_BLENDING)) {
        flags |= SEQ_SET_NO_BLEND;
    }
    if (objIndex >= shared->obj.Count() || shared->obj[objIndex] == nullptr || objIndex >= unique->status.Count() ||
        unique->status[objIndex] == nullptr) {
        return;
    }
    // Must be read before the walk, which overwrites seqIndex. SetEpilogue needs the old value for
    // the footstep phase.
    uint8_t p = unique->status[objIndex]->base.seqIndex;
    CSetArgs a;
    a.s = s;
    a.from = p;
    a.blend = (flags & SEQ_SET_NO_BLEND) ? 0 : shared->seq[s].blendTime;
    a.restart = !wrapped && !(flags & SEQ_SET_KEEP_TIME);
    a.wrapped = wrapped;
    a.reset = (flags & SEQ_SET_RESET) != 0;
    ISetSequenceWalk(unique, shared->obj[objIndex], a);
    SetEpilogue(unique, shared, s, true, p, a.restart);
}


/// The object index of an id, or 0xFFFFFFFF when it names no object.
uint32_t ObjectIndex(const CAnimData& shared, uint32_t objectId) {
    // Two steps can fail: the id may lie past objectOrder, or the entry may point past the object
    // list or at an empty slot. Callers therefore test a single value.
    if (objectId >= shared.objectOrder.Count()) {
        return 0xFFFFFFFFu;
    }
    uint32_t index = shared.objectOrder[objectId];
    if (index >= shared.obj.Count() || shared.obj[index] == nullptr) {
        return 0xFFFFFFFFu;
    }
    return index;
}

int Fail(uint32_t code) {
    QErrSetLastError(code);
    return 0;
}

// Fatal report of the match operations, with result 0 and last error 87.
int ReportFatal(const char* text) {
    // The file and line passed are those of this helper, so the text is what tells one failed
    // condition from another.
    QErrArgFatal(__FILE__, __LINE__, text);
    return 0;
}

/// Resolve for the match operations: a missing animation is a fatal report.
bool ResolveReported(HANIM__* anim, CAnim** unique, CAnimData** shared) {
    *unique = AnimFromHandle(anim);
    if (*unique == nullptr) {
        return ReportFatal("unique");
    }
    *shared = (*unique)->Data();
    if (*shared == nullptr) {
        return ReportFatal("shared");
    }
    return true;
}

/// Starts the chosen sequence on the whole model: 1, or 0 with last error 1
/// when no sequence was chosen (255).
int StartChosen(CAnim* unique, CAnimData* shared, uint8_t s, uint32_t flags) {
    if (s == 255) {
        return Fail(1);
    }
    // SetSequence reports nothing back, so the result 1 means that a sequence was chosen.
    // SetPrologue may still have left the model as it was, for instance because the loop is
    // already running.
    SetSequence(unique, shared, s, flags);
    return 1;
}

/// Starts the chosen sequence on one object and its children: 1, or 0 with
/// last error 1 when no sequence was chosen and 2 when the id names no object.
int StartChosenOnObject(CAnim* unique, CAnimData* shared, uint8_t s, uint32_t objectId, uint32_t flags) {
    // The sequence is tested before the object, so when both are bad the last error is 1.
    if (s == 255) {
        return Fail(1);
    }
    uint32_t index = ObjectIndex(*shared, objectId);
    if (index == 0xFFFFFFFFu) {
        return Fail(2);
    }
    SetSplitBodySequence(unique, shared, s, index, flags);
    return 1;
}

}  // namespace

// A missing ordering counts as zero entries. Id 0 then falls back to sequence 0, which lets a
// model without an ordering play its first sequence, while other ids fail with last error 1. An id
// the ordering covers gets no fallback: a primary of 255 fails even for id 0.
int AnimSetSequence(HANIM__* anim, uint32_t seqId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    const CSeqOrdering* order = AnimOrdering(*unique, *shared);
    uint32_t count = order != nullptr ? order->variations.Count() : 0;
    uint8_t seqIndex;
    if (seqId < count) {
        seqIndex = order->variations[seqId].primary;
    } else if (seqId == 0) {
        seqIndex = 0;
    } else {
        // An id the ordering does not know: no sequence for it.
        return Fail(1);
    }
    if (seqIndex == 255) {
        return Fail(1);
    }
    // Index 0 passes even with an empty sequence list. SetPrologue then stops the change, and the
    // call still returns 1.
    if (!(seqIndex == 0 || seqIndex < shared->seq.Count())) {
        return Fail(1);
    }
    SetSequence(unique, shared, seqIndex, flags);
    return 1;
}

// Plays the primary sequence of the id on one object and what hangs below it. The lookup goes
// through AnimPrimaryForId, and its 255 becomes last error 1 in StartChosenOnObject.
int AnimSetSequence(HANIM__* anim, uint32_t seqId, uint32_t objectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = AnimPrimaryForId(*unique, *shared, seqId);
    return StartChosenOnObject(unique, shared, s, objectId, flags);
}

namespace {

/// Variation 0 is the primary, n the n-th of the list; 255 when beyond it.
uint8_t Variation(const CAnim& unique, const CAnimData& shared, uint32_t seqId, uint32_t variation) {
    const CSeqOrdering* order = AnimOrdering(unique, shared);
    if (order == nullptr || seqId >= order->variations.Count()) {
        return 255;
    }
    const CVariations& v = order->variations[seqId];
    // An id without a primary has no variations either, whatever its list holds.
    if (v.primary == 255) {
        return 255;
    }
    if (variation == 0) {
        return v.primary;
    }
    // The list is counted from 1 here. With three entries, variation 3 reads element 2 and
    // variation 4 gives 255.
    if (variation > v.variations.Count()) {
        return 255;
    }
    return v.variations[variation - 1];
}

// Leaves the draw to PickRandomSequence, which gets the shared sequences along with the id's
// variations. Unknown ids give 255, the same answer Variation uses, so both feed the StartChosen
// helpers.
uint8_t RandomVariation(const CAnim& unique, const CAnimData& shared, uint32_t seqId) {
    const CSeqOrdering* order = AnimOrdering(unique, shared);
    if (order == nullptr || seqId >= order->variations.Count()) {
        return 255;
    }
    return PickRandomSequence(order->variations[seqId], shared.seq);
}

}  // namespace

// A variation past the list is not replaced by the primary: it fails with last error 1 and the
// model keeps playing what it had.
int AnimSetSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t variation, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = Variation(*unique, *shared, seqId, variation);
    return StartChosen(unique, shared, s, flags);
}

// The split-body form: a bad variation gives last error 1, a bad object id gives 2, and the
// primary sequence is not changed.
int AnimSetSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t variation, uint32_t objectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = Variation(*unique, *shared, seqId, variation);
    return StartChosenOnObject(unique, shared, s, objectId, flags);
}

// Makes one draw per call and starts the result as the new primary. If the draw hits a looping
// sequence that is in use and marked finished, it runs on unless SEQ_SET_RESET is given.
int AnimSetRandomSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = RandomVariation(*unique, *shared, seqId);
    return StartChosen(unique, shared, s, flags);
}

// The draw comes before the object lookup, so it is made even when objectId then fails with last
// error 2.
int AnimSetRandomSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t objectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = RandomVariation(*unique, *shared, seqId);
    return StartChosenOnObject(unique, shared, s, objectId, flags);
}

// Makes the sequence of one object the primary of the whole model. An id past the ordering is a
// fatal report, while an id in range that maps to no object, or to one without status, gives last
// error 2.
int AnimMatchSequence(HANIM__* anim, uint32_t sameAsObjectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!ResolveReported(anim, &unique, &shared)) {
        return 0;
    }
    if (sameAsObjectId >= shared->objectOrder.Count()) {
        return ReportFatal("sameAsObjectId < shared->objectOrder.Count()");
    }
    uint32_t index = ObjectIndex(*shared, sameAsObjectId);
    if (index == 0xFFFFFFFFu || index >= unique->status.Count() || !unique->status[index]) {
        return Fail(2);
    }
    SetSequence(unique, shared, unique->status[index]->base.seqIndex, flags);
    return 1;
}

// Both ids are range checked with fatal reports before either is resolved, objectId first. The
// source needs a status because its seqIndex is read here; the target's status is tested inside
// SetSplitBodySequence.
int AnimMatchSequence(HANIM__* anim, uint32_t objectId, uint32_t sameAsObjectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!ResolveReported(anim, &unique, &shared)) {
        return 0;
    }
    if (objectId >= shared->objectOrder.Count()) {
        return ReportFatal("objectId < shared->objectOrder.Count()");
    }
    if (sameAsObjectId >= shared->objectOrder.Count()) {
        return ReportFatal("sameAsObjectId < shared->objectOrder.Count()");
    }
    uint32_t index = ObjectIndex(*shared, objectId);
    uint32_t same = ObjectIndex(*shared, sameAsObjectId);
    if (index == 0xFFFFFFFFu || same == 0xFFFFFFFFu || same >= unique->status.Count() || !unique->status[same]) {
        return Fail(2);
    }
    SetSplitBodySequence(unique, shared, unique->status[same]->base.seqIndex, index, flags);
    return 1;
}

// Brings a split-off part back to what the model plays. Since the clock belongs to the sequence, a
// restart here also sets back the time of the objects already playing it; SEQ_SET_KEEP_TIME lets
// the part join at the current time.
int AnimMatchPrimarySequence(HANIM__* anim, uint32_t objectId, uint32_t flags) {
    CAnim* unique;
    CAnimData* shared;
    if (!ResolveReported(anim, &unique, &shared)) {
        return 0;
    }
    if (objectId >= shared->objectOrder.Count()) {
        return ReportFatal("objectId < shared->objectOrder.Count()");
    }
    uint32_t index = ObjectIndex(*shared, objectId);
    if (index == 0xFFFFFFFFu) {
        return Fail(2);
    }
    SetSplitBodySequence(unique, shared, unique->primarySeq, index, flags);
    return 1;
}

// The lock does not stop the object's current sequence. It makes ISetSequenceWalk turn back at
// this object, so its descendants are also out of reach for changes that come from above.
int AnimLockObjectSequence(HANIM__* anim, uint32_t objectId, int lock) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint32_t index = ObjectIndex(*shared, objectId);
    if (index == 0xFFFFFFFFu || index >= unique->status.Count() || !unique->status[index]) {
        return 0;
    }
    CBaseStatus& base = unique->status[index]->base;
    if (lock) {
        base.flags |= STATUS_LOCKED;
    } else {
        base.flags &= uint8_t(~STATUS_LOCKED);
    }
    return 1;
}

// The flag goes into the CAnimData sequence, not into the instance, and marks the primary
// variation of the id alone. SetEpilogue carries the phase over when the previous and the new
// sequence both have it.
int AnimMarkFootstepSequence(HANIM__* anim, uint32_t seqId) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = AnimPrimaryForId(*unique, *shared, seqId);
    if (s == 255 || s >= shared->seq.Count()) {
        return 0;
    }
    shared->seq[s].flags |= SEQ_FOOTSTEP;
    return 1;
}

void AnimEnableBlending(HANIM__* anim, int enable) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    if (enable) {
        unique->flags |= ANIM_BLENDING;
        // blendStatus is indexed by object index like status, so it takes the same size. The size
        // is fixed at this call, and objects added to status later would get no blend.
        unique->blendStatus.SetCount(unique->status.Count());
    } else {
        unique->flags &= uint8_t(~ANIM_BLENDING);
        // Dropping the records also ends blends that are still running.
        unique->blendStatus.Clear();
    }
}

int AnimUsesBlending(HANIM__* anim) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    return unique != nullptr && (unique->flags & ANIM_BLENDING) ? 1 : 0;
}

// Gives an index into the sequence list, not an id. On failure *index is left untouched, so
// callers must look at the result.
int AnimGetPrimarySequence(HANIM__* anim, uint32_t* index) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared) || shared->seq.Count() == 0) {
        return 0;
    }
    *index = unique->primarySeq;
    return 1;
}

// Separate bounds matter when there is more than one sequence and the shared data is flagged for
// movement or geoset alpha.
bool AnimNeedsSequenceBounds(HANIM__* anim) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return false;
    }
    return shared->seq.Count() > 1 && (shared->flags & (FLAG_MOVES | FLAG_GEOSET_ALPHA));
}

bool AnimIsAttachmentEnabled(HANIM__* anim, uint32_t index) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return false;
    }
    if (index >= unique->modelStatus.Count() || index >= shared->modelObjs.Count()) {
        return false;
    }
    // Written as a negated comparison so that a NaN visibility counts as hidden too.
    if (!(unique->modelStatus[index].visibility > 0.0f)) {
        return false;
    }
    uint8_t g = shared->modelObjs[index].visibleGeoset;
    // 255 means the attachment is tied to no geoset, and an index past the list is treated the
    // same way. Its own visibility then decides alone.
    if (g == 255 || g >= unique->geosetStatus.Count()) {
        return true;
    }
    return (unique->geosetStatus[g].base.flags & STATUS_VISIBLE) != 0;
}

// Handlers are dropped in both modes. The full reset also renews the sequence records and marks
// the status records for restart, but keeps primarySeq and ANIM_HAS_PRIMARY.
void AnimResetAnimationStatus(HANIM__* anim, int callbacksOnly) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    unique->seqFinishedHandler = nullptr;
    unique->seqFinishedParam = nullptr;
    unique->eventCallback = nullptr;
    unique->eventParam = nullptr;
    if (callbacksOnly) {
        for (uint32_t i = 0; i < unique->seqInfo.Count(); ++i) {
            unique->seqInfo[i].finishedHandler = nullptr;
            unique->seqInfo[i].finishedParam = nullptr;
        }
        return;
    }
    for (uint32_t i = 0; i < unique->seqInfo.Count(); ++i) {
        // The fresh records must go together with the flag assignments below. Those remove
        // STATUS_HAS_SEQ, so MoveToSequence does not later take away a use that the new counts
        // never held.
        unique->seqInfo[i] = CSeqInfo();
    }
    unique->lastTime = IAnimGetCurrTimeMs();
    for (uint32_t i = 0; i < unique->status.Count(); ++i) {
        if (unique->status[i] != nullptr) {
            // A plain assignment, not an added bit: locks and visibility marks go as well.
            unique->status[i]->base.flags = STATUS_RESTART;
        }
    }
    for (uint32_t i = 0; i < unique->blendStatus.Count(); ++i) {
        unique->blendStatus[i].remaining = 0;
    }
    for (uint32_t i = 0; i < unique->cameraStatus.Count(); ++i) {
        unique->cameraStatus[i].base.flags = STATUS_RESTART;
    }
    for (uint32_t i = 0; i < unique->texAnimStatus.Count(); ++i) {
        unique->texAnimStatus[i].base.flags = STATUS_RESTART;
    }
    for (uint32_t i = 0; i < unique->geosetStatus.Count(); ++i) {
        unique->geosetStatus[i].base.flags = STATUS_RESTART;
    }
    for (uint32_t i = 0; i < unique->layerStatus.Count(); ++i) {
        unique->layerStatus[i].base.flags = STATUS_RESTART;
    }
}

// Takes off restart marks once they have been served. Until a flag that records this is removed
// again, further calls return at the first test and skip the loops.
void ISetSequenceUnchanged(CAnim* unique, CAnimData* shared) {
    if (unique->flags & (ANIM_RESTARTS_CLEARED | ANIM_RESTARTS_PARTLY_CLEARED)) {
        return;
    }
    bool partial = false;
    uint32_t n = shared->obj.Count() < unique->status.Count() ? shared->obj.Count() : unique->status.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const CAnimObj* o = shared->obj[i];
        CAnimObjStatus* s = unique->status[i];
        // Event objects keep their marks here; their clearing has a flag of its own, which
        // SetEpilogue resets.
        if (o == nullptr || s == nullptr || o->type == OBJ_TYPE_EVENT) {
            continue;
        }
        // A bone that is not visible keeps its mark, so its restart is still pending when it is
        // shown. The type test must come first, because it makes the cast valid.
        if (o->type == OBJ_TYPE_BONE && !AnimBoneIsVisible(*static_cast<const CAnimBoneObj*>(o), *unique)) {
            partial = true;
            continue;
        }
        s->base.flags &= uint8_t(~STATUS_RESTART);
    }
    for (uint32_t i = 0; i < unique->cameraStatus.Count(); ++i) {
        unique->cameraStatus[i].base.flags &= uint8_t(~STATUS_RESTART);
    }
    for (uint32_t i = 0; i < unique->texAnimStatus.Count(); ++i) {
        unique->texAnimStatus[i].base.flags &= uint8_t(~STATUS_RESTART);
    }
    for (uint32_t i = 0; i < unique->geosetStatus.Count(); ++i) {
        unique->geosetStatus[i].base.flags &= uint8_t(~STATUS_RESTART);
    }
    unique->flags |= partial ? ANIM_RESTARTS_PARTLY_CLEARED : ANIM_RESTARTS_CLEARED;
}

bool AnimHasSequenceId(HANIM__* anim, uint32_t seqId) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return false;
    }
    return AnimPrimaryForId(*unique, *shared, seqId) != 255;
}

bool AnimHasObjectId(HANIM__* anim, uint32_t objectId) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return false;
    }
    if (objectId >= shared->objectOrder.Count()) {
        return false;
    }
    return ObjectIndex(*shared, objectId) != 0xFFFFFFFFu;
}

// positions is indexed by object index, not by id, so the id goes through objectOrder first. On
// failure *out is not written, and last error is set here just for a position list that is too
// short.
int AnimGetObjectPosition(HANIM__* anim, uint32_t objectId, const TQFixedArray<C3Vector>& positions, C3Vector* out) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    // Ids come from callers that take them from data: one past the ordering
    // maps no object.
    if (objectId >= shared->objectOrder.Count()) {
        return 0;
    }
    uint32_t index = shared->objectOrder[objectId];
    if (index == 0xFFFFFFFFu) {
        return 0;
    }
    // A file with fewer positions than objects is refused here, not fatal.
    if (index >= positions.Count()) {
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    *out = positions[index];
    return 1;
}

uint32_t AnimGetAttachmentObjId(HANIM__* anim, uint32_t index) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0xFFFFFFFFu;
    }
    QASSERT(index < shared->modelObjs.Count());
    // The range is tested again after the assertion, so a bad index gives 0xFFFFFFFF where
    // assertions do not stop the program.
    return index < shared->modelObjs.Count() ? shared->modelObjs[index].objIndex : 0xFFFFFFFFu;
}

// The result is zeroed before anything can fail, so *duration is defined even when 0 is returned.
// A sequence from 1000 to 1800 gives 800.
int AnimGetSequenceDuration(HANIM__* anim, uint32_t seqId, uint32_t* duration) {
    *duration = 0;
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = AnimPrimaryForId(*unique, *shared, seqId);
    if (s == 255 || s >= shared->seq.Count()) {
        return 0;
    }
    *duration = uint32_t(shared->seq[s].end - shared->seq[s].start);
    return 1;
}

int AnimGetSequenceMoveSpeed(HANIM__* anim, uint32_t seqId, float* moveSpeed) {
    *moveSpeed = 0.0f;
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    uint8_t s = AnimPrimaryForId(*unique, *shared, seqId);
    if (s == 255 || s >= shared->seq.Count()) {
        return 0;
    }
    *moveSpeed = shared->seq[s].moveSpeed;
    return 1;
}

// An unknown id also gives false, so false alone does not prove that the sequence loops.
bool AnimIsSequenceNonLooping(HANIM__* anim, uint32_t seqId) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return false;
    }
    uint8_t s = AnimPrimaryForId(*unique, *shared, seqId);
    return s != 255 && s < shared->seq.Count() && (shared->seq[s].flags & SEQ_NON_LOOPING);
}

// Goes the opposite way to AnimSetSequence, from index to id. It needs an ordering that covers the
// primary index, and an entry of 255 means that the index has no id; *seqId is then left as it
// was.
int AnimGetPrimarySequenceId(HANIM__* anim, uint32_t* seqId) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    const CSeqOrdering* order = AnimOrdering(*unique, *shared);
    if (order == nullptr || unique->primarySeq >= order->indexToId.Count() ||
        order->indexToId[unique->primarySeq] == 255) {
        return 0;
    }
    *seqId = order->indexToId[unique->primarySeq];
    return 1;
}

float AnimGetPrimarySequenceCompletion(HANIM__* anim) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared) || shared->seq.Count() == 0 || unique->primarySeq >= shared->seq.Count()) {
        return 0.0f;
    }
    const CAnimSequence& seq = shared->seq[unique->primarySeq];
    int32_t len = seq.end - seq.start;
    // A sequence of no length would divide by zero and is reported as 0.
    if (len == 0) {
        return 0.0f;
    }
    // At time 1250 in a range of 1000 to 2000 this gives 0.25. The clamp keeps the answer between
    // 0 and 1 when the time lies outside the range.
    float c = float(unique->seqInfo[unique->primarySeq].time - seq.start) / float(len);
    return CMath::clamp_(c, 0.0f, 1.0f);
}
