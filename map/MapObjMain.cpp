// Start, frame, unload and shutdown of the map objects and their placements.

#include <cstring>
#include <vector>

#include "archive/Archive.h"
#include "base/Bytes.h"
#include "base/Handle.h"
#include "map/Map.h"
#include "map/MapInternal.h"
#include "map/MapDoodadDef.h"
#include "map/MapObjDef.h"
#include "map/MapObjHooks.h"
#include "map/MapObjMain.h"
#include "map/MapObjRender.h"
#include "map/MapScene.h"

namespace {

bool s_globalPlaced = false;

// The whole-map file's building of a map that is one global map object:
// its name (MWMO) and placement record (MODF) after MVER, MPHD and MAIN.
void PlaceGlobalMapObj() {
    s_globalPlaced = true;
    QFile* file = nullptr;
    if (!QFile::Open(CMap::wdtFilename, &file) || !file) {
        return;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    std::vector<uint8_t> data(size == 0xFFFFFFFFu ? 0 : size);
    uint32_t got = 0;
    bool ok = !data.empty() && QFile::Read(file, data.data(), size, &got, nullptr, nullptr) && got == size;
    QFile::Close(file);
    if (!ok) {
        return;
    }
    const char* name = nullptr;
    uint32_t nameSize = 0;
    const uint8_t* record = nullptr;
    MapChunkCursor cursor(data.data(), size);
    for (MapChunkRef chunk; cursor.Next(chunk);) {
        if (chunk.tag == MapTags::MWMO) {
            name = reinterpret_cast<const char*>(chunk.data);
            nameSize = chunk.size;
        } else if (chunk.tag == MapTags::MODF && chunk.size >= 64) {
            record = chunk.data;
        }
    }
    char clean[260];
    if (!name || !record || !MapNormaliseName(CMap::wdtFilename, name, nameSize, clean, sizeof(clean))) {
        CMap::ReportDataError(CMap::wdtFilename, "the global map object has no name or placement");
        return;
    }
    // The record stands in world axes (no tile offset), and the placement
    // takes the map's next own unique id, not the file's.
    uint8_t placed[64];
    std::memcpy(placed, record, sizeof placed);
    QStoreU32(placed + 4, uint32_t(CMap::uniqueId--));
    CMapObjDef* def = CMapObjDef::Create(clean, placed, NVeltrax::C3Vector(0.0f, 0.0f, 0.0f));
    CMapBaseObjLink* link = CMap::AllocBaseObjLink(def);
    CMap::mapObjDefLinkList.LinkNode(link, LINK_BEFORE, nullptr);
}

HTEXTURE__* LoadTexture(const char* name) { return CMap::LoadTexture(name); }

void CloseTexture(HTEXTURE__* texture) { HandleClose(reinterpret_cast<HOBJECT__*>(texture)); }

}  // namespace

/// Installs the placements' chunk hooks and the material textures, and
/// makes the two device pools of group geometry when a device exists.
void MapObjInitialize() {
    CMapObjDef::InstallChunkHooks();
    MAPOBJTEXTUREFUNCS funcs;
    funcs.load = LoadTexture;
    funcs.close = CloseTexture;
    MapObjSetTextureFuncs(&funcs);
    MapObjBuffersInitialize();
    MapObjRenderUseLiquidTextures(true);
}

void MapObjUpdateCache(float tickSec) {
    CMapObj::enableTriangleStrips = CMap::enableTriangleStrips != 0;
    CMapObj::Update(tickSec);
}

void MapObjUpdateDefs(const NVeltrax::CAaBox& objectBounds, const NVeltrax::CAaBox& groupBounds, bool render) {
    if (CMap::bDungeon && CMap::bActive && !s_globalPlaced) {
        PlaceGlobalMapObj();
    }
    CMapObjDef::UpdateAll(objectBounds, groupBounds);
    if (!render) {
        return;
    }
    // Placements set up and inside the camera's frustum bounds join the
    // scene for this frame.
    const NVeltrax::CAaBox& view = MapView().camFrustumBounds;
    for (CMapObjDef* def : CMapObjDef::All()) {
        const NVeltrax::CAaBox& b = def->aaBox;
        if ((def->flags & CMapBaseObj::Flag_Complete) && b.Overlaps(view)) {
            MapSceneFuncs().AddMapObjDef(def);
        }
    }
}

/// Frees the placements nothing holds and every unreferenced map object.
void MapObjUnload() {
    s_globalPlaced = false;
    CMapObjDef::PurgeAll();
    CMapDoodadDef::PurgeAll();
    CMapObj::ClearCache(0);
}

void MapObjDestroy() {
    MapObjUnload();
    CMapObj::Destroy();
    MapObjBuffersDestroy();
    MapObjSetTextureFuncs(nullptr);
}
