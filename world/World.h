#ifndef WORLD_WORLD_H
#define WORLD_WORLD_H

// The world: the all-static facade over the map (load, per-frame update of
// the area of interest, render), the scene with its culling and render
// order, day and night, and the world's settings. Code outside world/
// includes this header only.
//
// The world frame drives a drawn frame in this order: SetUpdateTime,
// Update (camera position, camera target, area-of-interest centre), then
// SetEnvironment, Render, RenderFootprints, (the particles and the opaque
// models), RenderAlpha, RenderAlphaWater, (the spell visuals and the
// transparent models), and last the day and night's glares
// (DayNightRenderGlares).

#include <cstdint>

#include "map/MapDefs.h"
#include "world/DayNight.h"
#include "world/DNSky.h"
#include "world/DNSun.h"
#include "world/LightFile.h"
#include "world/Lightning.h"
#include "world/Particulate.h"
#include "world/WorldDecal.h"
#include "world/WorldFrustum.h"
#include "world/WorldMapObj.h"
#include "world/WorldObjects.h"
#include "world/WorldQuery.h"
#include "world/WorldScene.h"
#include "world/WorldParam.h"
#include "world/SmartScreenRect.h"
#include "world/WorldText.h"
#include "world/ZoneDebug.h"

class CWorld {
public:
    //                  interface: lifecycle
    static void Initialize();
    static void Destroy();
    // Loads a map and its terrain around the position (clamped to the map).
    // False when the whole-map file failed; the world stays usable.
    static bool LoadMap(const char* mapName, int32_t mapId, const C3Vector& position, const LightGroup* lights);
    static void UnloadMap();
    // Asks for the textures the loaded place shows that its first frame
    // would otherwise ask for only as it draws them (the liquids'), so that
    // they are in when it is drawn.
    static void RequestViewTextures();
    // The map loader's progress callback (fraction done, parameter); null
    // removes it.
    static void SetLoadProgressCallback(MAPPROGRESSCALLBACK callback, void* param);
    static int MapIsDungeon();
    // Day and night's update: the full one when `force` (at `position`, if
    // given, as the camera's), else the frame's; then the shadow colour and
    // the map's sun light. The game clock forces it when the time is set.
    static void UpdateDayNight(int32_t force, const C3Vector* position);
    // The ground projections the world gives the model library at its
    // start: a model's projected (2D) geometry drawn on the ground, and the
    // ground below a bone or a particle (the first facet a vertical segment
    // meets, its height out; 0 when it meets none).
    static void ModelGeoProjectCallback(const CAaBox& bounds, CImVector color, const C44Matrix& texMatrix);
    static int AnimBoneProjectCallback(const NVeltrax::C3Segment& segment, float& height);
    static int ParticleProjectCallback(const NVeltrax::C3Segment& segment, float& height);

    //                  interface: the frame
    static void SetUpdateTime(float tickSeconds, uint32_t nowMs);
    static void Update(const C3Vector& camPos, const C3Vector& camTarg, const C3Vector& center);
    static void PrepareAreaOfInterest(const C3Vector& center);
    static void SetEnvironment();
    static void Render();
    static void RenderAlpha();
    static void RenderAlphaWater();
    static void RenderFootprints();
    // The scene camera's position and target of the last update.
    static const C3Vector* GetCamPos();
    static const C3Vector* GetCamTarget();
    // Frames a second over the last 30 frame times (100 when their mean is
    // under a hundredth of a second).
    static float GetFramerate();
    // Starts a water ripple (see CMap::WaterRipple); a life that is not a
    // number of seconds above 0 starts none.
    static void WaterRipple(const C3Vector& pos, float angle, float size, float life, float strength, float speed,
                            float unused, int32_t wake, int32_t player);
    // A footprint splat of a landed foot (see CMap::NewFootprint).
    static void NewFootprint(uint32_t textureId, const C2Vector& size, const C3Vector& position, float facing,
                             int mirror, uint32_t terrainType, int player);
    // A position kept on the map: X and Y clamped into the map's square,
    // a non-finite component replaced by 0. Returns whether it changed.
    static bool ClampToMap(C3Vector& position);

