#ifndef MAP_MAPOBJMAIN_H
#define MAP_MAPOBJMAIN_H

// The map-object share of the map's lifecycle: started with the map's
// record pools, advanced once per map update, emptied when a map unloads,
// and shut down with the map.

#include "math/Math.h"

//                      interface
void MapObjInitialize();
void MapObjDestroy();
void MapObjUnload();
// The first chore of a map update: expiry of map objects, group data and
// device blocks by the frame time.
void MapObjUpdateCache(float tickSec);
// A later chore, after the tiles: the placements' set-up and group reads
// inside the object bounds (group files waited for inside the group bounds);
// the set-up placements in view join the scene when `render` is set.
void MapObjUpdateDefs(const NVeltrax::CAaBox& objectBounds, const NVeltrax::CAaBox& groupBounds, bool render = true);

#endif
