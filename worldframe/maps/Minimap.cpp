// The minimap module's core: per-map start and end, the tile-name
// translation table, the per-frame choice of the 2 x 2 tile block around the
// player and the four tile quads cut out of it, and the zoom levels.

#include "worldframe/maps/Minimap.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "archive/Archive.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "map/CMapObj.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

// The translation file is read from here, and stored tile names are joined onto it, so paths built
// from this constant have the form folder, backslash, stored name.
const char kMinimapFolder[] = "Textures\\Minimap";
// Half of kMinimapTileSize. MinimapUpdatePosition probes this far to both sides of the player, so
// the two probes lie one tile apart.
constexpr float kHalfTile = 266.66666f;
constexpr float kCloseEnough = 0.013888889f;
// A sixteenth of a tile (533.33 / 16). The outdoor zoom levels are counted in this unit.
constexpr float kChunkSize = 33.333332f;
// Characters without the terminator; the buffer in MinimapParseMD5Names is one larger.
constexpr uint32_t kStoredNameMax = 39;
// The full width of the outdoor view in chunks, so the radius is half of it: zoom 0 gives 7 x
// 33.33 = 233.33 units. Keep entries even, because MinimapUpdatePosition halves them as integers,
// and at most 16, because the 2 x 2 block guarantees only half a tile (266.67 units) around the
// player.
const uint32_t s_chunksPerSizeAtZoom[NUM_ZOOMS] = {14, 12, 10, 8, 6, 4};
// Already a radius in world units, unlike the outdoor table. It is also the side of the grid cell
// that RebuildInterior snaps the player to.
const float s_insideRadiusAtZoom[NUM_ZOOMS] = {150.0f, 120.0f, 90.0f, 60.0f, 40.0f, 25.0f};

// REBUILD asks the next update to choose the quads again. INTERIOR_LOADING stays set while
// interior pictures are awaited, which makes MinimapUpdate poll them even when the player stands
// still.
enum : uint32_t { MINIMAP_REBUILD = 0x1, MINIMAP_INTERIOR_LOADING = 0x2 };
// The interface events of the minimap, by their index in the event table.
constexpr uint32_t kEventMinimapUpdateZoom = 184;

// The rectangle is in fractions of the 2 x 2 block, with y growing downwards; the offset is in
// tiles from the block's upper left tile.
struct QUADINFO {
    CRect rect;
    MINIMAPAREA offset;
};
QUADINFO MakeQuadInfo(float minx, float miny, float maxx, float maxy, int32_t dx, int32_t dy) {
    QUADINFO q;
    q.rect.minx = minx;
    q.rect.miny = miny;
    q.rect.maxx = maxx;
    q.rect.maxy = maxy;
    q.offset.x = dx;
    q.offset.y = dy;
    return q;
}
// Clockwise from the upper left, so index 2 is the lower right and index 3 the lower left. With
// the upper left tile at (31, 30), quad 2 shows tile (32, 31). The quad index means the same in
// SetupTextureHandles, UpdateData and NormalizeToQuad, so the order must not change for one of
// them alone.
const QUADINFO s_quadInfo[4] = {
    MakeQuadInfo(0.0f, 0.0f, 0.5f, 0.5f, 0, 0),
    MakeQuadInfo(0.5f, 0.0f, 1.0f, 0.5f, 1, 0),
    MakeQuadInfo(0.5f, 0.5f, 1.0f, 1.0f, 1, 1),
    MakeQuadInfo(0.0f, 0.5f, 0.5f, 1.0f, 0, 1),
};

struct MINIMAPSTATE {
    // BuildPathName takes the map directory from this field, so it has to be set before
    // SetupTextureHandles runs.
    int32_t mapID = -1;
    int32_t tileMapID = -1;  // the map of the tile pictures held
    C3Vector position;
    // Upper left tile first, lower right second. {-1, -1} in both forces the next outdoor update
    // to set its tiles up again.
    MINIMAPAREA currentArea[2];
    uint32_t flags = 0;
    // Selects which of the two zoom levels below is read and written.
    uint8_t inside = 0;
    uint32_t currentZoom = 3;
    uint32_t currentInsideZoom = 3;
    std::unordered_map<std::string, std::string> md5Names;  // keys in lower case
};
MINIMAPSTATE s_minimap;
QUADDATA s_quadData[MAX_QUADDATA];

// The map object under the player at the last update (all -1 outdoors), its
// matrices, its name and the box the interior quads were built for.
struct MAPOBJIDS {
    uint32_t mapObj = 0;
    uint32_t instance = 0;
    int32_t group = -1;
};
MAPOBJIDS s_mapObjIDs;
CAaBox s_interiorBox;
C44Matrix s_mapObjMatrix;
C44Matrix s_mapObjInverse;
char s_wmoName[260];
MINIMAPIMPORTS s_imports;

// The callers that cannot go on with a failed condition test it again after this call, so they do
// not depend on the error display ending the program.
void MinimapAssert(bool ok, const char* text, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, line, text, true, 1);
    }
}

// Folds ASCII letters only, whatever the locale. Storing and looking up both go through here, so
// the two sides must keep the same folding.
std::string LowerKey(const char* text) {
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return key;
}

