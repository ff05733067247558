// The map's record pools: typed heaps for tiles, chunks, liquids and links,
// the base-object links that tie records together, chunk layers recycled
// through a free list, and the raw tile images.

#include "map/Map.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapObjMain.h"

TObjectAlloc<CMapArea> CMap::areaHeap;
TObjectAlloc<CMapChunk> CMap::chunkHeap;
TObjectAlloc<CChunkLiquid> CMap::chunkLiquidHeap;
TObjectAlloc<CMapBaseObjLink> CMap::baseObjLinkHeap;
TObjectAlloc<CMapObj> CMap::mapObjHeap;
TObjectAlloc<CMapObjGroup> CMap::mapObjGroupHeap;
TObjectAlloc<CMapObjDef> CMap::mapObjDefHeap;
TObjectAlloc<CMapObjDefGroup> CMap::mapObjDefGroupHeap;
TObjectAlloc<CMapDoodadDef> CMap::doodadDefHeap;
TObjectAlloc<CMapEntity> CMap::entityHeap;
TObjectAlloc<CMapLight> CMap::lightHeap;
TObjectAlloc<CMapCacheLight> CMap::cacheLightHeap;
TObjectAlloc<CMapSoundEmitter> CMap::soundEmitterHeap;

MAPAREALIST CMap::areaList;
MAPCHUNKLIST CMap::chunkList;
MAPLIQUIDLIST CMap::chunkLiquidList;
CHUNKLAYERLIST CMap::chunkLayerFreeList;
uint32_t CMap::counts[11];
uint32_t CMap::freeCounts[11];

/// Takes a tile record from its heap and links it on areaList.
CMapArea* CMap::AllocArea() {
    CMapArea* area = areaHeap.New();
    QASSERT(area != nullptr);
    areaList.LinkNode(area, LINK_BEFORE, nullptr);
    return area;
}

/// Returns a purged tile to its heap; its lists and textures must be empty.
void CMap::FreeArea(CMapArea* area) {
    QASSERT(area);
    QASSERT(area->parentLinkList.Head() == 0);
    QASSERT(area->chunkLinkList.Head() == 0);
    QASSERT(area->texIdCount == 0);
    area->listLink.Unlink();
    areaHeap.Delete(area);
}

/// Takes a chunk record from its heap and links it on chunkList.
CMapChunk* CMap::AllocChunk() {
    CMapChunk* chunk = chunkHeap.New();
    QASSERT(chunk != nullptr);
    chunkList.LinkNode(chunk, LINK_BEFORE, nullptr);
    return chunk;
}

/// Returns a purged chunk to its heap; everything it held must be released.
void CMap::FreeChunk(CMapChunk* chunk) {
    QASSERT(chunk);
    QASSERT(chunk->parentLinkList.Head() == 0);
    QASSERT(chunk->doodadDefLinkList.Head() == 0);
    QASSERT(chunk->mapObjDefLinkList.Head() == 0);
    QASSERT(chunk->entityLinkList.Head() == 0);
    QASSERT(chunk->shadowGxTexture == 0);
    QASSERT(chunk->detailDoodadInst == 0);
    QASSERT(chunk->nLayers == 0);
    chunk->listLink.Unlink();
    chunkHeap.Delete(chunk);
}

/// Takes a liquid record from its heap and links it on chunkLiquidList.
CChunkLiquid* CMap::AllocChunkLiquid() {
    CChunkLiquid* liquid = chunkLiquidHeap.New();
    QASSERT(liquid != nullptr);
    chunkLiquidList.LinkNode(liquid, LINK_BEFORE, nullptr);
    return liquid;
}

/// Returns a liquid record and clears the caller's pointer.
void CMap::FreeChunkLiquid(CChunkLiquid*& liquid) {
    QASSERT(liquid);
    liquid->listLink.Unlink();
    chunkLiquidHeap.Delete(liquid);
    liquid = nullptr;
}

/// A new link standing for owner, at the tail of its parentLinkList, with no
/// parent yet; it counts in the owner's refCount.
CMapBaseObjLink* CMap::AllocBaseObjLink(CMapBaseObj* owner) {
    QASSERT(owner);
    CMapBaseObjLink* link = baseObjLinkHeap.New();
    QASSERT(link != nullptr);
    ++owner->refCount;
    link->owner = owner;
    link->parent = nullptr;
    owner->parentLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    return link;
}

