// The model system's start-up and shutdown as a whole.

#include "model/IModel.h"

#include "model/MDLTypes.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/anim/ModelCommandsAnim.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"
#include "model/particles/WeaponTrails.h"
#include "model/scene/ModelScene.h"
#include "model/scene/GeosetRender.h"
#include "model/scene/Skinning.h"
#include "textures/AsyncLoader.h"
#include "textures/Textures.h"

namespace {

int StatusHandler() { return AsyncModelStatusHandler(); }

}  // namespace

/// Clock, file reader keywords, matrix pool, renderer, command replays,
/// then the two handlers of the asynchronous file reader.
void ModelInitialize() {
    AnimInitialize();
    MDLFileInitialize();
    ModelAnimateInitialize();
    ModelRenderInitialize();
    ModelSequenceInstallReplays();
    ModelLinksInstallReplays();
    ModelAppearanceInstallReplays();
    ModelGeosetsInstallReplays();
    ModelDebugInstallReplays();
    AsyncFileReadAddPollHandler(AsyncModelPollHandler);
    AsyncFileReadAddStatusHandler(StatusHandler);
    WeaponTrailsInitialize();
}

/// The reverse, ending with the recycled records; emitters that no model
/// holds any more are released with their managers.
void ModelDestroy() {
    ModelSceneDestroy();
    ModelRenderDestroy();
    ModelAnimateDestroy();
    AnimDestroy();
    MDLFileDestroy();
    ModelCacheFlush();
    ParticleSystemManager::Destroy();
    RibbonManager::Destroy();
    WeaponTrailsShutdown();
    ModelCommandsDestroy();
    ModelCreateNodesDestroy();
}

/// Waits for the model's read (or its source's), then for its textures and,
/// with `attached`, for the models linked to it.
void ModelWaitForLoad(HMODEL__* model, int attached) {
    CModel* object = ModelFromHandle(model);
    QARGCHECK(object != nullptr, "ModelMisc", __LINE__, "model", );
    if (object->state == CMODEL_UNINITIALIZED) {
        return;
    }
    HandleDuplicate(reinterpret_cast<HOBJECT__*>(model));
    if (object->state == CMODEL_ASYNC_WAIT && object->asyncObject != nullptr) {
        AsyncFileReadWait(object->asyncObject);
    } else if (object->state != CMODEL_LOADED && object->sourceModel != nullptr) {
        ModelWaitForLoad(object->sourceModel, 1);
    }
    // The caller's reference went away during the wait: the model is gone
    // with this last one.
    bool alone = object->m_refcount == 1;
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    if (alone || object->state != CMODEL_LOADED || object->data == nullptr) {
        return;
    }
    ModelCheckTextures(object->data, 1);
    if (!attached || !object->data->IsComplex()) {
        return;
    }
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(object->data, true, &snap);
    for (uint32_t i = 0; i < snap.models.Count(); ++i) {
        ModelWaitForLoad(snap.models[i], 1);
    }
    ModelLinkSnapshotRelease(&snap);
}

void ModelSetParticleProjectCallback(MODELGROUNDPROJECTCALLBACK callback, float distance) {
    ParticleSystemManager::sm_projectCallback = callback;
    ParticleSystemManager::sm_projectDistance = distance;
}

MODELGROUNDPROJECTCALLBACK ModelGetParticleProjectCallback(float* distance) {
    if (distance != nullptr) {
        *distance = ParticleSystemManager::sm_projectDistance;
    }
    return ParticleSystemManager::sm_projectCallback;
}

void ModelSetParticleDensity(float density) { ParticleSystemManager::SetScaler(density); }

float ModelGetParticleDensity() { return ParticleSystemManager::GetScaler(); }

void ModelUpdateLooseEmitters(float elapsed, const C3Vector& cameraPos, const C3Vector& cameraTarget) {
    if (ParticleSystemManager* particles = ParticleSystemManager::manager) {
        particles->UpdateEmitters(elapsed, cameraPos, cameraTarget);
    }
    if (RibbonManager* ribbons = RibbonManager::Current()) {
        ribbons->UpdateEmitters(elapsed, cameraPos, cameraTarget);
    }
}

void ModelRenderLooseEmitters() {
    if (ParticleSystemManager* particles = ParticleSystemManager::manager) {
        particles->RenderEmitters();
    }
    if (RibbonManager* ribbons = RibbonManager::Current()) {
        ribbons->RenderEmitters();
    }
}
