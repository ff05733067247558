#ifndef MAP_MAPLIQUID_H
#define MAP_MAPLIQUID_H

// A chunk's liquid surface of one kind (river, ocean, magma, slime), made
// from the chunk's MCLQ data, which it points into and does not copy.

#include <cstdint>

#include "gx/Gx.h"
#include "map/MapBase.h"
#include "map/MapFormat.h"

class CMapChunk;

enum : uint32_t { LQ_RIVER = 0, LQ_OCEAN = 1, LQ_MAGMA = 2, LQ_SLIME = 3, LQ_LAST = 4 };
constexpr uint32_t MD_LIQUID_NPOLY = 8;
constexpr uint32_t MAP_LIQUID_NONE = 15;

class CChunkLiquid {
public:
    static void         Destroy();

                        CChunkLiquid() = default;
                        ~CChunkLiquid();
    // Binds the record of kind `kind` (804 bytes at `data`).
    void                Create(CMapChunk* chunk, uint32_t kind, const uint8_t* data);
    CAaBox              GetAaBox() const;
    void                FreeGxBuf();
    void                Purge();
    void                Render();
    // The tile byte of cell (x, y); MAP_LIQUID_NONE low bits when the cell
    // has no liquid.
    uint8_t             Tile(uint32_t x, uint32_t y) const;
    // Liquid height at a point of the chunk (world X, Y), false where the
    // cell carries no liquid.
    bool                GetHeight(float x, float y, float* z) const;
    float               Depth(uint32_t vx, uint32_t vy) const;

    uint32_t            heapIndex = 0;
    uint32_t            kind = 0;
    CGxBuf*             vtxBuf = nullptr;
    CGxBuf*             idxBuf = nullptr;
    uint16_t            indexCount = 0;
    float               minHeight = 0.0f, maxHeight = 0.0f;
    const uint8_t*      verts = nullptr;   // 81 SLVert
    const uint8_t*      tiles = nullptr;   // 64 tile bytes
    uint32_t            flowCount = 0;
    const uint8_t*      flows = nullptr;
    CMapChunk*          owner = nullptr;
    TQLink<CChunkLiquid> sceneLink;
    TQLink<CChunkLiquid> listLink;
    float               idleTime = 0.0f;
    C3Vector            localVerts[81];
};

#endif
