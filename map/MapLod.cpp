// The low-resolution horizon: the map's ".wdl" file (one coarse grid per
// tile), the cache of vertex blocks, and the drawing of one horizon tile.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "map/MapInternal.h"

// Only detaches the blocks from the two lists. Their memory and device buffers are released by
// Destroy, which has to run before this.
FVBBList::~FVBBList() {
    m_freeList.UnlinkAll();
    m_usedList.UnlinkAll();
}

/// Creates the pool and its blocks.
void FVBBList::Initialize(EGxPoolTarget target, EGxPoolUsage usage, uint32_t itemSize, uint32_t itemCount,
                          uint32_t blockCount) {
    // Size of one block in bytes. The pool holds the blocks back to back, so block i starts at i *
    // m_blockSize.
    m_blockSize = itemSize * itemCount;
    m_pool = GxPoolCreate(target, usage, m_blockSize * blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
        Block* block = new (QALLOCZERO(sizeof(Block))) Block();
        m_freeList.LinkNode(block, LINK_BEFORE, nullptr);
        block->buffer = GxBufCreate(m_pool, itemSize, itemCount, i * m_blockSize);
    }
}

/// A block for the client slot: a free one, or the least recently drawn
/// one unless every block was drawn within the last 10 counts.
FVBBList::Block* FVBBList::AllocVBB(Block** client) {
    // The age test compares stamps within the used list, not with the current frame. With stamps
    // from 90 to 100 the spread is 10 and the caller gets null; from 89 to 100 it is 11 and the
    // block stamped 89 is taken.
    if (m_freeList.Head() == nullptr) {
        Block* oldest = nullptr;
        uint32_t lo = UINT32_MAX, hi = 0;
        for (Block* b = m_usedList.Head(); b; b = m_usedList.Next(b)) {
            if (oldest == nullptr || b->stamp < lo) {
                lo = b->stamp;
                oldest = b;
            }
            hi = std::max(hi, b->stamp);
        }
        // oldest is null when the list has no blocks at all, for instance before Initialize.
        if (oldest == nullptr || hi - lo <= 10) {
            return nullptr;
        }
        *oldest->client = nullptr;
        // The previous holder's pointer has just been cleared through client, so that tile sees it
        // has no block and asks again on its next draw.
        oldest->client = nullptr;
        m_freeList.LinkNode(oldest, LINK_BEFORE, nullptr);
    }
    Block* block = AllocBlock(client);
    *client = block;
    return block;
}

// Moves the head of the free list to the used list. The caller makes sure the free list is not
// empty.
FVBBList::Block* FVBBList::AllocBlock(Block** client) {
    QASSERT(client);
    Block* block = m_freeList.Head();
    QASSERT(block != nullptr);
    m_usedList.LinkNode(block, LINK_BEFORE, nullptr);
    // The buffer may still hold another tile's vertices. Invalidating it makes MapRenderAreaLow
    // refill it; otherwise the old tile's shape would be drawn.
    GxBufInvalidate(block->buffer);
    block->client = client;
    return block;
}

// Gives a block back early and clears the holder's pointer to it; null is accepted.
void FVBBList::FreeVBB(Block* block) {
    if (block == nullptr) {
        return;
    }
    if (block->client != nullptr) {
        *block->client = nullptr;
    }
    block->client = nullptr;
    m_freeList.LinkNode(block, LINK_BEFORE, nullptr);
}

void FVBBList::Destroy() {
    // Only the free list is walked below, so each block must have been given back first.
    QASSERT(m_usedList.Head() == nullptr);
    while (Block* block = m_freeList.Head()) {
        block->link.Unlink();
        GxBufDestroy(block->buffer);
        // The block was built with placement new in zeroed memory, so it is destroyed and freed in
        // two steps.
        block->~Block();
        QFREE(block);
    }
    if (m_pool != nullptr) {
        // The pool goes last because the buffers were created inside it.
        GxPoolDestroy(m_pool);
        m_pool = nullptr;
    }
}

uint32_t FVBBList::FreeCount() const {
    uint32_t n = 0;
    for (Block* b = m_freeList.Head(); b; b = m_freeList.Next(b)) {
        ++n;
    }
    return n;
}

