// The sequence, time, event and look-at functions on model handles. A model
// that is still loading records the call as a command, replayed in order
// once it has loaded; a loaded model without animation fails the call (last
// error 3); the linked forms reach the models at visible attachment points.

#include "model/anim/ModelCommandsAnim.h"

#include <cmath>

#include "gx/Gx.h"
#include "model/anim/AnimApi.h"
#include "model/anim/MatrixStack.h"
#include "model/anim/ModelAnimate.h"

using namespace NVeltrax;

namespace {

// Handle types are distinct pointer types, so a model handle has to be cast before HandleDuplicate
// and HandleClose will take it.
HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

}  // namespace

// Sorts a handle into null, loading or loaded. `*data` is cleared first, so it is non-null only
// with MODELREF_LOADED; `data` itself must point somewhere even when `model` is null.
ModelRef ModelDeref(HMODEL__* model, CModelBase** data) {
    *data = nullptr;
    QARGCHECK(model != nullptr, "ModelAnim", __LINE__, "modelptr", MODELREF_NULL);
    CModel* object = ModelFromHandle(model);
    // Any state other than CMODEL_LOADED counts as loading, and so does a loaded state whose data
    // pointer is still null.
    if (object->state != CMODEL_LOADED || object->data == nullptr) {
        return MODELREF_LOADING;
    }
    *data = object->data;
    return MODELREF_LOADED;
}

CModel* ModelObject(HMODEL__* model) { return ModelFromHandle(model); }

/// Applies `fn` to the models at the visible attachment points (every point
/// with `all`), each held by a reference of its own during the call.
void ModelForEachLink(CModelBase* data, bool all, void (*fn)(HMODEL__*, void*), void* ctx) {
    // The walk runs over a snapshot, not the live links, so `fn` may attach, detach or close
    // models without disturbing the loop.
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(data, all, &snap);
    for (uint32_t i = 0; i < snap.models.Count(); ++i) {
        // `fn` returns nothing and cannot stop the walk; a callback that has a result to report
        // keeps it in `ctx`, as ObjectScaleLink does.
        fn(snap.models[i], ctx);
    }
    ModelLinkSnapshotRelease(&snap);
}

namespace {

// Returns 0 so that a caller can set the error and fail in one expression.
int NoAnim() {
    QErrSetLastError(3);
    return 0;
}

enum NoAnimAnswer { NOANIM_ZERO, NOANIM_ERROR };

/// The shape of most sequence calls: a recorded call answers 1, a model
/// without animation 0 (with last error 3 for NOANIM_ERROR), a loaded one
/// what `fn` makes of its animation.
template <typename Fn, typename... Args>
int AnimCall(HMODEL__* model, NoAnimAnswer noAnim, Fn fn, uint32_t kind, const Args&... args) {
    CModelBase* data;
    // `args` go into the record in this order, and the replay function for `kind` reads them back
    // by position and type. Changing the order here without changing the replay would hand the
    // wrong values to the model after loading.
    if (ModelRef ref = ModelDerefRecord(model, &data, kind, args...); ref != MODELREF_LOADED) {
        // The 1 for a recorded call is given before any animation has seen the arguments, so it
        // does not promise that the later replay succeeds. A null handle ends in the 0.
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    if (data->m_anim == nullptr) {
        return noAnim == NOANIM_ERROR ? NoAnim() : 0;
    }
    // `fn` runs before AnimCall returns, which is why the callers' lambdas can capture their
    // parameters by reference.
    return fn(data->m_anim);
}

}  // namespace

int ModelSetSequence(HMODEL__* model, uint32_t seqId, uint32_t flags) {
    int done = AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimSetSequence(anim, seqId, flags); }, MODQ_SET_SEQUENCE,
        seqId, flags);
    // `done` is also 1 when the call was merely recorded, so the rebuild is requested for a
    // loading model too. The replay comes back through this function and requests it again once
    // the sequence is really set.
    if (done) {
        ModelRebuildBoundsDisplay(model);
    }
    return done;
}