// A stored name names a file inside the minimap folder: relative, without
// a drive, and without a ".." part.
bool StoredNameIsSafe(const char* name) {
    if (name[0] == '\0' || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':') != nullptr) {
        return false;
    }
    const char* part = name;
    // The terminator ends a part just as a separator does, so a trailing ".." is refused as well.
    // Only a part of exactly two dots matches: "a\..\b" is refused, "a..b" passes.
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') {
                return false;
            }
            if (*p == '\0') {
                return true;
            }
            part = p + 1;
        }
    }
}

// The index grows as the world coordinate falls: 100 gives (17066.67 - 100) / 533.33 = 31.81, so
// 31, and -100 gives 32. The cast cuts towards zero, so a negative quotient is moved down by one;
// a place just beyond the world's edge gives -1 rather than sharing index 0.
int32_t AreaIndex(float coordinate) {
    const float q = (kMinimapWorldEdge - coordinate) / kMinimapTileSize;
    int32_t index = int32_t(q);
    if (q < 0.0f) {
        index -= 1;
    }
    return index;
}

// Clearing the pointer makes a second call harmless and marks the quad as holding no picture.
void CloseQuadTexture(QUADDATA& quad) {
    if (quad.texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(quad.texture));
        quad.texture = nullptr;
    }
}

CMapEntity* WorldObjectOf(CGObject_C* object) { return object != nullptr ? object->m_worldObject : nullptr; }

// A new set of interior quads for the player's place: the box of cells of
// the indoor radius around it, the quads of the map object that touch the
// box grown by a radius, each with its picture and its height key.
void RebuildInterior(CGObject_C* player, const C3Vector& position, MinimapTexParams& params) {
    // A level outside the table falls back to 3 instead of reading past its end.
    const uint32_t zoom = s_minimap.currentInsideZoom < NUM_ZOOMS ? s_minimap.currentInsideZoom : 3;
    const float r = s_insideRadiusAtZoom[zoom];
    params.radius = r;
    // Snapping to a grid keeps the box fixed while the player walks within one cell. With r = 60,
    // x = 130 gives floor(2.17) x 60 = 120, so the cell spans 120 to 180. In height the box runs
    // from half a radius below the player up to the player's own z.
    s_interiorBox.b = C3Vector(std::floor(position.x / r) * r, std::floor(position.y / r) * r, position.z - r / 2.0f);
    s_interiorBox.t = s_interiorBox.b + C3Vector(r, r, r / 2.0f);
    // One radius more on each side, so the quads found still cover the view when the player stands
    // at the cell's edge.
    const CAaBox query(s_interiorBox.b - C3Vector(r, r, r), s_interiorBox.t + C3Vector(r, r, r));
    // Static to keep the large array off the stack; its contents hold only until the next rebuild.
    static CMapObjMinimapQuad s_records[MAX_QUADDATA];
    // The interior takes the quads the tiles had: they load afresh outdoors.
    s_minimap.tileMapID = -1;
    // Interior quads keep their cell in the same area fields that tiles use, so a match left over
    // from indoors would mean nothing. The reset tile map stops SetupTextureHandles from searching
    // for pictures to reuse, and these values make sure it is called.
    s_minimap.currentArea[0] = s_minimap.currentArea[1] = MINIMAPAREA{-1, -1};
    TQStackArray<CMapObjMinimapQuad> records(s_records, MAX_QUADDATA);
    CMapEntity* entity = WorldObjectOf(player);
    if (entity != nullptr) {
        CWorld::QueryMapObjMinimap(entity, query, records, MAX_QUADDATA);
    }
    // The player's height in the map object's own space, to be compared with the quads' boxes,
    // which are in that space too. It relies on SetupMapObj having run for this object.
    const float h = (position * s_mapObjInverse).z;
    uint32_t i = 0;
    for (; i < records.Count() && i < MAX_QUADDATA; ++i) {
        // The first record's group becomes the reference group for the sort keys. With no records
        // the loop body never runs, so records[0] is not read.
        SetupQuad(int32_t(records[0].group), &s_quadData[i], records[i], h, s_wmoName);
    }
    // Quads left over from a larger set only lose their flag; their texture stays held until the
    // slot is filled again.
    for (; i < MAX_QUADDATA; ++i) {
        s_quadData[i].flags &= ~uint32_t(QUADDATA::IN_USE);
    }
    // The rebuild is done but its pictures are not awaited yet. MinimapUpdate tests the second
    // flag right after this, so a set that is already loaded is finished in the same call.
    s_minimap.flags &= ~uint32_t(MINIMAP_REBUILD);
    s_minimap.flags |= MINIMAP_INTERIOR_LOADING;
}

