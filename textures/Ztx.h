#ifndef TEXTURES_ZTX_H
#define TEXTURES_ZTX_H

// The reader of ZTX texture files: a 1172-byte little-endian header (magic
// "ZTX2", type 1, compression, alpha depth, pixel format, has-mips, size, 16
// level offsets and sizes, a 256-entry palette) followed by the levels, as
// palette indices with an alpha plane or as direct pixels (DXT blocks or
// 16/32-bit words). The reader works on a file already in memory and checks
// every offset, size and dimension against that memory before it reads.

#include <cstdint>

#include "textures/PixelFormat.h"

constexpr uint32_t ZTX_HEADER_SIZE = 1172;
constexpr uint32_t ZTX_MAX_LEVELS = 16;
constexpr uint32_t ZTX_MAX_SIDE = 32768;
// At most this many pixels a file's largest level (16384 x 16384), so that
// every level and chain decoded at 32 bits a pixel has a 32-bit size.
constexpr uint32_t ZTX_MAX_PIXELS = 1u << 28;

enum : uint8_t {
    ZTX_COMPRESSION_PALETTE = 1,
    ZTX_COMPRESSION_DIRECT = 2,
};

// Dithering runs a 256-bit loop where the processor has AVX2 and the
// baseline loop elsewhere; both give the same words, which tests check by
// turning the wide loop off (on again takes it only where it exists).
void ZTXSetWideDither(bool on);

class CZTXFile {
public:
    //                  interface
    CZTXFile();
    ~CZTXFile();
    // Reads a whole file through the file layer into the buffer shared by
    // every Open (valid until the next Open) and parses its header.
    int Open(const char* fileName);
    // Parses the header of a file image of `fileSize` bytes, kept by the caller.
    int Source(const void* fileBits, uint32_t fileSize);
    void Close();
    int HasMips() const { return m_hasMips; }
    // Bytes and row stride of one level decoded from a palette image.
    int GetFormatSize(PIXEL_FORMAT format, uint32_t level, uint32_t* bytes, uint32_t* rowStride) const;
    // Decodes one level into a caller's buffer of at least `bytes`.
    int Lock2(PIXEL_FORMAT format, uint32_t level, void* dst, uint32_t bytes);
    // Fills a chain with the levels from `baseLevel` down. A null chain is
    // allocated; a given one must hold the chain of that format and size.
    // With allowInPlace, DXT levels of direct images point into the file.
    int LockChain2(PIXEL_FORMAT format, MipBits*& chain, uint32_t baseLevel, int allowInPlace);
    // Older single-level decode into a new block (DXT levels: into the file).
    int Lock(PIXEL_FORMAT format, uint32_t level, void** pixels, uint32_t* size);
    int Unlock(uint32_t level);
    int LockChain(PIXEL_FORMAT format, MipBits*& chain, uint32_t baseLevel);
    // Palette decode of one level into `dst` (ARGB8888 or a dithered 16-bit format).
    int DecompPalDither(PIXEL_FORMAT format, uint32_t level, void* dst, const uint8_t* levelBits);
    bool LevelValid(uint32_t level) const;
    // True when the level exists and its stored bytes lie inside the file:
    // checked before anything is sized from the header's dimensions.
    bool LevelInFile(uint32_t level) const;
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;

    CZTXFile(const CZTXFile&) = delete;
    CZTXFile& operator=(const CZTXFile&) = delete;

    // Header fields in host order.
    uint8_t m_magic[4];
    uint32_t m_type;
    uint8_t m_compression;
    uint8_t m_alphaDepth;
    uint8_t m_pixelFormat;
    uint8_t m_hasMips;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_mipOffsets[ZTX_MAX_LEVELS];
    uint32_t m_mipSizes[ZTX_MAX_LEVELS];
    uint8_t m_palette[1024];
    const uint8_t* m_inMemoryImage;
    uint32_t m_fileSize;
    uint32_t m_levelCount;
    uint32_t m_quality;
    void* m_lockBuffer;

private:
    // The level's bytes when the file holds all of them, else null.
    const uint8_t* LevelBits(uint32_t level, uint32_t needed) const;
    uint32_t PaletteLevelBytes(uint32_t level) const;
};

//                      interface
// Chooses the in-memory and device formats of a file's pixels (device
// formats numbered like BlitFormat). Returns 0 for a pixel format without a
// choice (6, or above 8).
int GetTextureFormats(PIXEL_FORMAT* pixelFormat, BlitFormat* deviceFormat, uint32_t filePixelFormat,
                      uint32_t alphaDepth, bool dxtSupported);

#endif
