#ifndef WORLD_WORLDDECAL_H
#define WORLD_WORLDDECAL_H

// Projected decals: a texture laid straight down the z axis onto the world
// triangles inside a box, faded toward the box's top and bottom. The caller
// binds the decal texture on unit 0 and sets its blending; every other state
// and transform changed here is restored.

#include <cstdint>

#include "map/MapDefs.h"
#include "world/WorldQuery.h"

//                      interface
void ProjectTex2d(const CAaBox& box, CImVector color, const C44Matrix* extra, float fadeOffset, uint32_t flags);
void ProjectTexRenderVerticesPC(const CWTriData::Batch& batch, CImVector color);
// Releases the fade texture (ProjectTex2dGetFade of the map).
void ProjectTexDestroy();
// Batches drawn by the last ProjectTex2d (those of 10,923 indices or more
// are skipped).
uint32_t ProjectTexLastBatches();

#endif
