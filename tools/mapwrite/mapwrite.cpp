// mapwrite [--fuzz-seed] DESCRIPTION OUTDIR: writes the map a description gives (its
// whole-map, low-resolution and tile files below OUTDIR/World/Maps/NAME),
// its layer textures at their names below OUTDIR and the animated liquid
// textures, all through the ZTX writer. With --fuzz-seed it writes only a
// small tile (seed.adt) for the tile reader's fuzz corpus; with
// --fuzz-seed-maps only the whole-map and low-resolution files, joined into
// one input (NAME.bin) of the whole-map fuzz target. The full run also
// writes the minimap's pictures (tiles and the building's rooms) with their
// translation file and the world map's zone grid and pictures of the map's
// continent.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/mapwrite/MapWriter.h"
#include "tools/mapwrite/MinimapWriter.h"
#include "tools/mapwrite/WmoWriter.h"
#include "tools/ToolHelp.h"

namespace {

// The world coordinate of a tile edge (the first tile's at the map's edge).
float Far(int32_t tile) { return 17066.666f - 533.33333f * float(tile); }

// The interior pictures of a building: for each group that is not outdoors,
// one picture per cell the way the map lays its minimap cells out (cells of
// half the power of two above twice the group's extent, 16 to 128, one per
// 128 units), its floor the group's rectangle, a warm colour for the first
// such group and a cool one for the rest.
std::vector<MinimapInteriorPicture> InteriorPictures(const WmoDesc& building, const char* fileName) {
    std::string name = fileName;
    if (name.rfind("World\\", 0) == 0) {
        name = name.substr(6);
    }
    name = name.substr(0, name.rfind('.'));
    std::vector<MinimapInteriorPicture> out;
    for (size_t g = 0; g < building.groups.size(); ++g) {
        const WmoGroupDesc& group = building.groups[g];
        if ((group.flags & 0x8) || group.tris.empty()) {
            continue;
        }
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (const WmoTri& t : group.tris) {
            for (const WmoVec& p : t.p) {
                lo[0] = std::fmin(lo[0], p.x), lo[1] = std::fmin(lo[1], p.y);
                hi[0] = std::fmax(hi[0], p.x), hi[1] = std::fmax(hi[1], p.y);
            }
        }
        auto side = [](float extent) {
            float c = extent > 0.0f ? std::exp2(std::ceil(std::log2(2.0f * extent))) : 32.0f;
            return std::fmin(256.0f, std::fmax(32.0f, c)) / 2.0f;
        };
        const float sx = side(hi[0] - lo[0]), sy = side(hi[1] - lo[1]);
        const uint32_t colour = out.empty() ? 0xFFC89058u : 0xFF5890C8u;
        const int nx = std::max(1, int(std::ceil((hi[0] - lo[0]) / 128.0f)));
        const int ny = std::max(1, int(std::ceil((hi[1] - lo[1]) / 128.0f)));
        for (int i = 0; i < ny; ++i) {
            for (int j = 0; j < nx; ++j) {
                MinimapInteriorPicture p;
                char plain[300];
                std::snprintf(plain, sizeof plain, "%s_%03d_%02d_%02d.ztx", name.c_str(), int(g), j, i);
                p.plain = plain;
                p.cellX0 = lo[0] + float(j) * sx;
                p.cellY0 = lo[1] + float(i) * sy;
                p.cellSize = std::fmax(sx, sy);
                p.floorX0 = lo[0], p.floorY0 = lo[1], p.floorX1 = hi[0], p.floorY1 = hi[1];
                p.colour = colour;
                out.push_back(p);
            }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "mapwrite [--fuzz-seed] DESCRIPTION OUTDIR",
                        "Writes the map files a map description names.")) {
        return 0;
    }
    bool seed = argc == 4 && std::string(argv[1]) == "--fuzz-seed";
    bool seedMaps = argc == 4 && std::string(argv[1]) == "--fuzz-seed-maps";
    if (seed || seedMaps) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapwrite [--fuzz-seed | --fuzz-seed-maps] DESCRIPTION OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    MapDesc desc;
    std::string error;
    if (!in || !MapDescParse(text.str(), desc, error)) {
        std::fprintf(stderr, "mapwrite: %s: %s\n", argv[1], in ? error.c_str() : "cannot read");
        return 1;
    }
    std::string out = argv[2];
    if (seed) {
        // Small tile files of the description's first tile for the fuzz corpus.
        std::filesystem::create_directories(out);
        std::vector<uint8_t> tile = MapWriteAdtSeed(desc, desc.tileX0, desc.tileY0);
        std::ofstream f(out + "/seed.adt", std::ios::binary);
        f.write(reinterpret_cast<const char*>(tile.data()), std::streamsize(tile.size()));
        return f ? 0 : 1;
    }
    if (seedMaps) {
        // The whole-map and low-resolution files in one input: the first's
        // length (32 bits), the first, then the second.
        std::filesystem::create_directories(out);
        std::vector<uint8_t> wdt = MapWriteWdt(desc), wdl = MapWriteWdl(desc);
        std::vector<uint8_t> both(4);
        for (int i = 0; i < 4; ++i) {
            both[i] = uint8_t(wdt.size() >> (8 * i));
        }
        both.insert(both.end(), wdt.begin(), wdt.end());
        both.insert(both.end(), wdl.begin(), wdl.end());
        std::ofstream f(out + "/" + desc.name + ".bin", std::ios::binary);
        f.write(reinterpret_cast<const char*>(both.data()), std::streamsize(both.size()));
        return f ? 0 : 1;
    }
    if (!MapWriteAll(desc, out)) {
        std::fprintf(stderr, "mapwrite: cannot write below %s\n", argv[2]);
        return 1;
    }
    bool ok = MapWriteTextures(desc, out);
    if (!ok) {
        std::fprintf(stderr, "mapwrite: cannot write the textures below %s\n", argv[2]);
        return 1;
    }
    // The fixture building's root and group files beside the map.
    const WmoDesc building = WmoFixtureBuilding();
    if (!WmoWriteFiles(building, out + "/", kWmoFixtureName)) {
        std::fprintf(stderr, "mapwrite: cannot write the building below %s\n", argv[2]);
        return 1;
    }
    if (!MinimapWriteAll(desc, InteriorPictures(building, kWmoFixtureName), out) ||
        !WorldMapWriteAll(desc, desc.name == "Fixture" ? "Heronmere" : desc.name, desc.areaId, Far(desc.tileX0),
                          Far(desc.tileX1 + 1), Far(desc.tileY0), Far(desc.tileY1 + 1), out)) {
        std::fprintf(stderr, "mapwrite: cannot write the minimap and world map below %s\n", argv[2]);
        return 1;
    }
    return 0;
}
