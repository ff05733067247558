// Tile streaming: each frame the map requests the tiles around the area of
// interest, creates their chunks (inside the chunk rectangle at once, in the
// rest of the guard band within a 5 ms budget), purges what left the guard
// band, and hands the entities standing outside map objects to the scene.

#include <cstdio>

#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapInternal.h"
#include "map/MapObjMain.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t kChunkBudgetMs = 5;

bool InRect(const CiRect& r, int32_t row, int32_t column) {
    return row >= r.miny && row <= r.maxy && column >= r.minx && column <= r.maxx;
}

// Drops a tile from the tables and frees it with its chunks.
void DropArea(CMapBaseObjLink* link) {
    CMapArea* area = static_cast<CMapArea*>(link->owner);
    CMap::areaTable[area->index] = nullptr;
    CMap::areaInfo[area->index].flags &= ~SMAreaInfo::FLAG_REQUESTED;
    CMap::areaInfo[area->index].asyncObject = nullptr;
    CMap::FreeBaseObjLink(link);
    CMap::PurgeArea(area);
}

// A tile whose chunk data turned out malformed: its chunks go, it stays
// requested but unpublished, so nothing more is made of it until it leaves
// the guard band.
void FailArea(CMapArea* area) {
    while (CMapBaseObjLink* link = area->chunkLinkList.Head()) {
        CMapChunk* chunk = static_cast<CMapChunk*>(link->owner);
        area->chunkTable[chunk->tileIndex] = nullptr;
        CMap::FreeBaseObjLink(link);
        CMap::PurgeChunk(chunk);
    }
    area->failed = true;
    CMap::areaTable[area->index] = nullptr;
}

}  // namespace

/// The per-frame update; render is 0 while loading or preloading.
void CMap::Update(int render) {
    if (MapWorldParams().prepareAll) {
        Purge();
    }
    bspRecurseCount = 0;
    mapGetFacetsCount = 0;
    oldSelectLightParm = nullptr;
    const MAPWORLDPARAMS& params = MapWorldParams();
    MapObjUpdateCache(params.tickTimeSec);
    UpdateChunks();
    ReportProgress(0.5f);
    // Doodads whose models came in are complete before the tiles hand their
    // chunks' doodads to the scene, so they are drawn this frame.
    CMapDoodadDef::UpdatePending();
    UpdateAreas(render);
    MapObjUpdateDefs(params.objectBounds, params.groupBounds, render != 0);
    if (render) {
        MapAddEntities();
    }
    ReportProgress(1.0f);
}

/// Purges every loaded tile.
void CMap::Purge() {
    while (CMapBaseObjLink* link = areaLinkList.Head()) {
        DropArea(link);
    }
}

/// Requests missing tiles and creates missing chunks of the guard band.
void CMap::UpdateChunks() {
    const MAPWORLDPARAMS& params = MapWorldParams();
    const CiRect& gb = params.gbChunkRect;
    const CiRect& cr = params.chunkRect;
    uint32_t t0 = OsGetAsyncTimeMsPrecise();
    statChunksCreated = 0;
    statChunksDeferred = 0;
    for (int32_t r = std::max(gb.miny, 0); r <= std::min(gb.maxy, MAP_CHUNKS - 1); ++r) {
        for (int32_t c = std::max(gb.minx, 0); c <= std::min(gb.maxx, MAP_CHUNKS - 1); ++c) {
            int32_t i = (r >> 4) * 64 + (c >> 4);
            int32_t k = (r & 15) * 16 + (c & 15);
            SMAreaInfo& info = areaInfo[i];
            if ((info.flags & SMAreaInfo::FLAG_EXISTS) == 0) {
                continue;
            }
            CMapArea* area = areaTable[i];
            if (InRect(cr, r, c)) {
                if (area == nullptr) {
                    if ((info.flags & SMAreaInfo::FLAG_REQUESTED) == 0) {
                        PrepareArea(c >> 4, r >> 4);
                    }
                    if (info.asyncObject != nullptr) {
                        AsyncFileReadWait(info.asyncObject);
                    }
                    area = areaTable[i];
                }
                if (area != nullptr && area->chunkTable[k] == nullptr) {
                    PrepareChunk(area, c & 15, r & 15);
                }
            } else if (area != nullptr) {
                if (area->chunkTable[k] == nullptr) {
                    if (OsGetAsyncTimeMsPrecise() - t0 < kChunkBudgetMs) {
                        PrepareChunk(area, c & 15, r & 15);
                    } else {
                        ++statChunksDeferred;
                    }
                }
            } else if ((info.flags & SMAreaInfo::FLAG_REQUESTED) == 0) {
                PrepareArea(c >> 4, r >> 4);
            }
        }
    }
}