// While the interior's pictures load: once all have, the target is drawn
// again for the new set.
void WaitForInterior(MinimapTexParams& params) {
    for (uint32_t i = 0; i < MAX_QUADDATA; ++i) {
        QUADDATA& quad = s_quadData[i];
        // Both flags count: a quad out of use may still carry LOADING and must not hold up the
        // set.
        if (!(quad.flags & QUADDATA::IN_USE) || !(quad.flags & QUADDATA::LOADING)) {
            continue;
        }
        // One picture without its graphics texture ends the check until the next update. A quad
        // with no texture handle at all, as happens without a device, counts as done. Quads passed
        // here lose LOADING and are not asked again.
        if (quad.texture != nullptr && TextureGetGxTex(quad.texture, 0, nullptr) == nullptr) {
            return;
        }
        quad.flags &= ~uint32_t(QUADDATA::LOADING);
    }
    s_minimap.flags &= ~uint32_t(MINIMAP_INTERIOR_LOADING);
    // The centre of the snapped cell, not the player's place, so the picture stays valid while the
    // player moves within the box.
    params.origin = s_interiorBox.Center();
    params.matrix = s_mapObjMatrix;
    params.inverse = s_mapObjInverse;
    // MinimapUpdate clears this at its start, so the caller has to act on it before the next
    // update.
    params.update = 1;
}

}  // namespace

QUADDATA* MinimapQuads() { return s_quadData; }

// The table is copied, so the caller's own need not outlive the call. Null puts back the empty
// defaults.
void MinimapSetImports(const MINIMAPIMPORTS* imports) { s_imports = imports != nullptr ? *imports : MINIMAPIMPORTS(); }

const MINIMAPIMPORTS& MinimapImports() { return s_imports; }

// ---------------------------------------------------------------------------
// Tiles
// ---------------------------------------------------------------------------

MINIMAPAREA CoordinateToArea(const C3Vector& position) {
    MINIMAPAREA area;
    area.x = AreaIndex(position.y);
    area.y = AreaIndex(position.x);
    return area;
}

// Gives the tile's upper left corner, which has its greatest world x and y, and swaps the axes
// back: the tile's y sets world x. Tile (31, 31) gives about (533.33, 533.33).
C3Vector AreaToCoordinate(const MINIMAPAREA& area) {
    return C3Vector(kMinimapWorldEdge - kMinimapTileSize * float(area.y),
                    kMinimapWorldEdge - kMinimapTileSize * float(area.x), 0.0f);
}

// The map id goes only to the points of interest. The stored map id is left alone, so the first
// MinimapUpdate still sees a new map.
int MinimapInitialize(int32_t mapId) {
    MinimapBuildPOITable(mapId);
    if (const CVar* zoom = CVar::Lookup("minimapZoom")) {
        // The unsigned cast turns a negative setting into a huge number, so one comparison catches
        // both ends of the range.
        s_minimap.currentZoom = uint32_t(zoom->GetInt()) < NUM_ZOOMS ? uint32_t(zoom->GetInt()) : 3;
    }
    if (const CVar* zoom = CVar::Lookup("minimapInsideZoom")) {
        s_minimap.currentInsideZoom = uint32_t(zoom->GetInt()) < NUM_ZOOMS ? uint32_t(zoom->GetInt()) : 3;
    }
    // Signalled after both levels are read, so a handler sees the loaded values. The index is
    // checked first because the event table may be shorter.
    if (kEventMinimapUpdateZoom < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(kEventMinimapUpdateZoom);
    }
    LoadMD5Names();
    return 1;
}

void MinimapShutdown() {
    const float big = 3.4028235e38f;
    // A position no player can have, so the next update takes any place as a move. The zoom levels
    // are not reset here.
    s_minimap.position = C3Vector(big, big, big);
    s_minimap.currentArea[0] = s_minimap.currentArea[1] = MINIMAPAREA{-1, -1};
    s_minimap.mapID = -1;
    s_minimap.tileMapID = -1;
    s_minimap.flags = 0;
    s_minimap.inside = 0;
    s_mapObjIDs = MAPOBJIDS();
    s_interiorBox = CAaBox();
    MinimapClearMD5Names();
}

void MinimapClearMD5Names() { s_minimap.md5Names.clear(); }

void LoadMD5Names() {
    char path[260];
    std::snprintf(path, sizeof path, "%s\\md5translate.txt", kMinimapFolder);
    void* buffer = nullptr;
    uint32_t size = 0;
    // Without the file the name table stays as it was, and tiles not in it are reported one by one
    // in BuildPathName.
    if (!QFile::LoadFile(path, &buffer, &size, 1, nullptr) || buffer == nullptr) {
        return;
    }
    MinimapParseMD5Names(static_cast<const char*>(buffer), size);
    // The parser copies the names it keeps, so nothing points into the buffer any more.
    QFile::Unload(buffer);
}

void MinimapParseMD5Names(const char* data, uint32_t size) {
    // The text stops at its size or at a NUL byte, whichever comes first.
    const std::string text(data, strnlen(data, size));
    const char* p = text.c_str();
    char line[260];
    for (;;) {
        QStrTokenize(&p, line, sizeof line, "\r\n", nullptr);
        // A line counts only when a line break ends it (a lone line feed
        // as well as a carriage return and line feed).
        const bool ended = p > text.c_str() && (p[-1] == '\r' || p[-1] == '\n');
        // This ends the whole parse, not just the line, so a last line without a line break is
        // dropped.
        if (!ended || line[0] == '\0') {
            return;
        }
        // Folder headings are skipped and not put in front of the lines after them; each key is
        // taken from its own line as written.
        if (QStrCmpI(line, "dir:", 4) == 0) {
            continue;
        }
        char* tab = std::strchr(line, '\t');
        if (tab == nullptr) {
            continue;
        }
        *tab = '\0';
        // The name is cut to its stored length before the check, so the text that is checked is
        // the text that is kept.
        char stored[kStoredNameMax + 1];
        QStrCopy(stored, tab + 1, sizeof stored);
        if (!StoredNameIsSafe(stored)) {
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "Minimap texture name refused: \"%s\"", stored);
            continue;
        }
        // When a plain name comes twice, the later line wins.
        s_minimap.md5Names[LowerKey(line)] = stored;
    }
}

