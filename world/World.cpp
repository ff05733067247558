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

uint32_t& CWorld::enables = MapWorldParams().enables;
float& CWorld::farClip = MapWorldParams().farClip;
float& CWorld::horizonFarClip = MapWorldParams().horizonFarClip;
float& CWorld::lodDist = MapWorldParams().lodDist;
float& CWorld::tickTimeSec = MapWorldParams().tickTimeSec;
float& CWorld::curTimeSec = MapWorldParams().curTimeSec;
float& CWorld::gameTimeSec = MapWorldParams().gameTimeSec;
uint32_t& CWorld::frameCnt = MapWorldParams().frameCnt;
uint32_t CWorld::chunkCnt = 0;
CiRect& CWorld::chunkRect = MapWorldParams().chunkRect;
CiRect& CWorld::gbChunkRect = MapWorldParams().gbChunkRect;
int32_t& CWorld::prepareAll = MapWorldParams().prepareAll;
float& CWorld::farFog = MapWorldParams().farFog;
CImVector& CWorld::shadowColor = MapWorldParams().shadowColor;

float CWorld::nearClip = 0.1f;
float CWorld::textureLodDist = 777.0f;
float CWorld::texLodBias = 0.0f;
float CWorld::unitDrawDist = 300.0f;
uint32_t CWorld::maxLights = 4;
uint32_t CWorld::detailDoodadDensity = 16;
uint32_t CWorld::texMaxAnisotropyLog2 = 0;
uint32_t CWorld::pnEstimateVertex = 0, CWorld::pnEstimateIndex = 0;
int32_t CWorld::chunkAoiSize[2] = {11, 11};
int32_t CWorld::tickTimeMs = 0;
uint32_t CWorld::curTimeMs = 0;
CiRect CWorld::gbChunkRectOld;
NVeltrax::CRect CWorld::chunkBounds;
NVeltrax::CRect CWorld::gbChunkBounds;
float CWorld::frameTimes[30];
uint32_t CWorld::frameTimePos = 0;
CGxTex* CWorld::shadowModGxTex = nullptr;
Particulate* CWorld::particulate = nullptr;

namespace {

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

bool CWorld::LoadMap(const char* mapName, int32_t mapId, const C3Vector& position, const LightGroup* lights) {
    C3Vector p = position;
    ClampToMap(p);
    // The new area first; the rectangle then starts as its own old one, so
    // the first frame at the new place sees no jump.
    PrepareAreaOfInterest(p);
    gbChunkRectOld = gbChunkRect;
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

/// The map and, with it, the day and night built for it.
void CWorld::UnloadMap() {
    CWorldMapObjs::EndFrame();  // placements added by an update not yet drawn
    CMap::Unload();
    DayNightDestroy();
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
    const float far = farClip, chunk = 33.333332f;
    chunkBounds = NVeltrax::CRect(center.y - far, center.x - far, center.y + far, center.x + far);
    gbChunkBounds = NVeltrax::CRect(center.y - far - chunk, center.x - far - chunk, center.y + far + chunk,
                                    center.x + far + chunk);
    int32_t cc = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - center.y)));
    int32_t cr = int32_t(std::floor(MAP_CHUNK_SCALE * (MAP_CENTER - center.x)));
    chunkRect = ChunkRectAround(cc, cr, chunkAoiSize[0], chunkAoiSize[1]);
    gbChunkRect = ChunkRectAround(cc, cr, std::max(chunkAoiSize[0] + 2, 8), std::max(chunkAoiSize[1] + 2, 8));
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
    // The scroll offsets move by this frame's time; an offset that rises to
    // 64 starts again at 0, one that falls goes on falling.
    static const float kDirs[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    for (uint32_t i = 0; i < 8; ++i) {
        C4Vector& v = MapWorldParams().texVect[i];
        auto advance = [&](float& component, float speed) {
            component += speed * tickTimeSec;
            if (component >= 64.0f) {
                component = 0.0f;
            }
        };
        advance(v.x, kDirs[i][0]);
        advance(v.y, kDirs[i][1]);
    }
    CWorldScene::Update(camPos, camTarg);
    DNInfo* dn = DayNightGetInfo();
    dn->cameraPos = camPos;
    C3Vector facing = camTarg - camPos;
    if (facing.SquaredMag() > 1e-12f) {
        facing.Normalize();
    }
    dn->cameraDir = facing;
    dn->farClip = farClip;
    dn->frameSeconds = tickTimeSec;
    dn->clockSeconds = curTimeSec;  // the fog effect's clock
    CMap::Update(1);
    DayNightSetCameraLiquid(CWorldScene::camLiquid);
    UpdateDayNight(0, nullptr);
    MapObjSetNightFactor(dn->nightGlow);
    MAPOBJLIGHTING lighting;
    lighting.directColor = dn->directColor;
    lighting.ambientColor = dn->ambientColor;
    lighting.windowDirectColor = dn->brightColor;
    lighting.windowAmbientColor = dn->averageColor;
    lighting.deepWaterColor = dn->light.waterColors[3];
    lighting.sunDirection = dn->sunDir;
    MapObjSetLighting(lighting);
    MAPVIEW& view = MapView();
    view.insideMapObjFog = dn->inMapObjFog != 0;
    view.mapObjFogStart = dn->mapObjFogStart;
    view.mapObjFogEnd = dn->mapObjFogEnd;
    view.mapObjFogColor = dn->mapObjFogColor;
    farFog = dn->worldFogEnd;
    for (uint32_t i = 0; i < 4; ++i) {
        MapWorldParams().waterColors[i] = dn->light.waterColors[i];
    }
    MapWaterNewFrame();
    if ((enables & WORLD_ENABLE_WATER_PARTICULATES) != 0 && CWorldScene::camLiquid != 15 && particulate != nullptr) {
        particulate->Update(camPos, tickTimeSec);
    }
}