    //                  interface: queries (world query flags of CWorldQuery)
    // *dist must lie in [0, 1]; lowered to the nearest hit, ip set there.
    static bool Intersect(const C3Vector* start, const C3Vector* end, float unused, C3Vector* ip, float* dist,
                          uint32_t flags);
    static bool GetFacet(const NVeltrax::C3Segment& seg, float& dist, C4Plane& plane, uint32_t flags);
    static bool GetFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    static bool GetFacets(const CWFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags);
    static bool GetTris(const CAaBox& box, CWTriData& result, uint32_t flags);
    static uint32_t QueryAreaId(const C3Vector& p);
    // Game objects answer the collision queries through this handler.
    static void SetObjectCollisionHandler(MAPENTITYCOLLISIONHANDLER handler);
    // The entity of the object the camera follows; a null handle or one
    // that is not an entity is refused (with a message) and the target kept.
    static bool SetCameraTarget(CMapBaseObj* entity);
    static void SetIsGhostProc(CWorldQuery::ISGHOSTPROC proc);
    // Whether the entity stands inside a map object.
    static bool QueryObjectInside(CMapEntity* entity);
    // The building an entity stands in: its root id, the hash of its file
    // name and the group; the placement's matrix and its inverse (each
    // copied when not null); its file name; the minimap quads of its groups
    // that a world box reaches (at most `capacity`). 0 outside a building.
    static int QueryMapObjIDs(CMapEntity* entity, uint32_t& rootId, uint32_t& nameHash, uint32_t& groupId);
    static int QueryMapObjMatrix(CMapEntity* entity, C44Matrix* matrix, C44Matrix* inverse);
    static int QueryMapObjFileName(CMapEntity* entity, const char*& name);
    static int QueryMapObjMinimap(CMapEntity* entity, const CAaBox& box, TQStackArray<CMapObjMinimapQuad>& quads,
                                  uint32_t capacity);
    // 1 outside a building; inside, whether its group allows mounts.
    static int QueryMountAllowed(CMapEntity* entity);
    // The liquid the map found at the entity: 0 (outputs untouched) when it
    // stands in none, else 1 with the type, level, flow and the liquid
    // tile's flag.
    static int QueryObjectLiquid(CMapEntity* entity, uint32_t& type, float& level, C3Vector& flow, uint32_t& tileFlag);
    static int QueryMapObjZoneName(CMapEntity* entity, const char*& name);
    static int QueryMapObjSubzoneName(CMapEntity* entity, const char*& name, uint32_t& groupIndex);
    static int QueryMapObjAreaTable(CMapEntity* entity, const WMOAreaTableRec*& group,
                                    const WMOAreaTableRec*& building);
    static void QueryLiquidSounds(CMapEntity* entity, float radius, int* found, C3Vector* offsets, float* squared);
    static bool QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow);
    // The ground type under a game object's entity: the terrain's outside
    // buildings; 0 inside one and where the terrain has none.
    static int QueryGroundType(CMapEntity* entity, uint32_t& groundType);
    static uint32_t SceneCamLiquidStatus();
    // The map-object fog of an entity standing in a building, or of the
    // camera without one; false when there is none.
    static bool QueryMapObjFog(CMapEntity* entity, SMOFog::Fogs& fogs, float& value);
    static bool NDCXform(const C3Vector corners[8], C44Matrix& out, bool translate);
    static bool NDCClip(C3Vector* points, uint32_t count, C3Vector**& out, uint32_t& outCount);

    //                  interface: world objects (an object is its map record)
    static CMapBaseObj* ObjectCreate(const char* fileName, const C3Vector& position, float facing, const char** names,
                                     uint32_t nameCount, int wait, int placeNow, uint64_t guid);
    static void ObjectUpdate(CMapBaseObj* object, C3Vector& position, float facing, int snap);
    static int ObjectIsLoaded(CMapBaseObj* object);
    static void ObjectEnableCollision(CMapBaseObj* object, int enable);
    static void ObjectGetExtents(CMapBaseObj* object, CAaBox& box);
    static bool ObjectTestConvexVolume(CMapBaseObj* object, const C3Vector& point);
    // The model of a placed doodad (spell and aura effects ask for it); not
    // duplicated.
    static HMODEL__* GetModel(CMapBaseObj* object);
    static void ObjectDelete(CMapBaseObj* object);
    // Plays a sequence on a placement's model; a sequence the model lacks
    // falls back to sequence 0. 0 when it failed, or without a model.
    static int ObjectSetSequence(CMapBaseObj* object, uint32_t sequence, uint32_t flags);
    // The finished handler of every model of a map-object placement (a
    // ship's doodads), or of a doodad's or entity's model; the parameter is
    // each model when none is given.
    static void ObjectSetSequenceFinishedHandler(CMapBaseObj* object, MODELSEQFINISHED handler, void* param);
    // Loads the map around a position at once (a ship crossing into a new
    // leg); false without a loaded map.
    static bool Preload(const C3Vector& position);
    static CMapEntity* AddObject(uint64_t guid, uint32_t param, HMODEL__* model, uint32_t flags);
    static CMapDoodadDef* AddDoodad(const char* fileName, HMODEL__* model, const C44Matrix& matrix, uint32_t flags);
    static void UpdateObject(CMapBaseObj* object, const C44Matrix& matrix, const CAaBox& localBox);
    static void RemoveObject(CMapBaseObj* object);
    // A world tick of an entity: colour and shadow easing, relinking.
    static void TickObject(CMapEntity* entity);
    // The game's handler of the entities the scene saw each frame.
    static void SetObjectHandler(SCENEOBJECTHANDLER handler, void* param);
    // The handler and parameter set last (null for none).
    static SCENEOBJECTHANDLER ObjectHandler(void** param);
    // A callback drawn with a doodad (its parameter and world matrix).
    static void SetObjectRenderCallback(CMapBaseObj* doodad, DOODADRENDERCB callback, void* param);
    // The light-selection callback of the models the game places: the
    // object's map entity as parameter, or none for the light interface.
    static void SelectLight(void* object, C3Vector position, const C3Vector& origin, uint32_t count);

    //                  interface: settings
    static void SetFarClip(float value);
    static void SetNearClip(float value);
    static int32_t SetLodDist(float value);
    static void SetTexLodBias(float value);
    static void SetDetailDoodadDensity(uint32_t value);
    static void SetTexAnisotropy(uint32_t value);
    static int32_t SetTextureLodDist(float value);
    static void SetHorizonFarClip(float value);

    // Settings and frame values shared with the map (MapWorldParams).
    static uint32_t& enables;
    static float& farClip;
    static float& horizonFarClip;
    static float& lodDist;
    static float& tickTimeSec;
    static float& curTimeSec;
    static float& gameTimeSec;
    static uint32_t& frameCnt;
    static uint32_t chunkCnt;
    static CiRect& chunkRect;
    static CiRect& gbChunkRect;
    static int32_t& prepareAll;
    static float& farFog;
    static CImVector& shadowColor;

    static float nearClip;
    static float textureLodDist;
    static float texLodBias;
    static float unitDrawDist;
    static uint32_t maxLights;
    static uint32_t detailDoodadDensity;
    static uint32_t texMaxAnisotropyLog2;
    static uint32_t pnEstimateVertex, pnEstimateIndex;
    static int32_t chunkAoiSize[2];
    static int32_t tickTimeMs;
    static uint32_t curTimeMs;
    static CiRect gbChunkRectOld;
    // World squares (min Y, min X, max Y, max X) of the far clip around the
    // area of interest, and that widened by one chunk.
    static NVeltrax::CRect chunkBounds;
    static NVeltrax::CRect gbChunkBounds;
    static float frameTimes[30];
    static uint32_t frameTimePos;
    static CGxTex* shadowModGxTex;
    static Particulate* particulate;

    //                  settings the world's console commands switch
    static uint32_t& lodMin;
    static uint32_t& lodMax;
    static float& detailDoodadDist;
    static float detailDoodadDistS;
    static uint32_t& detailDoodadAlphaRef;
    static int32_t detailDoodadTest;
    static int32_t bShowSimpleDoodads;
    static int32_t bLoadSimpleDoodads;
    static int32_t enableLayerCnt;
    static uint32_t& shadowMipLevel;
    static uint32_t& alphaMipLevel;
    static CImVector shadowModColor[64];  // the 8 x 8 shadow-modulation texture's pixels
    static C44Matrix idMat;
};

// The pixel callback of the shadow-modulation texture: its pixels are the
// user argument (CWorld::shadowModColor), 4 bytes a texel.
void UpdateShadowGxTex(EGxTexCommand cmd, uint32_t width, uint32_t height, uint32_t depth, uint32_t level, void* arg,
                       uint32_t& stride, const void*& pixels);
// A console argument's integer: one decimal number after blanks (beyond
// 32 bits it saturates); false when the text holds none.
bool WorldReadInt(const char* text, int32_t* out);
// The fifteen console commands of the world's settings; registered by
// CWorld::Initialize (a second registration does nothing).
void WorldRegisterConsoleCommands();

#endif
