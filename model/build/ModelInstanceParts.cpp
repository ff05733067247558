// Instance settings a model's load flags ask for once it is built.

#include "model/anim/ModelCommandsAnim.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

/// Load flag 0x80 builds the model with full alpha off.
void ModelApplyFullAlpha(CModelBase* model, uint32_t loadFlags) {
    if (loadFlags & MODEL_LOAD_NO_FULL_ALPHA) {
        IModelEnableFullAlpha(model, 0);
    }
}
