#ifndef DB_DBVIDEOHARDWARE_H
#define DB_DBVIDEOHARDWARE_H

// The video-hardware rows: which row suits a machine, and the default world
// settings and display format a row gives. The hardware detection loads
// g_videoHardwareDB itself and calls these.
//
// Level columns pick values from small tables; a level outside its table
// (or a display format above 6) is logged and clamped into range.

#include <cstdint>

#include "db/DBRecords.h"

constexpr int32_t VIDEOHW_INFERRED_VENDOR = 65535;
constexpr uint32_t VIDEOHW_NUM_OVERRIDES = 6;
constexpr int32_t VIDEOHW_NUM_DISPLAY_FORMATS = 7;

// Default world-detail settings and display format of a row.
struct VideoHardwareDefaults {
    float   farClip;
    float   lodDist;
    int32_t shadowLevel;
    int32_t alphaLevel;
    float   frillDensity;
    int32_t fullAlpha;
    int32_t doodadAnim;
    int32_t triLinear;
    int32_t maxLights;
    int32_t pixelShaders;
    int32_t specular;
    int32_t waterLod;
    float   particleDensity;
    float   unitDrawDist;
    float   smallCull;
    float   distCull;
    int32_t displayFormat;
    int32_t baseMip;
};

// Device overrides of one graphics API: set[n] tells whether override n is given.
struct VideoHardwareOverrides {
    bool    set[VIDEOHW_NUM_OVERRIDES];
    int32_t value[VIDEOHW_NUM_OVERRIDES];
};

//                      interface
// Row index for the machine: the first row from 1 on with the adapter's ids
// (when known), else the first with vendor 65535 and the inferred class
// (when known), else 0.
int32_t VideoHardwareChooseRow(bool haveIds, uint16_t vendorID, uint16_t deviceID, bool haveClass,
                               int32_t hardwareClass);
// Processor class 1 above 1500 MHz, else 0.
int32_t VideoHardwareCpuClass(uint32_t cpuMHz);
// Defaults of a row for a processor class (0 or 1).
void    VideoHardwareGetDefaults(const VideoHardwareRec& rec, int32_t cpuClass,
                                 VideoHardwareDefaults* out);
// Parses an override list "n,v;n,v"; pairs with an empty part or n of 6 or
// more are skipped.
void    VideoHardwareParseOverrides(const char* text, VideoHardwareOverrides* out);

#endif
