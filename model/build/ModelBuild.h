#ifndef MODEL_BUILD_MODELBUILD_H
#define MODEL_BUILD_MODELBUILD_H

// The steps of the build pipeline, each in a fast-path form (a binary image
// after its magic) and a text-path form (a parsed record). A step that finds
// damaged data reports it and returns false, which fails the whole load.

#include <cstdint>

#include "model/build/Model.h"
#include "model/mdl/MDLBinary.h"

//                      interface: helpers
bool ModelFloatToByte(float x, uint8_t* out);
bool GeosetColorFromFloats(float alpha, float r, float g, float b, CImVector* color);

//                      interface: steps
bool MdxReadTextures(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status);
bool MdxReadMaterials(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status);
// The vertices' bones are checked against shared->m_numMatrices, which the
// caller sets first.
bool MdxReadGeosets(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CModelShared* shared,
                    CStatus* status);
bool MdlReadLoadTextures(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status);
bool MdlReadLoadMaterials(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status);
bool MdlReadLoadGeosets(const MDLDATA& data, CModelBase* model, CModelShared* shared, uint32_t loadFlags,
                        CStatus* status);
bool MdxReadHitTestData(const uint8_t* image, uint32_t size, CModelComplex* model, CModelShared* shared,
                        CStatus* status);
bool MdlReadLoadHitTestData(const MDLDATA& data, CModelComplex* model, CModelShared* shared);
// Every vertex's bone indices against the model's matrix count (a binary
// image's geosets check theirs as they are read, against the count the
// caller set first); the first vertex weighing a bone at or past the limit
// fails with a fatal report.
bool CheckBoneIndices(const CModelShared* shared, CStatus* status);
bool CheckGeosetBones(const CGeosetShared& geoset, uint32_t index, uint32_t limit, CStatus* status);

//                      interface: the instance parts of complex models and the
//                      animation (each returns false on damaged data)
bool MdxBuildAnimation(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status,
                       uint32_t depth);
bool MdlBuildAnimation(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status, uint32_t depth);
bool MdxReadAttachments(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                        CModelShared* shared, CStatus* status, uint32_t depth);
bool MdlReadAttachments(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                        CStatus* status, uint32_t depth);
bool MdxReadLights(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status);
bool MdlReadLoadLights(const MDLDATA& data, CModelComplex* model, CStatus* status);
bool MdxReadRibbonEmitters(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                           CModelShared* shared, CStatus* status);
bool MdlReadLoadRibbonEmitters(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                               CStatus* status);
// Entries the binary path's ribbon material lists hold room for.
uint32_t MdxRibbonListCapacityForTest();

// A ribbon's edges come from its placement: a model with ribbons needs
// finite pivot points.
bool CheckRibbonPivots(const CModelShared* shared, CStatus* status);
bool MdxReadEmitters2(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                      CModelShared* shared, CStatus* status, uint32_t depth);
bool MdlReadLoadEmitters2(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                          CStatus* status, uint32_t depth);
bool MdxReadCameras(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status);
bool MdlReadCameras(const MDLDATA& data, CModelComplex* model, CStatus* status);
// Object-id translation: new index per object id (~0 dropped), and the
// number dropped; hit tests unless animation flag 1, lights with flag 2.
uint32_t MdxBuildObjectIdTranslation(const uint8_t* image, uint32_t size, uint32_t animFlags,
                                     TQFixedArray<uint32_t>& map);
uint32_t MdlBuildObjectIdTranslation(const MDLDATA& data, uint32_t animFlags, TQFixedArray<uint32_t>& map);
uint32_t AnimFlagsFromLoadFlags(uint32_t loadFlags);
// The animation of a parsed record (`binary` when it came from a binary
// image); null when it is damaged, with a message.
HANIM__* AnimCreate(const MDLDATA& data, uint32_t flags, CStatus* status, bool binary);
// The animation of a model file through the animation cache: a file is read
// once; while the cached instance is held elsewhere a caller gets a copy
// over the same data. Null for a file that cannot be read or that does not
// animate.
HANIM__* AnimCreate(const char* path, uint32_t flags, CStatus* status);
HANIM__* GetAnim(const char* path);
void HashNewAnim(const char* path, HANIM__* anim);
// Full alpha off for load flag 0x80.
void ModelApplyFullAlpha(CModelBase* model, uint32_t loadFlags);

#endif
