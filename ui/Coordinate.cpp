// Screen coordinates: the aspect ratio and the two factors that make the
// window's diagonal measure one screen unit.

#include "ui/Coordinate.h"

#include <cmath>

namespace {

struct COORDINATESTATE {
    float aspect = 4.0f / 3.0f;
    float widthFactor = 0.8f;
    float heightFactor = 0.6f;
    float compensation = 1.0f;
};

COORDINATESTATE s_coord;

}  // namespace

/// Stores the aspect ratio and recomputes the factors and the compensation.
void CoordinateSetAspectRatio(float aspect) {
    s_coord.aspect = aspect;
    s_coord.compensation = 3.0f * aspect * 0.25f;
    s_coord.heightFactor = float(1.0 / std::sqrt(double(aspect) * double(aspect) + 1.0));
    s_coord.widthFactor = s_coord.heightFactor * aspect;
}

/// The aspect ratio as last set.
float CoordinateGetAspectRatio() { return s_coord.aspect; }

/// 0.75 times the aspect ratio (1 at 4:3).
float CoordinateGetAspectCompensation() { return s_coord.compensation; }

/// The width of the whole window in screen units.
float CoordinateGetWidthFactor() { return s_coord.widthFactor; }

/// The height of the whole window in screen units.
float CoordinateGetHeightFactor() { return s_coord.heightFactor; }

/// Screen units to normalised coordinates; each out pointer may be null.
void DDCToNDC(float x, float y, float* outX, float* outY) {
    if (outX != nullptr) {
        *outX = x / s_coord.widthFactor;
    }
    if (outY != nullptr) {
        *outY = y / s_coord.heightFactor;
    }
}

/// Normalised coordinates to screen units; each out pointer may be null.
void NDCToDDC(float x, float y, float* outX, float* outY) {
    if (outX != nullptr) {
        *outX = x * s_coord.widthFactor;
    }
    if (outY != nullptr) {
        *outY = y * s_coord.heightFactor;
    }
}

float DDCToNDCWidth(float width) { return width / s_coord.widthFactor; }

float NDCToDDCWidth(float width) { return width * s_coord.widthFactor; }

float DDCToNDCHeight(float height) { return height / s_coord.heightFactor; }

float NDCToDDCHeight(float height) { return height * s_coord.heightFactor; }

/// Interface pixels of a window 1024 pixels wide at 4:3 to screen units.
float PixelsToDDC(float pixels) { return NDCToDDCWidth(pixels / (1024.0f * CoordinateGetAspectCompensation())); }

/// Screen units to interface pixels.
float DDCToPixels(float length) { return DDCToNDCWidth(1024.0f * CoordinateGetAspectCompensation() * length); }
