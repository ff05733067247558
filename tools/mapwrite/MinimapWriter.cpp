// Writes the minimap's tile and interior pictures with their translation
// file, and the world map's zone grid and pictures, from a map description.

#include "tools/mapwrite/MinimapWriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/ztx/ZtxWriter.h"

namespace {

constexpr float kEdge = 17066.666f;
constexpr float kTile = 533.33333f;
constexpr float kChunk = kTile / 16.0f;
constexpr uint32_t kGrid = 128;
constexpr float kWorldSpan = 34133.332f;

uint32_t Rgb(float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::fmax(0.0f, std::fmin(255.0f, v * 255.0f))); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Water of the description at a world point: the level of the first water
// rectangle (in chunk columns from the map's first tile along world y, rows
// along world x) above the ground there.
bool UnderWater(const MapDesc& desc, float x, float y) {
    const float col = (kEdge - kTile * float(desc.tileX0) - y) / kChunk;
    const float row = (kEdge - kTile * float(desc.tileY0) - x) / kChunk;
    for (const MapWater& w : desc.waters) {
        if (col >= float(w.minCol) && col < float(w.maxCol + 1) && row >= float(w.minRow) &&
            row < float(w.maxRow + 1) && MapDescHeight(desc, x, y) < w.level) {
            return true;
        }
    }
    return false;
}

// The ground's colour at a world point: grass lit from the north-west,
// lighter with height, blue under water.
uint32_t GroundColour(const MapDesc& desc, float x, float y) {
    if (UnderWater(desc, x, y)) {
        return Rgb(0.15f, 0.3f, 0.65f);
    }
    float n[3];
    MapDescNormal(desc, x, y, n);
    const float light = std::fmax(0.0f, 0.55f * n[0] + 0.45f * n[1] + 0.7f * n[2]);
    const float lift = std::fmin(0.25f, std::fmax(0.0f, (MapDescHeight(desc, x, y) - desc.base) / 400.0f));
    return Rgb((0.25f + lift) * light, (0.5f + lift) * light, (0.2f + lift) * light);
}

ZtxWriteOptions Options() {
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = 8;
    options.pixelFormat = 8;
    options.mips = false;
    return options;
}

bool WritePicture(const std::string& path, uint32_t width, uint32_t height, std::vector<uint32_t> argb) {
    ZtxImage image;
    image.width = width;
    image.height = height;
    image.argb = std::move(argb);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return WriteFileBytes(path, ZtxWrite(image, Options()));
}

}  // namespace

std::string MinimapStoredName(const std::string& plain) {
    // FNV-1a of the name in lower case, as 16 hex digits.
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : plain) {
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        h = (h ^ uint8_t(lower)) * 0x100000001B3ull;
    }
    char out[40];
    std::snprintf(out, sizeof out, "%016llx.ztx", static_cast<unsigned long long>(h));
    return out;
}

std::vector<uint32_t> MinimapTilePixels(const MapDesc& desc, int32_t areaX, int32_t areaY, uint32_t size) {
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t r = 0; r < size; ++r) {
        for (uint32_t c = 0; c < size; ++c) {
            // Columns run towards smaller world y, rows towards smaller x.
            const float y = kEdge - kTile * (float(areaX) + (float(c) + 0.5f) / float(size));
            const float x = kEdge - kTile * (float(areaY) + (float(r) + 0.5f) / float(size));
            pixels[size_t(r) * size + c] = GroundColour(desc, x, y);
        }
    }
    // The buildings' places as dark squares of their radius.
    for (const MapMapObj& mo : desc.mapObjs) {
        for (uint32_t r = 0; r < size; ++r) {
            for (uint32_t c = 0; c < size; ++c) {
                const float y = kEdge - kTile * (float(areaX) + (float(c) + 0.5f) / float(size));
                const float x = kEdge - kTile * (float(areaY) + (float(r) + 0.5f) / float(size));
                if (std::fabs(x - mo.x) < mo.radius * 0.5f && std::fabs(y - mo.y) < mo.radius * 0.5f) {
                    pixels[size_t(r) * size + c] = Rgb(0.35f, 0.3f, 0.25f);
                }
            }
        }
    }
    return pixels;
}

