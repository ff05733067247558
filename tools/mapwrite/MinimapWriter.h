#ifndef TOOLS_MAPWRITE_MINIMAPWRITER_H
#define TOOLS_MAPWRITE_MINIMAPWRITER_H

// Writer of a map's minimap pictures and world-map zone file from its
// description: one picture per terrain tile, shaded from the surface in
// closed form, under hashed names listed in the minimap folder's
// translation file, the interior pictures of buildings (one per cell of a
// group), and the 128 x 128 zone grid of the world map with the map's
// area on the cells its tiles cover, with the continent's pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapwrite/MapWriter.h"

// One interior picture: the plain name the client asks for ("<building>_
// <group>_<x>_<y>.ztx"), the cell's square in the building's space, the
// floor rectangle inside it that is painted, and its colour.
struct MinimapInteriorPicture {
    std::string plain;
    float cellX0 = 0.0f, cellY0 = 0.0f, cellSize = 16.0f;
    float floorX0 = 0.0f, floorY0 = 0.0f, floorX1 = 0.0f, floorY1 = 0.0f;
    uint32_t colour = 0xFFC08040;
};

//                      interface
// The stored name of a plain name: its hash in hex, the extension kept.
std::string MinimapStoredName(const std::string& plain);
// The tile picture of minimap area (x from world y, y from world x).
std::vector<uint32_t> MinimapTilePixels(const MapDesc& desc, int32_t areaX, int32_t areaY, uint32_t size);
// Writes "Textures/Minimap/md5translate.txt" and every picture it names
// (the map's tiles and the interiors) below outDir, with the minimap's
// round mask "Textures/MinimapMask.ztx" and its icon atlases
// "Interface/Minimap/POIIcons.ztx" and "ObjectIcons.ztx".
bool MinimapWriteAll(const MapDesc& desc, const std::vector<MinimapInteriorPicture>& interiors,
                     const std::string& outDir);
// Writes "Interface/WorldMap/<continent>.zmp" (the map's area on its tiles'
// cells) and the continent's twelve pictures "Interface/WorldMap/
// <continent>/<continent><n>.ztx" (4 x 3 of 256, the world picture's
// layout) below outDir.
bool WorldMapWriteAll(const MapDesc& desc, const std::string& continent, uint32_t areaId, float left, float right,
                      float top, float bottom, const std::string& outDir);

#endif
