// Fuzzes fonts through the glyph cache: the input is a font file, opened by
// the font module and made to render, cache, measure and evict glyphs (no
// device: the pages are filled in memory).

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
        std::atexit([] {
            GxuFontShutdown();
            QFile::Destroy();
        });
        GxuFontInitialize();
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) {
        return 0;
    }
    std::string path = Folder() + "in.ttf";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    const uint32_t flags = data[size - 1] & (EGxFontFlags_Outline | EGxFontFlags_Monochrome | EGxFontFlags_Filtered |
                                             EGxFontFlags_ThickOutline);
    CGxFont* font = nullptr;
    if (GxuFontCreateFont("in.ttf", 0.03f, font, flags) && font != nullptr) {
        for (uint32_t code = 32; code < 160; ++code) {
            font->NewCodeDesc(code);
        }
        for (uint32_t code : {0x20ACu, 0x4E2Du, 0xFFFDu, 0x10FFFFu}) {
            font->NewCodeDesc(code);
        }
        float extent = 0.0f;
        const char text[] = "Vaelmoor |cFFFF0000red|r text\nsecond line";
        GxuFontGetTextExtent(font, text, sizeof text - 1, 0.03f, &extent, 0.0f, 0);
        GxuFontGetMaxCharsWithinWidth(font, text, 0.03f, 0.05f, sizeof text - 1, &extent, 0.0f, 0);
    }
    GxuFontDestroyFont(font);
    unlink(path.c_str());
    return 0;
}
