// The world map: the continents and zone grids built at game start, the
// shown map, world positions on it, the zone under a map position, clicks
// that zoom in, and the script functions of the world-map window.

#include "worldframe/maps/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "archive/Archive.h"
#include "base/String.h"
#include "db/ClientDB.h"
#include "map/Map.h"
#include "objects/Objects.h"
#include "objects/player/PlayerServices.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"

using namespace NVeltrax;

// Keeps one shown map, chosen by a continent index and a zone index, and answers in fractions of
// that map's picture, x from the left and y from the top. InitializeGame builds the continent list
// from the database tables and zone files, so it must run after those tables are loaded and before
// a map is chosen. SetMap is where the selection changes: clicks, script calls and explored-zone
// updates go through it, and it rebuilds the landmark and overlay lists before it signals the
// interface. The position functions read the same selection, so their results hold for the map
// shown at the time of the call. The script functions at file scope turn these results into Lua
// values, with one-based indices.
int32_t CGWorldMap::m_currentContinent = -1;
// An index into the shown continent's zones list, not a record id; -1 shows the whole continent.
// SetMap keeps it at -1 whenever no continent is shown.
int32_t CGWorldMap::m_currentZone = -1;
std::vector<WorldMapContinentInfo> CGWorldMap::m_continents;
// The vector's size is room, not content: entries from m_numLandmarks on are blank or left from an
// earlier map. The overlays below work the same way with m_numOverlays.
std::vector<WorldMapLandmarkInfo> CGWorldMap::m_landmarks;
uint32_t CGWorldMap::m_numLandmarks = 0;
std::vector<int32_t> CGWorldMap::m_overlays;
uint32_t CGWorldMap::m_numOverlays = 0;

namespace {

// The side of the square that a continent's zone grid covers, centred on the world's origin:
// coordinates from -17066.666 to 17066.666 become grid fractions from 1 down to 0.
constexpr float kWorldSpan = 34133.332f;
// Held by value; each callback is tested for null before it is called, so an unset one just
// switches off its feature.
WORLDMAPIMPORTS s_imports;

// A linear search by map id. When several records share the id, fromLast decides which one wins:
// the position functions take the last, the rectangles and sizes take the first.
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

// Gives the record whose edges bound the shown map: the zone's if one is chosen, otherwise the
// continent's own. It is null on the world map, so callers must test the result before reading
// edges.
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

// Goes from the map record to its area and then to the area's name; null when either record is
// missing or the name itself is null.
const char* AreaName(int32_t worldMapAreaId) {
    const WorldMapAreaRec* zone = g_worldMapAreaDB.GetRecord(worldMapAreaId);
    const AreaTableRec* area = zone != nullptr ? g_areaTableDB.GetRecord(zone->m_AreaID) : nullptr;
    return area != nullptr ? area->m_AreaName.Get() : nullptr;
}

}  // namespace

/// True when zone `a` goes before zone `b`. The unnamed zones form one
/// class at the end, so the order stays a strict one for the sort.
bool QSortZones(int32_t a, int32_t b) {
    const char* na = AreaName(a);
    const char* nb = AreaName(b);
    // A named zone goes before an unnamed one, and an unnamed one goes before nothing, not even
    // another unnamed one. std::sort needs that: answering true for two unnamed zones in both
    // directions would break its ordering rule.
    if (na == nullptr || nb == nullptr) {
        return na != nullptr;
    }
    return QStrCmp(na, nb) < 0;
}

