#ifndef TOOLS_MAPWRITE_WMOWRITER_H
#define TOOLS_MAPWRITE_WMOWRITER_H

// Writer of map-object root and group files from a compact description:
// groups of triangles (each with its material, polygon flags, batch kind
// and vertex colour), portals between groups, lights, doodad sets, fogs and
// one optional liquid per group. The writer builds each group's batches and
// its axis-aligned BSP tree itself. WmoFixtureBuilding describes the test
// building: an exterior porch and two interior rooms joined by doors, stairs
// up to a gallery in the first.

#include <cstdint>
#include <string>
#include <vector>

struct WmoVec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

enum WmoBatchKind : uint8_t { WmoBatch_Trans = 0, WmoBatch_Int = 1, WmoBatch_Ext = 2 };

struct WmoTri {
    WmoVec p[3];
    uint8_t material = 0;
    uint8_t polyFlags = 0;
    WmoBatchKind kind = WmoBatch_Ext;
    uint32_t color = 0xFF808080;  // vertex colour (interior groups)
};

struct WmoPortalDesc {
    std::vector<WmoVec> vertices;  // a convex polygon
    uint16_t front = 0;            // the group on the plane's positive side
    uint16_t back = 0;             // the group on its negative side (0xFFFF: none)
};

struct WmoLiquidDesc {
    int32_t tilesX = 0, tilesY = 0;
    WmoVec corner;
    float height = 0.0f;
    uint8_t tileFlags = 0;         // kind in the low four bits
    std::vector<uint8_t> perTile;  // optional: one flag byte per tile
    uint16_t material = 0;
};

struct WmoGroupDesc {
    std::string name;
    uint32_t flags = 0;  // group flags; the writer adds the chunk bits
    std::vector<WmoTri> tris;
    std::vector<uint16_t> lightRefs;
    std::vector<uint16_t> doodadRefs;
    uint8_t fogs[4] = {0, 0, 0, 0};
    uint32_t wholeLiquid = 15;
    uint32_t groupId = 0;
    bool hasLiquid = false;
    WmoLiquidDesc liquid;
    bool strips = false;     // also write MORI/MORB (lists as strips)
    uint32_t leafFaces = 8;  // BSP leaves hold at most this many faces
};

struct WmoMaterialDesc {
    uint32_t flags = 0;
    uint32_t shader = 0;
    uint32_t blend = 0;
    std::string texture1;
    std::string texture2;
    uint32_t color = 0xFFFFFFFF;
    uint32_t diffColor = 0xFF3060A0;
    uint32_t groundType = 0;  // a TerrainType row: the footsteps of what stands on it
};

struct WmoLightDesc {
    uint8_t type = 0;
    uint32_t color = 0xFFFFE0C0;
    WmoVec position;
    float intensity = 1.0f;
    float attenStart = 2.0f;
    float attenEnd = 10.0f;
};

struct WmoDoodadDesc {
    std::string model;
    WmoVec position;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale = 1.0f;
    uint32_t color = 0xFF7F7F7F;
};

struct WmoDoodadSetDesc {
    std::string name;
    uint32_t start = 0;
    uint32_t count = 0;
};

struct WmoFogDesc {
    uint32_t flags = 0;
    WmoVec position;
    float start = 0.0f;
    float end = 0.0f;
    float fogEnd[2] = {100.0f, 50.0f};
    float fogStartScalar[2] = {0.25f, 0.1f};
    uint32_t fogColor[2] = {0xFF808080, 0xFF204060};
};

struct WmoDesc {
    uint32_t rootId = 1;
    uint32_t ambient = 0xFF202020;
    std::string skybox;
    std::vector<WmoMaterialDesc> materials;
    std::vector<WmoGroupDesc> groups;
    std::vector<WmoPortalDesc> portals;
    std::vector<WmoLightDesc> lights;
    std::vector<WmoDoodadDesc> doodads;
    std::vector<WmoDoodadSetDesc> doodadSets;
    std::vector<WmoFogDesc> fogs;
    std::vector<float> convexPlanes;  // a, b, c, d per plane
};

//                      interface
std::string WmoWriteRoot(const WmoDesc& desc);
std::string WmoWriteGroup(const WmoDesc& desc, uint32_t index);
// The fixture building.
WmoDesc WmoFixtureBuilding();
// Its root file's name in the data folder, and the group files beside it.
inline constexpr const char kWmoFixtureName[] = "World\\wmo\\Fixture\\Hall.wmo";
// The hall's stairs (local axes): over y 7 to 9.6, three steps of 0.4,
// each 1.4 deep, from a foot at x = 2, then the gallery 1.6 high from
// x = 6.2 to the inner wall at x = 10.
inline constexpr float kWmoFixtureStairsX = 2.0f;
inline constexpr float kWmoFixtureStairsY0 = 7.0f;
inline constexpr float kWmoFixtureStairsY1 = 9.6f;
inline constexpr int kWmoFixtureSteps = 3;
inline constexpr float kWmoFixtureStepDepth = 1.4f;
inline constexpr float kWmoFixtureStepRise = 0.4f;
// The ground types (TerrainType rows) of its stone floors and wooden stairs.
inline constexpr uint32_t kWmoFixtureStoneGround = 4;
inline constexpr uint32_t kWmoFixtureWoodGround = 6;
// The movement course: one exterior group on a floor at z = 0 with lanes
// along +X (stairs, a 45 and a 55 degree ramp, a ledge, a high ledge, a low
// ceiling) and a river; its layout in kWmoCourse* below (local axes).
WmoDesc WmoMovementCourse();
inline constexpr const char kWmoCourseName[] = "World\\wmo\\Fixture\\Course.wmo";
// Lane centres (y) and features (x, z) of the course.
inline constexpr float kWmoCourseStairsY = 2.0f;      // steps of 0.4 from x = 10, five up to z = 2
inline constexpr float kWmoCourseRamp45Y = 12.0f;     // x 10..15 up to z = 5, top to x = 20
inline constexpr float kWmoCourseRamp55Y = 22.0f;     // x 10..15 up to z = 7.1407
inline constexpr float kWmoCourseLedgeY = 32.0f;      // a block x 10..20, top z = 5
inline constexpr float kWmoCourseCeilingY = 42.0f;    // a ceiling at z = 2.6 over x 5..15
inline constexpr float kWmoCourseHighLedgeY = 52.0f;  // a block x 10..20, top z = 20
inline constexpr float kWmoCourseRiverX = 30.0f;      // a channel x 30..55, y 0..20.8, bed z = -2
inline constexpr float kWmoCourseRiverLevel = 1.0f;   // its water

// Writes the root and group files of `desc` under `dataDir` (a folder with
// a trailing slash) for the game path `name`; false when a file cannot be
// written.
bool WmoWriteFiles(const WmoDesc& desc, const std::string& dataDir, const std::string& name);

#endif
