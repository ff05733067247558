// The world map: the continents and zone grids built at game start, the
// shown map, world positions on it, the zone under a map position, clicks
// that zoom in, and the script functions of the world-map window.

#include "worldframe/maps/WorldMap.h"

#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "archive/Archive.h"
#include "base/String.h"
#include "db/ClientDB.h"
#include "map/Map.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace NVeltrax;

int32_t CGWorldMap::m_currentContinent = -1;
int32_t CGWorldMap::m_currentZone = -1;
std::vector<WorldMapContinentInfo> CGWorldMap::m_continents;

namespace {

constexpr float kWorldSpan = 34133.332f;
WORLDMAPIMPORTS s_imports;

const WorldMapContinentRec* ContinentRecord(int32_t mapId, bool fromLast) {
    const int32_t n = g_worldMapContinentDB.GetNumRecords();
    for (int32_t i = 0; i < n; ++i) {
        const WorldMapContinentRec* rec = g_worldMapContinentDB.GetRecordByIndex(fromLast ? n - 1 - i : i);
        if (rec != nullptr && rec->m_ContinentID == mapId) {
            return rec;
        }
    }
    return nullptr;
}

const WorldMapAreaRec* ShownArea() {
    if (CGWorldMap::m_currentContinent < 0 ||
        size_t(CGWorldMap::m_currentContinent) >= CGWorldMap::m_continents.size()) {
        return nullptr;
    }
    const WorldMapContinentInfo& c = CGWorldMap::m_continents[size_t(CGWorldMap::m_currentContinent)];
    if (CGWorldMap::m_currentZone >= 0 && size_t(CGWorldMap::m_currentZone) < c.zones.size()) {
        return g_worldMapAreaDB.GetRecord(c.zones[size_t(CGWorldMap::m_currentZone)]);
    }
    return g_worldMapAreaDB.GetRecord(c.worldMapAreaID);
}

const char* AreaName(int32_t worldMapAreaId) {
    const WorldMapAreaRec* zone = g_worldMapAreaDB.GetRecord(worldMapAreaId);
    const AreaTableRec* area = zone != nullptr ? g_areaTableDB.GetRecord(zone->m_AreaID) : nullptr;
    return area != nullptr ? area->m_AreaName.Get() : nullptr;
}

// The grid's area ids become the ids of the map's zone records (an area's
// parent stands for it).
void ConvertGrid(std::vector<uint32_t>& grid, int32_t mapId) {
    for (uint32_t& cell : grid) {
        if (cell == 0) {
            continue;
        }
        const AreaTableRec* area = g_areaTableDB.GetRecord(int32_t(cell));
        if (area == nullptr) {
            cell = 0;
            continue;
        }
        const int32_t id = area->m_ParentAreaID != 0 ? area->m_ParentAreaID : int32_t(cell);
        cell = 0;
        for (int32_t i = 0; i < g_worldMapAreaDB.GetNumRecords(); ++i) {
            const WorldMapAreaRec* rec = g_worldMapAreaDB.GetRecordByIndex(i);
            if (rec != nullptr && rec->m_ContinentID == mapId && rec->m_AreaID == id) {
                cell = uint32_t(rec->m_ID);
                break;
            }
        }
    }
}

CGObject_C* ActivePlayer() { return OBJECT_PTR(ClntObjMgrGetActivePlayer()); }

//                      script functions

int Script_GetCurrentMapContinent(lua_State* L) {
    lua_pushnumber(L, CGWorldMap::m_currentContinent + 1);
    return 1;
}

int Script_GetCurrentMapZone(lua_State* L) {
    lua_pushnumber(L, CGWorldMap::m_currentZone + 1);
    return 1;
}

int Script_SetMapZoom(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetMapZoom(continentIndex [,zoneIndex])");
        return 0;
    }
    const int32_t zone = lua_isnumber(L, 2) ? int32_t(lua_tonumber(L, 2)) - 1 : -1;
    CGWorldMap::SetMap(int32_t(lua_tonumber(L, 1)) - 1, zone);
    return 0;
}

int Script_SetMapToCurrentZone(lua_State*) {
    CGWorldMap::SetMapToCurrentZone();
    return 0;
}

