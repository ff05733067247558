#ifndef MAP_MAPSCENE_H
#define MAP_MAPSCENE_H

// What the map shares with the world scene above it. The world's settings
// and frame values that the map reads live here, in one record the world
// exposes under its own names (CWorld::enables is MapWorldParams().enables);
// the scene's entry points the map calls while it updates (adding chunks,
// liquids, doodads, placements and entities to the distance buckets) are
// one table the world installs at its initialisation.

#include <cstdint>

#include "math/Math.h"

class CMapChunk;
class CGxTex;
class CChunkLiquid;
class CMapDoodadDef;
class CMapObjDef;
class CMapEntity;

// Bits of the world's enable word.
enum : uint32_t {
    WORLD_ENABLE_DOODADS = 0x1,
    WORLD_ENABLE_LOD = 0x4,
    WORLD_ENABLE_DETAIL_DOODADS = 0x8,
    WORLD_ENABLE_TERRAIN_CULL = 0x20,
    WORLD_ENABLE_SHOW_COLLISION = 0x80,
    WORLD_ENABLE_MAP_OBJECTS = 0x100,
    WORLD_ENABLE_FOOTPRINTS = 0x400,
    WORLD_ENABLE_NO_DOODAD_FULL_ALPHA = 0x4000,
    WORLD_ENABLE_NO_DOODAD_ANIM = 0x8000,
    WORLD_ENABLE_DETAIL_DOODADS_ON = 0x100000,
    WORLD_ENABLE_SHOW_COLLISION_BOX = 0x400000,
    WORLD_ENABLE_TRILINEAR = 0x800000,
    WORLD_ENABLE_MAP_SHADOWS = 0x40,
    WORLD_ENABLE_TRIANGLE_STRIPS = 0x10000,
    WORLD_ENABLE_WATER_PARTICULATES = 0x2000000,
    WORLD_ENABLE_SPECULAR = 0x8000000,
    WORLD_ENABLE_PIXEL_SHADERS = 0x10000000,
};

struct MAPWORLDPARAMS {
    uint32_t enables = 0;
    float farClip = 350.0f;
    float horizonFarClip = 6000.0f;
    float lodDist = 100.0f;
    uint32_t lodMin = 2;
    uint32_t lodMax = 3;
    float tickTimeSec = 0.0f;
    float curTimeSec = 0.0f;
    float gameTimeSec = 0.0f;
    uint32_t shadowMipLevel = 0;
    uint32_t alphaMipLevel = 0;
    uint32_t texMaxAnisotropy = 1;
    uint32_t frameCnt = 0;
    // The chunk rectangle and guard band (inclusive chunk indices: rows
    // from world X, columns from world Y).
    NVeltrax::CiRect chunkRect;
    NVeltrax::CiRect gbChunkRect;
    int32_t prepareAll = 0;
    // Boxes around the area-of-interest centre: map objects inside
    // objectBounds are set up, group files inside groupBounds awaited.
    NVeltrax::CAaBox objectBounds;
    NVeltrax::CAaBox groupBounds;
    float farFog = 1000.0f;
    NVeltrax::CImVector shadowColor{0xFF000000u};
    CGxTex* shadowModGxTex = nullptr;
    // The frame's water colours (day and night tracks 14 to 17): river
    // shallow and deep, ocean shallow and deep... in track order.
    NVeltrax::CImVector waterColors[4];
    // Scrolling offsets of flowing textures, one per compass direction.
    NVeltrax::C4Vector texVect[8];
};

struct MAPVIEW {
    NVeltrax::C3Vector camPos;
    // The building the camera stands in (or null) and, when the day and
    // night light says the camera is inside its fog, that fog: objects lit
    // inside that building draw with it.
    const void* camMapObjDef = nullptr;
    bool insideMapObjFog = false;
    float mapObjFogStart = 0.0f;
    float mapObjFogEnd = 0.0f;
    NVeltrax::CImVector mapObjFogColor;
    NVeltrax::C4Plane camPlaneXY;
    NVeltrax::CAaBox camFrustumBounds;
    uint32_t chunkNearCornerIndex = 0;
    uint32_t chunkFarCornerIndex = 0;
};

struct MAPSCENEFUNCS {
    void (*AddMapChunk)(CMapChunk* chunk, float distance);
    void (*AddChunkLiquid)(CChunkLiquid* liquid, uint32_t kind);
    void (*AddDoodadDef)(CMapDoodadDef* doodadDef);
    void (*AddMapObjDef)(CMapObjDef* mapObjDef);
    void (*AddMapEntity)(CMapEntity* entity);
    void (*ClipBufferUpdate)(const NVeltrax::C3Vector* vertices, const uint16_t* indices, uint32_t count,
                             const NVeltrax::C3Vector& offset);
    // A placement is about to be freed: the scene lets go of every pointer
    // it keeps to it, its building and its groups.
    void (*ForgetMapObjDef)(CMapObjDef* mapObjDef);
};

// The one record of each (defined in MapScene.cpp); read through the two
// accessors, inline because every chunk's update reads both.
extern MAPWORLDPARAMS g_mapWorldParams;
extern MAPVIEW g_mapView;

//                      interface
inline MAPWORLDPARAMS& MapWorldParams() { return g_mapWorldParams; }
inline MAPVIEW& MapView() { return g_mapView; }
// Installs the scene's entry points (null restores the stand-in that drops
// every object).
void MapSetSceneFuncs(const MAPSCENEFUNCS* funcs);
const MAPSCENEFUNCS& MapSceneFuncs();

#endif
