// mapwrite [--fuzz-seed] DESCRIPTION OUTDIR: writes the map a description gives (its
// whole-map, low-resolution and tile files below OUTDIR/World/Maps/NAME),
// its layer textures at their names below OUTDIR and the animated liquid
// textures, all through the ZTX writer. With --fuzz-seed it writes only a
// small tile (seed.adt) for the tile reader's fuzz corpus; with
// --fuzz-seed-maps only the whole-map and low-resolution files, joined into
// one input (NAME.bin) of the whole-map fuzz target.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/mapwrite/MapWriter.h"
#include "tools/mapwrite/WmoWriter.h"
#include "tools/ToolHelp.h"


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
    if (!WmoWriteFiles(WmoFixtureBuilding(), out + "/", kWmoFixtureName)) {
        std::fprintf(stderr, "mapwrite: cannot write the building below %s\n", argv[2]);
        return 1;
    }
    return 0;
}