// The pointer belongs to the table: it ends when the table is cleared and may change when the same
// name is parsed again, so callers copy it at once.
const char* MinimapLookupMD5Name(const char* plain) {
    auto it = s_minimap.md5Names.find(LowerKey(plain));
    return it != s_minimap.md5Names.end() ? it->second.c_str() : nullptr;
}

bool BuildPathName(const MINIMAPAREA& tile, char* buffer, uint32_t size) {
    MinimapAssert(buffer != nullptr, "buffer", __LINE__);
    MinimapAssert(size != 0, "size", __LINE__);
    if (buffer == nullptr || size == 0) {
        return false;
    }
    // Emptied before any lookup, so each later failure leaves an empty path.
    buffer[0] = '\0';
    const MapRec* map = g_mapDB.GetRecord(s_minimap.mapID);
    if (map == nullptr || map->m_Directory == nullptr || map->m_Directory[0] == '\0') {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_WORLD, "NOCONTINENTNAME|%d", s_minimap.mapID);
        return false;
    }
    char plain[260];
    // Tile (32, 31) of directory "Dir" is looked up as "Dir\map32_31.ztx". This plain name is only
    // a key: without a translation no file is tried under it.
    std::snprintf(plain, sizeof plain, "%s\\map%d_%d.ztx", map->m_Directory, tile.x, tile.y);
    const char* stored = MinimapLookupMD5Name(plain);
    if (stored == nullptr) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_WORLD, "No minimap texture: \"%s\"", plain);
        return false;
    }
    std::snprintf(buffer, size, "%s\\%s", kMinimapFolder, stored);
    return true;
}

void SetupTextureHandles(const MINIMAPAREA& upperLeft, bool mapChanged, QUADDATA* quads) {
    for (uint32_t i = 0; i < 4; ++i) {
        // IN_USE marks the quads settled in this call; those still without it after the reuse pass
        // are loaded in the last loop.
        quads[i].flags &= ~uint32_t(QUADDATA::IN_USE);
    }
    auto target = [&](uint32_t i) {
        return MINIMAPAREA{upperLeft.x + s_quadInfo[i].offset.x, upperLeft.y + s_quadInfo[i].offset.y};
    };
    // On another map the same tile numbers mean other pictures, so nothing is reused.
    if (!mapChanged) {
        for (uint32_t i = 0; i < 4; ++i) {
            const MINIMAPAREA want = target(i);
            for (uint32_t j = 0; j < 4; ++j) {
                // A quad that already holds its tile is kept even without a picture, while another
                // quad is of use only if it has a picture to give.
                if (!(quads[j].area == want) || (j != i && quads[j].texture == nullptr)) {
                    continue;
                }
                if (j != i) {
                    // When the upper left moves from (31, 30) to (32, 30), quad 0 takes quad 1's
                    // picture and quad 3 takes quad 2's, so only two tiles are loaded. In a block
                    // two tiles wide no quad both gives and takes in one shift, so the picture
                    // closed here is not wanted by another quad.
                    CloseQuadTexture(quads[i]);
                    quads[i].texture = quads[j].texture;
                    quads[j].texture = nullptr;
                    // The giver forgets its tile, so it cannot match again; the last loop gives it
                    // a new one.
                    quads[j].area = MINIMAPAREA{-1, -1};
                    quads[i].area = want;
                }
                quads[i].flags |= QUADDATA::IN_USE;
                break;
            }
        }
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (quads[i].flags & QUADDATA::IN_USE) {
            continue;
        }
        const MINIMAPAREA want = target(i);
        char path[260];
        // Closed before the lookup, so a tile without a file shows nothing instead of the picture
        // of its old place.
        CloseQuadTexture(quads[i]);
        quads[i].area = want;
        if (!BuildPathName(want, path, sizeof path)) {
            SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_UI, "MINIMAPCHUNKNOTFOUND|%d|%d", want.x, want.y);
            continue;
        }
        if (g_theGxDevicePtr != nullptr) {
            const CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
            CStatus status;
            quads[i].texture = TextureCreate(path, flags, &status, 1);
        }
        quads[i].flags |= QUADDATA::IN_USE;
    }
}

