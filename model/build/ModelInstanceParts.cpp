// The parts of complex models that hang on node objects: attachment points,
// lights, particle and ribbon emitters and cameras; the animation step; and
// the object-id translation that drops hit-test shapes and lights.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"













void ModelApplyFullAlpha(CModelBase* model, uint32_t loadFlags) {
    (void)model, (void)loadFlags;
}


