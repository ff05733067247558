#ifndef MATH_COLOR_H
#define MATH_COLOR_H

// Colours. CImVector is the 32-bit word 0xAARRGGBB in the machine's own byte
// order: channels are picked out by bit position, never by byte offset. The
// 16-bit pixel words are laid out from the top bit down:
//   CRgb565    r 15-11, g 10-5, b 4-0
//   CArgb1555  a 15, r 14-10, g 9-5, b 4-0
//   CArgb4444  a 15-12, r 11-8, g 7-4, b 3-0
// Converting whole images into them is the texture layer's business.

#include <cstdint>

#include "math/Vector.h"

namespace NVeltrax {

class CImVector {
public:
    //                  interface
    CImVector() : value(0) {}
    explicit CImVector(uint32_t argb) : value(argb) {}
    CImVector(uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4);

    uint8_t a() const { return uint8_t(value >> 24); }
    uint8_t r() const { return uint8_t(value >> 16); }
    uint8_t g() const { return uint8_t(value >> 8); }
    uint8_t b() const { return uint8_t(value); }
    void a(uint8_t v) { value = (value & 0x00FFFFFFu) | (uint32_t(v) << 24); }
    void r(uint8_t v) { value = (value & 0xFF00FFFFu) | (uint32_t(v) << 16); }
    void g(uint8_t v) { value = (value & 0xFFFF00FFu) | (uint32_t(v) << 8); }
    void b(uint8_t v) { value = (value & 0xFFFFFF00u) | uint32_t(v); }
    CImVector& operator=(const C3Vector& rgb);
    operator C3Vector() const;

    static CImVector Blend255RGB(const CImVector& a, const CImVector& b, uint8_t t);

    uint32_t value;
};

// The channel scale: the single-precision value nearest to 1/255.
constexpr float kColorByteScale = 1.0f / 255.0f;

// (red, green, blue, alpha) in x, y, z, w, each byte times 1/255.
C4Vector CArgbToC4Vector(const CImVector& c);
// Hue in degrees [0, 360) (or -1 for a grey), saturation, value.
void RGBtoHSV(const C3Vector& rgb, C3Vector& hsv);
void HSVtoRGB(const C3Vector& hsv, C3Vector& rgb);

class CRgb565 {
public:
    CRgb565() = default;  // left uninitialised: pixel buffers are filled after
    explicit CRgb565(uint16_t v) : value(v) {}
    CRgb565(uint32_t r5, uint32_t g6, uint32_t b5)
        : value(uint16_t(((r5 & 0x1F) << 11) | ((g6 & 0x3F) << 5) | (b5 & 0x1F))) {}

    uint16_t value;
};

class CArgb1555 {
public:
    CArgb1555() = default;
    explicit CArgb1555(uint16_t v) : value(v) {}
    CArgb1555(uint32_t a1, uint32_t r5, uint32_t g5, uint32_t b5)
        : value(uint16_t(((a1 & 1) << 15) | ((r5 & 0x1F) << 10) | ((g5 & 0x1F) << 5) | (b5 & 0x1F))) {}

    uint16_t value;
};

class CArgb4444 {
public:
    CArgb4444() = default;
    explicit CArgb4444(uint16_t v) : value(v) {}
    CArgb4444(uint32_t a4, uint32_t r4, uint32_t g4, uint32_t b4)
        : value(uint16_t(((a4 & 0xF) << 12) | ((r4 & 0xF) << 8) | ((g4 & 0xF) << 4) | (b4 & 0xF))) {}

    uint16_t value;
};

static_assert(sizeof(CImVector) == 4);
static_assert(sizeof(CRgb565) == 2 && sizeof(CArgb1555) == 2 && sizeof(CArgb4444) == 2);

// ---------------------------------------------------------------------------

/// c1 is alpha, c2 red, c3 green, c4 blue.
inline CImVector::CImVector(uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4)
    : value((uint32_t(c1) << 24) | (uint32_t(c2) << 16) | (uint32_t(c3) << 8) | uint32_t(c4)) {}

/// Opaque colour from red, green, blue in x, y, z (nominally 0 to 1).
inline CImVector& CImVector::operator=(const C3Vector& rgb) {
    uint32_t red = uint32_t(CMath::ftol_0_256_(255.0f * rgb.x));
    uint32_t green = uint32_t(CMath::ftol_0_256_(255.0f * rgb.y));
    uint32_t blue = uint32_t(CMath::ftol_0_256_(255.0f * rgb.z));
    value = 0xFF000000u | (red << 16) | (green << 8) | blue;
    return *this;
}

/// (red, green, blue), each multiplied by the float nearest to 1/255.
inline CImVector::operator C3Vector() const {
    return C3Vector(float(r()) * kColorByteScale, float(g()) * kColorByteScale, float(b()) * kColorByteScale);
}

inline C4Vector CArgbToC4Vector(const CImVector& c) {
    return C4Vector(float(c.r()) * kColorByteScale, float(c.g()) * kColorByteScale, float(c.b()) * kColorByteScale,
                    float(c.a()) * kColorByteScale);
}

}  // namespace NVeltrax

#endif
