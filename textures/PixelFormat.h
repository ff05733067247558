#ifndef TEXTURES_PIXELFORMAT_H
#define TEXTURES_PIXELFORMAT_H

// In-memory pixel formats of decoded images and the mip chain that holds
// them. A chain (MipBits) is one allocation: a pointer per level, then the
// levels' pixels one after another, level 0 first, down to 1 x 1.

#include <cstdint>

enum PIXEL_FORMAT : uint32_t {
    PIXEL_DXT1 = 0,
    PIXEL_DXT3 = 1,
    PIXEL_ARGB8888 = 2,
    PIXEL_ARGB1555 = 3,
    PIXEL_ARGB4444 = 4,
    PIXEL_RGB565 = 5,
    PIXEL_A8 = 6,
    PIXEL_DXT5 = 7,
    PIXEL_PALETTE = 8,
    PIXEL_ARGB2565 = 9,
    NUM_PIXEL_FORMATS = 10,
};

// Blit formats are numbered like the device's texture formats, so a device
// format and a blit format convert by value.
enum BlitFormat : uint32_t {
    BlitFormat_Unknown = 0,
    BlitFormat_Argb8888 = 1,
    BlitFormat_Argb4444 = 2,
    BlitFormat_Argb1555 = 3,
    BlitFormat_Rgb565 = 4,
    BlitFormat_Dxt1 = 5,
    BlitFormat_Dxt3 = 6,
    BlitFormat_Dxt5 = 7,
    BlitFormats_Last = 8,
};

enum BlitAlpha : uint32_t {
    BlitAlpha_None = 0,
    BlitAlpha_A1 = 1,
    BlitAlpha_A8 = 2,
    BlitAlphas_Last = 4,
};

// The largest side, in texels, of any texture this subsystem decodes or hands
// to the device: device textures must stay below 1024 a side, and every decode
// buffer, size reduction and reader check uses this one limit.
constexpr uint32_t TEXTURE_MAX_DIMENSION = 512;

// A mip chain: the block starts with one pointer per level, each pointing at
// that level's pixels inside the same block. Levels are reached through
// MipLevel, never by indexing the struct.
struct MipBits {
    uint8_t* first;
};

// Level i's pixel pointer of a chain.
inline uint8_t*& MipLevel(MipBits* bits, uint32_t i) { return reinterpret_cast<uint8_t**>(bits)[i]; }

//                      interface
// Device/blit format of a pixel format (0, unknown, for A8, palette and 2565).
uint32_t PixelFormatToBlitFormat(PIXEL_FORMAT format);
// Bits per pixel as the texture callbacks report row strides (2565 counts 18).
uint32_t PixelFormatBits(PIXEL_FORMAT format);
// 1 plus the halvings until both sides are 1 (each side stays at 1).
uint32_t CalcLevelCount(uint32_t width, uint32_t height);
uint32_t TextureCalcMipCount(uint32_t width, uint32_t height);
// Bytes of one level of a chain of the given full size and format.
uint32_t CalcLevelSize(uint32_t level, uint32_t width, uint32_t height, PIXEL_FORMAT format);
// Bytes of a whole chain, its pointer table included.
uint32_t MippedImgCalcSize(PIXEL_FORMAT format, uint32_t width, uint32_t height);
// A new chain in one allocation tagged with the caller's file and line.
MipBits* MippedImgAllocA(PIXEL_FORMAT format, uint32_t width, uint32_t height, const char* file, int line);
// Lays the pointer table of a chain out over a caller's block of at least
// MippedImgCalcSize bytes.
void MippedImgSet(PIXEL_FORMAT format, uint32_t width, uint32_t height, MipBits* bits);
// True for a power of two above 0.
inline bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

#endif
