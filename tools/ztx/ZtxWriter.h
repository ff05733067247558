#ifndef TOOLS_ZTX_ZTXWRITER_H
#define TOOLS_ZTX_ZTXWRITER_H

// Writes ZTX texture files from 32-bit images (0xAARRGGBB words, top row
// first): palette images with 0, 1, 4 or 8-bit alpha planes, DXT1, DXT3 and
// DXT5 blocks, or direct 16/32-bit pixels, with or without a mip chain; and
// damaged variants of a file for the readers' tests. Also writes PNG files.

#include <cstdint>
#include <string>
#include <vector>

struct ZtxImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

struct ZtxWriteOptions {
    uint8_t compression = 1;  // 1 palette, 2 direct
    uint8_t alphaDepth = 0;   // header alpha depth
    uint8_t pixelFormat = 8;  // 8 for palette; 0 DXT1, 1 DXT3, 7 DXT5, 2..5 words
    bool mips = false;
};

enum class ZtxDamage {
    BadMagic,        // first byte changed
    BadType,         // type 2
    Truncated,       // cut in the middle of level 0
    HeaderOnly,      // shorter than the header
    OffsetPastEnd,   // level 0 offset beyond the file
    LevelSizeZero,   // level 0 size 0
    HugeWidth,       // width 65536
    NotPowerOfTwo,   // width 12
    BadCompression,  // compression 0
    SmallLevelSize,  // level 0 size smaller than its pixels need
};

//                      interface
// The mip chain of an image by 2 x 2 box averaging (each side at least 1).
std::vector<ZtxImage> ZtxBuildMips(const ZtxImage& image);
std::vector<uint8_t> ZtxWrite(const ZtxImage& image, const ZtxWriteOptions& options);
std::vector<uint8_t> ZtxDamageFile(std::vector<uint8_t> file, ZtxDamage damage);
// Encoders of one level (rows of 4 x 4 blocks).
std::vector<uint8_t> ZtxEncodeDxt(const ZtxImage& image, uint8_t pixelFormat, bool alpha);
std::vector<uint8_t> PngEncode(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

#endif
