#ifndef DB_DBAREA_H
#define DB_DBAREA_H

// The area model: the area of a position, the sound values of a place,
// breath, and the world-map coordinates.

#include <cstdint>
#include <vector>

#include "db/DBRecords.h"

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

//                      interface
// The area of a position: the map's area on a one-object map, the map
// object's root row area, else the terrain chunk's area.
int32_t AreaOfPosition(const MapRec* map, bool globalMapObject, const AreaProbe& probe);
// Sound values of an outdoor place: the sub-area's, else the zone's.
AreaSounds AreaChooseSounds(const AreaTableRec* subArea, const AreaTableRec* zone);
// Sound values inside a map object: the group row's, else the root row's;
// all 0 without a group row.
AreaSounds AreaChooseSoundsIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root);
bool AreaBreathOutdoors(int32_t areaID);
bool AreaBreathIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root);

#endif
