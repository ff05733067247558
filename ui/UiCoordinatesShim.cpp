/*
 * Scales lengths between two coordinate systems through one shared pair of factors, which
 * CoordinateSetAspectRatio rewrites and the conversions read.
 */
#include "ui/Coordinate.h"
#include <cmath>
namespace { float s_w = 0.8f, s_h = 0.6f, s_c = 1.0f; }
float DDCToNDCWidth(float w) { return w / s_w; }
float NDCToDDCWidth(float w) { return w * s_w; }
float DDCToNDCHeight(float h) { return h / s_h; }
float NDCToDDCHeight(float h) { return h * s_h; }
float CoordinateGetAspectCompensation() { return s_c; }
// Keeps s_w² + s_h² at 1 with s_w / s_h equal to a: 4/3 gives 0.8, 0.6 and a compensation of 1,
// the initial values.
void CoordinateSetAspectRatio(float a) { s_c = 3.0f * a * 0.25f; s_h = float(1.0 / std::sqrt(double(a) * a + 1.0)); s_w = s_h * a; }
float CoordinateGetAspectRatio() { return s_w / s_h; }
float CoordinateGetWidthFactor() { return s_w; }
float CoordinateGetHeightFactor() { return s_h; }
void DDCToNDC(float x, float y, float* ox, float* oy) { if (ox) *ox = x / s_w; if (oy) *oy = y / s_h; }
void NDCToDDC(float x, float y, float* ox, float* oy) { if (ox) *ox = x * s_w; if (oy) *oy = y * s_h; }
float PixelsToDDC(float p) { return p * s_h / 768.0f; }
float DDCToPixels(float d) { return d / s_w * 1024.0f * s_c; }
