#ifndef MODEL_ANIM_MODELCOMMANDSANIM_H
#define MODEL_ANIM_MODELCOMMANDSANIM_H

// The common pattern of the model functions of model/anim and model/scene:
// resolve the handle, record the call while the model loads, reach the
// linked models.

#include <cstdint>

#include "model/build/Model.h"
#include "model/build/ModelCommands.h"

enum ModelRef { MODELREF_NULL, MODELREF_LOADING, MODELREF_LOADED };

//                      interface
// A null handle is reported ("modelptr", last error 87).
ModelRef ModelDeref(HMODEL__* model, CModelBase** data);
CModel* ModelObject(HMODEL__* model);
void ModelForEachLink(CModelBase* data, bool all, void (*fn)(HMODEL__*, void*), void* ctx);
void ModelSequenceInstallReplays();
void ModelLinksInstallReplays();
void ModelGeosetsInstallReplays();
void ModelDebugInstallReplays();
// The bounds display built again for the sequence now playing.
void ModelRebuildBoundsDisplay(HMODEL__* model);
void ModelAppearanceInstallReplays();
// Full-alpha mode of a built model's layers (ModelEnableFullAlpha without the queue).
void IModelEnableFullAlpha(CModelBase* data, int enable);

/// ModelDeref that records the call (`kind` with `args`) while the model
/// loads; the caller goes on only with MODELREF_LOADED.
template <typename... Args>
ModelRef ModelDerefRecord(HMODEL__* model, CModelBase** data, uint32_t kind, const Args&... args) {
    ModelRef ref = ModelDeref(model, data);
    if (ref == MODELREF_LOADING) {
        EnqueueModelCommand(ModelObject(model), kind, args...);
    }
    return ref;
}

#endif