namespace {

// The grid's area ids become the ids of the map's zone records (an area's
// parent stands for it).
void ConvertGrid(std::vector<uint32_t>& grid, int32_t mapId) {
    // Works in place and must run once per loaded grid: afterwards the cells hold map record ids,
    // which a second pass would look up in the area table as if they were area ids.
    for (uint32_t& cell : grid) {
        if (cell == 0) {
            continue;
        }
        const AreaTableRec* area = g_areaTableDB.GetRecord(int32_t(cell));
        if (area == nullptr) {
            cell = 0;
            continue;
        }
        // Climbs a single level: a sub-area takes its direct parent's id, and an area without a
        // parent keeps its own.
        const int32_t id = area->m_ParentAreaID != 0 ? area->m_ParentAreaID : int32_t(cell);
        // Cleared before the search so that an area without a zone record on this map ends as 0,
        // the value GetMapAreaFromPos returns for no zone.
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

// 2 to the power -22. Record edges and map positions smaller than this count as zero.
constexpr float kNearZero = 2.384185791015625e-07f;

// b, the low byte of a size, raised to the next power of two (0 and powers
// of two stay).
uint32_t PowerOfTwo(uint32_t b) {
    // Callers pass a value masked with 255, so the result is at most 256 and the doubling cannot
    // overflow: 85 gives 128, 156 gives 256, 64 stays 64.
    if (b == 0 || (b & (b - 1)) == 0) {
        return b;
    }
    uint32_t p = 1;
    while (p < b) {
        p <<= 1;
    }
    return p;
}

// An area counts as explored when its value says so or its bit is set.
bool AreaExplored(const AreaTableRec* area) {
    // A negative explore value decides without looking at the player; otherwise IsExplored needs
    // an active player. A null area is unexplored.
    return area != nullptr && (area->m_ExploreValue < 0 || CGWorldMap::IsExplored(area->m_ExploreBit));
}

// Fills the result list when there is nothing to report, so a script gets the same number of
// values either way. The nils go first, matching the string results.
void PushNils(lua_State* L, int nils, int zeros) {
    for (int i = 0; i < nils; ++i) {
        lua_pushnil(L);
    }
    for (int i = 0; i < zeros; ++i) {
        lua_pushnumber(L, 0);
    }
}

int Script_GetMapInfo(lua_State* L) {
    const WorldMapAreaRec* area = CGWorldMap::m_currentContinent >= 0 ? ShownArea() : nullptr;
    if (area != nullptr && area->m_AreaName != nullptr) {
        lua_pushstring(L, area->m_AreaName);
    } else {
        lua_pushnil(L);
    }
    const uint32_t h = uint32_t(CGWorldMap::GetMapHeight());
    lua_pushnumber(L, h);
    // Replaces the low byte of the height with its next power of two. A height of 668 has low byte
    // 156, which becomes 256, so the result is 512 + 256 = 768; 512 has low byte 0 and stays 512.
    lua_pushnumber(L, h - (h & 255u) + PowerOfTwo(h & 255u));
    return 3;
}

int Script_GetNumMapLandmarks(lua_State* L) {
    lua_pushnumber(L, CGWorldMap::m_numLandmarks);
    return 1;
}

int Script_GetMapLandmarkInfo(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetMapLandmarkInfo(index)");
        return 0;
    }
    uint32_t n = 0;
    // When the index is refused, i may have wrapped round to a huge value. It is used only behind
    // known, and the null poi returns before the second access.
    const bool known = FrameScript_ToIndex(lua_tonumber(L, 1), CGWorldMap::m_numLandmarks, &n);
    const size_t i = size_t(n) - 1;
    const AreaPOIRec* poi = known ? g_areaPOIDB.GetRecord(CGWorldMap::m_landmarks[i].areaPOIID) : nullptr;
    if (poi == nullptr) {
        PushNils(L, 1, 3);
        return 4;
    }
    const WorldMapLandmarkInfo& mark = CGWorldMap::m_landmarks[i];
    // A missing name becomes an empty string, so a nil first result means only that there is no
    // such landmark.
    lua_pushstring(L, poi->m_Name.Get() != nullptr ? poi->m_Name.Get() : "");
    // On a zone map every landmark reports icon 15, whatever its record holds; on the continent
    // and world maps the record's own icon is used.
    lua_pushnumber(L, CGWorldMap::m_currentZone >= 0 ? 15 : poi->m_Icon);
    lua_pushnumber(L, mark.x);
    lua_pushnumber(L, mark.y);
    return 4;
}

int Script_GetNumMapOverlays(lua_State* L) {
    lua_pushnumber(L, CGWorldMap::m_numOverlays);
    return 1;
}

int Script_GetMapOverlayInfo(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetMapOverlayInfo(index)");
        return 0;
    }
    uint32_t n = 0;
    const WorldMapOverlayRec* overlay = FrameScript_ToIndex(lua_tonumber(L, 1), CGWorldMap::m_numOverlays, &n)
                                            ? g_worldMapOverlayDB.GetRecord(CGWorldMap::m_overlays[size_t(n) - 1])
                                            : nullptr;
    if (overlay == nullptr) {
        PushNils(L, 1, 6);
        return 7;
    }
    const WorldMapAreaRec* zone = g_worldMapAreaDB.GetRecord(overlay->m_MapAreaID);
    const char* texture = overlay->m_TextureName != nullptr ? overlay->m_TextureName : "";
    char path[260];
    // The zone record's m_AreaName serves as a folder name here, not as display text. An overlay
    // whose zone record is missing is looked for in the World folder.
    if (zone != nullptr) {
        QStrPrintf(path, sizeof path, "Interface\\WorldMap\\%s\\%s", zone->m_AreaName != nullptr ? zone->m_AreaName : "",
                   texture);
    } else {
        QStrPrintf(path, sizeof path, "Interface\\WorldMap\\World\\%s", texture);
    }
    lua_pushstring(L, path);
    // The texture's width, height, left and top, then its extents.
    for (int32_t value : {overlay->m_TextureInfo[0], overlay->m_TextureInfo[1], overlay->m_TextureInfo[2],
                          overlay->m_TextureInfo[3], overlay->m_ExtraInfo[0], overlay->m_ExtraInfo[1]}) {
        lua_pushnumber(L, value);
    }
    return 7;
}

// Returns eight values: a display name, the name of the highlight's picture, and six numbers for
// its texture extents, size and offset. On a zone map the overlays' hit rectangles are tried
// first, then the zone grid; on the other maps GetMapHighlight decides alone.
int Script_UpdateMapHighlight(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: UpdateMapHighlight(x, y)");
        return 0;
    }
    const float x = float(lua_tonumber(L, 1)), y = float(lua_tonumber(L, 2));
    if (CGWorldMap::m_currentZone >= 0) {
        for (uint32_t i = 0; i < CGWorldMap::m_numOverlays; ++i) {
            const WorldMapOverlayRec* o = g_worldMapOverlayDB.GetRecord(CGWorldMap::m_overlays[i]);
            // A rectangle without width or height would still match a point exactly on it, because
            // the tests below include the edges, so it is skipped here.
            if (o == nullptr || o->m_HitRectRight == o->m_HitRectLeft || o->m_HitRectBottom == o->m_HitRectTop) {
                continue;
            }
            // Hit rectangles are stored in units of a 1002 by 668 picture and become fractions to
            // compare with x and y: 501 across gives 0.5, 334 down gives 0.5. Where rectangles
            // overlap, the first overlay in the list with an area record wins.
            const float left = float(o->m_HitRectLeft) / 1002.0f, right = float(o->m_HitRectRight) / 1002.0f;
            const float top = float(o->m_HitRectTop) / 668.0f, bottom = float(o->m_HitRectBottom) / 668.0f;
            const AreaTableRec* area = g_areaTableDB.GetRecord(o->m_AreaID[0]);
            if (left <= x && x <= right && top <= y && y <= bottom && area != nullptr) {
                lua_pushstring(L, area->m_AreaName.Get() != nullptr ? area->m_AreaName.Get() : "");
                PushNils(L, 1, 6);
                return 8;
            }
        }
    }
    const WorldMapAreaRec* h = g_worldMapAreaDB.GetRecord(CGWorldMap::GetMapHighlight(x, y));
    if (h == nullptr) {
        PushNils(L, 2, 6);
        return 8;
    }
    // With a zone shown just the neighbour's name is reported; the nil picture name and the zeros
    // tell the script to draw no highlight.
    if (CGWorldMap::m_currentZone >= 0) {
        const AreaTableRec* area = g_areaTableDB.GetRecord(h->m_AreaID);
        if (area != nullptr && area->m_AreaName.Get() != nullptr) {
            lua_pushstring(L, area->m_AreaName.Get());
        } else {
            lua_pushnil(L);
        }
        PushNils(L, 1, 6);
        return 8;
    }
    // A record whose four edges are all zero has no place on the map and is reported as nothing.
    if (std::fabs(h->m_LocLeft) < kNearZero && std::fabs(h->m_LocRight) < kNearZero &&
        std::fabs(h->m_LocTop) < kNearZero && std::fabs(h->m_LocBottom) < kNearZero) {
        PushNils(L, 2, 6);
        return 8;
    }
    const char* name = nullptr;
    // Area id 0 marks a continent's own record, as in InitializeGame, so its display name comes
    // from the map table instead of the area table.
    if (h->m_AreaID != 0) {
        const AreaTableRec* area = g_areaTableDB.GetRecord(h->m_AreaID);
        name = area != nullptr ? area->m_AreaName.Get() : nullptr;
    } else {
        const MapRec* map = g_mapDB.GetRecord(h->m_ContinentID);
        name = map != nullptr ? map->m_MapName.Get() : nullptr;
    }
    if (name != nullptr) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    lua_pushstring(L, h->m_AreaName != nullptr ? h->m_AreaName : "");
    float values[6] = {};
    if (h->m_AreaID != 0) {
        const float hw = h->m_LocLeft - h->m_LocRight, hh = h->m_LocTop - h->m_LocBottom;
        // A record with swapped edges gives a negative ratio: no width.
        int64_t ratio = 0;
        // The zone's height for a width of 128. A zone 3000 wide and 2000 high gives 85, which the
        // next lines place in a texture 128 high, so the vertical extent is 85 / 128, about 0.66.
        // The test on hw avoids a division by zero.
        const uint32_t w =
            hw != 0.0f && FrameScript_ToInteger(double(128.0f * hh / hw), 0, INT32_MAX, &ratio) ? uint32_t(ratio) : 0u;
        const uint32_t b = w & 255u, p = PowerOfTwo(b);
        const uint32_t e = b == 0 ? w : (w > 256 ? p + ((w >> 8) + 1) * 256 : p);
        values[0] = 1.0f;
        values[1] = e != 0 ? float(w) / float(e) : 0.0f;
        // Looks for the continent's own record on the same map, to express the zone relative to
        // it. The first match ends the search even when it has no size, and the last four values
        // then stay 0.
        for (int32_t i = 0; i < g_worldMapAreaDB.GetNumRecords(); ++i) {
            const WorldMapAreaRec* c = g_worldMapAreaDB.GetRecordByIndex(i);
            if (c == nullptr || c->m_AreaID != 0 || c->m_ContinentID != h->m_ContinentID) {
                continue;
            }
            const float cw = c->m_LocLeft - c->m_LocRight, ch = c->m_LocTop - c->m_LocBottom;
            if (cw != 0.0f && ch != 0.0f) {
                // Size and offset as fractions of the continent. Left edges are the larger
                // numbers, so offsets are continent minus zone: with a continent from 10000 to
                // -10000 and a zone from 5000 to 0, the width is 5000 / 20000 = 0.25 and the
                // offset is also 0.25.
                values[2] = hw / cw;
                values[3] = hh / ch;
                values[4] = (c->m_LocLeft - h->m_LocLeft) / cw;
                values[5] = (c->m_LocTop - h->m_LocTop) / ch;
            }
            break;
        }
    } else {
        const WorldMapContinentRec* c = ContinentRecord(h->m_ContinentID, false);
        // The boundaries are inclusive, hence the + 1: from 10 to 29 is 20 units. Without a record
        // a square of 64 stands in, which also keeps the divisions below from failing.
        const float cw = c != nullptr ? float(c->m_RightBoundary - c->m_LeftBoundary + 1) : 64.0f;
        const float ch = c != nullptr ? float(c->m_BottomBoundary - c->m_TopBoundary + 1) : 64.0f;
        // The longer side gets extent 1 and the other its share: 40 by 20 gives 1 and 0.5, 20 by
        // 40 gives 0.5 and 1.
        values[0] = cw > ch ? 1.0f : cw / ch;
        values[1] = cw > ch ? ch / cw : 1.0f;
        if (c != nullptr) {
            const float s = c->m_Scale;
            values[2] = cw * s / 62.625f;
            values[3] = ch * s / 41.75f;
            // The same left and top as InitializeGame stores for hit testing; change both together
            // or the highlight drifts away from the area that reacts. With zero offset, boundary
            // 32 lands at 31.3125 / 62.625 = 0.5 at any scale, because the two scale terms cancel.
            values[4] = (s * float(c->m_LeftBoundary) + c->m_OffsetX + 31.3125f - 32.0f * s) / 62.625f;
            values[5] = (s * float(c->m_TopBoundary) + c->m_OffsetY + 20.875f - 32.0f * s) / 41.75f;
        }
    }
    for (float v : values) {
        lua_pushnumber(L, v);
    }
    return 8;
}

