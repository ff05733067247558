#ifndef MAP_MAPLIQUID_H
#define MAP_MAPLIQUID_H

// A chunk's liquid surface of one kind (river, ocean, magma, slime), made
// from the chunk's MCLQ data, which it points into and does not copy.

#include <cstdint>

#include "gx/Gx.h"
#include "map/MapBase.h"
#include "map/MapFormat.h"

class CMapChunk;
struct CWTriData;

enum : uint32_t { LQ_RIVER = 0, LQ_OCEAN = 1, LQ_MAGMA = 2, LQ_SLIME = 3, LQ_LAST = 4 };
constexpr uint32_t MD_LIQUID_NPOLY = 8;
constexpr uint32_t MAP_LIQUID_NONE = 15;

class CChunkLiquid {
public:
    static void Destroy();
    // Sizes the pooled buffers for `count` liquids; the pool only grows.
    static void PoolSize(uint32_t count);
    static uint32_t BufCount();
    static uint32_t FreeBufCount();
    // Strip indices of the tiles whose kind (low nibble) is `tileKind`: a
    // doubled opening index and a repeated closing index per run of tiles.
    // Writes at most 192 indices; returns the count.
    static uint32_t Render0I(const uint8_t* tiles, uint32_t tileKind, uint16_t* out);

    CChunkLiquid() = default;
    ~CChunkLiquid();
    // Binds the record of kind `kind` (804 bytes at `data`).
    void Create(CMapChunk* chunk, uint32_t kind, const uint8_t* data);
    CAaBox GetAaBox() const;
    // Pooled buffers when the pool has some, else this frame's stream
    // buffers (refilled and asked again on every draw).
    void AllocGxBuf();
    void FreeGxBuf();
    // The 81 vertices (position, normal, texture coordinate; 32 bytes each).
    void FillVertices(uint8_t* out) const;
    // Triangles of the tiles in `rect` (x columns, y rows) that reach the z
    // range of `box` (relative to the chunk's position) into the collector;
    // true when any triangle passed the z test.
    bool GetTris(CWTriData& result, const CAaBox& box, const CiRect& rect) const;
    // Height at world point `p` in tile (x, y) at fraction (fx, fy) of the
    // tile; the flow is set for every point under the surface and zero above
    // it, so no earlier value survives.
    void GetHeightFlow(const C3Vector& p, float fx, float fy, uint32_t x, uint32_t y, float* height,
                       C3Vector* flow) const;
    void Purge();
    void Render();
    // The tile byte of cell (x, y); MAP_LIQUID_NONE low bits when the cell
    // has no liquid.
    uint8_t Tile(uint32_t x, uint32_t y) const;
    // Liquid height at a point of the chunk (world X, Y), false where the
    // cell carries no liquid.
    bool GetHeight(float x, float y, float* z) const;
    float Depth(uint32_t vx, uint32_t vy) const;

    uint32_t heapIndex = 0;
    uint32_t kind = 0;
    CGxBuf* vtxBuf = nullptr;
    CGxBuf* idxBuf = nullptr;
    uint16_t indexCount = 0;
    float minHeight = 0.0f, maxHeight = 0.0f;
    const uint8_t* verts = nullptr;  // 81 SLVert
    const uint8_t* tiles = nullptr;  // 64 tile bytes
    uint32_t flowCount = 0;
    const uint8_t* flows = nullptr;
    CMapChunk* owner = nullptr;
    TQLink<CChunkLiquid> sceneLink;
    TQLink<CChunkLiquid> listLink;
    float idleTime = 0.0f;
    C3Vector localVerts[81];
};

#endif
