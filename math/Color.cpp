#include "math/Color.h"

namespace NVeltrax {

namespace {

// One channel moved from a toward b by t/256; the floor of the signed step
// keeps the sum between the two channel values.
uint32_t BlendChannel(uint32_t a, uint32_t b, uint32_t t) {
    int32_t step = ((int32_t(b) - int32_t(a)) * int32_t(t)) >> 8;
    return uint32_t(int32_t(a) + step) & 0xFFu;
}

}  // namespace

/// a's colour moved toward b's by t/255 (t = 255 gives b's colour); alpha stays a's.
CImVector CImVector::Blend255RGB(const CImVector& a, const CImVector& b, uint8_t t) {
    if (t == 0) {
        return a;
    }
    if (t == 255) {
        return CImVector((a.value & 0xFF000000u) | (b.value & 0x00FFFFFFu));
    }
    uint32_t red = BlendChannel(a.r(), b.r(), t);
    uint32_t green = BlendChannel(a.g(), b.g(), t);
    uint32_t blue = BlendChannel(a.b(), b.b(), t);
    return CImVector((a.value & 0xFF000000u) | (red << 16) | (green << 8) | blue);
}

/// Hexcone hue, saturation and value of a colour; hue -1 when saturation is 0.
void RGBtoHSV(const C3Vector& rgb, C3Vector& hsv) {
    C3Vector::EAxis major = rgb.MajorAxis();
    C3Vector::EAxis minor = rgb.MinorAxis();
    float val = rgb[major];
    float low = rgb[minor];
    float sat = val == 0.0f ? 0.0f : (val - low) / val;
    if (sat == 0.0f) {
        hsv = C3Vector(-1.0f, sat, val);
        return;
    }
    float d = val - low;
    float hue;
    if (major == C3Vector::C3AXIS_X) {
        hue = (rgb.y - rgb.z) / d;
    } else if (major == C3Vector::C3AXIS_Y) {
        hue = 2.0f + (rgb.z - rgb.x) / d;
    } else {
        hue = 4.0f + (rgb.x - rgb.y) / d;
    }
    hue *= 60.0f;
    if (hue < 0.0f) {
        hue += 360.0f;
    }
    hsv = C3Vector(hue, sat, val);
}

/// Colour of a hue in degrees (360 counts as 0), saturation and value.
void HSVtoRGB(const C3Vector& hsv, C3Vector& rgb) {
    float sat = hsv.y;
    float val = hsv.z;
    if (sat == 0.0f) {
        rgb = C3Vector(val, val, val);
        return;
    }
    float hue = hsv.x == 360.0f ? 0.0f : hsv.x;
    float h = hue / 60.0f;
    int i = CMath::ftol_0_256_(h);
    if (i > 5) {
        i = 5;
    }
    float f = h - float(i);
    float p = val * (1.0f - sat);
    float q = val * (1.0f - f * sat);
    float t = val * (1.0f - (1.0f - f) * sat);
    switch (i) {
        case 0: rgb = C3Vector(val, t, p); break;
        case 1: rgb = C3Vector(q, val, p); break;
        case 2: rgb = C3Vector(p, val, t); break;
        case 3: rgb = C3Vector(p, q, val); break;
        case 4: rgb = C3Vector(t, p, val); break;
        default: rgb = C3Vector(val, p, q); break;
    }
}

}  // namespace NVeltrax
