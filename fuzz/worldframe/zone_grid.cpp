// Fuzzes the world map's zone file: the input is the file, read into a
// continent's grid. Whatever its size, the grid holds exactly 128 x 128
// cells, and any fraction in [0, 1] names a cell inside it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Quarn.h"
#include "worldframe/WorldFrame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOutputDebugString("%s", "");
    std::atexit(QRegDestroy);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<uint32_t> grid;
    WorldMapReadZoneGrid(data, uint32_t(size), grid);
    if (grid.size() != size_t(kWorldMapGrid) * kWorldMapGrid) {
        std::abort();
    }
    float u = 0.0f, v = 0.0f;
    if (size >= 8) {
        std::memcpy(&u, data, 4);
        std::memcpy(&v, data + 4, 4);
    }
    if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f && WorldMapGridIndex(u, v) >= grid.size()) {
        std::abort();
    }
    volatile uint32_t cell = grid[WorldMapGridIndex(1.0f, 1.0f)];
    (void)cell;
    return 0;
}