int Script_GetBoundMapPosition(lua_State* L) {
    float x = 0.0f, y = 0.0f;
    const PLAYERBINDPOINT& bind = PlayerBindPoint();
    // The return value is ignored on purpose throughout these script functions: on the world map
    // GetWorldPosition fills x and y yet returns false.
    CGWorldMap::GetWorldPosition(C2Vector(bind.x, bind.y), CGPlayer_C::GetNewContinentID(), &x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// Declared ahead because kFunctions refers to it before its body appears.
int Script_GetCorpseMapPosition(lua_State* L);

int Script_SetupWorldMapScale(lua_State*) {
    const float compensation = CoordinateGetAspectCompensation();
    // The frame is only ever scaled down: a factor of 1 or more leaves its scale alone, as does a
    // missing frame.
    if (compensation < 1.0f) {
        if (CSimpleFrame* frame = SimpleFrameRegistryGetEntry("WorldMapFrame", 0)) {
            frame->SetLayoutScale(compensation, true);
        }
    }
    return 0;
}

//                      script functions

int Script_GetCurrentMapContinent(lua_State* L) {
    // Turns the zero-based index into a script index, and -1 into 0. SetMapZoom reverses this, so
    // a script can save the two numbers and pass them back later.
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
    // An index that is no index (NaN, out of range) shows the world, or
    // the continent for the zone, as any index past the list does.
    const auto index = [L](int arg) {
        int64_t n = 0;
        return lua_isnumber(L, arg) && FrameScript_ToInteger(lua_tonumber(L, arg), 1, INT32_MAX, &n) ? int32_t(n - 1)
                                                                                                    : -1;
    };
    // A missing zone argument becomes -1 and shows the whole continent. SetMapZoom(0) gives
    // continent -1 and so the world; SetMapZoom(1, 3) gives indices 0 and 2.
    CGWorldMap::SetMap(index(1), index(2));
    return 0;
}

int Script_SetMapToCurrentZone(lua_State*) {
    CGWorldMap::SetMapToCurrentZone();
    return 0;
}

int Script_GetMapContinents(lua_State* L) {
    // One value is pushed per continent, so the Lua stack must be grown first; Lua does not extend
    // it on its own when C code pushes.
    lua_checkstack(L, int(CGWorldMap::m_continents.size()) + 1);
    for (const WorldMapContinentInfo& c : CGWorldMap::m_continents) {
        const MapRec* map = g_mapDB.GetRecord(c.mapID);
        if (map != nullptr) {
            lua_pushstring(L, map->m_MapName.Get());
        } else {
            // The nil keeps its place in the list, so that the position of each name stays the
            // index SetMapZoom expects.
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
    uint32_t index = 0;
    // An index outside the list is not an error: the script simply receives no values.
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), uint32_t(CGWorldMap::m_continents.size()), &index)) {
        return 0;
    }
    const std::vector<int32_t>& zones = CGWorldMap::m_continents[size_t(index) - 1].zones;
    lua_checkstack(L, int(zones.size()) + 1);
    // Follows the sorted order from InitializeGame; a name's position here is the zone index for
    // SetMapZoom, so unnamed zones must still take a slot.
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
    // With the callback set, every token goes through it, "player" included. Without it "player"
    // alone is understood, in any letter case, and other tokens leave guid at 0.
    if (s_imports.guidFromToken != nullptr) {
        guid = s_imports.guidFromToken(token);
    } else if (QStrCmpI(token, "player") == 0) {
        guid = ClntObjMgrGetActivePlayer();
    }
    // The result is 0, 0 when the player cannot be placed on the shown map, which a script cannot
    // tell apart from the top left corner.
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
    // A map id that is no integer names no map: the position of no map.
    float x = 0.0f, y = 0.0f;
    int64_t map = 0;
    if (FrameScript_ToInteger(lua_tonumber(L, 1), INT32_MIN, INT32_MAX, &map)) {
        CGWorldMap::GetWorldPosition(C2Vector(float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))), int32_t(map), &x,
                                     &y);
    }
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// Both registration and removal walk this table, so a function added here is also taken away
// again.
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
    {"GetMapInfo", Script_GetMapInfo},
    {"UpdateMapHighlight", Script_UpdateMapHighlight},
    {"GetPlayerMapPosition", Script_GetPlayerMapPosition},
    {"GetBoundMapPosition", Script_GetBoundMapPosition},
    {"GetCorpseMapPosition", Script_GetCorpseMapPosition},
    {"GetNumMapLandmarks", Script_GetNumMapLandmarks},
    {"GetMapLandmarkInfo", Script_GetMapLandmarkInfo},
    {"GetWorldLocMapPosition", Script_GetWorldLocMapPosition},
    {"GetNumMapOverlays", Script_GetNumMapOverlays},
    {"GetMapOverlayInfo", Script_GetMapOverlayInfo},
    {"SetupWorldMapScale", Script_SetupWorldMapScale},
};