uint32_t FVBBList::UsedCount() const {
    uint32_t n = 0;
    for (Block* b = m_usedList.Head(); b; b = m_usedList.Next(b)) {
        ++n;
    }
    return n;
}

/// Reads the map's low-resolution file when it exists. A malformed file is
/// reported and gives no horizon.
void CMap::LoadWdl() {
    char name[256];
    MapFormat(name, sizeof name, "%s\\%s.wdl", mapPath, mapName);
    QFile* file = nullptr;
    if (!QFile::Open(name, &file) || file == nullptr) {
        return;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    TQGrowableArray<uint8_t> bytes;
    bytes.SetCount(size);
    uint32_t got = 0;
    // A short read counts as a failure. An empty file skips the read and is left to the MVER
    // check.
    bool read = size == 0 || (QFile::Read(file, bytes.Ptr(), size, &got, nullptr, nullptr) && got == size);
    QFile::Close(file);
    // The chunks are found by offset; only the bytes each needs must be in
    // the file, whatever size its header declares.
    const MapChunkCursor cursor(bytes.Ptr(), size);
    MapChunkRef mver;
    if (!read || !cursor.At(0, mver) || mver.tag != MapTags::MVER || mver.room < 4 || QLoadU32(mver.data) != 0x12) {
        ReportDataError(name, "expected MVER with version 0x12");
        return;
    }
    MapChunkRef maof;
    // A chunk has an 8-byte header before its data, so a 4-byte MVER puts MAOF at offset 12. 16384
    // bytes are 4096 offsets of 4 bytes.
    if (!cursor.At(8 + mver.size, maof) || maof.tag != MapTags::MAOF || maof.room < 16384) {
        ReportDataError(name, "expected MAOF with 4096 offsets");
        return;
    }
    for (uint32_t i = 0; i < 4096; ++i) {
        uint32_t ofs = QLoadU32(maof.data + 4 * i);
        // Zero marks a tile without a horizon.
        if (ofs == 0) {
            continue;
        }
        MapChunkRef mare;
        if (!cursor.At(ofs, mare) || mare.tag != MapTags::MARE || mare.room < MAP_LOW_VERTS * 2) {
            ReportDataError(name, "tile %u: no MARE chunk at 0x%X", i, ofs);
            // One bad tile is reported and skipped; the rest still load.
            continue;
        }
        areaLowOffsets[i] = ofs;
        CMapAreaLow* low = new (QALLOCZERO(sizeof(CMapAreaLow))) CMapAreaLow();
        float lo = 1e30f, hi = -1e30f;
        for (uint32_t k = 0; k < MAP_LOW_VERTS; ++k) {
            float h = float(QLoadI16(mare.data + 2 * k));
            low->heights[k] = h;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        // The table is row by row: entry 2085 is x 37, y 32. World X comes from the row and world
        // Y from the column, and both fall as the index grows, so the corner is the tile's maximum
        // in X and Y.
        int32_t x = int32_t(i % 64), y = int32_t(i / 64);
        low->cornerX = MAP_CENTER - MAP_CHUNK_SIZE * float(y * 16);
        low->cornerY = MAP_CENTER - MAP_CHUNK_SIZE * float(x * 16);
        low->bounds = CAaBox(C3Vector(low->cornerX - MAP_TILE_SIZE, low->cornerY - MAP_TILE_SIZE, lo),
                             C3Vector(low->cornerX, low->cornerY, hi));
        low->center = (low->bounds.b + low->bounds.t) * 0.5f;
        // Half the box diagonal, so the sphere encloses the whole box.
        low->radius = (low->bounds.t - low->center).Mag();
        areaLowTable[i] = low;
    }
}

namespace {

// Writes 16 bytes per vertex: position, then a white colour in device format. The order is that of
// heights, 289 corners and then 256 centres, and FillLowIndices depends on it.
void FillLowVertices(const CMapAreaLow* low, uint8_t* v) {
    uint32_t n = 0;
    auto put = [&](float x, float y, float z) {
        QStoreF32(v + 16 * n, x);
        QStoreF32(v + 16 * n + 4, y);
        QStoreF32(v + 16 * n + 8, z);
        QStoreU32(v + 16 * n + 12, GxDevFormatColor2(CImVector(0xFFFFFFFFu)).value);
        ++n;
    };
    float x = low->cornerX;
    for (uint32_t i = 0; i < 17; ++i, x -= MAP_CHUNK_SIZE) {
        float y = low->cornerY;
        for (uint32_t j = 0; j < 17; ++j, y -= MAP_CHUNK_SIZE) {
            put(x, y, low->heights[i * 17 + j]);
        }
    }
    // Centres lie half a cell in from the corner on both axes.
    x = low->cornerX - 16.666666f;
    for (uint32_t k = 0; k < 16; ++k, x -= MAP_CHUNK_SIZE) {
        float y = low->cornerY - 16.666666f;
        for (uint32_t l = 0; l < 16; ++l, y -= MAP_CHUNK_SIZE) {
            put(x, y, low->heights[289 + k * 16 + l]);
        }
    }
}

// Each cell is a fan of four triangles around its centre, all wound the same way. Row 1, column 2
// gives t = 19 and m = 307, with corners 19, 20, 36 and 37, and the first triangle is 307, 20, 19.
void FillLowIndices(uint16_t* out) {
    uint32_t n = 0;
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t col = 0; col < 16; ++col) {
            uint16_t t = uint16_t(row * 17 + col);
            uint16_t m = uint16_t(289 + row * 16 + col);
            const uint16_t tris[12] = {
                m, uint16_t(t + 1), t, m, uint16_t(t + 18), uint16_t(t + 1), m, uint16_t(t + 17), uint16_t(t + 18), m,
                t, uint16_t(t + 17)};
            std::memcpy(out + n, tris, sizeof tris);
            n += 12;
        }
    }
}

}  // namespace

