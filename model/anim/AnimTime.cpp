// The animation clock, time advance per instance with time scale, pause,
// replays and finished handlers, global sequences, and animation events.

#include <cmath>

#include "model/anim/AnimApi.h"
#include "model/anim/MatrixStack.h"

using namespace NVeltrax;

namespace {

// Keeps one clock shared by all animation instances and moves each instance's sequence and global
// sequence times forward by it. The first AnimAdvanceTime with a new frame stamp reads the clock;
// later calls with that stamp reuse the elapsed time, so instances advanced in the same frame move
// by the same amount. Time then goes through AdvanceTime to SetSequenceTime, which wraps or clamps
// it and calls finished handlers. AnimProcessEvents works on the times left by that step, so it
// belongs after the advance. The setters change flags, scales and handlers that these paths read
// later.
struct CAnimClock {
    uint32_t frameStamp = 0xFFFFFFFFu;
    uint32_t currentTime = 0;
    int32_t elapsed = 0;
};

CAnimClock s_clock;
ANIMCLOCKFUNC s_clockFunc = nullptr;
const float s_globalTimeScale = 1.0f;

// With no function set, or after it is set back to null, the system millisecond timer is used.
uint32_t ReadClock() { return s_clockFunc != nullptr ? s_clockFunc() : OsGetAsyncTimeMsPrecise(); }

/// Nearest integer, halves away from zero.
int32_t RoundAway(float v) {
    // Only NaN differs from itself; it is caught here because both range tests below are false for
    // NaN and would let it reach the cast.
    if (!(v == v)) {
        return 0;
    }
    // Rounds the magnitude and puts the sign back, so 2.5 gives 3 and -2.5 gives -3. The sum is
    // done in double because in float 0.49999997 + 0.5 already rounds up to 1.
    double r = v < 0.0f ? -std::floor(-double(v) + 0.5) : std::floor(double(v) + 0.5);
    // Limits are checked before the cast, since converting an out-of-range double to an integer is
    // undefined.
    if (r > 2147483647.0) {
        return INT32_MAX;
    }
    if (r < -2147483648.0) {
        return INT32_MIN;
    }
    return int32_t(r);
}


// Moves one instance by the shared elapsed time. Returns 0 as soon as SetSequenceTime does, which
// happens when a finished handler returns 0; later sequences and the emitter and ribbon steps are
// then left as they were.
int AdvanceTime(CAnim* unique, CAnimData* shared) {
    float dt;
    // The skip flag works once: it is cleared here and this advance counts as zero time, so a time
    // forced just before stays in place.
    if (unique->flags & ANIM_SKIP_NEXT_ADVANCE) {
        unique->flags &= uint8_t(~ANIM_SKIP_NEXT_ADVANCE);
        dt = 0.0f;
    } else {
        dt = s_globalTimeScale * float(s_clock.elapsed);
    }
    unique->lastTime = s_clock.currentTime;
    if (unique->flags & ANIM_PAUSED) {
        // Zero deltas keep readers from seeing the movement of the last unpaused advance.
        for (uint32_t i = 0; i < unique->seqInfo.Count(); ++i) {
            unique->seqInfo[i].deltaTime = 0;
        }
        dt = 0.0f;
    } else {
        uint32_t d = uint32_t(RoundAway(dt));
        // The instance and shared arrays can differ in length, so only indices present in both are
        // touched.
        uint32_t n = unique->globalSeqTime.Count() < shared->globalSeqDuration.Count()
                         ? unique->globalSeqTime.Count()
                         : shared->globalSeqDuration.Count();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t duration = shared->globalSeqDuration[i];
            // Global sequences ignore the per-sequence time scales and simply wrap: 990 + 20 with
            // a duration of 1000 gives 10. The zero test avoids a modulo by zero.
            unique->globalSeqTime[i] = duration == 0 ? 0 : (unique->globalSeqTime[i] + d) % duration;
        }
        uint32_t count = unique->seqInfo.Count() < shared->seq.Count() ? unique->seqInfo.Count() : shared->seq.Count();
        for (uint32_t s = 0; s < count; ++s) {
            CSeqInfo& info = unique->seqInfo[s];
            const CAnimSequence& seq = shared->seq[s];
            // Rounded to whole milliseconds per sequence: 16 ms at scale 0.5 moves it by 8, and a
            // negative scale moves it backwards.
            info.deltaTime = RoundAway(dt * info.timeScale);
            // info.time includes the sequence's start, while SetSequenceTime expects time relative
            // to it, hence the subtraction.
            if (!SetSequenceTime(unique, shared, s, seq, info, info.time + info.deltaTime - seq.start, 0)) {
                return 0;
            }
        }
    }
    // Emitters and ribbons take their step in seconds; it is 0 when paused or skipped.
    float seconds = dt * 0.001f;
    for (uint32_t i = 0; i < unique->emitterStatus.Count(); ++i) {
        unique->emitterStatus[i].step = seconds;
    }
    for (uint32_t i = 0; i < unique->ribbonStatus.Count(); ++i) {
        unique->ribbonStatus[i].step = seconds;
    }
    return 1;
}

