#ifndef WORLD_WORLDDECAL_H
#define WORLD_WORLDDECAL_H

// Projected decals: a texture laid straight down the z axis onto the world
// triangles inside a box, faded toward the box's top and bottom. The caller
// binds the decal texture on unit 0 and sets its blending; every other state
// and transform changed here is restored.

#include <cstdint>

struct HMODEL__;
struct HTEXTURE__;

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

// Blob shadows: the shadow level of detail (0 none, 1 blob) and its console
// command, the blob texture, and the fade texture the projected textures of
// the world share (the map's ProjectTex2dGetFade: made at the unit module's
// start, refilled when blob shadows come back). The scene casts one under
// each object it draws that has one (RenderObjects).
constexpr float SHADOW_EXTENT_ABOVE = 1.0f;
constexpr float SHADOW_EXTENT_BELOW = 1.6666666f;
// The blob's world query: the surfaces the circles are laid on (0x122) and
// liquid surfaces (0x10000).
constexpr uint32_t SHADOW_PROJECT_FLAGS = 0x10122;
void ShadowInit();
void ShadowDestroy();
int32_t ShadowGetLOD();
HTEXTURE__* ShadowGetBlobTexture();
// The console command "shadowLOD" (0 or 1).
int ConsoleCommand_ShadowLOD(const char* command, const char* arguments);
// For a model of extents placed by a matrix relative to the camera at
// `camera`: the world box the blob is projected in (the bounds of the turned
// footprint, from 1.67 half heights below the model's origin to one above)
// and the turn of the blob in it. False for a model without size.
bool ShadowProjection(const CAaBox& extents, const C44Matrix& m, const C3Vector& camera, CAaBox& box,
                      C44Matrix& texture);
// The blob's colour for the day's shadow colour.
CImVector ShadowColor(CImVector shadow);
// Draws a model's blob shadow when the level is 1; the matrix places the
// model relative to the camera.
void ShadowRender(HMODEL__* model, const C44Matrix& world, void* user);
// Test observation: every ProjectTex2d call with its arguments.
using PROJECTTEXOBSERVER = void (*)(const CAaBox& box, CImVector color, const C44Matrix* extra, float fadeOffset,
                                    uint32_t flags);
void ProjectTexSetObserver(PROJECTTEXOBSERVER observer);

#endif
