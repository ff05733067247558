#ifndef MAP_MAP_H
#define MAP_MAP_H

// CMap: the all-static state of the loaded world map and its lifecycle
// (initialise once, load by name, preload around a new position, unload,
// destroy), the per-frame streaming of tiles and chunks, the record pools
// and the terrain queries.
//
// Map files are outside input: a malformed whole-map, low-resolution or tile
// file fails that file's load with a message naming the file (kept in
// CMap::LastError and sent to the system messages); the tile is skipped and
// the client goes on.

#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "map/MapBase.h"
#include "map/MapChunk.h"
#include "map/MapFormat.h"
#include "map/MapLiquid.h"
#include "map/MapLod.h"
#include "map/MapScene.h"

struct CWTriData;
class CMapObj;
class CMapObjGroup;
class CMapLight;
class CMapCacheLight;
class CMapObjDef;
class CMapDoodadDef;
class CMapEntity;
class CMapObjDefGroup;
struct CMapSoundEmitter;
struct CAsyncObject;
struct HTEXTURE__;

// A typed heap of one map record kind. The heap is made once per process
// (the allocator never removes heaps) and reused by later map sessions.
template <class T>
class TObjectAlloc {
public:
    void Create(uint32_t perBlock, const char* name) {
        if (!m_created) {
            m_heapId = ObjectAllocAddHeap(uint32_t(sizeof(T)), perBlock, name);
            m_created = true;
        }
    }
    // Constructs a record in a new slot and stores its heap index.
    T* New() {
        uint32_t handle = 0;
        if (!m_created || !ObjectAlloc(m_heapId, &handle)) {
            return nullptr;
        }
        void* slot = ObjectPtr(m_heapId, handle);
        QASSERT(slot != nullptr);
        T* obj = new (slot) T();
        obj->heapIndex = handle;
        ++m_inUse;
        return obj;
    }
    void Delete(T* obj) {
        uint32_t handle = obj->heapIndex;
        obj->~T();
        ObjectFree(m_heapId, handle);
        --m_inUse;
    }
    uint32_t InUse() const { return m_inUse; }

private:
    uint32_t m_heapId = 0;
    uint32_t m_inUse = 0;
    bool m_created = false;
};

// Per tile of the whole-map table.
struct SMAreaInfo {
    enum : uint32_t { FLAG_EXISTS = 0x1, FLAG_REQUESTED = 0x2 };
    uint32_t flags = 0;
    CAsyncObject* asyncObject = nullptr;
};

using MAPAREALIST = TQList<CMapArea, TMapLink<CMapArea, &CMapArea::listLink>>;
using MAPCHUNKLIST = TQList<CMapChunk, TMapLink<CMapChunk, &CMapChunk::listLink>>;
using MAPLIQUIDLIST = TQList<CChunkLiquid, TMapLink<CChunkLiquid, &CChunkLiquid::listLink>>;

using MAPPROGRESSCALLBACK = void (*)(float fraction, void* param);

class CMap {
public:
    //                  interface: lifecycle
    static void Initialize();
    static bool Load(const char* mapName, int32_t mapId);
    static void Preload();
    // Reports (never fatal) a model or texture read still parked after a
    // synchronous load; true when none is.
    static bool CheckAllLoaded();
    static void Unload();
    static void Destroy();
    static int32_t GetTextureUseage();
    static bool LoadWdt();
    static void LoadWdl();
    // The full-alpha setting reaches the model of every doodad; the models
    // stay as they are when doodad animation is switched (nothing reloads).
    static void EnableDoodadFullAlpha(int enable);
    static void ReloadDoodadModels() {}

    //                  interface: streaming
    static void Update(int render);
    static void Purge();
    static void UpdateChunks();
    static void PrepareArea(int32_t x, int32_t y);
    static void PrepareChunk(CMapArea* area, int32_t x, int32_t y);
    static void UpdateAreas(int render);
    static void PurgeArea(CMapArea* area);
    static void PurgeChunk(CMapChunk* chunk);
    static void CreateChunkNeighborPtrs(CMapChunk* chunk);

