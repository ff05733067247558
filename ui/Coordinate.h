#ifndef UI_COORDINATE_H
#define UI_COORDINATE_H

// Screen coordinates of the interface. Normalised coordinates run 0 to 1
// across the window (origin bottom-left, y upward); screen units are those
// times the width and height factors, chosen so that the window's diagonal
// measures 1 and a unit has one length on both axes (0.8 x 0.6 at 4:3).
// Interface pixels are 768 to the window's height at every aspect ratio.

//                      interface
void CoordinateSetAspectRatio(float aspect);
float CoordinateGetAspectRatio();
float CoordinateGetAspectCompensation();
float CoordinateGetWidthFactor();
float CoordinateGetHeightFactor();
void DDCToNDC(float x, float y, float* outX, float* outY);
void NDCToDDC(float x, float y, float* outX, float* outY);
float DDCToNDCWidth(float width);
float NDCToDDCWidth(float width);
float DDCToNDCHeight(float height);
float NDCToDDCHeight(float height);
// Interface pixels (1024 across a 4:3 window) to screen units and back.
float PixelsToDDC(float pixels);
float DDCToPixels(float length);

#endif
