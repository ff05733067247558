// The map's lifecycle: initialise once, load a map by name (whole-map file,
// low-resolution file, then the terrain around the viewer synchronously),
// preload around a new position, unload and destroy; the whole-map file.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "map/CMapObj.h"
#include "map/DetailDoodad.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapInternal.h"
#include "map/MapObjRender.h"
#include "map/MapLight.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "map/MapObjMain.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

int32_t CMap::mapId = -1;
char CMap::mapName[256];
char CMap::mapPath[256];
char CMap::wdtFilename[256];
int32_t CMap::bActive;
int32_t CMap::bDungeon;
int32_t CMap::bPreload = 1;
uint32_t CMap::version;
uint32_t CMap::header[8];
int32_t CMap::uniqueId = -2;

SMAreaInfo CMap::areaInfo[4096];
CMapArea* CMap::areaTable[4096];
uint32_t CMap::areaLowOffsets[4096];
CMapAreaLow* CMap::areaLowTable[4096];

MAPCHILDLIST CMap::areaLinkList;
MAPCHILDLIST CMap::doodadDefLinkList;
MAPCHILDLIST CMap::mapObjDefLinkList;

CGxPixelShader* CMap::ps_terrainp;
CGxPixelShader* CMap::ps_terrainp_s;
CGxPixelShader* CMap::ps_terrainp_us;
CGxPixelShader* CMap::ps_terrainp_u;
CGxShaderParam* CMap::ps_terrainp_layerMask;
CGxShaderParam* CMap::ps_terrainp_s_layerMask;
CGxShaderParam* CMap::ps_terrainp_us_layerMask;
CGxShaderParam* CMap::ps_terrainp_u_layerMask;
CGxPixelShader* CMap::ps_terrainx[4];
CGxPixelShader* CMap::ps_terrainx_s[4];
CGxPool* CMap::lowDetailIndexPool;
CGxBuf* CMap::lowDetailIndexBuf;
FVBBList CMap::lowDetailVB;
int32_t CMap::enablePixelShaders;
int32_t CMap::enableSpecular;
int32_t CMap::enableSpecularTerrain;
int32_t CMap::enableSpecularWater;
CGxPixelShader* CMap::psOcean0_s;
CGxTex* CMap::riverDiffTexid;
CGxTex* CMap::oceanDiffTexid;
CGxTex* CMap::skyTexid;
CGxPixelShader* CMap::psOcean0_sr;
int32_t CMap::enableTerrainShader;
int32_t CMap::enableTriangleStrips;
void* CMap::oldSelectLightParm;
uint32_t CMap::mapGetFacetsCount;
uint32_t CMap::bspRecurseCount;
MAPPROGRESSCALLBACK CMap::loadProgressCallback;
void* CMap::loadProgressParam;
uint32_t CMap::statChunksCreated;
uint32_t CMap::statChunksDeferred;

namespace {

char s_lastError[512];
bool s_initialized = false;

const char* const kTerrainShaders[4] = {"Shaders\\Pixel\\terrainp.zsd", "Shaders\\Pixel\\terrainp_s.zsd",
                                        "Shaders\\Pixel\\terrainp_us.zsd", "Shaders\\Pixel\\terrainp_u.zsd"};

bool Usable(CGxPixelShader* shader) { return shader != nullptr && shader->Valid() != 0; }

// Reads one chunk header and checks its tag; false at the end of the file or
// on another tag.
bool ReadChunkHeader(QFile* file, uint32_t tag, uint32_t* size) {
    uint8_t head[MAP_CHUNK_HEADER];
    uint32_t got = 0;
    MapChunkRef chunk;
    if (!QFile::Read(file, head, sizeof head, &got, nullptr, nullptr) || !MapChunkCursor(head, got).At(0, chunk)) {
        return false;
    }
    *size = chunk.size;
    return chunk.tag == tag;
}

bool ReadExact(QFile* file, void* buffer, uint32_t bytes) {
    uint32_t got = 0;
    return QFile::Read(file, buffer, bytes, &got, nullptr, nullptr) && got == bytes;
}

}  // namespace