int Script_GetCorpseMapPosition(lua_State* L) {
    float x = 0.0f, y = 0.0f;
    // Starting at -1 means that a callback that writes nothing names no ordinary map, and the
    // position stays 0, 0. The third coordinate is not used.
    int32_t mapId = -1;
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (s_imports.corpseLocation != nullptr) {
        s_imports.corpseLocation(&mapId, position);
        CGWorldMap::GetWorldPosition(C2Vector(position[0], position[1]), mapId, &x, &y);
    }
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

}  // namespace

void WorldMapSetImports(const WORLDMAPIMPORTS* imports) {
    // Copies the structure, so the caller's need not outlive the call; null restores the default
    // entries.
    s_imports = imports != nullptr ? *imports : WORLDMAPIMPORTS();
}

const WORLDMAPIMPORTS& WorldMapImports() { return s_imports; }

bool WorldMapReadZoneGrid(const uint8_t* data, uint32_t size, std::vector<uint32_t>& grid) {
    // Sized and zeroed before the checks, so even a failed read leaves a full grid of "no zone"
    // cells that can be indexed. InitializeGame relies on this and does not test the result.
    grid.assign(size_t(kWorldMapGrid) * kWorldMapGrid, 0u);
    if (data == nullptr || size < kZoneFileBytes) {
        return false;
    }
    for (size_t i = 0; i < grid.size(); ++i) {
        const uint8_t* p = data + 4 * i;
        // Assembles each cell lowest byte first, independent of the host's byte order and of the
        // buffer's alignment: bytes 44, 1, 0, 0 give 44 + 256 = 300.
        grid[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return true;
}

// Needs u and v from 0 to 1, since a negative or NaN value has no defined conversion to unsigned;
// GetMapAreaFromPos checks this first. Exactly 1 would give one column or row too many, so it is
// pulled back to the last. Cells run row by row.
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
        // Each record with area id 0 describes a whole continent and starts an entry; the others
        // are gathered below as its zones.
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
        // Sorting must happen before the entry is stored, because the positions become the zone
        // indices that m_currentZone and the scripts use.
        std::sort(c.zones.begin(), c.zones.end(), QSortZones);
        if (const WorldMapContinentRec* rec = ContinentRecord(c.mapID, false)) {
            // The continent's rectangle on the world map in picture fractions, which clicks and
            // highlights are tested against.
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
        // Skipping an entry also shifts the indices of those after it, so a continent index is not
        // a record index; match on mapID instead.
        if (!QFile::LoadFile(path, &buffer, &size, 0, nullptr) || buffer == nullptr) {
            continue;  // a continent without its zone file is left out
        }
        WorldMapReadZoneGrid(static_cast<const uint8_t*>(buffer), size, c.areaGrid);
        // The grid holds its own copy of the cells by now, so the file buffer can be released.
        QFile::Unload(buffer);
        ConvertGrid(c.areaGrid, c.mapID);
        m_continents.push_back(std::move(c));
    }
    // Makes room for 16 entries in each list; SetMap doubles this when it runs out.
    m_landmarks.assign(16, WorldMapLandmarkInfo());
    m_overlays.assign(16, 0);
    m_numLandmarks = m_numOverlays = 0;
}

void CGWorldMap::ShutdownGame() {
    m_continents.clear();
    m_landmarks.clear();
    m_overlays.clear();
    m_numLandmarks = m_numOverlays = 0;
}

bool CGWorldMap::IsExplored(int32_t exploreBit) {
    CGObject_C* player = ActivePlayer();
    // The type test must come before the cast to CGPlayer_C below. Without a player nothing counts
    // as explored, not even bits past the end.
    if (player == nullptr || !player->IsA(TYPE_PLAYER) || exploreBit < 0) {
        return false;
    }
    if (exploreBit >= 1024) {
        return true;  // beyond the 128 bytes of explored zones
    }
    // The flags lie in consecutive 32-bit fields: bit 70 is in the third field (70 / 32 = 2) at
    // position 70 % 32 = 6.
    const uint32_t word = static_cast<CGPlayer_C*>(player)->GetPlayerField(PLAYER_EXPLORED_ZONES_1 + uint32_t(exploreBit) / 32);
    return (word >> (uint32_t(exploreBit) % 32)) & 1u;
}

// The height that keeps the shown map's proportions at a width of 1002: a zone 3000 wide and 2000
// high gives 668. Continents are measured by their boundaries, zones by their edges, and the
// result is 0 when no map is shown or a side is zero.
int32_t CGWorldMap::GetMapHeight() {
    const WorldMapAreaRec* area = m_currentContinent >= 0 ? ShownArea() : nullptr;
    if (area == nullptr) {
        return 0;
    }
    float w = 0.0f, h = 0.0f;
    if (m_currentZone < 0) {
        if (const WorldMapContinentRec* c = ContinentRecord(area->m_ContinentID, false)) {
            w = float(c->m_RightBoundary - c->m_LeftBoundary + 1);
            h = float(c->m_BottomBoundary - c->m_TopBoundary + 1);
        }
    } else {
        w = area->m_LocLeft - area->m_LocRight;
        h = area->m_LocTop - area->m_LocBottom;
    }
    return w != 0.0f && h != 0.0f ? int32_t(1002.0f * h / w) : 0;
}

// Returns a map record id, not an index, and 0 for nothing. On the world map the first continent
// in list order whose rectangle holds the point wins, edges included.
int32_t CGWorldMap::GetMapHighlight(float x, float y) {
    if (m_currentContinent < 0) {
        for (const WorldMapContinentInfo& c : m_continents) {
            if (c.left <= x && x <= c.right && c.top <= y && y <= c.bottom) {
                return c.worldMapAreaID;
            }
        }
        return 0;
    }
    const int32_t area = GetMapAreaFromPos(x, y);
    // The zone already shown is not offered as a highlight; its neighbours in the grid still are.
    if (m_currentZone >= 0 && area == m_continents[size_t(m_currentContinent)].zones[size_t(m_currentZone)]) {
        return 0;
    }
    return area;
}

namespace {

// The handler is registered by byte offset, while fields are numbered in 4-byte words.
constexpr uint32_t kExploredOffset = 4 * PLAYER_EXPLORED_ZONES_1;
// 128 bytes hold 1024 flags, the limit IsExplored uses; the two must change together.
constexpr uint32_t kExploredBytes = 128;
// The player the handler is registered on, 0 for none. It is remembered so that LeaveWorld removes
// the handler from that same player even if the active one has changed.
uint64_t s_explorer = 0;

int PlayerExploredZonesUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    // Selecting the same map again rebuilds both lists with the new exploration flags and signals
    // the interface.
    CGWorldMap::SetMap(CGWorldMap::m_currentContinent, CGWorldMap::m_currentZone);
    return 1;
}

}  // namespace

