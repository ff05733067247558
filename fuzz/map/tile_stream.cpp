// Fuzzes tile streaming on the loader thread: the input is the tile file of
// a one-tile map that is not preloading, so the map's update queues its
// read; the loader thread reads it while the main thread polls. The first
// byte picks the road: the guard band left while the read is pending (the
// tile purged under the loader), the corner chunks made at once (the update
// waits for the read), or the whole tile made in later frames.

#include "FuzzMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = fuzzmap::Start("World/Maps/Fuzz");
    if (!s_ready || size < 1 || size > (1u << 22)) {
        return 0;
    }
    if (!fuzzmap::Write(fuzzmap::Folder() + "World/Maps/Fuzz/Fuzz_0_0.adt", data + 1, size - 1)) {
        return 0;
    }
    QFile::RebuildHash();
    std::snprintf(CMap::mapPath, sizeof CMap::mapPath, "World\\Maps\\Fuzz");
    std::snprintf(CMap::mapName, sizeof CMap::mapName, "Fuzz");
    CMap::bActive = 1;
    CMap::bPreload = 0;
    CMap::areaInfo[0].flags = SMAreaInfo::FLAG_EXISTS;
    const uint8_t road = data[0] % 3;
    // Nothing inside the chunk rectangle at first: the read is queued only.
    MapWorldParams().chunkRect = NVeltrax::CiRect(100, 100, 100, 100);
    MapWorldParams().gbChunkRect = NVeltrax::CiRect(0, 0, 15, 15);
    MapWorldParams().prepareAll = 0;
    CMap::Update(0);
    if (road == 0) {
        // The guard band moves away before the read ends.
        MapWorldParams().gbChunkRect = NVeltrax::CiRect(200, 200, 215, 215);
        CMap::Update(0);
    } else if (road == 1) {
        fuzzmap::AreaOfFirstTile(4);
        CMap::Update(0);
    }
    for (int frame = 0; frame < 4; ++frame) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        CMap::Update(0);
    }
    AsyncFileReadWaitAll();
    AsyncFileReadPollHandler(nullptr, nullptr);
    CMap::Purge();
    CMap::areaInfo[0] = SMAreaInfo();
    CMap::bActive = 0;
    return 0;
}