// The number of arguments picks the overload: (model, 4, 0) sets sequence 4 with flags 0, while
// (model, 4, 2, 0) sets it for object 2 with flags 0. This form requests no bounds rebuild.
int ModelSetSequence(HMODEL__* model, uint32_t seqId, uint32_t objectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimSetSequence(anim, seqId, objectId, flags); },
        MODQ_SET_SEQUENCE_OBJECT, seqId, objectId, flags);
}

int ModelSetSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t variation, uint32_t flags) {
    int done = AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimSetSequenceFidget(anim, seqId, variation, flags); },
        MODQ_SET_SEQUENCE_FIDGET, seqId, variation, flags);
    // Requested whatever the call answered, whereas ModelSetSequence asks for it only after a
    // nonzero answer.
    ModelRebuildBoundsDisplay(model);
    return done;
}

int ModelSetRandomSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t flags) {
    int done = AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimSetRandomSequenceFidget(anim, seqId, flags); },
        MODQ_SET_RANDOM_SEQUENCE_FIDGET, seqId, flags);
    ModelRebuildBoundsDisplay(model);
    return done;
}

int ModelMatchPrimarySequence(HMODEL__* model, uint32_t objectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimMatchPrimarySequence(anim, objectId, flags); },
        MODQ_MATCH_PRIMARY_SEQUENCE, objectId, flags);
}

// A model without animation answers a plain 0 here; the last error is left as it was, unlike in
// the sequence setters above.
int ModelLockObjectSequence(HMODEL__* model, uint32_t objectId, int lock) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimLockObjectSequence(anim, objectId, lock); },
        MODQ_LOCK_OBJECT_SEQUENCE, objectId, lock);
}

// Has no result, so a caller cannot tell whether the setting was applied, recorded or dropped for
// want of an animation.
void ModelEnableAnimBlending(HMODEL__* model, int enable) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_ENABLE_ANIM_BLENDING, enable) != MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimEnableBlending(data->m_anim, enable);
    }
}

namespace {

// Context for ForceLink. It lives on the stack of ModelForceSequenceTime, which is enough because
// ModelForEachLink finishes before that function returns.
struct CForceArgs {
    int32_t time;
};

// Attached models get sequence id 0, not the parent's id: forcing sequence 5 to time 300 on a
// model forces id 0 to time 300 on its attachments. Passing 1 for `links` carries the call on to
// their own attachments.
void ForceLink(HMODEL__* child, void* ctx) { ModelForceSequenceTime(child, 0, static_cast<CForceArgs*>(ctx)->time, 1); }

// Passes `links` as 1, so the scale travels down the whole chain: if A carries B and B carries C,
// a scale set on A also reaches C.
void TimeScaleLink(HMODEL__* child, void* ctx) { ModelSetTimeScale(child, *static_cast<float*>(ctx), 1); }

// Passes `links` as 0, so a pause goes one level down: if A carries B and B carries C, pausing A
// with links pauses B but not C.
void PauseLink(HMODEL__* child, void* ctx) { ModelPauseTime(child, *static_cast<int*>(ctx), 0); }

struct CEventArgs {
    MODELANIMEVENT callback;
    void* param;
};

// Goes one level down only, since the child is called with `links` 0.
void EventLink(HMODEL__* child, void* ctx) {
    CEventArgs* a = static_cast<CEventArgs*>(ctx);
    ModelSetEventCallback(child, a->callback, a->param, 0);
}

// The child's result is dropped, so a child that fails to advance does not hold back its siblings
// or change the parent's answer. Deeper levels are reached because ModelAdvanceTime walks the
// child's own links.
void AdvanceLink(HMODEL__* child, void*) { ModelAdvanceTime(child); }

}  // namespace

int ModelForceSequenceTime(HMODEL__* model, uint32_t seqId, int32_t time, int links) {
    CModelBase* data;
    // The signed time is recorded as unsigned and ReplayForceTime casts it back, so negative times
    // survive: -250 is stored as 4294967046 and returns as -250.
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_FORCE_SEQUENCE_TIME, seqId, uint32_t(time), links);
        ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    // A missing animation or a refused time ends the call before the links are visited, so
    // attachments below such a model keep their times. No last error is set here.
    if (data->m_anim == nullptr || !AnimForceSequenceTime(data->m_anim, seqId, time)) {
        return 0;
    }
    if (links) {
        CForceArgs a{time};
        ModelForEachLink(data, false, ForceLink, &a);
    }
    return 1;
}

