#ifndef MAP_MAPOBJRENDER_H
#define MAP_MAPOBJRENDER_H

// Drawing of map-object groups over the device state the scene has set: the
// world transform is the placement's matrix relative to the camera, and the
// frusta through which the scene saw a group are given in the building's
// space. The group geometry lives in two shared device pools.

#include <cstdint>

class CMapObj;
class CMapObjGroup;
struct CMapObjFrustum;

//                      interface
void        MapObjBuffersInitialize();
void        MapObjBuffersDestroy();
void        CMapObjRenderGroup(CMapObj* obj, uint32_t index, int sharedTileFlag,
                               const CMapObjFrustum* frusta, uint32_t count);
void        MapObjRenderGroupPtrs(CMapObjGroup* group, bool exterior);
void        MapObjRenderGroupExt(CMapObj* obj, CMapObjGroup* group, const CMapObjFrustum& frustum,
                                 uint32_t number);
void        MapObjRenderGroupInt(CMapObj* obj, CMapObjGroup* group, const CMapObjFrustum& frustum,
                                 uint32_t number);
void        MapObjRenderLiquid(CMapObj* obj, CMapObjGroup* group);

// Batches drawn since start (tests and benchmarks).
extern uint32_t g_mapObjBatchesDrawn;

#endif