/// Unlinks a link from both its lists and returns it to its heap.
void CMap::FreeBaseObjLink(CMapBaseObjLink* link) {
    QASSERT(link);
    link->ownerLink.Unlink();
    link->childLink.Unlink();
    QASSERT(link->owner);
    --link->owner->refCount;
    link->owner = nullptr;
    link->parent = nullptr;
    baseObjLinkHeap.Delete(link);
}

/// A chunk layer from the free list, made when the list is empty.
CChunkLayer* CMap::GetLayer() {
    CChunkLayer* layer = chunkLayerFreeList.Head();
    if (layer == nullptr) {
        void* mem = QALLOCZERO(sizeof(CChunkLayer));
        layer = new (mem) CChunkLayer();
        chunkLayerFreeList.LinkNode(layer, LINK_BEFORE, nullptr);
        ++freeCounts[3];
    }
    QASSERT(layer);
    layer->freeLink.Unlink();
    --freeCounts[3];
    ++counts[3];
    return layer;
}

/// Puts a layer at the head of the free list, so it is reused first.
void CMap::FreeLayer(CChunkLayer* layer) {
    QASSERT(layer);
    layer->freeLink.Unlink();
    chunkLayerFreeList.LinkNode(layer, LINK_AFTER, nullptr);
    --counts[3];
    ++freeCounts[3];
}

namespace {

// A record of one of the heaps the map's objects come from. These records
// may be made before the map is initialised (a building read on its own),
// so each heap is made on its first use as well.
template <class T>
T* AllocFrom(TObjectAlloc<T>& heap, uint32_t perBlock, const char* name) {
    heap.Create(perBlock, name);
    T* obj = heap.New();
    QASSERT(obj != nullptr);
    return obj;
}

}  // namespace

CMapObj* CMap::AllocMapObj() { return AllocFrom(mapObjHeap, 32, "WMAPOBJ"); }

void CMap::FreeMapObj(CMapObj* mapObj) {
    QASSERT(mapObj);
    mapObjHeap.Delete(mapObj);
}

CMapObjGroup* CMap::AllocMapObjGroup() { return AllocFrom(mapObjGroupHeap, 128, "WMAPOBJGROUP"); }

void CMap::FreeMapObjGroup(CMapObjGroup* group) {
    QASSERT(group);
    mapObjGroupHeap.Delete(group);
}

CMapObjDef* CMap::AllocMapObjDef() { return AllocFrom(mapObjDefHeap, 64, "WMAPOBJDEF"); }

/// Returns a placement whose links and groups are all gone.
void CMap::FreeMapObjDef(CMapObjDef* mapObjDef) {
    QASSERT(mapObjDef);
    QASSERT(mapObjDef->parentLinkList.Head() == 0);
    QASSERT(mapObjDef->groupLinkList.Head() == 0);
    mapObjDefHeap.Delete(mapObjDef);
}

CMapObjDefGroup* CMap::AllocMapObjDefGroup() { return AllocFrom(mapObjDefGroupHeap, 128, "WMAPOBJDEFGROUP"); }

/// Returns a placement group whose doodad, entity and light lists are empty.
void CMap::FreeMapObjDefGroup(CMapObjDefGroup* mapObjDefGroup) {
    QASSERT(mapObjDefGroup);
    QASSERT(mapObjDefGroup->parentLinkList.Head() == 0);
    QASSERT(mapObjDefGroup->doodadDefLinkList.Head() == 0);
    QASSERT(mapObjDefGroup->entityLinkList.Head() == 0);
    QASSERT(mapObjDefGroup->lightLinkList.Head() == 0);
    mapObjDefGroupHeap.Delete(mapObjDefGroup);
}

CMapDoodadDef* CMap::AllocDoodadDef() { return AllocFrom(doodadDefHeap, 5000, "WDOODADDEF"); }

/// Returns a doodad that nothing links and whose model is closed.
void CMap::FreeDoodadDef(CMapDoodadDef* doodadDef) {
    QASSERT(doodadDef);
    QASSERT(doodadDef->parentLinkList.Head() == 0);
    QASSERT(doodadDef->model == 0);
    doodadDefHeap.Delete(doodadDef);
}

