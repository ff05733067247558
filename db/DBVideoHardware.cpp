/*
 * Picks a video hardware row for a machine, turns it into default world settings and reads device
 * override lists. A caller gets a row index from the adapter ids or the inferred class, then
 * passes that row and a processor class to the defaults step. There, level columns go through one
 * clamp before they index the constant tables, so a bad row yields a logged nearest setting.
 * Override parsing is separate: it uses no row and leaves merging the values to its caller.
 */
#include "db/DBVideoHardware.h"

#include <string>

#include "base/Quarn.h"
#include "db/DBClient.h"
#include "events/Events.h"

namespace {

// Level tables of the detection: [level][processor class].
const float   kFarClip[4][2]         = {{180, 240}, {200, 260}, {220, 280}, {240, 300}};
const float   kLodDist[4]            = {80, 80, 100, 100};
const float   kFrillDensity[4]       = {8, 12, 16, 24};
const int32_t kDoodadAnim[4][2]      = {{0, 0}, {0, 1}, {0, 0}, {0, 0}};
const int32_t kWaterLod[2][2]        = {{0, 0}, {0, 1}};
const float   kParticleDensity[4][2] = {{0.3f, 0.4f}, {0.5f, 0.6f}, {0.9f, 1.0f}, {1.0f, 1.0f}};
const float   kUnitDrawDist[4][2]    = {{35, 50}, {50, 75}, {75, 300}, {300, 300}};
const float   kSmallCull[4]          = {0.08f, 0.07f, 0.07f, 0.04f};
const float   kDistCull[4]           = {350, 400, 450, 500};

// A level column clamped into its table, with a log line when it was outside.
int32_t Level(const VideoHardwareRec& rec, const char* column, int32_t value, int32_t count) {
    // The count passed in must equal the table's first dimension, as nothing else guards the
    // index.
    if (value >= 0 && value < count) {
        return value;
    }
    // With a count of 4, level 7 becomes 3 and level -1 becomes 0.
    const int32_t clamped = value < 0 ? 0 : count - 1;
    ConsolePrintf("VideoHardware row %d: %s %d is out of range; using %d", rec.m_ID, column, value,
                  clamped);
    return clamped;
}

// Reads a decimal integer of a whole token; false for an empty or bad token.
bool ParseInt(const std::string& token, int32_t* value) {
    if (token.empty()) {
        return false;
    }
    size_t i = 0;
    bool negative = false;
    if (token[0] == '-' || token[0] == '+') {
        negative = token[0] == '-';
        i = 1;
    }
    // A lone sign has no digits and is refused; on failure the caller's value stays untouched.
    if (i == token.size()) {
        return false;
    }
    int64_t v = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') {
            return false;
        }
        v = v * 10 + (token[i] - '0');
        // Checking after each digit keeps the 64-bit sum from overflowing on long input. The limit
        // applies before the sign, so -2147483647 is the lowest result.
        if (v > 0x7FFFFFFF) {
            return false;
        }
    }
    *value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// The part of a token before its first blank.
std::string UpToBlank(const std::string& s) {
    // "5 x" gives "5", but a leading blank gives an empty token, which ParseInt refuses.
    const size_t blank = s.find_first_of(" \t");
    return blank == std::string::npos ? s : s.substr(0, blank);
}

}  // namespace

// Picks the machine's row; row 0 is the fallback.
int32_t VideoHardwareChooseRow(bool haveIds, uint16_t vendorID, uint16_t deviceID, bool haveClass,
                               int32_t hardwareClass) {
    const int32_t count = g_videoHardwareDB.GetNumRecords();
    if (haveIds) {
        for (int32_t r = 1; r < count; ++r) {
            const VideoHardwareRec* rec = g_videoHardwareDB.GetRecordByIndex(r);
            // A negative column turns into a huge unsigned number here and so matches no 16-bit
            // id.
            if (static_cast<uint32_t>(rec->m_VendorID) == vendorID &&
                static_cast<uint32_t>(rec->m_DeviceID) == deviceID) {
                return r;
            }
        }
    }
    if (haveClass) {
        for (int32_t r = 1; r < count; ++r) {
            const VideoHardwareRec* rec = g_videoHardwareDB.GetRecordByIndex(r);
            // In rows with this vendor the device column holds a hardware class, not a device id.
            if (rec->m_VendorID == VIDEOHW_INFERRED_VENDOR && rec->m_DeviceID == hardwareClass) {
                return r;
            }
        }
    }
    return 0;
}

