// Start, frame, unload and shutdown of the map objects and their placements.

#include "base/Handle.h"
#include "map/Map.h"
#include "map/MapDoodadDef.h"
#include "map/MapObjDef.h"
#include "map/MapObjHooks.h"
#include "map/MapObjMain.h"
#include "map/MapObjRender.h"
#include "map/MapScene.h"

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
    CMapDoodadDef::UpdatePending();
    // Placements set up and inside the camera's frustum bounds join the
    // scene for this frame.
    const NVeltrax::CAaBox& view = MapView().camFrustumBounds;
    for (CMapObjDef* def : CMapObjDef::All()) {
        const NVeltrax::CAaBox& b = def->aaBox;
        if ((def->flags & CMapBaseObj::Flag_Complete) && b.b.x <= view.t.x && b.b.y <= view.t.y &&
            b.b.z <= view.t.z && b.t.x >= view.b.x && b.t.y >= view.b.y && b.t.z >= view.b.z) {
            MapSceneFuncs().AddMapObjDef(def);
        }
    }
}

/// Frees the placements nothing holds and every unreferenced map object.
void MapObjUnload() {
    CMapObjDef::PurgeAll();
    CMapDoodadDef::PurgeAll();
    CMapObj::ClearCache(0);
}

void MapObjDestroy() {
    MapObjUnload();
    CMapObj::Destroy();
    MapObjBuffersDestroy();
    MapObjSetTextureFuncs(nullptr);
}
