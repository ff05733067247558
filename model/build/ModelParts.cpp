// Copies and releases of the animation, emitter and camera parts of model
// instances.

#include "model/build/ModelParts.h"

#include "model/anim/Anim.h"
#include "model/anim/AnimApi.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"

// Copies the playback state member by member into a new instance. A handle with no animation
// behind it sets last error 87 and gives null. A member added to CAnim needs a line here, or
// copies start with its default value.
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
    anim->lookAtTarget = from->lookAtTarget;
    anim->status = from->status;
    anim->lastTime = from->lastTime;
    anim->flags = from->flags;
    anim->primarySeq = from->primarySeq;
    anim->orderIndex = from->orderIndex;
    // Takes another handle on the same shared animation data, so the data itself is not copied.
    anim->shared = HandleDuplicate(from->shared);
    // Must come after the status copies and the shared handle, since it works on what this
    // instance now holds.
    anim->ResolveStatusPtrs();
    HANIM__* handle = AnimHandleCreate(anim);
    // The reset takes a handle, so it can run only once the handle exists. Bits other than bit 0
    // are dropped: flags of 3 are passed on as 1.
    AnimResetAnimationStatus(handle, int(flags & 1));
    return handle;
}


namespace {

// Children nest as deep as the recursion models they came from, which the
// build bounds; the walk is bounded all the same.
void CopyGeometryModels(CParticleEmitter2* emitter, uint32_t depth, uint32_t level) {
    if (HMODEL__* shared = emitter->m_model) {
        // On entry the duplicated emitter's m_model is the model to copy from. It is replaced by a
        // copy, or by null at the depth limit, and the old handle is closed last because the copy
        // is made from it.
        emitter->m_model = depth < MODEL_MAX_DEPTH ? ModelDuplicateAt(shared, 0, depth + 1) : nullptr;
        // Follows the model actually obtained, so an emitter left without one does not claim model
        // particles.
        emitter->m_modelParticles = emitter->m_model != nullptr ? 1 : 0;
        HandleClose(reinterpret_cast<HOBJECT__*>(shared));
    }
    for (uint32_t c = 0; c < emitter->ChildCount() && level < MODEL_MAX_DEPTH; ++c) {
        if (CParticleEmitter2* child = emitter->Child(c)) {
            // Children belong to the same model, so depth stays as it is and only level, the
            // nesting among emitters, goes up.
            CopyGeometryModels(child, depth, level + 1);
        }
    }
}

}  // namespace

// Empty source slots stay empty in the copy and keep their place, so emitter and ribbon indices
// are the same in both instances.
void ModelCopyEmitters(CModelComplex& to, const CModelComplex& from, uint32_t depth) {
    to.m_emitters.SetCount(from.m_emitters.Count());
    for (uint32_t i = 0; i < from.m_emitters.Count(); ++i) {
        to.m_emitters[i] = from.m_emitters[i] != nullptr
                               ? ParticleSystemManager::GetInstance()->DuplicateEmitter(from.m_emitters[i], 0)
                               : nullptr;
        if (to.m_emitters[i] != nullptr) {
            CopyGeometryModels(to.m_emitters[i], depth, 0);
        }
    }
    to.m_ribbons.SetCount(from.m_ribbons.Count());
    for (uint32_t i = 0; i < from.m_ribbons.Count(); ++i) {
        to.m_ribbons[i] =
            from.m_ribbons[i] != nullptr ? RibbonManager::GetInstance()->DuplicateEmitter(from.m_ribbons[i]) : nullptr;
    }
}

// The emitters are deleted through their managers. Clearing both arrays afterwards leaves no stale
// pointers, and a second call finds nothing to do.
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
