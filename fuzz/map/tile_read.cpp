// Fuzzes the tile-file reader: the input is written as the tile file of a
// one-tile map and read synchronously, then every chunk the tile publishes
// is built (heights, normals, layers, alpha and shadow maps, liquids,
// references) and the tile is purged again.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/map/FuzzMap.h"

namespace {

bool Setup() {
    if (!fuzzmap::Start("World/Maps/Fuzz")) {
        return false;
    }
    std::snprintf(CMap::mapPath, sizeof CMap::mapPath, "World\\Maps\\Fuzz");
    std::snprintf(CMap::mapName, sizeof CMap::mapName, "Fuzz");
    CMap::bActive = 1;
    CMap::bPreload = 1;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = Setup();
    if (!s_ready || size > (1u << 22)) {
        return 0;
    }
    std::string path = fuzzmap::Folder() + "World/Maps/Fuzz/Fuzz_0_0.adt";
    if (!fuzzmap::Write(path, data, size)) {
        return 0;
    }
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
