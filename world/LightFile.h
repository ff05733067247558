#ifndef WORLD_LIGHTFILE_H
#define WORLD_LIGHTFILE_H

// The map's light file ("lights.lit" in the map folder): a global light and
// area lights, each with four blocks of key-framed tracks, read into a
// light group and converted to world units.

#include <cstdint>

#include "world/DayNight.h"

class QFile;

constexpr uint32_t LIGHT_FILE_VERSION = 0x80000004u;
constexpr uint32_t LIGHT_FILE_HEADER = 8;
constexpr uint32_t LIGHT_RECORD_BYTES = 64;
constexpr uint32_t LIGHT_BLOCK_BYTES = 5456;
constexpr uint32_t LIGHT_TRACK_KEYS = 32;

// Reads the whole file into `group`: 1 when every light was read (the group
// then holds exactly the file's lights), 0 otherwise with the group empty.
// The file's size must be the header and its records exactly.
int LoadLightsAndFog(const char* path, LightGroup& group);
// Reads one block at the file's position into `item`; false (the item left
// as it was) when the block is short or a track claims more than 32 keys.
bool ReadSingleLightGroup(QFile* file, LightDataItem& item);
// The file's units (1/36 of a world unit) and axes to the world's: area
// light positions and radii, and the fog ends of every light.
void ResetLightPos(LightGroup& group, bool dungeon);
// The light group of the loaded map, refilled for every map.
LightGroup& DayNightAreaLights();

#endif
