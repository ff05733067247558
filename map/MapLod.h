#ifndef MAP_MAPLOD_H
#define MAP_MAPLOD_H

// The low-resolution horizon: one coarse height grid per tile from the map's
// ".wdl" file, drawn beyond the streamed terrain from a small cache of
// fixed-size vertex blocks that recycles the least recently drawn one.

#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "map/MapBase.h"
#include "math/Math.h"

using NVeltrax::CAaBox;

constexpr uint32_t MAP_LOW_VERTS = 545;     // 17 x 17 corners, 16 x 16 centres
constexpr uint32_t MAP_LOW_INDICES = 3072;  // 256 cells x 4 triangles

class FVBBList {
public:
    struct Block {
        TQLink<Block> link;
        uint32_t stamp = 0;
        CGxBuf* buffer = nullptr;
        Block** client = nullptr;
    };
    using BLOCKLIST = TQList<Block, TMapLink<Block, &Block::link>>;

    FVBBList() = default;
    ~FVBBList();
    void Initialize(EGxPoolTarget target, EGxPoolUsage usage, uint32_t itemSize, uint32_t itemCount,
                    uint32_t blockCount);
    Block* AllocVBB(Block** client);
    void FreeVBB(Block* block);
    void Destroy();
    uint32_t FreeCount() const;
    uint32_t UsedCount() const;

private:
    Block* AllocBlock(Block** client);

    CGxPool* m_pool = nullptr;
    uint32_t m_blockSize = 0;
    BLOCKLIST m_freeList;
    BLOCKLIST m_usedList;
};

class CMapAreaLow {
public:
    CAaBox bounds;
    C3Vector center;
    float radius = 0.0f;
    float cornerX = 0.0f, cornerY = 0.0f;
    float heights[MAP_LOW_VERTS] = {};
    TQLink<CMapAreaLow> sceneLink;
    FVBBList::Block* block = nullptr;
};

#endif
