// Fuzzes the world's and the sky's console commands: the input is one
// command line (a command of theirs picked by the first byte, the rest its
// argument text), as a settings script could give it. Every setting the
// commands write stays within its range; a report's log only ever lands in
// the log folder, which is emptied after each input.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Quarn.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"
#include "world/DNClouds.h"
#include "world/World.h"

namespace {

const char* const kCommands[] = {
    "showDetailDoodads", "maxLOD",       "showCull",           "setShadow",      "waterMaxLOD",     "waterWaves",
    "waterSpecular",     "waterRipples", "waterParticulates",  "showShadow",     "showLowDetail",   "showSimpleDoodads",
    "detailDoodadAlpha", "enumTextures", "enumTextureGxCache", "SkyCloudLayers", "SkyCloudDensity", "SkySunGlare",
    "SkyShow",           "SkyCloudLOD",
};

bool Start() {
    OsSetExePath(FuzzFolder().c_str());
    QLogInitialize();  // the reports' logs are closed and freed, as in the client
    ConsoleCommandInitialize();
    WorldRegisterConsoleCommands();
    DayNightInitialize(nullptr);
    // What the start made goes before the leak check at exit.
    std::atexit([] {
        DayNightDestroy();
        CVar::Destroy();
        ConsoleCommandDestroy();
        QLogDestroy();
        QRegDestroy();
        std::error_code ec;
        std::filesystem::remove_all(FuzzFolder(), ec);
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_started = Start();
    (void)s_started;
    if (size == 0 || size > 4096) {
        return 0;
    }
    std::string line = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    line += ' ';
    for (size_t i = 1; i < size; ++i) {
        char c = char(data[i]);
        line += c == '\0' ? ' ' : c;
    }
    ConsoleCommandExecute(line.c_str(), 0);
    const DNClouds& clouds = DayNightClouds();
    bool inRange = CWorld::lodMax >= 2 && CWorld::lodMax <= 3 && CMap::ccWaterMaxLOD >= 0 && CMap::ccWaterMaxLOD <= 4 &&
                   CWorld::detailDoodadAlphaRef <= 255 && clouds.m_layers <= 1 && clouds.m_densityOverride >= 0.0f &&
                   clouds.m_densityOverride <= 1.0f && (clouds.m_texSize == 128 || clouds.m_texSize == 256);
    if (!inRange) {
        std::abort();
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), ec)) {
        if (entry.path().filename() != "Logs") {
            std::abort();  // a report written beside the log folder
        }
    }
    std::filesystem::remove_all(FuzzFolder() + "Logs", ec);
    return 0;
}
