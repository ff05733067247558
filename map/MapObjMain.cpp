// Start, frame, unload and shutdown of the map objects and their placements.

#include "base/Handle.h"
#include "map/Map.h"
#include "map/MapObjDef.h"
#include "map/MapObjHooks.h"
#include "map/MapObjMain.h"
#include "map/MapObjRender.h"

namespace {

HTEXTURE__* LoadTexture(const char* name) {
    return CMap::LoadTexture(name);
}

void CloseTexture(HTEXTURE__* texture) {
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
}

}  // namespace

/// Installs the placements' chunk hooks and the material textures, and
/// makes the two device pools of group geometry when a device exists.
void MapObjInitialize() {
    CMapObjDef::InstallChunkHooks();
    MAPOBJTEXTUREFUNCS funcs;
    funcs.load = LoadTexture;
    funcs.close = CloseTexture;
    MapObjSetTextureFuncs(&funcs);
    MapObjBuffersInitialize();
}

void MapObjUpdateFrame(float tickSec, const NVeltrax::CAaBox& objectBounds,
                       const NVeltrax::CAaBox& groupBounds) {
    CMapObj::enableTriangleStrips = CMap::enableTriangleStrips != 0;
    CMapObj::Update(tickSec);
    CMapObjDef::UpdateAll(objectBounds, groupBounds);
}

/// Frees the placements nothing holds and every unreferenced map object.
void MapObjUnload() {
    CMapObjDef::PurgeAll();
    CMapObj::ClearCache(0);
}

void MapObjDestroy() {
    MapObjUnload();
    CMapObj::Destroy();
    MapObjBuffersDestroy();
    MapObjSetTextureFuncs(nullptr);
}