bool MinimapWriteAll(const MapDesc& desc, const std::vector<MinimapInteriorPicture>& interiors,
                     const std::string& outDir) {
    const std::string folder = outDir + "/Textures/Minimap/";
    std::string names = "dir: " + desc.name + "\r\n";
    constexpr uint32_t kSize = 128;
    for (int32_t ax = desc.tileX0; ax <= desc.tileX1; ++ax) {
        for (int32_t ay = desc.tileY0; ay <= desc.tileY1; ++ay) {
            char plain[96];
            std::snprintf(plain, sizeof plain, "%s\\map%d_%d.ztx", desc.name.c_str(), ax, ay);
            const std::string stored = MinimapStoredName(plain);
            names += std::string(plain) + "\t" + stored + "\r\n";
            if (!WritePicture(folder + stored, kSize, kSize, MinimapTilePixels(desc, ax, ay, kSize))) {
                return false;
            }
        }
    }
    if (!interiors.empty()) {
        names += "dir: interiors\r\n";
    }
    for (const MinimapInteriorPicture& p : interiors) {
        constexpr uint32_t kCell = 64;
        std::vector<uint32_t> pixels(size_t(kCell) * kCell, 0u);
        for (uint32_t r = 0; r < kCell; ++r) {
            for (uint32_t c = 0; c < kCell; ++c) {
                // Texture u runs along the building's x, v from its largest y.
                const float x = p.cellX0 + p.cellSize * (float(c) + 0.5f) / float(kCell);
                const float y = p.cellY0 + p.cellSize * (1.0f - (float(r) + 0.5f) / float(kCell));
                if (x >= p.floorX0 && x <= p.floorX1 && y >= p.floorY0 && y <= p.floorY1) {
                    const bool wall = x - p.floorX0 < 0.5f || p.floorX1 - x < 0.5f || y - p.floorY0 < 0.5f ||
                                      p.floorY1 - y < 0.5f;
                    pixels[size_t(r) * kCell + c] = wall ? 0xFF202020u : p.colour;
                }
            }
        }
        const std::string stored = MinimapStoredName(p.plain);
        names += p.plain + "\t" + stored + "\r\n";
        if (!WritePicture(folder + stored, kCell, kCell, std::move(pixels))) {
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!WriteFileBytes(folder + "md5translate.txt", std::vector<uint8_t>(names.begin(), names.end()))) {
        return false;
    }
    // The round mask (opaque inside the circle, fading over its last texel
    // ring) and the two icon atlases, 4 x 4 cells of 32: a dot of its own
    // colour in each cell.
    constexpr uint32_t kMask = 128;
    std::vector<uint32_t> mask(size_t(kMask) * kMask);
    for (uint32_t r = 0; r < kMask; ++r) {
        for (uint32_t c = 0; c < kMask; ++c) {
            const float dx = (float(c) + 0.5f) / 64.0f - 1.0f, dy = (float(r) + 0.5f) / 64.0f - 1.0f;
            const float edge = (1.0f - std::sqrt(dx * dx + dy * dy)) * 64.0f;
            mask[size_t(r) * kMask + c] = uint32_t(std::fmax(0.0f, std::fmin(1.0f, edge)) * 255.0f) << 24 | 0xFFFFFFu;
        }
    }
    if (!WritePicture(outDir + "/Textures/MinimapMask.ztx", kMask, kMask, std::move(mask))) {
        return false;
    }
    for (const char* atlas : {"POIIcons", "ObjectIcons"}) {
        std::vector<uint32_t> cells(size_t(kMask) * kMask, 0u);
        const bool poi = atlas[0] == 'P';
        for (uint32_t r = 0; r < kMask; ++r) {
            for (uint32_t c = 0; c < kMask; ++c) {
                const uint32_t cell = (r / 32) * 4 + c / 32;
                const float dx = float(c % 32) - 15.5f, dy = float(r % 32) - 15.5f;
                if (dx * dx + dy * dy < (poi ? 100.0f : 64.0f)) {
                    const float hue = float(cell) / 16.0f;
                    cells[size_t(r) * kMask + c] =
                        poi ? Rgb(1.0f, 0.8f - 0.4f * hue, 0.2f + 0.6f * hue) : Rgb(1.0f - 0.5f * hue, 1.0f, 0.2f);
                }
            }
        }
        if (!WritePicture(outDir + "/Interface/Minimap/" + atlas + ".ztx", kMask, kMask, std::move(cells))) {
            return false;
        }
    }
    return true;
}

bool WorldMapWriteAll(const MapDesc& desc, const std::string& continent, uint32_t areaId, float left, float right,
                      float top, float bottom, const std::string& outDir) {
    // The zone grid: row r and column c cover 128 (0.5 - x / span) in [r,
    // r + 1) and 128 (0.5 - y / span) in [c, c + 1).
    std::vector<uint8_t> grid(size_t(kGrid) * kGrid * 4, 0);
    for (uint32_t r = 0; r < kGrid; ++r) {
        for (uint32_t c = 0; c < kGrid; ++c) {
            const float x = (0.5f - (float(r) + 0.5f) / float(kGrid)) * kWorldSpan;
            const float y = (0.5f - (float(c) + 0.5f) / float(kGrid)) * kWorldSpan;
            const int32_t ax = int32_t(std::floor((kEdge - y) / kTile)), ay = int32_t(std::floor((kEdge - x) / kTile));
            if (ax < desc.tileX0 || ax > desc.tileX1 || ay < desc.tileY0 || ay > desc.tileY1) {
                continue;
            }
            uint8_t* p = &grid[(size_t(r) * kGrid + c) * 4];
            for (int i = 0; i < 4; ++i) {
                p[i] = uint8_t(areaId >> (8 * i));
            }
        }
    }
    const std::string folder = outDir + "/Interface/WorldMap/";
    std::error_code ec;
    std::filesystem::create_directories(folder + continent, ec);
    if (!WriteFileBytes(folder + continent + ".zmp", grid)) {
        return false;
    }
    // Twelve pictures of 256 x 256, four across and three down, over the
    // continent's rectangle (world y from left to right, x from top down);
    // the picture is 1002 x 668 of them.
    constexpr uint32_t kPart = 256;
    for (uint32_t n = 0; n < 12; ++n) {
        std::vector<uint32_t> pixels(size_t(kPart) * kPart, 0xFF102030u);
        for (uint32_t r = 0; r < kPart; ++r) {
            for (uint32_t c = 0; c < kPart; ++c) {
                const float u = (float((n % 4) * kPart + c) + 0.5f) / 1002.0f;
                const float v = (float((n / 4) * kPart + r) + 0.5f) / 668.0f;
                if (u > 1.0f || v > 1.0f) {
                    continue;
                }
                const float y = left + (right - left) * u, x = top + (bottom - top) * v;
                const int32_t ax = int32_t(std::floor((kEdge - y) / kTile)),
                              ay = int32_t(std::floor((kEdge - x) / kTile));
                if (ax >= desc.tileX0 && ax <= desc.tileX1 && ay >= desc.tileY0 && ay <= desc.tileY1) {
                    pixels[size_t(r) * kPart + c] = GroundColour(desc, x, y);
                }
            }
        }
        char name[64];
        std::snprintf(name, sizeof name, "%s%u.ztx", continent.c_str(), n + 1);
        if (!WritePicture(folder + continent + "/" + name, kPart, kPart, std::move(pixels))) {
            return false;
        }
    }
    return true;
}