void ModelSetTimeScale(HMODEL__* model, float scale, int links) {
    CModelBase* data;
    // The scale is widened to double for the record, which loses no precision.
    if (ModelDerefRecord(model, &data, MODQ_SET_TIME_SCALE, double(scale), links) != MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimSetTimeScale(data->m_anim, scale);
    }
    // Reached even when this model has no animation, so an unanimated model still hands the scale
    // on to what it carries.
    if (links) {
        ModelForEachLink(data, false, TimeScaleLink, &scale);
    }
}

void ModelPauseTime(HMODEL__* model, int pause, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_PAUSE_TIME, pause, links) != MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimPauseTime(data->m_anim, pause);
    }
    // As with the time scale, an unanimated model still passes the pause on to its attachments.
    if (links) {
        ModelForEachLink(data, false, PauseLink, &pause);
    }
}

// `param` is a bare pointer, so only its value can be recorded. What it points to must outlive the
// wait for loading as well as the time during which the handler can be called.
void ModelSetSeqFinishedHandler(HMODEL__* model, MODELSEQFINISHED handler, void* param) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_SEQ_FINISHED_HANDLER, reinterpret_cast<void*>(handler), param) !=
        MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimSetSeqFinishedHandler(data->m_anim, handler, param);
    }
}

void ModelSetEventCallback(HMODEL__* model, MODELANIMEVENT callback, void* param, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_EVENT_CALLBACK, reinterpret_cast<void*>(callback), param, links) !=
        MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimSetEventCallback(data->m_anim, callback, param);
    }
    // `all` is true here, so models at hidden attachment points get the callback too and already
    // have it if their point becomes visible later.
    if (links) {
        CEventArgs a{callback, param};
        ModelForEachLink(data, true, EventLink, &a);
    }
}

int ModelAdvanceTime(HMODEL__* model) {
    CModelBase* data = nullptr;
    // An advance is not recorded: a model that is not ready answers 0 and this step is simply
    // missed.
    if (!IModelDerefHandle(model, &data) || data == nullptr) {
        return 0;
    }
    // The finished handlers may close the model: hold it for the call.
    HOBJECT__* hold = HandleDuplicate(H(model));
    // Starts at 1 so that a model without animation counts as advanced and its attachments still
    // get their turn.
    int result = 1;
    if (data->m_anim != nullptr) {
        result = AnimAdvanceTime(data->m_anim, ModelFrameCounter());
    }
    // A 0 from the animation skips the attachments for this call.
    if (result) {
        CModelBase* again = nullptr;
        // The old `data` pointer is only compared, not read, until the handle has been resolved
        // again to the same data. If a handler closed the model, the lookup or the comparison
        // fails and the links are left alone.
        if (IModelDerefHandle(model, &again) && again == data) {
            ModelForEachLink(data, false, AdvanceLink, nullptr);
        }
    }
    // Released last, because the walk over the links still uses the model. There is no early
    // return after the duplicate, so the two calls stay paired.
    HandleClose(hold);
    return result;
}

// Queries need their answer at once and are not recorded. False therefore covers a null or still
// loading model as well as a sequence that is absent.
bool ModelHasSequenceId(HMODEL__* model, uint32_t seqId) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return false;
    }
    return AnimHasSequenceId(data->m_anim, seqId);
}

bool ModelAnimHasObjectId(HMODEL__* model, uint32_t objectId) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return false;
    }
    return AnimHasObjectId(data->m_anim, objectId);
}

int ModelGetSequenceDuration(HMODEL__* model, uint32_t seqId, uint32_t* duration) {
    // After this check the output is cleared before the model is looked up, so a caller that
    // ignores the result reads 0 for a null, loading or unanimated model.
    QARGCHECK(duration != nullptr, "ModelAnim", __LINE__, "duration", 0);
    *duration = 0;
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    return AnimGetSequenceDuration(data->m_anim, seqId, duration);
}