    //                  interface: pools
    static CMapArea* AllocArea();
    static void FreeArea(CMapArea* area);
    static CMapChunk* AllocChunk();
    static void FreeChunk(CMapChunk* chunk);
    static CChunkLiquid* AllocChunkLiquid();
    static void FreeChunkLiquid(CChunkLiquid*& liquid);
    static CMapBaseObjLink* AllocBaseObjLink(CMapBaseObj* owner);
    static void FreeBaseObjLink(CMapBaseObjLink* link);
    static CChunkLayer* GetLayer();
    static void FreeLayer(CChunkLayer* layer);
    static uint8_t* AllocRawAreaData(uint32_t size);
    static void FreeRawAreaData(uint8_t* data);
    // Map objects, their groups, placements, placement groups, doodads and
    // entities: constructed in a slot of their typed heap, destroyed and
    // returned to it (the owners unlink them first).
    static CMapObj* AllocMapObj();
    static void FreeMapObj(CMapObj* mapObj);
    static CMapObjGroup* AllocMapObjGroup();
    static void FreeMapObjGroup(CMapObjGroup* group);
    static CMapObjDef* AllocMapObjDef();
    static void FreeMapObjDef(CMapObjDef* mapObjDef);
    static CMapObjDefGroup* AllocMapObjDefGroup();
    static void FreeMapObjDefGroup(CMapObjDefGroup* mapObjDefGroup);
    static CMapDoodadDef* AllocDoodadDef();
    static void FreeDoodadDef(CMapDoodadDef* doodadDef);
    static CMapEntity* AllocEntity();
    static void FreeEntity(CMapEntity* entity);
    static CMapSoundEmitter* AllocSoundEmitter();
    static void FreeSoundEmitter(CMapSoundEmitter* soundEmitter);

    //                  interface: textures and queries
    static HTEXTURE__* LoadTexture(const char* fileName);
    // Asks for the animated textures of the loaded chunks' liquids, which a
    // frame otherwise asks for only when it first draws them.
    static void RequestLiquidTextures();
    // Terrain at a world point: the chunk, its height and normal. Returns
    // false off the map, where no chunk is loaded, or in a hole.
    static bool GetTerrainHeight(const C3Vector& point, float* z, C3Vector* normal);
    static CMapChunk* GetChunk(float x, float y);
    // Chunk column and row of a world point (may lie outside 0 to 1023).
    static void WorldToChunk(float x, float y, int32_t* column, int32_t* row);
    // Triangles of the chunk liquids under a world box (at most 8 x 8
    // chunks of it) into the collector; true when any reached the box.
    static bool GetLiquidTris(const CAaBox& box, CWTriData& result);

    //                  interface: water ripples
    static void Initialize0Ripples();
    // Starts a ripple over the liquid under `pos`; none starts where there
    // is no liquid, when ripples are off or for a life that is not a finite
    // number of seconds.
    static void WaterRipple(const C3Vector& pos, float angle, float size, float life, float strength, float speed,
                            float unused, int32_t wake, int32_t player);
    // Grows, fades, expires and draws the live ripples (once per frame).
    static void Render0Ripples();
    static void Destroy0Ripples();

    //                  interface: footprints
    static void InitializeFootprints();
    // A landed foot: a splat of footprint texture `textureId` over the
    // ground facets under it; none for an unknown texture, a terrain type
    // without footprints, a spot off the map or without ground.
    static void NewFootprint(uint32_t textureId, const C2Vector& size, const C3Vector& position, float facing,
                             int mirror, uint32_t terrainType, int player);
    static void RenderFootprints();
    static void ClearFootprints();
    static void DestroyFootprints();
    static int32_t ccWaterRipples;
    // The water settings of the world's console commands (levels of
    // detail 0 to 4, waves, specular); kept for the water renderer.
    static int32_t ccWaterMaxLOD;
    static int32_t ccWaterWaves;
    static int32_t ccWaterSpecular;

