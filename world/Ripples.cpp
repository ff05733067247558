// The world's entry for the footprints units leave on soft ground; the
// ripples' entry is beside the frame's water passes (World.cpp).

#include "world/World.h"

void CWorld::NewFootprint(uint32_t textureId, const C2Vector& size, const C3Vector& position, float facing, int mirror,
                          uint32_t terrainType, int player) {
    CMap::NewFootprint(textureId, size, position, facing, mirror, terrainType, player);
}