// Finds out what changed since the last call, then fills either the interior set or the tile
// block. Apart from tile drawing data, the caller's centre and radius are written only on the
// outdoor path; indoors the result goes into params.
int MinimapUpdate(CGObject_C* player, int32_t mapId, const C3Vector& position, C2Vector* centre, float* radius,
                  QUADDATA* quads, MinimapTexParams& params, int force) {
    params.update = 0;
    // A position off every tile (a broken movement record) shows nothing
    // new rather than cutting the block around it.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        std::fabs(position.x) > kMinimapWorldEdge || std::fabs(position.y) > kMinimapWorldEdge) {
        return 0;
    }
    // Picks up requests made between updates, such as a new zoom level, and interior pictures
    // still being awaited.
    int changed = (s_minimap.flags & (MINIMAP_REBUILD | MINIMAP_INTERIOR_LOADING)) != 0;
    // Called on every update that gets this far, because it also clears the point when its time is
    // up.
    if (MinimapGossipExpired()) {
        changed = 1;
    }
    // Height is not compared, so moving straight up or down is no change by itself. The map object
    // is asked for only in here; otherwise params.indoor keeps its last value.
    if (position.x != s_minimap.position.x || position.y != s_minimap.position.y || mapId != s_minimap.mapID) {
        s_minimap.position = position;
        s_minimap.mapID = mapId;
        changed = 1;
        uint32_t mapObj = 0, instance = 0, group = 0;
        CMapEntity* entity = WorldObjectOf(player);
        if (entity != nullptr && CWorld::QueryMapObjIDs(entity, mapObj, instance, group)) {
            params.indoor = 1;
            if (mapObj != s_mapObjIDs.mapObj || instance != s_mapObjIDs.instance) {
                // Must come before RebuildInterior, which needs the new object's name and inverse
                // matrix.
                SetupMapObj(player);
                s_mapObjIDs.mapObj = mapObj;
                s_mapObjIDs.instance = instance;
                s_minimap.flags |= MINIMAP_REBUILD;
            }
            if (int32_t(group) != s_mapObjIDs.group) {
                s_mapObjIDs.group = int32_t(group);
                s_minimap.flags |= MINIMAP_REBUILD;
            }
            // Once the player leaves the snapped cell, or stands exactly on its edge, the quads
            // are chosen again.
            if (!(position.x > s_interiorBox.b.x && position.x < s_interiorBox.t.x &&
                  position.y > s_interiorBox.b.y && position.y < s_interiorBox.t.y)) {
                s_minimap.flags |= MINIMAP_REBUILD;
            }
        } else {
            params.indoor = 0;
            // Forgetting the object makes SetupMapObj run again when the player walks back into
            // the same building.
            s_mapObjIDs.mapObj = s_mapObjIDs.instance = uint32_t(-1);
            s_mapObjIDs.group = -1;
        }
        if (uint8_t(params.indoor) != s_minimap.inside) {
            // Set before the event, so a handler asking for the zoom gets the level of the new
            // surroundings.
            s_minimap.inside = uint8_t(params.indoor);
            s_minimap.flags |= MINIMAP_REBUILD;
            if (kEventMinimapUpdateZoom < FrameScript_GetEventCount()) {
                FrameScript_SignalEvent(kEventMinimapUpdateZoom);
            }
        }
    }
    if (changed) {
        if (params.indoor) {
            if (s_minimap.flags & MINIMAP_REBUILD) {
                RebuildInterior(player, position, params);
            }
            if (s_minimap.flags & MINIMAP_INTERIOR_LOADING) {
                WaitForInterior(params);
            }
            MinimapGossipProximity();
            UpdatePointsOfInterest();
            return changed;
        }
        return MinimapUpdatePosition(mapId, position, centre, radius, quads);
    }
    // Indoors the first quads hold the interior's pictures: the tiles are
    // left alone until the player is outdoors again.
    if (force && !params.indoor) {
        // A forced refresh recomputes centre and radius, but the function still returns 0 because
        // nothing changed.
        MinimapUpdatePosition(mapId, position, centre, radius, quads);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Interiors
// ---------------------------------------------------------------------------

void SetupMapObj(CGObject_C* player) {
    CMapEntity* entity = WorldObjectOf(player);
    // Everything is reset first, so an early return leaves no matrix or name of the previous
    // object.
    s_mapObjMatrix = C44Matrix();
    s_mapObjInverse = C44Matrix();
    s_wmoName[0] = '\0';
    if (entity == nullptr) {
        return;
    }
    CWorld::QueryMapObjMatrix(entity, &s_mapObjMatrix, &s_mapObjInverse);
    C44Matrix& m = s_mapObjMatrix;
    const float first = m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02;
    // Only a scaled matrix needs the work below; the small tolerance lets rounding pass.
    if (std::fabs(first - 1.0f) >= 2.3841858e-07f) {
        const float s = 1.0f / std::sqrt(first);
        float* rows[3] = {&m.m00, &m.m10, &m.m20};
        for (float* row : rows) {
            const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            MinimapAssert(length > 1.1920929e-07f, "s > (real(1.19209290e-07F))", __LINE__);
            if (length > 1.1920929e-07f) {
                for (int c = 0; c < 3; ++c) {
                    // Every row ends with length s, the reciprocal of the first row's old length.
                    // With a first row of length 2, s is 0.5, and a row of length 2 is multiplied
                    // by 0.25 and ends at 0.5. A row of almost no length is left alone to avoid
                    // the division.
                    row[c] *= s / length;
                }
            }
        }
    }
    // Only rotation and scale stay in this matrix, followed by a quarter turn about z. The inverse
    // is not adjusted and stays as queried, which RebuildInterior uses for the player's height.
    m.m30 = m.m31 = m.m32 = 0.0f;
    m.Rotate(90.0f * 0.017453292f, C3Vector(0.0f, 0.0f, 1.0f), true);
    const char* name = nullptr;
    if (!CWorld::QueryMapObjFileName(entity, name) || name == nullptr) {
        return;
    }
    static const char kWorld[] = "World\\";
    MinimapAssert(QStrCmpI(name, kWorld) != 0, "QStrCmpI(wmoName, kWorld)", __LINE__);
    // Drops the first six characters, the length of "World\", and then the extension:
    // "World\a\b.wmo" becomes "a\b". A shorter name gives an empty one.
    QStrCopy(s_wmoName, std::strlen(name) >= 6 ? name + 6 : "", sizeof s_wmoName);
    if (char* dot = std::strrchr(s_wmoName, '.')) {
        *dot = '\0';
    }
}

void SetupQuad(int32_t firstGroup, QUADDATA* quad, const CMapObjMinimapQuad& record, float height, const char* name) {
    quad->flags |= QUADDATA::IN_USE;
    char plain[260];
    // Group 5, column 2, row 1 of "a\b" is looked up as "a\b_005_02_01.ztx". The padding is part
    // of the key and has to match the translation file.
    std::snprintf(plain, sizeof plain, "%s_%03d_%02d_%02d.ztx", name, int32_t(record.group), int32_t(record.column),
                  int32_t(record.row));
    char path[260] = "";
    if (const char* stored = MinimapLookupMD5Name(plain)) {
        std::snprintf(path, sizeof path, "%s\\%s", kMinimapFolder, stored);
    } else {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_WORLD, "No minimap texture: \"%s\"", plain);
    }
    // The slot's old picture goes even when no new one is found.
    CloseQuadTexture(*quad);
    if (path[0] != '\0') {
        if (g_theGxDevicePtr != nullptr) {
            const CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
            CStatus status;
            quad->texture = TextureCreate(path, flags, &status, 1);
        }
        quad->flags |= QUADDATA::LOADING;
    } else {
        quad->flags &= ~uint32_t(QUADDATA::IN_USE);
    }
    quad->area = MINIMAPAREA{int32_t(record.column), int32_t(record.row)};
    quad->box = CAaBox(record.minimum, record.maximum);
    quad->group = int32_t(record.group);
    // The first record's group sits at 0; others sort by how far their centre lies above or below
    // the player. With the player at height 10, a centre at 12 gives 2 and one at 7 gives -3, so
    // lower floors come before that group in the list and higher ones after it.
    quad->sortKey = int32_t(record.group) == firstGroup ? 0.0f : quad->box.Center().z - height;
}

