// ztx2png INPUT OUTPUT.png [LEVEL]: decodes a ZTX or TGA file through the
// client's own readers (software paths) into a PNG. ZTX files give the
// chosen mip level decoded to 32-bit pixels; TGA files give their level-0
// pixels with the colour map resolved and an opaque alpha added.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Textures.h"
#include "tools/ztx/ZtxWriter.h"
#include "tools/ToolHelp.h"


namespace {

// Widens 16-bit words of a direct file to 32-bit pixels (top bits replicated
// into none: the channel's own bits shifted up, as the blitter narrows).
uint32_t Widen(uint32_t format, uint16_t w) {
    auto up = [](uint32_t v, uint32_t bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    switch (format) {
        case PIXEL_ARGB1555:
            return ((w >> 15) ? 0xFF000000u : 0) | up((w >> 10) & 31, 5) << 16 | up((w >> 5) & 31, 5) << 8 |
                   up(w & 31, 5);
        case PIXEL_ARGB4444:
            return (((w >> 12) & 15) * 17u) << 24 | (((w >> 8) & 15) * 17u) << 16 | (((w >> 4) & 15) * 17u) << 8 |
                   (w & 15) * 17u;
        default: return 0xFF000000u | up(w >> 11, 5) << 16 | up((w >> 5) & 63, 6) << 8 | up(w & 31, 5);
    }
}

int DecodeZtx(const std::vector<uint8_t>& bytes, uint32_t level, uint32_t& w, uint32_t& h,
              std::vector<uint32_t>& pixels) {
    CZTXFile ztx;
    if (!ztx.Source(bytes.data(), uint32_t(bytes.size())) || !ztx.LevelInFile(level)) {
        std::fprintf(stderr, "ztx2png: not a ZTX file this reader accepts\n");
        return 0;
    }
    w = ztx.LevelWidth(level);
    h = ztx.LevelHeight(level);
    pixels.assign(size_t(w) * h, 0);
    if (ztx.Lock2(PIXEL_ARGB8888, level, pixels.data(), uint32_t(pixels.size() * 4))) {
        return 1;
    }
    if (ztx.m_compression == ZTX_COMPRESSION_DIRECT && ztx.m_pixelFormat >= 3 && ztx.m_pixelFormat <= 5) {
        std::vector<uint16_t> words(pixels.size());
        if (ztx.Lock2(PIXEL_FORMAT(ztx.m_pixelFormat), level, words.data(), uint32_t(words.size() * 2))) {
            for (size_t i = 0; i < words.size(); ++i) {
                pixels[i] = Widen(ztx.m_pixelFormat, words[i]);
            }
            return 1;
        }
    }
    std::fprintf(stderr, "ztx2png: level %u does not decode\n", level);
    return 0;
}

int DecodeTga(const char* path, uint32_t& w, uint32_t& h, std::vector<uint32_t>& pixels) {
    // The reader opens through the file layer, which reads below its base
    // folder only: the file's own folder becomes the base.
    if (FILE* probe = std::fopen(path, "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "ztx2png: cannot read %s\n", path);
        return 0;
    }
    const std::string full = path;
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : full.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    QFile::SetBasePath(folder.c_str());
    CTgaFile tga;
    if (!tga.Open(name.c_str()) || !tga.LoadImageData(TGA_OPTION_ADD_ALPHA | TGA_OPTION_RESOLVE_MAP) ||
        !tga.SetTopDown(1) || !tga.ImageTGA32Pixel()) {
        std::fprintf(stderr, "ztx2png: TGA file does not decode (error 0x%08X)\n", QErrGetLastError());
        return 0;
    }
    w = tga.Width();
    h = tga.Height();
    pixels.resize(size_t(w) * h);
    const uint8_t* p = tga.ImageTGA32Pixel();
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            uint32_t(p[4 * i + 3]) << 24 | uint32_t(p[4 * i + 2]) << 16 | uint32_t(p[4 * i + 1]) << 8 | p[4 * i];
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "ztx2png INPUT OUTPUT.png [LEVEL]",
                        "Converts one mip level of a ZTX texture to PNG.")) {
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: ztx2png INPUT OUTPUT.png [LEVEL]\n");
        return 2;
    }
    uint32_t level = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 0;
    std::string in = argv[1];
    bool isTga =
        in.size() > 4 && (in.compare(in.size() - 4, 4, ".tga") == 0 || in.compare(in.size() - 4, 4, ".TGA") == 0);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    int ok;
    if (isTga) {
        ok = DecodeTga(argv[1], w, h, pixels);
    } else {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(in, bytes)) {
            std::fprintf(stderr, "ztx2png: cannot read %s\n", argv[1]);
            return 1;
        }
        ok = DecodeZtx(bytes, level, w, h, pixels);
    }
    // The file layer's folder hash goes before the program ends.
    QFile::Destroy();
    if (!ok || !WriteFileBytes(argv[2], PngEncode(w, h, pixels))) {
        return 1;
    }
    return 0;
}