// Calls the event callback if the sequence driving event e has just passed one of its keys. While
// paused or without a callback it leaves before touching the key state.
void IProcessEvent(CAnim* unique, CAnimData* shared, const InterpInfo& info, uint32_t e) {
    if (unique->eventCallback == nullptr || (unique->flags & ANIM_PAUSED)) {
        return;
    }
    const CAnimEventObj& obj = shared->events[e];
    const CKeyFrameTrackBase& track = obj.eventTrack;
    if (e >= unique->eventStatus.Count() || track.TotalKeys() == 0) {
        return;
    }
    CAnimEventObjStatus& status = unique->eventStatus[e];
    uint32_t s = status.base.seqIndex;
    if (s >= shared->seq.Count() || s >= unique->seqInfo.Count()) {
        return;
    }
    if (track.KeysInSequence(s) == 0) {
        return;
    }
    // Copied first because SetAnimTime overwrites eventKey, and JustPastKey needs both the old and
    // the new key to tell whether one was crossed.
    CKeyTrackStatus before = status.eventKey;
    track.SetAnimTime(status.base, &status.eventKey, info);
    const CSeqInfo& seqInfo = unique->seqInfo[s];
    const CAnimSequence& seq = shared->seq[s];
    if (!track.JustPastKey(seqInfo, seq, s, (status.base.flags & STATUS_RESTART) != 0, before, status.eventKey,
                           s_globalTimeScale)) {
        return;
    }
    // The transform works on a copy, so the position stored in the status stays untransformed.
    C3Vector world = status.position;
    WorldMatrixTransform(&world);
    int32_t ms = status.eventKey.timeIntoKey;
    // A negative offset is brought forward by one sequence length: -480 in a 500 ms sequence
    // becomes 20.
    if (ms < 0) {
        ms += seq.end - seq.start;
    }
    unique->eventCallback(obj.name, world, unique->eventParam, uint32_t(ms));
}

}  // namespace

// The table is built on the first call, so it doesn't depend on the order in which static objects
// of different source files are constructed.
ANIMHASHTABLE& AnimCache() {
    static ANIMHASHTABLE s_cache;
    return s_cache;
}

// Set this before AnimInitialize: the stored time comes from whichever clock was active then, and
// a later switch makes the next elapsed time a difference between two clocks.
void AnimSetClockFunction(ANIMCLOCKFUNC func) { s_clockFunc = func; }

/// Stamp 0xFFFFFFFF so that the first advance reads the clock.
void AnimInitialize() {
    s_clock.frameStamp = 0xFFFFFFFFu;
    // The first advance measures its elapsed time from this reading.
    s_clock.currentTime = ReadClock();
    s_clock.elapsed = 0;
}

/// Releases every cached animation.
void AnimDestroy() {
    ANIMHASHTABLE& cache = AnimCache();
    for (ANIMHASH* node = cache.Head(); node != nullptr; node = cache.Next(node)) {
        if (node->anim != nullptr) {
            // The node's pointer is closed as a handle and then nulled, so no node still names a
            // closed object when the table is cleared.
            HandleClose(reinterpret_cast<HOBJECT__*>(node->anim));
            node->anim = nullptr;
        }
    }
    cache.Clear();
}

