/*
 * Moves rectangles of pixels between formats and builds smaller mip levels. Blit picks a converter
 * from a table indexed by source format, destination format and alpha mode, then passes it the
 * size, pointers and strides; BlitSupported looks at the same table, so callers can ask first.
 * Same-format pairs without alpha end in memcpy, while the 32-bit sources that change format or
 * blend go through one per-pixel loop that takes a small operation. Mip generation does not use
 * the table: TextureGenerateMips picks a source level and has FullShrink average it into each
 * level to be filled.
 */
#include "textures/Blit.h"

#include <cstring>

#include "base/Quarn.h"

using NVeltrax::C2iVector;

namespace {

// Copies rows of `bytesPerPixel`-sized pixels, the whole image at once when
// both strides are tight.
void CopyRows(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride,
              uint32_t bytesPerPixel) {
    uint32_t rowBytes = uint32_t(size.x) * bytesPerPixel;
    // With padding in either stride the rows must go one by one, so that each starts at its own
    // stride and the destination's padding bytes stay untouched.
    if (srcStride == rowBytes && dstStride == rowBytes) {
        std::memcpy(dst, src, size_t(rowBytes) * uint32_t(size.y));
        return;
    }
    for (int32_t y = 0; y < size.y; ++y) {
        std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * dstStride,
                    static_cast<const uint8_t*>(src) + size_t(y) * srcStride, rowBytes);
    }
}

void Blit_Argb8888_Argb8888(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    CopyRows(size, src, srcStride, dst, dstStride, 4);
}

// Serves all three 16-bit formats when source and destination match, since the bits are moved
// without being interpreted.
void Blit_uint16_uint16(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    CopyRows(size, src, srcStride, dst, dstStride, 2);
}

// Per-pixel converter from 32-bit words, `Op(src, dst) -> dst`.
template <class DstPixel, class Op>
void ConvertRows(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride, Op op) {
    for (int32_t y = 0; y < size.y; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(src) + size_t(y) * srcStride;
        uint8_t* d = static_cast<uint8_t*>(dst) + size_t(y) * dstStride;
        for (int32_t x = 0; x < size.x; ++x) {
            DstPixel old;
            // The old destination pixel is read even for operations that ignore it, because the
            // blending ones need its value before it is overwritten. Going through memcpy keeps
            // the loop free of alignment demands on the destination.
            std::memcpy(&old, d + x * sizeof(DstPixel), sizeof old);
            DstPixel out = op(QLoadU32(s + 4 * x), old);
            std::memcpy(d + x * sizeof(DstPixel), &out, sizeof out);
        }
    }
}

// Treats alpha as a plain on/off switch: any nonzero source alpha, even 1, replaces the colour in
// full, and zero keeps the destination pixel. The destination's own alpha byte survives in both
// cases.
void Blit_Argb8888_Argb8888_A1(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                               uint32_t dstStride) {
    ConvertRows<uint32_t>(size, src, srcStride, dst, dstStride,
                          [](uint32_t s, uint32_t d) { return (s >> 24) ? (d & 0xFF000000u) | (s & 0x00FFFFFFu) : d; });
}

void Blit_Argb8888_Argb8888_A8(const C2iVector& size, const void* src, uint32_t srcStride, void* dst,
                               uint32_t dstStride) {
    ConvertRows<uint32_t>(size, src, srcStride, dst, dstStride, [](uint32_t s, uint32_t d) {
        uint32_t a = s >> 24;
        if (a == 0) {
            return d;
        }
        // Full alpha needs its own case because the blend below divides by 256, not 255: going
        // from 0 to 255 with a = 255 would give 255 * 255 >> 8 = 254.
        if (a == 255) {
            return (d & 0xFF000000u) | (s & 0x00FFFFFFu);
        }
        uint32_t out = d & 0xFF000000u;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            // Signed values are needed because the difference may be negative. With a = 128, going
            // from 0 to 255 adds 127, and going from 255 to 0 adds -128, so both end at 127.
            int32_t sc = int32_t((s >> shift) & 0xFF);
            int32_t dc = int32_t((d >> shift) & 0xFF);
            // floor(a * (s - d) / 256), also for negative differences.
            int32_t delta = (int32_t(a) * (sc - dc)) >> 8;
            out |= uint32_t((dc + delta) & 0xFF) << shift;
        }
        return out;
    });
}

