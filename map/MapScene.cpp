// The world values the map reads and the scene entry points it calls, with
// a stand-in that drops every object until the world installs its scene.

#include "map/MapScene.h"

MAPWORLDPARAMS g_mapWorldParams;
MAPVIEW g_mapView;

namespace {

void DropChunk(CMapChunk*, float) {}
void DropLiquid(CChunkLiquid*, uint32_t) {}
void DropDoodad(CMapDoodadDef*) {}
void DropMapObjDef(CMapObjDef*) {}
void DropEntity(CMapEntity*) {}
void NoClip(const NVeltrax::C3Vector*, const uint16_t*, uint32_t, const NVeltrax::C3Vector&) {}
void NoForget(CMapObjDef*) {}

const MAPSCENEFUNCS kNoScene = {DropChunk, DropLiquid, DropDoodad, DropMapObjDef, DropEntity, NoClip, NoForget};
const MAPSCENEFUNCS* s_funcs = &kNoScene;

}  // namespace

void MapSetSceneFuncs(const MAPSCENEFUNCS* funcs) { s_funcs = funcs != nullptr ? funcs : &kNoScene; }

const MAPSCENEFUNCS& MapSceneFuncs() { return *s_funcs; }
