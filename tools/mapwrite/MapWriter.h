#ifndef TOOLS_MAPWRITE_MAPWRITER_H
#define TOOLS_MAPWRITE_MAPWRITER_H

// Writer of terrain maps from a compact description: the whole-map file,
// the low-resolution file and one tile file per tile of an analytic surface
// (a plane, Gaussian hills and channels, whose heights and normals have a
// closed form), with four texture layers (alpha maps from simple rules), shadow
// maps, holes, rivers and oceans, sound emitters and doodad placements.
// Tests compute their expected values from the same closed form.

#include <cstdint>
#include <string>
#include <vector>

struct MapHill {
    float x = 0.0f, y = 0.0f, height = 0.0f, radius = 1.0f;
};

// A channel dug along a segment: the ground sinks by depth x
// exp(-(d / width)^2), d being the distance from the segment.
struct MapChannel {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f, depth = 0.0f, width = 1.0f;
};

struct MapHole {
    int32_t tileX = 0, tileY = 0, chunkX = 0, chunkY = 0;
    uint16_t mask = 0;
};

// A rectangle of chunks (global chunk columns and rows, inclusive) covered
// by a liquid surface at a fixed level wherever the terrain lies below it.
struct MapWater {
    int32_t minCol = 0, minRow = 0, maxCol = 0, maxRow = 0;
    float level = 0.0f;
    bool ocean = false;
};

struct MapDoodad {
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float scale = 1.0f;
    uint32_t uniqueId = 1;
};

// A map object (building) placed from the tile that holds its position,
// referenced by every chunk of that tile its square of half-size `radius`
// touches. `yaw` is the file's rotation about the vertical in degrees.
struct MapMapObj {
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;
    uint32_t uniqueId = 1;
    float radius = 1.0f;
};

struct MapDesc {
    std::string name = "Fixture";
    int32_t tileX0 = 0, tileY0 = 0, tileX1 = 1, tileY1 = 1;
    // Plane: z = base + slopeX (17066.666 - X) + slopeY (17066.666 - Y).
    float base = 0.0f, slopeX = 0.0f, slopeY = 0.0f;
    std::vector<MapHill> hills;
    std::vector<MapChannel> channels;
    std::vector<std::string> textures;  // up to four, layer i uses texture i
    std::vector<MapHole> holes;
    std::vector<MapWater> waters;
    std::vector<MapDoodad> doodads;
    std::vector<MapMapObj> mapObjs;
    // A map that is one building: the whole-map file names it and places it
    // (in world axes) and the map has no tiles.
    bool hasGlobal = false;
    MapMapObj global;
    uint32_t soundEmitters = 0;  // per chunk
    bool shadows = true;
    uint32_t areaId = 1;
};

//                      interface
bool MapDescParse(const std::string& text, MapDesc& desc, std::string& error);
// The surface in closed form.
float MapDescHeight(const MapDesc& desc, float x, float y);
void MapDescNormal(const MapDesc& desc, float x, float y, float out[3]);
// Layer alpha (0 to 15) of layer 1 to 3 at a world point; shadow at a point.
uint32_t MapDescAlpha(const MapDesc& desc, uint32_t layer, float x, float y);
bool MapDescShadow(const MapDesc& desc, float x, float y);
bool MapDescTileExists(const MapDesc& desc, int32_t tx, int32_t ty);

std::vector<uint8_t> MapWriteWdt(const MapDesc& desc);
std::vector<uint8_t> MapWriteWdl(const MapDesc& desc);
std::vector<uint8_t> MapWriteAdt(const MapDesc& desc, int32_t tx, int32_t ty);
// Writes "World/Maps/<name>/<name>.wdt", ".wdl" and "<name>_<x>_<y>.adt"
// below outDir (folders made as needed). False when a file cannot be written.
bool MapWriteAll(const MapDesc& desc, const std::string& outDir);
// Writes the layer textures at their game paths below outDir and the
// animated liquid textures (30 frames each), through the ZTX writer.
bool MapWriteTextures(const MapDesc& desc, const std::string& outDir);

// A small tile for fuzzing: only chunk 0, with every chunk-index entry
// pointing at it.
std::vector<uint8_t> MapWriteAdtSeed(const MapDesc& desc, int32_t tx, int32_t ty);
// Offsets inside a written tile file, for tests that damage one field.
uint32_t MapAdtChunkOffset(const std::vector<uint8_t>& adt, uint32_t chunkIndex);

#endif
