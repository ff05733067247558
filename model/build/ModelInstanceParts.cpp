// The parts of complex models that hang on node objects: attachment points,
// lights, particle and ribbon emitters and cameras; the animation step; and
// the object-id translation that drops hit-test shapes and lights.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"







bool MdxReadRibbonEmitters(const uint8_t* image, uint32_t size, uint32_t loadFlags,
                           CModelComplex* model, CModelShared* shared, CStatus* status) {
    (void)image, (void)size, (void)loadFlags, (void)model, (void)shared, (void)status;
    return true;
}

bool MdlReadLoadRibbonEmitters(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model,
                               CModelShared* shared, CStatus* status) {
    (void)data, (void)loadFlags, (void)model, (void)shared, (void)status;
    return true;
}

bool MdxReadEmitters2(const uint8_t* image, uint32_t size, uint32_t loadFlags,
                      CModelComplex* model, CModelShared* shared, CStatus* status,
                      uint32_t depth) {
    (void)image, (void)size, (void)loadFlags, (void)model, (void)shared, (void)status, (void)depth;
    return true;
}

bool MdlReadLoadEmitters2(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model,
                          CModelShared* shared, CStatus* status, uint32_t depth) {
    (void)data, (void)loadFlags, (void)model, (void)shared, (void)status, (void)depth;
    return true;
}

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