    //                  interface: reports on malformed data
    static void ReportDataError(const char* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static const char* LastError();
    static void ClearLastError();

    // Identity, paths and flags.
    static int32_t mapId;
    static char mapName[256];
    static char mapPath[256];
    static char wdtFilename[256];
    static int32_t bActive;
    static int32_t bDungeon;
    static int32_t bPreload;
    static uint32_t version;
    static uint32_t header[8];
    static int32_t uniqueId;

    // Tile tables.
    static SMAreaInfo areaInfo[4096];
    static CMapArea* areaTable[4096];
    static uint32_t areaLowOffsets[4096];
    static CMapAreaLow* areaLowTable[4096];

    // Lists.
    static MAPAREALIST areaList;
    static MAPCHUNKLIST chunkList;
    static MAPLIQUIDLIST chunkLiquidList;
    static MAPCHILDLIST areaLinkList;
    static MAPCHILDLIST doodadDefLinkList;
    static MAPCHILDLIST mapObjDefLinkList;
    static CHUNKLAYERLIST chunkLayerFreeList;
    static uint32_t counts[11];
    static uint32_t freeCounts[11];

    // Heaps of the terrain records.
    static TObjectAlloc<CMapArea> areaHeap;
    static TObjectAlloc<CMapChunk> chunkHeap;
    static TObjectAlloc<CChunkLiquid> chunkLiquidHeap;
    static TObjectAlloc<CMapBaseObjLink> baseObjLinkHeap;
    static TObjectAlloc<CMapObj> mapObjHeap;
    static TObjectAlloc<CMapObjGroup> mapObjGroupHeap;
    static TObjectAlloc<CMapObjDef> mapObjDefHeap;
    static TObjectAlloc<CMapObjDefGroup> mapObjDefGroupHeap;
    static TObjectAlloc<CMapDoodadDef> doodadDefHeap;
    static TObjectAlloc<CMapEntity> entityHeap;
    static TObjectAlloc<CMapLight> lightHeap;
    static TObjectAlloc<CMapCacheLight> cacheLightHeap;
    static TObjectAlloc<CMapSoundEmitter> soundEmitterHeap;

    // Render resources and switches.
    static CGxPixelShader* ps_terrainp;
    static CGxPixelShader* ps_terrainp_s;
    static CGxPixelShader* ps_terrainp_us;
    static CGxPixelShader* ps_terrainp_u;
    // The per-layer programs' "layerMask" parameters (null when absent).
    static CGxShaderParam* ps_terrainp_layerMask;
    static CGxShaderParam* ps_terrainp_s_layerMask;
    static CGxShaderParam* ps_terrainp_us_layerMask;
    static CGxShaderParam* ps_terrainp_u_layerMask;
    static CGxPixelShader* ps_terrainx[4];
    static CGxPixelShader* ps_terrainx_s[4];
    static CGxPool* lowDetailIndexPool;
    static CGxBuf* lowDetailIndexBuf;
    static FVBBList lowDetailVB;
    static int32_t enablePixelShaders;
    static int32_t enableSpecular;
    static int32_t enableSpecularTerrain;
    static int32_t enableSpecularWater;
    static CGxPixelShader* psOcean0_s;
    // The water's colour textures, the sky's reflection and the reflective
    // water program (no program file is named for it: it stays null, and
    // rivers take the specular program).
    static CGxTex* riverDiffTexid;
    static CGxTex* oceanDiffTexid;
    static CGxTex* skyTexid;
    static CGxPixelShader* psOcean0_sr;
    static int32_t enableTerrainShader;
    static int32_t enableTriangleStrips;
    static void* oldSelectLightParm;
    static uint32_t mapGetFacetsCount;
    static uint32_t bspRecurseCount;
    static MAPPROGRESSCALLBACK loadProgressCallback;
    static void* loadProgressParam;

    // Streaming statistics of the last UpdateChunks (read by tests and the
    // benchmark): chunks made, and the longest single creation in ms.
    static uint32_t statChunksCreated;
    static uint32_t statChunksDeferred;

private:
    static void ReportProgress(float fraction);
};

#endif