int ModelGetPrimarySequenceId(HMODEL__* model, uint32_t* seqId) {
    CModelBase* data = nullptr;
    // On this early exit `seqId` is left unwritten, unlike the duration above, so the caller must
    // test the result before using it.
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    return AnimGetPrimarySequenceId(data->m_anim, seqId);
}

// 0.0f stands for null, loading and unanimated models alike; the result alone does not tell them
// apart.
float ModelGetPrimarySequenceCompletion(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0.0f;
    }
    return AnimGetPrimarySequenceCompletion(data->m_anim);
}

// A loading model is later given the point passed here, not the place the target has moved to by
// then, so a moving target needs fresh calls.
int ModelApplyObjectLookAt(HMODEL__* model, uint32_t objectId, const C3Vector& point) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimApplyObjectLookAt(anim, objectId, point); },
        MODQ_APPLY_OBJECT_LOOK_AT, objectId, point);
}

// Recorded like the apply call, so an apply followed by a remove during loading is replayed in
// that order and leaves no look-at behind.
int ModelRemoveObjectLookAt(HMODEL__* model, uint32_t objectId) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimRemoveObjectLookAt(anim, objectId); },
        MODQ_REMOVE_OBJECT_LOOK_AT, objectId);
}

namespace {

// Runs the model's events, then those of its visible attachments, depth first. The caller must
// already have loaded the model's placement as the current world matrix; on return the matrix
// stack is as it was on entry.
void IModelProcessEvents(HMODEL__* model, uint32_t depth) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    // Depths 0 to 16 are processed, 17 levels in all, and deeper ones are ignored, which also ends
    // the recursion if attachments form a loop. `shared` is filled by the same lookup and is used
    // only after it succeeds.
    if (depth > 16 || !IModelDerefHandle(model, &data, &shared) || data == nullptr) {
        return;
    }
    HOBJECT__* hold = HandleDuplicate(H(model));
    if (data->m_anim != nullptr) {
        AnimProcessEvents(data->m_anim, shared->m_pivots);
    }
    // The callbacks may have closed the model or changed its links.
    CModelBase* again = nullptr;
    if (IModelDerefHandle(model, &again) && again == data) {
        // The links are walked here and not through ModelForEachLink because each child needs its
        // own matrix and the next depth.
        CModelLinkSnapshot snap;
        ModelLinkSnapshotTake(data, false, &snap);
        for (uint32_t i = 0; i < snap.models.Count(); ++i) {
            CModelBase* child = nullptr;
            // A child that is still loading has no data and is skipped along with everything
            // attached to it.
            if (IModelDerefHandle(snap.models[i], &child) && child != nullptr) {
                WorldMatrixPush();
                // The child's transform replaces the current matrix and is not multiplied with the
                // parent's, so it must already be a full world placement. The push and pop around
                // it give the next sibling a clean start.
                WorldMatrixLoad(child->m_transform);
                IModelProcessEvents(snap.models[i], depth + 1);
                WorldMatrixPop();
            }
        }
        ModelLinkSnapshotRelease(&snap);
    }
    HandleClose(hold);
}