void CGWorldMap::EnterWorld() {
    // Drops an earlier registration first, so entering twice does not leave a handler behind on
    // the previous player.
    LeaveWorld();
    s_explorer = ClntObjMgrGetActivePlayer();
    if (s_explorer != 0) {
        ClntObjMgrSetObjMirrorHandler(s_explorer, ID_PLAYER, kExploredOffset, kExploredBytes,
                                      PlayerExploredZonesUpdateHandler, nullptr, HANDLER_PRIORITY_LOW);
    }
}

void CGWorldMap::LeaveWorld() {
    if (s_explorer != 0) {
        // Names the same player, offset and function as the registration in EnterWorld; keep the
        // two calls in step. Clearing the id afterwards makes a second call do nothing.
        ClntObjMgrUnsetObjMirrorHandler(s_explorer, ID_PLAYER, kExploredOffset, PlayerExploredZonesUpdateHandler,
                                        nullptr);
        s_explorer = 0;
    }
}

void CGWorldMap::SetMap(int32_t continent, int32_t zone) {
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is past
    // any list. The selection has to be settled before the loops below, since GetWorldPosition
    // reads it.
    if (uint32_t(continent) < m_continents.size()) {
        m_currentContinent = continent;
        // A zone index that does not fit falls back to the whole continent instead of the world.
        m_currentZone = uint32_t(zone) < m_continents[size_t(continent)].zones.size() ? zone : -1;
    } else {
        m_currentContinent = m_currentZone = -1;
    }
    // The landmarks the shown map carries: flag 4 on a zone, 8 on a
    // continent, 8 and 16 on the world; in an area the player has explored.
    m_numLandmarks = 0;
    const uint32_t needed = m_currentZone >= 0 ? 0x4u : (m_currentContinent >= 0 ? 0x8u : 0x18u);
    CGObject_C* player = ActivePlayer();
    for (int32_t i = 0; i < g_areaPOIDB.GetNumRecords(); ++i) {
        const AreaPOIRec* poi = g_areaPOIDB.GetRecordByIndex(i);
        // All needed bits must be set: a landmark with flag 8 alone shows on its continent but not
        // on the world map, because 8 & 0x18 is 8 and not 0x18.
        if (poi == nullptr || (uint32_t(poi->m_Flags) & needed) != needed) {
            continue;
        }
        float x = 0.0f, y = 0.0f;
        GetWorldPosition(C2Vector(poi->m_X, poi->m_Y), poi->m_ContinentID, &x, &y);
        // GetWorldPosition leaves 0, 0 for a place off the shown map, so that pair is read as "not
        // here".
        if (std::fabs(x) < kNearZero && std::fabs(y) < kNearZero) {
            continue;
        }
        // A landmark without an area is shown regardless of exploration, even with no player. One
        // that names an area with no record is hidden.
        if (poi->m_AreaTableID > 0) {
            const AreaTableRec* area = g_areaTableDB.GetRecord(poi->m_AreaTableID);
            if (area == nullptr || player == nullptr || !AreaExplored(area)) {
                continue;
            }
        }
        // The vector is full when the count reaches its size; doubling keeps resizes rare, and the
        // empty case, as after ShutdownGame, starts again at 16.
        if (m_numLandmarks == m_landmarks.size()) {
            m_landmarks.resize(m_landmarks.empty() ? 16 : 2 * m_landmarks.size());
        }
        m_landmarks[m_numLandmarks++] = WorldMapLandmarkInfo{poi->m_ID, x, y};
    }
    // The explored parts of the shown zone.
    m_numOverlays = 0;
    // Overlays belong to zone maps, so the count stays 0 on the continent and world maps and
    // without a player.
    if (player != nullptr && m_currentZone >= 0) {
        const int32_t zone = m_continents[size_t(m_currentContinent)].zones[size_t(m_currentZone)];
        for (int32_t i = 0; i < g_worldMapOverlayDB.GetNumRecords(); ++i) {
            const WorldMapOverlayRec* o = g_worldMapOverlayDB.GetRecordByIndex(i);
            if (o == nullptr || o->m_MapAreaID != zone) {
                continue;
            }
            // One explored area out of the overlay's list is enough to show it; entries of 0 are
            // unused slots.
            bool shown = false;
            for (int32_t id : o->m_AreaID) {
                if (id != 0 && AreaExplored(g_areaTableDB.GetRecord(id))) {
                    shown = true;
                    break;
                }
            }
            if (!shown) {
                continue;
            }
            if (m_numOverlays == m_overlays.size()) {
                m_overlays.resize(m_overlays.empty() ? 16 : 2 * m_overlays.size());
            }
            m_overlays[m_numOverlays++] = o->m_ID;
        }
    }
    // Signalled last, so that a script reacting to the event finds the selection and both lists
    // complete.
    if (s_imports.signalEvent != nullptr) {
        s_imports.signalEvent("WORLD_MAP_UPDATE");
    }
}

