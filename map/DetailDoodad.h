#ifndef MAP_DETAILDOODAD_H
#define MAP_DETAILDOODAD_H

// Detail doodads: the small ground clutter (grass, flowers, stones) each
// chunk scatters over itself near the camera from its texture layers'
// ground effects, its hole and no-detail masks, its heights and its random
// seed. The models are tiny single-mesh files under "World\NoDXT\Detail\";
// all instances of one kind in one chunk are baked into one vertex and
// index buffer and drawn in the alpha pass, fading out with distance
// through a ramp texture. A chunk shows at most two kinds.
//
// Model files are outside input: a file that is not the expected form is
// reported (system message) and its kind stays invisible.

#include <cstdint>
#include <string>
#include <vector>

#include "gx/Gx.h"
#include "math/Math.h"

class CMapChunk;
struct CAsyncObject;
struct HTEXTURE__;

struct CDetailDoodadVertex {
    NVeltrax::C3Vector position;
    NVeltrax::C3Vector normal;
    NVeltrax::C2Vector texCoord;
};

struct CDetailDoodadGeom {
    std::vector<CDetailDoodadVertex> vertices;
    std::vector<uint16_t> indices;
};

// One model: read once, kept for the whole run.
class CDetailDoodadData {
public:
    //                  interface
    // Starts the read (1) unless one is pending; 0 when the file is missing
    // (reported; the next doodad of the kind tries again).
    int Load();
    static void AsyncPostloadCallback(void* data);

    std::string fileName;
    uint32_t loaded = 0;
    bool failed = false;  // malformed: never drawn
    CAsyncObject* asyncObject = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    HTEXTURE__* texture = nullptr;
    CDetailDoodadGeom* geom = nullptr;
};

struct CDetailDoodadInstAdd {
    uint32_t shadowed = 0;
    uint32_t kind = 0;
    NVeltrax::C3Vector position;  // relative to the chunk's position
    NVeltrax::C4Plane plane;
};

class CDetailDoodadInstBatch {
public:
    //                  interface
    void Render();
    void FillVertices();
    void FillIndices();
    void Free();
    void FreeBufs();

    uint32_t kind = 0xFFFFFFFFu;  // empty
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    CGxBuf* vertexBuf = nullptr;
    CGxBuf* indexBuf = nullptr;
    std::vector<CDetailDoodadInstAdd> adds;
};

class CDetailDoodadInst {
public:
    //                  interface
    void AddDoodad(uint32_t kind, const NVeltrax::C3Vector& position, uint32_t shadowed,
                   const NVeltrax::C4Plane& plane);
    void RenderAlpha();
    bool Empty() const { return batches[0].kind == 0xFFFFFFFFu && batches[1].kind == 0xFFFFFFFFu; }
    void Free();
    void FreeBufs();

    CDetailDoodadInstBatch batches[2];
    float idleTime = 0.0f;
};

class CDetailDoodad {
public:
    //                  interface
    static void Initialize();
    static void Destroy();
    static void Clear();
    static CDetailDoodadInst* AllocInst();
    static void FreeInst(CDetailDoodadInst* inst);
    static void AllocGxBuf(uint32_t vertexCount, CGxBuf*& vertexBuf, uint32_t indexCount, CGxBuf*& indexBuf);
    static void FreeGxBuf(CGxBuf*& vertexBuf, CGxBuf*& indexBuf);
    // Reads a model file image: its one texture's path and its geometry;
    // false (with the reason) for anything else.
    static bool ParseModel(const uint8_t* data, uint32_t size, std::string& texture, CDetailDoodadGeom& geom,
                           std::string& error);
    // The chunk's doodads from its layers' ground effects (the chunk's
    // first draw within the detail distance).
    static void CreateChunkDoodads(CMapChunk* chunk);
    // Frees every chunk's detail doodads (a density change).
    static void ClearChunkDoodads();
    // The texture matrix that turns an eye-space position into the alpha
    // ramp's coordinate for detail distance D.
    static NVeltrax::C44Matrix RampMatrix(float D);

    static std::vector<CDetailDoodadData*> doodadList;
    static CGxTex* alphaRampTexture;
    static uint32_t gxBufCreateCount, gxBufDestroyCount;
    static uint32_t density;   // cells sampled per chunk (1 to 128)
    static float distance;     // detail doodads closer than this
    static uint32_t alphaRef;  // the alpha-test reference, 0 to 255
};

#endif
