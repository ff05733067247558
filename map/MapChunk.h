#ifndef MAP_MAPCHUNK_H
#define MAP_MAPCHUNK_H

// Terrain tiles and their chunks. A tile (CMapArea) keeps its whole file
// image for its lifetime; its chunks (CMapChunk) are built from that image in
// place, expanding only heights and normals, and hold the layers, alpha and
// shadow maps, holes, liquids and the links to the placements that touch them.

#include <algorithm>
#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "map/MapBase.h"
#include "map/MapFormat.h"
#include "math/Math.h"

class CMapChunk;
class CMapArea;
class CChunkLiquid;
class CDetailDoodadInst;
struct CAsyncObject;
struct HTEXTURE__;
class QFile;

using NVeltrax::C4Plane;
using NVeltrax::CRndSeed;

// One texture layer of a chunk, recycled through CMap::chunkLayerFreeList.
class CChunkLayer {
public:
    CChunkLayer() = default;
    ~CChunkLayer();
    TQLink<CChunkLayer> freeLink;
    uint16_t flags = 0;
    uint16_t effectId = 0;
    HTEXTURE__* texture = nullptr;
    const uint8_t* alphaMap = nullptr;  // 2048 bytes inside the tile image, or null
    CGxTex* gxTexture = nullptr;        // the layer's alpha texture
    CMapChunk* owner = nullptr;
};
using CHUNKLAYERLIST = TQList<CChunkLayer, TMapLink<CChunkLayer, &CChunkLayer::freeLink>>;

// A terrain tile: 16 x 16 chunks read from one tile file.
class CMapArea : public CMapBaseObj {
public:
    static void Initialize() {}
    static void Destroy() {}

    CMapArea();
    ~CMapArea() override;
    // Starts the read of the tile file (synchronous while the map preloads).
    // Returns false when the file is missing or unreadable (reported).
    bool Load(const char* path);
    // Builds the tile from its file image; false (reported, nothing kept)
    // when the image is malformed.
    bool Create();
    static void AsyncCallback(void* area);
    void Update(int render);
    bool LoadTextures(const uint8_t* names, uint32_t size);
    void Purge();
    // The nearest liquid tile of each kind near the point (see MapArea.cpp).
    void QueryLiquidSounds(const C3Vector& p, float radius, int* found, C3Vector* offsets, float* squared) const;

    TQLink<CMapArea> listLink;
    float cornerX = 0.0f, cornerY = 0.0f;
    int32_t aIndexX = 0, aIndexY = 0;
    int32_t chunkOriginX = 0, chunkOriginY = 0;
    int32_t index = 0;
    int32_t texCount = 0;
    QFile* adtFile = nullptr;
    CAsyncObject* asyncObject = nullptr;
    char path[256] = {};
    static constexpr uint32_t kMaxTextures = 96;
    HTEXTURE__* texIdTable[kMaxTextures] = {};
    uint32_t texIdCount = 0;
    MAPCHILDLIST chunkLinkList;
    CMapChunk* chunkTable[256] = {};
    uint8_t* rawAreaData = nullptr;
    uint32_t rawSize = 0;
    // Tile records inside the image, checked against it by Create.
    uint8_t* chunkInfo = nullptr;   // 256 SMChunkInfo
    uint8_t* doodadDefs = nullptr;  // SMDoodadDef records
    uint32_t doodadDefCount = 0;
    uint8_t* mapObjDefs = nullptr;  // SMMapObjDef records
    uint32_t mapObjDefCount = 0;
    const char* doodadNames = nullptr;
    uint32_t doodadNamesSize = 0;
    const uint8_t* doodadNameOffsets = nullptr;
    uint32_t doodadNameCount = 0;
    const char* mapObjNames = nullptr;
    uint32_t mapObjNamesSize = 0;
    const uint8_t* mapObjNameOffsets = nullptr;
    uint32_t mapObjNameCount = 0;
    bool created = false;
    bool failed = false;  // malformed: skipped until purged
};

// What the placement code does with a chunk's references: made with the
// chunk (after its references were checked against the tile), each frame
// the chunk is in view, and at its purge. Null entries do nothing.
struct MAPCHUNKREFSHOOKS {
    void (*create)(CMapChunk* chunk, CMapArea* area, const uint8_t* refs, uint32_t nDoodadRefs,
                   uint32_t nMapObjRefs) = nullptr;
    void (*update)(CMapChunk* chunk) = nullptr;
    void (*purge)(CMapChunk* chunk) = nullptr;
};

