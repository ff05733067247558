#ifndef WORLD_WORLDSCENE_H
#define WORLD_WORLDSCENE_H

// The world scene: what the map adds each frame goes into 27 distance
// buckets of one chunk length; culling walks them nearest first against the
// top of the frustum stack and the horizon clip buffer (a 128-column line of
// the highest terrain accepted so far), and the render passes consume the
// visible lists in a fixed order: sky, horizon, terrain, magma.

#include <cstdint>

#include "map/MapDefs.h"
#include "world/WorldFrustum.h"

using NVeltrax::C4Vector;
using NVeltrax::CRect;

using SCENECHUNKLIST = TQList<CMapChunk, TMapLink<CMapChunk, &CMapChunk::sceneLink>>;
using SCENEALPHACHUNKLIST = TQList<CMapChunk, TMapLink<CMapChunk, &CMapChunk::alphaLink>>;
using SCENELIQUIDLIST = TQList<CChunkLiquid, TMapLink<CChunkLiquid, &CChunkLiquid::sceneLink>>;
using SCENEAREALOWLIST = TQList<CMapAreaLow, TMapLink<CMapAreaLow, &CMapAreaLow::sceneLink>>;
using SCENEDOODADLIST = TQList<CMapDoodadDef, TMapLink<CMapDoodadDef, &CMapDoodadDef::sceneLink>>;
using SCENEENTITYLIST = TQList<CMapEntity, TMapLink<CMapEntity, &CMapEntity::sceneLink>>;
using SCENEFRUSTUMLIST = TQList<CWFrustum, TMapLink<CWFrustum, &CWFrustum::link>>;

// The game's object handler: told each frame of every entity the scene
// saw (event 1: visible and drawn, 2: updated but not drawn).
using SCENEOBJECTHANDLER = int (*)(void* param, uint32_t event, uint64_t guid, uint32_t value);

constexpr uint32_t SORT_BUCKETS = 27;
constexpr uint32_t FRUSTUM_STACK = 32;

struct CSortEntry {
    SCENECHUNKLIST chunks;
    SCENEDOODADLIST doodadDefs;
    SCENELIQUIDLIST liquids[LQ_LAST];
    SCENEENTITYLIST entities;
};

struct CSortTable {
    CSortEntry entries[SORT_BUCKETS];
    SCENEAREALOWLIST visAreaLowList;
    SCENECHUNKLIST visChunkList;
    SCENEDOODADLIST visDoodadList;
    SCENEENTITYLIST visEntityList;
    SCENELIQUIDLIST visLiquids[LQ_LAST];
    SCENEENTITYLIST nonVisEntityList;
    SCENECHUNKLIST updateChunkList;
    SCENEALPHACHUNKLIST alphaChunkList;  // chunks with detail doodads to draw
    void Update();
};

// What the scene reads of the active camera for the horizon.
struct WORLDCAMERA {
    float nearDist = 0.1f;
    float farDist = 350.0f;
    float fovRadians = 1.5707964f;
    float aspect = 1.0f;
};

class CWorldScene {
public:
    //                  interface: frame
    static void Initialize();
    // Frees the spare frusta of the free list.
    static void Destroy();
    static void Update(const C3Vector& camPos, const C3Vector& camTarg);
    static void PrepareRenderLiquid();
    static void Render();
    // Puts the objects the map adds into their buckets.
    static void AddMapChunk(CMapChunk* chunk, float distance);
    static void AddChunkLiquid(CChunkLiquid* liquid, uint32_t kind);
    static void AddDoodadDef(CMapDoodadDef* doodad);
    static void AddMapEntity(CMapEntity* entity);
    static int32_t Bucket(float distance);
    // The camera distance of a sphere: its centre's plane distance less
    // its radius.
    static float SphereDistance(const CAaSphere& sphere);

    //                  interface: culling
    static void CullSortTable(const CRect& rect);
    static void CullChunks(CSortEntry* entry);
    static void CullDoodads(CSortEntry* entry);
    static void CullEntitys(CSortEntry* entry);
    // The doodads and entities linked to a map-object group seen through
    // the top frustum (each taken once a frame).
    static void CullDoodads(const MAPCHILDLIST& links);
    static void CullGroupEntities(const MAPCHILDLIST& links);
    static bool SphereInFrustum(const C3Vector& center, float radius);
    static void CullChunkLiquid(CSortEntry* entry, uint32_t kind);
    static void CullHorizon(const CRect& rect);
    static int ClipBufferCull(const C3Vector& center, float radius, uint32_t flags);
    static int ClipBufferCull(const CAaBox& box, uint32_t flags);
    static void ClipBufferUpdate(const C3Vector* vertices, const uint16_t* indices, uint32_t count,
                                 const C3Vector& offset);
    static void ClipBufferReset();

    //                  interface: frustum stack
    // Push and pop report and refuse an overflow or an underflow.
    static bool FrustumPush();
    static bool FrustumPop();
    static void FrustumSet(const C3Vector* corners);
    static void FrustumSet(const C3Vector* corners, const CRect& rect);
    static void FrustumSet(const CRect& rect);
    static bool FrustumCull(const CAaBox& box);
    static CWFrustum& Frustum() { return frustumStack[frustumIndex]; }
    // An unlinked frustum from the free list (a new one when it is empty);
    // FreeFrustum gives it back. The list grows to the most a frame used.
    static CWFrustum* AllocFrustum();
    static void FreeFrustum(CWFrustum* frustum);

    //                  interface: render passes
    static void RenderChunks();
    static void RenderMagma();
    static void RenderDoodads();
    static void RenderObjects();
    // The water passes: each empties its list; with liquids switched off
    // (enable bit 0x01000000) nothing is drawn.
    static void RenderAlphaWater();
    static void RenderOcean();
    static void RenderWater();
    // The detail doodads of the chunks drawn this frame (the alpha pass).
    static void RenderAlpha();
    static void RenderHorizon();

    static C3Vector camPos, camTarg, camVec;
    static C4Plane camPlaneXY;
    static C44Matrix mv, mp, mvp;
    static C3Vector camFrustumCorners[8];
    static CAaBox camFrustumBounds;
    static uint32_t chunkNearCornerIndex, chunkFarCornerIndex;
    static uint32_t camLiquid;
    // The entity of the object the camera follows (null: none).
    static CMapEntity* camTargEntity;
    static CSortTable sortTable;
    static float clipBuffer[128];
    static float cullSmallThreshold;
    static float cullDistance;
    static CWFrustum frustumStack[FRUSTUM_STACK];
    static int32_t frustumIndex;
    static SCENEFRUSTUMLIST frustumFreeList;
    // The side planes of clip space through the origin: -w <= x, y <= w.
    static C4Plane vpPlanes[4];
    static uint32_t nChunksRendered, nDoodadsRendered, nObjectsRendered;
    static SCENEOBJECTHANDLER entityHandler;
    static void* entityHandlerParam;
    static WORLDCAMERA camera;
    // Told the name of each pass as it starts ("cull", "sky", "horizon",
    // "chunks", "mapobjs", "magma", "doodads", "objects", "river", "ocean");
    // for tests and profiling.
    static void (*passObserver)(const char* pass);
};

#endif