void CGWorldMap::SetMapToCurrentZone() {
    // Without a player there is no position to follow, so the world map is shown.
    if (ActivePlayer() == nullptr) {
        SetMap(-1, -1);
        return;
    }
    int32_t continent = -1, zone = -1;
    // A player on a map without an entry leaves continent at -1, and SetMap then shows the world.
    for (size_t i = 0; i < m_continents.size(); ++i) {
        if (m_continents[i].mapID == CGPlayer_C::GetNewContinentID()) {
            continent = int32_t(i);
            break;
        }
    }
    const int32_t area = s_imports.currentArea != nullptr ? s_imports.currentArea() : 0;
    if (continent >= 0 && area != 0) {
        const std::vector<int32_t>& zones = m_continents[size_t(continent)].zones;
        for (size_t i = 0; i < zones.size(); ++i) {
            const WorldMapAreaRec* rec = g_worldMapAreaDB.GetRecord(zones[i]);
            // Compares area ids exactly, with no climb to the parent as in ConvertGrid; an area
            // without its own zone record shows the continent.
            if (rec != nullptr && rec->m_AreaID == area) {
                zone = int32_t(i);
                break;
            }
        }
    }
    SetMap(continent, zone);
}

// Places a point on the world map whatever map is shown, with y counted from the bottom, the
// reverse of GetWorldPosition. With scale 1 and no offsets, worldX 11133.333 gives y = 1 here and
// 0 there. When the map has no record, x and y are left untouched.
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
    // World y runs across the picture and world x up it, both growing towards the top left, hence
    // the swapped axes and the minus signs. This branch returns false although x and y are valid,
    // so a caller must not take false to mean "no position".
    if (m_currentContinent < 0) {
        *x = 0.5f + rec->m_OffsetX / 62.625f - rec->m_Scale * world.y / 33400.0f;
        *y = 0.5f + rec->m_OffsetY / 41.75f - rec->m_Scale * world.x / 22266.666f;
        return false;
    }
    // A place on another continent than the shown one keeps the 0, 0 set at the start.
    if (size_t(m_currentContinent) >= m_continents.size() || m_continents[size_t(m_currentContinent)].mapID != mapId) {
        return false;
    }
    const WorldMapAreaRec* area = ShownArea();
    if (area == nullptr) {
        return false;
    }
    const float dx = area->m_LocLeft - area->m_LocRight, dy = area->m_LocTop - area->m_LocBottom;
    const float nx = world.y - area->m_LocRight, ny = world.x - area->m_LocBottom;
    // Measures from the right edge and turns it round: with left 4000 and right 1000, world y 3250
    // gives 1 - 2250 / 3000 = 0.25. A map without width gives 0 instead of dividing by zero.
    float fx = nx != 0.0f && dx != 0.0f ? 1.0f - nx / dx : 0.0f;
    float fy = ny != 0.0f && dy != 0.0f ? 1.0f - ny / dy : 0.0f;
    // Being outside on one axis discards both, so a caller never gets half a position.
    if (fx < 0.0f || fx > 1.0f || fy < 0.0f || fy > 1.0f) {
        fx = fy = 0.0f;
    }
    *x = fx;
    *y = fy;
    // True says the point was measured against the shown map, not that it lies on it: a point
    // outside also returns true, with 0, 0.
    return true;
}

