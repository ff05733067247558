#ifndef MAP_MAPRENDER_H
#define MAP_MAPRENDER_H

// What the world scene draws of the map: terrain chunks, their liquids and
// the low-resolution horizon, each over the device state the scene's pass
// has set (world transform at the object's camera-relative position).

#include <cstdint>

#include "gx/Gx.h"

class CMapChunk;
class CChunkLiquid;
class CMapAreaLow;
struct HTEXTURE__;

//                      interface
// Sizes the pooled chunk buffers (the world calls it when the far clip grows).
void MapChunkPoolSize(uint32_t vtxBytes, uint32_t idxBytes);
void MapChunkRender(CMapChunk* chunk);
void MapChunkUpdateClipBuffer(const CMapChunk* chunk);
// The chunk's current mesh as 16-bit grid indices (key = lod << 16 plus the
// finer neighbours' levels); returns the count (at most 768).
uint32_t MapChunkBuildMesh(const CMapChunk* chunk, uint32_t key, uint32_t levels, uint16_t* out);
// The static meshes of levels 2 and 3 (made once at the chunk class's start):
// per buffer position its grid vertex, and the index list of buffer positions.
void MapChunkCreateRenderLists();
bool MapChunkStaticMesh(uint32_t level, const uint16_t** gridOf, uint32_t* vertexCount, const uint16_t** indices,
                        uint32_t* indexCount);
// The unpacked alpha texel (x, y) of a layer as its texture fill supplies it.
uint32_t MapChunkAlphaTexel(const class CChunkLayer* layer, uint32_t x, uint32_t y);
void MapRenderChunkLiquid(CChunkLiquid* liquid);
// The start of a frame's water drawing: the colour textures follow the
// frame's water colours again on their next use.
void MapWaterNewFrame();
void MapRenderAreaLow(CMapAreaLow* areaLow, const NVeltrax::CImVector& fogColor);
// The current animation frame of a liquid texture kind; allLoaded tells
// whether every frame of the kind has its device texture.
HTEXTURE__* MapGetLiquidTexture(uint32_t kind, bool* allLoaded);

#endif