uint32_t IAnimGetCurrTimeMs() { return s_clock.currentTime; }

int32_t AnimGetElapsedTime() { return s_clock.elapsed; }

float AnimGetGlobalTimeScale() { return s_globalTimeScale; }

/// Reads the clock once per frame stamp, then advances the instance.
int AnimAdvanceTime(HANIM__* anim, uint32_t frameStamp) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    if (frameStamp != s_clock.frameStamp) {
        uint32_t now = ReadClock();
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFFB to 5 gives 10.
        s_clock.elapsed = int32_t(now - s_clock.currentTime);
        s_clock.currentTime = now;
        s_clock.frameStamp = frameStamp;
    }
    return AdvanceTime(unique, shared);
}

/// Sets one sequence's time relative to its start and handles its end;
/// returns the finished handler's result, else 1.
int SetSequenceTime(CAnim* unique, CAnimData* shared, uint32_t seqIndex, const CAnimSequence& seq, CSeqInfo& info,
                    int32_t t, int suppress) {
    int32_t duration = seq.end - seq.start;
    float direction = info.timeScale * s_globalTimeScale;
    bool canReport = true;
    // A sequence nobody uses keeps its time unless keepRunning is set; then its time moves, but
    // its end is not reported and its finished flag is not touched.
    if (info.useCount == 0) {
        if (!info.keepRunning) {
            return 1;
        }
        canReport = false;
    }
    bool report = false;
    if (canReport) {
        // The end itself counts as past when running forwards, but time 0 does not when running
        // backwards.
        bool past = direction >= 0.0f ? t >= duration : t < 0;
        if (!past) {
            info.finished = 0;
        } else {
            // A looping sequence clears the flag at each pass and so reports every time round; a
            // non-looping one reports once, until its time is back in range. A suppressed call
            // also sets the flag, so a non-looping sequence forced past its end won't report on
            // the next advance.
            if (!(seq.flags & SEQ_NON_LOOPING)) {
                info.finished = 0;
            }
            report = !info.finished && !suppress;
            info.finished = 1;
        }
    }
    int32_t rel;
    if (seq.flags & SEQ_NON_LOOPING) {
        // A non-looping time is clamped and can rest exactly on the end.
        rel = t < 0 ? 0 : (t > duration ? duration : t);
    } else if (duration <= 0) {
        rel = 0;
    } else if (t >= 0) {
        // With start 1000 and end 1500, t = 510 gives 10, so info.time becomes 1010.
        rel = t % duration;
    } else {
        // Backwards, t = -20 in a 500 ms sequence gives 480. The 64-bit negation keeps the lowest
        // int32_t value from overflowing.
        rel = duration - int32_t((-int64_t(t)) % duration);
    }
    info.time = seq.start + rel;
    if (!report) {
        return 1;
    }
    // Each replay uses up one end without calling a handler: with replaysLeft at 2, the third end
    // is the one reported. A non-looping sequence must be put back at its starting side, which is
    // the end when it runs backwards; a looping one has already wrapped.
    if (info.replaysLeft != 0) {
        info.replaysLeft = info.replaysLeft - 1;
        if (seq.flags & SEQ_NON_LOOPING) {
            info.time = direction < 0.0f ? seq.end : seq.start;
        }
        return 1;
    }
    const CSeqOrdering* order = AnimOrdering(*unique, *shared);
    uint8_t sourceSeqId = 255;
    if (order != nullptr && seqIndex < order->indexToId.Count()) {
        sourceSeqId = order->indexToId[seqIndex];
    }
    if (sourceSeqId == 255) {
        // A sequence no id stands for has nobody waiting for its end.
        return 1;
    }
    // The sequence's own handler takes precedence, and the instance-wide one is called only when
    // there is none. The time is stored before either call.
    if (info.finishedHandler != nullptr) {
        return info.finishedHandler(sourceSeqId, info.finishedParam);
    }
    if (unique->seqFinishedHandler != nullptr) {
        return unique->seqFinishedHandler(sourceSeqId, unique->seqFinishedParam);
    }
    return 1;
}

