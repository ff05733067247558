// The world facade: initialisation and shutdown, map loading, the frame's
// time, the area of interest and guard band around the camera target, the
// update that drives the scene, the map and day and night, and the render.

#include <algorithm>
#include <cmath>
#include <string>

#include "gx/Gx.h"
#include "map/MapObjHooks.h"
#include "textures/Textures.h"
#include "world/World.h"

uint32_t&  CWorld::enables = MapWorldParams().enables;
float&     CWorld::farClip = MapWorldParams().farClip;
float&     CWorld::horizonFarClip = MapWorldParams().horizonFarClip;
float&     CWorld::lodDist = MapWorldParams().lodDist;
float&     CWorld::tickTimeSec = MapWorldParams().tickTimeSec;
float&     CWorld::curTimeSec = MapWorldParams().curTimeSec;
float&     CWorld::gameTimeSec = MapWorldParams().gameTimeSec;
uint32_t&  CWorld::frameCnt = MapWorldParams().frameCnt;
CiRect&    CWorld::chunkRect = MapWorldParams().chunkRect;
CiRect&    CWorld::gbChunkRect = MapWorldParams().gbChunkRect;
int32_t&   CWorld::prepareAll = MapWorldParams().prepareAll;
float&     CWorld::farFog = MapWorldParams().farFog;
CImVector& CWorld::shadowColor = MapWorldParams().shadowColor;

float    CWorld::nearClip = 0.1f;
float    CWorld::textureLodDist = 777.0f;
float    CWorld::texLodBias = 0.0f;
float    CWorld::unitDrawDist = 300.0f;
uint32_t CWorld::maxLights = 4;
uint32_t CWorld::detailDoodadDensity = 16;
uint32_t CWorld::texMaxAnisotropyLog2 = 0;
uint32_t CWorld::pnEstimateVertex = 0, CWorld::pnEstimateIndex = 0;
int32_t  CWorld::chunkAoiSize[2] = {11, 11};
int32_t  CWorld::tickTimeMs = 0;
uint32_t CWorld::curTimeMs = 0;
CiRect   CWorld::gbChunkRectOld;
float    CWorld::frameTimes[30];
uint32_t CWorld::frameTimePos = 0;
CGxTex*  CWorld::shadowModGxTex = nullptr;
Particulate* CWorld::particulate = nullptr;

namespace {

bool s_initialized = false;
uint32_t s_whiteTexels[64];

void WhiteFill(EGxTexCommand cmd, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& pitch,
               const void*& pixels) {
    if (cmd == GxTex_GetLevel) {
        pitch = 8 * 4;
        pixels = s_whiteTexels;
    }
}

// A chunk rectangle of half-sizes (w, h) around (column, row), clamped.
CiRect ChunkRectAround(int32_t cc, int32_t cr, int32_t w, int32_t h) {
    CiRect r(cr - h, cc - w, cr + h, cc + w);
    r.miny = std::max(r.miny, 0);
    r.minx = std::max(r.minx, 0);
    r.maxy = std::min(r.maxy, MAP_CHUNKS - 1);
    r.maxx = std::min(r.maxx, MAP_CHUNKS - 1);
    return r;
}

}  // namespace

/// Once at client start: settings, scene, map, the shadow texture.
void CWorld::Initialize() {
    if (s_initialized) {
        return;
    }
    CWorldParam::Initialize();
    // Hardware detection (switched on, or the hardware changed) chose the
    // settings this machine starts with.
    CWorldParam::StartFromHardware(ConsoleDeviceHardwareDetected(), ConsoleDeviceDefaults());
    // The world's own starting bits: terrain, map objects, horizon, liquids
    // and terrain culling. Terrain shadows follow their setting ("mapShadows").
    enables |= 0x2 | 0x100 | WORLD_ENABLE_TERRAIN_CULL | 0x4000000 | 0x1000000 |
               WORLD_ENABLE_WATER_PARTICULATES | WORLD_ENABLE_DETAIL_DOODADS_ON;
    CDetailDoodad::density = std::min(detailDoodadDensity, 128u);
    MapWorldParams().shadowMipLevel = CWorldParam::shadowLevel;
    MapWorldParams().alphaMipLevel = CWorldParam::alphaLevel;
    gameTimeSec = 0.0f;
    for (float& t : frameTimes) {
        t = 0.0f;
    }
    frameTimePos = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        MapWorldParams().texVect[i] = C4Vector(0.0f, 0.0f, 0.0f, 1.0f);
    }
    CWorldScene::Initialize();
    CMap::Initialize();
    if (g_theGxDevicePtr != nullptr) {
        for (uint32_t& t : s_whiteTexels) {
            t = 0xFFFFFFFFu;
        }
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, 8, 8, 0, GxTex_Argb4444, GxTex_Argb8888, flags, nullptr, WhiteFill,
                    shadowModGxTex);
        if (shadowModGxTex != nullptr) {
            GxTexUpdate(shadowModGxTex, 0, 0, 8, 8, 1);
        }
        MapWorldParams().shadowModGxTex = shadowModGxTex;
    }
    // The buffer pools follow the far clip; size them for the current one.
    float fc = farClip;
    farClip = 0.0f;
    SetFarClip(fc);
    DayNightInitialize(nullptr);
    particulate = new Particulate(1.0f / 36.0f, 30.0f, "Textures\\WaterPoop02.ztx");
    // The world texts' kinds and fonts, and the screen grids they and the
    // name plates are placed in.
    WorldTextInitialize();
    SmartScreenRectInitialize();
    QOutputDebugString("CWorld::Initialize: WorldTextInitialize\n");
    ModelSetProject2dCallback(ModelGeoProjectCallback);
    AnimSetBoneProjectCallback(AnimBoneProjectCallback, 20.0f);
    ModelSetParticleProjectCallback(ParticleProjectCallback, 20.0f);
    s_initialized = true;
}

