#ifndef MODEL_ANIM_ANIMAPI_H
#define MODEL_ANIM_ANIMAPI_H

// The operations on an animation instance (HANIM__): sequence orderings,
// sequence control, the animation clock and time advance, events, look-at
// and face direction. The model functions of IModel.h reach animations only
// through these; model building calls the orderings at instance creation.

#include <cstdint>

#include "model/IModel.h"
#include "model/anim/Anim.h"

// The C library's rand() as the animation code sees it: tests install their
// own sequence here (null restores rand()).
using ANIMRANDFUNC = int (*)();
void AnimSetRandomFunction(ANIMRANDFUNC func);
int AnimRand();

//                      interface: orderings
void AnimSetSequenceOrderingDefault(HANIM__* anim);
void AnimSetSequenceOrdering(HANIM__* anim, const char* const* sequenceNames, uint32_t count);
void AnimSetObjectOrdering(HANIM__* anim, const char* const* boneNames, uint32_t count);
void AnimSetCameraOrdering(HANIM__* anim, const char* const* cameraNames, uint32_t count,
                           TQFixedArray<uint32_t>& cameraOrder);
uint8_t PickRandomSequence(const CVariations& variations, const CArray<CAnimSequence>& sequences);

//                      interface: sequence control
int AnimSetSequence(HANIM__* anim, uint32_t seqId, uint32_t flags);
int AnimSetSequence(HANIM__* anim, uint32_t seqId, uint32_t objectId, uint32_t flags);
int AnimSetSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t variation, uint32_t flags);
int AnimSetSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t variation, uint32_t objectId, uint32_t flags);
int AnimSetRandomSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t flags);
int AnimSetRandomSequenceFidget(HANIM__* anim, uint32_t seqId, uint32_t objectId, uint32_t flags);
int AnimMatchSequence(HANIM__* anim, uint32_t sameAsObjectId, uint32_t flags);
int AnimMatchSequence(HANIM__* anim, uint32_t objectId, uint32_t sameAsObjectId, uint32_t flags);
int AnimMatchPrimarySequence(HANIM__* anim, uint32_t objectId, uint32_t flags);
int AnimLockObjectSequence(HANIM__* anim, uint32_t objectId, int lock);
int AnimMarkFootstepSequence(HANIM__* anim, uint32_t seqId);
void AnimEnableBlending(HANIM__* anim, int enable);
int AnimUsesBlending(HANIM__* anim);
int AnimGetPrimarySequence(HANIM__* anim, uint32_t* index);
bool AnimNeedsSequenceBounds(HANIM__* anim);
bool AnimIsAttachmentEnabled(HANIM__* anim, uint32_t index);
void AnimResetAnimationStatus(HANIM__* anim, int callbacksOnly);
void ISetSequenceUnchanged(CAnim* unique, CAnimData* shared);
inline int AnimBoneIsVisible(const CAnimBoneObj& bone, const CAnim& unique) {
    if (bone.visibleGeoset == 255 || bone.visibleGeoset >= unique.geosetStatus.Count()) {
        return 1;
    }
    return (unique.geosetStatus.m_data[bone.visibleGeoset].base.flags & STATUS_VISIBLE) ? 1 : 0;
}
// The primary of an id in the instance's ordering (255 for none).
uint8_t AnimPrimaryForId(const CAnim& unique, const CAnimData& shared, uint32_t seqId);
const CSeqOrdering* AnimOrdering(const CAnim& unique, const CAnimData& shared);

//                      interface: queries by id
bool AnimHasSequenceId(HANIM__* anim, uint32_t seqId);
bool AnimHasObjectId(HANIM__* anim, uint32_t objectId);
// The element of `positions` (one per object, in the file's order) for an
// object id: 1 and *out, or 0 for an id the ordering does not map and (last
// error 87) for an object past the positions.
int AnimGetObjectPosition(HANIM__* anim, uint32_t objectId, const TQFixedArray<NVeltrax::C3Vector>& positions,
                          NVeltrax::C3Vector* out);
// The object index of attachment point `index` (asserted to exist).
uint32_t AnimGetAttachmentObjId(HANIM__* anim, uint32_t index);
int AnimGetSequenceDuration(HANIM__* anim, uint32_t seqId, uint32_t* duration);
int AnimGetSequenceMoveSpeed(HANIM__* anim, uint32_t seqId, float* moveSpeed);
bool AnimIsSequenceNonLooping(HANIM__* anim, uint32_t seqId);
float AnimGetPrimarySequenceCompletion(HANIM__* anim);
// The sequence id the primary sequence plays; 0 when it carries none.
int AnimGetPrimarySequenceId(HANIM__* anim, uint32_t* seqId);

//                      interface: clock, time and events
void AnimInitialize();
void AnimDestroy();
uint32_t IAnimGetCurrTimeMs();
int32_t AnimGetElapsedTime();
float AnimGetGlobalTimeScale();
// Test seam: the clock reads this instead of the OS clock while set.
using ANIMCLOCKFUNC = uint32_t (*)();
void AnimSetClockFunction(ANIMCLOCKFUNC func);
int AnimAdvanceTime(HANIM__* anim, uint32_t frameStamp);
int SetSequenceTime(CAnim* unique, CAnimData* shared, uint32_t seqIndex, const CAnimSequence& seq, CSeqInfo& info,
                    int32_t time, int suppress);
int AnimForceCurrentSequenceTime(HANIM__* anim, int32_t time);
int AnimForceSequenceTime(HANIM__* anim, uint32_t seqId, int32_t time);
void AnimSetTimeScale(HANIM__* anim, float scale);
int AnimSetObjectTimeScale(HANIM__* anim, uint32_t objectId, float scale);
void AnimPauseTime(HANIM__* anim, int pause);
void AnimResetGlobalSequenceTimes(HANIM__* anim);
void AnimSetSeqFinishedHandler(HANIM__* anim, SEQFINISHEDHANDLER handler, void* param);
void AnimSetSeqFinishedHandler(HANIM__* anim, uint32_t seqId, SEQFINISHEDHANDLER handler, void* param);
void AnimSetEventCallback(HANIM__* anim, ANIMEVENTCALLBACK callback, void* param);
void AnimProcessEvents(HANIM__* anim, const TQFixedArray<NVeltrax::C3Vector>& pivots);
int AnimGetEventObjectPosition(HANIM__* anim, uint32_t objectId, NVeltrax::C3Vector* position);

//                      interface: look-at and face direction
int AnimApplyObjectLookAt(HANIM__* anim, uint32_t objectId, const NVeltrax::C3Vector& point);
int AnimApplyObjectFaceDir(HANIM__* anim, uint32_t objectId, NVeltrax::C3Vector direction);
int AnimRemoveObjectLookAt(HANIM__* anim, uint32_t objectId);
int AnimRemoveObjectFaceDir(HANIM__* anim, uint32_t objectId);

#endif