/// Draws one horizon tile as a silhouette in the fog colour.
void MapRenderAreaLow(CMapAreaLow* low, const CImVector& fogColor) {
    QASSERT(low);
    GxRsPush();
    GxRsSet(GxRs_Lighting, 0);
    // With depth neither tested nor written, whatever is drawn later covers the horizon, so draw
    // order alone decides what is in front.
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Fogging, 1);
    GxRsSet(GxRs_FogStart, 0.0f);
    // Fog is complete at distance 1, which turns the white vertices into the plain fog colour.
    GxRsSet(GxRs_FogEnd, 1.0f);
    GxRsSet(GxRs_FogColor, fogColor);
    // The block is kept between draws. The cache stores the address of low->block and clears it
    // when it recycles the block, so the record must not move while it holds one.
    if (low->block == nullptr) {
        CMap::lowDetailVB.AllocVBB(&low->block);
    }
    CGxBuf* vb = nullptr;
    if (low->block != nullptr) {
        vb = low->block->buffer;
        if (!GxBufValid(vb)) {
            FillLowVertices(low, static_cast<uint8_t*>(GxBufLock(vb)));
            GxBufUnlock(vb, MAP_LOW_VERTS * 16);
        }
        // Stamped on every draw, since AllocVBB picks its victim by this value.
        low->block->stamp = MapWorldParams().frameCnt;
    } else {
        // No block could be spared, so the vertices go into a stream buffer and are written again
        // on each such draw.
        vb = GxBufStream(GxPoolTarget_Vertex, 16, MAP_LOW_VERTS);
        FillLowVertices(low, static_cast<uint8_t*>(GxBufLock(vb)));
        GxBufUnlock(vb, MAP_LOW_VERTS * 16);
    }
    GxPrimVertexPtr(vb, EGxVertexBufferFormat(7));
    // One index buffer serves every tile because they share the same layout; it is filled only
    // when its contents are not valid.
    if (!GxBufValid(CMap::lowDetailIndexBuf)) {
        uint16_t indices[MAP_LOW_INDICES];
        FillLowIndices(indices);
        GxBufData(CMap::lowDetailIndexBuf, indices, sizeof indices, 0);
    }
    GxPrimIndexPtr(CMap::lowDetailIndexBuf);
    CGxBatch batch(GxPrim_Triangles, 0, MAP_LOW_INDICES, 0, MAP_LOW_VERTS - 1);
    GxPrimRender(&batch, 1);
    GxRsPop();
}
