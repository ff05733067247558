#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "gx/GxInternal.h"

namespace {

const int32_t s_cpuClasses[2][6] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
const int32_t s_soundClasses[1][2] = {{1, 0}};

const float s_farClip[4][2] = {{180, 240}, {200, 260}, {220, 280}, {240, 300}};
const float s_lodDist[4] = {80, 80, 100, 100};
const int32_t s_frillDensity[4] = {8, 12, 16, 24};
const int32_t s_doodadAnim[4][2] = {{0, 0}, {0, 1}, {0, 0}, {0, 0}};
const int32_t s_waterLod[2][2] = {{0, 0}, {0, 1}};
const float s_particleDensity[4][2] = {{0.3f, 0.4f}, {0.5f, 0.6f}, {0.9f, 1.0f}, {1.0f, 1.0f}};
const float s_unitDrawDist[4][2] = {{35, 50}, {50, 75}, {75, 300}, {300, 300}};
const float s_smallCull[4][2] = {{0.08f, 0.08f}, {0.07f, 0.07f}, {0.07f, 0.07f}, {0.04f, 0.04f}};
const float s_distCull[4][2] = {{350, 350}, {400, 400}, {450, 450}, {500, 500}};

CGxFormat MakeDefault(int32_t w, int32_t h, CGxFormat::Format color, CGxFormat::Format depth) {
    C2iVector size;
    size.x = w;
    size.y = h;
    return CGxFormat(false, size, color, depth, 60, true, true, false);
}

const CGxFormat s_defaultFormats[7] = {
    MakeDefault(640, 480, CGxFormat::Fmt_Rgb565, CGxFormat::Fmt_Ds160),
    MakeDefault(800, 600, CGxFormat::Fmt_Rgb565, CGxFormat::Fmt_Ds160),
    MakeDefault(640, 480, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X),
    MakeDefault(800, 600, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X),
    MakeDefault(1024, 768, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X),
    MakeDefault(1280, 1024, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X),
    MakeDefault(1600, 1200, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X),
};

// Used when no video hardware table was installed or it holds no row:
// middle settings at 800 x 600 in 24-bit colour.
const GxVideoHardwareRow s_builtInRow = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 4, 0, 0, 1, 1, 1, 3, 0, "", ""};

GXVIDEOHARDWARETABLE s_videoTable = nullptr;
const GxVideoHardwareRow* s_rows = nullptr;
uint32_t s_rowCount = 0;
bool s_loaded = false;

const char* const kRegistryKey = "Vaelmoor\\Client";

// A level column of a row clamped into a table of `count` levels. The column
// holds the table file's signed number: a negative one gives level 0, one
// past the table the last level, each with a line in the graphics log.
uint32_t Level(const GxVideoHardwareRow& row, const char* column, uint32_t raw, uint32_t count) {
    const int32_t value = int32_t(raw);
    if (value >= 0 && uint32_t(value) < count) {
        return uint32_t(value);
    }
    const uint32_t clamped = value < 0 ? 0 : count - 1;
    GxLog("VideoHardware row %u: %s %d is out of range; using %u", row.m_ID, column, value, clamped);
    return clamped;
}

// The first row from 1 on with these two ids; 0 when none has them.
int32_t FindRow(const GxVideoHardwareRow* rows, uint32_t count, uint32_t vendorID, uint32_t deviceID) {
    for (uint32_t i = 1; i < count; ++i) {
        if (rows[i].m_vendorID == vendorID && rows[i].m_deviceID == deviceID) {
            return int32_t(i);
        }
    }
    return 0;
}

}  // namespace

/// Installs the provider of the video hardware table's rows.
void GxHardwareSetVideoTable(GXVIDEOHARDWARETABLE provider) {
    s_videoTable = provider;
    s_loaded = false;
}

/// 1 for a processor above 1,500 MHz, else 0.
int32_t HardwareProcessorIndex(uint64_t hz) { return float(double(hz) / 1000000.0) > 1500.0f ? 1 : 0; }

/// One of the seven default screen formats (a bad index gives the last).
const CGxFormat& HardwareDefaultFormat(uint32_t index) { return s_defaultFormats[index < 7 ? index : 6]; }

/// Row 0 is never matched: it is the row of a machine that no row names.
int32_t HardwareChooseRow(const GxVideoHardwareRow* rows, uint32_t count, bool haveIds, uint16_t vendorID,
                          uint16_t deviceID, bool haveClass, uint16_t hardwareClass) {
    if (rows == nullptr) {
        return 0;
    }
    int32_t row = haveIds ? FindRow(rows, count, vendorID, deviceID) : 0;
    if (row == 0 && haveClass) {
        row = FindRow(rows, count, 0xFFFF, hardwareClass);
    }
    return row;
}