// Returns the processor class of the level tables.
int32_t VideoHardwareCpuClass(uint32_t cpuMHz) {
    // The bound is exclusive: 1500 gives 0, 1501 gives 1.
    return cpuMHz > 1500 ? 1 : 0;
}

// Turns a row's columns into the defaults; every level is range-checked.
void VideoHardwareGetDefaults(const VideoHardwareRec& rec, int32_t cpuClass, VideoHardwareDefaults* out) {
    // Any nonzero class selects column 1, keeping the index inside the two-column tables.
    const int32_t c = cpuClass != 0 ? 1 : 0;
    out->farClip = kFarClip[Level(rec, "far clip level", rec.m_FarClipLevel, 4)][c];
    out->lodDist = kLodDist[Level(rec, "lod distance level", rec.m_LodDistLevel, 4)];
    out->shadowLevel = rec.m_ShadowLevel;
    out->alphaLevel = rec.m_ShadowLevel;
    out->frillDensity = kFrillDensity[Level(rec, "frill density level", rec.m_FrillDensityLevel, 4)];
    out->fullAlpha = rec.m_FullAlpha;
    out->doodadAnim = kDoodadAnim[Level(rec, "doodad animation level", rec.m_DoodadAnimLevel, 4)][c];
    out->triLinear = rec.m_TriLinear != 0 ? 1 : 0;
    out->maxLights = rec.m_MaxLights;
    out->pixelShaders = rec.m_PixelShaders != 0 ? 1 : 0;
    // Follows the 0 or 1 just computed, so it must come after pixelShaders.
    out->specular = out->pixelShaders;
    // This table has only two levels, so level 3 is clamped to 1.
    out->waterLod = kWaterLod[Level(rec, "water lod level", rec.m_WaterLodLevel, 2)][c];
    out->particleDensity =
        kParticleDensity[Level(rec, "particle density level", rec.m_ParticleDensityLevel, 4)][c];
    out->unitDrawDist = kUnitDrawDist[Level(rec, "unit draw distance level", rec.m_UnitDrawDistLevel, 4)][c];
    // One clamp serves both cull tables, so a bad level is logged once.
    const int32_t cull = Level(rec, "cull level", rec.m_CullLevel, 4);
    out->smallCull = kSmallCull[cull];
    out->distCull = kDistCull[cull];
    out->displayFormat = Level(rec, "display format", rec.m_DisplayFormat, VIDEOHW_NUM_DISPLAY_FORMATS);
    out->baseMip = rec.m_BaseMip;
}

// Parses "n,v;n,v" pairs; a blank ends a number or a value.
void VideoHardwareParseOverrides(const char* text, VideoHardwareOverrides* out) {
    // Cleared first, so skipped pairs and a null text leave their overrides unset.
    for (uint32_t i = 0; i < VIDEOHW_NUM_OVERRIDES; ++i) {
        out->set[i] = false;
        out->value[i] = 0;
    }
    const std::string list = text ? text : "";
    size_t start = 0;
    // Equality permits one last pass on an empty piece, as after "1,5;"; it has no comma and is
    // skipped.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string pair = list.substr(start, end - start);
        const size_t comma = pair.find(',');
        int32_t n = 0;
        int32_t v = 0;
        // The range test on n must pass before it indexes the arrays. "1,2,3" is skipped, since
        // its value part "2,3" is no integer.
        if (comma != std::string::npos && ParseInt(UpToBlank(pair.substr(0, comma)), &n) &&
            ParseInt(UpToBlank(pair.substr(comma + 1)), &v) && n >= 0 &&
            n < static_cast<int32_t>(VIDEOHW_NUM_OVERRIDES)) {
            // A repeated number overwrites: "2,1;2,4" leaves value 4 for override 2.
            out->set[n] = true;
            out->value[n] = v;
        }
        start = end + 1;
    }
}
