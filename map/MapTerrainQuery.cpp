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
/// the first chunk liquid whose surface lies above the point, 15 when none.
uint32_t CMap::QueryLiquidStatus(const C3Vector& p, float* level) {
    const float mx = MAP_CENTER - p.y, my = MAP_CENTER - p.x;
    if (!(mx >= 0.0f && my >= 0.0f && mx < 2.0f * MAP_CENTER && my < 2.0f * MAP_CENTER)) {
        return MAP_LIQUID_NONE;
    }
    const int32_t ux = int32_t(std::floor(0.24f * mx)), uy = int32_t(std::floor(0.24f * my));
    CMapArea* area = areaTable[((uy >> 7) & 63) * 64 + ((ux >> 7) & 63)];
    CMapChunk* chunk = area != nullptr ? area->chunkTable[((uy >> 3) & 15) * 16 + ((ux >> 3) & 15)] : nullptr;
    if (chunk == nullptr) {
        return MAP_LIQUID_NONE;
    }
    for (const CChunkLiquid* liquid : chunk->liquids) {
        if (liquid == nullptr) {
            continue;
        }
        const uint32_t kind = liquid->Tile(uint32_t(ux & 7), uint32_t(uy & 7)) & 0x0F;
        if (kind == MAP_LIQUID_NONE) {
            continue;
        }
        float h = 0.0f;
        C3Vector flow;
        liquid->GetHeightFlow(p, 0.24f * mx - float(ux), 0.24f * my - float(uy), uint32_t(ux & 7), uint32_t(uy & 7), &h,
                              &flow);
        if (p.z < h) {
            if (level != nullptr) {
                *level = h;
            }
            return kind;
        }
    }
    return MAP_LIQUID_NONE;
}