// Replay of the recorded commands, one per kind.
void ReplaySetSequence(HMODEL__* m, const CModelModArg* a) { ModelSetSequence(m, a[0].u, a[1].u); }
// Each replay calls the public function again, which now finds the model loaded and goes to the
// animation. The slots follow the order of the recorded arguments: here sequence, object, flags.
void ReplaySetSequenceObject(HMODEL__* m, const CModelModArg* a) { ModelSetSequence(m, a[0].u, a[1].u, a[2].u); }
void ReplaySetSequenceFidget(HMODEL__* m, const CModelModArg* a) { ModelSetSequenceFidget(m, a[0].u, a[1].u, a[2].u); }
void ReplayRandomFidget(HMODEL__* m, const CModelModArg* a) { ModelSetRandomSequenceFidget(m, a[0].u, a[1].u); }
void ReplayMatchPrimary(HMODEL__* m, const CModelModArg* a) { ModelMatchPrimarySequence(m, a[0].u, a[1].u); }
void ReplayLock(HMODEL__* m, const CModelModArg* a) { ModelLockObjectSequence(m, a[0].u, a[1].b); }
void ReplayBlending(HMODEL__* m, const CModelModArg* a) { ModelEnableAnimBlending(m, a[0].b); }
// Undoes the unsigned cast made when the time was recorded.
void ReplayForceTime(HMODEL__* m, const CModelModArg* a) { ModelForceSequenceTime(m, a[0].u, int32_t(a[1].u), a[2].b); }
void ReplayTimeScale(HMODEL__* m, const CModelModArg* a) { ModelSetTimeScale(m, a[0].f, a[1].b); }
void ReplayPause(HMODEL__* m, const CModelModArg* a) { ModelPauseTime(m, a[0].b, a[1].b); }
void ReplayFinished(HMODEL__* m, const CModelModArg* a) {
    ModelSetSeqFinishedHandler(m, reinterpret_cast<MODELSEQFINISHED>(a[0].p), a[1].p);
}
void ReplayEvent(HMODEL__* m, const CModelModArg* a) {
    ModelSetEventCallback(m, reinterpret_cast<MODELANIMEVENT>(a[0].p), a[1].p, a[2].b);
}
// A whole vector takes one argument slot, so the point is read from slot 1 alone.
void ReplayLookAt(HMODEL__* m, const CModelModArg* a) { ModelApplyObjectLookAt(m, a[0].u, a[1].Vector()); }
void ReplayRemoveLookAt(HMODEL__* m, const CModelModArg* a) { ModelRemoveObjectLookAt(m, a[0].u); }

}  // namespace

// The root's events use `placement`, not the model's stored transform; attachments use their own
// stored transforms. The caller's world matrix is restored at the end.
void ModelProcessEvents(HMODEL__* model, const C44Matrix& placement) {
    WorldMatrixPush();
    WorldMatrixLoad(placement);
    IModelProcessEvents(model, 0);
    WorldMatrixPop();
}

// Builds the placement from its parts and then works like the matrix form. Translation, rotation
// and scale do not commute, so the order of the three calls is part of the result.
void ModelProcessEvents(HMODEL__* model, const C3Vector& position, float angle, const C3Vector& axis, float scale) {
    WorldMatrixPush();
    WorldMatrixLoadIdentity();
    WorldMatrixTranslate(position);
    // A negligible angle needs no rotation, and an axis of almost no length gives no direction to
    // turn about. With axis (0, 0, 0) the model is only moved and scaled, whatever the angle.
    if (std::fabs(angle) >= CMath::kEqual && axis.SquaredMag() > CMath::kEqual) {
        WorldMatrixRotate(angle, axis);
    }
    WorldMatrixScale(scale);
    IModelProcessEvents(model, 0);
    WorldMatrixPop();
}

// Declared ahead because its definition stands at the end, after the replay functions it installs.
void ModelSequenceInstallMoreReplays();

// Has to run before recorded commands are replayed. A new command kind needs a replay function and
// an entry here or in ModelSequenceInstallMoreReplays.
void ModelSequenceInstallReplays() {
    ModelSequenceInstallMoreReplays();
    // All replay functions share one signature, so the compiler cannot notice a kind paired with
    // the wrong function.
    ModelCommandSetReplay(MODQ_SET_SEQUENCE, ReplaySetSequence);
    ModelCommandSetReplay(MODQ_SET_SEQUENCE_OBJECT, ReplaySetSequenceObject);
    ModelCommandSetReplay(MODQ_SET_SEQUENCE_FIDGET, ReplaySetSequenceFidget);
    ModelCommandSetReplay(MODQ_SET_RANDOM_SEQUENCE_FIDGET, ReplayRandomFidget);
    ModelCommandSetReplay(MODQ_MATCH_PRIMARY_SEQUENCE, ReplayMatchPrimary);
    ModelCommandSetReplay(MODQ_LOCK_OBJECT_SEQUENCE, ReplayLock);
    ModelCommandSetReplay(MODQ_ENABLE_ANIM_BLENDING, ReplayBlending);
    ModelCommandSetReplay(MODQ_FORCE_SEQUENCE_TIME, ReplayForceTime);
    ModelCommandSetReplay(MODQ_SET_TIME_SCALE, ReplayTimeScale);
    ModelCommandSetReplay(MODQ_PAUSE_TIME, ReplayPause);
    ModelCommandSetReplay(MODQ_SET_SEQ_FINISHED_HANDLER, ReplayFinished);
    ModelCommandSetReplay(MODQ_SET_EVENT_CALLBACK, ReplayEvent);
    ModelCommandSetReplay(MODQ_APPLY_OBJECT_LOOK_AT, ReplayLookAt);
    ModelCommandSetReplay(MODQ_REMOVE_OBJECT_LOOK_AT, ReplayRemoveLookAt);
}