// Keeps the top four bits of each channel without rounding, so 0xFF8040C0 becomes 0xF84C.
void Blit_Argb8888_Argb4444(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    ConvertRows<uint16_t>(size, src, srcStride, dst, dstStride, [](uint32_t s, uint16_t) {
        return uint16_t(((s >> 16) & 0xF000) | ((s >> 12) & 0x0F00) | ((s >> 8) & 0x00F0) | ((s >> 4) & 0x000F));
    });
}

// Alpha shrinks to its top bit, so 127 becomes transparent and 128 opaque; the colours keep their
// top five bits. For example, 0x80FF0000 becomes 0xFC00.
void Blit_Argb8888_Argb1555(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    ConvertRows<uint16_t>(size, src, srcStride, dst, dstStride, [](uint32_t s, uint16_t) {
        return uint16_t(((s >> 16) & 0x8000) | ((s >> 9) & 0x7C00) | ((s >> 6) & 0x03E0) | ((s >> 3) & 0x001F));
    });
}

// Source alpha is dropped, and green keeps six bits against five for red and blue: 0xFF8040 in the
// colour bytes becomes 0xFC08.
void Blit_Argb8888_Rgb565(const C2iVector& size, const void* src, uint32_t srcStride, void* dst, uint32_t dstStride) {
    ConvertRows<uint16_t>(size, src, srcStride, dst, dstStride, [](uint32_t s, uint16_t) {
        return uint16_t(((s >> 8) & 0xF800) | ((s >> 5) & 0x07E0) | ((s >> 3) & 0x001F));
    });
}

// Side that counts for DXT copies: values below 5 count as 4.
uint32_t DxtSide(int32_t v) { return v < 5 ? 4u : uint32_t(v); }

// Ignores both strides, so the blocks must be tightly packed on both sides. DXT1 takes half a byte
// per pixel: 16 x 8 copies 64 bytes, which is eight blocks of 8.
void Blit_Dxt1_Dxt1(const C2iVector& size, const void* src, uint32_t, void* dst, uint32_t) {
    std::memcpy(dst, src, size_t(DxtSide(size.x)) * DxtSide(size.y) / 2);
}

void Blit_Dxt35_Dxt35(const C2iVector& size, const void* src, uint32_t, void* dst, uint32_t) {
    std::memcpy(dst, src, size_t(DxtSide(size.x)) * DxtSide(size.y));
}

