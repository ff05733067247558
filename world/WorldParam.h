#ifndef WORLD_WORLDPARAM_H
#define WORLD_WORLDPARAM_H

// The world's rendering settings: console variables whose change callbacks
// check the value, report on the console and apply it to the world's and
// the map's settings.

#include <cstdint>

class CVar;
struct DefaultSettings;

class CWorldParam {
public:
    //                  interface
    static void Initialize();
    static void Destroy() {}
    // The values hardware detection recommends, written into the variables.
    struct DEFAULTS {
        float farClip = 350.0f;
        float lodDist = 100.0f;
        int32_t terrainMip = 0;
        int32_t frillDensity = 16;
        int32_t fullAlpha = 0;
        bool doodadAnim = true;
        bool trilinear = false;
        int32_t maxLights = 4;
        bool pixelShaders = false;
        int32_t waterLod = 0;
        float particleDensity = 1.0f;
        float unitDrawDist = 300.0f;
        float smallCull = 0.04f;
        float distCull = 500.0f;
        int32_t baseMip = 0;
    };
    static void SetGameCVars(const DEFAULTS& defaults);
    // SetGameCVars from the hardware detection's choice when it ran.
    static void StartFromHardware(bool detected, const DefaultSettings& hardware);
    static uint32_t shadowLevel;
    static uint32_t alphaLevel;
};

#endif
