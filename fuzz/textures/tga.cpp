// Fuzzes the TGA reader: the input is a TGA file, read through the file
// layer with every option and both orientations; the 32-bit image it hands
// out must hold width x height pixels.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "textures/Textures.h"
#include "fuzz/FuzzFolder.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string path = FuzzFolder();
        QFile::SetBasePath(path.c_str());
        // The folder hash and the font module live for the run; they go
        // before the leak check at exit.
        std::atexit([] { QFile::Destroy(); });
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::string path = Folder() + "in.tga";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (uint32_t options : {0u, uint32_t(TGA_OPTION_ADD_ALPHA), uint32_t(TGA_OPTION_RESOLVE_MAP),
                             uint32_t(TGA_OPTION_ADD_ALPHA | TGA_OPTION_RESOLVE_MAP)}) {
        CTgaFile tga;
        if (!tga.Open("in.tga") || !tga.LoadImageData(options)) {
            continue;
        }
        tga.SetTopDown(options & 1);
        tga.SetTopDown(!(options & 1));
        if (const uint8_t* pixels = tga.ImageTGA32Pixel()) {
            volatile uint8_t last = pixels[size_t(tga.Width()) * tga.Height() * 4 - 1];
            (void)last;
        }
        tga.RemoveAlphaChannels();
    }
    unlink(path.c_str());
    return 0;
}