// ---------------------------------------------------------------------------
// The rest of the sequence family, in the same pattern.

namespace {

// `ctx` points to the parent's own `time` variable, and `links` is 1, so the time reaches
// attachments at every level below.
void ForceCurrentLink(HMODEL__* child, void* ctx) {
    ModelForceCurrentSequenceTime(child, *static_cast<int32_t*>(ctx), 1);
}

// Carries the arguments down and one combined result back up; `result` starts at 1 and can only
// drop to 0.
struct CObjectScaleArgs {
    uint32_t objectId;
    float scale;
    int result;
};

void ObjectScaleLink(HMODEL__* child, void* ctx) {
    CObjectScaleArgs* a = static_cast<CObjectScaleArgs*>(ctx);
    // After the first failure the remaining attachments are not called. With three of them and the
    // second failing, the first keeps its new scale, the third is untouched and the result is 0.
    if (a->result && !ModelSetObjectTimeScale(child, a->objectId, a->scale, 1)) {
        a->result = 0;
    }
}

void RemoveCallbacksLink(HMODEL__* child, void*) { ModelRemoveAllAnimCallbacks(child, 1); }

// Goes one level down only, while RemoveCallbacksLink above continues through all levels.
void ResetGlobalLink(HMODEL__* child, void*) { ModelResetGlobalSequenceTimes(child, 0); }

void ReplayMatch(HMODEL__* m, const CModelModArg* a) { ModelMatchSequence(m, a[0].u, a[1].u); }
// The object forms have command kinds of their own because they record one more argument; the
// argument count here selects the matching overload.
void ReplayMatchObject(HMODEL__* m, const CModelModArg* a) { ModelMatchSequence(m, a[0].u, a[1].u, a[2].u); }
void ReplayRandomFidgetObject(HMODEL__* m, const CModelModArg* a) {
    ModelSetRandomSequenceFidget(m, a[0].u, a[1].u, a[2].u);
}
void ReplayFidgetObject(HMODEL__* m, const CModelModArg* a) {
    ModelSetSequenceFidget(m, a[0].u, a[1].u, a[2].u, a[3].u);
}
void ReplayForceCurrent(HMODEL__* m, const CModelModArg* a) {
    ModelForceCurrentSequenceTime(m, int32_t(a[0].u), a[1].b);
}
void ReplayObjectScale(HMODEL__* m, const CModelModArg* a) { ModelSetObjectTimeScale(m, a[0].u, a[1].f, a[2].b); }
void ReplayRemoveCallbacks(HMODEL__* m, const CModelModArg* a) { ModelRemoveAllAnimCallbacks(m, a[0].b); }
void ReplayFootstep(HMODEL__* m, const CModelModArg* a) { ModelMarkFootstepSequence(m, a[0].u); }
// The sequence id takes slot 0, which moves the handler and its parameter to slots 1 and 2;
// ReplayFinished reads them from 0 and 1.
void ReplayFinishedSeq(HMODEL__* m, const CModelModArg* a) {
    ModelSetSeqFinishedHandler(m, a[0].u, reinterpret_cast<MODELSEQFINISHED>(a[1].p), a[2].p);
}
void ReplayFaceDir(HMODEL__* m, const CModelModArg* a) { ModelApplyObjectFaceDir(m, a[0].u, a[1].Vector()); }
void ReplayRemoveFaceDir(HMODEL__* m, const CModelModArg* a) { ModelRemoveObjectFaceDir(m, a[0].u); }

}  // namespace

