#ifndef MAP_MAPMODEL_H
#define MAP_MAPMODEL_H

// The model functions the map and the world call, as one table of imports.
// The model library sits beside the map in the layer order and installs its
// functions with MapSetModelFuncs at start-up; until then (and in tests that
// install a fake) every entry answers as if no model could be made: creation
// gives null, everything counts as loaded, nothing is drawn.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HMODEL__;

// Creation options of a model: flags and the sequence names to keep.
struct CModelCreate {
    uint32_t        flags = 0;
    const char**    names = nullptr;
    uint32_t        nameCount = 0;
};

struct MAPMODELFUNCS {
    HMODEL__*   (*ModelCreate)(const char* path, const CModelCreate& create, CStatus* status);
    bool        (*ModelIsLoaded)(HMODEL__* model, int recursive);
    int         (*ModelAllLoaded)();
    void        (*ModelCacheFlush)();
    void        (*ModelClose)(HMODEL__* model);
    int         (*ModelGetExtents)(HMODEL__* model, NVeltrax::CAaBox& box);
    void        (*ModelAnimate)(HMODEL__* model, const NVeltrax::C44Matrix& world, float scale,
                                const NVeltrax::C3Vector& camPos,
                                const NVeltrax::C3Vector& camView, uint32_t boneMask);
    int         (*ModelAddToScene)(HMODEL__* model, uint32_t flags);
    void        (*ModelSetSequence)(HMODEL__* model, uint32_t sequence, int variation);
    void        (*ModelSetMaterialDisables)(HMODEL__* model, uint32_t mask);
    // Draws the models queued this frame (the world's opaque model pass).
    void        (*ModelSceneRender)();
    // A model drawn on its own (the sky's): vertex alpha with a blend mode,
    // the animation clock's step (0: the model has ended), one draw.
    void        (*ModelSetVertexAlpha)(HMODEL__* model, uint8_t alpha, uint32_t blend, int flag);
    int         (*ModelAdvanceTime)(HMODEL__* model);
    void        (*ModelRender)(HMODEL__* model);
};

//                      interface
// Installs the table (null restores the stand-in that makes no model).
void                    MapSetModelFuncs(const MAPMODELFUNCS* funcs);
const MAPMODELFUNCS&    MapModelFuncs();

#endif
