// The model imports of the map and the world, with the stand-in that makes
// no model until the model library installs its functions.

#include "map/MapModel.h"

namespace {

HMODEL__* NoCreate(const char*, const CModelCreate&, CStatus*) {
    return nullptr;
}
bool NoIsLoaded(HMODEL__*, int) {
    return true;
}
int NoAllLoaded() {
    return 1;
}
void NoFlush() {}
void NoClose(HMODEL__*) {}
int NoExtents(HMODEL__*, NVeltrax::CAaBox&) {
    return 0;
}
void NoAnimate(HMODEL__*, const NVeltrax::C44Matrix&, float, const NVeltrax::C3Vector&,
               const NVeltrax::C3Vector&, uint32_t) {}
int NoAddToScene(HMODEL__*, uint32_t) {
    return 0;
}
void NoSequence(HMODEL__*, uint32_t, int) {}
void NoDisables(HMODEL__*, uint32_t) {}
void NoSceneRender() {}
void NoVertexAlpha(HMODEL__*, uint8_t, uint32_t, int) {}
int NoAdvance(HMODEL__*) {
    return 1;
}
void NoRender(HMODEL__*) {}

const MAPMODELFUNCS kNoModels = {NoCreate,  NoIsLoaded,   NoAllLoaded, NoFlush,
                                 NoClose,   NoExtents,    NoAnimate,   NoAddToScene,
                                 NoSequence, NoDisables,  NoSceneRender, NoVertexAlpha,
                                 NoAdvance,  NoRender};

const MAPMODELFUNCS* s_funcs = &kNoModels;

}  // namespace

void MapSetModelFuncs(const MAPMODELFUNCS* funcs) {
    s_funcs = funcs != nullptr ? funcs : &kNoModels;
}

const MAPMODELFUNCS& MapModelFuncs() {
    return *s_funcs;
}
