#ifndef FUZZ_MAP_FUZZMAP_H
#define FUZZ_MAP_FUZZMAP_H

// What the map fuzz targets share: a data folder of this process's own
// under the temporary directory, the map started without a graphics device
// (doodads get no model: the model library needs a device to make one, and
// the map's own files are what is fuzzed), input files written into the
// folder, and the area of interest of the first tile.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/Archive.h"
#include "fuzz/FuzzFolder.h"
#include "map/MapDefs.h"
#include "textures/Textures.h"

namespace fuzzmap {

// The process's own folder (set by Start): two runs at once never share files.
inline std::string& Folder() {
    static std::string s_dir;
    return s_dir;
}

// Starts the file layer on the process's own folder (with `sub` made below
// it), the loader, textures and the map; everything is released at exit,
// the folder removed, so only real leaks are reported.
inline bool Start(const char* sub) {
    Folder() = FuzzFolder();
    const std::string& dir = Folder();
    std::error_code ec;
    std::filesystem::create_directories(dir + sub, ec);
    if (ec) {
        return false;
    }
    QFile::SetBasePath(dir.c_str());
    AsyncFileReadInitialize();
    TextureInitialize();
    static MAPMODELFUNCS s_noModels = MapModelFuncs();
    s_noModels.ModelCreate = [](const char*, const CModelCreate*, CStatus*) -> HMODEL__* { return nullptr; };
    MapSetModelFuncs(&s_noModels);
    CMap::Initialize();
    std::atexit([] {
        CMap::Destroy();
        AsyncFileReadDestroy();
        TextureDestroy();
        QFile::Destroy();
        QRegDestroy();  // the debug output's switch is read from the registry
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    return true;
}

inline bool Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// The area of interest: `inner` chunks of the first tile's corner loaded at
// once, the whole tile in the guard band.
inline void AreaOfFirstTile(int32_t inner) {
    MAPWORLDPARAMS& params = MapWorldParams();
    params.chunkRect = NVeltrax::CiRect(0, 0, inner - 1, inner - 1);
    params.gbChunkRect = NVeltrax::CiRect(0, 0, 15, 15);
    params.prepareAll = 0;
}

}  // namespace fuzzmap

#endif