QUADDATA* RenderInsideSortQuads(QUADDATA* quads) {
    QUADDATA* head = nullptr;
    for (uint32_t i = 0; i < MAX_QUADDATA; ++i) {
        QUADDATA* quad = &quads[i];
        if (!(quad->flags & QUADDATA::IN_USE)) {
            continue;
        }
        // Points at the link to be rewritten, so inserting at the head needs no case of its own.
        // Keys 0, -3, 0 in slot order end as slots 1, 2, 0.
        QUADDATA** at = &head;
        while (*at != nullptr && (*at)->sortKey < quad->sortKey) {
            at = &(*at)->next;
        }
        quad->next = *at;
        *at = quad;
    }
    return head;
}

const char* MinimapMapObjName() { return s_wmoName; }

const CAaBox& MinimapInteriorBox() { return s_interiorBox; }

int MinimapUpdatePosition(int32_t mapId, const C3Vector& position, C2Vector* centre, float* radius, QUADDATA* quads) {
    MinimapAssert(radius != nullptr, "radius", __LINE__);
    MinimapAssert(centre != nullptr, "centerPoint", __LINE__);
    if (radius == nullptr || centre == nullptr) {
        return 1;
    }
    // Compared before the field is overwritten below; afterwards the change could not be seen.
    const bool mapChanged = mapId != s_minimap.tileMapID;
    s_minimap.position = position;
    s_minimap.mapID = mapId;
    s_minimap.tileMapID = mapId;
    UpdatePointsOfInterest();

    // For a player at (100, 100) the probes give tiles 31 and 32 on both axes. The player is thus
    // about half a tile or more from the block's edges, which keeps the whole view inside it.
    MINIMAPAREA upperLeft = CoordinateToArea(position + C3Vector(kHalfTile, kHalfTile, 0.0f));
    MINIMAPAREA lowerRight = CoordinateToArea(position - C3Vector(kHalfTile, kHalfTile, 0.0f));
    // Both probes can land in one tile through rounding. The block must still be two tiles wide,
    // so it grows by one, towards the lower index at the end of the grid.
    if (upperLeft.x == lowerRight.x) {
        if (lowerRight.x + 1 <= 63) {
            ++lowerRight.x;
        } else {
            --upperLeft.x;
        }
    }
    if (upperLeft.y == lowerRight.y) {
        if (lowerRight.y + 1 <= 63) {
            ++lowerRight.y;
        } else {
            --upperLeft.y;
        }
    }
    // Pictures are touched only when the block moves or a rebuild is asked for; centre and radius
    // below are computed on each call.
    if ((s_minimap.flags & MINIMAP_REBUILD) || !(upperLeft == s_minimap.currentArea[0]) ||
        !(lowerRight == s_minimap.currentArea[1])) {
        SetupTextureHandles(upperLeft, mapChanged, quads);
        s_minimap.currentArea[0] = upperLeft;
        s_minimap.currentArea[1] = lowerRight;
    }
    s_minimap.flags &= ~uint32_t(MINIMAP_REBUILD);

    const C3Vector corner = AreaToCoordinate(upperLeft);
    // World x and y fall towards the bottom and the right, so both centre fractions are measured
    // down from the upper left corner. At (100, 100) with the corner at 533.33 each is 433.33 /
    // 1066.67 = 0.40625.
    const float t = corner.x, l = corner.y, b = t - kMinimapBlockSize, r = l - kMinimapBlockSize;
    MinimapAssert(position.x - kCloseEnough < t, "( pos.x - CLOSEENOUGH ) < boxBoundary.t", __LINE__);
    MinimapAssert(position.x + kCloseEnough > b, "( pos.x + CLOSEENOUGH ) > boxBoundary.b", __LINE__);
    MinimapAssert(position.y - kCloseEnough < l, "( pos.y - CLOSEENOUGH ) < boxBoundary.l", __LINE__);
    MinimapAssert(position.y + kCloseEnough > r, "( pos.y + CLOSEENOUGH ) > boxBoundary.r", __LINE__);
    *centre = C2Vector((l - position.y) / kMinimapBlockSize, (t - position.x) / kMinimapBlockSize);
    // The radius becomes a fraction of the block: zoom 0 gives 7 x 33.33 / 1066.67 = 0.21875.
    const uint32_t zoom = s_minimap.currentZoom < NUM_ZOOMS ? s_minimap.currentZoom : NUM_ZOOMS - 1;
    *radius = float(s_chunksPerSizeAtZoom[zoom] / 2) * kChunkSize / kMinimapBlockSize;
    return 1;
}