void CWorld::ModelGeoProjectCallback(const CAaBox& bounds, CImVector color, const C44Matrix& texMatrix) {
    ProjectTex2d(bounds, color, &texMatrix, 0.5f, 0x122);
}

namespace {

int GroundBelow(const NVeltrax::C3Segment& segment, float& height) {
    float t = 1.0f;
    C4Plane plane(C3Vector(0.0f, 0.0f, 1.0f), 0.0f);
    if (!CWorld::GetFacet(segment, t, plane, 0x111)) {
        return 0;
    }
    height = segment.start.z + t * (segment.end.z - segment.start.z);
    return 1;
}

}  // namespace

int CWorld::AnimBoneProjectCallback(const NVeltrax::C3Segment& segment, float& height) {
    return GroundBelow(segment, height);
}

int CWorld::ParticleProjectCallback(const NVeltrax::C3Segment& segment, float& height) {
    return GroundBelow(segment, height);
}

/// Unloads the map and releases the world's resources.
void CWorld::Destroy() {
    if (!s_initialized) {
        return;
    }
    CMap::Destroy();
    DayNightDestroy();
    ProjectTexDestroy();
    if (shadowModGxTex != nullptr) {
        GxTexDestroy(shadowModGxTex);
        shadowModGxTex = nullptr;
        MapWorldParams().shadowModGxTex = nullptr;
    }
    MapSetSceneFuncs(nullptr);
    ModelSetProject2dCallback(nullptr);
    AnimSetBoneProjectCallback(nullptr, 0.0f);
    ModelSetParticleProjectCallback(nullptr, 0.0f);
    delete particulate;
    particulate = nullptr;
    WorldTextClearStrings();
    WorldTextShutdown();
    QOutputDebugString("CWorld::Destroy: WorldTextShutdown\n");
    SmartScreenRectShutdown();
    QOutputDebugString("CWorld::Destroy: SmartScreenRectShutdown\n");
    LightningShutdown();
    s_initialized = false;
}

/// Keeps a position on the map's square.
bool CWorld::ClampToMap(C3Vector& p) {
    C3Vector in = p;
    for (float* v : {&p.x, &p.y, &p.z}) {
        if (!std::isfinite(*v)) {
            *v = 0.0f;
        }
    }
    p.x = std::clamp(p.x, -MAP_CENTER + 0.001f, MAP_CENTER - 0.001f);
    p.y = std::clamp(p.y, -MAP_CENTER + 0.001f, MAP_CENTER - 0.001f);
    return in.x != p.x || in.y != p.y || in.z != p.z;
}

bool CWorld::LoadMap(const char* mapName, int32_t mapId, const C3Vector& position,
                     const LightGroup* lights) {
    C3Vector p = position;
    ClampToMap(p);
    gbChunkRectOld = gbChunkRect;
    PrepareAreaOfInterest(p);
    prepareAll = 0;
    bool ok = CMap::Load(mapName, mapId);
    if (lights == nullptr) {
        // The map's own light file; without one the lighting's defaults hold.
        std::string path = std::string(CMap::mapPath) + "\\lights.lit";
        LoadLightsAndFog(path.c_str(), DayNightAreaLights());
        ResetLightPos(DayNightAreaLights(), CMap::bDungeon != 0);
        lights = &DayNightAreaLights();
    }
    DayNightInitialize(lights);
    return ok;
}

