// Copies and releases of the animation, emitter and camera parts of model
// instances.

#include "model/build/ModelParts.h"

#include "model/anim/Anim.h"
#include "model/anim/AnimApi.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"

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


void ModelCopyEmitters(CModelComplex& to, const CModelComplex& from) {
    to.m_emitters.SetCount(from.m_emitters.Count());
    for (uint32_t i = 0; i < from.m_emitters.Count(); ++i) {
        to.m_emitters[i] = from.m_emitters[i] != nullptr
                               ? ParticleSystemManager::GetInstance()->DuplicateEmitter(
                                     from.m_emitters[i], 0)
                               : nullptr;
    }
    to.m_ribbons.SetCount(from.m_ribbons.Count());
    for (uint32_t i = 0; i < from.m_ribbons.Count(); ++i) {
        to.m_ribbons[i] = from.m_ribbons[i] != nullptr
                              ? RibbonManager::GetInstance()->DuplicateEmitter(from.m_ribbons[i])
                              : nullptr;
    }
}

void ModelReleaseEmitters(CModelComplex& model) {
    for (uint32_t i = 0; i < model.m_emitters.Count(); ++i) {
        if (model.m_emitters[i] != nullptr) {
            ParticleSystemManager::GetInstance()->DeleteEmitter2(model.m_emitters[i]);
        }
    }
    for (uint32_t i = 0; i < model.m_ribbons.Count(); ++i) {
        if (model.m_ribbons[i] != nullptr) {
            RibbonManager::GetInstance()->DeleteEmitter(model.m_ribbons[i]);
        }
    }
    model.m_emitters.Clear();
    model.m_ribbons.Clear();
}
