#ifndef MAP_MAPOBJRENDER_H
#define MAP_MAPOBJRENDER_H

// Drawing of map-object groups over the device state the scene has set: the
// world transform is the placement's matrix relative to the camera, and the
// frusta through which the scene saw a group are given in the building's
// space. The group geometry lives in two shared device pools.

#include <cstdint>

#include "math/Math.h"

class CMapObj;
class CMapObjGroup;
struct SMOBatch;
struct CMapObjFrustum;

//                      interface
void MapObjBuffersInitialize();
void MapObjBuffersDestroy();
void CMapObjRenderGroup(CMapObj* obj, uint32_t index, int sharedTileFlag, const CMapObjFrustum* frusta, uint32_t count);
void MapObjRenderGroupPtrs(CMapObjGroup* group, bool exterior);
void MapObjRenderGroupExt(CMapObj* obj, CMapObjGroup* group, const CMapObjFrustum& frustum, uint32_t number);
void MapObjRenderGroupInt(CMapObj* obj, CMapObjGroup* group, const CMapObjFrustum& frustum, uint32_t number);
void MapObjRenderLiquid(CMapObj* obj, CMapObjGroup* group);

// The day and night colours map objects are lit with, handed over by the
// world each frame: the sun's colours and direction (light 0), the window
// colours of materials lit as windows, and the deep-water colour of the
// water outside buildings.
struct MAPOBJLIGHTING {
    NVeltrax::CImVector directColor{0xFFFFFFFFu};
    NVeltrax::CImVector ambientColor{0xFF000000u};
    NVeltrax::CImVector windowDirectColor{0xFFFFFFFFu};
    NVeltrax::CImVector windowAmbientColor{0x00000000u};
    NVeltrax::CImVector deepWaterColor{0xFF082040u};
    NVeltrax::C3Vector sunDirection{0.0f, 0.0f, -1.0f};
};

void MapObjSetLighting(const MAPOBJLIGHTING& lighting);
const MAPOBJLIGHTING& MapObjLighting();
// Fixes the pixel-shader switches of map objects (at map load) from the
// pixel-shader and specular settings and the programs that loaded.
void MapObjSelectShaders(bool pixelShaders, bool specular);
// Group liquids take their textures from the map's liquid textures (the
// client's start-up); off, they draw untextured (tests without textures).
void MapObjRenderUseLiquidTextures(bool on);

// Batches drawn since start, each pass counted (tests and benchmarks).
extern uint32_t g_mapObjBatchesDrawn;
// Called after each batch's draw, the device state as it drew (tests).
extern void (*g_mapObjDrawObserver)(const CMapObjGroup* group, const SMOBatch& batch);
// Groups drawn with the fog of the building the camera stands in.
extern uint32_t g_mapObjFoggedGroups;

#endif
