#ifndef TEXTURES_TEXTURECACHE_H
#define TEXTURES_TEXTURECACHE_H

// Two recyclers shared by the texture objects and readers. Device textures
// of released textures are parked in 5 x 5 lists by size (32 to 512 a side)
// and reused by the next texture of the same size, filter and storage
// format; the 250 ms cache-update timer destroys those idle for more than
// 30 s. Mip chains of the 16-bit formats (8 to 256 a side) are parked by
// size and format class and reused. Main thread only.

#include <cstdint>

#include "gx/Gx.h"
#include "textures/PixelFormat.h"

constexpr uint32_t TEXTURE_GXCACHE_SIDES = 5;  // 32, 64, 128, 256, 512
constexpr uint32_t TEXTURE_GXCACHE_IDLE_MS = 30000;
constexpr uint32_t TEXTURE_MIPCACHE_SIDES = 6;  // 8 ... 256
constexpr uint32_t TEXTURE_MIPCACHE_CLASSES = 2;

//                      interface
// Sizes must be powers of two not above TEXTURE_MAX_DIMENSION.
CGxTex* TextureAllocGxTex(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                          GXTEXUPDATEFUNC userFunc, PIXEL_FORMAT dataFormat);
void TextureFreeGxTex(CGxTex* gxTex);
void UpdateTextureDefault(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                          void* userArg, uint32_t& stride, const void*& pixels);
void TextureCacheUpdate(uint32_t nowMs);
void TextureGxCacheFlush();
MipBits* TextureAllocMippedImg(PIXEL_FORMAT format, uint32_t width, uint32_t height);
void TextureFreeMippedImg(MipBits* bits, PIXEL_FORMAT format, uint32_t width, uint32_t height);
// Frees every parked device texture, mip chain and spare record (shutdown).
void TextureCacheDestroy();
// The device format that goes with an in-memory pixel format (0 when none).
EGxTexFormat PixelFormatToGxTexFormat(PIXEL_FORMAT format);
// Number of parked device textures of one size list (texture logs, tests).
uint32_t TextureGxCacheCount(uint32_t widthClass, uint32_t heightClass);
CGxTex* TextureGxCacheEntry(uint32_t widthClass, uint32_t heightClass, uint32_t index);

#endif
