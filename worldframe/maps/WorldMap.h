#ifndef WORLDFRAME_MAPS_WORLDMAP_H
#define WORLDFRAME_MAPS_WORLDMAP_H

// The world map: the continents and their zones with each continent's
// 128 x 128 grid of the zones covering it, the map shown (the world, one
// continent or one of its zones), and the conversion of world positions to
// positions on the shown map, with the script functions the interface's
// world-map window draws from.

#include <cstdint>
#include <vector>

#include "math/Math.h"

struct WorldMapContinentInfo {
    int32_t mapID = 0;
    int32_t worldMapAreaID = 0;
    std::vector<int32_t> zones;      // zone record ids, by zone name
    std::vector<uint32_t> areaGrid;  // 128 x 128 zone record ids, row-major
    float top = 0.0f, left = 0.0f, bottom = 0.0f, right = 0.0f;
};

// One landmark of the shown map: its point-of-interest row and its place
// in map fractions.
struct WorldMapLandmarkInfo {
    int32_t areaPOIID = 0;
    float x = 0.0f;
    float y = 0.0f;
};

constexpr uint32_t kWorldMapGrid = 128;
constexpr uint32_t kZoneFileBytes = kWorldMapGrid * kWorldMapGrid * 4;

class CGWorldMap {
public:
    //                  interface
    static void InitializeGame();
    static void ShutdownGame();
    static void SetMap(int32_t continent, int32_t zone);
    static void SetMapToCurrentZone();
    // The position on the shown map (fractions, y down); false when the
    // position is not on it (then 0, 0).
    static bool GetWorldPosition(const NVeltrax::C2Vector& world, int32_t mapId, float* x, float* y);
    // The position on the whole world picture (fractions, y up); false when
    // the map is on no continent of the picture.
    static bool GetWorldPositionEx(float worldX, float worldY, int32_t mapId, float* x, float* y);
    static int32_t GetMapAreaFromPos(float x, float y);
    static void ProcessClick(float x, float y);
    static void GetPlayerPosition(uint64_t guid, float* x, float* y);
    // The shown map's height in picture units for a width of 1002 (0 for
    // the world view or a missing record).
    static int32_t GetMapHeight();
    // The map the cursor would select at a map position.
    static int32_t GetMapHighlight(float x, float y);
    // Whether the active player has explored an area by its explore index.
    static bool IsExplored(int32_t exploreBit);
    // While in the world: a change of the player's explored zones rebuilds
    // the shown map's landmarks and overlays.
    static void EnterWorld();
    static void LeaveWorld();

    static std::vector<WorldMapLandmarkInfo> m_landmarks;
    static uint32_t m_numLandmarks;
    static std::vector<int32_t> m_overlays;
    static uint32_t m_numOverlays;

    static int32_t m_currentContinent;
    static int32_t m_currentZone;
    static std::vector<WorldMapContinentInfo> m_continents;
};

// The order of a continent's zone list: by the zones' localised area names,
// case counting; a zone whose name cannot be had comes after every named one.
bool QSortZones(int32_t a, int32_t b);

// A zone file's 128 x 128 little-endian area ids into a grid (false when
// the file is shorter than the grid; the grid is then all 0).
bool WorldMapReadZoneGrid(const uint8_t* data, uint32_t size, std::vector<uint32_t>& grid);
// The grid cell of fractions u (columns) and v (rows) in [0, 1]; a fraction
// of exactly 1 reads the last cell.
uint32_t WorldMapGridIndex(float u, float v);

// What the world map needs of the game interface (null entries: none).
struct WORLDMAPIMPORTS {
    // the GUID a unit token names (0: none)
    uint64_t (*guidFromToken)(const char* token) = nullptr;
    // the area the player is in
    int32_t (*currentArea)() = nullptr;
    // fires an interface event by its name ("WORLD_MAP_UPDATE")
    void (*signalEvent)(const char* name) = nullptr;
    // the map and position of the player's corpse (map -1: none)
    void (*corpseLocation)(int32_t* mapId, float position[3]) = nullptr;
    // a party member out of sight: its map and world x and y as the party
    // reports them (false: not a member, or no report)
    bool (*partyMemberLocation)(uint64_t guid, int32_t* mapId, float* x, float* y) = nullptr;
};
void WorldMapSetImports(const WORLDMAPIMPORTS* imports);
const WORLDMAPIMPORTS& WorldMapImports();
void WorldMapRegisterScriptFunctions();
void WorldMapUnregisterScriptFunctions();

#endif
