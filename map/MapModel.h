#ifndef MAP_MAPMODEL_H
#define MAP_MAPMODEL_H

// The model functions the map and the world call, as one table of imports
// with the model library's own signatures. By default every entry is the
// model library's function; tests install a table of fakes with
// MapSetModelFuncs (null restores the model library's).

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "model/IModel.h"

struct MAPMODELFUNCS {
    HMODEL__* (*ModelCreate)(const char* path, const CModelCreate* create, CStatus* status);
    bool (*ModelIsLoaded)(HMODEL__* model, int recursive);
    bool (*ModelAllLoaded)();
    void (*ModelCacheFlush)();
    void (*ModelClose)(HMODEL__* model);
    int (*ModelGetExtents)(HMODEL__* model, NVeltrax::CAaBox* box);
    void (*ModelAnimate)(HMODEL__* model, const NVeltrax::C44Matrix& world, float scale,
                         const NVeltrax::C3Vector& camPos, const NVeltrax::C3Vector& camView, uint32_t boneMask);
    int (*ModelAddToScene)(HMODEL__* model, uint32_t flags);
    int (*ModelSetSequence)(HMODEL__* model, uint32_t sequence, uint32_t flags);
    void (*ModelSetMaterialDisables)(HMODEL__* model, uint32_t off, uint32_t on, int links);
    // Draws the models queued this frame (the world's opaque model pass).
    void (*ModelSceneRender)(CStatus* status);
    // A model drawn on its own (the sky's): vertex alpha with a blend mode,
    // the animation clock's step (0: the model has ended), one draw.
    void (*ModelSetVertexAlpha)(HMODEL__* model, float alpha, int32_t blend, int links);
    int (*ModelAdvanceTime)(HMODEL__* model);
    int (*ModelRender)(HMODEL__* model, CStatus* status, uint32_t flags);
    // Placed doodads: the frame's model events at the world matrix, the
    // light selection, and a new random variation when a sequence ends.
    // Tables that leave these null skip the calls.
    void (*ModelProcessEvents)(HMODEL__* model, const NVeltrax::C44Matrix& world);
    void (*ModelSetLightSelectCallback)(HMODEL__* model, void* callback, void* param, int links);
    int (*ModelSetRandomSequenceFidget)(HMODEL__* model, uint32_t sequence, uint32_t flags);
    void (*ModelSetSeqFinishedHandler)(HMODEL__* model, MODELSEQFINISHED handler, void* param);
    // The debug displays of a drawn doodad, switched every frame from the
    // world's enable bits: its collision mesh, its collision box, and the
    // model itself with its linked models. Null entries skip the calls.
    void (*ModelShowCollision)(HMODEL__* model, int show);
    void (*ModelShowCollisionAaBox)(HMODEL__* model, int show);
    void (*ModelShowModel)(HMODEL__* model, int show, int recurse);
    // One more reference on a model handle (closed again with ModelClose).
    HMODEL__* (*ModelDuplicateHandle)(HMODEL__* model);
    // The full-alpha setting of a doodad's model; null skips the call.
    void (*ModelEnableFullAlpha)(HMODEL__* model, int enable);
    // The animation event callback of a placed doodad; null skips the call.
    void (*ModelSetEventCallback)(HMODEL__* model, MODELANIMEVENT callback, void* param, int links);
    // Something that is not a model, drawn by its callback in the scene's
    // transparent pass, sorted at a world position.
    void (*ModelAddCallbackToScene)(const NVeltrax::C3Vector& position, int32_t priorityPlane, SCENECALLBACK callback,
                                    void* userData, int param);
};

//                      interface
// Installs the table (null restores the model library's functions).
void MapSetModelFuncs(const MAPMODELFUNCS* funcs);
const MAPMODELFUNCS& MapModelFuncs();

#endif