// Time is relative to the sequence's start. The end is not reported, and the next advance of the
// whole instance, global sequences included, is skipped. Returns 1 even if there is no valid
// primary sequence to set.
int AnimForceCurrentSequenceTime(HANIM__* anim, int32_t time) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    unique->flags |= ANIM_SKIP_NEXT_ADVANCE;
    uint8_t s = unique->primarySeq;
    if (s < shared->seq.Count() && s < unique->seqInfo.Count()) {
        SetSequenceTime(unique, shared, s, shared->seq[s], unique->seqInfo[s], time, 1);
    }
    return 1;
}

// Like AnimForceCurrentSequenceTime, but picks the sequence by id and returns 0, leaving the skip
// flag alone, when nothing under that id is in use.
int AnimForceSequenceTime(HANIM__* anim, uint32_t seqId, int32_t time) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    const CSeqOrdering* order = AnimOrdering(*unique, *shared);
    if (order == nullptr || seqId >= order->variations.Count()) {
        return 0;
    }
    const CVariations& v = order->variations[seqId];
    if (v.primary == 255 || v.primary >= unique->seqInfo.Count()) {
        return 0;
    }
    uint8_t s = v.primary;
    // An id can stand for several variations. The primary is preferred if in use, otherwise the
    // first variation in use is taken; 255 marks none.
    if (unique->seqInfo[s].useCount == 0) {
        s = 255;
        for (uint32_t i = 0; i < v.variations.Count(); ++i) {
            uint8_t c = v.variations[i];
            if (c < unique->seqInfo.Count() && unique->seqInfo[c].useCount != 0) {
                s = c;
                break;
            }
        }
        if (s == 255) {
            return 0;
        }
    }
    unique->flags |= ANIM_SKIP_NEXT_ADVANCE;
    SetSequenceTime(unique, shared, s, shared->seq[s], unique->seqInfo[s], time, 1);
    return 1;
}

// Affects only the primary sequence; a negative scale plays it backwards, and other sequences keep
// their own scale.
void AnimSetTimeScale(HANIM__* anim, float scale) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    if (unique->primarySeq < unique->seqInfo.Count()) {
        unique->seqInfo[unique->primarySeq].timeScale = scale;
    }
}

// The scale belongs to the sequence the object is playing, so every other object on that sequence
// changes speed too.
int AnimSetObjectTimeScale(HANIM__* anim, uint32_t objectId, float scale) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return 0;
    }
    QARGCHECK(!(objectId >= shared->objectOrder.Count()), __FILE__, __LINE__, "objectId < shared->objectOrder.Count()",
              0);
    uint32_t index = shared->objectOrder[objectId];
    // 0xFFFFFFFF marks an id with no object.
    if (index == 0xFFFFFFFFu || index >= unique->status.Count() || !unique->status[index]) {
        return 0;
    }
    uint8_t s = unique->status[index]->base.seqIndex;
    if (s < unique->seqInfo.Count()) {
        unique->seqInfo[s].timeScale = scale;
    }
    return 1;
}

// Only sets or clears the flag that AdvanceTime and IProcessEvent test. The shared clock keeps
// running, so if advances go on during the pause, resuming adds only the latest frame's time.
void AnimPauseTime(HANIM__* anim, int pause) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    if (pause) {
        unique->flags |= ANIM_PAUSED;
    } else {
        unique->flags &= uint8_t(~ANIM_PAUSED);
    }
}

void AnimResetGlobalSequenceTimes(HANIM__* anim) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    for (uint32_t i = 0; i < unique->globalSeqTime.Count(); ++i) {
        unique->globalSeqTime[i] = 0;
    }
}

void AnimSetSeqFinishedHandler(HANIM__* anim, SEQFINISHEDHANDLER handler, void* param) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    if (unique == nullptr) {
        return;
    }
    unique->seqFinishedHandler = handler;
    // The parameter is dropped along with the handler, so no stale pointer is kept.
    unique->seqFinishedParam = handler != nullptr ? param : nullptr;
}

