// The world's start and end at client start and shutdown, and the fifteen
// console commands of its settings (terrain detail, shadows, water,
// detail doodads, texture reports).

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "map/AaBspDigest.h"
#include "map/MapObjHooks.h"
#include "textures/Textures.h"
#include "world/World.h"

uint32_t& CWorld::lodMin = MapWorldParams().lodMin;
uint32_t& CWorld::lodMax = MapWorldParams().lodMax;
float& CWorld::detailDoodadDist = CDetailDoodad::distance;
float CWorld::detailDoodadDistS = 10000.0f;
uint32_t& CWorld::detailDoodadAlphaRef = CDetailDoodad::alphaRef;
int32_t CWorld::detailDoodadTest = 0;
int32_t CWorld::bShowSimpleDoodads = 0;
int32_t CWorld::bLoadSimpleDoodads = 0;
int32_t CWorld::enableLayerCnt = 4;
uint32_t& CWorld::shadowMipLevel = MapWorldParams().shadowMipLevel;
uint32_t& CWorld::alphaMipLevel = MapWorldParams().alphaMipLevel;
CImVector CWorld::shadowModColor[64];
C44Matrix CWorld::idMat;

namespace {

// The feature switches the world starts with: doodads, terrain, culling,
// shadows, map objects, horizon, detail doodads, liquids, underwater
// particles, low-detail terrain and the bits the render passes read.
constexpr uint32_t kStartEnables = 0x07100B73u;

bool s_initialized = false;

void Say(const char* text) { ConsoleWrite(text, DEFAULT_COLOR); }

// Flips one bit of the world's switches and says which way it went.
int Toggle(uint32_t bit, const char* disabled, const char* enabled) {
    if ((CWorld::enables & bit) != 0) {
        CWorld::enables &= ~bit;
        Say(disabled);
    } else {
        CWorld::enables |= bit;
        Say(enabled);
    }
    return 1;
}

int ShowDetailDoodads(const char*, const char*) {
    return Toggle(WORLD_ENABLE_DETAIL_DOODADS_ON, "Detail doodads disabled.", "Detail doodads enabled.");
}

int MaxLOD(const char*, const char* args) {
    int32_t v = 0;
    if (!WorldReadInt(args, &v)) {
        return 1;  // nothing to set: the old value stays
    }
    // Read as unsigned: a negative number is a large value and becomes 3.
    CWorld::lodMax = std::clamp(uint32_t(v), 2u, 3u);
    return 1;
}

int ShowCull(const char*, const char*) {
    return Toggle(WORLD_ENABLE_TERRAIN_CULL, "Terrain culling disabled.", "Terrain culling enabled.");
}

// Four numbers 0 to 1: alpha, red, green, blue of the terrain shadows.
// Fewer numbers, or one that is not a number, are refused like a value
// out of range; the colour then stays.
int SetShadow(const char*, const char* args) {
    float v[4] = {};
    uint32_t n = 0;
    const char* p = args != nullptr ? args : "";
    for (; n < 4; ++n) {
        char* end = nullptr;
        v[n] = std::strtof(p, &end);
        if (end == p) {
            break;
        }
        p = end;
    }
    bool ok = n == 4;
    for (uint32_t i = 0; i < n; ++i) {
        ok = ok && v[i] >= 0.0f && v[i] <= 1.0f;  // false for NaN too
    }
    if (!ok) {
        Say("Color values must be in range (0.0,1.0).");
        return 0;
    }
    uint32_t c = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        c = (c << 8) | uint32_t(255.0f * v[i]);
    }
    CWorld::shadowColor = CImVector(c);
    return 1;
}

int WaterMaxLOD(const char*, const char* args) {
    int32_t v = 0;
    if (WorldReadInt(args, &v)) {
        CMap::ccWaterMaxLOD = std::clamp(v, 0, 4);
    }
    return 1;
}

int WaterWaves(const char*, const char* args) {
    WorldReadInt(args, &CMap::ccWaterWaves);
    return 1;
}

int WaterSpecular(const char*, const char* args) {
    WorldReadInt(args, &CMap::ccWaterSpecular);
    return 1;
}

int WaterRipples(const char*, const char* args) {
    WorldReadInt(args, &CMap::ccWaterRipples);
    return 1;
}

int WaterParticulates(const char*, const char*) {
    return Toggle(WORLD_ENABLE_WATER_PARTICULATES, "Particulates disabled", "Particulates enabled");
}

int ShowShadow(const char*, const char*) {
    return Toggle(WORLD_ENABLE_MAP_SHADOWS, "Terrain shadow disabled.", "Terrain shadow enabled.");
}