int Script_GetMapContinents(lua_State* L) {
    lua_checkstack(L, int(CGWorldMap::m_continents.size()) + 1);
    for (const WorldMapContinentInfo& c : CGWorldMap::m_continents) {
        const MapRec* map = g_mapDB.GetRecord(c.mapID);
        if (map != nullptr) {
            lua_pushstring(L, map->m_MapName.Get());
        } else {
            lua_pushnil(L);
        }
    }
    return int(CGWorldMap::m_continents.size());
}

int Script_GetMapZones(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetMapZones(continentIndex)");
        return 0;
    }
    const int32_t index = int32_t(lua_tonumber(L, 1)) - 1;
    if (index < 0 || size_t(index) >= CGWorldMap::m_continents.size()) {
        return 0;
    }
    const std::vector<int32_t>& zones = CGWorldMap::m_continents[size_t(index)].zones;
    lua_checkstack(L, int(zones.size()) + 1);
    for (int32_t zone : zones) {
        if (const char* name = AreaName(zone)) {
            lua_pushstring(L, name);
        } else {
            lua_pushnil(L);
        }
    }
    return int(zones.size());
}

int Script_ProcessMapClick(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: ProcessMapClick(x, y)");
        return 0;
    }
    CGWorldMap::ProcessClick(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)));
    return 0;
}

int Script_GetPlayerMapPosition(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetPlayerMapPosition(\"player\")");
        return 0;
    }
    const char* token = lua_tostring(L, 1);
    uint64_t guid = 0;
    if (s_imports.guidFromToken != nullptr) {
        guid = s_imports.guidFromToken(token);
    } else if (QStrCmpI(token, "player") == 0) {
        guid = ClntObjMgrGetActivePlayer();
    }
    float x = 0.0f, y = 0.0f;
    CGWorldMap::GetPlayerPosition(guid, &x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int Script_GetWorldLocMapPosition(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2) || !lua_isnumber(L, 3)) {
        FrameScript_DisplayError(L, "Usage: GetWorldLocMapPosition(continent, x, y)");
        return 0;
    }
    float x = 0.0f, y = 0.0f;
    CGWorldMap::GetWorldPosition(C2Vector(float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))),
                                 int32_t(lua_tonumber(L, 1)), &x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

const struct {
    const char* name;
    lua_CFunction function;
} kFunctions[] = {
    {"GetMapContinents", Script_GetMapContinents},
    {"GetMapZones", Script_GetMapZones},
    {"SetMapZoom", Script_SetMapZoom},
    {"SetMapToCurrentZone", Script_SetMapToCurrentZone},
    {"GetCurrentMapContinent", Script_GetCurrentMapContinent},
    {"GetCurrentMapZone", Script_GetCurrentMapZone},
    {"ProcessMapClick", Script_ProcessMapClick},
    {"GetPlayerMapPosition", Script_GetPlayerMapPosition},
    {"GetWorldLocMapPosition", Script_GetWorldLocMapPosition},
};

}  // namespace

void WorldMapSetImports(const WORLDMAPIMPORTS* imports) {
    s_imports = imports != nullptr ? *imports : WORLDMAPIMPORTS();
}

const WORLDMAPIMPORTS& WorldMapImports() { return s_imports; }

