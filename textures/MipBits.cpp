#include "textures/PixelFormat.h"

#include "base/Quarn.h"

/// Device format of a pixel format; formats the device cannot take give 0.
uint32_t PixelFormatToBlitFormat(PIXEL_FORMAT format) {
    static const uint32_t table[NUM_PIXEL_FORMATS] = {
        BlitFormat_Dxt1,   BlitFormat_Dxt3,    BlitFormat_Argb8888, BlitFormat_Argb1555, BlitFormat_Argb4444,
        BlitFormat_Rgb565, BlitFormat_Unknown, BlitFormat_Dxt5,     BlitFormat_Unknown,  BlitFormat_Unknown,
    };
    return format < NUM_PIXEL_FORMATS ? table[format] : BlitFormat_Unknown;
}

/// Bits per pixel used for callback row strides; 0 for the palette format.
uint32_t PixelFormatBits(PIXEL_FORMAT format) {
    static const uint32_t bits[NUM_PIXEL_FORMATS] = {4, 8, 32, 16, 16, 16, 8, 8, 0, 18};
    return format < NUM_PIXEL_FORMATS ? bits[format] : 0;
}

/// Number of levels down to 1 x 1.
uint32_t CalcLevelCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
        ++count;
    }
    return count;
}

/// Number of levels down to 1 x 1.
uint32_t TextureCalcMipCount(uint32_t width, uint32_t height) { return CalcLevelCount(width, height); }

/// Bytes of one level: DXT sides below 4 count as 4; 2565 adds a 2-bit plane.
uint32_t CalcLevelSize(uint32_t level, uint32_t width, uint32_t height, PIXEL_FORMAT format) {
    uint32_t w = QShr32(width, level);
    uint32_t h = QShr32(height, level);
    w = w ? w : 1;
    h = h ? h : 1;
    uint64_t bits = 0;
    switch (format) {
        case PIXEL_DXT1: bits = 4; break;
        case PIXEL_DXT3:
        case PIXEL_DXT5:
        case PIXEL_A8: bits = 8; break;
        case PIXEL_ARGB8888: bits = 32; break;
        case PIXEL_ARGB1555:
        case PIXEL_ARGB4444:
        case PIXEL_RGB565: bits = 16; break;
        case PIXEL_ARGB2565: {
            uint64_t n = uint64_t(w) * h;
            return uint32_t(2 * n + (n < 4 ? 1 : n / 4));
        }
        default: QASSERT(!"GetBitDepth(): unhandled format"); return 0;
    }
    if (format == PIXEL_DXT1 || format == PIXEL_DXT3 || format == PIXEL_DXT5) {
        // Whole 4 x 4 blocks, also for sides that are not a multiple of 4.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    return uint32_t(uint64_t(w) * h * bits / 8);
}

/// Pointer table plus every level of the chain.
uint32_t MippedImgCalcSize(PIXEL_FORMAT format, uint32_t width, uint32_t height) {
    uint32_t levels = CalcLevelCount(width, height);
    uint32_t size = levels * uint32_t(sizeof(uint8_t*));
    for (uint32_t i = 0; i < levels; ++i) {
        size += CalcLevelSize(i, width, height, format);
    }
    return size;
}

/// Writes the level pointers of a chain laid out over `bits`.
void MippedImgSet(PIXEL_FORMAT format, uint32_t width, uint32_t height, MipBits* bits) {
    QASSERT(bits);
    uint32_t levels = CalcLevelCount(width, height);
    uint8_t* data = reinterpret_cast<uint8_t*>(bits) + levels * sizeof(uint8_t*);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        MipLevel(bits, i) = data + offset;
        offset += CalcLevelSize(i, width, height, format);
    }
    QASSERT(offset == MippedImgCalcSize(format, width, height) - levels * sizeof(uint8_t*));
}

/// A new chain in one block.
MipBits* MippedImgAllocA(PIXEL_FORMAT format, uint32_t width, uint32_t height, const char* file, int line) {
    uint32_t size = MippedImgCalcSize(format, width, height);
    auto* bits = static_cast<MipBits*>(QMemAlloc(size, file, line, 0));
    MippedImgSet(format, width, height, bits);
    return bits;
}
