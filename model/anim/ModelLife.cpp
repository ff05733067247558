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
#include "model/scene/Skinning.h"
#include "textures/Textures.h"

namespace {

int StatusHandler() {
    return AsyncModelStatusHandler();
}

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