// A sound emitter record of a chunk, from the map's emitter heap; it sits on
// at most one list (its chunk's) and leaves it when freed.
struct CMapSoundEmitter {
    TQLink<CMapSoundEmitter> link;
    int32_t soundId = 0;
    uint32_t flags = 0;
    uint32_t heapIndex = 0;
};
using MAPSOUNDEMITTERLIST = TQList<CMapSoundEmitter, TMapLink<CMapSoundEmitter, &CMapSoundEmitter::link>>;

class CMapChunk : public CMapBaseObj {
public:
    static MAPCHUNKREFSHOOKS refsHooks;

    static constexpr uint32_t cornerVertexIndex[4] = {0, 8, 136, 144};

    static void Initialize();
    static void Destroy();

    CMapChunk();
    ~CMapChunk() override;
    void SelectLights(int far) override;
    // Builds the chunk from its MCNK chunk inside the tile image; false
    // (reported) when the chunk's data does not fit the image or its rules.
    bool Create(uint8_t* data, uint32_t avail, int swap);
    void Update();
    void Purge();

    // Height and normal of the terrain at a point of the chunk's square
    // (world X, Y); false in a hole.
    bool GetHeight(float x, float y, float* z, C3Vector* normal) const;
    bool IsHole(uint32_t cellX, uint32_t cellY) const;

    // What the per-frame update reads, together and first, so that walking
    // thousands of chunks touches few cache lines.
    C3Vector chunkPos;  // header position: vertex 0, largest x and y
    float idleTime = 0.0f;
    uint32_t lod = 3;
    C3Vector cornerPos[4];  // world positions of the corner vertices
    uint32_t headerFlags = 0;
    // What an idle chunk gives back, tested each frame once it is idle.
    CGxBuf* m_vtxBuf = nullptr;
    CDetailDoodadInst* detailDoodadInst = nullptr;
    CChunkLiquid* liquids[4] = {};
    TQLink<CMapChunk> listLink;
    TQLink<CMapChunk> sceneLink;
    TQLink<CMapChunk> alphaLink;  // the scene's detail-doodad alpha list
    uint32_t aIndexX = 0, aIndexY = 0;
    uint32_t gVertexX = 0, gVertexY = 0;
    uint32_t gChunkX = 0, gChunkY = 0;
    CAaBox occlusionBox;
    uint32_t bLoaded = 0;
    uint32_t tileIndex = 0;
    uint32_t lodKey = 0xFFFFFFFFu;
    CMapChunk* neighbor[4] = {};
    MAPCHILDLIST doodadDefLinkList;
    MAPCHILDLIST mapObjDefLinkList;
    MAPCHILDLIST entityLinkList;
    MAPCHILDLIST lightLinkList;
    CChunkLayer* layerList[4] = {};
    uint32_t nLayers = 0;
    CGxTex* shaderGxTexture = nullptr;
    CGxTex* shadowGxTexture = nullptr;
    const uint8_t* shadowMap = nullptr;
    CGxBuf* m_idxBuf = nullptr;
    CGxBatch m_batch;
    uint8_t* data = nullptr;
    CRndSeed seed;
    uint32_t areaId = 0;
    uint16_t holes = 0;
    uint16_t layerMap[8] = {};
    uint8_t noDetailMap[8] = {};
    C3Vector normals[MAP_CHUNK_VERTS];
    C3Vector vertices[MAP_CHUNK_VERTS];
    const uint8_t* alphaData = nullptr;
    uint32_t alphaAvail = 0;
    const uint8_t* liquidData = nullptr;
    uint32_t liquidAvail = 0;

private:
    bool CreatePtrs(uint32_t avail, int swap);
    void CreateVertices();
    bool CreateRefs(CMapArea* area, const uint8_t* refs, uint32_t nDoodadRefs, uint32_t nMapObjRefs);
    bool CreateLayer(CMapArea* area, const uint8_t* record);
    bool CreateLiquids(int swap);
    uint32_t HeaderLayerCount() const;

    const uint8_t* m_heights = nullptr;
    const uint8_t* m_rawNormals = nullptr;
    const uint8_t* m_layers = nullptr;
    const uint8_t* m_refs = nullptr;
    uint32_t m_nDoodadRefs = 0;
    uint32_t m_nMapObjRefs = 0;
};

#endif