void AnimSetSeqFinishedHandler(HANIM__* anim, uint32_t seqId, SEQFINISHEDHANDLER handler, void* param) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    if (unique == nullptr || unique->Data() == nullptr) {
        return;
    }
    const CSeqOrdering* order = AnimOrdering(*unique, *unique->Data());
    if (order == nullptr || seqId >= order->variations.Count()) {
        return;
    }
    const CVariations& v = order->variations[seqId];
    if (v.primary == 255) {
        return;
    }
    // The handler goes on the primary and all variations, so whichever one plays for this id
    // reports its end.
    auto set = [&](uint8_t s) {
        if (s < unique->seqInfo.Count()) {
            unique->seqInfo[s].finishedHandler = handler;
            unique->seqInfo[s].finishedParam = handler != nullptr ? param : nullptr;
        }
    };
    set(v.primary);
    for (uint32_t i = 0; i < v.variations.Count(); ++i) {
        set(v.variations[i]);
    }
}

void AnimSetEventCallback(HANIM__* anim, ANIMEVENTCALLBACK callback, void* param) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    if (unique == nullptr) {
        return;
    }
    unique->eventCallback = callback;
    unique->eventParam = param;
}

/// Reports the events whose keys the last advance passed.
void AnimProcessEvents(HANIM__* anim, const TQFixedArray<C3Vector>& pivots) {
    (void)pivots;
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    CAnimData* shared = unique != nullptr ? unique->Data() : nullptr;
    QASSERT(shared);
    if (unique == nullptr || shared == nullptr) {
        return;
    }
    QASSERT(shared->flags & FLAG_INITIALIZED);
    QARGCHECK(!(shared->flags & FLAG_STATIC), __FILE__, __LINE__, "(animptr->flags & 0x04) == 0", );
    InterpInfo info;
    info.unique = unique;
    info.shared = shared;
    // The global override is set to 0 while events are processed and put back afterwards.
    int32_t savedOverride = g_overrideSequence;
    g_overrideSequence = 0;
    // The callback may drop the instance's last other holder: keep it alive.
    HOBJECT__* hold = HandleDuplicate(reinterpret_cast<HOBJECT__*>(anim));
    uint32_t n = shared->events.Count();
    for (uint32_t e = 0; e < n && e < unique->eventStatus.Count(); ++e) {
        IProcessEvent(unique, shared, info, e);
    }
    // Restart marks are cleared after the loop because IProcessEvent passes them to JustPastKey.
    // The instance flag spares later calls this sweep while it stays set.
    if (!(unique->flags & ANIM_EVENT_RESTARTS_CLEARED)) {
        for (uint32_t e = 0; e < unique->eventStatus.Count(); ++e) {
            unique->eventStatus[e].base.flags &= uint8_t(~STATUS_RESTART);
        }
        unique->flags |= ANIM_EVENT_RESTARTS_CLEARED;
    }
    g_overrideSequence = savedOverride;
    // Closed last, as this may release the instance and nothing may touch it afterwards.
    HandleClose(hold);
}

// Gives the stored position, without the world transform that IProcessEvent applies for the
// callback. On failure it returns 0 and leaves the output unwritten.
int AnimGetEventObjectPosition(HANIM__* anim, uint32_t objectId, C3Vector* position) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    CAnimData* shared = unique != nullptr ? unique->Data() : nullptr;
    QASSERT(shared);
    if (shared == nullptr || objectId >= shared->objectOrder.Count()) {
        return 0;
    }
    uint32_t index = shared->objectOrder[objectId];
    if (index == 0xFFFFFFFFu || index >= shared->obj.Count() || shared->obj[index] == nullptr) {
        return 0;
    }
    const CAnimObj* o = shared->obj[index];
    // splitIndex is used as an index into eventStatus only once the object is known to be an
    // event.
    if (o->type != OBJ_TYPE_EVENT || o->splitIndex >= unique->eventStatus.Count()) {
        return 0;
    }
    *position = unique->eventStatus[o->splitIndex].position;
    return 1;
}