// A null entry means that the combination has no converter, so a new one becomes available to both
// Blit and BlitSupported with a single set line. The A1 and A8 modes are registered for 32-bit to
// 32-bit only.
struct BlitTable {
    BLITFUNCTION entries[BlitFormats_Last][BlitFormats_Last][BlitAlphas_Last] = {};
    BlitTable() {
        auto set = [this](BlitFormat s, BlitFormat d, BlitAlpha a, BLITFUNCTION f) { entries[s][d][a] = f; };
        set(BlitFormat_Argb8888, BlitFormat_Argb8888, BlitAlpha_None, Blit_Argb8888_Argb8888);
        set(BlitFormat_Argb8888, BlitFormat_Argb8888, BlitAlpha_A1, Blit_Argb8888_Argb8888_A1);
        set(BlitFormat_Argb8888, BlitFormat_Argb8888, BlitAlpha_A8, Blit_Argb8888_Argb8888_A8);
        set(BlitFormat_Argb8888, BlitFormat_Argb4444, BlitAlpha_None, Blit_Argb8888_Argb4444);
        set(BlitFormat_Argb8888, BlitFormat_Argb1555, BlitAlpha_None, Blit_Argb8888_Argb1555);
        set(BlitFormat_Argb8888, BlitFormat_Rgb565, BlitAlpha_None, Blit_Argb8888_Rgb565);
        set(BlitFormat_Argb4444, BlitFormat_Argb4444, BlitAlpha_None, Blit_uint16_uint16);
        set(BlitFormat_Argb1555, BlitFormat_Argb1555, BlitAlpha_None, Blit_uint16_uint16);
        set(BlitFormat_Rgb565, BlitFormat_Rgb565, BlitAlpha_None, Blit_uint16_uint16);
        set(BlitFormat_Dxt1, BlitFormat_Argb8888, BlitAlpha_None, Blit_Dxt1_Argb8888);
        set(BlitFormat_Dxt1, BlitFormat_Argb1555, BlitAlpha_None, Blit_Dxt1_Argb1555);
        set(BlitFormat_Dxt1, BlitFormat_Rgb565, BlitAlpha_None, Blit_Dxt1_Rgb565);
        set(BlitFormat_Dxt1, BlitFormat_Dxt1, BlitAlpha_None, Blit_Dxt1_Dxt1);
        set(BlitFormat_Dxt3, BlitFormat_Argb8888, BlitAlpha_None, Blit_Dxt3_Argb8888);
        set(BlitFormat_Dxt3, BlitFormat_Argb4444, BlitAlpha_None, Blit_Dxt3_Argb4444);
        set(BlitFormat_Dxt3, BlitFormat_Dxt3, BlitAlpha_None, Blit_Dxt35_Dxt35);
        set(BlitFormat_Dxt5, BlitFormat_Argb8888, BlitAlpha_None, Blit_Dxt5_Argb8888);
        set(BlitFormat_Dxt5, BlitFormat_Argb4444, BlitAlpha_None, Blit_Dxt5_Argb4444);
        set(BlitFormat_Dxt5, BlitFormat_Dxt5, BlitAlpha_None, Blit_Dxt35_Dxt35);
    }
};

// The table is built on the first call and shared afterwards, so it does not depend on the order
// in which globals are initialised.
const BlitTable& Table() {
    static const BlitTable table;
    return table;
}

}  // namespace

/// Whether Blit has a converter for the pair and alpha mode.
bool BlitSupported(BlitFormat srcFmt, BlitFormat dstFmt, BlitAlpha alpha) {
    // The range checks must come first, as the short-circuit keeps out-of-range values from
    // indexing the table.
    return srcFmt < BlitFormats_Last && dstFmt < BlitFormats_Last && alpha < BlitAlphas_Last &&
           Table().entries[srcFmt][dstFmt][alpha] != nullptr;
}

/// Converts a rectangle with the converter registered for the pair.
void Blit(const C2iVector& size, BlitAlpha alpha, const void* src, uint32_t srcStride, BlitFormat srcFmt, void* dst,
          uint32_t dstStride, BlitFormat dstFmt) {
    QASSERT(alpha < BlitAlphas_Last);
    QASSERT(srcFmt < BlitFormats_Last);
    QASSERT(dstFmt < BlitFormats_Last);
    QASSERT(src);
    QASSERT(dst);
    BLITFUNCTION blit = Table().entries[srcFmt][dstFmt][alpha];
    QASSERT(blit);
    // A combination without a converter that gets this far leaves the destination unchanged.
    if (blit) {
        blit(size, src, srcStride, dst, dstStride);
    }
}

/// Bytes of one row (one row of blocks for DXT formats).
uint32_t CalcRowStride(BlitFormat format, uint32_t width) {
    QASSERT(format >= BlitFormat_Argb8888 && format < BlitFormats_Last);
    uint32_t shift = 0;
    uint32_t bytes = 0;
    switch (format) {
        case BlitFormat_Argb8888: bytes = 4; break;
        case BlitFormat_Argb4444:
        case BlitFormat_Argb1555:
        case BlitFormat_Rgb565: bytes = 2; break;
        case BlitFormat_Dxt1:
            shift = 2;
            bytes = 8;
            break;
        case BlitFormat_Dxt3:
        case BlitFormat_Dxt5:
            shift = 2;
            bytes = 16;
            break;
        default: break;
    }
    // Only block formats set a shift. A DXT1 width of 5 rounds up to 8, which is two blocks and 16
    // bytes.
    if (shift) {
        // Whole blocks: a partial block at the right edge still takes room.
        width = width < 4 ? 4 : (width + 3) & ~3u;
    }
    uint32_t rowSize = (width >> shift) * bytes;
    // Zero comes from a format the switch does not know, or from a zero width in a non-block
    // format.
    QASSERT(rowSize);
    return rowSize;
}

