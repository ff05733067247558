// Terrain position queries: the chunk under a world point, its height and
// normal, and the chunk indices of a point.

#include <algorithm>
#include <cmath>

#include "map/MapInternal.h"

/// Chunk column (from world Y) and row (from world X) of a point.
void CMap::WorldToChunk(float x, float y, int32_t* column, int32_t* row) {
    double c = std::floor(double(MAP_CHUNK_SCALE * (MAP_CENTER - y)));
    double r = std::floor(double(MAP_CHUNK_SCALE * (MAP_CENTER - x)));
    *column = std::isfinite(c) ? int32_t(std::clamp(c, -1.0e6, 1.0e6)) : -1;
    *row = std::isfinite(r) ? int32_t(std::clamp(r, -1.0e6, 1.0e6)) : -1;
}

/// The loaded chunk holding a point, or null.
CMapChunk* CMap::GetChunk(float x, float y) {
    int32_t c = 0, r = 0;
    WorldToChunk(x, y, &c, &r);
    if (c < 0 || r < 0 || c >= MAP_CHUNKS || r >= MAP_CHUNKS) {
        return nullptr;
    }
    CMapArea* area = areaTable[(r >> 4) * 64 + (c >> 4)];
    return area != nullptr ? area->chunkTable[(r & 15) * 16 + (c & 15)] : nullptr;
}

bool CMap::GetTerrainHeight(const C3Vector& p, float* z, C3Vector* normal) {
    CMapChunk* chunk = GetChunk(p.x, p.y);
    return chunk != nullptr && chunk->GetHeight(p.x, p.y, z, normal);
}

/// The liquid at a world point: the liquid tile's kind (low four bits) of
/// the chunk liquid whose surface lies above the point, 15 when none.
uint32_t CMap::QueryLiquidStatus(const C3Vector& p, float* level) {
    CMapChunk* chunk = GetChunk(p.x, p.y);
    if (chunk == nullptr) {
        return MAP_LIQUID_NONE;
    }
    for (uint32_t kind = 0; kind < LQ_LAST; ++kind) {
        const CChunkLiquid* liquid = chunk->liquids[kind];
        float h = 0.0f;
        if (liquid != nullptr && liquid->GetHeight(p.x, p.y, &h) && p.z < h) {
            float fr = (chunk->chunkPos.x - p.x) / MAP_CELL_SIZE;
            float fc = (chunk->chunkPos.y - p.y) / MAP_CELL_SIZE;
            uint32_t row = std::min(7u, uint32_t(std::max(0.0f, fr)));
            uint32_t col = std::min(7u, uint32_t(std::max(0.0f, fc)));
            if (level != nullptr) {
                *level = h;
            }
            return liquid->Tile(col, row) & 0x0F;
        }
    }
    return MAP_LIQUID_NONE;
}
