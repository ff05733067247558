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