// Runs GetWorldPosition backwards for the shown map and looks the place up in the continent's
// grid. The result is a map record id, or 0. The grid covers the whole continent, so from a zone
// map a neighbouring zone can be found too.
int32_t CGWorldMap::GetMapAreaFromPos(float x, float y) {
    const WorldMapAreaRec* area = ShownArea();
    if (area == nullptr || area->m_LocLeft == area->m_LocRight || area->m_LocTop == area->m_LocBottom) {
        return 0;
    }
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    // The inverse of the example in GetWorldPosition: x = 0.25 between left 4000 and right 1000
    // gives 1000 + 0.75 * 3000 = 3250.
    const float wy = area->m_LocRight + (1.0f - x) * (area->m_LocLeft - area->m_LocRight);
    const float wx = area->m_LocBottom + (1.0f - y) * (area->m_LocTop - area->m_LocBottom);
    // From world coordinates to grid fractions, with the origin in the middle: 3250 gives 0.5 -
    // 0.095, about 0.405.
    const float u = 0.5f - wy / kWorldSpan, v = 0.5f - wx / kWorldSpan;
    // Written as a negated test so that NaN, which passes through the clamps above, is refused as
    // well; WorldMapGridIndex could not convert it.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) {
        return 0;
    }
    const std::vector<uint32_t>& grid = m_continents[size_t(m_currentContinent)].areaGrid;
    const uint32_t index = WorldMapGridIndex(u, v);
    return index < grid.size() ? int32_t(grid[index]) : 0;
}