int ModelMatchSequence(HMODEL__* model, uint32_t sameAsObjectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimMatchSequence(anim, sameAsObjectId, flags); },
        MODQ_MATCH_SEQUENCE, sameAsObjectId, flags);
}

// `objectId` comes first, so a dropped argument still compiles with another meaning: (model, 7, 2,
// 0) matches object 7 to object 2, but (model, 7, 2) is the form above with object 7 as the source
// and flags 2.
int ModelMatchSequence(HMODEL__* model, uint32_t objectId, uint32_t sameAsObjectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimMatchSequence(anim, objectId, sameAsObjectId, flags); },
        MODQ_MATCH_SEQUENCE_OBJECT, objectId, sameAsObjectId, flags);
}

int ModelSetRandomSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t objectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR, [&](HANIM__* anim) { return AnimSetRandomSequenceFidget(anim, seqId, objectId, flags); },
        MODQ_SET_RANDOM_SEQUENCE_FIDGET_OBJECT, seqId, objectId, flags);
}

// `objectId` comes after `variation` here, whereas in the object form of ModelSetSequence it
// follows the sequence id directly.
int ModelSetSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t variation, uint32_t objectId, uint32_t flags) {
    return AnimCall(
        model, NOANIM_ERROR,
        [&](HANIM__* anim) { return AnimSetSequenceFidget(anim, seqId, variation, objectId, flags); },
        MODQ_SET_SEQUENCE_FIDGET_OBJECT, seqId, variation, objectId, flags);
}

int ModelForceCurrentSequenceTime(HMODEL__* model, int32_t time, int links) {
    CModelBase* data;
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_FORCE_CURRENT_SEQUENCE_TIME, uint32_t(time), links);
        ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    // As in ModelForceSequenceTime, a failure on this model returns before any attachment is
    // touched.
    if (data->m_anim == nullptr || !AnimForceCurrentSequenceTime(data->m_anim, time)) {
        return 0;
    }
    if (links) {
        ModelForEachLink(data, false, ForceCurrentLink, &time);
    }
    return 1;
}

int ModelSetObjectTimeScale(HMODEL__* model, uint32_t objectId, float scale, int links) {
    CModelBase* data;
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_SET_OBJECT_TIME_SCALE, objectId, double(scale), links);
        ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    // A missing animation is no failure here: the call goes on to the attachments and can still
    // answer 1. Only an animation that refuses the scale returns 0, and then before the links.
    if (data->m_anim != nullptr && !AnimSetObjectTimeScale(data->m_anim, objectId, scale)) {
        return 0;
    }
    if (links) {
        CObjectScaleArgs a{objectId, scale, 1};
        ModelForEachLink(data, false, ObjectScaleLink, &a);
        return a.result;
    }
    return 1;
}

void ModelRemoveAllAnimCallbacks(HMODEL__* model, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_REMOVE_ALL_ANIM_CALLBACKS, links) != MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimResetAnimationStatus(data->m_anim, 1);
    }
    if (links) {
        ModelForEachLink(data, false, RemoveCallbacksLink, nullptr);
    }
}

// Not recorded: a loading model answers 0 and is not reset later. A loaded model without animation
// still answers 1 and passes the reset to its direct attachments.
int ModelResetGlobalSequenceTimes(HMODEL__* model, int links) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr) {
        return 0;
    }
    if (data->m_anim != nullptr) {
        AnimResetGlobalSequenceTimes(data->m_anim);
    }
    if (links) {
        ModelForEachLink(data, false, ResetGlobalLink, nullptr);
    }
    return 1;
}

int ModelUsesBlending(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    return AnimUsesBlending(data->m_anim);
}

int ModelMarkFootstepSequence(HMODEL__* model, uint32_t seqId) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimMarkFootstepSequence(anim, seqId); },
        MODQ_MARK_FOOTSTEP_SEQUENCE, seqId);
}