int ShowLowDetail(const char*, const char*) {
    return Toggle(0x04000000u, "Terrain low detail disabled.", "Terrain low detail enabled.");
}

int ShowSimpleDoodads(const char*, const char*) {
    if (CWorld::bShowSimpleDoodads != 0) {
        CWorld::bShowSimpleDoodads = 0;
        Say("Simple doodads disabled.");
    } else {
        CWorld::bShowSimpleDoodads = 1;
        Say("Simple doodads enabled.");
    }
    return 1;
}

int DetailDoodadAlpha(const char*, const char* args) {
    int32_t v = 0;
    if (!WorldReadInt(args, &v)) {
        return 1;
    }
    if (uint32_t(v) > 255u) {
        Say("Alpha ref range 0 - 255.");
        return 1;
    }
    CWorld::detailDoodadAlphaRef = uint32_t(v);
    return 1;
}

// A log file's name as typed: letters, digits, '_' and '-', at most 64,
// so that the name can only ever make a file in the log folder.
bool IsLogName(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > 64) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(c) || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

// Opens "Logs\<name>_<time stamp>.log" for a report; null after a refusal
// (said on the console).
HQLOG__* OpenReport(const char* args) {
    while (args != nullptr && (*args == ' ' || *args == '\t')) {
        ++args;
    }
    if (args == nullptr || args[0] == '\0') {
        Say("Must specify log file name.");
        return nullptr;
    }
    char name[65] = {};
    size_t n = std::strcspn(args, " \t\r\n");
    if (n < sizeof name) {
        std::memcpy(name, args, n);
    }
    if (n >= sizeof name || !IsLogName(name) || args[n + std::strspn(args + n, " \t\r\n")] != '\0') {
        Say("Log file name may hold only letters, digits, '_' and '-' (at most 64).");
        return nullptr;
    }
    char stamp[256] = {};
    OsGetTimeStamp(stamp, sizeof stamp);
    OsCreateDirectory("Logs", 0);
    char path[256];
    QStrPrintf(path, sizeof path, "Logs\\%s_%s.log", name, stamp);
    HQLOG__* log = nullptr;
    if (!QLogCreate(path, QLOG_CREATE_NOW, &log)) {
        ConsoleWriteA("Cannot create the log %s.", DEFAULT_COLOR, path);
        return nullptr;
    }
    return log;
}

int EnumTextures(const char*, const char* args) {
    HQLOG__* log = OpenReport(args);
    if (log == nullptr) {
        return 0;
    }
    TextureLogTextures(log);
    QLogWrite(log, "Terrain Texture in Mbytes:\t\t%.2f", double(CMap::GetTextureUseage()) / 1048576.0);
    QLogClose(log);
    return 1;
}

int EnumTextureGxCache(const char*, const char* args) {
    HQLOG__* log = OpenReport(args);
    if (log == nullptr) {
        return 0;
    }
    TextureLogGxCache(log);
    QLogClose(log);
    return 1;
}

struct WORLDCOMMAND {
    const char* name;
    CONSOLECOMMANDHANDLER handler;
    CATEGORY category;
};

const WORLDCOMMAND kCommands[] = {
    {"showDetailDoodads", ShowDetailDoodads, CATEGORY_GRAPHICS},
    {"maxLOD", MaxLOD, CATEGORY_GRAPHICS},
    {"showCull", ShowCull, CATEGORY_GRAPHICS},
    {"setShadow", SetShadow, CATEGORY_GRAPHICS},
    {"waterMaxLOD", WaterMaxLOD, CATEGORY_GRAPHICS},
    {"waterWaves", WaterWaves, CATEGORY_GRAPHICS},
    {"waterSpecular", WaterSpecular, CATEGORY_GRAPHICS},
    {"waterRipples", WaterRipples, CATEGORY_GRAPHICS},
    {"waterParticulates", WaterParticulates, CATEGORY_GRAPHICS},
    {"showShadow", ShowShadow, CATEGORY_GRAPHICS},
    {"showLowDetail", ShowLowDetail, CATEGORY_GRAPHICS},
    {"showSimpleDoodads", ShowSimpleDoodads, CATEGORY_GRAPHICS},
    {"detailDoodadAlpha", DetailDoodadAlpha, CATEGORY_GRAPHICS},
    {"enumTextures", EnumTextures, CATEGORY_DEBUG},
    {"enumTextureGxCache", EnumTextureGxCache, CATEGORY_DEBUG},
};

}  // namespace

/// One decimal integer after blanks; a value beyond 32 bits saturates.
bool WorldReadInt(const char* text, int32_t* out) {
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) {
        return false;
    }
    *out = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return true;
}

