#ifndef MODEL_ANIM_MODELANIMATE_H
#define MODEL_ANIM_MODELANIMATE_H

// Model animation for model/ alone: the per-frame matrix pool, the matrices
// of an animated instance, and the safe walk over a model's links.

#include <cstdint>

#include "model/build/Model.h"

//                      interface
void ModelAnimateInitialize();
void ModelAnimateDestroy();
// The frame counter the pool and the clock follow (the device's presented
// frames); tests install their own (null restores the device's).
using MODELFRAMEFUNC = uint32_t (*)();
void ModelSetFrameCounter(MODELFRAMEFUNC func);
uint32_t ModelFrameCounter();
// This frame's matrices of an instance, or null when it was not animated.
NVeltrax::C44Matrix* MatrixDerefBones(CModelBase* data);
NVeltrax::C44Matrix* MatrixDerefTexBones(CModelBase* data);
uint32_t ModelMatrixPoolUsed();
// The models linked at the visible attachment points (every point with
// `all`), each with a reference of its own that ModelLinkSnapshotRelease
// drops: callbacks run on them may change the lists meanwhile.
// The models linked at a model's points, held while a walk visits them. A
// snapshot counts as one level of the walk from Take to Release: past
// MODEL_MAX_LINK_DEPTH levels it holds nothing, so no walk goes deeper.
struct CModelLinkSnapshot {
    TQGrowableArray<HMODEL__*> models;
    TQGrowableArray<float> scales;
    TQGrowableArray<uint32_t> points;
    CModelLinkWalk walk;
};
void ModelLinkSnapshotTake(CModelBase* data, bool all, CModelLinkSnapshot* out);
void ModelLinkSnapshotRelease(CModelLinkSnapshot* snapshot);
bool ModelAttachmentVisible(CModelComplex* complex, uint32_t point);
uint32_t IGetNumLayers(CModelBase* data);

#endif