/// Allocates tile (x, y) and starts reading its file.
void CMap::PrepareArea(int32_t x, int32_t y) {
    char path[256];
    MapFormat(path, sizeof path, "%s\\%s_%d_%d.adt", mapPath, mapName, x, y);
    int32_t index = y * 64 + x;
    QASSERT(areaInfo[index].flags & SMAreaInfo::FLAG_EXISTS);
    QASSERT(areaTable[index] == 0);
    areaInfo[index].flags |= SMAreaInfo::FLAG_REQUESTED;
    CMapArea* area = AllocArea();
    CMapBaseObjLink* link = AllocBaseObjLink(area);
    areaLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    area->flags = 0;
    area->index = index;
    area->texCount = 0;
    area->aIndexX = x;
    area->aIndexY = y;
    area->chunkOriginX = x * 16;
    area->chunkOriginY = y * 16;
    area->cornerX = MAP_CENTER - MAP_CHUNK_SIZE * float(y * 16);
    area->cornerY = MAP_CENTER - MAP_CHUNK_SIZE * float(x * 16);
    area->Load(path);
}

/// Creates chunk (x, y) of a loaded tile from its MCIN entry.
void CMap::PrepareChunk(CMapArea* area, int32_t x, int32_t y) {
    QASSERT(area);
    int32_t k = y * 16 + x;
    QASSERT(area->chunkTable[k] == 0);
    uint8_t* entry = area->chunkInfo + SMCHUNKINFO_SIZE * uint32_t(k);
    uint32_t infoFlags = QLoadU32(entry + 8);
    int swap = (infoFlags & 1) == 0;
    QStoreU32(entry + 8, infoFlags | 1);
    uint32_t offset = QLoadU32(entry);
    uint32_t size = QLoadU32(entry + 4);
    MapSpan span{area->rawAreaData, area->rawSize};
    if (!span.Has(offset, 1)) {
        ReportDataError(area->path, "chunk %d lies outside the file (offset 0x%X)", k, offset);
        FailArea(area);
        return;
    }
    uint32_t avail = area->rawSize - offset;
    if (size < avail) {
        avail = size;
    }
    CMapChunk* chunk = AllocChunk();
    CMapBaseObjLink* link = AllocBaseObjLink(chunk);
    link->parent = area;
    area->chunkLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    chunk->flags = 0;
    chunk->tileIndex = uint32_t(k);
    chunk->aIndexX = uint32_t(x);
    chunk->aIndexY = uint32_t(y);
    chunk->gChunkX = uint32_t(area->chunkOriginX + x);
    chunk->gChunkY = uint32_t(area->chunkOriginY + y);
    chunk->gVertexX = chunk->gChunkX * 8;
    chunk->gVertexY = chunk->gChunkY * 8;
    if (!chunk->Create(area->rawAreaData + offset, avail, swap)) {
        FailArea(area);
        return;
    }
    ++statChunksCreated;
}

/// Updates the tiles inside the guard band and drops the others.
void CMap::UpdateAreas(int render) {
    const CiRect& gb = MapWorldParams().gbChunkRect;
    CMapBaseObjLink* link = areaLinkList.Head();
    while (link != nullptr) {
        CMapBaseObjLink* next = areaLinkList.Next(link);
        CMapArea* area = static_cast<CMapArea*>(link->owner);
        if (area->aIndexX >= (gb.minx >> 4) && area->aIndexX <= (gb.maxx >> 4) && area->aIndexY >= (gb.miny >> 4) &&
            area->aIndexY <= (gb.maxy >> 4)) {
            area->Update(render);
        } else {
            DropArea(link);
        }
        link = next;
    }
}

/// Updates the tile's chunks inside the guard band and drops the others.
void CMapArea::Update(int render) {
    const CiRect& gb = MapWorldParams().gbChunkRect;
    CMapBaseObjLink* link = chunkLinkList.Head();
    while (link != nullptr) {
        CMapBaseObjLink* next = chunkLinkList.Next(link);
        CMapChunk* chunk = static_cast<CMapChunk*>(link->owner);
        if (InRect(gb, int32_t(chunk->gChunkY), int32_t(chunk->gChunkX))) {
            if (render) {
                chunk->Update();
            }
        } else {
            chunkTable[chunk->tileIndex] = nullptr;
            CMap::FreeBaseObjLink(link);
            CMap::PurgeChunk(chunk);
        }
        link = next;
    }
}

void CMap::PurgeArea(CMapArea* area) {
    area->Purge();
    FreeArea(area);
}

void CMap::PurgeChunk(CMapChunk* chunk) {
    chunk->Purge();
    FreeChunk(chunk);
}
