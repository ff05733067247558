// Fuzzes the tile-file reader: the input is written as the tile file of a
// one-tile map and read synchronously, then every chunk the tile publishes
// is built (heights, normals, layers, alpha and shadow maps, liquids,
// references) and the tile is purged again.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "map/MapDefs.h"
#include "textures/Textures.h"
#include "fuzz/FuzzFolder.h"

namespace {

std::string Folder() {
    static std::string dir = FuzzFolder();
    return dir;
}

bool Setup() {
    std::string dir = Folder();
    std::string maps = dir + "World/Maps/Fuzz";
    std::string cmd = "mkdir -p '" + maps + "'";
    if (std::system(cmd.c_str()) != 0) {
        return false;
    }
    QFile::SetBasePath(dir.c_str());
    AsyncFileReadInitialize();
    TextureInitialize();
    // Doodads get no model: the model library needs a graphics device to
    // make one, and the tile's own records are what is fuzzed here.
    static MAPMODELFUNCS s_noModels = MapModelFuncs();
    s_noModels.ModelCreate = [](const char*, const CModelCreate*, CStatus*) -> HMODEL__* {
        return nullptr;
    };
    MapSetModelFuncs(&s_noModels);
    CMap::Initialize();
    std::snprintf(CMap::mapPath, sizeof CMap::mapPath, "World\\Maps\\Fuzz");
    std::snprintf(CMap::mapName, sizeof CMap::mapName, "Fuzz");
    CMap::bActive = 1;
    CMap::bPreload = 1;
    // Process-lifetime state (recycled layers and tile images, the file
    // table) is released at exit, so only real leaks are reported.
    std::atexit([] {
        CMap::Destroy();
        AsyncFileReadDestroy();
        TextureDestroy();
        QFile::Destroy();
        QRegDestroy();  // the debug output's switch is read from the registry
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = Setup();
    if (!s_ready || size > (1u << 22)) {
        return 0;
    }
    std::string path = Folder() + "World/Maps/Fuzz/Fuzz_0_0.adt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    QFile::RebuildHash();
    CMap::areaInfo[0].flags = SMAreaInfo::FLAG_EXISTS;
    CMap::PrepareArea(0, 0);
    for (int32_t k = 0; k < 256; ++k) {
        CMapArea* area = CMap::areaTable[0];
        if (area == nullptr) {
            break;
        }
        CMap::PrepareChunk(area, k & 15, k >> 4);
    }
    CMap::Purge();
    return 0;
}