/// Answers the pixel request (command 1) with the user argument's texels.
void UpdateShadowGxTex(EGxTexCommand cmd, uint32_t width, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& stride,
                       const void*& pixels) {
    if (cmd == GxTex_GetLevel) {
        stride = width * 4;
        pixels = arg;
    }
}

/// Registers the commands in their table's order.
void WorldRegisterConsoleCommands() {
    for (const WORLDCOMMAND& c : kCommands) {
        ConsoleCommandRegister(c.name, c.handler, c.category, nullptr);
    }
}

/// Once at client start, after the world's console variables (registered
/// with the client's subsystems, CWorldParam::Initialize) and the graphics
/// device: the world's settings and state, the shadow texture,
/// the scene, the map, the underwater particles, the ground projections
/// and the console commands.
void CWorld::Initialize() {
    if (s_initialized) {
        return;
    }
    gameTimeSec = 0.0f;
    for (uint32_t i = 0; i < 8; ++i) {
        MapWorldParams().texVect[i] = C4Vector(0.0f, 0.0f, 0.0f, 1.0f);
    }
    enables |= kStartEnables;
    frameCnt = 0;
    chunkCnt = 0;
    prepareAll = 0;
    enableLayerCnt = 4;
    bShowSimpleDoodads = 0;
    bLoadSimpleDoodads = 0;
    shadowColor = CImVector(0xFFFFFFFFu);
    idMat = C44Matrix();
    for (CImVector& c : shadowModColor) {
        c = CImVector(0xFFFFFFFFu);
    }
    for (float& t : frameTimes) {
        t = 0.0f;
    }
    frameTimePos = 0;
    if (g_theGxDevicePtr != nullptr) {
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, 8, 8, 0, GxTex_Argb4444, GxTex_Argb8888, flags, shadowModColor, UpdateShadowGxTex,
                    shadowModGxTex);
        if (shadowModGxTex != nullptr) {
            GxTexUpdate(shadowModGxTex, 0, 0, 8, 8, 1);
        }
        MapWorldParams().shadowModGxTex = shadowModGxTex;
    }
    detailDoodadAlphaRef = 128;
    detailDoodadDistS = detailDoodadDist * detailDoodadDist;
    detailDoodadTest = 0;
    CDetailDoodad::density = std::min(detailDoodadDensity, 128u);
    // The settings give both far clips before this runs; a zero one would
    // divide the scene's distances by zero.
    if (farClip == 0.0f || horizonFarClip == 0.0f) {
        QOutputDebugString("CWorld::Initialize: a far clip of 0 (farClip %f, horizonFarClip %f)\n", double(farClip),
                           double(horizonFarClip));
    }
    CWorldScene::Initialize();
    CMap::Initialize();
    shadowMipLevel = CWorldParam::shadowLevel;
    // The alpha map's mip level is its setting's ("alphaLevel", 1 by default).
    alphaMipLevel = CWorldParam::alphaLevel;
    if (CVar* farclip = CVar::Lookup("farclip")) {
        farFog = farclip->GetFloat();
    }
    lodMax = 3;
    lodMin = 2;
    chunkRect = CiRect();
    gbChunkRect = CiRect();
    gbChunkRectOld = CiRect();
    MapWorldParams().groupBounds = CAaBox();
    MapWorldParams().objectBounds = CAaBox();
    // The buffer pools follow the far clip; size them for the current one.
    float fc = farClip;
    farClip = 0.0f;
    SetFarClip(fc);
    // The day and night (sky textures, stars, domes, the sky's controls) is
    // built by each map load, not here: the screens before the world never
    // draw a sky, and reading its textures at start would hold the glue's
    // first wait for its reads.
    particulate = new Particulate(1.0f / 36.0f, 30.0f, "Textures\\WaterPoop02.ztx");
    ModelSetProject2dCallback(ModelGeoProjectCallback);
    AnimSetBoneProjectCallback(AnimBoneProjectCallback, 20.0f);
    ModelSetParticleProjectCallback(ParticleProjectCallback, 20.0f);
    WorldRegisterConsoleCommands();
    s_initialized = true;
}

/// Once at client shutdown: the map, the scene, the shadow texture, the
/// day and night's resources, the underwater particles and the world texts'
/// strings (their fonts live with the world frame).
void CWorld::Destroy() {
    if (!s_initialized) {
        return;
    }
    CWorldParam::Destroy();
    CMap::Destroy();
    CWorldScene::Destroy();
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
    BspDigestCacheDestroy();
    delete particulate;
    particulate = nullptr;
    WorldTextClearStrings();
    // The map's end took the buffer pools the estimates describe: the next
    // start-up sizes them afresh.
    pnEstimateVertex = 0;
    pnEstimateIndex = 0;
    s_initialized = false;
}