void CWorld::UnloadMap() {
    CWorldMapObjs::EndFrame();  // placements added by an update not yet drawn
    CMap::Unload();
}

void CWorld::SetUpdateTime(float tick, uint32_t now) {
    if (!std::isfinite(tick) || tick < 0.0f) {
        tick = 0.0f;
    }
    curTimeMs = now;
    tickTimeMs = int32_t(std::floor(1000.0f * tick));
    curTimeSec = 0.001f * float(now);
    tickTimeSec = tick;
    gameTimeSec += tick;
}

/// Chunk rectangle and guard band around the centre.
void CWorld::PrepareAreaOfInterest(const C3Vector& center) {
    int32_t cc = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - center.y)));
    int32_t cr = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - center.x)));
    chunkRect = ChunkRectAround(cc, cr, chunkAoiSize[0], chunkAoiSize[1]);
    gbChunkRect = ChunkRectAround(cc, cr, std::max(chunkAoiSize[0] + 2, 8),
                                  std::max(chunkAoiSize[1] + 2, 8));
    MapWorldParams().groupBounds = CAaBox(center - C3Vector(150.0f), center + C3Vector(150.0f));
    MapWorldParams().objectBounds = CAaBox(center - C3Vector(farClip), center + C3Vector(farClip));
}

/// The frame's update: area of interest, scene, map, day and night.
void CWorld::Update(const C3Vector& camPosIn, const C3Vector& camTargIn, const C3Vector& centerIn) {
    C3Vector camPos = camPosIn, camTarg = camTargIn, center = centerIn;
    ClampToMap(camPos);
    ClampToMap(camTarg);
    ClampToMap(center);
    frameTimes[frameTimePos] = tickTimeSec;
    frameTimePos = (frameTimePos + 1) % 30;
    gbChunkRectOld = gbChunkRect;
    PrepareAreaOfInterest(center);
    CiRect overlap = CiRect::Intersection(gbChunkRectOld, gbChunkRect);
    prepareAll = overlap.miny < overlap.maxy && overlap.minx < overlap.maxx ? 0 : 1;
    ++frameCnt;
    // Scroll offsets from the whole elapsed time, wrapped into [0, 64), so
    // they neither drift nor lose precision over a long session.
    static const float kDirs[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1},
                                      {1, 0},  {1, -1}, {0, -1}, {-1, -1}};
    double t = std::fmod(double(gameTimeSec), 64.0);
    for (uint32_t i = 0; i < 8; ++i) {
        auto wrap = [&](float dir) {
            double v = std::fmod(double(dir) * t, 64.0);
            return float(v < 0.0 ? v + 64.0 : v);
        };
        MapWorldParams().texVect[i] = C4Vector(wrap(kDirs[i][0]), wrap(kDirs[i][1]), 0.0f, 1.0f);
    }
    CWorldScene::Update(camPos, camTarg);
    DNINFO* dn = DayNightGetInfo();
    dn->cameraPosition = camPos;
    C3Vector facing = camTarg - camPos;
    if (facing.SquaredMag() > 1e-12f) {
        facing.Normalize();
    }
    dn->cameraFacing = facing;
    dn->farClip = farClip;
    dn->frameTime = tickTimeSec;
    CMap::Update(1);
    DayNightSetCameraLiquid(CWorldScene::camLiquid);
    UpdateDayNight(0, nullptr);
    MapObjSetNightFactor(dn->nightFactor);
    MAPOBJLIGHTING lighting;
    lighting.directColor = dn->directColor;
    lighting.ambientColor = dn->ambientColor;
    lighting.windowDirectColor = dn->windowDirectColor;
    lighting.windowAmbientColor = dn->windowAmbientColor;
    lighting.deepWaterColor = dn->light.water[3];
    lighting.sunDirection = dn->sunDirection;
    MapObjSetLighting(lighting);
    MAPVIEW& view = MapView();
    view.insideMapObjFog = dn->insideMapObjFog != 0;
    view.mapObjFogStart = dn->mapObjFogStart;
    view.mapObjFogEnd = dn->mapObjFogEnd;
    view.mapObjFogColor = dn->mapObjFogColor;
    farFog = dn->fogEnd;
    for (uint32_t i = 0; i < 4; ++i) {
        MapWorldParams().waterColors[i] = dn->light.water[i];
    }
    MapWaterNewFrame();
    if ((enables & WORLD_ENABLE_WATER_PARTICULATES) != 0 && CWorldScene::camLiquid != 15 &&
        particulate != nullptr) {
        particulate->Update(camPos, tickTimeSec);
    }
}