// Zooms in one step: from the world to a continent, from a continent or zone to the zone under the
// point. A click that hits nothing leaves the map as it is and signals no event.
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
    // The grid yields a record id while SetMap wants an index, so the id is searched for in the
    // zones list. An area of 0 ends the loop at once.
    for (size_t i = 0; area != 0 && i < zones.size(); ++i) {
        if (zones[i] == area) {
            SetMap(m_currentContinent, int32_t(i));
            return;
        }
    }
}

void CGWorldMap::GetPlayerPosition(uint64_t guid, float* x, float* y) {
    *x = *y = 0.0f;
    if (guid == 0) {
        return;
    }
    // A player whose object is present is placed by its own position, on the continent the active
    // player is on.
    if (CGObject_C* object = OBJECT_PTR(guid)) {
        const C3Vector p = object->GetPosition();
        GetWorldPosition(C2Vector(p.x, p.y), CGPlayer_C::GetNewContinentID(), x, y);
        return;
    }
    // Otherwise the party callback supplies the place together with its own map id, so a member on
    // another continent stays at 0, 0 unless that continent or the world is shown.
    int32_t map = 0;
    float wx = 0.0f, wy = 0.0f;
    if (s_imports.partyMemberLocation != nullptr && s_imports.partyMemberLocation(guid, &map, &wx, &wy)) {
        GetWorldPosition(C2Vector(wx, wy), map, x, y);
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
