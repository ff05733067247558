// The model imports of the map and the world: the model library's functions
// unless a test installed its own.

#include "map/MapModel.h"

namespace {

// Models are handle objects: closing the handle drops this holder's reference.
void CloseModel(HMODEL__* model) {
    // A null model is ignored here, so callers of the table's ModelClose entry need no check of
    // their own.
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

// Fills the table's ModelSetRandomSequenceFidget entry and hands the library's result back
// unchanged.
int RandomFidget(HMODEL__* model, uint32_t sequence, uint32_t flags) {
    return ModelSetRandomSequenceFidget(model, sequence, flags);
}

void SeqFinished(HMODEL__* model, MODELSEQFINISHED handler, void* param) {
    ModelSetSeqFinishedHandler(model, handler, param);
}

// The counterpart of CloseModel: each handle obtained here needs its own close. Null is not
// filtered out, but goes straight to HandleDuplicate.
HMODEL__* DuplicateModel(HMODEL__* model) {
    return reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
}

// Entries are matched to the fields of MAPMODELFUNCS by position alone, so both lists must change
// together. ModelAddToScene appears twice: the field's type picks the overload, the model one for
// the eighth entry and the callback one for the last.
const MAPMODELFUNCS kModels = {ModelCreate,
                               ModelIsLoaded,
                               ModelAllLoaded,
                               ModelCacheFlush,
                               CloseModel,
                               ModelGetExtents,
                               ModelAnimate,
                               ModelAddToScene,
                               ModelSetSequence,
                               ModelSetMaterialDisables,
                               ModelRenderSceneOpaque,
                               ModelSetVertexAlpha,
                               ModelAdvanceTime,
                               ModelRender,
                               ModelProcessEvents,
                               ModelSetLightSelectCallback,
                               RandomFidget,
                               SeqFinished,
                               ModelShowCollision,
                               ModelShowCollisionAaBox,
                               ModelShowModel,
                               DuplicateModel,
                               ModelEnableFullAlpha,
                               ModelSetEventCallback,
                               ModelAddToScene};

// Never null, which lets MapModelFuncs dereference it unchecked.
const MAPMODELFUNCS* s_funcs = &kModels;

}  // namespace

// Keeps the pointer and copies nothing, so an installed table must stay alive until another call
// replaces it.
void MapSetModelFuncs(const MAPMODELFUNCS* funcs) { s_funcs = funcs != nullptr ? funcs : &kModels; }

// A reference kept across MapSetModelFuncs still names the earlier table.
const MAPMODELFUNCS& MapModelFuncs() { return *s_funcs; }