/// Day and night's update (the full one when forced, at the given camera
/// position if any), then the shadow colour and the map's sun light from it.
void CWorld::UpdateDayNight(int32_t force, const C3Vector* position) {
    DNINFO* dn = DayNightGetInfo();
    if (force != 0) {
        if (position != nullptr) {
            dn->cameraPosition = *position;
        }
        DayNightForceFullUpdate();
    } else {
        DayNightUpdateLighting();
    }
    shadowColor = dn->shadowColor;
    if (CMapLight* sun = CMapLights::sunLight) {
        sun->light.m_position = dn->sunDirection;
        sun->light.m_ambColor = dn->ambientColor;
        sun->light.m_dirColor = dn->directColor;
        sun->light.m_specColor = dn->light.Track(9);
        sun->light.m_specIntensity = 1.0f;
    }
}

/// The device fog from the day and night record.
void CWorld::SetEnvironment() {
    const DNINFO* dn = DayNightGetInfo();
    GxRsSet(GxRs_FogStart, dn->fogStart);
    GxRsSet(GxRs_FogEnd, dn->fogEnd);
    GxRsSet(GxRs_FogColor, dn->fogColor);
}

void CWorld::Render() {
    CWorldScene::Render();
    if ((enables & WORLD_ENABLE_WATER_PARTICULATES) != 0 && CWorldScene::camLiquid != 15 &&
        particulate != nullptr) {
        C44Matrix view;
        GxXformView(view);
        particulate->Render(CWorldScene::camPos, view);
    }
}

/// The alpha passes after the opaque world: footprints, rivers, then
/// oceans, then the ripples on them, then the lightning bolts.
void CWorld::RenderAlpha() {
    CMap::RenderFootprints();
    CWorldScene::RenderAlpha();
    CWorldScene::RenderWater(LQ_RIVER);
    CWorldScene::RenderWater(LQ_OCEAN);
    CMap::Render0Ripples();
    // Lightning bolts, over the finished world.
    LightningUpdate(tickTimeSec);
    LightningRender(CWorldScene::camPos);
}

void CWorld::WaterRipple(const C3Vector& pos, float angle, float size, float life, float strength,
                         float speed, float unused, int32_t wake, int32_t player) {
    if (!(life >= 0.0f)) {
        return;
    }
    CMap::WaterRipple(pos, angle, size, life, strength, speed, unused, wake, player);
}

void CWorld::SetFarClip(float value) {
    if (value == farClip) {
        return;
    }
    farClip = value;
    int32_t n = int32_t(uint32_t(value / MAP_CHUNK_SIZE)) + 1;
    chunkAoiSize[0] = chunkAoiSize[1] = n;
    uint32_t c = uint32_t((2 * n) * (2 * n) / 2);
    if (c * MAP_CHUNK_VERTS > pnEstimateVertex) {
        pnEstimateVertex = c * MAP_CHUNK_VERTS;
        pnEstimateIndex = c * 768;
        MapChunkPoolSize(c * MAP_CHUNK_VERTS * 24, c * 768 * 2);
        CChunkLiquid::PoolSize(c);
    }
}

void CWorld::SetNearClip(float value) {
    nearClip = value;
}

int32_t CWorld::SetLodDist(float value) {
    if (value < 50.0f || value > 250.0f) {
        return 0;
    }
    lodDist = value;
    return 1;
}

void CWorld::SetTexLodBias(float value) {
    texLodBias = value;
}

/// A new density frees every chunk's detail doodads; they come back at it.
void CWorld::SetDetailDoodadDensity(uint32_t value) {
    if (value != detailDoodadDensity) {
        CDetailDoodad::ClearChunkDoodads();
    }
    detailDoodadDensity = value;
    CDetailDoodad::density = std::min(value, 128u);
}

void CWorld::SetTexAnisotropy(uint32_t value) {
    MapWorldParams().texMaxAnisotropy = value;
    uint32_t log2 = 0;
    for (uint32_t v = value >> 1; v != 0; v >>= 1) {
        ++log2;
    }
    texMaxAnisotropyLog2 = log2;
}

int32_t CWorld::SetTextureLodDist(float value) {
    if (value < 80.0f || value > 777.0f) {
        return 0;
    }
    textureLodDist = value;
    return 1;
}

void CWorld::SetHorizonFarClip(float value) {
    horizonFarClip = value;
}
