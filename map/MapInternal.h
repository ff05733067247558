#ifndef MAP_MAPINTERNAL_H
#define MAP_MAPINTERNAL_H

// Helpers shared by the map's own files (not part of the map's interface).

#include <cstdint>

#include "map/Map.h"
#include "map/MapRender.h"

class QCritSect;

// printf into a bounded buffer, cut at its size (map paths are bounded by
// their 256-character buffers).
void MapFormat(char* out, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void MapMemCreateHeaps();
void MapMemFreeLayers();
void MapMemFreeRawBlocks();
// The map critical section: serialises tile file reads.
QCritSect& MapCritSect();
// A name from a map file made safe to open: slashes turned into backslashes;
// false (reported against `file`) for an absolute name, a drive prefix, a
// ".." part, a control character or a name that does not fit.
bool MapNormaliseName(const char* file, const char* name, uint32_t avail, char* out, uint32_t outSize);
// Chunk render resources (buffers, alpha and shadow textures).
void MapChunkRenderDestroy();
void MapChunkFreeGxBuf(CMapChunk* chunk);
void MapChunkFreeAlphaTex(CChunkLayer* layer);
void MapChunkFreeShadowTex(CMapChunk* chunk);
int32_t MapChunkTexRecycledBytes(bool combined);
void MapChunkTexFreeLists();
void MapChunkCreateAlphaTex(CChunkLayer* layer);
void MapChunkCreateShadowTex(CMapChunk* chunk);
void MapChunkCreateAlphaShadow(CMapChunk* chunk);
uint32_t MapChunkCombinedTexel(CMapChunk* chunk, uint32_t x, uint32_t y);
void MapChunkLodCreateTree(int32_t depth, int32_t lod, uint32_t levels, uint32_t holes, int32_t d, int32_t e);
void MapChunkRenderLayers(CMapChunk* chunk, const CGxBatch& batch);
void MapChunkRenderLayersShader(CMapChunk* chunk, const CGxBatch& batch, CGxPixelShader* shader);
float MapLiquidRiverDepth(uint8_t d);
float MapLiquidOceanDepth(uint8_t d);
void MapWaterInitialize();
CGxTex* MapWaterDiffTex(uint32_t river);
void MapWaterDestroy();

// A bounded reader of a map file image: every read checks the bounds first.
struct MapSpan {
    const uint8_t* data;
    uint32_t size;
    bool Has(uint32_t offset, uint32_t bytes) const { return offset <= size && bytes <= size - offset; }
};

#endif
