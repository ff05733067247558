#ifndef DB_DBAREA_H
#define DB_DBAREA_H

// The area model: the area of a position, zones and sub-areas, the sound
// values of a place, the zone-change rule, explored bits, breath, and the
// world-map coordinates with the continent area grid (.zmp).

#include <cstdint>
#include <vector>

#include "db/DBRecords.h"

constexpr uint32_t AREA_EXPLORED_BYTES = 128;  // 32 words of explored-area bits
constexpr uint32_t AREA_EXPLORED_BITS = AREA_EXPLORED_BYTES * 8;
constexpr uint32_t ZMP_GRID_SIZE = 128;
constexpr uint32_t ZMP_FILE_BYTES = ZMP_GRID_SIZE * ZMP_GRID_SIZE * 4;

// The five sound values of a place.
struct AreaSounds {
    int32_t providerPrefID = 0;
    int32_t providerPrefUnderwaterID = 0;
    int32_t ambienceID = 0;
    int32_t zoneMusicID = 0;
    int32_t introMusicID = 0;
};

// What the map's probes found under a position.
struct AreaProbe {
    bool hitMapObject = false;  // a map object no farther down than the terrain
    int32_t wmoID = 0;          // its map object id and placement name set
    int32_t nameSetID = 0;
    int32_t chunkAreaID = 0;  // area id of the terrain chunk at the position
};


// A continent's area grid: WorldMapArea ids by cell, row-major.
class WorldMapAreaGrid {
public:
    //                  interface
    // Reads a .zmp image of 65536 bytes and turns area ids into WorldMapArea
    // ids of the continent's zones; false for an image of another size.
    bool Load(const void* data, uint32_t size, int32_t continentID);
    // The WorldMapArea id under world (X, Y), 0 off the grid or without a zone.
    int32_t CellAt(float worldX, float worldY) const;
    int32_t Cell(uint32_t row, uint32_t column) const;

private:
    std::vector<int32_t> m_cells;
};

//                      interface
// The zone of an area: its parent when it has one, else the area itself.
int32_t AreaGetZoneID(int32_t areaID);
// The area of a position: the map's area on a one-object map, the map
// object's root row area, else the terrain chunk's area.
int32_t AreaOfPosition(const MapRec* map, bool globalMapObject, const AreaProbe& probe);
// Sound values of an outdoor place: the sub-area's, else the zone's.
AreaSounds AreaChooseSounds(const AreaTableRec* subArea, const AreaTableRec* zone);
// Sound values inside a map object: the group row's, else the root row's;
// all 0 without a group row.
AreaSounds AreaChooseSoundsIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root);
// Explored test: bit n of the 128-byte field; n of 1024 or more counts as
// explored, a negative n as not explored.
bool AreaIsExplored(const uint8_t* exploredBytes, uint32_t byteCount, int32_t exploreBit);
// Revealed on the world map: a negative m_ExploreValue, or explored.
bool AreaIsRevealed(const AreaTableRec& area, const uint8_t* exploredBytes, uint32_t byteCount);
bool AreaBreathOutdoors(int32_t areaID);
bool AreaBreathIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root);

#endif
