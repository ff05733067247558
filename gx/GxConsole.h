#ifndef GX_GXCONSOLE_H
#define GX_GXCONSOLE_H

// The console device: the graphics console variables, hardware detection
// with its default display settings, and the creation of the one graphics
// device from them, stepping down to smaller formats until one works.
//
// The video hardware table is a client database table, and the database
// layer sits above this one: the application installs the table's rows
// through GxHardwareSetVideoTable before ConsoleDeviceInitialize runs.

#include <cstdint>

#include "gx/GxTypes.h"

// One row of the video hardware table (columns 0 to 18).
struct GxVideoHardwareRow {
    uint32_t m_ID;
    uint32_t m_vendorID;
    uint32_t m_deviceID;
    uint32_t m_farclipIdx;
    uint32_t m_terrainLODDistIdx;
    uint32_t m_terrainShadowLOD;
    uint32_t m_detailDoodadDensityIdx;
    uint32_t m_detailDoodadAlpha;
    uint32_t m_animatingDoodadIdx;
    uint32_t m_trilinear;
    uint32_t m_numLights;
    uint32_t m_specularity;
    uint32_t m_waterLODIdx;
    uint32_t m_particleDensityIdx;
    uint32_t m_unitDrawDistIdx;
    uint32_t m_smallCullDistIdx;
    uint32_t m_resolutionIdx;
    uint32_t m_baseMipLevel;
    const char* m_oglOverrides;
    const char* m_d3dOverrides;
};

struct Hardware {
    uint16_t vendorID = 0;
    uint16_t deviceID = 0;
    unsigned long adapterInfo[2] = {0, 0};
    uint32_t unused[3] = {0, 0, 0};
    int32_t cpuIdx = 0;
    int32_t videoIdx = 0;
    int32_t soundIdx = 0;
    int32_t memIdx = 0;
    const GxVideoHardwareRow* videoHw = nullptr;
    const int32_t* cpuHw = nullptr;
    const int32_t* soundHw = nullptr;
};

struct DefaultSettings {
    float farClip = 0;
    float lodDist = 0;
    int32_t shadowLevel = 0;
    int32_t frillDensity = 0;
    int32_t fullAlpha = 0;
    bool doodadAnim = false;
    bool trilinear = false;
    int32_t maxLights = 0;
    bool pixelShaders = false;
    int32_t waterLod = 0;
    float particleDensity = 0;
    float unitDrawDist = 0;
    float smallCull = 0;
    float distCull = 0;
    const CGxFormat* format = nullptr;
    int32_t baseMip = 0;
};

// One entry of the device override table: whether it is given, its value.
struct GxOverrideEntry {
    bool set = false;
    uint32_t value = 0;
};

// Hands out the rows of the video hardware table (row 0 first).
using GXVIDEOHARDWARETABLE = bool (*)(const GxVideoHardwareRow** rows, uint32_t* count);

//                      interface: hardware detection and defaults
void GxHardwareSetVideoTable(GXVIDEOHARDWARETABLE provider);
void DetectHardware(Hardware& hardware, bool& changed);
void SaveHardware(const Hardware& hardware, bool& changed);
void SetDefaults(DefaultSettings& settings, const Hardware& hardware);
void SetDefaultsFormat(DefaultSettings& settings, const Hardware& hardware);
// The processor class of a clock rate in hertz: 1 above 1,500 MHz.
int32_t HardwareProcessorIndex(uint64_t hz);
const CGxFormat& HardwareDefaultFormat(uint32_t index);
// The row for an adapter: the first from 1 on with its ids (when known),
// else the first with vendor 0xFFFF and the inferred class (when known),
// else 0.
int32_t HardwareChooseRow(const GxVideoHardwareRow* rows, uint32_t count, bool haveIds, uint16_t vendorID,
                          uint16_t deviceID, bool haveClass, uint16_t hardwareClass);
// Reads an override text, pairs "n,v;" (the number ends at a blank or a
// comma, the value at a blank or a semicolon; both read as atoi reads
// them), into a table of GxOverrides_Last entries; a pair with an empty
// token, or n outside 0 to 5, sets nothing. Later texts overwrite earlier
// entries; entries are never cleared.
void ParseOverrides(const char* text, GxOverrideEntry* table);

//                      interface: console device
// Registers the variables and "gxRestart", detects the hardware and creates
// the device; a client with no usable device is told so and exits.
void ConsoleDeviceInitialize(const char* title, bool flag);
void ConsoleDeviceDestroy();
// Creates the device from `format`, stepping down while creation fails;
// the format that worked is left in `format`. Null when none did.
CGxDevice* ConsoleDeviceCreate(CGxFormat& format, const CGxFormat& defaults);
// Fits a format to the monitor's modes: the size to the next standard
// size the monitor has, the refresh rate to one the size offers.
void ConsoleValidateFormat(CGxFormat& format, const TQGrowableArray<CGxMonitorMode>& modes);
// The handler of "gxRestart".
int CCGxRestart(const char* command, const char* arguments);
// The display format the variables describe (applied by gxRestart).
CGxFormat& ConsoleDevicePendingFormat();
CGxFormat& ConsoleDeviceLastGoodFormat();
// The format gxRestart falls back to before the last resort.
CGxFormat& ConsoleDeviceDefaultFormat();
// The monitor's modes as the start read them.
TQGrowableArray<CGxMonitorMode>& ConsoleDeviceMonitorModes();
// The last resort of gxRestart: the fixed fallback format fitted to the
// monitor's modes (step 4 of the start).
const CGxFormat& ConsoleDeviceFallbackFormat();
void ConsoleDeviceFitFallback();
const DefaultSettings& ConsoleDeviceDefaults();
// Whether the last start detected the hardware (asked to, or it changed):
// the defaults then are the settings the game starts with.
bool ConsoleDeviceHardwareDetected();
const Hardware& ConsoleDeviceHardware();
// Registers the graphics variables and the command (step 1 of the start).
void ConsoleDeviceRegisterVariables();
// Sets the variables from a format and makes the values current.
void ConsoleDeviceSetVariables(const CGxFormat& format);

#endif