void MinimapCurrentArea(MINIMAPAREA* upperLeft, MINIMAPAREA* lowerRight) {
    *upperLeft = s_minimap.currentArea[0];
    *lowerRight = s_minimap.currentArea[1];
}

int32_t MinimapMapID() { return s_minimap.mapID; }

const C3Vector& MinimapPosition() { return s_minimap.position; }

// Takes effect in the next MinimapUpdate; nothing is rebuilt here.
void MinimapSetRebuild() { s_minimap.flags |= MINIMAP_REBUILD; }

// ---------------------------------------------------------------------------
// Quads
// ---------------------------------------------------------------------------

void QUADDATA::UpdateData(uint32_t quad, const C2Vector& centre, float radius, float scale) {
    MinimapAssert(quad < MAX_QUADDATA, "quad < MAX_QUADDATA", __LINE__);
    // Cleared first, so each early return leaves the quad undrawn. Quads from 4 on belong to
    // interiors only and have no place in the block.
    flags &= ~uint32_t(DRAWN);
    if (quad >= 4) {
        return;
    }
    CRect view;
    view.minx = centre.x - radius;
    view.miny = centre.y - radius;
    view.maxx = centre.x + radius;
    view.maxy = centre.y + radius;
    const CRect& q = s_quadInfo[quad].rect;
    CRect clipped;
    // The part of the view that falls on this tile. With centre 0.40625 and radius 0.21875 the
    // view spans 0.1875 to 0.625, so in x quad 0 gets 0.1875 to 0.5 and quad 1 gets 0.5 to 0.625.
    clipped.minx = std::fmax(view.minx, q.minx);
    clipped.miny = std::fmax(view.miny, q.miny);
    clipped.maxx = std::fmin(view.maxx, q.maxx);
    clipped.maxy = std::fmin(view.maxy, q.maxy);
    // Written as negated comparisons so that a NaN bound is rejected along with an empty or
    // zero-width part.
    if (!(clipped.maxx > clipped.minx) || !(clipped.maxy > clipped.miny)) {
        return;
    }
    GenerateVertTexInfo(clipped, quad, centre, radius, view, scale);
    flags |= DRAWN;
}

void QUADDATA::GenerateVertTexInfo(const CRect& rect, uint32_t quad, const C2Vector& centre, float radius,
                                   const CRect& view, float scale) {
    MinimapAssert(centre.x + radius <= 1.0f, "( centerPoint.x + radius ) <= 1.0f", __LINE__);
    MinimapAssert(centre.y + radius <= 1.0f, "( centerPoint.y + radius ) <= 1.0f", __LINE__);
    MinimapAssert(centre.x >= radius, "centerPoint.x >= radius", __LINE__);
    MinimapAssert(centre.y >= radius, "centerPoint.y >= radius", __LINE__);
    const float span = 2.0f * radius;
    // Fractions of the whole view, so the mask stretches once across all four quads. In the
    // example above, quad 0 runs from 0 to 0.3125 / 0.4375 = 0.714 in x.
    const float x0 = (rect.minx - view.minx) / span, y0 = (rect.miny - view.miny) / span;
    const float x1 = (rect.maxx - view.minx) / span, y1 = (rect.maxy - view.miny) / span;
    maskCoords[0] = C2Vector(x0, y1);
    maskCoords[1] = C2Vector(x1, y1);
    maskCoords[2] = C2Vector(x0, y0);
    maskCoords[3] = C2Vector(x1, y0);
    const CRect t = NormalizeToQuad(quad, rect);
    tileCoords[0] = C2Vector(t.minx, t.maxy);
    tileCoords[1] = C2Vector(t.maxx, t.maxy);
    tileCoords[2] = C2Vector(t.minx, t.miny);
    tileCoords[3] = C2Vector(t.maxx, t.miny);
    const float s = 0.108f * scale;
    // The block's y grows downwards and the frame's upwards, so y is subtracted from the frame's
    // side s, and the larger y1 gives the bottom edge.
    const float left = x0 * s, right = x1 * s, bottom = s - y1 * s, top = s - y0 * s;
    vertices[0] = C3Vector(left, bottom, 0.0f);
    vertices[1] = C3Vector(right, bottom, 0.0f);
    vertices[2] = C3Vector(left, top, 0.0f);
    vertices[3] = C3Vector(right, top, 0.0f);
}