/// Records a malformed-data report naming the file and sends it to the
/// debug output; the caller skips what the file would have given.
void CMap::ReportDataError(const char* file, const char* format, ...) {
    char text[384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::snprintf(s_lastError, sizeof s_lastError, "%s: %s", file != nullptr ? file : "?", text);
    QOutputDebugString("Map data error: %s\n", s_lastError);
    SysMsgAdd(s_lastError, SYSMSG_WARNING, 2);
}

void MapFormat(char* out, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

const char* CMap::LastError() { return s_lastError; }

void CMap::ClearLastError() { s_lastError[0] = '\0'; }

void CMap::ReportProgress(float fraction) {
    if (loadProgressCallback != nullptr) {
        loadProgressCallback(fraction, loadProgressParam);
    }
}

/// Once at client start: classes, tables, shaders, horizon buffers, heaps.
void CMap::Initialize() {
    CMapArea::Initialize();
    CMapChunk::Initialize();
    std::memset(counts, 0, sizeof counts);
    std::memset(freeCounts, 0, sizeof freeCounts);
    for (uint32_t i = 0; i < 4096; ++i) {
        areaInfo[i] = SMAreaInfo();
        areaTable[i] = nullptr;
        areaLowTable[i] = nullptr;
        areaLowOffsets[i] = 0;
    }
    bDungeon = 0;
    uniqueId = -2;
    mapId = -1;
    bActive = 0;
    oldSelectLightParm = nullptr;
    MapWaterInitialize();
    InitializeFootprints();
    CMapLights::SetLightFuncs();
    CDetailDoodad::Initialize();
    if (g_theGxDevicePtr != nullptr) {
        CGxPixelShader** slots[4] = {&ps_terrainp, &ps_terrainp_s, &ps_terrainp_us, &ps_terrainp_u};
        CGxShaderParam** masks[4] = {&ps_terrainp_layerMask, &ps_terrainp_s_layerMask, &ps_terrainp_us_layerMask,
                                     &ps_terrainp_u_layerMask};
        for (uint32_t i = 0; i < 4; ++i) {
            GxPixelShaderCreate(*slots[i], kTerrainShaders[i]);
            *masks[i] = *slots[i] != nullptr ? (*slots[i])->GetParam("layerMask") : nullptr;
        }
        char name[64];
        for (uint32_t i = 0; i < 4; ++i) {
            std::snprintf(name, sizeof name, "Shaders\\Pixel\\terrain%u.zsd", i + 1);
            GxPixelShaderCreate(ps_terrainx[i], name);
            std::snprintf(name, sizeof name, "Shaders\\Pixel\\terrain%u_s.zsd", i + 1);
            GxPixelShaderCreate(ps_terrainx_s[i], name);
        }
        lowDetailIndexPool = GxPoolCreate(GxPoolTarget_Index, EGxPoolUsage(0), 6144);
        lowDetailIndexBuf = GxBufCreate(lowDetailIndexPool, 2, MAP_LOW_INDICES, 0);
        lowDetailVB.Initialize(GxPoolTarget_Vertex, EGxPoolUsage(1), 16, MAP_LOW_VERTS, 24);
    }
    MapMemCreateHeaps();
    s_initialized = true;
}

/// Reads the whole-map file; false (reported) when it is missing or
/// malformed, and then nothing of it is kept.
bool CMap::LoadWdt() {
    QFile* file = nullptr;
    if (!QFile::Open(wdtFilename, &file) || file == nullptr) {
        ReportDataError(wdtFilename, "cannot open the whole-map file");
        return false;
    }
    bool ok = false;
    uint32_t size = 0;
    uint8_t buf[MAP_MAIN_SIZE];
    do {
        if (!ReadChunkHeader(file, MapTags::MVER, &size) || size != 4 || !ReadExact(file, buf, 4)) {
            ReportDataError(wdtFilename, "expected MVER with a 4-byte version");
            break;
        }
        version = QLoadU32(buf);
        if (!ReadChunkHeader(file, MapTags::MPHD, &size) || size != MAP_MPHD_SIZE ||
            !ReadExact(file, buf, MAP_MPHD_SIZE)) {
            ReportDataError(wdtFilename, "expected MPHD of 32 bytes");
            break;
        }
        for (uint32_t i = 0; i < 8; ++i) {
            header[i] = QLoadU32(buf + 4 * i);
        }
        if (!ReadChunkHeader(file, MapTags::MAIN, &size) || size != MAP_MAIN_SIZE ||
            !ReadExact(file, buf, MAP_MAIN_SIZE)) {
            ReportDataError(wdtFilename, "expected MAIN of 32768 bytes");
            break;
        }
        // The second word of an entry is the run-time read slot, never the file's.
        for (uint32_t i = 0; i < 4096; ++i) {
            areaInfo[i].flags = QLoadU32(buf + 8 * i) & SMAreaInfo::FLAG_EXISTS;
            areaInfo[i].asyncObject = nullptr;
        }
        ok = true;
        if ((header[0] & 1) != 0) {
            // A map that is one global map object: its placement belongs to the
            // map-object code; without it the map has no terrain to show.
            for (uint32_t i = 0; i < 4096; ++i) {
                areaInfo[i].flags = 0;
            }
            bDungeon = 1;
        }
    } while (false);
    QFile::Close(file);
    if (!ok) {
        for (uint32_t i = 0; i < 4096; ++i) {
            areaInfo[i] = SMAreaInfo();
        }
    }
    return ok;
}

/// Loads a map and, synchronously, the terrain around the current area of
/// interest. Returns false when the whole-map file failed (the map is then
/// active but empty, so the world stays usable).
bool CMap::Load(const char* name, int32_t id) {
    MAPWORLDPARAMS& params = MapWorldParams();
    ClearFootprints();
    enablePixelShaders = (params.enables & WORLD_ENABLE_PIXEL_SHADERS) != 0;
    enableSpecular = enablePixelShaders && (params.enables & WORLD_ENABLE_SPECULAR) != 0;
    enableSpecularTerrain = enableSpecular && Usable(ps_terrainp_s);
    enableSpecularWater = enableSpecular && (Usable(psOcean0_s) || Usable(psOcean0_sr));
    enableTerrainShader = enablePixelShaders && Usable(ps_terrainp) && Usable(ps_terrainp_us);
    enableTriangleStrips = (params.enables & WORLD_ENABLE_TRIANGLE_STRIPS) != 0;
    MapObjSelectShaders(enablePixelShaders != 0, (params.enables & WORLD_ENABLE_SPECULAR) != 0);

    MapFormat(mapPath, sizeof mapPath, "World\\Maps\\%s", name);
    QStrCopy(mapName, name, sizeof mapName);
    MapFormat(wdtFilename, sizeof wdtFilename, "%s\\%s.wdt", mapPath, mapName);

    if (!CMapLights::sunLight) {
        CMapLights::sunLight = CMapLights::CreateLight(1, 0);
        CMapLights::EnableLight(CMapLights::sunLight);
        CMapLights::UpdateLight(CMapLights::sunLight);
    }
    Purge();
    CMapObj::ClearCache(0);
    mapId = id;
    bActive = 1;
    bDungeon = 0;
    bPreload = 1;
    LoadWdl();
    ReportProgress(0.1f);
    bool ok = LoadWdt();
    ReportProgress(0.25f);
    Update(0);
    AsyncFileReadWaitAll();
    CheckAllLoaded();
    bPreload = 0;
    loadProgressCallback = nullptr;
    return ok;
}

/// Reloads everything around the current area of interest synchronously.
void CMap::Preload() {
    Purge();
    CMapObj::ClearCache(0);
    ClearFootprints();
    MapModelFuncs().ModelCacheFlush();
    TextureCacheFlush();
    TextureGxCacheFlush();
    bPreload = 1;
    Update(0);
    AsyncFileReadWaitAll();
    CheckAllLoaded();
    bPreload = 0;
}

/// After a synchronous load every model and texture read has come back.
/// One still parked (a file too large for the loader's staging room) is
/// reported, not fatal: the map stays usable and the read completes later.
bool CMap::CheckAllLoaded() {
    const bool models = MapModelFuncs().ModelAllLoaded();
    const bool textures = TextureAllLoaded() != 0;
    if (!models) {
        ReportDataError(wdtFilename, "ModelAllLoaded() failed after the synchronous load");
    }
    if (!textures) {
        ReportDataError(wdtFilename, "TextureAllLoaded() failed after the synchronous load");
    }
    return models && textures;
}

/// Lets go of every tile and horizon record; the map becomes inactive.
void CMap::Unload() {
    Purge();
    ClearFootprints();
    Initialize0Ripples();  // no ripple outlives the map it lay on
    for (uint32_t i = 0; i < 4096; ++i) {
        if (CMapAreaLow* low = areaLowTable[i]) {
            lowDetailVB.FreeVBB(low->block);
            low->sceneLink.Unlink();
            low->~CMapAreaLow();
            QFREE(low);
            areaLowTable[i] = nullptr;
        }
        areaLowOffsets[i] = 0;
        areaInfo[i] = SMAreaInfo();
    }
    while (CMapBaseObjLink* link = mapObjDefLinkList.Head()) {
        FreeBaseObjLink(link);
    }
    while (CMapBaseObjLink* link = doodadDefLinkList.Head()) {
        FreeBaseObjLink(link);
    }
    MapObjUnload();            // placements nothing holds any more, and their map objects
    CMapLights::DestroyAll();  // the sun and the lights made through the light interface
    MapModelFuncs().ModelCacheFlush();
    TextureCacheFlush();
    TextureGxCacheFlush();
    bActive = 0;
    bDungeon = 0;
}

/// Unloads, checks that nothing leaked, and releases the device resources.
void CMap::Destroy() {
    if (!s_initialized) {
        return;
    }
    if (bActive) {
        Unload();
    }
    QASSERT(areaList.Head() == 0);
    QASSERT(chunkList.Head() == 0);
    QASSERT(CMapEntity::First() == 0);
    QASSERT(CMapObjDef::All().empty());
    QASSERT(mapObjDefGroupHeap.InUse() == 0);
    QASSERT(CMapDoodadDef::Count() == 0);
    QASSERT(chunkLiquidList.Head() == 0);
    QASSERT(areaLinkList.Head() == 0);
    QASSERT(doodadDefLinkList.Head() == 0);
    QASSERT(mapObjDefLinkList.Head() == 0);
    QASSERT(CMapDoodadDef::UpdateListCount() == 0);
    MapWaterDestroy();
    DestroyFootprints();
    CDetailDoodad::Destroy();
    CChunkLiquid::Destroy();
    CMapChunk::Destroy();
    CMapArea::Destroy();
    MapMemFreeLayers();
    MapMemFreeRawBlocks();
    CGxPixelShader** slots[4] = {&ps_terrainp, &ps_terrainp_s, &ps_terrainp_us, &ps_terrainp_u};
    for (uint32_t i = 0; i < 4; ++i) {
        if (*slots[i] != nullptr) {
            GxPixelShaderDestroy(*slots[i]);
        }
    }
    ps_terrainp_layerMask = ps_terrainp_s_layerMask = nullptr;
    ps_terrainp_us_layerMask = ps_terrainp_u_layerMask = nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        if (ps_terrainx[i] != nullptr) {
            GxPixelShaderDestroy(ps_terrainx[i]);
        }
        if (ps_terrainx_s[i] != nullptr) {
            GxPixelShaderDestroy(ps_terrainx_s[i]);
        }
    }
    if (lowDetailIndexBuf != nullptr) {
        GxBufDestroy(lowDetailIndexBuf);
        lowDetailIndexBuf = nullptr;
    }
    if (lowDetailIndexPool != nullptr) {
        GxPoolDestroy(lowDetailIndexPool);
        lowDetailIndexPool = nullptr;
    }
    lowDetailVB.Destroy();
    s_initialized = false;
}

/// Estimated bytes of the terrain's alpha and shadow textures: a chunk's
/// combined texture stands for all of them; else its shadow texture and
/// each alpha-mapped layer; then the recycled textures.
int32_t CMap::GetTextureUseage() {
    int32_t bytes = 0;
    const bool shadowLow = MapWorldParams().shadowMipLevel == 1;
    const int32_t combinedRate = shadowLow ? 4096 : 16384;
    const int32_t shadowRate = shadowLow ? 2048 : 8192;
    const int32_t alphaRate = MapWorldParams().alphaMipLevel == 1 ? 2048 : 8192;
    bool combined = false;
    for (CMapBaseObjLink* link = areaLinkList.Head(); link; link = areaLinkList.Next(link)) {
        CMapArea* area = static_cast<CMapArea*>(link->owner);
        for (uint32_t i = 0; i < 256; ++i) {
            CMapChunk* chunk = area->chunkTable[i];
            if (chunk == nullptr) {
                continue;
            }
            if (chunk->shaderGxTexture != nullptr) {
                bytes += combinedRate;
                combined = true;
                continue;
            }
            if (chunk->shadowGxTexture != nullptr) {
                bytes += shadowRate;
            }
            for (uint32_t l = 0; l < chunk->nLayers; ++l) {
                if (chunk->layerList[l]->flags & MAPLAYER_ALPHAMAP) {
                    bytes += alphaRate;
                }
            }
        }
    }
    return bytes + MapChunkTexRecycledBytes(combined);
}
