// Fuzzes a whole map opened by name from a damaged archive: the input is an
// archive holding a small map (whole-map, low-resolution and tile files,
// the building it places and their textures); the map is loaded by name
// through the file layer, every chunk of its tile made, and unloaded.

#include "FuzzMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = fuzzmap::Start("Data");
    if (!s_ready || size > (1u << 22)) {
        return 0;
    }
    const std::string path = fuzzmap::Folder() + "Data/map.KAF";
    if (!fuzzmap::Write(path, data, size)) {
        return 0;
    }
    QArchive* archive = nullptr;
    if (!QFile::OpenArchive(path.c_str(), 0, 0, &archive) || archive == nullptr) {
        return 0;
    }
    QFile::RebuildHash();
    fuzzmap::AreaOfFirstTile(16);
    CMap::Load("Small", 1);
    CMap::Unload();
    QFile::CloseArchive(archive);
    return 0;
}