/// Classifies the machine and finds its row of the video hardware table.
void DetectHardware(Hardware& hw, bool& changed) {
    if (!s_loaded) {
        s_rows = nullptr;
        s_rowCount = 0;
        if (s_videoTable != nullptr && !s_videoTable(&s_rows, &s_rowCount)) {
            s_rows = nullptr;
            s_rowCount = 0;
        }
        if (s_rows == nullptr) {
            s_rowCount = 0;
        }
        s_loaded = true;
    }
    hw.cpuIdx = HardwareProcessorIndex(OsGetAsyncClocksPerSecond());
    hw.memIdx = 0;
    hw.videoIdx = 0;
    unsigned long info1 = 0, info2 = 0;
    if (GxAdapterID(hw.vendorID, hw.deviceID, info1, info2)) {
        hw.adapterInfo[0] = info1;
        hw.adapterInfo[1] = info2;
        hw.videoIdx = HardwareChooseRow(s_rows, s_rowCount, true, hw.vendorID, hw.deviceID, false, 0);
    }
    if (hw.videoIdx == 0) {
        hw.vendorID = 0xFFFF;
        uint16_t level = 0;
        if (GxAdapterInfer(level)) {
            hw.deviceID = level;
            hw.videoIdx = HardwareChooseRow(s_rows, s_rowCount, false, 0, 0, true, level);
        }
    }
    hw.soundIdx = 0;
    hw.cpuHw = s_cpuClasses[hw.cpuIdx];
    hw.videoHw = uint32_t(hw.videoIdx) < s_rowCount ? &s_rows[hw.videoIdx] : &s_builtInRow;
    hw.soundHw = s_soundClasses[0];
    SaveHardware(hw, changed);
    GxLog("DetectHardware():");
    GxLog("\tcpuIdx: %d", hw.cpuIdx);
    GxLog("\tvideoIdx: %d", hw.videoIdx);
    GxLog("\tsoundIdx: %d", hw.soundIdx);
    GxLog("\tmemIdx: %d", hw.memIdx);
}

/// Stores the four indices; `changed` tells that they had never been stored.
void SaveHardware(const Hardware& hw, bool& changed) {
    changed = false;
    const char* names[4] = {"HWCpuIdx", "HWMemIdx", "HWVideoIdx", "HWSoundIdx"};
    for (const char* name : names) {
        uint32_t value = 0;
        if (!QRegLoadValue(kRegistryKey, name, 0, &value)) {
            changed = true;
            break;
        }
    }
    QRegSaveValue(kRegistryKey, "HWCpuIdx", 0, uint32_t(hw.cpuIdx));
    QRegSaveValue(kRegistryKey, "HWMemIdx", 0, uint32_t(hw.memIdx));
    QRegSaveValue(kRegistryKey, "HWVideoIdx", 0, uint32_t(hw.videoIdx));
    QRegSaveValue(kRegistryKey, "HWSoundIdx", 0, uint32_t(hw.soundIdx));
}

/// The default settings of the video row and the processor class. A level
/// outside its table is clamped into it (and logged); the columns used
/// unchanged are copied as they stand.
void SetDefaults(DefaultSettings& s, const Hardware& hw) {
    const GxVideoHardwareRow& v = hw.videoHw != nullptr ? *hw.videoHw : s_builtInRow;
    const int32_t* sel = hw.cpuHw != nullptr ? hw.cpuHw : s_cpuClasses[0];
    const uint32_t cull = Level(v, "cull level", v.m_smallCullDistIdx, 4);
    s.farClip = s_farClip[Level(v, "far clip level", v.m_farclipIdx, 4)][sel[0] & 1];
    s.lodDist = s_lodDist[Level(v, "lod distance level", v.m_terrainLODDistIdx, 4)];
    s.shadowLevel = int32_t(v.m_terrainShadowLOD);
    s.frillDensity = s_frillDensity[Level(v, "frill density level", v.m_detailDoodadDensityIdx, 4)];
    s.fullAlpha = int32_t(v.m_detailDoodadAlpha);
    const uint32_t anim = Level(v, "doodad animation level", v.m_animatingDoodadIdx, 4);
    s.doodadAnim = s_doodadAnim[anim][sel[1] & 1] != 0;
    s.trilinear = v.m_trilinear != 0;
    s.maxLights = int32_t(v.m_numLights);
    s.pixelShaders = v.m_specularity != 0;
    s.waterLod = s_waterLod[Level(v, "water lod level", v.m_waterLODIdx, 2)][sel[2] & 1];
    const uint32_t particles = Level(v, "particle density level", v.m_particleDensityIdx, 4);
    s.particleDensity = s_particleDensity[particles][sel[3] & 1];
    s.unitDrawDist = s_unitDrawDist[Level(v, "unit draw distance level", v.m_unitDrawDistIdx, 4)][sel[5] & 1];
    s.smallCull = s_smallCull[cull][sel[4] & 1];
    s.distCull = s_distCull[cull][sel[4] & 1];
    s.format = &HardwareDefaultFormat(Level(v, "display format", v.m_resolutionIdx, 7));
    s.baseMip = int32_t(v.m_baseMipLevel);
}

/// Only the default screen format (clamped and logged like SetDefaults).
void SetDefaultsFormat(DefaultSettings& s, const Hardware& hw) {
    const GxVideoHardwareRow& v = hw.videoHw != nullptr ? *hw.videoHw : s_builtInRow;
    s.format = &HardwareDefaultFormat(Level(v, "display format", v.m_resolutionIdx, 7));
}
