// Copies and releases of the animation, emitter and camera parts of model
// instances.

#include "model/build/ModelParts.h"

#include "model/anim/Anim.h"
#include "model/anim/AnimApi.h"

HANIM__* AnimDuplicate(HANIM__* source, uint32_t flags) {
    CAnim* from = AnimFromHandle(source);
    if (from == nullptr) {
        QErrSetLastError(87);
        return nullptr;
    }
    CAnim* anim = new (__FILE__, __LINE__) CAnim;
    anim->seqInfo = from->seqInfo;
    anim->helperStatus = from->helperStatus;
    anim->boneStatus = from->boneStatus;
    anim->geosetStatus = from->geosetStatus;
    anim->modelStatus = from->modelStatus;
    anim->globalSeqTime = from->globalSeqTime;
    anim->blendStatus = from->blendStatus;
    anim->lightStatus = from->lightStatus;
    anim->texAnimStatus = from->texAnimStatus;
    anim->emitterStatus = from->emitterStatus;
    anim->ribbonStatus = from->ribbonStatus;
    anim->cameraStatus = from->cameraStatus;
    anim->eventStatus = from->eventStatus;
    anim->layerStatus = from->layerStatus;
    anim->status = from->status;
    anim->lastTime = from->lastTime;
    anim->flags = from->flags;
    anim->primarySeq = from->primarySeq;
    anim->orderIndex = from->orderIndex;
    anim->shared = HandleDuplicate(from->shared);
    anim->ResolveStatusPtrs();
    HANIM__* handle = AnimHandleCreate(anim);
    AnimResetAnimationStatus(handle, int(flags & 1));
    return handle;
}

HCAMERA__* CameraDuplicate(HCAMERA__* source) {
    return reinterpret_cast<HCAMERA__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(source)));
}

void ModelCopyEmitters(CModelComplex& to, const CModelComplex& from) {
    to.m_emitters.SetCount(0);
    to.m_ribbons.SetCount(0);
    (void)from;
}

void ModelReleaseEmitters(CModelComplex& model) {
    model.m_emitters.Clear();
    model.m_ribbons.Clear();
}
