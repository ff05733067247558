#ifndef TEXTURES_BLIT_H
#define TEXTURES_BLIT_H

// Pixel-format conversion of rectangles through a fixed table of converters
// (source format, destination format, alpha mode), DXT block decoding, and
// the alpha-weighted box filter that builds missing mip levels.

#include <cstdint>

#include "math/Math.h"
#include "textures/PixelFormat.h"

using BLITFUNCTION = void (*)(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                              uint32_t dstStride);

//                      interface
// Converts a rectangle. Every pair handed to it must have a converter
// (BlitSupported); a missing one is a programming error.
void Blit(const NVeltrax::C2iVector& size, BlitAlpha alpha, const void* src, uint32_t srcStride, BlitFormat srcFmt,
          void* dst, uint32_t dstStride, BlitFormat dstFmt);
bool BlitSupported(BlitFormat srcFmt, BlitFormat dstFmt, BlitAlpha alpha);
// Row size of a format: one row of 4 x 4 blocks for DXT formats.
uint32_t CalcRowStride(BlitFormat format, uint32_t width);
// Alpha-weighted box filter of a 32-bit image onto one whose sides divide it.
void FullShrink(uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight, const uint32_t* src, uint32_t srcWidth,
                uint32_t srcHeight);
// Fills chain levels first..count-1 of a 32-bit chain from level first-1.
void TextureGenerateMips(uint32_t width, uint32_t height, uint32_t first, uint32_t count, MipBits* chain);

// The DXT decoders behind Blit, for images of whole blocks (Blit_Dxt*) or of
// sides below 4 or not a multiple of 4 (the Unaligned forms choose per block).
void Blit_Dxt1_Argb8888(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);
void Blit_Dxt1_Argb1555(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);
void Blit_Dxt1_Rgb565(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                      uint32_t dstStride);
void Blit_Dxt3_Argb8888(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);
void Blit_Dxt3_Argb4444(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);
void Blit_Dxt5_Argb8888(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);
void Blit_Dxt5_Argb4444(const NVeltrax::C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                        uint32_t dstStride);

#endif
