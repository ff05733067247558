// mapwrite DESCRIPTION OUTDIR: writes the map a description gives (its
// whole-map, low-resolution and tile files below OUTDIR/World/Maps/NAME),
// its layer textures at their names below OUTDIR and the animated liquid
// textures, all through the ZTX writer.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/mapwrite/MapWriter.h"
#include "tools/ztx/ZtxWriter.h"

namespace {

// A game path ("A\B.ztx") as a file below the output folder.
std::string DiskPath(const std::string& out, const std::string& game) {
    std::string p = game;
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out + "/" + p;
}

// An 8 x 8 texture of one colour with a faint checker, so layers differ.
bool WriteTexture(const std::string& path, uint32_t color, uint32_t accent) {
    ZtxImage image;
    image.width = 8;
    image.height = 8;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            image.argb.push_back(((x / 4 + y / 4) & 1) != 0 ? accent : color);
        }
    }
    ZtxWriteOptions options;
    options.compression = 2;
    options.alphaDepth = 8;
    options.pixelFormat = 2;
    options.mips = true;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return WriteFileBytes(path, ZtxWrite(image, options));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapwrite DESCRIPTION OUTDIR\n");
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
    if (!MapWriteAll(desc, out)) {
        std::fprintf(stderr, "mapwrite: cannot write below %s\n", argv[2]);
        return 1;
    }
    static const uint32_t kLayerColors[4][2] = {{0xFF3C8C2Cu, 0xFF347A26u},
                                                {0xFF808080u, 0xFF707070u},
                                                {0xFFD8C890u, 0xFFC8B880u},
                                                {0xFF6E4E30u, 0xFF604428u}};
    bool ok = true;
    for (size_t i = 0; i < desc.textures.size(); ++i) {
        ok = ok && WriteTexture(DiskPath(out, desc.textures[i]), kLayerColors[i % 4][0],
                                kLayerColors[i % 4][1]);
    }
    struct Liquid {
        const char* base;
        uint32_t color, accent;
    } liquids[] = {{"XTextures\\river\\lake_a.%d.ztx", 0xC0305070u, 0xC0406080u},
                   {"XTextures\\ocean\\ocean_h.%d.ztx", 0xC0203860u, 0xC0284070u},
                   {"XTextures\\lava\\lava.%d.ztx", 0xFFC04010u, 0xFFE06020u}};
    for (const Liquid& l : liquids) {
        for (int n = 1; n <= 30; ++n) {
            char name[128];
            std::snprintf(name, sizeof name, l.base, n);
            ok = ok && WriteTexture(DiskPath(out, name), l.color, l.accent);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "mapwrite: cannot write the textures below %s\n", argv[2]);
        return 1;
    }
    return 0;
}
