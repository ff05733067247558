// The parts of complex models that hang on node objects: attachment points,
// lights, particle and ribbon emitters and cameras; the animation step; and
// the object-id translation that drops hit-test shapes and lights.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"











bool MdxReadCameras(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status) {
    (void)image, (void)size, (void)model, (void)status;
    return true;
}

bool MdlReadCameras(const MDLDATA& data, CModelComplex* model, CStatus* status) {
    (void)data, (void)model, (void)status;
    return true;
}

void ModelApplyFullAlpha(CModelBase* model, uint32_t loadFlags) {
    (void)model, (void)loadFlags;
}