CMapSoundEmitter* CMap::AllocSoundEmitter() { return AllocFrom(soundEmitterHeap, 64, "WSOUNDEMITTER"); }

/// Returns an emitter to its heap, unlinked from its chunk's list.
void CMap::FreeSoundEmitter(CMapSoundEmitter* soundEmitter) {
    QASSERT(soundEmitter);
    soundEmitter->link.Unlink();
    soundEmitterHeap.Delete(soundEmitter);
}

CMapEntity* CMap::AllocEntity() { return AllocFrom(entityHeap, 128, "WENTITY"); }

/// Returns an entity that nothing links.
void CMap::FreeEntity(CMapEntity* entity) {
    QASSERT(entity);
    QASSERT(entity->parentLinkList.Head() == 0);
    entityHeap.Delete(entity);
}

namespace {

// Tile images are recycled: a purged tile's block serves the next tile of
// no larger size, so streaming does not fill fresh blocks every time.
constexpr uint32_t kRawKept = 16;
struct RawBlock {
    uint8_t* data;
    uint32_t capacity;
};
RawBlock s_rawFree[kRawKept];
uint32_t s_rawFreeCount = 0;

uint32_t& CapacityOf(uint8_t* block) { return *reinterpret_cast<uint32_t*>(block - 8); }

}  // namespace

/// A block for one tile file image (recycled when one fits).
uint8_t* CMap::AllocRawAreaData(uint32_t size) {
    uint32_t best = kRawKept;
    for (uint32_t i = 0; i < s_rawFreeCount; ++i) {
        if (s_rawFree[i].capacity >= size && (best == kRawKept || s_rawFree[i].capacity < s_rawFree[best].capacity)) {
            best = i;
        }
    }
    if (best != kRawKept) {
        uint8_t* data = s_rawFree[best].data;
        s_rawFree[best] = s_rawFree[--s_rawFreeCount];
        return data;
    }
    uint32_t capacity = size == 0 ? 1 : size;
    uint8_t* block = static_cast<uint8_t*>(QALLOC(capacity + 8u));
    uint8_t* data = block + 8;
    CapacityOf(data) = capacity;
    return data;
}

void CMap::FreeRawAreaData(uint8_t* data) {
    if (data == nullptr) {
        return;
    }
    if (s_rawFreeCount < kRawKept) {
        s_rawFree[s_rawFreeCount++] = RawBlock{data, CapacityOf(data)};
        return;
    }
    QFREE(data - 8);
}

/// Frees the recycled tile images (the map is being destroyed).
void MapMemFreeRawBlocks() {
    while (s_rawFreeCount > 0) {
        QFREE(s_rawFree[--s_rawFreeCount].data - 8);
    }
}

/// Frees the layers the free list holds (the map is being destroyed).
static void FreeAllLayers() {
    while (CChunkLayer* layer = CMap::chunkLayerFreeList.Head()) {
        layer->freeLink.Unlink();
        layer->~CChunkLayer();
        QFREE(layer);
        --CMap::freeCounts[3];
    }
}

void MapMemFreeLayers() {
    FreeAllLayers();
    MapObjDestroy();  // placements, map objects and their device pools
}

/// Makes the record heaps (once per process; later sessions reuse them).
void MapMemCreateHeaps() {
    CMap::baseObjLinkHeap.Create(10000, "WBASEOBJLINK");
    CMap::areaHeap.Create(8, "WAREA");
    CMap::chunkHeap.Create(512, "WCHUNK");
    CMap::chunkLiquidHeap.Create(64, "WCHUNKLIQUID");
    CMap::mapObjGroupHeap.Create(128, "WMAPOBJGROUP");
    CMap::mapObjHeap.Create(32, "WMAPOBJ");
    CMap::doodadDefHeap.Create(5000, "WDOODADDEF");
    CMap::entityHeap.Create(128, "WENTITY");
    CMap::mapObjDefGroupHeap.Create(128, "WMAPOBJDEFGROUP");
    CMap::mapObjDefHeap.Create(64, "WMAPOBJDEF");
    CMap::lightHeap.Create(128, "WLIGHT");
    CMap::cacheLightHeap.Create(256, "WCACHELIGHT");
    MapObjInitialize();  // placement hooks and the map objects' device pools
}