bool WorldMapReadZoneGrid(const uint8_t* data, uint32_t size, std::vector<uint32_t>& grid) {
    grid.assign(size_t(kWorldMapGrid) * kWorldMapGrid, 0u);
    if (data == nullptr || size < kZoneFileBytes) {
        return false;
    }
    for (size_t i = 0; i < grid.size(); ++i) {
        const uint8_t* p = data + 4 * i;
        grid[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return true;
}

uint32_t WorldMapGridIndex(float u, float v) {
    const uint32_t last = kWorldMapGrid - 1;
    const uint32_t column = std::min(uint32_t(float(kWorldMapGrid) * u), last);
    const uint32_t row = std::min(uint32_t(float(kWorldMapGrid) * v), last);
    return row * kWorldMapGrid + column;
}

void CGWorldMap::InitializeGame() {
    m_continents.clear();
    for (int32_t i = 0; i < g_worldMapAreaDB.GetNumRecords(); ++i) {
        const WorldMapAreaRec* own = g_worldMapAreaDB.GetRecordByIndex(i);
        if (own == nullptr || own->m_AreaID != 0) {
            continue;
        }
        WorldMapContinentInfo c;
        c.mapID = own->m_ContinentID;
        c.worldMapAreaID = own->m_ID;
        for (int32_t j = 0; j < g_worldMapAreaDB.GetNumRecords(); ++j) {
            const WorldMapAreaRec* zone = g_worldMapAreaDB.GetRecordByIndex(j);
            if (zone != nullptr && zone->m_AreaID != 0 && zone->m_ContinentID == c.mapID) {
                c.zones.push_back(zone->m_ID);
            }
        }
        std::sort(c.zones.begin(), c.zones.end(), [](int32_t a, int32_t b) {
            const char* na = AreaName(a);
            const char* nb = AreaName(b);
            return na != nullptr && nb != nullptr && std::strcmp(na, nb) < 0;
        });
        if (const WorldMapContinentRec* rec = ContinentRecord(c.mapID, false)) {
            const float s = rec->m_Scale;
            c.left = (s * float(rec->m_LeftBoundary) + rec->m_OffsetX + 31.3125f - 32.0f * s) / 62.625f;
            c.right = (s * float(rec->m_RightBoundary) + rec->m_OffsetX + 31.3125f - 32.0f * s) / 62.625f;
            c.top = (s * float(rec->m_TopBoundary) + rec->m_OffsetY + 20.875f - 32.0f * s) / 41.75f;
            c.bottom = (s * float(rec->m_BottomBoundary) + rec->m_OffsetY + 20.875f - 32.0f * s) / 41.75f;
        }
        char path[260];
        QStrPrintf(path, sizeof path, "Interface\\WorldMap\\%s.zmp", own->m_AreaName != nullptr ? own->m_AreaName : "");
        void* buffer = nullptr;
        uint32_t size = 0;
        if (!QFile::LoadFile(path, &buffer, &size, 0, nullptr) || buffer == nullptr) {
            continue;  // a continent without its zone file is left out
        }
        WorldMapReadZoneGrid(static_cast<const uint8_t*>(buffer), size, c.areaGrid);
        QFile::Unload(buffer);
        ConvertGrid(c.areaGrid, c.mapID);
        m_continents.push_back(std::move(c));
    }
}

void CGWorldMap::ShutdownGame() { m_continents.clear(); }

void CGWorldMap::SetMap(int32_t continent, int32_t zone) {
    if (uint32_t(continent) < m_continents.size()) {
        m_currentContinent = continent;
        m_currentZone = uint32_t(zone) < m_continents[size_t(continent)].zones.size() ? zone : -1;
    } else {
        m_currentContinent = m_currentZone = -1;
    }
    if (s_imports.signalEvent != nullptr) {
        s_imports.signalEvent("WORLD_MAP_UPDATE");
    }
}

void CGWorldMap::SetMapToCurrentZone() {
    if (ActivePlayer() == nullptr) {
        SetMap(-1, -1);
        return;
    }
    int32_t continent = -1, zone = -1;
    for (size_t i = 0; i < m_continents.size(); ++i) {
        if (m_continents[i].mapID == CMap::mapId) {
            continent = int32_t(i);
            break;
        }
    }
    const int32_t area = s_imports.currentArea != nullptr ? s_imports.currentArea() : 0;
    if (continent >= 0 && area != 0) {
        const std::vector<int32_t>& zones = m_continents[size_t(continent)].zones;
        for (size_t i = 0; i < zones.size(); ++i) {
            const WorldMapAreaRec* rec = g_worldMapAreaDB.GetRecord(zones[i]);
            if (rec != nullptr && rec->m_AreaID == area) {
                zone = int32_t(i);
                break;
            }
        }
    }
    SetMap(continent, zone);
}

bool CGWorldMap::GetWorldPositionEx(float worldX, float worldY, int32_t mapId, float* x, float* y) {
    const WorldMapContinentRec* rec = ContinentRecord(mapId, true);
    if (rec == nullptr) {
        return false;
    }
    *x = 0.5f + rec->m_OffsetX / 62.625f - rec->m_Scale * worldY / 33400.0f;
    *y = 1.0f - (0.5f + rec->m_OffsetY / 41.75f - rec->m_Scale * worldX / 22266.666f);
    return true;
}

bool CGWorldMap::GetWorldPosition(const C2Vector& world, int32_t mapId, float* x, float* y) {
    *x = *y = 0.0f;
    const WorldMapContinentRec* rec = ContinentRecord(mapId, true);
    if (rec == nullptr) {
        return false;
    }
    if (m_currentContinent < 0) {
        *x = 0.5f + rec->m_OffsetX / 62.625f - rec->m_Scale * world.y / 33400.0f;
        *y = 0.5f + rec->m_OffsetY / 41.75f - rec->m_Scale * world.x / 22266.666f;
        return false;
    }
    if (size_t(m_currentContinent) >= m_continents.size() || m_continents[size_t(m_currentContinent)].mapID != mapId) {
        return false;
    }
    const WorldMapAreaRec* area = ShownArea();
    if (area == nullptr) {
        return false;
    }
    const float dx = area->m_LocLeft - area->m_LocRight, dy = area->m_LocTop - area->m_LocBottom;
    const float nx = world.y - area->m_LocRight, ny = world.x - area->m_LocBottom;
    float fx = nx != 0.0f && dx != 0.0f ? 1.0f - nx / dx : 0.0f;
    float fy = ny != 0.0f && dy != 0.0f ? 1.0f - ny / dy : 0.0f;
    if (fx < 0.0f || fx > 1.0f || fy < 0.0f || fy > 1.0f) {
        fx = fy = 0.0f;
    }
    *x = fx;
    *y = fy;
    return true;
}

int32_t CGWorldMap::GetMapAreaFromPos(float x, float y) {
    const WorldMapAreaRec* area = ShownArea();
    if (area == nullptr || area->m_LocLeft == area->m_LocRight || area->m_LocTop == area->m_LocBottom) {
        return 0;
    }
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    const float wy = area->m_LocRight + (1.0f - x) * (area->m_LocLeft - area->m_LocRight);
    const float wx = area->m_LocBottom + (1.0f - y) * (area->m_LocTop - area->m_LocBottom);
    const float u = 0.5f - wy / kWorldSpan, v = 0.5f - wx / kWorldSpan;
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) {
        return 0;
    }
    const std::vector<uint32_t>& grid = m_continents[size_t(m_currentContinent)].areaGrid;
    const uint32_t index = WorldMapGridIndex(u, v);
    return index < grid.size() ? int32_t(grid[index]) : 0;
}

void CGWorldMap::ProcessClick(float x, float y) {
    if (m_currentContinent < 0) {
        for (size_t i = 0; i < m_continents.size(); ++i) {
            const WorldMapContinentInfo& c = m_continents[i];
            if (c.left <= x && x <= c.right && c.top <= y && y <= c.bottom) {
                SetMap(int32_t(i), -1);
                return;
            }
        }
        return;
    }
    const int32_t area = GetMapAreaFromPos(x, y);
    const std::vector<int32_t>& zones = m_continents[size_t(m_currentContinent)].zones;
    for (size_t i = 0; area != 0 && i < zones.size(); ++i) {
        if (zones[i] == area) {
            SetMap(m_currentContinent, int32_t(i));
            return;
        }
    }
}

void CGWorldMap::GetPlayerPosition(uint64_t guid, float* x, float* y) {
    *x = *y = 0.0f;
    if (CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr) {
        const C3Vector p = object->GetPosition();
        GetWorldPosition(C2Vector(p.x, p.y), CMap::mapId, x, y);
    }
}

void WorldMapRegisterScriptFunctions() {
    for (const auto& f : kFunctions) {
        FrameScript_RegisterFunction(f.name, f.function);
    }
}

void WorldMapUnregisterScriptFunctions() {
    for (const auto& f : kFunctions) {
        FrameScript_UnregisterFunction(f.name);
    }
}
