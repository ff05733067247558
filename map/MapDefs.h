#ifndef MAP_MAPDEFS_H
#define MAP_MAPDEFS_H

// The map: the streamed world map around the viewer. Code outside map/
// includes this header only.

#include "map/MapFormat.h"
#include "map/MapBase.h"
#include "map/MapLight.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapModel.h"
#include "map/MapScene.h"
#include "map/MapChunk.h"
#include "map/MapLiquid.h"
#include "map/MapLod.h"
#include "map/MapRender.h"
#include "map/MapRipple.h"
#include "map/MapFootprint.h"
#include "map/MapQuery.h"
#include "map/MapObjRender.h"
#include "map/DetailDoodad.h"
#include "map/Map.h"

#endif
