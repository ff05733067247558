// Fuzzes the whole-map and low-resolution files: the input is a 32-bit
// length, that many bytes of whole-map file and the rest as the
// low-resolution file of a map that is loaded by name (its tiles, the
// global building of a one-building map), its horizon records walked, and
// unloaded again.

#include <algorithm>
#include <cstring>

#include "FuzzMap.h"
#include "base/Bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = fuzzmap::Start("World/Maps/Fuzz");
    if (!s_ready || size < 4 || size > (1u << 22)) {
        return 0;
    }
    size_t wdtSize = std::min<size_t>(QLoadU32(data), size - 4);
    const std::string maps = fuzzmap::Folder() + "World/Maps/Fuzz/";
    if (!fuzzmap::Write(maps + "Fuzz.wdt", data + 4, wdtSize) ||
        !fuzzmap::Write(maps + "Fuzz.wdl", data + 4 + wdtSize, size - 4 - wdtSize)) {
        return 0;
    }
    QFile::RebuildHash();
    fuzzmap::AreaOfFirstTile(2);
    CMap::Load("Fuzz", 1);
    float sum = 0.0f;
    for (uint32_t i = 0; i < 4096; ++i) {
        if (const CMapAreaLow* low = CMap::areaLowTable[i]) {
            sum += low->heights[0] + low->radius;
        }
    }
    (void)sum;
    (void)CMap::GetTextureUseage();
    CMap::Unload();
    return 0;
}