// Each quad spans half the block, hence the factor 2: 0.5 to 0.625 on quad 1 becomes 0 to 0.25 of
// its tile.
CRect QUADDATA::NormalizeToQuad(uint32_t quad, const CRect& rect) {
    const CRect& q = s_quadInfo[quad < 4 ? quad : 0].rect;
    CRect out;
    out.minx = (rect.minx - q.minx) * 2.0f;
    out.miny = (rect.miny - q.miny) * 2.0f;
    out.maxx = (rect.maxx - q.minx) * 2.0f;
    out.maxy = (rect.maxy - q.miny) * 2.0f;
    return out;
}

void QUADDATA::Render(const C2Vector& origin, const CImVector& color, HTEXTURE__* mask) const {
    if (!(flags & DRAWN) || texture == nullptr) {
        return;
    }
    CGxTex* tile = TextureGetGxTex(texture, 0, nullptr);
    // A picture still loading is skipped for this frame and appears once its graphics texture
    // exists.
    if (tile == nullptr) {
        return;
    }
    CGxTex* maskTex = mask != nullptr ? TextureGetGxTex(mask, 1, nullptr) : nullptr;
    C3Vector placed[4];
    CImVector colors[4];
    for (uint32_t i = 0; i < 4; ++i) {
        placed[i] = C3Vector(origin.x + vertices[i].x, origin.y + vertices[i].y, 0.0f);
        colors[i] = color;
    }
    static const C3Vector normal(0.0f, 0.0f, 1.0f);
    // The corners are stored bottom first, so the strip goes bottom-left, top-left, bottom-right,
    // top-right to cover the rectangle with two triangles.
    static const uint16_t indices[4] = {0, 2, 1, 3};
    GxRsSet(GxRs_Texture0, static_cast<void*>(tile));
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(maskTex));
    GxRsSet(GxRs_TexBlend0, 1);
    GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), 1);
    // The numbers after the arrays are strides in bytes; the stride of 0 shares one normal among
    // the four corners. The arrays are locals, so the draw and the unlock must come before the
    // function returns.
    GxPrimLockVertexPtrs(4, placed, 12, &normal, 0, colors, 4, nullptr, 0, tileCoords, 8,
                         maskTex != nullptr ? maskCoords : nullptr, maskTex != nullptr ? 8 : 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
    // The mask is taken off the second stage so that later drawing does not pick it up.
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
}

// ---------------------------------------------------------------------------
// Zoom
// ---------------------------------------------------------------------------

uint32_t MinimapGetZoomLevels() { return NUM_ZOOMS; }

uint32_t MinimapGetZoom() { return s_minimap.inside ? s_minimap.currentInsideZoom : s_minimap.currentZoom; }

bool MinimapInside() { return s_minimap.inside != 0; }

void MinimapSetZoom(uint32_t level) {
    if (level > NUM_ZOOMS - 1) {
        level = NUM_ZOOMS - 1;
    }
    // Indoors and outdoors keep separate levels, each with its own setting; a reference lets one
    // path serve both.
    uint32_t& slot = s_minimap.inside ? s_minimap.currentInsideZoom : s_minimap.currentZoom;
    // An unchanged level causes neither a rebuild nor a write to the setting.
    if (slot == level) {
        return;
    }
    slot = level;
    s_minimap.flags |= MINIMAP_REBUILD;
    char value[16];
    std::snprintf(value, sizeof value, "%u", level);
    // Without the setting the new level still applies, but is not stored in a variable.
    if (CVar* var = CVar::Lookup(s_minimap.inside ? "minimapInsideZoom" : "minimapZoom")) {
        var->Set(value, true, false, false);
    }
}

// In world units, unlike the radius from MinimapUpdatePosition: zoom 3 gives 0.5 x 8 x 33.33 =
// 133.33 outdoors and 60 indoors.
float MinimapGetViewRadius() {
    if (s_minimap.inside) {
        return s_insideRadiusAtZoom[s_minimap.currentInsideZoom < NUM_ZOOMS ? s_minimap.currentInsideZoom : 3];
    }
    MinimapAssert(s_minimap.currentZoom < NUM_ZOOMS, "s_currentZoom < NUM_ZOOMS", __LINE__);
    const uint32_t zoom = s_minimap.currentZoom < NUM_ZOOMS ? s_minimap.currentZoom : 3;
    return 0.5f * float(s_chunksPerSizeAtZoom[zoom]) * kChunkSize;
}

float MinimapGetWorldRadius() { return MinimapGetViewRadius(); }
