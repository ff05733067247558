#ifndef MAP_MAPLIGHT_H
#define MAP_MAPLIGHT_H

// Map lights. Everything the map draws is lit by at most four device
// lights: slot 0 is always the sun, slots 1 to 3 the point lights of map
// objects (and lights made through the graphics utility light interface)
// that reach the object. A light is a map record linked to the chunks and
// map-object groups it reaches; a doodad or entity turns the lights of its
// chunks and groups into cached directional lights weighted by distance.
// Objects inside a map object take their sun colours from the group's
// vertex colours (the light map).
//
// Lights beyond the three slots of an object are skipped, and reported
// once when the object's lights are gathered (not every frame).

#include <cstdint>

#include "gx/Gx.h"
#include "map/MapBase.h"

class CMapChunk;
class CMapObjDef;
class CMapObjDefGroup;
class CMapObjGroup;
class CMapStaticEntity;

class CMapLight : public CMapBaseObj {
public:
    CMapLight();
    ~CMapLight() override;
    // Resets the device light to its defaults (disabled, directional).
    void ResetLight();

    CGxLight light;
    float attenStart = 0.0f;
    float attenEnd = 0.0f;  // also the radius
    float invRange = 0.0f;  // 1 / (end - start); 0: no range
    uint8_t flag0 = 0;      // sun or light-interface light (kept only)
    uint8_t flag1 = 0;      // a map object's light
    // Made through the light interface: its creator (a model) frees it, so
    // the map's unload only drops its links.
    bool callerOwned = false;
    TQLink<CMapLight> listLink;

    static constexpr float bucketSize = 33.33f;
};

class CMapCacheLight {
public:
    uint32_t heapIndex = 0;  // slot in CMap::cacheLightHeap
    CGxLight light;
    TQLink<CMapCacheLight> link;
};

using MAPLIGHTLIST = TQList<CMapLight, TMapLink<CMapLight, &CMapLight::listLink>>;
using MAPCACHELIGHTLIST = TQList<CMapCacheLight, TMapLink<CMapCacheLight, &CMapCacheLight::link>>;

// Where selections go: the device's light slots unless a test installs its
// own (null entries restore the device's).
struct MAPLIGHTSINK {
    void (*set)(uint32_t slot, const CGxLight& light, const C3Vector& origin) = nullptr;
    void (*enable)(uint32_t slot, int enable) = nullptr;
};

class CMapLights {
public:
    //                  interface: lifecycle
    static CMapLight* CreateLight(uint8_t first, uint8_t second);
    static void DestroyLight(CMapLight* light);
    static void DestroyAll();
    static void EnableLight(CMapLight* light);
    // (Re)links a light after a change: point lights to the exterior groups
    // and the chunks their box reaches (while a map is active).
    static void UpdateLight(CMapLight* light);
    static void UpdateLightBounds(CMapLight* light);
    static void LinkLightToMapObjDefs(CMapLight* light);
    static void LinkLightToChunks(CMapLight* light);
    // A new chunk takes the existing lights whose boxes overlap it.
    static void FindChunkLights(CMapChunk* chunk);
    // Marks a chunk or group and everything linked to it for re-selection.
    static void UpdateChunkLights(CMapChunk* chunk);
    static void UpdateGroupLights(CMapObjDefGroup* group);
    // The lights of one map-object group placement (its MOLR list), made
    // once per placement and linked into the group.
    static void CreateMapObjDefLights(CMapObjDef* def, CMapObjDefGroup* group);
    static void DestroyMapObjDefLights(CMapObjDef* def);
    // After the placement moved: the group's lights at their new places
    // (an exterior group's relinked to what they reach).
    static void MoveMapObjDefLights(CMapObjDef* def, CMapObjDefGroup* group);

    //                  interface: selection
    // Sets the device lights for one object (far: beyond the fog end).
    static void SelectLight(CMapBaseObj* object);
    // The model library's light-selection callback (the object is the param).
    static void SelectLightCallback(void* object, C3Vector position, const C3Vector& origin, uint32_t count);
    static void SelectChunkLights(CMapChunk* chunk);
    static void SelectGroupLights(CMapObjDefGroup* group);
    static void SelectDoodadLights(CMapStaticEntity* doodad);
    static void SelectEntityLights(CMapStaticEntity* entity, int far);
    // Splits a light-map colour into a direct colour (brightest channel
    // raised to minDirect) and an ambient one (lowered to maxAmbient).
    static void AdjustLightmap(CImVector color, CImVector& direct, uint8_t minDirect, CImVector& ambient,
                               uint8_t maxAmbient);
    // Installs the map as the graphics utility light interface.
    static void SetLightFuncs();
    static void SetSink(const MAPLIGHTSINK* sink);
    static uint32_t CacheLightCount();

    static MAPLIGHTLIST lightList;
    static CMapLight* sunLight;
    static C3Vector interiorSunDir;
    // Reports of objects with more lights than slots (for tests).
    static uint32_t overflowReports;
};

#endif
