// Fuzzes the portrait files: the input is written into the target's install
// folder as a round picture's ZTX and as the alpha masks' TGA and ZTX, and
// read as the portraits read them (the picture at 64 x 64, the masks at both
// sizes).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "../FuzzFolder.h"
#include "archive/Archive.h"
#include "gameui/models/Models.h"

namespace {

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(FuzzFolder() + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    static const char* const kFiles[] = {"Face.ztx", "Mask.tga", "Mask.ztx"};
    static bool once = [] {
        // The files exist before the file layer maps the folder; each input
        // writes over them.
        for (const char* name : kFiles) {
            WriteFile(name, nullptr, 0);
        }
        QFile::SetBasePath(FuzzFolder().c_str());
        QFile::RebuildHash();
        std::atexit([] {
            QFile::Destroy();
            QRegDestroy();
        });
        return true;
    }();
    (void)once;
    for (const char* name : kFiles) {
        WriteFile(name, data, size);
    }
    std::vector<uint32_t> pixels(64 * 64);
    (void)PortraitReadPicture("Face.tga", pixels.data(), uint32_t(pixels.size()));
    std::vector<uint8_t> mask(128 * 128);
    for (uint32_t side : {64u, 128u}) {
        (void)PortraitReadMask("Mask.tga", "Mask.ztx", side, mask.data());
        (void)PortraitReadMask("Missing.tga", "Mask.ztx", side, mask.data());
    }
    return 0;
}
