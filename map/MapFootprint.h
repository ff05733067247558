#ifndef MAP_MAPFOOTPRINT_H
#define MAP_MAPFOOTPRINT_H

// Footprints: splats of a footprint texture on the ground triangles under a
// landed foot, 576 slots in two rings (the active player's 0 to 63, other
// units' 64 to 575), fading out over six seconds.

#include <cstdint>

#include "gx/Gx.h"
#include "map/MapBase.h"

struct CGxVertexPT0T1 {
    C3Vector pos;
    C2Vector tc0;  // footprint texture
    C2Vector tc1;  // fade texture
};

struct CMapFootprint {
    C3Vector position;
    uint32_t alpha = 0;
    uint32_t textureId = 0;
    uint32_t created = 0;                      // precise milliseconds
    TQGrowableArray<CGxVertexPT0T1> vertices;  // empty: the slot is free
};

enum : uint32_t { MAP_FOOTPRINTS = 576, MAP_PLAYER_FOOTPRINTS = 64 };

//                      interface
CAaBox MakeCAaBox(const C2Vector& size, const C3Vector& position);
C44Matrix MakeBasis(int mirror, float facing, const C2Vector& size);
CMapFootprint* MapFootprintSlot(uint32_t index);
// The 64 x 8 fade texture of decals and footprints (made on first use).
CGxTex* ProjectTex2dGetFade();
void ProjectTex2dDestroyFade();

#endif