/// Day and night's update (the full one when forced, at the given camera
/// position if any), then the shadow colour and the map's sun light from it.
void CWorld::UpdateDayNight(int32_t force, const C3Vector* position) {
    DNInfo* dn = DayNightGetInfo();
    if (force != 0) {
        if (position != nullptr) {
            dn->cameraPos = *position;
        }
        DayNightForceFullUpdate();
    } else {
        DayNightUpdateLighting();
    }
    shadowColor = dn->shadowColor;
    if (CMapLight* sun = CMapLights::sunLight) {
        sun->light.m_position = dn->sunDir;
        sun->light.m_ambColor = dn->ambientColor;
        sun->light.m_dirColor = dn->directColor;
        sun->light.m_specColor = dn->light.Track(9);
        sun->light.m_specIntensity = 1.0f;
    }
}

/// The device fog from the day and night record.
void CWorld::SetEnvironment() {
    const DNInfo* dn = DayNightGetInfo();
    GxRsSet(GxRs_FogStart, dn->worldFogStart);
    GxRsSet(GxRs_FogEnd, dn->worldFogEnd);
    GxRsSet(GxRs_FogColor, dn->worldFogColor);
}

void CWorld::Render() {
    CWorldScene::Render();
    // The specks are one of the model scene's transparent items, drawn in
    // its pass with the other see-through things.
    if ((enables & WORLD_ENABLE_WATER_PARTICULATES) != 0 && CWorldScene::camLiquid != 15 && particulate != nullptr) {
        MapModelFuncs().ModelAddCallbackToScene(C3Vector(0.0f, 0.0f, 0.0f), 0, Particulate::CustomRenderCallback,
                                                particulate, 0);
    }
}

/// The detail doodads of the chunks drawn this frame.
void CWorld::RenderAlpha() { CWorldScene::RenderAlpha(); }

/// The water after the opaque models: oceans, then rivers and lakes, then
/// the ripples on them.
void CWorld::RenderAlphaWater() { CWorldScene::RenderAlphaWater(); }

/// The footprint splats, before the particles and the opaque models.
void CWorld::RenderFootprints() { CMap::RenderFootprints(); }

void CWorld::WaterRipple(const C3Vector& pos, float angle, float size, float life, float strength, float speed,
                         float unused, int32_t wake, int32_t player) {
    // A ripple lives a while: a life of 0 would grow and fade it by a
    // division by zero; no life, a negative or a non-finite one starts none.
    if (!(life > 0.0f) || !std::isfinite(life)) {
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

void CWorld::SetNearClip(float value) { nearClip = value; }

int32_t CWorld::SetLodDist(float value) {
    if (!(value >= 50.0f && value <= 250.0f)) {
        return 0;
    }
    lodDist = value;
    return 1;
}

void CWorld::SetTexLodBias(float value) { texLodBias = value; }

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
    if (!(value >= 80.0f && value <= 777.0f)) {
        return 0;
    }
    textureLodDist = value;
    return 1;
}

void CWorld::SetHorizonFarClip(float value) { horizonFarClip = value; }