// Registers the handler for one sequence id. The lifetime rule for `param` is the same as in the
// form without an id.
void ModelSetSeqFinishedHandler(HMODEL__* model, uint32_t seqId, MODELSEQFINISHED handler, void* param) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_SEQ_FINISHED_HANDLER_SEQ, seqId, reinterpret_cast<void*>(handler),
                         param) != MODELREF_LOADED) {
        return;
    }
    if (data->m_anim != nullptr) {
        AnimSetSeqFinishedHandler(data->m_anim, seqId, handler, param);
    }
}

int ModelGetSequenceMoveSpeed(HMODEL__* model, uint32_t seqId, float* moveSpeed) {
    // Past this check the speed is zeroed before the lookup, so a failed lookup leaves 0 and not
    // an old value.
    QARGCHECK(moveSpeed != nullptr, "ModelAnim", __LINE__, "moveSpeed", 0);
    *moveSpeed = 0.0f;
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    return AnimGetSequenceMoveSpeed(data->m_anim, seqId, moveSpeed);
}

// False does not prove that the sequence loops; null, loading and unanimated models answer false
// as well.
bool ModelIsSequenceNonLooping(HMODEL__* model, uint32_t seqId) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return false;
    }
    return AnimIsSequenceNonLooping(data->m_anim, seqId);
}

int ModelGetEventObjectPosition(HMODEL__* model, uint32_t objectId, int local, C3Vector* out) {
    CModelBase* data = nullptr;
    if (out == nullptr || !IModelDerefHandle(model, &data) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    // The position is fetched into a local first, so `out` is written only on success. With
    // `local` set it is returned as the animation gives it; otherwise it is multiplied by the
    // model's stored transform.
    C3Vector p;
    if (!AnimGetEventObjectPosition(data->m_anim, objectId, &p)) {
        return 0;
    }
    *out = local ? p : p * data->m_transform;
    return 1;
}

// As with the look-at point, a loading model later receives the direction given at this call.
int ModelApplyObjectFaceDir(HMODEL__* model, uint32_t objectId, const C3Vector& direction) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimApplyObjectFaceDir(anim, objectId, direction); },
        MODQ_APPLY_OBJECT_FACE_DIR, objectId, direction);
}

int ModelRemoveObjectFaceDir(HMODEL__* model, uint32_t objectId) {
    return AnimCall(
        model, NOANIM_ZERO, [&](HANIM__* anim) { return AnimRemoveObjectFaceDir(anim, objectId); },
        MODQ_REMOVE_OBJECT_FACE_DIR, objectId);
}

// Completes the table for the commands defined in this second half; ModelSequenceInstallReplays
// calls it first, so callers need only that one function.
void ModelSequenceInstallMoreReplays() {
    ModelCommandSetReplay(MODQ_MATCH_SEQUENCE, ReplayMatch);
    ModelCommandSetReplay(MODQ_MATCH_SEQUENCE_OBJECT, ReplayMatchObject);
    ModelCommandSetReplay(MODQ_SET_RANDOM_SEQUENCE_FIDGET_OBJECT, ReplayRandomFidgetObject);
    ModelCommandSetReplay(MODQ_SET_SEQUENCE_FIDGET_OBJECT, ReplayFidgetObject);
    ModelCommandSetReplay(MODQ_FORCE_CURRENT_SEQUENCE_TIME, ReplayForceCurrent);
    ModelCommandSetReplay(MODQ_SET_OBJECT_TIME_SCALE, ReplayObjectScale);
    ModelCommandSetReplay(MODQ_REMOVE_ALL_ANIM_CALLBACKS, ReplayRemoveCallbacks);
    ModelCommandSetReplay(MODQ_MARK_FOOTSTEP_SEQUENCE, ReplayFootstep);
    ModelCommandSetReplay(MODQ_SET_SEQ_FINISHED_HANDLER_SEQ, ReplayFinishedSeq);
    ModelCommandSetReplay(MODQ_APPLY_OBJECT_FACE_DIR, ReplayFaceDir);
    ModelCommandSetReplay(MODQ_REMOVE_OBJECT_FACE_DIR, ReplayRemoveFaceDir);
}