/// Each destination pixel is the alpha-weighted average of its source block.
void FullShrink(uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight, const uint32_t* src, uint32_t srcWidth,
                uint32_t srcHeight) {
    uint32_t xScale = dstWidth ? srcWidth / dstWidth : 0;
    uint32_t yScale = dstHeight ? srcHeight / dstHeight : 0;
    // Both sides must divide exactly, otherwise the blocks would not cover the whole source.
    QASSERT(dstWidth * xScale == srcWidth);
    QASSERT(dstHeight * yScale == srcHeight);
    QASSERT((yScale * xScale) != 0);
    if (xScale == 0 || yScale == 0) {
        return;
    }
    for (uint32_t dy = 0; dy < dstHeight; ++dy) {
        for (uint32_t dx = 0; dx < dstWidth; ++dx) {
            // The sums are 64-bit because a weighted one can reach 65025 per pixel, which
            // overflows 32 bits when an opaque white 512 x 512 image shrinks to one pixel.
            uint64_t sumA = 0, wr = 0, wg = 0, wb = 0, pr = 0, pg = 0, pb = 0, n = 0;
            for (uint32_t y = 0; y < yScale; ++y) {
                const uint32_t* row = src + size_t(dy * yScale + y) * srcWidth + dx * xScale;
                for (uint32_t x = 0; x < xScale; ++x) {
                    uint32_t p = row[x];
                    uint64_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    sumA += a;
                    wr += a * r;
                    wg += a * g;
                    wb += a * b;
                    pr += r;
                    pg += g;
                    pb += b;
                    ++n;
                }
            }
            uint32_t r, g, b, a;
            // Weighting by alpha keeps the colour of invisible pixels from bleeding in. One opaque
            // red pixel among three transparent black ones gives red 255 with alpha 255 / 4 = 63,
            // not a darkened red.
            if (sumA) {
                r = uint32_t(wr / sumA);
                g = uint32_t(wg / sumA);
                b = uint32_t(wb / sumA);
                a = uint32_t(sumA / (uint64_t(xScale) * yScale));
            } else {
                // With no alpha in the block the weights are all zero, so the plain mean supplies
                // a colour and avoids a division by zero.
                r = uint32_t(pr / n);
                g = uint32_t(pg / n);
                b = uint32_t(pb / n);
                a = 0;
            }
            dst[size_t(dy) * dstWidth + dx] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

/// Generated levels are each shrunk from level first-1 (level 0 when first is 0).
void TextureGenerateMips(uint32_t width, uint32_t height, uint32_t first, uint32_t count, MipBits* chain) {
    // The source level lies below every level written, so it stays intact throughout. Level 0 is
    // not written even when first is 0, since the loop starts at 1.
    uint32_t srcLevel = first ? first - 1 : 0;
    uint32_t sw = QShr32(width, srcLevel);
    uint32_t sh = QShr32(height, srcLevel);
    sw = sw ? sw : 1;
    sh = sh ? sh : 1;
    const auto* src = reinterpret_cast<const uint32_t*>(MipLevel(chain, srcLevel));
    for (uint32_t i = 1; i < count; ++i) {
        if (i < first) {
            continue;
        }
        uint32_t w = QShr32(width, i);
        uint32_t h = QShr32(height, i);
        // Sides stop at 1 once shifted down to nothing: an 8 x 2 image has a 1 x 1 level 3.
        w = w ? w : 1;
        h = h ? h : 1;
        FullShrink(reinterpret_cast<uint32_t*>(MipLevel(chain, i)), w, h, src, sw, sh);
    }
}
