#include "db/DBArea.h"

#include <cmath>

#include "base/Quarn.h"
#include "db/DBClient.h"

namespace {

// The value of the inner record when it is not 0, else the outer one's.
int32_t Inner(int32_t inner, int32_t outer) { return inner != 0 ? inner : outer; }

// Cell index 0..127 of a world coordinate, or -1 off the grid (NaN included).
int32_t GridIndex(float world) {
    const float f = 128.0f * (0.5f - world / 34133.332f);
    if (!(f >= 0.0f && f < 128.0f)) {
        return -1;
    }
    return static_cast<int32_t>(f);
}

}  // namespace

// Returns the zone of an area; an area without a record is its own zone.
int32_t AreaGetZoneID(int32_t areaID) {
    const AreaTableRec* rec = g_areaTableDB.GetRecord(areaID);
    if (rec == nullptr || rec->m_ParentAreaID == 0) {
        return areaID;
    }
    return rec->m_ParentAreaID;
}

// Returns the area of a position from the map record and the probes.
int32_t AreaOfPosition(const MapRec* map, bool globalMapObject, const AreaProbe& probe) {
    if (globalMapObject && map != nullptr && map->m_AreaTableID != 0) {
        return map->m_AreaTableID;
    }
    if (probe.hitMapObject) {
        const WMOAreaTableRec* root = nullptr;
        if (SDBWMOAreaTableLookup(probe.wmoID, probe.nameSetID, -1, root) && root->m_AreaTableID != 0) {
            return root->m_AreaTableID;
        }
    }
    return probe.chunkAreaID;
}

// Returns the sound values of a sub-area falling back to its zone.
AreaSounds AreaChooseSounds(const AreaTableRec* subArea, const AreaTableRec* zone) {
    AreaSounds s;
    const AreaTableRec none{};
    const AreaTableRec& in = subArea ? *subArea : none;
    const AreaTableRec& out = zone ? *zone : none;
    s.providerPrefID = Inner(in.m_SoundProviderPrefID, out.m_SoundProviderPrefID);
    s.providerPrefUnderwaterID = Inner(in.m_SoundProviderPrefUnderwaterID, out.m_SoundProviderPrefUnderwaterID);
    s.ambienceID = Inner(in.m_AmbienceID, out.m_AmbienceID);
    s.zoneMusicID = Inner(in.m_ZoneMusicID, out.m_ZoneMusicID);
    s.introMusicID = Inner(in.m_IntroMusicID, out.m_IntroMusicID);
    return s;
}

// Returns the sound values of a building group falling back to its root row.
AreaSounds AreaChooseSoundsIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root) {
    AreaSounds s;
    if (group == nullptr) {
        return s;
    }
    const WMOAreaTableRec none{};
    const WMOAreaTableRec& out = root ? *root : none;
    s.providerPrefID = Inner(group->m_SoundProviderPrefID, out.m_SoundProviderPrefID);
    s.providerPrefUnderwaterID = Inner(group->m_SoundProviderPrefUnderwaterID, out.m_SoundProviderPrefUnderwaterID);
    s.ambienceID = Inner(group->m_AmbienceID, out.m_AmbienceID);
    s.zoneMusicID = Inner(group->m_ZoneMusicID, out.m_ZoneMusicID);
    s.introMusicID = Inner(group->m_IntroMusicID, out.m_IntroMusicID);
    return s;
}


// Tests explored bit n; the bit is range-checked against the field given.
bool AreaIsExplored(const uint8_t* exploredBytes, uint32_t byteCount, int32_t exploreBit) {
    if (exploreBit < 0) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(exploreBit);
    if (n >= AREA_EXPLORED_BITS) {
        return true;
    }
    if (exploredBytes == nullptr || n / 8 >= byteCount) {
        return false;
    }
    return (exploredBytes[n / 8] >> (n % 8)) & 1u;
}

// Returns whether the world map shows the area without further exploring.
bool AreaIsRevealed(const AreaTableRec& area, const uint8_t* exploredBytes, uint32_t byteCount) {
    return area.m_ExploreValue < 0 || AreaIsExplored(exploredBytes, byteCount, area.m_ExploreBit);
}

// Breath outdoors: the area's cold flag, or its zone's for a sub-area.
bool AreaBreathOutdoors(int32_t areaID) {
    const AreaTableRec* area = g_areaTableDB.GetRecord(areaID);
    if (area == nullptr) {
        return false;
    }
    if (area->m_Flags & 0x1) {
        return true;
    }
    const AreaTableRec* zone = area->m_ParentAreaID != 0 ? g_areaTableDB.GetRecord(area->m_ParentAreaID) : nullptr;
    return zone != nullptr && (zone->m_Flags & 0x1) != 0;
}

// Breath indoors: the group's own flag when it has flag 0x2, else the root's.
bool AreaBreathIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root) {
    if (group == nullptr) {
        return false;
    }
    if (group->m_Flags & 0x2) {
        return (group->m_Flags & 0x1) != 0;
    }
    return root != nullptr && (root->m_Flags & 0x1) != 0;
}

// Reads the grid and maps each cell's area to its zone's WorldMapArea row.
bool WorldMapAreaGrid::Load(const void* data, uint32_t size, int32_t continentID) {
    m_cells.clear();
    if (data == nullptr || size != ZMP_FILE_BYTES) {
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_cells.resize(ZMP_GRID_SIZE * ZMP_GRID_SIZE, 0);
    for (uint32_t i = 0; i < ZMP_GRID_SIZE * ZMP_GRID_SIZE; ++i) {
        const int32_t area = QLoadI32(bytes + i * 4);
        if (area == 0) {
            continue;
        }
        const int32_t zone = AreaGetZoneID(area);
        for (int32_t r = 0; r < g_worldMapAreaDB.GetNumRecords(); ++r) {
            const WorldMapAreaRec* rec = g_worldMapAreaDB.GetRecordByIndex(r);
            if (rec->m_AreaID != 0 && rec->m_AreaID == zone && rec->m_ContinentID == continentID) {
                m_cells[i] = rec->m_ID;
                break;
            }
        }
    }
    return true;
}

// Returns the WorldMapArea id of a cell; 0 off the grid or before Load.
int32_t WorldMapAreaGrid::Cell(uint32_t row, uint32_t column) const {
    if (m_cells.empty() || row >= ZMP_GRID_SIZE || column >= ZMP_GRID_SIZE) {
        return 0;
    }
    return m_cells[row * ZMP_GRID_SIZE + column];
}

// Returns the WorldMapArea id under a world position; 0 off the grid.
int32_t WorldMapAreaGrid::CellAt(float worldX, float worldY) const {
    const int32_t row = GridIndex(worldX);
    const int32_t column = GridIndex(worldY);
    if (row < 0 || column < 0) {
        return 0;
    }
    return Cell(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
}
